/* The receive stream: parses the channel's RTP packets, reports incoming
 * telephone events, checks payload types against the receive codec list,
 * hands packets to the jitter buffer and, every 10 ms, pulls one frame of
 * decoded PCM out of it. The jitter buffer decodes through this stream,
 * which picks and switches the decoder by payload type. */
#ifndef DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_RECV_H
#define DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_RECV_H

#include <stdint.h>

#include "audio_engine/codec/codec_types.h"
#include "audio_engine/jb/vme_jb.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/signal/mos.h"

/* Codes of the receive stream. */
#define VME_RECV_ERR_NULL 16385U
#define VME_RECV_ERR_PARAM 16386U
#define VME_RECV_ERR_DECODE 16387U
#define VME_RECV_ERR_CREATE 16388U
#define VME_RECV_ERR_NO_DECODER 16390U
#define VME_RECV_ERR_DECODER_MADE 16391U
#define VME_RECV_ERR_NOT_LISTED 16392U
#define VME_RECV_ERR_PARSE 16416U
#define VME_RECV_ERR_JB 16417U
#define VME_RECV_ERR_PT 16418U
#define VME_RECV_ERR_MOS 16434U

#define VME_RECV_CODECS 16
#define VME_RECV_DEFAULT_EVENT_PT 101
/* Data hook points of the receive path. */
#define VME_HOOK_POINT_DECODE_OUT 7
#define VME_HOOK_POINT_RECV_PCM 8
#define VME_HOOK_POINT_DECODE 10

typedef struct VME_RECV_CODEC_ENTRY_STRU {
    VME_CODEC_PARAMS_STRU stCodec;
    struct VME_RECV_CODEC_ENTRY_STRU *pstNext;
    struct VME_RECV_CODEC_ENTRY_STRU *pstPrev;
} VME_RECV_CODEC_ENTRY_STRU;

/* The stream's jitter-buffer start record: mode (0 static, 1 adaptive),
 * lower and upper delay bound (ms), concealment selector (0: the decoder
 * conceals, 1: the buffer's own concealment), two further words. */
typedef struct {
    uint32_t ulMode;
    uint32_t ulLowerBound;
    uint32_t ulUpperBound;
    uint32_t ulConcealSelector;
    uint32_t aulExtra[2];
} VME_RECV_JB_CONFIG_STRU;

typedef struct {
    VME_RTP_SESSION_STRU *pstSession;
    int32_t lChannel;
    VME_CODEC_INST_STRU *pstDecoder;
    VME_RECV_CODEC_ENTRY_STRU astEntry[VME_RECV_CODECS];
    int32_t lEntryCount;
    VME_RECV_CODEC_ENTRY_STRU *pstHead;
    VME_RECV_CODEC_ENTRY_STRU *pstCurrent;
    VME_OS_LOCK hLock;
    uint32_t ulDecOption;
    uint8_t ucListChanged;
    uint32_t ulTsFormat; /* 1: Opus timestamps on the wire run at 48 kHz */
    VME_JB_MODULE_STRU *pstJb;
    VME_RECV_JB_CONFIG_STRU stJbConfig;
    uint32_t ulParamMode;
    uint32_t ulCustomParam;
    uint8_t ucReinitRequest;
    uint32_t ulReinitCount;
    uint32_t ulPendingCause; /* 1 packet add, 2 frame pull */
    uint32_t ulReinitByPull;
    uint32_t ulReinitByAdd;
    uint8_t ucEventPt;
    uint32_t ulLastEventTs;
    uint32_t ulLastEventCode;
    uint32_t ulLastEventDuration;
    uint32_t ulDecRate;
    int32_t lLastUnsupportedPt;
    uint32_t ulUnsupportedCount;
    VME_USER_INFO_WINDOW_STRU stUserInfo;
} VME_STREAM_RECV_STRU;

