// The static upload's archive: the whole log folder in one zip.
#include <sys/stat.h>

#include <cstring>

#include "http/rtc_log_upload.h"
#include "http/rtc_log_upload_env.h"
#include "http/rtc_zip.h"
#include "support/kavo_file.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr const char kZipRoot[] = "rtcLog";
constexpr size_t kEntryPathLen = 257;
constexpr size_t kRemovePathLen = 268;

bool IsDotEntry(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsDirectory(const KAVO_FileStat &status)
{
    return S_ISDIR(status.mode);
}

}  // namespace

namespace rtc_log_upload {

// Adds the files of one run folder (not its subfolders, nor ".zip" and
// ".sqlite" names) under "rtcLog/<name>". 0, or 1 when the folder cannot be
// read; a file that fails is logged and skipped.
uint32_t ZipAddFolder(RtcZipHandle zip, const char *folderPath, const char *name)
{
    RTC_LOG_DBG("RtcLogUploadZipAddFolder enter pathDir %s subName %s", folderPath, name);
    DIR *dir = KAVO_OpenDir(folderPath);
    if (dir == nullptr) {
        return 1;
    }
    char zipFolder[kEntryPathLen];
    if (snprintf_s(zipFolder, sizeof(zipFolder), sizeof(zipFolder) - 1, "%s/%s", kZipRoot, name) < 0) {
        KAVO_CloseDir(dir);
        return 1;
    }
    char path[kEntryPathLen];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (IsDotEntry(entry->d_name) || std::strstr(entry->d_name, ".zip") != nullptr ||
            std::strstr(entry->d_name, ".sqlite") != nullptr) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s/%s", folderPath, entry->d_name) < 0) {
            continue;
        }
        KAVO_FileStat status{};
        if (KAVO_Stat(path, &status) != 0 || IsDirectory(status)) {
            continue;
        }
        const uint32_t ret = RtcZipAddFile(zip, path, zipFolder);
        if (ret != 0) {
            RTC_LOG_ERR("pvx_zip_add failed! Ret:0x%x, fullName:%s", ret, path);
        }
    }
    KAVO_CloseDir(dir);
    return 0;
}

}  // namespace rtc_log_upload

extern "C" {

void RemoveAllZip(const char *directory)
{
    DIR *dir = KAVO_OpenDir(directory);
    if (dir == nullptr) {
        RTC_LOG_ERR("KAVO_OpenDir fail");
        return;
    }
    char path[kRemovePathLen];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (IsDotEntry(entry->d_name) || std::strstr(entry->d_name, ".zip") == nullptr) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s/%s", directory, entry->d_name) < 0) {
            continue;
        }
        KAVO_FileStat status{};
        if (KAVO_Stat(path, &status) == 0) {
            KAVO_Remove(path);
        }
    }
    KAVO_CloseDir(dir);
}

uint32_t RtcLogUploadCreateFullLogZip(const char *directory, const char *zipName, char *zipPath,
                                      uint32_t zipPathSize)
{
    if (directory == nullptr || zipName == nullptr || zipPath == nullptr || zipPathSize == 0) {
        RTC_LOG_ERR("Invalid param");
        return 1;
    }
    if (snprintf_s(zipPath, zipPathSize, zipPathSize - 1, "%s%s", directory, zipName) < 0) {
        RTC_LOG_ERR("fullLogZip snprintf_s failed!");
        return 1;
    }
    RTC_LOG_DBG("RtcZipOpen, fullLogZip:%s", zipPath);
    RtcZipHandle zip = nullptr;
    const uint32_t opened = RtcZipOpen(zipPath, &zip);
    if (opened != 0) {
        RTC_LOG_ERR("pvx_zip_open failed! Ret:0x%x", opened);
        return opened;
    }
    DIR *dir = KAVO_OpenDir(directory);
    if (dir == nullptr) {
        RTC_LOG_ERR("KAVO_OpenDir fail");
        RtcZipClose(zip);
        KAVO_Remove(zipPath);
        return 1;
    }
    RTC_LOG_DBG("RtcLogUploadCreateFullLogZip start");
    char path[kEntryPathLen];
    char entryName[kEntryPathLen];
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        const char *name = entry->d_name;
        if (IsDotEntry(name) || std::strstr(name, ".zip") != nullptr || std::strstr(name, ".dat") != nullptr) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s", directory, name) < 0) {
            RTC_LOG_ERR("snprintf_s failed!");
            continue;
        }
        KAVO_FileStat status{};
        if (KAVO_Stat(path, &status) != 0) {
            continue;
        }
        if (IsDirectory(status)) {
            if (snprintf_s(entryName, sizeof(entryName), sizeof(entryName) - 1, "%s/%s/", kZipRoot, name) < 0 ||
                SetZipFolderCreateTime(zip, &status, entryName) != 0 ||
                rtc_log_upload::ZipAddFolder(zip, path, name) != 0) {
                RTC_LOG_ERR("add to zip file failed!");
            }
        } else if (std::strstr(name, ".log") != nullptr) {
            (void)RtcZipAddFile(zip, path, kZipRoot);
        }
    }
    KAVO_CloseDir(dir);
    RtcZipClose(zip);
    RTC_LOG_DBG("RtcLogUploadCreateFullLogZip end");
    return 0;
}

}  // extern "C"
