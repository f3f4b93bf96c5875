// Turns the stream estimators' net-state reports into the rate the receiver
// asks its peer to send: reduces at once on a reduce report, rises in steps
// after a count of calm reports, and bounds every rise by what the link has
// carried (1.3 times the largest receive rate, a loss-corrected receive
// rate, a capacity estimate and a ceiling each reduction lowers). Driven on
// the module's process thread; no lock of its own.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_BWE_RATE_CONTROLLER_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_BWE_RATE_CONTROLLER_H

#include <stdint.h>

#include "video_engine/coding/bwe/bwe_types.h"

namespace vme_engine {

struct BweReport {
    int32_t netState;
    int32_t stateType;
    int32_t lostRate;
    int32_t longTermLostRate;
    int32_t aveDelay;
    int32_t recvBR;
    int32_t peakRate;
    int32_t maxRecvBR;
    int32_t sendBR;
    bool notClean;
};

class BweRateController {
public:
    BweRateController();

    void Init(BweTimeFunc timeFunc, BweTraceFunc traceFunc);
    void SetSendBitrate(int32_t current, int32_t minimum, int32_t maximum);
    void SetSendBitrate(int32_t current);
    void SetSendBitrateLimits(int32_t minimum, int32_t maximum);
    void SetSTGMode(bool flag) { stgMode_ = flag; }
    void SetDataChannel(bool flag) { dataChannel_ = flag; }
    void ReceiveNetState(const BweReport &report);
    int32_t GetCurBitrate() const { return curBitrate_; }

    // Read access for the module and tests.
    int32_t ceilingMaxBitrate() const { return ceilingMaxBitrate_; }
    int32_t ceilingMaxBitrateCount() const { return ceilingMaxBitrateCount_; }
    int32_t riseCount() const { return riseCount_; }
    int32_t avgnetRecvBRmax() const { return avgnetRecvBRmax_; }
    bool capacityValid() const { return capacityValid_; }
    bool constrainedNet() const { return bconstranedNet_; }
    const int32_t *netStates() const { return netState_; }
    const int32_t *lostRates() const { return lostRate_; }
    const int32_t *longTermLostRates() const { return longTermLostRate_; }
    const int32_t *aveDelays() const { return aveDelay_; }
    const int32_t *recvRates() const { return recvBR_; }
    // Test set-up of the state a sequence of reports would leave.
    void setRiseCountForTest(int32_t count) { riseCount_ = count; }
    void setCeilingForTest(int32_t ceiling) { ceilingMaxBitrate_ = ceiling; }

private:
    // Long-term loss levels over the 24 reported loss rates.
    bool HighLossLevel(int32_t *level) const;
    bool LowLossLevel(int32_t *level) const;
    void UpdateCapacity();
    void updateCeilingList(int32_t netState, int32_t type, int32_t sample);
    void ceilingMaxBitrate_WIFI(int32_t netState);

    BweTimeFunc timeFunc_;
    BweTraceFunc traceFunc_;
    int32_t netState_[kBweListSize];
    int32_t recvBR_[kBweListSize];
    int32_t lostRate_[kBweListSize];
    int32_t sendBR_[kBweListSize];
    int32_t longTermLostRate_[kBweListSize];
    int32_t peakRate_[kBweListSize];
    int32_t aveDelay_[kBweListSize];
    int32_t curBitrate_;
    int32_t minBitrate_;
    int32_t maxBitrate_;
    int32_t riseCount_;
    int32_t ceilingMaxBitrate_;
    int32_t ceilingMaxBitrateCount_;
    int32_t ceilingList_[4];
    int32_t ceilingType_[4];
    bool bconstranedNet_;
    int32_t capacity_[4];
    int32_t avgnetRecvBRmax_;
    bool capacityValid_;
    int32_t overCapacityCount_;
    int32_t reportCount_;
    bool stgMode_;
    bool dataChannel_;
};

}  // namespace vme_engine

#endif
