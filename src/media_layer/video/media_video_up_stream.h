/* CRTCVideoUpStream: one sending video layer of a video object. It owns
 * the layer's engine encoder channel (RTP and RTCP) and an RTCP-only
 * decoder channel that takes the remote side's feedback for the layer's
 * SSRC, connects the owner's open capture to the encoder (or waits for
 * one), associates both channels with the owner's send connection of the
 * RTP stack, feeds received RTCP to the feedback decoder and reads the
 * send statistics. A slot is free while the SSRC of its layer is 0; a
 * failed open leaves it free with everything it made released.
 *
 * The owner drives it from the video thread; RecvRtcpPacket runs on the
 * packet path, the packet callback on the engine's send threads. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_UP_STREAM_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_UP_STREAM_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/video/media_video_decoder.h"
#include "media_layer/video/media_video_encoder.h"

class CRTCVideo;
class CRTCVideoCapture;

/* The engine capture handle of the capture the owner has open: 0 and the
 * handle, or -1 while no engine capture exists. */
typedef uint32_t (*VideoUpStreamCaptureFunc)(CRTCVideo *capture, VME_V_CAP_HANDLE *handle);
/* Test seam: answers in place of the owner (null restores the owner's
 * own answer). */
void VideoUpStreamSetCaptureFuncForTest(VideoUpStreamCaptureFunc func);

/* Alarm type and texts of a refused encoder channel. */
#define VIDEO_ALARM_START_ENCODER 501U
/* The uiScalePNum of an update that keeps the stored count. */
#define VIDEO_UP_STREAM_KEEP_SCALE_PNUM 1000U

/* What the owner opens a layer with; unset fields are zero. */
struct VideoUpStreamParam {
    uint32_t uiScalePNum;
    uint32_t uiPayloadType;
    uint32_t uiLastSendSeq; /* the encoder continues at this + 1 */
    uint32_t bHardEncoder;
    uint32_t bDataChannel;
    uint32_t bSmoothMode;
    uint32_t bDisableAdjustRes;
    uint32_t uiResizeMode;
    uint32_t uiKeyInterval;
    uint32_t uiSendConnectionId;
    CRTCVideo *pCapture; /* the object whose capture feeds the layer */
    /* Or the capture itself (the screen-share object's own capture), when
     * pCapture is null. */
    CRTCVideoCapture *pCaptureObject;
    void *pOwner;        /* user value of the packet and hook callbacks */
    uint32_t bRcOverride;
    uint32_t uiH264PeakRatio;
    uint32_t enProtocolType;
    SvcResolutionSet stResSet;
    VME_V_PKT_CALLBACK pfnPktCallback;
    VME_V_HOOK_CALLBACK pfnEncryptHook;
    VME_V_MSG_CALLBACK pfnIdrCallback;
    uint32_t uiAntiLossMode;
    uint32_t uiReserved;
    uint32_t bPaddingSwitch;
};

/* What UpdateUpStream takes. */
struct VideoUpStreamUpdate {
    SvcResolutionSet stResSet;
    uint32_t bHardEncoder;
    uint32_t uiScalePNum; /* VIDEO_UP_STREAM_KEEP_SCALE_PNUM keeps it */
};

class CRTCVideoUpStream {
public:
    /* The session whose events the stream raises. */
    explicit CRTCVideoUpStream(uint32_t sessionId = 0);
    virtual ~CRTCVideoUpStream();
    CRTCVideoUpStream(const CRTCVideoUpStream &) = delete;
    CRTCVideoUpStream &operator=(const CRTCVideoUpStream &) = delete;

    uint32_t OpenUpStream(const VideoUpStreamParam *param);
    void CloseUpStream();
    void ClearUpStream();
    /* Always 1. */
    uint32_t UpdateUpStream(const VideoUpStreamUpdate *update);
    void SVCUpdateUpStreamEncInfo(const SvcResolutionSet *set);
    uint32_t SetEncoderParams();
    uint32_t UpdateCapture(CRTCVideo *capture);
    uint32_t SetUpStreamTmmbr(uint32_t kbps);
    uint32_t SetFlowCtrlBitrate(uint32_t kbps);
    uint32_t RecvRtcpPacket(const uint8_t *packet, uint32_t length);
    uint32_t UpdateRtpStreamTypePadding(uint32_t padding);
    uint32_t SetAdvancedEncoderConfig(uint32_t mirrorY);
    uint32_t SetVideoPreProcessResizeMode(uint32_t resizeMode);
    /* 1 when the capture is a still picture; the capture kinds are not
     * known to the stream, so 0. */
    uint32_t IsPictureUpStream() const { return 0; }
    uint32_t GetStatisticInfos(VME_V_ENC_CHR_STATISTICS *chr, VME_V_ENC_STATISTICS *stat,
                               VME_V_DEC_SEND_STATISTICS *send);
    uint32_t AssociateVRTPConnection();
    uint32_t DissociateVRTPConnection();
    uint32_t IsEncoderStarted() const;
    uint32_t IsLayerChanged(const SvcResolutionSet *set) const;

