// Media control: stream restarts after join and renegotiation, the default
// down stream, the preview stop and remote render settings.
#include "media_ctrl/session/media_ctrl_restart.h"

#include <cstdlib>
#include <cstring>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

uint32_t SetEncoding(MediaCtrlCbBlock *block, uint32_t on)
{
    const uint32_t ret = MEDIA_AudioEnableEncoding_Caller(block->mediaSessionId, on);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_AudioEnableEncoding fail");
    }
    block->stream.isAudioSending = on;
    return ret;
}

// The four render settings of a view, by mode number.
struct RenderSettings {
    uint32_t *rotation;
    uint32_t *displayMode;
    uint32_t *mirror;
    uint32_t *orientation;
};

// Stores a render value (both cases logged). False when nothing is to be
// sent: *ret is then 1 for a bad mode number, else 0 (unchanged).
bool ApplyRender(uint32_t mode, RenderSettings settings, uint32_t value, uint32_t *ret)
{
    static const char *const kSame[] = {"rotation:%d not change", "displaymode:%d not change",
                                        "enableMirror:%u not change", "orientation:%d not change"};
    static const char *const kNew[] = {"rotation:%d", "displaymode:%d", "mirror:%u", "orientation:%d"};
    uint32_t *const all[] = {settings.rotation, settings.displayMode, settings.mirror, settings.orientation};
    *ret = MEDIA_CTRL_OK;
    if (mode > MEDIA_CTRL_RENDER_ORIENTATION) {
        RTC_LOG_ERR("mode:%d error", static_cast<int>(mode));
        *ret = MEDIA_CTRL_ERR_GENERAL;
        return false;
    }
    if (*all[mode] == value) {
        RTC_LOG_INF(kSame[mode], value);
        return false;
    }
    *all[mode] = value;
    RTC_LOG_INF(kNew[mode], value);
    return true;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlIsAnyBlockAudioSending(void)
{
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block != nullptr && block->stream.isAudioSending != 0) {
            return 1;
        }
    }
    return 0;
}

uint32_t MediaCtrlStartInitStream(MediaCtrlCbId id, uint32_t isAudioSending)
{
    RTC_LOG_INF("Call MediaCtrlStartInitStream");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF("hasDefaultStream:%u, isAudioSending:%u", block->defaultStreamSet, isAudioSending);
    if (MediaCtrlIsAnyBlockAudioSending() == 0) {
        (void)MEDIA_AudioEnableEncoding_Caller(block->mediaSessionId, isAudioSending != 0 ? 1U : 0U);
    }
    block->stream.isAudioSending = isAudioSending;
    uint32_t ret = MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_AUDIO);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    if (block->videoOpen != 0) {
        ret = MediaCtrlStartDefaultDownStream(id);
    }
    return ret;
}

