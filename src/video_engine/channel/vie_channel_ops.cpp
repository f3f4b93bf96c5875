// The channel's codec, hook, notification and network adaptation
// operations: most forward to the coding module or to the network
// adaptation context of the channel's direction.
#include <string.h>

#include "support/securec.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

constexpr int32_t kRefusedCodecA = 21;
constexpr int32_t kRefusedCodecB = 22;

}  // namespace

int32_t ViEChannel::SetSendCodec(const VideoCodec &codec, int32_t unused, int32_t bandwidth)
{
    (void)unused;
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "codecType: %d", static_cast<int>(codec.codecType));
    if (codec.codecType == kRefusedCodecA || codec.codecType == kRefusedCodecB) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "codecType: %d is not a valid send codec.",
                  static_cast<int>(codec.codecType));
        return -1;
    }
    if (sendNetATE_ != nullptr) {
        NetATESendParam params{};
        (void)NetATE().GetSendParams(sendNetATE_, params);
        params.startBitrate = codec.startBitrate;
        params.arsMaxBitrate = codec.maxBitrate;
        params.arsMinBitrate = codec.minBitrate;
        (void)NetATE().SetSendParams(sendNetATE_, params);
    }
    sendMinBitrate_ = codec.minBitrate;
    sendMaxBitrate_ = codec.maxBitrate;
    sendRateBps_ = codec.startBitrate * 1000;
    if (bandwidth != 0) {
        sender_->SetBandWidthParams(sendRateBps_ / 2, bandwidth);
    }
    sender_->SetTargetByterate(sendRateBps_ / 8, 0, 0);
    return 0;
}

int32_t ViEChannel::SetReceiveCodec(const VideoCodec &codec)
{
    maxDecoderWidth_ = codec.width;
    maxDecoderHeight_ = codec.height;
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetMaxDecoderSize w:%u h:%u", codec.width, codec.height);
    if (codec.codecType == kRefusedCodecA || codec.codecType == kRefusedCodecB) {
        return 0;
    }
    if (vcm_->RegisterReceiveCodec(codec, static_cast<int32_t>(numberOfCores_), false) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not register decoder");
        return -1;
    }
    return 0;
}

int32_t ViEChannel::GetDecFrameRate(int32_t kind, uint32_t &rate)
{
    return vcm_->DecodedFrameRate(kind, rate);
}

int32_t ViEChannel::GetVideoProfile(int32_t &profile)
{
    return vcm_->VideoProfile(profile);
}

int32_t ViEChannel::SetNACKStatus(int32_t enable)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "(enable: %d)", enable);
    const int32_t result = vcm_->SetVideoProtection(0, enable != 0);
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not set VCM NACK protection: %d", result);
        return -1;
    }
    (void)sender_->SetNackStatus();
    return 0;
}

int32_t ViEChannel::SetFECStatus(int32_t enable)
{
    // FEC on turns NACK protection off; a refusal of that is passed on.
    if (enable != 0) {
        return SetNACKStatus(0);
    }
    return 0;
}

int32_t ViEChannel::SetCaculateFreezeTimeFlag(int32_t flag)
{
    return vcm_->SetCaculateFreezeTimeFlag(flag);
}

int32_t ViEChannel::SetEnableDering(int32_t enable)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetEnableDering %d", enable);
    return 0;
}

int32_t ViEChannel::GetCurEncInfo(int32_t type, uint32_t &value)
{
    (void)type;
    value = 0;
    return 0;
}

int32_t ViEChannel::ForceIdrRequest()
{
    return vcm_->ForceIdrRequest();
}

int32_t ViEChannel::StopRecord()
{
    return vcm_->SetRecordState(3);
}

int32_t ViEChannel::SetNativeWindow(void *window, int32_t type)
{
    return vcm_->StoreNativeWindow(window, type);
}

int32_t ViEChannel::SetDisplayOrientation(int32_t value)
{
    return vcm_->SetDisplayOrientation(value);
}

int32_t ViEChannel::SetDisplayMode(int32_t value)
{
    return vcm_->SetDisplayMode(value);
}

int32_t ViEChannel::MirrorRenderStream(int32_t xAxis, int32_t yAxis)
{
    return vcm_->SetMirror(xAxis, yAxis);
}

