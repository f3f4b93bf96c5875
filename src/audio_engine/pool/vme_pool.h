/* Packet and PCM pools: fixed records allocated once, circulating between
 * a pool's free list and its FIFO queue, one lock per list, so that the
 * real-time paths never allocate. */
#ifndef DODADA_AUDIO_ENGINE_POOL_VME_POOL_H
#define DODADA_AUDIO_ENGINE_POOL_VME_POOL_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/vme_types.h"

#define VME_PACKET_DATA_SIZE 2000
#define VME_PACKET_TYPE_RTP 0U
#define VME_PACKET_TYPE_RTCP 1U
#define VME_RTP_MAX_CSRC 15

/* Header-extension values of an audio RTP packet. */
typedef struct {
    uint16_t usLength;
    uint8_t *pucData;
} VME_SEI_CHUNK_STRU;

typedef struct {
    uint8_t ucAudioLevel;
    uint64_t ullUserId;
    uint16_t ausLayerSize[2];
    uint16_t usSeqCopy;
    uint8_t ucDataTypeMarker;
    VME_SEI_CHUNK_STRU astSei[2];
} VME_RTP_EXT_INFO_STRU;

/* Fields parsed from (or to be written into) an RTP packet. */
typedef struct {
    uint8_t *pucPayload;
    uint32_t uiPayloadLen;
    uint8_t ucVersion;
    uint8_t ucPadding;
    uint8_t ucExtension;
    uint8_t ucCsrcCount;
    uint8_t ucMarker;
    uint8_t ucPayloadType;
    uint16_t usSeq;
    uint32_t uiTimeStamp;
    uint32_t uiArrivalTime;
    int32_t iFrameTime;
    uint32_t uiSsrc;
    uint32_t auiCsrc[VME_RTP_MAX_CSRC];
    uint16_t usExtProfile;
    uint16_t usExtWords;
    uint8_t *pucExtData;
    /* Send side: media sample position of the packet's first frame,
     * packing time (ms) and whether the sequence number advances. */
    uint32_t uiTsOffset;
    uint32_t uiSendTime;
    uint32_t uiAdvanceSeq;
    VME_RTP_EXT_INFO_STRU stExt;
    /* Written by the jitter buffer's adaptation (ms). */
    int32_t lNetDelay;
    int32_t lEstTotalDelay;
    int32_t lCurrentTotalDelay;
} VME_RTP_FIELDS_STRU;

struct VME_PacketPool;

typedef struct VME_PACKET_STRU {
    uint8_t aucData[VME_PACKET_DATA_SIZE];
    uint32_t uiLength;
    /* RTP fields, or the RTCP parse output sharing their room. */
    union {
        VME_RTP_FIELDS_STRU stRtp;
        uint8_t aucRtcp[sizeof(VME_RTP_FIELDS_STRU)];
    } u;
    uint32_t uiPacketType;
    /* Engine clock: arrival of a received packet, send time of a sent one. */
    uint32_t uiTime;
    struct VME_PacketPool *pstOwner;
    /* List links: the pool's lists use pstNext; a jitter buffer links its
     * packets older (pstNext) and newer (pstPrev). */
    struct VME_PACKET_STRU *pstNext;
    struct VME_PACKET_STRU *pstPrev;
} VME_PACKET_STRU;

typedef struct VME_PacketPool VME_PacketPool;

/* 0, or -1 (out pool null, nothing left allocated). */
int32_t VME_PacketPool_Create(VME_PacketPool **pool, uint32_t count);
/* Queued packets go back to their owner; packets still taken out must
 * have been returned before. */
void VME_PacketPool_Destroy(VME_PacketPool *pool);
int32_t VME_Packet_GetEmptyPack(VME_PacketPool *pool, VME_PACKET_STRU **packet);
void VME_PacketPool_PutPack(VME_PacketPool *pool, VME_PACKET_STRU *packet);
int32_t VME_PacketPool_GetPack(VME_PacketPool *pool, VME_PACKET_STRU **packet);
/* Returns the packet to the free list of the pool it came from. */
void VME_PacketPool_FreePack(VME_PACKET_STRU *packet);
void VME_PacketPool_GetCount(VME_PacketPool *pool, int32_t *count);

struct VME_PCMPOOL_STRU;

typedef struct VME_PCM_NODE_STRU {
    uint8_t *pucData;
    int32_t iLength;
    int32_t iFrequency;
    int32_t iBitsPerSample;
    int32_t iChannels;
    int32_t iDelayValue;
    uint32_t uiCaptureTime;
    uint32_t uiCaptureInterval;
    struct VME_PCMPOOL_STRU *pstOwner;
    struct VME_PCM_NODE_STRU *pstNext;
} VME_PCM_NODE_STRU;

typedef struct VME_PCMPOOL_STRU VME_PCMPOOL_STRU;

int32_t VME_PCMPool_Create(VME_PCMPOOL_STRU **pool, uint32_t count, uint32_t bufferSize);
void VME_PCMPool_Destroy(VME_PCMPOOL_STRU *pool);
/* Copies the frame into as many buffers as it needs, queued in order; -1
 * when the free buffers ran out (those queued so far stay queued). */
int32_t VME_PCMPool_Write(VME_PCMPOOL_STRU *pool, const VME_AUDIO_FRAME_STRU *frame);
int32_t VME_PCMPool_Read(VME_PCMPOOL_STRU *pool, VME_PCM_NODE_STRU **node);
void VME_PCMPool_FreeNode(VME_PCM_NODE_STRU *node);
void VME_PCMPool_GetCount(VME_PCMPOOL_STRU *pool, int32_t *count);

#endif
