// The video trace: filter, heads, immediate and queued delivery, key-log
// routing, the full bank, API lines and the singleton's references.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/process_threads.h"
#include "trace_capture.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/trace_impl.h"

namespace {

using vme_engine::Trace;
using vme_test::CapturedLine;
using vme_test::TraceCapture;

// Drives the process-wide video trace through its public calls and checks what reaches the
// callbacks. A line takes one or both of two routes: delivery inside the tracing call (queued 0),
// or a bank that a writer thread drains later (queued 1), which is why cases that inspect queued
// lines call Flush first. Some cases hold, block or end the writer thread and compare thread
// counts. Each case has to give back its references and put test hooks back, because others expect
// the setters to fail when no trace exists.
bool Contains(const std::vector<CapturedLine> &lines, const std::string &piece)
{
    for (const auto &line : lines) {
        if (line.text.find(piece) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Which kinds 1 to 10 pass, per filter and level: '1' passes.
TEST(VideoTrace, FilterMatrix)
{
    struct Row {
        int filter;
        int level;
        const char *kinds1to10;
    };
    // A line passes when its level is below the filter. Kind 2 is the exception and passes only at
    // level 0: filter 2 with level 1 gives "1011111111", where the second digit is the blocked
    // kind.
    const Row rows[] = {
        {0, 0, "0000000000"}, {0, 1, "0000000000"}, {0, 2, "0000000000"}, {0, 3, "0000000000"},
        {1, 0, "1111111111"}, {1, 1, "0000000000"}, {1, 2, "0000000000"}, {1, 3, "0000000000"},
        {2, 0, "1111111111"}, {2, 1, "1011111111"}, {2, 2, "0000000000"}, {2, 3, "0000000000"},
        {3, 0, "1111111111"}, {3, 1, "1011111111"}, {3, 2, "1011111111"}, {3, 3, "0000000000"},
        {4, 0, "1111111111"}, {4, 1, "1011111111"}, {4, 2, "1011111111"}, {4, 3, "1011111111"},
    };
    TraceCapture capture(0);
    int serial = 0;
    for (const Row &row : rows) {
        for (int kind = 1; kind <= 10; ++kind) {
            SCOPED_TRACE("filter " + std::to_string(row.filter) + " level " + std::to_string(row.level) + " kind " +
                         std::to_string(kind));
            // The "-end" closes the number, so that "matrix-1" cannot be found inside "matrix-12".
            const std::string text = "matrix-" + std::to_string(++serial) + "-end";
            Trace::SetLevelFilter(row.filter);
            Trace::Add("/src/file.cpp", 1, "Fn", kind, row.level, -1, "%s", text.c_str());
            // Flush opens the filter for its own sentinel, so it also works in the rows with
            // filter 0, and puts the row's filter back.
            ASSERT_TRUE(capture.Flush());
            // Tests for presence and not for a count, since an error can be delivered twice. Kinds
            // start at 1 and the string at index 0.
            EXPECT_EQ(Contains(capture.Lines(), text), row.kinds1to10[kind - 1] == '1');
            capture.Clear();
        }
    }
    // Kinds outside 1 to 10 pass only as errors.
    Trace::SetLevelFilter(4);
    // Filter 4 lets info through for kinds 1 to 10, so the kind alone is what stops this line.
    Trace::Add("/src/file.cpp", 1, "Fn", 11, vme_engine::kTraceInfo, -1, "kind-11-info");
    Trace::Add("/src/file.cpp", 1, "Fn", 11, vme_engine::kTraceError, -1, "kind-11-error");
    ASSERT_TRUE(capture.Flush());
    EXPECT_FALSE(Contains(capture.Lines(), "kind-11-info"));
    EXPECT_TRUE(Contains(capture.Lines(), "kind-11-error"));
}

TEST(VideoTrace, HeadsPerKindAndLevel)
{
    const std::string time = R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
    const std::string thread = R"(t:0x[0-9a-f]{4,})";
    struct Row {
        int kind;
        // The low bits carry the level (0 E, 1 W, 2 I, 3 D in the heads below). For kind 3, adding
        // 0x10 to level 2 puts the thread id into the head.
        int levelByte;
        std::string pattern;
    };
    // The head depends on both values: kind 1 has no letter at info level but starts with "E:" as
    // an error. The directory and the class are cut off, so "/a/b/channel" and "Channel::Init"
    // appear as "channel" and "Init".
    const Row rows[] = {
        {3, 0x02, "I:" + time + "  text\n"},
        {3, 0x12, "I:" + time + " " + thread + " text\n"},
        {5, 0x01, "W:" + time + " " + thread + " text\n"},
        {1, 0x02, time + " " + thread + " <channel:42>Call Function:Init text\n"},
        {1, 0x00, "E:" + time + " " + thread + " Init:text\n"},
        {4, 0x03, "D:" + time + " " + thread + " <channel:42::Init>text\n"},
        {7, 0x02, "I:" + time + " " + thread + " <channel:42::Init>text\n"},
    };
    TraceCapture capture(4);
    for (const Row &row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " level byte " + std::to_string(row.levelByte));
        capture.Clear();
        Trace::Add("/a/b/channel", 42, "Channel::Init", row.kind, row.levelByte, 7, "text");
        ASSERT_TRUE(capture.Flush());
        const auto lines = capture.Matching("text\n");
        ASSERT_FALSE(lines.empty());
        // An error may arrive in two copies, so the most recently delivered one is compared.
        const CapturedLine &line = lines.back();
        EXPECT_TRUE(std::regex_match(line.text, std::regex(row.pattern))) << line.text;
        EXPECT_EQ(line.length, static_cast<int>(line.text.size()));
    }
}

TEST(VideoTrace, ErrorOfModuleKindArrivesTwice)
{
    TraceCapture capture(1);
    Trace::Add("/x/module", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceError, -1, "twice %d", 2);
    ASSERT_TRUE(capture.Flush());
    const auto lines = capture.Matching("twice 2");
    ASSERT_EQ(lines.size(), 2u);
    // The copy delivered at once carries the argument kind in place of the caller's module kind;
    // the queued copy keeps the original. The order is fixed, because the first copy arrives
    // before Add returns and the second needs the writer.
    EXPECT_EQ(lines[0].kind, vme_engine::kTraceArgument);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_EQ(lines[0].queued, 0);
    EXPECT_EQ(lines[1].kind, vme_engine::kTraceModule);
    EXPECT_EQ(lines[1].level, 0);
    EXPECT_EQ(lines[1].queued, 1);
    // Kind 2 arrives only at once, a warning of kind 4 only from the queue.
    capture.Clear();
    // The capture began with filter 1, which would hold back the warning below.
    Trace::SetLevelFilter(2);
    Trace::Add("/x/module", 1, "Fn", vme_engine::kTraceArgument, vme_engine::kTraceError, -1, "arg-error");
    Trace::Add("/x/module", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceWarning, -1, "mod-warning");
    ASSERT_TRUE(capture.Flush());
    const auto argument = capture.Matching("arg-error");
    ASSERT_EQ(argument.size(), 1u);
    EXPECT_EQ(argument[0].queued, 0);
    const auto warning = capture.Matching("mod-warning");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].queued, 1);
}

TEST(VideoTrace, KeyLogRouting)
{
    TraceCapture capture(3);
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceInfo | vme_engine::kTraceKeyLogFlag, -1,
               "flagged");
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "unflagged");
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceApi, vme_engine::kTraceInfo | vme_engine::kTraceKeyLogFlag, -1,
               "api-line");
    ASSERT_TRUE(capture.Flush());
    std::vector<std::pair<int, std::string>> seen;
    for (const auto &entry : capture.KeyLogs()) {
        // The writer's own lines and the sentinel are not of interest here. Searching for
        // "flagged" also finds "unflagged", so a wrongly routed line would be noticed.
        if (entry.text.find("flagged") != std::string::npos || entry.text.find("api-line") != std::string::npos) {
            // "unflagged" has to be tested first, because it contains "flagged" and would
            // otherwise be recorded under that name.
            seen.emplace_back(entry.type, entry.text.find("unflagged") != std::string::npos ? "unflagged"
                                          : entry.text.find("api-line") != std::string::npos ? "api-line"
                                                                                             : "flagged");
        }
    }
    // A flagged module line arrives as type 1 and an API line as type 0, in the order of the
    // calls; the unflagged line must be absent.
    const std::vector<std::pair<int, std::string>> expected = {{1, "flagged"}, {0, "api-line"}};
    EXPECT_EQ(seen, expected);
}

