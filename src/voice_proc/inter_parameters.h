// The record through which the modules of one voice-processor pipeline hand
// per-frame state to one another. Every array holds `bins` floats.
#ifndef DODADA_VOICE_PROC_INTER_PARAMETERS_H
#define DODADA_VOICE_PROC_INTER_PARAMETERS_H

#include <cstdint>
#include <vector>

namespace dodada::voice_proc {

class InterParameters {
public:
    // Creation values: speechProb 0, voiceActive 1, both echo flags 0,
    // nnGain all 1, agcGain 1, noisePower pointing at errPower, every other
    // owned array zero-filled. echoResidual points at an all-zero array of
    // the record until the echo canceller points it at its own estimate.
    explicit InterParameters(int bins);
    InterParameters(const InterParameters &) = delete;
    InterParameters &operator=(const InterParameters &) = delete;

    int Bins() const { return bins_; }

    float speechProb = 0.0f;
    uint8_t voiceActive = 1;
    uint8_t echoFreeState = 0;
    uint8_t echoFreeFrame = 0;
    float *micPower = nullptr;            // owned
    const float *echoResidual = nullptr;  // not owned (the echo canceller's)
    float *errPower = nullptr;            // owned
    const float *noisePower = nullptr;    // not owned (the noise suppressor's)
    float *errPowerSmooth = nullptr;      // owned
    float *echoGain = nullptr;            // owned
    float *nsGain = nullptr;              // owned
    float *nnGain = nullptr;              // owned, created all 1
    float agcGain = 1.0f;
    float *eqGain = nullptr;  // owned

private:
    int bins_;
    std::vector<float> storage_;
};

}  // namespace dodada::voice_proc

#endif
