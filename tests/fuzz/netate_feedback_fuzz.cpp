// The video network adaptation's feedback loop on arbitrary RTCP: a linked
// send and receive context (NACK, retransmissions as RTP or inside APP by
// the first input byte) that sent a few frames takes the input cut into
// datagrams (2 bytes length, the datagram) through Recv_PutRTCP; after each
// the clock moves on and Send_GetRTCP and Send_GetRTP are drained as the
// sending thread would. With DODADA_FUZZ_SEED_DIR set, the datagrams a peer
// end's send context builds (reports, NACK lists, FIR and PLI, resent
// packets inside APP) are written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "video_engine/netate/netate_adapter_api.h"
#include "video_engine/netate/netate_rtcp_ops.h"

namespace {

using namespace vme_v_netate;
using Bytes = std::vector<uint8_t>;

uint32_t g_now = 100000;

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

struct End {
    void *send = nullptr;
    void *recv = nullptr;
    vme_engine::CriticalSectionWrapper *sendSection = nullptr;
    vme_engine::CriticalSectionWrapper *recvSection = nullptr;
    bool ok = false;

    explicit End(uint32_t protect)
    {
        const bool made = VME_V_NetATE_Adapt_Create(nullptr, &send, &sendSection, kNetATEKindSend, &kCallbacks, 0) == 0 &&
                          VME_V_NetATE_Adapt_Create(nullptr, &recv, &recvSection, kNetATEKindRecv, &kCallbacks, 0) == 0;
        if (!made) {
            return;
        }
        (void)VME_V_NetATE_ConnectEncDecChannel(Send(), Recv());
        VME_V_NETATE_RECV_PARAMS_STRU r{};
        r.eCodecType = 1;
        r.eProtectType = protect;
        r.payloadType = 96;
        r.maxBR = 4000;
        r.firMode = 9;
        (void)VME_V_NetATE_SetRecvParams(Recv(), &r);
        VME_V_NETATE_SEND_PARAMS_STRU p{};
        p.eCodecType = 1;
        p.eProtectType = protect;
        p.maxDivideLen = 300;
        p.h264PacketMode = 1;
        p.uiARQMaxStorePktCount = 1000;
        p.ucPackFecOption = 96;
        p.curbw = 2000;
        p.uiMaxBandWidth = 4000;
        p.localRtpSSRC = Send()->uiSsrc;
        p.localRtcpSSRC = Send()->uiSsrc;
        (void)VME_V_NetATE_SetSendParams(Send(), &p);
        (void)VME_V_NetATE_EnableRTCP(Send(), 1);
        (void)VME_V_NetATE_SetRTCPCName(Send(), "VME-fuzz");
        (void)VME_V_NetATE_SetSendState(Send(), 1);
        (void)VME_V_NetATE_SetSendRtpSeq(Send(), 1000);  // the seeds' NACK lists name these numbers
        ok = true;
    }
    ~End()
    {
        if (send != nullptr) {
            (void)VME_V_NetATE_SendDisconnect(Send());
        }
        if (recv != nullptr) {
            (void)VME_V_NetATE_RecvDisconnect(Recv());
        }
        (void)VME_V_NetATE_Adapt_Destroy(send, sendSection, kNetATEKindSend);
        (void)VME_V_NetATE_Adapt_Destroy(recv, recvSection, kNetATEKindRecv);
    }
    End(const End &) = delete;
    End &operator=(const End &) = delete;
    NetATESendContext *Send() const { return static_cast<NetATESendContext *>(send); }
    NetATERecvContext *Recv() const { return static_cast<NetATERecvContext *>(recv); }
};

// RTP packets of a few crafted frames.
std::vector<Bytes> SendFrames(NetATESendContext *send)
{
    std::vector<Bytes> packets;
    const Bytes key = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xC8, 0x40, 0, 0, 0, 1, 0x68, 0xCE,
                       0x3C, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84};
    for (uint32_t f = 0; f < 3; ++f) {
        Bytes au = key;
        au.resize(au.size() + 700 * (f + 1), static_cast<uint8_t>(0x30 + f));
        if (f > 0) {
            au[25] = 0x41;  // a P slice
        }
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = f == 0 ? 3 : 1;
        info.timeStamp = 3600 * f;
        (void)VME_V_NetATE_Send_PutFrame(send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, nullptr);
        uint8_t buffer[kNetatePacketSize];
        uint32_t length = 0;
        for (int i = 0; i < 200 && VME_V_NetATE_Send_GetRTP(send, buffer, &length) == 0 && length != 0; ++i) {
            packets.emplace_back(buffer, buffer + length);
        }
        g_now += 40;
    }
    return packets;
}

