// Video through a send connection and a receive connection over UDP on
// 127.0.0.1: fixture frames go into the send stream, leave through pacing
// on a real socket, cross a seeded lossy hop (our forwarder side of the
// socket pair drops packets), come into the receive connection from its
// own socket, and are pulled with GetFrame on a decoding thread. RTCP
// (reports, NACK, FIR) goes back the other way over a second socket pair.
// Each connection has its own process thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "hevc_idr_w_radl.h"
#include "loop_stream.h"
#include "impairment.h"
#include "common/program_scratch.h"
#include "scratch_dir.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/stream/vrtp_connection_impl.h"
#include "vrtp_test_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSendSsrc = 0x11223344;
constexpr uint32_t kRecvSsrc = 0x55667788;
constexpr uint32_t kFirstTs = 90000;
// At a 90 kHz clock, 3000 ticks make one frame at 30 fps. Frame i is sent with 90000 + 3000 * i,
// and the decoding thread turns that back into an index: 96000 gives 2.
constexpr uint32_t kTsStep = 3000;

// Keyed by the integer value of the codec; each entry holds one stream cut into access units.
dodada_test::ProgramScratch<std::map<int, std::vector<Bytes>>> g_scratch("vrtp_loop");

// 176x144 IPPP at 30 fps, made once per program.
const std::vector<Bytes> &Frames(VrtpCodecType codec)
{
    const int key = static_cast<int>(codec);
    auto found = g_scratch.Items()->find(key);
    if (found != g_scratch.Items()->end()) {
        return found->second;
    }
    const dodada_fixture::VideoCodec fixtureCodec =
        codec == VRTP_CODEC_H264 ? dodada_fixture::VideoCodec::H264 : dodada_fixture::VideoCodec::H265;
    Bytes stream = vrtp_test::MakeLoopStream(g_scratch.Path(), fixtureCodec,
                                             codec == VRTP_CODEC_H264 ? "loop264" : "loop265");
    // A std::map does not move its nodes, so the returned reference stays valid when the other
    // codec's entry is added later.
    return g_scratch.Items()->emplace(key, dodada_fixture::SplitAccessUnits(stream, fixtureCodec)).first->second;
}

// Cuts a source frame with the library's own parser, while BuiltUnits cuts the rebuilt frame with
// the fixture's splitter. A frame counts as intact only when both give the same units in the same
// order.
std::vector<Bytes> SourceUnits(VrtpCodecType codec, const Bytes &au)
{
    std::vector<vrtp::NalInfo> units;
    if (codec == VRTP_CODEC_H264) {
        vrtp::H264Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
    } else {
        vrtp::H265Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
    }
    std::vector<Bytes> out;
    for (const vrtp::NalInfo &u : units) {
        out.emplace_back(u.data, u.data + u.size);
    }
    return out;
}

std::vector<Bytes> BuiltUnits(const Bytes &frame)
{
    std::vector<Bytes> out;
    for (const auto &span : dodada_fixture::SplitNalUnits(frame.data(), frame.size())) {
        out.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(span.offset),
                         frame.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
    }
    return out;
}

// Returns -1 when the socket cannot be made or bound. On success the address holds the real port,
// which the other side needs as its peer.
int BoundSocket(sockaddr_in &address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        return -1;
    }
    // The port was zero at bind, so the kernel picked a free one; this call reads it back.
    socklen_t length = sizeof(address);
    (void)getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return fd;
}

