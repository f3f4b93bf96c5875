// Media control: channel parameters and the update branches of a block's
// streams.
#include "media_ctrl/stream/media_ctrl_stream_para.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Positions in the codec tables, turned into the media layer's codec values by the two converters
// below.
constexpr uint32_t kAacLdIndex = 1;
constexpr uint32_t kH265Index = 2;
constexpr uint32_t kH265SccIndex = 3;
// kSubscribedMode and kTopThreeMode are compared with the block's remoteAudioMode and decide which
// audio down builder applies and where its SSRCs come from.
constexpr uint32_t kSubscribedMode = 1;
constexpr uint32_t kTopThreeMode = 2;
constexpr uint32_t kTopThreeStreams = 3;
constexpr uint32_t kSeqNoChars = 128;
// While the block's remote displayMode holds this value, each view keeps the display settings of
// its own binding.
constexpr uint32_t kDisplayUnset = 0xFFFFFFFFU;

// Index 1 gives AAC-LD; any other index, even an unknown one, falls back to Opus.
uint32_t ConvertAudioCodecType(uint32_t index)
{
    return index == kAacLdIndex ? MEDIA_AUDIO_CODEC_AAC_LD : MEDIA_AUDIO_CODEC_OPUS;
}

// Indices 2 and 3 both map to H.265, as the media layer value used here does not tell the SCC
// entry apart. Everything else, such as 0 or 1, becomes H.264.
uint32_t ConvertVideoCodecType(uint32_t index)
{
    return (index == kH265Index || index == kH265SccIndex) ? MEDIA_VIDEO_CODEC_H265 : MEDIA_VIDEO_CODEC_H264;
}

// Allocates a zeroed branch and hangs it on the update. The zeroing matters: the builders count
// streams up from 0 and leave unset fields alone. update->param is overwritten without being
// freed, so an earlier branch has to be released with MediaCtrlFreeStreamUpdateBranch first.
template <typename Branch>
Branch *NewBranch(MediaStreamUpdateParam *update, uint32_t dir, uint32_t type, const char *failText)
{
    auto *branch = static_cast<Branch *>(KAVO_MALLOC_ZERO(sizeof(Branch)));
    // Nothing in *update has been written yet, so a failed allocation leaves it as the caller
    // passed it.
    if (branch == nullptr) {
        RTC_LOG_ERR("%s", failText);
        return nullptr;
    }
    update->enMediaStreamDir = dir;
    update->enMediaStreamType = type;
    update->param = branch;
    return branch;
}

uint32_t StreamTypeByStreamUid(const MediaCtrlUpStreamCaps &caps, const char *streamUid)
{
    // The count is capped at MEDIA_CTRL_UP_STREAMS, so a larger announced count does not lengthen
    // the search.
    const uint32_t count = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        if (strncmp(caps.entries[i].streamUid, streamUid, MEDIA_CTRL_STREAM_UID_LEN) == 0) {
            return caps.entries[i].streamType;
        }
    }
    return MEDIA_CTRL_STREAM_NONE;
}

// With the resolution not adapted: the widths that a configured stream type
// shares with a higher configured one.
bool IsSharedWidth(uint32_t width)
{
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    // With valid rows of widths 320, 640 and 640, a width of 640 matches row 1 and again row 2,
    // giving true; 320 has no second row and gives false. Rows that are not valid or have width 0
    // never count.
    for (uint32_t low = 0; low < MEDIA_CTRL_ENC_STREAMS; ++low) {
        if (t.rows[low].valid == 0 || t.rows[low].width == 0 || t.rows[low].width != width) {
            continue;
        }
        for (uint32_t high = low + 1; high < MEDIA_CTRL_ENC_STREAMS; ++high) {
            if (t.rows[high].valid != 0 && t.rows[high].width == width) {
                return true;
            }
        }
    }
    return false;
}

