// The screen-share object's packet paths: its up stream's RTP and both
// streams' RTCP stamped, protected and handed to the session's send
// function as data packets (types 4 and 5); received data packets checked,
// unprotected (with the rollover-counter search), split and routed to its
// up or down stream. The SRTP steps are the camera object's (see
// media_video_packet_helpers.h for the safe forms).
#include <cstdio>
#include <cstring>
#include <new>

#include "media_layer/media_data.h"
#include "media_layer/media_event_records.h"
#include "media_layer/media_log.h"
#include "media_layer/media_video.h"
#include "media_layer/media_video_capture.h"
#include "media_layer/media_video_down_stream.h"
#include "media_layer/media_video_packet_helpers.h"
#include "media_layer/media_video_rtcp_split.h"
#include "media_layer/media_video_srtp.h"
#include "media_layer/media_video_up_stream.h"
#include "support/kavo_time.h"

namespace {

// Carries screen-share packets in both directions between the engine's streams and the session.
// Going out, a packet is checked, prepared for sending and passed to the send callback with the
// session id and a packet type. Coming in, RecvPacket picks the path by type and holds recvLock
// throughout it, because the RTP and RTCP paths work in buffers kept in m_packets. Incoming RTP
// must match the down stream's SSRC before it is decrypted, while RTCP is decrypted first, then
// split, and each block goes to the stream whose SSRC it names. Atomic counters record drops and
// thin out the logs.
constexpr uint32_t kRtpMinLen = 12;
// The comparison is strict: a send that takes 200 ms is not reported as slow, one of 201 ms is.
constexpr uint64_t kSlowSendMs = 200;
// The data object's one down stream sits in slot 0 of its packet state.
constexpr uint32_t kDownSlot = 0;

// Sent data RTP packets of the process: paces the timing log.
std::atomic<uint32_t> g_dataRtpSendTimingCount{0};

// Takes the counter value from before the increment, so the first event counts as a hit. With
// period 800 the values 0, 800 and 1600 match, which are events 1, 801 and 1601. The period must
// not be 0.
bool Every(uint32_t before, uint32_t period)
{
    return before % period == 0;
}

}  // namespace

// stream must not be null. The payload lives on this stack frame, so a listener that needs it
// after returning has to copy it.
void CRTCData::NotifyFirstRtpOfUpStream(const CRTCVideoUpStream *stream)
{
    MediaStreamStartInfo info{};
    info.uiWidth = stream->Width();
    info.uiHeight = stream->Height();
    info.uiSampleRate = 0;
    info.uiSsrc = stream->Ssrc();
    static_assert(sizeof(info) == 16, "encoder-start payload is 16 bytes");
    // Raised for the process, with session id 0, as the camera's is.
    const MediaVideoEventFunc notify = m_pfnEventCb.load();
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if the callback is changed in between.
    if (notify != nullptr) {
        (void)notify(RTC_MEDIA_NTF_D_STREAM_ENCODER_START, 0, &info, sizeof(info));
    }
}

