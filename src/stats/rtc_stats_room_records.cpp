// Join and leave records of a room session: the join with the signalling
// connection's join-quality array, the leave with the session's video
// quality means, followed by the upload of the stored records.
#include "stats/rtc_stats_room_records.h"

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_signal_conn.h"
#include "stats/rtc_join_qos.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_thread.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#include <stddef.h>
#include <string.h>

namespace {

using JoinRec = RtcStatsJoinRoomRecord;
using LeaveRec = RtcStatsLeaveRoomRecord;

// Captures a room session's join and leave as fixed-size records and turns them into JSON text.
// The producers zero a stack record, so that whatever they do not fill reads as 0 or empty, then
// fill the head and body and post the bytes under a track id. The encoders walk the row tables
// below, which tie a JSON name to a field's kind and offset. The join record carries one owned
// pointer, the join quality tree, which travels with a successful post and is freed by the
// producer after a failed one. The leave clears the golden set, so the means are computed first.
const RtcStatsField kJoinRows[] = {
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, requestId)},
    {"result", RTC_STATS_FIELD_U8, offsetof(JoinRec, result)},
    {"access_addr", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, accessAddr)},
    {"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, sfuAddr)},
    {"aport", RTC_STATS_FIELD_U32, offsetof(JoinRec, aport)},
    {"vport", RTC_STATS_FIELD_U32, offsetof(JoinRec, vport)},
    {"platform", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, platform)},
    {"dev_type", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, devType)},
    {"user_agent", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, userAgent)},
    {"role", RTC_STATS_FIELD_U8, offsetof(JoinRec, role)},
    {"failMessage", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, failMessage)},
    {"is_rejoin", RTC_STATS_FIELD_U16, offsetof(JoinRec, isRejoin)},
    {"nick_name", RTC_STATS_FIELD_TEXT, offsetof(JoinRec, nickName)},
    {"time_diff_server", RTC_STATS_FIELD_I64, offsetof(JoinRec, timeDiffServer)},
};

