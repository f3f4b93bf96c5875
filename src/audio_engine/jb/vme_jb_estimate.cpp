// Jitter-buffer delay estimator.
#include "audio_engine/jb/vme_jb_estimate.h"

#include <initializer_list>

#include "audio_engine/jb/vme_jb_configure.h"
#include "audio_engine/log/vme_log.h"
#include "support/securec.h"

namespace {

constexpr int32_t kOne = 1 << 30;            // 1.0 in Q30
constexpr int32_t kTail = 53687091;          // 0.05 in Q30
constexpr int32_t kForgetLimit = 32748;      // Q15
// The last histogram bin, VME_JB_HIST_BINS - 1; longer gaps are gathered there.
constexpr int32_t kMaxIat = 64;
constexpr int32_t kLongPeriodLimit = 40000;  // ms
constexpr int32_t kInitialPacketLength = 20;
constexpr int32_t kInitialJitter = 40;
constexpr int32_t kInitialTargetLevel = 2;
constexpr int32_t kInitialMaxPeakPeriod = 10000;
constexpr int32_t kNoPeakDelay = -32767;
// How long a peak's top holds the target up. The peaks of a layer are kept
// while they recur (up to twice their longest period: 80 s on the long
// layer), and the highest top of them all used to set the target for that
// whole time, so one spike of a queue that has long drained held the
// playout delay at its height for the rest of a call whose spikes came
// back now and then. Only the tops of the last kPeakHoldMs count; without
// one the target adapts as if no peak were found.
constexpr int32_t kPeakHoldMs = 8000;

// Appends a peak as the newest; a full layer first shifts out its oldest, which keeps the
// oldest-first order that the Query's age count relies on.
void AddPeak(VME_JB_PEAK_LAYER_STRU &layer, int32_t period, int32_t height, int32_t top)
{
    if (layer.lCount == VME_JB_MAX_PEAKS) {
        for (int32_t i = 1; i < VME_JB_MAX_PEAKS; ++i) {
            layer.astPeak[i - 1] = layer.astPeak[i];
        }
        layer.lCount--;
    }
    layer.astPeak[layer.lCount++] = VME_JB_PEAK_STRU{period, height, top};
}

// Decides by the time since the layer's last peak. With a limit of 10000 ms, a peak after 4000 is
// stored with that period, one after 15000 only restarts the counter, and one after 25000 clears
// the layer and leaves it idle, so the next peak starts afresh.
void StorePeak(VME_JB_PEAK_LAYER_STRU &layer, int32_t limit, int32_t rise, int32_t top)
{
    if (layer.lCounter < 0) {
        layer.lCounter = 0;
        // The first peak has no predecessor to measure from, so its period is -1.
        AddPeak(layer, -1, rise, top);
    } else if (layer.lCounter > 2 * limit) {
        layer = VME_JB_PEAK_LAYER_STRU{};
        layer.lCounter = -1;
    } else if (layer.lCounter > limit) {
        layer.lCounter = 0;
    } else {
        AddPeak(layer, layer.lCounter, rise, top);
        layer.lCounter = 0;
    }
}

// Peaks count as recurring with two or more held and no more than twice the longest period passed
// since the last. With periods -1 and 3000 the flag holds up to 6000 ms; it is refreshed per
// packet, not per tick.
void UpdateFound(VME_JB_PEAK_LAYER_STRU &layer)
{
    int32_t longest = -1;
    for (int32_t i = 0; i < layer.lCount; ++i) {
        longest = layer.astPeak[i].lPeriod > longest ? layer.astPeak[i].lPeriod : longest;
    }
    layer.iPeakFound = layer.lCount >= 2 && layer.lCounter <= 2 * longest ? 1 : 0;
}

// Ages every bin by lForget, gives the freed weight to bin iat and derives the target level. The
// index must lie in 0..kMaxIat; UpdateIat clamps it.
void UpdateHistogram(VME_JB_DELAY_ESTIMATE_STRU &e, int32_t iat)
{
    int64_t sum = 0;
    for (int32_t &bin : e.alHistogram) {
        bin = static_cast<int32_t>((static_cast<int64_t>(bin) * e.lForget) >> 15);
    }
    // The Q15 complement moved to Q30. On the first update lForget is 0, so the old bins are wiped
    // and this bin gets the whole 1.0; that is why a reset need not clear the histogram.
    e.alHistogram[iat] += kOne - (e.lForget << 15);
    for (int32_t bin : e.alHistogram) {
        sum += bin;
    }
    // Rounding leaves the total off 1.0: spread the difference from bin 0
    // upwards, each bin giving at most 1/16 of itself.
    int64_t diff = static_cast<int64_t>(kOne) - sum;
    for (int32_t k = 0; k < VME_JB_HIST_BINS && diff != 0; ++k) {
        int64_t part = e.alHistogram[k] >> 4;
        int64_t correction = diff > 0 ? (diff < part ? diff : part) : (-diff < part ? diff : -part);
        e.alHistogram[k] += static_cast<int32_t>(correction);
        diff -= correction;
    }
    // Closes a quarter of the distance to the limit per packet (0, 8187, 14327, ...), so early
    // packets shape the histogram quickly and later ones weigh little.
    e.lForget += (kForgetLimit - e.lForget) >> 2;
    int64_t rest = static_cast<int64_t>(kOne) - e.alHistogram[0];
    int32_t level = 1;
    // Finds the lowest level, at least 1, with no more than 5 % of the weight above it. With bins
    // 0.5, 0.4, 0.07 and 0.03 the rest is 0.1 at level 1 and 0.03 at level 2, so the level is 2.
    for (;; ++level) {
        rest -= e.alHistogram[level];
        if (rest <= kTail || level == kMaxIat) {
            break;
        }
    }
    e.lTargetLevel = level;
}

// Turns the arrival gap in lIat (ms) into whole packet lengths and feeds the histogram. The rate
// must not be zero; the caller checks it.
void UpdateIat(VME_JB_DELAY_ESTIMATE_STRU &e, uint16_t seq, uint32_t ts, uint32_t rate)
{
    int32_t seqStep = VME_JB_SeqDiff(seq, static_cast<uint16_t>(e.ulLastSeq));
    int32_t tsStep = static_cast<int32_t>(ts - e.ulLastTs);
    int32_t length = e.lPacketLength;
    // Only a forward step in both numbers yields a length: 640 samples over 2 packets at 16000 Hz
    // give 20 ms. A reordered packet keeps the previous length.
    if (tsStep > 0 && seqStep > 0) {
        length = static_cast<int32_t>((static_cast<int64_t>(tsStep / seqStep) * 1000) / rate);
    }
    if (length > 0) {
        e.lPacketLength = length;
        int32_t iat = e.lIat > 0 ? e.lIat / length : 0;
        if (seqStep > 1) {
            iat -= seqStep - 1;  // a gap: the missing packets took the time
            iat = iat < 0 ? 0 : iat;
        } else if (seqStep <= 0) {
            // Counts how far back the packet lies: after 10, a repeated 10 adds 1 and a 9 adds 2.
            // The 16-bit cast keeps this right over the sequence wrap.
            iat += static_cast<uint16_t>(e.ulLastSeq + 1 - seq);  // reordered or repeated
        }
        UpdateHistogram(e, iat > kMaxIat ? kMaxIat : (iat < 0 ? 0 : iat));
    }
    e.ulLastSeq = seq;
    e.ulLastTs = ts;
}

// Adds up the rise of a run of non-falling delays and judges it at the first fall, when lPeakTop
// still holds the last and highest delay of the run.
void UpdatePeaks(VME_JB_DELAY_ESTIMATE_STRU &e, int32_t netDelay)
{
    if (netDelay < e.lLastNetDelay) {
        if (e.lRising != 0) {
            // 64-bit: a hostile packet length or level must not overflow.
            const int64_t target = static_cast<int64_t>(e.lPacketLength) * e.lTargetLevel;
            const int64_t rise = e.lRise;
            // With 20 ms packets and level 2 the target is 40: the short layer takes rises from 80
            // ms, the long one from 80 up to 239. One peak can therefore enter both.
            if (rise >= target + 78 || rise >= 2 * target) {
                StorePeak(e.stShort, e.lMaxPeakPeriod, e.lRise, e.lPeakTop);
            }
            if (rise >= target + 40 && rise < target + 200) {
                StorePeak(e.stLong, kLongPeriodLimit, e.lRise, e.lPeakTop);
            }
        }
        e.lRising = 0;
        e.lRise = 0;
    } else {
        e.lRising = 1;
        e.lRise += netDelay - e.lLastNetDelay;
        e.lPeakTop = netDelay;
    }
    UpdateFound(e.stShort);
    UpdateFound(e.stLong);
}

// Appends to the window and takes the largest range before the oldest entry is shifted out. The
// array's one extra slot exists for this moment, when 51 entries are held; the shift must follow
// each append to keep the next index in bounds.
void AddJitter(VME_JB_DELAY_ESTIMATE_STRU &e, int32_t range, int32_t netDelay)
{
    e.astJitter[e.lJitterCount++] = VME_JB_JITTER_ENTRY_STRU{range, netDelay};
    int32_t largest = 0;
    for (int32_t i = 0; i < e.lJitterCount; ++i) {
        largest = e.astJitter[i].lRange > largest ? e.astJitter[i].lRange : largest;
    }
    e.lMaxJitter = largest;
    if (e.lJitterCount > VME_JB_JITTER_ENTRIES) {
        for (int32_t i = 1; i < e.lJitterCount; ++i) {
            e.astJitter[i - 1] = e.astJitter[i];
        }
        e.lJitterCount--;
    }
}

}  // namespace

