// Placeholder until log upload is built: error notifies are not counted.
#include "http/log_upload_error_count.h"
#include "support/rtc_log.h"

extern "C" void RtcLogUploadAddErrorNotifyCount(void)
{
    RTC_LOG_WARN("log upload is not built: error notify not counted");
}
