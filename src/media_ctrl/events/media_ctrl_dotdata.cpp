// Media control: audio and video quality data.
#include "media_ctrl/events/media_ctrl_dotdata.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Slots of the freeze table and the counters of one kind in a slot.
constexpr uint32_t kFreezeKinds = 2;
constexpr uint32_t kFreezeCounters = 3;
// A slot of prevCounters is one flat array: counters 0 to 2 belong to uiFlag 0 and 3 to 5 to a
// non-zero uiFlag. A changed slot size stops the build here instead of letting
// MediaCtrlAudioFreezeDelta index past a slot.
static_assert(kFreezeKinds * kFreezeCounters == MEDIA_CTRL_COUNTERS_PER_SLOT, "two triples per slot");

// Limits for what is read from the input: an aux report uses one encoder and one decoder entry,
// and the audio input holds a single encoder record.
constexpr uint32_t kAuxEncoders = 1;
constexpr uint32_t kAuxDecoders = 1;
constexpr uint32_t kAudioEncoders = 1;

// A run of fields [first, last] of a record.
#define DOTDATA_SPAN(T, first, last) offsetof(T, first), (offsetof(T, last) + sizeof(T::last))

// The output entries hold the runs they copy in the input's layout.
#define DOTDATA_SAME_RUN(Out, In, first, last)                                                      \
    static_assert(offsetof(Out, last) - offsetof(Out, first) == offsetof(In, last) - offsetof(In, first), \
                  "run " #first " to " #last " keeps its layout")

// Each run is copied below as one block of bytes, so its fields must sit at the same distances in
// both structs. Only the distance from first to last is compared; when a field inside a run
// changes, both structs have to change alike.
DOTDATA_SAME_RUN(MediaCtrlAudioEncDotdata, EncDotDataStatistics, uiSsrc, uiSrcSndNEL);
DOTDATA_SAME_RUN(MediaCtrlAudioEncDotdata, EncDotDataStatistics, uiSrcAudioBitRate, uiUpEncSendMeanDelay);
DOTDATA_SAME_RUN(MediaCtrlAudioDecDotdata, DecDotdataStatistics, uiSsrc, uiDstRcvNEL);
DOTDATA_SAME_RUN(MediaCtrlAudioDecDotdata, DecDotdataStatistics, uiDstAudioBitRate, ucRtpLosMea);

// Copies the input bytes [inFirst, inEnd) to out from outFirst on.
template <typename Out, typename In>
void CopyRun(Out *out, size_t outFirst, const In &in, size_t inFirst, size_t inEnd)
{
    (void)memcpy_s(reinterpret_cast<uint8_t *>(out) + outFirst, sizeof(Out) - outFirst,
                   reinterpret_cast<const uint8_t *>(&in) + inFirst, inEnd - inFirst);
}

uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// The block of a session that is in use; logs the two failures.
MediaCtrlCbBlock *InUseBlock(uint32_t sessionId)
{
    const MediaCtrlCbId id = MediaCtrlCbFromSessionId(sessionId);
    if (id >= MEDIA_CTRL_CB_COUNT) {
        RTC_LOG_ERR("fail to find media ctrl blk id! sessionId:%u", sessionId);
        return nullptr;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! blk id:%u", id);
    }
    return block;
}

// The user id of a stream for its label; empty when none is found.
const char *LabelUser(const MediaCtrlCbBlock &block, uint32_t ssrc, uint32_t mode, uint32_t isEncoder)
{
    // An encoder belongs to the local user, so neither the SSRC nor the mode is looked at. The
    // text returned here and below lies in the block or is an empty literal, so the caller copies
    // it while the block is valid.
    if (isEncoder != 0) {
        return block.localUserId;
    }
    if (mode == MEDIA_CTRL_LABEL_AUDIO) {
        for (const MediaCtrlAudioDownStream &stream : block.audioDownStreams) {
            if (stream.inUse != 0 && stream.ssrc == ssrc) {
                return stream.userId;
            }
        }
        return "";
    }
    if (mode == MEDIA_CTRL_LABEL_VIDEO) {
        // The default stream is tried first and counts only while defaultStreamSet is on; if its
        // SSRC differs, the search goes on through the down-stream table.
        if (block.defaultStreamSet != 0 && block.defaultDownStream.ssrc == ssrc) {
            return block.defaultDownStream.userId;
        }
        for (const MediaCtrlDownStream &stream : block.downStreams) {
            if (stream.ssrc == ssrc) {
                return stream.userId;
            }
        }
        return "";
    }
    // Reached for every mode other than audio and video, so an unknown mode is treated as the aux
    // stream, which counts only while it is open.
    if (block.auxOpen != 0 && block.auxDownStream.ssrc == ssrc) {
        return block.auxDownStream.userId;
    }
    return "";
}

void CopyServerAddr(const MediaCtrlCbBlock &block, char *addr)
{
    // Limiting the count to one less than the buffer leaves room for the terminator: a longer
    // address is cut, not refused. A failure is only logged, and the entry is still sent.
    const int ret = strncpy_s(addr, MEDIA_CTRL_SERVER_ADDR_LEN, block.negotiated.sfuIp, MEDIA_CTRL_SERVER_ADDR_LEN - 1);
    if (ret != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
    }
}

// Expects zeroed output from the caller: fields outside the label, the address and the two copied
// runs are not written here and stay zero.
void FillAudioEncoder(MediaCtrlCbBlock &block, uint32_t sessionId, const EncDotDataStatistics &in,
                      MediaCtrlAudioEncDotdata *out)
{
    (void)MediaCtrlGetSsrcUserId(sessionId, in.uiSsrc, out->ssrcLabel, sizeof(out->ssrcLabel),
                                 MEDIA_CTRL_LABEL_AUDIO, 1);
    CopyServerAddr(block, out->serverAddr);
    CopyRun(out, offsetof(MediaCtrlAudioEncDotdata, uiSsrc), in,
            DOTDATA_SPAN(EncDotDataStatistics, uiSsrc, uiSrcSndNEL));
    CopyRun(out, offsetof(MediaCtrlAudioEncDotdata, uiSrcAudioBitRate), in,
            DOTDATA_SPAN(EncDotDataStatistics, uiSrcAudioBitRate, uiUpEncSendMeanDelay));
}

// Records the received packets of a remote stream and sends its one-off
// pull-stream report after an unmute once packets arrive; the pending flag
// is cleared at the first statistics that show the stream.
template <typename Stream>
void PullStreamReport(const MediaCtrlCbBlock &block, Stream &stream, uint32_t packets, uint32_t type)
{
    // Stored before the notification, because the whole stream record is the payload and has to
    // carry the new count.
    stream.recvPacketCount = packets;
    if (stream.unmuteReportPending == 1 && packets != 0) {
        MediaCtrlNotifyServiceEx(type, static_cast<int32_t>(block.roomHandle), 0, &stream, sizeof(stream));
    }
    stream.unmuteReportPending = 0;
}

void FillAudioDecoder(MediaCtrlCbBlock &block, uint32_t sessionId, const DecDotdataStatistics &in,
                      uint32_t uiFlag, MediaCtrlAudioDecDotdata *out)
{
    (void)MediaCtrlGetSsrcUserId(sessionId, in.uiSsrc, out->ssrcLabel, sizeof(out->ssrcLabel),
                                 MEDIA_CTRL_LABEL_AUDIO, 0);
    CopyServerAddr(block, out->serverAddr);
    CopyRun(out, offsetof(MediaCtrlAudioDecDotdata, uiSsrc), in,
            DOTDATA_SPAN(DecDotdataStatistics, uiSsrc, uiDstRcvNEL));
    CopyRun(out, offsetof(MediaCtrlAudioDecDotdata, uiDstAudioBitRate), in,
            DOTDATA_SPAN(DecDotdataStatistics, uiDstAudioBitRate, ucRtpLosMea));
    MediaCtrlAudioFreezeDelta(&block, out, &in, uiFlag);
    for (MediaCtrlAudioDownStream &stream : block.audioDownStreams) {
        if (stream.inUse != 0 && stream.ssrc == in.uiSsrc) {
            PullStreamReport(block, stream, in.uiRecPktCnt, MEDIA_CTRL_NTF_PULL_AUDIO);
            break;
        }
    }
}

template <typename Entry, typename Stats>
void FillVideoEntry(MediaCtrlCbBlock &block, uint32_t sessionId, const Stats &in, bool aux, uint32_t isEncoder,
                    Entry *out)
{
    (void)MediaCtrlGetSsrcUserId(sessionId, in.ssrc, out->ssrcLabel, sizeof(out->ssrcLabel),
                                 aux ? MEDIA_CTRL_LABEL_AUX : MEDIA_CTRL_LABEL_VIDEO, isEncoder);
    CopyServerAddr(block, out->serverAddr);
    // Aux entries get no expected values; those fields stay zero from the caller's memset.
    if (!aux) {
        (void)MediaCtrlGetExpectedInfotBySsrc(sessionId, in.ssrc, 1, isEncoder, &out->expectedBandwidth,
                                              &out->expectedWidth, &out->expectedHeight, out->expectedUid);
    }
    out->stats = in;
}

// The connection figures, without the words that are not carried.
void CopyConnection(const SvcVideoDotdata &in, MediaCtrlVideoDotdata *out)
{
    // The struct is copied whole first and the reserved words are cleared after it; the other
    // order would bring the input's values back.
    out->recvNetInfo = in.recvNetInfo;
    out->recvNetInfo.uiReserved0 = 0;
    out->recvNetInfo.uiReserved1 = 0;
    out->sendNetInfo = in.sendNetInfo;
    out->sendNetInfo.uiReserved = 0;
}

}  // namespace

