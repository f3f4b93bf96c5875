// Test helper: registers recording trace callbacks with media control for
// the lifetime of the object and restores "no callbacks" afterwards. The
// callbacks take over the texts they are given, as the service's do.
// Header only.
#ifndef DODADA_TESTS_COMMON_MEDIA_TRACE_RECORDER_H
#define DODADA_TESTS_COMMON_MEDIA_TRACE_RECORDER_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "media_ctrl/session/media_ctrl_service.h"

namespace dodada_test {

// Records the trace callbacks of media control as plain values a test can read at leisure. OnCall
// and OnEvent turn the raw texts into strings and append them to two static lists, which Calls and
// Events hand out as copies. The callbacks carry no object pointer, so the lists and their mutex
// belong to the process: records outlast a recorder and stay until Clear is called.
struct MediaCallTrace {
    std::string traceId;
    std::string label;
    std::optional<std::string> params;  // nullopt for a null text
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    std::optional<std::string> result;
};

struct MediaEventTrace {
    std::string traceId;
    std::string label;
    std::optional<std::string> name;
    std::optional<std::string> payload;
    uint64_t value1 = 0;
    uint64_t value2 = 0;
};

class MediaTraceRecorder {
public:
    MediaTraceRecorder() { MediaCtrlSetTraceCallbacks(&OnCall, &OnEvent); }
    ~MediaTraceRecorder() { MediaCtrlSetTraceCallbacks(nullptr, nullptr); }
    MediaTraceRecorder(const MediaTraceRecorder &) = delete;
    MediaTraceRecorder &operator=(const MediaTraceRecorder &) = delete;

    static std::vector<MediaCallTrace> Calls()
    {
        // The lock is held until the copy is made, so a callback on another thread cannot grow the
        // list meanwhile.
        std::lock_guard<std::mutex> lock(Mutex());
        return CallList();
    }
    static std::vector<MediaEventTrace> Events()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return EventList();
    }
    static void Clear()
    {
        // One lock covers both lists, so no reader sees one emptied and the other not.
        std::lock_guard<std::mutex> lock(Mutex());
        CallList().clear();
        EventList().clear();
    }

private:
    static std::mutex &Mutex()
    {
        // Function-local, so this header needs no source file to define it.
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<MediaCallTrace> &CallList()
    {
        static std::vector<MediaCallTrace> calls;
        return calls;
    }
    static std::vector<MediaEventTrace> &EventList()
    {
        static std::vector<MediaEventTrace> events;
        return events;
    }
    static uint32_t OnCall(const char *traceId, const char *label, char *params, uint64_t startMs, uint64_t endMs,
                           char *result)
    {
        // TakeText frees params and result after copying, so neither pointer may be used below.
        // This happens before the lock, which then covers the append alone.
        MediaCallTrace trace{traceId, label, TakeText(params), startMs, endMs, TakeText(result)};
        std::lock_guard<std::mutex> lock(Mutex());
        CallList().push_back(std::move(trace));
        return 0;
    }
    // Takes the payload text; the name text stays the caller's.
    static uint32_t OnEvent(const char *traceId, const char *label, char *name, char *payload, uint64_t value1,
                            uint64_t value2)
    {
        MediaEventTrace trace{traceId, label, name != nullptr ? std::optional<std::string>(name) : std::nullopt,
                              TakeText(payload), value1, value2};
        std::lock_guard<std::mutex> lock(Mutex());
        EventList().push_back(std::move(trace));
        return 0;
    }
};

}  // namespace dodada_test

#endif
