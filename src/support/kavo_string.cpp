/*
 * Thin C-callable wrappers over the C library's string, number-parsing and character-case
 * functions, plus formatting of numbers into buffers the caller supplies. Most calls pass straight
 * through, so the C library's preconditions apply to them unchanged. The formatting functions
 * check the buffer before writing, and no state is kept between calls.
 */
#include "support/kavo_string.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "support/securec.h"

namespace {

// Room the number-to-text functions write into at most.
constexpr size_t kIntTextMax = 10;
// Octal needs the most room: 4294967295 is 37777777777, 11 digits plus the terminator.
constexpr size_t kBaseTextRoom = 12;

}  // namespace

extern "C" {

size_t KAVO_StrLen(const char *text)
{
    return text == nullptr ? 0 : strlen(text);
}

int32_t KAVO_StrCmp(const char *a, const char *b)
{
    return strcmp(a, b);
}

int32_t KAVO_StrNCmp(const char *a, const char *b, size_t count)
{
    return strncmp(a, b, count);
}

int32_t KAVO_StrCaseCmp(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int32_t KAVO_StrNCaseCmp(const char *a, const char *b, size_t count)
{
    return strncasecmp(a, b, count);
}

char *KAVO_StrStr(const char *text, const char *pattern)
{
    // strstr alone would report an empty pattern as found at the start of text; here it counts as
    // not found.
    if (text == nullptr || pattern == nullptr || pattern[0] == '\0') {
        return nullptr;
    }
    return const_cast<char *>(strstr(text, pattern));
}

char *KAVO_StrChr(const char *text, int32_t ch)
{
    return const_cast<char *>(strchr(text, ch));
}

char *KAVO_StrRChr(const char *text, int32_t ch)
{
    return const_cast<char *>(strrchr(text, ch));
}

char *KAVO_StrDup(const char *text)
{
    return strdup(text);
}

long KAVO_StrToL(const char *text, char **end, int32_t base)
{
    return strtol(text, end, base);
}

unsigned long KAVO_StrToUL(const char *text, char **end, int32_t base)
{
    return strtoul(text, end, base);
}

int32_t KAVO_StrToInt(const char *text, int32_t *value)
{
    // strtol leaves the error number alone on success, so it is cleared first to keep an old
    // ERANGE from being taken for this call's. "0x1F" stores 31 and "010" stores 8; "12abc" stores
    // 12, since text after the digits is accepted. On failure *value is not written.
    char *end = nullptr;
    errno = 0;
    long converted = strtol(text, &end, 0);
    // A value the 32-bit out parameter cannot hold is a range error too.
    if (errno == ERANGE || end == text || converted > INT32_MAX || converted < INT32_MIN) {
        errno = 0;
        return 1;
    }
    *value = static_cast<int32_t>(converted);
    return 0;
}

int32_t KAVO_Atoi(const char *text)
{
    // Text without digits gives 0, just like "0"; KAVO_StrToInt tells the two apart.
    return atoi(text);
}

float KAVO_Atof(const char *text)
{
    return static_cast<float>(atof(text));
}

int32_t KAVO_ToLower(int32_t ch)
{
    // As with tolower, ch must be EOF or fit an unsigned char, so a negative plain char has to be
    // converted first.
    return tolower(ch);
}

int32_t KAVO_ToUpper(int32_t ch)
{
    return toupper(ch);
}

char *KAVO_IntToStr(uint32_t value, char *buffer, uint32_t size)
{
    // Ten characters and the terminator need 11 bytes. The value is printed as signed, so
    // 4294967295 becomes "-1".
    if (buffer == nullptr || size <= kIntTextMax) {
        return nullptr;
    }
    (void)snprintf_s(buffer, size, kIntTextMax, "%d", static_cast<int32_t>(value));
    return buffer;
}

char *KAVO_FloatToStr(char *buffer, uint32_t size, float value)
{
    if (buffer == nullptr || size <= kIntTextMax) {
        return nullptr;
    }
    (void)snprintf_s(buffer, size, kIntTextMax, "%f", static_cast<double>(value));
    return buffer;
}

int32_t KAVO_UIntToStrBase(char *buffer, uint32_t size, uint32_t value, uint32_t base)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    // Never more than the caller's size. With size 3 the room is 3 and two characters fit: 255 in
    // base 16 gives "ff" and returns 2.
    size_t room = size < kBaseTextRoom ? size : kBaseTextRoom;
    int ret;
    if (base == 8) {
        ret = snprintf_s(buffer, room, room - 1, "%o", value);
    } else if (base == 16) {
        ret = snprintf_s(buffer, room, room - 1, "%x", value);
    } else {
        ret = snprintf_s(buffer, room, room - 1, "%u", value);
    }
    return ret < 0 ? -1 : ret;
}

}  // extern "C"