extern "C" {

// A missing block returns OK with label unwritten, so callers should start with an empty label, as
// the dot data handlers do with their zeroed output. A failed copy of the user id returns that
// copy's own error code.
uint32_t MediaCtrlGetSsrcUserId(uint32_t sessionId, uint32_t ssrc, char *label, uint32_t length, uint32_t mode,
                                uint32_t isEncoder)
{
    if (label == nullptr || length == 0) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = InUseBlock(sessionId);
    if (block == nullptr) {
        return MEDIA_CTRL_OK;
    }
    char user[MEDIA_CTRL_USER_ID_LEN] = {0};
    const int copied = strncpy_s(user, sizeof(user), LabelUser(*block, ssrc, mode, isEncoder), sizeof(user) - 1);
    if (copied != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copied);
        return static_cast<uint32_t>(copied);
    }
    // The SSRC is printed as a signed number: 0x80000001 with user u1 gives -2147483647-u1, and a
    // stream without a known user gives the number and a bare dash. A formatting failure is
    // logged, but the result is still OK.
    if (snprintf_s(label, length, length - 1, "%d-%s", static_cast<int32_t>(ssrc), user) < 0) {
        RTC_LOG_ERR("snprintf_s failed! ssrc:%u", ssrc);
    }
    return MEDIA_CTRL_OK;
}

