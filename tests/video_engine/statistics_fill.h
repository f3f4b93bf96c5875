// Test helper: fills a statistics record with a fixed pseudo-random byte
// sequence, so every numeric field holds a value no other field holds and a
// swapped or misplaced copy shows; texts are then set with SetText.
#ifndef DODADA_TESTS_VIDEO_ENGINE_STATISTICS_FILL_H
#define DODADA_TESTS_VIDEO_ENGINE_STATISTICS_FILL_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vme_test {

template <typename Record>
void FillDistinct(Record &record, uint32_t seed)
{
    auto *bytes = reinterpret_cast<uint8_t *>(&record);
    uint32_t state = seed;
    for (size_t index = 0; index < sizeof(Record); ++index) {
        state = state * 1664525U + 1013904223U;
        bytes[index] = static_cast<uint8_t>(state >> 24);
    }
}

template <size_t N>
void SetText(char (&text)[N], const std::string &value)
{
    memset(text, 0, N);
    memcpy(text, value.data(), value.size() < N ? value.size() : N);
}

// One copied field: its name, the value found and the source's value.
struct StatisticsField {
    const char *name;
    uint64_t actual;
    uint64_t expected;
};

inline void ExpectFields(const std::vector<StatisticsField> &fields)
{
    for (const StatisticsField &field : fields) {
        EXPECT_EQ(field.expected, field.actual) << field.name;
    }
}

}  // namespace vme_test

#endif
