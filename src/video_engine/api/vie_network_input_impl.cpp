// External receive rings and "RecvingThread".
#include "video_engine/api/vie_network_input_impl.h"

#include <string.h>

#include <new>
#include <utility>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/common/trace.h"

namespace {

#define INPUT_TRACE(level, ...) VME_TRACE(::vme_engine::kTraceModule, (level), 0, __VA_ARGS__)
#define INPUT_WARN(...) VME_TRACE(::vme_engine::kTraceArgument, ::vme_engine::kTraceWarning, 0, __VA_ARGS__)

// How long the idle thread waits before looking at its owner again.
constexpr uint32_t kIdleWaitMs = 100;
constexpr int kRecvThreadPriority = 4;

}  // namespace

// The owner is dereferenced here, so it must not be null. An RTCP-only channel still gets a
// one-node RTP ring, so that starting and draining can walk both rings without a special case.
ViENetworkInputImpl::ViENetworkInputImpl(VME_V_DEC_CHANNEL_HANDLE *owner, vme_engine::ViENetwork *network)
    : owner_(owner), channel_(owner->iChannelId), network_(network),
      rtpNodeCount_(owner->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP ? 1 : kInitialRtpNodes),
      channelDataType_(owner->enChannelDataType), wake_(vme_engine::EventWrapper::Create())
{
}

ViENetworkInputImpl::~ViENetworkInputImpl()
{
    // The thread reads the rings without queueLock_, so it has to be stopped before they are
    // freed.
    if (thread_ != nullptr) {
        (void)StopRecvThread();
    }
    std::lock_guard<std::mutex> queue(queueLock_);
    destructed_ = 1;
    INPUT_TRACE(vme_engine::kTraceInfo, "&&&dec channel id:%d", channel_);
    FreeRing(rtpRead_, rtpNodeCount_.load());
    FreeRing(rtcpRead_, kRtcpNodes);
    rtpRead_ = rtpWrite_ = rtcpRead_ = rtcpWrite_ = nullptr;
}

// A node starts as a ring of one, linked to itself; BuildRing and the cleanup in AddMemoryQueue
// rely on that.
ViENetworkInputImpl::Node *ViENetworkInputImpl::NewNode()
{
    Node *node = new (std::nothrow) Node;
    if (node == nullptr) {
        return nullptr;
    }
    node->buffer = new (std::nothrow) uint8_t[kMaxPktLen];
    if (node->buffer == nullptr) {
        delete node;
        return nullptr;
    }
    node->length = 0;
    node->filled.store(0);
    node->next = node;
    return node;
}

ViENetworkInputImpl::Node *ViENetworkInputImpl::BuildRing(uint32_t count)
{
    Node *first = NewNode();
    if (first == nullptr) {
        return nullptr;
    }
    if (count > 1 && !AddMemoryQueue(first, count - 1)) {
        FreeRing(first, 1);
        return nullptr;
    }
    return first;
}

// The ring has no null end, so count stops the walk and must equal the number of nodes. A null
// start frees nothing.
void ViENetworkInputImpl::FreeRing(Node *start, uint32_t count)
{
    Node *node = start;
    for (uint32_t index = 0; index < count && node != nullptr; ++index) {
        Node *next = node->next;
        delete[] node->buffer;
        delete node;
        node = next;
    }
}

// Splices new nodes in behind at; count must be at least 1, because tail is dereferenced after the
// loop. While the thread runs, at has to be an unfilled node: HandOn follows next only from a
// filled one.
bool ViENetworkInputImpl::AddMemoryQueue(Node *at, uint32_t count)
{
    INPUT_TRACE(vme_engine::kTraceWarning, "enter AddMemoryQueue!");
    // Built apart first so that a failure leaves the ring as it was.
    Node *head = nullptr;
    Node *tail = nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        Node *node = NewNode();
        if (node == nullptr) {
            while (head != nullptr) {
                // The last node still points at itself, so following its link would free it twice.
                Node *next = head == tail ? nullptr : head->next;
                delete[] head->buffer;
                delete head;
                head = next;
            }
            return false;
        }
        if (head == nullptr) {
            head = node;
        } else {
            tail->next = node;
        }
        tail = node;
    }
    // With A and B filled and the write node C linked back to A, adding X and Y gives C, X, Y, A:
    // the queued order is unchanged.
    tail->next = at->next;
    at->next = head;
    INPUT_TRACE(vme_engine::kTraceWarning, "leave AddMemoryQueue! *puiGetMallocNum:%u ", count);
    return true;
}

