// Media control: the release of a control block when its room is left.
#include "media_ctrl/session/media_ctrl_cb_release.h"

#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "support/rtc_log.h"

extern "C" void MediaCtrlReleaseCbProc(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetIsPreview Get block fail");
        return;
    }
    if (block->previewOn != 0) {
        // The session word is read atomically, as the table's session-id
        // look-ups on other threads read it.
        const uint32_t sessionId = __atomic_load_n(&block->mediaSessionId, __ATOMIC_ACQUIRE);
        (void)MediaCtrlCbDestroy(id);
        MediaCtrlCbReset(block);
        MediaCtrlCbSetSessionId(block, sessionId);
        block->previewOn = 1;
        block->captureOn = 1;
        RTC_LOG_INF("MediaCtrlReleaseCbProc preview is open");
        return;
    }
    MediaCtrlReleaseLocalView(0);
    (void)MediaCtrlCbDestroy(id);
}
