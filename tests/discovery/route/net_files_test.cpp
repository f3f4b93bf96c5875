// The network-common paths and files: FilePath's parsing and navigation over
// one table, folder creation with mode 0700, the codes of ReadFile and
// WriteFile on a real temporary folder, and the uname device information.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "discovery/route/file_path.h"
#include "discovery/route/file_util.h"
#include "discovery/route/system_info.h"

namespace netcradle {
namespace {

using dodada_test::TempDir;

// One row of the parsing table: text goes into the FilePath constructor, and the remaining fields
// are what the accessors must then return.
struct PathCase {
    std::string text;
    // It differs from text where repeated or trailing slashes collapse: "//dir///" reads back as
    // "/dir".
    std::string readBack;
    // The root has no components, while the empty text has one empty component, though both report
    // an empty file name.
    std::vector<std::string> components;
    bool absolute;
    std::string fileName;
    // The text of the parent path; it reads "" for "a" and for "..", so the object behind it is
    // looked at after the loop.
    std::string parent;
};

TEST(FilePathTest, ParsingReadBackAndParentOverOneTable)
{
    const std::vector<PathCase> cases = {
        {"a//b/", "a/b", {"a", "b"}, false, "b", "a"},
        {"/", "/", {}, true, "", "/"},
        {"", "", {""}, false, "", ""},
        {"a", "a", {"a"}, false, "a", ""},
        {"/x/y/z.json", "/x/y/z.json", {"x", "y", "z.json"}, true, "z.json", "/x/y"},
        {"a/../b", "a/../b", {"a", "..", "b"}, false, "b", "a/.."},
        {"./c", "./c", {".", "c"}, false, "c", "."},
        {"//dir///", "/dir", {"dir"}, true, "dir", "/"},
        {"..", "..", {".."}, false, "..", ""},
    };
    for (const PathCase &c : cases) {
        // The brackets keep the empty text and outer slashes visible in a failure message.
        SCOPED_TRACE("[" + c.text + "]");
        const FilePath path(c.text);
        EXPECT_EQ(path.ToString(), c.readBack);
        EXPECT_EQ(path.Components(), c.components);
        EXPECT_EQ(path.IsAbsolute(), c.absolute);
        EXPECT_EQ(path.FileName(), c.fileName);
        // Parents come from dropping the last component, without resolving dots: "a/../b" gives
        // "a/..", not the folder above.
        EXPECT_EQ(path.ParentPath().ToString(), c.parent);
    }
    // The empty relative path has ".." as its parent, whose parent is the
    // empty relative path again; the root's parent is the root.
    const FilePath empty = FilePath("a").ParentPath();
    // This path and FilePath("") both read back as "", but here the component list is empty, where
    // FilePath("") holds one empty string.
    EXPECT_TRUE(empty.Components().empty());
    EXPECT_EQ(empty.ParentPath().ToString(), "..");
    EXPECT_EQ(empty.ParentPath().ParentPath().ToString(), "");
    EXPECT_EQ(FilePath("/").ParentPath().ParentPath().ToString(), "/");
    // The cast gives the null the type const char *, as a caller holding a null C string would
    // pass it; it must count as empty text.
    EXPECT_EQ(FilePath(static_cast<const char *>(nullptr)).ToString(), "");
}

TEST(FilePathTest, JoinAppendsRelativeAndIgnoresAbsolute)
{
    EXPECT_EQ((FilePath("/work") / FilePath("router/a.json")).ToString(), "/work/router/a.json");
    // An absolute right side leaves the left side as it was. std::filesystem::path does the
    // opposite and lets the absolute side replace everything.
    EXPECT_EQ(FilePath("work").Join(FilePath("/etc/passwd")).ToString(), "work");
    // The root already ends in a slash, so joining must not add a second one.
    EXPECT_EQ((FilePath("/") / FilePath("x")).ToString(), "/x");
    // The ".." stays a component. Folding it away by text alone could name another place if "a"
    // were a symbolic link.
    EXPECT_EQ((FilePath("a") / FilePath("../b")).ToString(), "a/../b");
}

TEST(FilePathTest, QueriesAndResolutionOnRealEntries)
{
    TempDir dir("route_path");
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("file.txt"), "12345"));
    // The link's target is relative, so it resolves against the folder holding the link, whatever
    // the working directory is.
    ASSERT_EQ(symlink("file.txt", dir.Join("link").c_str()), 0);

