/* The engine: the entry point of the C++ interface.
 *
 *   IVRTCEngine *engine = createVRtcEngine();
 *   VRTCEngineConfig config; config.appId = ...; config.eventHandler = &handler;
 *   engine->initialize(&config);          // starts the service
 *   engine->joinRoom(&param);             // outcome: onJoinSuccess / onJoinRoomFailure
 *   ...
 *   engine->release();                    // stops everything; engine is gone
 *
 * Results: operations return an RtcErrorCode (dodada/rtc_error.h) unless
 * stated otherwise. 0 means the request was handed to the service; outcomes
 * are events on the event handler. 90000005: a refused argument (a null record
 * or a null text the operation needs). 90000006: a room operation that acts on
 * the engine's default connection when there is none (before initialize, or
 * when the service had been started through the flat functions).
 * 90000001: a feature this build does not offer yet. Getters return the value
 * or, when the service refuses, the error code in the same number.
 *
 * Ownership and lifetime: the engine exists once per process. release()
 * destroys it, its default connection, every connection still alive (after
 * onConnectionReleased) and the device managers and media engine; pointers
 * obtained from the engine are invalid afterwards. The event handler given
 * to initialize is not owned and must outlive release(). release() waits for
 * event and frame callbacks that are running; call it from an application
 * thread, never from a handler.
 *
 * Threads: operations may be called from any application thread; only
 * createVRtcEngine and release take a lock. The order of the virtual
 * operations below is the binary interface: it never changes. */
#ifndef DODADA_RTC_IVRTC_ENGINE_H
#define DODADA_RTC_IVRTC_ENGINE_H

#include <cstdint>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc/ivrtc_device_manager.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"
#include "dodada/rtc/ivrtc_informal.h"
#include "dodada/rtc/ivrtc_media_engine.h"
#include "dodada/rtc/vrtc_types.h"

namespace velora {
namespace rtc {

class IVRTCEngine {
public:
    virtual ~IVRTCEngine() {}