uint32_t ViENetworkInputImpl::RtpNodeCount() const
{
    return rtpNodeCount_.load();
}

// Holding takes effect between packets, and producers keep queueing meanwhile. Only the release
// wakes the thread, so that it drains at once.
void ViENetworkInputImpl::HoldForTest(bool hold)
{
    hold_.store(hold);
    if (!hold) {
        wake_->Set();
    }
}

// Returns 0 without touching the queues when a thread already exists. The rings are built once and
// kept over later starts at their grown size.
uint32_t ViENetworkInputImpl::StartRecvThread()
{
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    if (thread_ != nullptr) {
        return 0;
    }
    if (rtpRead_ == nullptr) {
        rtpRead_ = BuildRing(rtpNodeCount_.load());
        rtcpRead_ = BuildRing(kRtcpNodes);
        if (rtpRead_ == nullptr || rtcpRead_ == nullptr) {
            FreeRing(rtpRead_, rtpNodeCount_.load());
            FreeRing(rtcpRead_, kRtcpNodes);
            rtpRead_ = rtcpRead_ = nullptr;
            INPUT_TRACE(vme_engine::kTraceError, "&&&channel id:%d create recv thread and clear list failed!",
                        channel_);
            return VIE_INPUT_ERR_DESTRUCTED;
        }
    }
    // Packets queued before and not handed on are dropped here.
    Node *node = rtpRead_;
    for (uint32_t index = 0; index < rtpNodeCount_.load(); ++index) {
        node->filled.store(0, std::memory_order_relaxed);
        node = node->next;
    }
    rtpWrite_ = rtpRead_;
    node = rtcpRead_;
    for (uint32_t index = 0; index < kRtcpNodes; ++index) {
        node->filled.store(0, std::memory_order_relaxed);
        node = node->next;
    }
    rtcpWrite_ = rtcpRead_;
    // Cleared before the thread starts: a true left by the last stop would make RecvProcess skip
    // both draining and waiting.
    stopping_.store(false);
    thread_ = vme_engine::ThreadWrapper::CreateThread(RecvThreadRun, this, kRecvThreadPriority, "RecvingThread");
    if (thread_ == nullptr) {
        INPUT_TRACE(vme_engine::kTraceError, "&&&channel id:%d create recv thread failed!", channel_);
        return VIE_INPUT_ERR_THREAD_CREATE;
    }
    unsigned int threadId = 0;
    if (!thread_->Start(threadId)) {
        delete thread_;
        thread_ = nullptr;
        INPUT_TRACE(vme_engine::kTraceError, "&&&channel id:%d start recv thread failed!", channel_);
        return VIE_INPUT_ERR_THREAD_START;
    }
    // Raised last, so Reserve turns packets away until there is a thread to hand them on.
    running_.store(1);
    INPUT_TRACE(vme_engine::kTraceInfo, "&&&channel id:%d recv thread with id %u started!", channel_, threadId);
    return 0;
}

uint32_t ViENetworkInputImpl::StopRecvThread()
{
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    if (thread_ == nullptr) {
        INPUT_TRACE(vme_engine::kTraceWarning, "&&&dec channel id:%d recv thread not running!", channel_);
        return VIE_INPUT_ERR_NOT_RUNNING_STOP;
    }
    thread_->SetNotAlive();
    // Set before the wake, so that a thread coming out of Wait finds it; packets still queued are
    // not drained.
    stopping_.store(true);
    wake_->Set();
    if (thread_->Stop()) {
        delete thread_;
    } else {
        INPUT_TRACE(vme_engine::kTraceError, "&&&dec channel id:%d could not stop decode thread!force exit!",
                    channel_);
    }
    thread_ = nullptr;
    running_.store(0);
    return 0;
}

