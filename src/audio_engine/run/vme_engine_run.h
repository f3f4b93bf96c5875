/* The engine's process-wide run state: 18 channel slots, the threads
 * "VMEA_Process" and "VMEA_UDPSend" and the external render threads, the
 * checks that decide when playout, recording and processing stop, device
 * restarts, per-channel SRTP slots, layered-coding switches, send-codec
 * hooks, RTP dump switches and the loudest-speaker query. */
#ifndef DODADA_AUDIO_ENGINE_RUN_VME_ENGINE_RUN_H
#define DODADA_AUDIO_ENGINE_RUN_VME_ENGINE_RUN_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/vme_ops.h"

/* Codes of the run state. */
#define VME_ERR_RUN_NO_MEMORY 0x1002U
#define VME_ERR_RUN_THREAD 0x1003U
#define VME_ERR_RUN_LOCK 0x1005U
#define VME_ERR_RUN_NO_SLOT 0x1006U
#define VME_ERR_RUN_NO_CHANNEL 0x1007U
#define VME_ERR_RUN_BUSY 0x1008U
#define VME_ERR_RUN_FAILED 0x1009U
#define VME_ERR_RUN_INVALID 0x100AU
#define VME_ERR_RUN_NOTHING 0x100BU
#define VME_ERR_RUN_EVENT 0x100EU
#define VME_ERR_RUN_OUTPUT_POOL 0x2017U

#define VME_RUN_THREAD_PRIORITY 40
#define VME_DUMP_COUNT 6
#define VME_RECV_POOL_PACKETS 120
#define VME_SEND_POOL_PACKETS 30
#define VME_PCM_BUFFER_BYTES 960

/* Channel object. */
typedef struct {
    VME_HANDLE hStream;
    VME_HANDLE hTransport;
    VME_HANDLE hAdapter;
    VME_HANDLE hSrtpSend;
    VME_HANDLE hSrtpRecv;
    VME_OS_LOCK hSendLock;
    VME_OS_LOCK hRecvLock;
    VME_PacketPool *pstRecvPool;
    VME_PacketPool *pstSendPool;
    uint32_t uiDataType;
    VME_OS_SharedFlag iSending;
    VME_OS_SharedFlag iListening;
    uint32_t uiLastRtpArrival;
    uint32_t uiMaxRtpGap;
    uint32_t uiMaxRecvQueue;
    uint32_t uiIndex;
    int32_t iRtpSilenceTicks;
    VME_OS_SharedFlag iRtpSilenceTime; /* also read by the loudest-speaker query */
    int32_t iPacketTimeout;
    int32_t iTimeoutNotify;
    VME_HANDLE ahDump[VME_DUMP_COUNT];
    uint32_t uiSendTimestamp;
    int32_t iJitterReport;
    uint32_t uiDtmfRedundancy;
    uint32_t uiDtmfPayloadType;
    uint32_t uiRemoteSsrc;
    uint32_t uiLastRtpTimestamp;
    uint16_t usLastSeq;
    uint16_t usSeen;
    int32_t iPacketTime;
    uint32_t uiDecreaseCount;
    uint32_t uiSavedRoc;
    uint32_t uiRecvErrors;
    int32_t iNetateMode; /* what VME_EnableNetATE last set */
    int32_t iRtcpEnable;
    /* 1: the channel's reports leave unprotected and whoever carries them
     * protects them in its own SRTCP series (under hSendLock). */
    uint32_t uiReportsByTransport;
    /* Receive figures of the statistics query: RTP packets counted, and
     * the longest arrival gap and loss run since the last query. */
    uint32_t uiRecvRtpCount;
    uint32_t uiRtpGapSinceRead;
    uint32_t uiLossRunSinceRead;
} VME_CHANNEL_STRU;

/* Loudest-speaker record. */
typedef struct {
    uint8_t ucLocalSpeech;
    uint8_t ucTtlUserCnt;
    VME_USER_ENTRY_STRU astUser[VME_MAX_CHANNELS];
} VME_USER_INFO_STRU;

/* Play-data callback record. */
typedef struct {
    int32_t iType; /* 0 play data, 1 external render */
    void *pUser;
    int32_t iSamplesPer10Ms;
    void *pData;
    int32_t iBytes;
    int32_t iFrequency;
    int32_t iBitsPerSample;
    int32_t iChannels;
} VME_PLAY_DATA_STRU;
typedef void (*VME_PlayDataCallback)(const VME_PLAY_DATA_STRU *data);

/* Lifecycle. */
uint32_t VME_EngineRun_Create(void);
void VME_EngineRun_Destroy(void);
uint32_t VME_EngineRun_StartProcessThread(void);
uint32_t VME_EngineRun_StartUdpSendThread(void);
void VME_EngineRun_StopProcessThread(void);
void VME_EngineRun_StopUdpSendThread(void);
/* Wakes a thread for one pass. */
void VME_EngineRun_WakeProcess(void);
void VME_EngineRun_WakeSend(void);
int32_t VME_EngineRun_ProcessRunning(void);
int32_t VME_EngineRun_SendRunning(void);
VME_PCMPOOL_STRU *VME_EngineRun_UpPool(void);

