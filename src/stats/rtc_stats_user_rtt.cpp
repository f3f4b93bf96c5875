// The round trip to each remote user, from the audio statistics, for the
// video statistics.
#include "stats/rtc_stats_user_rtt.h"

#include <cstring>
#include <mutex>

#include "dodada/rtc_notify_bodies.h"

namespace {

struct Entry {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t rtt;
    uint64_t given;  // when it was last given, in calls
};

std::mutex g_lock;
Entry g_entries[RTC_MAX_REMOTE_AUDIO_STATS] = {};
uint64_t g_calls = 0;

bool Same(const Entry &entry, const char *userId)
{
    return entry.userId[0] != '\0' && std::strncmp(entry.userId, userId, sizeof(entry.userId)) == 0;
}

}  // namespace

extern "C" {

void RtcStatsKeepUserRtt(const char *userId, uint32_t rtt)
{
    if (userId == nullptr || userId[0] == '\0' || rtt == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Entry *slot = nullptr;
    for (Entry &entry : g_entries) {
        if (Same(entry, userId)) {
            slot = &entry;
            break;
        }
        if (slot == nullptr || entry.given < slot->given) {
            slot = &entry;  // the least recently given, or a free one (given 0)
        }
    }
    if (!Same(*slot, userId)) {
        std::strncpy(slot->userId, userId, sizeof(slot->userId) - 1);
        slot->userId[sizeof(slot->userId) - 1] = '\0';
    }
    slot->rtt = rtt;
    slot->given = ++g_calls;
}

uint32_t RtcStatsUserRtt(const char *userId)
{
    if (userId == nullptr || userId[0] == '\0') {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Entry &entry : g_entries) {
        if (Same(entry, userId)) {
            return entry.rtt;
        }
    }
    return 0;
}

void RtcStatsClearUserRtts(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::memset(g_entries, 0, sizeof(g_entries));
    g_calls = 0;
}

}  // extern "C"
