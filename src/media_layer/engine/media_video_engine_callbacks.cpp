// The video engine's messages, frame hooks and packet callbacks turned into
// media events, application frames, sent packets and actions of the main
// video object (see media_video_engine_callbacks.h).
#include "media_layer/engine/media_video_engine_callbacks.h"

#include <atomic>
#include <cstring>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_render.h"
#include "support/securec.h"

namespace {

// Received key-frame requests of the process: paces their log line.
std::atomic<uint32_t> g_recvKeyFrameRequests{0};

// One mutex serialises the down streams' RTCP of every video object.
MediaMutex &DownStreamSendMutex()
{
    static MediaMutex mutex;
    return mutex;
}

CRTCVideo *VideoOf(uint64_t userId)
{
    return reinterpret_cast<CRTCVideo *>(static_cast<uintptr_t>(userId));
}

CRTCVideoDownStream *DownStreamOf(uint64_t userId)
{
    return reinterpret_cast<CRTCVideoDownStream *>(static_cast<uintptr_t>(userId));
}

// The owning video object of a down stream, or null (logged).
CRTCVideo *OwnerOf(const CRTCVideoDownStream *stream, const char *what)
{
    if (stream == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "%s: no down stream", what);
        return nullptr;
    }
    auto *owner = static_cast<CRTCVideo *>(stream->Owner());
    if (owner == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "%s: down stream(ssrc:%u) has no owner", what, stream->Ssrc());
    }
    return owner;
}

// Reads a message record of the engine (it may be unaligned).
template <typename T>
bool ReadRecord(const void *data, T *out)
{
    if (data == nullptr) {
        return false;
    }
    std::memcpy(out, data, sizeof(T));
    return true;
}

void RaiseFromOwner(CRTCVideo *owner, uint32_t eventId, void *payload, uint32_t length)
{
    const MediaVideoEventFunc notify = owner->EventCb();
    if (notify != nullptr) {
        (void)notify(eventId, owner->SessionId(), payload, length);
    }
}

void ProcessDecodeSizeChange(uint64_t userId, const void *data)
{
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    CRTCVideo *owner = stream != nullptr ? static_cast<CRTCVideo *>(stream->Owner()) : nullptr;
    VME_V_DECODE_SIZE_INFO size{};
    if (owner == nullptr || !ReadRecord(data, &size)) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "ProcessDecodeSizeChange input is null %llu",
                   static_cast<unsigned long long>(userId));
        return;
    }
    MediaDecodeSuccessInfo info{stream->Ssrc(), size.uiWidth, size.uiHeight};
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "FRAMESIZE_CHANGE_MSG(%d x %d ssrc:%u)", static_cast<int32_t>(info.uiWidth),
               static_cast<int32_t>(info.uiHeight), info.uiSsrc);
    RaiseFromOwner(owner, RTC_MEDIA_NTF_V_DECODE_SUCCESS, &info, sizeof(info));
}

void ProcessKeyFrameRequest(uint64_t userId)
{
    CRTCVideo *owner = userId != 0 ? OwnerOf(DownStreamOf(userId), "VME_V_MSG_IDR_REQUEST") : nullptr;
    if (owner == nullptr) {
        return;
    }
    const uint64_t count = owner->AddKeyFrameRequest();
    if ((count - 1) % 100 == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "NotifyFromVme VME_V_MSG_IDR_REQUEST:%llu", static_cast<unsigned long long>(count));
    }
}

