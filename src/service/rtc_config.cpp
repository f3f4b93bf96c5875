// The global configuration's creation at initialisation, the domain update
// that restarts the domain query and the settings handed to media control.
#include "service/rtc_config.h"

#include <atomic>
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_log_mask.h"
#include "discovery/rtc_domain_query.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "service/rtc_log_service.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

// Longest texts kept: application id, country code, server texts.
constexpr size_t kAppIdLimit = RTC_CFG_APP_ID_LEN - 1;
constexpr size_t kCountryCodeLimit = RTC_CFG_COUNTRY_CODE_LEN - 1;
constexpr size_t kServerTextLimit = RTC_CFG_SERVER_TEXT_LEN - 1;

std::atomic<void (*)(void *)> g_domainQueryInit{nullptr};
std::atomic<void (*)(void)> g_domainQueryUninit{nullptr};

// By default the query starts through the service's own table, the one
// its shutdown stops it through, so a query thread started here is always
// the one the shutdown joins before the configuration it reads goes.
void RestartDomainQuery(RtcServiceGlobalCfg *cfg)
{
    void (*uninit)(void) = g_domainQueryUninit.load();
    void (*init)(void *) = g_domainQueryInit.load();
    (uninit != nullptr ? uninit : RTC_OPS(RtcDomainQueryUninit))();
    (init != nullptr ? init : RTC_OPS(RtcDomainQueryInit))(cfg);
}

}  // namespace

extern "C" {

void RtcConfigSetDomainQueryOps(const RtcConfigDomainQueryOps *ops)
{
    g_domainQueryInit.store(ops == nullptr ? nullptr : ops->init);
    g_domainQueryUninit.store(ops == nullptr ? nullptr : ops->uninit);
}

RtcErrorCode RtcConfigInit(const RtcInitConfig *initCfg)
{
    if (RtcWebsocketCfgLockInit() != 0) {
        RTC_LOG_ERR("g_rtcWebsocketCfgMutex mutex init fail");
        return 1;
    }
    auto *cfg = static_cast<RtcServiceGlobalCfg *>(KAVO_MALLOC(sizeof(RtcServiceGlobalCfg)));
    if (cfg == nullptr) {
        RTC_LOG_ERR("KAVO_MemMalloc fail !");
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_MEMORY_NOT_ENOUGH);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    (void)memset_s(cfg, sizeof(*cfg), 0, sizeof(*cfg));

    const char *appId = initCfg == nullptr ? nullptr : initCfg->appId;
    const char *countryCode = initCfg == nullptr ? nullptr : initCfg->countryCode;
    const char *domain = initCfg == nullptr ? nullptr : initCfg->domain;
    int failures = strncpy_s(cfg->appId, sizeof(cfg->appId), appId, kAppIdLimit);
    // The route-service key the domain query starts from (at most 127
    // characters); the domain itself is what the query finds.
    if (domain != nullptr) {
        failures += strncpy_s(cfg->routeKey, sizeof(cfg->routeKey), domain, kServerTextLimit);
    }
    failures += strncpy_s(g_mediaCtrlAppId, sizeof(g_mediaCtrlAppId), appId, kAppIdLimit);
    failures += strncpy_s(cfg->countryCode, sizeof(cfg->countryCode), countryCode, kCountryCodeLimit);
    RTC_LOG_INF("g_rtcServiceGlobalCfg->countryCode :%s", cfg->countryCode);
    if (failures != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", failures);
    }

    cfg->joinFlag = 0;
    cfg->userNotifyType = 0;
    cfg->defaultSpeakerMode = RTC_CFG_DEFAULT_SPEAKER_MODE;
    cfg->speakerMode = RTC_CFG_DEFAULT_SPEAKER_MODE;
    cfg->serverCfgReceived = 0;
    cfg->serverMediaOption = 0;
    cfg->areaCode = initCfg == nullptr ? 0 : initCfg->areaCode;

    char maskedAppId[RTC_CFG_APP_ID_LEN] = {0};
    RtcLogStringMasking(cfg->appId, maskedAppId, sizeof(maskedAppId));
    RTC_LOG_INF("appId:%s", maskedAppId);

    (void)RtcGenUUID(cfg->deviceId, (int)sizeof(cfg->deviceId));
    // The service log names its run folders after the device id.
    (void)RtcLogSetDeviceId(cfg->deviceId);
    cfg->statsInterval = RTC_CFG_DEFAULT_STATS_INTERVAL_MS;

    RtcServiceGlobalCfg *old = RtcConfigExchangeGlobalCfg(cfg);
    KAVO_FREE(old);
    return 0;
}

void RtcConfigUpdateDomainAndAppId(const char *domain, const char *appId)
{
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr) {
        RTC_LOG_ERR("g_rtcServiceGlobalCfg NULL");
        return;
    }
    bool domainChanged = false;
    RtcConfigTextLock();
    if (appId != nullptr && strcmp(appId, cfg->appId) != 0) {
        RTC_LOG_INF("update appId, new:%s, old:%s", appId, cfg->appId);
        const int ret = strncpy_s(cfg->appId, sizeof(cfg->appId), appId, kAppIdLimit);
        if (ret != 0) {
            RTC_LOG_WARN("secure func strncpy_s appId failed, %d", ret);
        }
    }
    if (domain != nullptr && strcmp(domain, cfg->domain) != 0) {
        RTC_LOG_INF("update domain");
        const int ret = strncpy_s(cfg->domain, sizeof(cfg->domain), domain, kServerTextLimit);
        if (ret != 0) {
            RTC_LOG_WARN("secure func strncpy_s domain failed, %d", ret);
        }
        domainChanged = true;
    }
    RtcConfigTextUnlock();
    // The query's restart takes the lock itself when it stores what it finds.
    if (domainChanged) {
        RestartDomainQuery(cfg);
    }
}

uint32_t RtcConfigSetDefaultMuteLocalVideo(uint32_t enable)
{
    RTC_LOG_INF("RtcConfigSetDefaultMuteLocalVideo enable:%u", enable);
    (void)RTC_OPS(MediaCtrlSetConfig)(MEDIA_CTRL_CFG_DEFAULT_MUTE_LOCAL_VIDEO, &enable);
    return 0;
}

}  // extern "C"
