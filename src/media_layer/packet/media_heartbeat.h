/* RTP heartbeats of one media path: a burst of payload-type-96 packets at
 * the first opportunity and one per heartbeat interval afterwards, the
 * recognition of the heartbeats that come back, and the media event 1801
 * for every received heartbeat and every time the path stayed silent for
 * too many intervals. The owner's heartbeat thread drives sending and the
 * time-out check (RtpHeartbeatTick); the owner's receive path hands in the
 * heartbeats. With the stream encrypted the packets are SRTP-protected with
 * the stream's keys in sessions of their own (HeartBeatSrtp); then nothing
 * goes out or is taken in clear. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_HEARTBEAT_H
#define DODADA_MEDIA_LAYER_MEDIA_HEARTBEAT_H

#include <stdint.h>

#include <atomic>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/srtp/media_heartbeat_srtp.h"

#define HEARTBEAT_PACKET_BUF 1500U
#define HEARTBEAT_RTP_HEADER_LEN 12U
#define HEARTBEAT_CLIENT_ID_LEN 30U
/* Header, length byte and client id. */
#define HEARTBEAT_RTP_LEN 43U
#define HEARTBEAT_MARKER_PT 0x60U
#define HEARTBEAT_MAX_PACKET 2000U
/* The owner's loop sleeps this long between ticks. */
#define HEARTBEAT_TICK_MS 50U

/* Media channel types. */
#define HEARTBEAT_MEDIA_AUDIO 0U
#define HEARTBEAT_MEDIA_VIDEO 1U
#define HEARTBEAT_MEDIA_DATA 2U
#define HEARTBEAT_MEDIA_NONE 3U

class RtpHeartbeat {
public:
    RtpHeartbeat();
    ~RtpHeartbeat();
    RtpHeartbeat(const RtpHeartbeat &) = delete;
    RtpHeartbeat &operator=(const RtpHeartbeat &) = delete;

    void SetSendHeartBeatPktCallback(uint32_t sessionId, MediaSendPktCallback func);
    /* Type 0 audio, 1 video, 2 data; -1 for another type. Applies the
     * settings, the SSRC and the SRTP switch of the channel record. With
     * bEncrypted set and the SRTP set-up refused, the path stays protected:
     * no heartbeat is sent and none is taken until an open succeeds. */
    int32_t SetHeartBeatInfo(uint32_t mediaType, const MediaHeartBeatParam *param, const MediaChanParam *chan,
                             uint32_t ssrc);
    void SetHeartInterval(uint32_t seconds);
    void SetHeartTimeOutCnt(uint32_t count);
    void SetAuthPacketCnt(uint32_t count);
    void SetAuthPacketInterval(uint32_t seconds);
    void SetDelayTime(uint32_t seconds);
    void SetRspTimeOut(uint32_t ms);
    void SetHeartBeatSSRC(uint32_t ssrc);
    uint32_t GetHeartBeatSSRC() const { return m_uiSsrc.load(); }
    uint32_t GetSendIntervalMs() const;
    /* Test hook: the interval GetSendIntervalMs answers (0 restores the
     * settings' interval). */
    void SetSendIntervalMsForTest(uint32_t ms) { m_uiIntervalForTestMs.store(ms); }

    void SendHeartBeatPkt();
    void PeriodCheckHeartBeatTimeOut();
    /* Called for every received packet (inline): written only when there
     * is something to clear. */
    void ResetNoResponseCount(uint32_t /*isRtcp*/)
    {
        if (m_uiNoResponse.load(std::memory_order_relaxed) != 0) {
            m_uiNoResponse.store(0);
        }
    }
    /* -1 for a length outside 12..2000 (out unchanged), else the second
     * byte and 0. Inline: read for every received packet. */
    static int32_t GetPacketMarkerPt(const uint8_t *packet, uint32_t length, uint8_t *out)
    {
        if (packet == nullptr || out == nullptr || length < HEARTBEAT_RTP_HEADER_LEN ||
            length > HEARTBEAT_MAX_PACKET) {
            return -1;
        }
        *out = packet[1];
        return 0;
    }
    /* A recognised heartbeat of the path; always 0. On a protected path
     * only one that unprotects counts as received. */
    int32_t RecvHeartBeatPacket(const uint8_t *packet, uint32_t length, uint32_t isRtcp);
    void ReSet();