void ProcessStreamIdChange(uint64_t userId, const void *data)
{
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    CRTCVideo *owner = stream != nullptr ? static_cast<CRTCVideo *>(stream->Owner()) : nullptr;
    VME_V_DECODE_SIZE_INFO report{};
    if (owner == nullptr || !ReadRecord(data, &report)) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "ProcessStreamIdChange input is null %u", static_cast<uint32_t>(userId));
        return;
    }
    const uint64_t before = stream->StreamId();
    if (!stream->ChangeStreamId(report.ulStreamID)) {
        return;  // 0, or the id already stored
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ssrc(%u) stream id %llu -> %llu (%u x %u)", stream->Ssrc(),
               static_cast<unsigned long long>(before), static_cast<unsigned long long>(report.ulStreamID),
               report.uiWidth, report.uiHeight);
    MediaStreamIdChangeInfo info{};
    info.uiSsrc = stream->Ssrc();
    info.ulStreamId = report.ulStreamID;
    info.uiWidth = report.uiWidth;
    info.uiHeight = report.uiHeight;
    static_assert(sizeof(info) == 24, "stream-id payload is 24 bytes");
    RaiseFromOwner(owner, MEDIA_EVENT_V_STREAM_ID_CHANGE, &info, sizeof(info));
}

// The render message: the registry tells a local render (its user id is
// the video object); any other handle must be the remote render of the
// down stream that registered the message.
void ProcessRenderMessage(uint64_t userId, const void *data)
{
    VME_V_RENDER_SIZE_INFO msg{};
    if (userId == 0 || !ReadRecord(data, &msg)) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "render message without user or record");
        return;
    }
    auto *handle = reinterpret_cast<VME_V_RENDER_HANDLE>(static_cast<uintptr_t>(msg.ulRenderHandle));
    const CRTCVideoRender *render = handle != nullptr ? CRTCVideoRender::FindByHandle(handle) : nullptr;
    if (render != nullptr && render->RenderType() == VIDEO_RENDER_LOCAL) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "renderID:%p is local", handle);
        CRTCVideo *video = VideoOf(userId);
        uint32_t ms = msg.uiSize;
        RaiseFromOwner(video, MEDIA_EVENT_V_LOCAL_RENDER_START, &ms, sizeof(ms));
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ProcessRenderStartNotify mSecond:%lu", static_cast<unsigned long>(ms));
        return;
    }
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    if (handle == nullptr || render != nullptr || stream->Render().Handle() != handle) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "renderID:%p is invalid", handle);
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "renderID:%p is remote", handle);
    CRTCVideo *owner = OwnerOf(stream, "VME_V_MSG_RENDER_SIZE_CHANGED");
    if (owner == nullptr) {
        return;
    }
    MediaDecodeSuccessInfo info{stream->Ssrc(), msg.uiSize & 0xFFFFU, msg.uiSize >> 16};
    RaiseFromOwner(owner, MEDIA_EVENT_V_RENDER_SIZE_CHANGE, &info, sizeof(info));
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_MSG_RENDER_SIZE_CHANGED(ssrc:%u):(%u x %u)", info.uiSsrc, info.uiWidth,
               info.uiHeight);
}

void ProcessLogReport(const void *data)
{
    const char *texts[2] = {nullptr, nullptr};
    if (!ReadRecord(data, &texts)) {
        return;
    }
    MediaAlarmInfo alarm{};
    alarm.type = VIDEO_ALARM_LOG_REPORT;
    alarm.ssrc = 0;
    alarm.errCode = 0;
    if (texts[0] == nullptr ||
        strcpy_s(alarm.typeDesc, sizeof(alarm.typeDesc), texts[0]) != 0) {
        alarm.typeDesc[0] = '\0';
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "strcpy_s msg key failed");
    }
    if (texts[1] != nullptr) {
        // The information is cut to the field rather than lost.
        const size_t n = strnlen(texts[1], sizeof(alarm.errInfo) - 1);
        std::memcpy(alarm.errInfo, texts[1], n);
        alarm.errInfo[n] = '\0';
    }
    (void)MediaEventNotify(RTC_MEDIA_NTF_V_ALARM, 0, &alarm, sizeof(alarm));
}

enum class DecoderFrame { kDecoded, kRendered };

