#include "h26x_syntax/h26x_bit_reader.h"

namespace dodada::h26x {

namespace {

constexpr uint32_t kMaxBytes = uint32_t{1} << 29;

}  // namespace

void H26xBitReader::Reset(const uint8_t *data, uint32_t bytes)
{
    m_data = data;
    if (data == nullptr) {
        bytes = 0;
    }
    m_bits = (bytes > kMaxBytes ? kMaxBytes : bytes) * 8;
    m_pos = 0;
}

uint32_t H26xBitReader::Peek(uint32_t pos, uint32_t n) const
{
    if (n == 0) {
        return 0;
    }
    // The bytes holding bits pos .. pos + n - 1 (at most five), left-aligned
    // in a 64-bit word.
    const uint32_t first = pos >> 3;
    const uint32_t last = (pos + n - 1) >> 3;
    uint64_t word = 0;
    for (uint32_t i = first; i <= last; ++i) {
        word = (word << 8) | m_data[i];
    }
    const uint32_t loaded = (last - first + 1) * 8;
    const uint32_t below = loaded - (pos & 7) - n;
    return static_cast<uint32_t>((word >> below) & ((uint64_t{1} << n) - 1));
}

bool H26xBitReader::ReadBits(uint32_t n, uint32_t &value)
{
    if (n > 32 || n > BitsLeft()) {
        return false;
    }
    value = Peek(m_pos, n);
    m_pos += n;
    return true;
}

uint32_t H26xBitReader::ReadBitsPadded(uint32_t n)
{
    if (n > 32) {
        n = 32;
    }
    const uint32_t left = BitsLeft();
    const uint32_t taken = n < left ? n : left;
    const uint32_t value = Peek(m_pos, taken);
    m_pos += taken;
    return static_cast<uint32_t>(static_cast<uint64_t>(value) << (n - taken));
}

void H26xBitReader::SkipBits(uint32_t n)
{
    m_pos = n > BitsLeft() ? m_bits : m_pos + n;
}

}  // namespace dodada::h26x
