// Media control: the bounded wait for a closing stream.
#include "media_ctrl/session/media_ctrl_wait.h"

#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

extern "C" uint32_t MediaCtrlWaitStreamClosed(MediaSessionId sessionId, MediaStreamType mediaType)
{
    const uint32_t start = KAVO_GetUpTimeMs();
    while (MEDIA_IsStreamClosed_Caller(sessionId, mediaType) != 1) {
        if (KAVO_GetUpTimeMs() - start >= MEDIA_CTRL_CLOSE_WAIT_MS) {
            RTC_LOG_ERR("stream of session %u, media type %u not closed after %u ms, going on", sessionId, mediaType,
                        MEDIA_CTRL_CLOSE_WAIT_MS);
            return 1;
        }
        (void)MEDIA_CTRL_CALL(KAVO_SleepMs)(MEDIA_CTRL_CLOSE_POLL_MS);
    }
    return 0;
}
