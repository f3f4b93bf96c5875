#include "voice_proc/inter_parameters.h"

#include <cstddef>

namespace dodada::voice_proc {

namespace {
// micPower, errPower, errPowerSmooth, echoGain, nsGain, nnGain, eqGain and
// the zero array that echoResidual starts on.
constexpr std::size_t kOwnedArrays = 8;
}  // namespace

InterParameters::InterParameters(int bins) : bins_(bins), storage_(kOwnedArrays * static_cast<std::size_t>(bins), 0.0f)
{
    float *next = storage_.data();
    auto take = [&next, bins]() {
        float *array = next;
        next += bins;
        return array;
    };
    micPower = take();
    errPower = take();
    errPowerSmooth = take();
    echoGain = take();
    nsGain = take();
    nnGain = take();
    eqGain = take();
    echoResidual = take();
    noisePower = errPower;
    for (int i = 0; i < bins; ++i) {
        nnGain[i] = 1.0f;
    }
}

}  // namespace dodada::voice_proc
