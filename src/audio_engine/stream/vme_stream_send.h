/* The send stream: buffers captured 10 ms PCM, encodes it frame by frame
 * through the codec module chosen for it, collects encoded frames into
 * packets (repacketized by the module, or back to back), has the RTP
 * session write each packet and queues it in the channel's send pool; and
 * sends RTP telephone events (RFC 4733). */
#ifndef DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_SEND_H
#define DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_SEND_H

#include <stdint.h>

#include "audio_engine/codec/codec_types.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/rtp/vme_tel_event.h"
#include "audio_engine/signal/dtmf.h"
#include "audio_engine/signal/pcm_resample.h"

/* Codes of the send stream. */
#define VME_SEND_ERR_ARGS 16385U
#define VME_SEND_ERR_PARAM 16386U
#define VME_SEND_ERR_ENCODE 16387U
#define VME_SEND_ERR_CREATE 16388U
#define VME_SEND_ERR_NO_ENCODER 16390U
#define VME_SEND_ERR_NOT_REGISTERED 16392U
#define VME_SEND_ERR_QUEUE_FULL 16400U
#define VME_SEND_ERR_OVERFLOW 16402U
#define VME_SEND_ERR_EVENT_BUSY 16404U
#define VME_SEND_ERR_NOT_READY 16405U

#define VME_SEND_RECORD_BYTES 15360
#define VME_SEND_RECORD_FRAMES 8
#define VME_SEND_RECORD_FRAME_BYTES 960
/* Data hook points of the send stream: encoder input PCM, encoder output
 * (coded), and the application's record callback. */
#define VME_HOOK_POINT_ENCODE_IN 6
#define VME_HOOK_POINT_ENCODED 9
#define VME_HOOK_POINT_RECORD 18
/* Payload type of a G.711 comfort-noise (SID) packet. */
#define VME_SEND_CN_PT 13

#define VME_SEND_PCM_SAMPLES 5760
#define VME_SEND_BITS_BYTES 11520
#define VME_SEND_FRAMES 24
#define VME_SEND_DIGITS 30
#define VME_SEND_EVENT_WORDS 21

/* Frame kinds of the encoder. */
#define VME_FRAME_NORMAL 0U
#define VME_FRAME_LAST_BEFORE_SILENCE 1U
#define VME_FRAME_NOTHING 2U

typedef struct {
    uint32_t uiKind;
    uint32_t uiOffset; /* into the bits store */
    int32_t lLength;
    uint32_t uiTsOffset;
    uint32_t uiEncodeTime;
} VME_SEND_FRAME_STRU;

typedef struct {
    int32_t lChannel;
    VME_RTP_SESSION_STRU *pstSession;
    uint32_t uiChangeState; /* 0 none, 1 new encoder waiting, 2 reconfigure */
    uint8_t ucMarker;
    VME_OS_LOCK hEncLock;
    int16_t asPcm[VME_SEND_PCM_SAMPLES];
    uint32_t uiPcmTsOffset;
    int32_t lBufferedSamples;
    int32_t lBufferedMs;
    uint8_t ucReset;
    int32_t lEventSamples;
    int32_t lPackSamples;
    uint32_t uiEventTsOffset;
    uint8_t aucBits[VME_SEND_BITS_BYTES];
    int32_t lBitsLength;
    VME_SEND_FRAME_STRU astFrame[VME_SEND_FRAMES];
    int32_t lFrameCount;
    int32_t lSamplesPerPacket;
    int32_t lEncoderRate;
    int32_t lLowestRate;
    int32_t lHighestRate;
    int32_t lHighestPacketMs;
    int32_t lHighestLossPercent; /* the largest loss percentage set (-1 none) */
    uint8_t ucPayloadType;
    int32_t lSamplesPerFrame;
    VME_CODEC_PARAMS_STRU stCodec;
    VME_ENC_MODE_STRU stOptions;
    VME_CODEC_INST_STRU *pstEncoder;
    VME_CODEC_INST_STRU *pstWaiting;
    uint32_t uiEncOption;
    int32_t lComplexity;
    uint32_t uiTsFormat; /* 1: Opus timestamps at 48 kHz */
    /* In-band DTMF: the generator, its lock, tone parameters, digits. */
    VME_DTMF_STRU *pstDtmf;
    VME_OS_LOCK hDtmfLock;
    VME_DTMF_SETTINGS_STRU stToneParams;
    uint8_t aucToneDigits[VME_SEND_DIGITS];
    int32_t lToneDigitCount;
    /* Telephone events. */
    uint8_t ucEventPt;
    VME_TEL_EVENT_REQ_STRU stEventParams;
    uint8_t aucDigits[VME_SEND_DIGITS];
    int32_t lDigitCount;
    uint32_t auiEventWords[VME_SEND_EVENT_WORDS];
    int32_t lEventWords;
    int32_t lEventNext;
    uint8_t ucDataTypeMarker;
    uint32_t uiLastEncodeTime;
    /* Recording: encoder rate to recording rate and back, the accumulated
     * recording-format bytes, what the record hook already got, the sample
     * positions of the frames in it and the output frames. */
    PCM_RESAMPLE_STRU *pstToRecord;
    PCM_RESAMPLE_STRU *pstFromRecord;
    uint8_t aucRecord[VME_SEND_RECORD_BYTES];
    int32_t lRecordLength;
    int32_t lRecordHanded;
    int32_t alPositions[VME_SEND_RECORD_FRAMES + 1];
    int32_t lPositionCount;
    int16_t aasOut[VME_SEND_RECORD_FRAMES][VME_SEND_RECORD_FRAME_BYTES / 2];
    /* Layered sending: this stream's packed payload of the round. */
    uint8_t aucSvc[VME_SEND_PCM_SAMPLES];
    int32_t lSvcLength;
    /* The sent frames' {user id, up-link level} window and the level of
     * the latest frame (-dBov, 127 silence), which the packets carry. */
    VME_USER_INFO_WINDOW_STRU stUserInfo;
    uint8_t ucUpLevel;
    /* 1 for the stream whose input PCM is traced (the base stream). */
    uint8_t ucPrimary;
} VME_STREAM_SEND_STRU;

