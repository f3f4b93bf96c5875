// The RTP stack's runtime services: log lines, wrap-aware differences, the
// NTP clock, the three-dimensional ring and the locks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "vrtp/base/byte_order.h"
#include "vrtp/fec/circle_buffer_3d.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/rw_lock.h"
#include "vrtp/base/seq_diff.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::LogTrace;
using vrtp_test::TestLog;

// The logger takes the function name from text like this, dropping the return type in front and
// the argument list behind.
constexpr const char *kSignature = "int32_t vrtp::VrtpStreamImpl::SetRtpParams(VrtpRtpParams&)";

// Callback and level are process-wide, so each test ends by switching the log off for the tests
// after it.
class RuntimeLog : public ::testing::Test {
protected:
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }
};

// A line is written when it is at least as severe as the configured level. With INFO configured,
// errors, warnings and info lines pass and debug lines do not; NONE stops even errors.
TEST_F(RuntimeLog, LevelDecidesWhatIsWritten)
{
    struct Case {
        VrtpLogLevel configured;
        VrtpLogLevel line;
        bool written;
    };
    const Case cases[] = {
        {VRTP_LOG_INFO, VRTP_LOG_ERROR, true},    {VRTP_LOG_INFO, VRTP_LOG_WARNING, true},
        {VRTP_LOG_INFO, VRTP_LOG_INFO, true},     {VRTP_LOG_INFO, VRTP_LOG_DEBUG, false},
        {VRTP_LOG_NONE, VRTP_LOG_ERROR, false},   {VRTP_LOG_DEBUG, VRTP_LOG_DEBUG, true},
        {VRTP_LOG_ERROR, VRTP_LOG_WARNING, false},
    };
    for (const Case &c : cases) {
        // Installing again also empties the captured lines, which is why the count is 0 or 1 in
        // each round.
        TestLog::Install(c.configured);
        LogTrace::Print(c.line, kSignature, 1, "line %d", 1);
        EXPECT_EQ(TestLog::Get().Lines().size(), c.written ? 1U : 0U)
            << "configured " << c.configured << " line " << c.line;
    }
    // No callback: nothing is formatted or written.
    VrtpInitParams params{nullptr, VRTP_LOG_DEBUG, nullptr, nullptr};
    // The level would let an error through, so the missing callback alone has to stop the line.
    VrtpConnection::Init(params);
    TestLog::Get().Clear();
    LogTrace::Print(VRTP_LOG_ERROR, kSignature, 1, "x");
    EXPECT_TRUE(TestLog::Get().Lines().empty());
}

TEST_F(RuntimeLog, LineFormatWithIds)
{
    TestLog::Install(VRTP_LOG_INFO);
    // The packet id holds the connection first and the stream second, but the line prints the
    // stream first.
    LogTrace::PrintWithId(VRTP_LOG_INFO, kSignature, 158, VrtpPacketId{7, 2}, "enter");
    const std::vector<std::string> lines = TestLog::Get().Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(Info \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )"
                             R"(\[vrtp::VrtpStreamImpl::SetRtpParams 158\]enter, stream 2, connection 7)")))
        << lines[0];

    // An unset id leaves out its whole part of the line, while 0 is an ordinary id and is printed.
    struct Case {
        VrtpPacketId id;
        const char *tail;
    };
    const Case cases[] = {
        {{VRTP_ID_UNSET, 2}, "]enter, stream 2"},
        {{7, VRTP_ID_UNSET}, "]enter, connection 7"},
        {{VRTP_ID_UNSET, VRTP_ID_UNSET}, "]enter"},
        {{0, 0}, "]enter, stream 0, connection 0"},
    };
    for (const Case &c : cases) {
        TestLog::Get().Clear();
        LogTrace::PrintWithId(VRTP_LOG_ERROR, kSignature, 9, c.id, "enter");
        const std::string line = TestLog::Get().Lines().at(0);
        const std::string tail = c.tail;
        // A line shorter than the expected tail would make the subtraction below wrap around and
        // substr throw.
        ASSERT_GE(line.size(), tail.size());
        // Comparing the end of the line also shows that nothing follows, such as a connection that
        // was not set.
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        EXPECT_EQ(line.rfind("Error ", 0), 0U) << line;
    }
}

