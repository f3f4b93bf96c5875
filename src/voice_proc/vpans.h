// Spectral noise suppressor of the voice processor. Per frame it estimates
// the noise by minimum statistics, derives an a-priori SNR and a frame
// speech probability, maps them through a fixed gain curve, decides whether
// the frame holds speech at all, and applies the combined gain (its own, the
// echo canceller's and the neural mask's), a high-frequency limiter while
// echo is present and the equaliser to the spectrum in place.
#ifndef DODADA_VOICE_PROC_VPANS_H
#define DODADA_VOICE_PROC_VPANS_H

#include "voice_proc/inter_parameters.h"
#include "voice_proc/vp_types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dodada::voice_proc {

class VPANS : public VPModuleHeader {
public:
    // Gain curve indexed by floor(300 x), x in [0, 1): about exp(10 (x - 1)).
    static const std::array<float, 300> TableOUT;
    // 1000 x 10^(-2i/511).
    static const std::array<float, 512> NOISEFLOOR;
    // sqrt(21 / (i + 1)).
    static const std::array<float, 1025> NOISETABLE;
    // Uniform pseudo-random values in (0, 1) from fixed seeds.
    static const std::array<float, 1300> REALTABLE;
    static const std::array<float, 1300> IMAGTABLE;

    VPANS(int sampleRate, int fftSize, int frameLen) : VPModuleHeader(sampleRate, fftSize, frameLen) {}

    // Reads params[2]; when it is not 1 nothing else is set up. Always 1.
    int Initialize(const int *params);
    // One frame, in place on spectrum (bins values). The ramp is used only by
    // NoisyOut.
    void Process(InterParameters *record, VLDSU_CPX *spectrum, const float *ramp, int rampLen);
    void Release();

    // The steps of Process, in their order.
    void ThreshStateCalculate(InterParameters *record);
    void NoiseUpdate(InterParameters *record);
    void NoiseStateCalculate(InterParameters *record);
    void NoiseSuppression(InterParameters *record);
    void GetOutput(InterParameters *record, VLDSU_CPX *spectrum);
    void ZeroStateCalculate(InterParameters *record);

    // Adds comfort noise (not part of Process).
    void NoisyOut(InterParameters *record, VLDSU_CPX *spectrum, const float *ramp, int rampLen);

    int NsBins() const { return nsBins; }
    bool SpeechRecent() const { return speechRecent != 0; }
    bool SpeechFrame() const { return speechFrame != 0; }
    bool SpeechPeriod() const { return speechPeriod != 0; }
    float GainThreshold() const { return gainThreshold; }
    const float *NoiseEstimate() const { return noiseEst.data(); }

private:
    void FilterCompute(const float *src, float *dst) const;
    void PrioriSNRCalcu();
    void ProbFrameCalcu(InterParameters *record);
    void FinalGainCalcu(InterParameters *record);
    void EchoFinalCheck(InterParameters *record);
    void NoiseFinalCheck(InterParameters *record);
    void FinalCheck(InterParameters *record);
    void FilterComputeInv(InterParameters *record);
    // Shared test of the two final checks: a frame whose peak lies above the
    // chosen band edge while few bins below it are strong is not speech.
    void PeakAboveEdgeCheck(InterParameters *record, bool period, float probLimit);
    void RejectFrame(InterParameters *record);
    int CountStrong(int last, float level, bool both) const;
    float BandMean(const std::vector<float> &v, int from, int to) const;
    void UpdateBand(const float *p, int from, int to, int &winCount, int window, float factor);

    int enabled = 0;
    uint8_t speechPeriod = 0;
    uint8_t speechInPeriod = 0;
    int periodCounter = 0;
    std::vector<float> interfPower;
    uint8_t threshHigh = 0;
    int threshCounter = 0;
    float gainThreshold = 0.15f;
    std::vector<float> smoothPower;
    std::vector<float> minPower;
    std::vector<float> tmpMinPower;
    int frameCounter = 0;
    int highWinCount = 0;
    int lowWinCount = 0;
    std::vector<float> noiseEst;
    uint8_t speechFrame = 0;
    uint8_t speechRecent = 0;
    int recentCounter = 0;
    int bin400 = 0;
    int bin3900 = 0;
    int bin1200 = 0;
    int nsBins = 0;
    std::vector<float> interfSmooth;
    std::vector<float> powerSmooth;
    std::vector<float> smoothKernel;
    int smoothHalf = 1;
    std::vector<float> gain;
    std::vector<float> prioriSnr;
    std::vector<float> prioriSnrSmooth;
    std::vector<float> cleanPower;
    int bin650 = 0;
    int bin3000 = 0;
    int bin1800 = 0;
    int bin4000 = 0;
    int bin6500 = 0;
    int bin100 = 0;
    int probCounter = 0;
    int bin500 = 0;
    int bin1500 = 0;
    int limitTop = 0;
    uint16_t noiseSeedRe = 13471;
    uint16_t noiseSeedIm = 31573;
    // Not part of the state proper: bin(800), bin(1000), bin(4500).
    int bin800 = 0;
    int bin1000 = 0;
    int bin4500 = 0;
};

}  // namespace dodada::voice_proc

#endif
