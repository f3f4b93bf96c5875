// The framework logger: settings, line format, level filter, rotation,
// stop and restart, and the analytics shutdown closing its file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "analytics/framework/fw_logger.h"
#include "analytics/sdk/ks_flat.h"
#include "analytics/sdk/ks_log.h"
#include "analytics_test_util.h"
#include "common/temp_dir.h"

namespace {

using dodada_test::ReadFileText;
using framework::LoggerImpl;

// Follows symbolic links and accepts directories as well as files. Any stat failure counts as "not
// there", whatever its cause.
bool Exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Cuts at each line feed and keeps blank lines as empty strings. Empty text gives no lines, and a
// final line feed adds no extra entry: "a\nb\n" gives {"a", "b"}, while "a\nb" gives {"a",
// "b<unterminated>"}.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The marker makes a cut-off last line fail the whole-line matches below, yet it still adds to
    // the line count.
    if (!line.empty()) {
        lines.push_back(line + "<unterminated>");
    }
    return lines;
}

// Must stay above kBanner, which is built from it: globals of one source file are initialized in
// the order they are defined.
const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";
// The day may start with a space or a digit, because the compiler's date macro pads days below 10
// with a space.
const std::regex kBanner("Logger begin time:" + kTime + R"( build data :[A-Z][a-z]{2} [ \d]\d \d{4} \d{2}:\d{2}:\d{2} version:__)");

// The tag and text go into the pattern unescaped, so a caller may pass regex pieces such as \d+
// but must escape characters meant literally. The process id has to be this process's own, while
// any thread number matches. LinePattern("Err", "fresh line") accepts "[time][P:<pid>/T:7]Errfresh
// line".
std::regex LinePattern(const std::string &tag, const std::string &text)
{
    return std::regex(R"(\[)" + kTime + R"(\]\[P:)" + std::to_string(getpid()) + R"(/T:\d+\])" + tag + text);
}

// Runs the body in a temporary working directory.
class InTempCwd {
public:
    // The old directory is read before the body changes it. With a null buffer getcwd allocates
    // the string itself, so the destructor has to free it. The working directory belongs to the
    // whole process, not just to this thread.
    InTempCwd() : old_(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(dir_.Path().c_str()), 0); }
    // Goes back first: dir_ is destroyed only after this body, so the process is no longer inside
    // the directory by then.
    ~InTempCwd()
    {
        EXPECT_EQ(chdir(old_), 0);
        free(old_);
    }
    const dodada_test::TempDir &Dir() const { return dir_; }

private:
    dodada_test::TempDir dir_ {"fw_logger_cwd"};
    char *old_;
};

TEST(FwLogger, DefaultsAndNothingBeforeStart)
{
    InTempCwd cwd;
    LoggerImpl logger;
    EXPECT_EQ(logger.LogName(), "Oravex.log");
    EXPECT_EQ(logger.BackupName(), "Oravex_bak.log");
    // A backslash is an ordinary file name character here, so the default path and name join into
    // one file called ".\Oravex.log" in the working directory. That is the name checked below.
    EXPECT_EQ(logger.LogPath(), ".\\");
    logger.SetLogLevel(3);
    // Level 0 passes the level filter, so only the missing Start can be the reason for the drop.
    logger.Write(0, "dropped");
    EXPECT_FALSE(Exists(".\\Oravex.log"));
    logger.SetLogPath(cwd.Dir().Path() + "/");
    logger.SetLogName("x.log");
    logger.Write(0, "dropped");
    EXPECT_FALSE(Exists(cwd.Dir().Join("x.log")));
    logger.Start();
    logger.Write(0, "kept");
    // Searches instead of matching the whole file, since a banner comes before the entry.
    EXPECT_NE(ReadFileText(cwd.Dir().Join("x.log")).find("Errkept\n"), std::string::npos);
}

