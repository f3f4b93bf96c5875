/*
 * Finds the delay between reference and microphone and subtracts the echo at that delay. TakeFrame
 * must run first in a frame: it advances the history rings, compares binary spectra and updates
 * smoothDelay. CancelAndChoose then tries small filters at candidate delays to update searchDelay,
 * cancels at both delays and keeps the weaker result per bin. Each delay owns its filter state,
 * while refSlots, coherence and the detect arrays are scratch that the most recent pass
 * overwrites. SetUp sizes the arrays from bins and has to precede the first frame; bin 0 is kept
 * out of the histories.
 */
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
// Scales down the coherence of the bins when the band as a whole is weakly coherent. With an
// adaptation threshold of 0.7, a bin then needs a raw coherence above about 0.843 (0.7 / 0.83)
// before its filter moves.
constexpr float kWeakBandFactor = 0.83f;
constexpr float kSearchStep = 0.05f;
// The three pick lists may overlap, so a frame searches at most 15 + 10 + 5 = 30 delays, and fewer
// where the lists agree.
constexpr int kCurrentPicks = 15;
constexpr int kRemovedPicks = 10;
constexpr int kSmoothPicks = 5;

// A bin's filter runs tap by tap. Adapting, with keep = 1 - mu and the
// estimate e starting at 0, each tap t: cross = keep * cross + mu * (x - e)
// * conj(r[t]); refPower = keep * refPower + mu * p[t]; w = cross /
// (refPower + 1e-10); e += w * r[t]. Frozen, e is the sum of w * r[t] with
// the stored weights.
// Four lanes of single-precision arithmetic. Each lane does exactly the
// operations of the one-bin code, in the same order, so the results are the
// same bits.
typedef float V4 __attribute__((vector_size(16)));
// Comparing two V4 values yields this type, with all bits set in the lanes where the comparison
// holds and zero in the others.
typedef int M4 __attribute__((vector_size(16)));

// memcpy makes no alignment demand, which matters because the bin loops start at 1 and their
// addresses need not be multiples of 16 bytes.
V4 Load(const float *p)
{
    V4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Store(float *p, V4 v) { std::memcpy(p, &v, sizeof(v)); }

V4 Splat(float x) { return V4{x, x, x, x}; }

// Chooses lane by lane. Both inputs have been computed by then, so adapted and frozen bins can
// share one group without a branch.
V4 Select(M4 mask, V4 a, V4 b) { return mask ? a : b; }

// The first n (1 to 4) entries; the lanes past them are zero.
V4 LoadN(const float *p, int n)
{
    if (n == 4) {
        return Load(p);
    }
    V4 v = Splat(0.0f);
    for (int i = 0; i < n; ++i) {
        v[i] = p[i];
    }
    return v;
}

// Writes n entries and leaves what follows alone, so the last group of a spectrum cannot spill
// past the end of its array.
void StoreN(float *p, V4 v, int n)
{
    if (n == 4) {
        Store(p, v);
        return;
    }
    for (int i = 0; i < n; ++i) {
        p[i] = v[i];
    }
}

// LoadCpx and StoreCpx treat two neighbouring complex values as four consecutive floats, which
// padding in the type would break.
static_assert(sizeof(VLDSU_CPX) == 2 * sizeof(float), "a complex value is its two parts");

#if defined(__clang__)
// Indices 0 to 3 name lanes of a and 4 to 7 lanes of b; the two branches spell the same shuffle
// for different compilers.
#define VP_SHUFFLE2(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define VP_SHUFFLE2(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, M4{i0, i1, i2, i3})
#endif

// The real and the imaginary parts of n (1 to 4) complex values; the lanes
// past n are zero.
void LoadCpx(const VLDSU_CPX *p, int n, V4 *re, V4 *im)
{
    if (n == 4) {
        // lo holds re0 im0 re1 im1 and hi holds re2 im2 re3 im3, so indices 0, 2, 4, 6 gather the
        // real parts and 1, 3, 5, 7 the imaginary ones.
        const V4 lo = Load(&p[0].realPart);
        const V4 hi = Load(&p[2].realPart);
        *re = VP_SHUFFLE2(lo, hi, 0, 2, 4, 6);
        *im = VP_SHUFFLE2(lo, hi, 1, 3, 5, 7);
        return;
    }
    *re = Splat(0.0f);
    *im = Splat(0.0f);
    for (int i = 0; i < n; ++i) {
        (*re)[i] = p[i].realPart;
        (*im)[i] = p[i].imagPart;
    }
}

void StoreCpx(VLDSU_CPX *p, V4 re, V4 im, int n)
{
    if (n == 4) {
        // Indices 0, 4, 1, 5 give re0 im0 re1 im1, which reverses the split made in LoadCpx.
        Store(&p[0].realPart, VP_SHUFFLE2(re, im, 0, 4, 1, 5));
        Store(&p[2].realPart, VP_SHUFFLE2(re, im, 2, 6, 3, 7));
        return;
    }
    for (int i = 0; i < n; ++i) {
        p[i] = VLDSU_CPX(re[i], im[i]);
    }
}

// Planes of the search histories and filters.
constexpr int kHistRe = 0;
constexpr int kHistIm = 1;
constexpr int kHistPower = 2;
// A history slot is three consecutive planes of searchStride floats, so a value sits at (slot *
// kHistPlanes + plane) * stride + c.
constexpr int kHistPlanes = 3;
constexpr int kFiltCrossRe = 0;
constexpr int kFiltCrossIm = 1;
constexpr int kFiltRefPower = 2;
constexpr int kFiltWeightRe = 3;
constexpr int kFiltWeightIm = 4;
// Each tap of each delay owns five consecutive planes. Both filter arrays keep this order, with
// bins as the plane length in filterBank and searchStride in searchFilters.
constexpr int kFiltPlanes = 5;
// Planes of the per-delay scratch.
enum SearchScratchPlane { kNum, kDen, kCrossRe, kCrossIm, kCoherence, kEstRe, kEstIm, kRemoved, kScratchPlanes };

}  // namespace

