// What the channels use of the network adaptation engine: the adapter calls
// on a send or receive context. The engine's own adapter installs itself
// through SetNetATEAdapter; until one is installed every call answers 1 (no
// adapter) and does nothing, as a call on a null context does.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_NETATE_ADAPTER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_NETATE_ADAPTER_H

#include <stdint.h>

#include "video_engine/channel/vie_channel_encoder.h"
#include "video_engine/common/vie_chr_records.h"
#include "video_engine/common/vie_records.h"

namespace vme_engine {

class CriticalSectionWrapper;

// Context kinds of AdaptCreate and AdaptDestroy.
constexpr int32_t kNetATESendContext = 0;
constexpr int32_t kNetATERecvContext = 1;

// What a context is created with: three operations of the owning channel
// (a receive context calls them with its owner), the engine clock in
// milliseconds, the engine trace and a spare entry. A send context uses
// only the clock and the trace.
struct NetATEAdapterCallbacks {
    int32_t (*getEncoderSettings)(void *channel, NetATEEncoderSettings &settings);
    int32_t (*setSendCodec)(void *channel, const NetATEEncoderSettings &settings, uint32_t packetRate);
    int32_t (*requestKeyFrame)(void *channel);
    uint32_t (*clockMs)();
    void (*trace)(const char *file, int line, const char *function, int kind, int levelByte, int id,
                  const char *format, ...);
    int32_t (*spare)();
};

// Called by the receive side when the stream id of the received stream
// changes: (user data, message, stream id, record with the new u64 id).
typedef void (*NetATEStreamIdChangeFunction)(void *userData, int32_t message, uint64_t streamId, void *record);
// TMMBR notifications: (user id, rate).
typedef void (*NetATETmmbrFunction)(uint64_t userId, uint32_t rate);

// Objects the receive context calls: an IDR request arrived, the jitter
// buffer is full or was re-initialised.
class NetATEIDRReqReceive {
public:
    virtual int32_t IDRRequestReceive() = 0;
    virtual ~NetATEIDRReqReceive() = default;
};
class NetATEJBIsFull {
public:
    virtual int32_t JBIsFull(int32_t value) = 0;
    virtual ~NetATEJBIsFull() = default;
};

// Four values and a floating one of a status query.
struct NetATEStatusRecord {
    uint32_t values[4];
    float rate;
};

// The receive information of a context.
struct NetATERecvInfo {
    uint16_t value0;
    uint32_t values[4];
    uint8_t value5;
    uint16_t value6;
    uint8_t value7;
};

// One encoded frame handed to a send context.
struct NetATEFrameInfo {
    uint32_t frameType;  // NetATE frame type (NetATEFrameTypeOf)
    uint32_t timeStamp;  // RTP timestamp
    uint32_t width;
    uint32_t height;
    uint16_t rotation;
    uint8_t extFlag1;
    uint8_t sendFlag;
};

class NetATEAdapter {
public:
    virtual ~NetATEAdapter() = default;

    // Life of a context. AdaptCreate answers 0 with the context and its lock
    // handed out; -1 with nothing handed out; any other value with both
    // handed out, for the caller to destroy. Without an adapter nothing can
    // be created (-1).
    virtual int32_t AdaptCreate(void *owner, void *&context, CriticalSectionWrapper *&lock, int32_t kind,
                                const NetATEAdapterCallbacks &callbacks, int32_t dataType);
    // 1 when either pointer is null; otherwise the context and its lock are
    // gone (0).
    virtual int32_t AdaptDestroy(void *context, CriticalSectionWrapper *lock, int32_t kind);
    // Links a send and a receive context both ways (feedback of a two-way
    // call), and clears each side's link.
    virtual int32_t ConnectEncDecChannel(void *sendContext, void *recvContext);
    virtual int32_t SendDisconnect(void *sendContext);
    virtual int32_t RecvDisconnect(void *recvContext);

