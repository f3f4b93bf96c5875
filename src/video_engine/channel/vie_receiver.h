// The receive path of one video channel: every RTP and RTCP packet from the
// channel's UDP transport or from the application passes the length and
// version checks, the arrival and loss statistics, SRTP unprotection, the
// receive hooks, and goes into the network adaptation receive context.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_RECEIVER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_RECEIVER_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "video_engine/channel/srtp_direction.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/transport/udp_transport.h"

namespace vme_engine {

class ChannelCodingModule;

constexpr int32_t kReceiverGapLogSize = 512;

// The receiver's counters, as GetChrVieRcvStatistics fills them.
struct ViEReceiverStatistics {
    uint32_t lostNotLate;  // lost minus lost-late
    uint32_t lost;
    uint64_t bytesReceived;
    uint32_t packetsReceived;
    uint16_t firstSequence;
    uint32_t unprotectFailures;
    uint32_t abnormalPackets;
    uint32_t reordered;
    uint32_t lostLate;
    char gapLog[kReceiverGapLogSize];
};

class ViEReceiver : public UdpTransportData, public SrtpSetters<ViEReceiver> {
public:
    // The coding module is the channel's; the receiver does not call it.
    ViEReceiver(int32_t engineId, int32_t channelId, ChannelCodingModule *module);
    ~ViEReceiver() override;
    ViEReceiver(const ViEReceiver &) = delete;
    ViEReceiver &operator=(const ViEReceiver &) = delete;

    void IncomingRTPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                           uint16_t fromPort) override;
    void IncomingRTCPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                            uint16_t fromPort) override;
    // The entries' results (the transport's interface returns nothing).
    int32_t IncomingRTP(uint8_t *packet, int32_t length);
    int32_t IncomingRTCP(uint8_t *packet, int32_t length);

    // A hook or pre-record object set or cleared here is no longer called
    // once the setter returned.
    int32_t RegisterRecvDataHook(DataHook *hook);
    int32_t DeregisterRecvDataHook();
    int32_t SetRecvPreRecord(DataHook *writer);

    // External receive: -1 ("_receiving is null") unless started. The packet
    // is worked on in place.
    int32_t ReceivedRTPPacket(uint8_t *packet, int32_t length);
    int32_t ReceivedRTCPPacket(uint8_t *packet, int32_t length);
    void StartReceive();
    void StopReceive();

    // Sessions, under the receive lock like the key settings (SrtpSetters):
    // once a setter returned no packet uses what it replaced.
    void SetSrtpSession(srtp_t session);
    void RegisterSrtcpSession(srtp_t session);

    void SetNetATE(void *context, CriticalSectionWrapper *lock);
    // 1 when no packet is inside the locked part of the path.
    int32_t IsIdle();
    int32_t GetChrVieRcvStatistics(ViEReceiverStatistics *statistics);

private:
    friend class SrtpSetters<ViEReceiver>;

    struct LossEntry {
        uint16_t sequence;
        uint16_t highest;
        int64_t missingSinceUs;
        uint8_t counted;
        uint8_t late;
    };

    int32_t InsertRTPPacket(uint8_t *packet, int32_t length);
    int32_t InsertRTCPPacket(uint8_t *packet, int32_t length);
    void TrackArrival(const uint8_t *packet, int32_t length, int64_t nowMs);
    void UpdateLossStatistics(const uint8_t *packet, int32_t length, int64_t nowUs);
    void SweepLossMap(int64_t nowUs);
    // Removes the MKI and the protection in place; -1 (traced) when refused.
    int32_t Unprotect(bool rtcp, uint8_t *packet, int32_t &length);
    void CallHook(DataHook *hook, uint8_t *packet, int32_t &length, bool takeLength);

    const int32_t channelId_;
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> receiveCrit_;
    // Arrival tracking and loss statistics: packets of the sockets and of
    // the application may arrive at once.
    std::unique_ptr<CriticalSectionWrapper> statsCrit_;

    SrtpSettings srtp_{receiveCrit_.get()};
    DataHook *recvHook_ = nullptr;
    DataHook *preRecord_ = nullptr;
    void *recvNetATE_ = nullptr;
    CriticalSectionWrapper *recvNetATELock_ = nullptr;
    std::atomic<bool> receiving_{false};
    int32_t idle_ = 1;
    uint8_t lastPayloadType_ = 0;

    int64_t lastRtpMs_ = 0;
    uint16_t lastSequence_ = 0;
    uint32_t lastTimestamp_ = 0;
    uint32_t lastSsrcTraced_ = 0;
    char gapLog_[kReceiverGapLogSize] = {};

    bool firstPacketSeen_ = false;
    uint64_t bytesReceived_ = 0;
    uint32_t packetsReceived_ = 0;
    uint16_t firstSequence_ = 0;
    uint16_t highestSequence_ = 0;
    uint32_t reordered_ = 0;
    uint32_t lost_ = 0;
    uint32_t lostLate_ = 0;
    uint32_t unprotectFailures_ = 0;
    uint32_t abnormal_ = 0;
    int64_t lastSweepUs_ = 0;
    // Sequence numbers extended past their wraps (so the order stays
    // consistent whatever arrives), newest first.
    int64_t highestExtended_ = 0;
    std::map<int64_t, LossEntry, std::greater<int64_t>> lossMap_;
};

}  // namespace vme_engine

#endif
