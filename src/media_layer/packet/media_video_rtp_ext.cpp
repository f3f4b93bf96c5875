// Hybrid-ARQ header-extension filler (see media_video_rtp_ext.h).
#include "media_layer/packet/media_video_rtp_ext.h"

#include <atomic>
#include <mutex>

#include "media_layer/packet/media_video_rtcp_records.h"
#include "support/rtc_rand.h"

namespace {

constexpr uint32_t kRtpHeaderLen = 12;
constexpr uint16_t kOneByteProfile = 0xBEDE;

// A send path's counters; the sequence starts at a random value drawn at
// the first fill.
struct ExtCounters {
    std::once_flag seeded;
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> bytes{0};
};

ExtCounters g_video;
ExtCounters g_data;

// Offset of the element's first data octet, or 0 when there is none with
// the id and room for the counters.
uint32_t FindElement(const uint8_t *packet, uint32_t length, uint32_t id)
{
    if (packet == nullptr || length < kRtpHeaderLen || (packet[0] & 0x10) == 0) {
        return 0;
    }
    // Each CSRC, counted in the low four bits, adds 4 bytes to the fixed header: with 2 of them
    // the extension starts at 20.
    const uint32_t extStart = kRtpHeaderLen + 4U * (packet[0] & 0x0FU);
    if (length < extStart + 4 || RtcpRead16(packet + extStart) != kOneByteProfile) {
        return 0;
    }
    // The length field counts 32-bit words after the 4-byte extension header. The end is then cut
    // to the packet, so an overlong field cannot lead the walk outside.
    uint32_t end = extStart + 4 + 4U * RtcpRead16(packet + extStart + 2);
    end = end < length ? end : length;
    uint32_t pos = extStart + 4;
    while (pos < end) {
        const uint32_t elementId = packet[pos] >> 4;
        if (elementId == 0) {  // padding octet
            ++pos;
            continue;
        }
        if (elementId == 15) {  // stop: nothing follows
            return 0;
        }
        // The low four bits hold the length less one, so a stored 10 means 11 data octets.
        const uint32_t dataLen = (packet[pos] & 0x0FU) + 1;
        if (pos + 1 + dataLen > end) {
            return 0;
        }
        // A matching id with too little data is stepped over, and a later element may still match.
        if (elementId == id && dataLen >= VIDEO_ARQ_EXT_MIN_L + 1) {
            return pos + 1;
        }
        pos += 1 + dataLen;
    }
    return 0;
}

// The element is looked for first, so a packet without one uses up no sequence number and adds no
// bytes.
uint32_t Fill(ExtCounters &counters, uint8_t *packet, uint32_t length, uint32_t id)
{
    const uint32_t data = FindElement(packet, length, id);
    if (data == 0) {
        return 1;
    }
    std::call_once(counters.seeded, [&counters] {
        uint8_t seed[2] = {};
        (void)RtcGenRandNumber(seed, sizeof(seed));
        counters.sequence.store(static_cast<uint32_t>(seed[0]) << 8 | seed[1]);
    });
    // Masking makes 65535 wrap to 0 on the wire while the 32-bit counter runs on.
    const uint32_t sequence = counters.sequence.fetch_add(1) & 0xFFFFU;
    // The total includes the present packet and wraps at 32 bits.
    const uint32_t bytes = counters.bytes.fetch_add(length) + length;
    // The other bits of this octet, and octets 3 to 6, keep the sender's values.
    packet[data] |= 0x01;
    RtcpWrite16(packet + data + 1, sequence);
    RtcpWrite32(packet + data + 7, bytes);
    return 0;
}

}  // namespace

uint32_t FillVideoRtpExt(uint8_t *packet, uint32_t length, uint32_t id)
{
    return Fill(g_video, packet, length, id);
}

uint32_t FillDataRtpExt(uint8_t *packet, uint32_t length, uint32_t id)
{
    return Fill(g_data, packet, length, id);
}