void VPAECCore::SetUp(int delays, float stateLowHz, float stateHighHz)
{
    delayRange = delays;
    delayCount = delayRange;
    micDepth = kMicDepth;
    // The binary comparison looks back delay + j frames with j up to micDepth - 1, so the oldest
    // slot needed is delayCount + micDepth - 2. With 15 delays that is index 17, hence 18 slots.
    refDepth = delayCount + micDepth - 1;
    tapCount = 3;
    searchTapCount = 2;
    // Band edges are kept inside the spectrum, so that rates below the
    // listed ones cannot take a band past the last bin.
    const int last = bins - 1;
    smoothHalfWidth = BinOf(100.0f);
    // Starting at least one bin above the smoothing half-width keeps the window of the first
    // feature off bin 0.
    featureStartBin = std::max(BinOf(300.0f), smoothHalfWidth + 1);
    // The 32 features span 31 steps, and the window around the last one must still end inside the
    // spectrum. With 129 bins, start 10 and half-width 3, the limit is 115 / 31 = 3, which puts
    // the last centre at 103 and its window end at 106. A spectrum too small for this gives step
    // 0.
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
    // The state band is inclusive at both ends, unlike the coherence band, hence the cap at the
    // last bin for its end too.
    stateBandStart = std::min(BinOf(stateLowHz), last);
    stateBandEnd = std::min(BinOf(stateHighHz), last);

    const int h = smoothHalfWidth;
    smoothWindow.resize(static_cast<size_t>(2 * h + 1));
    float sum = 0.0f;
    for (int i = 0; i <= 2 * h; ++i) {
        // Square root of a Hann window, with i + 1 over 2h + 2 so that neither end point is zero.
        // After division by the sum the weights add up to 1, which makes the smoothed level
        // comparable with a single bin: h = 1 gives about 0.293, 0.414, 0.293.
        const auto angle = static_cast<float>(2.0 * M_PI * (i + 1) / (2 * h + 2));
        smoothWindow[i] = std::sqrt(0.5f * (1.0f - std::cos(angle)));
        sum += smoothWindow[i];
    }
    for (float &w : smoothWindow) {
        w /= sum;
    }

    // Using assign rather than resize clears old contents when SetUp runs again. slowResidualEcho
    // is not sized here; the derived class does that, although the byte count and the freeing
    // below include it.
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
    // The two entries past the delays hold the best score and the delay it belongs to, stored as a
    // float.
    featureCurrent.assign(d + 2, 0.0f);
    featureSmooth.assign(d + 2, 0.0f);
    // Starting at the level that gates updates gives the delays equal standing; delays that match
    // worse than 0.7 then sink and better ones rise.
    std::fill(featureSmooth.begin(), featureSmooth.begin() + delayCount, kFeatureAdaptLevel);
    rankScratch.assign(d + 2, 0.0f);
    coherence.assign(nb, 0.0f);
    filterBank.assign(d * 3 * kFiltPlanes * nb, 0.0f);
    detectDenominator.assign(nb, 0.0f);
    detectNumerator.assign(nb, 0.0f);
    detectCross.assign(nb, C());
    echoEstimate.assign(nb, C());
    altEchoEstimate.assign(nb, C());
    altOutput.assign(nb, C());
    // Rounded up to whole groups of four, for example 10 search bins to 12. The padding lanes are
    // zero in the histories and stay so, which lets the search use full loads and stores without a
    // tail case.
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
    // Equal energies give a ratio of 1, so the suppressor begins with its largest echo factor and
    // eases off only as UpdateEchoRatio gathers evidence.
    echoEnergySmooth = residualEnergySmooth = echoRatio = 1.0f;
}

