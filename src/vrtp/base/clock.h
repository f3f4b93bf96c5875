// The stack's time: the monotonic clock in milliseconds, read through one
// function that tests replace, and the NTP values of RTCP derived from it.
#ifndef DODADA_VRTP_CLOCK_H
#define DODADA_VRTP_CLOCK_H

#include <cstdint>

namespace vrtp {

using ClockFunc = int64_t (*)();

// Steady-clock milliseconds (or the test clock's).
int64_t NowMs();
// Replaces the clock; null restores the steady clock.
void SetClockForTest(ClockFunc clock);

// NTP seconds and fraction of NowMs(): only differences are meaningful (the
// epoch is the steady clock's).
void CurrentNTP(uint32_t &seconds, uint32_t &fraction);
uint32_t ConvertNTPTimeToMS(uint32_t seconds, uint32_t fraction);

}  // namespace vrtp

#endif
