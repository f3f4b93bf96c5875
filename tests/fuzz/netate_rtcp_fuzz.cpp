// The video network adaptation's RTCP pull parser and RTCP receiver on
// arbitrary datagrams: every input is walked by a strict and a lenient parser
// and handled by a receiver paired with a sender that has sent reports. With
// DODADA_FUZZ_SEED_DIR set, datagrams of every kind the own RTCP sender
// builds are written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_receiver.h"
#include "video_engine/netate/netate_rtcp_sender.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace {

using namespace vme_v_netate;

uint32_t g_tick = 1000000;
uint32_t Tick()
{
    return g_tick;
}

VMEVideoNATERtcpSender *g_sender = nullptr;
VMEVideoNATERtcpReceiver *g_receiver = nullptr;

void WriteSeeds(const std::string &dir)
{
    VMEVideoNATERtcpSender sender;
    sender.Init(0x1234);
    sender.SetRemoteSsrc(0x5678);
    sender.SetTmmbrBitrate(900);
    sender.SetTmmbnBitrate(400);
    const NetATEReportStats stats{20, 30, 0x10020, 5, 0x11112222, 0x8000};
    const uint16_t nack[] = {10, 11, 13, 40, 41, 65535, 0};
    NetAppReport report{1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t requests[] = {
        kRtcpFlagSr,  kRtcpFlagRr,  kRtcpFlagPli | kRtcpFlagSli | kRtcpFlagBye, kRtcpFlagFir, kRtcpFlagH261Fir,
        kRtcpFlagTmmbr | kRtcpFlagTmmbn, kRtcpFlagNack, kRtcpFlagNackMcu, kRtcpFlagApp,
    };
    int index = 0;
    for (uint32_t flags : requests) {
        if (flags == kRtcpFlagApp) {
            (void)sender.SetNetAppData(report, 16);
        }
        g_tick += 300;
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        if (sender.SendRTCP(buffer, &length, flags, 7, nack, 200, 3, 0, &stats) != 0) {
            continue;
        }
        std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(buffer), length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    NetATE_SetProcessTick(&Tick);
    g_sender = new VMEVideoNATERtcpSender();
    g_sender->Init(0x5678);
    g_sender->SetRemoteSsrc(0x1234);
    // Sent reports, so that report blocks find their LSR.
    for (int i = 0; i < 60; ++i) {
        g_tick += 1000;
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        (void)g_sender->SendRTCP(buffer, &length, kRtcpFlagSr, 0, nullptr, 200, 0, 0, nullptr);
    }
    g_receiver = new VMEVideoNATERtcpReceiver();
    g_receiver->SetOwnSsrc(0x5678);
    g_receiver->SetRemoteSsrc(0x1234);
    g_receiver->SetPairedSender(g_sender);
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 70000) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(size);
    g_tick += 7;
    {
        NetATERtcpParser strict(data, length, 0);
        for (int32_t type = strict.Begin(); type != kRtcpItemNone; type = strict.Iterate()) {
            (void)strict.BytesLeft();
        }
    }
    NetATERtcpParser parser(data, length, 1);
    NetATERtcpInfo info;
    (void)g_receiver->HandleRtcpDatagram(&info, &parser);
    NetATERtpHeader header;
    (void)NetATE_RtpHeaderCheck(data, length, &header);
    (void)NetATE_IsRtcpPacket(data, length);
    return 0;
}
