// The video channel of net-adapt mode 1: a ViEChannel whose media runs over
// the engine's RTP stack. Every stream of a connection is served by a pair
// of these channels: the encoder channel (its sender carries every packet
// the stream emits) and the decoder channel (it receives the stream's
// notifications and, for a received stream, decodes). The media channel of
// the pair binds and configures the stream; the companion only holds it.
//
// The stream belongs to its connection. Every use of it (the encoder's
// thread in SendData, the decoding thread, API setters) holds the stream
// lock shared; binding and release take it exclusively, so a stream is
// released only once nothing uses it.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_VRTP_CHANNEL_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_VRTP_CHANNEL_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "video_engine/channel/stream_notify_impl.h"
#include "video_engine/channel/vie_channel.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vme_engine {

// Application message kinds of this channel.
constexpr int32_t kMsgFramesSentCallback = 301;

// Padding data: ids 1 to 15, at most 15 bytes each.
constexpr uint32_t kPaddingIds = 16;
constexpr uint32_t kPaddingMaxLength = 15;
constexpr uint32_t kVrtpSendBufferSize = 1500;
constexpr uint32_t kBandwidthProbeBytes = 51200;
constexpr uint32_t kBandwidthProbeIntervalMs = 70;

class PaddingDataChangeNotifyCallback {
public:
    virtual void PaddingDataChangeNotify(uint32_t id, const uint8_t *data, uint32_t length) = 0;
    virtual ~PaddingDataChangeNotifyCallback() = default;
};

// Test seam: the sleep between two bandwidth probes (null restores the real
// one). Process-wide.
void SetVrtpProbeSleepForTest(void (*sleepMs)(uint32_t ms));

