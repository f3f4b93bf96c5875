// The main video object of a session (see media_video.h).
#include "media_layer/video/media_video.h"

#include <cstdlib>
#include <new>

#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/stats/media_video_statistics.h"

IMediaVideo *RTCVideoCreate(MediaSessionId sessionId)
{
    return new (std::nothrow) CRTCVideo(sessionId);
}

CRTCVideo::CRTCVideo(uint32_t sessionId) : m_uiSessionId(sessionId)
{
    uiSessionId.store(sessionId);
    // The work area of the compound-RTCP split for this object's received
    // RTCP.
    m_pRtcpBlockData = static_cast<rtcpBlockData *>(std::calloc(1, sizeof(rtcpBlockData)));
    if (m_pRtcpBlockData == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "CRTCData m_pRtcpBlockData is null");
    }
    CreateCaptureObjects();
    m_pVideoStatistcs = new (std::nothrow) CRTCVideoStatistcs(this);
    if (m_pVideoStatistcs == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "CRTCVideo m_pVideoStatistcs is null");
    }
}

CRTCVideo::~CRTCVideo()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideo Enter");
    StopTmmbrResendTimer();
    DeleteCaptureObjects();
    delete m_pVideoStatistcs;
    m_pVideoStatistcs = nullptr;
    std::free(m_pRtcpBlockData);
    m_pRtcpBlockData = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideo Leave");
}

void CRTCVideo::Release()
{
    // The session lets go, with the up stream maybe still open (deleted
    // without closing its video): the heartbeat holds a reference of its
    // own, so it is stopped here, and not started again by a message still
    // queued, or the object and its thread would stay for ever.
    RefuseEmptyPacketThread();
    ReleaseVideo();
}

void CRTCVideo::ReleaseVideo()
{
    if (DecRef() == 0) {
        delete this;
    }
}

void CRTCVideo::SetStatUpBandwidth(uint32_t kbps)
{
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->SetStrategyBandwidth(kbps);
    }
}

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
        bSrtpIdle.store(0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, 0, 0, nullptr, 0) == 0 ? 0 : MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
    (void)DisableSRTP();
    bSrtpIdle.store(1);
    return 0;
}

uint32_t CRTCVideo::UpdateUpStreamInfo(const MediaUpStreamInfo *)
{
    // The camera's layers come from the session's strategy as a resolution
    // table (UpdateUpStream); an up-stream table given directly is the
    // screen share's form and is refused here.
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateUpStreamInfo: the camera video takes its layers from the strategy");
    return MEDIA_ERR_INVALID;
}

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
    if ((extra->uiParamMask & 0x1U) != 0) {
        RTCVideoCodecConfig().SetAndroidNativeSurface(extra->bIsAndroidNativeWnd);
    }
    return 0;
}

uint32_t CRTCVideo::ReInitVideoProcess(int32_t mode)
{
    return ::ReInitVideoProcess(this, mode);
}
