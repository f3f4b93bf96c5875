// The file-backed LogOne: folder resolution, the record format, the header
// line and size-based rotation.
#include "support/logone_impl.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "support/kavo_file.h"
#include "support/kavo_mem.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

// Appends text records to a log file that is opened by the first record and rotated by size. Open
// settles folder_ and fileName_. After that each write takes the library lock, lets PrepareFile
// open or rotate the file, builds prefix and body in the shared buffer record_, and ends in
// WriteAndFlush, which keeps size_ current for the next rotation check. Since record_, file_ and
// size_ are shared by the write calls, the private helpers rely on their caller holding that lock.
constexpr int32_t kPathChars = logone::kPathMax - 1;
constexpr uint32_t kTimeTextSize = 64;
constexpr uint32_t kTracePrefixSize = 260;
constexpr uint32_t kWideChars = 16384;

// The level indexes the name table directly, so the table order must follow the level constants;
// values outside the range get "Unk" instead of reading past the table.
const char *LevelName(int32_t level)
{
    static const char *const kNames[] = {"Err", "War", "Inf", "Dbg"};
    if (level >= LOGONE_LEVEL_ERR && level <= LOGONE_LEVEL_DBG) {
        return kNames[level];
    }
    return "Unk";
}

// Part of a source path after its last '/' or '\\'.
const char *BaseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

void ToSlashes(char *text)
{
    for (char *p = text; *p != '\0'; ++p) {
        if (*p == '\\') {
            *p = '/';
        }
    }
}

// Creates dir and every missing parent with mode 0700: the logs hold user
// and room ids, for the owner's eyes only.
bool MakeFolders(const char *dir)
{
    char path[logone::kPathMax];
    if (strcpy_s(path, sizeof(path), dir) != 0) {
        return false;
    }
    const size_t len = std::strlen(path);
    // Cuts the path at each '/' in turn and restores it afterwards: "/a/b" tests "/a", then
    // "/a/b". Starting at 1 skips the root slash, and running up to len lets the terminator close
    // the last component.
    for (size_t i = 1; i <= len; ++i) {
        if (path[i] != '/' && path[i] != '\0') {
            continue;
        }
        const char saved = path[i];
        path[i] = '\0';
        // EEXIST counts as success because another process or thread may create the folder between
        // the access test and the mkdir.
        if (KAVO_Access(path, F_OK) != 0 && KAVO_MkDir(path, 0700) != 0 && errno != EEXIST) {
            return false;
        }
        path[i] = saved;
    }
    return true;
}

// Resolves the directory part of a relative path against the working
// directory, component by component, into out.
bool ResolveRelative(const char *cwd, char *dirPart, char *out, size_t outSize)
{
    if (strcpy_s(out, outSize, cwd) != 0) {
        return false;
    }
    if (dirPart[0] == '/') {
        return true;
    }
    char *context = nullptr;
    // strtok_s writes terminators into dirPart, so the caller must pass a scratch copy. With cwd
    // "/a/b", the parts of "../c" turn out into "/a" and then "/a/c".
    for (char *part = strtok_s(dirPart, "/", &context); part != nullptr;
         part = strtok_s(nullptr, "/", &context)) {
        if (std::strcmp(part, ".") == 0) {
            continue;
        }
        if (std::strcmp(part, "..") == 0) {
            const size_t len = std::strlen(out);
            if (len == 0 || len == 2) {
                return strcpy_s(out, outSize, cwd) == 0 && strcat_s(out, outSize, "/Log/") == 0;
            }
            char *slash = std::strrchr(out, '/');
            if (slash == nullptr) {
                out[0] = '\0';
            } else {
                *slash = '\0';
            }
            continue;
        }
        if (strcat_s(out, outSize, "/") != 0 || strcat_s(out, outSize, part) != 0) {
            return false;
        }
    }
    return true;
}

