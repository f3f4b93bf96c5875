// Media control: video down streams, view bindings and the down-direction
// updates of the media layer.
#include "media_ctrl/stream/media_ctrl_down_video.h"

#include <cstring>
#include <mutex>

#include "control_base/rtc_ext_media_state.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// One lock for the down stream and view tables of all blocks. It is not recursive: code holding it
// must not call anything here that takes it again, such as MediaCtrlSendStreamUpdate with a video
// update.
std::mutex g_tableLock;

using Guard = std::lock_guard<std::mutex>;

// Bounded by the id length, so an id without a terminator is not read past its field.
bool SameText(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

// The result starts zeroed, so whatever MediaCtrlGetRealVideoDimension leaves unset reads as 0 or
// as an empty stream uid.
MediaCtrlVideoDimension DimensionOf(uint32_t streamType, const MediaCtrlUpStreamCaps *caps)
{
    MediaCtrlVideoDimension dimension{};
    MediaCtrlGetRealVideoDimension(streamType, caps, &dimension);
    return dimension;
}

// A new width, or a named published stream other than the entry's.
bool DimensionChanged(const MediaCtrlDownStream &entry, const MediaCtrlVideoDimension &dimension)
{
    // Height is not part of the test. A 1280-wide entry asked for again at 1280 is unchanged if
    // the new uid is empty or the same, but changed if the caps name another uid.
    return dimension.width != entry.width ||
           (dimension.cap.streamUid[0] != '\0' &&
            strncmp(dimension.cap.streamUid, entry.streamUid, MEDIA_CTRL_STREAM_UID_LEN) != 0);
}

uint32_t SavedViewIndex(const MediaCtrlViewInfo *views, uint64_t view)
{
    // View 0 stands for no view: the loop does not start and MEDIA_CTRL_VIEW_NONE is returned.
    for (uint32_t i = 0; view != 0 && i < MEDIA_CTRL_VIEWS; ++i) {
        if (views[i].inUse != 0 && views[i].view == view) {
            return i;
        }
    }
    return MEDIA_CTRL_VIEW_NONE;
}

uint32_t ValidCount(uint32_t count, const MediaCtrlWatchViewInfo *requests)
{
    // RebuildAll refuses a null list with a non-zero count beforehand, so for it this covers the
    // empty list.
    if (requests == nullptr) {
        return 0;
    }
    // The position of a request is also its slot in the table, so a longer list has to be cut
    // rather than run past the end.
    if (count > MEDIA_CTRL_DOWN_STREAMS) {
        RTC_LOG_ERR("watch list of %u requests, only the first %u are applied", count, MEDIA_CTRL_DOWN_STREAMS);
        return MEDIA_CTRL_DOWN_STREAMS;
    }
    return count;
}

// The two rebuilds differ in how they treat the screen-share view and
// which SSRCs a new stream must avoid.
uint32_t RebuildAll(MediaCtrlCbId id, uint32_t count, const MediaCtrlWatchViewInfo *requests, bool batch)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    // A count of 0 is accepted, with or without a list, and simply empties both tables.
    if (block == nullptr || (count != 0 && requests == nullptr)) {
        RTC_LOG_ERR("MediaCtrlGetAllDownStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    count = ValidCount(count, requests);
    Guard guard(g_tableLock);
    // Old contents are kept on the stack so that SSRCs and view bindings can be looked up while
    // the real tables are refilled from empty. Request p always goes to slot p, whatever slot the
    // user had before.
    MediaCtrlDownStream savedStreams[MEDIA_CTRL_DOWN_STREAMS];
    MediaCtrlViewInfo savedViews[MEDIA_CTRL_VIEWS];
    memcpy(savedStreams, block->downStreams, sizeof(savedStreams));
    memcpy(savedViews, block->views, sizeof(savedViews));
    memset(block->downStreams, 0, sizeof(block->downStreams));
    memset(block->views, 0, sizeof(block->views));
    // When remote video is handed to the application, no view bindings are made in either pass and
    // the screen-share view is left alone.
    const bool toApp = RtcExtMediaIsRemoteVideoOutEnable() == 1;
    const bool auxValid = block->auxDownStream.inUse != 0;
    // First pass: users already watched at the same size keep their SSRC. It has to finish before
    // the second pass, because the batch rebuild picks new SSRCs against the table filled here.
    for (uint32_t p = 0; p < count; ++p) {
        const MediaCtrlWatchViewInfo &request = requests[p];
        if (batch && block->downStreams[p].inUse != 0) {
            continue;
        }
        const MediaCtrlVideoDimension dimension = DimensionOf(request.streamType, &request.caps);
        const uint32_t found = MediaCtrlFindDownStreamInfo(savedStreams, request.userId, &dimension);
        // Skipped requests leave slot p empty and are taken up by the second pass. A user saved at
        // 1280x720 and now asked for at 640x360 is one of them, as the size has to match too.
        if (found >= MEDIA_CTRL_DOWN_STREAMS || savedStreams[found].ssrc == 0) {
            continue;
        }
        RTC_LOG_INF("exist user:%u, width:%u, height:%u", found, static_cast<uint32_t>(dimension.width),
                    static_cast<uint32_t>(dimension.height));
        if (!toApp) {
            // A view that was bound before has its saved binding copied to the new slot; an
            // unknown one, or view 0, gets a fresh binding.
            const uint32_t savedView = SavedViewIndex(savedViews, request.view);
            if (savedView >= MEDIA_CTRL_VIEWS) {
                (void)MediaCtrlAddViewInfo(block, &request, p);
            } else {
                RTC_LOG_INF("has view[%u]", savedView);
                (void)MediaCtrlCopyViewInfo(block, &savedViews[savedView], p, request.userId);
            }
            if (auxValid && block->auxView == request.view && request.view != 0) {
                // For a stream that continues, the batch rebuild only logs a clash with the
                // screen-share view. The other one takes the view away from the screen share, but
                // only if it was not bound to a video stream before.
                if (batch) {
                    RTC_LOG_WARN("has same view[%u] for aux", p);
                } else if (savedView >= MEDIA_CTRL_VIEWS) {
                    RTC_LOG_INF("has same view[%u] for aux", p);
                    block->auxView = 0;
                }
            }
        }
        // Passing the saved SSRC on lets the stream continue under the same identity, even when
        // its slot has moved.
        MediaCtrlSetDownStreamInfo(&block->downStreams[p], &request, savedStreams[found].ssrc, &dimension);
    }
    for (uint32_t p = 0; p < count; ++p) {
        // Slots filled by the first pass are done; the rest need a new SSRC.
        if (block->downStreams[p].inUse != 0) {
            continue;
        }
        const MediaCtrlWatchViewInfo &request = requests[p];
        RTC_LOG_INF(batch ? "loop[%u] streamType[%u]" : "MediaCtrlGetAllDownStream loop[%u] streamType[%u]", p,
                    request.streamType);
        const MediaCtrlVideoDimension dimension = DimensionOf(request.streamType, &request.caps);
        // The batch rebuild hands over the table being rebuilt, so SSRCs of dropped streams no
        // longer stand in the way. The other passes the saved table, which still lists them.
        const uint32_t ssrc =
            MediaCtrlGetFreeSsrc(block, batch ? block->downStreams : savedStreams, request.userId);
        // One request without an SSRC leaves its slot empty and the loop goes on; the rebuild as a
        // whole still returns success.
        if (ssrc == MEDIA_CTRL_SSRC_NONE) {
            RTC_LOG_ERR("MediaCtrlGetAllDownStream get ssrc failed, loop[%u]", p);
            continue;
        }
        if (!toApp) {
            // For a new stream both rebuilds take the view from the screen share. View 0 is
            // excluded, since two streams without a view do not clash.
            if (block->auxView == request.view && request.view != 0) {
                RTC_LOG_INF("MediaCtrlGetAllDownStream has same view[%u] for aux", p);
                block->auxView = 0;
            }
            (void)MediaCtrlAddViewInfo(block, &request, p);
        }
        MediaCtrlSetDownStreamInfo(&block->downStreams[p], &request, ssrc, &dimension);
    }
    return MEDIA_CTRL_OK;
}

// The table lock must not be held by the caller: the video update takes it in
// MediaCtrlSendStreamUpdate.
uint32_t RestartVideo(MediaCtrlCbId id)
{
    const uint32_t ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartDownStream fail");
    }
    return ret;
}

}  // namespace

