/*
 * Bridges lost audio from one buffer that holds 32.5 ms of played samples followed by the pending
 * ones. A good frame is appended, stretched by VME_Tsm_Run or spliced onto the tail; a lost call
 * appends repeated pitch periods when too little is pending. Both then hand out samples at
 * outputPosition, which stays fixed while the data shifts down. writePosition must equal
 * outputPosition + pending, so the two counters change together. VME_Tplc_Init has to run first,
 * as it sets the rate and these positions.
 */
#include "audio_engine/signal/tplc.h"

#include <algorithm>
#include <cstring>

#include "audio_engine/signal/basic_ops.h"
#include "audio_engine/signal/tsm.h"

using namespace vme_ops;

namespace {

constexpr int32_t kStretchSamples = 60;

int32_t Ms(const VME_TPLC_STRU &st, double ms)
{
    return static_cast<int32_t>(st.sampleRate / 1000.0 * ms);
}

// Truncated, so its multiples can fall short of Ms: at 44100 Hz 10 * R is 440, while Ms of 10
// gives 441.
int32_t R(const VME_TPLC_STRU &st)
{
    return st.sampleRate / 1000;
}

uint32_t NextRandom(VME_TPLC_STRU &st)
{
    st.randomState = st.randomState * 1103515245u + 12345u;
    return (st.randomState >> 16) & 32767u;
}

bool Room(const VME_TPLC_STRU &st, int32_t more)
{
    return st.writePosition + more <= kVmeTplcHistory;
}

void Append(VME_TPLC_STRU &st, const int16_t *samples, int32_t n)
{
    std::memmove(st.history + st.writePosition, samples, sizeof(int16_t) * static_cast<size_t>(n));
    st.writePosition += n;
    st.pending = static_cast<int16_t>(st.pending + n);
}

// Hands out n samples from the output position and shifts the history so
// that 32.5 ms of it stay before the output position.
void Output(VME_TPLC_STRU &st, int16_t *out, int32_t n)
{
    std::memcpy(out, st.history + st.outputPosition, sizeof(int16_t) * static_cast<size_t>(n));
    // Moving the data instead of outputPosition turns the n samples just played into the newest
    // history. n must not exceed pending.
    std::memmove(st.history, st.history + n, sizeof(int16_t) * static_cast<size_t>(st.writePosition - n));
    st.writePosition -= n;
    st.pending = static_cast<int16_t>(st.pending - n);
}

int32_t GoodFrame(VME_TPLC_STRU &st, const int16_t *frame, int32_t n)
{
    const int32_t r = R(st);
    if (!Room(st, n + kStretchSamples)) {
        return VME_TPLC_ERR_ROOM;
    }
    if (n == 20 * r && st.pending < st.mergeLimit) {
        // Too little pending: lengthen this frame a little.
        Append(st, frame, n);
        const int32_t windowStart = st.writePosition - 40 * r;
        // A copy, because the stretched result overwrites the frame in place.
        int16_t window[40 * 48];
        std::memcpy(window, st.history + windowStart, sizeof(int16_t) * static_cast<size_t>(40 * r));
        int32_t made = 0;
        // The match may lie up to 12.5 ms further back than the 60 samples asked for: at 16000 Hz
        // a 320-sample frame becomes 380 to 580. The Room test does not cover that, so the space
        // left is passed as capacity.
        const int32_t ret = VME_Tsm_Run(window, st.history + st.writePosition - n, 40 * r, &made, kStretchSamples,
                                        st.sampleRate, kVmeTplcHistory - (st.writePosition - n));
        if (ret == VME_TPLC_OK) {
            st.writePosition += made - n;
            st.pending = static_cast<int16_t>(st.pending + made - n);
        }
        // Without a stretch (60 samples out of range at this rate) the frame
        // stays appended as it is: nothing is dropped.
        return VME_TPLC_OK;
    }
    Append(st, frame, n);
    return VME_TPLC_OK;
}

// Skips the o samples before the best match and fades over w more, so pending grows by less than
// n. At 16000 Hz with n = 160, w = 40 and o = 30, it grows by 90.
int32_t SpliceAfterLoss(VME_TPLC_STRU &st, const int16_t *frame, int32_t n)
{
    if (st.pending == 0) {
        if (!Room(st, n)) {
            return VME_TPLC_ERR_ROOM;
        }
        Append(st, frame, n);
        return VME_TPLC_OK;
    }
    const int32_t w = std::min<int32_t>(st.pending, Ms(st, 2.5));
    int16_t *tail = st.history + st.writePosition - w;
    const int32_t o = VME_Tsm_BestMatch(tail, frame, w, 5 * R(st), nullptr);
    const int32_t rest = n - w - o;
    if (rest < 0 || !Room(st, rest)) {
        return VME_TPLC_ERR_ROOM;
    }
    int16_t faded[512];
    VME_Tsm_CrossFade(tail, frame + o, w, faded);
    std::memcpy(tail, faded, sizeof(int16_t) * static_cast<size_t>(w));
    std::memcpy(st.history + st.writePosition, frame + o + w, sizeof(int16_t) * static_cast<size_t>(rest));
    st.writePosition += rest;
    st.pending = static_cast<int16_t>(st.pending + rest);
    return VME_TPLC_OK;
}

// The gain carries on from period to period and reaches zero after 1093 samples: about 137 ms at
// 8000 Hz, 23 ms at 48000 Hz.
void ApplyGain(VME_TPLC_STRU &st, int16_t *samples, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        samples[i] = mult_r(samples[i], st.gainQ15);
        st.gainQ15 = static_cast<int16_t>(std::max(0, st.gainQ15 - kVmeTplcGainStep));
    }
}

