// Placeholders of the stream operations a joined room's rejoin, answers and
// departing users call, until the media streams are built: no stream
// exists, so there is nothing to close, adapt or drop. The server's up-stream
// selection is kept in the block (with its snapshot) so that later requests
// read what the server chose.
#include "media_ctrl/media_ctrl_later.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlCloseStreamForReJoin(MediaCtrlCbId id)
{
    RTC_LOG_WARN("%s is not built: block %u has no stream to close", __func__, id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return 3;
    }
    block->upStreamCaps = MediaCtrlUpStreamCaps{};
    block->upStreamCapsReported = MediaCtrlUpStreamCaps{};
    return 0;
}

void MediaCtrlSetUpStreamCaps(MediaCtrlCbId id, const MediaCtrlUpStreamCaps *caps, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u keeps the selection only", __func__, id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || caps == nullptr) {
        return;
    }
    block->upStreamCaps = *caps;
    block->upStreamCapsReported = *caps;
}

uint32_t MediaCtrlDownStreamAdaptProc(MediaCtrlCbId id, char **watchText, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u has no down stream to adapt", __func__, id);
    if (watchText != nullptr) {
        *watchText = nullptr;
    }
    return 0;
}

uint32_t MediaCtrlUserLeaveStreamProc(MediaCtrlCbId id, const char *, uint64_t *view, uint64_t *auxView)
{
    RTC_LOG_WARN("%s is not built: block %u has no down stream to drop", __func__, id);
    if (view != nullptr) {
        *view = 0;
    }
    if (auxView != nullptr) {
        *auxView = 0;
    }
    return 0;
}

}  // extern "C"
