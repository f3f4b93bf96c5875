// Log zip writer over minizip.
#include "http/rtc_zip.h"

#include <minizip/zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr int kWindowBits = -15;
constexpr int kMemLevel = 8;

// The entry record of a modification time as local broken-down time.
bool EntryInfo(int64_t mtime, zip_fileinfo *info)
{
    struct tm local {};
    const time_t seconds = static_cast<time_t>(mtime);
    if (KAVO_GmTime_S(&local, &seconds) != 0) {
        return false;
    }
    *info = zip_fileinfo{};
    info->tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info->tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info->tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info->tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info->tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info->tmz_date.tm_year = static_cast<uInt>(local.tm_year);
    return true;
}

// Opens an entry with the settings every entry shares: no extra fields, no
// comment, deflate at the default level, default strategy, no password.
int OpenEntry(zipFile zip, const char *name, const zip_fileinfo *info)
{
    return zipOpenNewFileInZip3(zip, name, info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                0, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0);
}

const char *BaseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Streams file into the open entry. true when the whole file went in.
bool CopyFile(zipFile zip, FILE *file, char *buffer)
{
    for (;;) {
        const size_t got = KAVO_Fread(buffer, 1, RTC_ZIP_COPY_BUFFER, file);
        if (got < RTC_ZIP_COPY_BUFFER && KAVO_Feof(file) == 0) {
            RTC_LOG_ERR("error in reading ");
            return false;
        }
        if (got > 0 && zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(got)) < 0) {
            RTC_LOG_ERR("error in writing  in the zipfile");
            return false;
        }
        if (got < RTC_ZIP_COPY_BUFFER) {
            return true;
        }
    }
}

}  // namespace

extern "C" {

uint32_t RtcZipOpen(const char *zipPath, RtcZipHandle *zip)
{
    if (zipPath == nullptr || zip == nullptr) {
        RTC_LOG_ERR("Invalid param");
        return 1;
    }
    if (std::strstr(zipPath, ".zip") == nullptr) {
        RTC_LOG_ERR("zipFileName should be end with .zip");
        return 1;
    }
    zipFile handle = zipOpen(zipPath, APPEND_STATUS_CREATE);
    if (handle == nullptr) {
        RTC_LOG_ERR("zi pOpen error opening %s, errno = %d", zipPath, errno);
        return 1;
    }
    *zip = handle;
    return 0;
}

uint32_t RtcZipAddFile(RtcZipHandle zip, const char *filePath, const char *folder)
{
    if (zip == nullptr || filePath == nullptr) {
        RTC_LOG_ERR("Invalid param");
        return 1;
    }
    char fullName[RTC_ZIP_NAME_MAX + 1] = {0};
    const char *base = BaseName(filePath);
    if (folder != nullptr) {
        const int ret = snprintf_s(fullName, sizeof(fullName), sizeof(fullName) - 1, "%s/%s", folder, base);
        if (ret < 1) {
            RTC_LOG_ERR("fullName snprintf_s failed!, ret:%d", ret);
            return 1;
        }
    } else if (strcpy_s(fullName, sizeof(fullName), base) != 0) {
        RTC_LOG_ERR("fullName strcpy_s failed!");
        return 1;
    }
    KAVO_FileStat status{};
    if (KAVO_Stat(filePath, &status) != 0) {
        RTC_LOG_ERR("file not exist ");
        return 1;
    }
    zip_fileinfo info{};
    if (!EntryInfo(status.mtime, &info)) {
        RTC_LOG_ERR("get file mtime failed ");
        return 1;
    }
    const int opened = OpenEntry(zip, fullName, &info);
    if (opened != ZIP_OK) {
        RTC_LOG_ERR("zipOpenNewFileInZip3 fail, ret:%d", opened);
        return 1;
    }
    char *buffer = static_cast<char *>(std::malloc(RTC_ZIP_COPY_BUFFER));
    if (buffer == nullptr) {
        RTC_LOG_ERR("buf malloc fail");
        zipCloseFileInZip(zip);
        return 1;
    }
    FILE *file = KAVO_Fopen(filePath, "rb");
    if (file == nullptr) {
        RTC_LOG_ERR("error in opening  for reading, %d\n", errno);
        std::free(buffer);
        zipCloseFileInZip(zip);
        return 1;
    }
    // A read or write error leaves a truncated entry: the entry is closed
    // so the archive stays usable, and the add reports the failure.
    const bool whole = CopyFile(zip, file, buffer);
    std::free(buffer);
    const int closed = zipCloseFileInZip(zip);
    if (closed != ZIP_OK) {
        RTC_LOG_ERR("zipCloseFileInZip fail, ret:%d", closed);
        KAVO_Fclose(file);
        return 1;
    }
    const int32_t fileClosed = KAVO_Fclose(file);
    if (fileClosed != 0) {
        RTC_LOG_ERR("KAVO_Fclose fail, ret:%d", fileClosed);
        return 1;
    }
    return whole ? 0 : 1;
}

uint32_t SetZipFolderCreateTime(RtcZipHandle zip, const KAVO_FileStat *status, const char *name)
{
    if (zip == nullptr || status == nullptr || name == nullptr) {
        RTC_LOG_ERR("Invalid param");
        return 1;
    }
    zip_fileinfo info{};
    if (!EntryInfo(status->mtime, &info)) {
        RTC_LOG_ERR("get file mtime failed ");
        return 1;
    }
    const int opened = OpenEntry(zip, name, &info);
    if (opened != ZIP_OK) {
        RTC_LOG_ERR("zipOpenNewFileInZip3 fail, Ret:%d", opened);
        return 1;
    }
    zipCloseFileInZip(zip);
    return 0;
}

int32_t RtcZipClose(RtcZipHandle zip)
{
    if (zip == nullptr) {
        return 1;
    }
    return zipClose(zip, nullptr);
}

}  // extern "C"
