// Flat functions of one room connection's remote media and settings: the
// remote views, which remote audio and video is heard or seen, stream-type
// preferences, media processing, encryption, rejoin, packet notification
// and the local user's display name. Every request is posted to the main
// thread with the room handle; a handle that is not live is refused first.
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_hooks.h"
#include "flat_api/rtc_api_record_json.h"

namespace {

using namespace rtc_api;

// Upper bound, itself allowed, for the topNVoice argument; the lower bound of 1 is written at the
// check.
constexpr uint32_t kMaxTopNVoice = 17;
// Counts characters without the terminator, so a user id of full length takes 65 bytes when sent.
constexpr size_t kMaxUserIdLen = 64;
// Also excludes the terminator. Unlike a user id, a name is sent without one, so its payload is at
// most 256 bytes.
constexpr size_t kMaxUserNameLen = 256;
// The limit is in seconds, the caller's unit; the message itself carries milliseconds.
constexpr int32_t kMaxPacketNotifySeconds = 60;
constexpr uint32_t kMsPerSecond = 1000;

// Argument object of the two view-binding calls; never reads more entries
// than one request may bind.
RtcJson *ViewArgs(RtcRoomHandle handle, uint32_t counts, const RtcRemoteViewInfo *viewInfo)
{
    // counts arrives here unchecked, because the range test sits in SetupViews. Only the number of
    // entries read is limited: the "counts" value still shows what the caller passed, even when
    // the request is refused for it.
    const uint32_t read = counts < RTC_MAX_REMOTE_VIEWS ? counts : RTC_MAX_REMOTE_VIEWS;
    return Struct("handle", Num(handle), "counts", Num(counts), "viewInfo",
                  RtcRemoteViewInfoArrayToJson(static_cast<int32_t>(read), viewInfo));
}

// 0 when the user id text holds 1 to 64 characters.
bool UserIdLengthOk(const char *userId)
{
    if (userId == nullptr) {
        return false;
    }
    // Looking at one character past the limit is enough to tell a full id from one that is too
    // long, without scanning the rest. An id of 64 characters gives 64 and passes, one of 200
    // gives 65 and is refused, and an empty one gives 0 and is refused.
    const size_t len = strnlen(userId, kMaxUserIdLen + 1);
    return len >= 1 && len <= kMaxUserIdLen;
}

// Posts a request that carries one value.
uint32_t PostValue(uint32_t msgId, RtcRoomHandle handle, uint32_t value)
{
    // The value takes the first of the three value slots, the other two stay 0 and there is no
    // payload. The value is sent as given, so a range check, where one is needed, belongs before
    // this call.
    return RtcServiceMsgAsynSendWithHandle(msgId, handle, value, 0, 0, nullptr, 0);
}

// Posts a request with a user id (sent with its terminator).
uint32_t PostUserId(uint32_t msgId, RtcRoomHandle handle, uint32_t value, const char *userId)
{
    // strlen needs a non-null, terminated text, so callers must check the id first, with
    // UserIdLengthOk or JudgeValidUserid. The added 1 covers the terminator: "abc" is sent as 4
    // bytes.
    return RtcServiceMsgAsynSendWithHandle(msgId, handle, value, 0, 0, userId,
                                           static_cast<uint32_t>(strlen(userId) + 1));
}

}  // namespace