    /* Platform load parameters; ignored on this platform, returns 0. */
    virtual uint32_t setJniLoadParams(void *param1, void *param2) = 0;
    /* Starts the service and creates the default connection. 0 also when the
     * service was running already (the existing default connection stays);
     * 90000005 without an event handler; -1 when the default connection could
     * not be made (the engine is then released). */
    virtual uint32_t initialize(const VRTCEngineConfig *config) = 0;
    /* Stops everything (see Ownership). */
    virtual void release() = 0;
    /* A further connection bound to roomId, reporting to handler (not owned,
     * must outlive the connection); null when no room handle is free or the
     * room id is refused. */
    virtual IVRTCConnection *createConnection(const char *roomId, IVRTCConnectionEventHandler *handler) = 0;
    /* Binds the default connection to param->roomId and joins it. */
    virtual uint32_t joinRoom(const VRTCJoinParam *param) = 0;
    virtual uint32_t leaveRoom() = 0;
    virtual uint32_t switchCamera() = 0;
    /* 1 when the loudspeaker is the current output, else 0. */
    virtual uint32_t isSpeakerphoneEnabled() = 0;
    virtual uint32_t setSpeakerModel(int mode) = 0;
    virtual uint32_t setupLocalVideo(void *view, int viewMode) = 0;
    virtual uint32_t setupLocalVideo(void *view) = 0;
    virtual uint32_t startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes) = 0;
    virtual uint32_t setupRemoteView(const char *userId, void *view) = 0;
    virtual uint32_t setupAllRemoteView(int count, const VRTCViewInfo *views) = 0;
    virtual uint32_t stopRemoteStreamView(const char *userId) = 0;
    virtual uint32_t setRemoteViewRotation(const char *userId, int rotation) = 0;
    virtual uint32_t updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode) = 0;
    virtual uint32_t setRemoteViewOrientation(const char *userId, int orientation) = 0;
    virtual uint32_t pushLocalVideo(bool push) = 0;
    virtual uint32_t muteLocalAudio(bool mute) = 0;
    virtual uint32_t setVideoPaddingImage(const char *imagePath, int fps) = 0;
    virtual uint32_t enableLocalVideo(bool enable) = 0;
    virtual uint32_t enableLocalAudioStream(bool enable) = 0;
    virtual uint32_t muteRemoteAudio(const char *userId, bool mute) = 0;
    virtual uint32_t muteAllRemoteAudio(bool mute) = 0;
    virtual uint32_t pullRemoteVideo(const char *userId, bool pull) = 0;
    virtual uint32_t pullAllRemoteVideo(bool pull) = 0;
    virtual uint32_t logUpload() = 0;
    virtual uint32_t changeUserRole(int role, const char *signature, uint64_t ctime) = 0;
    /* 1 to 5 settings. */
    virtual uint32_t setVideoEncoderConfig(int totalBitRate, const VRTCVideoEncParam *params, uint32_t count) = 0;
    virtual uint32_t setVideoEncoderConfig(const VRTCVideoEncParam *param) = 0;
    virtual uint32_t enableSmallVideoStream(bool enable, const VRTCVideoEncParam *param) = 0;
    virtual uint32_t adjustRecordingVolume(int volume) = 0;
    virtual uint32_t sendAudioSeiMsg(const char *content, uint32_t msgLen, int repeatCount) = 0;
    virtual uint32_t adjustPlaybackVolume(int volume) = 0;
    virtual uint32_t adjustPlaybackVolume(const char *userId, int volume) = 0;
    virtual uint32_t startLocalPreview() = 0;
    virtual uint32_t stopLocalPreview() = 0;
    virtual uint32_t startScreenShare() = 0;
    virtual uint32_t stopScreenShare() = 0;
    virtual uint32_t startRemoteAuxiliaryStreamView(const char *userId, void *view) = 0;
    virtual uint32_t stopRemoteAuxiliaryStreamView(const char *userId) = 0;
    virtual uint32_t setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation) = 0;
    virtual uint32_t updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode) = 0;
    /* 1 to 5 addresses and 1 to 50 users. */
    virtual uint32_t startPublishStream(const char *taskId, const VRTCPublishUrlList *urls,
                                        const VRTCTranscodeConfig *transcode) = 0;
    virtual uint32_t updateTransCoding(const char *taskId, const VRTCTranscodeConfig *transcode) = 0;
    virtual uint32_t stopPublishStream(const char *taskId) = 0;
    virtual uint32_t setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation) = 0;
    virtual uint32_t enableStreamRecvPacketNotify(bool enable, int interval) = 0;
    virtual uint32_t renewAuthorization(const char *signature, uint64_t ctime) = 0;
    virtual uint32_t setAuxiliaryVideoEncodeSmooth(bool enable) = 0;
    virtual uint32_t setShareComputerSound(bool enable) = 0;
    virtual uint32_t setCameraConfig(const VRTCCameraConfig *config) = 0;
    virtual uint32_t setVideoEncoderMirror(int mirrorType) = 0;
    virtual uint32_t updateLocalRenderMode(int displayMode, int mirrorMode) = 0;
    virtual uint32_t setVolumeNotifyInterval(int interval) = 0;
    virtual uint32_t setExternalAudioCapture(bool enable, int sampleRate, int channels) = 0;
    virtual uint32_t setExternalVideoCapture(bool enable, int format) = 0;
    virtual uint32_t setAuxExternalVideoCapture(bool enable, int format) = 0;
    virtual uint32_t pushExternalAudioFrame(const uint8_t *data, int length) = 0;
    virtual uint32_t pushExternalVideoFrame(const VRTCExternalVideoFrame *frame) = 0;
    virtual uint32_t pushAuxExternalVideoFrame(const VRTCExternalVideoFrame *frame) = 0;
    /* Raw remote audio to onPlaybackExternalAudioFrame. */
    virtual uint32_t setExternalMediaFrameOutput(bool localEnable, bool remoteEnable) = 0;
    /* Raw video to onRenderExternalVideoFrame. */
    virtual uint32_t setExternalVideoFrameOutput(bool localEnable, bool remoteEnable, VRTCImageBufferFormat format) = 0;
    /* Raw auxiliary video to onRenderExternalAuxiliaryVideoFrame. */
    virtual uint32_t setAuxiliaryExternalVideoFrameOutput(bool localEnable, bool remoteEnable) = 0;
    virtual uint32_t startNetworkTest(const VRTCNetworkTestConfig *config) = 0;
    virtual uint32_t stopNetworkTest() = 0;
    virtual uint32_t setEnableRtcStats(bool enable) = 0;
    virtual uint32_t enableHowlingDetect(bool enable) = 0;
    virtual uint32_t setVideoBeauty(bool enable, const VRTCBeautyOptions *options) = 0;
    virtual uint32_t setVideoBrighten(bool enable) = 0;
    virtual uint32_t enableAudioTNR(bool enable) = 0;
    virtual uint32_t setPriorRemoteVideoStreamType(int streamType) = 0;
    virtual uint32_t setRemoteVideoStreamType(const char *userId, int streamType) = 0;
    virtual uint32_t setRemoteVideoAdjustResolution(bool enable) = 0;
    virtual uint32_t disableRejoinRoom(bool disable) = 0;
    /* The default connection's setEncryption. */
    virtual uint32_t setEncrytionParam(const VRTCEncryptionConfig *config) = 0;
    virtual IVRTCScreenShareSourceList *getScreenShareSourceList() = 0;
    virtual uint32_t setScreenShareTarget(const VRTCScreenShareSourceInfo *source,
                                          const VRTCScreenCaptureOption *option) = 0;
    virtual uint32_t setAuxiliaryVideoEncoderConfig(const VRTCAuxVideoEncParam *param) = 0;
    virtual IVRTCAudioDeviceManager *getAudioDeviceManager() = 0;
    virtual IVRTCVideoDeviceManager *getVideoDeviceManager() = 0;
    virtual IVRTCMediaEngine *getMediaEngine() = 0;
    /* A JSON text of settings. */
    virtual uint32_t setParameters(const char *parameters) = 0;
    virtual uint32_t changeUserName(const char *userName) = 0;
    virtual uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace) = 0;
    virtual uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace, int startPos) = 0;
    virtual uint32_t stopAudioFile() = 0;
    virtual uint32_t pauseAudioFile() = 0;
    virtual uint32_t resumeAudioFile() = 0;
    virtual uint32_t isPlayMixMyself(bool myself) = 0;
    virtual uint32_t isMixWithMicrophone(bool withMic) = 0;
    virtual uint32_t adjustAudioFileVolume(int volume) = 0;
    virtual uint32_t adjustAudioFilePlayoutVolume(int volume) = 0;
    virtual uint32_t adjustAudioFilePublishVolume(int volume) = 0;
    virtual uint32_t getAudioFileVolume() = 0;
    virtual uint32_t getAudioFilePlayoutVolume() = 0;
    virtual uint32_t getAudioFilePublishVolume() = 0;
    virtual uint32_t getAudioFileDuration() = 0;
    virtual uint32_t getAudioFileCurrentPosition() = 0;
    virtual uint32_t setAudioFilePosition(uint32_t position) = 0;
    virtual uint32_t echoTest(int intervalInSeconds) = 0;
    virtual uint32_t finishEchoTest() = 0;
    virtual uint32_t getAudioClipsVolume() = 0;
    virtual uint32_t setAudioClipsVolume(double volume) = 0;
    virtual uint32_t getVolumeOfAudioClip(int soundId) = 0;
    virtual uint32_t setVolumeOfAudioClip(int soundId, double volume) = 0;
    virtual uint32_t playAudioClip(int soundId, const char *filePath, int loop, double pitch, double pan, double gain,
                                   int publish, int startPos) = 0;
    virtual uint32_t stopAudioClip(int soundId) = 0;
    virtual uint32_t stopAllAudioClips() = 0;
    virtual uint32_t preloadAudioClip(int soundId, const char *filePath) = 0;
    virtual uint32_t unloadAudioClip(int soundId) = 0;
    virtual uint32_t pauseAudioClip(int soundId) = 0;
    virtual uint32_t pauseAllAudioClips() = 0;
    virtual uint32_t resumeAudioClip(int soundId) = 0;
    virtual uint32_t resumeAllAudioClips() = 0;
    virtual uint32_t getAudioClipCurrentPosition(int soundId) = 0;
    virtual uint32_t setAudioClipPosition(int soundId, int pos) = 0;
    virtual uint32_t getAudioClipDuration(const char *filePath) = 0;
    virtual uint32_t addHiddenShareWindow(void *view) = 0;
    virtual uint32_t removeHiddenShareWindow(void *view) = 0;
    virtual uint32_t removeAllHiddenShareWindows() = 0;
    virtual uint32_t setVideoEncodeResolutionMode(int mode) = 0;
    virtual uint32_t applyGSensorMode(int mode) = 0;
    virtual uint32_t setDefaultSpeakerModel(int mode) = 0;
    /* Type 1: the informal extension, with one reference for the caller. */
    virtual uint32_t getInformal(int type, IVRTCInformal **informal) = 0;
    /* The HTTP proxy of the signalling links and the media switch, both
     * from enable; fields left null keep what an earlier call gave
     * (VL_RTC_SetNetProxy says when the settings take effect). */
    virtual uint32_t setNetProxy(bool enable, const VRTCNetProxyConfig *config) = 0;
    virtual uint32_t setAudioConfig(int level, int scene) = 0;
    virtual uint32_t setAudioFrameRecordParameters(int sampleRate, int channel, int mode, int samplesPerCall) = 0;
    /* Accepted and not drawn; returns 0. */
    virtual uint32_t setVideoWaterMark(void *image, float widthRatio, float xOffset, float yOffset) = 0;
    virtual uint32_t loadModel(int modelType, const char *modelPath) = 0;
    virtual uint32_t unloadModel(int modelType) = 0;
    virtual uint32_t enableModel(int modelType, bool enable) = 0;
    /* Not offered on this platform; returns 0. */
    virtual uint32_t createRenderer(void *param1, void *param2) = 0;
    virtual uint32_t reservedPlatformCall() = 0;
};

}  // namespace rtc
}  // namespace velora

extern "C" {
/* The process's engine, created on the first call; thread-safe. */
DODADA_API velora::rtc::IVRTCEngine *createVRtcEngine(void);
/* The engine, or null before createVRtcEngine and after release. */
DODADA_API velora::rtc::IVRTCEngine *getVRtcEngine(void);
/* The library's version text; static. */
DODADA_API const char *getVersion(void);
/* The domain the next initialize hands to the service in place of none:
 * the route service's key, or a ws:// or wss:// URL that stands for the
 * route service's answer (a test setting, as for a loopback signalling
 * server). 0, or -1 for a null domain. */
DODADA_API int32_t testConfig(const char *domain);
}

#endif