int32_t ViEChannel::RegisterSendEncoder(ViEChannelEncoder *encoder)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "RegisterSendEncoder 0x%p", static_cast<void *>(encoder));
    CriticalSectionScope scope(encoderCrit_.get());
    encoder_ = encoder;
    return 0;
}

// Hooks: each setter takes the lock its user holds while calling it.
#define CHANNEL_HOOK_SETTER(Name, member, value)          \
    int32_t ViEChannel::Name                              \
    {                                                     \
        CriticalSectionScope scope(callbackCrit_.get()); \
        member = value;                                   \
        return 0;                                         \
    }

CHANNEL_HOOK_SETTER(RegisterGetBufPtrCallback(GetBufPtrCallback *callback), getBufPtr_, callback)
CHANNEL_HOOK_SETTER(DeRegisterGetBufPtrCallback(), getBufPtr_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedDataHook(DataHook *hook), decodedDataHook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedDataHook(), decodedDataHook_, nullptr)
CHANNEL_HOOK_SETTER(SetDecOutPreRecord(DataHook *writer), decodedDataHook_, writer)
CHANNEL_HOOK_SETTER(RegisterDecodedDataI420Hook(DataHook *hook), decodedI420Hook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedDataI420Hook(), decodedI420Hook_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedDataRgbaHook(DataHook *hook), rgbaHook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedDataRgbaHook(), rgbaHook_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedDataBgraHook(DataHook *hook), bgraHook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedDataBgraHook(), bgraHook_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedRGBDataHook(DataHook *hook), rgbHook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedRGBDataHook(), rgbHook_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedYUY2DataHook(DataHook *hook), yuy2Hook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedYUY2DataHook(), yuy2Hook_, nullptr)
CHANNEL_HOOK_SETTER(RegisterDecodedGLESTextureHook(DataHook *hook), glesHook_, hook)
CHANNEL_HOOK_SETTER(DeregisterDecodedGLESTextureHook(), glesHook_, nullptr)

#undef CHANNEL_HOOK_SETTER

int32_t ViEChannel::RegisterSendDataHook(DataHook *hook)
{
    sender_->RegisterSendDataHook(hook);
    return 0;
}

int32_t ViEChannel::DeregisterSendDataHook()
{
    sender_->DeregisterSendDataHook();
    return 0;
}

int32_t ViEChannel::RegisterRecvDataHook(DataHook *hook)
{
    return receiver_->RegisterRecvDataHook(hook);
}

int32_t ViEChannel::DeregisterRecvDataHook()
{
    return receiver_->DeregisterRecvDataHook();
}

int32_t ViEChannel::SetSendPreRecord(DataHook *writer)
{
    sender_->SetSendPreRecord(writer);
    return 0;
}

int32_t ViEChannel::SetRecvPreRecord(DataHook *writer)
{
    return receiver_->SetRecvPreRecord(writer);
}

int32_t ViEChannel::SetDecInPreRecord(DataHook *writer)
{
    return vcm_->SetDecInPreRecord(writer);
}

int32_t ViEChannel::RegisterDecoderFreeze(ViEDecoderFreeze *observer)
{
    return vcm_->RegisterDecoderFreeze(observer);
}

int32_t ViEChannel::DeregisterDecoderFreeze()
{
    (void)vcm_->RegisterDecoderFreeze(nullptr);
    return 0;
}

int32_t ViEChannel::RegisterDecoderPtChg(ViEDecoderPTChange *observer)
{
    return vcm_->RegisterDecoderPtChange(observer);
}

int32_t ViEChannel::DeregisterDecoderPtChg()
{
    return vcm_->RegisterDecoderPtChange(nullptr);
}

// Network adaptation context hand-over.
int32_t ViEChannel::SendData(FrameType, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *, uint16_t,
                             uint8_t, uint8_t, uint32_t, uint32_t, const void *, int32_t *, uint32_t, uint32_t,
                             uint32_t)
{
    return 0;
}

void ViEChannel::SetSendNetATE(void *context, CriticalSectionWrapper *lock)
{
    sendNetATE_ = context;
    sendNetATELock_ = lock;
    if (sender_ != nullptr) {
        sender_->SetSendNetATE(context, lock);
    }
}

