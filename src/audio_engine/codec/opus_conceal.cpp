/*
 * Fills gaps in decoded audio by repeating the last pitch period of what was played before.
 * Recorded samples are kept right-aligned in the history, so the newest one is always at its end.
 * The first lost frame of a run searches for the period, later ones continue from the saved phase,
 * and recording real audio ends the run. Init must come first, since it sets the frame length used
 * throughout.
 */
#include "audio_engine/codec/opus_conceal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Pitch search range: 2.5 ms .. 15 ms.
int32_t FindPeriod(const OpusConcealStage &s)
{
    const int32_t minLag = s.sampleRate / 400;
    const int32_t maxLag = std::min(s.sampleRate * 3 / 200, s.filled / 2);
    // Keeps window + maxLag within the filled part. At 48 kHz with a full history the lags run
    // from 120 to 720 over 960 samples, reaching back 1680 of 2880.
    const int32_t window = std::min(s.frameLength, s.filled - maxLag);
    if (maxLag <= minLag || window <= 0) {
        // With too little history for a search, everything up to one frame is repeated. The result
        // is at least 1, because Build takes a remainder by it.
        return std::max(1, std::min(s.filled, s.frameLength));
    }
    const int16_t *end = s.history + kOpusConcealHistory;
    double best = -1.0;
    int32_t bestLag = minLag;
    for (int32_t lag = minLag; lag <= maxLag; ++lag) {
        double cross = 0.0;
        // Starting at 1 avoids dividing by zero on silence.
        double energy = 1.0;
        for (int32_t i = 1; i <= window; ++i) {
            const double a = end[-i];
            const double b = end[-i - lag];
            cross += a * b;
            energy += b * b;
        }
        // Multiplying by the absolute value keeps the sign, so lags in opposite phase score below
        // zero.
        const double score = cross / energy * std::abs(cross);
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    return bestLag;
}

void Append(OpusConcealStage &s, const int16_t *pcm, int32_t count)
{
    if (count >= kOpusConcealHistory) {
        std::memcpy(s.history, pcm + count - kOpusConcealHistory, sizeof(s.history));
        s.filled = kOpusConcealHistory;
        return;
    }
    std::memmove(s.history, s.history + count, sizeof(int16_t) * (kOpusConcealHistory - count));
    std::memcpy(s.history + kOpusConcealHistory - count, pcm, sizeof(int16_t) * count);
    s.filled = std::min(kOpusConcealHistory, s.filled + count);
}

}  // namespace

void OpusConceal_Init(OpusConcealStage *stage, int32_t sampleRate)
{
    std::memset(stage, 0, sizeof(*stage));
    stage->sampleRate = sampleRate;
    stage->frameLength = sampleRate / 50;
    stage->halfLength = stage->frameLength / 2;
    stage->initialised = true;
}

void OpusConceal_Record(OpusConcealStage *stage, const int16_t *pcm, int32_t count)
{
    if (stage == nullptr || pcm == nullptr || count <= 0) {
        return;
    }
    Append(*stage, pcm, count);
    stage->lostRun = 0;
}

void OpusConceal_Build(OpusConcealStage *stage, int16_t *pcm, int32_t count)
{
    if (stage == nullptr || pcm == nullptr || count <= 0) {
        return;
    }
    OpusConcealStage &s = *stage;
    if (s.filled == 0) {
        std::fill(pcm, pcm + count, int16_t{0});
        ++s.lostRun;
        return;
    }
    if (s.lostRun == 0) {
        s.period = FindPeriod(s);
        s.phase = 0;
    }
    // Full level for the first lost frame, then a linear fade to silence
    // over the next two frames.
    const int64_t fadeSamples = 2 * static_cast<int64_t>(s.frameLength);
    const int16_t *source = s.history + kOpusConcealHistory - s.period;
    for (int32_t i = 0; i < count; ++i) {
        // At 48 kHz, sample 0 of the third lost frame is at position 1920, where the gain is 1 -
        // 960 / 1920 = 0.5.
        const int64_t position = static_cast<int64_t>(s.lostRun) * s.frameLength + i;
        double gain = 1.0;
        if (position >= s.frameLength) {
            gain = std::max(0.0, 1.0 - static_cast<double>(position - s.frameLength) / static_cast<double>(fadeSamples));
        }
        pcm[i] = static_cast<int16_t>(source[s.phase] * gain);
        s.phase = (s.phase + 1) % s.period;
    }
    ++s.lostRun;
    // The concealed audio is not recorded: the next lost frame keeps
    // repeating the same period from the real history.
}
