// The flat adapter through which the video channel layer reaches the
// network adaptation contexts: creation, linking and destruction, and one
// function per send or receive operation. Each checks its pointers (1 for a
// null context or required pointer, unless stated) and forwards to the
// context operation.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_ADAPTER_API_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_ADAPTER_API_H

#include <stdint.h>

#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_send_context.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

constexpr int32_t kNetATEKindSend = 0;
constexpr int32_t kNetATEKindRecv = 1;

// Creation and destruction. Create returns the initialisation's result with
// the context and critical section handed out (the caller destroys both on
// an error), or -1 with nothing handed out. callbacks: the receive record;
// a send context takes its entries 4 and 5 (tick, trace).
int32_t VME_V_NetATE_Adapt_Create(void *owner, void **context, vme_engine::CriticalSectionWrapper **section,
                                  int32_t kind, const VME_V_NETATE_RECV_CB_STRU *callbacks, int32_t channelType);
int32_t VME_V_NetATE_Adapt_Destroy(void *context, vme_engine::CriticalSectionWrapper *section, int32_t kind);
uint32_t VME_V_NetATE_GetSendSize();
uint32_t VME_V_NetATE_GetRecvSize();
int32_t VME_V_NetATE_SendInit(NetATESendContext *ctx, int32_t encChannel, const VME_V_NETATE_SEND_CB_STRU *callbacks,
                              int32_t channelType);
int32_t VME_V_NetATE_RecvInit(NetATERecvContext *ctx, void *owner, const VME_V_NETATE_RECV_CB_STRU *callbacks,
                              int32_t channelType);
int32_t VME_V_NetATE_SendDestroy(NetATESendContext *ctx);
int32_t VME_V_NetATE_RecvDestroy(NetATERecvContext *ctx);
int32_t VME_V_NetATE_ConnectEncDecChannel(NetATESendContext *send, NetATERecvContext *recv);
int32_t VME_V_NetATE_SendDisconnect(NetATESendContext *ctx);
int32_t VME_V_NetATE_RecvDisconnect(NetATERecvContext *ctx);

// Send context.
int32_t VME_V_NetATE_EnableRTCP(NetATESendContext *ctx, int32_t enable);
int32_t VME_V_NetATE_SetSTGConnectModeParam(NetATESendContext *ctx, int32_t mode, int32_t value);
int32_t VME_V_NetATE_SetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params);
int32_t VME_V_NetATE_GetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params);
int32_t VME_V_NetATE_SetBitrateRange(NetATESendContext *ctx, uint32_t maxBitrate, uint32_t minBitrate);
int32_t VME_V_NetATE_SetFlowCtrlBitrate(NetATESendContext *ctx, int32_t bitrate);
int32_t VME_V_NetATE_SetOverAdjRate(NetATESendContext *ctx, float rate);
int32_t VME_V_NetATE_SetFirRespondInterval(NetATESendContext *ctx, uint32_t ms);
int32_t VME_V_NetATE_UpdateQmStatistics(NetATESendContext *ctx, int32_t motion);
int32_t VME_V_NetATE_WhetherDropNextFrame(NetATESendContext *ctx, int32_t *drop);
int32_t VME_V_NetATE_DropFramebyBitRateDataConf(NetATESendContext *ctx, uint32_t now, uint32_t frameInterval);
int32_t VME_V_NetATE_Send_PutFrame(NetATESendContext *ctx, const uint8_t *data, uint32_t length,
                                   const VME_V_NETATE_FRAME_INFO_STRU *info, uint32_t flag, int32_t *dropNext);
int32_t VME_V_NetATE_Send_GetRTP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length);
// The sending thread's wait when a step gave nothing to send: at most maxMs,
// until a frame, a NACK list or an RTCP request is handed in (or
// Send_Wake), or the send context's next due time. 1 for a null pointer.
int32_t VME_V_NetATE_Send_WaitForWork(NetATESendContext *ctx, uint32_t maxMs);
int32_t VME_V_NetATE_Send_Wake(NetATESendContext *ctx);
int32_t VME_V_NetATE_SendIsActive(NetATESendContext *ctx);
int32_t VME_V_NetATE_GetChannelType(NetATESendContext *ctx);
int32_t VME_V_NetATE_SetSendNetChrParams(NetATESendContext *ctx, const uint32_t *threshold);
int32_t VME_V_NetATE_SetSendRtpSeq(NetATESendContext *ctx, uint16_t seq);
int32_t VME_V_NetATE_SenderTmmbrCallback(NetATESendContext *ctx, void *hEncHandle, uint32_t userId,
                                         NetATETmmbrNotifyFunc function);
