/* The flat interface of the library: plain C functions through which an
 * application (or the library's own public API layer) starts the service,
 * opens connections, joins rooms and drives what happens in them.
 *
 * Every function checks its arguments first; a refused argument returns
 * 90000005 and changes nothing. Work that touches room state is handed to
 * the service's main thread: an asynchronous call returns 0 once the
 * request is queued (its outcome arrives later, if at all, as a notify), a
 * synchronous one waits up to 6000 ms for the main thread's answer. Results
 * are RtcErrorCode values (dodada/rtc_error.h) unless stated otherwise.
 * Functions may be called from any application thread, but never from the
 * notify callback when they wait for the main thread. */
#ifndef DODADA_VL_RTC_API_H
#define DODADA_VL_RTC_API_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_init_config.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/rtc_notify_func.h"
#include "dodada/rtc_room_handle.h"

DODADA_EXTERN_C_BEGIN

/* Called with a connection's infoData when its last reference drops. */
typedef void (*RtcConnectionReleaseFunc)(void *infoData);

/* ---- Engine, connections and logs ---- */

/* The library's version text ("2.0.1.300"); static, never freed. */
DODADA_API const char *VL_RTC_GetVersion(void);
/* The device id of the running service (36 characters), or an empty text
 * before initialisation. The text lives in one buffer shared by all callers
 * and overwritten by each call. */
DODADA_API const char *VL_RTC_GetDeviceId(void);
/* Starts the service. config->appId is required (1 to 128 characters:
 * digits, letters and "!#$%&()+-:;<=.>?@[]^_{}|~,"). notifyFun receives
 * every notify on the service's notify thread. 0 when the service runs, 2
 * when it was running already, an error code otherwise. */
DODADA_API uint32_t VL_RTC_InitWithConfig(const RtcInitConfig *config, RTCNotifyFunc notifyFun);
/* Stops the service; never from a service thread or the notify callback. */
DODADA_API uint32_t VL_RTC_UnInit(void);

/* A new connection (one of 8), or -1 when all are taken. */
DODADA_API RtcRoomHandle VL_RTC_CreateConnection(void *infoData, RtcConnectionReleaseFunc releaseInfoData);
/* Drops the creator's reference; a connection still in a room leaves it
 * first. */
DODADA_API void VL_RTC_DestroyConnection(RtcRoomHandle handle);
/* Binds a room id (1 to 64 characters: digits, letters, "-", "_") to the
 * connection; a join must name the same room. */
DODADA_API uint32_t VL_RTC_ConnectionBindRoomId(RtcRoomHandle handle, const char *roomId);
DODADA_API uint32_t VL_RTC_DeactivateConnection(RtcRoomHandle handle);
/* The connection's infoData, or null for a connection that is not live. */
DODADA_API void *VL_RTC_GetConnectionInfoData(RtcRoomHandle handle);
/* Copies the bound room id into roomId (len bytes). 0; 1 for a connection
 * that is not live; 90000005 without a buffer. */
DODADA_API uint32_t VL_RTC_GetConnectionRoomId(RtcRoomHandle handle, char *roomId, uint32_t len);
/* The connection bound to roomId, or -1. */
DODADA_API RtcRoomHandle VL_RTC_GetConnectionHandle(const char *roomId);

/* Log settings; only before VL_RTC_InitWithConfig. */
DODADA_API uint32_t VL_RTC_SetLogParam(uint32_t enable, const RtcLogParam *logInfo);
/* Log folder used when the application sets none. */
DODADA_API uint32_t VL_RTC_SetDefaultLogPath(const char *filePath);
/* Tracking statistics on (1) or off (0). */
DODADA_API uint32_t VL_RTC_EnableRtcStats(uint32_t enable);
/* Uploads the log folders. 0 when the upload started, 1 when the service
 * does not run or an upload is in progress. */
DODADA_API uint32_t VL_RTC_LogUpload(void);
/* Uploads the log folders without a running service: the log folder (used
 * when none is configured) and three identifying texts. */
DODADA_API uint32_t VL_RTC_LogUploadStatic(const char *logPath, const char *ident1, const char *ident2,
                                           const char *ident3);
