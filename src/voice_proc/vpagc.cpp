#include "voice_proc/vpagc.h"

#include "voice_proc/vp_const_math.h"
#include "voice_proc/vp_vector.h"

#include <algorithm>
#include <cmath>

namespace dodada::voice_proc {

namespace {

constexpr std::array<float, 521> MakeGainTable()
{
    std::array<float, 521> table{};
    for (int i = 0; i < 521; ++i) {
        table[i] = static_cast<float>(const_math::Pow10((i - 400) / 200.0));
    }
    return table;
}

constexpr float kPeakFloorForRaise = 500.0f;
constexpr float kBlockPeakFloorForRaise = 1000.0f;
constexpr float kSpeechGain = 0.15f;
constexpr int kSilentFramesPerStep = 100;
constexpr int kSpeechFramesBeforeRaise = 5;

}  // namespace

constinit const std::array<float, 521> VPAGC::GAIN_TABLE = MakeGainTable();

int VPAGC::Initialize(const int *params)
{
    enabled = params[VP_PARAM_AGC_ON];
    if (enabled != 1) {
        return 1;
    }
    lastGain = 1.0f;
    targetLevel = 16384.0f;
    gainIndex = kUnityIndex;
    const float n = static_cast<float>(fftSize);
    const float rate = static_cast<float>(sampleRate);
    peakStart = static_cast<int>(std::floor(std::max(n / 4.0f + 0.5f, 1.0f)));
    peakEnd = static_cast<int>(std::floor(std::min(3.0f * n / 4.0f, n)));
    vadStart = static_cast<int>(std::floor(300.0f * n / rate + 0.5f));
    vadEnd = static_cast<int>(std::floor(std::min(4000.0f * n / rate + 0.5f, static_cast<float>(bins))));
    peakHistory.fill(0.0f);
    historyLen = kHistoryLen;
    historyPos = 0;
    vadCount = 0;
    silenceCount = 0;
    return 1;
}

float VPAGC::PushHistory(float peak)
{
    const float highest = peakHistory[VLDSU_FindMax(peakHistory.data(), historyLen)];
    historyPos = (historyPos + 1) % historyLen;
    peakHistory[historyPos] = VLDSU_Min(peak, 1.1f * highest);
    return highest;
}

void VPAGC::Lower(float peak)
{
    const float level = VLDSU_Max(peak, PushHistory(peak));
    for (int d = gainIndex; d >= 2; --d) {
        if (targetLevel > level * GAIN_TABLE[d]) {
            gainIndex = d;
            return;
        }
    }
    gainIndex = 1;
}

void VPAGC::Raise(float peak)
{
    const float level = VLDSU_Max(peak, PushHistory(peak));
    if (targetLevel > level * GAIN_TABLE[gainIndex + 2]) {
        gainIndex += 2;
    }
    gainIndex = std::max(std::min(gainIndex, 500), 10);
}

bool VPAGC::CountSpeech(int passed, int span)
{
    ++vadCount;
    if (2 * passed < span) {
        vadCount = 0;
    }
    return vadCount > kSpeechFramesBeforeRaise;
}

void VPAGC::Process(InterParameters *record, const float *y, const float *w)
{
    if (enabled != 1) {
        record->agcGain = 1.0f;
        return;
    }
    float peak = 0.0f;
    for (int i = peakStart; i < peakEnd; ++i) {
        peak = std::max(peak, std::fabs(y[i] * w[i]));
    }
    if (record->voiceActive != 0) {
        silenceCount = 0;
        if (targetLevel < peak * GAIN_TABLE[gainIndex]) {
            Lower(peak);
        } else if (peak > kPeakFloorForRaise) {
            if (VAD4AGC(record)) {
                Raise(peak);
            }
        } else {
            vadCount = 0;
        }
    } else {
        if (++silenceCount > kSilentFramesPerStep) {
            silenceCount = 0;
            if (gainIndex > kUnityIndex) {
                --gainIndex;
            }
        }
        if (targetLevel < peak * GAIN_TABLE[gainIndex]) {
            Lower(peak);
        }
    }
    record->agcGain = GAIN_TABLE[gainIndex];
}

bool VPAGC::VAD4AGC(const InterParameters *record)
{
    if (record->voiceActive == 0) {
        vadCount = 0;
        return false;
    }
    int passed = 0;
    for (int i = vadStart; i < vadEnd; ++i) {
        passed += record->nsGain[i] > kSpeechGain ? 1 : 0;
    }
    return CountSpeech(passed, vadEnd - vadStart);
}

float VPAGC::ProcessAGC(const float *g, int a, const float *x, int n)
{
    if (enabled != 1) {
        return 1.0f;
    }
    silenceCount = 0;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    peak /= lastGain + 1e-10f;
    if (targetLevel < peak * GAIN_TABLE[gainIndex]) {
        Lower(peak);
    } else if (peak <= kBlockPeakFloorForRaise) {
        vadCount = 0;
    } else if (VAD4AGC2(g, a)) {
        Raise(peak);
    }
    lastGain = GAIN_TABLE[gainIndex];
    return lastGain;
}

bool VPAGC::VAD4AGC2(const float *g, int a)
{
    int passed = 0;
    for (int i = 3; i < a / 2; ++i) {
        passed += g[i] > kSpeechGain ? 1 : 0;
    }
    return CountSpeech(passed, a / 2 - 3);
}

}  // namespace dodada::voice_proc
