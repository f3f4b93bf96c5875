/*
 * Strips a NAL payload down to its RBSP bytes and reads fixed-length and Exp-Golomb codes from
 * them through the cache word in DecBitstream. bs_init comes first; after that the readers take
 * bits off the top of the cache and call bs_fill_cache when it holds too few. Unread bits stay at
 * the top with zeros below, which the refill relies on when it ORs new bytes in. A read past the
 * end empties the cache and is reported by bs_read_n_bits, but ue_v, se_v and te_v drop that
 * status.
 */
#include "h264/decoder/dec_bitstream.h"

#include <bit>
#include <cstring>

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
    // The removal rewrites the caller's buffer, and data keeps pointing into it, so the buffer
    // must outlive the reader.
    ebsp_to_rbsp(bytes, &length);
    bs->data = bytes;
    bs->rbspEnd = length;
    bs->rbspSize = length;
    bs->loadPos = 0;
    bs->cache = 0;
    bs->cacheBits = 0;
}

void bs_fill_cache(DecBitstream *bs)
{
    // Whole bytes only, so that the cache never holds part of a byte and
    // the bits read are 8 x loadPos - cacheBits.
    const int32_t room = (64 - bs->cacheBits) >> 3;
    const int32_t remaining = bs->rbspSize - bs->loadPos;
    // There is no room once 57 or more bits are cached. With fewer than 32 cached, room is at
    // least 4 bytes, enough for any 32-bit read. Running out of data is not reported here; callers
    // see it in cacheBits.
    if (room == 0 || remaining <= 0) {
        return;
    }
    const uint8_t *next = bs->data + bs->loadPos;
    if (remaining >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, next, sizeof(word));
        if constexpr (std::endian::native == std::endian::little) {
            // The first byte in memory has to become the most significant one.
            word = __builtin_bswap64(word);
        }
        // The room bytes from the top of the word, behind the unread bits.
        const uint64_t taken = room == 8 ? word : word & ~(~uint64_t{0} >> (8 * room));
        // With 12 bits cached, room is 6: the top 48 bits of the word move down by 12 and the
        // cache then holds 60. A room of 8 skips the mask, since a shift by 64 is undefined.
        bs->cache |= taken >> bs->cacheBits;
        bs->loadPos += room;
        bs->cacheBits += 8 * room;
        return;
    }
    // Fewer than 8 bytes remain, so they go in singly and no load passes the end. The limit to
    // room keeps the shift below from going negative.
    const int32_t bytes = room < remaining ? room : remaining;
    for (int32_t i = 0; i < bytes; ++i) {
        bs->cache |= uint64_t{next[i]} << (56 - bs->cacheBits);
        bs->cacheBits += 8;
    }
    bs->loadPos += bytes;
}

uint32_t bs_read_n_bits(DecBitstream *bs, int n, uint32_t *value)
{
    // Leaves early because the shift by 64 - n would be undefined for n = 0.
    if (n <= 0) {
        *value = 0;
        return kDecOk;
    }
    if (bs->cacheBits < n) {
        bs_fill_cache(bs);
    }
    *value = static_cast<uint32_t>(bs->cache >> (64 - n));
    // The value already holds the remaining bits with zeros behind them: with 101 left, a read of
    // 5 gives 10100 = 20 and an error.
    if (bs->cacheBits < n) {
        bs->cacheBits = 0;
        bs->cache = 0;
        return kDecSliceError;
    }
    bs->cache <<= n;
    bs->cacheBits -= n;
    return kDecOk;
}

uint32_t bs_read_1_bits(DecBitstream *bs, uint32_t *value)
{
    return bs_read_n_bits(bs, 1, value);
}

void bs_byte_align(DecBitstream *bs)
{
    // After 13 bits this skips 3; the outer mask turns 8 into 0 when the position is already
    // aligned.
    const int skip = (8 - (bs_consumed(bs) & 7)) & 7;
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
    const int32_t unread = 8 * unloaded + bs->cacheBits;
    if (unread > 8) {
        return true;
    }
    if (bs->cacheBits < unread) {
        bs_fill_cache(bs);
    }
    // Must precede the comparison, whose shift count would be -1.
    if (unread == 0) {
        return false;
    }
    const uint32_t bits = bs_show_bits(bs, unread);
    // A lone stop bit followed by zeros means the end: 10000 equals 1 << 4 and gives false, 10100
    // gives true.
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
    // Up to 7 zeros the whole code lies in the window: 00101 has 2 zeros, length 5 and code 5, so
    // the result is 4. Longer codes, up to 31 bits, are read afresh.
    if (zeros <= 7) {
        code = window >> (16 - length);
        (void)bs_u(bs, length);
    } else {
        (void)bs_read_n_bits(bs, length, &code);
    }
    // A code of all zero bits, as past the end, wraps to 0xFFFFFFFF.
    return code - 1;
}

int32_t se_v(DecBitstream *bs)
{
    // Widened so that 0xFFFFFFFF does not wrap to 0. Results 1, 2, 3, 4 of ue_v map to 1, -1, 2,
    // -2.
    const int64_t v = static_cast<int64_t>(ue_v(bs)) + 1;
    return static_cast<int32_t>((v & 1) ? -(v / 2) : v / 2);
}

uint32_t te_v(DecBitstream *bs, uint32_t range)
{
    if (range < 2) {
        // With two possible values a single inverted bit is sent: 1 means 0.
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
