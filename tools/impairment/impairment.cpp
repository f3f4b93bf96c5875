/*
 * Settles a packet's fate and release time from seeded draws and the state of the link it crosses.
 * An offered packet first faces burst loss, then independent loss, then the bottleneck link or,
 * without one, the plain bandwidth cap if set; delay, jitter and reordering are added for those
 * that survive. A packet lost to a draw therefore takes no room in the queue. The generator, the
 * burst flag and the link's backlog carry over from packet to packet, so packets must be offered
 * in time order.
 */
#include "impairment.h"

#include <algorithm>
#include <cstdint>

namespace impairment {

namespace {

bool Rate(double value)
{
    return value >= 0.0 && value <= 1.0;
}

}  // namespace

bool Valid(const Settings &settings)
{
    return Rate(settings.lossRate) && Rate(settings.burstStartRate) && Rate(settings.reorderRate) &&
           (settings.burstStartRate == 0.0 || settings.burstMeanLength >= 1.0);
}

Settings CappedLink(uint64_t bandwidthBps)
{
    Settings settings;
    settings.bandwidthBps = bandwidthBps;
    // Rounded up to whole milliseconds: at 3 Mbit/s the buffer drains in 53.3 ms, which gives 54.
    const uint64_t drainMs = bandwidthBps == 0 ? 0 : (kLinkBufferBytes * 8u * 1000u + bandwidthBps - 1) / bandwidthBps;
    settings.queueLimitMs = static_cast<uint32_t>(std::clamp<uint64_t>(drainMs, 1, UINT32_MAX));
    return settings;
}

uint64_t Random::Next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::Uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53, so the result
    // stays below 1.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

Stage::Stage(const Settings &settings, uint64_t seed) : settings_(settings), random_(seed)
{
    if (settings_.link.Active()) {
        link_.emplace(settings_.link);
    }
}

std::vector<LinkSecond> Stage::LinkSeconds(uint64_t nowUs)
{
    return link_ ? link_->Seconds(nowUs) : std::vector<LinkSecond>{};
}

Decision Stage::Offer(size_t bytes, uint64_t nowUs, bool audio)
{
    ++counters_.offered;
    Decision decision;
    // Every draw is made for every packet, whatever the outcome, so that one
    // seed gives one pattern even when settings change what a draw means.
    const double startDraw = random_.Uniform();
    const double endDraw = random_.Uniform();
    const double lossDraw = random_.Uniform();
    const double jitterDraw = random_.Uniform();
    const double reorderDraw = random_.Uniform();

    // Loss bursts: a burst starts with burstStartRate and ends after each
    // lost packet with chance 1/mean, so its length is geometric with that
    // mean.
    if (!inBurst_ && settings_.burstStartRate > 0.0 && startDraw < settings_.burstStartRate) {
        inBurst_ = true;
    }
    if (inBurst_) {
        // A mean of 4 ends the burst on draws below 0.25. A mean of 1 ends it at its first packet,
        // since a draw is below 1.
        if (endDraw * settings_.burstMeanLength < 1.0) {
            inBurst_ = false;
        }
        ++counters_.burstLost;
        decision.fate = Fate::kBurstLost;
        return decision;
    }
    if (lossDraw < settings_.lossRate) {
        ++counters_.lost;
        decision.fate = Fate::kLost;
        return decision;
    }
    uint64_t leaveUs = nowUs;
    if (link_) {
        const std::optional<uint64_t> departUs = link_->Offer(bytes, nowUs, audio);
        if (!departUs) {
            ++counters_.queueDropped;
            decision.fate = Fate::kQueueFull;
            return decision;
        }
        leaveUs = *departUs;
    } else if (settings_.bandwidthBps > 0) {
        const uint64_t startUs = std::max(nowUs, linkFreeUs_);
        // Compares the wait before service starts, without the packet's own sending time; a wait
        // equal to the limit still passes.
        if (startUs - nowUs > static_cast<uint64_t>(settings_.queueLimitMs) * 1000u) {
            ++counters_.queueDropped;
            decision.fate = Fate::kQueueFull;
            return decision;
        }
        linkFreeUs_ = startUs + (static_cast<uint64_t>(bytes) * 8u * 1000000u) / settings_.bandwidthBps;
        leaveUs = linkFreeUs_;
    }
    leaveUs += static_cast<uint64_t>(settings_.delayMs) * 1000u;
    // Added after the link and not to linkFreeUs_, so a later packet can be released before an
    // earlier one.
    leaveUs += static_cast<uint64_t>(jitterDraw * settings_.jitterMs * 1000.0);
    if (reorderDraw < settings_.reorderRate) {
        leaveUs += static_cast<uint64_t>(settings_.reorderGapMs) * 1000u;
    }
    ++counters_.delivered;
    decision.releaseUs = leaveUs;
    return decision;
}

}  // namespace impairment