// A connection's way out: every packet the pacing sender hands over goes
// to the peer's address; RTP packets first pass the seeded loss stage.
class UdpOutput : public ConnectionOutputCallback {
public:
    // The peer address is copied, so it must already carry its port here. The descriptor is only
    // borrowed: RunLoop closes it after the connections are gone.
    UdpOutput(int fd, const sockaddr_in &peer, const impairment::Settings &link, uint64_t seed)
        : m_fd(fd), m_peer(peer), m_stage(link, seed)
    {
    }
    // A dropped packet also returns 0, so the sender sees it as sent and can learn of the loss
    // only through feedback from the receiver.
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // RTCP skips both the counters and the loss stage, so reports and NACKs are not dropped
        // here.
        if (info.isRtcp == 0) {
            ++rtpOffered;
            // Counted before the loss stage, so a resent packet that is dropped again still adds
            // to retransmissions as well as to rtpOffered.
            if (info.isRetrans != 0) {
                ++retransmissions;
            }
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const auto us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
            // Any fate other than kDeliver is treated as a drop.
            if (m_stage.Offer(info.length, us).fate != impairment::Fate::kDeliver) {
                ++rtpDropped;
                return 0;
            }
        }
        (void)sendto(m_fd, info.data, info.length, 0, reinterpret_cast<const sockaddr *>(&m_peer), sizeof(m_peer));
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }

    // Plain integers written under m_lock; RunLoop reads them without the lock, which holds only
    // because it has joined its threads by then.
    uint32_t rtpOffered = 0;
    uint32_t rtpDropped = 0;
    uint32_t retransmissions = 0;

private:
    std::mutex m_lock;
    int m_fd;
    sockaddr_in m_peer;
    impairment::Stage m_stage;
};

// The counters are atomic because the sender is driven from several threads: its process loop, its
// socket loop and the thread that feeds frames.
class RecordingStreamEvents : public StreamNotifyCallback {
public:
    void NotifyIdrRequest(VrtpPacketId &) override { ++idrRequests; }
    void NotifyLtrEvent(VrtpPacketId &, VrtpLtrEvent &) override { ++ltrEvents; }
    void NotifyReserved(VrtpPacketId &) override {}
    void NotifyBitrate(VrtpPacketId &, uint32_t, uint32_t, uint32_t) override {}
    void NotifyServiceStreamIdChanged(uint64_t &) override {}
    std::atomic<uint32_t> idrRequests{0};
    std::atomic<uint32_t> ltrEvents{0};
};

// Reads datagrams from fd into the connection until stopped; RTCP told
// apart by its packet type byte (192..207).
void ReceiveLoop(int fd, VrtpConnection *connection, const std::atomic<bool> &stop)
{
    // One buffer serves all datagrams, so the pointer passed to InputPacket is overwritten by the
    // next recv.
    uint8_t buffer[2048];
    while (!stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 5 ms timeout bounds how long a quiet socket delays the check of stop; with a
        // blocking recv the join in RunLoop could hang.
        if (poll(&p, 1, 5) <= 0) {
            continue;
        }
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            continue;
        }
        VrtpPacketInfo info{};
        info.data = buffer;
        info.length = static_cast<uint32_t>(got);
        info.size = info.length;
        // RTP keeps the marker bit and the 7-bit payload type in this byte. Payload type 96 reads
        // as 96, or 224 with the marker, both outside the range; an RTCP sender report reads as
        // 200.
        info.isRtcp = (buffer[1] >= 192 && buffer[1] <= 207) ? 1U : 0U;
        (void)connection->InputPacket(nullptr, info);
    }
}