// Holds the writer thread at the start of its next step.
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
// The test sets g_hold to ask for a stop, and the writer sets g_held to confirm it. Both are read
// and written under g_holdMutex.
bool g_hold = false;
bool g_held = false;

// Runs on the writer thread as its test hook and returns at once unless a hold is requested.
// Otherwise it confirms the hold and sleeps until the test clears g_hold; the wait releases the
// mutex, so the test can take it to do so.
void HoldWriter()
{
    std::unique_lock<std::mutex> lock(g_holdMutex);
    if (!g_hold) {
        return;
    }
    g_held = true;
    g_holdChanged.notify_all();
    g_holdChanged.wait(lock, [] { return !g_hold; });
    g_held = false;
}

TEST(VideoTrace, FullBankWarnsAt999AndLosesThe1000th)
{
    TraceCapture capture(3);
    {
        std::lock_guard<std::mutex> guard(g_holdMutex);
        // Set before the hook is installed, so the first hook call already stops the writer.
        g_hold = true;
    }
    vme_engine::SetTraceWriterHookForTest(&HoldWriter);
    // Gives the writer something to do, so that it reaches the hook without depending on its
    // time-out.
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "primer");
    {
        std::unique_lock<std::mutex> lock(g_holdMutex);
        // Filling may start only once the writer is known to be stopped; otherwise it could drain
        // the bank in between and no overflow would occur.
        ASSERT_TRUE(g_holdChanged.wait_for(lock, std::chrono::seconds(5), [] { return g_held; }));
    }
    // The writer is held; what it delivered so far is before the snapshot.
    // Its bank may already hold a line or two (the primer when the writer's
    // time-out came first, its own start line).
    const size_t snapshot = capture.Lines().size();
    constexpr int kAdded = 1005;
    for (int i = 1; i <= kAdded; ++i) {
        // The writer cannot drain during this loop, so adding to a full bank must return without
        // waiting for space.
        VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "queued-%04d.", i);
    }
    {
        std::lock_guard<std::mutex> guard(g_holdMutex);
        g_hold = false;
    }
    g_holdChanged.notify_all();
    // Without the hook the writer runs freely again and delivers the full bank.
    vme_engine::SetTraceWriterHookForTest(nullptr);
    // A line added before the writer drains would find the bank still full.
    ASSERT_TRUE(capture.WaitFor([](const CapturedLine &line) { return line.text.find("WARNING MISSING") == 0; }));
    ASSERT_TRUE(capture.Flush());

    const auto lines = capture.Lines();
    // Starts at the snapshot, so the distance to the warning counts only what was delivered after
    // the hold.
    size_t warning = snapshot;
    while (warning < lines.size() && lines[warning].text.find("WARNING MISSING") != 0) {
        ++warning;
    }
    ASSERT_LT(warning, lines.size());
    // The bank: 999 lines, then the warning in its last slot.
    EXPECT_EQ(warning - snapshot, 999u);
    const CapturedLine &entry = lines[warning];
    EXPECT_EQ(entry.text, "WARNING MISSING TRACE MESSAGES\n");
    // 30 characters and the line feed.
    EXPECT_EQ(entry.length, 31);
    EXPECT_EQ(entry.kind, vme_engine::kTraceModule);
    EXPECT_EQ(entry.level, vme_engine::kTraceWarning);
    EXPECT_EQ(entry.queued, 1);
    // The 999th line is the last one kept; every later one was lost.
    int lastKept = 0;
    // The number is read from the line just before the warning. %d reads decimal, so the leading
    // zeros of a number such as 0998 do no harm.
    ASSERT_EQ(sscanf(lines[warning - 1].text.substr(lines[warning - 1].text.find("queued-")).c_str(), "queued-%d.",
                     &lastKept),
              1);
    // Lines already in the bank take slots from the numbered ones; the bound allows for up to
    // four, as 999 - 4 = 995.
    EXPECT_GE(lastKept, 995);
    for (int i = lastKept + 1; i <= kAdded; ++i) {
        char lost[32];
        snprintf(lost, sizeof(lost), "queued-%04d.", i);
        EXPECT_FALSE(Contains(lines, lost)) << lost;
    }
}

