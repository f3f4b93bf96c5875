// One RTP flow inside a connection: assembles the components its direction
// (or enable record) needs and moves packets between them. Sending: frame
// -> packetiser -> RTP sender -> FEC encoder and connection (pacing).
// Receiving: datagram -> RTP parser -> receive statistics and jitter buffer
// -> GetFrame. Runs the NACK check (10 ms) and RTCP (1 s) from the
// connection's process step and acts on RTCP feedback.
#ifndef DODADA_VRTP_VRTP_STREAM_IMPL_H
#define DODADA_VRTP_VRTP_STREAM_IMPL_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/stream/connection_process_callback.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/frame/frame_build.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/jitter/jb_event_callback.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/send/nack_response.h"
#include "vrtp/rate/net_analysis.h"
#include "vrtp/packet/packet_deliver_callback.h"
#include "vrtp/rtcp/rtcp_receiver.h"
#include "vrtp/rtcp/rtcp_sender.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/packet/rtp_sender.h"
#include "vrtp/stream/stream_ltr.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

struct BandwidthSplit {
    uint32_t media;
    uint32_t fec;
    uint32_t arq;
};

// The split of a send bandwidth (kbit/s) between media, FEC and
// retransmissions. smoothedRtt is the caller's running RTT (0 at first),
// updated here.
BandwidthSplit StreamSplitBandwidth(uint32_t total, uint32_t lossPercent, uint32_t rtt, uint32_t redRate,
                                    uint32_t &smoothedRtt);

// Removes the service-stream-id element (id byte, 8 value bytes, 3 padding
// bytes) from a datagram whose header was parsed into header; the element
// is found after the CSRC list. 0 with length shortened by 12, -1 when the
// element does not lie inside the datagram (left unchanged).
int32_t StreamStripServiceStreamId(uint8_t *data, uint32_t &length, const RTPHeader &header);

class VrtpStreamImpl : public VrtpStream, public PacketDeliverCallback, public JbEventProcessCallback {
public:
    static constexpr uint32_t kDefaultMaxDivideLen = 1350;
    static constexpr int64_t kNackCheckMs = 10;
    static constexpr int64_t kRtcpIntervalMs = 1000;
    static constexpr int64_t kIdrThrottleMs = 200;

    VrtpStreamImpl(uint32_t streamIndex, const VrtpPacketId &packetId, VrtpConnectionDirection direction,
                   PacketPool *pool);
    VrtpStreamImpl(uint32_t streamIndex, const VrtpPacketId &packetId, const VrtpStreamEnabled &enabled,
                   PacketPool *pool);
    ~VrtpStreamImpl() override;
    VrtpStreamImpl(const VrtpStreamImpl &) = delete;
    VrtpStreamImpl &operator=(const VrtpStreamImpl &) = delete;

    // VrtpStream
    int32_t SetAttr(VrtpStreamAttr &attr) override;
    int32_t SetRtpParams(VrtpRtpParams &params) override;
    int32_t SetSendSsrc(VrtpSsrc &ssrc) override;
    int32_t SetReceiveSsrc(VrtpSsrc &ssrc) override;
    int32_t SetServiceStreamID(uint64_t serviceStreamId) override;
    int32_t SetCodecParams(VrtpCodecParams &params) override;
    int32_t SetJitterBufferParams(VrtpJitterBufferParams &params) override;
    int32_t SetErrorCorrectionParams(VrtpErrorCorrectionParams &params) override;
    void SetSendBandwidth(uint32_t bitrate) override;
    int32_t SetPacingClear(int32_t clearCache, int32_t clearStream) override;
    void SetRemoteRecvInfo(VrtpRemoteReceiveInfo &info) override;
    int32_t InputFrame(VrtpFrameInfo &frame) override;
    int32_t InputPacket(VrtpPacketInfo &info) override;
    void SendFir() override;
    void RegisterDataOutputCallback(StreamOutputCallback *callback) override;
    void RegisterEventCallback(StreamEventEnabled &enabled, StreamNotifyCallback *callback) override;
    int32_t GetSendStatistics(VrtpSendStatistic &stat) override;
    int32_t GetReceiveStatistics(VrtpReceiveStatistic &stat) override;
    int32_t GetFrame(VrtpFrameInfo &frame) override;
    void SetFrameRate(uint32_t framesPerSecond) override;

