// Sets or clears the switch that makes every codec fill its kernel table
// with the portable kernels (DODADA_CODEC_C_KERNELS) for the life of the
// object, and puts back what the process had.
#ifndef DODADA_TESTS_COMMON_CODEC_C_KERNELS_H
#define DODADA_TESTS_COMMON_CODEC_C_KERNELS_H

#include "support/rtc_codec_cpu.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace dodada::test {

class CodecCKernelsSetting {
public:
    // nullptr clears the variable.
    explicit CodecCKernelsSetting(const char *value)
    {
        if (const char *before = std::getenv(kRtcCodecCKernelsVariable); before != nullptr) {
            saved_ = before;
        }
        Set(value);
    }
    ~CodecCKernelsSetting() { Set(saved_ ? saved_->c_str() : nullptr); }
    CodecCKernelsSetting(const CodecCKernelsSetting &) = delete;
    CodecCKernelsSetting &operator=(const CodecCKernelsSetting &) = delete;

    static void Set(const char *value)
    {
        if (value != nullptr) {
            setenv(kRtcCodecCKernelsVariable, value, 1);
        } else {
            unsetenv(kRtcCodecCKernelsVariable);
        }
    }

private:
    std::optional<std::string> saved_;
};

}  // namespace dodada::test

#endif