// Converts a wide text to multibyte text in out (room bytes with the
// terminator). Returns its length, or -1 when it does not convert or fit.
int32_t ConvertWide(const wchar_t *text, char *out, size_t room)
{
    const wchar_t *src = text;
    std::mbstate_t state{};
    // With a null destination wcsrtombs only measures, and its count leaves out the terminator.
    // That is why need equal to room is already too long: 5 bytes of text want a room of at least
    // 6.
    size_t need = std::wcsrtombs(nullptr, &src, 0, &state);
    if (need != static_cast<size_t>(-1)) {
        if (need >= room) {
            return -1;
        }
        // The second pass must start from the beginning of the text with a fresh conversion state,
        // as the measuring pass may have changed the state.
        src = text;
        state = std::mbstate_t{};
        return static_cast<int32_t>(std::wcsrtombs(out, &src, room, &state));
    }
    // Retry once under the environment's character-type locale.
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the pointer
    // refers to.
    const std::string previous = current != nullptr ? current : "C";
    int32_t result = -1;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        src = text;
        state = std::mbstate_t{};
        need = std::wcsrtombs(nullptr, &src, 0, &state);
        if (need != static_cast<size_t>(-1) && need < room) {
            src = text;
            state = std::mbstate_t{};
            result = static_cast<int32_t>(std::wcsrtombs(out, &src, room, &state));
        }
    }
    // The locale belongs to the whole process, so it is put back whether or not the retry
    // converted anything.
    std::setlocale(LC_CTYPE, previous.c_str());
    return result;
}

// Entry name of number n of a rotated log: base + "_" + n + extension.
bool RotatedName(char *out, size_t size, const char *base, uint32_t n, const char *ext)
{
    return snprintf_s(out, size, size - 1, "%s%s%u%s", base, "_", n, ext) > 0;
}

// Number N of an entry named base + "_" + N + ext with N above 0, or 0 when
// the name is not of that form.
uint64_t RotatedNumber(const char *name, const char *base, size_t baseLen, const char *ext)
{
    // A match over baseLen characters proves the name is at least that long, so reading
    // name[baseLen] stays within the string, at worst on its terminator.
    if (std::strncmp(name, base, baseLen) != 0 || name[baseLen] != '_') {
        return 0;
    }
    const char *digits = name + baseLen + 1;
    const char *p = digits;
    uint64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        // Ten digits at most keep n far below the uint64_t limit, so a long run of digits cannot
        // wrap round to a small number that looks valid.
        if (p - digits >= 10) {
            return 0;
        }
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    // The extension must follow the digits at once and end the name. For base "app" and extension
    // ".log", "app_12.log" gives 12, while "app_.log" and "app_1.log.bak" give 0.
    if (p == digits || std::strcmp(p, ext) != 0) {
        return 0;
    }
    return n;
}

}  // namespace

