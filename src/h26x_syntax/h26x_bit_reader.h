// A bounded bit reader, most significant bit first, over bytes the caller
// keeps alive (an RBSP, emulation prevention already removed). Two kinds of
// read: strict ones fail without moving when too few bits are left; padded
// ones read missing bits as zeros and stop the position at the end.
#ifndef DODADA_H26X_SYNTAX_H26X_BIT_READER_H
#define DODADA_H26X_SYNTAX_H26X_BIT_READER_H

#include <cstdint>

namespace dodada::h26x {

class H26xBitReader {
public:
    H26xBitReader() = default;
    H26xBitReader(const uint8_t *data, uint32_t bytes) { Reset(data, bytes); }

    // A null data pointer reads as empty; bytes above 2^29 are cut there so
    // that bit positions fit 32 bits.
    void Reset(const uint8_t *data, uint32_t bytes);

    uint32_t BitsLeft() const { return m_bits - m_pos; }
    uint32_t Position() const { return m_pos; }
    bool Exhausted() const { return m_pos >= m_bits; }

    // n of 0..32; false (nothing read) when n is above 32 or above BitsLeft().
    bool ReadBits(uint32_t n, uint32_t &value);
    bool ReadBit(uint32_t &bit) { return ReadBits(1, bit); }
    // n above 32 counts as 32; the bits present, then zeros.
    uint32_t ReadBitsPadded(uint32_t n);
    // Moves n bits on, at most to the end.
    void SkipBits(uint32_t n);

private:
    // n (0..32) bits at pos, all of them within the data.
    uint32_t Peek(uint32_t pos, uint32_t n) const;

    const uint8_t *m_data = nullptr;
    uint32_t m_bits = 0;
    uint32_t m_pos = 0;
};

}  // namespace dodada::h26x

#endif
