// Media control: the one remote screen-share down stream of a block and
// the view that shows it.
#include <cstring>

#include "control_base/rtc_ext_media_state.h"
#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Keeps the one remote screen share a block can watch and turns it into a down-stream update for
// the media layer. MediaCtrlGetAuxDownStream records user, size and view in the block and reports
// what changed, without sending an update. MediaCtrlGetAuxDownStreamPara reads the same fields, so
// they must be set or cleared before it runs. MediaCtrlRecvAuxStop empties the record and then has
// the down stream started again. Texts that cannot be copied are logged and do not stop the work.
void CopyText(char *dest, size_t size, const char *src, const char *failText)
{
    if (strcpy_s(dest, size, src != nullptr ? src : "") != 0) {
        RTC_LOG_ERR("%s", failText);
    }
}

}  // namespace

extern "C" {

// The caller must set *viewReset to 0 beforehand, as it is written here only to become 1. *out is
// filled only when the call runs to its end; a repeat that changes nothing returns early and
// leaves it alone.
uint32_t MediaCtrlGetAuxDownStream(MediaCtrlCbId id, const MediaCtrlAuxWatch *watch, MediaCtrlDownStream *out,
                                   uint32_t *operation, uint32_t *viewReset)
{
    if (watch == nullptr || out == nullptr || operation == nullptr || viewReset == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetAuxDownStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    *operation = MEDIA_CTRL_AUX_OP_NEW;
    // With remote-data output the application takes the decoded frames
    // itself and no view is kept.
    const bool toApp = RtcExtMediaIsRemoteDataOutEnable() == 1;
    MediaCtrlDownStream &down = block->auxDownStream;
    if (down.inUse != 0) {
        // For a record at 1280x720 in view 7, the same watch again gives NONE, view 8 gives VIEW,
        // and view 7 at 640x360 keeps the NEW set above. With remote-data output the view is
        // ignored and the size alone decides.
        const bool sameSize = down.width == watch->width && down.height == watch->height;
        if (!toApp) {
            if (block->auxView == watch->view && sameSize) {
                *operation = MEDIA_CTRL_AUX_OP_NONE;
                return MEDIA_CTRL_OK;
            }
            if (block->auxView != watch->view) {
                block->auxView = watch->view;
                *operation = MEDIA_CTRL_AUX_OP_VIEW;
            }
        } else if (sameSize) {
            *operation = MEDIA_CTRL_AUX_OP_NONE;
            return MEDIA_CTRL_OK;
        }
        CopyText(down.userId, sizeof(down.userId), watch->userId, "userId copy fail");
        CopyText(down.streamUid, sizeof(down.streamUid), watch->streamUid, "streamId copy fail");
    } else {
        down = MediaCtrlDownStream{};
        down.inUse = 1;
        // A block watches one share at a time, so the first SSRC of the negotiated receive range
        // is enough.
        down.ssrc = block->negotiated.aux.receiveSsrcBegin;
        down.width = watch->width;
        down.height = watch->height;
        // Despite its name this field carries the upper limit of the watch;
        // MediaCtrlGetAuxDownStreamPara passes it on as ulMaxBandwidth.
        down.minBandwidth = watch->maxMbps;
        CopyText(down.userId, sizeof(down.userId), watch->userId, "userId copy fail");
        CopyText(down.roomId, sizeof(down.roomId), block->roomId, "roomId copy fail");
        CopyText(down.streamUid, sizeof(down.streamUid), watch->streamUid, "streamId copy fail");
        if (!toApp) {
            block->auxView = watch->view;
            // Entries 0 to 2 are later read as display mode, rotation and mirroring, so a new
            // watch starts without settings from the previous one.
            block->auxRender[0] = 0;
            block->auxRender[1] = 0;
            block->auxRender[2] = 0;
            block->auxRender[3] = 1;
        }
        if (block->auxCapable == 1) {
            // Does nothing when the local share has already opened the stream, since both
            // directions use the same one.
            const uint32_t ret = MediaCtrlOpenAuxStream(block);
            if (ret != MEDIA_CTRL_OK) {
                return ret;
            }
        }
    }
    if (!toApp) {
        // The view may still be assigned to another stream. Its entry is cleared so that it does
        // not count for two, and *viewReset tells the caller. An index of MEDIA_CTRL_VIEWS or more
        // means there is no such entry.
        const uint32_t index = MediaCtrlGetViewIndexByView(block, watch->view);
        if (index < MEDIA_CTRL_VIEWS) {
            block->views[index] = MediaCtrlViewInfo{};
            RTC_LOG_INF("MediaCtrlGetAuxDownStream! reset downStreanInfo render");
            *viewReset = 1;
        }
    }
    *out = down;
    return MEDIA_CTRL_OK;
}

// On MEDIA_CTRL_OK the caller owns update->param, even when nothing is watched.
uint32_t MediaCtrlGetAuxDownStreamPara(MediaStreamUpdateParam *update, MediaCtrlCbBlock *block)
{
    if (update == nullptr || block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Zeroed memory matters: with no watch the function returns early, and uiStreamNum must then
    // read 0.
    auto *param = static_cast<MediaVideoDownStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaVideoDownStreamParam)));
    if (param == nullptr) {
        RTC_LOG_ERR("pstVideoDownStream memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    update->enMediaStreamDir = MEDIA_STREAM_DIR_DOWN;
    update->enMediaStreamType = MEDIA_STREAM_DATA;
    update->param = param;
    const MediaCtrlDownStream &down = block->auxDownStream;
    if (down.inUse == 0) {
        RTC_LOG_INF("no sub view");
        return MEDIA_CTRL_OK;
    }
    MediaVideoDownStreamInfo &info = param->stDownStream[0];
    param->uiStreamNum = 1;
    info.ulRender = block->auxView;
    info.uiRmtDisplayType = MediaCtrlConvertDisplayMode(block->auxRender[0]);
    info.uiRmtRotateType = block->auxRender[1];
    info.uiRmtMirrorType = block->auxRender[2];
    info.ulLable = down.ssrc;
    info.ulWidth = down.width;
    info.ulHeight = down.height;
    info.bSharpness = 1;
    info.ulMaxBandwidth = down.minBandwidth;
    RTC_LOG_INF("down stream [%u][%u][%u][%u][%u][%u]", info.uiRmtDisplayType, info.uiRmtRotateType,
                info.uiRmtMirrorType, info.ulLable, info.ulWidth, info.ulHeight);
    return MEDIA_CTRL_OK;
}

// A null view pointer gives the same code as an unknown room. When nothing was watched, *view is 0
// and no update is started.
uint32_t MediaCtrlRecvAuxStop(const char *roomId, uint64_t *view)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr || view == nullptr || MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock:%u is null", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    *view = 0;
    if (block->auxDownStream.inUse == 0) {
        return MEDIA_CTRL_OK;
    }
    *view = block->auxView;
    // Cleared before the start below, so that parameters built from the record then list no
    // stream. The view was handed out first and stays valid for the caller even if the start
    // fails.
    block->auxDownStream = MediaCtrlDownStream{};
    const uint32_t ret = MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartDownStream fail");
    }
    return ret;
}

}  // extern "C"