namespace logone {

void TimeText(char *out, uint32_t size)
{
    // Cleared first so that a failed conversion leaves an empty text, which BuildPrefix and
    // OpenFile test for. The caller must pass a size of at least 1.
    out[0] = '\0';
    const uint64_t nowMs = KAVO_GetTimeMs();
    // Seconds and milliseconds come from one reading, so they belong to the same instant: 61500 ms
    // splits into 61 s and 500 ms.
    const time_t seconds = static_cast<time_t>(nowMs / 1000);
    struct tm local {};
    if (KAVO_GmTime_S(&local, &seconds) != 0) {
        return;
    }
    if (snprintf_s(out, size, size - 1, "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(nowMs % 1000)) < 0) {
        out[0] = '\0';
    }
}

}  // namespace logone

// The allocation may fail and leave record_ null; Open checks for that and returns false.
LogOneImpl::LogOneImpl()
    : record_(static_cast<char *>(KAVO_MALLOC_ZERO(logone::kRecordBufSize)))
{
}

// Closes the file under the library lock, so the close cannot overlap a file operation of another
// log.
LogOneImpl::~LogOneImpl()
{
    logone::ScopedLibLock lock;
    if (file_ != nullptr) {
        KAVO_Fclose(file_);
        file_ = nullptr;
    }
    KAVO_FREE_SET_NULL(&record_);
}

bool LogOneImpl::Open(const char *path)
{
    if (record_ == nullptr || path == nullptr) {
        return false;
    }
    // Works on a copy because the steps below turn backslashes into slashes and cut the text at
    // its last slash.
    char copy[logone::kPathMax];
    if (std::strlen(path) > static_cast<size_t>(kPathChars) || strcpy_s(copy, sizeof(copy), path) != 0) {
        return false;
    }
    char cwd[logone::kPathMax] = {};
    // A missing working directory is no error yet: an absolute path does not need it, and only the
    // two relative cases test haveCwd.
    const bool haveCwd = KAVO_GetCwd(cwd, sizeof(cwd)) != nullptr;

    bool ok = true;
    // Three forms are told apart: "/logs/app.log" is split at its last slash, "app.log" goes into
    // the working directory, and "logs/app.log" has its directory part resolved against the
    // working directory.
    if (copy[0] == '/') {
        ToSlashes(copy);
        char *slash = std::strrchr(copy, '/');
        *slash = '\0';
        ok = strcpy_s(fileName_, sizeof(fileName_), slash + 1) == 0 &&
             strcpy_s(folder_, sizeof(folder_), copy) == 0;
    } else if (std::strchr(copy, '/') == nullptr && std::strchr(copy, '\\') == nullptr) {
        ok = haveCwd && strcpy_s(fileName_, sizeof(fileName_), copy) == 0 &&
             strcpy_s(folder_, sizeof(folder_), cwd) == 0;
    } else {
        ToSlashes(copy);
        char *slash = std::strrchr(copy, '/');
        *slash = '\0';
        ok = haveCwd && strcpy_s(fileName_, sizeof(fileName_), slash + 1) == 0 &&
             ResolveRelative(cwd, copy, folder_, sizeof(folder_));
    }
    // A path that ends in a slash, such as "/logs/", leaves no file name and is refused.
    if (!ok || fileName_[0] == '\0') {
        return false;
    }
    // The folder is empty for a file directly under the root: "/app.log" gives "" here, needs no
    // folder, and becomes "/" below.
    if (folder_[0] != '\0' && !MakeFolders(folder_)) {
        return false;
    }
    // folder_ must end in a slash, because OpenFile and Rotate join it to a file name with a plain
    // "%s%s".
    const size_t len = std::strlen(folder_);
    if (len == 0 || folder_[len - 1] != '/') {
        return strcat_s(folder_, sizeof(folder_), "/") == 0;
    }
    return true;
}

// Opens for appending, so records from earlier runs stay in the file. The header goes straight to
// WriteAndFlush; sending it through PrepareFile would let the opening of a file start a rotation.
void LogOneImpl::OpenFile()
{
    // Cleared before the attempt, so later records do not repeat an open that failed; it is set
    // again when the path does not fit and by a rotation that reaches its end.
    needsOpen_ = 0;
    char path[logone::kPathMax];
    if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s", folder_, fileName_) < 0) {
        needsOpen_ = 1;
        return;
    }
    file_ = KAVO_FopenPrivate(path, "ab+");
    if (file_ == nullptr) {
        return;
    }
    // The size is read once here; from then on every write adds to it.
    struct stat status {};
    // Starting from the existing length makes the limit cover what earlier runs wrote; when fstat
    // fails, counting starts at 0.
    size_ = fstat(fileno(file_), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
    char now[kTimeTextSize];
    logone::TimeText(now, sizeof(now));
    if (now[0] != '\0') {
        char header[kTimeTextSize + 32];
        const int32_t len =
            snprintf_s(header, sizeof(header), sizeof(header) - 1, "Logone(v3.0), %s%s\r\n", "Begin Time:", now);
        if (len > 0) {
            WriteAndFlush(header, static_cast<size_t>(len));
        }
    }
}

void LogOneImpl::WriteAndFlush(const char *text, size_t len)
{
    // Needs an open file. With an item size of 1 the result is the number of bytes accepted, so a
    // short write adds only what went through.
    size_ += KAVO_Fwrite(text, 1, len, file_);
    KAVO_Fflush(file_);
}

// A record that opens the file skips the size check, so a file already over the limit is rotated
// by the record after it.
void LogOneImpl::PrepareFile()
{
    if (file_ == nullptr) {
        if (needsOpen_ != 0) {
            OpenFile();
        }
        return;
    }
    RotateIfFull();
}

void LogOneImpl::RotateIfFull()
{
    // The check comes before the write, so a file can pass the limit by one record: with a limit
    // of 1024 and 1000 bytes in the file, a 100-byte record makes it 1100 and the next record
    // rotates.
    if (size_ >= maxSize_) {
        Rotate();
    }
}

// Shifts each numbered file up by one and starts an empty live file. With a maximum of 3,
// "app_3.log" is deleted, "app_2.log" becomes "app_3.log", "app_1.log" becomes "app_2.log", and
// "app.log" becomes "app_1.log".
void LogOneImpl::Rotate()
{
    // Closed before the renames, so that file_ does not go on writing to the file under its
    // rotated name.
    KAVO_Fclose(file_);
    file_ = nullptr;

    // The last dot divides the name, so "a.b.log" has the base "a.b" and the extension ".log", and
    // its first rotated file is "a.b_1.log".
    const char *dot = std::strrchr(fileName_, '.');
    if (dot == nullptr) {
        return;
    }
    const size_t baseLen = static_cast<size_t>(dot - fileName_);
    if (baseLen >= static_cast<size_t>(logone::kPathMax)) {
        return;
    }
    char base[logone::kPathMax];
    char ext[logone::kPathMax];
    if (strncpy_s(base, sizeof(base), fileName_, baseLen) != 0 || strcpy_s(ext, sizeof(ext), dot) != 0) {
        return;
    }
    DIR *dir = KAVO_OpenDir(folder_);
    if (dir == nullptr) {
        return;
    }
    // Rotated entries below the maximum count by number; those numbered
    // exactly the maximum count are deleted.
    std::map<uint64_t, std::string> keep;
    std::vector<std::string> drop;
    const uint64_t maxCount = static_cast<uint64_t>(maxCount_);
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (std::strcmp(entry->d_name, fileName_) == 0) {
            continue;
        }
        const uint64_t n = RotatedNumber(entry->d_name, base, baseLen, ext);
        if (n == 0) {
            continue;
        }
        // Compared in 64 bits, so a ten-digit number is not cut down to one in range. Entries
        // numbered above the maximum are neither renamed nor deleted.
        if (n == maxCount) {
            drop.emplace_back(entry->d_name);
        } else if (n < maxCount) {
            // emplace keeps the first entry for a number, so of "app_1.log" and "app_01.log" only
            // the one read first is moved.
            keep.emplace(n, entry->d_name);
        }
    }
    KAVO_CloseDir(dir);
    // The live file takes part as number 0, a key no directory entry can have because
    // RotatedNumber uses 0 for "no match".
    keep.emplace(0, fileName_);

