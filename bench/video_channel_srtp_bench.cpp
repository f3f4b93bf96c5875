// The video channel's SRTP paths against libsrtp2 called alone, in the same
// run, on 1200-byte RTP packets (AES-CM-128, HMAC-SHA1-80): the sender's
// thread step (fetch from the network adaptation context, copy into its
// working buffer, srtp_protect, MKI insertion, hand to the transport) against
// a copy and srtp_protect; and the receiver's entry (checks, statistics, MKI
// removal, srtp_unprotect in place) against srtp_unprotect, with and without
// a 4-byte MKI. Receive packets are protected beforehand into a ring; both
// sides copy a packet into a work buffer per iteration and start a new
// session when the ring wraps.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ratio_report.h"
#include "support/rtc_srtp_lib.h"
#include "video_engine/channel/netate_adapter.h"
#include "video_engine/channel/vie_receiver.h"
#include "video_engine/channel/vie_sender.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace {

using namespace vme_engine;

constexpr int kPacketBytes = 1200;
constexpr size_t kRing = 8192;
// AES-CM-128 in libsrtp takes one 30-byte block: a 16-byte master key followed by a 14-byte salt.
const uint8_t kKey[30] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const uint8_t kMki[4] = {1, 2, 3, 4};

// Builds a session for one direction. With libsrtpMki set, the key goes in through the master key
// list, so that libsrtp itself can write the MKI; otherwise the plain key pointer is used. Only
// the ring of received packets needs the first form, because the sender and receiver under test
// handle the MKI outside libsrtp.
srtp_t MakeSession(bool outbound, bool libsrtpMki)
{
    srtp_policy_t policy;
    // Zeroing also ends the policy list (next is null) and leaves whichever key form is not chosen
    // below empty.
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    // A wildcard accepts whatever SSRC the packets carry, but it is bound to a direction: outbound
    // sessions protect, inbound ones unprotect.
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.window_size = 1024;
    policy.allow_repeat_tx = 1;
    srtp_master_key_t master{const_cast<uint8_t *>(kKey), const_cast<uint8_t *>(kMki), 4};
    srtp_master_key_t *keys[1] = {&master};
    if (libsrtpMki) {
        policy.keys = keys;
        policy.num_master_keys = 1;
    } else {
        policy.key = const_cast<uint8_t *>(kKey);
    }
    srtp_t session = nullptr;
    (void)srtp_create(&session, &policy);
    return session;
}

// Writes a complete 1200-byte packet, so the buffer must hold at least that. The header is 12
// bytes: version 2 without extension or CSRCs, payload type 96, a big-endian sequence number and
// SSRC 0x00000102. Sequence 0x1234 gives bytes 2 and 3 as 0x12 and 0x34.
void FillRtp(uint8_t *packet, uint16_t sequence)
{
    std::memset(packet + 12, 0x3C, kPacketBytes - 12);
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    std::memset(packet + 4, 0, 4);
    // Must follow the memset, which would clear it. The timestamp moves on once per 16 packets:
    // sequence 0x1234 gives 0x23.
    packet[7] = static_cast<uint8_t>(sequence >> 4);
    packet[8] = 0;
    packet[9] = 0;
    packet[10] = 1;
    packet[11] = 2;
}

// Hands the sender one new 1200-byte packet per fetch.
class PacketSource : public NetATEAdapter {
public:
    int32_t SendIsActive(void *) override { return 1; }
    int32_t GetVersion(void *) override { return 1; }
    int32_t Send_GetRTP(void *, uint8_t *buffer, uint32_t, uint32_t &length) override
    {
        // The 16-bit counter wraps from 65535 to 0, which libsrtp follows as an ordinary sequence
        // rollover.
        FillRtp(buffer, sequence_++);
        length = kPacketBytes;
        return 0;
    }

private:
    uint16_t sequence_ = 0;
};

class NullTransport : public Transport {
public:
    int SendPacket(int, const void *data, int length) override
    {
        benchmark::DoNotOptimize(data);
        return length;
    }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int, const void *, int length) override { return length; }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }
};

void SendOurs(benchmark::State &state, bool mki)
{
    PacketSource source;
    // The adapter is installed globally, so it is removed again at the end of this function,
    // before source goes out of scope.
    SetNetATEAdapter(&source);
    NullTransport transport;
    std::unique_ptr<CriticalSectionWrapper> lock(CriticalSectionWrapper::CreateCriticalSection());
    int context = 0;
    // No libsrtp MKI even when mki is true: the sender gets it through SetSRTPMKI and inserts it
    // itself.
    srtp_t session = MakeSession(true, false);
    {
        ViESender sender(1, 1);
        sender.SetSendNetATE(&context, lock.get());
        sender.RegisterSendTransport(&transport);
        sender.SetSrtpAuthParams(3, 10);
        if (mki) {
            sender.SetSRTPMKI(4, kMki);
        }
        sender.RegisterSrtpSession(session);
        for (auto _ : state) {
            sender.SendProcess();
        }
        // The session is detached before srtp_dealloc frees it, so the sender never holds a
        // dangling handle.
        sender.DeregisterSrtpSession();
    }
    srtp_dealloc(session);
    SetNetATEAdapter(nullptr);
}

