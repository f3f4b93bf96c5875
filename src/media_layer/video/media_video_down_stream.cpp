// One watched remote stream (see media_video_down_stream.h).
#include "media_layer/video/media_video_down_stream.h"

#include <cstdio>
#include <cstring>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video_base.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kFail = MEDIA_ERR_INVALID;
// Channel types: the stream's decoder takes RTP and RTCP, its encoder only
// sends RTCP.
constexpr uint32_t kDecoderRtpAndRtcp = 0;
constexpr int32_t kEncoderRtcpOnly = 2;

}  // namespace

CRTCVideoDownStream::CRTCVideoDownStream() = default;

CRTCVideoDownStream::~CRTCVideoDownStream()
{
    // The render disables itself; codecs still open are released so that
    // no engine channel outlives the slot.
    if (m_pEncoder != nullptr && m_pDecoder != nullptr) {
        (void)ReleaseDownStreamCodecs();
    }
}

// Keeps the settings for the next CreateDownStreamCodecs, so it has to run before OpenDownStream.
// Codecs that already exist are not touched. The payload arrays are copied, so the caller may free
// its own after the call.
uint32_t CRTCVideoDownStream::SetDownStreamBasicParams(const VideoDownStreamBasicParams *params)
{
    if (params == nullptr) {
        return kFail;
    }
    // A longer list is cut to what the member arrays are read for: 20 payload types give 18, 5
    // give 5.
    const uint16_t count =
        params->usPayloadNum < VIDEO_DECODER_MAX_PAYLOADS ? params->usPayloadNum : VIDEO_DECODER_MAX_PAYLOADS;
    // Clearing both arrays first leaves no entries of an earlier, longer list behind the new
    // count.
    std::memset(m_decPts, 0, sizeof(m_decPts));
    std::memset(m_decProtocols, 0, sizeof(m_decProtocols));
    for (uint16_t i = 0; i < count; ++i) {
        // A missing array counts as all zeros, and for the protocol 0 means H.264.
        m_decPts[i] = params->pusPayloadTypes != nullptr ? params->pusPayloadTypes[i] : 0;
        m_decProtocols[i] = params->pusProtocols != nullptr ? params->pusProtocols[i] : 0;
    }
    m_usDecPtNum = count;
    m_uiTmmbrBitRate = params->uiTmmbrBitRate;
    m_uiMainUpStreamSsrc = params->uiMainUpStreamSsrc;
    m_uiDataFormat = params->uiDataFormat;
    m_uiRenderDataFormat = params->uiRenderDataFormat;
    m_bDecoderTexture = params->bDecoderTexture;
    m_uiRecvConnectionId = params->uiRecvConnectionId;
    m_bDataChannel = params->bDataChannel;
    m_uiSessionId = params->uiSessionId;
    m_pOwner = params->pOwner;
    m_pfnRtcpSend = params->pfnRtcpSend;
    m_pfnMsg = params->pfnMsg;
    m_pfnDecodedOutput = params->pfnDecodedOutput;
    m_pfnRenderOutput = params->pfnRenderOutput;
    m_pfnDecryptBeforeDecode = params->pfnDecryptBeforeDecode;
    m_uiAntiLossMode = params->uiAntiLossMode;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "down stream recv connection id(%u)", m_uiRecvConnectionId);
    return 0;
}

void CRTCVideoDownStream::SetUiNeedRemainFrame(uint32_t flag)
{
    // The cast keeps the lowest byte only: 1 stays 1, but 256 would become 0.
    m_render.SetRemainFrame(static_cast<uint8_t>(flag));
}

// Builds the alarm record on the stack and hands it over with its size. A text that cannot be
// written is only logged; the alarm still goes out with its type, SSRC and code.
void CRTCVideoDownStream::AlarmMsgNotify(uint32_t type, const char *desc, const char *operation, int32_t code) const
{
    MediaAlarmInfo info{};
    info.type = type;
    info.ssrc = m_uiSsrc.load();
    info.errCode = code;
    // A text too long for errInfo is cut and still terminated; only a negative result counts as a
    // failure here.
    if (std::snprintf(info.errInfo, sizeof(info.errInfo), "%s err:%d", operation, code) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
    }
    if (strncpy_s(info.typeDesc, sizeof(info.typeDesc), desc, std::strlen(desc)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "strcpy_s typde desc failed");
    }
    // Data-channel streams and video streams raise the same record under different event ids.
    const uint32_t eventId = m_bDataChannel != 0 ? RTC_MEDIA_NTF_D_ALARM : RTC_MEDIA_NTF_V_ALARM;
    (void)MediaEventNotify(eventId, m_uiSessionId, &info, sizeof(info));
}

