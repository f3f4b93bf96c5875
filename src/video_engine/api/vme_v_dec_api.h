/* The video engine's decoder channels for the media layer: creation and
 * deletion, start and stop, pause and resume of decoding, the stream id, the
 * assigned TMMBR, header-extension ids and the decoder parameters.
 * Handles are opaque; every function answers an unsigned code, 0 on success. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_DEC_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_DEC_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_enc_api.h"

/* Codes of the decoder parameter check. */
#define VME_V_ERR_DEC_ONLY_RTCP 0xFFFF0001U
#define VME_V_ERR_DEC_CODEC_TYPE 0xFFFF0003U
#define VME_V_ERR_DEC_H264_SW_OFF 0xFFFF0004U
#define VME_V_ERR_DEC_H265_SW_OFF 0xFFFF0006U
#define VME_V_ERR_DEC_PAYLOAD_TYPE 0xFFFF0007U
#define VME_V_ERR_DEC_PT_IS_FEC 0xFFFF0009U
#define VME_V_ERR_DEC_H265_AREA 0xFFFF000AU
#define VME_V_ERR_DEC_MAX_WIDTH 0xFFFF000BU
#define VME_V_ERR_DEC_MAX_HEIGHT 0xFFFF000CU
#define VME_V_ERR_DEC_HW_COUNT 0xFFFF000DU
#define VME_V_ERR_DEC_ANTI_LOSS 0xFFFF000EU
#define VME_V_ERR_DEC_RERS_MODE 0xFFFF000FU

/* Thirteen 32-bit members. */
typedef struct {
    uint32_t bDataChannel;
    uint32_t eChannelMode; /* 0 to 3; 2 and 3 are the data-stream modes */
    uint32_t eCodecType;   /* a VME_V_CODEC_TYPE decoder value */
    uint32_t eCodecDataType;
    uint32_t uiPayloadType;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t uiTMMBRBitRate;
    uint32_t uiTMMBRMinBitRate;
    uint32_t uiTMMBRMaxBitRate;
    uint32_t bRenderBaseTS;
    uint32_t bErrorConcealment;
    uint32_t eAntiPktLoss;
} VME_V_DEC_PARAMS;

/* The local receive address of an internal-receive decoder. */
typedef struct {
    char szLocalIP[VME_V_IP_LEN];
    uint32_t uiLocalPort;
    uint32_t bEnableIPV6;
} VME_V_RECV_PARAMS;

/* The remote source of a channel. */
typedef struct {
    char szRemoteIP[VME_V_IP_LEN];
    uint32_t uiRtpPort;
    uint32_t uiRtcpPort;
    uint32_t uiSSRC;
    uint32_t uiCSRC[15];
    uint8_t ucReserved;
} VME_V_REMOTE_INFO;

typedef struct {
    uint32_t uiMinJbDepth;
    uint32_t uiMaxJbDepth;
} VME_V_JB_PARAMS;

typedef struct {
    uint32_t uiFrameBuildDelay;
} VME_V_STG_PARAMS;

/* VME_V_DEC_RECV_STATISTICS, what a decoder channel receives:
 * common/vme_v_stat_records.h. */

/* The last receiver report the channel sent about the stream. */
typedef struct {
    float fPktLoss; /* percent */
    uint32_t uiCumulativeLost;
    uint32_t uiExtendedMaxSeqNum;
    uint32_t uiJitter; /* ms */
    uint32_t uiRTT;
    uint16_t usReserved;
    uint8_t ucReserved1;
    uint8_t ucReserved2;
} VME_V_DEC_SEND_STATISTICS;

/* Over-time thresholds of the decoder's quality counters, in ms. */
typedef struct {
    uint32_t uiDecOverTimeInterval;
    uint32_t uiDecDelayOverTimeInterval;
    uint32_t uiSecOverTimeInterval;
} VME_V_CHR_PARAMS;

