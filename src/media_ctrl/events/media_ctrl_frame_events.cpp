// Media control: stream, render and first-frame events.
#include "media_ctrl/events/media_ctrl_frame_events.h"

#include <atomic>
#include <cstring>

#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Turns media-layer events about single streams into service reports. Most handlers find the
// session's control block, fill a zeroed record or an elapsed time and pass it to the notifier.
// Fields in the block remember what was already reported or last seen, such as the first
// screen-share decode and the voice-activated stream id. The two atomics here belong to the whole
// process, not to a session: the replaceable clock behind the elapsed times, and the microphone
// failure mark, which holds back the first-audio report until capture works again.
std::atomic<MediaCtrlEventClockFunc> g_clock{nullptr};
std::atomic<uint32_t> g_captureFailing{0};

// The media layer's local audio states and errors of event 17.
constexpr uint32_t kMediaStateSending = 1;
constexpr uint32_t kMediaStateFailed = 3;
// Clears the failure mark only when it comes with the capture device type, unlike the sending
// state, which clears it for any device type.
constexpr uint32_t kMediaStateRecovered = 4;
// Device errors start at 5 (the engine's device codes mapped); lower ones
// are the up stream's own update failures.
constexpr uint32_t kFirstDeviceError = 5;
constexpr uint32_t kCaptureDevice = 1;

MediaCtrlCbBlock *BlockOfSession(uint32_t sessionId)
{
    // Starts as null, so a lookup that finds nothing and leaves the output alone still reads as
    // "no block" to the callers.
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    return block;
}

int32_t RoomHandle(const MediaCtrlCbBlock &block)
{
    return static_cast<int32_t>(block.roomHandle);
}

// The block of a decode event's session; null (logged with the decode
// handler's messages) without a payload or a block.
MediaCtrlCbBlock *DecodeBlock(uint32_t sessionId, bool hasPayload)
{
    // Takes a flag instead of the payload because two handlers with different record types share
    // this check. The payload is tested first, so an event without one is refused before any block
    // lookup.
    if (!hasPayload) {
        RTC_LOG_ERR("MediaCtrlMediaDecodeSuccProc input param err");
        return nullptr;
    }
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlMediaDecodeSuccProc Get block fail");
    }
    return block;
}

// 1 when the SSRC lies in the negotiated screen-share receive range.
bool IsAuxSsrc(const MediaCtrlCbBlock &block, uint32_t ssrc)
{
    // Both ends belong to the range: with a range of 100 to 103, SSRCs 100 and 103 match and 104
    // does not. Without the screen-share capability the range is ignored and the answer is false.
    return block.auxCapable != 0 && ssrc >= block.negotiated.aux.receiveSsrcBegin &&
           ssrc <= block.negotiated.aux.receiveSsrcEnd;
}

// Zeroes the whole record first, because it is handed on by address and size and the fields not
// set here must read 0. The SSRC, stream id and screen-share flag are left to the caller; the
// camera branch of the decode handler leaves them at 0.
void FillDecodeInfo(const MediaCtrlCbBlock &block, uint32_t ssrc, uint32_t width, uint32_t height,
                    MediaCtrlVideoDecodeInfo *info)
{
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    MediaCtrlGetUserIdFromSsrc(&block, ssrc, info->userId, sizeof(info->userId), &info->streamType);
    info->width = width;
    info->height = height;
}

// The first-audio flag is shared with the media send thread.
std::atomic_ref<uint32_t> FirstAudioFlag(MediaCtrlCbBlock &block)
{
    // The block's field is a plain integer. While another thread may touch it, each access has to
    // go through an atomic_ref like this one, or the accesses race.
    return std::atomic_ref<uint32_t>(block.firstAudioSentReported);
}

}  // namespace

extern "C" {

void MediaCtrlSetEventClock(MediaCtrlEventClockFunc clock)
{
    g_clock.store(clock);
}

uint64_t MediaCtrlEventNowMs(void)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // swaps the clock in between.
    const MediaCtrlEventClockFunc clock = g_clock.load();
    return clock != nullptr ? clock() : KAVO_GetTimeMs();
}

