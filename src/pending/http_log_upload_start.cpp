// Placeholder until the log uploader is built: no upload to the log server
// starts.
#include "http/log_upload_start.h"
#include "support/rtc_log.h"

namespace {
// RtcLogUploadStart reports a refused upload with 1.
constexpr uint32_t kUploadRefused = 1;
}  // namespace

extern "C" {

uint32_t RtcLogUploadStart(uint32_t, const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kUploadRefused;
}

}  // extern "C"
