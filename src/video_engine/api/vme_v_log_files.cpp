// The video engine's ten log files, one per trace kind, in the folder the
// application names.
#include "video_engine/api/vme_v_log_files.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/common/file_wrapper.h"

namespace {

// Turns trace lines into bytes in a table of size-limited log files. SetInitParam corrects the
// level and size, derives a budget per file and reopens the table. From then on
// VME_V_TraceToLogFile takes one line at a time, passes it through the encryption hook if one is
// set, and hands the bytes to WriteLogFile. A file about to fill up is either rotated into a dated
// backup or cut back to empty. Settings, file table, hook and last error text live in g_log, and
// the helpers that touch file handles expect the callback mutex to be held already.
constexpr size_t kLogFilePathSize = 256;
// RotateLogFile refuses this index, so that file is rewound when full and gets no backups.
constexpr uint32_t kLogIndexVrtp = 10;
// The last byte is held back for a closing NUL; hook output longer than this is dropped.
constexpr int32_t kEncryptBufferUsable = VME_V_LOG_ENCRYPT_BUFFER_LEN - 1;

// The position in this table is the trace kind given to VME_V_TraceToLogFile and also the column
// in kLevelBudgets, so a name cannot move without the other two. Backups are found by these names
// as well.
const char *const kLogFileNames[kVmeVLogFileCount] = {
    "vme_v_log_none.txt", "vme_v_log_api.txt",  "vme_v_log_error.txt", "vme_v_log_io.txt",
    "vme_v_log_all.txt",  "vme_v_log_trace.txt", "vme_v_log_recv.txt", "vme_v_log_send.txt",
    "vme_v_log_tmmbr.txt", "vme_v_log_capt.txt", "vme_v_log_vrtp.txt",
};

// Per level: the divisor of the log size and each file's share of it.
struct LevelBudget {
    // A budget is the log size divided by this, then multiplied by the share. At level 1 with
    // 8388608 bytes one unit is 1048576, so files 4 and 5 get 3145728 each.
    uint32_t divisor;
    uint32_t shares[kVmeVLogFileCount];
};
// Indexed directly by the level, which SetInitParam has brought into 0 to 4. The shares add up to
// the divisor at levels 1 and 2, but to 24 over 20 at level 3 and 23 over 16 at level 4, so there
// the budgets together exceed the log size. Level 0 has divisor 1 so that the division stays
// defined.
const LevelBudget kLevelBudgets[5] = {
    {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {8, {0, 1, 1, 0, 3, 3, 0, 0, 0, 0, 0}},
    {2, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {20, {0, 2, 2, 1, 4, 2, 3, 3, 2, 1, 4}},
    {16, {0, 1, 1, 1, 3, 2, 3, 3, 1, 1, 7}},
};

struct LogFile {
    char path[kLogFilePathSize];
    char directory[VME_V_LOG_PATH_LEN];
    FILE *file;
    // Gates the writer separately from the handle: at level 0 a file can have a handle while this
    // stays 0, and its lines are dropped.
    uint32_t open;
    // The writer's own byte count, read from the end position on opening and raised by each
    // written length, so no file system query is needed per line.
    uint32_t size;
    uint32_t limit;   // the writer's copy of the budget
    uint32_t budget;
};

struct LogState {
    uint32_t level;
    // The size as the application gave it, before clamping.
    uint32_t rawSize;
    uint32_t givenLevel;
    char directory[VME_V_LOG_PATH_LEN];
    LogFile files[kVmeVLogFileCount];
    VmeVSoftwareCodecs codecs;
    uint32_t autoTestLog;
    char lastError[VME_V_LAST_ERROR_MSG_LEN];
    void *encryptUser;
    VME_V_LOG_ENCRYPT_CALLBACK encrypt;
    uint64_t msgUserId;
    VME_V_MSG_CALLBACK msgCallback;
    void (*clock)(struct tm *now);
};

// Guarded by the callback mutex (the settings read by the API functions
// are written only under the engine mutex or by SetParams).
LogState g_log;

void LocalNow(struct tm *now)
{
    const time_t seconds = time(nullptr);
    localtime_r(&seconds, now);
}

// Budget divided by limit, rounded up: how many files may exist, the live one included. Budget
// 1000 and limit 400 give (1000 + 399) / 400 = 3. When both are equal the answer is 1, which rules
// out rotation and makes the writer rewind. The sum is 64-bit so that it cannot wrap.
uint32_t FilesAllowed(const LogFile &file)
{
    if (file.limit == 0) {
        return 0;
    }
    return static_cast<uint32_t>((static_cast<uint64_t>(file.budget) + file.limit - 1) / file.limit);
}

// Backup name prefix of a file ("vme_v_log_api.txt.bak").
std::string BackupPrefix(int32_t index)
{
    return std::string(kLogFileNames[index]) + ".bak";
}

// Drops the oldest backup when the file already keeps as many files in all
// as its budget allows; 0, or -1 when no room can be made.
int32_t MakeRoom(int32_t index)
{
    const LogFile &file = g_log.files[index];
    const uint32_t allowed = FilesAllowed(file);
    if (allowed < 2) {
        return -1;
    }
    DIR *folder = opendir(file.directory);
    if (folder == nullptr) {
        return -1;
    }
    const std::string prefix = BackupPrefix(index);
    // Sorts after a backup with a real date, so the first one found replaces it. The date fields
    // have a fixed width and run from year to second, so string order is also age order.
    std::string oldest = prefix + "_99999999_999999";
    uint32_t count = 0;
    bool found = false;
    for (struct dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.find(prefix) == std::string::npos) {
            continue;
        }
        const std::string full = std::string(file.directory) + "/" + name;
        struct stat info {};
        if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        ++count;
        if (name < oldest) {
            oldest = name;
            found = true;
        }
    }
    closedir(folder);
    // The live file counts among the files kept.
    if (found && count + 1 >= allowed) {
        // With 3 files allowed, two backups and the live file fill the quota: one backup goes, and
        // the coming rename brings the number back to two.
        return remove((std::string(file.directory) + "/" + oldest).c_str());
    }
    return 0;
}

// 0 when a fresh file was made, -1 when the caller must rewind instead.
int32_t RotateLogFile(int32_t index)
{
    LogFile &file = g_log.files[index];
    if (index < 1 || static_cast<uint32_t>(index) >= kLogIndexVrtp || FilesAllowed(file) < 2) {
        return -1;
    }
    struct tm now {};
    (g_log.clock != nullptr ? g_log.clock : LocalNow)(&now);
    char backup[kLogFilePathSize + 32];
    // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
    // 202401.
    if (snprintf(backup, sizeof(backup), "%s.bak_%04d%02d%02d_%02d%02d%02d", file.path, now.tm_year + 1900,
                 now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec) <= 0) {
        return -1;
    }
    // Room is made before the live file is closed, so a failure here leaves a usable handle for
    // the caller to rewind.
    if (MakeRoom(index) != 0) {
        return -1;
    }
    if (file.file != nullptr) {
        fclose(file.file);
        file.file = nullptr;
    }
    file.open = 0;
    (void)rename(file.path, backup);
    // After a successful rename the path is normally free and "wb" creates the new file. If the
    // rename failed, "rb+" opens the old file with its content, and the size is then taken from
    // its end.
    file.file = vme_engine::OpenFileChecked(file.path, "rb+");
    if (file.file == nullptr) {
        file.file = vme_engine::OpenFileChecked(file.path, "wb");
    }
    if (file.file == nullptr) {
        // The old handle is already closed, so there is nothing left to rewind; WriteLogFile
        // notices the null handle and answers -1.
        return 0;
    }
    file.open = 1;
    setvbuf(file.file, nullptr, _IOLBF, 128);
    if (fseek(file.file, 0, SEEK_END) == 0) {
        const long position = ftell(file.file);
        file.size = position < 0 ? 0 : static_cast<uint32_t>(position);
    }
    return 0;
}

// Appends one line; the caller holds the callback mutex.
int32_t WriteLogFile(int32_t index, uint32_t length, const char *bytes, bool flush)
{
    LogFile &file = g_log.files[index];
    if (file.open == 0 || file.file == nullptr) {
        return 0;
    }
    // Tested before the write, and a line that would land exactly on the limit counts as too long.
    // With a limit of 0 this holds for each line, so a file without a share keeps just its latest
    // one.
    if (file.size + length >= file.limit) {
        if (RotateLogFile(index) != 0 && file.file != nullptr && fseek(file.file, 0, SEEK_SET) == 0) {
            file.size = 0;
            // A rewound file is cut at its start, so no older bytes stay
            // behind the lines written from now on.
            if (ftruncate(fileno(file.file), 0) != 0) {
                return -1;
            }
        }
        if (file.file == nullptr) {
            return -1;
        }
    }
    if (fwrite(bytes, 1, length, file.file) < length) {
        return -1;
    }
    if (flush) {
        fflush(file.file);
    }
    file.size += length;
    return 0;
}

// Goes by the handle and not by the open flag, because level 0 leaves handles behind with the flag
// at 0. fclose gives 0 or a negative EOF, so a sum below zero means that at least one close
// failed.
void CloseFilesLocked(int &closeSum)
{
    for (LogFile &file : g_log.files) {
        if (file.file != nullptr) {
            closeSum += fclose(file.file);
            file.file = nullptr;
        }
        file.open = 0;
    }
}

// "rb+" keeps what an earlier run wrote, and "wb" is tried when that fails, as it does for a
// missing file.
void OpenFileLocked(LogFile &file)
{
    file.file = vme_engine::OpenFileChecked(file.path, "rb+");
    if (file.file == nullptr) {
        file.file = vme_engine::OpenFileChecked(file.path, "wb");
    }
    if (g_log.level == 0) {
        file.open = 0;
        return;
    }
    file.open = file.file != nullptr ? 1 : 0;
    if (file.file == nullptr) {
        return;
    }
    if (fseek(file.file, 0, SEEK_END) == 0) {
        const long position = ftell(file.file);
        if (position >= 0) {
            file.size = static_cast<uint32_t>(position);
        }
    }
    // With a budget of 1000, a file of 2001 bytes is emptied here. One between 1000 and 2000 keeps
    // its content until the first new line, when WriteLogFile finds it full.
    if (static_cast<uint64_t>(file.size) > 2ULL * file.budget) {
        fclose(file.file);
        file.file = vme_engine::OpenFileChecked(file.path, "wb+");
        file.open = file.file != nullptr ? 1 : 0;
        if (file.file == nullptr) {
            return;
        }
        file.size = 0;
    }
    setvbuf(file.file, nullptr, _IOLBF, 128);
}

bool IsCpuLoadOptimization(uint32_t value)
{
    return value == 0 || value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

}  // namespace

void SetInitParam(VME_V_ENGINE_INIT_PARAMS *record)
{
    if (record == nullptr) {
        return;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    engine.cpuLoadThreshold = record->uiCpuLoadThreshold;
    if (!IsCpuLoadOptimization(record->uiCpuLoadOptimization)) {
        record->uiCpuLoadOptimization = 0;
    }
    engine.cpuLoadOptimization = record->uiCpuLoadOptimization;
    record->bEnableOnlineDebug = 0;
    engine.onlineDebug = 0;

    int closeSum = 0;
    {
        // The writer stays away from the table while the files are replaced.
        std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
        memset(g_log.lastError, 0, sizeof(g_log.lastError));
        g_log.rawSize = record->uiLogSize;
        memcpy(g_log.directory, record->szLogPath, VME_V_LOG_PATH_LEN);
        // The folder is read as a C string later, so a name that fills the whole array is cut by
        // one character.
        g_log.directory[VME_V_LOG_PATH_LEN - 1] = '\0';

        if (record->uiLogSize <= kVmeVLogSizeMin) {
            record->uiLogSize = kVmeVLogSizeMin;
        } else if (record->uiLogSize >= kVmeVLogSizeMax) {
            record->uiLogSize = kVmeVLogSizeMax;
        }
        // The unsigned cast turns a negative level into a huge one, so it is replaced too.
        if (static_cast<uint32_t>(record->eLogLevel) > 4) {
            record->eLogLevel = VME_V_LOG_LEVEL_3;
        }
        g_log.level = static_cast<uint32_t>(record->eLogLevel);

        const LevelBudget &budget = kLevelBudgets[g_log.level];
        const uint32_t unit = record->uiLogSize / budget.divisor;
        for (int32_t index = 0; index < kVmeVLogFileCount; ++index) {
            g_log.files[index].budget = g_log.level == 0 ? 0 : budget.shares[index] * unit;
            // A limit set through VmeVSetLogLimitForTest is overwritten here and has to be set
            // again after each init.
            g_log.files[index].limit = g_log.files[index].budget;
        }
        if (g_log.level == 0) {
            record->uiLogSize = 0;
        }
        for (int32_t index = 1; index < kVmeVLogFileCount; ++index) {
            LogFile &file = g_log.files[index];
            // Without a folder there are no log files: "/<name>" would put
            // them into the file system's root.
            if (g_log.directory[0] == '\0') {
                file.path[0] = '\0';
            } else {
                snprintf(file.path, sizeof(file.path), "%s/%s", g_log.directory, kLogFileNames[index]);
            }
            memcpy(file.directory, g_log.directory, VME_V_LOG_PATH_LEN);
        }
        CloseFilesLocked(closeSum);
        for (int32_t index = 1; index < kVmeVLogFileCount; ++index) {
            OpenFileLocked(g_log.files[index]);
        }
    }
    // Reported once the guard is gone: an error line that reaches VME_V_TraceToLogFile takes the
    // same mutex, which is not recursive.
    if (closeSum < 0) {
        VME_V_API_ERROR("SetInitParam fclose err!");
    }
    g_log.codecs = {1, 1, 1, 1};
}

// Locks twice and calls the encryption hook in between without the mutex, so a hook that uses the
// locking functions here does not deadlock. The files may be closed in that gap, which is why
// WriteLogFile looks at the open flag itself.
int32_t VME_V_TraceToLogFile(void *context, int32_t unused1, int32_t unused2, int32_t kind, int32_t level,
                             int32_t queued, const char *line)
{
    (void)context;
    (void)unused1;
    (void)unused2;
    if (line == nullptr || kind < 1 || kind >= kVmeVLogFileCount) {
        return 0;
    }
    void *user = nullptr;
    VME_V_LOG_ENCRYPT_CALLBACK encrypt = nullptr;
    {
        std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
        // Just the low four bits of the level are compared. The text is stored before encryption,
        // so it stays readable whatever happens to the line afterwards.
        if (kind == vme_engine::kTraceApi && (level & 0x0F) == vme_engine::kTraceError) {
            strncpy(g_log.lastError, line, sizeof(g_log.lastError) - 1);
            g_log.lastError[sizeof(g_log.lastError) - 1] = '\0';
        }
        user = g_log.encryptUser;
        encrypt = g_log.encrypt;
    }
    const char *bytes = line;
    int32_t length = static_cast<int32_t>(strlen(line));
    char output[VME_V_LOG_ENCRYPT_BUFFER_LEN];
    if (encrypt != nullptr) {
        memset(output, 0, sizeof(output));
        int32_t outLength = 0;
        const int32_t result = encrypt(user, line, length, output, &outLength);
        // A hook failure goes back to the caller and the line is not written in plain form
        // instead.
        if (result != 0) {
            return result;
        }
        if (outLength < 1 || outLength > kEncryptBufferUsable) {
            return 0;
        }
        output[kEncryptBufferUsable] = '\0';
        bytes = output;
        length = outLength;
    }
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    // A line that was not queued is flushed at once; a queued one may wait in the stdio buffer.
    return WriteLogFile(kind, static_cast<uint32_t>(length), bytes, queued == 0);
}

void VME_V_CloseLogFiles()
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    int closeSum = 0;
    CloseFilesLocked(closeSum);
    memset(g_log.lastError, 0, sizeof(g_log.lastError));
}

uint32_t VmeVLogLevel()
{
    return g_log.level;
}

uint32_t VmeVGivenLogLevel()
{
    return g_log.givenLevel;
}

// Kept apart from the level in force; SetInitParam does not touch it.
void VmeVSetGivenLogLevel(uint32_t level)
{
    g_log.givenLevel = level;
}

uint32_t VmeVRawLogSize()
{
    return g_log.rawSize;
}

void VmeVLogDirectory(char *out)
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    memcpy(out, g_log.directory, VME_V_LOG_PATH_LEN);
}

uint32_t VmeVLogBudgetSum()
{
    uint32_t sum = 0;
    for (int32_t index = 1; index < kVmeVLogFileCount; ++index) {
        sum += g_log.files[index].budget;
    }
    return sum;
}

uint32_t VmeVLogBudget(int32_t index)
{
    return index >= 0 && index < kVmeVLogFileCount ? g_log.files[index].budget : 0;
}

uint32_t VmeVAutoTestLog()
{
    return g_log.autoTestLog;
}

void VmeVSetAutoTestLog(uint32_t flag)
{
    g_log.autoTestLog = flag;
}

VmeVSoftwareCodecs VmeVSoftwareCodecSwitches()
{
    return g_log.codecs;
}

// The whole array is copied, so the caller's buffer needs VME_V_LAST_ERROR_MSG_LEN bytes whatever
// the length of the text.
void VmeVCopyLastErrorMsg(char *out)
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    memcpy(out, g_log.lastError, sizeof(g_log.lastError));
}