extern "C" {

// Every view must be set unless remote video goes to the application's
// external output.
static bool JudgeValidView(const RtcRemoteViewInfo *viewInfo, uint32_t counts)
{
    // With the external output on, entries with a null view are accepted and the list is not
    // looked at.
    if (RtcApiGetHooks()->extMediaIsRemoteVideoOutEnable() != 0) {
        return true;
    }
    // Reads counts entries, so SetupViews must already have limited counts and ruled out a null
    // list. The first entry without a view refuses the whole request, and the log names its index.
    for (uint32_t i = 0; i < counts; ++i) {
        if (viewInfo[i].view == nullptr) {
            RTC_LOG_ERR("i:%u, view is null", i);
            return false;
        }
    }
    return true;
}

// The checks and the request shared by the two view-binding calls.
static uint32_t SetupViews(const char *func, const char *api, uint32_t msgId, RtcRoomHandle handle, uint32_t counts,
                           const RtcRemoteViewInfo *viewInfo)
{
    // func is the __func__ of the calling function, passed down so that the handle check and the
    // log lines name that caller and not this shared helper. api is the public name shown in the
    // final log line.
    const uint32_t check = RtcApiCheckHandle(func, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Too many views has an error code of its own, apart from the general parameter error. The
    // test also comes before anything walks the list, which keeps the loop in JudgeValidView
    // within the limit.
    if (counts > RTC_MAX_REMOTE_VIEWS) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "set all remote view error, counts = %u", counts);
        return RTC_ERR_CODE_MAX_REMOTE_VIEWS;
    }
    // A null list is fine when counts is 0, so a request for no views needs no array.
    if (counts != 0 && viewInfo == nullptr) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "invalid param, viewInfo is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Must follow the null test above, because JudgeValidView indexes the list.
    if (counts != 0 && !JudgeValidView(viewInfo, counts)) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "view is invalid param");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_API_LOG(func, RTC_LOG_INFO, "%s interface called, counts[%u]", api, counts);
    // With counts 0 the payload is null and its length 0, even if the caller passed a list.
    // Otherwise the length covers exactly the entries checked above, for example three times the
    // record size for three views. This uses the Syn sender, while the mute and mode requests
    // below use the Asyn one.
    return RtcServiceMsgSynSendWithHandle(msgId, handle, counts, 0, 0, counts == 0 ? nullptr : viewInfo,
                                          counts * static_cast<uint32_t>(sizeof(RtcRemoteViewInfo)), nullptr,
                                          nullptr, nullptr);
}

static uint32_t VL_RTC_SetupAllRemoteView_Real(RtcRoomHandle handle, uint32_t counts,
                                               const RtcRemoteViewInfo *viewInfo)
{
    // __func__ has to be taken here, since inside SetupViews it would yield the helper's name.
    return SetupViews(__func__, "VL_RTC_SetupAllRemoteView", RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW, handle, counts,
                      viewInfo);
}

uint32_t VL_RTC_SetupAllRemoteView(RtcRoomHandle handle, uint32_t counts, const RtcRemoteViewInfo *viewInfo)
{
    return RtcApiCall(
        __func__, [&] { return ViewArgs(handle, counts, viewInfo); },
        [&] { return VL_RTC_SetupAllRemoteView_Real(handle, counts, viewInfo); });
}

static uint32_t VL_RTC_SetupAllRemoteViewForBatch_Real(RtcRoomHandle handle, uint32_t counts,
                                                       const RtcRemoteViewInfo *viewInfo)
{
    // Differs from the call for all views only in the message id and the logged name; the checks
    // and the payload layout are the same.
    return SetupViews(__func__, "VL_RTC_SetupAllRemoteViewForBatch", RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW_FOR_BATCH,
                      handle, counts, viewInfo);
}

uint32_t VL_RTC_SetupAllRemoteViewForBatch(RtcRoomHandle handle, uint32_t counts, const RtcRemoteViewInfo *viewInfo)
{
    // ViewArgs gets the same raw arguments as the real function, which is why it does its own
    // limiting.
    return RtcApiCall(
        __func__, [&] { return ViewArgs(handle, counts, viewInfo); },
        [&] { return VL_RTC_SetupAllRemoteViewForBatch_Real(handle, counts, viewInfo); });
}

static uint32_t VL_RTC_SetRemoteAudioTopNVoice_Real(RtcRoomHandle handle, uint32_t topNVoice)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetRemoteAudioTopNVoice interface called");
    // Accepts 1 to 17 with both ends included: 0 and 18 are refused, and no message is sent for
    // them.
    if (topNVoice < 1 || topNVoice > kMaxTopNVoice) {
        RTC_LOG_ERR("invalid input param, topNVoice:%u", topNVoice);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The number travels as the first value with no payload. Like the view calls, and unlike the
    // other settings here, it goes through the Syn sender.
    return RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_SET_TOP_N_VOICE, handle, topNVoice, 0, 0, nullptr, 0,
                                          nullptr, nullptr, nullptr);
}

uint32_t VL_RTC_SetRemoteAudioTopNVoice(RtcRoomHandle handle, uint32_t topNVoice)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "topNVoice", Num(topNVoice)); },
        [&] { return VL_RTC_SetRemoteAudioTopNVoice_Real(handle, topNVoice); });
}

static uint32_t VL_RTC_MuteRemoteAudio_Real(RtcRoomHandle handle, const char *userId, uint32_t muted)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_MuteRemoteAudio interface called");
    // Refuses a null, empty or overlong id. This has to happen before PostUserId, which measures
    // the text without a limit.
    if (!UserIdLengthOk(userId)) {
        RTC_LOG_ERR("invalide input param");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The flag goes in the value slot and the id is the payload, so one message carries both.
    return PostUserId(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MUTE, handle, muted, userId);
}

