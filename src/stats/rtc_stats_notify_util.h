/* What the statistics notifies share: the user id of a stream label, and
 * the replacement of the user id "0" (a mixed stream) by the room's
 * voice-activated user. C++ only. */
#ifndef DODADA_STATS_RTC_STATS_NOTIFY_UTIL_H
#define DODADA_STATS_RTC_STATS_NOTIFY_UTIL_H

#include <stddef.h>
#include <stdint.h>

namespace rtc_stats {

/* The text after the first '-' of a stream label "ssrc-userId" into
 * userId; empty without a '-'. copyFailure is logged when the copy fails. */
void UserIdOfLabel(const char *label, size_t labelSize, char *userId, size_t size, const char *copyFailure);

/* Replaces a remote user id "0" by the voice-activated user id (nothing
 * without one). */
void ReplaceMixedUserId(char *userId, size_t size, const char *voiceActivatedUserId, size_t voiceSize);

template <typename Entry>
void ReplaceMixedUserIds(Entry *entries, uint32_t count, const char *voiceActivatedUserId, size_t voiceSize)
{
    for (uint32_t i = 0; i < count; ++i) {
        ReplaceMixedUserId(entries[i].userId, sizeof(entries[i].userId), voiceActivatedUserId, voiceSize);
    }
}

}  // namespace rtc_stats

#endif