// Makes the next update a seeding one. Both layers and the arrival clock become idle at -1, which
// the tick leaves alone; lMaxJitter gets a value that a query can return before any packet.
void VME_JB_DelayEstimate_Reset(VME_JB_DELAY_ESTIMATE_STRU *e)
{
    if (e == nullptr) {
        return;
    }
    e->stShort = VME_JB_PEAK_LAYER_STRU{};
    e->stShort.lCounter = -1;
    e->stLong = e->stShort;
    e->lJitterCount = 0;
    e->lFirst = 1;
    e->lRising = 0;
    e->lRise = 0;
    e->lPacketLength = kInitialPacketLength;
    e->lMaxJitter = kInitialJitter;
    e->lSinceArrival = -1;
    e->lTargetLevel = kInitialTargetLevel;
    e->lForget = 0;
    e->lMaxPeakPeriod = kInitialMaxPeakPeriod;
}

void VME_JB_DelayEstimate_Update(VME_JB_DELAY_ESTIMATE_STRU *e, int32_t netDelay, uint16_t seq, uint32_t ts,
                                 uint32_t rate)
{
    if (e == nullptr) {
        return;
    }
    // The first packet has nothing to be compared with, so it only seeds the references. Its 40 ms
    // entry keeps lMaxJitter at 40 or more until it leaves the window.
    if (e->lFirst != 0) {
        e->lIat = 0;
        e->ulLastSeq = seq;
        e->ulLastTs = ts;
        e->lLastNetDelay = netDelay;
        AddJitter(*e, kInitialJitter, netDelay);
        e->lRestarts++;
        e->lFirst = 0;
        return;
    }
    if (rate > 0) {
        UpdateIat(*e, seq, ts, rate);
    }
    // Must run after UpdateIat, whose packet length and level set the peak thresholds, and before
    // lLastNetDelay is overwritten, from which the rise is measured.
    UpdatePeaks(*e, netDelay);
    e->lLastNetDelay = netDelay;
    int32_t largest = netDelay;
    int32_t smallest = netDelay;
    for (int32_t i = 0; i < e->lJitterCount; ++i) {
        largest = e->astJitter[i].lNetDelay > largest ? e->astJitter[i].lNetDelay : largest;
        smallest = e->astJitter[i].lNetDelay < smallest ? e->astJitter[i].lNetDelay : smallest;
    }
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "Jitter %d %d", static_cast<int>(netDelay - smallest),
            static_cast<int>(largest - smallest));
    AddJitter(*e, largest - smallest, netDelay);
}

