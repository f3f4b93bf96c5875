// Media control: the video up streams offered to the server, the decoder's
// reference-frame support, texture support and the camera size.
#include "media_ctrl/stream/media_ctrl_video_caps.h"

#include <cinttypes>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kCameraFps = 30;
constexpr uint16_t kLowestLevelHeight = 90;
constexpr uint16_t kStepStopHeight = 180;

// The network test offers one fixed stream.
constexpr MediaCtrlUpStreamCap kNetworkTestCap = {1280, 720, 15, 15, 3, 470, 2048, "", 0, 0};

bool QueryCodecCaps(const MediaCtrlCbBlock &block, MediaVideoCapsInfo *info)
{
    info->uiSessionID = block.mediaSessionId;
    info->uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get video caps! Ret:%d", static_cast<int>(ret));
        return false;
    }
    return true;
}

uint32_t RowStreamType(uint32_t svcType)
{
    return (svcType == 0 || svcType == 1 || svcType == 3 || svcType == 4) ? svcType : 2U;
}

bool SameSize(const MediaCtrlTypeResolution &r, const MediaVideoEncEntry &slot)
{
    return slot.valid != 0 && r.width == slot.width && r.height == slot.height;
}

void FillEntry(MediaCtrlUpStreamCap &entry, uint32_t type, const MediaCtrlTypeResolution &r,
               const MediaCtrlSdpVideo &video)
{
    entry.width = r.width;
    entry.height = r.height;
    entry.streamType = type;
    entry.fps = r.minFps;
    entry.maxFs = r.maxFps;
    entry.minMbps = r.minBandwidth;
    entry.maxMbps = r.maxBandwidth;
    entry.referenceFrame = 1;
    entry.ssrc = video.sendSsrcs[type];
    uint64_t uid = video.streamUids[type];
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    if (t.dualMode != 0) {
        RTC_LOG_INF("big: w:%u,h:%u,small: w :%u h :%u", static_cast<uint32_t>(t.dualSlots[MEDIA_CTRL_DUAL_BIG].width),
                    static_cast<uint32_t>(t.dualSlots[MEDIA_CTRL_DUAL_BIG].height),
                    static_cast<uint32_t>(t.dualSlots[MEDIA_CTRL_DUAL_SMALL].width),
                    static_cast<uint32_t>(t.dualSlots[MEDIA_CTRL_DUAL_SMALL].height));
        if (SameSize(r, t.dualSlots[MEDIA_CTRL_DUAL_BIG]) && t.mainStreamType < MEDIA_CTRL_STREAM_TYPES) {
            entry.ssrc = video.sendSsrcs[t.mainStreamType];
            uid = video.streamUids[MEDIA_CTRL_STREAM_MAIN];
            RTC_LOG_INF("big stream streamType:%u, ssrc:%u", type, entry.ssrc);
        } else if (SameSize(r, t.dualSlots[MEDIA_CTRL_DUAL_SMALL]) && t.slidesStreamType < MEDIA_CTRL_STREAM_TYPES) {
            entry.ssrc = video.sendSsrcs[t.slidesStreamType];
            uid = video.streamUids[MEDIA_CTRL_STREAM_SLIDES];
            RTC_LOG_INF("small stream streamType:%u, ssrc:%u", type, entry.ssrc);
        }
    }
    (void)snprintf_s(entry.streamUid, sizeof(entry.streamUid), sizeof(entry.streamUid) - 1, "%" PRId64,
                     static_cast<int64_t>(uid));
}

}  // namespace

