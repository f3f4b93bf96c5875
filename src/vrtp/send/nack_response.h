// The sending side of retransmission: keeps every packet the pacer sent for
// the first time for a bounded time and answers the peer's NACK lists by
// handing chosen packets back to the stream, within a share of the
// available bandwidth and not again before about one round-trip time.
#ifndef DODADA_VRTP_NACK_RESPONSE_H
#define DODADA_VRTP_NACK_RESPONSE_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/packet/packet_deliver_callback.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class NackResponse {
public:
    static constexpr uint32_t kDefaultArqTimeoutMs = 1000;

    explicit NackResponse(const VrtpPacketId &packetId);
    ~NackResponse();
    NackResponse(const NackResponse &) = delete;
    NackResponse &operator=(const NackResponse &) = delete;

    // A time-out above 1000 ms replaces the current one; isMain is the
    // stream's main flag (0 for a data channel). Always 0.
    int32_t SetParams(uint32_t timeoutMs, uint32_t isMain);
    void RegisterDeliverCallback(PacketDeliverCallback *callback);
    // Sets the ARQ time-out from the RTT.
    void UpdateRtt(uint32_t rttMs, uint32_t availableBandwidthKbps);

    // Keeps a packet sent for the first time (takes a reference). Always 0.
    int32_t InputPacket(PacketWrapper *wrapper);
    // Serves one NACK list in order: 0, or -1 when a packet was unknown, too
    // old or over the bandwidth share (the numbers after it are not served).
    int32_t ResendArqPacket(const uint16_t *sequenceNumbers, uint32_t count, float avgLossRate, bool useLtrf,
                            uint32_t lastLtrEventMs);
    // The six response counters into the stream's send statistics.
    void GetStreamNackStatistic(VrtpSendStatistic &stat);

    // Whether a requested packet is left unsent because a long-term
    // reference frame repairs the picture instead.
    bool BeDropped(const RtpPacket &packet, float avgLossRate, bool useLtrf, uint32_t lastLtrEventMs) const;

    uint32_t ArqTimeoutMs() const { return m_arqTimeoutMs.load(); }
    // Packets held in the incoming list and the history.
    uint32_t KeptCount();

private:
    // -1 refuses the request; otherwise chosen tells whether to resend.
    int32_t ChooseToResendArqPkt(RtpPacket &packet, bool &chosen, int64_t nowMs);
    void MoveIncomingToHistory();
    void ReleaseTimedOut(int64_t nowMs);
    void RecordStatistics(int64_t nowMs);

    VrtpPacketId m_packetId;
    PacketDeliverCallback *m_deliver = nullptr;

    CriticalSection m_incomingLock;
    std::deque<PacketWrapper *> m_incoming;

    CriticalSection m_historyLock;
    std::deque<PacketWrapper *> m_history;
    std::unordered_map<uint16_t, PacketWrapper *> m_index;

    // Read by the send path without the history lock.
    std::atomic<uint32_t> m_arqTimeoutMs{kDefaultArqTimeoutMs};
    uint32_t m_rttMs = 0;
    uint32_t m_availBwKbps = 0;
    uint32_t m_isMain = 1;

    // Guarded by the history lock (the send path takes it on a key frame's
    // first packet only).
    int32_t m_lastKeySeq = -1;
    int64_t m_lastKeyMs = 0;
    uint32_t m_arqBytes = 0;
    int64_t m_windowStartMs = 0;

    int64_t m_lastStatMs = 0;
    uint32_t m_requestCount = 0;
    uint32_t m_resent = 0;
    uint32_t m_beforeKey = 0;  // requests for packets before the latest key frame (served as others)
    uint32_t m_notFound = 0;
    uint32_t m_timedOut = 0;
    uint32_t m_overBandwidth = 0;
    uint32_t m_tooSoon = 0;
};

}  // namespace vrtp

#endif
