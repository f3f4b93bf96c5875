// The log zip writer, read back by unzip and zipinfo: entry names, contents,
// local modification times, directory entries and the failure rules.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "common/temp_dir.h"
#include "common/zip_reader.h"
#include "http/rtc_zip.h"

namespace {

using dodada_test::TempDir;
using dodada_test::WriteFileText;
using dodada_test::ZipEntries;
using dodada_test::ZipEntryData;
using dodada_test::ZipTestsClean;

// The time zipinfo shows for a modification time: local, even seconds.
std::string DosTime(time_t mtime)
{
    struct tm local {};
    localtime_r(&mtime, &local);
    char text[96];
    snprintf(text, sizeof(text), "%04d%02d%02d.%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec & ~1);
    return text;
}

void SetMtime(const std::string &path, time_t mtime)
{
    struct utimbuf times = {mtime, mtime};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Big enough to take several rounds of the 16 KiB copy buffer.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    }
    return text;
}

class ZipWriter : public ::testing::Test {
protected:
    TempDir dir_{"zip_writer"};
};

TEST_F(ZipWriter, FilesAndFoldersReadBackWithTheirTimes)
{
    const std::string zipPath = dir_.Join("logs.zip");
    const std::string big = Pattern(3 * RTC_ZIP_COPY_BUFFER + 123);
    ASSERT_TRUE(WriteFileText(dir_.Join("rtc_service.log"), big));
    ASSERT_TRUE(WriteFileText(dir_.Join("small.txt"), "hello"));
    ASSERT_EQ(mkdir(dir_.Join("run").c_str(), 0700), 0);
    const time_t fileTime = 1700000003;  // odd seconds: stored rounded down
    const time_t folderTime = 1690000000;
    SetMtime(dir_.Join("rtc_service.log"), fileTime);
    SetMtime(dir_.Join("small.txt"), fileTime + 86400);
    SetMtime(dir_.Join("run"), folderTime);

    RtcZipHandle zip = nullptr;
    ASSERT_EQ(RtcZipOpen(zipPath.c_str(), &zip), 0u);
    EXPECT_EQ(RtcZipAddFile(zip, dir_.Join("rtc_service.log").c_str(), "rtcLog/run"), 0u);
    EXPECT_EQ(RtcZipAddFile(zip, dir_.Join("small.txt").c_str(), nullptr), 0u);
    KAVO_FileStat status{};
    ASSERT_EQ(KAVO_Stat(dir_.Join("run").c_str(), &status), 0);
    EXPECT_EQ(SetZipFolderCreateTime(zip, &status, "rtcLog/run/"), 0u);
    EXPECT_EQ(RtcZipClose(zip), 0);

    ASSERT_TRUE(ZipTestsClean(zipPath));
    const auto entries = ZipEntries(zipPath);
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_TRUE(entries.count("rtcLog/run/rtc_service.log"));
    EXPECT_EQ(entries.at("rtcLog/run/rtc_service.log").size, big.size());
    EXPECT_EQ(entries.at("rtcLog/run/rtc_service.log").time, DosTime(fileTime));
    ASSERT_TRUE(entries.count("small.txt"));
    EXPECT_EQ(entries.at("small.txt").time, DosTime(fileTime + 86400));
    ASSERT_TRUE(entries.count("rtcLog/run/"));
    EXPECT_EQ(entries.at("rtcLog/run/").size, 0u);
    EXPECT_EQ(entries.at("rtcLog/run/").time, DosTime(folderTime));
    EXPECT_EQ(ZipEntryData(zipPath, "rtcLog/run/rtc_service.log"), big);
    EXPECT_EQ(ZipEntryData(zipPath, "small.txt"), "hello");
}

TEST_F(ZipWriter, OpenRules)
{
    RtcZipHandle zip = nullptr;
    EXPECT_EQ(RtcZipOpen(nullptr, &zip), 1u);
    EXPECT_EQ(RtcZipOpen(dir_.Join("a.zip").c_str(), nullptr), 1u);
    EXPECT_EQ(RtcZipOpen(dir_.Join("a.tar").c_str(), &zip), 1u);
    EXPECT_EQ(RtcZipOpen(dir_.Join("missing/a.zip").c_str(), &zip), 1u);
    // ".zip" anywhere in the path is accepted.
    ASSERT_TRUE(WriteFileText(dir_.Join("x.log"), "x"));
    ASSERT_EQ(RtcZipOpen(dir_.Join("logs.zip.part").c_str(), &zip), 0u);
    EXPECT_EQ(RtcZipAddFile(zip, dir_.Join("x.log").c_str(), nullptr), 0u);
    EXPECT_EQ(RtcZipClose(zip), 0);
    EXPECT_TRUE(ZipTestsClean(dir_.Join("logs.zip.part")));
    // A new archive replaces an old one.
    ASSERT_TRUE(WriteFileText(dir_.Join("old.zip"), "not a zip at all"));
    ASSERT_EQ(RtcZipOpen(dir_.Join("old.zip").c_str(), &zip), 0u);
    EXPECT_EQ(RtcZipAddFile(zip, dir_.Join("x.log").c_str(), "f"), 0u);
    RtcZipClose(zip);
    EXPECT_TRUE(ZipTestsClean(dir_.Join("old.zip")));
    EXPECT_EQ(ZipEntries(dir_.Join("old.zip")).size(), 1u);
}

// Each case adds one file to a fresh archive, then one good file, and
// checks the add's result and what the archive holds: a failed add leaves
// the archive usable.
TEST_F(ZipWriter, AddEdgeCases)
{
    struct Case {
        const char *what;
        std::function<std::string(TempDir &)> make;  // the path to add
        std::string folder;                          // "" for none
        uint32_t result;
        std::string entry;  // the entry expected besides "good.log"; "" none
        std::string data;
    };
    const std::string longFolder(250, 'f');
    const std::vector<Case> cases = {
        {"empty file gives an empty entry",
         [](TempDir &d) {
             WriteFileText(d.Join("empty.log"), "");
             return d.Join("empty.log");
         },
         "rtcLog", 0, "rtcLog/empty.log", ""},
        {"a path without a slash goes in whole",
         [](TempDir &d) {
             WriteFileText(d.Join("plain.log"), "plain");
             return std::string("plain.log");
         },
         "", 0, "plain.log", "plain"},
        {"name of 256 characters fits",
         [](TempDir &d) {
             WriteFileText(d.Join("abcde"), "five");
             return d.Join("abcde");
         },
         longFolder, 0, longFolder + "/abcde", "five"},
        {"name of 257 characters fails",
         [](TempDir &d) {
             WriteFileText(d.Join("abcdef"), "six");
             return d.Join("abcdef");
         },
         longFolder, 1, "", ""},
        {"missing file fails before any entry",
         [](TempDir &d) { return d.Join("nothing.log"); }, "rtcLog", 1, "", ""},
        {"a folder passed as a file: read error, entry closed, failure",
         [](TempDir &d) {
             mkdir(d.Join("folder.log").c_str(), 0700);
             return d.Join("folder.log");
         },
         "rtcLog", 1, "rtcLog/folder.log", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("zip_case");
        const std::string path = c.make(dir);
        ASSERT_TRUE(WriteFileText(dir.Join("good.log"), "good"));
        const std::string zipPath = dir.Join("case.zip");
        RtcZipHandle zip = nullptr;
        ASSERT_EQ(RtcZipOpen(zipPath.c_str(), &zip), 0u);
        // A relative path is taken from the case's folder.
        std::string cwd(4096, '\0');
        ASSERT_NE(getcwd(&cwd[0], cwd.size()), nullptr);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        EXPECT_EQ(RtcZipAddFile(zip, path.c_str(), c.folder.empty() ? nullptr : c.folder.c_str()), c.result);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        EXPECT_EQ(RtcZipAddFile(zip, dir.Join("good.log").c_str(), "after"), 0u);
        EXPECT_EQ(RtcZipClose(zip), 0);
        ASSERT_TRUE(ZipTestsClean(zipPath));
        const auto entries = ZipEntries(zipPath);
        EXPECT_EQ(entries.size(), c.entry.empty() ? 1u : 2u);
        EXPECT_EQ(ZipEntryData(zipPath, "after/good.log"), "good");
        if (!c.entry.empty()) {
            ASSERT_TRUE(entries.count(c.entry));
            EXPECT_EQ(entries.at(c.entry).size, c.data.size());
            EXPECT_EQ(ZipEntryData(zipPath, c.entry), c.data);
        }
    }
}

// A path whose status reads but which cannot be opened (a Unix socket, as a
// file deleted between the status check and the open): the entry was
// already opened, so it is closed empty and the add fails.
TEST_F(ZipWriter, PathThatCannotBeOpenedLeavesAClosedEmptyEntry)
{
    const std::string socketPath = dir_.Join("gone.log");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const std::string zipPath = dir_.Join("gone.zip");
    RtcZipHandle zip = nullptr;
    ASSERT_EQ(RtcZipOpen(zipPath.c_str(), &zip), 0u);
    EXPECT_EQ(RtcZipAddFile(zip, socketPath.c_str(), "rtcLog"), 1u);
    EXPECT_EQ(RtcZipClose(zip), 0);
    close(fd);
    ASSERT_TRUE(ZipTestsClean(zipPath));
    const auto entries = ZipEntries(zipPath);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries.count("rtcLog/gone.log"));
    EXPECT_EQ(entries.at("rtcLog/gone.log").size, 0u);
}

}  // namespace
