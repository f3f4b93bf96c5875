/* The stream object of a channel: its RTP session, receive stream and send
 * streams (base, and the high and middle streams while layered sending is
 * on), the one interface through which the engine's threads and the API
 * reach them. */
#ifndef DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_H
#define DODADA_AUDIO_ENGINE_STREAM_VME_STREAM_H

#include <stdint.h>

#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/signal/mos.h"
#include "audio_engine/stream/vme_stream_recv.h"
#include "audio_engine/stream/vme_stream_send.h"
#include "audio_engine/vme_channel_stats.h"
#include "audio_engine/vme_ops.h"

#define VME_STREAM_ERR_NULL 16385U
#define VME_STREAM_ERR_PARAM 16386U
#define VME_STREAM_ERR_CREATE 16388U
#define VME_STREAM_ERR_NO_RTCP 16432U
#define VME_STREAM_ERR_PACKET_TYPE 16433U
#define VME_STREAM_ERR_INFO 16435U

typedef struct {
    int32_t lChannel;
    VME_STREAM_SEND_STRU *pstHigh;
    VME_STREAM_SEND_STRU *pstMiddle;
    VME_STREAM_SEND_STRU *pstBase;
    uint8_t *pucSvcPayload; /* VME_SVC_COMBINED_BYTES */
    VME_STREAM_RECV_STRU *pstRecv;
    VME_RTP_SESSION_STRU *pstSession;
    uint8_t ucDataTypeMarker;
    VME_MOS_CONTEXT stMos;
    VME_HANDLE hAdapter;
} VME_STREAM_STRU;

/* 0, or 16388 (nothing left allocated). */
uint32_t VME_Stream_Create(VME_STREAM_STRU **stream, int32_t channel, uint32_t ssrc, uint8_t svc);
void VME_Stream_Destroy(VME_STREAM_STRU *stream);
/* Layered sending on (high and middle streams made when missing) or off. */
uint32_t VME_Stream_EnableSvc(VME_STREAM_STRU *stream, uint8_t enable);

/* A received packet (RTP or RTCP); consumed in every case. 0, the receive
 * stream's result, or 16433 for another packet type. */
uint32_t VME_Stream_PutPacket(VME_STREAM_STRU *stream, VME_PACKET_STRU *packet);
/* 10 ms of decoded PCM (frame->pData has room for 960 bytes). */
uint32_t VME_Stream_GetFrame(VME_STREAM_STRU *stream, VME_AUDIO_FRAME_STRU *frame);
/* One captured frame to the base stream, or with primary 0 to the layers
 * (the sum of the high and middle results; -1 without a high stream). */
int32_t VME_Stream_PutFrameTo(VME_STREAM_STRU *stream, const VME_AUDIO_FRAME_STRU *frame, uint8_t primary,
                              uint32_t now);
/* Packs what the base stream encoded into the pool's queue. */
uint32_t VME_Stream_GetRtpPackets(VME_STREAM_STRU *stream, VME_PacketPool *pool, uint32_t now);
/* Layered packets with the adaptation's layer description. */
uint32_t VME_Stream_GetRtpPacketsSvc(VME_STREAM_STRU *stream, const VME_RTP_SVC_DESC_STRU *description,
                                     VME_PacketPool *pool, uint32_t now);
/* Builds a due RTCP packet into packet: 0 (send it) or 16432. */
uint32_t VME_Stream_RtcpPacket(VME_STREAM_STRU *stream, VME_PACKET_STRU *packet, uint32_t now);

/* The send stream of a layer: 0 middle, 1 high, anything else base. */
VME_STREAM_SEND_STRU *VME_Stream_SendOfLayer(VME_STREAM_STRU *stream, int32_t layer);
uint32_t VME_Stream_Set2833Pt(VME_STREAM_STRU *stream, uint32_t payloadType);
void VME_Stream_SetTsFormat(VME_STREAM_STRU *stream, uint32_t format);
/* Start of listening: the remote source is forgotten, statistics restart. */
void VME_Stream_RecvReset(VME_STREAM_STRU *stream);
/* Start of capture: the session's send state restarts. */
void VME_Stream_SendReset(VME_STREAM_STRU *stream, uint32_t offset);
uint32_t VME_Stream_QualityByMos(VME_STREAM_STRU *stream, uint32_t *mos);
uint32_t VME_Stream_Quality(VME_STREAM_STRU *stream, uint32_t *level);

