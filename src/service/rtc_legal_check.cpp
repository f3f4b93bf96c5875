// Character rules of ids and texts given by the application.
#include "service/rtc_legal_check.h"

#include <cstring>

#include "support/rtc_log.h"

namespace {

constexpr const char kSpecialBasic[] = "-:;<=.>?@[]^_{}|~,";
constexpr const char kSpecialExtended[] = "!#$%&()+-:;<=.>?@[]^_{}|~,";
static_assert(sizeof(kSpecialBasic) - 1 == 18, "18 basic special characters");
static_assert(sizeof(kSpecialExtended) - 1 == 26, "26 extended special characters");

// ASCII digit or letter; bytes of 128 and above never are.
bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint32_t TextLength(const char *text)
{
    return text == nullptr ? 0 : (uint32_t)strlen(text);
}

}  // namespace

extern "C" {

uint32_t RtcServiceIsLegalUserId(const char *userId)
{
    const uint32_t len = TextLength(userId);
    if (len == 0 || len > RTC_LEGAL_ID_MAX_LEN) {
        RTC_LOG_ERR("invalid userId lenght [%u]", len);
        return 0;
    }
    for (uint32_t i = 0; i < len; ++i) {
        const char c = userId[i];
        if (!IsAlnum(c) && c != '-' && c != '_' && c != '.') {
            RTC_LOG_ERR("invalid userId[%u] = %c", i, c);
            return 0;
        }
    }
    return 1;
}

uint32_t RtcServiceIsLegalRoomId(const char *roomId)
{
    const uint32_t len = TextLength(roomId);
    if (len == 0 || len > RTC_LEGAL_ID_MAX_LEN) {
        RTC_LOG_ERR("param error, roomId:%p, roomId Lenght:%u", (const void *)roomId, len);
        return 0;
    }
    for (uint32_t i = 0; i < len; ++i) {
        const char c = roomId[i];
        if (!IsAlnum(c) && c != '-' && c != '_') {
            RTC_LOG_ERR("invalid roomId[%u]=%c", i, c);
            return 0;
        }
    }
    return 1;
}

uint32_t RtcServiceIsLegalSpecialChar(char c, uint32_t kind)
{
    const char *set = nullptr;
    if (kind == RTC_LEGAL_SPECIAL_BASIC) {
        set = kSpecialBasic;
    } else if (kind == RTC_LEGAL_SPECIAL_EXTENDED) {
        set = kSpecialExtended;
    } else {
        return 0;
    }
    return (c != '\0' && strchr(set, c) != nullptr) ? 1 : 0;
}

uint32_t RtcServiceIsLegalString(const char *str, uint32_t size, uint32_t kind)
{
    if (str == nullptr || size == 0) {
        RTC_LOG_ERR("param error, str:%p, strSize:%u", (const void *)str, size);
        return 0;
    }
    for (uint32_t i = 0; i < size && str[i] != '\0'; ++i) {
        const char c = str[i];
        if (!IsAlnum(c) && RtcServiceIsLegalSpecialChar(c, kind) == 0) {
            RTC_LOG_ERR("i:%u, str:%c", i, c);
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
