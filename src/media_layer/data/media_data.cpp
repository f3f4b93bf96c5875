// The screen-share object of a session: construction, its messages on
// "RTCV-Process", open and close, SRTP switches and its one up and one down
// stream (see media_data.h).
#include "media_layer/data/media_data.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media_layer/data/media_data_callbacks.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg_records.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer/video/media_video_view_refs.h"
#include "support/securec.h"

namespace {

// Runs the streams of one share in two passes: called off the main video thread, an operation such
// as UpdateUpStream posts its record, and the same method runs again on that thread to do the
// work. DataSendAsynMsg puts the object pointer before the record and takes a reference for the
// message; ProcessDataMsg reads the pointer back, lets HandleMsg dispatch and drops the reference.
// Stream updates and closes that arrive as messages hold m_streamMutex. OpenStream has to come
// before an up stream, as it fills the payload type map that RTCAddUpStream searches.
constexpr uint32_t kFail = MEDIA_ERR_INVALID;
constexpr uint32_t kKeyInterval = 5;
constexpr uint32_t kDataH264PeakRatio = 4;
// The lowest rate of the share's encoder (the floor the session's strategy
// gives the share too); the engine refuses a range without a floor.
constexpr uint32_t kDataMinBitRate = 64;

// Serves as a filter as well as for logging: ProcessDataMsg does not dispatch an id that has no
// name here. A new message needs a row in this table and a case in HandleMsg.
constexpr MediaMsgName kNames[] = {
    {MEDIA_MSG_ASYN_DATA_OPENSTREAM, "MEDIA_MSG_ASYN_DATA_OPENSTREAM"},
    {MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM, "MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM"},
    {MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM, "MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_DATA_UPSTREAM, "MEDIA_MSG_ASYN_DATA_UPSTREAM"},
    {MEDIA_MSG_ASYN_DATA_DOWNSTREAM, "MEDIA_MSG_ASYN_DATA_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR, "MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_DATA_INSPECT, "MEDIA_MSG_ASYN_DATA_INSPECT"},
    {MEDIA_MSG_ASYN_DATA_RESEND_TMMBR, "MEDIA_MSG_ASYN_DATA_RESEND_TMMBR"},
    {MEDIA_MSG_ASYN_DATA_SET_ENCODER_MIRROR_Y, "MEDIA_MSG_ASYN_DATA_SET_ENCODER_MIRROR_Y"},
    {MEDIA_MSG_ASYN_DATA_ENABLE_SRTP, "MEDIA_MSG_ASYN_DATA_ENABLE_SRTP"},
    {MEDIA_MSG_ASYN_DATA_DISABLE_SRTP, "MEDIA_MSG_ASYN_DATA_DISABLE_SRTP"},
};

const char *NameOf(uint32_t id)
{
    return MediaMsgNameOf(kNames, id);
}

// HandleMsg uses *out only after a true result, which is why some of its records can be declared
// without an initial value.
template <typename T>
bool ReadRecord(const uint8_t *record, uint32_t length, T *out, uint32_t msgId)
{
    return MediaReadMsgRecord(MEDIA_MODULE_DATA, record, length, out, msgId);
}

}  // namespace

// Gives null when the object cannot be allocated. A non-null result does not mean that its parts
// exist, as the constructor goes on after a failed allocation.
IMediaVideo *RTCDataCreate(MediaSessionId sessionId)
{
    return new (std::nothrow) CRTCData(sessionId);
}

// Each part is allocated on its own, and a failure leaves a null pointer and a log line instead of
// stopping construction. The other methods therefore test a part before they use it.
CRTCData::CRTCData(uint32_t sessionId) : m_uiSessionId(sessionId)
{
    uiSessionId.store(sessionId);
    m_pVideoDownSream = new (std::nothrow) CRTCVideoDownStream();
    if (m_pVideoDownSream == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "CRTCData m_pVideoDownSream is null");
    }
    m_pVideoUpStream = new (std::nothrow) CRTCVideoUpStream(sessionId);
    if (m_pVideoUpStream == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "CRTCData m_pVideoUpStream is null");
    }
    m_pCapture = new (std::nothrow) CRTCVideoCapture();
    if (m_pCapture == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "CRTCData m_pCapture is null");
    } else {
        m_pCapture->SetOwnerSessionId(sessionId);
    }
    // Comes from calloc, so it starts zeroed and has to go back through std::free, not delete.
    m_pRtcpBlockData = static_cast<rtcpBlockData *>(std::calloc(1, sizeof(rtcpBlockData)));
    if (m_pRtcpBlockData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "CRTCData m_pRtcpBlockData is null");
    }
    m_packets.rtcpSplit.reset(new (std::nothrow) rtcpSRData[VIDEO_RTCP_SPLIT_MAX]);
    // Made last, because it receives this object while the constructor is still running; the
    // streams and the capture are already set by then. The destructor removes it first.
    m_pVideoStatistcs = new (std::nothrow) CRTCVideoStatistcs(this);
    if (m_pVideoStatistcs == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "CRTCData m_pVideoStatistcs is null");
    }
}

