/* The process-wide engine of the C++ interface. */
#ifndef DODADA_API_VRTC_ENGINE_IMPL_H
#define DODADA_API_VRTC_ENGINE_IMPL_H

#include <atomic>
#include <cstdint>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_room_handle.h"

/* Naming the three types is enough here, because this header uses them through pointers; code that
   calls into them needs their own headers. */
class IVRTCConnectionImpl;
class IVRTCInformalImpl;
class VRTCWaterMarkVideoFrameObserver;

/* The room, view and video operations leave by one of three routes: a VL_RTC_ function, the
   platform port or one of its ...Cpp glue functions, or defaultConnection(), which ties them to a
   connection that has to exist first. Callbacks come in the other way: RtcNotifyEntry and
   VRTCExtMediaFrameOutput take the engine through VRTCEngineUse and then read the atomic pointers
   at the end of the class. A new member that callbacks read needs the same treatment as those
   pointers. */
class IVRTCEngineImpl : public velora::rtc::IVRTCEngine {
public:
    IVRTCEngineImpl();
    ~IVRTCEngineImpl() override;
    /* Copying is off because operations and callbacks must meet in one set of pointers; a second
       object would carry its own handler and connection. */
    IVRTCEngineImpl(const IVRTCEngineImpl &) = delete;
    IVRTCEngineImpl &operator=(const IVRTCEngineImpl &) = delete;

    /* Lifecycle and rooms. */
    uint32_t setJniLoadParams(void *param1, void *param2) override;
    uint32_t initialize(const velora::rtc::VRTCEngineConfig *config) override;
    /* Pointers to the process-wide media engine, device managers and video observer go stale here,
       since those objects are deleted; a later request makes new ones. */
    void release() override;
    velora::rtc::IVRTCConnection *createConnection(const char *roomId,
                                                   velora::rtc::IVRTCConnectionEventHandler *handler) override;
    uint32_t joinRoom(const velora::rtc::VRTCJoinParam *param) override;
    uint32_t leaveRoom() override;

