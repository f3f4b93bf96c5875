// Posting of the main video object's work to "RTCV-Process" and the
// dispatch of the video messages there.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media_layer/data/media_data.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg_records.h"
#include "media_layer/video/media_video.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_view_refs.h"
#include "support/securec.h"

namespace {

// Carries work for a CRTCVideo object over to the video thread. VideoSendAsynMsg packs the
// object's address and a copy of the record into one body and posts it with a reference held on
// the object. On arrival RTCVideoProcessMsg routes by id, ProcessVideoMsg recovers the object, and
// HandleMsg reads the record back and calls the matching method. ProcessVideoMsg then returns the
// reference, so the object outlives its queued messages. An id must be in this table and in a
// GroupOf range to be handled.
constexpr MediaMsgName kNames[] = {
    {MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, "MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM"},
    {MEDIA_MSG_ASYN_VIDEO_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM, "MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, "MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO, "MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO, "MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y, "MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y"},
    {MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO, "MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO"},
    {MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY, "MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_INSPECT, "MEDIA_MSG_ASYN_VIDEO_INSPECT"},
    {MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP, "MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP"},
    {MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, "MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP"},
    {MEDIA_MSG_ASYN_VIDEO_REINIT, "MEDIA_MSG_ASYN_VIDEO_REINIT"},
    {MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO, "MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO"},
};

// Gives an id's log name, but also acts as a filter: ProcessVideoMsg takes null as an unknown id
// and never reaches HandleMsg, so a new message needs an entry in kNames as well as a case there.
const char *NameOf(uint32_t id)
{
    return MediaMsgNameOf(kNames, id);
}

template <typename T>
bool ReadRecord(const uint8_t *record, uint32_t length, T *out, uint32_t msgId)
{
    return MediaReadMsgRecord(MEDIA_MODULE_VIDEO, record, length, out, msgId);
}

// The target object and the record of a delivered message; false (logged,
// nothing to release) when either is missing.
bool CheckAndGetParamFromMsg(const MediaMsgHeader *header, const uint8_t *payload, CRTCVideo **video)
{
    // A body shorter than the object pointer area cannot name its target. This test also keeps the
    // subtraction in ProcessVideoMsg from wrapping: with ulPayloadLen equal to
    // VIDEO_MSG_OBJECT_LEN the record length is 0, not a huge unsigned number.
    if (header == nullptr || payload == nullptr || header->ulPayloadLen < VIDEO_MSG_OBJECT_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "ProcessKAVOMsg input para error!");
        return false;
    }
    // The payload is plain bytes with no promised alignment, so the address is copied out instead
    // of read through a cast pointer.
    std::memcpy(video, payload, sizeof(*video));
    if (*video == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pVideo is null!");
        return false;
    }
    return true;
}

// The group of an id: 31-40 streams, 41-50 settings, 51-60 capture,
// 61-70 statistics and TMMBR, 71-79 the rest.
const char *GroupOf(uint32_t id)
{
    // The result only labels the log line and filters ids; it does not choose the handler. For
    // example 53 falls in 51-60 and gives ProcessVideoIOManagerMsg, while 80 passes every range
    // and gives null, which ProcessVideoMsg rejects.
    if (id >= 31 && id <= 40) {
        return "ProcessVideoStreamMsg";
    }
    if (id >= 41 && id <= 50) {
        return "ProcessVideoSetParamMsg";
    }
    if (id >= 51 && id <= 60) {
        return "ProcessVideoIOManagerMsg";
    }
    if (id >= 61 && id <= 70) {
        return "ProcessVideoStatisticMsg";
    }
    if (id >= 71 && id <= 79) {
        return "ProcessVideoOtherMsg";
    }
    return nullptr;
}

}  // namespace

