// Media control: volumes, mutes, signal scales, routes, the audio engine
// switches, the external audio state and the remote frame outputs.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

// Goes into iOutputSamplesPerSec together with a channel count of 1, so the external output is
// asked for as mono at 48000 samples per second.
constexpr int32_t kExtOutputRate = 48000;
// Value of remoteAudioMode in which the global playback scale is also copied into the gain of each
// stream in use. In other modes the room is only told to update.
constexpr uint32_t kSubscribedMode = 1;
// Update kind handed to MediaCtrlUpdateAudioDownStream when a gain has changed.
constexpr uint32_t kUpdateStreamMode = 2;

// Must pass before SideMask or the recording/playback branches are used. They treat whatever is
// not recording as playback, so an unchecked type would read or change the speaker side.
bool IsAudioType(uint32_t type)
{
    return type == MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK || type == MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING;
}

// Recording maps to the microphone fields, playback to the speaker fields.
uint32_t SideMask(uint32_t type)
{
    return type == MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING ? MEDIA_AUDIO_IN_MASK : MEDIA_AUDIO_OUT_MASK;
}

// The volume (capsMask 0x10) or mute state (0x20) of one side.
uint32_t QueryAudioSide(uint32_t type, uint32_t capsMask, uint32_t *value, const char *failText)
{
    if (!IsAudioType(type)) {
        RTC_LOG_ERR("invalid device type:%u", type);
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (value == nullptr) {
        RTC_LOG_ERR("invalid input param, volume is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Starts zeroed, which leaves the session id at 0: volume and mute are read for the same
    // session that the setters write to through GlobalCaps.
    MediaAudioCapsInfo info{};
    info.uiParamMask = capsMask;
    // Two masks are understood here. Whatever is not the volume mask is handled as mute, so a
    // third kind of query needs its own branch both here and where the value is read back.
    const bool volume = capsMask == MEDIA_AUDIO_CAPS_VOLUME_MASK;
    (volume ? info.stAudioVolume.uiParamMask : info.stAudioMute.uiParamMask) = SideMask(type);
    // The record is both request and answer: the masks say which block and which side are wanted,
    // and the values are read from the same record afterwards.
    const uint32_t ret = MEDIA_GetAudioCaps_Caller(&info);
    if (ret != 0) {
        // failText is used as the format string, so it must take the device type as %u and then
        // the result as %d, in that order.
        RTC_LOG_ERR(failText, type, static_cast<int>(ret));
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    const bool recording = type == MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING;
    // The output is written only after a successful read; on each error path the caller's variable
    // keeps its old content.
    if (volume) {
        *value = recording ? info.stAudioVolume.uiInVolume : info.stAudioVolume.uiOutVolume;
    } else {
        *value = recording ? info.stAudioMute.bMicMute : info.stAudioMute.bSpkMute;
    }
    return MEDIA_CTRL_OK;
}

// Base of the audio set requests in this file: session 0, one or more block bits in the outer
// mask, all else zero. A block has its own inner uiParamMask as well, which the caller fills in to
// name the fields it means. The two route values and the route manager switch sit directly in the
// record and need just the outer bit.
MediaAudioCaps GlobalCaps(uint32_t mask)
{
    MediaAudioCaps caps{};
    caps.uiSessionID = 0;
    caps.uiParamMask = mask;
    return caps;
}

// Sends one field of the stAudioParams block. paramMask and the field written by fill must belong
// together, because the mask is what marks the field as meant. fill is a plain function pointer,
// so a lambda passed here cannot capture; the value travels as its argument instead. The media
// layer's own result comes back unmapped, and each caller decides whether to translate it.
uint32_t SendParams(uint32_t paramMask, void (*fill)(MediaAudioParams &, uint32_t), uint32_t value)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_PARAMS_MASK);
    caps.stAudioParams.uiParamMask = paramMask;
    fill(caps.stAudioParams, value);
    return MEDIA_SetAudioCaps_Caller(&caps);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetAudioVolume(uint32_t type, uint32_t volume)
{
    RTC_LOG_INF("Call MediaCtrlSetAudioVolume, deviceType:%u, volume:%u", type, volume);
    return MediaCtrlSetAudioVolumeProc(type, volume);
}

// The null check here gives a log line naming this call. QueryAudioSide checks again, because the
// Proc form can also be called directly.
uint32_t MediaCtrlGetAudioVolume(uint32_t type, uint32_t *volume)
{
    RTC_LOG_INF("Call MediaCtrlGetAudioVolume, deviceType:%u", type);
    if (volume == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetAudioVolume input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlGetAudioVolumeProc(type, volume);
}

uint32_t MediaCtrlSetAudioMute(uint32_t type, uint32_t mute)
{
    RTC_LOG_INF("Call MediaCtrlSetAudioMute, deviceType:%u, mute:%u", type, mute);
    return MediaCtrlSetAudioMuteProc(type, mute);
}

uint32_t MediaCtrlGetAudioMute(uint32_t type, uint32_t *mute)
{
    RTC_LOG_INF("Call MediaCtrlGetAudioMute, deviceType:%u", type);
    if (mute == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetAudioMute input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlGetAudioMuteProc(type, mute);
}

// Selects one side through the inner mask, so the other side's volume field, which is zero in the
// record, is not marked as a change.
uint32_t MediaCtrlSetAudioVolumeProc(uint32_t type, uint32_t volume)
{
    if (!IsAudioType(type)) {
        RTC_LOG_ERR("invalid device type:%u", type);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_VOLUME_MASK);
    caps.stAudioVolume.uiParamMask = SideMask(type);
    // Only the low eight bits are sent: 100 stays 100, while 300 (0x12C) goes out as 44 (0x2C).
    // The error log below prints the value as the caller gave it.
    const auto low = static_cast<uint8_t>(volume & 0xFFU);
    if (type == MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING) {
        caps.stAudioVolume.uiInVolume = low;
    } else {
        caps.stAudioVolume.uiOutVolume = low;
    }
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio volume, ret:%d, deviceType:%d, volume:%u", static_cast<int>(ret),
                    static_cast<int>(type), volume);
        // The media layer's code ends in the log; callers get one fixed code for each refusal.
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAudioVolumeProc(uint32_t type, uint32_t *volume)
{
    return QueryAudioSide(type, MEDIA_AUDIO_CAPS_VOLUME_MASK, volume, "failed to get volume! device type:%u, ret:%d");
}

// Works like the volume setter with the mute block. The mute value is passed on as given, without
// being reduced to 0 or 1.
uint32_t MediaCtrlSetAudioMuteProc(uint32_t type, uint32_t mute)
{
    if (!IsAudioType(type)) {
        RTC_LOG_ERR("invalid device type:%u", type);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_MUTE_MASK);
    caps.stAudioMute.uiParamMask = SideMask(type);
    if (type == MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING) {
        caps.stAudioMute.bMicMute = mute;
    } else {
        caps.stAudioMute.bSpkMute = mute;
    }
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio mute, ret:%d, deviceType:%d, mute:%u", static_cast<int>(ret),
                    static_cast<int>(type), mute);
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAudioMuteProc(uint32_t type, uint32_t *mute)
{
    return QueryAudioSide(type, MEDIA_AUDIO_CAPS_MUTE_MASK, mute, "failed to get mute! device type:%u, ret:%d");
}

uint32_t MediaCtrlSetRecordingSignalVolumeScale(uint32_t scale)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_DEVICE_MASK);
    // Three masks have to agree before the scale counts: the outer one names the device block,
    // this one names the option part, and uiOptionMask names the microphone scale within it.
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_OPTION_MASK;
    caps.stAudioDevice.stDeviceOption.micScale = static_cast<float>(scale);
    caps.stAudioDevice.stDeviceOption.uiOptionMask = MEDIA_AUDIO_OPTION_MIC_SCALE_MASK;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    // Kept in the shared configuration whether or not the media layer accepted it, so
    // recordingScale holds the last value requested.
    g_mediaCfg.recordingScale = scale;
    if (ret != 0) {
        RTC_LOG_ERR("fail to set recording volume scale, ret:%d, volume:%u", static_cast<int>(ret), scale);
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

// Works at two levels. With a user id it changes the gain of that user's stream in the given room;
// with a null or empty user id, roomId is ignored and the scale becomes the global one, applied to
// each block that has a room. Both levels store the new value first and then ask for a down stream
// update.
uint32_t MediaCtrlSetPlaybackSignalVolumeScale(const char *roomId, const char *userId, uint32_t scale)
{
    uint32_t result = MEDIA_CTRL_OK;
    if (userId != nullptr && userId[0] != '\0') {
        MediaCtrlCbBlock *block = nullptr;
        const uint32_t ret = MediaCtrlCbBlockFromRoomId(roomId, &block);
        // Covers a failed lookup and a lookup that succeeds without giving a block. In the second
        // case ret is MEDIA_CTRL_OK, so a parameter error is returned in its place.
        if (ret != MEDIA_CTRL_OK || block == nullptr) {
            RTC_LOG_ERR("get single user room failed, roomId[%s]", roomId == nullptr ? "" : roomId);
            return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
        }
        const uint32_t index = MediaCtrlGetAudioDownStreamIndexByUserId(block, userId);
        // An index at or past the table size means the user has no audio stream in this room. That
        // counts as success, and the scale is not kept for a stream that might appear later.
        if (index >= MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
            return MEDIA_CTRL_OK;
        }
        MediaCtrlAudioDownStream &entry = block->audioDownStreams[index];
        if (entry.gain == scale) {
            RTC_LOG_INF("user playbackScale[%u] not changed", scale);
            return MEDIA_CTRL_OK;
        }
        // The update call receives the block but not the scale, so the gain has to be in the table
        // before it is made.
        entry.gain = scale;
        result = MEDIA_CTRL_CALL(MediaCtrlUpdateAudioDownStream)(block, kUpdateStreamMode);
        RTC_LOG_INF("MediaCtrlUpdateAudioDownStream user result[%u]", result);
        return result;
    }
    if (g_mediaCfg.playbackScale == scale) {
        RTC_LOG_INF("global playbackScale[%u] not changed", scale);
        return MEDIA_CTRL_OK;
    }
    // Stored before the loop, so the configuration already holds the new scale while the rooms are
    // being updated, and it is kept even when no room exists.
    g_mediaCfg.playbackScale = scale;
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        // Blocks without a room id are not in use for a room and have no streams to update.
        if (block == nullptr || block->roomId[0] == '\0') {
            continue;
        }
        // The global scale replaces gains set for single users in this mode: with a user at 50, a
        // change of the global scale from 100 to 80 puts that user at 80 too. Table entries not in
        // use keep their old gain.
        if (block->remoteAudioMode == kSubscribedMode) {
            for (MediaCtrlAudioDownStream &entry : block->audioDownStreams) {
                if (entry.inUse != 0) {
                    entry.gain = scale;
                }
            }
        }
        // Sent for each room, whatever its mode. Only the writing of the table entries depends on
        // the mode.
        result = MEDIA_CTRL_CALL(MediaCtrlUpdateAudioDownStream)(block, kUpdateStreamMode);
        RTC_LOG_INF("MediaCtrlUpdateAudioDownStream room[%s] result[%u]", block->roomId, result);
    }
    return result;
}

uint32_t MediaCtrlSetSpeakerModel(uint32_t model)
{
    RTC_LOG_INF("Call MediaCtrlSetSpeakerModel, speakerModel:%d", static_cast<int>(model));
    return MediaCtrlSetEnableSpeakerPhone(model);
}

uint32_t MediaCtrlSetDefaultSpeakerModel(uint32_t model)
{
    RTC_LOG_INF("Call MediaCtrlSetDefaultSpeakerModel, speakerModel:%d", static_cast<int>(model));
    return MediaCtrlSetEnableDefaultSpeakerPhone(model);
}

uint32_t MediaCtrlSetEnableSpeakerPhone(uint32_t model)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_ROUTE_MASK);
    // Only exactly 1 selects route 1. Other values, for example 2, are sent as 0.
    caps.uiAudioRoute = model == 1 ? 1U : 0U;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetEnableSpeakerPhone err, ret:%d", static_cast<int>(ret));
    }
    RTC_LOG_INF("MediaCtrlSetEnableSpeakerPhone uiSessionID:%u %u %u", caps.uiSessionID, caps.uiAudioRoute,
                caps.uiParamMask);
    // Returns the media layer's own code, unlike the volume and mute setters, which map it to
    // MEDIA_CTRL_ERR_AUDIO_SETTING.
    return ret;
}

// Same rule as MediaCtrlSetEnableSpeakerPhone, but with its own mask and field, so setting the
// default route does not mark the current route as changed.
uint32_t MediaCtrlSetEnableDefaultSpeakerPhone(uint32_t model)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_DEFAULT_ROUTE_MASK);
    caps.uiAudioDefaultRoute = model == 1 ? 1U : 0U;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetEnableDefaultSpeakerPhone err, ret:%d", static_cast<int>(ret));
    }
    RTC_LOG_INF("MediaCtrlSetEnableDefaultSpeakerPhone uiSessionID:%u %u %u", caps.uiSessionID,
                caps.uiAudioDefaultRoute, caps.uiParamMask);
    return ret;
}

