// The video network adaptation's receive store and frame assembly on
// arbitrary packet runs: the input is cut into packets (1 byte codec and
// FEC flag, 2 bytes length, then the packet), each stored in sequence order
// with its slice facts; then every frame in the queue is built for its codec
// and both recovery-point searches walk the queue. With
// DODADA_FUZZ_SEED_DIR set, packet runs of crafted H.264 and H.265 frames
// (single units, aggregates, fragments, orientation elements) are written
// there first. The same run then goes through the whole jitter buffer:
// Recv_PutPacket (FEC packets with group facts from their bytes), with a
// size query and a frame taken after each packet while a fuzz-driven tick
// moves on.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_frame_build.h"
#include "video_engine/netate/netate_frame_search.h"
#include "video_engine/netate/netate_jb_input.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace {

using namespace vme_v_netate;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSlots = 128;

uint32_t g_tick = 1000;

// Cuts the input into packets: 1 byte flags, 2 bytes length, the packet.
template <typename Each>
void ForEachPacket(const uint8_t *data, size_t size, Each each)
{
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t flags = data[at];
        const uint32_t length = (static_cast<uint32_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at) {
            break;
        }
        const uint16_t header = length >= 16 && (data[at] & 0x10) != 0
                                    ? static_cast<uint16_t>(16 + 4u * ((data[at + 14] << 8) | data[at + 15]))
                                    : 12;
        each(flags, data + at, length, header);
        at += length;
    }
}

uint32_t FuzzTick()
{
    return g_tick;
}

// The run through Recv_PutPacket and the output calls. flags bit 0: H.265,
// bit 1: FEC packet, bits 2..7: ms that pass before the packet.
void ThroughTheBuffer(const uint8_t *data, size_t size)
{
    std::vector<NetatePacketNode> nodes(kSlots);
    VME_NetATE_PacketPool *pool = nullptr;
    if (VME_NetATE_PacketPool_Create(kSlots, nodes.data(), &pool) != 0) {
        return;
    }
    const NetATETickFunc oldTick = NetATE_ProcessTick();
    NetATE_SetProcessTick(&FuzzTick);
    NetateJitterBuffer *jb = new NetateJitterBuffer;
    if (jb->Init() == 0) {
        const int32_t codec = size > 0 && (data[0] & 1) != 0 ? kNetateCodecH265 : kNetateCodecH264;
        jb->SetParams(0, size > 1 ? data[1] & 0x3F : 12, codec, 0, 0);
        jb->SetCVOID(3);
        std::vector<uint8_t> frame(kNetateMaxFrameBytes / 64);
        ForEachPacket(data, size, [&](uint8_t flags, const uint8_t *packet, uint32_t length, uint16_t header) {
            g_tick += static_cast<uint32_t>(flags >> 2) * 97u;
            NetATEJbFecInfo fec{};
            fec.bIsFec = (flags & 2) != 0 ? 1 : 0;
            if (fec.bIsFec != 0 && length >= 20) {
                fec.fecFirstSN = NetATE_Read16(packet + length - 8);
                fec.fecLastSN = NetATE_Read16(packet + length - 6);
                fec.K = packet[length - 4];
                fec.P = packet[length - 3];
            }
            const NetATEJbPut put{packet, length, g_tick, header, static_cast<int32_t>(flags >> 4)};
            int32_t key = 0;
            int32_t fresh = 0;
            (void)jb->Recv_PutPacket(pool, put, &fec, &key, &fresh);
            if (fec.canrecover != 0) {
                jb->AddRecoverFrame(0);
            }
            uint32_t need = 0;
            int32_t request = 0;
            int32_t catchUp = 0;
            jb->GetFrameSize(pool, &need, (flags >> 2) & 0x0F, &request, &catchUp);
            if (need > 0) {
                NetATEJbFrameOut out{};
                (void)jb->GetFrame(frame.data(), static_cast<uint32_t>(frame.size()), &out, 0);
            }
        });
        uint16_t report[5];
        (void)jb->GetReportBlockInfo(report);
        char text[kNetateJbTextBytes];
        (void)jb->GetFailFrameInfo(text, sizeof(text));
        jb->GetTimeOutRecvRtpInfo(text, sizeof(text));
        jb->GetRecvKeyFrameInfo(text, sizeof(text));
        jb->ReInit(pool);
    }
    delete jb;
    NetATE_SetProcessTick(oldTick);
    VME_NetATE_PacketPool_Destroy(pool);
}

void AddPacket(Bytes *run, uint8_t flags, uint16_t seq, uint32_t ts, bool marker, const Bytes &payload,
               bool cvo = false)
{
    Bytes p(12, 0);
    p[0] = static_cast<uint8_t>(0x80 | (cvo ? 0x10 : 0));
    p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
    NetATE_Write16(&p[2], seq);
    NetATE_Write32(&p[4], ts);
    if (cvo) {
        p.insert(p.end(), {0xBE, 0xDE, 0, 1, 0x30, 0x0B, 0, 0});
    }
    p.insert(p.end(), payload.begin(), payload.end());
    run->push_back(flags);
    run->push_back(static_cast<uint8_t>(p.size() >> 8));
    run->push_back(static_cast<uint8_t>(p.size()));
    run->insert(run->end(), p.begin(), p.end());
}

