// The main video object's packet paths: the engine's outgoing RTP and RTCP
// stamped, protected per SSRC and handed to the session's send function;
// received RTP and RTCP unprotected (with the rollover-counter search),
// split and routed by SSRC to the up and down streams. See
// media_video_packet_paths.h for the safe forms.
#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/media_event_records.h"
#include "media_layer/media_log.h"
#include "media_layer/media_video.h"
#include "media_layer/media_video_rtcp_split.h"
#include "media_layer/media_video_rtp_ext.h"
#include "media_layer/media_video_srtp.h"
#include "support/kavo_time.h"

namespace {

constexpr uint32_t kRtpMinLen = 12;
constexpr uint32_t kSrtpStatusAuthFail = 7;   // srtp_err_status_auth_fail
constexpr uint32_t kSrtpStatusReplayOld = 10; // srtp_err_status_replay_old
constexpr uint32_t kTableUp = 0;
constexpr uint32_t kTableDown = 1;
constexpr uint64_t kSlowSendMs = 200;

// Sent video RTP packets of the process: paces the timing log.
std::atomic<uint32_t> g_rtpSendTimingCount{0};

uint32_t ReadSsrc(const uint8_t *packet)
{
    return RtcpRead32(packet + 8);
}

// 1st, (period+1)th, ... event of a counter whose value before the event is
// before.
bool Every(uint32_t before, uint32_t period)
{
    return before % period == 0;
}

}  // namespace

uint32_t CRTCVideo::GetStreamIndexBySsrc(uint32_t ssrc, uint32_t table, uint32_t *index) const
{
    if (index == nullptr) {
        return 1;
    }
    if (table == kTableUp) {
        for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
            const CRTCVideoUpStream *stream = m_streams.up[i];
            if (stream != nullptr && stream->Ssrc() == ssrc) {
                *index = i;
                return 0;
            }
        }
        return 1;
    }
    for (uint32_t i = 0; i < RTCV_MAX_SVC_DOWN_STREAM_NUM; ++i) {
        const CRTCVideoDownStream *stream = m_streams.down[i];
        if (stream != nullptr && stream->Ssrc() == ssrc) {
            *index = i;
            return 0;
        }
    }
    return 1;
}

uint32_t CRTCVideo::GetUpStreamIndexBySsrc(uint32_t ssrc) const
{
    uint32_t index = RTCV_MAX_SVC_UP_STREAM_NUM;
    // SSRC 0 is a free slot's, never a sending layer's.
    if (ssrc == 0 || GetStreamIndexBySsrc(ssrc, kTableUp, &index) != 0) {
        return RTCV_MAX_SVC_UP_STREAM_NUM;
    }
    return index;
}

void CRTCVideo::NotifyFirstRtpOfUpStream(const CRTCVideoUpStream *stream)
{
    MediaStreamStartInfo info{};
    info.uiWidth = stream->Width();
    info.uiHeight = stream->Height();
    info.uiSampleRate = 0;
    info.uiSsrc = stream->Ssrc();
    static_assert(sizeof(info) == 16, "encoder-start payload is 16 bytes");
    // The encoder-start event is raised for the process, with session id 0.
    const MediaVideoEventFunc notify = m_pfnEventCb.load();
    if (notify != nullptr) {
        (void)notify(RTC_MEDIA_NTF_V_STREAM_ENCODER_START, 0, &info, sizeof(info));
    }
    char text[MEDIA_ALARM_ERR_INFO_LEN];
    if (snprintf(text, sizeof(text), "ssrc:%u w:%u,h:%u", info.uiSsrc, info.uiWidth, info.uiHeight) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
        text[0] = '\0';
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "notifyInfo:%s", text);
    (void)AlarmMsgNotify(VIDEO_ALARM_START_ENCODER, "video_first_encode_rtp_pkg", 0, text);
}

