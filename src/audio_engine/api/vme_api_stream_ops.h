/* The stream object, RTP session and transport calls behind the channel
 * and codec interface's entries of the operations table. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_STREAM_OPS_H
#define DODADA_AUDIO_ENGINE_API_VME_API_STREAM_OPS_H

#include <stdint.h>

#include "audio_engine/vme_ops.h"

uint32_t VME_Stream_OpsRecvInitJb(VME_HANDLE stream);
void VME_Stream_OpsRecvReset(VME_HANDLE stream);
void VME_Stream_OpsRestartRtpSend(VME_HANDLE stream, int32_t packetSize);
uint32_t VME_Stream_OpsSetEncMode(VME_HANDLE stream, const VME_ENC_MODE_STRU *options);
uint32_t VME_Stream_OpsGetEncMode(VME_HANDLE stream, VME_ENC_MODE_STRU *options);
uint32_t VME_Stream_OpsSetJbMode(VME_HANDLE stream, const VME_JB_INIT_PARAMS_STRU *mode);
uint32_t VME_Stream_OpsGetJbMode(VME_HANDLE stream, VME_JB_INIT_PARAMS_STRU *mode);
uint32_t VME_Stream_OpsSetUserId(VME_HANDLE stream, uint64_t userId);
uint64_t VME_Stream_OpsGetUserId(VME_HANDLE stream, int32_t sendSide);
void VME_Stream_OpsEnableRtcp(VME_HANDLE stream, int32_t enable);
uint32_t VME_Stream_OpsSetDecoderMap(VME_HANDLE stream, const VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_Stream_OpsGetDecoder(VME_HANDLE stream, VME_CODEC_PARAMS_STRU *codec);
void VME_Stream_OpsSetTsFormat(VME_HANDLE stream, uint32_t format);
uint32_t VME_Stream_OpsGetNetworkQuality(VME_HANDLE stream, int32_t *quality);
uint32_t VME_Stream_OpsGetMos(VME_HANDLE stream, float *mos);
uint32_t VME_Stream_OpsSendAppData(VME_HANDLE stream, const VME_APP_DATA_STRU *data);
void VME_Stream_OpsSetAppCallback(VME_HANDLE stream, VME_AppDataCallback callback, void *user);
void VME_Transport_OpsSetRtpSending(VME_HANDLE transport);
void VME_Transport_OpsSetCallback(VME_HANDLE transport, VME_SendTransportCallback callback, void *user);

/* DTMF and playout position (vme_api_stream_dtmf_ops.cpp). */
uint32_t VME_Stream_OpsDtmfSend(VME_HANDLE stream, int32_t mode, uint32_t digit);
uint32_t VME_Stream_OpsSetToneParams(VME_HANDLE stream, const VME_DTMF_PARAMS_STRU *params);
uint32_t VME_Stream_OpsGetToneParams(VME_HANDLE stream, VME_DTMF_PARAMS_STRU *params);
uint32_t VME_Stream_OpsSetEventParams(VME_HANDLE stream, const VME_2833_PARAMS_STRU *params);
uint32_t VME_Stream_OpsGetEventParams(VME_HANDLE stream, VME_2833_PARAMS_STRU *params);
uint32_t VME_Stream_OpsSetEventPt(VME_HANDLE stream, uint32_t payloadType);
uint32_t VME_Stream_OpsGetPlayoutTimestamp(VME_HANDLE stream, uint32_t now, VME_PLAYOUT_TS_STRU *out);

/* RTP identity, reports, receive-buffer limits and recording
 * (vme_api_stream_rtp_ops.cpp). */
uint32_t VME_Stream_OpsGetRtpInfo(VME_HANDLE stream, int32_t local, VME_RTP_CHANNEL_INFO_STRU *info);
uint32_t VME_Stream_OpsSetLocalRtpInfo(VME_HANDLE stream, const VME_RTP_CHANNEL_INFO_STRU *info);
uint32_t VME_Stream_OpsEnableRtpExtension(VME_HANDLE stream, uint8_t enable);
uint32_t VME_Stream_OpsGetRemoteReports(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *sender,
                                        VME_RTCP_REMOTE_REPORT_STRU *aboutUs);
uint32_t VME_Stream_OpsGetLocalReport(VME_HANDLE stream, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *report);
/* The stream's part of the channel statistics (0, or 16385 without a
 * stream). */
uint32_t VME_Stream_OpsGetChannelStats(VME_HANDLE stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats);
uint32_t VME_Stream_OpsGetSentReport(VME_HANDLE stream, uint32_t now, VME_RTCP_REMOTE_REPORT_STRU *report);
uint32_t VME_Stream_OpsSetJbParams(VME_HANDLE stream, uint32_t mode, const uint32_t values[3]);
uint32_t VME_Stream_OpsGetJbParams(VME_HANDLE stream, uint32_t *mode, int32_t *estimate, uint32_t *upper);
uint32_t VME_Stream_OpsSetRecordResample(VME_HANDLE stream);

#endif
