/* The connection of the network test. VL_RTC_StartNetworkTest creates a
 * hidden room connection for the test and keeps it until the test is
 * stopped or has ended; one test runs at a time. */
#ifndef DODADA_FLAT_API_RTC_API_NETWORK_TEST_H
#define DODADA_FLAT_API_RTC_API_NETWORK_TEST_H

#include "dodada/export.h"
#include "dodada/rtc_room_handle.h"

DODADA_EXTERN_C_BEGIN

/* The service's network test calls this once a test has ended by itself
 * (its result or its failure was reported and its room left): the test
 * connection is destroyed and a new test may start. Nothing happens when
 * handle is not the running test's connection (a test already stopped, or
 * a later one). Any thread. */
void RtcApiNetworkTestEnded(RtcRoomHandle handle);

DODADA_EXTERN_C_END

#endif
