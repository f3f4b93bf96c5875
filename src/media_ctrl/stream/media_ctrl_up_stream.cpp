// Media control: video up streams, the audio encoder switch and long-term
// reference frames.
#include "media_ctrl/stream/media_ctrl_up_stream.h"

#include <cstdlib>
#include <cstring>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Copies at most MEDIA_CTRL_STREAM_UID_LEN - 1 characters, so the terminator always fits and an
// over-long id is cut short instead of failing strncpy_s. src must not be null.
void CopyUid(char (&dest)[MEDIA_CTRL_STREAM_UID_LEN], const char *src)
{
    (void)strncpy_s(dest, sizeof(dest), src, strnlen(src, MEDIA_CTRL_STREAM_UID_LEN - 1));
}

// strtoull stops at the first character that is not a digit, so "12ab" gives 12 and an empty or
// non-numeric id gives 0. In this file the number is only passed on to push-stream tracking.
uint64_t StreamIdNumber(const char *text)
{
    return strtoull(text, nullptr, 10);
}

// Looks at watched entries only: a stream still in the table with its watched flag cleared counts
// as absent, which is what lets MediaCtrlTrackVideoPushStream see it as stopped.
bool WatchedSsrcIn(const MediaCtrlUpStream *table, uint32_t ssrc)
{
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        if (table[i].watched != 0 && table[i].ssrc == ssrc) {
            return true;
        }
    }
    return false;
}

// Sends one up-stream update whose branch the caller allocated; the media
// layer's failures are logged only.
void SendUp(const MediaCtrlCbBlock *block, uint32_t type, void *branch)
{
    // The update lives on the stack and only borrows branch; each caller frees its branch as soon
    // as this returns.
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, type, branch};
    if (MEDIA_UpdateStream_Caller(block->mediaSessionId, &update) != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
    }
}

}  // namespace