    char from[logone::kPathMax];
    char to[logone::kPathMax];
    char name[logone::kPathMax];
    for (const std::string &entry : drop) {
        if (snprintf_s(from, sizeof(from), sizeof(from) - 1, "%s%s", folder_, entry.c_str()) > 0) {
            KAVO_Remove(from);
        }
    }
    // Goes from the highest number down so that each target name has been vacated before it is
    // used; going upwards would rename "app.log" over "app_1.log" before that file had moved.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
        if (!RotatedName(name, sizeof(name), base, static_cast<uint32_t>(it->first + 1), ext) ||
            snprintf_s(from, sizeof(from), sizeof(from) - 1, "%s%s", folder_, it->second.c_str()) < 0 ||
            snprintf_s(to, sizeof(to), sizeof(to) - 1, "%s%s", folder_, name) < 0) {
            continue;
        }
        KAVO_Rename(from, to);
    }

    if (snprintf_s(from, sizeof(from), sizeof(from) - 1, "%s%s", folder_, fileName_) > 0) {
        // Mode "w" empties whatever still has the live name, for instance after a failed rename,
        // so OpenFile finds a size of 0 and not a file that is still full.
        FILE *fresh = KAVO_FopenPrivate(from, "w");
        if (fresh != nullptr) {
            KAVO_Fclose(fresh);
        }
    }
    needsOpen_ = 1;
    OpenFile();
}