uint32_t MediaCtrlStartDefaultDownStream(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->defaultStreamSet == 0) {
        return MEDIA_CTRL_OK;
    }
    auto *param = static_cast<MediaVideoDownStreamParam *>(KAVO_MALLOC_ZERO(sizeof(MediaVideoDownStreamParam)));
    if (param == nullptr) {
        RTC_LOG_ERR("pstVideoDownStream memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    const MediaCtrlDefaultDownStream &entry = block->defaultDownStream;
    if (entry.ssrc != 0) {
        MediaVideoDownStreamInfo &stream = param->stDownStream[param->uiStreamNum++];
        stream.ulLable = entry.ssrc;
        stream.ulWidth = entry.width;
        stream.ulHeight = entry.height;
        stream.bSharpness = 1;
        RTC_LOG_INF("default down stream [%u][%u][%u]", entry.ssrc, static_cast<uint32_t>(entry.width),
                    static_cast<uint32_t>(entry.height));
    }
    (void)MediaCtrlRemoteStreamStatusNotify(block->mediaSessionId, MEDIA_STREAM_VIDEO, entry.ssrc, 1);
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, param};
    if (MEDIA_UpdateStream_Caller(block->mediaSessionId, &update) != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
    }
    MediaCtrlDownStreamTableLock();
    MediaCtrlSyncDownStreamBySsrc(param, block->downStreams);
    MediaCtrlDownStreamTableUnlock();
    KAVO_FREE(param);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlDownStreamAdaptProc(MediaCtrlCbId id, char **watchJson, uint32_t renewAll)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || watchJson == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->videoOpen == 0) {
        return MEDIA_CTRL_OK;
    }
    bool changed = false;
    MediaCtrlDownStreamTableLock();
    for (MediaCtrlDownStream &entry : block->downStreams) {
        if (entry.inUse != 0 && (renewAll != 0 || entry.ssrc == 0)) {
            // Freed first so that the entry's own SSRC does not block it.
            entry.ssrc = 0;
            const uint32_t ssrc = MediaCtrlGetSsrc(block, entry.userId);
            entry.ssrc = ssrc == MEDIA_CTRL_SSRC_NONE ? 0U : ssrc;
            changed = true;
        }
    }
    MediaCtrlDownStreamTableUnlock();
    if (changed && MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartDownStream video fail");
    }
    if (block->auxDownStream.inUse != 0) {
        block->auxDownStream.ssrc = block->negotiated.aux.receiveSsrcBegin;
        if (MediaCtrlOpenAuxStream(block) == MEDIA_CTRL_OK &&
            MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUX, 0) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlStartDownStream data fail");
        }
        changed = true;
    }
    if (changed) {
        RTC_LOG_INF("MediaCtrlDownStreamAdaptProc need proc");
        if (MediaCtrlEncodeWatchJson(block, block->downStreams, &block->auxDownStream, watchJson) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlEncodeWatchJson fail");
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRenegoUpdateStream(MediaCtrlCbId id, uint32_t oldAudioDir, uint32_t oldVideoDir, uint32_t newDir,
                                     uint32_t isAudioSending, uint32_t isVideoSending)
{
    if (oldAudioDir != newDir) {
        const uint32_t ret = MediaCtrlUpdateAudioStream(id, oldAudioDir, newDir, isAudioSending);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (oldVideoDir != newDir) {
        return MediaCtrlUpdateVideoStream(id, newDir, isVideoSending);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlUpdateAudioStream(MediaCtrlCbId id, uint32_t oldAudioDir, uint32_t newDir, uint32_t isAudioSending)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const bool sendSwap = (oldAudioDir == MEDIA_CTRL_DIR_SENDRECV && newDir == MEDIA_CTRL_DIR_SENDONLY) ||
                          (oldAudioDir == MEDIA_CTRL_DIR_SENDONLY && newDir == MEDIA_CTRL_DIR_SENDRECV);
    uint32_t ret = MEDIA_CTRL_OK;
    if (!sendSwap) {
        RTC_LOG_INF("MediaCtrlUpdateAudioStream isAudioSending:%u, audioUpStreamNeedSend:%u, direction:%u",
                    isAudioSending, block->stream.audioUpStreamNeedSend, newDir);
        if (isAudioSending == 1) {
            (void)SetEncoding(block, newDir != MEDIA_CTRL_DIR_SENDRECV || block->stream.audioUpStreamNeedSend == 1
                                         ? 1U
                                         : 0U);
        } else if (newDir == MEDIA_CTRL_DIR_SENDRECV) {
            (void)SetEncoding(block, 0);
        }
        ret = MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_AUDIO);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    RTC_LOG_INF("audioMode:%d", static_cast<int>(block->remoteAudioMode));
    if (newDir == MEDIA_CTRL_DIR_SENDONLY) {
        RTC_LOG_INF("shutting down audio down stream!");
        return MediaCtrlStopAllRemoteAudioProc(id);
    }
    if (oldAudioDir == MEDIA_CTRL_DIR_SENDONLY) {
        RTC_LOG_INF("start audio down stream!");
        if (block->remoteAudioMode != MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
            return MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUDIO, 0);
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlUpdateVideoStream(MediaCtrlCbId id, uint32_t newDir, uint32_t isVideoSending)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (newDir == MEDIA_CTRL_DIR_RECVONLY || isVideoSending == 0) {
        for (const MediaCtrlUpStream &entry : block->upStreams) {
            if (entry.watched != 0) {
                (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 1, 2, entry.ssrc, entry.height,
                                                                strtoull(entry.streamId, nullptr, 10));
            }
        }
        if (newDir == MEDIA_CTRL_DIR_RECVONLY) {
            memset(block->upStreams, 0, sizeof(block->upStreams));
            block->upStreamCaps = MediaCtrlUpStreamCaps{};
        }
        const uint32_t ret = MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_VIDEO);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (newDir == MEDIA_CTRL_DIR_SENDONLY) {
        MediaCtrlClearVideoDownStreams(block);
        return MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopLocalPreviewProc(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock is null!");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    MediaCtrlReleaseLocalView(1);
    const int32_t cleared = memset_s(block->roomId, MEDIA_CTRL_ID_LEN - 1, 0, MEDIA_CTRL_ID_LEN - 1);
    if (cleared != 0) {
        RTC_LOG_ERR("memset_s failed! Ret:%d", cleared);
        return static_cast<uint32_t>(cleared);
    }
    uint32_t ret = MediaCtrlSetLocalRender(id, nullptr, g_mediaCfg.localViewDisplayMode);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetLocalRender failed! Ret:%d", static_cast<int>(ret));
        return ret;
    }
    block->previewOn = 0;
    ret = MediaCtrlCloseCapture(id);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCloseCapture failed, Ret:%d!", static_cast<int>(ret));
    }
    return ret;
}

uint32_t MediaCtrlUpdateStreamRenderMode(MediaCtrlCbId id, uint32_t viewIndex, uint32_t mode, uint32_t value)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || viewIndex >= MEDIA_CTRL_VIEWS) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlViewInfo &view = block->views[viewIndex];
    uint32_t ret = MEDIA_CTRL_OK;
    if (!ApplyRender(mode, {&view.rotation, &view.displayMode, &view.mirror, &view.orientation}, value, &ret)) {
        return ret;
    }
    MediaStreamUpdateParam update{};
    const uint32_t built = MediaCtrlGetVideoDownStreamPara(&update, block);
    return built != MEDIA_CTRL_OK ? built : MediaCtrlSendStreamUpdate(block, &update);
}

uint32_t MediaCtrlUpdateSubStreamRenderMode(MediaCtrlCbId id, uint32_t mode, uint32_t value)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The aux view's settings: display mode, rotation, mirror, orientation.
    uint32_t *aux = block->auxRender;
    uint32_t ret = MEDIA_CTRL_OK;
    if (!ApplyRender(mode, {&aux[1], &aux[0], &aux[2], &aux[3]}, value, &ret)) {
        return ret;
    }
    MediaStreamUpdateParam update{};
    const uint32_t built = MediaCtrlGetAuxDownStreamPara(&update, block);
    if (built != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlGetAuxDownStreamPara fail");
        return built;
    }
    return MediaCtrlSendStreamUpdate(block, &update);
}

}  // extern "C"
