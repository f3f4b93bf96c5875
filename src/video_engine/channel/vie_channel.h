// One video channel of the engine: an encoder channel (sends what its
// encoder puts into the network adaptation send context) or a decoder
// channel (receives, decodes on "DecodingThread" and delivers on
// "DeliverToRender"). It owns its coding module, receiver, sender and UDP
// transport; decoded frames leave through the frame provider base or the
// decoded-data hooks.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_H

#include <srtp2/srtp.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/channel/channel_coding.h"
#include "video_engine/channel/netate_adapter.h"
#include "video_engine/channel/vie_channel_encoder.h"
#include "video_engine/channel/vie_channel_notify.h"
#include "video_engine/channel/vie_receiver.h"
#include "video_engine/channel/vie_sender.h"
#include "video_engine/coding/codec_frame_records.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_capture_frames.h"
#include "video_engine/common/vie_frame_provider_base.h"
#include "video_engine/common/vie_interfaces.h"
#include "video_engine/transport/udp_transport.h"

namespace vme_engine {

// Application message kinds the channel raises.
constexpr int32_t kMsgDecodeSizeChanged = 400;
constexpr int32_t kMsgRecvStreamChanged = 412;

// The record of messages 400 and 412.
struct ChannelStreamSizeRecord {
    uint64_t streamId;
    uint32_t width;
    uint32_t height;
};

class ViEChannel : public ChannelFrameTypeCallback,
                   public ChannelReceiveCallback,
                   public ViEFrameProviderBase,
                   public ChannelDecoderFrameChange {
public:
    // channelType: 0 encoder channel, 1 decoder channel; dataType: 0 RTP and
    // RTCP, 1 only RTP, 2 only RTCP (no decoding or delivery thread).
    ViEChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores, ProcessThread &moduleProcessThread,
               int32_t channelType, int32_t dataType);
    ~ViEChannel() override;

    virtual int32_t Init();

