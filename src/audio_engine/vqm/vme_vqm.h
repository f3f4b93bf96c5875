/* The voice-quality monitor: engine components count events per channel
 * (frames captured and played, packets received, decryption, parse and
 * decode failures, SSRC changes, unsupported payload types, heavy
 * jitter-buffer loss); the "VME_VQM" thread inspects the counters every
 * five seconds, reports the cause of missing voice through notification 21
 * {channel, state, code} and clears them. It also keeps the per-channel
 * level, send and receive figures of the statistics query, and the
 * channel's up-link, send and source-change counts that only a channel's
 * deletion clears. */
#ifndef DODADA_AUDIO_ENGINE_VQM_VME_VQM_H
#define DODADA_AUDIO_ENGINE_VQM_VME_VQM_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

#define VME_VQM_ERR_MEMORY 32769U
#define VME_VQM_ERR_LOCK 32770U
#define VME_VQM_ERR_EVENT 32771U
#define VME_VQM_ERR_NO_CHANNEL 32772U

/* Event types of VME_VQM_ReportEvent. */
enum {
    VME_VQM_EV_CAPTURE = 0,
    VME_VQM_EV_PLAYOUT = 1,
    VME_VQM_EV_RECV = 2,
    VME_VQM_EV_STREAM = 3,
    VME_VQM_EV_JB_LOSS = 4,
    VME_VQM_EV_SRTP = 5,
    VME_VQM_EV_SSRC = 6,
    VME_VQM_EV_PT = 7,
    VME_VQM_EV_DECODE = 8,
    VME_VQM_EV_PARSE = 9,
    VME_VQM_EV_INTERRUPTED = 10,
    VME_VQM_EV_RESUMED = 11,
    VME_VQM_EV_ROUTE = 12
};

/* Channel status changes. */
enum {
    VME_VQM_CH_CREATED = 0,
    VME_VQM_CH_DELETED = 1,
    VME_VQM_CH_SEND_START = 2,
    VME_VQM_CH_SEND_STOP = 3,
    VME_VQM_CH_LISTEN_START = 4,
    VME_VQM_CH_LISTEN_STOP = 5,
    VME_VQM_CH_PLAY_START = 6,
    VME_VQM_CH_PLAY_STOP = 7
};

/* Exception codes. */
#define VME_VQM_CAPTURE_NOT_RUNNING 1
#define VME_VQM_PLAYOUT_NOT_RUNNING 2
#define VME_VQM_NO_PACKETS 4
#define VME_VQM_JB_LOSS 8
#define VME_VQM_SRTP 16
#define VME_VQM_SSRC 32
#define VME_VQM_PT 64
#define VME_VQM_DECODE 128
#define VME_VQM_PARSE 256

/* The data of notification 21. */
typedef struct {
    int32_t iChannel;
    int32_t iState; /* 1 exception, 0 cleared */
    int32_t iCode;
} VME_VQM_NOTIFY_STRU;

/* Send figures: A (a send figure of the caller's), B (the redundancy
 * level), three further values and one more. */
typedef struct {
    int32_t iFigureA;
    int32_t iFigureB;
    int32_t aiMore[3];
    int32_t iLast;
} VME_VQM_SEND_VALUES_STRU;

/* What the statistics query returns for a channel. */
typedef struct {
    double adInLevel[2];  /* speech, noise (dB, negated) */
    double adOutLevel[2];
    double adUpLevel[2];
    double adDownLevel[2];
    int32_t iFigureA;
    int32_t iFigureAMax;
    int32_t iFigureAMin;
    int32_t iRedLevel;
    int32_t iRedLevelMax;
    int32_t iRedLevelMin;
    int32_t iFigureAAverage; /* -1 without samples */
    int32_t aiMoreAverage[3];
    int32_t aiMoreMax[3];
    int32_t iLastAverage;
    int32_t iLastMax;
    int32_t iRecvValue;
    int32_t iRecvMax;
    int32_t iRecvMin;
    int64_t llRecvSum;
    int32_t aiRecvPlain[2];
    uint32_t uiPlayStart;
    uint32_t uiPlayTotal;
    uint32_t uiPlayGaps;
    uint32_t uiPlayStalls;
    uint8_t ucNoVoiceState;
    /* Counts since the channel was made, modulo 2^32: the up-link frames
     * the channel took (a silent one made in place of a capture that did
     * not come among them) with the sums of their capture-to-encoder and
     * processing delays in ms; the captures that did not come; the packets
     * sent with the sum of their encoder-to-send delays in ms; the source
     * changes of the received stream. */
    uint32_t uiUpFrames;
    uint32_t uiUpPreSendTotal;
    uint32_t uiUpProcessTotal;
    uint32_t uiCaptureFaults;
    uint32_t uiSentPackets;
    uint32_t uiSentDelayTotal;
    uint32_t uiSourceChanges;
} VME_VQM_CHANNEL_STATS_STRU;

uint32_t VME_VQM_CreateModule(void);
void VME_VQM_DestroyModule(void);
uint32_t VME_VQM_Start(void);
void VME_VQM_Stop(void);
/* 1 while the inspection thread runs. */
int32_t VME_VQM_IsRunning(void);
uint32_t VME_VQM_ReportEvent(int32_t channel, int32_t type, int32_t value);
uint32_t VME_VQM_ChannelStatusChangeReport(int32_t channel, int32_t type);
/* A capturing channel went on with a silent frame: the capture did not
 * deliver one in time. */
void VME_VQM_CountCaptureFault(int32_t channel);
/* valid: five bytes, one per group of figures. */
void VME_VQM_UpdateSendStat(int32_t channel, const VME_VQM_SEND_VALUES_STRU *values, const uint8_t valid[5]);
/* valid: three bytes: the value with its extremes and sum, two plain ones. */
void VME_VQM_UpdateRecvStat(int32_t channel, const int32_t values[3], const uint8_t valid[3]);
/* kind 1 global up-link, 2 channel input, 3 channel output, 4 global
 * down-link; frames at 8 or 16 kHz. */
uint32_t VME_VQM_GetPCMLevelHandle(const VME_AUDIO_FRAME_STRU *frame, int32_t kind, int32_t channel);
uint32_t VME_VQM_GetChannelStats(int32_t channel, VME_VQM_CHANNEL_STATS_STRU *stats);
/* Types 1..4 change the channel's no-voice slot; 5 returns its state. */
int32_t VME_VQM_DiagnosesSetException(int32_t type, int32_t channel);
/* Playout timing of a channel: frame number, kind, reset flag, stream id;
 * -1 for a channel beyond 17. */
int32_t VME_VQM_PlayoutTiming(int32_t channel, uint32_t frameNumber, int32_t kind, int32_t reset, uint32_t streamId);

/* One inspection as the thread runs it every fifth wake-up (tests drive
 * it on their clock). */
void VME_VQM_Inspect(void);
/* The clock of the monitor (ms); null restores the engine clock. */
void VME_VQM_SetClock(uint32_t (*clock)(void));
/* 0 keeps the first channel from starting the thread (tests inspect on
 * their own clock); 1, the default, lets it start. */
void VME_VQM_SetThreadEnabled(int32_t enabled);

#endif
