// Files, paths, the documents folder and the identity of the process owner.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_engine/os/vme_os_internal.h"
#include "support/securec.h"

namespace {

// Wraps the stdio and path calls, keeps one documents folder for the process, and looks up user
// and host names. Opening a file first checks the folder part of its path, while the functions on
// an open file pass straight through to stdio. Result conventions differ: the yes/no path
// functions and the user name answer 1 for success, the documents folder reader 0 or -1, and the
// host name 0 or an error number.
constexpr size_t kFolderMax = 259;
constexpr size_t kDocumentsMax = 300;

std::mutex g_documentsLock;
std::string g_documents;

}  // namespace

FILE *VME_OS_FileOpen(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        return nullptr;
    }
    size_t folderLength = static_cast<size_t>(slash - path);
    if (folderLength > kFolderMax) {
        return nullptr;
    }
    // The extra zeroed byte terminates a folder of the full 259 characters, since the copy below
    // adds no terminator.
    char folder[kFolderMax + 1] = {0};
    // For "/a.log" the part before the slash is empty and stands for the root; for "/tmp/a.log" it
    // is the 4 characters "/tmp".
    if (folderLength == 0) {
        folder[0] = '/';
    } else if (memcpy_s(folder, sizeof(folder), path, folderLength) != 0) {
        return nullptr;
    }
    char resolved[PATH_MAX];
    struct stat info {};
    // realpath fails unless the whole folder exists, and the directory test then refuses a plain
    // file in its place.
    if (realpath(folder, resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return nullptr;
    }
    return fopen(path, mode);
}

int32_t VME_OS_FileClose(FILE *file)
{
    return fclose(file);
}

int32_t VME_OS_FileFlush(FILE *file)
{
    return fflush(file);
}

int32_t VME_OS_FilePuts(const char *text, FILE *file)
{
    return fputs(text, file);
}

size_t VME_OS_FileRead(void *buffer, size_t size, size_t count, FILE *file)
{
    return fread(buffer, size, count, file);
}

size_t VME_OS_FileWrite(const void *data, size_t size, size_t count, FILE *file)
{
    return fwrite(data, size, count, file);
}

int32_t VME_OS_FileSeek(FILE *file, long offset, int32_t origin)
{
    return fseek(file, offset, origin);
}

long VME_OS_FileTell(FILE *file)
{
    return ftell(file);
}

int32_t VME_OS_PathAccessible(const char *path)
{
    return path != nullptr && access(path, R_OK | W_OK) == 0 ? 1 : 0;
}

int32_t VME_OS_MakeDir(const char *path)
{
    // Tested first because mkdir fails on a path that already exists.
    if (VME_OS_PathAccessible(path) == 1) {
        return 1;
    }
    return path != nullptr && mkdir(path, 0700) == 0 ? 1 : 0;
}

int32_t VME_OS_FileRemove(const char *path)
{
    return path != nullptr && remove(path) == 0 ? 1 : 0;
}

int32_t VME_OS_FileRename(const char *from, const char *to)
{
    return from != nullptr && to != nullptr && rename(from, to) == 0 ? 1 : 0;
}

void VME_OS_SetDocumentsFolder(const char *path)
{
    std::lock_guard<std::mutex> guard(g_documentsLock);
    // A std::string cannot be built from null, so null becomes the empty string, which the reader
    // treats as not set.
    g_documents = path != nullptr ? path : "";
}

int32_t VME_OS_GetCurrentModuleFileName(char *buffer, uint32_t size)
{
    std::lock_guard<std::mutex> guard(g_documentsLock);
    // Checked under the same lock as the copy, so the folder cannot change in between. A folder of
    // 10 characters needs a size of at least 11 for the terminator.
    if (buffer == nullptr || g_documents.empty() || g_documents.size() >= size) {
        return -1;
    }
    // The cap limits the folder to 299 characters plus terminator, even when the caller's buffer
    // is larger.
    size_t bound = size < kDocumentsMax ? size : kDocumentsMax;
    return strncpy_s(buffer, bound, g_documents.c_str(), g_documents.size()) == 0 ? 0 : -1;
}

int32_t VME_OS_GetUserName(char *buffer, uint32_t *length)
{
    if (buffer == nullptr || length == nullptr) {
        return 0;
    }
    struct passwd entry {};
    struct passwd *found = nullptr;
    char scratch[1024];
    // A return of 0 with found still null means that the user has no entry. The name points into
    // scratch, so it must be copied out before this function returns.
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof(scratch), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return 0;
    }
    size_t nameLength = strlen(found->pw_name);
    // A 5-character name needs a capacity of 6 and reports 6. Only this failure sets *length to 0;
    // the earlier ones leave it as it was.
    if (nameLength + 1 > *length || strcpy_s(buffer, *length, found->pw_name) != 0) {
        *length = 0;
        return 0;
    }
    *length = static_cast<uint32_t>(nameLength + 1);
    return 1;
}

int32_t VME_OS_GetHostName(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return EINVAL;
    }
    if (gethostname(buffer, size) != 0) {
        buffer[0] = '\0';
        return errno;
    }
    // gethostname may leave a truncated name without a terminator.
    buffer[size - 1] = '\0';
    return 0;
}

const char *VME_OS_GetLastErrorText(void)
{
    // Reads errno at the time of the call, so call it directly after the failure, before another
    // call changes errno.
    return strerror(errno);
}
