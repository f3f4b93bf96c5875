// The receive-side bandwidth estimator of a video call on the engine's own
// transport. It reads the estimator element of each received RTP packet's
// header extension, feeds the video and the data stream estimators, merges
// their reports every 500 ms, runs the rate controller, keeps a twelve-line
// history and tells its observer the controller's rate whenever it changes.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_VME_BANDWIDTH_ESTIMATOR_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_VME_BANDWIDTH_ESTIMATOR_H

#include <stdint.h>

#include <atomic>

#include "video_engine/coding/bwe/bwe_rate_controller.h"
#include "video_engine/coding/bwe/bwe_stream_estimator.h"
#include "video_engine/common/module.h"

namespace vme_engine {

struct VME_V_BWE_PARAMS {
    uint32_t bSTGMode;
    uint32_t uiBWEBitRate;
    uint32_t uiBWEMinBitRate;
    uint32_t uiBWEMaxBitRate;
};

// The estimator's own observer (the engine's BWEChangedCallback is reached
// through it by the channel manager).
class BweEstimateObserver {
public:
    virtual void OnBWEChanged(uint32_t bitrateKbps, const char *history) = 0;
    virtual ~BweEstimateObserver() = default;
};

struct BweNetStateSummary {
    int32_t netState;
    int32_t lostRate;
    int32_t longTermLostRate;
    int32_t aveDelay;
    int32_t recvBR;
};

constexpr int kBweHistoryLines = 12;
constexpr int kBweHistoryLineSize = 400;
constexpr int kBweReportTextSize = 80000;

class VMEBandwidthEstimator : public Module {
public:
    // traceFunc defaults to the engine's trace; the clock is BweClockNowMs.
    explicit VMEBandwidthEstimator(BweTraceFunc traceFunc = nullptr);
    ~VMEBandwidthEstimator() override;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;
    void RegisterBWEChangedCallback(BweEstimateObserver *observer) { observer_ = observer; }
    int32_t SetParams(const VME_V_BWE_PARAMS &params);
    void SetDataChannelStatus(int status);
    // 0, or -1 for a packet without payload after its header and extension.
    int32_t IncomingPacket(const uint8_t *packet, uint32_t length, uint8_t skipId, uint8_t extensionId,
                           bool dataStream);
    void SetConnectMode(int mode);
    void GetNetState(BweNetStateSummary *out) const;
    void SetDataChannelTMMBRandmaxBR(uint32_t tmmbr, uint32_t maxBitrate);

    // Read access for tests.
    const BweRateController &controller() const { return controller_; }
    BweStreamEstimator &videoEstimator() { return video_; }
    BweStreamEstimator &dataEstimator() { return data_; }
    const char *historyLine(int index) const { return history_[index % kBweHistoryLines]; }
    int historyIndex() const { return historyIndex_; }
    uint32_t dataTmmbr() const { return dataTmmbr_; }
    uint32_t dataMaxBitrate() const { return dataMaxBitrate_; }

private:
    void TmmbrEstimate(BweNetStateReport report, uint32_t now);
    void SaveRecvNetStateData(const BweNetStateReport &report);
    void GetBWChangedInformation();

    BweTimeFunc timeFunc_;
    BweTraceFunc traceFunc_;
    BweEstimateObserver *observer_;
    BweStreamEstimator video_;
    BweStreamEstimator data_;
    BweRateController controller_;
    int dataChannelStatus_;
    uint32_t lastProcessTime_;
    uint32_t lastReduceTime_;
    uint32_t curBitrate_;
    uint32_t maxBitrate_;
    uint32_t lastReportedBitrate_;
    uint32_t dataMaxBitrate_;
    uint32_t dataTmmbr_;
    // Set by the receive path, read by the process thread.
    std::atomic<bool> packetSeen_;
    BweNetStateReport dataCache_;
    char history_[kBweHistoryLines][kBweHistoryLineSize];
    int historyIndex_;
    char *reportText_;
};

// Reads the estimator element of an RTP packet (fixed header, then the
// one-byte header extension): ssrc, sequence numbers, send time and byte
// counter. Returns the extension block's byte length (0 without the X bit)
// or -1 when the packet is too short for its header or extension.
int32_t BweParseRtpPacket(const uint8_t *packet, uint32_t length, uint8_t skipId, uint8_t extensionId,
                          BwePacketInfo *info, bool *hasExtension);

}  // namespace vme_engine

#endif
