// Engine settings of the interface: log settings, version and error texts,
// data hooks, the event callback and the channel count.
#include <cstring>
#include <mutex>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/vme_ops.h"
#include "support/securec.h"

namespace {

// Upper limits, both inclusive, shared by VME_SetParam and VME_SetLogFile so that the two accept
// the same ranges.
constexpr int32_t kMaxMode = 15;
constexpr int32_t kMaxSizeKb = 102400;
// Ample for the date text: 15 characters of lead-in, 11 of date, a space, 8 of time and the
// closing bracket make 36.
constexpr size_t kVersionBuffer = 128;

// Explanation texts, GBK-encoded: call succeeded, invalid parameter,
// invalid channel number, call failed.
constexpr const char *kExplainOk = "\xBD\xD3\xBF\xDA\xB5\xF7\xD3\xC3\xB3\xC9\xB9\xA6";
constexpr const char *kExplainInvalParam = "\xCE\xDE\xD0\xA7\xB5\xC4\xB2\xCE\xCA\xFD";
constexpr const char *kExplainInvalChannel = "\xCE\xDE\xD0\xA7\xCD\xA8\xB5\xC0\xBA\xC5";
// Not stored in the table; it is the answer for a code that has no entry there.
constexpr const char *kExplainFailed = "\xBD\xD3\xBF\xDA\xB5\xF7\xD3\xC3\xCA\xA7\xB0\xDC";

struct Explain {
    uint32_t code;
    char text[VME_EXPLAIN_LEN];
};

// Guards g_explain, so that a lookup cannot copy a text while VmeExplainInit is clearing or
// refilling the table.
std::mutex g_explainLock;
// Static storage starts zeroed, so until VmeExplainInit has run the entries hold code 0 and an
// empty text.
Explain g_explain[3];

// The caller must hold g_explainLock. The code is stored before the copy, so an entry whose copy
// fails still matches its code; the failure is only logged.
void FillExplain(Explain &entry, uint32_t code, const char *text, const char *failure)
{
    entry.code = code;
    if (strncpy_s(entry.text, sizeof(entry.text), text, VME_EXPLAIN_LEN - 1) != 0) {
        VME_API_LOG(VME_LOG_DEBUG, "%s", failure);
    }
}

// Hook points count from 1, so 0 is refused; VME_HOOK_POINT_MAX itself is valid.
bool ValidHookPoint(int32_t point)
{
    return point >= 1 && point <= VME_HOOK_POINT_MAX;
}

}  // namespace

const char *VmeVersionString(void)
{
    return "LOG-Sonara Audio VME-Mobile 7.1.2.B010";
}

const char *VmeBuildDate(void)
{
    // The compiler's date for this source file, so rebuilding other files alone does not change
    // it. The same holds for the time below.
    return __DATE__;
}

const char *VmeBuildTime(void)
{
    return __TIME__;
}

void VmeExplainInit(void)
{
    // Clearing and filling happen under one lock, so a lookup sees either the old table or the
    // complete new one, and the function can be called again.
    std::lock_guard<std::mutex> guard(g_explainLock);
    (void)memset_s(g_explain, sizeof(g_explain), 0, sizeof(g_explain));
    FillExplain(g_explain[0], VME_ERR_OK, kExplainOk, "InitErrorExplain-iErrorCode-VME_ERR_OK-strncpy_s-error");
    FillExplain(g_explain[1], VME_ERR_INVALPARAM, kExplainInvalParam,
                "InitErrorExplain-iErrorCode-VME_ERR_INVALPARAM-strncpy_s-error");
    FillExplain(g_explain[2], VME_ERR_INVALCHANNELID, kExplainInvalChannel,
                "InitErrorExplain-iErrorCode-VME_ERR_INVALCHANNELID-strncpy_s-error");
}

