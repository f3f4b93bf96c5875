// The main video object of a session (see media_video.h).
#include "media_layer/media_video.h"

#include <cstdlib>
#include <new>

#include "media_layer/media_log.h"
#include "media_layer/media_video_codec_config.h"
#include "media_layer/media_video_engine.h"

namespace {

// An operation whose objects (streams, capture, TMMBR exchange, engine
// loading, statistics) are not built in this version.
uint32_t NotBuilt(const char *what)
{
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "%s: not built in this version", what);
    return MEDIA_ERR_NOT_OFFERED;
}

}  // namespace

IMediaVideo *RTCVideoCreate(MediaSessionId sessionId)
{
    // The nothrow form gives the caller null when memory runs out. A live object must be given
    // back through ReleaseVideo, because its destructor is private.
    return new (std::nothrow) CRTCVideo(sessionId);
}

// Null is the answer for every session, so a caller has to test the result before using it.
IMediaVideo *RTCDataCreate(MediaSessionId sessionId)
{
    MEDIA_LOGW(MEDIA_MODULE_DATA, "session %u: the data object is not built in this version", sessionId);
    return nullptr;
}

CRTCVideo::CRTCVideo(uint32_t sessionId) : m_uiSessionId(sessionId)
{
    // The id is kept twice: the send paths pass this atomic to the send callback, while
    // VideoSessionId returns m_uiSessionId. Both have to hold the same value.
    uiSessionId.store(sessionId);
    // The work area of the compound-RTCP split for this object's received
    // RTCP.
    m_pRtcpBlockData = static_cast<rtcpBlockData *>(std::calloc(1, sizeof(rtcpBlockData)));
    // A failed allocation does not fail the construction. The pointer stays null, and the RTCP
    // receive path tests it and drops the packet.
    if (m_pRtcpBlockData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "CRTCData m_pRtcpBlockData is null");
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "CRTCVideo session %u: render, statistics and stream slots not built",
               sessionId);
}

CRTCVideo::~CRTCVideo()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideo Enter");
    // Pairs with the calloc in the constructor; free accepts the null left by a failed allocation.
    std::free(m_pRtcpBlockData);
    m_pRtcpBlockData = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideo Leave");
}

void CRTCVideo::ReleaseVideo()
{
    // Whichever thread drops the last reference also runs the destructor. The object may be gone
    // after this call, so a caller without another reference must not touch it again.
    if (DecRef() == 0) {
        delete this;
    }
}

uint32_t CRTCVideo::GetStatisticsValue()
{
    return 0;  // no statistics object: no inspection runs
}

uint32_t CRTCVideo::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    if (type == MEDIA_PACKET_VIDEO_RTP) {
        if (m_pHeartBeat != nullptr) {
            // Set to 0 first because the result of the read below is ignored, which keeps the
            // comparison off an unset byte.
            uint8_t markerPt = 0;
            (void)RtpHeartbeat::GetPacketMarkerPt(packet, length, &markerPt);
            if (markerPt == HEARTBEAT_MARKER_PT) {
                // A heartbeat clears the silence count itself, and on a
                // protected path only when it authenticates.
                (void)m_pHeartBeat->RecvHeartBeatPacket(packet, length, 0);
                return 0;
            }
            // Ordinary RTP also shows that the peer is alive, so it clears the silence count even
            // though the packet itself is then refused.
            m_pHeartBeat->ResetNoResponseCount(0);
        }
        return MEDIA_ERR_NOT_OFFERED;  // the decode path is not built; per packet: not logged
    }
    if (type == MEDIA_PACKET_VIDEO_RTCP) {
        return MEDIA_ERR_NOT_OFFERED;
    }
    // fetch_add returns the count before this packet, so the 1st, 201st and 401st unknown packets
    // are logged and the rest pass silently.
    if (m_uiRecvLogCount.fetch_add(1) % 200 == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unkonw media package type (%u)", type);
    }
    return 0;
}

void CRTCVideo::SetStatBandwidth(uint32_t kbps)
{
    MEDIA_LOGD(MEDIA_MODULE_VIDEO, "bandwidth %u: no statistics object", kbps);
}

void CRTCVideo::SetStatTmmbr(uint32_t kind, uint32_t kbps)
{
    MEDIA_LOGD(MEDIA_MODULE_VIDEO, "TMMBR kind %u %u: no statistics object", kind, kbps);
}