/* The streams of layered sending, highest layer first. */
#define VME_SVC_HIGH 0
#define VME_SVC_MIDDLE 1
#define VME_SVC_BASE 2
#define VME_SVC_LAYERS 3
#define VME_SVC_COMBINED_BYTES 17280

/* 0, or 16388 (nothing left allocated). */
uint32_t VME_StreamSend_Create(VME_STREAM_SEND_STRU **stream, VME_RTP_SESSION_STRU *session, int32_t channel);
void VME_StreamSend_Destroy(VME_STREAM_SEND_STRU *stream);
/* Sets (or prepares) the encoder for codec and/or options. */
uint32_t VME_Stream_SetEncoder(VME_STREAM_SEND_STRU *stream, const VME_CODEC_PARAMS_STRU *codec,
                               const VME_ENC_MODE_STRU *options);
/* The RTP timestamp of the frame at send position (samples at the
 * encoder rate): the session's timestamp base plus the position as the
 * wire counts it. 0 without a stream or session. */
uint32_t VME_StreamSend_RtpTimestampAt(const VME_STREAM_SEND_STRU *stream, uint32_t position);
uint32_t VME_Stream_GetEncoder(VME_STREAM_SEND_STRU *stream, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options);
uint32_t VME_StreamSend_SetComplexity(VME_STREAM_SEND_STRU *stream, int32_t complexity);
void VME_StreamSend_SetTsFormat(VME_STREAM_SEND_STRU *stream, uint32_t format);
/* One captured 10 ms frame in. */
uint32_t VME_Stream_PutFrame(VME_STREAM_SEND_STRU *stream, const VME_AUDIO_FRAME_STRU *frame, uint32_t now);
/* Encodes what is buffered and queues the packets in pool's queue. */
uint32_t VME_Stream_GetRtpPacket(VME_STREAM_SEND_STRU *stream, VME_PacketPool *pool, uint32_t now);
/* Layered sending: each stream encodes its frame of the round; the high,
 * middle and base payloads of a round travel in one packet (base stream's
 * marker and payload type, the layer description and the high and middle
 * sizes in the header extension). A null high or middle stream sends no
 * payload for that layer. */
uint32_t VME_Stream_GetRtpPacketSvc(VME_STREAM_SEND_STRU *const layers[VME_SVC_LAYERS],
                                    const VME_RTP_SVC_DESC_STRU *description, VME_PacketPool *pool, uint32_t now);
void VME_StreamSend_ClearBuffers(VME_STREAM_SEND_STRU *stream);
/* In-band DTMF: queue a digit, set or read the tone parameters. */
uint32_t VME_StreamSend_SendInbandDigit(VME_STREAM_SEND_STRU *stream, uint32_t digit);
uint32_t VME_StreamSend_SetToneParams(VME_STREAM_SEND_STRU *stream, const VME_DTMF_SETTINGS_STRU *params);
uint32_t VME_StreamSend_GetToneParams(VME_STREAM_SEND_STRU *stream, VME_DTMF_SETTINGS_STRU *params);
/* Telephone events: queue a digit (0..15), parameters, payload type. */
uint32_t VME_StreamSend_SendEventDigit(VME_STREAM_SEND_STRU *stream, uint32_t digit);
uint32_t VME_StreamSend_SetEventParams(VME_STREAM_SEND_STRU *stream, const VME_TEL_EVENT_REQ_STRU *params);
uint32_t VME_StreamSend_SetEventPt(VME_STREAM_SEND_STRU *stream, uint32_t payloadType);

/* The up-link user info of one captured frame: the session's user id and
 * the frame's up-link level (-dBov). */
void VME_StreamSend_StoreUserInfo(VME_STREAM_SEND_STRU *stream, uint8_t level);
/* The user id of the sent stream (the session's) and its volume 0..100
 * over the window; 16386 without a stream. */
uint32_t VME_StreamSend_GetUserVolume(VME_STREAM_SEND_STRU *stream, uint64_t *userId, uint32_t *volume);

/* Recording frame parameters, shared by all channels: rate 8000, 16000,
 * 32000, 44100 or 48000; 1 or 2 channels; samples per callback (all
 * channels) within channels x rate/300 x 2 .. channels x rate/100 x 6.
 * 0 or 16386. */
uint32_t VmeStreamSendSetRecordFrameParam(int32_t rate, int32_t channels, int32_t mode, int32_t samples);
void VmeStreamSendClearRecordFrameParam(void);
/* Rebuilds the stream's recording resamplers for its encoder rate. */
uint32_t VmeStreamSendSetRecordCreateResample(VME_STREAM_SEND_STRU *stream);
/* Brings a captured frame to the recording format, hands whole chunks to
 * the record hook and gives back up to 8 frames at the encoder rate for
 * encoding: 0 (count written), 16402, or 16405 when nothing is ready. */
uint32_t StreamSendRecordCallBackProc(VME_STREAM_SEND_STRU *stream, const VME_AUDIO_FRAME_STRU *in,
                                      VME_AUDIO_FRAME_STRU *out, int32_t *count);

#endif
