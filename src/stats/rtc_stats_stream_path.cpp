// Push, pull, first-frame and external-frame records, and their encoders.
#include "stats/rtc_stats_stream_path.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "media_ctrl/session/media_ctrl_join.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/rtc_stats_thread.h"
#include "stats/stats_service.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kLevelCount = 5;
const char *const kLevelNames[kLevelCount] = {"slides", "middle3", "middle2", "middle1", "main"};
constexpr uint32_t kAudioPolicyTopThree = 2;
constexpr uint32_t kFormatYuv = 0;
constexpr uint32_t kFormatRgba = 3;
constexpr size_t kStreamUidTextLen = 33;
constexpr uint32_t kResultCodeMask = 0xFFU;

// A bounded copy of a text that may lack its terminator within the
// destination's width; the copy's code.
int CopyBounded(char *dest, size_t capacity, const char *src)
{
    return strncpy_s(dest, capacity, src, strnlen(src, capacity - 1));
}

// The name of a video level, or null for a level without one.
const char *LevelName(uint32_t level)
{
    return level < kLevelCount ? kLevelNames[level] : nullptr;
}

// The access and media-server addresses of the room; a failed lookup is
// logged and leaves its field empty.
void FillAddrs(const RtcRoomCtrlCB *cb, char *access, size_t accessLen, char *sfu, size_t sfuLen)
{
    char signal[RTC_STATS_STREAM_ADDR_LEN] = {0};
    uint32_t ret = rtcStatsLookUpSignalAddr(cb->signalLinkId, signal, sizeof(signal));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterGetRemoteSignalAddr failed! Ret:%d", static_cast<int32_t>(ret));
    } else if (CopyBounded(access, accessLen, signal) != 0) {
        RTC_LOG_ERR("memcpy_s accessAddr failed!");
    }
    MediaCtrlSfuAddr server{};
    ret = rtcStatsLookUpSfuAddr(cb->joinInfo.roomId, &server);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetSfuAddr failed! Ret:%d", static_cast<int32_t>(ret));
    } else if (CopyBounded(sfu, sfuLen, server.addr) != 0) {
        RTC_LOG_ERR("memcpy_s sfuAddr failed!");
    }
}

// The stream id text of a down stream as an unsigned decimal number.
uint64_t ParseStreamUid(const char *text)
{
    char copy[kStreamUidTextLen] = {0};
    (void)CopyBounded(copy, sizeof(copy), text);
    return static_cast<uint64_t>(strtoull(copy, nullptr, 10));
}

uint32_t *LastPushAction(RtcRoomCtrlCB *cb, uint32_t mediaType)
{
    if (mediaType == RTC_STATS_MEDIA_AUDIO) {
        return &cb->lastAudioPushAction;
    }
    if (mediaType == RTC_STATS_MEDIA_AUX) {
        return &cb->lastAuxPushAction;
    }
    return nullptr;
}

// The shared steps of the three pull producers after their own checks:
// the record's fixed fields, the room's addresses, the post.
uint32_t PostPull(uint8_t type, uint8_t action, uint32_t ssrc, const char *userId, int32_t audioPolicy,
                  const char *streamUidText, uint32_t level)
{
    RtcStatsPullStreamRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_PULL_STREAM) != 0) {
        return 1;
    }
    record.type = type;
    record.result = 0;
    record.action = action;
    record.ssrc = ssrc;
    record.audioPolicy = audioPolicy;
    if (CopyBounded(record.userId, sizeof(record.userId), userId) != 0) {
        RTC_LOG_ERR("secure func unsuccess, userId");
    }
    if (type == RTC_STATS_MEDIA_VIDEO) {
        record.streamUid = ParseStreamUid(streamUidText);
        const char *name = LevelName(level);
        if (name != nullptr) {
            (void)strcpy_s(record.streamType, sizeof(record.streamType), name);
        }
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("RtcServiceGetRoomCtrlCB failed!");
        return 1;
    }
    FillAddrs(cb, record.accessAddr, sizeof(record.accessAddr), record.sfuAddr, sizeof(record.sfuAddr));
    return RtcStatsPostRecord(RTC_STATS_TRACK_PULL_STREAM, &record);
}

