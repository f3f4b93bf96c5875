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
#include "media_layer/media_video_packet_helpers.h"
#include "media_layer/media_video_rtcp_split.h"
#include "media_layer/media_video_rtp_ext.h"
#include "media_layer/media_video_srtp.h"
#include "support/kavo_time.h"

namespace {

// The fixed RTP header is 12 bytes long and ends with the SSRC, so a packet must pass this limit
// before ReadSsrc may be used on it.
constexpr uint32_t kRtpMinLen = 12;
constexpr uint32_t kTableUp = 0;
constexpr uint32_t kTableDown = 1;
// The comparison is strict: a send of exactly 200 ms is not reported as slow, one of 201 ms is.
constexpr uint64_t kSlowSendMs = 200;

// Sent video RTP packets of the process: paces the timing log.
std::atomic<uint32_t> g_rtpSendTimingCount{0};

uint32_t ReadSsrc(const uint8_t *packet)
{
    return VideoRtpSsrc(packet);
}

// 1st, (period+1)th, ... event of a counter whose value before the event is
// before.
bool Every(uint32_t before, uint32_t period)
{
    // The period must not be 0. With a period of 800 the values 0 and 800 match, which are the 1st
    // and the 801st event.
    return before % period == 0;
}

}  // namespace

// Returns 0 when found and 1 on a miss or a null index; on a miss the index is not written. The
// lowest matching slot wins, and any table value other than kTableUp searches the down streams.
// SSRC 0 is not filtered here, so callers have to exclude it themselves.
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
    // The slot count doubles as the "not found" answer, being one past the last valid index.
    // Callers must compare against it before indexing m_streams.up.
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
    // The receiver gets the size along with the pointer, so a field added to the record must stop
    // the build here rather than change the payload unnoticed.
    static_assert(sizeof(info) == 16, "encoder-start payload is 16 bytes");
    // The encoder-start event is raised for the process, with session id 0.
    const MediaVideoEventFunc notify = m_pfnEventCb.load();
    // The callback was loaded once into a local, so the pointer tested is the pointer called even
    // if another thread replaces it. The payload lives on this stack and is valid only during the
    // call.
    if (notify != nullptr) {
        (void)notify(RTC_MEDIA_NTF_V_STREAM_ENCODER_START, 0, &info, sizeof(info));
    }
    char text[MEDIA_ALARM_ERR_INFO_LEN];
    // Only a negative result is an error. A text that is too long is cut and still terminated, so
    // it goes out shortened.
    if (snprintf(text, sizeof(text), "ssrc:%u w:%u,h:%u", info.uiSsrc, info.uiWidth, info.uiHeight) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "sprintf_s failed");
        text[0] = '\0';
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "notifyInfo:%s", text);
    (void)AlarmMsgNotify(VIDEO_ALARM_START_ENCODER, "video_first_encode_rtp_pkg", 0, text);
}

// Takes one RTP packet through validation, slot lookup, protection and the session's callback,
// then updates the counters. Returns 0 or a negative value, never a byte count.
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
    // An SSRC of 0 gets the "not found" index here as well, so it is dropped together with unknown
    // streams.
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
    int32_t sendLen = 0;
    // The local shared pointer keeps the SRTP object alive until this packet is done, even if
    // another thread switches SRTP off meanwhile.
    const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (VideoPrepareRtpForSend(srtp.get(), bSendSrtp.load(), uiExtElementId, ssrc, buffer, length, &sendLen,
                               stream->m_uiLastLoggedRoc, m_packets, MEDIA_MODULE_VIDEO) != 0) {
        // Leaving here keeps an unprepared packet from the callback, and also out of the sent
        // counters and the first-packet test below.
        return -1;
    }

    const MediaSendPktCallback send = m_pfnSendPktCb.load();
    // Starts at -1 so that a missing callback ends in the same failure result as a refused send.
    // Both cases still run through the counters below.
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
    // The time covers the whole path since entry, including the callback, so a blocking send shows
    // up here.
    const uint64_t used = KAVO_GetTimeMs() - start;
    if (used > kSlowSendMs) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "PRINT_USETIME ERR  index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(slot), static_cast<int32_t>(ssrc), timing,
                   static_cast<unsigned long long>(used), sendLen);
    } else if (timing >= 800) {
        // The count must be tested with >= because the slow branch above does not reset it. If the
        // 800th packet is slow, the count stays at 800 and the next normal packet, at 801, prints
        // this line and starts again from 0.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "PRINT_USETIME INF index(%d) ssrc(%d) count(%u) use (%llu) ms send (%d)Bytes",
                   static_cast<int32_t>(slot), static_cast<int32_t>(ssrc), timing,
                   static_cast<unsigned long long>(used), sendLen);
        g_rtpSendTimingCount.store(0);
    }
    // Counts packets handed on for sending, whatever the callback answered; rtpSendErr holds the
    // failures separately.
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
    // fetch_add gives the value 0 to a single caller, so two threads sending the first packets of
    // a stream cannot both raise the encoder-start event.
    if (streamBefore == 0) {
        NotifyFirstRtpOfUpStream(stream);
    }
    // A callback that answers 1200 gives 0 here, and one that answers -1 gives -1.
    return sent < 0 ? sent : 0;
}