DODADA_API uint32_t VL_RTC_SetBasicTrackInfo(const RtcBasicTrackInfo *basicInfo);
/* Network kind text for tracking, at most 16 characters. */
DODADA_API uint32_t VL_RTC_TrackNetworkChanged(const char *network);
DODADA_API uint32_t VL_RTC_NetworkChanged(int32_t currentStatus);

/* Parameters JSON text (for example {"video.decode.max_frame":2}); it is
 * handed to the service as given. */
DODADA_API uint32_t VL_RTC_SetParameters(const char *configs);

/* ---- Rooms ---- */

/* Joins the room bound to the connection. The outcome arrives as
 * RTC_NOTIFY_JOIN_ROOM_SUCCESS or RTC_NOTIFY_JOIN_ROOM_FAILURE. */
DODADA_API uint32_t VL_RTC_JoinRoom(RtcRoomHandle handle, const RtcJoinRoomInfo *joinRoomInfo);
DODADA_API uint32_t VL_RTC_LeaveRoom(RtcRoomHandle handle);
/* Not offered: 90000001. */
DODADA_API uint32_t VL_RTC_ConnectOtherRoom(const RtcRoomRoleInfo *connectInfo);
DODADA_API uint32_t VL_RTC_DisconnectOtherRoom(const RtcRoomRoleInfo *connectInfo);
DODADA_API uint32_t VL_RTC_SetUserRoleWithRoomId(const char *roomId, uint32_t role);
DODADA_API uint32_t VL_RTC_SetUserRole(RtcRoomHandle handle, int32_t role);
/* authorization: 1 to 1024 characters. */
DODADA_API uint32_t VL_RTC_SetUserRoleWithSignature(RtcRoomHandle handle, int32_t role, const char *authorization,
                                                    uint64_t ctime);
/* signature: 1 to 513 characters (what the signalling link keeps for its
 * reconnections); a longer one is refused with 90000005. */
DODADA_API uint32_t VL_RTC_RenewSignature(RtcRoomHandle handle, const char *signature, uint64_t ctime);
/* Not offered: the signalling links take TLS from the server configuration;
 * returns 90000001. */
DODADA_API uint32_t VL_RTC_EnableTls(RtcRoomHandle handle, int32_t enable);
/* Media encryption switch of the room. */
DODADA_API uint32_t VL_RTC_EnableSrtp(RtcRoomHandle handle, int32_t enable);

/* ---- Remote media and room settings ---- */

/* Binds up to 25 remote views (synchronous). */
DODADA_API uint32_t VL_RTC_SetupAllRemoteView(RtcRoomHandle handle, uint32_t counts,
                                              const RtcRemoteViewInfo *viewInfo);
DODADA_API uint32_t VL_RTC_SetupAllRemoteViewForBatch(RtcRoomHandle handle, uint32_t counts,
                                                      const RtcRemoteViewInfo *viewInfo);
/* 1 to 17 loudest speakers (synchronous). */
DODADA_API uint32_t VL_RTC_SetRemoteAudioTopNVoice(RtcRoomHandle handle, uint32_t topNVoice);
DODADA_API uint32_t VL_RTC_MuteRemoteAudio(RtcRoomHandle handle, const char *userId, uint32_t muted);
DODADA_API uint32_t VL_RTC_MuteAllRemoteAudio(RtcRoomHandle handle, uint32_t muted);
DODADA_API uint32_t VL_RTC_EnableTopThreeAudioMode(RtcRoomHandle handle, uint32_t enabled);
DODADA_API uint32_t VL_RTC_SetRemoteAudioMode(RtcRoomHandle handle, uint32_t mode);
DODADA_API uint32_t VL_RTC_MuteRemoteVideo(RtcRoomHandle handle, const char *userId, uint32_t muted);
DODADA_API uint32_t VL_RTC_MuteAllRemoteVideo(RtcRoomHandle handle, uint32_t muted);
DODADA_API uint32_t VL_RTC_SetMediaProcessEnable(RtcRoomHandle handle, const RtcMediaProcessEnableParam *param);
DODADA_API uint32_t VL_RTC_SetPriorRemoteVideoStreamType(RtcRoomHandle handle, uint32_t type);
DODADA_API uint32_t VL_RTC_SetRemoteVideoStreamType(RtcRoomHandle handle, const char *userId, uint32_t type);
DODADA_API uint32_t VL_RTC_SetRemoteVideoAdjustResolution(RtcRoomHandle handle, uint32_t enable);
DODADA_API uint32_t VL_RTC_DisableRejoinRoom(RtcRoomHandle handle, uint32_t disable);
DODADA_API uint32_t VL_RTC_SetDefaultMuteAllRemoteVideoStreams(RtcRoomHandle handle, uint32_t enable);
DODADA_API uint32_t VL_RTC_EnableEncryption(RtcRoomHandle handle, uint32_t enable);
DODADA_API uint32_t VL_RTC_SetExtEncryptionConfig(RtcRoomHandle handle, const RtcExtEncryptionConfig *config);
/* Per-stream receive packet counts every interval seconds (1 to 60). */
DODADA_API uint32_t VL_RTC_EnableStreamRecvPacketNotify(RtcRoomHandle handle, uint32_t enable, int32_t interval);
/* New display name of the local user, at most 256 characters. */
DODADA_API uint32_t VL_RTC_ChangeUserName(RtcRoomHandle handle, const char *userName);

