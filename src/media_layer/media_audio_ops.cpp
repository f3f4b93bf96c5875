// The audio side's table.
#include "media_layer/media_utils.h"

#include "media_layer/media_audio.h"
#include "media_layer/media_audio_member.h"
#include "media_layer/media_audio_pending.h"

namespace {

// The audio objects and the process-wide audio state; the settings,
// capability, file-play, SEI and recording-frame entries are still
// placeholders.
constexpr MediaAudioOps g_defaultOps = {
    &RTCAudioCreate,
    &RTCAudioGlobalInit,
    &RTCAudioSetEventCallback,
    &RTCUnloadAudio,
    &RTCAudioSetSendPktCallback,
    &MediaAudioPending_GetAudioCaps,
    &MediaAudioPending_SetGlobalAudioCaps,
    &MediaAudioPending_SetCategoryByVME,
    &MediaAudioPending_FilePlayGlobal,
    &MediaAudioPending_MicCheckEnable,
    &MediaAudioPending_SetRecordingFrameParameters,
    &MediaAudioPending_SendSEIMsg,
    &StopMaxSpokesmanTimer,
    &RTCAudioProcessMsg,
};

// constinit makes the build fail if the slot ever needs run-time initialisation. It is thus ready
// before dynamic initialisers in other source files run, whatever their order.
constinit MediaOpsSlot<MediaAudioOps> g_slot(g_defaultOps);

// Handed to the slot as a callback because only this file knows the fields of the audio table.
void Merge(MediaAudioOps &into, const MediaAudioOps &given, const MediaAudioOps &builtIn)
{
// Resolves one field by itself, so a given table may replace some entries and leave others.
#define MEDIA_AUDIO_OPS_MERGE(type, name, params) into.name = MediaPickEntry(given.name, builtIn.name);
    // Expanding the whole list means a newly listed entry is merged without a change here.
    MEDIA_AUDIO_OPS_LIST(MEDIA_AUDIO_OPS_MERGE)
#undef MEDIA_AUDIO_OPS_MERGE
}

}  // namespace

const MediaAudioOps *MediaAudio(void)
{
    return g_slot.Get();
}

const MediaAudioOps *MediaAudioDefault(void)
{
    return g_slot.BuiltIn();
}

// A null ops is passed on as it is; the slot deals with it, not this function.
void MediaAudioSetOps(const MediaAudioOps *ops)
{
    g_slot.Install(ops, &Merge);
}
