/* The video engine's encoder channels for the media layer: creation and
 * deletion, start and stop, the decoder pairing, encoder parameters, the send
 * destination, RTCP, retransmission and FEC settings and external sending.
 * Handles are opaque; every function answers an unsigned code, 0 on success. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_ENC_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_ENC_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/vme_v_stat_records.h"

typedef void *VME_V_ENC_HANDLE;
typedef void *VME_V_DEC_HANDLE;

typedef enum {
    VME_V_DATATYPE_RTP_RTCP = 0,
    VME_V_DATATYPE_ONLY_RTP = 1,
    VME_V_DATATYPE_ONLY_RTCP = 2,
} VME_V_CHANNEL_DATA_TYPE;

typedef enum {
    VME_V_ANTI_PACKET_LOSS_NONE = 0,
    VME_V_ANTI_PACKET_LOSS_FEC = 10,
    VME_V_ANTI_PACKET_LOSS_STND = 11,
    VME_V_ANTI_PACKET_LOSS_RS = 12,
} VME_V_ANTI_PACKET_LOSS;

typedef enum {
    VME_V_RTCP_COMPOUND = 0,
    VME_V_RTCP_NOCOMPOUND = 1,
} VME_V_RTCP_TYPE;

#define VME_V_MAX_RESOLUTION_LEVEL 11
#define VME_V_RESOLUTION_ARCH_SIZE 12
#define VME_V_IP_LEN 64
#define VME_V_CNAME_LEN 256
#define VME_V_SRTP_KEY_LEN 32
#define VME_V_SRTP_MAX_MKI_LEN 16

typedef struct {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiMinFrameRate;
    uint32_t uiMaxFrameRate;
} VME_V_RESOLUTION_ARCH;

/* 300 bytes, every field 32 bits wide. */
typedef struct {
    uint32_t eChannelPriority;
    uint32_t eChannelMode;
    uint32_t bDataChannel;
    uint32_t eCodecType; /* a VME_V_CODEC_TYPE encoder value */
    uint32_t eCodecDataType;
    uint32_t uiPayloadType;
    uint32_t uiEncQuality;
    uint32_t eEffectPriority;
    uint32_t uiResolutionLevel;
    VME_V_RESOLUTION_ARCH stResolutionArch[VME_V_RESOLUTION_ARCH_SIZE];
    uint32_t uiKeyInterval;
    uint32_t uiWidth;
    uint32_t uiHeight;
    float fFrameRate;
    uint32_t eRCType;
    uint32_t uiBitRate;
    uint32_t uiMaxBitRate;
    uint32_t uiSendBitRate;
    uint32_t uiMaxPktLen;
    uint32_t bRtpExtHeader;
    uint32_t eAntiPktLoss;
    uint32_t bMirrorY;
    uint32_t bExternalResample;
    uint32_t bExternalStreamCtrl;
    uint32_t uiReserved;
    uint32_t bInternalBtrCtrl;
    uint32_t uiExtParam;
    uint32_t bPaddingSwitch;
} VME_V_ENC_PARAMS;

typedef struct {
    uint32_t eRtpType;
    uint32_t bSvcPasciNal;
    uint32_t eProfile;
    uint32_t bCabac;
    uint32_t uiSliceBytes;
    uint32_t uiPeakRatio;
    uint32_t uiScalePNum;
    uint32_t bEnableEmptyFrame;
    int32_t iShortTermRefFrmCnt;
    int32_t iLongTermRefFrmCnt;
    int32_t iLongTermRefFrmInterval;
    uint32_t bEnableLtrf;
} VME_V_H264_PARAMS;

typedef struct {
    uint32_t eRtpType;
    uint32_t uiPeakRatio;
    uint32_t uiWppThreadNum;
    uint32_t eQualityLevel;
    int32_t iHierarchical;
    uint32_t bTransformSkipOn;
    uint32_t bSkipStaticFrameOn;
    int32_t iTemporallayerNum;
} VME_V_H265_PARAMS;

typedef struct {
    uint32_t bCtrlResolution;
    uint32_t bMotiondetect;
    uint32_t bCtrlFrameRate;
    uint32_t bCtrlFec;
    uint32_t bDateTrafficShaping;
    uint32_t uiMaxBitRate;
    uint32_t uiMinBitRate;
    uint32_t uiMaxFrameRate;
    uint32_t uiMinFrameRate;
    uint32_t bBandWidthRiseCtrl;
} VME_V_ARS_PARAMS;

typedef struct {
    uint32_t eCipherType;
    uint32_t uiCipherKeyLen;
    uint32_t eAuthType;
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
    uint8_t aucSrtpKey[VME_V_SRTP_KEY_LEN];
    uint32_t bAllowRepeatTx;
    uint32_t uiMkiLength;
    uint8_t aucMkiValue[VME_V_SRTP_MAX_MKI_LEN];
    uint32_t uiWindowSize;
} VME_V_SRTP_PARAMS;

