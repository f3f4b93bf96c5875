// Acoustic echo canceller of the capture direction. Per frame it takes the
// microphone and played-out reference spectra, estimates the echo delay in
// whole frames (a binary-spectrum tracker and a search with small adaptive
// filters at candidate delays), cancels the echo with three-tap filters per
// delay and bin that adapt only where microphone and reference are
// coherent, and leaves per-bin suppression gains, residual-echo estimates
// and echo-state flags in the shared record for the noise suppressor.
#ifndef DODADA_VOICE_PROC_VPAEC_H
#define DODADA_VOICE_PROC_VPAEC_H

#include "voice_proc/vpaec_core.h"

namespace dodada::voice_proc {

class VPAEC : public VPAECCore {
public:
    VPAEC(int sampleRate, int fftSize, int frameLen) : VPAECCore(sampleRate, fftSize, frameLen) {}

    // Reads params[1] (on when 1) and params[6] (delay range, clamped to
    // 15..100); allocates everything. Always 1.
    int Initialize(const int *params);
    void Release();
    // One frame: mic, ref and out hold `bins` values each.
    void Process(InterParameters *record, const VLDSU_CPX *mic, const VLDSU_CPX *ref, VLDSU_CPX *out);

    void EchoCanceling(InterParameters *record, VLDSU_CPX *out);
    void EchoStateCalculate(InterParameters *record);
    void EchoSuppression(InterParameters *record);

    const float *SuppressionGain() const { return suppressionGain.data(); }
    const float *FastResidualEcho() const { return fastResidualEcho.data(); }

private:
    void SmoothErrPower(InterParameters *record) const;

    float echoEnergy = 0.0f;
    float micEnergy = 0.0f;
    int stateCount = 0;
    std::vector<float> suppressionGain;
    int nearSpeechFrames = 0;
    std::vector<float> fastResidualEcho;
};

}  // namespace dodada::voice_proc

#endif
