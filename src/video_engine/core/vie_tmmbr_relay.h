// The TMMBR relays of one engine: the network side calls a plain function
// with a user id and a rate, the application wants its message callback
// with its own user id. One relay per channel and direction is made on first
// registration and kept for the engine's life (the network side may call it
// while it is replaced, or while the channels are deleted at engine
// destruction); a new registration only changes its target.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_TMMBR_RELAY_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_TMMBR_RELAY_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "video_engine/common/vie_interfaces.h"

namespace vme_engine {

class ViETmmbrRelays {
public:
    // Messages to the application: a TMMBR received (408) or sent (409),
    // whose data is the 32-bit rate.
    static constexpr int32_t kMsgRecvTmmbr = 408;
    static constexpr int32_t kMsgSendTmmbr = 409;

    // The relay of channel and direction, pointed at the application's
    // callback; its address is the user id the network side is given.
    uint64_t Relay(int32_t channel, bool sender, uint64_t userId, ChannelMsgCallback callback)
    {
        Target *target = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            std::unique_ptr<Target> &slot = targets_[{channel, sender}];
            if (slot == nullptr) {
                slot = std::make_unique<Target>();
                slot->message = sender ? kMsgSendTmmbr : kMsgRecvTmmbr;
            }
            target = slot.get();
        }
        target->userId.store(userId);
        target->callback.store(callback);
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target));
    }

    // The function the network side calls with the relay's id.
    static void Deliver(uint64_t relay, uint32_t rate)
    {
        const auto *target = reinterpret_cast<const Target *>(static_cast<uintptr_t>(relay));
        const ChannelMsgCallback callback = target->callback.load();
        if (callback != nullptr) {
            callback(target->userId.load(), target->message, &rate);
        }
    }

private:
    struct Target {
        std::atomic<uint64_t> userId{0};
        std::atomic<ChannelMsgCallback> callback{nullptr};
        int32_t message = 0;
    };
    std::mutex lock_;
    std::map<std::pair<int32_t, bool>, std::unique_ptr<Target>> targets_;
};

}  // namespace vme_engine

#endif
