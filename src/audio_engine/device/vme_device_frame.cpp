// Frame checks of the device entries, then the engine run's exchange.
#include "audio_engine/device/vme_device_frame.h"

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/vme_ops.h"

namespace {

// Both entries pass through this gate before they touch the engine's operations table, so a
// malformed frame or an early call never reaches it.
bool FrameAcceptable(const VME_AUDIO_FRAME_STRU *frame)
{
    if (frame == nullptr || frame->pData == nullptr || VmeApiState() != VME_STATE_READY) {
        return false;
    }
    int32_t rate = frame->iFrequency;
    bool rateOk = rate == 8000 || rate == 16000 || rate == 44100 || rate == 48000;
    // Ten milliseconds at two bytes a sample is rate / 50 bytes: 48000 Hz needs exactly 960, 44100
    // Hz exactly 882.
    return rateOk && frame->iBytes == rate / 50;
}

}  // namespace

int32_t VME_Device_PutRecordFrame(VME_AUDIO_FRAME_STRU *frame)
{
    if (!FrameAcceptable(frame)) {
        return -1;
    }
    return VME_Ops()->pfnRunPutFrame(frame) == 0 ? 0 : -1;
}

int32_t VME_Device_GetPlayFrame(VME_AUDIO_FRAME_STRU *frame)
{
    if (!FrameAcceptable(frame)) {
        return -1;
    }
    return VME_Ops()->pfnRunGetFrame(frame) == 0 ? 0 : -1;
}
