// Media control: the stream copies, flags and look-ups that statistics and
// tracking need to record pull-stream and push-stream events.
#include "media_ctrl/stream/media_ctrl_pull_stats.h"

#include <cinttypes>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The mediaType values of the look-ups and flag setters below, also passed on to the push-stream
// tracking calls.
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaAux = 2;
constexpr uint32_t kActionStop = 2;

// The room's block in use; the lookup's code otherwise (5 unknown room,
// 3 block not in use).
uint32_t BlockOf(const char *roomId, MediaCtrlCbBlock **block)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    *block = MediaCtrlCbGetBlock(id);
    return *block == nullptr ? MEDIA_CTRL_ERR_PARAM : MEDIA_CTRL_OK;
}

// Neither pointer may be null, so callers check the user id first. Two empty ids compare equal,
// which means an empty id matches a slot that has no user when slots not in use are searched too.
bool SameUser(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

// Searches in table order and returns a pointer into the block, so writes through it change the
// room's own entry. With inUseOnly false, a slot that isn't in use still matches as long as its
// userId does. If a user has several streams, the first one wins.
MediaCtrlDownStream *FirstVideo(MediaCtrlCbBlock *block, const char *userId, bool inUseOnly)
{
    for (MediaCtrlDownStream &s : block->downStreams) {
        if ((!inUseOnly || s.inUse == 1) && SameUser(s.userId, userId)) {
            return &s;
        }
    }
    return nullptr;
}

// Same search and same rules as FirstVideo, over the audio table. The matching signatures let
// SetPullFlag take either one as its find argument.
MediaCtrlAudioDownStream *FirstAudio(MediaCtrlCbBlock *block, const char *userId, bool inUseOnly)
{
    for (MediaCtrlAudioDownStream &s : block->audioDownStreams) {
        if ((!inUseOnly || s.inUse == 1) && SameUser(s.userId, userId)) {
            return &s;
        }
    }
    return nullptr;
}

// The room's remote audio mode and copies of the user's first video and
// audio down streams (in use only, when asked); 19 without a block.
uint32_t UserStreams(const char *roomId, const char *userId, bool inUseOnly, uint32_t *mode,
                     MediaCtrlDownStream *video, MediaCtrlAudioDownStream *audio, MediaCtrlCbBlock **block)
{
    if (BlockOf(roomId, block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    *mode = (*block)->remoteAudioMode;
    const MediaCtrlDownStream *v = FirstVideo(*block, userId, inUseOnly);
    // Copied only on a match, here and for audio below. Without one the caller's struct keeps what
    // it held, so it has to be zeroed beforehand for a missing stream to read as zero.
    if (v != nullptr) {
        *video = *v;
    }
    const MediaCtrlAudioDownStream *a = FirstAudio(*block, userId, inUseOnly);
    if (a != nullptr) {
        *audio = *a;
    }
    return MEDIA_CTRL_OK;
}

// Sets the pull-statistics flag of the user's first stream in use that
// find gives; 0 also when the room or the stream is missing.
template <typename Stream>
uint32_t SetPullFlag(const char *roomId, const char *userId, uint32_t open,
                     Stream *(*find)(MediaCtrlCbBlock *, const char *, bool))
{
    // Null arguments are refused before the lookup, so the lookup failures that are logged and
    // answered with 0 below are an unknown room or a block that isn't in use.
    if (roomId == nullptr || userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = BlockOf(roomId, &block);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCbGetCbBlock failed, %u", ret);
        return MEDIA_CTRL_OK;
    }
    Stream *stream = find(block, userId, true);
    if (stream != nullptr) {
        stream->pullStatsOpen = open;
    }
    return MEDIA_CTRL_OK;
}

// Appends item and a comma to list (of capacity bytes); false when it
// does not fit.
bool Append(char *list, uint32_t capacity, const char *item)
{
    // The list must already hold terminated text, since items are added behind it. If no
    // terminator lies within capacity, used equals capacity and the size check refuses the item.
    const size_t used = strnlen(list, capacity);
    const size_t length = strlen(item);
    // Counts the comma but not the terminator. With a capacity of 276, 264 bytes used and an
    // 11-byte item the sum is exactly 276 and passes; strcat_s then finds no room for the comma
    // and its terminator, and the result is still false.
    if (used + length + 1 > capacity) {
        RTC_LOG_ERR("copy content to list overflow!");
        return false;
    }
    if (strcat_s(list, capacity, item) != 0) {
        return false;
    }
    const int comma = strcat_s(list, capacity, ",");
    if (comma != 0) {
        RTC_LOG_ERR("strcat_s ',' to list failed:%d", comma);
        return false;
    }
    return true;
}

// The caller's four texts, kept together so that one stream adds one item to each: the item at a
// given position describes the same stream in all four.
struct StatsLists {
    char *ssrcs;
    char *userIds;
    char *dimensions;
    char *streamUids;
};

// The dimension is the smaller side, so 1280x720 and 720x1280 both give "720p". An SSRC has at
// most 10 digits and fits the 16-byte buffer. The appends stop at the first failure, which can
// leave the earlier lists one item longer than the later ones, so the caller must discard all four
// when this returns false.
bool AppendStream(const StatsLists &lists, const MediaCtrlDownStream &s)
{
    char ssrc[16] = {0};
    char dimension[16] = {0};
    const uint32_t smaller = s.width < s.height ? s.width : s.height;
    if (snprintf_s(ssrc, sizeof(ssrc), sizeof(ssrc) - 1, "%u", s.ssrc) < 0 ||
        snprintf_s(dimension, sizeof(dimension), sizeof(dimension) - 1, "%up", smaller) < 0) {
        return false;
    }
    return Append(lists.ssrcs, MEDIA_CTRL_SSRC_LIST_LEN, ssrc) &&
           Append(lists.userIds, MEDIA_CTRL_USER_LIST_LEN, s.userId) &&
           Append(lists.dimensions, MEDIA_CTRL_DIMENSION_LIST_LEN, dimension) &&
           Append(lists.streamUids, MEDIA_CTRL_STREAM_UID_LIST_LEN, s.streamUid);
}

// Removes the last character without looking at it, so the list must be empty or end in the comma
// that Append wrote. An empty list is left alone, which covers a room with no streams in use.
void DropTrailingComma(char *list, uint32_t capacity)
{
    const size_t length = strnlen(list, capacity);
    if (length > 0) {
        list[length - 1] = '\0';
    }
}

}  // namespace

extern "C" {

// Copies the user's first video stream in use; video is left as it was when there is none. aux
// receives the room's screen-share entry whatever its user or state, so the caller has to look at
// its inUse and userId.
uint32_t MediaCtrlStartVideoPullStreamstats(const char *roomId, const char *userId, MediaCtrlDownStream *video,
                                            MediaCtrlDownStream *aux)
{
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = BlockOf(roomId, &block);
    if (ret != MEDIA_CTRL_OK || userId == nullptr || video == nullptr || aux == nullptr) {
        return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlDownStream *found = FirstVideo(block, userId, true);
    if (found != nullptr) {
        *video = *found;
    }
    *aux = block->auxDownStream;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRejoinVideoPullStreamstats(const char *roomId, MediaCtrlDownStream *videos,
                                             MediaCtrlDownStream *aux)
{
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = BlockOf(roomId, &block);
    if (ret != MEDIA_CTRL_OK || videos == nullptr || aux == nullptr) {
        return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
    }
    // Entries whose slot isn't in use are skipped, not cleared. If only slot 3 is in use,
    // videos[3] is written and the other entries keep the caller's content.
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        if (block->downStreams[i].inUse == 1) {
            videos[i] = block->downStreams[i];
        }
    }
    *aux = block->auxDownStream;
    return MEDIA_CTRL_OK;
}

void MediaCtrlAppsetPullStreamStopstats(const char *roomId, const char *userId, const MediaCtrlUpStreamCaps *streams,
                                        MediaCtrlDownStream *out)
{
    MediaCtrlCbBlock *block = nullptr;
    if (userId == nullptr || streams == nullptr || out == nullptr || BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return;
    }
    for (const MediaCtrlDownStream &s : block->downStreams) {
        if (s.inUse != 1 || !SameUser(s.userId, userId)) {
            continue;
        }
        MediaCtrlVideoDimension now{};
        MediaCtrlGetRealVideoDimension(s.streamType, streams, &now);
        // The stored size is compared with the size the stream type now selects. A stream recorded
        // as 1280x720 whose type now gives 640x360 is copied out; one that still gives 1280x720
        // isn't.
        if (now.width != s.width || now.height != s.height) {
            *out = s;
        }
    }
}

// UserStreams fills the mode, video and audio, and the screen share is added here because it sits
// in a single entry per room that may belong to another user. Parts without a match aren't
// written, so out should come in zeroed.
uint32_t MediaCtrlUserOfflineStopPullStreamstats(const char *roomId, const char *userId,
                                                 MediaCtrlUserOfflineStats *out)
{
    if (out == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret =
        UserStreams(roomId, userId, true, &out->remoteAudioMode, &out->video, &out->audio, &block);
    // The result is tested first because block is usable only after a successful lookup.
    if (ret == MEDIA_CTRL_OK && block->auxDownStream.inUse == 1 && SameUser(block->auxDownStream.userId, userId)) {
        out->aux = block->auxDownStream;
    }
    return ret;
}

// Unlike the offline copy, this also takes streams that aren't in use, so the caller may receive
// an entry whose inUse isn't 1. Parts without a match aren't written.
uint32_t MediaCtrlMediaStatusChangePullStreamStats(const char *roomId, const char *userId,
                                                   MediaCtrlMediaStatusStats *out)
{
    if (out == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    return UserStreams(roomId, userId, false, &out->remoteAudioMode, &out->video, &out->audio, &block);
}

// FirstVideo fixes both the table searched and the stream type of the template. Only the user's
// first video stream in use gets the flag, and 0 is no proof that a stream was found.
uint32_t MediaCtrlSetVideoPullStreamstats(const char *roomId, const char *userId, uint32_t open)
{
    return SetPullFlag(roomId, userId, open, FirstVideo);
}

uint32_t MediaCtrlSetAudioPullStreamstats(const char *roomId, const char *userId, uint32_t open)
{
    return SetPullFlag(roomId, userId, open, FirstAudio);
}

// Stores unmuted in the unmuteReportPending flag of the user's first matching stream, in use or
// not. A user without such a stream, or a mediaType other than 0 and 1, changes nothing and still
// gives 0.
uint32_t MediaCtrlMediaSetMuteFlag(const char *roomId, const char *userId, uint32_t mediaType, uint32_t unmuted)
{
    MediaCtrlCbBlock *block = nullptr;
    if (BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (mediaType == kMediaVideo) {
        MediaCtrlDownStream *video = FirstVideo(block, userId, false);
        if (video != nullptr) {
            video->unmuteReportPending = unmuted;
        }
    } else if (mediaType == kMediaAudio) {
        MediaCtrlAudioDownStream *audio = FirstAudio(block, userId, false);
        if (audio != nullptr) {
            audio->unmuteReportPending = unmuted;
        }
    }
    return MEDIA_CTRL_OK;
}

// Reads the negotiated SSRCs and the up-stream table from the block, so it has to run while the
// room's block still holds them.
uint32_t MediaCtrlTrackPushStreamOnLeaveRoom(const char *roomId)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbGetId(roomId, &id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCloseStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Screen share is judged by the room's own flag, while audio and video below go by the local
    // switches in g_mediaCfg, which aren't kept per room.
    if (block->auxOpen != 0) {
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, kMediaAux, kActionStop, block->negotiated.aux.sendSsrcBegin,
                                                         0, 0);
    }
    if (g_mediaCfg.localAudioEnabled != 0) {
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, kMediaAudio, kActionStop,
                                                         block->negotiated.audio.sendSsrcBegin, 0, 0);
    }
    if (g_mediaCfg.localVideoEnabled != 0) {
        // A snapshot of the up streams is passed together with an all-zero table, so
        // block->upStreams itself isn't handed to the tracking call.
        MediaCtrlUpStream current[MEDIA_CTRL_UP_STREAMS];
        (void)memcpy_s(current, sizeof(current), block->upStreams, sizeof(block->upStreams));
        const MediaCtrlUpStream none[MEDIA_CTRL_UP_STREAMS] = {};
        MediaCtrlTrackVideoPushStream(id, current, none);
    }
    return MEDIA_CTRL_OK;
}

// When no stream has the SSRC the result is still 0 and userId isn't touched, so the caller should
// empty it first and test the text, not just the result.
uint32_t MediaCtrlGetUserIdBySsrc(const char *roomId, uint32_t ssrc, uint32_t mediaType, char *userId,
                                  uint32_t capacity)
{
    MediaCtrlCbBlock *block = nullptr;
    if (userId == nullptr || capacity == 0 || BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const char *found = nullptr;
    if (mediaType == kMediaVideo) {
        // The default stream is tried before the table, so it wins if both carry the SSRC. inUse
        // isn't consulted: entries are matched by SSRC alone.
        if (block->defaultDownStream.ssrc == ssrc) {
            found = block->defaultDownStream.userId;
        }
        for (uint32_t i = 0; found == nullptr && i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
            if (block->downStreams[i].ssrc == ssrc) {
                found = block->downStreams[i].userId;
            }
        }
    } else if (mediaType == kMediaAux) {
        if (block->auxDownStream.ssrc == ssrc) {
            found = block->auxDownStream.userId;
        }
    } else if (mediaType != kMediaAudio) {
        RTC_LOG_ERR("unmathed mediaType:%u", mediaType);
    }
    // The capacity counts the terminator; an id that doesn't fit gives the general error.
    if (found != nullptr && strcpy_s(userId, capacity, found) != 0) {
        RTC_LOG_ERR("strcpy_s userId failed!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

// Items are added behind whatever the texts hold, so the caller passes empty strings. Streams in
// use come in table order with the screen share last. SSRCs 11 and 22 first make "11,22," and end
// as "11,22" once the trailing comma is dropped. On failure the lists may be partly filled and
// keep their trailing commas.
uint32_t MediaCtrlGetDownStreamStatsInfo(const char *roomId, char *ssrcs, char *userIds, char *dimensions,
                                         char *streamUids)
{
    MediaCtrlCbBlock *block = nullptr;
    if (ssrcs == nullptr || userIds == nullptr || dimensions == nullptr || streamUids == nullptr ||
        BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const StatsLists lists {ssrcs, userIds, dimensions, streamUids};
    for (const MediaCtrlDownStream &s : block->downStreams) {
        if (s.inUse == 1 && !AppendStream(lists, s)) {
            RTC_LOG_ERR("MediaCtrlGetDownStreamStatsInfo generate downStreamInfo failed");
            return MEDIA_CTRL_ERR_GENERAL;
        }
    }
    if (block->auxDownStream.inUse == 1 && !AppendStream(lists, block->auxDownStream)) {
        RTC_LOG_ERR("MediaCtrlGetDownStreamStatsInfo generate Aux downStreamInfo failed");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    DropTrailingComma(ssrcs, MEDIA_CTRL_SSRC_LIST_LEN);
    DropTrailingComma(userIds, MEDIA_CTRL_USER_LIST_LEN);
    DropTrailingComma(dimensions, MEDIA_CTRL_DIMENSION_LIST_LEN);
    DropTrailingComma(streamUids, MEDIA_CTRL_STREAM_UID_LIST_LEN);
    return MEDIA_CTRL_OK;
}

// A room without a screen share in use gives 0 with both texts untouched, so the caller tells the
// two cases apart by emptying them beforehand.
uint32_t MediaCtrlGetAuxDownStreamStatsInfo(const char *roomId, char *ssrc, uint32_t ssrcCapacity, char *userId,
                                            uint32_t userIdCapacity)
{
    MediaCtrlCbBlock *block = nullptr;
    if (ssrc == nullptr || userId == nullptr || BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->auxDownStream.inUse != 1) {
        return MEDIA_CTRL_OK;
    }
    // Both capacities include the terminator: a 10-digit SSRC needs 11 bytes. If the user id
    // doesn't fit, the SSRC text has already been written when the error is returned.
    if (snprintf_s(ssrc, ssrcCapacity, ssrcCapacity - 1, "%u", block->auxDownStream.ssrc) < 0 ||
        strcpy_s(userId, userIdCapacity, block->auxDownStream.userId) != 0) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetSfuAddr(const char *roomId, MediaCtrlSfuAddr *addr)
{
    MediaCtrlCbBlock *block = nullptr;
    if (addr == nullptr || BlockOf(roomId, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The count is one less than the buffer, so an address longer than 128 characters is cut to
    // fit instead of being refused.
    const int copied = strncpy_s(addr->addr, sizeof(addr->addr), block->negotiated.sfuIp, sizeof(addr->addr) - 1);
    if (copied != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copied);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Reached only after the address was copied; on an error the three ports keep their earlier
    // values.
    addr->audioPort = block->negotiated.audio.cap.port;
    addr->videoPort = block->negotiated.video.cap.port;
    addr->auxPort = block->negotiated.aux.cap.port;
    return MEDIA_CTRL_OK;
}

}  // extern "C"
