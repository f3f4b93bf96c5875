// Receive-buffer limits, the packet time-out, RTP dumps, the DTMF
// redundancy switch, engine callbacks and information, the stand-alone
// resampler and the recording frame parameters.
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "audio_engine/stream/vme_stream_send.h"

namespace {

// Receive-buffer limits.
constexpr int32_t kJbMinDelayLow = 40;
constexpr int32_t kJbMinDelayHigh = 500;
constexpr uint32_t kJbMaxDelayCap = 1500;
constexpr int32_t kJbWindowLow = 10000;
constexpr int32_t kJbWindowHigh = 60000;
// Packet time-out when switched off, ms.
constexpr int32_t kTimeoutOffMs = 1000;
// Six kinds, one bit each. Bits above them are dropped without an error: 0x41 is handled as 0x01.
constexpr uint32_t kDumpKinds = 0x3F;
constexpr uint32_t kNotSupported = 7;
constexpr uint32_t kAlreadyInitialised = 8;
constexpr uint32_t kParamSetError = 1;
// Value of the first word of the record given to VME_VqeSetParamPath that says a path follows.
constexpr int32_t kAiPathType = 1;

// The channel record after the common channel check.
bool Channel(const char *func, int32_t id, VME_CHANNEL_STRU **record, const char *lookupSuffix = "---INVALID CHANNEL 2")
{
    // Whichever check fails, the code is already recorded when false comes back, so callers just
    // answer -1.
    if (VME_CheckChID(id) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
        return false;
    }
    const uint32_t ret = VME_EngineRun_GetChannel(record, id);
    // The suffix changes only the log text; the recorded code is the one from the lookup.
    if (ret != 0) {
        (void)VmeApiFail(func, ret, lookupSuffix);
        return false;
    }
    return true;
}

// Initialisation, channel-id and kinds checks of the dump calls.
bool DumpArgsOk(const char *func, int32_t channel, int32_t kinds)
{
    if (!VmeApiRequireState(func, false)) {
        return false;
    }
    if (VME_CheckChID(channel) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
        return false;
    }
    // The kinds are a bit set in a signed integer, so this refuses an empty set and also a value
    // with the top bit set, which is negative.
    if (kinds <= 0) {
        (void)VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
        return false;
    }
    return true;
}

}  // namespace

/* Receive buffer. */

int32_t VME_SetJitterBufParams(int32_t channel, int32_t mode, int32_t *params)
{
    // Mode 0 ignores params, which may then be null. Mode 1 reads three values, the minimum delay,
    // the maximum delay and the window, and may write the last two back, so the array must be
    // writable.
    static const char *const kFunc = "VME_SetJitterBufParams";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---VME_CheckChID Error");
    }
    if (mode != 0 && mode != 1) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---JBMode Error");
    }
    if (mode == 1 && params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---JBParams2 Error");
    }
    // The minimum is the one value that is refused instead of corrected: 40 and 500 pass, 39 and
    // 501 do not.
    if (mode == 1 && (params[0] < kJbMinDelayLow || params[0] > kJbMinDelayHigh)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---JBParams Error");
    }
    VME_CHANNEL_STRU *record = nullptr;
    const uint32_t lookup = VME_EngineRun_GetChannel(&record, channel);
    if (lookup != 0) {
        return VmeApiFail(kFunc, lookup, "---INVALID CHANNEL");
    }
    // The limits can be changed only while the channel is not listening. This comes before the
    // corrections below, so a refused call leaves the caller's array as it was.
    if (record->iListening == 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "--- the engine is already listen");
    }
    // Mode 0 passes these three zeros on to the stream.
    uint32_t values[3] = {0, 0, 0};
    if (mode == 1) {
        // A maximum above the cap (a negative one too) is lowered to it; a
        // window outside its range takes the lower bound; the caller's
        // record shows what was applied.
        if (static_cast<uint32_t>(params[1]) > kJbMaxDelayCap) {
            params[1] = static_cast<int32_t>(kJbMaxDelayCap);
        }
        if (params[2] < kJbWindowLow || params[2] > kJbWindowHigh) {
            params[2] = kJbWindowLow;
        }
        // By now {60, -1, 5000} has become {60, 1500, 10000}: as an unsigned number -1 lies far
        // above the cap, and 5000 is below the window's lower bound.
        values[0] = static_cast<uint32_t>(params[0]);
        values[1] = static_cast<uint32_t>(params[1]);
        values[2] = static_cast<uint32_t>(params[2]);
    }
    const uint32_t ret = VME_Ops()->pfnStreamSetJbParams(record->hStream, static_cast<uint32_t>(mode), values);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_StreamRecv_SetJbParams");
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_SetJitterBufParams(%d,%d,%d)", static_cast<int>(values[0]),
                static_cast<int>(values[1]), static_cast<int>(values[2]));
    return 0;
}

