// Helpers of the analytics tests: running the independent readers (sqlite3,
// openssl) and reading back what the SDK wrote to the framework log.
#ifndef DODADA_TESTS_ANALYTICS_ANALYTICS_TEST_UTIL_H
#define DODADA_TESTS_ANALYTICS_ANALYTICS_TEST_UTIL_H

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analytics/framework/fw_logger.h"
#include "common/temp_dir.h"

namespace analytics_test {

inline std::string ShellQuote(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

struct CommandResult {
    bool ok = false;
    std::string out;
};

// Runs a shell command (stderr kept apart) and collects its standard output.
inline CommandResult Run(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        result.out.append(buf, n);
    }
    const int status = pclose(pipe);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The process-wide framework logger, started once at level 3 into a file of
// its own; a tap reads the lines written since it was made.
class LogTap {
public:
    LogTap() : start_(Text().size()) {}

    static const std::string &Path()
    {
        static dodada_test::TempDir dir("analytics_log");
        static const std::string path = [] {
            auto &logger = framework::LoggerImpl::GetInstance();
            logger.SetLogPath(dir.Path() + "/");
            logger.SetLogName("sdk.log");
            logger.SetLogSize(1 << 20);
            logger.SetLogLevel(3);
            logger.Start();
            return dir.Path() + "/sdk.log";
        }();
        return path;
    }

    static std::string Text() { return dodada_test::ReadFileText(Path()); }

    // The lines (without their carriage returns) written since the tap.
    std::vector<std::string> Lines() const
    {
        const std::string text = Text();
        std::vector<std::string> lines;
        std::string line;
        for (size_t i = start_; i < text.size(); ++i) {
            if (text[i] == '\r') {
                lines.push_back(line);
                line.clear();
            } else {
                line += text[i];
            }
        }
        return lines;
    }

    bool Contains(const std::string &piece) const { return Count(piece) > 0; }

    size_t Count(const std::string &piece) const
    {
        size_t n = 0;
        for (const std::string &line : Lines()) {
            n += line.find(piece) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    size_t start_;
};

}  // namespace analytics_test

#endif