extern "C" {

// out must have room for MEDIA_CTRL_UP_STREAMS entries: the whole table is copied, slots that are
// not valid included. The caller gets a snapshot that later changes to the block do not touch.
uint32_t MediaCtrlGetUpStream(MediaCtrlCbId id, MediaCtrlUpStream *out)
{
    if (out == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    memcpy(out, block->upStreams, sizeof(block->upStreams));
    return MEDIA_CTRL_OK;
}

// Replaces the block's whole table, so an entry missing from the new one is gone. A non-zero
// audioOper also lets the audio encoder follow the new table; with 0 the encoder is left as it is.
uint32_t MediaCtrlSetUpStream(MediaCtrlCbId id, const MediaCtrlUpStream *table, uint32_t audioOper)
{
    if (table == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The ids are filled in on a copy because the caller's table is const; the block then receives
    // the finished table in one step.
    MediaCtrlUpStream next[MEDIA_CTRL_UP_STREAMS];
    memcpy(next, table, sizeof(next));
    const MediaCtrlUpStreamCaps &caps = block->upStreamCaps;
    const uint32_t capCount = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
    for (MediaCtrlUpStream &entry : next) {
        // Only a watched entry without a stream id needs the lookup. A watched 640x360 entry with
        // an empty id, for example, takes the id of the 640x360 capability; without such a
        // capability the id stays empty.
        if (entry.watched != 1 || entry.streamId[0] != '\0') {
            continue;
        }
        // The loop runs on after a match, so when two capabilities share a size the id of the
        // later one is kept.
        for (uint32_t c = 0; c < capCount; ++c) {
            if (caps.entries[c].width == entry.width && caps.entries[c].height == entry.height) {
                CopyUid(entry.streamId, caps.entries[c].streamUid);
            }
        }
    }
    memcpy(block->upStreams, next, sizeof(next));
    // Has to come after the copy, since MediaCtrlIsAnyUpStreamSet reads the table just stored. The
    // last argument 0 marks this as a request from the stream table, not from the user list.
    if (audioOper != 0) {
        (void)MediaCtrlOperateAudioUpStream(id, audioOper, MediaCtrlIsAnyUpStreamSet(block), 0);
    }
    return MEDIA_CTRL_OK;
}

// Goes by isvalid, not by watched, so a valid entry that nobody watches still counts. A null block
// gives 0.
uint32_t MediaCtrlIsAnyUpStreamSet(const MediaCtrlCbBlock *block)
{
    for (uint32_t i = 0; block != nullptr && i < MEDIA_CTRL_UP_STREAMS; ++i) {
        if (block->upStreams[i].isvalid != 0) {
            return 1;
        }
    }
    return 0;
}

// Switches the audio encoder on behalf of two sources, the up-stream table and the user list
// (isUserListOper). Either one can start it, but it stops only when the other no longer needs it.
// An isStart other than 0 or 1 changes nothing on the encoder.
uint32_t MediaCtrlOperateAudioUpStream(MediaCtrlCbId id, uint32_t flag, uint32_t isStart, uint32_t isUserListOper)
{
    RTC_LOG_INF("MediaCtrlOperateAudioUpStream,isStart[%u],isUserListOper[%u]", isStart, isUserListOper);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlOperateAudioUpStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlStreamState &state = block->stream;
    // Stored before the early return below, so the wish of the user list is remembered even when
    // this call may not touch the encoder, and a later stop from the stream table can respect it.
    if (isUserListOper != 0) {
        state.audioUpStreamNeedSend = isStart;
    }
    // With a receive-only audio direction there is nothing to send, so the call succeeds without
    // reaching the encoder.
    if (flag == 0 || block->negotiated.audio.cap.direction == MEDIA_CTRL_DIR_RECVONLY) {
        RTC_LOG_INF("MediaCtrlOperateAudioUpStream not need to operate");
        return MEDIA_CTRL_OK;
    }
    // isAudioSending changes only after the encoder call succeeded. A failed start therefore
    // leaves it unset and the next request tries again, while a repeated start makes no second
    // call.
    if (isStart == 1 && state.isAudioSending != 1) {
        const uint32_t ret = MEDIA_AudioEnableEncoding_Caller(block->mediaSessionId, 1);
        if (ret != 0) {
            RTC_LOG_ERR("call MEDIA_AudioEnableEncoding fail");
            return ret;
        }
        state.isAudioSending = 1;
        return MEDIA_CTRL_OK;
    }
    // Each source checks the other before stopping. If the user list asks to stop while one up
    // stream is valid, the encoder stays on and isAudioSending stays 1; if the table asks,
    // audioUpStreamNeedSend decides in the same way.
    if (isStart == 0 && state.isAudioSending == 1) {
        const bool stillNeeded = isUserListOper == 1 ? MediaCtrlIsAnyUpStreamSet(block) != 0
                                                     : state.audioUpStreamNeedSend == 1;
        if (stillNeeded) {
            return MEDIA_CTRL_OK;
        }
        const uint32_t ret = MEDIA_AudioEnableEncoding_Caller(block->mediaSessionId, 0);
        if (ret != 0) {
            RTC_LOG_ERR("call MEDIA_AudioEnableEncoding fail");
            return ret;
        }
        state.isAudioSending = 0;
    }
    return MEDIA_CTRL_OK;
}

// Builds a full update from the block's current state and sends it, so it serves for a first start
// as well as for a refresh after the tables changed. The result of the send is dropped:
// MEDIA_CTRL_OK means that the update was built and handed on, or that local video is off. A null
// seqNo is taken as empty text.
uint32_t MediaCtrlStartUpStream(MediaCtrlCbId id, const char *seqNo, uint32_t mediaType)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlStartUpStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (mediaType != MEDIA_CTRL_MEDIA_AUDIO && mediaType != MEDIA_CTRL_MEDIA_VIDEO) {
        RTC_LOG_ERR("MediaCtrlStartUpStream mediatype[%u] err", mediaType);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaStreamUpdateParam update{};
    uint32_t ret = MEDIA_CTRL_OK;
    if (mediaType == MEDIA_CTRL_MEDIA_VIDEO) {
        // Either of the two switches is enough to let video out. With both off the call still
        // reports success, so callers do not treat a switched-off camera as an error.
        if (g_mediaCfg.localVideoEnabled == 0 && g_mediaCfg.localVideoEnabledForMeeting == 0) {
            RTC_LOG_WARN("localVideoEnabled:%u, not to update video Stream", g_mediaCfg.localVideoEnabled);
            return MEDIA_CTRL_OK;
        }
        ret = MediaCtrlGetVideoUpStreamPara(&update, seqNo != nullptr ? seqNo : "", block);
        if (ret == MEDIA_CTRL_OK) {
            const uint32_t support = MEDIA_CTRL_CALL(RtcExtMediaGetTextureSupport)();
            const uint32_t use = MEDIA_CTRL_CALL(RtcExtMediaVideoExternalUseTexture)();
            // update.param is filled in by MediaCtrlGetVideoUpStreamPara, so the flag can be set
            // only after that call succeeded. Textures are used only when they are both supported
            // and asked for.
            static_cast<MediaVideoUpStreamParam *>(update.param)->stUpStreamInfo.bUseTexture =
                support != 0 && use != 0 ? 1U : 0U;
            RTC_LOG_INF("tex2d update video isSupport :%u , useTexture :%u", support, use);
        }
    } else {
        ret = MediaCtrlGetAudioUpStreamPara(&update, block);
        // Unlike video, audio that is switched off still sends an update, with a stream count of
        // 0, so the media layer is told that there is no audio stream.
        if (ret == MEDIA_CTRL_OK && g_mediaCfg.localAudioEnabled == 0) {
            RTC_LOG_WARN("localAudioEnabled:%u, not to update audio Stream", g_mediaCfg.localAudioEnabled);
            static_cast<MediaAudioStreamParam *>(update.param)->uiStreamNum = 0;
        }
    }
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    RTC_LOG_INF("MediaCtrlStartUpStream [%u]", mediaType);
    (void)MediaCtrlSendStreamUpdate(block, &update);
    // Only the first audio update after a stop is stamped; later refreshes keep the time.
    // MediaCtrlStopUpStream sets it back to 0, which arms the stamp again.
    if (mediaType == MEDIA_CTRL_MEDIA_AUDIO && block->localAudioStartTime == 0) {
        block->localAudioStartTime = KAVO_GetTimeMs();
        RTC_LOG_INF("localAudioStartTime: %llu", static_cast<unsigned long long>(block->localAudioStartTime));
    }
    return MEDIA_CTRL_OK;
}

// Stops a medium by sending an update whose stream description is left at zero. A media type that
// is neither audio nor video does nothing and returns MEDIA_CTRL_OK.
uint32_t MediaCtrlStopUpStream(MediaCtrlCbId id, uint32_t mediaType)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlStopUpStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (mediaType == MEDIA_CTRL_MEDIA_AUDIO) {
        auto *audio = static_cast<MediaAudioStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaAudioStreamParam)));
        if (audio == nullptr) {
            RTC_LOG_ERR("pstAudioUpStream memalloc err");
            return MEDIA_CTRL_ERR_MEMORY;
        }
        // Everything else in the branch stays zero from the allocation, the stream count included;
        // the SSRC is the first of the negotiated audio send range.
        audio->stAudioStream.uiSsrc = block->negotiated.audio.sendSsrcBegin;
        SendUp(block, MEDIA_STREAM_AUDIO, audio);
        KAVO_FREE(audio);
        // Without this reset the next start in MediaCtrlOperateAudioUpStream would take audio as
        // already running and skip the encoder call. The start time and the first-audio mark are
        // cleared so that the next start counts as a new one.
        block->stream.isAudioSending = 0;
        block->localAudioStartTime = 0;
        block->firstAudioSentReported = 0;
    } else if (mediaType == MEDIA_CTRL_MEDIA_VIDEO) {
        auto *video = static_cast<MediaVideoUpStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaVideoUpStreamParam)));
        if (video == nullptr) {
            RTC_LOG_ERR("pstVideoUpStream memalloc err");
            return MEDIA_CTRL_ERR_MEMORY;
        }
        // The mask selects the stream info group, whose fields are all zero here.
        video->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        SendUp(block, MEDIA_STREAM_VIDEO, video);
        KAVO_FREE(video);
    }
    return MEDIA_CTRL_OK;
}

