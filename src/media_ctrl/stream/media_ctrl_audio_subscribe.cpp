// Media control: remote audio modes and subscriptions by room id.
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"

#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/stream/media_ctrl_by_room.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kAdd = 0;
constexpr uint32_t kRemove = 1;

uint32_t ListedCount(const MediaCtrlAudioDownStream *streams)
{
    uint32_t n = 0;
    while (n < MEDIA_CTRL_AUDIO_DOWN_STREAMS && streams[n].inUse != 0) {
        ++n;
    }
    return n;
}

bool CanReceiveAudio(const MediaCtrlCbBlock *block)
{
    const uint32_t direction = block->negotiated.audio.cap.direction;
    return direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_RECVONLY;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetTopNVoice(const char *roomId, uint32_t *count)
{
    if (count == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    *count = block->topNVoice;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetAndGetSubscribeAudioJson(const char *roomId, const MediaCtrlSubscribeUser *users,
                                              uint32_t count, uint32_t muted, uint32_t resubscribe, char **json,
                                              MediaCtrlAudioDownStream *changed)
{
    if (roomId == nullptr || users == nullptr || json == nullptr || changed == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    count = count < MEDIA_CTRL_AUDIO_DOWN_STREAMS ? count : MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    RTC_LOG_INF("roomId:%s, userListLen:%u, muted:%u", roomId, count, muted);
    const uint32_t mode = block->remoteAudioMode;
    RTC_LOG_INF("audioMode:%u", mode);
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        RTC_LOG_ERR("subscribe not allowed under current audio mode[%u]!", mode);
        return MEDIA_CTRL_ERR_SUBSCRIBE_MODE;
    }
    memset(changed, 0, sizeof(MediaCtrlAudioDownStream) * MEDIA_CTRL_AUDIO_DOWN_STREAMS);
    uint32_t isChanged = 0;
    uint32_t listLen = MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    const uint32_t ret =
        mode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE
            ? MediaCtrlRefreshAudioDownStreamForSubscribedUsers(id, users, count, muted, resubscribe, &isChanged,
                                                                changed, &listLen)
            : MediaCtrlRefreshAudioDownStreamForSubscribedAll(id, users, count, muted, &isChanged, changed, &listLen);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    if (isChanged == 0) {
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    const uint32_t listed = ListedCount(changed);
    if (MediaCtrlEncodeSubscribeJson(changed, listed, json) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_JSON;
    }
    if (mode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        const uint32_t media = MediaCtrlStartAudioDownStreamInc(id, changed, listed, muted == 1 ? kRemove : kAdd);
        if (media != MEDIA_CTRL_OK) {
            KAVO_FREE(*json);
            *json = nullptr;
            return media;
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetAndGetSubscribeAudioJsonForRejoin(const char *roomId, char **json,
                                                       MediaCtrlAudioDownStream *streams)
{
    if (roomId == nullptr || json == nullptr || streams == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        RTC_LOG_ERR("subscribe remote audio stream not allowed under current mode[%u]!", block->remoteAudioMode);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    if (!CanReceiveAudio(block)) {
        return MEDIA_CTRL_ERR_DIRECTION;
    }
    memset(streams, 0, sizeof(MediaCtrlAudioDownStream) * MEDIA_CTRL_AUDIO_DOWN_STREAMS);
    uint32_t n = 0;
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        MediaCtrlAudioDownStream &entry = block->audioDownStreams[i];
        if (entry.inUse == 0) {
            continue;
        }
        entry.ssrc = block->negotiated.audio.receiveSsrcBegin + i;
        RTC_LOG_INF("rejoin audio down stream index:%u, ssrc:%u, scale:%u, roomId:%s", i, entry.ssrc, entry.gain,
                    entry.roomId);
        streams[n++] = entry;
    }
    if (MediaCtrlEncodeSubscribeJson(streams, n, json) != MEDIA_CTRL_OK || *json == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        const uint32_t media = MediaCtrlStartAudioDownStreamInc(id, streams, n, kAdd);
        if (media != MEDIA_CTRL_OK) {
            KAVO_FREE(*json);
            *json = nullptr;
            return media;
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlProcessSubscribeAudioStreamResult(const char *roomId, const RtcJson *body,
                                                    MediaCtrlWatchResultList *results)
{
    if (roomId == nullptr || body == nullptr || results == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (media_ctrl::UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    MediaCtrlAudioDownStream answer[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(answer, 0, sizeof(answer));
    uint32_t ret = MediaCtrlDecodeSubscribeIndJson(answer, body);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    MediaCtrlAudioDownStream failed[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(failed, 0, sizeof(failed));
    uint32_t failedLen = MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    ret = MediaCtrlGetSubscribeResult(id, answer, results, failed, &failedLen);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    RTC_LOG_INF("audioMode:%u, failedCount:%u", block->remoteAudioMode, failedLen);
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE && failedLen != 0) {
        ret = MediaCtrlStartAudioDownStreamInc(id, failed, failedLen, kRemove);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    RtcMediaEmptyStreamCount(block->mediaSessionId, 0);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStartFixedAudioDownStream(const char *roomId)
{
    RTC_LOG_INF("MediaCtrlStartFixedAudioDownStream enter");
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        RTC_LOG_ERR("unsupport audio mode[%u] in this function!", block->remoteAudioMode);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    const uint32_t ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUDIO, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartDownStream error: %u", ret);
        return ret;
    }
    block->audioDownOn = 1;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopAllRemoteAudio(const char *roomId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    const uint32_t ret = MediaCtrlStopAllRemoteAudioProc(id);
    block->audioDownOn = 0;
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStopAllRemoteAudioProc failed! ret:%u", ret);
        return MEDIA_CTRL_ERR_STOP_AUDIO;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlAudioProcessForUserLeave(const char *roomId, const char *userRoomId, const char *userId)
{
    if (userRoomId == nullptr || userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        return MEDIA_CTRL_OK;
    }
    return MediaCtrlStopRemoteAudioProc(id, userRoomId, userId);
}

uint32_t MediaCtrlGetAudioDownStream(const char *roomId, MediaCtrlAudioDownStream *out)
{
    if (out == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (media_ctrl::UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    memcpy(out, block->audioDownStreams, sizeof(block->audioDownStreams));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAudioStreamIndex(const char *roomId, const char *userId, uint32_t *index)
{
    if (userId == nullptr || index == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (media_ctrl::UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    const uint32_t found = MediaCtrlGetAudioDownStreamIndexByUserId(block, userId);
    if (found >= MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    *index = found;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAudioDownStreamUserList(const char *roomId, char (*userIds)[MEDIA_CTRL_ID_LEN],
                                             uint32_t *count)
{
    return media_ctrl::CopyUserIds(roomId, &MediaCtrlCbBlock::audioDownStreams, userIds, count);
}

uint32_t MediaCtrlCheckAudioStreamUid(const char *roomId, uint64_t streamUid)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (media_ctrl::UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    return block->localAudioStreamUid == streamUid ? 1U : 0U;
}

uint32_t MediaCtrlGetMediaCurrentDirection(const char *roomId, uint32_t *direction)
{
    if (direction == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (media_ctrl::UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("mediaCtrlCbBlock is NULL");
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    *direction = block->negotiated.video.cap.direction;
    return MEDIA_CTRL_OK;
}

}  // extern "C"
