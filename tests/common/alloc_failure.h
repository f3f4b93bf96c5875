// Test helper: makes allocations of the support runtime's allocator
// (KAVO_MALLOC and its family) fail for the lifetime of the object, as when
// memory is exhausted. A plan picks the allocations: those made from source
// files whose path ends with a given name (all files when none is given),
// optionally only on the thread that made the object, and among those the
// n-th onwards (1-based), for a number of them. One object at a time.
#ifndef DODADA_TESTS_COMMON_ALLOC_FAILURE_H
#define DODADA_TESTS_COMMON_ALLOC_FAILURE_H

#include <cstdint>
#include <string>

namespace dodada_test {

class AllocFailure {
public:
    struct Plan {
        std::string file;           // e.g. "rtc_json_parse.cpp"; empty: every file
        uint32_t from = 1;          // the first matching allocation that fails
        uint32_t count = UINT32_MAX;  // how many fail from there on
        bool thisThreadOnly = false;  // only allocations of the creating thread
    };

    explicit AllocFailure(Plan plan);
    ~AllocFailure();
    AllocFailure(const AllocFailure &) = delete;
    AllocFailure &operator=(const AllocFailure &) = delete;

    // Allocations that matched the plan so far, and how many of them failed.
    uint32_t Matched() const;
    uint32_t Failed() const;
};

}  // namespace dodada_test

#endif
