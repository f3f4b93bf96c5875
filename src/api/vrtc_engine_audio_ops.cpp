// The engine's operations on audio, mixing and effects, publishing, tests,
// proxy and settings: conversions onto the flat functions, the default
// connection or the platform glue.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "api/vrtc_engine_forward.h"
#include "api/vrtc_engine_guard.h"
#include "api/vrtc_engine_impl.h"
#include "api/vrtc_informal.h"
#include "api/vrtc_media_engine.h"
#include "api/vrtc_platform_glue.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"
#include "support/securec.h"

using namespace velora::rtc;

namespace {

constexpr uint32_t kProxyTextChars = RTC_NET_PROXY_TEXT_LEN - 1;
constexpr uint32_t kMaxUrlChars = RTC_PUBLISH_URL_LEN - 1;
constexpr uint32_t kMaxUsers = RTC_TRANSCODING_MAX_USERS;
constexpr uint32_t kMaxUrls = RTC_PUBLISH_MAX_URLS;
constexpr int kInformalType = 1;

std::mutex g_informalMutex;

// The process-wide proxy record: each call changes only what it is given.
std::mutex g_proxyMutex;
RtcNetProxyConfig g_proxy{};

// A publishing address for a log line: its query (which may carry a stream
// key) is left out.
std::string UrlForLog(const char *url)
{
    const char *query = std::strchr(url, '?');
    return query == nullptr ? std::string(url) : std::string(url, static_cast<size_t>(query - url)) + "?***";
}

// Fills the flat transcoding layout; logs each user with the id masked.
uint32_t FillTranscoding(const char *operation, const char *lineFormat, const VRTCTranscodeConfig &from,
                         RtcTransCodingConfig *to)
{
    const VRTCRtmpConfig &c = from.config;
    to->width = c.width;
    to->height = c.height;
    to->videoBitrate = c.videoBitrate;
    to->videoFramerate = c.videoFramerate;
    to->videoGop = c.videoGop;
    to->audioSampleRate = c.audioSampleRate;
    to->audioBitrate = c.audioBitrate;
    to->audioChannels = c.audioChannels;
    to->tmplate = c.tmplate;
    const auto count = static_cast<uint32_t>(from.userList.count);
    for (uint32_t i = 0; i < count; ++i) {
        const VRTCRtmpUserInfo &user = from.userList.users[i];
        RtcTransCodingUser &out = to->users[i];
        // The source holds 64 characters with or without a terminator.
        if (strncpy_s(out.userId, sizeof(out.userId), user.userId, strnlen(user.userId, sizeof(user.userId))) != 0) {
            RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, operation, __FILE__, static_cast<uint32_t>(__LINE__),
                               "userId strcpy_s fail");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        out.main = VRTCFlag(user.main);
        out.slides = VRTCFlag(user.slides);
        out.desktop = VRTCFlag(user.desktop);
        out.audio = VRTCFlag(user.audio);
        char masked[RTC_TRANSCODING_USER_ID_LEN + 1] = {};
        RtcLogGetLogFunc()("rtc", RTC_LOG_INFO, operation, __FILE__, static_cast<uint32_t>(__LINE__), lineFormat,
                           i, maskUserId(out.userId, masked, sizeof(masked)), out.main, out.slides, out.desktop,
                           out.audio);
    }
    to->userCount = count;
    return 0;
}

bool UserCountValid(const VRTCTranscodeConfig &transcode)
{
    return transcode.userList.count >= 1 && static_cast<uint32_t>(transcode.userList.count) <= kMaxUsers;
}

uint32_t CopyProxyText(const char *what, char *dest, const char *text)
{
    if (strncpy_s(dest, RTC_NET_PROXY_TEXT_LEN, text, kProxyTextChars) != 0 || std::strlen(text) > kProxyTextChars) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, "setNetProxy", __FILE__, static_cast<uint32_t>(__LINE__),
                           "%s strcpy_s fail", what);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return 0;
}

}  // namespace

uint32_t IVRTCEngineImpl::isSpeakerphoneEnabled()
{
    return VRTCGetPlatformPort().isSpeakerphoneEnabled();
}

uint32_t IVRTCEngineImpl::setSpeakerModel(int mode)
{
    return VRTCGetPlatformPort().setSpeakerModel(mode);
}

