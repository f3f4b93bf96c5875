// The loss-report APP packets on arbitrary bytes: identification, decoding
// and the control step an "S" report drives. With DODADA_FUZZ_SEED_DIR set,
// "S" and "L" reports the adapter builds itself are written there first.
#include <cstdlib>

#include "netate_fuzz_common.h"

namespace {

VME_HANDLE g_adapter = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_adapter = netate_fuzz::MakeAdapter();
    // Sent blocks, so that reports find their send records.
    for (uint16_t seq = 0; seq < 400; ++seq) {
        VME_PACKET_STRU p = netate_fuzz::Rtp(seq, 40);
        (void)VME_AdaptNetATE_Pack(g_adapter, &p);
    }
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir == nullptr) {
        return 0;
    }
    VME_HANDLE receiver = netate_fuzz::MakeAdapter();
    int written = 0;
    for (uint16_t seq = 0; seq < 1200; ++seq) {
        if (seq % 7 == 3 || seq % 23 == 0) {
            continue;
        }
        VME_PACKET_STRU p = netate_fuzz::Rtp(seq, 40);
        (void)VME_AdaptNetATE_Parse(receiver, &p);
        VME_PACKET_STRU report{};
        int32_t wrap = 0;
        if (VME_AdaptNetATE_PackRtcp(receiver, &report, 0x1234, &wrap) == 0 && written < 8) {
            netate_fuzz::WriteSeed(std::string(dir) + "/app_" + std::to_string(written++), report.aucData,
                                   report.uiLength);
        }
    }
    VME_AdaptNetATE_Destroy(receiver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_adapter == nullptr || size == 0 || size > VME_PACKET_DATA_SIZE) {
        return 0;
    }
    int32_t taken = 0;
    (void)VME_AdaptNetATE_PutRtcpForIdentify(g_adapter, data, static_cast<uint32_t>(size), &taken);
    return 0;
}