extern "C" {

// Lets code outside protect its own access to the tables. Between this and
// MediaCtrlDownStreamTableUnlock the same thread must not call functions here that take the lock
// themselves, or it blocks on itself.
void MediaCtrlDownStreamTableLock(void)
{
    g_tableLock.lock();
}

// Has to be called by the thread that took the lock, as std::mutex requires.
void MediaCtrlDownStreamTableUnlock(void)
{
    g_tableLock.unlock();
}

uint32_t MediaCtrlFindDownStreamBySsrc(uint32_t sessionId, uint32_t ssrc, MediaCtrlDownStream *out)
{
    // Starts as null so that a session without a block can be told from the pointer, as the
    // look-up's result is not used.
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr || out == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // The entry is copied out under the lock, so the caller can go on using it after the table
    // changes. The screen-share stream is kept apart and is not searched.
    Guard guard(g_tableLock);
    for (const MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse != 0 && entry.ssrc == ssrc) {
            *out = entry;
            return MEDIA_CTRL_OK;
        }
    }
    return MEDIA_CTRL_ERR_GENERAL;
}

// Empties the tables only: the screen-share stream stays and the media layer hears nothing until
// the next video update.
void MediaCtrlClearVideoDownStreams(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    Guard guard(g_tableLock);
    memset(block->downStreams, 0, sizeof(block->downStreams));
    memset(block->views, 0, sizeof(block->views));
}

