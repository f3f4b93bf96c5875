#include "h264/decoder/dec_bitstream.h"

#include "h264/decoder/decoder_codes.h"
#include "h26x_syntax/h26x_exp_golomb.h"
#include "h26x_syntax/h26x_rbsp.h"

namespace dodada::h264dec {

void ebsp_to_rbsp(uint8_t *bytes, int32_t *length)
{
    *length = dodada::h26x::H26X_RbspInPlace(bytes, *length);
}

void bs_init(DecBitstream *bs, uint8_t *bytes, int32_t length)
{
    if (length < 0) {
        length = 0;
    }
    ebsp_to_rbsp(bytes, &length);
    bs->data = bytes;
    bs->rbspEnd = length;
    bs->rbspSize = length;
    bs->loadPos = 0;
    bs->cache = 0;
    bs->reserve = 0;
    bs->cacheBits = 0;
    bs->reserveBits = 0;
    bs->consumed = 0;
}

void bs_fill_cache(DecBitstream *bs)
{
    if (bs->cacheBits < 32 && bs->reserveBits > 0) {
        const int take = bs->reserveBits < 32 - bs->cacheBits ? bs->reserveBits : 32 - bs->cacheBits;
        bs->cache |= bs->reserve >> bs->cacheBits;
        bs->reserve = take >= 32 ? 0 : bs->reserve << take;
        bs->cacheBits += take;
        bs->reserveBits -= take;
    }
    if (bs->cacheBits >= 32) {
        return;
    }
    const int32_t remaining = bs->rbspSize - bs->loadPos;
    if (remaining <= 0) {
        return;
    }
    const int32_t bytes = remaining >= 4 ? 4 : remaining;
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        word = (word << 8) | (i < bytes ? bs->data[bs->loadPos + i] : 0u);
    }
    bs->loadPos += bytes;
    const int loaded = bytes * 8;
    const int need = 32 - bs->cacheBits;
    bs->cache |= word >> bs->cacheBits;
    if (loaded > need) {
        bs->reserve = word << need;  // need is 1..31 here
        bs->reserveBits = loaded - need;
        bs->cacheBits = 32;
    } else {
        bs->cacheBits += loaded;
    }
}

uint32_t bs_read_n_bits(DecBitstream *bs, int n, uint32_t *value)
{
    if (bs->cacheBits < n) {
        bs_fill_cache(bs);
    }
    *value = n >= 32 ? bs->cache : bs->cache >> (32 - n);
    if (bs->cacheBits < n) {
        bs->consumed += bs->cacheBits;
        bs->cacheBits = 0;
        bs->cache = 0;
        return kDecSliceError;
    }
    bs->cache = n >= 32 ? 0 : bs->cache << n;
    bs->consumed += n;
    bs->cacheBits -= n;
    return kDecOk;
}

uint32_t bs_read_1_bits(DecBitstream *bs, uint32_t *value)
{
    return bs_read_n_bits(bs, 1, value);
}

void bs_byte_align(DecBitstream *bs)
{
    const int skip = (8 - (bs->consumed & 7)) & 7;
    if (skip > 0) {
        (void)bs_u(bs, skip);
    }
}

bool more_rbsp_data(DecBitstream *bs)
{
    const int32_t unloaded = bs->rbspSize - bs->loadPos;
    if (unloaded > 1) {
        return true;
    }
    const int32_t unread = bs->reserveBits + 8 * unloaded + bs->cacheBits;
    if (unread > 8) {
        return true;
    }
    if (bs->cacheBits < unread) {
        bs_fill_cache(bs);
    }
    if (unread == 0) {
        return false;
    }
    const uint32_t bits = bs_show_bits(bs, unread);
    return bits != (1u << (unread - 1));
}

uint32_t ue_v(DecBitstream *bs)
{
    const uint32_t window = bs_show_bits(bs, 16);
    if (window & 0x8000u) {
        (void)bs_u(bs, 1);
        return 0;
    }
    int zeros = 1;
    while (zeros < 15 && (window & (0x8000u >> zeros)) == 0) {
        ++zeros;
    }
    const int length = 2 * zeros + 1;
    uint32_t code = 0;
    if (zeros <= 7) {
        code = window >> (16 - length);
        (void)bs_u(bs, length);
    } else {
        (void)bs_read_n_bits(bs, length, &code);
    }
    return code - 1;
}

int32_t se_v(DecBitstream *bs)
{
    const int64_t v = static_cast<int64_t>(ue_v(bs)) + 1;
    return static_cast<int32_t>((v & 1) ? -(v / 2) : v / 2);
}

uint32_t te_v(DecBitstream *bs, uint32_t range)
{
    if (range < 2) {
        return bs_u(bs, 1) ^ 1u;
    }
    return ue_v(bs);
}

namespace {

// The shared exp-Golomb code over the decoder's reader: up to 32 leading
// zeros, the suffix read at once.
struct GolombView {
    DecBitstream *bs;
    bool ReadBit(uint32_t &bit) { return bs_read_1_bits(bs, &bit) == kDecOk; }
    bool ReadBits(uint32_t n, uint32_t &value) { return bs_read_n_bits(bs, static_cast<int>(n), &value) == kDecOk; }
};

constexpr dodada::h26x::H26xGolombForm kGolomb32{32, false, false};

}  // namespace

uint32_t ue_v32bit(DecBitstream *bs, uint32_t *value)
{
    GolombView view{bs};
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb32, code)) {
        *value = 0;
        return kDecSliceError;
    }
    *value = static_cast<uint32_t>(code);
    return kDecOk;
}

uint32_t se_v32bit(DecBitstream *bs, int32_t *value)
{
    GolombView view{bs};
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb32, code)) {
        *value = 0;
        return kDecSliceError;
    }
    int64_t mapped = dodada::h26x::H26X_SignedCodeNum(code);
    // Values outside int32 are clamped so that later sums stay defined.
    if (mapped > INT32_MAX) {
        mapped = INT32_MAX;
    } else if (mapped < INT32_MIN) {
        mapped = INT32_MIN;
    }
    *value = static_cast<int32_t>(mapped);
    return kDecOk;
}

}  // namespace dodada::h264dec
