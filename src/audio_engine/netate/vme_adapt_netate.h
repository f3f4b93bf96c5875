/* A channel's network adaptation as the engine sees it: redundant audio on
 * the send side, redundancy splitting and reordering on the receive side,
 * the loss reports in RTCP APP packets and the rate, frame and redundancy
 * decisions applied through the send-codec hooks. Codes are 0x5500 plus
 * the module's own (0x5505 for a null adapter, 0x5510 out of memory). */
#ifndef DODADA_AUDIO_ENGINE_NETATE_VME_ADAPT_NETATE_H
#define DODADA_AUDIO_ENGINE_NETATE_VME_ADAPT_NETATE_H

#include <stdint.h>

#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/vme_ops.h"

#define VME_NETATE_BASE 0x5500U
#define VME_NETATE_NONE_READY 0x5507U
/* A peer's report the controller skipped: no send record for its block, or
 * a codec it does not adapt. */
#define VME_NETATE_REPORT_SKIPPED 0x5506U

/* Receive-side reorder figures of VME_AdaptNetATE_GetReorderLevel. */
typedef struct {
    int32_t iPacketMs;
    int32_t iMaxDelay;
    int32_t iCurDelay;
} VME_NETATE_REORDER_LEVEL_STRU;

/* The clock the adaptation reads (ms, wrapping); tests install their own. */
typedef uint32_t (*VME_NetateClockFn)(void);
/* Told each new redundancy level of the send side. */
typedef void (*VME_NetateLevelFn)(int32_t channel, int32_t level);

uint32_t VME_AdaptNetATE_Create(VME_HANDLE *adapter, int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks);
void VME_AdaptNetATE_Destroy(VME_HANDLE adapter);
/* Null restores the engine clock. */
void VME_AdaptNetATE_SetClock(VME_HANDLE adapter, VME_NetateClockFn clock);
void VME_AdaptNetATE_SetLevelObserver(VME_NetateLevelFn observer);
uint32_t VME_AdaptNetATE_SetParams(VME_HANDLE adapter, const VME_NETATE_PARAMS_STRU *params);
uint32_t VME_AdaptNetATE_GetParams(VME_HANDLE adapter, VME_NETATE_PARAMS_STRU *params);
uint32_t VME_AdaptNetATE_SetREDPt(VME_HANDLE adapter, uint32_t payloadType);
uint32_t VME_AdaptNetATE_SetREDMode(VME_HANDLE adapter, uint32_t mode);
uint32_t VME_AdaptNetATE_GetREDPt(VME_HANDLE adapter, uint32_t *payloadType);
void VME_AdaptNetATE_SetPacketTime(VME_HANDLE adapter, int32_t ms);
uint32_t VME_AdaptNetATE_PutJitter(VME_HANDLE adapter, int32_t jitter);
uint32_t VME_AdaptNetATE_Pack(VME_HANDLE adapter, VME_PACKET_STRU *packet);
uint32_t VME_AdaptNetATE_Parse(VME_HANDLE adapter, const VME_PACKET_STRU *packet);
uint32_t VME_AdaptNetATE_GetPacket(VME_HANDLE adapter, VME_PACKET_STRU *packet);
/* Builds a loss report into packet; *wrap 1 when it travels in a compound
 * (the peer speaks the older report forms). 0x5507 when none is due. */
uint32_t VME_AdaptNetATE_PackRtcp(VME_HANDLE adapter, VME_PACKET_STRU *packet, uint32_t ssrc, int32_t *wrap);
uint32_t VME_AdaptNetATE_PutRtcpForIdentify(VME_HANDLE adapter, const uint8_t *data, uint32_t length,
                                            int32_t *isReport);
uint32_t VME_AdaptNetATE_Reinit(VME_HANDLE adapter);
uint32_t VME_AdaptNetATE_SendErrProcess(VME_HANDLE adapter, uint32_t result);
uint32_t VME_AdaptNetATE_GetRedLevel(VME_HANDLE adapter, int32_t *highest, int32_t *current);
uint32_t VME_AdaptNetATE_GetRecvRedDepth(VME_HANDLE adapter, int32_t *depth);
uint32_t VME_AdaptNetATE_GetReportHistory(VME_HANDLE adapter, uint8_t history[64]);
uint32_t VME_AdaptNetATE_GetReorderLevel(VME_HANDLE adapter, VME_NETATE_REORDER_LEVEL_STRU *level);
uint32_t VME_AdaptNetATE_SetSvcCallbacks(VME_HANDLE adapter, VME_NetateGetLayerCodecFn get,
                                         VME_NetateSetLayerCodecFn set, int32_t enable);
uint32_t VME_AdaptNetATE_EnableSvc(VME_HANDLE adapter, int32_t enable);
uint32_t VME_AdaptNetATE_GetSvcInfo(VME_HANDLE adapter, uint8_t info[8]);

#endif
