// Placeholders until the log uploader is built: it never starts.
#include "http/log_upload.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcLogUploadInitNew(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RtcLogUpladUnInitNew(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