// The name starts behind the return type, including a pointer star, and ends before the argument
// list. Text without a parenthesis has no such limits and is kept whole, spaces included.
TEST_F(RuntimeLog, FunctionNameCutFromSignature)
{
    struct Case {
        const char *signature;
        const char *name;
    };
    const Case cases[] = {
        {"void vrtp::Foo::Bar(int, char)", "[vrtp::Foo::Bar 5]"},
        {"vrtp::Foo *vrtp::Foo::Create(int a)", "[vrtp::Foo::Create 5]"},
        {"Bare(int x)", "[Bare 5]"},
        {"no parenthesis at all", "[no parenthesis at all 5]"},
    };
    TestLog::Install(VRTP_LOG_WARNING);
    for (const Case &c : cases) {
        TestLog::Get().Clear();
        LogTrace::Print(VRTP_LOG_WARNING, c.signature, 5, "m");
        const std::string line = TestLog::Get().Lines().at(0);
        EXPECT_NE(line.find(std::string(c.name) + "m"), std::string::npos) << line;
        EXPECT_EQ(line.rfind("Wran ", 0), 0U) << line;
    }
}

// The limit applies to the whole line, time stamp and function name included, not to the message
// alone. Text that is too long is cut and still written.
TEST_F(RuntimeLog, LongMessageIsCutToTheLine)
{
    TestLog::Install(VRTP_LOG_INFO);
    const std::string text(3000, 'x');
    LogTrace::PrintWithId(VRTP_LOG_INFO, kSignature, 1, VrtpPacketId{1, 1}, "%s", text.c_str());
    const std::vector<std::string> lines = TestLog::Get().Lines();
    ASSERT_EQ(lines.size(), 1U);
    // One byte of the line size is not available for text.
    EXPECT_EQ(lines[0].size(), LogTrace::kLineSize - 1);
}

// Writers held inside the callback keep their line buffers.
std::mutex g_holdMutex;
// The log callback is a plain function pointer and cannot carry state, so the test shares these
// globals with it. g_inside and g_release are touched only under g_holdMutex; g_written is atomic
// because the test reads it without the lock.
std::condition_variable g_holdCv;
int g_inside = 0;
bool g_release = false;
std::atomic<int> g_written{0};

// Keeps the calling thread inside the log call until g_release is set. The wait gives up the
// mutex, so further writers can enter and be counted; once g_release is true, later calls pass
// straight through.
void HoldingCallback(const char *, uint32_t)
{
    std::unique_lock<std::mutex> lock(g_holdMutex);
    ++g_inside;
    ++g_written;
    g_holdCv.notify_all();
    g_holdCv.wait(lock, [] { return g_release; });
}

// There are five line buffers, and each stays taken while its callback runs. Logging must never
// block its caller, so a line that finds none free is given up.
TEST_F(RuntimeLog, SixthConcurrentLineIsDroppedNotWaitedFor)
{
    VrtpInitParams params{&HoldingCallback, VRTP_LOG_INFO, nullptr, nullptr};
    VrtpConnection::Init(params);
    std::vector<std::thread> writers;
    for (int i = 0; i < 5; ++i) {
        writers.emplace_back([] { LogTrace::Print(VRTP_LOG_INFO, kSignature, 1, "held"); });
    }
    {
        std::unique_lock<std::mutex> lock(g_holdMutex);
        // The five writers must be inside the callback before the sixth line is tried, or it could
        // still find a free buffer. The time limit turns a missing writer into a failure instead
        // of a hang.
        ASSERT_TRUE(g_holdCv.wait_for(lock, std::chrono::seconds(10), [] { return g_inside == 5; }));
    }
    // All five buffers are taken: this line returns at once, unwritten.
    LogTrace::Print(VRTP_LOG_INFO, kSignature, 1, "sixth");
    // If the sixth line waited for a buffer, the test would never get here, because this same
    // thread releases the writers.
    EXPECT_EQ(g_written.load(), 5);
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        // Set under the mutex, so a writer cannot test the flag, miss the notification and then
        // sleep on.
        g_release = true;
    }
    g_holdCv.notify_all();
    for (std::thread &t : writers) {
        // Joining makes sure the writers have left Print and returned their buffers before the
        // next line needs one.
        t.join();
    }
    LogTrace::Print(VRTP_LOG_INFO, kSignature, 1, "after");
    EXPECT_EQ(g_written.load(), 6);
}

