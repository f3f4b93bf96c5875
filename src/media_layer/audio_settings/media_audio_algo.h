/* PCM helpers for media control's audio file player: mixing one 16-bit mono
 * frame into another and down-mixing an interleaved frame to mono. Both
 * return 0 or 0xFFFFFFFF and refuse frames whose lengths do not fit their
 * buffers. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_ALGO_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_ALGO_H

#include "media_layer/common/media_event_records.h"

/* Mixes source into destination in place; afterwards the destination holds
 * the source's length (samples past the shorter frame are the longer
 * frame's, copied). */
uint32_t Audio_AudioMix(const MediaAudioFrame *source, MediaAudioFrame *destination);
/* Averages each interleaved sample group of source into destination. */
uint32_t Audio_MultiToMono(const MediaAudioFrame *source, MediaAudioFrame *destination);
/* One mixed sample: same signs are squeezed into the 16-bit range,
 * opposite signs add plainly. */
int16_t Audio_MixSample(int16_t destination, int16_t source);

#endif