// Copies the record, so the caller may reuse its own at once. Returns 0 when the message is
// posted, MEDIA_ERR_INVALID when it is refused here, or the send's own error code; 0 says nothing
// about how the work turns out. The caller must hold a reference on the object during the call.
uint32_t CRTCVideo::VideoSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void *record,
                                     uint32_t length, uint32_t destination)
{
    // Held to the end of the method, so changing the flag and posting the message are one step: no
    // inspect can slip in behind a close that another thread is posting.
    MediaLockGuard guard(&m_asynMsgMutex);
    // The flag changes when the close or open is posted, not when it is handled. After a close
    // only the inspect and TMMBR resend messages are refused, until the next open; other ids still
    // pass.
    if (msgId == MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM) {
        m_bAsynMsgEnable = 0;
    } else if (msgId == MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM) {
        m_bAsynMsgEnable = 1;
    } else if ((msgId == MEDIA_MSG_ASYN_VIDEO_INSPECT || msgId == MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR) &&
               m_bAsynMsgEnable == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Can't send any asyn msg for CRTCVideo obj has been deleted, ulMsgId=%u",
                   msgId);
        return MEDIA_ERR_INVALID;
    }
    if (length > VIDEO_MSG_RECORD_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "TAINTED_SCALAR fail!");
        return MEDIA_ERR_INVALID;
    }
    std::vector<uint8_t> body;
    try {
        // Zero-filled, so a null record with a length is sent as zeros. A failed allocation
        // becomes an error code, and as no reference has been taken yet nothing has to be undone.
        body.assign(VIDEO_MSG_OBJECT_LEN + length, 0);
    } catch (const std::bad_alloc &) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "mediaNew fail!");
        return MEDIA_ERR_INVALID;
    }
    CRTCVideo *self = this;
    std::memcpy(body.data(), &self, sizeof(self));
    if (length != 0 && record != nullptr) {
        CheckSafeFuncRet("CRTCVideo::VideoSendAsynMsg", "memcpy_s",
                         memcpy_s(body.data() + VIDEO_MSG_OBJECT_LEN, length, record, length), MEDIA_MODULE_VIDEO);
    }
    (void)IncRef();
    // The reference is taken before the send because the video thread may handle the message
    // before this call returns, and would then release a reference that had not been counted yet.
    const uint32_t ret = CMediaMsg::MediaMsgAsynSend(msgId, 0, param1, param2, 0, body.data(),
                                                     static_cast<uint32_t>(body.size()), MEDIA_MSG_APP_VIDEO, 0,
                                                     MEDIA_MSG_APP_VIDEO, destination, MEDIA_MSG_SEND_MODE);
    if (ret != 0) {
        // The message never left: its reference goes again without
        // deleting (the caller still holds one).
        (void)DecRef();
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "post video message %u failed(%u)", msgId, ret);
        return ret;
    }
    return 0;
}

// Ends a message that names an object with one ReleaseVideo, matching the IncRef of
// VideoSendAsynMsg. That holds for unknown ids too; returning early on one would keep the object
// alive for good. Nothing may touch video after the release.
void CRTCVideo::ProcessVideoMsg(const MediaMsgHeader *header, const uint8_t *payload, void *)
{
    CRTCVideo *video = nullptr;
    if (!CheckAndGetParamFromMsg(header, payload, &video)) {
        return;
    }
    const uint32_t id = header->ulMsgID;
    MEDIA_LOGD(MEDIA_MODULE_VIDEO, "Msg ID=0x%x", id);
    const char *group = GroupOf(id);
    const char *name = NameOf(id);
    if (group == nullptr || name == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Error App Msg ID=0x%x", id);
    } else {
        if (id != MEDIA_MSG_ASYN_VIDEO_INSPECT) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ProcessKAVOMsg %s %s MediaId %u", group, name, video->m_uiSessionId);
        }
        // Steps over the object pointer, so handlers see just the record; messages sent without
        // one arrive with length 0.
        video->HandleMsg(id, payload + VIDEO_MSG_OBJECT_LEN, header->ulPayloadLen - VIDEO_MSG_OBJECT_LEN);
    }
    // The message held one reference; the last one deletes the object here,
    // on the video thread.
    video->ReleaseVideo();
}

