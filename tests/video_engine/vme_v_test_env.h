// Test helper for the video API: a temporary log folder, init records for
// it, file reading, and the check that the engine is fully down afterwards.
#ifndef DODADA_TESTS_VIDEO_ENGINE_VME_V_TEST_ENV_H
#define DODADA_TESTS_VIDEO_ENGINE_VME_V_TEST_ENV_H

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>

#include "fake_video_core.h"
#include "common/process_threads.h"
#include "video_engine/api/vme_v_api.h"
#include "video_engine/api/vme_v_engine_state.h"

namespace vme_test {

// Gives the video engine tests a private log folder, init records that point to it, text helpers
// for the log files, and a shutdown that leaves no init count behind. A test makes a TempFolder,
// builds its record from the folder's path and calls ExitCompletely before the folder goes away.
inline std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline size_t CountOf(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    // Continues behind each match, so overlaps aren't counted: "aa" is found once in "aaa". The
    // piece needs at least one character for the search to advance.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

class TempFolder {
public:
    TempFolder()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vme_v_test_XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Gives the owner full rights back first, so a folder that a test made read-only can still
        // be emptied. The error_code forms keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &Path() const
    {
        return path_;
    }
    std::string File(const std::string &name) const
    {
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

inline VME_V_ENGINE_INIT_PARAMS InitRecord(const std::string &folder, uint32_t level = 4, uint32_t size = 0)
{
    VME_V_ENGINE_INIT_PARAMS record;
    memset(&record, 0, sizeof(record));
    record.eLogLevel = level;
    record.uiLogSize = size;
    // Copies one byte less than the field holds; the memset above supplies the terminator even for
    // a path that is cut short.
    strncpy(record.szLogPath, folder.c_str(), sizeof(record.szLogPath) - 1);
    return record;
}

// Exits until the engine is down and the init count is 0.
inline void ExitCompletely()
{
    for (int tries = 0; tries < 100 && (VmeVEngineInited().load() != 0 || VmeVInitCount().load() > 0); ++tries) {
        if (VME_V_Engine_Exit() == VME_V_ERR_NOT_INITED) {
            // The engine is down but the count is still above 0, so it is cleared by hand and the
            // loop can end.
            VmeVInitCount().store(0);
        }
    }
}

}  // namespace vme_test

#endif
