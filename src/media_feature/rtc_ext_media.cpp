// External media: the process-wide switches of external sources and
// outputs, set by service messages on the main thread and read on any
// thread.
#include "media_feature/rtc_ext_media.h"

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/media_ctrl_config.h"
#include "media_ctrl/media_ctrl_device.h"
#include "media_ctrl/media_ctrl_later.h"
#include "media_feature/rtc_ext_media_push.h"
#include "media_feature/rtc_ext_media_record.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_ext_media_state.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kTextureFormat = 5;
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaData = 2;

RtcExtMediaState g_state;

uint32_t Load(const std::atomic<uint32_t> &word)
{
    return word.load(std::memory_order_acquire);
}

void Store(std::atomic<uint32_t> &word, uint32_t value)
{
    word.store(value, std::memory_order_release);
}

// A source switch may only change while no room is in use: the error is
// posted and returned otherwise.
uint32_t CheckSourceChangeAllowed(uint32_t errorCode)
{
    if (Load(g_state.inited) == 0) {
        RTC_LOG_ERR("ext media is uninit");
    } else if (RtcServiceIsAllRoomIdle() == 0) {
        RTC_LOG_ERR("the room status is not empty!");
    } else {
        return 0;
    }
    RtcClientErrCodeMsgNotify(errorCode);
    return errorCode;
}

}  // namespace

RtcExtMediaState &RtcExtMediaGetState()
{
    return g_state;
}

void RtcExtMediaResetState()
{
    for (std::atomic<uint32_t> *word :
         {&g_state.inited, &g_state.remoteAudioOutEnable, &g_state.localVideoOutEnable,
          &g_state.remoteVideoOutEnable, &g_state.remoteDataOutEnable, &g_state.videoOutFormat,
          &g_state.videoOutFormat2, &g_state.extAudioSourceEnable, &g_state.extVideoSourceEnable,
          &g_state.extDataSourceEnable, &g_state.textureSupport, &g_state.extAudioSampleRate,
          &g_state.extAudioChannels, &g_state.videoUseTexture, &g_state.dataUseTexture,
          &g_state.pushedVideoFrames}) {
        Store(*word, 0);
    }
    g_state.audioOutCallback.store(nullptr);
    g_state.videoOutCallback.store(nullptr);
    g_state.dataOutCallback.store(nullptr);
}

extern "C" {

uint32_t RtcExtMediaInit(void)
{
    RTC_LOG_INF("RtcExtMediaInit");
    if (Load(g_state.inited) != 0) {
        RTC_LOG_WARN("ext media has inited");
        return 1;
    }
    // The three push locks exist for the whole process.
    RtcExtMediaResetState();
    Store(g_state.inited, 1);
    return 0;
}

uint32_t RtcExtMediaUnInit(void)
{
    if (Load(g_state.inited) == 0) {
        RTC_LOG_WARN("ext media is uninit");
        return 0;
    }
    RtcExtMediaResetState();
    return 0;
}

uint32_t RtcExtMediaSetAudioCapture(uint32_t enable, uint32_t sampleRate, uint32_t channels)
{
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_AUDIO_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern audio capture fail");
        return refused;
    }
    if (enable == 1) {
        Store(g_state.extAudioSampleRate, sampleRate);
        Store(g_state.extAudioChannels, channels);
        Store(g_state.extAudioSourceEnable, 1);
        RTC_LOG_INF("enabl ext audio source, sampleRate:%u, channels:%u", sampleRate, channels);
    } else {
        if (Load(g_state.extAudioSourceEnable) == 1) {
            (void)MediaCtrlCloseAudioExternal(1);
        }
        Store(g_state.extAudioSourceEnable, 0);
        Store(g_state.extAudioSampleRate, 0);
        Store(g_state.extAudioChannels, 0);
        RTC_LOG_INF("disenabl ext audio source");
        sampleRate = 0;
        channels = 0;
    }
    MediaCtrlSetExtAudioCapture(Load(g_state.extAudioSourceEnable), sampleRate, channels);
    return 0;
}

uint32_t RtcExtMediaSetVideoCapture(uint32_t enable, uint32_t format)
{
    // The texture flag follows the format even when the switch is refused.
    Store(g_state.videoUseTexture, format == kTextureFormat ? 1U : 0U);
    RTC_LOG_INF("tex2d g_extVideoUseTexture :%u", Load(g_state.videoUseTexture));
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern video capture fail");
        return refused;
    }
    RTC_LOG_INF("enabled:%u", enable);
    Store(g_state.extVideoSourceEnable, enable);
    MediaCtrlSetExtVideoCapture(enable);
    return 0;
}

