// The real transforms of the frame pipeline, on kissfft: a forward
// real-to-complex FFT of size N (unscaled) and an inverse complex-to-real FFT
// scaled by 1/N, so that forward then inverse returns the frame.
#ifndef DODADA_VOICE_PROC_VP_REAL_FFT_H
#define DODADA_VOICE_PROC_VP_REAL_FFT_H

#include "voice_proc/vp_types.h"

#include <vector>

struct kiss_fftr_state;

namespace dodada::voice_proc {

class VPRealFft {
public:
    VPRealFft() = default;
    ~VPRealFft() { Release(); }
    VPRealFft(const VPRealFft &) = delete;
    VPRealFft &operator=(const VPRealFft &) = delete;

    // Allocates both configurations of size n (any even n that kissfft can
    // factor, 1536 included). An odd or non-positive n is refused with a
    // line in the service log (before kissfft, which would print its refusal
    // on the standard error); false then, and the object stays empty.
    bool Create(int n);
    void Release();

    int Size() const { return n_; }
    // Both do nothing on an object without configurations.
    // in: n samples; out: n/2 + 1 values (bin 0 = DC, bin n/2 = Nyquist).
    void Forward(const float *in, VLDSU_CPX *out) const;
    // in: n/2 + 1 values; out: n samples, scaled by 1/n.
    void Inverse(const VLDSU_CPX *in, float *out) const;

private:
    kiss_fftr_state *forward_ = nullptr;
    kiss_fftr_state *inverse_ = nullptr;
    int n_ = 0;
};

}  // namespace dodada::voice_proc

#endif
