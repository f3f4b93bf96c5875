// Media control: the local screen share's up stream and requests, the
// screen-share media stream and the share target.
#include "media_ctrl/stream/media_ctrl_aux.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "control_base/rtc_ext_media_state.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_log.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "media_transport/rtc_media_socket.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Runs the local screen share of a control block, from the request JSON to the encoder settings in
// the media layer. A start begins in MediaCtrlAuxReq, which fills block->auxUpStream.
// MediaCtrlAuxRsp then opens the data stream and sends an update that MediaCtrlGetAuxUpStreamPara
// builds from that record, the configuration and the share target. A stop clears the record first,
// so the same update path sends an empty list. The share target is one process-wide value behind
// g_auxMutex; the rest of the state sits in the block and is not covered by that lock. Capture
// threads are followed through the atomic status of their slots and joined here.
constexpr uint16_t kShareWidth = 1920;
constexpr uint16_t kShareHeight = 1080;
constexpr uint32_t kShareFrameRate = 30;
constexpr uint32_t kClearFrameRateCap = 3;
constexpr uint32_t kSmoothWidth = 1280;
constexpr uint32_t kSmoothHeight = 720;
constexpr uint32_t kMinSide = 90;
// Slot status at which the detect timer joins the thread. Status 0 means idle, and a slot with a
// nonzero status is not handed out by IdleCaptureSlot.
constexpr uint32_t kCaptureFinished = 3;

std::mutex g_auxMutex;  // guards the share target
MediaCtrlShareTarget g_shareTarget;

// Tells two failures apart: a null or unknown room id gives MEDIA_CTRL_ERR_NO_ROOM and leaves
// *block untouched, while an id without a block gives MEDIA_CTRL_ERR_PARAM with *block null.
uint32_t BlockOfRoom(const char *roomId, MediaCtrlCbBlock **block)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr || MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    *block = MediaCtrlCbGetBlock(id);
    if (*block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock:%u is null", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MEDIA_CTRL_OK;
}

// The frame rate of the share: the configured one, or at most 3 frames per
// second when clarity is preferred.
uint32_t ShareFrameRate()
{
    // With 15 configured, a smooth preference of 1 gives 15 and clarity gives min(15, 3) = 3. A
    // configured 2 stays 2 in both cases.
    const uint32_t configured = g_mediaCfg.subStreamEnc.frameRate;
    return g_mediaCfg.isPreferenceSmooth == 1 ? configured : std::min(configured, kClearFrameRateCap);
}

// Needs both the media layer's support and the external setting; the setting is not asked for when
// support is 0.
bool UseTexture()
{
    return MEDIA_CTRL_CALL(RtcExtMediaGetTextureSupport)() != 0 && RtcExtMediaDataExternalUseTexture() != 0;
}

