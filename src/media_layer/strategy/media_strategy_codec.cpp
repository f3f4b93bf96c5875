// The codec answers of the sessions' strategies (see media_strategy_codec.h).
#include "media_layer/strategy/media_strategy_codec.h"

#include <atomic>

namespace {

class EmptyConfiguration final : public StrategyCodecQueries {
public:
    bool IsH265EncoderAvailable() const override { return false; }
    int32_t QueryHardwareEncoder(uint32_t protocol, bool *present) const override
    {
        // H.264 is always answered; H.265 only with an H.265 encoder.
        *present = false;
        return protocol == kSvcProtocolH264 ? 1 : 0;
    }
    uint32_t H265TableVariant() const override { return 0; }
};

const EmptyConfiguration g_empty;
std::atomic<const StrategyCodecQueries *> g_installed{&g_empty};

class Forwarder final : public StrategyCodecQueries {
public:
    bool IsH265EncoderAvailable() const override { return g_installed.load()->IsH265EncoderAvailable(); }
    int32_t QueryHardwareEncoder(uint32_t protocol, bool *present) const override
    {
        return g_installed.load()->QueryHardwareEncoder(protocol, present);
    }
    uint32_t H265TableVariant() const override { return g_installed.load()->H265TableVariant(); }
};

const Forwarder g_forwarder;

}  // namespace

const StrategyCodecQueries &MediaStrategyCodec()
{
    return g_forwarder;
}

void MediaStrategySetCodecQueries(const StrategyCodecQueries *queries)
{
    g_installed.store(queries != nullptr ? queries : &g_empty);
}