// The result is not laid out like the input of VME_SetJitterBufParams: only two values are
// written, the first being an estimate and not the minimum that was set. The window is not
// returned.
int32_t VME_GetJitterBufParams(int32_t channel, int32_t *mode, int32_t *params)
{
    static const char *const kFunc = "VME_GetJitterBufParams";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mode == nullptr || params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---NULL PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!Channel(kFunc, channel, &record)) {
        return -1;
    }
    // Read into locals first, so the caller's variables change only when the stream has answered
    // 0.
    uint32_t set = 0;
    int32_t estimate = 0;
    uint32_t upper = 0;
    const uint32_t ret = VME_Ops()->pfnStreamGetJbParams(record->hStream, &set, &estimate, &upper);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_StreamRecv_GetJbParams");
    }
    *mode = static_cast<int32_t>(set);
    params[0] = estimate;
    params[1] = static_cast<int32_t>(upper);
    return 0;
}

// The counters are written straight into the caller's record. Success clears the last error but,
// unlike VmeApiDone, writes no line to the log.
int32_t VME_GetRecAndPlayStats(VME_REC_PLAY_STATS_STRU *stats)
{
    static const char *const kFunc = "VME_GetRecAndPlayStats";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (stats == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_Audio_GetClkBufStatistics(stats->aiWords);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", VME_Audio_GetClkBufStatistics failed ");
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

/* Packet time-out, dumps, DTMF redundancy. */

int32_t VME_SetPacketTimeoutNotification(int32_t channel, int32_t enable, int32_t seconds)
{
    static const char *const kFunc = "VME_SetPacketTimeoutNotification";
    VME_CHANNEL_STRU *record = nullptr;
    // The order matters: the channel is looked up only once the state check has passed, and the
    // first check that fails is the one recorded.
    if (!VmeApiRequireState(kFunc, false) || !Channel(kFunc, channel, &record, "---Channel err")) {
        return -1;
    }
    // The time-out fields below are changed only while the channel is not listening; otherwise the
    // call ends with code 7.
    if (record->iListening == 1) {
        return VmeApiFail(kFunc, kNotSupported, "---not support");
    }
    // The seconds count only when switching on; when switching off any value is accepted and
    // ignored.
    if (enable != 0 && seconds <= 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (enable != 0) {
        // The silence counters restart only on the change from off to on. Enabling again with
        // another time keeps the silence counted so far.
        if (record->iTimeoutNotify == 0) {
            record->iRtpSilenceTicks = 0;
            record->iRtpSilenceTime = 0;
        }
        record->iTimeoutNotify = 1;
        // Seconds become milliseconds, and the test by division avoids an overflow: 2147483 still
        // gives 2147483000, while 2147484 is held at INT32_MAX.
        record->iPacketTimeout = seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000;
    } else {
        // The counters are cleared here too, so no old silence remains when the notification is
        // off.
        record->iTimeoutNotify = 0;
        record->iRtpSilenceTicks = 0;
        record->iRtpSilenceTime = 0;
        record->iPacketTimeout = kTimeoutOffMs;
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Gives back whole seconds, 5000 ms as 5. When the notification is off it answers 0 and not the
// 1000 ms that the channel record then holds.
int32_t VME_GetPacketTimeoutNotification(int32_t channel, int32_t *enable, uint8_t *seconds)
{
    static const char *const kFunc = "VME_GetPacketTimeoutNotification";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    if (enable == nullptr || seconds == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!Channel(kFunc, channel, &record)) {
        return -1;
    }
    *enable = record->iTimeoutNotify;
    *seconds = record->iTimeoutNotify != 0 ? static_cast<uint8_t>(record->iPacketTimeout / 1000) : 0U;
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StartDumpRtpToFiles(int32_t channel, int32_t kinds)
{
    static const char *const kFunc = "VME_StartDumpRtpToFiles";
    if (!DumpArgsOk(kFunc, channel, kinds)) {
        return -1;
    }
    // The sign was checked before, so the cast cannot turn a negative number into a large set of
    // kinds.
    const uint32_t ret = VME_EngineRun_StartDump(channel, static_cast<uint32_t>(kinds) & kDumpKinds);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_StartDump error!");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Differs from the start in how it ends: a failed stop is logged, but the call still records 0 and
// answers 0.
int32_t VME_StopDumpRtpToFiles(int32_t channel, int32_t kinds)
{
    static const char *const kFunc = "VME_StopDumpRtpToFiles";
    if (!DumpArgsOk(kFunc, channel, kinds)) {
        return -1;
    }
    const uint32_t ret = VME_EngineRun_StopDump(channel, static_cast<uint32_t>(kinds) & kDumpKinds);
    if (ret != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_StopDumpRtpToFiles---VME_EngineRun_StopDump error %u", static_cast<unsigned>(ret));
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetRtpDumpStatus(int32_t channel, uint32_t *kinds)
{
    static const char *const kFunc = "VME_GetRtpDumpStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    if (kinds == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_EngineRun_GetDumpStatus(channel, kinds);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_GetRtpDumpStatus error!");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Writes only the switch in the channel record, with any non-zero value stored as 1. It calls no
// stream function and is accepted whether or not the channel is sending or listening.
int32_t VME_SetDTMFRedundant(int32_t channel, int32_t enable)
{
    static const char *const kFunc = "VME_SetDTMFRedundant";
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiRequireState(kFunc, false) || !Channel(kFunc, channel, &record, ", ChannelHandle INVALID CHANNEL")) {
        return -1;
    }
    record->uiDtmfRedundancy = enable != 0 ? 1U : 0U;
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

/* Callbacks and engine information. */

int32_t VME_RegEncrypt(void *user, VME_LogEncryptCallback callback)
{
    static const char *const kFunc = "VME_RegEncrypt";
    // Accepted only before initialisation begins; starting, ready and stopping are all refused
    // with code 8. The callback itself is not checked for null.
    if (VmeApiState() != VME_STATE_NONE) {
        return VmeApiFail(kFunc, kAlreadyInitialised, "---VME Voice Engine Initializing or Is Initialized!");
    }
    VME_SetEncryptCallback(user, callback);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Can be called in any state, so key log lines can be received before initialisation. Null is
// refused, which means this call cannot take a callback away again.
int32_t VME_RegKeyLogCallback(void *user, VME_KeyLogCallback callback)
{
    static const char *const kFunc = "VME_RegKeyLogCallback";
    if (callback == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_Log_SetKeyLogCallback(user, callback);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_VoiceEngine_ClearDotLog(void)
{
    static const char *const kFunc = "VME_VoiceEngine_ClearDotLog";
    if (VmeApiState() != VME_STATE_READY) {
        return VmeApiFail(kFunc, kAlreadyInitialised, "---VME UnInitialize");
    }
    if (VME_Log_ClearDotLog() != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_VoiceEngine_ClearDotLog failed");
        return -1;
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_RegSeiCallBack(VME_SeiSendCallback send, VME_SeiRecvCallback recv)
{
    static const char *const kFunc = "VME_RegSeiCallBack";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Neither callback is checked, so a null one is passed on as given. The pair belongs to no
    // channel: there is no id to choose one.
    VME_Rtp_SetSeiCallbacks(send, recv);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_UnRegSeiCallBack(void)
{
    static const char *const kFunc = "VME_UnRegSeiCallBack";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Removal is the same call as registration, with null for both directions.
    VME_Rtp_SetSeiCallbacks(nullptr, nullptr);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Works in any state, since telling the state is its purpose. State and count are read one after
// the other, so during a start or stop on another thread they can come from different moments.
// Success leaves the last error unchanged.
int32_t VME_GetCountOfInit(int32_t *state, int32_t *count)
{
    static const char *const kFunc = "VME_GetCountOfInit";
    if (state == nullptr || count == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    *state = VmeApiState();
    *count = VmeApiInitCount();
    return 0;
}

// Ignores its argument and writes nothing to it; the 0 carries no information about the processor.
int32_t VME_GetCPUABI(void *)
{
    VME_API_LOG(VME_LOG_INFO, "VME_GetCPUABI not support");
    return 0;
}

// The arguments only go to the log, and 0 is answered whatever the channel, which is not checked.
int32_t VME_StartVoiceGuide(int32_t channel, int32_t flag, uint32_t delay)
{
    VME_API_LOG(VME_LOG_INFO, "VME_StartVoiceGuide(%d, %d, %u) not support", static_cast<int>(channel),
                static_cast<int>(flag), static_cast<unsigned>(delay));
    return 0;
}

// The type is logged and not kept, so nothing later depends on it.
int32_t VME_SetMediaType(int32_t type)
{
    VME_API_LOG(VME_LOG_INFO, "VME_SetMediaType type %d", static_cast<int>(type));
    return 0;
}

// The record starts with two 32-bit words, and the path follows from byte 8. At least those 8
// bytes must be readable, even when the first word asks for no path.
int32_t VME_VqeSetParamPath(const void *record)
{
    static const char *const kFunc = "VME_VqeSetParamPath";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (record == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Held until the function returns, so neither setting nor releasing the path runs alongside
    // other holders of the playout lock.
    VmeLocks guard {VmeApiPlayoutLock()};
    // The words are copied out because an untyped pointer need not be aligned for a 32-bit read.
    int32_t words[2] = {0, 0};
    (void)VME_memcpy(words, sizeof(words), record, sizeof(words));
    // Only the value 1 hands over the text after the words; with any other first word that text is
    // not looked at and the other call is made instead. Both failures give code 1 and differ only
    // in the log text.
    if (words[0] == kAiPathType) {
        const char *path = static_cast<const char *>(record) + sizeof(words);
        if (VME_Audio_SetVqeAiPath(path) != 0) {
            return VmeApiFail(kFunc, kParamSetError, ", AI PARAM SET ERROR ");
        }
    } else if (VME_Audio_VqeSetParamPath() != 0) {
        return VmeApiFail(kFunc, kParamSetError, ", AI PARAM RELEASE ERROR ");
    }
    return 0;
}

/* Resampler. */

int32_t VME_OpenResample(int32_t inRate, int32_t outRate, void **handle)
{
    static const char *const kFunc = "VME_OpenResample";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (handle == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // On success the caller owns the handle and has to give it back through VME_CloseResample. A
    // failure records the resampler's own result as the last error.
    const int32_t ret = VME_Audio_ResampleCreate(inRate, outRate, handle);
    if (ret != 0) {
        return VmeApiFail(kFunc, static_cast<uint32_t>(ret), ", VME_Audio_ResampleCreate");
    }
    return 0;
}

// No lengths are passed, so they cannot be checked here: the caller must size both buffers to suit
// the rates the handle was opened with.
int32_t VME_ApplyResample(const int16_t *input, int16_t *output, void *handle)
{
    static const char *const kFunc = "VME_ApplyResample";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (input == nullptr || output == nullptr || handle == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    (void)VME_Audio_ResampleApply(input, output, handle);
    return 0;
}

int32_t VME_ReinitResample(void *handle)
{
    if (!VmeApiRequireState("VME_ReinitResample", false)) {
        return -1;
    }
    // A null handle is not an error here: nothing is reset and the answer is 0, whereas applying
    // and closing refuse it.
    if (handle != nullptr) {
        VME_Audio_ResampleReset(handle);
    }
    return 0;
}

int32_t VME_CloseResample(void *handle)
{
    static const char *const kFunc = "VME_CloseResample";
    // Closing needs the ready state like the other resampler calls, so handles have to be closed
    // before the engine is shut down.
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (handle == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // The handle came by value, so the caller's own copy still holds the old address and must not
    // be used again.
    VME_Audio_ResampleDestroy(handle);
    return 0;
}

/* Recording frames. */

int32_t VME_SetRecordingFrameParam(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samples)
{
    static const char *const kFunc = "VME_SetRecordingFrameParam";
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetRecordingFrameParam(%d, %d, %d, %d)", static_cast<int>(sampleRate),
                static_cast<int>(channels), static_cast<int>(mode), static_cast<int>(samples));
    // Done before any state check, so the parameters can be set ahead of initialisation. If they
    // are refused, no channel is touched.
    if (VmeStreamSendSetRecordFrameParam(sampleRate, channels, mode, samples) != 0) {
        return VmeApiFail(kFunc, VME_ERR_NOTINIT, ", param err");
    }
    // With the engine ready, a channel that is already sending is told at once; in any other state
    // the parameters are only stored.
    if (VmeApiState() == VME_STATE_READY) {
        for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
            VME_CHANNEL_STRU *record = nullptr;
            // Ids without a channel fail the lookup and are passed over. The search ends at the
            // lowest id that is sending, whose answer is ignored: with channels 2 and 4 sending,
            // only 2 is told.
            if (VME_EngineRun_GetChannel(&record, id) == 0 && record->iSending == 1) {
                (void)VME_Ops()->pfnStreamSetRecordResample(record->hStream);
                break;
            }
        }
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Allowed in any state. It clears the stored parameters only and, unlike the setter, does not call
// a channel that is sending.
int32_t VME_ClearRecordFrameParam(void)
{
    VmeStreamSendClearRecordFrameParam();
    return 0;
}