CRTCData::~CRTCData()
{
    MEDIA_LOGI(MEDIA_MODULE_DATA, "~CRTCData Enter");
    // The statistics go first: their timer stops before the streams it
    // reads.
    delete m_pVideoStatistcs;
    m_pVideoStatistcs = nullptr;
    // The resend timer refers to this object's stream state, so it stops before the streams are
    // closed and deleted.
    StopTmmbrResendTimer();
    // An Ssrc() of 0 stands for a stream that is not open, here and in the rest of the class, so
    // there is nothing to close.
    if (m_pVideoDownSream != nullptr && m_pVideoDownSream->Ssrc() != 0) {
        (void)m_pVideoDownSream->CloseDownStream();
    }
    if (m_pVideoUpStream != nullptr && m_pVideoUpStream->Ssrc() != 0) {
        m_pVideoUpStream->CloseUpStream();
    }
    delete m_pVideoDownSream;
    m_pVideoDownSream = nullptr;
    delete m_pVideoUpStream;
    m_pVideoUpStream = nullptr;
    // The capture outlives the up stream on purpose of order: RTCAddUpStream hands the stream a
    // plain pointer to m_pCapture, which would dangle if the capture were deleted first.
    if (m_pCapture != nullptr && m_pCapture->CaptureEnabled() != 0) {
        (void)m_pCapture->DisableCapture();
    }
    delete m_pCapture;
    m_pCapture = nullptr;
    std::free(m_pRtcpBlockData);
    m_pRtcpBlockData = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_DATA, "~CRTCData Leave");
}

void CRTCData::Release()
{
    // As for the camera object: the heartbeat thread holds a reference of
    // its own, so it is stopped for good before the session's reference
    // goes.
    RefuseEmptyPacketThread();
    ReleaseData();
}

// Whoever drops the last reference deletes the object, be it Release or ProcessDataMsg after a
// late message. The caller must not touch the object after this call.
void CRTCData::ReleaseData()
{
    if (DecRef() == 0) {
        delete this;
    }
}

// Copies the record into a message and returns 0 once it is queued, or -1 when it is refused. As
// the bytes are copied, the caller may pass the address of a local variable.
int32_t CRTCData::DataSendAsynMsg(uint32_t msgId, const void *record, uint32_t length)
{
    // Held until the send is done, so the bDataAlive test and the queueing are one step. Otherwise
    // an INSPECT could pass the test, lose the processor and be queued behind a CLOSE_UPSTREAM.
    MediaLockGuard guard(&m_asynMsgMutex);
    // Closing the up stream ends the time in which INSPECT and RESEND_TMMBR are accepted, and the
    // next open starts it again. The flag changes when the message is posted, not when it is
    // handled; the other messages pass regardless of it.
    if (msgId == MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM) {
        bDataAlive = 0;
    } else if (msgId == MEDIA_MSG_ASYN_DATA_OPENSTREAM) {
        bDataAlive = 1;
    } else if ((msgId == MEDIA_MSG_ASYN_DATA_INSPECT || msgId == MEDIA_MSG_ASYN_DATA_RESEND_TMMBR) &&
               bDataAlive == 0) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "Can't send any asyn msg for CRTCData obj has been deleted, ulMsgId=%u",
                   msgId);
        return -1;
    }
    // Bounds the length before it is added to VIDEO_MSG_OBJECT_LEN and used as an allocation size.
    if (length > VIDEO_MSG_RECORD_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "TAINTED_SCALAR fail!");
        return -1;
    }
    std::vector<uint8_t> body;
    try {
        // The body is the pointer area followed by the record; a 4-byte mirror flag makes it
        // VIDEO_MSG_OBJECT_LEN + 4 bytes long. It is filled with zeros, so a null record with a
        // non-zero length arrives as zeros.
        body.assign(VIDEO_MSG_OBJECT_LEN + length, 0);
    } catch (const std::bad_alloc &) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "mediaNew fail!");
        return -1;
    }
    CRTCData *self = this;
    // Stores the address itself, not the object. The receiver can use it only because the message
    // holds a reference of its own.
    std::memcpy(body.data(), &self, sizeof(self));
    if (length != 0 && record != nullptr) {
        CheckSafeFuncRet("CRTCData::DataSendAsynMsg", "memcpy_s",
                         memcpy_s(body.data() + VIDEO_MSG_OBJECT_LEN, length, record, length), MEDIA_MODULE_DATA);
    }
    (void)IncRef();
    // The reference is taken ahead of the send, since the video thread may handle the message and
    // drop that reference before this call returns.
    const uint32_t ret = CMediaMsg::MediaMsgAsynSend(msgId, 0, 0, 0, 0, body.data(), static_cast<uint32_t>(body.size()),
                                                     MEDIA_MSG_APP_VIDEO, 0, MEDIA_MSG_APP_VIDEO, VIDEO_MSG_DEST_VIDEO,
                                                     MEDIA_MSG_SEND_MODE);
    if (ret != 0) {
        // The message never left: its reference goes again (the caller
        // still holds one), and the refusal is a failure, not a success.
        (void)DecRef();
        MEDIA_LOGE(MEDIA_MODULE_DATA, "post data message %u failed(%u)", msgId, ret);
        return -1;
    }
    return 0;
}