void Drain(NetATESendContext *send)
{
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    (void)VME_V_NetATE_Send_GetRTCP(send, buffer, sizeof(buffer), &length);
    for (int i = 0; i < 50 && VME_V_NetATE_Send_GetRTP(send, buffer, &length) == 0 && length != 0; ++i) {
    }
}

void Append(Bytes *run, const uint8_t *datagram, uint32_t length)
{
    run->push_back(static_cast<uint8_t>(length >> 8));
    run->push_back(static_cast<uint8_t>(length));
    run->insert(run->end(), datagram, datagram + length);
}

// The RTCP a peer end builds about this end's stream: its reports, NACK
// lists for every fourth packet (past the parameter sets) of the frames
// SendFrames makes, a FIR and a PLI; then what this end builds itself
// (reports, a resend inside APP for 23).
Bytes SeedRun(uint32_t protect)
{
    Bytes run{static_cast<uint8_t>(protect == VME_V_PROTECT_NACK ? 0 : 1)};
    End self(protect);
    End peer(protect);
    if (!self.ok || !peer.ok) {
        return run;
    }
    const std::vector<Bytes> packets = SendFrames(self.Send());
    std::vector<uint16_t> lost;
    for (size_t i = 3; i < packets.size(); i += 4) {
        lost.push_back(static_cast<uint16_t>((packets[i][2] << 8) | packets[i][3]));
    }
    lost.push_back(static_cast<uint16_t>((packets.back()[2] << 8) | packets.back()[3]));
    VMEVideoNATERtcpSender &sender = peer.Send()->rtcpSender;
    sender.SetRemoteSsrc(self.Send()->uiSsrc);
    const uint32_t kinds[] = {kRtcpFlagRr | kRtcpFlagNack, kRtcpFlagSr, kRtcpFlagRr | kRtcpFlagFir,
                              kRtcpFlagRr | kRtcpFlagPli, kRtcpFlagRr | kRtcpFlagNack};
    for (uint32_t flags : kinds) {
        g_now += 300;
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        (void)sender.SendRTCP(buffer, &length, flags, static_cast<uint16_t>(lost.size()), lost.data(), 200, 0, 0,
                              nullptr);
        if (length != 0) {
            Append(&run, buffer, length);
        }
        (void)VME_V_NetATE_Recv_PutRTCP(self.Recv(), buffer, length);
        (void)VME_V_NetATE_Send_GetRTCP(self.Send(), buffer, sizeof(buffer), &length);
        if (length != 0) {
            Append(&run, buffer, length);
        }
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        for (uint32_t protect : {VME_V_PROTECT_NACK, VME_V_PROTECT_NACK_APP}) {
            const Bytes run = SeedRun(protect);
            std::ofstream out(std::string(dir) + "/seed_" + std::to_string(protect), std::ios::binary);
            out.write(reinterpret_cast<const char *>(run.data()), static_cast<std::streamsize>(run.size()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    End end((data[0] & 1) != 0 ? VME_V_PROTECT_NACK_APP : VME_V_PROTECT_NACK);
    if (!end.ok) {
        return 0;
    }
    (void)SendFrames(end.Send());
    size_t at = 1;
    while (at + 2 <= size) {
        const uint32_t length = (static_cast<uint32_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        if (length > size - at) {
            break;
        }
        // A private copy of exactly length bytes: reads past it are caught.
        const Bytes datagram(data + at, data + at + length);
        (void)VME_V_NetATE_Recv_PutRTCP(end.Recv(), datagram.data(), length);
        g_now += 10;
        Drain(end.Send());
        at += length;
    }
    return 0;
}
