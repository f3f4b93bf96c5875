// Room session: the periodic statistics report. A periodic timer per room
// posts message 194; the report reads the accumulator that the statistics
// service fills from media statistics, adds the signalling link's bytes and
// the bytes of earlier sessions, and posts RTC_NOTIFY_ON_STATS.
#include "room/rtc_room_on_stats.h"

#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "signalling/rtc_adapter.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kCodecChgAudio = 0U;

RtcOnStatsAccum g_accum;

void OnStatsTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_ON_STATS_TIMER_NOTIFY, param);
}

void CodecChgFunc(uint32_t ssrc, uint32_t direction, uint32_t on)
{
    (void)AudioCodecChgProcess(ssrc, direction, on);
}

// Mean of the non-zero delays, 0 when there is none.
class DelayMean {
public:
    void Add(uint32_t delay)
    {
        if (delay != 0) {
            sum_ += delay;
            count_++;
        }
    }
    uint32_t Mean() const { return count_ == 0 ? 0U : (uint32_t)(sum_ / count_); }

private:
    uint64_t sum_ = 0;
    uint32_t count_ = 0;
};

// Adds what a cumulative audio counter grew by; a counter that dropped
// (the stream restarted) adds its new value.
void AddAudioBytes(RtcOnStatsStream *slot, uint64_t counter, uint64_t *total)
{
    *total += counter < slot->lastBytes ? counter : counter - slot->lastBytes;
    slot->lastBytes = counter;
}

// One audio stream: its counter by SSRC slot (skipped when the slot lies
// past limit), its rates by position.
void SaveAudioStream(RtcOnStatsAccum *accum, const RtcOnStatsMediaStream &s, uint32_t base, uint32_t position,
                     uint32_t slot, uint32_t limit, uint64_t *total)
{
    if (slot < limit) {
        AddAudioBytes(&accum->streams[base + slot], s.bytes, total);
    }
    accum->streams[base + position].bitRate = s.bitRate;
    accum->streams[base + position].lossRate = s.lossRate;
}

MediaCtrlCbBlock *CurrentMediaBlock()
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return nullptr;
    }
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlCbBlockFromRoomId(cb->joinInfo.roomId, &block) != 0) {
        return nullptr;
    }
    return block;
}

uint32_t SumBitRates(uint32_t base, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += g_accum.streams[base + i].bitRate;
    }
    return sum;
}

uint32_t SumLosses(uint32_t base, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += g_accum.streams[base + i].lossRate;
    }
    return sum;
}

uint64_t SessionSent(const RtcOnStatsAccum &a)
{
    return a.videoSentBytes + a.audioSentBytes + a.auxSentBytes + a.accumSentBytes + a.signalSentBytes;
}

uint64_t SessionRecv(const RtcOnStatsAccum &a)
{
    return a.videoRecvBytes + a.audioRecvBytes + a.auxRecvBytes + a.accumRecvBytes + a.signalRecvBytes;
}

uint32_t Clamp(uint32_t count, uint32_t limit)
{
    return count < limit ? count : limit;
}

}  // namespace

extern "C" {

RtcOnStatsAccum *RtcOnStatsGetAccum(void)
{
    return &g_accum;
}

uint32_t RtcServiceStartStatsTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const RtcServiceGlobalCfg *global = RtcConfigGetGlobalCfg();
    MediaCtrlCbBlock *block = CurrentMediaBlock();
    if (cb == nullptr || global == nullptr || block == nullptr) {
        return (uint32_t)-1;
    }
    const uint32_t ret = RtcRoomTimerStart(&cb->onStatsTimer, OnStatsTimeoutFunc, KAVO_TIMER_PERIODIC,
                                           global->statsInterval, RtcRoomTimerParam(), "rtcOnStats Timer");
    if (ret != 0) {
        return cb->onStatsTimer == nullptr ? (uint32_t)-1 : ret;
    }
    if (CodecChgFuncRegister(&block->codecChgList, kCodecChgAudio, &CodecChgFunc) == nullptr) {
        RTC_LOG_ERR("CodecChgFuncRegister fail");
    }
    RTC_LOG_INF("start rtcOnStats ok.");
    return 0;
}

