// The WebSocket client's HTTP proxy: the stored settings, the settings each
// proxied link took when it started, and the library vhost each such link
// connects through (the library's own client proxy support: an HTTP CONNECT
// tunnel to the server's host name and port, TLS inside it).
#include "signalling/wsclient_proxy.h"

#include <string.h>
#include <strings.h>

#include "signalling/wsclient_internal.h"
#include "support/kavo_sync.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kUriLen = 513;
constexpr size_t kUserLen = 257;
// "user:password@[host]:port"
constexpr size_t kTargetLen = kUriLen + 2 * kUserLen + 16;
constexpr uint32_t kPortMax = 65535;
const char kHttpPrefix[] = "http://";

// The settings of WSCLIENT_SetNetProxy.
struct WsClientProxy {
    char uri[kUriLen];
    uint32_t port;
    char userName[kUserLen];
    char password[kUserLen];
    uint32_t enabled;
};

// What one link took from the settings when it started, by slot.
struct LinkProxy {
    uint32_t linkId;         // 0: the slot's link connects directly
    uint32_t valid;          // 1 when target names a proxy
    char target[kTargetLen]; // the library's form; wiped once its vhost is made
    struct lws_vhost *vhost; // made at the link's connect
    // The vhost of the slot's earlier link, released: destroyed at the next
    // connect. A slot holds at most one: its next link's vhost is made
    // only after the retired ones are gone.
    struct lws_vhost *retired;
};

KAVO_Mutex g_lock = KAVO_MUTEX_STATIC_INIT;
WsClientProxy g_proxy;
LinkProxy g_links[WSCLIENT_MAX_LINKS];
// The vhost names, by slot: the library keeps the name's pointer for the
// vhost's life (a slot's earlier vhost is gone before the next is made).
char g_vhostNames[WSCLIENT_MAX_LINKS][32];

LinkProxy *EntryOf(uint32_t linkId)
{
    const uint32_t slot = (linkId >> 16) - WSCLIENT_LINK_ID_BASE;
    return (linkId >> 16) >= WSCLIENT_LINK_ID_BASE && slot < WSCLIENT_MAX_LINKS ? &g_links[slot] : nullptr;
}

// Wipes what the slot's link took; a retired vhost stays.
void WipeLink(LinkProxy *entry)
{
    struct lws_vhost *retired = entry->retired;
    (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
    entry->retired = retired;
}

// Builds the library's proxy text from the settings: the host (an IPv6
// address in brackets, a leading "http://" left out), the port and, with a
// user name, the Basic credentials before an '@'. 1 when it names a proxy.
uint32_t BuildTarget(const WsClientProxy &p, char *out, size_t size)
{
    const char *host = p.uri;
    if (strncasecmp(host, kHttpPrefix, sizeof(kHttpPrefix) - 1) == 0) {
        host += sizeof(kHttpPrefix) - 1;
    }
    if (host[0] == '\0') {
        RTC_LOG_ERR("proxy switched on without an address");
        return 0;
    }
    if (p.port == 0 || p.port > kPortMax) {
        RTC_LOG_ERR("proxy port %u out of range", p.port);
        return 0;
    }
    const bool bracket = strchr(host, ':') != nullptr && host[0] != '[';
    int n;
    if (p.userName[0] != '\0') {
        n = sprintf_s(out, size, bracket ? "%s:%s@[%s]:%u" : "%s:%s@%s:%u", p.userName, p.password, host, p.port);
    } else {
        n = sprintf_s(out, size, bracket ? "[%s]:%u" : "%s:%u", host, p.port);
    }
    if (n < 0) {
        (void)memset_s(out, size, 0, size);
        RTC_LOG_ERR("proxy text sprintf_s fail");
        return 0;
    }
    return 1;
}

// Destroys the vhosts of released links (client thread, outside the
// library's callbacks: their connections are gone).
void DestroyRetired(struct lws_context *ctx)
{
    for (LinkProxy &entry : g_links) {
        (void)KAVO_MutexLock(&g_lock);
        struct lws_vhost *vh = entry.retired;
        entry.retired = nullptr;
        (void)KAVO_MutexUnlock(&g_lock);
        if (vh != nullptr && ctx != nullptr) {
            lws_vhost_destroy(vh);
        }
    }
}

// A vhost of its own for one proxied link: the client protocol, the
// client TLS context (server certificates verified as for direct links)
// and the proxy. Null when the library refuses it.
struct lws_vhost *MakeVhost(struct lws_context *ctx, uint32_t linkId, const char *target)
{
    char *name = g_vhostNames[(linkId >> 16) - WSCLIENT_LINK_ID_BASE];
    (void)sprintf_s(name, sizeof(g_vhostNames[0]), "proxy-%u", linkId);
    struct lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = WsClientProtocols();
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.provided_client_ssl_ctx = WsClientTlsContext();
    info.vhost_name = name;
    info.http_proxy_address = target;
    struct lws_vhost *vh = lws_create_vhost(ctx, &info);
    memset(&info, 0, sizeof(info));
    if (vh == nullptr) {
        RTC_LOG_ERR("proxy vhost not made, linkId: %u", linkId);
        return nullptr;
    }
    // The creation applies the proxy text without telling whether the
    // library took it (credentials too long for it, a malformed address):
    // applied again here to learn that.
    if (lws_set_proxy(vh, target) != 0) {
        RTC_LOG_ERR("proxy settings refused by the WebSocket library (credentials too long or address "
                    "malformed), linkId: %u",
                    linkId);
        lws_vhost_destroy(vh);
        return nullptr;
    }
    return vh;
}

}  // namespace