void CRTCVideoDownStream::FillRenderInfo(const MediaVideoDownStreamInfo *info, VideoDownRenderInfo *out) const
{
    // The view arrives as an integer. 0 becomes a null window, which UpdateDownStream takes as no
    // view to draw into.
    out->hWindow = reinterpret_cast<void *>(static_cast<uintptr_t>(info->ulRender));
    out->uiRenderMode = info->eRmtRenderMode;
    out->uiDisplayType = info->uiRmtDisplayType;
    out->uiMirrorType = info->uiRmtMirrorType;
    out->uiRotateType = info->uiRmtRotateType;
    out->uiOrientation = info->uiDevideOrientation;
}

// Takes the SSRC and size, creates and starts the codecs, then starts the render if a view was
// given. Returns 1 when the parameters are refused or the codecs fail. A failed render does not
// fail the call, so the stream goes on decoding without a picture.
uint32_t CRTCVideoDownStream::OpenDownStream(const MediaVideoDownStreamInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstDownStreamParam is null!");
        return 1;
    }
    if (info->ulLable == 0 || info->ulWidth == 0 || info->ulHeight == 0) {
        // Also the update that follows a remote's leave, with no stream left.
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Fields of pstDownStreamParam error, %d %u*%u!",
                   static_cast<int32_t>(info->ulLable), info->ulWidth, info->ulHeight);
        return 1;
    }
    // Only this slot's own SSRC is compared. CloseDownStream sets it back to 0, after which the
    // same SSRC can be opened here again.
    if (info->ulLable == m_uiSsrc.load()) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Open downstream failed, the ssrc is already exist. Should call update instead.");
        return 1;
    }
    // Stored before the codecs are made, because CreateDownStreamCodecs reads the SSRC and the
    // size from the members for the decoder parameters and the RTCP sender.
    m_uiSsrc.store(info->ulLable);
    m_uiHeight = info->ulHeight;
    m_uiWidth = info->ulWidth;
    m_bSharpness = info->bSharpness;
    if (CreateDownStreamCodecs() != 0) {
        // A stream without codecs must not keep its SSRC: the slot would
        // stay taken and the receive path, which picks the first slot of
        // an SSRC, would feed this dead slot instead of a later good one.
        m_uiSsrc.store(0);
        m_uiWidth = 0;
        m_uiHeight = 0;
        m_bSharpness = 0;
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Open downstream failed, create codec failed.");
        return 1;
    }
    // Without a view the stream only decodes. The render stays unstarted, and a later
    // UpdateDownStream that brings a view starts it.
    if (info->ulRender != 0) {
        VideoDownRenderInfo render{};
        FillRenderInfo(info, &render);
        (void)m_render.SetRenderInfo(&render);
        const uint32_t ret = m_render.EnableRender(m_pDecoder->GetHandle());
        if (ret != 0) {
            // Reported as an alarm only; the result of the open stays 0.
            AlarmMsgNotify(VIDEO_ALARM_CREATE_RENDER, "video_create_render", "CreateRender",
                           static_cast<int32_t>(ret));
        } else {
            m_render.RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this), m_pfnMsg);
        }
    }
    SetUiNeedRemainFrame(0);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Create downstream leave");
    return 0;
}

void CRTCVideoDownStream::CloseDecoderInput()
{
    // The receive path checks the decoder and hands it a packet under the
    // lock; once this is set under it, no packet is in flight or to come, so
    // stopping and deleting the decoder outside the lock cannot meet one.
    MediaLockGuard guard(&m_mutex);
    m_bDecoderInputClosed = true;
}

