// Big-endian fields in packet buffers.
#ifndef DODADA_VRTP_BYTE_ORDER_H
#define DODADA_VRTP_BYTE_ORDER_H

#include <cstdint>

namespace vrtp {

inline void AssignUWord64ToBuffer(uint8_t *buffer, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    }
}

inline void AssignUWord32ToBuffer(uint8_t *buffer, uint32_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 24);
    buffer[1] = static_cast<uint8_t>(value >> 16);
    buffer[2] = static_cast<uint8_t>(value >> 8);
    buffer[3] = static_cast<uint8_t>(value);
}

// The low 24 bits.
inline void AssignUWord24ToBuffer(uint8_t *buffer, uint32_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 16);
    buffer[1] = static_cast<uint8_t>(value >> 8);
    buffer[2] = static_cast<uint8_t>(value);
}

inline void AssignUWord16ToBuffer(uint8_t *buffer, uint16_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 8);
    buffer[1] = static_cast<uint8_t>(value);
}

inline uint16_t BufferToUWord16(const uint8_t *buffer)
{
    return static_cast<uint16_t>(buffer[0] << 8 | buffer[1]);
}

inline uint32_t BufferToUWord24(const uint8_t *buffer)
{
    return static_cast<uint32_t>(buffer[0]) << 16 | static_cast<uint32_t>(buffer[1]) << 8 | buffer[2];
}

inline uint32_t BufferToUWord32(const uint8_t *buffer)
{
    return static_cast<uint32_t>(buffer[0]) << 24 | static_cast<uint32_t>(buffer[1]) << 16 |
           static_cast<uint32_t>(buffer[2]) << 8 | buffer[3];
}

inline uint64_t BufferToUWord64(const uint8_t *buffer)
{
    return static_cast<uint64_t>(BufferToUWord32(buffer)) << 32 | BufferToUWord32(buffer + 4);
}

}  // namespace vrtp

#endif
