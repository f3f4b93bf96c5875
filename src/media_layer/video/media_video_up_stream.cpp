// One sending video layer (see media_video_up_stream.h).
#include "media_layer/video/media_video_up_stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/video/media_video_capture.h"
#include "support/securec.h"

namespace {

// Single failure code for the checks made in this class. Codes from the encoder, the decoder and
// the engine are passed through unchanged by some methods, so a caller should test for non-zero
// rather than compare with this value.
constexpr uint32_t kFail = MEDIA_ERR_INVALID;
// Channel data types: RTP and RTCP for the layer, RTCP only for its
// feedback decoder.
constexpr int32_t kEncoderRtpAndRtcp = 0;
constexpr uint32_t kDecoderRtcpOnly = 2;

// Replaces the GetCaptureEngineHandle call in CaptureHandle while it is not null. It is atomic
// because it is shared by all streams and may be set while one of them reads it.
std::atomic<VideoUpStreamCaptureFunc> g_captureFunc{nullptr};

}  // namespace

void VideoUpStreamSetCaptureFuncForTest(VideoUpStreamCaptureFunc func)
{
    // Passing null brings the normal lookup back. CaptureHandle loads the pointer afresh on each
    // call, so a change affects the next lookup and leaves captures that are already connected
    // alone.
    g_captureFunc.store(func);
}

CRTCVideoUpStream::CRTCVideoUpStream(uint32_t sessionId) : m_uiSessionId(sessionId) {}

// Deletes the two wrapper objects and makes no call of its own to stop the channels, detach the
// capture or leave the send connection. CloseUpStream does those steps and leaves both pointers
// null, in which case the deletes here do nothing.
CRTCVideoUpStream::~CRTCVideoUpStream()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Enter");
    delete m_pEncoder;
    m_pEncoder = nullptr;
    delete m_pDecoder;
    m_pDecoder = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Leave");
}

// Finds the engine handle of the capture source. m_pCapture takes precedence, and m_pCaptureObject
// is asked only when there is no m_pCapture. Success needs a handle that is not null as well as a
// zero return code, so a capture that exists but has no handle yet counts as not ready.
uint32_t CRTCVideoUpStream::CaptureHandle(VME_V_CAP_HANDLE *handle) const
{
    *handle = nullptr;
    if (m_pCapture == nullptr && m_pCaptureObject != nullptr) {
        *handle = m_pCaptureObject->EngineHandle();
        return *handle != nullptr ? 0 : kFail;
    }
    if (m_pCapture == nullptr) {
        return kFail;
    }
    // The test function stands in for the m_pCapture lookup only; a handle taken from
    // m_pCaptureObject never passes through it.
    VideoUpStreamCaptureFunc func = g_captureFunc.load();
    const uint32_t ret = func != nullptr ? func(m_pCapture, handle) : m_pCapture->GetCaptureEngineHandle(handle);
    return ret == 0 && *handle != nullptr ? 0 : kFail;
}

// Feeds the capture into the encoder channel. The caller must have made sure that m_pEncoder is
// not null. The flag and both handles are written only after the engine accepts the connection, so
// m_bCaptureConnected equal to 1 means that the saved pair is valid for DisconnectCapture.
uint32_t CRTCVideoUpStream::ConnectCapture(VME_V_CAP_HANDLE handle)
{
    const uint32_t ret = MediaVmeV()->VME_V_Capture_Connect(handle, m_pEncoder->GetHandle());
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Capture_Connect:ret(%d) ssrc(%u)", static_cast<int32_t>(ret),
                   m_stResSet.uiSsrc);
        return ret;
    }
    // The exact pair is remembered because the disconnect call needs the same two handles,
    // whatever the encoder wrapper or the capture would report by then.
    m_hConnectedCapture = handle;
    m_hCapturedEncoder = m_pEncoder->GetHandle();
    m_bCaptureConnected = 1;
    return 0;
}