    const FilePath folder(dir.Path());
    const FilePath file(dir.Join("file.txt"));
    const FilePath missing(dir.Join("missing"));
    EXPECT_TRUE(folder.Exists());
    EXPECT_TRUE(folder.IsDirectory());
    EXPECT_FALSE(folder.IsFile());
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_EQ(file.FileSize(), 5U);
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsFile());
    EXPECT_FALSE(missing.IsDirectory());
    // A missing file reports the same size as an empty one, so a caller who must tell them apart
    // needs Exists() or IsFile() as well.
    EXPECT_EQ(missing.FileSize(), 0U);

    // Both sides are resolved, because the temporary folder's own path may run through a symbolic
    // link and then differ from dir.Path().
    EXPECT_EQ(FilePath(dir.Join("link")).MakeAbsolute().ToString(), file.MakeAbsolute().ToString());
    // Folding "x/.." by text would leave a path that exists; the empty result shows that each
    // component on the way has to exist.
    EXPECT_EQ(FilePath(dir.Path() + "/./x/../file.txt").MakeAbsolute().ToString(), "");  // x is missing
    EXPECT_EQ(FilePath(dir.Path() + "/./file.txt").MakeAbsolute().FileName(), "file.txt");
    // A failed resolution is reported through the value: an empty relative path, which a caller
    // can recognise by its lack of components.
    const FilePath unresolved = missing.MakeAbsolute();
    EXPECT_TRUE(unresolved.Components().empty());
    EXPECT_FALSE(unresolved.IsAbsolute());
}

TEST(CreateDirectoriesTest, MakesMissingLevelsWithMode0700)
{
    TempDir dir("route_dirs");
    const FilePath deep = FilePath(dir.Path()) / FilePath("one/two");
    ASSERT_TRUE(CreateDirectories(deep));
    // Both levels are checked, since the intermediate "one" must get the same private mode as the
    // last one.
    for (const std::string &made : {dir.Join("one"), dir.Join("one/two")}) {
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask strips the file type bits. A folder made with 0777 under a umask of 022 would
        // show 0755 here, so 0700 must come from the call itself.
        EXPECT_EQ(info.st_mode & 0777, 0700U) << made;
    }
    // False therefore does not mean that the folder is absent; a caller who only needs it to be
    // there must check that separately.
    EXPECT_FALSE(CreateDirectories(deep));  // exists already
    EXPECT_FALSE(CreateDirectory(deep));
    EXPECT_TRUE(CreateDirectory(FilePath(dir.Join("three"))));
    // CreateDirectory makes one level only, whereas CreateDirectories built "one/two" from
    // nothing.
    EXPECT_FALSE(CreateDirectory(FilePath(dir.Join("x/y"))));  // the parent is missing

    // A file in the way is no missing path: nothing is made below it.
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("plain"), "x"));
    EXPECT_FALSE(CreateDirectories(FilePath(dir.Join("plain/sub/deeper"))));
}