/* ==== Devices, local media, views, local settings, video encoding ==== */

#include "dodada/rtc_local_media_records.h"

/* ---- Devices and volumes ---- */

/* The devices of one kind. counts is the capacity of deviceInfo on input
 * (only its low 8 bits count, and at most 20 entries are ever written) and
 * the number of entries filled on output (0 when the service gave no
 * answer). Synchronous. */
DODADA_API uint32_t VL_RTC_GetPlaybackDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts);
DODADA_API uint32_t VL_RTC_GetRecordDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts);
DODADA_API uint32_t VL_RTC_GetVideoDevices(RtcDeviceInfo *deviceInfo, uint32_t *counts);
/* Selects a device by id (synchronous). 90000009 when the device is
 * refused; 90000028 (playback) while remote audio goes to the external
 * output, 90000037 (recording, video) while an external source replaces
 * the device. */
DODADA_API uint32_t VL_RTC_SetPlaybackDevice(const char *deviceId);
DODADA_API uint32_t VL_RTC_SetRecordDevice(const char *deviceId);
DODADA_API uint32_t VL_RTC_SetVideoDevice(const char *deviceId);
/* Device volumes 0 to 100 and mute states (synchronous). */
DODADA_API uint32_t VL_RTC_SetPlaybackDevicesVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_SetRecordDeviceVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_GetPlaybackDevicesVolume(uint32_t *volume);
DODADA_API uint32_t VL_RTC_GetRecordDevicesVolume(uint32_t *volume);
DODADA_API uint32_t VL_RTC_SetPlaybackDeviceMuteState(uint32_t mute);
DODADA_API uint32_t VL_RTC_GetPlaybackDeviceMuteState(uint32_t *mute);
DODADA_API uint32_t VL_RTC_SetRecordDeviceMuteState(uint32_t mute);
DODADA_API uint32_t VL_RTC_GetRecordDeviceMuteState(uint32_t *mute);
/* The id of the device in use, into deviceId of len bytes (more than 256);
 * synchronous. */
DODADA_API uint32_t VL_RTC_GetCurrentPlaybackDevice(char *deviceId, int32_t len);
DODADA_API uint32_t VL_RTC_GetCurrentRecordDevice(char *deviceId, int32_t len);
DODADA_API uint32_t VL_RTC_GetCurrentVideoDevice(char *deviceId, int32_t len);
/* Recording and playback volume scales, 0 to 100. */
DODADA_API uint32_t VL_RTC_AdjustRecordingVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_AdjustPlaybackVolume(uint32_t volume);
/* Playback scale (0 to 100) of one remote user; only in the room's remote
 * audio mode 1. */
DODADA_API uint32_t VL_RTC_AdjustUserPlaybackVolume(RtcRoomHandle handle, const char *userId, uint32_t volume);

/* ---- Local media and external sources ---- */

