// The engine's holder of one RTP-stack connection (net-adapt mode 1): it
// owns the VrtpConnection, drives it on its own "VrtpProc" thread (pacing,
// bandwidth estimation and every stream's timers, 1 ms apart), takes the
// packets it emits (ConnectionOutputImpl: out through the stream's encoder
// channel) and its events (ConnectionNotifyCallBackImpl: bandwidth reports
// to the application, pacing reports that make overfull streams drop
// frames), and keeps for every stream the channel pair that serves it.
//
// All connections of the process live in one registry keyed by type (0
// send, 1 receive) and id. A connection is destroyed only once no lookup
// still uses it, its thread has stopped and its channel pairs are released.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_CONNECTION_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_CONNECTION_H

#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/vie_interfaces.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vme_engine {

class ViEVrtpChannel;

// Application message kind of a bandwidth report.
constexpr int32_t kMsgBitrateReport = 620;

// The record of message 620.
struct ConnectionBitrateRecord {
    uint32_t connectionId;
    uint32_t tmmbr;
    uint64_t reserved;
};

// The connection's bandwidth parameters (kbit/s).
struct ConnectionBweParams {
    uint32_t current;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t type;
};

class ConnectionOutputImpl : public ConnectionOutputCallback {
public:
    ConnectionOutputImpl(uint32_t connectionId, uint32_t type) : connectionId_(connectionId), type_(type) {}
    int32_t SendPacket(VrtpPacketId &id, VrtpPacketInfo &info) override;
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }

private:
    const uint32_t connectionId_;
    const uint32_t type_;
};

class ConnectionNotifyCallBackImpl : public ConnectionNotifyCallback {
public:
    void NotifyBandwidth(uint32_t connectionId, uint32_t bandwidth) override;
    void NotifyAppData(uint32_t, vrtp::NetRecvStateForRl *, uint32_t) override {}
    void NotifyPacingStatus(uint32_t connectionId, VrtpPacingStatus *status) override;
    void NotifyStreamCacheCleared(uint32_t, VrtpStreamCacheCleared *) override {}
    void Register(uint64_t userId, ChannelMsgCallback callback);

private:
    std::mutex lock_;
    uint64_t userId_ = 0;
    ChannelMsgCallback callback_ = nullptr;
};

class ViEConnection {
public:
    static constexpr uint32_t kDropCounters = 100;

    // The engine's RTP-stack start: 0 on success. Goes through the factory
    // seam of the engine core (video_engine.h); InitRtpStack is what a
    // factory fills it with.
    static int32_t Init();
    static int32_t InitRtpStack();

    // The registry. Create: a new connection (or null, traced) with the next
    // connection id in connectionId.
    static std::shared_ptr<ViEConnection> Create(uint32_t type, uint32_t &connectionId);
    // Returns once the connection is destroyed: -1 when there is none.
    static int32_t DeleteConnection(uint32_t type, uint32_t connectionId);
    static std::shared_ptr<ViEConnection> GetConnection(uint32_t type, uint32_t connectionId);
    // Destroys every connection; the next connection id is 0 again.
    static void DeleteAllConnections();
    // The next stream id all connections draw from (tests).
    static uint32_t NextStreamId();

    ~ViEConnection();

    int32_t SetConnectionParams(const ConnectionBweParams &params);
    // Creates a stream for the pair and binds it: 0, or -1 (nothing bound)
    // when the stack gives no stream.
    int32_t ConnectChannel(ViEVrtpChannel *encChannel, ViEVrtpChannel *decChannel, bool upstream);
    // registering: the channel that bound the stream. The channels are
    // released (waiting for their threads' uses) before the stream goes.
    int32_t DisconnectChannel(ViEVrtpChannel *registering, ViEVrtpChannel *other);
    // Releases the pair channel belongs to (0), or -1 when it has none here.
    int32_t ReleaseChannel(ViEVrtpChannel *channel);
    // Under the connection lock.
    int32_t GetStreamChannels(uint32_t streamId, ViEVrtpChannel *&encChannel, ViEVrtpChannel *&decChannel);
    // Sends a packet the stack emitted for a stream through the stream's
    // encoder channel, which calls the application's send function: not
    // under the connection lock (that function may receive synchronously,
    // and a stream close on another thread takes the lock under the engine
    // mutex). A disconnect waits for the sends that found its pair before.
    int32_t SendStreamPacket(uint32_t streamId, const VrtpPacketInfo &info);
    int32_t RegisterBandwidthNotifyCallback(uint64_t userId, ChannelMsgCallback callback);
    int32_t GetSendStatistics(VrtpConnectionSendStatistic *statistics);
    int32_t GetRecvStatistics(VrtpConnectionRecvStatistic *statistics);
    // Packet input.
    int32_t InputRtpPacket(uint8_t *data, uint32_t length);
    int32_t InputRtcpPacket(VrtpStream *stream, uint8_t *data, uint32_t length);

    uint32_t Id() const { return id_; }
    uint32_t Type() const { return direction_ == VRTP_DIRECTION_RECV ? 1 : 0; }
    VrtpConnection *Stack() const { return connection_.get(); }
    std::mutex &Lock() { return lock_; }
    // The pacing drop counter of a report position (under the lock).
    uint64_t &DropCounter(uint32_t index) { return dropCounters_[index]; }
    size_t StreamCount();

private:
    ViEConnection(uint32_t id, uint32_t type);
    bool Initialize();
    static bool ProcessThread(void *object);
    bool Process();
    // Stops "VrtpProc", waiting as often as it takes.
    void StopProcessThread();
    // Returns once no send that found a channel pair before is still in
    // it, other than the ones this thread is inside; under lock_ (held).
    void WaitForSendsLocked(std::unique_lock<std::mutex> &held);

    const uint32_t id_;
    const VrtpConnectionDirection direction_;
    ConnectionNotifyCallBackImpl notify_;
    std::unique_ptr<ConnectionOutputImpl> output_;
    std::unique_ptr<ThreadWrapper> thread_;
    bool threadStarted_ = false;
    std::unique_ptr<VrtpConnection> connection_;
    std::mutex lock_;
    std::map<uint32_t, ViEVrtpChannel *> encChannels_;
    std::map<uint32_t, ViEVrtpChannel *> decChannels_;
    // Sends in a channel outside lock_ (under lock_), and their end.
    uint32_t sends_ = 0;
    std::condition_variable sendsEnded_;
    uint64_t dropCounters_[kDropCounters] = {};
};

}  // namespace vme_engine

#endif
