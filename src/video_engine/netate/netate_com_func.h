// Common functions of the network adaptation engine: network byte order,
// wrap-aware sequence and timestamp arithmetic, NTP time from the engine
// tick, the least-squares trend of a sample window, the RTCP parser's trace
// hook, and the classifiers that tell the jitter buffer what an RTP payload
// starts with.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_COM_FUNC_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_COM_FUNC_H

#include <stdint.h>

namespace vme_v_netate {

// Big-endian writes and reads. The reads and the sequence comparisons are
// inline: the queue walks call them for every packet they pass.
void NetATE_Write16(uint8_t *out, uint16_t value);
void NetATE_Write24(uint8_t *out, uint32_t value);
void NetATE_Write32(uint8_t *out, uint32_t value);
void NetATE_Write64(uint8_t *out, uint64_t value);
inline uint16_t NetATE_Read16(const uint8_t *in)
{
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}
uint32_t NetATE_Read24(const uint8_t *in);
inline uint32_t NetATE_Read32(const uint8_t *in)
{
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | in[3];
}

// a - b of two 16-bit sequence numbers, wrap-aware, in -32768..32768.
inline int32_t NetATE_SeqDiff(uint16_t a, uint16_t b)
{
    int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (d < 1) {
        return d > -32769 ? d : (static_cast<int32_t>(a) + 65536) - b;
    }
    return d < 32769 ? d : d - 65536;
}
// a - b of two 32-bit timestamps as a signed 32-bit difference.
int32_t NetATE_TsDiff(uint32_t a, uint32_t b);
// 1 when a is newer than b: 0 < a - b <= 32768 or a - b < -32768.
inline int32_t NetATE_SeqNewer(uint16_t a, uint16_t b)
{
    int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    return ((d > 0 && d <= 32768) || d < -32768) ? 1 : 0;
}
int32_t NetATE_Abs(int32_t value);
// 1 << n; 0 for n outside 0..31.
uint32_t NetATE_Pow2(uint32_t n);

constexpr uint32_t kNtpEpochOffset = 2208988800u;  // 1900 to 1970

// NTP time of a tick in ms (seconds since 1900 and a 32-bit fraction).
void NetATE_NtpFromTick(uint32_t tickMs, uint32_t *seconds, uint32_t *fraction);
// NTP time of the process-wide tick.
void NetATE_NtpNow(uint32_t *seconds, uint32_t *fraction);
// Milliseconds of an NTP time, modulo 2^32.
uint32_t NetATE_NtpToMs(uint32_t seconds, uint32_t fraction);

constexpr int32_t kTrendMaxSamples = 24;
// Least-squares slope of up to 24 samples against x = 24, 23, ...; with
// normalise set and a mean below 1200 the samples are taken relative to the
// mean first (in thousandths). 0 with the slope, or -1 (no samples, more than
// 24, or either variance 0).
int32_t NetATE_Trend(const int32_t *samples, int32_t count, bool normalise, float *slope);

// Frame type (jitter buffer: 0, 3, 4, 6) of a packet kind 1..9; 0 otherwise.
int32_t NetATE_PacketKindToFrameType(int32_t kind);

// The RTCP parser's diagnostic hook: takes its texts and drops them.
void NetATE_RtcpParseTrace(int32_t level, int32_t module, int32_t id, const char *format, ...);

// Packet kinds: 1 SPS, 2 PPS, 3 key picture, 4 referenced picture, 5
// unreferenced picture, 7 parameter sets in an aggregate, 9 VPS, 0 unknown.
// The payload starts at payloadOffset; length bounds every read (a payload
// too short for what it announces is kind 0).
int32_t NetATE_H264PacketKind(const uint8_t *packet, uint32_t payloadOffset, uint32_t length);
int32_t NetATE_H265PacketKind(const uint8_t *packet, uint32_t payloadOffset, uint32_t length);

}  // namespace vme_v_netate

#endif