/* The quality-log (CHR) record of a started decoder channel. */
typedef struct {
    uint32_t uiJitter;
    uint32_t uiRTT;
    uint32_t uiImageMaxWidth;
    uint32_t uiImageMaxHeight;
    uint32_t uiImageWidth;
    uint32_t uiImageHeight;
    uint32_t uiFirstRcvSeq;
    uint32_t uiJBCurrentDepth;
    uint32_t uiMaxDecodeDelay;
    uint32_t uiMinDecodeDelay;
    uint32_t uiMeanDecodeDelay;
    uint32_t uiCurrentDecodeDelay;
    uint32_t uiMaxChannelDecodeDelay;
    uint32_t uiMinChannelDecodeDelay;
    uint32_t uiMeanChannelDecodeDelay;
    uint32_t uiCurrentChannelDecodeDelay;
    uint32_t uiRcvFirRequestCount;
    uint32_t uiAbnormalPktCount;
    uint32_t uiParseSrtpFail;
    uint32_t uiCodecPtError;
    uint32_t uiDecErrorCnt;
    uint32_t uiNoDecDataCnt;
    uint64_t uiRcvBytes;
    uint64_t uiJBDiscardBytes;
    uint64_t uiRcvPkts;
    uint64_t uiRealLostPktCounts;
    uint64_t uiNetLostPktCounts;
    uint64_t uiRcvFrameCounts;
    uint64_t uiDecFrameCounts;
    uint64_t uiDecBytesOut;
    uint64_t uiRcvFirFrameCount;
    uint64_t uiRcvRedBytes;
    uint64_t uiLittleFreezeCnt;
    uint64_t uiMiddleFreezeCnt;
    uint64_t uiLongFreezeCnt;
    uint64_t uiLittleFreezeTime;
    uint64_t uiMiddleFreezeTime;
    uint64_t uiLongFreezeTime;
    uint64_t uiDecDelayOverTimeCnt;
    uint64_t uiChannelDecodeOverTimeCnt;
    uint64_t uiDecNonKeyFrameSize;
    uint64_t uiDecNonKeyFrameCnt;
    uint64_t uiDecKeyFrameCnt;
    uint64_t uiDecKeyFrameSize;
    uint32_t uiMaxContinuousLostPktCount;
    char szRecvTexts[4][VME_V_CHR_TEXT_LEN];
    uint32_t uiFrameFailCnt;
    char szRecvMoreTexts[2][VME_V_CHR_TEXT_LEN];
    char szDecTexts[2][VME_V_CHR_TEXT_LEN];
    uint64_t uiAdvancedFrameCount;
    uint64_t uiBaseFrameCount;
    uint32_t uiBeforePostprocessFramesRate;
    uint32_t uiAfterPostprocessFramesRate;
    uint32_t lostPktCnt;
    uint32_t redRate;
    uint32_t recoverRate;
    uint32_t JBListpacketNum;
    uint32_t notRecvPktCnt;
    uint64_t notRecvPktTotalTime;
    uint32_t nackRequestCnt;
    uint32_t sendKeyRequestCnt;
    uint32_t JbJitter;
    uint32_t recvFrameRate;
    uint32_t recvBaseLayerFrameCnt;
    uint32_t recvMidLayerFrameCnt;
    uint32_t recvOutLayerFrameCnt;
    uint32_t JbTotalFrameCnt;
    uint32_t JbListframeNum;
    uint64_t outputTotalFreezetime;
    uint32_t outputFreezeCnt;
    uint32_t refFrameErrorCnt;
    uint32_t forceOut4KeyCnt;
    uint32_t forceOut4StructCnt;
    uint64_t currentOutputDiftime;
    uint32_t currentCompleteType;
    uint32_t uiDecDelay;
    uint32_t uiPostProcessDelay;
    uint32_t auiRecvValues[3];
    uint64_t ulRecvValue64;
    uint32_t uiRecvValue32;
} VME_V_DEC_CHR_STATISTICS;

/* The application's lender of decoder output buffers: (user id, request)
 * -> a buffer, or null. */
typedef void *(*VME_V_GET_BUF_PTR_CALLBACK)(uint64_t ulUserID, void *pvRequest);

/* Extended attributes of VME_V_Decoder_SetHighExtAttribute. */
typedef enum {
    VME_V_DECODER_RTPHEADEXT_HARQ_ID = 101,
    VME_V_DECODER_ASSIGNED_TMMBR = 102,
    VME_V_DECODER_INIT_FIR_SEQ = 103,
    VME_V_DECODER_RTPHEADEXT_STREAM_ID = 104,
} VME_V_DECODER_EXT_ATTRIBUTE;

