// The main video object's packet paths: the engine's outgoing RTP and RTCP
// stamped, protected per SSRC and handed to the session's send function;
// received RTP and RTCP unprotected (with the rollover-counter search),
// split and routed by SSRC to the up and down streams. See
// media_video_packet_paths.h for the safe forms.
#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/packet/media_video_packet_helpers.h"
#include "media_layer/packet/media_video_packet_steps.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/packet/media_video_rtp_ext.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video.h"
#include "support/kavo_time.h"

namespace {

// Carries each media packet between the engine, the SRTP object and the streams, leaving the work
// common to both video objects to the step templates. An outgoing RTP packet must match an up
// stream before it is protected and sent, and outgoing RTCP is filtered first. Incoming packets
// enter through RecvPacket, which holds the receive lock while RTP goes to its down stream and
// RTCP is split and then routed. That lock guards the shared buffer and split area in m_packets,
// whose contents last only until the next RTCP packet.
constexpr uint32_t kTableUp = 0;
constexpr uint32_t kTableDown = 1;
constexpr uint64_t kSlowSendMs = 200;

// Sent video RTP packets of the process: paces the timing log.
std::atomic<uint32_t> g_rtpSendTimingCount{0};

uint32_t ReadSsrc(const uint8_t *packet)
{
    return VideoRtpSsrc(packet);
}

}  // namespace

// A linear scan that skips empty slots and answers 0 when found, 1 when not. *index is written
// only on a match, so callers must test the result before using it. Any table value other than
// kTableUp searches the down streams.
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

// Not found is reported as RTCV_MAX_SVC_UP_STREAM_NUM, one past the last slot, so the result must
// be range-checked before it indexes m_streams.up.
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
    // The encoder-start event is raised for the process, with session id 0.
    const MediaStreamStartInfo info =
        VideoNotifyEncoderStart(stream, m_pfnEventCb.load(), RTC_MEDIA_NTF_V_STREAM_ENCODER_START);
    char text[MEDIA_ALARM_ERR_INFO_LEN];
    // A negative result leaves the text unspecified, so it is emptied before being logged and
    // passed to the alarm. An overlong text is merely cut and stays terminated.
    if (snprintf(text, sizeof(text), "ssrc:%u w:%u,h:%u", info.uiSsrc, info.uiWidth, info.uiHeight) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
        text[0] = '\0';
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "notifyInfo:%s", text);
    (void)AlarmMsgNotify(VIDEO_ALARM_START_ENCODER, "video_first_encode_rtp_pkg", 0, text);
}

int32_t CRTCVideo::VideoRtpSendProc(const uint8_t *packet, uint32_t length)
{
    // Taken before the checks, so the measured time covers the lookup, the protection and the send
    // function itself.
    const uint64_t start = KAVO_GetTimeMs();
    // The engine never makes such a packet.
    if (VideoRefuseRtpForSend(m_packets, packet, length, MEDIA_MODULE_VIDEO, "Svc")) {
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

    int32_t sendLen = 0;
    int32_t sent = -1;
    // False means protection failed, which the step has already counted in rtpDropped. A send
    // function's error instead gives true with a negative sent, so the counting below still runs
    // for it.
    if (!VideoSendRtp(VideoSrtp().get(), bSendSrtp.load(), uiExtElementId, ssrc, packet, length,
                      stream->m_uiLastLoggedRoc, m_pfnSendPktCb.load(), uiSessionId.load(), MEDIA_PACKET_VIDEO_RTP,
                      m_packets, MEDIA_MODULE_VIDEO, &sendLen, &sent)) {
        return -1;
    }

    const uint32_t timing = g_rtpSendTimingCount.fetch_add(1) + 1;
    const uint64_t used = KAVO_GetTimeMs() - start;
    // A slow packet is logged each time and leaves the pacing counter alone. If packet 800 takes
    // 250 ms, the error line is written, and the next fast packet, number 801, writes the timing
    // line and resets the counter.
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
    // total is the count before this packet, so lines appear for packets 1, 1501, 3001 and so on.
    if (VideoLogDue(total, 1500)) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "index(%d) ssrc(%d) send no:%d,len:%d", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc), static_cast<int32_t>(total + 1), sendLen);
    }
    const uint32_t streamBefore = stream->m_uiSentRtpCount.fetch_add(1);
    if (VideoLogDue(streamBefore, 500)) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send index(%d) ssrc(%d) count(%u)", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc), streamBefore + 1);
    }
    // fetch_add hands the value 0 to a single caller, so concurrent senders cannot both raise the
    // event. A packet dropped by failed protection returned earlier and does not use up this first
    // place.
    if (streamBefore == 0) {
        NotifyFirstRtpOfUpStream(stream);
    }
    // Positive answers from the send function are folded into 0; negative ones pass through
    // unchanged.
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
    // The 1500-byte limit leaves 500 bytes of the 2000-byte send buffer for what SRTCP appends.
    if (length == 0 || length > VIDEO_RECV_RTCP_PLAIN_MAX) {
        m_packets.rtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>Svc rtcp len %u refused", length);
        return -1;
    }
    uint32_t firSsrc = 0;
    // The same call also fills firSsrc, which is passed on below so that a key request that goes
    // out can be counted for its stream.
    if (CheckTmmbrPacket(packet, length, &firSsrc) != 0) {
        // TMMBR and TMMBN are this layer's own, never the engine's.
        m_packets.rtcpDropped.fetch_add(1);
        return -1;
    }
    if (VideoDropRtcpOfSsrcZero(m_packets, packet, length)) {
        return -1;
    }

    // The SRTP object is fetched only when send protection is on, and the step holds its shared
    // pointer until the send returns. Without fromDown no stream is passed.
    return VideoProtectAndSendRtcp(
        bSendSrtp, [this] { return VideoSrtp(); }, m_pfnSendPktCb, true, uiSessionId, MEDIA_PACKET_VIDEO_RTCP, packet,
        length, fromDown != 0 ? down : nullptr, firSsrc, m_packets, MEDIA_MODULE_VIDEO);
}

