/* The audio engine's channel and codec interface: channels and their three
 * activities (listening, playout, sending), received packets, the send
 * transport, receive-buffer mode, user id, data type, the engine-wide
 * encoding switch; codecs, payload types, RTP settings, redundancy,
 * network adaptation, RTCP and APP data, and the receive-side figures.
 * Every function answers 0 or -1, the reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_CHANNEL_H
#define DODADA_AUDIO_ENGINE_API_VME_API_CHANNEL_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/vme_ops.h"

/* Largest packet VME_PacketRecvEX takes. */
#define VME_PACKET_MAX_BYTES 2000U
/* Largest RTCP APP payload. */
#define VME_APP_DATA_MAX_BYTES 1000U
/* Depth every receive-buffer mode is given. */
#define VME_RECV_MAX_DEPTH_MS 1000U

typedef struct {
    uint64_t ullUserId;
} VME_CHANNEL_PARAMS_STRU;

/* Channels. iSsrc holds the channel's SSRC bit for bit (1..0xFFFFFFFE);
 * -1 (all ones) picks a random SSRC, 0 is refused. */
int32_t VME_CreateChannelEx(int32_t *channel, int32_t iSsrc);
int32_t VME_CreateChannel(int32_t *channel);
int32_t VME_DeleteChannel(int32_t channel);
int32_t VME_StartListen(int32_t channel);
int32_t VME_StopListen(int32_t channel);
int32_t VME_GetListenStatus(int32_t channel, int32_t *status);
int32_t VME_StartPlayout(int32_t channel);
int32_t VME_StopPlayout(int32_t channel);
int32_t VME_GetPlayoutStatus(int32_t channel, int32_t *status);
int32_t VME_StartSend(int32_t channel);
int32_t VME_StopSend(int32_t channel);
int32_t VME_GetSendStatus(int32_t channel, int32_t *status);
int32_t VME_SetSendTransport(int32_t channel, VME_SendTransportCallback callback, void *user);
/* type 0 RTP, 1 RTCP; at most 2000 bytes. */
int32_t VME_PacketRecvEX(int32_t channel, const uint8_t *packet, uint32_t length, uint32_t type);
int32_t VME_SetRecvBufMode(int32_t channel, VME_JB_INIT_PARAMS_STRU *mode);
int32_t VME_GetCurrentRecvBufMode(int32_t channel, VME_JB_INIT_PARAMS_STRU *mode);
int32_t VME_SetChannelParams(int32_t channel, const VME_CHANNEL_PARAMS_STRU *params);
int32_t VME_GetChannelParams(int32_t channel, uint64_t *userId);
/* 0 capture and RTCP, 1 RTCP only, 2 capture only, 3 neither. */
int32_t VME_SetChannelDataType(int32_t channel, int32_t dataType);
/* While 0, the up-link encodes silence instead of what was captured. */
int32_t VME_EnableEncoding(int32_t enable);

/* Codecs, payload types and RTP settings. */
int32_t VME_GetNofCodecs(int32_t *count);
int32_t VME_GetCodecInfor(int32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options);
int32_t VME_SetSendCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec, const VME_ENC_MODE_STRU *options);
int32_t VME_GetCurrentSendCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options);
int32_t VME_SetRecvPayloadType(int32_t channel, VME_CODEC_PARAMS_STRU *codec);
int32_t VME_GetRecvCodec(int32_t channel, VME_CODEC_PARAMS_STRU *codec);
int32_t VME_SetRTPTimeStampFormat(int32_t channel, uint32_t format);
int32_t VME_SetRedundancyPT(int32_t channel, uint32_t payloadType);
int32_t VME_SetRedundancyPTMode(int32_t channel, uint32_t mode);
int32_t VME_EnableNetATE(int32_t channel, int32_t mode);
int32_t VME_GetEnableStatusOfNetATE(int32_t channel, int32_t *mode);
int32_t VME_SetNetATEParams(int32_t channel, VME_NETATE_PARAMS_STRU *params);
int32_t VME_GetNetATEParams(int32_t channel, VME_NETATE_PARAMS_STRU *params);
int32_t VME_GetJBAdjustFig(int32_t channel, int32_t *netDelay, int32_t *totalDelay, int32_t *count);
int32_t VME_SendAPPData(int32_t channel, const VME_APP_DATA_STRU *data);
int32_t VME_SetAPPDataCallBack(int32_t channel, VME_AppDataCallback callback, void *user);
int32_t VME_GetNetworkQuality(int32_t channel, int32_t *quality);
int32_t VME_GetVQMResult(int32_t channel, float *mos);
int32_t VME_EnableRTCP(int32_t channel, int32_t enable);
/* Howling checks of a direction (non-zero: up-link); always 0. */
int32_t VME_EnableHowlingCheck(int32_t direction, int32_t enable);
/* The call summary kept for an ended channel and its length (72); 0 with
 * nothing kept too (only logged). */
int32_t VME_VoiceEngine_GetSessionInfo(int32_t channel, const uint8_t **record, int32_t *length);

#endif
