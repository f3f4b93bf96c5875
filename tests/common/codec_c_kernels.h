// Sets the switch that makes every codec fill its kernel table with the
// portable kernels for the life of the object, as if DODADA_CODEC_C_KERNELS
// held the value (null: as if unset), then hands the switch back to the
// environment. The environment itself is left alone: library threads of the
// test program may be reading it.
#ifndef DODADA_TESTS_COMMON_CODEC_C_KERNELS_H
#define DODADA_TESTS_COMMON_CODEC_C_KERNELS_H

#include "support/rtc_codec_cpu.h"

namespace dodada::test {

class CodecCKernelsSetting {
public:
    // nullptr: as if the variable were unset.
    explicit CodecCKernelsSetting(const char *value) { RtcCodecCpuSetSwitch(value); }
    ~CodecCKernelsSetting() { RtcCodecCpuUseEnvironment(); }
    CodecCKernelsSetting(const CodecCKernelsSetting &) = delete;
    CodecCKernelsSetting &operator=(const CodecCKernelsSetting &) = delete;
};

}  // namespace dodada::test

#endif
