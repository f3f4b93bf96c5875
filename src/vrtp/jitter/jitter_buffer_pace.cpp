// The jitter buffer's output interval: how long after the previous output
// the next complete frame may go, from the frame rate, the complete frames
// waiting and the effective jitter.
#include <algorithm>

#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

bool UsableInterval(int64_t value)
{
    return value >= 1 && value <= 150;
}

// Many complete frames wait: run slightly faster than the source until the
// jitter's worth of frames is left (quick mode when well above it).
int64_t HigherRateInterval(const JbPaceInput &in, uint32_t &quick)
{
    const int64_t fr = in.frameRate;
    const int64_t ok = in.okNum;
    int64_t interval = 1000 / fr + (fr - ok * 1000 / (static_cast<int64_t>(in.jitter) + 1)) * 1000 / (fr * fr);
    const int64_t high = std::max<int64_t>(1, std::min<int64_t>(fr + 3, static_cast<int64_t>(1.2 * fr)));
    int64_t highest = std::max<int64_t>(1, std::min<int64_t>(fr + 5, static_cast<int64_t>(1.25 * fr)));
    const uint32_t span = in.jitter > 2500 ? 2500 : in.jitter + 100;
    const double gain = static_cast<double>(ok) - static_cast<double>(fr) * span / 1000.0;
    const int64_t threshold = in.tenSecRate <= 10 ? 0 : (in.tenSecRate <= 20 ? 10 : 20);
    quick = 0;
    if (gain >= 1 && fr > threshold && in.dataChannel == 0) {
        quick = 1;
        if (in.lastOkQuick != 0) {
            quick = 0;
            highest = std::max<int64_t>(1, std::min<int64_t>(fr + 8, static_cast<int64_t>(1.5 * fr)));
        }
    }
    if (interval < 0) {
        interval = 1000 / highest;
    } else if (interval < 1000 / high) {
        interval = 1000 / high;
    } else {
        const int64_t floorRate = std::max<int64_t>(1, std::max(static_cast<int64_t>(0.67 * fr), fr - 5));
        interval = std::min(interval, 1000 / floorRate);
    }
    if (interval > 150 && ok > 0 && UsableInterval(1000 / ok)) {
        interval = 1000 / ok;
    }
    return interval;
}

// Few complete frames wait: keep the source's spacing, slower while fewer
// than the protected frames are ready.
int64_t LowerRateInterval(const JbPaceInput &in, uint32_t protect)
{
    const int64_t fr = in.frameRate;
    const int64_t ok = in.okNum;
    const int64_t gap = in.outputStarted != 0 ? SystemU32Dif(in.timestamp, in.lastOutTs) / 90 : 0;
    const int64_t limit = (static_cast<int64_t>(in.jitter) + 1000) / (fr + 1);
    if (fr <= 5) {
        if (ok > 5) {
            return 1000 / ok;
        }
    } else if (fr >= 8 && ok < static_cast<int64_t>(protect)) {
        int64_t result = 1000 / std::max<int64_t>(1, std::max(fr - 5, static_cast<int64_t>(0.9 * fr)));
        if (result > 150 && ok > 0 && UsableInterval(1000 / ok)) {
            result = 1000 / ok;
        }
        return result;
    }
    if (ok == 0) {
        return limit;
    }
    int64_t result = std::max(std::min(gap, limit), fr != 0 ? 1000 / fr : int64_t{1000});
    if (result > 150 && UsableInterval(1000 / (ok + fr))) {
        result = 1000 / (ok + fr);
    }
    return result;
}

}  // namespace

JbPaceResult JbOutputInterval(const JbPaceInput &input)
{
    JbPaceResult result{};
    result.protect = std::max<uint32_t>(
        1, static_cast<uint32_t>(std::min<uint64_t>(input.jitter, input.maxJitter) * input.frameRate / 1000));
    result.higherRule = input.frameRate != 0 && input.okNum > result.protect;
    result.farBehind = result.higherRule && input.dataChannel == 0 &&
                       input.okNum - result.protect > static_cast<uint64_t>(input.frameRate) * kFarBehindMs / 1000;
    const int64_t interval =
        result.higherRule ? HigherRateInterval(input, result.quick) : LowerRateInterval(input, result.protect);
    result.interval = static_cast<int32_t>(std::clamp<int64_t>(interval, INT32_MIN, INT32_MAX));
    return result;
}

}  // namespace vrtp