// The binding a down stream is drawn with, or an all-zero one.
MediaCtrlViewInfo BindingOf(const MediaCtrlCbBlock &block, uint32_t downIndex)
{
    // The lookup's miss value equals MEDIA_CTRL_VIEWS, so the test below also catches a user with
    // no binding. The result is a copy, and changing it does not touch the block.
    const uint32_t view = MediaCtrlGetViewIndexByDownStreamIndex(&block, block.downStreams[downIndex].userId, downIndex);
    return view < MEDIA_CTRL_VIEWS ? block.views[view] : MediaCtrlViewInfo{};
}

// The common start of the audio down branches: arguments, the mode the
// builder serves (subscribed or not), the branch and its stream mode.
MediaAudioDownStreamParam *AudioDownBranch(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block,
                                           uint32_t streamMode, bool subscribed, const char *name, uint32_t *ret)
{
    // Each way out sets *ret, so a builder that gets null back can return *ret as it is.
    if (update == nullptr || block == nullptr) {
        RTC_LOG_ERR("%s input para err", name);
        *ret = MEDIA_CTRL_ERR_PARAM;
        return nullptr;
    }
    // Splits the modes between the two builders: mode 1 belongs to the subscribed one, all others
    // to the plain one. The refusal comes before the allocation, so there is no branch to free.
    if ((block->remoteAudioMode == kSubscribedMode) != subscribed) {
        RTC_LOG_ERR("unsupport audio mode[%d] in this function!", static_cast<int>(block->remoteAudioMode));
        *ret = MEDIA_CTRL_ERR_GENERAL;
        return nullptr;
    }
    auto *audio = NewBranch<MediaAudioDownStreamParam>(update, MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO,
                                                       "pstAudioDownStream memalloc err");
    *ret = audio == nullptr ? MEDIA_CTRL_ERR_MEMORY : MEDIA_CTRL_OK;
    if (audio != nullptr) {
        audio->streamMode = streamMode;
    }
    return audio;
}

}  // namespace

extern "C" {

void MediaCtrlGetMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                               MediaChanParam *chan)
{
    if (local == nullptr || negotiated == nullptr || chan == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetMediaChanPara input para err");
        return;
    }
    // enMediaType is an input that the caller sets beforehand; it also selects which member of
    // chan->chan is filled. Any other type leaves *chan unchanged.
    if (chan->enMediaType == MEDIA_STREAM_AUDIO) {
        chan->uiBandwidth = negotiated->audio.cap.bandwidth;
        RTC_LOG_INF("MediaCtrlGetAudioMediaChanPara mediaChanPara->uiBandwidth:%u", chan->uiBandwidth);
        MediaCtrlGetAudioMediaChanPara(local, negotiated, &chan->chan.stAudioChanParam);
    } else if (chan->enMediaType == MEDIA_STREAM_VIDEO) {
        // Video bandwidth is scaled down by 1000 while audio is passed on as it is: 2000000
        // becomes 2000, and a remainder is cut off.
        chan->uiBandwidth = negotiated->video.cap.bandwidth / 1000U;
        MediaCtrlGetVideoMediaChanPara(local, negotiated, &chan->chan.stVideoChanParam);
    }
}

void MediaCtrlGetAudioMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                                    MediaAudioChanParam *audio)
{
    if (local == nullptr || negotiated == nullptr || audio == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetAudioMediaChanPara input para err");
        return;
    }
    // The first entry of the negotiated list is the one used; further entries are ignored.
    const MediaCtrlAudioCodecEntry &codec = negotiated->audio.cap.codecs[0];
    audio->enProtocolType = ConvertAudioCodecType(codec.codec);
    audio->ulPayloadType = codec.pt;
    audio->ulPacketTime = g_mediaCfg.audioPacketTime;
    // Whole thousands only: 48000 becomes 48 and 44100 becomes 44.
    audio->ulSampleRate = codec.sampleRate / 1000U;
    audio->ulChannelNum = codec.channels;
    (void)MediaCtrlGetLocalMediaAddr(&audio->stRemoteAddr, negotiated->sfuIp, sizeof(negotiated->sfuIp));
    // The ports are stored after the address call, so these values stand whatever that call wrote
    // into the record.
    const uint16_t port = negotiated->audio.cap.port;
    audio->stRemoteAddr.usRtpPort = port;
    // In mixed port mode RTCP shares the RTP port. Otherwise it takes the next one, so RTP on 5004
    // puts RTCP on 5005.
    audio->stRemoteAddr.usRtcpPort =
        negotiated->portMode == MEDIA_CTRL_PORT_MODE_MIXED ? port : static_cast<uint16_t>(port + 1U);
    audio->stSvcSendSsrcRange.uiSendSsrcStart = negotiated->audio.sendSsrcBegin;
    audio->stSvcSendSsrcRange.uiSendSsrcEnd = negotiated->audio.sendSsrcEnd;
}

void MediaCtrlGetVideoMediaChanPara(const MediaCtrlLocalSdp *local, const MediaCtrlSdpInfo *negotiated,
                                    MediaVideoChanParam *video)
{
    if (local == nullptr || negotiated == nullptr || video == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetVideoMediaChanPara input para err");
        return;
    }
    // The encoder follows the negotiated description, the decoder further down the local one. The
    // two directions may therefore use different codecs and payload types.
    const MediaCtrlVideoCodecEntry &sent = negotiated->video.cap.codecs[0];
    video->astEncParamsArry[0].enProType = ConvertVideoCodecType(sent.codec);
    video->astEncParamsArry[0].usPt = sent.pt;
    // Only element 0 of the array is filled, so the count is fixed at 1; the decoder side does the
    // same.
    video->usEncPtNum = 1;
    const MediaCtrlVideoCodecEntry &received = local->video.codecs[0];
    video->astDecParamsArry[0].enProType = ConvertVideoCodecType(received.codec);
    video->astDecParamsArry[0].usPt = received.pt;
    video->usDecPtNum = 1;
    video->stSvcSendSsrcRange.uiSendSsrcStart = negotiated->video.sendSsrcBegin;
    video->stSvcSendSsrcRange.uiSendSsrcEnd = negotiated->video.sendSsrcEnd;
    RTC_LOG_INF("MediaCtrlGetVideoMediaChanPara usPt[%u]", static_cast<uint32_t>(sent.pt));
}