// Return values are dropped because the poster only ever gets the result of the post. A record
// that cannot be read skips its handler, and each case must read the same type that the sender
// posted.
void CRTCVideo::HandleMsg(uint32_t msgId, const uint8_t *record, uint32_t length)
{
    switch (msgId) {
        case MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM: {
            MediaChanParam chan;
            // The stack copy is wiped once OpenStream returns, so the channel parameters do not
            // linger in memory. A plain memset on a variable about to die may be optimised away.
            if (ReadRecord(record, length, &chan, msgId)) {
                (void)OpenStream(&chan);
                (void)memset_s(&chan, sizeof(chan), 0, sizeof(chan));
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_UPSTREAM: {
            auto table = std::make_unique<MediaSvcResolutionTable>();
            if (ReadRecord(record, length, table.get(), msgId)) {
                (void)UpdateUpStream(table.get());
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM:
            CloseUpStreamEvents();
            break;
        case MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM:
            CloseDownStreamEvents();
            break;
        case MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM: {
            uint32_t ssrc = 0;
            if (ReadRecord(record, length, &ssrc, msgId)) {
                (void)CloseUpStream(ssrc);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM: {
            MediaVideoDownStreamParam down;
            if (ReadRecord(record, length, &down, msgId)) {
                (void)UpdateDownStreams(&down);
                // Only after UpdateDownStreams: dropping the carried references first could free a
                // view before the streams have been updated with it.
                VideoReleaseCarriedViews(MEDIA_MODULE_VIDEO, &down, down.uiStreamNum);
            }
            break;
        }
        case MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS: {
            MediaRemoteStreamStatus status;
            if (ReadRecord(record, length, &status, msgId)) {
                (void)UpdateRmoteStreamStatus(&status);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO: {
            MediaVideoDevice device;
            if (ReadRecord(record, length, &device, msgId)) {
                (void)SetCaptureInfo(&device);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO: {
            MediaVideoLclRender render;
            if (ReadRecord(record, length, &render, msgId)) {
                (void)SetLclRenderInfo(&render);
                // Gives back the reference that SetLclRenderInfo took when it posted the record.
                VideoReleaseCarriedView(MEDIA_MODULE_VIDEO, render.hRenderHandle);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y: {
            uint32_t mirror = 0;
            if (ReadRecord(record, length, &mirror, msgId)) {
                (void)SetAdvancedEncoderConfig(mirror);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO: {
            MediaVideoProcess process;
            if (ReadRecord(record, length, &process, msgId)) {
                (void)SetVideoProcessInfo(&process);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE:
        case MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE: {
            MediaCameraParam camera;
            if (ReadRecord(record, length, &camera, msgId)) {
                (void)(msgId == MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE ? OpenCapture(&camera) : UpdateCapture(&camera));
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE: {
            uint32_t needCallback = 0;
            if (ReadRecord(record, length, &needCallback, msgId)) {
                (void)CloseCapture(needCallback);
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY:
            (void)UpdateCameraCapability();
            break;
        case MEDIA_MSG_ASYN_VIDEO_INSPECT:
            if (m_pVideoStatistcs != nullptr) {
                m_pVideoStatistcs->VideoInspectProcess();
            }
            break;
        case MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP: {
            MediaSrtpParam srtp;
            if (ReadRecord(record, length, &srtp, msgId)) {
                (void)EnableVideoSRTP(&srtp);
                (void)memset_s(&srtp, sizeof(srtp), 0, sizeof(srtp));
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP:
            (void)DisableVideoSRTP();
            break;
        case MEDIA_MSG_ASYN_VIDEO_REINIT: {
            uint32_t mode = 0;
            // The mode travels as an unsigned word and becomes signed again here: 0xFFFFFFFF
            // arrives as -1.
            if (ReadRecord(record, length, &mode, msgId)) {
                (void)ReInitVideoProcess(static_cast<int32_t>(mode));
            }
            break;
        }
        case MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO: {
            MediaVideoExtraInfo extra;
            if (ReadRecord(record, length, &extra, msgId)) {
                (void)SetVideoExtraInfo(&extra);
            }
            break;
        }
        default:
            // 61, 62 and 64: the TMMBR exchange.
            if (!HandleTmmbrMsg(msgId, record, length)) {
                MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Handle Msg 0x%x: unknown video message", msgId);
            }
            break;
    }
}

// Splits one message stream by id: up to and including MEDIA_MSG_LAST_VIDEO_ID goes to CRTCVideo,
// larger ids to CRTCData. A null header takes the video path, where CheckAndGetParamFromMsg logs
// and drops it.
void RTCVideoProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    if (header != nullptr && header->ulMsgID > MEDIA_MSG_LAST_VIDEO_ID) {
        CRTCData::ProcessDataMsg(header, payload, request);
        return;
    }
    CRTCVideo::ProcessVideoMsg(header, payload, request);
}