// Receives the body built by DataSendAsynMsg and turns it back into a method call on the object.
// It is the counterpart that gives back the reference of each message it can read.
void CRTCData::ProcessDataMsg(const MediaMsgHeader *header, const uint8_t *payload, void *)
{
    if (header == nullptr || payload == nullptr || header->ulPayloadLen < VIDEO_MSG_OBJECT_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "ProcessKAVOMsg input para error!");
        return;
    }
    CRTCData *data = nullptr;
    // Copied bytewise rather than read through a cast, because the payload carries no promise of
    // pointer alignment.
    std::memcpy(&data, payload, sizeof(data));
    if (data == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "pVideo is null!");
        return;
    }
    const uint32_t id = header->ulMsgID;
    // An unknown id is only logged, but control still reaches ReleaseData below: the sender took
    // its reference whatever the id was.
    const char *name = NameOf(id);
    if (name == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "Error App Msg ID=0x%x", id);
    } else {
        if (id != MEDIA_MSG_ASYN_DATA_INSPECT) {
            MEDIA_LOGI(MEDIA_MODULE_DATA, "ProcessKAVOMsg %s MediaId %u", name, data->m_uiSessionId);
        }
        data->HandleMsg(id, payload + VIDEO_MSG_OBJECT_LEN, header->ulPayloadLen - VIDEO_MSG_OBJECT_LEN);
    }
    // Has to be the last use of data, since this may be the reference that deletes it.
    data->ReleaseData();
}

