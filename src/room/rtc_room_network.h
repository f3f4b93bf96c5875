/* Room session: network changes, the network test, the quality score of a
 * path and the local-address detector. Handlers run on the service main
 * thread; the save operations come from the statistics service under the
 * network-test lock. */
#ifndef DODADA_ROOM_RTC_ROOM_NETWORK_H
#define DODADA_ROOM_RTC_ROOM_NETWORK_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_room_handle.h"

DODADA_EXTERN_C_BEGIN

/* Called by the detector thread with the time (ms) of an address change. */
typedef void (*RtcNetworkIpChangedFunc)(uint64_t timeMs);

uint32_t RtcServicStartNetWorkDisonnectIgnoreTimer(void);
/* Every live room: DNS refreshed, links told of the change. */
uint32_t RtcServiceNetWorkRefreshAllRoom(void);
/* Mean opinion score of one-way delay (ms), jitter (ms) and loss (%). */
double RtcServiceCalcMos(uint32_t delay, uint32_t jitter, uint32_t loss);
/* Level 1 (best) to 5 of a round trip, jitter and loss; 0 for no score. */
uint32_t RtcServiceGetNetworkQuality(uint32_t rtt, uint32_t jitter, uint32_t loss);

/* Latest values of the network test's up and down links. */
uint32_t RtcServiceNetWorkSaveVideoEncodeStat(uint32_t bitRate, uint32_t packetLoss, uint32_t delay, uint32_t jitter);
uint32_t RtcServiceNetWorkSaveVideoDecodeStat(uint32_t bitRate, uint32_t packetLoss, uint32_t delay, uint32_t jitter);
/* Result notifies of a network test; the failure leaves the room when
 * leave is 1. */
void RtcServiceNetWorkTestSucceessNotify(void);
uint32_t RtcServiceNetWorkTestQualityNotify(uint32_t level);
uint32_t RtcServicStartNetWorktTestResultTimer(void);
uint32_t RtcServicStartNetWorktTestQualityTimer(void);
/* Where a network test that ended by itself (its result or its failure
 * reported and its room left) hands its connection's handle: the flat
 * functions install their release of the test connection
 * (RtcApiNetworkTestEnded, flat_api/rtc_api_network_test.h) when the
 * library is loaded. Without one (null) the connection is not released. */
typedef void (*RtcServiceNetworkTestEndedHook)(RtcRoomHandle handle);
void RtcServiceSetNetworkTestEndedHook(RtcServiceNetworkTestEndedHook hook);
/* The statistics service's periodic quality report (body built there). */
void RtcServiceNetWorkQualityNotify(const void *body, uint32_t length);

/* The local-address detector: 90000001 when its thread cannot start. */
uint32_t RtcServiceNetWorkStartDetectIP(RtcNetworkIpChangedFunc callback);
uint32_t RtcServiceNetWorkStopDetectIP(void);
uint32_t RtcServiceNetWorkConnectSuccess(void);

DODADA_EXTERN_C_END

#endif
