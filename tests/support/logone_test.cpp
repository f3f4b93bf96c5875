/*
 * Checks a rotating log both through its handle functions and through the implementation class
 * behind them. Most tests freeze the wall clock, rebuild the header and record prefix from the
 * same frozen time, process id and thread id, and compare whole files byte for byte. The files are
 * read while the log is still open, so a record must reach the file before the write returns. The
 * rest cover path resolution, refused opens, rotation, file modes, scope tracing and eight threads
 * writing to one handle.
 */
#include "support/logone.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "common/temp_dir.h"
#include "support/kavo_time.h"
#include "support/logone_impl.h"

namespace {

using dodada_test::ReadFileText;
using dodada_test::TempDir;
using dodada_test::WriteFileText;

// Divides into 1637571903 whole seconds and a remainder of 123, so the expected time text ends in
// ".123" in whatever zone the test runs.
constexpr uint64_t kFixedWallMs = 1637571903123ULL;

uint64_t FixedWallMs()
{
    return kFixedWallMs;
}

// The time text LogOne prints for kFixedWallMs in the local time zone.
std::string FixedTimeText()
{
    const time_t seconds = static_cast<time_t>(kFixedWallMs / 1000);
    // tm counts years from 1900 and months from 0, hence the + 1900 and + 1 below. Converting with
    // localtime_r keeps the expectation valid in the machine's own time zone.
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(kFixedWallMs % 1000));
    return text;
}

// The line that opens each log file, including the fresh one started by a rotation. It ends in
// "\r\n" and is written even when the first record is filtered out by its level.
std::string Header()
{
    return "Logone(v3.0), Begin Time:" + FixedTimeText() + "\r\n";
}

// Uses the calling thread's id, so it matches only records written by the thread that builds the
// expectation. The multi-thread test matches a pattern instead.
std::string Stamp()
{
    return std::string("[")
        .append(FixedTimeText())
        .append("][P:")
        .append(std::to_string(getpid()))
        .append("/T:")
        .append(std::to_string(static_cast<unsigned long long>(pthread_self())))
        .append("]");
}