// The difference is the shorter way round the number circle. For 1 and 65535 the plain result
// -65534 gains 65536 and becomes 2. At exactly half the circle the sign of the plain subtraction
// is kept, so 32768 can come out positive or negative.
TEST(RuntimeDiff, SequenceAndTimestampDifferences)
{
    struct Case {
        uint16_t a;
        uint16_t b;
        int32_t dif;
    };
    const Case cases[] = {
        {1, 65535, 2}, {65535, 1, -2}, {32768, 0, 32768}, {0, 32768, -32768},
        {0, 32769, 32767}, {5, 5, 0}, {100, 90, 10}, {65535, 32767, 32768},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vrtp::SystemU16Dif(c.a, c.b), c.dif) << c.a << " - " << c.b;
    }
    EXPECT_EQ(vrtp::SystemU32Dif(0, 1), -1);
    EXPECT_EQ(vrtp::SystemU32Dif(1, 0xFFFFFFFFU), 2);
    // In 32 bits half the circle comes out negative, since a positive 2147483648 does not fit the
    // result type.
    EXPECT_EQ(vrtp::SystemU32Dif(0x80000000U, 0), INT32_MIN);
}

// The writes share one buffer, so their order matters: each check may rely on bytes left by the
// write before.
TEST(RuntimeBytes, BigEndianFields)
{
    uint8_t buf[8] = {};
    vrtp::AssignUWord64ToBuffer(buf, 0x0102030405060708ULL);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[7], 8);
    EXPECT_EQ(vrtp::BufferToUWord64(buf), 0x0102030405060708ULL);
    vrtp::AssignUWord32ToBuffer(buf, 0xA1B2C3D4U);
    EXPECT_EQ(vrtp::BufferToUWord32(buf), 0xA1B2C3D4U);
    EXPECT_EQ(buf[0], 0xA1);
    // Only the low 24 bits are stored; the 0xFF on top is dropped.
    vrtp::AssignUWord24ToBuffer(buf, 0xFF123456U);
    EXPECT_EQ(vrtp::BufferToUWord24(buf), 0x123456U);
    EXPECT_EQ(buf[3], 0xD4);  // the fourth byte is not touched
    vrtp::AssignUWord16ToBuffer(buf, 0xBEDE);
    EXPECT_EQ(buf[0], 0xBE);
    EXPECT_EQ(vrtp::BufferToUWord16(buf), 0xBEDE);
}

// The clock is replaced through a plain function pointer, so the time it returns has to be a
// global.
int64_t g_testNow = 0;
int64_t TestClock()
{
    return g_testNow;
}

