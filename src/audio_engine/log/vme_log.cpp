// Level test, text formatting, the line writer and the settings of the
// engine log.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_engine/log/vme_log_internal.h"
#include "audio_engine/os/vme_os_guard.h"
#include "support/securec.h"

// Takes a log line from the level test to the disk. VME_Log_IsFiltered judges the level,
// VME_Log_Format allocates the text, and VME_Log_Write consumes it: under VmeLogLock it opens the
// slot's file if needed, lets ReadyForLine handle deletion and the size limit, and sends the built
// line through VmeLogEmit, which may encrypt it. The setters change the per-slot settings in
// g_vmeLog under the same lock, while the on/off state, mask and callbacks are atomics. Before
// VME_Log_Init and after VME_Log_UnInit lines are dropped.
VmeLogCtx g_vmeLog;
std::atomic<bool> g_vmeLogInit{false};

// Statically initialised, so it works before VME_Log_Init. It is recursive because callbacks run
// while it is held, and a callback that logs would otherwise deadlock its own thread.
VME_OS_LOCK VmeLogLock()
{
    static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    return &lock;
}

namespace {

constexpr size_t kTextSize = 256;
constexpr size_t kLineSize = 384;
constexpr int32_t kDefaultLimit = 2097152;
constexpr int32_t kDotLimit = 1048576;
constexpr int32_t kErrorLimit = 1048576;
constexpr int32_t kKeptErrorLimit = 524288;
constexpr uint32_t kDefaultMask = 11;
constexpr uint32_t kNotInit = 3;

// Logging is off until VME_Log_SetStatus. InitRecord resets the mask but not this, so a status set
// before VME_Log_Init stays in force.
std::atomic<int32_t> g_on{0};
std::atomic<uint32_t> g_mask{kDefaultMask};
std::atomic<VME_LogEncryptCallback> g_encrypt{nullptr};
std::atomic<void *> g_encryptUser{nullptr};
std::atomic<VME_KeyLogCallback> g_keyLog{nullptr};
std::atomic<void *> g_keyLogUser{nullptr};

// The null left behind makes the next write to the slot open its file again.
void CloseSlot(uint32_t slot)
{
    if (g_vmeLog.slot[slot].file != nullptr) {
        (void)VME_OS_FileClose(g_vmeLog.slot[slot].file);
        g_vmeLog.slot[slot].file = nullptr;
    }
}

// Reopens the slot's file when it is missing or at its limit; false when
// the line is to be dropped.
bool ReadyForLine(uint32_t slot)
{
    VmeLogSlot &entry = g_vmeLog.slot[slot];
    // Whether the file was deleted from under us is asked at most once per
    // millisecond of the engine clock (a file-system call per line would be
    // the largest cost of a line).
    uint32_t now = VME_OS_GetTickCount();
    // The slot's file must be open here; VME_Log_Write sees to that.
    if (now != entry.checkedAt) {
        entry.checkedAt = now;
        struct stat info {};
        // A link count of 0 means the file was deleted while still open, so further lines would be
        // lost with it. If its directory is not accessible, the old file stays in use.
        if (fstat(fileno(entry.file), &info) == 0 && info.st_nlink == 0 && VME_OS_PathAccessible(g_vmeLog.dir) == 1) {
            // Carry on in a new file of the same name.
            (void)VME_OS_FileClose(entry.file);
            entry.file = VME_OS_FileOpen(entry.path, "ab");
            if (entry.file == nullptr) {
                return false;
            }
            entry.size = 0;
        }
    }
    // A wrapping file is measured at its write position, so that it is not
    // reopened for every line once it has reached its limit.
    long size = g_vmeLog.type[slot] == VME_LOG_TYPE_WRAP ? VME_OS_FileTell(entry.file) : entry.size;
    if (size < g_vmeLog.limit[slot]) {
        return true;
    }
    // Unless a case below changes the mode, the slot's path starts again as an empty file.
    VmeLogOpenMode mode = kVmeLogTruncate;
    switch (g_vmeLog.type[slot]) {
        case VME_LOG_TYPE_ROTATE:
            VmeLogRotate(slot);
            break;
        case VME_LOG_TYPE_KEEP_ERRORS:
            if (g_vmeLog.errorSeen[slot]) {
                VME_OS_LOCAL_TIME now {};
                VME_OS_GetLocalTime(&now);
                char kept[kVmeLogPathMax + 32];
                // Closed before the rename; the truncating open further down then creates an empty
                // file at the old path while the errors stay under the new name.
                CloseSlot(slot);
                if (sprintf_s(kept, sizeof(kept), "%s.bak_%d%02d%02d_%02d%02d%02d", entry.path, now.year, now.month,
                              now.day, now.hour, now.minute, now.second) > 0) {
                    (void)VME_OS_FileRename(entry.path, kept);
                }
                // The kept file has taken the errors with it. The new one gets the 524288-byte
                // limit until its first error line raises it to 1048576.
                g_vmeLog.errorSeen[slot] = false;
                g_vmeLog.limit[slot] = kKeptErrorLimit;
            } else {
                VmeLogRotate(slot);
            }
            break;
        case VME_LOG_TYPE_WRAP:
            mode = kVmeLogUpdate;
            break;
        default:
            break;
    }
    // Stops trying after this many failures in a row, so that a broken path does not cost an open
    // attempt for every line. A success sets the count back to 0.
    if (g_vmeLog.failures[slot] >= VME_LOG_MAX_CREATE_FAILURES) {
        return false;
    }
    if (VmeLogCreateFile(slot, mode) != 0) {
        g_vmeLog.failures[slot]++;
        return false;
    }
    g_vmeLog.failures[slot] = 0;
    return true;
}

// The line: prefix, text and "\r\n". A text too long for the 384-byte line
// is cut so that the line keeps its prefix and its ending.
uint32_t BuildLine(char *line, uint32_t level, const char *text, const char *file, int32_t sourceLine,
                   const char *func)
{
    VME_OS_LOCAL_TIME now {};
    VME_OS_GetLocalTime(&now);
    char prefix[kTextSize] = {0};
    int length = snprintf_s(prefix, sizeof(prefix), sizeof(prefix) - 1,
                            "%d-%02d-%02d %02d:%02d:%02d(%03d)  [%u] (level %x)--[%s:%d][%s] ", now.year, now.month,
                            now.day, now.hour, now.minute, now.second, now.millisecond,
                            static_cast<uint32_t>(pthread_self()), level & 7U, VME_Log_GetBaseName(file), sourceLine,
                            func != nullptr ? func : "");
    // A negative result means the prefix was cut, so its length is measured: at most 255
    // characters.
    size_t prefixLength = length < 0 ? strlen(prefix) : static_cast<size_t>(length);
    // Keeps places for the line ending and the terminator. A prefix of 80 leaves 384 - 1 - 80 - 2
    // = 301 characters of text, and the terminator then lands on index 383, the last one.
    size_t room = kLineSize - 1 - prefixLength - 2;
    size_t textLength = strnlen(text, room);
    if (memcpy_s(line, kLineSize, prefix, prefixLength) != 0 ||
        memcpy_s(line + prefixLength, kLineSize - prefixLength, text, textLength) != 0) {
        return 0;
    }
    size_t end = prefixLength + textLength;
    line[end] = '\r';
    line[end + 1] = '\n';
    line[end + 2] = '\0';
    return static_cast<uint32_t>(end + 2);
}

// The zeroed record means no open files, no failures and no errors seen. The dot slot wraps within
// 1 MB; the others rotate at 2 MB.
void InitRecord()
{
    (void)memset_s(&g_vmeLog, sizeof(g_vmeLog), 0, sizeof(g_vmeLog));
    for (uint32_t i = 0; i < VME_LOG_SLOTS; ++i) {
        bool dot = i == VME_LOG_SLOT_DOT;
        g_vmeLog.limit[i] = dot ? kDotLimit : kDefaultLimit;
        g_vmeLog.type[i] = dot ? VME_LOG_TYPE_WRAP : VME_LOG_TYPE_ROTATE;
        g_vmeLog.backups[i] = dot ? 9 : 4;
    }
    g_mask.store(kDefaultMask);
}

}  // namespace

