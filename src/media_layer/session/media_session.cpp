// The media session object: members, RTP-stack connections and the
// routes of packets, frames and streams.
#include "media_layer/session/media_session.h"

#include <new>

#include "media_layer/common/media_log.h"
#include "media_layer/strategy/media_strategy.h"
#include "media_layer/strategy/media_strategy_codec.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/engine/media_vme_video_ops.h"

namespace {

// Both failure tests and logs treat this as -1: 0xFFFFFFFF cast to int32_t prints as -1, the value
// the class's interface names for a failure.
constexpr uint32_t kFail = 0xFFFFFFFFU;

}  // namespace

// Builds the members one by one and carries on when one is missing: the failure is logged, the
// pointer stays null and the routing methods below test it before use. The constructor itself
// reports nothing, so a caller cannot tell from it that a member is absent.
CMedia::CMedia(MediaSessionId sessionId) : m_uiSessionId(sessionId)
{
    m_pVideo = MediaVideo()->CreateVideo(sessionId);
    if (m_pVideo != nullptr) {
        m_pVideo->SetEventCbCallback(sessionId, &MediaEventNotify);
    } else {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new m_pVideo failed");
    }
    m_pAudio = MediaAudio()->CreateAudio(sessionId);
    if (m_pAudio == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new m_pAudio failed");
    }
    m_pData = MediaVideo()->CreateData(sessionId);
    if (m_pData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new m_pData failed");
    }
    m_pStrategy = new (std::nothrow) Strategy(MediaStrategyCodec());
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "mediaNew m_pStrategy failed");
    }
    m_pVideoSrtp = std::shared_ptr<CRTCVideoSrtp>(new (std::nothrow) CRTCVideoSrtp());
    if (m_pVideoSrtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new CRTCVideoSrtp failed");
    }
    // The session registers itself as the callback's obj, which MediaStrategyCbProcess casts back
    // to CMedia. The null test comes first, so a strategy that could not be allocated ends in the
    // same log as a refused registration.
    if (m_pStrategy == nullptr || m_pStrategy->Strategy_RegisterCallBack(this, &MediaStrategyCbProcess) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "MediaRegisterStragyCb error");
    }
    // This has to follow the creation of the video and data objects, because CreateVRTPConnection
    // hands the new ids to whichever of them exist. In other modes m_bVrtpConnected stays false
    // and DeleteVRTPConnection has nothing to do.
    if (MediaVideoNetAdaptMode() == 1) {
        (void)CreateVRTPConnection();  // a failure is only logged
    }
    // The first reference belongs to the manager's map. Calls that look the session up take their
    // own on top, so the count falls to 0 only after the map's reference has been dropped too.
    m_refCount.Set(1);
}

// Runs once the last reference is gone, on the thread that released it. The RTP-stack connections
// are not deleted here, so DeleteVRTPConnection has to run before the object is destroyed.
CMedia::~CMedia()
{
    // The strategy goes first: once its probe's timer is stopped no tick
    // can call back into members released below.
    delete m_pStrategy;
    m_pStrategy = nullptr;
    // The SRTP sessions go with the last of the session and its video
    // objects: a message still queued for a video object may use them.
    m_pVideoSrtp.reset();
    // The media objects are given back through Release rather than delete, since they came from
    // the video and audio tables and not from new in this class.
    if (m_pVideo != nullptr) {
        m_pVideo->Release();
        m_pVideo = nullptr;
    }
    if (m_pAudio != nullptr) {
        m_pAudio->Release();
        m_pAudio = nullptr;
    }
    if (m_pData != nullptr) {
        m_pData->Release();
        m_pData = nullptr;
    }
}