int32_t LogOneImpl::BuildPrefix(char *out, uint32_t size, const char *module, const char *function,
                                const char *file, int32_t line, int32_t level) const
{
    char now[kTimeTextSize];
    logone::TimeText(now, sizeof(now));
    const char *base = BaseName(file);
    if (now[0] == '\0' || base[0] == '\0') {
        return -1;
    }
    char stamp[kTimeTextSize + 64];
    if (snprintf_s(stamp, sizeof(stamp), sizeof(stamp) - 1, "[%s][P:%llu/T:%llu]", now,
                   static_cast<unsigned long long>(KAVO_GetPid()),
                   static_cast<unsigned long long>(KAVO_PthreadSelf())) < 0) {
        return -1;
    }
    // An empty module name drops its bracket pair, giving "[time][P:1/T:2][Inf][a.cpp:12 Run]"
    // instead of an empty "[]" in the middle.
    if (module[0] == '\0') {
        return snprintf_s(out, size, size - 1, "%s[%s][%s:%d %s]", stamp, LevelName(level), base, line,
                          function);
    }
    return snprintf_s(out, size, size - 1, "%s[%s][%s][%s:%d %s]", stamp, LevelName(level), module, base,
                      line, function);
}

void LogOneImpl::Emit(char *text, uint32_t len)
{
    if (len == 0 || text[len - 1] != '\n') {
        // Needs space for "\r\n" and the terminator: a text of 16381 characters just fits the
        // 16384 bytes, with its NUL at index 16383, and 16382 is too long.
        if (len + 2 >= logone::kRecordBufSize) {
            return;
        }
        text[len++] = '\r';
        text[len++] = '\n';
        text[len] = '\0';
    }
    WriteAndFlush(text, len);
}

int32_t LogOneImpl::StartRecord(const char *module, const char *function, const char *file, int32_t line,
                                int32_t level)
{
    // Runs before the checks, so even a record that is then filtered out by its level can open or
    // rotate the file.
    PrepareFile();
    if (function == nullptr || file == nullptr || module == nullptr || level > level_ || file_ == nullptr) {
        return -1;
    }
    return BuildPrefix(record_, logone::kRecordBufSize, module, function, file, line, level);
}

void LogOneImpl::Write(const char *module, const char *function, const char *file, int32_t line,
                       int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(module, function, file, line, level, format, args);
    va_end(args);
}

void LogOneImpl::WriteV(const char *module, const char *function, const char *file, int32_t line,
                        int32_t level, const char *format, va_list args)
{
    if (format == nullptr) {
        return;
    }
    logone::ScopedLibLock lock;
    const int32_t prefix = StartRecord(module, function, file, line, level);
    if (prefix < 0) {
        return;
    }
    const size_t room = logone::kRecordBufSize - static_cast<size_t>(prefix);
    // Formats from a copy, since formatting uses up the list it is given and args belongs to the
    // caller.
    va_list copy;
    va_copy(copy, args);
    const int32_t body = vsnprintf_s(record_ + prefix, room, room - 1, format, copy);
    va_end(copy);
    // A body that fails to format is dropped whole; the prefix already in record_ is not written
    // and the next record overwrites it.
    if (body < 0) {
        return;
    }
    Emit(record_, static_cast<uint32_t>(prefix + body));
}

