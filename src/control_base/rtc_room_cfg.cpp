// Per-room configuration of the current room: seven switches with their
// defaults. Setters write only into a live room.
#include "control_base/rtc_room_ctrl_cb.h"

#include "control_base/rtc_room_handle.h"
#include "support/rtc_log.h"

namespace {

// The handle serves only the log line; a null context is passed on as a null configuration.
RtcRoomCfg *CfgOf(RtcRoomHandleCtx *ctx, RtcRoomHandle handle)
{
    if (ctx == nullptr) {
        RTC_LOG_ERR("room not exists, handle:%d", handle);
        return nullptr;
    }
    return &ctx->roomCfg;
}

// The pointer to member lets one function serve the setters: &RtcRoomCfg::encryption with 0 writes
// that switch alone. The value is stored unchecked, and nothing is applied to running streams
// here.
uint32_t StoreWord(uint32_t RtcRoomCfg::*word, uint32_t value)
{
    RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cfg == nullptr) {
        return 1;
    }
    cfg->*word = value;
    return 0;
}

// whenAbsent is returned only when there is no context at all. A thread without a live room reads
// its zero-filled scratch record instead, so remoteVideoAdjustRes gives 0 there, not the fallback
// 1.
uint32_t ReadWord(uint32_t RtcRoomCfg::*word, uint32_t whenAbsent)
{
    const RtcRoomCfg *cfg = RtcServiceGetRoomCfg();
    return cfg == nullptr ? whenAbsent : cfg->*word;
}

}  // namespace

extern "C" {

RtcRoomCfg *RtcServiceGetRoomCfg(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    return CfgOf(RtcRoomHandleGetCtx(handle), handle);
}

// The live look-up keeps writes out of the scratch record, which later reads on that thread expect
// to be all 0.
RtcRoomCfg *RtcServiceGetLiveRoomCfg(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    return CfgOf(RtcRoomHandleGetLiveCtx(handle), handle);
}

// Each switch is assigned, so cfg may hold anything on entry; a switch added to the record needs
// its own line here.
void RtcRoomConfigInit(RtcRoomCfg *cfg)
{
    if (cfg == nullptr) {
        return;
    }
    cfg->encryption = RTC_ROOM_CFG_DEFAULT_ENCRYPTION;
    cfg->remoteVideoAdjustRes = RTC_ROOM_CFG_DEFAULT_REMOTE_VIDEO_ADJUST_RES;
    // This switch and topNVoice have no setter below; changing them means writing the record from
    // RtcServiceGetLiveRoomCfg.
    cfg->disableRejoin = RTC_ROOM_CFG_DEFAULT_DISABLE_REJOIN;
    cfg->defaultMuteAllRemoteVideo = RTC_ROOM_CFG_DEFAULT_MUTE_ALL_REMOTE_VIDEO;
    cfg->defaultMuteAllRemoteAudio = RTC_ROOM_CFG_DEFAULT_MUTE_ALL_REMOTE_AUDIO;
    cfg->remoteAudioMode = RTC_ROOM_CFG_DEFAULT_REMOTE_AUDIO_MODE;
    cfg->topNVoice = RTC_ROOM_CFG_DEFAULT_TOP_N_VOICE;
}

uint32_t RtcRoomConfigSetEncryption(uint32_t enable)
{
    return StoreWord(&RtcRoomCfg::encryption, enable);
}

uint32_t RtcRoomConfigSetRemoteVideoAdjustResolution(uint32_t enable)
{
    RTC_LOG_INF("RtcRoomConfigSetRemoteVideoAdjustResolution enable:%u", enable);
    return StoreWord(&RtcRoomCfg::remoteVideoAdjustRes, enable);
}

uint32_t RtcRoomConfigSetDefaultMuteAllRemoteVideo(uint32_t enable)
{
    RTC_LOG_INF("RtcRoomConfigSetDefaultMuteAllRemoteVideo enable:%u", enable);
    return StoreWord(&RtcRoomCfg::defaultMuteAllRemoteVideo, enable);
}

uint32_t RtcRoomConfigSetDefaultMuteAllRemoteAudio(uint32_t enable)
{
    RTC_LOG_INF("RtcRoomConfigSetDefaultMuteAllRemoteAudio enable:%u", enable);
    return StoreWord(&RtcRoomCfg::defaultMuteAllRemoteAudio, enable);
}

uint32_t RtcRoomConfigSetRemoteAudioMode(uint32_t audioMode)
{
    RTC_LOG_INF("RtcRoomConfigSetRemoteAudioMode audioMode:%u", audioMode);
    return StoreWord(&RtcRoomCfg::remoteAudioMode, audioMode);
}

uint32_t RtcRoomConfigGetRemoteVideoAdjustResolution(void)
{
    return ReadWord(&RtcRoomCfg::remoteVideoAdjustRes, 1);
}

uint32_t RtcRoomConfigGetDefaultMuteAllRemoteVideo(void)
{
    return ReadWord(&RtcRoomCfg::defaultMuteAllRemoteVideo, 0);
}

uint32_t RtcRoomConfigGetDefaultMuteAllRemoteAudio(void)
{
    return ReadWord(&RtcRoomCfg::defaultMuteAllRemoteAudio, 0);
}

// Gives 2 in a live room that still has its defaults, and 0 without a live room.
uint32_t RtcRoomConfigGetRemoteAudioMode(void)
{
    return ReadWord(&RtcRoomCfg::remoteAudioMode, 0);
}

}  // extern "C"
