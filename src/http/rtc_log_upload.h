/* Static log upload: the whole log folder zipped on a thread of its own and
 * posted to the log-collection endpoint
 * ("https://<host>/v1/api/vlrtc_client/log_collect?file=<escaped name>",
 * "Authorization: Token ..."). Nothing is reported to the application: the
 * outcome is only logged. What the upload needs of the service (its log
 * folder, the device id, the cleaning thread, folder removal, the upload
 * token) comes through an environment the service installs. */
#ifndef DODADA_HTTP_RTC_LOG_UPLOAD_H
#define DODADA_HTTP_RTC_LOG_UPLOAD_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_LOG_UPLOAD_ERR_FAIL 90000001U
#define RTC_LOG_UPLOAD_ERR_PARAM 90000005U
#define RTC_LOG_UPLOAD_ERR_BUSY 90000012U
/* Request handle of an item with no request. */
#define RTC_LOG_UPLOAD_NO_HANDLE 0xFFFF0000ULL
#define RTC_LOG_UPLOAD_TYPE_STATIC 5U
#define RTC_LOG_UPLOAD_KIND_STATIC 2U
#define RTC_LOG_UPLOAD_NAME_LEN 641U
#define RTC_LOG_UPLOAD_ESCAPED_LEN 769U
#define RTC_LOG_UPLOAD_HOST_LEN 257U
/* Upload-state files: never written here; while one exists the log
 * cleaner keeps stray archives. */
#define RTC_LOG_UPLOAD_STASH_FILE "rtc_log_upload_stash.dat"
#define RTC_LOG_UPLOAD_STATE_FILE "rtc_log_upload.dat"

DODADA_EXTERN_C_BEGIN

/* One upload item (texts NUL-terminated). */
typedef struct RtcLogUploadParam {
    char deviceId[39];
    char userId[65];
    char userName[257];
    char roomId[65];
    char domain[120];
    char appId[129];
    char logServer[257];
    char zipPath[901];
    char createTime[129];
    uint64_t requestHandle;
    uint32_t failedTransfers;
    uint32_t uploaded;
    uint32_t needUpload;
    uint32_t fullLog;
    uint32_t uploadType;
} RtcLogUploadParam;

/* The service's values the upload on request names its archive and its
 * log-server fields after (texts NUL-terminated). */
typedef struct RtcLogUploadServiceInfo {
    char instanceId[39];     /* the generated device id of this instance */
    char appId[129];
    char countryCode[33];
    char logCreateTime[129]; /* suffix of the instance's log folder name */
} RtcLogUploadServiceInfo;

/* What the upload asks of the service; any entry may be null (no log
 * folder, no device id, nothing to wait for, no removal, no token, no
 * service values, no notifies). */
typedef struct RtcLogUploadEnv {
    uint32_t (*getLogPathDir)(char *dest, uint32_t destSize);
    uint32_t (*getLastDeviceId)(const char *folder, char *dest, uint32_t destSize);
    void (*joinCleanThread)(void);
    void (*removeFolder)(const char *folder);
    /* The whole "Authorization" value. */
    uint32_t (*getToken)(char *dest, uint32_t destSize);
    /* 0 with info filled, 1 while the service has no configuration. */
    uint32_t (*getServiceInfo)(RtcLogUploadServiceInfo *info);
    /* Posts a notify without body to the application. */
    void (*notify)(uint32_t notifyId, uint32_t infoCode);
} RtcLogUploadEnv;

/* Installs the environment (copied); null removes it. */
void RtcLogUploadSetEnv(const RtcLogUploadEnv *env);
/* The log-collection host ("name" or "name:port"; at most 256
 * characters), used by the next upload. Empty: the upload fails as
 * unreachable. 0, or 1 for a null or too long text. */
uint32_t RtcLogUploadSetCollectHost(const char *host);

/* 1 while a static upload is running (zipping, or its request in flight). */
uint32_t RtcLogUploadStaticIsBusy(void);

/* Copies src (at most srcLen characters, up to its NUL) into dst with each
 * of "#$%&+:;<=>?@[]^{}|," written as "%XX" (upper-case hex). The caller
 * zero-fills dst; output that reaches dstSize ends the walk. 0, or 1 for
 * null arguments or an escape that no longer fits. */
uint32_t RtcLogUploadCharEscape(const char *src, uint32_t srcLen, char *dst, uint32_t dstSize);

/* The zip name and the query's file name of an item at local time now
 * (seconds since 1970); empty item fields become "null". 0 or 1. */
uint32_t RtcLogUploadCreateZipNameByParam(char *zipName, uint32_t zipNameSize, char *fileName, uint32_t fileNameSize,
                                          RtcLogUploadParam *param, int64_t now);

/* Zips directory (ending in "/") into directory + zipName: every run folder
 * as "rtcLog/<name>/" with its files except ".zip" and ".sqlite" names, and
 * the loose ".log" files under "rtcLog/"; ".zip" and ".dat" entries of the
 * directory are skipped. The archive's path goes to zipPath. 0 or 1. */
uint32_t RtcLogUploadCreateFullLogZip(const char *directory, const char *zipName, char *zipPath,
                                      uint32_t zipPathSize);
/* Removes every entry of directory whose name contains ".zip". */
void RemoveAllZip(const char *directory);

DODADA_EXTERN_C_END

#endif