/* The quality-mode bit-rate ranges per resolution level (46 bytes). */
typedef struct {
    uint16_t uiMinQmRate;
    uint16_t uiMaxQmRate;
} VME_V_QM_RATE_ARCH;

typedef struct {
    uint16_t uiResolutionLevel;
    VME_V_QM_RATE_ARCH qmRateArch[VME_V_MAX_RESOLUTION_LEVEL];
} VME_V_QM_PARAMS;

typedef struct {
    uint32_t bEnableIPV6;
    char szLocalIP[VME_V_IP_LEN];
    uint32_t uiLocalPort;
    char szRemoteIP[VME_V_IP_LEN];
    uint32_t uiRemotePort;
    int32_t iTos;
} VME_V_SEND_PARAMS;

typedef struct {
    uint32_t eRtcpType;
    uint32_t bEnableTmmbr;
    char szRtcpCName[VME_V_CNAME_LEN];
} VME_V_RTCP_PARAMS;

typedef struct {
    float fLossRate;
    uint32_t bMultiFrm;
} VME_V_FEC_PARAMS;

typedef struct {
    uint32_t uiFecPktPT;
    uint32_t uiRedPktPT;
} VME_V_PRIVATE_FEC_PARAMS;

/* VME_V_ENC_STATISTICS, the short statistics of a running encoder channel:
 * common/vme_v_stat_records.h. */

#define VME_V_CHR_TEXT_LEN 512

/* The quality-log (CHR) record of a running encoder channel: the encoder's
 * own figures, the channel's send side and the configured size. */
typedef struct {
    uint32_t uiImageMaxWidth;
    uint32_t uiImageMaxHeight;
    uint32_t uiImageWidth;
    uint32_t uiImageHeight;
    uint32_t uiActualImageWidth;
    uint32_t uiActualImageHeight;
    uint32_t uiActualImageFrameRate;
    uint32_t uiFirstSendSeq;
    uint32_t fKeyRedundanceRate; /* whole numbers */
    uint32_t fRefRedundanceRate;
    uint32_t fNoRefRedundanceRate;
    uint32_t uiEncMaxBitRateSet;
    uint32_t uiEncMinBitRateSet;
    uint32_t uiEncCurrentBitRateSet;
    uint32_t uiMaxEncodeDelay;
    uint32_t uiMinEncodeDelay;
    uint32_t uiMeanEncodeDelay;
    uint32_t uiCurrentEncodeDelay;
    uint32_t uiBufferData;
    uint32_t uiSendFirRequestCount;
    uint32_t auiReserved[3]; /* always 0 */
    uint32_t uiSndFirFrameCount;
    uint32_t uiMaxChannelEncodeDelay;
    uint32_t uiMinChannelEncodeDelay;
    uint32_t uiMeanChannelEncodeDelay;
    uint32_t uiCurrentChannelEncodeDelay;
    uint64_t uiEncFrameCounts;
    uint64_t uiSendFrameCounts;
    uint64_t uiEncBytesOut;
    uint64_t uiBytesSent;
    uint64_t uiPacketsSent;
    uint64_t uiEstimateBitrate;
    uint64_t uiRedBytesOut;
    uint64_t uiNackBytesOut;
    uint64_t uiEncOverTimeCnt;
    uint64_t uiEncDelayOverTimeCnt;
    uint64_t uiChannelEncodeOverTimeCnt;
    uint64_t uiBeforePreProcessFrmCnt;
    uint64_t uiAfterPreProcessFrmCnt;
    uint32_t uiSndValue32;
    uint32_t uiUsableBitrate;
    uint32_t uiAvailableEncBitrate;
    uint64_t uiSendPktOvertimeCnt;
    uint16_t usSndValue16;
    uint64_t uiAdvancedFrameCnt;
    uint64_t uiBaseFrameCnt;
    uint16_t usEncValue16a;
    uint16_t usEncValue16b;
    uint32_t uiEncValue32;
    char szSendSeqTexts[3][VME_V_CHR_TEXT_LEN];
    uint32_t uiBeforeEncodeFramesRate;
    uint32_t uiBeforeSendFramesRate;
    uint32_t uiAfterSendFramesRate;
    uint32_t dataCacheBytes;
    uint32_t inputFrameCnt;
    uint32_t inputPacingPktCnt;
    uint32_t inputPacingFecPktCnt;
    uint32_t inputPacingArqPktCnt;
    uint32_t sendFecPktCnt;
    uint32_t sendArqPktCnt;
    uint32_t auiSndValues[7];
    uint32_t uiPreProcessDelay;
    uint32_t uiPreProcessToEncDelay;
    uint32_t uiEncDelay;
} VME_V_ENC_CHR_STATISTICS;