uint32_t VME_V_Decoder_Create(VME_V_DEC_HANDLE *phDecHandle, uint32_t bExternalRecv, uint32_t channelType);
uint32_t VME_V_Decoder_Delete(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_Start(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_Stop(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_Pause(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_Resume(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_SetStreamID(VME_V_DEC_HANDLE hHandle, uint64_t ulStreamId);
uint32_t VME_V_Decoder_SetAssignedTMMBR(VME_V_DEC_HANDLE hHandle, uint32_t uiBitRate);
uint32_t VME_V_Decoder_SetHighExtAttribute(VME_V_DEC_HANDLE hDecHandle, uint32_t enType, const void *pInParam);
uint32_t VME_V_Decoder_UpdateRemoteStreamStatus(VME_V_DEC_HANDLE hDecHandle, int32_t iStatus);

/* A received packet of an external-receive channel (bRtcpPacket 0 RTP, 1
 * RTCP; RTP 12 to 2000 bytes, RTCP 8 to 2000): copied and handed to the
 * engine on the channel's receive thread. */
uint32_t VME_V_Decoder_InputPacket(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen,
                                   uint32_t bRtcpPacket);

/* Changes a received packet in place in the engine's receive buffer (for
 * example, unprotects it): pucPacket holds uiLength bytes in a buffer of
 * uiCapacity bytes. 0 with *puiNewLength (1 to uiCapacity), or any other
 * value to drop the packet. */
typedef uint32_t (*VME_V_PACKET_REWRITE)(void *pContext, uint8_t *pucPacket, uint32_t uiLength,
                                         uint32_t uiCapacity, uint32_t *puiNewLength);

/* As VME_V_Decoder_InputPacket, with the packet copied once into the
 * channel's receive buffer and passed through fxnRewrite there (when not
 * null) before it is queued; the checks of the received packet see the
 * rewritten bytes. A packet the rewrite drops answers
 * VME_V_ERR_PACKET_DROPPED and is not queued. */
uint32_t VME_V_Decoder_InputPacketRewritten(VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen,
                                            uint32_t bRtcpPacket, VME_V_PACKET_REWRITE fxnRewrite, void *pContext);

/* SRTP and SRTCP protection of the received packets, as for encoders. */
uint32_t VME_V_Decoder_SetSrtpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Decoder_GetSrtpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Decoder_SetSrtcpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Decoder_GetSrtcpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams);

/* Protection and transport settings. */
uint32_t VME_V_Decoder_SetRecvParam(VME_V_DEC_HANDLE hDecHandle, const VME_V_RECV_PARAMS *pstParams);
uint32_t VME_V_Decoder_GetRecvParam(VME_V_DEC_HANDLE hDecHandle, VME_V_RECV_PARAMS *pstParams);
uint32_t VME_V_Decoder_EnableIpPortFilter(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable);
uint32_t VME_V_Decoder_GetRemoteInfo(VME_V_DEC_HANDLE hDecHandle, VME_V_REMOTE_INFO *pstInfo);
uint32_t VME_V_Decoder_SetFirParams(VME_V_DEC_HANDLE hDecHandle, uint32_t eFirMethod);
uint32_t VME_V_Decoder_GetFirParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *peFirMethod);
uint32_t VME_V_Decoder_EnablePLI(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable);
uint32_t VME_V_Decoder_RequestIDR(VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Decoder_SetArqParams(VME_V_DEC_HANDLE hDecHandle, uint32_t uiArqLatency);
uint32_t VME_V_Decoder_GetArqParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *puiArqLatency);
uint32_t VME_V_Decoder_SetJBParam(VME_V_DEC_HANDLE phDecHandle, const VME_V_JB_PARAMS *jbParam);
uint32_t VME_V_Decoder_SetSTGParam(VME_V_DEC_HANDLE phDecHandle, uint32_t bEnable, const VME_V_STG_PARAMS *stgParam);
uint32_t VME_V_Decoder_SetCVOID(VME_V_DEC_HANDLE hDecHandle, uint32_t CVOID);
uint32_t VME_V_Decoder_SetBufPtrCallback(VME_V_DEC_HANDLE hDecHandle, uint64_t uiUserID,
                                         VME_V_GET_BUF_PTR_CALLBACK fxnCallback);
uint32_t VME_V_Decoder_GetVideoProfileInfo(VME_V_DEC_HANDLE hDecHandle, uint32_t *pVideoProfile);

/* Statistics (eType 0 to 3; the media layer passes 0). */
uint32_t VME_V_Decoder_GetRecvStatistics(VME_V_DEC_HANDLE hDecHandle, uint32_t eType, VME_V_DEC_RECV_STATISTICS *pstStat);
uint32_t VME_V_Decoder_GetSendStatistics(VME_V_DEC_HANDLE hDecHandle, uint32_t eType,
                                         VME_V_DEC_SEND_STATISTICS *pstStatis);
uint32_t VME_V_Decoder_GetChrStatistics(VME_V_DEC_HANDLE hDecHandle, VME_V_DEC_CHR_STATISTICS *pstStat);
uint32_t VME_V_Decoder_SetChrParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_CHR_PARAMS *pstParams);

uint32_t VME_V_Decoder_SetParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_DEC_PARAMS *pstParams);
uint32_t VME_V_Decoder_GetParams(VME_V_DEC_HANDLE hDecHandle, VME_V_DEC_PARAMS *pstParams);
uint32_t VME_V_Decoder_SetPrivateFecParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_PRIVATE_FEC_PARAMS *pstParams);
uint32_t VME_V_Decoder_GetPrivateFecParams(VME_V_DEC_HANDLE hDecHandle, VME_V_PRIVATE_FEC_PARAMS *pstParams);

#endif
