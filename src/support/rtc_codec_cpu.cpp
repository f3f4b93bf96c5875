#include "support/rtc_codec_cpu.h"

#include <cstdlib>

namespace dodada {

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

uint32_t RtcCodecCpuFlags()
{
    const char *force = std::getenv(kRtcCodecCKernelsVariable);
    if (force != nullptr && force[0] != '\0' && !(force[0] == '0' && force[1] == '\0')) {
        return 0;
    }
    return RtcCodecCpuDetected();
}

}  // namespace dodada
