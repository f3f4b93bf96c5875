// The static upload's names: the zip name, the query's file name and the
// escaping of the file name.
#include <cstring>
#include <ctime>

#include "http/rtc_log_upload.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr const char kEscapeSet[] = "#$%&+:;<=>?@[]^{}|,";
constexpr const char kHex[] = "0123456789ABCDEF";

template <size_t N>
void NullWhenEmpty(char (&field)[N])
{
    if (field[0] == '\0') {
        (void)strcpy_s(field, N, "null");
    }
}

// The user id as it may appear in a file name: every "/" becomes "_", so the
// archive stays inside the log folder whatever the application passed.
void PathSafe(const char *in, char *out, size_t outSize)
{
    (void)strcpy_s(out, outSize, in);
    for (char *c = out; *c != '\0'; ++c) {
        if (*c == '/') {
            *c = '_';
        }
    }
}

}  // namespace

extern "C" {

uint32_t RtcLogUploadCharEscape(const char *src, uint32_t srcLen, char *dst, uint32_t dstSize)
{
    if (src == nullptr || dst == nullptr) {
        RTC_LOG_ERR("Invalid param, srcString:%p, dstString:%p", static_cast<const void *>(src),
                    static_cast<void *>(dst));
        return 1;
    }
    uint32_t out = 0;
    for (uint32_t in = 0; in < srcLen && out < dstSize && src[in] != '\0'; ++in) {
        const unsigned char c = static_cast<unsigned char>(src[in]);
        if (std::strchr(kEscapeSet, c) == nullptr) {
            dst[out++] = static_cast<char>(c);
            continue;
        }
        if (out + 2 >= dstSize) {
            return 1;
        }
        dst[out++] = '%';
        dst[out++] = kHex[c >> 4];
        dst[out++] = kHex[c & 0x0F];
    }
    return 0;
}

uint32_t RtcLogUploadCreateZipNameByParam(char *zipName, uint32_t zipNameSize, char *fileName, uint32_t fileNameSize,
                                          RtcLogUploadParam *param, int64_t now)
{
    if (zipName == nullptr || zipNameSize == 0 || fileName == nullptr || fileNameSize == 0) {
        RTC_LOG_ERR("Invalid param, logZipName:%p, logZipNameSize:%u, urlFile:%p, urlFileSize:%u",
                    static_cast<void *>(zipName), zipNameSize, static_cast<void *>(fileName), fileNameSize);
        return 1;
    }
    if (param == nullptr) {
        return 1;
    }
    NullWhenEmpty(param->deviceId);
    NullWhenEmpty(param->userId);
    NullWhenEmpty(param->userName);
    NullWhenEmpty(param->roomId);
    NullWhenEmpty(param->domain);
    NullWhenEmpty(param->appId);
    NullWhenEmpty(param->logServer);
    RTC_LOG_DBG("timeSec:%ld", static_cast<long>(now));
    struct tm local {};
    const time_t seconds = static_cast<time_t>(now);
    const int32_t ret = KAVO_GmTime_S(&local, &seconds);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_GmTime_S failed! Ret:0x%x, time:%u", static_cast<uint32_t>(ret),
                    static_cast<uint32_t>(now));
        return 1;
    }
    RTC_LOG_DBG("tm_year:%d, tm_mon:%d, tm_mday:%d", local.tm_year, local.tm_mon, local.tm_mday);
    // Whole hours east of UTC.
    const long long zone = KAVO_GetTimeZoneMinutes() / -60;
    if (snprintf_s(fileName, fileNameSize, fileNameSize - 1, "%s_%s##%s##%s##%d-%02d-%02dT%02d:%02d:%02d+%02lld:00",
                   param->userName, param->userId, param->domain, param->appId, local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zone) < 0) {
        RTC_LOG_ERR("urlFile snprintf_s failed!");
        return 1;
    }
    char userId[sizeof(param->userId)];
    PathSafe(param->userId, userId, sizeof(userId));
    if (snprintf_s(zipName, zipNameSize, zipNameSize - 1, "%s_%s_%s_type%u##%d-%02d-%02dT%02d.%02d.%02d+%02lld.00.zip",
                   param->roomId, userId, param->deviceId, param->uploadType, local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zone) < 0) {
        RTC_LOG_ERR("logZipName snprintf_s failed!");
        return 1;
    }
    return 0;
}

}  // extern "C"