// Counts on running on the main video thread. Elsewhere, OpenStream, UpdateUpStream and the other
// two-pass methods would take their posting branch and queue the message again instead of doing
// the work.
void CRTCData::HandleMsg(uint32_t msgId, const uint8_t *record, uint32_t length)
{
    switch (msgId) {
        case MEDIA_MSG_ASYN_DATA_OPENSTREAM: {
            // This stack copy of the channel parameters is wiped after use. memset_s is used
            // because a compiler may drop a plain memset on a variable that is about to go out of
            // scope.
            MediaChanParam chan;
            if (ReadRecord(record, length, &chan, msgId)) {
                (void)OpenStream(&chan);
                (void)memset_s(&chan, sizeof(chan), 0, sizeof(chan));
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM:
            CloseUpStreamEvents();
            break;
        case MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM:
            CloseDownStreamEvents();
            break;
        case MEDIA_MSG_ASYN_DATA_UPSTREAM: {
            MediaUpStreamInfo up;
            if (ReadRecord(record, length, &up, msgId)) {
                (void)UpdateUpStream(&up);
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_DOWNSTREAM: {
            // Held on the heap instead of the stack of the video thread, and freed at the end of
            // the case, after the carried view has been released.
            auto down = std::make_unique<MediaVideoDownStreamParam>();
            if (ReadRecord(record, length, down.get(), msgId)) {
                (void)UpdateDownStream(down.get());
                // The poster retained the view of the one entry it posts.
                VideoReleaseCarriedViews(MEDIA_MODULE_DATA, down.get(), down->uiStreamNum < 1 ? 0U : 1U);
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR: {
            uint32_t kbps = 0;
            if (ReadRecord(record, length, &kbps, msgId)) {
                (void)HandleTMMBRPacket(kbps);
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR: {
            uint32_t kbps = 0;
            if (ReadRecord(record, length, &kbps, msgId)) {
                (void)UpdateDownStreamTmmbr(kbps);
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_INSPECT:
            if (m_pVideoStatistcs != nullptr) {
                m_pVideoStatistcs->DataInspectProcess();
            }
            break;
        case MEDIA_MSG_ASYN_DATA_RESEND_TMMBR: {
            MediaSsrcTmmbr entry{};
            if (!ReadRecord(record, length, &entry, msgId)) {
                break;
            }
            // True only if the queued entry still equals the request on record. If 500 was queued
            // for an SSRC and 800 has since been recorded for it, the bandwidths differ and the
            // old 500 is not sent again.
            bool current = false;
            {
                // The lock covers the comparison alone and is gone before SendTMMBRPacket is
                // called.
                MediaLockGuard guard(&m_tmmbrMutex);
                current = m_lastTmmbr.uiSsrc != 0 && m_lastTmmbr.uiSsrc == entry.uiSsrc &&
                          m_lastTmmbr.uiBandwidth == entry.uiBandwidth && hTmmbrResendTimer != nullptr;
            }
            // An expiry queued before the TMMBN arrived, or before a new
            // TMMBR replaced this one, sends nothing.
            if (!current) {
                // Counts the expiries that were dropped here.
                m_uiStaleResends.fetch_add(1);
                MEDIA_LOGI(MEDIA_MODULE_DATA, "resend tmmbr skipped: answered or replaced");
                break;
            }
            SendTMMBRPacket(entry, 0);
            MEDIA_LOGI(MEDIA_MODULE_DATA, "resend tmmbr ok!");
            break;
        }
        case MEDIA_MSG_ASYN_DATA_SET_ENCODER_MIRROR_Y: {
            uint32_t mirror = 0;
            if (ReadRecord(record, length, &mirror, msgId)) {
                (void)SetAdvancedEncoderConfig(mirror);
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_ENABLE_SRTP: {
            // Wiped after use like the channel parameters above, so the SRTP settings do not stay
            // behind on the stack.
            MediaSrtpParam srtp;
            if (ReadRecord(record, length, &srtp, msgId)) {
                (void)EnableDataSRTP(&srtp);
                (void)memset_s(&srtp, sizeof(srtp), 0, sizeof(srtp));
            }
            break;
        }
        case MEDIA_MSG_ASYN_DATA_DISABLE_SRTP:
            (void)DisableDataSRTP();
            break;
        default:
            MEDIA_LOGE(MEDIA_MODULE_DATA, "Error App Msg ID=0x%x", msgId);
            break;
    }
}

// Takes no detour through the message queue: the frame goes to the capture on the thread that
// delivers it.
uint32_t CRTCData::CaptureInput(MediaRawFrame *frame)
{
    if (frame == nullptr || m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    return m_pCapture->InputExternData(&frame->param.stVideoFrame);
}

// The calling thread stores the negotiated values and posts the whole record; the video thread
// then sets up the capture and starts the periodic work. A 0 on the calling thread means that the
// message was queued, not that the open is finished.
uint32_t CRTCData::OpenStream(const MediaChanParam *chanParam)
{
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>Open stream error, pstChanParam is null");
        return kFail;
    }
    const MediaVideoChanParam &video = chanParam->chan.stVideoChanParam;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        uiMaxBandwidth = chanParam->uiBandwidth;
        // A bandwidth of 2000 with a uiBWEBandwidth of 1500 caps the down stream at 1500; with a
        // uiBWEBandwidth of 0 the cap is 2000.
        uiDownTmmbrCap = video.uiBWEBandwidth != 0 ? video.uiBWEBandwidth : uiMaxBandwidth;
        // The count comes from the caller, so it is cut to the length of the parameter array
        // before the loop indexes with it.
        const uint16_t encCount =
            video.usEncPtNum < MEDIA_VIDEO_CODEC_PARAMS ? video.usEncPtNum : MEDIA_VIDEO_CODEC_PARAMS;
        for (uint16_t i = 0; i < encCount; ++i) {
            // Keyed by protocol: when two entries name the same protocol, the later payload type
            // replaces the earlier one.
            m_mapEncTypeToPt[video.astEncParamsArry[i].enProType] = video.astEncParamsArry[i].usPt;
        }
        m_uiSendSSRCStart = video.stSvcSendSsrcRange.uiSendSsrcStart;
        m_uiSendSSRCEnd = video.stSvcSendSsrcRange.uiSendSsrcEnd;
        const uint16_t decCount =
            video.usDecPtNum < MEDIA_VIDEO_CODEC_PARAMS ? video.usDecPtNum : MEDIA_VIDEO_CODEC_PARAMS;
        for (uint16_t i = 0; i < decCount; ++i) {
            // m_decPts and m_decProtocols are parallel arrays, and index i has to mean the same
            // decoder in both. Entry 0 matters most, as its protocol also decides what
            // RTCAddUpStream encodes with.
            m_decPts[i] = video.astDecParamsArry[i].usPt;
            m_decProtocols[i] = static_cast<uint16_t>(video.astDecParamsArry[i].enProType);
        }
        m_decPtNum = decCount;
        // Both flags stay 0 until the matching close message has been handled, which sets them to
        // 1.
        bDownStreamClosed.store(0);
        bUpStreamClosed.store(0);
        MEDIA_LOGI(MEDIA_MODULE_DATA,
                   "Send Msg MEDIA_MSG_ASYN_DATA_OPENSTREAM m_uiSendSSRCStart %d m_uiSendSSRCEnd %d",
                   static_cast<int32_t>(m_uiSendSSRCStart), static_cast<int32_t>(m_uiSendSSRCEnd));
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_OPENSTREAM, chanParam, sizeof(*chanParam)) == 0 ? 0 : kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_OPENSTREAM");
    MarkAsDataObject();
    if (m_pCapture != nullptr) {
        const MediaVideoCodecParam &enc = video.astEncParamsArry[0];
        // The capability is set only when width, height and frame rate are all known. If one is 0,
        // the capture keeps what it had, and RTCAddUpStream may later read its frame rate from
        // there.
        if (enc.ulWidth != 0 && enc.ulHeight != 0 && enc.ulFramerate != 0) {
            const VideoCaptureCap cap{enc.ulWidth, enc.ulHeight, enc.ulFramerate};
            m_pCapture->SetCaptureCapability(&cap);
        } else {
            MEDIA_LOGW(MEDIA_MODULE_DATA, "warn>max encode width %u, height %u framerate:%u", enc.ulWidth,
                       enc.ulHeight, enc.ulFramerate);
        }
        // The share is always pushed by the application.
        MediaVideoDevice device{};
        device.enCaptureType = MEDIA_CAPTURE_EXTERNAL;
        device.uiDataFormat = chanParam->uiDataFormat;
        (void)m_pCapture->SetCaptureInfo(&device);
    }
    // Used again when streams are opened: both the up stream and the down stream get it as
    // uiAntiLossMode.
    uiDownStreamOption = video.bSecCap;
    {
        // Clears the bandwidth control and the recorded request, so limits from an earlier open do
        // not act on the new streams.
        MediaLockGuard guard(&m_tmmbrMutex);
        m_mediaBWCtrl.ClearTmmbrControl();
        m_rtcpTmmbr = MediaSsrcTmmbr{};
    }
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->SetSendHeartBeatPktCallback(m_uiSessionId, chanParam->pfnSendPktCb);
        (void)m_pHeartBeat->SetHeartBeatInfo(HEARTBEAT_MEDIA_DATA, &chanParam->stHeartBeatInfo, chanParam,
                                             m_uiSendSSRCStart);
    }
    // The sending thread starts only after the heartbeat has its callback and its data.
    // CloseUpStreamEvents stops both this thread and the statistics.
    StartEmptyPacketSendThread();
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->StartTimer();
    }
    return 0;
}

uint32_t CRTCData::CloseStream()
{
    int32_t ret = 0;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        // Cleared before the posts, never after: the handlers may already have set the flags to 1
        // by the time the posts return, and a later clear would wipe that out.
        bDownStreamClosed.store(0);
        bUpStreamClosed.store(0);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Send Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM Begin");
        // The results are joined with OR so that the second close is posted even if the first was
        // refused. A single -1 is enough to make the result kFail.
        ret |= DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM, nullptr, 0);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Send Msg MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM Begin");
        ret |= DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM, nullptr, 0);
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "CloseStream End");
    return ret == 0 ? 0 : kFail;
}

// Takes the up direction down from its users to its source: statistics and resend timer first,
// then the capture, the stream, the empty packets and the heartbeat. Steps without anything to
// stop are skipped, so a repeated close does no harm to the order.
void CRTCData::CloseUpStreamEvents()
{
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM");
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->Stop();
    }
    StopTmmbrResendTimer();
    if (m_pCapture != nullptr && m_pCapture->CaptureEnabled() != 0) {
        const uint32_t ret = m_pCapture->DisableCapture();
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_DATA, "DisableCapture failed, ret = %d", static_cast<int32_t>(ret));
        }
    }
    {
        // Only the stream itself is closed under the lock; the sending thread is stopped after the
        // lock has been released.
        MediaLockGuard guard(&m_streamMutex);
        CloseUpStream();
    }
    StopEmptyPacketSendThread();
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->ReSet();
    }
    // Set last, so whoever reads 1 knows that all the steps above have been done.
    bUpStreamClosed.store(1);
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM end");
}

// Sets bDownStreamClosed even when no stream was open, so that waiting for the flag also ends in
// that case.
void CRTCData::CloseDownStreamEvents()
{
    {
        MediaLockGuard guard(&m_streamMutex);
        if (m_pVideoDownSream != nullptr && m_pVideoDownSream->Ssrc() != 0) {
            (void)m_pVideoDownSream->CloseDownStream();
        }
    }
    bDownStreamClosed.store(1);
}

// Under m_streamMutex, on the video thread.
void CRTCData::CloseUpStream()
{
    if (m_pVideoUpStream == nullptr || m_pVideoUpStream->Ssrc() == 0) {
        return;
    }
    // Read before the close, since a closed stream reports 0 and the SRTP calls below still need
    // the number.
    const uint32_t ssrc = m_pVideoUpStream->Ssrc();
    m_pVideoUpStream->CloseUpStream();
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    // An SSRC inside the send range keeps its crypto context and sequence state. RTCAddUpStream
    // reads the last sequence number from there when the stream is opened again.
    if (InSendSsrcRange(ssrc) == 0 && srtp != nullptr) {
        // A stream from outside the range starts with a fresh crypto
        // context and sequence state when it comes back.
        if (srtp->VME_SrtpReinitSendSession(ssrc) != 0) {
            MEDIA_LOGW(MEDIA_MODULE_DATA, "SSRC(%d) not found, VME_SrtpReinitSendSession fail!",
                       static_cast<int32_t>(ssrc));
        }
        if (srtp->VME_LastPktSnReInit(ssrc) != 0) {
            MEDIA_LOGW(MEDIA_MODULE_DATA, "SSRC(%d) not found, VME_LastPktSnReInit fail!", static_cast<int32_t>(ssrc));
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Delete UpStream Ssrc(%d)", static_cast<int32_t>(ssrc));
}

uint32_t CRTCData::EnableDataSRTP(const MediaSrtpParam *srtp)
{
    if (srtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "pstSrtpParams is null!");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        // Cleared as soon as a switch is posted. Only a handled disable sets it back to 1, so 1
        // means that SRTP is off and no newer switch is under way.
        bSrtpIdle.store(0);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Send Msg MEDIA_MSG_ASYN_DATA_ENABLE_SRTP");
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_ENABLE_SRTP, srtp, sizeof(*srtp)) == 0 ? 0 : kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_ENABLE_SRTP");
    // The per-SSRC sessions are the session's, made when the camera object
    // enables SRTP; without them nothing may pass in clear instead, so the
    // switches go on and the paths drop what they cannot protect.
    bSendSrtp.store(1);
    bRecvSrtp.store(1);
    return 0;
}

uint32_t CRTCData::DisableDataSRTP()
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        bSrtpIdle.store(0);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Send Msg MEDIA_MSG_ASYN_DATA_DISABLE_SRTP");
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_DISABLE_SRTP, nullptr, 0) == 0 ? 0 : kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_DISABLE_SRTP");
    bSendSrtp.store(0);
    bRecvSrtp.store(0);
    // Follows the two switches, so a reader that sees 1 here also finds sending and receiving
    // already switched off.
    bSrtpIdle.store(1);
    return 0;
}

uint32_t CRTCData::UpdateUpStreamInfo(const MediaUpStreamInfo *up)
{
    return UpdateUpStream(up);
}

// One table entry replaces the up stream, none closes it, and more than one is refused before
// anything is posted. Off the video thread, 0 only says that the message was queued.
uint32_t CRTCData::UpdateUpStream(const MediaUpStreamInfo *up)
{
    if (up == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "UpdateUpStream pstResTable is null!");
        return kFail;
    }
    const uint32_t count = up->stUpStreamTbl.uiTableNum;
    if (count > 1) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "pstDownStreams count[%u] is error, only support one data!", count);
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Send Msg MEDIA_MSG_ASYN_DATA_UPSTREAM");
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, up, sizeof(*up)) == 0 ? 0 : kFail;
    }
    MediaLockGuard guard(&m_streamMutex);
    const MediaSvcResolution &entry = up->stUpStreamTbl.astSvcResolutionTable[0];
    MEDIA_LOGI(MEDIA_MODULE_DATA, "up stream info:[%u][%u][%u][%u]", count, entry.uiSsrc, entry.usWidth,
               entry.usHeight);
    if (count == 1) {
        // The old stream is closed even if the SSRC stays the same, so each update with an entry
        // is a fresh open. The capture is enabled before RTCAddUpStream, which passes it to the
        // new stream.
        CloseUpStream();
        (void)HandleOpenCapture();
        m_bHardCodec = up->bHwEncoder;
        MEDIA_LOGI(MEDIA_MODULE_DATA, "m_bHardCodec:%d", static_cast<int32_t>(m_bHardCodec));
        (void)RTCAddUpStream(&entry, up->bSmoothMode);
    } else {
        // With no stream to feed, the source is stopped first and the stream after it.
        if (m_pCapture != nullptr && m_pCapture->CaptureEnabled() != 0) {
            (void)m_pCapture->DisableCapture();
        }
        CloseUpStream();
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "UpdateUpStream process success");
    return 0;
}

