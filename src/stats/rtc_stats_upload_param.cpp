// Upload parameters and settings of the track store: the folder of the
// track files, the collection host, the token and the collector's trust.
// They are written from API threads and the service main thread and read on
// the statistics thread, so all of them sit behind one lock and are copied
// as whole texts.
#include <string.h>

#include <mutex>

#include "control_base/rtc_log_state.h"
#include "stats/rtc_stats_upload.h"
#include "stats/stats_file_path.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#ifndef DODADA_STATS_DEFAULT_HOST
#define DODADA_STATS_DEFAULT_HOST ""
#endif
#ifndef DODADA_STATS_DEFAULT_TOKEN
#define DODADA_STATS_DEFAULT_TOKEN ""
#endif

namespace {

constexpr uint32_t kMaxFolderChars = RTC_STATS_FILE_PATH_LEN - 1;

struct StatsSettings {
    char defaultServer[RTC_STATS_SERVER_ADDR_LEN] = DODADA_STATS_DEFAULT_HOST;
    char token[RTC_STATS_TOKEN_LEN] = DODADA_STATS_DEFAULT_TOKEN;
    char caPath[RTC_STATS_CA_PATH_LEN] = RTC_STATS_DEFAULT_CA_PATH;
};

struct RtcStatsParam {
    uint32_t uploadPeriod = RTC_STATS_UPLOAD_PERIOD_MS;
    char serverAddr[RTC_STATS_SERVER_ADDR_LEN] = {0};
    char token[RTC_STATS_TOKEN_LEN] = {0};
    char filePath[RTC_STATS_FILE_PATH_LEN] = {0};
};

std::mutex g_paramLock;
StatsSettings g_settings;
RtcStatsParam g_rtcStatsParam;
FILE *g_datFileHandler = nullptr;

const char *const kFileNames[] = {"stats_file.dat", "stats_file.tmp", "stats_file.zip"};

// Whole-text copy under the lock: 0, or 1 when it does not fit.
uint32_t CopyOut(char *buffer, uint32_t length, const char *source)
{
    if (buffer == nullptr || length == 0 || strlen(source) >= length) {
        return 1;
    }
    return strcpy_s(buffer, length, source) == 0 ? 0 : 1;
}

uint32_t CopyIn(char *dest, size_t size, const char *source, const char *what)
{
    if (source == nullptr || strlen(source) >= size) {
        RTC_LOG_ERR("%s is null or too long!", what);
        return 1;
    }
    return strcpy_s(dest, size, source) == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

uint32_t rtcStatsSetDefaultServerAddr(const char *host)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    return CopyIn(g_settings.defaultServer, sizeof(g_settings.defaultServer), host, "default server");
}

uint32_t rtcStatsSetUploadToken(const char *token)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    if (CopyIn(g_settings.token, sizeof(g_settings.token), token, "token") != 0) {
        return 1;
    }
    return strcpy_s(g_rtcStatsParam.token, sizeof(g_rtcStatsParam.token), g_settings.token) == 0 ? 0 : 1;
}

uint32_t rtcStatsSetCollectorCaPath(const char *caPath)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    return CopyIn(g_settings.caPath, sizeof(g_settings.caPath), caPath, "collector CA path");
}

uint32_t rtcStatsParamInit(void)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    g_rtcStatsParam.uploadPeriod = RTC_STATS_UPLOAD_PERIOD_MS;
    int ret = strcpy_s(g_rtcStatsParam.serverAddr, sizeof(g_rtcStatsParam.serverAddr), g_settings.defaultServer);
    if (ret == 0) {
        ret = strcpy_s(g_rtcStatsParam.token, sizeof(g_rtcStatsParam.token), g_settings.token);
    }
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed! ret:0x%x", static_cast<unsigned>(ret));
        return static_cast<uint32_t>(ret);
    }
    g_datFileHandler = nullptr;
    return 0;
}

