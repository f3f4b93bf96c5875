// The video and screen-share statistics notifies built from media
// control's video UI statistics.
#include "stats/rtc_stats_video_notify.h"

#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_network.h"
#include "room/rtc_room_on_stats.h"
#include "room/rtc_room_users.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_golden.h"
#include "stats/rtc_stats_notify_util.h"
#include "stats/rtc_stats_user_rtt.h"
#include "stats/rtc_stats_video_entry_layout.h"
#include "stats/stats_service.h"
#include "support/rtc_log.h"
#include "support/securec.h"

// Turns one period of media control's video UI statistics into the notify bodies the room posts.
// Camera video enters through RtcServiceVideoStatNotifyDisPatch, which saves the golden and report
// values and then has RtcServiceVideoStatNotify build and post the bodies; the screen share goes
// through RtcServiceDataStatNotify. Both start from zeroed bodies, which the fill steps rely on
// because they write only the fields they know. The room control block is the shared state: it
// holds the activity flags that silence idle periods, the latest round trips, the role, the
// connection state and the network-test switch.
static_assert(sizeof(RtcNotifyVideoStatsInfo) == 5416, "the video statistics body is 5416 bytes");
// The bodies are posted as a raw pointer with sizeof as the length, so a field added or resized in
// any of these structs changes what receivers get; the asserts turn that into a build error.
static_assert(sizeof(RtcLocalVideoStatsList) == 408, "the local video statistics body is 408 bytes");
static_assert(sizeof(RtcNotifySubstreamStatsInfo) == 296, "the screen-share statistics body is 296 bytes");
static_assert(sizeof(RtcNotifyNetworkQualityInfo) == 2408, "the network-quality body is 2408 bytes");

namespace {

// The connState value at which the network-quality notify is sent; the statistics notifies do not
// depend on it.
constexpr uint32_t kConnected = 2;

// Used to cut a record's stream count down to the length of the fixed arrays before a loop indexes
// them.
uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Keeps the low 32 bits, so a 64-bit counter wraps instead of saturating: 4294967301 becomes 5.
uint32_t Low32(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

// The fields the local video and screen-share entries share.
void FillLocal(const VideoEncDotDataStatistics &s, RtcLocalVideoStatsInfo *out)
{
    // The size and frame rate here are the measured ones (act...); the expected size of the same
    // stream goes into the quality entry instead.
    out->width = s.actW;
    out->height = s.actH;
    out->bitRate = s.bitrate;
    out->frameRate = s.actFps;
    out->packetLoss = RTC_STATS_ENC_FIELD(uint16_t, s, "pkt_loss");
    out->delay = s.RTT;
    out->jitter = s.Jitter;
    out->ssrc = s.ssrc;
    out->currentEncDelay = RTC_STATS_ENC_FIELD(uint32_t, s, "ui_current_encode_delay");
    out->estimateBitRate = RTC_STATS_ENC_FIELD(uint32_t, s, "usable_bitrate");
    out->pktRate = RTC_STATS_ENC_FIELD(uint32_t, s, "ui_pkt_rate");
    out->sendBitRate = RTC_STATS_ENC_FIELD(uint32_t, s, "ui_send_bit_rate");
}

// The fields the remote video and screen-share entries share.
void FillRemote(const VideoDecDotdataStatistics &s, RtcRemoteVideoStatsInfo *out)
{
    out->width = s.actW;
    out->height = s.actH;
    out->buffered = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_200ms_cnt"));
    out->bitRate = s.bitrate;
    out->frameRate = s.DecFrameRate;
    out->packetLoss = s.PktLoss;
    out->delay = s.RTT;
    out->jitter = s.Jitter;
    out->ssrc = s.ssrc;
    out->pktRate = RTC_STATS_DEC_FIELD(uint32_t, s, "ui_pkt_rate");
    out->currentDecDelay = RTC_STATS_DEC_FIELD(uint32_t, s, "ui_current_decode_delay");
    out->decErrorCnt = RTC_STATS_DEC_FIELD(uint32_t, s, "-decode_error");
    out->parseSrtpFail = RTC_STATS_DEC_FIELD(uint32_t, s, "parse_srtp_fail");
    out->recvFirFrameCount = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "fir_frame_cnt"));
    out->recvFrameCount = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "rcv_frame_counts"));
    // Copied from the field just set, so this line has to stay below the recvFrameCount
    // assignment.
    out->stacRecvFrameCount = out->recvFrameCount;
    out->ulLittleFreezeCnt = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_200ms_cnt"));
    out->ulMiddleFreezeCnt = Low32(s.middleFreezeCnt);
    out->ulLongFreezeCnt = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_1000ms_cnt"));
    out->ulLittleFreezeTime = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_200ms_time"));
    out->ulMiddleFreezeTime = Low32(s.ulMiddleFreezeTime);
    out->ulLongFreezeTime = Low32(RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_1000ms_time"));
    out->estimatingRecvBitRate = RTC_STATS_DEC_FIELD(uint32_t, s, "ui_distribute_tmmbr");
    out->totalPlayTime = s.uiDecoderRunTime;
}