// Builds the branch even when the negotiated direction does not allow sending. The stream count is
// then 0, but user number and SSRC are still filled in and the result is MEDIA_CTRL_OK.
uint32_t MediaCtrlGetAudioUpStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block)
{
    if (update == nullptr || block == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetAudioUpStreamPara input para err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    auto *audio = NewBranch<MediaAudioStreamParam>(update, MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO,
                                                   "pstAudioUpStream memalloc err");
    if (audio == nullptr) {
        return MEDIA_CTRL_ERR_MEMORY;
    }
    const uint32_t direction = block->negotiated.audio.cap.direction;
    audio->uiStreamNum = (direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_SENDONLY) ? 1U : 0U;
    audio->uiUserNo = block->localAudioStreamUid;
    audio->stAudioStream.uiSsrc = block->negotiated.audio.sendSsrcBegin;
    RTC_LOG_INF("MediaCtrlGetAudioUpStreamPara uiStreamNum[%u] ssrc[%u] userNo[%" PRIu64 "]", audio->uiStreamNum,
                audio->stAudioStream.uiSsrc, audio->uiUserNo);
    return MEDIA_CTRL_OK;
}

// The block is not const because the size chosen for each watched stream is stored back into it.
uint32_t MediaCtrlGetVideoUpStreamPara(MediaStreamUpdateParam *update, const char *seqNo, MediaCtrlCbBlock *block)
{
    if (update == nullptr || block == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetVideoUpStreamPara input para err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    auto *video = NewBranch<MediaVideoUpStreamParam>(update, MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO,
                                                     "pstVideoUpStream memalloc err");
    if (video == nullptr) {
        return MEDIA_CTRL_ERR_MEMORY;
    }
    // The mask names the two parts filled below, the stream info and the mirror flag.
    video->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK | MEDIA_VIDEO_UP_MIRROR_MASK;
    // Encoder mirror modes 0 and 2 leave the flag off; every other value turns it on.
    video->bMirrorY = (g_mediaCfg.encoderMirrorMode != 0 && g_mediaCfg.encoderMirrorMode != 2) ? 1U : 0U;
    MediaUpStreamInfo &info = video->stUpStreamInfo;
    if (seqNo != nullptr) {
        // strnlen bounds the scan at 129 characters. A sequence number that cannot be copied is
        // only logged, and the update goes out all the same.
        const int ret = strncpy_s(info.ucSeqNo, sizeof(info.ucSeqNo), seqNo, strnlen(seqNo, kSeqNoChars + 1U));
        if (ret != 0) {
            RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
        }
    }
    // Has to be set before the loop, which reads it back when choosing each layer's resolution
    // type.
    info.bdisableAdjustRes = g_mediaCfg.encTable.disableAdjustRes;
    // Watched streams are packed without gaps: if entries 0 and 2 are watched, they fill rows 0
    // and 1. The loop also ends once MEDIA_SVC_LAYERS rows are filled, leaving out later watched
    // streams.
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS && info.stUpStreamTbl.uiTableNum < MEDIA_SVC_LAYERS; ++i) {
        MediaCtrlUpStream &up = block->upStreams[i];
        if (up.watched == 0) {
            continue;
        }
        MediaSvcResolution &layer = info.stUpStreamTbl.astSvcResolutionTable[info.stUpStreamTbl.uiTableNum];
        layer.uiSsrc = up.ssrc;
        layer.bEnableLtrf = up.referenceFrame;
        // The size is worked out from the whole up-stream table and this index, not from the entry
        // alone, and then written back so that the block agrees with what the update says.
        MediaCtrlGetUpRealResolution(block->upStreams, i, &layer.usWidth, &layer.usHeight);
        up.width = layer.usWidth;
        up.height = layer.usHeight;
        // The width normally identifies the layer. With adjustment disabled and two configured
        // types sharing a width, it no longer does, so the type is looked up by stream id; in
        // every other case the field says none.
        layer.enResolutionType = (info.bdisableAdjustRes == 1 && IsSharedWidth(layer.usWidth))
                                     ? StreamTypeByStreamUid(block->upStreamCaps, up.streamId)
                                     : static_cast<uint32_t>(MEDIA_CTRL_STREAM_NONE);
        layer.usBandwidth = up.bandwidth;
        // A stream without an id keeps the 0 from the zeroed branch.
        if (up.streamId[0] != '\0') {
            layer.ulStreamId = strtoull(up.streamId, nullptr, 10);
            RTC_LOG_DBG("MediaCtrlGetVideoUpStreamPara upStreamParam ulStreamId:%" PRIu64 ", upStream streamId:%s",
                        layer.ulStreamId, up.streamId);
        }
        // Counted only after the row is complete; the same counter chose the row at the top of the
        // loop.
        info.stUpStreamTbl.uiTableNum++;
        RTC_LOG_INF("MediaCtrlGetVideoUpStreamPara loop[%u][%u][%u][%u][%u][%u][%u]", i, layer.uiSsrc,
                    static_cast<uint32_t>(layer.usWidth), static_cast<uint32_t>(layer.usHeight),
                    layer.enResolutionType, static_cast<uint32_t>(layer.usBandwidth), layer.bEnableLtrf);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAudioDownStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block,
                                         uint32_t streamMode)
{
    uint32_t ret = MEDIA_CTRL_OK;
    MediaAudioDownStreamParam *audio =
        AudioDownBranch(update, block, streamMode, false, "MediaCtrlGetAudioDownStreamPara", &ret);
    // ret already holds the reason, and no branch was attached.
    if (audio == nullptr) {
        return ret;
    }
    RTC_LOG_INF("audioMode:%d, topNVoice:%u", static_cast<int>(block->remoteAudioMode), block->topNVoice);
    // Closing still hands over a branch, with the mode set and no streams, so the caller has to
    // free it as usual.
    if (streamMode == MEDIA_AUDIO_STREAM_CLOSE) {
        audio->uiStreamNum = 0;
        RTC_LOG_INF("MediaCtrlGetAudioDownStreamPara stop stream");
        return MEDIA_CTRL_OK;
    }
    // Top-three mode takes three SSRCs from the start of the top-N range; the other modes take
    // topNVoice of them from the start of the receive range.
    const bool topThree = block->remoteAudioMode == kTopThreeMode;
    const uint32_t first = topThree ? block->negotiated.audio.topNSsrcBegin : block->negotiated.audio.receiveSsrcBegin;
    uint32_t count = topThree ? kTopThreeStreams : block->topNVoice;
    // The count is capped so that the loop stays within the branch's stream array.
    count = count > MEDIA_AUDIO_DOWN_STREAMS ? MEDIA_AUDIO_DOWN_STREAMS : count;
    for (uint32_t i = 0; i < count; ++i) {
        // SSRCs are consecutive: a start of 5000 with three streams gives 5000, 5001 and 5002. All
        // of them share the configured playback gain.
        audio->stAudioStream[i].uiSsrc = first + i;
        audio->stAudioStream[i].gain = g_mediaCfg.playbackScale;
    }
    audio->uiStreamNum = count;
    RTC_LOG_INF("MediaCtrlGetAudioDownStreamPara mode[%u] start-ssrc[%u],uiStreamNum[%u]", streamMode, first, count);
    return MEDIA_CTRL_OK;
}

// The counterpart for subscribed mode: SSRC and gain come from the block's audio down entries, one
// per user, instead of a computed range and a common gain.
uint32_t MediaCtrlGetAudioDownStreamParaForSubscribeUser(MediaStreamUpdateParam *update,
                                                         const MediaCtrlCbBlock *block, uint32_t streamMode)
{
    uint32_t ret = MEDIA_CTRL_OK;
    MediaAudioDownStreamParam *audio =
        AudioDownBranch(update, block, streamMode, true, "MediaCtrlGetAudioDownStreamParaForSubscribeUser", &ret);
    if (audio == nullptr) {
        return ret;
    }
    if (streamMode == MEDIA_AUDIO_STREAM_CLOSE) {
        audio->uiStreamNum = 0;
        RTC_LOG_INF("MediaCtrlGetAudioDownStreamParaForSubscribeUser mode[STREAM_CLOSE] uiStreamNum[0]");
        return MEDIA_CTRL_OK;
    }
    for (const MediaCtrlAudioDownStream &entry : block->audioDownStreams) {
        if (entry.inUse != 0) {
            // uiStreamNum is both the write position and the count, starting at 0 from the zeroed
            // branch. Entries 0 and 4 in use therefore land in positions 0 and 1.
            audio->stAudioStream[audio->uiStreamNum].uiSsrc = entry.ssrc;
            audio->stAudioStream[audio->uiStreamNum].gain = entry.gain;
            audio->uiStreamNum++;
        }
    }
    RTC_LOG_INF("MediaCtrlGetAudioDownStreamParaForSubscribeUser mode[%u] uiStreamNum[%u]", streamMode,
                audio->uiStreamNum);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetVideoDownStreamPara(MediaStreamUpdateParam *update, const MediaCtrlCbBlock *block)
{
    if (update == nullptr || block == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetVideoDownStreamPara input para err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    auto *video = NewBranch<MediaVideoDownStreamParam>(update, MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO,
                                                       "pstVideoDownStream memalloc err");
    if (video == nullptr) {
        return MEDIA_CTRL_ERR_MEMORY;
    }
    // The application's remote display settings, while set, apply to every
    // view of the block.
    const MediaCtrlRemoteDisplayParam &display = block->remoteDisplayParam;
    // displayMode alone decides for all four settings: once it is set, rotation, mirror and
    // orientation are also taken from the application and the binding's values are ignored.
    const bool displaySet = display.displayMode != kDisplayUnset;
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        const MediaCtrlDownStream &stream = block->downStreams[i];
        if (stream.inUse == 0) {
            continue;
        }
        const MediaCtrlViewInfo binding = BindingOf(*block, i);
        // Entries are packed, so an entry's position generally differs from the down-stream index
        // i. This is why MediaCtrlSyncDownStreamBySsrc matches by SSRC later.
        MediaVideoDownStreamInfo &entry = video->stDownStream[video->uiStreamNum++];
        // A stream with no binding is still listed, with render view 0 and, unless the application
        // set them, zero display settings.
        entry.ulRender = binding.view;
        entry.ulLable = stream.ssrc;
        entry.ulWidth = stream.width;
        entry.ulHeight = stream.height;
        entry.bSharpness = 1;
        entry.ulMaxBandwidth = stream.maxBandwidth;
        entry.ulMinBandwidth = stream.minBandwidth;
        // The mode goes through the converter whichever source it comes from; the three settings
        // below are passed on unconverted.
        entry.uiRmtDisplayType = MediaCtrlConvertDisplayMode(displaySet ? display.displayMode : binding.displayMode);
        entry.uiRmtRotateType = displaySet ? display.rotation : binding.rotation;
        entry.uiRmtMirrorType = displaySet ? display.mirror : binding.mirror;
        entry.uiDevideOrientation = displaySet ? display.orientation : binding.orientation;
        entry.bIsNewWatch = stream.isNewWatch;
        // The flag belongs to the whole update, so a single stream with adjustRes 1 disables
        // resolution adjustment for all of them.
        if (stream.adjustRes == 1) {
            video->bdisableAdjustRes = 1;
        }
    }
    // Unlike the audio builders, this one never reports 0 streams: with nothing watched the count
    // is 1, and the entry it covers is zero because NewBranch cleared the memory.
    if (video->uiStreamNum == 0) {
        video->uiStreamNum = 1;  // one all-zero entry
    }
    return MEDIA_CTRL_OK;
}

// Clears the pointer after freeing, so the update no longer refers to the released branch.
// Direction and type stay set.
void MediaCtrlFreeStreamUpdateBranch(MediaStreamUpdateParam *update)
{
    if (update != nullptr) {
        KAVO_FREE(update->param);
        update->param = nullptr;
    }
}

// Run after the media layer has filled in ulDistributeBandwidth. A stream whose SSRC is not in the
// branch keeps its earlier assignedBandwidth.
void MediaCtrlSyncDownStreamBySsrc(const MediaVideoDownStreamParam *param, MediaCtrlDownStream *downStreams)
{
    if (param == nullptr || downStreams == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        MediaCtrlDownStream &stream = downStreams[i];
        if (stream.inUse == 0) {
            continue;
        }
        // Walks the whole array rather than the first uiStreamNum entries, and does not stop at a
        // match, so the last entry with the SSRC decides.
        for (const MediaVideoDownStreamInfo &entry : param->stDownStream) {
            if (entry.ulLable == stream.ssrc) {
                stream.assignedBandwidth = entry.ulDistributeBandwidth;
            }
        }
    }
}

// Makes the file-local mapping available to other modules, so they get the same codec for an index
// as the channel parameters do.
uint32_t MediaCtrlConvertVideoCodecType(uint32_t codecIndex)
{
    return ConvertVideoCodecType(codecIndex);
}

}  // extern "C"
