// What an encoder uses of its coding module (the send side).
#include "video_engine/channel/encoder_coding.h"

#include <atomic>

namespace vme_engine {

namespace {
// Creates coding modules through one process-wide factory pointer, which both setters and Create
// access atomically, so a factory may be installed on one thread while another creates modules.
std::atomic<EncoderCodingFactory> g_factory{nullptr};
}  // namespace

EncoderCodingModule *EncoderCodingModule::Create(int32_t id)
{
    const EncoderCodingFactory factory = g_factory.load();
    return factory == nullptr ? nullptr : factory(id);
}

void EncoderCodingModule::Destroy(EncoderCodingModule *module)
{
    delete module;
}

void SetEncoderCodingFactory(EncoderCodingFactory factory)
{
    g_factory.store(factory);
}

bool SetEncoderCodingFactoryIfUnset(EncoderCodingFactory factory)
{
    EncoderCodingFactory none = nullptr;
    // The swap succeeds only while the stored pointer is null; when two threads race with real
    // factories, one gets true and the other false.
    return g_factory.compare_exchange_strong(none, factory);
}

}  // namespace vme_engine
