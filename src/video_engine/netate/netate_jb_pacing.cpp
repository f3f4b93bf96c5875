// The release interval of the jitter buffer's output.
#include "video_engine/netate/netate_jb_pacing.h"

namespace vme_v_netate {

namespace {

int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

}  // namespace

// With two or more complete frames, the interval is steered by how much is buffered compared with
// the jitter; otherwise it follows the head's timestamp distance.
NetATEPacingOut NetATE_ReleaseInterval(const NetATEPacingIn &in)
{
    NetATEPacingOut out{};
    const int32_t g = in.frameRate;
    const int32_t n = in.okFrames;
    const int32_t j = in.netJitter < 0 ? 0 : in.netJitter;
    int32_t r = Max(g - 5, 2 * g / 3);
    r = r > 0 ? r : 1;
    if (n >= 2 && in.jitterDelay != 0 && g > 0) {
        int32_t o = Min(g + 5, 4 * g / 3);
        int32_t t = Min(g + 3, 6 * g / 5);
        if (in.dynamic == 0) {
            o = t = r = 30;
        }
        o = o > 0 ? o : 1;
        t = t > 0 ? t : 1;
        if (in.longWait != 0 && in.listed >= 6) {
            if (in.newestSpacingMs >= 0 && static_cast<int64_t>(in.sinceRealTimeOut) < in.newestSpacingMs) {
                out.catchUp = 1;
                out.longWaitCatch = 1;
            }
        } else if (in.dynamic != 0 && in.longWait == 0) {
            const double w = j <= 2000 ? j + 150.0 : 2000.0;
            // At g = 30 and j = 50, w is 200 ms or 6 frames, so catch-up starts at 7 complete
            // frames.
            if (n - g * w / 1000.0 >= 1.0 && in.dataChannel == 0) {
                out.catchUp = 1;
            }
        }
        // For g = 30 and j = 99 in dynamic mode, 3 frames give 33 ms, 6 give 0, raised to 30, and
        // 7 give -11, which selects 1000 / 35 = 28.
        const int32_t target = 1000 / g + (g - n * 1000 / (j + 1)) * 1000 / (g * g);
        out.intervalMs = target < 0 ? 1000 / o : Min(Max(target, 1000 / t), 1000 / r);
        return out;
    }
    const int32_t e = in.headSinceLastOutMs;
    if (g > 0 && e < j) {
        out.intervalMs = Min((j + 1000) / g, 1000 / r);
    } else {
        // Dividing by g + 1 keeps a rate of 0 valid.
        out.intervalMs = Min((j + 1000) / (g + 1), e);
    }
    return out;
}

}  // namespace vme_v_netate
