/* A recording engine for the facade's tests: every operation is kept as
 * "name(arg,...)" (texts as they are, pointers as ptr/null), the records
 * the facade builds are copied, and results come from one settable code.
 * Installed under the facade with VLEngineSetFactory, so that the facade's
 * conversions are seen exactly as the engine receives them. */
#ifndef DODADA_TESTS_OBJC_RECORDING_ENGINE_H
#define DODADA_TESTS_OBJC_RECORDING_ENGINE_H

#include <cstring>
#include <string>
#include <vector>

#include "common/call_text.h"

#include "dodada/rtc/ivrtc_engine.h"

namespace objc_test {

using namespace velora::rtc;

using dodada_test::Call;

/* Device managers with a settable list and results. */
class RecordingAudioDevices : public IVRTCAudioDeviceManager {
public:
    // One entry for each call in the order made. Playback and record calls share this list, so a
    // test can also check their order relative to each other.
    std::vector<std::string> calls;
    // What both device queries hand out; List copies from here and never changes it.
    std::vector<VRTCDeviceInfo> devices;
    // Returned by every method through Done. In List a nonzero value also suppresses the output,
    // while the volume, mute and current-device getters write theirs regardless.
    uint32_t result = 0;
    uint32_t volume = 0;
    // When false, the volume getters leave the caller's variable as it was, so a test can see what
    // the facade makes of an output that was never written, even though the call itself returned
    // result.
    bool writeVolume = true;
    std::string current;

