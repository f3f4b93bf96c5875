// The wall clock of the route-service client, in whole seconds since 1970:
// cache times, expiry and the 300-second hold-off all read it here, so that
// tests can move time without sleeping.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_CLOCK_H
#define DODADA_DISCOVERY_ROUTE_KRS_CLOCK_H

#include <cstdint>

namespace netcradle {

using KrsClockFunc = int64_t (*)();

// The current time through the installed clock (the system clock unless a
// test installed another).
int64_t KrsNowSeconds();
// Installs a clock for the whole process; nullptr restores the system clock.
void KrsSetClock(KrsClockFunc clock);

}  // namespace netcradle

#endif
