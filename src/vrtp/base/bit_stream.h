// A big-endian bit reader over bytes with emulation prevention removed, as
// the frame builders use it to read the first element of a slice header.
#ifndef DODADA_VRTP_BIT_STREAM_H
#define DODADA_VRTP_BIT_STREAM_H

#include <cstdint>

namespace vrtp {

struct BitStream {
    const uint8_t *data;
    uint32_t size;      // bytes
    uint32_t position;  // next byte to load
    uint32_t cache;     // next bits, left-aligned
    uint32_t cacheBits;
    uint32_t next;  // the bits after the cache, left-aligned
    uint32_t nextBits;
    uint32_t consumed;  // bits read so far
};

// Removes emulation prevention (00 00 03 -> 00 00) in place; length becomes
// the bytes kept.
void EbspToRbsp(uint8_t *data, int32_t &length);
// Removes emulation prevention in place and starts reading at the first byte.
void BsInit(BitStream &stream, uint8_t *data, int32_t length);
void BsFillCache(BitStream &stream);
void BsFlushBits(BitStream &stream, uint32_t n);
// n of 1..32 bits; -1 when fewer than n bits remained (nothing left then).
int32_t BsReadNBits(BitStream &stream, int32_t n, uint32_t &value);
// Exp-Golomb ue(v) with at most 15 leading zero bits; -1 past the end.
int32_t UeV(BitStream &stream, uint32_t &value);
// The next bit (0 past the end).
uint32_t BsRead1Bits(BitStream &stream);

}  // namespace vrtp

#endif
