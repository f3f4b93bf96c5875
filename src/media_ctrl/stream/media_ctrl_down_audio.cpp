// Media control: remote audio streams and subscriptions.
#include "media_ctrl/stream/media_ctrl_down_audio.h"

#include <cstring>

#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Reads at most MEDIA_CTRL_ID_LEN characters, the size of the id fields in MediaCtrlSubscribeUser,
// so an id that fills its field without a terminator is not read past its end. Neither pointer may
// be null.
bool SameText(const char *a, const char *b)
{
    return strncmp(a, b, MEDIA_CTRL_ID_LEN) == 0;
}

// Scans in table order and returns a pointer into the block itself, so a caller that zeroes *entry
// frees the slot. A null roomId matches on the user id alone; the first entry in use wins.
MediaCtrlAudioDownStream *FindUser(MediaCtrlCbBlock *block, const char *userId, const char *roomId)
{
    for (MediaCtrlAudioDownStream &entry : block->audioDownStreams) {
        if (entry.inUse != 0 && SameText(entry.userId, userId) && (roomId == nullptr || SameText(entry.roomId, roomId))) {
            return &entry;
        }
    }
    return nullptr;
}

// The changed entries of a refresh, copied out when there are any.
struct Changed {
    // Copies rather than pointers, because the refreshes zero a table entry right after adding it
    // here.
    MediaCtrlAudioDownStream entries[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    uint32_t count = 0;

    void Add(const MediaCtrlAudioDownStream &entry)
    {
        // Once the list is full, further entries are dropped without an error. That can happen
        // when a long request with keepExisting names the same users repeatedly, since each
        // mention adds a copy.
        if (count < MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
            entries[count++] = entry;
        }
    }
    void CopyOut(MediaCtrlAudioDownStream *out, uint32_t *outLen) const
    {
        // With nothing added, out and *outLen stay as the caller left them, so after a successful
        // refresh *changed is what tells whether out holds anything.
        if (count == 0) {
            return;
        }
        // *outLen is the capacity on entry and the number written on return: 5 changed entries
        // with room for 3 write 3, while 2 entries with room for 3 write 2.
        const uint32_t n = count < *outLen ? count : *outLen;
        memcpy(out, entries, sizeof(MediaCtrlAudioDownStream) * n);
        *outLen = n;
    }
};

// Sends one audio down update built by hand and frees nothing (the branch
// lives on the stack); the media layer's result.
uint32_t SendAudioDown(const MediaCtrlCbBlock *block, MediaAudioDownStreamParam *param)
{
    // The update only borrows param. Both callers allocate it and free it themselves after the
    // call, which is why this goes straight to the media layer and not through
    // MediaCtrlSendStreamUpdate, which releases the branch.
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, param};
    return MEDIA_UpdateStream_Caller(block->mediaSessionId, &update);
}

// The block of a refresh with all its arguments present (the changed flag
// cleared), or null.
MediaCtrlCbBlock *RefreshBlock(MediaCtrlCbId id, const MediaCtrlSubscribeUser *users, uint32_t *changed,
                               const MediaCtrlAudioDownStream *out, const uint32_t *outLen)
{
    // A null user list is refused even when the count is 0.
    if (users == nullptr || changed == nullptr || out == nullptr || outLen == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return nullptr;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    // The flag is cleared only once the block is known, so a refused call leaves the caller's
    // value alone.
    if (block != nullptr) {
        *changed = 0;
    }
    return block;
}

}  // namespace

