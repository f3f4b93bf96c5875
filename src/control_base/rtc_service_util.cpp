// Trace names of API calls, rounding and hex encoding.
#include "control_base/rtc_service_util.h"

#include <cstring>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Capacity of the text a value is rounded through.
constexpr size_t kRoundTextLen = 20;

}  // namespace

extern "C" {

void RtcFunctionName(char *dest, uint32_t size, const char *direction, const char *apiName)
{
    if (dest == nullptr || size == 0) {
        return;
    }
    // A null part prints as nothing: a null apiName with direction "APP^SDK" gives
    // "API^C#^APP^SDK". The count of size - 1 leaves room for the terminator.
    const int ret = snprintf_s(dest, size, size - 1, "API^C#%s^%s", apiName == nullptr ? "" : apiName,
                               direction == nullptr ? "" : direction);
    if (ret < 0) {
        RTC_LOG_WARN("RTC_INFOLOG_SPRINT_FAIL ret = %d", ret);
    }
}

// The decimal print does the rounding, and its text is then read back as a double: 3.14159 at 2
// decimals becomes "3.14", then 3.14.
double RtcDoubleRound(uint32_t decimals, double value)
{
    char text[kRoundTextLen] = {0};
    int ret = snprintf_s(text, sizeof(text), sizeof(text) - 1, "%.*lf", (int)decimals, value);
    if (ret < 0) {
        RTC_LOG_WARN("RTC_INFOLOG_SPRINT_FAIL ret = %d", ret);
    }
    double result = 0;
    ret = sscanf_s(text, "%lf", &result);
    if (ret < 1) {
        RTC_LOG_WARN("RTC_INFOLOG_SPRINT_FAIL ret = %d", ret);
        return 0;
    }
    return result;
}

uint32_t RtcStringToHex(const char *text, char *dest, uint32_t size)
{
    if (text == nullptr || dest == nullptr) {
        return 1;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t len = strlen(text);
    // Two digits per byte and one terminator: "abc" needs 7. Checked before the first write, so a
    // refused call leaves dest untouched.
    if ((size_t)size < 2 * len + 1) {
        RTC_LOG_ERR("dst len is not enough");
        return 1;
    }
    for (size_t i = 0; i < len; ++i) {
        // Where char is signed, a byte from 0x80 up would give a negative table index without this
        // cast. 'K' (0x4B) gives "4b".
        const auto byte = (unsigned char)text[i];
        dest[2 * i] = kDigits[byte >> 4];
        dest[2 * i + 1] = kDigits[byte & 0x0F];
    }
    dest[2 * len] = '\0';
    return 0;
}

}  // extern "C"
