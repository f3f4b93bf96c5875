// Test helper for the media event handlers: records every report media
// control makes through the service notify callback (type, room handle,
// value, a copy of the data, the reporting thread), and optionally passes
// it on to another callback. Installed as media control's service notify
// callback for the lifetime of the object (one at a time); thread-safe.
#ifndef DODADA_TESTS_MEDIA_CTRL_SERVICE_NOTIFY_RECORDER_H
#define DODADA_TESTS_MEDIA_CTRL_SERVICE_NOTIFY_RECORDER_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "support/kavo_mem.h"

namespace dodada_test {

struct ServiceReport {
    uint32_t type = 0;
    int32_t handle = 0;
    uint32_t value = 0;
    uint32_t length = 0;
    bool hasData = false;
    std::vector<uint8_t> data;  // the reported bytes (length of them)
    std::thread::id thread;
    std::string json;  // report 0: the watch-response text

    template <typename T>
    T As() const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        std::memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
        return value;
    }
    std::string Text() const { return data.empty() ? std::string() : std::string(reinterpret_cast<const char *>(data.data())); }
};

class ServiceNotifyRecorder {
public:
    // next: called after recording (the service's own callback), or none.
    explicit ServiceNotifyRecorder(MediaCtrlServiceNotifyFunc next = nullptr)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = this;
        next_ = next;
        MediaCtrlSetServiceNotifyCallback(&Record);
    }
    ~ServiceNotifyRecorder()
    {
        MediaCtrlSetServiceNotifyCallback(nullptr);
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = nullptr;
    }
    ServiceNotifyRecorder(const ServiceNotifyRecorder &) = delete;
    ServiceNotifyRecorder &operator=(const ServiceNotifyRecorder &) = delete;

    std::vector<ServiceReport> Reports() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return reports_;
    }
    std::vector<ServiceReport> Reports(uint32_t type) const
    {
        std::vector<ServiceReport> found;
        for (const ServiceReport &r : Reports()) {
            if (r.type == type) {
                found.push_back(r);
            }
        }
        return found;
    }
    std::vector<uint32_t> Types() const
    {
        std::vector<uint32_t> types;
        for (const ServiceReport &r : Reports()) {
            types.push_back(r.type);
        }
        return types;
    }
    bool WaitCount(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const
    {
        std::unique_lock<std::mutex> lock(Mutex());
        return changed_.wait_for(lock, limit, [&] { return reports_.size() >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        reports_.clear();
    }

    // Reports 0, 2 and 21 hand a JSON text over: the recorder keeps a copy
    // and frees the text, as the receiving service handler does, unless it
    // passes the report on.
    static uint32_t Record(uint32_t type, int32_t handle, uint32_t value, void *data, uint32_t length)
    {
        MediaCtrlServiceNotifyFunc next = nullptr;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            ServiceNotifyRecorder *self = Current();
            if (self == nullptr) {
                return 0;
            }
            ServiceReport report;
            report.type = type;
            report.handle = handle;
            report.value = value;
            report.length = length;
            report.hasData = data != nullptr;
            if (data != nullptr) {
                const auto *bytes = static_cast<const uint8_t *>(data);
                report.data.assign(bytes, bytes + length);
            }
            report.thread = std::this_thread::get_id();
            next = self->next_;
            if (type == MEDIA_CTRL_NTF_WATCH_RSP && data != nullptr) {
                char *text = static_cast<MediaCtrlWatchRspInfo *>(data)->json;
                report.json = text == nullptr ? "" : text;
                if (next == nullptr) {
                    KAVO_FREE(text);
                }
            } else if ((type == MEDIA_CTRL_NTF_SEND_WATCH || type == MEDIA_CTRL_NTF_VIDEO_UP_STREAMS) &&
                       next == nullptr) {
                KAVO_FREE(data);
            }
            self->reports_.push_back(std::move(report));
            self->changed_.notify_all();
        }
        return next != nullptr ? next(type, handle, value, data, length) : 0;
    }

private:
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static ServiceNotifyRecorder *&Current()
    {
        static ServiceNotifyRecorder *current = nullptr;
        return current;
    }

    mutable std::condition_variable changed_;
    std::vector<ServiceReport> reports_;
    MediaCtrlServiceNotifyFunc next_ = nullptr;
};

}  // namespace dodada_test

#endif
