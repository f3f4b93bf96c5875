// The engine log: level mask, rotation, callbacks, the log folder's length
// limit, failed creations, long lines and the folder fallback.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "common/temp_dir.h"
#include "vme_test_env.h"

namespace {

// True for a folder as well as for a file, since F_OK asks for existence alone.
bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

struct KeyLogged {
    std::string bytes;
    uint32_t keyClass;
};
// Global because the callback is registered with a null context; SetUp empties it so that lines of
// an earlier test do not count.
std::vector<KeyLogged> g_keyLogged;

void RecordKeyLog(void *, const char *bytes, uint32_t length, uint32_t keyClass)
{
    // The string is built from pointer and length, so the bytes need not end in a zero, and it is
    // a copy that stays valid after the callback has returned.
    g_keyLogged.push_back({std::string(bytes, length), keyClass});
}

// Makes the result both longer and different in content: the line grows by five characters, "ENC["
// and "]", and no terminator is written. A log that used the old length or searched for a zero
// would store wrong bytes.
int32_t EncryptUpper(void *, const char *line, uint32_t length, char *out, uint32_t *outLength)
{
    std::string text = "ENC[" + std::string(line, length) + "]";
    for (char &c : text) {
        // The cast to unsigned char keeps toupper defined for bytes above 127, which are negative
        // where char is signed.
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    memcpy(out, text.data(), text.size());
    *outLength = static_cast<uint32_t>(text.size());
    return 0;
}

// A non-zero return means the line could not be encrypted; the output and its length are left
// untouched.
int32_t EncryptRefuse(void *, const char *, uint32_t, char *, uint32_t *)
{
    return 1;
}

class VmeLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is process-wide and may still be running from an earlier test. Ending it first
        // gives a fresh start before the folder is set.
        VME_Log_UnInit();
        ASSERT_EQ(VME_Log_Init(), 0U);
        ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
        g_keyLogged.clear();
    }
    // The callbacks are process-wide too, and an encryption left in place would change the lines
    // of the next test.
    void TearDown() override
    {
        VME_ClearEncryptCallback();
        VME_Log_SetKeyLogCallback(nullptr, nullptr);
    }
    // Closes the files before reading the engine slot, so the text includes what has been logged
    // up to this call.
    std::string Engine()
    {
        VME_Log_CloseAll();
        return log_.Slot("VME_MediaEngine");
    }

    vme_test::LogFolder log_;
};

TEST_F(VmeLogTest, NothingBeforeInitOrWithTheSwitchOff)
{
    VME_Log_UnInit();
    // The two reasons for dropping a line have different answers: 3 without an initialised log, 1
    // with the switch off.
    EXPECT_EQ(VME_Log_IsFiltered(VME_LOG_INFO), 3U);
    EXPECT_EQ(VME_Log_Format("text"), nullptr);
    EXPECT_EQ(VME_Log_SetMode(3), 3U);
    ASSERT_EQ(VME_Log_Init(), 0U);
    VME_Log_SetStatus(0);
    EXPECT_EQ(VME_Log_IsFiltered(VME_LOG_INFO), 1U);
    VME_Log_SetKeyLogCallback(nullptr, RecordKeyLog);
    // A key level is used so that a line that slipped through would show up in the key log
    // callback as well as in the file.
    VME_Log_Write(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_INFO, VME_Log_Format("switched off"), __FILE__, __LINE__, "F");
    VME_Log_SetStatus(1);
    // The switch is on again here, so it is the slot alone that keeps this line out.
    VME_Log_Write(VME_LOG_SLOT_NONE, VME_LOG_KEY_INFO, VME_Log_Format("to slot nine"), __FILE__, __LINE__, "F");
    EXPECT_TRUE(g_keyLogged.empty());
    EXPECT_EQ(Engine().find("switched off"), std::string::npos);
    EXPECT_EQ(Engine().find("to slot nine"), std::string::npos);
}

struct MaskCase {
    const char *name;
    uint32_t mask;
    uint32_t level;
    bool written;
};

// Inherits the log fixture, so each row starts with a fresh log and its own folder.
class VmeLogMask : public VmeLogTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(VmeLogMask, MaskSelectsLevels)
{
    const MaskCase &c = GetParam();
    ASSERT_EQ(VME_Log_SetMode(c.mask), 0U);
    VME_LOG(VME_LOG_SLOT_ENGINE, c.level, "marker line of level %u", c.level);
    EXPECT_EQ(Engine().find("marker line of level") != std::string::npos, c.written);
}

