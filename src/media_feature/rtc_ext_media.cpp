// External media: the process-wide switches of external sources and
// outputs, set by service messages on the main thread (their record and
// the reads of any thread are control_base/rtc_ext_media_state.cpp).
#include "media_feature/rtc_ext_media.h"

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_ext_media_record.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_feature/rtc_ext_media_push.h"
#include "media_feature/rtc_ext_media_source.h"
#include "support/rtc_log.h"

namespace {

// The format value that marks frames given as textures; the two capture setters below compare
// their format with it.
constexpr uint32_t kTextureFormat = 5;
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaData = 2;

RtcExtMediaState &State()
{
    return RtcExtMediaGetState();
}

// A source switch may only change while no room is in use: the error is
// posted and returned otherwise.
uint32_t CheckSourceChangeAllowed(uint32_t errorCode)
{
    // Both causes give the caller's errorCode, so the application learns which switch was refused,
    // while only the log tells whether the module was not set up or a room was in use.
    if (RtcExtMediaLoad(State().inited) == 0) {
        RTC_LOG_ERR("ext media is uninit");
    } else if (RtcServiceIsAllRoomIdle() == 0) {
        RTC_LOG_ERR("the room status is not empty!");
    } else {
        return 0;
    }
    // The notification reaches the application, and the return value lets the calling setter stop
    // before it changes its switch.
    RtcClientErrCodeMsgNotify(errorCode);
    return errorCode;
}

}  // namespace

extern "C" {

uint32_t RtcExtMediaInit(void)
{
    RTC_LOG_INF("RtcExtMediaInit");
    // A second call must not reach the reset, which would wipe switches already set by the
    // application.
    if (RtcExtMediaLoad(State().inited) != 0) {
        RTC_LOG_WARN("ext media has inited");
        return 1;
    }
    // The three push locks exist for the whole process.
    RtcExtMediaResetState();
    // Stored after the reset because the push functions test inited before they read the rest of
    // the record.
    RtcExtMediaStore(State().inited, 1);
    return 0;
}

uint32_t RtcExtMediaUnInit(void)
{
    // Releasing a module that is not set up counts as success, so a repeated call does no harm.
    if (RtcExtMediaLoad(State().inited) == 0) {
        RTC_LOG_WARN("ext media is uninit");
        return 0;
    }
    RtcExtMediaResetState();
    return 0;
}

// Only enable 1 switches the source on; other values switch it off and clear its format. The
// stored rate and channel count later decide how many bytes RtcExtMediaPushExternalAudioFrame
// needs per frame.
uint32_t RtcExtMediaSetAudioCapture(uint32_t enable, uint32_t sampleRate, uint32_t channels)
{
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_AUDIO_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern audio capture fail");
        return refused;
    }
    if (enable == 1) {
        // The format is stored before the enable flag, so the source is not marked as on while its
        // format is still the old one. With 48000 Hz and 2 channels a push then needs 480 samples
        // of 2 bytes per channel, 1920 bytes.
        RtcExtMediaStore(State().extAudioSampleRate, sampleRate);
        RtcExtMediaStore(State().extAudioChannels, channels);
        RtcExtMediaStore(State().extAudioSourceEnable, 1);
        RTC_LOG_INF("enabl ext audio source, sampleRate:%u, channels:%u", sampleRate, channels);
    } else {
        // The external audio is closed only when it had been switched on; switching off twice does
        // not close it again.
        if (RtcExtMediaLoad(State().extAudioSourceEnable) == 1) {
            (void)MediaCtrlCloseAudioExternal(1);
        }
        // The reverse order of switching on: first the flag, then the format. With rate and
        // channels at 0 the frame length works out as 0, and an audio push is refused.
        RtcExtMediaStore(State().extAudioSourceEnable, 0);
        RtcExtMediaStore(State().extAudioSampleRate, 0);
        RtcExtMediaStore(State().extAudioChannels, 0);
        RTC_LOG_INF("disenabl ext audio source");
        // The caller's values no longer count, so media control is given zeros that match the
        // stored state.
        sampleRate = 0;
        channels = 0;
    }
    MediaCtrlSetExtAudioCapture(RtcExtMediaLoad(State().extAudioSourceEnable), sampleRate, channels);
    return 0;
}