class ViEVrtpChannel : public ViEChannel, public PaddingDataChangeNotifyCallback {
public:
    ViEVrtpChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores, ProcessThread &moduleProcessThread,
                   int32_t channelType, int32_t dataType);
    ~ViEVrtpChannel() override;

    int32_t Init() override;

    // Joining a stream (the connection's operations).
    int32_t RegisterVrtpStream(VrtpStream *stream);
    void SetVrtpStream(VrtpStream *stream);
    // Returns once no thread uses the stream any more.
    void ResetVrtpStream();
    VrtpStream *GetVrtpStream();
    // Runs op with the bound stream (or null) under the stream lock shared:
    // the stream stays while op runs.
    template <typename Op>
    void WithStream(Op op)
    {
        std::shared_lock<std::shared_mutex> hold(streamLock_);
        op(vrtpStream_);
    }
    int32_t RegisterrEventCallback();
    int32_t DeregisterEventCallback();
    void SetConnectionId(uint32_t id) { connectionId_.store(id); }
    uint32_t GetConnectionId() const { return connectionId_.load(); }
    void SetStreamId(uint32_t id) { streamId_.store(id); }
    uint32_t GetStreamId() const { return streamId_.load(); }

    // Operations that replace the base channel's.
    int32_t FrameTypeRequest(int32_t frameType) override;
    int32_t SetSendCodec(const VideoCodec &codec, int32_t unused, int32_t bandwidth) override;
    int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t encoderFlag,
                     uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation, uint8_t extFlag1,
                     uint8_t sendFlag, uint32_t payloadLength, uint32_t resolutionClass, const void *fragmentation,
                     int32_t *dropNext, uint32_t imageSize, uint32_t encodedWidth, uint32_t encodedHeight) override;
    int32_t StartSend(int32_t mode) override;
    int32_t StopSend() override;
    int32_t EnableNetATESend() override { return 0; }
    int32_t StopSending() override { return 0; }
    bool ChannelDecodeProcess() override;
    int32_t ForceIdrRequest() override;
    int32_t RegisterSendEncoder(ViEChannelEncoder *encoder) override;
    int32_t RegisterIDRRequestRec(ViEIDRRequestReceive *observer) override;
    void DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) override;

    int32_t SetSTGConnectModeParam(int32_t, int32_t) override { return 0; }
    int32_t EnableRTCP(int32_t) override { return 0; }
    int32_t SetNetATESendBitrateRange(uint32_t, uint32_t) override { return 0; }
    int32_t SetOverAdjRate(uint32_t) override { return 0; }
    int32_t SetNetATEWIFIInfo(int32_t, int32_t, int32_t, const char *) override { return 0; }
    int32_t SetRecvNetChrParams(uint32_t) override { return 0; }
    int32_t SetNetATERecvCVOID(int32_t) override { return 0; }
    int32_t SetInitFirSeq(uint8_t) override { return 0; }
    int32_t SetRTCPCName(const char *) override { return 0; }
    int32_t SetSTGParam(uint32_t) override { return 0; }
    int32_t SetNetATEFlowCtrlBitrate(uint32_t rate) override;
    int32_t SetStreamIDLastest(uint64_t streamId) override;
    int32_t SetNetATESendParam(const NetATESendParam &params) override;
    int32_t GetNetATESendParam(NetATESendParam &params) override;
    int32_t SetNetATERecvParam(const NetATERecvParam &params) override;
    int32_t GetNetATERecvParam(NetATERecvParam &params) override;
    int32_t SetSendNetChrParams(uint32_t limitMs) override;
    int32_t SetNetATERTPExtHeadHARQID(int32_t kind, int32_t id) override;
    int32_t SetNETATERecvRTPExtHeadHARQID(int32_t kind, int32_t id) override;
    int32_t SetNetATESendRtpSeq(uint16_t sequence) override;
    int32_t SetNetATERtpExtHeader(int32_t value) override;
    int32_t SetNetATEFirRespondInterval(uint32_t intervalMs) override;
    int32_t SetNETATERecvTMMBR(int32_t kind, uint32_t bitrate) override;
    int32_t SetNetATERTPExtHeadStreamID(int32_t kind, int32_t id, uint64_t streamId) override;
    int32_t SetNETATERecvRTPExtHeadStreamID(int32_t kind, int32_t id) override;
    int32_t SetJBParam(uint32_t first, uint32_t timeout) override;
    // The stream's statistics in the records' places the network adaptation
    // adapter uses: receive information {remote loss rate; cumulative lost,
    // highest sequence number, remote jitter, round-trip time}; send status
    // {packet rate, send bit rate; redundancy rate}; receive status {loss
    // rate, round-trip time, jitter, receive bit rate; loss rate}.
    int32_t GetRecvInfo(NetATERecvInfo &info) override;
    int32_t GetSendNetStatus(int32_t type, NetATEStatusRecord &record) override;
    int32_t GetRecvNetStatus(int32_t type, NetATEStatusRecord &record) override;
    // The quality-log records from the stream: the receiver's part and the
    // stream's receive statistics (with the received bytes and packets,
    // which pass the stream and not the receiver) and the unknown payload
    // types; the stream's send statistics, the send timing, the size and
    // frame rate the linked encoder chose and the sender's counters. The
    // texts of the send record stay empty.
    int32_t GetChrRcvRtpRtcpStatistics(ChrRcvRtpRtcpStatistics &record) override;
    int32_t GetChrSndRTPRTCPStatistics(ChrSndRtpRtcpStatistics &record) override;
    int32_t RecvStreamIdChangeCallback(uint64_t userId, ChannelMsgCallback callback) override;
    int32_t RecvStreamChangeCallback(uint64_t userId, ChannelMsgCallback callback) override;
    int32_t RecvDecoderFrameChgCallback(uint64_t userId, ChannelMsgCallback callback) override;

    // Operations of this channel.
    int32_t SetLocalSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc);
    int32_t GetLocalSSRC(uint32_t &rtpSsrc, uint32_t &rtcpSsrc);
    int32_t SetRemoteSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc);
    int32_t SetCodecParams(const VrtpCodecParams &params);
    int32_t GetCodecParams(VrtpCodecParams &params);
    VrtpRtpParams RtpParams();
    VrtpErrorCorrectionParams ErrorCorrectionParams();
    int32_t GetEncoderFrameRate(uint32_t &frameRate);
    int32_t DropFrame();
    // The pacer's backlog of this channel's stream (bytes, at kbit/s) for
    // the answers to key-frame requests (StreamNotifyImpl).
    void NotePacerBacklog(uint32_t cachedBytes, uint32_t kbps);
    int32_t RegisterEncryptAfterEncoderDataHook(DataHook *hook);
    int32_t DeregisterEncryptAfterEncoderDataHook() { return RegisterEncryptAfterEncoderDataHook(nullptr); }
    int32_t RegisterDecryptBeforeDecoderDataHook(DataHook *hook);
    int32_t DeregisterDecryptBeforeDecoderDataHook() { return RegisterDecryptBeforeDecoderDataHook(nullptr); }
    int32_t GetCodecTypeFromPT(uint8_t payloadType);
    uint8_t GetRecvPayloadType() const { return recvPayloadType_.load(); }
    void SetRecvPayloadType(uint8_t payloadType) { recvPayloadType_.store(payloadType); }
    void CountUnknownPayloadType() { ++unknownPayloadTypeCount_; }
    uint32_t UnknownPayloadTypeCount() const { return unknownPayloadTypeCount_.load(); }
    int32_t UpdateRemoteStreamStatus(int32_t status);
    int32_t EnableRcvRemoteStream(int32_t enable);
    int32_t SetNoStreamFramesSentCB(uint64_t userData, ChannelMsgCallback callback);

    // The packets the stream emits, from the connection's thread: RTP gets
    // the padding data; both leave through the sender. -1 for a packet
    // longer than 1500 bytes.
    int32_t SendPackets(const uint8_t *data, uint32_t length, uint32_t isRtcp, uint32_t flag);

    // Padding data.
    int32_t SetPaddingData(uint32_t id, const uint8_t *data, uint32_t length);
    int32_t RegisterPaddingDataChangeNotifyCallback(uint32_t id, PaddingDataChangeNotifyCallback *callback);
    int32_t DeRegisterPaddingDataChangeNotifyCallback(uint32_t id);
    int32_t SetChannelFlag(int32_t flag);
    void PaddingDataChangeNotify(uint32_t id, const uint8_t *data, uint32_t length) override;
    // Appends the padding data to the RTP packet of length bytes in buffer
    // (capacity bytes); returns the new length (the old one when nothing
    // fits or nothing is set).
    uint32_t AddPaddingData(uint8_t *buffer, uint32_t length, uint32_t capacity, bool includeId1);
    // Reads the padding data of a received RTP packet into the entries.
    void ParseRTPPadding(const uint8_t *packet, uint32_t length);

    // The stream notifications (null before Init).
    std::shared_ptr<StreamNotifyImpl> EventCallback() const { return eventCallback_; }

    // State read by tests.
    uint32_t StreamType() const { return streamType_.load(); }
    uint64_t StreamIdLastest() const { return streamIdLastest_.load(); }
    bool FreezeCalculation() const { return freezeCalc_.load(); }
    bool Sending();
    bool BandwidthDetectEnabled() const { return enableBandwidthDetect_.load(); }
    uint32_t IdrResponseInterval();
    struct SendTiming {
        uint32_t lastMs;
        uint32_t largestMs;
        uint32_t smallestMs;
        uint32_t averageMs;
        uint32_t overLimit;
        uint32_t frames;
        uint64_t bytes;
        uint32_t inputFrameRate;
    };
    SendTiming GetSendTiming();

