// Test helper: a bit string given as text ("0101..."), most significant bit
// first, packed into bytes; the last byte is padded with zeros.
#ifndef DODADA_TESTS_COMMON_BIT_STRING_H
#define DODADA_TESTS_COMMON_BIT_STRING_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_test {

inline std::vector<uint8_t> BitStringBytes(const std::string &bits)
{
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    return bytes;
}

}  // namespace dodada_test

#endif