TEST(VideoTrace, ApiLinesAreNotFiltered)
{
    TraceCapture capture(0);
    // An API line sent through Add is still subject to the filter; it is the dedicated functions
    // below that get past filter 0.
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceApi, vme_engine::kTraceError, -1, "filtered-out");
    vme_engine::TraceFxnIn("vme::VME_V_Engine_Init");
    // The first argument chooses between the "In:" label and blanks of the same width, which keeps
    // the names of following parameters aligned. "%-37s" pads the name so that the values line up
    // too.
    vme_engine::TraceIn(1, "%-37s%u", "uiCount", 5u);
    vme_engine::TraceIn(0, "%-37s%u", "uiMore", 6u);
    vme_engine::TraceOut(1, "%-37s0x%x", "uiRet", 0u);
    vme_engine::TraceConf(1, "conf");
    vme_engine::TraceFxnOut("VME_V_Engine_Init");
    // The Ex calls and the two argument calls produce the same kind of block, but as kind 3 and
    // through the queue.
    vme_engine::TraceFxnInEx("VME_V_Encoder_GetStatistics");
    vme_engine::TraceArgumentsIn(1, "stats in");
    vme_engine::TraceArgumentsOut(1, "stats out");
    vme_engine::TraceFxnOutEx("VME_V_Encoder_GetStatistics");
    ASSERT_TRUE(capture.Flush());
    EXPECT_FALSE(Contains(capture.Lines(), "filtered-out"));

    const std::string time = R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
    struct Expect {
        std::string pattern;
        int kind;
        int queued;
    };
    // The six lines delivered at once come first because their calls come first; the four queued
    // ones follow in call order. The head drops the "vme::" prefix given to TraceFxnIn.
    const Expect expected[] = {
        {std::string(86, '-') + "\r\n" + time + R"( t:0x[0-9a-f]{4,} Fxn IN: VME_V_Engine_Init\n)", 1, 0},
        {"In:             uiCount                              5\n", 1, 0},
        {"                uiMore                               6\n", 1, 0},
        {"Out:            uiRet                                0x0\n", 1, 0},
        {"Conf:           conf\n", 1, 0},
        {time + R"( Fxn Out\n)", 1, 0},
        {std::string(86, '-') + "\r\n" + time + R"( t:0x[0-9a-f]{4,} Fxn IN: VME_V_Encoder_GetStatistics\n)", 3, 1},
        {"arguments In:   stats in\n", 3, 1},
        {"Out:            stats out\n", 3, 1},
        {time + R"( Fxn Out\n)", 3, 1},
    };
    std::vector<CapturedLine> lines;
    for (const auto &line : capture.Lines()) {
        // The sentinel from Flush is left out so that the rest can be matched one to one with the
        // table.
        if (line.text.find("flush-sentinel") == std::string::npos) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].pattern);
        EXPECT_TRUE(std::regex_match(lines[i].text, std::regex(expected[i].pattern))) << lines[i].text;
        EXPECT_EQ(lines[i].kind, expected[i].kind);
        EXPECT_EQ(lines[i].level, vme_engine::kTraceInfo);
        EXPECT_EQ(lines[i].queued, expected[i].queued);
    }
    // API lines reach the key-log callback as type 0.
    size_t apiKeyLogs = 0;
    for (const auto &entry : capture.KeyLogs()) {
        apiKeyLogs += entry.type == 0 ? 1 : 0;
    }
    // One for each of the six kind 1 lines; the queued Ex lines add nothing to type 0.
    EXPECT_EQ(apiKeyLogs, 6u);
}