// Undoes ConnectCapture with the saved handles. With nothing connected it returns 0, so teardown
// paths can call it without checking first. If the engine refuses, the flag and handles stay as
// they were and a later call tries again.
uint32_t CRTCVideoUpStream::DisconnectCapture()
{
    if (m_bCaptureConnected == 0) {
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Capture_Disconnect(m_hConnectedCapture, m_hCapturedEncoder);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Capture_Disconnect:ret(%d) ssrc(%u)", static_cast<int32_t>(ret),
                   m_stResSet.uiSsrc);
        return ret;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Capture_Disconnect ok ssrc(%u)", m_stResSet.uiSsrc);
    m_bCaptureConnected = 0;
    m_hConnectedCapture = nullptr;
    m_hCapturedEncoder = nullptr;
    return 0;
}

// Full teardown of the encoder: capture off, channel deleted, then the wrapper freed. It does
// nothing when there is no encoder. It does not stop the channel or take it off the send
// connection, so a caller that got that far must do both before.
void CRTCVideoUpStream::DestroyEncoder()
{
    if (m_pEncoder == nullptr) {
        return;
    }
    // A capture still feeding the channel is detached first, so that the
    // capture never holds a deleted encoder.
    (void)DisconnectCapture();
    (void)m_pEncoder->Delete();
    delete m_pEncoder;
    m_pEncoder = nullptr;
}

// Takes the decoder away from the receive path and hands its ownership to the caller.
// RecvRtcpPacket holds m_recvLock for its whole run, so once this returns no packet is inside the
// decoder and later packets find a null pointer.
CRTCVideoDecoder *CRTCVideoUpStream::DetachDecoder()
{
    std::lock_guard<std::mutex> lock(m_recvLock);
    CRTCVideoDecoder *decoder = m_pDecoder;
    m_pDecoder = nullptr;
    return decoder;
}

// The pointer is detached under the lock, but Stop, Delete and the final delete run after it is
// released, so the receive path is blocked only for the pointer swap.
void CRTCVideoUpStream::DestroyDecoder()
{
    CRTCVideoDecoder *decoder = DetachDecoder();
    if (decoder == nullptr) {
        return;
    }
    (void)decoder->Stop();
    (void)decoder->Delete();
    delete decoder;
}

// Reports a failed encoder creation to the session. It reads the SSRC from m_stResSet, so it has
// to run before ClearUpStream sets that to zero.
void CRTCVideoUpStream::RaiseEncoderAlarm()
{
    MediaAlarmInfo info{};
    info.type = VIDEO_ALARM_START_ENCODER;
    info.ssrc = m_stResSet.uiSsrc;
    info.errCode = -1;
    // Gives the text "CreateEncoder err:-1". snprintf cuts an overlong text and still terminates
    // it; a negative result means a formatting error, not truncation.
    if (std::snprintf(info.errInfo, sizeof(info.errInfo), "%s err:%d", "CreateEncoder", -1) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
    }
    const char *desc = "video_start_encoder";
    if (strncpy_s(info.typeDesc, sizeof(info.typeDesc), desc, std::strlen(desc)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "strcpy_s typde desc failed");
    }
    // Data channel streams report under their own event id, so the receiver can tell the two kinds
    // apart without looking into the alarm.
    const uint32_t eventId = m_bDataChannel != 0 ? RTC_MEDIA_NTF_D_ALARM : RTC_MEDIA_NTF_V_ALARM;
    (void)MediaEventNotify(eventId, m_uiSessionId, &info, sizeof(info));
}