// Creates the pair as a unit: ids are kept in locals and reach the members only when both
// connections exist. After a failure the stored ids, the flag and the media objects are as they
// were before the call.
uint32_t CMedia::CreateVRTPConnection()
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t sendId = 0;
    uint32_t ret = vme->VME_V_Connection_Create(&sendId, VME_V_CONNECTION_SEND);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Create vrtp send connection failed. %d", static_cast<int32_t>(ret));
        return kFail;
    }
    uint32_t recvId = 0;
    ret = vme->VME_V_Connection_Create(&recvId, VME_V_CONNECTION_RECV);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Create vrtp recv connection failed. %d", static_cast<int32_t>(ret));
        // Undoes the first half, as the send id lives only in this local and could not be deleted
        // later. A failed deletion is logged and the caller still gets the creation's failure.
        const uint32_t deleted = vme->VME_V_Connection_Delete(sendId, VME_V_CONNECTION_SEND);
        if (deleted != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Delete vrtp send connection(id:%u) failed. %d", sendId,
                       static_cast<int32_t>(deleted));
        }
        return kFail;
    }
    m_uiSendConnectionId = sendId;
    m_uiRecvConnectionId = recvId;
    // Deletion goes by this flag and not by the ids, so it does not depend on whether 0 can be a
    // real id.
    m_bVrtpConnected = true;
    if (m_pVideo != nullptr) {
        m_pVideo->SetConnectionIds(sendId, recvId);
    }
    if (m_pData != nullptr) {
        m_pData->SetConnectionIds(sendId, recvId);
    }
    return 0;
}

// Tries both deletions whatever the first one returns, then clears the state and returns 0. A
// second call therefore stops at the flag instead of deleting the same ids again.
uint32_t CMedia::DeleteVRTPConnection()
{
    if (!m_bVrtpConnected) {
        return 0;  // none was made (net-adapt mode 0)
    }
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = vme->VME_V_Connection_Delete(m_uiSendConnectionId, VME_V_CONNECTION_SEND);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Delete vrtp send connection(id:%u) failed. %d", m_uiSendConnectionId,
                   static_cast<int32_t>(ret));
    }
    ret = vme->VME_V_Connection_Delete(m_uiRecvConnectionId, VME_V_CONNECTION_RECV);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Delete vrtp recv connection(id:%u) failed. %d", m_uiRecvConnectionId,
                   static_cast<int32_t>(ret));
    }
    m_bVrtpConnected = false;
    m_uiSendConnectionId = 0;
    m_uiRecvConnectionId = 0;
    // The media objects hold copies of the ids, which must be cleared along with the session's own
    // or they would go on naming deleted connections.
    if (m_pVideo != nullptr) {
        m_pVideo->SetConnectionIds(0, 0);
    }
    if (m_pData != nullptr) {
        m_pData->SetConnectionIds(0, 0);
    }
    return 0;
}

// Slow path of MediaRecvPacket. Audio gets here only when m_pAudio is null, because the inline
// part has already handled the other case; such a packet is dropped with result 0. Video and data
// results are passed on, and a missing object also counts as 0.
uint32_t CMedia::RecvOtherPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    switch (type) {
        case MEDIA_PACKET_AUDIO_RTP:
        case MEDIA_PACKET_AUDIO_RTCP:
            return 0;  // no audio object
        case MEDIA_PACKET_VIDEO_RTP:
        case MEDIA_PACKET_VIDEO_RTCP:
            return m_pVideo != nullptr ? m_pVideo->RecvPacket(type, packet, length) : 0;
        case MEDIA_PACKET_DATA_RTP:
        case MEDIA_PACKET_DATA_RTCP:
            return m_pData != nullptr ? m_pData->RecvPacket(type, packet, length) : 0;
        default:
            MEDIA_LOGE(MEDIA_MODULE_COMMON, "Unknown pktType(%u)", type);
            return 0;
    }
}

// The frame is read without a null test, so callers must pass a valid one. Audio always yields 0,
// whatever CaptureInput returned, while video and data hand back their object's result.
uint32_t CMedia::MediaCaptureInput(MediaRawFrame *frame)
{
    switch (frame->enMediaType) {
        case MEDIA_STREAM_AUDIO:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->CaptureInput(frame);
            }
            return 0;
        case MEDIA_STREAM_VIDEO:
            return m_pVideo != nullptr ? m_pVideo->CaptureInput(frame) : 0;
        case MEDIA_STREAM_DATA:
            return m_pData != nullptr ? m_pData->CaptureInput(frame) : 0;
        default:
            MEDIA_LOGE(MEDIA_MODULE_COMMON, "Unknown media Type(%u)", frame->enMediaType);
            return 0;
    }
}

