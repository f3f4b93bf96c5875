/* The skeleton of a stream producer: a zeroed heap record, its head and
 * the room's addresses, one slot filled per entry, the post by pointer;
 * the record is freed on every failure before the post. And the matching
 * encoder call. C++ only; service main thread. */
#ifndef DODADA_STATS_RTC_STATS_STREAM_PRODUCER_H
#define DODADA_STATS_RTC_STATS_STREAM_PRODUCER_H

#include <stddef.h>
#include <stdint.h>

#include "stats/rtc_stats_quality_record.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace rtc_stats {

template <typename Record>
constexpr uint32_t SlotCapacity()
{
    return static_cast<uint32_t>(sizeof(Record::slots) / sizeof(Record::slots[0]));
}

/* fill(slot, index, addrs) copies entry index into its slot. */
template <typename Record, typename Fill>
uint32_t PostStreamRecord(uint32_t trackId, uint16_t eventCode, uint64_t timeMs, uint32_t count, Fill fill)
{
    auto *record = static_cast<Record *>(KAVO_MALLOC_ZERO(sizeof(Record)));
    if (record == nullptr) {
        RTC_LOG_ERR("malloc record of track id:%u failed!", trackId);
        return 1;
    }
    RtcStatsRoomAddrs addrs{};
    if (rtcStatsStreamRecordBegin(&record->head, eventCode, timeMs, &addrs) != 0) {
        KAVO_FREE(record);
        return 1;
    }
    record->count = count;
    const uint32_t slots = count < SlotCapacity<Record>() ? count : SlotCapacity<Record>();
    for (uint32_t i = 0; i < slots; ++i) {
        fill(&record->slots[i], i, addrs);
    }
    return rtcStatsPostStreamRecord(trackId, record);
}

template <typename Record>
char *EncodeStreamRecord(void *record, const char *nullName, const RtcStatsField *rows, uint32_t rowCount)
{
    return rtcStatsEncodeStreamRecord(record, nullName, offsetof(Record, count), offsetof(Record, slots),
                                      sizeof(Record::slots[0]), SlotCapacity<Record>(), rows, rowCount);
}

}  // namespace rtc_stats

#endif