// Does not require an initialised engine. Success sets the last error to VME_ERR_OK, so a caller
// has to fetch the last error before asking for its explanation.
int32_t VME_GetErrorExplain(uint32_t code, char *explain, int32_t length)
{
    VME_API_LOG(VME_LOG_DEBUG, "--> VME_GetErrorExplain(iErrorCode = %u)", code);
    if (explain == nullptr || length <= 0) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    {
        std::lock_guard<std::mutex> guard(g_explainLock);
        // An unknown code is not an error: this text stays selected when the loop finds no match.
        const char *text = kExplainFailed;
        for (const Explain &entry : g_explain) {
            if (entry.code == code) {
                text = entry.text;
                break;
            }
        }
        // A buffer too short for the text and its zero byte receives "".
        size_t textLength = strnlen(text, VME_EXPLAIN_LEN);
        // The destination needs room for the zero byte too: a 12-byte text fits a length of 13,
        // while a length of 12 gives an empty string. The call succeeds in both cases.
        if (textLength == 0 || strncpy_s(explain, static_cast<size_t>(length), text, textLength) != 0) {
            explain[0] = '\0';
        }
    }
    VME_API_LOG(VME_LOG_DEBUG, "Call end,pszExplain(%s)", explain);
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Needs no initialised engine either, so an application can ask for the version at any time.
int32_t VME_GetVersion(char *version, int32_t length)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_GetVersion(iLength = %d)", length);
    if (version == nullptr || length <= 0) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    char date[kVersionBuffer] = {0};
    if (snprintf_s(date, sizeof(date), sizeof(date) - 1, "(Compile Date: %s %s)", VmeBuildDate(), VmeBuildTime()) <
        0) {
        VME_API_LOG(VME_LOG_INFO, "<-- VME_GetVersion-snprintf_s");
    }
    // Each part goes in whole or the buffer is left empty.
    const char *text = VmeVersionString();
    // The version has 38 characters and the date text 36, so the buffer needs at least 75 bytes.
    // With 50 the version fits, the append fails and the result is emptied; the call still answers
    // success.
    if (strncpy_s(version, static_cast<size_t>(length), text, strlen(text)) != 0 ||
        strcat_s(version, static_cast<size_t>(length), date) != 0) {
        version[0] = '\0';
    }
    return VmeApiDone(__func__, VME_LOG_INFO);
}

// iParaNum tells how many settings of the record count: 1 the log path, 2 also the mode, 3 or more
// also the file size. Members beyond that number are not looked at.
int32_t VME_SetParam(const VME_SET_PARAM_STRU *params)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetParam(pstParam = %p)", static_cast<const void *>(params));
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    if (params == nullptr) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (params->iParaNum <= 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_SetParam %d ---iParaNum error", params->iParaNum);
        VmeApiSetError(VME_ERR_INVALPARAM);
        return -1;
    }
    uint32_t ret = VME_Log_SetPath(params->szLogPath);
    VME_API_LOG(VME_LOG_INFO, "VME_SetParam--- set log path iRet:%d", static_cast<int>(ret));
    // A mode outside 0..15 is logged and skipped, and the size below is still applied.
    if (params->iParaNum >= 2) {
        if (params->iMode >= 0 && params->iMode <= kMaxMode) {
            ret = VME_Log_SetMode(static_cast<uint32_t>(params->iMode));
            VME_API_LOG(VME_LOG_INFO, "VME_SetParam--- set log mode iRet:%d", static_cast<int>(ret));
        } else {
            VME_API_LOG(VME_LOG_ERROR, "VME_SetParam--- set log mode error! ");
        }
    }
    if (params->iParaNum >= 3) {
        // Sizes 1 and 102400 are accepted; 0 and 102401 are skipped with a log line, leaving the
        // path and mode already set in place.
        if (params->iSizeinKbytes >= 1 && params->iSizeinKbytes <= kMaxSizeKb) {
            ret = VME_Log_SetFileSize(static_cast<uint32_t>(params->iSizeinKbytes));
            VME_API_LOG(VME_LOG_INFO, "VME_SetParam--- set log size iRet:%d", static_cast<int>(ret));
        } else {
            VME_API_LOG(VME_LOG_ERROR, "VME_SetParam--- set log size error! ");
        }
    }
    VmeApiSetError(VME_ERR_OK);
    return static_cast<int32_t>(ret);
}

