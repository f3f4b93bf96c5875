// The shared base of the session's video objects: identity, callbacks,
// closed flags, alarms and the heartbeat thread (see media_video_base.h).
#include "media_layer/video/media_video_base.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/stats/media_video_statistics.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

void RealSleep(uint32_t ms)
{
    (void)KAVO_SleepMs(ms);
}

std::atomic<VideoSleepFunc> g_sleep{&RealSleep};
std::atomic<VideoDestroyObserver> g_destroyObserver{nullptr};

}  // namespace

void VideoSetHeartbeatSleepForTest(VideoSleepFunc func)
{
    g_sleep.store(func != nullptr ? func : &RealSleep);
}

void VideoSetDestroyObserverForTest(VideoDestroyObserver func)
{
    g_destroyObserver.store(func);
}

CRTCVideoBase::CRTCVideoBase()
{
    m_pHeartBeat = new (std::nothrow) RtpHeartbeat();
    if (m_pHeartBeat == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "new m_heartBeat failed");
    }
    m_refCount.Set(1);
}

CRTCVideoBase::~CRTCVideoBase()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideoBase Enter");
    // A running heartbeat holds a reference, so it has been stopped by the
    // time the last one goes; stopping again only covers a thread whose
    // start raced the release.
    StopEmptyPacketSendThread();
    delete m_pHeartBeat;
    m_pHeartBeat = nullptr;
    m_pfnEventCb.store(nullptr);
    m_pfnSendPktCb.store(nullptr);
    pfnDecoderOutput.store(nullptr);
    pfnDecoderRenderOutput.store(nullptr);
    pfnEncryptAfterEncoder.store(nullptr);
    pfnDecryptBeforeDecoder.store(nullptr);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "~CRTCVideoBase Leave");
    VideoDestroyObserver observer = g_destroyObserver.load();
    if (observer != nullptr) {
        observer(this, uiSessionId.load());
    }
}

void CRTCVideoBase::SetEventCbCallback(uint32_t sessionId, MediaVideoEventFunc func)
{
    if (m_pfnEventCb.load() != func) {
        m_pfnEventCb.store(func);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "set m_pfnEventCb success");
    }
    if (uiSessionId.load() != sessionId) {
        uiSessionId.store(sessionId);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "set sessionID:%u success", sessionId);
    }
}

void CRTCVideoBase::SetSendCallbacks(uint32_t sessionId, MediaVideoEventFunc func, MediaSendPktCallback send)
{
    uiSessionId.store(sessionId);
    m_pfnEventCb.store(func);
    m_pfnSendPktCb.store(send);
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->SetSendHeartBeatPktCallback(sessionId, send);
    }
}

void CRTCVideoBase::SetMediaSrtpPtr(const std::shared_ptr<CRTCVideoSrtp> &srtp)
{
    if (srtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pVideoSrtp NULL");
        return;
    }
    std::lock_guard<std::mutex> lock(m_srtpPtrLock);
    m_pVideoSrtp = srtp;
}

std::shared_ptr<CRTCVideoSrtp> CRTCVideoBase::VideoSrtp() const
{
    std::lock_guard<std::mutex> lock(m_srtpPtrLock);
    return m_pVideoSrtp;
}

void CRTCVideoBase::SetConnectionIds(uint32_t sendId, uint32_t recvId)
{
    m_uiSendConnectionId.store(sendId);
    m_uiRecvConnectionId.store(recvId);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "connection ids send %u recv %u", sendId, recvId);
}

void CRTCVideoBase::SetDecoderOutputCallback(MediaFrameCallback func, uint32_t dataFormat)
{
    pfnDecoderOutput.store(func);
    if (dataFormat != VIDEO_DATA_FORMAT_NONE) {
        uiDataFormat.store(dataFormat);
    }
    if (dataFormat == MEDIA_DATA_FORMAT_TEXTURE || dataFormat == MEDIA_DATA_FORMAT_TEXTURE_2D) {
        // Texture output needs a decoder that delivers textures: the codec
        // configuration's texture-support bits 4 or 8.
        const uint32_t bits = MediaVideo()->DecoderTextureSupport();
        uint32_t texture = (bits & (4U | 8U)) != 0 ? 1U : 0U;
        bDecoderTexture.store(texture);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "data format %u, decoder texture %u", dataFormat, texture);
        (void)MediaEventNotify(MEDIA_EVENT_V_DECODER_TEXTURE, uiSessionId.load(), &texture, sizeof(texture));
    }
}

void CRTCVideoBase::SetDecoderRenderOutputCallback(MediaFrameCallback func, uint32_t dataFormat)
{
    pfnDecoderRenderOutput.store(func);
    if (dataFormat != VIDEO_DATA_FORMAT_NONE) {
        uiRenderDataFormat.store(dataFormat);
    }
}

void CRTCVideoBase::SetEncryptAfterEncoderCallback(MediaFrameCallback func)
{
    pfnEncryptAfterEncoder.store(func);
}

void CRTCVideoBase::SetDecryptBeforeDecoderCallback(MediaFrameCallback func)
{
    pfnDecryptBeforeDecoder.store(func);
}

uint32_t CRTCVideoBase::IsStreamClosed()
{
    return bDownStreamClosed.load() == 1 && bUpStreamClosed.load() == 1 && GetStatisticsValue() == 0 &&
                   bSrtpIdle.load() == 1
               ? 1U
               : 0U;
}

