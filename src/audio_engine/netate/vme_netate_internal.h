/* The state of one channel's network adaptation: the network model (loss
 * runs per block of 50 packets, lateness, the send-bandwidth meter), the
 * redundancy state (send history, receive reorder buffer) and the control
 * (rate, frame size and redundancy decisions), in one record allocated at
 * creation. Nothing here takes a lock: the engine serialises the callers. */
#ifndef DODADA_AUDIO_ENGINE_NETATE_VME_NETATE_INTERNAL_H
#define DODADA_AUDIO_ENGINE_NETATE_VME_NETATE_INTERNAL_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/vme_codec_params.h"
#include "audio_engine/vme_ops.h"

/* Core codes; the adapter adds 0x5500 to any non-zero one. */
#define NETATE_OK 0U
#define NETATE_FAIL 1U
#define NETATE_PARSE 2U
#define NETATE_NODES_FULL 3U
#define NETATE_RANGE 4U
#define NETATE_NULL 5U
#define NETATE_CODEC 6U
#define NETATE_NOTHING 7U
#define NETATE_NOT_CREATED 8U
#define NETATE_SET_CODEC 9U
#define NETATE_GET_CODEC 10U
#define NETATE_NO_MEMORY 16U

#define NETATE_MAX_LEVEL 10
#define NETATE_HISTORY 10
#define NETATE_REORDER_NODES 100
#define NETATE_SEQ_HISTORY 33
#define NETATE_BLOCK 50
#define NETATE_NMI_NODES 69
#define NETATE_CLASSES 10
#define NETATE_REPORT_MARKER 20
#define NETATE_DEFAULT_RED_PT 127
#define NETATE_MAX_PACKET 2000

typedef uint32_t (*VME_NETATE_TIME_FN)(void);

/* Loss and reception runs of one block (or their 20-block average): pair k
 * stands for runs of k + 1 packets, pair 9 for 10 or more. */
typedef struct {
    int32_t aiLoss[NETATE_CLASSES][2]; /* {count, per mille} */
    int32_t aiRecv[NETATE_CLASSES][2];
} VME_NETATE_LOSS_STAT_STRU;

/* An RTP header read from packet bytes (offsets into the bytes). */
typedef struct {
    uint32_t uiLength;
    uint32_t uiPayloadOffset;
    uint32_t uiPayloadLength;
    uint8_t ucV;
    uint8_t ucP;
    uint8_t ucX;
    uint8_t ucCC;
    uint8_t ucM;
    uint8_t ucPT;
    uint16_t usSeq;
    uint32_t uiTimestamp;
    uint32_t uiArrival;
    uint32_t uiSsrc;
    uint16_t usExtProfile;
    uint16_t usExtWords;
    uint32_t uiExtOffset; /* the extension's data, after its 4-byte head */
    VME_RTP_EXT_INFO_STRU stSide;
} VME_NETATE_RTP_INFO_STRU;

/* One stored packet (send history or reorder buffer). */
typedef struct {
    uint8_t aucData[NETATE_MAX_PACKET];
    VME_NETATE_RTP_INFO_STRU stInfo;
    uint32_t uiStamp; /* reorder: arrival minus index x packet time */
    int32_t iNext;
    int32_t iPrev;
} VME_NETATE_PKT_NODE_STRU;

/* Layer descriptor of layered sending. */
typedef struct {
    int32_t iLayers;
    uint8_t ucHighIndex;
    uint8_t ucMiddleIndex;
    uint8_t ucFurther;
    uint8_t ucSpare;
} VME_NETATE_SVC_INFO_STRU;