uint32_t SetAuxResizeMode(uint32_t session)
{
    MediaVideoCaps caps{};
    caps.uiSessionID = session;
    caps.uiParamMask = VIDEOCAPS_DATA_PROCESS_MASK;
    caps.uiDataResizeMode = 1;
    if (MEDIA_SetVideoCaps_Caller(&caps) != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEOCAPS_DATA_PROCESS_MASK err");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

// Takes g_auxMutex itself, so a caller must not hold it already: std::mutex is not recursive.
void ClearShareTarget()
{
    const std::lock_guard<std::mutex> lock(g_auxMutex);
    g_shareTarget = MediaCtrlShareTarget{};
}

// The first idle capture slot, or -1.
int32_t IdleCaptureSlot(const MediaCtrlCbBlock &block)
{
    for (uint32_t i = 0; i < MEDIA_CTRL_AUX_CAPTURE_THREADS; ++i) {
        // The acquire load pairs with the release store in JoinSlot, so a slot read as 0 there
        // also shows its cleared thread handle.
        const uint32_t status = __atomic_load_n(&block.auxCaptureThreads[i].status, __ATOMIC_ACQUIRE);
        RTC_LOG_DBG("MediaCtrlDataCapture threadStatus:%d, captureIndex:%d", static_cast<int32_t>(status),
                    static_cast<int32_t>(i));
        if (status == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Blocks until the capture thread has returned. The caller checks that slot.thread is not 0 first,
// and the slot is given back even when the join reports an error, which is only logged.
void JoinSlot(MediaCtrlAuxCaptureThread &slot, uint32_t index)
{
    const int32_t ret = KAVO_PthreadJoin(static_cast<pthread_t>(slot.thread), nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("capturethread captureIndex:%u join fail, ret:%d", index, ret);
    }
    // The handle is cleared before the status is released. In the other order a slot could look
    // idle while it still carried the old handle, and a new handle written by then could be wiped.
    slot.thread = 0;
    __atomic_store_n(&slot.status, 0U, __ATOMIC_RELEASE);
    RTC_LOG_INF("capturethread captureIndex:%u is KAVO_PthreadJoin finish", index);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlAuxInit(void)
{
    ClearShareTarget();
    RTC_LOG_INF("MediaCtrlAuxInit ok");
    return MEDIA_CTRL_OK;
}

// Resets the share target only; streams and capture slots belong to their blocks and are left as
// they are.
uint32_t MediaCtrlAuxUnInit(void)
{
    ClearShareTarget();
    RTC_LOG_INF("MediaCtrlAuxUnInit ok");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlHasAuxCap(const char *roomId)
{
    MediaCtrlCbBlock *block = nullptr;
    if (BlockOfRoom(roomId, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    return block->auxCapable;
}

// A start fills the record before the server has answered, because MediaCtrlAuxRsp reads SSRC and
// bandwidth from it later. A stop changes nothing here and encodes the record the last start left;
// the answer clears it.
uint32_t MediaCtrlAuxReq(const char *roomId, uint32_t isStart, char **json, uint32_t *ssrc)
{
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = BlockOfRoom(roomId, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (block->auxCapable == 0) {
        RTC_LOG_ERR("MediaCtrlAuxReq no aux capability");
        return MEDIA_CTRL_ERR_NO_AUX;
    }
    MediaCtrlAuxUpStream &up = block->auxUpStream;
    if (isStart == 1) {
        up = MediaCtrlAuxUpStream{};
        up.active = 1;
        up.width = kShareWidth;
        up.height = kShareHeight;
        up.fps = static_cast<uint8_t>(ShareFrameRate());
        up.maxFs = 1;
        up.ssrc = block->negotiated.aux.sendSsrcBegin;
        // The negotiated value is divided by 1000 and can then only be lowered by the configured
        // bitrate, where 0 means no limit. For example 4000000 becomes 4000, and a configured 2500
        // makes it 2500. The last step caps it at 65535, since maxMbps has 16 bits and a larger
        // value would wrap.
        uint32_t bandwidth = block->negotiated.aux.cap.bandwidth / 1000U;
        if (g_mediaCfg.subStreamEnc.bitrate != 0) {
            bandwidth = std::min(bandwidth, g_mediaCfg.subStreamEnc.bitrate);
        }
        up.maxMbps = static_cast<uint16_t>(std::min<uint32_t>(bandwidth, UINT16_MAX));
        (void)snprintf(up.streamUid, sizeof(up.streamUid), "%" PRIu64, block->negotiated.aux.streamUid);
    }
    const uint32_t ret = MediaCtrlEncodeAuxJson(&block->negotiated, &up, isStart, json);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeAuxJson fail");
        return ret;
    }
    // The caller may pass null if it has no use for the SSRC. A record without one, as after a
    // reset, falls back to the first negotiated send SSRC, the same value a start would have
    // stored.
    if (ssrc != nullptr) {
        *ssrc = up.ssrc != 0 ? up.ssrc : block->negotiated.aux.sendSsrcBegin;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlAuxRsp(const char *roomId, uint32_t isStart, uint32_t isSuccess)
{
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = BlockOfRoom(roomId, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (isSuccess == 0) {
        if (isStart == 0) {
            block->auxUpStream = MediaCtrlAuxUpStream{};
        }
        return MEDIA_CTRL_OK;
    }
    // Read again from the configuration, so a preference changed between request and answer takes
    // effect.
    block->auxFrameRate = ShareFrameRate();
    if (isStart == 1) {
        // The slot is neither reserved nor started here; its index is only checked and logged.
        // Without an idle slot the stream stays unopened, no update is sent and the result is
        // still MEDIA_CTRL_OK.
        const int32_t slot = IdleCaptureSlot(*block);
        if (slot < 0) {
            RTC_LOG_ERR("thread capture is full, not idle capture thread cbboclk");
            return MEDIA_CTRL_OK;
        }
        RTC_LOG_INF("start share. catureThreadIndex:%d", slot);
        const uint32_t ret = MediaCtrlOpenAuxStream(block);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    } else {
        // The record must be empty before the update below, because the inactive record is what
        // produces the empty list that stops the encoder. The media stream itself stays open, as a
        // watched remote share uses it too.
        block->auxUpStream = MediaCtrlAuxUpStream{};
        ClearShareTarget();
    }
    return MediaCtrlUpdateAuxUpStream(block);
}

// Opens one stream per block for both directions. The local share and the first watch of a remote
// share both come here, and whichever is second finds auxOpen set and returns at once. The
// negotiated and local capabilities must be filled in before the call.
uint32_t MediaCtrlOpenAuxStream(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlOpenAuxStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->auxOpen != 0) {
        RTC_LOG_INF("MediaCtrlOpenAuxStream has already opened");
        return MEDIA_CTRL_OK;
    }
    block->auxOpen = 1;
    const uint32_t session = block->mediaSessionId;
    const MediaCtrlSdpInfo &negotiated = block->negotiated;
    // In mixed port mode the share needs no setup of its own socket. Otherwise the remote address
    // is set before the receive thread of that socket starts.
    if (negotiated.portMode != MEDIA_CTRL_PORT_MODE_MIXED) {
        RtcMediaSetRemoteAddr(session, RTC_MEDIA_SOCKET_AUX, negotiated.sfuIp, negotiated.aux.cap.port,
                              negotiated.sfuPrivateIp);
        const int32_t ret = RtcMediaStartRecvThread(session, RTC_MEDIA_SOCKET_AUX);
        if (ret != 0) {
            RTC_LOG_ERR("call MediaCtrlStartAuxSocketRecv fail");
            return static_cast<uint32_t>(ret);
        }
        RTC_LOG_INF("RtcMediaStartRecvThread aux ok");
    }
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_DATA;
    if (UseTexture()) {
        chan.uiDataFormat = MEDIA_DATA_FORMAT_TEXTURE_2D;
        RTC_LOG_INF("tex2d MEDIA_OpenStream aux format use texture2d");
    }
    // Comes from the local share's record, so a stream opened just to watch a remote share gets
    // the record's reset value. The bandwidth estimate below uses the negotiated figure in both
    // cases.
    chan.uiBandwidth = block->auxUpStream.maxMbps;
    MediaVideoChanParam &video = chan.chan.stVideoChanParam;
    const MediaCtrlVideoCodecEntry &sent = negotiated.aux.cap.codecs[0];
    const MediaCtrlVideoCodecEntry &received = block->localCap.aux.codecs[0];
    // Sending follows the first negotiated codec and receiving the first local one, so the payload
    // types of the two directions may differ. The size and rate given here are fixed opening
    // values; the real size follows with MediaCtrlUpdateAuxUpStream.
    video.astEncParamsArry[0] = {MediaCtrlConvertVideoCodecType(sent.codec), sent.pt, kShareWidth, kShareHeight,
                                 kShareFrameRate};
    video.usEncPtNum = 1;
    video.astDecParamsArry[0] = {MediaCtrlConvertVideoCodecType(received.codec), received.pt, kShareWidth,
                                 kShareHeight, kShareFrameRate};
    video.usDecPtNum = 1;
    video.uiBWEBandwidth = negotiated.aux.cap.bandwidth / 1000U;
    // The range starts at the SSRC that MediaCtrlAuxReq puts in the record, so the later update
    // names an SSRC the stream was opened with.
    video.stSvcSendSsrcRange.uiSendSsrcStart = negotiated.aux.sendSsrcBegin;
    video.stSvcSendSsrcRange.uiSendSsrcEnd = negotiated.aux.sendSsrcEnd;
    RTC_LOG_INF("MediaCtrlGetAuxMediaChanPara [%u][%u][%u*%u][%u]", video.astEncParamsArry[0].enProType,
                static_cast<uint32_t>(sent.pt), kShareWidth, kShareHeight, video.uiBWEBandwidth);
    chan.stHeartBeatInfo = block->joinMediaParam;
    // The keys go into the channel parameters, so this has to come before the open call; a failure
    // ends the opening rather than going on without them.
    if (MediaCtrlGetSrtpParam(&negotiated, &chan) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetSrtpParam fail");
        return MEDIA_CTRL_ERR_CRYPTO;
    }
    chan.pfnSendPktCb = &MediaCtrlSendPktCallBack;
    if (MEDIA_OpenStream_Caller(session, &chan) != 0) {
        RTC_LOG_ERR("call MEDIA_OpenStream aux fail");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    // The shared pictures are resized to the stream; a media layer that
    // refuses the mode still sends them, so the share goes on.
    (void)SetAuxResizeMode(session);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetAuxResizeMode(MediaCtrlCbId id)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    return SetAuxResizeMode(block != nullptr ? block->mediaSessionId : 0U);
}

// There is no failure after the allocation, so the caller has something to free exactly when the
// result is MEDIA_CTRL_OK. That includes an inactive share.
uint32_t MediaCtrlGetAuxUpStreamPara(MediaStreamUpdateParam *param, MediaCtrlCbBlock *block)
{
    if (param == nullptr || block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    param->enMediaStreamDir = MEDIA_STREAM_DIR_UP;
    param->enMediaStreamType = MEDIA_STREAM_DATA;
    auto *up = static_cast<MediaVideoUpStreamParam *>(KAVO_MALLOC(sizeof(MediaVideoUpStreamParam)));
    if (up == nullptr) {
        RTC_LOG_ERR("pstVideoUpStream memalloc err");
        return MEDIA_CTRL_ERR_MEMORY;
    }
    *up = MediaVideoUpStreamParam{};
    // The media layer applies the list only when the update says it holds
    // one: without the mark the share's encoder never starts (and its stop,
    // an empty list, never closes it).
    up->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
    param->param = up;
    MediaUpStreamInfo &info = up->stUpStreamInfo;
    const bool smooth = g_mediaCfg.isPreferenceSmooth != 0;
    info.bSmoothMode = smooth ? 1U : 0U;
    const MediaCtrlAuxUpStream &aux = block->auxUpStream;
    // An inactive share returns with the stream table still empty; this is how a stop reaches the
    // media layer.
    if (aux.active == 0) {
        return MEDIA_CTRL_OK;
    }
    uint32_t width = smooth ? kSmoothWidth : aux.width;
    uint32_t height = smooth ? kSmoothHeight : aux.height;
    MediaCtrlShareTarget target;
    MediaCtrlGetShareTarget(&target);
    // A rectangle without width or height sets no limit. Otherwise the configured size, if
    // complete, takes the place of the rectangle's, and either can only shrink the picture. The
    // absolute value allows swapped edges: left 900 and right 100 still give 800.
    if (target.right != target.left && target.bottom != target.top) {
        const MediaCtrlSubStreamEnc &enc = g_mediaCfg.subStreamEnc;
        if (enc.width != 0 && enc.height != 0) {
            width = std::min(width, enc.width);
            height = std::min(height, enc.height);
        } else {
            width = std::min<uint32_t>(width, static_cast<uint32_t>(std::abs(target.right - target.left)));
            height = std::min<uint32_t>(height, static_cast<uint32_t>(std::abs(target.bottom - target.top)));
        }
    }
    // Width is rounded down to a multiple of 16 and height to a multiple of 4, then both are
    // raised to at least 90. So 1366x768 becomes 1360x768, 800x450 becomes 800x448, and a width of
    // 50 goes to 48 and then 90.
    width = std::max(width / 16U * 16U, kMinSide);
    height = std::max(height / 4U * 4U, kMinSide);
    MediaSvcResolution &layer = info.stUpStreamTbl.astSvcResolutionTable[0];
    info.stUpStreamTbl.uiTableNum = 1;
    layer.uiSsrc = aux.ssrc;
    layer.usWidth = static_cast<uint16_t>(width);
    layer.usHeight = static_cast<uint16_t>(height);
    // Takes the configured rate as it is; the value limited by ShareFrameRate is kept in
    // block->auxFrameRate.
    layer.ulFramerate = g_mediaCfg.subStreamEnc.frameRate;
    layer.usBandwidth = aux.maxMbps;
    layer.eAntiPacket = g_mediaCfg.videoPoorNetworkMode == 1 ? 1U : 0U;
    RTC_LOG_INF("MediaCtrlGetAuxUpStreamPara bSmoothMode[%u] ssrc[%u] [%u*%u] [%u] [%u]", info.bSmoothMode,
                layer.uiSsrc, width, height, layer.ulFramerate, static_cast<uint32_t>(layer.usBandwidth));
    return MEDIA_CTRL_OK;
}

// Serves starts, stops and preference changes alike, since the record decides what is sent. A null
// block is caught by MediaCtrlGetAuxUpStreamPara. A refusal by the media layer is only logged, so
// the result tells whether the update could be built, not whether it was applied.
uint32_t MediaCtrlUpdateAuxUpStream(MediaCtrlCbBlock *block)
{
    MediaStreamUpdateParam update{};
    const uint32_t ret = MediaCtrlGetAuxUpStreamPara(&update, block);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    auto *up = static_cast<MediaVideoUpStreamParam *>(update.param);
    const uint32_t support = MEDIA_CTRL_CALL(RtcExtMediaGetTextureSupport)();
    const uint32_t use = RtcExtMediaDataExternalUseTexture();
    // Worked out again for each update, whereas the stream's data format is chosen once when it is
    // opened.
    up->stUpStreamInfo.bUseTexture = support != 0 && use != 0 ? 1U : 0U;
    RTC_LOG_INF("tex2d update aux texture isSupport :%u, useTexture %u", support, use);
    if (MEDIA_UpdateStream_Caller(block->mediaSessionId, &update) != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
    }
    KAVO_FREE(up);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetAuxPerfenence(const char *roomId)
{
    RTC_LOG_INF("MediaCtrlSetAuxPerfenence, isPreferenceSmooth[%u]", g_mediaCfg.isPreferenceSmooth);
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = BlockOfRoom(roomId, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    // Without a running share nothing needs to be sent: the next start reads the preference from
    // the configuration itself.
    if (block->auxUpStream.active != 0 && block->auxOpen != 0) {
        block->auxFrameRate = ShareFrameRate();
        if (MediaCtrlUpdateAuxUpStream(block) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlUpdateAuxUpStream fail");
        }
    }
    return MEDIA_CTRL_OK;
}

// Only stores the target. The new rectangle reaches the encoder when the next up-stream update is
// built.
uint32_t MediaCtrlSetShareType(uint32_t shareType, uint64_t window, uint32_t flag, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, const char *name, uint32_t nameLen)
{
    const std::lock_guard<std::mutex> lock(g_auxMutex);
    g_shareTarget.shareType = shareType;
    g_shareTarget.window = window;
    g_shareTarget.flag = flag != 0 ? 0U : 1U;
    g_shareTarget.left = left;
    g_shareTarget.top = top;
    g_shareTarget.right = right;
    g_shareTarget.bottom = bottom;
    // Zeroing the whole buffer removes a longer earlier name and supplies the terminator, as the
    // copy below brings none.
    std::memset(g_shareTarget.name, 0, sizeof(g_shareTarget.name));
    if (name != nullptr) {
        // At most 512 of the 513 bytes are used, so a nameLen of 600 is cut to 512. The bounded
        // search also allows a name without a terminator within nameLen.
        const size_t len = strnlen(name, std::min<size_t>(nameLen, sizeof(g_shareTarget.name) - 1));
        if (memcpy_s(g_shareTarget.name, sizeof(g_shareTarget.name), name, len) != 0) {
            RTC_LOG_ERR("memcpy_s fail");
        }
    }
    RTC_LOG_INF("shareType:%u window:%" PRIu64 " rect[%d,%d,%d,%d] name:%s", shareType, window, left, top, right,
                bottom, g_shareTarget.name);
    return MEDIA_CTRL_OK;
}

void MediaCtrlGetShareTarget(MediaCtrlShareTarget *out)
{
    if (out == nullptr) {
        return;
    }
    // Copying under the lock keeps the fields of one MediaCtrlSetShareType call together; a reader
    // never gets the rectangle of one target with the name of another.
    const std::lock_guard<std::mutex> lock(g_auxMutex);
    *out = g_shareTarget;
}

// The data lock is held across the close, so code that takes the same lock cannot run in the
// middle of it. A null block closes nothing, and a failed close is logged but not reported.
uint32_t MediaCtrlCloseAuxStream(MediaCtrlCbBlock *block)
{
    RtcExtMediaDataLock();
    if (block != nullptr && MEDIA_CloseStream_Caller(block->mediaSessionId, MEDIA_STREAM_DATA) != 0) {
        RTC_LOG_ERR("MEDIA_CloseStream aux fail");
    }
    RtcExtMediaDataUnLock();
    return MEDIA_CTRL_OK;
}

// Collects threads that have already marked themselves finished, which makes their slots idle
// again; running ones are left alone, so the timer does not wait for them.
uint32_t MediaCtrlAuxCaptureThreadDetectTimerProc(uint32_t id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_AUX_CAPTURE_THREADS; ++i) {
        MediaCtrlAuxCaptureThread &slot = block->auxCaptureThreads[i];
        if (slot.thread != 0 && __atomic_load_n(&slot.status, __ATOMIC_ACQUIRE) == kCaptureFinished) {
            JoinSlot(slot, i);
        }
    }
    return MEDIA_CTRL_OK;
}

void MediaCtrlAuxCaptureThreadForceExitProc(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_AUX_CAPTURE_THREADS; ++i) {
        MediaCtrlAuxCaptureThread &slot = block->auxCaptureThreads[i];
        if (slot.thread != 0 && __atomic_load_n(&slot.status, __ATOMIC_ACQUIRE) != 0) {
            // The request must be stored before the join, which would otherwise wait for a thread
            // that was never told to stop. Unlike the timer, this takes any slot that is not idle
            // and blocks until each thread has ended.
            __atomic_store_n(&slot.exitRequest, 1U, __ATOMIC_RELEASE);
            JoinSlot(slot, i);
        }
    }
    RTC_LOG_INF("MediaCtrlAuxCaptureThreadForceExitProc leave success");
}

}  // extern "C"
