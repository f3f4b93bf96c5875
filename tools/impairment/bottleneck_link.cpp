// The bottleneck link: trace and schedule reading, and the queue's service.
#include "bottleneck_link.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "cli_options.h"
#include "impairment.h"

namespace impairment {

namespace {

// The command-line checkers' forms (tools/cli_options), without the
// reason: a link description's error names the whole part instead.
bool ParseUnsigned(const std::string &text, uint64_t max, uint64_t *value)
{
    std::string why;
    return cli::ParseUnsigned(text, 0, max, value, &why);
}

// The lower bound handed on is 0.0, so a caller that needs more than zero tests for that itself.
bool ParsePositive(const std::string &text, double max, double *value)
{
    std::string why;
    return cli::ParseDecimal(text, 0.0, max, value, &why);
}

std::vector<std::string> Split(const std::string &text, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    return parts;
}

// Works on a copy because nth_element reorders it. The rank is fraction times the count, rounded
// down: 0.50 of {10, 20, 30, 40} picks index 2 and gives 30, the upper of the two middle values.
// An empty list gives 0.
uint32_t Percentile(std::vector<uint32_t> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

void FillQueueFigures(const std::vector<uint32_t> &delaysMs, const std::vector<uint32_t> &audioDelaysMs,
                      LinkSecond *second)
{
    second->queueP50Ms = Percentile(delaysMs, 0.50);
    second->queueP95Ms = Percentile(delaysMs, 0.95);
    second->queueMaxMs = delaysMs.empty() ? 0 : *std::max_element(delaysMs.begin(), delaysMs.end());
    second->audioPackets = static_cast<uint32_t>(audioDelaysMs.size());
    second->audioQueueP50Ms = Percentile(audioDelaysMs, 0.50);
    second->audioQueueP95Ms = Percentile(audioDelaysMs, 0.95);
}

}  // namespace

bool ParseLinkTrace(const std::string &text, LinkTrace *trace, std::string *error)
{
    LinkTrace parsed;
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Must come before the blank-line test: a blank line of a CRLF text arrives here as a lone
        // carriage return.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        uint64_t ms = 0;
        if (!ParseUnsigned(line, UINT32_MAX, &ms)) {
            *error = "line " + std::to_string(number) + " is not a number of milliseconds: " + line;
            return false;
        }
        // Equal numbers pass, as they stand for several opportunities in one millisecond. A
        // falling one must not, because FirstOpportunityAtOrAfter runs a binary search that needs
        // ascending order.
        if (!parsed.opportunityMs.empty() && ms < parsed.opportunityMs.back()) {
            *error = "line " + std::to_string(number) + " goes back in time";
            return false;
        }
        parsed.opportunityMs.push_back(static_cast<uint32_t>(ms));
    }
    // Catches an empty trace as well as one that holds nothing but zeros. The period is a divisor
    // when the trace is played, so 0 must not get through.
    if (parsed.PeriodMs() == 0) {
        *error = "the trace has no opportunity after 0 ms";
        return false;
    }
    *trace = std::move(parsed);
    return true;
}

bool LoadLinkTrace(const std::string &path, LinkTrace *trace, std::string *error)
{
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (!ParseLinkTrace(text.str(), trace, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::string FormatLinkTrace(const LinkTrace &trace)
{
    std::string text;
    text.reserve(trace.opportunityMs.size() * 7);
    for (uint32_t ms : trace.opportunityMs) {
        text += std::to_string(ms);
        text += '\n';
    }
    return text;
}

// Credit left at the end of a segment carries into the next, so a change of rate loses no bytes.
// At 12 kbit/s, 1.5 bytes accrue per millisecond and opportunities fall at 1000 ms, 2000 ms and so
// on.
LinkTrace TraceFromRates(const std::vector<RateSegment> &segments)
{
    LinkTrace trace;
    double credit = 0;  // bytes accrued toward the next opportunity
    uint64_t startMs = 0;
    for (const RateSegment &segment : segments) {
        const double bytesPerMs = segment.kbps / 8.0;
        for (uint32_t ms = 0; ms < segment.durationMs; ++ms) {
            credit += bytesPerMs;
            // A loop, since one millisecond can fill several opportunities: 24,000 kbit/s accrues
            // 3,000 bytes and gives two with the same time.
            while (credit >= kOpportunityBytes) {
                credit -= kOpportunityBytes;
                trace.opportunityMs.push_back(static_cast<uint32_t>(startMs + ms + 1));
            }
        }
        startMs += segment.durationMs;
    }
    // A trace's period is its last line, so a schedule that ends in a
    // stretch without opportunities marks its length with one opportunity
    // at its very end (1,500 bytes more than the schedule in one period).
    if (!trace.opportunityMs.empty() && trace.opportunityMs.back() < startMs) {
        trace.opportunityMs.push_back(static_cast<uint32_t>(startMs));
    }
    return trace;
}

std::vector<RateSegment> SawtoothRates(double lowKbps, double highKbps, uint32_t periodMs, uint32_t stepMs,
                                       uint32_t totalMs)
{
    std::vector<RateSegment> segments;
    if (stepMs == 0 || periodMs < stepMs) {
        return segments;
    }
    const uint32_t steps = periodMs / stepMs;
    for (uint32_t at = 0; at < totalMs; at += stepMs) {
        const uint32_t inPeriod = (at % periodMs) / stepMs;
        // With periodMs 2000 and stepMs 500 the shares are 0, 1/3, 2/3 and 1, so a range of 100 to
        // 400 kbit/s runs 100, 200, 300, 400. A period of a single step would divide by zero and
        // stays at lowKbps instead.
        const double share = steps > 1 ? static_cast<double>(inPeriod) / static_cast<double>(steps - 1) : 0.0;
        segments.push_back(RateSegment{lowKbps + (highKbps - lowKbps) * share, std::min(stepMs, totalMs - at)});
    }
    return segments;
}

std::vector<RateSegment> RandomWalkRates(uint64_t seed, double lowKbps, double highKbps, uint32_t stepMs,
                                         uint32_t totalMs)
{
    std::vector<RateSegment> segments;
    if (stepMs == 0 || highKbps < lowKbps) {
        return segments;
    }
    // The impairment stage's generator: one seed, one walk on every
    // platform.
    Random random(seed);
    double rate = (lowKbps + highKbps) / 2;
    const double step = (highKbps - lowKbps) / 5;
    for (uint32_t at = 0; at < totalMs; at += stepMs) {
        segments.push_back(RateSegment{rate, std::min(stepMs, totalMs - at)});
        // Drawn after the segment is stored, so the walk opens at the middle of the range. The
        // factor lies in [-1, 1): between 1000 and 2000 kbit/s the walk opens at 1500 and moves by
        // up to 200 a step.
        rate = std::clamp(rate + (random.Uniform() * 2 - 1) * step, lowKbps, highKbps);
    }
    return segments;
}

namespace {

// "LOW-HIGH@VALUE" of the sawtooth and walk forms.
bool ParseRange(const std::string &text, double *low, double *high, double *value)
{
    const size_t dash = text.find('-');
    const size_t at = text.find('@');
    return dash != std::string::npos && at != std::string::npos && dash < at &&
           ParsePositive(text.substr(0, dash), 10000000.0, low) &&
           ParsePositive(text.substr(dash + 1, at - dash - 1), 10000000.0, high) &&
           ParsePositive(text.substr(at + 1), 1e18, value) && *low <= *high && *high > 0;
}

}  // namespace

// The first part picks the kind of link; the loop over the parts then reads the options and, for
// "rates:", the schedule, which the split at commas has cut up. A failure leaves *settings as it
// was.
bool ParseLinkDescription(const std::string &text, LinkSettings *settings, std::string *error)
{
    LinkSettings parsed;
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.empty() || parts[0].empty()) {
        *error = "empty link description";
        return false;
    }
    std::vector<RateSegment> segments;
    const std::string &head = parts[0];
    bool rates = false;
    if (head.rfind("const:", 0) == 0) {
        double kbps = 0;
        if (!ParsePositive(head.substr(6), 10000000.0, &kbps) || kbps <= 0) {
            *error = "const: takes a rate in kbit/s above 0: " + head;
            return false;
        }
        parsed.rateBps = static_cast<uint64_t>(std::llround(kbps * 1000.0));
    } else if (head.rfind("rates:", 0) == 0) {
        rates = true;
    } else if (head.rfind("sawtooth:", 0) == 0 || head.rfind("walk:", 0) == 0) {
        const bool saw = head[0] == 's';
        double low = 0;
        double high = 0;
        double value = 0;
        if (!ParseRange(head.substr(saw ? 9 : 5), &low, &high, &value) || (saw && value * 1000.0 < 1000.0)) {
            *error = saw ? "sawtooth: takes LOW-HIGH@SECONDS (kbit/s, a period of at least 1 s): " + head
                         : "walk: takes LOW-HIGH@SEED (kbit/s): " + head;
            return false;
        }
        segments = saw ? SawtoothRates(low, high, static_cast<uint32_t>(std::llround(value * 1000.0)), 500,
                                       static_cast<uint32_t>(std::llround(value * 1000.0)))
                       : RandomWalkRates(static_cast<uint64_t>(value), low, high, 500, 600000);
        rates = true;
    } else {
        // Text without a known prefix is taken as a file path, so a misspelt prefix shows up as a
        // file that cannot be read. The split at commas means that a path cannot contain one.
        auto trace = std::make_shared<LinkTrace>();
        if (!LoadLinkTrace(head, trace.get(), error)) {
            return false;
        }
        parsed.trace = std::move(trace);
    }
    // Taken before the loop, which fills segments itself for "rates:". It is true for the sawtooth
    // and the walk, whose schedule is complete and may be followed by options alone.
    const bool scheduleGiven = rates && !segments.empty();
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = i == 0 && rates ? parts[0].substr(6) : parts[i];
        if (i == 0 && (!rates || scheduleGiven)) {
            continue;
        }
        const size_t eq = part.find('=');
        if (eq != std::string::npos) {
            const std::string key = part.substr(0, eq);
            uint64_t value = 0;
            // With less than 1500, a 1,500-byte packet would be dropped even by an empty queue. A
            // bad value falls through to the error below, since its key is not "delay".
            if (key == "buffer" && ParseUnsigned(part.substr(eq + 1), 1ull << 32, &value) && value >= 1500) {
                parsed.bufferBytes = value;
            } else if (key == "delay" && ParseUnsigned(part.substr(eq + 1), 10000, &value)) {
                parsed.baseDelayMs = static_cast<uint32_t>(value);
            } else {
                *error = "bad link option " + part + " (buffer=BYTES of at least 1500, delay=MS up to 10000)";
                return false;
            }
            continue;
        }
        const size_t at = part.find('@');
        RateSegment segment;
        double seconds = 0;
        if (!rates || scheduleGiven || at == std::string::npos || !ParsePositive(part.substr(0, at), 10000000.0, &segment.kbps) ||
            !ParsePositive(part.substr(at + 1), 86400.0, &seconds) || seconds * 1000.0 < 1.0) {
            *error = "bad link part " + part + " (rates: takes KBPS@SECONDS,...)";
            return false;
        }
        segment.durationMs = static_cast<uint32_t>(std::llround(seconds * 1000.0));
        segments.push_back(segment);
    }
    if (rates) {
        auto trace = std::make_shared<LinkTrace>(TraceFromRates(segments));
        if (trace->PeriodMs() == 0) {
            *error = "the schedule carries nothing: " + text;
            return false;
        }
        parsed.trace = std::move(trace);
    }
    *settings = std::move(parsed);
    return true;
}

BottleneckLink::BottleneckLink(const LinkSettings &settings) : settings_(settings) {}

// The index counts on through the repeats. With the trace {10, 20}, index 3 is the second
// opportunity of the second round: one period of 20 plus 20 is 40 ms.
uint64_t BottleneckLink::OpportunityUs(uint64_t index) const
{
    const std::vector<uint32_t> &ms = settings_.trace->opportunityMs;
    const uint64_t n = ms.size();
    return (index / n * settings_.trace->PeriodMs() + ms[index % n]) * 1000u;
}

uint64_t BottleneckLink::FirstOpportunityAtOrAfter(uint64_t us) const
{
    const std::vector<uint32_t> &ms = settings_.trace->opportunityMs;
    const uint64_t period = settings_.trace->PeriodMs();
    // Rounded up, since an opportunity at 10 ms is already gone at 10,001 us.
    const uint64_t atMs = (us + 999) / 1000;
    uint64_t cycle = atMs / period;
    uint64_t offset = atMs % period;
    // With {10, 20}, 20 ms gives cycle 1 and offset 0. Stepping back to cycle 0 and offset 20
    // finds index 1, which is due at 20 ms; without it the answer would be index 2, at 30 ms.
    if (offset == 0 && cycle > 0) {
        // The last opportunities of a period lie at its very end, the same
        // time as the next period's start.
        --cycle;
        offset = period;
    }
    const auto found = std::lower_bound(ms.begin(), ms.end(), static_cast<uint32_t>(offset));
    return cycle * ms.size() + static_cast<uint64_t>(found - ms.begin());
}

// A packet may span several opportunities, and one opportunity may carry several packets. Take two
// packets of 1,000 bytes offered together at the start of {10, 20}: the first leaves at 10 ms with
// 500 bytes of credit over, and the second uses those and 500 more at 20 ms, when it leaves.
uint64_t BottleneckLink::ServeFromTrace(size_t bytes, uint64_t nowUs)
{
    // The trace starts with the link's first packet.
    if (tailUs_ < nowUs) {
        // The queue ran empty: what was left of an opportunity in the past
        // is gone, and the packet waits for the next one.
        creditLeft_ = 0;
        nextOpportunity_ = FirstOpportunityAtOrAfter(nowUs - startUs_);
    }
    uint64_t departUs = tailUs_;
    size_t need = bytes;
    while (need > 0) {
        if (creditLeft_ == 0) {
            departUs = startUs_ + OpportunityUs(nextOpportunity_++);
            creditLeft_ = kOpportunityBytes;
        }
        const size_t used = std::min<size_t>(need, creditLeft_);
        creditLeft_ -= static_cast<uint32_t>(used);
        need -= used;
    }
    return departUs;
}

// Departure times do not fall from one packet to the next, so those that have left are at the
// front. They are removed for good, so nowUs must not go back between calls.
uint64_t BottleneckLink::QueuedBytes(uint64_t nowUs)
{
    while (!queue_.empty() && queue_.front().departUs <= nowUs) {
        queuedBytes_ -= queue_.front().bytes;
        queue_.pop_front();
    }
    return queuedBytes_;
}

// The start counts and the end does not, so an opportunity on the boundary of two seconds belongs
// to the later one alone. At a constant 1 Mbit/s, one second gives 125,000 bytes.
uint64_t BottleneckLink::CapacityBytes(uint64_t fromUs, uint64_t toUs) const
{
    if (settings_.trace) {
        return (FirstOpportunityAtOrAfter(toUs - startUs_) - FirstOpportunityAtOrAfter(fromUs - startUs_)) *
               kOpportunityBytes;
    }
    return settings_.rateBps * (toUs - fromUs) / 8000000u;
}

// The delay lists hold the newest second's packets, so this must run before the next second is
// appended; it empties them for that one.
void BottleneckLink::CloseSecond(size_t index)
{
    LinkSecond &second = seconds_[index];
    FillQueueFigures(delaysMs_, audioDelaysMs_, &second);
    const uint64_t fromUs = startUs_ + index * 1000000u;
    second.capacityBytes = CapacityBytes(fromUs, fromUs + 1000000u);
    delaysMs_.clear();
    audioDelaysMs_.clear();
}

LinkSecond &BottleneckLink::SecondOf(uint64_t nowUs)
{
    if (!started_) {
        started_ = true;
        startUs_ = nowUs;
    }
    const size_t index = static_cast<size_t>((std::max(nowUs, startUs_) - startUs_) / 1000000u);
    // Seconds without offers are added and closed too, so an index is the number of whole seconds
    // since the start: an offer 3.1 s after the first closes seconds 0 to 2 and opens 3.
    while (seconds_.size() <= index) {
        if (!seconds_.empty()) {
            CloseSecond(seconds_.size() - 1);
        }
        seconds_.emplace_back();
    }
    return seconds_[index];
}

std::optional<uint64_t> BottleneckLink::Offer(size_t bytes, uint64_t nowUs, bool audio)
{
    // Comes first because it sets startUs_ on the first packet, and ServeFromTrace measures from
    // that.
    LinkSecond &second = SecondOf(nowUs);
    second.offeredBytes += bytes;
    // A packet enters whole or not at all: with 149,000 of 150,000 bytes taken, 1,000 still fit
    // and 1,500 are dropped. An inactive link drops everything here, which also keeps a rate of 0
    // out of the division below.
    if (!settings_.Active() || QueuedBytes(nowUs) + bytes > settings_.bufferBytes) {
        second.droppedBytes += bytes;
        return std::nullopt;
    }
    uint64_t departUs = 0;
    if (settings_.trace) {
        departUs = ServeFromTrace(bytes, nowUs);
    } else {
        // Service starts when the packet before has left, or at once on an idle link; 1,500 bytes
        // at 1 Mbit/s then take 12,000 us.
        departUs = std::max(nowUs, tailUs_) + static_cast<uint64_t>(bytes) * 8000000u / settings_.rateBps;
    }
    tailUs_ = departUs;
    queue_.push_back(InQueue{departUs, bytes});
    queuedBytes_ += bytes;
    second.deliveredBytes += bytes;
    ++second.packets;
    // Includes the packet's own service time, so it can be above 0 in an empty queue.
    const auto queuedMs = static_cast<uint32_t>(std::min<uint64_t>((departUs - nowUs) / 1000u, UINT32_MAX));
    delaysMs_.push_back(queuedMs);
    if (audio) {
        audioDelaysMs_.push_back(queuedMs);
    }
    // The base delay stays out of tailUs_, so it neither holds up later packets nor shows in the
    // queue figures.
    return departUs + static_cast<uint64_t>(settings_.baseDelayMs) * 1000u;
}

std::vector<LinkSecond> BottleneckLink::Seconds(uint64_t nowUs)
{
    // Asking before the first offer must not start the clock, as SecondOf would.
    if (!started_) {
        return {};
    }
    (void)SecondOf(nowUs);
    // The open second is completed in a copy: its delay lists stay in place for later offers, and
    // a repeated call counts nothing twice.
    std::vector<LinkSecond> copy = seconds_;
    LinkSecond &open = copy.back();
    FillQueueFigures(delaysMs_, audioDelaysMs_, &open);
    const uint64_t fromUs = startUs_ + (copy.size() - 1) * 1000000u;
    // Covers the time up to nowUs alone; the max keeps the unsigned difference from wrapping when
    // nowUs lies before the open second.
    open.capacityBytes = CapacityBytes(fromUs, std::max(nowUs, fromUs));
    return copy;
}

}  // namespace impairment
