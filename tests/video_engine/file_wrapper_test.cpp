// The file wrapper of the video engine runtime: path resolution, size limit,
// reading, looping, names and write failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "video_engine/common/file_wrapper.h"

namespace {

using dodada_test::TempDir;
using vme_engine::FileWrapper;

// Takes ownership of what Create returns, so a file still held at the end of a test is destroyed
// with its pointer.
std::unique_ptr<FileWrapper> NewFile()
{
    return std::unique_ptr<FileWrapper>(FileWrapper::Create());
}

// Names without a slash and names in a folder that does not exist are refused. Dots and doubled
// slashes are accepted, and the file then appears at the tidied path.
TEST(VideoFileWrapper, PathResolutionTable)
{
    TempDir dir("vme_file");
    // The folder must exist beforehand, because the row with dots passes through it twice.
    ASSERT_EQ(mkdir(dir.Join("sub").c_str(), 0700), 0);
    struct Row {
        std::string name;
        int expected;
        std::string landsAt;  // where the file appears when opened
    };
    const Row rows[] = {
        {"bare_name.bin", -1, ""},
        {dir.Join("missing/file.bin"), -1, ""},
        {dir.Join("sub/./../sub/dots.bin"), 0, dir.Join("sub/dots.bin")},
        {dir.Join("plain.bin"), 0, dir.Join("plain.bin")},
        {dir.Path() + "//double.bin", 0, dir.Join("double.bin")},
        {std::string(1024, 'a'), -1, ""},
    };
    for (const Row &row : rows) {
        // Cuts the 1024-letter name down to 80 in failure messages.
        SCOPED_TRACE(row.name.substr(0, 80));
        auto file = NewFile();
        EXPECT_EQ(file->OpenFile(row.name.c_str(), false), row.expected);
        // Open must agree with the return code, so a refused name leaves the wrapper closed.
        EXPECT_EQ(file->Open(), row.expected == 0);
        if (row.expected == 0) {
            EXPECT_EQ(access(row.landsAt.c_str(), F_OK), 0);
            char name[1024];
            ASSERT_EQ(file->FileName(name, sizeof(name)), 0);
            EXPECT_EQ(std::string(name), row.name);  // the caller's name, unresolved
        }
    }
}

// The limit applies to the resolved path, not to the name passed in: both names here are about 25
// characters long, and only the folder behind them is deep.
TEST(VideoFileWrapper, ResolvedPathOver1023CharactersIsRefused)
{
    TempDir dir("vme_file");
    // A short name whose folder resolves to a long path.
    std::string deep = dir.Path();
    while (deep.size() < 1000) {
        const size_t room = 1000 - deep.size();
        // Each step adds a slash and up to 50 letters, and the last one is sized to land on 1000.
        // From 949 the room is 51, so a slash and 50 letters reach it exactly. With a room of 1
        // the shortest possible step gives 1001.
        deep += "/" + std::string(room > 51 ? 50 : (room > 1 ? room - 1 : 1), 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    // Leaves at least 13 letters for the file names built below, so neither count can drop below
    // zero.
    ASSERT_LT(deep.size(), 1010u);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // With a folder of 1000 characters this is 23 letters: 1000 + 1 for the slash + 23 = 1024.
    const std::string longName = "./" + std::string(1023 - deep.size(), 'f');  // resolved: 1024 characters
    const std::string fits = "./" + std::string(1022 - deep.size(), 'f');      // resolved: 1023 characters
    auto file = NewFile();
    EXPECT_EQ(file->OpenFile(longName.c_str(), false), -1);
    EXPECT_EQ(file->OpenFile(fits.c_str(), false), 0);
    file.reset();
    EXPECT_EQ(vme_engine::OpenFileChecked(longName.c_str(), "wb"), nullptr);
    // Opening for reading works because the wrapper has already created this file.
    FILE *checked = vme_engine::OpenFileChecked(fits.c_str(), "rb");
    ASSERT_NE(checked, nullptr);
    fclose(checked);
    // The working directory belongs to the whole process, so it is moved out of the temporary
    // folder for the tests that follow.
    ASSERT_EQ(chdir("/"), 0);
}

TEST(VideoFileWrapper, SizeLimitRefusesWithoutWriting)
{
    TempDir dir("vme_file");
    const std::string path = dir.Join("limited.bin");
    auto file = NewFile();
    ASSERT_EQ(file->OpenFile(path.c_str(), false), 0);
    EXPECT_EQ(file->SetMaxFileSize(100), 0);
    const std::string sixty(60, 'a');
    const std::string forty(40, 'b');
    EXPECT_TRUE(file->Write(sixty.data(), 60));
    // 60 + 40 reaches the limit of 100 exactly and is still accepted; the next single byte is
    // refused and the file stays open.
    EXPECT_TRUE(file->Write(forty.data(), 40));
    EXPECT_FALSE(file->Write("c", 1));
    EXPECT_TRUE(file->Open());
    // Pushes buffered bytes out, so that the read through the path sees them while the file is
    // still open.
    EXPECT_EQ(file->Flush(), 0);
    EXPECT_EQ(dodada_test::ReadFileText(path), sixty + forty);
    // A rewind starts the count again.
    EXPECT_EQ(file->Rewind(), 0);
    EXPECT_TRUE(file->Write("z", 1));
    file->CloseFile();
    // The rewound write replaces the first letter and does not truncate, so the old second letter
    // follows it.
    EXPECT_EQ(dodada_test::ReadFileText(path).substr(0, 2), "za");
}

TEST(VideoFileWrapper, ReadingPastTheEndTable)
{
    TempDir dir("vme_file");
    const std::string path = dir.Join("ten.bin");
    ASSERT_TRUE(dodada_test::WriteFileText(path, "0123456789"));
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "plain");
        auto file = NewFile();
        ASSERT_EQ(file->OpenFile(path.c_str(), true, loop), 0);
        char buffer[16] = {};
        EXPECT_EQ(file->Read(buffer, sizeof(buffer), 6), 6);
        // Six of ten bytes are gone, so a request for six gets the remaining four. That short read
        // closes a plain file, while a looping one stays open.
        EXPECT_EQ(file->Read(buffer, sizeof(buffer), 6), 4);  // past the end
        EXPECT_EQ(file->Open(), loop);
        if (loop) {
            EXPECT_EQ(file->Rewind(), 0);
            EXPECT_EQ(file->Read(buffer, sizeof(buffer), 3), 3);
            EXPECT_EQ(std::string(buffer, 3), "012");
        } else {
            EXPECT_EQ(file->Read(buffer, sizeof(buffer), 1), -1);
            EXPECT_EQ(file->Rewind(), -1);
        }
    }
    // Length checks and a read-only plain file that cannot rewind.
    auto file = NewFile();
    ASSERT_EQ(file->OpenFile(path.c_str(), true), 0);
    char buffer[4];
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), -1), 0);
    // The length must be smaller than the buffer: four bytes into a buffer of four reads nothing.
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), 4), 0);
    EXPECT_EQ(file->Rewind(), -1);
    EXPECT_FALSE(file->Write("x", 1));  // read only
    EXPECT_EQ(file->WriteText("%d", 1), -1);
}

