/* The jitter buffer's packet manager: packets in timestamp order (newest
 * at the head), late and repeated packets refused, the buffered span kept
 * within the max depth, and the rules that decide when the oldest packet
 * is taken for decoding. Refused and pushed-out packets go back to their
 * pools here. */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_PACKET_MANAGE_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_PACKET_MANAGE_H

#include <stdint.h>

#include "audio_engine/jb/vme_jb_configure.h"
#include "audio_engine/pool/vme_pool.h"

#define VME_JB_MODE_STATIC 0U
#define VME_JB_MODE_ADAPTIVE 1U
#define VME_JB_PT_COMFORT_NOISE 13
/* Results of storing. */
#define VME_JB_STORED 0
#define VME_JB_REFUSED (-1)
#define VME_JB_TOO_LATE (-12)

typedef struct {
    int16_t sPacketCount;
    uint8_t ucPlaying;
    uint8_t ucFirstPacket;
    uint8_t ucForce;
    uint16_t usMaxDepth;
    uint8_t ucLastPayloadType;
    uint16_t usLastPlayedSeq;
    int32_t ReceivedNum;
    int32_t LostNum;
    int32_t TotalReceived;
    int32_t TotalLost;
    int32_t TooLateNum;
    int32_t DataLenBlocked;
    int32_t JBLostNum;
    VME_PACKET_STRU *pstNewest;
    VME_PACKET_STRU *pstOldest;
    VME_JB_CONFIGURE_STRU *pstConfig;
} VME_JB_PACKET_MANAGE_STRU;

/* Frees every listed packet and starts over (first-packet flag set). */
void VME_JB_PM_Reset(VME_JB_PACKET_MANAGE_STRU *manager, uint16_t maxDepth, VME_JB_CONFIGURE_STRU *config);
void VME_JB_PM_Destruct(VME_JB_PACKET_MANAGE_STRU *manager);
/* 0 stored; -1 refused (static-mode late, sequence or timestamp repeat,
 * pushed out at once); -12 too late. The packet belongs to the manager in
 * every case. */
int32_t VME_JB_PM_StorePacket(VME_JB_PACKET_MANAGE_STRU *manager, VME_PACKET_STRU *packet, uint32_t mode);
/* Sheds about ms of the oldest buffered audio (never the newest packet):
 * the packets go as the max depth pushes them out and the play position
 * moves past them. Returns the span shed in ms. */
int32_t VME_JB_PM_Shed(VME_JB_PACKET_MANAGE_STRU *manager, int32_t ms);
/* The oldest packet when it is due (null: none, a gap). initDepth (ms)
 * and now (engine clock) matter in static mode only. */
VME_PACKET_STRU *VME_JB_PM_TakeNext(VME_JB_PACKET_MANAGE_STRU *manager, uint32_t mode, uint16_t initDepth,
                                    uint32_t now);

#endif