int32_t VME_V_NetATE_SelectDivideSize(NetATESendContext *ctx, const uint16_t *sizes, uint32_t count, uint32_t step);
int32_t VME_V_NetATE_EnableCVO(NetATESendContext *ctx, uint32_t enable, uint8_t id);
int32_t VME_V_NetATE_SetRTPExtHeadSendTimeID(NetATESendContext *ctx, int32_t type, uint8_t id);
int32_t VME_V_NetATE_SetRTPExtHeadStreamID(NetATESendContext *ctx, int32_t type, uint8_t id, uint64_t streamId);
int32_t VME_V_NetATE_SetSocketUnsentDataLen(NetATESendContext *ctx, int32_t bytes);
int32_t VME_V_NetATE_UpdateSendTransportState(NetATESendContext *ctx, int32_t count);
int32_t VME_V_NetATE_SetRtpExtHeader(NetATESendContext *ctx, uint32_t enable);
int32_t VME_V_NetATE_SetRTCPCName(NetATESendContext *ctx, const char *cname);
// The next RTCP datagram into buffer (capacity bytes, at least
// kRtcpMaxDatagram); *length 0 when nothing is due. 1 for a null pointer or
// a smaller buffer; else the context operation's result.
int32_t VME_V_NetATE_Send_GetRTCP(NetATESendContext *ctx, uint8_t *buffer, uint32_t capacity, uint32_t *length);
// A datagram with only a FIR, with the same buffer rule as Send_GetRTCP.
int32_t VME_V_NetATE_GetFIR(NetATESendContext *ctx, uint8_t *buffer, uint32_t capacity, uint32_t *length);
int32_t VME_V_NetATE_SetSendState(NetATESendContext *ctx, int32_t sending);
// 2 for an inactive context or an unknown kind (the record left alone).
int32_t VME_V_NetATE_GetSendNetStatus(NetATESendContext *ctx, int32_t kind, NetATESendNetStatus *out);
// 2 for an inactive context (the record left alone).
int32_t VME_V_NetATE_GetChrSndRTPRTCPStatistics(NetATESendContext *ctx, NetATESendChrStatistics *out);
int32_t VME_V_NetATE_SetAssignedTMMBR(NetATESendContext *ctx, uint32_t bitrate);
int32_t VME_V_NetATE_GetAssignedTMMBR(NetATESendContext *ctx, uint32_t *bitrate);
int32_t VME_V_NetATE_SetWIFIInfo(NetATESendContext *ctx, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                 const char *bssid);
// The packetiser's SPS crop switch (the 16-bit crop of standard heights).
int32_t VME_V_NetATE_SetDivideParam(NetATESendContext *ctx, uint32_t value);
// The packetiser's NRI promotion switch (1: NRI 1 is sent as NRI 2).
int32_t VME_V_NetATE_SetDivideOption(NetATESendContext *ctx, uint32_t value);

// Receive context.
int32_t VME_V_NetATE_RecvReset(NetATERecvContext *ctx);
int32_t VME_V_NetATE_SetSTGParam(NetATERecvContext *ctx, uint32_t value);
int32_t VME_V_NetATE_Recv_ForceFir(NetATERecvContext *ctx, int32_t need);
int32_t VME_V_NetATE_SetRecvParams(NetATERecvContext *ctx, const VME_V_NETATE_RECV_PARAMS_STRU *params);
int32_t VME_V_NetATE_GetRecvParams(NetATERecvContext *ctx, VME_V_NETATE_RECV_PARAMS_STRU *params);
int32_t VME_V_NetATE_GetCodecTypeFromPT(NetATERecvContext *ctx, uint32_t payloadType);
int32_t VME_V_NetATE_Recv_PutRTP(NetATERecvContext *ctx, const uint8_t *packet, uint32_t length, uint32_t arrival);
// A bitrate the engine assigns to the received stream (type 102).
int32_t VME_V_NetATE_SetRecvTMMBR(NetATERecvContext *ctx, int32_t type, uint32_t bitrate);
// One received RTCP datagram: 0 processed (also before the contexts are
// linked), 2 not valid RTCP, 1 null pointer.
int32_t VME_V_NetATE_Recv_PutRTCP(NetATERecvContext *ctx, const uint8_t *data, uint32_t length);
// *catchUp: 1 when the jitter buffer holds more than it should.
int32_t VME_V_NetATE_Recv_GetFrameSize(NetATERecvContext *ctx, uint32_t *length, int32_t decoderState,
                                       uint8_t *catchUp);