// Undoes CreateDownStreamCodecs when one of its two starts failed; both codecs must exist. The
// pair is taken off the connection and disconnected while the channels are still there, then
// deleted. stopEncoder is false after a failed encoder start, since the encoder wrapper deletes
// its channel itself in that case.
void CRTCVideoDownStream::ReleaseAfterFailedStart(bool stopEncoder)
{
    CloseDecoderInput();
    if (stopEncoder) {
        (void)m_pEncoder->Stop();
    }
    (void)DissociateVRTPConnection();
    (void)m_pEncoder->DisconnectDecoder();
    (void)m_pEncoder->Delete();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    (void)m_pDecoder->Delete();
    // The receive and statistics paths look at m_pDecoder under this lock, so deleting and
    // clearing it in one locked step means they see either a live decoder or null.
    MediaLockGuard guard(&m_mutex);
    delete m_pDecoder;
    m_pDecoder = nullptr;
    m_bCodecsCreated = 0;
}

// Builds the RTCP-only encoder and the decoder, wires them to each other and to the receive
// connection, sets the decoder up and starts both. Only creation, the packet callback and the two
// starts can fail the call; results of the setting steps are dropped. On failure both pointers are
// null again, so the codecs exist as a pair or not at all.
uint32_t CRTCVideoDownStream::CreateDownStreamCodecs()
{
    // A decoder that already runs is kept as it is, and the call counts as a success.
    if (m_pDecoder != nullptr && m_pDecoder->IsStarted() != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "The downstream is already working....");
        return 0;
    }
    m_pEncoder = CRTCVideoEncoder::CreateEncoder(kEncoderRtcpOnly);
    if (m_pEncoder == nullptr) {
        return kFail;
    }
    // RTCP from this encoder goes out through m_pfnRtcpSend, with this object as the user value.
    // Without that function registered the encoder has no way to send, so the failure ends the
    // creation.
    if (m_pEncoder->RegisterEncoderPktCallBack(reinterpret_cast<uintptr_t>(this), m_pfnRtcpSend) != 0) {
        (void)m_pEncoder->Delete();
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return kFail;
    }
    (void)m_pEncoder->SetRtcpParams(1);
    // Made outside the lock: the engine takes its mutex to make it, and the
    // receive path takes this lock on the engine's own threads (an
    // application send function that receives synchronously), so this lock
    // is never held across a call into the engine.
    CRTCVideoDecoder *decoder = CRTCVideoDecoder::CreateDecoder(kDecoderRtpAndRtcp);
    {
        MediaLockGuard guard(&m_mutex);
        m_pDecoder = decoder;
        // Opens the input again after an earlier release closed it. Packets are still refused
        // until Start, because the receive path also checks IsStarted.
        m_bDecoderInputClosed = false;
    }
    if (m_pDecoder == nullptr) {
        // CreateDecoder gives no engine code, only null, so the alarm carries -1.
        AlarmMsgNotify(VIDEO_ALARM_CREATE_DECODER, "video_create_decoder", "CreateDecoder", -1);
        (void)m_pEncoder->Delete();
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return kFail;
    }
    (void)m_pDecoder->SetJBParams();
    (void)m_pDecoder->SetChrParams();
    VideoDecoderCallbacks callbacks{};
    callbacks.fxnMsg = m_pfnMsg;
    callbacks.fxnDecryptBeforeDecode = m_pfnDecryptBeforeDecode;
    // Frames are asked for only in a real format. With VIDEO_DECODER_FORMAT_NONE the output
    // function stays null, although the stream may have one.
    if (m_uiDataFormat != VIDEO_DECODER_FORMAT_NONE) {
        callbacks.uiDecodedFormat = m_uiDataFormat;
        callbacks.fxnDecodedOutput = m_pfnDecodedOutput;
    } else {
        callbacks.uiDecodedFormat = VIDEO_DECODER_FORMAT_NONE;
    }
    if (m_uiRenderDataFormat != VIDEO_DECODER_FORMAT_NONE) {
        callbacks.uiRenderFormat = m_uiRenderDataFormat;
        callbacks.fxnRenderOutput = m_pfnRenderOutput;
    } else {
        // Unlike the decoded output, a render output that is not wanted is passed as format 0,
        // with a null function.
        callbacks.uiRenderFormat = 0;
    }
    (void)m_pDecoder->RegisterCallbacks(reinterpret_cast<uintptr_t>(this), &callbacks);

    (void)m_pEncoder->ConnectDecoder(m_pDecoder->GetHandle());
    (void)AssociateVRTPConnection();
    // Set before the starts; ReleaseAfterFailedStart and CloseDownStream take it back.
    m_bCodecsCreated = 1;

    (void)m_pDecoder->SetFirParams();
    // The record points straight into the member arrays, and m_usDecPtNum says how many of their
    // entries count.
    VideoDecoderInfo decoderInfo{};
    decoderInfo.usPayloadNum = m_usDecPtNum;
    decoderInfo.pusPayloadTypes = m_decPts;
    decoderInfo.pusProtocols = m_decProtocols;
    decoderInfo.uiWidth = m_uiWidth;
    decoderInfo.uiHeight = m_uiHeight;
    // The size the decoder was created with. UpdateDownStream later changes m_uiWidth and
    // m_uiHeight but leaves these two.
    m_uiMaxDecWidth = m_uiWidth;
    m_uiMaxDecHeight = m_uiHeight;
    decoderInfo.uiSsrc = m_uiSsrc.load();
    decoderInfo.uiTmmbrBitRate = m_uiTmmbrBitRate;
    decoderInfo.bDataChannel = m_bDataChannel;
    decoderInfo.bDecoderTexture = m_bDecoderTexture;
    decoderInfo.uiAntiLossMode = m_uiAntiLossMode;
    (void)m_pDecoder->SetBasicParams(&decoderInfo);
    (void)m_pDecoder->SetPostProcessParams();
    (void)m_pDecoder->SetHarqExtParams();
    (void)m_pDecoder->SetStreamIdParams();
    (void)m_pEncoder->SetLocalSSRC(m_uiSsrc.load(), m_uiMainUpStreamSsrc);

    // The decoder starts first, so the encoder's failure path has a running decoder to stop, while
    // this one has none.
    if (m_pDecoder->Start() != 0) {
        ReleaseAfterFailedStart(true);
        return kFail;
    }
    if (m_pEncoder->Start() != 0) {
        // The decoder was started: stop it before its channel goes.
        (void)m_pDecoder->Stop();
        ReleaseAfterFailedStart(false);
        return kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "<<<<create down codec(%u) Leave", m_uiSsrc.load());
    return 0;
}

