// Acoustic echo canceller of the capture direction. Per frame it takes the
// microphone and played-out reference spectra, estimates the echo delay in
// whole frames (a binary-spectrum tracker and a search with small adaptive
// filters at candidate delays), cancels the echo with three-tap filters per
// delay and bin that adapt only where microphone and reference are
// coherent, and leaves per-bin suppression gains, residual-echo estimates
// and echo-state flags in the shared record for the noise suppressor.
#ifndef DODADA_VOICE_PROC_VPAEC_H
#define DODADA_VOICE_PROC_VPAEC_H

#include "voice_proc/inter_parameters.h"
#include "voice_proc/vp_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dodada::voice_proc {

// One stored frame's 32-bit binary spectrum.
struct BinarySpectrum {
    bool valid = false;  // between 10 % and 90 % of the bits set
    uint32_t bits = 0;
};

class VPAEC : public VPModuleHeader {
public:
    VPAEC(int sampleRate, int fftSize, int frameLen) : VPModuleHeader(sampleRate, fftSize, frameLen) {}

    // Reads params[1] (on when 1) and params[6] (delay range, clamped to
    // 15..100); allocates everything. Always 1.
    int Initialize(const int *params);
    void Release();
    // One frame: mic, ref and out hold `bins` values each.
    void Process(InterParameters *record, const VLDSU_CPX *mic, const VLDSU_CPX *ref, VLDSU_CPX *out);

    int GetMicIndex(int a) const { return (micSlot + micDepth - a) % micDepth; }
    int GetRefIndex(int a) const { return (refSlot + refDepth - a) % refDepth; }
    BinarySpectrum FeatureCalculate(const float *power, float offset) const;
    void FeatureCurrCalcu();
    void FeatureSmthCalcu();
    void EchoCanceling(InterParameters *record, VLDSU_CPX *out);
    void EchoStateCalculate(InterParameters *record);
    void EchoSuppression(InterParameters *record);
    static int Bcounter(uint32_t x);
    const float *GetFeatureCurrent() const { return featureCurrent.data(); }
    const float *GetFeatureSmooth() const { return featureSmooth.data(); }
    void DetectModule();
    void DetectModule4Search();
    void EchoCancelingProcess4Search();
    void EchoCancelingProcess(VLDSU_CPX *out, VLDSU_CPX *estimate, int delay);

    int DelayCount() const { return delayCount; }
    int SmoothDelay() const { return smoothDelay; }
    int SearchDelay() const { return searchDelay; }
    int SearchBinCount() const { return searchBinCount; }
    int SearchStartBin() const { return searchStartBin; }
    float EchoRatio() const { return echoRatio; }
    const float *Coherence() const { return coherence.data(); }
    const float *SuppressionGain() const { return suppressionGain.data(); }
    const float *ResidualSmooth() const { return residualSmooth.data(); }
    const float *ResidualEchoSmooth() const { return residualEchoSmooth.data(); }
    const float *FastResidualEcho() const { return fastResidualEcho.data(); }
    const float *SlowResidualEcho() const { return slowResidualEcho.data(); }
    // The filter entries of (delay, bin, tap).
    VLDSU_CPX FilterWeight(int delay, int bin, int tap) const
    {
        return filterWeights[static_cast<std::size_t>(delay * tapCount * bins + bin * tapCount + tap)];
    }
    // Bytes held by the arrays Initialize allocated.
    std::size_t AllocatedBytes() const;

private:
    void SmoothErrPower(InterParameters *record) const;
    void DetectStats(int k);
    void SetRefSlots(int delay);
    void MarkLargest(const float *values, int picks);

    int enabled = 0;
    int delayRange = 0;
    int micDepth = 4;
    int refDepth = 0;
    int delayCount = 0;
    int smoothHalfWidth = 0;
    std::vector<float> smoothWindow;
    std::vector<VLDSU_CPX> micSpectrumHistory;
    std::vector<VLDSU_CPX> refSpectrumHistory;
    std::vector<float> micPowerHistory;
    std::vector<float> refPowerHistory;
    std::vector<float> micFramePower;
    std::vector<float> refFramePower;
    int micSlot = 0;
    int refSlot = 0;
    std::vector<BinarySpectrum> micBinary;
    std::vector<BinarySpectrum> refBinary;
    std::vector<float> featureCurrent;
    std::vector<float> featureSmooth;
    std::vector<float> rankScratch;
    int featureStartBin = 0;
    int featureBinStep = 0;
    int smoothUpdates = 0;
    int smoothDelay = 0;
    std::vector<float> coherence;
    std::vector<VLDSU_CPX> filterWeights;
    std::vector<VLDSU_CPX> filterCross;
    std::vector<float> filterRefPower;
    int tapCount = 3;
    std::array<int, 3> micSlots{};
    std::array<int, 3> refSlots{};
    std::vector<float> detectDenominator;
    std::vector<float> detectNumerator;
    std::vector<VLDSU_CPX> detectCross;
    int coherenceBandStart = 0;
    int coherenceBandEnd = 0;
    float coherenceThreshold = 0.5f;
    float adaptThreshold = 0.7f;
    int lowBandEnd = 0;
    int midBandEnd = 0;
    std::vector<VLDSU_CPX> echoEstimate;
    std::vector<VLDSU_CPX> altEchoEstimate;
    std::vector<VLDSU_CPX> altOutput;
    int searchStartBin = 0;
    int searchEndBin = 0;
    int searchBinCount = 0;
    int searchTapCount = 2;
    std::vector<VLDSU_CPX> searchWeights;
    std::vector<VLDSU_CPX> searchCross;
    std::vector<float> searchRefPower;
    std::vector<int> candidate;
    std::vector<float> removedEnergy;
    std::vector<float> removedEnergySmooth;
    int searchDelay = 0;
    float echoEnergy = 0.0f;
    float micEnergy = 0.0f;
    int stateCount = 0;
    int stateBandStart = 0;
    int stateBandEnd = 0;
    float echoEnergySmooth = 1.0f;
    float residualEnergySmooth = 1.0f;
    float echoRatio = 1.0f;
    std::vector<float> echoPower;
    std::vector<float> residualSmooth;
    std::vector<float> residualEchoSmooth;
    std::vector<float> suppressionGain;
    int nearSpeechFrames = 0;
    std::vector<float> slowResidualEcho;
    std::vector<float> fastResidualEcho;
};

}  // namespace dodada::voice_proc

#endif