// Keeps one valid entry per picture size. If the table holds 1280x720 with SSRC 100 and the same
// size arrives with SSRC 200, that entry gets 200 and no second one is added. A new size takes the
// first free slot; when no slot is free it is dropped.
void MediaCtrlSetDefaultUpStream(MediaCtrlUpStream *table, const MediaCtrlUpStreamCap *cap, uint32_t ssrc)
{
    RTC_LOG_INF("MediaCtrlSetDefaultUpStream");
    if (table == nullptr || cap == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        if (table[i].isvalid != 0 && table[i].width == cap->width && table[i].height == cap->height) {
            table[i].ssrc = ssrc;
            return;
        }
    }
    // A separate pass, because a free slot may lie before the entry of the same size; filling it
    // at once would list that size twice. The watched flag is not set here.
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        if (table[i].isvalid == 0) {
            table[i].isvalid = 1;
            table[i].ssrc = ssrc;
            table[i].width = cap->width;
            table[i].height = cap->height;
            table[i].referenceFrame = cap->referenceFrame;
            CopyUid(table[i].streamId, cap->streamUid);
            return;
        }
    }
}

// Carries the watched flags over to a rebuilt table, matching by SSRC because an entry may have
// moved to another slot. A new entry whose SSRC was not in the old table keeps the flag it has.
void MediaUpdateWatchedFlagStream(const MediaCtrlUpStream *oldTable, MediaCtrlUpStream *newTable)
{
    if (oldTable == nullptr || newTable == nullptr) {
        return;
    }
    for (uint32_t o = 0; o < MEDIA_CTRL_UP_STREAMS; ++o) {
        // SSRC 0 has to be skipped: the unused slots of the new table also hold 0 and would
        // otherwise pick up a watched flag.
        if (oldTable[o].isvalid == 0 || oldTable[o].ssrc == 0) {
            continue;
        }
        for (uint32_t n = 0; n < MEDIA_CTRL_UP_STREAMS; ++n) {
            if (newTable[n].ssrc == oldTable[o].ssrc) {
                newTable[n].watched = oldTable[o].watched;
                RTC_LOG_DBG("update strem ssrc = %d, watched = %d, isvalid = %d", static_cast<int>(newTable[n].ssrc),
                            static_cast<int>(newTable[n].watched), static_cast<int>(newTable[n].isvalid));
            }
        }
    }
}

