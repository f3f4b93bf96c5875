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
#include <cstddef>
#include <string>

namespace rtc_logserver {

/* The object store's header names, in the order the PUT sends them. */
inline constexpr const char *kPutHeaderNames[] = {
    "Authorization", "x-amz-content-sha256", "x-amz-date",   "connection", "Host",
    "Content-Length", "Content-MD5",         "Content-Type", "user-agent",
};
inline constexpr size_t kPutHeaderCount = sizeof(kPutHeaderNames) / sizeof(kPutHeaderNames[0]);

/* What one upload gathers: the zip and its properties, the device's
 * fields, and what the log server's answers give. */
struct RtcLogServerParam {
    std::string fileContent;
    std::string filePath;
    std::string fileName;
    std::string fileSize;
    std::string fileMd5;
    std::string fileSha256;
    std::string appID;
    std::string shaSN;
    std::string model;
    std::string romVersion;
    std::string ovraVersion;
    std::string osVersion;
    std::string countryCode;
    std::string logType;
    std::string encryptKey;
    std::string patchSize;
    std::string patchNum;
    std::string patchVer;
    std::string others;
    std::string serverDomain;
    std::string accessToken;
    std::string currentTime;
    std::string fileUniqueFlag;
    std::string uploadUrl;
    std::string method;
    std::string objectId;
    std::string putHeaders[kPutHeaderCount];
    std::string deviceId;
};

/* The readers of the log server's answers (body: a NUL-terminated text or
 * null). Each needs JSON with a "resCode" of 0, then stores what it finds
 * in param; 0 when every field of its step was there, else 1.
 * getServerDomain: "serverDomain" (stored after "https://") and
 * "accessToken". getUploadInfo: "fileUniqueFlag", "currentTime" and, of the
 * first entry of "uploadInfoList", "uploadUrl" (which must start with
 * "https://"), "method", "objectId" and the nine PUT headers.
 * notifyUploadSucc: nothing besides the code. */
uint32_t ParserGetServerDomainResponse(RtcLogServerParam *param, const char *body);
uint32_t ParserGetUploadInfoResponse(RtcLogServerParam *param, const char *body);
uint32_t ParseNotifySuccResponse(RtcLogServerParam *param, const char *body);

/* Base64 of HMAC-SHA256 under key over
 * method "&" path ["&" query] "&" body "&appID=1090"; empty on failure. */
std::string GetSignature(const std::string &method, const std::string &path, const std::string &query,
                         const std::string &body, const std::string &key);
/* 64 lower-case hex digits of the SHA-256 of content. */
std::string FileSha256(const std::string &content);

}  // namespace rtc_logserver
#endif

#endif
