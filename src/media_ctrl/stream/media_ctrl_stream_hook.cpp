// Media control: stream-change bookkeeping (which SSRCs an update adds or
// removes, told to the codec-change listeners), the codec-change list and
// the remote stream status notice.
#include "media_ctrl/stream/media_ctrl_stream_hook.h"

#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "support/rtc_log.h"

namespace {

// The direction passed to listeners. The same value goes to the SSRC look-ups as their local
// argument, so the two uses must keep the same numbers.
constexpr uint32_t kLocal = 1;
constexpr uint32_t kRemote = 0;
// Compared with a list node's type to choose which listeners are told.
constexpr uint32_t kKeyAudio = 0;
constexpr uint32_t kKeyVideo = 1;

// The offset of an SSRC in the session's local or remote ranges (0 when it
// lies in none); false, logged, when it lies in a range but past the table
// that tracks it (a server range wider than the tables).
bool OffsetOf(uint32_t session, uint32_t ssrc, uint32_t local, uint32_t tableSize, uint32_t *offset)
{
    *offset = 0;
    // A failed look-up has two meanings, told apart by asking for the SSRC's media type. If a type
    // is found, the SSRC lies in a range but has no table slot and is refused. Otherwise it lies
    // in no range and is accepted at offset 0, so such SSRCs share the first slot. offset is reset
    // in case the look-up wrote to it.
    if (GetSsrcOffsetIndexFromSsrc(session, ssrc, offset, local) != 0) {
        int32_t kind = -1;
        *offset = 0;
        if (GetMediaTypeFromSsrc(session, ssrc, &kind, local) == 0) {
            RTC_LOG_ERR("ssrc %u lies past the %u-entry %s table, ignored", ssrc, tableSize,
                        local == kLocal ? "local" : "remote");
            return false;
        }
        return true;
    }
    // Valid slots are 0 to tableSize - 1, so an offset equal to the size is refused. Callers index
    // their tables without a further check.
    if (*offset >= tableSize) {
        RTC_LOG_ERR("ssrc %u lies past the %u-entry %s table, ignored", ssrc, tableSize,
                    local == kLocal ? "local" : "remote");
        return false;
    }
    return true;
}

// Takes ssrcs as the complete new set for one direction. The first pass marks listed entries and
// reports new ones with 1; the second clears the marks and reports unlisted entries with 0. If the
// table holds A and B and the update lists B and C, C is reported on, A off, and B isn't reported.
// N comes from the table itself, so the bound follows its size.
template <uint32_t N>
void TrackVideo(MediaCtrlCbBlock *block, MediaCtrlCodecChgEntry (&table)[N], const uint32_t *ssrcs, uint32_t count,
                uint32_t direction)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ssrc = ssrcs[i];
        uint32_t offset = 0;
        // A remote label of 0 is passed over, while a local 0 goes on to the look-up and can take
        // an entry.
        if ((direction == kRemote && ssrc == 0) ||
            !OffsetOf(block->mediaSessionId, ssrc, direction, N, &offset)) {
            continue;
        }
        MediaCtrlCodecChgEntry &entry = table[offset];
        // An entry in use is only marked: it keeps its first SSRC, even if another one falls on
        // the same offset.
        if (entry.inUse != 0) {
            entry.seen = 1;
            continue;
        }
        entry.inUse = 1;
        entry.ssrc = ssrc;
        entry.seen = 1;
        MediaCtrlNotifyCodecChange(&block->codecChgList, direction, kKeyVideo, ssrc, 1);
    }
    for (MediaCtrlCodecChgEntry &entry : table) {
        if (entry.inUse == 0) {
            continue;
        }
        if (entry.seen != 0) {
            entry.seen = 0;
            continue;
        }
        // Saved first because the reset on the next line wipes it.
        const uint32_t ssrc = entry.ssrc;
        entry = MediaCtrlCodecChgEntry{};
        if (ssrc != 0) {
            MediaCtrlNotifyCodecChange(&block->codecChgList, direction, kKeyVideo, ssrc, 0);
        }
    }
}

// Reports changes only: going from 0 to 1 streams is told as on, from 1 to 2 as nothing, and from
// 2 to 0 as off. The SSRC is the first negotiated audio send SSRC, whatever the update carries.
void TrackLocalAudio(MediaCtrlCbBlock *block, const MediaAudioStreamParam *audio)
{
    MediaCtrlCodecChgTracking &track = block->codecChgTracking;
    const uint32_t ssrc = block->negotiated.audio.sendSsrcBegin;
    if (audio->uiStreamNum != 0 && track.localAudioSending == 0) {
        MediaCtrlNotifyCodecChange(&block->codecChgList, kLocal, kKeyAudio, ssrc, 1);
    } else if (audio->uiStreamNum == 0 && track.localAudioSending == 1) {
        MediaCtrlNotifyCodecChange(&block->codecChgList, kLocal, kKeyAudio, ssrc, 0);
    }
    track.localAudioSending = audio->uiStreamNum != 0 ? 1U : 0U;
}