uint32_t WsClientProxyClaim(uint32_t linkId)
{
    LinkProxy *entry = EntryOf(linkId);
    if (entry == nullptr) {
        return 0;
    }
    (void)KAVO_MutexLock(&g_lock);
    WipeLink(entry);
    uint32_t used = 0;
    if (g_proxy.enabled != 0) {
        used = 1;
        entry->linkId = linkId;
        entry->valid = BuildTarget(g_proxy, entry->target, sizeof(entry->target));
    }
    (void)KAVO_MutexUnlock(&g_lock);
    return used;
}

uint32_t WsClientProxyUsed(uint32_t linkId)
{
    LinkProxy *entry = EntryOf(linkId);
    if (entry == nullptr) {
        return 0;
    }
    (void)KAVO_MutexLock(&g_lock);
    const uint32_t used = entry->linkId == linkId ? 1U : 0U;
    (void)KAVO_MutexUnlock(&g_lock);
    return used;
}

struct lws_vhost *WsClientProxyVhost(uint32_t linkId, uint32_t *failed)
{
    *failed = 0;
    struct lws_context *ctx = WsClientContext();
    DestroyRetired(ctx);
    LinkProxy *entry = EntryOf(linkId);
    if (entry == nullptr || ctx == nullptr) {
        return nullptr;
    }
    char target[kTargetLen] = {0};
    (void)KAVO_MutexLock(&g_lock);
    const bool used = entry->linkId == linkId;
    struct lws_vhost *vh = used ? entry->vhost : nullptr;
    const bool make = used && vh == nullptr && entry->valid != 0;
    if (make) {
        (void)memcpy_s(target, sizeof(target), entry->target, sizeof(entry->target));
    }
    (void)memset_s(entry->target, sizeof(entry->target), 0, sizeof(entry->target));
    (void)KAVO_MutexUnlock(&g_lock);
    if (!used || vh != nullptr) {
        return vh;
    }
    if (make) {
        vh = MakeVhost(ctx, linkId, target);
    }
    (void)memset_s(target, sizeof(target), 0, sizeof(target));
    if (vh == nullptr) {
        *failed = 1;
        return nullptr;
    }
    (void)KAVO_MutexLock(&g_lock);
    entry->vhost = vh;
    (void)KAVO_MutexUnlock(&g_lock);
    RTC_LOG_INF("linkId: %u connects through the proxy", linkId);
    return vh;
}

void WsClientProxyRelease(uint32_t linkId)
{
    LinkProxy *entry = EntryOf(linkId);
    if (entry == nullptr) {
        return;
    }
    const bool contextUp = WsClientContext() != nullptr;
    (void)KAVO_MutexLock(&g_lock);
    if (entry->linkId == linkId) {
        struct lws_vhost *vh = entry->vhost;
        WipeLink(entry);
        if (contextUp && vh != nullptr) {
            entry->retired = vh;
        }
    }
    (void)KAVO_MutexUnlock(&g_lock);
}

void WsClientProxyForgetAll(void)
{
    (void)KAVO_MutexLock(&g_lock);
    for (LinkProxy &entry : g_links) {
        (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    }
    (void)KAVO_MutexUnlock(&g_lock);
}

extern "C" {

uint32_t WSCLIENT_SetNetProxy(const RtcTransProxyParam *p)
{
    if (p == nullptr) {
        RTC_LOG_ERR("param is invalid");
        return 0xFFFFFFFFU;
    }
    (void)KAVO_MutexLock(&g_lock);
    // Switched off, the settings are dropped whole (the password with
    // them): links started from now on connect directly.
    (void)memset_s(&g_proxy, sizeof(g_proxy), 0, sizeof(g_proxy));
    if (p->enable != 0) {
        if (strncpy_s(g_proxy.uri, sizeof(g_proxy.uri), p->address, sizeof(g_proxy.uri) - 2) != 0) {
            RTC_LOG_ERR("uri strcpy_s failed");
        }
        if (strncpy_s(g_proxy.userName, sizeof(g_proxy.userName), p->userName, sizeof(g_proxy.userName) - 2) != 0) {
            RTC_LOG_ERR("userName strcpy_s failed");
        }
        if (strncpy_s(g_proxy.password, sizeof(g_proxy.password), p->passWord, sizeof(g_proxy.password) - 2) != 0) {
            RTC_LOG_ERR("password strcpy_s failed");
        }
        g_proxy.port = p->port;
        g_proxy.enabled = p->enable;
    }
    const uint32_t enabled = g_proxy.enabled;
    const uint32_t port = g_proxy.port;
    const bool hasUser = g_proxy.userName[0] != '\0';
    const bool hasPassword = g_proxy.password[0] != '\0';
    char uri[kUriLen] = {0};
    (void)strcpy_s(uri, sizeof(uri), g_proxy.uri);
    (void)KAVO_MutexUnlock(&g_lock);
    if (enabled == 0) {
        RTC_LOG_INF("proxy off: links started from now on connect directly");
    } else {
        // The password is never written out, only whether one is set.
        RTC_LOG_INF("proxy on: address %s, port %u, user %s, password %s", uri, port, hasUser ? "set" : "none",
                    hasPassword ? "******" : "none");
    }
    return 0;
}

}  // extern "C"