uint32_t CMedia::OpenStream(const MediaChanParam *chanParam)
{
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Open stream error, pstChanParam is null");
        return kFail;
    }
    switch (chanParam->enMediaType) {
        case MEDIA_STREAM_AUDIO: {
            // The send callback goes to the audio table and not to this session's audio object. It
            // is set before the object is tested, so it takes effect even when the open then
            // fails.
            MediaAudio()->SetSendPktCallback(chanParam->pfnSendPktCb);
            if (m_pAudio == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "open stream failed: no audio object");
                return kFail;
            }
            const uint32_t ret = m_pAudio->OpenStream(m_uiSessionId, chanParam);
            if (ret != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "open stream failed, ret=%u", ret);
            }
            return ret;
        }
        case MEDIA_STREAM_VIDEO:
            return OpenVideoStream(chanParam);
        case MEDIA_STREAM_DATA:
            return OpenDataStream(chanParam);
        default:
            return 0;
    }
}

// Callbacks, SRTP object and bandwidth are set before OpenStream, so they are in place when the
// stream starts. A failed open does not end the method: the SRTP and strategy steps still run, and
// the error is returned at the end.
uint32_t CMedia::OpenVideoStream(const MediaChanParam *chanParam)
{
    if (m_pVideo == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "m_pVideo error");
        return kFail;
    }
    m_pVideo->SetSendCallbacks(m_uiSessionId, &MediaEventNotify, chanParam->pfnSendPktCb);
    // The video object gets a share of the session's SRTP object, and the data object is given the
    // same one. This is why the destructor's reset drops only the session's own share.
    m_pVideo->SetMediaSrtpPtr(m_pVideoSrtp);
    m_pVideo->SetStatBandwidth(chanParam->uiBandwidth);
    uint32_t ret = m_pVideo->OpenStream(chanParam);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "open stream failed, ret=%d", static_cast<int32_t>(ret));
    }
    // An SRTP failure replaces the open's result: open 0 and SRTP 5 return 5, while open 7 and
    // SRTP 0 return 7. An unencrypted open switches SRTP off explicitly, so no setting from an
    // earlier open stays active.
    if (chanParam->bEncrypted != 0) {
        const uint32_t srtp = m_pVideo->EnableStreamSRTP(&chanParam->stSrtpParam);
        if (srtp != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "enable srtp failed, ret=%d", static_cast<int32_t>(srtp));
            ret = srtp;
        }
    } else {
        (void)m_pVideo->DisableStreamSRTP();
    }
    // A strategy that is missing or refuses the parameters is logged but does not change the
    // result, so the stream can open without one.
    if (MediaSetStrategyParams(chanParam) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "MediaSetStrategyParams error");
    }
    return ret;
}

uint32_t CMedia::OpenDataStream(const MediaChanParam *chanParam)
{
    if (m_pData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "m_pData error");
        return kFail;
    }
    // Same sequence as for video, but events go through MediaDataEventNotify, and the strategy
    // gets no parameters from a data stream.
    m_pData->SetSendCallbacks(m_uiSessionId, &MediaDataEventNotify, chanParam->pfnSendPktCb);
    m_pData->SetMediaSrtpPtr(m_pVideoSrtp);
    m_pData->SetStatBandwidth(chanParam->uiBandwidth);
    const uint32_t ret = m_pData->OpenStream(chanParam);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "open stream failed, ret=%d", static_cast<int32_t>(ret));
    }
    if (chanParam->bEncrypted != 0) {
        (void)m_pData->EnableStreamSRTP(&chanParam->stSrtpParam);
    } else {
        (void)m_pData->DisableStreamSRTP();
    }
    return ret;
}

uint32_t CMedia::CloseStream(MediaStreamType type)
{
    switch (type) {
        case MEDIA_STREAM_VIDEO:
            // The strategy is emptied while the video object still has its stream open, because
            // its callbacks act on that object. Closing first would let layer updates arrive for a
            // closed stream.
            if (m_pStrategy != nullptr) {
                // No layers: the strategy stops every encoder.
                const MediaUpStreamInfo none{};
                (void)MediaSetAllUpStream(&none);
                (void)m_pStrategy->StrategyResetParams();
            }
            if (m_pVideo != nullptr) {
                (void)m_pVideo->CloseStream();
                (void)m_pVideo->DisableStreamSRTP();
            }
            break;
        case MEDIA_STREAM_AUDIO:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->CloseStream();
            }
            break;
        case MEDIA_STREAM_DATA:
            if (m_pData != nullptr) {
                (void)m_pData->CloseStream();
                (void)m_pData->DisableStreamSRTP();
            }
            break;
        default:
            break;
    }
    // Closing yields 0 for any type, including an unknown one or a member that does not exist.
    return 0;
}

