// Masking of the local address inside texts, and escaping of URL query
// values.
#include "signalling/rtc_addr_mask.h"

#include <string.h>

#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kAddrMinLen = 7;
constexpr size_t kAddrMaxLen = 45;
constexpr size_t kExtraRoom = 100;

struct EscapeEntry {
    char ch;
    const char *code;
};

const EscapeEntry g_escapeTable[] = {
    {'#', "%23"}, {'$', "%24"}, {'%', "%25"}, {'&', "%26"}, {'+', "%2B"}, {':', "%3A"}, {';', "%3B"},
    {'<', "%3C"}, {'=', "%3D"}, {'>', "%3E"}, {'?', "%3F"}, {'@', "%40"}, {'[', "%5B"}, {']', "%5D"},
    {'^', "%5E"}, {'{', "%7B"}, {'}', "%7D"}, {'|', "%7C"}, {',', "%2C"},
};

const char *EscapeOf(char ch)
{
    for (const EscapeEntry &entry : g_escapeTable) {
        if (entry.ch == ch) {
            return entry.code;
        }
    }
    return nullptr;
}

// Output being assembled: a piece goes in only while the room left exceeds
// its length by at least 2 bytes.
struct Assembly {
    char *buf;
    size_t size;
    size_t used;

    bool Append(const char *piece, size_t len)
    {
        size_t room = size - 1 - used;
        if (room < len + 2) {
            return false;
        }
        if (len != 0) {
            int ret = memcpy_s(buf + used, size - used, piece, len);
            if (ret != 0) {
                RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
                return false;
            }
        }
        used += len;
        return true;
    }
};

}  // namespace

extern "C" {

uint32_t RTC_TRANS_Replace_ipaddr_str(const char *text, char **out, int32_t *outLen)
{
    if (text == nullptr || out == nullptr || outLen == nullptr || text[0] == '\0') {
        return 1;
    }
    *out = nullptr;
    char *local = RTC_TRANS_GetLocalIp();
    if (local == nullptr) {
        return 1;
    }
    size_t localLen = strlen(local);
    char masked[RTC_TRANS_IP_TEXT_LEN] = {0};
    if (localLen < kAddrMinLen || localLen > kAddrMaxLen ||
        RTC_TRANS_Filter_ipaddr_str(local, masked, (int32_t)sizeof(masked)) != 0) {
        KAVO_FREE(local);
        return 1;
    }
    size_t textLen = strlen(text);
    Assembly assembly = {static_cast<char *>(KAVO_MALLOC_ZERO(textLen + kExtraRoom)), textLen + kExtraRoom, 0};
    if (assembly.buf == nullptr) {
        KAVO_FREE(local);
        return 1;
    }
    size_t maskedLen = strlen(masked);
    const char *pos = text;
    bool complete = true;
    for (const char *hit = strstr(pos, local); hit != nullptr; hit = strstr(pos, local)) {
        if (!assembly.Append(pos, (size_t)(hit - pos)) || !assembly.Append(masked, maskedLen)) {
            complete = false;
            break;
        }
        pos = hit + localLen;
    }
    if (complete) {
        (void)assembly.Append(pos, strlen(pos));
    }
    KAVO_FREE(local);
    if (assembly.used == 0) {
        // Not even the first piece fitted: the text itself is the result.
        int ret = strcpy_s(assembly.buf, assembly.size, text);
        if (ret != 0) {
            RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
            KAVO_FREE(assembly.buf);
            return 1;
        }
        assembly.used = textLen;
    }
    assembly.buf[assembly.used] = '\0';
    *out = assembly.buf;
    *outLen = (int32_t)strlen(assembly.buf);
    return 0;
}

uint32_t RTC_TRANS_CharEscape(const char *src, uint32_t srcLen, char *dst, uint32_t dstSize)
{
    if (src == nullptr || dst == nullptr) {
        RTC_LOG_ERR("Invalid param, srcString:%p, dstString:%p", (const void *)src, (void *)dst);
        return 1;
    }
    uint32_t out = 0;
    for (uint32_t in = 0; in < srcLen && out < dstSize && src[in] != '\0'; ++in) {
        const char *code = EscapeOf(src[in]);
        if (code == nullptr) {
            dst[out++] = src[in];
            continue;
        }
        if (out + 2 >= dstSize) {
            return 1;
        }
        dst[out] = code[0];
        dst[out + 1] = code[1];
        dst[out + 2] = code[2];
        out += 3;
    }
    return 0;
}

}  // extern "C"