/* A null record switches with all values 0. */
DODADA_API uint32_t VL_RTC_SwitchCamera(const RtcSwitchCameraParam *rotationParam);
DODADA_API uint32_t VL_RTC_SetSpeakerModel(int32_t speakerModel);
DODADA_API uint32_t VL_RTC_SetDefaultSpeakerModel(uint32_t defaultToSpeaker);
DODADA_API uint32_t VL_RTC_EnableLocalVideo(uint32_t enabled);
DODADA_API uint32_t VL_RTC_EnableLocalAudio(uint32_t enabled);
/* 1 to 5 encoder settings (stream types 0 to 4); synchronous. */
DODADA_API uint32_t VL_RTC_SetVideoEncParam(int32_t totalBitRate, const RtcVideoEncParam *encoderParams,
                                            uint32_t counts);
DODADA_API uint32_t VL_RTC_StartLocalPreview(void);
DODADA_API uint32_t VL_RTC_StopLocalPreview(void);
DODADA_API uint32_t VL_RTC_StartScreenShare(void);
DODADA_API uint32_t VL_RTC_StopScreenShare(void);
/* The scene goes to media at once, the level with the service. */
DODADA_API uint32_t VL_RTC_SetAudioConfig(uint32_t level, uint32_t scene);
DODADA_API uint32_t VL_RTC_SetExternalAudioCapture(int32_t enabled, int32_t sampleRate, int32_t channels);
/* format: 0 I420, 1 YUY2, 2 RGB24, 3 RGBA, 4 BGRA, 5 texture. */
DODADA_API uint32_t VL_RTC_SetExternalVideoCapture(int32_t enabled, int32_t format);
DODADA_API uint32_t VL_RTC_SetAuxExternalVideoCapture(int32_t enabled, int32_t format);
/* Hands raw frames to param->extMediaFrameOutFun (required when an output
 * is enabled); synchronous. */
DODADA_API uint32_t VL_RTC_SetExternalMediaFrameOutput(const RtcExtMediaFrameOutParam *param);
/* Frame pushes of the external sources, one call per frame, from the
 * application's capture thread. An audio buffer holds one 10 ms frame of
 * 16-bit samples at the configured rate and channels; a video frame's data
 * holds at least the bytes its format, width and height need (texture
 * frames carry none). Shorter buffers are refused with 90000005. */
DODADA_API uint32_t VL_RTC_PushExternalAudioFrame(const void *buffer, uint32_t bufLen);
DODADA_API uint32_t VL_RTC_PushExternalVideoFrame(const RtcVideoFrame *videoFrame);
DODADA_API uint32_t VL_RTC_PushAuxExternalVideoFrame(const RtcVideoFrame *videoFrame);

/* ---- Views ---- */

/* Views are the application's platform view objects; the library holds a
 * reference on a local view while its request is under way. */
DODADA_API uint32_t VL_RTC_SetupLocalView(void *view);
DODADA_API uint32_t VL_RTC_SetupLocalViewEx(const RtcLocalViewInfo *viewInfo);
/* Binding and querying remote views is synchronous; the display settings
 * are queued. userId: 1 to 64 characters (digits, letters, "-", "_", "."). */
DODADA_API uint32_t VL_RTC_SetupRemoteView(RtcRoomHandle handle, const char *userId, void *view);
/* The view bound to the user's main (isAux 0) or auxiliary stream, into
 * *render. */
DODADA_API uint32_t VL_RTC_GetRemoteViewFromUserId(RtcRoomHandle handle, const char *userId, uint32_t isAux,
                                                   void **render);
DODADA_API uint32_t VL_RTC_StartRemoteStreamView(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo);
DODADA_API uint32_t VL_RTC_StopRemoteStreamView(RtcRoomHandle handle, const char *userId);
DODADA_API uint32_t VL_RTC_SetRemoteViewRotation(RtcRoomHandle handle, const char *userId, int32_t rotation);
DODADA_API uint32_t VL_RTC_SetRemoteViewDisplayMode(RtcRoomHandle handle, const char *userId, int32_t displayMode);
DODADA_API uint32_t VL_RTC_SetRemoteViewMirrorMode(RtcRoomHandle handle, const char *userId, int32_t enable);
DODADA_API uint32_t VL_RTC_SetRemoteViewOrientation(RtcRoomHandle handle, const char *userId, int32_t orientation);
DODADA_API uint32_t VL_RTC_StartRemoteAuxiliaryStreamView(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo);
DODADA_API uint32_t VL_RTC_StopRemoteAuxiliaryStreamView(RtcRoomHandle handle, const char *userId);
DODADA_API uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewRotation(RtcRoomHandle handle, const char *userId,
                                                                int32_t rotation);
