// The channels' network-adaptation adapter over the engine's own send and
// receive contexts (video_engine/netate): each call casts the channel's
// context to its kind and forwards to the matching VME_V_NetATE_* function,
// translating the channel's records, frame information and notification
// objects. The contexts are made with VME_V_NetATE_Adapt_Create; the send
// and receive kinds must be passed to the calls of their side.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_NETATE_CONTEXT_ADAPTER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_NETATE_CONTEXT_ADAPTER_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

#include "video_engine/channel/netate_adapter.h"
#include "video_engine/netate/netate_context_params.h"

namespace vme_engine {

// The channel's send record as the context's parameter record and back
// (fields the other side does not have are zero, or left as they were).
vme_v_netate::VME_V_NETATE_SEND_PARAMS_STRU NetATEContextSendParams(const NetATESendParam &params);
void NetATEChannelSendParams(const vme_v_netate::VME_V_NETATE_SEND_PARAMS_STRU &in, NetATESendParam &out);
vme_v_netate::VME_V_NETATE_RECV_PARAMS_STRU NetATEContextRecvParams(const NetATERecvParam &params);
NetATERecvParam NetATEChannelRecvParams(const vme_v_netate::VME_V_NETATE_RECV_PARAMS_STRU &params);

class NetATEContextAdapter final : public NetATEAdapter {
public:
    NetATEContextAdapter();
    ~NetATEContextAdapter() override;
    NetATEContextAdapter(const NetATEContextAdapter &) = delete;
    NetATEContextAdapter &operator=(const NetATEContextAdapter &) = delete;

    // Drops what the adapter keeps for a context (its notification bridges);
    // called before the context is destroyed.
    void ForgetContext(void *context);

    // Contexts made with VME_V_NetATE_Adapt_Create; a receive context's
    // owner operations are reached through the adapter until it is destroyed.
    int32_t AdaptCreate(void *owner, void *&context, CriticalSectionWrapper *&lock, int32_t kind,
                        const NetATEAdapterCallbacks &callbacks, int32_t dataType) override;
    int32_t AdaptDestroy(void *context, CriticalSectionWrapper *lock, int32_t kind) override;
    int32_t ConnectEncDecChannel(void *sendContext, void *recvContext) override;
    int32_t SendDisconnect(void *sendContext) override;
    int32_t RecvDisconnect(void *recvContext) override;