// The starting points cover zero, a carry from 999 ms into the next second, and a value where
// adding 1500 ms goes past 32 bits.
TEST(RuntimeClock, NtpDifferencesFollowTheClock)
{
    vrtp::SetClockForTest(&TestClock);
    const int64_t starts[] = {0, 999, 123456789, 4294967295LL};
    for (int64_t start : starts) {
        g_testNow = start;
        uint32_t s1 = 0;
        uint32_t f1 = 0;
        vrtp::CurrentNTP(s1, f1);
        // 2208988800 is the number of seconds from 1900, where NTP counts from, to 1970.
        EXPECT_EQ(s1, static_cast<uint32_t>(start / 1000 + 2208988800LL)) << start;
        g_testNow = start + 1500;
        uint32_t s2 = 0;
        uint32_t f2 = 0;
        vrtp::CurrentNTP(s2, f2);
        // The cast to a signed 32-bit value keeps the difference right when the millisecond value
        // wraps. One millisecond of tolerance covers the rounding of the NTP fraction.
        const auto diff = static_cast<int32_t>(vrtp::ConvertNTPTimeToMS(s2, f2) - vrtp::ConvertNTPTimeToMS(s1, f1));
        EXPECT_NEAR(diff, 1500, 1) << start;
    }
    // Puts the real clock back; otherwise later tests would see time standing still.
    vrtp::SetClockForTest(nullptr);
    const int64_t a = vrtp::NowMs();
    EXPECT_GT(a, 0);
    EXPECT_GE(vrtp::NowMs(), a);
}

// The ring is made of columns, each with rows of fixed-size cells, a flag for each cell and two
// words for each column. Ticking moves to the next column and empties it for new data.
TEST(RuntimeRing, InitClearAndTick)
{
    vrtp::TCircleVoidBuffer3D ring;
    uint32_t error = 0;
    const uint32_t bad[][3] = {{0, 2, 8}, {4, 0, 8}, {4, 2, 0}};
    for (const auto &dims : bad) {
        // Set back each time, so that the error value checked below comes from this very init.
        error = 0;
        ring.init(dims[0], dims[1], dims[2], error);
        EXPECT_EQ(error, 0xFFFFFFFFU);
        EXPECT_EQ(ring.columns(), 0U);
        ring.tickCol();  // harmless on an empty ring
    }
    // The same object must be usable after failed inits, and success has to overwrite the error
    // left by them.
    ring.init(4, 3, 16, error);
    ASSERT_EQ(error, 0U);
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 3; ++r) {
            // The value is never 0, for instance 33 in column 3, row 2. The first and last byte of
            // the cell are both set, so zeroing only part of a cell would be noticed.
            ring.cell(c, r)[0] = static_cast<uint8_t>(c * 10 + r + 1);
            ring.cell(c, r)[15] = 0xEE;
            ring.flag(c, r) = 1;
        }
        ring.columnWordA(c) = c + 100;
        ring.columnWordB(c) = c + 200;
    }
    // A new ring stands at column 0, so the first tick goes to 1 and the fourth wraps round to 0.
    const uint32_t expected[] = {1, 2, 3, 0, 1};
    for (uint32_t step : expected) {
        ring.tickCol();
        EXPECT_EQ(ring.current(), step);
        // The new current column is zeroed; the others keep their data.
        EXPECT_EQ(ring.cell(step, 2)[0], 0);
        EXPECT_EQ(ring.cell(step, 2)[15], 0);
        EXPECT_EQ(ring.flag(step, 0), 0);
        EXPECT_EQ(ring.columnWordA(step), 0U);
        EXPECT_EQ(ring.columnWordB(step), 0U);
    }
    // Column 0 was zeroed on its tick; column 2 and 3 too; write one and clear.
    ring.cell(3, 1)[3] = 9;
    ring.flag(3, 1) = 1;
    // Clearing empties all columns and also moves back to column 0; the ring stood at column 1
    // before.
    ring.clear();
    EXPECT_EQ(ring.current(), 0U);
    EXPECT_EQ(ring.cell(3, 1)[3], 0);
    EXPECT_EQ(ring.flag(3, 1), 0);
}

TEST(RuntimeRing, UntouchedColumnsKeepTheirData)
{
    vrtp::TCircleVoidBuffer3D ring;
    // Starts as an error, so init must write the 0 itself.
    uint32_t error = 1;
    ring.init(3, 1, 4, error);
    ASSERT_EQ(error, 0U);
    ring.cell(2, 0)[1] = 7;
    ring.columnWordB(2) = 5;
    ring.tickCol();  // to column 1
    EXPECT_EQ(ring.cell(2, 0)[1], 7);
    EXPECT_EQ(ring.columnWordB(2), 5U);
    ring.tickCol();  // to column 2: zeroed
    EXPECT_EQ(ring.cell(2, 0)[1], 0);
    EXPECT_EQ(ring.columnWordB(2), 0U);
}

