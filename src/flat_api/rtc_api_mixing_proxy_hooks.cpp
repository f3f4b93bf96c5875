#include "flat_api/rtc_api_mixing_proxy_hooks.h"

#include <atomic>

#include "media_ctrl/media_ctrl_proxy.h"
#include "media_feature/rtc_audio_mixing_volume.h"

namespace {

std::atomic<const RtcApiMixingProxyHooks *> g_hooks{nullptr};

// The installed entry, or the subsystem's own function.
template <typename Fn>
Fn Pick(Fn RtcApiMixingProxyHooks::*entry, Fn fallback)
{
    const RtcApiMixingProxyHooks *hooks = g_hooks.load(std::memory_order_acquire);
    return (hooks != nullptr && hooks->*entry != nullptr) ? hooks->*entry : fallback;
}

}  // namespace

extern "C" {

void RtcApiSetMixingProxyHooks(const RtcApiMixingProxyHooks *hooks)
{
    g_hooks.store(hooks, std::memory_order_release);
}

int32_t RtcApiHookGetAudioMixingVolume(void)
{
    return Pick(&RtcApiMixingProxyHooks::getAudioMixingVolume, &RtcServiceGetAudioMixingVolume)();
}

int32_t RtcApiHookGetAudioMixingPlayoutVolume(void)
{
    return Pick(&RtcApiMixingProxyHooks::getAudioMixingPlayoutVolume, &RtcServiceGetAudioMixingPlayoutVolume)();
}

int32_t RtcApiHookGetAudioMixingPublishVolume(void)
{
    return Pick(&RtcApiMixingProxyHooks::getAudioMixingPublishVolume, &RtcServiceGetAudioMixingPublishVolume)();
}

void RtcApiHookSetNeedProxy(uint32_t enable)
{
    Pick(&RtcApiMixingProxyHooks::setNeedProxy, &MediaCtrlSetNeedProxy)(enable);
}

}  // extern "C"
