// The screen-share object's packet paths: its up stream's RTP and both
// streams' RTCP stamped, protected and handed to the session's send
// function as data packets (types 4 and 5); received data packets checked,
// unprotected (with the rollover-counter search), split and routed to its
// up or down stream. The SRTP steps are the camera object's (see
// media_video_packet_helpers.h for the safe forms).
#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/data/media_data.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/packet/media_video_packet_helpers.h"
#include "media_layer/packet/media_video_packet_steps.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video_up_stream.h"
#include "support/kavo_time.h"

namespace {

// The comparison is strict: a send of exactly 200 ms still counts as normal, one of 201 ms is
// logged as an error.
constexpr uint64_t kSlowSendMs = 200;
// The data object's one down stream sits in slot 0 of its packet state.
constexpr uint32_t kDownSlot = 0;

// Sent data RTP packets of the process: paces the timing log.
std::atomic<uint32_t> g_dataRtpSendTimingCount{0};

}  // namespace

// Reached from DataRtpSendProc only for a packet that finds the stream's sent count at 0, so the
// event is not repeated for each packet.
void CRTCData::NotifyFirstRtpOfUpStream(const CRTCVideoUpStream *stream)
{
    // Raised for the process, with session id 0, as the camera's is.
    (void)VideoNotifyEncoderStart(stream, m_pfnEventCb.load(), RTC_MEDIA_NTF_D_STREAM_ENCODER_START);
}

// Sends one RTP packet of the up stream. Every refusal returns -1 before the sent counters move,
// so the statistics and the first-packet event cover only packets that VideoSendRtp accepted. The
// clock starts ahead of the checks, so the measured time includes them as well as protection and
// the send itself.
int32_t CRTCData::DataRtpSendProc(const uint8_t *packet, uint32_t length)
{
    const uint64_t start = KAVO_GetTimeMs();
    if (VideoRefuseRtpForSend(m_packets, packet, length, MEDIA_MODULE_DATA, "data")) {
        return -1;
    }
    const uint32_t ssrc = VideoRtpSsrc(packet);
    CRTCVideoUpStream *stream = m_pVideoUpStream;
    // SSRC 0 is refused on its own because a stream whose Ssrc() is still 0 would otherwise match
    // a packet carrying 0. A packet of another SSRC is counted as dropped and never reaches SRTP.
    if (stream == nullptr || ssrc == 0 || stream->Ssrc() != ssrc) {
        m_packets.rtpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_DATA, "Bad upstream ssrc !");
        return -1;
    }
    int32_t sendLen = 0;
    int32_t sent = -1;
    if (!VideoSendRtp(VideoSrtp().get(), bSendSrtp.load(), uiExtElementId, ssrc, packet, length,
                      stream->m_uiLastLoggedRoc, m_pfnSendPktCb.load(), uiSessionId.load(), MEDIA_PACKET_DATA_RTP,
                      m_packets, MEDIA_MODULE_DATA, &sendLen, &sent)) {
        return -1;
    }
    const uint32_t timing = g_dataRtpSendTimingCount.fetch_add(1) + 1;
    const uint64_t used = KAVO_GetTimeMs() - start;
    if (used > kSlowSendMs) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "PRINT_USETIME ERR   ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(ssrc), timing, static_cast<unsigned long long>(used), sendLen);
    } else if (timing >= 800) {
        // The test is >= and not ==, because a slow packet takes the branch above and leaves the
        // counter alone. If packet 800 needs 250 ms it logs the error, and packet 801, if quick,
        // writes this line and restarts the count.
        MEDIA_LOGI(MEDIA_MODULE_DATA, "PRINT_USETIME INF  ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(ssrc), timing, static_cast<unsigned long long>(used), sendLen);
        g_dataRtpSendTimingCount.store(0);
    }
    const uint32_t total = m_packets.rtpSent.fetch_add(1);
    if (VideoLogDue(total, 1500)) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "capture type:%s ssrc(%d) send no:%d,len:%d",
                   m_pCapture != nullptr && m_pCapture->CaptureType() == MEDIA_CAPTURE_EXTERNAL ? "external" : "unknown",
                   static_cast<int32_t>(ssrc), static_cast<int32_t>(total + 1), sendLen);
    }
    // fetch_add returns the count before this packet: the first packet sees 0, logs as 1 and
    // raises the encoder-start event. Testing the returned value rather than reading the counter
    // again keeps two concurrent senders from both seeing 0.
    const uint32_t streamBefore = stream->m_uiSentRtpCount.fetch_add(1);
    if (VideoLogDue(streamBefore, 500)) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "send ssrc(%d) count(%u)", static_cast<int32_t>(ssrc), streamBefore + 1);
    }
    if (streamBefore == 0) {
        NotifyFirstRtpOfUpStream(stream);
    }
    // A negative send answer goes back unchanged; any other answer, such as a byte count, becomes
    // 0.
    return sent < 0 ? sent : 0;
}

