// The screen-share object's TMMBR: the down stream's bandwidth asked of the
// peer (TMMBR resent every 500 ms until a TMMBN answers, in RTP-stack mode;
// through the down stream's encoder otherwise), the peer's TMMBR answered
// and applied to the up stream, and media control's step adjustments.
// One lock (m_tmmbrMutex) guards the last TMMBR, the timer handle and the
// bandwidth control: they are reached from the video thread, the receive
// thread, the timer task and media control's thread.
#include <cstring>

#include "media_layer/data/media_data.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video_up_stream.h"

namespace {

constexpr uint32_t kFail = MEDIA_ERR_INVALID;
// Room of a built TMMBR or TMMBN with its SRTCP trailer.
constexpr uint32_t kTmmbPacketRoom = 1500;

}  // namespace

uint32_t CRTCData::UpdateDataDownStreamTmmbr(uint32_t kbps)
{
    uiPendingDownTmmbr.store(kbps);
    SetStatTmmbr(1, kbps);
    return UpdateDownStreamTmmbr(kbps);
}

uint32_t CRTCData::UpdateDownStreamTmmbr(uint32_t kbps)
{
    if (m_pVideoDownSream == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "UpdateDownStreamTmmbr failed, m_pVideoDownSream is null.");
        return kFail;
    }
    const uint32_t value = uiDownTmmbrCap != 0 && kbps > uiDownTmmbrCap ? uiDownTmmbrCap : kbps;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR, &value, sizeof(value)) == 0 ? 0 : kFail;
    }
    if (MediaVideoNetAdaptMode() == 1) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR VRTP MODE");
        SendTMMBRPacket(MediaSsrcTmmbr{m_pVideoDownSream->Ssrc(), value}, 1);
        return 0;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "Handle Msg MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR NETATE MODE");
    return m_pVideoDownSream->SetDownStreamTmmbr(value) == 0 ? 0 : kFail;
}

uint32_t CRTCData::HandleTMMBRPacket(uint32_t kbps)
{
    // The up stream changes only on the video thread.
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR, &kbps, sizeof(kbps)) == 0 ? 0 : kFail;
    }
    if (m_pVideoUpStream == nullptr || m_pVideoUpStream->Ssrc() == 0) {
        MEDIA_LOGW(MEDIA_MODULE_DATA, "m_pVideoUpStream is NULL");
        return kFail;
    }
    return m_pVideoUpStream->SetUpStreamTmmbr(kbps) == 0 ? 0 : kFail;
}

uint32_t CRTCData::AdjustTmmbr(uint32_t adjustType, uint32_t adjustDir, uint32_t *status)
{
    const MediaTmmbrAdjustParam adjust{MEDIA_STREAM_DATA, adjustType, adjustDir};
    uint32_t newTmmbr = 0;
    uint32_t changed = 0;
    {
        MediaLockGuard guard(&m_tmmbrMutex);
        uint32_t value = status != nullptr ? *status : 0;
        changed = m_mediaBWCtrl.AdjustTmmbr(&adjust, &newTmmbr, &value);
        if (status != nullptr) {
            *status = value;
        }
    }
    if (changed != 0) {
        (void)HandleTMMBRPacket(newTmmbr);
    }
    return 0;
}

// Under m_tmmbrMutex, before the entry replaces the last one: the down
// stream stops sending RTCP while its share is 0, and starts again.
void CRTCData::UpdateRtcpCapability(MediaSsrcTmmbr entry)
{
    if (m_pVideoDownSream != nullptr && entry.uiSsrc != 0 && entry.uiSsrc == m_rtcpTmmbr.uiSsrc &&
        (m_rtcpTmmbr.uiBandwidth == 0) != (entry.uiBandwidth == 0)) {
        const uint32_t enable = entry.uiBandwidth != 0 ? 1U : 0U;
        const uint32_t ret = m_pVideoDownSream->SetEnableRTCPExtParams(enable);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_DATA, "err>VME_V_Encoder_SetHighExtAttribute(VME_V_ENCODER_STOP_SEND_RTCP):ret(%d)",
                       static_cast<int32_t>(ret));
        }
    }
    m_rtcpTmmbr = entry;
}

