// The machinery the two echo cancellers share: the microphone and reference
// histories, binary-spectrum delay tracking, the coherence detector, the
// three-tap cancellation per delay and bin, the delay search and the
// per-bin output choice. VPAEC cancels against the played-out reference;
// VPAECPLUS against the microphone's own past.
#ifndef DODADA_VOICE_PROC_VPAEC_CORE_H
#define DODADA_VOICE_PROC_VPAEC_CORE_H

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

class VPAECCore : public VPModuleHeader {
public:
    int GetMicIndex(int a) const { return (micSlot + micDepth - a) % micDepth; }
    int GetRefIndex(int a) const { return (refSlot + refDepth - a) % refDepth; }
    BinarySpectrum FeatureCalculate(const float *power, float offset) const;
    void FeatureCurrCalcu();
    void FeatureSmthCalcu();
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
    int StateBandEnd() const { return stateBandEnd; }
    float EchoRatio() const { return echoRatio; }
    const float *Coherence() const { return coherence.data(); }
    const float *ResidualSmooth() const { return residualSmooth.data(); }
    const float *ResidualEchoSmooth() const { return residualEchoSmooth.data(); }
    const float *SlowResidualEcho() const { return slowResidualEcho.data(); }
    // The filter entries of (delay, bin, tap).
    VLDSU_CPX FilterWeight(int delay, int bin, int tap) const;
    // Bytes held by the arrays Initialize allocated.
    std::size_t AllocatedBytes() const;

protected:
    VPAECCore(int sampleRate, int fftSize, int frameLen) : VPModuleHeader(sampleRate, fftSize, frameLen) {}

    // Dimensions, bin edges and the shared arrays for `delays` candidate
    // delays and a state band from lowHz to highHz (both included).
    void SetUp(int delays, float stateLowHz, float stateHighHz);
    // Advances the rings and takes one frame's spectra into the histories
    // and binary spectra; copies the microphone power out when asked.
    void TakeFrame(const VLDSU_CPX *mic, const VLDSU_CPX *ref, float *micPowerOut);
    // Delay search, cancellation at the smoothed delay (and at the search
    // delay when it differs), the per-bin output choice into out and the
    // record's errPower, then echoPower.
    void CancelAndChoose(InterParameters *record, VLDSU_CPX *out);
    // Echo and residual energies over the state band, smoothed, and their
    // ratio.
    void UpdateEchoRatio(const float *errPower);
    // Frees every array, the residual-echo holder included.
    void FreeArrays();

    int enabled = 0;
    int delayRange = 0;
    int micDepth = 4;
    int refDepth = 0;
    int delayCount = 0;
    int smoothHalfWidth = 0;
    std::vector<float> smoothWindow;
    // The histories, slot by slot: entry slot * bins + bin.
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
    // The main filters: per delay and tap the planes (bins floats each)
    // cross real, cross imaginary, reference power, weight real and weight
    // imaginary.
    std::vector<float> filterBank;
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
    // The search runs on every second bin from searchStartBin, four bins at
    // a time, on planes of searchStride floats (searchBinCount rounded up to
    // four; the bins past the count stay zero). Its filters: per delay and
    // tap the planes cross real, cross imaginary, reference power, weight
    // real and weight imaginary. Its copies of the histories at the search
    // bins: per slot the planes real, imaginary and power.
    int searchStride = 0;
    std::vector<float> searchFilters;
    std::vector<float> searchMicHistory;
    std::vector<float> searchRefHistory;
    std::vector<float> searchScratch;  // per-frame planes of one delay
    std::vector<int> candidate;
    std::vector<float> removedEnergy;
    std::vector<float> removedEnergySmooth;
    int searchDelay = 0;
    int stateBandStart = 0;
    int stateBandEnd = 0;
    float echoEnergySmooth = 1.0f;
    float residualEnergySmooth = 1.0f;
    float echoRatio = 1.0f;
    std::vector<float> echoPower;
    std::vector<float> residualSmooth;
    std::vector<float> residualEchoSmooth;
    std::vector<float> slowResidualEcho;

private:
    void DetectStats(int k);
    // DetectStats on bins 1 to bins - 1, four at a time.
    void DetectStatsAllBins();
    // One candidate delay of the search over the search bins; returns the
    // energy its filters remove. With `publish` the delay's coherence,
    // detector statistics and echo estimate go to the per-bin arrays.
    float SearchDelayStep(int delay, bool publish);
    void SetRefSlots(int delay);
    void MarkLargest(const float *values, int picks);
    float CoherenceOf(int k, float factor) const;
};

}  // namespace dodada::voice_proc

#endif
