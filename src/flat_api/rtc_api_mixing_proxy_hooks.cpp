#include "flat_api/rtc_api_mixing_proxy_hooks.h"

#include <atomic>

#include "media_ctrl/config/media_ctrl_proxy.h"
#include "media_feature/rtc_audio_mixing_volume.h"
#include "support/rtc_hook_table.h"

namespace {

std::atomic<const RtcApiMixingProxyHooks *> g_hooks{nullptr};

// The installed table's entry, or the subsystem's own function. The table is
// read at each call (it is kept by address, not copied).
template <typename Fn>
Fn Installed(Fn RtcApiMixingProxyHooks::*entry, Fn fallback)
{
    const RtcApiMixingProxyHooks *hooks = g_hooks.load(std::memory_order_acquire);
    return hooks != nullptr ? rtc_service::Pick(hooks->*entry, fallback) : fallback;
}

}  // namespace

extern "C" {

void RtcApiSetMixingProxyHooks(const RtcApiMixingProxyHooks *hooks)
{
    g_hooks.store(hooks, std::memory_order_release);
}

uint32_t RtcApiHookGetAudioMixingVolume(int32_t *volume)
{
    return Installed(&RtcApiMixingProxyHooks::getAudioMixingVolume, &RtcServiceGetAudioMixingVolume)(volume);
}

uint32_t RtcApiHookGetAudioMixingPlayoutVolume(int32_t *volume)
{
    return Installed(&RtcApiMixingProxyHooks::getAudioMixingPlayoutVolume, &RtcServiceGetAudioMixingPlayoutVolume)(volume);
}

uint32_t RtcApiHookGetAudioMixingPublishVolume(int32_t *volume)
{
    return Installed(&RtcApiMixingProxyHooks::getAudioMixingPublishVolume, &RtcServiceGetAudioMixingPublishVolume)(volume);
}

void RtcApiHookSetNeedProxy(uint32_t enable)
{
    Installed(&RtcApiMixingProxyHooks::setNeedProxy, &MediaCtrlSetNeedProxy)(enable);
}

}  // extern "C"