// OK does not mean found: the outputs are written only on a match, so the caller must preset them.
// uid needs room for MEDIA_CTRL_STREAM_UID_LEN bytes.
uint32_t MediaCtrlGetExpectedInfotBySsrc(uint32_t sessionId, uint32_t ssrc, uint32_t isVideo, uint32_t isEncoder,
                                         uint32_t *bandwidth, uint32_t *width, uint32_t *height, char *uid)
{
    const MediaCtrlCbBlock *block = InUseBlock(sessionId);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // One missing output pointer makes the call do nothing, and that counts as success.
    if (bandwidth == nullptr || width == nullptr || height == nullptr || uid == nullptr) {
        return MEDIA_CTRL_OK;
    }
    // Doubles as the found mark: it stays null without a match, and uid is then left alone.
    const char *streamUid = nullptr;
    if (isEncoder != 0) {
        for (const MediaCtrlUpStream &up : block->upStreams) {
            if (up.ssrc == ssrc) {
                *bandwidth = up.bandwidth;
                *width = up.width;
                *height = up.height;
                streamUid = up.streamId;
                break;
            }
        }
    } else if (isVideo != 0) {
        const MediaCtrlDownStream *found = nullptr;
        if (block->defaultStreamSet == 0) {
            for (const MediaCtrlDownStream &stream : block->downStreams) {
                if (stream.ssrc == ssrc) {
                    found = &stream;
                    break;
                }
            }
        } else if (block->defaultDownStream.ssrc == ssrc) {
            // With a default stream pending only its SSRC is matched; the
            // values come from the first down-stream entry.
            found = &block->downStreams[0];
        }
        if (found != nullptr) {
            *bandwidth = found->maxBandwidth;
            *width = found->width;
            *height = found->height;
            streamUid = found->streamUid;
        }
    }
    if (streamUid != nullptr) {
        const int ret = strncpy_s(uid, MEDIA_CTRL_STREAM_UID_LEN, streamUid, MEDIA_CTRL_STREAM_UID_LEN - 1);
        if (ret != 0) {
            RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
        }
    }
    return MEDIA_CTRL_OK;
}