void ViEChannel::SetRecvNetATE(void *context, CriticalSectionWrapper *lock)
{
    recvNetATE_ = context;
    recvNetATELock_ = lock;
    if (receiver_ != nullptr) {
        receiver_->SetNetATE(context, lock);
    }
    if (vcm_ != nullptr) {
        (void)vcm_->SetNetATERecv(context, lock);
    }
}

int32_t ViEChannel::RegisterCodingModuleUser(void *user)
{
    return vcm_ != nullptr ? vcm_->SetCodecDatabaseParam(user) : -1;
}

void ViEChannel::GetSendNetATE(void *&context, CriticalSectionWrapper *&lock)
{
    context = sendNetATE_;
    lock = sendNetATELock_;
}

void ViEChannel::GetRecvNetATE(void *&context, CriticalSectionWrapper *&lock)
{
    context = recvNetATE_;
    lock = recvNetATELock_;
}

// Forwards: (context, adapter call, result without a context).
#define SEND_FORWARD(call, missing)   \
    if (sendNetATE_ == nullptr) {     \
        return missing;               \
    }                                 \
    return NetATE().call
#define RECV_FORWARD(call, missing)   \
    if (recvNetATE_ == nullptr) {     \
        return missing;               \
    }                                 \
    return NetATE().call

int32_t ViEChannel::SetSTGConnectModeParam(int32_t first, int32_t second)
{
    SEND_FORWARD(SetSTGConnectModeParam(sendNetATE_, first, second), -1);
}

int32_t ViEChannel::EnableRTCP(int32_t enable)
{
    if (sendNetATE_ == nullptr) {
        return -1;
    }
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "[OPS]enable rtcp:%d", enable);
    return NetATE().EnableRTCP(sendNetATE_, enable);
}

int32_t ViEChannel::SetNetATESendBitrateRange(uint32_t maximum, uint32_t minimum)
{
    SEND_FORWARD(SetBitrateRange(sendNetATE_, maximum, minimum), 0);
}

int32_t ViEChannel::SetOverAdjRate(uint32_t rate)
{
    SEND_FORWARD(SetOverAdjRate(sendNetATE_, rate), 0);
}

int32_t ViEChannel::SetNetATEFlowCtrlBitrate(uint32_t rate)
{
    SEND_FORWARD(SetFlowCtrlBitrate(sendNetATE_, rate), 0);
}

int32_t ViEChannel::SetNetATEWIFIInfo(int32_t rssi, int32_t linkSpeed, int32_t frequency, const char *bssid)
{
    SEND_FORWARD(SetWIFIInfo(sendNetATE_, rssi, linkSpeed, frequency, bssid), 0);
}

int32_t ViEChannel::SetAssignedTMMBR(uint32_t rate)
{
    SEND_FORWARD(SetAssignedTMMBR(sendNetATE_, rate), -1);
}

int32_t ViEChannel::GetAssignedTMMBR(uint32_t &rate)
{
    SEND_FORWARD(GetAssignedTMMBR(sendNetATE_, rate), -1);
}

int32_t ViEChannel::RecvTmmbrCallback(void *handle, uint64_t userId, NetATETmmbrFunction function)
{
    RECV_FORWARD(RecvTmmbrCallback(recvNetATE_, handle, userId, function), -1);
}

int32_t ViEChannel::SenderTmmbrCallback(void *handle, uint64_t userId, NetATETmmbrFunction function)
{
    SEND_FORWARD(SenderTmmbrCallback(sendNetATE_, handle, userId, function), -1);
}

int32_t ViEChannel::SetNetATESendParam(const NetATESendParam &params)
{
    SEND_FORWARD(SetSendParams(sendNetATE_, params), 0);
}

int32_t ViEChannel::GetNetATESendParam(NetATESendParam &params)
{
    SEND_FORWARD(GetSendParams(sendNetATE_, params), 0);
}

int32_t ViEChannel::SetNetATERecvParam(const NetATERecvParam &params)
{
    RECV_FORWARD(SetRecvParams(recvNetATE_, params), 0);
}

int32_t ViEChannel::GetNetATERecvParam(NetATERecvParam &params)
{
    RECV_FORWARD(GetRecvParams(recvNetATE_, params), 0);
}

int32_t ViEChannel::SetRecvNetChrParams(uint32_t intervalMs)
{
    RECV_FORWARD(SetRecvNetChrParams(recvNetATE_, intervalMs), 0);
}