int32_t CRTCVideo::VideoRtpSendProc(const uint8_t *packet, uint32_t length)
{
    const uint64_t start = KAVO_GetTimeMs();
    if (packet == nullptr || length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        // The engine never makes such a packet; protection needs a header
        // and room for the tag.
        m_packets.rtpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Svc rtp packet(%p) len %u refused", static_cast<const void *>(packet),
                   length);
        return -1;
    }
    const uint32_t ssrc = ReadSsrc(packet);
    const uint32_t slot = GetUpStreamIndexBySsrc(ssrc);
    CRTCVideoUpStream *stream = slot < RTCV_MAX_SVC_UP_STREAM_NUM ? m_streams.up[slot] : nullptr;
    if (stream == nullptr) {
        m_packets.rtpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Bad upstream userid:%u !", ssrc);
        return -1;
    }

    // One copy: the element is stamped and the packet protected in it.
    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    std::memcpy(buffer, packet, length);
    int32_t sendLen = static_cast<int32_t>(length);
    (void)FillVideoRtpExt(buffer, length, uiExtElementId);
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (srtp != nullptr) {
        const uint32_t index = srtp->GetLastPktIndexBySsrc(ssrc);
        const int32_t ret = srtp->VME_SetUpStreamLastPktSnBySSRC(index, buffer, sendLen);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SetUpStreamLastPktSnBySSRC fail, index:%u, result: %d!", index, ret);
        }
    }
    if (bSendSrtp.load() != 0) {
        const uint32_t index = srtp != nullptr ? srtp->srtpGetSend(ssrc) : 0;
        const int32_t ret = srtp != nullptr
                                ? srtp->VME_SrtpProtectById(index, buffer, &sendLen,
                                                            static_cast<int32_t>(VIDEO_SEND_BUFFER_LEN))
                                : -1;
        if (ret != 0) {
            // A stream that asked for protection never goes out in clear.
            const uint32_t before = m_packets.rtpDropped.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SRTPINFO protect fail, index:%u, result: %d! dropped (count %u)",
                           index, ret, before + 1);
            }
            return -1;
        }
        uint32_t roc = 0;
        const int32_t rocRet = srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_SEND, ssrc, &roc);
        if (rocRet != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SRTPINFO get up stream roc fail, index:%u, ssrc:%u, result: %d!", index,
                       ssrc, rocRet);
        } else if (stream->m_uiLastLoggedRoc.exchange(roc) != roc) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO srtp send ssrc:%u, roc:%u", ssrc, roc);
        }
    }

    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    int32_t sent = -1;
    if (send == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>m_pfnSendPktCb is null");
    } else {
        sent = send(uiSessionId.load(), MEDIA_PACKET_VIDEO_RTP, buffer, static_cast<uint32_t>(sendLen));
        if (sent < 0) {
            const uint32_t before = m_packets.rtpSendErr.fetch_add(1);
            if (Every(before, 800)) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtp  -- iRet:%d, sendto Num:%u", sent, before + 1);
            }
        }
    }

    const uint32_t timing = g_rtpSendTimingCount.fetch_add(1) + 1;
    const uint64_t used = KAVO_GetTimeMs() - start;
    if (used > kSlowSendMs) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "PRINT_USETIME ERR  index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(slot), static_cast<int32_t>(ssrc), timing,
                   static_cast<unsigned long long>(used), sendLen);
    } else if (timing >= 800) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "PRINT_USETIME INF index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(slot), static_cast<int32_t>(ssrc), timing,
                   static_cast<unsigned long long>(used), sendLen);
        g_rtpSendTimingCount.store(0);
    }
    const uint32_t total = m_packets.rtpSent.fetch_add(1);
    if (Every(total, 1500)) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "index(%d) ssrc(%d) send no:%d,len:%d", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc), static_cast<int32_t>(total + 1), sendLen);
    }
    const uint32_t streamBefore = stream->m_uiSentRtpCount.fetch_add(1);
    if (Every(streamBefore, 500)) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send index(%d) ssrc(%d) count(%u)", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc), streamBefore + 1);
    }
    if (streamBefore == 0) {
        NotifyFirstRtpOfUpStream(stream);
    }
    return sent < 0 ? sent : 0;
}