    uint32_t Ssrc() const { return m_uiSsrc.load(); }
    uint32_t ProtocolType() const { return m_stResSet.enProtocolType; }
    uint32_t Width() const { return m_stResSet.usWidth; }
    uint32_t Height() const { return m_stResSet.usHeight; }
    const SvcResolutionSet &ResSet() const { return m_stResSet; }
    uint32_t CaptureConnected() const { return m_bCaptureConnected; }
    uint32_t ScalePNum() const { return m_uiScalePNum; }
    uint32_t MirrorY() const { return m_bMirrorY; }
    uint32_t ResizeMode() const { return m_uiResizeMode; }
    CRTCVideoEncoder *Encoder() const { return m_pEncoder; }
    CRTCVideoDecoder *Decoder() const { return m_pDecoder; }

    std::atomic<uint32_t> m_uiSentRtpCount{0};
    std::atomic<uint32_t> m_uiLastLoggedRoc{0};

private:
    uint32_t CaptureHandle(VME_V_CAP_HANDLE *handle) const;
    uint32_t ConnectCapture(VME_V_CAP_HANDLE handle);
    uint32_t DisconnectCapture();
    void DestroyEncoder();
    void DestroyDecoder();
    // Takes the decoder out of the receive path's reach (null: none).
    CRTCVideoDecoder *DetachDecoder();
    void RaiseEncoderAlarm();

    uint32_t m_uiSessionId;
    CRTCVideoEncoder *m_pEncoder = nullptr;
    CRTCVideoDecoder *m_pDecoder = nullptr;
    void *m_hAssocEncoder = nullptr;
    void *m_hAssocDecoder = nullptr;
    CRTCVideo *m_pCapture = nullptr;
    CRTCVideoCapture *m_pCaptureObject = nullptr;
    VME_V_CAP_HANDLE m_hConnectedCapture = nullptr;
    VME_V_ENC_HANDLE m_hCapturedEncoder = nullptr;
    uint32_t m_bCaptureConnected = 0;
    uint32_t m_uiSendConnectionId = 0;
    std::atomic<uint32_t> m_uiRtcpDropCount{0};
    std::atomic<uint32_t> m_uiRtcpInputCount{0};
    SvcResolutionSet m_stResSet{};
    // The SSRC of m_stResSet for the receive path, which finds streams by
    // it while the message thread opens and closes them.
    std::atomic<uint32_t> m_uiSsrc{0};
    // Guards m_pDecoder against the receive path: RecvRtcpPacket uses the
    // decoder under it, and the video thread changes the pointer under it.
    std::mutex m_recvLock;
    uint32_t m_bHardEncoder = 0;
    uint32_t m_bDataChannel = 0;
    uint32_t m_bSmoothMode = 0;
    uint32_t m_enProtocolType = 0;
    uint32_t m_uiPayloadType = 109;
    uint32_t m_uiFirResponseInterval = 1000;
    uint32_t m_uiScalePNum = 0;
    uint32_t m_uiKeyInterval = 5;
    uint32_t m_uiMaxPktLen = 1200;
    uint32_t m_bRcOverride = 0;
    uint32_t m_uiLastSendSeq = 0;
    uint32_t m_bMirrorY = 0;
    uint32_t m_bDisableAdjustRes = 0;
    uint32_t m_uiResizeMode = 2;
    uint32_t m_uiH264PeakRatio = 4;
    uint64_t m_ulStreamId = 0;
    uint32_t m_uiAntiLossMode = 0;
    uint32_t m_uiReserved = 0;
    uint32_t m_bEnableLtrf = 0;
    uint32_t m_bPaddingSwitch = 0;
};

#endif