int32_t ViEChannel::SetSendNetChrParams(uint32_t intervalMs)
{
    SEND_FORWARD(SetSendNetChrParams(sendNetATE_, intervalMs), 0);
}

int32_t ViEChannel::SetNetATERTPExtHeadHARQID(int32_t kind, int32_t id)
{
    SEND_FORWARD(SetRTPExtHeadHARQID(sendNetATE_, kind, id), 0);
}

int32_t ViEChannel::SetNETATERecvRTPExtHeadHARQID(int32_t kind, int32_t id)
{
    RECV_FORWARD(SetRecvRTPExtHeadHARQID(recvNetATE_, kind, id), 0);
}

int32_t ViEChannel::SetNetATESendRtpSeq(uint16_t sequence)
{
    SEND_FORWARD(SetSendRtpSeq(sendNetATE_, sequence), 0);
}

int32_t ViEChannel::SetNetATERecvCVOID(int32_t id)
{
    RECV_FORWARD(SetRecvCVOID(recvNetATE_, id), 0);
}

int32_t ViEChannel::SetNetATERtpExtHeader(int32_t value)
{
    SEND_FORWARD(SetRtpExtHeader(sendNetATE_, value), 0);
}

int32_t ViEChannel::SetNetATEFirRespondInterval(uint32_t intervalMs)
{
    SEND_FORWARD(SetFirRespondInterval(sendNetATE_, intervalMs), 0);
}

int32_t ViEChannel::SetNETATERecvTMMBR(int32_t kind, uint32_t bitrate)
{
    RECV_FORWARD(SetRecvTMMBR(recvNetATE_, kind, bitrate), 0);
}

int32_t ViEChannel::SetNetATERTPExtHeadStreamID(int32_t kind, int32_t id, uint64_t streamId)
{
    SEND_FORWARD(SetRTPExtHeadStreamID(sendNetATE_, kind, id, streamId), 0);
}

int32_t ViEChannel::SetInitFirSeq(uint8_t sequence)
{
    RECV_FORWARD(SetInitFirSeq(recvNetATE_, sequence), 0);
}

int32_t ViEChannel::SetNETATERecvRTPExtHeadStreamID(int32_t kind, int32_t id)
{
    RECV_FORWARD(SetRecvRTPExtHeadStreamID(recvNetATE_, kind, id), 0);
}

int32_t ViEChannel::SetRTCPCName(const char *name)
{
    if (sendNetATE_ != nullptr) {
        (void)NetATE().SetRTCPCName(sendNetATE_, name);
    }
    return 0;
}

int32_t ViEChannel::SetSTGParam(uint32_t value)
{
    if (recvNetATE_ == nullptr || NetATE().SetSTGParam(recvNetATE_, value) != 0) {
        return -1;
    }
    return 0;
}

int32_t ViEChannel::SetJBParam(uint32_t first, uint32_t second)
{
    if (recvNetATE_ == nullptr || NetATE().SetJBParam(recvNetATE_, first, second) != 0) {
        return -1;
    }
    return 0;
}

int32_t ViEChannel::GetRecvInfo(NetATERecvInfo &info)
{
    if (recvNetATE_ != nullptr && NetATE().RecvIsActive(recvNetATE_) != 0) {
        (void)NetATE().GetRecvInfo(recvNetATE_, info);
    }
    return 0;
}

int32_t ViEChannel::GetSendNetStatus(int32_t type, NetATEStatusRecord &record)
{
    if (sendNetATE_ != nullptr && NetATE().SendIsActive(sendNetATE_) == 1) {
        (void)NetATE().GetSendNetStatus(sendNetATE_, type, record);
    }
    return 0;
}

int32_t ViEChannel::GetChrSndRTPRTCPStatistics(ChrSndRtpRtcpStatistics &record)
{
    if (sendNetATE_ == nullptr || NetATE().SendIsActive(sendNetATE_) != 1) {
        return 0;
    }
    (void)NetATE().GetChrSndRTPRTCPStatistics(sendNetATE_, record);
    if (sender_ != nullptr) {
        record.packetsSent = sender_->GetSentPacketCount();
        record.sendPktOvertimeCnt = sender_->GetSendGapCount();
        record.afterSendFramesRate = sender_->GetSendFrameRate();
    }
    return 0;
}

