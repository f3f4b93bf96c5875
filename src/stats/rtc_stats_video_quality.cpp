// The video quality records: the producers of a video or screen-share
// dot-data period and their encoders.
#include "stats/rtc_stats_video_quality.h"

#include <string.h>

#include "stats/rtc_stats_stream_producer.h"
#include "stats/rtc_stats_thread.h"
#include "stats/rtc_stats_video_quality_fields.h"
#include "support/rtc_log.h"

namespace {

using rtc_stats::EncodeStreamRecord;
using rtc_stats::PostStreamRecord;

// The auxiliary flag 1 picks the screen-share code, any other value the
// camera video's.
uint16_t PickEvent(uint32_t isAux, uint32_t mainCode, uint32_t auxCode)
{
    return static_cast<uint16_t>(isAux == 1 ? auxCode : mainCode);
}

}  // namespace

extern "C" {

// The enable test comes first in this and the other producers, so with tracking off even a null
// record returns 0 and logs nothing.
uint32_t RtcServiceTrackVideoEncStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (video == nullptr) {
        RTC_LOG_ERR("videoEncData is null!");
        return 1;
    }
    if (video->encCount == 0) {
        // A client that sends no video (a watcher) has no encoder figures.
        RTC_LOG_INF("no videoEncData!");
        return 0;
    }
    // The template argument fixes the record layout, and the encoder for this track id has to be
    // instantiated with the same type. The lambda fills slot i from entry i and captures only the
    // pointer, so it reads media control's record directly.
    return PostStreamRecord<RtcStatsVideoEncRecord>(
        RTC_STATS_TRACK_VIDEO_ENC_DOTDATA,
        PickEvent(isAux, RTC_STATS_EVENT_VIDEO_ENC_DOTDATA, RTC_STATS_EVENT_AUX_ENC_DOTDATA), timeMs, video->encCount,
        [video](RtcStatsVideoEncSlot *slot, uint32_t i, const RtcStatsRoomAddrs &addrs) {
            const MediaCtrlVideoEncDotdata &entry = video->enc[i];
            rtcStatsFillSlotTexts(&slot->texts, RTC_STATS_VIDEO_STREAM_UID_LEN, entry.ssrcLabel, entry.expectedUid,
                                  &addrs);
            // The block is an array of 64-bit words whose length is the struct size divided by 8,
            // rounded down, so the copy cannot read past the statistics. A struct of 100 bytes
            // would give 12 words, and its last 4 bytes would be left out.
            memcpy(slot->block, &entry.stats, sizeof(slot->block));
        });
}

// Follows the same steps as the encoder producer, but a period without decoders is logged as a
// warning; it still returns 0.
uint32_t RtcServiceTrackVideoDecStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (video == nullptr) {
        RTC_LOG_ERR("videoDecData is null!");
        return 1;
    }
    if (video->decCount == 0) {
        RTC_LOG_WARN("no videoDecData!");
        return 0;
    }
    return PostStreamRecord<RtcStatsVideoDecRecord>(
        RTC_STATS_TRACK_VIDEO_DEC_DOTDATA,
        PickEvent(isAux, RTC_STATS_EVENT_VIDEO_DEC_DOTDATA, RTC_STATS_EVENT_AUX_DEC_DOTDATA), timeMs, video->decCount,
        [video](RtcStatsVideoDecSlot *slot, uint32_t i, const RtcStatsRoomAddrs &addrs) {
            const MediaCtrlVideoDecDotdata &entry = video->dec[i];
            rtcStatsFillSlotTexts(&slot->texts, RTC_STATS_VIDEO_STREAM_UID_LEN, entry.ssrcLabel, entry.expectedUid,
                                  &addrs);
            // The slot's copy starts after the SSRC, which stays 0.
            const size_t skip = sizeof(entry.stats.ssrc);
            // Source and destination both move on by the size of the SSRC, so each later field
            // keeps the offset it has in the statistics struct. With a 4-byte SSRC the copy starts
            // at byte 4 and is 4 bytes shorter than the block. This depends on uiRoc following the
            // SSRC directly.
            memcpy(reinterpret_cast<uint8_t *>(slot->block) + skip, &entry.stats.uiRoc, sizeof(slot->block) - skip);
        });
}

// Does not look at encCount, so the totals are posted even for a period without encoders, when the
// stream record is skipped.
uint32_t RtcServiceTrackVideoOverallEncStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (video == nullptr) {
        RTC_LOG_ERR("videoEncData is null!");
        return 1;
    }
    // The length comes from sizeof on the member, which covers the whole block only as long as
    // encTotals is an array inside the record and not a pointer.
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_VIDEO_OVERALL_ENC,
                                   PickEvent(isAux, RTC_STATS_EVENT_VIDEO_OVERALL_ENC, RTC_STATS_EVENT_AUX_OVERALL_ENC),
                                   timeMs, video->encTotals, sizeof(video->encTotals));
}