// Mask 11 has the bits 8, 2 and 1 set, mask 8 just the one. Key info and key error pass with 8
// alone, but key API needs the wider mask, so the key levels do not all hang on the same bit.
INSTANTIATE_TEST_SUITE_P(Levels, VmeLogMask,
                         ::testing::Values(MaskCase {"DefaultDropsDebug", 11, VME_LOG_DEBUG, false},
                                           MaskCase {"DefaultDropsLevelZero", 11, 0, false},
                                           MaskCase {"DefaultWritesError", 11, VME_LOG_ERROR, true},
                                           MaskCase {"DefaultWritesKeyApi", 11, VME_LOG_KEY_API, true},
                                           MaskCase {"DefaultWritesKeyInfo", 11, VME_LOG_KEY_INFO, true},
                                           MaskCase {"KeyMaskWritesKeyError", 8, VME_LOG_KEY_ERROR, true},
                                           MaskCase {"KeyMaskWritesKeyInfo", 8, VME_LOG_KEY_INFO, true},
                                           MaskCase {"KeyMaskDropsInfo", 8, VME_LOG_INFO, false},
                                           MaskCase {"KeyMaskDropsKeyApi", 8, VME_LOG_KEY_API, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VmeLogTest, LinesCarryPrefixSeverityAndSource)
{
    VME_Log_Write(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_INFO, VME_Log_Format("value %d", 42), "/src/some/unit.cpp", 77,
                  "Caller");
    const std::string text = Engine();
    EXPECT_EQ(text.rfind("\r\n-------start ", 0), 0U);
    // The folder part of the source path is cut off, leaving "unit.cpp". A key info line prints
    // level 2, the same number the overlong test finds for a plain info line.
    EXPECT_NE(text.find("(level 2)--[unit.cpp:77][Caller] value 42\r\n"), std::string::npos);
}

TEST_F(VmeLogTest, FifthOverflowKeepsFourBackupsAndDropsTheOldest)
{
    // The smallest size is reached after a few lines, since each carries a 120-character filler.
    ASSERT_EQ(VME_Log_SetFileSize(1), 0U);
    const std::string base = log_.Path() + "/VME_Audev";
    std::string filler(120, 'f');
    int rotations = 0;
    off_t lastSize = 0;
    int line = 0;
    // The bound of 1000 lines ends the loop if the file never rotates; the check after the loop
    // then fails.
    while (rotations < 5 && line < 1000) {
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "line %04d %s", line, filler.c_str());
        line++;
        struct stat info {};
        ASSERT_EQ(stat((base + ".txt").c_str(), &info), 0);
        // The current file grows with each line, so a size below the previous one means that it
        // was moved away and begun anew.
        if (info.st_size < lastSize) {
            rotations++;
        }
        lastSize = info.st_size;
    }
    ASSERT_EQ(rotations, 5);
    VME_Log_CloseAll();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(Exists(base + "_" + std::to_string(n) + ".txt")) << n;
    }
    EXPECT_FALSE(Exists(base + "_5.txt"));
    std::string current = dodada_test::ReadFileText(base + ".txt");
    EXPECT_EQ(current.rfind("\r\n-------start ", 0), 0U);
    for (const char *suffix : {".txt", "_1.txt", "_2.txt", "_3.txt", "_4.txt"}) {
        EXPECT_EQ(dodada_test::ReadFileText(base + suffix).find("line 0000 "), std::string::npos) << suffix;
    }
    // The oldest kept backup must still have lines, so a rotation that emptied the files would not
    // pass.
    EXPECT_NE(dodada_test::ReadFileText(base + "_4.txt").find("line "), std::string::npos);
}

TEST_F(VmeLogTest, KeyLogGetsThePlainLineOfKeyLevels)
{
    VME_Log_SetKeyLogCallback(nullptr, RecordKeyLog);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "ordinary line");
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_INFO, "key line");
    ASSERT_EQ(g_keyLogged.size(), 1U);
    EXPECT_EQ(g_keyLogged[0].keyClass, 1U);
    const std::string &bytes = g_keyLogged[0].bytes;
    // The ending belongs to what the callback receives: eight characters of text and "\r\n" make
    // the 10 compared here.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "key line\r\n");
    const std::string text = Engine();
    // The file must end with exactly the bytes the callback got, prefix included, so both receive
    // the same line.
    EXPECT_EQ(text.substr(text.size() - bytes.size()), bytes);
}