// Reports the largest jitter and, if a peak is recent enough, its height and top delay; the short
// layer has priority over the long. Without such a peak found is 0, the return is still 0, and
// peakHeight and maxPeakDelay are left unwritten.
int32_t VME_JB_DelayEstimate_Query(const VME_JB_DELAY_ESTIMATE_STRU *e, int32_t *found, int32_t *peakHeight,
                                   int32_t *maxJitter, int32_t *maxPeakDelay)
{
    if (e == nullptr || found == nullptr || peakHeight == nullptr || maxJitter == nullptr || maxPeakDelay == nullptr) {
        return -2;
    }
    *maxJitter = e->lMaxJitter;
    const VME_JB_PEAK_LAYER_STRU *layer =
        e->stShort.iPeakFound != 0 ? &e->stShort : (e->stLong.iPeakFound != 0 ? &e->stLong : nullptr);
    if (layer == nullptr) {
        *found = 0;
        return 0;
    }
    int32_t top = kNoPeakDelay;
    int32_t maxAt = 0;
    // Newest first: a peak's age is the time since the newest peak plus the
    // periods between it and the newer ones.
    int64_t age = layer->lCounter > 0 ? layer->lCounter : 0;
    // With the counter at 3000 and periods of 4000 and 6000, newest first, the ages are 3000, 7000
    // and 13000: the first two tops count, the third does not. Heights are compared over all
    // peaks, whatever their age.
    for (int32_t i = layer->lCount - 1; i >= 0; --i) {
        if (age <= kPeakHoldMs) {
            top = layer->astPeak[i].lTop > top ? layer->astPeak[i].lTop : top;
        }
        age += layer->astPeak[i].lPeriod > 0 ? layer->astPeak[i].lPeriod : 0;
        maxAt = layer->astPeak[i].lHeight > layer->astPeak[maxAt].lHeight ? i : maxAt;
    }
    if (top == kNoPeakDelay) {
        *found = 0;
        return 0;
    }
    *found = 1;
    int32_t highest = layer->astPeak[maxAt].lHeight;
    int32_t second = 0;
    for (int32_t i = 0; i < layer->lCount; ++i) {
        if (i != maxAt && layer->astPeak[i].lHeight > second) {
            second = layer->astPeak[i].lHeight;
        }
    }
    // Tempers a lone outlier by the second highest: 300 and 250 give 300, 300 and 150 give 225,
    // 400 and 150 give 150.
    if (highest - second < 100) {
        *peakHeight = highest;
    } else if (highest - second < 200) {
        *peakHeight = (highest + second) / 2;
    } else {
        *peakHeight = second;
    }
    *maxPeakDelay = top;
    return 0;
}

