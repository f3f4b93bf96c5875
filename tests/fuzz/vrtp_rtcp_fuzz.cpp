// The RTP stack's RTCP parser and receiver on arbitrary buffers: the parser
// walks every item (and the packet walker every packet), and a receiver
// with its sender registered condenses the buffer into a record. With
// DODADA_FUZZ_SEED_DIR set, compounds built by the stack's own sender (every
// request kind, and a media sender's DLRR answer to the receiver's own
// receiver reference time) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vrtp/rtcp/rtcp_parser.h"
#include "vrtp/base/clock.h"
#include "vrtp/rtcp/rtcp_receiver.h"
#include "vrtp/rtcp/rtcp_round_trip.h"
#include "vrtp/rtcp/rtcp_sender.h"

namespace {

void WriteSeeds(const std::string &dir)
{
    vrtp::RtcpSender sender(1);
    sender.SetLocalSsrc(0x2222);
    sender.SetRemoteSsrc(0x1111);
    uint8_t bits[300] = {0x12, 0x34, 0x56};
    const std::vector<uint16_t> nacks = {10, 11, 13, 40, 41, 65535, 0};
    int index = 0;
    auto write = [&]() {
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        if (sender.BuildRtcp(10, 1000, packet) == 0) {
            std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
            out.write(reinterpret_cast<const char *>(packet.data), packet.length);
        }
    };
    sender.SendSr();
    sender.SendRrBlockInfo({10, 20, 30, 40, 50, 60});
    write();
    sender.SendNack(nacks);
    write();
    sender.SendNackMcu(nacks);
    write();
    sender.SendFirRequest();
    sender.SendTmmbr(800);
    write();
    sender.SendTmmbn(900);
    sender.SetRecvLtrfTs(3000);
    sender.OnReceivedRPSI(6000);
    write();
    sender.SendBweParamForRl(vrtp::NetRecvStateForRl{1, 2, 3, 4, 5});
    sender.SetPktBitList(100, 160, bits);
    write();
    sender.SendH261Request();
    write();
    // Extended reports: a receiver reference time, and DLRR answers to two
    // receivers beside a NACK.
    sender.SendRrtr();
    write();
    sender.OnReceivedRrtr(0x3333, 0x12345678, 0x12340000);
    sender.OnReceivedRrtr(0x4444, 0x0000FFFF, 0x12350000);
    sender.SendSr();
    sender.SendNack(nacks);
    write();
    // The media sender the fuzzed receiver watches (0x1111) answering the
    // receiver's own RRTR (see TestOneInput), so that the round trip is
    // taken too.
    vrtp::RtcpSender peer(2);
    peer.SetLocalSsrc(0x1111);
    peer.OnReceivedRrtr(0x2222, vrtp::NtpMiddleNow(), vrtp::NtpMiddleNow() - 0x100);
    peer.SendSr();
    vrtp::RtpPacket packet{};
    vrtp::ResetRtpPacket(packet);
    if (peer.BuildRtcp(10, 1000, packet) == 0) {
        std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(packet.data), packet.length);
    }
}

// The stack's clock held still: the receiver's RRTR, and so the LRR an
// answer must echo, is the same in every run.
int64_t StillClock()
{
    return 5000000;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vrtp::SetClockForTest(&StillClock);
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Exactly the input's bytes, so reads past them are caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());
    vrtp::RTCPParserV2 parser(bytes.data(), length, true);
    size_t items = 0;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        if (++items > 100000) {
            std::abort();  // the walk must end
        }
    }
    vrtp::RTCPPacketIterator walker(bytes.data(), static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length));
    for (const vrtp::RTCPCommonHeader *h = walker.Begin(); h != nullptr; h = walker.Iterate()) {
    }
    static vrtp::RtcpSender &sender = *[] {
        auto *s = new vrtp::RtcpSender(1);
        s->SetLocalSsrc(0x2222);
        s->SendRrtr();
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        (void)s->BuildRtcp(0, 0, packet);
        return s;
    }();
    static vrtp::RtcpReceiver &receiver = *[] {
        auto *r = new vrtp::RtcpReceiver();
        r->RegisterRtcpSender(&sender);
        r->SetSSRC(0x2222);
        r->SetRemoteSSRC(0x1111);
        return r;
    }();
    vrtp::RtcpPacketInfo info;
    (void)receiver.InputPacket(bytes.data(), length, info);
    if (info.nackCount > vrtp::kRtcpNackListSize || info.appLength > sizeof(info.appData)) {
        std::abort();
    }
    return 0;
}