    /* Rooms, views and video. */
    uint32_t switchCamera() override;
    uint32_t isSpeakerphoneEnabled() override;
    uint32_t setSpeakerModel(int mode) override;
    /* The two overloads call different glue functions. The one without a mode does not fill in a
       default, it leaves the choice to setupLocalViewCpp. */
    uint32_t setupLocalVideo(void *view, int viewMode) override;
    uint32_t setupLocalVideo(void *view) override;
    /* Needs a non-null userId, otherwise gives RTC_ERR_CODE_PARAM_ERROR before the default
       connection is looked up. */
    uint32_t startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes) override;
    uint32_t setupRemoteView(const char *userId, void *view) override;
    /* Only the sign of count is checked at this level; views goes to the connection as it is, so
       it must match count. A count of 0 is passed on too. */
    uint32_t setupAllRemoteView(int count, const velora::rtc::VRTCViewInfo *views) override;
    uint32_t stopRemoteStreamView(const char *userId) override;
    uint32_t setRemoteViewRotation(const char *userId, int rotation) override;
    /* A null userId gives RTC_ERR_CODE_WRONG_ORDER here, while setupRemoteView answers the same
       input with RTC_ERR_CODE_PARAM_ERROR. */
    uint32_t updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode) override;
    uint32_t setRemoteViewOrientation(const char *userId, int orientation) override;
    /* Phrased as the opposite of the flat call behind it: true means unmuted. */
    uint32_t pushLocalVideo(bool push) override;
    uint32_t muteLocalAudio(bool mute) override;
    uint32_t setVideoPaddingImage(const char *imagePath, int fps) override;
    uint32_t enableLocalVideo(bool enable) override;
    uint32_t enableLocalAudioStream(bool enable) override;
    uint32_t muteRemoteAudio(const char *userId, bool mute) override;
    uint32_t muteAllRemoteAudio(bool mute) override;
    uint32_t pullRemoteVideo(const char *userId, bool pull) override;
    uint32_t pullAllRemoteVideo(bool pull) override;
    uint32_t logUpload() override;
    uint32_t changeUserRole(int role, const char *signature, uint64_t ctime) override;
    /* Takes one to five entries, each naming its stream in streamFlag. An empty list, a null list
       or a sixth entry is refused and nothing is applied. */
    uint32_t setVideoEncoderConfig(int totalBitRate, const velora::rtc::VRTCVideoEncParam *params,
                                   uint32_t count) override;
    /* Sets the main stream alone; the small one is configured through enableSmallVideoStream. */
    uint32_t setVideoEncoderConfig(const velora::rtc::VRTCVideoEncParam *param) override;
    /* param may be null when enable is false, because it is read only to switch the stream on. */
    uint32_t enableSmallVideoStream(bool enable, const velora::rtc::VRTCVideoEncParam *param) override;
    uint32_t adjustRecordingVolume(int volume) override;
    uint32_t sendAudioSeiMsg(const char *content, uint32_t msgLen, int repeatCount) override;
    uint32_t adjustPlaybackVolume(int volume) override;
    uint32_t adjustPlaybackVolume(const char *userId, int volume) override;
    uint32_t startLocalPreview() override;
    uint32_t stopLocalPreview() override;
    uint32_t startScreenShare() override;
    uint32_t stopScreenShare() override;
    uint32_t startRemoteAuxiliaryStreamView(const char *userId, void *view) override;
    uint32_t stopRemoteAuxiliaryStreamView(const char *userId) override;
    uint32_t setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation) override;
    uint32_t updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode) override;
    uint32_t startPublishStream(const char *taskId, const velora::rtc::VRTCPublishUrlList *urls,
                                const velora::rtc::VRTCTranscodeConfig *transcode) override;
    uint32_t updateTransCoding(const char *taskId, const velora::rtc::VRTCTranscodeConfig *transcode) override;
    uint32_t stopPublishStream(const char *taskId) override;
    uint32_t setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation) override;
    uint32_t enableStreamRecvPacketNotify(bool enable, int interval) override;
    uint32_t renewAuthorization(const char *signature, uint64_t ctime) override;
    uint32_t setAuxiliaryVideoEncodeSmooth(bool enable) override;
    uint32_t setShareComputerSound(bool enable) override;
    uint32_t setCameraConfig(const velora::rtc::VRTCCameraConfig *config) override;
    uint32_t setVideoEncoderMirror(int mirrorType) override;
    /* The result tells only whether the mirror setting was accepted; the outcome of the display
       mode is not reported. */
    uint32_t updateLocalRenderMode(int displayMode, int mirrorMode) override;
    uint32_t setVolumeNotifyInterval(int interval) override;
    uint32_t setExternalAudioCapture(bool enable, int sampleRate, int channels) override;
    uint32_t setExternalVideoCapture(bool enable, int format) override;
    uint32_t setAuxExternalVideoCapture(bool enable, int format) override;
    uint32_t pushExternalAudioFrame(const uint8_t *data, int length) override;
    /* The frame struct is converted but its pixels are not copied, so data has to stay valid
       throughout the call. */
    uint32_t pushExternalVideoFrame(const velora::rtc::VRTCExternalVideoFrame *frame) override;
    uint32_t pushAuxExternalVideoFrame(const velora::rtc::VRTCExternalVideoFrame *frame) override;
    /* Concerns audio frames, in spite of the general name: it registers media type 0, which
       reaches the handler as onPlaybackExternalAudioFrame. Main and auxiliary video have the two
       methods that follow. */
    uint32_t setExternalMediaFrameOutput(bool localEnable, bool remoteEnable) override;
    uint32_t setExternalVideoFrameOutput(bool localEnable, bool remoteEnable,
                                         velora::rtc::VRTCImageBufferFormat format) override;
    /* Has no format argument, so both output options are sent as 0. */
    uint32_t setAuxiliaryExternalVideoFrameOutput(bool localEnable, bool remoteEnable) override;
    uint32_t startNetworkTest(const velora::rtc::VRTCNetworkTestConfig *config) override;
    uint32_t stopNetworkTest() override;
    uint32_t setEnableRtcStats(bool enable) override;
    uint32_t enableHowlingDetect(bool enable) override;
    uint32_t setVideoBeauty(bool enable, const velora::rtc::VRTCBeautyOptions *options) override;
    uint32_t setVideoBrighten(bool enable) override;
    uint32_t enableAudioTNR(bool enable) override;
    uint32_t setPriorRemoteVideoStreamType(int streamType) override;
    uint32_t setRemoteVideoStreamType(const char *userId, int streamType) override;
    uint32_t setRemoteVideoAdjustResolution(bool enable) override;
    uint32_t disableRejoinRoom(bool disable) override;
    /* The key settings belong to a connection, not to the engine, so the default connection must
       exist before this is called. */
    uint32_t setEncrytionParam(const velora::rtc::VRTCEncryptionConfig *config) override;
    /* Gives null in this implementation, so a caller has to test the result before using it. */
    velora::rtc::IVRTCScreenShareSourceList *getScreenShareSourceList() override;
    /* Both pointers are required. A capture rectangle side must be 0 or lie within the share
       limits, and a source of type 0 must have a name; a refused call leaves the selected target
       as it was. */
    uint32_t setScreenShareTarget(const velora::rtc::VRTCScreenShareSourceInfo *source,
                                  const velora::rtc::VRTCScreenCaptureOption *option) override;
    uint32_t setAuxiliaryVideoEncoderConfig(const velora::rtc::VRTCAuxVideoEncParam *param) override;

    /* Audio, publishing, devices and settings. */
    velora::rtc::IVRTCAudioDeviceManager *getAudioDeviceManager() override;
    velora::rtc::IVRTCVideoDeviceManager *getVideoDeviceManager() override;
    velora::rtc::IVRTCMediaEngine *getMediaEngine() override;
    uint32_t setParameters(const char *parameters) override;
    uint32_t changeUserName(const char *userName) override;
    uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace) override;
    uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace, int startPos) override;
    uint32_t stopAudioFile() override;
    uint32_t pauseAudioFile() override;
    uint32_t resumeAudioFile() override;
    uint32_t isPlayMixMyself(bool myself) override;
    uint32_t isMixWithMicrophone(bool withMic) override;
    uint32_t adjustAudioFileVolume(int volume) override;
    uint32_t adjustAudioFilePlayoutVolume(int volume) override;
    uint32_t adjustAudioFilePublishVolume(int volume) override;
    uint32_t getAudioFileVolume() override;
    uint32_t getAudioFilePlayoutVolume() override;
    uint32_t getAudioFilePublishVolume() override;
    uint32_t getAudioFileDuration() override;
    uint32_t getAudioFileCurrentPosition() override;
    uint32_t setAudioFilePosition(uint32_t position) override;
    uint32_t echoTest(int intervalInSeconds) override;
    uint32_t finishEchoTest() override;
    uint32_t getAudioClipsVolume() override;
    uint32_t setAudioClipsVolume(double volume) override;
    uint32_t getVolumeOfAudioClip(int soundId) override;
    uint32_t setVolumeOfAudioClip(int soundId, double volume) override;
    uint32_t playAudioClip(int soundId, const char *filePath, int loop, double pitch, double pan, double gain,
                           int publish, int startPos) override;
    uint32_t stopAudioClip(int soundId) override;
    uint32_t stopAllAudioClips() override;
    uint32_t preloadAudioClip(int soundId, const char *filePath) override;
    uint32_t unloadAudioClip(int soundId) override;
    uint32_t pauseAudioClip(int soundId) override;
    uint32_t pauseAllAudioClips() override;
    uint32_t resumeAudioClip(int soundId) override;
    uint32_t resumeAllAudioClips() override;
    uint32_t getAudioClipCurrentPosition(int soundId) override;
    uint32_t setAudioClipPosition(int soundId, int pos) override;
    uint32_t getAudioClipDuration(const char *filePath) override;
    /* The view must not be null in this method or in removeHiddenShareWindow, because a null view
       has a meaning of its own in the flat call: all windows. */
    uint32_t addHiddenShareWindow(void *view) override;
    uint32_t removeHiddenShareWindow(void *view) override;
    uint32_t removeAllHiddenShareWindows() override;
    uint32_t setVideoEncodeResolutionMode(int mode) override;
    uint32_t applyGSensorMode(int mode) override;
    uint32_t setDefaultSpeakerModel(int mode) override;
    uint32_t getInformal(int type, velora::rtc::IVRTCInformal **informal) override;
    uint32_t setNetProxy(bool enable, const velora::rtc::VRTCNetProxyConfig *config) override;
    uint32_t setAudioConfig(int level, int scene) override;
    uint32_t setAudioFrameRecordParameters(int sampleRate, int channel, int mode, int samplesPerCall) override;
    uint32_t setVideoWaterMark(void *image, float widthRatio, float xOffset, float yOffset) override;
    uint32_t loadModel(int modelType, const char *modelPath) override;
    uint32_t unloadModel(int modelType) override;
    uint32_t enableModel(int modelType, bool enable) override;
    uint32_t createRenderer(void *param1, void *param2) override;
    uint32_t reservedPlatformCall() override;

    /* The default connection's room handle, or -1 without one. */
    DODADA_API RtcRoomHandle getHandle() const;
    /* True for -1 and for the default connection's handle. */
    bool isDefaultHandle(RtcRoomHandle handle) const;

    /* Routes one notify (notify thread). */
    void notifyCallback(uint32_t notifyId, int32_t infoCode, RtcRoomHandle handle, void *body);
    /* Each call loads the pointer afresh and may give another value or null. Keep the result in a
       local, test that and call through it, as notifyCallback does. */
    velora::rtc::IVRTCEngineEventHandler *eventHandler() const { return mEventHandler.load(); }