TEST(VideoTrace, LongLinesAreCutAt398AndNullsSuppress)
{
    TraceCapture capture(4);
    // Longer than a line can be, so both the queued and the immediate route have to cut it.
    const std::string longText(600, 'x');
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "%s", longText.c_str());
    vme_engine::TraceIn(1, "%s", longText.c_str());
    // Both null cases use the error level with filter 4, so it is the null file or null format
    // that suppresses them and not the filter.
    Trace::Add(nullptr, 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceError, -1, "null-file");
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceError, -1, nullptr);
    ASSERT_TRUE(capture.Flush());
    const auto lines = capture.Matching("xxxx");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto &line : lines) {
        // 398 characters and the line feed. The limit covers the head as well: the two lines have
        // different heads but end up equally long.
        EXPECT_EQ(line.length, 399);
        EXPECT_EQ(line.text.size(), 399u);
        EXPECT_EQ(line.text.back(), '\n');
    }
    EXPECT_FALSE(Contains(capture.Lines(), "null-file"));
    // Nothing else of this test arrived (the writer's own start line may).
    size_t others = 0;
    for (const auto &line : capture.Lines()) {
        // Counts whatever is neither the writer's start line, one of the long lines nor the
        // sentinel; a line from either null call would raise it.
        others += line.text.find("THREAD:") == std::string::npos && line.text.find("xxxx") == std::string::npos &&
                          line.text.find("flush-sentinel") == std::string::npos
                      ? 1
                      : 0;
    }
    EXPECT_EQ(others, 0u);
}

