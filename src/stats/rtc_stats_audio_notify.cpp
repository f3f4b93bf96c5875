// The audio statistics notifies built from media control's audio UI
// statistics.
#include "stats/rtc_stats_audio_notify.h"

#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_on_stats.h"
#include "room/rtc_room_users.h"
#include "stats/rtc_stats_notify_util.h"
#include "stats/rtc_stats_user_rtt.h"
#include "stats/stats_service.h"
#include "support/rtc_log.h"
#include "support/securec.h"

// Turns one audio record of media control into stream figures saved for the periodic report and
// into the local and remote audio statistics that are sent out. RtcServiceAudioStatNotify drives
// this: it saves the figures, lets the two setters fill one body, replaces user ids and then
// sends. The setters leave alone what the record gives no value for, so the body has to be zeroed
// beforehand. The room control block supplies the video round trips used as a fallback, the role
// and the voice-activated user id.
static_assert(sizeof(RtcLocalAudioStatsList) == 48, "the local audio statistics body is 48 bytes");
// Both structures are sent as plain memory with their sizeof as the length, so a changed field
// would alter what receivers get.
static_assert(sizeof(RtcNotifyAudioStatsInfo) == 1960, "the audio statistics body is 1960 bytes");

namespace {

uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// The statistics record in the form the periodic statistics report keeps:
// each stream's SSRC, cumulative bytes, bit rate, loss and RTT.
RtcOnStatsMediaParams OnStatsParams(const MediaCtrlAudioDotdata &record)
{
    RtcOnStatsMediaParams p{};
    // The record holds a single encoder entry, so any larger count is cut to 1.
    p.upCount = Min(record.encCount, 1U);
    if (p.upCount != 0) {
        p.up[0] = {record.enc.uiSsrc, record.enc.uiSrcAudioBytesCount, record.enc.uiSrcAudioBitRate,
                   record.enc.ucSrcLossFormRtcp, record.enc.uiRTT};
    }
    // Cut to the smaller of two limits, one for the record's entries and one for the report's. The
    // second applies to audio streams here, whatever its name says.
    p.downCount = Min(record.decCount, Min(AUDIO_DEC_DOTDATA_MAX, RTC_ON_STATS_VIDEO_DOWN));
    for (uint32_t i = 0; i < p.downCount; ++i) {
        const MediaCtrlAudioDecDotdata &d = record.dec[i];
        p.down[i] = {d.uiSsrc, d.uiDstBytesReceived, d.uiDstAudioBitRate, d.ucNetLos, d.uiRTT};
    }
    return p;
}

}  // namespace