// Unlike video, an audio update is a change and not the full set: open adds the listed SSRCs,
// close removes them, and close with no streams listed means all of them. An SSRC that is already
// open isn't reported again, but a close is reported without looking at the flag.
void TrackRemoteAudio(MediaCtrlCbBlock *block, const MediaAudioDownStreamParam *audio)
{
    uint32_t *flags = block->codecChgTracking.recvAudio;
    // The count comes from the caller, so it's limited to the size of stAudioStream before it is
    // used as an index.
    const uint32_t count = audio->uiStreamNum < MEDIA_AUDIO_DOWN_STREAMS ? audio->uiStreamNum : MEDIA_AUDIO_DOWN_STREAMS;
    if (audio->streamMode == MEDIA_AUDIO_STREAM_OPEN) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t ssrc = audio->stAudioStream[i].uiSsrc;
            uint32_t offset = 0;
            if (OffsetOf(block->mediaSessionId, ssrc, kRemote, MEDIA_CTRL_RECV_AUDIO_TRACK, &offset) &&
                flags[offset] == 0) {
                flags[offset] = 1;
                MediaCtrlNotifyCodecChange(&block->codecChgList, kRemote, kKeyAudio, ssrc, 1);
            }
        }
    } else if (audio->streamMode == MEDIA_AUDIO_STREAM_CLOSE && count != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t ssrc = audio->stAudioStream[i].uiSsrc;
            uint32_t offset = 0;
            if (OffsetOf(block->mediaSessionId, ssrc, kRemote, MEDIA_CTRL_RECV_AUDIO_TRACK, &offset)) {
                flags[offset] = 0;
                MediaCtrlNotifyCodecChange(&block->codecChgList, kRemote, kKeyAudio, ssrc, 0);
            }
        }
    } else if (audio->streamMode == MEDIA_AUDIO_STREAM_CLOSE) {
        // Close all rebuilds each SSRC from its slot: with a range starting at 100, slot 3 is
        // reported as 103. Slots that were never open are reported off as well.
        for (uint32_t i = 0; i < MEDIA_CTRL_RECV_AUDIO_TRACK; ++i) {
            flags[i] = 0;
            MediaCtrlNotifyCodecChange(&block->codecChgList, kRemote, kKeyAudio,
                                       block->negotiated.audio.receiveSsrcBegin + i, 0);
        }
    }
}

}  // namespace

extern "C" {

// Calls the listeners synchronously in list order. The next link is read after the callback
// returns, so a callback must not free its own node. Note that the callback takes the SSRC before
// the direction.
void MediaCtrlNotifyCodecChange(const MediaCtrlCodecChgList *list, uint32_t direction, uint32_t key, uint32_t ssrc,
                                uint32_t on)
{
    if (list == nullptr) {
        return;
    }
    for (const MediaCtrlCodecChgNode *node = list->head; node != nullptr; node = node->next) {
        if (node->type == key && node->callback != nullptr) {
            node->callback(ssrc, direction, on);
        }
    }
}

uint32_t MediaCtrlRemoteStreamStatusNotify(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, uint32_t flag)
{
    // The flag is inverted: 0 is sent as status 1, anything else as status 0.
    const MediaRemoteStreamStatus status{mediaType, ssrc, flag == 0 ? 1U : 0U};
    const uint32_t ret = MEDIA_RemoteStreamStatusNotify_Caller(sessionId, &status);
    RTC_LOG_INF("MEDIA_RemoteStreamStatusNotify called, ret:%d, session:%u, ssrc:%u, status:%d",
                static_cast<int>(ret), sessionId, ssrc, static_cast<int>(status.streamStatus));
    return ret;
}

// param is untyped and is cast by stream type and direction alone, so those two fields must match
// the struct behind it. Other stream types are ignored.
void MediaCtrlUpdateStreamHook(MediaSessionId sessionId, const MediaStreamUpdateParam *update)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr || update == nullptr || update->param == nullptr) {
        return;
    }
    const bool up = update->enMediaStreamDir == MEDIA_STREAM_DIR_UP;
    if (update->enMediaStreamType == MEDIA_STREAM_AUDIO) {
        if (up) {
            TrackLocalAudio(block, static_cast<const MediaAudioStreamParam *>(update->param));
        } else {
            TrackRemoteAudio(block, static_cast<const MediaAudioDownStreamParam *>(update->param));
        }
        return;
    }
    if (update->enMediaStreamType != MEDIA_STREAM_VIDEO) {
        return;
    }
    // Shared by both directions, so MEDIA_SVC_LAYERS must not exceed MEDIA_VIDEO_DOWN_STREAMS.
    uint32_t ssrcs[MEDIA_VIDEO_DOWN_STREAMS] = {};
    uint32_t count = 0;
    if (up) {
        const auto *video = static_cast<const MediaVideoUpStreamParam *>(update->param);
        // Without this bit the update carries no stream table. Going on with a count of 0 would
        // make TrackVideo report every tracked local stream as removed.
        if ((video->uiParamMask & MEDIA_VIDEO_UP_STREAM_INFO_MASK) == 0) {
            return;
        }
        const MediaUpStreamTbl &table = video->stUpStreamInfo.stUpStreamTbl;
        count = table.uiTableNum < MEDIA_SVC_LAYERS ? table.uiTableNum : MEDIA_SVC_LAYERS;
        for (uint32_t i = 0; i < count; ++i) {
            ssrcs[i] = table.astSvcResolutionTable[i].uiSsrc;
        }
        TrackVideo(block, block->codecChgTracking.sendVideo, ssrcs, count, kLocal);
        return;
    }
    const auto *video = static_cast<const MediaVideoDownStreamParam *>(update->param);
    // A count of 0 is meaningful here: it clears the remote table and reports its streams as off.
    count = video->uiStreamNum < MEDIA_VIDEO_DOWN_STREAMS ? video->uiStreamNum : MEDIA_VIDEO_DOWN_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        ssrcs[i] = video->stDownStream[i].ulLable;
    }
    TrackVideo(block, block->codecChgTracking.recvVideo, ssrcs, count, kRemote);
}

}  // extern "C"
