/* The media layer's own audio file player, used for audio mixing when the
 * default media player is not available. Results: 0 success, 1 the media
 * layer refused, 3 the file name does not fit (255 characters at most). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_FILE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_FILE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* playMode non-zero: play type 1; the media layer's play index is written
 * to *playIndex. */
uint32_t MediaCtrlStartAudioFile(const char *fileName, uint32_t playMode, uint32_t cycle, int32_t *playIndex);
uint32_t MediaCtrlStopAudioFile(int32_t playIndex);
uint32_t MediaCtrlPauseAudioFile(int32_t playIndex);
uint32_t MediaCtrlResumeAudioFile(int32_t playIndex);

DODADA_EXTERN_C_END

#endif
