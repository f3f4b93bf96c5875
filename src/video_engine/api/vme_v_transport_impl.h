// The send transport of an externally sending encoder channel: the engine's
// sender hands it every RTP and RTCP packet and it hands them to the
// application's packet callback (kind 0 RTP, 1 RTCP). RTP hand-overs longer
// than 2 ms are counted as slow; the first of every 30 is traced and
// reported.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_TRANSPORT_IMPL_H
#define DODADA_VIDEO_ENGINE_API_VME_V_TRANSPORT_IMPL_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/common/vie_observers.h"

class TransportImpl : public vme_engine::Transport {
public:
    TransportImpl(uint64_t userId, void *owner, VME_V_PKT_CALLBACK callback);
    ~TransportImpl() override = default;
    TransportImpl(const TransportImpl &) = delete;
    TransportImpl &operator=(const TransportImpl &) = delete;

    int SendPacket(int channel, const void *data, int length) override;
    void Reset() override {}
    uint32_t UnsentPacketCount() override;
    int SendRTCPPacket(int channel, const void *data, int length) override;
    int32_t SetSendEnabled(int32_t) override
    {
        return 0;
    }
    int32_t SetMaxPacketLength(uint32_t) override
    {
        return 0;
    }
    int32_t SendFir(int) override
    {
        return 0;
    }

    // Each replaces its (callback, user id) pair as one: a send running on
    // the engine's thread sees the old pair or the new one, never a mix.
    void SetPacketCallback(uint64_t userId, void *owner, VME_V_PKT_CALLBACK callback);
    void SetUnsentPacketCountCallback(uint64_t userId, void *owner, VME_V_UNSENT_PKT_COUNT_CALLBACK callback);

    uint64_t SlowSendCount() const;
    void *Owner() const;

    // Test seam: the millisecond clock the hand-over is timed with (null
    // restores the monotonic clock).
    static void SetClockForTest(int64_t (*clock)());

private:
    mutable std::mutex mutex_;
    void *owner_;
    VME_V_PKT_CALLBACK packetCallback_;
    VME_V_UNSENT_PKT_COUNT_CALLBACK unsentCallback_ = nullptr;
    uint64_t userId_;
    uint64_t unsentUserId_;
    // Written only by the thread that sends RTP packets.
    std::atomic<uint64_t> slowSends_{0};
};

#endif