// Stream flags: 1 when the statistics have a stream, after which an empty
// one is still posted once; false when nothing is to be posted.
bool UpdateActivity(uint32_t *active, uint32_t encCount, uint32_t decCount)
{
    // The flag remembers whether the previous period had a stream. Stream totals of 0, 2, 0, 0
    // over four periods, starting with the flag at 0, give false, true, true, false: the third
    // call posts the empty body that tells receivers the streams are gone, and the fourth stays
    // silent.
    if (encCount == 0 && decCount == 0) {
        if (*active == 0) {
            return false;
        }
        *active = 0;
        return true;
    }
    *active = 1;
    return true;
}

// The statistics record in the form the periodic statistics report keeps.
RtcOnStatsMediaStream EncStream(const VideoEncDotDataStatistics &s)
{
    // The initializer is positional: SSRC, bytes, bit rate, packet loss, round trip. Reordering
    // the members of RtcOnStatsMediaStream would shift the values without necessarily failing to
    // compile.
    return {s.ssrc, s.BytesSent, s.bitrate, RTC_STATS_ENC_FIELD(uint16_t, s, "pkt_loss"), s.RTT};
}

// Same positional order as EncStream, with received bytes in place of sent bytes.
RtcOnStatsMediaStream DecStream(const VideoDecDotdataStatistics &s)
{
    return {s.ssrc, s.RcvBytes, s.bitrate, s.PktLoss, s.RTT};
}

// Both counts are clamped before they are stored, so a reader of p can loop up to upCount and
// downCount without another check. Entries beyond the counts stay zero.
RtcOnStatsMediaParams VideoOnStatsParams(const MediaCtrlVideoDotdata &record)
{
    RtcOnStatsMediaParams p{};
    p.upCount = Min(record.encCount, MEDIA_STATS_VIDEO_ENCODERS);
    for (uint32_t i = 0; i < p.upCount; ++i) {
        p.up[i] = EncStream(record.enc[i].stats);
    }
    p.downCount = Min(record.decCount, MEDIA_STATS_VIDEO_DECODERS);
    for (uint32_t i = 0; i < p.downCount; ++i) {
        p.down[i] = DecStream(record.dec[i].stats);
    }
    return p;
}

// The screen share has at most one stream each way here, so only entry 0 is read and a present
// flag replaces the count. Each direction is tested separately, so both can be set in one period.
RtcOnStatsAuxParams AuxOnStatsParams(const MediaCtrlVideoDotdata &record)
{
    RtcOnStatsAuxParams p{};
    if (record.encCount != 0) {
        p.upPresent = 1;
        p.up = EncStream(record.enc[0].stats);
    }
    if (record.decCount != 0) {
        p.downPresent = 1;
        p.down = DecStream(record.dec[0].stats);
    }
    return p;
}

// Sends the local half alone, and only for the joiner role. A failure is logged and not returned,
// so that the full notify that follows still goes out.
void PostLocal(const RtcRoomCtrlCB *cb, uint32_t localId, const void *local, uint32_t localLen)
{
    if (cb->joinInfo.userInfo.role != RTC_ROOM_ROLE_JOINER) {
        return;
    }
    const uint32_t ret = RtcServiceMsgNotify(localId, 0, local, localLen);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
}

}  // namespace

