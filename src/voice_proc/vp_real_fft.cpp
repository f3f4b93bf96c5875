#include "voice_proc/vp_real_fft.h"

#include <kiss_fftr.h>

#include <cstdlib>

#include "support/rtc_log.h"

namespace dodada::voice_proc {

static_assert(sizeof(kiss_fft_cpx) == sizeof(VLDSU_CPX), "kissfft's complex value is laid out as ours");

bool VPRealFft::Create(int n)
{
    Release();
    // kissfft's real transform needs an even size and prints its refusal
    // of an odd one on the standard error; it is refused here first.
    if (n <= 0 || n % 2 != 0) {
        RTC_LOG_ERR("real FFT size %d is not even", n);
        return false;
    }
    forward_ = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    inverse_ = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    if (forward_ == nullptr || inverse_ == nullptr) {
        Release();
        return false;
    }
    n_ = n;
    return true;
}

void VPRealFft::Release()
{
    // kiss_fftr_free is the library's deallocator (free).
    if (forward_ != nullptr) {
        kiss_fftr_free(forward_);
        forward_ = nullptr;
    }
    if (inverse_ != nullptr) {
        kiss_fftr_free(inverse_);
        inverse_ = nullptr;
    }
    n_ = 0;
}

void VPRealFft::Forward(const float *in, VLDSU_CPX *out) const
{
    if (n_ == 0) {
        return;
    }
    kiss_fftr(forward_, in, reinterpret_cast<kiss_fft_cpx *>(out));
}

void VPRealFft::Inverse(const VLDSU_CPX *in, float *out) const
{
    if (n_ == 0) {
        return;
    }
    kiss_fftri(inverse_, reinterpret_cast<const kiss_fft_cpx *>(in), out);
    const float scale = 1.0f / static_cast<float>(n_);
    for (int i = 0; i < n_; ++i) {
        out[i] *= scale;
    }
}

}  // namespace dodada::voice_proc