uint32_t RtcServiceStopOnStatsTimer(void)
{
    const RtcOnStatsAccum totals = g_accum;
    (void)memset_s(&g_accum, sizeof(g_accum), 0, sizeof(g_accum));
    g_accum.accumSentBytes = SessionSent(totals);
    g_accum.accumRecvBytes = SessionRecv(totals);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    return RtcRoomTimerRelease(&cb->onStatsTimer, "rtcOnStats Timer");
}

uint32_t RtcServiceSetStatsInterval(uint32_t intervalMs)
{
    RTC_LOG_INF("RtcServiceSetStatsInterval interval:%u", intervalMs);
    RtcServiceGlobalCfg *global = RtcConfigGetGlobalCfg();
    if (global == nullptr) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        return 1;
    }
    // A zero interval would re-arm the report on every timer tick.
    if (intervalMs < RTC_ON_STATS_MIN_INTERVAL_MS || intervalMs > RTC_ON_STATS_MAX_INTERVAL_MS) {
        RTC_LOG_ERR("stats interval %u out of range %u..%u ms, kept %u", intervalMs, RTC_ON_STATS_MIN_INTERVAL_MS,
                    RTC_ON_STATS_MAX_INTERVAL_MS, global->statsInterval);
        return RTC_ROOM_ERR_PARAM;
    }
    // Stored whole: the application may read the setting on its own thread.
    __atomic_store_n(&global->statsInterval, intervalMs, __ATOMIC_RELEASE);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->onStatsTimer == nullptr) {
        return 0;
    }
    int32_t ret = RTC_SERVICE_CALL(KAVO_StopRelTimer)(cb->onStatsTimer, nullptr, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetStatsInterval stop stats failed Ret:%d", ret);
        return (uint32_t)ret;
    }
    ret = RTC_SERVICE_CALL(KAVO_StartRelTimer)(cb->onStatsTimer, intervalMs, RtcRoomTimerParam());
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetStatsInterval start stats failed Ret:%d", ret);
    }
    return (uint32_t)ret;
}

int32_t RtcOnStatsGetMediaInfo(RtcNotifyOnStatsInfo *info)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null!");
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("statsInfo is null!");
        return -1;
    }
    RtcOnStatsAccum &a = g_accum;
    if (RtcConnGetSignalStatsBytes(cb->signalLinkId, &a.signalSentBytes, &a.signalRecvBytes) != 0) {
        RTC_LOG_ERR("RtcConnGetSignalStatsBytes error");
        return -1;
    }
    info->sendBytes = SessionSent(a);
    info->sendVideoBytes = a.videoSentBytes + a.auxSentBytes;
    info->sendAudioBytes = a.audioSentBytes;
    info->receiveBytes = SessionRecv(a);
    info->receiveVideoBytes = a.videoRecvBytes + a.auxRecvBytes;
    info->receiveAudioBytes = a.audioRecvBytes;
    const uint32_t videoUp = Clamp(a.videoUpCount, RTC_ON_STATS_VIDEO_UP);
    const uint32_t audioUp = Clamp(a.audioUpCount, RTC_ON_STATS_AUDIO_UP);
    const uint32_t videoDown = Clamp(a.videoDownCount, RTC_ON_STATS_VIDEO_DOWN);
    const uint32_t audioDown = Clamp(a.audioDownCount, RTC_ON_STATS_AUDIO_DOWN);
    info->sendVideoBitRate = SumBitRates(0, videoUp) + (a.auxUpPresent != 0 ? a.auxUpBitRate : 0U);
    info->sendAudioBitRate = SumBitRates(RTC_ON_STATS_AUDIO_UP_BASE, audioUp);
    info->sendBitRate = info->sendVideoBitRate + info->sendAudioBitRate;
    info->receiveVideoBitRate =
        SumBitRates(RTC_ON_STATS_VIDEO_DOWN_BASE, videoDown) + (a.auxDownPresent != 0 ? a.auxDownBitRate : 0U);
    info->receiveAudioBitRate = SumBitRates(RTC_ON_STATS_AUDIO_DOWN_BASE, audioDown);
    info->receiveBitRate = info->receiveVideoBitRate + info->receiveAudioBitRate;
    info->sendLossRate = SumLosses(0, videoUp) + SumLosses(RTC_ON_STATS_AUDIO_UP_BASE, audioUp) +
                         (a.auxUpPresent != 0 ? a.auxUpLoss : 0U);
    info->receiveLossRate = SumLosses(RTC_ON_STATS_VIDEO_DOWN_BASE, videoDown) +
                            SumLosses(RTC_ON_STATS_AUDIO_DOWN_BASE, audioDown) +
                            (a.auxDownPresent != 0 ? a.auxDownLoss : 0U);
    DelayMean delay;
    delay.Add(a.videoDelay);
    delay.Add(a.audioDelay);
    delay.Add(a.auxDelay);
    info->lastmileDelay = delay.Mean() / 2U;
    return 0;
}

