// SRTP steps shared by the video objects' packet paths (see
// media_video_packet_helpers.h).
#include "media_layer/packet/media_video_packet_helpers.h"
#include "media_layer/packet/media_video_packet_steps.h"

#include <cstring>

#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/packet/media_video_rtp_ext.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video_up_stream.h"

namespace {

constexpr uint32_t kSrtpStatusAuthFail = 7;   // srtp_err_status_auth_fail
constexpr uint32_t kSrtpStatusReplay = 9;     // srtp_err_status_replay_fail
constexpr uint32_t kSrtpStatusReplayOld = 10; // srtp_err_status_replay_old

// 1st, (period+1)th, ... event of a counter whose value before the event is
// before.
bool Every(uint32_t before, uint32_t period)
{
    return before % period == 0;
}

// The rollover-counter search for a packet that failed authentication or
// replay; the stream's receive slot holds the counter found (or the old
// one) afterwards.
int32_t SearchRoc(CRTCVideoSrtp *srtp, VideoPacketState &state, uint32_t slot, uint32_t ssrc, uint32_t roc,
                  const uint8_t *packet, uint32_t length, VideoRecvBuffer out, int32_t status, uint32_t *plainLen,
                  uint32_t module)
{
    if (static_cast<uint32_t>(status) != kSrtpStatusAuthFail && static_cast<uint32_t>(status) != kSrtpStatusReplayOld) {
        return -1;
    }
    const int64_t now = MediaNowMs();
    if (state.pausedSsrc[slot] == ssrc && now < state.pausedUntilMs[slot]) {
        // Each search costs up to 41 unprotects: a stream whose search just
        // failed drops failing packets at once for a while.
        state.rocPausedDrops.fetch_add(1);
        return -1;
    }
    state.rocSearches.fetch_add(1);
    const uint32_t first = roc > VIDEO_ROC_SEARCH_WINDOW ? roc - VIDEO_ROC_SEARCH_WINDOW : 0;
    const uint32_t last = roc + VIDEO_ROC_SEARCH_WINDOW;
    const uint32_t sn = RtcpRead16(packet + 2);
    const uint32_t tsHigh = RtcpRead16(packet + 4);
    const uint32_t index = srtp->srtpGetRecv(ssrc);
    int32_t found = -1;
    for (uint32_t candidate = first; candidate <= last; ++candidate) {
        const int32_t setRet = srtp->VME_SetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, candidate);
        if (setRet != 0) {
            const uint32_t before = state.rocSetErrCount.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGW(module, "SRTPINFO set down stream roc(%u) fail(%d), index:%u, ssrc:%u, pktSn:%u, pktTs:%u",
                           candidate, setRet, slot, ssrc, sn, tsHigh);
            }
            break;
        }
        std::memcpy(out.data, packet, length);
        int32_t len = static_cast<int32_t>(length);
        if (srtp->VME_SrtpUnprotectById(index, out.data, &len) == 0) {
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
        state.pausedSsrc[slot] = ssrc;
        state.pausedUntilMs[slot] = now + VIDEO_ROC_SEARCH_PAUSE_MS;
        MEDIA_LOGW(module, "SRTPINFO failed to detect roc, current roc (%u).", roc);
        return -1;
    }
    state.pausedSsrc[slot] = 0;
    state.rocRecovered.fetch_add(1);
    MEDIA_LOGI(module, "SRTPINFO success to detect valid roc(%u)", static_cast<uint32_t>(found));
    return 0;
}

