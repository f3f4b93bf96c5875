// The store routing by the analytics switch, and one upload attempt of the
// file road: the waiting records are compressed and posted to the
// collection server, verified against the collector's CA setting.
#include <string.h>

#include <atomic>

#include "http/rtc_http_syn_send.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_thread.h"
#include "stats/rtc_stats_upload.h"
#include "support/kavo_file.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kHttpOk = 200;

std::atomic<uint32_t> g_ksEnable{1};

struct FileNames {
    char dat[RTC_STATS_FILE_NAME_LEN] = {0};
    char tmp[RTC_STATS_FILE_NAME_LEN] = {0};
    char zip[RTC_STATS_FILE_NAME_LEN] = {0};
};

uint32_t StartTimerAnd(uint32_t result)
{
    (void)rtcStatsStartUploadTimer();
    return result;
}

void RemoveTmpIfOversize(const char *tmpName)
{
    if (rtcStatsIsFileOverSize(tmpName, RTC_STATS_TMP_SIZE_LIMIT) != 0) {
        RTC_LOG_WARN("remove tmp file due to oversize[%u]!", RTC_STATS_TMP_SIZE_LIMIT);
        (void)KAVO_Remove(tmpName);
    }
}

// Reads the compressed body into the upload buffer: its length, or -1 when
// it cannot be read or does not fit (the waiting records are then given up).
int32_t ReadZip(const FileNames &names, uint8_t *mem)
{
    FILE *zip = KAVO_Fopen(names.zip, "rb");
    if (zip == nullptr) {
        RTC_LOG_ERR("KAVO_Fopen failed! zipFileName:%s", names.zip);
        return -1;
    }
    (void)KAVO_Fseek(zip, 0, SEEK_END);
    const int32_t zipLen = KAVO_Ftell(zip);
    (void)KAVO_Fseek(zip, 0, SEEK_SET);
    if (zipLen < 0 || zipLen >= static_cast<int32_t>(RTC_STATS_UPLOAD_MEM_SIZE)) {
        RTC_LOG_ERR("zipBufLen exceeds compressed upload mem size! zipBufLen:%d, compressed upload mem size:%d", zipLen,
                    static_cast<int>(RTC_STATS_UPLOAD_MEM_SIZE));
        (void)KAVO_Fclose(zip);
        (void)KAVO_Remove(names.tmp);
        return -1;
    }
    (void)memset_s(mem, RTC_STATS_UPLOAD_MEM_SIZE, 0, RTC_STATS_UPLOAD_MEM_SIZE);
    const size_t readLen = KAVO_Fread(mem, 1, static_cast<size_t>(zipLen), zip);
    (void)KAVO_Fclose(zip);
    if (readLen != static_cast<size_t>(zipLen)) {
        RTC_LOG_ERR("KAVO_Fread failed to read all zip file content! readLen:%d, zipBufLen:%d",
                    static_cast<int>(readLen), zipLen);
        return -1;
    }
    return zipLen;
}

}  // namespace