extern "C" {

// Entries here stand for users being received: muted 1 removes the listed users, any other value
// adds them with a new SSRC. Only the table is changed and the affected entries are copied to out;
// the media layer is not called, which is the job of MediaCtrlStartAudioDownStreamInc.
uint32_t MediaCtrlRefreshAudioDownStreamForSubscribedUsers(MediaCtrlCbId id, const MediaCtrlSubscribeUser *users,
                                                           uint32_t count, uint32_t muted, uint32_t keepExisting,
                                                           uint32_t *changed, MediaCtrlAudioDownStream *out,
                                                           uint32_t *outLen)
{
    MediaCtrlCbBlock *block = RefreshBlock(id, users, changed, out, outLen);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    Changed list;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlSubscribeUser &user = users[i];
        // The room is left out of the match, so a user already listed under another room counts as
        // existing.
        MediaCtrlAudioDownStream *entry = FindUser(block, user.userId, nullptr);
        if (muted == 1) {
            if (entry == nullptr) {
                RTC_LOG_WARN("remove audio down stream failed! unable to find stream matching");
                continue;
            }
            RTC_LOG_INF("remove audio down stream, ssrc:%u!", entry->ssrc);
            // The copy has to come before the entry is zeroed, otherwise out would lose the SSRC
            // that identifies the removed stream.
            list.Add(*entry);
            *entry = MediaCtrlAudioDownStream{};
            *changed = 1;
            continue;
        }
        if (entry != nullptr) {
            RTC_LOG_WARN("add audio down stream failed! already existed!");
            // With keepExisting the entry is reported as changed although it is left as it is,
            // SSRC included; without it the user is skipped.
            if (keepExisting != 0) {
                list.Add(*entry);
                *changed = 1;
            }
            continue;
        }
        // Looked up again for each user, because the previous turn may have filled a slot. An
        // index at or above the table size means the table is full.
        const uint32_t free = MediaCtrlGetFreeAudioDownStreamIndex(block->audioDownStreams);
        if (free >= MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
            RTC_LOG_ERR("MediaCtrlRefreshAudioDownStream no free block!");
            return MEDIA_CTRL_ERR_NO_AUDIO_ENTRY;
        }
        // The SSRC is drawn before the slot is written, so running out of SSRCs leaves the free
        // slot untouched.
        const uint32_t ssrc = MediaCtrlGetNewAudioDownStreamSsrc(block);
        if (ssrc == MEDIA_CTRL_SSRC_NONE) {
            RTC_LOG_ERR("fail to get new ssrc for audio down stream!");
            return MEDIA_CTRL_ERR_NO_AUDIO_SSRC;
        }
        RTC_LOG_INF("add new audio down stream, ssrc:%u", ssrc);
        MediaCtrlSetAudioDownStreamInfo(&block->audioDownStreams[free], ssrc, user.userId, user.roomId);
        list.Add(block->audioDownStreams[free]);
        *changed = 1;
    }
    list.CopyOut(out, outLen);
    // When nothing changed, the length logged is still the capacity the caller passed in.
    RTC_LOG_INF("muted:%u, targetLen:%u, isChanged:%u", muted, *outLen, *changed);
    return MEDIA_CTRL_OK;
}