/* Digits: mode 0 in band (tone into the audio), other modes as RTP
 * telephone events. */
uint32_t VME_Stream_DtmfSend(VME_STREAM_STRU *stream, int32_t mode, uint32_t digit);
/* APP data for the next report; 16432 while one is still pending. */
uint32_t VME_Stream_SendAPPData(VME_STREAM_STRU *stream, const VME_APP_DATA_STRU *app);
/* 16435 when the session refuses the values. */
uint32_t VME_StreamSetLocalRtpInfo(VME_STREAM_STRU *stream, const VME_RTP_CHANNEL_INFO_STRU *info);
uint32_t VME_StreamEnableRtpExtension(VME_STREAM_STRU *stream, uint8_t enable);
void VME_Stream_SetUserId(VME_STREAM_STRU *stream, uint64_t userId);
void VME_Stream_EnableRtcp(VME_STREAM_STRU *stream, uint8_t enable);

/* The receive stream's average delays since the last call (16417 when
 * nothing was decoded or there is no receive stream). */
uint32_t VME_Stream_GetJBAdjustFig(VME_STREAM_STRU *stream, int32_t *netDelay, int32_t *totalDelay, int32_t *count);
/* Stores the session's user id and the up-link level into the base send
 * stream's user-info window (once per captured frame). */
void VME_Stream_StoreUpUserInfo(VME_STREAM_STRU *stream);

/* Playout position (VME_PLAYOUT_TS_STRU in vme_api_records.h). */
uint32_t VME_Stream_GetPlayoutTimestamp(VME_STREAM_STRU *stream, uint32_t now, VME_PLAYOUT_TS_STRU *out);

/* Fills the channel statistics the stream object knows at time now (send
 * codec, jitter buffer, RTP session, voice-quality monitor) into a record
 * the caller zeroed; without received packets the mean and total loss
 * figures take the network loss. 0 or 16385. */
uint32_t VME_StreamGetChannelStats(VME_STREAM_STRU *stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats);
/* The peer's receive jitter (ms) at time now. */
uint32_t VME_Stream_GetJitter(VME_STREAM_STRU *stream, uint32_t now, uint32_t *jitter);

/* Entries of the engine's operations table (stream object group). */
uint32_t VME_Stream_OpsCreate(int32_t channel, uint32_t ssrc, uint8_t svc, VME_HANDLE *stream);
void VME_Stream_OpsRelease(VME_HANDLE stream);
void VME_Stream_OpsSetAdapter(VME_HANDLE stream, VME_HANDLE adapter);
void VME_Stream_OpsStopSend(VME_HANDLE stream);
uint32_t VME_Stream_OpsSetLayeredSend(VME_HANDLE stream, uint8_t enable);
uint32_t VME_Stream_OpsGetEncoder(VME_HANDLE stream, int32_t layer, VME_ENCODER_RECORD_STRU *record);
uint32_t VME_Stream_OpsSetEncoder(VME_HANDLE stream, int32_t layer, const VME_ENCODER_RECORD_STRU *record);
uint32_t VME_Stream_OpsGetUserInfo(VME_HANDLE stream, int32_t direction, VME_USER_ENTRY_STRU *entries, uint32_t room,
                                   uint32_t *added);
void VME_Stream_OpsClearDownUserInfo(VME_HANDLE stream);
void VME_Stream_OpsSetComplexity(VME_HANDLE stream, int32_t flag);
int32_t VME_Stream_OpsJbPacketCount(VME_HANDLE stream);

#endif
