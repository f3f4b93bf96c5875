// The two jitter estimators on the test clock: the forgetting histogram and
// its base level, and the peak detector (timing, storage, fall-back,
// history reset and the peak level rule).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vrtp/jitter/jitter_estimate.h"
#include "vrtp_manual_clock.h"

namespace {

using vrtp::BuildIntervalEstimate;
using vrtp::JitterEstimate;
using vrtp_test::ManualClock;

constexpr int32_t kQ30One = 1 << 30;

int64_t HistogramSum(const JitterEstimate &e)
{
    int64_t sum = 0;
    for (uint32_t i = 0; i < JitterEstimate::kBinCount; ++i) {
        sum += e.Histogram()[i];
    }
    return sum;
}

// Settles the base jitter at 10 ms.
void Quiet(JitterEstimate &e)
{
    for (int i = 0; i < 5; ++i) {
        e.UpdateBaseJitter(0);
    }
}

// A peak of the given height (fed directly) after the given pause.
void PeakAfter(ManualClock &clock, JitterEstimate &e, int64_t pauseMs, int32_t height)
{
    clock.Advance(pauseMs);
    e.UpdatePeakJitter(height, 1);
}

struct EstimatorCase {
    std::string name;
    std::function<void(ManualClock &)> run;
};

class EstimatorTest : public ::testing::TestWithParam<EstimatorCase> {};

TEST_P(EstimatorTest, Behaves)
{
    ManualClock clock;
    GetParam().run(clock);
}

std::vector<EstimatorCase> Cases()
{
    return {
        {"one_zero_sample_is_10ms",
         [](ManualClock &) {
             JitterEstimate e;
             e.UpdateBaseJitter(0);
             EXPECT_EQ(e.Histogram()[0], kQ30One);
             EXPECT_EQ(e.BaseJitter(), 10U);
             EXPECT_EQ(e.GetCurJitter(), 10U);
         }},
        {"steady_35ms_settles_at_30ms",
         [](ManualClock &) {
             JitterEstimate e;
             for (int i = 0; i < 5; ++i) {
                 e.UpdateBaseJitter(300);  // an early high level the histogram must forget
             }
             EXPECT_EQ(e.BaseJitter(), 300U);
             for (int i = 0; i < 12000; ++i) {
                 e.UpdateBaseJitter(35);
             }
             EXPECT_EQ(e.BaseJitter(), 30U);
             EXPECT_EQ(HistogramSum(e), kQ30One);
             EXPECT_EQ(e.CalculateBaseLevel(), 3U);
         }},
        {"negative_samples_count_by_magnitude_and_cap_at_640ms",
         [](ManualClock &) {
             JitterEstimate e;
             e.UpdateBaseJitter(-45);
             EXPECT_EQ(e.BaseJitter(), 40U);
             JitterEstimate f;
             f.UpdateBaseJitter(100000);
             EXPECT_EQ(f.BaseJitter(), 640U);
         }},
        {"network_first_peak_only_starts_timing_third_raises",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 200);
             EXPECT_EQ(e.PeakCount(), 0U);
             EXPECT_EQ(e.TimeSinceLastPeak(), 0);
             PeakAfter(clock, e, 1000, 200);
             EXPECT_EQ(e.PeakCount(), 1U);
             EXPECT_EQ(e.GetCurJitter(), 10U);  // two peaks needed
             PeakAfter(clock, e, 1000, 200);
             EXPECT_EQ(e.PeakCount(), 2U);
             EXPECT_EQ(e.GetCurJitter(), 200U);
         }},
        {"build_estimate_rises_from_second_peak",
         [](ManualClock &clock) {
             BuildIntervalEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 300);
             EXPECT_EQ(e.PeakCount(), 0U);
             PeakAfter(clock, e, 1000, 300);
             EXPECT_EQ(e.PeakCount(), 1U);
             // The detector sees (3 x base + 7 x value) / 10.
             EXPECT_EQ(e.GetCurJitter(), (3U * 10U + 7U * 300U) / 10U);
         }},
        {"climbs_are_the_candidates_without_direct",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             for (int round = 0; round < 3; ++round) {
                 clock.Advance(1000);
                 e.UpdatePeakJitter(0, 0);
                 e.UpdatePeakJitter(60, 0);
                 e.UpdatePeakJitter(150, 0);  // a climb of 150
                 e.UpdatePeakJitter(0, 0);    // the fall ends it
             }
             EXPECT_EQ(e.PeakCount(), 2U);
             EXPECT_EQ(e.GetCurJitter(), 150U);
         }},
        // A link's queue that filled for seconds climbs by its whole height
        // once: taller than the largest peak, it sets no level, while the
        // ordinary climbs beside it still do (without the limit the 4 s
        // climbs set the level for the 5 s after them).
        {"a_climb_taller_than_the_largest_peak_is_no_peak",
         [](ManualClock &clock) {
             for (const uint32_t largest : {0U, 2000U}) {
                 JitterEstimate e;
                 e.SetLargestPeak(largest);
                 Quiet(e);
                 for (int round = 0; round < 3; ++round) {
                     clock.Advance(1000);
                     e.UpdatePeakJitter(0, 0);
                     e.UpdatePeakJitter(2000, 0);
                     e.UpdatePeakJitter(4000, 0);  // a queue's climb of 4 s
                     e.UpdatePeakJitter(0, 0);     // it drained
                 }
                 EXPECT_EQ(e.GetCurJitter(), largest == 0 ? 4000U : 10U) << largest;
                 for (int round = 0; round < 3; ++round) {
                     clock.Advance(1000);
                     e.UpdatePeakJitter(0, 0);
                     e.UpdatePeakJitter(150, 0);
                     e.UpdatePeakJitter(0, 0);
                 }
                 EXPECT_EQ(e.GetCurJitter(), largest == 0 ? 4000U : 150U) << largest;
             }
         }},
        {"falls_back_after_25s_and_clears_after_20s_gap",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 200);
             PeakAfter(clock, e, 1000, 200);
             PeakAfter(clock, e, 1000, 200);
             EXPECT_EQ(e.GetCurJitter(), 200U);
             clock.Advance(25000);
             e.UpdatePeakJitter(0, 1);  // no peak: only the timing moves
             EXPECT_EQ(e.PeakCount(), 2U);
             EXPECT_EQ(e.GetCurJitter(), 10U);
             e.UpdatePeakJitter(200, 1);  // more than 2 x 10 s since the last peak
             EXPECT_EQ(e.PeakCount(), 0U);
             EXPECT_EQ(e.TimeSinceLastPeak(), -1);
         }},
        {"peak_between_10s_and_20s_restarts_timing_unstored",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 200);
             PeakAfter(clock, e, 15000, 200);
             EXPECT_EQ(e.PeakCount(), 0U);
             EXPECT_EQ(e.TimeSinceLastPeak(), 0);
         }},
        {"a_spike_stops_holding_the_base_level_after_5s",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             for (int i = 0; i < 20; ++i) {
                 e.UpdateBaseJitter(500);  // a few seconds of a deep queue
             }
             EXPECT_EQ(e.BaseJitter(), 500U);
             // 20 ms samples at 50 a second: the histogram still holds the
             // spike above its tail (about 0.4 %) for minutes, but 5 s on
             // no sample of it is left.
             for (int second = 1; second <= 11; ++second) {
                 clock.Advance(1000);
                 for (int i = 0; i < 50; ++i) {
                     e.UpdateBaseJitter(20);
                 }
                 if (second <= 4) {
                     EXPECT_EQ(e.BaseJitter(), 500U) << second;
                 } else {
                     EXPECT_EQ(e.BaseJitter(), 30U) << second;  // the last 5 s: 20, a bin above
                 }
             }
             EXPECT_EQ(e.CalculateBaseLevel(), 50U);  // the histogram alone
         }},
        {"old_peaks_stop_setting_the_level",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 300);
             PeakAfter(clock, e, 1000, 300);
             PeakAfter(clock, e, 1000, 300);
             EXPECT_EQ(e.GetCurJitter(), 300U);
             // Peaks of 100 recur every 4 s: the 300s are older than 5 s.
             PeakAfter(clock, e, 4000, 100);
             EXPECT_EQ(e.GetCurJitter(), 300U);  // 4 s: still counted
             PeakAfter(clock, e, 4000, 100);
             EXPECT_EQ(e.GetCurJitter(), 100U);
         }},
        {"peak_level_20_100_is_20",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 200);
             PeakAfter(clock, e, 500, 20);
             PeakAfter(clock, e, 500, 100);
             EXPECT_EQ(e.GetCurJitter(), 20U);
         }},
        {"peak_level_60_100_is_100",
         [](ManualClock &clock) {
             JitterEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 200);
             PeakAfter(clock, e, 500, 60);
             PeakAfter(clock, e, 500, 100);
             EXPECT_EQ(e.GetCurJitter(), 100U);
         }},
        {"build_estimator_ignores_first_sample",
         [](ManualClock &clock) {
             BuildIntervalEstimate e;
             e.UpdatePeakJitter(500, 1);  // still starting: ignored
             EXPECT_EQ(e.TimeSinceLastPeak(), -1);
             e.UpdateBaseJitter(500);
             clock.Advance(100);
             e.UpdatePeakJitter(500, 1);
             EXPECT_EQ(e.TimeSinceLastPeak(), 0);
             // At a base of 100 ms, 151 is no network peak (178, 200) but
             // any value above 150 is a build peak.
             BuildIntervalEstimate build;
             JitterEstimate network;
             build.UpdateBaseJitter(100);
             network.UpdateBaseJitter(100);
             EXPECT_TRUE(build.IsPeak(151));
             EXPECT_FALSE(build.IsPeak(150));
             EXPECT_FALSE(network.IsPeak(151));
             EXPECT_TRUE(network.IsPeak(178));
         }},
        {"init_empties_both",
         [](ManualClock &clock) {
             BuildIntervalEstimate e;
             Quiet(e);
             PeakAfter(clock, e, 0, 300);
             PeakAfter(clock, e, 1000, 300);
             e.Init();
             EXPECT_EQ(e.PeakCount(), 0U);
             EXPECT_EQ(e.BaseJitter(), 0U);
             EXPECT_EQ(HistogramSum(e), 0);
             e.UpdatePeakJitter(500, 1);
             EXPECT_EQ(e.TimeSinceLastPeak(), -1);  // starting again
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Jitter, EstimatorTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EstimatorCase> &info) { return info.param.name; });

}  // namespace