void SendRef(benchmark::State &state)
{
    srtp_t session = MakeSession(true, false);
    std::vector<uint8_t> source(1500);
    std::vector<uint8_t> work(2000);
    uint16_t sequence = 0;
    for (auto _ : state) {
        FillRtp(source.data(), sequence++);
        // Filling one buffer and copying to another mirrors the sender's fetch and copy, so the
        // ratio does not charge that work to one side only.
        std::memcpy(work.data(), source.data(), kPacketBytes);
        // srtp_protect updates the length in place, from 1200 to 1210 with the 10-byte tag, so it
        // is set afresh for each packet.
        int length = kPacketBytes;
        srtp_protect(session, work.data(), &length);
        benchmark::DoNotOptimize(work.data());
    }
    srtp_dealloc(session);
}

// A ring of protected packets (with the MKI when asked), made once.
const std::vector<std::vector<uint8_t>> &ProtectedRing(bool mki)
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the static rings keep the preparation to one run per variant.
    static std::vector<std::vector<uint8_t>> rings[2];
    std::vector<std::vector<uint8_t>> &ring = rings[mki ? 1 : 0];
    if (ring.empty()) {
        srtp_t session = MakeSession(true, mki);
        ring.resize(kRing);
        for (size_t i = 0; i < kRing; ++i) {
            // libsrtp appends its trailer in place, so room is reserved first and the packet is
            // cut to its real size afterwards: 1210 bytes, or 1214 with the MKI.
            ring[i].resize(kPacketBytes + 64);
            FillRtp(ring[i].data(), static_cast<uint16_t>(i));
            int length = kPacketBytes;
            srtp_protect_mki(session, ring[i].data(), &length, mki ? 1 : 0, 0);
            ring[i].resize(static_cast<size_t>(length));
        }
        srtp_dealloc(session);
    }
    return ring;
}

void RecvOurs(benchmark::State &state, bool mki)
{
    const auto &ring = ProtectedRing(mki);
    std::vector<uint8_t> work(2048);
    std::unique_ptr<ViEReceiver> receiver;
    srtp_t session = nullptr;
    size_t index = 0;
    for (auto _ : state) {
        // Starting the ring again repeats sequence number 0, which the old session would reject as
        // a replay, so every 8192 packets begin with a new one. Index 0 takes the same branch and
        // creates the first.
        if (index % kRing == 0) {
            if (receiver != nullptr) {
                // The old receiver lives until the assignment below, so it must let go of the
                // session before that is freed.
                receiver->SetSrtpSession(nullptr);
                srtp_dealloc(session);
            }
            receiver = std::make_unique<ViEReceiver>(1, 1, nullptr);
            session = MakeSession(false, false);
            receiver->SetSrtpAuthParams(3, 10);
            if (mki) {
                receiver->SetSRTPMKI(4, kMki);
            }
            receiver->SetSrtpSession(session);
        }
        const std::vector<uint8_t> &packet = ring[index % kRing];
        // Unprotecting decrypts in place; working on a copy keeps the ring's packet valid for the
        // next round.
        std::memcpy(work.data(), packet.data(), packet.size());
        if (receiver->IncomingRTP(work.data(), static_cast<int32_t>(packet.size())) != 0) {
            state.SkipWithError("unprotect failed");
            // Leaves the loop but still reaches the clean-up below.
            break;
        }
        ++index;
    }
    receiver->SetSrtpSession(nullptr);
    srtp_dealloc(session);
}

void RecvRef(benchmark::State &state)
{
    const auto &ring = ProtectedRing(false);
    std::vector<uint8_t> work(2048);
    srtp_t session = nullptr;
    size_t index = 0;
    for (auto _ : state) {
        // Renewing at the same points as RecvOurs puts session creation into both timings.
        if (index % kRing == 0) {
            if (session != nullptr) {
                srtp_dealloc(session);
            }
            session = MakeSession(false, false);
        }
        const std::vector<uint8_t> &packet = ring[index % kRing];
        std::memcpy(work.data(), packet.data(), packet.size());
        // Holds the protected size on entry, 1210, and the plain size, 1200, after a successful
        // call.
        int length = static_cast<int>(packet.size());
        if (srtp_unprotect(session, work.data(), &length) != srtp_err_status_ok) {
            state.SkipWithError("unprotect failed");
            break;
        }
        ++index;
    }
    srtp_dealloc(session);
}

}  // namespace

int main(int argc, char **argv)
{
    // Comes before any benchmark creates a session; the matching release waits until all of them
    // have run.
    if (RtcSrtpLibAcquire() != 0) {
        return 1;
    }
    benchmark::RegisterBenchmark("srtp_send_1200/ours", [](benchmark::State &s) { SendOurs(s, false); });
    benchmark::RegisterBenchmark("srtp_send_1200/ref", SendRef);
    benchmark::RegisterBenchmark("srtp_send_1200_mki/ours", [](benchmark::State &s) { SendOurs(s, true); });
    // The reference is the one without an MKI, so this ratio includes what inserting it costs. The
    // receive pair below does likewise for removing it.
    benchmark::RegisterBenchmark("srtp_send_1200_mki/ref", SendRef);
    benchmark::RegisterBenchmark("srtp_recv_1200/ours", [](benchmark::State &s) { RecvOurs(s, false); });
    benchmark::RegisterBenchmark("srtp_recv_1200/ref", RecvRef);
    benchmark::RegisterBenchmark("srtp_recv_1200_mki/ours", [](benchmark::State &s) { RecvOurs(s, true); });
    benchmark::RegisterBenchmark("srtp_recv_1200_mki/ref", RecvRef);
    const int result = dodada_bench::RunWithRatios(argc, argv, false);
    RtcSrtpLibRelease();
    return result;
}