void ProcessLoop(VrtpConnection *connection, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        connection->ProcessInternalEvent(nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct LoopSettings {
    VrtpCodecType codec = VRTP_CODEC_H264;
    VrtpFecType fecType = static_cast<VrtpFecType>(0);
    uint32_t redRate = 0;
    uint32_t enableArq = 1;
    impairment::Settings link;
    uint64_t seed = 7;
    size_t ssrcChangeAt = 0;  // frame index at which the sender takes a new SSRC; 0: never
};

// The decoding thread writes framesOut and corrupt without a lock, so they may be read only after
// it has been joined.
struct LoopResult {
    uint32_t framesOut = 0;
    uint32_t corrupt = 0;
    uint32_t rtpOffered = 0;
    uint32_t rtpDropped = 0;
    uint32_t retransmissions = 0;
    uint32_t reinits = 0;
    uint32_t idrRequests = 0;
    VrtpSendStatistic send{};
    VrtpReceiveStatistic recv{};
};

// Sets up both ends, starts the threads, feeds frames in real time, lets the link run dry, then
// stops and tears down in a fixed order. With 60 frames a run takes about 3 s: 60 * 33 ms of
// feeding plus the 1 s wait.
LoopResult RunLoop(const LoopSettings &s)
{
    const std::vector<Bytes> &frames = Frames(s.codec);
    sockaddr_in sendAddress{};
    sockaddr_in recvAddress{};
    const int sendFd = BoundSocket(sendAddress);
    const int recvFd = BoundSocket(recvAddress);
    // ASSERT_GE needs a function returning void, so a failed socket is recorded as a test failure
    // here without ending the run.
    EXPECT_GE(sendFd, 0);
    EXPECT_GE(recvFd, 0);

    // The addresses are crossed: each output sends from its own socket to the other end's. Only
    // the sender's output gets the configured link.
    UdpOutput sendOut(sendFd, recvAddress, s.link, s.seed);
    UdpOutput recvOut(recvFd, sendAddress, impairment::Settings{}, s.seed + 1);
    RecordingStreamEvents sendEvents;

    std::unique_ptr<VrtpConnection> sender(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    std::unique_ptr<VrtpConnection> receiver(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
    VrtpPacingParams pacing{1, 2000, 500};
    VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
    for (VrtpConnection *c : {sender.get(), receiver.get()}) {
        c->SetPacingParams(pacing);
        c->SetPacingPriorityParams(2, priority);
    }
    // The connections get raw pointers. The outputs and sendEvents are declared before the
    // connections, so they are destroyed after them on every way out of the function.
    sender->RegisterPacketOutputCallback(&sendOut);
    receiver->RegisterPacketOutputCallback(&recvOut);

    VrtpRtpParams rtp{};
    rtp.pt = 96;
    rtp.maxDivideLen = 1100;
    VrtpCodecParams codec{s.codec, 0, 800, 0};
    VrtpErrorCorrectionParams ec{s.fecType, s.enableArq, 1000, s.redRate, 1, 0};
    VrtpStreamAttr attr{2, 1};

    VrtpStream *out = sender->CreateStream(10);
    out->SetAttr(attr);
    out->SetRtpParams(rtp);
    out->SetCodecParams(codec);
    out->SetErrorCorrectionParams(ec);
    // The two ends mirror each other: what one sends as its SSRC, the other expects as its remote
    // one. The stream ids, 10 and 20, differ and do not link the ends.
    VrtpSsrc sendSsrc{kSendSsrc, kSendSsrc};
    VrtpSsrc remoteOfSender{kRecvSsrc, kRecvSsrc};
    out->SetSendSsrc(sendSsrc);
    out->SetReceiveSsrc(remoteOfSender);
    StreamEventEnabled events{1, 1, 0, 0, 0};
    out->RegisterEventCallback(events, &sendEvents);
    out->SetSendBandwidth(2000);

    VrtpStream *in = receiver->CreateStream(20);
    in->SetAttr(attr);
    in->SetRtpParams(rtp);
    in->SetCodecParams(codec);
    in->SetErrorCorrectionParams(ec);
    VrtpJitterBufferParams jb{3, 0};
    in->SetJitterBufferParams(jb);
    VrtpSsrc recvSsrc{kRecvSsrc, kRecvSsrc};
    in->SetSendSsrc(recvSsrc);
    VrtpSsrc remoteOfReceiver{kSendSsrc, kSendSsrc};
    in->SetReceiveSsrc(remoteOfReceiver);

    // Threads start only after both streams are configured, so no process step or incoming packet
    // runs in the middle of the setup.
    std::atomic<bool> stop{false};
    std::thread sendProcess(ProcessLoop, sender.get(), std::cref(stop));
    std::thread recvProcess(ProcessLoop, receiver.get(), std::cref(stop));
    std::thread sendSocket(ReceiveLoop, sendFd, sender.get(), std::cref(stop));
    std::thread recvSocket(ReceiveLoop, recvFd, receiver.get(), std::cref(stop));

    LoopResult result;
    // A separate flag lets decoding end first, while the process and socket threads still serve
    // both connections.
    std::atomic<bool> stopDecoding{false};
    std::thread decoding([&] {
        while (!stopDecoding.load()) {
            VrtpFrameInfo frame{};
            if (in->GetFrame(frame) == 1 && frame.data != nullptr) {
                // The frame buffer belongs to the caller once GetFrame returns 1, so it is copied
                // and then released with delete[].
                Bytes bytes(frame.data, frame.data + frame.length);
                delete[] frame.data;
                ++result.framesOut;
                // The subtraction is unsigned: a timestamp below kFirstTs wraps to a huge index,
                // which the bounds test counts as corrupt before frames[index] is read.
                const uint32_t index = (frame.timestamp - kFirstTs) / kTsStep;
                if (index >= frames.size() || BuiltUnits(bytes) != SourceUnits(s.codec, frames[index])) {
                    ++result.corrupt;
                }
                // Tries again at once, so frames that are ready together are pulled without a
                // pause between them.
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // Deadlines are absolute: time spent in InputFrame shortens the next sleep and does not add up
    // over the run.
    auto next = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
        // The change comes before InputFrame, so frame ssrcChangeAt is the first with the new
        // SSRC. The receiver is not told and must notice it from the packets; timestamps run on,
        // so the index calculation still holds.
        if (s.ssrcChangeAt != 0 && i == s.ssrcChangeAt) {
            VrtpSsrc changed{kSendSsrc + 1, kSendSsrc + 1};
            out->SetSendSsrc(changed);
        }
        // InputFrame takes a pointer to mutable data, while the cached frames are shared between
        // runs and serve as the reference for the comparison.
        Bytes copy = frames[i];
        VrtpFrameInfo frame{};
        frame.data = copy.data();
        frame.bufSize = static_cast<uint32_t>(copy.size());
        frame.length = frame.bufSize;
        frame.timestamp = kFirstTs + static_cast<uint32_t>(i) * kTsStep;
        frame.payloadType = 96;
        EXPECT_EQ(out->InputFrame(frame), 0) << i;
        next += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(next);
    }
    // Decoding goes on during this second, which gives packets in flight, resends and the jitter
    // buffer time to deliver the last frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Receiver reports follow the first sender report by up to a second;
    // on a loaded machine they may need longer.
    for (int waited = 0; waited < 5000; waited += 20) {
        // Zero is taken to mean that no report has come yet. The wait gives up after 250 rounds of
        // 20 ms without failing; a test that needs the report checks for it itself.
        VrtpSendStatistic reported{};
        out->GetSendStatistics(reported);
        if (reported.remoteHighestSeq != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stopDecoding = true;
    decoding.join();
    stop = true;
    for (std::thread *t : {&sendProcess, &recvProcess, &sendSocket, &recvSocket}) {
        t->join();
    }
    // The stream pointers come from the connections, so statistics are read before the connections
    // are reset, and after the joins so that the values no longer change.
    out->GetSendStatistics(result.send);
    in->GetReceiveStatistics(result.recv);
    result.reinits = static_cast<vrtp::VrtpStreamImpl *>(in)->ReinitCount();
    result.idrRequests = sendEvents.idrRequests;
    result.rtpOffered = sendOut.rtpOffered;
    result.rtpDropped = sendOut.rtpDropped;
    result.retransmissions = sendOut.retransmissions;
    // The connections go before the sockets, so no output callback can send on a closed
    // descriptor.
    receiver.reset();
    sender.reset();
    close(sendFd);
    close(recvFd);
    return result;
}

TEST(StreamLoopback, CleanLinkCarriesEveryFrameUnchanged)
{
    for (VrtpCodecType codec : {VRTP_CODEC_H264, VRTP_CODEC_H265}) {
        LoopSettings s;
        s.codec = codec;
        const LoopResult r = RunLoop(s);
        EXPECT_EQ(r.corrupt, 0U) << codec;
        // Equality catches a frame delivered twice as well as a lost one.
        EXPECT_EQ(r.framesOut, Frames(codec).size()) << codec;
        EXPECT_EQ(r.rtpDropped, 0U);
        // More packets than frames shows that at least one frame was split.
        EXPECT_GT(r.send.totalPacketNum, Frames(codec).size());
        EXPECT_GT(r.recv.totalPacketNum, 0U);
    }
}

TEST(StreamLoopback, SsrcChangeReinitialisesOnceAndReportsCarryRtt)
{
    LoopSettings s;
    s.ssrcChangeAt = 30;
    const LoopResult r = RunLoop(s);
    EXPECT_EQ(r.reinits, 1U);
    EXPECT_EQ(r.corrupt, 0U);
    // The frames before the change (the re-initialisation drops those
    // still waiting in the jitter buffer, a few when the decoding thread
    // lags on a loaded machine) and those from the next key frame on; the
    // receiver asked for that key frame.
    EXPECT_GE(r.idrRequests, 1U);
    // Frames 0 to 29 precede the change, so a bound of 24 leaves room for six of them to be
    // dropped.
    EXPECT_GE(r.framesOut, 24U);
    // Receiver reports came back with an RTT of the loopback hop (a few
    // ms, at least the 1 ms floor).
    EXPECT_GE(r.send.rtt, 1U);
    EXPECT_LT(r.send.rtt, 100U);
    // Fails if the wait in RunLoop ran out before a report arrived.
    EXPECT_GT(r.send.remoteHighestSeq, 0U);
}

TEST(StreamLoopback, SeededLossIsRepairedByFecAndNack)
{
    impairment::Settings link;
    link.lossRate = 0.05;
    link.burstStartRate = 0.01;
    link.burstMeanLength = 3.0;
    struct Case {
        const char *name;
        VrtpFecType fecType;
        uint32_t redRate;
        uint32_t arq;
    };
    // All cases share one seed, but resent packets pass through the loss stage too, so the losses
    // need not hit the same media packets in each case.
    const Case cases[] = {
        {"sec3+arq", static_cast<VrtpFecType>(1), 30, 1},
        {"rers+arq", static_cast<VrtpFecType>(2), 30, 1},
        {"sec3", static_cast<VrtpFecType>(1), 30, 0},
        {"none", static_cast<VrtpFecType>(0), 0, 0},
    };
    std::map<std::string, LoopResult> results;
    for (const Case &c : cases) {
        LoopSettings s;
        s.fecType = c.fecType;
        s.redRate = c.redRate;
        s.enableArq = c.arq;
        s.link = link;
        s.seed = 11;
        results[c.name] = RunLoop(s);
        const LoopResult &r = results[c.name];
        std::printf("%s: frames out %u of %zu, offered %u, dropped %u, resent %u, fec%% %u, recover%% %u, nackSent %u\n", c.name,
                    r.framesOut, Frames(VRTP_CODEC_H264).size(), r.rtpOffered, r.rtpDropped, r.retransmissions, r.recv.fecPercent,
                    r.recv.recoverPercent, r.recv.nackSent);
        EXPECT_EQ(r.corrupt, 0U) << c.name;
        // Without a single drop the case would prove nothing about repair.
        EXPECT_GT(r.rtpDropped, 0U) << c.name;
    }
    // FEC alone repairs what it can: more frames than nothing at all.
    EXPECT_GT(results["sec3"].framesOut, results["none"].framesOut);
    EXPECT_EQ(results["sec3"].retransmissions, 0U);
    // Fewer than half of the frames may survive unrepaired, which shows that the link is bad
    // enough for the other cases to mean something.
    EXPECT_LT(results["none"].framesOut * 2U, Frames(VRTP_CODEC_H264).size());
    // The 90 percent bound is kept in integers: of 60 frames at least 54 must arrive, since 54 *
    // 10 equals 60 * 9.
    for (const char *name : {"sec3+arq", "rers+arq"}) {
        const LoopResult &r = results[name];
        // Measured: every frame arrives (60 of 60) with FEC and NACK on the
        // seeded link; the same seed without either delivers 10 of 60.
        EXPECT_GE(r.framesOut * 10U, Frames(VRTP_CODEC_H264).size() * 9U) << name;
        // The next checks follow one repair from three places: resent packets at the output, the
        // sender's count of resends, and the NACKs the receiver sent.
        EXPECT_GT(r.retransmissions, 0U) << name;
        EXPECT_GT(r.send.nackResent, 0U) << name;
        EXPECT_GT(r.recv.nackSent, 0U) << name;
    }
}

}  // namespace
