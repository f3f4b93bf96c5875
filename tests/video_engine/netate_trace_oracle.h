// Test helper: a header field read by the network adaptation's readers
// against the value ffmpeg's trace_headers printed for the same unit.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_TRACE_ORACLE_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_TRACE_ORACLE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trace_headers.h"

namespace vme_test {

// The trace must hold the field with the value read; a missing field fails
// with the names the unit has.
inline void ExpectTracedField(const dodada_fixture::TracedUnit &unit, const std::string &name, int64_t value,
                              const std::string &where)
{
    auto found = unit.find(name);
    if (found == unit.end()) {
        std::string names;
        for (const auto &entry : unit) {
            names += entry.first + " ";
        }
        ADD_FAILURE() << where << ": trace has no " << name << " (has: " << names << ")";
        return;
    }
    EXPECT_EQ(found->second, value) << where << ": " << name;
}

// The traced units of the wanted NAL types, the last count of them:
// parameter sets handed to the decoder as extradata come once more in front
// of the stream's own units. Fewer than count when the trace has fewer.
inline std::vector<dodada_fixture::TracedUnit> TracedUnitsOfTypes(const std::string &path,
                                                                  dodada_fixture::VideoCodec codec,
                                                                  const std::function<bool(int64_t)> &wanted,
                                                                  size_t count)
{
    std::vector<dodada_fixture::TracedUnit> traced;
    for (const dodada_fixture::TracedUnit &unit : dodada_fixture::TraceHeaders(path, codec)) {
        if (wanted(dodada_fixture::TracedValue(unit, "nal_unit_type", -1))) {
            traced.push_back(unit);
        }
    }
    if (traced.size() > count) {
        traced.erase(traced.begin(), traced.begin() + static_cast<std::ptrdiff_t>(traced.size() - count));
    }
    return traced;
}

}  // namespace vme_test

#endif