// Returns 0 when the packet was handed over, and a negative value when it was refused, could not
// be prepared, or the callback was missing or failed. The caller's packet is never modified.
int32_t CRTCData::DataRtpSendProc(const uint8_t *packet, uint32_t length)
{
    const uint64_t start = KAVO_GetTimeMs();
    // Twelve bytes is the fixed RTP header, which must be present before the SSRC is read. The
    // upper limit matters because the packet is copied whole into a fixed stack buffer below.
    if (packet == nullptr || length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        m_packets.rtpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>data rtp packet(%p) len %u refused", static_cast<const void *>(packet),
                   length);
        return -1;
    }
    const uint32_t ssrc = VideoRtpSsrc(packet);
    CRTCVideoUpStream *stream = m_pVideoUpStream;
    // An SSRC of 0 is refused even if the stream's own is still 0, so a stream without an assigned
    // SSRC cannot match by chance.
    if (stream == nullptr || ssrc == 0 || stream->Ssrc() != ssrc) {
        m_packets.rtpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_DATA, "Bad upstream ssrc !");
        return -1;
    }
    // Preparation writes into the packet and may change its length, so it works on a private copy;
    // sendLen receives the length to send.
    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    std::memcpy(buffer, packet, length);
    int32_t sendLen = 0;
    // The local shared_ptr keeps the SRTP object alive until this call ends, even if the member is
    // replaced meanwhile.
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (VideoPrepareRtpForSend(srtp.get(), bSendSrtp.load(), uiExtElementId, ssrc, buffer, length, &sendLen,
                               stream->m_uiLastLoggedRoc, m_packets, MEDIA_MODULE_DATA) != 0) {
        return -1;
    }
    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    // Starts at -1 so that a missing callback is returned as a failure, although the timing and
    // counting below still run.
    int32_t sent = -1;
    if (send == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>m_pfnSendPktCb is null");
    } else {
        sent = send(uiSessionId.load(), MEDIA_PACKET_DATA_RTP, buffer, static_cast<uint32_t>(sendLen));
        if (sent < 0) {
            const uint32_t before = m_packets.rtpSendErr.fetch_add(1);
            if (Every(before, 800)) {
                MEDIA_LOGE(MEDIA_MODULE_DATA, "err>SendRtp  -- iRet:%d, sendto Num:%u", sent, before + 1);
            }
        }
    }
    // One counter serves all data objects of the process, so the count in the timing log is not
    // per stream.
    const uint32_t timing = g_dataRtpSendTimingCount.fetch_add(1) + 1;
    const uint64_t used = KAVO_GetTimeMs() - start;
    if (used > kSlowSendMs) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "PRINT_USETIME ERR   ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(ssrc), timing, static_cast<unsigned long long>(used), sendLen);
    } else if (timing >= 800) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "PRINT_USETIME INF  ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(ssrc), timing, static_cast<unsigned long long>(used), sendLen);
        g_dataRtpSendTimingCount.store(0);
    }
    // Counts packets that got through preparation, whatever the callback answered. The log line
    // appears for packets 1, 1501, 3001 and so on.
    const uint32_t total = m_packets.rtpSent.fetch_add(1);
    if (Every(total, 1500)) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "capture type:%s ssrc(%d) send no:%d,len:%d",
                   m_pCapture != nullptr && m_pCapture->CaptureType() == MEDIA_CAPTURE_EXTERNAL ? "external" : "unknown",
                   static_cast<int32_t>(ssrc), static_cast<int32_t>(total + 1), sendLen);
    }
    const uint32_t streamBefore = stream->m_uiSentRtpCount.fetch_add(1);
    if (Every(streamBefore, 500)) {
        MEDIA_LOGI(MEDIA_MODULE_DATA, "send ssrc(%d) count(%u)", static_cast<int32_t>(ssrc), streamBefore + 1);
    }
    // fetch_add hands the value 0 to a single caller, so concurrent sends do not raise the
    // encoder-start event twice for one count.
    if (streamBefore == 0) {
        NotifyFirstRtpOfUpStream(stream);
    }
    // Positive callback results, such as a byte count, are folded into 0; negative ones pass
    // through.
    return sent < 0 ? sent : 0;
}

// down serves only to recognise key-frame requests for the watched share in the log and may be
// null. The return values follow DataRtpSendProc, except that an empty packet counts as success
// and nothing is sent.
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
    uint32_t zeroSsrc = 0;
    CheckRtcpReportSsrc(packet, length, &zeroSsrc);
    // A nonzero mark from the report check drops the whole compound packet, not just the report
    // concerned.
    if (zeroSsrc != 0) {
        m_packets.rtcpDropped.fetch_add(1);
        return -1;
    }
    // The engine's own TMMBR and TMMBN pass here: outside RTP-stack mode
    // the down stream's encoder carries the share's TMMBR.
    uint32_t firSsrc = 0;
    (void)CheckTmmbrPacket(packet, length, &firSsrc);
    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    // Points at the caller's bytes to begin with; the protect step receives its address and can
    // redirect it to buffer. Use out with outLen from there on, not packet with length.
    const uint8_t *out = packet;
    int32_t outLen = 0;
    const std::shared_ptr<CRTCVideoSrtp> srtp = bSendSrtp.load() != 0 ? VideoSrtp() : nullptr;
    if (VideoProtectRtcpForSend(srtp.get(), bSendSrtp.load(), packet, length, buffer, &out, &outLen, m_packets,
                                MEDIA_MODULE_DATA) != 0) {
        return -1;
    }
    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    if (send == nullptr) {
        return -1;
    }
    const int32_t sent = send(uiSessionId.load(), MEDIA_PACKET_DATA_RTCP, out, static_cast<uint32_t>(outLen));
    if (sent < 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "err>SendRtcp  -- iRet:%d, sendto", sent);
    } else if (down != nullptr && firSsrc != 0 && firSsrc == down->Ssrc()) {
        const uint32_t before = m_packets.firSentCount.fetch_add(1);
        if (Every(before, 50)) {
            MEDIA_LOGI(MEDIA_MODULE_DATA, "send RTCP I Key request packet(ssrc:%u,no:%d,len:%d,iRet:%d)", firSsrc,
                       static_cast<int32_t>(before + 1), outLen, sent);
        }
    }
    m_packets.rtcpSent.fetch_add(1);
    return sent < 0 ? sent : 0;
}