// A packet that failed with status (and, for 7 and 10, the counter
// search): counts the stream's run of failures and, once the run is long
// and nothing of the stream passed for a while, tries a fresh session on
// the packet. 0 with the plain packet in out, or -1 (drop).
int32_t Resync(CRTCVideoSrtp *srtp, VideoPacketState &state, uint32_t slot, uint32_t ssrc, uint32_t roc,
               const uint8_t *packet, uint32_t length, VideoRecvBuffer out, int32_t status, uint32_t *plainLen,
               uint32_t module)
{
    if (static_cast<uint32_t>(status) != kSrtpStatusAuthFail && static_cast<uint32_t>(status) != kSrtpStatusReplayOld) {
        return -1;  // a duplicate (9) says nothing about the stream
    }
    if (state.failRunSsrc[slot] != ssrc) {
        state.failRunSsrc[slot] = ssrc;
        state.failRun[slot] = 0;
        state.lastPassedMs[slot] = 0;
        state.resyncTriedMs[slot] = 0;
    }
    const uint32_t run = ++state.failRun[slot];
    const int64_t now = MediaNowMs();
    if (run < VIDEO_SRTP_RESYNC_RUN || now - state.lastPassedMs[slot] < VIDEO_SRTP_RESYNC_MS ||
        (state.resyncTriedMs[slot] != 0 && now - state.resyncTriedMs[slot] < VIDEO_SRTP_RESYNC_MS)) {
        return -1;
    }
    state.resyncTriedMs[slot] = now;
    state.srtpResyncTries.fetch_add(1);
    const uint32_t high = roc <= UINT32_MAX - VIDEO_ROC_SEARCH_WINDOW ? roc + VIDEO_ROC_SEARCH_WINDOW : UINT32_MAX;
    const uint32_t low = roc > VIDEO_SRTP_RESYNC_ROC_SPAN ? roc - VIDEO_SRTP_RESYNC_ROC_SPAN : 0;
    int32_t len = 0;
    uint32_t found = 0;
    const int32_t ret = srtp->VME_SrtpResyncRecvStream(ssrc, packet, static_cast<int32_t>(length), low, high,
                                                       out.data, static_cast<int32_t>(out.capacity), &len, &found);
    if (ret != 0) {
        MEDIA_LOGW(module, "SRTPINFO ssrc(%u) resync failed(%d) after %u failed packets, roc %u..%u", ssrc, ret, run,
                   low, high);
        return -1;
    }
    MEDIA_LOGW(module, "SRTPINFO ssrc(%u) resynchronised at roc(%u) after %u failed packets", ssrc, found, run);
    state.srtpResyncs.fetch_add(1);
    state.pausedSsrc[slot] = 0;
    state.resyncFloorSeq[slot] = RtcpRead16(packet + 2);
    state.resyncFloorOn[slot] = true;
    *plainLen = static_cast<uint32_t>(len);
    return 0;
}

}  // namespace

uint32_t VideoRtpSsrc(const uint8_t *packet)
{
    return RtcpRead32(packet + 8);
}

int32_t VideoPrepareRtpForSend(CRTCVideoSrtp *srtp, uint32_t protect, uint32_t extId, bool auxiliary, uint32_t ssrc,
                               uint8_t *buffer, uint32_t length, int32_t *sendLen, std::atomic<uint32_t> &lastRoc,
                               VideoPacketState &state, uint32_t module)
{
    *sendLen = static_cast<int32_t>(length);
    // The receiver's estimator measures the camera and the share apart, each
    // by its own series of this element: one series over both would show it
    // the other path's packets as lost.
    (void)(auxiliary ? FillDataRtpExt(buffer, length, extId) : FillVideoRtpExt(buffer, length, extId));
    if (srtp != nullptr) {
        const uint32_t index = srtp->GetLastPktIndexBySsrc(ssrc);
        const int32_t ret = srtp->VME_SetUpStreamLastPktSnBySSRC(index, buffer, *sendLen);
        if (ret != 0) {
            MEDIA_LOGE(module, "VME_SetUpStreamLastPktSnBySSRC fail, index:%u, result: %d!", index, ret);
        }
    }
    if (protect == 0) {
        return 0;
    }
    const uint32_t index = srtp != nullptr ? srtp->srtpGetSend(ssrc) : 0;
    const int32_t ret =
        srtp != nullptr ? srtp->VME_SrtpProtectById(index, buffer, sendLen, static_cast<int32_t>(VIDEO_SEND_BUFFER_LEN))
                        : -1;
    if (ret != 0) {
        // A stream that asked for protection never goes out in clear.
        const uint32_t before = state.rtpDropped.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGE(module, "SRTPINFO protect fail, index:%u, result: %d! dropped (count %u)", index, ret,
                       before + 1);
        }
        return -1;
    }
    uint32_t roc = 0;
    const int32_t rocRet = srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_SEND, ssrc, &roc);
    if (rocRet != 0) {
        MEDIA_LOGE(module, "SRTPINFO get up stream roc fail, index:%u, ssrc:%u, result: %d!", index, ssrc, rocRet);
    } else if (lastRoc.exchange(roc) != roc) {
        MEDIA_LOGI(module, "SRTPINFO srtp send ssrc:%u, roc:%u", ssrc, roc);
    }
    return 0;
}