/* Over-time thresholds of the quality counters, in milliseconds. */
typedef struct {
    uint32_t uiEncOverTimeInterval;
    uint32_t uiEncDelayOverTimeInterval;
    uint32_t uiSecPackOverTimeInterval;
} VME_V_ENC_CHR_PARAMS;

typedef struct {
    uint32_t bDenoise;      /* stored and returned only */
    uint32_t bColorEnhance; /* stored and returned only */
    uint32_t eResizeMode;   /* 0 to 5 */
} VME_V_PREPROCESS_PARAMS;

typedef struct {
    uint8_t uiRtpPriorityId; /* 0 to 63 */
    uint32_t uiRtpLocalSSRC;
    uint32_t uiRtcpLocalSSRC;
} VME_V_LOCAL_SSRC_PARAMS;

#define VME_V_BSSID_LEN 40
/* Wi-Fi link information for the network adaptation. */
typedef struct {
    int32_t iRssi;
    int32_t iLinkSpeed;
    int32_t iFrequency;
    char szWifiBssid[VME_V_BSSID_LEN];
} VME_V_LINKED_PARAMS;

/* Extended attributes and the record pInParam points to. */
typedef enum {
    VME_V_ENCODER_EXT_NONE = 100,                /* not read */
    VME_V_ENCODER_RTPHEADEXT_HARQ_ID = 101,      /* uint8_t id, 1 to 14 */
    VME_V_ENCODER_OVER_ADJ_RATE = 102,           /* float, at least 1 */
    VME_V_ENCODER_STG_MODE = 103,                /* VME_V_STG_MODE_PARAMS */
    VME_V_ENCODER_RTP_SEQ_EXT = 104,             /* uint16_t sequence number */
    VME_V_ENCODER_16BIT_CROP = 105,              /* uint8_t flag */
    VME_V_ENCODER_ENABLE_RTCP = 106,             /* uint32_t value */
    VME_V_ENCODER_RTPHEADEXT_STREAM_ID = 107,    /* VME_V_STREAM_ID_EXT_PARAMS */
} VME_V_ENCODER_EXT_ATTRIBUTE;

typedef struct {
    uint32_t bLocalSTG;
    uint32_t bRemoteSTG;
} VME_V_STG_MODE_PARAMS;

typedef struct {
    uint8_t ucExtId; /* 1 to 14 */
    uint64_t ulStreamId;
} VME_V_STREAM_ID_EXT_PARAMS;

/* Packets of an externally sending channel: (user id, kind 0 RTP or 1 RTCP,
 * bytes, length, reserved 0); called on the engine's sending thread. */
typedef int32_t (*VME_V_PKT_CALLBACK)(uint64_t ulUserID, int32_t iPktType, const void *pvData, int32_t iLength,
                                       int32_t iReserved);
/* How many accepted packets the application has not sent yet. */
typedef int32_t (*VME_V_UNSENT_PKT_COUNT_CALLBACK)(uint64_t ulUserID);