TEST_F(VmeLogTest, EncryptedLinesAreWrittenWithTheirLength)
{
    VME_SetEncryptCallback(nullptr, EncryptUpper);
    VME_Log_SetKeyLogCallback(nullptr, RecordKeyLog);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_API, "secret line");
    ASSERT_EQ(g_keyLogged.size(), 1U);
    EXPECT_EQ(g_keyLogged[0].keyClass, 2U);
    const std::string &out = g_keyLogged[0].bytes;
    EXPECT_EQ(out.substr(out.size() - 14), "SECRET LINE\r\n]");
    const std::string text = Engine();
    // In the file an encrypted line is stored as its length in decimal, "=", then the bytes. The
    // callback gets the same bytes without that length in front.
    EXPECT_NE(text.find(std::to_string(out.size()) + "=" + out), std::string::npos);
    EXPECT_EQ(text.find("secret line"), std::string::npos);
}

// When encryption refuses, the line is lost on both ways out. It must not fall back to plain text.
TEST_F(VmeLogTest, RefusingEncryptionDropsTheLine)
{
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "before");
    VME_SetEncryptCallback(nullptr, EncryptRefuse);
    VME_Log_SetKeyLogCallback(nullptr, RecordKeyLog);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_INFO, "refused line");
    EXPECT_TRUE(g_keyLogged.empty());
    VME_ClearEncryptCallback();
    EXPECT_EQ(Engine().find("refused line"), std::string::npos);
}

TEST_F(VmeLogTest, FolderOf228CharactersIsTakenOf229Refused)
{
    for (size_t length : {228U, 229U}) {
        std::string path = log_.Path() + "/";
        // Pads the last folder name so that the whole path has exactly the wanted length, the
        // slash before the name included.
        path += std::string(length - path.size(), 'd');
        ASSERT_EQ(path.size(), length);
        // The folder must exist before it is offered, because a missing one is refused too; this
        // way the 229 case fails for its length alone.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(VME_Log_SetPath(path.c_str()), length == 228 ? 0U : 1U) << length;
    }
    EXPECT_EQ(VME_Log_SetPath(""), 1U);
    EXPECT_EQ(VME_Log_SetPath(nullptr), 1U);
    EXPECT_EQ(VME_Log_SetPath((log_.Path() + "/missing").c_str()), 1U);
}

struct FailureCase {
    const char *name;
    int failures;
    bool createdAfterRepair;
};

class VmeLogFailures : public VmeLogTest, public ::testing::WithParamInterface<FailureCase> {};

// Each line written to a slot without an open file tries to create it. After ten failures the next
// line still tries and succeeds; after eleven the slot has given up, and repairing the folder does
// not bring it back.
TEST_P(VmeLogFailures, ElevenFailedCreationsStopTheSlot)
{
    const std::string folder = log_.Path() + "/logs";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The path must be set while the folder still exists, since a missing folder is refused.
    ASSERT_EQ(VME_Log_SetPath(folder.c_str()), 0U);
    // A regular file where the folder was: creations fail even for root.
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(folder, "not a folder"));
    for (int i = 0; i < GetParam().failures; ++i) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "lost line %d", i);
    }
    ASSERT_EQ(unlink(folder.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "after repair");
    EXPECT_EQ(Exists(folder + "/VME_Net.txt"), GetParam().createdAfterRepair);
}

INSTANTIATE_TEST_SUITE_P(Counts, VmeLogFailures,
                         ::testing::Values(FailureCase {"TenFailuresStillTry", 10, true},
                                           FailureCase {"ElevenFailuresStop", 11, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VmeLogTest, OverlongLineKeepsItsPrefixAndEnding)
{
    const std::string source = "/src/" + std::string(150, 's') + ".cpp";
    const std::string text(255, 't');
    VME_Log_Write(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, VME_Log_Format("%s", text.c_str()), source.c_str(), 12,
                  "Function");
    const std::string content = Engine();
    size_t begin = content.rfind("(level 2)--[");
    ASSERT_NE(begin, std::string::npos);
    // Steps back from the "(level" mark to the line ending before it; adding 2 skips that "\r\n"
    // and lands on the first character of the last line.
    begin = content.rfind("\r\n", begin) + 2;
    const std::string line = content.substr(begin);
    // The line is cut to 383 characters with its ending counted. The long source name survives
    // whole, and it is the run of 't' that loses its tail.
    EXPECT_EQ(line.size(), 383U);
    EXPECT_NE(line.find(std::string(150, 's') + ".cpp:12][Function] ttt"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 4), "tt\r\n");
}

uint32_t g_tick = 0;

TEST_F(VmeLogTest, DeletedFileIsRecreatedWithoutHeaderOnTheNextMillisecond)
{
    g_tick = 100;
    VME_OS_SetTickHook([] { return g_tick; });
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "first");
    // On POSIX an open file can be unlinked and still be written to, with the data lost to the
    // folder. Finding "second" afterwards proves that a new file was created.
    ASSERT_EQ(unlink((log_.Path() + "/VME_MediaEngine.txt").c_str()), 0);
    // The clock is moved by hand, so the second line is certain to fall in a later millisecond
    // than the first.
    g_tick = 101;
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "second");
    VME_OS_SetTickHook(nullptr);
    const std::string text = Engine();
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_EQ(text.find("-------start"), std::string::npos);
}

