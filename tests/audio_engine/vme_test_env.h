// Test helper: the engine log writes into a fresh temporary folder (set as
// the documents folder and as the log folder) with the log switched on.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_TEST_ENV_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_TEST_ENV_H

#include <sstream>
#include <string>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "common/temp_dir.h"

namespace vme_test {

class LogFolder {
public:
    LogFolder() : dir_("vme_log")
    {
        VME_OS_SetDocumentsFolder(dir_.Path().c_str());
        VME_Log_SetStatus(1);
    }
    ~LogFolder()
    {
        VME_Log_UnInit();
        VME_Log_SetStatus(0);
        VME_OS_SetDocumentsFolder(nullptr);
    }
    LogFolder(const LogFolder &) = delete;
    LogFolder &operator=(const LogFolder &) = delete;

    const std::string &Path() const { return dir_.Path(); }
    // Content of a slot's file ("VME_MediaEngine" ...), "" when absent.
    std::string Slot(const std::string &name) const { return dodada_test::ReadFileText(dir_.Join(name + ".txt")); }

private:
    dodada_test::TempDir dir_;
};

// The level of the first line of a log file holding text, -1 when there is
// none.
inline int LevelOfLine(const std::string &file, const std::string &text)
{
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t level = line.find("(level ");
        if (line.find(text) != std::string::npos && level != std::string::npos) {
            return line[level + 7] - '0';
        }
    }
    return -1;
}

}  // namespace vme_test

#endif