extern "C" {

void RtcServiceSetVideoEncodeStat(RtcRoomCtrlCB *cb, const MediaCtrlVideoDotdata *record,
                                  RtcNotifyVideoStatsInfo *body, RtcNotifyNetworkQualityInfo *quality)
{
    if (cb == nullptr || record == nullptr || body == nullptr || quality == nullptr) {
        return;
    }
    const uint32_t count = Min(record->encCount, MEDIA_STATS_VIDEO_ENCODERS);
    // Taken from the first encoder only, and reset to 0 when there is none, so that the room does
    // not keep the round trip of a stream that has ended.
    cb->videoEncRtt = count != 0 ? record->enc[0].stats.RTT : 0U;
    body->localStats.counts = record->encCount;
    quality->localQualitys.counts = record->encCount;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlVideoEncDotdata &entry = record->enc[i];
        const VideoEncDotDataStatistics &s = entry.stats;
        // Entry i of the quality body and entry i of the statistics body describe the same stream.
        // The local statistics entry gets no user id here; only the quality entry does.
        RtcQualityInfo &level = quality->localQualitys.qualityInfo[i];
        rtc_stats::UserIdOfLabel(entry.ssrcLabel, sizeof(entry.ssrcLabel), level.userId, sizeof(level.userId),
                                 "strcpy_s failed[%d]!");
        RtcLocalVideoStatsInfo &out = body->localStats.statsInfo[i];
        FillLocal(s, &out);
        out.sendFrameRate = s.actFps;
        // In a network test the quality entry keeps just its user id, and its size and level stay
        // as the caller left them. The first total of the record is passed along with each
        // stream's own loss, delay and jitter.
        if (cb->networkTest != 0) {
            (void)RtcServiceNetWorkSaveVideoEncodeStat(record->encTotals[0], out.packetLoss, out.delay, out.jitter);
            RTC_LOG_DBG("networkTest, tmmbr:%d, packetLoss :%d delay: %d jitter: %d",
                        static_cast<int32_t>(record->encTotals[0]), static_cast<int32_t>(out.packetLoss),
                        static_cast<int32_t>(out.delay), static_cast<int32_t>(out.jitter));
        } else {
            level.width = entry.expectedWidth;
            level.height = entry.expectedHeight;
            // The argument order is delay, jitter, loss, while the network-test save above takes
            // loss, delay, jitter. The values are plain integers, so the compiler would not catch
            // a swap.
            level.level = RtcServiceGetNetworkQuality(out.delay, out.jitter, out.packetLoss);
        }
    }
}