    // Send context.
    int32_t SendIsActive(void *context) override;
    // The context's channel data type: 1 RTP only, 2 RTCP only, else both.
    int32_t GetVersion(void *context) override;
    int32_t Send_GetRTP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length) override;
    void Send_WaitForWork(void *context, uint32_t maxMs) override;
    void Send_Wake(void *context) override;
    // A datagram larger than capacity is consumed and dropped.
    int32_t Send_GetRTCP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length) override;
    int32_t SetSendState(void *context, int32_t on) override;
    int32_t SetWIFIInfo(void *context, int32_t rssi, int32_t linkSpeed, int32_t frequency, const char *bssid) override;
    int32_t SetAssignedTMMBR(void *context, uint32_t rate) override;
    int32_t GetAssignedTMMBR(void *context, uint32_t &rate) override;
    int32_t UpdateSendTransportState(void *context, uint32_t value) override;
    int32_t GetSendParams(void *context, NetATESendParam &params) override;
    int32_t SetSendParams(void *context, const NetATESendParam &params) override;
    int32_t SetBitrateRange(void *context, uint32_t maximum, uint32_t minimum) override;
    int32_t EnableRTCP(void *context, int32_t enable) override;
    int32_t SetSTGConnectModeParam(void *context, int32_t first, int32_t second) override;
    int32_t SetOverAdjRate(void *context, uint32_t rate) override;
    int32_t SetFlowCtrlBitrate(void *context, uint32_t rate) override;
    int32_t SenderTmmbrCallback(void *context, void *handle, uint64_t userId, NetATETmmbrFunction function) override;
    int32_t SetSendNetChrParams(void *context, uint32_t intervalMs) override;
    int32_t SetSendRtpSeq(void *context, uint16_t sequence) override;
    int32_t SetRtpExtHeader(void *context, int32_t value) override;
    int32_t SetFirRespondInterval(void *context, uint32_t intervalMs) override;
    int32_t SetRTPExtHeadStreamID(void *context, int32_t kind, int32_t id, uint64_t streamId) override;
    // Kind 101: the hybrid-ARQ element (send time and byte count) id.
    int32_t SetRTPExtHeadHARQID(void *context, int32_t kind, int32_t id) override;
    int32_t SetRTCPCName(void *context, const char *name) override;
    // The mark is the bytes the socket still holds (0 before each frame).
    int32_t SetSendFrameMark(void *context, int32_t mark) override;
    int32_t Send_PutFrame(void *context, const uint8_t *payload, uint32_t length, const NetATEFrameInfo &info,
                          uint32_t encoderFlag, int32_t *dropNext) override;
    int32_t UpdateQmStatistics(void *context, uint32_t motion) override;
    int32_t WhetherDropNextFrame(void *context, int32_t &dropNext) override;
    int32_t DropFramebyBitRateDataConf(void *context, int64_t nowMs, int64_t intervalMs) override;
    int32_t SetDivideParam(void *context, int32_t enable16BitCrop) override;

    // Receive context.
    int32_t RecvIsActive(void *context) override;
    int32_t GetCodecTypeFromPT(void *context, uint8_t payloadType) override;
    int32_t GetRecvParams(void *context, NetATERecvParam &params) override;
    int32_t SetRecvParams(void *context, const NetATERecvParam &params) override;
    int32_t Recv_PutRTP(void *context, const uint8_t *packet, uint32_t length, int64_t arrivalMs) override;
    int32_t Recv_PutRTCP(void *context, const uint8_t *packet, int32_t &length) override;
    int32_t RecvReset(void *context) override;
    int32_t Recv_ForceFir(void *context, int32_t value) override;
    int32_t RecvStreamIdChangeCallback(void *context, void *userData, NetATEStreamIdChangeFunction function) override;
    int32_t RegisterIDRRequestRec(void *context, NetATEIDRReqReceive *object) override;
    int32_t RegisterJBIsFull(void *context, NetATEJBIsFull *object) override;
    int32_t SetSTGParam(void *context, uint32_t value) override;
    int32_t SetJBParam(void *context, uint32_t first, uint32_t second) override;
    int32_t SetNetATEStreamID(void *context, uint64_t streamId) override;
    int32_t RecvTmmbrCallback(void *context, void *handle, uint64_t userId, NetATETmmbrFunction function) override;
    int32_t SetRecvNetChrParams(void *context, uint32_t intervalMs) override;
    int32_t SetRecvCVOID(void *context, int32_t id) override;
    int32_t SetRecvTMMBR(void *context, int32_t type, uint32_t bitrate) override;
    int32_t SetInitFirSeq(void *context, uint8_t sequence) override;
    int32_t SetRecvRTPExtHeadHARQID(void *context, int32_t kind, int32_t id) override;
    int32_t SetRecvRTPExtHeadStreamID(void *context, int32_t kind, int32_t id) override;
    // Values: cumulative lost, extended highest sequence number, jitter,
    // RTT; the 16-bit values the last RTT and the delay variation, the 8-bit
    // ones the fraction lost and its percentage.
    int32_t GetRecvInfo(void *context, NetATERecvInfo &info) override;
    // Values: packet rate, sent bit rate (kbit/s), send frame rate, the
    // frames' input bit rate (kbit/s); the rate field is the red rate.
    int32_t GetSendNetStatus(void *context, int32_t type, NetATEStatusRecord &record) override;
    // Size and frame rate selected, first sequence number, red rates (current,
    // average, maximum as key, reference and non-reference), frame intake
    // times as the channel delays, frames and bytes put, bytes sent, the send
    // rate as the estimate, the encoder rate as the available one, resent
    // bytes and packets, FEC packets, the intake frame rate and the key-frame,
    // received-NACK and resent texts; other fields are left as they were.
    int32_t GetChrSndRTPRTCPStatistics(void *context, ChrSndRtpRtcpStatistics &record) override;
    // Values: loss rate, RTT, jitter, receive bit rate; the rate field is
    // left as it was.
    int32_t GetRecvNetStatus(void *context, int32_t type, NetATEStatusRecord &record) override;
    // Jitter, RTT, payload-type mismatches, bytes dropped by re-initialised
    // jitter buffers, FIRs received, FEC recovery times as the channel
    // decode delays and its slow recoveries as the over-time count, FEC
    // bytes, frames and key frames out, the longest loss run, buffered time
    // and receive frame rate; the texts after the receiver's gap log: NACKs
    // sent, the packet list, failed frames (and their count), timed-out
    // packets, key frames.
    int32_t GetRecvNetChrStatus(void *context, ChrRcvRtpRtcpStatistics &record) override;

    struct Bridges;

private:
    Bridges &BridgesOf(void *context);

    std::mutex mutex_;
    std::map<void *, std::unique_ptr<Bridges>> bridges_;
    // Receive context to its owner.
    std::map<void *, void *> owners_;
};

}  // namespace vme_engine

#endif
