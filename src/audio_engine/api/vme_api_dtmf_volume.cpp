// DTMF, conference status, mute and volume scales of a channel: DTMF goes
// to the channel's send stream, the other settings to the conference mixer.
#include "audio_engine/api/vme_api_dtmf_volume.h"

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Calls that take longer than this log their duration.
constexpr uint32_t kSlowCallMs = 500;

// Both ends are allowed. A NaN fails both comparisons and is refused like any other value out of
// range.
bool ScaleInRange(float level)
{
    return level >= 0.0f && level <= VME_VOLUME_SCALE_MAX;
}

// The id check alone, for the mute and volume calls.
bool ChannelIdOnly(const char *func, int32_t channel)
{
    // No channel record is fetched, which is enough for mixer settings that are addressed by
    // channel number. VmeApiChannel is used where the record or its stream handle is needed.
    if (VME_CheckChID(channel) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
        return false;
    }
    return true;
}

// Initialisation, record and channel checks around a stream call that
// takes the record; logFirst sees the record before the channel check.
template <typename Record, typename Log, typename Op>
int32_t StreamRecordCall(const char *func, int32_t channel, Record *params, Log logFirst, Op op, const char *failure)
{
    // The four calls for DTMF and 2833 parameters run through here and differ in the stream
    // operation, the log step and the failure text. The operation is one of the engine's function
    // pointers, taking the stream handle and the parameter record.
    if (!VmeApiRequireState(func, false)) {
        return -1;
    }
    // Has to come before logFirst, which reads the record through a reference.
    if (params == nullptr) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Logged ahead of the channel lookup, so the values of a call on a wrong channel still appear.
    logFirst(*params);
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(func, channel, &record)) {
        return -1;
    }
    const uint32_t ret = op(record->hStream, params);
    if (ret != 0) {
        return VmeApiFail(func, ret, failure);
    }
    // Leaves the last error to the caller: the setters finish with VmeApiDone, while the getters
    // first log the values they read and then clear the error themselves.
    return 0;
}

// Used by the getters. Before the stream call their record holds whatever the caller left in it,
// so there is nothing worth logging yet.
template <typename Record>
void NoLog(const Record &)
{
}

}  // namespace

// Logs the arguments before any check, so refused calls leave a trace too. The status is reduced
// to 0 or 1 for the mixer, so a status of 5 arrives as 1.
int32_t VME_SetConferenceStatus(int32_t channel, int32_t status)
{
    static const char *const kFunc = "VME_SetConferenceStatus";
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetConferenceStatus(iChannel = %d, iEnable = %d)", static_cast<int>(channel),
                static_cast<int>(status));
    VME_CHANNEL_STRU *record = nullptr;
    // The state is tested first, and the short circuit skips the channel lookup when that fails,
    // so the last error names the state and not the channel.
    if (!VmeApiRequireState(kFunc, false) || !VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const uint32_t ret = VME_Conf_SetConferenceStatus(channel, status != 0 ? 1U : 0U);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_SetConferenceStatus");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetConferenceStatus(int32_t channel, int32_t *status)
{
    static const char *const kFunc = "VME_GetConferenceStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (status == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // The mixer writes into a local, so *status stays unchanged when the read fails.
    uint32_t mode = 0;
    const uint32_t ret = VME_Conf_GetConferenceStatus(channel, &mode);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_GetConferenceStatus");
    }
    *status = static_cast<int32_t>(mode);
    VME_API_LOG(VME_LOG_INFO, "<-- VME_GetConferenceStatus(piEnable = %d)", static_cast<int>(*status));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Sets the number on the send stream first and then remembers it in the channel record, where the
// codec calls look it up.
int32_t VME_SetDTMFPayloadType(int32_t channel, int32_t payloadType)
{
    static const char *const kFunc = "VME_SetDTMFPayloadType";
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetDTMFPayloadType(iChannel = %d, iPayloadType = %d)", static_cast<int>(channel),
                static_cast<int>(payloadType));
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiRequireState(kFunc, false) || !VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const uint32_t ret = VME_Ops()->pfnStreamSetEventPt(record->hStream, static_cast<uint32_t>(payloadType));
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_Set2833Pt");
    }
    // Stored only after the stream has accepted it. VME_SetSendCodec, VME_SetRecvPayloadType and
    // VME_SetRedundancyPT compare against this copy to keep their numbers clear of it, so a value
    // the stream refused must not get in.
    record->uiDtmfPayloadType = static_cast<uint32_t>(payloadType);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Queues a digit on the channel's send stream and then may play it locally. Only the first part