TEST(FwLogger, BackupNameGetsBakBeforeTheLastDot)
{
    // The suffix goes in front of the last dot only, so "a.b.log" becomes "a.b_bak.log". With no
    // dot it goes at the end, and a leading dot counts like any other, which leaves nothing before
    // "_bak" in "_bak.hidden".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rtc_Keenstat.log", "rtc_Keenstat_bak.log"},
        {"a.b.log", "a.b_bak.log"},
        {"noext", "noext_bak"},
        {".hidden", "_bak.hidden"},
        {"", "_bak"},
    };
    LoggerImpl logger;
    for (const auto &[name, backup] : cases) {
        logger.SetLogName(name);
        EXPECT_EQ(logger.LogName(), name);
        EXPECT_EQ(logger.BackupName(), backup) << name;
    }
}

TEST(FwLogger, PathSeparatorRules)
{
    InTempCwd cwd;
    const std::string base = cwd.Dir().Path();
    // A path that already ends in a separator stays as it is. Otherwise one is added: a slash if
    // the path has a slash anywhere, even when a backslash comes later, or a backslash if it has
    // only those. A path without either is stored unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {base + "/ends/", base + "/ends/"},
        {base + "/inner", base + "/inner/"},
        {base + "/mixed\\tail", base + "/mixed\\tail/"},
        {"back\\slash", "back\\slash\\"},
        {"plain", "plain"},
        {"", ""},
    };
    LoggerImpl logger;
    for (const auto &[dir, stored] : cases) {
        logger.SetLogPath(dir);
        EXPECT_EQ(logger.LogPath(), stored) << dir;
    }
    // SetLogPath itself makes the directories; the logger has not been started yet.
    EXPECT_TRUE(Exists(base + "/ends"));
    EXPECT_TRUE(Exists(base + "/inner"));
    // Without any separator nothing is a directory: "plain" + name is a file.
    EXPECT_FALSE(Exists("plain"));
    logger.SetLogPath("plain");
    logger.SetLogName("file.log");
    logger.Start();
    logger.Write(0, "x");
    EXPECT_TRUE(Exists("plainfile.log"));
    // An empty directory: the bare name in the working directory.
    logger.SetLogPath("");
    logger.SetLogName("bare.log");
    // The write above already opened plainfile.log, and changing the path or name does not switch
    // an open file, so bare.log must not appear.
    logger.Write(0, "still open under its first name");
    EXPECT_FALSE(Exists("bare.log"));
}

TEST(FwLogger, MissingDirectoriesAreCreatedOwnerOnly)
{
    dodada_test::TempDir dir("fw_logger");
    LoggerImpl logger;
    logger.SetLogPath(dir.Join("one/two"));
    // The parent made on the way gets the same mode as the last directory.
    for (const char *sub : {"one", "one/two"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.Join(sub).c_str(), &st), 0) << sub;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    // Longer than 256 characters: nothing is made.
    std::string deep = dir.Join("deep/");
    // Pads the path with x to 257 characters; the slash added next makes 258.
    deep.resize(257, 'x');
    deep += "/";
    logger.SetLogPath(deep);
    // Not even the first missing directory may be left behind, so the length has to be refused
    // before anything is created.
    EXPECT_FALSE(Exists(dir.Join("deep")));
}

TEST(FwLogger, LineFormatLevelsAndTags)
{
    dodada_test::TempDir dir("fw_logger");
    LoggerImpl logger;
    logger.SetLogPath(dir.Path() + "/");
    logger.SetLogName("f.log");
    logger.Start();
    // Maximum level 2 (default): debug is dropped.
    logger.Write(3, "debug text");
    logger.Write(1, "warn text");
    logger.SetLogLevel(5);
    // Level 1 is covered by the warning above. Levels 4 and 5 carry no tag, so their text follows
    // the bracket directly, as in "]level 4".
    const std::vector<std::pair<int, std::string>> tags = {{0, "Err"}, {2, "Inf"}, {3, "Dbg"}, {4, ""}, {5, ""}};
    for (const auto &[level, tag] : tags) {
        logger.Write(level, "level " + std::to_string(level));
    }
    logger.Write(6, "above the maximum");
    const std::string text = ReadFileText(dir.Join("f.log"));
    // One entry a line: each ends in a line feed, none in a carriage return.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = SplitLines(text);
    // The banner, the warning and the five entries of the table make 7; the debug text and level 6
    // must be missing.
    ASSERT_EQ(lines.size(), 2 + tags.size());
    EXPECT_TRUE(std::regex_match(lines[0], kBanner)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], LinePattern("War", "warn text"))) << lines[1];
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[2 + i], LinePattern(tags[i].second, "level " + std::to_string(tags[i].first))))
            << lines[2 + i];
    }
}

