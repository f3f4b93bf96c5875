// How much longer a test waits for work of the library's own threads when
// the program is built with ThreadSanitizer: the tool slows the code five
// to fifteen times, and its stage (scripts/tsan) runs one program per core
// beside each other, so a join over the loopback signalling server that
// takes a few seconds under the other builds can take ten. The other builds
// wait exactly as long as the test says.
#ifndef DODADA_TESTS_COMMON_WAIT_SCALE_H
#define DODADA_TESTS_COMMON_WAIT_SCALE_H

#include <chrono>

#if defined(__SANITIZE_THREAD__)
#define DODADA_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DODADA_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace dodada_test {

#if defined(DODADA_TEST_THREAD_SANITIZER)
inline constexpr int kWaitScale = 3;
#else
inline constexpr int kWaitScale = 1;
#endif

// A wait of ms milliseconds in this build.
constexpr int ScaledWaitMs(int ms)
{
    return ms * kWaitScale;
}

constexpr std::chrono::milliseconds ScaledWait(std::chrono::milliseconds wait)
{
    return wait * kWaitScale;
}

}  // namespace dodada_test

#endif