// Adds up sizes, not capacities. An array added to the class belongs in these lists and in those
// of FreeArrays, which are kept in the same order.
std::size_t VPAECCore::AllocatedBytes() const
{
    std::size_t total = 0;
    for (const std::vector<float> *v :
         {&smoothWindow, &micPowerHistory, &refPowerHistory, &micFramePower, &refFramePower, &featureCurrent,
          &featureSmooth, &rankScratch, &coherence, &filterBank, &detectDenominator, &detectNumerator,
          &searchFilters, &searchMicHistory, &searchRefHistory, &searchScratch, &removedEnergy,
          &removedEnergySmooth, &echoPower, &residualSmooth, &residualEchoSmooth, &slowResidualEcho}) {
        total += v->size() * sizeof(float);
    }
    for (const std::vector<C> *v : {&micSpectrumHistory, &refSpectrumHistory,
                                    &detectCross, &echoEstimate, &altEchoEstimate, &altOutput}) {
        total += v->size() * sizeof(C);
    }
    total += (micBinary.size() + refBinary.size()) * sizeof(BinarySpectrum) + candidate.size() * sizeof(int);
    return total;
}

// Tracks how much of the remaining error could be echo, taking five times the estimate but no more
// than the error itself per bin. Error 10 with echo 1 contributes 5 against 10, with echo 2 or
// more 10 against 10. Each call moves the averages by 5 percent, so the ratio holds still while
// the caller sees no echo.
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

// Swapping with an empty temporary gives the memory back, which clear() need not do. The counts
// and slots keep their values, so SetUp must run again before another frame is taken.
void VPAECCore::FreeArrays()
{
    for (std::vector<float> *v :
         {&smoothWindow, &micPowerHistory, &refPowerHistory, &micFramePower, &refFramePower, &featureCurrent,
          &featureSmooth, &rankScratch, &coherence, &filterBank, &detectDenominator, &detectNumerator,
          &searchFilters, &searchMicHistory, &searchRefHistory, &searchScratch, &removedEnergy,
          &removedEnergySmooth, &echoPower, &residualSmooth, &residualEchoSmooth, &slowResidualEcho}) {
        std::vector<float>().swap(*v);
    }
    for (std::vector<C> *v : {&micSpectrumHistory, &refSpectrumHistory,
                              &detectCross, &echoEstimate, &altEchoEstimate, &altOutput}) {
        std::vector<C>().swap(*v);
    }
    std::vector<BinarySpectrum>().swap(micBinary);
    std::vector<BinarySpectrum>().swap(refBinary);
    std::vector<int>().swap(candidate);
}