uint32_t rtcStatsSetFilePath(const char *path, uint32_t keepExisting)
{
    if (path == nullptr) {
        RTC_LOG_ERR("input file path is null!");
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_paramLock);
    if (g_rtcStatsParam.filePath[0] != '\0' && keepExisting == 1) {
        RTC_LOG_INF("unable to modify file path, current file path is:%s", g_rtcStatsParam.filePath);
        return 0;
    }
    if (strlen(path) > kMaxFolderChars) {
        RTC_LOG_ERR("input file path len is too long! limit:%d", static_cast<int>(kMaxFolderChars));
        return 1;
    }
    // Built aside so that a failed copy leaves the folder as it was.
    char folder[RTC_STATS_FILE_PATH_LEN] = {0};
    const uint32_t ret = RtcLogCopyLogPath(folder, sizeof(folder), path);
    if (ret != 0) {
        RTC_LOG_ERR("RtcLogCopyLogPath failed! ret:%d", static_cast<int>(ret));
        return 1;
    }
    (void)strcpy_s(g_rtcStatsParam.filePath, sizeof(g_rtcStatsParam.filePath), folder);
    return 0;
}

uint32_t rtcStatsGetFilePath(char *buffer, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    if (CopyOut(buffer, length, g_rtcStatsParam.filePath) != 0) {
        RTC_LOG_ERR("size too short");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsIfSetFilePath(const char *path, uint32_t isDefault)
{
    return rtcStatsSetFilePath(path, isDefault);
}

uint32_t rtcStatsIfGetFilePath(char *buffer, uint32_t length)
{
    return rtcStatsGetFilePath(buffer, length);
}

uint32_t rtcStatsSetServerAddrProc(const char *addr, uint32_t length)
{
    if (addr == nullptr || length == 0) {
        RTC_LOG_ERR("input addr is null or len is zero!");
        return 1;
    }
    const size_t n = strnlen(addr, length);
    std::lock_guard<std::mutex> lock(g_paramLock);
    if (n >= sizeof(g_rtcStatsParam.serverAddr)) {
        RTC_LOG_ERR("strcpy_s server addr failed! ret:0x%x", 1U);
        return 1;
    }
    if (strncpy_s(g_rtcStatsParam.serverAddr, sizeof(g_rtcStatsParam.serverAddr), addr, n) != 0) {
        RTC_LOG_ERR("strcpy_s server addr failed! ret:0x%x", 1U);
        return 1;
    }
    RTC_LOG_INF("stats server addr set successfully!");
    return 0;
}

void rtcStatsSetServerAddr(const char *addr)
{
    if (addr == nullptr) {
        return;
    }
    (void)rtcStatsSetServerAddrProc(addr, static_cast<uint32_t>(strnlen(addr, RTC_STATS_SERVER_ADDR_LEN)));
}

uint32_t rtcStatsGetServerAddr(char *buffer, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    return CopyOut(buffer, length, g_rtcStatsParam.serverAddr);
}

uint32_t rtcStatsGetToken(char *buffer, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    return CopyOut(buffer, length, g_rtcStatsParam.token);
}

uint32_t rtcStatsGetCollectorCaPath(char *buffer, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_paramLock);
    return CopyOut(buffer, length, g_settings.caPath);
}

uint32_t rtcStatsGetStatsFileName(char *buffer, uint32_t length, uint32_t kind)
{
    if (buffer == nullptr || length == 0) {
        RTC_LOG_ERR("snprintf_s file name failed!");
        return 1;
    }
    const char *name = kind < 2 ? kFileNames[kind] : kFileNames[RTC_STATS_FILE_ZIP];
    std::lock_guard<std::mutex> lock(g_paramLock);
    if (snprintf_s(buffer, length, length - 1, "%s%s", g_rtcStatsParam.filePath, name) < 0) {
        RTC_LOG_ERR("snprintf_s file name failed!");
        return 1;
    }
    return 0;
}

FILE *rtcStatsDatFile(void)
{
    return g_datFileHandler;
}

void rtcStatsSetDatFile(FILE *file)
{
    g_datFileHandler = file;
}

}  // extern "C"
