// Address masking, key masking and the local address store of the signalling
// transport.
#include "signalling/rtc_trans_util.h"

#include <string.h>

#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kIpv4MinLen = 7;
constexpr size_t kIpv4MaxLen = 15;
// Eight groups of one digit and seven colons make 15 characters, so a shortened form below that
// length is refused instead of masked.
constexpr size_t kIpv6MinLen = 15;
constexpr size_t kIpv6MaxLen = 45;
constexpr uint32_t kLocalIpBufLen = 129;

// The local address of the most recently established link. Written on the
// WebSocket client thread, read on other threads: guarded so a reader never
// sees a half-written text.
KAVO_Mutex g_localIpLock = KAVO_MUTEX_STATIC_INIT;
char g_localIp[RTC_TRANS_IP_TEXT_LEN];

// Cuts work in place: the parts point into it and live only as long as it does. Empty pieces are
// skipped, as strtok_s treats neighbouring separators as one, and count is written only on
// success.
uint32_t SplitParts(char *work, const char *sep, char **parts, uint32_t maxParts, size_t maxPartLen,
                    uint32_t *count)
{
    char *ctx = nullptr;
    uint32_t n = 0;
    for (char *tok = strtok_s(work, sep, &ctx); tok != nullptr && n < maxParts;
         tok = strtok_s(nullptr, sep, &ctx)) {
        if (strlen(tok) > maxPartLen) {
            return 1;
        }
        parts[n++] = tok;
    }
    *count = n;
    return 0;
}

}  // namespace

extern "C" {

uint32_t RTC_TRANS_Filter_ipaddr_str(const char *src, char *dst, int32_t dstSize)
{
    // These early failures leave dst untouched; every later one leaves it empty, so an unmasked
    // address never ends up there.
    if (src == nullptr || dst == nullptr || dstSize < (int32_t)RTC_TRANS_IP_TEXT_LEN) {
        return 1;
    }
    (void)memset_s(dst, (size_t)dstSize, 0, (size_t)dstSize);
    size_t len = strlen(src);
    if (len < kIpv4MinLen || len > kIpv6MaxLen) {
        return 1;
    }
    // The colon decides first, so a text with both colons and dots is treated as IPv6. Its dotted
    // tail is then longer than the four characters allowed for a part, and the address is refused.
    bool v6 = strchr(src, ':') != nullptr;
    bool v4 = !v6 && strchr(src, '.') != nullptr;
    if (!v4 && !v6) {
        return 1;
    }
    // Splitting writes terminators into the text, so it works on a copy and src stays as it was.
    char work[RTC_TRANS_IP_TEXT_LEN] = {0};
    if (strcpy_s(work, sizeof(work), src) != 0) {
        return 1;
    }
    char *p[12] = {nullptr};
    uint32_t n = 0;
    int ret = -1;
    size_t room = (size_t)dstSize - 1;
    if (v4) {
        if (len > kIpv4MaxLen || SplitParts(work, ".", p, 4, 3, &n) != 0 || n != 4) {
            return 1;
        }
        // Only the outer parts stay readable: a.b.c.d becomes a.**.**.d.
        ret = snprintf_s(dst, (size_t)dstSize, room, "%s.%s.%s.%s", p[0], "**", "**", p[3]);
    } else {
        if (len < kIpv6MinLen || SplitParts(work, ":", p, 12, 4, &n) != 0) {
            return 1;
        }
        const char *m = "****";
        // With eight groups the third to sixth are masked, so a:b:c:d:e:f:g:h becomes
        // a:b:****:****:****:****:g:h.
        if (n == 8) {
            ret = snprintf_s(dst, (size_t)dstSize, room, "%s:%s:%s:%s:%s:%s:%s:%s", p[0], p[1], m, m, m,
                             m, p[6], p[7]);
        } else if (n == 10) {
            ret = snprintf_s(dst, (size_t)dstSize, room, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", p[0], p[1], m,
                             m, m, m, p[6], p[7], p[8], p[9]);
        } else {
            return 1;
        }
    }
    if (ret <= 0) {
        (void)memset_s(dst, (size_t)dstSize, 0, (size_t)dstSize);
        return 1;
    }
    return 0;
}

// Overwrites in place, so the text keeps its length. With key "id=" and terminator "&",
// "id=42&x=1" becomes "id=**&x=1", or "*****&x=1" when withKey is nonzero.
uint32_t RTC_TRANS_MaskKeyValue(char *text, const char *key, const char *terminator, int32_t withKey)
{
    if (text == nullptr || key == nullptr || terminator == nullptr || key[0] == '\0' ||
        terminator[0] == '\0') {
        return 0;
    }
    size_t keyLen = strlen(key);
    char *pos = text;
    for (;;) {
        char *found = strstr(pos, key);
        if (found == nullptr) {
            break;
        }
        char *valueStart = found + keyLen;
        char *end = strstr(valueStart, terminator);
        if (end == nullptr) {
            break;
        }
        char *start = withKey != 0 ? found : valueStart;
        if (end > start) {
            memset(start, '*', (size_t)(end - start));
            pos = end;
        } else {
            // Reached for an empty value with withKey 0. Stepping past the key is what ends the
            // loop, since a search from the old position would find the same key again.
            pos = valueStart;
        }
    }
    return 0;
}

uint32_t RTC_TRANS_SetLocalIp(const char *ip)
{
    // An IPv6 text needs up to 45 characters; the store keeps the terminator.
    if (ip == nullptr || strlen(ip) > kIpv6MaxLen) {
        return 1;
    }
    (void)KAVO_MutexLock(&g_localIpLock);
    (void)memset_s(g_localIp, sizeof(g_localIp), 0, sizeof(g_localIp));
    // The result is kept until after the unlock, so that no path returns with the lock held.
    int ret = strcpy_s(g_localIp, sizeof(g_localIp), ip);
    (void)KAVO_MutexUnlock(&g_localIpLock);
    return ret == 0 ? 0U : 1U;
}

char *RTC_TRANS_GetLocalIp(void)
{
    // Allocated before the lock is taken, which keeps the locked part down to the copy.
    char *out = (char *)KAVO_MALLOC_ZERO(kLocalIpBufLen);
    if (out == nullptr) {
        return nullptr;
    }
    (void)KAVO_MutexLock(&g_localIpLock);
    int ret = strcpy_s(out, kLocalIpBufLen, g_localIp);
    (void)KAVO_MutexUnlock(&g_localIpLock);
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
        // A failed copy still returns the buffer, as an empty text, so null tells the caller only
        // that memory ran out.
        out[0] = '\0';
    }
    return out;
}

}  // extern "C"
