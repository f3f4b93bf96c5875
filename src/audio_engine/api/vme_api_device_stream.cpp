// The device stream the engine makes for its channels, recordings and file
// plays, and the voice processor that follows from what the platform gives.
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/hub/vme_audio.h"

uint32_t VmeApiCreateDeviceStream(int32_t direction)
{
    const VME_AUDDEV_STREAM_PARAM_STRU *asked = VME_AudDev_SetDefaultCaps(1, VME_AUDDEV_DIR_BOTH);
    const uint32_t ret = VME_AudDev_CreateStream(direction, asked);
    if (ret != 0) {
        return ret;
    }
    // The platform's answer comes from the capture stream (a stream of
    // both directions is one); a stream that cannot say gives none.
    VME_AUDDEV_STREAM_STRU *stream = VME_AudDev_CaptureStream();
    int32_t platform = 0;
    if (stream == nullptr || stream->ops == nullptr || stream->ops->stream_get_cap == nullptr ||
        stream->ops->stream_get_cap(stream, VME_AUDDEV_CAP_VOICE_PROCESSING, &platform) != 0) {
        platform = 0;
    }
    const bool wanted = (asked->uiFlags & VME_AUDDEV_FLAG_VOICE_UNIT) != 0 && asked->ucVoiceProcessing != 0;
    VME_Audio_FollowPlatformVoiceProcessing(wanted ? 1 : 0, platform != 0 ? 1 : 0);
    return 0;
}