// decides the result: a failed queueing returns -1 and plays nothing.
int32_t VME_SendDTMF(int32_t channel, uint32_t digit, uint32_t mode)
{
    static const char *const kFunc = "VME_SendDTMF";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // DTMF has sixteen signals, numbered 0 to 15. Both arguments are unsigned, so the upper bounds
    // are enough.
    if (digit > 15 || mode > VME_DTMF_EVENT) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // The digit goes out with the channel's own media, so a channel that has not started sending
    // is refused with a status error.
    if (record->iSending != 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---This Channel is NOT Sending");
    }
    VME_API_LOG(VME_LOG_INFO, "--> VME_SendDTMF(iChannel = %d, dtmfMode = %d)", static_cast<int>(channel),
                static_cast<int>(mode));
    const uint32_t ret = VME_Ops()->pfnStreamDtmfSend(record->hStream, static_cast<int32_t>(mode), digit);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_DtmfSend");
    }
    // The digit is heard locally too when local tones are on; it is queued
    // for sending whatever the tone's fate.
    const uint32_t tone = VME_Conf_PlayDTMFToneIfEnabled(digit);
    // A tone that cannot be played is logged as an error but does not change the answer, since the
    // digit has already been accepted for sending. Returning -1 here could make a caller send it
    // twice.
    if (tone != 0) {
        VME_API_LOG(VME_LOG_ERROR, "!!<--Error occur (%x): VME_SendDTMF---StreamPlayDTMF", tone);
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Takes no channel: the switch belongs to the mixer and applies to the digits of all channels.
// VME_SendDTMF meets it through VME_Conf_PlayDTMFToneIfEnabled. The value is passed on as given,
// without being reduced to 0 or 1.
int32_t VME_EnableLocalDTMFTone(int32_t enable)
{
    static const char *const kFunc = "VME_EnableLocalDTMFTone";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_Conf_SetDTMFToneEnable(enable);
    VME_API_LOG(VME_LOG_INFO, "--> VME_EnableLocalDTMFTone(%d)", static_cast<int>(enable));
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetDTMFParams(int32_t channel, const VME_DTMF_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_SetDTMFParams";
    // Captures the channel because StreamRecordCall hands the log step nothing but the record.
    const auto log = [channel](const VME_DTMF_PARAMS_STRU &p) {
        VME_API_LOG(VME_LOG_INFO, "--> (iChannel = %d, iLevel = %d,iTimeOff = %d,iTimeOn = %d)",
                    static_cast<int>(channel), static_cast<int>(p.iLevel), static_cast<int>(p.iTimeOff),
                    static_cast<int>(p.iTimeOn));
    };
    if (StreamRecordCall(kFunc, channel, params, log, VME_Ops()->pfnStreamSetToneParams,
                         "---VME_Stream_SetDTMFParams") != 0) {
        return -1;
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetDTMFParams(int32_t channel, VME_DTMF_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_GetDTMFParams";
    if (StreamRecordCall(kFunc, channel, params, NoLog<VME_DTMF_PARAMS_STRU>, VME_Ops()->pfnStreamGetToneParams,
                         "---VME_Stream_GetDTMFParams") != 0) {
        return -1;
    }
    // The values exist only after the stream call, so they are logged here and not through the
    // helper's log step. The helper has already refused a null record.
    VME_API_LOG(VME_LOG_INFO, "<-- VME_GetDTMFParams(iLevel = %d,iTimeOff = %d,iTimeOn = %d)",
                static_cast<int>(params->iLevel), static_cast<int>(params->iTimeOff), static_cast<int>(params->iTimeOn));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Settings for telephone events sent as RTP packets, kept apart from the tone settings of
// VME_SetDTMFParams. The log shows a level and an on time, with no off time.
int32_t VME_Set2833Params(int32_t channel, const VME_2833_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_Set2833Params";
    const auto log = [channel](const VME_2833_PARAMS_STRU &p) {
        VME_API_LOG(VME_LOG_INFO, "-->(iChannel = %d, iLevel = %d,iTimeOn = %d)", static_cast<int>(channel),
                    static_cast<int>(p.iLevel), static_cast<int>(p.iTimeOn));
    };
    if (StreamRecordCall(kFunc, channel, params, log, VME_Ops()->pfnStreamSetEventParams,
                         "---VME_Stream_Set2833Params") != 0) {
        return -1;
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Mirrors VME_GetDTMFParams: no log on the way in, then the values the stream has filled.
int32_t VME_Get2833Params(int32_t channel, VME_2833_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_Get2833Params";
    if (StreamRecordCall(kFunc, channel, params, NoLog<VME_2833_PARAMS_STRU>, VME_Ops()->pfnStreamGetEventParams,
                         "---VME_Stream_Get833Params") != 0) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_Get2833Params(iLevel = %d,iOntime = %d)", static_cast<int>(params->iLevel),
                static_cast<int>(params->iTimeOn));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Needs a valid channel id but no channel record. The mixer's answer is dropped, so the call
// reports success once the state and id checks have passed. Any non-zero value mutes.
int32_t VME_SetChannelMute(int32_t channel, int32_t mute)
{
    static const char *const kFunc = "VME_SetChannelMute";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_SetChannelMute(iChannel = %d, iMute = %d)", static_cast<int>(channel),
                static_cast<int>(mute));
    if (!VmeApiRequireState(kFunc, false) || !ChannelIdOnly(kFunc, channel)) {
        return -1;
    }
    (void)VME_Conf_SetChannelMute(channel, mute != 0 ? 1U : 0U);
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}

int32_t VME_GetChannelMute(int32_t channel, int32_t *mute)
{
    static const char *const kFunc = "VME_GetChannelMute";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_GetChannelMute(iChannel = %d)", static_cast<int>(channel));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mute == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!ChannelIdOnly(kFunc, channel)) {
        return -1;
    }
    // Starts at 0 and the mixer's result is not looked at, so a lookup that writes nothing is
    // reported as not muted.
    uint32_t value = 0;
    (void)VME_Conf_GetChannelMute(channel, &value);
    *mute = value != 0 ? 1 : 0;
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}

int32_t VME_SetChannelOutputVolumeScale(int32_t channel, float level)
{
    static const char *const kFunc = "VME_SetChannelOutputVolumeScale";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_SetChannelOutputVolumeScale(iChannel = %d, fLevel = %f)",
                static_cast<int>(channel), static_cast<double>(level));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Tested before the channel id, so a call with both wrong reports the invalid parameter.
    // Values out of range are refused, not clamped to the nearest limit.
    if (!ScaleInRange(level)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!ChannelIdOnly(kFunc, channel)) {
        return -1;
    }
    // The mixer may still refuse a call that passed the id check, and its code then becomes the
    // last error.
    const uint32_t ret = VME_Conf_SetOutputVolumeScale(channel, level);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_SetOutputVolumeScale");
    }
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}

// The mixer writes straight into the caller's float, which is read back for the log line only
// after success.
int32_t VME_GetChannelOutputVolumeScale(int32_t channel, float *level)
{
    static const char *const kFunc = "VME_GetChannelOutputVolumeScale";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_GetChannelOutputVolumeScale(iChannel = %d)", static_cast<int>(channel));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (level == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!ChannelIdOnly(kFunc, channel)) {
        return -1;
    }
    const uint32_t ret = VME_Conf_GetOutputVolumeScale(channel, level);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_GetOutputVolumeScale");
    }
    VME_API_LOG(VME_LOG_KEY_API, "<-- VME_Conf_GetDownFrameVolumeScale(pfLevel = %f)", static_cast<double>(*level));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Stricter than the output scale: this one looks the channel up through VmeApiChannel, where the
// output scale checks the id alone.
int32_t VME_SetChannelInputVolumeScale(int32_t channel, float level)
{
    static const char *const kFunc = "VME_SetChannelInputVolumeScale";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_SetChannelInputVolumeScale(iChannel = %d, fLevel = %f)",
                static_cast<int>(channel), static_cast<double>(level));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ScaleInRange(level)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Fetched just to prove that the channel can be used. The mixer is then addressed by number
    // and the record is not touched again.
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const uint32_t ret = VME_Conf_SetInputVolumeScale(channel, level);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_SetInputVolumeScale");
    }
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}

int32_t VME_GetChannelInputVolumeScale(int32_t channel, float *level)
{
    static const char *const kFunc = "VME_GetChannelInputVolumeScale";
    // Taken before the checks, so the measured time includes the state check and the channel
    // lookup as well as the mixer's read.
    const uint32_t start = VME_OS_GetTickCount();
    VME_API_LOG(VME_LOG_DEBUG, "--> VME_GetChannelInputVolumeScale(iChannel = %d)", static_cast<int>(channel));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (level == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const uint32_t ret = VME_Conf_GetInputVolumeScale(channel, level);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_GetInputVolumeScale");
    }
    // Unsigned subtraction gives the right duration across a wrap of the tick count: a start of
    // 4294967290 and an end of 10 give 16 ms.
    const uint32_t cost = VME_OS_GetTickCount() - start;
    // Exactly 500 ms stays silent and 501 ms is logged. Calls that failed earlier have already
    // returned, so slow failures are not reported here.
    if (cost > kSlowCallMs) {
        VME_API_LOG(VME_LOG_INFO, "<-- VME_GetChannelInputVolumeScale(pfLevel = %f) , costTime %dms",
                    static_cast<double>(*level), static_cast<int>(cost));
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}
