/* JSON encoders of the media-layer records and media-event payloads, for
 * the call and event traces. For each record type T:
 *
 *   TToJson(const T *record)            the record's object, or the string
 *                                       "null" for a null record;
 *   TArrayToJson(int32_t count, const T *first)
 *                                       an array of count objects, or no
 *                                       node (written "void") for count 0.
 *
 * Keys are the field names in field order; fields marked "not traced" are
 * left out. Numbers up to 32 bits print as signed 32-bit values, 64-bit
 * fields and pointers as 64-bit numbers (pointers by address only). Counted
 * inline arrays are written up to their count but never past their
 * capacity. SRTP keys are never written. (C++ only.) */
#ifndef DODADA_MEDIA_CTRL_MEDIA_TRACE_ENCODERS_H
#define DODADA_MEDIA_CTRL_MEDIA_TRACE_ENCODERS_H

#include "control_base/rtc_api_json.h"
#include "media_layer/common/media_api.h"

/* MEDIA_Init and MEDIA_SetMediaLog. */
RTC_API_JSON_CONVERTERS(MediaInitParam)
RTC_API_JSON_CONVERTERS(MediaFullLogParam)

/* MEDIA_OpenStream. */
RTC_API_JSON_CONVERTERS(MediaChanParam)
RTC_API_JSON_CONVERTERS(MediaSrtpParam)
RTC_API_JSON_CONVERTERS(MediaAudioChanParam)
RTC_API_JSON_CONVERTERS(MediaVideoChanParam)
RTC_API_JSON_CONVERTERS(MediaVideoCodecParam)
RTC_API_JSON_CONVERTERS(MediaAddr)
RTC_API_JSON_CONVERTERS(MediaSsrcRange)
RTC_API_JSON_CONVERTERS(MediaRedInfo)

/* MEDIA_UpdateStream. */
RTC_API_JSON_CONVERTERS(MediaStreamUpdateParam)
RTC_API_JSON_CONVERTERS(MediaAudioStreamParam)
RTC_API_JSON_CONVERTERS(MediaAudioDownStreamParam)
RTC_API_JSON_CONVERTERS(MediaAudioStreamGain)
RTC_API_JSON_CONVERTERS(MediaVideoUpStreamParam)
RTC_API_JSON_CONVERTERS(MediaUpStreamInfo)
RTC_API_JSON_CONVERTERS(MediaUpStreamTbl)
RTC_API_JSON_CONVERTERS(MediaSvcResolution)
RTC_API_JSON_CONVERTERS(MediaVideoDownStreamParam)
RTC_API_JSON_CONVERTERS(MediaVideoDownStreamInfo)

/* Audio capabilities, file play and microphone check. */
RTC_API_JSON_CONVERTERS(MediaAudioCaps)
RTC_API_JSON_CONVERTERS(MediaAudioDeviceParam)
RTC_API_JSON_CONVERTERS(MediaAudioDeviceOption)
RTC_API_JSON_CONVERTERS(MediaAudioParams)
RTC_API_JSON_CONVERTERS(MediaAudioCodecOption)
RTC_API_JSON_CONVERTERS(MediaAudioVolume)
RTC_API_JSON_CONVERTERS(MediaAudioMute)
RTC_API_JSON_CONVERTERS(MediaAudioCallbacks)
RTC_API_JSON_CONVERTERS(MediaAudioCapsInfo)
RTC_API_JSON_CONVERTERS(MediaAudioDeviceList)
RTC_API_JSON_CONVERTERS(MediaAudioDeviceName)
RTC_API_JSON_CONVERTERS(MediaAudioCodecList)
RTC_API_JSON_CONVERTERS(MediaAudioCodecInfo)
RTC_API_JSON_CONVERTERS(MediaAudioCodecName)
RTC_API_JSON_CONVERTERS(MediaAudioFilePlayParam)
RTC_API_JSON_CONVERTERS(MediaAudioMicCheckParam)

/* Video capabilities and capture. */
RTC_API_JSON_CONVERTERS(MediaVideoCaps)
RTC_API_JSON_CONVERTERS(MediaVideoDevice)
RTC_API_JSON_CONVERTERS(MediaVideoLclRender)
RTC_API_JSON_CONVERTERS(MediaVideoCallbacks)
RTC_API_JSON_CONVERTERS(MediaDataCallbacks)
RTC_API_JSON_CONVERTERS(MediaVideoProcess)
RTC_API_JSON_CONVERTERS(MediaVideoProcessResource)
RTC_API_JSON_CONVERTERS(MediaSuperResolutionInfo)
RTC_API_JSON_CONVERTERS(MediaBackgroundProcessInfo)
RTC_API_JSON_CONVERTERS(MediaVideoProcessSwitch)
RTC_API_JSON_CONVERTERS(MediaBackgroundSwitch)
RTC_API_JSON_CONVERTERS(MediaResolutionTbl)
RTC_API_JSON_CONVERTERS(MediaResolutionCaps)
RTC_API_JSON_CONVERTERS(MediaVideoExtraInfo)
RTC_API_JSON_CONVERTERS(MediaVideoCapsInfo)
RTC_API_JSON_CONVERTERS(MediaVideoDeviceList)
RTC_API_JSON_CONVERTERS(MediaVideoCaptureDevice)
RTC_API_JSON_CONVERTERS(MediaVideoCapInfo)
RTC_API_JSON_CONVERTERS(MediaVideoCodecCaps)
RTC_API_JSON_CONVERTERS(MediaCameraInfo)
RTC_API_JSON_CONVERTERS(MediaCameraParam)

/* Media-event payloads and raw frames. */
RTC_API_JSON_CONVERTERS(MediaVideoFrame)
RTC_API_JSON_CONVERTERS(MediaAudioFrame)
RTC_API_JSON_CONVERTERS(MediaRawFrame)
RTC_API_JSON_CONVERTERS(MediaDecodeSuccessInfo)
RTC_API_JSON_CONVERTERS(MediaCameraStateInfo)
RTC_API_JSON_CONVERTERS(MediaVolumeInfo)
RTC_API_JSON_CONVERTERS(MediaAlarmInfo)
RTC_API_JSON_CONVERTERS(MediaCaptureStartInfo)
RTC_API_JSON_CONVERTERS(MediaStreamStartInfo)
RTC_API_JSON_CONVERTERS(MediaUserEnergy)
RTC_API_JSON_CONVERTERS(MediaUserVolumeInfo)
RTC_API_JSON_CONVERTERS(MediaLocalStateInfo)
RTC_API_JSON_CONVERTERS(MediaAudioLocalStateInfo)

#endif
