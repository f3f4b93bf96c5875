// The audio side's table.
#include "media_layer/common/media_utils.h"

#include "media_layer/audio/media_audio.h"
#include "media_layer/session/media_audio_member.h"
#include "media_layer/audio_settings/media_audio_caps_report.h"
#include "media_layer/audio/media_audio_sei.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "support/rtc_hook_table.h"

namespace {

// The audio objects and the process-wide audio state, settings,
// capability report, file play and SEI messages.
constexpr MediaAudioOps g_defaultOps = {
    &RTCAudioCreate,
    &RTCAudioGlobalInit,
    &RTCAudioSetEventCallback,
    &RTCUnloadAudio,
    &RTCAudioSetSendPktCallback,
    &RTCAudioGetAudioCaps,
    &RTCAudioSetGlobalAudioCaps,
    &RTCAudioSetCategoryByVME,
    &RTCAudioFilePlayGlobal,
    &RTCAudioMicCheckEnable,
    &SetRecordingAudioFrameParameters,
    &RTCAudioSendAudioSEIMsg,
    &StopMaxSpokesmanTimer,
    &RTCAudioProcessMsg,
};

// constinit makes the compiler reject any run-time initialisation, so the slot is already set up
// from g_defaultOps when static constructors in other files run.
constinit rtc_service::HookTable<MediaAudioOps> g_slot(g_defaultOps);

}  // namespace

// Asks the slot anew on each call; nothing is cached here, so callers should fetch the table when
// they need it rather than keep the pointer across a MediaAudioSetOps.
const MediaAudioOps *MediaAudio(void)
{
    return g_slot.Get();
}

const MediaAudioOps *MediaAudioDefault(void)
{
    return g_slot.BuiltIn();
}

// Changes the table for the whole process, not for one session.
void MediaAudioSetOps(const MediaAudioOps *ops)
{
    g_slot.Install(ops);
}
