// Test helper: holds a trace reference for its lifetime with capturing trace,
// key-log and report callbacks installed, and waits for lines.
#ifndef DODADA_TESTS_VIDEO_ENGINE_TRACE_CAPTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_TRACE_CAPTURE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "video_engine/common/trace.h"

namespace vme_test {

// Captures what the engine's trace delivers so that tests can inspect it. One object takes a trace
// reference, registers itself for three kinds of callback and copies each delivery into vectors
// guarded by one mutex. The accessors hand out copies, so a test can walk a result while the
// trace's writer thread keeps delivering. A test that depends on queued lines calls Flush before
// it reads, because those lines arrive on that other thread.
struct CapturedLine {
    int kind;
    int level;
    std::string text;  // as delivered, with its line feed
    int length;
    // 1 for a line the writer thread took from the queue, 0 for one delivered inside the tracing
    // call itself.
    int queued;
};

struct KeyLogLine {
    int type;
    std::string text;
};

class TraceCapture : public vme_engine::TraceCallback,
                     public vme_engine::TraceKeyLogCB,
                     public vme_engine::TraceReportCallback {
public:
    explicit TraceCapture(int filter = 4)
    {
        // The reference has to come first: without a trace the callback setters return -1 and
        // nothing would be captured.
        vme_engine::Trace::CreateTrace();
        vme_engine::Trace::SetLevelFilter(filter);
        vme_engine::Trace::SetTraceCallback(this);
        vme_engine::Trace::SetTraceKeyLogCallback(this);
        vme_engine::Trace::SetTraceReportCallback(this);
    }
    ~TraceCapture() override
    {
        // The callbacks are cleared while the reference is still held, because the setters fail
        // once the trace is gone, and another holder could otherwise keep the trace alive with a
        // pointer to this object.
        vme_engine::Trace::SetTraceCallback(nullptr);
        vme_engine::Trace::SetTraceKeyLogCallback(nullptr);
        vme_engine::Trace::SetTraceReportCallback(nullptr);
        vme_engine::Trace::SetLevelFilter(0);
        vme_engine::Trace::ReturnTrace();
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    void Print(int kind, int level, char *text, int length, int queued) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Copies exactly length characters, so the stored line does not depend on the caller's
        // buffer after the return.
        lines_.push_back({kind, level, std::string(text, static_cast<size_t>(length)), length, queued});
        changed_.notify_all();
    }
    void KeyLog(int type, const char *text) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        keyLog_.push_back({type, text});
    }
    void Report(const char *tag, const char *text) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Tag and text are joined into one string, e.g. "LOG_MSG_TAG|plain".
        reports_.emplace_back(std::string(tag) + "|" + text);
    }

    std::vector<CapturedLine> Lines() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    std::vector<KeyLogLine> KeyLogs() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return keyLog_;
    }
    std::vector<std::string> Reports() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return reports_;
    }
    // Forgets what has arrived so far; a line still in the queue shows up afterwards, so call
    // Flush first when older lines must not appear. The sentinel counter is left running.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.clear();
        keyLog_.clear();
        reports_.clear();
    }
    // Lines whose text contains piece.
    std::vector<CapturedLine> Matching(const std::string &piece) const
    {
        std::vector<CapturedLine> found;
        // Lines() returns a copy, so the mutex is not held during the search.
        for (const CapturedLine &line : Lines()) {
            if (line.text.find(piece) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Waits (up to 5 s) until a delivered line satisfies the predicate.
    bool WaitFor(const std::function<bool(const CapturedLine &)> &predicate)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate runs with mutex_ held and must not call Lines() or another locking member.
        // Each wake-up scans from the first line, so a line that arrived before the call counts
        // too.
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const CapturedLine &line : lines_) {
                if (predicate(line)) {
                    return true;
                }
            }
            return false;
        });
    }

    // Every line queued before the call has been delivered afterwards: a
    // queued sentinel line goes behind them and is waited for. The filter is
    // opened for the sentinel only.
    // Waits (bounded) until a delivered line contains text.
    bool WaitForText(const std::string &text)
    {
        return WaitFor([&](const CapturedLine &line) { return line.text.find(text) != std::string::npos; });
    }
    bool Flush()
    {
        int32_t filter = 0;
        vme_engine::Trace::GetLevelFilter(filter);
        // A new number for each flush: an earlier sentinel may still be in lines_ and would end
        // the wait too soon.
        const std::string sentinel = "flush-sentinel-" + std::to_string(++flushes_);
        vme_engine::Trace::SetLevelFilter(4);
        vme_engine::Trace::Add("flush", 0, "Flush", vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "%s",
                               sentinel.c_str());
        vme_engine::Trace::SetLevelFilter(filter);
        return WaitFor([&](const CapturedLine &line) {
            // Only the queued copy proves that the writer has got past the lines ahead of it.
            return line.queued == 1 && line.text.find(sentinel) != std::string::npos;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CapturedLine> lines_;
    std::vector<KeyLogLine> keyLog_;
    std::vector<std::string> reports_;
    std::atomic<int> flushes_{0};
};

}  // namespace vme_test

#endif
