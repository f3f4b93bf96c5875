/* Subscriptions and media features: the handlers of the service messages
 * that views, devices, remote streams, audio mixing, sound effects, models
 * and publishing post to the service main thread. Each runs on the main
 * thread with the message's room current and returns 0 on success. A
 * handler that gets the whole message (msg: the message as delivered) and
 * answers a synchronous request does so itself. The local media settings
 * are in rtc_local_media.h; the raw-data, media-process and external
 * encryption handlers (143, 144, 182) are media control's
 * (media_ctrl/rtc_service_frame_settings.h, included here). */
#ifndef DODADA_MEDIA_FEATURE_RTC_FEATURE_HANDLERS_H
#define DODADA_MEDIA_FEATURE_RTC_FEATURE_HANDLERS_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/device/rtc_service_frame_settings.h"

DODADA_EXTERN_C_BEGIN

/* Views. */
uint32_t RtcServiceSetupLocalView(void *msg);                        /* 85 */
uint32_t RtcServiceSetupRemoteView(void *msg);                       /* 86 */
uint32_t RtcServiceStartRemoteStreamView(void *msg, uint32_t subStream); /* 87, 117 */
uint32_t RtcServiceGetRemoteViewIndex(void *msg);                    /* 91 */
uint32_t RtcServiceSetupAllRemoteView(void *msg);                    /* 120 */
uint32_t RtcServiceSetupAllRemoteViewForBatch(void *msg);            /* 121 */
uint32_t RtcServiceStopRemoteStreamView(const char *userId, uint32_t subStream); /* 122, 127 */
/* kind: 0 rotation, 1 display mode, 2 mirror mode, 3 orientation. */
uint32_t RtcServiceSetRemoteRenderMode(const char *userId, uint32_t kind, uint32_t value,
                                       uint32_t subStream);          /* 123 to 131 */
uint32_t RtcServiceSetupRemoteAllViewRetryProcessFunc(uint32_t retry); /* 185 */
uint32_t RtcServiceWatchRetryTimeout(void);                          /* 180 */

/* Camera, devices and volumes. */
uint32_t RtcServiceSwitchCamera(const void *param);                  /* 88, 16 bytes */
uint32_t RtcServiceSetSpeakerModel(uint32_t mode);                   /* 89 */
uint32_t RtcServiceSetDefaultSpeakerModel(uint32_t mode);            /* 90 */
uint32_t RtcServiceGetDeviceList(void *msg);                         /* 95 */
uint32_t RtcServiceSetDevice(void *msg);                             /* 96 */
uint32_t RtcServiceSetAudioVolume(void *msg);                        /* 97 */
uint32_t RtcServiceGetAudioVolume(void *msg);                        /* 98 */
uint32_t RtcServiceSetAudioMute(void *msg);                          /* 99 */
uint32_t RtcServiceGetAudioMute(void *msg);                          /* 100 */
uint32_t RtcServiceGetCurDevice(void *msg);                          /* 101 */
uint32_t RtcServiceSetRecordingVolumeScale(void *msg);               /* 104 */
uint32_t RtcServiceSetPlaybackVolumeScale(void *msg);                /* 105 */
uint32_t RtcServiceSetEnableAudioRouteManager(uint32_t enable);      /* 193 */

/* Local media. */
/* records: count encoder records of 36 bytes. */
uint32_t RtcServiceSetVideoEncoder(uint32_t value, const void *records, uint32_t count); /* 103 */
uint32_t RtcServiceScreenShare(uint32_t start);                      /* 115, 116 */
uint32_t RtcServiceSetShareSound(uint32_t enable);                   /* 142 */
uint32_t RtcServiceSetVolumeNotifyInterval(uint32_t intervalMs);     /* 145 */
uint32_t RtcServiceSetCaptureParam(const void *param);               /* 146, RtcCaptureParam */
uint32_t RtcServiceSetDisplayParam(const void *param);               /* 147, RtcRenderParam */
uint32_t RtcServiceMuteLocalAudioStreamSyn(void *msg);               /* 150 */
uint32_t RtcServiceMuteLocalVideoStreamSyn(void *msg);               /* 151 */
uint32_t RtcServiceSetJoinerVideoMuteImage(const char *path, uint32_t flag); /* 152 */
uint32_t RtcServiceScreenShareTarget(const void *target);            /* 153, RtcScreenShareTarget */
uint32_t RtcServiceSetSubStreamEnc(const void *param);               /* 157 */
uint32_t RtcServiceSetVideoBeauty(uint32_t enable);                  /* 159 */
uint32_t RtcServiceSetAudioTNR(uint32_t enable);                     /* 160 */
uint32_t RtcServiceEnableHowlingDetect(uint32_t enable);             /* 161 */
uint32_t RtcServiceSetVideoEncoderForDualStream(void *msg);          /* 164 */
uint32_t RtcServiceEnableEncryption(uint32_t enable);                /* 181 */
uint32_t RtcServiceSetVideoEncodeResolutionMode(uint32_t mode);      /* 183 */
uint32_t RtcServiceEnableDefaultImage(uint32_t enable);              /* 189 */
uint32_t RtcServiceUnloadVideoSuperResolutionModel(void);            /* 191 */
uint32_t RtcServiceLoadVideoSuperResolutionModel(const char *path, uint32_t value1,
                                                 uint32_t value2);   /* 235 */