uint32_t VME_V_Encoder_Create(VME_V_ENC_HANDLE *phEncHandle, uint32_t bExternalSend, uint32_t enChannelDataType);
uint32_t VME_V_Encoder_Delete(VME_V_ENC_HANDLE hEncHandle);
uint32_t VME_V_Encoder_Start(VME_V_ENC_HANDLE hEncHandle);
uint32_t VME_V_Encoder_Stop(VME_V_ENC_HANDLE hEncHandle);
uint32_t VME_V_Encoder_Connect(VME_V_ENC_HANDLE hEncHandle, VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Encoder_Disconnect(VME_V_ENC_HANDLE hEncHandle);
uint32_t VME_V_Encoder_SetConnectMode(VME_V_ENC_HANDLE hEncHandle, uint32_t eConnectMode);
uint32_t VME_V_Encoder_ForceKeyFrame(VME_V_ENC_HANDLE hEncHandle);

uint32_t VME_V_Encoder_SetParams(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetParams(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetQulityModeParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable,
                                           const VME_V_QM_PARAMS *pstParams);

/* Codec-specific settings; they take effect by re-applying the channel's
 * encoder parameters, so VME_V_Encoder_SetParams must come first. The
 * H.265 read-back, fast mode, thread number and SPS/PPS calls answer
 * VME_V_ERR_NOT_SUPPORTED. */
uint32_t VME_V_Encoder_SetH264Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetH264Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetH265Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H265_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetH265Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H265_PARAMS *pstParams);
uint32_t VME_V_Encoder_Enable_ComplexityControlQP(VME_V_ENC_HANDLE hEncHandle, uint32_t bControlQP);
uint32_t VME_V_Encoder_EnableH264EncFastMode(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable);
uint32_t VME_V_Encoder_SetH264EncThreadNumber(VME_V_ENC_HANDLE hEncHandle, uint32_t uiThreadNum);
uint32_t VME_V_Encoder_GetH264SpsPps(VME_V_ENC_HANDLE hEncHandle, uint8_t *pucBuffer, uint32_t *puiLength);

/* Adaptive resolution and frame rate (ARS): bounds are checked only when
 * enabling; the ladder of VME_V_Encoder_SetParams is what it chooses from. */
uint32_t VME_V_Encoder_SetArsParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_ARS_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetArsParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_ARS_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetSendBitrateRange(VME_V_ENC_HANDLE hEncHandle, uint32_t uiMaxBitrate, uint32_t uiMinBitrate);
uint32_t VME_V_Encoder_SetFlowCtrlBitrate(VME_V_ENC_HANDLE hEncHandle, uint32_t uiFlowCtrlBitrate);
/* The TMMBR bit rate of a channel paired with a started decoder; above the
 * decoder's maximum the maximum is applied and VME_V_ERR_INVALID_PARAM
 * still returned. */
uint32_t VME_V_Encoder_SetAssignedTMMBR(VME_V_ENC_HANDLE hEncHandle, uint32_t uiSetTMMBR);
uint32_t VME_V_Encoder_GetAssignedTMMBR(VME_V_ENC_HANDLE hEncHandle, uint32_t *puiTMMBR);

/* Statistics of a started channel; eType 0 to 3 selects the measured
 * stream. Traced only while the auto-test log is on. */
uint32_t VME_V_Encoder_GetStatistics(VME_V_ENC_HANDLE hEncHandle, uint32_t eType,
                                     VME_V_ENC_STATISTICS *pstStatistics);
uint32_t VME_V_Encoder_GetChrStatistics(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_CHR_STATISTICS *pstStatistics);
uint32_t VME_V_Encoder_SetChrParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_ENC_CHR_PARAMS *pstEncParams);

uint32_t VME_V_Encoder_SetPreProcessParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_PREPROCESS_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetPreProcessParams(VME_V_ENC_HANDLE hEncHandle, VME_V_PREPROCESS_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetFirResponseInterval(VME_V_ENC_HANDLE hEncHandle, uint32_t interval);
uint32_t VME_V_Encoder_SetLocalSSRC(VME_V_ENC_HANDLE hEncHandle, const VME_V_LOCAL_SSRC_PARAMS *pstParams);
/* eLinkType 1 to 3; needs TMMBR switched on in the RTCP settings. */
uint32_t VME_V_Encoder_SetLinkedParam(VME_V_ENC_HANDLE hEncHandle, uint32_t eLinkType,
                                      const VME_V_LINKED_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetHighExtAttribute(VME_V_ENC_HANDLE hEncHandle, uint32_t enType, const void *pInParam);
/* Padding type 0 to 2 of the RTP stream (negative values are passed on). */
uint32_t VME_V_Encoder_UpdateRtpStreamTypePadding(VME_V_ENC_HANDLE hEncHandle, int32_t upstreamPadding);

uint32_t VME_V_Encoder_SetSendParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_SEND_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetSendParams(VME_V_ENC_HANDLE hEncHandle, VME_V_SEND_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetRtcpParams(VME_V_ENC_HANDLE hEncHandle, VME_V_RTCP_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetRtcpParams(VME_V_ENC_HANDLE hEncHandle, VME_V_RTCP_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetArqParams(VME_V_ENC_HANDLE hEncHandle, uint32_t uiPktStoreTime);
uint32_t VME_V_Encoder_GetArqParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *puiPktStoreTime);
uint32_t VME_V_Encoder_SetFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_FEC_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_FEC_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetPrivateFecParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_PRIVATE_FEC_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetPrivateFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_PRIVATE_FEC_PARAMS *pstParams);

/* SRTP (RTP) and SRTCP (RTCP) protection of the sent packets; the record
 * may be null when disabling. A changed setting stops and restarts a
 * started channel. */
uint32_t VME_V_Encoder_SetSrtpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetSrtpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Encoder_SetSrtcpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams);
uint32_t VME_V_Encoder_GetSrtcpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams);

uint32_t VME_V_Encoder_SetPktCallBack(VME_V_ENC_HANDLE hEncHandle, uint64_t uiUserID,
                                      VME_V_PKT_CALLBACK fxnPktCallback);
uint32_t VME_V_Encoder_SetUnsentPktCallBack(VME_V_ENC_HANDLE hEncHandle, uint64_t uiUserID,
                                            VME_V_UNSENT_PKT_COUNT_CALLBACK fxnSetUnsentPktCountCallback);

#endif
