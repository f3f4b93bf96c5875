// Media control: start-up and shutdown, the event road back to the service
// and the pass-through settings.
#include <atomic>

#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/events/media_ctrl_frame_events.h"
#include "media_ctrl/config/media_ctrl_local.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/config/media_ctrl_log.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/events/media_ctrl_notify_intake.h"
#include "media_ctrl/config/media_ctrl_proxy.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Brings the media side up and down in a fixed order and rolls back a start that fails halfway.
// Media-layer events enter through MediaCtrlNotifyCallBack and go on to one registered forward
// function, while media control's own notifications leave through a second registered function.
// Both pointers and the audio scheme are process-wide atomics, so they can be set before
// MediaCtrlInit runs. The remaining functions store a setting or hand a single call to the media
// layer.
constexpr uint32_t kJavaStrategyScheme = 2;
constexpr int32_t kMinDecodeFps = 10;
constexpr int32_t kMaxDecodeFps = 30;
constexpr uint32_t kSeiRecordLen = sizeof(MediaSeiRecvInfo);

// Survive MediaCtrlUnInit: registered once by the service.
std::atomic<uint32_t> g_schemeType{0};
std::atomic<MediaCtrlMediaNotifyForwardFunc> g_forwardFunc{nullptr};
std::atomic<MediaCtrlServiceNotifyFunc> g_serviceNotify{nullptr};

// Undoes what a failed start set up, so that the service can start again.
uint32_t FailStart(uint32_t ret, bool mediaLayerUp)
{
    // True only once MEDIA_Init has succeeded, which is the case when the sockets fail. The
    // scheme, copy and MEDIA_Init failures pass false, as no media layer is running yet.
    if (mediaLayerUp) {
        (void)MEDIA_Uninit_Caller();
    }
    (void)MediaCtrlCbUnInit();
    return ret;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlInit(uint32_t enableVideo)
{
    RTC_LOG_INF("Call MediaCtrlInit");
    // A failure here returns directly, since nothing is set up yet; the later failures go through
    // FailStart, which takes the block table down again.
    const uint32_t cbRet = MediaCtrlCbInit();
    if (cbRet != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlInit err");
        return cbRet;
    }
    MediaCtrlConfigReset();
    MediaCtrlResetLocalCapture();
    MediaInitParam init{};
    init.bEnableAudio = 1;
    init.bEnableVideo = enableVideo;
    // Read after MediaCtrlConfigReset, so it takes what that call leaves in g_mediaCfg. Mode 1
    // gives 1; 0, 2 or another value gives 0.
    init.bRtpStackMode = g_mediaCfg.videoPoorNetworkMode == 1 ? 1U : 0U;
    char scheme[MEDIA_CTRL_SCHEME_NAME_LEN] = {0};
    if (MediaCtrlGetAudioScheme(g_schemeType.load(), scheme, sizeof(scheme)) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlSetAudioScheme err");
        return FailStart(MEDIA_CTRL_ERR_MEDIA, false);
    }
    const int copy = strcpy_s(init.szDeviceName, MEDIA_CTRL_SCHEME_NAME_LEN, scheme);
    if (copy != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copy);
        return FailStart(MEDIA_CTRL_ERR_GENERAL, false);
    }
    RTC_LOG_INF("mediaInitParam.szDeviceName:%s", init.szDeviceName);
    if (MEDIA_Init_Caller(&init) != 0) {
        RTC_LOG_ERR("call MediaCtrlInit err");
        return FailStart(MEDIA_CTRL_ERR_MEDIA, false);
    }
    (void)MEDIA_SetCallback_Caller(&MediaCtrlNotifyCallBack, nullptr);
    const int32_t socketRet = MEDIA_CTRL_CALL(RtcMediaSocketInit)(&MediaCtrlRecvPacketCallBack);
    if (socketRet != 0) {
        RTC_LOG_ERR("call RtcMediaSocketInit err, ret:%d", socketRet);
        // The signed socket error is handed back as unsigned, so -1 would reach the caller as
        // 4294967295 and not as a media control code.
        return FailStart(static_cast<uint32_t>(socketRet), true);
    }
    (void)MediaCtrlSetVolumeNofityInterval(0);
    return MEDIA_CTRL_OK;
}