private:
    /* The default connection, or null (then logs and gives 90000006). */
    IVRTCConnectionImpl *defaultConnection(const char *operation) const;

    /* Read by the notify and media threads. */
    std::atomic<velora::rtc::IVRTCEngineEventHandler *> mEventHandler;
    /* The atomic makes loading the pointer whole, but does not keep the connection alive. */
    std::atomic<IVRTCConnectionImpl *> mCurrentConnection;
    /* Receives the packet count notify and the super resolution results. While it is null, the
       super resolution results are dropped and the packet count takes the ordinary route. */
    std::atomic<IVRTCInformalImpl *> mInformal;
    /* A plain pointer, unlike those above: setVideoWaterMark fills it on first use without a lock,
       so calls to that method must not overlap. */
    VRTCWaterMarkVideoFrameObserver *mWaterMarkObserver;
};

/* The notify callback the engine registers with the service. */
long RtcNotifyEntry(uint32_t notifyId, int32_t infoCode, int32_t handle, void *body);
/* The raw frame callback the engine registers for frame output. */
int32_t VRTCExtMediaFrameOutput(const char *roomId, const char *userId, int32_t direction,
                                const RtcExtMediaFrame *frame);

/* The user id of a log line: characters at every other position become
 * "*" (see the implementation); at least "*". Writes into out (capacity
 * outLen) and returns it. */
const char *maskUserId(const char *userId, char *out, uint32_t outLen);

#endif