// Applies one watch request to the tables and tells the caller through *operation whether a watch
// signal, a view change or nothing is needed. No media update is sent from here.
uint32_t MediaCtrlGetDownStream(MediaCtrlCbId id, const MediaCtrlWatchViewInfo *request, uint8_t *operation,
                                uint8_t *auxViewDropped)
{
    RTC_LOG_INF("Call MediaCtrlGetDownStream");
    if (request == nullptr || operation == nullptr || auxViewDropped == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetDownStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetDownStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const bool toApp = RtcExtMediaIsRemoteVideoOutEnable() == 1;
    *operation = MEDIA_CTRL_WATCH_OPER_SIGNAL;
    // Both variants take the table lock themselves, so it must not be held here. *operation is set
    // to the signal case first because MediaCtrlGetDownStreamInfo leaves it alone when the stream
    // has changed.
    const uint32_t ret = toApp ? MediaCtrlGetDownStreamInfoOutputRenderMode(block, request, operation)
                               : MediaCtrlGetDownStreamInfo(block, request, operation);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    // The view now belongs to the requested stream, so the screen share shown in it is dropped.
    // *auxViewDropped is only ever set to 1 here; the caller has to start it at 0.
    if (!toApp && block->auxDownStream.inUse != 0 && block->auxView == request->view) {
        RTC_LOG_INF("MediaCtrlGetDownStream aux view need delete");
        block->auxDownStream = MediaCtrlDownStream{};
        *auxViewDropped = 1;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetDownStreamInfo(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request,
                                    uint8_t *operation)
{
    if (block == nullptr || request == nullptr || operation == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    Guard guard(g_tableLock);
    // Taken before bindings are cleared below, so that the user's own binding can be told apart
    // and spared.
    const uint32_t viewIndex = MediaCtrlGetViewIndexByUserId(block, request->userId);
    for (MediaCtrlCbId other = 0; other < MEDIA_CTRL_CB_COUNT; ++other) {
        MediaCtrlCbBlock *owner = MediaCtrlCbGetBlock(other);
        const uint32_t bound = MediaCtrlGetViewIndexByView(owner, request->view);
        if (bound < MEDIA_CTRL_VIEWS && bound != viewIndex) {
            owner->views[bound] = MediaCtrlViewInfo{};
        }
    }
    // Stays true for a user without a binding, since a new binding is a view change as well.
    bool viewChanged = true;
    if (viewIndex >= MEDIA_CTRL_VIEWS) {
        (void)MediaCtrlAddViewInfo(block, request, MEDIA_CTRL_DOWN_INDEX_NONE);
    } else {
        // Compared before the next line overwrites the old view.
        viewChanged = block->views[viewIndex].view != request->view;
        block->views[viewIndex].view = request->view;
    }
    const MediaCtrlVideoDimension dimension = DimensionOf(request->streamType, &request->caps);
    bool watchChanged = false;
    const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, request->userId);
    if (index >= MEDIA_CTRL_DOWN_STREAMS) {
        const uint32_t free = MediaCtrlGetFreeDownStreamIndex(block->downStreams);
        if (free >= MEDIA_CTRL_DOWN_STREAMS) {
            RTC_LOG_ERR("MediaCtrlGetDownStreamInfo have no free block");
            return MEDIA_CTRL_ERR_NO_ENTRY;
        }
        // Slot and SSRC are both secured before the entry is written, so a failure leaves the
        // stream table as it was.
        const uint32_t ssrc = MediaCtrlGetSsrc(block, request->userId);
        if (ssrc == MEDIA_CTRL_SSRC_NONE) {
            RTC_LOG_ERR("MediaCtrlGetDownStreamInfo no free ssrc in the negotiated range");
            return MEDIA_CTRL_ERR_NO_AUDIO_SSRC;
        }
        MediaCtrlSetDownStreamInfo(&block->downStreams[free], request, ssrc, &dimension);
        watchChanged = true;
    } else if (DimensionChanged(block->downStreams[index], dimension)) {
        MediaCtrlDownStream &entry = block->downStreams[index];
        // The entry's own SSRC is passed back in: a new size changes the stream's data, not its
        // identity.
        MediaCtrlSetDownStreamInfo(&entry, request, entry.ssrc, &dimension);
        watchChanged = true;
    } else {
        RTC_LOG_INF("dimension not changed... isviewchanged %d ", viewChanged ? 1 : 0);
    }
    // A changed stream outranks a changed view. A new width gives the signal case whether or not
    // the view moved; the same stream in another view gives the view case; the same stream in the
    // same view gives none.
    if (watchChanged) {
        RTC_LOG_INF("watch info changed, need send watch signal, operater[%d]...", static_cast<int>(*operation));
        return MEDIA_CTRL_OK;
    }
    *operation = viewChanged ? MEDIA_CTRL_WATCH_OPER_VIEW : MEDIA_CTRL_WATCH_OPER_NONE;
    RTC_LOG_INF("watch info not changed, operater[%d]...", static_cast<int>(*operation));
    return MEDIA_CTRL_OK;
}

// The variant for video handed to the application: it leaves the view table alone, so *operation
// becomes either the signal case or none.
uint32_t MediaCtrlGetDownStreamInfoOutputRenderMode(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request,
                                                    uint8_t *operation)
{
    if (block == nullptr || request == nullptr || operation == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    Guard guard(g_tableLock);
    const MediaCtrlVideoDimension dimension = DimensionOf(request->streamType, &request->caps);
    uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, request->userId);
    if (index >= MEDIA_CTRL_DOWN_STREAMS) {
        index = MediaCtrlGetFreeDownStreamIndex(block->downStreams);
        if (index >= MEDIA_CTRL_DOWN_STREAMS) {
            RTC_LOG_ERR("have no free block");
            return MEDIA_CTRL_ERR_NO_ENTRY;
        }
        // Drawn before the slot is marked in use, so that running out of SSRCs does not leave a
        // half-filled entry behind.
        const uint32_t ssrc = MediaCtrlGetSsrc(block, request->userId);
        if (ssrc == MEDIA_CTRL_SSRC_NONE) {
            RTC_LOG_ERR("no free ssrc in the negotiated range");
            return MEDIA_CTRL_ERR_NO_AUDIO_SSRC;
        }
        MediaCtrlDownStream &entry = block->downStreams[index];
        entry.inUse = 1;
        entry.ssrc = ssrc;
        entry.width = dimension.width;
        entry.height = dimension.height;
        *operation = MEDIA_CTRL_WATCH_OPER_SIGNAL;
        if (strcpy_s(entry.userId, sizeof(entry.userId), request->userId) != 0) {
            RTC_LOG_ERR("userId strcpy_s fail");
        }
        if (strcpy_s(entry.roomId, sizeof(entry.roomId), request->roomId) != 0) {
            RTC_LOG_ERR("roomId strcpy_s fail");
        }
        entry.adjustRes = request->adjustRes;
    } else {
        MediaCtrlDownStream &entry = block->downStreams[index];
        // An unchanged stream returns here, so its stored stream type, adjustRes and bandwidth
        // stay as they were.
        if (!DimensionChanged(entry, dimension)) {
            *operation = MEDIA_CTRL_WATCH_OPER_NONE;
            return MEDIA_CTRL_OK;
        }
        // The SSRC is kept; only the size and what depends on it are renewed.
        entry.width = dimension.width;
        entry.height = dimension.height;
        entry.adjustRes = request->adjustRes;
        *operation = MEDIA_CTRL_WATCH_OPER_SIGNAL;
    }
    // Common to new and changed entries. index points at the slot in both cases, because the first
    // branch replaced it with the free one.
    block->downStreams[index].streamType = request->streamType;
    MediaCtrlSetDownStreamBwInfo(&block->downStreams[index], &dimension);
    return MEDIA_CTRL_OK;
}

// Adds the user's stream or overwrites the one already there. View bindings are not touched and no
// update is sent, so the caller has to follow up on both.
uint32_t MediaCtrlAddDownStream(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request)
{
    if (block == nullptr || request == nullptr) {
        RTC_LOG_ERR("input param err, cbBlock[%p], viewInfo[%p]", static_cast<void *>(block),
                    static_cast<const void *>(request));
        return MEDIA_CTRL_ERR_PARAM;
    }
    Guard guard(g_tableLock);
    const MediaCtrlVideoDimension dimension = DimensionOf(request->streamType, &request->caps);
    uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, request->userId);
    uint32_t ssrc = 0;
    // A user already watched keeps slot and SSRC, so repeating the request does not use up another
    // of either.
    if (index < MEDIA_CTRL_DOWN_STREAMS) {
        ssrc = block->downStreams[index].ssrc;
    } else {
        index = MediaCtrlGetFreeDownStreamIndex(block->downStreams);
        if (index >= MEDIA_CTRL_DOWN_STREAMS) {
            RTC_LOG_ERR("not found free downStream index...");
            return MEDIA_CTRL_ERR_NO_ENTRY;
        }
        ssrc = MediaCtrlGetSsrc(block, request->userId);
        if (ssrc == MEDIA_CTRL_SSRC_NONE) {
            RTC_LOG_ERR("no free ssrc in the negotiated range");
            return MEDIA_CTRL_ERR_NO_AUDIO_SSRC;
        }
    }
    MediaCtrlSetDownStreamInfo(&block->downStreams[index], request, ssrc, &dimension);
    return MEDIA_CTRL_OK;
}

// Clears the stream entry only: the user's view binding stays, and the media layer is not told.
uint32_t MediaCtrlRemoveDownStream(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request)
{
    if (block == nullptr || request == nullptr) {
        RTC_LOG_ERR("input param err, cbBlock[%p], viewInfo[%p]", static_cast<void *>(block),
                    static_cast<const void *>(request));
        return MEDIA_CTRL_ERR_PARAM;
    }
    Guard guard(g_tableLock);
    const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, request->userId);
    if (index >= MEDIA_CTRL_DOWN_STREAMS) {
        // Lets the caller tell an unwatched user from a real removal and skip the update.
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    block->downStreams[index] = MediaCtrlDownStream{};
    return MEDIA_CTRL_OK;
}

// Looks in the table it is given and takes no lock; RebuildAll passes its private copy. Not found,
// or any null argument, gives MEDIA_CTRL_DOWN_STREAMS, which is one past the last index and must
// be checked before use.
uint32_t MediaCtrlFindDownStreamInfo(const MediaCtrlDownStream *saved, const char *userId,
                                     const MediaCtrlVideoDimension *dimension)
{
    for (uint32_t i = 0; saved != nullptr && userId != nullptr && dimension != nullptr && i < MEDIA_CTRL_DOWN_STREAMS;
         ++i) {
        // Height counts here, unlike in DimensionChanged: an entry of 1280x720 does not match a
        // request for 1280x960.
        if (saved[i].inUse != 0 && SameText(saved[i].userId, userId) && saved[i].width == dimension->width &&
            saved[i].height == dimension->height) {
            return i;
        }
    }
    return MEDIA_CTRL_DOWN_STREAMS;
}

uint32_t MediaCtrlGetAllDownStream(MediaCtrlCbId id, uint32_t count, const MediaCtrlWatchViewInfo *requests)
{
    return RebuildAll(id, count, requests, false);
}

uint32_t MediaCtrlGetAllDownStreamForBatch(MediaCtrlCbId id, uint32_t count, const MediaCtrlWatchViewInfo *requests)
{
    return RebuildAll(id, count, requests, true);
}

// Clears the block's single screen-share entry if it belongs to this user. Sending the change to
// the media layer is left to the caller.
uint32_t MediaCtrlRemoveAuxDownStream(MediaCtrlCbId id, const char *userId)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->auxDownStream.inUse != 0 && SameText(block->auxDownStream.userId, userId)) {
        block->auxDownStream = MediaCtrlDownStream{};
        RTC_LOG_INF("remove down userid stream");
        return MEDIA_CTRL_OK;
    }
    RTC_LOG_INF("not watch userid before");
    return MEDIA_CTRL_ERR_AUX_DOWN;
}