    // For the connection.
    void RegisterConnectionProcessCallback(ConnectionProcessCallback *callback) { m_process = callback; }
    int32_t InputRtpPacket(uint8_t *data, uint32_t length, int64_t arrivalMs);
    int32_t InputRtcpPacket(const uint8_t *data, uint32_t length);
    void ProcessEvent(uint32_t mask);
    VrtpSsrc GetReceiveSsrc() const;
    uint8_t GetBweExtId();
    bool IsDataChannel() const { return m_isMain.load() == 0; }
    int32_t EnqueueNackPacket(PacketWrapper *wrapper);
    uint32_t StreamIndex() const { return m_streamIndex; }
    int32_t SendTmmbr(uint32_t kbps);
    int32_t SendBweRlParam(const NetRecvStateForRl &state);
    // The relay path: a received RTP datagram sent on by this stream (not
    // reached from the connection's input path). 0, or -1 when it was
    // refused or could not be sent.
    int32_t RecvRtpPacket(VrtpPacketInfo &info);

    // For the components.
    int32_t DeliverRawPacket(VideoRawPacket &packet) override;
    int32_t DeliverFecPacket(PacketWrapper *packet) override;
    int32_t DeliverArqPacket(PacketWrapper *packet) override;
    void JbNeedKeyFrame() override;

    // Read-outs for tests.
    uint32_t RedRate() const { return m_redRate; }
    uint32_t MediaBandwidth() const { return m_mediaBandwidth; }
    uint32_t ReinitCount() const { return m_reinitCount; }

private:
    void CreateReceiveParts();
    void ProcessRtcpInfo(RtcpPacketInfo &info);
    void NotifyIdrRequest();
    void ApplyNetworkStatus(int64_t now);
    void DistributeBandwidth(uint32_t total, uint32_t loss, uint32_t rtt, uint32_t redRate);
    void UpdateSendStatistics(const RtpPacket &packet);
    void ProcessServiceStreamId(uint8_t *data, uint32_t &length);
    void RtcpStep(int64_t now);
    void RecordLtrPacket(const RTPHeader &header, int64_t now);
    void LtrReportStep(int64_t now);
    void NotifyLtr();
    bool SendsOwnFrames() const;
    int32_t InputFrameLocked(VrtpFrameInfo &frame);
    int32_t RelayRebuild(PacketWrapper *wrapper);
    void ReleaseRelayList();

    // Guards the component pointers: the setters replace components under
    // it exclusively, the packet paths use them under it shared.
    mutable std::shared_mutex m_components;

    const uint32_t m_streamIndex;
    const VrtpPacketId m_packetId;
    const VrtpConnectionDirection m_direction;
    VrtpStreamEnabled m_enabled{};
    PacketPool *m_pool;
    ConnectionProcessCallback *m_process = nullptr;
    StreamOutputCallback *m_dataOutput = nullptr;
    StreamNotifyCallback *m_notify = nullptr;
    StreamEventEnabled m_eventEnabled{};

    std::unique_ptr<FrameDivide> m_frameDivide;
    std::unique_ptr<RtpSender> m_rtpSender;
    std::unique_ptr<RtpReceiver> m_rtpReceiver;
    std::unique_ptr<RtcpSender> m_rtcpSender;
    std::unique_ptr<RtcpReceiver> m_rtcpReceiver;
    std::unique_ptr<JitterBuffer> m_jitterBuffer;
    std::unique_ptr<NackResponse> m_nackResponse;
    std::unique_ptr<FecEncBase> m_fecEncoder;
    std::unique_ptr<FecDecBase> m_fecDecoder;
    std::unique_ptr<NetAnalysis> m_netAnalysis;
    std::unique_ptr<FrameBuild> m_frameBuild;
    // Packets of the frame the relay path is rebuilding, each holding a
    // reference.
    std::mutex m_relayLock;
    FramePacketList m_relayList;

