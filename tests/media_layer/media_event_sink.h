// Test helper: records the media layer's events (id, session, payload
// bytes) from any thread, and waits on a condition over them.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_EVENT_SINK_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_EVENT_SINK_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "media_layer/common/media_api.h"
#include "media_layer/common/media_events.h"

namespace media_test {

struct SinkEvent {
    uint32_t id;
    uint32_t sessionId;
    std::vector<uint8_t> payload;

    template <typename T>
    T As() const
    {
        T value{};
        std::memcpy(&value, payload.data(), std::min(sizeof(T), payload.size()));
        return value;
    }
};

class EventSink {
public:
    EventSink() { MediaSetEventCallback(&Record, this); }
    ~EventSink() { MediaSetEventCallback(nullptr, nullptr); }
    EventSink(const EventSink &) = delete;
    EventSink &operator=(const EventSink &) = delete;

    // Registers the sink the way media control does (MEDIA_SetCallback).
    void RegisterThroughInterface() { (void)MEDIA_SetCallback(&Record, this); }

    std::vector<SinkEvent> Of(uint32_t id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<SinkEvent> out;
        for (const auto &e : events_) {
            if (e.id == id) {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<SinkEvent> All() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    // Waits at most timeout until at least count events of id arrived.
    bool WaitFor(uint32_t id, size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (const auto &e : events_) {
                n += e.id == id ? 1 : 0;
            }
            return n >= count;
        });
    }

private:
    // Reads the event record (the trailing arguments are filled for some
    // events only).
    static void Record(void *context, const MediaEventRecord *record, uint32_t, void *, uint32_t)
    {
        auto *self = static_cast<EventSink *>(context);
        SinkEvent e{record->uiEventId, record->uiSessionId, {}};
        if (record->pParam != nullptr && record->uiParamLen != 0) {
            const auto *p = static_cast<const uint8_t *>(record->pParam);
            e.payload.assign(p, p + record->uiParamLen);
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->events_.push_back(std::move(e));
        }
        self->cv_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<SinkEvent> events_;
};

}  // namespace media_test

#endif
