// Mesa's llvmpipe keeps two 56-byte blocks that its JIT-compiled code makes
// at a program's first draw and never frees (a plain EGL program drawing one
// quad shows the same). GPU tests run their draws with a GpuLeakCheckOff in
// scope: the leak check is off on that thread for that span only, and every
// other allocation stays checked. Without AddressSanitizer it does nothing.
#ifndef DODADA_TESTS_VIDEO_ENGINE_GPU_LEAK_CHECK_H
#define DODADA_TESTS_VIDEO_ENGINE_GPU_LEAK_CHECK_H

#if defined(__SANITIZE_ADDRESS__)
#define GPU_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GPU_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef GPU_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vme_test {

class GpuLeakCheckOff {
public:
    GpuLeakCheckOff() {}
    ~GpuLeakCheckOff() {}
    GpuLeakCheckOff(const GpuLeakCheckOff &) = delete;
    GpuLeakCheckOff &operator=(const GpuLeakCheckOff &) = delete;

private:
#ifdef GPU_TEST_LEAK_CHECK
    __lsan::ScopedDisabler unchecked_;
#endif
};

}  // namespace vme_test

#endif