// May be called for each update: a capture that is already enabled returns 0 at once. A failure
// raises an alarm besides the log line.
uint32_t CRTCData::HandleOpenCapture()
{
    if (m_pCapture == nullptr) {
        return kFail;
    }
    if (m_pCapture->CaptureEnabled() != 0) {
        return 0;
    }
    const uint32_t ret = m_pCapture->EnableCapture();
    if (ret != 0) {
        (void)AlarmMsgNotify(500, "video_enable_capture", static_cast<int32_t>(ret), "EnableCapture");
        MEDIA_LOGE(MEDIA_MODULE_DATA, "EnableCapture failed, ret = %d", static_cast<int32_t>(ret));
    }
    return ret;
}

// Under m_streamMutex, on the video thread.
uint32_t CRTCData::RTCAddUpStream(const MediaSvcResolution *entry, uint32_t smoothMode)
{
    if (m_pVideoUpStream == nullptr) {
        return kFail;
    }
    // The first decoder protocol from OpenStream wins over the one in the entry; the entry counts
    // only when no decoder was negotiated.
    const uint32_t protocol = m_decPtNum != 0 ? m_decProtocols[0] : entry->enProtocolType;
    const auto pt = m_mapEncTypeToPt.find(protocol);
    if (pt == m_mapEncTypeToPt.end()) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "Can't find payload type of encode type : %d", static_cast<int32_t>(protocol));
        return kFail;
    }
    // An entry with 0 takes the bandwidth of the whole channel: 0 with a uiMaxBandwidth of 2000
    // gives 2000, whereas 1200 stays 1200.
    const uint32_t maxBandwidth = entry->usBandwidth != 0 ? entry->usBandwidth : uiMaxBandwidth;
    VideoCaptureCap cap{};
    if (m_pCapture != nullptr) {
        m_pCapture->GetCurrentCaptureCapability(&cap);
    }
    // The frame rate falls back to that of the capture, and to 0 if there is no capture, as cap
    // starts zeroed.
    const uint32_t frameRate = entry->ulFramerate != 0 ? entry->ulFramerate : cap.uiFrameRate;
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Add UpStream Ssrc(%d) farme(%u) maxBandwidth(%u)",
               static_cast<int32_t>(entry->uiSsrc), frameRate, maxBandwidth);

    VideoUpStreamParam param{};
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (srtp != nullptr) {
        // The last sequence number comes from the SRTP session when sending is protected, and from
        // the record of plain packets otherwise. Without an SRTP object it stays 0.
        param.uiLastSendSeq = SendSrtpOn() != 0 ? srtp->VME_SrtpGetLastSendSn(entry->uiSsrc)
                                                : srtp->VME_GetUpStreamLastPktSnBySSRC(entry->uiSsrc);
    }
    param.uiPayloadType = pt->second;
    param.bHardEncoder = m_bHardCodec;
    param.bDataChannel = 1;
    param.bSmoothMode = smoothMode;
    param.uiResizeMode = uiPreProcResizeMode;
    param.uiKeyInterval = kKeyInterval;
    param.uiSendConnectionId = m_uiSendConnectionId.load();
    param.pCapture = nullptr;
    param.pCaptureObject = m_pCapture;
    param.pOwner = this;
    param.uiH264PeakRatio = kDataH264PeakRatio;
    param.enProtocolType = protocol;
    SvcResolutionSet &set = param.stResSet;
    set.enResolutionType = entry->enResolutionType;
    set.enProtocolType = protocol;
    set.uiSsrc = entry->uiSsrc;
    set.usHeight = entry->usHeight;
    set.usWidth = entry->usWidth;
    // The set keeps rates in 16 bits, so the bandwidth chosen above has to be at most 65535.
    set.usBandwidth = static_cast<uint16_t>(maxBandwidth);
    set.usFrameRate = static_cast<uint16_t>(frameRate);
    set.uiTableNum = 1;
    // Keeps the floor from rising above the ceiling: a maximum of 2000 gives a minimum of 64, but
    // a maximum of 40 gives 40.
    const uint32_t minBandwidth = maxBandwidth < kDataMinBitRate ? maxBandwidth : kDataMinBitRate;
    // The one row repeats the values of the set, with height ahead of width; swapping the two
    // would still compile.
    set.astTable[0] = SvcResolutionRow{entry->usHeight, entry->usWidth, 1, static_cast<uint16_t>(frameRate),
                                       static_cast<uint16_t>(maxBandwidth), static_cast<uint16_t>(minBandwidth)};
    set.ulStreamId = entry->ulStreamId;
    set.bEnableLtrf = 0;
    param.pfnPktCallback = &DataUpStreamSendProcCallback;
    // Decided at the time of opening: the hook is set only if an encryption callback is registered
    // by now. One registered later takes effect with the next open.
    param.pfnEncryptHook = EncryptAfterEncoderCb() != nullptr ? &DataEncryptAfterEncoderCallback : nullptr;
    param.pfnIdrCallback = &NotifyMsgProcCallback;
    param.uiAntiLossMode = uiDownStreamOption;
    param.uiReserved = m_uiReserved;
    param.bPaddingSwitch = m_bPaddingSwitch.load();
    return m_pVideoUpStream->OpenUpStream(&param) == 0 ? 0 : kFail;
}