/* Channels. */
uint32_t VME_CheckChID(int32_t channel);
uint32_t VME_EngineRun_GetChannel(VME_CHANNEL_STRU **channel, int32_t id);
uint32_t VME_EngineRun_ChannelCreate(int32_t *id, uint32_t ssrc);
void VME_ChannelRelease(VME_CHANNEL_STRU *channel);
void VME_EngineRun_ChannelDelete(int32_t id);
uint32_t VME_EngineRun_StartRecv(int32_t id);
void VME_EngineRun_StopSend(int32_t id);
void VME_EngineRun_StopRecv(int32_t id);
int32_t VME_EngineRun_GetChannelCount(void);
int32_t VME_EngineRun_NoChannelSending(void);
int32_t VME_EngineRun_NoChannelListening(void);
int32_t VME_EngineRun_NoChannelPlaying(void);
int32_t VME_EngineRun_IsAllChannelStopped(void);
int32_t VME_EngineRun_IsCapturing(const VME_CHANNEL_STRU *channel);
int32_t VME_EngineRun_DataTypeHasRtcp(uint32_t dataType);
int32_t VME_EngineRun_DataTypeCaptures(uint32_t dataType);
int32_t VME_EngineRun_CheckToStopPlay(void);
int32_t VME_EngineRun_CheckToStopRecord(void);
int32_t VME_EngineRun_CheckToStopProcess(void);

/* Devices and callbacks. */
void VME_EngineRun_RestartIosDevice(int32_t type, int32_t suspected);
uint32_t VME_EngineRun_External_InitCapture(void);
uint32_t VME_EngineRun_External_InitRender(int32_t sampleRate, int32_t channels);
uint32_t VME_EngineRun_External_Shutdown_Render(void);
void VME_EngineRun_ExternalUnInit(void);
void VME_EngineRun_RegPlayDataCallback(VME_PlayDataCallback callback, void *user);
void VME_EngineRun_RegExternalRenderCallback(VME_PlayDataCallback callback, void *user);
void VME_EngineRun_PlayDataCallback(const VME_AUDIO_FRAME_STRU *frame);
/* Wakes the external get-play-data thread. */
void VME_EngineRun_WakeExternalRender(void);

/* SRTP slots. */
uint32_t VME_Channel_EnableSRTPSend(VME_CHANNEL_STRU *channel, const void *setting, uint32_t size);
uint32_t VME_Channel_EnableSRTPRecv(VME_CHANNEL_STRU *channel, const void *setting, uint32_t size);
uint32_t VME_Channel_StartSRTPSendMKI(VME_CHANNEL_STRU *channel, const void *mki);
uint32_t VME_Channel_StartSRTPRecvMKI(VME_CHANNEL_STRU *channel, const void *mki);
void VME_Channel_StopSRTPSendMKI(VME_CHANNEL_STRU *channel);
void VME_Channel_StopSRTPRecvMKI(VME_CHANNEL_STRU *channel);
void VME_Channel_StopSRTPSend(VME_CHANNEL_STRU *channel);
void VME_Channel_StopSRTPRecv(VME_CHANNEL_STRU *channel);
/* enable 1: the channel's RTCP leaves without the engine's SRTCP, for a
 * transport that keeps one index series for several channels sending under
 * one SSRC and key; RTP stays protected. */
uint32_t VME_Channel_SetReportsByTransport(VME_CHANNEL_STRU *channel, uint32_t enable);

/* Coding. */
void VME_EngineRun_EnableUpstreamSVC(int32_t id, uint8_t enable);
uint8_t VME_EngineRun_GetUpstreamSVC(void);
uint32_t VME_EngineRun_SetEncoderSvc(VME_CHANNEL_STRU *channel);
uint32_t VME_EngineRun_SetSendCodec(VME_CHANNEL_STRU *channel, const VME_ENCODER_RECORD_STRU *codec);
void VME_EngineRun_SetChannelComplexity(int32_t id, int32_t mode);
uint32_t VME_NETATE_GetCurrentSendCodec(int32_t id, VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_NETATE_SetSendCodec(int32_t id, const VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_NETATE_GetSvcSendCodec(int32_t id, VME_CODEC_PARAMS_STRU *codec, int32_t layer);
uint32_t VME_NETATE_SetSvcSendCodec(int32_t id, const VME_CODEC_PARAMS_STRU *codec, int32_t layer);

/* Up-link: the capture push and the process thread's work. */
int32_t VME_EngineRun_UpPoolIsFull(void);
/* 0, 4107 without up pool, or the conference's error (frame queued). */
uint32_t VME_EngineRun_PutFrame(VME_AUDIO_FRAME_STRU *frame);
/* Up to four passes of one wake-up of "VMEA_Process". */
void VME_EngineRun_ProcessWakeUp(int32_t timedOut);
void VME_EngineRun_ProcessPass(void);
void VME_ChannelUpProcess(int32_t id, VME_AUDIO_FRAME_STRU *record);
/* Counters of the up-link back to their start (engine start). */
void VME_EngineRun_ResetUplink(void);

/* Packet scheduling. */
/* Passes of "VMEA_UDPSend" while packets were seen. */
void VME_EngineRun_SendPass(void);
uint32_t VME_EngineRun_PacketRecvEX(int32_t id, const uint8_t *data, uint32_t length, int32_t rtcp);
/* One 10 ms frame to play: out->pData holds 960 bytes. */
uint32_t VME_EngineRun_GetFrame_New(VME_AUDIO_FRAME_STRU *out);
/* Packets dropped because their protection failed, since the start. */
uint32_t VME_EngineRun_ProtectFailures(void);
void VME_EngineRun_ResetScheduling(void);

/* Dumps and speakers. */
uint32_t VME_EngineRun_StartDump(int32_t id, uint32_t mask);
uint32_t VME_EngineRun_StopDump(int32_t id, uint32_t mask);
uint32_t VME_EngineRun_GetDumpStatus(int32_t id, uint32_t *mask);
uint32_t VME_EngineRun_GetMaxSpokesman(VME_USER_INFO_STRU *out);

#endif