uint32_t IVRTCEngineImpl::muteLocalAudio(bool mute)
{
    return VL_RTC_MuteLocalAudio(static_cast<int32_t>(VRTCFlag(mute)));
}

uint32_t IVRTCEngineImpl::enableLocalAudioStream(bool enable)
{
    return VL_RTC_EnableLocalAudio(VRTCFlag(enable));
}

uint32_t IVRTCEngineImpl::logUpload()
{
    return VL_RTC_LogUpload();
}

uint32_t IVRTCEngineImpl::adjustRecordingVolume(int volume)
{
    return VL_RTC_AdjustRecordingVolume(static_cast<uint32_t>(volume));
}

uint32_t IVRTCEngineImpl::sendAudioSeiMsg(const char *content, uint32_t msgLen, int repeatCount)
{
    // The message content is the application's: only its length is logged.
    RTC_LOG_INF("sendAudioSeiMsg msglen=%u", msgLen);
    return VL_RTC_SendAudioSEIMsg(reinterpret_cast<const uint8_t *>(content), msgLen,
                                  static_cast<uint32_t>(repeatCount));
}

uint32_t IVRTCEngineImpl::adjustPlaybackVolume(int volume)
{
    return VL_RTC_AdjustPlaybackVolume(static_cast<uint32_t>(volume));
}

uint32_t IVRTCEngineImpl::adjustPlaybackVolume(const char *userId, int volume)
{
    return VRTCForward(defaultConnection(__func__),
                       [&](IVRTCConnectionImpl *c) { return c->adjustPlaybackVolume(userId, volume); });
}