private:
    struct PaddingEntry {
        uint8_t data[kPaddingMaxLength];
        uint32_t length;
    };

    int32_t InputFrameToVrtp(VrtpFrameInfo &frame);
    // Under sendCrit_ and the stream lock shared.
    int32_t StartBandwidthDetect(VrtpStream &stream, const VrtpFrameInfo &frame);
    void UpdateSendTiming(int64_t startMs, int64_t endMs, uint32_t length);
    // The Apply helpers give the kept records to stream (nothing for null);
    // the caller holds the stream lock.
    void ApplyRtpParams(VrtpStream *stream);
    void ApplyCodecParams(VrtpStream *stream);
    void ApplyErrorCorrectionParams(VrtpStream *stream);
    void ApplyJitterBufferParams(VrtpStream *stream);
    void ApplyAttr(VrtpStream *stream);
    // The RTP parameters to the bound stream, only while not sending.
    void ReapplyRtpParams();
    // Stores the bandwidth and gives it to the stream while not sending.
    void SetSendBandwidth(uint32_t bandwidth);
    void ApplyProtectType(uint32_t protectType, uint32_t arqTimeout);
    void FreezeDecision();
    bool HooksRegistered();

    std::shared_ptr<StreamNotifyImpl> eventCallback_;

    // The stream and who uses it.
    std::shared_mutex streamLock_;
    VrtpStream *vrtpStream_ = nullptr;
    std::atomic<bool> streamReleasing_{false};
    std::atomic<uint32_t> streamId_{0};
    std::atomic<uint32_t> connectionId_{0};

    std::unique_ptr<VrtpFrameAnalysis> frameAnalysis_;  // the encoder's thread
    std::vector<uint8_t> decodeBuf_;                     // the decoding thread
    std::atomic<uint8_t> recvPayloadType_{0};
    std::atomic<uint32_t> unknownPayloadTypeCount_{0};

    // Parameters, under paramsLock_.
    std::mutex paramsLock_;
    std::map<uint8_t, int32_t> payloadTypeMap_;
    VrtpRtpParams rtpParams_{};
    VrtpCodecParams codecParams_{};
    VrtpJitterBufferParams jbParams_{3, 2500};
    VrtpErrorCorrectionParams ecParams_{static_cast<VrtpFecType>(0), 1, 0, 30, 1, 0};
    VrtpSsrc localSsrc_{0xffff, 0xffff};
    VrtpSsrc remoteSsrc_{0, 0};
    NetATESendParam netATESendParams_{};
    NetATERecvParam netATERecvParams_{};
    uint32_t idrResponseInterval_ = kDefaultIdrResponseIntervalMs;

    // Sending: sendCrit_ guards sending_, the bandwidth and the frame input.
    std::unique_ptr<CriticalSectionWrapper> sendCrit_;
    bool sending_ = false;
    uint32_t bandwidth_ = 2000;
    std::atomic<bool> enableBandwidthDetect_{false};
    std::atomic<uint32_t> sendingFlag_{0};

    std::unique_ptr<CriticalSectionWrapper> encryptHookCrit_;
    DataHook *encryptHook_ = nullptr;
    std::vector<uint8_t> encryptBuf_;  // the encoder's thread
    std::unique_ptr<CriticalSectionWrapper> decryptHookCrit_;
    DataHook *decryptHook_ = nullptr;

    // Send timing, under timingLock_.
    std::mutex timingLock_;
    SendTiming timing_{};
    uint32_t sumMs_ = 0;
    uint32_t windowFrames_ = 0;
    int64_t averageWindowStartMs_ = -1;
    uint32_t overLimitMs_ = 0;
    int64_t rateWindowStartUs_;
    uint16_t rateWindowFrames_ = 0;

    // Frames-sent callback, under framesSentLock_.
    std::mutex framesSentLock_;
    ChannelMsgCallback framesSentCallback_ = nullptr;
    uint64_t framesSentUser_ = 0;
    uint32_t framesSentCounter_ = 0;

    // Padding data, under paddingLock_ (recursive: a change callback that is
    // the channel itself runs under it).
    std::recursive_mutex paddingLock_;
    bool paddingEnabled_ = false;
    PaddingEntry padding_[kPaddingIds] = {};
    PaddingDataChangeNotifyCallback *paddingCallbacks_[kPaddingIds] = {};

    // Receive-stream status and the messages 400 and 412.
    std::atomic<uint32_t> streamType_{0};
    std::atomic<int32_t> remoteStreamStatus_{1};
    std::atomic<int32_t> enableRcvRemoteStream_{1};
    std::atomic<bool> freezeCalc_{false};
    std::mutex messageLock_;
    std::atomic<uint64_t> streamIdLastest_{0};
    uint64_t streamIdReported_ = 0;
    uint32_t reportedWidth_ = 0;
    uint32_t reportedHeight_ = 0;
    ChannelMsgCallback frameChgCallback_ = nullptr;
    uint64_t frameChgUser_ = 0;
    ChannelMsgCallback streamChgCallback_ = nullptr;
    uint64_t streamChgUser_ = 0;
    ChannelMsgCallback streamIdChgCallback_ = nullptr;
};

}  // namespace vme_engine

#endif
