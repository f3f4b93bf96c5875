#include "support/kavo_file.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

bool IsEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

// Canonical form of a path whose last component does not exist yet: the
// canonical form of its directory part followed by that component. The
// platform leaves the resolution buffer undefined in that case. 0, or the
// error number that refuses the path.
int ResolveNewFile(const char *path, char *resolved, size_t size)
{
    const char *slash = strrchr(path, '/');
    const char *last = (slash == nullptr) ? path : slash + 1;
    if (last[0] == '\0' || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) {
        return ENOENT;
    }
    // Something is there after all (a link pointing nowhere): its target is
    // not a canonical path, so it is not opened.
    struct stat linkStat {};
    if (lstat(path, &linkStat) == 0) {
        return ENOENT;
    }
    char dir[PATH_MAX] = {0};
    if (slash == nullptr) {
        dir[0] = '.';
    } else if (slash == path) {
        dir[0] = '/';
    } else if (memcpy_s(dir, sizeof(dir) - 1, path, static_cast<size_t>(slash - path)) != 0) {
        return ENAMETOOLONG;
    }
    char canonicalDir[PATH_MAX] = {0};
    if (realpath(dir, canonicalDir) == nullptr) {
        return errno;
    }
    const char *separator = (strcmp(canonicalDir, "/") == 0) ? "" : "/";
    if (snprintf_s(resolved, size, size - 1, "%s%s%s", canonicalDir, separator, last) < 0) {
        return ENAMETOOLONG;
    }
    return 0;
}

// The checks and the canonical path of KAVO_Fopen; false (logged when the
// path is refused) for an empty path or mode or a refused path.
bool ResolveForOpen(const char *path, const char *mode, char *resolved, size_t size)
{
    if (IsEmpty(path) || IsEmpty(mode)) {
        return false;
    }
    if (realpath(path, resolved) == nullptr) {
        int err = errno;
        if (err == ENOENT) {
            err = ResolveNewFile(path, resolved, size);
        }
        if (err != 0) {
            RTC_LOG_ERR("realpath failed ,errno[%d]", err);
            errno = err;
            return false;
        }
    }
    return true;
}

// The open flags of an fopen mode: "r" reads, "w" truncates or creates, "a"
// appends or creates; "+" reads and writes; "e" closes on exec, "x" fails
// when the file exists.
int OpenFlags(const char *mode)
{
    const bool both = strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
        case 'w': flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: flags = both ? O_RDWR : O_RDONLY; break;
    }
    if (strchr(mode, 'e') != nullptr) {
        flags |= O_CLOEXEC;
    }
    if (strchr(mode, 'x') != nullptr && (flags & O_CREAT) != 0) {
        flags |= O_EXCL;
    }
    return flags;
}

}  // namespace

extern "C" {

DIR *KAVO_OpenDir(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    return opendir(path);
}

int32_t KAVO_CloseDir(DIR *dir)
{
    if (dir == nullptr) {
        return -1;
    }
    return closedir(dir);
}

int32_t KAVO_ReadDir(DIR *dir, struct dirent *entry, struct dirent **result)
{
    if (dir == nullptr || entry == nullptr || result == nullptr) {
        return -1;
    }
    // readdir is safe per stream; the entry is copied out so the caller's
    // record stays valid after the next read.
    int saved = errno;
    errno = 0;
    struct dirent *next = readdir(dir);
    if (next == nullptr) {
        int err = errno;
        errno = saved;
        *result = nullptr;
        return err;
    }
    errno = saved;
    size_t length = next->d_reclen < sizeof(*entry) ? next->d_reclen : sizeof(*entry);
    if (memcpy_s(entry, sizeof(*entry), next, length) != 0) {
        *result = nullptr;
        return EINVAL;
    }
    *result = entry;
    return 0;
}

struct dirent *KAVO_ReadDirNext(DIR *dir)
{
    if (dir == nullptr) {
        return nullptr;
    }
    return readdir(dir);
}

char *KAVO_GetCwd(char *buffer, size_t size)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    return getcwd(buffer, size);
}

int32_t KAVO_MkDir(const char *path, mode_t mode)
{
    if (IsEmpty(path)) {
        return -1;
    }
    return mkdir(path, mode);
}

int32_t KAVO_RmDir(const char *path)
{
    return KAVO_Remove(path);
}

int32_t KAVO_Access(const char *path, int32_t mode)
{
    if (IsEmpty(path)) {
        return -1;
    }
    return access(path, mode);
}