TEST(FwLogger, RotationKeepsOneBackupAndOneBanner)
{
    dodada_test::TempDir dir("fw_logger");
    LoggerImpl logger;
    logger.SetLogPath(dir.Path() + "/");
    logger.SetLogName("rot.log");
    // The size counts in units of 1024 bytes, so the limit here is 1024 bytes.
    logger.SetLogSize(1);
    logger.Start();
    const std::string log = dir.Join("rot.log");
    const std::string backup = dir.Join("rot_bak.log");
    const std::string filler(100, 'a');
    int written = 0;
    // Stops at the first write that brings the file to the limit, after about seven entries. The
    // bound of 30 ends the test if the file never gets that far, for example because it rotated
    // too early.
    while (ReadFileText(log).size() < 1024) {
        logger.Write(0, filler + std::to_string(written++));
        ASSERT_LT(written, 30);
    }
    // Reaching the limit does not rotate by itself; the next write does, before it adds its own
    // line.
    EXPECT_FALSE(Exists(backup));
    const std::string before = ReadFileText(log);
    logger.Write(0, "fresh line");
    EXPECT_EQ(ReadFileText(backup), before);
    const auto current = SplitLines(ReadFileText(log));
    // The new file starts with the entry itself, without a banner.
    ASSERT_EQ(current.size(), 1u);
    EXPECT_TRUE(std::regex_match(current[0], LinePattern("Err", "fresh line"))) << current[0];
    const auto old = SplitLines(before);
    EXPECT_TRUE(std::regex_match(old.front(), kBanner));
    // One line for each write plus the banner, so nothing was lost on the way to the backup.
    EXPECT_EQ(old.size(), static_cast<size_t>(written) + 1);

    // A second rotation replaces the backup; the banner is gone for good.
    while (ReadFileText(log).size() < 1024) {
        logger.Write(0, filler);
    }
    logger.Write(0, "third file");
    // The backup is now the second file, which never had a banner; the first file has been
    // overwritten.
    EXPECT_EQ(ReadFileText(backup).find("Logger begin time:"), std::string::npos);
    EXPECT_EQ(SplitLines(ReadFileText(log)).size(), 1u);
}

TEST(FwLogger, AFailedOpenDropsTheLineAndTheNextWriteRetries)
{
    dodada_test::TempDir dir("fw_logger");
    LoggerImpl logger;
    logger.SetLogPath(dir.Join("gone/"));
    logger.SetLogName("r.log");
    logger.Start();
    // rmdir succeeds only on an empty directory, so this also shows that Start does not create the
    // file: the first write opens it.
    ASSERT_EQ(rmdir(dir.Join("gone").c_str()), 0);
    logger.Write(0, "lost");
    ASSERT_EQ(mkdir(dir.Join("gone").c_str(), 0700), 0);
    logger.Write(0, "found");
    const std::string text = ReadFileText(dir.Join("gone/r.log"));
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("Errfound\n"), std::string::npos);
}

TEST(FwLogger, LinesFromManyThreadsNeverInterleave)
{
    dodada_test::TempDir dir("fw_logger");
    LoggerImpl logger;
    logger.SetLogPath(dir.Path() + "/");
    logger.SetLogName("mt.log");
    // Far above what 800 short lines need, so no rotation can move entries out of the file being
    // read.
    logger.SetLogSize(1 << 20);
    logger.Start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; the logger is shared by reference
        // and outlives the joins below.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i) {
                logger.Write(1, "thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(50, 'z'));
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    const auto lines = SplitLines(ReadFileText(dir.Join("mt.log")));
    // 4 threads with 200 lines each, plus the banner. The loop below starts at 1 to skip that
    // banner.
    ASSERT_EQ(lines.size(), 801u);
    const std::regex line = LinePattern("War", R"(thread \d line \d+z{50})");
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
    }
}