extern "C" {

void MediaGetResolutionEveryStearm(MediaCtrlTypeResolution *results, const MediaResolutionTbl *table)
{
    if (results == nullptr || table == nullptr) {
        RTC_LOG_ERR("MediaGetResolutionEveryStearm input err");
        return;
    }
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    const uint32_t rows = table->usTblNum < MEDIA_RESOLUTION_ROWS ? table->usTblNum : MEDIA_RESOLUTION_ROWS;
    bool widestTaken = false;
    for (uint32_t i = 0; i < rows; ++i) {
        const MediaResolutionCaps &row = table->stResolutionCaps[i];
        const uint32_t type = RowStreamType(row.enSvcResolutionType);
        RTC_LOG_DBG("Get Media Resolution Caps, streamType[%d],isValid:[%d],Media ResolutionCaps[%d][%d]",
                    static_cast<int>(type), static_cast<int>(t.rows[type].valid), row.usWidth, row.usHeight);
        MediaCtrlTypeResolution &r = results[type];
        const bool take = t.rows[type].width == 0 ? row.usWidth > r.width : t.rows[type].width == row.usWidth;
        if (!take) {
            continue;
        }
        r.width = t.rows[type].width == 0 ? row.usWidth : t.rows[type].width;
        r.height = t.rows[type].width == 0 ? row.usHeight : t.rows[type].height;
        r.maxBandwidth = row.usMaxBandwidth;
        r.minBandwidth = row.usMiniBandwidth;
        r.minFps = row.ucMiniFramerate;
        r.maxFps = row.ucMaxFramerate;
        widestTaken = widestTaken || t.rows[type].width == 0;
    }
    if (widestTaken && t.disableAdjustRes == 1) {
        return;
    }
    // Each type's minimum bandwidth goes down to the row just above the next
    // lower type's height.
    for (int32_t type = static_cast<int32_t>(MEDIA_CTRL_STREAM_TYPES) - 1; type >= 1; --type) {
        MediaCtrlTypeResolution &r = results[type];
        if (r.width == 0) {
            continue;
        }
        uint16_t lowerHeight = kLowestLevelHeight;
        for (int32_t lower = type - 1; lower >= 1; --lower) {
            if (results[lower].width != 0) {
                lowerHeight = results[lower].height;
                break;
            }
        }
        for (uint32_t i = 0; i < rows; ++i) {
            const MediaResolutionCaps &row = table->stResolutionCaps[i];
            if (row.usHeight == lowerHeight || row.usHeight < kStepStopHeight) {
                break;
            }
            r.minBandwidth = row.usMiniBandwidth;
        }
    }
}

void MediaCtrlCbGetUpStreamCaps(MediaCtrlCbId id, MediaCtrlUpStreamCaps *caps, uint32_t networkTest,
                                uint32_t storeAsPrevious)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || caps == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetUpStreamCaps input err");
        return;
    }
    MediaVideoCapsInfo info{};
    if (!QueryCodecCaps(*block, &info)) {
        return;
    }
    MediaCtrlTypeResolution results[MEDIA_CTRL_STREAM_TYPES] = {};
    const MediaVideoCodecCaps &codec = info.stVideoCapInfo.stVideoCodec[0];
    MediaGetResolutionEveryStearm(results, &codec.stVideoResolutionTbl);
    caps->count = 0;
    if (networkTest != 0) {
        caps->entries[0] = kNetworkTestCap;
        caps->count = 1;
        return;
    }
    uint32_t valid[MEDIA_CTRL_STREAM_TYPES] = {};
    for (uint32_t type = 0; type < MEDIA_CTRL_STREAM_TYPES; ++type) {
        valid[type] = g_mediaCfg.encTable.rows[type].valid;
    }
    for (int32_t type = static_cast<int32_t>(MEDIA_CTRL_STREAM_TYPES) - 1; type >= 0; --type) {
        const MediaCtrlTypeResolution &r = results[type];
        RTC_LOG_DBG("streamType[%u] isValid [%u] streamTypeValid [%u] resolution [%u*%u]", static_cast<uint32_t>(type),
                    g_mediaCfg.encTable.rows[type].valid, valid[type], static_cast<uint32_t>(r.width),
                    static_cast<uint32_t>(r.height));
        if (valid[type] == 0) {
            continue;
        }
        if (r.width == 0) {
            if (type > 0) {
                valid[type - 1] = 1;  // the next lower type takes this one's place
            }
            continue;
        }
        if (caps->count < MEDIA_CTRL_UP_STREAMS) {
            MediaCtrlUpStreamCap &entry = caps->entries[caps->count++];
            entry = MediaCtrlUpStreamCap{};
            FillEntry(entry, static_cast<uint32_t>(type), r, block->negotiated.video);
        }
    }
    block->refFrameSupported = codec.isDecoderSupportLtrf;
    RTC_LOG_INF("MediaCtrlCbGetUpStreamCaps downVideoStreamLtrfCap:%d", static_cast<int>(block->refFrameSupported));
    block->upStreamCaps = *caps;
    if (storeAsPrevious != 0) {
        block->upStreamCapsReported = *caps;
    }
}