TEST(VideoTrace, ReportBlanksBracesAndBackslashesInPlace)
{
    TraceCapture capture(0);
    struct Row {
        const char *text;
        const char *expected;
    };
    // Each brace or backslash becomes one blank and nothing is removed, so the length stays the
    // same: the 7 characters of {"a":1} remain 7.
    const Row rows[] = {
        {"plain", "plain"},
        {"{\"a\":1}", " \"a\":1 "},
        {"c:\\dir\\file", "c: dir file"},
        {"{}\\", "   "},
    };
    for (const Row &row : rows) {
        // The capture's filter is 0, so these reports also show that the level filter does not
        // apply to them.
        vme_engine::TraceReport("LOG_MSG_TAG", "%s", row.text);
    }
    // Read without Flush, as the reports are expected to have arrived when the calls return.
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), std::size(rows));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i], std::string("LOG_MSG_TAG|") + rows[i].expected);
    }
}

TEST(VideoTrace, WithoutTraceNothingIsDeliveredAndSettersFail)
{
    struct Silent : vme_engine::TraceCallback {
        void Print(int, int, char *text, int, int) override
        {
            const std::string line(text);
            // Counts only lines with one of the two marker words, so lines the writer traces about
            // itself do not disturb the result.
            calls += line.find("nobody") != std::string::npos || line.find("dropped") != std::string::npos ? 1 : 0;
        }
        std::atomic<int> calls{0};
    } silent;
    // With no reference held there is no trace to attach to, and the setters report -1.
    EXPECT_EQ(Trace::SetTraceCallback(&silent), -1);
    EXPECT_EQ(Trace::SetTraceReportCallback(nullptr), -1);
    EXPECT_EQ(Trace::SetTraceKeyLogCallback(nullptr), -1);
    Trace::SetLevelFilter(4);
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceApi, vme_engine::kTraceError, -1, "nobody");
    vme_engine::TraceIn(1, "nobody");
    EXPECT_EQ(silent.calls.load(), 0);
    // Without a trace callback lines are dropped, also from the queue.
    Trace::CreateTrace();
    Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "dropped");
    // Installed right after the line was added: a line traced while no callback was set must not
    // reach one that comes later.
    EXPECT_EQ(Trace::SetTraceCallback(&silent), 0);
    // Gives the writer 100 ms to run, so a late delivery would be counted before the callback is
    // removed.
    usleep(100000);
    // The callback object is local to this test, so the trace must let go of it before the test
    // ends.
    Trace::SetTraceCallback(nullptr);
    Trace::ReturnTrace();
    EXPECT_EQ(silent.calls.load(), 0);
    // Starts at a value other than the expected 0, so the check cannot pass if nothing is written.
    int32_t filter = -1;
    Trace::GetLevelFilter(filter);
    EXPECT_EQ(filter, 0);  // the last reference put the filter back
}

TEST(VideoTrace, ReferencesFromSeveralThreadsLeaveNoThread)
{
    const int before = dodada_test::ThreadCount();
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([t] {
            for (int i = 0; i < 15; ++i) {
                Trace::CreateTrace();
                // Needed in each round, because the filter falls back to 0 whenever the last
                // reference goes.
                Trace::SetLevelFilter(4);
                Trace::Add("/x/m", 1, "Fn", vme_engine::kTraceModule, vme_engine::kTraceInfo, t, "user %d", i);
                vme_engine::TraceIn(1, "user %d", i);
                // Pairs with the CreateTrace of the same round. Over 4 threads and 15 rounds the
                // count can reach zero many times, so one thread may tear the trace down while
                // another is creating it.
                Trace::ReturnTrace();
            }
        });
    }
    for (auto &user : users) {
        user.join();
    }
    EXPECT_EQ(Trace::SetTraceCallback(nullptr), -1);  // no trace is left
    const int after = dodada_test::ThreadCountAtMost(before);
    // A thread an earlier case ended may still have been leaving when the
    // first count was taken: no thread is added, fewer is fine.
    EXPECT_LE(after, before);
}

