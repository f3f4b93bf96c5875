#include "flat_api/rtc_api_path_check.h"

#include <strings.h>

#include <cstring>

#include "dodada/rtc_error.h"
#include "flat_api/rtc_api_frame.h"
#include "support/kavo_file.h"

namespace {

// The shared check; func names the checking function in the log lines and
// nullText is its line for an absent or too long path.
uint32_t CheckFilePath(const char *func, const char *path, const char *extension, const char *nullText)
{
    if (path == nullptr || strnlen(path, RTC_API_PATH_MAX_LEN) >= RTC_API_PATH_MAX_LEN) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "%s", nullText);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const char *dot = strrchr(path, '.');
    if (dot == nullptr || strcasecmp(dot + 1, extension) != 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid param, path format is not correct ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (KAVO_Access(path, 0) != 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid param, path not exist. ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t JudgeValidImagePath(const char *path)
{
    return CheckFilePath(__func__, path, "bmp", "Invalid image path");
}

uint32_t JudgeValidModelPath(const char *path)
{
    return CheckFilePath(__func__, path, "bin", "Invalid model path");
}

}  // extern "C"