// Takes both codecs down in a fixed order: close the input, stop, remove the callbacks, leave the
// connection, disconnect, delete the channels, free the objects. With either codec missing it does
// nothing and returns kFail. Engine results are ignored, so a failing step does not keep the later
// ones from running.
uint32_t CRTCVideoDownStream::ReleaseDownStreamCodecs()
{
    if (m_pEncoder == nullptr || m_pDecoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err! null point, m_pEncoder(%p) m_pDecoder(%p)",
                   static_cast<void *>(m_pEncoder), static_cast<void *>(m_pDecoder));
        return kFail;
    }
    // Has to come before the stops: after it no packet can reach the decoder while it is being
    // stopped and deleted. The callbacks go next because they carry this object's address as their
    // user value.
    CloseDecoderInput();
    (void)m_pEncoder->Stop();
    (void)m_pDecoder->Stop();
    (void)m_pDecoder->DeRegisterCallbacks();
    (void)m_pEncoder->DeregisterEncoderPktCallback();
    (void)DissociateVRTPConnection();
    (void)m_pEncoder->DisconnectDecoder();
    (void)m_pEncoder->Delete();
    (void)m_pDecoder->Delete();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    // Taken only now, when the engine calls are done, so that it covers just the change of the
    // pointer that other threads read.
    MediaLockGuard guard(&m_mutex);
    delete m_pDecoder;
    m_pDecoder = nullptr;
    return 0;
}