// Clears the remote half of the quality body itself but not body->remoteStats, so the caller has
// to pass a zeroed statistics body: the frozen-time fields, for one, are written only under a
// condition.
void RtcServiceSetVideoDecodeStat(RtcRoomCtrlCB *cb, const MediaCtrlVideoDotdata *record,
                                  RtcNotifyVideoStatsInfo *body, RtcNotifyNetworkQualityInfo *quality)
{
    if (cb == nullptr || record == nullptr || body == nullptr || quality == nullptr) {
        return;
    }
    const uint32_t count = Min(record->decCount, MEDIA_STATS_VIDEO_DECODERS);
    cb->videoDecRtt = count != 0 ? record->dec[0].stats.RTT : 0U;
    (void)memset_s(&quality->remoteQualitys, sizeof(quality->remoteQualitys), 0, sizeof(quality->remoteQualitys));
    body->remoteStats.counts = record->decCount;
    quality->remoteQualitys.counts = record->decCount;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlVideoDecDotdata &entry = record->dec[i];
        const VideoDecDotdataStatistics &s = entry.stats;
        RtcRemoteVideoStatsInfo &out = body->remoteStats.statsInfo[i];
        RtcQualityInfo &level = quality->remoteQualitys.qualityInfo[i];
        // The user id has to be in place first: the quality entry copies it, and the round-trip
        // and frozen-time lookups below use it as their key.
        rtc_stats::UserIdOfLabel(entry.ssrcLabel, sizeof(entry.ssrcLabel), out.userId, sizeof(out.userId),
                                 "strcpy_s failed[%d]!");
        (void)memcpy_s(level.userId, sizeof(level.userId), out.userId, sizeof(out.userId));
        FillRemote(s, &out);
        // Has to come after FillRemote, which would overwrite the delay. The replaced value then
        // feeds the network test or the quality level as well.
        if (out.delay == 0) {
            // The video stream has no round trip of its own to the user (a
            // watcher that sends no video, whose reports the peer cannot
            // echo, or over the network adaptation); the audio channel's to
            // the same user is the same road.
            out.delay = RtcStatsUserRtt(out.userId);
        }
        out.rendererOutputFrameRate = out.frameRate;
        // The first element is the stream's frozen time, made of the middle and long freezes
        // without the little ones; the second is the decoder's run time. The sum is formed in 64
        // bits and then cut to 32.
        int32_t pair[2] = {
            static_cast<int32_t>(Low32(s.ulMiddleFreezeTime + RTC_STATS_DEC_FIELD(uint64_t, s, "freeze_1000ms_time"))),
            static_cast<int32_t>(s.uiDecoderRunTime)};
        // The array is handed over for the user and read back after a nonzero result. On 0 both
        // frozen fields keep the caller's zeros.
        if (RtcServiceAddVideoFrozenTime(out.userId, pair) != 0) {
            out.totalFrozenTime = static_cast<uint32_t>(pair[0]);
            // A whole percentage, rounded down: a frozen time of 500 in a run time of 12000 gives
            // 50000 / 12000 = 4. The product is formed in 64 bits because a frozen time above
            // 21474836 times 100 no longer fits in 32, and the test on pair[1] prevents a division
            // by zero.
            out.frozenRate =
                pair[1] > 0 ? static_cast<uint32_t>(static_cast<int64_t>(pair[0]) * 100 / pair[1]) : 0U;
        }
        RTC_LOG_DBG("networkTest, tmmbr:%d, packetLoss :%d delay: %d jitter: %d",
                    static_cast<int32_t>(record->decTotals[0]), static_cast<int32_t>(out.packetLoss),
                    static_cast<int32_t>(out.delay), static_cast<int32_t>(out.jitter));
        if (cb->networkTest != 0) {
            (void)RtcServiceNetWorkSaveVideoDecodeStat(record->decTotals[0], out.packetLoss, out.delay, out.jitter);
        } else {
            level.width = entry.expectedWidth;
            level.height = entry.expectedHeight;
            level.level = RtcServiceGetNetworkQuality(out.delay, out.jitter, out.packetLoss);
        }
    }
}

// Writes entry 0 whatever the count is, and then increments the count. The count is therefore 1
// only if the body came in zeroed and this is called once for it.
void RtcServiceSetDataEncodeStat(const MediaCtrlVideoEncDotdata *entry, RtcNotifySubstreamStatsInfo *body)
{
    if (entry == nullptr || body == nullptr) {
        return;
    }
    RtcLocalVideoStatsInfo &out = body->localStats.statsInfo[0];
    FillLocal(entry->stats, &out);
    // Sets screen-share entries apart; the camera path does not write videoType, so its entries
    // keep the 0 of the cleared body.
    out.videoType = 1;
    ++body->localStats.counts;
}

// Unlike the camera path, this makes no round-trip substitution and adds no frozen time. The
// expected size is only logged.
void RtcServiceSetDataDecodeStat(const MediaCtrlVideoDecDotdata *entry, RtcNotifySubstreamStatsInfo *body)
{
    if (entry == nullptr || body == nullptr) {
        return;
    }
    RtcRemoteVideoStatsInfo &out = body->remoteStats.statsInfo[0];
    rtc_stats::UserIdOfLabel(entry->ssrcLabel, sizeof(entry->ssrcLabel), out.userId, sizeof(out.userId),
                             "strcpy_s failed[%d]!");
    FillRemote(entry->stats, &out);
    out.videoType = 1;
    RTC_LOG_DBG("RtcServiceSetDataDecodeStat width*height:[%u*%u] [%u] [%u]", entry->expectedWidth,
                entry->expectedHeight, out.frameRate, out.bitRate);
    ++body->remoteStats.counts;
}