DODADA_API uint32_t VL_RTC_SetRemoteSubStreamViewDisplayMode(RtcRoomHandle handle, const char *userId,
                                                             int32_t displayMode);
DODADA_API uint32_t VL_RTC_SetRemoteSubStreamViewMirrorMode(RtcRoomHandle handle, const char *userId,
                                                            int32_t enable);
DODADA_API uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(RtcRoomHandle handle, const char *userId,
                                                                   int32_t orientation);

/* ---- Local media settings ---- */

/* Only type 1 turns the user notifies on. 1 before initialisation. */
DODADA_API uint32_t VL_RTC_SetUserNotifyType(uint32_t type);
DODADA_API uint32_t VL_RTC_SetAuxiliaryVideoEncodeSmooth(uint32_t enabled);
DODADA_API uint32_t VL_RTC_SetShareComputerSound(uint32_t enabled);
DODADA_API uint32_t VL_RTC_SetLocalViewMirror(int32_t mirrorType);
DODADA_API uint32_t VL_RTC_SetVideoEncoderMirror(int32_t mirrorType);
DODADA_API uint32_t VL_RTC_SetLocalViewDisplayMode(int32_t displayMode);
DODADA_API uint32_t VL_RTC_SetRawDataCallback(const RtcRawDataCallback *callback);
/* 0 (off) or 100 to 10000 ms. */
DODADA_API uint32_t VL_RTC_SetVolumeNotifyInterval(int32_t interval);
DODADA_API uint32_t VL_RTC_SetCaptureParam(const RtcCaptureParam *captureParam);
DODADA_API uint32_t VL_RTC_SetRenderParam(const RtcRenderParam *renderParam);
/* Synchronous: 90000004 without an answer, 90000041 (audio) or 90000042
 * (video) when the service refuses. */
DODADA_API uint32_t VL_RTC_MuteLocalAudio(int32_t mute);
DODADA_API uint32_t VL_RTC_MuteLocalVideo(int32_t mute);
/* An existing ".bmp" file shown while the local video is muted (null or
 * empty: none); fps 5 to 20, otherwise 5. */
DODADA_API uint32_t VL_RTC_SetVideoPaddingImage(const char *imagePath, int32_t fps);
/* Not offered: 90000001. */
DODADA_API uint32_t VL_RTC_SetDefaultImage(const char *defaultImagePath);
DODADA_API uint32_t VL_RTC_EnableDefaultImage(uint32_t enabled);
DODADA_API uint32_t VL_RTC_SetDefaultMuteLocalVideoStreams(uint32_t enable);
DODADA_API uint32_t VL_RTC_SetEnableAudioRouteManager(int32_t enable);
/* scheme 1 or 2. */
DODADA_API uint32_t VL_RTC_SetAudioScheme(uint32_t scheme);
/* sampleRate 8000, 16000, 32000, 44100 or 48000; channel 1 or 2;
 * samplesPerCall from 2 x channel x (sampleRate / 300) to
 * 6 x channel x (sampleRate / 100). */
DODADA_API uint32_t VL_RTC_SetRecordingAudioFrameParams(int32_t sampleRate, int32_t channel, int32_t mode,
                                                        int32_t samplesPerCall);
/* 1 to 500 bytes, sent 1 to 10 times; 90000056 while local audio is off. */
DODADA_API uint32_t VL_RTC_SendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount);
/* 1 when external texture frames are supported, else 0. */
DODADA_API uint32_t VL_RTC_GetTextureSupport(void);

/* ---- Video encoding, enhancement and models ---- */

/* frameRate 0 to 30, bitrate not negative. */
DODADA_API uint32_t VL_RTC_SetSubStreamEncParam(const RtcSubStreamEncParam *encoderParams);
/* When enabled: frameRate 10 to 30, 0 <= minFrameRate <= frameRate,
 * bitrate at least 64, 0 <= minBitrate <= bitrate. Synchronous. */