// Rebuilds the up-stream table from the server's answer: the answer supplies the SSRCs, while
// size, stream id and reference frame come from the block's own capabilities.
void MediaCtrlSetUpStreamCaps(MediaCtrlCbId id, const MediaCtrlUpStreamCaps *answer, uint32_t isNetWorkTestJoin)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || answer == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock  is NULL");
        return;
    }
    RTC_LOG_INF("MediaCtrlSetUpStreamCaps %u", static_cast<uint32_t>(answer->count));
    // A network-test join takes only the first entry, with the size and id from the answer itself.
    // It adds to the existing table without clearing it, and neither records reported capabilities
    // nor starts video.
    if (isNetWorkTestJoin != 0) {
        if (answer->count >= 1) {
            MediaCtrlUpStreamCap cap{};
            cap.width = answer->entries[0].width;
            cap.height = answer->entries[0].height;
            CopyUid(cap.streamUid, answer->entries[0].streamUid);
            MediaCtrlSetDefaultUpStream(block->upStreams, &cap, answer->entries[0].ssrc);
        }
        return;
    }
    // Saved before the table is cleared, because the watched flags exist only there and are put
    // back further down.
    MediaCtrlUpStream saved[MEDIA_CTRL_UP_STREAMS];
    memcpy(saved, block->upStreams, sizeof(saved));
    memset(block->upStreams, 0, sizeof(block->upStreams));
    bool changed = false;
    const uint32_t count = answer->count < MEDIA_CTRL_UP_STREAMS ? answer->count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlUpStreamCap &element = answer->entries[i];
        const uint32_t index = MediaCtrlFindUpStreamCapsIndex(&block->upStreamCaps, &element);
        // An answer entry without an SSRC, or one for which no capability index within the table
        // is found, is left out.
        if (element.ssrc != 0 && index < MEDIA_CTRL_UP_STREAMS) {
            MediaCtrlSetDefaultUpStream(block->upStreams, &block->upStreamCaps.entries[index], element.ssrc);
            changed = true;
        }
    }
    // Runs after the table is filled, since it matches on the new SSRCs, and before the restart,
    // so that video starts with the watched flags in place.
    MediaUpdateWatchedFlagStream(saved, block->upStreams);
    block->upStreamCapsReported = block->upStreamCaps;
    if (changed && block->isVideoSending != 0) {
        (void)MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_VIDEO);
    }
}

