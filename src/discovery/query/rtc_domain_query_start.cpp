// Start-up of the domain-query thread: the route lookup through the route
// helper (or, as a test setting, a ws:// or wss:// url given as the domain),
// the split of the websocket url and the storing of the signalling address.
#include <libwebsockets.h>

#include <cstring>
#include <string>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_service_settings.h"
#include "discovery/dns/dns_types.h"
#include "discovery/query/krs_helper.h"
#include "discovery/query/rtc_domain_query_internal.h"
#include "discovery/rtc_domain_query_task.h"
#include "dodada/rtc_net_proxy_config.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace rtc_domain_query {
namespace {

constexpr size_t kUrlLen = KRS_HELPER_URL_LEN;
constexpr size_t kPathLen = RTC_CFG_SERVER_TEXT_LEN - 1;  // room for the leading "/"

// The parts of a websocket url.
struct SplitUrl {
    char buffer[kUrlLen] = {0};  // the url, cut in place by the parser
    const char *protocol = "";
    const char *host = "";
    const char *path = "";
    int port = 0;
};

bool Split(const char *url, SplitUrl *out)
{
    if (strncpy_s(out->buffer, sizeof(out->buffer), url, sizeof(out->buffer) - 1) != 0) {
        return false;
    }
    out->port = 0;
    return lws_parse_uri(out->buffer, &out->protocol, &out->host, &out->port, &out->path) == 0;
}

// True for a domain setting that is a websocket url (the test setting).
bool IsWebsocketUrl(const char *text)
{
    return strncmp(text, "ws://", 5) == 0 || strncmp(text, "wss://", 6) == 0;
}

// Stores the split url (and the analytics url when given) into the
// configurations.
void Store(RtcServiceGlobalCfg *cfg, const SplitUrl &url, const char *ksUrl)
{
    g_rtcSignalPort = (uint32_t)url.port;
    (void)RtcSetWebsocketGlobalCfg(url.host, url.path, url.protocol, (uint32_t)url.port);
    int ret = 0;
    // The statistics and the join read these texts on their own threads.
    RtcConfigTextLock();
    if (ksUrl != nullptr) {
        (void)memset_s(cfg->analyticsUrl, sizeof(cfg->analyticsUrl), 0, sizeof(cfg->analyticsUrl));
        ret += strncpy_s(cfg->analyticsUrl, sizeof(cfg->analyticsUrl), ksUrl, sizeof(cfg->analyticsUrl) - 1);
    }
    (void)memset_s(cfg->protocol, sizeof(cfg->protocol), 0, sizeof(cfg->protocol));
    ret += strncpy_s(cfg->protocol, sizeof(cfg->protocol), url.protocol, sizeof(cfg->protocol) - 1);
    (void)memset_s(cfg->domain, sizeof(cfg->domain), 0, sizeof(cfg->domain));
    ret += strncpy_s(cfg->domain, sizeof(cfg->domain), url.host, sizeof(cfg->domain) - 1);
    (void)memset_s(cfg->path, sizeof(cfg->path), 0, sizeof(cfg->path));
    if (strlen(url.path) <= kPathLen - 1) {
        cfg->path[0] = '/';
        ret += strcpy_s(cfg->path + 1, sizeof(cfg->path) - 1, url.path);
    } else {
        ret += 1;
    }
    cfg->port = (uint32_t)url.port;
    RtcConfigTextUnlock();
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
}

}  // namespace

// The test setting: the domain setting is the websocket url itself.
StartResult StartFromSetting(void *cfgPointer)
{
    RtcServiceGlobalCfg *cfg = static_cast<RtcServiceGlobalCfg *>(cfgPointer);
    char setting[RTC_CFG_SERVER_TEXT_LEN] = {0};
    (void)strncpy_s(setting, sizeof(setting), cfg->routeKey, sizeof(setting) - 1);
    RTC_LOG_WARN("the domain setting is a websocket url: the route service is not asked");
    SplitUrl url;
    if (!Split(setting, &url) || url.host[0] == '\0') {
        RTC_LOG_ERR("lws_parse_uri failed");
        return StartResult::kFail;
    }
    if (strcmp(url.protocol, "ws") == 0) {
        RTC_LOG_WARN("the application gave a plain ws signalling URL: the link will not use TLS");
    }
    Store(cfg, url, nullptr);
    RTC_LOG_INF("protocol=%s, domain=%s, path=%s, port=%d", url.protocol, url.host, url.path, url.port);
    return RtcDomainQueryCheckIsDomain(url.host) == 1 ? StartResult::kResolve : StartResult::kDone;
}

namespace {

// The route lookup with the domain setting as the flavor; the helper is
// released by the caller.
StartResult StartFromRoute(RtcServiceGlobalCfg *cfg, void *helper, const char *flavor)
{
    const uint64_t begin = KAVO_GetTimeMs();
    RTC_LOG_INF("rtcServiceCfg->countryCode:%s", cfg->countryCode);
    RtcNetProxyConfig proxy{};
    RtcServiceCopyNetProxyConfig(&proxy);
    KRSHelperInit(helper, cfg->countryCode, RtcServiceGetKrsCachePath(), flavor, &proxy);
    (void)memset_s(&proxy, sizeof(proxy), 0, sizeof(proxy));

    char wsUrl[kUrlLen] = {0};
    char ksUrl[kUrlLen] = {0};
    if (KRSHelperGetWsAndKsUrl(helper, wsUrl, sizeof(wsUrl), ksUrl, sizeof(ksUrl)) != 0) {
        return StartResult::kFail;
    }
    // An empty url would store an empty domain and fail every cycle: the
    // start-up ends as after a failed lookup and the configuration stays.
    if (wsUrl[0] == '\0') {
        RTC_LOG_ERR("the route service gave no websocket url");
        return StartResult::kFail;
    }
    SplitUrl url;
    if (!Split(wsUrl, &url)) {
        RTC_LOG_ERR("lws_parse_uri failed");
        return StartResult::kFail;
    }
    if (RtcDomainQueryCheckIsDomain(url.host) == 0) {
        RTC_LOG_WARN("the websocket host is not a domain name: nothing stored");
        return StartResult::kFail;
    }
    Store(cfg, url, ksUrl);
    RTC_LOG_INF("protocol=%s, domain=%s, path=%s, flavor=%s, ksUrl=%s, port=%d", url.protocol, url.host, url.path,
                flavor, ksUrl, url.port);
    RTC_LOG_INF("InitKrs cost time=%d ms", (int)(KAVO_GetTimeMs() - begin));
    return StartResult::kResolve;
}

}  // namespace

bool HasUrlSetting(const void *cfgPointer)
{
    const RtcServiceGlobalCfg *cfg = static_cast<const RtcServiceGlobalCfg *>(cfgPointer);
    return cfg != nullptr && IsWebsocketUrl(cfg->routeKey);
}

StartResult StartFromRouteService(void *cfgPointer)
{
    RtcServiceGlobalCfg *cfg = static_cast<RtcServiceGlobalCfg *>(cfgPointer);
    char flavor[RTC_CFG_SERVER_TEXT_LEN] = {0};
    (void)strncpy_s(flavor, sizeof(flavor), cfg->routeKey, sizeof(flavor) - 1);
    void *helper = KRSHelperCreate();
    if (helper == nullptr) {
        // No lookup: the domain the configuration holds is resolved.
        return StartResult::kResolve;
    }
    const StartResult result = StartFromRoute(cfg, helper, flavor);
    KRSHelperDestroy(helper);
    return result;
}

}  // namespace rtc_domain_query