DODADA_API uint32_t VL_RTC_SetVideoEncoderParam(uint32_t enable, const RtcVideoEncParam *encoderParams);
DODADA_API uint32_t VL_RTC_SetVideoBeauty(int32_t enable);
DODADA_API uint32_t VL_RTC_SetAudioTNR(int32_t enable);
DODADA_API uint32_t VL_RTC_EnableHowlingDetect(uint32_t enabled);
DODADA_API uint32_t VL_RTC_SetVideoEncodeResolutionMode(int32_t resolutionMode);
DODADA_API uint32_t VL_RTC_SetVideoBrighten(int32_t enable);
/* Synchronous. */
DODADA_API uint32_t VL_RTC_GetVideoSuperResolutionAbility(uint32_t *ability);
/* The outcome comes as RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT. */
DODADA_API uint32_t VL_RTC_LoadVideoSuperResolutionModel(const char *modelPath, int32_t ability, int32_t nums);
DODADA_API uint32_t VL_RTC_UnloadVideoSuperResolutionModel(void);
DODADA_API uint32_t VL_RTC_EnableVideoSuperResolution(int32_t enable);
/* modelPath: an existing ".bin" file of fewer than 256 characters. */
DODADA_API uint32_t VL_RTC_LoadModel(int32_t modelType, const char *modelPath);
DODADA_API uint32_t VL_RTC_UnloadModel(uint32_t modelType);
DODADA_API uint32_t VL_RTC_EnableModel(uint32_t modelType, int32_t enabled);
/* Watermark of the screen-share stream; imagePath null clears the image. */
DODADA_API uint32_t VL_RTC_SetAuxWaterMark(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                           const char *imagePath);

/* ==== Screen share, network and echo tests, audio file, sound effects,
 * publishing, proxy and statistics ==== */

#include "dodada/rtc_net_proxy_config.h"
#include "dodada/rtc_publish_stream.h"

/* ---- Screen-share target, network test and echo test ---- */

DODADA_API uint32_t VL_RTC_SelectScreenShareTarget(const RtcScreenShareTarget *param);
/* Hides (isRemove 0) or shows again (isRemove 1) a native window in the
 * screen share. */
DODADA_API uint32_t VL_RTC_HiddenShareWindow(void *view, int32_t isRemove);
/* Measures the path to the media server on a hidden connection of its own
 * bound to networkTestConfig->roomId. At least one direction must be
 * enabled; an expected bitrate is 0 or 100000 to 5000000. One test at a
 * time: 90000006 while one runs (until it is stopped or has ended). The
 * results arrive as RTC_NOTIFY_NETWORK_TEST_QUALITY and
 * RTC_NOTIFY_NETWORK_TEST_RESULT. */
DODADA_API uint32_t VL_RTC_StartNetworkTest(const RtcNetworkTestConfig *networkTestConfig);
/* 0 also when no test runs. */
DODADA_API uint32_t VL_RTC_StopNetworkTest(void);
/* Local echo test (synchronous); every failure gives 90000004. */
DODADA_API uint32_t VL_RTC_StartEchoTest(int32_t intervalInSeconds);
DODADA_API uint32_t VL_RTC_StopEchoTest(void);

/* ---- Audio file (audio mixing) ---- */

/* Plays an audio file into the call: publish and replace 0 or 1, cycle 0 or
 * more, from startPos. Only while a room is joined with role 0: 90000057
 * otherwise. The two sets of names do the same. */
DODADA_API uint32_t VL_RTC_StartAudioMixing(const char *filePath, int32_t publish, int32_t replace, int32_t cycle,
                                            int32_t startPos);
DODADA_API uint32_t VL_RTC_StartAudioFile(const RtcStartAudioFileParam *param);
DODADA_API uint32_t VL_RTC_StopAudioMixing(void);
DODADA_API uint32_t VL_RTC_StopAudioFile(void);
DODADA_API uint32_t VL_RTC_PauseAudioMixing(void);
DODADA_API uint32_t VL_RTC_PauseAudioFile(void);
DODADA_API uint32_t VL_RTC_ResumeAudioMixing(void);
DODADA_API uint32_t VL_RTC_ResumeAudioFile(void);
/* Switches (0 or 1): the local user hears the file; the file mixes with
 * the microphone. */