// Filters the engine's RTCP before any protection work, then protects and sends it. fromDown and
// down serve only the key request count, so a null down is accepted.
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
    // Stays 0 unless the check below reports an SSRC through it. The value is kept until after the
    // send, where it decides whether a key request is counted.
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
    // The protection step receives the address of out and may point it elsewhere, so the send must
    // use out and outLen rather than packet and length.
    const uint8_t *out = packet;
    int32_t outLen = 0;
    const std::shared_ptr<CRTCVideoSrtp> srtp = bSendSrtp.load() != 0 ? VideoSrtp() : nullptr;
    if (VideoProtectRtcpForSend(srtp.get(), bSendSrtp.load(), packet, length, buffer, &out, &outLen, m_packets,
                                MEDIA_MODULE_VIDEO) != 0) {
        return -1;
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
        // A key request counts only when the callback accepted it and its SSRC is that of the down
        // stream that sent it. The test for 0 keeps a packet without a request from matching a
        // stream whose SSRC is still 0.
        const uint32_t before = m_packets.firSentCount.fetch_add(1);
        if (Every(before, 50)) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "send RTCP I Key request packet(ssrc:%u,no:%d,len:%d,iRet:%d)", firSsrc,
                       static_cast<int32_t>(before + 1), outLen, sent);
        }
    }
    m_packets.rtcpSent.fetch_add(1);
    return sent < 0 ? sent : 0;
}

// Returns 0 in every case, dropped packets included; losses can be seen only in the counters of
// m_packets.
uint32_t CRTCVideo::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (type == MEDIA_PACKET_VIDEO_RTP) {
        // Heartbeats are taken before the lock, so they do not wait while another thread is
        // working on a media packet.
        if (VideoTakeHeartbeat(m_pHeartBeat, packet, length)) {
            return 0;
        }
        // The receive buffers, the split array and the split work area exist once per object. This
        // lock keeps two receiving threads from overwriting each other's packet, and RTP and RTCP
        // share it.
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

// Must be called with recvLock held, since it works in m_packets.rtpBuffer.
void CRTCVideo::VideoSvcDecoderRecvRtpPacket(const uint8_t *packet, uint32_t length)
{
    if (length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        m_packets.recvRtpDropped.fetch_add(1);
        MEDIA_LOGD(MEDIA_MODULE_VIDEO, "m_acRTPPacketBuffer is null or rtpBufLen = %u", length);
        return;
    }
    uint8_t *buffer = m_packets.rtpBuffer;
    std::memcpy(buffer, packet, length);
    // Tests the top bit alone, not the whole version field. First bytes 0x80 and 0x90 pass, 0x01
    // passes as the engine's format, and 0x00 or 0x41 is dropped.
    if ((buffer[0] & 0x80U) == 0 && buffer[0] != 1) {
        m_packets.recvRtpDropped.fetch_add(1);
        return;  // neither RTP version 2 nor the engine's own format
    }
    const uint32_t ssrc = ReadSsrc(buffer);
    uint32_t slot = 0;
    // The lookup would match a stream whose SSRC is still 0, so that value is refused separately.
    if (GetStreamIndexBySsrc(ssrc, kTableDown, &slot) != 0 || ssrc == 0) {
        // Unknown streams cost no SRTP work.
        const uint32_t before = m_packets.recvRtpDropped.fetch_add(1);
        // The counter covers the other RTP drops of this object too. The number logged is the
        // total, and the line appears only when an unknown stream falls on its 1st, 201st or a
        // later such count.
        if (Every(before, 200)) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", ssrc,
                       before + 1, 0);
        }
        return;
    }
    // Without SRTP the whole packet is payload for the stream; otherwise the unprotect step
    // replaces this with the shorter plain length.
    uint32_t plainLen = length;
    if (bRecvSrtp.load() != 0) {
        const std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
        // With SRTP switched on but no SRTP object the packet is dropped, because passing it on
        // would feed encrypted bytes to the stream.
        if (srtp == nullptr) {
            m_packets.recvRtpDropped.fetch_add(1);
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "m_pVideoSrtp NULL!");
            return;
        }
        CRTCVideoDownStream *target = m_streams.down[slot];
        // The helper gets the received packet itself besides m_packets, while the stream below
        // reads the plain bytes from buffer, which is m_packets.rtpBuffer.
        if (target == nullptr || VideoRecvUnprotectRtp(srtp.get(), m_packets, slot, target, ssrc, packet, length,
                                                       &plainLen, MEDIA_MODULE_VIDEO) != 0) {
            m_packets.recvRtpDropped.fetch_add(1);
            return;
        }
    }
    CRTCVideoDownStream *stream = m_streams.down[slot];
    if (stream != nullptr) {
        (void)stream->RecvRtpPacket(buffer, plainLen);
    }
}