    // Frames from the coding module (decoding thread).
    int32_t FrameToRender(VideoFrame &frame) override;
    // A hardware decoder's texture: to the GLES texture hook when one is set
    // (nothing else happens), else kept as the pending texture, which the
    // delivery thread hands to the sinks before the pending I420 frame (a
    // newer texture replaces one still pending); 0.
    int32_t FrameToRender(const TextureFrame &frame);
    // A pixel-buffer picture: size and delay statistics, then to the sinks
    // on the calling thread; 0.
    int32_t PixelBufferFrameToRender(const PixelBufferFrame &frame);
    int32_t FrameTypeRequest(int32_t frameType) override;
    void DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) override;
    int FrameCallbackChanged() override { return -1; }

    int32_t StartDecodeThread();
    int32_t StopDecodeThread();
    int32_t IsDecodeThreadAlive();
    // Ends the thread that hands decoded pictures to the renderers (a
    // derived channel calls it first in its destructor: the thread calls
    // this object's virtual functions); later calls do nothing.
    void StopDeliverThread();
    virtual bool ChannelDecodeProcess();
    virtual bool DeliverFrameProcess();
    int32_t StartDecode();
    int32_t StopDecode();
    int32_t GetDecodedSize(int32_t mode, uint32_t &width, uint32_t &height);

    // Network, transport and SRTP.
    int32_t SetLocalReceiver(uint16_t rtpPort, uint16_t rtcpPort, const char *ip);
    int32_t GetLocalReceiver(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip);
    int32_t SetSendDestination(const char *ip, uint16_t reserved, uint16_t rtpPort, uint16_t rtcpPort,
                               uint16_t sourceRtpPort, uint16_t sourceRtcpPort);
    int32_t GetSourceInfo(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip);
    int32_t StartSocketReceive();
    int32_t StopSocketReceive();
    int32_t CloseDestSender();
    int32_t EnableIPv6();
    int32_t DisableIPv6();
    int32_t IsIPv6Enabled();
    int32_t SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char *ip, int32_t enable);
    int32_t GetSourceFilter(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip);
    int32_t SetToS(int32_t dscp, bool useSetSockOpt);
    int32_t GetToS(int32_t &dscp, bool &useSetSockOpt);
    void SetReceiveType(bool externalReceive) { externalReceive_ = externalReceive; }
    int32_t RegisterSendTransport(Transport *transport);
    int32_t DeregisterSendTransport();
    virtual int32_t StartSend(int32_t mode);
    virtual int32_t StopSend();
    virtual int32_t EnableNetATESend();
    virtual int32_t StopSending();
    int32_t StartReceive();
    int32_t StopReceive();
    int32_t Receiving();
    int32_t ReceivedRTPPacket(uint8_t *packet, int32_t length);
    int32_t ReceivedRTCPPacket(uint8_t *packet, int32_t length);
    int32_t EnableSRTP(int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength,
                       int32_t tagLength, const uint8_t *key, int32_t isRtp, int32_t isSender, int32_t allowRepeat,
                       uint32_t replayWindow);
    int32_t DisableSRTP(int32_t isRtp, int32_t isSender);
    int32_t EnableSRTPMKI(int32_t isRtp, uint32_t length, const uint8_t *mki, int32_t isSender);
    int32_t DisableSRTPMKI(int32_t isRtp, int32_t isSender);

    // Codec operations.
    virtual int32_t SetSendCodec(const VideoCodec &codec, int32_t unused, int32_t bandwidth);
    int32_t SetReceiveCodec(const VideoCodec &codec);
    int32_t GetDecFrameRate(int32_t kind, uint32_t &rate);
    // The channel's decoded frame rate (both frame-rate fields) and its
    // decode-to-render and delivery delays, then the coding module's figures.
    int32_t GetChrDecoderStatistics(ChrDecoderStatistics &record);
    // params: {decode over-time interval, decode-delay over-time interval};
    // null is refused with -1.
    int32_t SetChrDecoderParams(const uint32_t *params);
    int32_t GetVideoProfile(int32_t &profile);
    int32_t SetNACKStatus(int32_t enable);
    int32_t SetFECStatus(int32_t enable);
    int32_t SetCaculateFreezeTimeFlag(int32_t flag);
    int32_t SetEnableDering(int32_t enable);
    int32_t GetCurEncInfo(int32_t type, uint32_t &value);
    virtual int32_t ForceIdrRequest();
    int32_t StopRecord();
    int32_t SetNativeWindow(void *window, int32_t type);
    int32_t SetDisplayOrientation(int32_t value);
    int32_t SetDisplayMode(int32_t value);
    int32_t MirrorRenderStream(int32_t xAxis, int32_t yAxis);
    virtual int32_t RegisterSendEncoder(ViEChannelEncoder *encoder);

    // Hooks. A setter returns once no frame or packet uses what it replaced.
    int32_t RegisterGetBufPtrCallback(GetBufPtrCallback *callback);
    int32_t DeRegisterGetBufPtrCallback();
    int32_t RegisterSendDataHook(DataHook *hook);
    int32_t DeregisterSendDataHook();
    int32_t RegisterRecvDataHook(DataHook *hook);
    int32_t DeregisterRecvDataHook();
    int32_t SetSendPreRecord(DataHook *writer);
    int32_t SetRecvPreRecord(DataHook *writer);
    // The decoded-data hook and the decoded-output pre-record share a place.
    int32_t RegisterDecodedDataHook(DataHook *hook);
    int32_t DeregisterDecodedDataHook();
    int32_t SetDecOutPreRecord(DataHook *writer);
    int32_t RegisterDecodedDataI420Hook(DataHook *hook);
    int32_t DeregisterDecodedDataI420Hook();
    int32_t RegisterDecodedDataRgbaHook(DataHook *hook);
    int32_t DeregisterDecodedDataRgbaHook();
    int32_t RegisterDecodedDataBgraHook(DataHook *hook);
    int32_t DeregisterDecodedDataBgraHook();
    int32_t RegisterDecodedRGBDataHook(DataHook *hook);
    int32_t DeregisterDecodedRGBDataHook();
    int32_t RegisterDecodedYUY2DataHook(DataHook *hook);
    int32_t DeregisterDecodedYUY2DataHook();
    int32_t RegisterDecodedGLESTextureHook(DataHook *hook);
    int32_t DeregisterDecodedGLESTextureHook();
    int32_t RegisterDecodingDataHook(DataHook *hook);
    int32_t DeregisterDecodingDataHook();
    int32_t SetDecInPreRecord(DataHook *writer);
    int32_t RegisterDecoderFreeze(ViEDecoderFreeze *observer);
    int32_t DeregisterDecoderFreeze();
    int32_t RegisterDecoderPtChg(ViEDecoderPTChange *observer);
    int32_t DeregisterDecoderPtChg();
    int32_t RegisterDecoderSizeChg(ViEDecoderSizeChange *) { return 0; }
    int32_t DeregisterDecoderSizeChg() { return 0; }

    // Encoded data from the channel's encoder. The RTP-stack channel
    // packetises it; on the network adaptation path the encoder hands it to
    // the send context itself, so this channel takes nothing and answers 0.
    virtual int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t encoderFlag,
                             uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation,
                             uint8_t extFlag1, uint8_t sendFlag, uint32_t payloadLength, uint32_t resolutionClass,
                             const void *fragmentation, int32_t *dropNext, uint32_t imageSize, uint32_t encodedWidth,
                             uint32_t encodedHeight);

    // Network adaptation bindings.
    void SetSendNetATE(void *context, CriticalSectionWrapper *lock);
    void SetRecvNetATE(void *context, CriticalSectionWrapper *lock);
    // Hands the engine's coding-module user to the channel's coding module:
    // its answer, -1 without a module.
    int32_t RegisterCodingModuleUser(void *user);
    void GetSendNetATE(void *&context, CriticalSectionWrapper *&lock);
    void GetRecvNetATE(void *&context, CriticalSectionWrapper *&lock);
    virtual int32_t SetSTGConnectModeParam(int32_t first, int32_t second);
    virtual int32_t EnableRTCP(int32_t enable);
    virtual int32_t SetNetATESendBitrateRange(uint32_t maximum, uint32_t minimum);
    virtual int32_t SetOverAdjRate(uint32_t rate);
    virtual int32_t SetNetATEFlowCtrlBitrate(uint32_t rate);
    virtual int32_t SetNetATEWIFIInfo(int32_t rssi, int32_t linkSpeed, int32_t frequency, const char *bssid);
    int32_t SetAssignedTMMBR(uint32_t rate);
    int32_t GetAssignedTMMBR(uint32_t &rate);
    virtual int32_t SetStreamIDLastest(uint64_t streamId);
    int32_t RecvTmmbrCallback(void *handle, uint64_t userId, NetATETmmbrFunction function);
    int32_t SenderTmmbrCallback(void *handle, uint64_t userId, NetATETmmbrFunction function);
    virtual int32_t SetNetATESendParam(const NetATESendParam &params);
    virtual int32_t GetNetATESendParam(NetATESendParam &params);
    virtual int32_t SetNetATERecvParam(const NetATERecvParam &params);
    virtual int32_t GetNetATERecvParam(NetATERecvParam &params);
    virtual int32_t SetRecvNetChrParams(uint32_t intervalMs);
    virtual int32_t SetSendNetChrParams(uint32_t intervalMs);
    virtual int32_t SetNetATERTPExtHeadHARQID(int32_t kind, int32_t id);
    virtual int32_t SetNETATERecvRTPExtHeadHARQID(int32_t kind, int32_t id);
    virtual int32_t SetNetATESendRtpSeq(uint16_t sequence);
    virtual int32_t SetNetATERecvCVOID(int32_t id);
    virtual int32_t SetNetATERtpExtHeader(int32_t value);
    virtual int32_t SetNetATEFirRespondInterval(uint32_t intervalMs);
    virtual int32_t SetNETATERecvTMMBR(int32_t kind, uint32_t bitrate);
    virtual int32_t SetNetATERTPExtHeadStreamID(int32_t kind, int32_t id, uint64_t streamId);
    virtual int32_t SetInitFirSeq(uint8_t sequence);
    virtual int32_t SetNETATERecvRTPExtHeadStreamID(int32_t kind, int32_t id);
    virtual int32_t SetRTCPCName(const char *name);
    virtual int32_t SetSTGParam(uint32_t value);
    virtual int32_t SetJBParam(uint32_t first, uint32_t second);
    int32_t SetLocalSSRC(uint32_t) { return 0; }
    int32_t SetRemoteSSRC(uint32_t) { return 0; }
    virtual int32_t GetRecvInfo(NetATERecvInfo &info);
    virtual int32_t GetSendNetStatus(int32_t type, NetATEStatusRecord &record);
    // With an active send context: its CHR figures and texts, then the
    // sender's counters (packets sent, send gaps, frame rate after sending).
    // The record is left alone otherwise; 0 either way.
    virtual int32_t GetChrSndRTPRTCPStatistics(ChrSndRtpRtcpStatistics &record);
    virtual int32_t GetRecvNetStatus(int32_t type, NetATEStatusRecord &record);
    // The receiver's counters and gap log (emptied by the read), then, with
    // an active receive context, its figures and texts; 0.
    virtual int32_t GetChrRcvRtpRtcpStatistics(ChrRcvRtpRtcpStatistics &record);
    int32_t GetReceiverStatistics(ViEReceiverStatistics &statistics);
    uint64_t GetSentPacketCount() const;
    uint64_t GetSendGapCount() const;
    uint32_t GetSendFrameRate() const;

    // Notification registrations.
    int32_t RegisterDecoderIDRReq(ViEDecoderIDRRequest *observer);
    int32_t DeregisterDecoderIDRReq();
    virtual int32_t RegisterIDRRequestRec(ViEIDRRequestReceive *observer);
    int32_t RegisterJBIsFull(ViEJitterBufferIsFull *observer);
    int32_t DeRegisterJBIsFull();

    // Stream ids and the callbacks of messages 400 and 412.
    static void StreamIdChangeCallback(void *userData, int32_t message, uint64_t streamId, void *record);
    void RecvStreamIdChangeCB(int32_t message, uint64_t streamId, void *record);
    virtual int32_t RecvStreamIdChangeCallback(uint64_t userId, ChannelMsgCallback callback);
    virtual int32_t RecvStreamChangeCallback(uint64_t userId, ChannelMsgCallback callback);
    virtual int32_t RecvDecoderFrameChgCallback(uint64_t userId, ChannelMsgCallback callback);

    // Encoder operations offered to the network adaptation engine (the
    // channel is their context argument).
    static int32_t GetEncoderSettingsCb(void *channel, NetATEEncoderSettings &settings);
    static int32_t SendKeyFrameCb(void *channel);
    static int32_t SetSendCodecCb(void *channel, const NetATEEncoderSettings &settings, uint32_t packetRate);

    int32_t ChannelId() const { return channelId_; }
    int32_t ChannelType() const { return channelType_; }
    int32_t DataType() const { return dataType_; }