// A video or screen-share pull record of a down stream.
uint32_t TrackVideoPull(uint8_t type, uint32_t action, const void *data)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const auto *stream = static_cast<const MediaCtrlDownStream *>(data);
    if (stream == nullptr) {
        RTC_LOG_ERR("downStreamInfo is null! mediaType:%d", static_cast<int32_t>(type));
        return 1;
    }
    if (type == RTC_STATS_MEDIA_VIDEO && action != RTC_STATS_ACTION_FIRST_DATA) {
        (void)MediaCtrlSetVideoPullStreamstats(stream->roomId, stream->userId,
                                               action == RTC_STATS_ACTION_START ? 1U : 0U);
    }
    return PostPull(type, static_cast<uint8_t>(action), stream->ssrc, stream->userId, 0, stream->streamUid,
                    stream->streamType);
}

// ---- Encoders ----

const RtcStatsField kPushRows[] = {
    {"access_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPushStreamRecord, accessAddr)},
    {"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPushStreamRecord, sfuAddr)},
    {"type", RTC_STATS_FIELD_U32, offsetof(RtcStatsPushStreamRecord, type)},
    {"result", RTC_STATS_FIELD_U8, offsetof(RtcStatsPushStreamRecord, result)},
    {"action", RTC_STATS_FIELD_I32, offsetof(RtcStatsPushStreamRecord, action)},
    {"ssrc", RTC_STATS_FIELD_U32, offsetof(RtcStatsPushStreamRecord, ssrc)},
};

const RtcStatsField kPushVideoRows[] = {
    {"stream_uid", RTC_STATS_FIELD_U64, offsetof(RtcStatsPushStreamRecord, streamUid)},
    {"stream_type", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPushStreamRecord, streamType)},
};

uint32_t PushTail(RtcJson *root, void *data)
{
    auto *record = static_cast<RtcStatsPushStreamRecord *>(data);
    if (record->type != RTC_STATS_MEDIA_VIDEO) {
        return 0;
    }
    return rtcStatsJsonAddFields(root, record, kPushVideoRows, RtcStatsRowCount(kPushVideoRows));
}

const RtcStatsField kPullRows[] = {
    {"type", RTC_STATS_FIELD_U8, offsetof(RtcStatsPullStreamRecord, type)},
    {"result", RTC_STATS_FIELD_U8, offsetof(RtcStatsPullStreamRecord, result)},
    {"action", RTC_STATS_FIELD_U8, offsetof(RtcStatsPullStreamRecord, action)},
    {"access_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPullStreamRecord, accessAddr)},
    {"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPullStreamRecord, sfuAddr)},
};

const RtcStatsField kPullIdentityRows[] = {
    {"ssrc", RTC_STATS_FIELD_U32, offsetof(RtcStatsPullStreamRecord, ssrc)},
    {"user_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPullStreamRecord, userId)},
};

const RtcStatsField kPullVideoRows[] = {
    {"stream_uid", RTC_STATS_FIELD_U64, offsetof(RtcStatsPullStreamRecord, streamUid)},
    {"stream_type", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPullStreamRecord, streamType)},
};

uint32_t PullTail(RtcJson *root, void *data)
{
    auto *record = static_cast<RtcStatsPullStreamRecord *>(data);
    uint32_t failed = 0;
    if (record->audioPolicy != static_cast<int32_t>(kAudioPolicyTopThree)) {
        failed |= rtcStatsJsonAddFields(root, record, kPullIdentityRows, RtcStatsRowCount(kPullIdentityRows));
    }
    if (record->type == RTC_STATS_MEDIA_AUDIO) {
        RtcJson *policy = RtcJsonCreateNumber(record->audioPolicy + 1);
        if (policy == nullptr) {
            return 1;
        }
        RtcJsonAddItemToObject(root, "audio_policy", policy);
    }
    if (record->type == RTC_STATS_MEDIA_VIDEO) {
        failed |= rtcStatsJsonAddFields(root, record, kPullVideoRows, RtcStatsRowCount(kPullVideoRows));
    }
    return failed;
}

const RtcStatsField kStartupRows[] = {
    {"timestamp", RTC_STATS_FIELD_U64, offsetof(RtcStatsFirstFrameRecord, timestamp)},
    {"duration", RTC_STATS_FIELD_U64, offsetof(RtcStatsFirstFrameRecord, duration)},
    {"traceId", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, traceId)},
    {"spanId", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, spanId)},
    {"originIntfName", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, originIntfName)},
    {"interfaceName", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, interfaceName)},
    {"source", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, source)},
    {"target", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, target)},
    {"resultCode", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, resultCode)},
    {"successFlag", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, successFlag)},
    {"async", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, async)},
    {"externInfo", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, externInfo)},
    {"reqMsgSize", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, reqMsgSize)},
    {"rspMsgSize", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsFirstFrameRecord, rspMsgSize)},
};

