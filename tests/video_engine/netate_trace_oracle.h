// Test helper: a header field read by the network adaptation's readers
// against the value ffmpeg's trace_headers printed for the same unit.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_TRACE_ORACLE_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_TRACE_ORACLE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace vme_test

#endif
