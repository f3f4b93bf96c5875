/* Trace converters of the records the flat functions take: for each record
 * type the pointer form TypeToJson and the array form TypeArrayToJson
 * (dodada/rtc_api_records.h gives the records; the JSON keys are the field
 * names). */
#ifndef DODADA_FLAT_API_RTC_API_RECORD_JSON_H
#define DODADA_FLAT_API_RTC_API_RECORD_JSON_H

#include <stdint.h>

#include "control_base/rtc_api_json.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_join_room_info.h"

extern "C" {

RTC_API_JSON_CONVERTERS(RtcLogParam)
RTC_API_JSON_CONVERTERS(RtcLocalViewInfo)
RTC_API_JSON_CONVERTERS(RtcRemoteViewInfo)
RTC_API_JSON_CONVERTERS(RtcSwitchCameraParam)
RTC_API_JSON_CONVERTERS(RtcVideoEncParam)
RTC_API_JSON_CONVERTERS(RtcDeviceInfo)
RTC_API_JSON_CONVERTERS(RtcRoomRoleInfo)
RTC_API_JSON_CONVERTERS(RtcBasicTrackInfo)
RTC_API_JSON_CONVERTERS(RtcAudioFrame)
RTC_API_JSON_CONVERTERS(RtcVideoFrame)
RTC_API_JSON_CONVERTERS(RtcExtMediaFrame)
RTC_API_JSON_CONVERTERS(RtcExtMediaFrameOutParam)
RTC_API_JSON_CONVERTERS(RtcCaptureParam)
RTC_API_JSON_CONVERTERS(RtcRenderParam)
RTC_API_JSON_CONVERTERS(RtcStartAudioFileParam)
RTC_API_JSON_CONVERTERS(RtcRect)
RTC_API_JSON_CONVERTERS(RtcScreenShareTarget)
RTC_API_JSON_CONVERTERS(RtcSysInfoCallbacks)
RTC_API_JSON_CONVERTERS(RtcNetworkTestConfig)
RTC_API_JSON_CONVERTERS(RtcSubStreamEncParam)
RTC_API_JSON_CONVERTERS(RtcBufferInfo)
RTC_API_JSON_CONVERTERS(RtcExtEncryptionConfig)
/* {"userInfo": {userId, userName, ctime, optionInfo, role, authorization,
 * scenario}, "mediaType", "roomId"}. */
RTC_API_JSON_CONVERTERS(RtcJoinRoomInfo)

}  // extern "C"

#endif
