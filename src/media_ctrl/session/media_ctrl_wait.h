/* Media control: the bounded wait for a stream the media layer closes on
 * its own thread. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_WAIT_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_WAIT_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_layer/common/media_types.h"

/* How long a close is waited for, and the poll interval. */
#define MEDIA_CTRL_CLOSE_WAIT_MS 2000U
#define MEDIA_CTRL_CLOSE_POLL_MS 10U

DODADA_EXTERN_C_BEGIN

/* Polls the closed-query until the stream is closed or the wait runs out
 * (logged); 0 when closed, 1 when it gave up. */
uint32_t MediaCtrlWaitStreamClosed(MediaSessionId sessionId, MediaStreamType mediaType);

DODADA_EXTERN_C_END

#endif
