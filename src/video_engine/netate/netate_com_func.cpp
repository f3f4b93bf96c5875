// Common functions of the network adaptation engine.
#include "video_engine/netate/netate_com_func.h"

#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

// Holds stateless helpers: big-endian field access, wrapping tick and NTP arithmetic, a trend fit
// over samples, and classification of H.264 and H.265 RTP payloads. The two classifiers reduce a
// packet to a small kind number from its NAL headers alone, with 0 for what they cannot classify,
// and NetATE_PacketKindToFrameType maps that number to a frame type. The read and write helpers
// check no sizes, so the caller must provide the full field width.
void NetATE_Write16(uint8_t *out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void NetATE_Write24(uint8_t *out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 16);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value);
}

void NetATE_Write32(uint8_t *out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

void NetATE_Write64(uint8_t *out, uint64_t value)
{
    NetATE_Write32(out, static_cast<uint32_t>(value >> 32));
    NetATE_Write32(out + 4, static_cast<uint32_t>(value));
}

uint32_t NetATE_Read24(const uint8_t *in)
{
    return (static_cast<uint32_t>(in[0]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[2];
}

// The unsigned subtraction wraps, so order survives a counter rollover: a = 5, b = 0xFFFFFFFB
// gives 10. This holds while the two are less than 2^31 apart.
int32_t NetATE_TsDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

int32_t NetATE_Abs(int32_t value)
{
    // The magnitude of INT32_MIN does not fit: it stays the largest value.
    if (value == INT32_MIN) {
        return INT32_MAX;
    }
    return value < 0 ? -value : value;
}

uint32_t NetATE_Pow2(uint32_t n)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the 0.
    return n < 32 ? (1u << n) : 0;
}

void NetATE_NtpFromTick(uint32_t tickMs, uint32_t *seconds, uint32_t *fraction)
{
    *seconds = tickMs / 1000 + kNtpEpochOffset;
    // The remainder is at most 999, so the scaled value stays below 2^32 and the cast is valid;
    // 500 ms gives 0x80000000.
    float frac = static_cast<float>(tickMs % 1000) * 4294967296.0f / 1000.0f;
    *fraction = static_cast<uint32_t>(frac);
}

void NetATE_NtpNow(uint32_t *seconds, uint32_t *fraction)
{
    NetATE_NtpFromTick(NetATE_GetTick(), seconds, fraction);
}

// The epoch offset is not removed and the product wraps at 2^32, so the result is useful for
// differences between such values, not as a tick. Example: 2 s and 0x80000000 give 2500.
uint32_t NetATE_NtpToMs(uint32_t seconds, uint32_t fraction)
{
    float ms = static_cast<float>(fraction) * (1.0f / 4294967296.0f) * 1000.0f;
    return seconds * 1000u + static_cast<uint32_t>(ms);
}

// Least-squares slope of the samples over their index. On -1 the slope is left unwritten.
int32_t NetATE_Trend(const int32_t *samples, int32_t count, bool normalise, float *slope)
{
    if (samples == nullptr || slope == nullptr || count <= 0 || count > kTrendMaxSamples) {
        return -1;
    }
    double values[kTrendMaxSamples];
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        values[i] = samples[i];
        sum += values[i];
    }
    double mean = sum / count;
    // A zero mean cannot scale the samples; they are taken as they are.
    if (normalise && mean < 1200 && mean != 0) {
        sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Samples become deviations from the mean in whole thousandths: 90 and 110 turn into
            // -100 and 100. Truncation can shift their mean away from 0, so it is computed again.
            values[i] = static_cast<double>(static_cast<int64_t>((values[i] - mean) * 1000 / mean));
            sum += values[i];
        }
        mean = sum / count;
    }
    double meanX = 0;
    for (int32_t i = 0; i < count; ++i) {
        // x falls as the index grows, so a positive slope means values rise towards samples[0].
        meanX += kTrendMaxSamples - i;
    }
    meanX /= count;
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (int32_t i = 0; i < count; ++i) {
        double dx = (kTrendMaxSamples - i) - meanX;
        double dy = values[i] - mean;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // One sample gives sxx = 0, which cannot be divided by. A flat series also fails here instead
    // of reporting slope 0.
    if (sxx == 0 || syy == 0) {
        return -1;
    }
    *slope = static_cast<float>(sxy / sxx);
    return 0;
}

int32_t NetATE_PacketKindToFrameType(int32_t kind)
{
    // Parameter sets and IDR (kinds 1, 2, 3, 7, 9) share type 3; kinds 6 and 8 give 0, like
    // numbers out of range.
    static const int32_t kTable[9] = {3, 3, 3, 6, 4, 0, 3, 0, 3};
    return (kind >= 1 && kind <= 9) ? kTable[kind - 1] : 0;
}

void NetATE_RtcpParseTrace(int32_t, int32_t, int32_t, const char *, ...) {}

int32_t NetATE_H264PacketKind(const uint8_t *packet, uint32_t payloadOffset, uint32_t length)
{
    if (packet == nullptr || payloadOffset >= length) {
        return 0;
    }
    const uint8_t *p = packet + payloadOffset;
    uint32_t n = length - payloadOffset;
    // nal_ref_idc splits ordinary slices: 0x41 is a reference (4), 0x01 is not (5).
    uint8_t nri = p[0] & 0x60;
    switch (p[0] & 0x1F) {
    case 7:
        return 1;
    case 8:
        return 2;
    case 5:
        return 3;
    case 1:
        return nri != 0 ? 4 : 5;
    case 24: {  // STAP-A: 16-bit size, then the unit
        if (n < 4) {
            return 0;
        }
        switch (p[3] & 0x1F) {
        case 1:
            return nri != 0 ? 4 : 5;
        case 5:
            return 3;
        case 7:
            return 7;
        case 9: {
            // An access unit delimiter may precede the SPS, so the second unit is examined too.
            // With a first size of 2, next is 5, the second size field, and the unit's header is
            // p[7].
            uint32_t next = 3 + NetATE_Read16(p + 1);
            if (next + 2 < n && (p[next + 2] & 0x1F) == 7) {
                return 7;
            }
            return 0;
        }
        default:
            return 0;
        }
    }
    case 28:  // FU-A: indicator, then the FU header
        if (n < 2) {
            return 0;
        }
        // Each fragment repeats the original unit type in its FU header, so middle and last
        // fragments classify like the first.
        switch (p[1] & 0x1F) {
        case 5:
            return 3;
        case 1:
            return nri != 0 ? 4 : 5;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int32_t NetATE_H265PacketKind(const uint8_t *packet, uint32_t payloadOffset, uint32_t length)
{
    if (packet == nullptr || payloadOffset >= length || length - payloadOffset < 2) {
        return 0;
    }
    const uint8_t *p = packet + payloadOffset;
    uint32_t n = length - payloadOffset;
    int32_t type = (p[0] >> 1) & 0x3F;
    // Taken from the low two bits of the second header byte, where the temporal id plus one sits:
    // 0x03 gives 5, 0x01 gives 4.
    int32_t ordinary = (p[1] & 0x03) == 3 ? 5 : 4;
    switch (type) {
    case 33:
        return 1;
    case 34:
        return 2;
    case 32:
        return 9;
    case 19:
        return 3;
    case 1:
        return ordinary;
    case 48: {  // aggregation: 16-bit size, then the unit
        if (n < 5) {
            return 0;
        }
        int32_t first = (p[4] >> 1) & 0x3F;
        // The payload header fills bytes 0 and 1 and the size 2 and 3, so the first unit starts at
        // p[4]. A leading SPS or PPS counts as 3 here, unlike the 1 or 2 of a single unit.
        if (first == 19 || first == 33 || first == 34) {
            return 3;
        }
        return first == 32 ? 9 : ordinary;
    }
    case 49:  // fragmentation: FU header at byte 2
        if (n < 3) {
            return 0;
        }
        return (p[2] & 0x3F) == 19 ? 3 : ordinary;
    default:
        // Other types count as 4, where the H.264 version returns 0.
        return 4;
    }
}

}  // namespace vme_v_netate