uint32_t MediaCtrlGetCurMobileRoute(const char *roomId, uint32_t *route)
{
    if (roomId == nullptr || route == nullptr) {
        RTC_LOG_ERR("roomId[%p] or mobileRoute[%p] is null!", static_cast<const void *>(roomId),
                    static_cast<void *>(route));
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The lookup result is ignored on purpose: an id that leads to no block is acceptable, because
    // the Proc then asks about session 0.
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbGetId(roomId, &id);
    return MediaCtrlGetCurMobileRouteProc(id, route);
}

uint32_t MediaCtrlGetCurMobileRouteProc(MediaCtrlCbId id, uint32_t *route)
{
    if (route == nullptr) {
        RTC_LOG_ERR("mobileRoute is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaAudioCapsInfo info{};
    // A room's own session is used when there is one, otherwise session 0. This lets the route be
    // read before any room has been entered.
    info.uiSessionID = block == nullptr ? 0U : block->mediaSessionId;
    info.uiParamMask = MEDIA_AUDIO_CAPS_ROUTE_MASK;
    const uint32_t ret = MEDIA_GetAudioCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get mobile route! ret:%d", static_cast<int>(ret));
        // *route has not been touched at this point, so callers must not read it after an error.
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    *route = info.uiAudioRoute;
    RTC_LOG_INF("mobileRoute:%d", static_cast<int>(*route));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetEnableAudioRouteManager(uint32_t enable)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK);
    caps.bEnableAudioRouteManagr = enable;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to enable audio route manager, ret:%d, enable:%u", static_cast<int>(ret), enable);
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetShareSound(uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlSetShareBGM enable:%u", enable);
    const uint32_t ret = SendParams(
        MEDIA_AUDIO_PARAM_BGM_SHARE_MASK, [](MediaAudioParams &p, uint32_t v) { p.bOpenBGMShare = v; }, enable);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set share bgm, ret:%d, enable:%u", static_cast<int>(ret), enable);
        // Mapped to the module's own code here, while the howling and version calls below hand the
        // raw result of SendParams to their callers.
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableHowlingDetect(uint32_t enable)
{
    RTC_LOG_INF("Call MediaCtrlEnableHowlingDetect, enabled:%u", enable);
    return MediaCtrlEnableHowlingDetectProc(enable);
}

uint32_t MediaCtrlEnableHowlingDetectProc(uint32_t enable)
{
    const uint32_t ret = SendParams(
        MEDIA_AUDIO_PARAM_HOWLING_MASK, [](MediaAudioParams &p, uint32_t v) { p.bOpenHowingDetect = v; }, enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableHowlingDetectProc err, ret:%d", static_cast<int>(ret));
    }
    return ret;
}

uint32_t MediaCtrlEnableAudio3ANewVersion(uint32_t newVersion)
{
    RTC_LOG_INF("MediaCtrlEnableAudio3ANewVersion bNewVersion:%u", newVersion);
    return MediaCtrlEnableAudio3ANewVersionProc(newVersion);
}

uint32_t MediaCtrlEnableAudio3ANewVersionProc(uint32_t newVersion)
{
    // Not an on/off switch: the number itself goes into iVqeVersion, without a range check.
    const uint32_t ret = SendParams(
        MEDIA_AUDIO_PARAM_VQE_VERSION_MASK, [](MediaAudioParams &p, uint32_t v) { p.iVqeVersion = v; }, newVersion);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableAudio3ANewVersionProc err, ret:%d", static_cast<int>(ret));
    }
    return ret;
}

// Closing works by omission: the mask marks the external input or output block as changed while
// its fields stay zero from GlobalCaps. Non-zero isInput picks the input; the other direction is
// not marked and so is not part of the request.
uint32_t MediaCtrlCloseAudioExternal(uint32_t isInput)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_DEVICE_MASK);
    caps.stAudioDevice.uiParamMask =
        isInput != 0 ? MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK : MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio device caps, ret:%d", static_cast<int>(ret));
    }
    return ret;
}