// The size comes from the file itself, because an opened file may already hold data. Later lines
// only add to slot.size, which saves a system call for each.
void VmeLogMeasure(VmeLogSlot &slot)
{
    struct stat info {};
    slot.size = slot.file != nullptr && fstat(fileno(slot.file), &info) == 0 ? static_cast<long>(info.st_size) : 0;
    slot.checkedAt = VME_OS_GetTickCount();
}

// Writes to slot.file, which must be open. When encryption fails the line is dropped and false
// returned, so plain text is not written in its place.
bool VmeLogEmit(VmeLogSlot &slot, const char *line, uint32_t length, uint32_t keyClass)
{
    FILE *file = slot.file;
    VME_LogEncryptCallback encrypt = g_encrypt.load();
    VME_KeyLogCallback keyLog = g_keyLog.load();
    const char *bytes = line;
    uint32_t count = length;
    char out[VME_LOG_ENCRYPT_OUT] = {0};
    if (encrypt != nullptr) {
        uint32_t outLength = 0;
        if (encrypt(g_encryptUser.load(), line, length, out, &outLength) != 0) {
            return false;
        }
        // The count goes in front as decimal text, so 120 encrypted bytes are preceded by "120="
        // and a reader knows where the block ends.
        count = outLength > sizeof(out) ? sizeof(out) : outLength;
        bytes = out;
        char head[16];
        int headLength = sprintf_s(head, sizeof(head), "%d=", static_cast<int>(count));
        if (headLength > 0) {
            slot.size += static_cast<long>(VME_OS_FileWrite(head, 1, static_cast<size_t>(headLength), file));
        }
    }
    slot.size += static_cast<long>(VME_OS_FileWrite(bytes, 1, count, file));
    // The key log gets the bytes as written to the file, encrypted if a callback is set, but
    // without the length in front.
    if (keyClass != 0 && keyLog != nullptr) {
        keyLog(g_keyLogUser.load(), bytes, count, keyClass);
    }
    return true;
}

