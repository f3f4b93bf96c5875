// The median of a benchmark's measurements (0 for none), shared by the
// benchmarks and their report helpers.
#ifndef DODADA_BENCH_BENCH_MEDIAN_H
#define DODADA_BENCH_BENCH_MEDIAN_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace dodada_bench {

inline double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace dodada_bench

#endif
