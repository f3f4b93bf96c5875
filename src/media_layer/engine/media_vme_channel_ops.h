/* The audio engine's channel, codec, SRTP and engine-wide switch functions
 * as the audio objects call them, appended to the media layer's engine
 * table (media_vme_ops.h). Entries point to the engine's own function where
 * its signature is the one the audio objects call, and to a small adapter
 * (MediaVmeAdapt_*) where only the types differ. The parameter lists name
 * types only: see the interface notes beside each. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VME_CHANNEL_OPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VME_CHANNEL_OPS_H

#include <stdint.h>

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/codec/codec_types.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/vme_codec_params.h"

/* Network-adaptation parameters: value 1 the adaptation mode (1 automatic
 * redundancy, 0 manual), value 7 the redundancy level. */
#define MEDIA_VME_NETATE_VALUES 10
typedef struct MediaVmeNetAteParams {
    int32_t aiValue[MEDIA_VME_NETATE_VALUES];
} MediaVmeNetAteParams;

typedef struct MediaVmeJbParams {
    int32_t iMinDelay;
    int32_t iMaxDelay;
    int32_t iPeakInterval;
} MediaVmeJbParams;

/* The channel parameter record begins with the stream's user number. */
typedef struct MediaVmeChannelParams {
    uint64_t ulUserNo;
} MediaVmeChannelParams;

/* Loudest remote speakers. */
#define MEDIA_VME_SPOKESMAN_MAX 32
typedef struct MediaVmeSpokesmanEntry {
    uint64_t ulUserNo;
    uint8_t ucEnergy;
} MediaVmeSpokesmanEntry;
typedef struct MediaVmeSpokesman {
    uint8_t ucDownTtlVol;
    uint8_t ucTtlUserCnt;
    MediaVmeSpokesmanEntry astUser[MEDIA_VME_SPOKESMAN_MAX];
} MediaVmeSpokesman;

/* Packet kinds of the send transport and of VME_PacketRecvEX. */
#define MEDIA_VME_PACKET_RTP 0
#define MEDIA_VME_PACKET_RTCP 1

/* Called on the engine's send thread for every packet a channel emits:
 * user data, channel, the packet (valid during the call only), its length
 * and kind. */
typedef VME_SendTransportCallback MediaVmeSendTransport;

/* X(result, name, (parameter types)):
 * VME_SetLogStatus(on); VME_SetSampleTracePoint(three switches: the
 * sample traces of the capture, the playout and the echo reference);
 * VME_SetCategoryByVME(switch); VME_SetDealInterruptByVME(switch);
 * VME_GetNofCodecs(out count); VME_GetCodecInfor(index, out codec, out mode);
 * VME_EnableUpstreamSVC(a, b); VME_EnableVoiceDetect(switch);
 * VME_EnableHowlingCheck(direction, switch); VME_EnableVQM(direction, switch);
 * VME_SetVqeVersion(version); VME_GetMaxSpokesman(out record);
 * VME_CreateChannelEx(out channel, SSRC: 1..0xFFFFFFFE, all ones picks one);
 * VME_DeleteChannel, VME_StartSend, VME_StopSend, VME_StartListen,
 * VME_StopListen, VME_StartPlayout, VME_StopPlayout(channel);
 * VME_SetSendCodec(channel, codec, mode); VME_SetRecvPayloadType(channel, codec);
 * VME_SetRedundancyPT(channel, pt); VME_SetRTPTimeStampFormat(channel, format);
 * VME_SetChannelDataType(channel, type 0 send RTP, 3 no RTP, 1 down);
 * VME_SetChannelParams(channel, record); VME_EnableRtpExtension(channel, on);
 * VME_SetSendTransport(channel, callback, user);
 * VME_PacketRecvEX(channel, bytes, length, kind);
 * VME_GetNetATEParams / VME_SetNetATEParams(channel, record);
 * VME_SetJitterBufParams(channel, mode, record);
 * VME_EnableSRTPSend / VME_EnableSRTPReceive(channel, setting);
 * VME_DisableSRTPSend / VME_DisableSRTPReceive(channel);
 * VME_SetChannelInputVolumeScale / VME_SetChannelOutputVolumeScale(channel, scale);
 * VME_External_Recording_SendData(pcm, sample rate, 0, samples). */