int32_t ViEChannel::GetRecvNetStatus(int32_t type, NetATEStatusRecord &record)
{
    if (recvNetATE_ != nullptr && NetATE().RecvIsActive(recvNetATE_) != 0) {
        (void)NetATE().GetRecvNetStatus(recvNetATE_, type, record);
    }
    return 0;
}

#undef SEND_FORWARD
#undef RECV_FORWARD

int32_t ViEChannel::GetReceiverStatistics(ViEReceiverStatistics &statistics)
{
    memset(&statistics, 0, sizeof(statistics));
    return receiver_->GetChrVieRcvStatistics(&statistics);
}

uint64_t ViEChannel::GetSentPacketCount() const
{
    return sender_->GetSentPacketCount();
}

uint64_t ViEChannel::GetSendGapCount() const
{
    return sender_->GetSendGapCount();
}

uint32_t ViEChannel::GetSendFrameRate() const
{
    return sender_->GetSendFrameRate();
}

// Notification registrations.
int32_t ViEChannel::RegisterDecoderIDRReq(ViEDecoderIDRRequest *observer)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "&IDRRequest:0x%p", static_cast<void *>(observer));
    if (decoderIdrRequest_ == nullptr) {
        decoderIdrRequest_ = std::make_unique<DecoderIDRRequestImpl>(traceId_);
    }
    decoderIdrRequest_->SetObserver(observer);
    return vcm_->RegisterDecoderIDRRequest(decoderIdrRequest_.get());
}

int32_t ViEChannel::DeregisterDecoderIDRReq()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "DeregisterDecoderIDRReq");
    (void)vcm_->RegisterDecoderIDRRequest(nullptr);
    decoderIdrRequest_.reset();
    return 0;
}

IDRRequestReceiveImpl *ViEChannel::IDRRequestReceive()
{
    if (idrRequestReceive_ == nullptr) {
        idrRequestReceive_ = std::make_unique<IDRRequestReceiveImpl>(traceId_);
    }
    return idrRequestReceive_.get();
}

int32_t ViEChannel::RegisterIDRRequestRec(ViEIDRRequestReceive *observer)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "&RequestIDRReceive:0x%p", static_cast<void *>(observer));
    if (idrRequestReceive_ == nullptr) {
        idrRequestReceive_ = std::make_unique<IDRRequestReceiveImpl>(traceId_);
    }
    idrRequestReceive_->SetIDRRequestRec(observer);
    if (recvNetATE_ != nullptr) {
        (void)NetATE().RegisterIDRRequestRec(recvNetATE_, idrRequestReceive_.get());
    }
    return 0;
}

int32_t ViEChannel::RegisterJBIsFull(ViEJitterBufferIsFull *observer)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "&jitterBufferReinit:0x%p", static_cast<void *>(observer));
    if (jbIsFull_ == nullptr) {
        jbIsFull_ = std::make_unique<JBIsFullImpl>(traceId_);
    }
    jbIsFull_->SetJBIsFull(observer);
    if (recvNetATE_ != nullptr) {
        (void)NetATE().RegisterJBIsFull(recvNetATE_, jbIsFull_.get());
    }
    return 0;
}

int32_t ViEChannel::DeRegisterJBIsFull()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "DeRegisterJBIsFull");
    if (recvNetATE_ != nullptr) {
        (void)NetATE().RegisterJBIsFull(recvNetATE_, nullptr);
    }
    jbIsFull_.reset();
    return 0;
}

// Stream ids.
int32_t ViEChannel::SetStreamIDLastest(uint64_t streamId)
{
    if (recvNetATE_ == nullptr) {
        return -1;
    }
    {
        CriticalSectionScope scope(streamCrit_.get());
        if (streamId != streamIdLastest_) {
            streamIdLastest_ = streamId;
            streamIdReported_ = streamId;
        }
    }
    VME_TRACE(kTraceModule, kTraceDebug, traceId_, "[netate]set _streamIdLastest:%llu",
              static_cast<unsigned long long>(streamId));
    return NetATE().SetNetATEStreamID(recvNetATE_, streamId);
}

void ViEChannel::StreamIdChangeCallback(void *userData, int32_t message, uint64_t streamId, void *record)
{
    if (userData == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "RecvStreamIdChangeCB _curVieChannel is NULL!");
        return;
    }
    static_cast<ViEChannel *>(userData)->RecvStreamIdChangeCB(message, streamId, record);
}