void VPAECCore::TakeFrame(const VLDSU_CPX *mic, const VLDSU_CPX *ref, float *micPowerOut)
{
    // Slots are counted back from the newest frame, so stepping by -1 makes the oldest frame's
    // slot the newest one. This must precede the writes below, and index 0 means the current frame
    // from here on.
    micSlot = GetMicIndex(-1);
    refSlot = GetRefIndex(-1);
    for (int k = 1; k < bins; ++k) {
        micFramePower[k] = VP_Abs2(mic[k]);
        refFramePower[k] = VP_Abs2(ref[k]);
        micSpectrumHistory[micSlot * bins + k] = mic[k];
        refSpectrumHistory[refSlot * bins + k] = ref[k];
        micPowerHistory[micSlot * bins + k] = micFramePower[k];
        refPowerHistory[refSlot * bins + k] = refFramePower[k];
        if (micPowerOut != nullptr) {
            micPowerOut[k] = micFramePower[k];
        }
    }
    const auto stride = static_cast<size_t>(searchStride);
    float *micHist = &searchMicHistory[static_cast<size_t>(micSlot) * kHistPlanes * stride];
    float *refHist = &searchRefHistory[static_cast<size_t>(refSlot) * kHistPlanes * stride];
    // Copies the search bins, every second one from searchStartBin, into contiguous planes, so
    // that the search reads four neighbours at a time instead of gathering them from the full
    // spectra.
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
    // The microphone side is the same for all delays, so its three newest slots are fixed once per
    // frame; only refSlots changes with the delay under test.
    for (int j = 0; j < 3; ++j) {
        micSlots[j] = GetMicIndex(j);
    }
    const float n = static_cast<float>(fftSize);
    // The offset shifts the bit decision by 0.0001 * fftSize in power. With 256 points, a
    // microphone bit needs a bin more than 0.0256 above its surroundings, while a reference bit is
    // set down to just under 0.0256 below them. Near silence thus gives few bits on one side and
    // many on the other, and the validity test drops such frames.
    micBinary[micSlot] = FeatureCalculate(micFramePower.data(), -0.1f * n);
    refBinary[refSlot] = FeatureCalculate(refFramePower.data(), 0.1f * n);
    FeatureCurrCalcu();
    FeatureSmthCalcu();
}

int VPAECCore::Bcounter(uint32_t x) { return std::popcount(x); }

// Turns a power spectrum into 32 bits, each telling whether a bin stands out from the weighted
// mean around it. The bits depend mainly on spectral shape, so microphone and reference can be
// compared despite different levels.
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
    // Accepts 4 to 28 set bits out of 32. Nearly uniform patterns would match one another at any
    // delay and say nothing about the right one.
    result.valid = share > 0.1f && share < 0.9f;
    return result;
}

// Scores each delay by the share of equal bits over micDepth frame pairs, the reference taken
// delay frames earlier. Pairs with an invalid side add nothing but stay in the divisor of 128:
// three perfect pairs out of four score 96 / 128 = 0.75.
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
        // The strict comparison gives ties to the shorter delay, and a frame without valid pairs
        // leaves both score and delay at 0.
        if (featureCurrent[delay] > featureCurrent[d]) {
            featureCurrent[d] = featureCurrent[delay];
            featureCurrent[d + 1] = static_cast<float>(delay);
        }
    }
}