int32_t CRTCVideo::VideoRtcpSendProc(uint32_t fromDown, CRTCVideoDownStream *down, int32_t kind,
                                     const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Svc pucPktBuf(%p) is null", static_cast<const void *>(packet));
        return -1;
    }
    if (kind == 0) {
        return -1;  // RTP never comes this way
    }
    if (length == 0 || length > VIDEO_RECV_RTCP_PLAIN_MAX) {
        m_packets.rtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Svc rtcp len %u refused", length);
        return -1;
    }
    uint32_t firSsrc = 0;
    if (CheckTmmbrPacket(packet, length, &firSsrc) != 0) {
        // TMMBR and TMMBN are this layer's own, never the engine's.
        m_packets.rtcpDropped.fetch_add(1);
        return -1;
    }
    uint32_t zeroSsrc = 0;
    CheckRtcpReportSsrc(packet, length, &zeroSsrc);
    if (zeroSsrc != 0) {
        m_packets.rtcpDropped.fetch_add(1);
        return -1;
    }

    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    const uint8_t *out = packet;
    int32_t outLen = static_cast<int32_t>(length);
    if (bSendSrtp.load() != 0 && IsArqPacket(packet, length) == 0) {
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        std::memcpy(buffer, packet, length);
        const int32_t ret =
            srtp != nullptr ? srtp->VME_SrtpProtectRtcp(buffer, &outLen, static_cast<int32_t>(sizeof(buffer))) : -1;
        if (ret != 0) {
            const uint32_t before = m_packets.rtcpDropped.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SrtpProtectRtcp fail ! dropped (count %u)", before + 1);
            }
            return -1;
        }
        out = buffer;
    }

    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    if (send == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>m_pfnSendPktCb is null");
        return -1;
    }
    const int32_t sent = send(uiSessionId.load(), MEDIA_PACKET_VIDEO_RTCP, out, static_cast<uint32_t>(outLen));
    if (sent < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SendRtcp  -- iRet:%d, sendto", sent);
    } else if (fromDown != 0 && down != nullptr && firSsrc != 0 && firSsrc == down->Ssrc()) {
        const uint32_t before = m_packets.firSentCount.fetch_add(1);
        if (Every(before, 50)) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send RTCP I Key request packet(ssrc:%u,no:%d,len:%d,iRet:%d)", firSsrc,
                       static_cast<int32_t>(before + 1), outLen, sent);
        }
    }
    m_packets.rtcpSent.fetch_add(1);
    return sent < 0 ? sent : 0;
}

uint32_t CRTCVideo::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (type == MEDIA_PACKET_VIDEO_RTP) {
        if (m_pHeartBeat != nullptr) {
            uint8_t markerPt = 0;
            (void)RtpHeartbeat::GetPacketMarkerPt(packet, length, &markerPt);
            if (markerPt == HEARTBEAT_MARKER_PT) {
                // A heartbeat clears the silence count itself, and on a
                // protected path only when it authenticates.
                (void)m_pHeartBeat->RecvHeartBeatPacket(packet, length, 0);
                return 0;
            }
            m_pHeartBeat->ResetNoResponseCount(0);
        }
        std::lock_guard<std::mutex> lock(m_packets.recvLock);
        VideoSvcDecoderRecvRtpPacket(packet, length);
        return 0;
    }
    if (type == MEDIA_PACKET_VIDEO_RTCP) {
        std::lock_guard<std::mutex> lock(m_packets.recvLock);
        VideoSvcDecoderRecvRtcpPacket(packet, length);
        return 0;
    }
    if (m_uiRecvLogCount.fetch_add(1) % 200 == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unkonw media package type (%u)", type);
    }
    return 0;
}

void CRTCVideo::VideoSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length)
{
    if (length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        m_packets.recvRtpDropped.fetch_add(1);
        MEDIA_LOGD(MEDIA_MODULE_VIDEO, "m_acRTPPacketBuffer is null or rtpBufLen = %u", length);
        return;
    }
    uint8_t *buffer = m_packets.rtpBuffer;
    std::memcpy(buffer, packet, length);
    if ((buffer[0] & 0x80U) == 0 && buffer[0] != 1) {
        m_packets.recvRtpDropped.fetch_add(1);
        return;  // neither RTP version 2 nor the engine's own format
    }
    const uint32_t ssrc = ReadSsrc(buffer);
    uint32_t slot = 0;
    if (GetStreamIndexBySsrc(ssrc, kTableDown, &slot) != 0 || ssrc == 0) {
        // Unknown streams cost no SRTP work.
        const uint32_t before = m_packets.recvRtpDropped.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", ssrc,
                       before + 1, 0);
        }
        return;
    }
    uint32_t plainLen = length;
    if (bRecvSrtp.load() != 0) {
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        if (srtp == nullptr) {
            m_packets.recvRtpDropped.fetch_add(1);
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "m_pVideoSrtp NULL!");
            return;
        }
        const uint32_t index = srtp->srtpGetRecv(ssrc);
        int32_t len = static_cast<int32_t>(length);
        const int32_t status = srtp->VME_SrtpUnprotectById(index, buffer, &len);
        plainLen = static_cast<uint32_t>(len);
        if (VideoSvcDecoderRecvRtpPacketInner(srtp.get(), slot, ssrc, packet, length, status, &plainLen) != 0) {
            m_packets.recvRtpDropped.fetch_add(1);
            return;
        }
    }
    CRTCVideoDownStream *stream = m_streams.down[slot];
    if (stream != nullptr) {
        (void)stream->RecvRtpPacket(buffer, plainLen);
    }
}