uint32_t CRTCData::UpdateDownStreams(const MediaVideoDownStreamParam *down)
{
    return UpdateDownStream(down);
}

// Handles at most one stream. The calling thread retains the view and posts the record; the video
// thread then closes, updates or opens the stream according to the SSRC that is open.
uint32_t CRTCData::UpdateDownStream(const MediaVideoDownStreamParam *down)
{
    if (down == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "pstDownStreams is null!");
        return kFail;
    }
    if (down->uiStreamNum > 1) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "pstDownStreams count[%u] is error, only support one data!", down->uiStreamNum);
        return kFail;
    }
    const MediaVideoDownStreamInfo &info = down->stDownStream[0];
    if (CMediaMsg::IsMainVideoThread() == 0) {
        if (down->uiStreamNum == 1) {
            MEDIA_LOGI(MEDIA_MODULE_DATA, "down stream info: %u %u*%u %u", info.ulLable, info.ulWidth, info.ulHeight,
                       info.bSharpness);
        }
        // The view has to be retained before the post, because the video thread may handle the
        // message and release the view before the send returns.
        VideoRetainCarriedViews(MEDIA_MODULE_DATA, down, down->uiStreamNum);
        if (DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_DOWNSTREAM, down, sizeof(*down)) != 0) {
            // The message never arrives to give the view back.
            VideoReleaseCarriedViews(MEDIA_MODULE_DATA, down, down->uiStreamNum);
            return kFail;
        }
        return 0;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_DOWNSTREAM");
    if (m_pVideoDownSream == nullptr) {
        return kFail;
    }
    MediaLockGuard guard(&m_streamMutex);
    const uint32_t open = m_pVideoDownSream->Ssrc();
    if (down->uiStreamNum == 0) {
        if (open != 0) {
            (void)m_pVideoDownSream->CloseDownStream();
        }
        MEDIA_LOGI(MEDIA_MODULE_DATA, "step out UpdateDownStream ");
        return 0;
    }
    // With 100 open, label 100 updates the stream in place, while label 200 closes 100 and leaves
    // 200 to be opened by the next update. With nothing open, the label is opened at once.
    if (open != 0 && open != info.ulLable) {
        // Another stream: this update only closes the old one.
        (void)m_pVideoDownSream->CloseDownStream();
        // The waiting limit was meant for the stream just closed, so the next one must not inherit
        // it.
        uiPendingDownTmmbr.store(0);
    } else if (open != 0) {
        (void)m_pVideoDownSream->UpdateDownStream(&info);
    } else {
        OpenDownStream(&info);
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "step out UpdateDownStream ");
    return 0;
}

