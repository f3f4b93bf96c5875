// Test helper for the strategy: scripted codec configuration answers, a
// recording callback (type, values and a deep copy of the data) and
// builders of request rows.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_STRATEGY_FIXTURE_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_STRATEGY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_layer/strategy/media_strategy.h"

namespace strategy_test {

// The answers are plain fields that a test may change at any time. The hardware and H.265 answers
// are asked for as needed; the table variant takes effect when a strategy is made.
class ScriptedCodec : public StrategyCodecQueries {
public:
    bool h265Available = false;
    bool h264Hardware = false;
    bool h265Hardware = false;
    uint32_t variant = 0;

    bool IsH265EncoderAvailable() const override { return h265Available; }
    // Returns 1 when there is an answer for the protocol and 0 when there is none; *present is
    // written on each path, so the caller never reads it unset.
    int32_t QueryHardwareEncoder(uint32_t protocol, bool *present) const override
    {
        if (protocol == kSvcProtocolH264) {
            *present = h264Hardware;
            return 1;
        }
        // h265Hardware counts only together with h265Available; set alone it still gives 0 and
        // false.
        if (protocol == kSvcProtocolH265 && h265Available) {
            *present = h265Hardware;
            return 1;
        }
        *present = false;
        return 0;
    }
    uint32_t H265TableVariant() const override { return variant; }
};

// One recorded callback. The type decides which of the three tables is filled, if any; the others
// stay zeroed.
struct Call {
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    MediaSvcResolutionTable layers{};
    SvcSsrcBandwidthTable bandwidths{};
    SvcUpStreamRequest response{};
};

class Recorder {
public:
    std::vector<Call> calls;

    // Static, since registration takes a plain function and a user pointer, through which the
    // recorder is found again.
    static uint32_t Record(void *user, uint32_t type, StrategyCbParam *param)
    {
        auto *self = static_cast<Recorder *>(user);
        Call call;
        call.type = type;
        call.value = param->uiValue;
        call.value2 = param->uiValue2;
        if (type == MEDIA_STRATEGY_CB_UP_LAYERS) {
            // Copied by value, so that a recorded call does not depend on how long pData stays
            // valid. The copy takes the member's full size, so each type must be paired with the
            // struct it really carries.
            std::memcpy(&call.layers, param->pData, sizeof(call.layers));
        } else if (type == MEDIA_STRATEGY_CB_UP_BANDWIDTH || type == MEDIA_STRATEGY_CB_DOWN_TMMBR) {
            std::memcpy(&call.bandwidths, param->pData, sizeof(call.bandwidths));
        } else if (type == MEDIA_STRATEGY_CB_UP_RESPONSE) {
            std::memcpy(&call.response, param->pData, sizeof(call.response));
        }
        self->calls.push_back(call);
        return 0;
    }

    std::vector<uint32_t> Types() const
    {
        std::vector<uint32_t> types;
        for (const Call &call : calls) {
            types.push_back(call.type);
        }
        return types;
    }
    // Returns copies, so a result stays valid after calls is cleared for the next step.
    std::vector<Call> Of(uint32_t type) const
    {
        std::vector<Call> out;
        for (const Call &call : calls) {
            if (call.type == type) {
                out.push_back(call);
            }
        }
        return out;
    }
};

inline SvcRawResolutionRow Row(uint32_t ssrc, uint16_t width, uint16_t height, uint16_t bandwidth,
                               uint32_t protocol = kSvcProtocolH264, uint32_t resolutionType = kSvcAnyClass,
                               uint32_t ltrf = 1)
{
    SvcRawResolutionRow row{};
    row.uiSsrc = ssrc;
    row.usWidth = width;
    row.usHeight = height;
    row.usBandwidth = bandwidth;
    row.enProtocolType = protocol;
    row.enResolutionType = resolutionType;
    // Derived from the SSRC, so rows of different SSRCs have different streams: SSRC 2 gives 1002.
    row.ulStreamId = 1000 + ssrc;
    row.bEnableLtrf = ltrf;
    return row;
}

inline SvcRawResolutionTable Table(const std::vector<SvcRawResolutionRow> &rows)
{
    SvcRawResolutionTable table{};
    for (const SvcRawResolutionRow &row : rows) {
        // The row count is not checked against the array; the caller keeps within it.
        table.astRows[table.uiTableNum++] = row;
    }
    return table;
}

inline SvcUpStreamRequest Request(const std::string &seqNo, const std::vector<SvcRawResolutionRow> &rows,
                                  uint32_t disableAdjustRes = 0)
{
    SvcUpStreamRequest request{};
    // The request is zeroed and the last byte is left out of the copy, so an overlong sequence
    // number is cut and still ends in a zero.
    std::strncpy(request.ucSeqNo, seqNo.c_str(), sizeof(request.ucSeqNo) - 1);
    request.stTable = Table(rows);
    request.bdisableAdjustRes = disableAdjustRes;
    return request;
}

// A size, SSRC and bandwidth of a row, for comparing tables.
struct Layer {
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t bandwidth;
    bool operator==(const Layer &other) const
    {
        return ssrc == other.ssrc && width == other.width && height == other.height && bandwidth == other.bandwidth;
    }
};

// Lets gtest print differing layers in readable form; it must stay in Layer's namespace to be
// found.
inline std::ostream &operator<<(std::ostream &out, const Layer &layer)
{
    return out << "{ssrc " << layer.ssrc << ", " << layer.width << "x" << layer.height << ", bw " << layer.bandwidth
               << "}";
}

inline std::vector<Layer> Layers(const SvcRawResolutionTable &table)
{
    std::vector<Layer> layers;
    for (uint32_t i = 0; i < table.uiTableNum; ++i) {
        const SvcRawResolutionRow &row = table.astRows[i];
        layers.push_back({row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth});
    }
    return layers;
}

// SSRC and bandwidth of each per-SSRC entry.
inline std::vector<std::pair<uint32_t, uint32_t>> Shares(const SvcSsrcBandwidthTable &table)
{
    std::vector<std::pair<uint32_t, uint32_t>> shares;
    for (uint32_t i = 0; i < table.uiNum; ++i) {
        shares.emplace_back(table.astEntries[i].uiSsrc, table.astEntries[i].uiBandwidth);
    }
    return shares;
}

// A strategy with the recorder registered and the scripted codec answers.
class StrategyTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }

    // Replaces the strategy by a new one with default parameters and an empty record. Tests call
    // it again between cases and after changing codec_.variant, which an existing strategy does
    // not pick up.
    void Make()
    {
        recorder_.calls.clear();
        strategy_ = std::make_unique<Strategy>(codec_);
        ASSERT_EQ(strategy_->Strategy_RegisterCallBack(&recorder_, &Recorder::Record), 0U);
    }

    // A bandwidth of 0 keeps the stored one, so a test can change the P-frame type alone. The
    // zeroed rest puts the SSRC range back to 0 up to 0xFFFFFFFF.
    void SetEncodeBandwidth(uint32_t bandwidth, uint32_t pFrameType = kPFrameBigLittle)
    {
        StrategyParamInfo info{};
        info.uiEncodeBandwidth = bandwidth;
        info.uiPFrameType = pFrameType;
        ASSERT_EQ(strategy_->StrategySetParams(&info), 0U);
    }

    CRTCSvcStrategyUp &Up() { return strategy_->UpForTest(); }

    // The order matters: the strategy works with the codec and the recorder, and members are
    // destroyed in reverse, so strategy_ must stay last.
    ScriptedCodec codec_;
    Recorder recorder_;
    std::unique_ptr<Strategy> strategy_;
};

}  // namespace strategy_test

#endif
