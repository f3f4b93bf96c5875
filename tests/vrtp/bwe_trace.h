// Test helper: received RTP packets as the stack's pacer stamps them (the
// bandwidth-estimation element carries a connection-wide sequence number
// starting at 1, the send time in ms and the running byte count including
// the packet itself), as parsed headers or as datagrams, and a test clock.
#ifndef DODADA_TESTS_VRTP_BWE_TRACE_H
#define DODADA_TESTS_VRTP_BWE_TRACE_H

#include <cstdint>
#include <vector>

#include "vrtp/base/clock.h"
#include "vrtp/packet/rtp_header.h"

namespace bwe_test {

inline int64_t g_nowMs = 0;
inline int64_t TestClock()
{
    return g_nowMs;
}

// Installs the test clock at startMs; Restore puts the steady clock back.
struct ClockScope {
    explicit ClockScope(int64_t startMs)
    {
        g_nowMs = startMs;
        vrtp::SetClockForTest(&TestClock);
    }
    ~ClockScope() { vrtp::SetClockForTest(nullptr); }
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;
};

constexpr uint8_t kBweExtId = 3;
constexpr uint32_t kRtpHeaderBytes = 12;
constexpr uint32_t kExtBytes = 16;  // 4-byte extension header and the 12-byte element

struct SentPacket {
    uint16_t rtpSeq;
    uint32_t timestamp;
    uint16_t bweSeq;
    uint32_t sendMs;
    uint32_t counter;
    uint32_t size;  // datagram bytes
    bool hasExt;
};

// Stamps packets in sending order, as the pacer does.
class Stamper {
public:
    explicit Stamper(uint16_t firstRtpSeq = 1000) : m_rtpSeq(firstRtpSeq) {}
    SentPacket Next(uint32_t sendMs, uint32_t size, bool hasExt = true)
    {
        SentPacket p{};
        p.rtpSeq = m_rtpSeq++;
        p.timestamp = sendMs * 90U;
        p.sendMs = sendMs;
        p.size = size;
        p.hasExt = hasExt;
        if (hasExt) {
            p.bweSeq = ++m_bweSeq;
            m_counter += size;
            p.counter = m_counter;
        } else {
            p.bweSeq = p.rtpSeq;
        }
        return p;
    }
    uint16_t LastBweSeq() const { return m_bweSeq; }

private:
    uint16_t m_rtpSeq;
    uint16_t m_bweSeq = 0;
    uint32_t m_counter = 0;
};

// The header a parse of the packet gives (without the extension the send
// time stands in as timestamp / 90 and the sequence as the RTP one).
inline vrtp::RTPHeader Header(const SentPacket &p)
{
    vrtp::RTPHeader h;
    vrtp::ResetRtpHeader(h);
    h.totalLength = p.size;
    h.sequenceNumber = p.rtpSeq;
    h.timestamp = p.timestamp;
    h.hasBweExt = p.hasExt ? 1 : 0;
    h.bweSeq = p.hasExt ? p.bweSeq : p.rtpSeq;
    h.bweSendTimeMs = p.hasExt ? p.sendMs : p.timestamp / 90;
    h.bweCounter = p.hasExt ? p.counter : 0;
    return h;
}

inline void PutU16(std::vector<uint8_t> &d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}

inline void PutU32(std::vector<uint8_t> &d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

// The datagram on the wire: fixed header, one-byte extension with the
// bandwidth-estimation element, zero payload up to size.
inline std::vector<uint8_t> Datagram(const SentPacket &p, uint8_t extId = kBweExtId)
{
    std::vector<uint8_t> d(p.size, 0);
    d[0] = 0x90;
    d[1] = 96;
    PutU16(d, 2, p.rtpSeq);
    PutU32(d, 4, p.timestamp);
    PutU32(d, 8, 0x11223344);
    d[12] = 0xBE;
    d[13] = 0xDE;
    PutU16(d, 14, 3);
    d[16] = static_cast<uint8_t>(extId << 4 | 10);
    d[17] = 0x01;  // the sequence number is present
    PutU16(d, 18, p.bweSeq);
    PutU32(d, 20, p.sendMs);
    PutU32(d, 24, p.counter);
    return d;
}

}  // namespace bwe_test

#endif
