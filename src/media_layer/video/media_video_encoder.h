/* CRTCVideoEncoder: one encoder channel of the video engine. Up streams
 * make one per sending layer (channel data type 0, RTP and RTCP) and
 * configure it fully; down streams make one per received stream (data type
 * 2, RTCP only) for that stream's feedback. The class keeps the engine
 * handle and the few values later calls need, turns a layer description
 * into the engine's records with the media layer's fixed choices, and
 * logs every engine result. Results are 0, -1 (all ones) or the engine's
 * code where said. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENCODER_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENCODER_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/engine/media_vme_video_ops.h"

/* The layer as the up stream describes it to SetEncoderParams. */
struct EncoderParams {
    uint32_t uiWidth;
    uint32_t uiHeight;
    const SvcResolutionSet *pResSet;
    float fFrameRate;
    uint32_t uiPayloadType;
    uint32_t uiKeyInterval;
    uint32_t uiMaxPktLen;
    uint32_t enProtocolType; /* 0 H.264, 1 H.265; 2 also H.265 */
    uint32_t bHardEncoder;
    uint32_t bDataChannel;
    uint32_t uiScalePNum;
    uint32_t bMirrorY;
    uint32_t bRcOverride; /* forces rate-control type 1 */
    uint32_t uiAntiLossMode; /* 1: anti-packet-loss mode 40, else 30 */
    uint32_t bEnableEncTexture; /* not read by the encoder */
    uint32_t uiReserved; /* into the engine's word after bInternalBtrCtrl */
    uint32_t bEnableLtrf;
    uint32_t bPaddingSwitch;
};

/* Largest ladder the engine takes. */
#define VIDEO_ENCODER_MAX_LEVELS 11U
/* The starting bit rate of a main-video layer is at most this. */
#define VIDEO_ENCODER_START_BITRATE_MAX 1536U
/* Where a call's video starts (kbit/s) over the RTP stack (net-adapt mode
   1) before any estimate has come: the encoder of a main-video layer and
   both connections' estimators. Low, so that a narrow link's queue does
   not fill with seconds of video in the first seconds; the estimate rises
   from it as the link allows. */
#define VIDEO_START_BITRATE 200U

class CRTCVideoEncoder {
public:
    /* The engine channel of data type 0 or 2, or null (logged). */
    static CRTCVideoEncoder *CreateEncoder(int32_t channelDataType);
    virtual ~CRTCVideoEncoder();
    CRTCVideoEncoder(const CRTCVideoEncoder &) = delete;
    CRTCVideoEncoder &operator=(const CRTCVideoEncoder &) = delete;

    uint32_t RegisterEncoderPktCallBack(uint64_t user, VME_V_PKT_CALLBACK callback);
    uint32_t DeregisterEncoderPktCallback();
    uint32_t RegisterEncryptAfterEncoderCallback(uint64_t user, VME_V_HOOK_CALLBACK hook);
    uint32_t DeregisterEncryptAfterEncoderCallback();
    uint32_t ConnectDecoder(VME_V_DEC_HANDLE decoder);
    uint32_t DisconnectDecoder();
    uint32_t SetHarqExtParams();
    uint32_t SetStreamIdParams(uint64_t streamId);
    uint32_t SetSeqExtParams(int32_t lastSequence);
    uint32_t SetEnableRTCPExtParams(uint32_t value);
    uint32_t SetEncoderParams(const EncoderParams *params);
    uint32_t SetFecParams();
    uint32_t SetChrParams();
    uint32_t SetEncoder265Params(uint32_t smoothMode);
    uint32_t SetEncoder264Params(uint32_t peakRatio);
    uint32_t UpdateEncoder264Params();
    uint32_t SetPreProcessParams(uint32_t resizeMode);
    uint32_t SetArsParams(const SvcResolutionSet *set, uint32_t disableAdjustRes);
    uint32_t SetRtcpParams(uint32_t enableTmmbr);
    uint32_t Start();
    uint32_t Stop();
    uint32_t Delete();
    uint32_t UpdateRtpStreamTypePadding(int32_t padding);
    uint32_t SetLocalSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc);
    uint32_t SetFirResponseInterval(uint32_t ms);
    uint32_t SetAssignedTMMBR(uint32_t kbps);
    uint32_t SetFlowCtrlBitrate(uint32_t kbps);
    /* Either record may be null; failures are only logged; 0. */
    uint32_t GetSendStatisticInfo(VME_V_ENC_CHR_STATISTICS *chr, VME_V_ENC_STATISTICS *stat);

    /* The engine codec type of a protocol with the stored hardware
     * choice. */
    uint32_t ChooseEncoderType(uint32_t protocol) const;

    uint32_t IsStarted() const { return m_bStarted; }
    VME_V_ENC_HANDLE GetHandle() const { return hEncoder; }
    uint32_t LocalSsrc() const { return m_uiLocalSsrc; }
    uint32_t IsDecoderConnected() const { return m_bDecoderConnected; }

private:
    CRTCVideoEncoder(VME_V_ENC_HANDLE handle, int32_t channelDataType);

    VME_V_ENC_HANDLE hEncoder;
    int32_t m_eChannelDataType;
    uint64_t m_pPktUser = 0;
    uint32_t m_bStarted = 0;
    uint32_t m_bHardEncoder = 0;
    uint32_t m_uiScalePNum = 0;
    uint32_t m_uiLocalSsrc = 0;
    uint32_t m_bDecoderConnected = 0;
    uint32_t m_bEnableLtrf = 0;
};

#endif