// Does not use the fixture, whose SetUp would set a folder and hide the case.
TEST(VmeLogFolder, WithoutAnyFolderNoFileIsCreatedAnywhere)
{
    VME_Log_UnInit();
    VME_OS_SetDocumentsFolder(nullptr);
    VME_Log_SetStatus(1);
    ASSERT_EQ(VME_Log_Init(), 0U);
    VME_LOG(VME_LOG_SLOT_BUFFER, VME_LOG_INFO, "nowhere to go");
    // An empty folder joined with "/" and the file name would point at the root of the file
    // system, so that is where a stray file would appear.
    EXPECT_FALSE(Exists("/VME_BufferStatus.txt"));
    // Once the host names a documents folder, lines go there.
    dodada_test::TempDir documents("vme_docs");
    VME_OS_SetDocumentsFolder(documents.Path().c_str());
    VME_LOG(VME_LOG_SLOT_BUFFER, VME_LOG_INFO, "now in documents");
    VME_Log_CloseAll();
    EXPECT_NE(dodada_test::ReadFileText(documents.Join("VME_BufferStatus.txt")).find("now in documents"),
              std::string::npos);
    char folder[300] = {0};
    ASSERT_EQ(VME_Log_GetPath(folder, sizeof(folder)), 0U);
    EXPECT_EQ(std::string(folder), documents.Path() + "/");
    // Three bytes cannot hold the path, and the call reports that with 1.
    EXPECT_EQ(VME_Log_GetPath(folder, 3), 1U);
    // There is no TearDown here, so the test itself ends the log and takes back the switch and the
    // documents folder.
    VME_Log_UnInit();
    VME_Log_SetStatus(0);
    VME_OS_SetDocumentsFolder(nullptr);
}

TEST_F(VmeLogTest, ClearDotLogEmptiesSlotEight)
{
    // Nothing was logged to this slot before, yet the file exists afterwards, so clearing also
    // creates it.
    EXPECT_EQ(VME_Log_ClearDotLog(), 0U);
    EXPECT_TRUE(Exists(log_.Path() + "/VME_Dot.txt"));
    int32_t type = 0;
    EXPECT_EQ(VME_Log_GetFileType(&type), 0U);
    EXPECT_EQ(type, VME_LOG_TYPE_WRAP);
    uint32_t kilobytes = 0;
    EXPECT_EQ(VME_Log_GetFileSize(&kilobytes), 0U);
    EXPECT_EQ(kilobytes, 2048U);
}

// Another thread writes lines while the log ends and starts again: the
// lock that orders them outlives the log, the writer never finds it freed,
// and lines written while the log is on reach its file whole.
TEST_F(VmeLogTest, LinesWrittenWhileTheLogEndsAndStartsAgain)
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!stop.load()) {
            // While the log is down, VME_Log_Format returns null, so VME_Log_Write must cope with
            // a null text here. The counter rises for dropped lines as well.
            VME_Log_Write(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, VME_Log_Format("writer line %d", written.load()),
                          __FILE__, __LINE__, "Writer");
            written++;
        }
    });
    for (int round = 0; round < 200; ++round) {
        VME_Log_UnInit();
        ASSERT_EQ(VME_Log_Init(), 0U);
        ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
    }
    // Keeps the writer going until it has made at least 1000 calls, however fast the rounds above
    // went by.
    while (written.load() < 1000) {
        std::this_thread::yield();
    }
    stop = true;
    writer.join();
    const std::string text = Engine();
    size_t lines = 0;
    // "writer line " has 12 characters, so the number runs from there to the line ending. Anything
    // but digits in between would mean that two lines were mixed or one was cut.
    for (size_t at = text.find("writer line "); at != std::string::npos; at = text.find("writer line ", at + 1)) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string number = text.substr(at + 12, end - at - 12);
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        lines++;
    }
    // Some lines fell into the gaps between end and start, so no exact number can be asked for.
    EXPECT_GT(lines, 0U);
}

}  // namespace