// Answers 0 in all cases, including null, unknown and dropped packets; drops show up only in
// counters and logs.
uint32_t CRTCData::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (type == MEDIA_PACKET_DATA_RTP) {
        // Heartbeats are taken out before the lock is acquired, so they neither wait for media
        // packets nor reach the SSRC check.
        if (VideoTakeHeartbeat(m_pHeartBeat, packet, length)) {
            return 0;
        }
        // Both receive paths need this lock: they use the shared rtpBuffer, rtcpBuffer and split
        // array, which a second thread would otherwise overwrite during processing.
        std::lock_guard<std::mutex> lock(m_packets.recvLock);
        DataSvcDecoderRecvRtpPacket(packet, length);
        return 0;
    }
    if (type == MEDIA_PACKET_DATA_RTCP) {
        std::lock_guard<std::mutex> lock(m_packets.recvLock);
        DataSvcDecoderRecvRtcpPacket(packet, length);
        return 0;
    }
    if (m_uiRecvLogCount.fetch_add(1) % 200 == 0) {
        MEDIA_LOGE(MEDIA_MODULE_DATA, "unkonw media package type (%d)", static_cast<int32_t>(type));
    }
    return 0;
}

// Call with recvLock held, since the packet is processed in the member rtpBuffer.
void CRTCData::DataSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length)
{
    if (length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        m_packets.recvRtpDropped.fetch_add(1);
        MEDIA_LOGD(MEDIA_MODULE_DATA, "m_acRTPPacketBuffer is null or rtpBufLen = %u", length);
        return;
    }
    uint8_t *buffer = m_packets.rtpBuffer;
    std::memcpy(buffer, packet, length);
    // RTP version 2 sets the top bit of the first byte, so 0x80 and 0x90 pass. A first byte of
    // exactly 1 passes as the engine's format, and 0x40 is dropped.
    if ((buffer[0] & 0x80U) == 0 && buffer[0] != 1) {
        m_packets.recvRtpDropped.fetch_add(1);
        return;  // neither RTP version 2 nor the engine's own format
    }
    const uint32_t ssrc = VideoRtpSsrc(buffer);
    CRTCVideoDownStream *stream = m_pVideoDownSream;
    if (stream == nullptr || ssrc == 0 || stream->Ssrc() != ssrc) {
        // Only the watched share passes, whatever it decrypts to; a foreign
        // stream costs no SRTP work.
        const uint32_t before = m_packets.recvRtpDropped.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGW(MEDIA_MODULE_DATA, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", ssrc,
                       before + 1, 0);
        }
        return;
    }
    // Stays at the received length when SRTP is off; otherwise the unprotect step replaces it with
    // the shorter plain length.
    uint32_t plainLen = length;
    if (bRecvSrtp.load() != 0) {
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        if (srtp == nullptr) {
            m_packets.recvRtpDropped.fetch_add(1);
            MEDIA_LOGE(MEDIA_MODULE_DATA, "m_pVideoSrtp NULL!");
            return;
        }
        // Receives the original packet as well as m_packets, whose rtpBuffer is what goes to the
        // stream afterwards. kDownSlot selects the per-stream packet state.
        if (VideoRecvUnprotectRtp(srtp.get(), m_packets, kDownSlot, stream, ssrc, packet, length, &plainLen,
                                  MEDIA_MODULE_DATA) != 0) {
            m_packets.recvRtpDropped.fetch_add(1);
            return;
        }
    }
    (void)stream->RecvRtpPacket(buffer, plainLen);
}

