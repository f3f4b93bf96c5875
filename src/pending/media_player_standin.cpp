// Stand-ins for the audio-file player's mixing entry points until the
// player lands: no player exists, so nothing is mixed, no frame is filled
// with silence and every player reads as stopped.
#include <stdint.h>

#include "media_layer/media_event_records.h"

extern "C" {

int32_t GetPlayerCurrentState(int32_t id)
{
    (void)id;
    return 0;
}

int32_t MediaPlayerAudioMixing(int32_t direction, MediaAudioFrame *frame)
{
    (void)direction, (void)frame;
    return 0;
}

int32_t FillMuteData(int32_t direction, MediaAudioFrame *frame)
{
    (void)direction, (void)frame;
    return 0;
}

}  // extern "C"
