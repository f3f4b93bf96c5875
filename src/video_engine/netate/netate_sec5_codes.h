// The SEC5 code table shared by the per-frame code-length search and the
// payload-rate search: six code lengths, nine loss thresholds and the
// parity packets of each code at each loss level (-1: not used there), and
// the effective loss that retransmission leaves for FEC to repair.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SEC5_CODES_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SEC5_CODES_H

#include <stdint.h>

#include <cmath>

#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

constexpr uint32_t kSec5CodeCount = 6;
constexpr uint32_t kSec5LossLevels = 9;
constexpr uint32_t kSec5CodeLength[kSec5CodeCount] = {8, 16, 24, 40, 80, 140};
// Loss thresholds; the level search uses the first eight.
constexpr float kSec5LossThreshold[kSec5LossLevels] = {0.02f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f};
constexpr int32_t kSec5Parity[kSec5CodeCount][kSec5LossLevels] = {
    {1, 2, 3, 4, -1, -1, -1, -1, -1},      {2, 3, 5, 6, 8, -1, -1, -1, -1},
    {3, 4, 7, 9, 10, 12, -1, -1, -1},      {4, 6, 10, 13, 15, 18, 20, -1, -1},
    {6, 10, 16, 21, 26, 31, 36, 40, -1},   {8, 15, 25, 33, 42, 50, 57, 65, 70},
};

// The loss left after retransmission at a round trip under 450 ms (NACK
// protection types): loss^(k+1) with k = 300 / (rtt + 80), or loss^2 for a
// loss of 0.28 and more.
inline double NetATE_Sec5EffectiveLoss(uint32_t rtt, float loss, int32_t protectType)
{
    double q = loss;
    if (rtt < 450 && protectType >= VME_V_PROTECT_NACK) {
        const uint32_t k = 300 / (rtt + 80);
        q = (loss >= 0.28f && k >= 1) ? static_cast<double>(loss) * loss : std::pow(static_cast<double>(loss), k + 1);
    }
    return q;
}

// The first of the eight thresholds above q (8 when none is).
inline uint32_t NetATE_Sec5Level(double q)
{
    for (uint32_t i = 0; i < 8; ++i) {
        if (static_cast<double>(kSec5LossThreshold[i]) > q) {
            return i;
        }
    }
    return 8;
}

}  // namespace vme_v_netate

#endif