// Compares the new parameters with the stream's own values and those stored in the render. The
// caller has already checked info for null. The view is compared as a window pointer, so a stream
// opened without one differs as soon as a view is given.
uint32_t CRTCVideoDownStream::IsKeyRenderParamsChanged(const MediaVideoDownStreamInfo *info) const
{
    const VideoDownRenderInfo &render = m_render.RenderInfo();
    const bool changed = info->ulWidth != m_uiWidth || info->ulHeight != m_uiHeight ||
                         reinterpret_cast<void *>(static_cast<uintptr_t>(info->ulRender)) != render.hWindow ||
                         info->ulLable != m_uiSsrc.load() || info->bSharpness != m_bSharpness ||
                         info->uiRmtDisplayType != render.uiDisplayType ||
                         info->uiRmtMirrorType != render.uiMirrorType ||
                         info->uiRmtRotateType != render.uiRotateType ||
                         info->uiDevideOrientation != render.uiOrientation;
    if (changed) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "key render params changed!");
    }
    return changed ? 1U : 0U;
}

// Chooses the smallest render change that fits: nothing, a plain restart, a first start, a restart
// for a new window, or new parameters on the running render. The codecs stay as they are. A result
// of 1 can mean that there was nothing to do as well as a null info.
uint32_t CRTCVideoDownStream::UpdateDownStream(const MediaVideoDownStreamInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstDownStreamParam is NULL");
        return 1;
    }
    const uint32_t changed = IsKeyRenderParamsChanged(info);
    const uint32_t started = m_render.IsStarted();
    // A render that is not running never ends here, so an update with unchanged values still gets
    // to try to start it.
    if (changed == 0 && started != 0 && info->bForceRestartRender == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Update down stream(%u) leave, nothing changed", m_uiSsrc.load());
        return 1;
    }
    // A new watch forgets the stream id in the decoder and here. This comes before the
    // restart-only return below, so that path resets it too.
    if (info->bIsNewWatch != 0 && m_pDecoder != nullptr) {
        (void)m_pDecoder->SetStreamID(0);
        m_ulStreamId = 0;
    }
    // Nothing changed, so the settings already stored in the render are still right and
    // EnableRender can rebuild from them.
    if (changed == 0 && started != 0 && info->bForceRestartRender == 1) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Update down stream(%u), restart render only", m_uiSsrc.load());
        return m_pDecoder != nullptr ? m_render.EnableRender(m_pDecoder->GetHandle()) : 1;
    }
    m_uiWidth = info->ulWidth;
    m_uiHeight = info->ulHeight;
    m_bSharpness = info->bSharpness;
    VideoDownRenderInfo render{};
    FillRenderInfo(info, &render);
    void *decoder = m_pDecoder != nullptr ? m_pDecoder->GetHandle() : nullptr;
    uint32_t ret = 0;
    if (started == 0) {
        // With no render running this only stores the settings and gives 0. A null window ends it
        // there, and the settings wait for an update that brings a view.
        ret = m_render.SetRenderInfo(&render);
        if (ret == 0 && render.hWindow != nullptr) {
            ret = m_render.EnableRender(decoder);
            if (ret == 0) {
                m_render.RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this), m_pfnMsg);
            }
        }
    } else if (m_render.ShouldRenderRestart(&render) != 0) {
        // The old render has to go before the settings are stored: SetRenderInfo on a started
        // render would push the new parameters to the one still drawing into the old window. If
        // the new window is null, the render simply stays off.
        ret = m_render.DisableRender();
        if (ret == 0) {
            ret = m_render.SetRenderInfo(&render);
        }
        if (ret == 0 && render.hWindow != nullptr) {
            ret = m_render.EnableRender(decoder);
            if (ret == 0) {
                m_render.RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this), m_pfnMsg);
            }
        }
    } else {
        // Same window, so the running render takes the new parameters at once without being
        // rebuilt.
        ret = m_render.SetRenderInfo(&render);
    }
    return ret;
}

// The render goes first because it is bound to the decoder's channel, which the next step deletes.
// A slot without codecs is accepted too: the release then only logs, and the result is still 0.
uint32_t CRTCVideoDownStream::CloseDownStream()
{
    (void)m_render.DisableRender();
    (void)ReleaseDownStreamCodecs();
    m_bCodecsCreated = 0;
    m_bSharpness = 0;
    // An SSRC of 0 marks the slot as unused; UpdateDownStreamRtcpSsrc refuses such a slot.
    m_uiSsrc.store(0);
    m_ulStreamId = 0;
    return 0;
}