uint32_t RtcExtMediaSetVideoCapture(uint32_t enable, uint32_t format)
{
    // The texture flag follows the format even when the switch is refused.
    RtcExtMediaStore(State().videoUseTexture, format == kTextureFormat ? 1U : 0U);
    RTC_LOG_INF("tex2d g_extVideoUseTexture :%u", RtcExtMediaLoad(State().videoUseTexture));
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern video capture fail");
        return refused;
    }
    RTC_LOG_INF("enabled:%u", enable);
    // enable is stored and passed on as it came, not reduced to 0 or 1 as the audio switch is.
    RtcExtMediaStore(State().extVideoSourceEnable, enable);
    MediaCtrlSetExtVideoCapture(enable);
    return 0;
}

// Works like the video setter, including the texture flag that changes before the check. The
// stored enable value is what a texture push for screen sharing tests.
uint32_t RtcExtMediaSetDataCapture(uint32_t enable, uint32_t format)
{
    RtcExtMediaStore(State().dataUseTexture, format == kTextureFormat ? 1U : 0U);
    RTC_LOG_INF("tex2d g_extDataUseTexture :%u", RtcExtMediaLoad(State().dataUseTexture));
    const uint32_t refused = CheckSourceChangeAllowed(RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL);
    if (refused != 0) {
        RTC_LOG_ERR("set extern data capture fail");
        return refused;
    }
    RTC_LOG_INF("enabled:%u", enable);
    RtcExtMediaStore(State().extDataSourceEnable, enable);
    MediaCtrlSetExtDataCapture(enable);
    return 0;
}

uint32_t RtcExtMediaSetAudioConfig(uint32_t level)
{
    RTC_LOG_INF("RtcExtMediaSetAudioConfig level:%d", static_cast<int32_t>(level));
    MediaCtrlSetAudioConfig(level);
    return 0;
}

// Registers the application's output callback for one kind of media per call, chosen by mediaType.
// Each kind has its own callback slot, so setting one leaves the others as they were.
uint32_t RtcExtMediaFrameSetOutput(const void *param)
{
    const auto *out = static_cast<const RtcExtMediaFrameOutParam *>(param);
    if (out == nullptr) {
        RTC_LOG_ERR("extMediaFrameOutParam is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The record holds the callback in a generic form, hence the cast. A null callback is stored
    // too; frames of that kind are then dropped on output.
    const auto callback = reinterpret_cast<RtcExtMediaFrameOutFunc>(out->extMediaFrameOutFun);
    // Remote output needs remoteEnable to be exactly 1; any other value passes nullptr to the call
    // that covers all remote streams.
    const MediaFrameCallback remote = out->remoteEnable == 1 ? &RtcExtMediaRemoteFrameOutput : nullptr;
    switch (static_cast<uint32_t>(out->mediaType)) {
        case kMediaAudio:
            RtcExtMediaStore(State().remoteAudioOutEnable, out->remoteEnable);
            // The callback is in place before media control is told to deliver frames, so that the
            // first frame already finds it. The video and data cases keep the same order.
            State().audioOutCallback.store(callback);
            MediaCtrlSetExtAudioFrameOutput(out->remoteEnable, &RtcExtMediaRemoteFrameOutput);
            return MediaCtrlSetAllRemoteAudioExtFrameOut(remote);
        // The only kind that uses localEnable and the two format options; audio and data take
        // remote output alone.
        case kMediaVideo: {
            RtcExtMediaStore(State().remoteVideoOutEnable, out->remoteEnable);
            RtcExtMediaStore(State().localVideoOutEnable, out->localEnable);
            RtcExtMediaStore(State().videoOutFormat, out->videoOutOption1);
            RtcExtMediaStore(State().videoOutFormat2, out->videoOutOption2);
            State().videoOutCallback.store(callback);
            RTC_LOG_INF("externalVideoOutput localEnable[%u], remoteEnable[%u]", out->localEnable,
                        out->remoteEnable);
            const MediaCtrlExtVideoOutSettings settings = {out->videoOutOption1, out->videoOutOption2,
                                                           out->localEnable, out->remoteEnable};
            MediaCtrlSetExtVideoFrameOutput(&settings, &RtcExtMediaLocalFrameOutput, &RtcExtMediaRemoteFrameOutput);
            // Video and screen-share streams go through the same call, and the first argument
            // tells them apart.
            return MediaCtrlSetAllRemoteVideoExtFrameOut(kMediaVideo, remote);
        }
        case kMediaData:
            RtcExtMediaStore(State().remoteDataOutEnable, out->remoteEnable);
            State().dataOutCallback.store(callback);
            MediaCtrlSetExtDataFrameOutput(out->remoteEnable, &RtcExtMediaRemoteFrameOutput);
            return MediaCtrlSetAllRemoteVideoExtFrameOut(kMediaData, remote);
        // An unknown media type changes nothing and still counts as success.
        default:
            return 0;
    }
}

}  // extern "C"
