// The route-service key and cache path, and the process-wide proxy record
// under its lock.
#include "control_base/rtc_service_settings.h"

#include <mutex>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

char g_krsKey[RTC_SERVICE_KRS_KEY_LEN] = {0};
char g_krsCtPath[RTC_SERVICE_KRS_CT_PATH_LEN] = {0};
// The process-wide proxy settings; only the accessors at the end of this
// file touch them, under g_netProxyLock.
RtcNetProxyConfig g_netProxyConfig{};
std::mutex g_netProxyLock;

}  // namespace

extern "C" {

const char *RtcServiceGetKrsKey(void)
{
    return g_krsKey;
}

const char *RtcServiceGetKrsCachePath(void)
{
    return g_krsCtPath;
}

void RtcServiceSetKrsSettings(const char *key, const char *cachePath)
{
    (void)memset_s(g_krsCtPath, sizeof(g_krsCtPath), 0, sizeof(g_krsCtPath));
    if (cachePath != nullptr && strncpy_s(g_krsCtPath, sizeof(g_krsCtPath), cachePath, sizeof(g_krsCtPath) - 1) != 0) {
        RTC_LOG_ERR("g_krsCtPath strcpy_s fail");
    }
    (void)memset_s(g_krsKey, sizeof(g_krsKey), 0, sizeof(g_krsKey));
    if (key != nullptr && strncpy_s(g_krsKey, sizeof(g_krsKey), key, sizeof(g_krsKey) - 1) != 0) {
        RTC_LOG_ERR("g_krsKey strcpy_s fail");
    }
}

void RtcServiceCopyNetProxyConfig(RtcNetProxyConfig *out)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_netProxyLock);
    *out = g_netProxyConfig;
}

void RtcServiceStoreNetProxyConfig(const RtcNetProxyConfig *config)
{
    if (config == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_netProxyLock);
    g_netProxyConfig = *config;
}

}  // extern "C"