int32_t CRTCVideoBase::AlarmMsgNotify(uint32_t alarmType, const char *typeDesc, int32_t errCode, const char *desc)
{
    MediaAlarmInfo info{};
    info.type = alarmType;
    info.ssrc = 0;
    info.errCode = errCode;
    if (snprintf(info.errInfo, sizeof(info.errInfo), "%s err:%d", desc != nullptr ? desc : "", errCode) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
    }
    if (typeDesc == nullptr || strncpy_s(info.typeDesc, sizeof(info.typeDesc), typeDesc,
                                         strnlen(typeDesc, sizeof(info.typeDesc) - 1)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "strcpy_s typde desc failed");
    }
    const uint32_t eventId = bIsData.load() == 1 ? RTC_MEDIA_NTF_D_ALARM : RTC_MEDIA_NTF_V_ALARM;
    static_assert(sizeof(MediaAlarmInfo) == VIDEO_ALARM_INFO_LEN, "alarm payload is 556 bytes");
    (void)MediaEventNotify(eventId, uiSessionId.load(), &info, sizeof(info));
    return 0;
}

uint32_t CRTCVideoBase::CheckTmmbrPacket(const uint8_t *packet, uint32_t length, uint32_t *firSsrc) const
{
    return VideoCheckTmmbrPacket(packet, length, firSsrc);
}

void CRTCVideoBase::CheckRtcpReportSsrc(const uint8_t *packet, uint32_t length, uint32_t *zeroSsrc) const
{
    VideoCheckRtcpReportSsrc(packet, length, zeroSsrc);
}

uint32_t CRTCVideoBase::IsArqPacket(const uint8_t *packet, uint32_t length) const
{
    return VideoIsArqPacket(packet, length);
}

uint32_t CRTCVideoBase::GetRtcpBlockType(const uint8_t *packet, uint32_t length, uint8_t *type) const
{
    return VideoGetRtcpBlockType(packet, length, type);
}

void CRTCVideoBase::StartEmptyPacketSendThread()
{
    std::lock_guard<std::mutex> lock(m_emptyThreadLock);
    if (m_bHasEmptyThread || m_bEmptyThreadRefused) {
        return;
    }
    bexit.store(0);
    // The thread's own reference is taken here, before it can run, so that
    // the object cannot go while the thread starts.
    (void)IncRef();
    const int32_t ret = KAVO_PthreadCreate(&hEmptyPktThread, nullptr, &EmptyPacketSendThreadProcess, this);
    if (ret != 0) {
        (void)DecRef();
        bexit.store(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "create RTCV-EmptyPkt failed, ret=%d", ret);
        return;
    }
    m_bHasEmptyThread = true;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[HB]end(%p)", reinterpret_cast<void *>(hEmptyPktThread));
}

void CRTCVideoBase::StopEmptyPacketSendThread()
{
    std::lock_guard<std::mutex> lock(m_emptyThreadLock);
    if (!m_bHasEmptyThread) {
        return;
    }
    bexit.store(1);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bexit start thread handle(%p)", reinterpret_cast<void *>(hEmptyPktThread));
    if (pthread_equal(pthread_self(), hEmptyPktThread) != 0) {
        // The thread's own last reference went in its tick: it ends after
        // this tick, on its own.
        (void)pthread_detach(hEmptyPktThread);
    } else {
        const int32_t ret = KAVO_PthreadJoin(hEmptyPktThread, nullptr);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "join RTCV-EmptyPkt failed, ret=%d", ret);
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bexit end thread handle(%p)", reinterpret_cast<void *>(hEmptyPktThread));
    m_bHasEmptyThread = false;
    hEmptyPktThread = pthread_t{};
}

void CRTCVideoBase::RefuseEmptyPacketThread()
{
    {
        std::lock_guard<std::mutex> lock(m_emptyThreadLock);
        m_bEmptyThreadRefused = true;
    }
    StopEmptyPacketSendThread();
}

void *CRTCVideoBase::EmptyPacketSendThreadProcess(void *arg)
{
    if (KAVO_PthreadSetName("RTCV-EmptyPkt") != 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "KAVO_PthreadSetName RTCV-EmptyPkt fail");
    }
    auto *self = static_cast<CRTCVideoBase *>(arg);
    if (self == nullptr || self->m_pHeartBeat == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "video or m_pHeartBeat  is null");
        if (self != nullptr) {
            (void)self->DecRef();
        }
        return nullptr;
    }
    // The start took the thread's reference. The owner stops (joins) the
    // thread before it drops its own, so the object outlives the loop.
    const uint32_t cycles = self->m_pHeartBeat->GetSendIntervalMs() / HEARTBEAT_TICK_MS;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "TimeInterval %u", cycles);
    uint32_t cycle = 0;
    while (self->bexit.load() == 0) {
        RtpHeartbeatTick(self->m_pHeartBeat, cycles, &cycle);
        g_sleep.load()(HEARTBEAT_TICK_MS);
    }
    (void)self->DecRef();
    return nullptr;
}

uint32_t CRTCVideoBase::GetStatisticsValue()
{
    return m_pVideoStatistcs != nullptr ? m_pVideoStatistcs->Busy() : 0;
}

void CRTCVideoBase::SetStatBandwidth(uint32_t kbps)
{
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->SetOpenBandwidth(kbps);
    }
}

void CRTCVideoBase::SetStatTmmbr(uint32_t kind, uint32_t kbps)
{
    if (m_pVideoStatistcs == nullptr) {
        return;
    }
    if (kind == 0) {
        m_pVideoStatistcs->SetVideoTmmbrUp(kbps);
    } else {
        m_pVideoStatistcs->SetVideoTmmbrDown(kbps);
    }
}