typedef struct {
    int32_t iDepthNow;
    int32_t iDepthPrev;
    int32_t iPacketTime;
    uint32_t uiPeriodStart;
    int32_t iFirstCall;
    int32_t iNewest; /* list ordered newest first */
    int32_t iOldest;
    int32_t iCount;
    int32_t iHighest;
    int32_t aiSeqHistory[NETATE_SEQ_HISTORY];
    int32_t iSeqHistoryIndex;
    int32_t iFree; /* free-node chain through iNext */
    int32_t iFirstRed;
    VME_NETATE_PKT_NODE_STRU astNodes[NETATE_REORDER_NODES];
} VME_NETATE_REORDER_STRU;

typedef struct {
    VME_NETATE_REORDER_STRU stReorder;
    VME_NETATE_PKT_NODE_STRU astHistory[NETATE_HISTORY];
    int32_t aiHistoryOrder[NETATE_HISTORY]; /* node indices, oldest first */
    int32_t iHistoryCount;
    int32_t iLevel;
    int32_t iHighestLevel;
    int32_t iMode;
    uint8_t ucRedPt;
    int32_t iChannel;
} VME_NETATE_RED_STRU;

typedef struct {
    uint16_t usSeq;
    int32_t iNext;
    int32_t iPrev;
} VME_NETATE_NMI_NODE_STRU;

typedef struct {
    VME_NETATE_NMI_NODE_STRU astNodes[NETATE_NMI_NODES];
    int32_t iNewest;
    int32_t iOldest;
    int32_t iNextFree;
    int32_t iNodeCount;
    uint16_t usBlockStart;
    int32_t iBlockCounter;
    VME_NETATE_LOSS_STAT_STRU stShort;
    VME_NETATE_LOSS_STAT_STRU stLong;
    int32_t iShortReady;
    int32_t iLongReady;
    int32_t iLongSent;
    int32_t iLongBlocks;
    uint32_t uiSsrc;
    int32_t iInitialised;
    /* lateness: 7-slot method (peer mode 29) and 10-slot method */
    int32_t iLateFirst;
    uint32_t uiLatePrevArrival;
    uint32_t uiLatePrevTs;
    int32_t aiLate[7];
    int32_t iLateCount;
    int32_t iMinExcess;
    int32_t iDevFirst;
    uint32_t uiDevPrevArrival;
    uint32_t uiDevPrevTs;
    int16_t asDev[10];
    int32_t iDevIndex;
    int32_t iMinDelta;
    uint8_t ucPeerMode;
    int32_t iSampleRate;
    uint16_t usDelayValue;
    int32_t iDelayPending;
    /* send-bandwidth meter */
    uint32_t uiMeterStart;
    int32_t iMeterStarted;
    int32_t iMeterBytes;
    uint16_t usMeterMarker;
} VME_NETATE_NMI_STRU;

/* A request to the codec decision. */
typedef struct {
    uint8_t ucDegrade;
    uint8_t ucSteps; /* 255: to the bottom */
    uint8_t ucLossHint;
    int32_t iQuality;
    uint8_t ucLowest;
    int32_t iFrame; /* samples; 0 = 20 ms */
} VME_NETATE_CODEC_REQ_STRU;

