// The connection's receive-side bandwidth estimator: every received RTP
// packet goes to the receiver of its stream (main or auxiliary); once per
// process step the closed periods are merged into one state, which the
// bit-rate controller turns into the estimate (type 0), which is handed to
// the learned-model path (types 1 and 2), or which leaves the configured
// bandwidth in place (other types).
#ifndef DODADA_VRTP_BANDWIDTH_ESTIMATOR_H
#define DODADA_VRTP_BANDWIDTH_ESTIMATOR_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "vrtp/rate/net_recv_state_for_rl.h"
#include "vrtp/rate/net_state.h"
#include "vrtp/rate/receiver_estimator.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/rate/sender_estimator.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// Implemented by the connection; not owned.
class BweChangedCallback {
public:
    virtual void OnReceivedTMMBRChanged(uint32_t kbps) = 0;
    virtual void OnRlBweParamPrepared(NetRecvStateForRl &state) = 0;
    virtual ~BweChangedCallback() = default;
};

class BandwidthEstimator {
public:
    static constexpr int64_t kReduceGapMs = 2000;
    static constexpr uint32_t kTypeController = 0;

    explicit BandwidthEstimator(uint32_t connectionId);

    int32_t RegisterBWEChangedCallback(BweChangedCallback *callback);
    int32_t SetParams(const VrtpBweParams &params);
    // One received RTP datagram; extId 0 takes the configured extension id.
    // 0, or -1 when its header cannot be parsed.
    int32_t IncomingPacket(VrtpPacketInfo &info, uint8_t extId, uint64_t arrivalMs, bool auxiliary);
    void Process(uint64_t nowMs);
    void GetRecvStatistics(VrtpConnectionRecvStatistic &stat) const;
    void GetSummaryNetSTate(bool mainClosed, bool auxClosed, RecvNetState &state, uint64_t nowMs);
    void SendNetStateForRL(const RecvNetState &state);

    uint32_t Estimate() const { return m_estimate; }
    bool DataChannelStarted() const { return m_dataChannelStarted; }
    ReceiverEstimator &MainReceiver() { return *m_main; }
    ReceiverEstimator &AuxReceiver() { return *m_aux; }
    const SenderEstimator &Controller() const { return *m_controller; }

private:
    VrtpPacketId m_id;
    BweChangedCallback *m_callback = nullptr;
    std::unique_ptr<ReceiverEstimator> m_main;
    std::unique_ptr<ReceiverEstimator> m_aux;
    std::unique_ptr<SenderEstimator> m_controller;
    RtpReceiver m_parser;
    // Set on the receive thread, read on the process thread.
    std::atomic<bool> m_dataChannelStarted{false};
    RecvNetState m_lastAuxState{};
    uint32_t m_estimate = 0;
    uint32_t m_lastReported = 0;
    int64_t m_lastReduction = 0;
    bool m_reducedOnce = false;  // a reduction was accepted (m_lastReduction holds)
    uint32_t m_type = kTypeController;
    uint8_t m_extId = 0;
    uint32_t m_curBw = 0;
    // The process thread steps every few milliseconds; a gap this long
    // between two steps means this end itself was stopped (the network's
    // outages still close a period every second). The packets read after
    // it waited in its own socket: their delay is the stall's, and both
    // measurements start afresh with them.
    static constexpr int64_t kStallMs = 2500;
    int64_t m_lastStepMs = -1;

    // Figures of the last summary.
    int32_t m_netState = 0;
    uint32_t m_lostRate = 0;
    uint32_t m_longTermLostRate = 0;
    int32_t m_aveDelay = 0;
    int32_t m_jitter = 0;
    uint32_t m_recvBR = 0;
};

}  // namespace vrtp

#endif