    int32_t HeartBeatEnableSRTP(const MediaSrtpParam *param);
    int32_t HeartBeatDisableSRTP();
    int32_t EnableUnidirectionalSRTP(uint32_t bSend, const MediaSrtpKeyParam *key);
    int32_t DisableUnidirectionalSRTP(uint32_t bSend);

    /* Readers for the owner and tests. */
    uint32_t HeartInterval() const { return m_uiHeartInterval; }
    uint32_t TimeOutCnt() const { return m_uiTimeOutCnt; }
    uint32_t AuthPacketCnt() const { return m_uiAuthPacketCnt; }
    uint32_t AuthPacketInterval() const { return m_uiAuthPacketInterval; }
    uint32_t DelayTime() const { return m_uiDelayTime; }
    uint32_t RspTimeOut() const { return m_uiRspTimeOut; }
    uint16_t Sequence() const { return m_usSeq; }
    uint32_t NoResponseCount() const { return m_uiNoResponse.load(); }
    uint32_t SrtpSend() const { return m_bSrtpSend; }
    uint32_t SrtpRecv() const { return m_bSrtpRecv; }

private:
    int32_t BuildRtpPacket(uint8_t *out, uint32_t capacity, uint32_t *length);
    void RaiseEvent(uint32_t reason) const;
    MediaPacketType PacketType() const;

    uint8_t m_aucPacket[HEARTBEAT_PACKET_BUF] = {};
    uint16_t m_usSeq = 0;
    uint8_t m_aucClientId[HEARTBEAT_CLIENT_ID_LEN] = {};
    uint16_t m_usClientIdLen = HEARTBEAT_CLIENT_ID_LEN;
    std::atomic<bool> m_bReceived{false};
    uint32_t m_uiBurstSent = 0;
    std::atomic<uint32_t> m_uiNoResponse{0};
    std::atomic<uint32_t> m_uiSendCount{0};
    std::atomic<uint32_t> m_uiRecvCount{0};
    /* Set by the message thread (open, reset), read by the send thread and
     * the receive path. */
    std::atomic<uint32_t> m_uiMediaType{HEARTBEAT_MEDIA_NONE};
    std::atomic<MediaSendPktCallback> m_pfnSend{nullptr};
    std::atomic<uint32_t> m_uiSessionId{0};
    std::atomic<uint32_t> m_bSrtpSend{0};
    std::atomic<uint32_t> m_bSrtpRecv{0};
    /* bEncrypted of the last open: nothing in clear while it is set. */
    std::atomic<uint32_t> m_bSrtpRequired{0};
    HeartBeatSrtp *m_pSrtp = nullptr;
    /* The path's settings: a stream opened again sets them on the message
     * thread while the send thread of the earlier open still reads them. */
    std::atomic<uint32_t> m_uiHeartInterval{5};
    std::atomic<uint32_t> m_uiTimeOutCnt{3};
    std::atomic<uint32_t> m_uiDelayTime{1};
    std::atomic<uint32_t> m_uiAuthPacketCnt{10};
    std::atomic<uint32_t> m_uiAuthPacketInterval{0};
    std::atomic<uint32_t> m_uiRspTimeOut{1000};
    std::atomic<uint32_t> m_uiSsrc{0};
    std::atomic<uint32_t> m_uiIntervalForTestMs{0};
};

/* One cycle of the owner's heartbeat loop: with ticks (interval ÷ 50 ms,
 * read once at the thread's start) non-zero and the SSRC set, runs the
 * time-out check and the send every ticks-th call and advances *tick.
 * The thread sleeps HEARTBEAT_TICK_MS between calls. */
void RtpHeartbeatTick(RtpHeartbeat *heartbeat, uint32_t ticks, uint32_t *tick);

#endif
