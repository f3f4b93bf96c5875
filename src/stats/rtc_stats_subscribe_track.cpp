// Watch, audio-subscribe and application-set records, and their encoders.
#include "stats/rtc_stats_subscribe_track.h"

#include <stddef.h>
#include <string.h>

#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kDigestLen = 65;

// A bounded copy of a text that may be null (then empty); the copy's code.
int CopyText(char *dest, size_t capacity, const char *src)
{
    if (src == nullptr) {
        dest[0] = '\0';
        return 0;
    }
    return strncpy_s(dest, capacity, src, strnlen(src, capacity - 1));
}

void LogCopy(int ret)
{
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
}

const RtcStatsField kWatchRows[] = {
    {"action", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, action)},
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, requestId)},
    {"ssrc_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, ssrcList)},
    {"uid_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, uidList)},
    {"img_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, imgList)},
    {"stream_uid_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, streamUidList)},
    {"result", RTC_STATS_FIELD_U32, offsetof(RtcStatsWatchRecord, result)},
    {"failMessage", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsWatchRecord, failMessage)},
};

const RtcStatsField kAudioSubscribeRows[] = {
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAudioSubscribeRecord, requestId)},
    {"policy", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioSubscribeRecord, policy)},
    {"action", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioSubscribeRecord, action)},
    {"result", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioSubscribeRecord, result)},
};

const RtcStatsField kAppsetAudioRows[] = {
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAppsetAudioDownStreamRecord, requestId)},
    {"policy", RTC_STATS_FIELD_U32, offsetof(RtcStatsAppsetAudioDownStreamRecord, policy)},
    {"topn", RTC_STATS_FIELD_U16, offsetof(RtcStatsAppsetAudioDownStreamRecord, topN)},
    {"result", RTC_STATS_FIELD_ZERO_I32, 0},
};

const RtcStatsField kAppsetVideoRows[] = {
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAppsetVideoUpStreamRecord, requestId)},
    {"resolution_name_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAppsetVideoUpStreamRecord, resolutionNameList)},
    {"width_height_list", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAppsetVideoUpStreamRecord, widthHeightList)},
    {"result", RTC_STATS_FIELD_ZERO_I32, 0},
};

// The "streams" array: one object per leading entry whose flag is 1.
uint32_t AddStreams(RtcJson *root, void *data)
{
    const auto *record = static_cast<const RtcStatsAudioSubscribeRecord *>(data);
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("array is null");
        return 1;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS && record->streams[i].inUse == 1; ++i) {
        RtcJson *element = RtcJsonCreateObject();
        RtcJson *uid = RtcJsonCreateString(record->streams[i].userId);
        RtcJson *ssrc = RtcJsonCreateLLongNumber(static_cast<int64_t>(record->streams[i].ssrc));
        if (element == nullptr || uid == nullptr || ssrc == nullptr) {
            RTC_LOG_ERR("arrayElement is null");
            RtcJsonFree(element);
            RtcJsonFree(uid);
            RtcJsonFree(ssrc);
            RtcJsonFree(array);
            return 1;
        }
        RtcJsonAddItemToObject(element, "uid", uid);
        RtcJsonAddItemToObject(element, "ssrc", ssrc);
        RtcJsonAddItemToArray(array, element);
    }
    RtcJsonAddItemToObject(root, "streams", array);
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceGetWatchTrackInfo(RtcStatsWatchRecord *record, uint32_t batch, uint32_t result)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    if (record == nullptr) {
        RTC_LOG_ERR("either viewInfo or watchInfo is null!");
        return 1;
    }
    if (RtcStatsFillRecordHead(&record->head, RTC_STATS_EVENT_WATCH) != 0) {
        return 1;
    }
    if (batch != 0) {
        char digest[kDigestLen] = {0};
        const uint32_t ret = MediaCtrlGetWatchStreamDigest(cb->joinInfo.roomId, digest, sizeof(digest));
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlGetWatchStreamDigest failed! Ret:%d", static_cast<int32_t>(ret));
            return 1;
        }
        RTC_LOG_INF("MediaCtrlGetWatchStreamDigest digest:%s", digest);
        const int copied = strcpy_s(record->action, sizeof(record->action), "batch_watch");
        if (copied != 0) {
            RTC_LOG_ERR("type batch_watch memcpy_s failed! Ret:%d", copied);
            return 1;
        }
    } else {
        const int copied = strcpy_s(record->action, sizeof(record->action), "watch");
        if (copied != 0) {
            RTC_LOG_ERR("type watch memcpy_s failed! Ret:%d", copied);
            return 1;
        }
    }
    record->result = result;
    return MediaCtrlGetDownStreamStatsInfo(cb->joinInfo.roomId, record->ssrcList, record->uidList, record->imgList,
                                           record->streamUidList);
}