/* 0, or 16388 (nothing left allocated). */
uint32_t VME_StreamRecv_Create(VME_STREAM_RECV_STRU **stream, VME_RTP_SESSION_STRU *session, int32_t channel);
void VME_StreamRecv_Destroy(VME_STREAM_RECV_STRU *stream);
/* Consumes the packet in every case: 0, 16416 or 16418. */
uint32_t VME_StreamRecv_PutPacket(VME_STREAM_RECV_STRU *stream, VME_PACKET_STRU *packet);
/* Fills 10 ms of PCM into frame->pData (room for 960 bytes). */
uint32_t VME_StreamRecv_GetFrame(VME_STREAM_RECV_STRU *stream, VME_AUDIO_FRAME_STRU *frame);
uint32_t VME_StreamRecv_InitJb(VME_STREAM_RECV_STRU *stream);
/* The jitter buffer's decode callback. */
uint32_t StreamRecv_Decode(void *stream, VME_JB_DECODE_REQ_STRU *request);

uint32_t VME_StreamRecv_SetDecoderMap(VME_STREAM_RECV_STRU *stream, const VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_StreamRecv_GetDecoder(VME_STREAM_RECV_STRU *stream, VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_StreamRecv_SetDecOption(VME_STREAM_RECV_STRU *stream, uint32_t option);
void VME_StreamRecv_SetTsFormat(VME_STREAM_RECV_STRU *stream, uint32_t format);
void VME_StreamRecv_SetEventPt(VME_STREAM_RECV_STRU *stream, uint8_t payloadType);
uint32_t VME_StreamRecv_SetJbMode(VME_STREAM_RECV_STRU *stream, const VME_RECV_JB_CONFIG_STRU *config);
uint32_t VME_StreamRecv_GetJbMode(VME_STREAM_RECV_STRU *stream, VME_RECV_JB_CONFIG_STRU *config);
/* values: lower bound, upper bound, extra word (mode 1 only). */
uint32_t VME_StreamRecv_SetJbParams(VME_STREAM_RECV_STRU *stream, uint32_t mode, const uint32_t values[3]);
/* The buffer's delay estimate and the configured upper bound. */
uint32_t VME_StreamRecv_GetJbParams(VME_STREAM_RECV_STRU *stream, int32_t *estimate, uint32_t *upper);
uint32_t VME_StreamRecv_GetJBStatInfo(VME_STREAM_RECV_STRU *stream, VME_JB_STAT_INFO_STRU *info);
/* Average network and total delay (ms) of the packets decoded since the
 * last call and their number, restarting the sums; 16417 when none was
 * decoded. */
uint32_t VME_StreamRecv_GetJBAdjustFig(VME_STREAM_RECV_STRU *stream, int32_t *netDelay, int32_t *totalDelay,
                                       int32_t *count);
uint32_t VME_StreamRecv_GetSampleRate(VME_STREAM_RECV_STRU *stream);
uint32_t VME_StreamRecv_GetPlayTs(VME_STREAM_RECV_STRU *stream);
int32_t VME_StreamRecv_GetBufferedValue(VME_STREAM_RECV_STRU *stream);
void VME_StreamRecv_ResetStats(VME_STREAM_RECV_STRU *stream);
/* Down-link volume 0..100 of the session's user; 16386 without a window. */
uint32_t VME_StreamRecv_GetUserVolume(VME_STREAM_RECV_STRU *stream, uint32_t *volume);

/* MOS x 1000 from the round trip (ms) and the buffer's loss; 16417 when
 * the statistics fail, 16434 when the model fails. */
uint32_t VME_Stream_GetNetworkQualityByMos(VME_STREAM_RECV_STRU *stream, VME_MOS_CONTEXT *model, uint32_t rtt,
                                           uint32_t *mos);
/* 2 (MOS >= 3.4), 1 (>= 3.0) or 0; 1 with the MOS error when it fails. */
uint32_t VME_Stream_GetNetworkQuality(VME_STREAM_RECV_STRU *stream, VME_MOS_CONTEXT *model, uint32_t rtt,
                                      uint32_t *level);

#endif
