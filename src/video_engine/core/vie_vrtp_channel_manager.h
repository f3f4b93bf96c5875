// The channel manager of net-adapt mode 1: its channels run over the
// engine's RTP stack (ViEVrtpChannel, no network adaptation context); it
// creates, finds and deletes the stack's connections, joins channel pairs
// to them as streams, and routes received RTP and RTCP into them.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_VRTP_CHANNEL_MANAGER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_VRTP_CHANNEL_MANAGER_H

#include <stdint.h>

#include "video_engine/channel/vie_connection.h"
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/core/vie_channel_manager.h"

namespace vme_engine {

// The bandwidth settings of a connection (kbit/s).
struct VrtpConnectionBweSettings {
    uint32_t reserved;
    uint32_t current;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t connectionId;
    uint32_t connectionType;
};

class VieVrtpChannelManager : public ViEChannelManager {
public:
    VieVrtpChannelManager(int32_t engineId, uint32_t numberOfCores);
    // Deletes every connection of the process first.
    ~VieVrtpChannelManager() override;

    int32_t ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId) override;
    int32_t DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId) override;

    // The channel's parameters; its encoder, when there is one, takes their
    // size and ladder as its level table.
    int32_t SetNetATESendParam(int32_t channelId, const NetATESendParam &params) override;
    int32_t CreateDecChannel(int32_t &channelId, int32_t dataType) override;
    // A missing channel: "RecvStreamIdChangeCallback %d error" and the
    // base's answer; the other two callbacks answer -1.
    int32_t RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                       ChannelMsgCallback callback) override;
    int32_t RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                     ChannelMsgCallback callback) override;
    int32_t RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channelId,
                                        ChannelMsgCallback callback) override;
    int32_t SetNetATERTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id, uint64_t streamId) override;
    int32_t SetNetATESendRtpSeq(int32_t channelId, uint16_t sequence) override;
    int32_t SetNETATERecvTMMBR(int32_t channelId, int32_t kind, uint32_t bitrate) override;
    int32_t EnableRTCP(int32_t channelId, int32_t enable) override;
    int32_t SetChannelFlag(int32_t channelId, int32_t flag) override;

    // Packet entries: no manager lock (the caller's read scope keeps the
    // channel).
    int32_t ReceivedRTPPacket(ViEChannel *channel, uint8_t *data, int32_t length) override;
    int32_t ReceivedRTCPPacket(ViEChannel *channel, uint8_t *data, int32_t length, int32_t dataTypeFlag) override;

    // The connection's bandwidth settings (the estimator record of the base
    // stays as it is there).
    using ViEChannelManager::SetBweParams;
    int32_t SetBweParams(const VrtpConnectionBweSettings &settings);
    int32_t SetDataChannelStatus(int32_t) override { return 0; }
    // A connection's statistics: the stack's result, -1 without a
    // connection or record.
    using ViEChannelManager::GetRecvNetInfoStatistics;
    using ViEChannelManager::GetSendNetInfoStatistics;
    int32_t GetSendNetInfoStatistics(int32_t connectionId, VrtpConnectionSendStatistic *statistics);
    int32_t GetRecvNetInfoStatistics(int32_t connectionId, VrtpConnectionRecvStatistic *statistics);

    int32_t CreateConnection(int32_t &connectionId, int32_t type) override;
    int32_t DeleteConnection(int32_t connectionId, int32_t type) override;
    int32_t AddConnectionStream(int32_t connectionId, int32_t type, int32_t encChannelId,
                                int32_t decChannelId) override;
    int32_t RemoveConnectionStream(int32_t connectionId, int32_t type, int32_t encChannelId,
                                   int32_t decChannelId) override;
    int32_t RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type, uint64_t userId,
                                                      void *callback) override;
    int32_t UpdateRtpStreamTypePadding(int32_t channelId, int32_t padding) override;
    int32_t UpdateRemoteStreamStatus(int32_t channelId, int32_t status) override;
    int32_t SetNoStreamFramesSentCB(void *userData, int32_t channelId, void *callback) override;

protected:
    ViEChannel *NewChannel(int32_t channelId, int32_t channelType, int32_t dataType) override;
    bool UsesNetATE() const override { return false; }
    bool InitsChannelsOutsideMapLock() const override { return true; }
    // A channel still joined to a stream leaves its connection first.
    void ReleaseChannel(ViEChannel *channel) override;

private:
    static ViEVrtpChannel *Vrtp(ViEChannel *channel) { return static_cast<ViEVrtpChannel *>(channel); }
    // The encoder's level table from a channel's send parameters.
    static ViEEncoderScope ScopeOf(const NetATESendParam &params);
    // The connection of that id and type; traced when there is none.
    std::shared_ptr<ViEConnection> FindConnection(int32_t connectionId, int32_t type) const;
    // A stream's encoder and decoder channels and its connection, each
    // traced when missing; the caller holds the channel map lock.
    bool StreamPartiesLocked(int32_t connectionId, int32_t type, int32_t encChannelId, int32_t decChannelId,
                             ViEVrtpChannel **enc, ViEVrtpChannel **dec, std::shared_ptr<ViEConnection> *connection);
};

}  // namespace vme_engine

#endif