uint32_t RtcExtMediaSetDataCapture(uint32_t enable, uint32_t format)
{
    Store(g_state.dataUseTexture, format == kTextureFormat ? 1U : 0U);
    RTC_LOG_INF("tex2d g_extDataUseTexture :%u", Load(g_state.dataUseTexture));
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern data capture fail");
        return refused;
    }
    RTC_LOG_INF("enabled:%u", enable);
    Store(g_state.extDataSourceEnable, enable);
    MediaCtrlSetExtDataCapture(enable);
    return 0;
}

uint32_t RtcExtMediaSetAudioConfig(uint32_t level)
{
    RTC_LOG_INF("RtcExtMediaSetAudioConfig level:%d", static_cast<int32_t>(level));
    MediaCtrlSetAudioConfig(level);
    return 0;
}

uint32_t RtcExtMediaFrameSetOutput(const void *param)
{
    const auto *out = static_cast<const RtcExtMediaFrameOutParam *>(param);
    if (out == nullptr) {
        RTC_LOG_ERR("extMediaFrameOutParam is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const auto callback = reinterpret_cast<RtcExtMediaFrameOutFunc>(out->extMediaFrameOutFun);
    const MediaFrameCallback remote = out->remoteEnable == 1 ? &RtcExtMediaRemoteFrameOutput : nullptr;
    switch (static_cast<uint32_t>(out->mediaType)) {
        case kMediaAudio:
            Store(g_state.remoteAudioOutEnable, out->remoteEnable);
            g_state.audioOutCallback.store(callback);
            MediaCtrlSetExtAudioFrameOutput(out->remoteEnable, &RtcExtMediaRemoteFrameOutput);
            return MediaCtrlSetAllRemoteAudioExtFrameOut(remote);
        case kMediaVideo: {
            Store(g_state.remoteVideoOutEnable, out->remoteEnable);
            Store(g_state.localVideoOutEnable, out->localEnable);
            Store(g_state.videoOutFormat, out->videoOutOption1);
            Store(g_state.videoOutFormat2, out->videoOutOption2);
            g_state.videoOutCallback.store(callback);
            RTC_LOG_INF("externalVideoOutput localEnable[%u], remoteEnable[%u]", out->localEnable,
                        out->remoteEnable);
            const MediaCtrlExtVideoOutSettings settings = {out->videoOutOption1, out->videoOutOption2,
                                                           out->localEnable, out->remoteEnable};
            MediaCtrlSetExtVideoFrameOutput(&settings, &RtcExtMediaLocalFrameOutput, &RtcExtMediaRemoteFrameOutput);
            return MediaCtrlSetAllRemoteVideoExtFrameOut(kMediaVideo, remote);
        }
        case kMediaData:
            Store(g_state.remoteDataOutEnable, out->remoteEnable);
            g_state.dataOutCallback.store(callback);
            MediaCtrlSetExtDataFrameOutput(out->remoteEnable, &RtcExtMediaRemoteFrameOutput);
            return MediaCtrlSetAllRemoteVideoExtFrameOut(kMediaData, remote);
        default:
            return 0;
    }
}

uint32_t RtcExtMediaSetTextureSupport(uint32_t support)
{
    if (Load(g_state.inited) == 0) {
        RTC_LOG_ERR("ext media is uninit");
        return RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL;
    }
    RTC_LOG_INF("tex2d RtcExtMediaSetTextureSupport support:%u", support);
    Store(g_state.textureSupport, support);
    return 0;
}

uint32_t RtcExtMediaGetTextureSupport(void)
{
    return Load(g_state.textureSupport);
}

uint32_t RtcExtMediaVideoExternalUseTexture(void)
{
    return Load(g_state.videoUseTexture);
}

uint32_t RtcExtMediaDataExternalUseTexture(void)
{
    return Load(g_state.dataUseTexture);
}

uint32_t RtcExtMediaIsExtAudioSourceEnable(void)
{
    return Load(g_state.extAudioSourceEnable);
}

uint32_t RtcExtMediaIsExtVideoSourceEnable(void)
{
    return Load(g_state.extVideoSourceEnable);
}

uint32_t RtcExtMediaIsExtDataSourceEnable(void)
{
    return Load(g_state.extDataSourceEnable);
}

uint32_t RtcExtMediaIsRemoteAudioOutEnable(void)
{
    return Load(g_state.remoteAudioOutEnable);
}

uint32_t RtcExtMediaIsRemoteVideoOutEnable(void)
{
    return Load(g_state.remoteVideoOutEnable);
}

uint32_t RtcExtMediaIsRemoteDataOutEnable(void)
{
    return Load(g_state.remoteDataOutEnable);
}

uint32_t RtcExtMediaGetAudioFrameLen(void)
{
    if (Load(g_state.extAudioSourceEnable) == 0) {
        return 0;
    }
    // 10 ms of 16-bit samples in every channel.
    return Load(g_state.extAudioSampleRate) / 100U * 2U * Load(g_state.extAudioChannels);
}

}  // extern "C"