// Rows of the ZERO kinds stand for no field of the record; their offset 0 is only a filler, and it
// is where the head lies. The record's own result is therefore not what the "result" row reports.
// The audio means (a_ names) do have fields, but the leave producer fills only the video ones, so
// they go out as the zeros of the cleared record.
const RtcStatsField kLeaveRows[] = {
    {"reason", RTC_STATS_FIELD_U32, offsetof(LeaveRec, reason)},
    {"elapsed", RTC_STATS_FIELD_I32, offsetof(LeaveRec, elapsed)},
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(LeaveRec, requestId)},
    {"result", RTC_STATS_FIELD_ZERO_F32, 0},
    {"a_snd_lost_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aSndLostMean)},
    {"v_snd_lost_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vSndLostMean)},
    {"a_snd_band_width_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aSndBandWidthMean)},
    {"v_snd_band_width_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vSndBandWidthMean)},
    {"a_snd_rtt_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aSndRttMean)},
    {"a_recv_rtt_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aRecvRttMean)},
    {"v_snd_rtt_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vSndRttMean)},
    {"v_recv_rtt_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vRecvRttMean)},
    {"a_recv_lost_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aRecvLostMean)},
    {"v_recv_lost_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vRecvLostMean)},
    {"a_recv_band_width_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, aRecvBandWidthMean)},
    {"v_recv_band_width_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, vRecvBandWidthMean)},
    {"freeze_200ms_cnt", RTC_STATS_FIELD_I32, offsetof(LeaveRec, freeze200Cnt)},
    {"freeze_600ms_cnt", RTC_STATS_FIELD_I32, offsetof(LeaveRec, freeze600Cnt)},
    {"freeze_1000ms_cnt", RTC_STATS_FIELD_I32, offsetof(LeaveRec, freeze1000Cnt)},
    {"stut_time_mean", RTC_STATS_FIELD_F32, offsetof(LeaveRec, stutTimeMean)},
    {"freeze_400ms_cnt", RTC_STATS_FIELD_ZERO_I32, 0},
    {"freeze_200ms_rate", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_400ms_rate", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_600ms_rate", RTC_STATS_FIELD_ZERO_F32, 0},
    {"freeze_1000ms_rate", RTC_STATS_FIELD_ZERO_F32, 0},
    {"v_snd_frame_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"v_snd_pkt_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"a_snd_pkt_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"v_recv_frame_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"v_recv_pkt_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"a_recv_pkt_rate", RTC_STATS_FIELD_ZERO_I32, 0},
    {"v_snd_jitter", RTC_STATS_FIELD_ZERO_I32, 0},
    {"v_recv_jitter", RTC_STATS_FIELD_ZERO_I32, 0},
};

struct ReasonRow {
    uint32_t errorCode;
    uint8_t result;
};

// Searched from the front by error code, so the order of the rows carries no meaning as long as a
// code appears once. Result 0 must stay unused here, because a join record without an error keeps
// 0.
const ReasonRow kReasons[] = {
    {90000018, 1}, {90000019, 2}, {90000020, 3}, {90000021, 4}, {90000022, 5},
    {90000023, 6}, {90000024, 7}, {90000025, 8}, {90000001, 9}, {90000048, 10},
};
// The same value as the row for 90000001, so a 9 in a record does not tell a listed code from an
// unknown one; only the log line does.
constexpr uint8_t kUnmatchedReason = 9;

// Copies a text into a field of its width, at most limit characters; true
// when it fitted.
bool CopyField(char *dest, size_t width, const char *text, size_t limit)
{
    // A missing text counts as fitting and leaves the field as it was, which in a cleared record
    // means empty.
    if (text == nullptr) {
        return true;
    }
    // The scan stops at width, so a length equal to width means that no terminator was found in
    // that range. Such a text is refused whole and not cut: a field of 257 takes 256 characters
    // and rejects 257. The terminator is not copied either; it comes from the zeroed field, so the
    // destination must be cleared beforehand.
    size_t length = strnlen(text, width);
    if (length > limit || length >= width) {
        return false;
    }
    return memcpy_s(dest, width, text, length) == 0;
}

// Fills the parts of the join that come from the room, the adapter and the basic track info.
// Nothing here stops the join record: a failed lookup or a refused text is logged and leaves its
// field empty.
void FillJoinBody(JoinRec *record, const RtcRoomCtrlCB *room, const char *requestId)
{
    char access[RTC_STATS_ROOM_ADDR_LEN] = {0};
    uint32_t ret = RtcAdapterGetRemoteSignalAddr(room->signalLinkId, access, sizeof(access));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterGetRemoteSignalAddr failed! Ret:%d", static_cast<int>(ret));
        // Drops whatever the failed call may have left in the buffer, so the record shows an empty
        // address and not half of one.
        access[0] = '\0';
    }
    MediaCtrlSfuAddr sfu{};
    ret = MediaCtrlGetSfuAddr(room->joinInfo.roomId, &sfu);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetSfuAddr failed! Ret:%d", static_cast<int>(ret));
        (void)memset_s(&sfu, sizeof(sfu), 0, sizeof(sfu));
    }
    const RtcBasicTrackInfo &basic = RtcServiceGetTrackGlobals()->basicInfo;
    bool ok = CopyField(record->accessAddr, sizeof(record->accessAddr), access, sizeof(access) - 1);
    // The copy stands before "&& ok" on purpose. With the operands swapped, one refused text would
    // skip the copies after it.
    ok = CopyField(record->sfuAddr, sizeof(record->sfuAddr), sfu.addr, sizeof(sfu.addr) - 1) && ok;
    ok = CopyField(record->platform, sizeof(record->platform), basic.platform, sizeof(basic.platform) - 1) && ok;
    // The names do not line up between the two structures: userAgent takes clientType, and devType
    // takes useragent.
    ok = CopyField(record->userAgent, sizeof(record->userAgent), basic.clientType, sizeof(basic.clientType) - 1) &&
         ok;
    ok = CopyField(record->devType, sizeof(record->devType), basic.useragent, sizeof(basic.useragent) - 1) && ok;
    ok = CopyField(record->nickName, sizeof(record->nickName), room->joinInfo.userInfo.userName, 256) && ok;
    if (requestId != nullptr && requestId[0] != '\0') {
        ok = CopyField(record->requestId, sizeof(record->requestId), requestId, 128) && ok;
    }
    if (!ok) {
        RTC_LOG_ERR("memcpy_s failed");
    }
    // After a failed lookup the structure was cleared, so both ports are 0 along with the empty
    // address.
    record->aport = sfu.audioPort;
    record->vport = sfu.videoPort;
}

}  // namespace

extern "C" {

// Maps a join's error code to the small result number by a linear search: 90000020 gives 3, and a
// code that is not listed is logged and gives 9. Code 0 is not in the table, so callers must sort
// out success before they call.
uint8_t RtcServiceTransReason(uint32_t errorCode)
{
    for (const ReasonRow &row : kReasons) {
        if (row.errorCode == errorCode) {
            return row.result;
        }
    }
    RTC_LOG_ERR("unmatched join room fail reason:%u", errorCode);
    return kUnmatchedReason;
}

uint32_t RtcServiceTrackJoinRoom(uint32_t errorCode, const char *requestId, const char *failMessage)
{
    RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    // The join is decided: the connection's join quality is final.
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(room->signalLinkId);
    // The connection may be missing, for example when no instance matches the room's link id; the
    // join is then still recorded, without its quality array.
    if (conn != nullptr) {
        RtcJoinQosFinish(&conn->joinQos);
    }
    // Tested only after the join quality was finished, so that step does not depend on tracking
    // being switched on.
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    JoinRec record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    uint32_t ret = RtcServiceTrackGetHeader(&record.head, RTC_STATS_EVENT_JOIN_ROOM, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    // The last early return is above this line. The quality tree is created further down, so no
    // return path before the post has anything to free.
    FillJoinBody(&record, room, requestId);
    record.role = static_cast<uint8_t>(room->joinInfo.userInfo.role);
    // A successful join keeps result 0 and an empty message, even if the caller passed a
    // failMessage.
    if (errorCode != 0) {
        record.result = RtcServiceTransReason(errorCode);
        if (failMessage != nullptr &&
            !CopyField(record.failMessage, sizeof(record.failMessage), failMessage, sizeof(record.failMessage) - 1)) {
            RTC_LOG_ERR("memcpy_s failed");
            record.failMessage[0] = '\0';
        }
    }
    // Reads the status as it is now, so a rejoin must be reported before the room leaves the
    // REJOINING state, or it is recorded as a first join.
    record.isRejoin = room->status == RTC_ROOM_STATUS_REJOINING ? 1 : 0;
    if (conn != nullptr) {
        // From here the record owns a tree. The post carries only its pointer, so exactly one side
        // may free it: the receiver after a successful post, this function after a failed one.
        record.joinQos = RtcJoinQosToJsonObject(&conn->joinQos);
    }
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg != nullptr) {
        record.timeDiffServer = static_cast<int64_t>(cfg->serverTimeOffset);
    }
    ret = RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_JOIN_ROOM, 0, 0, &record, sizeof(record));
    if (ret != 0) {
        // The statistics thread never saw the tree: it is still ours.
        RtcJsonFree(record.joinQos);
    }
    return ret;
}

// Averages in two steps: first a mean per stream, then the plain mean of those, so a stream weighs
// the same however many samples it has. Loss sums of 10 over 5 samples and 60 over 10 give 2 and
// 6, hence 4, where pooling the samples would give about 4.67. Fields without a usable stream are
// not written, so the caller must pass a cleared record.
uint8_t RtcServiceGetGoldenParams(const RtcServiceGoldenParams *params, RtcStatsLeaveRoomRecord *record)
{
    if (record == nullptr || params == nullptr) {
        RTC_LOG_ERR("leaveRoomInfo is null!");
        return 1;
    }
    uint32_t n = 0;
    float lost = 0;
    float band = 0;
    float rtt = 0;
    for (const RtcGoldenEncParams &enc : params->enc) {
        // An ssrc of 0 marks an unused slot. It is skipped, not treated as the end, so used slots
        // may lie behind it.
        if (enc.ssrc == 0) {
            continue;
        }
        // A stream that was registered but not sampled yet must stay out, or the divisions below
        // would be by zero and spoil the sum for the other streams.
        if (enc.count == 0) {
            RTC_LOG_DBG("enc ssrc[%u] exists, but track count is zero!", enc.ssrc);
            continue;
        }
        n++;
        const auto count = static_cast<float>(enc.count);
        lost += static_cast<float>(enc.lossSum) / count;
        band += static_cast<float>(enc.bitRateSum) / count;
        rtt += static_cast<float>(enc.rttSum) / count;
    }
    if (n > 0) {
        record->vSndLostMean = lost / static_cast<float>(n);
        record->vSndBandWidthMean = band / static_cast<float>(n);
        record->vSndRttMean = rtt / static_cast<float>(n);
    }
    uint32_t m = 0;
    // The two sums are reused for the receiving side and must start again from zero, or the
    // sending streams would leak into the receive means.
    lost = 0;
    band = 0;
    uint64_t freeze200 = 0;
    uint64_t freeze600 = 0;
    uint64_t freeze1000 = 0;
    uint64_t freeze600Time = 0;
    uint64_t duration = 0;
    for (const RtcGoldenDecParams &dec : params->dec) {
        if (dec.ssrc == 0) {
            continue;
        }
        if (dec.count == 0) {
            RTC_LOG_DBG("dec ssrc[%u] exists, but track count is zero!", dec.ssrc);
            continue;
        }
        m++;
        const auto count = static_cast<float>(dec.count);
        lost += static_cast<float>(dec.lossSum) / count;
        band += static_cast<float>(dec.bitRateSum) / count;
        // Freezes are added up over the streams and not averaged; they are set against the summed
        // duration further down.
        freeze200 += dec.freeze200CountSum;
        freeze600 += dec.freeze600CountSum;
        freeze1000 += dec.freeze1000CountSum;
        freeze600Time += dec.freeze600TimeSum;
        // A stream whose last time lies before its start adds no duration, which keeps a backward
        // span out of the sum. Otherwise the open span is added to the time already gathered:
        // activeTime 600000, start 100000 and last 400000 give 900000.
        if (dec.lastTime >= dec.startTime) {
            duration += dec.activeTime + dec.lastTime - dec.startTime;
        }
    }
    if (m > 0) {
        record->vRecvLostMean = lost / static_cast<float>(m);
        record->vRecvBandWidthMean = band / static_cast<float>(m);
        record->vRecvRttMean = 0;
    }
    // With no duration the rates have no base and would divide by zero, so the counts and the
    // stutter share keep the record's zeros.
    if (duration > 0) {
        // The duration is in milliseconds and sums the streams, so two streams watched together
        // for an hour count as two hours. For 900000 ms this is 0.25, and 5 freezes become 20 per
        // hour.
        const float hours = static_cast<float>(duration) / 3600000.0F;
        // The cast drops the fraction: 3 freezes in 2 hours are 1.5 and are stored as 1.
        record->freeze200Cnt = static_cast<int32_t>(static_cast<float>(freeze200) / hours);
        record->freeze600Cnt = static_cast<int32_t>(static_cast<float>(freeze600) / hours);
        record->freeze1000Cnt = static_cast<int32_t>(static_cast<float>(freeze1000) / hours);
        // A share and not a rate: 45000 ms of long freezes in 900000 ms give 0.05.
        record->stutTimeMean = static_cast<float>(freeze600Time) / static_cast<float>(duration);
    }
    return 0;
}

// Order matters here: the means are taken from the golden set, the record is posted, the upload is
// requested after it, and only then is the set cleared for the next session. The early returns all
// come before the clearing, so they leave the set and inRoom as they were.
uint32_t RtcServiceTrackLeaveRoom(uint32_t quick, const char *requestId)
{
    const uint64_t nowMs = KAVO_GetTimeMs();
    RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    if (stats == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    LeaveRec record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    uint32_t ret = RtcServiceTrackGetHeader(&record.head, RTC_STATS_EVENT_LEAVE_ROOM, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    record.reason = room->leaveReason;
    // Whole seconds, rounded down: joined at 1000 and left at 6999 gives 5. A join time of 0 or
    // one later than now gives -1, since the unsigned difference would otherwise wrap to a huge
    // value.
    record.elapsed = (room->joinTime != 0 && nowMs >= room->joinTime)
                         ? static_cast<int32_t>((nowMs - room->joinTime) / 1000U)
                         : -1;
    uint32_t failed = RtcServiceGetGoldenParams(&stats->goldenParams[RTC_GOLDEN_SET_DOTDATA], &record);
    // A request id that does not fit only raises the failure count that is logged below; the leave
    // is still posted, with an empty id.
    if (requestId != nullptr && requestId[0] != '\0' &&
        !CopyField(record.requestId, sizeof(record.requestId), requestId, 128)) {
        failed++;
    }
    if (failed != 0) {
        RTC_LOG_ERR("RtcServiceGetGoldenParams failed! Ret:%d", static_cast<int>(failed));
    }
    (void)RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_LEAVE_ROOM, 0, 0, &record, sizeof(record));
    (void)RtcStatsMsgAsynSend(quick == 1 ? RTC_STATS_MSG_QUICK_UPLOAD_TRACK : RTC_STATS_MSG_UPLOAD_TRACK, 0, 0, 0,
                              nullptr, 0);
    // The record already holds the computed means, so clearing the set here cannot change what was
    // posted. Only the DOTDATA set is cleared.
    RtcServiceGoldenParams *dot = &stats->goldenParams[RTC_GOLDEN_SET_DOTDATA];
    (void)memset_s(dot, sizeof(*dot), 0, sizeof(*dot));
    RtcServiceGetTrackGlobals()->inRoom = 0;
    // The results of both posts are ignored, so 0 means that the leave was processed, not that its
    // record was queued.
    return 0;
}

// Consumes the join record's quality tree on each path with a record, whether or not a text
// results, so the caller must not encode the same record twice and expect join_qos again. One
// failed step gives null instead of a partial record.
char *rtcStatsAdaptJsonJoinRoom(void *record)
{
    if (record == nullptr) {
        RTC_LOG_ERR("joinRoomInfo is null!");
        return nullptr;
    }
    auto *join = static_cast<JoinRec *>(record);
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        rtcStatsReleaseJoinRoom(record);
        return nullptr;
    }
    bool ok = rtcStatsAppendTrackHead(root, &join->head) == 0;
    ok = ok && rtcStatsJsonAddFields(root, record, kJoinRows, RtcStatsRowCount(kJoinRows)) == 0;
    // No tree, as for a join without a connection, is no error: the text simply lacks join_qos.
    if (ok && join->joinQos != nullptr) {
        // The array travels as JSON text inside a string member.
        char *text = RtcJsonPrintUnformatted(join->joinQos);
        RtcJson *member = text != nullptr ? RtcJsonCreateString(text) : nullptr;
        KAVO_FREE(text);
        // A failed print and a failed string creation both end up as a null member, so one test
        // covers the two.
        ok = member != nullptr;
        if (ok) {
            RtcJsonAddItemToObject(root, "join_qos", member);
        }
    }
    // The tree can go before the root is printed, because the root was given its text and not the
    // tree itself.
    rtcStatsReleaseJoinRoom(record);
    char *out = ok ? RtcJsonPrintUnformatted(root) : nullptr;
    RtcJsonFree(root);
    return out;
}

void rtcStatsReleaseJoinRoom(void *record)
{
    if (record == nullptr) {
        return;
    }
    auto *join = static_cast<JoinRec *>(record);
    RtcJsonFree(join->joinQos);
    // Cleared so that a second release of the same record does not free the tree again.
    join->joinQos = nullptr;
}

char *rtcStatsAdaptJsonLeaveRoom(void *record)
{
    // Unlike the join, the leave record adds no owned pointer to its head, so the shared encoder
    // is enough and there is no release function to pair with it.
    return rtcStatsEncodeRecord(record, "leaveRoomInfo is null!", kLeaveRows, RtcStatsRowCount(kLeaveRows));
}

}  // extern "C"
