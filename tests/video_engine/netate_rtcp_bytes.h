// Test helper: RTCP packets written byte by byte for the network
// adaptation's RTCP parser and receiver tests.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_RTCP_BYTES_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_RTCP_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace netate_bytes {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
}

// A packet with the length field computed from the body.
inline Bytes Packet(uint8_t first, uint8_t type, const Bytes &body)
{
    const auto words = static_cast<uint16_t>((4 + body.size()) / 4 - 1);
    Bytes b = {first, type, static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes Rr(uint32_t sender, uint8_t count, const Bytes &items)
{
    Bytes body;
    Put32(body, sender);
    body.insert(body.end(), items.begin(), items.end());
    return Packet(static_cast<uint8_t>(0x80 | count), 201, body);
}

inline Bytes Feedback(uint8_t fmt, uint8_t type, uint32_t sender, uint32_t media, const Bytes &fci)
{
    Bytes body;
    Put32(body, sender);
    Put32(body, media);
    body.insert(body.end(), fci.begin(), fci.end());
    return Packet(static_cast<uint8_t>(0x80 | fmt), type, body);
}

}  // namespace netate_bytes

#endif
