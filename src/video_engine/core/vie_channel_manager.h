// The owner of every channel of one engine: the encoder and decoder
// channels, the encoders of the encoder channels (shared by the channels
// made from an original channel), which decoder channel is connected to
// which encoder channel, and the channel ids 0 to 57. Interfaces reach
// channels only through a ViEChannelManagerReadScope. Two locks, always in
// this order: the manager lock (shared by read scopes, exclusive while a
// channel is deleted), then the channel-map lock (exclusive while the maps
// change, shared by lookups). Channels, encoders and contexts are deleted
// after both are released.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_CHANNEL_MANAGER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_CHANNEL_MANAGER_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>

#include "video_engine/channel/netate_adapter.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/rw_lock_wrapper.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_manager_base.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

// Holds a reader-writer lock shared or exclusively for its lifetime.
class RWLockReadScope {
public:
    explicit RWLockReadScope(RWLockWrapper &lock) : lock_(lock) { lock_.AcquireLockShared(); }
    ~RWLockReadScope() { lock_.ReleaseLockShared(); }
    RWLockReadScope(const RWLockReadScope &) = delete;
    RWLockReadScope &operator=(const RWLockReadScope &) = delete;

private:
    RWLockWrapper &lock_;
};

class RWLockWriteScope {
public:
    explicit RWLockWriteScope(RWLockWrapper &lock) : lock_(lock) { lock_.AcquireLockExclusive(); }
    ~RWLockWriteScope() { lock_.ReleaseLockExclusive(); }
    RWLockWriteScope(const RWLockWriteScope &) = delete;
    RWLockWriteScope &operator=(const RWLockWriteScope &) = delete;

private:
    RWLockWrapper &lock_;
};

// The result of the forwards that answer an engine code for a missing
// channel.
constexpr int32_t kViEChannelManagerNoChannel = 12002;

// The original channel of CreateChannel: the new channel shares its encoder.
struct ViEOriginalChannel {
    int32_t channelId;
};

// The five figures of GetNetInfoStatistics.
struct ViENetInfoStatistics {
    int32_t netState;
    int32_t lostRate;
    int32_t longTermLostRate;
    int32_t aveDelay;
    int32_t recvBitrate;
};

class ViEChannelManager : public ViEManagerBase, public ChannelNumGet {
public:
    static constexpr int32_t kMaxChannels = 58;

    ViEChannelManager(int32_t engineId, uint32_t numberOfCores);
    ~ViEChannelManager() override;

    // Net-adapt mode 1 gives the manager over the RTP stack, any other mode
    // the manager over the network adaptation engine. Null when allocation
    // fails.
    static ViEChannelManager *CreateByNetAdaptMode(int32_t engineId, uint32_t numberOfCores, int32_t netAdaptMode);

    // Encoder channels (those with an encoder) and the other channels,
    // under the manager lock held exclusively.
    void GetChannelNum(uint32_t &encoders, uint32_t &decoders) override;
    virtual void SetModuleProcessThread(ProcessThread *processThread);

