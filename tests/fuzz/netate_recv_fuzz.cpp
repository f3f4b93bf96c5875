// The video network adaptation's receive context on arbitrary packet runs:
// the input is cut into packets (1 byte flags: bit 0 H.265, bit 1 ask for
// re-synchronisation first; 2 bytes length; the packet), each handed to
// Recv_PutRTP of one receive context configured for that codec; after every
// packet the frames due are pulled as the decoding thread would. With
// DODADA_FUZZ_SEED_DIR set, runs of packets a send context made from
// crafted frames (with FEC, send-time and stream-id elements) are written
// there first. At the end the detailed statistics are taken.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "video_engine/netate/netate_adapter_api.h"
#include "video_engine/netate/netate_recv_ops.h"

namespace {

using namespace vme_v_netate;
using Bytes = std::vector<uint8_t>;

uint32_t g_now = 1000;

uint32_t Tick()
{
    return g_now;
}
int32_t GetEnc(void *, VME_V_NETATE_ENC_SETTING_STRU *)
{
    return 0;
}
int32_t SetEnc(void *, const VME_V_NETATE_ENC_SETTING_STRU *, uint32_t)
{
    return 0;
}
int32_t KeyFrame(void *)
{
    return 0;
}
int32_t Spare()
{
    return 0;
}

const VME_V_NETATE_RECV_CB_STRU kCallbacks{GetEnc, SetEnc, KeyFrame, Tick, nullptr, Spare};

void SetRecv(NetATERecvContext *recv, uint32_t codec)
{
    VME_V_NETATE_RECV_PARAMS_STRU r{};
    r.eCodecType = codec;
    r.eProtectType = codec == 1 ? VME_V_PROTECT_FEC_NACK : VME_V_PROTECT_SEC5_NACK;
    r.payloadType = 96;
    r.maxBR = 4000;
    (void)VME_V_NetATE_SetRecvParams(recv, &r);
    (void)VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(recv, 101, 5);
    (void)VME_V_NetATE_SetRecvRTPExtHeadStreamID(recv, 104, 6);
}

// One run of the packets a send context makes of a few crafted frames.
Bytes SeedRun(uint32_t codec)
{
    void *ctx = nullptr;
    vme_engine::CriticalSectionWrapper *cs = nullptr;
    Bytes run;
    if (VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, kNetATEKindSend, &kCallbacks, 0) != 0) {
        (void)VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindSend);
        return run;
    }
    NetATESendContext *send = static_cast<NetATESendContext *>(ctx);
    VME_V_NETATE_SEND_PARAMS_STRU p{};
    p.eCodecType = codec;
    p.eProtectType = codec == 1 ? VME_V_PROTECT_FEC_NACK : VME_V_PROTECT_SEC5_NACK;
    p.maxDivideLen = 300;
    p.h264PacketMode = 1;
    p.h265PacketMode = 1;
    p.uiARQMaxStorePktCount = 1000;
    p.ucKeyFrameFecRate = 50;
    p.ucNonKeyFrameFecRate = 50;
    p.ucPackFecOption = 96;
    p.curbw = 2000;
    (void)VME_V_NetATE_SetSendParams(send, &p);
    send->fMeanLoss = 20.0f;
    (void)VME_V_NetATE_SetRtpExtHeader(send, 1);
    (void)VME_V_NetATE_SetRTPExtHeadSendTimeID(send, 101, 5);
    (void)VME_V_NetATE_SetRTPExtHeadStreamID(send, 107, 6, 0x1122334455667788ull);
    const Bytes key264 = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xC8, 0x40, 0, 0, 0, 1, 0x68, 0xCE,
                          0x3C, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84};
    const Bytes key265 = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0, 0, 0, 1, 0x42, 0x01, 0x01, 0x01,
                          0, 0, 0, 1, 0x44, 0x01, 0xC1, 0x72, 0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x11};
    for (uint32_t f = 0; f < 3; ++f) {
        Bytes au = codec == 1 ? key264 : key265;
        au.resize(au.size() + 700 * (f + 1), static_cast<uint8_t>(0x30 + f));
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = f == 0 ? 3 : 1;
        info.timeStamp = 3000 * f;
        (void)VME_V_NetATE_Send_PutFrame(send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr);
        uint8_t buffer[kNetatePacketSize];
        uint32_t length = 0;
        for (int i = 0; i < 200 && VME_V_NetATE_Send_GetRTP(send, buffer, &length) == 0 && length != 0; ++i) {
            run.push_back(codec == 2 ? 1 : 0);
            run.push_back(static_cast<uint8_t>(length >> 8));
            run.push_back(static_cast<uint8_t>(length));
            run.insert(run.end(), buffer, buffer + length);
        }
    }
    (void)VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindSend);
    return run;
}

void WriteSeeds(const std::string &dir)
{
    for (uint32_t codec = 1; codec <= 2; ++codec) {
        const Bytes run = SeedRun(codec);
        std::ofstream out(dir + "/seed_" + std::to_string(codec), std::ios::binary);
        out.write(reinterpret_cast<const char *>(run.data()), static_cast<std::streamsize>(run.size()));
    }
}

// Every frame due now, into a buffer of exactly the announced size plus 4.
void PullFrames(NetATERecvContext *recv)
{
    for (int i = 0; i < 50; ++i) {
        uint32_t size = 0;
        uint8_t catchUp = 0;
        if (VME_V_NetATE_Recv_GetFrameSize(recv, &size, -1, &catchUp) != 0 || size == 0) {
            return;
        }
        Bytes frame(size + 4);
        uint32_t length = size + 4;
        uint8_t payloadType = 0;
        (void)VME_V_NetATE_Recv_GetFrame(recv, frame.data(), &length, nullptr, nullptr, nullptr, nullptr,
                                         &payloadType, nullptr, nullptr, nullptr, 1);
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
    void *ctx = nullptr;
    vme_engine::CriticalSectionWrapper *cs = nullptr;
    if (VME_V_NetATE_Adapt_Create(nullptr, &ctx, &cs, kNetATEKindRecv, &kCallbacks, 0) != 0) {
        (void)VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindRecv);
        return 0;
    }
    NetATERecvContext *recv = static_cast<NetATERecvContext *>(ctx);
    uint32_t codec = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t flags = data[at];
        const uint32_t length = (static_cast<uint32_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at) {
            break;
        }
        const uint32_t wanted = (flags & 1) != 0 ? 2 : 1;
        if (wanted != codec) {
            codec = wanted;
            SetRecv(recv, codec);
        }
        if ((flags & 2) != 0) {
            recv->bResyncRequest = 1;
        }
        // A private copy of exactly length bytes: reads past it are caught.
        const Bytes packet(data + at, data + at + length);
        (void)VME_V_NetATE_Recv_PutRTP(recv, packet.data(), length, g_now);
        g_now += 3;
        PullFrames(recv);
        at += length;
    }
    // The detailed statistics copy the texts the run filled.
    NetATERecvNetChrStatus status{};
    (void)VME_V_NetATE_GetRecvNetChrStatus(recv, &status);
    (void)VME_V_NetATE_RecvReset(recv);
    (void)VME_V_NetATE_Adapt_Destroy(ctx, cs, kNetATEKindRecv);
    return 0;
}
