// Media control: SSRCs of new down streams from the negotiated receive
// ranges, and the down-stream entries they go into.
#include <cstring>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Hands out SSRCs from the negotiated receive ranges and fills the down-stream entries that use
// them. The first video number is kept for user "0", network tests and the default down stream;
// other users get the lowest number above it that is not held. A search reserves nothing: a number
// counts as held only once an entry in a searched table carries it, so the entry must be filled
// before the next search. Size and bandwidth come from the dimension chosen for the watch, or from
// the first published entry for user "0".
constexpr uint16_t kDefaultStreamWidth = 1280;
constexpr uint16_t kDefaultStreamHeight = 720;

bool IsZeroUser(const char *userId)
{
    return userId != nullptr && strcmp(userId, "0") == 0;
}

bool HeldBy(const MediaCtrlDownStream *table, uint32_t ssrc)
{
    // A missing table holds nothing, so MediaCtrlGetFreeSsrc may be called without a rebuilt
    // table.
    return table != nullptr && MediaCtrlIsVideoDownStreamSsrc(table, ssrc) != 0;
}

void CopyStreamUid(MediaCtrlDownStream *entry, const char (&uid)[MEDIA_CTRL_STREAM_UID_LEN])
{
    (void)strncpy_s(entry->streamUid, sizeof(entry->streamUid), uid, strnlen(uid, sizeof(uid) - 1));
}

void CopyId(char *dest, const char *src)
{
    // dest must have room for MEDIA_CTRL_ID_LEN bytes; a failed copy is logged and the caller goes
    // on filling the entry.
    if (strcpy_s(dest, MEDIA_CTRL_ID_LEN, src) != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed");
    }
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetSsrc(const MediaCtrlCbBlock *block, const char *userId)
{
    if (block == nullptr || userId == nullptr) {
        return MEDIA_CTRL_SSRC_NONE;
    }
    const MediaCtrlSdpVideo &video = block->negotiated.video;
    // This number is shared: it is returned without asking whether an entry already holds it.
    if (IsZeroUser(userId) || block->networkTest != 0) {
        RTC_LOG_INF("zero user or networktest user ssrc: %u", video.receiveSsrcBegin);
        return video.receiveSsrcBegin;
    }
    // With a range of 1000-1003 the search begins at 1001. The test for 0 ends it when the counter
    // wraps past UINT32_MAX; a full range ending there would otherwise loop forever.
    for (uint32_t ssrc = video.receiveSsrcBegin + 1U; ssrc <= video.receiveSsrcEnd && ssrc != 0; ++ssrc) {
        // The default stream is kept apart from the downStreams table, so its number needs its own
        // check.
        const bool defaultHolds = block->defaultStreamSet != 0 && block->defaultDownStream.ssrc == ssrc;
        if (!defaultHolds && !HeldBy(block->downStreams, ssrc)) {
            return ssrc;
        }
    }
    return MEDIA_CTRL_SSRC_NONE;
}

uint32_t MediaCtrlGetFreeSsrc(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *rebuilt, const char *userId)
{
    if (block == nullptr || userId == nullptr) {
        return MEDIA_CTRL_SSRC_NONE;
    }
    const MediaCtrlSdpVideo &video = block->negotiated.video;
    if (IsZeroUser(userId)) {
        RTC_LOG_INF("zero user ssrc: %u", video.receiveSsrcBegin);
        return video.receiveSsrcBegin;
    }
    for (uint32_t ssrc = video.receiveSsrcBegin + 1U; ssrc <= video.receiveSsrcEnd && ssrc != 0; ++ssrc) {
        // A number held in either table is ruled out, so a new stream clashes neither with the
        // block's entries nor with the rebuilt ones.
        if (!HeldBy(block->downStreams, ssrc) && !HeldBy(rebuilt, ssrc)) {
            return ssrc;
        }
    }
    return MEDIA_CTRL_SSRC_NONE;
}

uint32_t MediaCtrlGetNewAudioDownStreamSsrc(const MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return MEDIA_CTRL_SSRC_NONE;
    }
    const MediaCtrlSdpAudio &audio = block->negotiated.audio;
    if (audio.receiveSsrcEnd < audio.receiveSsrcBegin) {
        RTC_LOG_ERR("recvSsrcStart[%u] is larger than recvSsrcEnd[%u]", audio.receiveSsrcBegin, audio.receiveSsrcEnd);
        return MEDIA_CTRL_SSRC_NONE;
    }
    // Audio keeps no number back, so the search starts at the first one: in 500-502 with 500 held,
    // 501 is returned.
    for (uint32_t ssrc = audio.receiveSsrcBegin; ssrc <= audio.receiveSsrcEnd; ++ssrc) {
        if (MediaCtrlIsAudioDownStreamSsrc(block->audioDownStreams, ssrc) == 0) {
            return ssrc;
        }
        // Leaves before the increment would wrap to 0 and keep the loop running.
        if (ssrc == UINT32_MAX) {
            break;
        }
    }
    return MEDIA_CTRL_SSRC_NONE;
}