    // Send context.
    virtual int32_t SendIsActive(void *context);
    virtual int32_t GetVersion(void *context);
    virtual int32_t SetSendState(void *context, int32_t on);
    // The next queued packet into buffer (capacity bytes); length 0 when none.
    virtual int32_t Send_GetRTP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length);
    virtual int32_t Send_GetRTCP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length);
    // The sending thread's rest after a step that sent nothing: at most
    // maxMs, until work is handed to the context (or Send_Wake) or the
    // context's next due time. An adapter that cannot wait on its context
    // rests the thread's fixed 5 ms.
    virtual void Send_WaitForWork(void *context, uint32_t maxMs);
    // Ends that rest (the thread is being stopped); nothing by default.
    virtual void Send_Wake(void *context);
    virtual int32_t UpdateSendTransportState(void *context, uint32_t value);
    virtual int32_t GetSendParams(void *context, NetATESendParam &params);
    virtual int32_t SetSendParams(void *context, const NetATESendParam &params);
    virtual int32_t SetBitrateRange(void *context, uint32_t maximum, uint32_t minimum);
    virtual int32_t EnableRTCP(void *context, int32_t enable);
    virtual int32_t SetSTGConnectModeParam(void *context, int32_t first, int32_t second);
    virtual int32_t SetOverAdjRate(void *context, uint32_t rate);
    virtual int32_t SetFlowCtrlBitrate(void *context, uint32_t rate);
    virtual int32_t SetWIFIInfo(void *context, int32_t rssi, int32_t linkSpeed, int32_t frequency, const char *bssid);
    virtual int32_t SetAssignedTMMBR(void *context, uint32_t rate);
    virtual int32_t GetAssignedTMMBR(void *context, uint32_t &rate);
    virtual int32_t SenderTmmbrCallback(void *context, void *handle, uint64_t userId, NetATETmmbrFunction function);
    virtual int32_t SetSendNetChrParams(void *context, uint32_t intervalMs);
    virtual int32_t SetRTPExtHeadHARQID(void *context, int32_t kind, int32_t id);
    virtual int32_t SetSendRtpSeq(void *context, uint16_t sequence);
    virtual int32_t SetRtpExtHeader(void *context, int32_t value);
    virtual int32_t SetFirRespondInterval(void *context, uint32_t intervalMs);
    virtual int32_t SetRTPExtHeadStreamID(void *context, int32_t kind, int32_t id, uint64_t streamId);
    virtual int32_t SetRTCPCName(void *context, const char *name);
    virtual int32_t GetSendNetStatus(void *context, int32_t type, NetATEStatusRecord &record);
    // The send context's CHR figures in the channel's send CHR record; the
    // three sequence texts are emptied in the context by the copy.
    virtual int32_t GetChrSndRTPRTCPStatistics(void *context, ChrSndRtpRtcpStatistics &record);
    // Encoder side of a send context: the per-frame send mark, one encoded
    // frame (dropNext: set non-zero when the encoder is to drop frames) and
    // the motion level of the quality-mode statistics.
    virtual int32_t SetSendFrameMark(void *context, int32_t mark);
    virtual int32_t Send_PutFrame(void *context, const uint8_t *payload, uint32_t length,
                                  const NetATEFrameInfo &info, uint32_t encoderFlag, int32_t *dropNext);
    virtual int32_t UpdateQmStatistics(void *context, uint32_t motion);
    virtual int32_t WhetherDropNextFrame(void *context, int32_t &dropNext);
    virtual int32_t DropFramebyBitRateDataConf(void *context, int64_t nowMs, int64_t intervalMs);
    virtual int32_t SetDivideParam(void *context, int32_t enable16BitCrop);

    // Receive context.
    virtual int32_t RecvIsActive(void *context);
    virtual int32_t GetCodecTypeFromPT(void *context, uint8_t payloadType);
    virtual int32_t GetRecvParams(void *context, NetATERecvParam &params);
    virtual int32_t SetRecvParams(void *context, const NetATERecvParam &params);
    virtual int32_t Recv_PutRTP(void *context, const uint8_t *packet, uint32_t length, int64_t arrivalMs);
    virtual int32_t Recv_PutRTCP(void *context, const uint8_t *packet, int32_t &length);
    virtual int32_t RecvReset(void *context);
    virtual int32_t Recv_ForceFir(void *context, int32_t value);
    virtual int32_t RecvStreamIdChangeCallback(void *context, void *userData, NetATEStreamIdChangeFunction function);
    virtual int32_t RegisterIDRRequestRec(void *context, NetATEIDRReqReceive *object);
    virtual int32_t RegisterJBIsFull(void *context, NetATEJBIsFull *object);
    virtual int32_t SetSTGParam(void *context, uint32_t value);
    virtual int32_t SetJBParam(void *context, uint32_t first, uint32_t second);
    virtual int32_t SetNetATEStreamID(void *context, uint64_t streamId);
    virtual int32_t RecvTmmbrCallback(void *context, void *handle, uint64_t userId, NetATETmmbrFunction function);
    virtual int32_t SetRecvNetChrParams(void *context, uint32_t intervalMs);
    virtual int32_t SetRecvRTPExtHeadHARQID(void *context, int32_t kind, int32_t id);
    virtual int32_t SetRecvCVOID(void *context, int32_t id);
    // The engine-assigned TMMBR: type (102) and bitrate (kbit/s).
    virtual int32_t SetRecvTMMBR(void *context, int32_t type, uint32_t bitrate);
    virtual int32_t SetInitFirSeq(void *context, uint8_t sequence);
    virtual int32_t SetRecvRTPExtHeadStreamID(void *context, int32_t kind, int32_t id);
    virtual int32_t GetRecvInfo(void *context, NetATERecvInfo &info);
    virtual int32_t GetRecvNetStatus(void *context, int32_t type, NetATEStatusRecord &record);
    // The receive context's quality-log figures and texts into the fields of
    // the channel's receive record that the receiver does not fill.
    virtual int32_t GetRecvNetChrStatus(void *context, ChrRcvRtpRtcpStatistics &record);
};

// The installed adapter (the answering-1 default when none is). The pointer
// is kept, not owned; install before channels run and keep it alive.
NetATEAdapter &NetATE();
void SetNetATEAdapter(NetATEAdapter *adapter);
// Installs the adapter only where none is installed; true when it did.
bool SetNetATEAdapterIfUnset(NetATEAdapter *adapter);

}  // namespace vme_engine

#endif