    // *count is read as the capacity of list and overwritten with the number copied. With three
    // devices and *count at 2, two are copied and *count stays 2; with one device and *count at 4,
    // one is copied and *count becomes 1.
    uint32_t List(VRTCDeviceInfo *list, uint32_t *count)
    {
        // Recorded before the result is looked at, so failing queries appear too. The text holds
        // the capacity passed in, because *count is overwritten only further down.
        calls.push_back(Call("list", *count));
        // On failure neither list nor *count is touched, so the caller still sees its own capacity
        // in *count and must go by the return value.
        if (result != 0) {
            return result;
        }
        uint32_t n = 0;
        // Both bounds are needed: the first stops at the end of devices, the second keeps the
        // writes within the caller's array. With *count at 0 nothing is written to list.
        for (; n < devices.size() && n < *count; ++n) {
            list[n] = devices[n];
        }
        *count = n;
        return 0;
    }
    // This query and the record query below both log the name "list", so calls can't tell which of
    // them was made; only the capacity differs, if the caller passes different ones.
    uint32_t getPlaybackDevices(VRTCDeviceInfo *list, uint32_t *count) override { return List(list, count); }
    uint32_t getRecordDevices(VRTCDeviceInfo *list, uint32_t *count) override { return List(list, count); }
    uint32_t setPlaybackDevice(const char *id) override { return Done(Call("setPlaybackDevice", id)); }
    uint32_t setRecordDevice(const char *id) override { return Done(Call("setRecordDevice", id)); }
    uint32_t setPlaybackDevicesVolume(int v) override { return Done(Call("setPlaybackDevicesVolume", v)); }
    uint32_t setRecordDeviceVolume(int v) override { return Done(Call("setRecordDeviceVolume", v)); }
    // The volume is written whatever result says, so a failing call can still hand out a value;
    // clear writeVolume to get a failure with no output.
    uint32_t getPlaybackDevicesVolume(uint32_t *v) override
    {
        if (writeVolume) {
            *v = volume;
        }
        return Done(Call("getPlaybackDevicesVolume"));
    }
    uint32_t getRecordDevicesVolume(uint32_t *v) override
    {
        if (writeVolume) {
            *v = volume;
        }
        return Done(Call("getRecordDevicesVolume"));
    }
    uint32_t setPlaybackDeviceMuteState(bool m) override { return Done(Call("setPlaybackDeviceMuteState", m)); }
    uint32_t setRecordDeviceMuteState(bool m) override { return Done(Call("setRecordDeviceMuteState", m)); }
    // Writes true in every case, so a caller that starts from false can be seen to pass on the
    // written value. The record counterpart below writes nothing and leaves the caller's variable
    // alone.
    uint32_t getPlaybackDeviceMuteState(bool *m) override
    {
        *m = true;
        return Done(Call("getPlaybackDeviceMuteState"));
    }
    uint32_t getRecordDeviceMuteState(bool *m) override { return Done(Call("getRecordDeviceMuteState", m)); }
    uint32_t getCurrentPlaybackDevice(char *id) override
    {
        // The extra byte copies the terminating zero. No capacity is passed in, so the caller's
        // buffer has to hold at least current.size() + 1 bytes; a test that sets a longer current
        // must keep within what the facade provides.
        std::memcpy(id, current.c_str(), current.size() + 1);
        return Done(Call("getCurrentPlaybackDevice"));
    }
    uint32_t getCurrentRecordDevice(char *id) override { return Done(Call("getCurrentRecordDevice", id)); }

private:
    // Takes the finished text by value and moves it into the list. Recording comes before
    // returning, so a call made with a nonzero result is still seen.
    uint32_t Done(std::string call)
    {
        calls.push_back(std::move(call));
        return result;
    }
};

// Plain arguments go into the text of a call. Records passed by pointer would show there only as a
// pointer, so for the methods with a body of their own the contents are copied into members, which
// a test can read after the call has returned. A second call to the same method overwrites those
// members, while calls keeps growing.
class RecordingEngine : public IVRTCEngine {
public:
    std::vector<std::string> calls;
    // The one value returned by every method that ends in Done, so it applies to all following
    // calls until a test changes it. The audio device manager has its own result and isn't
    // affected.
    uint32_t result = 0;
    // Counts release calls. The object doesn't delete itself on release, so a test can still read
    // this and the other members afterwards.
    int releases = 0;
    // The pointer from the configuration, null until initialize runs. It isn't owned here; a test
    // can call through it to raise events as the engine would, as long as the handler is alive.
    IVRTCEngineEventHandler *handler = nullptr;
    // A member-by-member copy, so its text pointers are still those of the caller and may be
    // invalid once initialize has returned. Read the texts from the strings below instead.
    VRTCEngineConfig config{};
    // Own copies of the configuration's texts. A null pointer is stored as the word "null", which
    // keeps it apart from an empty text.
    std::string appId, countryCode, logPath;
    // joinRoom_ has the underscore because a data member can't share its name with the joinRoom
    // method of the same class.
    std::string joinUser, joinRoom_, joinName, joinAuthorization;
    // Shared by both setVideoEncoderConfig overloads and enableSmallVideoStream. Each call
    // replaces the contents, so check them before making the next of these calls.
    std::vector<VRTCVideoEncParam> encParams;
    VRTCBeautyOptions beauty{1.0F, 1.0F};
    // -1 in both fields remains until setExternalVideoFrameOutput is called, so a format that
    // never arrived can be told from one with zeros.
    VRTCImageBufferFormat format{-1, -1};
    std::vector<std::string> urls;
    // The configuration of the latest startPublishStream or updateTransCoding, whichever came
    // last.
    VRTCTranscodeConfig transcode{};
    std::string netUser, netRoom, netSignature;
    int64_t netCtime = -1;
    std::string encryptionKey;
    std::vector<uint8_t> pushedBytes;
    // Lives inside the engine, so the pointer from getAudioDeviceManager is valid only as long as
    // this object is. Its calls are kept in its own list, not in the engine's.
    RecordingAudioDevices audio;