// Removes a departed user in order: screen share, view binding, video stream, then the media
// update. *view and *auxView are written only when something was found, so the caller must set
// them beforehand.
uint32_t MediaCtrlUserLeaveStreamProc(MediaCtrlCbId id, const char *userId, uint64_t *view, uint64_t *auxView)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || userId == nullptr || view == nullptr || auxView == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->auxDownStream.inUse != 0 && SameText(block->auxDownStream.userId, userId)) {
        *auxView = block->auxView;
        block->auxDownStream = MediaCtrlDownStream{};
        // Sent after the entry is cleared, because the update is built from the block and has to
        // show the stream gone. The last argument 0 means this is not a stop.
        const uint32_t ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlStartDownStream fail");
            return ret;
        }
    }
    bool hadStream = false;
    {
        // The inner scope ends the lock before RestartVideo, which takes it again on its way
        // through MediaCtrlSendStreamUpdate.
        Guard guard(g_tableLock);
        const uint32_t viewIndex = MediaCtrlGetViewIndexByUserId(block, userId);
        if (viewIndex < MEDIA_CTRL_VIEWS) {
            *view = block->views[viewIndex].view;
            block->views[viewIndex] = MediaCtrlViewInfo{};
        }
        const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId);
        if (index < MEDIA_CTRL_DOWN_STREAMS) {
            block->downStreams[index] = MediaCtrlDownStream{};
            hadStream = true;
        }
    }
    // Without a removed stream the media layer has nothing to learn, even if a view binding was
    // cleared.
    if (!hadStream) {
        RTC_LOG_INF("MediaCtrlUserLeaveStreamProc userid is not exsit");
        return MEDIA_CTRL_OK;
    }
    return RestartVideo(id);
}

