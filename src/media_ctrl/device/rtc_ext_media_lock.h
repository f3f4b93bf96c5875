/* The external-media locks: one each for pushed audio, video and
 * screen-share data. A push holds its lock while the frame goes to the
 * media layer; media control takes audio then video while it closes a
 * room's streams, so that no pushed frame reaches a stream being closed.
 * The three are independent of each other. */
#ifndef DODADA_MEDIA_CTRL_RTC_EXT_MEDIA_LOCK_H
#define DODADA_MEDIA_CTRL_RTC_EXT_MEDIA_LOCK_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void RtcExtMediaAudioLock(void);
void RtcExtMediaAudioUnLock(void);
void RtcExtMediaVideoLock(void);
void RtcExtMediaVideoUnLock(void);
void RtcExtMediaDataLock(void);
void RtcExtMediaDataUnLock(void);

DODADA_EXTERN_C_END

#endif
