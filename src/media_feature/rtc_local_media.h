/* Local media settings of the current room, applied on the service main
 * thread. Each returns 0 on success or an RtcErrorCode. */
#ifndef DODADA_MEDIA_FEATURE_RTC_LOCAL_MEDIA_H
#define DODADA_MEDIA_FEATURE_RTC_LOCAL_MEDIA_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

uint32_t RtcServiceEnableLocalVideo(uint32_t enable);
uint32_t RtcServiceMuteLocalAudioStream(uint32_t mute);
uint32_t RtcServiceMuteLocalVideoStream(uint32_t mute);
uint32_t RtcServiceSetVideoPaddingImage(const char *path, uint32_t flag);
uint32_t RtcServiceEnableLocalAudio(uint32_t enable);
uint32_t RtcServiceSetVideoBrighten(uint32_t enable);
uint32_t RtcServiceEnableVideoSuperResolution(uint32_t enable);
uint32_t RtcServiceSetPerfenceSmooth(uint32_t enable);
uint32_t RtcServiceSetLocalViewMirror(uint32_t mirror);
uint32_t RtcServiceSetLocalViewDisplayMode(uint32_t mode);
uint32_t RtcServiceSetVideoEncoderMirror(uint32_t mirror);

DODADA_EXTERN_C_END

#endif