int32_t KAVO_Remove(const char *path)
{
    if (IsEmpty(path)) {
        return -1;
    }
    return remove(path);
}

int32_t KAVO_Rename(const char *from, const char *to)
{
    if (IsEmpty(from) || IsEmpty(to)) {
        return -1;
    }
    return rename(from, to);
}

FILE *KAVO_Fopen(const char *path, const char *mode)
{
    char resolved[PATH_MAX] = {0};
    if (!ResolveForOpen(path, mode, resolved, sizeof(resolved))) {
        return nullptr;
    }
    return fopen(resolved, mode);
}

FILE *KAVO_FopenPrivate(const char *path, const char *mode)
{
    char resolved[PATH_MAX] = {0};
    if (!ResolveForOpen(path, mode, resolved, sizeof(resolved))) {
        return nullptr;
    }
    const int fd = open(resolved, OpenFlags(mode), S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    FILE *file = fdopen(fd, mode);
    if (file == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return file;
}

int32_t KAVO_Fclose(FILE *file)
{
    if (file == nullptr) {
        return -1;
    }
    return fclose(file);
}

int32_t KAVO_Fflush(FILE *file)
{
    if (file == nullptr) {
        return -1;
    }
    return fflush(file);
}

size_t KAVO_Fread(void *buffer, size_t itemSize, size_t count, FILE *file)
{
    if (buffer == nullptr || file == nullptr) {
        return 0;
    }
    return fread(buffer, itemSize, count, file);
}

size_t KAVO_Fwrite(const void *data, size_t itemSize, size_t count, FILE *file)
{
    if (data == nullptr || file == nullptr) {
        return 0;
    }
    return fwrite(data, itemSize, count, file);
}

int32_t KAVO_Fseek(FILE *file, int32_t offset, int32_t origin)
{
    if (file == nullptr) {
        return -1;
    }
    return fseek(file, offset, origin);
}

int32_t KAVO_Ftell(FILE *file)
{
    if (file == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(ftell(file));
}

int32_t KAVO_Feof(FILE *file)
{
    if (file == nullptr) {
        return -1;
    }
    return feof(file);
}

int32_t KAVO_Ferror(FILE *file)
{
    if (file == nullptr) {
        return -1;
    }
    return ferror(file);
}

void KAVO_ClearErr(FILE *file)
{
    if (file != nullptr) {
        clearerr(file);
    }
}

int32_t KAVO_Fprintf(FILE *file, const char *format, ...)
{
    if (file == nullptr || IsEmpty(format)) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int ret = vfprintf(file, format, args);
    va_end(args);
    return ret;
}

int32_t KAVO_Printf(const char *format, ...)
{
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int ret = vprintf(format, args);
    va_end(args);
    return ret;
}

int32_t KAVO_Stat(const char *path, KAVO_FileStat *out)
{
    if (path == nullptr || out == nullptr) {
        return -1;
    }
    struct stat st {};
    int ret = stat(path, &st);
    if (ret != 0) {
        return ret;
    }
    *out = KAVO_FileStat{};
    out->dev = static_cast<int64_t>(st.st_dev);
    out->ino = static_cast<uint64_t>(st.st_ino);
    out->mode = static_cast<uint32_t>(st.st_mode);
    out->nlink = static_cast<uint32_t>(st.st_nlink);
    out->uid = static_cast<uint64_t>(st.st_uid);
    out->gid = static_cast<uint64_t>(st.st_gid);
    out->size = static_cast<int64_t>(st.st_size);
    out->atime = static_cast<int64_t>(st.st_atime);
    out->mtime = static_cast<int64_t>(st.st_mtime);
    out->ctime = static_cast<int64_t>(st.st_ctime);
    return 0;
}

int32_t KAVO_StatBrief(const char *path, KAVO_FileStatBrief *out)
{
    if (out == nullptr) {
        return -1;
    }
    KAVO_FileStat full {};
    int32_t ret = KAVO_Stat(path, &full);
    if (ret != 0) {
        return ret;
    }
    *out = KAVO_FileStatBrief{};
    out->mode = full.mode;
    out->size = full.size;
    out->atime = full.atime;
    out->mtime = full.mtime;
    out->ctime = full.ctime;
    return 0;
}

int32_t KAVO_GetFileSize(const char *path, uint32_t *size)
{
    if (IsEmpty(path) || size == nullptr) {
        return -1;
    }
    struct stat st {};
    if (stat(path, &st) != 0) {
        return 1;
    }
    *size = static_cast<uint32_t>(st.st_size);
    return 0;
}

}  // extern "C"