void CRTCData::SendTMMBRPacket(MediaSsrcTmmbr entry, uint32_t resend)
{
    {
        MediaLockGuard guard(&m_tmmbrMutex);
        UpdateRtcpCapability(entry);
        m_lastTmmbr = entry;
    }
    if (entry.uiSsrc == 0) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "no down stream ssrc: tmmbr(%u) not sent", entry.uiBandwidth);
        return;
    }
    const RtcpBandwidthEntry wire{entry.uiSsrc, entry.uiBandwidth};
    uint8_t packet[kTmmbPacketRoom];
    uint32_t length = sizeof(packet);
    if (BuildTmmbrCompound(m_uiSendSSRCStart, &wire, 1, packet, &length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>BuildTmmbrCompound failed");
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_DATA, "send tmmbr:ssrc(%u), tmmbr(%u)", entry.uiSsrc, entry.uiBandwidth);
    const int32_t sent = SendTmmbRtcp(packet, length, sizeof(packet));
    if (sent < 0) {
        return;
    }
    m_uiTmmbrSent.fetch_add(1);
    MEDIA_LOGD(MEDIA_MODULE_DATA, "send tmmbr success!");
    // The resend itself goes once: the one-shot timer is not restarted. A
    // TMMBN that came back while the packet was being sent has answered it
    // already: nothing to wait for.
    if (resend != 0) {
        MediaLockGuard guard(&m_tmmbrMutex);
        if (m_lastTmmbr.uiSsrc == entry.uiSsrc && m_lastTmmbr.uiBandwidth == entry.uiBandwidth) {
            WaitForTMMBN();
        }
    }
}

void CRTCData::SendTMMBNPacket(MediaSsrcTmmbr entry)
{
    if (entry.uiSsrc == 0) {
        return;
    }
    const RtcpBandwidthEntry wire{entry.uiSsrc, entry.uiBandwidth};
    uint8_t packet[kTmmbPacketRoom];
    uint32_t length = sizeof(packet);
    if (BuildTmmbnCompound(m_uiSendSSRCStart, &wire, 1, packet, &length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>BuildTmmbnCompound failed");
        return;
    }
    if (SendTmmbRtcp(packet, length, sizeof(packet)) < 0) {
        return;
    }
    m_uiTmmbnSent.fetch_add(1);
    MEDIA_LOGD(MEDIA_MODULE_DATA, "Send tmmbn success!");
}

int32_t CRTCData::SendTmmbRtcp(uint8_t *packet, uint32_t length, uint32_t capacity)
{
    int32_t outLen = static_cast<int32_t>(length);
    if (bSendSrtp.load() != 0) {
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        const int32_t ret =
            srtp != nullptr ? srtp->VME_SrtpProtectRtcp(packet, &outLen, static_cast<int32_t>(capacity)) : -1;
        if (ret != 0) {
            // Never sent in clear on a protected path.
            m_uiTmmbProtectDropped.fetch_add(1);
            MEDIA_LOGE(MEDIA_MODULE_DATA, "VME_SrtpProtectRtcp fail, iResult:%d ! dropped", ret);
            return -1;
        }
    }
    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    if (send == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>SendRtcp -- m_pfnSendPktCb is null");
        return -1;
    }
    const int32_t sent = send(uiSessionId.load(), MEDIA_PACKET_DATA_RTCP, packet, static_cast<uint32_t>(outLen));
    if (sent < 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>SendRtcp  -- iRet:%d, sendto", sent);
    }
    return sent;
}

// Under m_tmmbrMutex.
void CRTCData::WaitForTMMBN()
{
    const VideoTmmbrTimerOps &ops = VideoTmmbrTimers();
    if (hTmmbrResendTimer != nullptr) {
        (void)ops.stop(hTmmbrResendTimer, nullptr, nullptr);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "stop reltimer for resending tmmbr!");
    } else {
        hTmmbrResendTimer = ops.create(&CRTCData::WaitForDataTMMBNTimeoutProcess);
        if (hTmmbrResendTimer == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_DATA, "Fail to create reltimer!");
            return;
        }
        MEDIA_LOGI(MEDIA_MODULE_DATA, "create reltimer for resending tmmbr!");
    }
    if (ops.start(hTmmbrResendTimer, DATA_TMMBR_RESEND_MS, reinterpret_cast<uint64_t>(this)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "start timer error!");
        (void)ops.free(hTmmbrResendTimer);
        hTmmbrResendTimer = nullptr;
    }
}

