// Wrap-aware differences of sequence numbers and timestamps.
#ifndef DODADA_VRTP_SEQ_DIFF_H
#define DODADA_VRTP_SEQ_DIFF_H

#include <cstdint>

namespace vrtp {

// a - b modulo 2^32 read as a signed value.
inline int32_t SystemU32Dif(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

// a - b brought into -32768 .. 32768 (both ends included).
inline int32_t SystemU16Dif(uint16_t a, uint16_t b)
{
    const int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (d < -32768) {
        return d + 65536;
    }
    if (d > 32768) {
        return d - 65536;
    }
    return d;
}

}  // namespace vrtp

#endif
