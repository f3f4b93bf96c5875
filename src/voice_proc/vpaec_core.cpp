#include "voice_proc/vpaec_core.h"

#include "voice_proc/vp_vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace dodada::voice_proc {

namespace {

using C = VLDSU_CPX;
using namespace vp_complex;

constexpr int kMicDepth = 4;
constexpr int kFeatureBits = 32;
constexpr float kFeatureAdaptLevel = 0.7f;
constexpr float kMicOverRefLimit = 4000.0f;
constexpr float kWeakBandFactor = 0.83f;
constexpr float kSearchStep = 0.05f;
constexpr int kCurrentPicks = 15;
constexpr int kRemovedPicks = 10;
constexpr int kSmoothPicks = 5;

// One tap-by-tap pass of a bin's filter: adapts when `adapt`, otherwise only
// applies the frozen weights. Returns the echo estimate of the bin.
template <int Taps>
C RunBinFilter(C x, const C *r, const float *p, C *w, C *cross, float *refPower, float mu, bool adapt)
{
    C estimate;
    if (adapt) {
        const float keep = 1.0f - mu;
        for (int t = 0; t < Taps; ++t) {
            const C e = Sub(x, estimate);
            cross[t] = Add(Scale(cross[t], keep), Scale(MulConj(e, r[t]), mu));
            refPower[t] = keep * refPower[t] + mu * p[t];
            const float inv = refPower[t] + 1e-10f;
            w[t] = C(cross[t].realPart / inv, cross[t].imagPart / inv);
            estimate = Add(estimate, Mul(w[t], r[t]));
        }
    } else {
        for (int t = 0; t < Taps; ++t) {
            estimate = Add(estimate, Mul(w[t], r[t]));
        }
    }
    return estimate;
}

// Four lanes of single-precision arithmetic. Each lane does exactly the
// operations of the one-bin code, in the same order, so the results are the
// same bits.
typedef float V4 __attribute__((vector_size(16)));
typedef int M4 __attribute__((vector_size(16)));

V4 Load(const float *p)
{
    V4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Store(float *p, V4 v) { std::memcpy(p, &v, sizeof(v)); }

V4 Splat(float x) { return V4{x, x, x, x}; }

V4 Select(M4 mask, V4 a, V4 b) { return mask ? a : b; }

// Planes of the search histories and filters.
constexpr int kHistRe = 0;
constexpr int kHistIm = 1;
constexpr int kHistPower = 2;
constexpr int kHistPlanes = 3;
constexpr int kFiltCrossRe = 0;
constexpr int kFiltCrossIm = 1;
constexpr int kFiltRefPower = 2;
constexpr int kFiltWeightRe = 3;
constexpr int kFiltWeightIm = 4;
constexpr int kFiltPlanes = 5;
// Planes of the per-delay scratch.
enum SearchScratchPlane { kNum, kDen, kCrossRe, kCrossIm, kCoherence, kEstRe, kEstIm, kRemoved, kScratchPlanes };

}  // namespace

void VPAECCore::SetUp(int delays, float stateLowHz, float stateHighHz)
{
    delayRange = delays;
    delayCount = delayRange;
    micDepth = kMicDepth;
    refDepth = delayCount + micDepth - 1;
    tapCount = 3;
    searchTapCount = 2;
    // Band edges are kept inside the spectrum, so that rates below the
    // listed ones cannot take a band past the last bin.
    const int last = bins - 1;
    smoothHalfWidth = BinOf(100.0f);
    featureStartBin = std::max(BinOf(300.0f), smoothHalfWidth + 1);
    featureBinStep = std::max(0, std::min(BinOf(150.0f), (bins - featureStartBin - smoothHalfWidth - 1) / 31));
    coherenceBandStart = std::min(BinOf(500.0f), last);
    coherenceBandEnd = std::min(BinOf(2000.0f), bins);
    coherenceThreshold = 0.5f;
    adaptThreshold = 0.7f;
    lowBandEnd = BinOf(600.0f);
    midBandEnd = std::min(BinOf(3000.0f), bins - 5);
    searchStartBin = std::min(BinOf(800.0f), last);
    searchEndBin = std::min(BinOf(6000.0f), bins);
    searchBinCount = (searchEndBin - searchStartBin + 2) / 2;
    // With an even distance from the first search bin to the last bin the
    // count above would reach one bin past the spectrum (11025 Hz): the
    // search bins stop at the last bin.
    searchBinCount = std::max(0, std::min(searchBinCount, (last - searchStartBin) / 2 + 1));
    stateBandStart = std::min(BinOf(stateLowHz), last);
    stateBandEnd = std::min(BinOf(stateHighHz), last);

    const int h = smoothHalfWidth;
    smoothWindow.resize(static_cast<size_t>(2 * h + 1));
    float sum = 0.0f;
    for (int i = 0; i <= 2 * h; ++i) {
        const auto angle = static_cast<float>(2.0 * M_PI * (i + 1) / (2 * h + 2));
        smoothWindow[i] = std::sqrt(0.5f * (1.0f - std::cos(angle)));
        sum += smoothWindow[i];
    }
    for (float &w : smoothWindow) {
        w /= sum;
    }

    const auto nb = static_cast<size_t>(bins);
    const auto d = static_cast<size_t>(delayCount);
    micSpectrumHistory.assign(nb * micDepth, C());
    refSpectrumHistory.assign(nb * refDepth, C());
    micPowerHistory.assign(nb * micDepth, 0.0f);
    refPowerHistory.assign(nb * refDepth, 0.0f);
    micFramePower.assign(nb, 0.0f);
    refFramePower.assign(nb, 0.0f);
    micBinary.assign(static_cast<size_t>(micDepth), BinarySpectrum());
    refBinary.assign(static_cast<size_t>(refDepth), BinarySpectrum());
    featureCurrent.assign(d + 2, 0.0f);
    featureSmooth.assign(d + 2, 0.0f);
    std::fill(featureSmooth.begin(), featureSmooth.begin() + delayCount, kFeatureAdaptLevel);
    rankScratch.assign(d + 2, 0.0f);
    coherence.assign(nb, 0.0f);
    filterWeights.assign(d * 3 * nb, C());
    filterCross.assign(d * 3 * nb, C());
    filterRefPower.assign(d * 3 * nb, 0.0f);
    detectDenominator.assign(nb, 0.0f);
    detectNumerator.assign(nb, 0.0f);
    detectCross.assign(nb, C());
    echoEstimate.assign(nb, C());
    altEchoEstimate.assign(nb, C());
    altOutput.assign(nb, C());
    searchStride = (searchBinCount + 3) / 4 * 4;
    const auto stride = static_cast<size_t>(searchStride);
    searchFilters.assign(d * 2 * kFiltPlanes * stride, 0.0f);
    searchMicHistory.assign(static_cast<size_t>(micDepth) * kHistPlanes * stride, 0.0f);
    searchRefHistory.assign(static_cast<size_t>(refDepth) * kHistPlanes * stride, 0.0f);
    searchScratch.assign(kScratchPlanes * stride, 0.0f);
    candidate.assign(d, 0);
    removedEnergy.assign(d, 0.0f);
    removedEnergySmooth.assign(d, 0.0f);
    echoPower.assign(nb, 0.0f);
    residualSmooth.assign(nb, 0.0f);
    residualEchoSmooth.assign(nb, 0.0f);

    micSlot = refSlot = smoothUpdates = smoothDelay = searchDelay = 0;
    echoEnergySmooth = residualEnergySmooth = echoRatio = 1.0f;
}

std::size_t VPAECCore::AllocatedBytes() const
{
    std::size_t total = 0;
    for (const std::vector<float> *v :
         {&smoothWindow, &micPowerHistory, &refPowerHistory, &micFramePower, &refFramePower, &featureCurrent,
          &featureSmooth, &rankScratch, &coherence, &filterRefPower, &detectDenominator, &detectNumerator,
          &searchFilters, &searchMicHistory, &searchRefHistory, &searchScratch, &removedEnergy,
          &removedEnergySmooth, &echoPower, &residualSmooth, &residualEchoSmooth, &slowResidualEcho}) {
        total += v->size() * sizeof(float);
    }
    for (const std::vector<C> *v : {&micSpectrumHistory, &refSpectrumHistory, &filterWeights, &filterCross,
                                    &detectCross, &echoEstimate, &altEchoEstimate, &altOutput}) {
        total += v->size() * sizeof(C);
    }
    total += (micBinary.size() + refBinary.size()) * sizeof(BinarySpectrum) + candidate.size() * sizeof(int);
    return total;
}

void VPAECCore::UpdateEchoRatio(const float *errPower)
{
    float a = 0.0f;
    float b = 0.0f;
    for (int k = stateBandStart; k <= stateBandEnd; ++k) {
        a += VLDSU_Min(5.0f * echoPower[k], errPower[k]);
        b += errPower[k];
    }
    echoEnergySmooth = 0.95f * echoEnergySmooth + 0.05f * a;
    residualEnergySmooth = 0.95f * residualEnergySmooth + 0.05f * b;
    echoRatio = echoEnergySmooth / (residualEnergySmooth + 1e-10f);
}

void VPAECCore::FreeArrays()
{
    for (std::vector<float> *v :
         {&smoothWindow, &micPowerHistory, &refPowerHistory, &micFramePower, &refFramePower, &featureCurrent,
          &featureSmooth, &rankScratch, &coherence, &filterRefPower, &detectDenominator, &detectNumerator,
          &searchFilters, &searchMicHistory, &searchRefHistory, &searchScratch, &removedEnergy,
          &removedEnergySmooth, &echoPower, &residualSmooth, &residualEchoSmooth, &slowResidualEcho}) {
        std::vector<float>().swap(*v);
    }
    for (std::vector<C> *v : {&micSpectrumHistory, &refSpectrumHistory, &filterWeights, &filterCross,
                              &detectCross, &echoEstimate, &altEchoEstimate, &altOutput}) {
        std::vector<C>().swap(*v);
    }
    std::vector<BinarySpectrum>().swap(micBinary);
    std::vector<BinarySpectrum>().swap(refBinary);
    std::vector<int>().swap(candidate);
}

void VPAECCore::TakeFrame(const VLDSU_CPX *mic, const VLDSU_CPX *ref, float *micPowerOut)
{
    micSlot = GetMicIndex(-1);
    refSlot = GetRefIndex(-1);
    for (int k = 1; k < bins; ++k) {
        micFramePower[k] = VP_Abs2(mic[k]);
        refFramePower[k] = VP_Abs2(ref[k]);
        micSpectrumHistory[k * micDepth + micSlot] = mic[k];
        refSpectrumHistory[k * refDepth + refSlot] = ref[k];
        micPowerHistory[k * micDepth + micSlot] = micFramePower[k];
        refPowerHistory[k * refDepth + refSlot] = refFramePower[k];
        if (micPowerOut != nullptr) {
            micPowerOut[k] = micFramePower[k];
        }
    }
    const auto stride = static_cast<size_t>(searchStride);
    float *micHist = &searchMicHistory[static_cast<size_t>(micSlot) * kHistPlanes * stride];
    float *refHist = &searchRefHistory[static_cast<size_t>(refSlot) * kHistPlanes * stride];
    for (int c = 0; c < searchBinCount; ++c) {
        const int k = searchStartBin + 2 * c;
        // Bin 0 is never taken into the histories.
        const bool taken = k >= 1;
        micHist[kHistRe * stride + c] = taken ? mic[k].realPart : 0.0f;
        micHist[kHistIm * stride + c] = taken ? mic[k].imagPart : 0.0f;
        micHist[kHistPower * stride + c] = taken ? micFramePower[k] : 0.0f;
        refHist[kHistRe * stride + c] = taken ? ref[k].realPart : 0.0f;
        refHist[kHistIm * stride + c] = taken ? ref[k].imagPart : 0.0f;
        refHist[kHistPower * stride + c] = taken ? refFramePower[k] : 0.0f;
    }
    for (int j = 0; j < 3; ++j) {
        micSlots[j] = GetMicIndex(j);
    }
    const float n = static_cast<float>(fftSize);
    micBinary[micSlot] = FeatureCalculate(micFramePower.data(), -0.1f * n);
    refBinary[refSlot] = FeatureCalculate(refFramePower.data(), 0.1f * n);
    FeatureCurrCalcu();
    FeatureSmthCalcu();
}

int VPAECCore::Bcounter(uint32_t x) { return std::popcount(x); }

BinarySpectrum VPAECCore::FeatureCalculate(const float *power, float offset) const
{
    BinarySpectrum result;
    const int h = smoothHalfWidth;
    for (int i = 0; i < kFeatureBits; ++i) {
        const int c = featureStartBin + i * featureBinStep;
        float level = 0.0f;
        for (int j = 0; j <= 2 * h; ++j) {
            level += power[c - h + j] * smoothWindow[j];
        }
        if (level < power[c] + 0.001f * offset) {
            result.bits |= 1u << i;
        }
    }
    const float share = static_cast<float>(Bcounter(result.bits)) / static_cast<float>(kFeatureBits);
    result.valid = share > 0.1f && share < 0.9f;
    return result;
}

void VPAECCore::FeatureCurrCalcu()
{
    const int d = delayCount;
    featureCurrent[d] = 0.0f;
    featureCurrent[d + 1] = 0.0f;
    for (int delay = 0; delay < d; ++delay) {
        int score = 0;
        for (int j = 0; j < micDepth; ++j) {
            const BinarySpectrum &m = micBinary[GetMicIndex(j)];
            const BinarySpectrum &r = refBinary[GetRefIndex(delay + j)];
            if (m.valid && r.valid) {
                score += kFeatureBits - Bcounter(m.bits ^ r.bits);
            }
        }
        featureCurrent[delay] = static_cast<float>(score) / static_cast<float>(kFeatureBits * micDepth);
        if (featureCurrent[delay] > featureCurrent[d]) {
            featureCurrent[d] = featureCurrent[delay];
            featureCurrent[d + 1] = static_cast<float>(delay);
        }
    }
}

void VPAECCore::FeatureSmthCalcu()
{
    const int d = delayCount;
    if (!(featureCurrent[d] > kFeatureAdaptLevel)) {
        return;
    }
    float a;
    if (smoothUpdates < 10) {
        a = 0.9f;
        ++smoothUpdates;
    } else {
        a = smoothDelay == searchDelay ? 0.993f : 0.98f;
    }
    featureSmooth[d] = 0.0f;
    featureSmooth[d + 1] = 0.0f;
    smoothDelay = 0;
    for (int delay = 0; delay < d; ++delay) {
        featureSmooth[delay] = a * featureSmooth[delay] + (1.0f - a) * featureCurrent[delay];
        if (featureSmooth[delay] > featureSmooth[d]) {
            featureSmooth[d] = featureSmooth[delay];
            featureSmooth[d + 1] = static_cast<float>(delay);
            smoothDelay = delay;
        }
    }
}

void VPAECCore::SetRefSlots(int delay)
{
    for (int t = 0; t < 3; ++t) {
        refSlots[t] = GetRefIndex(t + delay);
    }
}

void VPAECCore::DetectStats(int k)
{
    float smm = 0.0f;
    float srr = 0.0f;
    C smr;
    const C *mic = &micSpectrumHistory[static_cast<size_t>(k * micDepth)];
    const C *ref = &refSpectrumHistory[static_cast<size_t>(k * refDepth)];
    const float *micP = &micPowerHistory[static_cast<size_t>(k * micDepth)];
    const float *refP = &refPowerHistory[static_cast<size_t>(k * refDepth)];
    for (int t = 0; t < 3; ++t) {
        smm += micP[micSlots[t]];
        srr += refP[refSlots[t]];
        smr = Add(smr, MulConj(mic[micSlots[t]], ref[refSlots[t]]));
    }
    detectDenominator[k] = smm * srr;
    detectNumerator[k] = VP_Abs2(smr);
    detectCross[k] = smr;
}

// Per-bin coherence at the delay in refSlots; 0 where the microphone holds
// more than 4000 times the aligned reference power.
float VPAECCore::CoherenceOf(int k, float factor) const
{
    if (micPowerHistory[k * micDepth + micSlots[0]] > kMicOverRefLimit * refPowerHistory[k * refDepth + refSlots[0]]) {
        return 0.0f;
    }
    return detectNumerator[k] / (detectDenominator[k] + 1e-10f) * factor;
}

void VPAECCore::DetectModule()
{
    float num = 0.0f;
    float den = 0.0f;
    for (int k = coherenceBandStart; k < coherenceBandEnd; ++k) {
        DetectStats(k);
        num += detectNumerator[k];
        den += detectDenominator[k];
    }
    const float band = num / (1e-10f + den);
    for (int k = 1; k < coherenceBandStart; ++k) {
        DetectStats(k);
    }
    for (int k = coherenceBandEnd; k < bins; ++k) {
        DetectStats(k);
    }
    coherence[0] = band;
    const float factor = band > coherenceThreshold ? 1.0f : kWeakBandFactor;
    for (int k = 1; k < bins; ++k) {
        coherence[k] = CoherenceOf(k, factor);
    }
}

void VPAECCore::DetectModule4Search()
{
    const int head = searchBinCount / 3;
    float num = 0.0f;
    float den = 0.0f;
    for (int c = 0; c < searchBinCount; ++c) {
        const int k = searchStartBin + 2 * c;
        DetectStats(k);
        if (c < head) {
            num += detectNumerator[k];
            den += detectDenominator[k];
        }
    }
    const float band = num / (1e-10f + den);
    coherence[0] = band;
    const float factor = band > 0.6f * coherenceThreshold ? 1.0f : kWeakBandFactor;
    for (int c = 0; c < searchBinCount; ++c) {
        const int k = searchStartBin + 2 * c;
        coherence[k] = CoherenceOf(k, factor);
    }
}

void VPAECCore::EchoCancelingProcess(VLDSU_CPX *out, VLDSU_CPX *estimate, int delay)
{
    SetRefSlots(delay);
    DetectModule();
    out[0] = C();
    C r[3];
    float p[3];
    for (int k = 1; k < bins; ++k) {
        const float mu = k < lowBandEnd ? 0.07f : (k < midBandEnd ? 0.15f : 0.2f);
        const C x = micSpectrumHistory[k * micDepth + micSlots[0]];
        for (int t = 0; t < 3; ++t) {
            r[t] = refSpectrumHistory[k * refDepth + refSlots[t]];
            p[t] = refPowerHistory[k * refDepth + refSlots[t]];
        }
        const size_t at = static_cast<size_t>(delay * 3 * bins + k * 3);
        estimate[k] = RunBinFilter<3>(x, r, p, &filterWeights[at], &filterCross[at], &filterRefPower[at], mu,
                                      coherence[k] > adaptThreshold);
        out[k] = Sub(x, estimate[k]);
    }
}

void VPAECCore::MarkLargest(const float *values, int picks)
{
    std::copy(values, values + delayCount, rankScratch.begin());
    for (int i = 0; i < picks; ++i) {
        const int best = VLDSU_FindMax(rankScratch.data(), delayCount);
        candidate[best] = 1;
        rankScratch[best] = -1.0f;
    }
}

float VPAECCore::SearchDelayStep(int delay, bool publish)
{
    SetRefSlots(delay);
    const auto stride = static_cast<size_t>(searchStride);
    const float *m[3];
    const float *r[3];
    for (int t = 0; t < 3; ++t) {
        m[t] = &searchMicHistory[static_cast<size_t>(micSlots[t]) * kHistPlanes * stride];
        r[t] = &searchRefHistory[static_cast<size_t>(refSlots[t]) * kHistPlanes * stride];
    }
    float *scratch = searchScratch.data();
    auto plane = [scratch, stride](int p) { return scratch + static_cast<size_t>(p) * stride; };
    const V4 zero = Splat(0.0f);

    // The detector's statistics of three frames (DetectStats per bin).
    for (size_t c = 0; c < stride; c += 4) {
        V4 smm = zero;
        V4 srr = zero;
        V4 smrRe = zero;
        V4 smrIm = zero;
        for (int t = 0; t < 3; ++t) {
            const V4 mRe = Load(m[t] + kHistRe * stride + c);
            const V4 mIm = Load(m[t] + kHistIm * stride + c);
            const V4 rRe = Load(r[t] + kHistRe * stride + c);
            const V4 rIm = Load(r[t] + kHistIm * stride + c);
            smm = smm + Load(m[t] + kHistPower * stride + c);
            srr = srr + Load(r[t] + kHistPower * stride + c);
            smrRe = smrRe + (mRe * rRe + mIm * rIm);
            smrIm = smrIm + (mIm * rRe - mRe * rIm);
        }
        Store(plane(kNum) + c, smrRe * smrRe + smrIm * smrIm);
        Store(plane(kDen) + c, smm * srr);
        Store(plane(kCrossRe) + c, smrRe);
        Store(plane(kCrossIm) + c, smrIm);
    }
    // The band coherence over the first third, summed bin after bin.
    const int head = searchBinCount / 3;
    float num = 0.0f;
    float den = 0.0f;
    for (int c = 0; c < head; ++c) {
        num += plane(kNum)[c];
        den += plane(kDen)[c];
    }
    const float band = num / (1e-10f + den);
    const V4 factor = Splat(band > 0.6f * coherenceThreshold ? 1.0f : kWeakBandFactor);

    // Coherence per bin and the two-tap filters (RunBinFilter<2>): adapted
    // where the coherence passes the threshold, applied frozen elsewhere.
    const V4 mu = Splat(kSearchStep);
    const V4 keep = Splat(1.0f - kSearchStep);
    const V4 tiny = Splat(1e-10f);
    const V4 limit = Splat(kMicOverRefLimit);
    const V4 threshold = Splat(adaptThreshold);
    float *filters = &searchFilters[static_cast<size_t>(delay) * 2 * kFiltPlanes * stride];
    for (size_t c = 0; c < stride; c += 4) {
        const V4 micPower = Load(m[0] + kHistPower * stride + c);
        const V4 coherent = Load(plane(kNum) + c) / (Load(plane(kDen) + c) + tiny) * factor;
        const V4 coh = Select(micPower > limit * Load(r[0] + kHistPower * stride + c), zero, coherent);
        Store(plane(kCoherence) + c, coh);
        const M4 adapt = coh > threshold;
        const V4 xRe = Load(m[0] + kHistRe * stride + c);
        const V4 xIm = Load(m[0] + kHistIm * stride + c);
        V4 estRe = zero;
        V4 estIm = zero;
        V4 frozenRe = zero;
        V4 frozenIm = zero;
        for (int t = 0; t < 2; ++t) {
            float *f = filters + static_cast<size_t>(t) * kFiltPlanes * stride;
            const V4 rRe = Load(r[t] + kHistRe * stride + c);
            const V4 rIm = Load(r[t] + kHistIm * stride + c);
            const V4 p = Load(r[t] + kHistPower * stride + c);
            const V4 crossRe = Load(f + kFiltCrossRe * stride + c);
            const V4 crossIm = Load(f + kFiltCrossIm * stride + c);
            const V4 refPower = Load(f + kFiltRefPower * stride + c);
            const V4 wRe = Load(f + kFiltWeightRe * stride + c);
            const V4 wIm = Load(f + kFiltWeightIm * stride + c);
            // Frozen: the stored weights.
            frozenRe = frozenRe + (wRe * rRe - wIm * rIm);
            frozenIm = frozenIm + (wRe * rIm + wIm * rRe);
            // Adapting: the error so far against this tap's reference.
            const V4 eRe = xRe - estRe;
            const V4 eIm = xIm - estIm;
            const V4 newCrossRe = crossRe * keep + (eRe * rRe + eIm * rIm) * mu;
            const V4 newCrossIm = crossIm * keep + (eIm * rRe - eRe * rIm) * mu;
            const V4 newRefPower = keep * refPower + mu * p;
            const V4 inv = newRefPower + tiny;
            const V4 newWRe = newCrossRe / inv;
            const V4 newWIm = newCrossIm / inv;
            estRe = estRe + (newWRe * rRe - newWIm * rIm);
            estIm = estIm + (newWRe * rIm + newWIm * rRe);
            Store(f + kFiltCrossRe * stride + c, Select(adapt, newCrossRe, crossRe));
            Store(f + kFiltCrossIm * stride + c, Select(adapt, newCrossIm, crossIm));
            Store(f + kFiltRefPower * stride + c, Select(adapt, newRefPower, refPower));
            Store(f + kFiltWeightRe * stride + c, Select(adapt, newWRe, wRe));
            Store(f + kFiltWeightIm * stride + c, Select(adapt, newWIm, wIm));
        }
        estRe = Select(adapt, estRe, frozenRe);
        estIm = Select(adapt, estIm, frozenIm);
        Store(plane(kEstRe) + c, estRe);
        Store(plane(kEstIm) + c, estIm);
        const V4 dRe = xRe - estRe;
        const V4 dIm = xIm - estIm;
        const V4 removed = micPower - (dRe * dRe + dIm * dIm);
        Store(plane(kRemoved) + c, Select(zero > removed, zero, removed));
    }
    float removedTotal = 0.0f;
    for (int c = 0; c < searchBinCount; ++c) {
        removedTotal += plane(kRemoved)[c];
    }
    if (publish) {
        coherence[0] = band;
        for (int c = 0; c < searchBinCount; ++c) {
            const int k = searchStartBin + 2 * c;
            detectNumerator[k] = plane(kNum)[c];
            detectDenominator[k] = plane(kDen)[c];
            detectCross[k] = C(plane(kCrossRe)[c], plane(kCrossIm)[c]);
            coherence[k] = plane(kCoherence)[c];
            echoEstimate[k] = C(plane(kEstRe)[c], plane(kEstIm)[c]);
        }
    }
    return removedTotal;
}

void VPAECCore::EchoCancelingProcess4Search()
{
    std::fill(candidate.begin(), candidate.end(), 0);
    MarkLargest(featureCurrent.data(), std::min(kCurrentPicks, delayRange));
    MarkLargest(removedEnergySmooth.data(), std::min(kRemovedPicks, delayRange));
    MarkLargest(featureSmooth.data(), kSmoothPicks);

    // Every candidate writes the same bins of the per-bin arrays; the last
    // one's values are those that stay.
    int last = -1;
    for (int delay = 0; delay < delayCount; ++delay) {
        if (candidate[delay] != 0) {
            last = delay;
        }
    }
    for (int delay = 0; delay < delayCount; ++delay) {
        removedEnergy[delay] = 0.0f;
        if (candidate[delay] != 0) {
            removedEnergy[delay] = SearchDelayStep(delay, delay == last);
        }
    }
    float total = 0.0f;
    for (int c = 0; c < searchBinCount; ++c) {
        total += micPowerHistory[(searchStartBin + 2 * c) * micDepth + micSlots[0]];
    }
    const int best = VLDSU_FindMax(removedEnergy.data(), delayCount);
    if (removedEnergy[best] > 0.2f * total + 1e-4f) {
        for (int delay = 0; delay < delayCount; ++delay) {
            removedEnergySmooth[delay] = 0.8f * removedEnergySmooth[delay] + 0.2f * removedEnergy[delay];
        }
        searchDelay = VLDSU_FindMax(removedEnergySmooth.data(), delayCount);
    }
}

void VPAECCore::CancelAndChoose(InterParameters *record, VLDSU_CPX *out)
{
    EchoCancelingProcess4Search();
    EchoCancelingProcess(out, echoEstimate.data(), smoothDelay);
    float *err = record->errPower;
    if (searchDelay == smoothDelay) {
        for (int k = 1; k < bins; ++k) {
            err[k] = VP_Abs2(out[k]);
            if (micFramePower[k] < err[k]) {
                out[k] = micSpectrumHistory[k * micDepth + micSlots[0]];
                err[k] = micFramePower[k];
            }
        }
    } else {
        EchoCancelingProcess(altOutput.data(), altEchoEstimate.data(), searchDelay);
        for (int k = 1; k < bins; ++k) {
            const float p1 = VP_Abs2(out[k]);
            const float p2 = VP_Abs2(altOutput[k]);
            const float pm = micFramePower[k];
            err[k] = p1;
            if (p1 > pm && pm < p2) {
                out[k] = micSpectrumHistory[k * micDepth + micSlots[0]];
                err[k] = pm;
            } else if (p1 > p2) {
                out[k] = altOutput[k];
                echoEstimate[k] = altEchoEstimate[k];
                err[k] = p2;
            }
        }
    }
    for (int k = 1; k < bins; ++k) {
        echoPower[k] = VLDSU_Min(VP_Abs2(echoEstimate[k]), micFramePower[k]);
    }
}

}  // namespace dodada::voice_proc
