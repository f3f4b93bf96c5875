/* The track store's file road and its upload: the upload parameters and
 * settings, the track files ("stats_file.dat" collecting, ".tmp" waiting,
 * ".zip" the compressed body of one attempt), the attempt itself and the
 * periodic upload timer. Store and upload run on the statistics thread; the
 * setters may be called from any thread. */
#ifndef DODADA_STATS_RTC_STATS_UPLOAD_H
#define DODADA_STATS_RTC_STATS_UPLOAD_H

#include <stdint.h>
#include <stdio.h>

#include "dodada/export.h"

#define RTC_STATS_UPLOAD_PERIOD_MS 60000U
#define RTC_STATS_SERVER_ADDR_LEN 257U
#define RTC_STATS_TOKEN_LEN 257U
#define RTC_STATS_CA_PATH_LEN 512U
#define RTC_STATS_FILE_PATH_LEN 228U
#define RTC_STATS_FILE_NAME_LEN 252U
#define RTC_STATS_URL_LEN 384U
/* The upload body buffer: a compressed body must be shorter. */
#define RTC_STATS_UPLOAD_MEM_SIZE 1024000U
/* Past this ".dat" size an upload starts at once. */
#define RTC_STATS_DAT_SIZE_LIMIT 0x300000U
/* After a failed upload a larger ".tmp" is given up. */
#define RTC_STATS_TMP_SIZE_LIMIT 0x600000U
#define RTC_STATS_UPLOAD_PATH "v1/api/vlrtc_client/log_report"
/* The trust of the collector when no CA setting was made. */
#define RTC_STATS_DEFAULT_CA_PATH "/etc/ssl/certs"

enum { RTC_STATS_FILE_DAT = 0, RTC_STATS_FILE_TMP = 1, RTC_STATS_FILE_ZIP = 2 };

DODADA_EXTERN_C_BEGIN

/* Settings, process-wide and kept across starts. The default collection
 * host (empty: no host, every attempt fails as unreachable), the whole
 * "Authorization" value, and the CA file or folder of PEM files that the
 * collector's certificate must chain to. 0, or 1 for a null or too long
 * text. The host and the token take effect at the next start; the token
 * and the CA at once too. */
uint32_t rtcStatsSetDefaultServerAddr(const char *host);
uint32_t rtcStatsSetUploadToken(const char *token);
uint32_t rtcStatsSetCollectorCaPath(const char *caPath);

/* Parameters of one start: period, server and token from the settings,
 * no open track file; the folder is kept. */
uint32_t rtcStatsParamInit(void);
/* The folder of the track files (at most 227 characters; "/" appended).
 * keepExisting 1 changes nothing once a folder is set. 0, or 1. */
uint32_t rtcStatsSetFilePath(const char *path, uint32_t keepExisting);
uint32_t rtcStatsGetFilePath(char *buffer, uint32_t length);
/* Replaces the collection host of this run. 0, or 1. */
uint32_t rtcStatsSetServerAddrProc(const char *addr, uint32_t length);
uint32_t rtcStatsIfGetFilePath(char *buffer, uint32_t length);
/* Copies of the current values (whole texts, under the parameters' lock). */
uint32_t rtcStatsGetServerAddr(char *buffer, uint32_t length);
uint32_t rtcStatsGetToken(char *buffer, uint32_t length);
uint32_t rtcStatsGetCollectorCaPath(char *buffer, uint32_t length);
/* "<folder><name>" of kind RTC_STATS_FILE_*: 0, or 1 when it does not fit. */
uint32_t rtcStatsGetStatsFileName(char *buffer, uint32_t length, uint32_t kind);

/* The open track file (statistics thread only). */
FILE *rtcStatsDatFile(void);
void rtcStatsSetDatFile(FILE *file);

/* Track files. */
uint32_t AddTrackToRepositoryManual(const char *text);
uint32_t rtcStatsAddTrackToFile(const char *text);
uint32_t rtcStatsZipFile(const char *srcPath, const char *gzPath);
void rtcStatsCatFile(const char *dstPath, const char *srcPath);
uint32_t rtcStatsIsFileOverSize(const char *path, uint32_t limit);
/* The upload buffer. */
uint8_t *rtcStatsUploadMem(void);

/* One upload attempt of the file road, and its POST. */
uint32_t rtcStatsUploadUserTrackManual(uint32_t quick);
uint32_t rtcStatsHttpRequest(const uint8_t *body, uint32_t length, uint32_t *status, uint32_t quick);

/* The upload timer. */
uint32_t rtcStatsCreateUploadTimer(void);
uint32_t rtcStatsStartUploadTimer(void);
uint32_t rtcStatsStopUploadTimer(void);
/* 1 while the timer exists. */
uint32_t rtcStatsUploadTimerExists(void);
void rtcStatsUploadUserTrackTimerFunc(uint64_t param);

/* How the upload timer is made and driven: the support runtime's relative
 * timers, or what a test installs (null restores them). Results as the
 * runtime's: 0 success. */
typedef struct RtcStatsTimerOps {
    void *(*create)(void (*callback)(uint64_t));
    int32_t (*start)(void *timer, uint32_t periodMs);
    int32_t (*stop)(void *timer);
    int32_t (*release)(void *timer);
} RtcStatsTimerOps;
void RtcStatsSetUploadTimerOps(const RtcStatsTimerOps *ops);

/* The analytics switch: 1 routes records and uploads to the analytics
 * adapter, 0 to the track file road. Nothing in the product changes it;
 * tests turn the file road on with the seam. */
uint32_t RtcKsIsEnable(void);
void RtcKsSetEnableForTest(uint32_t enable);
uint32_t RtcKsAddUserTrack(uint32_t eventCode, const char *text, uint32_t length);
uint32_t RtcKsUpload(void);

DODADA_EXTERN_C_END

#endif