void LogOneImpl::WriteWide(const char *module, const char *function, const char *file, int32_t line,
                           int32_t level, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteWideV(module, function, file, line, level, format, args);
    va_end(args);
}

void LogOneImpl::WriteWideV(const char *module, const char *function, const char *file, int32_t line,
                            int32_t level, const wchar_t *format, va_list args)
{
    if (format == nullptr) {
        return;
    }
    logone::ScopedLibLock lock;
    int32_t len = StartRecord(module, function, file, line, level);
    if (len < 0 || strcat_s(record_, logone::kRecordBufSize, "Content:") != 0) {
        return;
    }
    // Moves len past the 8 characters just appended, so the converted text starts right after
    // "Content:" and overwrites the terminator there.
    len += static_cast<int32_t>(sizeof("Content:") - 1);
    // Wide text is formatted into its own block first, as record_ holds multibyte text; with a
    // 4-byte wchar_t the block takes 64 KiB, which is large for a thread's stack.
    auto *wide = static_cast<wchar_t *>(KAVO_MALLOC(kWideChars * sizeof(wchar_t)));
    if (wide == nullptr) {
        return;
    }
    va_list copy;
    va_copy(copy, args);
    const int32_t wideLen = vswprintf_s(wide, kWideChars, format, copy);
    va_end(copy);
    int32_t body = -1;
    if (wideLen >= 0) {
        body = ConvertWide(wide, record_ + len, logone::kRecordBufSize - static_cast<size_t>(len));
    }
    // Freed before the result is tested, so the block is released on both outcomes.
    KAVO_FREE(wide);
    if (body < 0) {
        return;
    }
    Emit(record_, static_cast<uint32_t>(len + body));
}

void LogOneImpl::WriteTrace(const char *module, const char *function, const char *file, int32_t line,
                            int32_t enter)
{
    if (file == nullptr || file[0] == '\0' || function == nullptr ||
        function[0] == '\0' || module == nullptr) {
        return;
    }
    logone::ScopedLibLock lock;
    PrepareFile();
    if (level_ < LOGONE_LEVEL_DBG || file_ == nullptr) {
        return;
    }
    // The prefix is built in a separate buffer because record_ is the target of the next format
    // and cannot also be its source. A prefix that does not fit the 260 bytes drops the trace
    // line.
    char prefix[kTracePrefixSize];
    if (BuildPrefix(prefix, sizeof(prefix), module, function, file, line, LOGONE_LEVEL_DBG) < 0) {
        return;
    }
    const int32_t len = snprintf_s(record_, logone::kRecordBufSize, logone::kRecordBufSize - 1, "%s[%s]%s",
                                   prefix, enter != 0 ? "Enter" : "Leave", "\r\n");
    if (len > 0) {
        WriteAndFlush(record_, static_cast<size_t>(len));
    }
}

void LogOneImpl::SetMaxSize(int32_t sizeKb)
{
    // Multiplied in 64 bits because the product can exceed 32: 4194304 KB is 4294967296 bytes, one
    // above UINT32_MAX, and is clamped. A negative size becomes 0, which makes each record after
    // the opening one rotate the file.
    const int64_t bytes = static_cast<int64_t>(sizeKb) * 1024;
    maxSize_ = bytes < 0 ? 0 : (bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes));
}

void LogOneImpl::SetMaxCount(int32_t count)
{
    // Zero and negative counts are ignored, so maxCount_ stays at least 1 and Rotate has a number
    // to move the live file to.
    if (count > 0) {
        maxCount_ = count;
    }
}

void LogOneImpl::SetLevel(int32_t level)
{
    level_ = level;
}

void LogOneImpl::Flush()
{
    logone::ScopedLibLock lock;
    if (file_ != nullptr) {
        KAVO_Fflush(file_);
    }
}