void VPAECCore::FeatureSmthCalcu()
{
    const int d = delayCount;
    // Without a convincing match in this frame, the smoothed scores and smoothDelay hold, so
    // pauses do not wear down the delay found earlier.
    if (!(featureCurrent[d] > kFeatureAdaptLevel)) {
        return;
    }
    float a;
    if (smoothUpdates < 10) {
        a = 0.9f;
        ++smoothUpdates;
    } else {
        // After ten quick updates the smoothing slows down. It stays somewhat faster (2 percent
        // against 0.7 percent per update) while this tracker and the filter search disagree, so a
        // changed delay is followed sooner. searchDelay is still the one from the previous frame
        // here.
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

// Has to run before DetectStats, DetectModule or CoherenceOf, which take the delay from refSlots
// and not from an argument.
void VPAECCore::SetRefSlots(int delay)
{
    for (int t = 0; t < 3; ++t) {
        refSlots[t] = GetRefIndex(t + delay);
    }
}

// Collects the parts of the magnitude-squared coherence over three frames. By the Cauchy-Schwarz
// inequality the numerator does not exceed the denominator, apart from rounding. A reference of 2
// against a microphone of 1 in all three frames gives 36 / (3 * 12) = 1, whatever the gain between
// them.
void VPAECCore::DetectStats(int k)
{
    float smm = 0.0f;
    float srr = 0.0f;
    C smr;
    for (int t = 0; t < 3; ++t) {
        smm += micPowerHistory[micSlots[t] * bins + k];
        srr += refPowerHistory[refSlots[t] * bins + k];
        smr = Add(smr, MulConj(micSpectrumHistory[micSlots[t] * bins + k], refSpectrumHistory[refSlots[t] * bins + k]));
    }
    detectDenominator[k] = smm * srr;
    detectNumerator[k] = VP_Abs2(smr);
    detectCross[k] = smr;
}

// Per-bin coherence at the delay in refSlots; 0 where the microphone holds
// more than 4000 times the aligned reference power.
float VPAECCore::CoherenceOf(int k, float factor) const
{
    if (micPowerHistory[micSlots[0] * bins + k] > kMicOverRefLimit * refPowerHistory[refSlots[0] * bins + k]) {
        return 0.0f;
    }
    // The small constant turns a silent bin, 0 over 0, into coherence 0, so its filter stays
    // frozen.
    return detectNumerator[k] / (detectDenominator[k] + 1e-10f) * factor;
}

void VPAECCore::DetectStatsAllBins()
{
    const C *mic[3];
    const C *ref[3];
    const float *micP[3];
    const float *refP[3];
    for (int t = 0; t < 3; ++t) {
        mic[t] = &micSpectrumHistory[static_cast<size_t>(micSlots[t] * bins)];
        ref[t] = &refSpectrumHistory[static_cast<size_t>(refSlots[t] * bins)];
        micP[t] = &micPowerHistory[static_cast<size_t>(micSlots[t] * bins)];
        refP[t] = &refPowerHistory[static_cast<size_t>(refSlots[t] * bins)];
    }
    for (int k = 1; k < bins; k += 4) {
        // The last group may be short: with 111 bins it starts at 109 and holds 2. The same split
        // recurs in each loop over the full spectrum.
        const int n = std::min(4, bins - k);
        V4 smm = Splat(0.0f);
        V4 srr = smm;
        V4 smrRe = smm;
        V4 smrIm = smm;
        for (int t = 0; t < 3; ++t) {
            V4 mRe;
            V4 mIm;
            V4 rRe;
            V4 rIm;
            LoadCpx(mic[t] + k, n, &mRe, &mIm);
            LoadCpx(ref[t] + k, n, &rRe, &rIm);
            smm = smm + LoadN(micP[t] + k, n);
            srr = srr + LoadN(refP[t] + k, n);
            smrRe = smrRe + (mRe * rRe + mIm * rIm);
            smrIm = smrIm + (mIm * rRe - mRe * rIm);
        }
        StoreN(&detectDenominator[k], smm * srr, n);
        StoreN(&detectNumerator[k], smrRe * smrRe + smrIm * smrIm, n);
        StoreCpx(&detectCross[k], smrRe, smrIm, n);
    }
}

void VPAECCore::DetectModule()
{
    DetectStatsAllBins();
    // The vector pass starts at bin 1, so a band reaching down to bin 0 needs that bin worked out
    // separately.
    if (coherenceBandStart < 1) {
        DetectStats(0);
    }
    float num = 0.0f;
    float den = 0.0f;
    for (int k = coherenceBandStart; k < coherenceBandEnd; ++k) {
        num += detectNumerator[k];
        den += detectDenominator[k];
    }
    // Dividing the sums, rather than averaging the ratios, lets strong bins decide and keeps noise
    // in weak ones from swaying the band value.
    const float band = num / (1e-10f + den);
    // Entry 0 carries the coherence of the whole band, not that of a spectral bin.
    coherence[0] = band;
    const V4 factor = Splat(band > coherenceThreshold ? 1.0f : kWeakBandFactor);
    const V4 limit = Splat(kMicOverRefLimit);
    const V4 tiny = Splat(1e-10f);
    const float *micP = &micPowerHistory[static_cast<size_t>(micSlots[0] * bins)];
    const float *refP = &refPowerHistory[static_cast<size_t>(refSlots[0] * bins)];
    for (int k = 1; k < bins; k += 4) {
        const int n = std::min(4, bins - k);
        // CoherenceOf, four bins at a time.
        const V4 coherent = LoadN(&detectNumerator[k], n) / (LoadN(&detectDenominator[k], n) + tiny) * factor;
        StoreN(&coherence[k], Select(LoadN(micP + k, n) > limit * LoadN(refP + k, n), Splat(0.0f), coherent), n);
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

VLDSU_CPX VPAECCore::FilterWeight(int delay, int bin, int tap) const
{
    // Planes are ordered by delay, then tap, then kind. With three taps, delay 2 and tap 1 start
    // (2 * 3 + 1) * 5 = 35 planes into the bank.
    const size_t at = static_cast<size_t>((delay * tapCount + tap) * kFiltPlanes) * static_cast<size_t>(bins);
    return C(filterBank[at + kFiltWeightRe * static_cast<size_t>(bins) + static_cast<size_t>(bin)],
             filterBank[at + kFiltWeightIm * static_cast<size_t>(bins) + static_cast<size_t>(bin)]);
}

// Cancels the current frame at one delay, moving only that delay's filters. Calling it twice in a
// frame for the same delay would adapt them twice, and a second call replaces coherence and the
// detect arrays of the first.
void VPAECCore::EchoCancelingProcess(VLDSU_CPX *out, VLDSU_CPX *estimate, int delay)
{
    SetRefSlots(delay);
    DetectModule();
    out[0] = C();
    const auto nb = static_cast<size_t>(bins);
    const C *mic = &micSpectrumHistory[static_cast<size_t>(micSlots[0]) * nb];
    const C *ref[3];
    const float *refP[3];
    float *filters[3];
    for (int t = 0; t < 3; ++t) {
        ref[t] = &refSpectrumHistory[static_cast<size_t>(refSlots[t]) * nb];
        refP[t] = &refPowerHistory[static_cast<size_t>(refSlots[t]) * nb];
        filters[t] = &filterBank[static_cast<size_t>((delay * 3 + t) * kFiltPlanes) * nb];
    }
    const V4 zero = Splat(0.0f);
    const V4 tiny = Splat(1e-10f);
    const V4 threshold = Splat(adaptThreshold);
    // The three-tap filters, four bins at a time: adapted
    // where the coherence passes the threshold, applied frozen elsewhere.
    for (int k = 1; k < bins; k += 4) {
        const int n = std::min(4, bins - k);
        V4 mu;
        for (int i = 0; i < 4; ++i) {
            const int bin = k + i;
            // Low bins adapt more slowly than high ones. The step is set per lane because a group
            // of four can straddle a band edge.
            mu[i] = bin < lowBandEnd ? 0.07f : (bin < midBandEnd ? 0.15f : 0.2f);
        }
        const V4 keep = Splat(1.0f) - mu;
        const M4 adapt = LoadN(&coherence[k], n) > threshold;
        V4 xRe;
        V4 xIm;
        LoadCpx(mic + k, n, &xRe, &xIm);
        V4 estRe = zero;
        V4 estIm = zero;
        V4 frozenRe = zero;
        V4 frozenIm = zero;
        for (int t = 0; t < 3; ++t) {
            float *f = filters[t];
            V4 rRe;
            V4 rIm;
            LoadCpx(ref[t] + k, n, &rRe, &rIm);
            const V4 p = LoadN(refP[t] + k, n);
            float *crossReAt = f + kFiltCrossRe * nb + k;
            float *crossImAt = f + kFiltCrossIm * nb + k;
            float *refPowerAt = f + kFiltRefPower * nb + k;
            float *wReAt = f + kFiltWeightRe * nb + k;
            float *wImAt = f + kFiltWeightIm * nb + k;
            const V4 crossRe = LoadN(crossReAt, n);
            const V4 crossIm = LoadN(crossImAt, n);
            const V4 refPower = LoadN(refPowerAt, n);
            const V4 wRe = LoadN(wReAt, n);
            const V4 wIm = LoadN(wImAt, n);
            // The frozen estimate uses the weights as loaded, before this frame changes them. It
            // is computed for the whole group and picked afterwards for the bins that do not
            // adapt.
            frozenRe = frozenRe + (wRe * rRe - wIm * rIm);
            frozenIm = frozenIm + (wRe * rIm + wIm * rRe);
            // Each tap fits what the earlier taps left over, so the taps must run in order and
            // estRe and estIm must be updated before the next one.
            const V4 eRe = xRe - estRe;
            const V4 eIm = xIm - estIm;
            const V4 newCrossRe = crossRe * keep + (eRe * rRe + eIm * rIm) * mu;
            const V4 newCrossIm = crossIm * keep + (eIm * rRe - eRe * rIm) * mu;
            // Both averages use the same step, so it cancels out at the first update from zero:
            // microphone 1, reference 2 and step 0.15 give 0.3 / 0.6 = 0.5, which reproduces the
            // microphone exactly, up to rounding and the tiny constant.
            const V4 newRefPower = keep * refPower + mu * p;
            const V4 inv = newRefPower + tiny;
            const V4 newWRe = newCrossRe / inv;
            const V4 newWIm = newCrossIm / inv;
            estRe = estRe + (newWRe * rRe - newWIm * rIm);
            estIm = estIm + (newWRe * rIm + newWIm * rRe);
            // Frozen bins write back what was loaded, so near-end speech or noise with low
            // coherence leaves their filter state untouched.
            StoreN(crossReAt, Select(adapt, newCrossRe, crossRe), n);
            StoreN(crossImAt, Select(adapt, newCrossIm, crossIm), n);
            StoreN(refPowerAt, Select(adapt, newRefPower, refPower), n);
            StoreN(wReAt, Select(adapt, newWRe, wRe), n);
            StoreN(wImAt, Select(adapt, newWIm, wIm), n);
        }
        estRe = Select(adapt, estRe, frozenRe);
        estIm = Select(adapt, estIm, frozenIm);
        StoreCpx(estimate + k, estRe, estIm, n);
        StoreCpx(out + k, xRe - estRe, xIm - estIm, n);
    }
}

// Marks the largest values by taking the maximum repeatedly from a copy. Marks add to those
// already set, so the caller clears candidate first. Only delayCount entries are copied, which
// keeps the best score and delay stored behind the feature scores out of the ranking.
void VPAECCore::MarkLargest(const float *values, int picks)
{
    std::copy(values, values + delayCount, rankScratch.begin());
    for (int i = 0; i < picks; ++i) {
        const int best = VLDSU_FindMax(rankScratch.data(), delayCount);
        candidate[best] = 1;
        // The ranked scores and energies are not negative, so -1 takes a chosen delay out of the
        // running for the remaining picks.
        rankScratch[best] = -1.0f;
    }
}

// Runs the two-tap filters of one delay over the search bins and returns the power they removed
// from the microphone. The filters adapt only in frames where their delay is a candidate and
// otherwise keep their state.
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
    // A plain loop keeps the order of additions of a bin-by-bin sum; adding lanes separately could
    // round differently and tip the comparison below.
    for (int c = 0; c < head; ++c) {
        num += plane(kNum)[c];
        den += plane(kDen)[c];
    }
    const float band = num / (1e-10f + den);
    // With coherenceThreshold at 0.5 the band passes above 0.3, a lower bar than the full
    // canceller sets.
    const V4 factor = Splat(band > 0.6f * coherenceThreshold ? 1.0f : kWeakBandFactor);

    // Coherence per bin and the two-tap filters: adapted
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
        // Only two taps are used here, although the statistics above cover three frames.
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
        // Bins where the filter made things worse count as 0 instead of offsetting others:
        // microphone 9 and residual 4 count 5, microphone 9 and residual 12 count 0.
        Store(plane(kRemoved) + c, Select(zero > removed, zero, removed));
    }
    float removedTotal = 0.0f;
    for (int c = 0; c < searchBinCount; ++c) {
        removedTotal += plane(kRemoved)[c];
    }
    // The shared arrays are indexed by spectral bin, so compact position c goes back to
    // searchStartBin + 2 * c.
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

// Chooses candidates from three views: the best bit matches of this frame, the delays whose
// filters have removed most so far, and the best smoothed matches. The second list keeps a proven
// delay in the search, and its filters adapting, even when this frame's bits point elsewhere.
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
        // Delays that were not tried count as 0, so in the smoothing below their record decays by
        // a fifth per accepted frame.
        removedEnergy[delay] = 0.0f;
        if (candidate[delay] != 0) {
            removedEnergy[delay] = SearchDelayStep(delay, delay == last);
        }
    }
    float total = 0.0f;
    for (int c = 0; c < searchBinCount; ++c) {
        total += micPowerHistory[micSlots[0] * bins + searchStartBin + 2 * c];
    }
    const int best = VLDSU_FindMax(removedEnergy.data(), delayCount);
    // The best candidate must remove more than a fifth of the microphone power in the search bins,
    // plus a floor against silence. With a total of 100 it needs just over 20. Otherwise the
    // smoothed energies and searchDelay stay as they were.
    if (removedEnergy[best] > 0.2f * total + 1e-4f) {
        for (int delay = 0; delay < delayCount; ++delay) {
            removedEnergySmooth[delay] = 0.8f * removedEnergySmooth[delay] + 0.2f * removedEnergy[delay];
        }
        searchDelay = VLDSU_FindMax(removedEnergySmooth.data(), delayCount);
    }
}

void VPAECCore::CancelAndChoose(InterParameters *record, VLDSU_CPX *out)
{
    // The search comes first because it settles searchDelay for this frame and writes some of its
    // estimates into echoEstimate, which the full canceller then overwrites from bin 1 up.
    EchoCancelingProcess4Search();
    EchoCancelingProcess(out, echoEstimate.data(), smoothDelay);
    float *err = record->errPower;
    // When both trackers agree, one pass is enough, and a second one would adapt the same filters
    // twice on one frame.
    if (searchDelay == smoothDelay) {
        for (int k = 1; k < bins; ++k) {
            err[k] = VP_Abs2(out[k]);
            // A filter that adds power has done harm in this bin, so the untouched microphone
            // value is used instead.
            if (micFramePower[k] < err[k]) {
                out[k] = micSpectrumHistory[micSlots[0] * bins + k];
                err[k] = micFramePower[k];
            }
        }
    } else {
        // The second delay needs buffers of its own, since both results are compared bin by bin
        // below.
        EchoCancelingProcess(altOutput.data(), altEchoEstimate.data(), searchDelay);
        for (int k = 1; k < bins; ++k) {
            const float p1 = VP_Abs2(out[k]);
            const float p2 = VP_Abs2(altOutput[k]);
            const float pm = micFramePower[k];
            err[k] = p1;
            // The weakest of the two outputs and the microphone wins. Powers 5 and 3 with
            // microphone 4 take the second output; with microphone 2 they take the microphone. The
            // echo estimate changes only along with the second output.
            if (p1 > pm && pm < p2) {
                out[k] = micSpectrumHistory[micSlots[0] * bins + k];
                err[k] = pm;
            } else if (p1 > p2) {
                out[k] = altOutput[k];
                echoEstimate[k] = altEchoEstimate[k];
                err[k] = p2;
            }
        }
    }
    for (int k = 1; k < bins; ++k) {
        // Echo cannot exceed what the microphone picked up, so an estimate of 9 against microphone
        // 4 becomes 4. Bins that fell back to the microphone keep their estimate too, which lets
        // the later suppression still act on them.
        echoPower[k] = VLDSU_Min(VP_Abs2(echoEstimate[k]), micFramePower[k]);
    }
}

}  // namespace dodada::voice_proc