// GCC does not accept this attribute after the parameter list of a definition, so it sits on a
// separate declaration. It lets the compiler check the arguments from the fourth on against the
// format.
void Write(int32_t handle, int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Write(int32_t handle, int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The path mixes both kinds of separator, yet expected records show just "unit.cpp", so the
    // base name has to be cut after the last slash or backslash.
    LogOne_Write(handle, "mod", level, "Func", "/src/dir\\unit.cpp", 42, format, args);
    va_end(args);
}

// The size is in KB: a sizeKb of 1 makes the log rotate once its file has reached 1024 bytes. A
// count of 0 behaves like the default of one numbered file.
int32_t Open(const std::string &path, int32_t sizeKb = 0, int32_t count = 0, int32_t level = 3)
{
    LogOneConfig config{path.c_str(), sizeKb, count, level};
    return LogOne_Open(&config);
}

bool Exists(const std::string &path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class LogOneTest : public ::testing::Test {
protected:
    void SetUp() override { KAVO_TimeSetTestHooks(&FixedWallMs, nullptr); }
    void TearDown() override
    {
        // Some tests have already closed a handle they opened through OpenTracked, so closing the
        // same handle a second time has to be harmless.
        for (int32_t handle : handles_) {
            LogOne_Close(handle);
        }
        KAVO_TimeResetTestHooks();
    }

    // Remembers the handle for TearDown. A failed open returns 0, which is no handle and is not
    // stored.
    int32_t OpenTracked(const std::string &path, int32_t sizeKb = 0, int32_t count = 0, int32_t level = 3)
    {
        const int32_t handle = Open(path, sizeKb, count, level);
        if (handle != 0) {
            handles_.push_back(handle);
        }
        return handle;
    }

    TempDir dir_{"logone"};
    std::vector<int32_t> handles_;
};

// Runs the body with the working directory set to dir, restoring it after.
class ScopedCwd {
public:
    // The old directory is saved in the initializer, before the body changes it. The working
    // directory belongs to the whole process, so no other thread should rely on relative paths
    // meanwhile.
    explicit ScopedCwd(const std::string &dir) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// A leading "@ROOT@" in path or folder stands for the temporary folder, whose name is known only
// at run time. Without it, both are relative to the working directory w/inner.
struct PathCase {
    const char *path;        // as given to Open
    const char *folder;      // expected folder below the test folder ("" = the test folder)
    const char *fileName;
};

// Needs no frozen clock, because these cases open a log without writing a record.
class LogOnePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LogOnePathTest, ResolvesFolderAndFileNameAndCreatesTheFolder)
{
    TempDir dir("logone_path");
    const std::string work = dir.Join("w/inner");
    std::filesystem::create_directories(work);
    // Declared after dir, so it is destroyed first and the process has left the folder before dir
    // goes away.
    ScopedCwd cwd(work);
    const PathCase &c = GetParam();
    std::string path = c.path;
    const std::string marker = "@ROOT@";
    if (path.rfind(marker, 0) == 0) {
        path = dir.Path() + path.substr(marker.size());
    }

    LogOneImpl log;
    ASSERT_TRUE(log.Open(path.c_str()));
    // For "a.log" the expected folder is the working directory plus "/". For "../up/d.log" the
    // step up leaves w/inner for w, giving "@ROOT@/w/up/". The reported folder is thus absolute,
    // free of dot segments and ends in a slash.
    std::string expected = work + "/";
    if (std::string(c.folder).rfind(marker, 0) == 0) {
        expected = dir.Path() + std::string(c.folder).substr(marker.size());
    } else if (c.folder[0] != '\0') {
        expected = work + "/" + c.folder;
    }
    EXPECT_EQ(log.Folder(), expected);
    EXPECT_EQ(log.FileName(), std::string(c.fileName));
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LogOnePathTest,
    ::testing::Values(PathCase{"logs/a.log", "logs/", "a.log"}, PathCase{"a.log", "", "a.log"},
                      PathCase{"@ROOT@/x/y/z.log", "@ROOT@/x/y/", "z.log"},
                      PathCase{"./p/./q/b.log", "p/q/", "b.log"},
                      PathCase{"p\\q\\c.log", "p/q/", "c.log"},
                      PathCase{"../up/d.log", "@ROOT@/w/up/", "d.log"},
                      PathCase{"p/../r/e.log", "r/", "e.log"}),
    [](const ::testing::TestParamInfo<PathCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(info.index, c.path);
    });

TEST(LogOneOpen, RefusesMissingPathTooLongPathAndUncreatableFolder)
{
    EXPECT_EQ(LogOne_Open(nullptr), 0);
    LogOneConfig none{nullptr, 0, 0, 3};
    EXPECT_EQ(LogOne_Open(&none), 0);

    TempDir dir("logone_bad");
    // The file name alone has 264 characters. Open itself must refuse it, since the file would not
    // be created before the first record.
    const std::string tooLong = dir.Path() + "/" + std::string(260, 'a') + ".log";
    EXPECT_EQ(Open(tooLong), 0);

    // A plain file where a folder would have to be created.
    ASSERT_TRUE(WriteFileText(dir.Join("blocker"), "x"));
    EXPECT_EQ(Open(dir.Join("blocker/sub/a.log")), 0);
}

TEST_F(LogOneTest, RecordFormatHeaderAndLineEnds)
{
    const std::string path = dir_.Join("fmt/a.log");
    const int32_t handle = OpenTracked(path);
    ASSERT_GT(handle, 0);
    EXPECT_FALSE(Exists(path)) << "the file is created by the first record";

    Write(handle, 2, "hello %d", 7);
    Write(handle, 0, "ends with newline\n");
    Write(handle, 1, "%s", "");

    // A message that already ends in "\n" is left as it is, while one without, even an empty one,
    // gets "\r\n". Levels 0, 1 and 2 print as Err, War and Inf.
    const std::string expected = Header() + Stamp() + "[Inf][mod][unit.cpp:42 Func]hello 7\r\n" + Stamp() +
                                 "[Err][mod][unit.cpp:42 Func]ends with newline\n" + Stamp() +
                                 "[War][mod][unit.cpp:42 Func]\r\n";
    EXPECT_EQ(ReadFileText(path), expected);
}

TEST_F(LogOneTest, EmptyModuleIsLeftOutOfThePrefix)
{
    LogOneImpl log;
    ASSERT_TRUE(log.Open(dir_.Join("nomod.log").c_str()));
    log.Write("", "Fn", "x.c", 3, 3, "m");
    log.Write("m", nullptr, "x.c", 3, 3, "dropped: no function");
    log.Write("m", "Fn", nullptr, 3, 3, "dropped: no file");
    log.Write("m", "Fn", "dir/", 3, 3, "dropped: empty base name");
    // Just the first of the four writes lands. An empty module drops its brackets, but a missing
    // function, a missing file or a path ending in a slash drops the whole record.
    EXPECT_EQ(ReadFileText(dir_.Join("nomod.log")), Header() + Stamp() + "[Dbg][x.c:3 Fn]m\r\n");
}

TEST_F(LogOneTest, LevelFilterStillCreatesTheFileWithItsHeader)
{
    const std::string path = dir_.Join("lvl.log");
    // The level is an inclusive limit: 2 keeps levels 0 to 2 and drops 3. After SetLevel(0) below,
    // errors alone pass.
    const int32_t handle = OpenTracked(path, 0, 0, 2);
    ASSERT_GT(handle, 0);
    Write(handle, 3, "debug dropped");
    EXPECT_EQ(ReadFileText(path), Header());

    LogOne_SetLevel(handle, 0);
    Write(handle, 1, "warning dropped");
    Write(handle, 0, "error kept");
    EXPECT_EQ(ReadFileText(path), Header() + Stamp() + "[Err][mod][unit.cpp:42 Func]error kept\r\n");
}

TEST_F(LogOneTest, SamePathSharesOneHandleAndTakesTheLatestSettings)
{
    const std::string path = dir_.Join("same.log");
    const int32_t first = OpenTracked(path, 0, 0, 3);
    // Uses plain Open because the handle is the one already tracked. Its level 0 replaces the 3 of
    // the first open for both callers.
    const int32_t second = Open(path, 0, 0, 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, second);
    Write(first, 3, "dropped by the second open's level");
    Write(second, 0, "kept");
    EXPECT_EQ(ReadFileText(path), Header() + Stamp() + "[Err][mod][unit.cpp:42 Func]kept\r\n");

    LogOne_Close(first);
    // One close ends the handle for both openers, as opens are not counted. Writing, flushing or
    // changing settings on it afterwards does nothing and leaves the file alone.
    Write(second, 0, "after close");
    LogOne_Flush(first);
    LogOne_SetLevel(first, 3);
    LogOne_SetMaxSize(first, 1);
    EXPECT_EQ(ReadFileText(path), Header() + Stamp() + "[Err][mod][unit.cpp:42 Func]kept\r\n");

    const int32_t reopened = OpenTracked(path);
    // A closed number is not handed out again here, so a stale copy of the old handle does not
    // reach the reopened log.
    EXPECT_GT(reopened, first);
}

TEST_F(LogOneTest, OpenDefaultsAreFiveMiBAndOneFile)
{
    LogOneImpl log;
    // 5 x 1024 x 1024 bytes. The setter takes KB while the getter returns bytes, so 2 reads back
    // as 2048. Counts of 0 and below are ignored and leave the previous value.
    EXPECT_EQ(log.MaxSize(), 5242880u);
    EXPECT_EQ(log.MaxCount(), 1);
    EXPECT_EQ(log.Level(), 3);
    log.SetMaxCount(0);
    log.SetMaxCount(-2);
    EXPECT_EQ(log.MaxCount(), 1);
    log.SetMaxSize(2);
    EXPECT_EQ(log.MaxSize(), 2048u);
}

TEST_F(LogOneTest, MessageLimitsOfTheRecordBuffer)
{
    const std::string path = dir_.Join("limit.log");
    const int32_t handle = OpenTracked(path);
    ASSERT_GT(handle, 0);
    const std::string prefix = Stamp() + "[Inf][mod][unit.cpp:42 Func]";
    // A record holds at most 16383 characters, prefix and line end included. The prefix length
    // varies with the digits of the process and thread ids, so the room is computed at run time.
    const size_t room = 16383 - prefix.size();  // characters left for the message

    // Fits with its "\r\n".
    const std::string fits(room - 2, 'a');
    Write(handle, 2, "%s", fits.c_str());
    // Fits, but "\r\n" does not: dropped.
    const std::string noLineEnd(room - 1, 'b');
    Write(handle, 2, "%s", noLineEnd.c_str());
    // Uses every character and ends with "\n": kept as it is.
    const std::string full = std::string(room - 1, 'c') + "\n";
    Write(handle, 2, "%s", full.c_str());
    // Does not fit at all: dropped.
    const std::string tooLong(room + 1, 'd');
    Write(handle, 2, "%s", tooLong.c_str());

    EXPECT_EQ(ReadFileText(path), Header() + prefix + fits + "\r\n" + prefix + full);
}

TEST_F(LogOneTest, RotationWithCountThreeShiftsNumberedFiles)
{
    const std::string folder = dir_.Join("rot");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileText(folder + "/base_1.log", "one"));
    ASSERT_TRUE(WriteFileText(folder + "/base_2.log", "two"));
    ASSERT_TRUE(WriteFileText(folder + "/base_3.log", "three"));
    // Entries that are not rotated files of this log stay untouched.
    const std::vector<std::pair<std::string, std::string>> strangers = {
        {"base_x.log", "x"}, {"base_5.log", "five"}, {"base_1.txt", "txt"}, {"other_1.log", "other"},
        {"xy_1.base", "ext"}, {"base_.log", "nodigits"}};
    for (const auto &[name, content] : strangers) {
        ASSERT_TRUE(WriteFileText(folder + "/" + name, content));
    }

    const int32_t handle = OpenTracked(folder + "/base.log", 1, 3);
    ASSERT_GT(handle, 0);
    const std::string line(100, 'r');
    // The file does not exist before the first record, so its size cannot be asked yet. The header
    // length, below 1024, is enough to enter the loop.
    size_t written = Header().size();
    while (written < 1024) {
        Write(handle, 2, "%s", line.c_str());
        written = std::filesystem::file_size(folder + "/base.log");
    }
    // The file may exceed the maximum by one record: no rotation yet.
    EXPECT_TRUE(Exists(folder + "/base_3.log"));
    EXPECT_EQ(ReadFileText(folder + "/base_1.log"), "one");
    const std::string full = ReadFileText(folder + "/base.log");

    // The size is checked before a record is written, so this call does the rotation: the old
    // base_3 is lost, 2 becomes 3, 1 becomes 2, the full file becomes 1, and the record opens a
    // new file.
    Write(handle, 2, "after rotation");
    EXPECT_EQ(ReadFileText(folder + "/base_3.log"), "two");
    EXPECT_EQ(ReadFileText(folder + "/base_2.log"), "one");
    EXPECT_EQ(ReadFileText(folder + "/base_1.log"), full);
    EXPECT_EQ(ReadFileText(folder + "/base.log"),
              Header() + Stamp() + "[Inf][mod][unit.cpp:42 Func]after rotation\r\n");
    EXPECT_FALSE(Exists(folder + "/base_4.log"));
    for (const auto &[name, content] : strangers) {
        EXPECT_EQ(ReadFileText(folder + "/" + name), content) << name;
    }
}

TEST_F(LogOneTest, FoldersAndFilesAreTheOwnersOnly)
{
    // The logs hold user and room ids: whatever the umask lets through, the
    // folders the log makes and the files it creates are the owner's only.
    const mode_t previous = umask(022);
    const std::string root = dir_.Join("private");
    const int32_t handle = OpenTracked(root + "/a/b/p.log", 1);
    Write(handle, 2, "%s", std::string(1100, 'z').c_str());
    Write(handle, 2, "after rotation");
    // Restored before the first ASSERT, which would return early and leave the changed umask to
    // the rest of the process.
    umask(previous);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(Exists(root + "/a/b/p_1.log")) << "the log rotated once";
    const struct {
        std::string path;
        mode_t mode;
    } kCases[] = {
        {root, 0700}, {root + "/a", 0700}, {root + "/a/b", 0700}, {root + "/a/b/p.log", 0600},
        {root + "/a/b/p_1.log", 0600},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        struct stat st {};
        ASSERT_EQ(stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

TEST_F(LogOneTest, DefaultCountReplacesAStaleFirstFile)
{
    const std::string folder = dir_.Join("rot1");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileText(folder + "/a_1.log", "stale"));
    ASSERT_TRUE(WriteFileText(folder + "/a_5.log", "five"));
    // With one numbered file, rotation overwrites a_1 and never makes an a_2. The 1100-character
    // record passes 1024 bytes by itself, so the second write rotates.
    const int32_t handle = OpenTracked(folder + "/a.log", 1);
    ASSERT_GT(handle, 0);
    const std::string big(1100, 'z');
    Write(handle, 2, "%s", big.c_str());
    const std::string first = ReadFileText(folder + "/a.log");
    Write(handle, 2, "second");
    EXPECT_EQ(ReadFileText(folder + "/a_1.log"), first);
    EXPECT_EQ(ReadFileText(folder + "/a_5.log"), "five");
    EXPECT_FALSE(Exists(folder + "/a_2.log"));
}

TEST_F(LogOneTest, LogWithoutExtensionFallsSilentAtItsFirstRotation)
{
    const std::string path = dir_.Join("noext");
    const int32_t handle = OpenTracked(path, 1);
    ASSERT_GT(handle, 0);
    const std::string big(1100, 'z');
    Write(handle, 2, "%s", big.c_str());
    const std::string before = ReadFileText(path);
    // This write finds the file over 1 KB and has to rotate, which fails for a name without an
    // extension. The record is dropped, and so are later ones, while the existing content stays.
    Write(handle, 2, "lost");
    Write(handle, 2, "lost too");
    EXPECT_EQ(ReadFileText(path), before);
}

TEST_F(LogOneTest, WideRecordsCarryContentMarker)
{
    LogOneImpl log;
    ASSERT_TRUE(log.Open(dir_.Join("wide.log").c_str()));
    log.WriteWide("m", "Fn", "w.cpp", 9, 2, L"wide %d %ls", 5, L"text");
    EXPECT_EQ(ReadFileText(dir_.Join("wide.log")), Header() + Stamp() + "[Inf][m][w.cpp:9 Fn]Content:wide 5 text\r\n");
}

TEST_F(LogOneTest, FunctionTraceWritesEnterAndLeaveAtDebugLevelOnly)
{
    LogOneImpl impl;
    ASSERT_TRUE(impl.Open(dir_.Join("trace.log").c_str()));
    // The trace takes the address of a log pointer. Each pair of braces ends its scope at once, so
    // the destructor writes [Leave] right after the constructor's [Enter].
    LogOne *log = &impl;
    { FunctionTrace trace(&log, "m", "Traced", "t.cpp", 5); }
    impl.SetLevel(2);
    { FunctionTrace trace(&log, "m", "Quiet", "t.cpp", 6); }
    { FunctionTrace trace(&log, nullptr, "NoModule", "t.cpp", 7); }
    // A pointer to a null log is accepted and traces nothing.
    LogOne *none = nullptr;
    { FunctionTrace trace(&none, "m", "NoLog", "t.cpp", 8); }
    const std::string prefix = Stamp() + "[Dbg][m][t.cpp:5 Traced]";
    EXPECT_EQ(ReadFileText(dir_.Join("trace.log")), Header() + prefix + "[Enter]\r\n" + prefix + "[Leave]\r\n");
}

std::vector<std::string> g_callbackLines;

void TraceCallback(int32_t priority, const char *tag, const char *format, ...)
{
    // Longer lines would be cut at 511 characters; those of this test are far shorter.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_callbackLines.push_back(std::to_string(priority) + "|" + tag + "|" + text);
}

TEST_F(LogOneTest, FunctionTraceCallbackModeFormatsItsOwnLines)
{
    // The vector is global and outlives the test, so a repeated run in the same process would
    // otherwise count old lines.
    g_callbackLines.clear();
    LogOne *none = nullptr;
    { FunctionTrace trace(&none, "m", "Cb", "c.cpp", 11, &TraceCallback, "TAG", FunctionTrace::MODE_CALLBACK); }
    const std::string head = std::string("[")
                                 .append(FixedTimeText())
                                 .append("][T:")
                                 .append(std::to_string(static_cast<unsigned long>(pthread_self())))
                                 .append("][Cb:11]");
    ASSERT_EQ(g_callbackLines.size(), 2u);
    // Callback mode needs no log. Entering is reported with priority 7 and leaving with 6, and the
    // prefix carries the thread id but no process id or module.
    EXPECT_EQ(g_callbackLines[0], "7|TAG|" + head + "Enter Cb");
    EXPECT_EQ(g_callbackLines[1], "6|TAG|" + head + "Leave Cb");
}

TEST_F(LogOneTest, ConcurrentWritersNeverInterleaveWithinALine)
{
    const std::string path = dir_.Join("mt/many.log");
    // 3200 records of roughly 126 bytes make about 400 KB, or some seven files of 64 KB. That is
    // well below 50, so rotation happens under load but discards no record.
    const int32_t handle = OpenTracked(path, 64, 50);
    ASSERT_GT(handle, 0);
    constexpr int kThreads = 8;
    constexpr int kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([handle, t] {
            for (int i = 0; i < kRecords; ++i) {
                Write(handle, 2, "thread %d record %d %s", t, i, "payload-payload-payload");
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    LogOne_Close(handle);

    // Accepts any thread id, as each writer has its own. The single digit for the thread number is
    // enough for at most ten threads.
    const std::regex record(R"(\[[0-9: .-]+\]\[P:\d+/T:\d+\]\[Inf\]\[mod\]\[unit\.cpp:42 Func\]thread (\d) record (\d+) payload-payload-payload)");
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kRecords, false));
    int lines = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir_.Join("mt"))) {
        const std::string text = ReadFileText(entry.path().string());
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            // Text without a closing "\r\n" would mean a torn record. Each rotated file also
            // starts with its own header, which is skipped below.
            ASSERT_NE(end, std::string::npos);
            const std::string line = text.substr(start, end - start);
            start = end + 2;
            if (line.rfind("Logone(v3.0)", 0) == 0) {
                continue;
            }
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, record)) << line;
            seen[std::stoi(match[1])][std::stoi(match[2])] = true;
            ++lines;
        }
    }
    // The right total together with every pair seen proves that each record was written exactly
    // once: a duplicate would raise the total or hide a missing one.
    EXPECT_EQ(lines, kThreads * kRecords);
    for (const auto &perThread : seen) {
        for (bool s : perThread) {
            EXPECT_TRUE(s);
        }
    }
}

}  // namespace