int32_t VME_SetLogFile(int32_t mode, int32_t sizeInKbytes)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetLogFile(iMode = %d, iSizeinKbytes = %d)", mode, sizeInKbytes);
    if (!VmeApiRequireState(__func__, false, "Engine UnInitialize")) {
        return -1;
    }
    // Both values are checked before either is applied, so a bad size does not change the mode.
    if (mode < 0 || mode > kMaxMode || sizeInKbytes < 1 || sizeInKbytes > kMaxSizeKb) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "INVALID PARAM");
    }
    if (VME_Log_SetMode(static_cast<uint32_t>(mode)) != 0) {
        return VmeApiFail(__func__, VME_ERR_LOG, "Log_SetLevel error");
    }
    // A failure here comes after the mode was set, and the new mode is not taken back.
    if (VME_Log_SetFileSize(static_cast<uint32_t>(sizeInKbytes)) != 0) {
        return VmeApiFail(__func__, VME_ERR_LOG, "VME_Log_SetThreshHold");
    }
    return VmeApiDone(__func__, VME_LOG_INFO);
}

int32_t VME_GetLogSetting(int32_t *mode, int32_t *sizeInKbytes)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_GetLogSetting");
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    if (mode == nullptr || sizeInKbytes == nullptr) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Used for both reads in turn. The mode is stored before the size is read, so if the second
    // read fails the caller has a new mode and an unchanged size.
    uint32_t value = 0;
    if (VME_Log_GetMode(&value) != 0) {
        return VmeApiFail(__func__, VME_ERR_LOG, "Log_GetLevel error");
    }
    *mode = static_cast<int32_t>(value);
    if (VME_Log_GetFileSize(&value) != 0) {
        return VmeApiFail(__func__, VME_ERR_LOG, "Log_GetThreshHold");
    }
    *sizeInKbytes = static_cast<int32_t>(value);
    VME_API_LOG(VME_LOG_INFO, "<--(piMode = %d, piSizeinMbytes = %d)", *mode, *sizeInKbytes);
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// The last argument is only written to the log; it has no effect on the registration.
int32_t VME_AudioDataHook_Register(int32_t channel, int32_t point, void *callback, void *user, int32_t logged)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_AudioDataHook_Register(iChannel = %d, enPos = %d, pUser = %p, iFlag = %d)",
                channel, point, user, logged);
    if (!VmeApiRequireState(__func__, false, "---Engine UnInitialize")) {
        return -1;
    }
    if (!ValidHookPoint(point) || callback == nullptr) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Points below VME_HOOK_POINT_FIRST_CHANNEL do not depend on a channel, so their channel
    // number is passed on unchecked.
    if (point >= VME_HOOK_POINT_FIRST_CHANNEL && VME_CheckChID(channel) != 0) {
        return VmeApiFail(__func__, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    // The callback travels as an untyped pointer, so the compiler cannot check that its signature
    // suits the hook point.
    uint32_t ret = VME_Ops()->pfnHookSetCallback(channel, point, callback, user);
    if (ret != 0) {
        return VmeApiFail(__func__, ret, "---VME_ADHook_Register");
    }
    return VmeApiDone(__func__, VME_LOG_INFO);
}

// The two pointers serve the log line only; channel and point alone identify the hook to clear.
int32_t VME_AudioDataHook_UnRegister(int32_t channel, int32_t point, void *logged1, void *logged2)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_AudioDataHook_UnRegister(iChannel = %d, enPos = %d, %p, %p)", channel, point,
                logged1, logged2);
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    if (!ValidHookPoint(point)) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (point >= VME_HOOK_POINT_FIRST_CHANNEL && VME_CheckChID(channel) != 0) {
        return VmeApiFail(__func__, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    // No result is checked, so once the arguments are valid the call answers success.
    VME_Ops()->pfnHookClearCallback(channel, point);
    return VmeApiDone(__func__, VME_LOG_INFO);
}

int32_t VME_NotifyCallBack_Register(VME_NotifyCallback callback)
{
    VME_API_LOG(VME_LOG_INFO, "--> VME_NotifyCallBack_Register");
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    // Null is refused, so this function cannot be used to remove a callback.
    if (callback == nullptr) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    uint32_t ret = VME_Notify_SetCallBack(callback);
    if (ret != 0) {
        return VmeApiFail(__func__, ret, "---VME_Notify_CallBack_Register");
    }
    return VmeApiDone(__func__, VME_LOG_INFO);
}

// Reports the fixed capacity VME_MAX_CHANNELS, not how many channels are open at the moment.
int32_t VME_GetNoOfChannels(int32_t *number)
{
    VME_API_LOG(VME_LOG_DEBUG, "--> VME_GetNoOfChannels");
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    if (number == nullptr) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    *number = VME_MAX_CHANNELS;
    return VmeApiDone(__func__, VME_LOG_DEBUG);
}
