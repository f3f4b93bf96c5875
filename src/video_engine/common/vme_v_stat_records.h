/* The statistics records of the video API's encoder and decoder channels
 * (VME_V_Encoder_GetStatistics, VME_V_Decoder_GetRecvStatistics). The API's
 * headers include them; they stand here, below the API, because the core's
 * RTP/RTCP interface fills them field by field. */
#ifndef DODADA_VIDEO_ENGINE_COMMON_VME_V_STAT_RECORDS_H
#define DODADA_VIDEO_ENGINE_COMMON_VME_V_STAT_RECORDS_H

#include <stdint.h>

/* The short statistics of a running encoder channel. */
typedef struct {
    uint32_t uiStatInterval; /* seconds of the rate measurement window */
    uint32_t uiImageWidth;
    uint32_t uiImageHeight;
    uint32_t uiEncFrameRate;
    uint32_t uiEncBitRate;
    uint32_t uiPktRate;
    uint32_t uiSendBitRate;
    float fKeyRedundanceRate;
    float fRefRedundanceRate;
    float fNoRefRedundanceRate;
    uint32_t uiBufferData;
    int32_t eStatCodecType;
    uint32_t uiContentMode; /* written for VME_V_ENCODER_H265_SCC_AUTO only */
} VME_V_ENC_STATISTICS;

/* What a decoder channel receives (VME_V_Decoder_GetRecvStatistics). */
typedef struct {
    uint32_t uiImageWidth;
    uint32_t uiImageHeight;
    uint32_t uiJBDepth; /* always 0 */
    float fDecFrameRate;
    float fLossFrameRate; /* always 0 */
    uint32_t uiBitRate;
    uint32_t uiPktRate;
    float fPktLoss;
    float fResidualPktLoss;          /* always 0 */
    uint32_t uiContinuousPktLossNum; /* always 0 */
    uint32_t uiDownloadBw;           /* always 0 */
    uint32_t uiRtt;
    uint32_t uiJitter;
    int32_t eStatCodecType;
} VME_V_DEC_RECV_STATISTICS;

#endif
