// Receive-side statistics of a network adaptation receive context.
#include "video_engine/netate/netate_net_analyze.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace vme_v_netate {

namespace {

// Turns received packets into the loss, jitter and delay figures of receiver reports. Packets come
// in through three paths: AnalysePacket works on RTP numbers and timestamps, AnalyseNetATEPacket
// on send times and AnalyseStgPacket on parsed headers. The last two enter gaps into one shared
// lost list under listLock_. GetRtcpStatistics picks its source by mode, with the send-time path
// taking precedence once it has seen a packet, and closes the report interval, so a call changes
// what the next one returns.
constexpr int32_t kTraceModule = 6;
constexpr int32_t kTraceStgModule = 4;
constexpr int32_t kTraceInfo = 2;
constexpr int32_t kTraceDebug = 3;
constexpr uint32_t kJitterCap = 5000;
constexpr uint32_t kBucketMs = 50;
constexpr uint32_t kPreciseListKeepMs = 15000;
// Has two uses: the least time between two walks of the lost list, and the age an entry must
// exceed before it counts as lost.
constexpr uint32_t kStgCheckMs = 100;
constexpr uint32_t kStgKeepMs = 1000;
constexpr uint32_t kStgLateMs = 80;
constexpr uint32_t kPeriodMs = 30000;
constexpr uint32_t kShortGapMs = 1079;

// Newest-first walk over a list keyed by 16-bit sequence numbers, newest
// being the key just at or below newest (wrapping). The visitor returns
// false to stop.
template <typename Map, typename Visit>
void WalkNewestFirst(Map &list, uint16_t newest, Visit visit)
{
    // Keys up to newest come first, then those above it, which after a wrap are the oldest. With
    // newest 2 and keys 1, 2, 65534 and 65535 the visits go 2, 1, 65535, 65534. The visitor must
    // not erase entries, because the walk steps on from the iterator it passed.
    auto split = list.upper_bound(newest);
    for (auto it = split; it != list.begin();) {
        --it;
        if (!visit(it)) {
            return;
        }
    }
    for (auto it = list.end(); it != split;) {
        --it;
        if (!visit(it)) {
            return;
        }
    }
}

}  // namespace

// runLock_ guards just the longest run, so reading it does not wait for work on the list.
// UpdateLongestRun takes it while listLock_ is held; taking the two in the opposite order
// elsewhere could deadlock.
NetAnalyze::NetAnalyze()
    : listLock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection()),
      runLock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

NetAnalyze::~NetAnalyze()
{
    delete listLock_;
    delete runLock_;
}

void NetAnalyze::Init(NetATETickFunc clock)
{
    clock_ = clock;
}

// Detection times in the lost list come from this clock and are later subtracted from it, so the
// clock must not be exchanged while entries are listed.
uint32_t NetAnalyze::Now() const
{
    return clock_ != nullptr ? clock_() : NetATE_GetTick();
}