    // Everything is copied before result is returned, so a test that makes initialisation fail can
    // still inspect the configuration, and handler is set in that case too.
    uint32_t initialize(const VRTCEngineConfig *c) override
    {
        config = *c;
        appId = c->appId != nullptr ? c->appId : "null";
        countryCode = c->countryCode != nullptr ? c->countryCode : "null";
        logPath = c->logPath != nullptr ? c->logPath : "null";
        handler = c->eventHandler;
        return Done(Call("initialize", c->logLevel, c->enableLog, c->muteAudioRoute));
    }
    // Returns nothing, so it can't go through Done and records its text directly.
    void release() override
    {
        ++releases;
        calls.push_back(Call("release"));
    }
    // Null whatever result says, so the facade sees a connection that couldn't be created. The
    // event handler is neither kept nor shown in the text.
    IVRTCConnection *createConnection(const char *roomId, IVRTCConnectionEventHandler *) override
    {
        calls.push_back(Call("createConnection", roomId));
        return nullptr;
    }
    uint32_t joinRoom(const VRTCJoinParam *p) override
    {
        // The four texts are copied because the pointers in the record are only known to be valid
        // during the call. They don't appear in the recorded text, which holds the remaining
        // fields.
        joinUser = p->userId != nullptr ? p->userId : "null";
        joinRoom_ = p->roomId != nullptr ? p->roomId : "null";
        joinName = p->userName != nullptr ? p->userName : "null";
        joinAuthorization = p->authorization != nullptr ? p->authorization : "null";
        return Done(Call("joinRoom", p->scenario, p->role, p->ctime, p->autoSubscribeAudio, p->autoSubscribeVideo,
                         p->sfuType));
    }
    uint32_t setVideoEncoderConfig(int totalBitRate, const VRTCVideoEncParam *params, uint32_t count) override
    {
        // params must point to at least count entries. A count of 2 leaves two entries here and
        // shows as the second argument of the text; a count of 0 empties the vector.
        encParams.assign(params, params + count);
        return Done(Call("setVideoEncoderConfig", totalBitRate, count));
    }
    uint32_t setVideoEncoderConfig(const VRTCVideoEncParam *param) override
    {
        // One record is treated as an array of length one, so param must not be null. The text has
        // the same name as the overload above but no arguments, which is how the two are told
        // apart.
        encParams.assign(param, param + 1);
        return Done(Call("setVideoEncoderConfig"));
    }
    uint32_t enableSmallVideoStream(bool enable, const VRTCVideoEncParam *param) override
    {
        // The record is read whether enable is true or false, so the facade has to pass a valid
        // one when switching the small stream off as well.
        encParams.assign(param, param + 1);
        return Done(Call("enableSmallVideoStream", enable));
    }
    uint32_t setVideoBeauty(bool enable, const VRTCBeautyOptions *options) override
    {
        // Read whatever enable says, so options must not be null even when beauty is being
        // switched off.
        beauty = *options;
        return Done(Call("setVideoBeauty", enable));
    }
    uint32_t setExternalVideoFrameOutput(bool localEnable, bool remoteEnable, VRTCImageBufferFormat f) override
    {
        // Passed by value and left out of the text; compare this member to check the facade's
        // conversion of the format.
        format = f;
        return Done(Call("setExternalVideoFrameOutput", localEnable, remoteEnable));
    }
    uint32_t startPublishStream(const char *taskId, const VRTCPublishUrlList *list,
                                const VRTCTranscodeConfig *t) override
    {
        // Without this, addresses from an earlier publish would stay in front of the new ones.
        urls.clear();
        // The second bound keeps the loop within the limit on addresses even if count is larger.
        // The text records count as received, so a count above the limit shows there while urls
        // stops at kVRTCMaxPublishUrls entries.
        for (uint32_t i = 0; i < list->count && i < kVRTCMaxPublishUrls; ++i) {
            urls.emplace_back(list->urls[i]);
        }
        transcode = *t;
        return Done(Call("startPublishStream", taskId, list->count));
    }
    uint32_t updateTransCoding(const char *taskId, const VRTCTranscodeConfig *t) override
    {
        // Replaces the configuration only; urls keeps what the last startPublishStream passed.
        transcode = *t;
        return Done(Call("updateTransCoding", taskId));
    }
    uint32_t startNetworkTest(const VRTCNetworkTestConfig *c) override
    {
        // Texts and the time go to members, the switches and expected bitrates to the text. As in
        // joinRoom, a null text is stored as "null".
        netUser = c->userId != nullptr ? c->userId : "null";
        netRoom = c->roomId != nullptr ? c->roomId : "null";
        netSignature = c->signature != nullptr ? c->signature : "null";
        netCtime = c->ctime;
        return Done(Call("startNetworkTest", c->enableUplinkTest, c->enableDownlinkTest, c->expectedUplinkBitrate,
                         c->expectedDownlinkBitrate));
    }
    uint32_t setEncrytionParam(const VRTCEncryptionConfig *c) override
    {
        // The key is kept in the member only, and the text shows just the mode.
        encryptionKey = c->cryptionSec != nullptr ? c->cryptionSec : "null";
        return Done(Call("setEncrytionParam", c->cryptionMode));
    }
    uint32_t setCameraConfig(const VRTCCameraConfig *c) override { return Done(Call("setCameraConfig", c->direction)); }
    uint32_t pushExternalVideoFrame(const VRTCExternalVideoFrame *f) override
    {
        const auto *bytes = static_cast<const uint8_t *>(f->data);
        // With null data the length is taken as 0, because adding a length to a null pointer isn't
        // allowed. A frame with null data and dataLen 6 leaves pushedBytes empty, while the text
        // still reports 6.
        pushedBytes.assign(bytes, bytes + (bytes != nullptr ? f->dataLen : 0));
        return Done(Call("pushExternalVideoFrame", f->format, f->width, f->height, f->dataLen, f->textureId));
    }
    // This and the three getters below return without recording anything, so calls doesn't show
    // that the facade asked. Only the audio manager exists; the others are null.
    IVRTCScreenShareSourceList *getScreenShareSourceList() override { return nullptr; }
    IVRTCAudioDeviceManager *getAudioDeviceManager() override { return &audio; }
    IVRTCVideoDeviceManager *getVideoDeviceManager() override { return nullptr; }
    IVRTCMediaEngine *getMediaEngine() override { return nullptr; }
    // The output pointer is left as the caller had it even when result is 0, so a caller has to
    // start from a defined value.
    uint32_t getInformal(int type, IVRTCInformal **informal) override
    {
        (void)informal;
        return Done(Call("getInformal", type));
    }

