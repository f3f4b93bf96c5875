/*
 * Passes audio and video frames from the media layer to the application's raw-data callback and
 * runs the audio-file player's mixing on the audio ones. The setters write switches into a block's
 * rawDataCfg, or into g_pending when there is no block, and then register the hooks those switches
 * ask for. When a frame arrives, a hook calls its callback, which checks the frame, reads the
 * switches and mixing flags, fills a MediaCtrlRawDataFrame on the stack and hands it to
 * CallRawData. MediaCtrlExtFrameOutAndRawDataConfigInit has to run at session start for pending
 * settings to reach the new block.
 */
#include "media_ctrl/device/media_ctrl_raw.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

// The audio-file player's mixing entry points (declared with the player).
extern "C" {
int32_t GetPlayerCurrentState(int32_t id);
int32_t MediaPlayerAudioMixing(int32_t direction, MediaAudioFrame *frame);
int32_t FillMuteData(int32_t direction, MediaAudioFrame *frame);
}

namespace {

// These values go to the application as the frame's type argument, so renumbering them changes
// what its callback receives.
enum RawType : uint32_t { kCapturedVideo = 0, kDecodedVideo = 1, kPostProcessAudio = 2, kMixedAudio = 3, kCapturedAudio = 4 };
// Indexes into rawDataCfg.rawOut and g_pending.audio. The order matches value1, value2 and value3
// of the settings record.
enum { kAudioCapture = 0, kAudioPostProcess = 1, kAudioMixed = 2 };
// Indexes into rawDataCfg.mediaProcess and g_pending.video, matching value1 and value2 of a video
// setting.
enum { kVideoCapture = 0, kVideoDecoded = 1 };

constexpr uint32_t kAudioCapsCallbacksMask = 128;
constexpr uint32_t kAudioCapsDeviceMask = 1;
constexpr uint32_t kVideoCapsCallbacksMask = 4;
constexpr uint32_t kExtDataFormat = 100;
// Passed in place of a room handle for post-process audio, which is delivered without looking up a
// block.
constexpr uint32_t kRoomHandleNone = 0xFFFFFFFFU;
constexpr int32_t kDefaultPlayer = -1;
constexpr int32_t kPlayerPaused = 2;
constexpr int32_t kPublishSide = 0;
constexpr int32_t kPlayoutSide = 1;
constexpr uint64_t kSlowFrameMs = 50;
constexpr uint32_t kUpVqeItem = 1;
constexpr uint32_t kPublishMixBuffer = 1000;

// Null until the application sets a callback; frames are then dropped in CallRawData. It is atomic
// because setting it and delivering frames may happen on different threads.
std::atomic<MediaCtrlRawDataCallback> g_rawDataCallback{nullptr};

// Settings given while no block existed.
struct PendingRaw {
    // Once set, this is not cleared here, so the latest audio values are applied again at each
    // later session start. videoPending is cleared as soon as a block has taken the video values.
    uint32_t audioPending = 0;
    uint32_t audio[3] = {};
    uint32_t videoPending = 0;
    uint32_t video[2] = {};
};
PendingRaw g_pending;

// Stands in for captured audio in the publish-side mix while local audio is
// off: silence, as long as the frame fits; larger frames get a buffer of
// their size once.
uint8_t g_publishMixBuffer[kPublishMixBuffer];

// The steady clock is monotonic, so the difference of two readings cannot go negative when the
// wall clock is changed.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The text is used as the log format and must hold exactly one %llu for the elapsed time. With the
// limit at 50, a frame that took 49 ms is silent and one that took 50 ms is logged.
void WarnIfSlow(uint64_t start, const char *text)
{
    const uint64_t elapsed = NowMs() - start;
    if (elapsed >= kSlowFrameMs) {
        RTC_LOG_WARN(text, static_cast<unsigned long long>(elapsed));
    }
}

void CallRawData(uint32_t roomHandle, const char *userId, uint32_t type, MediaCtrlRawDataFrame *frame)
{
    // The pointer is loaded once into a local, so a callback replaced or cleared by another thread
    // between the check and the call cannot turn the call into one through null. The acquire load
    // pairs with the release store in the setter.
    MediaCtrlRawDataCallback callback = g_rawDataCallback.load(std::memory_order_acquire);
    if (callback != nullptr) {
        (void)callback(roomHandle, userId, type, frame);
    }
}

void FillVideo(const MediaVideoFrame &in, MediaCtrlRawDataFrame *out)
{
    // The callers pass an uninitialised stack record, so it is cleared first. Fields not set below
    // then read as zero, for example streamWidth and streamHeight of a captured frame; the render
    // callback fills those two in afterwards.
    std::memset(out, 0, sizeof(*out));
    out->video.mediaType = 1;
    out->video.format = MediaCtrlGetRtcVideoFormat(in.eFormat);
    out->video.width = in.uiWidth;
    out->video.height = in.uiHeight;
    // The pixels are not copied: the record carries the address of the media layer's own buffer as
    // an integer.
    out->video.pcData = reinterpret_cast<uintptr_t>(in.pcData);
    out->video.uiDataLen = in.uiDataLen;
}

void FillAudio(const MediaAudioFrame &in, MediaCtrlRawDataFrame *out)
{
    std::memset(out, 0, sizeof(*out));
    out->audio.mediaType = 0;
    out->audio.frameType = in.eFrameType;
    out->audio.iSamples = static_cast<uint32_t>(in.iSamples);
    out->audio.iSamplesPerSec = static_cast<uint32_t>(in.iSamplesPerSec);
    out->audio.iBytesPerSample = static_cast<uint32_t>(in.iBytesPerSample);
    out->audio.iChannels = static_cast<uint32_t>(in.iChannels);
    // As with video, this is the address of the frame's buffer and not a copy, so the application
    // sees the samples as they stand at the moment of the call.
    out->audio.pBuffer = reinterpret_cast<uintptr_t>(in.pBuffer);
}

MediaCtrlCbBlock *BlockOfSession(MediaSessionId sessionId)
{
    // The lookup's result code is ignored; starting from null is what lets callers recognise a
    // failed lookup by the pointer.
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    return block;
}

// The block of a frame callback, or null (logged) without a block or frame.
MediaCtrlCbBlock *BlockAndFrame(MediaSessionId sessionId, const MediaRawFrame *frame, const char *idName)
{
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! %s:%u", idName, sessionId);
        return nullptr;
    }
    if (frame == nullptr) {
        RTC_LOG_ERR("mediaFrame is null!");
        return nullptr;
    }
    return block;
}