// Builds the layer in a fixed order: store the parameters, create and configure the encoder,
// connect the capture, create the feedback decoder, link the two, join the send connection, start
// both. It ends either with 0 and both channels in place, or with kFail after undoing what was
// built. A stream that already has an encoder is refused and left unchanged.
uint32_t CRTCVideoUpStream::OpenUpStream(const VideoUpStreamParam *param)
{
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>OpenUpStream param is null");
        return kFail;
    }
    if (m_pEncoder != nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>m_pEncoder(%p) is already exist, ssrc(%u)", static_cast<void *>(m_pEncoder),
                   m_stResSet.uiSsrc);
        return kFail;
    }
    m_stResSet = param->stResSet;
    // Atomic copy of the SSRC for the log lines of RecvRtcpPacket, which can run while m_stResSet
    // is being rewritten outside m_recvLock.
    m_uiSsrc.store(m_stResSet.uiSsrc);
    m_uiScalePNum = param->uiScalePNum;
    m_uiPayloadType = param->uiPayloadType;
    m_uiLastSendSeq = param->uiLastSendSeq;
    m_bHardEncoder = param->bHardEncoder;
    m_bDataChannel = param->bDataChannel;
    m_bSmoothMode = param->bSmoothMode;
    m_bDisableAdjustRes = param->bDisableAdjustRes;
    m_uiResizeMode = param->uiResizeMode;
    m_uiKeyInterval = param->uiKeyInterval;
    m_uiSendConnectionId = param->uiSendConnectionId;
    m_pCapture = param->pCapture;
    // The capture object is kept only as a fallback; when both sources are given, pCapture wins
    // and the object is ignored.
    m_pCaptureObject = param->pCapture == nullptr ? param->pCaptureObject : nullptr;
    m_bRcOverride = param->bRcOverride;
    m_uiH264PeakRatio = param->uiH264PeakRatio;
    m_enProtocolType = param->enProtocolType;
    m_uiAntiLossMode = param->uiAntiLossMode;
    m_uiReserved = param->uiReserved;
    m_bPaddingSwitch = param->bPaddingSwitch;
    m_ulStreamId = m_stResSet.ulStreamId;
    m_bEnableLtrf = m_stResSet.bEnableLtrf;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "trace in ssrc(%d) streamId(%" PRIu64 ") m_uiSendConnectionId(%u)",
               static_cast<int32_t>(m_stResSet.uiSsrc), m_ulStreamId, m_uiSendConnectionId);

    if ((m_pCapture == nullptr && m_pCaptureObject == nullptr) || m_bCaptureConnected != 0) {
        // Saved first because ClearUpStream resets the flag, and the log line below should show
        // the value that caused the refusal.
        const uint32_t connected = m_bCaptureConnected;
        ClearUpStream();
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>m_pCapture(%p) is null, or m_bCaptureConnected = %d.",
                   static_cast<void *>(param->pCapture), static_cast<int32_t>(connected));
        return kFail;
    }

    m_pEncoder = CRTCVideoEncoder::CreateEncoder(kEncoderRtpAndRtcp);
    if (m_pEncoder == nullptr) {
        RaiseEncoderAlarm();
        ClearUpStream();
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Encoder_Create failed");
        return kFail;
    }
    (void)SetEncoderParams();

    const uint64_t user = reinterpret_cast<uintptr_t>(param->pOwner);
    // From here on the return codes are ORed together, so status is 0 only if every call
    // succeeded. After two failures the logged number is a mix: codes 1 and 2 would show as 3,
    // which matches neither call.
    uint32_t status = m_pEncoder->RegisterEncoderPktCallBack(user, param->pfnPktCallback);
    if (param->pfnEncryptHook != nullptr) {
        status |= m_pEncoder->RegisterEncryptAfterEncoderCallback(user, param->pfnEncryptHook);
    }
    status |= m_pEncoder->SetFecParams();
    status |= m_pEncoder->SetChrParams();
    if (m_enProtocolType == kSvcProtocolH265) {
        status |= m_pEncoder->SetEncoder265Params(m_bSmoothMode);
    } else {
        status |= m_pEncoder->SetEncoder264Params(m_uiH264PeakRatio);
    }
    status |= m_pEncoder->SetHarqExtParams();
    status |= m_pEncoder->SetStreamIdParams(m_ulStreamId);
    status |= m_pEncoder->SetPreProcessParams(m_uiResizeMode);
    status |= m_pEncoder->SetRtcpParams(1);
    status |= m_pEncoder->SetArsParams(&m_stResSet, m_bDisableAdjustRes);
    status |= m_pEncoder->SetSeqExtParams(static_cast<int32_t>(m_uiLastSendSeq));
    status |= m_pEncoder->SetLocalSSRC(m_stResSet.uiSsrc, m_stResSet.uiSsrc);
    status |= m_pEncoder->SetFirResponseInterval(m_uiFirResponseInterval);

    VME_V_CAP_HANDLE capture = nullptr;
    if (CaptureHandle(&capture) == 0) {
        // Frames are let in only when all settings were accepted. A bad status ends the opening
        // here, before a decoder exists, so only the encoder has to be destroyed.
        if (status == 0) {
            status |= ConnectCapture(capture);
        }
        if (status != 0) {
            DestroyEncoder();
            ClearUpStream();
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Prepare encoder :ret(%d)", static_cast<int32_t>(status));
            return kFail;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Prepare encoder success, ssrc(%d) hCapture(%p) hEncoder(%p)",
                   static_cast<int32_t>(m_stResSet.uiSsrc), capture, m_pEncoder->GetHandle());
    } else {
        // A capture that is not ready does not fail the opening. The stream starts without input,
        // and UpdateCapture can connect the source later. A bad status from the settings above is
        // then caught by the final check.
        m_bCaptureConnected = 0;
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "capture is not ready, skip connect encoder. m_pCapture:%p, hcapture:%p.",
                   static_cast<void *>(m_pCapture), capture);
    }

    {
        // Created before the lock is taken, so that receiving is held up only while the pointer is
        // stored. From that moment RecvRtcpPacket can see the decoder, but it drops packets until
        // Start has run.
        CRTCVideoDecoder *decoder = CRTCVideoDecoder::CreateDecoder(kDecoderRtcpOnly);
        std::lock_guard<std::mutex> lock(m_recvLock);
        m_pDecoder = decoder;
    }
    if (m_pDecoder == nullptr) {
        DestroyEncoder();
        ClearUpStream();
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Decoder_Create:failed");
        return kFail;
    }
    (void)m_pDecoder->RegisterRecvIDRCallback(reinterpret_cast<uintptr_t>(this), param->pfnIdrCallback);

    // Both channels must exist by now, since linking them and joining the connection use both
    // handles. They are started last, when the callbacks and links are in place.
    status |= m_pEncoder->ConnectDecoder(m_pDecoder->GetHandle());
    (void)AssociateVRTPConnection();
    status |= m_pEncoder->Start();
    status |= m_pDecoder->Start();
    // On failure the steps are undone roughly in reverse. ClearUpStream comes last because it
    // nulls the pointers without freeing anything; run earlier, it would leak both objects.
    if (status == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "trace out ssrc(%d)", static_cast<int32_t>(m_stResSet.uiSsrc));
        return 0;
    }
    (void)m_pEncoder->Stop();
    (void)DissociateVRTPConnection();
    (void)m_pEncoder->DisconnectDecoder();
    DestroyEncoder();
    DestroyDecoder();
    ClearUpStream();
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Prepare decoder failed:ret(%d)", static_cast<int32_t>(status));
    return kFail;
}