    // From here on a call leaves nothing but its text. Pointers to anything other than text show
    // only whether they were null, so these methods can't be used to check the contents behind
    // them.
    uint32_t setJniLoadParams(void *param1, void *param2) override { return Done(Call("setJniLoadParams", param1, param2)); }
    uint32_t leaveRoom() override { return Done(Call("leaveRoom")); }
    uint32_t switchCamera() override { return Done(Call("switchCamera")); }
    // The return value is the answer itself here, as in the volume, duration and position getters
    // further down. A test sets result to the value the facade should receive; with result at 40,
    // getAudioFileVolume gives 40, and so does every other call until result is reset.
    uint32_t isSpeakerphoneEnabled() override { return Done(Call("isSpeakerphoneEnabled")); }
    uint32_t setSpeakerModel(int mode) override { return Done(Call("setSpeakerModel", mode)); }
    uint32_t setupLocalVideo(void *view, int viewMode) override { return Done(Call("setupLocalVideo", view, viewMode)); }
    // Recorded under the same name as the overload above; only the missing view mode shows which
    // one the facade chose.
    uint32_t setupLocalVideo(void *view) override { return Done(Call("setupLocalVideo", view)); }
    uint32_t startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes) override { return Done(Call("startRemoteStreamView", userId, view, streamType, disableAdjustRes)); }
    uint32_t setupRemoteView(const char *userId, void *view) override { return Done(Call("setupRemoteView", userId, view)); }
    // views isn't read, so the count in the text is all that can be checked about the list.
    uint32_t setupAllRemoteView(int count, const VRTCViewInfo *views) override { return Done(Call("setupAllRemoteView", count, views)); }
    uint32_t stopRemoteStreamView(const char *userId) override { return Done(Call("stopRemoteStreamView", userId)); }
    uint32_t setRemoteViewRotation(const char *userId, int rotation) override { return Done(Call("setRemoteViewRotation", userId, rotation)); }
    uint32_t updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode) override { return Done(Call("updateRemoteRenderMode", userId, displayMode, mirrorMode)); }
    uint32_t setRemoteViewOrientation(const char *userId, int orientation) override { return Done(Call("setRemoteViewOrientation", userId, orientation)); }
    uint32_t pushLocalVideo(bool push) override { return Done(Call("pushLocalVideo", push)); }
    uint32_t muteLocalAudio(bool mute) override { return Done(Call("muteLocalAudio", mute)); }
    uint32_t setVideoPaddingImage(const char *imagePath, int fps) override { return Done(Call("setVideoPaddingImage", imagePath, fps)); }
    uint32_t enableLocalVideo(bool enable) override { return Done(Call("enableLocalVideo", enable)); }
    uint32_t enableLocalAudioStream(bool enable) override { return Done(Call("enableLocalAudioStream", enable)); }
    uint32_t muteRemoteAudio(const char *userId, bool mute) override { return Done(Call("muteRemoteAudio", userId, mute)); }
    uint32_t muteAllRemoteAudio(bool mute) override { return Done(Call("muteAllRemoteAudio", mute)); }
    uint32_t pullRemoteVideo(const char *userId, bool pull) override { return Done(Call("pullRemoteVideo", userId, pull)); }
    uint32_t pullAllRemoteVideo(bool pull) override { return Done(Call("pullAllRemoteVideo", pull)); }
    uint32_t logUpload() override { return Done(Call("logUpload")); }
    uint32_t changeUserRole(int role, const char *signature, uint64_t ctime) override { return Done(Call("changeUserRole", role, signature, ctime)); }
    uint32_t adjustRecordingVolume(int volume) override { return Done(Call("adjustRecordingVolume", volume)); }
    uint32_t sendAudioSeiMsg(const char *content, uint32_t msgLen, int repeatCount) override { return Done(Call("sendAudioSeiMsg", content, msgLen, repeatCount)); }
    uint32_t adjustPlaybackVolume(int volume) override { return Done(Call("adjustPlaybackVolume", volume)); }
    // Same name as the overload for all users; the user id as first argument marks the call for a
    // single user.
    uint32_t adjustPlaybackVolume(const char *userId, int volume) override { return Done(Call("adjustPlaybackVolume", userId, volume)); }
    uint32_t startLocalPreview() override { return Done(Call("startLocalPreview")); }
    uint32_t stopLocalPreview() override { return Done(Call("stopLocalPreview")); }
    uint32_t startScreenShare() override { return Done(Call("startScreenShare")); }
    uint32_t stopScreenShare() override { return Done(Call("stopScreenShare")); }
    uint32_t startRemoteAuxiliaryStreamView(const char *userId, void *view) override { return Done(Call("startRemoteAuxiliaryStreamView", userId, view)); }
    uint32_t stopRemoteAuxiliaryStreamView(const char *userId) override { return Done(Call("stopRemoteAuxiliaryStreamView", userId)); }
    uint32_t setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation) override { return Done(Call("setRemoteAuxiliaryStreamViewRotation", userId, rotation)); }
    uint32_t updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode) override { return Done(Call("updateRemoteAuxiliaryStreamRenderMode", userId, displayMode, mirrorMode)); }
    uint32_t stopPublishStream(const char *taskId) override { return Done(Call("stopPublishStream", taskId)); }
    uint32_t setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation) override { return Done(Call("setRemoteAuxiliaryStreamViewOrientation", userId, orientation)); }
    uint32_t enableStreamRecvPacketNotify(bool enable, int interval) override { return Done(Call("enableStreamRecvPacketNotify", enable, interval)); }
    uint32_t renewAuthorization(const char *signature, uint64_t ctime) override { return Done(Call("renewAuthorization", signature, ctime)); }
    uint32_t setAuxiliaryVideoEncodeSmooth(bool enable) override { return Done(Call("setAuxiliaryVideoEncodeSmooth", enable)); }
    uint32_t setShareComputerSound(bool enable) override { return Done(Call("setShareComputerSound", enable)); }
    uint32_t setVideoEncoderMirror(int mirrorType) override { return Done(Call("setVideoEncoderMirror", mirrorType)); }
    uint32_t updateLocalRenderMode(int displayMode, int mirrorMode) override { return Done(Call("updateLocalRenderMode", displayMode, mirrorMode)); }
    uint32_t setVolumeNotifyInterval(int interval) override { return Done(Call("setVolumeNotifyInterval", interval)); }
    uint32_t setExternalAudioCapture(bool enable, int sampleRate, int channels) override { return Done(Call("setExternalAudioCapture", enable, sampleRate, channels)); }
    uint32_t setExternalVideoCapture(bool enable, int format) override { return Done(Call("setExternalVideoCapture", enable, format)); }
    uint32_t setAuxExternalVideoCapture(bool enable, int format) override { return Done(Call("setAuxExternalVideoCapture", enable, format)); }
    // Unlike pushExternalVideoFrame, the samples aren't copied, so only the length can be
    // compared.
    uint32_t pushExternalAudioFrame(const uint8_t *data, int length) override { return Done(Call("pushExternalAudioFrame", data, length)); }
    // Keeps no copy of the frame either; pushedBytes and the detailed text belong to
    // pushExternalVideoFrame alone.
    uint32_t pushAuxExternalVideoFrame(const VRTCExternalVideoFrame *frame) override { return Done(Call("pushAuxExternalVideoFrame", frame)); }
    uint32_t setExternalMediaFrameOutput(bool localEnable, bool remoteEnable) override { return Done(Call("setExternalMediaFrameOutput", localEnable, remoteEnable)); }
    uint32_t setAuxiliaryExternalVideoFrameOutput(bool localEnable, bool remoteEnable) override { return Done(Call("setAuxiliaryExternalVideoFrameOutput", localEnable, remoteEnable)); }
    uint32_t stopNetworkTest() override { return Done(Call("stopNetworkTest")); }
    uint32_t setEnableRtcStats(bool enable) override { return Done(Call("setEnableRtcStats", enable)); }
    uint32_t enableHowlingDetect(bool enable) override { return Done(Call("enableHowlingDetect", enable)); }
    uint32_t setVideoBrighten(bool enable) override { return Done(Call("setVideoBrighten", enable)); }
    uint32_t enableAudioTNR(bool enable) override { return Done(Call("enableAudioTNR", enable)); }
    uint32_t setPriorRemoteVideoStreamType(int streamType) override { return Done(Call("setPriorRemoteVideoStreamType", streamType)); }
    uint32_t setRemoteVideoStreamType(const char *userId, int streamType) override { return Done(Call("setRemoteVideoStreamType", userId, streamType)); }
    uint32_t setRemoteVideoAdjustResolution(bool enable) override { return Done(Call("setRemoteVideoAdjustResolution", enable)); }
    uint32_t disableRejoinRoom(bool disable) override { return Done(Call("disableRejoinRoom", disable)); }
    uint32_t setScreenShareTarget(const VRTCScreenShareSourceInfo *source, const VRTCScreenCaptureOption *option) override { return Done(Call("setScreenShareTarget", source, option)); }
    // Doesn't touch encParams, so that vector can't be used to check the auxiliary stream's
    // settings.
    uint32_t setAuxiliaryVideoEncoderConfig(const VRTCAuxVideoEncParam *param) override { return Done(Call("setAuxiliaryVideoEncoderConfig", param)); }
    uint32_t setParameters(const char *parameters) override { return Done(Call("setParameters", parameters)); }
    uint32_t changeUserName(const char *userName) override { return Done(Call("changeUserName", userName)); }
    uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace) override { return Done(Call("startAudioFile", filePath, publish, cycle, replace)); }
    // Has one argument more than the overload above, so the text tells whether the facade passed a
    // start position: five arguments here, four there.
    uint32_t startAudioFile(const char *filePath, int publish, int cycle, int replace, int startPos) override { return Done(Call("startAudioFile", filePath, publish, cycle, replace, startPos)); }
    uint32_t stopAudioFile() override { return Done(Call("stopAudioFile")); }
    uint32_t pauseAudioFile() override { return Done(Call("pauseAudioFile")); }
    uint32_t resumeAudioFile() override { return Done(Call("resumeAudioFile")); }
    uint32_t isPlayMixMyself(bool myself) override { return Done(Call("isPlayMixMyself", myself)); }
    uint32_t isMixWithMicrophone(bool withMic) override { return Done(Call("isMixWithMicrophone", withMic)); }
    uint32_t adjustAudioFileVolume(int volume) override { return Done(Call("adjustAudioFileVolume", volume)); }
    uint32_t adjustAudioFilePlayoutVolume(int volume) override { return Done(Call("adjustAudioFilePlayoutVolume", volume)); }
    uint32_t adjustAudioFilePublishVolume(int volume) override { return Done(Call("adjustAudioFilePublishVolume", volume)); }
    uint32_t getAudioFileVolume() override { return Done(Call("getAudioFileVolume")); }
    uint32_t getAudioFilePlayoutVolume() override { return Done(Call("getAudioFilePlayoutVolume")); }
    uint32_t getAudioFilePublishVolume() override { return Done(Call("getAudioFilePublishVolume")); }
    uint32_t getAudioFileDuration() override { return Done(Call("getAudioFileDuration")); }
    uint32_t getAudioFileCurrentPosition() override { return Done(Call("getAudioFileCurrentPosition")); }
    uint32_t setAudioFilePosition(uint32_t position) override { return Done(Call("setAudioFilePosition", position)); }
    uint32_t echoTest(int intervalInSeconds) override { return Done(Call("echoTest", intervalInSeconds)); }
    uint32_t finishEchoTest() override { return Done(Call("finishEchoTest")); }
    uint32_t getAudioClipsVolume() override { return Done(Call("getAudioClipsVolume")); }
    uint32_t setAudioClipsVolume(double volume) override { return Done(Call("setAudioClipsVolume", volume)); }
    uint32_t getVolumeOfAudioClip(int soundId) override { return Done(Call("getVolumeOfAudioClip", soundId)); }
    uint32_t setVolumeOfAudioClip(int soundId, double volume) override { return Done(Call("setVolumeOfAudioClip", soundId, volume)); }
    // The text lists the arguments in the order of the parameters. Several neighbours have the
    // same type, such as pitch, pan and gain, so a mix-up in the facade would compile, but it
    // shows here as long as the test uses a different value for each.
    uint32_t playAudioClip(int soundId, const char *filePath, int loop, double pitch, double pan, double gain, int publish, int startPos) override { return Done(Call("playAudioClip", soundId, filePath, loop, pitch, pan, gain, publish, startPos)); }
    uint32_t stopAudioClip(int soundId) override { return Done(Call("stopAudioClip", soundId)); }
    uint32_t stopAllAudioClips() override { return Done(Call("stopAllAudioClips")); }
    uint32_t preloadAudioClip(int soundId, const char *filePath) override { return Done(Call("preloadAudioClip", soundId, filePath)); }
    uint32_t unloadAudioClip(int soundId) override { return Done(Call("unloadAudioClip", soundId)); }
    uint32_t pauseAudioClip(int soundId) override { return Done(Call("pauseAudioClip", soundId)); }
    uint32_t pauseAllAudioClips() override { return Done(Call("pauseAllAudioClips")); }
    uint32_t resumeAudioClip(int soundId) override { return Done(Call("resumeAudioClip", soundId)); }
    uint32_t resumeAllAudioClips() override { return Done(Call("resumeAllAudioClips")); }
    uint32_t getAudioClipCurrentPosition(int soundId) override { return Done(Call("getAudioClipCurrentPosition", soundId)); }
    uint32_t setAudioClipPosition(int soundId, int pos) override { return Done(Call("setAudioClipPosition", soundId, pos)); }
    uint32_t getAudioClipDuration(const char *filePath) override { return Done(Call("getAudioClipDuration", filePath)); }
    uint32_t addHiddenShareWindow(void *view) override { return Done(Call("addHiddenShareWindow", view)); }
    uint32_t removeHiddenShareWindow(void *view) override { return Done(Call("removeHiddenShareWindow", view)); }
    uint32_t removeAllHiddenShareWindows() override { return Done(Call("removeAllHiddenShareWindows")); }
    uint32_t setVideoEncodeResolutionMode(int mode) override { return Done(Call("setVideoEncodeResolutionMode", mode)); }
    uint32_t applyGSensorMode(int mode) override { return Done(Call("applyGSensorMode", mode)); }
    uint32_t setDefaultSpeakerModel(int mode) override { return Done(Call("setDefaultSpeakerModel", mode)); }
    // The parameter hides the config member, so the text shows whether a proxy record was passed,
    // and the configuration kept by initialize stays unchanged.
    uint32_t setNetProxy(bool enable, const VRTCNetProxyConfig *config) override { return Done(Call("setNetProxy", enable, config)); }
    uint32_t setAudioConfig(int level, int scene) override { return Done(Call("setAudioConfig", level, scene)); }
    uint32_t setAudioFrameRecordParameters(int sampleRate, int channel, int mode, int samplesPerCall) override { return Done(Call("setAudioFrameRecordParameters", sampleRate, channel, mode, samplesPerCall)); }
    uint32_t setVideoWaterMark(void *image, float widthRatio, float xOffset, float yOffset) override { return Done(Call("setVideoWaterMark", image, widthRatio, xOffset, yOffset)); }
    uint32_t loadModel(int modelType, const char *modelPath) override { return Done(Call("loadModel", modelType, modelPath)); }
    uint32_t unloadModel(int modelType) override { return Done(Call("unloadModel", modelType)); }
    uint32_t enableModel(int modelType, bool enable) override { return Done(Call("enableModel", modelType, enable)); }
    uint32_t createRenderer(void *param1, void *param2) override { return Done(Call("createRenderer", param1, param2)); }
    uint32_t reservedPlatformCall() override { return Done(Call("reservedPlatformCall")); }

private:
    // The common end of nearly every method. The text is stored before result is returned, so
    // failing calls are recorded like successful ones. Nothing is locked, so calls from several
    // threads at once would need their own protection.
    uint32_t Done(std::string call)
    {
        calls.push_back(std::move(call));
        return result;
    }
};

}  // namespace objc_test

#endif
