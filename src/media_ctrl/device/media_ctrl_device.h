/* Media control: device control. Audio devices, volumes, mutes, scales and
 * routes are process-wide (sent with session 0); video settings, local
 * audio switching and remote frame output carry the block's session.
 * Service main thread only, except MediaCtrlRecvPacketCallBack, which runs
 * on the media socket receive threads. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_DEVICE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_DEVICE_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "media_layer/common/media_audio_caps_records.h"
#include "media_layer/common/media_update_records.h"
#include "media_layer/common/media_video_caps_records.h"

/* Device types. */
#define MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK 0U
#define MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING 1U
#define MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE 2U
/* A camera index that was not given. */
#define MEDIA_CTRL_CAPTURE_INDEX_NONE 0xFFFFFFFFU
/* Join modes of MediaCtrlSetMediaDeviceForJoin. */
#define MEDIA_CTRL_JOIN_MODE_JOIN 0U
#define MEDIA_CTRL_JOIN_MODE_PLAY 2U

DODADA_EXTERN_C_BEGIN

/* The devices chosen for a join; an empty id means none chosen. */
typedef struct MediaCtrlDevice {
    char playbackId[RTC_DEVICE_TEXT_LEN];
    char recordingId[RTC_DEVICE_TEXT_LEN];
    char captureId[RTC_DEVICE_TEXT_LEN];
} MediaCtrlDevice;

/* The camera switch request: capture index (1 front camera), capture
 * rotation, window type (1 local), display rotation. */
typedef RtcSwitchCameraParam RtcRotationParam;

/* count: capacity in, entries filled out. */
uint32_t MediaCtrlGetDeviceList(uint32_t type, RtcDeviceInfo *entries, uint32_t *count);
uint32_t MediaCtrlGetDeviceListProc(uint32_t type, RtcDeviceInfo *entries, uint32_t *count);
uint32_t MediaCtrlSetDevice(const char *roomId, uint32_t type, const char *deviceId);
uint32_t MediaCtrlSetDeviceProc(MediaCtrlCbId id, uint32_t type, const char *deviceId);
uint32_t MediaCtrlSetAudioPlayBack(const char *deviceId);
uint32_t MediaCtrlSetAudioRecording(const char *deviceId);
uint32_t MediaCtrlSetVideoCapture(MediaCtrlCbId id, const char *deviceId);
uint32_t MediaCtrlGetVideoDeviceNameById(const char *deviceId, char *name, uint32_t size);
uint32_t MediaCtrlGetVideoDeviceNameByIdProc(const char *deviceId, char *name, uint32_t size);
void MediaCtrlSetMediaDeviceForJoin(MediaCtrlCbId id, uint32_t joinMode, uint32_t mediaTypes,
                                    const MediaCtrlDevice *device);

uint32_t MediaCtrlSetAudioVolume(uint32_t type, uint32_t volume);
uint32_t MediaCtrlGetAudioVolume(uint32_t type, uint32_t *volume);
uint32_t MediaCtrlSetAudioMute(uint32_t type, uint32_t mute);
uint32_t MediaCtrlGetAudioMute(uint32_t type, uint32_t *mute);
uint32_t MediaCtrlSetAudioVolumeProc(uint32_t type, uint32_t volume);
uint32_t MediaCtrlGetAudioVolumeProc(uint32_t type, uint32_t *volume);
uint32_t MediaCtrlSetAudioMuteProc(uint32_t type, uint32_t mute);
uint32_t MediaCtrlGetAudioMuteProc(uint32_t type, uint32_t *mute);
uint32_t MediaCtrlSetRecordingSignalVolumeScale(uint32_t scale);
uint32_t MediaCtrlSetPlaybackSignalVolumeScale(const char *roomId, const char *userId, uint32_t scale);