int32_t RtcOnStatsGetParams(RtcNotifyOnStatsInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("onStatsInfo is null!");
        return -1;
    }
    (void)RTC_ROOM_CALL(RtcServiceOnStatsGetSysInfo)(info);
    (void)RtcOnStatsGetMediaInfo(info);
    const RtcServiceGlobalCfg *global = RtcConfigGetGlobalCfg();
    if (global == nullptr) {
        RTC_LOG_ERR("rtcServiceCfg is null");
    } else {
        // The ping thread stores the word whole; -1 (no answer) arrives as 0xFFFFFFFF.
        info->gatewayRtt = (uint32_t)__atomic_load_n(&global->gatewayRtt, __ATOMIC_RELAXED);
    }
    return 0;
}

uint32_t RtcServiceOnStatsNotify(void)
{
    RtcNotifyOnStatsInfo info{};
    const int32_t ret = RtcOnStatsGetParams(&info);
    if (ret != 0) {
        RTC_LOG_ERR("RtcOnStatsGetParams fail, Ret:%d", ret);
        return (uint32_t)ret;
    }
    const uint32_t posted = RtcServiceRoomMsgNotify(RTC_NOTIFY_ON_STATS, 0, &info, sizeof(info));
    if (posted != 0) {
        RTC_LOG_ERR("RtcServiceRoomMsgNotify fail, Ret:%u", posted);
    }
    return posted;
}

uint32_t RtcOnStatsSaveOnLoginOut(uint32_t signalLinkId)
{
    if (RtcConnGetSignalStatsBytes(signalLinkId, &g_accum.signalSentBytes, &g_accum.signalRecvBytes) != 0) {
        RTC_LOG_ERR("RtcConnGetSignalStatsBytes error");
        return (uint32_t)-1;
    }
    return 0;
}

int32_t RtcOnStatsSaveVideoParams(RtcOnStatsAccum *accum, const RtcOnStatsMediaParams *stats)
{
    if (accum == nullptr || stats == nullptr) {
        RTC_LOG_ERR("paraments is null!");
        return -1;
    }
    DelayMean delay;
    accum->videoUpCount = Clamp(stats->upCount, RTC_ON_STATS_VIDEO_UP);
    for (uint32_t j = 0; j < accum->videoUpCount; ++j) {
        const RtcOnStatsMediaStream &s = stats->up[j];
        accum->videoSentBytes += s.bytes;
        accum->streams[j].bitRate = s.bitRate;
        accum->streams[j].lossRate = s.lossRate;
        delay.Add(s.delay);
    }
    accum->videoDownCount = Clamp(stats->downCount, RTC_ON_STATS_VIDEO_DOWN);
    for (uint32_t j = 0; j < accum->videoDownCount; ++j) {
        const RtcOnStatsMediaStream &s = stats->down[j];
        accum->videoRecvBytes += s.bytes;
        accum->streams[RTC_ON_STATS_VIDEO_DOWN_BASE + j].bitRate = s.bitRate;
        accum->streams[RTC_ON_STATS_VIDEO_DOWN_BASE + j].lossRate = s.lossRate;
        delay.Add(s.delay);
    }
    accum->videoDelay = delay.Mean();
    return 0;
}