int32_t VideoProtectRtcpForSend(CRTCVideoSrtp *srtp, uint32_t protect, const uint8_t *packet, uint32_t length,
                                uint8_t *buffer, const uint8_t **out, int32_t *outLen, VideoPacketState &state,
                                uint32_t module)
{
    *out = packet;
    *outLen = static_cast<int32_t>(length);
    if (protect == 0 || VideoIsArqPacket(packet, length) != 0) {
        return 0;
    }
    std::memcpy(buffer, packet, length);
    const int32_t ret =
        srtp != nullptr ? srtp->VME_SrtpProtectRtcp(buffer, outLen, static_cast<int32_t>(VIDEO_SEND_BUFFER_LEN)) : -1;
    if (ret != 0) {
        const uint32_t before = state.rtcpDropped.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGE(module, "VME_SrtpProtectRtcp fail ! dropped (count %u)", before + 1);
        }
        return -1;
    }
    *out = buffer;
    return 0;
}

int32_t VideoRecvUnprotectRtp(CRTCVideoSrtp *srtp, VideoPacketState &state, uint32_t slot,
                              CRTCVideoDownStream *stream, uint32_t ssrc, const uint8_t *packet, uint32_t length,
                              VideoRecvBuffer out, uint32_t *plainLen, uint32_t module)
{
    const uint32_t index = srtp->srtpGetRecv(ssrc);
    int32_t len = static_cast<int32_t>(length);
    const int32_t status = srtp->VME_SrtpUnprotectById(index, out.data, &len);
    *plainLen = static_cast<uint32_t>(len);
    uint32_t roc = 0;
    const int32_t rocRet = srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, &roc);
    if (rocRet != 0) {
        roc = 0;
        const uint32_t before = state.rocErrCount.fetch_add(1);
        if (Every(before, 200)) {
            MEDIA_LOGW(module, "SRTPINFO get down stream roc fail, index:%u, ssrc:%u, result: %d!", slot, ssrc, rocRet);
        }
    }
    const uint32_t sn = RtcpRead16(packet + 2);
    const uint32_t tsHigh = RtcpRead16(packet + 4);
    if (status != 0) {
        const uint32_t fails = stream->m_uiUnprotectFailCount.fetch_add(1) + 1;
        if (static_cast<uint32_t>(status) == kSrtpStatusReplay) {
            // A packet received twice (a retransmission that crossed the
            // packet it repeats): information, every 200th.
            if (Every(state.replayCount.fetch_add(1), 200)) {
                MEDIA_LOGI(module, "SRTPINFO ssrc(%u) unprotected failed(%u), roc:%u, count:%u pktSn:%u, pktTs:%u",
                           ssrc, static_cast<uint32_t>(status), roc, fails, sn, tsHigh);
            }
        } else if (Every(fails - 1, 200)) {
            MEDIA_LOGW(module, "SRTPINFO ssrc(%u) unprotected failed(%u), roc:%u, count:%u pktSn:%u, pktTs:%u", ssrc,
                       static_cast<uint32_t>(status), roc, fails, sn, tsHigh);
        }
        if (SearchRoc(srtp, state, slot, ssrc, roc, packet, length, out, status, plainLen, module) != 0 &&
            Resync(srtp, state, slot, ssrc, roc, packet, length, out, status, plainLen, module) != 0) {
            return -1;
        }
        if (srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, ssrc, &roc) != 0) {
            roc = 0;
        }
    }
    if (state.failRunSsrc[slot] != ssrc) {
        state.failRunSsrc[slot] = ssrc;
        state.resyncTriedMs[slot] = 0;
        state.resyncFloorOn[slot] = false;
    }
    if (state.resyncFloorOn[slot]) {
        const auto ahead = static_cast<int16_t>(static_cast<uint16_t>(sn - state.resyncFloorSeq[slot]));
        if (ahead < 0) {
            return -1;  // from before the resynchronisation: a replay, or too late
        }
        if (static_cast<uint32_t>(ahead) >= VIDEO_SRTP_WINDOW) {
            state.resyncFloorOn[slot] = false;
        }
    }
    state.failRun[slot] = 0;
    state.lastPassedMs[slot] = MediaNowMs();
    const uint32_t fails = stream->m_uiUnprotectFailCount.exchange(0);
    if (fails != 0) {
        MEDIA_LOGI(module, "SRTPINFO ssrc(%u) unprotected recover, roc:%u, count:%u pktSn:%u, pktTs:%u", ssrc, roc,
                   fails, sn, tsHigh);
    }
    if (stream->m_uiLastRoc.exchange(roc) != roc) {
        MEDIA_LOGI(module, "SRTPINFO recv ssrc:%u, roc:%u", ssrc, roc);
    }
    return 0;
}

