// One pacing queue: the packets of the streams of one priority, with
// retransmissions ahead of media, released by the process step at a rate
// bounded over 10, 100 and 1000 ms windows; what a window sends past its
// 10 ms budget is owed by the windows after it.
#ifndef DODADA_VRTP_PRIORITY_QUEUE_H
#define DODADA_VRTP_PRIORITY_QUEUE_H

#include <atomic>
#include <cstdint>
#include <deque>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class PacingSender;

class PriorityQueue {
public:
    static constexpr uint32_t kWindowMs = 10;
    static constexpr uint32_t kMaxHistory = 200;
    static constexpr uint32_t kModeCheck10 = 4;
    static constexpr uint32_t kModeCheck100 = 2;
    static constexpr uint32_t kModeCheck1000 = 1;

    struct WindowRecord {
        int64_t start;
        int64_t end;
        uint32_t bytes;
    };

    explicit PriorityQueue(PacingSender *owner);
    // Gives back the references of the packets still queued.
    ~PriorityQueue();
    PriorityQueue(const PriorityQueue &) = delete;
    PriorityQueue &operator=(const PriorityQueue &) = delete;

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetIsMain(bool isMain) { m_isMain = isMain; }
    void SetAboveThreshold(bool above) { m_aboveThreshold = above; }
    void SetBandwidth(uint32_t bandwidth) { m_bandwidth = bandwidth; }
    void SetParams(const VrtpPacingPriorityParams &params);

    // The queue takes over the caller's reference.
    void PushMedia(PacketWrapper *wrapper);
    void PushArq(PacketWrapper *wrapper);

    // Closes the current window when it is at least 10 ms old; what it
    // sent past the 10 ms budget of its length is carried into the next.
    void UpdateWindowInfo(int64_t nowMs);
    // Sets the pacing rate from the bandwidth; a decrease within a second of
    // the previous one is halved.
    void UpdateBandWidth(int64_t nowMs, uint32_t bandwidth, bool isKeyLayer);
    // True: hold the next packet.
    bool PacingDecide(int64_t nowMs, bool isKeyLayer);
    // The 100 ms check over the open window and the history (as of the
    // last PacingDecide); true: hold.
    bool PacingCalc(uint32_t window, float rate);
    // Sends packets while the budget allows.
    void SendPacketProcess();

    // Takes the stream's packets out of both lists except those of the
    // given timestamp; each removed packet goes to the owner's
    // ReleaseCached and its reference is given back.
    void RemoveStreamPackets(uint32_t streamIndex, uint32_t keepTimestamp);

    float Rate() const { return m_rate; }
    uint32_t QueuedCount();

private:
    // What the process step reads of the head packet, copied under its
    // list's lock: a clear request from another thread may take the packet
    // out of the list meanwhile.
    struct Head {
        PacketWrapper *wrapper;
        bool fromArq;
        uint32_t streamIndex;
        uint32_t timestamp;
        bool keyLayer;
    };
    bool PeekHead(Head &head);
    // Takes the packet out when it is still the head of its list; the
    // caller then holds the queue's reference.
    bool PopHead(PacketWrapper *wrapper, bool fromArq);

    PacingSender *m_owner;
    CriticalSection m_arqLock;
    std::deque<PacketWrapper *> m_arqList;
    // Entries of the retransmission list, read without its lock so that
    // the usual empty list costs the process step nothing.
    std::atomic<uint32_t> m_arqCount{0};
    CriticalSection m_mediaLock;
    std::deque<PacketWrapper *> m_mediaList;

    // Set from other threads, read by the process step.
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_isMain{true};
    std::atomic<bool> m_aboveThreshold{true};
    std::atomic<uint32_t> m_mode{kModeCheck1000};
    std::atomic<uint32_t> m_bandwidth{2500};
    std::atomic<float> m_ratio10{1.0F};
    std::atomic<float> m_ratio100{1.0F};
    std::atomic<float> m_ratio1000{1.0F};
    std::atomic<float> m_idrRatio{1.0F};

    // The process step's own state.
    float m_rate = 2500.0F;
    uint32_t m_lastBandwidth = 0;
    int64_t m_lastDecreaseMs = 0;
    int64_t m_decideMs = 0;  // time of the decision PacingCalc serves
    int64_t m_windowStartMs = 0;
    uint32_t m_windowBytes = 0;
    // The 10 ms budget's rate (bits a millisecond) of the last decision, and
    // what earlier windows sent past their budgets at it: a window may not
    // send one packet whatever its size and so pace large packets at a
    // multiple of the rate.
    float m_shortRate = 0.0F;
    float m_carryBits = 0.0F;
    std::deque<WindowRecord> m_history;  // newest first
    // The newest history windows that started less than 1000 ms ago: their
    // count and bytes, kept up as windows close and age.
    size_t m_secondCount = 0;
    uint64_t m_secondBytes = 0;
};

}  // namespace vrtp

#endif
