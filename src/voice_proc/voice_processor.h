// The voice processor's frame pipeline: analysis of the microphone and
// reference frames (square-root Hann window over N samples, hop L), the
// modules in their order (echo canceller, optionally the second canceller,
// noise suppressor with the equaliser), the low-frequency cut, synthesis by
// overlap-add and the gain of the gain control.
#ifndef DODADA_VOICE_PROC_VOICE_PROCESSOR_H
#define DODADA_VOICE_PROC_VOICE_PROCESSOR_H

#include "voice_proc/inter_parameters.h"
#include "voice_proc/own_fft.h"
#include "voice_proc/vp_real_fft.h"
#include "voice_proc/vp_types.h"
#include "voice_proc/vpaec.h"
#include "voice_proc/vpaecplus.h"
#include "voice_proc/vpagc.h"
#include "voice_proc/vpans.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace dodada::voice_proc {

class VoiceProcessor {
public:
    // Equaliser band centres in Hz and their gains in dB.
    static const std::array<float, 34> EQBand;
    static const std::array<float, 34> EQBandGain;

    VoiceProcessor(int sampleRate, int fftSize, int frameLen);
    VoiceProcessor(const VoiceProcessor &) = delete;
    VoiceProcessor &operator=(const VoiceProcessor &) = delete;

    // Sets up everything from the ten-integer parameter array. Always 1.
    int Initialize(const int *params);
    // One frame of frameLen samples; nothing at all when a pointer is null.
    // ref is read in full before out is written, so both may be one buffer.
    void Process(const int16_t *mic, const int16_t *ref, int16_t *out);
    // The spectral processing between analysis and synthesis.
    void FrameProcess();
    void Release();

    int FftSize() const { return fftSize; }
    int FrameLen() const { return frameLen; }
    float PreGain() const { return preGain; }
    int LowCutBins() const { return lowCutBins; }
    bool PlusEnabled() const { return plusEnabled == 1; }
    bool NnEnabled() const { return nnEnabled == 1; }
    int FrameCount() const { return frameCount; }
    const InterParameters &Params() const { return *params; }
    const VPAEC &Aec() const { return aec; }

private:
    int sampleRate;
    int fftSize;
    int bins;
    int frameLen;
    int frameCount = 0;
    VPRealFft fft;  // the forward and inverse configurations
    std::vector<float> fftIn;
    std::vector<VLDSU_CPX> fftOut;
    std::vector<VLDSU_CPX> synthIn;
    std::vector<float> synthOut;
    float preGain = 1.0f;
    std::vector<float> window;
    std::vector<float> olaNorm;
    std::vector<float> invWindow;
    std::vector<float> lowCutRamp;
    int lowCutBins = 1;
    std::vector<float> micHistory;
    std::vector<float> refHistory;
    std::vector<float> olaBuffer;
    std::vector<VLDSU_CPX> micSpectrum;
    std::vector<VLDSU_CPX> refSpectrum;
    std::vector<VLDSU_CPX> outSpectrum;
    VPAEC aec;
    std::unique_ptr<InterParameters> params;
    std::unique_ptr<InterParameters> plusParams;
    VPANS ns;
    VPAGC agc;
    VPAECPLUS aecPlus;
    int plusEnabled = 0;
    std::vector<VLDSU_CPX> plusSpectrum;
    std::vector<uint8_t> nnHandle;  // the neural suppressor's instance
    int nnEnabled = 0;
    std::vector<float> nnScratch;
    std::vector<float> nnInput;
    std::vector<float> nnMask;
    std::vector<uint8_t> ownFftWork;
    std::vector<VLDSU_CPX> ownFftSpare;
    AudioVqeVoiceFloatFftState ownFft{};
};

}  // namespace dodada::voice_proc

// Entry points under plain C names. They are exported with protected
// visibility: calls from inside the library always reach these definitions,
// whatever an application defines under the same names.
#define DODADA_VP_ENTRY __attribute__((visibility("protected")))

extern "C" {
// One instance per direction, and whether it is initialised.
DODADA_VP_ENTRY extern dodada::voice_proc::VoiceProcessor *vp_;
DODADA_VP_ENTRY extern dodada::voice_proc::VoiceProcessor *vpdn_;
DODADA_VP_ENTRY extern unsigned char InitFlag;
DODADA_VP_ENTRY extern unsigned char InitFlagDown;

// Capture direction. Initialize returns 1; a second call before Release
// keeps the running instance and ignores the new parameters.
DODADA_VP_ENTRY int Initialize(int *params);
DODADA_VP_ENTRY void Process(short *mic, short *ref, short *out);
DODADA_VP_ENTRY void Release(void);
// Playout direction, the same operations on its own instance.
DODADA_VP_ENTRY int InitializeDown(int *params);
DODADA_VP_ENTRY void ProcessDown(short *mic, short *ref, short *out);
DODADA_VP_ENTRY void ReleaseDown(void);
DODADA_VP_ENTRY const char *GetSDKVersion(void);
}

#endif