typedef struct {
    VME_NETATE_CODEC_HOOKS_STRU stHooks;
    int32_t iChannel;
    int32_t aiParam[10];
    /* report statistics */
    VME_NETATE_LOSS_STAT_STRU stLast;
    int32_t aiBurst[NETATE_CLASSES];
    int32_t iBurstSum;
    int32_t iLossSum;
    int32_t iLossCount;
    int32_t aiRing20[20];
    int32_t iRing20Index;
    int32_t iRing20Fill;
    int32_t aiRing5[5];
    int32_t iRing5Index;
    int32_t iSmoothed;
    int32_t iLowestSmoothed;
    int32_t iCurrentLoss;
    /* send records */
    int32_t aiSendRate[10];
    uint16_t ausSendSeq[10];
    int32_t aiSendValid[10];
    int32_t iSendIndex;
    /* bandwidth controller */
    uint16_t usExpected;
    uint16_t usLast;
    int32_t iStarted;
    int32_t iCount;
    int32_t iLastStep;
    int32_t iHeld;
    int32_t iAccCount;
    int32_t iAccLoss;
    int32_t iAccBandwidth;
    int32_t iPrevBandwidth;
    int32_t iHavePrev;
    int32_t iLogCounter;
    /* planner */
    int32_t iRed;
    int32_t iNeedRed;
    int32_t iTmpRed;
    int32_t iNeedFlag;
    int32_t iLowerRate;
    int32_t iHighIndex;
    int32_t iLowIndex;
    int32_t iBlockFlag;
    int32_t iKeepStep;
    int32_t iHeldSteps;
    int32_t iHopeBw;
    int32_t iPlanLog;
    /* quality modes */
    int32_t iLastClass;
    int32_t iStatus;
    int32_t iTestFlag;
    int32_t iFrameState;
    uint8_t ucExtension;
    int32_t iLastSmoothed;
    int32_t iJitterSeen;
    /* delay reaction */
    int32_t iJitter;
    int32_t iJitterAverage;
    int32_t iJitterSet;
    int32_t iDelayHold;
    int32_t iAtLimitCount;
    /* send errors */
    int32_t iSendHold;
    int32_t iSendGood;
    /* block processing */
    uint32_t uiLastBlockTime;
    int32_t iBlockCount;
    uint8_t ucPeerMode;
    /* report history: 5 losses, 5 needed depths, 5 x 10 burst counts */
    uint8_t aucHistory[64];
    int32_t iHistoryIndex;
    VME_NETATE_SVC_INFO_STRU *pstSvc;
    int32_t iLayeredBw;
    VME_NETATE_TIME_FN pfnTime;
} VME_NETATE_NETCTRL_STRU;

typedef struct {
    /* The network model is fed by the receive pass, read and fed by the
     * send pass (reports to build, the send meter) and told the peer's mode
     * by the thread that takes RTCP: every access goes under hNmiLock. */
    VME_NETATE_NMI_STRU stNmi;
    VME_OS_LOCK hNmiLock;
    VME_NETATE_RED_STRU stRed;
    VME_NETATE_NETCTRL_STRU stCtrl;
    int32_t iReportMarker;
    uint32_t uiLastBlockReport;
    int32_t iEnabled;
    int32_t iAppEnabled;
    uint32_t uiLastSsrc;
    VME_NETATE_TIME_FN pfnTime;
    uint16_t usLastSeq;  /* through VME_NetATE_LastSeq / VME_NetATE_SetLastSeq only */
    uint8_t ucPeerMode;  /* through VME_NetATE_PeerMode / VME_NetATE_SetPeerMode only */
    int32_t iSendRed;    /* through VME_NetATE_SendRed / VME_NetATE_PublishRed only */
    uint8_t ucCreated;
} VME_NETATE_CTX_STRU;

/* The peer's mode is learned from its APP reports on the thread that takes
 * RTCP, and read by the send and receive passes, which hold other locks of
 * the engine than that thread: the byte is read and written whole, as an
 * atomic. */
inline uint8_t VME_NetATE_PeerMode(const VME_NETATE_CTX_STRU *ctx)
{
    return __atomic_load_n(&ctx->ucPeerMode, __ATOMIC_RELAXED);
}
inline void VME_NetATE_SetPeerMode(VME_NETATE_CTX_STRU *ctx, uint8_t mode)
{
    __atomic_store_n(&ctx->ucPeerMode, mode, __ATOMIC_RELAXED);
}

/* The send pass and the receive side also hand each other two values: the
 * send pass's last sequence number, which a report's step measures against,
 * and the redundancy level the receive side decided last, which the send
 * pass applies once the peer's mode is known. Each is read and written
 * whole, as an atomic; the level is published after every change the
 * receive side makes to it. */
