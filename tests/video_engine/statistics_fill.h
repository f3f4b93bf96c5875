// Test helper: fills a statistics record with a fixed pseudo-random byte
// sequence, so every numeric field holds a value no other field holds and a
// swapped or misplaced copy shows; texts are then set with SetText.
#ifndef DODADA_TESTS_VIDEO_ENGINE_STATISTICS_FILL_H
#define DODADA_TESTS_VIDEO_ENGINE_STATISTICS_FILL_H

#include <stdint.h>
#include <string.h>

#include <string>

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

}  // namespace vme_test

#endif
