// Delivery of encoded records and upload requests: the store routing, or
// the hooks a test installed in its place.
#include "stats/rtc_stats_delivery.h"

#include <mutex>

#include "stats/rtc_stats_store.h"
#include "support/rtc_log.h"

namespace {

// Passes encoded records and upload requests to the store, or to installed hooks that replace it.
// One lock guards the hook table and stays held while a hook runs, so replacing the hooks waits
// for a running one to finish. For the same reason a hook must not call back into these functions.
std::mutex g_hooksLock;
RtcStatsDeliveryHooks g_hooks{};
bool g_hooked = false;

}  // namespace

extern "C" {

void RtcStatsSetDeliveryHooks(const RtcStatsDeliveryHooks *hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooked = hooks != nullptr;
    g_hooks = hooks != nullptr ? *hooks : RtcStatsDeliveryHooks{};
}

void rtcStatsDeliverRecord(uint32_t trackId, uint32_t eventCode, const char *json)
{
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        // Installed hooks replace the store even where onRecord is null: the record is then
        // dropped, not stored.
        if (g_hooked) {
            if (g_hooks.onRecord != nullptr) {
                g_hooks.onRecord(trackId, eventCode, json, g_hooks.user);
            }
            return;
        }
    }
    // Reached with the lock released, so slow store work does not block a thread that sets hooks.
    const uint32_t ret = AddTrackToRepository(eventCode, json);
    if (ret != 0) {
        RTC_LOG_ERR("AddTrackToRepository fail, event:%u ret:%u", eventCode, ret);
    }
}

void rtcStatsDeliverTap(uint32_t type, uint32_t param1, const void *payload, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    if (g_hooked && g_hooks.onMessage != nullptr) {
        g_hooks.onMessage(type, param1, payload, length, g_hooks.user);
    }
}

void rtcStatsDeliverUpload(uint32_t quick)
{
    {
        std::lock_guard<std::mutex> lock(g_hooksLock);
        if (g_hooked) {
            if (g_hooks.onUpload != nullptr) {
                g_hooks.onUpload(quick, g_hooks.user);
            }
            return;
        }
    }
    const uint32_t ret = rtcStatsUploadUserTrack(quick);
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsUploadUserTrack fail, quick:%u ret:%u", quick, ret);
    }
}

}  // extern "C"