inline uint16_t VME_NetATE_LastSeq(const VME_NETATE_CTX_STRU *ctx)
{
    return __atomic_load_n(&ctx->usLastSeq, __ATOMIC_RELAXED);
}
inline void VME_NetATE_SetLastSeq(VME_NETATE_CTX_STRU *ctx, uint16_t seq)
{
    __atomic_store_n(&ctx->usLastSeq, seq, __ATOMIC_RELAXED);
}
inline int32_t VME_NetATE_SendRed(const VME_NETATE_CTX_STRU *ctx)
{
    return __atomic_load_n(&ctx->iSendRed, __ATOMIC_RELAXED);
}
inline void VME_NetATE_PublishRed(VME_NETATE_CTX_STRU *ctx)
{
    __atomic_store_n(&ctx->iSendRed, ctx->stCtrl.iRed, __ATOMIC_RELAXED);
}

/* Sequence arithmetic: a - b folded into a signed 16-bit value; a newer
 * than b when (a - b) mod 2^16 lies in 1..32768. */
inline int32_t NetateSeqDiff(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}
inline bool NetateSeqNewer(uint16_t a, uint16_t b)
{
    const uint16_t d = static_cast<uint16_t>(a - b);
    return d >= 1 && d <= 32768;
}

/* Links node into a list ordered newest first by sequence number (nodes
 * with iNext towards older, iPrev towards newer); false, with nothing
 * linked, when a node of the same sequence number is there already. */
template <typename Node, typename SeqOf>
bool NetateLinkNewestFirst(Node *nodes, int32_t &newest, int32_t &oldest, int32_t node, SeqOf seqOf)
{
    const uint16_t seq = seqOf(nodes[node]);
    int32_t at = newest;
    while (at >= 0 && NetateSeqNewer(seqOf(nodes[at]), seq)) {
        at = nodes[at].iNext;
    }
    if (at >= 0 && seqOf(nodes[at]) == seq) {
        return false;
    }
    const int32_t newer = at >= 0 ? nodes[at].iPrev : oldest;
    nodes[node].iNext = at;
    nodes[node].iPrev = newer;
    if (newer >= 0) {
        nodes[newer].iNext = node;
    } else {
        newest = node;
    }
    if (at >= 0) {
        nodes[at].iPrev = node;
    } else {
        oldest = node;
    }
    return true;
}

/* Bounded copy that logs a failure; a count of 0 does nothing. */
int32_t VME_NETATE_mmcpy(void *dest, size_t destMax, const void *src, size_t count);

/* RTP header of packet bytes: 0 or NETATE_PARSE. */
uint32_t VME_NetATE_ParseRtp(const uint8_t *data, uint32_t length, uint32_t arrival, VME_NETATE_RTP_INFO_STRU *info);

/* Redundancy: send side, receive split, reorder buffer. */
void VME_NetATE_RedInit(VME_NETATE_RED_STRU *red, int32_t channel);
/* Rebuilds packet bytes in place as the redundant packet; 0 or a code. */
uint32_t VME_NetATE_RedPack(VME_NETATE_CTX_STRU *ctx, uint8_t *data, uint32_t *length,
                            const VME_NETATE_RTP_INFO_STRU *info);
uint32_t VME_NetATE_RedSplit(VME_NETATE_CTX_STRU *ctx, const uint8_t *data, const VME_NETATE_RTP_INFO_STRU *info);
void VME_NetATE_ReorderReset(VME_NETATE_REORDER_STRU *reorder);
void VME_NetATE_ReorderInsert(VME_NETATE_REORDER_STRU *reorder, const uint8_t *data, uint32_t length, int32_t index,
                              uint32_t arrival, uint32_t now);
/* 0 with the packet's bytes, or NETATE_NOTHING. */
uint32_t VME_NetATE_ReorderOutput(VME_NETATE_REORDER_STRU *reorder, uint32_t now, uint8_t *data, uint32_t *length,
                                  uint32_t *arrival);