uint32_t CMedia::UpdateBeforeEncodeCallBack()
{
    return m_pAudio != nullptr ? m_pAudio->UpdateBeforeEncodeCallBack() : 0;
}

uint32_t CMedia::IsStreamClosed(MediaStreamType type)
{
    // Thins out the log of a query that media control polls.
    const uint32_t count = m_uiClosedQueries.fetch_add(1) + 1;
    // Calls 1 to 10 are logged, 11 to 1000 are silent, and call 1001 is logged and sets the
    // counter back to 0, so the next call counts as 1 again. A single polling thread thus logs 11
    // of 1001 calls.
    if (count <= 10 || count > 1000) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "IsStreamClosed called, uiSessionId=%u, enMediaType=%u", m_uiSessionId, type);
    }
    if (count > 1000) {
        m_uiClosedQueries.store(0);
    }
    switch (type) {
        // A member that does not exist counts as closed, so a caller waiting for the close does
        // not wait forever.
        case MEDIA_STREAM_AUDIO:
            return m_pAudio != nullptr ? m_pAudio->IsStreamClosed() : 1;
        case MEDIA_STREAM_VIDEO:
            return m_pVideo != nullptr ? m_pVideo->IsStreamClosed() : 1;
        case MEDIA_STREAM_DATA:
            return m_pData != nullptr ? m_pData->IsStreamClosed() : 1;
        default:
            return 1;
    }
}

uint32_t CMedia::AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    if (adjust == nullptr) {
        return kFail;
    }
    // When m_pVideo is null a video request fails this test, skips the data branch and ends at the
    // last log with kFail, just as an audio request does.
    if (adjust->MediaType == MEDIA_STREAM_VIDEO && m_pVideo != nullptr) {
        return m_pVideo->AdjustTmmbr(adjust->AdjustType, adjust->AdjustDir, status);
    }
    if (adjust->MediaType == MEDIA_STREAM_DATA) {
        if (m_pData == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_DATA, "m_pData error");
            return kFail;
        }
        return m_pData->AdjustTmmbr(adjust->AdjustType, adjust->AdjustDir, status);
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Invalid channel type.");
    return kFail;
}

uint32_t CMedia::GetMediaStat(uint32_t domainType, uint32_t statType, MediaAudioStreamStatList *stats)
{
    // Only domain 0 is accepted, and the figures come from the audio object alone.
    if (domainType != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "stat DomainType %u invalid", domainType);
        return kFail;
    }
    return m_pAudio != nullptr ? m_pAudio->GetStat(statType, stats) : kFail;
}

uint32_t CMedia::UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status)
{
    if (status == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "remote stream status is null");
        return kFail;
    }
    // Other stream types, and video without a video object, are accepted and ignored with 0.
    if (status->mediaType == MEDIA_STREAM_VIDEO && m_pVideo != nullptr) {
        return m_pVideo->UpdateRmoteStreamStatus(status);
    }
    return 0;
}

uint32_t CMedia::OpenCapture(const MediaCameraParam *param)
{
    // Opening or updating without a video object is a failure, whereas closing is not: there is
    // nothing left to close, so CloseCapture returns 0 and IsCaptureClosed returns 1.
    return m_pVideo != nullptr ? m_pVideo->OpenCapture(param) : kFail;
}

uint32_t CMedia::UpdateCapture(const MediaCameraParam *param)
{
    return m_pVideo != nullptr ? m_pVideo->UpdateCapture(param) : kFail;
}

uint32_t CMedia::CloseCapture(uint32_t needCallback)
{
    if (m_pVideo == nullptr) {
        return 0;
    }
    const uint32_t ret = m_pVideo->CloseCapture(needCallback);
    // Only MEDIA_ERR_NOT_OFFERED reaches the caller; any other code from the video object is
    // turned into 0.
    return ret == MEDIA_ERR_NOT_OFFERED ? ret : 0;
}

uint32_t CMedia::IsCaptureClosed()
{
    return m_pVideo != nullptr ? m_pVideo->IsCaptureClosed() : 1;
}
