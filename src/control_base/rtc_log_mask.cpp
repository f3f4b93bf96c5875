#include "control_base/rtc_log_mask.h"

#include <cstring>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Copies src into dest; a copy that fails leaves dest empty and is logged.
// Returns false when there is no destination to work on.
bool CopyOriginal(const char *src, char *dest, uint32_t size)
{
    if (dest == nullptr || size == 0) {
        return false;
    }
    if (src == nullptr || strcpy_s(dest, size, src) != 0) {
        dest[0] = '\0';
        RTC_LOG_WARN("originalStr strcpy_s fail");
    }
    return true;
}

void Stars(char *text, size_t first, size_t last)
{
    for (size_t i = first; i <= last; ++i) {
        text[i] = '*';
    }
}

// Masks text in place by the length table: short texts entirely, longer
// ones in a middle window so that only a few characters at each end stay.
void MaskByLength(char *text)
{
    const size_t n = std::strlen(text);
    if (n == 0) {
        return;
    }
    if (n <= 3) {
        Stars(text, 0, n - 1);
    } else if (n <= 5) {
        Stars(text, n - 3, n - 2);
    } else if (n <= 7) {
        Stars(text, n - 5, n - 3);
    } else if (n <= 10) {
        Stars(text, n - 6, n - 3);
    } else if (n <= 16) {
        Stars(text, 3, n - 5);
    } else if (n <= 32) {
        Stars(text, n / 2 - 4, n / 2 + 3);
    } else {
        Stars(text, n / 2 - 8, n / 2 + 7);
    }
}

}  // namespace

extern "C" {

void RtcLogStringMasking(const char *src, char *dest, uint32_t size)
{
    if (CopyOriginal(src, dest, size)) {
        MaskByLength(dest);
    }
}

void RtcLogDomainMasking(const char *src, char *dest, uint32_t size)
{
    if (!CopyOriginal(src, dest, size)) {
        return;
    }
    const size_t n = std::strlen(dest);
    const size_t suffixLen = sizeof(RTC_LOG_CLOUD_DOMAIN_SUFFIX) - 1;
    if (n >= suffixLen && std::strstr(dest, RTC_LOG_CLOUD_DOMAIN_SUFFIX) != nullptr) {
        for (size_t i = 0; i < n / 2; ++i) {
            dest[i] = '*';
        }
        return;
    }
    RtcLogStringMasking(src, dest, size);
}

}  // extern "C"