/* Network model. */
void VME_NetATE_NmiInit(VME_NETATE_NMI_STRU *nmi);
uint32_t VME_NetATE_NmiRecv(VME_NETATE_NMI_STRU *nmi, const VME_NETATE_RTP_INFO_STRU *info);
/* 1 "L", 0 "S", -1 nothing. */
int32_t VME_NetATE_NmiFetch(VME_NETATE_NMI_STRU *nmi, VME_NETATE_LOSS_STAT_STRU *out, uint16_t *blockEnd);
/* Send step: delay extension into the bytes, then the meter; *rate is set
 * (and 1 returned) when a block completed. */
int32_t VME_NETATE_NMI_Send_PutPacket(VME_NETATE_NMI_STRU *nmi, uint8_t *data, uint32_t *length, uint32_t now,
                                      int32_t *rate, uint16_t *blockEnd);

/* APP reports. */
uint32_t VME_NetATE_AppBuild(VME_NETATE_CTX_STRU *ctx, uint32_t ssrc, uint8_t *out, uint32_t capacity,
                             uint32_t *length);
/* *isReport 1 when the bytes were one of this module's reports. */
uint32_t VME_NetATE_AppParse(VME_NETATE_CTX_STRU *ctx, const uint8_t *data, uint32_t length, int32_t *isReport);
/* Decoding of the report's data words (also used by the fuzz target). */
uint32_t VME_NetATE_AppDecode(const uint8_t *data, uint32_t length, VME_NETATE_LOSS_STAT_STRU *stat,
                              uint8_t *subtype, char *name, uint16_t *blockEnd);

/* Control. */
void VME_NetATE_CtrlInit(VME_NETATE_NETCTRL_STRU *ctrl, int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks,
                         VME_NETATE_TIME_FN time);
uint32_t VME_NetATE_NetCtrl_SetParams(VME_NETATE_NETCTRL_STRU *ctrl, const int32_t params[10]);
void VME_NetATE_NetCtrl_PutNetModelInfo(VME_NETATE_NETCTRL_STRU *ctrl, const VME_NETATE_LOSS_STAT_STRU *stat,
                                        int32_t lossTotal);
uint32_t VME_NetATE_NetCtrl_Step(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enabled, uint8_t peerMode, uint16_t blockSeq,
                                 uint16_t lastSent);
uint32_t VME_NetATE_NetCtrl_BlockProc(VME_NETATE_NETCTRL_STRU *ctrl, int32_t blockTime, uint32_t arrival);
uint32_t VME_NetATE_NetCtrl_Jitter(VME_NETATE_NETCTRL_STRU *ctrl, int32_t jitter, int32_t enabled, uint8_t peerMode);
void VME_NetATECrl_SendErrProcess(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enabled, uint32_t result);
void VME_NetATE_NetCtrl_StoreSend(VME_NETATE_NETCTRL_STRU *ctrl, int32_t rate, uint16_t blockEnd);
void VME_NetATE_NetCtrl_History(VME_NETATE_NETCTRL_STRU *ctrl);
uint32_t VME_NetATE_NetCtrl_EnableSvc(VME_NETATE_NETCTRL_STRU *ctrl, int32_t enable);
void VME_NetATE_NetCtrl_Delete(VME_NETATE_NETCTRL_STRU *ctrl);
/* Exposed for tests of the rules. */
uint32_t VME_NetAT_NetCtrl_BandWidthCtrl(VME_NETATE_NETCTRL_STRU *ctrl, uint16_t blockEnd, uint16_t lastSent,
                                         int32_t *step);
uint32_t VME_NetATE_NetCtrl_SetCodecAndRed(VME_NETATE_NETCTRL_STRU *ctrl, int32_t step);
uint32_t VME_NETATE_CODEC_Control(VME_NETATE_NETCTRL_STRU *ctrl, int32_t mode, const VME_NETATE_CODEC_REQ_STRU *req);
void VME_NetATE_NetCtrl_RedNeed(VME_NETATE_NETCTRL_STRU *ctrl);
const int32_t *VME_NetATE_RateTable(int32_t rate);

#endif
