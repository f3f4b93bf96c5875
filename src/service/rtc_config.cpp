// The global configuration record and the websocket server configuration.
#include "service/rtc_config.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_log_mask.h"
#include "discovery/rtc_domain_query.h"
#include "media_ctrl/media_ctrl_config.h"
#include "service/rtc_log_service.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

// Longest texts kept: application id, country code, server texts, and the
// websocket path behind its leading "/".
constexpr size_t kAppIdLimit = RTC_CFG_APP_ID_LEN - 1;
constexpr size_t kCountryCodeLimit = RTC_CFG_COUNTRY_CODE_LEN - 1;
constexpr size_t kServerTextLimit = RTC_CFG_SERVER_TEXT_LEN - 1;
constexpr size_t kWsPathLimit = RTC_CFG_SERVER_TEXT_LEN - 2;

struct RtcWebsocketGlobalCfg {
    char domain[RTC_CFG_SERVER_TEXT_LEN];
    char path[RTC_CFG_SERVER_TEXT_LEN];
    char protocol[RTC_CFG_SERVER_TEXT_LEN];
    uint32_t port;
};

std::atomic<RtcServiceGlobalCfg *> g_rtcServiceGlobalCfg{nullptr};
KAVO_Mutex g_rtcWebsocketCfgMutex = KAVO_MUTEX_STATIC_INIT;
RtcWebsocketGlobalCfg g_rtcWebsocketCfg = {};

// The texts of the global configuration that change while the service runs.
std::mutex g_textLock;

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
    if (KAVO_MutexInit(&g_rtcWebsocketCfgMutex, nullptr) != 0) {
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

    RtcServiceGlobalCfg *old = g_rtcServiceGlobalCfg.exchange(cfg);
    KAVO_FREE(old);
    return 0;
}

void RtcConfigUnInit(void)
{
    RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.exchange(nullptr);
    if (cfg != nullptr) {
        (void)memset_s(cfg, sizeof(*cfg), 0, sizeof(*cfg));
        KAVO_FREE(cfg);
    }
    (void)KAVO_MutexDestroy(&g_rtcWebsocketCfgMutex);
    g_rtcWebsocketCfgMutex = KAVO_MUTEX_STATIC_INIT;
}

RtcServiceGlobalCfg *RtcConfigGetGlobalCfg(void)
{
    return g_rtcServiceGlobalCfg.load();
}

void RtcConfigTextLock(void)
{
    g_textLock.lock();
}

void RtcConfigTextUnlock(void)
{
    g_textLock.unlock();
}

void RtcConfigReadText(const char *field, char *out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_textLock);
    if (strncpy_s(out, size, field == nullptr ? "" : field, size - 1) != 0) {
        out[0] = '\0';
    }
}

void RtcConfigWriteText(char *field, size_t size, const char *text)
{
    if (field == nullptr || size == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_textLock);
    if (strncpy_s(field, size, text == nullptr ? "" : text, size - 1) != 0) {
        field[0] = '\0';
    }
}

void RtcConfigUpdateDomainAndAppId(const char *domain, const char *appId)
{
    RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.load();
    if (cfg == nullptr) {
        RTC_LOG_ERR("g_rtcServiceGlobalCfg NULL");
        return;
    }
    bool domainChanged = false;
    {
        std::lock_guard<std::mutex> lock(g_textLock);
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
    }
    // The query's restart takes the lock itself when it stores what it finds.
    if (domainChanged) {
        RestartDomainQuery(cfg);
    }
}