uint32_t RtcServiceTrackWatch(uint32_t batch, const char *requestId, uint32_t result, const char *text)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsWatchRecord record{};
    int copied = requestId == nullptr ? -1 : CopyText(record.requestId, sizeof(record.requestId), requestId);
    if (copied != 0) {
        RTC_LOG_ERR("RtcServiceTrackWatch strcpy_s requestId failed! Ret:%d", copied);
        return 1;
    }
    copied = CopyText(record.failMessage, sizeof(record.failMessage), text);
    if (copied != 0) {
        RTC_LOG_ERR("RtcServiceTrackWatch strcpy_s failMessage failed! Ret:%d", copied);
        return 1;
    }
    const uint32_t ret = RtcServiceGetWatchTrackInfo(&record, batch, result);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceGetWatchTrackInfo failed! Ret:%d", static_cast<int32_t>(ret));
        return ret;
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_WATCH, &record);
}

uint32_t RtcServiceTrackSubscribe(const RtcSubscribeDotInfo *info, uint32_t result, const char *text)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("subscribeDotInfo is null!");
        return 1;
    }
    RtcStatsAudioSubscribeRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_AUDIO_SUBSCRIBE) != 0) {
        return 1;
    }
    LogCopy(CopyText(record.requestId, sizeof(record.requestId), info->requestId));
    record.policy = info->audioMode;
    record.action = info->subscribeType;
    record.result = result;
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS && info->streams[i].inUse != 0; ++i) {
        record.streams[i].ssrc = info->streams[i].ssrc;
        LogCopy(CopyText(record.streams[i].userId, sizeof(record.streams[i].userId), info->streams[i].userId));
        record.streams[i].inUse = info->streams[i].inUse;
    }
    if (result != RTC_STATS_REQUEST_ANSWERED) {
        RTC_LOG_INF("subscribe requestId:%s, result:%u, %s", record.requestId, result, text != nullptr ? text : "");
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_AUDIO_SUBSCRIBE, &record);
}

uint32_t RtcServiceTrackAppsetAudioDownStream(const RtcAppsetAudioDownStreamInfo *info)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("appsetAudioDownStreamInfo is null!");
        return 1;
    }
    RtcStatsAppsetAudioDownStreamRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_APPSET_AUDIO_DOWN_STREAM) != 0) {
        return 1;
    }
    LogCopy(CopyText(record.requestId, sizeof(record.requestId), info->requestId));
    record.policy = info->audioMode;
    record.topN = info->topNVoice;
    return RtcStatsPostRecord(RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM, &record);
}

uint32_t RtcServiceTrackAppsetVideoUpStream(const RtcAppsetVideoUpStreamInfo *info)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("appsetVideoUpStreamInfo is null!");
        return 1;
    }
    RtcStatsAppsetVideoUpStreamRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_APPSET_VIDEO_UP_STREAM) != 0) {
        return 1;
    }
    LogCopy(CopyText(record.requestId, sizeof(record.requestId), info->requestId));
    LogCopy(CopyText(record.resolutionNameList, sizeof(record.resolutionNameList), info->streamTypeList));
    LogCopy(CopyText(record.widthHeightList, sizeof(record.widthHeightList), info->resolutionList));
    return RtcStatsPostRecord(RTC_STATS_TRACK_APPSET_VIDEO_UP_STREAM, &record);
}

char *rtcStatsAdaptJsonWatch(void *record)
{
    return rtcStatsEncodeRecord(record, "watchInfo is null!", kWatchRows, RtcStatsRowCount(kWatchRows));
}

char *rtcStatsAdaptJsonAudioSubscribe(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "subscribeInfo is null!", kAudioSubscribeRows,
                                        RtcStatsRowCount(kAudioSubscribeRows), AddStreams);
}

char *rtcStatsAdaptJsonAppsetAudioDownStream(void *record)
{
    return rtcStatsEncodeRecord(record, "appsetAudioDownStream is null!", kAppsetAudioRows,
                                RtcStatsRowCount(kAppsetAudioRows));
}

char *rtcStatsAdaptJsonAppsetVideoUpStream(void *record)
{
    return rtcStatsEncodeRecord(record, "appsetVideoUpStream is null!", kAppsetVideoRows,
                                RtcStatsRowCount(kAppsetVideoRows));
}

}  // extern "C"