int32_t RtcOnStatsSaveAudioParams(RtcOnStatsAccum *accum, const RtcOnStatsMediaParams *stats)
{
    if (accum == nullptr || stats == nullptr) {
        RTC_LOG_ERR("paraments is null!");
        return -1;
    }
    accum->audioDelay = 0;
    const MediaCtrlCbBlock *block = CurrentMediaBlock();
    if (block == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return -1;
    }
    const uint32_t sendBegin = block->negotiated.audio.sendSsrcBegin;
    const uint32_t sendEnd = block->negotiated.audio.sendSsrcEnd;
    DelayMean delay;
    accum->audioUpCount = Clamp(stats->upCount, RTC_ON_STATS_AUDIO_UP);
    for (uint32_t j = 0; j < accum->audioUpCount; ++j) {
        const RtcOnStatsMediaStream &s = stats->up[j];
        const bool inRange = s.ssrc >= sendBegin && s.ssrc < sendEnd;
        SaveAudioStream(accum, s, RTC_ON_STATS_AUDIO_UP_BASE, j, inRange ? s.ssrc - sendBegin : RTC_ON_STATS_AUDIO_UP,
                        RTC_ON_STATS_AUDIO_UP, &accum->audioSentBytes);
        delay.Add(s.delay);
    }
    accum->audioDownCount = Clamp(stats->downCount, RTC_ON_STATS_AUDIO_DOWN);
    for (uint32_t j = 0; j < accum->audioDownCount; ++j) {
        const RtcOnStatsMediaStream &s = stats->down[j];
        SaveAudioStream(accum, s, RTC_ON_STATS_AUDIO_DOWN_BASE, j, MediaCtrlGetAudioSsrcIndex(block, s.ssrc),
                        RTC_ON_STATS_AUDIO_DOWN, &accum->audioRecvBytes);
        delay.Add(s.delay);
    }
    accum->audioDelay = delay.Mean();
    return 0;
}

int32_t RtcOnStatsSaveAuxParams(RtcOnStatsAccum *accum, const RtcOnStatsAuxParams *stats)
{
    if (accum == nullptr || stats == nullptr) {
        RTC_LOG_ERR("paraments is null!");
        return -1;
    }
    DelayMean delay;
    accum->auxUpPresent = stats->upPresent != 0 ? 1U : 0U;
    if (accum->auxUpPresent != 0) {
        accum->auxSentBytes += stats->up.bytes;
        accum->auxUpBitRate = stats->up.bitRate;
        accum->auxUpLoss = stats->up.lossRate;
        delay.Add(stats->up.delay);
    }
    accum->auxDownPresent = stats->downPresent != 0 ? 1U : 0U;
    if (accum->auxDownPresent != 0) {
        accum->auxRecvBytes += stats->down.bytes;
        accum->auxDownBitRate = stats->down.bitRate;
        accum->auxDownLoss = stats->down.lossRate;
        delay.Add(stats->down.delay);
    }
    accum->auxDelay = delay.Mean();
    return 0;
}

int32_t AudioCodecChgProcess(uint32_t ssrc, uint32_t direction, uint32_t active)
{
    const MediaCtrlCbBlock *block = CurrentMediaBlock();
    if (block == nullptr) {
        return -1;
    }
    if (active != 0) {
        return 0;
    }
    uint32_t slot = 0;
    if (direction != 0) {
        slot = ssrc - block->negotiated.audio.sendSsrcBegin;
        if (ssrc < block->negotiated.audio.sendSsrcBegin || slot >= RTC_ON_STATS_AUDIO_UP) {
            return -1;
        }
        slot += RTC_ON_STATS_AUDIO_UP_BASE;
    } else {
        slot = MediaCtrlGetAudioSsrcIndex(block, ssrc);
        if (slot >= RTC_ON_STATS_AUDIO_DOWN) {
            return -1;
        }
        slot += RTC_ON_STATS_AUDIO_DOWN_BASE;
    }
    g_accum.streams[slot].lastBytes = 0;
    return 0;
}

}  // extern "C"