TEST(VideoFileWrapper, FileNameCutAndMissing)
{
    TempDir dir("vme_file");
    ASSERT_EQ(mkdir(dir.Join("x").c_str(), 0700), 0);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    auto file = NewFile();
    // Room for four characters and the terminator, so the eight-character name below comes back
    // cut to its first four.
    char name[5] = "????";
    EXPECT_EQ(file->FileName(name, sizeof(name)), -1);  // nothing open
    ASSERT_EQ(file->OpenFile("x/abcdef", false), 0);
    EXPECT_EQ(file->FileName(name, sizeof(name)), 0);
    EXPECT_STREQ(name, "x/ab");
    file->CloseFile();
    EXPECT_EQ(file->FileName(name, sizeof(name)), -1);
    ASSERT_EQ(chdir("/"), 0);
}

TEST(VideoFileWrapper, TextAndFailedWrites)
{
    TempDir dir("vme_file");
    const std::string path = dir.Join("text.txt");
    auto file = NewFile();
    ASSERT_EQ(file->OpenFile(path.c_str(), false, false, true), 0);
    EXPECT_EQ(file->WriteText("line %d\n", 1), 0);
    EXPECT_EQ(file->WriteText("%s", ""), 0);  // nothing to write, still open
    EXPECT_TRUE(file->Open());
    file.reset();  // closes
    EXPECT_EQ(dodada_test::ReadFileText(path), "line 1\n");

    // A device that refuses every byte: the failed write closes the file.
    auto full = NewFile();
    ASSERT_EQ(full->OpenFile("/dev/full", false), 0);
    // Large enough that buffered output has to reach the device during this Write, so the failure
    // shows here and not at a later flush.
    const std::string big(256 * 1024, 'x');
    EXPECT_FALSE(full->Write(big.data(), static_cast<int>(big.size())));
    EXPECT_FALSE(full->Open());
    EXPECT_FALSE(full->Write("x", 1));
    EXPECT_EQ(full->Flush(), -1);
}

}  // namespace
