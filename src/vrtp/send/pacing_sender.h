// The connection's pacing sender: every RTP packet of its streams waits in
// the queue of its stream's priority and leaves from the process step at the
// rate of the bandwidth configured for that priority. On the way out a
// packet gets its send-time fields stamped into the bandwidth-estimation
// element, goes to the retransmission store (first transmissions only) and
// to the output callback. RTCP leaves at once.
#ifndef DODADA_VRTP_PACING_SENDER_H
#define DODADA_VRTP_PACING_SENDER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/send/nack_packet_enqueue_callback.h"
#include "vrtp/send/pacing_send_statistic.h"
#include "vrtp/send/priority_queue.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// Fills the output record of a packet (bytes, length twice, the flags) and
// its id.
void ConvertRtpPacket2VrtpPacket(RtpPacket &packet, bool isRtcp, bool isRetrans, VrtpPacketInfo &info,
                                 VrtpPacketId &id);

class PacingSender {
public:
    static constexpr uint32_t kPriorityCount = 5;
    static constexpr uint32_t kDefaultPriority = 2;
    static constexpr uint32_t kDefaultIntervalMs = 500;

    PacingSender(uint32_t connectionId, NackPacketEnqueueCallback *nackCallback);
    ~PacingSender();
    PacingSender(const PacingSender &) = delete;
    PacingSender &operator=(const PacingSender &) = delete;

    void SetInitParam(const VrtpPacingParams &params);
    // -1 for a priority outside 0..4.
    int32_t SetPacingPriorityParams(VrtpPacingPriority priority, const VrtpPacingPriorityParams &params);
    void SetDirectSendFlag(bool directSend);
    // These refuse a stream index outside 0..63 (and a priority outside
    // 0..4) with -1 and a log line.
    int32_t SetStreamEnabled(uint32_t streamIndex, const VrtpPacketId &id, bool enabled);
    int32_t SetStreamBandwidth(uint32_t streamIndex, uint32_t bandwidth);
    int32_t SetStreamPriority(uint32_t streamIndex, VrtpPacingPriority priority, bool isMain);
    int32_t ClearStreamCache(uint32_t streamIndex, bool clearCache, bool clearStream);

    // Queue a media or FEC packet, or a retransmission (each takes its own
    // reference). -1 when the packet was not taken: no output callback,
    // direct-send mode, or a stream index outside 0..63 (dropped and
    // counted).
    int32_t InputPacket(PacketWrapper *wrapper);
    int32_t InputArqPacket(PacketWrapper *wrapper);
    // Sends an RTCP packet at once; -1 without an output callback.
    int32_t InputRtcpPacket(PacketWrapper *wrapper);
    // The same for an RTCP packet of length bytes at data, outside a pool
    // buffer.
    int32_t OutputRtcp(const VrtpPacketId &id, uint8_t *data, uint32_t length);
    // Does nothing (direct sending happens in the connection).
    int32_t DirectSendPacket(PacketWrapper *wrapper, bool isRetrans);

    // The process step: the queues in priority order, then the status
    // notification.
    void SendPacketProcess();

    void RegisterPacketOutputCallback(ConnectionOutputCallback *callback);
    void RegisterEventCallback(ConnectionNotifyCallback *callback);

    int32_t GetStreamSendStatistics(uint32_t streamIndex, StreamSendPktStatistic &packets,
                                    StreamSendFrameStatistic &frames);
    void GetConnectionSendStatistics(VrtpConnectionSendStatistic &stat);
    // Packets refused for a stream index out of range.
    uint32_t DroppedPackets();
    PriorityQueue &Queue(uint32_t priority) { return *m_queues[priority]; }

    // For the queues.
    void NoteSendingTimestamp(uint32_t streamIndex, uint32_t timestamp);
    void SendRtpPacket(PacketWrapper *wrapper, bool isRetrans);
    void ReleaseCached(const RtpPacket &packet);

private:
    struct StreamEntry {
        bool enabled = false;
        VrtpPacketId id{VRTP_ID_UNSET, VRTP_ID_UNSET};
        uint32_t bandwidth = 0;
        int32_t cachedBytes = 0;
        bool clearStream = false;
        bool clearCache = false;
        uint32_t priority = kDefaultPriority;
        uint32_t sendBitrate = 0;
        StreamSendFrameStatistic frames{};
        uint32_t framesInSecond = 0;
        uint64_t delaySum = 0;
        int64_t secondStartMs = 0;
    };
    // Kept when a stream is enabled again.
    struct StreamCounters {
        uint32_t inMedia = 0;
        uint32_t inFec = 0;
        uint32_t inArq = 0;
        uint32_t outMedia = 0;
        uint32_t outFec = 0;
        uint32_t outArq = 0;
        uint32_t secondInMedia = 0;
        uint32_t secondInFec = 0;
        uint64_t secondBytes = 0;
    };

    bool CheckStreamIndex(uint32_t streamIndex, const char *operation);
    // Under one hold of the lock: the checks of the input operations, the
    // entry count and the cached bytes; the queue, or null when refused.
    PriorityQueue *AcceptPacket(PacketWrapper *wrapper, bool isArq);
    void StampBwe(RtpPacket &packet, int64_t nowMs);
    // With the lock held.
    void UpdateSendStatistics(const RtpPacket &packet, bool isRetrans, int64_t nowMs);
    void UpdateFrameStatistics(StreamEntry &entry, uint8_t layerId, uint64_t delay, int64_t nowMs);
    void RecordStatistics(int64_t nowMs);
    void CalcBandwidth();
    void NotifyProcess();

    uint32_t m_connectionId;
    NackPacketEnqueueCallback *m_nackCallback;
    ConnectionOutputCallback *m_output = nullptr;
    ConnectionNotifyCallback *m_events = nullptr;

    // Guards the stream entries, the counters and the connection's figures.
    CriticalSection m_lock;
    std::array<StreamEntry, VRTP_MAX_STREAMS> m_entries{};
    std::array<StreamCounters, VRTP_MAX_STREAMS> m_counters{};
    // Per stream, the RTP timestamp of the packet last taken to the head of
    // a queue (the frame being sent); written by the process step without
    // the lock.
    std::array<std::atomic<uint32_t>, VRTP_MAX_STREAMS> m_sendingTimestamps{};
    std::array<std::unique_ptr<PriorityQueue>, kPriorityCount> m_queues;

    bool m_pacing = true;
    bool m_directSend = false;
    uint32_t m_intervalMs = kDefaultIntervalMs;
    uint32_t m_bwThreshold = 0;
    uint32_t m_targetBandwidth = 0;
    int32_t m_cachedDataByte = 0;
    uint64_t m_totalBytes = 0;
    uint32_t m_totalPacketNum = 0;
    uint32_t m_sendBitrate = 0;
    int64_t m_rateWindowStartMs = 0;
    uint64_t m_rateWindowBytes = 0;
    uint64_t m_bweBytes = 0;
    uint32_t m_bweCount = 0;
    int64_t m_lastNotifyMs = 0;
    int64_t m_lastStatisticsMs = 0;
    uint32_t m_droppedPackets = 0;
    uint32_t m_backlogNotices = 0;  // notifies that found over 100 ms of data waiting
};

}  // namespace vrtp

#endif
