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

// 0, or the result of the FEC recovery the packet triggered (a completed
// group); 10 bad packet; -1 stale packet after an SSRC change; 3 no memory;
// the jitter buffer's error (logged "Recv_PutPacket err %d").
int32_t NetATE_Recv_PutRTP(NetATERecvContext *ctx, const uint8_t *packet, uint32_t length, uint32_t arrival,
                           int32_t retransmission);
// The size of the next frame due now (0 none); the decoder state is the
// log2 of the maximum frame number it last saw (-1 unknown). *catchUp: the
// buffer holds more than it should (the decoder may hurry). 0, 2 before
// initialisation, or network analysis' error from the statistics step.
int32_t NetATE_Recv_GetFrameSize(NetATERecvContext *ctx, uint32_t *length, int32_t decoderState, int32_t *catchUp);
// Takes the frame into buffer[0..*length); *length becomes the bytes
// written (0 when nothing usable was handed out). The buffer's key-frame
// answers become the linked send context's FIR and PLI flags.
int32_t NetATE_Recv_GetFrame(NetATERecvContext *ctx, uint8_t *buffer, uint32_t *length, NetATEJbFrameOut *out,
                             int32_t channelId);
void NetATE_Recv_ForceFir(NetATERecvContext *ctx, int32_t need);
// The decoding thread's poll while a frame is incomplete or being searched
// for, the times of which the jitter buffer does not schedule.
constexpr uint32_t kNetATEDecodePollMs = 2;
// After a Recv_GetFrameSize that gave no frame: waits at most maxMs until a
// packet is put (or Recv_Wake), the jitter buffer's next release time or
// the end of the receive statistics window, whichever comes first.
void NetATE_Recv_WaitForFrame(NetATERecvContext *ctx, uint32_t maxMs);
// Ends the decoding thread's wait (the thread is being stopped).
void NetATE_Recv_Wake(NetATERecvContext *ctx);
// After a packet was put: wakes the linked send context's sending thread
// when the packet may have made RTCP due (the stream's first packet, the
// receive estimator past the start of its report window, a jitter report
// pending for a peer that is sent one, packets missing for the NACK checks).
void NetATE_RecvWakeFeedback(NetATERecvContext *ctx);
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

// An RTCP-only context, or one whose protection and codec types are
// handled.
bool NetATE_RecvActive(const NetATERecvContext *ctx);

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

// Counters and texts of the detailed receive statistics.
struct NetATERecvNetChrStatus {
    uint32_t jitter;  // ms
    uint32_t rtt;     // ms
    int32_t firstSeq;  // -1 before the first packet
    uint32_t payloadTypeMismatches;
    uint64_t bytesReceived;
    uint64_t jbDroppedBytes;  // bytes dropped by jitter-buffer re-initialisations
    uint64_t jbReInitCount;
    uint32_t packetsReceived;
    uint32_t firReceived;  // FIR requests the peer sent
    uint32_t fecRecoverMax;  // ms
    uint32_t fecRecoverMin;
    uint32_t fecRecoverAvg;
    uint32_t fecRecoverLast;
    uint64_t fecBytes;
    uint64_t framesOut;
    uint64_t keyFramesOut;
    uint32_t fecSlowRecoveries;  // above the configured threshold
    uint32_t longestLostRun;     // network analysis
    char nackLog[kNetATERecvTextBytes];       // NACK ranges sent; cleared when read
    char packetList[kNetATERecvTextBytes];    // left as the caller prepared it
    char failedFrames[kNetATERecvTextBytes];  // lost sequence numbers of built frames; cleared when read
    uint32_t failedFrameCount;
    char timedOutPackets[kNetATERecvTextBytes];  // cleared when read
    char keyFrames[kNetATERecvTextBytes];        // key frames handed out; cleared when read
    uint32_t jbBufferedMs;
    uint32_t jbRecvFrameRate;
    uint32_t jbRenderFrameRate;
};
// 0; 1 null; 2 inactive context. The texts of *out other than the packet
// list are overwritten.
int32_t NetATE_GetRecvNetChrStatus(NetATERecvContext *ctx, NetATERecvNetChrStatus *out);

// The report-block values kept from the peer's RTCP for the receive
// information query: a block is kept when its extended highest sequence
// number is non-zero and more than 49 above the last kept one. Called by
// the RTCP intake under the receive lock, which the query takes too.
void NetATE_RecvKeepReportBlock(NetATERecvContext *ctx, const NetATERtcpInfo &info);
// Copies the kept values. 0; 1 null.
int32_t NetATE_GetRecvInfo(NetATERecvContext *ctx, NetATERecvInfo *out);

// Loss percentage of an 8-bit RTCP loss fraction, rounded up.
int32_t NetATE_LossPercent(uint8_t fraction);

// The process-wide clock every context follows.
uint32_t NetATE_RecvNow(const NetATERecvContext *ctx);

}  // namespace vme_v_netate

#endif
