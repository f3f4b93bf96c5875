// Tracking state between records: basic tracking information, corporation
// id, in-room flag, leave totals, decoder-time refresh, the audio-stream
// timer and the statistics notify.
#include "stats/rtc_stats_track_state.h"

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_timer.h"
#include "stats/rtc_stats_cb.h"
#include "support/kavo_timer.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kParamError = 90000005;

// Adds the interval [startTime, lastTime] of a decoder to its active time
// and closes it.
void CloseDecoderInterval(RtcGoldenDecParams *dec)
{
    RTC_LOG_DBG("decoder ssrc[%u] reset", dec->ssrc);
    if (dec->lastTime > dec->startTime) {
        dec->activeTime += dec->lastTime - dec->startTime;
        dec->startTime = 0;
        dec->lastTime = 0;
    }
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetBasicTrackInfo(const void *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("basicInfo is null!");
        return kParamError;
    }
    const auto *src = static_cast<const RtcBasicTrackInfo *>(info);
    RtcBasicTrackInfo &dst = RtcServiceGetTrackGlobals()->basicInfo;
    uint32_t sum = 0;
    sum += static_cast<uint32_t>(strcpy_s(dst.accessNet, sizeof(dst.accessNet), src->accessNet));
    sum += static_cast<uint32_t>(strcpy_s(dst.carrier, sizeof(dst.carrier), src->carrier));
    sum += static_cast<uint32_t>(strcpy_s(dst.platform, sizeof(dst.platform), src->platform));
    sum += static_cast<uint32_t>(strcpy_s(dst.clientType, sizeof(dst.clientType), src->clientType));
    sum += static_cast<uint32_t>(strcpy_s(dst.useragent, sizeof(dst.useragent), src->useragent));
    sum += static_cast<uint32_t>(strcpy_s(dst.romVersion, sizeof(dst.romVersion), src->romVersion));
    if (sum != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:0x%x", sum);
        return kParamError;
    }
    return 0;
}

void RtcServiceParseCorpId(const char *optionInfo, char *buffer, uint32_t length)
{
    if (optionInfo == nullptr || buffer == nullptr) {
        RTC_LOG_INF("invalid input param!");
        return;
    }
    RtcJson *root = RtcJsonParse(optionInfo);
    if (root == nullptr) {
        RTC_LOG_WARN("root is null");
        return;
    }
    const RtcJson *node = RtcJsonGetObjectItem(root, "corpid");
    if (node == nullptr) {
        RTC_LOG_WARN("node is null");
    } else if (node->type != RTC_JSON_STRING || node->valueString == nullptr) {
        RTC_LOG_ERR("itemType is error, itemType = %d", static_cast<int>(node->type));
    } else {
        int ret = strcpy_s(buffer, length, node->valueString);
        if (ret != 0) {
            RTC_LOG_ERR("strcpy_s corpId failed! Ret:%d", ret);
            buffer[0] = '\0';
        }
    }
    RtcJsonFree(root);
}

void RtcServiceSetCorpId(const char *optionInfo)
{
    if (optionInfo == nullptr) {
        RTC_LOG_ERR("optionInfo is null!");
        return;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return;
    }
    (void)memset_s(stats->corpId, sizeof(stats->corpId), 0, sizeof(stats->corpId));
    RtcServiceParseCorpId(optionInfo, stats->corpId, sizeof(stats->corpId));
}

void RtcServiceStatsSetInRoom(uint32_t inRoom)
{
    RtcServiceGetTrackGlobals()->inRoom = inRoom;
}