// Brings every block that has a media session in line with changed capabilities: first the
// notification, then the up streams, and last the camera if capture is on.
void MediaUpdateUpStream(uint32_t isAdjustResChanged)
{
    RTC_LOG_INF("MediaUpdateUpStream");
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block == nullptr || block->mediaSessionId == MEDIA_CTRL_NO_SESSION) {
            continue;
        }
        MediaCtrlUpStreamCaps caps{};
        MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 0);
        // The auxiliary stream is passed only while it is open, otherwise null.
        MediaCtrlNotifyVideoUpStreamCap(id, &caps, block->auxOpen != 0 ? &block->auxUpStream : nullptr);
        MediaUpdateUpStreamForCb(id, isAdjustResChanged);
        if (block->captureOn != 0) {
            MediaUpdateCameraParam(id);
        }
    }
}

// Lines the watched entries up with the block's current capabilities and restarts video if one
// changed. Entries that are not watched are left alone.
void MediaUpdateUpStreamForCb(MediaCtrlCbId id, uint32_t isAdjustResChanged)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock  is NULL");
        return;
    }
    RTC_LOG_INF("call MediaUpdateUpStreamForCb isVideoSending[%u] isAdjustResChanged[%d]", block->isVideoSending,
                static_cast<int>(isAdjustResChanged));
    const MediaCtrlUpStreamCaps &caps = block->upStreamCaps;
    const uint32_t capCount = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
    bool changed = false;
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        MediaCtrlUpStream &entry = block->upStreams[i];
        if (entry.watched == 0) {
            continue;
        }
        RTC_LOG_DBG("MediaUpdateUpStreamForCb loop[%u][%u][%u][%u][%s]", i, entry.ssrc,
                    static_cast<uint32_t>(entry.width), static_cast<uint32_t>(entry.height), entry.streamId);
        // Matched by stream id and not by size, because the size is what may have changed. If
        // stream "7" is listed as 1280x720 and its capability now says 960x540, the entry takes
        // 960x540 and keeps its SSRC and watched flag.
        const MediaCtrlUpStreamCap *match = nullptr;
        for (uint32_t c = 0; c < capCount; ++c) {
            if (strncmp(caps.entries[c].streamUid, entry.streamId, MEDIA_CTRL_STREAM_UID_LEN) == 0) {
                match = &caps.entries[c];
                break;
            }
        }
        // The stream is no longer offered, so the whole slot is cleared, which also frees it for
        // MediaCtrlSetDefaultUpStream.
        if (match == nullptr) {
            entry = MediaCtrlUpStream{};
            changed = true;
        } else if (match->width != entry.width || match->height != entry.height || isAdjustResChanged != 0) {
            entry.width = match->width;
            entry.height = match->height;
            changed = true;
        }
    }
    // The table is corrected even when video is not being sent, so a later start finds the right
    // sizes; only a running stream needs the update now.
    if (changed && block->isVideoSending == 1) {
        (void)MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_VIDEO);
    }
}