uint32_t VL_RTC_MuteRemoteAudio(RtcRoomHandle handle, const char *userId, uint32_t muted)
{
    // Only the trace arguments use the masked id; the real function receives the text as given,
    // because the request needs it to name the user.
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "muted", Num(muted)); },
        [&] { return VL_RTC_MuteRemoteAudio_Real(handle, userId, muted); });
}

static uint32_t VL_RTC_MuteAllRemoteAudio_Real(RtcRoomHandle handle, uint32_t muted)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_MuteAllRemoteAudio interface called, muted[%u]", muted);
    // Without a user id the flag is the whole request, so it needs nothing beyond the live handle.
    // It is passed on without being reduced to 0 or 1.
    return PostValue(RTC_SERVICE_MSG_SET_ALL_REMOTE_AUDIO_MUTE, handle, muted);
}

uint32_t VL_RTC_MuteAllRemoteAudio(RtcRoomHandle handle, uint32_t muted)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "muted", Num(muted)); },
        [&] { return VL_RTC_MuteAllRemoteAudio_Real(handle, muted); });
}

static uint32_t VL_RTC_EnableTopThreeAudioMode_Real(RtcRoomHandle handle, uint32_t enabled)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_EnableTopThreeAudioMode interface called, enabled[%u]", enabled);
    // Here too the flag is forwarded unchanged; only the handle can cause a refusal before the
    // message is sent.
    return PostValue(RTC_SERVICE_MSG_SET_TOP_THREE_AUDIO_MODE, handle, enabled);
}

uint32_t VL_RTC_EnableTopThreeAudioMode(RtcRoomHandle handle, uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableTopThreeAudioMode_Real(handle, enabled); });
}

static uint32_t VL_RTC_SetRemoteAudioMode_Real(RtcRoomHandle handle, uint32_t mode)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetRemoteAudioMode interface called, mode[%u]", mode);
    // The mode is not compared with a list of known modes here, so an unknown number is posted
    // like any other.
    return PostValue(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MODE, handle, mode);
}

uint32_t VL_RTC_SetRemoteAudioMode(RtcRoomHandle handle, uint32_t mode)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "mode", Num(mode)); },
        [&] { return VL_RTC_SetRemoteAudioMode_Real(handle, mode); });
}

static uint32_t VL_RTC_MuteRemoteVideo_Real(RtcRoomHandle handle, const char *userId, uint32_t muted)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Logged before the id is checked, so a call refused for its user id still leaves this line,
    // followed by the error. The id itself is not written to the log.
    RTC_LOG_INF("VL_RTC_MuteRemoteVideo interface called, muted[%u]", muted);
    if (!UserIdLengthOk(userId)) {
        RTC_LOG_ERR("invalide input param");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Same message layout as for muting one user's audio, with the flag as value and the id as
    // payload; only the message id tells the two apart.
    return PostUserId(RTC_SERVICE_MSG_SET_REMOTE_VIDEO_MUTE, handle, muted, userId);
}

uint32_t VL_RTC_MuteRemoteVideo(RtcRoomHandle handle, const char *userId, uint32_t muted)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "muted", Num(muted)); },
        [&] { return VL_RTC_MuteRemoteVideo_Real(handle, userId, muted); });
}

static uint32_t VL_RTC_MuteAllRemoteVideo_Real(RtcRoomHandle handle, uint32_t muted)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_MuteAllRemoteVideo interface called, muted[%u]", muted);
    // Carries no user id, unlike the request for a single user's video, and has a message id of
    // its own.
    return PostValue(RTC_SERVICE_MSG_SET_ALL_REMOTE_VIDEO_MUTE, handle, muted);
}

uint32_t VL_RTC_MuteAllRemoteVideo(RtcRoomHandle handle, uint32_t muted)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "muted", Num(muted)); },
        [&] { return VL_RTC_MuteAllRemoteVideo_Real(handle, muted); });
}

static uint32_t VL_RTC_SetMediaProcessEnable_Real(RtcRoomHandle handle, const RtcMediaProcessEnableParam *param)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Must come before the log line below, which already reads the record's fields.
    if (param == nullptr) {
        RTC_LOG_ERR("invalid param, param is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetMediaProcessEnable interface called, handle[%u], type:[%d], pre[%u], post[%u]",
                static_cast<uint32_t>(handle), param->type, param->preEnable, param->postEnable);
    // The record itself is the payload and the three value slots stay 0, so the receiver finds the
    // type and both flags only in the record.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_MEDIA_PROCESS_ENABLE, handle, 0, 0, 0, param,
                                           sizeof(*param));
}