// Reserve calls this with queueLock_ held, which RecvProcess and HandOn don't take. Both rings are
// emptied, whichever was full. The results are dropped because Reserve checks running_ afterwards.
void ViENetworkInputImpl::RestartDroppingQueue()
{
    (void)StopRecvThread();
    (void)StartRecvThread();
}

// On success the slot holds queueLock_ and the write position, which keeps producers of both kinds
// out until Publish or the end of the slot. On failure the slot stays empty.
uint32_t ViENetworkInputImpl::Reserve(bool rtcp, Slot &slot)
{
    if (running_.load() == 0) {
        INPUT_WARN("Decoder channel(%p) dec channel id:%d has not start!", static_cast<void *>(owner_), channel_);
        return VIE_INPUT_ERR_NOT_RUNNING;
    }
    if (!rtcp && channelDataType_ == VME_V_DATATYPE_ONLY_RTCP) {
        INPUT_WARN("Decoder channel(%p) dec channel rtcp in rtp packet !", static_cast<void *>(owner_));
        return VIE_INPUT_ERR_RTP_ON_RTCP;
    }
    std::unique_lock<std::mutex> queue(queueLock_);
    if (destructed_ != 0) {
        INPUT_WARN("Decoder channel(%p) destructed !", static_cast<void *>(owner_));
        return VIE_INPUT_ERR_DESTRUCTED;
    }
    if (rtcp) {
        // RTCP counts as full only when the write node itself is still filled, so all kRtcpNodes
        // can hold packets. This ring never grows; a full one drops everything queued, RTP
        // included.
        if (rtcpWrite_->filled.load(std::memory_order_acquire) != 0) {
            INPUT_TRACE(vme_engine::kTraceWarning,
                        "Decoder channel(%p) dec channel id:%d rtcp input packet occurs covering!",
                        static_cast<void *>(owner_), channel_);
            RestartDroppingQueue();
        }
    } else if (rtpWrite_->next == rtpRead_.load(std::memory_order_acquire)) {
        // RTP keeps one node empty, full meaning that the write node is followed by the read node.
        // Three nodes thus hold two packets before the ring grows.
        const uint32_t count = rtpNodeCount_.load();
        if (count + kRtpGrowth > kRtpNodeLimit) {
            INPUT_TRACE(vme_engine::kTraceWarning, "_uiTotalMallocNum:%u too large!", count);
            RestartDroppingQueue();
        } else {
            // The mutex is recursive because RestartDroppingQueue below locks it again through
            // StopRecvThread and StartRecvThread.
            std::lock_guard<std::recursive_mutex> control(controlLock_);
            if (AddMemoryQueue(rtpWrite_, kRtpGrowth)) {
                rtpNodeCount_.store(count + kRtpGrowth);
                INPUT_TRACE(vme_engine::kTraceWarning,
                            "Decoder channel(%p) AddMemoryQueue success! CurTotalMallocNum:%u, uiGetMallocNum:%u  !!!",
                            static_cast<void *>(owner_), count + kRtpGrowth, kRtpGrowth);
            } else {
                INPUT_TRACE(vme_engine::kTraceWarning, "Decoder channel(%p) rtp input AddMemoryQueue fail!",
                            static_cast<void *>(owner_));
                RestartDroppingQueue();
            }
        }
    }
    if (running_.load() == 0) {
        // The restart failed: nothing reads the rings any more.
        return VIE_INPUT_ERR_NOT_RUNNING;
    }
    Node *&write = rtcp ? rtcpWrite_ : rtpWrite_;
    if (write->filled.load(std::memory_order_acquire) != 0) {
        // A one-node ring (RTCP-only channel) never holds RTP; nothing is
        // overwritten that the thread has not handed on.
        return VIE_INPUT_ERR_NOT_RUNNING;
    }
    slot.lock_ = std::move(queue);
    slot.owner_ = this;
    slot.write_ = &write;
    return 0;
}

uint8_t *ViENetworkInputImpl::Slot::Data() const
{
    return write_ != nullptr ? (*write_)->buffer : nullptr;
}

