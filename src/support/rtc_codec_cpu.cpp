// The codecs' instruction sets: what the processor has, and the switch
// to the portable kernels (the environment, or a test's setting).
#include "support/rtc_codec_cpu.h"

#include <atomic>
#include <cstdlib>

namespace dodada {

namespace {

// The test's setting: kFromEnvironment, or whether it forces the portable
// kernels.
constexpr int kFromEnvironment = -1;
std::atomic<int> g_switch{kFromEnvironment};

}  // namespace

uint32_t RtcCodecCpuDetected()
{
#if defined(__x86_64__)
    // __builtin_cpu_supports reads CPUID once per process; for AVX2 it also
    // checks with XGETBV that the operating system saves the YMM registers,
    // so a set the processor has but the system does not enable is not
    // reported.
    uint32_t flags = kRtcCpuSse2;
    if (__builtin_cpu_supports("ssse3") != 0) {
        flags |= kRtcCpuSsse3;
    }
    if (__builtin_cpu_supports("sse4.1") != 0) {
        flags |= kRtcCpuSse41;
    }
    if (__builtin_cpu_supports("avx2") != 0) {
        flags |= kRtcCpuAvx2;
    }
    return flags;
#else
    return 0;
#endif
}

bool RtcCodecCKernelsForced(const char *value)
{
    return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

void RtcCodecCpuSetSwitch(const char *value)
{
    g_switch.store(RtcCodecCKernelsForced(value) ? 1 : 0);
}

void RtcCodecCpuUseEnvironment()
{
    g_switch.store(kFromEnvironment);
}

uint32_t RtcCodecCpuFlags()
{
    const int setting = g_switch.load();
    const bool forced =
        setting == kFromEnvironment ? RtcCodecCKernelsForced(std::getenv(kRtcCodecCKernelsVariable)) : setting != 0;
    return forced ? 0 : RtcCodecCpuDetected();
}

}  // namespace dodada