extern "C" {

uint32_t RtcKsIsEnable(void)
{
    return g_ksEnable.load();
}

void RtcKsSetEnableForTest(uint32_t enable)
{
    g_ksEnable.store(enable != 0 ? 1U : 0U);
}

uint32_t AddTrackToRepository(uint32_t eventCode, const char *text)
{
    if (RtcKsIsEnable() != 0) {
        if (text == nullptr) {
            RTC_LOG_ERR("content is null!");
            return 1;
        }
        (void)RtcKsAddUserTrack(eventCode, text, static_cast<uint32_t>(strlen(text)));
        return 0;
    }
    return AddTrackToRepositoryManual(text);
}

uint32_t rtcStatsUploadUserTrack(uint32_t quick)
{
    if (RtcKsIsEnable() != 0) {
        (void)RtcKsUpload();
        return 0;
    }
    return rtcStatsUploadUserTrackManual(quick);
}

uint32_t rtcStatsUploadUserTrackManual(uint32_t quick)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RTC_LOG_INF("rtcStatsUploadUserTrack called");
    if (rtcStatsStopUploadTimer() != 0) {
        RTC_LOG_ERR("failed to stop upload timer!");
        return 1;
    }
    uint8_t *mem = rtcStatsUploadMem();
    if (mem == nullptr) {
        RTC_LOG_ERR("g_rtcUploadMem is null!");
        return StartTimerAnd(1);
    }
    FileNames names;
    if (rtcStatsGetStatsFileName(names.dat, sizeof(names.dat), RTC_STATS_FILE_DAT) != 0 ||
        rtcStatsGetStatsFileName(names.tmp, sizeof(names.tmp), RTC_STATS_FILE_TMP) != 0 ||
        rtcStatsGetStatsFileName(names.zip, sizeof(names.zip), RTC_STATS_FILE_ZIP) != 0) {
        RTC_LOG_ERR("failed to get file name!");
        return StartTimerAnd(1);
    }
    (void)KAVO_Remove(names.zip);
    if (rtcStatsDatFile() == nullptr) {
        RTC_LOG_INF("no data has been tracked!");
        return StartTimerAnd(0);
    }
    rtcStatsCloseDatFile();
    if (KAVO_Access(names.tmp, 0) != 0) {
        (void)KAVO_Rename(names.dat, names.tmp);
    } else {
        RTC_LOG_INF("cat file!");
        rtcStatsCatFile(names.tmp, names.dat);
        (void)KAVO_Remove(names.dat);
    }
    if (rtcStatsZipFile(names.tmp, names.zip) != 0) {
        (void)KAVO_Remove(names.zip);
        return StartTimerAnd(0);
    }
    const int32_t zipLen = ReadZip(names, mem);
    (void)KAVO_Remove(names.zip);
    if (zipLen < 0) {
        return StartTimerAnd(1);
    }
    uint32_t status = kHttpOk;
    const uint32_t ret = rtcStatsHttpRequest(mem, static_cast<uint32_t>(zipLen), &status, quick);
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsHttpRequest failed! ret:%d, response:%d", static_cast<int>(ret),
                    static_cast<int>(status));
        RemoveTmpIfOversize(names.tmp);
        return StartTimerAnd(1);
    }
    if (status == kHttpOk) {
        RTC_LOG_INF("rtc stats upload success!");
        (void)KAVO_Remove(names.tmp);
    } else {
        RTC_LOG_ERR("rtc stats upload failed, response code:%d", static_cast<int>(status));
        RemoveTmpIfOversize(names.tmp);
    }
    if (rtcStatsStartUploadTimer() != 0) {
        RTC_LOG_ERR("failed to start upload timer!");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsHttpRequest(const uint8_t *body, uint32_t length, uint32_t *status, uint32_t quick)
{
    char server[RTC_STATS_SERVER_ADDR_LEN] = {0};
    (void)rtcStatsGetServerAddr(server, sizeof(server));
    char url[RTC_STATS_URL_LEN] = {0};
    const int formatted = snprintf_s(url, sizeof(url), sizeof(url) - 1, "https://%s/%s", server, RTC_STATS_UPLOAD_PATH);
    if (formatted < 0) {
        RTC_LOG_ERR("snprintf_s url failed!");
        return 1;
    }
    if (body == nullptr || length == 0 || status == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return 1;
    }
    RTC_LOG_INF("http post upload track bodyLen:%u", length);
    RTC_HTTPTRANS_Header headers[2] = {};
    (void)strcpy_s(headers[0].name, sizeof(headers[0].name), "Authorization");
    (void)strcpy_s(headers[1].name, sizeof(headers[1].name), "Content-Encoding");
    (void)strcpy_s(headers[1].value, sizeof(headers[1].value), "gzip");
    if (rtcStatsGetToken(headers[0].value, sizeof(headers[0].value)) != 0) {
        RTC_LOG_ERR("snprintf_s token failed!");
        return 1;
    }
    // The token goes only to a collector whose certificate chains to the
    // configured CA and names the host (verified TLS with that CA).
    RTC_HTTPTRANS_TlsInfo tls{};
    tls.verifyMode = 1;
    if (rtcStatsGetCollectorCaPath(tls.caCert, sizeof(tls.caCert)) != 0) {
        RTC_LOG_ERR("collector CA path does not fit!");
        (void)memset_s(headers, sizeof(headers), 0, sizeof(headers));
        return 1;
    }
    char *rsp = nullptr;
    const uint32_t ret = RtcHttpSynSend(url, reinterpret_cast<const char *>(body), length, RTC_HTTPTRANS_METHOD_POST,
                                        headers, 2, nullptr, &tls, quick, &rsp, status);
    RTC_LOG_INF("ret:%d, response:%d", static_cast<int>(ret), static_cast<int>(*status));
    KAVO_FREE_SET_NULL(&rsp);
    (void)memset_s(headers, sizeof(headers), 0, sizeof(headers));
    return ret;
}

}  // extern "C"
