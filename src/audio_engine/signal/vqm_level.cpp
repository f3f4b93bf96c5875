/*
 * Measures frame levels in dB relative to 16-bit full scale and averages them separately for
 * speech and noise. VME_VQMPCMLevel_Process runs the activity detector, lets Classify choose the
 * class and adds the level to the running sums; the short window then writes a ring of averages,
 * the long one the current levels and the totals. The record carries the state between calls, so
 * it needs VME_VQMPCMLevel_Init first and frames in order.
 */
#include "audio_engine/signal/vqm_level.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kSpeechActivity = 800;
constexpr int32_t kNoiseActivity = 400;
constexpr int32_t kOnsetMs = 160;
constexpr int32_t kHangoverMs = 160;
constexpr double kLowLevelDb = -71.0;

double Average(double sum, int32_t count)
{
    // An empty window reports silence instead of dividing by zero.
    if (count == 0) {
        return kVmeVqmSilenceDb;
    }
    return std::clamp(sum / count, kVmeVqmSilenceDb, 0.0);
}

enum class FrameClass { kSpeech, kNoise, kActive };

// Enters and leaves speech with a delay. Loud frames must add up to 160 ms without a quieter frame
// between, as that clears speechRunMs; until then they are kActive. With 10 ms frames the 16th
// loud one is the first kSpeech.
FrameClass Classify(VME_VQM_LEVEL_STRU &r, int32_t activity, int32_t ms)
{
    if (activity >= kSpeechActivity) {
        if (r.inSpeech == 0 || r.hangoverMs > 0) {
            r.speechRunMs += ms;
            if (r.speechRunMs >= kOnsetMs) {
                r.inSpeech = 1;
                r.speechRunMs = 0;
                r.hangoverMs = 0;
                return FrameClass::kSpeech;
            }
            return FrameClass::kActive;
        }
        return FrameClass::kSpeech;
    }
    FrameClass result = activity <= kNoiseActivity ? FrameClass::kNoise : FrameClass::kActive;
    if (r.inSpeech != 0) {
        // In speech, up to 160 ms of quiet frames are kActive, which keeps short pauses out of the
        // noise average. The 17th quiet 10 ms frame leaves speech and takes the class of its own
        // activity.
        r.hangoverMs += ms;
        if (r.hangoverMs <= kHangoverMs) {
            result = FrameClass::kActive;
        } else {
            r.inSpeech = 0;
            r.hangoverMs = 0;
        }
    }
    r.speechRunMs = 0;
    return result;
}

}  // namespace

int32_t VME_VQMPCMLevel_Activity(const VME_VAD_RESULT *result)
{
    // 204 of 255 gives 800, the speech threshold, and 102 gives 400, the noise threshold.
    return result == nullptr ? 0 : result->speechActivityQ8 * 1000 / 255;
}

int32_t VME_VQMPCMLevel_Init(VME_VQM_LEVEL_STRU *record)
{
    if (record == nullptr) {
        return 1;
    }
    std::memset(record, 0, sizeof(*record));
    if (VME_Vad_Init(&record->vad) != 0) {
        return 4;
    }
    for (int32_t i = 0; i < kVmeVqmHistory; ++i) {
        record->shortSpeechHistory[i] = kVmeVqmSilenceDb;
        record->shortNoiseHistory[i] = kVmeVqmSilenceDb;
    }
    record->frameLevel = kVmeVqmSilenceDb;
    record->longSpeechLevel = kVmeVqmSilenceDb;
    record->longNoiseLevel = kVmeVqmSilenceDb;
    record->warmingUp = 1;
    return 0;
}

int32_t VME_VQMPCMLevel_Process(VME_VQM_LEVEL_STRU *record, const int16_t *samples, int32_t count,
                                int32_t sampleRate)
{
    if (record == nullptr || samples == nullptr) {
        return 1;
    }
    if (sampleRate != 8000 && sampleRate != 16000) {
        return 2;
    }
    if (count > 479) {
        return 3;
    }
    VME_VQM_LEVEL_STRU &r = *record;
    const int32_t ms = count * 1000 / sampleRate;
    r.longWindowMs += ms;
    r.shortWindowMs += ms;
    if (r.warmingUp != 0 && r.longWindowMs > 999) {
        r.warmingUp = 0;
    }
    VME_VAD_RESULT vad{};
    VME_Vad_Analyse(&r.vad, &vad, samples, count);
    const int32_t activity = VME_VQMPCMLevel_Activity(&vad);
    ++r.frameCount;
    if (r.warmingUp != 0) {
        return 0;
    }
    // An activity of 401 to 799 leaves frameLevel at its last value; such a frame is kActive and
    // enters no level average, but can still count as low level.
    if (activity < kNoiseActivity + 1 || activity > kSpeechActivity - 1) {
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        // A constant amplitude of 3277 gives 70.31 - 90.31 = -20 dB. A mean square below 1 would
        // fall under the floor, so the result is then held at -90.31.
        const double level = sum > 0 ? 10.0 * std::log10(sum / count) - 90.31 : kVmeVqmSilenceDb;
        r.frameLevel = std::max(level, kVmeVqmSilenceDb);
    }
    const double level = r.frameLevel;
    if (level < kLowLevelDb) {
        ++r.lowLevelFrames;
    }
    const FrameClass kind = Classify(r, activity, ms);
    if (kind == FrameClass::kSpeech) {
        r.longSpeechSum += level;
        r.shortSpeechSum += level;
        ++r.longSpeechCount;
        ++r.shortSpeechCount;
    } else if (kind == FrameClass::kNoise) {
        r.longNoiseSum += level;
        r.shortNoiseSum += level;
        ++r.longNoiseCount;
        ++r.shortNoiseCount;
    }
    // Noise frames of zero activity are left out so that they don't pull the mean down; a silent
    // frame in the hangover still counts as 0.
    if (!(kind == FrameClass::kNoise && activity == 0)) {
        r.activitySum += activity;
        ++r.activityCount;
    }
    // The window time also runs during warm-up, so the first short window closes on the frame that
    // ends warm-up and holds at most that frame.
    if (r.shortWindowMs > 999) {
        r.shortSpeechHistory[r.historyIndex] = Average(r.shortSpeechSum, r.shortSpeechCount);
        r.shortNoiseHistory[r.historyIndex] = Average(r.shortNoiseSum, r.shortNoiseCount);
        r.historyIndex = (r.historyIndex + 1) % kVmeVqmHistory;
        r.shortSpeechSum = r.shortNoiseSum = 0;
        r.shortSpeechCount = r.shortNoiseCount = 0;
        r.shortWindowMs = 0;
    }
    if (r.longWindowMs > 4999) {
        r.longSpeechLevel = Average(r.longSpeechSum, r.longSpeechCount);
        r.longNoiseLevel = Average(r.longNoiseSum, r.longNoiseCount);
        r.totalSpeechCount += r.longSpeechCount;
        r.totalSpeechSum += r.longSpeechSum;
        r.totalNoiseCount += r.longNoiseCount;
        r.totalNoiseSum += r.longNoiseSum;
        r.totalLowLevelFrames += r.lowLevelFrames;
        if (r.activityCount != 0) {
            r.meanActivity = r.activitySum / r.activityCount;
        }
        r.longSpeechSum = r.longNoiseSum = 0;
        r.longSpeechCount = r.longNoiseCount = 0;
        r.longWindowMs = 0;
        r.lowLevelFrames = 0;
        r.activitySum = 0;
        r.activityCount = 0;
    }
    return 0;
}