void VmeVClearLastErrorMsg()
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    memset(g_log.lastError, 0, sizeof(g_log.lastError));
}

// Both values change under one lock, so the writer picks up a matching pair. A line already being
// encrypted still uses the pair it copied earlier.
void VmeVSetLogEncryptHook(void *user, VME_V_LOG_ENCRYPT_CALLBACK hook)
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    g_log.encryptUser = user;
    g_log.encrypt = hook;
}

void VmeVClearLogEncryptFunction()
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    g_log.encrypt = nullptr;
}

uint32_t VME_V_SetMsgCallbackInternal(uint64_t userId, VME_V_MSG_CALLBACK callback)
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    g_log.msgUserId = userId;
    g_log.msgCallback = callback;
    return 0;
}

// Lowering the limit alone raises the result of FilesAllowed above 1, which is what turns
// rewinding into rotation for files 1 to 9.
void VmeVSetLogLimitForTest(int32_t index, uint32_t limit)
{
    if (index < 0 || index >= kVmeVLogFileCount) {
        return;
    }
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    g_log.files[index].limit = limit;
}

void VmeVSetLogClockForTest(void (*clock)(struct tm *now))
{
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    g_log.clock = clock != nullptr ? clock : LocalNow;
}

uint32_t VmeVLogCurrentSizeForTest(int32_t index)
{
    if (index < 0 || index >= kVmeVLogFileCount) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(VmeVCallbackMutex());
    return g_log.files[index].size;
}