void WriteSeeds(const std::string &dir)
{
    std::vector<Bytes> runs(3);
    // H.264: STAP-A sets, IDR in FU-A fragments, P slices, an FEC packet.
    AddPacket(&runs[0], 0, 65534, 3000, false,
              {0x78, 0, 4, 0x67, 0x42, 0x00, 0x1E, 0, 2, 0x68, 0xCE});
    AddPacket(&runs[0], 0, 65535, 3000, false, {0x7C, 0x85, 0x88, 0x84, 0x21});
    AddPacket(&runs[0], 0, 1, 3000, true, {0x7C, 0x45, 0x10, 0x20});
    AddPacket(&runs[0], 0, 0, 3000, false, {0x7C, 0x05, 0x30});
    AddPacket(&runs[0], 2, 2, 3000, false, {0xFE, 0xFE, 0xFE});
    AddPacket(&runs[0], 0, 3, 6000, true, {0x41, 0x9A, 0x02, 0x04}, true);
    // H.264 single units with a long-term IDR header.
    AddPacket(&runs[1], 0, 10, 9000, false, {0x67, 0x64, 0x00, 0x1E, 0xAC, 0xD9, 0x40, 0xA0});
    AddPacket(&runs[1], 0, 11, 9000, true, {0x68, 0xEB, 0xE3, 0xCB});
    AddPacket(&runs[1], 0, 12, 9000, true, {0x65, 0x88, 0x84, 0x00, 0x33});
    AddPacket(&runs[1], 0, 13, 12000, true, {0x41, 0x9A, 0x20, 0x11, 0x80});
    // H.265: VPS aggregate, IDR fragments, TRAIL_R.
    AddPacket(&runs[2], 1, 100, 3000, false,
              {0x60, 0x01, 0, 3, 0x40, 0x01, 0x0C, 0, 3, 0x42, 0x01, 0x01, 0, 3, 0x44, 0x01, 0xC1});
    AddPacket(&runs[2], 1, 101, 3000, false, {0x62, 0x01, 0x93, 0xAF, 0x01});
    AddPacket(&runs[2], 1, 102, 3000, true, {0x62, 0x01, 0x53, 0x02});
    AddPacket(&runs[2], 1, 103, 6000, true, {0x02, 0x01, 0xD0, 0x25, 0x80}, true);
    for (size_t i = 0; i < runs.size(); ++i) {
        std::ofstream out(dir + "/seed_" + std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char *>(runs[i].data()), static_cast<std::streamsize>(runs[i].size()));
    }
}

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
    std::vector<NetatePacketNode> nodes(kSlots);
    VME_NetATE_PacketPool *pool = nullptr;
    if (VME_NetATE_PacketPool_Create(kSlots, nodes.data(), &pool) != 0) {
        return 0;
    }
    NetATEJbSliceFacts *facts = new NetATEJbSliceFacts;
    NetATE_JbSliceFactsReset(facts);
    int32_t codec = kNetateCodecH264;
    ForEachPacket(data, size, [&](uint8_t flags, const uint8_t *packet, uint32_t length, uint16_t header) {
        codec = (flags & 1) != 0 ? kNetateCodecH265 : kNetateCodecH264;
        NetATEJbPacketIn in{packet, length, 0, header, (flags & 2) != 0 ? 1 : 0, codec};
        NetATEJbPacketOut out{};
        (void)NetATE_JbInputPacket(pool, in, facts, &out);
    });
    NetATEParamSetCache *cache = new NetATEParamSetCache{};
    char lost[kNetateJbTextBytes] = {};
    std::vector<uint8_t> buffer(kSlots * kNetatePacketSize + kNetateParamCacheBytes);
    const NetatePacketNode *p = pool->pUsedList->pFirst;
    int32_t onlyParamSet = 1;
    while (p != nullptr) {
        NetATEBuildIn in{p, buffer.data(), static_cast<uint32_t>(buffer.size()), cache, onlyParamSet, 1, 3, lost};
        NetATEBuildOut out{};
        const int32_t ret = codec == kNetateCodecH265 ? NetATE_BuildH265Frame(in, &out)
                                                      : NetATE_BuildH264Frame(in, &out);
        if (ret != 0 || out.last == nullptr) {
            break;
        }
        p = out.last->pNext;
        onlyParamSet ^= 1;
    }
    uint32_t count = 0;
    const NetATESearchStart start{pool->pUsedList->pFirst, codec, 0, 0};
    (void)FindKeyFrame(start, &count);
    (void)FindRefFrame(start, &count);
    delete cache;
    delete facts;
    VME_NetATE_PacketPool_Destroy(pool);
    ThroughTheBuffer(data, size);
    return 0;
}