TEST(FileReadWriteTest, CodesOverOneTable)
{
    TempDir dir("route_files");
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("empty"), ""));
    // The explicit length is needed: built from the literal alone, the string would end at the NUL
    // after "a".
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("data"), std::string("a\0b\r\n", 5)));
    ASSERT_EQ(mkdir(dir.Join("folder").c_str(), 0700), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("closed"), "secret"));
    // The mode is taken away only after the content is written, as the file could not be opened
    // for writing afterwards except by root.
    ASSERT_EQ(chmod(dir.Join("closed").c_str(), 0), 0);
    const bool root = geteuid() == 0;  // root opens a file of mode 0

    // The codes group causes: a folder and a missing path share FILE_NOT_REGULAR, and an empty
    // file and an unreadable one share FILE_EMPTY_OR_CLOSED.
    struct ReadCase {
        std::string path;
        int code;
        std::string out;
    };
    const std::vector<ReadCase> reads = {
        {dir.Join("data"), FILE_OK, std::string("a\0b\r\n", 5)},
        {dir.Join("empty"), FILE_EMPTY_OR_CLOSED, "untouched"},
        {dir.Join("folder"), FILE_NOT_REGULAR, "untouched"},
        {dir.Join("missing"), FILE_NOT_REGULAR, "untouched"},
        {dir.Join("closed"), root ? FILE_OK : FILE_EMPTY_OR_CLOSED, root ? "secret" : "untouched"},
    };
    for (const ReadCase &c : reads) {
        SCOPED_TRACE(c.path);
        // A marker value that any write would replace, so the failing rows prove that ReadFile
        // leaves the caller's string alone.
        std::string out = "untouched";
        EXPECT_EQ(ReadFile(c.path, out), c.code);
        EXPECT_EQ(out, c.out);
    }

    // The mode holds no std::ios::out, and a file stream does not open with trunc alone, so the
    // FILE_OK rows also rely on WriteFile adding it.
    const std::ios_base::openmode wb = std::ios::binary | std::ios::trunc;
    struct WriteCase {
        std::string path;
        int code;
    };
    // The rows share one folder and leave their files behind; "new.json" made here is the file
    // appended to at the end.
    const std::vector<WriteCase> writes = {
        {dir.Join("new.json"), FILE_OK},
        {dir.Join("data"), FILE_OK},                      // truncated and rewritten
        {dir.Join("folder"), FILE_IS_DIRECTORY},
        {dir.Join("missing/new.json"), FILE_NO_PARENT},
        {"bare-name.json", FILE_NO_PARENT},               // its parent is the empty relative path
        {dir.Join("folder/"), FILE_IS_DIRECTORY},
        {"/dev/full", FILE_NOT_WRITTEN},                  // opens, but the bytes never land
    };
    // Eleven bytes with a NUL at index 5, so a write that took the text as a C string would stop
    // after five.
    const std::string text = std::string("{\"k\":\0\"v\"}\n", 11);
    for (const WriteCase &c : writes) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WriteFile(text, c.path, wb), c.code);
        if (c.code == FILE_OK) {
            // Reading back through the test helper rather than ReadFile keeps a mistake shared by
            // ReadFile and WriteFile from hiding itself.
            EXPECT_EQ(dodada_test::ReadFileText(c.path), text);
        }
    }
    // The refusal must come before any open, or an empty file would be left in the working
    // directory.
    EXPECT_FALSE(FilePath("bare-name.json").Exists());
    if (!root) {
        // Writing to the closed file gives the same code as the full device. Root is left out
        // because it can open the file regardless of mode.
        EXPECT_EQ(WriteFile(text, dir.Join("closed"), wb), FILE_NOT_WRITTEN);
    }
    // Output is always added: an append-only mode appends.
    EXPECT_EQ(WriteFile("+", dir.Join("new.json"), std::ios::app), FILE_OK);
    EXPECT_EQ(dodada_test::ReadFileText(dir.Join("new.json")), text + "+");
}

TEST(SystemInfoTest, ReportsUnameAndLeavesReservedAlone)
{
    auto info = std::make_shared<ClientDeviceInfo>();
    // Set before the call, so that overwriting or clearing the field would show.
    info->reserved = "kept";
    ASSERT_TRUE(GetSystemInfo(info));
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(info->osName, name.sysname);
    EXPECT_EQ(info->osVersion, name.release);
    // deviceName carries the machine field, such as "x86_64", and not the host name that uname
    // gives in nodename.
    EXPECT_EQ(info->deviceName, name.machine);
    EXPECT_EQ(info->reserved, "kept");
    EXPECT_FALSE(GetSystemInfo(nullptr));
}

}  // namespace
}  // namespace netcradle