// The decoding counterpart; it too posts without checking for streams, so decCount may be 0.
uint32_t RtcServiceTrackVideoOverallDecStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (video == nullptr) {
        RTC_LOG_ERR("videoDecData is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_VIDEO_OVERALL_DEC,
                                   PickEvent(isAux, RTC_STATS_EVENT_VIDEO_OVERALL_DEC, RTC_STATS_EVENT_AUX_OVERALL_DEC),
                                   timeMs, video->decTotals, sizeof(video->decTotals));
}

// Takes no auxiliary flag, since capture has a single event code.
uint32_t RtcServiceTrackCaptureStats(const SvcCaptureStatistics *capture, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (capture == nullptr) {
        RTC_LOG_ERR("captureDotData is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_CAPTURE_INFO, RTC_STATS_EVENT_CAPTURE_INFO, timeMs, capture,
                                   sizeof(*capture));
}

// The receive figures are part of the video record, so the null check on video also covers the
// address passed on.
uint32_t RtcServiceTrackRecvNetInfoStats(const MediaCtrlVideoDotdata *video, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (video == nullptr) {
        RTC_LOG_ERR("netInfoData is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_RECV_NET_INFO,
                                   PickEvent(isAux, RTC_STATS_EVENT_VIDEO_RECV_NET, RTC_STATS_EVENT_AUX_RECV_NET),
                                   timeMs, &video->recvNetInfo, sizeof(video->recvNetInfo));
}

// The send figures come as a struct of their own, so this can be called without a video record;
// the flag tells which stream kind they belong to.
uint32_t RtcServiceTrackSendNetInfoStats(const SvcSendNetInfo *sendNet, uint64_t timeMs, uint32_t isAux)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (sendNet == nullptr) {
        RTC_LOG_ERR("netInfoData is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_SEND_NET_INFO,
                                   PickEvent(isAux, RTC_STATS_EVENT_VIDEO_SEND_NET, RTC_STATS_EVENT_AUX_SEND_NET),
                                   timeMs, sendNet, sizeof(*sendNet));
}

// The record type here has to be the one RtcServiceTrackVideoEncStats posts, because the void
// pointer carries no type. The row table describes the slot's fields, so a change to
// RtcStatsVideoEncSlot has to be matched there.
char *rtcStatsAdaptJsonVideoEncDotdata(void *record)
{
    return EncodeStreamRecord<RtcStatsVideoEncRecord>(record, "videoEncInfo is null!", g_rtcStatsVideoEncSlotRows,
                                                      g_rtcStatsVideoEncSlotRowCount);
}

// Pairs with RtcServiceTrackVideoDecStats in the same way, through the decoder's record type and
// rows.
char *rtcStatsAdaptJsonVideoDecDotdata(void *record)
{
    return EncodeStreamRecord<RtcStatsVideoDecRecord>(record, "videoDecInfo is null!", g_rtcStatsVideoDecSlotRows,
                                                      g_rtcStatsVideoDecSlotRowCount);
}

// The block records need no record type: the row table alone tells the shared encoder what to
// write. Table and row count have to be passed as a matching pair.
char *rtcStatsAdaptJsonVideoOverallEncInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "encInfo is null!", g_rtcStatsVideoOverallEncRows,
                                g_rtcStatsVideoOverallEncRowCount);
}

char *rtcStatsAdaptJsonVideoOverallDecInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "decInfo is null!", g_rtcStatsVideoOverallDecRows,
                                g_rtcStatsVideoOverallDecRowCount);
}

// The rows have to describe SvcCaptureStatistics, which the producer posts whole.
char *rtcStatsAdaptJsonCaptureInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "captureInfo is null!", g_rtcStatsCaptureRows, g_rtcStatsCaptureRowCount);
}

char *rtcStatsAdaptJsonRecvNetInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "recvNetInfo is null!", g_rtcStatsRecvNetRows, g_rtcStatsRecvNetRowCount);
}

// Its rows have to follow SvcSendNetInfo, while those of the receive encoder follow the
// recvNetInfo member; the two tables are not interchangeable.
char *rtcStatsAdaptJsonSendNetInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "sendNetInfo is null!", g_rtcStatsSendNetRows, g_rtcStatsSendNetRowCount);
}

}  // extern "C"