// Restarts the loss counters from the given number. The jitter and delay estimates and the longest
// run keep their values.
void NetAnalyze::ResetRtcpStatistics(uint16_t sequence)
{
    lastSeq_ = sequence;
    lastReportSeq_ = sequence;
    receivedSinceReport_ = 0;
    receivedAtLastReport_ = 0;
    cycles_ = 0;
    cumulativeLost_ = 0;
    netAnalyzeRcvPkts_ = 0;
    netLostPktCounts_ = 0;
    lateLostCounts_ = 0;
    outOfOrderCount_ = 0;
    lastNetLostPktCounts_ = 0;
    lastNetAnalyzeRcvPkts_ = 0;
    {
        vme_engine::CriticalSectionScope scope(listLock_);
        if (preciseMode_ != 0) {
            lostList_.clear();
        } else if (lostList_.empty()) {
            NETATE_TRACE(kTraceModule, kTraceInfo, 0, "_net_lost_packet_map_ is zero");
        } else {
            // Listed gaps stay so that late arrivals can still be matched, but marking them as
            // counted keeps losses from before the reset out of the new totals. The newest entry
            // is left open and may still be counted.
            bool newest = true;
            WalkNewestFirst(lostList_, stgLastSeq_, [&](auto it) {
                if (!newest) {
                    it->second.counted = 1;
                }
                newest = false;
                return true;
            });
        }
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Reset Recv Statistic Info");
}

void NetAnalyze::AnalysePacket(uint16_t sequence, uint32_t size, uint32_t timestamp, uint32_t arrival)
{
    (void)size;
    // The first packet only sets the references. It is not counted as received, which agrees with
    // the expected count starting after lastReportSeq_.
    if (firstPacket_ != 0) {
        firstPacket_ = 0;
        lastSeq_ = sequence;
        lastReportSeq_ = sequence;
        baseArrival_ = arrival;
        baseTimestamp_ = timestamp;
        lastArrival_ = arrival;
        lastTimestamp_ = timestamp;
        lastPeriodChange_ = arrival;
        return;
    }
    // A number up to 256 behind is dropped as late or repeated. A wrap, such as 65500 to 10, or a
    // larger step back, such as 1000 to 700, is accepted and adds a cycle.
    if (sequence <= lastSeq_) {
        const bool wrap = lastSeq_ > 65280 && sequence < 255;
        if (!wrap && lastSeq_ - sequence <= 256) {
            return;  // older or repeated
        }
        ++cycles_;
    } else if (sequence > 65280 && lastSeq_ < 255) {
        return;  // from before a wrap
    }
    lastSeq_ = sequence;
    ++receivedSinceReport_;
    // Packets of one frame share a timestamp, so one packet per new timestamp feeds the delay
    // figures. The first packet counted after a report is left out as well.
    if (receivedSinceReport_ < 2 || timestamp == lastTimestamp_) {
        return;
    }
    // Milliseconds times 90 give 90 kHz timestamp units. Arrivals 40 ms apart with timestamps 2700
    // apart give 3600 - 2700 = 900, or 10 ms of extra delay. The signed 32-bit casts keep the
    // differences right when either clock wraps.
    const int64_t transitDiff = static_cast<int64_t>(static_cast<int32_t>(arrival - lastArrival_)) * 90 +
                                static_cast<int32_t>(lastTimestamp_ - timestamp);
    const int64_t d = transitDiff < 0 ? -transitDiff : transitDiff;
    // Differences of 5 s or more are taken as a jump in the stream and left out of the jitter.
    if (d <= 449999) {
        // The jitter is stored times 16 and moves by a sixteenth of the error, rounded. From 0, a
        // difference of 900 gives a step of 14408 >> 4 = 900, which is reported as 900 / 16 = 56.
        const int64_t step = (16 * d + 8 - static_cast<int64_t>(jitterQ4_)) >> 4;
        jitterQ4_ = static_cast<uint32_t>(static_cast<int64_t>(jitterQ4_) + step);
    }
    if ((arrival <= 0x7FFFFFFEu && (lastArrival_ & 0x80000000u) != 0) ||
        (timestamp <= 0x7FFFFFFEu && (lastTimestamp_ & 0x80000000u) != 0)) {
        lastArrival_ = arrival;
        baseTimestamp_ = timestamp;
        lastTimestamp_ = timestamp;
    }
    // Delay relative to the base packet, not to the previous one, so a queue that builds up slowly
    // still shows. It is smoothed below with weight 0.1: after 100, a delay of 200 gives 110.
    const int64_t l = static_cast<int64_t>(static_cast<int32_t>(arrival - baseArrival_)) * 90 +
                      static_cast<int32_t>(baseTimestamp_ - timestamp);
    const double delayMs = static_cast<double>(l / 90);
    // Timestamps come from the network: keep the value inside int32_t.
    const auto smoothed =
        static_cast<int32_t>(std::clamp(0.1 * delayMs + 0.9 * relativeDelayHistory_[0], -1e9, 1e9));
    // A packet at least 31 ms (2790 / 90) earlier than the base predicts becomes the new base, so
    // that later delays are measured against the faster path.
    if (l <= -2790) {
        baseArrival_ = arrival;
        baseTimestamp_ = timestamp;
    }
    // Index 0 is the newest value. The shift has to come before ClassifyDelay, which reads the
    // history for its trend.
    memmove(relativeDelayHistory_ + 1, relativeDelayHistory_, (kNetAnalyzeDelayHistory - 1) * sizeof(int32_t));
    relativeDelayHistory_[0] = smoothed;
    ClassifyDelay(arrival);
    // Runs after ClassifyDelay because it overrides that result: the third short gap in a row
    // turns a non-negative value into -10 and marks a report as pending. The next classification
    // replaces the value again.
    if (arrival - lastArrival_ <= kShortGapMs) {
        if (++shortGapCount_ >= 3) {
            shortGapCount_ = 0;
            if (congestionValue_ >= 0) {
                congestionValue_ = -10;
                reportPending_ = 1;
            }
        }
    } else {
        shortGapCount_ = 0;
    }
    lastTimestamp_ = timestamp;
    lastArrival_ = arrival;
}

void NetAnalyze::ClassifyDelay(uint32_t arrival)
{
    // The lowest delay of the period just ended becomes the baseline for the next one. 0xFFFF
    // stands for no sample and yields a baseline of 0.
    if (arrival - lastPeriodChange_ > kPeriodMs) {
        minDelay30s_ = minDelayNow_ == 0xFFFF ? 0 : minDelayNow_;
        minDelayNow_ = 0xFFFF;
        lastPeriodChange_ = arrival;
    }
    const int32_t *h = relativeDelayHistory_;
    const int32_t current = h[0] < 0 ? 0 : h[0];
    if (current < minDelayNow_) {
        minDelayNow_ = static_cast<uint16_t>(std::min(current, 0xFFFF));
    }
    const double h0 = h[0];
    // Mixes the last step, the change over four steps and a curvature term. A history of 300, 250,
    // 200, 150, 100 gives 25 + 100 + 0 = 125, a clearly rising delay.
    double trend = 0.5 * (h0 - h[1]) + 0.5 * (h0 - h[4]) + 0.25 * (static_cast<double>(h[1]) + h[3] - 2.0 * h[2]);
    trend = std::clamp(trend, -300.0, 500.0);
    int32_t value = 0;
    // The bands lie relative to the baseline: with 50, delays below 200 give 30, those from 200 to
    // 449 use the middle band, and higher ones the last band. A trend of 125 gives -50 in both of
    // these. They differ only at trends of exactly 0, 100 and 200, where the last band gives the
    // lower value.
    if (h[0] < minDelay30s_ + 150) {
        value = 30;
    } else if (h[0] < minDelay30s_ + 400) {
        if (trend > 200) {
            value = -70;
        } else if (trend > 100) {
            value = -50;
        } else if (trend <= 0) {
            value = -10;
        } else {
            value = -30;
        }
    } else if (trend < 0) {
        value = -10;
    } else if (trend < 100) {
        value = -30;
    } else if (trend < 200) {
        value = -50;
    } else {
        value = -70;
    }
    congestionValue_ = value;
    if (value < 0) {
        reportPending_ = 1;
    }
}

// Reading does not clear the pending mark. Negative values leave as 16-bit two's complement, so
// -10 is read as 65526.
void NetAnalyze::JitterReport(uint32_t *pending, uint16_t *value) const
{
    if (pending != nullptr) {
        *pending = reportPending_;
    }
    if (value != nullptr) {
        *value = static_cast<uint16_t>(congestionValue_);
    }
}

uint32_t NetAnalyze::LongestLostRun() const
{
    vme_engine::CriticalSectionScope scope(runLock_);
    return maxLostRun_;
}

void NetAnalyze::ResetLongestLostRun()
{
    vme_engine::CriticalSectionScope scope(runLock_);
    maxLostRun_ = 0;
}

size_t NetAnalyze::LostListSize() const
{
    vme_engine::CriticalSectionScope scope(listLock_);
    return lostList_.size();
}

// The caller holds listLock_, and sequence must be at least 2 ahead of last. From 65534 to 2 the
// entries are 65535, 0 and 1.
void NetAnalyze::EnterGap(uint16_t last, uint16_t sequence, uint32_t now, uint32_t sendTime)
{
    uint32_t missing = static_cast<uint16_t>(sequence - last) - 1u;
    // When the gap exceeds the cap, the numbers nearest to the new packet are kept. The older ones
    // are not listed and so do not count as lost.
    if (missing > kNetAnalyzeMaxGapEntries) {
        missing = kNetAnalyzeMaxGapEntries;
    }
    const auto first = static_cast<uint16_t>(sequence - missing);
    for (uint32_t i = 0; i < missing; ++i) {
        const auto lost = static_cast<uint16_t>(first + i);
        LostEntry &entry = lostList_[lost];
        // Overwrites what an earlier pass through the number space may have left under this key,
        // and clears the flags.
        entry = LostEntry{lost, last, static_cast<int32_t>(now), static_cast<int32_t>(sendTime), 0, 0, 0};
    }
    UpdateLongestRun(first, static_cast<uint16_t>(sequence - 1));
}

// Looks up lostList_, so the caller must hold listLock_. The growth limit starts anew for the
// second side, and the 16-bit keys let a run cross the wrap.
void NetAnalyze::UpdateLongestRun(uint16_t first, uint16_t last)
{
    // The run holding the new entries, grown over neighbours already listed,
    // at most a thousand on each side: a full list must not cost 65536
    // look-ups per packet.
    uint32_t run = static_cast<uint16_t>(last - first) + 1u;
    uint32_t grown = 0;
    for (auto below = static_cast<uint16_t>(first - 1);
         grown < kNetAnalyzeMaxGapEntries && run < 65536 && lostList_.count(below) != 0; --below) {
        ++run;
        ++grown;
    }
    grown = 0;
    for (auto above = static_cast<uint16_t>(last + 1);
         grown < kNetAnalyzeMaxGapEntries && run < 65536 && lostList_.count(above) != 0; ++above) {
        ++run;
        ++grown;
    }
    vme_engine::CriticalSectionScope scope(runLock_);
    if (run > maxLostRun_) {
        maxLostRun_ = run;
    }
}

void NetAnalyze::AnalyseNetATEPacket(uint32_t arrival, uint16_t sequence, uint32_t sendTime)
{
    vme_engine::CriticalSectionScope scope(listLock_);
    // Switches both GetRtcpStatistics and ResetRtcpStatistics to the send-time figures.
    preciseMode_ = 1;
    const uint32_t now = Now();
    if (preciseFirst_ != 0) {
        preciseFirst_ = 0;
        preciseLastSeq_ = sequence;
        memset(buckets_, 0, sizeof(buckets_));
        bucketIndex_ = 0;
        bucketsClosed_ = 0;
        openBucketStart_ = arrival;
        openBucketPackets_ = 0;
        lastDecayTime_ = arrival;
        lastRangeDecay_ = arrival;
    }
    bool retransmission = false;
    // The distance is taken modulo 65536: values from 32767 up mean the packet is behind the
    // newest, and 0 is a repeat of it, which changes nothing in the list.
    const auto ahead = static_cast<uint16_t>(sequence - preciseLastSeq_);
    if (ahead >= 32767) {
        auto found = lostList_.find(sequence);
        if (found != lostList_.end()) {
            // The entry holds the send time of the packet that revealed the gap. If that was 500,
            // a packet sent at 480 was merely overtaken and its entry goes. One sent at 560 was
            // sent again, so the entry stays as a recovered loss.
            if (static_cast<int32_t>(sendTime - static_cast<uint32_t>(found->second.sendTime)) > 0) {
                found->second.recovered = 1;
                retransmission = true;
            } else {
                lostList_.erase(found);
            }
        }
    } else if (ahead >= 2) {
        EnterGap(preciseLastSeq_, sequence, now, sendTime);
        preciseLastSeq_ = sequence;
    } else if (ahead == 1) {
        preciseLastSeq_ = sequence;
    }
    // A packet sent again still has its entry among the losses. Counting it as received too would
    // put one number on both sides of the loss fraction.
    if (!retransmission) {
        ++openBucketPackets_;
        // Buckets close on an arrival, and the closing packet belongs to the bucket. After a pause
        // a bucket can therefore last much longer than 50 ms, which is why its real duration is
        // stored.
        if (arrival - openBucketStart_ >= kBucketMs) {
            buckets_[bucketIndex_] = Bucket{openBucketPackets_, arrival - openBucketStart_, arrival};
            bucketIndex_ = (bucketIndex_ + 1) % kNetAnalyzeBuckets;
            ++bucketsClosed_;
            openBucketStart_ = arrival;
            openBucketPackets_ = 0;
        }
    }
    UpdateJitter(arrival, sendTime, retransmission);
}

void NetAnalyze::UpdateJitter(uint32_t arrival, uint32_t sendTime, bool retransmission)
{
    // The transit of a packet sent again reflects the repair and not the path, so it gives no
    // sample and leaves the reference packet unchanged.
    if (retransmission) {
        jitterUsed_ = std::max(std::min(jitterMax_, kJitterCap), jitterB_);
        return;
    }
    if (!haveLastTransit_) {
        haveLastTransit_ = true;
        lastPreciseArrival_ = arrival;
        lastSendTime_ = sendTime;
        return;
    }
    const int64_t transit = static_cast<int64_t>(static_cast<int32_t>(arrival - lastPreciseArrival_)) -
                            static_cast<int32_t>(sendTime - lastSendTime_);
    const auto g = static_cast<uint32_t>(std::min<int64_t>(transit < 0 ? -transit : transit, 0x7FFFFFFF));
    // Samples after an arrival gap above 100 ms raise the maximum; the others feed a 9:1 average
    // held to half of it. With maximum 200 and average 50, a sample of 150 gives 60. While the
    // maximum is 0 the average stays 0.
    if (arrival - lastPreciseArrival_ > 100 && static_cast<int32_t>(sendTime - lastSendTime_) > 0) {
        jitterMax_ = std::max(jitterMax_, g);
        NETATE_TRACE(kTraceModule, kTraceDebug, 0, "current_delay_jitter_max_: %d", jitterMax_);
    } else {
        jitterAvg_ = std::min(jitterMax_ / 2, static_cast<uint32_t>((static_cast<uint64_t>(jitterAvg_) * 9 + g) / 10));
    }
    // Every 4 s at the earliest, the maximum gives up a tenth of its distance to the average: 200
    // with an average of 60 becomes 186. Integer division stops this once they are less than 10
    // apart.
    if (arrival - lastDecayTime_ >= 4000) {
        lastDecayTime_ = arrival;
        if (jitterAvg_ < jitterMax_) {
            jitterMax_ -= (jitterMax_ - jitterAvg_) / 10;
            NETATE_TRACE(kTraceModule, kTraceDebug, 0,
                         "current_delay_jitter_max_: %d , current_delay_jitter_avg_: %d ", jitterMax_, jitterAvg_);
        }
    }
    UpdateJitterB(g, arrival);
    lastPreciseArrival_ = arrival;
    lastSendTime_ = sendTime;
    // The larger of the two estimates is used. UpdateJitterB must have run before this, and it has
    // already capped its own.
    jitterUsed_ = std::max(std::min(jitterMax_, kJitterCap), jitterB_);
}

void NetAnalyze::UpdateJitterB(uint32_t sample, uint32_t now)
{
    transitRing_[transitCount_ % 50] = sample;
    ++transitCount_;
    const uint32_t filled = std::min<uint32_t>(transitCount_, 50);
    uint32_t *low = std::min_element(transitRing_, transitRing_ + filled);
    uint32_t *high = std::max_element(transitRing_, transitRing_ + filled);
    // Spread of the last 50 samples. The highest sample is then replaced by the lowest, so that a
    // single spike widens one range and not the next 49.
    const uint32_t range = *high - *low;
    *high = *low;
    rangeRing_[rangeCount_ % 100] = range;
    ++rangeCount_;
    const uint32_t ranges = std::min<uint32_t>(rangeCount_, 100);
    uint32_t sorted[100];
    memcpy(sorted, rangeRing_, ranges * sizeof(uint32_t));
    // Picks the fifth largest of the last 100 ranges, so up to four outliers have no effect. With
    // fewer than five ranges it picks the smallest.
    const uint32_t pick = std::min<uint32_t>(4, ranges - 1);
    std::nth_element(sorted, sorted + pick, sorted + ranges, std::greater<uint32_t>());
    const uint32_t r = sorted[pick];
    // The peak follows a rise at once but falls by a tenth of its distance to the smoothed value,
    // after 50 samples or more than 1 s.
    jitterBPeak_ = std::max(jitterBPeak_, r);
    jitterBSmoothed_ = static_cast<uint32_t>((r + 9ull * jitterBSmoothed_) / 10);
    if (++rangesSinceDecay_ >= 50 || now - lastRangeDecay_ > 1000) {
        rangesSinceDecay_ = 0;
        lastRangeDecay_ = now;
        if (jitterBSmoothed_ < jitterBPeak_) {
            jitterBPeak_ -= (jitterBPeak_ - jitterBSmoothed_) / 10;
        }
    }
    jitterB_ = std::min(jitterBPeak_, kJitterCap);
}

void NetAnalyze::AnalyseStgPacket(const NetATERtpHeader &header, uint32_t size, int32_t protectType)
{
    // GetRtcpStatistics applies the same protectType test before it uses these counters. The two
    // must stay in step, or a report would read counters that are not being fed.
    if (stgMode_ == 0 || !(protectType < 20 || protectType == 33) || size < 1 || size > 1499) {
        return;
    }
    vme_engine::CriticalSectionScope scope(listLock_);
    const uint32_t now = Now();
    // Counts what passes the filter, including the first packet, repeats and late arrivals.
    ++netAnalyzeRcvPkts_;
    const uint16_t sequence = header.sequenceNumber;
    if (stgFirst_ != 0) {
        stgFirst_ = 0;
        stgLastSeq_ = sequence;
        lastListCheck_ = now;
        return;
    }
    const auto ahead = static_cast<uint16_t>(sequence - stgLastSeq_);
    if (ahead >= 32767) {
        auto found = lostList_.find(sequence);
        if (found != lostList_.end()) {
            // A late arrival is noted separately and does not lower netLostPktCounts_.
            // CountStgLosses marks entries after more than 100 ms, so the 80 ms bound matters just
            // for those marked by a reset.
            if (now - static_cast<uint32_t>(found->second.detectionTime) >= kStgLateMs && found->second.counted != 0) {
                ++lateLostCounts_;
            }
            lostList_.erase(found);
        }
        ++outOfOrderCount_;
    } else if (ahead >= 2) {
        EnterGap(stgLastSeq_, sequence, now, 0);
        stgLastSeq_ = sequence;
    } else if (ahead == 1) {
        stgLastSeq_ = sequence;
    }
    // The check is driven by arriving packets, so during silence no loss is counted.
    if (now - lastListCheck_ >= kStgCheckMs) {
        lastListCheck_ = now;
        CountStgLosses(now);
    }
}

void NetAnalyze::CountStgLosses(uint32_t now)
{
    // Entries cannot be erased during the walk, so it just notes where to cut. Walking back from
    // the newest number, the first entry older than 1 s ends the walk, and it is pruned below
    // whether or not it was counted.
    bool pruneFrom = false;
    uint16_t pruneKey = 0;
    WalkNewestFirst(lostList_, stgLastSeq_, [&](auto it) {
        LostEntry &entry = it->second;
        const uint32_t age = now - static_cast<uint32_t>(entry.detectionTime);
        if (age > kStgKeepMs) {
            pruneFrom = true;
            pruneKey = it->first;
            return false;
        }
        // The delay gives reordered packets time to arrive, and the flag keeps a loss from being
        // added twice.
        if (age > kStgCheckMs && entry.counted == 0) {
            entry.counted = 1;
            ++netLostPktCounts_;
            NETATE_TRACE(kTraceStgModule, kTraceInfo, 0,
                         "netAnalyze lost packet list  SN:%u _uiNetLostPktCounts %llu _uiNetAnalyzeRcvPkts %llu",
                         entry.sequence, static_cast<unsigned long long>(netLostPktCounts_),
                         static_cast<unsigned long long>(netAnalyzeRcvPkts_));
        }
        return true;
    });
    if (!pruneFrom) {
        return;
    }
    // The entry found and every older one (further back from the newest).
    const size_t before = lostList_.size();
    // Comparing distances from the newest number instead of raw keys handles the wrap. With newest
    // 5 and cut 65530 the distance is 11: 65529 at 12 is erased, 3 at 2 stays.
    const auto distance = static_cast<uint16_t>(stgLastSeq_ - pruneKey);
    for (auto it = lostList_.begin(); it != lostList_.end();) {
        if (static_cast<uint16_t>(stgLastSeq_ - it->first) >= distance) {
            it = lostList_.erase(it);
        } else {
            ++it;
        }
    }
    NETATE_TRACE(kTraceStgModule, kTraceInfo, 0, "netAnalyze reduce lostMap size %d --> %d ",
                 static_cast<int>(before), static_cast<int>(before));
}

// The first empty interval after one with packets reports no loss; from the second in a row the
// fraction is 255, full loss. A data channel, which may simply be idle, reports 0.
uint8_t NetAnalyze::EmptyFraction() const
{
    return emptyReports_ >= 2 && dataChannel_ == 0 ? 255 : 0;
}

// The caller holds listLock_. A received count of 0 tells it that there is nothing to report.
void NetAnalyze::PreciseStatistics(uint32_t now, uint32_t *received, uint32_t *lost, uint32_t *lostNotRecovered)
{
    *received = 0;
    *lost = 0;
    *lostNotRecovered = 0;
    // Entries older than 15 s leave the list.
    for (auto it = lostList_.begin(); it != lostList_.end();) {
        if (now - static_cast<uint32_t>(it->second.detectionTime) > kPreciseListKeepMs) {
            it = lostList_.erase(it);
        } else {
            ++it;
        }
    }
    if (bucketsClosed_ == 0) {
        return;
    }
    const uint32_t available = std::min(bucketsClosed_, kNetAnalyzeBuckets);
    const uint32_t newest = (bucketIndex_ + kNetAnalyzeBuckets - 1) % kNetAnalyzeBuckets;
    const uint32_t newestEnd = buckets_[newest].end;
    // Bucket ends are arrival times while now comes from Now(), so both must share one time base.
    // If the last bucket closed over 1 s ago, the interval counts as empty.
    if (now - newestEnd > 1000) {
        return;
    }
    // Skip the newest buckets whose packets may still be on their way.
    uint32_t taken = 0;
    uint32_t skipped = 0;
    // With jitterB_ at 120 and buckets of 50 ms, three are skipped. If this uses up the available
    // buckets, received stays 0.
    while (taken < available && skipped < jitterB_) {
        skipped += buckets_[(newest + kNetAnalyzeBuckets - taken) % kNetAnalyzeBuckets].duration;
        ++taken;
    }
    uint32_t span = 0;
    uint32_t counted = 0;
    // The window grows until it covers 1 s and holds 50 packets. A thin stream ends it earlier,
    // after 199 buckets or once it exceeds 10 s.
    while (taken < available && counted < 199 && (span < 1000 || *received < 50) && span <= 10000) {
        const Bucket &b = buckets_[(newest + kNetAnalyzeBuckets - taken) % kNetAnalyzeBuckets];
        span += b.duration;
        *received += b.packets;
        ++taken;
        ++counted;
    }
    const uint32_t windowEnd = newestEnd - skipped;
    for (const auto &item : lostList_) {
        // Losses found after the window's end give a negative age and are left out, because the
        // packets around them were skipped too.
        const uint32_t age = windowEnd - static_cast<uint32_t>(item.second.detectionTime);
        if (static_cast<int32_t>(age) >= 0 && age <= span) {
            ++*lost;
            if (item.second.recovered == 0) {
                ++*lostNotRecovered;
            }
        }
    }
}

int32_t NetAnalyze::GetRtcpStatistics(uint8_t *fractionLost, uint8_t *fractionLostCopy, uint32_t *cumulativeLost,
                                      uint32_t *extendedHighestSeq, uint32_t *jitter, int32_t protectType)
{
    uint8_t fraction = 0;
    uint32_t cumulative = cumulativeLost_;
    bool hadPackets = true;
    bool zeroOutputs = false;
    if (preciseMode_ != 0) {
        // This return comes before the outputs are written and before the interval is closed.
        if (listLock_ == nullptr) {
            return -1;
        }
        uint32_t received = 0;
        uint32_t lost = 0;
        uint32_t lostNotRecovered = 0;
        {
            vme_engine::CriticalSectionScope scope(listLock_);
            PreciseStatistics(Now(), &received, &lost, &lostNotRecovered);
        }
        if (received == 0) {
            fraction = EmptyFraction();
            hadPackets = false;
            zeroOutputs = true;
        } else {
            // Rounds so that a loss in the window gives at least 1: 10 lost and 90 received give
            // 2649 / 100 = 26, and 1 lost with 999 received gives 1.
            fraction = static_cast<uint8_t>(
                std::min<uint64_t>(255, (received + static_cast<uint64_t>(lost) * 256 - 1) / (received + lost)));
            cumulative = cumulativeLost_ + lostNotRecovered;
        }
    } else if (stgMode_ == 0 || (protectType > 19 && protectType != 33)) {
        const auto expected = static_cast<uint16_t>(lastSeq_ - lastReportSeq_);
        if (expected == 0) {
            fraction = EmptyFraction();
            hadPackets = false;
            NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Reset SR Statistics");
        } else {
            // AnalysePacket drops late packets before counting them, so they remain lost here.
            // With 100 expected and 95 received, 5 are lost and the fraction is 1275 / 100 = 12.
            const int32_t lostNow = static_cast<int32_t>(expected) - static_cast<int32_t>(receivedSinceReport_);
            const uint32_t lost = lostNow > 0 ? static_cast<uint32_t>(lostNow) : 0;
            fraction = static_cast<uint8_t>(lost * 255u / expected);
            cumulative = cumulativeLost_ + lost;
        }
    } else {
        // The counters keep running, so the interval is the difference from the values saved at
        // the last report. A loss enters once CountStgLosses has counted it, which may be one
        // report later.
        const uint64_t lost = netLostPktCounts_ - lastNetLostPktCounts_;
        const uint64_t total = netAnalyzeRcvPkts_ - lastNetAnalyzeRcvPkts_;
        lastNetLostPktCounts_ = netLostPktCounts_;
        lastNetAnalyzeRcvPkts_ = netAnalyzeRcvPkts_;
        if (total == 0 && lost == 0) {
            fraction = EmptyFraction();
            hadPackets = false;
        } else {
            fraction = static_cast<uint8_t>(lost * 255 / (lost + total));
            NETATE_TRACE(kTraceStgModule, kTraceInfo, 0,
                         "netAnalyze lostrate %d iLostDiff %lld iTotalDiff %lld _uiLastNetLostPktCounts %llu "
                         "_uiLastNetAnalyzeRcvPkts %llu",
                         fraction * 100 / 255, static_cast<long long>(lost), static_cast<long long>(total),
                         static_cast<unsigned long long>(lastNetLostPktCounts_),
                         static_cast<unsigned long long>(lastNetAnalyzeRcvPkts_));
        }
        // netLostPktCounts_ is already a running total, so it replaces the stored sum instead of
        // being added to it.
        cumulative = static_cast<uint32_t>(netLostPktCounts_);
    }
    // The interval is closed in each mode and even if the caller passed null for the outputs.
    cumulativeLost_ = cumulative;
    lastReportSeq_ = lastSeq_;
    receivedAtLastReport_ = receivedSinceReport_;
    receivedSinceReport_ = 0;
    // The counter is 1 after a report with packets and 2 after the next empty one, which is the
    // value EmptyFraction tests for.
    if (hadPackets) {
        emptyReports_ = 0;
    }
    if (emptyReports_ < 2) {
        ++emptyReports_;
    }
    if (fractionLost != nullptr) {
        *fractionLost = fraction;
    }
    if (fractionLostCopy != nullptr) {
        *fractionLostCopy = fraction;
    }
    // An empty send-time interval reports 0, but the stored total is untouched and returns with
    // the next report that has packets.
    if (cumulativeLost != nullptr) {
        *cumulativeLost = zeroOutputs ? 0 : cumulative;
    }
    // The cycle count fills the upper 16 bits: one cycle and number 10 give 65546. Both parts come
    // from AnalysePacket in each mode.
    if (extendedHighestSeq != nullptr) {
        *extendedHighestSeq = zeroOutputs ? 0 : (static_cast<uint32_t>(cycles_) << 16 | lastSeq_);
    }
    // Both sources end in 90 kHz units: 20 ms becomes 1800, and the other value drops its factor
    // of 16.
    if (jitter != nullptr) {
        *jitter = zeroOutputs ? 0 : (preciseMode_ != 0 ? jitterUsed_ * 90 : jitterQ4_ / 16);
    }
    return 0;
}

}  // namespace vme_v_netate