// The mirror image of the refresh above: entries here stand for users left out of the reception,
// so muted 1 adds an entry and any other value removes one.
uint32_t MediaCtrlRefreshAudioDownStreamForSubscribedAll(MediaCtrlCbId id, const MediaCtrlSubscribeUser *users,
                                                         uint32_t count, uint32_t muted, uint32_t *changed,
                                                         MediaCtrlAudioDownStream *out, uint32_t *outLen)
{
    MediaCtrlCbBlock *block = RefreshBlock(id, users, changed, out, outLen);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    Changed list;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlSubscribeUser &user = users[i];
        MediaCtrlAudioDownStream *entry = FindUser(block, user.userId, nullptr);
        if (muted == 1) {
            // A user who already has an entry is passed over and not reported, since there is no
            // keepExisting choice here.
            if (entry != nullptr) {
                RTC_LOG_WARN("add unsubscribed audio down stream failed! already existed!");
                continue;
            }
            const uint32_t free = MediaCtrlGetFreeAudioDownStreamIndex(block->audioDownStreams);
            if (free >= MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
                RTC_LOG_ERR("MediaCtrlRefreshAudioDownStreamForSubscribedAll no free block!");
                return MEDIA_CTRL_ERR_NO_AUDIO_ENTRY;
            }
            RTC_LOG_INF("add new unsubscribed audio down stream!");
            // The SSRC is 0 because the entry merely records an unsubscribed user; no SSRC is
            // drawn for it.
            MediaCtrlSetAudioDownStreamInfo(&block->audioDownStreams[free], 0, user.userId, user.roomId);
            list.Add(block->audioDownStreams[free]);
            *changed = 1;
            continue;
        }
        if (entry == nullptr) {
            RTC_LOG_WARN("remove unsubscribed audio down stream failed can not find stream matching");
            continue;
        }
        RTC_LOG_INF("remove unsubscribed audio down stream!");
        // Copied first, as the entry is zeroed next and out must still name the user.
        list.Add(*entry);
        *entry = MediaCtrlAudioDownStream{};
        *changed = 1;
    }
    list.CopyOut(out, outLen);
    RTC_LOG_INF("muted:%u, targetLen:%u, isChanged:%u", muted, *outLen, *changed);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStartAudioDownStreamInc(MediaCtrlCbId id, const MediaCtrlAudioDownStream *streams, uint32_t count,
                                          uint32_t operation)
{
    // An empty list is an error here, not a no-op, and a list longer than the block's table is
    // refused before anything is allocated.
    if (streams == nullptr || count == 0 || count > MEDIA_CTRL_AUDIO_DOWN_STREAMS) {
        RTC_LOG_ERR("invalid input param! streamList:%p, len:%u", static_cast<const void *>(streams), count);
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Zeroed memory, so the stream slots past count and the fields not set below reach the media
    // layer as 0.
    auto *param = static_cast<MediaAudioDownStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaAudioDownStreamParam)));
    if (param == nullptr) {
        RTC_LOG_ERR("pstAudioDownStream malloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    param->streamMode = operation == 1 ? MEDIA_AUDIO_STREAM_CLOSE : MEDIA_AUDIO_STREAM_OPEN;
    param->uiStreamNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the SSRC and the gain go down to the media layer; user and room ids are not passed
        // on.
        param->stAudioStream[i].uiSsrc = streams[i].ssrc;
        param->stAudioStream[i].gain = streams[i].gain;
    }
    const uint32_t ret = SendAudioDown(block, param);
    // Freed before the result is looked at, so that success and failure both release it.
    KAVO_FREE(param);
    if (ret != 0) {
        // The media layer's own code appears only in the log; the caller gets the fixed
        // MEDIA_CTRL_ERR_MEDIA.
        RTC_LOG_ERR("MEDIA_UpdateStream failed! Ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

// Goes through the answers, not the block's table: each answer in use gives one result line, and
// result 1 also removes the user's entry and copies it to failed. The response must have
// MEDIA_CTRL_AUDIO_DOWN_STREAMS elements. On success the caller takes over the allocated
// out->results.
uint32_t MediaCtrlGetSubscribeResult(MediaCtrlCbId id, const MediaCtrlAudioDownStream *response,
                                     MediaCtrlWatchResultList *out, MediaCtrlAudioDownStream *failed,
                                     uint32_t *failedLen)
{
    // *failedLen is the capacity of failed on entry and must not be 0; it becomes the number of
    // failed streams.
    if (response == nullptr || out == nullptr || failed == nullptr || failedLen == nullptr || *failedLen == 0) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("get block failed!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Collected on the stack because the number of lines is known only after the loop. One line
    // per response element at most, so the table size is enough.
    MediaCtrlWatchResult lines[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(lines, 0, sizeof(lines));
    uint32_t lineCount = 0;
    Changed failures;
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        const MediaCtrlAudioDownStream &answer = response[i];
        if (answer.inUse == 0) {
            continue;
        }
        MediaCtrlWatchResult &line = lines[lineCount++];
        (void)strncpy_s(line.userId, sizeof(line.userId), answer.userId, strnlen(answer.userId, MEDIA_CTRL_ID_LEN - 1));
        // The line is filled before the table is searched, so a user without an entry is still
        // reported.
        line.failed = answer.result;
        MediaCtrlAudioDownStream *entry = FindUser(block, answer.userId, nullptr);
        if (entry == nullptr) {
            RTC_LOG_WARN("audiostream in response does not match any stream in mediaCtrlCbBlock ssrc:%u", answer.ssrc);
            continue;
        }
        entry->result = answer.result;
        // A different SSRC is only logged and the answer still applies, unlike in
        // MediaCtrlGetWatchResult, where it counts as a failure.
        if (entry->ssrc != answer.ssrc) {
            RTC_LOG_ERR("audio stream reponse ssrc not match, respond ssrc:%u, ctrlBlock ssrc:%u", answer.ssrc,
                        entry->ssrc);
        }
        // Exactly 1 means failure; other values leave the entry in place with its result stored.
        // The copy in failures carries the SSRC of the block, not the one of the answer.
        if (answer.result == 1) {
            failures.Add(*entry);
            *entry = MediaCtrlAudioDownStream{};
        }
    }
    if (lineCount == 0) {
        RTC_LOG_WARN("no audio streams in response!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        const MediaCtrlAudioDownStream &entry = block->audioDownStreams[i];
        if (entry.inUse != 0) {
            RTC_LOG_INF("audioDownStreamInfo in ctrl blk i:%u, isValid:%u, ssrc:%u, roomId:%s", i,
                        static_cast<uint32_t>(entry.inUse), entry.ssrc, entry.roomId);
        }
    }
    // lineCount is at least 1 here thanks to the check above, so this is not a zero-size
    // allocation.
    auto *results = static_cast<MediaCtrlWatchResult *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchResult) * lineCount));
    if (results == nullptr) {
        RTC_LOG_ERR("watchResultList memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    memcpy(results, lines, sizeof(MediaCtrlWatchResult) * lineCount);
    // Three failures with room for two end here. out and failed are written only below this check,
    // so the results are freed at once and the caller has nothing to release after an error.
    if (failures.count > *failedLen) {
        RTC_LOG_ERR("failedCount[%u] is larger than failedStreamLen[%u]!", failures.count, *failedLen);
        KAVO_FREE(results);
        return MEDIA_CTRL_ERR_PARAM;
    }
    // At most one line for each of the block's 17 streams, so the narrowing loses nothing.
    out->count = static_cast<uint8_t>(lineCount);
    out->results = results;
    memcpy(failed, failures.entries, sizeof(MediaCtrlAudioDownStream) * failures.count);
    *failedLen = failures.count;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopRemoteAudioProc(MediaCtrlCbId id, const char *roomId, const char *userId)
{
    if (roomId == nullptr || userId == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // In top-three mode single users cannot be stopped, so the call is refused before the table is
    // searched.
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        RTC_LOG_ERR("MediaCtrlStopRemoteAudioProc not allowed under current mode[%d]!",
                    static_cast<int>(block->remoteAudioMode));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Unlike the refreshes, this needs both the user and the room to match.
    MediaCtrlAudioDownStream *entry = FindUser(block, userId, roomId);
    // A stream that is not there counts as already stopped and gives success.
    if (entry == nullptr) {
        return MEDIA_CTRL_OK;
    }
    if (block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        RTC_LOG_INF("remove subscribed audio down stream, roomId:%s, ssrc:%u", roomId, entry->ssrc);
        // The entry is zeroed before the close is sent, so the SSRC has to survive in a copy.
        const MediaCtrlAudioDownStream copy = *entry;
        *entry = MediaCtrlAudioDownStream{};
        // One stream, operation 1 for close. The entry is already gone at this point and stays
        // gone if the close fails; the caller sees the error.
        const uint32_t ret = MediaCtrlStartAudioDownStreamInc(id, &copy, 1, 1);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStartAudioDownStreamInc failed! Ret:%d", static_cast<int>(ret));
        }
        return ret;
    }
    // Outside subscribe mode the entry is only a record, so clearing it is enough and the media
    // layer is not called.
    RTC_LOG_INF("remove unsubscribed audio down stream, roomId:%s", roomId);
    *entry = MediaCtrlAudioDownStream{};
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopAllRemoteAudioProc(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    memset(block->audioDownStreams, 0, sizeof(block->audioDownStreams));
    auto *param = static_cast<MediaAudioDownStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaAudioDownStreamParam)));
    if (param == nullptr) {
        RTC_LOG_ERR("pstAudioDownStream memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    // The stream number stays 0 from the zeroed allocation, so the close names no single stream,
    // in contrast to MediaCtrlStartAudioDownStreamInc.
    param->streamMode = MEDIA_AUDIO_STREAM_CLOSE;
    const uint32_t ret = SendAudioDown(block, param);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_UpdateStream failed! Ret:%d", static_cast<int>(ret));
    }
    KAVO_FREE(param);
    // Cleared whatever the media layer answered, so that a later MediaCtrlOperateAudioDownStream
    // with enable 1 can start the direction again.
    block->stream.audioDownStarted = 0;
    // Here the media layer's own code is returned as it is, not mapped to MEDIA_CTRL_ERR_MEDIA.
    return ret;
}

uint32_t MediaCtrlOperateAudioDownStream(MediaCtrlCbId id, uint32_t enable, uint32_t save)
{
    RTC_LOG_INF("Call MediaCtrlOperateAudioDownStream enable:%u, save:%u", enable, save);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The wish is stored even when the conditions below then start or stop nothing.
    if (save != 0) {
        block->stream.audioDownEnable = enable;
    }
    const uint32_t direction = block->negotiated.audio.cap.direction;
    const uint32_t mode = block->remoteAudioMode;
    uint32_t ret = MEDIA_CTRL_OK;
    // Starts only what is stopped, and only if the negotiated direction lets audio in. Subscribe
    // mode is left out, so enable 1 in that mode returns success without a start. Enabling twice
    // is harmless: the second call finds audioDownStarted set.
    if (enable == 1 && block->stream.audioDownStarted == 0 &&
        (direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_RECVONLY) &&
        (mode == MEDIA_CTRL_AUDIO_MODE_TOP_N || mode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE)) {
        RTC_LOG_INF("start audio down stream for audioMode:%d!", static_cast<int>(mode));
        ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUDIO, 0);
    } else if (enable == 0 && block->stream.audioDownStarted != 0) {
        // Stopping asks for neither direction nor mode, so a running stream can still be closed
        // after either has changed. The last argument is the stop flag.
        ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUDIO, 1);
    }
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartDownStream failed! Ret:%d", static_cast<int>(ret));
    }
    return ret;
}

uint32_t MediaCtrlUpdateAudioDownStream(MediaCtrlCbBlock *block, uint32_t streamMode)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaStreamUpdateParam update{};
    // Subscribe mode needs a parameter built from the per-user entries; the two top modes share
    // the general builder.
    const uint32_t built = block->remoteAudioMode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE
                               ? MediaCtrlGetAudioDownStreamParaForSubscribeUser(&update, block, streamMode)
                               : MediaCtrlGetAudioDownStreamPara(&update, block, streamMode);
    if (built != MEDIA_CTRL_OK) {
        return built;
    }
    // Hands over the built branch, which is released there on success and on failure.
    // audioDownStarted is not touched on this path.
    return MediaCtrlSendStreamUpdate(block, &update);
}

}  // extern "C"
