// Placeholders until log upload is built: no upload starts.
#include "http/log_upload_start.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
// RtcLogUploadStart reports a refused upload with 1.
constexpr uint32_t kUploadRefused = 1;
}  // namespace

extern "C" {

uint32_t RtcLogUploadStart(uint32_t, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kUploadRefused;
}

uint32_t RtcLogUploadStatic(const char *, const char *, const char *, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"