// Fills up to at least 12.5 ms, so that 7.5 ms remain after a lost call's output as a tail for the
// next splice. lostFrames counts the periods added here, not the calls, and stays 0 while enough
// is pending.
int32_t ConcealPeriods(VME_TPLC_STRU &st)
{
    while (st.pending < Ms(st, 12.5)) {
        if (st.lostFrames == 0) {
            const int32_t ref = Ms(st, 7.5);
            // With ref this reaches back 27.5 ms, inside the history Output keeps. A larger o
            // means a shorter period, from 20 down to 2.5 ms: at 16000 Hz distance is 320, so o =
            // 200 gives 120.
            const int32_t distance = Ms(st, 17.5) + Ms(st, 2.5);
            const int16_t *x = st.history + st.writePosition - ref;
            const int32_t o = VME_Tsm_BestMatch(x, x - distance, ref, Ms(st, 17.5), nullptr);
            st.pitchPeriod = static_cast<int16_t>(distance - o);
            st.gainQ15 = 32767;
            const int32_t p = st.pitchPeriod;
            const int32_t v = std::min<int32_t>(std::max(p / 4, 5 * R(st)), static_cast<int32_t>(sizeof(st.overlap) / 2));
            if (!Room(st, p)) {
                return VME_TPLC_ERR_ROOM;
            }
            int16_t *end = st.history + st.writePosition;
            // The joint into the repeated period: the last v samples fade
            // into those one period earlier.
            VME_Tsm_CrossFade(end - v, end - v - p, v, st.overlap);
            // Copied before the fade overwrites its source. The same fade also ends the new
            // period, so the next repetition joins smoothly.
            std::memcpy(end, end - p, sizeof(int16_t) * static_cast<size_t>(p));
            std::memcpy(end - v, st.overlap, sizeof(int16_t) * static_cast<size_t>(v));
            std::memcpy(end + p - v, st.overlap, sizeof(int16_t) * static_cast<size_t>(v));
            ApplyGain(st, end, p);
        } else {
            int32_t p = st.pitchPeriod;
            if (!Room(st, p + 1)) {
                return VME_TPLC_ERR_ROOM;
            }
            int16_t *end = st.history + st.writePosition;
            // The source has already been faded, so the attenuation compounds with each
            // repetition.
            std::memcpy(end, end - p, sizeof(int16_t) * static_cast<size_t>(p));
            // From the sixth lost frame on, the period slowly lengthens by
            // one interpolated sample at a random place.
            if (st.lostFrames >= 5 && st.gainQ15 > 0 && p < Ms(st, 17.5)) {
                const auto i = static_cast<int32_t>(NextRandom(st) % static_cast<uint32_t>(p));
                // Opens a place at i for the mean of its neighbours; at i = 0 the right one counts
                // twice. p grows before ApplyGain so that the added sample is faded too.
                std::memmove(end + i + 1, end + i, sizeof(int16_t) * static_cast<size_t>(p - i));
                const int32_t left = i > 0 ? end[i - 1] : end[i + 1];
                end[i] = static_cast<int16_t>((left + end[i + 1]) / 2);
                ++p;
                st.pitchPeriod = static_cast<int16_t>(p);
            }
            ApplyGain(st, end, p);
        }
        st.writePosition += st.pitchPeriod;
        st.pending = static_cast<int16_t>(st.pending + st.pitchPeriod);
        ++st.lostFrames;
    }
    return VME_TPLC_OK;
}

}  // namespace