DODADA_API uint32_t VL_RTC_IsPlayMixMyself(uint32_t myself);
DODADA_API uint32_t VL_RTC_IsMixWithMicrophone(uint32_t withMic);
/* Volumes 0 to 100. */
DODADA_API uint32_t VL_RTC_AdjustAudioMixingVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_AdjustAudioMixingPlayoutVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_AdjustAudioMixingPublishVolume(uint32_t volume);
DODADA_API uint32_t VL_RTC_GetAudioMixingVolume(int32_t *volume);
DODADA_API uint32_t VL_RTC_GetAudioMixingPlayoutVolume(int32_t *volume);
DODADA_API uint32_t VL_RTC_GetAudioMixingPublishVolume(int32_t *volume);
/* Synchronous; the value is left unchanged when the service has none. */
DODADA_API uint32_t VL_RTC_GetAudioMixingDuration(uint64_t *duration);
DODADA_API uint32_t VL_RTC_GetAudioMixingCurrentPosition(uint64_t *position);
DODADA_API uint32_t VL_RTC_SetAudioMixingPosition(uint64_t position);
/* handler: the address of the application's state handler of the audio
 * file's player. */
DODADA_API uint32_t VL_RTC_RegisterAudioMixingStateHandler(void *handler);

/* ---- Sound effects ---- */

/* Volumes are passed on truncated to whole numbers; a negative or
 * non-finite volume is refused. Getters are synchronous and leave their
 * value unchanged when the service has none. */
DODADA_API uint32_t VL_RTC_GetEffectsVolume(uint32_t *volume);
DODADA_API uint32_t VL_RTC_SetEffectsVolume(double volume);
DODADA_API uint32_t VL_RTC_GetVolumeOfEffect(int32_t soundId, uint32_t *volume);
DODADA_API uint32_t VL_RTC_SetVolumeOfEffect(int32_t soundId, double volume);
DODADA_API uint32_t VL_RTC_PlayEffect(int32_t soundId, const char *filePath, int32_t loop, double pitch, double pan,
                                      double gain, int32_t publish, int32_t startPos);
DODADA_API uint32_t VL_RTC_StopEffect(int32_t soundId);
DODADA_API uint32_t VL_RTC_StopAllEffects(void);
DODADA_API uint32_t VL_RTC_PreloadEffect(int32_t soundId, const char *filePath);
DODADA_API uint32_t VL_RTC_UnloadEffect(int32_t soundId);
DODADA_API uint32_t VL_RTC_PauseEffect(int32_t soundId);
DODADA_API uint32_t VL_RTC_PauseAllEffects(void);
DODADA_API uint32_t VL_RTC_ResumeEffect(int32_t soundId);
DODADA_API uint32_t VL_RTC_ResumeAllEffects(void);
DODADA_API uint32_t VL_RTC_GetEffectCurrentPosition(int32_t soundId, uint32_t *position);
DODADA_API uint32_t VL_RTC_SetEffectPosition(int32_t soundId, int32_t pos);
DODADA_API uint32_t VL_RTC_GetEffectDuration(const char *filePath, uint32_t *duration);

/* ---- Publishing, proxy and statistics ---- */

/* Relays the call to 1 to 5 live-streaming addresses with a transcoding
 * layout of 1 to 50 users; results arrive as notifies. Task ids longer
 * than 63 characters are dropped. Not traced. */
DODADA_API uint32_t VL_RTC_StartPublishStream(const char *taskId, const RtcPublishStreamUrls *urls,
                                              const RtcTransCodingConfig *transCoding);
DODADA_API uint32_t VL_RTC_UpdateTransCoding(const char *taskId, const RtcTransCodingConfig *transCoding);
DODADA_API uint32_t VL_RTC_StopPublishStream(const char *taskId);
/* The proxy the service uses (texts of at most 64 characters; the record's
 * type switches the signalling links) and whether the media use it
 * (enable: the media then go to the media server's private address). A
 * refused record (90000005) changes nothing. The signalling links take
 * the settings when the service starts and at every join or rejoin; the
 * media switch holds for socket pairs set up afterwards. */
DODADA_API uint32_t VL_RTC_SetNetProxy(uint32_t enable, const RtcNetProxyConfig *proxyConfig);
/* Interval of the periodic statistics callbacks. */
DODADA_API uint32_t VL_RTC_SetStatsInterval(uint32_t interval);

DODADA_EXTERN_C_END

#endif