void CRTCData::WaitForDataTMMBNTimeoutProcess(uint64_t param)
{
    auto *data = reinterpret_cast<CRTCData *>(param);
    if (data == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "resend tmmbr failed, pData is null!");
        return;
    }
    MediaSsrcTmmbr copy{};
    {
        MediaLockGuard guard(&data->m_tmmbrMutex);
        // A timer stopped for good (close, destruction) has been detached:
        // an expiry that still runs posts nothing.
        if (data->hTmmbrResendTimer == nullptr) {
            return;
        }
        copy = data->m_lastTmmbr;
    }
    // The resend is built, protected and sent on the video thread; the
    // message holds a reference on the object.
    (void)data->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_RESEND_TMMBR, &copy, sizeof(copy));
}

void CRTCData::StopTmmbrResendTimer()
{
    void *timer = nullptr;
    {
        MediaLockGuard guard(&m_tmmbrMutex);
        timer = hTmmbrResendTimer;
        hTmmbrResendTimer = nullptr;
    }
    if (timer != nullptr) {
        VideoTmmbrStopAndFreeTimer(timer);
        MEDIA_LOGI(MEDIA_MODULE_DATA, "stop and free reltimer for resending tmmbr");
    }
}

void CRTCData::HandleReceivedTmmbrInfo(const FbTmmbrInfo *info)
{
    if (info->rtcpTMMBRNum != 0) {
        m_packets.tmmbrReceived.fetch_add(info->rtcpTMMBRNum);
        const uint32_t ssrc = info->astTmmbr[0].uiSsrc;
        const uint32_t kbps = info->astTmmbr[0].uiBitrate;
        SendTMMBNPacket(MediaSsrcTmmbr{ssrc, kbps});
        MEDIA_LOGI(MEDIA_MODULE_DATA, "Data recv rtcp feedback remote tmmbr(%u)", kbps);
        uint32_t now = 0;
        {
            MediaLockGuard guard(&m_tmmbrMutex);
            now = m_mediaBWCtrl.JudgeRemoteTmmbrEffect(kbps);
            m_mediaBWCtrl.SetBaseTmmbr(kbps);
        }
        if (now != 0) {
            (void)HandleTMMBRPacket(kbps);
        }
    }
    if (info->rtcpTMMBNNum != 0) {
        m_packets.tmmbnReceived.fetch_add(info->rtcpTMMBNNum);
        MediaLockGuard guard(&m_tmmbrMutex);
        // The TMMBR is answered: an expiry already queued finds nothing to
        // resend, and a send still returning starts no timer.
        m_lastTmmbr = MediaSsrcTmmbr{};
        if (hTmmbrResendTimer != nullptr) {
            (void)VideoTmmbrTimers().stop(hTmmbrResendTimer, nullptr, nullptr);
            MEDIA_LOGI(MEDIA_MODULE_DATA, "recv tmmbn, stop hTmmbrResendTimer!");
        }
    }
}

DataTmmbrCounts CRTCData::TmmbrCounts() const
{
    return DataTmmbrCounts{m_uiTmmbrSent.load(), m_uiTmmbnSent.load(), m_uiTmmbProtectDropped.load(),
                           m_uiStaleResends.load()};
}

MediaSsrcTmmbr CRTCData::LastTmmbr()
{
    MediaLockGuard guard(&m_tmmbrMutex);
    return m_lastTmmbr;
}

bool CRTCData::TmmbrResendTimerExists()
{
    MediaLockGuard guard(&m_tmmbrMutex);
    return hTmmbrResendTimer != nullptr;
}

MediaBandWidthControl CRTCData::TmmbrControl()
{
    MediaLockGuard guard(&m_tmmbrMutex);
    return m_mediaBWCtrl;
}