void HandDecodedFrame(uint64_t userId, VME_V_HOOK_DATA *data, DecoderFrame which)
{
    const char *what = which == DecoderFrame::kDecoded ? "VideoDecoderOutputCallback"
                                                       : "VideoDecoderRenderOutputCallback";
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "%s: no user or frame", what);
        return;
    }
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    CRTCVideo *owner = OwnerOf(stream, what);
    if (owner == nullptr) {
        return;
    }
    const MediaFrameCallback fn =
        which == DecoderFrame::kDecoded ? owner->DecoderOutputCb() : owner->DecoderRenderOutputCb();
    if (fn == nullptr) {
        return;
    }
    MediaRawFrame frame;
    MediaRawFrameFromHook(MEDIA_STREAM_VIDEO, data, stream->Ssrc(), &frame);
    fn(owner->SessionId(), &frame);
}

}  // namespace

void MediaRawFrameFromHook(uint32_t mediaType, const VME_V_HOOK_DATA *data, uint32_t ssrc, MediaRawFrame *frame)
{
    *frame = MediaRawFrame{};
    frame->enMediaType = mediaType;
    MediaVideoFrame &v = frame->param.stVideoFrame;
    v.eFormat = data->eFormat;
    v.uiWidth = data->uiWidth;
    v.uiHeight = data->uiHeight;
    v.pcData = data->pcData;
    v.uiDataLen = data->uiLength;
    v.uiBufferLen = data->uiBufferSize;
    v.uiSsrc = ssrc;
}

// Hands an encoded frame to an encryption function and writes the length
// it left back; a length beyond the buffer would let the engine read past
// it, so the frame is dropped instead.
void VideoCallFrameCoder(MediaFrameCallback fn, uint32_t sessionId, uint32_t mediaType, uint32_t ssrc,
                    VME_V_HOOK_DATA *data, const char *what)
{
    MediaRawFrame frame;
    MediaRawFrameFromHook(mediaType, data, ssrc, &frame);
    MediaVideoFrame &v = frame.param.stVideoFrame;
    fn(sessionId, &frame);
    if (v.uiDataLen > data->uiBufferSize) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "%s: length %u beyond buffer %u, frame dropped", what, v.uiDataLen,
                   data->uiBufferSize);
        data->uiLength = 0;
        return;
    }
    data->uiLength = v.uiDataLen;
}

void NotifyMsgProcCallback(uint64_t userId, int32_t msgType, const void *data)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "NotifyMsgProcCallback: uiUserID:%llu  msgType:%d",
               static_cast<unsigned long long>(userId), msgType);
    switch (msgType) {
        case VME_V_MSG_CAMERA_CHANGED: {
            VME_V_CAMERA_CHANGE_INFO camera{};
            if (ReadRecord(data, &camera)) {
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Capture Name:%.*s, ID:%.*s",
                           static_cast<int>(strnlen(camera.acCaptureName, sizeof(camera.acCaptureName))),
                           camera.acCaptureName,
                           static_cast<int>(strnlen(camera.acCaptureID, sizeof(camera.acCaptureID))),
                           camera.acCaptureID);
            }
            return;
        }
        case VME_V_MSG_CAPTURE_FAIL: {
            MediaLocalStateInfo state{VIDEO_LOCAL_STATE_CAPTURE_FAILED,
                                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))};
            (void)MediaEventNotify(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE, 0, &state, sizeof(state));
            return;
        }
        case VME_V_MSG_FRAMES_SENT_CALLBACK: {
            uint32_t ssrc = 0;
            if (userId == 0 || !ReadRecord(data, &ssrc)) {
                MEDIA_LOGW(MEDIA_MODULE_VIDEO, "pVideo:%p is invalid", reinterpret_cast<void *>(userId));
                return;
            }
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_MSG_FRAMES_SENT_CALLBACK, force close up stream called, ssrc:%d",
                       static_cast<int32_t>(ssrc));
            (void)VideoOf(userId)->CloseUpStream(ssrc);
            return;
        }
        case VME_V_MSG_DECODE_SIZE_CHANGED:
            if (userId != 0) {
                ProcessDecodeSizeChange(userId, data);
            }
            return;
        case VME_V_MSG_IDR_REQUEST:
            ProcessKeyFrameRequest(userId);
            return;
        case VME_V_MSG_IDR_RECIEVE: {
            const uint32_t before = g_recvKeyFrameRequests.fetch_add(1);
            if (before % 50 == 0) {
                MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiUserID:%llu RECV_I_FRAME_REQ_COUNT:%u",
                           static_cast<unsigned long long>(userId), before);
            }
            return;
        }
        case VME_V_MSG_RECV_STREAM_CHANGED:
            if (userId != 0) {
                ProcessStreamIdChange(userId, data);
            }
            return;
        case VME_V_MSG_RENDER_SIZE_CHANGED:
            ProcessRenderMessage(userId, data);
            return;
        case VIDEO_MSG_BITRATE_REPORT: {
            struct {
                uint32_t unused;
                uint32_t kbps;
            } report{};
            if (userId == 0 || !ReadRecord(data, &report)) {
                MEDIA_LOGW(MEDIA_MODULE_VIDEO, "bit-rate report: pVideo:%p is invalid",
                           reinterpret_cast<void *>(userId));
                return;
            }
            CRTCVideo *video = VideoOf(userId);
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Local tmmbr:%u sessionID:%u", report.kbps, video->SessionId());
            uint32_t kbps = report.kbps;
            RaiseFromOwner(video, RTC_MEDIA_NTF_V_LOCAL_TMMBR, &kbps, sizeof(kbps));
            return;
        }
        case VME_V_MSG_LOG_REPORT:
            ProcessLogReport(data);
            return;
        default:
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "unknown:%d", msgType);
            return;
    }
}

void VideoDecoderOutputCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    HandDecodedFrame(userId, data, DecoderFrame::kDecoded);
}

void VideoDecoderRenderOutputCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    HandDecodedFrame(userId, data, DecoderFrame::kRendered);
}

void VideoDecryptBeforeDecoderCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VideoDecryptBeforeDecoderCallback: no user or frame");
        return;
    }
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    CRTCVideo *owner = OwnerOf(stream, "VideoDecryptBeforeDecoderCallback");
    if (owner == nullptr) {
        return;
    }
    const MediaFrameCallback fn = owner->DecryptBeforeDecoderCb();
    if (fn != nullptr) {
        VideoCallFrameCoder(fn, owner->SessionId(), MEDIA_STREAM_VIDEO, stream->Ssrc(), data,
                       "VideoDecryptBeforeDecoderCallback");
    }
}

void VideoEncryptAfterEncoderCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VideoEncryptAfterEncoderCallback: no user or frame");
        return;
    }
    CRTCVideo *video = VideoOf(userId);
    const MediaFrameCallback fn = video->EncryptAfterEncoderCb();
    if (fn != nullptr) {
        VideoCallFrameCoder(fn, video->SessionId(), MEDIA_STREAM_VIDEO, 0, data, "VideoEncryptAfterEncoderCallback");
    }
}

int32_t VideoUpStreamSendProcCallback(uint64_t owner, int32_t kind, const void *data, int32_t length, int32_t)
{
    if (owner == 0 || data == nullptr || length <= 0) {
        return 0;
    }
    CRTCVideo *video = VideoOf(owner);
    const auto *packet = static_cast<const uint8_t *>(data);
    if (kind == 0) {
        return video->VideoRtpSendProc(packet, static_cast<uint32_t>(length));
    }
    return video->VideoRtcpSendProc(0, nullptr, kind, packet, static_cast<uint32_t>(length));
}

int32_t VideoDownStreamSendProcCallback(uint64_t stream, int32_t kind, const void *data, int32_t length, int32_t)
{
    MediaLockGuard guard(&DownStreamSendMutex());
    CRTCVideoDownStream *down = DownStreamOf(stream);
    CRTCVideo *owner = stream != 0 ? OwnerOf(down, "VideoDownStreamSendProcCallback") : nullptr;
    if (owner == nullptr || length <= 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VideoDownStreamSendProcCallback: packet of %d dropped", length);
        return 0;
    }
    return owner->VideoRtcpSendProc(1, down, kind, static_cast<const uint8_t *>(data),
                                    static_cast<uint32_t>(length));
}

uint32_t VideoReceivedKeyFrameRequests(void)
{
    return g_recvKeyFrameRequests.load();
}
