// Media control: lookups on a block's stream tables and its view bindings.
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The comparison stops after MEDIA_CTRL_ID_LEN characters, so an id that fills its array without a
// terminator is not read past its end. Two ids that differ only beyond that length count as the
// same user.
bool SameUser(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

// Puts the binding into the first free slot, in use for the down index;
// null (logged) when every slot is taken.
MediaCtrlViewInfo *TakeFreeView(MediaCtrlCbBlock &owner, const MediaCtrlViewInfo &binding, uint32_t downIndex)
{
    // Slots are tried from 0 upwards, so a slot freed by MediaCtrlRemoveViewInfo is taken again
    // before later free ones.
    for (uint32_t i = 0; i < MEDIA_CTRL_VIEWS; ++i) {
        if (owner.views[i].inUse == 0) {
            MediaCtrlViewInfo &view = owner.views[i];
            view = binding;
            // Must follow the assignment above, which copies the caller's whole record, including
            // its own inUse and downIndex. Set earlier, both values would be overwritten.
            view.inUse = 1;
            view.downIndex = static_cast<uint8_t>(downIndex);
            RTC_LOG_DBG("user add view info index[%u]", i);
            return &view;
        }
    }
    RTC_LOG_ERR("not free view index found...");
    return nullptr;
}

// The holder of an SSRC among the watched streams, the default stream and
// the screen share.
const MediaCtrlDownStream *VideoHolder(const MediaCtrlCbBlock &block, uint32_t ssrc)
{
    // Only the watched table and then the screen share are searched here. The default stream is
    // tested by MediaCtrlGetUserIdFromSsrc itself, before it calls this.
    for (const MediaCtrlDownStream &stream : block.downStreams) {
        if (stream.inUse != 0 && stream.ssrc == ssrc) {
            return &stream;
        }
    }
    // The screen share must be open and its entry in use; a matching SSRC alone is not enough.
    if (block.auxOpen != 0 && block.auxDownStream.inUse != 0 && block.auxDownStream.ssrc == ssrc) {
        return &block.auxDownStream;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// There is no result code: for an SSRC nobody holds, userId and streamType are left as they were.
// A caller that has to notice a miss must preset them.
void MediaCtrlGetUserIdFromSsrc(const MediaCtrlCbBlock *block, uint32_t ssrc, char *userId, uint32_t size,
                                uint32_t *streamType)
{
    if (block == nullptr || userId == nullptr || streamType == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetUserIdFromSsrc input param err");
        return;
    }
    const char *holder = nullptr;
    uint32_t type = 0;
    // The default stream comes first, so it wins if a watched stream carries the same SSRC.
    if (block->defaultStreamSet != 0 && block->defaultDownStream.ssrc == ssrc) {
        holder = block->defaultDownStream.userId;
        type = block->defaultDownStream.streamType;
    } else if (const MediaCtrlDownStream *stream = VideoHolder(*block, ssrc)) {
        holder = stream->userId;
        type = stream->streamType;
    }
    if (holder == nullptr) {
        return;
    }
    // The name is copied before the type is stored, so a user id that does not fit in size leaves
    // *streamType unchanged.
    const int ret = strcpy_s(userId, size, holder);
    if (ret != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
        return;
    }
    *streamType = type;
}

// *streamId is written only on a match. The uid text is read as a decimal number, so "1234" gives
// 1234 and text that does not start with a number gives 0.
void MediaCtrlGetStreamIdFromSsrc(const MediaCtrlCbBlock *block, uint32_t ssrc, uint64_t *streamId)
{
    if (block == nullptr || streamId == nullptr) {
        return;
    }
    const MediaCtrlDownStream *stream = VideoHolder(*block, ssrc);
    if (stream != nullptr) {
        *streamId = strtoull(stream->streamUid, nullptr, 10);
    }
}

uint32_t MediaCtrlGetDownStreamIndexByUserId(const MediaCtrlDownStream *downStreams, const char *userId)
{
    // An empty id is refused up front, since it would otherwise equal an entry in use that has no
    // user id yet.
    if (downStreams == nullptr || userId == nullptr || userId[0] == '\0') {
        return MEDIA_CTRL_INDEX_NONE;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        if (downStreams[i].inUse != 0 && SameUser(downStreams[i].userId, userId)) {
            return i;
        }
    }
    return MEDIA_CTRL_INDEX_NONE;
}

// A miss is reported as the table size, not as MEDIA_CTRL_INDEX_NONE as in the video lookup, so
// callers have to test for an index below MEDIA_CTRL_AUDIO_DOWN_STREAMS.
uint32_t MediaCtrlGetAudioDownStreamIndexByUserId(const MediaCtrlCbBlock *block, const char *userId)
{
    if (block == nullptr || userId == nullptr) {
        return MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        if (block->audioDownStreams[i].inUse != 0 && SameUser(block->audioDownStreams[i].userId, userId)) {
            return i;
        }
    }
    return MEDIA_CTRL_AUDIO_DOWN_STREAMS;
}

uint32_t MediaCtrlGetFreeDownStreamIndex(const MediaCtrlDownStream *downStreams)
{
    // The null test sits in the loop condition, so a null table gives the same answer as a full
    // one.
    for (uint32_t i = 0; downStreams != nullptr && i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        if (downStreams[i].inUse == 0) {
            return i;
        }
    }
    return MEDIA_CTRL_INDEX_NONE;
}

// Unlike the audio lookup by user, a full table answers MEDIA_CTRL_INDEX_NONE here, so the two
// results need different checks.
uint32_t MediaCtrlGetFreeAudioDownStreamIndex(const MediaCtrlAudioDownStream *audioDownStreams)
{
    for (uint32_t i = 0; audioDownStreams != nullptr && i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        if (audioDownStreams[i].inUse == 0) {
            return i;
        }
    }
    return MEDIA_CTRL_INDEX_NONE;
}

uint32_t MediaCtrlGetViewIndexByView(const MediaCtrlCbBlock *owner, uint64_t view)
{
    // View 0 stands for no view and is never looked up; a binding in use may hold 0 and must not
    // be found by it.
    if (owner == nullptr || view == 0) {
        RTC_LOG_DBG("MediaCtrlGetViewIndexByView view is null");
        return MEDIA_CTRL_VIEW_NONE;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_VIEWS; ++i) {
        if (owner->views[i].inUse != 0 && owner->views[i].view == view) {
            return i;
        }
    }
    return MEDIA_CTRL_VIEW_NONE;
}

// Returns the lowest slot when a user has several bindings; MediaCtrlGetAllIndexFromUserId lists
// them all.
uint32_t MediaCtrlGetViewIndexByUserId(const MediaCtrlCbBlock *owner, const char *userId)
{
    for (uint32_t i = 0; owner != nullptr && userId != nullptr && i < MEDIA_CTRL_VIEWS; ++i) {
        if (owner->views[i].inUse != 0 && SameUser(owner->views[i].userId, userId)) {
            return i;
        }
    }
    return MEDIA_CTRL_VIEW_NONE;
}

uint32_t MediaCtrlGetViewIndexByDownStreamIndex(const MediaCtrlCbBlock *owner, const char *userId, uint32_t downIndex)
{
    for (uint32_t i = 0; owner != nullptr && userId != nullptr && i < MEDIA_CTRL_VIEWS; ++i) {
        const MediaCtrlViewInfo &view = owner->views[i];
        // A binding made without a down stream fits every down index of its user. For down index
        // 2, a binding with index 2 or MEDIA_CTRL_DOWN_INDEX_NONE matches and one with index 5
        // does not; the lowest matching slot wins.
        if (view.inUse != 0 && SameUser(view.userId, userId) &&
            (view.downIndex == MEDIA_CTRL_DOWN_INDEX_NONE || view.downIndex == downIndex)) {
            return i;
        }
    }
    RTC_LOG_DBG("user not found view index, downIndex[%u]", downIndex);
    return MEDIA_CTRL_VIEW_NONE;
}

// No capacity is passed, so indices needs room for MEDIA_CTRL_VIEWS entries. A user without
// bindings gives MEDIA_CTRL_OK with a count of 0; a missing argument leaves the count untouched.
uint32_t MediaCtrlGetAllIndexFromUserId(uint32_t *indices, uint32_t *count, const MediaCtrlCbBlock *owner,
                                        const char *userId)
{
    if (indices == nullptr || count == nullptr || owner == nullptr || userId == nullptr) {
        RTC_LOG_ERR("invalid input param! dstDownStream[%p], dstDownStreamNum[%p], downStream[%p], userId[%p]",
                    static_cast<void *>(indices), static_cast<void *>(count), static_cast<const void *>(owner),
                    static_cast<const void *>(userId));
        return MEDIA_CTRL_ERR_PARAM;
    }
    *count = 0;
    for (uint32_t i = 0; i < MEDIA_CTRL_VIEWS; ++i) {
        if (owner->views[i].inUse != 0 && SameUser(owner->views[i].userId, userId)) {
            indices[(*count)++] = i;
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlAddViewInfo(MediaCtrlCbBlock *owner, const MediaCtrlWatchViewInfo *request, uint32_t downIndex)
{
    if (owner == nullptr || request == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Starts all-zero, so fields not set below stay zero. The in-use mark and the down index are
    // added by TakeFreeView.
    MediaCtrlViewInfo binding{};
    binding.view = request->view;
    binding.displayMode = 1;
    binding.rotation = 0;
    binding.mirror = 0;
    binding.orientation = 1;
    (void)strcpy_s(binding.userId, sizeof(binding.userId), request->userId);
    return TakeFreeView(*owner, binding, downIndex) == nullptr ? MEDIA_CTRL_ERR_GENERAL : MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCopyViewInfo(MediaCtrlCbBlock *owner, const MediaCtrlViewInfo *saved, uint32_t downIndex,
                               const char *userId)
{
    if (owner == nullptr || saved == nullptr || userId == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Works on a local copy: *saved stays unchanged, and its view and display settings carry over
    // while user id and down index are replaced.
    MediaCtrlViewInfo binding = *saved;
    // The id is copied before a slot is taken, so one that is too long fails without using up a
    // slot.
    if (strcpy_s(binding.userId, sizeof(binding.userId), userId) != 0) {
        RTC_LOG_ERR("memcpy_s fail");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return TakeFreeView(*owner, binding, downIndex) == nullptr ? MEDIA_CTRL_ERR_GENERAL : MEDIA_CTRL_OK;
}

void MediaCtrlRemoveViewInfo(MediaCtrlCbBlock *owner, const char *userId)
{
    const uint32_t index = MediaCtrlGetViewIndexByUserId(owner, userId);
    // One test covers an unknown user, a null id and a null owner, because the lookup answers
    // MEDIA_CTRL_VIEWS for all three. Only the first binding goes; a user with three bindings
    // needs three calls.
    if (index < MEDIA_CTRL_VIEWS) {
        owner->views[index] = MediaCtrlViewInfo{};
    }
}

}  // extern "C"
