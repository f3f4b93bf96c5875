// The operations of a receive context: initialisation and configuration,
// the payload-type map, the RTP header and extension parser, and the RTP
// intake up to the hand-over to the jitter buffer.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RECV_OPS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RECV_OPS_H

#include <stdint.h>

#include "video_engine/netate/netate_recv_context.h"

namespace vme_v_netate {

// 0; 1 a record or one of its required entries is null; 3 store
// allocation failed; the pool's error.
int32_t NetATE_RecvInit(NetATERecvContext *ctx, void *owner, const VME_V_NETATE_RECV_CB_STRU *callbacks,
                        int32_t channelType);
// Copes with an initialisation that stopped part-way.
void NetATE_RecvDestroy(NetATERecvContext *ctx);
// 0; 1 null record.
int32_t NetATE_SetRecvParams(NetATERecvContext *ctx, const VME_V_NETATE_RECV_PARAMS_STRU *params);
// The codec type mapped to a payload type, or -1.
int32_t NetATE_GetCodecTypeFromPT(NetATERecvContext *ctx, uint32_t payloadType);

// Reads the fixed header and the one-byte-header extension of a packet of
// `length` bytes. Returns the extension length in bytes including its
// 4-byte header (0 without one), or -1 when the header, the CSRC list or the
// declared extension block do not fit in the packet (nothing past the end
// is read).
int32_t NetATE_ParseRtpHeader(const NetATERecvContext *ctx, const uint8_t *packet, uint32_t length,
                              NetATERecvHeader *header, uint32_t *csrcBytes, int32_t *sendTimeFlag);

// 0; 10 bad packet; -1 stale packet after an SSRC change; 3 no memory; the
// store's error.
int32_t NetATE_Recv_PutRTP(NetATERecvContext *ctx, const uint8_t *packet, uint32_t length, uint32_t arrival,
                           int32_t retransmission);
void NetATE_Recv_ForceFir(NetATERecvContext *ctx, int32_t need);
void NetATE_RecvReset(NetATERecvContext *ctx);
void NetATE_SetRecvCVOID(NetATERecvContext *ctx, uint8_t id);
// Only type 101 is taken.
void NetATE_SetRecvRTPExtHeadSendTimeID(NetATERecvContext *ctx, int32_t type, uint8_t id);
// Only type 104 is taken.
void NetATE_SetRecvRTPExtHeadStreamID(NetATERecvContext *ctx, int32_t type, uint8_t id);

// The once-per-second receive statistics (the statistics step of taking a
// frame): packet and bit rates, the two loss rates and the jitter from
// network analysis. 0, or network analysis' error.
int32_t NetATE_RecvUpdateStatistics(NetATERecvContext *ctx, uint32_t now);

// Seven values of a status query.
struct NetATERecvNetStatus {
    uint32_t lossRate;  // percent
    uint32_t rtt;       // ms
    uint32_t jitter;    // ms
    uint32_t bitrate;   // kbit/s
    uint32_t packetRate;
    uint32_t packetsThisSecond;
    uint32_t codecType;
};
// kind 0: current values (render loss); 1, 2, 3: average, minimum, maximum
// (zero-loss rate). 0; 1 null; 2 inactive context or unknown kind.
int32_t NetATE_GetRecvNetStatus(NetATERecvContext *ctx, int32_t kind, NetATERecvNetStatus *out);

// Loss percentage of an 8-bit RTCP loss fraction, rounded up.
int32_t NetATE_LossPercent(uint8_t fraction);

// The process-wide clock every context follows.
uint32_t NetATE_RecvNow(const NetATERecvContext *ctx);

}  // namespace vme_v_netate

#endif
