// Test helper: reads a zip archive back through the Info-ZIP tools (unzip
// -t, zipinfo -T, unzip -p), independently of the code that wrote it.
#ifndef DODADA_TESTS_COMMON_ZIP_READER_H
#define DODADA_TESTS_COMMON_ZIP_READER_H

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dodada_test {

// A text quoted for the shell.
inline std::string ShellQuote(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Standard output of a command; *ok tells whether it exited with 0.
inline std::string RunCommand(const std::string &command, bool *ok)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        out.append(buf, n);
    }
    const int status = pclose(pipe);
    *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

struct ZipEntryInfo {
    uint64_t size = 0;
    std::string time; // "yyyymmdd.hhmmss", local time as stored
};

// "unzip -t": every entry's data and CRC check out.
inline bool ZipTestsClean(const std::string &zip)
{
    bool ok = false;
    RunCommand("unzip -tq " + ShellQuote(zip) + " 2>&1", &ok);
    return ok;
}

// Entry name -> size and time, from "zipinfo -T"; empty when unreadable.
inline std::map<std::string, ZipEntryInfo> ZipEntries(const std::string &zip)
{
    std::map<std::string, ZipEntryInfo> entries;
    bool ok = false;
    const std::string text = RunCommand("zipinfo -T " + ShellQuote(zip) + " 2>/dev/null", &ok);
    if (!ok) {
        return entries;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // permissions version os size type method time name
        std::istringstream fields(line);
        std::string perm, version, os, type, method, time, name;
        uint64_t size = 0;
        if (!(fields >> perm >> version >> os >> size >> type >> method >> time) || time.size() != 15 ||
            time[8] != '.') {
            continue;
        }
        std::getline(fields, name);
        name.erase(0, name.find_first_not_of(' '));
        entries[name] = ZipEntryInfo{size, time};
    }
    return entries;
}

// One entry's content through "unzip -p".
inline std::string ZipEntryData(const std::string &zip, const std::string &name)
{
    bool ok = false;
    return RunCommand("unzip -p " + ShellQuote(zip) + " " + ShellQuote(name) + " 2>/dev/null", &ok);
}

}  // namespace dodada_test

#endif