// Switches a watched user between two stream types and recalculates size and bandwidth;
// MEDIA_CTRL_NOTHING_TO_DO tells the caller that no update is needed.
uint32_t MediaCtrlSetDownStreamStreamType(MediaCtrlCbBlock *block, const char *userId, uint32_t high,
                                          const MediaCtrlUpStreamCaps *caps)
{
    if (block == nullptr || userId == nullptr || caps == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    Guard guard(g_tableLock);
    const uint32_t index = MediaCtrlGetDownStreamIndexByUserId(block->downStreams, userId);
    if (index >= MEDIA_CTRL_DOWN_STREAMS) {
        RTC_LOG_ERR("MediaCtrlSetDownStreamStreamType the user is not watched");
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    MediaCtrlDownStream &entry = block->downStreams[index];
    MediaCtrlVideoDimension dimension{};
    // The new stream type is stored before the comparison below, so it stays in the entry even
    // when the call reports nothing to do.
    if (high == 1) {
        dimension = DimensionOf(MEDIA_CTRL_STREAM_SLIDES, caps);
        entry.streamType = MEDIA_CTRL_STREAM_MIDDLE2;
    } else {
        dimension = DimensionOf(MEDIA_CTRL_STREAM_MAIN, caps);
        entry.streamType = MEDIA_CTRL_STREAM_MIDDLE1;
    }
    // Height is checked separately because DimensionChanged ignores it: going from 1280x720 to
    // 1280x960 is a change here.
    if (dimension.height == entry.height && !DimensionChanged(entry, dimension)) {
        return MEDIA_CTRL_NOTHING_TO_DO;
    }
    entry.width = dimension.width;
    entry.height = dimension.height;
    MediaCtrlSetDownStreamBwInfo(&entry, &dimension);
    return MEDIA_CTRL_OK;
}

// Applies a user's new published caps to the streams watched from that user. The lock covers only
// the table work; the flags gathered there decide afterwards on the restart and on the watch
// notification.
void MediaUpdateVideoDownStream(MediaCtrlCbId id, const char *userId, const MediaCtrlUpStreamCaps *caps,
                                uint32_t noRestart)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || userId == nullptr || caps == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock  is NULL");
        return;
    }
    bool restart = false;
    bool uidChanged = false;
    {
        Guard guard(g_tableLock);
        // Goes on after a match, so every entry of the user is refreshed.
        for (MediaCtrlDownStream &entry : block->downStreams) {
            if (entry.inUse == 0 || !SameText(entry.userId, userId)) {
                continue;
            }
            const MediaCtrlVideoDimension dimension = DimensionOf(entry.streamType, caps);
            char oldUid[MEDIA_CTRL_STREAM_UID_LEN];
            // Kept aside because the bandwidth call below works on the entry and the uid is
            // compared only after it.
            memcpy(oldUid, entry.streamUid, sizeof(oldUid));
            if (dimension.width == entry.width && dimension.height == entry.height) {
                const uint16_t oldMin = entry.minBandwidth;
                const uint16_t oldMax = entry.maxBandwidth;
                // The same size can still come with other limits: 1280x720 whose maximum moves
                // from 1500 to 2000 needs a restart just as a new size does.
                MediaCtrlSetDownStreamBwInfo(&entry, &dimension);
                restart = restart || oldMin != entry.minBandwidth || oldMax != entry.maxBandwidth;
            } else {
                RTC_LOG_INF("MediaUpdateVideoDownStream [%u] [%u]", static_cast<uint32_t>(entry.width),
                            static_cast<uint32_t>(dimension.width));
                entry.width = dimension.width;
                entry.height = dimension.height;
                MediaCtrlSetDownStreamBwInfo(&entry, &dimension);
                restart = true;
            }
            // Accumulated over the entries, so a later unchanged one does not cancel an earlier
            // change.
            uidChanged = uidChanged || strncmp(oldUid, entry.streamUid, sizeof(oldUid)) != 0;
        }
    }
    // The table is already up to date at this point; the caller only forgoes the restart and the
    // notification.
    if (noRestart != 0) {
        return;
    }
    // Reached after the lock is released, as the restart takes it again.
    if (restart) {
        (void)RestartVideo(id);
    }
    if (uidChanged) {
        MediaCtrlNotifyWatchDownStream(block);
    }
}

