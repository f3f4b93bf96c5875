/* Log-server client: carries one zip of logs to the log server in four
 * steps (getServerDomain, getUploadInfo, a PUT to the object store the log
 * server names, notifyUploadSucc), posting RTC_NOTIFY_LOG_UPLOAD_PROGRESS
 * 25, 50, 75 and 100 after each. The three form posts are signed with
 * HMAC-SHA256: the first under the application secret, the others under
 * the access token the first returns. Runs on the log uploader's thread
 * only. */
#ifndef DODADA_HTTP_RTC_LOGSERVER_UTIL_H
#define DODADA_HTTP_RTC_LOGSERVER_UTIL_H

#include <stdint.h>

#include "dodada/export.h"

/* The application id of the closing term of every signed text. */
#define RTC_LOGSERVER_FIXED_APP_ID "1090"
#define RTC_LOGSERVER_SETTING_LEN 257U

DODADA_EXTERN_C_BEGIN

/* The log server's base URL ("https://host:port") used by the next upload;
 * empty: getServerDomain fails as unreachable. 0, or 1 for a null or too
 * long text. */
uint32_t RtcLogServerSetBaseUrl(const char *url);
/* The application secret shared with the log server (signing key of
 * getServerDomain, value of encryptKey). 0 or 1 as above. */
uint32_t RtcLogServerSetSecret(const char *secret);

/* Uploads the zip at zipPath named zipName under deviceId (all
 * NUL-terminated; the lengths are not used). 0 when all four steps
 * succeeded, 1 otherwise. */
uint32_t RtcLogUploadToLogServer(const char *zipPath, uint32_t zipPathLen, const char *zipName, uint32_t zipNameLen,
                                 const char *deviceId, uint32_t deviceIdLen);

/* Empties the client's parameter block, as at process start (tests). */
void RtcLogServerResetParam(void);

DODADA_EXTERN_C_END

#ifdef __cplusplus
#include <string>

namespace rtc_logserver {

/* Base64 of HMAC-SHA256 under key over
 * method "&" path ["&" query] "&" body "&appID=1090"; empty on failure. */
std::string GetSignature(const std::string &method, const std::string &path, const std::string &query,
                         const std::string &body, const std::string &key);
/* 64 lower-case hex digits of the SHA-256 of content. */
std::string FileSha256(const std::string &content);

}  // namespace rtc_logserver
#endif

#endif