uint32_t VL_RTC_SetMediaProcessEnable(RtcRoomHandle handle, const RtcMediaProcessEnableParam *param)
{
    return RtcApiCall(
        __func__,
        [&] {
            // This function does not pass through the null check of the real function, so it tests
            // param before each field. With a null param the three keys are still given, each with
            // a null value.
            return Struct("handle", Num(handle), "param->type", param == nullptr ? nullptr : Num(param->type),
                          "param->preEnable", param == nullptr ? nullptr : Num(param->preEnable),
                          "param->postEnable", param == nullptr ? nullptr : Num(param->postEnable));
        },
        [&] { return VL_RTC_SetMediaProcessEnable_Real(handle, param); });
}

static uint32_t VL_RTC_SetPriorRemoteVideoStreamType_Real(RtcRoomHandle handle, uint32_t type)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetPriorRemoteVideoStreamType interface called, type: %u", type);
    // Sends the type without a user id, under the message for the default. The preference for one
    // user goes through VL_RTC_SetRemoteVideoStreamType, which adds the id.
    return PostValue(RTC_SERVICE_MSG_SET_DEFAULT_REMOTE_STREAM_TYPE, handle, type);
}

uint32_t VL_RTC_SetPriorRemoteVideoStreamType(RtcRoomHandle handle, uint32_t type)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "type", Num(type)); },
        [&] { return VL_RTC_SetPriorRemoteVideoStreamType_Real(handle, type); });
}

static uint32_t VL_RTC_SetRemoteVideoStreamType_Real(RtcRoomHandle handle, const char *userId, uint32_t type)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // This call checks the id with JudgeValidUserid instead of the local UserIdLengthOk used by
    // the mute calls. It still has to come before PostUserId, which needs a usable text.
    if (JudgeValidUserid(userId) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("Invalid userId");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetRemoteVideoStreamType interface called, type: %u", type);
    // The stream type takes the value slot that holds the muted flag in the mute requests, and is
    // not range-checked here.
    return PostUserId(RTC_SERVICE_MSG_SET_USER_REMOTE_STREAM_TYPE, handle, type, userId);
}

uint32_t VL_RTC_SetRemoteVideoStreamType(RtcRoomHandle handle, const char *userId, uint32_t type)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "type", Num(type)); },
        [&] { return VL_RTC_SetRemoteVideoStreamType_Real(handle, userId, type); });
}

static uint32_t VL_RTC_SetRemoteVideoAdjustResolution_Real(RtcRoomHandle handle, uint32_t enable)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetRemoteVideoAdjustResolution interface called, enable[%u]", enable);
    // The setting is a single value for the whole room connection, with no user id attached.
    return PostValue(RTC_SERVICE_MSG_SET_REMOTE_VIDEO_ADJUST_RES, handle, enable);
}

uint32_t VL_RTC_SetRemoteVideoAdjustResolution(RtcRoomHandle handle, uint32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enable", Num(enable)); },
        [&] { return VL_RTC_SetRemoteVideoAdjustResolution_Real(handle, enable); });
}

static uint32_t VL_RTC_DisableRejoinRoom_Real(RtcRoomHandle handle, uint32_t disable)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_DisableRejoinRoom interface called, disable[%u]", disable);
    // The value keeps the sense of the argument: nonzero stands for disabling. It is not turned
    // into an "enable" flag on the way, so the receiver must read it the same way round.
    return PostValue(RTC_SERVICE_MSG_DISABLE_REJOIN_ROOM, handle, disable);
}

uint32_t VL_RTC_DisableRejoinRoom(RtcRoomHandle handle, uint32_t disable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "disable", Num(disable)); },
        [&] { return VL_RTC_DisableRejoinRoom_Real(handle, disable); });
}

static uint32_t VL_RTC_SetDefaultMuteAllRemoteVideoStreams_Real(RtcRoomHandle handle, uint32_t enable)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetDefaultMuteAllRemoteVideoStreams interface called, enable[%u]", enable);
    // Uses a message of its own, separate from RTC_SERVICE_MSG_SET_ALL_REMOTE_VIDEO_MUTE, so
    // setting the default and muting all video now remain two different requests.
    return PostValue(RTC_SERVICE_MSG_SET_DEFAULT_MUTE_ALL_REMOTE_VIDEO, handle, enable);
}

