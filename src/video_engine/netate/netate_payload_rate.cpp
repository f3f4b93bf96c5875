// The SEC5 payload rate: for bitrate b and the peer's loss, the code of the
// SEC5 table whose data share carries the predicted frame best, its red
// rate, and the bitrate left for the encoder once the parity and the loss
// the code cannot repair are taken off.
#include <algorithm>

#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_sec5_codes.h"

namespace vme_v_netate {
namespace {

constexpr int kPayloadTraceModule = 8;
constexpr int kPayloadTraceInfo = 2;
constexpr double kSecondPassEfficiency = 0.45;

double CodeEfficiency(double size, uint32_t k, int32_t parity)
{
    const double u = size / k;
    return size / (parity * (u + 78.0) + k * (u + 54.0));
}

}  // namespace

int32_t NetATE_CalcPayloadRate(NetATESendContext *ctx, uint32_t rtt, int32_t bitrate, int32_t *redRate, float loss,
                               float lossRate)
{
    const float c = std::min(loss, 0.5f);
    const double q =
        NetATE_Sec5EffectiveLoss(rtt, c, static_cast<int32_t>(ctx->_stSendParams.eProtectType));
    if (q < 0.007) {
        const double f = std::min(static_cast<double>(lossRate), 0.3);
        return static_cast<int32_t>((1.0 - f / (1.0 - f)) * bitrate);
    }
    const uint32_t level = NetATE_Sec5Level(q);
    const uint32_t maxDivideLen = ctx->_stSendParams.maxDivideLen == 0 ? 1 : ctx->_stSendParams.maxDivideLen;
    uint32_t choice = kSec5CodeCount - 1;
    double best = 0.0;
    double lastEfficiency = 0.0;  // of the 140-packet code; 0 when too small or unused
    uint32_t lastSize = 0;
    uint32_t lastPackets = 0;
    for (uint32_t i = 0; i < kSec5CodeCount; ++i) {
        const int32_t parity = kSec5Parity[i][level];
        const uint32_t n = kSec5CodeLength[i];
        const uint32_t k = parity < 0 ? n : n - static_cast<uint32_t>(parity);
        const uint32_t size = ctx->qm.PredictFrameSize(static_cast<int32_t>(static_cast<int64_t>(bitrate) * k / n));
        const uint32_t packets = size / maxDivideLen;
        lastSize = size;
        lastPackets = packets;
        lastEfficiency = 0.0;
        if (parity < 0) {
            continue;  // a code without a parity entry is never chosen
        }
        if (k < packets) {
            choice = i;
            continue;
        }
        const double efficiency = CodeEfficiency(size, k, parity);
        lastEfficiency = efficiency;
        NETATE_TRACE(kPayloadTraceModule, kPayloadTraceInfo, 0, "rtt %d,lost %f,check %d,codelen %d,avl %f,framesize %d",
                     rtt, static_cast<double>(c), i, n, efficiency, size);
        if (efficiency > best) {
            best = efficiency;
            choice = i;
        }
    }
    if (lastEfficiency < kSecondPassEfficiency) {
        // Two frames to a group: twice the last code's frame.
        const double size = 2.0 * lastSize;
        for (uint32_t i = 0; i < kSec5CodeCount; ++i) {
            const int32_t parity = kSec5Parity[i][level];
            if (parity < 0) {
                continue;
            }
            const uint32_t k = kSec5CodeLength[i] - static_cast<uint32_t>(parity);
            if (k / 2 < lastPackets) {
                choice = i;
                continue;
            }
            const double efficiency = CodeEfficiency(size, k, parity);
            NETATE_TRACE(kPayloadTraceModule, kPayloadTraceInfo, 0,
                         "mul:rtt %d,lost %f,check %d,codelen %d,avl %f,framesize %d", rtt, static_cast<double>(c), i,
                         kSec5CodeLength[i], efficiency, static_cast<uint32_t>(size));
            if (efficiency > best) {
                best = efficiency;
                choice = i;
            }
        }
    }
    const int32_t parity = kSec5Parity[choice][level];
    const uint32_t n = kSec5CodeLength[choice];
    const uint32_t k = n - static_cast<uint32_t>(parity);
    *redRate = k == 0 ? 0 : parity * 100 / static_cast<int32_t>(k);
    const double f = std::max(static_cast<double>(c) - kSec5LossThreshold[level], 0.0);
    const auto payload = static_cast<int64_t>((1.0 - f / (1.0 - f)) * bitrate * 0.95);
    return static_cast<int32_t>(payload * k / n);
}

}  // namespace vme_v_netate
