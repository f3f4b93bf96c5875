// What a video channel uses of its coding module (the receive side), and the
// interfaces through which the module calls the channel back.
#include "video_engine/channel/channel_coding.h"

#include <atomic>

namespace vme_engine {

namespace {

std::atomic<ChannelCodingFactory> g_factory{nullptr};

}  // namespace

ChannelCodingModule *ChannelCodingModule::Create(int32_t id, int32_t kind)
{
    ChannelCodingFactory factory = g_factory.load(std::memory_order_acquire);
    return factory != nullptr ? factory(id, kind) : nullptr;
}

void ChannelCodingModule::Destroy(ChannelCodingModule *module)
{
    delete module;
}

void SetChannelCodingFactory(ChannelCodingFactory factory)
{
    g_factory.store(factory, std::memory_order_release);
}

bool SetChannelCodingFactoryIfUnset(ChannelCodingFactory factory)
{
    ChannelCodingFactory none = nullptr;
    return g_factory.compare_exchange_strong(none, factory, std::memory_order_acq_rel);
}

}  // namespace vme_engine
