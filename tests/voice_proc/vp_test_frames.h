// Test helper for the voice-processor modules: spectra of consecutive 10 ms
// frames by a square-root Hann analysis on kissfft (hop L, window N), the
// same framing the pipeline uses, and a record ready for the modules.
#ifndef DODADA_TESTS_VOICE_PROC_VP_TEST_FRAMES_H
#define DODADA_TESTS_VOICE_PROC_VP_TEST_FRAMES_H

#include "voice_proc/inter_parameters.h"
#include "voice_proc/vp_real_fft.h"
#include "voice_proc/vp_types.h"
#include "voice_proc/vp_vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dodada::voice_proc::test {

class FrameAnalyzer {
public:
    explicit FrameAnalyzer(int sampleRate)
        : geometry_(VP_GeometryForRate(sampleRate)),
          history_(static_cast<size_t>(geometry_.fftSize), 0.0f),
          window_(history_.size()),
          windowed_(history_.size()),
          spectrum_(static_cast<size_t>(geometry_.bins))
    {
        if (!fft_.Create(geometry_.fftSize)) {
            throw std::runtime_error("no transform");
        }
        const int n = geometry_.fftSize;
        for (int i = 0; i < n; ++i) {
            window_[i] = static_cast<float>(std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)))));
        }
    }

    const VPFrameGeometry &Geometry() const { return geometry_; }

    // Shifts in frame number `index` of the signal (zeros past its end) and
    // returns the spectrum of the window ending there.
    template <typename Sample>
    const std::vector<VLDSU_CPX> &Push(const std::vector<Sample> &signal, size_t index)
    {
        const size_t n = history_.size();
        const size_t l = static_cast<size_t>(geometry_.frameLen);
        std::move(history_.begin() + static_cast<std::ptrdiff_t>(l), history_.end(), history_.begin());
        for (size_t j = 0; j < l; ++j) {
            const size_t at = index * l + j;
            history_[n - l + j] = at < signal.size() ? static_cast<float>(signal[at]) : 0.0f;
        }
        for (size_t i = 0; i < n; ++i) {
            windowed_[i] = history_[i] * window_[i];
        }
        fft_.Forward(windowed_.data(), spectrum_.data());
        return spectrum_;
    }

private:
    VPFrameGeometry geometry_;
    VPRealFft fft_;
    std::vector<float> history_;
    std::vector<float> window_;
    std::vector<float> windowed_;
    std::vector<VLDSU_CPX> spectrum_;
};

// A record as the pipeline creates it, with a flat equaliser.
inline std::unique_ptr<InterParameters> MakeRecord(int bins)
{
    auto record = std::make_unique<InterParameters>(bins);
    std::fill(record->eqGain, record->eqGain + bins, 1.0f);
    return record;
}

// The parameter array the audio engine uses on the capture side.
inline std::vector<int> CaptureParams(int sampleRate)
{
    return {sampleRate, 1, 1, 1, 0, 0, 50, 5, 0, 0};
}

// Sum of |v[k]|^2 over bins 1..n-1.
inline double PowerAbove0(const VLDSU_CPX *v, int n)
{
    double sum = 0.0;
    for (int k = 1; k < n; ++k) {
        sum += VP_Abs2(v[k]);
    }
    return sum;
}

template <typename A, typename B>
std::vector<float> MixSignals(const std::vector<A> &a, float gainA, const std::vector<B> &b, float gainB, size_t length)
{
    std::vector<float> out(length, 0.0f);
    for (size_t i = 0; i < length; ++i) {
        out[i] = (i < a.size() ? gainA * static_cast<float>(a[i]) : 0.0f) +
                 (i < b.size() ? gainB * static_cast<float>(b[i]) : 0.0f);
    }
    return out;
}

}  // namespace dodada::voice_proc::test

#endif
