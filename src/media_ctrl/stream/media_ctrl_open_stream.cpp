// Media control: opening and closing a room's streams and the receive
// threads of its media sockets.
#include "media_ctrl/stream/media_ctrl_open_stream.h"

#include <atomic>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_socket.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

// Shared with the measurement send (media_ctrl_send_pkt.cpp).
extern std::atomic<uint32_t> g_mediaCtrlEntruckShortSends;

namespace {

// The media connection state a block starts with once its streams are open.
constexpr uint32_t kConnStateOpening = 4;

// Fills one direction's key and returns an error for any suite but AES128-80, before the key is
// touched. The caller passes the copy error text so that the log tells the send key from the
// receive key.
uint32_t FillSrtpKey(const MediaCtrlCryptoParam &crypto, MediaSrtpKeyParam *key, const char *copyError)
{
    if (crypto.suite != MEDIA_CTRL_CRYPTO_AES128_80) {
        RTC_LOG_ERR("cryptoSuiteType error, we only support AES128-80");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    key->uiCryptoSuite = MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80;
    // Key and salt are copied as one run of bytes. The length is tested first, so an oversized
    // value never reaches memcpy_s, and uiKeyLen below cannot exceed the array.
    if (crypto.keySaltLen > sizeof(key->aucKey) ||
        memcpy_s(key->aucKey, sizeof(key->aucKey), crypto.keySalt, crypto.keySaltLen) != 0) {
        RTC_LOG_ERR("%s", copyError);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    key->uiSecurity = crypto.keyType;
    key->uiKeyLen = crypto.keySaltLen;
    // The MKI length and value are fixed and the same for both directions; they do not come from
    // the negotiated parameters, so the peer has to work with these values.
    key->uiMkiLen = 1;
    key->uiMkiValue = 1;
    return MEDIA_CTRL_OK;
}

// Both queries must answer non-zero; the second is made only when the first reports support.
bool UseTexture()
{
    return MEDIA_CTRL_CALL(RtcExtMediaGetTextureSupport)() != 0 &&
           MEDIA_CTRL_CALL(RtcExtMediaVideoExternalUseTexture)() != 0;
}

// The remote address is set before the thread starts, so the thread never runs without one. The
// text in what is glued to the function name in the logs, hence its leading space: " audio" logs
// "RtcMediaStartRecvThread audio ok". A failure code is passed on as unsigned, so -1 arrives as
// 4294967295; compare with MEDIA_CTRL_OK, not for a negative value.
uint32_t StartRecv(uint32_t sessionId, uint32_t type, const MediaCtrlSdpInfo *negotiated, uint16_t port,
                   const char *what)
{
    RtcMediaSetRemoteAddr(sessionId, type, negotiated->sfuIp, port, negotiated->sfuPrivateIp);
    const int32_t ret = RtcMediaStartRecvThread(sessionId, type);
    if (ret != 0) {
        RTC_LOG_ERR("call RtcMediaStartRecvThread%s fail", what);
        return static_cast<uint32_t>(ret);
    }
    RTC_LOG_INF("RtcMediaStartRecvThread%s ok", what);
    return MEDIA_CTRL_OK;
}

// What a close waits for.
struct CloseWaits {
    // True means still waited for. WaitClosed gets its own copy and clears the flags there, so the
    // caller's struct keeps what was asked.
    bool audio = false;
    bool video = false;
    bool data = false;
    bool capture = false;
};

// Polls the media layer's closed-queries every 10 ms until everything
// asked for is closed or the shared bound runs out; then logs what is
// still open. 0 when all closed, 1 when it gave up.
uint32_t WaitClosed(MediaSessionId session, CloseWaits waits)
{
    const uint32_t start = KAVO_GetUpTimeMs();
    for (;;) {
        // A flag that drops to false stays false, and the short circuit then stops the query for
        // that stream. Only the answer 1 counts as closed; any other value keeps the wait going.
        waits.audio = waits.audio && MEDIA_IsStreamClosed_Caller(session, MEDIA_STREAM_AUDIO) != 1;
        waits.video = waits.video && MEDIA_IsStreamClosed_Caller(session, MEDIA_STREAM_VIDEO) != 1;
        waits.data = waits.data && MEDIA_IsStreamClosed_Caller(session, MEDIA_STREAM_DATA) != 1;
        waits.capture = waits.capture && MEDIA_IsCaptureClosed_Caller(session) != 1;
        if (!waits.audio && !waits.video && !waits.data && !waits.capture) {
            return MEDIA_CTRL_OK;
        }
        // The time is checked after the queries, so there is always at least one poll, and a
        // stream that closed during the last sleep still counts. The bound covers all four flags
        // together, not each one.
        if (KAVO_GetUpTimeMs() - start >= MEDIA_CTRL_CLOSE_WAIT_MS) {
            RTC_LOG_ERR("session %u not closed after %u ms: audio open %d, video open %d, data open %d, "
                        "capture open %d; closing the rest",
                        session, MEDIA_CTRL_CLOSE_WAIT_MS, waits.audio ? 1 : 0, waits.video ? 1 : 0,
                        waits.data ? 1 : 0, waits.capture ? 1 : 0);
            return MEDIA_CTRL_ERR_GENERAL;
        }
        (void)MEDIA_CTRL_CALL(KAVO_SleepMs)(MEDIA_CTRL_CLOSE_POLL_MS);
    }
}

// A failed aux close is only logged, so the rest of the teardown goes on. Callers must not clear
// auxOpen before this call, or the aux stream is skipped.
void CloseAux(MediaCtrlCbBlock *block)
{
    if (block->auxOpen != 0 && MediaCtrlCloseAuxStream(block) != 0) {
        RTC_LOG_ERR("MEDIA_CloseStream aux fail");
    }
}

}  // namespace

extern "C" {

// With encryption off it succeeds and leaves the key fields as they were, so callers pass a zeroed
// chan. On an error the send key may already be filled in; the chan must then not be used.
uint32_t MediaCtrlGetSrtpParam(const MediaCtrlSdpInfo *negotiated, MediaChanParam *chan)
{
    if (negotiated == nullptr || chan == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetSrtpParam input para err");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    chan->bEncrypted = negotiated->srtp.srtpEnabled;
    if (chan->bEncrypted == 0) {
        return MEDIA_CTRL_OK;
    }
    MediaSrtpParam &srtp = chan->stSrtpParam;
    // The local parameters protect what this side sends, the remote ones what it receives.
    // Swapping them would leave both ends unable to decrypt.
    if (FillSrtpKey(negotiated->srtp.local, &srtp.stSendKey, "send SrtpKey copy error") != MEDIA_CTRL_OK ||
        FillSrtpKey(negotiated->srtp.remote, &srtp.stRecvKey, "recv SrtpKey copy error") != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    RTC_LOG_INF("MediaCtrlGetSrtpParam leave");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStartSocketRecv(uint32_t sessionId, uint32_t audio, uint32_t video,
                                  const MediaCtrlSdpInfo *negotiated)
{
    if (negotiated == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // With mixed ports one socket carries everything, so the audio and video flags are ignored and
    // the thread starts even when both are 0.
    if (negotiated->portMode == MEDIA_CTRL_PORT_MODE_MIXED) {
        return StartRecv(sessionId, RTC_MEDIA_SOCKET_MIXED, negotiated, negotiated->commonPort, "");
    }
    if (audio == 1) {
        const uint32_t ret = StartRecv(sessionId, RTC_MEDIA_SOCKET_AUDIO, negotiated, negotiated->audio.cap.port,
                                       " audio");
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    if (video == 1) {
        return StartRecv(sessionId, RTC_MEDIA_SOCKET_VIDEO, negotiated, negotiated->video.cap.port, " video");
    }
    return MEDIA_CTRL_OK;
}

// The port mode must be the one the threads were started with, since it picks which sockets are
// stopped. In mixed mode the three flags have no effect, so a caller cannot keep audio alone
// running.
void MediaCtrlStopSocketRecv(uint32_t sessionId, uint32_t audio, uint32_t video, uint32_t aux, uint32_t portMode)
{
    if (portMode == MEDIA_CTRL_PORT_MODE_MIXED) {
        RtcMediaStopRecvThread(sessionId, RTC_MEDIA_SOCKET_MIXED);
        RTC_LOG_INF("RtcMediaStopRecvThread mix ok");
        return;
    }
    if (audio == 1) {
        RtcMediaStopRecvThread(sessionId, RTC_MEDIA_SOCKET_AUDIO);
        RTC_LOG_INF("RtcMediaStopRecvThread audio ok");
    }
    if (video == 1) {
        RtcMediaStopRecvThread(sessionId, RTC_MEDIA_SOCKET_VIDEO);
        RTC_LOG_INF("RtcMediaStopRecvThread video ok");
    }
    if (aux == 1) {
        RtcMediaStopRecvThread(sessionId, RTC_MEDIA_SOCKET_AUX);
        RTC_LOG_INF("RtcMediaStopRecvThread aux ok");
    }
}

// Closes all four sockets whatever the port mode, then the session entry that they belong to. Both
// callers stop the receive threads and wait for the streams first.
void MediaCtrlCloseSocket(uint32_t sessionId)
{
    MEDIA_CTRL_CALL(RtcMediaCloseSocket)(sessionId, RTC_MEDIA_SOCKET_AUDIO);
    RTC_LOG_INF("close audio socket done, sessionId:%u", sessionId);
    MEDIA_CTRL_CALL(RtcMediaCloseSocket)(sessionId, RTC_MEDIA_SOCKET_VIDEO);
    RTC_LOG_INF("close video socket done, sessionId:%u", sessionId);
    MEDIA_CTRL_CALL(RtcMediaCloseSocket)(sessionId, RTC_MEDIA_SOCKET_AUX);
    RTC_LOG_INF("close data socket done, sessionId:%u", sessionId);
    MEDIA_CTRL_CALL(RtcMediaCloseSocket)(sessionId, RTC_MEDIA_SOCKET_MIXED);
    RTC_LOG_INF("close one_socket done, sessionId:%u", sessionId);
    RtcMediaCloseSocketSession(sessionId);
    RTC_LOG_INF("close socket session done, sessionId:%u", sessionId);
}

// Starts the receive threads, then opens the audio stream and, if the block has video on, the
// video stream. Errors come back for bad parameters, sockets and keys; a failed MEDIA_OpenStream
// is only logged, so MEDIA_CTRL_OK does not prove that a stream is open.
uint32_t MediaCtrlOpenStream(MediaCtrlCbId id, const MediaCtrlSdpInfo *negotiated, uint32_t isNetWorkTestJoin)
{
    g_mediaCtrlEntruckShortSends.store(0);
    if (negotiated == nullptr) {
        RTC_LOG_ERR("MediaCtrlOpenStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaChanParam chan{};
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlOpenStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    block->heartbeatState = kConnStateOpening;
    const uint32_t session = block->mediaSessionId;
    // A network test join asks for no audio thread, which matters only with separate ports.
    uint32_t ret = MediaCtrlStartSocketRecv(session, isNetWorkTestJoin != 0 ? 0U : 1U, block->videoOpen, negotiated);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartSocketRecv fail");
        return ret;
    }
    chan.stHeartBeatInfo = block->joinMediaParam;
    // For a network test join chan keeps its zeroed media type and gets no audio parameters, but
    // the open below still runs with the heartbeat data, keys and send callback.
    if (isNetWorkTestJoin == 0) {
        chan.enMediaType = MEDIA_STREAM_AUDIO;
        MediaCtrlGetMediaChanPara(&block->localCap, negotiated, &chan);
    }
    if (MediaCtrlGetSrtpParam(negotiated, &chan) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetSrtpParam fail");
        return MEDIA_CTRL_ERR_CRYPTO;
    }
    chan.pfnSendPktCb = &MediaCtrlSendPktCallBack;
    if (MEDIA_OpenStream_Caller(session, &chan) != 0) {
        RTC_LOG_ERR("call MEDIA_OpenStream audio fail");
    }
    if (block->videoOpen == 0) {
        return MEDIA_CTRL_OK;
    }
    // Starting from an empty struct keeps audio settings and heartbeat data out of the video open.
    // Keys and send callback must therefore be set again.
    chan = MediaChanParam{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    if (UseTexture()) {
        chan.uiDataFormat = MEDIA_DATA_FORMAT_TEXTURE_2D;
        RTC_LOG_INF("tex2d MEDIA_OpenStream video format use texture2d");
    }
    MediaCtrlGetMediaChanPara(&block->localCap, negotiated, &chan);
    if (MediaCtrlGetSrtpParam(negotiated, &chan) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetSrtpParam fail");
        return MEDIA_CTRL_ERR_CRYPTO;
    }
    chan.pfnSendPktCb = &MediaCtrlSendPktCallBack;
    MediaVideoChanParam &video = chan.chan.stVideoChanParam;
    // Comes after MediaCtrlGetMediaChanPara so that the test bandwidths win over the negotiated
    // ones. The division drops the remainder: 2000999 becomes 2000.
    if (isNetWorkTestJoin != 0) {
        video.enNetworkDetectType = 1;
        chan.uiBandwidth = g_mediaCfg.networkTestUpBitrate / 1000U;
        video.uiBWEBandwidth = g_mediaCfg.networkTestDownBitrate / 1000U;
        RTC_LOG_DBG("bandwidth:%d, uiBWEBandwidth:%d", static_cast<int>(chan.uiBandwidth),
                    static_cast<int>(video.uiBWEBandwidth));
    }
    // Only a configured 1 turns this on; other non-zero values count as off.
    video.bSecCap = g_mediaCfg.secCap == 1 ? 1U : 0U;
    if (MEDIA_OpenStream_Caller(session, &chan) != 0) {
        RTC_LOG_ERR("call MEDIA_OpenStream video fail");
    }
    return MEDIA_CTRL_OK;
}

// Stops the timers and receive threads, asks every stream to close, waits once for all, then
// removes session and sockets. A timeout does not cut the teardown short; it only shows in the
// return value.
uint32_t MediaCtrlCloseStream(MediaCtrlCbId id, uint32_t keepAudioRecv)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCloseStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlStreamTimerDrop(&block->defaultStreamTimer);
    (void)MediaCtrlStopReferenceFrameChangeTimer(block);
    MediaCtrlAuxCaptureThreadForceExitProc(id);
    // Kept in a local because the block's session id may be reset below while the sockets still
    // have to be closed under the old one.
    const uint32_t session = block->mediaSessionId;
    MediaCtrlStopSocketRecv(session, keepAudioRecv != 0 ? 0U : 1U, block->videoOpen, block->auxOpen,
                            block->negotiated.portMode);
    if (MEDIA_CloseStream_Caller(session, MEDIA_STREAM_AUDIO) != 0) {
        RTC_LOG_ERR("MEDIA_CloseStream audio fail");
    }
    CloseWaits waits;
    waits.audio = true;
    // Waited for even when videoOpen is 0, because the video close below is also called
    // unconditionally.
    waits.video = true;
    waits.data = block->auxOpen != 0;
    // Capture stays on while a preview uses it. With captureOn 1 and previewOn 1 it is neither
    // closed nor waited for, and the session survives too.
    if (block->captureOn == 1 && block->previewOn == 0) {
        if (MEDIA_CloseCapture_Caller(session, 0) != 0) {
            RTC_LOG_ERR("MEDIA_CloseCapture fail");
        } else {
            block->captureOn = 0;
        }
        // Set even if the close call failed; captureOn then stays 1 and the wait still asks for
        // the real state.
        waits.capture = true;
    }
    g_mediaCtrlEntruckShortSends.store(0);
    if (MEDIA_CloseStream_Caller(session, MEDIA_STREAM_VIDEO) != 0) {
        RTC_LOG_ERR("MEDIA_CloseStream video fail");
    }
    CloseAux(block);
    const uint32_t ret = WaitClosed(session, waits);
    if (ret == MEDIA_CTRL_OK) {
        RTC_LOG_INF("MediaCtrlCloseStream close stream OK");
    }
    RtcMediaEmptyStreamSendCount(session);
    // A running preview still needs the media session, so it is deleted, and its id dropped from
    // the block, only without one.
    if (block->previewOn == 0) {
        if (MEDIA_DeleteSession_Caller(session) != 0) {
            RTC_LOG_ERR("MEDIA_CloseStream delete session fail");
        }
        MediaCtrlCbSetSessionId(block, MEDIA_CTRL_NO_SESSION);
    }
    MediaCtrlCloseSocket(session);
    return ret;
}

// Lighter close before joining again: the media session, its id, capture and the default stream
// timer are left alone, while streams and sockets go and the block's stream state is reset.
uint32_t MediaCtrlCloseStreamForReJoin(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCloseStream Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    (void)MediaCtrlStopReferenceFrameChangeTimer(block);
    g_mediaCtrlEntruckShortSends.store(0);
    const uint32_t session = block->mediaSessionId;
    MediaCtrlStopSocketRecv(session, 1, block->videoOpen, block->auxOpen, block->negotiated.portMode);
    if (MEDIA_CloseStream_Caller(session, MEDIA_STREAM_AUDIO) != 0) {
        RTC_LOG_ERR("MEDIA_CloseStream audio fail");
    }
    CloseWaits waits;
    waits.audio = true;
    // Unlike the full close, video is closed and waited for only when it was open.
    if (block->videoOpen != 0) {
        if (MEDIA_CloseStream_Caller(session, MEDIA_STREAM_VIDEO) != 0) {
            RTC_LOG_ERR("MEDIA_CloseStream video fail");
        }
        waits.video = true;
    }
    waits.data = block->auxOpen != 0;
    CloseAux(block);
    const uint32_t ret = WaitClosed(session, waits);
    if (ret == MEDIA_CTRL_OK) {
        RTC_LOG_INF("MediaCtrlCloseStream close stream OK");
    }
    MediaCtrlCloseSocket(session);
    // Cleared only now, because stopping the receive thread, the wait flags and CloseAux all read
    // it above.
    block->auxOpen = 0;
    block->stream.isAudioSending = 0;
    block->stream.audioDecodingOn = 0;
    block->stream.audioUpStreamNeedSend = 0;
    block->stream.userListAudioDown = 0;
    // Both copies are emptied together, so neither carries stream capabilities from the old join
    // into the next.
    block->upStreamCaps = MediaCtrlUpStreamCaps{};
    block->upStreamCapsReported = MediaCtrlUpStreamCaps{};
    return ret;
}

}  // extern "C"
