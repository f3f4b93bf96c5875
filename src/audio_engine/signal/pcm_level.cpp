#include "audio_engine/signal/pcm_level.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double kFullScaleDb = 90.308999;  // 10 * log10(32768^2)
constexpr double kFullScaleEnergy = 1073676289.0;  // 32767^2
constexpr int32_t kFramesPerLevel = 10;

// With capped, a square of -32768 counts as 0x3FFFFFFF, the largest value of
// the 31-bit energy range the level meter works in.
uint64_t SquareSum(const int16_t *samples, int32_t count, bool capped)
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = samples[i];
        sum += (capped && s == -32768) ? 0x3FFFFFFFu : static_cast<uint64_t>(s * s);
    }
    return sum;
}

}  // namespace

void VME_PCMLevel_Process(const int16_t *samples, VME_PCM_LEVEL_STRU *level, int32_t count)
{
    if (samples == nullptr || level == nullptr || count <= 0) {
        return;
    }
    level->energySum += (SquareSum(samples, count, true) + static_cast<uint64_t>(count / 2)) / static_cast<uint64_t>(count);
    ++level->frameCount;
    if (level->frameCount < kFramesPerLevel) {
        return;
    }
    double db = -kFullScaleDb;
    if (level->energySum + 5 >= 10) {
        const uint64_t mean = (level->energySum + 5) / 10;
        db = 10.0 * std::log10(static_cast<double>(mean)) - kFullScaleDb;
    }
    const double raw = std::trunc(std::log10(10.0 * count) + db / (db > -50.0 ? 3.0 : 5.0) + 10.0);
    const auto value = static_cast<int16_t>(std::clamp(raw, 0.0, 10.0));
    // The levels are read by the reports' threads while the audio threads
    // write them: single values, stored and read whole.
    __atomic_store_n(&level->latestLevel, value, __ATOMIC_RELAXED);
    __atomic_store_n(&level->history[level->historyIndex & 1u], value, __ATOMIC_RELAXED);
    level->historyIndex = static_cast<uint8_t>((level->historyIndex + 1) & 1u);
    level->energySum = 0;
    level->frameCount = 0;
}

void VME_PCMLevel_GetLevel(const VME_PCM_LEVEL_STRU *level, int16_t *out)
{
    if (level == nullptr || out == nullptr) {
        return;
    }
    *out = std::max(__atomic_load_n(&level->history[0], __ATOMIC_RELAXED),
                    __atomic_load_n(&level->history[1], __ATOMIC_RELAXED));
}

void VME_EnergyQue_Init(VME_ENERGY_QUEUE_STRU *queue)
{
    if (queue == nullptr || queue->count == kVmeEnergyQueueLength) {
        return;
    }
    // The frames before the first are silence (127): a queue of zeros
    // (0 dBov, the loudest level) made the first frames of a silent
    // microphone read as loud until ten had passed.
    std::fill(std::begin(queue->values), std::end(queue->values), uint8_t{127});
    queue->oldest = 0;
    queue->count = kVmeEnergyQueueLength;
}

void VME_EnergyQue_Destroy(VME_ENERGY_QUEUE_STRU *queue)
{
    if (queue != nullptr) {
        queue->count = 0;
        queue->oldest = 0;
    }
}

void VME_PCMLevel_CalcDbov(const int16_t *samples, VME_PCM_DBOV_STRU *record, int32_t count)
{
    if (record == nullptr || (samples == nullptr && count > 0)) {
        return;
    }
    int32_t value = 127;
    if (count > 0) {
        const double power = static_cast<double>(SquareSum(samples, count, false)) / count / kFullScaleEnergy;
        if (power > 0.0) {
            value = static_cast<int32_t>(std::clamp(-10.0 * std::log10(power), 0.0, 127.0));
        }
    }
    int32_t average = 0;
    VME_ENERGY_QUEUE_STRU &queue = record->queue;
    if (queue.count == kVmeEnergyQueueLength) {
        queue.values[queue.oldest] = static_cast<uint8_t>(value);
        queue.oldest = (queue.oldest + 1) % kVmeEnergyQueueLength;
        int32_t sum = 0;
        for (uint8_t v : queue.values) {
            sum += v;
        }
        average = sum / kVmeEnergyQueueLength;
    }
    __atomic_store_n(&record->currentDbov, static_cast<uint8_t>(std::min(average, value)), __ATOMIC_RELAXED);
}

void VME_PCMLevel_GetDbov(const VME_PCM_DBOV_STRU *record, uint8_t *out)
{
    if (record != nullptr && out != nullptr) {
        *out = __atomic_load_n(&record->currentDbov, __ATOMIC_RELAXED);
    }
}