// Under m_streamMutex, on the video thread.
void CRTCData::OpenDownStream(const MediaVideoDownStreamInfo *info)
{
    VideoDownStreamBasicParams basic{};
    // Hands over pointers to member arrays, which stay valid for as long as this object lives;
    // usPayloadNum tells how many entries are filled.
    basic.pusPayloadTypes = m_decPts;
    basic.pusProtocols = m_decProtocols;
    basic.usPayloadNum = m_decPtNum;
    basic.uiTmmbrBitRate = uiDownTmmbrCap;
    basic.uiMainUpStreamSsrc = m_uiSendSSRCStart;
    basic.uiDataFormat = uiDataFormat.load();
    basic.uiRenderDataFormat = uiRenderDataFormat.load();
    basic.bDecoderTexture = bDecoderTexture.load();
    basic.uiRecvConnectionId = m_uiRecvConnectionId.load();
    basic.bDataChannel = 1;
    basic.uiSessionId = m_uiSessionId;
    basic.pOwner = this;
    basic.pfnRtcpSend = &DataDownStreamSendProcCallback;
    basic.pfnMsg = &DataNotifyMsgProcCallback;
    basic.pfnDecodedOutput = &DataDecoderOutputCallback;
    basic.pfnRenderOutput = nullptr;
    // As with the up stream, the hook depends on whether a callback is registered at this moment.
    basic.pfnDecryptBeforeDecode = DecryptBeforeDecoderCb() != nullptr ? &DataDecryptBeforeDecoderCallback : nullptr;
    basic.uiAntiLossMode = uiDownStreamOption;
    (void)m_pVideoDownSream->SetDownStreamBasicParams(&basic);
    if (m_pVideoDownSream->OpenDownStream(info) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "open down stream ssrc(%u) failed", info->ulLable);
        return;
    }
    // A limit can be applied only to an open stream, so one that is waiting is applied here, after
    // the open has succeeded. 0 means that none is waiting.
    const uint32_t pending = uiPendingDownTmmbr.load();
    if (pending != 0) {
        (void)UpdateDownStreamTmmbr(pending);
    }
}

