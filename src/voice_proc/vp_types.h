// Records shared by the modules of the voice processor: the complex spectrum
// value, the frame geometry that every instance is built on, and the module
// header each module class starts with.
#ifndef DODADA_VOICE_PROC_VP_TYPES_H
#define DODADA_VOICE_PROC_VP_TYPES_H

#include "dodada/export.h"

namespace dodada::voice_proc {

// One complex spectrum value: real part, then imaginary part (8 bytes).
struct VLDSU_CPX {
    float realPart = 0.0f;
    float imagPart = 0.0f;

    VLDSU_CPX() = default;
    VLDSU_CPX(float re, float im) : realPart(re), imagPart(im) {}
    // A real value (imaginary part 0). Implicit on purpose: spectra are
    // often filled from real numbers.
    VLDSU_CPX(float re) : realPart(re), imagPart(0.0f) {}  // NOLINT

    float re() const { return realPart; }
    float im() const { return imagPart; }
};

static_assert(sizeof(VLDSU_CPX) == 8, "a spectrum value is two packed floats");

// Frame geometry of one instance, fixed when it is initialised.
struct VPFrameGeometry {
    int sampleRate;
    int fftSize;   // N
    int frameLen;  // L: samples per 10 ms frame
    int bins;      // N/2 + 1
};

// FFT size for a sample rate: 256 at 8 kHz, 1024 at 32 and 44.1 kHz, 1536 at
// 48 kHz, 2048 at 96 kHz and 512 for every other rate.
int VP_FftSizeForRate(int sampleRate);
// Geometry for a sample rate: the FFT size above, L = rate x 0.01 truncated.
VPFrameGeometry VP_GeometryForRate(int sampleRate);
// Bin of a frequency: f x fftSize / sampleRate + 0.5, single precision,
// truncated toward zero.
int VP_FreqToBin(float freqHz, int fftSize, int sampleRate);

// The first four integers of every module object.
struct VPModuleHeader {
    int sampleRate;
    int fftSize;
    int bins;
    int frameLen;

    VPModuleHeader(int rate, int size, int len) : sampleRate(rate), fftSize(size), bins(size / 2 + 1), frameLen(len) {}

    int BinOf(float freqHz) const { return VP_FreqToBin(freqHz, fftSize, sampleRate); }
};

// Indices into the ten-integer parameter array.
enum VPParamIndex : int {
    VP_PARAM_SAMPLE_RATE = 0,
    VP_PARAM_AEC_ON = 1,
    VP_PARAM_NS_ON = 2,
    VP_PARAM_AGC_ON = 3,
    VP_PARAM_EQ_ON = 4,
    VP_PARAM_NN_ON = 5,
    VP_PARAM_DELAY_RANGE = 6,
    VP_PARAM_PRE_GAIN = 7,
    VP_PARAM_AEC_PLUS_ON = 8,
    VP_PARAM_COUNT = 10,
};

}  // namespace dodada::voice_proc

#endif