// The decoding thread's wait when no frame was due: at most maxMs, until a
// packet is put (or Recv_Wake) or the jitter buffer's next release time.
// 1 for a null pointer.
int32_t VME_V_NetATE_Recv_WaitForFrame(NetATERecvContext *ctx, uint32_t maxMs);
int32_t VME_V_NetATE_Recv_Wake(NetATERecvContext *ctx);
// 1 when the buffer, the length or the payload-type pointer is null; the
// other out pointers may be null.
int32_t VME_V_NetATE_Recv_GetFrame(NetATERecvContext *ctx, uint8_t *buffer, uint32_t *length, int32_t *complete,
                                   int32_t *frameType, int32_t *needFir, int32_t *needPli, uint8_t *payloadType,
                                   uint32_t *timeStamp, uint16_t *rotation, int32_t *temporal, uint16_t moduleId);
// Minimum delay (ms) and longest build wait (ms) of the jitter buffer.
int32_t VME_V_NetATE_SetJBParam(NetATERecvContext *ctx, uint32_t minDelay, uint32_t maxBuildTime);
// 2 when not dynamic and the delay is outside 1..1000 ms.
int32_t VME_V_NetATE_SetJitterDelay(NetATERecvContext *ctx, int32_t dynamic, uint32_t jitterDelay);
int32_t VME_V_NetATE_RegisterJBIsFull(NetATERecvContext *ctx, NetATEJBIsFull *notifier);
int32_t VME_V_NetATE_RecvIsActive(NetATERecvContext *ctx);
int32_t VME_V_NetATE_GetRecvNetStatus(NetATERecvContext *ctx, int32_t kind, NetATERecvNetStatus *out);
// 2 for an inactive context; the record is then left alone.
int32_t VME_V_NetATE_GetRecvNetChrStatus(NetATERecvContext *ctx, NetATERecvNetChrStatus *out);
int32_t VME_V_NetATE_GetRecvInfo(NetATERecvContext *ctx, NetATERecvInfo *out);
int32_t VME_V_NetATE_SetRecvNetChrParams(NetATERecvContext *ctx, const uint32_t *threshold);
int32_t VME_V_NetATE_SetRecvCVOID(NetATERecvContext *ctx, uint8_t id);
int32_t VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(NetATERecvContext *ctx, int32_t type, uint8_t id);
int32_t VME_V_NetATE_SetRecvRTPExtHeadStreamID(NetATERecvContext *ctx, int32_t type, uint8_t id);
int32_t VME_V_NetATE_SetInitFirSeq(NetATERecvContext *ctx, uint8_t seq);
int32_t VME_V_NetATE_GetRemoteCName(NetATERecvContext *ctx, char *cname);
int32_t VME_V_NetATE_RegisterIDRRequestRec(NetATERecvContext *ctx, NetATEIDRReqReceive *receiver);
int32_t VME_V_NetATE_RecvTmmbrCallback(NetATERecvContext *ctx, void *hDecHandle, uint32_t userId,
                                       NetATETmmbrNotifyFunc function);
int32_t VME_V_NetATE_SetNetATEStreamID(NetATERecvContext *ctx, uint64_t streamId);
int32_t VME_V_NetATE_RecvStreamIdChangeCallback(NetATERecvContext *ctx, void *owner, void *hDecHandle,
                                                uint32_t userId, NetATEStreamIdChangeFunc function);

}  // namespace vme_v_netate

#endif