// Turns running totals into increments since the previous call for the same slot and uiFlag kind,
// and makes the current totals the new base. Each record must pass once: a second call with the
// same totals gives increments of 0.
void MediaCtrlAudioFreezeDelta(MediaCtrlCbBlock *block, MediaCtrlAudioDecDotdata *out,
                               const DecDotdataStatistics *in, uint32_t uiFlag)
{
    if (block == nullptr || out == nullptr || in == nullptr) {
        return;
    }
    // Cleared before the slot lookup, so that a stream without a slot reports zero increments
    // instead of old values.
    out->uiFreezeTimeInc = 0;
    out->uiFreezeLossTimeInc = 0;
    out->uiPlayTotalTimeInc = 0;
    const uint32_t slot = MediaCtrlGetAudioSsrcIndex(block, in->uiSsrc);
    if (slot >= MEDIA_CTRL_AUDIO_SLOTS) {
        return;
    }
    // UI and ordinary statistics keep separate bases; sharing one would let each kind shorten the
    // other's increments. A non-zero uiFlag starts at index 3.
    uint32_t *last = &block->prevCounters[slot][(uiFlag != 0 ? 1 : 0) * kFreezeCounters];
    const uint32_t current[kFreezeCounters] = {in->uiFreezeTime, in->uiFreezeLossTime, in->uiPlayTotalTime};
    uint32_t *increments[kFreezeCounters] = {&out->uiFreezeTimeInc, &out->uiFreezeLossTimeInc,
                                             &out->uiPlayTotalTimeInc};
    // With a base of 1000, a total of 1200 gives 200. If the next total is 50, the increment is 0
    // and 50 becomes the base, so a following 80 gives 30.
    for (uint32_t i = 0; i < kFreezeCounters; ++i) {
        // A counter that went back was reset: it becomes the new base.
        *increments[i] = current[i] >= last[i] ? current[i] - last[i] : 0;
        last[i] = current[i];
    }
}

