// The log-upload hooks of the service core and the room join, which have no
// effect, and the two helpers of the service log's cleaning pass.
#include <cstring>

#include "http/log_upload.h"
#include "http/log_upload_error_count.h"
#include "http/log_upload_folders.h"
#include "http/rtc_log_upload.h"
#include "http/rtc_log_upload_env.h"
#include "support/kavo_file.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kLogDirLen = 228;
constexpr uint32_t kPathLen = 512;

bool Exists(const char *dir, const char *name)
{
    char path[kPathLen];
    if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s", dir, name) < 0) {
        return false;
    }
    KAVO_FileStat status{};
    return KAVO_Stat(path, &status) == 0;
}

}  // namespace

extern "C" {

void RtcLogActiveUploadStashFolders(void) {}
void RtcLogCurrentUploadInit(void) {}
void RtcLogUploadCurrentFolder(void) {}
void RtcLogCurrentUploadSetRoomIdUserId(void) {}
void RtcLogCurrentUploadSetServerDomain(const char *) {}
void RtcLogUploadCurrentSetJoinRoomStatus(uint32_t) {}
void RtcLogUploadAddErrorNotifyCount(void) {}

uint32_t RtcLogUploadParamFilesAbsent(void)
{
    char dir[kLogDirLen];
    rtc_log_upload::LogPathDir(dir, sizeof(dir));
    if (dir[0] == '\0') {
        return 1;
    }
    return Exists(dir, RTC_LOG_UPLOAD_STASH_FILE) || Exists(dir, RTC_LOG_UPLOAD_STATE_FILE) ? 0 : 1;
}

uint32_t RtcLogUploadRemoveFolders(const char *path, const char *)
{
    if (path == nullptr) {
        return 1;
    }
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    if (env.removeFolder != nullptr) {
        env.removeFolder(path);
    }
    return 0;
}

}  // extern "C"
