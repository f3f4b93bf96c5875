// Media control: the set-all rebuilds of the watched video streams as the
// statistics ask for them: the table rebuilt from the same requests (users
// keep their SSRCs) and the streams in use handed out for their start
// records, without a restart or a watch JSON.
#include <cstring>

#include "media_ctrl/stream/media_ctrl_by_room.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "media_ctrl/stream/media_ctrl_watch.h"

namespace {

uint32_t RebuildAndCopy(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests, bool batch,
                        MediaCtrlDownStream *videos, MediaCtrlDownStream *aux)
{
    if (videos == nullptr || (count != 0 && requests == nullptr)) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = media_ctrl::UsableRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    const uint32_t ret = batch ? MediaCtrlGetAllDownStreamForBatch(id, count, requests)
                               : MediaCtrlGetAllDownStream(id, count, requests);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    memset(videos, 0, sizeof(MediaCtrlDownStream) * MEDIA_CTRL_DOWN_STREAMS);
    uint32_t n = 0;
    for (const MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse != 0) {
            videos[n++] = entry;
        }
    }
    if (aux != nullptr) {
        *aux = block->auxDownStream;
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetAllRemoteViewAdapt(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests,
                                        MediaCtrlDownStream *videos, MediaCtrlDownStream *aux)
{
    if (aux == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    return RebuildAndCopy(roomId, count, requests, false, videos, aux);
}

uint32_t MediaCtrlSetAllRemoteViewForBatchAdapt(const char *roomId, uint32_t count,
                                                const MediaCtrlWatchViewInfo *requests, MediaCtrlDownStream *videos)
{
    return RebuildAndCopy(roomId, count, requests, true, videos, nullptr);
}

}  // extern "C"
