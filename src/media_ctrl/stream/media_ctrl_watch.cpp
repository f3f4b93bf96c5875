// Media control: watching remote video by room id.
#include "media_ctrl/stream/media_ctrl_watch.h"

#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_ext_media_state.h"
#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_ctrl/stream/media_ctrl_by_room.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "support/kavo_mem.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

bool SameText(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

using media_ctrl::UsableRoomBlock;

uint32_t RestartVideo(MediaCtrlCbId id)
{
    const uint32_t ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartDownStream fail: %u", ret);
    }
    return ret;
}

// Replaces all video down streams by the requests (the batch form keeps
// SSRCs apart within the batch) and restarts video.
uint32_t RebuildAll(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests, bool batch,
                    MediaCtrlCbBlock **block)
{
    if (count != 0 && requests == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    const uint32_t found = media_ctrl::VideoRoomBlock(
        roomId, 0, batch ? "not support recv stream" : "MediaCtrlSetAllRemoteView not support recv stream", &id, block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    const uint32_t ret = batch ? MediaCtrlGetAllDownStreamForBatch(id, count, requests)
                               : MediaCtrlGetAllDownStream(id, count, requests);
    return ret != MEDIA_CTRL_OK ? ret : RestartVideo(id);
}

bool CanReceiveVideo(MediaCtrlCbId id)
{
    return MediaCtrlIsSupportSendOrRecvStream(id, 1, 0) == 1;
}

uint32_t EncodeWatch(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *downStreams,
                     const MediaCtrlDownStream *aux, char **json)
{
    *json = nullptr;
    if (MediaCtrlEncodeWatchJson(block, downStreams, aux, json) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeWatchJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    if (*json == nullptr) {
        // Nothing watched any more: the server is told so with an empty list.
        static const char kEmpty[] = "{\"videoUpstreams\":[]}";
        *json = static_cast<char *>(KAVO_MALLOC_ZERO(sizeof(kEmpty)));
        if (*json == nullptr) {
            return MEDIA_CTRL_ERR_MEMORY;
        }
        memcpy(*json, kEmpty, sizeof(kEmpty));
    }
    return MEDIA_CTRL_OK;
}

MediaCtrlVideoDimension DimensionOf(const MediaCtrlWatchViewInfo &request)
{
    MediaCtrlVideoDimension dimension{};
    MediaCtrlGetRealVideoDimension(request.streamType, &request.caps, &dimension);
    return dimension;
}

bool Skipped(const uint32_t *skip, uint32_t i)
{
    return skip != nullptr && skip[i] == 1;
}

// Applies one render setting to a binding or the screen-share render
// settings; the refusal code for a setting that does not fit the mode.
uint32_t RenderRefusal(uint32_t displayMode, uint32_t kind, uint32_t refusal)
{
    constexpr uint32_t kAdapt = 3;
    if (displayMode == kAdapt && kind == MEDIA_CTRL_RENDER_ROTATION) {
        RTC_LOG_ERR("adapt mode can not set rotation");
        return refusal;
    }
    if (displayMode != kAdapt && kind == MEDIA_CTRL_RENDER_ORIENTATION) {
        RTC_LOG_ERR("only adapt mode can set orientation");
        return refusal;
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetRemoteView(const char *roomId, const MediaCtrlWatchViewInfo *request)
{
    if (request == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (RtcExtMediaIsRemoteVideoOutEnable() == 1) {
        RTC_LOG_INF("Video Out model no need set remote view...");
        return MEDIA_CTRL_OK;
    }
    MediaCtrlDownStreamTableLock();
    const uint32_t index = MediaCtrlGetViewIndexByUserId(block, request->userId);
    uint32_t ret = MEDIA_CTRL_OK;
    bool restart = true;
    if (index >= MEDIA_CTRL_VIEWS) {
        if (request->view == 0) {
            RTC_LOG_INF("user has no view to remove.");
            restart = false;
        } else if (MediaCtrlAddViewInfo(block, request, MEDIA_CTRL_DOWN_INDEX_NONE) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlAddViewInfo for user bind view[%p] failed.",
                        reinterpret_cast<void *>(static_cast<uintptr_t>(request->view)));
            ret = MEDIA_CTRL_ERR_GENERAL;
            restart = false;
        }
    } else if (block->views[index].view == request->view) {
        RTC_LOG_INF("user view not changed...");
        restart = false;
    } else if (request->view != 0) {
        block->views[index].view = request->view;
    } else {
        block->views[index] = MediaCtrlViewInfo{};
    }
    MediaCtrlDownStreamTableUnlock();
    return restart ? RestartVideo(id) : ret;
}

uint32_t MediaCtrlMuteRemoteDownStream(const char *roomId, const MediaCtrlWatchViewInfo *request, uint32_t muted)
{
    if (request == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->videoOpen != 1) {
        RTC_LOG_ERR("mediaCtrlCbBlock hasVideo is false");
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    if (!CanReceiveVideo(id)) {
        return MEDIA_CTRL_ERR_DIRECTION;
    }
    const uint32_t ret =
        muted == 1 ? MediaCtrlRemoveDownStream(block, request) : MediaCtrlAddDownStream(block, request);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("mute/unmute[%u] not_ok: %u", muted, ret);
        return ret;
    }
    return RestartVideo(id);
}

uint32_t MediaCtrlMuteAllDownStream(const char *roomId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    MediaCtrlDownStreamTableLock();
    memset(block->downStreams, 0, sizeof(block->downStreams));
    MediaCtrlDownStreamTableUnlock();
    return RestartVideo(id);
}

uint32_t MediaCtrlUnmuteAllDownStream(const char *roomId, const MediaCtrlWatchViewInfo *requests, uint32_t *skip,
                                      uint32_t count)
{
    if (requests == nullptr || count == 0) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCbGetCbBlock get cb fail");
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    auto *picked = static_cast<MediaCtrlWatchViewInfo *>(
        KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * MEDIA_CTRL_DOWN_STREAMS));
    auto *taken = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(count));
    if (picked == nullptr || taken == nullptr) {
        KAVO_FREE(picked);
        KAVO_FREE(taken);
        return MEDIA_CTRL_ERR_MEMORY;
    }
    uint32_t n = 0;
    // Bound users first, then users already watched, then the rest.
    for (uint32_t pass = 0; pass < 3 && n < MEDIA_CTRL_DOWN_STREAMS; ++pass) {
        for (uint32_t i = 0; i < count && n < MEDIA_CTRL_DOWN_STREAMS; ++i) {
            if (taken[i] != 0 || Skipped(skip, i)) {
                continue;
            }
            const char *user = requests[i].userId;
            const bool fits = pass == 0   ? MediaCtrlGetViewIndexByUserId(block, user) < MEDIA_CTRL_VIEWS
                              : pass == 1 ? MediaCtrlGetDownStreamIndexByUserId(block->downStreams, user) <
                                                MEDIA_CTRL_DOWN_STREAMS
                                          : true;
            if (!fits) {
                continue;
            }
            picked[n++] = requests[i];
            taken[i] = 1;
            if (pass < 2 && skip != nullptr) {
                skip[i] = 1;
            }
        }
    }
    const uint32_t ret = n == 0 ? MEDIA_CTRL_NOTHING_TO_DO
                                : MediaCtrlBatchAddRemoteDownStream(roomId, picked, nullptr, n);
    KAVO_FREE(picked);
    KAVO_FREE(taken);
    return ret;
}

uint32_t MediaCtrlBatchAddRemoteDownStream(const char *roomId, const MediaCtrlWatchViewInfo *requests,
                                           const uint32_t *skip, uint32_t count)
{
    if (roomId == nullptr || requests == nullptr || count == 0) {
        RTC_LOG_ERR("MediaCtrlGetWatchJson input param err, roomId[%p], viewInfo[%p], incCount[%u]",
                    static_cast<const void *>(roomId), static_cast<const void *>(requests), count);
        return MEDIA_CTRL_ERR_PARAM;
    }
    count = count < MEDIA_CTRL_DOWN_STREAMS ? count : MEDIA_CTRL_DOWN_STREAMS;
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->videoOpen != 1) {
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    MediaCtrlDownStream scratch[MEDIA_CTRL_DOWN_STREAMS];
    memset(scratch, 0, sizeof(scratch));
    uint32_t added = 0;
    bool changed = false;
    MediaCtrlDownStreamTableLock();
    for (uint32_t i = 0; i < count; ++i) {
        if (Skipped(skip, i)) {
            continue;
        }
        const MediaCtrlWatchViewInfo &request = requests[i];
        const MediaCtrlVideoDimension dimension = DimensionOf(request);
        const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, request.userId);
        if (index >= MEDIA_CTRL_DOWN_STREAMS) {
            const uint32_t ssrc = MediaCtrlGetFreeSsrc(block, scratch, request.userId);
            if (ssrc == MEDIA_CTRL_SSRC_NONE) {
                RTC_LOG_ERR("no free ssrc for a new down stream, loop[%u]", i);
                continue;
            }
            MediaCtrlSetDownStreamInfo(&scratch[added++], &request, ssrc, &dimension);
            changed = true;
            continue;
        }
        MediaCtrlDownStream &entry = block->downStreams[index];
        const bool uidChanged = dimension.cap.streamUid[0] != '\0' &&
                                strncmp(dimension.cap.streamUid, entry.streamUid, MEDIA_CTRL_STREAM_UID_LEN) != 0;
        if (dimension.width != entry.width || uidChanged) {
            MediaCtrlSetDownStreamInfo(&entry, &request, entry.ssrc, &dimension);
            changed = true;
        } else {
            RTC_LOG_INF("found exist user with same width..");
        }
    }
    if (!changed) {
        MediaCtrlDownStreamTableUnlock();
        RTC_LOG_INF("no new downstream added, no changed...");
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    MediaCtrlDownStream packed[MEDIA_CTRL_DOWN_STREAMS];
    memset(packed, 0, sizeof(packed));
    uint32_t n = 0;
    for (const MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse != 0 && n < MEDIA_CTRL_DOWN_STREAMS) {
            packed[n++] = entry;
        }
    }
    for (uint32_t i = 0; i < added && n < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        packed[n++] = scratch[i];
    }
    memcpy(block->downStreams, packed, sizeof(packed));
    MediaCtrlDownStreamTableUnlock();
    return RestartVideo(id);
}

uint32_t MediaCtrlGetWatchJson(const char *roomId, char **json)
{
    if (json == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    return EncodeWatch(block, block->downStreams, &block->auxDownStream, json);
}

uint32_t MediaCtrlSetAndGetWatchJson(const char *roomId, uint32_t isAux, const MediaCtrlWatchViewInfo *request,
                                     char **json)
{
    if (request == nullptr || json == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF("Call MediaCtrlSetAndGetWatchJson, streamType:%u, roomId:%s, adjustRes:%u", request->streamType,
                roomId == nullptr ? "" : roomId, request->adjustRes);
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    uint8_t operation = MEDIA_CTRL_WATCH_OPER_NONE;
    uint8_t auxDropped = 0;
    uint32_t videoReset = 0;
    uint32_t ret = MEDIA_CTRL_OK;
    if (isAux != 0) {
        const MediaCtrlUpStreamCap &first = request->caps.entries[0];
        MediaCtrlAuxWatch watch{request->userId, first.streamUid, request->view, first.width, first.height,
                                first.maxMbps};
        MediaCtrlDownStream shared{};
        uint32_t auxOperation = MEDIA_CTRL_AUX_OP_NONE;
        ret = MediaCtrlGetAuxDownStream(id, &watch, &shared, &auxOperation, &videoReset);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
        operation = static_cast<uint8_t>(auxOperation);
        // The first decoded frame of the new share is reported again.
        block->firstDecodeReported = 0;
    } else {
        ret = MediaCtrlGetDownStream(id, request, &operation, &auxDropped);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    const MediaCtrlDownStream aux = block->auxDownStream;
    if (block->videoOpen != 1) {
        RTC_LOG_ERR("MediaCtrlSetAndGetWatchJson hasVideo is false");
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    if (block->defaultStreamSet == 1) {
        RTC_LOG_INF("MediaCtrlSetAndGetWatchJson delete default stream");
        block->defaultStreamSet = 0;
        block->defaultDownStream = MediaCtrlDefaultDownStream{};
        MediaCtrlStreamTimerDrop(&block->defaultStreamTimer);
        videoReset = isAux != 0 ? 1U : videoReset;
    }
    if (auxDropped != 0) {
        ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (videoReset != 0) {
        ret = RestartVideo(id);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (operation == MEDIA_CTRL_WATCH_OPER_SIGNAL || operation == MEDIA_CTRL_WATCH_OPER_VIEW) {
        ret = isAux != 0 ? MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0) : RestartVideo(id);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (operation != MEDIA_CTRL_WATCH_OPER_SIGNAL) {
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    return EncodeWatch(block, block->downStreams, &aux, json);
}

uint32_t MediaCtrlSetAndGetWatchJsonForReJoinOrConnectRoom(const char *roomId, char **json, uint32_t *auxWatched,
                                                           uint32_t *videoWatched)
{
    RTC_LOG_INF("Call MediaCtrlSetAndGetWatchJsonForReJoinOrConnectRoom");
    if (json == nullptr || auxWatched == nullptr || videoWatched == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found =
        media_ctrl::VideoRoomBlock(roomId, 0, "MediaCtrlSetAndGetWatchJson not support recv stream", &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    uint32_t ret = RestartVideo(id);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    for (const MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse != 0) {
            *videoWatched = 1;
        }
    }
    if (block->auxDownStream.inUse != 0) {
        ret = MediaCtrlOpenAuxStream(block);
        if (ret == MEDIA_CTRL_OK) {
            ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0);
        }
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
        *auxWatched = 1;
    }
    return EncodeWatch(block, block->downStreams, &block->auxDownStream, json);
}

uint32_t MediaCtrlWatchStream(const char *roomId, const RtcJson *body, MediaCtrlWatchResultList *results)
{
    RTC_LOG_INF("Call MediaCtrlWatchStream");
    if (roomId == nullptr || body == nullptr || results == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    auto *scratch =
        static_cast<MediaCtrlDownStream *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlDownStream) * MEDIA_CTRL_DOWN_STREAMS));
    if (scratch == nullptr) {
        return MEDIA_CTRL_ERR_MEMORY;
    }
    const int copied = strcpy_s(scratch[0].roomId, sizeof(scratch[0].roomId), roomId);
    if (copied != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", copied);
    }
    uint32_t ret = MediaCtrlDecodeWatchIndJson(scratch, body);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlDecodeWatchIndJson fail");
    } else {
        ret = MediaCtrlGetWatchResult(id, scratch, results);
    }
    KAVO_FREE(scratch);
    return ret;
}

uint32_t MediaCtrlProcessWatchStreamNotify(const char *roomId, const char *watcherId, uint32_t value, uint32_t flag,
                                           const uint32_t *videoSsrcs, uint32_t count, uint32_t audioSsrc)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK || (count != 0 && videoSsrcs == nullptr)) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    int64_t auxSsrc = -1;
    for (uint32_t i = 0; block->auxOpen != 0 && i < count; ++i) {
        if (videoSsrcs[i] == block->auxUpStream.ssrc) {
            auxSsrc = block->auxUpStream.ssrc;
        }
    }
    MediaCtrlUpStream upStreams[MEDIA_CTRL_UP_STREAMS];
    uint32_t ret = MediaCtrlGetUpstreamBySsrc(roomId, upStreams, videoSsrcs, count);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_INF("call MediaCtrlGetUpstreamBySsrc fail ret:%u", ret);
    } else {
        ret = MediaCtrlOperUpStream(roomId, value, upStreams, MEDIA_CTRL_MEDIA_VIDEO, flag);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlOperUpStream return fail ret:%u", ret);
        }
    }
    MediaCtrlNotifyWatchRsp(static_cast<int32_t>(block->roomHandle), upStreams, videoSsrcs, count, audioSsrc,
                            auxSsrc, watcherId);
    return ret;
}

uint32_t MediaCtrlSetAllRemoteView(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests,
                                   char **json)
{
    if (json == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = RebuildAll(roomId, count, requests, false, &block);
    return ret != MEDIA_CTRL_OK ? ret : EncodeWatch(block, block->downStreams, &block->auxDownStream, json);
}

uint32_t MediaCtrlSetAllRemoteViewForBatch(const char *roomId, uint32_t count,
                                           const MediaCtrlWatchViewInfo *requests, char **json, char **streamStr)
{
    if (json == nullptr || streamStr == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = RebuildAll(roomId, count, requests, true, &block);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    *json = nullptr;
    *streamStr = nullptr;
    if (MediaCtrlEncodeBatchWatchJson(block, block->downStreams, &block->auxDownStream, json, streamStr) !=
        MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeBatchWatchJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopRemoteStreamView(const char *roomId, const char *userId, uint32_t isAux, char **json)
{
    if (userId == nullptr || json == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        if (found == MEDIA_CTRL_ERR_NO_ROOM) {
            RTC_LOG_ERR("get mediaCtrlCbId fail");
        }
        return found;
    }
    if (isAux == 0) {
        MediaCtrlDownStreamTableLock();
        const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId);
        if (index >= MEDIA_CTRL_DOWN_STREAMS) {
            MediaCtrlDownStreamTableUnlock();
            RTC_LOG_INF("not watch the user");
            return MEDIA_CTRL_NOTHING_TO_DO;
        }
        block->downStreams[index] = MediaCtrlDownStream{};
        MediaCtrlRemoveViewInfo(block, userId);
        MediaCtrlDownStreamTableUnlock();
    } else {
        const uint32_t ret = MediaCtrlRemoveAuxDownStream(id, userId);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlRemoveAuxDownStream error:%u", ret);
            return ret;
        }
    }
    MediaCtrlDownStream copies[MEDIA_CTRL_DOWN_STREAMS];
    memcpy(copies, block->downStreams, sizeof(copies));
    const MediaCtrlDownStream aux = block->auxDownStream;
    const uint32_t ret = MediaCtrlStartDownStream(id, isAux == 0 ? MEDIA_CTRL_DOWN_VIDEO : MEDIA_CTRL_DOWN_AUX, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartDownStream error:%u", ret);
        return ret;
    }
    return EncodeWatch(block, copies, &aux, json);
}

uint32_t MediaCtrlSetRemoteRenderMode(const char *roomId, const char *userId, uint32_t kind, uint32_t value)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (userId == nullptr || MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("roomid not exist");
        return userId == nullptr ? MEDIA_CTRL_ERR_PARAM : MEDIA_CTRL_ERR_NO_ROOM;
    }
    if (block == nullptr || block->inUse == 0) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    uint32_t indices[MEDIA_CTRL_VIEWS];
    uint32_t count = MEDIA_CTRL_VIEWS;
    if (MediaCtrlGetAllIndexFromUserId(indices, &count, block, userId) != MEDIA_CTRL_OK || count == 0) {
        RTC_LOG_ERR("failed to find downStreamIndex!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    uint32_t ret = MEDIA_CTRL_OK;
    for (uint32_t i = 0; i < count; ++i) {
        ret = RenderRefusal(block->views[indices[i]].displayMode, kind, MEDIA_CTRL_ERR_GENERAL);
        if (ret != MEDIA_CTRL_OK) {
            continue;
        }
        ret = MediaCtrlUpdateStreamRenderMode(id, indices[i], kind, value);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlUpdateStreamViewRotation error, ret:%u", ret);
        }
    }
    return ret;
}

uint32_t MediaCtrlSetRemoteSubRenderMode(const char *roomId, const char *userId, uint32_t kind, uint32_t value)
{
    (void)userId;
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    if (block == nullptr || block->inUse == 0) {
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (block->auxOpen != 1) {
        RTC_LOG_ERR("MediaCtrlSetRemoteSubRenderMode aux is not exist");
        return MEDIA_CTRL_ERR_NO_AUX;
    }
    const uint32_t refused = RenderRefusal(block->auxRender[0], kind, MEDIA_CTRL_ERR_PARAM);
    if (refused != MEDIA_CTRL_OK) {
        return refused;
    }
    return MediaCtrlUpdateSubStreamRenderMode(id, kind, value);
}

uint32_t MediaCtrlGetRemoteViewFromUserId(const char *roomId, uint32_t isAux, const char *userId, uint64_t *view)
{
    if (userId == nullptr || view == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (isAux != 0) {
        if (block->auxDownStream.inUse != 0 && SameText(block->auxDownStream.userId, userId)) {
            *view = block->auxView;
        }
        return MEDIA_CTRL_OK;
    }
    const uint32_t index = MediaCtrlGetViewIndexByUserId(block, userId);
    if (index < MEDIA_CTRL_VIEWS) {
        *view = block->views[index].view;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetDownStreamUserList(const char *roomId, char (*userIds)[MEDIA_CTRL_ID_LEN], uint32_t *count)
{
    return media_ctrl::CopyUserIds(roomId, &MediaCtrlCbBlock::downStreams, userIds, count);
}

uint32_t MediaCtrlGetWatchedUserCount(const char *roomId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    uint32_t n = 0;
    for (const MediaCtrlDownStream &entry : block->downStreams) {
        n += entry.inUse != 0 ? 1U : 0U;
    }
    return n;
}

uint32_t MediaCtrlGetRecvPacketCount(const char *roomId, uint32_t *audio, uint32_t *video, uint32_t *aux)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (audio == nullptr || video == nullptr || aux == nullptr || UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("roomId not exist! roomId:%s", roomId == nullptr ? "" : roomId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return RtcMediaGetRecvPacketCount(block->mediaSessionId, audio, video, aux);
}

uint32_t MediaCtrlUserInWatchStream(const char *roomId, const char *userId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (userId == nullptr || UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    return MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId) < MEDIA_CTRL_DOWN_STREAMS ? 1U : 0U;
}

uint32_t MediaCtrlGetDownStreamStatusByUserId(const char *roomId, const char *userId, uint32_t *muted)
{
    if (userId == nullptr || muted == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::InUseRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId) < MEDIA_CTRL_DOWN_STREAMS) {
        *muted = 0;
    } else {
        RTC_LOG_INF("unable to find downStream, so this is muted");
        *muted = 1;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetWatchStreamDigest(const char *roomId, const char *digest)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK || block == nullptr) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    if (digest == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    return strncpy_s(block->streamDigest, sizeof(block->streamDigest), digest,
                     strnlen(digest, sizeof(block->streamDigest) - 1)) == 0
               ? MEDIA_CTRL_OK
               : MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlGetWatchStreamDigest(const char *roomId, char *digest, uint32_t size)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK || block == nullptr) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    if (digest == nullptr || size == 0) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    return strncpy_s(digest, size, block->streamDigest, strnlen(block->streamDigest, size - 1)) == 0
               ? MEDIA_CTRL_OK
               : MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlStopVideoAdapt(const char *roomId, uint32_t isAux, const char *userId, MediaCtrlDownStream *video,
                                 MediaCtrlDownStream *aux)
{
    if (userId == nullptr || video == nullptr || aux == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (isAux != 0 && block->auxDownStream.inUse != 0 && SameText(block->auxDownStream.userId, userId)) {
        *aux = block->auxDownStream;
    }
    const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId);
    if (index >= MEDIA_CTRL_DOWN_STREAMS) {
        RTC_LOG_INF("not watch the user");
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    *video = block->downStreams[index];
    return MEDIA_CTRL_OK;
}

}  // extern "C"
