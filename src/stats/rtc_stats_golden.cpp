// The golden parameters: per-SSRC quality sums of the video streams.
#include "stats/rtc_stats_golden.h"

#include "stats/rtc_stats_video_entry_layout.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

template <typename Slot>
Slot *FindSlot(Slot *slots, uint32_t used, uint32_t ssrc)
{
    for (uint32_t i = 0; i < used; ++i) {
        if (slots[i].ssrc == ssrc) {
            return &slots[i];
        }
    }
    return nullptr;
}

void SaveEncoders(RtcServiceGoldenParams *set, const MediaCtrlVideoDotdata *record)
{
    const uint32_t count = Min(record->encCount, MEDIA_STATS_VIDEO_ENCODERS);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ssrc = record->enc[i].stats.ssrc;
        if (ssrc == 0) {
            RTC_LOG_WARN("enc dotdata[%u] ssrc is zero!", i);
            continue;
        }
        RtcGoldenEncParams *slot = FindSlot(set->enc, set->encCnt, ssrc);
        if (slot != nullptr) {
            RtcServiceCopyEncGoldenParams(slot, &record->enc[i]);
            ++slot->count;
            continue;
        }
        if (set->encCnt >= RTC_GOLDEN_ENC_SLOTS) {
            RTC_LOG_ERR("goldenParams.encCnt reaches maximum[%u], unable to save new                         "
                        "encoder qos data[ssrc:%u]!",
                        RTC_GOLDEN_ENC_SLOTS, ssrc);
            continue;
        }
        slot = &set->enc[set->encCnt++];
        slot->ssrc = ssrc;
        RtcServiceCopyEncGoldenParams(slot, &record->enc[i]);
        slot->count = 1;
    }
}

void SaveDecoders(RtcServiceGoldenParams *set, const MediaCtrlVideoDotdata *record)
{
    const uint32_t count = Min(record->decCount, MEDIA_STATS_VIDEO_DECODERS);
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlVideoDecDotdata &entry = record->dec[i];
        const uint32_t ssrc = entry.stats.ssrc;
        if (ssrc == 0) {
            RTC_LOG_WARN("dec dotdata[%u] ssrc is zero!", i);
            continue;
        }
        RtcGoldenDecParams *slot = FindSlot(set->dec, set->decCnt, ssrc);
        if (slot != nullptr) {
            RtcServiceCopyDecGoldenParams(slot, &entry);
            ++slot->count;
            slot->lastTime = KAVO_GetTimeMs();
            if (slot->startTime == 0) {
                slot->startTime = RTC_STATS_DEC_FIELD(uint64_t, entry.stats, "ul_decoder_start_time");
            }
            continue;
        }
        if (set->decCnt >= RTC_GOLDEN_DEC_SLOTS) {
            RTC_LOG_ERR("goldenParams.decCnt reaches maximum[%u], unable to save new decoder qos data[ssrc:%u]!",
                        RTC_GOLDEN_DEC_SLOTS, ssrc);
            continue;
        }
        slot = &set->dec[set->decCnt++];
        slot->ssrc = ssrc;
        RtcServiceCopyDecGoldenParams(slot, &entry);
        slot->count = 1;
    }
}

bool RecordHasDecoder(const MediaCtrlVideoDotdata *record, uint32_t ssrc)
{
    const uint32_t count = Min(record->decCount, MEDIA_STATS_VIDEO_DECODERS);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entrySsrc = record->dec[i].stats.ssrc;
        if (entrySsrc == 0) {
            RTC_LOG_WARN("dec dotdata[%u] ssrc is zero!", i);
            continue;
        }
        if (entrySsrc == ssrc) {
            return true;
        }
    }
    return false;
}

// A decoder that left: its open interval joins the active time.
void CloseFinishedDecoders(RtcServiceGoldenParams *set, const MediaCtrlVideoDotdata *record)
{
    for (uint32_t i = 0; i < Min(set->decCnt, RTC_GOLDEN_DEC_SLOTS); ++i) {
        RtcGoldenDecParams &slot = set->dec[i];
        if (slot.ssrc == 0 || RecordHasDecoder(record, slot.ssrc)) {
            continue;
        }
        if (slot.lastTime > slot.startTime) {
            slot.activeTime += slot.lastTime - slot.startTime;
            slot.lastTime = 0;
            slot.startTime = 0;
        }
    }
}

}  // namespace

extern "C" {

void RtcServiceCopyEncGoldenParams(RtcGoldenEncParams *dst, const MediaCtrlVideoEncDotdata *src)
{
    if (dst == nullptr || src == nullptr) {
        RTC_LOG_ERR("dstParam or srcParam is null!");
        return;
    }
    dst->lossSum += RTC_STATS_ENC_FIELD(uint16_t, src->stats, "pkt_loss");
    dst->bitRateSum += src->stats.bitrate;
    dst->rttSum += src->stats.RTT;
}

void RtcServiceCopyDecGoldenParams(RtcGoldenDecParams *dst, const MediaCtrlVideoDecDotdata *src)
{
    if (dst == nullptr || src == nullptr) {
        RTC_LOG_ERR("dstParam or srcParam is null!");
        return;
    }
    dst->lossSum += src->stats.PktLoss;
    dst->bitRateSum += src->stats.bitrate;
    dst->freeze200CountSum += RTC_STATS_DEC_FIELD(uint64_t, src->stats, "freeze_200ms_cnt");
    dst->freeze600CountSum += src->stats.middleFreezeCnt;
    dst->freeze1000CountSum += RTC_STATS_DEC_FIELD(uint64_t, src->stats, "freeze_1000ms_cnt");
    dst->freeze600TimeSum += src->stats.ulMiddleFreezeTime;
    dst->freeze1000TimeSum += RTC_STATS_DEC_FIELD(uint64_t, src->stats, "freeze_1000ms_time");
}

uint32_t RtcServiceSaveGoldenParams(RtcServiceGoldenParams *sets, const MediaCtrlVideoDotdata *record, uint32_t set)
{
    if (record == nullptr) {
        RTC_LOG_ERR("dotData is null!");
        return 1;
    }
    if (sets == nullptr) {
        RTC_LOG_ERR("statsCB null");
        return 1;
    }
    RtcServiceGoldenParams *target = &sets[set == RTC_GOLDEN_SET_UI ? RTC_GOLDEN_SET_UI : RTC_GOLDEN_SET_DOTDATA];
    if (set != RTC_GOLDEN_SET_UI) {
        SaveEncoders(target, record);
    }
    SaveDecoders(target, record);
    CloseFinishedDecoders(target, record);
    return 0;
}

}  // extern "C"
