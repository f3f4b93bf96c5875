// Network measurement of a stream of received RTP packets: counts, losses
// (late arrivals and retransmissions told apart), one-way delay trends, a
// packet-delay jitter, receive and send rates and a loss history. Per packet
// on the receive thread; a measurement period closes about every 500 ms on
// the process thread and pushes one entry onto 24-entry histories (index 0
// the newest).
//
// Locks: the packet lock guards the per-packet state, the period close and
// every reader of the histories; the lost-map lock guards the map of missing
// packets. When both are held the packet lock is taken first.
#ifndef DODADA_VRTP_NET_STATISTICS_H
#define DODADA_VRTP_NET_STATISTICS_H

#include <cstdint>
#include <map>
#include <vector>

#include "vrtp/base/critical_section.h"
#include "vrtp/packet/rtp_header.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

struct NetSlot {
    uint32_t packets;
    uint32_t length;  // ms
    uint32_t sendCounter;
    uint32_t sendTime;
    int64_t delaySum;      // sum of relativeDelay over its packets
    int64_t variationSum;  // sum of the clamped per-packet delay variation
};

struct LostPacketEntry {
    uint16_t seq;
    uint16_t nackCount;
    uint16_t prevSeq;
    uint32_t lostTime;
    uint32_t lastNackTime;
    uint32_t sendTime;
    bool recovered;
};

class NetStatistics {
public:
    static constexpr uint32_t kSlotCount = 300;
    static constexpr uint32_t kSlotMinMs = 50;
    static constexpr uint32_t kHistory = 24;
    static constexpr uint32_t kJitterSamples = 50;
    static constexpr uint32_t kJitterRanges = 100;
    static constexpr uint32_t kBurstCount = 30;
    static constexpr uint32_t kMaxNetJitter = 5000;
    static constexpr uint32_t kNackJitterCap = 300;
    static constexpr uint32_t kLostKeepMs = 15001;
    // The longest span of arrivals the period's mean delay needs.
    static constexpr uint64_t kDelayWindowMostMs = 1000;

    NetStatistics(bool isStream, const VrtpPacketId &id);
    virtual ~NetStatistics();
    NetStatistics(const NetStatistics &) = delete;
    NetStatistics &operator=(const NetStatistics &) = delete;

    // Per-packet update with the arrival time in ms.
    virtual void IncomingPacket(uint32_t arrivalMs, const RTPHeader &header);
    // Closes the period when it is over.
    virtual void ProcessEvent();
    // Clears everything.
    virtual void Reinit();
    // Everything InitNetStatisticsParams clears.
    virtual void InitNetStatisticsParams();
    // What any restart clears: the counters, the bursts and the histories
    // other than the delay, receive counts and loss; the estimators add
    // their slopes and delay floors.
    virtual void ClearMeasurement();
    virtual void UpdateNetSTatistics4Abnormal();
    // This receiver's own process stalled (not the path): the running
    // period and what its periods measured start afresh (ClearMeasurement)
    // as after a sender's restart, but the delay, receive and loss histories
    // stay, since the path's loss did not change (with the receive counts
    // the first period after the stall is not copied over the whole history
    // as a call's first is), and the period the stall ends counts the
    // socket's overflow as loss, which is the stall's own: it takes the loss
    // of the period before. A loss history started from zero and from that
    // overflow read as loss growing while the rate rose.
    void RestartAfterOwnStall();
    virtual void UpdateNetStatistics();
    virtual void MoveNetStatisticsBack();

    // As ProcessEvent; true when a period was closed.
    bool ProcessNetState();
    // The period test; sets the start of the next period when it says yes.
    bool IsNeedUpdate();
    uint32_t GetUpdateWindowTime();
    // Appends to toRequest, in order, the wanted numbers that are ripe for a
    // NACK (a missing packet younger than the jitter, or than the lateness
    // of the packets that came out of order lately, is held back once).
    void GetNackSeqNum(const std::vector<uint16_t> &wanted, std::vector<uint16_t> &toRequest);
    void SetDataChannel(bool dataChannel);

    // The mean delay of the newest closed slot (at least 50 ms of arrivals):
    // where the delay is now, beside a period's mean. False before a slot
    // has closed.
    bool NewestSlotDelay(int32_t &delay);
    int32_t GetJitterPacketdelay(int32_t &aveDelay, int32_t &curDelay);
    uint32_t GetJitterPacketRecvCount();
    uint32_t GetJitterPacketLostCount();
    uint32_t CalculateSendBitRate();
    void ResetWindowStatistics();

    uint32_t NetJitter();
    uint32_t LostMapSize();

