// The call tests' log check (call_output::ErrorLines) on a client's log
// folder made here: it finds the error lines of the service logs and of the
// video engine's files, the rotated ones too, and nothing else.
#include "call_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace {

TEST(CallOutput, ErrorLinesReadEveryLogAndItsRotatedFiles)
{
    dodada_test::TempDir dir("call_output");
    const std::string session = dir.Join("session");
    std::filesystem::create_directories(session);
    std::filesystem::create_directories(dir.Join("oldlog"));
    struct File {
        std::string path;
        std::string text;
    };
    const std::vector<File> files = {
        {session + "/rtc_media.log",
         "[2026-12-29 19:00:00.000][P:1/T:2][Inf][video][a.cpp:1 F]fine\n"
         "[2026-12-29 19:00:00.000][P:1/T:2][Err][video][a.cpp:2 F]one\n"},
        {session + "/rtc_media_2.log", "[2026-12-29 19:00:00.000][P:1/T:2][Err][video][a.cpp:3 F]two\n"},
        {dir.Join("oldlog") + "/rtc_service.log", "[2026-12-29 19:00:00.000][P:1/T:2][Err][rtc][b.cpp:4 G]three\n"},
        {session + "/vme_v_log_error.txt",
         "W:12-29 19:00:00.000 t:0x1 <c.cpp:5::H>a warning\nE:12-29 19:00:00.000 t:0x1 <c.cpp:6::H>four\n"},
        {session + "/vme_v_log_error.txt.bak_20261229_190000", "E:12-29 18:59:00.000 t:0x1 <c.cpp:7::H>five\n"},
        {session + "/vme_v_log_vrtp.txt",
         "W:12-29 19:00:00.000 t:0x1 <vie_connection.cpp:37::VME_VrtpLog>vrtp_log:Info 2026 [vrtp::A 1]fine\n"
         "W:12-29 19:00:00.000 t:0x1 <vie_connection.cpp:37::VME_VrtpLog>vrtp_log:Error 2026 [vrtp::B 2]six\n"},
        // Not a log the check reads: the audio engine's files have their own.
        {session + "/VME_Stream.txt", "E: not read\n"},
        {session + "/notes.txt", "[Err] E: not read\n"},
    };
    for (const File &file : files) {
        ASSERT_TRUE(dodada_test::WriteFileText(file.path, file.text)) << file.path;
    }
    std::vector<std::string> found = call_output::ErrorLines(dir.Path());
    std::vector<std::string> words;
    for (const std::string &line : found) {
        words.push_back(line.substr(line.find_last_of("]>") + 1));
    }
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"five", "four", "one", "six", "three", "two"}));
}

}  // namespace
