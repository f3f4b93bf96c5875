// The audio quality records: the seven producers of an audio dot-data
// period and their encoders.
#include "stats/rtc_stats_audio_quality.h"

#include <string.h>

#include "stats/rtc_stats_audio_quality_fields.h"
#include "stats/rtc_stats_stream_producer.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using rtc_stats::EncodeStreamRecord;
using rtc_stats::PostStreamRecord;

// Moves one period of audio statistics from media control's structs to JSON in two halves. Each
// producer first checks that tracking is on and its input is not null, then copies raw bytes into
// a tracking record and posts it. Stream producers also stop on a zero count and fill one slot per
// stream through a callback, while the others post a single block. The encoders later read those
// copied bytes through the row tables, so the copied range and the table offsets must describe the
// same layout. The length 3 below matches the two count arrays in the capture-and-playout block.
constexpr uint32_t kArrayLen = 3;

// The slot's texts, the stream uuid printed as an unsigned decimal.
void FillTexts(RtcStatsSlotTexts *texts, const char *ssrcLabel, uint64_t streamUuid, const RtcStatsRoomAddrs &addrs)
{
    // The shared fill runs first and the uuid is printed afterwards, so the printed number is what
    // stays in streamUid.
    rtcStatsFillSlotTexts(texts, RTC_STATS_AUDIO_STREAM_UID_LEN, ssrcLabel, nullptr, &addrs);
    // The count of LEN - 1 leaves room for the terminator, and truncation also gives a negative
    // result. The largest 64-bit value has 20 digits. A failure is only logged, and the slot still
    // goes out with its other fields.
    if (snprintf_s(texts->streamUid, RTC_STATS_AUDIO_STREAM_UID_LEN, RTC_STATS_AUDIO_STREAM_UID_LEN - 1, "%llu",
                   static_cast<unsigned long long>(streamUuid)) < 0) {
        RTC_LOG_ERR("snprintf_s failed! streamUuid:%llu", static_cast<unsigned long long>(streamUuid));
    }
}

void FillEncSlot(RtcStatsAudioEncSlot *slot, const MediaCtrlAudioEncDotdata &entry, const RtcStatsRoomAddrs &addrs)
{
    FillTexts(&slot->texts, entry.ssrcLabel, entry.streamUuid, addrs);
    // One copy takes everything from the volume scale to the end of the entry, running across the
    // following fields on purpose. The size is the slot's, which a static_assert beside the layout
    // holds equal to the rest of the entry.
    memcpy(slot->block, &entry.fSrcChanInputVolumeSacle, sizeof(slot->block));
}

void FillDecSlot(RtcStatsAudioDecSlot *slot, const MediaCtrlAudioDecDotdata &entry, const RtcStatsRoomAddrs &addrs)
{
    FillTexts(&slot->texts, entry.ssrcLabel, entry.streamUuid, addrs);
    // Same scheme as for the encoder, but starting at the received speech level and 192 bytes
    // long.
    memcpy(slot->block, &entry.uiDstRcvVEL, sizeof(slot->block));
}

// Adds an array of three {"cnt": n} objects read at offset; an object
// that cannot be made is left out.
uint32_t AddCountArray(RtcJson *root, const char *key, const void *record, uint32_t offset)
{
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("%s array is null", key);
        return 1;
    }
    // The row's offset is 0 because the loop already passes a pointer to the element itself.
    const RtcStatsField row = {"cnt", RTC_STATS_FIELD_U32, 0};
    for (uint32_t i = 0; i < kArrayLen; ++i) {
        RtcJson *object = RtcJsonCreateObject();
        if (object == nullptr) {
            RTC_LOG_ERR("%s object is null", key);
            // Skipping shortens the array, so later counts move down one index; the function still
            // returns 0.
            continue;
        }
        // Offsets count from the start of the record, not of its body. For i = 2 the address is 8
        // bytes past the array's first count. The cast only drops const for the call.
        void *element = const_cast<uint8_t *>(static_cast<const uint8_t *>(record) + offset + i * sizeof(uint32_t));
        (void)rtcStatsJsonAddFields(object, element, &row, 1);
        RtcJsonAddItemToArray(array, object);
    }
    // The key is added even if no object could be made, and then holds an empty array.
    RtcJsonAddItemToObject(root, key, array);
    return 0;
}

// The two arrays of adjustment and burst counts after the rows.
uint32_t AddCountArrays(RtcJson *root, void *record)
{
    uint32_t ret = AddCountArray(root, "unexcept_adjust_cnt", record, g_rtcStatsUnexceptAdjustOffset);
    // Combining with |= instead of returning early means the burst array is still tried when the
    // first one failed.
    ret |= AddCountArray(root, "burst_exception_cnt", record, g_rtcStatsBurstExceptionOffset);
    return ret;
}

}  // namespace

extern "C" {

uint32_t RtcServiceTrackAudioEncStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs)
{
    // This test comes before the null check, so with tracking off even a null argument returns 0
    // and logs nothing.
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (audio == nullptr) {
        RTC_LOG_ERR("audioEncData is null!");
        return 1;
    }
    if (audio->encCount == 0) {
        RTC_LOG_WARN("no audioEncData!");
        return 0;
    }
    // The callback ignores its slot index because the audio record has a single encoder entry, not
    // an array. It captures only the pointer, so audio must stay valid while the slot is filled.
    return PostStreamRecord<RtcStatsAudioEncRecord>(
        RTC_STATS_TRACK_AUDIO_ENC_DOTDATA, RTC_STATS_EVENT_AUDIO_ENC_DOTDATA, timeMs, audio->encCount,
        [audio](RtcStatsAudioEncSlot *slot, uint32_t, const RtcStatsRoomAddrs &addrs) {
            FillEncSlot(slot, audio->enc, addrs);
        });
}

uint32_t RtcServiceTrackAudioDecStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (audio == nullptr) {
        RTC_LOG_ERR("audioDecData is null!");
        return 1;
    }
    if (audio->decCount == 0) {
        RTC_LOG_WARN("no audioDecData!");
        return 0;
    }
    return PostStreamRecord<RtcStatsAudioDecRecord>(
        RTC_STATS_TRACK_AUDIO_DEC_DOTDATA, RTC_STATS_EVENT_AUDIO_DEC_DOTDATA, timeMs, audio->decCount,
        [audio](RtcStatsAudioDecSlot *slot, uint32_t i, const RtcStatsRoomAddrs &addrs) {
            // Slot i takes decoder entry i, so the streams keep media control's order.
            FillDecSlot(slot, audio->dec[i], addrs);
        });
}

uint32_t RtcServiceTrackAudioOverallEncStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (audio == nullptr) {
        RTC_LOG_ERR("audioEncData is null!");
        return 1;
    }
    // There is no stream count check here: a period without encoder streams still posts its total.
    // The body is just this one field, so the total sits at body offset 0.
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_AUDIO_OVERALL_ENC, RTC_STATS_EVENT_AUDIO_OVERALL_ENC, timeMs,
                                   &audio->uiTotalSendBitRate, sizeof(audio->uiTotalSendBitRate));
}

uint32_t RtcServiceTrackAudioOverallDecStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (audio == nullptr) {
        RTC_LOG_ERR("audioDecData is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_AUDIO_OVERALL_DEC, RTC_STATS_EVENT_AUDIO_OVERALL_DEC, timeMs,
                                   &audio->uiTotalRecvBitRate, sizeof(audio->uiTotalRecvBitRate));
}

uint32_t RtcServiceTrackAudioCapAndPlayStats(const MediaCtrlAudioDotdata *audio, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (audio == nullptr) {
        RTC_LOG_ERR("audioCapPlayData is null!");
        return 1;
    }
    // The member is an array, so it decays to a pointer while sizeof still gives the size of the
    // whole block, both count arrays included.
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_AUDIO_CAP_AND_PLAY, RTC_STATS_EVENT_AUDIO_CAP_AND_PLAY, timeMs,
                                   audio->aiRecPlayStats, sizeof(audio->aiRecPlayStats));
}

uint32_t RtcServiceTrackMicStats(const MediaCtrlMicDotdata *mic, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (mic == nullptr) {
        RTC_LOG_ERR("micDotdata is null!");
        return 1;
    }
    // The whole struct is the body, padding included, so the member offsets of MediaCtrlMicDotdata
    // apply unchanged inside it.
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_MIC_INFO, RTC_STATS_EVENT_MIC_INFO, timeMs, mic, sizeof(*mic));
}

uint32_t RtcServiceTrackSpeakerStats(const MediaCtrlSpeakerDotdata *speaker, uint64_t timeMs)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (speaker == nullptr) {
        RTC_LOG_ERR("speakerDotdata is null!");
        return 1;
    }
    return rtcStatsPostBlockRecord(RTC_STATS_TRACK_SPEAKER_INFO, RTC_STATS_EVENT_SPEAKER_INFO, timeMs, speaker,
                                   sizeof(*speaker));
}

char *rtcStatsAdaptJsonAudioEncDotdata(void *record)
{
    // The record arrives untyped, so the template argument has to be the type that
    // RtcServiceTrackAudioEncStats posts. The rows are relative to one slot, not to the record.
    return EncodeStreamRecord<RtcStatsAudioEncRecord>(record, "audioEncInfo is null!", g_rtcStatsAudioEncSlotRows,
                                                      g_rtcStatsAudioEncSlotRowCount);
}

char *rtcStatsAdaptJsonAudioDecDotdata(void *record)
{
    return EncodeStreamRecord<RtcStatsAudioDecRecord>(record, "audioDecInfo is null!", g_rtcStatsAudioDecSlotRows,
                                                      g_rtcStatsAudioDecSlotRowCount);
}

char *rtcStatsAdaptJsonAudioOverallEncInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "encInfo is null!", g_rtcStatsAudioOverallEncRows,
                                g_rtcStatsAudioOverallEncRowCount);
}

char *rtcStatsAdaptJsonAudioOverallDecInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "decInfo is null!", g_rtcStatsAudioOverallDecRows,
                                g_rtcStatsAudioOverallDecRowCount);
}

char *rtcStatsAdaptJsonAudioCapAndPlayInfo(void *record)
{
    // The tail callback adds the two count arrays, which the flat rows cannot express as they hold
    // one value per key.
    return rtcStatsEncodeRecordWithTail(record, "capAndPlayInfo is null!", g_rtcStatsAudioCapPlayRows,
                                        g_rtcStatsAudioCapPlayRowCount, AddCountArrays);
}

char *rtcStatsAdaptJsonMicInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "micInfo is null!", g_rtcStatsMicRows, g_rtcStatsMicRowCount);
}

char *rtcStatsAdaptJsonSpeakerInfo(void *record)
{
    return rtcStatsEncodeRecord(record, "speakerInfo is null!", g_rtcStatsSpeakerRows, g_rtcStatsSpeakerRowCount);
}

}  // extern "C"