// A failed mix is logged and goes no further, so the frame still continues through the rest of its
// callback.
void Mix(int32_t direction, MediaAudioFrame *frame)
{
    if (MediaPlayerAudioMixing(direction, frame) != 0) {
        RTC_LOG_ERR("failed to audio mixing");
    }
}

// The publish-side mix fed from silence (local audio off).
void MixPublishFromSilence(const MediaAudioFrame &frame)
{
    // Kept per thread and reused, so its memory is allocated again only when a frame needs more
    // than the vector already holds.
    static thread_local std::vector<uint8_t> larger;
    // Only the copy's buffer pointer and size are replaced. The sample format and data length stay
    // those of the played-out frame, and that frame's own buffer is left alone.
    MediaAudioFrame copy = frame;
    // For example, 10 ms of 48 kHz 16-bit mono is 480 * 2 = 960 bytes and fits in the fixed
    // 1000-byte buffer; the same in stereo is 1920 bytes and takes the vector. Both are zeroed on
    // each call, since the previous mix may have left samples in them.
    if (frame.uiDataLen <= kPublishMixBuffer) {
        std::memset(g_publishMixBuffer, 0, sizeof(g_publishMixBuffer));
        copy.pBuffer = g_publishMixBuffer;
        copy.uiBufferLen = kPublishMixBuffer;
    } else {
        larger.assign(frame.uiDataLen, 0);
        copy.pBuffer = larger.data();
        copy.uiBufferLen = frame.uiDataLen;
    }
    Mix(kPublishSide, &copy);
}

