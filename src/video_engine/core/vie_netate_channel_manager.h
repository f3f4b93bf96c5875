// The channel manager of every engine whose net-adapt mode is not 1: its
// channels send and receive through the network adaptation engine. It adds
// one engine-wide bandwidth estimator, a module of the engine's process
// thread, which takes the estimation settings, the data channel's TMMBR, the
// connect mode of the send parameters and the packets used for estimation.
// Every channel operation traces its entry and end.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_NETATE_CHANNEL_MANAGER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_NETATE_CHANNEL_MANAGER_H

#include <stdint.h>

#include <memory>
#include <mutex>

#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"
#include "video_engine/core/vie_channel_manager.h"

namespace vme_engine {

class VieNetateChannelManager : public ViEChannelManager {
public:
    VieNetateChannelManager(int32_t engineId, uint32_t numberOfCores);
    // Deregisters the estimator from the process thread, then the base
    // deletes the remaining channels.
    ~VieNetateChannelManager() override;

    // Stores the thread and registers the estimator on it.
    void SetModuleProcessThread(ProcessThread *processThread) override;

    int32_t CreateChannel(int32_t &channelId, int32_t dataType) override;
    int32_t CreateChannel(int32_t &channelId, ViEOriginalChannel original) override;
    int32_t DeleteChannel(int32_t channelId) override;
    int32_t ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId) override;
    int32_t DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId) override;
    int32_t CreateDecChannel(int32_t &channelId, int32_t dataType) override;
    int32_t DeleteDecChannel(int32_t channelId) override;

    // The send parameters' connect mode and the TMMBR with its maximum reach
    // the estimator whether or not the channel exists.
    int32_t SetNetATESendParam(int32_t channelId, const NetATESendParam &params) override;
    int32_t SetAssignedTMMBR(int32_t channelId, uint32_t tmmbr, uint32_t maxBitrate) override;

    // Packet entries: no lock, no trace.
    int32_t ReceivedRTPPacket(ViEChannel *channel, uint8_t *data, int32_t length) override;
    int32_t ReceivedRTCPPacket(ViEChannel *channel, uint8_t *data, int32_t length, int32_t dataTypeFlag) override;

    // The estimator's operations: no manager lock.
    int32_t SetBweParams(const VME_V_BWE_PARAMS &params) override;
    int32_t SetDataChannelStatus(int32_t status) override;
    int32_t RegisterBWEChangedCallback(BWEChangedCallback *callback) override;
    int32_t IncomingPacket(const uint8_t *packet, uint32_t length, uint8_t skipId, uint8_t extensionId,
                           bool dataStream) override;
    void GetNetInfoStatistics(ViENetInfoStatistics &statistics) override;

    VMEBandwidthEstimator &Estimator() { return *bwe_; }

private:
    // Hands the estimator's reports to the engine's callback.
    class EstimateRelay : public BweEstimateObserver {
    public:
        void OnBWEChanged(uint32_t bitrateKbps, const char *history) override;
        void SetTarget(BWEChangedCallback *target);

    private:
        std::mutex lock_;
        BWEChangedCallback *target_ = nullptr;
    };


    EstimateRelay relay_;
    std::unique_ptr<VMEBandwidthEstimator> bwe_;
    bool bweRegistered_ = false;
};

}  // namespace vme_engine

#endif