// Changes the local SSRC that this stream's RTCP is sent under. An unchanged value returns 0
// before the slot is checked, so it succeeds even on an unused slot.
uint32_t CRTCVideoDownStream::UpdateDownStreamRtcpSsrc(uint32_t ssrc)
{
    if (ssrc == m_uiMainUpStreamSsrc) {
        MEDIA_LOGD(MEDIA_MODULE_VIDEO,
                   "The uiMainUpStreamSsrc is equal to m_uiMainUpStreamSsrc, no need to update.");
        return 0;
    }
    if (m_uiSsrc.load() == 0 || m_pEncoder == nullptr) {
        MEDIA_LOGD(MEDIA_MODULE_VIDEO, "update rtcp ssrc %u: slot not in use (ssrc %u, encoder %p)", ssrc, m_uiSsrc.load(),
                   static_cast<void *>(m_pEncoder));
        return kFail;
    }
    // Also kept in the member, where CreateDownStreamCodecs reads it when it sets up a new
    // encoder.
    m_uiMainUpStreamSsrc = ssrc;
    (void)m_pEncoder->SetLocalSSRC(m_uiSsrc.load(), ssrc);
    return 0;
}

// The limit goes to the encoder and not the decoder, since the RTCP-only encoder is the side that
// sends to the remote.
uint32_t CRTCVideoDownStream::SetDownStreamTmmbr(uint32_t kbps)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bDataChannel(%u) ssrc(%u) tmmbr(%u)", m_bDataChannel, m_uiSsrc.load(), kbps);
    return m_pEncoder != nullptr ? m_pEncoder->SetAssignedTMMBR(kbps) : kFail;
}

// Hands one RTP packet to the decoder, with the lock held through InputPacket; CloseDecoderInput
// relies on that to know that no packet is in flight. The rewrite function and its context are
// passed on as given. A refused packet is dropped, not queued.
uint32_t CRTCVideoDownStream::RecvRtpPacket(const uint8_t *data, uint32_t length, VME_V_PACKET_REWRITE rewrite,
                                            void *context)
{
    MediaLockGuard guard(&m_mutex);
    if (data == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "downstream(%p) given a null packet, ssrc:%u", static_cast<void *>(this),
                   m_uiSsrc.load());
        return kFail;
    }
    if (m_pDecoder == nullptr) {
        // The stream takes its SSRC before its codecs are made, so a packet
        // that arrives while the stream opens finds no decoder yet; like one
        // that finds the decoder not started, it is dropped.
        const uint32_t before = m_uiRtpRefusedCount++;
        if (before % 200 == 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "downstream(%p) has no decoder yet, ssrc:%u, count:%u",
                       static_cast<void *>(this), m_uiSsrc.load(), before + 1);
        }
        return kFail;
    }
    // Covers both ends of the decoder's life: created but not yet started, and closed for release
    // while the object still exists.
    if (m_bDecoderInputClosed || m_pDecoder->IsStarted() == 0) {
        const uint32_t before = m_uiRtpRefusedCount++;
        if (before % 200 == 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "downstream(%p) not start, ssrc:%u, count:%u", static_cast<void *>(this),
                       m_uiSsrc.load(), before + 1);
        }
        return kFail;
    }
    // Accepted packets have their own counter, logged at 1, 801, 1601 and so on.
    const uint32_t before = m_uiRtpInCount++;
    if (before % 800 == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "downstream input rtp, ssrc:%u, count:%u", m_uiSsrc.load(), before + 1);
    }
    return m_pDecoder->InputPacket(data, static_cast<int32_t>(length), 0, rewrite, context);
}

// The RTCP side of RecvRtpPacket, under the same lock and checks but without a rewrite. Null data
// or a missing decoder is refused without being counted or logged.
uint32_t CRTCVideoDownStream::RecvRtcpPacket(const uint8_t *data, uint32_t length)
{
    MediaLockGuard guard(&m_mutex);
    if (data == nullptr || m_pDecoder == nullptr) {
        return kFail;
    }
    if (m_bDecoderInputClosed || m_pDecoder->IsStarted() == 0) {
        const uint32_t before = m_uiRtcpRefusedCount++;
        if (before % 200 == 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "ssrc(%u), len(%u), count:(%u), not start", m_uiSsrc.load(), length, before + 1);
        }
        return kFail;
    }
    const uint32_t before = m_uiRtcpInCount++;
    if (before % 800 == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "downstream input rtcp, ssrc:%u, count:%u", m_uiSsrc.load(), before + 1);
    }
    // The 1 marks the packet as RTCP; RecvRtpPacket passes 0 at this place.
    return m_pDecoder->InputPacket(data, static_cast<int32_t>(length), 1);
}