uint32_t FirstFrameTail(RtcJson *root, void *data)
{
    RtcJson *inner = RtcJsonCreateObject();
    if (inner == nullptr) {
        RTC_LOG_ERR("startUpQos is null");
        return 1;
    }
    if (rtcStatsJsonAddFields(inner, data, kStartupRows, RtcStatsRowCount(kStartupRows)) != 0) {
        RtcJsonFree(inner);
        return 1;
    }
    RtcJsonAddItemToObject(root, "startupqos", inner);
    return 0;
}

const RtcStatsField kExternalFrameRows[] = {
    {"type", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsPushExternalVideoFrameRecord, type)},
    {"width", RTC_STATS_FIELD_U32, offsetof(RtcStatsPushExternalVideoFrameRecord, width)},
    {"height", RTC_STATS_FIELD_U32, offsetof(RtcStatsPushExternalVideoFrameRecord, height)},
    {"length", RTC_STATS_FIELD_U32, offsetof(RtcStatsPushExternalVideoFrameRecord, length)},
    {"result", RTC_STATS_FIELD_I32, offsetof(RtcStatsPushExternalVideoFrameRecord, result)},
};

// The texts every first-frame span shares.
void FillFirstFrameTemplate(RtcStatsFirstFrameRecord *record, uint32_t watchCode)
{
    const char kTraceSeed[] = "F1i3r5s7t9F8r6a4m2e0TraceInfoIdsTime";
    constexpr size_t kTraceIdLen = 32;
    (void)strncpy_s(record->traceId, sizeof(record->traceId), kTraceSeed, kTraceIdLen);
    (void)strcpy_s(record->spanId, sizeof(record->spanId), "RtcServiceTrackFirstFrame");
    (void)strcpy_s(record->originIntfName, sizeof(record->originIntfName), "RtcServiceTrackFirstFrame");
    (void)strcpy_s(record->interfaceName, sizeof(record->interfaceName), "RtcServiceTrackFirstFrame");
    (void)strcpy_s(record->source, sizeof(record->source), "source server id");
    (void)strcpy_s(record->target, sizeof(record->target), "target server id");
    (void)strcpy_s(record->resultCode, sizeof(record->resultCode), (watchCode & kResultCodeMask) == 0 ? "0" : "1");
    (void)strcpy_s(record->successFlag, sizeof(record->successFlag), "T");
    (void)strcpy_s(record->async, sizeof(record->async), "Y");
    (void)strcpy_s(record->externInfo, sizeof(record->externInfo), "non");
    (void)strcpy_s(record->reqMsgSize, sizeof(record->reqMsgSize), "non");
    (void)strcpy_s(record->rspMsgSize, sizeof(record->rspMsgSize), "non");
}

