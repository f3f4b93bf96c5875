// External receive of a decoder channel: the application pushes received
// RTP and RTCP packets, which are copied into two rings of preallocated
// 2000-byte nodes, and "RecvingThread" hands them to the engine core. A
// pusher may also take the next node itself (Reserve), write and change the
// packet there (for example unprotect it in place) and queue it (Publish):
// the node's bytes are then the only copy between the pusher and the core,
// which gets them writable.
//
// Each node passes between the writer (the input, under the queue lock) and
// the reader (the receive thread, lock-free) by its atomic filled flag: set
// with release after the copy, read with acquire before the hand-on and
// cleared with release after it. The RTP ring grows by 128 nodes, inserted
// after the writer's node, up to 1920 nodes; an overflow that cannot be
// absorbed restarts the thread, which drops every queued packet.
#ifndef DODADA_VIDEO_ENGINE_API_VIE_NETWORK_INPUT_IMPL_H
#define DODADA_VIDEO_ENGINE_API_VIE_NETWORK_INPUT_IMPL_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/vie_interfaces.h"

struct VME_V_DEC_CHANNEL_HANDLE;

#define VIE_INPUT_ERR_THREAD_CREATE 0xFFF00001U
#define VIE_INPUT_ERR_THREAD_START 0xFFF00002U
#define VIE_INPUT_ERR_NOT_RUNNING_STOP 0xFFF00003U
#define VIE_INPUT_ERR_NOT_RUNNING 0xFFF00004U
#define VIE_INPUT_ERR_RTP_ON_RTCP 0xFFF00005U
#define VIE_INPUT_ERR_DESTRUCTED 0xFFF00006U
#define VIE_INPUT_ERR_TOO_LONG 0xFFF00007U

class ViENetworkInputImpl {
public:
    static constexpr uint32_t kMaxPktLen = 2000;
    static constexpr uint32_t kInitialRtpNodes = 256;
    static constexpr uint32_t kRtpGrowth = 128;
    static constexpr uint32_t kRtpNodeLimit = 2000;
    static constexpr uint32_t kRtcpNodes = 30;

    ViENetworkInputImpl(VME_V_DEC_CHANNEL_HANDLE *owner, vme_engine::ViENetwork *network);
    ~ViENetworkInputImpl();
    ViENetworkInputImpl(const ViENetworkInputImpl &) = delete;
    ViENetworkInputImpl &operator=(const ViENetworkInputImpl &) = delete;

    struct Node;

    // The node a pusher writes into: holds the queue lock from Reserve
    // until Publish or its end (which queues nothing).
    class Slot {
    public:
        Slot() = default;
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;
        uint8_t *Data() const;
        static constexpr uint32_t Capacity() { return kMaxPktLen; }
        // Queues the node's first length bytes (1 to Capacity()) for the
        // receive thread; the slot is empty afterwards.
        uint32_t Publish(uint32_t length);

    private:
        friend class ViENetworkInputImpl;
        std::unique_lock<std::mutex> lock_;
        ViENetworkInputImpl *owner_ = nullptr;
        Node **write_ = nullptr;
    };

    // Copies the packet into the next node and queues it.
    uint32_t InputPkt(const uint8_t *packet, uint32_t length, bool rtcp);
    // Takes the next free node of the RTP or RTCP ring into slot (growing
    // or restarting the ring as InputPkt does); 0 or a VIE_INPUT_ERR code.
    uint32_t Reserve(bool rtcp, Slot &slot);
    uint32_t StartRecvThread();
    uint32_t StopRecvThread();

    // Nodes in the RTP ring (256 at creation, 1 on an RTCP-only channel).
    uint32_t RtpNodeCount() const;
    // Test seam: while held the receive thread hands nothing on (it waits
    // as on empty rings), as an engine that cannot keep up would.
    void HoldForTest(bool hold);

    struct Node {
        uint8_t *buffer;
        uint32_t length;
        std::atomic<uint32_t> filled;
        Node *next;
    };

private:

    static bool RecvThreadRun(void *argument);
    bool RecvProcess();
    // Hands on the node at *read when filled; false when it was empty.
    bool HandOn(std::atomic<Node *> &reader, bool rtcp);
    static Node *NewNode();
    static Node *BuildRing(uint32_t count);
    static void FreeRing(Node *start, uint32_t count);
    // Inserts count empty nodes after at; false when allocation fails.
    static bool AddMemoryQueue(Node *at, uint32_t count);
    void RestartDroppingQueue();

    VME_V_DEC_CHANNEL_HANDLE *owner_;
    int32_t channel_;
    vme_engine::ViENetwork *network_;
    vme_engine::ThreadWrapper *thread_ = nullptr;
    std::atomic<uint32_t> running_{0};
    // The reader's nodes: moved by the receive thread only, read by the
    // writer to see whether the ring is full.
    std::atomic<Node *> rtpRead_{nullptr};
    Node *rtpWrite_ = nullptr;
    std::atomic<Node *> rtcpRead_{nullptr};
    Node *rtcpWrite_ = nullptr;
    std::atomic<uint32_t> rtpNodeCount_;
    std::recursive_mutex controlLock_;
    uint32_t channelDataType_;
    std::mutex queueLock_;
    uint32_t destructed_ = 0;
    // Wakes the receive thread when a packet is queued or it must stop.
    std::unique_ptr<vme_engine::EventWrapper> wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hold_{false};
};

#endif
