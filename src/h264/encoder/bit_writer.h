// The encoder's bit writer: bits most significant first into a byte buffer.
// Every write first tests that the write pointer is below end - 4; bits that
// do not pass are dropped and counted, so that a NAL unit that lost bits is
// never delivered as if complete.
#ifndef DODADA_H264_ENCODER_BIT_WRITER_H
#define DODADA_H264_ENCODER_BIT_WRITER_H

#include <cstdint>

namespace dodada::h264 {

struct BitWriter {
    uint8_t *start;
    uint8_t *ptr;
    uint8_t *end;
    uint32_t accumulator;  // the byte being filled, in its low bits
    int32_t freeBits;      // 8 = empty
    uint32_t droppedBits;  // bits lost at the buffer end since the last reset
};

void BitWriterInit(BitWriter *bw, uint8_t *buffer, uint32_t size);
void BitWriterReset(BitWriter *bw);
// n = 0..32 bits of value, bit by bit up to every byte boundary, with the
// end test before each further byte.
void BitWriterPutChecked(BitWriter *bw, int n, uint32_t value);
// n = 0..32 bits of value. With more than 8 bytes left, the most a write can
// complete (4) cannot bring the pointer to end - 4, so the bits go in as one
// 64-bit shift with the same bytes and state as BitWriterPutChecked.
inline void BitWriterPut(BitWriter *bw, int n, uint32_t value)
{
    if (n <= 0 || bw->end - bw->ptr <= 8) {
        BitWriterPutChecked(bw, n, value);
        return;
    }
    int held = 8 - bw->freeBits + n;
    const uint64_t bits = (static_cast<uint64_t>(bw->accumulator) << n) | (value & (0xFFFFFFFFU >> (32 - n)));
    while (held >= 8) {
        held -= 8;
        *bw->ptr++ = static_cast<uint8_t>(bits >> held);
    }
    bw->accumulator = static_cast<uint32_t>(bits) & ((1U << held) - 1U);
    bw->freeBits = 8 - held;
}
// n1 bits of v1, then n2 bits of v2 (n1 + n2 up to 32 when both are to go in
// one write): where both writes would pass the end test (more than 8 bytes
// left: together they complete at most 4), as one write of their
// concatenation.
inline void BitWriterPut2(BitWriter *bw, int n1, uint32_t v1, int n2, uint32_t v2)
{
    if (n1 >= 0 && n2 > 0 && n1 + n2 <= 32 && bw->end - bw->ptr > 8) {
        BitWriterPut(bw, n1 + n2, ((v1 & ((1U << n1) - 1U)) << n2) | (v2 & ((1U << n2) - 1U)));
        return;
    }
    BitWriterPut(bw, n1, v1);
    BitWriterPut(bw, n2, v2);
}
inline void BitWriterPut1(BitWriter *bw, uint32_t bit)
{
    BitWriterPut(bw, 1, bit & 1U);
}
void BitWriterUe(BitWriter *bw, uint32_t value);
void BitWriterSe(BitWriter *bw, int32_t value);
// rbsp_trailing_bits: a 1, then zero bits to the byte boundary.
void BitWriterTrailing(BitWriter *bw);
// Zero bits up to the byte boundary (nothing when aligned).
void BitWriterAlignZero(BitWriter *bw);
// Complete bytes written so far.
inline uint32_t BitWriterBytes(const BitWriter *bw)
{
    return static_cast<uint32_t>(bw->ptr - bw->start);
}
// Bits written so far (complete bytes and the bits of the byte being filled).
inline uint32_t BitWriterBits(const BitWriter *bw)
{
    return BitWriterBytes(bw) * 8U + static_cast<uint32_t>(8 - bw->freeBits);
}

}  // namespace dodada::h264

#endif