void MediaCtrlSetDownStreamInfo(MediaCtrlDownStream *entry, const MediaCtrlWatchViewInfo *request, uint32_t ssrc,
                                const MediaCtrlVideoDimension *dimension)
{
    if (entry == nullptr || request == nullptr || dimension == nullptr) {
        RTC_LOG_WARN("error input param:viewInfo[%p], downStreamInfo[%p], videoDimension[%p]",
                     static_cast<const void *>(request), static_cast<void *>(entry),
                     static_cast<const void *>(dimension));
        return;
    }
    entry->minReceiveContent = request->minReceiveContent;
    entry->setTime = KAVO_GetTimeMs();
    entry->inUse = 1;
    entry->ssrc = ssrc;
    entry->adjustRes = request->adjustRes;
    entry->isNewWatch = request->isNewWatch;
    CopyId(entry->userId, request->userId);
    CopyId(entry->roomId, request->roomId);
    entry->streamType = request->streamType;
    // The dimension is read only for users other than "0", yet it must be non-null for both.
    if (!IsZeroUser(request->userId)) {
        entry->width = dimension->width;
        entry->height = dimension->height;
        RTC_LOG_INF("MediaCtrlSetDownStreamInfo [%u][%u][%u][%s][%u]", ssrc, static_cast<uint32_t>(entry->width),
                    static_cast<uint32_t>(entry->height), entry->userId, entry->streamType);
        MediaCtrlSetDownStreamBwInfo(entry, dimension);
        return;
    }
    // User "0" is described by the first entry of the request, with no choice among sizes.
    const MediaCtrlUpStreamCap &first = request->caps.entries[0];
    entry->width = first.width;
    entry->height = first.height;
    entry->minBandwidth = first.minMbps;
    entry->maxBandwidth = first.maxMbps;
    entry->fps = first.fps;
    entry->maxFs = first.maxFs;
    CopyStreamUid(entry, first.streamUid);
    RTC_LOG_INF("MediaCtrlSetDownStreamInfo user zero [%u][%u][%u][%s][%u]", ssrc, static_cast<uint32_t>(entry->width),
                static_cast<uint32_t>(entry->height), entry->userId, entry->streamType);
}

void MediaCtrlSetDownStreamBwInfo(MediaCtrlDownStream *entry, const MediaCtrlVideoDimension *dimension)
{
    if (entry == nullptr || dimension == nullptr) {
        return;
    }
    // Width and height are not touched here; the caller sets them.
    const MediaCtrlUpStreamCap &cap = dimension->cap;
    entry->maxBandwidth = cap.maxMbps;
    entry->minBandwidth = cap.minMbps;
    entry->fps = cap.fps;
    entry->maxFs = cap.maxFs;
    CopyStreamUid(entry, cap.streamUid);
    entry->referenceFrame = cap.referenceFrame;
    RTC_LOG_INF("MediaCtrlSetDownStreamBwInfo [%u][%u][%u][%u][%s]", static_cast<uint32_t>(entry->maxBandwidth),
                static_cast<uint32_t>(entry->minBandwidth), static_cast<uint32_t>(entry->fps),
                static_cast<uint32_t>(entry->maxFs), entry->streamUid);
}

void MediaCtrlSetAudioDownStreamInfo(MediaCtrlAudioDownStream *entry, uint32_t ssrc, const char *userId,
                                     const char *roomId)
{
    if (entry == nullptr || userId == nullptr || roomId == nullptr) {
        return;
    }
    entry->inUse = 1;
    entry->ssrc = ssrc;
    entry->gain = g_mediaCfg.playbackScale;
    int ret = strcpy_s(entry->userId, sizeof(entry->userId), userId);
    // The room id is copied only after the user id succeeded, so ret tells of the first failure.
    if (ret == 0) {
        ret = strcpy_s(entry->roomId, sizeof(entry->roomId), roomId);
    }
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:%d", ret);
        return;
    }
    entry->reserved = 0;
    entry->result = 0;
}

void MediaCtrlCbGetDefaultDownStream(MediaCtrlCbId id, MediaCtrlDefaultDownStream *out)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || out == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetDefaultDownStream input err");
        return;
    }
    // Number and size are rewritten in the block on each call, so a changed negotiation shows up
    // here and the caller's copy agrees with the block.
    block->defaultDownStream.ssrc = block->negotiated.video.receiveSsrcBegin;
    block->defaultDownStream.width = kDefaultStreamWidth;
    block->defaultDownStream.height = kDefaultStreamHeight;
    *out = block->defaultDownStream;
    // Set in the caller's copy only; the block's own count is not changed.
    out->count = 1;
}

}  // extern "C"
