// Learned-model bandwidth inference: keeps a short history of the
// network-state records, turns the record and its history into the model's
// normalised 40-value input, holds the model data the application supplies
// (scrambled on the way in), and clamps the result to the configured
// limits. No model is evaluated here: the result is the last bandwidth,
// clamped.
#ifndef DODADA_VRTP_RL_INFER_BANDWIDTH_H
#define DODADA_VRTP_RL_INFER_BANDWIDTH_H

#include <cstdint>
#include <deque>
#include <vector>

#include "vrtp/base/critical_section.h"
#include "vrtp/rate/net_recv_state_for_rl.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// Five series of eight: sendBR, recvBR, jitter4RL, lostRate, then the model
// outputs kept with the history (raw 32-bit words).
struct RLInputFormat {
    static constexpr uint32_t kSeries = 8;
    static constexpr uint32_t kValues = 40;
    float values[kValues];
};

// Unscrambles (or scrambles: the step is its own inverse) length bytes:
// byte i is combined by exclusive-or with the key rotated left by i mod 4
// bits. Whoever supplies model data scrambles it the same way.
void DynamicXor(const uint8_t *source, uint8_t *destination, uint32_t length, uint8_t key);

class RlInferBandWidth {
public:
    static constexpr uint32_t kHistory = 8;

    RlInferBandWidth();
    ~RlInferBandWidth();
    RlInferBandWidth(const RlInferBandWidth &) = delete;
    RlInferBandWidth &operator=(const RlInferBandWidth &) = delete;

    int32_t SetParams(const VrtpBweParams &params);
    // data[0] is the key, the rest the scrambled model. -1 (the model kept)
    // for no data or a length of 0.
    int32_t SetModel(const uint8_t *data, uint32_t length);
    // 0 with out set, or -1 (out unchanged) when there is no model.
    int32_t InferBandWidth(const NetRecvStateForRl &state, uint32_t &out);
    // Checks for a model and normalises the input in place.
    int32_t CallTfLite(RLInputFormat &input, float &out);

    // What the last inference was given, for inspection.
    RLInputFormat LastInput();
    uint32_t HistorySize();
    std::vector<uint8_t> Model();
    bool HasModel();

private:
    struct HistoryEntry {
        uint16_t sendBR;
        uint16_t recvBR;
        int16_t jitter4RL;
        uint16_t lostRate;
        int32_t output;
    };

    void BuildInput(const NetRecvStateForRl &state, RLInputFormat &input) const;

    CriticalSection m_lock;
    std::deque<HistoryEntry> m_history;
    std::vector<uint8_t> m_model;
    bool m_hasModel = false;
    uint32_t m_minBw = 64;
    uint32_t m_maxBw = 50000;
    uint32_t m_lastBw = 64;
    RLInputFormat m_lastInput{};
};

}  // namespace vrtp

#endif
