// CRC-32 over the standard reflected table.
#include "media_layer/common/media_crc32.h"

#include <array>

namespace {

// Builds at compile time a table with one entry per byte value, so MediaCrc32 folds in each byte
// with one lookup.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t MediaCrc32(const uint8_t *bytes, uint32_t length, uint32_t initial)
{
    // Null or empty input returns this unchanged; passing an earlier result continues it over the
    // next block.
    uint32_t crc = initial;
    for (uint32_t i = 0; bytes != nullptr && i < length; ++i) {
        crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFU];
    }
    return crc;
}