uint32_t RtcServiceGetVideoSuperResolutionAbility(void *msg);        /* 236 */
uint32_t RtcServiceStartEchoTest(uint32_t interval);                 /* 228 */
uint32_t RtcServiceStopEchoTest(void);                               /* 229 */
uint32_t RtcServiceLoadModel(uint32_t type, const char *path);       /* 231 */
uint32_t RtcServiceUnloadModel(uint32_t type);                       /* 232 */
uint32_t RtcServiceEnableModel(uint32_t type, uint32_t enable);      /* 233 */

/* Remote media. */
uint32_t RtcServiceSetTopNVoice(void *msg);                          /* 133 */
uint32_t RtcServiceSetRemoteAudioMute(const char *userId, uint32_t mute, uint32_t flag); /* 134 */
uint32_t RtcServiceSetAllRemoteAudioMute(uint32_t mute);             /* 135 */
uint32_t RtcServiceSetRemoteVideoMute(const char *userId, uint32_t mute); /* 136 */
uint32_t RtcServiceSetAllRemoteVideoMute(uint32_t mute);             /* 137 */
uint32_t RtcServiceSetDefaultRemoteStreamType(uint32_t type);        /* 165 */
uint32_t RtcServiceSetUserRemoteStreamType(uint32_t type, const char *userId); /* 166 */
uint32_t RtcServiceSetRemoteAudioMode(uint32_t mode);                /* 177 */

/* Audio mixing: the player functions when the default media player is
 * open, else the audio-file functions. */
uint32_t RtcServiceStartAudioMixing(const void *param);              /* 195, RtcStartAudioMixingParam */
uint32_t RtcServiceStartAudioFile(const void *param);
uint32_t RtcServiceStopAudioMixing(void);                            /* 196 */
uint32_t RtcServiceStopAudioFile(void);
uint32_t RtcServicePauseAudioMixing(void);                           /* 197 */
uint32_t RtcServicePauseAudioFile(void);
uint32_t RtcServiceResumeAudioMixing(void);                          /* 198 */
uint32_t RtcServiceResumeAudioFile(void);
uint32_t RtcServicePlayMixingMyself(uint32_t enable);                /* 199 */
uint32_t RtcServiceMixingWithMicrophone(uint32_t enable);            /* 200 */
uint32_t RtcServiceAdjustAudioMixingVolume(uint32_t volume);         /* 201 */
uint32_t RtcServiceAdjustAudioMixingPlayoutVolume(uint32_t volume);  /* 202 */
uint32_t RtcServiceAdjustAudioMixingPublishVolume(uint32_t volume);  /* 203 */
uint32_t RtcServiceGetAudioMixingDuration(void *msg);                /* 207 */
uint32_t RtcServiceGetAudioMixingPosition(void *msg);                /* 208 */
uint32_t RtcServiceSetAudioMixingPosition(uint64_t position);        /* 209 */
/* handler: the function pointer carried by the message. */
uint32_t RtcServiceRegisterAudioMixingStateHandler(void *handler);   /* 210 */

/* Sound effects. */
uint32_t RtcServiceGetEffectsVolume(void *msg);                      /* 211 */
uint32_t RtcServiceSetEffectsVolume(uint32_t volume);                /* 212 */
uint32_t RtcServiceGetVolumeOfEffect(uint32_t soundId, void *msg);   /* 213 */
uint32_t RtcServiceSetVolumeOfEffect(uint32_t soundId, uint32_t volume); /* 214 */
uint32_t RtcServicePlayEffect(const void *param);                    /* 215, RtcPlayEffectParam */
uint32_t RtcServiceStopEffect(uint32_t soundId);                     /* 216 */
uint32_t RtcServiceStopAllEffects(void);                             /* 217 */
uint32_t RtcServicePreloadEffect(uint32_t soundId, const char *path); /* 218 */
uint32_t RtcServiceUnloadEffect(uint32_t soundId);                   /* 219 */
uint32_t RtcServicePauseEffect(uint32_t soundId);                    /* 220 */
uint32_t RtcServicePauseAllEffects(void);                            /* 221 */
uint32_t RtcServiceResumeEffect(uint32_t soundId);                   /* 222 */
uint32_t RtcServiceResumeAllEffects(void);                           /* 223 */
uint32_t RtcServiceGetEffectCurrentPosition(uint32_t soundId, void *msg); /* 224 */
uint32_t RtcServiceSetEffectPosition(uint32_t soundId, uint32_t positionMs); /* 225 */
uint32_t RtcServiceGetEffectDuration(const char *path, void *msg);   /* 226 */

/* Publishing (messages 239 to 241 with the RTCRtmpConfig record; also media
 * control events 36 to 38 with the event data). */
uint32_t RtcServiceStartRtmp(const void *config);
uint32_t RtcServiceUpdateRtmp(const void *config);
uint32_t RtcServiceStopRtmp(const void *config);

/* Clears the device state when the service stops. */
uint32_t RtcServiceClearDeviceInfo(void);

DODADA_EXTERN_C_END

#endif
