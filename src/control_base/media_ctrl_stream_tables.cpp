// Media control: the SSRC tests of the down-stream tables.
#include "control_base/media_ctrl_stream_tables.h"

extern "C" {

uint32_t MediaCtrlIsVideoDownStreamSsrc(const MediaCtrlDownStream *downStreams, uint32_t ssrc)
{
    for (uint32_t i = 0; downStreams != nullptr && i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        if (downStreams[i].inUse != 0 && downStreams[i].ssrc == ssrc) {
            return 1;
        }
    }
    return 0;
}

uint32_t MediaCtrlIsAudioDownStreamSsrc(const MediaCtrlAudioDownStream *audioDownStreams, uint32_t ssrc)
{
    for (uint32_t i = 0; audioDownStreams != nullptr && i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        if (audioDownStreams[i].inUse != 0 && audioDownStreams[i].ssrc == ssrc) {
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