int32_t CRTCVideo::VideoSvcDecoderRecvRtpPacketInner(CRTCVideoSrtp *srtp, uint32_t slot, uint32_t ssrc,
                                                     const uint8_t *packet, uint32_t length, int32_t status,
                                                     uint32_t *plainLen)
{
    CRTCVideoDownStream *stream = m_streams.down[slot];
    uint32_t roc = 0;
    const int32_t rocRet = srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, &roc);
    if (rocRet != 0) {
        roc = 0;
        const uint32_t before = m_packets.rocErrCount.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO get down stream roc fail, index:%u, ssrc:%u, result: %d!", slot,
                       ssrc, rocRet);
        }
    }
    const uint32_t sn = RtcpRead16(packet + 2);
    const uint32_t tsHigh = RtcpRead16(packet + 4);
    if (status != 0) {
        const uint32_t fails = stream->m_uiUnprotectFailCount.fetch_add(1) + 1;
        if (Every(fails - 1, 200)) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO ssrc(%u) unprotected failed(%u), roc:%u, count:%u pktSn:%u, pktTs:%u",
                       ssrc, static_cast<uint32_t>(status), roc, fails, sn, tsHigh);
        }
        if (VideoSvcOnErrPacketHandle(srtp, slot, ssrc, roc, packet, length, status, plainLen) != 0) {
            return -1;
        }
        if (srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, &roc) != 0) {
            roc = 0;
        }
    }
    const uint32_t fails = stream->m_uiUnprotectFailCount.exchange(0);
    if (fails != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO ssrc(%u) unprotected recover, roc:%u, count:%u pktSn:%u, pktTs:%u",
                   ssrc, roc, fails, sn, tsHigh);
    }
    if (stream->m_uiLastRoc.exchange(roc) != roc) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO recv ssrc:%u, roc:%u", ssrc, roc);
    }
    return 0;
}

int32_t CRTCVideo::VideoSvcOnErrPacketHandle(CRTCVideoSrtp *srtp, uint32_t slot, uint32_t ssrc, uint32_t roc,
                                             const uint8_t *packet, uint32_t length, int32_t status,
                                             uint32_t *plainLen)
{
    if (static_cast<uint32_t>(status) != kSrtpStatusAuthFail && static_cast<uint32_t>(status) != kSrtpStatusReplayOld) {
        return -1;
    }
    const int64_t now = MediaNowMs();
    if (m_packets.pausedSsrc[slot] == ssrc && now < m_packets.pausedUntilMs[slot]) {
        // Each search costs up to 41 unprotects: a stream whose search just
        // failed drops failing packets at once for a while.
        m_packets.rocPausedDrops.fetch_add(1);
        return -1;
    }
    m_packets.rocSearches.fetch_add(1);
    const uint32_t first = roc > VIDEO_ROC_SEARCH_WINDOW ? roc - VIDEO_ROC_SEARCH_WINDOW : 0;
    const uint32_t last = roc + VIDEO_ROC_SEARCH_WINDOW;
    const uint32_t sn = RtcpRead16(packet + 2);
    const uint32_t tsHigh = RtcpRead16(packet + 4);
    const uint32_t index = srtp->srtpGetRecv(ssrc);
    int32_t found = -1;
    for (uint32_t candidate = first; candidate <= last; ++candidate) {
        const int32_t setRet = srtp->VME_SetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, candidate);
        if (setRet != 0) {
            const uint32_t before = m_packets.rocSetErrCount.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGW(MEDIA_MODULE_VIDEO,
                           "SRTPINFO set down stream roc(%u) fail(%d), index:%u, ssrc:%u, pktSn:%u, pktTs:%u", candidate,
                           setRet, slot, ssrc, sn, tsHigh);
            }
            break;
        }
        std::memcpy(m_packets.rtpBuffer, packet, length);
        int32_t len = static_cast<int32_t>(length);
        if (srtp->VME_SrtpUnprotectById(index, m_packets.rtpBuffer, &len) == 0) {
            *plainLen = static_cast<uint32_t>(len);
            found = static_cast<int32_t>(candidate);
            break;
        }
    }
    // libsrtp2 keeps a set counter as pending until a packet moves the
    // stream past it, and 0 means none pending. A failed unprotect never
    // changes the stream's own counter, and a successful one has made the
    // found counter the stream's own: clearing the pending value leaves the
    // counter in force (the old one after a failed search), where a stale
    // pending value would break every packet after the next wrap.
    (void)srtp->VME_SetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, 0);
    if (found < 0) {
        m_packets.pausedSsrc[slot] = ssrc;
        m_packets.pausedUntilMs[slot] = now + VIDEO_ROC_SEARCH_PAUSE_MS;
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO failed to detect roc, current roc (%u).", roc);
        return -1;
    }
    m_packets.pausedSsrc[slot] = 0;
    m_packets.rocRecovered.fetch_add(1);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SRTPINFO success to detect valid roc(%u)", static_cast<uint32_t>(found));
    return 0;
}