uint32_t RtcServiceVideoStatNotify(const MediaCtrlVideoDotdata *record)
{
    RtcNotifyVideoStatsInfo body;
    (void)memset_s(&body, sizeof(body), 0, sizeof(body));
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    if (record == nullptr) {
        RTC_LOG_ERR("param is null!");
        return 1;
    }
    // Decided before anything is built, so an idle period costs no work and sends no quality
    // notify; it counts as success.
    if (!UpdateActivity(&cb->videoStatsActive, record->encCount, record->decCount)) {
        return 0;
    }
    RtcNotifyNetworkQualityInfo quality;
    (void)memset_s(&quality, sizeof(quality), 0, sizeof(quality));
    RtcServiceSetVideoEncodeStat(cb, record, &body, &quality);
    RtcServiceSetVideoDecodeStat(cb, record, &body, &quality);
    if (cb->connState == kConnected) {
        RtcServiceNetWorkQualityNotify(&quality, sizeof(quality));
    }
    // Has to run after the decode step, which looks up round trip and frozen time by the ids found
    // in the labels, and before the post. The quality body was filled earlier and keeps those ids.
    // The count is clamped again because the body carries the record's own number.
    rtc_stats::ReplaceMixedUserIds(body.remoteStats.statsInfo, Min(body.remoteStats.counts, MEDIA_STATS_VIDEO_DECODERS),
                                   cb->voiceActivatedUserId, sizeof(cb->voiceActivatedUserId));
    PostLocal(cb, RTC_NOTIFY_LOCAL_VIDEO_STATS, &body.localStats, sizeof(body.localStats));
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_VIDEO_STATS, 0, &body, sizeof(body));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
        return ret;
    }
    RTC_LOG_INF("RtcServiceVideoStatNotify enc count:%u dec count:%u", body.localStats.counts,
                body.remoteStats.counts);
    return 0;
}

// The golden and report values are saved before the activity check in RtcServiceVideoStatNotify,
// so they are also taken in periods that post nothing. A failed save is logged only; the result is
// that of the notify.
uint32_t RtcServiceVideoStatNotifyDisPatch(void *data)
{
    const auto *record = static_cast<const MediaCtrlVideoDotdata *>(data);
    if (record == nullptr) {
        RTC_LOG_ERR("param is null!");
        return 1;
    }
    RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    RtcOnStatsAccum *accum = RtcOnStatsGetAccum();
    if (stats == nullptr || accum == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    uint32_t ret = RtcServiceSaveGoldenParams(stats->goldenParams, record, RTC_GOLDEN_SET_UI);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSaveGoldenParams ui failed! Ret:%d", static_cast<int32_t>(ret));
    }
    const RtcOnStatsMediaParams params = VideoOnStatsParams(*record);
    const int32_t saved = RtcOnStatsSaveVideoParams(accum, &params);
    if (saved != 0) {
        RTC_LOG_ERR("RtcOnStatsSaveVideoParams ui failed! Ret:%d", saved);
    }
    ret = RtcServiceVideoStatNotify(record);
    return ret;
}

uint32_t RtcServiceDataStatNotify(void *data)
{
    RtcNotifySubstreamStatsInfo body;
    (void)memset_s(&body, sizeof(body), 0, sizeof(body));
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    const auto *record = static_cast<const MediaCtrlVideoDotdata *>(data);
    if (record == nullptr) {
        RTC_LOG_ERR("param is null!");
        return 1;
    }
    RtcOnStatsAccum *accum = RtcOnStatsGetAccum();
    if (RtcServiceGetStatsCB() == nullptr || accum == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    if (!UpdateActivity(&cb->auxStatsActive, record->encCount, record->decCount)) {
        return 0;
    }
    // One direction per body: when the record has both, the received share wins and the local half
    // stays empty. With neither, the body goes out zeroed as the one closing notify UpdateActivity
    // allows.
    if (record->decCount != 0) {
        RtcServiceSetDataDecodeStat(&record->dec[0], &body);
    } else if (record->encCount != 0) {
        RtcServiceSetDataEncodeStat(&record->enc[0], &body);
    }
    // Both directions are saved here, even the one left out of the body. This comes after the
    // activity check, so unlike camera video an idle screen share adds nothing to the report.
    const RtcOnStatsAuxParams params = AuxOnStatsParams(*record);
    const int32_t saved = RtcOnStatsSaveAuxParams(accum, &params);
    if (saved != 0) {
        RTC_LOG_ERR("RtcOnStatsSaveAuxParams failed! Ret:%d", saved);
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_SUBSTREAM_STATS, 0, &body, sizeof(body));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
        return ret;
    }
    RTC_LOG_INF("RtcServiceDataStatNotify isShareSender: %u %u", record->decCount, record->encCount);
    return 0;
}

}  // extern "C"