// Reopens the capture with the largest camera parameters needed, but only when the present ones do
// not do.
void MediaUpdateCameraParam(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock  is NULL");
        return;
    }
    MediaCameraParam max{};
    MediaGetMaxCameraParam(&max);
    const MediaCameraParam &current = block->stream.cameraParam;
    MediaSupportResInfo info{};
    (void)MediaCtrlGetSupportResInfo(current.uiWidth, current.uiHeight, &info);
    // A capture that is larger than needed is kept: at 1280x720 with a maximum of 640x360, an
    // equal ratio type and a sufficient uiFramesize, nothing happens. A different ratio type
    // forces the update even then.
    if (current.uiWidth >= max.uiWidth && current.uiHeight >= max.uiHeight &&
        current.uiFramesize >= max.uiFramesize && info.ratioType == g_mediaCfg.encTable.ratioType) {
        return;
    }
    RTC_LOG_INF("UpdateCameraParam");
    // Built apart from the stored parameters, because current refers to those and is still read
    // here. The preprocessing callback must be carried over by hand or it would be lost; fields
    // not set stay zero.
    MediaCameraParam next{};
    next.uiWidth = max.uiWidth;
    next.uiHeight = max.uiHeight;
    next.uiFramesize = max.uiFramesize;
    next.pfnPreprocessingOutput = current.pfnPreprocessingOutput;
    (void)MEDIA_UpdateCapture_Caller(block->mediaSessionId, &next);
    block->stream.cameraParam = next;
}

uint32_t MediaCtrlSetVideoEncoderMirrorProc(MediaCtrlCbId id, uint32_t mirror)
{
    RTC_LOG_DBG("MediaCtrlSetVideoEncoderMirrorProc mirror = %d", static_cast<int>(mirror));
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock  is NULL");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    auto *video = static_cast<MediaVideoUpStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaVideoUpStreamParam)));
    if (video == nullptr) {
        RTC_LOG_ERR("pstVideoUpStream memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    // The flag sent follows the configured mirror mode: modes 0 and 2 give 0, any other mode gives
    // 1.
    const uint32_t mode = g_mediaCfg.encoderMirrorMode;
    // Marks only the mirror part of the update as filled in; the stream info in the same branch is
    // zero, and its mask bit is the one MediaCtrlStopUpStream uses to end video.
    video->uiParamMask = MEDIA_VIDEO_UP_MIRROR_MASK;
    video->bMirrorY = mode != 0 && mode != 2 ? 1U : 0U;
    SendUp(block, MEDIA_STREAM_VIDEO, video);
    KAVO_FREE(video);
    return MEDIA_CTRL_OK;
}

// The encoder takes an enable flag, so mute is inverted: 0 enables, any other value disables.
// isAudioSending is not touched, so while it is 1 a start through MediaCtrlOperateAudioUpStream
// makes no encoder call.
uint32_t MediaCtrlMuteLocalAudioStreamProc(MediaCtrlCbId id, uint32_t mute)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlMuteLocalAudioStreamProc Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MEDIA_AudioEnableEncoding_Caller(block->mediaSessionId, mute == 0 ? 1U : 0U);
}

// Compares the watched SSRCs of two tables and tracks only the differences. With 100 and 200
// watched before and 200 and 300 now, 300 is tracked with 0 as third argument and 100 with 2,
// while 200 is not mentioned. A stream whose SSRC changed appears in both passes.
void MediaCtrlTrackVideoPushStream(MediaCtrlCbId id, const MediaCtrlUpStream *oldTable,
                                   const MediaCtrlUpStream *newTable)
{
    if (oldTable == nullptr || newTable == nullptr) {
        RTC_LOG_ERR("input param error");
        return;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        const MediaCtrlUpStream &entry = newTable[i];
        if (entry.watched != 0 && !WatchedSsrcIn(oldTable, entry.ssrc)) {
            (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 1, 0, entry.ssrc, entry.height,
                                                            StreamIdNumber(entry.streamId));
        }
    }
    // Height and stream id come from the old entry, since the new table may no longer hold the
    // stream.
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        const MediaCtrlUpStream &entry = oldTable[i];
        if (entry.watched != 0 && !WatchedSsrcIn(newTable, entry.ssrc)) {
            (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 1, 2, entry.ssrc, entry.height,
                                                            StreamIdNumber(entry.streamId));
        }
    }
}