void MediaCtrlCbGetDownStreamCaps(MediaCtrlCbId id, uint32_t *ltrfCap)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || ltrfCap == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetDownStreamCaps input err");
        return;
    }
    MediaVideoCapsInfo info{};
    if (!QueryCodecCaps(*block, &info)) {
        return;
    }
    block->refFrameSupported = info.stVideoCapInfo.stVideoCodec[0].isDecoderSupportLtrf;
    *ltrfCap = block->refFrameSupported;
    RTC_LOG_INF("MediaCtrlCbGetDownStreamCaps downVideoStreamLtrfCap:%d", static_cast<int>(*ltrfCap));
}

uint32_t MediaCtrlGetTextureSupportCaps(MediaCtrlCbId id)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("tex2d MediaCtrlCbGetUpStreamCaps input err");
        return 0;
    }
    MediaVideoCapsInfo info{};
    info.uiSessionID = block->mediaSessionId;
    info.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("tex2d failed to get video cap info! ret:%d", static_cast<int>(ret));
        (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_VIDEO_CAPS);
        return 0;
    }
    if (info.stVideoCapInfo.stVideoCodec[0].isSupportTexture == 0) {
        RTC_LOG_INF("tex2d MediaCtrlGetTextureSupportCaps is not support");
        return 0;
    }
    return 1;
}

void MediaGetMaxCameraParam(MediaCameraParam *param)
{
    if (param == nullptr) {
        return;
    }
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t fps = 0;
    bool sized = false;
    for (int32_t type = static_cast<int32_t>(MEDIA_CTRL_STREAM_TYPES) - 1; type >= 0; --type) {
        const MediaVideoEncEntry &row = t.rows[type];
        if (row.valid == 0) {
            continue;
        }
        if (row.width == 0) {
            width = MediaCtrlGetDefaultResWidth(static_cast<uint32_t>(type), MEDIA_CTRL_RATIO_16_9);
            height = MediaCtrlGetDefaultResHeight(static_cast<uint32_t>(type), MEDIA_CTRL_RATIO_16_9);
            fps = kCameraFps;
            break;
        }
        if (!sized) {
            width = row.width;
            height = row.height;
            sized = true;
        }
        fps = row.frameRate > fps ? row.frameRate : fps;
    }
    if (t.ratioType == MEDIA_CTRL_RATIO_4_3) {
        if (height < 480) {
            width = 640;
            height = 480;
        }
    } else if (height < 360) {
        width = MediaCtrlGetDefaultResWidth(MEDIA_CTRL_STREAM_MIDDLE2, t.ratioType);
        height = MediaCtrlGetDefaultResHeight(MEDIA_CTRL_STREAM_MIDDLE2, t.ratioType);
    }
    param->uiWidth = width;
    param->uiHeight = height;
    param->uiFramesize = fps == 0 ? kCameraFps : fps;
    RTC_LOG_INF("MediaGetMaxCameraParam [%u*%u] %u", param->uiWidth, param->uiHeight, param->uiFramesize);
}

}  // extern "C"