void PostSpan(const RtcStatsFirstFrameRecord &base, uint64_t timestamp, uint64_t duration, const char *spanId,
              const char *interfaceName)
{
    RtcStatsFirstFrameRecord record = base;
    record.timestamp = timestamp;
    record.duration = duration;
    (void)strcpy_s(record.spanId, sizeof(record.spanId), spanId);
    (void)strcpy_s(record.interfaceName, sizeof(record.interfaceName), interfaceName);
    const uint32_t ret = RtcStatsPostRecord(RTC_STATS_TRACK_FIRST_FRAME, &record);
    if (ret != 0) {
        RTC_LOG_ERR("RtcStatsMsgAsynSend first frame fail, ret:%u", ret);
    }
}

}  // namespace

extern "C" {

uint32_t RtcServiceTrackPushStream(uint32_t mediaType, uint32_t action, uint32_t ssrc, uint32_t level,
                                   uint64_t streamId)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RTC_LOG_DBG("enter, mediaType[%u], action[%u], ssrc[%u], streamType[%u], streamId[%llu]", mediaType, action, ssrc,
                level, static_cast<unsigned long long>(streamId));
    RtcStatsPushStreamRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_PUSH_STREAM) != 0) {
        return 1;
    }
    record.type = mediaType;
    record.action = static_cast<int32_t>(static_cast<int8_t>(action));
    record.ssrc = ssrc;
    record.streamUid = streamId;
    record.result = 0;
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("RtcServiceGetRoomCtrlCB failed!");
        return RtcStatsPostRecord(RTC_STATS_TRACK_PUSH_STREAM, &record);
    }
    uint32_t *last = LastPushAction(cb, mediaType);
    if (last != nullptr && *last == action) {
        RTC_LOG_INF("repeat push stream dot message, ignore it! mediaType:%u, action:%u, ssrc:%u", mediaType, action,
                     ssrc);
        return 0;
    }
    FillAddrs(cb, record.accessAddr, sizeof(record.accessAddr), record.sfuAddr, sizeof(record.sfuAddr));
    if (mediaType == RTC_STATS_MEDIA_VIDEO) {
        if (record.streamUid == 0) {
            (void)MediaCtrlGetVideoUpStreamIdBySsrc(cb->joinInfo.roomId, ssrc, &record.streamUid);
        }
        const char *name = LevelName(level);
        if (name != nullptr) {
            (void)strcpy_s(record.streamType, sizeof(record.streamType), name);
        }
    }
    const uint32_t ret = RtcStatsPostRecord(RTC_STATS_TRACK_PUSH_STREAM, &record);
    if (ret != 0) {
        RTC_LOG_ERR("RtcStatsMsgAsynSend fail, mediaType:%u, action:%u, ssrc:%u", mediaType, action, ssrc);
        return ret;
    }
    if (last != nullptr) {
        *last = action;
    }
    return 0;
}

uint32_t RtcServiceTrackPushStreamMsg(void *data)
{
    const auto *push = static_cast<const MediaCtrlPushStreamInfo *>(data);
    if (push == nullptr) {
        RTC_LOG_ERR("param is null!");
        return 1;
    }
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE) {
        RtcRoomSetThreadLocalHandle(RtcRoomHandleFindJoiner());
    }
    return RtcServiceTrackPushStream(push->mediaKind, push->action, push->ssrc, push->resolutionLevel,
                                     push->streamId);
}

uint32_t RtcServiceTrackPullStreamVideoStats(uint32_t kind, void *data)
{
    return TrackVideoPull(RTC_STATS_MEDIA_VIDEO, kind, data);
}

uint32_t RtcServiceTrackPullStreamAuxStats(uint32_t action, void *data)
{
    return TrackVideoPull(RTC_STATS_MEDIA_AUX, action, data);
}