    // Copies of the newest history entries (under the packet lock).
    struct Snapshot {
        int32_t jitter;
        int32_t aveDelay;
        int32_t curdelay;
        int32_t receive;
        int32_t lost;
        uint64_t bits;
        int32_t interval;
        int32_t lostRate;
        int32_t longTermLostRate;
        int32_t sendBR;
        int32_t recvBR;
        int32_t maxRecvBR;
    };
    Snapshot History(uint32_t index);

protected:
    // Running fields, kept by the abnormal reset's callers.
    void ClearRunningFields();
    void ClearSlots();
    void ClearJitterState();
    void MoveListsBack();
    void FillFirstPeriod();
    bool IsFirstPacketPending() const { return m_lastPacketSn == 0 && m_lastSendTime == 0 && m_lastArrivalTime == 0; }
    // Updates the map with a packet; true when it is a retransmission of a
    // missing one. A late first transmission's lateness raises the reorder
    // hold.
    bool UpdateLostMap(uint16_t seq, uint32_t sendTime, bool hasExt, uint32_t arrivalMs);
    void UpdateSlots(uint16_t seq, uint32_t arrivalMs, uint32_t sendTime, uint32_t counter, bool recovered);
    void UpdateJitter(uint32_t arrivalMs, uint32_t sendTime);
    // True when the packet ended the burst (and started the next).
    bool JudgeBurst(uint32_t arrivalMs);
    uint32_t CountLostInWindow(bool prune, uint32_t *notRecovered);
    uint16_t PacketSeq(const RTPHeader &header) const;

    VrtpPacketId m_id;
    CriticalSection m_packetLock;
    CriticalSection m_lostLock;

    bool m_isStream;
    bool m_dataChannel = false;
    bool m_dataSeen = false;
    bool m_hasBweExt = false;
    bool m_abnormal = false;
    bool m_lossOfOwnStall = false;  // the next closed period's loss is the stall's (RestartAfterOwnStall)
    int32_t m_abnormalCount = 0;
    bool m_started = false;  // a first packet since the last reset

    uint64_t m_totalBits = 0;
    uint32_t m_totalPackets = 0;
    uint16_t m_lastPacketSn = 0;
    uint32_t m_lastSendTime = 0;
    uint32_t m_lastArrivalTime = 0;
    int32_t m_relativeDelay = 0;
    uint32_t m_updateWindowTime = 0;
    uint32_t m_windowPackets = 0;
    uint64_t m_windowBits = 0;
    int32_t m_windowLost = 0;
    uint32_t m_windowLength = 0;
    uint32_t m_newestSendTime = 0;
    uint32_t m_newestCounter = 0;

    NetSlot m_slots[kSlotCount] = {};
    uint32_t m_slotIndex = 0;
    uint32_t m_closedSlots = 0;
    uint32_t m_slotStart = 0;
    uint32_t m_jitterWindowLength = 0;

    std::map<uint16_t, LostPacketEntry> m_lostPacketMap;

    // Jitter state.
    bool m_jitterStarted = false;
    uint32_t m_jitterPrevArrival = 0;
    uint32_t m_jitterPrevSend = 0;
    uint32_t m_jitterPeriodStart = 0;
    uint32_t m_samples[kJitterSamples] = {};
    uint32_t m_sampleIndex = 0;
    uint32_t m_sampleCount = 0;
    uint32_t m_ranges[kJitterRanges] = {};
    uint32_t m_rangeIndex = 0;
    uint32_t m_peak = 0;
    uint32_t m_smooth = 0;
    uint32_t m_netJitter = 0;
    // How long a missing packet may still come late: the largest lateness
    // (arrival after the packet that preceded the gap) of a first
    // transmission that came out of order, at most kNackJitterCap; under the
    // lost-map lock. It decays by an eighth every kReorderDecayMs without
    // such a packet.
    static constexpr uint32_t kReorderDecayMs = 2000;
    uint32_t m_reorderHold = 0;
    uint32_t m_lastReorderMs = 0;

    // Receive bursts.
    uint32_t m_burstStart = 0;
    uint32_t m_burstLastArrival = 0;
    uint64_t m_burstBits = 0;
    uint32_t m_burstPackets = 0;
    uint32_t m_burstRate[kBurstCount] = {};
    uint32_t m_burstEnd[kBurstCount] = {};

    uint32_t m_curRecvBr500ms = 0;
    uint32_t m_maxRecvBR = 50000;
    uint32_t m_lostTotal = 0;
    uint32_t m_maxLostBurst = 0;
    uint32_t m_lostSpanStart = 0;
    bool m_lostSpanOpen = false;

    // Per-period histories.
    int32_t m_jitter[kHistory] = {};
    int32_t m_aveDelay[kHistory] = {};
    int32_t m_curdelay[kHistory] = {};
    int32_t m_receiveList[kHistory] = {};
    int32_t m_lostList[kHistory] = {};
    uint64_t m_bitsList[kHistory] = {};
    int32_t m_intervalList[kHistory] = {};
    int32_t m_lostRate[kHistory] = {};
    int32_t m_longTermLostRate[kHistory] = {};
    int32_t m_sendBR[kHistory] = {};
    int32_t m_recvBR[kHistory] = {};
    int32_t m_maxRecvBRList[kHistory] = {};
};

}  // namespace vrtp

#endif