void ViEChannel::RecvStreamIdChangeCB(int32_t message, uint64_t streamId, void *record)
{
    CriticalSectionScope scope(streamCrit_.get());
    if (record != nullptr) {
        memcpy(&streamIdLastest_, record, sizeof(streamIdLastest_));
    }
    VME_TRACE(kTraceModule, kTraceWarning, traceId_, "[NETATE]RecvStreamIdChange uiUserID(%lld) eMsg %d streamId:%lld",
              static_cast<long long>(streamIdChangeUser_), message, static_cast<long long>(streamId));
    if (streamIdChangeCallback_ != nullptr) {
        streamIdChangeCallback_(streamIdChangeUser_, message, record);
        VME_TRACE(kTraceModule, kTraceWarning, traceId_,
                  "[NETATE]CallBackStreamIdChange,uiUserID(%lld) eMsg %d streamId:%lld",
                  static_cast<long long>(streamIdChangeUser_), message, static_cast<long long>(streamId));
    }
}

int32_t ViEChannel::RecvStreamIdChangeCallback(uint64_t userId, ChannelMsgCallback callback)
{
    if (recvNetATE_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "RecvStreamIdChangeCallback _pRecvNetATE is NULL!");
        return -1;
    }
    CriticalSectionScope scope(streamCrit_.get());
    streamIdChangeCallback_ = callback;
    streamIdChangeUser_ = userId;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "RecvStreamIdChangeCallback registered succ, fxnCallback: %p!",
              reinterpret_cast<void *>(callback));
    return 0;
}

int32_t ViEChannel::RecvStreamChangeCallback(uint64_t userId, ChannelMsgCallback callback)
{
    CriticalSectionScope scope(streamCrit_.get());
    streamChangeCallback_ = callback;
    streamChangeUser_ = userId;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "RecvStreamChangeCallback registered, fxnCallback %p!",
              reinterpret_cast<void *>(callback));
    return 0;
}

int32_t ViEChannel::RecvDecoderFrameChgCallback(uint64_t userId, ChannelMsgCallback callback)
{
    if (vcm_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "RecvDecoderFrameChgCallback _vcm is invalid!");
        return -1;
    }
    CriticalSectionScope scope(streamCrit_.get());
    frameChangeCallback_ = callback;
    frameChangeUser_ = userId;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "RecvDecoderFrameChgCallback fxnCallback :%p !",
              reinterpret_cast<void *>(callback));
    return 0;
}

// Encoder operations for the network adaptation engine.
int32_t ViEChannel::GetEncoderSettingsCb(void *channel, NetATEEncoderSettings &settings)
{
    auto *self = static_cast<ViEChannel *>(channel);
    CriticalSectionScope scope(self->encoderCrit_.get());
    if (self->encoder_ == nullptr) {
        return -1;
    }
    VideoCodec codec{};
    if (self->encoder_->GetEncoder(codec) != 0) {
        return -1;
    }
    settings.bitrate = codec.startBitrate;
    settings.frameRate = codec.maxFramerate;
    settings.height = codec.height;
    settings.width = codec.width;
    return 0;
}

int32_t ViEChannel::SendKeyFrameCb(void *channel)
{
    auto *self = static_cast<ViEChannel *>(channel);
    CriticalSectionScope scope(self->encoderCrit_.get());
    return self->encoder_ != nullptr ? self->encoder_->SendKeyFrame() : -1;
}

int32_t ViEChannel::SetSendCodecCb(void *channel, const NetATEEncoderSettings &settings, uint32_t packetRate)
{
    auto *self = static_cast<ViEChannel *>(channel);
    VideoCodec codec{};
    if (strcpy_s(codec.plName, sizeof(codec.plName), "H264") != 0) {
        VME_TRACE(kTraceModule, kTraceError, self->traceId_, "[ERR] memcpy_s failed!");
        return -1;
    }
    codec.width = static_cast<uint16_t>(settings.width);
    codec.height = static_cast<uint16_t>(settings.height);
    codec.maxFramerate = static_cast<uint8_t>(settings.frameRate);
    codec.sendBitrate = settings.bitrate;
    CriticalSectionScope scope(self->encoderCrit_.get());
    return self->encoder_ != nullptr ? self->encoder_->SetEncoderCb(codec, packetRate) : -1;
}

}  // namespace vme_engine
