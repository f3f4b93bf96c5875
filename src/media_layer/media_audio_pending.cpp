// Placeholders of the audio side (see media_audio_pending.h).
#include "media_layer/media_audio_pending.h"

#include "media_layer/media_log.h"

// Answers audio calls that have no working implementation, without reading or writing through the
// arguments. Operations whose result a caller would rely on return an error, while settings return
// 0 so that the caller's setup can go on. The log macro uses __func__, so each message names the
// function it is expanded in.
#define MEDIA_AUDIO_PENDING_NOTE() \
    MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: not built yet, nothing done", __func__)

// capsInfo is left unwritten, so the caller must test the result before reading it.
uint32_t MediaAudioPending_GetAudioCaps(MediaAudioCapsInfo *)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

// The 0 means only that the call was accepted; the given capabilities are not stored.
uint32_t MediaAudioPending_SetGlobalAudioCaps(const MediaAudioCaps *, uint32_t)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}

uint32_t MediaAudioPending_SetCategoryByVME(uint32_t)
{
    return 0;
}

// The error tells the caller that no playback was started.
uint32_t MediaAudioPending_FilePlayGlobal(MediaAudioFilePlayParam *)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MediaAudioPending_MicCheckEnable(const MediaAudioMicCheckParam *)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MediaAudioPending_SetRecordingFrameParameters(int32_t, int32_t, int32_t, int32_t)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}

// The data is neither kept nor sent, so the caller may release it at once.
uint32_t MediaAudioPending_SendSEIMsg(const uint8_t *, uint32_t, uint32_t)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}


