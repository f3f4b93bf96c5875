#include "vrtp/base/bit_stream.h"

#include "h26x_syntax/h26x_rbsp.h"

namespace vrtp {

void EbspToRbsp(uint8_t *data, int32_t &length)
{
    length = dodada::h26x::H26X_RbspInPlace(data, length);
}

void BsFillCache(BitStream &stream)
{
    for (;;) {
        if (stream.nextBits > 0 && stream.cacheBits < 32) {
            // Move the top bits of the second word into the cache.
            const uint32_t take = 32 - stream.cacheBits < stream.nextBits ? 32 - stream.cacheBits : stream.nextBits;
            const uint64_t bits = static_cast<uint64_t>(stream.next) >> (32 - take);
            stream.cache |= static_cast<uint32_t>(bits << (32 - stream.cacheBits - take));
            stream.next = static_cast<uint32_t>(static_cast<uint64_t>(stream.next) << take);
            stream.nextBits -= take;
            stream.cacheBits += take;
            continue;
        }
        if (stream.cacheBits == 32 || stream.position >= stream.size) {
            return;
        }
        // Load the second word: four bytes at a time while four remain,
        // then the rest.
        const uint32_t left = stream.size - stream.position;
        const uint32_t count = left >= 4 ? 4 : left;
        uint32_t word = 0;
        for (uint32_t k = 0; k < count; ++k) {
            word |= static_cast<uint32_t>(stream.data[stream.position + k]) << (24 - 8 * k);
        }
        stream.position += count;
        stream.next = word;
        stream.nextBits = 8 * count;
    }
}

void BsInit(BitStream &stream, uint8_t *data, int32_t length)
{
    EbspToRbsp(data, length);
    stream = {};
    stream.data = data;
    stream.size = length > 0 ? static_cast<uint32_t>(length) : 0;
    BsFillCache(stream);
}

void BsFlushBits(BitStream &stream, uint32_t n)
{
    while (n > 0) {
        if (stream.cacheBits == 0) {
            BsFillCache(stream);
            if (stream.cacheBits == 0) {
                return;
            }
        }
        const uint32_t take = n < stream.cacheBits ? n : stream.cacheBits;
        stream.cache = static_cast<uint32_t>(static_cast<uint64_t>(stream.cache) << take);
        stream.cacheBits -= take;
        stream.consumed += take;
        n -= take;
    }
    BsFillCache(stream);
}

int32_t BsReadNBits(BitStream &stream, int32_t n, uint32_t &value)
{
    value = 0;
    if (n <= 0 || n > 32) {
        return -1;
    }
    const auto bits = static_cast<uint32_t>(n);
    if (stream.cacheBits < bits) {
        BsFillCache(stream);
    }
    value = static_cast<uint32_t>(static_cast<uint64_t>(stream.cache) >> (32 - bits));
    if (stream.cacheBits < bits) {
        // Overran what was left.
        stream.cache = 0;
        stream.cacheBits = 0;
        stream.next = 0;
        stream.nextBits = 0;
        stream.position = stream.size;
        return -1;
    }
    BsFlushBits(stream, bits);
    return 0;
}

int32_t UeV(BitStream &stream, uint32_t &value)
{
    if (stream.cacheBits < 32) {
        BsFillCache(stream);
    }
    // Leading zeros among the top 16 cached bits; the 16th counts as a one.
    const uint32_t top = (stream.cache >> 16) | 1U;
    uint32_t zeros = 0;
    while ((top & (0x8000U >> zeros)) == 0) {
        ++zeros;
    }
    uint32_t codeword = 0;
    if (BsReadNBits(stream, static_cast<int32_t>(2 * zeros + 1), codeword) != 0) {
        value = 0;
        return -1;
    }
    value = codeword - 1;
    return 0;
}

uint32_t BsRead1Bits(BitStream &stream)
{
    uint32_t bit = 0;
    (void)BsReadNBits(stream, 1, bit);
    return bit;
}

}  // namespace vrtp