// Goes by the block's watched streams, not by the answers: each entry in use gives one line, with
// or without an answer. The response must have MEDIA_CTRL_DOWN_STREAMS elements. The caller takes
// over the allocated out->results.
uint32_t MediaCtrlGetWatchResult(MediaCtrlCbId id, const MediaCtrlDownStream *response,
                                 MediaCtrlWatchResultList *out)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || response == nullptr || out == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlWatchResult lines[MEDIA_CTRL_DOWN_STREAMS];
    memset(lines, 0, sizeof(lines));
    uint32_t count = 0;
    const uint64_t now = KAVO_GetTimeMs();
    for (MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse == 0) {
            continue;
        }
        MediaCtrlWatchResult &line = lines[count++];
        (void)strncpy_s(line.userId, sizeof(line.userId), entry.userId, MEDIA_CTRL_ID_LEN - 1);
        const MediaCtrlDownStream *answer = nullptr;
        // Matched by user id, since the answer may sit in another slot; the first match in use
        // counts.
        for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
            if (response[i].inUse != 0 && SameText(response[i].userId, entry.userId)) {
                answer = &response[i];
                break;
            }
        }
        // No answer counts as a failure, and watchResultTime keeps its old value.
        if (answer == nullptr) {
            line.failed = 1;
            RTC_LOG_WARN("watch response has no stream of user %s", entry.userId);
            continue;
        }
        entry.watchResultTime = now;
        // An answer for another SSRC does not belong to the current stream, so it counts as failed
        // and its code and reason are not passed on. The time is recorded all the same.
        if (answer->ssrc != entry.ssrc) {
            line.failed = 1;
            RTC_LOG_WARN("watch response ssrc %u differs from %u", answer->ssrc, entry.ssrc);
            continue;
        }
        line.failed = answer->result;
        line.code = answer->code;
        // The length is cut to leave space for the terminator.
        if (strncpy_s(line.reason, sizeof(line.reason), answer->reason,
                      strnlen(answer->reason, MEDIA_CTRL_REASON_LEN - 1)) != 0) {
            RTC_LOG_ERR("watchResultReason copy fail");
        }
    }
    // Nothing watched is a success, but out is not written, so the caller should have cleared it.
    if (count == 0) {
        return MEDIA_CTRL_OK;
    }
    auto *results = static_cast<MediaCtrlWatchResult *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchResult) * count));
    if (results == nullptr) {
        RTC_LOG_ERR("watchResultTemp memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    memcpy(results, lines, sizeof(MediaCtrlWatchResult) * count);
    out->count = static_cast<uint8_t>(count);
    out->results = results;
    return MEDIA_CTRL_OK;
}

// Builds the full parameter of one media type from the block's present state and sends it. Changes
// to the tables must therefore be made before the call. stop matters for audio alone; video and
// screen share are stopped by clearing their entries first.
uint32_t MediaCtrlStartDownStream(MediaCtrlCbId id, uint32_t mediaType, uint32_t stop)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlStartDownStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaStreamUpdateParam update{};
    uint32_t ret = MEDIA_CTRL_OK;
    switch (mediaType) {
        case MEDIA_CTRL_DOWN_AUDIO:
            ret = MediaCtrlGetAudioDownStreamPara(&update, block,
                                                  stop == 0 ? MEDIA_AUDIO_STREAM_OPEN : MEDIA_AUDIO_STREAM_CLOSE);
            if (ret != MEDIA_CTRL_OK) {
                return ret;
            }
            // Set as soon as the parameter is built, not by the media layer's answer.
            // MediaCtrlOperateAudioDownStream relies on it to avoid starting or stopping twice.
            block->stream.audioDownStarted = stop == 0 ? 1U : 0U;
            break;
        case MEDIA_CTRL_DOWN_VIDEO:
            ret = MediaCtrlGetVideoDownStreamPara(&update, block);
            if (ret != MEDIA_CTRL_OK) {
                return ret;
            }
            for (MediaCtrlDownStream &entry : block->downStreams) {
                if (entry.inUse != 0) {
                    // Cleared only after the parameter is built, so the builder still sees which
                    // streams are new.
                    entry.isNewWatch = 0;
                    (void)MediaCtrlRemoteStreamStatusNotify(block->mediaSessionId, MEDIA_STREAM_VIDEO, entry.ssrc, 1);
                }
            }
            break;
        case MEDIA_CTRL_DOWN_AUX:
            ret = MediaCtrlGetAuxDownStreamPara(&update, block);
            if (ret != MEDIA_CTRL_OK) {
                return ret;
            }
            break;
        default:
            RTC_LOG_ERR("MediaCtrlStartDownStream mediatype[%u] err", mediaType);
            // Returns before the send, as no parameter was built for an unknown type.
            return MEDIA_CTRL_ERR_GENERAL;
    }
    (void)MediaCtrlSendStreamUpdate(block, &update);
    // A refusal by the media layer is logged in MediaCtrlSendStreamUpdate and does not reach the
    // caller; the errors returned here come from the block look-up, the media type and the
    // builders.
    return MEDIA_CTRL_OK;
}