// Both handlers run under recvLock, which is not recursive, so nothing they reach may call
// RecvPacket on this object again from the same thread. The heartbeat check comes before the lock
// is taken.
uint32_t CRTCVideo::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    return VideoRouteReceived(
        type, MEDIA_PACKET_VIDEO_RTP, MEDIA_PACKET_VIDEO_RTCP, m_pHeartBeat, m_packets, m_uiRecvLogCount, packet,
        length, MEDIA_MODULE_VIDEO,
        [this](const uint8_t *rtp, uint32_t len) { VideoSvcDecoderRecvRtpPacket(rtp, len); },
        [this](const uint8_t *rtcp, uint32_t len) { VideoSvcDecoderRecvRtcpPacket(rtcp, len); });
}

void CRTCVideo::VideoSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length)
{
    VideoRecvRtp(
        m_packets, bRecvSrtp.load(), packet, length, MEDIA_MODULE_VIDEO,
        [this](uint32_t ssrc) {
            VideoRecvTarget target;
            // The step does not call this for SSRC 0, so a free slot cannot match. The slot also
            // selects the stream's search pause and failure run in m_packets.
            target.found = GetStreamIndexBySsrc(ssrc, kTableDown, &target.slot) == 0;
            target.stream = target.found ? m_streams.down[target.slot] : nullptr;
            return target;
        },
        [this] { return VideoSrtp(); });
}

void CRTCVideo::VideoSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    // If the allocation fails the pointer stays null, the split step below drops and counts the
    // packet, and the next RTCP packet tries again.
    if (!m_packets.rtcpSplit) {
        m_packets.rtcpSplit.reset(new (std::nothrow) rtcpSRData[VIDEO_RTCP_SPLIT_MAX]);
    }
    VideoRecvRtcp rtcp;
    if (!VideoRecvRtcpSplit(m_packets, m_pRtcpBlockData, bRecvSrtp.load(), packet, length, MEDIA_MODULE_VIDEO,
                            [this] { return VideoSrtp(); }, &rtcp)) {
        return;
    }
    const uint8_t *buffer = m_packets.rtcpBuffer;
    const uint32_t plainLen = rtcp.plainLen;
    const uint32_t count = rtcp.count;
    // The length test must come first: the buffer is reused, so a shorter packet would leave an
    // earlier packet's type byte here.
    if (plainLen >= 2 && buffer[1] == RTCP_TYPE_SR) {
        // A sender report reaches every watched stream: with two or more
        // report blocks only its first single-stream packet, else whole.
        const bool several = (buffer[0] & 0x1FU) >= 2;
        // The low five bits of the first byte are the report count: 0x81 gives 1 and sends the
        // whole packet, 0x82 gives 2 and sends only the first split block. With no split block,
        // data becomes null and no stream is called.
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
    // Runs for sender reports too, in addition to the broadcast above.
    RecvRtcpPacketToStream(m_packets.rtcpSplit.get(), count);
    // A packet with a clear ARQ block and no authenticated blocks behind it must not change the
    // bitrate limits.
    if (rtcp.trusted) {
        HandleReceivedTmmbrInfo(&rtcp.tmmbr);
    }
}

void CRTCVideo::RecvRtcpPacketToStream(const rtcpSRData *blocks, uint32_t count)
{
    VideoDistributeRtcp(m_packets, blocks, count, MEDIA_MODULE_VIDEO, [this](uint32_t ssrc, const rtcpSRData &block) {
        uint32_t slot = 0;
        // Up streams are tried first, so an SSRC present in both tables is delivered as an up
        // stream's.
        if (GetStreamIndexBySsrc(ssrc, kTableUp, &slot) == 0) {
            (void)m_streams.up[slot]->RecvRtcpPacket(block.aucData, block.usLen);
            // Over the RTP stack, the peer's receiver report block about our
            // sent stream also reaches the down stream of its sender: its
            // LSR and DLSR give that stream its own round trip to the peer.
            // Only the report goes (the head and the one block), without
            // the feedback for the up stream that the packet may carry.
            constexpr uint16_t kReportLen = 32;
            // 32 bytes are the 8-byte head, with the reporter's SSRC at offset 4, plus one 24-byte
            // report block. The length is tested before those bytes are read. slot may be
            // overwritten here because the up stream has already been served.
            if (MediaVideoNetAdaptMode() == 1 && block.usLen >= kReportLen && block.aucData[1] == RTCP_TYPE_RR &&
                (block.aucData[0] & 0x1FU) == 1 && GetStreamIndexBySsrc(RtcpRead32(block.aucData + 4), kTableDown,
                                                                         &slot) == 0) {
                (void)m_streams.down[slot]->RecvRtcpPacket(block.aucData, kReportLen);
            }
            return true;
        }
        if (GetStreamIndexBySsrc(ssrc, kTableDown, &slot) == 0) {
            (void)m_streams.down[slot]->RecvRtcpPacket(block.aucData, block.usLen);
            return true;
        }
        // False makes the distribution step count the block as discarded.
        return false;
    });
}