// Runs in two passes. A call from another thread checks the pointer and posts the record; the
// message handler then calls the same method on the video thread, which does the work. On the
// first pass 0 therefore means posted, not enabled.
uint32_t CRTCVideo::EnableVideoSRTP(const MediaSrtpParam *srtp)
{
    if (srtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstSrtpParams is null!");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        bSrtpIdle.store(0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP");
        // A refused post is a failure: the caller passes it on.
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP, 0, 0, srtp, sizeof(*srtp)) == 0 ? 0
                                                                                                  : MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP");
    return EnableSRTP(srtp) == 0 ? 0 : MEDIA_ERR_INVALID;
}

uint32_t CRTCVideo::DisableVideoSRTP()
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        // Cleared before the post. In the other order the video thread could finish and store 1
        // first, and this late 0 would then hide the completed switch-off.
        bSrtpIdle.store(0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, 0, 0, nullptr, 0) == 0 ? 0 : MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
    (void)DisableSRTP();
    // Stored only after DisableSRTP has returned, so a reader that sees 1 knows the switch-off has
    // run. The result of DisableSRTP is dropped, and this pass returns 0 in either case.
    bSrtpIdle.store(1);
    return 0;
}

uint32_t CRTCVideo::OpenStream(const MediaChanParam *)
{
    return NotBuilt("OpenStream");
}

uint32_t CRTCVideo::CloseStream()
{
    return NotBuilt("CloseStream");
}

uint32_t CRTCVideo::UpdateDownStreams(const MediaVideoDownStreamParam *)
{
    return NotBuilt("UpdateDownStreams");
}

uint32_t CRTCVideo::UpdateUpStreamInfo(const MediaUpStreamInfo *)
{
    return NotBuilt("UpdateUpStream");
}

uint32_t CRTCVideo::SetAdvancedEncoderConfig(uint32_t)
{
    return NotBuilt("SetAdvancedEncoderConfig");
}

uint32_t CRTCVideo::UpdateCameraCapability()
{
    return NotBuilt("UpdateCameraCapability");
}

uint32_t CRTCVideo::UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *)
{
    return NotBuilt("UpdateRmoteStreamStatus");
}

// The status output is left unwritten, so a caller must check the return code before reading it.
uint32_t CRTCVideo::AdjustTmmbr(uint32_t, uint32_t, uint32_t *)
{
    return NotBuilt("AdjustTmmbr");
}

uint32_t CRTCVideo::OpenCapture(const MediaCameraParam *)
{
    return NotBuilt("OpenCapture");
}

uint32_t CRTCVideo::UpdateCapture(const MediaCameraParam *)
{
    return NotBuilt("UpdateCapture");
}

uint32_t CRTCVideo::CloseCapture(uint32_t)
{
    return NotBuilt("CloseCapture");
}

uint32_t CRTCVideo::SetCaptureInfo(const MediaVideoDevice *)
{
    return NotBuilt("SetCaptureInfo");
}

uint32_t CRTCVideo::SetLclRenderInfo(const MediaVideoLclRender *)
{
    return NotBuilt("SetLclRenderInfo");
}

uint32_t CRTCVideo::SetVideoProcessInfo(const MediaVideoProcess *)
{
    return NotBuilt("SetVideoProcessInfo");
}

// Uses the same two passes as EnableVideoSRTP: null is refused on the calling thread before
// anything is posted.
uint32_t CRTCVideo::SetVideoExtraInfo(const MediaVideoExtraInfo *extra)
{
    if (extra == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetVideoExtraInfo pstVideoExtraInfo null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO");
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO, 0, 0, extra, sizeof(*extra)) == 0
                   ? 0
                   : MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO");
    // Bit 0 of the mask says that bIsAndroidNativeWnd is to be applied. A mask of 0x3 applies it,
    // while 0x2 or 0 changes nothing and still returns 0.
    if ((extra->uiParamMask & 0x1U) != 0) {
        RTCVideoCodecConfig().SetAndroidNativeSurface(extra->bIsAndroidNativeWnd);
    }
    return 0;
}

uint32_t CRTCVideo::ReInitVideoProcess(int32_t mode)
{
    // The leading :: is needed: without it the lookup stops at this method, which takes one
    // argument, and the call does not compile.
    return ::ReInitVideoProcess(this, mode);
}