// One thread may enter the section again while holding it, and other threads must stay out. A
// section without recursion would hang on the inner scope.
TEST(RuntimeLocks, CriticalSectionIsRecursiveAndExcludes)
{
    vrtp::CriticalSection section;
    {
        vrtp::CriticalSectionScoped outer(section);
        vrtp::CriticalSectionScoped inner(&section);
    }
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                vrtp::CriticalSectionScoped hold(section);
                // A plain int, so increments would be lost if two threads were inside at once.
                // Four threads with 10000 rounds must give exactly 40000.
                ++counter;
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 40000);

    vrtp::RWLock rw;
    int shared = 0;
    threads.clear();
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                if (t % 2 == 0) {
                    vrtp::WriteLockScoped hold(rw);
                    // Threads 0 and 2 write while 1 and 3 read, so the end value is 2 * 5000 =
                    // 10000.
                    ++shared;
                } else {
                    vrtp::ReadLockScoped hold(rw);
                    EXPECT_GE(shared, 0);
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(shared, 10000);
}

// Passes the request on to operator new, so its blocks have to go back through CountingFree, which
// uses the matching operator delete.
void *CountingMalloc(uint32_t size)
{
    return ::operator new(size);
}
void CountingFree(void *ptr)
{
    ::operator delete(ptr);
}

TEST(RuntimeInit, InitSetsLogAndAllocator)
{
    TestLog::Install(VRTP_LOG_INFO, &CountingMalloc, &CountingFree);
    EXPECT_TRUE(vrtp::ExtMemInited());
    void *block = vrtp::ExtMalloc(16);
    ASSERT_NE(block, nullptr);
    // Freed while the same allocator is still installed, since the Install below replaces the
    // pair.
    vrtp::ExtFree(block);
    VRTP_TRACE(VRTP_LOG_INFO, "from %s", "macro");
    // The macro supplies the enclosing function by itself. gtest puts a test's body into a method
    // called TestBody, and the space stands before the line number.
    EXPECT_TRUE(TestLog::Get().Contains("TestBody "));
    EXPECT_TRUE(TestLog::Get().Contains("]from macro"));
    // A later Init replaces every setting.
    TestLog::Install(VRTP_LOG_ERROR);
    // Installing without allocator functions removes the earlier ones rather than keeping them.
    EXPECT_FALSE(vrtp::ExtMemInited());
    VRTP_TRACE(VRTP_LOG_INFO, "hidden");
    EXPECT_TRUE(TestLog::Get().Lines().empty());
}

// The function name a line carries, from either compiler's signature text.
TEST(RuntimeInit, LinesNameTheFunctionOfEitherCompilersSignature)
{
    TestLog::Install(VRTP_LOG_INFO);
    // The first parenthesis is not always the argument list: it can belong to an unnamed namespace
    // in front of the name, and the arguments can contain parentheses of their own.
    const struct {
        const char *signature;
        const char *name;
    } cases[] = {
        {"virtual void (anonymous namespace)::Sender::Send(int, char *)", "[(anonymous namespace)::Sender::Send 7]"},
        {"virtual void {anonymous}::Sender::Send(int, char*)", "[{anonymous}::Sender::Send 7]"},
        {"int *vrtp::Make(void (*)(int))", "[vrtp::Make 7]"},
        {"void (anonymous namespace)::Free()", "[(anonymous namespace)::Free 7]"},
        {"main", "[main 7]"},
    };
    for (const auto &c : cases) {
        // Lines pile up over the cases, but the expected names all differ, so each one can only
        // come from its own signature.
        vrtp::LogTrace::Print(VRTP_LOG_INFO, c.signature, 7, "line");
        EXPECT_TRUE(TestLog::Get().Contains(c.name)) << c.signature;
    }
}

}  // namespace