protected:
    // What the channel over the RTP stack builds on.
    int32_t TraceId() const { return traceId_; }
    ChannelCodingModule *CodingModule() const { return vcm_; }
    ViESender *Sender() const { return sender_.get(); }
    CriticalSectionWrapper *EncoderLock() const { return encoderCrit_.get(); }
    // Under EncoderLock().
    ViEChannelEncoder *LinkedEncoder() const { return encoder_; }
    // The receiver's part of the receive quality-log record: bytes, packets,
    // the first sequence number, SRTP failures, abnormal packets, the lost
    // counts (without and with the late ones) and the gap log as the first
    // text.
    void FillReceiverChr(ChrRcvRtpRtcpStatistics &record);
    // The channel's IDR-request relay, made on first use.
    IDRRequestReceiveImpl *IDRRequestReceive();
    // Bytes of the largest picture SetReceiveCodec allows (I420).
    uint32_t MaxDecodeBytes() const
    {
        return static_cast<uint32_t>(maxDecoderWidth_) * maxDecoderHeight_ * 3 / 2;
    }

private:
    class DecodingDataHookImpl;

    // True (traced with message) while an application transport is registered.
    bool ExternalTransportRegistered(const char *message);
    // Starts the own sockets' receiving: 0, 1 when they already receive
    // (traced), -1 on failure (traced).
    int32_t StartSocketsReceiving();
    static bool DecodeThreadRun(void *object);
    static bool DeliverThreadRun(void *object);
    // Stops a thread, waiting as often as it takes; the wrapper is then freed.
    void StopAndFreeThread(ThreadWrapper *&thread, const char *warning);
    int32_t DeliverConvertedFrame(DataHook *hook, VideoType type, uint32_t format, const VideoFrame &frame);
    int32_t DecodedDataHookStep(VideoFrame &frame);
    // Under callbackCrit_.
    void UpdateSizeStatistics(uint32_t width, uint32_t height);
    srtp_t &SessionSlot(int32_t isRtp, int32_t isSender);
    bool &EnabledSlot(int32_t isRtp, int32_t isSender);
    void HandSessionOver(int32_t isRtp, int32_t isSender, srtp_t session, int32_t authType, int32_t tagLength);

    const int32_t channelId_;
    const int32_t engineId_;
    const uint32_t numberOfCores_;
    const int32_t traceId_;
    ProcessThread &moduleProcessThread_;
    const int32_t channelType_;
    const int32_t dataType_;

    ChannelCodingModule *vcm_ = nullptr;
    std::unique_ptr<ViEReceiver> receiver_;
    std::unique_ptr<ViESender> sender_;
    UdpTransport *socketTransport_ = nullptr;
    std::unique_ptr<DecodingDataHookImpl> decodingHook_;
    std::unique_ptr<DecoderIDRRequestImpl> decoderIdrRequest_;
    std::unique_ptr<IDRRequestReceiveImpl> idrRequestReceive_;
    std::unique_ptr<JBIsFullImpl> jbIsFull_;
    bool vcmRegistered_ = false;
    bool transportRegistered_ = false;

    void *sendNetATE_ = nullptr;
    CriticalSectionWrapper *sendNetATELock_ = nullptr;
    void *recvNetATE_ = nullptr;
    CriticalSectionWrapper *recvNetATELock_ = nullptr;
    Transport *externalTransport_ = nullptr;
    ViEChannelEncoder *encoder_ = nullptr;

    ThreadWrapper *decodeThread_ = nullptr;
    ThreadWrapper *deliverThread_ = nullptr;
    bool deliverThreadStarted_ = false;
    std::unique_ptr<EventWrapper> deliverEvent_;

    std::unique_ptr<CriticalSectionWrapper> callbackCrit_;
    std::unique_ptr<CriticalSectionWrapper> decodeCrit_;
    std::unique_ptr<CriticalSectionWrapper> deliverCrit_;
    std::unique_ptr<CriticalSectionWrapper> encoderCrit_;
    std::unique_ptr<CriticalSectionWrapper> streamCrit_;

    bool externalReceive_ = false;
    bool externalReceiving_ = false;

    DataHook *decodedDataHook_ = nullptr;
    DataHook *decodedI420Hook_ = nullptr;
    DataHook *rgbaHook_ = nullptr;
    DataHook *bgraHook_ = nullptr;
    DataHook *rgbHook_ = nullptr;
    DataHook *yuy2Hook_ = nullptr;
    DataHook *glesHook_ = nullptr;
    GetBufPtrCallback *getBufPtr_ = nullptr;

    VideoFrame pendingFrame_;
    ViETextureFrame pendingTexture_{};  // under deliverCrit_
    bool texturePending_ = false;
    VideoFrame deliveryFrame_;
    std::vector<uint8_t> yuy2Buffer_;

    uint32_t framesInWindow_ = 0;
    uint32_t decodedFrameRate_ = 0;
    int64_t rateWindowStartMs_ = 0;
    uint32_t curWidth_ = 0;
    uint32_t curHeight_ = 0;
    uint32_t minWidth_ = 0;
    uint32_t minHeight_ = 0;
    uint32_t maxWidth_ = 0;
    uint32_t maxHeight_ = 0;
    bool sizeChanged_ = false;
    int64_t decodeToRenderDelayMs_ = 0;
    int64_t deliveryDelayMs_ = 0;
    uint16_t maxDecoderWidth_ = 0;
    uint16_t maxDecoderHeight_ = 0;
    uint32_t sendMinBitrate_ = 0;
    uint32_t sendMaxBitrate_ = 0;
    uint32_t sendRateBps_ = 0;

    uint64_t streamIdLastest_ = 0;
    uint64_t streamIdReported_ = 0;
    uint32_t reportedWidth_ = 0;
    uint32_t reportedHeight_ = 0;
    ChannelMsgCallback frameChangeCallback_ = nullptr;
    uint64_t frameChangeUser_ = 0;
    ChannelMsgCallback streamChangeCallback_ = nullptr;
    uint64_t streamChangeUser_ = 0;
    ChannelMsgCallback streamIdChangeCallback_ = nullptr;
    uint64_t streamIdChangeUser_ = 0;
    ViEChannel *curVieChannel_ = nullptr;

    // Send RTP, send RTCP, receive RTP, receive RTCP.
    srtp_t sessions_[4] = {};
    bool sessionEnabled_[4] = {};
};

}  // namespace vme_engine

#endif