const char *VME_Tplc_Version()
{
    return "VME TPLC version 1.0.0";
}

int32_t VME_Tplc_Init(VME_TPLC_STRU *state, int32_t sampleRate)
{
    if (state == nullptr) {
        return VME_TPLC_ERR_NULL;
    }
    if (sampleRate < 8000 || sampleRate > 48000) {
        return VME_TPLC_ERR_RATE;
    }
    std::memset(state, 0, sizeof(*state));
    state->sampleRate = sampleRate;
    state->outputPosition = Ms(*state, 32.5);
    // This silence is the delay that losses draw on; mergeLimit keeps its size as the level below
    // which 20 ms frames are stretched.
    state->pending = static_cast<int16_t>(35 * R(*state));
    state->mergeLimit = state->pending;
    state->writePosition = state->outputPosition + state->pending;  // 35 ms of zeros
    state->randomState = 12345u;
    return VME_TPLC_OK;
}

int32_t VME_Tplc_Process(VME_TPLC_STRU *state, const int16_t *input, int16_t *output, int32_t count,
                         int32_t *produced, int32_t type, int32_t gap, int32_t capacity)
{
    if (state == nullptr || output == nullptr || produced == nullptr) {
        return VME_TPLC_ERR_NULL;
    }
    VME_TPLC_STRU &st = *state;
    const int32_t r = R(st);
    if (type == VME_TPLC_GOOD) {
        if (input == nullptr) {
            return VME_TPLC_ERR_NULL;
        }
        if (count != 10 * r && count != 20 * r) {
            return VME_TPLC_ERR_COUNT;
        }
        if (gap != 0 && gap != 1) {
            return VME_TPLC_ERR_GAP;
        }
        st.lostCalls = 0;
        // gap = 1 forces a splice even if pending samples covered the loss and no period was
        // repeated.
        const int32_t ret = (st.lostFrames == 0 && gap == 0) ? GoodFrame(st, input, count)
                                                             : SpliceAfterLoss(st, input, count);
        if (ret != VME_TPLC_OK) {
            return ret;
        }
        st.lostFrames = 0;
        const int32_t n = st.pending >= count ? count : st.pending;
        if (n > capacity) {
            return VME_TPLC_ERR_ROOM;
        }
        if (n > 0) {
            Output(st, output, n);
            *produced = n;
        } else {
            std::fill(output, output + count, int16_t{0});
            *produced = count;
        }
        return VME_TPLC_OK;
    }
    if (type != VME_TPLC_LOST) {
        return VME_TPLC_ERR_TYPE;
    }
    // Tested before the state changes; a lost call yields 5 ms whatever count is.
    if (5 * r > capacity) {
        return VME_TPLC_ERR_ROOM;
    }
    ++st.lostCalls;
    const int32_t ret = ConcealPeriods(st);
    if (ret != VME_TPLC_OK) {
        return ret;
    }
    Output(st, output, 5 * r);
    *produced = 5 * r;
    return VME_TPLC_OK;
}
