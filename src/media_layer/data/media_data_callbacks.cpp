// The video engine's packet callbacks, messages and frame hooks for the
// screen-share object (see media_data_callbacks.h).
#include "media_layer/data/media_data_callbacks.h"

#include "media_layer/data/media_data.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/engine/media_video_engine_callbacks.h"

namespace {

CRTCData *DataOf(uint64_t userId)
{
    return reinterpret_cast<CRTCData *>(static_cast<uintptr_t>(userId));
}

CRTCVideoDownStream *DownStreamOf(uint64_t userId)
{
    return reinterpret_cast<CRTCVideoDownStream *>(static_cast<uintptr_t>(userId));
}

// The data object owning a down stream, or null (logged).
CRTCData *OwnerOf(uint64_t userId, const char *what)
{
    CRTCVideoDownStream *stream = DownStreamOf(userId);
    if (stream == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "%s: no down stream", what);
        return nullptr;
    }
    auto *owner = static_cast<CRTCData *>(stream->Owner());
    if (owner == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "%s: down stream(ssrc:%u) has no owner", what, stream->Ssrc());
    }
    return owner;
}

}  // namespace

int32_t DataUpStreamSendProcCallback(uint64_t owner, int32_t kind, const void *data, int32_t length, int32_t)
{
    if (owner == 0 || data == nullptr || length <= 0) {
        return 0;
    }
    CRTCData *share = DataOf(owner);
    const auto *packet = static_cast<const uint8_t *>(data);
    if (kind == 0) {
        return share->DataRtpSendProc(packet, static_cast<uint32_t>(length));
    }
    return share->DataRtcpSendProc(nullptr, packet, static_cast<uint32_t>(length));
}

int32_t DataDownStreamSendProcCallback(uint64_t stream, int32_t kind, const void *data, int32_t length, int32_t)
{
    CRTCData *owner = stream != 0 ? OwnerOf(stream, "DataDownStreamSendProcCallback") : nullptr;
    if (owner == nullptr || data == nullptr || length <= 0 || kind == 0) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "DataDownStreamSendProcCallback: packet of %d dropped", length);
        return 0;
    }
    return owner->DataRtcpSendProc(DownStreamOf(stream), static_cast<const uint8_t *>(data),
                                   static_cast<uint32_t>(length));
}

void DataNotifyMsgProcCallback(uint64_t userId, int32_t msgType, const void *data)
{
    switch (msgType) {
        case VME_V_MSG_IDR_REQUEST: {
            CRTCData *owner = userId != 0 ? OwnerOf(userId, "VME_V_MSG_IDR_REQUEST") : nullptr;
            if (owner != nullptr) {
                const uint64_t count = owner->AddKeyFrameRequest();
                if ((count - 1) % 100 == 0) {
                    MEDIA_LOGI(MEDIA_MODULE_DATA, "NotifyFromVme VME_V_MSG_IDR_REQUEST:%llu",
                               static_cast<unsigned long long>(count));
                }
            }
            return;
        }
        case VME_V_MSG_CAMERA_CHANGED:
        case VME_V_MSG_CAPTURE_FAIL:
        case VME_V_MSG_IDR_RECIEVE:
        case VME_V_MSG_LOG_REPORT:
            // Engine-wide messages: the same handling as the camera
            // object's (they do not reach the owner).
            NotifyMsgProcCallback(0, msgType, data);
            return;
        default:
            MEDIA_LOGI(MEDIA_MODULE_DATA, "data stream message %d of user %llu", msgType,
                       static_cast<unsigned long long>(userId));
            return;
    }
}

void DataDecoderOutputCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "DataDecoderOutputCallback: no user or frame");
        return;
    }
    CRTCData *owner = OwnerOf(userId, "DataDecoderOutputCallback");
    if (owner == nullptr) {
        return;
    }
    const MediaFrameCallback fn = owner->DecoderOutputCb();
    if (fn == nullptr) {
        return;
    }
    MediaRawFrame frame;
    MediaRawFrameFromHook(MEDIA_STREAM_DATA, data, DownStreamOf(userId)->Ssrc(), &frame);
    fn(owner->SessionId(), &frame);
}

void DataDecryptBeforeDecoderCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "DataDecryptBeforeDecoderCallback: no user or frame");
        return;
    }
    CRTCData *owner = OwnerOf(userId, "DataDecryptBeforeDecoderCallback");
    const MediaFrameCallback fn = owner != nullptr ? owner->DecryptBeforeDecoderCb() : nullptr;
    if (fn != nullptr) {
        VideoCallFrameCoder(fn, owner->SessionId(), MEDIA_STREAM_DATA, DownStreamOf(userId)->Ssrc(), data,
                            "DataDecryptBeforeDecoderCallback");
    }
}

void DataEncryptAfterEncoderCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    if (userId == 0 || data == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "DataEncryptAfterEncoderCallback: no user or frame");
        return;
    }
    CRTCData *share = DataOf(userId);
    const MediaFrameCallback fn = share->EncryptAfterEncoderCb();
    if (fn != nullptr) {
        VideoCallFrameCoder(fn, share->SessionId(), MEDIA_STREAM_DATA, 0, data, "DataEncryptAfterEncoderCallback");
    }
}