void MediaCtrlResetAudioExtState(void)
{
    // Two blocks go in one request. Both external directions and four callbacks are marked, and
    // since their fields are left zero, the request carries switches that are off and null
    // function pointers.
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_DEVICE_MASK | MEDIA_AUDIO_CAPS_CALLBACKS_MASK);
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK | MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_POST_PROCESS_MASK | MEDIA_AUDIO_CBK_EXTERNAL_PLAY_MASK |
                                        MEDIA_AUDIO_CBK_ALL_STREAM_MASK | MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK;
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("reset audio caps, ret:%d", static_cast<int>(ret));
    }
    // This pointer lives in the shared configuration, not in the media layer's record, so it has
    // to be cleared separately. That happens even if the request above failed.
    g_mediaCfg.rawDataRreProcessVideoFrameOutFun = nullptr;
}

uint32_t MediaCtrlSetRemoteAudioExtFrameOutProc(MediaCtrlCbBlock *block, MediaFrameCallback callback)
{
    MediaAudioCaps caps = GlobalCaps(MEDIA_AUDIO_CAPS_DEVICE_MASK | MEDIA_AUDIO_CAPS_CALLBACKS_MASK);
    // Replaces the session 0 set by GlobalCaps, so the output belongs to one room. Without a block
    // the request stays on session 0.
    caps.uiSessionID = block == nullptr ? 0U : block->mediaSessionId;
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
    // A callback switches external output on and is registered in the same request. With null, the
    // output block is still marked but bExtOutput stays 0, which turns the output off; the inner
    // callback mask then stays zero, so no callback field is marked.
    if (callback != nullptr) {
        caps.stAudioDevice.bExtOutput = 1;
        caps.stAudioDevice.iOutputSamplesPerSec = kExtOutputRate;
        caps.stAudioDevice.iOutputChannels = 1;
        caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_EXTERNAL_PLAY_MASK;
        caps.stAudioCallbacks.pfnExternalPlay = callback;
    }
    RTC_LOG_INF("set audio ext frame out, bExtOutput:%d, pfnExternalPlay:%p",
                static_cast<int>(caps.stAudioDevice.bExtOutput), reinterpret_cast<void *>(callback));
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetRemoteVideoExtFrameOutProc(MediaCtrlCbBlock *block, uint32_t mediaType,
                                                MediaFrameCallback callback)
{
    // mediaType 1 registers the callback for rendered video, 2 the one for decoded data. A null
    // callback is sent with its mask bit set all the same, so it takes the place of the earlier
    // one.
    MediaVideoCaps caps{};
    caps.uiSessionID = block == nullptr ? 0U : block->mediaSessionId;
    if (mediaType == 1) {
        caps.uiParamMask = VIDEOCAPS_VIDEO_CALLBACKS_MASK;
        caps.stVideoCalbacks.uiParamMask = VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK;
        // The format is read from the configuration at this moment. Set localVideoOutFormat before
        // registering; changing it later does not alter a request already sent.
        caps.stVideoCalbacks.uiExtDataFormat = MediaCtrlGetMediaFormatType(g_mediaCfg.localVideoOutFormat);
        caps.stVideoCalbacks.pfnDecoderRenderOutput = callback;
        RTC_LOG_INF("set video ext frame out, pfnDecoderRenderOutput:%p", reinterpret_cast<void *>(callback));
    } else if (mediaType == 2) {
        caps.uiParamMask = VIDEOCAPS_DATA_CALLBACKS_MASK;
        caps.stDataCallbacks.uiParamMask = DATA_CBK_DECODE_OUTPUT_MASK;
        caps.stDataCallbacks.pfnDecoderOutput = callback;
        RTC_LOG_INF("set data ext frame out, pfnDecoderOutput:%p", reinterpret_cast<void *>(callback));
    } else {
        // Other media types are accepted without any request being made.
        return MEDIA_CTRL_OK;
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set video caps, mediaType(%d), ret:%d", static_cast<int>(mediaType),
                    static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

// Applies the callback to the rooms that exist now; a room entered later needs its own call. One
// failing room does not stop the others. The return value is the sum of the room results, so two
// failures give MEDIA_CTRL_ERR_DEVICE twice over, and it should not be compared with a single
// error code.
uint32_t MediaCtrlSetAllRemoteAudioExtFrameOut(MediaFrameCallback callback)
{
    uint32_t sum = 0;
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block != nullptr && block->roomId[0] != '\0') {
            sum += MediaCtrlSetRemoteAudioExtFrameOutProc(block, callback);
        }
    }
    return sum;
}

// Walks the rooms and adds up results in the same way as the audio form. With a media type other
// than 1 or 2 the loop runs but sends nothing.
uint32_t MediaCtrlSetAllRemoteVideoExtFrameOut(uint32_t mediaType, MediaFrameCallback callback)
{
    uint32_t sum = 0;
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block != nullptr && block->roomId[0] != '\0') {
            sum += MediaCtrlSetRemoteVideoExtFrameOutProc(block, mediaType, callback);
        }
    }
    return sum;
}

void MediaCtrlSetMediaProcessEnable(const char *roomId, const void *settings)
{
    // Stays null when no room id is given, and the null block is passed on. Telling one room from
    // no room is thus left to the Proc, and a failed lookup is not reported here.
    MediaCtrlCbBlock *block = nullptr;
    if (roomId != nullptr) {
        (void)MediaCtrlCbBlockFromRoomId(roomId, &block);
    }
    (void)MEDIA_CTRL_CALL(MediaCtrlSetMediaProcessEnableProc)(block, settings);
}

uint32_t MediaCtrlSetExtEncryptionConfig(const char *roomId, uint32_t enable, void *encryptCallback,
                                         void *decryptCallback)
{
    MediaCtrlCbBlock *block = nullptr;
    if (roomId != nullptr) {
        (void)MediaCtrlCbBlockFromRoomId(roomId, &block);
    }
    // The callbacks are handed on untyped and unchecked, also when enable is 0, and the Proc's
    // result is returned as it is.
    return MEDIA_CTRL_CALL(MediaCtrlSetExtEncryptionConfigProc)(block, enable, encryptCallback, decryptCallback);
}

}  // extern "C"