int32_t VideoRecvUnprotectRtcp(CRTCVideoSrtp *srtp, uint32_t recvSrtp, VideoPacketState &state, const uint8_t *packet,
                               uint32_t length, uint32_t *plainLen, bool *trusted, uint32_t module)
{
    *trusted = true;
    if (length == 0 || length > VIDEO_RECV_RTCP_MAX) {
        state.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGD(module, "rtcpBufLen not right, rtcpBufLen:%d", static_cast<int32_t>(length));
        return -1;
    }
    uint8_t *buffer = state.rtcpBuffer;
    std::memcpy(buffer, packet, length);
    int32_t len = static_cast<int32_t>(length);
    if (recvSrtp != 0) {
        // The engine's ARQ block travels in clear. The exemption covers that
        // block alone: what follows it must be SRTCP of its own.
        uint32_t clear = 0;
        if (VideoIsArqPacket(buffer, length) != 0) {
            clear = length > RTCP_ARQ_LEN_OFFSET + 1 ? RtcpRead16(buffer + RTCP_ARQ_LEN_OFFSET) : 0;
            if (clear < RTCP_ARQ_MIN_LEN || clear > RTCP_ARQ_FULL_LEN || clear > length) {
                const uint32_t before = state.recvRtcpDropped.fetch_add(1);
                if (Every(before, 200)) {
                    MEDIA_LOGW(module, "clear ARQ block of %u bytes in %u refused", clear, length);
                }
                return -1;
            }
            *trusted = false;
            if (clear == length) {
                *plainLen = clear;
                return 0;
            }
        }
        int32_t tail = len - static_cast<int32_t>(clear);
        const int32_t ret = srtp != nullptr ? srtp->VME_SrtpUnprotectRtcp(buffer + clear, &tail) : -1;
        if (ret != 0 && clear != 0) {
            // The ARQ block stays; the blocks after it are dropped.
            const uint32_t before = state.recvRtcpClearTailDropped.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGW(module, "SRTPINFO %u bytes after a clear ARQ block not unprotected (ret:%u), dropped",
                           length - clear, static_cast<uint32_t>(ret));
            }
            *plainLen = clear;
            return 0;
        }
        if (ret != 0) {
            const uint32_t before = state.recvRtcpDropped.fetch_add(1);
            if (Every(before, 200)) {
                MEDIA_LOGW(module, "SRTPINFO VME_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", length,
                           static_cast<uint32_t>(ret));
            }
            return -1;
        }
        // Blocks behind a clear ARQ block that passed SRTCP are as
        // trustworthy as a protected packet: the ARQ block has no TMMBR.
        *trusted = true;
        len = static_cast<int32_t>(clear) + tail;
    }
    if (len <= 0 || len > static_cast<int32_t>(VIDEO_RECV_RTCP_PLAIN_MAX)) {
        state.recvRtcpDropped.fetch_add(1);
        MEDIA_LOGW(module, "rtcpBufLen not right, rtcpBufLen:%d", len);
        return -1;
    }
    *plainLen = static_cast<uint32_t>(len);
    return 0;
}