// The last reference dropped on the writer thread itself (by a callback that
// holds one): the writer is not made to wait for its own end.
TEST(VideoTrace, LastReferenceDroppedOnTheWriterThread)
{
    struct Holder : vme_engine::TraceCallback {
        void Print(int, int, char *text, int, int queued) override
        {
            // queued == 1 means the call comes from the writer thread, so the reference is taken
            // there and outlives the one the test holds.
            if (queued == 1 && strstr(text, "take-ref") != nullptr) {
                Trace::CreateTrace();
                took = true;
            }
            if (queued == 1 && strstr(text, "drop-ref") != nullptr) {
                usleep(50000);  // the line's sender has let go of its reference
                // The test has already returned its own reference, so this call ends the trace
                // from inside the writer's callback. Waiting for the writer to finish here would
                // be waiting for itself.
                Trace::ReturnTrace();
                dropped = true;
            }
        }
        std::atomic<bool> took{false};
        std::atomic<bool> dropped{false};
    } holder;
    const int before = dodada_test::ThreadCount();
    Trace::CreateTrace();
    Trace::SetTraceCallback(&holder);
    Trace::SetLevelFilter(3);
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "take-ref");
    // Polls for at most 500 times 10 ms, about 5 s, so a line that never arrives fails the test
    // instead of hanging it.
    for (int i = 0; i < 500 && !holder.took.load(); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(holder.took.load());
    Trace::ReturnTrace();  // the callback's reference keeps the trace
    Trace::SetLevelFilter(3);
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "drop-ref");
    for (int i = 0; i < 500 && !holder.dropped.load(); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(holder.dropped.load());
    const int after = dodada_test::ThreadCountAtMost(before);
    EXPECT_EQ(after, before);
    // -1 confirms that the callback's ReturnTrace dropped the last reference.
    EXPECT_EQ(Trace::SetTraceCallback(nullptr), -1);
}

// A writer stuck in the application's callback: the last reference stops it
// cooperatively, then cancels it; the cancelled writer leaves the callback
// lock free (the teardown takes it) and no thread remains.
TEST(VideoTrace, StuckWriterIsCancelledWithoutHoldingTheLock)
{
    // The callback keeps no object on its stack: the sanitizer's stack
    // bookkeeping trips over the unwinding of a cancelled thread through
    // such frames.
    struct Stuck : vme_engine::TraceCallback {
        void Print(int, int, char *text, int, int queued) override
        {
            // Blocks only for the queued copy of the marked line, so it is the writer that gets
            // stuck and not the thread that traces.
            if (queued == 1 && strstr(text, "block-me") != nullptr) {
                blocked = true;
                // sleep is a cancellation point, so the cancel request can take effect here. 15 s
                // is well above the 5 s limit checked below, which a teardown that sat out the
                // callback would exceed.
                sleep(15);
            }
        }
        std::atomic<bool> blocked{false};
    } stuck;
    // Has to be set before ReturnTrace, whose cooperative stage it governs. It outlasts the trace,
    // so 0 is passed again afterwards.
    vme_engine::SetThreadStopPollsForTest(50);
    const int before = dodada_test::ThreadCount();
    Trace::CreateTrace();
    Trace::SetTraceCallback(&stuck);
    Trace::SetLevelFilter(3);
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, -1, "block-me");
    for (int i = 0; i < 500 && !stuck.blocked.load(); ++i) {
        usleep(10000);
    }
    // The teardown may start only when the writer is known to be inside the callback; otherwise it
    // could stop cooperatively and no cancellation would be tested.
    ASSERT_TRUE(stuck.blocked.load());
    const auto start = std::chrono::steady_clock::now();
    Trace::ReturnTrace();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    vme_engine::SetThreadStopPollsForTest(0);
    // Shows that the teardown ran to its end although the writer was cancelled in the middle of a
    // callback.
    EXPECT_EQ(Trace::SetTraceCallback(nullptr), -1);
    const int after = dodada_test::ThreadCountAtMost(before);
    EXPECT_EQ(after, before);
}

}  // namespace
