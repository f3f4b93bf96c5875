/* The packet-path steps both video objects take alike (the main camera
 * object with its many streams, the screen-share object with one up and
 * one down stream), parameterised by what differs: the packet types, the
 * log module, the object's packet state and how a stream is found. The
 * SRTP steps they call are in media_video_packet_helpers.h. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_STEPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_STEPS_H

#include <stdint.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/packet/media_video_packet_helpers.h"
#include "media_layer/packet/media_video_rtcp_split.h"

class CRTCVideoUpStream;

/* Whether a paced log line is due: every period-th event, from the first. */
inline bool VideoLogDue(uint32_t before, uint32_t period)
{
    return before % period == 0;
}

/* A received packet of the object: RTP (after the heartbeat check) goes to
 * recvRtp, RTCP to recvRtcp, each under the state's receive lock; any other
 * type is logged every 200th (logCount). Always 0. */
template <typename RecvRtp, typename RecvRtcp>
uint32_t VideoRouteReceived(MediaPacketType type, MediaPacketType rtpType, MediaPacketType rtcpType,
                            RtpHeartbeat *heartbeat, VideoPacketState &packets, std::atomic<uint32_t> &logCount,
                            const uint8_t *packet, uint32_t length, uint32_t module, RecvRtp recvRtp,
                            RecvRtcp recvRtcp)
{
    if (packet == nullptr) {
        return 0;
    }
    if (type == rtpType) {
        if (VideoTakeHeartbeat(heartbeat, packet, length)) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(packets.recvLock);
        recvRtp(packet, length);
        return 0;
    }
    if (type == rtcpType) {
        std::lock_guard<std::mutex> lock(packets.recvLock);
        recvRtcp(packet, length);
        return 0;
    }
    if (logCount.fetch_add(1) % 200 == 0) {
        MEDIA_LOGE(module, "unkonw media package type (%u)", static_cast<uint32_t>(type));
    }
    return 0;
}

/* Where a received RTP packet goes: found when its SSRC names a down
 * stream of the object, with the stream's slot in the packet state and the
 * stream (which may be missing from a found slot). */
struct VideoRecvTarget {
    bool found = false;
    uint32_t slot = 0;
    CRTCVideoDownStream *stream = nullptr;
};

/* What the unprotect of a received RTP packet needs where the packet is
 * written once, in the decoder's receive buffer (VideoRecvRewriteRtp). */
struct VideoRecvRewrite {
    CRTCVideoSrtp *srtp;
    VideoPacketState *packets;
    uint32_t slot;
    CRTCVideoDownStream *stream;
    uint32_t ssrc;
    const uint8_t *packet;
    uint32_t length;
    uint32_t module;
    bool refused;
};

/* The decoder's rewrite of a received RTP packet (context a
 * VideoRecvRewrite): unprotected in place. 0 with the plain length, or 1
 * (refused noted, nothing queued). */
uint32_t VideoRecvRewriteRtp(void *context, uint8_t *packet, uint32_t length, uint32_t capacity,
                             uint32_t *newLength);

/* A received RTP packet: checked, its target found by find(ssrc) (a packet
 * of an unknown stream or SSRC 0 is dropped before any SRTP work, logged
 * every 200th), then handed to its stream, which writes it once into its
 * decoder's receive buffer; when recvSrtp is on it is unprotected there
 * (with the SRTP object getSrtp() gives) before it is queued. Every drop is
 * counted in packets.recvRtpDropped. */
