// A bottleneck link: a drop-tail queue limited in bytes, served at a
// constant rate or at the delivery opportunities of a trace, then a fixed
// base delay. A trace holds one line per 1,500-byte delivery opportunity,
// played from the link's first packet on,
// in milliseconds from its start (several lines with one number: several
// opportunities in that millisecond) and repeats at its end, as cellular
// link recordings are commonly kept. The link is FIFO and its opportunities
// are known in advance, so a packet's departure is fixed when it is
// offered. Time is passed in by the caller (microseconds of any monotonic
// clock), so tests drive it without sleeping. Per second of offer time the
// link keeps its capacity, what was offered, delivered and dropped, and the
// queue delay of the packets that entered.
#ifndef DODADA_TOOLS_IMPAIRMENT_BOTTLENECK_LINK_H
#define DODADA_TOOLS_IMPAIRMENT_BOTTLENECK_LINK_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace impairment {

constexpr uint32_t kOpportunityBytes = 1500;

struct LinkTrace {
    std::vector<uint32_t> opportunityMs;  // ascending; the last is the period
    uint32_t PeriodMs() const { return opportunityMs.empty() ? 0 : opportunityMs.back(); }
};

// Reads a trace (one number a line; blank lines and lines starting with #
// are skipped). False, with the reason, on a line that is not a number, a
// number smaller than the one before, or a trace whose period is 0.
bool ParseLinkTrace(const std::string &text, LinkTrace *trace, std::string *error);
bool LoadLinkTrace(const std::string &path, LinkTrace *trace, std::string *error);
std::string FormatLinkTrace(const LinkTrace &trace);

// A piece of a rate schedule: kbps for durationMs.
struct RateSegment {
    double kbps = 0;
    uint32_t durationMs = 0;
};
// The opportunities that carry the schedule (credit accrues at each
// segment's rate, and an opportunity is due each time 1,500 bytes have
// accrued), over the schedule's whole length. Empty when the schedule is.
LinkTrace TraceFromRates(const std::vector<RateSegment> &segments);
// Schedules of a changing link over totalMs: a sawtooth that climbs from
// lowKbps to highKbps over each period and falls back at once, in steps of
// stepMs; and a seeded random walk between lowKbps and highKbps, a step
// of at most a fifth of the range every stepMs.
std::vector<RateSegment> SawtoothRates(double lowKbps, double highKbps, uint32_t periodMs, uint32_t stepMs,
                                       uint32_t totalMs);
std::vector<RateSegment> RandomWalkRates(uint64_t seed, double lowKbps, double highKbps, uint32_t stepMs,
                                         uint32_t totalMs);

struct LinkSettings {
    std::shared_ptr<const LinkTrace> trace;  // served by the trace when set
    uint64_t rateBps = 0;                    // else at this constant rate
    uint64_t bufferBytes = 150000;           // drop-tail limit of the queue
    uint32_t baseDelayMs = 20;               // after the queue
    bool Active() const { return (trace && trace->PeriodMs() > 0) || rateBps > 0; }
};

// A link description from the command line: "const:KBPS", a schedule
// "rates:KBPS@SECONDS,KBPS@SECONDS,..." (repeating at its end),
// "sawtooth:LOW-HIGH@SECONDS" (one period of 500 ms steps, repeating),
// "walk:LOW-HIGH@SEED" (a random walk of 500 ms steps over 10 minutes,
// repeating), or the path of a trace file; optionally followed by
// ",buffer=BYTES" and ",delay=MS". False, with the reason, when it is
// none of these.
bool ParseLinkDescription(const std::string &text, LinkSettings *settings, std::string *error);

struct LinkSecond {
    uint64_t capacityBytes = 0;   // what the link could carry in this second
    uint64_t offeredBytes = 0;
    uint64_t deliveredBytes = 0;  // offered in this second and not dropped
    uint64_t droppedBytes = 0;
    uint32_t packets = 0;         // entered the queue
    uint32_t queueP50Ms = 0;      // queue delay of the packets that entered
    uint32_t queueP95Ms = 0;
    uint32_t queueMaxMs = 0;
    // The same for the packets marked as audio alone: what a voice stream
    // waits behind the rest (its jitter on the link is their spread).
    uint32_t audioPackets = 0;
    uint32_t audioQueueP50Ms = 0;
    uint32_t audioQueueP95Ms = 0;
};

class BottleneckLink {
public:
    explicit BottleneckLink(const LinkSettings &settings);
    // When a packet of the given size offered at nowUs leaves the far end
    // (queue, service and base delay); none when the queue has no room.
    // An audio packet's queue delay is also counted in the audio figures.
    std::optional<uint64_t> Offer(size_t bytes, uint64_t nowUs, bool audio = false);
    // Bytes in the queue (served or not yet left the link's server) at nowUs.
    uint64_t QueuedBytes(uint64_t nowUs);
    // The seconds from the first offer up to the one holding nowUs; the
    // current second's figures so far.
    std::vector<LinkSecond> Seconds(uint64_t nowUs);
    const LinkSettings &Config() const { return settings_; }

private:
    // In the trace's time: from the link's first packet.
    uint64_t OpportunityUs(uint64_t index) const;
    uint64_t FirstOpportunityAtOrAfter(uint64_t us) const;
    uint64_t ServeFromTrace(size_t bytes, uint64_t nowUs);
    LinkSecond &SecondOf(uint64_t nowUs);
    void CloseSecond(size_t index);
    uint64_t CapacityBytes(uint64_t fromUs, uint64_t toUs) const;

    LinkSettings settings_;
    // The queue's tail: when its last packet leaves the server, and (trace)
    // the next opportunity and what is left of the one in use.
    uint64_t tailUs_ = 0;
    uint64_t nextOpportunity_ = 0;
    uint32_t creditLeft_ = 0;
    struct InQueue {
        uint64_t departUs;
        size_t bytes;
    };
    std::deque<InQueue> queue_;
    uint64_t queuedBytes_ = 0;
    bool started_ = false;
    uint64_t startUs_ = 0;
    std::vector<LinkSecond> seconds_;
    std::vector<uint32_t> delaysMs_;  // of the open second
    std::vector<uint32_t> audioDelaysMs_;
};

}  // namespace impairment

#endif
