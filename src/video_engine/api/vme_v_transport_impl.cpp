// The send transport of an externally sending encoder channel.
#include "video_engine/api/vme_v_transport_impl.h"

#include <atomic>

#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_times.h"

namespace {

// Hands the sender's RTP and RTCP packets to the application's callback and times the RTP ones.
// Callbacks and user ids are guarded by a mutex, while the slow-send counter and the test clock
// are atomics. Sends copy the callback pair under the mutex and call it after release.
constexpr int64_t kSlowSendMs = 2;
constexpr uint64_t kSlowSendReportEvery = 30;

std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t NowMs()
{
    // Loaded once, so the pointer tested is the pointer called even if the clock is swapped
    // meanwhile.
    int64_t (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : vme_engine::MonotonicMilliseconds();
}

}  // namespace

// Both user ids start out equal; the unsent-count callback stays null until it is set.
TransportImpl::TransportImpl(uint64_t userId, void *owner, VME_V_PKT_CALLBACK callback)
    : owner_(owner), packetCallback_(callback), userId_(userId), unsentUserId_(userId)
{
}

void TransportImpl::SetClockForTest(int64_t (*clock)())
{
    g_clock.store(clock);
}

int TransportImpl::SendPacket(int, const void *data, int length)
{
    VME_V_PKT_CALLBACK callback;
    uint64_t userId;
    {
        // The mutex is free again before the callback runs, so the callback may itself replace the
        // pair without deadlock. A call already under way can still finish with the old pair.
        std::lock_guard<std::mutex> guard(mutex_);
        callback = packetCallback_;
        userId = userId_;
    }
    // Without a callback the packet is dropped but its full length is returned, as if sent.
    if (callback == nullptr) {
        return length;
    }
    const int64_t before = NowMs();
    // The fixed RTP header takes 12 bytes; shorter data is still handed over, only not noted.
    if (length >= 12) {
        vme_engine::VideoTimesNote("sent", vme_engine::VideoTimesRtpTimestamp(static_cast<const uint8_t *>(data)));
    }
    (void)callback(userId, 0, data, length, 0);
    const int64_t after = NowMs();
    const int64_t took = after - before;
    if (took > kSlowSendMs) {
        // Tested before the increment, so slow sends 1, 31 and 61 are reported. A send of exactly
        // 2 ms does not count.
        if (slowSends_.load() % kSlowSendReportEvery == 0) {
            // A send the system held up (a busy machine): a warning.
            VME_TRACE(vme_engine::kTraceTiming, vme_engine::kTraceWarning, 0, "[VMOS]SendPacket Block time %lld ms [%lld %lld]",
                      static_cast<long long>(took), static_cast<long long>(before), static_cast<long long>(after));
            vme_engine::TraceReport("SEND_PROCESS_TAG", "SendPackect Exception Block time: %lld",
                                    static_cast<long long>(took));
        }
        ++slowSends_;
    }
    return length;
}

uint32_t TransportImpl::UnsentPacketCount()
{
    VME_V_UNSENT_PKT_COUNT_CALLBACK callback;
    uint64_t userId;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        callback = unsentCallback_;
        userId = unsentUserId_;
    }
    // Without a callback the count is 0.
    return callback != nullptr ? static_cast<uint32_t>(callback(userId)) : 0;
}

int TransportImpl::SendRTCPPacket(int, const void *data, int length)
{
    VME_V_PKT_CALLBACK callback;
    uint64_t userId;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        callback = packetCallback_;
        userId = userId_;
    }
    if (callback != nullptr) {
        (void)callback(userId, 1, data, length, 0);
    }
    return length;
}

void TransportImpl::SetPacketCallback(uint64_t userId, void *owner, VME_V_PKT_CALLBACK callback)
{
    std::lock_guard<std::mutex> guard(mutex_);
    userId_ = userId;
    owner_ = owner;
    packetCallback_ = callback;
}

void TransportImpl::SetUnsentPacketCountCallback(uint64_t userId, void *owner, VME_V_UNSENT_PKT_COUNT_CALLBACK callback)
{
    std::lock_guard<std::mutex> guard(mutex_);
    unsentUserId_ = userId;
    // Both setters write the same owner, so the latest call decides what Owner returns.
    owner_ = owner;
    unsentCallback_ = callback;
}

uint64_t TransportImpl::SlowSendCount() const
{
    return slowSends_.load();
}

void *TransportImpl::Owner() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return owner_;
}
