// The track files: appending a record to "stats_file.dat", joining a file
// onto another, compressing the waiting records into one gzip JSON array,
// the size check and the upload buffer.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "support/kavo_file.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kChunk = 4096;

uint8_t *g_rtcUploadMem = nullptr;

FILE *OpenDatFile(void)
{
    char fileName[RTC_STATS_FILE_NAME_LEN] = {0};
    if (rtcStatsGetStatsFileName(fileName, sizeof(fileName), RTC_STATS_FILE_DAT) != 0) {
        RTC_LOG_ERR("rtcStatsGetStatsFileName failed! fileName:%s", fileName);
        return nullptr;
    }
    FILE *file = KAVO_Fopen(fileName, "ab+");
    if (file == nullptr) {
        RTC_LOG_ERR("KAVO_Fopen failed! fileName:%s", fileName);
    }
    return file;
}

// Writes the source's bytes between "[" and "]", without the one trailing
// "," of the last record. 0, or 1 when a read or write fails or the source
// ends before its measured length.
uint32_t WriteArray(FILE *src, int32_t srcLen, gzFile gz)
{
    if (gzwrite(gz, "[", 1) != 1) {
        return 1;
    }
    char chunk[kChunk];
    int32_t total = 0;
    while (total < srcLen) {
        const size_t got = KAVO_Fread(chunk, 1, sizeof(chunk), src);
        if (got == 0) {
            RTC_LOG_ERR("read of tmp file ended at %d of %d bytes!", total, srcLen);
            return 1;
        }
        total += static_cast<int32_t>(got);
        size_t toWrite = got;
        if (total >= srcLen && chunk[got - 1] == ',') {
            --toWrite;
        }
        if (toWrite != 0 && gzwrite(gz, chunk, static_cast<unsigned>(toWrite)) != static_cast<int>(toWrite)) {
            return 1;
        }
    }
    return gzwrite(gz, "]", 1) == 1 ? 0 : 1;
}

}  // namespace

extern "C" {

uint32_t AddTrackToRepositoryManual(const char *text)
{
    if (text == nullptr) {
        RTC_LOG_ERR("content is null!");
        return 1;
    }
    if (rtcStatsDatFile() == nullptr) {
        FILE *file = OpenDatFile();
        if (file == nullptr) {
            return 1;
        }
        rtcStatsSetDatFile(file);
    }
    const size_t textLen = strlen(text);
    const size_t size = textLen + 2;
    char *content = static_cast<char *>(KAVO_MALLOC_ZERO(size));
    if (content == nullptr) {
        RTC_LOG_ERR("tmpContent malloc fail, contentLen:%u", static_cast<uint32_t>(textLen));
        return 1;
    }
    const int formatted = snprintf_s(content, size, size - 1, "%s%s", text, ",");
    if (formatted < 0) {
        RTC_LOG_ERR("snprintf_s stats content failed!");
        KAVO_FREE_SET_NULL(&content);
        return static_cast<uint32_t>(formatted);
    }
    uint32_t ret = rtcStatsAddTrackToFile(content);
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsAddTrackToFile failed! ret:%d", static_cast<int>(ret));
        KAVO_FREE_SET_NULL(&content);
        return 1;
    }
    const int32_t position = KAVO_Ftell(rtcStatsDatFile());
    if (position > static_cast<int32_t>(RTC_STATS_DAT_SIZE_LIMIT)) {
        RTC_LOG_INF("file size reaches limit! current size[%d], size of content to add[%u], limit[%d]", position,
                    static_cast<uint32_t>(textLen + 1), static_cast<int>(RTC_STATS_DAT_SIZE_LIMIT));
        if (rtcStatsUploadTimerExists() != 0) {
            (void)rtcStatsStopUploadTimer();
            (void)rtcStatsStartUploadTimer();
        }
        (void)rtcStatsUploadUserTrack(0);
    }
    KAVO_FREE_SET_NULL(&content);
    return 0;
}