// Descriptors of this process open on path.
long OpenCount(const std::string &path)
{
    const std::vector<std::string> targets = analytics_test::OpenDescriptorTargets();
    // Compares whole strings, so the path must be spelled exactly as the helper reports it;
    // another spelling of the same file counts as 0.
    return std::count(targets.begin(), targets.end(), path);
}

// A stopped logger holds no descriptor and writes nothing; started again it
// appends to its file, with a banner first.
TEST(FwLogger, StopClosesTheFileUntilTheNextStart)
{
    InTempCwd cwd;
    const std::string path = cwd.Dir().Join("s.log");
    LoggerImpl logger;
    logger.SetLogPath(cwd.Dir().Path() + "/");
    logger.SetLogName("s.log");
    logger.Start();
    logger.Write(0, "first");
    EXPECT_EQ(OpenCount(path), 1);
    logger.Stop();
    EXPECT_EQ(OpenCount(path), 0);
    logger.Write(0, "dropped");
    // The dropped write must not reopen the file either.
    EXPECT_EQ(OpenCount(path), 0);
    logger.Start();
    logger.Write(0, "second");
    EXPECT_EQ(OpenCount(path), 1);
    const auto lines = SplitLines(ReadFileText(path));
    // Banner, "first", banner, "second": the restart appended instead of truncating, and the entry
    // written while stopped is missing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], kBanner)) << lines[0];
    EXPECT_NE(lines[1].find("Errfirst"), std::string::npos) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], kBanner)) << lines[2];
    EXPECT_NE(lines[3].find("Errsecond"), std::string::npos) << lines[3];
}

// The analytics shutdown (the service's when it stops) closes the
// process-wide logger's file: a stopped service leaves no descriptor open.
TEST(FwLogger, AnalyticsShutdownClosesTheProcessLoggersFile)
{
    const std::string path = analytics_test::LogTap::Path();
    // Writes an entry first so that the file is certainly open; otherwise the count of 0 after the
    // shutdown would prove nothing.
    KS_LOG(framework::LOG_ERR) << "before the shutdown";
    EXPECT_EQ(OpenCount(path), 1);
    ks_shutdown();
    EXPECT_EQ(OpenCount(path), 0);
    // The next service's builder starts it again (here by hand, for the
    // tests after this one).
    LoggerImpl::GetInstance().Start();
    KS_LOG(framework::LOG_ERR) << "after the restart";
    EXPECT_EQ(OpenCount(path), 1);
    EXPECT_NE(analytics_test::LogTap::Text().find("after the restart"), std::string::npos);
}

TEST(FwLogger, LogStreamPrefixesModuleFileLineAndFunction)
{
    // Either separator may come last, and the cut is made after the later one.
    EXPECT_EQ(framework::FwBaseName("a/b\\c.cpp"), "c.cpp");
    EXPECT_EQ(framework::FwBaseName("a\\b/c.cpp"), "c.cpp");
    EXPECT_EQ(framework::FwBaseName("plain.cpp"), "plain.cpp");

    analytics_test::LogTap tap;
    // This line and the two log statements after it must stay directly below one another: the
    // expected line numbers are line and line + 1.
    const int line = __LINE__ + 1;
    FW_LOG(framework::LOG_INF) << "framework " << 42;
    KS_LOG(framework::LOG_ERR) << "sdk " << -7;
    FW_LOG(framework::LOG_DBG + 1) << "above the maximum";
    const auto lines = tap.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // TestBody is the method that the TEST macro generates around this code. The [FW] mark comes
    // from FW_LOG only; KS_LOG lines go straight from the level to the file name.
    EXPECT_NE(lines[0].find("]Inf[FW][fw_logger_test.cpp:" + std::to_string(line) + " TestBody]framework 42"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("]Err[fw_logger_test.cpp:" + std::to_string(line + 1) + " TestBody]sdk -7"),
              std::string::npos)
        << lines[1];
}

}  // namespace
