// Test helper: installs a log function that records every record for the
// lifetime of the object and restores the silent one afterwards.
#ifndef DODADA_TESTS_COMMON_LOG_CAPTURE_H
#define DODADA_TESTS_COMMON_LOG_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dodada_test {

struct LogRecord {
    std::string module;
    uint32_t level;
    std::string func;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> Records() const;
    // True when any record's text contains the given piece.
    bool Contains(const std::string &piece) const;
    // The records whose text contains the given fragment, counted without
    // copying the log (a test that polls a long log copies it each time).
    size_t Count(const std::string &fragment) const;
    void Clear();
};

}  // namespace dodada_test

#endif
