#include "audio_engine/signal/dtmf.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr std::array<double, 8> kFrequencies = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
// digit -> (low index, high index)
constexpr std::array<std::array<uint8_t, 2>, 16> kDigitMap = {{
    {3, 5}, {0, 4}, {0, 5}, {0, 6}, {1, 4}, {1, 5}, {1, 6}, {2, 4},
    {2, 5}, {2, 6}, {3, 4}, {3, 6}, {0, 7}, {1, 7}, {2, 7}, {3, 7},
}};
constexpr std::array<uint32_t, 4> kRates = {8000, 16000, 24000, 48000};
constexpr int32_t kMaxLevel = 23;
constexpr uint16_t kStepMs = 10;

enum StepAnswer { kStepPlaying = 1, kStepDone = 2 };

struct OscillatorTables {
    // [rate][frequency]
    int16_t coefficient[kRates.size()][kFrequencies.size()];
    int16_t start[kRates.size()][kFrequencies.size()];
    int16_t gain[kMaxLevel + 1];
};

const OscillatorTables &Tables()
{
    static const OscillatorTables tables = [] {
        OscillatorTables t{};
        for (size_t r = 0; r < kRates.size(); ++r) {
            for (size_t f = 0; f < kFrequencies.size(); ++f) {
                const double w = 2.0 * M_PI * kFrequencies[f] / kRates[r];
                t.coefficient[r][f] = static_cast<int16_t>(std::lround(2.0 * std::cos(w) * 4096.0));
                t.start[r][f] = static_cast<int16_t>(-std::lround(4096.0 * std::sin(w)));
            }
        }
        for (int32_t level = 0; level <= kMaxLevel; ++level) {
            t.gain[level] = static_cast<int16_t>(std::lround(4096.0 * std::pow(10.0, -(level + 3.14) / 20.0)));
        }
        return t;
    }();
    return tables;
}

size_t RateRow(uint32_t sampleRate)
{
    for (size_t r = 0; r < kRates.size(); ++r) {
        if (kRates[r] == sampleRate) {
            return r;
        }
    }
    return 0;  // any other rate uses the 8000 Hz table
}

bool ValidDuration(uint16_t ms)
{
    return ms >= 40 && ms <= 200 && ms % 10 == 0;
}

void StartOscillators(VME_DTMF_OSC_STRU &osc)
{
    const OscillatorTables &t = Tables();
    const size_t row = RateRow(osc.sampleRate);
    const auto &pair = kDigitMap[*osc.digit & 0x0F];
    const int32_t lowGain = VME_Dtmf_LevelGain(-osc.lowLevel);
    const int32_t highGain = VME_Dtmf_LevelGain(-osc.highLevel);
    osc.lowPrev = static_cast<int16_t>((t.start[row][pair[0]] * lowGain) >> 12);
    osc.lowPrev2 = 0;
    osc.highPrev = static_cast<int16_t>((t.start[row][pair[1]] * highGain) >> 12);
    osc.highPrev2 = 0;
    osc.toneStarted = true;
}

int16_t NextOscillatorSample(int16_t coefficient, int16_t &prev, int16_t &prev2)
{
    const int32_t y = (coefficient * prev - prev2 * 4096) >> 12;
    prev2 = prev;
    prev = static_cast<int16_t>(y);
    return prev;
}

int16_t *GenerateTone(VME_DTMF_OSC_STRU &osc, int16_t *out, uint16_t ms)
{
    const OscillatorTables &t = Tables();
    const size_t row = RateRow(osc.sampleRate);
    const auto &pair = kDigitMap[*osc.digit & 0x0F];
    const int16_t lowCoef = t.coefficient[row][pair[0]];
    const int16_t highCoef = t.coefficient[row][pair[1]];
    const uint32_t n = (osc.sampleRate / 1000u) * ms;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t low = NextOscillatorSample(lowCoef, osc.lowPrev, osc.lowPrev2);
        const int32_t high = NextOscillatorSample(highCoef, osc.highPrev, osc.highPrev2);
        *out++ = static_cast<int16_t>((low + high) * 8);
    }
    return out;
}

int16_t *GenerateSilence(const VME_DTMF_OSC_STRU &osc, int16_t *out, uint16_t ms)
{
    const uint32_t n = (osc.sampleRate / 1000u) * ms;
    for (uint32_t i = 0; i < n; ++i) {
        *out++ = 0;
    }
    return out;
}

