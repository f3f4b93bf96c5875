// Test helper: collects the RTP stack's log lines (its callback is a plain
// function, so the lines go to one process-wide list).
#ifndef DODADA_TESTS_VRTP_VRTP_TEST_LOG_H
#define DODADA_TESTS_VRTP_VRTP_TEST_LOG_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vrtp/interface/vrtp_interface.h"

namespace vrtp_test {

class TestLog {
public:
    static TestLog &Get()
    {
        static TestLog log;
        return log;
    }
    static void Callback(const char *text, uint32_t length)
    {
        TestLog &log = Get();
        std::lock_guard<std::mutex> hold(log.m_mutex);
        log.m_lines.emplace_back(text, length);
    }
    // Init with this log at the given level (and, when given, the
    // allocator pair).
    static void Install(VrtpLogLevel level, VrtpMallocFunc mallocFunc = nullptr, VrtpFreeFunc freeFunc = nullptr)
    {
        Get().Clear();
        VrtpInitParams params{&TestLog::Callback, level, mallocFunc, freeFunc};
        (void)VrtpConnection::Init(params);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string &piece)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (const std::string &line : m_lines) {
            if (line.find(piece) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Lines that contain the piece.
    size_t Count(const std::string &piece)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        size_t count = 0;
        for (const std::string &line : m_lines) {
            count += line.find(piece) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace vrtp_test

#endif