// Takes down an open stream in the order stop, deregister callbacks, unlink, delete. The IDR
// callback was registered with this object as its user value, so it must be removed before the
// object goes away.
void CRTCVideoUpStream::CloseUpStream()
{
    // Kept in a local because ClearUpStream sets the stored SSRC to zero before the last log line.
    const uint32_t ssrc = m_stResSet.uiSsrc;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "trace in ssrc(%d)", static_cast<int32_t>(ssrc));
    // A successful opening leaves both pointers set and a failed one leaves both null, so a stream
    // that never opened, or a second close, ends here with an error log and no other effect.
    if (m_pDecoder == nullptr || m_pEncoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err! null point, m_pDecoder(%p) m_pEncoder(%p)",
                   static_cast<void *>(m_pDecoder), static_cast<void *>(m_pEncoder));
        return;
    }
    // Out of the receive path's reach first: RecvRtcpPacket uses the
    // decoder under the same lock, so none of its calls is under way.
    CRTCVideoDecoder *decoder = DetachDecoder();
    (void)decoder->Stop();
    (void)m_pEncoder->Stop();
    (void)m_pEncoder->DeregisterEncryptAfterEncoderCallback();
    (void)decoder->DeRegisterRecvIDRCallback();
    (void)DissociateVRTPConnection();
    const uint32_t disconnected = m_pEncoder->DisconnectDecoder();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "DisconnectDecoder ssrc(%u) ret(%d)", ssrc, static_cast<int32_t>(disconnected));
    // Detaching comes before the encoder channel is deleted, because the engine still links the
    // capture to that channel's handle.
    if (m_pCapture != nullptr || m_pCaptureObject != nullptr) {
        (void)DisconnectCapture();
    }
    (void)m_pEncoder->Delete();
    (void)decoder->Delete();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    delete decoder;
    ClearUpStream();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "trace out ssrc(%d)", static_cast<int32_t>(ssrc));
}

