// The global configuration record, the lock of its texts, the websocket
// server configuration and the settings several areas read and set.
#include "control_base/rtc_global_cfg.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "control_base/rtc_log_mask.h"
#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Longest server texts kept, and the websocket path behind its leading "/".
constexpr size_t kServerTextLimit = RTC_CFG_SERVER_TEXT_LEN - 1;
// The 120 bytes hold the added "/", at most 118 characters of the path and the terminator.
constexpr size_t kWsPathLimit = RTC_CFG_SERVER_TEXT_LEN - 2;

struct RtcWebsocketGlobalCfg {
    char domain[RTC_CFG_SERVER_TEXT_LEN];
    char path[RTC_CFG_SERVER_TEXT_LEN];
    char protocol[RTC_CFG_SERVER_TEXT_LEN];
    uint32_t port;
};

// Only the pointer is atomic: swapping and loading it need no lock, while the fields of the record
// behind it are plain memory.
std::atomic<RtcServiceGlobalCfg *> g_rtcServiceGlobalCfg{nullptr};
KAVO_Mutex g_rtcWebsocketCfgMutex = KAVO_MUTEX_STATIC_INIT;
RtcWebsocketGlobalCfg g_rtcWebsocketCfg = {};

// The texts of the global configuration that change while the service runs.
std::mutex g_textLock;

}  // namespace

extern "C" {

// Ownership of the replaced record passes to the caller. The record handed in is later released by
// RtcConfigUnInit with KAVO_FREE, so it must come from the matching allocator.
RtcServiceGlobalCfg *RtcConfigExchangeGlobalCfg(RtcServiceGlobalCfg *cfg)
{
    return g_rtcServiceGlobalCfg.exchange(cfg);
}

void RtcConfigUnInit(void)
{
    // Taking the pointer out first means that a second call finds null and frees nothing. Pointers
    // fetched earlier through RtcConfigGetGlobalCfg must no longer be in use here.
    RtcServiceGlobalCfg *cfg = g_rtcServiceGlobalCfg.exchange(nullptr);
    if (cfg != nullptr) {
        (void)memset_s(cfg, sizeof(*cfg), 0, sizeof(*cfg));
        KAVO_FREE(cfg);
    }
    (void)KAVO_MutexDestroy(&g_rtcWebsocketCfgMutex);
    // Puts the destroyed mutex back to its static initial value, so the websocket functions can
    // lock it again; the stored websocket configuration itself is left as it is.
    g_rtcWebsocketCfgMutex = KAVO_MUTEX_STATIC_INIT;
}

RtcServiceGlobalCfg *RtcConfigGetGlobalCfg(void)
{
    return g_rtcServiceGlobalCfg.load();
}

// The lock is not recursive: a thread holding it must not call RtcConfigReadText or
// RtcConfigWriteText, which take it themselves.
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
    // The count of size - 1 makes a long text get cut instead of refused: with size 8,
    // "signalling" is copied as "signall".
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

int32_t RtcWebsocketCfgLockInit(void)
{
    return KAVO_MutexInit(&g_rtcWebsocketCfgMutex, nullptr);
}

uint32_t RtcSetWebsocketGlobalCfg(const char *domain, const char *path, const char *protocol, uint32_t port)
{
    if (domain == nullptr || path == nullptr || protocol == nullptr) {
        return 0;
    }
    // Copies for the log line, filled under the mutex so that the logging itself runs after it is
    // released.
    char maskedDomain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char storedPath[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char storedProtocol[RTC_CFG_SERVER_TEXT_LEN] = {0};
    (void)KAVO_MutexLock(&g_rtcWebsocketCfgMutex);
    RtcWebsocketGlobalCfg &ws = g_rtcWebsocketCfg;
    (void)memset_s(&ws, sizeof(ws), 0, sizeof(ws));
    int failures = strncpy_s(ws.domain, sizeof(ws.domain), domain, kServerTextLimit);
    // The slash is written unconditionally: "signal" is stored as "/signal", so callers pass the
    // path without a leading slash.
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
    // 1 means success here, whereas RtcSetUserNotifyType and RtcConfigSetDefaultSpeakerMode return
    // 0 for success.
    return 1;
}

uint32_t RtcGetWebsocketGlobalCfg(char *domain, char *path, char *protocol, uint32_t *port)
{
    if (domain == nullptr || path == nullptr || protocol == nullptr || port == nullptr) {
        return 0;
    }
    (void)KAVO_MutexLock(&g_rtcWebsocketCfgMutex);
    const RtcWebsocketGlobalCfg &ws = g_rtcWebsocketCfg;
    // An empty domain is the mark for nothing stored, as after RtcWebsocketGlobalCfgReset, so a
    // configuration set with an empty domain also reads as absent.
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
    // 0 stands both for a stored 0 and for a missing configuration.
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
    // The current mode is overwritten too, so a different speaker mode in use until now is lost.
    cfg->speakerMode = mode;
    return 0;
}

}  // extern "C"
