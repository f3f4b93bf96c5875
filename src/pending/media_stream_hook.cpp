// Placeholder of media control's stream-change bookkeeping until the media
// session and stream control is built: no codec-change listener exists yet,
// so there is no one to tell.
#include "media_ctrl/media_ctrl_stream_hook.h"

extern "C" {

void MediaCtrlUpdateStreamHook(MediaSessionId, const MediaStreamUpdateParam *)
{
}

}  // extern "C"