// Returns the object to a state in which it can be opened again. It frees nothing: the encoder and
// decoder must already have been destroyed or handed to a local. Fields not reset here, such as
// the payload type or resize mode, are overwritten by the next OpenUpStream.
void CRTCVideoUpStream::ClearUpStream()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SVCClearUpStream Ssrc(%d)", static_cast<int32_t>(m_stResSet.uiSsrc));
    m_uiSentRtpCount.store(0);
    m_uiLastLoggedRoc.store(0);
    m_pEncoder = nullptr;
    (void)DetachDecoder();
    m_pCapture = nullptr;
    m_pCaptureObject = nullptr;
    m_hConnectedCapture = nullptr;
    m_bCaptureConnected = 0;
    m_uiRtcpDropCount.store(0);
    m_uiRtcpInputCount.store(0);
    m_stResSet = SvcResolutionSet{};
    m_uiSsrc.store(0);
    // Interval that the next opening passes to SetFirResponseInterval; OpenUpStream does not take
    // it from its parameters.
    m_uiFirResponseInterval = 1000;
    m_uiScalePNum = 0;
    m_uiLastSendSeq = 0;
    m_bMirrorY = 0;
    m_bEnableLtrf = 0;
}

// Gathers the whole parameter set from the members and hands it to the encoder. Callers therefore
// change the member first and call this afterwards; the encoder does not learn of a changed member
// by itself.
uint32_t CRTCVideoUpStream::SetEncoderParams()
{
    if (m_pEncoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetEncoderParams m_pEncode is null");
        return kFail;
    }
    EncoderParams params{};
    params.uiWidth = m_stResSet.usWidth;
    params.uiHeight = m_stResSet.usHeight;
    // Points at the member and not at a copy, so the address stays valid as long as this object
    // does, while its contents change with each update.
    params.pResSet = &m_stResSet;
    params.fFrameRate = static_cast<float>(m_stResSet.usFrameRate);
    params.uiPayloadType = m_uiPayloadType;
    params.uiKeyInterval = m_uiKeyInterval;
    params.uiMaxPktLen = m_uiMaxPktLen;
    params.enProtocolType = m_enProtocolType;
    params.bHardEncoder = m_bHardEncoder;
    params.bDataChannel = m_bDataChannel;
    params.uiScalePNum = m_uiScalePNum;
    params.bMirrorY = m_bMirrorY;
    params.bRcOverride = m_bRcOverride;
    params.uiAntiLossMode = m_uiAntiLossMode;
    params.uiReserved = m_uiReserved;
    params.bEnableLtrf = m_bEnableLtrf;
    params.bPaddingSwitch = m_bPaddingSwitch;
    return m_pEncoder->SetEncoderParams(&params);
}

