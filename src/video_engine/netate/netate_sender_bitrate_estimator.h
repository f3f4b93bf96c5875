// The send rate of a network adaptation send context, driven by the network
// states the remote receiver reports (or, with TMMBR, by the local receive
// side's own reports): it cuts the rate on a congestion state, raises it in
// steps after a wait, and keeps it under a ceiling learned from the receive
// rates at past congestion events. Rates are kbit/s, loss rates percentages.
// Not locked: the send context serialises every call.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SENDER_BITRATE_ESTIMATOR_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SENDER_BITRATE_ESTIMATOR_H

#include <stdint.h>

namespace vme_v_netate {

constexpr int32_t kSenderHistory = 24;
constexpr int32_t kSenderCeilings = 4;

// Share (percent) of a receive rate that is taken as usable: 85 up to 100
// kbit/s, 90 up to 300, 92 up to 1000, 95 above.
int32_t NetATE_ReceiveRateFactor(int32_t rate);

// A full network-state report of the remote (or local) receive side.
struct SenderNetStateInput {
    int32_t netState;
    int32_t stateType;
    int32_t lostRate;
    int32_t longTermLossRate;
    int32_t avgDelay;
    int32_t curRecvBR;
    int32_t curRecBitrateData;
    int32_t maxRecvBR;
    int32_t sendBR;
    uint8_t slow;
};

class SenderBitrateEstimator {
public:
    SenderBitrateEstimator();

    void Reset();
    void SetSendBitrate(int32_t current, int32_t minimum, int32_t maximum);
    void SetSendBitrate(int32_t current);
    void SetSendBitrateLimits(int32_t minimum, int32_t maximum);
    void SetDataChannel(bool on);
    void SetEnableTmmbr(bool on) { bEnableTmmbr = on; }
    void SetStreamMode(int32_t mode) { streamMode_ = mode; }
    void SetConnectMode(int32_t mode) { connectMode = mode; }
    void SetProtectType(int32_t type) { eProtectType = type; }
    void SetStgValues(int32_t first, int32_t second)
    {
        stgValue1_ = first;
        stgValue2_ = second;
    }

    void ReceiveNetState(const SenderNetStateInput &report);
    void ReceiveNetState(int32_t netState, int32_t lostRate, int32_t curRecvBR, int32_t maxRecvBR, int32_t sendBR);

    int32_t GetBitrate() const { return curBitrate_; }
    int32_t ReservedQuery() const { return 0; }
    // Set by any report since the last reset of any estimator.
    static bool NetStateReceived();

    // Read access for the owner's statistics and the tests.
    int32_t RiseCount() const { return riseCount_; }
    int32_t CeilingMaxBitrate() const { return ceilingMaxBitrate_; }
    int32_t CeilingMaxBitrateCount() const { return ceilingMaxBitrateCount_; }
    int32_t Ceiling(int32_t i) const { return ceilingList_[i]; }
    bool ConstrainedNet() const { return _bconstranedNet != 0; }
    bool DataConstrained() const { return dataConstrained != 0; }
    int32_t AvgNetRecvBRMax() const { return avgnetRecvBRmax_; }

private:
    static void Push(int32_t *list, int32_t value);
    // Mode 0 or 1 long-term loss estimate from the 24 loss rates; false when
    // the mode's condition does not hold.
    bool LongTermLoss(int32_t mode, int32_t *value) const;
    void UpdateCeilingList(int32_t type, int32_t value);
    void CeilingRule();
    void ConstrainedCheck();
    bool ApplicationLimited(const int32_t *list, const char *format, int32_t netState) const;
    int32_t Position(int32_t reference) const;
    bool CountDownRise(int32_t position, int32_t netState);

    int32_t netStateList_[kSenderHistory];
    int32_t netRecvBRList_[kSenderHistory];
    int32_t lostRateList[kSenderHistory];
    int32_t netSendBRList_[kSenderHistory];
    int32_t longTermLostRateList[kSenderHistory];
    int32_t dataRecvBRList[kSenderHistory];
    int32_t avgDelayList[kSenderHistory];
    int32_t curBitrate_;
    int32_t minBitrate_;
    int32_t maxBitrate_;
    int32_t riseCount_;
    int32_t ceilingMaxBitrate_;
    int32_t ceilingMaxBitrateCount_;
    int32_t ceilingBaseCount;
    int32_t ceilingList_[kSenderCeilings];
    int32_t ceilingTypeList[kSenderCeilings];
    int32_t congestionRecvList[kSenderCeilings];
    int32_t constrainedCheckCount;
    int32_t dataConstrained;
    int32_t avgnetRecvBRmax_;
    int32_t constrainedExitCount;
    int32_t _bconstranedNet;
    bool bDataChannel;
    bool bEnableTmmbr;
    int32_t connectMode;
    int32_t eProtectType;
    int32_t streamMode_;
    int32_t stgValue1_;
    int32_t stgValue2_;
};

}  // namespace vme_v_netate

#endif
