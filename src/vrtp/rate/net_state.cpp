/*
 * Merges the states of two streams into one and supplies the line fit for trends in period
 * histories. AddNetState works in place on its first argument, and LinearFitting keeps no state
 * between calls.
 */
#include "vrtp/rate/net_state.h"

#include <algorithm>

namespace vrtp {

namespace {

constexpr int64_t kNormaliseBelowMean = 1200;

uint16_t MeanU16(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(a) + b) / 2);
}

int16_t MeanI16(int16_t a, int16_t b)
{
    // Integer division rounds toward zero, also for negative sums.
    return static_cast<int16_t>((static_cast<int32_t>(a) + b) / 2);
}

uint16_t SumU16(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>(a + b);
}

}  // namespace

// Meant for exactly two states: a third one folded in would weigh as much as the first two
// together. The state and its type are each the larger of the pair, taken independently, so the
// type may come from the other stream than the state.
void AddNetState(RecvNetState &into, const RecvNetState &other)
{
    into.netState = std::max(into.netState, other.netState);
    into.stateType = std::max(into.stateType, other.stateType);
    into.lostRate = MeanU16(into.lostRate, other.lostRate);
    into.longTermLostRate = MeanU16(into.longTermLostRate, other.longTermLostRate);
    into.curRecvBr500ms =
        static_cast<uint32_t>((static_cast<uint64_t>(into.curRecvBr500ms) + other.curRecvBr500ms) / 2);
    into.aveDelay = MeanI16(into.aveDelay, other.aveDelay);
    into.jitter = MeanI16(into.jitter, other.jitter);
    // The learned-model figures follow the delay they are made of.
    into.jitter4RL = MeanI16(into.jitter4RL, other.jitter4RL);
    into.rtt4RL = MeanI16(into.rtt4RL, other.rtt4RL);
    into.recvBR = SumU16(into.recvBR, other.recvBR);
    into.sendBR = SumU16(into.sendBR, other.sendBR);
    into.maxRecvData = SumU16(into.maxRecvData, other.maxRecvData);
    into.maxRecvBR = SumU16(into.maxRecvBR, other.maxRecvBR);
    into.delayRising = static_cast<uint8_t>((into.delayRising != 0 || other.delayRising != 0) ? 1 : 0);
    into.standingDelay = std::max(into.standingDelay, other.standingDelay);
}

// Each bound belongs to the lower band: 300 gives 90 and 301 gives 92. Zero and negative rates
// fall into the first band.
int32_t GetBitrateRatio(int32_t rate)
{
    if (rate <= 100) {
        return 85;
    }
    if (rate <= 300) {
        return 90;
    }
    if (rate <= 1000) {
        return 92;
    }
    return 95;
}

int32_t BaseEstimator::LinearFitting(const int32_t *list, int32_t length, int32_t n, bool normalise, float &out)
{
    if (list == nullptr || n < 2 || n > length) {
        return -1;
    }
    int64_t values[64];
    // The work array holds 64 entries; a longer fit is refused and leaves out untouched.
    if (n > static_cast<int32_t>(sizeof(values) / sizeof(values[0]))) {
        return -1;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        values[i] = list[i];
        sum += values[i];
    }
    int64_t mean = sum / n;
    // Entries become deviations from the mean in per mille: 250 with a mean of 200 becomes 250. A
    // mean of zero or less is left out, as it is the divisor; the fit then runs on the raw values.
    if (normalise && mean > 0 && mean < kNormaliseBelowMean) {
        sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            values[i] = (values[i] - mean) * 1000 / mean;
            sum += values[i];
        }
    }
    const double meanY = static_cast<double>(sum) / n;
    double meanX = 0;
    for (int32_t i = 0; i < n; ++i) {
        meanX += static_cast<double>(length - i);
    }
    meanX /= n;
    double num = 0;
    double den = 0;
    // With the list 30, 20, 10 and length 3, x is 3, 2, 1 and the slope is 20 / 2 = 10, a rise.
    // Since n is at least 2, the x values differ and den is not zero.
    for (int32_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(length - i) - meanX;
        num += dx * (static_cast<double>(values[i]) - meanY);
        den += dx * dx;
    }
    out = static_cast<float>(num / den);
    return 0;
}

}  // namespace vrtp