#define MEDIA_VME_CHANNEL_OPS_LIST(X)                                                                 \
    X(int32_t, VME_SetLogStatus, (int32_t))                                                           \
    X(int32_t, VME_SetSampleTracePoint, (int32_t, int32_t, int32_t))                                  \
    X(int32_t, VME_SetCategoryByVME, (int32_t))                                                       \
    X(int32_t, VME_SetDealInterruptByVME, (int32_t))                                                  \
    X(int32_t, VME_GetNofCodecs, (int32_t *))                                                         \
    X(int32_t, VME_GetCodecInfor, (int32_t, VME_CODEC_PARAMS_STRU *, VME_ENC_MODE_STRU *))            \
    X(int32_t, VME_EnableUpstreamSVC, (int32_t, int32_t))                                             \
    X(int32_t, VME_EnableVoiceDetect, (int32_t))                                                      \
    X(int32_t, VME_EnableHowlingCheck, (int32_t, int32_t))                                            \
    X(int32_t, VME_EnableVQM, (int32_t, int32_t))                                                     \
    X(int32_t, VME_SetVqeVersion, (int32_t))                                                          \
    X(int32_t, VME_GetMaxSpokesman, (MediaVmeSpokesman *))                                            \
    X(int32_t, VME_CreateChannelEx, (int32_t *, uint32_t))                                            \
    X(int32_t, VME_DeleteChannel, (int32_t))                                                          \
    X(int32_t, VME_StartSend, (int32_t))                                                              \
    X(int32_t, VME_StopSend, (int32_t))                                                               \
    X(int32_t, VME_StartListen, (int32_t))                                                            \
    X(int32_t, VME_StopListen, (int32_t))                                                             \
    X(int32_t, VME_StartPlayout, (int32_t))                                                           \
    X(int32_t, VME_StopPlayout, (int32_t))                                                            \
    X(int32_t, VME_SetSendCodec, (int32_t, const VME_CODEC_PARAMS_STRU *, const VME_ENC_MODE_STRU *)) \
    X(int32_t, VME_SetRecvPayloadType, (int32_t, const VME_CODEC_PARAMS_STRU *))                      \
    X(int32_t, VME_SetRedundancyPT, (int32_t, int32_t))                                               \
    X(int32_t, VME_SetRTPTimeStampFormat, (int32_t, int32_t))                                         \
    X(int32_t, VME_SetChannelDataType, (int32_t, int32_t))                                            \
    X(int32_t, VME_SetChannelParams, (int32_t, const MediaVmeChannelParams *))                        \
    X(int32_t, VME_EnableRtpExtension, (int32_t, int32_t))                                            \
    X(int32_t, VME_SetSendTransport, (int32_t, MediaVmeSendTransport, void *))                        \
    X(int32_t, VME_PacketRecvEX, (int32_t, const uint8_t *, int32_t, int32_t))                        \
    X(int32_t, VME_GetNetATEParams, (int32_t, MediaVmeNetAteParams *))                                \
    X(int32_t, VME_SetNetATEParams, (int32_t, const MediaVmeNetAteParams *))                          \
    X(int32_t, VME_SetJitterBufParams, (int32_t, int32_t, const MediaVmeJbParams *))                  \
    X(int32_t, VME_EnableSRTPSend, (int32_t, const VME_SRTP_SETTING_STRU *))                          \
    X(int32_t, VME_EnableSRTPReceive, (int32_t, const VME_SRTP_SETTING_STRU *))                       \
    X(int32_t, VME_DisableSRTPSend, (int32_t))                                                        \
    X(int32_t, VME_DisableSRTPReceive, (int32_t))                                                     \
    X(int32_t, VME_SetReportsByTransport, (int32_t, int32_t))                                         \
    X(int32_t, VME_SetChannelInputVolumeScale, (int32_t, float))                                      \
    X(int32_t, VME_SetChannelOutputVolumeScale, (int32_t, float))                                     \
    X(int32_t, VME_External_Recording_SendData, (const int16_t *, int32_t, int32_t, int32_t))

/* Adapters onto the engine's functions where the engine's parameter types
 * differ from the table's (signedness, const, record field names). Each
 * answers what the engine answers, or -1 for a value the engine's type
 * cannot carry. */
int32_t MediaVmeAdapt_CreateChannelEx(int32_t *channel, uint32_t ssrc);
int32_t MediaVmeAdapt_SetSendCodec(int32_t channel, const VME_CODEC_PARAMS_STRU *codec,
                                   const VME_ENC_MODE_STRU *mode);
int32_t MediaVmeAdapt_SetRecvPayloadType(int32_t channel, const VME_CODEC_PARAMS_STRU *codec);
int32_t MediaVmeAdapt_SetRedundancyPT(int32_t channel, int32_t payloadType);
int32_t MediaVmeAdapt_SetRTPTimeStampFormat(int32_t channel, int32_t format);
int32_t MediaVmeAdapt_SetChannelParams(int32_t channel, const MediaVmeChannelParams *params);
int32_t MediaVmeAdapt_PacketRecvEX(int32_t channel, const uint8_t *packet, int32_t length, int32_t kind);
int32_t MediaVmeAdapt_GetNetATEParams(int32_t channel, MediaVmeNetAteParams *params);
int32_t MediaVmeAdapt_SetNetATEParams(int32_t channel, const MediaVmeNetAteParams *params);
int32_t MediaVmeAdapt_SetSampleTracePoint(int32_t capture, int32_t playout, int32_t echoReference);
int32_t MediaVmeAdapt_SetCategoryByVME(int32_t byEngine);
int32_t MediaVmeAdapt_SetDealInterruptByVME(int32_t byEngine);
int32_t MediaVmeAdapt_EnableVoiceDetect(int32_t enable);
int32_t MediaVmeAdapt_EnableVQM(int32_t direction, int32_t enable);
int32_t MediaVmeAdapt_SetVqeVersion(int32_t version);
int32_t MediaVmeAdapt_GetMaxSpokesman(MediaVmeSpokesman *speakers);
int32_t MediaVmeAdapt_SetJitterBufParams(int32_t channel, int32_t mode, const MediaVmeJbParams *params);