// Applies new settings to a running stream, or only stores them when there is no encoder. Two
// values mean "keep": an SSRC of 0 leaves the stored resolution set alone, and
// VIDEO_UP_STREAM_KEEP_SCALE_PNUM leaves the scale number alone. The hardware flag and the LTRF
// flag are taken over in either case.
uint32_t CRTCVideoUpStream::UpdateUpStream(const VideoUpStreamUpdate *update)
{
    if (update == nullptr) {
        return 1;
    }
    const SvcResolutionSet &set = update->stResSet;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SSRC:%d Params: bHardEncoder:%d stResSet.uiSsrc:%d H:%d W:%d PN:%d bEnableLtrf:%d",
               static_cast<int32_t>(m_stResSet.uiSsrc), static_cast<int32_t>(update->bHardEncoder),
               static_cast<int32_t>(set.uiSsrc), set.usHeight, set.usWidth, static_cast<int32_t>(update->uiScalePNum),
               static_cast<int32_t>(set.bEnableLtrf));
    // The old value must be read before the member is overwritten, since the last step compares
    // the two.
    const uint32_t oldLtrf = m_bEnableLtrf;
    m_bHardEncoder = update->bHardEncoder;
    m_bEnableLtrf = set.bEnableLtrf;
    if (set.uiSsrc != 0) {
        m_stResSet = set;
        m_uiSsrc.store(m_stResSet.uiSsrc);
    }
    if (update->uiScalePNum != VIDEO_UP_STREAM_KEEP_SCALE_PNUM) {
        m_uiScalePNum = update->uiScalePNum;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "UpdateUpStream update scale PNUM m_uiScalePNum = %d",
                   static_cast<int32_t>(m_uiScalePNum));
    }
    (void)SetEncoderParams();
    // These two settings are sent again only when a new resolution set was stored. A failure is
    // logged and the update goes on.
    if (set.uiSsrc != 0 && m_pEncoder != nullptr) {
        uint32_t ret = m_pEncoder->SetArsParams(&m_stResSet, m_bDisableAdjustRes);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>EncoderSetArsParams:iResult(%d) ssrc(%u)", static_cast<int32_t>(ret),
                       m_stResSet.uiSsrc);
        }
        ret = m_pEncoder->SetPreProcessParams(m_uiResizeMode);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetPreProcessParams:iResult(%d) ssrc(%u)", static_cast<int32_t>(ret),
                       m_stResSet.uiSsrc);
        }
    }
    if (update->uiScalePNum != VIDEO_UP_STREAM_KEEP_SCALE_PNUM && m_pEncoder != nullptr) {
        (void)m_pEncoder->UpdateEncoder264Params();
    }
    // For a software H.264 encoder a changed LTRF flag also needs the H.264 parameters refreshed.
    // Going from 0 to 1 triggers it, 1 to 1 does not.
    if (m_pEncoder != nullptr && update->bHardEncoder == 0 && set.enProtocolType == kSvcProtocolH264 &&
        m_bEnableLtrf != oldLtrf) {
        (void)m_pEncoder->UpdateEncoder264Params();
    }
    return 1;
}

// Stores half of the given bandwidth, frame rate and table limits. Integer division rounds down,
// so 15 frames become 7 and 25 become 12. Only m_stResSet changes; the encoder is not called here
// and sees the values when a later call passes the set on.
void CRTCVideoUpStream::SVCUpdateUpStreamEncInfo(const SvcResolutionSet *set)
{
    if (set == nullptr) {
        return;
    }
    m_stResSet.usBandwidth = static_cast<uint16_t>(set->usBandwidth / 2);
    m_stResSet.usFrameRate = static_cast<uint16_t>(set->usFrameRate / 2);
    m_stResSet.uiTableNum = set->uiTableNum;
    // Limits the loop to kSvcLayersMax rows, however large the given row count is. With a count of
    // 0 no row is touched.
    const uint32_t rows = set->uiTableNum < kSvcLayersMax ? set->uiTableNum : kSvcLayersMax;
    for (uint32_t i = 0; i < rows; ++i) {
        m_stResSet.astTable[i].usMinFrameRate = static_cast<uint16_t>(set->astTable[i].usMinFrameRate / 2);
        m_stResSet.astTable[i].usMaxFrameRate = static_cast<uint16_t>(set->astTable[i].usMaxFrameRate / 2);
        m_stResSet.astTable[i].usMaxBitRate = static_cast<uint16_t>(set->astTable[i].usMaxBitRate / 2);
        m_stResSet.astTable[i].usMinBitRate = static_cast<uint16_t>(set->astTable[i].usMinBitRate / 2);
    }
}