// Switching on only records the request. Switching off takes effect at once: it also clears
// ltrEffective and the reference frame of each watched entry, which reaches the media layer only
// with the next video update.
void MediaCtrlSetLtrfType(MediaCtrlCbBlock *block, uint32_t ltrSwitch)
{
    if (block == nullptr) {
        RTC_LOG_ERR("invalid parameters");
        return;
    }
    block->stream.ltrRequested = ltrSwitch;
    if (ltrSwitch != 0) {
        return;
    }
    block->stream.ltrEffective = 0;
    for (MediaCtrlUpStream &entry : block->upStreams) {
        if (entry.watched != 0) {
            entry.referenceFrame = 0;
        }
    }
}

uint32_t MediaCtrlReferenceFrameChange(MediaCtrlCbId id, uint32_t ltrSwitch)
{
    RTC_LOG_DBG("MediaCtrlReferenceFrameChange enter");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlReferenceFrameChange Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlSetLtrfType(block, ltrSwitch);
    RTC_LOG_INF("MediaCtrlReferenceFrameChange change ltrf %d", static_cast<int>(ltrSwitch));
    uint32_t ret = MEDIA_CTRL_OK;
    // The order matters: MediaCtrlSetLtrfType has already cleared the reference frames, so this
    // restart sends them as off. If the restart fails, the timer is left as it was.
    if (ltrSwitch == 0) {
        ret = MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_VIDEO);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStartUpStream err");
            return ret;
        }
        ret = MediaCtrlStopReferenceFrameChangeTimer(block);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStopReferenceFrameChangeTimer err");
            return ret;
        }
    } else if (ltrSwitch == 1) {
        // Switching on sends no update here; it only arms the timer. A non-zero value other than 1
        // is recorded but starts no timer.
        ret = MediaCtrlStartReferenceFrameChangeTimer(id);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStartReferenceFrameChangeTimer err");
            return ret;
        }
    }
    return MEDIA_CTRL_OK;
}

// Keeps at most one timer per block. A second request replaces the running timer, so the wait
// counts from the latest request.
uint32_t MediaCtrlStartReferenceFrameChangeTimer(MediaCtrlCbId id)
{
    RTC_LOG_DBG("MediaCtrlStartReferenceFrameChangeTimer");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlStartReferenceFrameChangeTimer Get block fail");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    const MediaCtrlTimerOps *ops = MediaCtrlGetTimerOps();
    if (block->refFrameTimer != nullptr) {
        RTC_LOG_WARN("referenceFrameChangeTimer had already start!");
        // The old timer has to go first, because creating a new one overwrites the handle in the
        // block.
        if (MediaCtrlStopReferenceFrameChangeTimer(block) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("stopTimer reference frame change Timer failed!");
            return MEDIA_CTRL_ERR_GENERAL;
        }
    }
    block->refFrameTimer = ops->create(&MediaCtrlReferenceFrameTimerCallBack, KAVO_TIMER_ONESHOT);
    if (block->refFrameTimer == nullptr) {
        RTC_LOG_ERR("KAVO_CreateRelTimer reference frame change Timer failed!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // The callback gets the block id, not a pointer to the block. If the start fails, the timer
    // just created is dropped again.
    if (ops->start(block->refFrameTimer, MEDIA_CTRL_REF_FRAME_TIMER_MS, id) != 0) {
        RTC_LOG_ERR("KAVO_StartRelTimer defaultStreamTimer fail");
        MediaCtrlStreamTimerDrop(&block->refFrameTimer);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
