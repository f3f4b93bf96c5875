// Trace lines a module writes through its printf-style trace callback (the
// bandwidth estimator's, the network adaptation's), formatted and kept for
// the test to search. One list per test program, safe across threads.
#ifndef DODADA_TESTS_VIDEO_ENGINE_MODULE_TRACE_LINES_H
#define DODADA_TESTS_VIDEO_ENGINE_MODULE_TRACE_LINES_H

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace vme_test {

class ModuleTraceLines {
public:
    // Matches the modules' trace callback type.
    static void Capture(const char *, int, const char *, int, int, int, const char *format, ...)
    {
        char line[1024];
        va_list args;
        va_start(args, format);
        (void)vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(Mutex());
        Lines().emplace_back(line);
    }

    static void Clear()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Lines().clear();
    }

    // The lines holding the text, in the order they were written.
    static std::vector<std::string> With(const std::string &needle)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        std::vector<std::string> found;
        for (const std::string &line : Lines()) {
            if (line.find(needle) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

}  // namespace vme_test

#endif