// Attaches a capture to a stream that has none connected, or detaches the current one when given
// null. Other combinations return 0 and change nothing: with A connected, passing B has no effect,
// so a switch takes two calls, first null and then B.
uint32_t CRTCVideoUpStream::UpdateCapture(CRTCVideo *capture)
{
    if (m_pEncoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "failed, m_pEncoder is null pointer(%d)", 0);
        return kFail;
    }
    if (capture != nullptr && (m_pCapture == nullptr || m_pCapture == capture) && m_bCaptureConnected == 0) {
        // Stored before the handle is looked up, because CaptureHandle reads the member. It stays
        // stored if connecting fails, and the m_pCapture == capture test above lets the same
        // capture be tried again.
        m_pCapture = capture;
        VME_V_CAP_HANDLE handle = nullptr;
        uint32_t ret = CaptureHandle(&handle);
        if (ret == 0) {
            ret = ConnectCapture(handle);
        }
        if (ret == 0) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Capture_Connect ok ssrc(%d) hCapture(%p) hEncoder(%p)",
                       static_cast<int32_t>(m_stResSet.uiSsrc), handle, m_pEncoder->GetHandle());
        }
        return ret;
    }
    // Applies only to a source held in m_pCapture. A stream fed through m_pCaptureObject has a
    // null m_pCapture, so passing null leaves it connected.
    if (capture == nullptr && m_pCapture != nullptr && m_bCaptureConnected != 0) {
        const uint32_t ret = DisconnectCapture();
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "UpdateCapture disconnect ssrc(%u) ret(%d)", m_stResSet.uiSsrc,
                   static_cast<int32_t>(ret));
        m_pCapture = nullptr;
        m_bCaptureConnected = 0;
        m_hConnectedCapture = nullptr;
        return ret;
    }
    return 0;
}

uint32_t CRTCVideoUpStream::SetUpStreamTmmbr(uint32_t kbps)
{
    if (m_pDecoder == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SetUpStreamTmmbr failure.Decoder has already destroyed");
        return kFail;
    }
    return m_pDecoder->SetAssignedTMMBR(kbps);
}

uint32_t CRTCVideoUpStream::SetFlowCtrlBitrate(uint32_t kbps)
{
    return m_pEncoder != nullptr ? m_pEncoder->SetFlowCtrlBitrate(kbps) : kFail;
}

// Passes one RTCP packet to the feedback decoder. The lock is held through InputPacket, which
// keeps the decoder alive during the call. m_recvLock is not recursive, so code that InputPacket
// runs on this thread must not get back to DetachDecoder, for instance through CloseUpStream.
uint32_t CRTCVideoUpStream::RecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_recvLock);
    if (packet == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>RecvRtcpPacket pRtcpPacket is null");
        return kFail;
    }
    if (m_pDecoder == nullptr || m_pDecoder->IsStarted() == 0) {
        // The stream takes its SSRC before its feedback decoder is made, so
        // RTCP that arrives while the stream opens (or closes) finds none or
        // one not started yet; it is dropped.
        const uint32_t before = m_uiRtcpDropCount.fetch_add(1);
        // fetch_add returns the count before the increment, so the first drop is logged as count
        // 1, then the 201st and the 401st. This keeps a burst of early packets from flooding the
        // log.
        if (before % 200 == 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "ssrc(%u), len(%u), count:(%u), %s", m_uiSsrc.load(), length, before + 1,
                       m_pDecoder == nullptr ? "no decoder yet" : "not start");
        }
        return kFail;
    }
    const uint32_t before = m_uiRtcpInputCount.fetch_add(1);
    // Same scheme at a wider step: accepted packets 1, 801 and 1601 are logged.
    if (before % 800 == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "svc_rtcp_decode input packet, ssrc:%u, count:%u", m_uiSsrc.load(), before + 1);
    }
    return m_pDecoder->InputPacket(packet, static_cast<int32_t>(length), 1);
}

// Only the encoder gets the value, but the decoder must exist too, so the call is accepted only
// for a fully built stream.
uint32_t CRTCVideoUpStream::UpdateRtpStreamTypePadding(uint32_t padding)
{
    if (m_pEncoder == nullptr || m_pDecoder == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "set rtp padding %u: no encoder or decoder", padding);
        return kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "set rtp padding :%d", static_cast<int32_t>(padding));
    return m_pEncoder->UpdateRtpStreamTypePadding(static_cast<int32_t>(padding));
}

// The raw values are compared, so 1 and 2 count as different although both are non-zero. Without
// an encoder the value is just stored, and the next OpenUpStream applies it through
// SetEncoderParams.
uint32_t CRTCVideoUpStream::SetAdvancedEncoderConfig(uint32_t mirrorY)
{
    if (mirrorY == m_bMirrorY) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetAdvancedEncoderConfig bMirrorY:%d is same to before",
                   static_cast<int32_t>(mirrorY));
        return 0;
    }
    m_bMirrorY = mirrorY;
    return m_pEncoder != nullptr ? SetEncoderParams() : 0;
}