uint32_t RtcServiceGetLeaveRoomStat(RtcNotifyLeaveRoomInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("statsInfo is null!");
        return 1;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    RtcServiceGoldenParams &ui = stats->goldenParams[RTC_GOLDEN_SET_UI];
    RtcLeaveRoomStatsInfo totals{};
    for (const RtcGoldenDecParams &dec : ui.dec) {
        if (dec.ssrc == 0) {
            continue;
        }
        if (dec.count == 0) {
            RTC_LOG_DBG("dec ssrc[%u] exists, but track count is zero!", dec.ssrc);
            continue;
        }
        totals.mildlyFrozenCounts += dec.freeze600CountSum;
        totals.severelyFrozenCounts += dec.freeze1000CountSum;
        totals.totalMildlyFrozenTime += dec.freeze600TimeSum;
        totals.totalSeverelyFrozenTime += dec.freeze1000TimeSum;
        if (dec.lastTime >= dec.startTime) {
            totals.totalActiveTime += dec.activeTime + dec.lastTime - dec.startTime;
        }
    }
    info->statsInfo = totals;
    RTC_LOG_INF(" middleCnt:[%llu] longCnt:[%llu] middleTime:[%llu] longTime:[%llu] allTime:[%llu]",
                static_cast<unsigned long long>(totals.mildlyFrozenCounts),
                static_cast<unsigned long long>(totals.severelyFrozenCounts),
                static_cast<unsigned long long>(totals.totalMildlyFrozenTime),
                static_cast<unsigned long long>(totals.totalSeverelyFrozenTime),
                static_cast<unsigned long long>(totals.totalActiveTime));
    (void)memset_s(&ui, sizeof(ui), 0, sizeof(ui));
    return 0;
}

uint32_t RtcServiceRefreshGoldenParamsDecoderTime(void)
{
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    RTC_LOG_INF("reset decoder time!");
    for (RtcServiceGoldenParams &set : stats->goldenParams) {
        const uint32_t count = set.decCnt < RTC_GOLDEN_DEC_SLOTS ? set.decCnt : RTC_GOLDEN_DEC_SLOTS;
        for (uint32_t i = 0; i < count; ++i) {
            CloseDecoderInterval(&set.dec[i]);
        }
    }
    return 0;
}

void audioStreamTrackTimeOutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_AUDIO_STATS_TIMER_NOTIFY, param);
}

uint32_t RtcServiceStartAudioStreamStats(void)
{
    RtcRoomCtrlCB *room = RtcServiceGetLiveRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    RtcServiceAudioStatsInfo &info = room->audioStatsInfo;
    if (info.audioStatsTimer != nullptr) {
        RTC_LOG_ERR("audioStatsInfo->audioStatsTimer has started");
        return 1;
    }
    info.audioStatsTimer = KAVO_CREATE_REL_TIMER(audioStreamTrackTimeOutFunc, KAVO_TIMER_PERIODIC);
    if (info.audioStatsTimer == nullptr) {
        RTC_LOG_ERR("create audioStatsTimer failed");
        return 0xFFFFFFFFU;
    }
    const uint64_t param = static_cast<uint32_t>(RtcRoomGetThreadLocalHandle());
    if (KAVO_StartRelTimer(info.audioStatsTimer, RTC_STATS_AUDIO_STREAM_PERIOD_MS, param) != 0) {
        RTC_LOG_ERR("start audioStatsTimer failed");
        (void)KAVO_FreeRelTimer(info.audioStatsTimer);
        info.audioStatsTimer = nullptr;
        return 0xFFFFFFFFU;
    }
    return 0;
}

uint32_t RtcServiceStopAudioStreamStats(void)
{
    RtcRoomCtrlCB *room = RtcServiceGetLiveRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    (void)RtcRoomTimerRelease(&room->audioStatsInfo.audioStatsTimer, "audioStatsTimer");
    return 0;
}

uint32_t RtcServiceStatsMsgProc(uint32_t unused1, uint32_t unused2, const void *body, int32_t length)
{
    (void)unused1;
    (void)unused2;
    const uint32_t bodyLen = length > 0 ? static_cast<uint32_t>(length) : 0U;
    const uint32_t ret = RtcServiceMsgNotify(RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY, 0, body, bodyLen);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
    return ret;
}

}  // extern "C"