template <typename Find, typename GetSrtp>
void VideoRecvRtp(VideoPacketState &packets, uint32_t recvSrtp, const uint8_t *packet, uint32_t length,
                  uint32_t module, Find find, GetSrtp getSrtp)
{
    constexpr uint32_t kRtpMinLen = 12;
    if (length < kRtpMinLen || length > VIDEO_RECV_RTP_MAX) {
        packets.recvRtpDropped.fetch_add(1);
        MEDIA_LOGD(module, "m_acRTPPacketBuffer is null or rtpBufLen = %u", length);
        return;
    }
    if ((packet[0] & 0x80U) == 0 && packet[0] != 1) {
        packets.recvRtpDropped.fetch_add(1);
        return;  // neither RTP version 2 nor the engine's own format
    }
    const uint32_t ssrc = VideoRtpSsrc(packet);
    const VideoRecvTarget target = ssrc != 0 ? find(ssrc) : VideoRecvTarget{};
    if (!target.found) {
        // Only known streams pass, whatever they decrypt to; a foreign
        // stream costs no SRTP work.
        const uint32_t before = packets.recvRtpDropped.fetch_add(1);
        if (VideoLogDue(before, 200)) {
            MEDIA_LOGW(module, "SRTPINFO ssrc(%u) Drop, count(%u), is unprotocted failed:%d", ssrc, before + 1, 0);
        }
        return;
    }
    if (recvSrtp == 0) {
        if (target.stream != nullptr) {
            (void)target.stream->RecvRtpPacket(packet, length, nullptr, nullptr);
        }
        return;
    }
    const std::shared_ptr<CRTCVideoSrtp> srtp = getSrtp();
    if (srtp == nullptr) {
        packets.recvRtpDropped.fetch_add(1);
        MEDIA_LOGE(module, "m_pVideoSrtp NULL!");
        return;
    }
    if (target.stream == nullptr) {
        packets.recvRtpDropped.fetch_add(1);
        return;
    }
    VideoRecvRewrite rewrite{srtp.get(), &packets, target.slot, target.stream, ssrc, packet, length, module, false};
    (void)target.stream->RecvRtpPacket(packet, length, &VideoRecvRewriteRtp, &rewrite);
    if (rewrite.refused) {
        packets.recvRtpDropped.fetch_add(1);
    }
}

/* A received RTCP packet split into its single-stream blocks. */
struct VideoRecvRtcp {
    uint32_t plainLen = 0;
    uint32_t count = 0;
    bool trusted = true;
    FbTmmbrInfo tmmbr{};
};

/* A received RTCP packet unprotected into packets.rtcpBuffer (when recvSrtp
 * is on, with the SRTP object getSrtp() gives) and split into
 * packets.rtcpSplit, which must exist, as must blockData. false when it was
 * dropped (counted, logged). */
template <typename GetSrtp>
bool VideoRecvRtcpSplit(VideoPacketState &packets, rtcpBlockData *blockData, uint32_t recvSrtp,
                        const uint8_t *packet, uint32_t length, uint32_t module, GetSrtp getSrtp, VideoRecvRtcp *out)
{
    if (!packets.rtcpSplit || blockData == nullptr) {
        packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGE(module, "new pRtcpPkt failed");
        return false;
    }
    const std::shared_ptr<CRTCVideoSrtp> srtp = recvSrtp != 0 ? getSrtp() : nullptr;
    if (VideoRecvUnprotectRtcp(srtp.get(), recvSrtp, packets, packet, length, &out->plainLen, &out->trusted,
                               module) != 0) {
        return false;
    }
    const uint32_t split = VME_ParseRtcpToSingleStreamForZD84(packets.rtcpBuffer, out->plainLen,
                                                              packets.rtcpSplit.get(), &out->count,
                                                              VIDEO_RTCP_SPLIT_MAX, &out->tmmbr, blockData);
    if (split != 0) {
        packets.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(module, "err>VME_ParseRtcpToSingleStream error(ret:%d)", static_cast<int32_t>(split));
        return false;
    }
    packets.recvArqSkipped.fetch_add(blockData->uiArqSkipped);
    return true;
}

/* The single-stream blocks of a received RTCP packet, each handed by
 * deliver(ssrc, block) to the up or down stream of its SSRC (false: no such
 * stream); blocks of SSRC 0 or of no stream are counted and logged every
 * 200th. */
template <typename Deliver>
void VideoDistributeRtcp(VideoPacketState &packets, const rtcpSRData *blocks, uint32_t count, uint32_t module,
                         Deliver deliver)
{
    for (uint32_t i = 0; i < count && i < VIDEO_RTCP_SPLIT_MAX; ++i) {
        const rtcpSRData &block = blocks[i];
        const uint32_t ssrc = block.uiSsrc;
        if (ssrc != 0 && deliver(ssrc, block)) {
            continue;
        }
        const uint32_t before = packets.rtcpDiscardCount.fetch_add(1);
        if (VideoLogDue(before, 200)) {
            MEDIA_LOGD(module, "DownStream ssrc(%u) not right, len(%u),count:(%u), discard ", ssrc, block.usLen,
                       before + 1);
        }
    }
}

/* An outgoing RTP packet refused before any lookup: missing, shorter than
 * an RTP header or longer than a receive buffer (protection needs a header
 * and room for the tag), counted in packets.rtpDropped and logged with
 * source ("Svc", "data"). true when refused. */
