// Placeholders until log upload is built.
#include "http/log_upload_folders.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

// Without a log uploader nobody can tell whether an upload is pending, so
// this answers "pending": the cleaning pass then keeps every archive.
uint32_t RtcLogUploadParamFilesAbsent(void)
{
    RTC_LOG_WARN("log upload is not built: treating an upload as pending");
    return 0;
}

uint32_t RtcLogUploadRemoveFolders(const char *, const char *)
{
    RTC_LOG_WARN("log upload is not built: removed folder not recorded");
    return kNotOffered;
}

}  // extern "C"
