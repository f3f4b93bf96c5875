// Automatic gain control of the voice processor: measures the peak of each
// processed time frame and moves an index in a table of 0.1 dB steps,
// quickly down when the peak would pass the target level, slowly up during
// sustained speech and back toward 0 dB during long silence.
#ifndef DODADA_VOICE_PROC_VPAGC_H
#define DODADA_VOICE_PROC_VPAGC_H

#include "voice_proc/inter_parameters.h"
#include "voice_proc/vp_types.h"

#include <array>

namespace dodada::voice_proc {

class VPAGC : public VPModuleHeader {
public:
    // GAIN_TABLE[i] = 10^((i - 400) / 200): -40 dB at 0, 0 dB at 400, +12 dB at 520.
    static const std::array<float, 521> GAIN_TABLE;
    static constexpr int kUnityIndex = 400;

    VPAGC(int sampleRate, int fftSize, int frameLen) : VPModuleHeader(sampleRate, fftSize, frameLen) {}

    // Reads params[3]; always 1.
    int Initialize(const int *params);
    // Sets agcGain of the record from the time frame y weighted by w
    // (fftSize values each).
    void Process(InterParameters *record, const float *y, const float *w);
    // True when sustained speech is present.
    bool VAD4AGC(const InterParameters *record);
    // The same control on a time-domain block and a gain curve; returns the gain.
    float ProcessAGC(const float *g, int a, const float *x, int n);
    bool VAD4AGC2(const float *g, int a);
    void Release() {}

    int GainIndex() const { return gainIndex; }
    int VadCount() const { return vadCount; }

private:
    static constexpr int kHistoryLen = 20;

    float PushHistory(float peak);
    void Lower(float peak);
    void Raise(float peak);
    bool CountSpeech(int passed, int span);

    int enabled = 0;
    float lastGain = 1.0f;
    float targetLevel = 16384.0f;
    int gainIndex = kUnityIndex;
    int peakStart = 0;
    int peakEnd = 0;
    int vadStart = 0;
    int vadEnd = 0;
    std::array<float, kHistoryLen> peakHistory{};
    int historyLen = kHistoryLen;
    int historyPos = 0;
    int vadCount = 0;
    int silenceCount = 0;
};

}  // namespace dodada::voice_proc

#endif
