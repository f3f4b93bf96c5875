// Folder size and removal. Entries are examined with lstat so that a link
// to a folder elsewhere is neither descended into nor emptied.
#include "service/rtc_folder_util.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "support/kavo_file.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kPathCapacity = RTC_FOLDER_PATH_MAX + 1;

bool IsDotEntry(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// folder + "/" + name with bounded appends; false (logged) when any append
// fails, so that a cut path is never used.
bool JoinPath(char *path, const char *folder, const char *name)
{
    int ret = strcpy_s(path, kPathCapacity, folder);
    if (ret == 0) {
        ret = strcat_s(path, kPathCapacity, "/");
    }
    if (ret == 0) {
        ret = strcat_s(path, kPathCapacity, name);
    }
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t RtcServiceGetFolderSize(const char *folder, uint64_t *size)
{
    if (size == nullptr) {
        return 1;
    }
    *size = 0;
    DIR *dir = KAVO_OpenDir(folder);
    if (dir == nullptr) {
        return 1;
    }
    uint64_t total = 0;
    char path[kPathCapacity];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (IsDotEntry(entry->d_name)) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), RTC_FOLDER_PATH_MAX, "%s/%s", folder, entry->d_name) < 0) {
            (void)KAVO_CloseDir(dir);
            return 1;
        }
        struct stat st {};
        if (lstat(path, &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            uint64_t sub = 0;
            (void)RtcServiceGetFolderSize(path, &sub);
            total += sub;
        } else {
            total += (uint64_t)st.st_size;
        }
    }
    (void)KAVO_CloseDir(dir);
    *size = total;
    return 0;
}

uint32_t folderRemoveRecur(const char *folder)
{
    DIR *dir = KAVO_OpenDir(folder);
    if (dir == nullptr) {
        return 1;
    }
    char path[kPathCapacity];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (IsDotEntry(entry->d_name)) {
            continue;
        }
        if (!JoinPath(path, folder, entry->d_name)) {
            continue;
        }
        struct stat st {};
        if (lstat(path, &st) != 0) {
            (void)KAVO_CloseDir(dir);
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            (void)folderRemoveRecur(path);
            (void)KAVO_RmDir(path);
        } else {
            (void)KAVO_Remove(path);
        }
    }
    (void)KAVO_CloseDir(dir);
    return 0;
}

void RtcRemoveFolder(const char *folder)
{
    if (folder == nullptr) {
        return;
    }
    struct stat st {};
    if (lstat(folder, &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link is removed as a link; what it points at stays.
        (void)KAVO_Remove(folder);
        return;
    }
    (void)folderRemoveRecur(folder);
    (void)KAVO_RmDir(folder);
}

}  // extern "C"