// Call with recvLock held: rtcpBuffer, the split array and m_pRtcpBlockData are reused for each
// packet.
void CRTCData::DataSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    if (!m_packets.rtcpSplit || m_pRtcpBlockData == nullptr) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_DATA, "new pRtcpPkt failed");
        return;
    }
    const std::shared_ptr<CRTCVideoSrtp> srtp = bRecvSrtp.load() != 0 ? VideoSrtp() : nullptr;
    uint32_t plainLen = 0;
    // Passed to the unprotect step, which may clear it. It affects only the bitrate feedback at
    // the end; the blocks are distributed either way.
    bool trusted = true;
    if (VideoRecvUnprotectRtcp(srtp.get(), bRecvSrtp.load(), m_packets, packet, length, &plainLen, &trusted,
                               MEDIA_MODULE_DATA) != 0) {
        return;
    }
    const uint8_t *buffer = m_packets.rtcpBuffer;
    FbTmmbrInfo tmmbr{};
    uint32_t count = 0;
    const uint32_t split = VME_ParseRtcpToSingleStreamForZD84(buffer, plainLen, m_packets.rtcpSplit.get(), &count,
                                                              VIDEO_RTCP_SPLIT_MAX, &tmmbr, m_pRtcpBlockData);
    if (split != 0) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(MEDIA_MODULE_DATA, "err>VME_ParseRtcpToSingleStream error(ret:%d)", static_cast<int32_t>(split));
        return;
    }
    // Read right after the split, because the next packet reuses the same block data.
    m_packets.recvArqSkipped.fetch_add(m_pRtcpBlockData->uiArqSkipped);
    CRTCVideoDownStream *down = m_pVideoDownSream;
    // Byte 1 holds the RTCP packet type, hence the minimum of two bytes. When the compound starts
    // with a sender report, the down stream gets it whole, in addition to any split blocks
    // addressed to it below.
    if (plainLen >= 2 && buffer[1] == RTCP_TYPE_SR && down != nullptr && down->Ssrc() != 0) {
        (void)down->RecvRtcpPacket(buffer, plainLen);
    }
    DistributeRtcpPacketToCorrespondingStream(m_packets.rtcpSplit.get(), count);
    // Received bitrate limits are applied only in net-adapt mode 1, and only if the flag from the
    // unprotect step is still set.
    if (trusted && MediaVideoNetAdaptMode() == 1) {
        HandleReceivedTmmbrInfo(&tmmbr);
    }
}

// Blocks are read in place from the shared split array, so a stream must not keep the pointer
// after RecvRtcpPacket returns.
void CRTCData::DistributeRtcpPacketToCorrespondingStream(const rtcpSRData *blocks, uint32_t count)
{
    CRTCVideoUpStream *up = m_pVideoUpStream;
    CRTCVideoDownStream *down = m_pVideoDownSream;
    // The second bound keeps the loop inside the array even if count exceeds its capacity.
    for (uint32_t i = 0; i < count && i < VIDEO_RTCP_SPLIT_MAX; ++i) {
        const rtcpSRData &block = blocks[i];
        const uint32_t ssrc = block.uiSsrc;
        // The up stream is tested first, so it gets the block if both streams have the same SSRC.
        // A zero SSRC matches neither and falls through to the discard branch.
        if (ssrc != 0 && up != nullptr && up->Ssrc() == ssrc) {
            (void)up->RecvRtcpPacket(block.aucData, block.usLen);
        } else if (ssrc != 0 && down != nullptr && down->Ssrc() == ssrc) {
            (void)down->RecvRtcpPacket(block.aucData, block.usLen);
        } else {
            // Discards are counted per block, not per packet, and logged for blocks 1, 201, 401
            // and so on.
            const uint32_t before = m_packets.rtcpDiscardCount.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGD(MEDIA_MODULE_DATA, "DownStream ssrc(%u) not right, len(%u),count:(%u), discard ", ssrc,
                           block.usLen, before + 1);
            }
        }
    }
}
