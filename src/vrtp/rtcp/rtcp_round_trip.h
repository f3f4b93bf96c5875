// Round trips measured on RTCP's middle 32 bits of the NTP time (units of
// 1/65536 s): the time now in those units, and arrival - sent - held as
// milliseconds, as both the report blocks (LSR, DLSR) and the extended
// reports (LRR, DLRR) give them.
#ifndef DODADA_VRTP_RTCP_ROUND_TRIP_H
#define DODADA_VRTP_RTCP_ROUND_TRIP_H

#include <cstdint>

namespace vrtp {

// The middle 32 bits of the NTP time of NowMs().
uint32_t NtpMiddleNow();

// The middle 32 bits of an NTP time.
inline uint32_t NtpMiddle(uint32_t seconds, uint32_t fraction)
{
    return (seconds << 16) | (fraction >> 16);
}

// arrival - sent - held (wrapping in 32 bits) in ms, at least 1; a result
// a little below 0 (within 10 ms: the peer's rounding of its hold) counts
// as 0. False for more than a minute, or below 0 by more than that: an
// echo of another clock, a stale one or a forged hold.
bool NtpMiddleRoundTripMs(uint32_t arrival, uint32_t sent, uint32_t held, uint16_t &ms);

}  // namespace vrtp

#endif