uint32_t VL_RTC_SetDefaultMuteAllRemoteVideoStreams(RtcRoomHandle handle, uint32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enable", Num(enable)); },
        [&] { return VL_RTC_SetDefaultMuteAllRemoteVideoStreams_Real(handle, enable); });
}

static uint32_t VL_RTC_EnableEncryption_Real(RtcRoomHandle handle, uint32_t enable)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_EnableEncryption interface called, enable[%u]", enable);
    // Only the switch is sent here. The record for external encryption has its own call and
    // message below.
    return PostValue(RTC_SERVICE_MSG_ENABLE_ENCRYPTION, handle, enable);
}

uint32_t VL_RTC_EnableEncryption(RtcRoomHandle handle, uint32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enable", Num(enable)); },
        [&] { return VL_RTC_EnableEncryption_Real(handle, enable); });
}

static uint32_t VL_RTC_SetExtEncryptionConfig_Real(RtcRoomHandle handle, const RtcExtEncryptionConfig *config)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Has to precede the log line, which reads a field of the record.
    if (config == nullptr) {
        RTC_LOG_ERR("invalid param, config is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Logs the switch alone; the other contents of the encryption record are kept out of this
    // line.
    RTC_LOG_INF("VL_RTC_SetExtEncryptionConfig interface called, enable[%d]",
                static_cast<int32_t>(config->enableExtEncrypt));
    // The length is that of the record itself, so only the bytes inside the structure are
    // described by the payload, not anything a field might point to.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_EXT_ENCRYPTION_CONFIG, handle, 0, 0, 0, config,
                                           sizeof(*config));
}

uint32_t VL_RTC_SetExtEncryptionConfig(RtcRoomHandle handle, const RtcExtEncryptionConfig *config)
{
    // The record is turned into JSON by its own helper, which receives the pointer as given, since
    // the null check is in the real function.
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "config", RtcExtEncryptionConfigToJson(config)); },
        [&] { return VL_RTC_SetExtEncryptionConfig_Real(handle, config); });
}

static uint32_t VL_RTC_EnableStreamRecvPacketNotify_Real(RtcRoomHandle handle, uint32_t enable, int32_t interval)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_EnableStreamRecvPacketNotify interface called, enable[%u], time interval[%d]", enable,
                interval);
    // The range of 1 to 60 seconds applies whatever enable says, so turning the notification off
    // also needs a valid interval. Testing the signed value first keeps a negative number from
    // becoming a huge one in the cast below.
    if (interval < 1 || interval > kMaxPacketNotifySeconds) {
        RTC_LOG_ERR("time interval is not support");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // enable is the first value and the interval the second, converted to milliseconds: 5 seconds
    // is sent as 5000. The largest accepted interval gives 60000, so the multiplication cannot
    // overflow.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_ENABLE_STREAM_RECV_PACKET_NOTIFY, handle, enable,
                                           static_cast<uint32_t>(interval) * kMsPerSecond, 0, nullptr, 0);
}

uint32_t VL_RTC_EnableStreamRecvPacketNotify(RtcRoomHandle handle, uint32_t enable, int32_t interval)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "enable", Num(enable), "interval", Num(interval)); },
        [&] { return VL_RTC_EnableStreamRecvPacketNotify_Real(handle, enable, interval); });
}

static uint32_t VL_RTC_ChangeUserName_Real(RtcRoomHandle handle, const char *userName)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_ChangeUserName interface called");
    // Null is refused, but an empty name is not: it passes and is sent as a null payload of length
    // 0.
    if (userName == nullptr) {
        RTC_LOG_ERR("invalid param, userName is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Stops one character past the limit, so 257 means "too long" whatever the real length is. A
    // name of 256 characters still passes. The limit counts bytes, so a name in a multi-byte
    // encoding reaches it with fewer visible characters.
    const size_t len = strnlen(userName, kMaxUserNameLen + 1);
    if (len > kMaxUserNameLen) {
        RTC_LOG_ERR("userName length is too long");
        // An overlong name is reported twice: through this notification with its own error code,
        // and to the caller as a parameter error. A null name gets only the return value.
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The name travels without its terminator.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_UPDATE_USERNAME, handle, 0, 0, 0,
                                           len == 0 ? nullptr : userName, static_cast<uint32_t>(len));
}

uint32_t VL_RTC_ChangeUserName(RtcRoomHandle handle, const char *userName)
{
    // The display name is masked for the trace in the same way as the user ids, while the request
    // carries the full text.
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "userName", MaskedText(userName)); },
        [&] { return VL_RTC_ChangeUserName_Real(handle, userName); });
}

}  // extern "C"
