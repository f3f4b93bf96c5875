#include "support/kavo_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary folder, removed afterwards.
class KavoFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavo_file_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char canonical[PATH_MAX];
        ASSERT_NE(realpath(pattern, canonical), nullptr);
        dir_ = canonical;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    void WriteFile(const std::string &name, const std::string &content) const
    {
        FILE *file = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
        fclose(file);
    }

    std::string dir_;
};

TEST_F(KavoFileTest, OpenCreatesNewFileAndResolvesDotsAndLinks)
{
    dodada_test::LogCapture log;
    ASSERT_EQ(KAVO_MkDir(Path("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("link").c_str()), 0);

    // New file reached through "..", "." and a link to a folder.
    FILE *file = KAVO_Fopen(Path("link/../sub/./new.log").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(KAVO_Fprintf(file, "%s %d", "line", 7), 6);
    EXPECT_EQ(KAVO_Fclose(file), 0);
    uint32_t size = 0;
    EXPECT_EQ(KAVO_GetFileSize(Path("sub/new.log").c_str(), &size), 0);
    EXPECT_EQ(size, 6U);

    // An existing file opens for reading through the same kind of path.
    file = KAVO_Fopen(Path("sub/../link/new.log").c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[16] = {0};
    EXPECT_EQ(KAVO_Fread(text, 1, sizeof(text), file), 6U);
    EXPECT_STREQ(text, "line 7");
    EXPECT_NE(KAVO_Feof(file), 0);
    EXPECT_EQ(KAVO_Ferror(file), 0);
    KAVO_ClearErr(file);
    EXPECT_EQ(KAVO_Feof(file), 0);
    EXPECT_EQ(KAVO_Fseek(file, 2, SEEK_SET), 0);
    EXPECT_EQ(KAVO_Ftell(file), 2);
    EXPECT_EQ(KAVO_Fclose(file), 0);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(KavoFileTest, OpenRelativeNameCreatesInCurrentFolder)
{
    char previous[PATH_MAX];
    ASSERT_NE(KAVO_GetCwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    FILE *file = KAVO_Fopen("plain.txt", "w");
    char now[PATH_MAX];
    char *cwd = KAVO_GetCwd(now, sizeof(now));
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(file, nullptr);
    KAVO_Fclose(file);
    EXPECT_EQ(KAVO_Access(Path("plain.txt").c_str(), F_OK), 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(std::string(now), dir_);
    EXPECT_EQ(KAVO_GetCwd(nullptr, 10), nullptr);
}

TEST_F(KavoFileTest, OpenRefusesUnresolvablePathsAndLogsThem)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(KAVO_Fopen(Path("missing/new.log").c_str(), "w"), nullptr);
    EXPECT_TRUE(log.Contains("realpath failed ,errno[2]"));
    EXPECT_FALSE(fs::exists(Path("missing")));

    // A link that points nowhere is not followed to create its target.
    ASSERT_EQ(symlink(Path("target.log").c_str(), Path("dangling").c_str()), 0);
    log.Clear();
    EXPECT_EQ(KAVO_Fopen(Path("dangling").c_str(), "w"), nullptr);
    EXPECT_TRUE(log.Contains("realpath failed"));
    EXPECT_FALSE(fs::exists(Path("target.log")));

    // A file used as a folder.
    WriteFile("file", "x");
    log.Clear();
    EXPECT_EQ(KAVO_Fopen(Path("file/new.log").c_str(), "w"), nullptr);
    EXPECT_TRUE(log.Contains("realpath failed ,errno[20]"));

    // A name that ends in a separator names no file.
    EXPECT_EQ(KAVO_Fopen(Path("nofile/").c_str(), "w"), nullptr);
}

TEST_F(KavoFileTest, OpenRefusesEmptyArgumentsWithoutTouchingFiles)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(KAVO_Fopen(Path("new.log").c_str(), ""), nullptr);
    EXPECT_EQ(KAVO_Fopen(Path("new.log").c_str(), nullptr), nullptr);
    EXPECT_EQ(KAVO_Fopen("", "w"), nullptr);
    EXPECT_EQ(KAVO_Fopen(nullptr, "w"), nullptr);
    EXPECT_FALSE(fs::exists(Path("new.log")));
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(KavoFileTest, NullFileArguments)
{
    char buffer[4];
    EXPECT_EQ(KAVO_Fclose(nullptr), -1);
    EXPECT_EQ(KAVO_Fflush(nullptr), -1);
    EXPECT_EQ(KAVO_Fread(buffer, 1, 4, nullptr), 0U);
    EXPECT_EQ(KAVO_Fwrite(buffer, 1, 4, nullptr), 0U);
    EXPECT_EQ(KAVO_Fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(KAVO_Ftell(nullptr), -1);
    EXPECT_EQ(KAVO_Feof(nullptr), -1);
    EXPECT_EQ(KAVO_Ferror(nullptr), -1);
    KAVO_ClearErr(nullptr);
    EXPECT_EQ(KAVO_Fprintf(nullptr, "x"), -1);
    EXPECT_EQ(KAVO_Printf(nullptr), -1);

    FILE *file = KAVO_Fopen(Path("f").c_str(), "w+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(KAVO_Fread(nullptr, 1, 4, file), 0U);
    EXPECT_EQ(KAVO_Fwrite(nullptr, 1, 4, file), 0U);
    EXPECT_EQ(KAVO_Fprintf(file, "%s", ""), 0);
    EXPECT_EQ(KAVO_Fwrite("abcd", 2, 2, file), 2U);
    EXPECT_EQ(KAVO_Fflush(file), 0);
    EXPECT_EQ(KAVO_Ftell(file), 4);
    EXPECT_EQ(KAVO_Fclose(file), 0);
}

TEST_F(KavoFileTest, StatRecordsAreFilledOrLeftUntouched)
{
    WriteFile("data.bin", "12345");
    struct stat expected {};
    ASSERT_EQ(stat(Path("data.bin").c_str(), &expected), 0);

    KAVO_FileStat full;
    memset(&full, 0xAB, sizeof(full));
    ASSERT_EQ(KAVO_Stat(Path("data.bin").c_str(), &full), 0);
    EXPECT_EQ(full.dev, static_cast<int64_t>(expected.st_dev));
    EXPECT_EQ(full.ino, static_cast<uint64_t>(expected.st_ino));
    EXPECT_TRUE(S_ISREG(full.mode));
    EXPECT_EQ(full.nlink, 1U);
    EXPECT_EQ(full.uid, static_cast<uint64_t>(getuid()));
    EXPECT_EQ(full.gid, static_cast<uint64_t>(expected.st_gid));
    EXPECT_EQ(full.size, 5);
    EXPECT_EQ(full.mtime, static_cast<int64_t>(expected.st_mtime));
    EXPECT_EQ(full.atime, static_cast<int64_t>(expected.st_atime));
    EXPECT_EQ(full.ctime, static_cast<int64_t>(expected.st_ctime));

    KAVO_FileStatBrief brief;
    memset(&brief, 0xAB, sizeof(brief));
    ASSERT_EQ(KAVO_StatBrief(dir_.c_str(), &brief), 0);
    EXPECT_TRUE(S_ISDIR(brief.mode));
    ASSERT_EQ(KAVO_StatBrief(Path("data.bin").c_str(), &brief), 0);
    EXPECT_EQ(brief.size, 5);
    EXPECT_EQ(brief.mtime, static_cast<int64_t>(expected.st_mtime));

    KAVO_FileStat untouched;
    memset(&untouched, 0xCD, sizeof(untouched));
    KAVO_FileStat copy = untouched;
    EXPECT_NE(KAVO_Stat(Path("absent").c_str(), &untouched), 0);
    EXPECT_EQ(memcmp(&untouched, &copy, sizeof(copy)), 0);
    KAVO_FileStatBrief briefUntouched;
    memset(&briefUntouched, 0xCD, sizeof(briefUntouched));
    KAVO_FileStatBrief briefCopy = briefUntouched;
    EXPECT_NE(KAVO_StatBrief(Path("absent").c_str(), &briefUntouched), 0);
    EXPECT_EQ(memcmp(&briefUntouched, &briefCopy, sizeof(briefCopy)), 0);

    EXPECT_EQ(KAVO_Stat(nullptr, &full), -1);
    EXPECT_EQ(KAVO_Stat(Path("data.bin").c_str(), nullptr), -1);
    EXPECT_EQ(KAVO_StatBrief(nullptr, &brief), -1);
    EXPECT_EQ(KAVO_StatBrief(Path("data.bin").c_str(), nullptr), -1);
}

TEST_F(KavoFileTest, FileSizeResults)
{
    WriteFile("five", "abcde");
    uint32_t size = 99;
    EXPECT_EQ(KAVO_GetFileSize(Path("five").c_str(), &size), 0);
    EXPECT_EQ(size, 5U);
    EXPECT_EQ(KAVO_GetFileSize(Path("absent").c_str(), &size), 1);
    EXPECT_EQ(KAVO_GetFileSize("", &size), -1);
    EXPECT_EQ(KAVO_GetFileSize(nullptr, &size), -1);
    EXPECT_EQ(KAVO_GetFileSize(Path("five").c_str(), nullptr), -1);
}

TEST_F(KavoFileTest, DirectoryFunctions)
{
    ASSERT_EQ(KAVO_MkDir(Path("d").c_str(), 0700), 0);
    EXPECT_NE(KAVO_MkDir(Path("d").c_str(), 0700), 0);
    WriteFile("d/a", "1");
    WriteFile("d/b", "2");

    DIR *dir = KAVO_OpenDir(Path("d").c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    struct dirent entry {};
    struct dirent *result = nullptr;
    while (KAVO_ReadDir(dir, &entry, &result) == 0 && result != nullptr) {
        EXPECT_EQ(result, &entry);
        names.insert(entry.d_name);
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
    EXPECT_EQ(KAVO_CloseDir(dir), 0);

    dir = KAVO_OpenDir(Path("d").c_str());
    ASSERT_NE(dir, nullptr);
    size_t count = 0;
    while (KAVO_ReadDirNext(dir) != nullptr) {
        count++;
    }
    EXPECT_EQ(count, 4U);
    EXPECT_EQ(KAVO_CloseDir(dir), 0);

    EXPECT_EQ(KAVO_Rename(Path("d/a").c_str(), Path("d/c").c_str()), 0);
    EXPECT_EQ(KAVO_Access(Path("d/c").c_str(), F_OK), 0);
    EXPECT_NE(KAVO_Access(Path("d/a").c_str(), F_OK), 0);
    EXPECT_EQ(KAVO_Remove(Path("d/c").c_str()), 0);
    EXPECT_EQ(KAVO_RmDir(Path("d/b").c_str()), 0); // a file too
    EXPECT_EQ(KAVO_RmDir(Path("d").c_str()), 0);
    EXPECT_NE(KAVO_RmDir(Path("d").c_str()), 0);
    EXPECT_EQ(KAVO_OpenDir(Path("d").c_str()), nullptr);
}

TEST_F(KavoFileTest, EmptyPathArguments)
{
    struct dirent entry {};
    struct dirent *result = nullptr;
    EXPECT_EQ(KAVO_OpenDir(nullptr), nullptr);
    EXPECT_EQ(KAVO_CloseDir(nullptr), -1);
    EXPECT_EQ(KAVO_ReadDir(nullptr, &entry, &result), -1);
    EXPECT_EQ(KAVO_ReadDirNext(nullptr), nullptr);
    for (const char *empty : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(KAVO_MkDir(empty, 0700), -1);
        EXPECT_EQ(KAVO_RmDir(empty), -1);
        EXPECT_EQ(KAVO_Access(empty, F_OK), -1);
        EXPECT_EQ(KAVO_Remove(empty), -1);
        EXPECT_EQ(KAVO_Rename(empty, "x"), -1);
        EXPECT_EQ(KAVO_Rename("x", empty), -1);
    }
}

}  // namespace
