// The statistics the paired benchmarks print: the spreads of a side's
// measurements over the run and against their neighbouring rounds, and
// the calls that make both sides' measurements last about as long.
#include "../../bench/paired_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using dodada_bench::paired_detail::MeasurementCalls;
using dodada_bench::paired_detail::MeasurementCallsFor;
using dodada_bench::paired_detail::NeighbourSpread;
using dodada_bench::paired_detail::Spread;

// Deterministic factors in [1 - width/2, 1 + width/2].
std::vector<double> Noise(size_t n, double width)
{
    std::vector<double> v;
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        v.push_back(1.0 + width * (static_cast<double>(state >> 8) / 16777216.0 - 0.5));
    }
    return v;
}

TEST(PairedStatsTest, SpreadIsTheMiddleEightyPerCentOverTheMedian)
{
    // 1..11: the 10th percentile 2, the 90th 10, the median 6.
    std::vector<double> v;
    for (int i = 11; i >= 1; --i) {
        v.push_back(i);
    }
    EXPECT_NEAR(Spread(v), 8.0 / 6.0, 1e-12);
    EXPECT_EQ(Spread({}), 0.0);
    EXPECT_EQ(Spread({2.0, 2.0, 2.0}), 0.0);
}

TEST(PairedStatsTest, NeighbourSpreadLeavesOutAStepOfTheMachineButNotNoiseWithinRounds)
{
    // Two measurements a round; ten rounds at one speed, ten at half of it.
    std::vector<double> step;
    for (int i = 0; i < 40; ++i) {
        step.push_back(i < 20 ? 1.0 : 2.0);
    }
    EXPECT_GT(Spread(step), 0.5);
    EXPECT_LT(NeighbourSpread(step, 2), 0.01);

    // The same noise on a steady machine and on one that slows down by half
    // over the run: the drift is in the whole-run spread only.
    const std::vector<double> noise = Noise(60, 0.2);
    std::vector<double> drifting;
    for (size_t i = 0; i < noise.size(); ++i) {
        drifting.push_back(noise[i] * (1.0 + static_cast<double>(i) / static_cast<double>(noise.size())));
    }
    const double steady = Spread(noise);
    EXPECT_GT(steady, 0.1);
    EXPECT_GT(Spread(drifting), 2.0 * steady);
    EXPECT_GT(NeighbourSpread(drifting, 2), 0.7 * steady);
    EXPECT_LT(NeighbourSpread(drifting, 2), 1.6 * steady);

    // Every round's second measurement 20 % slower than its first: a
    // measurement is not divided by itself, so the neighbour spread shows
    // at least what the whole run does.
    std::vector<double> alternating;
    for (int i = 0; i < 40; ++i) {
        alternating.push_back(i % 2 == 0 ? 1.0 : 1.2);
    }
    EXPECT_GT(NeighbourSpread(alternating, 2), 1.5 * Spread(alternating));
}

TEST(PairedStatsTest, NeighbourSpreadOfTooFewMeasurements)
{
    EXPECT_EQ(NeighbourSpread({}, 2), 0.0);
    EXPECT_EQ(NeighbourSpread({1.0, 2.0}, 0), 0.0);
    // One round: each measurement over the other.
    EXPECT_NEAR(NeighbourSpread({1.0, 2.0}, 2), (2.0 - 0.5) / 1.25 * 0.8, 1e-12);
    // A measurement of an unfinished round is left out.
    EXPECT_EQ(NeighbourSpread({1.0, 1.0, 9.0}, 2), 0.0);
}

TEST(PairedStatsTest, BothSidesMeasureForAboutTheSameTime)
{
    struct Case {
        double ours;
        double ref;
        double shortest;
        int oursCalls;
        int refCalls;
    };
    const Case cases[] = {
        {0.1, 0.8, 0.01, 8, 1},      // a reference eight times slower
        {0.8, 0.1, 0.01, 1, 8},      // ours eight times slower
        {0.001, 0.002, 0.01, 10, 5}, // short calls: the shortest measurement
        {2.0, 2.0, 1.0, 1, 1},       // calls longer than the shortest
        {0.3, 0.45, 1.0, 3, 2},      // rounded to the nearest call
        {0.0, 0.5, 0.01, 500000000, 1},  // a side the clock did not see
    };
    for (const Case &c : cases) {
        const MeasurementCalls calls = MeasurementCallsFor(c.ours, c.ref, c.shortest);
        EXPECT_EQ(calls.ours, c.oursCalls) << c.ours << " " << c.ref << " " << c.shortest;
        EXPECT_EQ(calls.ref, c.refCalls) << c.ours << " " << c.ref << " " << c.shortest;
    }
}

}  // namespace
