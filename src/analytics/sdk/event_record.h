// One analytics event, as the event store keeps it (one row of the table
// "event").
#ifndef DODADA_ANALYTICS_SDK_EVENT_RECORD_H
#define DODADA_ANALYTICS_SDK_EVENT_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

namespace keenstat::detail {

struct EventRecord {
    int64_t id = 0;           // assigned by the store; the key of removal
    std::string serviceTag;   // selection key of reads and counts
    std::string eventName;
    int64_t eventType = 0;    // keenstat::EventType value; selection key
    std::string eventTime;    // decimal milliseconds, as text
    std::string eventData;    // the properties as JSON text
};

using EventRecords = std::vector<EventRecord>;

}  // namespace keenstat::detail

#endif
