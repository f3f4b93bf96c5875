// Round trips on RTCP's middle 32 bits of the NTP time (see rtcp_round_trip.h).
#include "vrtp/rtcp/rtcp_round_trip.h"

#include "vrtp/base/clock.h"

namespace vrtp {

namespace {

// The longest round trip taken, in 1/65536 s.
constexpr uint32_t kLongestRoundTrip = 60U << 16;
// How far below 0 a round trip near 0 may come out of the peer's rounding
// of its hold and of its own clock: 10 ms, in 1/65536 s.
constexpr int32_t kRoundingSlack = 655;

}  // namespace

uint32_t NtpMiddleNow()
{
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    CurrentNTP(seconds, fraction);
    return NtpMiddle(seconds, fraction);
}

bool NtpMiddleRoundTripMs(uint32_t arrival, uint32_t sent, uint32_t held, uint16_t &ms)
{
    uint32_t rtt = arrival - sent - held;
    if (static_cast<int32_t>(rtt) < 0 && static_cast<int32_t>(rtt) >= -kRoundingSlack) {
        rtt = 0;
    }
    if (rtt > kLongestRoundTrip) {
        return false;
    }
    const uint32_t value = (rtt >> 16) * 1000U + (((rtt & 0xFFFFU) * 1000U) >> 16);
    ms = static_cast<uint16_t>(value < 1 ? 1 : value);
    return true;
}

}  // namespace vrtp
