// The vector instruction sets the codecs' kernel tables may use, read when a
// codec instance fills its table: what the processor and the operating system
// support, narrowed to none when DODADA_CODEC_C_KERNELS is set (to anything
// but empty or "0"), so that every codec then runs its portable kernels, for
// checking the vector forms against them.
#ifndef DODADA_SUPPORT_RTC_CODEC_CPU_H
#define DODADA_SUPPORT_RTC_CODEC_CPU_H

#include <cstdint>

namespace dodada {

// Bits of RtcCodecCpuFlags().
constexpr uint32_t kRtcCpuSse2 = 1U << 0;   // the x86-64 baseline
constexpr uint32_t kRtcCpuSsse3 = 1U << 1;
constexpr uint32_t kRtcCpuSse41 = 1U << 2;
constexpr uint32_t kRtcCpuAvx2 = 1U << 3;  // CPUID and XGETBV (the OS saves the YMM state)

// The name of the environment variable that forces the portable kernels.
constexpr const char *kRtcCodecCKernelsVariable = "DODADA_CODEC_C_KERNELS";

// The processor's sets (0 on processors without these forms), or 0 when
// the variable forces the portable kernels.
uint32_t RtcCodecCpuFlags();

// The processor's sets, whatever the variable says (for tests that run
// every form the machine has).
uint32_t RtcCodecCpuDetected();

// Whether a value of the variable forces the portable kernels (anything but
// null, empty or "0").
bool RtcCodecCKernelsForced(const char *value);

// For tests inside a running process: RtcCodecCpuFlags() answers as if the
// variable held value (null: as if it were unset) until
// RtcCodecCpuUseEnvironment(), without touching the environment, which
// other threads may be reading.
void RtcCodecCpuSetSwitch(const char *value);
void RtcCodecCpuUseEnvironment();

}  // namespace dodada

#endif
