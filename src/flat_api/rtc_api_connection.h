/* The checking functions behind the connection exports, for flat functions
 * that manage a hidden connection of their own (the network test): they do
 * what the exports do without writing a trace of their own. */
#ifndef DODADA_FLAT_API_RTC_API_CONNECTION_H
#define DODADA_FLAT_API_RTC_API_CONNECTION_H

#include <stdint.h>

#include "dodada/vl_rtc_api.h"

DODADA_EXTERN_C_BEGIN

RtcRoomHandle VL_RTC_CreateConnection_Real(void *infoData, RtcConnectionReleaseFunc releaseInfoData);
void VL_RTC_DestroyConnection_Real(RtcRoomHandle handle);
uint32_t VL_RTC_ConnectionBindRoomId_Real(RtcRoomHandle handle, const char *roomId);

DODADA_EXTERN_C_END

#endif
