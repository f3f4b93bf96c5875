/*
 * Each inference lays the current record beside older ones in one float array, scales it in place
 * and moves the last bandwidth into the configured range. SetParams supplies the range and the
 * starting bandwidth, and SetModel must have succeeded once before InferBandWidth can. The
 * history, model and limits share m_lock, which InferBandWidth holds from reading the history to
 * updating it.
 */
#include "vrtp/rate/rl_infer_bandwidth.h"

#include <algorithm>

#include "support/securec.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr float kRateScale = 8000.0F;
constexpr float kJitterScale = 1000.0F;
constexpr float kLossScale = 100.0F;

uint8_t RotateLeft(uint8_t value, uint32_t bits)
{
    bits &= 7U;
    if (bits == 0) {
        return value;
    }
    // The shifts work on int, so the cast drops what passes bit 7: 0x81 by 1 gives 0x102 | 0x01,
    // cut to 0x03.
    return static_cast<uint8_t>((value << bits) | (value >> (8U - bits)));
}

}  // namespace

void DynamicXor(const uint8_t *source, uint8_t *destination, uint32_t length, uint8_t key)
{
    if (source == nullptr || destination == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        // The key pattern repeats after four bytes: key 0x81 gives 0x81, 0x03, 0x06, 0x0C, then
        // 0x81 again.
        destination[i] = static_cast<uint8_t>(source[i] ^ RotateLeft(key, i % 4));
    }
}

RlInferBandWidth::RlInferBandWidth()
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter");
}

RlInferBandWidth::~RlInferBandWidth()
{
    VRTP_TRACE(VRTP_LOG_INFO, "leave");
}

int32_t RlInferBandWidth::SetParams(const VrtpBweParams &params)
{
    VRTP_TRACE(VRTP_LOG_INFO, "curBw %u, minBw %u, maxBw %u", params.curBw, params.minBw, params.maxBw);
    CriticalSectionScoped hold(m_lock);
    m_minBw = params.minBw;
    m_maxBw = params.maxBw;
    // The next inference starts from this value; it is clamped there, not here. The history stays.
    m_lastBw = params.curBw;
    return 0;
}

int32_t RlInferBandWidth::SetModel(const uint8_t *data, uint32_t length)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter");
    if (data == nullptr || length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "no model data, length %u", length);
        return -1;
    }
    // Unscrambling into a local vector keeps the lock short, and the old bytes, swapped into it,
    // are freed after the lock is released.
    std::vector<uint8_t> model(length - 1, 0);
    DynamicXor(data + 1, model.data(), length - 1, data[0]);
    CriticalSectionScoped hold(m_lock);
    m_model.swap(model);
    m_hasModel = true;
    return 0;
}

void RlInferBandWidth::BuildInput(const NetRecvStateForRl &state, RLInputFormat &input) const
{
    (void)memset_s(&input, sizeof(input), 0, sizeof(input));
    const uint32_t n = RLInputFormat::kSeries;
    // The current record takes the last slot of each series (7, 15, 23, 31). Slots without history
    // keep the zero from the memset.
    input.values[n - 1] = state.sendBR;
    input.values[2 * n - 1] = state.recvBR;
    input.values[3 * n - 1] = state.jitter4RL;
    input.values[4 * n - 1] = state.lostRate;
    // Newest history entry nearest the current value; seven fit per series.
    uint32_t position = 1;
    for (auto it = m_history.rbegin(); it != m_history.rend() && position < n; ++it, ++position) {
        input.values[n - 1 - position] = it->sendBR;
        input.values[2 * n - 1 - position] = it->recvBR;
        input.values[3 * n - 1 - position] = it->jitter4RL;
        input.values[4 * n - 1 - position] = it->lostRate;
    }
    // The stored outputs of up to eight entries, copied as raw words.
    position = 0;
    for (auto it = m_history.rbegin(); it != m_history.rend() && position < n; ++it, ++position) {
        (void)memcpy_s(&input.values[5 * n - 1 - position], sizeof(float), &it->output, sizeof(it->output));
    }
}

int32_t RlInferBandWidth::CallTfLite(RLInputFormat &input, float &out)
{
    (void)out;
    // InferBandWidth already holds m_lock when it calls this, so the lock must allow the same
    // thread to enter again.
    CriticalSectionScoped hold(m_lock);
    if (!m_hasModel) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No model");
        return -1;
    }
    const uint32_t n = RLInputFormat::kSeries;
    const float scales[4] = {kRateScale, kRateScale, kJitterScale, kLossScale};
    // Only the first four series are divided, so a sendBR of 4000 becomes 0.5. A second call on
    // the same input would scale it twice.
    for (uint32_t series = 0; series < 4; ++series) {
        for (uint32_t i = 0; i < n; ++i) {
            input.values[series * n + i] /= scales[series];
        }
    }
    return 0;
}

int32_t RlInferBandWidth::InferBandWidth(const NetRecvStateForRl &state, uint32_t &out)
{
    // The same lock as SetModel: the model and the history are never read
    // while they are replaced.
    CriticalSectionScoped hold(m_lock);
    RLInputFormat input;
    BuildInput(state, input);
    float modelOut = 0.0F;
    if (CallTfLite(input, modelOut) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "CallTflite error.");
        return -1;
    }
    m_lastInput = input;
    // The minimum is applied last, so it wins if it exceeds the maximum. With limits 64 and 50000,
    // a last bandwidth of 30 gives 64.
    out = std::max(std::min(m_lastBw, m_maxBw), m_minBw);
    // Added only after BuildInput has run, so a record never appears as its own history; a failed
    // call adds nothing.
    m_history.push_back(HistoryEntry{state.sendBR, state.recvBR, state.jitter4RL, state.lostRate, 0});
    m_lastBw = out;
    while (m_history.size() > kHistory) {
        m_history.pop_front();
    }
    return 0;
}

RLInputFormat RlInferBandWidth::LastInput()
{
    CriticalSectionScoped hold(m_lock);
    return m_lastInput;
}

uint32_t RlInferBandWidth::HistorySize()
{
    CriticalSectionScoped hold(m_lock);
    return static_cast<uint32_t>(m_history.size());
}

std::vector<uint8_t> RlInferBandWidth::Model()
{
    CriticalSectionScoped hold(m_lock);
    return m_model;
}

bool RlInferBandWidth::HasModel()
{
    CriticalSectionScoped hold(m_lock);
    return m_hasModel;
}

}  // namespace vrtp
