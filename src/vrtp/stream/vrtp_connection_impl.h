// The streams of one transport direction with their shared packet pool and
// pacing sender; routes incoming datagrams to streams by SSRC (a lone
// stream takes everything), runs the process step, and turns the bandwidth
// estimator's and the learned-model inference's results into
// notifications.
#ifndef DODADA_VRTP_VRTP_CONNECTION_IMPL_H
#define DODADA_VRTP_VRTP_CONNECTION_IMPL_H

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vrtp/rate/bandwidth_estimator.h"
#include "vrtp/packet/buffer_pool.h"
#include "vrtp/stream/connection_process_callback.h"
#include "vrtp/send/nack_packet_enqueue_callback.h"
#include "vrtp/send/pacing_sender.h"
#include "vrtp/rate/rl_infer_bandwidth.h"
#include "vrtp/base/rw_lock.h"
#include "vrtp/interface/vrtp_interface.h"
#include "vrtp/stream/vrtp_stream_impl.h"

namespace vrtp {

class VrtpConnectionImpl : public VrtpConnection,
                           public ConnectionProcessCallback,
                           public NackPacketEnqueueCallback,
                           public BweChangedCallback {
public:
    VrtpConnectionImpl(uint32_t connectionId, VrtpConnectionDirection direction);
    VrtpConnectionImpl(uint32_t connectionId, const VrtpConnectionEnabled &enabled);
    ~VrtpConnectionImpl() override;
    VrtpConnectionImpl(const VrtpConnectionImpl &) = delete;
    VrtpConnectionImpl &operator=(const VrtpConnectionImpl &) = delete;

    // VrtpConnection
    int32_t SetBweParams(VrtpBweParams &params) override;
    int32_t InputBweRlData(uint8_t *data, uint32_t length) override;
    int32_t SetRlModel(uint8_t *data, uint32_t length) override;
    int32_t SetPacingParams(VrtpPacingParams &params) override;
    int32_t SetPacingPriorityParams(VrtpPacingPriority priority, VrtpPacingPriorityParams &params) override;
    VrtpStream *CreateStream(uint32_t streamId) override;
    VrtpStream *CreateStream(uint32_t streamId, VrtpStreamEnabled &enabled) override;
    int32_t DeleteStream(VrtpStream *stream) override;
    int32_t InputPacket(VrtpStream *stream, VrtpPacketInfo &info) override;
    void RegisterPacketOutputCallback(ConnectionOutputCallback *callback) override;
    void RegisterEventCallback(ConnectionEventEnabled &enabled, ConnectionNotifyCallback *callback) override;
    void ProcessInternalEvent(VrtpStream *stream, uint32_t mask) override;
    int32_t GetSendStatistics(VrtpConnectionSendStatistic &stat) override;
    int32_t GetRecvStatistics(VrtpConnectionRecvStatistic &stat) override;

    // ConnectionProcessCallback
    int32_t SendRtpPacket(PacketWrapper *wrapper) override;
    int32_t SendArqRtpPacket(PacketWrapper *wrapper) override;
    int32_t SendRtcpPacket(PacketWrapper *wrapper) override;
    void OnSsrcConfiged(VrtpStreamImpl *stream, VrtpSsrc &ssrc) override;
    void OnStreamBandwidthChanged(uint32_t streamIndex, uint32_t bandwidth) override;
    void OnStreamPacingClear(uint32_t streamIndex, int32_t clearCache, int32_t clearStream) override;
    void OnStreamPriorityChanged(uint32_t streamIndex, VrtpPacingPriority priority, int32_t isMain) override;
    int32_t GetStreamSendStatistics(uint32_t streamIndex, StreamSendPktStatistic &packets,
                                    StreamSendFrameStatistic &frames) override;

    // NackPacketEnqueueCallback
    int32_t EnqueueNackPacket(PacketWrapper *wrapper) override;

    // BweChangedCallback
    void OnReceivedTMMBRChanged(uint32_t kbps) override;
    void OnRlBweParamPrepared(NetRecvStateForRl &state) override;

    // Media, FEC and retransmissions dropped because the connection does
    // not pace (made from an enable record with pacing 0).
    uint32_t UnpacedDropped() const { return m_unpacedDropped.load(); }
    // RTP packets kept from a stream because another SSRC is still heard
    // on it.
    uint32_t StrayDropped() const { return m_strayDropped.load(); }

    // How long a stream's SSRC must have been silent before a packet of
    // another SSRC may take its place: longer than the gap between packets
    // of any live source, short enough for a sender that changed its SSRC
    // (its first frames of the new one are lost, and a key frame is asked
    // for at once when it is taken).
    static constexpr int64_t kSsrcHoldMs = 500;

private:
    VrtpStreamImpl *RouteLocked(const std::map<uint32_t, VrtpStreamImpl *> &map, uint32_t ssrc);
    VrtpStreamImpl *FindLocked(VrtpStream *stream);
    // A packet of another SSRC than the one the stream receives while that
    // one is still heard (within kSsrcHoldMs): a stray, which must neither
    // reach the stream (it would empty its jitter buffer) nor become its
    // SSRC.
    bool IsStrayLocked(const VrtpStreamImpl &stream, uint32_t ssrc, int64_t nowMs);
    bool Paced() const { return m_pacing.load() != 0; }
    // Hands the RTCP packets the streams built during a process step to the
    // output, once the step let go of the stream locks: the output may call
    // the application, which may come back into the stack (a synchronous
    // receive of its own packets) or wait for a thread that holds them.
    void FlushRtcp();

    // An RTCP packet built under the stream locks, copied out of its pool
    // buffer (which goes back with its stream) until the step sends it.
    struct PendingRtcp {
        VrtpPacketId id;
        std::vector<uint8_t> data;
    };

    const uint32_t m_connectionId;
    const VrtpConnectionDirection m_direction;
    VrtpConnectionEnabled m_enabled{};
    std::atomic<uint32_t> m_pacing{0};
    bool m_directSend = false;
    RWLock m_streamLock;
    // The SSRC maps are also written from the receive path (adoption of a
    // new SSRC) under the stream lock held shared, so they have their own.
    std::mutex m_mapLock;
    std::map<uint32_t, VrtpStreamImpl *> m_rtpSsrcMap;
    std::map<uint32_t, VrtpStreamImpl *> m_rtcpSsrcMap;
    std::list<VrtpStreamImpl *> m_streamList;
    std::array<std::unique_ptr<VrtpStreamImpl>, VRTP_MAX_STREAMS> m_streams;
    std::unique_ptr<PacketPool> m_packetPool;
    std::unique_ptr<PacingSender> m_pacingSender;
    std::unique_ptr<BandwidthEstimator> m_bandwidthEstimator;
    std::unique_ptr<RlInferBandWidth> m_rlInfer;
    bool m_rlActive = false;
    ConnectionNotifyCallback *m_notify = nullptr;
    ConnectionEventEnabled m_eventEnabled{};
    VrtpPacketId m_packetId;
    std::atomic<uint64_t> m_recvBytes{0};
    std::atomic<uint32_t> m_recvPackets{0};
    std::atomic<uint32_t> m_unpacedDropped{0};
    // Per stream slot: when a packet of the stream's receive SSRC last came
    // (0: never since the slot was filled).
    std::array<std::atomic<int64_t>, VRTP_MAX_STREAMS> m_ssrcHeardMs{};
    std::atomic<uint32_t> m_strayDropped{0};
    std::mutex m_rtcpOutLock;
    std::vector<PendingRtcp> m_rtcpOut;
};

}  // namespace vrtp

#endif
