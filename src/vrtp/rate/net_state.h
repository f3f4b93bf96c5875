// The per-period network state that the receive-side estimators hand to the
// bit-rate controller, its state codes, and the line fit both sides use.
#ifndef DODADA_VRTP_NET_STATE_H
#define DODADA_VRTP_NET_STATE_H

#include <cstdint>

#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// What a closed period says about the network.
enum NetState : int32_t {
    NET_STATE_NORMAL = 0,
    NET_STATE_GOOD = 1,      // the last 12 periods had low delay and loss below 2 %
    NET_STATE_HOLD = 2,      // no packets, or a reduction is still settling
    NET_STATE_REDUCE_10 = 10,
    NET_STATE_REDUCE_15 = 15,
    NET_STATE_REDUCE_20 = 20,
};

// What decided the state.
enum NetStateType : int32_t {
    NET_STATE_TYPE_NONE = 0,
    NET_STATE_TYPE_LOSS = 1,
    NET_STATE_TYPE_DELAY = 2,
    NET_STATE_TYPE_ABNORMAL = 3,
    NET_STATE_TYPE_NO_PACKETS = 4,
};

// States from this value on ask for a lower rate.
constexpr int32_t kReduceNetState = 5;

struct RecvNetState {
    int32_t netState;
    int32_t stateType;
    uint16_t lostRate;          // percent
    uint16_t recvBR;            // kbit/s over at least 2000 ms
    uint16_t sendBR;            // the remote sender's own rate
    uint16_t maxRecvData;       // receive rate at the last reduction, raised by later periods
    uint16_t longTermLostRate;  // percent
    uint16_t lostTimes;         // always 0
    uint16_t lostSize;          // always 0
    int16_t jitter;             // spread of the average delay over six periods
    int16_t aveDelay;           // average relative one-way delay, ms
    int16_t jitter4RL;          // change of aveDelay against the previous period
    int16_t rtt4RL;             // aveDelay again
    uint8_t delayRising;
    uint16_t maxRecvBR;         // largest burst rate of the last 500 ms
    uint32_t curRecvBr500ms;    // the last period's bits / its length
    // How far aveDelay stands above its long-term floor (ms): the queue
    // the path holds, which a reduction decided by delay drains.
    uint16_t standingDelay;
};

// Merges a second state into the first: the larger state and type, the
// means of the rates of loss and of the last period, the signed means of the
// delays, the 16-bit sums of the rates, the or of delayRising.
void AddNetState(RecvNetState &into, const RecvNetState &other);

// Share (percent) of a measured rate that is safe to ask for: 85 up to 100
// kbit/s, 90 up to 300, 92 up to 1000, 95 above.
int32_t GetBitrateRatio(int32_t rate);

class BaseEstimator {
public:
    explicit BaseEstimator(uint32_t connectionId) : m_estimatorId{connectionId, VRTP_ID_UNSET} {}
    virtual ~BaseEstimator() = default;

    // Least-squares slope over the n newest entries of list (index 0 newest,
    // x growing toward the newest, so a positive slope means rising). With
    // normalise set and a mean below 1200 the entries are first taken as per
    // mille of their mean. 0, or -1 with out untouched when n < 2 or n is
    // more than length.
    static int32_t LinearFitting(const int32_t *list, int32_t length, int32_t n, bool normalise, float &out);

protected:
    VrtpPacketId m_estimatorId;
};

}  // namespace vrtp

#endif
