// The call tests' log check (call_output::ErrorLines) on a client's log
// folder made here: it finds the error lines of the service logs and of the
// video engine's files, the rotated ones too, and nothing else. The check
// that each of the demo's figures carries its unit
// (call_output::CheckFigureUnits) on lines of the demo's forms.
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

TEST(CallOutput, FigureCheckFindsEachFigureWithoutItsUnit)
{
    struct Case {
        const char *name;
        std::string output;
        size_t lines;
        std::vector<std::string> withoutUnit;  // the figures flagged
    };
    const std::string remoteAudio =
        "remote audio stats call-alice2: bit rate 24 kbit/s, packet loss 5 %, delay 52 ms (round trip), jitter 40 ms, "
        "received 61234 bytes, sample rate 16000 Hz, 1 channel, level 35 dB below full scale";
    const std::vector<Case> cases = {
        {"every figure of the demo's lines named",
         remoteAudio + "\n" +
             "local audio stats: bit rate 24 kbit/s, packet loss 0 %, delay 1 ms (round trip), jitter 3 ms, sent 500 "
             "bytes, sample rate 48000 Hz, 2 channels, level 30 dB below full scale\n"
             "local video stats: 320x180 pixels, frame rate 15 frames/s, bit rate 300 kbit/s, send bit rate 320 "
             "kbit/s, estimate 400 kbit/s, packet loss 0 %, ssrc 4026531840\n"
             "remote video stats call-alice2: 320x180 pixels, frame rate 15 frames/s, bit rate 300 kbit/s, packet "
             "loss 0 %, delay 1 ms (round trip), frozen 0 ms\n"
             "users volume: total 57 of 100, call-alice2 57 of 100, call-bob 0 of 100\n"
             "first remote video of call-alice2: 320x180 pixels after 812 ms\n"
             "memory: rss 81234 kB at 123456789 us, heap 2345 kB\n",
         7,
         {}},
        {"lines that are not figure lines are not read",
         "notify RTC_NOTIFY_AUDIO_STATS (19): info 0, connection 1\nthreads left after the service stopped: 1\n", 0,
         {}},
        {"figures without their units",
         "remote video stats call-alice2: 320x180, frame rate 15, bit rate 300 kbit/s, packet loss 0, delay 1, "
         "frozen 0 ms\n"
         "users volume: total 57, call-alice2 57 of 100\n",
         2,
         {"320x180", "15", "0", "1", "57"}},
        {"a unit that does not belong to the figure's place", "local video stats: 320x180 kbit/s, ssrc 7 ms\n", 1,
         {"320x180"}},
    };
    for (const Case &c : cases) {
        const call_output::FigureCheck check = call_output::CheckFigureUnits(c.output);
        EXPECT_EQ(check.lines, c.lines) << c.name;
        std::vector<std::string> flagged;
        for (const std::string &fault : check.withoutUnit) {
            flagged.push_back(fault.substr(fault.rfind(": ") + 2));
        }
        EXPECT_EQ(flagged, c.withoutUnit) << c.name;
    }
}

}  // namespace
