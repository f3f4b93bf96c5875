/* Media control's stream-change bookkeeping: sees every stream update
 * before the media layer does and tells the registered codec-change
 * listeners which SSRCs the update adds or removes. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_HOOK_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_HOOK_H

#include "dodada/export.h"
#include "media_layer/common/media_update_records.h"

DODADA_EXTERN_C_BEGIN

void MediaCtrlUpdateStreamHook(MediaSessionId sessionId, const MediaStreamUpdateParam *update);

DODADA_EXTERN_C_END

#endif
