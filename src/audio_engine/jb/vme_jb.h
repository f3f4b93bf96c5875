/* The jitter buffer of a receive stream: packets in (VME_JB_AddPacket),
 * 5 ms PCM frames out (VME_JB_CheckBufStatus, then VME_JB_GetFrame), with
 * the packet store, the adaptation step and the PCM process between them.
 * Every operation holds the module's lock. */
#ifndef DODADA_AUDIO_ENGINE_JB_VME_JB_H
#define DODADA_AUDIO_ENGINE_JB_VME_JB_H

#include <stdint.h>

#include "audio_engine/jb/vme_jb_algorithm.h"
#include "audio_engine/jb/vme_jb_packet_manage.h"
#include "audio_engine/jb/vme_jb_pcm_ops.h"
#include "audio_engine/os/vme_os.h"

#define VME_JB_ERR_NULL (-2)
#define VME_JB_ERR_MODE (-3)
#define VME_JB_ERR_DEPTH (-4)
#define VME_JB_ERR_CONCEAL (-7)
#define VME_JB_ERR_REINIT (-8)
#define VME_JB_ERR_NOT_INIT (-10)
#define VME_JB_SILENCE_SAMPLES 240

typedef struct {
    uint32_t enJBMode;
    uint32_t usInitDepth;
    uint32_t ulMaxDepth;
    uint32_t ulConcealMode;
    uint32_t aulUnused[2];
} VME_JB_INIT_PARAMS_STRU;

typedef struct {
    uint32_t enJBMode;
    uint32_t ulConcealMode;
    uint16_t ajbdecision;
    uint8_t ucStartup;
    uint16_t usInitDepth;
    uint16_t usStartupFrames;
    uint32_t ulReinitCounter;
    uint32_t ulSsrc;
    int16_t sDecodeLevel;
    int16_t sTsmLevel;
    int16_t asSilence[VME_JB_SILENCE_SAMPLES];
    uint32_t ulInitialised;
    float JBOutLossRate;
    float TooLateToLossRate;
    float TotalLossRate;
    float BlockRate;
    uint32_t lRealBufferingDelay;
    uint32_t ulMaxBufferingDelay;     /* since the last statistics read */
    uint32_t ulCallMaxBufferingDelay; /* since the statistics were reset, like the mean */
    uint32_t ulAvgBufferingDelay;
    uint32_t ulSumBufferingDelay;
    uint32_t ulBufferingCount;
    uint32_t ulMaxPackets;
    uint32_t ulCurPackets;
    uint32_t ulTotalTooLate;
    float fCumulativeLossRate;
    float fMaxTooLateRate;
    int64_t llNetDelaySum;
    int64_t llRealTotalSum;
    uint32_t ulDecodedPackets;
    VME_OS_LOCK hLock;
    VME_JB_CONFIGURE_STRU stConfig;
    VME_JB_PACKET_MANAGE_STRU stManager;
    VME_JB_ALGM_STRU stAlgm;
    void *pPcm;
    void *pStream;
    uint32_t ulReinitThreshold;
    uint32_t ulStoredPackets;
    uint32_t ulConsecutiveTooLate;
    int32_t lLastLoggedLost;
    int32_t lChannel;
    uint32_t ulNullCount;
    uint64_t ullLastUserId;
    uint8_t ucCodecIsOpus;
} VME_JB_MODULE_STRU;

/* 0, or -1 with *module null. */
int32_t VME_JB_Create(VME_JB_MODULE_STRU **module);
void VME_JB_Destroy(VME_JB_MODULE_STRU *module);
int32_t VME_JB_Init(VME_JB_MODULE_STRU *module, const VME_JB_INIT_PARAMS_STRU *params, uint32_t sampleRate,
                    uint32_t keep);
/* Takes the packet in every case: 0, -2, -10, or -8 (SSRC changed). */
int32_t VME_JB_AddPacket(VME_JB_MODULE_STRU *module, VME_PACKET_STRU *packet);
/* Produces PCM until one 5 ms frame is ready: 0, -1, -2, -8 or -10. */
int32_t VME_JB_CheckBufStatus(VME_JB_MODULE_STRU *module);
int32_t VME_JB_GetFrame(VME_JB_MODULE_STRU *module, int16_t **samples, int32_t *count);
void VME_JB_SetStream(VME_JB_MODULE_STRU *module, void *stream, int32_t channel, uint8_t codecIsOpus);
/* Closes a statistics period. */
void VME_JB_ComputeStatInfo(VME_JB_MODULE_STRU *module);
/* Average NetDelay and real total delay since the last call; -1 when no
 * packet was decoded. */
int32_t VME_JB_GetAverages(VME_JB_MODULE_STRU *module, int32_t *netDelay, int32_t *realTotal, uint32_t *count);
int32_t VME_JB_GetBufferedValue(VME_JB_MODULE_STRU *module);
int32_t VME_JB_Version(char *buffer, uint32_t length);

/* The stream the decode callback is called with, and the callback. */
void VME_JB_SetDecoder(VME_JB_MODULE_STRU *module, void *stream, VME_JB_DecodeCallback callback);
/* Adaptation limits (mode 0 or 1 also restores the re-init threshold):
 * values are the minimum delay, maximum delay and peak period. */
void VME_JB_SetConfig(VME_JB_MODULE_STRU *module, uint32_t mode, const uint32_t values[3]);
/* The adaptation's current target delay (ms). */
int32_t VME_JB_GetDelayEstimate(VME_JB_MODULE_STRU *module);
uint32_t VME_JB_GetSampleRate(VME_JB_MODULE_STRU *module);
uint32_t VME_JB_GetPlayTs(VME_JB_MODULE_STRU *module);
/* The timestamp of the next sample to leave the buffer: the play
 * timestamp less what the PCM stages still hold. */
uint32_t VME_JB_GetOutputTs(VME_JB_MODULE_STRU *module);

typedef struct {
    uint32_t ulRealBufferingDelay;
    uint32_t ulMaxBufferingDelay;     /* since the last statistics read */
    uint32_t ulCallMaxBufferingDelay; /* since the statistics were reset, like the mean */
    uint32_t ulAvgBufferingDelay;
    uint32_t ulSumBufferingDelay;
    uint32_t ulBufferingCount;
    uint32_t ulCurPackets;
    uint32_t ulMaxPackets;
    uint32_t ulTotalTooLate;
    uint32_t ulTotalLost;
    uint32_t ulMaxTooLateRate;   /* percent */
    uint8_t ucTotalLossRate;     /* percent */
    uint8_t ucCumulativeLossRate; /* percent */
    uint64_t ullStreamWord;      /* filled by the receive stream */
    uint32_t ulPlcCount;
    uint32_t ulTsmCount;
    int32_t alDeviationClass[VME_JB_DEVIATION_CLASSES];
    uint32_t ul11thLargest;
    uint32_t ul6thLargest;
    uint32_t ulLargest;
    int32_t lFrameLength;
} VME_JB_STAT_INFO_STRU;

/* Reading clears the maximum buffering delay and packet count. */
int32_t VME_JB_GetStatInfo(VME_JB_MODULE_STRU *module, VME_JB_STAT_INFO_STRU *info);
void VME_JB_ResetStatInfo(VME_JB_MODULE_STRU *module);

#endif
