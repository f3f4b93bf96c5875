// Redundant-audio splitting and the reorder buffer on arbitrary received
// packets: each input is handed to the adapter's receive side as one RTP
// packet, then everything due is taken out. With DODADA_FUZZ_SEED_DIR set,
// redundant packets the adapter builds itself are written there first.
#include <cstdlib>

#include "netate_fuzz_common.h"

namespace {

VME_HANDLE g_receiver = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_receiver = netate_fuzz::MakeAdapter();
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir == nullptr) {
        return 0;
    }
    VME_HANDLE sender = netate_fuzz::MakeAdapter();
    for (uint16_t seq = 0; seq < 14; ++seq) {
        VME_PACKET_STRU p = netate_fuzz::Rtp(seq, 30 + seq);
        (void)VME_AdaptNetATE_Pack(sender, &p);
        if (seq >= 10) {
            netate_fuzz::WriteSeed(std::string(dir) + "/red_" + std::to_string(seq), p.aucData, p.uiLength);
        }
    }
    VME_AdaptNetATE_Destroy(sender);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_receiver == nullptr || size == 0 || size > VME_PACKET_DATA_SIZE) {
        return 0;
    }
    VME_PACKET_STRU packet{};
    std::memcpy(packet.aucData, data, size);
    packet.uiLength = static_cast<uint32_t>(size);
    (void)VME_AdaptNetATE_Parse(g_receiver, &packet);
    VME_PACKET_STRU out{};
    int guard = 0;
    while (VME_AdaptNetATE_GetPacket(g_receiver, &out) == 0 && ++guard < 200) {
    }
    (void)VME_AdaptNetATE_Reinit(g_receiver);
    return 0;
}
