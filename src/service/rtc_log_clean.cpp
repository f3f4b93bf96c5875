// The cleaning pass of the service log. The log folder is the application's
// and may hold anything, so the pass only ever counts and removes what this
// library put there: run folders ("<36-character id>#YYYY_MMDD_HHhMMmSSs")
// and log-upload archives. Entries are examined with lstat and trees are
// removed relative to open folder descriptors, so a symbolic link is never
// followed: a link to a folder is not a folder, and a link inside a run
// folder is removed as itself.
#include "service/rtc_log_clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "service/rtc_log_hooks.h"
#include "service/rtc_log_service.h"
#include "support/kavo_file.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kIdLen = 36;
constexpr size_t kCreateTimeLen = 20;  // "#YYYY_MMDD_HHhMMmSSs"
constexpr uint32_t kEntryPathLen = 268;
constexpr uint32_t kFolderNameLen = 257;
// Deeper trees are not ours; the walk gives up rather than hold a descriptor
// per level without bound.
constexpr int kMaxDepth = 32;

// Matches the start of text against a fixed layout where 'd' stands for a
// decimal digit, 'x' for a hexadecimal digit and every other character for
// itself. Returns the rest of text, or null when it does not match.
const char *MatchLayout(const char *text, const char *layout)
{
    for (; *layout != '\0'; ++layout, ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c == '\0') {
            return nullptr;
        }
        if (*layout == 'd') {
            if (!std::isdigit(c)) {
                return nullptr;
            }
        } else if (*layout == 'x') {
            if (!std::isxdigit(c)) {
                return nullptr;
            }
        } else if (c != static_cast<unsigned char>(*layout)) {
            return nullptr;
        }
    }
    return text;
}

size_t CountDigits(const char *text)
{
    size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(text[n]))) {
        ++n;
    }
    return n;
}

struct RunFolder {
    int64_t ctime;
    int64_t mtime;
    uint64_t size;
    char name[kFolderNameLen];
    char path[kEntryPathLen];
};

// Names of the entries of an open folder, "." and ".." left out.
bool ListNames(int dirFd, std::vector<std::string> *names)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return false;
    }
    DIR *dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return false;
    }
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    return true;
}

// Opens name below dirFd as a folder, refusing a symbolic link.
int OpenSubFolder(int dirFd, const char *name)
{
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void SumSizes(int dirFd, int depth, uint64_t *total)
{
    std::vector<std::string> names;
    if (depth > kMaxDepth || !ListNames(dirFd, &names)) {
        return;
    }
    for (const std::string &name : names) {
        struct stat status {};
        if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            *total += static_cast<uint64_t>(status.st_size);
            continue;
        }
        const int sub = OpenSubFolder(dirFd, name.c_str());
        if (sub >= 0) {
            SumSizes(sub, depth + 1, total);
            close(sub);
        }
    }
}

// Empties the open folder dirFd. True when everything below it is gone.
bool RemoveContents(int dirFd, int depth)
{
    std::vector<std::string> names;
    if (depth > kMaxDepth || !ListNames(dirFd, &names)) {
        return false;
    }
    bool all = true;
    for (const std::string &name : names) {
        struct stat status {};
        if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            all = unlinkat(dirFd, name.c_str(), 0) == 0 && all;
            continue;
        }
        const int sub = OpenSubFolder(dirFd, name.c_str());
        if (sub < 0) {
            all = false;
            continue;
        }
        const bool emptied = RemoveContents(sub, depth + 1);
        close(sub);
        all = emptied && unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
    }
    return all;
}

bool IsCurrent(const RunFolder &folder, const char *currentRunName)
{
    return currentRunName != nullptr && std::strcmp(folder.name, currentRunName) == 0;
}

bool Running(const uint32_t *running)
{
    return running == nullptr || __atomic_load_n(running, __ATOMIC_ACQUIRE) == 1;
}

}  // namespace