// Sends one RTCP packet of either stream, with down passed on to the shared protect-and-send step.
// The null test comes before the length test, so a null packet is an error even with length 0,
// while an empty packet that is not null is a success with nothing sent. The size limit is checked
// before anything parses the content.
int32_t CRTCData::DataRtcpSendProc(CRTCVideoDownStream *down, const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>Svc pucPktBuf(%p) is null", static_cast<const void *>(packet));
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    if (length > VIDEO_RECV_RTCP_PLAIN_MAX) {
        m_packets.rtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>Svc rtcp len %u refused", length);
        return -1;
    }
    if (VideoDropRtcpOfSsrcZero(m_packets, packet, length)) {
        return -1;
    }
    // The engine's own TMMBR and TMMBN pass here: outside RTP-stack mode
    // the down stream's encoder carries the share's TMMBR.
    uint32_t firSsrc = 0;
    (void)CheckTmmbrPacket(packet, length, &firSsrc);
    return VideoProtectAndSendRtcp(
        bSendSrtp, [this] { return VideoSrtp(); }, m_pfnSendPktCb, false, uiSessionId, MEDIA_PACKET_DATA_RTCP, packet,
        length, down, firSsrc, m_packets, MEDIA_MODULE_DATA);
}

uint32_t CRTCData::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    // The shared router picks by type between the two handlers given here. They are passed as
    // lambdas so that this object's own RTP and RTCP methods run on what the router lets through.
    return VideoRouteReceived(
        type, MEDIA_PACKET_DATA_RTP, MEDIA_PACKET_DATA_RTCP, m_pHeartBeat, m_packets, m_uiRecvLogCount, packet, length,
        MEDIA_MODULE_DATA, [this](const uint8_t *rtp, uint32_t len) { DataSvcDecoderRecvRtpPacket(rtp, len); },
        [this](const uint8_t *rtcp, uint32_t len) { DataSvcDecoderRecvRtcpPacket(rtcp, len); });
}

void CRTCData::DataSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length)
{
    // Only the watched share passes.
    VideoRecvRtp(
        m_packets, bRecvSrtp.load(), packet, length, MEDIA_MODULE_DATA,
        [this](uint32_t ssrc) {
            // The pointer is read once, so the null test, the SSRC comparison and the returned
            // target all concern the same stream. With no down stream, or another SSRC, found
            // stays false and stream is null, though the slot is still 0, the only one used here.
            CRTCVideoDownStream *stream = m_pVideoDownSream;
            VideoRecvTarget target;
            target.found = stream != nullptr && stream->Ssrc() == ssrc;
            target.slot = kDownSlot;
            target.stream = target.found ? stream : nullptr;
            return target;
        },
        [this] { return VideoSrtp(); });
}

// Handles one received RTCP packet in a fixed order: split, whole packet to the down stream if it
// opens with a sender report, single blocks by SSRC, then the bandwidth messages. If the split
// fails, nothing is delivered at all.
void CRTCData::DataSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    VideoRecvRtcp rtcp;
    if (!VideoRecvRtcpSplit(m_packets, m_pRtcpBlockData, bRecvSrtp.load(), packet, length, MEDIA_MODULE_DATA,
                            [this] { return VideoSrtp(); }, &rtcp)) {
        return;
    }
    const uint8_t *buffer = m_packets.rtcpBuffer;
    CRTCVideoDownStream *down = m_pVideoDownSream;
    // Byte 1 of an RTCP header is the packet type, hence the minimum of 2 bytes before it is read.
    // The test looks only at the first packet of a compound, but the down stream gets the whole
    // plain buffer. The distribution below follows whatever the outcome here.
    if (rtcp.plainLen >= 2 && buffer[1] == RTCP_TYPE_SR && down != nullptr && down->Ssrc() != 0) {
        (void)down->RecvRtcpPacket(buffer, rtcp.plainLen);
    }
    DistributeRtcpPacketToCorrespondingStream(m_packets.rtcpSplit.get(), rtcp.count);
    // HandleReceivedTmmbrInfo answers a TMMBR, can change the up stream's bitrate, and on a TMMBN
    // ends the resending of our own request. It therefore runs only when the split set its trusted
    // flag, and only in mode 1, where this object exchanges these messages itself.
    if (rtcp.trusted && MediaVideoNetAdaptMode() == 1) {
        HandleReceivedTmmbrInfo(&rtcp.tmmbr);
    }
}

void CRTCData::DistributeRtcpPacketToCorrespondingStream(const rtcpSRData *blocks, uint32_t count)
{
    CRTCVideoUpStream *up = m_pVideoUpStream;
    CRTCVideoDownStream *down = m_pVideoDownSream;
    // Both pointers are captured by value, so all blocks of one packet are matched against the
    // same pair of streams. The up stream is asked first; false tells the distributor that neither
    // stream owns the SSRC.
    const auto deliver = [up, down](uint32_t ssrc, const rtcpSRData &block) {
        if (up != nullptr && up->Ssrc() == ssrc) {
            (void)up->RecvRtcpPacket(block.aucData, block.usLen);
            return true;
        }
        if (down != nullptr && down->Ssrc() == ssrc) {
            (void)down->RecvRtcpPacket(block.aucData, block.usLen);
            return true;
        }
        return false;
    };
    VideoDistributeRtcp(m_packets, blocks, count, MEDIA_MODULE_DATA, deliver);
}