// Finds the stream a decoded frame belongs to by its ssrc. Entries not in use are skipped because
// they may still hold an old ssrc. The result points into the block and is null when nothing
// matches.
const MediaCtrlDownStream *VideoDownStream(const MediaCtrlCbBlock &block, uint32_t ssrc)
{
    for (const MediaCtrlDownStream &s : block.downStreams) {
        if (s.inUse != 0 && s.ssrc == ssrc) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

void MediaCtrlSetRawDataCallback(MediaCtrlRawDataCallback callback)
{
    g_rawDataCallback.store(callback, std::memory_order_release);
}

MediaCtrlRawDataCallback MediaCtrlGetRawDataCallback(void)
{
    return g_rawDataCallback.load(std::memory_order_acquire);
}

// Video settings go either to the block or, without one, to g_pending. Audio settings go to
// g_pending in both cases and also to the block if there is one. A media type other than 0 or 1
// changes nothing and still returns OK, and a refused registration is only logged, with the
// switches staying stored.
uint32_t MediaCtrlSetMediaProcessEnableProc(MediaCtrlCbBlock *block, const void *settingsIn)
{
    if (settingsIn == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const auto &settings = *static_cast<const MediaCtrlMediaProcessSettings *>(settingsIn);
    if (settings.mediaType == 1) {
        if (block == nullptr) {
            g_pending.video[kVideoCapture] = settings.value1;
            g_pending.video[kVideoDecoded] = settings.value2;
            g_pending.videoPending = 1;
            return MEDIA_CTRL_OK;
        }
        // The switches must be stored before the registration call, which reads them from the
        // block.
        block->rawDataCfg.mediaProcess[kVideoCapture] = settings.value1;
        block->rawDataCfg.mediaProcess[kVideoDecoded] = settings.value2;
        (void)MediaCtrlSetVideoRawCallbacks(block);
    } else if (settings.mediaType == 0) {
        g_pending.audio[kAudioCapture] = settings.value1;
        g_pending.audio[kAudioPostProcess] = settings.value2;
        g_pending.audio[kAudioMixed] = settings.value3;
        g_pending.audioPending = 1;
        if (block != nullptr) {
            std::memcpy(block->rawDataCfg.rawOut, g_pending.audio, sizeof(g_pending.audio));
            (void)MediaCtrlSetAudioRawCallbacks(block->rawDataCfg);
        }
    }
    return MEDIA_CTRL_OK;
}

// Builds the callback set from the three switches. For example, rawOut {1, 0, 1} registers the
// before-encode and all-stream hooks and passes null for post-process. No session id is filled in,
// unlike in the video variant.
uint32_t MediaCtrlSetAudioRawCallbacks(MediaCtrlRawDataCfg settings)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = kAudioCapsCallbacksMask;
    MediaAudioCallbacks &cb = caps.stAudioCallbacks;
    // All three callbacks are named in the mask even when their pointer is null, so that switching
    // an output off is passed on as well as switching it on.
    cb.uiParamMask = MEDIA_AUDIO_CBK_POST_PROCESS_MASK | MEDIA_AUDIO_CBK_ALL_STREAM_MASK |
                     MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK;
    cb.pfnBeforeEncode = settings.rawOut[kAudioCapture] != 0 ? &MediaCtrlRawDataCaptureFrameOutputHook : nullptr;
    cb.pfnPostProcess = settings.rawOut[kAudioPostProcess] != 0 ? &MediaCtrlRawDataRenderFrameOutputHook : nullptr;
    cb.pfnAllStream = settings.rawOut[kAudioMixed] != 0 ? &MediaCtrlRawDataAudioMixedFrameOutputHook : nullptr;
    RTC_LOG_INF("pfnBeforeEncode: %p, pfnPostProcess :%p, pfnAllStream: %p", reinterpret_cast<void *>(cb.pfnBeforeEncode),
                reinterpret_cast<void *>(cb.pfnPostProcess), reinterpret_cast<void *>(cb.pfnAllStream));
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

// Registers the decoded-frame hook for the block's session, or null when that output is off.
// Captured video takes another path: its hook is placed in g_mediaCfg and not in the caps.
uint32_t MediaCtrlSetVideoRawCallbacks(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = kVideoCapsCallbacksMask;
    caps.stVideoCalbacks.uiParamMask = VIDEO_CBK_DECODE_POSTPROC_OUTPUT_MASK;
    caps.stVideoCalbacks.uiExtDataFormat = kExtDataFormat;
    caps.stVideoCalbacks.pfnDecoderPostProcOutput =
        block->rawDataCfg.mediaProcess[kVideoDecoded] != 0 ? &MediaCtrlRawDataRenderFrameOutputHook : nullptr;
    // The hook is installed here but not removed when the switch is 0. The capture callback checks
    // the switch again for each video frame, so a hook left in place delivers nothing then.
    if (block->rawDataCfg.mediaProcess[kVideoCapture] != 0) {
        g_mediaCfg.rawDataRreProcessVideoFrameOutFun = &MediaCtrlRawDataCaptureFrameOutputHook;
    }
    RTC_LOG_INF("pfnDecoderPostProcOutput:%p", reinterpret_cast<void *>(caps.stVideoCalbacks.pfnDecoderPostProcOutput));
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set video caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

// Registers the callbacks again from the switches already stored in the block; g_pending is not
// consulted.
void MediaCtrlSetAudioRawDataForReJoin(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! blk id:%u", id);
        return;
    }
    (void)MediaCtrlSetAudioRawCallbacks(block->rawDataCfg);
    (void)MediaCtrlSetVideoRawCallbacks(block);
}

void MediaCtrlExtFrameOutAndRawDataConfigInit(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    // The audio flag stays set after this, so a setting given once also reaches the next session's
    // block.
    if (g_pending.audioPending != 0) {
        std::memcpy(block->rawDataCfg.rawOut, g_pending.audio, sizeof(g_pending.audio));
        (void)MediaCtrlSetAudioRawCallbacks(block->rawDataCfg);
    }
    if (g_pending.videoPending != 0) {
        block->rawDataCfg.mediaProcess[kVideoCapture] = g_pending.video[kVideoCapture];
        block->rawDataCfg.mediaProcess[kVideoDecoded] = g_pending.video[kVideoDecoded];
        (void)MediaCtrlSetVideoRawCallbacks(block);
        // Cleared after use: a second session starts without these video values unless they are
        // set again while no block exists.
        g_pending.videoPending = 0;
    }
    RTC_LOG_INF("AudioOutput :%p, videoOutput: %p, dataOutput:%p", reinterpret_cast<void *>(g_mediaCfg.audioFrameOutFun),
                reinterpret_cast<void *>(g_mediaCfg.remoteVideoFrameOutFun),
                reinterpret_cast<void *>(g_mediaCfg.dataFrameOutFun));
    (void)MediaCtrlSetRemoteAudioExtFrameOutProc(block, g_mediaCfg.audioFrameOutFun);
    (void)MediaCtrlSetRemoteVideoExtFrameOutProc(block, 1, g_mediaCfg.remoteVideoFrameOutFun);
    (void)MediaCtrlSetRemoteVideoExtFrameOutProc(block, 2, g_mediaCfg.dataFrameOutFun);
    MediaCtrlApplyExtEncryption(block);
}

// Registers the given callbacks for the block's session in the same before-encode and post-process
// slots that the raw-data outputs use. The all-stream callback is not in the mask. Either function
// may be null, which is passed on as it is.
uint32_t MediaCtrlSetAudioMixingDataProc(MediaCtrlCbBlock *block, MediaFrameCallback captureFunc,
                                         MediaFrameCallback postProcessFunc)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaAudioCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = kAudioCapsCallbacksMask | kAudioCapsDeviceMask;
    caps.stAudioDevice.bExtOutput = 0;
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_POST_PROCESS_MASK | MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK;
    caps.stAudioCallbacks.pfnBeforeEncode = captureFunc;
    caps.stAudioCallbacks.pfnPostProcess = postProcessFunc;
    RTC_LOG_INF("pfnBeforeEncode :%p, pfnPostProcess: %p", reinterpret_cast<void *>(captureFunc),
                reinterpret_cast<void *>(postProcessFunc));
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

void MediaCtrlEnableAudioMixing(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    // The flag is set before the hooks are registered, because the capture callback reads it for
    // each frame to decide whether to mix.
    block->audioMixing = 1;
    (void)MediaCtrlSetAudioUpVqeParam(kUpVqeItem, 0);
    (void)MediaCtrlSetAudioMixingDataProc(block, &MediaCtrlRawDataCaptureFrameOutputHook,
                                          &MediaCtrlRawDataRenderFrameOutputHook);
    (void)MEDIA_UpdateAudioBeforeEncodeCallBack_Caller(block->mediaSessionId);
    RTC_LOG_INF("Enable audio mixing");
}

void MediaCtrlDisableAudioMixing(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    // Only the flag changes. The hooks stay registered, and the capture callback stops mixing once
    // effectsMixing is 0 too.
    block->audioMixing = 0;
    RTC_LOG_INF("Disable audio mixing");
}

// Turns effects mixing on and then sends updated audio parameters for the up stream and after it
// the down stream. If the up parameters cannot be built, the down ones are not tried. A null block
// counts as nothing to do and returns OK.
uint32_t MediaCtrlEnableEffectsMixing(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return MEDIA_CTRL_OK;
    }
    block->effectsMixing = 1;
    (void)MediaCtrlSetAudioMixingDataProc(block, &MediaCtrlRawDataCaptureFrameOutputHook,
                                          &MediaCtrlRawDataRenderFrameOutputHook);
    // Both records start zeroed because both are released below on every path, including the one
    // where the down record was never filled.
    MediaStreamUpdateParam up{};
    MediaStreamUpdateParam down{};
    uint32_t ret = MediaCtrlGetAudioUpStreamPara(&up, block);
    if (ret == 0) {
        // A failed stream update is logged but leaves ret alone; only a failure to build the
        // parameters is returned to the caller.
        if (MEDIA_UpdateStream_Caller(block->mediaSessionId, &up) != 0) {
            RTC_LOG_ERR("call MEDIA_UpdateStream fail");
        }
        ret = MediaCtrlGetAudioDownStreamPara(&down, block, 1);
        if (ret == 0 && MEDIA_UpdateStream_Caller(block->mediaSessionId, &down) != 0) {
            RTC_LOG_ERR("call MEDIA_UpdateStream fail");
        }
    }
    MediaCtrlFreeStreamUpdateBranch(&up);
    MediaCtrlFreeStreamUpdateBranch(&down);
    if (ret != 0) {
        return ret;
    }
    RTC_LOG_INF("Enable effects mixing");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlDisableEffectsMixing(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return MEDIA_CTRL_OK;
    }
    block->effectsMixing = 0;
    RTC_LOG_INF("Disable effects mixing");
    return MEDIA_CTRL_OK;
}

// Handles decoded video and played-out audio. Video needs a block and a known stream, while audio
// is handled without a block and depends on the mixing and raw-output ids. Early returns skip the
// slow-frame check.
uint32_t MediaCtrlRawDataRenderFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame)
{
    if (frame == nullptr) {
        RTC_LOG_ERR("mediaFrame is null!");
        return 1;
    }
    const uint64_t start = NowMs();
    MediaCtrlRawDataFrame raw;
    if (frame->enMediaType == 1) {
        MediaCtrlCbBlock *block = BlockOfSession(sessionId);
        if (block == nullptr) {
            RTC_LOG_ERR("fail to find in-use media ctrl blk! session id:%u", sessionId);
            return 1;
        }
        // With no block id reported for media processing, the frame is dropped as a success before
        // the stream search, so an unknown ssrc is not logged in that case.
        if (MediaCtrlCbGetMediaProcessCbId() == MEDIA_CTRL_CB_ID_NONE) {
            return 0;
        }
        const MediaVideoFrame &video = frame->param.stVideoFrame;
        const MediaCtrlDownStream *stream = VideoDownStream(*block, video.uiSsrc);
        if (stream == nullptr) {
            RTC_LOG_ERR("video stream ssrc=%u not found", video.uiSsrc);
            return 1;
        }
        FillVideo(video, &raw);
        raw.video.streamWidth = stream->width;
        raw.video.streamHeight = stream->height;
        CallRawData(block->roomHandle, stream->userId, kDecodedVideo, &raw);
    } else {
        MediaAudioFrame &audio = frame->param.stAudioFrame;
        if (audio.eFrameType != 0) {
            RTC_LOG_ERR("eFrameType(%d) error", static_cast<int>(audio.eFrameType));
            return 1;
        }
        if (MediaCtrlCbGetMixingCbId() != MEDIA_CTRL_CB_ID_NONE) {
            // Mixing comes before the raw output below, so the application is given the playout
            // buffer after the player's mixing call. The capture callback does it the other way
            // round.
            Mix(kPlayoutSide, &audio);
            // With local audio off, the playout frame sets the pace and the format for the
            // publish-side mix.
            if (g_mediaCfg.localAudioEnabled == 0) {
                MixPublishFromSilence(audio);
            }
        }
        if (MediaCtrlCbGetRawOutCbId() != MEDIA_CTRL_CB_ID_NONE) {
            FillAudio(audio, &raw);
            CallRawData(kRoomHandleNone, nullptr, kPostProcessAudio, &raw);
        }
    }
    WarnIfSlow(start, "media post process elapsed %llu ms");
    return 0;
}

// Handles captured video and audio; both need a block. For audio the order is raw output, then
// mixing, then the mute step, so the application receives the captured samples before the player
// is mixed in.
uint32_t MediaCtrlRawDataCaptureFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame)
{
    MediaCtrlCbBlock *block = BlockAndFrame(sessionId, frame, "session id");
    if (block == nullptr) {
        return 1;
    }
    const uint64_t start = NowMs();
    MediaCtrlRawDataFrame raw;
    if (frame->enMediaType == 1) {
        // Only the value 1 delivers frames, though registration accepts any non-zero value.
        if (block->rawDataCfg.mediaProcess[kVideoCapture] != 1) {
            return 0;
        }
        FillVideo(frame->param.stVideoFrame, &raw);
        CallRawData(block->roomHandle, nullptr, kCapturedVideo, &raw);
    } else {
        MediaAudioFrame &audio = frame->param.stAudioFrame;
        if (block->rawDataCfg.rawOut[kAudioCapture] == 1) {
            // The frame type is checked only when raw capture output is on; otherwise the frame
            // goes straight to the mixing step.
            if (audio.eFrameType != 0) {
                RTC_LOG_ERR("audio eFormat(%d) error", static_cast<int>(audio.eFrameType));
                return 1;
            }
            FillAudio(audio, &raw);
            CallRawData(block->roomHandle, nullptr, kCapturedAudio, &raw);
        }
        // Audio-file mixing and effects mixing share one player call, so the frame is mixed once
        // even when both are on.
        if (block->audioMixing != 0 || block->effectsMixing != 0) {
            Mix(kPublishSide, &audio);
        }
        // Runs last so that it acts on the buffer after mixing, and it does not depend on the
        // mixing flags.
        if (GetPlayerCurrentState(kDefaultPlayer) == kPlayerPaused) {
            (void)FillMuteData(kPublishSide, &audio);
        }
    }
    WarnIfSlow(start, "media pre process elapsed %llu ms");
    return 0;
}

uint32_t MediaCtrlRawDataAudioMixedFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame)
{
    MediaCtrlCbBlock *block = BlockAndFrame(sessionId, frame, "blk id");
    if (block == nullptr) {
        return 1;
    }
    // A frame of another type is passed over silently with result 0, whereas the render callback
    // logs it and returns 1.
    if (frame->param.stAudioFrame.eFrameType == 0) {
        MediaCtrlRawDataFrame raw;
        FillAudio(frame->param.stAudioFrame, &raw);
        CallRawData(block->roomHandle, nullptr, kMixedAudio, &raw);
    }
    return 0;
}

// The media layer's callback type returns nothing, so this and the two hooks below drop the
// result; errors show up only in the log.
void MediaCtrlRawDataRenderFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame)
{
    (void)MediaCtrlRawDataRenderFrameOutputCallback(sessionId, frame);
}

void MediaCtrlRawDataCaptureFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame)
{
    (void)MediaCtrlRawDataCaptureFrameOutputCallback(sessionId, frame);
}

void MediaCtrlRawDataAudioMixedFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame)
{
    (void)MediaCtrlRawDataAudioMixedFrameOutputCallback(sessionId, frame);
}

}  // extern "C"