// Must be called with recvLock held: the split array and the work area are reused for each packet.
void CRTCVideo::VideoSvcDecoderRecvRtcpPacket(const uint8_t *packet, uint32_t length)
{
    // Allocated at the first RTCP packet and then kept. A failed allocation leaves the pointer
    // null, so the next packet tries again.
    if (!m_packets.rtcpSplit) {
        m_packets.rtcpSplit.reset(new (std::nothrow) rtcpSRData[VIDEO_RTCP_SPLIT_MAX]);
    }
    if (!m_packets.rtcpSplit || m_pRtcpBlockData == nullptr) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "new pRtcpPkt failed");
        return;
    }
    const std::shared_ptr<CRTCVideoSrtp> srtp = bRecvSrtp.load() != 0 ? VideoSrtp() : nullptr;
    uint32_t plainLen = 0;
    bool trusted = true;
    if (VideoRecvUnprotectRtcp(srtp.get(), bRecvSrtp.load(), m_packets, packet, length, &plainLen, &trusted,
                               MEDIA_MODULE_VIDEO) != 0) {
        return;
    }
    uint8_t *buffer = m_packets.rtcpBuffer;
    FbTmmbrInfo tmmbr{};
    uint32_t count = 0;
    // The limit passed to the parser must equal the length of the array allocated above, as it is
    // what bounds the writes.
    const uint32_t split = VME_ParseRtcpToSingleStreamForZD84(buffer, plainLen, m_packets.rtcpSplit.get(), &count,
                                                              VIDEO_RTCP_SPLIT_MAX, &tmmbr, m_pRtcpBlockData);
    if (split != 0) {
        m_packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "err>VME_ParseRtcpToSingleStream error(ret:%d)", static_cast<int32_t>(split));
        return;
    }
    m_packets.recvArqSkipped.fetch_add(m_pRtcpBlockData->uiArqSkipped);
    // Looks only at the first packet of a compound. The length test comes first because the type
    // is in the second byte.
    if (plainLen >= 2 && buffer[1] == RTCP_TYPE_SR) {
        // A sender report reaches every watched stream: with two or more
        // report blocks only its first single-stream packet, else whole.
        const bool several = (buffer[0] & 0x1FU) >= 2;
        const uint8_t *data = buffer;
        uint32_t dataLen = plainLen;
        if (several) {
            // If the split produced nothing, data is null and the length 0, and the loop below
            // then delivers to no stream.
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
    // The flag decides only about the bandwidth request; the split packets have already gone to
    // their streams.
    if (trusted) {
        HandleReceivedTmmbrInfo(&tmmbr);
    }
}

// Looks for the SSRC among the up streams first, so they win if both tables hold it. A slot that
// was found is never null, because the lookup skips empty ones. SSRC 0 and unknown values end in
// the discard count.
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
