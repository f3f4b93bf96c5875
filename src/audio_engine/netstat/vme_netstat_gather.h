/* What the call summary of a channel takes from its stream object and its
 * network adaptation: the send stream's rates and loss percentage, the
 * jitter buffer's counts, the redundancy depth and the peer's figures. */
#ifndef DODADA_AUDIO_ENGINE_NETSTAT_VME_NETSTAT_GATHER_H
#define DODADA_AUDIO_ENGINE_NETSTAT_VME_NETSTAT_GATHER_H

#include <stdint.h>

#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/stream/vme_stream.h"

typedef struct {
    uint32_t uiMinRate;     /* bit/s */
    uint32_t uiMaxRate;     /* bit/s */
    uint16_t usMaxPercent;  /* the largest packet-loss percentage set */
} VME_NETSTAT_SEND_RATES_STRU;

typedef struct {
    uint8_t ucJbLossMax; /* cumulative loss after the buffer, % */
    uint8_t ucJbReinits;
    uint16_t usJbMeanDepth; /* buffering delay, ms */
    uint16_t usJbMaxDepth;
} VME_NETSTAT_POOL_COUNTS_STRU;

/* 0, or 1 without a stream or output. */
uint32_t VME_NetStat_GetSendRates(VME_STREAM_STRU *stream, VME_NETSTAT_SEND_RATES_STRU *out);
uint32_t VME_NetStat_GetChannelPoolCounts(VME_STREAM_STRU *stream, VME_NETSTAT_POOL_COUNTS_STRU *out);
/* The highest redundancy level the adaptation used; 1 without one. */
uint32_t VME_NetStat_GetRedDepth(VME_HANDLE adapter, uint32_t *depth);
/* The summary's figures of the channel (fields it cannot read stay 0);
 * 0, or 1 without a stream or input. */
uint32_t VME_NetStat_GatherSession(VME_STREAM_STRU *stream, VME_HANDLE adapter, VME_NETSTAT_SESSION_INPUT_STRU *input);

#endif
