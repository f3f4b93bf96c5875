/*
 * Reads an H.265 bitstream from a byte buffer, most significant bit first. Bits wait in two
 * left-aligned 32-bit words: readers take from the top of window, and H265D_bs_fill_cache tops it
 * up from reserve, then from the buffer. bsInit has to run first, as the other calls work on the
 * state it sets. Reads past the end give zeros and drive windowCount below 0, which is how the
 * exp-Golomb readers notice a truncated code.
 */
#include "h265/syntax/h265d_bitstream.h"

#include "h26x_syntax/h26x_exp_golomb.h"

namespace dodada::h265dec {

namespace {

// C++ leaves a 32-bit shift by 32 undefined, yet a refill with an empty window needs one (32 - 0);
// here it gives 0.
uint32_t ShiftLeft(uint32_t value, int32_t n)
{
    return n >= 32 || n < 0 ? 0 : value << n;
}

uint32_t ShiftRight(uint32_t value, int32_t n)
{
    return n >= 32 || n < 0 ? 0 : value >> n;
}

int32_t Unloaded(const H265D_BIT_STREAM *bs)
{
    return bs->size - bs->position;
}

// Consumes n bits of the window (n may exceed the valid count at the end).
void Consume(H265D_BIT_STREAM *bs, int32_t n)
{
    bs->window = ShiftLeft(bs->window, n);
    // Can go negative: 3 valid bits and n of 8 leave -5, until the next refill resets it to 0.
    bs->windowCount -= n;
    bs->consumed += static_cast<uint32_t>(n);
}

}  // namespace

const uint8_t log2_tab[256] = {
    0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

void bsInit(H265D_BIT_STREAM *bs, const uint8_t *data, int32_t size)
{
    // The buffer is only pointed to, so it has to outlive the reader.
    bs->data = data;
    bs->size = size < 0 ? 0 : size;
    bs->position = 0;
    bs->window = 0;
    bs->reserve = 0;
    bs->windowCount = 0;
    bs->reserveCount = 0;
    bs->consumed = 0;
}

void H265D_bs_fill_cache(H265D_BIT_STREAM *bs)
{
    if (bs->windowCount <= 0) {
        // After a read of exactly 32 bits (or past the end) the window holds
        // stale bits.
        bs->window = 0;
        if (bs->windowCount < 0) {
            bs->windowCount = 0;
        }
    }
    // The top of reserve goes right below window's valid bits: with 20 valid in window and 16 in
    // reserve, 12 move over and 4 stay.
    bs->window |= ShiftRight(bs->reserve, bs->windowCount);
    bs->reserve = ShiftLeft(bs->reserve, 32 - bs->windowCount);
    int32_t total = bs->windowCount + bs->reserveCount;
    if (total >= 32) {
        bs->windowCount = 32;
        bs->reserveCount = total - 32;
        return;
    }
    const int32_t left = Unloaded(bs);
    if (left >= 4) {
        const uint8_t *p = bs->data + bs->position;
        const uint32_t w = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                           (static_cast<uint32_t>(p[2]) << 8) | p[3];
        // Reserve is drained by now, so with total 20 the word's upper 12 bits complete window and
        // its lower 20 become reserve.
        bs->window |= ShiftRight(w, total);
        bs->reserve = ShiftLeft(w, 32 - total);
        bs->windowCount = 32;
        bs->reserveCount = total;
        bs->position += 4;
    } else if (left > 0) {
        uint32_t w = 0;
        for (int32_t i = 0; i < left; ++i) {
            // The last 1 to 3 bytes are left-aligned like a full word, so the same shifts fit
            // them.
            w |= static_cast<uint32_t>(bs->data[bs->position + i]) << (24 - 8 * i);
        }
        bs->position = bs->size;
        bs->window |= ShiftRight(w, total);
        bs->reserve = ShiftLeft(w, 32 - total);
        total += 8 * left;
        if (total >= 32) {
            bs->windowCount = 32;
            bs->reserveCount = total - 32;
        } else {
            bs->windowCount = total;
            bs->reserveCount = 0;
        }
    } else {
        bs->windowCount = total;
        bs->reserveCount = 0;
    }
}

// n runs from 0 to 32; 0 returns 0 and consumes nothing. If the data runs out, the missing low
// bits read as zeros.
uint32_t H265D_bs_read_n_bits(H265D_BIT_STREAM *bs, int32_t n)
{
    if (bs->windowCount < n) {
        H265D_bs_fill_cache(bs);
    }
    const uint32_t value = ShiftRight(bs->window, 32 - n);
    Consume(bs, n);
    return value;
}

uint32_t H265D_bs_read_1_bits(H265D_BIT_STREAM *bs)
{
    if (bs->windowCount <= 0) {
        H265D_bs_fill_cache(bs);
    }
    const uint32_t value = bs->window >> 31;
    Consume(bs, 1);
    return value;
}

void bs_skip_n_bits(H265D_BIT_STREAM *bs, int32_t n)
{
    if (bs->windowCount < n) {
        H265D_bs_fill_cache(bs);
    }
    Consume(bs, n);
}

// A refill may advance position, but consumed stays, so the same bits can be read again.
uint32_t bs_show_bits_265(H265D_BIT_STREAM *bs, int32_t n)
{
    if (bs->windowCount < n) {
        H265D_bs_fill_cache(bs);
    }
    return ShiftRight(bs->window, 32 - n);
}

void bs_search_next_byte(H265D_BIT_STREAM *bs)
{
    // Bits up to the next byte boundary: 13 consumed gives 3, 16 gives 0.
    const int32_t k = static_cast<int32_t>((8 - (bs->consumed & 7)) & 7);
    if (k == 0) {
        return;
    }
    if (bs->windowCount < k) {
        H265D_bs_fill_cache(bs);
    }
    if (bs->windowCount - k < 0) {
        // Unlike Consume, this counts only bits that exist and leaves windowCount at 0, not below.
        const int32_t valid = bs->windowCount > 0 ? bs->windowCount : 0;
        bs->consumed += static_cast<uint32_t>(valid);
        bs->windowCount = 0;
    } else {
        bs->consumed += static_cast<uint32_t>(k);
        bs->windowCount -= k;
    }
    bs->window = ShiftLeft(bs->window, k);
}

void bs_byte_align_265(H265D_BIT_STREAM *bs, int32_t fillOnes)
{
    const int32_t k = static_cast<int32_t>((8 - (bs->consumed & 7)) & 7);
    bs_search_next_byte(bs);
    if (fillOnes == 1 && k > 0) {
        bs->window |= (1u << k) - 1u;
    }
}

int32_t more_rbsp_data_265(H265D_BIT_STREAM *bs)
{
    const int32_t left = Unloaded(bs);
    if (left > 1) {
        return 1;
    }
    // Trailing bits are a 1 and up to 7 zeros, so 9 unread bits must include payload. This relies
    // on the buffer ending with the byte that holds the stop bit.
    const int32_t r = bs->reserveCount + 8 * left + bs->windowCount;
    if (r >= 9) {
        return 1;
    }
    if (r <= 0) {
        return 0;
    }
    if (bs->windowCount < r) {
        H265D_bs_fill_cache(bs);
    }
    // For r of 5 the pattern is 10000; any other value means payload is left.
    const uint32_t stop = 1u << (r - 1);
    return bs_show_bits_265(bs, r) == stop ? 0 : 1;
}

namespace {

// The shared exp-Golomb code over the decoder's reader: the prefix fails once
// a zero was read past the end of the data (the window count went negative),
// codes of more than 31 leading zeros fail after their whole prefix is read,
// and the suffix reads zeros past the end.
struct GolombView {
    H265D_BIT_STREAM *bs;
    bool ReadBit(uint32_t &bit)
    {
        bit = H265D_bs_read_1_bits(bs);
        // The last valid bit leaves windowCount at 0 and passes; the next read yields 0 and leaves
        // -1, which ends the prefix.
        return bit != 0 || bs->windowCount >= 0;
    }
    bool ReadBits(uint32_t n, uint32_t &value)
    {
        value = H265D_bs_read_n_bits(bs, static_cast<int32_t>(n));
        return true;
    }
};

constexpr dodada::h26x::H26xGolombForm kGolomb{31, true, false};

}  // namespace

uint32_t H265Dec_ue_v(H265D_BIT_STREAM *bs)
{
    GolombView view{bs};
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb, code)) {
        return kUeFail;
    }
    // With at most 31 leading zeros the largest code number is 2^32 - 2, so the cast loses
    // nothing.
    return static_cast<uint32_t>(code);
}

int32_t H265D_se_v(H265D_BIT_STREAM *bs)
{
    GolombView view{bs};
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb, code)) {
        return kSeFail;
    }
    // Code numbers alternate in sign: 3 becomes 2 and 4 becomes -2.
    return static_cast<int32_t>(dodada::h26x::H26X_SignedCodeNum(code));
}

}  // namespace dodada::h265dec