uint32_t RtcSetWebsocketGlobalCfg(const char *domain, const char *path, const char *protocol, uint32_t port)
{
    if (domain == nullptr || path == nullptr || protocol == nullptr) {
        return 0;
    }
    char maskedDomain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char storedPath[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char storedProtocol[RTC_CFG_SERVER_TEXT_LEN] = {0};
    (void)KAVO_MutexLock(&g_rtcWebsocketCfgMutex);
    RtcWebsocketGlobalCfg &ws = g_rtcWebsocketCfg;
    (void)memset_s(&ws, sizeof(ws), 0, sizeof(ws));
    int failures = strncpy_s(ws.domain, sizeof(ws.domain), domain, kServerTextLimit);
    ws.path[0] = '/';
    failures += strncpy_s(ws.path + 1, sizeof(ws.path) - 1, path, kWsPathLimit);
    failures += strncpy_s(ws.protocol, sizeof(ws.protocol), protocol, kServerTextLimit);
    ws.port = port;
    RtcLogDomainMasking(ws.domain, maskedDomain, sizeof(maskedDomain));
    (void)strcpy_s(storedPath, sizeof(storedPath), ws.path);
    (void)strcpy_s(storedProtocol, sizeof(storedProtocol), ws.protocol);
    (void)KAVO_MutexUnlock(&g_rtcWebsocketCfgMutex);
    if (failures != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", failures);
    }
    RTC_LOG_INF("protocol=%s, domain=%s, path=%s, port=%d", storedProtocol, maskedDomain, storedPath, (int32_t)port);
    return 1;
}

uint32_t RtcGetWebsocketGlobalCfg(char *domain, char *path, char *protocol, uint32_t *port)
{
    if (domain == nullptr || path == nullptr || protocol == nullptr || port == nullptr) {
        return 0;
    }
    (void)KAVO_MutexLock(&g_rtcWebsocketCfgMutex);
    const RtcWebsocketGlobalCfg &ws = g_rtcWebsocketCfg;
    if (ws.domain[0] == '\0') {
        (void)KAVO_MutexUnlock(&g_rtcWebsocketCfgMutex);
        return 0;
    }
    int failures = strncpy_s(domain, RTC_CFG_SERVER_TEXT_LEN, ws.domain, kServerTextLimit);
    failures += strncpy_s(path, RTC_CFG_SERVER_TEXT_LEN, ws.path, kServerTextLimit);
    failures += strncpy_s(protocol, RTC_CFG_SERVER_TEXT_LEN, ws.protocol, kServerTextLimit);
    *port = ws.port;
    (void)KAVO_MutexUnlock(&g_rtcWebsocketCfgMutex);
    if (failures != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", failures);
    }
    return 1;
}

void RtcWebsocketGlobalCfgReset(void)
{
    (void)KAVO_MutexLock(&g_rtcWebsocketCfgMutex);
    (void)memset_s(&g_rtcWebsocketCfg, sizeof(g_rtcWebsocketCfg), 0, sizeof(g_rtcWebsocketCfg));
    (void)KAVO_MutexUnlock(&g_rtcWebsocketCfgMutex);
}

uint32_t RtcGetUserNotifyType(void)
{
    const RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.load();
    return cfg == nullptr ? 0 : cfg->userNotifyType;
}

uint32_t RtcSetUserNotifyType(uint32_t type)
{
    RTC_LOG_INF("RtcSetUserNotifyType type:%u", type);
    RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.load();
    if (cfg == nullptr) {
        return 1;
    }
    cfg->userNotifyType = type == 1 ? 1 : 0;
    return 0;
}

uint32_t RtcConfigSetDefaultSpeakerMode(uint32_t mode)
{
    RTC_LOG_INF("RtcConfigSetDefaultSpeakerMode defaultSpeakerModel:%u", mode);
    RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.load();
    if (cfg == nullptr) {
        return 1;
    }
    cfg->defaultSpeakerMode = mode;
    cfg->speakerMode = mode;
    return 0;
}

uint32_t RtcConfigSetDefaultMuteLocalVideo(uint32_t enable)
{
    RTC_LOG_INF("RtcConfigSetDefaultMuteLocalVideo enable:%u", enable);
    (void)RTC_OPS(MediaCtrlSetConfig)(MEDIA_CTRL_CFG_DEFAULT_MUTE_LOCAL_VIDEO, &enable);
    return 0;
}

}  // extern "C"