// Puts the encoder and decoder channels on the receive connection as one pair. If the engine
// refuses, the handles are not stored, so DissociateVRTPConnection has nothing new to remove.
uint32_t CRTCVideoDownStream::AssociateVRTPConnection()
{
    if (m_pEncoder == nullptr || m_pDecoder == nullptr) {
        return kFail;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Connection_AddStream(m_uiRecvConnectionId, VME_V_CONNECTION_RECV,
                                                                 m_pEncoder->GetHandle(), m_pDecoder->GetHandle());
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Associate recv connection(%u) failed.", m_uiRecvConnectionId);
        return ret;
    }
    // The pair as associated: a channel the encoder wrapper deletes on a
    // failed start is still taken off the connection by these handles.
    m_hAssocEncoder = m_pEncoder->GetHandle();
    m_hAssocDecoder = m_pDecoder->GetHandle();
    return 0;
}

// Removes the pair by the stored handles and not through the codec objects. A null m_hAssocEncoder
// means that nothing is associated, and the engine is not called.
uint32_t CRTCVideoDownStream::DissociateVRTPConnection()
{
    if (m_hAssocEncoder == nullptr) {
        return kFail;
    }
    const uint32_t ret =
        MediaVmeV()->VME_V_Connection_RemoveStream(m_uiRecvConnectionId, VME_V_CONNECTION_RECV, m_hAssocEncoder, m_hAssocDecoder);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Dissociate recv connection(%u) failed.", m_uiRecvConnectionId);
    }
    // Cleared even when the removal failed, so the same pair is not removed a second time.
    m_hAssocEncoder = nullptr;
    m_hAssocDecoder = nullptr;
    return ret;
}

uint32_t CRTCVideoDownStream::UpdateRmoteStreamStatus(int32_t status)
{
    if (m_pDecoder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateRmoteStreamStatus ssrc(%u): no decoder", m_uiSsrc.load());
        return kFail;
    }
    return m_pDecoder->UpdateRmoteStreamStatus(status);
}

// Locked because the decoder can be deleted while another thread asks; the same holds for the
// getters below.
uint32_t CRTCVideoDownStream::IsDecoderStarted()
{
    MediaLockGuard guard(&m_mutex);
    return m_pDecoder != nullptr ? m_pDecoder->IsStarted() : 0;
}

// Also 1 for a decoder that was created but has not started, which IsDecoderStarted reports as 0.
uint32_t CRTCVideoDownStream::HasDecoder()
{
    MediaLockGuard guard(&m_mutex);
    return m_pDecoder != nullptr ? 1U : 0U;
}

uint64_t CRTCVideoDownStream::DecoderStartTime()
{
    MediaLockGuard guard(&m_mutex);
    return m_pDecoder != nullptr ? m_pDecoder->StartTimeMs() : 0;
}

// The lock is held through the query, so the decoder cannot be deleted under it. Without a started
// decoder the call fails and leaves both records untouched.
uint32_t CRTCVideoDownStream::GetRecvStatisticInfos(VME_V_DEC_CHR_STATISTICS *chr, VME_V_DEC_RECV_STATISTICS *recv)
{
    MediaLockGuard guard(&m_mutex);
    if (m_pDecoder == nullptr || m_pDecoder->IsStarted() == 0) {
        return kFail;
    }
    return m_pDecoder->GetRecvStatisticInfos(chr, recv);
}

// The setting belongs to the RTCP sender, so it goes to the encoder and fails while the stream has
// none.
uint32_t CRTCVideoDownStream::SetEnableRTCPExtParams(uint32_t flag)
{
    return m_pEncoder != nullptr ? m_pEncoder->SetEnableRTCPExtParams(flag) : kFail;
}