// Each step is tried even when an earlier one failed: failures are at most logged, and the result
// is MEDIA_CTRL_OK in all cases.
uint32_t MediaCtrlUnInit(void)
{
    RTC_LOG_INF("Call MediaCtrlUnInit");
    if (MediaCtrlIsEchoTestRunning() != 0) {
        (void)MediaCtrlStopEchoTest();
    }
    // The sockets were started after the media layer and are stopped before it.
    MEDIA_CTRL_CALL(RtcMediaSocketUninit)();
    const MediaFullLogParam off{};
    uint32_t ret = MEDIA_SetMediaLog_Caller(&off);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_SetMediaLog Error=0x%x", ret);
    }
    ret = MEDIA_Uninit_Caller();
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_Uninit Error=0x%x", ret);
    }
    (void)MediaCtrlCbUnInit();
    RTC_LOG_INF("MediaCtrlUnInit leave");
    return MEDIA_CTRL_OK;
}

// Only stores the choice. MediaCtrlInit is the one reader, when it fills the device name, so a
// change made while the media layer runs waits for the next start.
void MediaCtrlSetAudioScheme(uint32_t scheme)
{
    g_schemeType.store(scheme);
    RTC_LOG_INF("MediaCtrlSetAudioScheme g_schemeType:%d", static_cast<int>(scheme));
}