void CRTCVideo::VideoSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    if (length == 0 || length > VIDEO_RECV_RTCP_MAX) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGD(MEDIA_MODULE_VIDEO, "rtcpBufLen not right, rtcpBufLen:%d", static_cast<int32_t>(length));
        return;
    }
    if (!m_packets.rtcpSplit) {
        m_packets.rtcpSplit.reset(new (std::nothrow) rtcpSRData[VIDEO_RTCP_SPLIT_MAX]);
    }
    if (!m_packets.rtcpSplit || m_pRtcpBlockData == nullptr) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "new pRtcpPkt failed");
        return;
    }
    uint8_t *buffer = m_packets.rtcpBuffer;
    std::memcpy(buffer, packet, length);
    int32_t len = static_cast<int32_t>(length);
    // The engine's ARQ packets travel in clear; one taken on a protected
    // path is routed but its TMMBR entries, if any, are not believed.
    bool trusted = true;
    if (bRecvSrtp.load() != 0) {
        if (IsArqPacket(buffer, length) != 0) {
            trusted = false;
        } else {
            const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
            const int32_t ret = srtp != nullptr ? srtp->VME_SrtpUnprotectRtcp(buffer, &len) : -1;
            if (ret != 0) {
                const uint32_t before = m_packets.recvRtcpDropped.fetch_add(1);
                if (Every(before, 200)) {
                    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO VME_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", length,
                               static_cast<uint32_t>(ret));
                }
                return;
            }
        }
    }
    if (len <= 0 || len > static_cast<int32_t>(VIDEO_RECV_RTCP_PLAIN_MAX)) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "rtcpBufLen not right, rtcpBufLen:%d", len);
        return;
    }
    const uint32_t plainLen = static_cast<uint32_t>(len);
    FbTmmbrInfo tmmbr{};
    uint32_t count = 0;
    const uint32_t split = VME_ParseRtcpToSingleStreamForZD84(buffer, plainLen, m_packets.rtcpSplit.get(), &count,
                                                              VIDEO_RTCP_SPLIT_MAX, &tmmbr, m_pRtcpBlockData);
    if (split != 0) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "err>VME_ParseRtcpToSingleStream error(ret:%d)", static_cast<int32_t>(split));
        return;
    }
    if (plainLen >= 2 && buffer[1] == RTCP_TYPE_SR) {
        // A sender report reaches every watched stream: with two or more
        // report blocks only its first single-stream packet, else whole.
        const bool several = (buffer[0] & 0x1FU) >= 2;
        const uint8_t *data = buffer;
        uint32_t dataLen = plainLen;
        if (several) {
            data = count > 0 ? m_packets.rtcpSplit[0].aucData : nullptr;
            dataLen = count > 0 ? m_packets.rtcpSplit[0].usLen : 0;
        }
        for (CRTCVideoDownStream *stream : m_streams.down) {
            if (data != nullptr && dataLen != 0 && stream != nullptr && stream->Ssrc() != 0) {
                (void)stream->RecvRtcpPacket(data, dataLen);
            }
        }
    }
    RecvRtcpPacketToStream(m_packets.rtcpSplit.get(), count);
    if (trusted) {
        HandleReceivedTmmbrInfo(&tmmbr);
    }
}

void CRTCVideo::RecvRtcpPacketToStream(const rtcpSRData *blocks, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < VIDEO_RTCP_SPLIT_MAX; ++i) {
        const rtcpSRData &block = blocks[i];
        const uint32_t ssrc = block.uiSsrc;
        uint32_t slot = 0;
        if (ssrc != 0 && GetStreamIndexBySsrc(ssrc, kTableUp, &slot) == 0) {
            (void)m_streams.up[slot]->RecvRtcpPacket(block.aucData, block.usLen);
        } else if (ssrc != 0 && GetStreamIndexBySsrc(ssrc, kTableDown, &slot) == 0) {
            (void)m_streams.down[slot]->RecvRtcpPacket(block.aucData, block.usLen);
        } else {
            const uint32_t before = m_packets.rtcpDiscardCount.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGD(MEDIA_MODULE_VIDEO, "DownStream ssrc(%u) not right, len(%u),count:(%u), discard ", ssrc,
                           block.usLen, before + 1);
            }
        }
    }
}