uint32_t MediaCtrlSetSpeakerModel(uint32_t model);
uint32_t MediaCtrlSetDefaultSpeakerModel(uint32_t model);
uint32_t MediaCtrlSetEnableSpeakerPhone(uint32_t model);
uint32_t MediaCtrlSetEnableDefaultSpeakerPhone(uint32_t model);
uint32_t MediaCtrlGetCurMobileRoute(const char *roomId, uint32_t *route);
uint32_t MediaCtrlGetCurMobileRouteProc(MediaCtrlCbId id, uint32_t *route);
uint32_t MediaCtrlSetEnableAudioRouteManager(uint32_t enable);

uint32_t MediaCtrlSwitchCamera(const RtcRotationParam *rotationParam);
uint32_t MediaCtrlSetRotation(MediaCtrlCbId id, const RtcRotationParam *rotationParam);
uint32_t MediaCtrlSetVideoResizeMode(uint32_t rotation, uint32_t sessionId);
uint32_t MediaCtrlSetCaptureParamProc(MediaCtrlCbId id, const RtcCaptureParam *captureParam);
uint32_t MediaCtrlSetDisplayParamProc(MediaCtrlCbId id, const RtcRenderParam *renderParam);
uint32_t MediaCtrlSetLocalDisplayParam(MediaCtrlCbId id, const RtcRenderParam *renderParam);
uint32_t MediaCtrlSetRemoteDisplayParam(MediaCtrlCbId id, const RtcRenderParam *renderParam);

uint32_t MediaCtrlEnableLocalAudioProc(MediaCtrlCbId id, uint32_t enable);
uint32_t MediaCtrlEnableLocalVideoProc(MediaCtrlCbId id, uint32_t enable);
uint32_t MediaCtrlEnableLocalVideoProcForMeeting(MediaCtrlCbId id, uint32_t enable, uint32_t option);
uint32_t MediaCtrlSetImageProc(MediaCtrlCbId id, const char *imagePath, uint32_t frameRate);
uint32_t MediaCtrlEnableImageProc(MediaCtrlCbId id, uint32_t enable);

uint32_t MediaCtrlSetShareSound(uint32_t enable);
uint32_t MediaCtrlEnableHowlingDetect(uint32_t enable);
uint32_t MediaCtrlEnableHowlingDetectProc(uint32_t enable);
uint32_t MediaCtrlEnableAudio3ANewVersion(uint32_t newVersion);
uint32_t MediaCtrlEnableAudio3ANewVersionProc(uint32_t newVersion);

uint32_t MediaCtrlCloseAudioExternal(uint32_t isInput);
void MediaCtrlResetAudioExtState(void);
uint32_t MediaCtrlSetRemoteAudioExtFrameOutProc(MediaCtrlCbBlock *block, MediaFrameCallback callback);
uint32_t MediaCtrlSetRemoteVideoExtFrameOutProc(MediaCtrlCbBlock *block, uint32_t mediaType,
                                                MediaFrameCallback callback);
uint32_t MediaCtrlSetAllRemoteAudioExtFrameOut(MediaFrameCallback callback);
uint32_t MediaCtrlSetAllRemoteVideoExtFrameOut(uint32_t mediaType, MediaFrameCallback callback);

void MediaCtrlSetMediaProcessEnable(const char *roomId, const void *settings);
/* 0, or media control's refusal (1: enabled without both callbacks). */
uint32_t MediaCtrlSetExtEncryptionConfig(const char *roomId, uint32_t enable, void *encryptCallback,
                                         void *decryptCallback);

/* The media sockets' receive callback: hands the packet to the media
 * layer and returns its result. */
int MediaCtrlRecvPacketCallBack(uint32_t sessionId, uint32_t packetType, uint8_t *buffer, uint32_t length);

void MediaCtrlPrintRawAudioDeviceInfo(const MediaAudioCapsInfo *capsInfo, uint32_t type);
void MediaCtrlPrintRawVideoDeviceInfo(const MediaVideoCapsInfo *capsInfo);

DODADA_EXTERN_C_END

#endif