// 0 means the line is wanted; both other results are non-zero, so callers can test for zero alone.
// With the default mask 11, level 4 is filtered because 11 & 4 is 0, while level 2 passes.
uint32_t VME_Log_IsFiltered(uint32_t level)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    return g_on.load() == 0 || (g_mask.load() & level) == 0 ? 1 : 0;
}

// The text is cut at 255 characters. The caller owns it and normally hands it to VME_Log_Write,
// which frees it; a null result can be passed on as well.
char *VME_Log_Format(const char *format, ...)
{
    if (!g_vmeLogInit.load() || format == nullptr) {
        return nullptr;
    }
    auto *text = static_cast<char *>(malloc(kTextSize));
    if (text == nullptr) {
        return nullptr;
    }
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    (void)vsnprintf_s(text, kTextSize, kTextSize - 1, format, args);
    va_end(args);
    return text;
}

// Takes over text and frees it on each path, so it must come from malloc and not be used
// afterwards.
void VME_Log_Write(uint32_t slot, uint32_t level, char *text, const char *file, int32_t line, const char *func)
{
    if (text == nullptr) {
        return;
    }
    if (g_on.load() == 0 || !g_vmeLogInit.load() || slot >= VME_LOG_SLOTS) {
        free(text);
        return;
    }
    {
        VmeLockGuard guard(VmeLogLock());
        VmeLogSlot &entry = g_vmeLog.slot[slot];
        // The log may have ended since the test above: no file is opened
        // again after its end.
        bool ready = g_vmeLogInit.load();
        // The file is missing on the first line, after VME_Log_CloseAll or after a failed reopen.
        if (ready && entry.file == nullptr) {
            if (g_vmeLog.failures[slot] >= VME_LOG_MAX_CREATE_FAILURES) {
                ready = false;
            } else if (VmeLogCreateFile(slot, g_vmeLog.type[slot] == VME_LOG_TYPE_KEEP_ERRORS ? kVmeLogUpdate
                                                                                               : kVmeLogAppend) != 0) {
                g_vmeLog.failures[slot]++;
                ready = false;
            } else {
                g_vmeLog.failures[slot] = 0;
            }
        }
        // Done before ReadyForLine, so that the raised limit already holds for the error line
        // itself.
        if (ready && (level & 7U) == VME_LOG_ERROR && g_vmeLog.type[slot] == VME_LOG_TYPE_KEEP_ERRORS) {
            g_vmeLog.errorSeen[slot] = true;
            g_vmeLog.limit[slot] = kErrorLimit;
        }
        if (ready && ReadyForLine(slot)) {
            char lineText[kLineSize];
            uint32_t length = BuildLine(lineText, level, text, file, line, func);
            // The low three bits are the level and the rest the key class: 10 is level 2 with key
            // class 1.
            if (length > 0) {
                (void)VmeLogEmit(entry, lineText, length, level >> 3);
            }
            (void)VME_OS_FileFlush(entry.file);
        }
    }
    free(text);
}

