// Test helper: packets one channel's send transport is handed reach another
// channel through a thread of the test, as a network would hand them in.
// An optional rule drops RTP packets by their order, another rewrites them
// (by their order) on the way, and the count of RTP packets handed in can
// be waited for.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_WIRE_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_WIRE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "audio_engine/api/vme_api_channel.h"

namespace vme_test {

class Wire {
public:
    // drop(n) is asked for the n-th RTP packet (from 0): true drops it;
    // rewrite(n, bytes) may change the n-th RTP packet that is not dropped.
    explicit Wire(int32_t receiver, std::function<bool(uint32_t)> drop = nullptr,
                  std::function<void(uint32_t, std::vector<uint8_t> &)> rewrite = nullptr)
        : receiver_(receiver), drop_(std::move(drop)), rewrite_(std::move(rewrite)), thread_([this] { Deliver(); })
    {
    }
    ~Wire()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            running_ = false;
        }
        wake_.notify_all();
        thread_.join();
    }
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;

    static int32_t Send(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *wire = static_cast<Wire *>(user);
        {
            std::lock_guard<std::mutex> guard(wire->lock_);
            const uint32_t n = type == 0 ? wire->rtpSeen_++ : 0;
            if (type == 0 && wire->drop_ != nullptr && wire->drop_(n)) {
                return 0;
            }
            wire->queue_.push_back({std::vector<uint8_t>(data, data + length), type});
            if (type == 0 && wire->rewrite_ != nullptr) {
                wire->rewrite_(n, wire->queue_.back().bytes);
            }
        }
        wire->wake_.notify_all();
        return 0;
    }
    static int32_t Drop(void *, int32_t, const uint8_t *, uint32_t, int32_t) { return 0; }

    // Waits (bounded) until count RTP packets were handed to the receiver.
    bool WaitDelivered(uint32_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> guard(lock_);
        return delivered_cv_.wait_for(guard, limit, [&] { return rtpDelivered_ >= count; });
    }

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        int32_t type;
    };
    void Deliver()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (true) {
            wake_.wait(guard, [this] { return !running_ || !queue_.empty(); });
            if (!running_) {
                return;
            }
            Packet packet = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            (void)VME_PacketRecvEX(receiver_, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                                   static_cast<uint32_t>(packet.type));
            guard.lock();
            if (packet.type == 0) {
                ++rtpDelivered_;
                delivered_cv_.notify_all();
            }
        }
    }
    int32_t receiver_;
    std::function<bool(uint32_t)> drop_;
    std::function<void(uint32_t, std::vector<uint8_t> &)> rewrite_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable delivered_cv_;
    std::deque<Packet> queue_;
    uint32_t rtpSeen_ = 0;
    uint32_t rtpDelivered_ = 0;
    bool running_ = true;
    std::thread thread_;
};

// A one-way call over wire: sender sends (Opus 16 kHz, payload type 96),
// receiver (data type 1, sending nothing) listens and plays out.
inline void StartOneWayCall(int32_t sender, int32_t receiver, Wire &wire)
{
    VME_CODEC_PARAMS_STRU codec {};
    (void)VME_GetCodecInfor(0, &codec, nullptr);
    codec.iPayloadType = 96;
    codec.iSampleFreq = 16000;
    codec.iChannels = 1;
    codec.iPacketSize = 320;
    ASSERT_EQ(VME_SetChannelDataType(receiver, 1), 0);
    ASSERT_EQ(VME_SetSendTransport(sender, &Wire::Send, &wire), 0);
    ASSERT_EQ(VME_SetSendTransport(receiver, &Wire::Drop, nullptr), 0);
    ASSERT_EQ(VME_SetRecvPayloadType(receiver, &codec), 0);
    ASSERT_EQ(VME_StartListen(receiver), 0);
    ASSERT_EQ(VME_StartPlayout(receiver), 0);
    ASSERT_EQ(VME_StartSend(sender), 0);
}

}  // namespace vme_test

#endif