// Sends the update and then releases its branch whatever the result, so the caller must not use or
// free update->param afterwards. A null block returns before that and releases nothing.
uint32_t MediaCtrlSendStreamUpdate(MediaCtrlCbBlock *block, MediaStreamUpdateParam *update)
{
    if (block == nullptr || update == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const uint32_t ret = MEDIA_UpdateStream_Caller(block->mediaSessionId, update);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
    }
    // Only video down updates are synchronised back into the table, and this also happens after a
    // failed send.
    if (update->enMediaStreamDir == MEDIA_STREAM_DIR_DOWN && update->enMediaStreamType == MEDIA_STREAM_VIDEO &&
        update->param != nullptr) {
        Guard guard(g_tableLock);
        // Has to run before the branch is freed below, because it reads update->param.
        MediaCtrlSyncDownStreamBySsrc(static_cast<const MediaVideoDownStreamParam *>(update->param),
                                      block->downStreams);
    }
    MediaCtrlFreeStreamUpdateBranch(update);
    return ret;
}

// A look-up with a side effect: the entry that matches takes over the key's stream uid, so caps is
// modified although only an index is returned.
uint32_t MediaCtrlFindUpStreamCapsIndex(MediaCtrlUpStreamCaps *caps, const MediaCtrlUpStreamCap *key)
{
    if (caps == nullptr || key == nullptr) {
        return MEDIA_CTRL_INDEX_NONE;
    }
    // The count comes with the data, so it is limited to the array size before it drives the loop.
    const uint32_t count = caps->count < MEDIA_CTRL_UP_STREAMS ? caps->count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        MediaCtrlUpStreamCap &entry = caps->entries[i];
        // The uid is not part of the match, which is what allows a stream republished under a new
        // uid to be found and updated.
        if (entry.width == key->width && entry.height == key->height && entry.streamType == key->streamType) {
            (void)strncpy_s(entry.streamUid, sizeof(entry.streamUid), key->streamUid,
                            strnlen(key->streamUid, MEDIA_CTRL_STREAM_UID_LEN - 1));
            return i;
        }
    }
    return MEDIA_CTRL_INDEX_NONE;
}

}  // extern "C"