uint32_t IVRTCEngineImpl::startPublishStream(const char *taskId, const VRTCPublishUrlList *urls,
                                             const VRTCTranscodeConfig *transcode)
{
    if (urls == nullptr || transcode == nullptr) {
        RTC_LOG_ERR("urls or user size error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("url size=%u, rtmpUserInfoList size=%d", urls->count, transcode->userList.count);
    if (urls->count < 1 || urls->count > kMaxUrls || !UserCountValid(*transcode)) {
        RTC_LOG_ERR("urls or user size error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("taskId=%s", taskId != nullptr ? taskId : "");
    RtcPublishStreamUrls flatUrls{};
    for (uint32_t i = 0; i < urls->count; ++i) {
        const char *url = urls->urls[i];
        const size_t len = strnlen(url, sizeof(urls->urls[i]));
        if (len > kMaxUrlChars || strncpy_s(flatUrls.urls[i], sizeof(flatUrls.urls[i]), url, len) != 0) {
            RTC_LOG_ERR("rtmpUserList.url strcpy_s fail");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        RTC_LOG_INF("url_%u=%s", i, UrlForLog(flatUrls.urls[i]).c_str());
    }
    flatUrls.urlCount = urls->count;
    RtcTransCodingConfig flat{};
    const uint32_t ret =
        FillTranscoding(__func__, "user_%u: userId=%s, main=%u, slides=%u, desktop=%u, audio=%u", *transcode, &flat);
    if (ret != 0) {
        return ret;
    }
    return VL_RTC_StartPublishStream(taskId, &flatUrls, &flat);
}

uint32_t IVRTCEngineImpl::updateTransCoding(const char *taskId, const VRTCTranscodeConfig *transcode)
{
    if (transcode == nullptr) {
        RTC_LOG_ERR("userIdStreamTypesList size error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("userIdStreamTypesList size=%d", transcode->userList.count);
    if (!UserCountValid(*transcode)) {
        RTC_LOG_ERR("userIdStreamTypesList size error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcTransCodingConfig flat{};
    const uint32_t ret = FillTranscoding(__func__, "userId_%u=%s, main=%u, slides=%u, desktop=%u, audio=%u",
                                         *transcode, &flat);
    if (ret != 0) {
        return ret;
    }
    return VL_RTC_UpdateTransCoding(taskId, &flat);
}

uint32_t IVRTCEngineImpl::stopPublishStream(const char *taskId)
{
    return VL_RTC_StopPublishStream(taskId);
}

uint32_t IVRTCEngineImpl::setShareComputerSound(bool enable)
{
    return setShareComputerSoundCpp(enable);
}

uint32_t IVRTCEngineImpl::setVolumeNotifyInterval(int interval)
{
    return VL_RTC_SetVolumeNotifyInterval(interval);
}

uint32_t IVRTCEngineImpl::setExternalAudioCapture(bool enable, int sampleRate, int channels)
{
    return VL_RTC_SetExternalAudioCapture(static_cast<int32_t>(VRTCFlag(enable)), sampleRate, channels);
}

uint32_t IVRTCEngineImpl::pushExternalAudioFrame(const uint8_t *data, int length)
{
    if (length < 0) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return VL_RTC_PushExternalAudioFrame(data, static_cast<uint32_t>(length));
}

uint32_t IVRTCEngineImpl::startNetworkTest(const VRTCNetworkTestConfig *config)
{
    if (config == nullptr) {
        RTC_LOG_ERR("networkTestConfig is nullptr");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcNetworkTestConfig flat{};
    if (strcpy_s(flat.userId, sizeof(flat.userId), config->userId) != 0) {
        RTC_LOG_ERR("userId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (strcpy_s(flat.roomId, sizeof(flat.roomId), config->roomId) != 0) {
        RTC_LOG_WARN("roomId strcpy_s fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (strcpy_s(flat.signature, sizeof(flat.signature), config->signature) != 0) {
        RTC_LOG_WARN("signature strcpy_s fail");
        flat.signature[0] = '\0';
    }
    flat.ctime = static_cast<uint64_t>(config->ctime);
    flat.enableUplinkTest = static_cast<uint32_t>(config->enableUplinkTest);
    flat.enableDownlinkTest = static_cast<uint32_t>(config->enableDownlinkTest);
    flat.expectedUplinkBitrate = static_cast<uint32_t>(config->expectedUplinkBitrate);
    flat.expectedDownlinkBitrate = static_cast<uint32_t>(config->expectedDownlinkBitrate);
    const uint32_t ret = VL_RTC_StartNetworkTest(&flat);
    (void)memset_s(flat.signature, sizeof(flat.signature), 0, sizeof(flat.signature));
    return ret;
}

uint32_t IVRTCEngineImpl::stopNetworkTest()
{
    return VL_RTC_StopNetworkTest();
}

uint32_t IVRTCEngineImpl::setEnableRtcStats(bool enable)
{
    return VL_RTC_EnableRtcStats(VRTCFlag(enable));
}

uint32_t IVRTCEngineImpl::enableHowlingDetect(bool enable)
{
    return VL_RTC_EnableHowlingDetect(VRTCFlag(enable));
}

uint32_t IVRTCEngineImpl::enableAudioTNR(bool enable)
{
    return VL_RTC_SetAudioTNR(static_cast<int32_t>(VRTCFlag(enable)));
}

IVRTCAudioDeviceManager *IVRTCEngineImpl::getAudioDeviceManager()
{
    return VRTCAudioDeviceManagerObject();
}

IVRTCVideoDeviceManager *IVRTCEngineImpl::getVideoDeviceManager()
{
    return VRTCVideoDeviceManagerObject();
}

IVRTCMediaEngine *IVRTCEngineImpl::getMediaEngine()
{
    return VRTCEngineGuardPeek() != nullptr ? VRTCMediaEngine() : nullptr;
}

uint32_t IVRTCEngineImpl::setParameters(const char *parameters)
{
    return VL_RTC_SetParameters(parameters);
}

uint32_t IVRTCEngineImpl::startAudioFile(const char *filePath, int publish, int cycle, int replace)
{
    return VL_RTC_StartAudioMixing(filePath, publish, replace, cycle, 0);
}

uint32_t IVRTCEngineImpl::startAudioFile(const char *filePath, int publish, int cycle, int replace, int startPos)
{
    return VL_RTC_StartAudioMixing(filePath, publish, replace, cycle, startPos);
}

uint32_t IVRTCEngineImpl::stopAudioFile()
{
    return VL_RTC_StopAudioMixing();
}

uint32_t IVRTCEngineImpl::pauseAudioFile()
{
    return VL_RTC_PauseAudioMixing();
}

uint32_t IVRTCEngineImpl::resumeAudioFile()
{
    return VL_RTC_ResumeAudioMixing();
}

uint32_t IVRTCEngineImpl::isPlayMixMyself(bool myself)
{
    return VL_RTC_IsPlayMixMyself(VRTCFlag(myself));
}

uint32_t IVRTCEngineImpl::isMixWithMicrophone(bool withMic)
{
    return VL_RTC_IsMixWithMicrophone(VRTCFlag(withMic));
}

uint32_t IVRTCEngineImpl::adjustAudioFileVolume(int volume)
{
    return VL_RTC_AdjustAudioMixingVolume(static_cast<uint32_t>(volume));
}

uint32_t IVRTCEngineImpl::adjustAudioFilePlayoutVolume(int volume)
{
    return VL_RTC_AdjustAudioMixingPlayoutVolume(static_cast<uint32_t>(volume));
}

uint32_t IVRTCEngineImpl::adjustAudioFilePublishVolume(int volume)
{
    return VL_RTC_AdjustAudioMixingPublishVolume(static_cast<uint32_t>(volume));
}

uint32_t IVRTCEngineImpl::getAudioFileVolume()
{
    return VRTCValueOrCode<int32_t>([](int32_t *v) { return VL_RTC_GetAudioMixingVolume(v); });
}

uint32_t IVRTCEngineImpl::getAudioFilePlayoutVolume()
{
    return VRTCValueOrCode<int32_t>([](int32_t *v) { return VL_RTC_GetAudioMixingPlayoutVolume(v); });
}

uint32_t IVRTCEngineImpl::getAudioFilePublishVolume()
{
    return VRTCValueOrCode<int32_t>([](int32_t *v) { return VL_RTC_GetAudioMixingPublishVolume(v); });
}

uint32_t IVRTCEngineImpl::getAudioFileDuration()
{
    return VRTCValueOrCode<uint64_t>([](uint64_t *v) { return VL_RTC_GetAudioMixingDuration(v); });
}

uint32_t IVRTCEngineImpl::getAudioFileCurrentPosition()
{
    return VRTCValueOrCode<uint64_t>([](uint64_t *v) { return VL_RTC_GetAudioMixingCurrentPosition(v); });
}

uint32_t IVRTCEngineImpl::setAudioFilePosition(uint32_t position)
{
    return VL_RTC_SetAudioMixingPosition(position);
}

uint32_t IVRTCEngineImpl::echoTest(int intervalInSeconds)
{
    return VL_RTC_StartEchoTest(intervalInSeconds);
}

uint32_t IVRTCEngineImpl::finishEchoTest()
{
    return VL_RTC_StopEchoTest();
}

uint32_t IVRTCEngineImpl::getAudioClipsVolume()
{
    return VRTCValueOrCode<uint32_t>([](uint32_t *v) { return VL_RTC_GetEffectsVolume(v); });
}

uint32_t IVRTCEngineImpl::setAudioClipsVolume(double volume)
{
    return VL_RTC_SetEffectsVolume(volume);
}

uint32_t IVRTCEngineImpl::getVolumeOfAudioClip(int soundId)
{
    return VRTCValueOrCode<uint32_t>([soundId](uint32_t *v) { return VL_RTC_GetVolumeOfEffect(soundId, v); });
}

uint32_t IVRTCEngineImpl::setVolumeOfAudioClip(int soundId, double volume)
{
    return VL_RTC_SetVolumeOfEffect(soundId, volume);
}

uint32_t IVRTCEngineImpl::playAudioClip(int soundId, const char *filePath, int loop, double pitch, double pan,
                                        double gain, int publish, int startPos)
{
    return VL_RTC_PlayEffect(soundId, filePath, loop, pitch, pan, gain, publish, startPos);
}

uint32_t IVRTCEngineImpl::stopAudioClip(int soundId)
{
    return VL_RTC_StopEffect(soundId);
}

uint32_t IVRTCEngineImpl::stopAllAudioClips()
{
    return VL_RTC_StopAllEffects();
}

uint32_t IVRTCEngineImpl::preloadAudioClip(int soundId, const char *filePath)
{
    return VL_RTC_PreloadEffect(soundId, filePath);
}

uint32_t IVRTCEngineImpl::unloadAudioClip(int soundId)
{
    return VL_RTC_UnloadEffect(soundId);
}

uint32_t IVRTCEngineImpl::pauseAudioClip(int soundId)
{
    return VL_RTC_PauseEffect(soundId);
}

uint32_t IVRTCEngineImpl::pauseAllAudioClips()
{
    return VL_RTC_PauseAllEffects();
}

uint32_t IVRTCEngineImpl::resumeAudioClip(int soundId)
{
    return VL_RTC_ResumeEffect(soundId);
}

uint32_t IVRTCEngineImpl::resumeAllAudioClips()
{
    return VL_RTC_ResumeAllEffects();
}

uint32_t IVRTCEngineImpl::getAudioClipCurrentPosition(int soundId)
{
    return VRTCValueOrCode<uint32_t>([soundId](uint32_t *v) { return VL_RTC_GetEffectCurrentPosition(soundId, v); });
}

uint32_t IVRTCEngineImpl::setAudioClipPosition(int soundId, int pos)
{
    return VL_RTC_SetEffectPosition(soundId, pos);
}

uint32_t IVRTCEngineImpl::getAudioClipDuration(const char *filePath)
{
    return VRTCValueOrCode<uint32_t>([filePath](uint32_t *v) { return VL_RTC_GetEffectDuration(filePath, v); });
}

uint32_t IVRTCEngineImpl::setDefaultSpeakerModel(int mode)
{
    return VRTCGetPlatformPort().setDefaultSpeakerModel(mode);
}

uint32_t IVRTCEngineImpl::getInformal(int type, IVRTCInformal **informal)
{
    if (informal == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    *informal = nullptr;
    if (type != kInformalType) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_informalMutex);
    IVRTCInformalImpl *object = mInformal.load();
    if (object == nullptr) {
        object = new (std::nothrow) IVRTCInformalImpl();
        if (object == nullptr) {
            return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
        }
        mInformal.store(object);
    }
    object->addRef();
    *informal = object;
    return 0;
}

uint32_t IVRTCEngineImpl::setNetProxy(bool enable, const VRTCNetProxyConfig *config)
{
    RTC_LOG_INF("setNetProxy enable=%d", enable ? 1 : 0);
    if (config == nullptr) {
        RTC_LOG_ERR("proxy config is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    // Checked and copied whole before the record changes.
    RtcNetProxyConfig next = g_proxy;
    if (config->addr != nullptr) {
        if (CopyProxyText("addr", next.addr, config->addr) != 0) {
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        next.port = config->port;
    }
    if (config->name != nullptr && CopyProxyText("name", next.name, config->name) != 0) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (config->pwd != nullptr && CopyProxyText("pwd", next.pwd, config->pwd) != 0) {
        (void)memset_s(&next, sizeof(next), 0, sizeof(next));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    next.type = VRTCFlag(enable);
    g_proxy = next;
    (void)memset_s(&next, sizeof(next), 0, sizeof(next));
    return VL_RTC_SetNetProxy(VRTCFlag(enable), &g_proxy);
}

uint32_t IVRTCEngineImpl::setAudioConfig(int level, int scene)
{
    return VL_RTC_SetAudioConfig(static_cast<uint32_t>(level), static_cast<uint32_t>(scene));
}

uint32_t IVRTCEngineImpl::setAudioFrameRecordParameters(int sampleRate, int channel, int mode, int samplesPerCall)
{
    return VL_RTC_SetRecordingAudioFrameParams(sampleRate, channel, mode, samplesPerCall);
}

uint32_t IVRTCEngineImpl::loadModel(int modelType, const char *modelPath)
{
    return VL_RTC_LoadModel(modelType, modelPath);
}

uint32_t IVRTCEngineImpl::unloadModel(int modelType)
{
    return VL_RTC_UnloadModel(static_cast<uint32_t>(modelType));
}

uint32_t IVRTCEngineImpl::enableModel(int modelType, bool enable)
{
    return VL_RTC_EnableModel(static_cast<uint32_t>(modelType), static_cast<int32_t>(VRTCFlag(enable)));
}

uint32_t IVRTCEngineImpl::reservedPlatformCall()
{
    return 0;
}