    // Life of channels: 0, or -1 (traced) with nothing left behind.
    virtual int32_t CreateChannel(int32_t &channelId, int32_t dataType);
    virtual int32_t CreateChannel(int32_t &channelId, ViEOriginalChannel original);
    virtual int32_t DeleteChannel(int32_t channelId);
    virtual int32_t ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId);
    virtual int32_t DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId);
    virtual int32_t CreateDecChannel(int32_t &channelId, int32_t dataType);
    virtual int32_t DeleteDecChannel(int32_t channelId);

    // Forwards to the channel's network adaptation operation of the same
    // name, under the channel-map lock shared. 0 whether or not the channel
    // exists, unless stated.
    virtual int32_t SetNetATESendParam(int32_t channelId, const NetATESendParam &params);
    // The channel's result; -1 for a missing channel.
    virtual int32_t SetSTGConnectModeParam(int32_t channelId, int32_t localStg, int32_t remoteStg);
    virtual int32_t EnableRTCP(int32_t channelId, int32_t enable);
    virtual int32_t SetNetATESendBitrateRange(int32_t channelId, uint32_t maximum, uint32_t minimum);
    virtual int32_t SetNetATEFlowCtrlBitrate(int32_t channelId, uint32_t bitrate);
    virtual int32_t SetOverAdjRate(int32_t channelId, double rate);
    virtual int32_t SetNetATEWIFIInfo(int32_t channelId, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                      const char *bssid);
    virtual int32_t GetNetATESendParam(int32_t channelId, NetATESendParam &params);
    // The channel's result; kViEChannelManagerNoChannel for a missing channel.
    virtual int32_t SetAssignedTMMBR(int32_t channelId, uint32_t tmmbr, uint32_t maxBitrate);
    virtual int32_t SetStreamIDLastest(int32_t channelId, uint64_t streamId);
    virtual int32_t GetAssignedTMMBR(int32_t channelId, uint32_t &tmmbr);
    virtual int32_t RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channelId,
                                      NetATETmmbrFunction function);
    virtual int32_t SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channelId,
                                        NetATETmmbrFunction function);
    virtual int32_t RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                               ChannelMsgCallback callback);
    virtual int32_t RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                             ChannelMsgCallback callback);
    virtual int32_t RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channelId,
                                                ChannelMsgCallback callback);
    virtual int32_t SetNetATERTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id, uint64_t streamId);
    virtual int32_t SetNETATERecvRTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id);
    virtual int32_t SetNetATERecvParam(int32_t channelId, const NetATERecvParam &params);
    virtual int32_t SetRecvNetChrParams(int32_t channelId, uint32_t intervalMs);
    virtual int32_t SetSendNetChrParams(int32_t channelId, uint32_t intervalMs);
    virtual int32_t GetNetATERecvParam(int32_t channelId, NetATERecvParam &params);
    virtual int32_t SetNetATERTPExtHeadHARQID(int32_t channelId, int32_t kind, int32_t id);
    virtual int32_t SetNetATESendRtpSeq(int32_t channelId, uint16_t sequence);
    // Also to the channel's encoder when it has one.
    virtual int32_t SetNetATERtpExtHeader(int32_t channelId, int32_t value);
    virtual int32_t SetChannelFlag(int32_t, int32_t) { return 0; }
    virtual int32_t SetNetATERecvCVOID(int32_t channelId, int32_t id);
    virtual int32_t SetNetATEFirRespondInterval(int32_t channelId, uint32_t intervalMs);
    virtual int32_t SetNETATERecvRTPExtHeadHARQID(int32_t channelId, int32_t kind, int32_t id);
    virtual int32_t SetNETATERecvTMMBR(int32_t channelId, int32_t kind, uint32_t bitrate);
    virtual int32_t SetInitFirSeq(int32_t channelId, uint8_t sequence);

    // Packet entries: the caller holds a read scope and passes the channel.
    virtual int32_t ReceivedRTPPacket(ViEChannel *, uint8_t *, int32_t) { return 0; }
    virtual int32_t ReceivedRTCPPacket(ViEChannel *, uint8_t *, int32_t, int32_t) { return 0; }

    // Bandwidth estimation (the network adaptation manager's estimator).
    virtual int32_t SetBweParams(const VME_V_BWE_PARAMS &) { return 0; }
    virtual int32_t SetDataChannelStatus(int32_t) { return 0; }
    virtual int32_t RegisterBWEChangedCallback(BWEChangedCallback *) { return 0; }
    virtual void ReservedBweOperation(int32_t) {}
    virtual int32_t IncomingPacket(const uint8_t *, uint32_t, uint8_t, uint8_t, bool) { return 0; }
    virtual void GetNetInfoStatistics(ViENetInfoStatistics &) {}
    virtual void GetSendNetInfoStatistics(int32_t, ViENetInfoStatistics &) {}
    virtual void GetRecvNetInfoStatistics(int32_t, ViENetInfoStatistics &) {}

    // Handed to the coding module of every encoder and decoder channel made
    // afterwards (not owned).
    void SetCodingModuleUser(void *user) { codingModuleUser_.store(user); }
    void *CodingModuleUser() const { return codingModuleUser_.load(); }

    // Connections belong to the manager over the RTP stack.
    virtual int32_t CreateConnection(int32_t &, int32_t) { return -1; }
    virtual int32_t DeleteConnection(int32_t, int32_t) { return -1; }
    virtual int32_t AddConnectionStream(int32_t, int32_t, int32_t, int32_t) { return -1; }
    virtual int32_t RemoveConnectionStream(int32_t, int32_t, int32_t, int32_t) { return -1; }
    virtual int32_t RegisterConnectionBandwidthNotifyCallback(int32_t, int32_t, uint64_t, void *) { return -1; }
    virtual int32_t UpdateRtpStreamTypePadding(int32_t, int32_t) { return -1; }
    virtual int32_t UpdateRemoteStreamStatus(int32_t, int32_t) { return 0; }
    virtual int32_t SetNoStreamFramesSentCB(void *, int32_t, void *) { return 0; }

    // The adapter record every context is created with.
    static const NetATEAdapterCallbacks &AdapterCallbacks();

