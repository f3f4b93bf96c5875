// Masking of strings and IP addresses, trace file names and paths, hook
// parameters, debug points and the local-time record.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstring>
#include <ctime>
#include <string>

#include "trace_capture.h"

namespace {

using vme_test::TraceCapture;

// Checks the trace's helper functions, mostly with tables that pair an input with the exact
// output. Masking destinations are filled with '?' beforehand, which separates a result that was
// emptied from one that was never written. Where a helper reports through the trace, a
// TraceCapture collects the lines, and its filter decides which levels can arrive. The path and
// hook tests leave their last values set in the engine.
TEST(VideoTraceMask, MaskIPAddressTable)
{
    // The two outcomes vary independently: a row can end with an empty destination and still trace
    // nothing, as "fe80::1" does.
    struct Row {
        const char *source;  // null: no source
        uint32_t size;
        const char *expected;  // null: the destination stays untouched ("?")
        const char *error;     // null: nothing traced
    };
    const Row rows[] = {
        {"192.168.1.10", 46, "192.***.***.10", nullptr},
        {"1.2.3.4", 46, "1.***.***.4", nullptr},
        {"fe80:1:2:3:4:5:6:7", 46, "fe80:1:****:****:****:****:6:7", nullptr},
        {"1:2:3:4:5:6:1.2.3.4", 46, "1:2:3:4:5:6:***.***.***.***", nullptr},
        {"fe80::1:2:3:4:5:6", 46, "", "source ip invalid"},
        {"fe80::1", 46, "", nullptr},
        {"192.168.1.10", 45, nullptr, "params invalid"},
        {nullptr, 46, nullptr, "params invalid"},
        {"1.2.3", 46, nullptr, "source ip length invalid"},
        {"1234567890123456789012345678901234567890123456", 46, nullptr, "source ip length invalid"},
        {"abcdefgh", 46, nullptr, "unknow protocol"},
        {"1922.168.1.1", 46, "", "source ip invalid"},
        {"1.2.3.4.5", 46, "", "source ip invalid"},
        {"1..2.3", 46, nullptr, "source ip length invalid"},
        {"1..2.3.4", 46, "1.***.***.4", nullptr},
        {"1.2.3.4.5.6.7.8", 46, "", "source ip invalid"},
        {"192.168.100.100.1", 46, "", nullptr},
        {"12345:1:2:3:4:5:6:7", 46, "", "source ip invalid"},
        {"1:2:3:4:5:6:7:8:9:10", 46, "", "source ip invalid"},
    };
    // Filter 1 lets errors through and holds back the higher levels of filtered lines, so a row
    // without an error can be checked against an empty capture.
    TraceCapture capture(1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.source != nullptr ? row.source : "(null)");
        capture.Clear();
        char destination[64];
        std::memset(destination, '?', sizeof(destination));
        // Terminates the filler, so a string comparison stays inside the array even if nothing was
        // written.
        destination[sizeof(destination) - 1] = '\0';
        vme_engine::MaskIPAddress(row.source, destination, row.size);
        if (row.expected == nullptr) {
            EXPECT_EQ(destination[0], '?');
        } else {
            EXPECT_STREQ(destination, row.expected);
        }
        // No Flush is needed: errors of the argument kind are delivered within the call that
        // traces them.
        const auto lines = capture.Lines();
        if (row.error == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].text.find(row.error), std::string::npos) << lines[0].text;
            EXPECT_EQ(lines[0].kind, vme_engine::kTraceArgument);
        }
    }
}

TEST(VideoTraceMask, GetMaskStrTable)
{
    struct Row {
        const char *source;
        uint32_t size;
        const char *expected;
    };
    // Without a '{' followed by a '}', the first half is kept: "abcdef" gives 3 characters plus
    // "****", and "}before{" with its reversed braces gives 4. With a pair, the text from the
    // first '{' to the last '}' is replaced as one piece. The size check looks at more than the
    // result: "abcde****" needs 10 bytes, yet 15 is refused and 16 accepted.
    const Row rows[] = {
        {"abcdef", 32, "abc****"},
        {"a{b}c", 32, "a{****}c"},
        {"id{secret}{more}x", 32, "id{****}x"},
        {"}before{", 32, "}bef****"},
        {"abcdefghij", 16, "abcde****"},
        {"abcdefghij", 15, ""},  // too long: left empty, never stale text
        {"", 8, "****"},
        {"x", 6, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.source) + " into " + std::to_string(row.size));
        char destination[64];
        std::memset(destination, '?', sizeof(destination));
        destination[sizeof(destination) - 1] = '\0';
        vme_engine::GetMaskStr(row.source, destination, row.size);
        EXPECT_STREQ(destination, row.expected);
    }
    char untouched[8] = "keep";
    // A null source leaves the destination as it was, unlike a source that is too long, which
    // empties it.
    vme_engine::GetMaskStr(nullptr, untouched, sizeof(untouched));
    EXPECT_STREQ(untouched, "keep");
}