// Stored for later calls of UpdateUpStream, which send it again with each new resolution set.
// OpenUpStream replaces it with the mode from its own parameters.
uint32_t CRTCVideoUpStream::SetVideoPreProcessResizeMode(uint32_t resizeMode)
{
    m_uiResizeMode = resizeMode;
    return m_pEncoder != nullptr ? m_pEncoder->SetPreProcessParams(resizeMode) : 0;
}

// Collects from both channels, the encoder first. If the decoder is missing or not started the
// result is kFail, although chr and stat have already been requested by then; send is filled only
// by the decoder.
uint32_t CRTCVideoUpStream::GetStatisticInfos(VME_V_ENC_CHR_STATISTICS *chr, VME_V_ENC_STATISTICS *stat,
                                              VME_V_DEC_SEND_STATISTICS *send)
{
    if (IsEncoderStarted() == 0) {
        return kFail;
    }
    (void)m_pEncoder->GetSendStatisticInfo(chr, stat);
    if (m_pDecoder == nullptr || m_pDecoder->IsStarted() == 0) {
        return kFail;
    }
    const uint32_t ret = m_pDecoder->GetSendStatisticInfos(send);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>GetSendStatisticInfos:ret(%d)", static_cast<int32_t>(ret));
    }
    return ret;
}

// Puts the encoder and decoder on the send connection as one pair. The handles are saved only on
// success, so a non-null m_hAssocEncoder marks a pair that DissociateVRTPConnection still has to
// remove.
uint32_t CRTCVideoUpStream::AssociateVRTPConnection()
{
    if (m_pEncoder == nullptr || m_pDecoder == nullptr) {
        return kFail;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Connection_AddStream(m_uiSendConnectionId, VME_V_CONNECTION_SEND,
                                                                 m_pEncoder->GetHandle(), m_pDecoder->GetHandle());
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Associate send connection(%u) failed.", m_uiSendConnectionId);
        return ret;
    }
    // The pair as associated: a channel the encoder wrapper deletes on a
    // failed start is still taken off the connection by these handles.
    m_hAssocEncoder = m_pEncoder->GetHandle();
    m_hAssocDecoder = m_pDecoder->GetHandle();
    return 0;
}

// Works from the saved handles and returns kFail when no pair is recorded. The record is cleared
// even if the engine reports an error, so the removal is tried once per association.
uint32_t CRTCVideoUpStream::DissociateVRTPConnection()
{
    if (m_hAssocEncoder == nullptr) {
        return kFail;
    }
    const uint32_t ret =
        MediaVmeV()->VME_V_Connection_RemoveStream(m_uiSendConnectionId, VME_V_CONNECTION_SEND, m_hAssocEncoder, m_hAssocDecoder);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Dissociate send connection(%u) failed.", m_uiSendConnectionId);
    }
    m_hAssocEncoder = nullptr;
    m_hAssocDecoder = nullptr;
    return ret;
}

// Turns any non-zero started state into 1 and treats a missing encoder as not started, so a result
// of 1 also tells the caller that m_pEncoder is not null.
uint32_t CRTCVideoUpStream::IsEncoderStarted() const
{
    return m_pEncoder != nullptr && m_pEncoder->IsStarted() != 0 ? 1U : 0U;
}

// Compares width, height, table row count and the LTRF flag only. Going from 640x360 to 1280x720
// gives 1, while a set that differs just in frame rate or bandwidth gives 0. A null set counts as
// unchanged.
uint32_t CRTCVideoUpStream::IsLayerChanged(const SvcResolutionSet *set) const
{
    if (set == nullptr) {
        return 0;
    }
    return set->usWidth == m_stResSet.usWidth && set->usHeight == m_stResSet.usHeight &&
                   set->uiTableNum == m_stResSet.uiTableNum && set->bEnableLtrf == m_stResSet.bEnableLtrf
               ? 0U
               : 1U;
}
