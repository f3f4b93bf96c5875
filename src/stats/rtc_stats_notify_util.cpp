// Stream label and mixed-stream user ids of the statistics notifies.
#include "stats/rtc_stats_notify_util.h"

#include <string.h>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace rtc_stats {

// Only the first dash splits, so a user id may hold dashes itself: "77-u-5" has len 6, rest is 6 -
// 3 = 3 and userId becomes "u-5".
void UserIdOfLabel(const char *label, size_t labelSize, char *userId, size_t size, const char *copyFailure)
{
    const size_t len = strnlen(label, labelSize);
    const char *dash = static_cast<const char *>(memchr(label, '-', len));
    userId[0] = '\0';
    if (dash == nullptr) {
        return;
    }
    const char *from = dash + 1;
    const size_t rest = len - static_cast<size_t>(from - label);
    // Capping at size - 1 cuts a long id instead of failing; size must be at least 1.
    const int ret = strncpy_s(userId, size, from, rest < size - 1 ? rest : size - 1);
    if (ret != 0) {
        // copyFailure serves as the format string and receives ret, so it needs one int
        // conversion.
        RTC_LOG_ERR(copyFailure, ret);
        userId[0] = '\0';
    }
}

void ReplaceMixedUserId(char *userId, size_t size, const char *voiceActivatedUserId, size_t voiceSize)
{
    if (voiceActivatedUserId[0] == '\0' || strcmp(userId, "0") != 0) {
        return;
    }
    // Unlike the label copy, an id too long for userId fails here and isn't cut.
    const int ret = strncpy_s(userId, size, voiceActivatedUserId, strnlen(voiceActivatedUserId, voiceSize - 1));
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
    RTC_LOG_DBG("RtcServiceVideoStatNotify voice activated userId");
}

}  // namespace rtc_stats