// Pause phase; answers kStepDone when the digit's last pause has ended.
int PausePhase(VME_DTMF_OSC_STRU &osc, int16_t *&out)
{
    const uint16_t step = osc.stepLeftMs;
    const uint16_t pause = osc.pauseLeftMs;
    out = GenerateSilence(osc, out, pause < step ? pause : step);
    if (pause > step) {
        osc.pauseLeftMs = static_cast<uint16_t>(pause - step);
        osc.stepLeftMs = kStepMs;
        return kStepPlaying;
    }
    osc.stepLeftMs = kStepMs;
    // The pause has ended: the digit is finished (repeat count is always 1
    // here, so no further digit follows); restore the initial schedule.
    osc.toneStarted = false;
    osc.inPause = false;
    osc.toneLeftMs = osc.toneMs;
    osc.pauseLeftMs = osc.pauseMs;
    osc.repeatsLeft = 0;
    return kStepDone;
}

int TonePhase(VME_DTMF_OSC_STRU &osc, int16_t *&out)
{
    const uint16_t tone = osc.toneLeftMs;
    const uint16_t step = osc.stepLeftMs;
    if (tone > step) {
        osc.toneLeftMs = static_cast<uint16_t>(tone - step);
        osc.stepLeftMs = kStepMs;
        out = GenerateTone(osc, out, step);
        return kStepPlaying;
    }
    out = GenerateTone(osc, out, tone);
    osc.toneLeftMs = osc.toneMs;
    osc.inPause = true;
    if (tone == step) {
        osc.stepLeftMs = kStepMs;
        return kStepPlaying;
    }
    osc.stepLeftMs = static_cast<uint16_t>(step - tone);
    return PausePhase(osc, out);
}

// Fills one 10 ms step.
int OscillatorStep(VME_DTMF_OSC_STRU &osc, int16_t *out)
{
    if (osc.repeatsLeft == 0) {
        return kStepDone;
    }
    if (osc.toneMs == kVmeDtmfContinuous) {
        if (!osc.toneStarted) {
            StartOscillators(osc);
        }
        GenerateTone(osc, out, kStepMs);
        return kStepPlaying;
    }
    if (!osc.toneStarted) {
        StartOscillators(osc);
    }
    if (!osc.inPause) {
        return TonePhase(osc, out);
    }
    return PausePhase(osc, out);
}

}  // namespace

int16_t VME_Dtmf_Coefficient(int32_t frequencyIndex, uint32_t sampleRate)
{
    if (frequencyIndex < 0 || frequencyIndex >= static_cast<int32_t>(kFrequencies.size())) {
        return 0;
    }
    return Tables().coefficient[RateRow(sampleRate)][frequencyIndex];
}

int16_t VME_Dtmf_LevelGain(int32_t attenuationDb)
{
    if (attenuationDb < 0 || attenuationDb > kMaxLevel) {
        return 0;
    }
    return Tables().gain[attenuationDb];
}

uint32_t VME_Dtmf_Create(VME_DTMF_STRU **object, VME_DTMF_STRU *record)
{
    if (object == nullptr) {
        return VME_DTMF_ERR_NULL;
    }
    bool allocated = false;
    if (record == nullptr) {
        record = new (std::nothrow) VME_DTMF_STRU;
        if (record == nullptr) {
            *object = nullptr;
            return VME_DTMF_ERR_ALLOC;
        }
        allocated = true;
    }
    *record = VME_DTMF_STRU{};
    record->allocated = allocated;
    *object = record;
    return VME_DTMF_OK;
}

uint32_t VME_Dtmf_CheckSettings(const VME_DTMF_SETTINGS_STRU *settings)
{
    if (settings == nullptr || !ValidDuration(settings->toneMs) || !ValidDuration(settings->pauseMs) ||
        settings->level < 4 || settings->level > kMaxLevel) {
        return VME_DTMF_ERR_INVALID;
    }
    return VME_DTMF_OK;
}

uint32_t VME_Dtmf_CheckDigit(uint32_t digit)
{
    return digit > 15 ? VME_DTMF_ERR_INVALID : VME_DTMF_OK;
}

