// A receiver's period report for the bit-rate controller's tests: its rates
// all at one value, the queue the receiver measured optional.
#ifndef DODADA_TESTS_VRTP_RECV_PERIOD_H
#define DODADA_TESTS_VRTP_RECV_PERIOD_H

#include <cstdint>

#include "vrtp/rate/net_state.h"

namespace vrtp_test {

inline vrtp::RecvNetState RecvPeriod(int32_t netState, int32_t stateType, uint16_t recvBR, uint16_t maxRecvData,
                                     uint16_t standingMs = 0, int16_t aveDelay = 0)
{
    vrtp::RecvNetState s{};
    s.netState = netState;
    s.stateType = stateType;
    s.recvBR = recvBR;
    s.sendBR = recvBR;
    s.maxRecvBR = recvBR;
    s.maxRecvData = maxRecvData;
    s.curRecvBr500ms = recvBR;
    s.standingDelay = standingMs;
    s.aveDelay = aveDelay;
    return s;
}

}  // namespace vrtp_test

#endif