uint32_t rtcStatsAddTrackToFile(const char *text)
{
    FILE *file = rtcStatsDatFile();
    if (file == nullptr) {
        RTC_LOG_ERR("datFileHandler is null!");
        return 1;
    }
    const size_t len = strlen(text);
    if (KAVO_Fwrite(text, 1, len, file) != len || KAVO_Fflush(file) != 0) {
        return 1;
    }
    return 0;
}

uint32_t rtcStatsZipFile(const char *srcPath, const char *gzPath)
{
    if (srcPath == nullptr || gzPath == nullptr) {
        RTC_LOG_ERR("invalid input parameter!");
        return 1;
    }
    FILE *src = KAVO_Fopen(srcPath, "rb");
    if (src == nullptr) {
        RTC_LOG_ERR("KAVO_Fopen tmp file failed! file name:%s", srcPath);
        return 1;
    }
    (void)KAVO_Fseek(src, 0, SEEK_END);
    const int32_t srcLen = KAVO_Ftell(src);
    if (srcLen <= 0) {
        RTC_LOG_ERR("tmpFileLen[%d] is less than or equal to zero! no data to upload!", srcLen);
        (void)KAVO_Fclose(src);
        return 1;
    }
    (void)KAVO_Fseek(src, 0, SEEK_SET);
    gzFile gz = gzopen(gzPath, "wb");
    if (gz == nullptr) {
        RTC_LOG_ERR("gzopen failed! file name:%s", gzPath);
        (void)KAVO_Fclose(src);
        return 1;
    }
    const uint32_t written = WriteArray(src, srcLen, gz);
    (void)KAVO_Fclose(src);
    const int closed = gzclose(gz);
    return written == 0 && closed == Z_OK ? 0 : 1;
}

void rtcStatsCatFile(const char *dstPath, const char *srcPath)
{
    if (dstPath == nullptr || srcPath == nullptr) {
        RTC_LOG_ERR("dstFileName or srcFileName is null!");
        return;
    }
    FILE *src = KAVO_Fopen(srcPath, "rb");
    if (src == nullptr) {
        RTC_LOG_ERR("KAVO_Fopen srcFile failed!");
        return;
    }
    FILE *dst = KAVO_Fopen(dstPath, "ab+");
    if (dst == nullptr) {
        RTC_LOG_ERR("KAVO_Fopen dstFile failed!");
        (void)KAVO_Fclose(src);
        return;
    }
    char chunk[kChunk];
    size_t got = 0;
    do {
        got = KAVO_Fread(chunk, 1, sizeof(chunk), src);
        if (got != 0 && KAVO_Fwrite(chunk, 1, got, dst) != got) {
            RTC_LOG_ERR("write to dstFile failed!");
            break;
        }
    } while (got == sizeof(chunk));
    (void)KAVO_Fclose(dst);
    (void)KAVO_Fclose(src);
}

uint32_t rtcStatsIsFileOverSize(const char *path, uint32_t limit)
{
    if (path == nullptr) {
        RTC_LOG_ERR("file path is null!");
        return 0;
    }
    uint32_t size = 0;
    if (KAVO_GetFileSize(path, &size) != 0) {
        RTC_LOG_ERR("failed to get file size!");
        return 0;
    }
    return size > limit ? 1 : 0;
}

void rtcStatsCloseDatFile(void)
{
    FILE *file = rtcStatsDatFile();
    if (file != nullptr) {
        (void)KAVO_Fclose(file);
        rtcStatsSetDatFile(nullptr);
    }
}

uint32_t rtcStatsTrackListInit(void)
{
    if (g_rtcUploadMem != nullptr) {
        RTC_LOG_ERR("upload mem is already inited!");
        return 1;
    }
    g_rtcUploadMem = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(RTC_STATS_UPLOAD_MEM_SIZE));
    if (g_rtcUploadMem == nullptr) {
        RTC_LOG_ERR("KAVO_MemMallocSetNull g_rtcUploadMem failed!");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsUploadMemUninit(void)
{
    if (g_rtcUploadMem == nullptr) {
        RTC_LOG_ERR("upload mem is already uninited!");
        return 1;
    }
    KAVO_FREE_SET_NULL(&g_rtcUploadMem);
    return 0;
}

uint8_t *rtcStatsUploadMem(void)
{
    return g_rtcUploadMem;
}

}  // extern "C"