extern "C" {

int RtcLogIsRunFolderName(const char *name)
{
    if (name == nullptr || std::strlen(name) != kIdLen + kCreateTimeLen) {
        return 0;
    }
    const char *rest = MatchLayout(name, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx#dddd_dddd_ddhddmdds");
    return rest != nullptr && *rest == '\0' ? 1 : 0;
}

int RtcLogIsUploadArchiveName(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    const char *marker = nullptr;
    for (const char *p = std::strstr(name, "##"); p != nullptr; p = std::strstr(p + 1, "##")) {
        marker = p;
    }
    if (marker == nullptr) {
        return 0;
    }
    // Year of at least 4 digits, "-MM-DDTHH.MM.SS+", the zone offset in
    // hours (negative west of UTC), ".00.zip".
    const char *p = marker + 2;
    const size_t yearLen = CountDigits(p);
    if (yearLen < 4) {
        return 0;
    }
    p = MatchLayout(p + yearLen, "-dd-ddTdd.dd.dd+");
    if (p == nullptr) {
        return 0;
    }
    if (*p == '-') {
        ++p;
    }
    const size_t zoneLen = CountDigits(p);
    return zoneLen > 0 && std::strcmp(p + zoneLen, ".00.zip") == 0 ? 1 : 0;
}

uint32_t RtcLogFolderSize(const char *folder, uint64_t *size)
{
    if (folder == nullptr || size == nullptr) {
        return 1;
    }
    *size = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    SumSizes(fd, 0, size);
    close(fd);
    return 0;
}

uint32_t RtcLogRemoveTree(const char *folder)
{
    if (folder == nullptr || folder[0] == '\0') {
        return 1;
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    const bool emptied = RemoveContents(fd, 0);
    close(fd);
    return emptied && rmdir(folder) == 0 ? 0 : 1;
}

void RtcLogCleanFolder(const char *logDir, const char *currentRunName, const uint32_t *running)
{
    if (logDir == nullptr || logDir[0] == '\0') {
        return;
    }
    DIR *dir = KAVO_OpenDir(logDir);
    if (dir == nullptr) {
        return;
    }
    const RtcLogHooks *hooks = RtcLogGetHooks();
    std::vector<RunFolder> folders;
    uint64_t total = 0;
    char path[kEntryPathLen];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr && Running(running);
         entry = KAVO_ReadDirNext(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s%s", logDir, "/", name) < 0) {
            KAVO_CloseDir(dir);
            return;
        }
        struct stat status {};
        if (lstat(path, &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!RtcLogIsRunFolderName(name)) {
                continue;
            }
            RunFolder folder{};
            folder.ctime = static_cast<int64_t>(status.st_ctime);
            folder.mtime = static_cast<int64_t>(status.st_mtime);
            RtcLogFolderSize(path, &folder.size);
            int ret = strncpy_s(folder.name, sizeof(folder.name), name, sizeof(folder.name) - 1);
            ret += strncpy_s(folder.path, sizeof(folder.path), path, sizeof(folder.path) - 1);
            if (ret != 0) {
                RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
                continue;
            }
            total += folder.size;
            folders.push_back(folder);
        } else if (S_ISREG(status.st_mode) && RtcLogIsUploadArchiveName(name) &&
                   hooks->uploadParamFilesAbsent() != 0) {
            unlink(path);
        }
    }
    KAVO_CloseDir(dir);
    RTC_LOG_DBG("folderNums = %d, totalsize is %lld ", static_cast<int>(folders.size()),
                static_cast<long long>(total));

    // Names in one folder differ: the order is total.
    std::sort(folders.begin(), folders.end(), [](const RunFolder &a, const RunFolder &b) {
        return a.mtime != b.mtime ? a.mtime < b.mtime : std::strcmp(a.name, b.name) < 0;
    });

    size_t remaining = folders.size();
    size_t next = 0;
    // Removes the oldest folder not yet removed, passing over the current
    // run's folder; false when none is left to remove.
    auto removeOldest = [&]() {
        while (next < folders.size()) {
            const RunFolder &folder = folders[next++];
            if (IsCurrent(folder, currentRunName)) {
                continue;
            }
            RTC_LOG_DBG("remove folder");
            RtcLogRemoveTree(folder.path);
            hooks->uploadRemoveFolders(folder.path, folder.name);
            total -= std::min(total, folder.size);
            --remaining;
            return true;
        }
        return false;
    };
    while (remaining > RTC_LOG_KEEP_FOLDERS && removeOldest()) {
    }
    while (total >= RTC_LOG_KEEP_BYTES && removeOldest()) {
    }
}

}  // extern "C"
