// The nearest-rank percentile of a set of figures, shared by the call's
// reports.
#ifndef DODADA_TOOLS_VIDEO_CALL_PERCENTILE_H
#define DODADA_TOOLS_VIDEO_CALL_PERCENTILE_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace video_call {

// The value at fraction (0..1) of the sorted values; 0 for none.
inline double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

}  // namespace video_call

#endif