uint32_t CRTCData::SetAdvancedEncoderConfig(uint32_t mirrorY)
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_SET_ENCODER_MIRROR_Y, &mirrorY, sizeof(mirrorY)) == 0 ? 0 : kFail;
    }
    // The setting goes to the stream that is open now and is not stored here for a later one.
    if (m_pVideoUpStream != nullptr && m_pVideoUpStream->Ssrc() != 0) {
        (void)m_pVideoUpStream->SetAdvancedEncoderConfig(mirrorY);
    }
    return 0;
}

// Any direction other than up is answered with the down cap. With a cap of 1500 and a maximum of
// 2000, up gives 2000 and down 1500; a cap of 0 gives 2000 for both.
uint32_t CRTCData::ShareBandwidth(uint32_t direction)
{
    if (direction == MEDIA_STREAM_DIR_UP) {
        return uiMaxBandwidth;
    }
    return uiDownTmmbrCap != 0 ? uiDownTmmbrCap : uiMaxBandwidth;
}

uint32_t CRTCData::ShareCaptureFrameRate()
{
    if (m_pCapture == nullptr) {
        return 0;
    }
    // Zeroed first, so the result is 0 if the capture does not fill in a rate.
    VideoCaptureCap cap{};
    m_pCapture->GetCurrentCaptureCapability(&cap);
    return cap.uiFrameRate;
}
