// Media control: look-ups and changes of one remote user's streams by room
// id: a publisher's changed video streams, the stream type the application
// wants of a watched user, the down stream behind a first decoded frame,
// the user's audio down stream, the audio session statistics and the room's
// long-term-reference capacity.
#include <cstring>

#include "media_ctrl/stream/media_ctrl_by_room.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using media_ctrl::UsableRoomBlock;

bool SameText(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

}  // namespace

extern "C" {

void MediaCtrlCopyUserStreams(MediaCtrlUpStreamCaps *dst, uint32_t count, const RtcRoomUserVideoStream *streams)
{
    if (dst == nullptr) {
        return;
    }
    *dst = MediaCtrlUpStreamCaps{};
    dst->count = static_cast<uint8_t>(count < UINT8_MAX ? count : UINT8_MAX);
    const uint32_t n = count < RTC_ROOM_USER_MAX_VIDEO_STREAMS ? count : RTC_ROOM_USER_MAX_VIDEO_STREAMS;
    for (uint32_t i = 0; streams != nullptr && i < n; ++i) {
        const RtcRoomUserVideoStream &from = streams[i];
        MediaCtrlUpStreamCap &to = dst->entries[i];
        to.width = from.width;
        to.height = from.height;
        to.fps = from.fps;
        to.maxFs = from.maxFs;
        to.minMbps = from.minMbps;
        to.maxMbps = from.maxMbps;
        to.ssrc = from.ssrc;
        (void)strncpy_s(to.streamUid, sizeof(to.streamUid), from.streamUid,
                        strnlen(from.streamUid, MEDIA_CTRL_STREAM_UID_LEN - 1));
        to.streamType = MediaCtrlGetStreamType(from.width, from.height);
    }
}

uint32_t MediaCtrlUpdateUserUpStreamCaps(const char *roomId, const char *userId, const MediaCtrlUserStreams *streams,
                                         uint32_t flag)
{
    if (userId == nullptr || streams == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCopyUserStreams(&caps, streams->count, streams->streams);
    MediaUpdateVideoDownStream(id, userId, &caps, flag);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlReferenceFrameNotify(const char *roomId, uint32_t capacity)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("paraments is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    return MediaCtrlReferenceFrameChange(id, capacity);
}

uint32_t MediaCtrlSetUserRemoteStreamType(const char *roomId, const char *userId, uint32_t streamType,
                                          const MediaCtrlUpStreamCaps *streams, char **json)
{
    if (userId == nullptr || streams == nullptr || json == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    *json = nullptr;
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    uint32_t ret = MediaCtrlSetDownStreamStreamType(block, userId, streamType, streams);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartDownStream fail");
        return ret;
    }
    return MediaCtrlGetWatchJson(roomId, json);
}

void MediaCtrlGetFirstFrameDownStreamInfo(const char *roomId, const char *userId, MediaCtrlDownStream *out)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (userId == nullptr || out == nullptr || UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK ||
        block->videoOpen != 1) {
        return;
    }
    const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId);
    if (index < MEDIA_CTRL_DOWN_STREAMS) {
        *out = block->downStreams[index];
    }
}

uint32_t MediaCtrlSetAndGetSubscribeAudioInfo(const char *roomId, const char *userId, MediaCtrlAudioDownStream *out)
{
    if (userId == nullptr || out == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    for (const MediaCtrlAudioDownStream &entry : block->audioDownStreams) {
        if (entry.inUse != 0 && SameText(entry.userId, userId)) {
            *out = entry;
            return MEDIA_CTRL_OK;
        }
    }
    return MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlGetAudioStreamStats(const char *roomId, MediaAudioStreamStatList *stats)
{
    if (stats == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::InUseRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    const uint32_t ret = MEDIA_GetSessionStat_Caller(block->mediaSessionId, 0, 0, stats);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_GetSessionStat fail");
    }
    return ret;
}

}  // extern "C"