// A refused length leaves the reservation in place, so the caller can publish again. After a
// success the slot is empty and a second call fails.
uint32_t ViENetworkInputImpl::Slot::Publish(uint32_t length)
{
    if (write_ == nullptr) {
        return VIE_INPUT_ERR_NOT_RUNNING;
    }
    if (length == 0 || length > kMaxPktLen) {
        return VIE_INPUT_ERR_TOO_LONG;
    }
    Node *&write = *write_;
    write->length = length;
    // Pairs with the acquire load in HandOn: a thread that sees the flag also sees the length and
    // the packet bytes, so both must be written earlier.
    write->filled.store(1, std::memory_order_release);
    write = write->next;
    write_ = nullptr;
    lock_.unlock();
    owner_->wake_->Set();
    return 0;
}

uint32_t ViENetworkInputImpl::InputPkt(const uint8_t *packet, uint32_t length, bool rtcp)
{
    // Checked before reserving, so a packet that can't be stored neither grows the ring nor causes
    // a restart.
    if (length == 0 || length > kMaxPktLen) {
        return VIE_INPUT_ERR_TOO_LONG;
    }
    Slot slot;
    const uint32_t reserved = Reserve(rtcp, slot);
    if (reserved != 0) {
        return reserved;
    }
    memcpy(slot.Data(), packet, length);
    return slot.Publish(length);
}

bool ViENetworkInputImpl::RecvThreadRun(void *argument)
{
    return static_cast<ViENetworkInputImpl *>(argument)->RecvProcess();
}

// Hands on at most one packet; false means the ring is empty. A packet the core refuses is logged
// and dropped without a retry.
bool ViENetworkInputImpl::HandOn(std::atomic<Node *> &reader, bool rtcp)
{
    Node *read = reader.load(std::memory_order_relaxed);
    if (read->filled.load(std::memory_order_acquire) == 0) {
        return false;
    }
    const int32_t length = static_cast<int32_t>(read->length);
    // The node is the thread's until it is cleared: the core parses it in
    // place.
    const int32_t result = rtcp ? network_->ReceivedOwnedRTCPPacket(channel_, read->buffer, length)
                                : network_->ReceivedOwnedRTPPacket(channel_, read->buffer, length);
    if (result != 0) {
        VME_TRACE(vme_engine::kTracePacket, vme_engine::kTraceError, 0,
                  rtcp ? "%s %s Decode channel(%p) dec channel id:%d receive rtcp packet Failed, ret:%d!"
                       : "%s %s Decode channel(%p) dec channel id:%d receive rtp packet Failed, ret:%d!",
                  "Dfx_1_Bs_RcvRkt", "Dfx_1_Jam_RcvRkt", static_cast<void *>(owner_), channel_, result);
    }
    // Read while the node is still the thread's: once filled is cleared, a producer may write to
    // an RTCP node again.
    Node *next = read->next;
    read->filled.store(0, std::memory_order_release);
    reader.store(next, std::memory_order_release);
    return true;
}

// One pass of the receive thread: drain, then wait. Without a started owner carrying the magic
// value, or during a hold, packets stay queued.
bool ViENetworkInputImpl::RecvProcess()
{
    VME_V_DEC_CHANNEL_HANDLE *owner = owner_;
    const bool ownerLive = owner != nullptr &&
                           std::atomic_ref<uint32_t>(owner->iDecChannelMask).load() == kVmeVDecoderMagic &&
                           std::atomic_ref<uint32_t>(owner->bStarted).load() != 0;
    if (ownerLive && !hold_.load()) {
        // Everything queued is handed on, RTCP before RTP, each in its order.
        while (!stopping_.load() && !hold_.load()) {
            // RTCP is tried again before every RTP packet. With two RTP packets queued, an RTCP
            // packet arriving while the first is handed on goes ahead of the second.
            if (!HandOn(rtcpRead_, true) && !HandOn(rtpRead_, false)) {
                break;
            }
        }
    }
    // Publish, the release of a hold and a stop cut the wait short; an owner that has just started
    // is noticed at the next timeout.
    if (!stopping_.load()) {
        (void)wake_->Wait(kIdleWaitMs);
    }
    return true;
}
