// The video engine's bandwidth estimator: arbitrary packets into
// IncomingPacket (video and data stream, with a chosen extension id) on a
// test clock, with Process every 500 ms.
#include <stddef.h>
#include <stdint.h>

#include "video_engine/coding/bwe/bwe_clock.h"
#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"

namespace {

uint32_t g_now = 0;

uint32_t FuzzClock()
{
    return g_now;
}

void NoTrace(const char *, int, const char *, int, int, int, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vme_engine;
    g_now = 1000;
    BweSetTestClock(&FuzzClock);
    {
        VMEBandwidthEstimator module(&NoTrace);
        VME_V_BWE_PARAMS params{0, 300, 64, 5000};
        module.SetParams(params);
        size_t pos = 0;
        if (size > 0) {
            module.SetDataChannelStatus(data[0] & 1);
            module.SetConnectMode((data[0] >> 1) & 1);
            pos = 1;
        }
        // Records: a control byte (bits 0-3 extension id, bit 4 data stream,
        // bits 5-7 tens of ms to advance), a length byte, then the packet.
        while (pos + 2 <= size) {
            const uint8_t control = data[pos];
            const size_t length = data[pos + 1];
            pos += 2;
            const size_t take = length < size - pos ? length : size - pos;
            const uint32_t before = g_now;
            g_now += 10u * ((control >> 5) + 1u);
            module.IncomingPacket(data + pos, static_cast<uint32_t>(take), 0, control & 0x0F, (control & 0x10) != 0);
            pos += take;
            if (g_now / 500 != before / 500) {
                module.Process();
            }
        }
        module.Process();
        BweNetStateSummary summary;
        module.GetNetState(&summary);
    }
    BweSetTestClock(nullptr);
    return 0;
}