uint32_t MediaCtrlAudioDotDataProc(uint32_t sessionId, const AudioDotdataStatistics *stats, uint32_t uiFlag)
{
    // The record is handed on as raw bytes, so clearing it in full also covers padding and the
    // entries beyond encCount and decCount.
    MediaCtrlAudioDotdata out;
    (void)memset_s(&out, sizeof(out), 0, sizeof(out));
    if (stats == nullptr) {
        RTC_LOG_INF("audioStats is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlAudioDotDataProc Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_DBG("audio dot data, isUIStats:%u, encNum:%u, decNum:%u", uiFlag, stats->uiCount, stats->uiDecCount);
    out.encCount = Min(stats->uiCount, kAudioEncoders);
    if (out.encCount > 0) {
        FillAudioEncoder(*block, sessionId, stats->stEncDotDataStatistics, &out.enc);
        out.uiTotalSendBitRate = stats->uiTotalSendBitRate;
    }
    // The report carries the capped count, so it matches the filled entries; the total receive
    // rate is added only when at least one decoder is there.
    out.decCount = Min(stats->uiDecCount, AUDIO_DEC_DOTDATA_MAX);
    for (uint32_t i = 0; i < out.decCount; ++i) {
        FillAudioDecoder(*block, sessionId, stats->stDecDotdataStatistics[i], uiFlag, &out.dec[i]);
    }
    if (out.decCount > 0) {
        out.uiTotalRecvBitRate = stats->uiTotalRecvBitRate;
    }
    (void)memcpy_s(out.aiRecPlayStats, sizeof(out.aiRecPlayStats), stats->aiRecPlayStats, sizeof(stats->aiRecPlayStats));
    const MicDotdataStatistics &mic = stats->stMicDotdataStatistics;
    // Filled by position, so the order must follow the members of the output struct. The
    // microphone has its scale before its volume, the speaker its volume before its scale.
    out.mic = {mic.uiSrcCapVEL, mic.uiSrcCapNEL, mic.fSrcMicVolumeScale, mic.ucMicVolume, mic.uiMicRecoderErrNum};
    const SpeakerDotdataStatistics &speaker = stats->stSpeakerDotdataStatistics;
    out.speaker = {speaker.uiDstDownVEL, speaker.uiDstDownNEL, speaker.ucSpeakerVolume, speaker.fSpeakerVolumeScale,
                   speaker.uiSpeakerPlayErrNum};
    const uint32_t type = uiFlag != 0 ? MEDIA_CTRL_NTF_AUDIO_UI_STATS : MEDIA_CTRL_NTF_AUDIO_DOTDATA;
    MediaCtrlNotifyServiceEx(type, static_cast<int32_t>(block->roomHandle), 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlVideoDotDataProc(uint32_t sessionId, const SvcVideoDotdata *stats, uint32_t uiFlag,
                                   uint32_t auxFlag)
{
    MediaCtrlVideoDotdata out;
    (void)memset_s(&out, sizeof(out), 0, sizeof(out));
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlVideoDotDataProc Get block fail, sessionid[%u]", sessionId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (stats == nullptr) {
        RTC_LOG_INF("videoStats is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const bool aux = auxFlag != 0;
    RTC_LOG_DBG("video dot data, isAUX:%u, isUIStats:%u, encNum:%u, decNum:%u", auxFlag, uiFlag, stats->encCount,
                stats->decCount);
    out.encCount = Min(stats->encCount, aux ? kAuxEncoders : MEDIA_STATS_VIDEO_ENCODERS);
    for (uint32_t i = 0; i < out.encCount; ++i) {
        FillVideoEntry(*block, sessionId, stats->enc[i], aux, 1, &out.enc[i]);
    }
    if (out.encCount > 0) {
        (void)memcpy_s(out.encTotals, sizeof(out.encTotals), stats->encTotals, sizeof(stats->encTotals));
    }
    out.decCount = Min(stats->decCount, aux ? kAuxDecoders : MEDIA_STATS_VIDEO_DECODERS);
    for (uint32_t i = 0; i < out.decCount; ++i) {
        const VideoDecDotdataStatistics &in = stats->dec[i];
        FillVideoEntry(*block, sessionId, in, aux, 0, &out.dec[i]);
        // Only entries in use can have a pull-stream report pending. It is sent from inside this
        // loop, so it goes out ahead of the statistics report at the end.
        for (MediaCtrlDownStream &stream : block->downStreams) {
            if (stream.inUse != 0 && stream.ssrc == in.ssrc) {
                PullStreamReport(*block, stream, static_cast<uint32_t>(in.uiRcvPkts), MEDIA_CTRL_NTF_PULL_VIDEO);
                break;
            }
        }
    }
    if (out.decCount > 0) {
        (void)memcpy_s(out.decTotals, sizeof(out.decTotals), stats->decTotals, sizeof(stats->decTotals));
    }
    CopyConnection(*stats, &out);
    // An aux report leaves the capture figures zero.
    if (!aux) {
        out.capture = stats->capture;
        out.capture.uiReserved = 0;
    }
    // The aux and UI flags together select one of four report types. The layout of out is the same
    // for all four, so the receiver has to go by the type to tell aux statistics from the others.
    uint32_t type;
    if (aux) {
        type = uiFlag != 0 ? MEDIA_CTRL_NTF_AUX_UI_STATS : MEDIA_CTRL_NTF_AUX_DOTDATA;
    } else {
        type = uiFlag != 0 ? MEDIA_CTRL_NTF_VIDEO_UI_STATS : MEDIA_CTRL_NTF_VIDEO_DOTDATA;
    }
    MediaCtrlNotifyServiceEx(type, static_cast<int32_t>(block->roomHandle), 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

}  // extern "C"
