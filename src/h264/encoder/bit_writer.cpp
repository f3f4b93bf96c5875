// The encoder's bit writer (see bit_writer.h).
#include "h264/encoder/bit_writer.h"

#include <bit>

namespace dodada::h264 {

// Packs syntax elements into bytes through one accumulator. Ue, Se, AlignZero and Trailing all
// reduce to BitWriterPut, which hands over to BitWriterPutChecked near the buffer end. Init
// records the buffer and must come first; Reset reuses that buffer without touching the bytes
// already written.
void BitWriterInit(BitWriter *bw, uint8_t *buffer, uint32_t size)
{
    bw->start = buffer;
    bw->end = buffer + size;
    BitWriterReset(bw);
}

void BitWriterReset(BitWriter *bw)
{
    bw->ptr = bw->start;
    bw->accumulator = 0;
    bw->freeBits = 8;
    bw->droppedBits = 0;
}

void BitWriterPutChecked(BitWriter *bw, int n, uint32_t value)
{
    if (n <= 0) {
        return;
    }
    // ptr stops at end - 4 at the latest, so the last four bytes stay unwritten. A refused write
    // leaves the partial byte as it was.
    if (bw->end - bw->ptr <= 4) {
        bw->droppedBits += static_cast<uint32_t>(n);
        return;
    }
    while (n > 0) {
        const int take = n < bw->freeBits ? n : bw->freeBits;
        const uint32_t bits = (value >> (n - take)) & ((1U << take) - 1U);
        bw->accumulator = (bw->accumulator << take) | bits;
        bw->freeBits -= take;
        n -= take;
        if (bw->freeBits == 0) {
            *bw->ptr++ = static_cast<uint8_t>(bw->accumulator);
            bw->accumulator = 0;
            bw->freeBits = 8;
            if (n > 0 && bw->end - bw->ptr <= 4) {
                bw->droppedBits += static_cast<uint32_t>(n);
                return;
            }
        }
    }
}

void BitWriterUe(BitWriter *bw, uint32_t value)
{
    // The 64-bit sum keeps value 0xFFFFFFFF from wrapping to 0: code becomes 2^32 with length 32.
    // Value 4 gives code 5, length 2 and the bits 00101.
    const uint64_t code = static_cast<uint64_t>(value) + 1U;
    const int length = static_cast<int>(std::bit_width(code)) - 1;
    // length leading zeros, then the length + 1 bits of code: one write of
    // 2 * length + 1 bits where both parts would pass the end test anyway.
    if (length <= 15 && bw->end - bw->ptr > 8) {
        BitWriterPut(bw, 2 * length + 1, static_cast<uint32_t>(code));
        return;
    }
    BitWriterPut(bw, length, 0);
    if (length + 1 > 32) {
        BitWriterPut(bw, length + 1 - 32, static_cast<uint32_t>(code >> 32));
        BitWriterPut(bw, 32, static_cast<uint32_t>(code));
    } else {
        BitWriterPut(bw, length + 1, static_cast<uint32_t>(code));
    }
}

void BitWriterSe(BitWriter *bw, int32_t value)
{
    const int64_t v = value;
    // Positive values take the odd codes, the others the even ones: 3 becomes 5 and -3 becomes 6.
    const uint64_t mapped = v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v);
    BitWriterUe(bw, static_cast<uint32_t>(mapped));
}

void BitWriterAlignZero(BitWriter *bw)
{
    if (bw->freeBits != 8) {
        BitWriterPut(bw, bw->freeBits, 0);
    }
}

void BitWriterTrailing(BitWriter *bw)
{
    BitWriterPut1(bw, 1);
    BitWriterAlignZero(bw);
}

}  // namespace dodada::h264