protected:
    // The channel a creation makes (the manager over the RTP stack makes its
    // own kind) and whether channels get network adaptation contexts.
    virtual ViEChannel *NewChannel(int32_t channelId, int32_t channelType, int32_t dataType);
    virtual bool UsesNetATE() const { return true; }
    // Whether a new channel's Init runs without the channel-map lock (its id
    // is taken under it and the channel inserted under it afterwards).
    virtual bool InitsChannelsOutsideMapLock() const { return false; }
    // Called after a channel left the maps, before it is destroyed, outside
    // the locks.
    virtual void ReleaseChannel(ViEChannel *) {}
    RWLockWrapper &MapLock() const { return *mapLock_; }
    int32_t EngineId() const { return engineId_; }
    uint32_t NumberOfCores() const { return numberOfCores_; }
    // Lookups for a caller holding MapLock(); null when missing (traced).
    ViEChannel *ChannelLocked(int32_t channelId) const { return ViEChannelPtr(channelId); }
    ViEEncoder *EncoderLocked(int32_t channelId) const { return ViEEncoderPtr(channelId); }
    int32_t TraceId(int32_t channelId = -1) const;
    // The entry trace of a forward: "begin, channelId:%d" (kChannelId),
    // "begin, channelId: %d" (kChannelIdBlank) or none (the caller's own).
    enum class ForwardEntry { kChannelId, kChannelIdBlank, kNone };
    // The end trace of a forward: "end" always, or "end, channel not exist"
    // for a missing channel (the forwards whose result is the channel's).
    enum class ForwardEnd { kAlways, kTellMissing };
    // Runs op on the channel under the channel-map lock shared, between the
    // entry and end traces; false when the channel does not exist (traced).
    template <typename Op>
    bool WithChannel(int32_t channelId, ForwardEntry entry, ForwardEnd end, Op op);
    ProcessThread *ModuleProcessThread() const { return processThread_; }
    // The error traces of the deletions carry the key mark (the base's
    // lines); the network adaptation manager writes them without it.
    void SetDeletionErrorsKeyed(bool keyed) { deletionErrorKey_ = keyed ? kTraceKeyLogFlag : 0; }

private:
    friend class ViEChannelManagerReadScope;

    int32_t GetFreeChannelId();
    // With the channel-map lock held: a free id, or -1 (traced) without a
    // module process thread or a free id.
    int32_t TakeChannelIdLocked();
    // The creations of a manager whose channels initialise outside the lock.
    int32_t CreateChannelInitUnlocked(int32_t &channelId, int32_t dataType);
    int32_t CreateSharedChannelInitUnlocked(int32_t &channelId, ViEOriginalChannel original);
    // With the channel-map lock held: the encoder of the original channel of
    // a shared channel, or nullptr (traced) when it does not exist.
    ViEEncoder *OriginalEncoderLocked(int32_t originalId) const;
    // With the channel-map lock held: enters an initialised shared channel
    // with the original's encoder, which gives it its send codec if it has
    // one.
    void AddSharedChannelLocked(int32_t channelId, ViEEncoder *encoder, std::unique_ptr<ViEChannel> channel);
    void ReturnChannelId(int32_t channelId);
    ViEChannel *ViEChannelPtr(int32_t channelId) const;
    ViEEncoder *ViEEncoderPtr(int32_t channelId) const;
    bool ChannelUsingViEEncoder(int32_t channelId) const;
    // Disconnection with the channel-map lock held exclusively: -1 (traced)
    // unless decChannelId is connected to encChannelId.
    int32_t DisconnectLocked(int32_t encChannelId, int32_t decChannelId);
    // Deletes a channel taken out of the maps, then its contexts.
    static void DestroyChannel(ViEChannel *channel);

    const int32_t engineId_;
    const uint32_t numberOfCores_;
    std::map<int32_t, ViEChannel *> channelMap_;
    std::map<int32_t, ViEEncoder *> encoderMap_;
    std::map<int32_t, int32_t> connectionMap_;  // decoder channel to encoder channel
    int32_t freeChannelIds_[kMaxChannels];
    ProcessThread *processThread_ = nullptr;
    std::atomic<void *> codingModuleUser_{nullptr};
    int32_t deletionErrorKey_ = kTraceKeyLogFlag;
    // Created last: guards the maps and the free-id table.
    std::unique_ptr<RWLockWrapper> mapLock_;
};

// A read scope on the channel manager: while it is open no channel is
// deleted, so the pointers its lookups return stay valid.
class ViEChannelManagerReadScope : public ViEManagerReadScope {
public:
    explicit ViEChannelManagerReadScope(const ViEChannelManager &manager);
    // Null (traced) for an unknown id.
    ViEChannel *Channel(int32_t channelId) const;
    ViEEncoder *Encoder(int32_t channelId) const;
    // True when another channel id uses the same encoder.
    bool ChannelUsingViEEncoder(int32_t channelId) const;

private:
    const ViEChannelManager &channelManager_;
};

template <typename Op>
bool ViEChannelManager::WithChannel(int32_t channelId, ForwardEntry entry, ForwardEnd end, Op op)
{
    if (entry == ForwardEntry::kChannelId) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceInfo, TraceId(channelId),
                   "begin, channelId:%d", channelId);
    } else if (entry == ForwardEntry::kChannelIdBlank) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceInfo, TraceId(channelId),
                   "begin, channelId: %d", channelId);
    }
    RWLockReadScope scope(*mapLock_);
    ViEChannel *channel = ViEChannelPtr(channelId);
    if (channel != nullptr) {
        op(*channel);
    }
    Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceInfo, TraceId(channelId), "%s",
               channel == nullptr && end == ForwardEnd::kTellMissing ? "end, channel not exist" : "end");
    return channel != nullptr;
}

}  // namespace vme_engine

#endif