uint32_t RtcServiceTrackPullStreamAudioStats(uint32_t audioMode, uint32_t action, const void *data)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const auto *stream = static_cast<const MediaCtrlAudioDownStream *>(data);
    if (stream == nullptr) {
        RTC_LOG_ERR("downStreamInfo is null! mediaType:%d", 0);
        return 1;
    }
    if (action != RTC_STATS_ACTION_FIRST_DATA && audioMode == 1) {
        (void)MediaCtrlSetAudioPullStreamstats(stream->roomId, stream->userId,
                                               action == RTC_STATS_ACTION_START ? 1U : 0U);
    }
    return PostPull(RTC_STATS_MEDIA_AUDIO, static_cast<uint8_t>(action), stream->ssrc, stream->userId,
                    static_cast<int32_t>(audioMode), nullptr, kLevelCount);
}

uint32_t RtcServiceTrackPullStreamAudio(uint32_t kind, void *data)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    uint32_t mode = 0;
    uint32_t ret = MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetRemoteAudioMode failed! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    ret = RtcServiceTrackPullStreamAudioStats(mode, kind, data);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackPullStreamAudioStats faild! Ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    return 0;
}

uint32_t RtcServiceTrackFirstFrame(const MediaCtrlDownStream *stream)
{
    RtcStatsFirstFrameRecord base{};
    if (stream == nullptr || RtcServiceTrackGetHeader(&base.head, RTC_STATS_EVENT_FIRST_FRAME, 0) != 0) {
        RTC_LOG_ERR("RtcServiceTrackFirstFrame failed! ret:%d", 1);
        return 1;
    }
    const uint64_t setTime = stream->setTime;
    const uint64_t watchTime = stream->watchResultTime;
    if (setTime == 0 || watchTime == 0) {
        RTC_LOG_ERR("RtcServiceTrackFirstFrame failed, time = 0");
        return 1;
    }
    FillFirstFrameTemplate(&base, stream->code);
    PostSpan(base, setTime, watchTime - setTime, "MediaCtrlGetWatchResult.MediaCtrlSetDownStreamInfo",
             "MediaCtrlSetDownStreamInfo");
    PostSpan(base, watchTime, KAVO_GetTimeMs() - watchTime, "RtcServiceRecvVideoDecodeSuccess.MediaCtrlGetWatchResult",
             "MediaCtrlGetWatchResult");
    return 0;
}

uint32_t RtcServiceTrackPushExternalVideoFrame(const RtcVideoFrame *frame, uint32_t result)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (frame == nullptr) {
        RTC_LOG_ERR("videoFrame is null!");
        return 1;
    }
    RtcStatsPushExternalVideoFrameRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_PUSH_EXTERNAL_VIDEO_FRAME) != 0) {
        return 1;
    }
    record.width = frame->width;
    record.height = frame->height;
    record.length = frame->dataLen;
    record.result = static_cast<int32_t>(result);
    const char *type = frame->format == kFormatYuv ? "YUV" : (frame->format == kFormatRgba ? "RGBA" : "UNKNOWN");
    (void)strcpy_s(record.type, sizeof(record.type), type);
    RTC_LOG_INF("PushExternalVideoFrame type:%s, width:%d, height:%d", record.type,
                 static_cast<int32_t>(record.width), static_cast<int32_t>(record.height));
    return RtcStatsPostRecord(RTC_STATS_TRACK_PUSH_EXTERNAL_VIDEO_FRAME, &record);
}

char *rtcStatsAdaptJsonPushStream(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "encoderStart is null!", kPushRows, RtcStatsRowCount(kPushRows),
                                        PushTail);
}

char *rtcStatsAdaptJsonPullStream(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "FrameInfo is null!", kPullRows, RtcStatsRowCount(kPullRows),
                                        PullTail);
}

char *rtcStatsAdaptJsonFirstFrame(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "first frame is null!", nullptr, 0, FirstFrameTail);
}

char *rtcStatsAdaptJsonPushExternalVideoFrame(void *record)
{
    return rtcStatsEncodeRecord(record, "videoFrameInfo is null!", kExternalFrameRows,
                                RtcStatsRowCount(kExternalFrameRows));
}

}  // extern "C"
