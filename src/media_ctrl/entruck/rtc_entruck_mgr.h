/* The media-path measurement of one room (RtcEntruckMgr): a send block per
 * local video SSRC that stamps outgoing RTP packets with the measurement
 * header and closes a period every period length, queueing its report for
 * the queue thread, which sends it half a period later; a receive block per
 * remote video SSRC that accounts measured packets per period, answers
 * reports with an acknowledgement, adds its own cell and hands the report
 * to the statistics; acknowledgements of own reports are echoed in the next
 * report.
 *
 * Threads: the service main thread changes the block tables, the socket
 * receive thread and the media send path read and update them, the queue
 * thread sends reports. One mutex guards the tables and the blocks, one the
 * queue; the queue thread is joined before the queue and the tables go.
 * Received packets are never read past their length: a packet shorter than
 * its kind, a report without cells or with more cells than it holds is
 * refused unread, and the receiver's cell is written into a copy of the
 * report sized for eight cells. */
#ifndef DODADA_MEDIA_CTRL_RTC_ENTRUCK_MGR_H
#define DODADA_MEDIA_CTRL_RTC_ENTRUCK_MGR_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "media_ctrl/entruck/rtc_entruck_packets.h"

/* Where reports and acknowledgements leave and where reports go for the
 * statistics; the defaults are media control's measurement send and the
 * statistics service. */
struct RtcEntruckHooks {
    int32_t (*send)(int32_t sessionId, int32_t pktType, const uint8_t *packet, int32_t length);
    void (*track)(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, const uint8_t *report, uint32_t length);
};

/* Receive statistics of one period. The sums are 64-bit: the delays come
 * from the peer's time stamps and may be anything. */
struct EntruckPeriodInfo {
    uint32_t packets = 0;
    uint32_t bytes = 0;
    int64_t delaySum = 0;
    uint64_t jitterSum = 0;
    int32_t prevDelay = 0;
    uint32_t samples = 0;
};

class RtcEntruckSendBlock {
public:
    RtcEntruckSendBlock(uint32_t periodLength, uint32_t ssrc, uint32_t mediaType);
    ~RtcEntruckSendBlock();
    RtcEntruckSendBlock(const RtcEntruckSendBlock &) = delete;
    RtcEntruckSendBlock &operator=(const RtcEntruckSendBlock &) = delete;

    int32_t StartWork();
    void SetNodeId(const char *nodeId);

    uint32_t mediaType;
    uint32_t sessionId = 0;
    uint16_t periodNum = 0;
    uint32_t periodStart = 0;
    uint32_t lastPktTime = 0;
    uint32_t packets = 0;
    uint32_t bytes = 0;
    uint32_t rtpTimestamp = 0;
    uint32_t echo[4] = {};  // report send, receive, answer time; arrival
    uint32_t ssrc;
    uint16_t periodLength;
    std::string nodeId;
    uint16_t reportDelay;
};

class RtcEntruckRecvBlock {
public:
    RtcEntruckRecvBlock(uint32_t periodLength, uint32_t ssrc, uint32_t mediaType);
    ~RtcEntruckRecvBlock();
    RtcEntruckRecvBlock(const RtcEntruckRecvBlock &) = delete;
    RtcEntruckRecvBlock &operator=(const RtcEntruckRecvBlock &) = delete;

    EntruckPeriodInfo &PeriodInfoMapGet(int32_t period);
    void PeriodInfoMapClean(int32_t period);

    uint32_t mediaType;
    uint32_t ssrc;
    std::map<int32_t, EntruckPeriodInfo> periods;
    uint16_t periodLength;
    uint16_t blockNum = 0;
    uint32_t reportTimeEcho = 0;
    uint32_t reports = 0;
};

struct EntruckQueueItem {
    uint8_t packet[ENTRUCK_REPORT_MAX_LEN];
    uint32_t length;
    uint64_t queuedMs;
    uint64_t dueMs;
    uint32_t mediaType;
    uint32_t sessionId;
    uint32_t ssrc;
    uint32_t periodNum;
};

class RtcEntruckMgr {
public:
    explicit RtcEntruckMgr(const RtcEntruckHooks *hooks = nullptr);
    ~RtcEntruckMgr();
    RtcEntruckMgr(const RtcEntruckMgr &) = delete;
    RtcEntruckMgr &operator=(const RtcEntruckMgr &) = delete;

    /* Switches the measurement on with a period length (s) and starts the
     * queue thread: its creation result. */
    int32_t EnableEntruck(uint32_t periodLength);
    void StopSendQueue();
    bool IsEnabled() const { return enabled_.load() != 0; }
    uint32_t PeriodLength() const { return periodLength_; }

    void UpdateStream(uint32_t mediaType, bool remote, uint32_t ssrc, bool create, const char *nodeId);
    bool HasSendBlock(uint32_t ssrc);
    bool HasRecvBlock(uint32_t ssrc);
    size_t QueueSize();

    /* The send hook for one RTP packet of a session. */
    int32_t SendPkt(uint32_t sessionId, const uint8_t *rtp, uint32_t length, uint8_t *header, uint32_t capacity,
                    uint32_t *headerLength);
    /* A received datagram: 0 pass on after *skip bytes, 1 consumed, -1
     * refused. */
    int32_t RecvPkt(uint32_t sessionId, const uint8_t *packet, uint32_t length, uint32_t *skip);

    /* One pass of the queue thread (sends at most one due report). */
    void SendQueueOnce();

private:
    static void *SendQueueProcess(void *arg);
    int32_t EncodeSmpHeader(RtcEntruckSendBlock &block, uint8_t *buffer, uint32_t capacity, uint32_t *length);
    void EntruckEncodeSend(const RtcEntruckSendBlock &block);
    int32_t EntruckRecvSmpProc(RtcEntruckRecvBlock &block, const uint8_t *packet, uint32_t length);
    int32_t RecvEntruckProc(RtcEntruckRecvBlock &block, uint32_t sessionId, const uint8_t *report, uint32_t length);
    void EntruckSendAck(const RtcEntruckRecvBlock &block, uint32_t sessionId);
    int32_t EntruckRecvAckProc(RtcEntruckSendBlock &block, const uint8_t *ack);

    RtcEntruckHooks hooks_;
    std::mutex tablesMutex_;
    std::map<uint32_t, std::unique_ptr<RtcEntruckSendBlock>> sendBlocks_;
    std::map<uint32_t, std::unique_ptr<RtcEntruckRecvBlock>> recvBlocks_;
    std::mutex queueMutex_;
    std::deque<EntruckQueueItem> queue_;
    uint32_t periodLength_ = 0;
    pthread_t thread_{};
    bool threadStarted_ = false;
    std::atomic<uint32_t> running_{0};
    std::atomic<uint32_t> enabled_{0};
};

#endif
