// The log upload's environment and the log-collection host setting.
#include "http/rtc_log_upload_env.h"

#include <cstring>
#include <mutex>

#include "support/securec.h"

#ifndef DODADA_LOG_COLLECT_HOST
#define DODADA_LOG_COLLECT_HOST ""
#endif

namespace {

std::mutex g_lock;
RtcLogUploadEnv g_env{};
char g_host[RTC_LOG_UPLOAD_HOST_LEN] = DODADA_LOG_COLLECT_HOST;

}  // namespace

namespace rtc_log_upload {

RtcLogUploadEnv Env()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_env;
}

void LogPathDir(char *dest, uint32_t destSize)
{
    dest[0] = '\0';
    const RtcLogUploadEnv env = Env();
    if (env.getLogPathDir == nullptr || env.getLogPathDir(dest, destSize) != 0) {
        dest[0] = '\0';
    }
}

uint32_t CollectHost(char *dest, uint32_t destSize)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return strcpy_s(dest, destSize, g_host) == 0 ? 0 : 1;
}

void Notify(uint32_t notifyId, uint32_t infoCode)
{
    const RtcLogUploadEnv env = Env();
    if (env.notify != nullptr) {
        env.notify(notifyId, infoCode);
    }
}

}  // namespace rtc_log_upload

extern "C" {

void RtcLogUploadSetEnv(const RtcLogUploadEnv *env)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_env = env == nullptr ? RtcLogUploadEnv{} : *env;
}

uint32_t RtcLogUploadSetCollectHost(const char *host)
{
    if (host == nullptr || std::strlen(host) >= sizeof(g_host)) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    return strcpy_s(g_host, sizeof(g_host), host) == 0 ? 0 : 1;
}

}  // extern "C"