uint32_t VME_Dtmf_Init(VME_DTMF_STRU *object, const VME_DTMF_SETTINGS_STRU *settings, uint32_t repeatCount,
                       uint32_t sampleRate)
{
    if (object == nullptr || settings == nullptr) {
        return VME_DTMF_ERR_NULL;
    }
    if (repeatCount != 1 || VME_Dtmf_CheckSettings(settings) != VME_DTMF_OK || sampleRate == 0 ||
        sampleRate > 48000) {
        return VME_DTMF_ERR_INVALID;
    }
    const bool allocated = object->allocated;
    *object = VME_DTMF_STRU{};
    object->allocated = allocated;
    object->armed = 1;
    const uint32_t perDigit = (settings->toneMs + settings->pauseMs) * (sampleRate / 1000u);
    object->samplesPerDigit = static_cast<uint16_t>(perDigit);
    object->samplesLeft = static_cast<uint16_t>(perDigit);
    VME_DTMF_OSC_STRU &osc = object->osc;
    osc.stepMs = kStepMs;
    osc.stepLeftMs = kStepMs;
    osc.toneMs = settings->toneMs;
    osc.pauseMs = settings->pauseMs;
    osc.toneLeftMs = settings->toneMs;
    osc.pauseLeftMs = settings->pauseMs;
    osc.lowLevel = static_cast<int16_t>(-settings->level);
    osc.highLevel = static_cast<int16_t>(-settings->level);
    osc.repeats = 1;
    osc.repeatsLeft = 1;
    osc.digit = &object->digit;
    osc.sampleRate = static_cast<uint16_t>(sampleRate);
    return VME_DTMF_OK;
}

uint32_t VME_Dtmf_Start(VME_DTMF_STRU *object, uint32_t digit)
{
    if (object == nullptr) {
        return VME_DTMF_ERR_NULL;
    }
    if (object->state == 1) {
        return VME_DTMF_ERR_BUSY;
    }
    if (VME_Dtmf_CheckDigit(digit) != VME_DTMF_OK) {
        return VME_DTMF_ERR_INVALID;
    }
    object->digit = static_cast<uint8_t>(digit);
    object->armed = 1;
    object->state = 1;
    // A new digit starts its schedule afresh.
    object->samplesLeft = object->samplesPerDigit;
    object->osc.repeatsLeft = object->osc.repeats;
    return VME_DTMF_OK;
}

uint32_t VME_Dtmf_Generate(VME_DTMF_STRU *object, VME_DTMF_BUFFER_STRU *buffer)
{
    if (object == nullptr || buffer == nullptr || buffer->samples == nullptr) {
        return VME_DTMF_ERR_NULL;
    }
    if (object->state != 1) {
        return VME_DTMF_ERR_NOT_PLAYING;
    }
    const uint32_t available = buffer->count < object->samplesLeft ? buffer->count : object->samplesLeft;
    const uint32_t perStep = object->osc.sampleRate / 100u;
    const uint32_t steps = perStep == 0 ? 0 : available / perStep;
    for (uint32_t s = 0; s < steps; ++s) {
        if (OscillatorStep(object->osc, buffer->samples + s * perStep) > kStepDone) {
            return VME_DTMF_ERR_STEP;
        }
    }
    buffer->count = available;
    object->samplesLeft = static_cast<uint16_t>(object->samplesLeft - available);
    if (object->samplesLeft == 0) {
        object->state = 0;
    }
    return VME_DTMF_OK;
}

int32_t VME_Dtmf_GetState(const VME_DTMF_STRU *object)
{
    return object == nullptr ? 0 : object->state;
}

uint32_t VME_Dtmf_Destroy(VME_DTMF_STRU *object)
{
    if (object == nullptr) {
        return VME_DTMF_ERR_NULL;
    }
    if (object->allocated) {
        delete object;
    }
    return VME_DTMF_OK;
}

uint32_t VME_Dtmf_GenerateTone(const VME_DTMF_SETTINGS_STRU *settings, uint32_t digit, VME_DTMF_FRAME_STRU *frame)
{
    if (settings == nullptr || frame == nullptr || frame->data == nullptr || frame->byteLength < 0) {
        return VME_DTMF_ERR_ALLOC;
    }
    const auto rate = static_cast<uint32_t>(frame->sampleRate);
    if (RateRow(rate) == 0 && rate != 8000) {
        return VME_DTMF_ERR_ALLOC;
    }
    VME_DTMF_STRU generator{};
    VME_DTMF_BUFFER_STRU buffer{frame->data, static_cast<uint32_t>(frame->byteLength / 2)};
    if (VME_Dtmf_Init(&generator, settings, 1, rate) != VME_DTMF_OK ||
        VME_Dtmf_Start(&generator, digit & 0xFFu) != VME_DTMF_OK ||
        VME_Dtmf_Generate(&generator, &buffer) != VME_DTMF_OK) {
        return VME_DTMF_ERR_ALLOC;
    }
    frame->byteLength = static_cast<int32_t>(buffer.count * 2);
    return VME_DTMF_OK;
}