uint32_t MediaCtrlGetAudioScheme(uint32_t scheme, char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Every scheme but 2 falls back to OPENSLES, so an unknown value is no error. What can fail is
    // the size: OPENSLES needs 9 bytes with its terminator and JAVASTRATEGY 13, so a size of 12
    // works for the first and fails for the second.
    const char *name = scheme == kJavaStrategyScheme ? "JAVASTRATEGY" : "OPENSLES";
    return strcpy_s(buffer, size, name) == 0 ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlSetVolumeNofityInterval(uint32_t interval)
{
    MediaAudioCaps caps{};
    // The outer mask marks the audio parameters and the inner one the notify time. The rest of
    // caps stays zero and unmarked, so another field set here needs its own mask bit as well.
    caps.uiParamMask = MEDIA_AUDIO_CAPS_PARAMS_MASK;
    caps.stAudioParams.uiParamMask = MEDIA_AUDIO_PARAM_NOTIFY_TIME_MASK;
    caps.stAudioParams.uiNotifyTime = interval;
    if (MEDIA_SetAudioCaps_Caller(&caps) != 0) {
        RTC_LOG_ERR("fail to set vol nofity volInterval:%d", static_cast<int>(interval));
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetMediaLog(const MediaCtrlLogSettings *settings)
{
    MediaFullLogParam param{};
    // The two failures stay apart for the caller: settings that cannot be converted give
    // MEDIA_CTRL_ERR_PARAM, a refusal by the media layer MEDIA_CTRL_ERR_MEDIA.
    if (MediaCtrlGetLogParam(settings, &param) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (MEDIA_SetMediaLog_Caller(&param) != 0) {
        RTC_LOG_ERR("call MEDIA_SetMediaLog fail");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

void MediaCtrlSetMediaNotifyForwardFunc(MediaCtrlMediaNotifyForwardFunc func)
{
    g_forwardFunc.store(func);
}

void MediaCtrlSetServiceNotifyCallback(MediaCtrlServiceNotifyFunc func)
{
    g_serviceNotify.store(func);
}

// Adapts the media layer's callback signature: only the record is used, and its four fields are
// passed on unpacked.
void MediaCtrlNotifyCallBack(void *, const MediaEventRecord *record, uint32_t, void *, uint32_t)
{
    if (record == nullptr) {
        RTC_LOG_ERR("MediaCtrlNotifyCallBack input param err");
        return;
    }
    MediaCtrlForwardMediaNotify(record->uiEventId, record->uiSessionId, record->pParam, record->uiParamLen);
}

void MediaCtrlForwardMediaNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t length)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // registers a new one in between.
    const MediaCtrlMediaNotifyForwardFunc func = g_forwardFunc.load();
    if (func == nullptr) {
        return;
    }
    // A statistics event is copied at its record's fixed size: without a
    // record there is nothing to copy.
    if (param == nullptr && MediaCtrlNotifyBulkySize(eventId) != 0) {
        RTC_LOG_ERR("MediaCtrlForwardMediaNotify event %u without its record dropped", eventId);
        return;
    }
    (void)func(eventId, sessionId, param, length);
}

void MediaCtrlNotifyService(uint32_t type, uint32_t value, void *data, uint32_t length)
{
    // Room handle -1 marks a notification that is tied to no room.
    MediaCtrlNotifyServiceEx(type, -1, value, data, length);
}

void MediaCtrlNotifyServiceEx(uint32_t type, int32_t roomHandle, uint32_t value, void *data, uint32_t length)
{
    // Without a registered function the notification is dropped silently;
    // MediaCtrlHasServiceNotify lets a caller find that out beforehand.
    const MediaCtrlServiceNotifyFunc func = g_serviceNotify.load();
    if (func != nullptr) {
        (void)func(type, roomHandle, value, data, length);
    }
}

uint32_t MediaCtrlHasServiceNotify(void)
{
    return g_serviceNotify.load() != nullptr ? 1U : 0U;
}

void MediaCtrlSeiSendResultNotify(void *param, uint32_t length)
{
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_SEI_SENT, 0, param, length);
}

// The received-SEI record is reported whole (512 bytes); a shorter payload
// would be read past its end, so it is dropped.
void MediaCtrlSeiRecvNotify(void *param, uint32_t length)
{
    if (param == nullptr || length < kSeiRecordLen) {
        RTC_LOG_ERR("MediaCtrlSeiRecvNotify payload of %u bytes dropped", length);
        return;
    }
    // The record's size is reported, not the received length, so a longer payload is cut to one
    // record.
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_SEI_RECEIVED, 0, param, kSeiRecordLen);
}

uint32_t MediaCtrlSetMaxDecodeFrame(int32_t maxFrame)
{
    // Both bounds are allowed: 10 and 30 pass, 9 and 31 are refused. The check also keeps negative
    // rates away from the unsigned cast below.
    if (maxFrame < kMinDecodeFps || maxFrame > kMaxDecodeFps) {
        RTC_LOG_ERR("MediaCtrlSetMaxDecodeFrame invalid frame rate:%d", maxFrame);
        return MEDIA_CTRL_ERR_PARAM;
    }
    g_mediaCfg.maxDecodeFrameRate = static_cast<uint32_t>(maxFrame);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetNetworkTest(const char *roomId, uint32_t flag)
{
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = MediaCtrlCbBlockFromRoomId(roomId, &block);
    // Only the unknown room keeps its own code; other lookup failures come back as
    // MEDIA_CTRL_ERR_PARAM. The flag is stored in the block, so the room must already have one.
    if (ret == MEDIA_CTRL_ERR_NO_ROOM) {
        RTC_LOG_ERR("mediaCtrlCbId not exist for roomId:%s", roomId);
        return ret;
    }
    if (ret != MEDIA_CTRL_OK || block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    block->networkTest = flag;
    return MEDIA_CTRL_OK;
}

void MediaCtrlSetNetworkTestBitrate(uint32_t uplink, uint32_t downlink)
{
    // Both bitrates are process-wide, unlike the network-test flag, which belongs to one room.
    // They are stored unchecked.
    g_mediaCfg.networkTestUpBitrate = uplink;
    g_mediaCfg.networkTestDownBitrate = downlink;
}

void MediaCtrlSetVideoEncodeResolutionMode(uint32_t mode)
{
    g_mediaCfg.videoEncodeResolutionMode = mode;
}

void MediaCtrlResetRoomAudioExtState(void)
{
    MediaCtrlResetAudioExtState();
}

uint32_t MediaCtrlSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    // The media layer's own result is returned unchanged, here and in the pass-through calls below
    // that return one.
    return MEDIA_AudioSendAudioSEIMsg_Caller(data, length, repeatCount);
}

uint32_t MediaCtrlSetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channel, int32_t mode,
                                                   int32_t samplesPerCall)
{
    return MEDIA_SetRecordingAudioFrameParameters_Caller(sampleRate, channel, mode, samplesPerCall);
}

void MediaCtrlSetNeedProxy(uint32_t enable)
{
    MEDIA_CTRL_CALL(RtcMediaSetNeedProxy)(enable);
}

uint32_t MediaCtrlSetScenario(uint32_t scenario)
{
    return MEDIA_SetScenario_Caller(scenario);
}

uint32_t MediaCtrlAdjustPlaybackVolume(uint32_t volume)
{
    // No range is checked on this side; the volume goes to the media layer as given.
    return MEDIA_AdjustPlaybackVolume_Caller(volume);
}

uint32_t MediaCtrlAdjustRecordingVolume(uint32_t volume)
{
    return MEDIA_AdjustRecordingVolume_Caller(volume);
}

}  // extern "C"
