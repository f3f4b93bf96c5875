// The video network adaptation's FEC receive side over arbitrary packet
// sets: the first byte picks the coding (bit 0: SEC5, else SEC3) and the
// codec (bit 1: H.265); the rest is a list of packets, each behind a 16-bit
// big-endian length. Every packet goes through IsFecPacket and InputPacket
// into a receive queue; each group an FEC packet names is then decoded by
// its parser, in arrival order. With DODADA_FUZZ_SEED_DIR set, groups built
// by the FEC senders of both codings and codecs (some packets left out) are
// written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "netate_fec_harness.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace {

using vme_v_netate::fec_test::Bytes;

constexpr uint32_t kSlots = 600;

uint32_t ProtectOf(uint8_t selector)
{
    return (selector & 0x01) != 0 ? vme_v_netate::VME_V_PROTECT_SEC5_NACK : vme_v_netate::VME_V_PROTECT_FEC;
}

uint32_t CodecOf(uint8_t selector)
{
    return (selector & 0x02) != 0 ? 2u : 1u;
}

void WriteSeeds(const std::string &dir)
{
    std::mt19937 rng(1);
    int count = 0;
    for (uint8_t selector = 0; selector < 4; ++selector) {
        vme_v_netate::fec_test::Harness h(ProtectOf(selector), CodecOf(selector));
        for (uint32_t round = 0; round < 3; ++round) {
            const uint32_t k = 2 + round * 5;
            const uint32_t m = 1 + round * 2;
            const vme_v_netate::fec_test::Group group =
                h.Send(static_cast<uint16_t>(65530 + round * 40), vme_v_netate::fec_test::Media(k, rng, 10, 400), m, rng);
            Bytes seed = {selector};
            for (size_t i = 0; i < group.packets.size(); ++i) {
                if (i % 4 == round) {
                    continue;  // lost
                }
                const Bytes &b = group.packets[i];
                seed.push_back(static_cast<uint8_t>(b.size() >> 8));
                seed.push_back(static_cast<uint8_t>(b.size()));
                seed.insert(seed.end(), b.begin(), b.end());
            }
            std::ofstream out(dir + "/seed_netate_fec_" + std::to_string(count++), std::ios::binary);
            out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
    }
}

struct Receiver {
    std::vector<vme_v_netate::NetatePacketNode> block = std::vector<vme_v_netate::NetatePacketNode>(kSlots);
    vme_v_netate::VME_NetATE_PacketPool *pool = nullptr;
    vme_v_netate::VMEVideoNATEErrCorrect fec[4];

    Receiver()
    {
        (void)vme_v_netate::VME_NetATE_PacketPool_Create(kSlots, block.data(), &pool);
        for (uint8_t selector = 0; selector < 4; ++selector) {
            vme_v_netate::VME_V_NETATE_FEC_PARAMS_STRU params{};
            params.eProtectionType = ProtectOf(selector);
            params.eCodecType = CodecOf(selector);
            (void)fec[selector].SetParams(&params);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // One receiver for every input; each input leaves the queue empty.
    static Receiver receiver;
    const uint8_t selector = data[0] & 0x03;
    vme_v_netate::VMEVideoNATEErrCorrect &fec = receiver.fec[selector];
    std::vector<vme_v_netate::NetATEFecInfo> groups;
    uint8_t packet[vme_v_netate::kNetatePacketSize];
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        if (length > size - pos) {
            break;
        }
        if (length <= sizeof(packet)) {
            std::memcpy(packet, data + pos, length);
            uint32_t len = static_cast<uint32_t>(length);
            const uint32_t header = vme_v_netate::NetATE_FecRtpHeaderLength(packet, len);
            vme_v_netate::NetATEFecInfo info{};
            const int32_t isFec = header == 0 ? 0 : fec.IsFecPacket(packet, &len, header, &info);
            if (info.bOldFormat == 0) {
                (void)fec.InputPacket(receiver.pool, packet, len, 0, isFec);
            }
            if (isFec != 0 && info.K != 0) {
                groups.push_back(info);
            }
        }
        pos += length;
    }
    vme_v_netate::VME_NetATE_PacketPool_Lock(receiver.pool);
    for (const vme_v_netate::NetATEFecInfo &info : groups) {
        int32_t out = 0;
        if ((selector & 0x01) != 0) {
            (void)fec.SEC5Parse(receiver.pool, info.fecFirstSN, info.fecLastSN, info.K, info.P, &out);
        } else {
            (void)fec.SEC3Parse(receiver.pool, info.fecFirstSN, info.fecLastSN, info.K, info.P, &out);
        }
    }
    vme_v_netate::VME_NetATE_PacketPool_Unlock(receiver.pool);
    vme_v_netate::fec_test::Harness::Clear(receiver.pool);
    return 0;
}
