// The media session object.
#include "media_layer/media_session.h"

#include "media_layer/media_log.h"

namespace {

// Creates the session's audio object, routes calls to it by media or packet type, and releases it
// at the end. The audio pointer is set once in the constructor and stays null if creation failed,
// so the routes test it before use. Packet, capture, close and update calls drop the audio
// object's own result, so their 0 says only that the call was accepted. Opening, statistics,
// closed queries and the encode callback update pass its result on. kFail marks bad arguments or a
// missing audio object where the caller has to know.
constexpr uint32_t kFail = 0xFFFFFFFFU;

// A route to a member that this version does not build.
uint32_t NotOffered(const char *what, uint32_t module)
{
    MEDIA_LOGW(module, "%s: the video objects are not built", what);
    return MEDIA_ERR_NOT_OFFERED;
}

}  // namespace

CMedia::CMedia(MediaSessionId sessionId) : m_uiSessionId(sessionId)
{
    m_pAudio = MediaAudio()->CreateAudio(sessionId);
    // A constructor has no result to return, so a failed creation is only logged here; the session
    // then lives on without audio and Audio() returns null.
    if (m_pAudio == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new m_pAudio failed");
    }
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "session %u: video, data, strategy and video SRTP members not created",
               sessionId);
    // The count starts at one and is handed out through RefCount(); nothing in this class counts
    // it down or deletes the session.
    m_refCount.Set(1);
}

CMedia::~CMedia()
{
    if (m_pAudio != nullptr) {
        // The object came from CreateAudio, so it is given back through Release() and not deleted
        // here.
        m_pAudio->Release();
        m_pAudio = nullptr;
    }
}

uint32_t CMedia::MediaRecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    switch (type) {
        case MEDIA_PACKET_AUDIO_RTP:
        case MEDIA_PACKET_AUDIO_RTCP:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->RecvPacket(type, packet, length);
            }
            return 0;
        case MEDIA_PACKET_VIDEO_RTP:
        case MEDIA_PACKET_VIDEO_RTCP:
        case MEDIA_PACKET_DATA_RTP:
        case MEDIA_PACKET_DATA_RTCP:
            return MEDIA_ERR_NOT_OFFERED;  // per packet: not logged
        default:
            // An unknown type is logged but still answered with 0, so the return value does not
            // reveal it.
            MEDIA_LOGE(MEDIA_MODULE_COMMON, "Unknown pktType(%u)", type);
            return 0;
    }
}

uint32_t CMedia::MediaCaptureInput(MediaRawFrame *frame)
{
    // The frame is read at once, so callers must pass a valid one; its media type alone picks the
    // route.
    switch (frame->enMediaType) {
        case MEDIA_STREAM_AUDIO:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->CaptureInput(frame);
            }
            return 0;
        case MEDIA_STREAM_VIDEO:
        case MEDIA_STREAM_DATA:
            return MEDIA_ERR_NOT_OFFERED;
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
            // The callback goes to the object behind MediaAudio(), not to this session's audio
            // object. It is set before the stream opens, and also when the session turns out to
            // have no audio object.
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
            return NotOffered("open video stream", MEDIA_MODULE_VIDEO);
        case MEDIA_STREAM_DATA:
            return NotOffered("open data stream", MEDIA_MODULE_DATA);
        default:
            return 0;
    }
}

uint32_t CMedia::CloseStream(MediaStreamType type)
{
    // Closing without an audio object does nothing and still returns 0.
    if (type == MEDIA_STREAM_AUDIO && m_pAudio != nullptr) {
        (void)m_pAudio->CloseStream();
    }
    return 0;  // no video or data stream can be open
}

uint32_t CMedia::UpdateStream(const MediaStreamUpdateParam *update)
{
    switch (update->enMediaStreamType) {
        case MEDIA_STREAM_AUDIO:
            if (m_pAudio != nullptr) {
                (void)m_pAudio->UpdateStream(update->enMediaStreamDir, update->param);
            }
            return 0;
        case MEDIA_STREAM_VIDEO:
            return NotOffered("update video stream", MEDIA_MODULE_VIDEO);
        case MEDIA_STREAM_DATA:
            return NotOffered("update data stream", MEDIA_MODULE_DATA);
        default:
            return 0;
    }
}

uint32_t CMedia::UpdateBeforeEncodeCallBack()
{
    return m_pAudio != nullptr ? m_pAudio->UpdateBeforeEncodeCallBack() : 0;
}

uint32_t CMedia::IsStreamClosed(MediaStreamType type)
{
    // Thins out the log of a query that media control polls.
    const uint32_t count = m_uiClosedQueries.fetch_add(1) + 1;
    // Queries 1 to 10 are logged, 11 to 1000 are silent, and number 1001 is logged and resets the
    // count, so the next ten are logged again.
    if (count <= 10 || count > 1000) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "IsStreamClosed called, uiSessionId=%u, enMediaType=%u", m_uiSessionId, type);
    }
    // Threads that pass 1000 together may each log and reset; this only changes how much is
    // logged, not the answer.
    if (count > 1000) {
        m_uiClosedQueries.store(0);
    }
    if (type == MEDIA_STREAM_AUDIO) {
        // Without an audio object the stream counts as closed, so a caller waiting for the close
        // does not wait forever.
        return m_pAudio != nullptr ? m_pAudio->IsStreamClosed() : 1;
    }
    return 1;  // video and data streams are never open here
}

// The second argument is unnamed and never written, so callers must not expect a status in it.
// Audio ends in the error at the bottom like an unknown type.
uint32_t CMedia::AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *)
{
    if (adjust == nullptr) {
        return kFail;
    }
    if (adjust->MediaType == MEDIA_STREAM_VIDEO || adjust->MediaType == MEDIA_STREAM_DATA) {
        return NotOffered("TMMBR adjustment", MEDIA_MODULE_VIDEO);
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Invalid channel type.");
    return kFail;
}

uint32_t CMedia::GetMediaStat(uint32_t domainType, uint32_t statType, MediaAudioStreamStatList *stats)
{
    if (domainType != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "stat DomainType %u invalid", domainType);
        return kFail;
    }
    // A missing audio object is a failure here, since stats would stay unfilled, whereas
    // UpdateBeforeEncodeCallBack answers 0 in that case.
    return m_pAudio != nullptr ? m_pAudio->GetStat(statType, stats) : kFail;
}

uint32_t CMedia::UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status)
{
    if (status == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "remote stream status is null");
        return kFail;
    }
    if (status->mediaType == MEDIA_STREAM_VIDEO) {
        return NotOffered("remote stream status", MEDIA_MODULE_VIDEO);
    }
    // Status for other media types is accepted and ignored.
    return 0;
}