uint32_t MediaCtrlMediaDecodeSuccProc(uint32_t sessionId, const MediaDecodeSuccessInfo *info)
{
    RTC_LOG_INF("MediaCtrlMediaDecodeSuccProc enter, sessionId[%u]", sessionId);
    MediaCtrlCbBlock *block = DecodeBlock(sessionId, info != nullptr);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlVideoDecodeInfo decoded;
    FillDecodeInfo(*block, info->uiSsrc, info->uiWidth, info->uiHeight, &decoded);
    // Screen share and camera part here. A screen share sends the decode report once, guarded by
    // the block's flag; a camera stream sends the size report on each decode event and never
    // touches that flag.
    if (IsAuxSsrc(*block, info->uiSsrc)) {
        // The first decode of a screen share is reported once per watch.
        if (block->firstDecodeReported != 0) {
            return MEDIA_CTRL_OK;
        }
        decoded.isAux = 1;
        decoded.ssrc = info->uiSsrc;
        MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_DECODE_SUCCESS, RoomHandle(*block), 0, &decoded, sizeof(decoded));
        block->firstDecodeReported = 1;
        return MEDIA_CTRL_OK;
    }
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_VIDEO_SIZE, RoomHandle(*block), 0, &decoded, sizeof(decoded));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlMediaStreamIdChangedProc(uint32_t sessionId, const MediaStreamIdChangeInfo *info)
{
    RTC_LOG_INF("MediaCtrlMediaStreamIdChangedProc enter, sessionId[%u]", sessionId);
    MediaCtrlCbBlock *block = DecodeBlock(sessionId, info != nullptr);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlVideoDecodeInfo decoded;
    FillDecodeInfo(*block, info->uiSsrc, info->uiWidth, info->uiHeight, &decoded);
    decoded.ssrc = info->uiSsrc;
    decoded.streamId = info->ulStreamId;
    decoded.isAux = IsAuxSsrc(*block, info->uiSsrc) ? 1U : 0U;
    uint64_t held = 0;
    MediaCtrlGetStreamIdFromSsrc(block, info->uiSsrc, &held);
    // Reported only if the block already holds this very stream id for the SSRC. If it holds 7 and
    // the event says 9, or it holds nothing (0), the event is dropped and the result is still 0.
    // The once-per-watch flag of the decode handler is neither read nor set here.
    if (held != 0 && held == info->ulStreamId) {
        MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_DECODE_SUCCESS, RoomHandle(*block), 0, &decoded, sizeof(decoded));
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlVoiceActivatedVideoStreamIdChanged(uint32_t sessionId, const MediaStreamIdChangeInfo *info)
{
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr || info == nullptr) {
        RTC_LOG_ERR("MediaCtrlVoiceActivatedVideoStreamIdChanged Get block fail, sessionId[%u]", sessionId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_DBG("MediaCtrlVoiceActivatedVideoStreamIdChanged videoStreamIdInfo uiSsrc:%u, ulStreamId:%llu",
                info->uiSsrc, static_cast<unsigned long long>(info->ulStreamId));
    // A repeated id ends here with 0, before the search for the view, so result 21 can only come
    // from an id that differs from the stored one.
    if (info->ulStreamId == block->voiceActivatedStreamId) {
        RTC_LOG_DBG("MediaCtrlVoiceActivatedVideoStreamIdChanged lastVoiceActivatedStreamId not changed!");
        return MEDIA_CTRL_OK;
    }
    const MediaCtrlDownStream *view = nullptr;
    for (const MediaCtrlDownStream &stream : block->downStreams) {
        // Comparing up to the full field size includes the terminator, so only the exact id "0"
        // matches; "01" does not. The first match is used.
        if (strncmp(stream.userId, MEDIA_CTRL_VOICE_VIEW_USER, sizeof(stream.userId)) == 0) {
            view = &stream;
            break;
        }
    }
    if (view == nullptr) {
        RTC_LOG_DBG("not found the userId 0, no in voice activated!");
        return MEDIA_CTRL_ERR_NO_VOICE_VIEW;
    }
    // The id is remembered only when the event is for the view's own SSRC. Storing it for another
    // stream would make the check above swallow a later genuine change to the same id.
    if (info->uiSsrc == view->ssrc) {
        block->voiceActivatedStreamId = info->ulStreamId;
        uint64_t streamId = info->ulStreamId;
        MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_VOICE_ACTIVATED, RoomHandle(*block), 0, &streamId,
                                 sizeof(streamId));
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRenderStateChanged(uint32_t sessionId, const MediaDecodeSuccessInfo *info)
{
    RTC_LOG_INF(" MediaCtrlRenderStateChanged enter ");
    if (info == nullptr) {
        RTC_LOG_ERR("MediaCtrlRenderStateChanged input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlRenderStateChanged Get block fail, sessionId[%u]", sessionId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlRenderInfo render;
    uint32_t streamType = 0;
    (void)memset_s(&render, sizeof(render), 0, sizeof(render));
    MediaCtrlGetUserIdFromSsrc(block, info->uiSsrc, render.userId, sizeof(render.userId), &streamType);
    const bool isAux = block->auxDownStream.inUse != 0 && block->auxDownStream.ssrc == info->uiSsrc;
    // The index lookup returns MEDIA_CTRL_DOWN_STREAMS or more when no down stream has the user.
    // The screen share is kept outside that array, so it is matched by its SSRC instead.
    if (MediaCtrlGetDownStreamIndexByUserId(block->downStreams, render.userId) < MEDIA_CTRL_DOWN_STREAMS || isAux) {
        MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_RENDER, RoomHandle(*block), 0, &render, sizeof(render));
        return MEDIA_CTRL_OK;
    }
    RTC_LOG_ERR("MediaCtrlRenderStateChanged userid is not exist ");
    return MEDIA_CTRL_ERR_PARAM;
}

// Matches by SSRC, not by position, so the table may list the layers in another order than the up
// streams. An up stream that the table doesn't mention keeps its old status.
void MediaCtrlUpdateUpStreamFlags(const MediaUpStreamReport *report, MediaCtrlUpStream *upStreams)
{
    if (report == nullptr || upStreams == nullptr) {
        return;
    }
    const MediaUpStreamTbl &table = report->stUpStreamTbl;
    // The table's own count is capped at the array size, so a larger number in the report can't
    // lead the loop past the last entry.
    const uint32_t count = table.uiTableNum < MEDIA_SVC_LAYERS ? table.uiTableNum : MEDIA_SVC_LAYERS;
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        for (uint32_t j = 0; j < count; ++j) {
            if (table.astSvcResolutionTable[j].uiSsrc == upStreams[i].ssrc) {
                // Only the low byte is kept: a status of 0x0102 is stored as 2. The first table
                // entry with the SSRC decides.
                upStreams[i].status = static_cast<uint8_t>(table.astSvcResolutionTable[j].usStatus & 0xFFU);
                break;
            }
        }
    }
}

uint32_t MediaCtrlUpStreamFlagsChanged(const MediaCtrlUpStream *before, const MediaCtrlUpStream *after)
{
    if (before == nullptr || after == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        for (uint32_t j = 0; j < MEDIA_CTRL_UP_STREAMS; ++j) {
            // Only the first entry with the same SSRC is compared. An SSRC that is missing from
            // the second array doesn't count as a change.
            if (after[j].ssrc == before[i].ssrc) {
                if (after[j].status != before[i].status) {
                    return 1;
                }
                break;
            }
        }
    }
    return 0;
}

uint32_t MediaCtrlMediaUpStreamMsgProc(uint32_t sessionId, const MediaUpStreamReport *report)
{
    if (report == nullptr) {
        RTC_LOG_ERR("MediaCtrlMediaUpStreamMsgProc input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlMediaDecodeSuccProc Get block fail, SessionId: %u", sessionId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The flags are updated in place, so the old state has to be copied before the update for the
    // comparison to see a difference. The comparison only decides about the debug line; the new
    // flags stay stored either way.
    MediaCtrlUpStream before[MEDIA_CTRL_UP_STREAMS];
    (void)memcpy_s(before, sizeof(before), block->upStreams, sizeof(block->upStreams));
    MediaCtrlUpdateUpStreamFlags(report, block->upStreams);
    if (MediaCtrlUpStreamFlagsChanged(before, block->upStreams) == 0) {
        RTC_LOG_DBG("don't need to send stream notify");
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlFirstLocalVideoFrame(uint32_t sessionId)
{
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block fail!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Zero means no start time was recorded. Going on would report the whole clock value as the
    // elapsed time.
    if (block->localVideoStartTime == 0) {
        RTC_LOG_INF("room[%s] localVideoStartTime is 0!", block->roomId);
        return MEDIA_CTRL_OK;
    }
    // Elapsed milliseconds: a start of 1000 and a clock of 1250 give 250. The cast keeps the low
    // 32 bits, enough for about 49 days.
    const auto elapsed = static_cast<uint32_t>(MediaCtrlEventNowMs() - block->localVideoStartTime);
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_FIRST_LOCAL_VIDEO, elapsed, nullptr, 0);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlFirstRemoteAudioDecoded(uint64_t value)
{
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_FIRST_REMOTE_AUDIO, 0, &value, sizeof(value));
    return MEDIA_CTRL_OK;
}

void MediaCtrlNotifyAudioFrameSend(uint32_t sessionId)
{
    MediaCtrlCbBlock *block = BlockOfSession(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block by mediaSessionId[%u] fail, mediaCtrlCbBlock == NULL!", sessionId);
        return;
    }
    // Leaves without setting the first-audio flag while the microphone fails, so a later frame can
    // still claim the report. A missing start time below leaves the flag untouched for the same
    // reason.
    if (FirstAudioFlag(*block).load() != 0 || g_captureFailing.load() != 0) {
        return;
    }
    const uint64_t start = std::atomic_ref<uint64_t>(block->localAudioStartTime).load();
    if (start == 0) {
        RTC_LOG_INF("Room[%s] no first local audio start time, time == 0", block->roomId);
        return;
    }
    // Only the thread that sets the flag reports.
    uint32_t expected = 0;
    // The early test of the flag is only a shortcut; this exchange decides. If two threads both
    // read 0 there, one changes 0 to 1 and goes on, and the other finds 1 and returns.
    if (!FirstAudioFlag(*block).compare_exchange_strong(expected, 1)) {
        return;
    }
    const auto elapsed = static_cast<uint32_t>(MediaCtrlEventNowMs() - start);
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO, elapsed, nullptr, 0);
}

// For capture device type 1, state 3 with error 5 sets the mark, while state 3 with error 4
// matches neither branch and leaves it as it was. State 4 clears it for device type 1 only, state
// 1 for any type.
void MediaCtrlTrackLocalCapture(uint32_t state, uint32_t error, uint32_t deviceType)
{
    const bool capture = deviceType == kCaptureDevice;
    if (state == kMediaStateFailed && capture && error >= kFirstDeviceError) {
        // The exchange returns the previous value, so the warning is logged only when the mark
        // goes from 0 to 1, not on each repeated failure.
        if (g_captureFailing.exchange(1) == 0) {
            RTC_LOG_WARN("local capture device failing, error:%u", error);
        }
    } else if (state == kMediaStateSending || (state == kMediaStateRecovered && capture)) {
        if (g_captureFailing.exchange(0) != 0) {
            RTC_LOG_INF("local capture device works again");
        }
    }
}

uint32_t MediaCtrlLocalCaptureFailing(void)
{
    return g_captureFailing.load();
}

void MediaCtrlResetLocalCapture(void)
{
    g_captureFailing.store(0);
}

}  // extern "C"
