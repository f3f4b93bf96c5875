/* The video engine's transport-side functions for the media layer: the
 * bandwidth estimator's settings, network statistics of the estimator and of
 * the RTP stack's connections, and the connections themselves (which exist
 * only in net-adapt mode 1). Every function answers an unsigned code. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_NET_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_NET_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_enc_api.h"

/* Connection types. */
#define VME_V_CONNECTION_SEND 0U
#define VME_V_CONNECTION_RECV 1U

typedef struct {
    uint32_t bSTGMode;        /* STG mode of the estimator (NetATE manager) */
    uint32_t uiBWEBitRate;    /* current (start) bit rate */
    uint32_t uiBWEMinBitRate;
    uint32_t uiBWEMaxBitRate;
    uint32_t connectionId;     /* the RTP-stack connection (vrtp manager) */
    uint32_t enConnectionType; /* VME_V_CONNECTION_SEND or _RECV */
} VME_V_BWE_PARAMS;

/* Five values of the bandwidth estimator's state, in its order. */
typedef struct {
    uint32_t auiValues[5];
} VME_V_NET_INFO_STATISTICS;

typedef struct {
    uint64_t ullTotalBytes;
    uint32_t uiTotalPacketNum;
    uint32_t uiSendBitRate;
    uint32_t uiTmmbr;
    uint32_t uiCachedBytes;
    uint32_t uiStreamNum;
    uint32_t uiBufferPoolTotalNum;
    uint32_t uiBufferPoolCurNum;
} VME_V_SEND_NET_INFO_STATS;

typedef struct {
    uint64_t ullTotalRecvBytes;
    uint32_t uiTotalPacketNum;
    uint32_t uiRecvBitRate;
    uint32_t uiTmmbr;
    uint32_t uiNetState;
    uint32_t uiLostRate;
    uint32_t uiLongTermLossRate;
    uint32_t uiAvgDelay;
    uint64_t ullCachedBytes; /* not written */
    uint32_t uiStreamNum;
    uint32_t uiBufferPoolTotalNum;
    uint32_t uiBufferPoolCurNum;
} VME_V_RECV_NET_INFO_STATS;

uint32_t VME_V_Engine_SetBWEParam(const VME_V_BWE_PARAMS *pstBEWParams);
uint32_t VME_V_Engine_GetNetInfoStatistics(VME_V_NET_INFO_STATISTICS *pstNetInfo);
uint32_t VME_V_Engine_GetSendNetInfoStats(uint32_t connectionId, VME_V_SEND_NET_INFO_STATS *pstSendStat);
uint32_t VME_V_Engine_GetRecvNetInfoStats(uint32_t connectionId, VME_V_RECV_NET_INFO_STATS *pstRecvStat);

uint32_t VME_V_Connection_Create(uint32_t *pConnectionId, uint32_t enConnectionType);
uint32_t VME_V_Connection_Delete(uint32_t connectionId, uint32_t enConnectionType);
uint32_t VME_V_Connection_AddStream(uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle,
                                    VME_V_DEC_HANDLE hDecHandle);
uint32_t VME_V_Connection_RemoveStream(uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle,
                                       VME_V_DEC_HANDLE hDecHandle);

#endif
