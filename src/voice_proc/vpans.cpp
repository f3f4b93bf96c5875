#include "voice_proc/vpans.h"

#include "voice_proc/vp_vector.h"

#include <algorithm>
#include <cmath>

namespace dodada::voice_proc {

namespace {

constexpr int kFrameCounterLimit = 20000;
constexpr int kPeriodEndPoints = 60;
constexpr int kPeriodStartFrames = 4;
constexpr int kGateCloseFrames = 80;
constexpr float kRejectedProb = 0.1f;

float SpeechLikelihood(float m) { return 0.1f + 0.9f * m / (m + 0.15f); }

void Fill(std::vector<float> &v, int n)
{
    v.assign(static_cast<size_t>(n), 0.0f);
}

void Free(std::vector<float> &v) { std::vector<float>().swap(v); }

}  // namespace

int VPANS::Initialize(const int *params)
{
    enabled = params[VP_PARAM_NS_ON];
    if (enabled != 1) {
        return 1;
    }
    bin100 = BinOf(100.0f);
    bin400 = BinOf(400.0f);
    bin500 = BinOf(500.0f);
    bin650 = BinOf(650.0f);
    bin800 = BinOf(800.0f);
    bin1000 = BinOf(1000.0f);
    bin1200 = BinOf(1200.0f);
    bin1500 = BinOf(1500.0f);
    bin1800 = BinOf(1800.0f);
    bin3000 = BinOf(3000.0f);
    bin3900 = BinOf(3900.0f);
    bin4000 = BinOf(4000.0f);
    bin4500 = BinOf(4500.0f);
    bin6500 = BinOf(6500.0f);
    nsBins = std::min(bins, BinOf(10000.0f));
    limitTop = std::min(bins, bin4000);
    smoothHalf = std::max(1, bin100);

    frameCounter = highWinCount = lowWinCount = recentCounter = periodCounter = threshCounter = probCounter = 0;
    speechPeriod = speechInPeriod = threshHigh = speechFrame = speechRecent = 0;
    gainThreshold = 0.15f;
    noiseSeedRe = 13471;
    noiseSeedIm = 31573;

    for (std::vector<float> *v : {&interfPower, &smoothPower, &minPower, &tmpMinPower, &noiseEst, &interfSmooth,
                                  &powerSmooth, &gain, &prioriSnr, &prioriSnrSmooth, &cleanPower}) {
        Fill(*v, nsBins);
    }
    const int kernelLen = 2 * smoothHalf + 1;
    smoothKernel.resize(static_cast<size_t>(kernelLen));
    for (int i = 0; i < kernelLen; ++i) {
        const double angle = 2.0 * M_PI * (i + 1) / (2.0 * smoothHalf + 2.0);
        smoothKernel[i] = static_cast<float>(std::sqrt(0.5 * (1.0 - std::cos(angle))));
    }
    return 1;
}

void VPANS::Release()
{
    if (enabled != 1) {
        return;
    }
    for (std::vector<float> *v : {&interfPower, &smoothPower, &minPower, &tmpMinPower, &noiseEst, &interfSmooth,
                                  &powerSmooth, &gain, &prioriSnr, &prioriSnrSmooth, &cleanPower, &smoothKernel}) {
        Free(*v);
    }
}

void VPANS::Process(InterParameters *record, VLDSU_CPX *spectrum, const float *, int)
{
    if (enabled != 1) {
        record->speechProb = 1.0f;
        for (int i = 0; i < bins; ++i) {
            record->nsGain[i] = 1.0f;
            record->echoGain[i] = VLDSU_Min(record->nnGain[i], record->echoGain[i]);
            spectrum[i].realPart *= record->echoGain[i];
            spectrum[i].imagPart *= record->echoGain[i];
        }
        record->voiceActive = 0;
        return;
    }
    ThreshStateCalculate(record);
    NoiseUpdate(record);
    NoiseStateCalculate(record);
    NoiseSuppression(record);
    GetOutput(record, spectrum);
    ZeroStateCalculate(record);
    record->voiceActive = speechFrame;
    record->noisePower = noiseEst.data();
}

void VPANS::ThreshStateCalculate(InterParameters *record)
{
    const float q = record->speechProb;
    if (threshHigh != 0) {
        threshCounter = q < 0.5f ? threshCounter + 1 : 0;
        if (threshCounter > 99) {
            threshHigh = 0;
            threshCounter = 0;
        }
    } else {
        threshCounter = q > 0.5f ? threshCounter + 1 : 0;
        if (threshCounter > 14) {
            threshHigh = 1;
            threshCounter = 0;
        }
    }
    gainThreshold = threshHigh != 0 ? 0.05f : 0.15f;
}

// Minimum tracking and noise update over one band [from, to).
void VPANS::UpdateBand(const float *p, int from, int to, int &winCount, int window, float factor)
{
    if (winCount < window) {
        for (int i = from; i < to; ++i) {
            minPower[i] = VLDSU_Min(minPower[i], smoothPower[i]);
            tmpMinPower[i] = VLDSU_Min(tmpMinPower[i], smoothPower[i]);
        }
    } else {
        winCount = 0;
        for (int i = from; i < to; ++i) {
            minPower[i] = VLDSU_Min(tmpMinPower[i], smoothPower[i]);
            tmpMinPower[i] = smoothPower[i];
        }
    }
    for (int i = from; i < to; ++i) {
        if (smoothPower[i] < factor * minPower[i] || p[i] < factor * noiseEst[i]) {
            noiseEst[i] = p[i] <= noiseEst[i] ? 0.95f * noiseEst[i] + 0.05f * p[i] : 0.85f * noiseEst[i] + 0.15f * p[i];
        }
    }
}

void VPANS::NoiseUpdate(InterParameters *record)
{
    const float *p = record->errPowerSmooth;
    ++highWinCount;
    ++lowWinCount;
    if (frameCounter < kFrameCounterLimit) {
        ++frameCounter;
    }
    const float n = static_cast<float>(fftSize);
    for (int i = 0; i < nsBins; ++i) {
        if (p[i] > 0.1f * n * NOISEFLOOR[i]) {
            const float beta = p[i] < 3.0f * smoothPower[i] ? 0.85f : (p[i] < 10.0f * smoothPower[i] ? 0.95f : 0.99f);
            smoothPower[i] = beta * smoothPower[i] + (1.0f - beta) * p[i];
        }
    }
    const int window = frameCounter <= 99 ? 15 : (frameCounter <= 499 ? 50 : (frameCounter <= 999 ? 100 : 200));
    const int lowEnd = std::min(bin650, nsBins);
    UpdateBand(p, 0, lowEnd, lowWinCount, window, speechInPeriod != 0 ? 1.2f : 2.5f);
    UpdateBand(p, lowEnd, nsBins, highWinCount, window, speechInPeriod != 0 ? 1.5f : 2.5f);
    if (frameCounter < 5) {
        for (int i = 0; i < nsBins; ++i) {
            minPower[i] = VLDSU_Max(minPower[i], p[i]);
            tmpMinPower[i] = noiseEst[i] = minPower[i];
        }
    }
    const float c = 0.01f * n;
    const float lowK = speechRecent != 0 ? 1.0f : 5.0f;
    const float highK = speechRecent != 0 ? 0.1f : 0.5f;
    const int floorEnd = std::min(bin4500, nsBins);
    for (int j = 0; j < floorEnd; ++j) {
        noiseEst[j] = VLDSU_Max(noiseEst[j], NOISEFLOOR[j] * c * (j < bin1000 ? lowK : highK));
    }
}

void VPANS::NoiseStateCalculate(InterParameters *record)
{
    const float q = record->speechProb;
    if (speechPeriod != 0) {
        if (q > 0.15f && q < 0.5f) {
            periodCounter += 1;
            speechInPeriod = 0;
        } else if (q < 0.15f) {
            periodCounter += 2;
            speechInPeriod = 0;
        } else {
            periodCounter = 0;
            speechInPeriod = 1;
        }
        if (periodCounter >= kPeriodEndPoints) {
            speechPeriod = speechInPeriod = 0;
            periodCounter = 0;
        }
    } else {
        periodCounter = q > 0.5f ? periodCounter + 1 : 0;
        if (periodCounter >= kPeriodStartFrames) {
            speechPeriod = speechInPeriod = 1;
            periodCounter = 0;
        }
    }
}

void VPANS::FilterCompute(const float *src, float *dst) const
{
    const int n = nsBins;
    const int k = smoothHalf;
    const float *w = smoothKernel.data() + k;  // w[j] for j in -K..K
    dst[1] = src[1];
    dst[n - 1] = src[n - 1];
    auto sum = [&](int i, int from, int to) {
        float s = 0.0f;
        for (int j = from; j <= to; ++j) {
            s += src[i + j] * w[j];
        }
        return s;
    };
    for (int i = 2; i < k; ++i) {
        dst[i] = sum(i, 1 - i, i - 1);
    }
    for (int i = std::max(n - k, 2); i < n - 1; ++i) {
        dst[i] = sum(i, i - (n - 1), n - 1 - i);
    }
    for (int i = std::max(k, 2); i < n - k; ++i) {
        dst[i] = sum(i, -k, k);
    }
}

void VPANS::PrioriSNRCalcu()
{
    for (int i = 1; i < nsBins; ++i) {
        const float e = interfSmooth[i] + 1e-10f;
        const float post = VLDSU_Max(0.01f, VLDSU_Min(powerSmooth[i] / e - 1.0f, 100.0f));
        const float prev = VLDSU_Min(cleanPower[i] / e, 100.0f);
        const float a = cleanPower[i] / (cleanPower[i] + e);
        const float alpha = 0.19f + 0.8f * a * a;
        prioriSnr[i] = alpha * post + (1.0f - alpha) * prev;
        prioriSnrSmooth[i] = 0.7f * prioriSnrSmooth[i] + 0.3f * prioriSnr[i];
    }
}

// Mean of v over [from, to) cut to the estimated bins; a band left empty by
// the cut is reported as -1 so that the caller can fall back.
float VPANS::BandMean(const std::vector<float> &v, int from, int to) const
{
    to = std::min(to, nsBins);
    if (to <= from) {
        return -1.0f;
    }
    float s = 0.0f;
    for (int i = from; i < to; ++i) {
        s += v[i];
    }
    return s / static_cast<float>(to - from);
}

void VPANS::ProbFrameCalcu(InterParameters *record)
{
    const float m1 = VLDSU_Max(BandMean(prioriSnrSmooth, bin100, bin1800), 0.0f);
    float m2 = BandMean(prioriSnrSmooth, bin1800, bin4000);
    // A band above the estimated bins (low sample rates) takes the value of
    // the band below it: it neither adds nor removes evidence of speech.
    m2 = m2 < 0.0f ? m1 : m2;
    float m3 = BandMean(prioriSnrSmooth, bin4000, bin6500);
    m3 = m3 < 0.0f ? m2 : m3;
    const float p1 = SpeechLikelihood(m1);
    const float p2 = SpeechLikelihood(m2);
    const float p3 = SpeechLikelihood(m3);
    const float q = record->speechProb;
    float result = p1;
    if (record->echoFreeFrame != 0 && speechPeriod != 0) {
        const float hi = VLDSU_Max(VLDSU_Max(p2, p3), p1);
        const float lo = VLDSU_Min(VLDSU_Max(p2, p3), p1);
        probCounter = 0;
        result = q < 0.5f ? hi * (1.0f - q) + lo * q : lo * (1.0f - q) + hi * q;
    } else if (record->echoFreeFrame != 0) {
        const float hi = VLDSU_Max(VLDSU_Min(p2, p3), p1);
        const float lo = VLDSU_Min(VLDSU_Min(p2, p3), p1);
        probCounter = p1 > 0.7f ? probCounter + 1 : 0;
        if (probCounter > 3) {
            result = p1;
        } else {
            result = q > 0.5f ? hi * (1.0f - q) + lo * q : lo * (1.0f - q) + hi * q;
        }
    } else if (speechPeriod != 0) {
        result = VLDSU_Max(p2, p1);
    }
    record->speechProb = result;
}

void VPANS::RejectFrame(InterParameters *record)
{
    record->speechProb = kRejectedProb;
    speechFrame = 0;
}

void VPANS::FinalGainCalcu(InterParameters *record)
{
    const float prob = record->speechProb;
    const float a = (speechInPeriod != 0 || speechPeriod != 0) ? VLDSU_Max(prob, 0.7f) : prob;
    auto upper = [&](float t) {
        if (speechInPeriod != 0 && speechPeriod != 0) {
            return VLDSU_Max(prob, t);
        }
        return prob < 0.8f ? VLDSU_Min(prob, t) : prob;
    };
    const float b4 = upper(0.4f);
    const float b3 = upper(0.3f);
    int strong = 0;
    for (int i = 0; i < nsBins; ++i) {
        const float s = prioriSnrSmooth[i];
        float x;
        if (i < bin650) {
            x = (0.3f + 0.7f * s / (s + 0.18f)) * a;
        } else if (i < bin3000) {
            x = (0.25f + 0.75f * s / (s + 0.25f)) * b4;
        } else {
            x = (0.2f + 0.8f * s / (s + 0.3f)) * b3;
        }
        const int index = std::min(static_cast<int>(300.0f * x), 299);
        gain[i] = TableOUT[std::max(index, 0)];
        strong += gain[i] > gainThreshold ? 1 : 0;
        cleanPower[i] = 0.2f * cleanPower[i] + 0.8f * x * x * powerSmooth[i];
    }
    speechFrame = 1;
    if (strong > 7) {
        for (int i = 0; i < nsBins; ++i) {
            powerSmooth[i] *= gain[i] * gain[i];
        }
        const float peak = powerSmooth[VLDSU_FindMax(powerSmooth.data(), nsBins)];
        int near = 0;
        for (int i = 1; i < nsBins; ++i) {
            near += powerSmooth[i] > gainThreshold * (peak + 1.0f) ? 1 : 0;
        }
        if (near > 5) {
            return;
        }
    }
    RejectFrame(record);
}

// Bins i in [1, last] whose smoothed power stands above level and whose gain
// passes the threshold (both) or either of the two.
int VPANS::CountStrong(int last, float level, bool both) const
{
    last = std::min(last, nsBins - 1);
    int count = 0;
    for (int i = 1; i <= last; ++i) {
        const bool loud = powerSmooth[i] > level;
        const bool open = gain[i] > gainThreshold;
        count += (both ? (loud && open) : (loud || open)) ? 1 : 0;
    }
    return count;
}

void VPANS::PeakAboveEdgeCheck(InterParameters *record, bool period, float probLimit)
{
    const int peakBin = VLDSU_FindMax(powerSmooth.data(), nsBins);
    const float level = gainThreshold * (powerSmooth[peakBin] + 1.0f);
    int edge;
    if (period && record->speechProb < probLimit) {
        edge = bin3900;
    } else if (period) {
        return;
    } else {
        edge = bin1200;
    }
    if (edge >= peakBin) {
        return;
    }
    if (static_cast<int>(0.1f * static_cast<float>(edge)) >= CountStrong(edge, level, true)) {
        RejectFrame(record);
    }
}

void VPANS::EchoFinalCheck(InterParameters *record)
{
    if (record->echoFreeFrame == 0 && speechFrame != 0) {
        PeakAboveEdgeCheck(record, speechInPeriod != 0, 0.7f);
    }
}

void VPANS::NoiseFinalCheck(InterParameters *record)
{
    if (record->echoFreeFrame != 0 && speechFrame != 0) {
        PeakAboveEdgeCheck(record, speechPeriod != 0, 0.6f);
    }
}

void VPANS::FinalCheck(InterParameters *record)
{
    if (speechFrame == 0) {
        return;
    }
    const int peakBin = VLDSU_FindMax(powerSmooth.data(), nsBins);
    const float level = gainThreshold * (powerSmooth[peakBin] + 1.0f);
    if (CountStrong(bin400, level, true) >= static_cast<int>(0.5f * static_cast<float>(bin400))) {
        return;
    }
    if (static_cast<int>(0.25f * static_cast<float>(bin3900)) >= CountStrong(bin3900, level, false)) {
        RejectFrame(record);
    }
}

void VPANS::FilterComputeInv(InterParameters *record)
{
    float *out = record->nsGain;
    if (speechRecent == 0) {
        VLDSU_VectorClear(out, bins);
        return;
    }
    for (int i = 0; i < nsBins; ++i) {
        out[i] = gain[i];
    }
    if (nsBins == bins) {
        return;
    }
    float fill = 0.0f;
    if (record->echoFreeFrame != 0) {
        float all = 0.0f;
        for (int i = 0; i < nsBins; ++i) {
            all += gain[i];
        }
        const int tail = std::max(1, std::min(bin800, nsBins));
        float top = 0.0f;
        for (int i = nsBins - tail; i < nsBins; ++i) {
            top += gain[i];
        }
        fill = VLDSU_Min(all / static_cast<float>(nsBins), top / static_cast<float>(tail));
    }
    for (int i = nsBins; i < bins; ++i) {
        out[i] = fill;
    }
}

void VPANS::NoiseSuppression(InterParameters *record)
{
    for (int i = 0; i < nsBins; ++i) {
        interfPower[i] = VLDSU_Min(record->echoResidual[i] + noiseEst[i], 1.5f * record->errPower[i]);
    }
    FilterCompute(interfPower.data(), interfSmooth.data());
    FilterCompute(record->errPower, powerSmooth.data());
    PrioriSNRCalcu();
    ProbFrameCalcu(record);
    FinalGainCalcu(record);
    EchoFinalCheck(record);
    NoiseFinalCheck(record);
    FinalCheck(record);
    FilterComputeInv(record);
}

void VPANS::GetOutput(InterParameters *record, VLDSU_CPX *spectrum)
{
    float *g = record->nsGain;
    spectrum[0] = VLDSU_CPX();
    for (int i = 1; i < bins; ++i) {
        g[i] = VLDSU_Min(VLDSU_Min(g[i], record->echoGain[i]), record->nnGain[i]);
        spectrum[i].realPart *= g[i];
        spectrum[i].imagPart *= g[i];
    }
    const bool echo = record->echoFreeFrame == 0 || record->echoFreeState == 0;
    if (echo && speechRecent != 0 && bin1500 > bin500 && limitTop > bin1500) {
        auto limit = [&](int k, float cap) {
            const float p = VP_Abs2(spectrum[k]);
            if (p > cap) {
                const float s = std::sqrt(cap / p);
                spectrum[k].realPart *= s;
                spectrum[k].imagPart *= s;
                g[k] *= s;
                return cap;
            }
            return p;
        };
        float mid = 0.0f;
        for (int j = bin500; j < bin1500; ++j) {
            mid += VP_Abs2(spectrum[j]);
        }
        const float r = mid / (0.3f * static_cast<float>(bin1500 - bin500));
        float counted = 0.0f;
        for (int k = bin1500; k < limitTop; ++k) {
            counted += limit(k, r);
        }
        const float a = counted / static_cast<float>(limitTop - bin1500);
        for (int k = limitTop; k < bins; ++k) {
            limit(k, a);
        }
    }
    for (int i = 1; i < bins; ++i) {
        spectrum[i].realPart *= record->eqGain[i];
        spectrum[i].imagPart *= record->eqGain[i];
    }
}

void VPANS::ZeroStateCalculate(InterParameters *)
{
    if (speechRecent != 0) {
        recentCounter = speechFrame != 0 ? 0 : recentCounter + 1;
        if (recentCounter >= kGateCloseFrames) {
            speechRecent = 0;
            recentCounter = 0;
        }
    } else if (speechFrame != 0) {
        speechRecent = 1;
        recentCounter = 0;
    }
}

void VPANS::NoisyOut(InterParameters *record, VLDSU_CPX *spectrum, const float *ramp, int rampLen)
{
    noiseSeedRe = static_cast<uint16_t>(noiseSeedRe * 13 + 7);
    noiseSeedIm = static_cast<uint16_t>(noiseSeedIm * 17 + 9);
    const int span = static_cast<int>(REALTABLE.size()) - bins;
    const int offRe = noiseSeedRe % span;
    const int offIm = noiseSeedIm % span;
    const float g = static_cast<float>(fftSize) / (record->agcGain + 1e-10f);
    for (int i = 1; i < bins; ++i) {
        float s = g * NOISETABLE[i];
        if (i < rampLen) {
            s /= ramp[i] + 0.03f;
        }
        spectrum[i].realPart += s * REALTABLE[offRe + i];
        spectrum[i].imagPart += s * IMAGTABLE[offIm + i];
    }
}

}  // namespace dodada::voice_proc
