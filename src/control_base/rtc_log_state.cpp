// The service log's settings and state: the folders, the create time, the
// level, the file sizes and the device id of the run folders.
#include "control_base/rtc_log_state.h"

#include <cstring>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint8_t kDefaultLevel = 3;
constexpr int32_t kDefaultMaxFileSize = 10240;
constexpr uint32_t kDefaultMaxFileCount = 3;
// This limit and the next both let through at most 226 characters: with an added "/" and the
// terminator that makes 228, exactly RTC_LOG_PATH_DIR_LEN.
constexpr uint32_t kFolderMaxChars = 227;   // log folder refused from this length on
constexpr uint32_t kDefaultMaxChars = 226;  // default folder refused above this length

// The values are given by position, so they must follow the field order of RtcLogState, and
// RtcLogStateClear has to restore the same ones.
RtcLogState g_rtcLogState = {1, 0, {}, {}, {}, kDefaultLevel, kDefaultMaxFileSize, kDefaultMaxFileCount};
char g_rtcLogDeviceId[RTC_LOG_DEVICE_ID_LEN] = {};

int32_t LoadHandle()
{
    return __atomic_load_n(&g_rtcLogState.fileHandle, __ATOMIC_ACQUIRE);
}

uint32_t CopyOut(char *dest, uint32_t destSize, const char *text)
{
    // Checking the length before strcpy_s leaves dest untouched when the text is too long, and
    // also refuses a destSize of 0. The log line is the same for a null and a too small buffer.
    if (dest == nullptr || std::strlen(text) >= destSize || strcpy_s(dest, destSize, text) != 0) {
        RTC_LOG_ERR("param is null");
        return RTC_LOG_ERR_PARAM;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcLogSetLogParam(uint32_t enable, uint32_t level, const char *logDir)
{
    // The level is checked even when enable is not 1, although it is then not stored; the folder
    // is checked only when enable is 1.
    if (level >= 4 || (enable == 1 && (logDir == nullptr || logDir[0] == '\0' || std::strlen(logDir) >= kFolderMaxChars))) {
        return RTC_LOG_ERR_PARAM;
    }
    if (LoadHandle() != 0) {
        RTC_LOG_ERR("currently not support change log param after initialization");
        return RTC_LOG_ERR_WRONG_ORDER;
    }
    RtcLogState &state = g_rtcLogState;
    state.enable = enable;
    if (enable != 1) {
        return 0;
    }
    state.level = static_cast<uint8_t>(level);
    const uint32_t ret = RtcLogCopyLogPath(state.logPathDir, sizeof(state.logPathDir), logDir);
    if (ret != 0) {
        RTC_LOG_ERR("RtcLogCopyLogPath failed! Ret:%d", static_cast<int>(ret));
        return RTC_LOG_ERR_PARAM;
    }
    return 0;
}

uint32_t RtcLogSetDefaultLogPath(const char *logDir)
{
    if (logDir == nullptr || logDir[0] == '\0' || std::strlen(logDir) > kDefaultMaxChars) {
        return RTC_LOG_ERR_PARAM;
    }
    RtcLogState &state = g_rtcLogState;
    // A default that is not needed, because the log is off or a folder is already set, is ignored
    // and still answered with 0. A later RtcLogSetLogParam with enable 1 replaces a default taken
    // here.
    if (state.enable == 1 && state.logPathDir[0] == '\0' &&
        RtcLogCopyLogPath(state.logPathDir, sizeof(state.logPathDir), logDir) != 0) {
        return RTC_LOG_ERR_PARAM;
    }
    return 0;
}

uint32_t RtcLogCopyLogPath(char *dest, uint32_t destSize, const char *src)
{
    if (dest == nullptr || destSize == 0 || src == nullptr || src[0] == '\0') {
        RTC_LOG_ERR("invalid input param!");
        return 1;
    }
    // dest is read before it is written, so its first byte must be initialised; src must not point
    // into dest, which is wiped before the copy.
    if (dest[0] != '\0') {
        memset_s(dest, destSize, 0, destSize);
    }
    int ret = strcpy_s(dest, destSize, src);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:%d", ret);
        return static_cast<uint32_t>(ret);
    }
    const size_t len = std::strlen(dest);
    // src is not empty, so len is at least 1 and the index is valid. "logs" becomes "logs/", while
    // "logs/" stays as it is.
    if (dest[len - 1] != '/') {
        ret = strncat_s(dest, destSize, "/", 1);
        if (ret != 0) {
            RTC_LOG_ERR("strncat_s failed! Ret:%d", ret);
            return static_cast<uint32_t>(ret);
        }
    }
    return 0;
}

uint32_t RtcLogGetLogPath(char *dest, uint32_t destSize)
{
    return CopyOut(dest, destSize, g_rtcLogState.logPath);
}

uint32_t RtcLogGetLogPathDir(char *dest, uint32_t destSize)
{
    return CopyOut(dest, destSize, g_rtcLogState.logPathDir);
}

uint32_t RtcLogGetLogCreateTimeStr(char *dest, uint32_t destSize)
{
    return CopyOut(dest, destSize, g_rtcLogState.createTimeStr);
}

RtcLogState *RtcLogGetLogState(void)
{
    return &g_rtcLogState;
}

uint32_t RtcLogIsDebugLevel(void)
{
    return g_rtcLogState.level == 3 ? 1 : 0;
}

uint32_t RtcLogSetDeviceId(const char *deviceId)
{
    if (deviceId == nullptr) {
        g_rtcLogDeviceId[0] = '\0';
        return 0;
    }
    // An id that is too long is refused before the copy, so the previous one stays in place.
    if (std::strlen(deviceId) >= sizeof(g_rtcLogDeviceId)) {
        return RTC_LOG_ERR_PARAM;
    }
    return strcpy_s(g_rtcLogDeviceId, sizeof(g_rtcLogDeviceId), deviceId) == 0 ? 0 : RTC_LOG_ERR_PARAM;
}

void RtcLogStateClear(void)
{
    RtcLogState &state = g_rtcLogState;
    // This zeroes fileHandle without closing anything, which is why the file must already be
    // closed.
    memset_s(&state, sizeof(state), 0, sizeof(state));
    state.enable = 1;
    state.level = kDefaultLevel;
    state.maxFileSize = kDefaultMaxFileSize;
    state.maxFileCount = kDefaultMaxFileCount;
    g_rtcLogDeviceId[0] = '\0';
}

const char *RtcLogGetDeviceId(void)
{
    // Points at the buffer itself, so the text a caller holds changes with the next
    // RtcLogSetDeviceId.
    return g_rtcLogDeviceId;
}

}  // extern "C"