    VrtpPacingPriority m_priority = 2;
    std::atomic<uint32_t> m_isMain{1};
    VrtpCodecType m_codecType = VRTP_CODEC_H264;
    uint32_t m_enableE2EE = 0;
    uint32_t m_enableLtrf = 0;
    VrtpFecType m_fecType = static_cast<VrtpFecType>(0);
    uint32_t m_sendBandwidth = 0;
    uint32_t m_maxDivideLen = kDefaultMaxDivideLen;
    uint64_t m_serviceStreamId = 0;
    VrtpSsrc m_receiveSsrc{0, 0};
    uint32_t m_frameRate = 0;
    bool m_firstPacket = true;
    uint32_t m_arqTimeout = NackResponse::kDefaultArqTimeoutMs;
    std::vector<NalInfo> m_units;

    // Send side (send thread; the one-second window also read by statistics).
    std::mutex m_sendStatLock;
    uint64_t m_totalPacketNum = 0;
    uint64_t m_totalBits = 0;
    uint64_t m_payloadBytes = 0;
    uint32_t m_windowPackets = 0;
    uint64_t m_windowBits = 0;
    int64_t m_windowStartMs = 0;
    uint32_t m_sendBitrate = 0;
    uint32_t m_packetRate = 0;
    uint32_t m_redRate = 0;
    uint32_t m_mediaBandwidth = 0;
    uint32_t m_configuredRedRate = 0;
    uint32_t m_framesInput = 0;

    // Receiver-report state (RTCP thread).
    mutable std::mutex m_reportLock;
    uint32_t m_rtt = 30;
    uint32_t m_maxRtt = 30;
    uint32_t m_minRtt = 30;
    uint32_t m_smoothedRtt = 30;
    int64_t m_lastReportMs = 0;
    uint32_t m_remoteHighestSeq = 0;
    uint32_t m_remoteJitterMs = 0;
    uint32_t m_lossPercent = 0;
    uint32_t m_remoteCumulativeLost = 0;
    uint32_t m_remoteExtValue = 0;
    uint32_t m_distributionRtt = 0;
    uint32_t m_lastRpsiTs = 0;

    // Receive side.
    int64_t m_lastRecvMs = 0;
    bool m_received = false;
    uint32_t m_rttFromSr = 0;
    // The receiving stream's round trip to the peer from the peer's blocks
    // about our sent stream (RtcpPacketInfo::receiveRtt); the receive
    // statistics' round trip when no SR of the peer gave one.
    uint32_t m_receiveRtt = 0;
    // The round trip from the peer's DLRR answers to our RRTRs
    // (RtcpPacketInfo::xrRtt): the receive statistics' last resort.
    uint32_t m_xrRtt = 0;
    std::atomic<uint32_t> m_keyFramesOut{0};
    std::atomic<uint32_t> m_firReceived{0};
    std::atomic<uint32_t> m_nackSent{0};
    std::atomic<uint32_t> m_nackReceived{0};
    std::atomic<uint32_t> m_firSent{0};
    std::atomic<uint32_t> m_firCount{0};
    std::atomic<uint32_t> m_idrRequestsReceived{0};
    std::atomic<uint32_t> m_reinitCount{0};
    std::mutex m_idrLock;
    int64_t m_lastIdrNotifyMs = 0;
    bool m_idrNotified = false;
    int64_t m_lastNackCheckMs = 0;
    int64_t m_lastRtcpMs = 0;
    uint8_t m_scratch[kRtpPacketDataSize] = {};
    std::vector<uint16_t> m_lost;
    std::vector<uint16_t> m_nackList;

    // Long-term-reference feedback: the receive side's loss windows and
    // the send side's analysis of their reports.
    LtrLossWindow m_ltrWindow;
    LtrAnalysis m_ltr;
    std::atomic<bool> m_ltrFeedbackActive{false};
    bool m_lastPacketLtrFlag = false;
    uint32_t m_lastMarkLtrf = 0;
};

}  // namespace vrtp

#endif
