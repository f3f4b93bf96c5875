// Iterative decimation-in-time butterflies over tables built once.
#include "audio_engine/howling/vme_howling_fft.h"

#include <cmath>
#include <utility>

// Builds the twiddle and bit-reversal tables for one size and transforms complex arrays in place
// with them. Init must have returned 0 before Run, which checks nothing. A refused size leaves the
// tables untouched. Run only reads the tables, so one initialised record can serve several calls.
int32_t VME_HowlingFft_Init(VME_HOWLING_FFT_STRU *fft, int32_t size)
{
    if (fft == nullptr || size < 2 || size > VME_HOWLING_FFT_MAX || (size & (size - 1)) != 0) {
        return -1;
    }
    fft->iSize = size;
    fft->iBits = 0;
    while ((1 << fft->iBits) < size) {
        ++fft->iBits;
    }
    const double step = M_PI / (size / 2);
    for (int32_t k = 0; k < size / 2; ++k) {
        fft->afCos[k] = static_cast<float>(std::cos(step * k));
        fft->afSin[k] = static_cast<float>(std::sin(step * k));
    }
    for (int32_t i = 0; i < size; ++i) {
        uint32_t r = 0;
        for (int32_t b = 0; b < fft->iBits; ++b) {
            // Mirrors the index bits: with size 8, index 3 (011) becomes 6 (110).
            r |= ((static_cast<uint32_t>(i) >> b) & 1U) << (fft->iBits - 1 - b);
        }
        fft->ausReverse[i] = static_cast<uint16_t>(r);
    }
    return 0;
}

// Reorders the input first, so the output comes in natural order. The forward direction is not
// scaled.
void VME_HowlingFft_Run(const VME_HOWLING_FFT_STRU *fft, float *re, float *im, int32_t inverse)
{
    const int32_t n = fft->iSize;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = fft->ausReverse[i];
        // Swaps each pair once; a second swap would undo the first.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const float sign = inverse != 0 ? 1.0F : -1.0F;
    // The first two stages need no multiplications (twiddles 1 and -+i).
    for (int32_t a = 0; a + 1 < n; a += 2) {
        const float tr = re[a + 1];
        const float ti = im[a + 1];
        re[a + 1] = re[a] - tr;
        im[a + 1] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
    }
    // The size test keeps a transform of 2 from reading beyond its arrays.
    for (int32_t a = 0; n >= 4 && a < n; a += 4) {
        float tr = re[a + 2];
        float ti = im[a + 2];
        re[a + 2] = re[a] - tr;
        im[a + 2] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
        // e^(-+i pi / 2) times the odd element.
        tr = -sign * im[a + 3];
        ti = sign * re[a + 3];
        re[a + 3] = re[a + 1] - tr;
        im[a + 3] = im[a + 1] - ti;
        re[a + 1] += tr;
        im[a + 1] += ti;
    }
    // Starts at 4 because the two loops above cover halves 1 and 2.
    for (int32_t half = 4; half < n; half <<= 1) {
        // Twiddle k of this stage is e^(-i pi k / half): table index k x (n / 2 / half).
        const int32_t stride = n / (2 * half);
        for (int32_t start = 0; start < n; start += 2 * half) {
            for (int32_t k = 0; k < half; ++k) {
                // With n = 256 and half = 4 the stride is 32, so k = 1 reads the entry for pi / 4.
                const float wr = fft->afCos[k * stride];
                const float wi = sign * fft->afSin[k * stride];
                const int32_t a = start + k;
                const int32_t b = a + half;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
    // Dividing by n makes forward followed by inverse return the input.
    if (inverse != 0) {
        const float scale = 1.0F / static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}
