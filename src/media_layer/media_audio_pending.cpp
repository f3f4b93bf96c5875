// Placeholders of the audio side (see media_audio_pending.h).
#include "media_layer/media_audio_pending.h"

#include <new>

#include "media_layer/media_log.h"

#define MEDIA_AUDIO_PENDING_NOTE() \
    MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: the audio objects are not built, nothing done", __func__)

namespace {

class PendingAudio final : public IMediaAudio {
public:
    uint32_t RecvPacket(MediaPacketType, const uint8_t *, uint32_t) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t CaptureInput(MediaRawFrame *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t OpenStream(MediaSessionId, const MediaChanParam *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t CloseStream() override { return 0; }
    uint32_t UpdateStream(uint32_t, void *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t UpdateBeforeEncodeCallBack() override { return 0; }
    uint32_t IsStreamClosed() override { return 1; }
    uint32_t SetGlobalCaps(const MediaAudioCaps *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t SetAudioCaps(const MediaAudioCaps *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return 0;
    }
    uint32_t FilePlay(MediaAudioFilePlayParam *) override
    {
        MEDIA_AUDIO_PENDING_NOTE();
        return MEDIA_ERR_NOT_OFFERED;
    }
    uint32_t GetStat(uint32_t, MediaAudioStreamStatList *stats) override
    {
        if (stats != nullptr) {
            stats->iStreamNum = 0;
        }
        return 0;
    }
    void Release() override { delete this; }
};

}  // namespace

IMediaAudio *MediaAudioPending_CreateAudio(MediaSessionId)
{
    return new (std::nothrow) PendingAudio();
}

uint32_t MediaAudioPending_GlobalInit(const MediaAudioGlobalInitParam *)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}

void MediaAudioPending_SetEventCallback(MediaAudioEventFunc) {}

uint32_t MediaAudioPending_Unload(void)
{
    return 0;
}

void MediaAudioPending_SetSendPktCallback(MediaSendPktCallback) {}

uint32_t MediaAudioPending_GetAudioCaps(MediaAudioCapsInfo *)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MediaAudioPending_SetGlobalAudioCaps(const MediaAudioCaps *, uint32_t)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}

uint32_t MediaAudioPending_SetCategoryByVME(uint32_t)
{
    return 0;
}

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

uint32_t MediaAudioPending_SendSEIMsg(const uint8_t *, uint32_t, uint32_t)
{
    MEDIA_AUDIO_PENDING_NOTE();
    return 0;
}

void MediaAudioPending_StopMaxSpokesmanTimer(void) {}

void MediaAudioPending_ProcessMsg(const MediaMsgHeader *header, const uint8_t *, void *)
{
    MEDIA_LOGW(MEDIA_MODULE_AUDIO, "audio message %u dropped: the audio objects are not built",
               header != nullptr ? header->ulMsgID : 0U);
}