bool VideoTakeHeartbeat(RtpHeartbeat *heartbeat, const uint8_t *packet, uint32_t length)
{
    if (heartbeat == nullptr) {
        return false;
    }
    uint8_t markerPt = 0;
    (void)RtpHeartbeat::GetPacketMarkerPt(packet, length, &markerPt);
    if (markerPt == HEARTBEAT_MARKER_PT) {
        (void)heartbeat->RecvHeartBeatPacket(packet, length, 0);
        return true;
    }
    heartbeat->ResetNoResponseCount(0);
    return false;
}

bool VideoSendRtp(CRTCVideoSrtp *srtp, uint32_t protect, uint32_t extId, uint32_t ssrc, const uint8_t *packet,
                  uint32_t length, std::atomic<uint32_t> &lastRoc, MediaSendPktCallback send, uint32_t sessionId,
                  MediaPacketType packetType, VideoPacketState &packets, uint32_t module, int32_t *sendLen,
                  int32_t *sent)
{
    // One copy: the element is stamped and the packet protected in it.
    uint8_t buffer[VIDEO_SEND_BUFFER_LEN];
    std::memcpy(buffer, packet, length);
    const bool auxiliary = packetType == MEDIA_PACKET_DATA_RTP;
    if (VideoPrepareRtpForSend(srtp, protect, extId, auxiliary, ssrc, buffer, length, sendLen, lastRoc, packets,
                               module) != 0) {
        return false;
    }
    *sent = -1;
    if (send == nullptr) {
        MEDIA_LOGE(module, "err>m_pfnSendPktCb is null");
        return true;
    }
    *sent = send(sessionId, packetType, buffer, static_cast<uint32_t>(*sendLen));
    if (*sent < 0) {
        const uint32_t before = packets.rtpSendErr.fetch_add(1);
        if (VideoLogDue(before, 800)) {
            MEDIA_LOGE(module, "err>SendRtp  -- iRet:%d, sendto Num:%u", *sent, before + 1);
        }
    }
    return true;
}

uint32_t VideoRecvRewriteRtp(void *context, uint8_t *packet, uint32_t length, uint32_t capacity,
                             uint32_t *newLength)
{
    auto *rewrite = static_cast<VideoRecvRewrite *>(context);
    if (length != rewrite->length || capacity < length) {
        rewrite->refused = true;
        return 1;
    }
    if (VideoRecvUnprotectRtp(rewrite->srtp, *rewrite->packets, rewrite->slot, rewrite->stream, rewrite->ssrc,
                              rewrite->packet, rewrite->length, VideoRecvBuffer{packet, capacity}, newLength,
                              rewrite->module) != 0) {
        rewrite->refused = true;
        return 1;
    }
    return 0;
}

MediaStreamStartInfo VideoNotifyEncoderStart(const CRTCVideoUpStream *stream, MediaVideoEventFunc notify,
                                             uint32_t event)
{
    MediaStreamStartInfo info{};
    info.uiWidth = stream->Width();
    info.uiHeight = stream->Height();
    info.uiSampleRate = 0;
    info.uiSsrc = stream->Ssrc();
    static_assert(sizeof(info) == 16, "encoder-start payload is 16 bytes");
    if (notify != nullptr) {
        (void)notify(event, 0, &info, sizeof(info));
    }
    return info;
}

int32_t VideoSendRtcp(MediaSendPktCallback send, uint32_t sessionId, MediaPacketType packetType, const uint8_t *out,
                      int32_t outLen, const CRTCVideoDownStream *firStream, uint32_t firSsrc,
                      VideoPacketState &packets, uint32_t module)
{
    const int32_t sent = send(sessionId, packetType, out, static_cast<uint32_t>(outLen));
    if (sent < 0) {
        MEDIA_LOGE(module, "err>SendRtcp  -- iRet:%d, sendto", sent);
    } else if (firStream != nullptr && firSsrc != 0 && firSsrc == firStream->Ssrc()) {
        const uint32_t before = packets.firSentCount.fetch_add(1);
        if (VideoLogDue(before, 50)) {
            MEDIA_LOGI(module, "send RTCP I Key request packet(ssrc:%u,no:%d,len:%d,iRet:%d)", firSsrc,
                       static_cast<int32_t>(before + 1), outLen, sent);
        }
    }
    packets.rtcpSent.fetch_add(1);
    return sent < 0 ? sent : 0;
}
