/* Per-channel network statistics: receive-side loss, sequence and burst
 * figures (read by the RTCP reports and the statistics query), send-side
 * packet and byte counts, and the 72-byte big-endian call summary written
 * when a channel is deleted. */
#ifndef DODADA_AUDIO_ENGINE_NETSTAT_VME_NETSTAT_H
#define DODADA_AUDIO_ENGINE_NETSTAT_VME_NETSTAT_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

#define VME_NETSTAT_BINS 11
#define VME_NETSTAT_BURSTS 15
#define VME_NETSTAT_SESSION_BYTES 72
#define VME_NETSTAT_ERR_CHANNEL 1U

/* A ring of bursts with its open burst. */
typedef struct {
    int32_t aiFirst[VME_NETSTAT_BURSTS];
    int32_t aiLast[VME_NETSTAT_BURSTS];
    int32_t aiLost[VME_NETSTAT_BURSTS];
    int32_t iIndex;
    int32_t iInBurst;
    int32_t iGood;
    int32_t iFrame;
    int32_t aiSaved[3];
    /* results over the last 250 frames */
    int32_t iLostCount;
    int32_t iSpan;
    int32_t iBurstCount;
} VME_NETSTAT_BURST_STRU;

typedef struct {
    int32_t iLostCount;
    int32_t iBurstCount;
    int32_t iDensity; /* lost x 256 / span, 255 when equal */
} VME_NETSTAT_BURST_RESULT_STRU;

typedef struct {
    uint32_t uiReceived;
    uint32_t uiLost;
    uint32_t uiFraction;    /* 0..256 of the last interval */
    uint32_t uiCumFraction; /* 0..256 */
    uint32_t uiMaxFraction;
    uint32_t uiBaseSeq;
    uint32_t uiHighestSeq;
    uint32_t uiCycles;
    uint32_t uiReceivedAtReport;
    uint32_t uiLostAtReport;
    uint32_t uiExpectedAtReport;
    uint32_t uiReportedOnce;
    uint32_t auiRuns[VME_NETSTAT_BINS];
    uint32_t uiLongestRun;
    uint32_t uiSsrc;
    uint32_t uiLastTs;
    uint32_t uiBytes;
    uint32_t uiSeen;
    uint32_t uiFirstTime;
    /* second histogram of the gaps between received packets */
    uint32_t auiGaps[VME_NETSTAT_BINS];
    uint32_t uiPrevSeq;
    uint32_t uiPrevSet;
    uint32_t uiListens;
    int32_t iRecvValue;
    VME_NETSTAT_BURST_STRU stFrame;
    VME_NETSTAT_BURST_STRU stNet;
} VME_NETSTAT_RECV_STRU;

typedef struct {
    uint32_t uiPackets;
    uint32_t uiBytes;
    uint32_t uiSsrc;
    uint32_t uiFirstTime;
} VME_NETSTAT_SEND_STRU;

/* The figures the call summary is written from. */
typedef struct {
    uint8_t ucMaxRedDepth;
    uint8_t ucPeerLossMax; /* % */
    uint16_t usMaxPercent;
    uint32_t uiMinRate;
    uint32_t uiMaxRate;
    uint32_t uiPeerTotalLost;
    uint8_t ucRtpLossMax;
    uint8_t ucJbLossMax;
    uint8_t ucJbReinits;
    uint16_t usJitter;
    uint16_t usJitterMax;
    uint16_t usMeanRtt;
    uint16_t usMaxRtt;
    uint16_t usJbMeanDepth;
    uint16_t usJbMaxDepth;
    uint16_t usMaxPacketInterval;
    uint32_t uiPeerSsrc;
} VME_NETSTAT_SESSION_INPUT_STRU;

/* Receive figures of a channel; update 1 first computes the interval. */
uint32_t VME_NetStat_GetStatistics(int32_t channel, VME_NETSTAT_RECV_STRU *out, int32_t update);
/* One received RTP packet; rate is the payload clock (Hz). */
void VME_NetStat_Update_Statistics(int32_t channel, uint16_t seq, uint32_t timestamp, uint32_t ssrc, uint32_t length,
                                   uint32_t rate, uint32_t now);
void VME_NetStat_UpdateSendStatistics(int32_t channel, uint32_t ssrc, uint32_t length, uint32_t now);
/* The next sent packet starts the send counts afresh. */
void VME_NetStat_CountSend(int32_t channel);
void VME_NetStat_CountListen(int32_t channel);
void VME_NetStat_UpdateRecvLossBins(int32_t channel, uint16_t seq);
void VME_NetStat_UpdateFrameBurst(int32_t channel, int32_t lost);
uint32_t VME_Netstat_GetBurstResult(int32_t channel, VME_NETSTAT_BURST_RESULT_STRU *frame,
                                    VME_NETSTAT_BURST_RESULT_STRU *net);
void VME_NetStat_SetRecvValue(int32_t channel, int32_t value);
/* Each redundancy level the channel sends with; the summary keeps the
 * highest. */
void VME_NetStat_NoteRedLevel(int32_t channel, int32_t level);
uint32_t VME_NetStat_GetSend(int32_t channel, VME_NETSTAT_SEND_STRU *out);
/* Builds the channel's call summary; 1 without a record. */
uint32_t VME_Netstat_DataWrite(int32_t channel, const VME_NETSTAT_SESSION_INPUT_STRU *input);
/* 0 with the record and 72, 1 when there is none. */
uint32_t VME_NetStat_GetSessionInfo(int32_t channel, const uint8_t **record, int32_t *length);
void VME_NetStat_Reset(int32_t channel);
uint32_t VME_NetStat_Create(void);
void VME_NetStat_Free(void);

#endif
