// The DTMF and playout-position entries of the operations table over the
// stream object: the public records are translated into the send stream's
// own (16-bit tone settings, telephone-event request).
#include "audio_engine/api/vme_api_stream_ops.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/stream/vme_stream.h"

namespace {

VME_STREAM_SEND_STRU *Base(VME_HANDLE handle)
{
    auto *s = static_cast<VME_STREAM_STRU *>(handle);
    return s != nullptr ? s->pstBase : nullptr;
}

// A public value that does not fit the stream's 16-bit field is out of
// range: it becomes 0, which the stream's check refuses.
uint16_t Narrow(int32_t value)
{
    return value >= 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0U;
}

}  // namespace

uint32_t VME_Stream_OpsDtmfSend(VME_HANDLE stream, int32_t mode, uint32_t digit)
{
    return VME_Stream_DtmfSend(static_cast<VME_STREAM_STRU *>(stream), mode, digit);
}

uint32_t VME_Stream_OpsSetToneParams(VME_HANDLE stream, const VME_DTMF_PARAMS_STRU *params)
{
    if (params == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    const VME_DTMF_SETTINGS_STRU settings {Narrow(params->iTimeOn), Narrow(params->iTimeOff), Narrow(params->iLevel)};
    return VME_StreamSend_SetToneParams(Base(stream), &settings);
}

uint32_t VME_Stream_OpsGetToneParams(VME_HANDLE stream, VME_DTMF_PARAMS_STRU *params)
{
    VME_DTMF_SETTINGS_STRU settings {};
    const uint32_t ret = VME_StreamSend_GetToneParams(Base(stream), &settings);
    if (ret == 0 && params != nullptr) {
        *params = VME_DTMF_PARAMS_STRU {settings.toneMs, settings.pauseMs, settings.level};
    }
    return ret;
}

uint32_t VME_Stream_OpsSetEventParams(VME_HANDLE stream, const VME_2833_PARAMS_STRU *params)
{
    if (params == nullptr || params->iTimeOn < 0 || params->iLevel < 0) {
        return VME_STREAM_ERR_PARAM;
    }
    const VME_TEL_EVENT_REQ_STRU request {static_cast<uint32_t>(params->iTimeOn), static_cast<uint32_t>(params->iLevel)};
    return VME_StreamSend_SetEventParams(Base(stream), &request);
}

uint32_t VME_Stream_OpsGetEventParams(VME_HANDLE stream, VME_2833_PARAMS_STRU *params)
{
    VME_STREAM_SEND_STRU *send = Base(stream);
    if (send == nullptr || params == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    VmeLockGuard guard(send->hEncLock);
    params->iTimeOn = static_cast<int32_t>(send->stEventParams.uiDurationMs);
    params->iLevel = static_cast<int32_t>(send->stEventParams.uiVolume);
    return 0;
}

uint32_t VME_Stream_OpsSetEventPt(VME_HANDLE stream, uint32_t payloadType)
{
    return VME_Stream_Set2833Pt(static_cast<VME_STREAM_STRU *>(stream), payloadType);
}

uint32_t VME_Stream_OpsGetPlayoutTimestamp(VME_HANDLE stream, uint32_t now, VME_PLAYOUT_TS_STRU *out)
{
    return VME_Stream_GetPlayoutTimestamp(static_cast<VME_STREAM_STRU *>(stream), now, out);
}