extern "C" {

void RtcServiceSetAudioEncodeStat(const MediaCtrlAudioDotdata *record, const RtcStatsVideoRtt *videoRtt,
                                  RtcNotifyAudioStatsInfo *body)
{
    if (record == nullptr || body == nullptr) {
        return;
    }
    body->localStats.counts = record->encCount;
    // Without an encoder entry only the count is written.
    if (record->encCount == 0) {
        return;
    }
    const MediaCtrlAudioEncDotdata &e = record->enc;
    RtcLocalAudioStatsInfo &out = body->localStats.statsInfo[0];
    out.sampleRate = static_cast<uint32_t>(e.iSampleRate);
    out.channels = static_cast<uint32_t>(e.iChannels);
    out.sendVEL = e.uiSrcSndVEL;
    out.bitRate = e.uiSrcAudioBitRate;
    out.packetLoss = e.ucSrcLossFormRtcp;
    out.jitter = e.uiJitter;
    out.delay = e.uiRTT;
    // An audio round trip of 0 counts as not measured, and video's is taken instead, sending side
    // first: with encRtt 0 and decRtt 45 the delay is 45.
    if (out.delay == 0 && videoRtt != nullptr) {
        out.delay = videoRtt->encRtt != 0 ? videoRtt->encRtt : videoRtt->decRtt;
    }
    out.bytes = e.uiSrcAudioBytesCount;
}

void RtcServiceSetAudioDecodeStat(const MediaCtrlAudioDotdata *record, const RtcStatsVideoRtt *videoRtt,
                                  RtcNotifyAudioStatsInfo *body)
{
    if (record == nullptr || body == nullptr) {
        return;
    }
    // Keeps the record's own number, which can exceed the entries filled below, so whoever walks
    // statsInfo has to limit it again.
    body->remoteStats.counts = record->decCount;
    const uint32_t count = Min(record->decCount, RTC_MAX_REMOTE_AUDIO_STATS);
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlAudioDecDotdata &d = record->dec[i];
        RtcRemoteAudioStatsInfo &out = body->remoteStats.statsInfo[i];
        // Has to come first in the loop, as the round trip and the freeze totals below are kept by
        // this user id.
        rtc_stats::UserIdOfLabel(d.ssrcLabel, sizeof(d.ssrcLabel), out.userId, sizeof(out.userId),
                                 "strcpy_s failed!");
        out.sampleRate = static_cast<uint32_t>(d.iSampleRate);
        out.channels = static_cast<uint32_t>(d.iChannels);
        out.recvVEL = d.uiDstRcvVEL;
        out.bitRate = d.uiDstAudioBitRate;
        out.packetLoss = d.ucNetLos;
        // Falls back to the receiving side's video round trip only, as this is a received stream.
        out.delay = d.uiRTT != 0 ? d.uiRTT : (videoRtt != nullptr ? videoRtt->decRtt : 0U);
        // The audio channel's own round trip to the user, for that user's
        // video statistics.
        RtcStatsKeepUserRtt(out.userId, d.uiRTT);
        out.jitter = d.uiJitter;
        out.bytes = d.uiDstBytesReceived;
        // The record carries the increase of the freeze and play times
        // since the last report; the user list keeps the running totals.
        int32_t pair[2] = {static_cast<int32_t>(d.uiFreezeTimeInc + d.uiFreezeLossTimeInc),
                           static_cast<int32_t>(d.uiPlayTotalTimeInc)};
        // The pair goes in as increases and is read back as running totals. On a result of 0 the
        // totals and the rate are left as they were in the body.
        if (RtcServiceAddAudioFrozenTime(out.userId, pair) != 0) {
            out.totalFrozenTime = static_cast<uint32_t>(pair[0]);
            // Whole percent, rounded down: 250 frozen out of 6000 played gives 4. The product is
            // formed in 64 bits because a total above 21474836 times 100 would overflow 32 bits.
            out.frozenRate =
                pair[1] > 0 ? static_cast<uint32_t>(static_cast<int64_t>(pair[0]) * 100 / pair[1]) : 0U;
        }
    }
}

uint32_t RtcServiceAudioStatNotify(void *data)
{
    RtcNotifyAudioStatsInfo body;
    (void)memset_s(&body, sizeof(body), 0, sizeof(body));
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    const auto *record = static_cast<const MediaCtrlAudioDotdata *>(data);
    if (record == nullptr) {
        RTC_LOG_ERR("param is null!");
        return 1;
    }
    RtcOnStatsAccum *statsCb = RtcOnStatsGetAccum();
    if (statsCb == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    RTC_LOG_DBG("enc cnt:%u, dec cnt:%u", record->encCount, record->decCount);
    // Taken from the record itself, so the saved figures contain none of the video fallbacks; a
    // failed save does not hold back the notifies.
    const RtcOnStatsMediaParams params = OnStatsParams(*record);
    (void)RtcOnStatsSaveAudioParams(statsCb, &params);
    const RtcStatsVideoRtt videoRtt{cb->videoEncRtt, cb->videoDecRtt};
    RtcServiceSetAudioEncodeStat(record, &videoRtt, &body);
    RtcServiceSetAudioDecodeStat(record, &videoRtt, &body);
    const uint32_t remote = Min(body.remoteStats.counts, RTC_MAX_REMOTE_AUDIO_STATS);
    // Done after the decode setter, which has by then booked round trips and freeze times under
    // the ids from the labels.
    rtc_stats::ReplaceMixedUserIds(body.remoteStats.statsInfo, remote, cb->voiceActivatedUserId,
                                   sizeof(cb->voiceActivatedUserId));
    // Only a joiner gets the separate local statistics. A failure here is logged and does not
    // affect the returned value, which is that of the room notify below.
    if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_JOINER) {
        const uint32_t ret =
            RtcServiceMsgNotify(RTC_NOTIFY_LOCAL_AUDIO_STATS, 0, &body.localStats, sizeof(body.localStats));
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
        }
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_AUDIO_STATS, 0, &body, sizeof(body));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
    return ret;
}

}  // extern "C"