uint32_t VME_Log_Init(void)
{
    VmeLockGuard guard(VmeLogLock());
    if (g_vmeLogInit.load()) {
        return 0;
    }
    InitRecord();
    g_vmeLogInit.store(true);
    return 0;
}

// The flag is cleared while the lock is held, so a writer waiting for the lock finds it cleared
// and opens nothing.
void VME_Log_UnInit(void)
{
    VmeLockGuard guard(VmeLogLock());
    if (!g_vmeLogInit.load()) {
        return;
    }
    for (uint32_t i = 0; i < VME_LOG_SLOTS; ++i) {
        CloseSlot(i);
    }
    g_vmeLogInit.store(false);
}

// Logging stays initialised, so the next line to a slot opens its file again.
void VME_Log_CloseAll(void)
{
    if (!g_vmeLogInit.load()) {
        return;
    }
    VmeLockGuard guard(VmeLogLock());
    for (uint32_t i = 0; i < VME_LOG_SLOTS; ++i) {
        CloseSlot(i);
    }
}

void VME_Log_SetStatus(int32_t on)
{
    g_on.store(on);
}

int32_t VME_Log_GetStatus(void)
{
    return g_on.load();
}

uint32_t VME_Log_SetMode(uint32_t mask)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    g_mask.store(mask);
    return 0;
}

uint32_t VME_Log_GetMode(uint32_t *mask)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    if (mask != nullptr) {
        *mask = g_mask.load();
    }
    return 0;
}

// Sets one limit for all slots: 2048 gives 2097152 bytes. In a slot that keeps errors, the next
// error line replaces it with 1048576.
uint32_t VME_Log_SetFileSize(uint32_t kilobytes)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    VmeLockGuard guard(VmeLogLock());
    for (int32_t &limit : g_vmeLog.limit) {
        limit = static_cast<int32_t>(kilobytes * 1024U);
    }
    return 0;
}

// Reads a single slot as the answer for all, which holds after VME_Log_SetFileSize; before that
// the dot slot's limit differs.
uint32_t VME_Log_GetFileSize(uint32_t *kilobytes)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    if (kilobytes != nullptr) {
        *kilobytes = static_cast<uint32_t>(g_vmeLog.limit[VME_LOG_SLOT_AUDEV]) / 1024U;
    }
    return 0;
}

uint32_t VME_Log_SetFileType(int32_t type)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    VmeLockGuard guard(VmeLogLock());
    for (int32_t &slotType : g_vmeLog.type) {
        slotType = type;
    }
    return 0;
}

// Reports the dot slot's type. Until VME_Log_SetFileType makes all slots alike, that is the
// wrapping type, although the others rotate.
uint32_t VME_Log_GetFileType(int32_t *type)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    if (type != nullptr) {
        *type = g_vmeLog.type[VME_LOG_SLOT_DOT];
    }
    return 0;
}

uint32_t VME_Log_ClearDotLog(void)
{
    if (!g_vmeLogInit.load()) {
        return kNotInit;
    }
    VmeLockGuard guard(VmeLogLock());
    return VmeLogCreateFile(VME_LOG_SLOT_DOT, kVmeLogTruncate);
}

// The user is stored first, so a writer that loads the new callback also finds the user that
// belongs to it.
void VME_SetEncryptCallback(void *user, VME_LogEncryptCallback callback)
{
    g_encryptUser.store(user);
    g_encrypt.store(callback);
}

void VME_ClearEncryptCallback(void)
{
    g_encrypt.store(nullptr);
    g_encryptUser.store(nullptr);
}

void VME_Log_SetKeyLogCallback(void *user, VME_KeyLogCallback callback)
{
    g_keyLogUser.store(user);
    g_keyLog.store(callback);
}

// Returns a pointer into path, not a copy: "a/b.cpp" gives "b.cpp", and a path ending in a slash
// gives an empty name.
const char *VME_Log_GetBaseName(const char *path)
{
    if (path == nullptr) {
        return "";
    }
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

uint32_t VME_GetTimeSinceMs(uint32_t start)
{
    uint32_t now = VME_OS_GetTickCount();
    return now >= start ? now - start : now - start - 1U;
}