/* Built-in entries, one per entry of MEDIA_VME_CHANNEL_OPS_LIST. */
#define MEDIA_VME_CHANNEL_DEFAULT(type, name, params) &MediaVmeBuiltIn_##name,
#define MEDIA_VME_CHANNEL_OPS_DEFAULTS MEDIA_VME_CHANNEL_OPS_LIST(MEDIA_VME_CHANNEL_DEFAULT)

#define MediaVmeBuiltIn_VME_SetLogStatus VME_SetLogStatus
#define MediaVmeBuiltIn_VME_SetSampleTracePoint MediaVmeAdapt_SetSampleTracePoint
#define MediaVmeBuiltIn_VME_SetCategoryByVME MediaVmeAdapt_SetCategoryByVME
#define MediaVmeBuiltIn_VME_SetDealInterruptByVME MediaVmeAdapt_SetDealInterruptByVME
#define MediaVmeBuiltIn_VME_GetNofCodecs VME_GetNofCodecs
#define MediaVmeBuiltIn_VME_GetCodecInfor VME_GetCodecInfor
#define MediaVmeBuiltIn_VME_EnableUpstreamSVC VME_EnableUpstreamSVC
#define MediaVmeBuiltIn_VME_EnableVoiceDetect MediaVmeAdapt_EnableVoiceDetect
#define MediaVmeBuiltIn_VME_EnableHowlingCheck VME_EnableHowlingCheck
#define MediaVmeBuiltIn_VME_EnableVQM MediaVmeAdapt_EnableVQM
#define MediaVmeBuiltIn_VME_SetVqeVersion MediaVmeAdapt_SetVqeVersion
#define MediaVmeBuiltIn_VME_GetMaxSpokesman MediaVmeAdapt_GetMaxSpokesman
#define MediaVmeBuiltIn_VME_CreateChannelEx MediaVmeAdapt_CreateChannelEx
#define MediaVmeBuiltIn_VME_DeleteChannel VME_DeleteChannel
#define MediaVmeBuiltIn_VME_StartSend VME_StartSend
#define MediaVmeBuiltIn_VME_StopSend VME_StopSend
#define MediaVmeBuiltIn_VME_StartListen VME_StartListen
#define MediaVmeBuiltIn_VME_StopListen VME_StopListen
#define MediaVmeBuiltIn_VME_StartPlayout VME_StartPlayout
#define MediaVmeBuiltIn_VME_StopPlayout VME_StopPlayout
#define MediaVmeBuiltIn_VME_SetSendCodec MediaVmeAdapt_SetSendCodec
#define MediaVmeBuiltIn_VME_SetRecvPayloadType MediaVmeAdapt_SetRecvPayloadType
#define MediaVmeBuiltIn_VME_SetRedundancyPT MediaVmeAdapt_SetRedundancyPT
#define MediaVmeBuiltIn_VME_SetRTPTimeStampFormat MediaVmeAdapt_SetRTPTimeStampFormat
#define MediaVmeBuiltIn_VME_SetChannelDataType VME_SetChannelDataType
#define MediaVmeBuiltIn_VME_SetChannelParams MediaVmeAdapt_SetChannelParams
#define MediaVmeBuiltIn_VME_EnableRtpExtension VME_EnableRtpExtension
#define MediaVmeBuiltIn_VME_SetSendTransport VME_SetSendTransport
#define MediaVmeBuiltIn_VME_PacketRecvEX MediaVmeAdapt_PacketRecvEX
#define MediaVmeBuiltIn_VME_GetNetATEParams MediaVmeAdapt_GetNetATEParams
#define MediaVmeBuiltIn_VME_SetNetATEParams MediaVmeAdapt_SetNetATEParams
#define MediaVmeBuiltIn_VME_SetJitterBufParams MediaVmeAdapt_SetJitterBufParams
#define MediaVmeBuiltIn_VME_EnableSRTPSend VME_EnableSRTPSend
#define MediaVmeBuiltIn_VME_EnableSRTPReceive VME_EnableSRTPReceive
#define MediaVmeBuiltIn_VME_DisableSRTPSend VME_DisableSRTPSend
#define MediaVmeBuiltIn_VME_DisableSRTPReceive VME_DisableSRTPReceive
#define MediaVmeBuiltIn_VME_SetReportsByTransport VME_SetReportsByTransport
#define MediaVmeBuiltIn_VME_SetChannelInputVolumeScale VME_SetChannelInputVolumeScale
#define MediaVmeBuiltIn_VME_SetChannelOutputVolumeScale VME_SetChannelOutputVolumeScale
#define MediaVmeBuiltIn_VME_External_Recording_SendData VME_External_Recording_SendData

#endif