inline bool VideoRefuseRtpForSend(VideoPacketState &packets, const uint8_t *packet, uint32_t length, uint32_t module,
                                  const char *source)
{
    constexpr uint32_t kRtpMinLen = 12;
    if (packet != nullptr && length >= kRtpMinLen && length <= VIDEO_RECV_RTP_MAX) {
        return false;
    }
    packets.rtpDropped.fetch_add(1);
    MEDIA_LOGE(module, "err>%s rtp packet(%p) len %u refused", source, static_cast<const void *>(packet), length);
    return true;
}

/* The encoder-start event (event) of an up stream's first RTP packet,
 * raised through notify (when set) for the process, with session id 0.
 * The event's record. */
MediaStreamStartInfo VideoNotifyEncoderStart(const CRTCVideoUpStream *stream, MediaVideoEventFunc notify,
                                             uint32_t event);

/* An outgoing RTCP packet with a report of SSRC 0 is dropped, counted in
 * packets.rtcpDropped. true when dropped. */
inline bool VideoDropRtcpOfSsrcZero(VideoPacketState &packets, const uint8_t *packet, uint32_t length)
{
    uint32_t zeroSsrc = 0;
    VideoCheckRtcpReportSsrc(packet, length, &zeroSsrc);
    if (zeroSsrc == 0) {
        return false;
    }
    packets.rtcpDropped.fetch_add(1);
    return true;
}

/* An outgoing RTP packet of ssrc (a stream the caller found) copied,
 * stamped and protected (VideoPrepareRtpForSend, with the stream's lastRoc;
 * a packetType of MEDIA_PACKET_DATA_RTP is the share's auxiliary path),
 * then sent through send as packetType: a send error is counted in
 * packets.rtpSendErr and logged every 800th, a missing send function is
 * logged. false when protection failed (nothing sent); else true with the
 * length sent and the send function's answer (-1 without one). */
bool VideoSendRtp(CRTCVideoSrtp *srtp, uint32_t protect, uint32_t extId, uint32_t ssrc, const uint8_t *packet,
                  uint32_t length, std::atomic<uint32_t> &lastRoc, MediaSendPktCallback send, uint32_t sessionId,
                  MediaPacketType packetType, VideoPacketState &packets, uint32_t module, int32_t *sendLen,
                  int32_t *sent);

/* Sends an RTCP packet ready to go (protected when it should be) through
 * send as packetType; a key request (firSsrc) for firStream's SSRC that
 * went out is counted and logged every 50th. Every call counts in
 * packets.rtcpSent. 0, or the send function's negative answer. */
int32_t VideoSendRtcp(MediaSendPktCallback send, uint32_t sessionId, MediaPacketType packetType, const uint8_t *out,
                      int32_t outLen, const CRTCVideoDownStream *firStream, uint32_t firSsrc,
                      VideoPacketState &packets, uint32_t module);

/* An outgoing RTCP packet checked by its caller: protected when sendSrtp
 * is on (with the SRTP object getSrtp() gives; VideoProtectRtcpForSend),
 * then sent through sendFn as packetType for sessionId (VideoSendRtcp, with
 * the key request of firSsrc for firStream). A missing send function fails,
 * logged when logMissingSend. -1 when protection fails or nothing sends;
 * else VideoSendRtcp's answer. */
template <typename GetSrtp>
int32_t VideoProtectAndSendRtcp(const std::atomic<uint32_t> &sendSrtp, GetSrtp getSrtp,
                                const std::atomic<MediaSendPktCallback> &sendFn, bool logMissingSend,
                                const std::atomic<uint32_t> &sessionId, MediaPacketType packetType,
                                const uint8_t *packet, uint32_t length, const CRTCVideoDownStream *firStream,
                                uint32_t firSsrc, VideoPacketState &packets, uint32_t module)
{
    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    const uint8_t *out = packet;
    int32_t outLen = 0;
    const std::shared_ptr<CRTCVideoSrtp> srtp = sendSrtp.load() != 0 ? getSrtp() : nullptr;
    if (VideoProtectRtcpForSend(srtp.get(), sendSrtp.load(), packet, length, buffer, &out, &outLen, packets,
                                module) != 0) {
        return -1;
    }
    const MediaSendPktCallback send = sendFn.load();
    if (send == nullptr) {
        if (logMissingSend) {
            MEDIA_LOGE(module, "err>m_pfnSendPktCb is null");
        }
        return -1;
    }
    return VideoSendRtcp(send, sessionId.load(), packetType, out, outLen, firStream, firSsrc, packets, module);
}

#endif
