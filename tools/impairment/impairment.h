// Seeded network impairment. A Stage decides, packet by packet, whether a
// packet is lost and when it leaves; a DelayQueue holds packets until then.
// Time is passed in by the caller (microseconds of any monotonic clock), so
// tests drive it without sleeping, and one seed always gives one pattern.
#ifndef DODADA_TOOLS_IMPAIRMENT_H
#define DODADA_TOOLS_IMPAIRMENT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <vector>

#include "bottleneck_link.h"

namespace impairment {

struct Settings {
    double lossRate = 0.0;         // independent loss, 0..1
    double burstStartRate = 0.0;   // chance per packet that a loss burst starts, 0..1
    double burstMeanLength = 0.0;  // mean packets lost in a row once a burst started
    uint32_t delayMs = 0;          // fixed one-way delay
    uint32_t jitterMs = 0;         // extra delay drawn evenly from 0..jitterMs
    double reorderRate = 0.0;      // chance that a packet is held back by reorderGapMs
    uint32_t reorderGapMs = 20;
    uint64_t bandwidthBps = 0;    // link rate in bits per second; 0 = no cap
    uint32_t queueLimitMs = 200;  // backlog beyond which a capped link drops
    // A bottleneck link (bottleneck_link.h) in place of the bandwidth cap:
    // a queue limited in bytes served by a trace or a constant rate, with
    // its base delay; loss, delay and jitter above come on top of it.
    LinkSettings link;

    bool Active() const
    {
        return lossRate > 0 || burstStartRate > 0 || delayMs > 0 || jitterMs > 0 || reorderRate > 0 ||
               bandwidthBps > 0 || link.Active();
    }
};

// False (with nothing changed) when a value is out of range.
bool Valid(const Settings &settings);

// The buffer of a capped link, in bytes. A router's or modem's queue holds
// packets, not time: at a low rate the same buffer holds seconds, so the
// delay through a narrow link grows well before it starts dropping.
constexpr uint64_t kLinkBufferBytes = 20000;

// A link of bandwidthBps (more than 0) with a drop-tail buffer of
// kLinkBufferBytes: its queue limit is the time that buffer takes to drain
// (800 ms at 200 kbit/s, 80 ms at 2 Mbit/s), at least 1 ms.
Settings CappedLink(uint64_t bandwidthBps);

enum class Fate { kDeliver, kLost, kBurstLost, kQueueFull };

struct Decision {
    Fate fate = Fate::kDeliver;
    uint64_t releaseUs = 0;  // when the packet leaves (kDeliver only)
};

struct Counters {
    uint64_t offered = 0;
    uint64_t delivered = 0;
    uint64_t lost = 0;
    uint64_t burstLost = 0;
    uint64_t queueDropped = 0;
};

// Small, fast, seedable generator (SplitMix64): the same seed gives the same
// sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Uniform();  // [0, 1)

private:
    uint64_t state_;
};

class Stage {
public:
    Stage(const Settings &settings, uint64_t seed);
    // Decides the fate of a packet of the given size offered at nowUs
    // (an audio packet's wait in the link is counted apart as well).
    Decision Offer(size_t bytes, uint64_t nowUs, bool audio = false);
    const Counters &Count() const { return counters_; }
    const Settings &Config() const { return settings_; }
    // The bottleneck link's seconds up to nowUs (none without a link).
    std::vector<LinkSecond> LinkSeconds(uint64_t nowUs);

private:
    Settings settings_;
    Random random_;
    std::optional<BottleneckLink> link_;
    bool inBurst_ = false;
    uint64_t linkFreeUs_ = 0;
    Counters counters_;
};

// Packets waiting for their release time, in release order (ties in the
// order they came).
template <typename Item>
class DelayQueue {
public:
    void Push(uint64_t releaseUs, Item item) { heap_.push(Entry{releaseUs, order_++, std::move(item)}); }
    std::optional<uint64_t> NextReleaseUs() const
    {
        if (heap_.empty()) {
            return std::nullopt;
        }
        return heap_.top().releaseUs;
    }
    // Every item due at nowUs, in release order.
    std::vector<Item> PopDue(uint64_t nowUs)
    {
        std::vector<Item> due;
        while (!heap_.empty() && heap_.top().releaseUs <= nowUs) {
            due.push_back(std::move(const_cast<Entry &>(heap_.top()).item));
            heap_.pop();
        }
        return due;
    }
    size_t Size() const { return heap_.size(); }

private:
    struct Entry {
        uint64_t releaseUs;
        uint64_t order;
        Item item;
        bool operator>(const Entry &other) const
        {
            return releaseUs != other.releaseUs ? releaseUs > other.releaseUs : order > other.order;
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    uint64_t order_ = 0;
};

}  // namespace impairment

#endif
