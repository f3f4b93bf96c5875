/*
 * Reads the measurement clock, compares two of its readings and recognises the three in-band
 * packet kinds. Each check looks at the first two bytes alone and returns the size belonging to
 * that kind, so a 2-byte packet AB CD also gives 16.
 */
#include "media_ctrl/entruck/rtc_entruck_packets.h"

#include "support/kavo_time.h"

namespace {

constexpr uint32_t kUsPerUnit = 100;

bool Starts(const uint8_t *packet, uint32_t length, uint8_t first, uint8_t second)
{
    return packet != nullptr && length >= 2 && packet[0] == first && packet[1] == second;
}

}  // namespace

uint32_t RtcEntruckGetTime(void)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(KAVO_GetTimeUs()) / kUsPerUnit);
}

int32_t EntruckWrapDiff(uint32_t a, uint32_t b)
{
    // Unsigned subtraction wraps, so a = 0xFFFFFFFE and b = 3 give 5.
    return static_cast<int32_t>(b - a);
}

uint32_t RtcEntruckGetPktType(uint32_t mediaType)
{
    switch (mediaType) {
        case 0: return 1;
        case 1: return 3;
        case 2: return 5;
        default: return 0;
    }
}

uint32_t RtcEntruckCheckSmpHeader(const uint8_t *packet, uint32_t length)
{
    return Starts(packet, length, 0xAB, 0xCD) ? ENTRUCK_SMP_HEADER_LEN : 0;
}

uint32_t RtcEntruckCheckReportHeader(const uint8_t *packet, uint32_t length)
{
    return Starts(packet, length, 0xDC, 0xBA) ? ENTRUCK_REPORT_HEAD_LEN : 0;
}

uint32_t RtcEntruckCheckMetaHeader(const uint8_t *packet, uint32_t length)
{
    return Starts(packet, length, 0xDC, 0xFE) ? ENTRUCK_ACK_LEN : 0;
}