// Drives the clocks that peak periods, peak ages and the time since arrival are read from;
// negative ones are idle and stay so.
void VME_JB_DelayEstimate_Tick(VME_JB_DELAY_ESTIMATE_STRU *e, int32_t ms)
{
    if (e == nullptr) {
        return;
    }
    for (VME_JB_PEAK_LAYER_STRU *layer : {&e->stShort, &e->stLong}) {
        if (layer->lCounter >= 0) {
            layer->lCounter += ms;
        }
    }
    if (e->lSinceArrival >= 0) {
        e->lSinceArrival += ms;
    }
}

void VME_JB_DelayEstimate_ArrivalReset(VME_JB_DELAY_ESTIMATE_STRU *e)
{
    if (e != nullptr) {
        e->lSinceArrival = 0;
    }
}

// Whole packet lengths only: 45 ms at 20 ms per packet is 2. Before the first arrival the clock's
// -1 divides to 0, while VME_JB_DelayEstimate_MsSinceArrival returns the -1 itself.
int32_t VME_JB_DelayEstimate_PacketsSinceArrival(const VME_JB_DELAY_ESTIMATE_STRU *e)
{
    return e == nullptr || e->lPacketLength == 0 ? 0 : e->lSinceArrival / e->lPacketLength;
}

int32_t VME_JB_DelayEstimate_MsSinceArrival(const VME_JB_DELAY_ESTIMATE_STRU *e)
{
    return e == nullptr ? 0 : e->lSinceArrival;
}

// The gap is read by the next update, so it has to be set before that call; it stays in force
// until set again.
void VME_JB_DelayEstimate_SetIat(VME_JB_DELAY_ESTIMATE_STRU *e, int32_t ms)
{
    if (e != nullptr) {
        e->lIat = ms;
    }
}

void VME_JB_DelayEstimate_SetPacketLength(VME_JB_DELAY_ESTIMATE_STRU *e, int32_t ms)
{
    // Zero and negative lengths are ignored, since the length serves as a divisor. A length
    // measured in UpdateIat replaces this one.
    if (e != nullptr && ms > 0) {
        e->lPacketLength = ms;
    }
}

// Applies to the short layer only; the long one uses kLongPeriodLimit.
void VME_JB_DelayEstimate_SetMaxPeakPeriod(VME_JB_DELAY_ESTIMATE_STRU *e, int32_t ms)
{
    if (e != nullptr) {
        e->lMaxPeakPeriod = ms;
    }
}
