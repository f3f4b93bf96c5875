// The statistics of a paired benchmark's measurements: quantiles, the
// spread of a side's measurements over the whole run and against their
// neighbours, the range the median of the round ratios lies in, and how
// many calls make a measurement of each side.
#ifndef DODADA_BENCH_PAIRED_STATS_H
#define DODADA_BENCH_PAIRED_STATS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>
#include "bench_median.h"

namespace dodada_bench::paired_detail {

using dodada_bench::Median;

// The value below which a share q (0..1) of the sorted values lies, by
// linear interpolation between ranks.
inline double Quantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<size_t>(std::floor(at));
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The middle 80 % of the values (10th to 90th percentile) as a share of
// their median.
inline double Spread(const std::vector<double> &values)
{
    const double median = Median(values);
    return median > 0.0 ? (Quantile(values, 0.9) - Quantile(values, 0.1)) / median : 0.0;
}

// The spread of one side's measurements against their neighbours: each
// measurement (in the order taken, perRound of them per round) over the
// median of the same side's other measurements in its round and in the
// rounds just before and after it, and the spread of those quotients. A
// change of the machine's speed that lasts longer than a few rounds moves
// every measurement in the window alike and drops out; what remains is the
// measurement-to-measurement noise a round's ratio sees. The measurement
// itself is left out of the median it is divided by, which keeps the figure
// from shrinking towards zero with the window's size.
inline double NeighbourSpread(const std::vector<double> &values, size_t perRound)
{
    if (perRound == 0) {
        return 0.0;
    }
    const size_t rounds = values.size() / perRound;
    std::vector<double> quotients;
    std::vector<double> others;
    for (size_t i = 0; i < rounds * perRound; ++i) {
        const size_t round = i / perRound;
        const size_t first = (round == 0 ? 0 : round - 1) * perRound;
        const size_t last = std::min(rounds, round + 2) * perRound;
        others.clear();
        for (size_t j = first; j < last; ++j) {
            if (j != i) {
                others.push_back(values[j]);
            }
        }
        const double median = Median(others);
        if (median > 0.0) {
            quotients.push_back(values[i] / median);
        }
    }
    return Spread(quotients);
}

// Calls per measurement of each side: as many as take the longer of one
// call of the slower side and the shortest measurement (so that the clock's
// granularity and a single interruption weigh little). Both sides'
// measurements then last about as long, and a slow spell of the machine
// within a round falls on both alike.
struct MeasurementCalls {
    int ours = 1;
    int ref = 1;
};

inline MeasurementCalls MeasurementCallsFor(double oursPerCall, double refPerCall, double shortest)
{
    const double wanted = std::max({shortest, oursPerCall, refPerCall});
    auto callsFor = [wanted](double once) {
        const double calls = std::round(wanted / std::max(once, 1e-9));
        return static_cast<int>(std::clamp(calls, 1.0, 1e9));
    };
    return {callsFor(oursPerCall), callsFor(refPerCall)};
}

// The sorted values' ranks bounding the median with about 95 % confidence
// (the binomial order-statistic interval in its normal approximation).
inline std::pair<double, double> MedianRange(std::vector<double> values)
{
    if (values.empty()) {
        return {0.0, 0.0};
    }
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double half = 0.98 * std::sqrt(n);
    const auto low = static_cast<long>(std::floor(n / 2.0 - half));
    const auto high = static_cast<long>(std::ceil(n / 2.0 + half)) - 1;
    const long last = static_cast<long>(values.size()) - 1;
    return {values[static_cast<size_t>(std::clamp(low, 0L, last))],
            values[static_cast<size_t>(std::clamp(high, 0L, last))]};
}

}  // namespace dodada_bench::paired_detail

#endif