TEST(VideoTraceMask, CreateFileNameTable)
{
    struct Row {
        const char *path;
        uint32_t n;
        const char *expected;
    };
    // The number goes after the last underscore and the extension is kept. "trace.log" has no
    // underscore, so its whole stem is lost and "_3.log" remains. The dot in ".hidden_1" stands
    // before the underscore and is not taken for an extension.
    const Row rows[] = {
        {"trace_1.log", 5, "trace_5.log"},
        {"/logs/vme_v_log_1.txt", 12, "/logs/vme_v_log_12.txt"},
        {"trace.log", 3, "_3.log"},
        {"trace_7", 2, "trace_2"},
        {".hidden_1", 4, ".hidden_4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        char output[1024];
        EXPECT_EQ(vme_engine::Trace::CreateFileName(row.path, output, row.n), 1);
        EXPECT_STREQ(output, row.expected);
    }
    // One character more than the output array's 1024 bytes; the call reports this with 0 instead
    // of 1.
    const std::string tooLong(1025, 'a');
    char output[1024];
    EXPECT_EQ(vme_engine::Trace::CreateFileName(tooLong.c_str(), output, 1), 0);
}

TEST(VideoTraceMask, TraceFilePathKeeps236CharactersAndSlashIsAppended)
{
    // No TraceCapture is built here: the path can be set and read without a trace, unlike the
    // callbacks.
    EXPECT_EQ(vme_engine::Trace::SetTraceFilePath("/tmp/vme"), 0);
    EXPECT_STREQ(vme_engine::Trace::GetTraceFilePath(), "/tmp/vme");
    // Of these 300 characters the first 236 are kept; the rest are cut off without an empty or
    // older path taking their place.
    const std::string longPath(300, 'p');
    vme_engine::Trace::SetTraceFilePath(longPath.c_str());
    EXPECT_EQ(std::string(vme_engine::Trace::GetTraceFilePath()), std::string(236, 'p'));
    vme_engine::Trace::SetTraceFilePath(nullptr);  // keeps the path
    EXPECT_EQ(std::strlen(vme_engine::Trace::GetTraceFilePath()), 236u);

    // The slash is added in place, so the array must have a spare byte. The second call finds the
    // slash and adds none.
    char folder[16] = "/tmp/a";
    vme_engine::AppendPathSlash(folder);
    EXPECT_STREQ(folder, "/tmp/a/");
    vme_engine::AppendPathSlash(folder);
    EXPECT_STREQ(folder, "/tmp/a/");
}

TEST(VideoTraceMask, HookParamsStoredAndOversizeRefused)
{
    TraceCapture capture(1);
    const char params[] = "mode=dump";
    // sizeof counts the terminator, so 10 bytes are passed and the stored text can be read back as
    // a string.
    EXPECT_EQ(vme_engine::SetHookParams(3, params, sizeof(params)), 0);
    EXPECT_EQ(vme_engine::GetHookMode(), 3);
    EXPECT_STREQ(vme_engine::GetHookParams(), "mode=dump");
    // Holds no terminator, so the length argument is the only bound on what may be read.
    char big[300];
    std::memset(big, 'b', sizeof(big));
    // The return value stays 0 and the mode still changes to 4. The refusal shows in the
    // parameters, which are emptied so that "mode=dump" does not survive beside the new mode, and
    // in one traced line.
    EXPECT_EQ(vme_engine::SetHookParams(4, big, sizeof(big)), 0);
    EXPECT_EQ(vme_engine::GetHookMode(), 4);
    EXPECT_STREQ(vme_engine::GetHookParams(), "");
    EXPECT_EQ(capture.Matching("memcpy_s failed").size(), 1u);
}

TEST(VideoTraceMask, DebugPointsTraceWhenEnabled)
{
    // Filter 3 is needed because it is the lowest that lets info lines through.
    TraceCapture capture(3);
    vme_engine::TraceDebugPoint on{};
    vme_engine::TraceDebugPoint off{};
    vme_engine::trace_debug_point(on, "ViESender", "SendPacket", 1);
    // The last argument switches the point on or off. Creating a disabled point is still traced;
    // it is the later timestamp line that stays away.
    vme_engine::trace_debug_point(off, "Quiet", "Fn", 0);
    EXPECT_STREQ(on.className, "ViESender");
    EXPECT_EQ(on.Mark(1, 2), 0);
    vme_engine::ConnectInnerTSAndRtpTS(on, 10, 900);
    vme_engine::ConnectInnerTSAndRtpTS(off, 11, 990);
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("Creat a debug point: ViESender-SendPacket    PrintMode enable").size(), 1u);
    EXPECT_EQ(capture.Matching("Creat a debug point: Quiet-Fn    PrintMode disable").size(), 1u);
    EXPECT_EQ(capture.Matching("-+-class ViESender -+-func SendPacket -+- connect InnerTimestamp 10 and RtpTimestamp 900")
                  .size(),
              1u);
    EXPECT_TRUE(capture.Matching("RtpTimestamp 990").empty());
}

TEST(VideoTraceMask, LocalTimeRecordMatchesLocalTime)
{
    vme_engine::LocalTimeRecord record{};
    // A marker value that reveals any write to the field.
    record.unused = 77;
    vme_engine::GetLocalTimeRecord(record);
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while the record holds the calendar year and
    // months from 1.
    EXPECT_EQ(record.year, local.tm_year + 1900);
    EXPECT_EQ(record.month, local.tm_mon + 1);
    EXPECT_EQ(record.day, local.tm_mday);
    EXPECT_EQ(record.unused, 77);  // not written
    EXPECT_GE(record.millisecond, 0);
    EXPECT_LT(record.millisecond, 1000);
}

}  // namespace
