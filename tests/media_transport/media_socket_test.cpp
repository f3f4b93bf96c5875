// Media sockets on real UDP sockets on 127.0.0.1: pairs and ports, sends
// through the overlay, the receive threads with their source check and
// classification, the local-address update; media exchanged with the
// loopback media relay.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "common/fake_media_layer.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/media_ctrl_offer_fixture.h"
#include "media_ctrl/sdp/media_ctrl_sdp_cmp.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_relay.h"
#include "media_relay/relay_client.h"
#include "media_transport/rtc_media_ssrc.h"
#include "support/rtc_srtp_lib.h"
#include "support/securec.h"
#include "transport_fixture.h"
#include "media_ctrl/named_cases.h"

namespace transport_test {
namespace {

using dodada_test::PrintTo;

using media_relay::ClientConfig;
using media_relay::ClientId;
using media_relay::CryptoType;
using media_relay::SsrcRange;

// Exercises the socket layer over loopback: a test creates a pair, names the remote address,
// starts the receive thread, and exchanges datagrams with a Peer acting as the server. What the
// receive thread accepts reaches Recorder through the callback, so tests wait on Recorder before
// they look at packets or counters; what it refuses shows up in the per-type counts. Sends go out
// through RtcMediaSocketSend, which adds the 4-byte overlay header that the size checks allow for.
// Later tests run writers, senders and address updates beside each other, and the relay tests put
// a media relay with a second client in the server's place.
constexpr uint32_t kOtherSession = 42;

class MediaSocketTest : public TransportTest {};

// Asking for the local capability in mixed mode binds the sockets as a side effect, which is why a
// port can be read back straight after it. A second session that asks for the same base is moved
// to the next even pair, keeping RTP on the even port and RTCP on the odd one above.
TEST_F(MediaSocketTest, MixedCapabilityBindsTheBasePairAndTheNextEvenPairWhenTaken)
{
    MediaCtrlConfigReset();
    const uint16_t base = FreeEvenPair();
    ASSERT_NE(base, 0);
    g_mediaCfg.mixedBasePort = base;
    ASSERT_EQ(strcpy_s(block_->localMediaIp, sizeof(block_->localMediaIp), "127.0.0.1"), 0);
    MediaCtrlLocalSdp cap{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id_, 0, MEDIA_CTRL_DIR_SENDRECV, 1, 0, MEDIA_CTRL_PORT_MODE_MIXED, &cap), 0U);
    EXPECT_EQ(cap.audio.port, base);
    EXPECT_EQ(RtcMediaGetLocalPort(kSession, RTC_MEDIA_SOCKET_MIXED), base);
    // A temporary Peer that cannot bind shows that the port is taken.
    EXPECT_FALSE(Peer(base).Bound()) << "the RTP port is held";
    EXPECT_FALSE(Peer(static_cast<uint16_t>(base + 1)).Bound()) << "the RTCP port is held";

    // The port argument works both ways: it carries the wanted port in and the bound port out.
    uint16_t next = base;
    ASSERT_EQ(RtcMediaCreateSocket(kOtherSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &next), 0);
    EXPECT_EQ(next, base + 2) << "the next even pair";
}

// The descriptor of this process's socket bound to that port.
int SocketOnPort(uint16_t port)
{
    // Tries descriptor numbers in turn. getsockname fails on closed numbers and on files that are
    // not sockets, so those are passed over; the lowest match is returned. A socket numbered 4096
    // or higher would not be found.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in addr{};
        // Reset on every pass, because getsockname overwrites it with the length it used.
        socklen_t len = sizeof(addr);
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
            ntohs(addr.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

// Returns -1 when the option cannot be read, which includes a port without a socket: SocketOnPort
// then gives -1 and getsockopt refuses it. That keeps a failure apart from 0, the value for a
// socket with no send timeout.
int64_t SendTimeoutSeconds(uint16_t port)
{
    timeval timeout{};
    socklen_t len = sizeof(timeout);
    if (::getsockopt(SocketOnPort(port), SOL_SOCKET, SO_SNDTIMEO, &timeout, &len) != 0) {
        return -1;
    }
    return timeout.tv_sec;
}

TEST_F(MediaSocketTest, OnlyTheAudioPairKeepsThePlatformSocketOptions)
{
    const uint16_t audio = CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    const uint16_t video = CreatePair(RTC_MEDIA_SOCKET_VIDEO);
    const uint16_t aux = CreatePair(RTC_MEDIA_SOCKET_AUX);
    for (uint16_t port : {audio, static_cast<uint16_t>(audio + 1)}) {
        EXPECT_EQ(SendTimeoutSeconds(port), 0) << port;
    }
    // Both sockets of a pair are checked, RTP on the port and RTCP on the port above. The casts
    // are needed because port + 1 is an int and the list must have a single type.
    for (uint16_t port : {video, static_cast<uint16_t>(video + 1), aux, static_cast<uint16_t>(aux + 1)}) {
        EXPECT_EQ(SendTimeoutSeconds(port), 3) << port;
    }
    int buffer = 0;
    socklen_t len = sizeof(buffer);
    ASSERT_EQ(::getsockopt(SocketOnPort(video), SOL_SOCKET, SO_SNDBUF, &buffer, &len), 0);
    int platform = 0;
    // The audio socket serves as the yardstick instead of a fixed number, since the system may
    // adjust a requested buffer size.
    ASSERT_EQ(::getsockopt(SocketOnPort(audio), SOL_SOCKET, SO_SNDBUF, &platform, &len), 0);
    EXPECT_GT(buffer, platform) << "the video send buffer was enlarged";
}

// Fills all the session slots, then asks for one more with an otherwise valid request, so the
// missing slot is the reason for the -1. The bad type is tried on session 100, which has a slot,
// so there the type is the reason.
TEST_F(MediaSocketTest, ASixthSessionGetsNoSlotAndABadTypeNoPair)
{
    for (uint32_t session = 100; session < 100 + RTC_MEDIA_SOCKET_SESSIONS; ++session) {
        EXPECT_NE(CreatePair(RTC_MEDIA_SOCKET_AUDIO, session), 0);
    }
    uint16_t port = FreeEvenPair();
    EXPECT_EQ(RtcMediaCreateSocket(200, RTC_MEDIA_SOCKET_AUDIO, "127.0.0.1", &port), -1);
    EXPECT_EQ(RtcMediaCreateSocket(100, 4, "127.0.0.1", &port), -1);
    EXPECT_EQ(RtcMediaSocketInit(nullptr), -1);
    EXPECT_NE(RtcMediaGetLocalPort(100, RTC_MEDIA_SOCKET_AUDIO), 0) << "a refused init keeps the state";
}

// Initialises again with the receive thread still running. The call has to end that thread, free
// the slot and close the sockets itself; the new Peer could not bind if a socket still held the
// port.
TEST_F(MediaSocketTest, InitialisingAgainStopsTheThreadsAndReleasesThePorts)
{
    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);
    ASSERT_EQ(RtcMediaSocketInit(&Recorder::Callback), 0);
    EXPECT_EQ(RtcMediaGetLocalPort(kSession, RTC_MEDIA_SOCKET_MIXED), 0) << "the slot is free";
    EXPECT_TRUE(Peer(port).Bound()) << "the port was released";
}

// The largest packet is 1400 bytes. The send returns the caller's length without the header, so
// 1400 comes back while 1404 bytes arrive. One byte more gives -1, and nothing reaches the server.
TEST_F(MediaSocketTest, SendsCarryTheOverlayHeaderAndAnOversizePacketIsASendError)
{
    Peer server;
    CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    const Bytes packet = Rtp(kAudioSend, 1400);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 1400, 0), 1400);
    const Bytes wire = server.Receive();
    ASSERT_EQ(wire.size(), 1404U) << "a 4-byte version 1 overlay header in front";
    EXPECT_EQ(wire[0], 0x01);
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), wire.begin() + 4));

    const Bytes big = Rtp(kAudioSend, 1401);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_VIDEO_RTP, big.data(), 1401, 0), -1);
    const RtcMediaDatagramCounts counts = Counts(RTC_MEDIA_SOCKET_MIXED);
    EXPECT_EQ(counts.sent[RTC_MEDIA_AUDIO_RTP], 1U);
    // The failure is booked under the type passed to the call, video, although the packet carries
    // the audio SSRC.
    EXPECT_EQ(counts.sendErrors[RTC_MEDIA_VIDEO_RTP], 1U);
    EXPECT_TRUE(server.Receive(50).empty());
    EXPECT_EQ(RtcMediaSocketSend(99, RTC_MEDIA_AUDIO_RTP, packet.data(), 100, 0), -1) << "unknown session";
}

// One datagram reaching the mixed socket, and what becomes of it.
struct ArrivalCase {
    const char *name;
    // kServer sends from the configured address and port, kOtherPort from a different socket, and
    // kSpoofedVersion0 from that socket with a header that names the server.
    enum Sender { kServer, kOtherPort, kSpoofedVersion0 } sender;
    Bytes datagram;
    int deliveredType;      // -1: not delivered
    // RTC_MEDIA_MIXED is 6 and stands for packets whose media type could not be found. The value 7
    // matches no counter in the loop at the end of the test, so all of them are then expected to
    // be 0.
    uint32_t errorType;     // receive-error counter expected to be 1 (7: none)
    uint32_t mismatchType;  // source-mismatch counter expected to be 1 (7: none)
};

// Builds a packet that reads differently as RTP and as RTCP. The SSRC at offset 8, where RTP keeps
// it, is 999999, while offset 4, where RTCP keeps its sender, holds the given one. Finding the
// given one proves that the value 200 in byte 1 led to the RTCP reading.
Bytes Byte1Is200RtpWithSsrcAt4(uint32_t ssrc)
{
    Bytes p = Rtp(999999, 40, 200);
    WriteBe32(p.data() + 4, ssrc);
    return p;
}

// The last two rows expect a mismatch under the audio type, so a datagram from the wrong source is
// still classified for its counter before it is dropped. Twelve bytes is the shortest packet that
// gets classified; eleven is refused as type 6.
const ArrivalCase kArrivals[] = {
    {"TopNAudioFromServer", ArrivalCase::kServer, Rtp(kTopNBegin, 40), RTC_MEDIA_AUDIO_RTP, 7, 7},
    {"TwelveBytesAreClassified", ArrivalCase::kServer, Rtp(kAudioRecvBegin, 12), RTC_MEDIA_AUDIO_RTP, 7, 7},
    {"ElevenBytesAreRejectedAsType6", ArrivalCase::kServer, Rtp(kAudioRecvBegin, 11), -1, RTC_MEDIA_MIXED, 7},
    {"VideoRtp", ArrivalCase::kServer, Rtp(kVideoRecvEnd, 100), RTC_MEDIA_VIDEO_RTP, 7, 7},
    {"SenderReportByItsSsrcAt4", ArrivalCase::kServer, Rtcp(kVideoRecvBegin, 200), RTC_MEDIA_VIDEO_RTCP, 7, 7},
    {"Byte1Of200IsRtcpOfAux", ArrivalCase::kServer, Byte1Is200RtpWithSsrcAt4(kAuxRecv), RTC_MEDIA_AUX_RTCP, 7, 7},
    {"OwnSendSsrcReflected", ArrivalCase::kServer, Rtp(kAudioSend, 40), RTC_MEDIA_AUDIO_RTP, 7, 7},
    {"SsrcInNoRangeIsRejected", ArrivalCase::kServer, Rtp(777777, 40), -1, RTC_MEDIA_MIXED, 7},
    {"FromAnotherPortIsDropped", ArrivalCase::kOtherPort, Rtp(kTopNBegin, 40), -1, 7, RTC_MEDIA_AUDIO_RTP},
    {"Version0NamingTheServerFromAnotherSocketIsDropped", ArrivalCase::kSpoofedVersion0, Rtp(kTopNBegin, 40), -1, 7,
     RTC_MEDIA_AUDIO_RTP},
};

class MixedArrivalTest : public TransportTest, public ::testing::WithParamInterface<ArrivalCase> {};

// Sends the case datagram and then a marker to the same port. One thread reads that socket in
// arrival order, so the delivered marker means the case datagram has been dealt with, even if it
// was dropped. This replaces a timed wait for a packet that should not come.
TEST_P(MixedArrivalTest, IsDeliveredOrCounted)
{
    const ArrivalCase &c = GetParam();
    Peer server;
    Peer other;
    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);

    if (c.sender == ArrivalCase::kServer) {
        server.SendOverlay(c.datagram, port);
    } else if (c.sender == ArrivalCase::kOtherPort) {
        other.SendOverlay(c.datagram, port);
    } else {
        // A version 0 header whose overlay option names the server as the
        // source, sent from another socket.
        uint8_t head[media_relay::kV0HeadLen];
        // The option claims the server's address as source. The expected mismatch shows that the
        // check goes by where the datagram really came from and not by what its header says.
        const size_t headLen = media_relay::BuildOverlay(head, 0, media_relay::kFlagOverlay, c.datagram.size(),
                                                         server.Addr(), Loopback(port));
        Bytes wire(head, head + headLen);
        wire.insert(wire.end(), c.datagram.begin(), c.datagram.end());
        other.SendRaw(wire, port);
    }
    // A marker from the server: once it is delivered, the case datagram
    // has been handled.
    const Bytes marker = Rtp(kTopNEnd, 33);
    server.SendOverlay(marker, port);
    // The case datagram counts as delivered in addition to the marker. The size is checked again
    // after the wait, because WaitFor alone would not notice a packet too many.
    const size_t expected = c.deliveredType >= 0 ? 2 : 1;
    ASSERT_TRUE(Recorder::Get().WaitFor(expected));
    const std::vector<Delivered> packets = Recorder::Get().Packets();
    ASSERT_EQ(packets.size(), expected);
    if (c.deliveredType >= 0) {
        EXPECT_EQ(packets[0].type, static_cast<uint32_t>(c.deliveredType));
        EXPECT_EQ(packets[0].session, kSession);
        EXPECT_EQ(packets[0].bytes, c.datagram);
    }
    EXPECT_EQ(packets.back().bytes, marker);
    const RtcMediaDatagramCounts counts = Counts(RTC_MEDIA_SOCKET_MIXED);
    // Goes through all types, so a refusal booked under the wrong type fails just like a missing
    // one.
    for (uint32_t t = 0; t < RTC_MEDIA_SOCKET_TYPES; ++t) {
        EXPECT_EQ(counts.receiveErrors[t], t == c.errorType ? 1U : 0U) << "receive errors of type " << t;
        EXPECT_EQ(counts.sourceMismatches[t], t == c.mismatchType ? 1U : 0U) << "mismatches of type " << t;
    }
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, MixedArrivalTest, ::testing::ValuesIn(kArrivals), dodada_test::CaseName());

// The receive threads classify every packet by the session's ranges while
// the main thread may store a new negotiation: a reader sees the one
// negotiation or the other, never parts of both.
TEST_F(MediaSocketTest, RangesAreReadWholeWhileANegotiationIsStored)
{
    // Every shifted field differs between the two negotiations by this same amount, which lets the
    // reader tell from one value which negotiation it should be seeing.
    constexpr uint32_t kShift = 100000;
    block_->localCap = dodada_test::DefaultLocalSdp(true);
    MediaCtrlSdpInfo first{};
    std::strcpy(first.sfuIp, "192.0.2.10");
    first.portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    first.srtp.remote.enabled = 1;
    first.srtp.remote.keyType = MEDIA_CTRL_KEY_TYPE_SRTP;
    first.srtp.remote.keySaltLen = MEDIA_CTRL_KEY_SALT_LEN;
    first.audio.cap = {48000, 10010, {{1, 0, 111, 1, 16000}}, MEDIA_CTRL_DIR_SENDRECV};
    first.video.cap = {5000000, 10010, {{1, 0, 96}}, MEDIA_CTRL_DIR_SENDRECV, 0};
    first.aux.cap = {1000000, 10010, {{1, 2, 98}}, MEDIA_CTRL_DIR_SENDRECV, 0};
    SetRanges(first);
    MediaCtrlSdpInfo second = first;
    for (uint32_t *word : {&second.audio.sendSsrcBegin, &second.audio.sendSsrcEnd, &second.audio.topNSsrcBegin,
                           &second.audio.topNSsrcEnd, &second.audio.receiveSsrcBegin, &second.audio.receiveSsrcEnd,
                           &second.video.receiveSsrcBegin, &second.video.receiveSsrcEnd, &second.aux.receiveSsrcBegin,
                           &second.aux.sendSsrcBegin}) {
        *word += kShift;
    }
    MediaCtrlSdpInfo out{};
    // Stored once before the threads start, so the reader finds ranges from its first pass and can
    // treat a failed lookup as an error.
    ASSERT_EQ(MediaCtrlSdpCmp(id_, &first, &out), 0U);

    std::atomic<bool> stop{false};
    // Stores the two negotiations in turn, first for even i and second for odd. It writes its
    // result into its own variable, so the session's ranges are what the two threads share.
    std::thread writer([&] {
        MediaCtrlSdpInfo negotiated{};
        for (uint32_t i = 0; !stop.load(); ++i) {
            (void)MediaCtrlSdpCmp(id_, (i & 1U) != 0 ? &second : &first, &negotiated);
        }
    });
    size_t reads = 0;
    size_t torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        rtc_media::SessionRanges r;
        // Ranges have been stored by now, so a lookup that fails is counted as torn too.
        if (!rtc_media::RangesOfSession(kSession, &r)) {
            ++torn;
            continue;
        }
        ++reads;
        // Takes the expected shift from the start of the audio send range and holds the other
        // fields against it. A start that is neither value fails as well: the shift is then taken
        // as 100000 and the first comparison below does not hold.
        const uint32_t shift = r.audioSend.begin == kAudioSend ? 0 : kShift;
        const bool whole = r.audioSend.begin == kAudioSend + shift && r.topN.end == kTopNEnd + shift &&
                           r.audioRecv.end == kAudioRecvEnd + shift && r.videoRecv.begin == kVideoRecvBegin + shift &&
                           r.videoRecv.end == kVideoRecvEnd + shift && r.auxRecv.begin == kAuxRecv + shift &&
                           r.auxSend.begin == kAuxSend + shift;
        torn += whole ? 0 : 1;
    }
    // The writer uses locals of this test, so it must be stopped and joined before they go out of
    // scope.
    stop.store(true);
    writer.join();
    std::printf("[ ranges ] %zu reads, %zu torn\n", reads, torn);
    // Without a single successful read the torn count would prove nothing.
    EXPECT_GT(reads, 0U);
    EXPECT_EQ(torn, 0U) << "a reader saw parts of two negotiations";
}

TEST_F(MediaSocketTest, StoppingTheThreadClearsTheReceiveCounters)
{
    Peer server;
    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);
    server.SendOverlay(Rtp(kVideoRecvBegin + 4, 200), port);
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    uint64_t count = 0;
    // Read as soon as the packet is recorded, so the receive path has to count a packet before it
    // calls back.
    ASSERT_EQ(RtcMediaGetStreamCountFromSsrc(kSession, kVideoRecvBegin + 4, &count, 0), 0U);
    EXPECT_EQ(count, 1U);
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
    // The lookup still succeeds after the stop. The session keeps its slot, and the counter alone
    // returns to 0.
    ASSERT_EQ(RtcMediaGetStreamCountFromSsrc(kSession, kVideoRecvBegin + 4, &count, 0), 0U);
    EXPECT_EQ(count, 0U);
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);  // a second stop does nothing
    EXPECT_EQ(RtcMediaStartRecvThread(kSession, 4), -1);
    // A return of 0 therefore does not prove that a thread is running; a bad type is refused, an
    // unknown session is not.
    EXPECT_EQ(RtcMediaStartRecvThread(99, RTC_MEDIA_SOCKET_MIXED), 0) << "unknown session: logged only";
}

// With a pair of its own per media type, RTP and RTCP use separate ports at both ends. Rejected
// reports are counted under the type of the socket they arrived on, audio RTCP, not under
// RTC_MEDIA_MIXED as on the mixed pair.
TEST_F(MediaSocketTest, PerTypePairSendsAndReceivesRtcpOnTheRtcpPorts)
{
    const uint16_t serverPort = FreeEvenPair();
    ASSERT_NE(serverPort, 0);
    Peer serverRtp(serverPort);
    Peer serverRtcp(static_cast<uint16_t>(serverPort + 1));
    ASSERT_TRUE(serverRtp.Bound() && serverRtcp.Bound());
    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    // Names the RTP port alone; the RTCP destination, and the source expected for RTCP, is the
    // port above it.
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_AUDIO, "127.0.0.1", serverPort, "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_AUDIO), 0);

    const Bytes rtp = Rtp(kAudioSend, 60);
    const Bytes rtcp = Rtcp(kAudioSend, 201);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, rtp.data(), 60, 0), 60);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTCP, rtcp.data(), 28, 0), 28);
    EXPECT_EQ(serverRtp.Receive().size(), 64U);
    EXPECT_EQ(serverRtcp.Receive().size(), 32U);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_VIDEO_RTP, rtp.data(), 60, 0), -1) << "no video pair";

    const Bytes report = Rtcp(kTopNBegin, 200);
    serverRtp.SendOverlay(report, static_cast<uint16_t>(port + 1));  // RTCP from the RTP port: a mismatch
    // Reports from the server whose sender is in none of the negotiated
    // ranges are not heard: they would steer the sender's rate.
    serverRtcp.SendOverlay(Rtcp(777777, 201), static_cast<uint16_t>(port + 1));
    serverRtcp.SendOverlay(Rtcp(777778, 204), static_cast<uint16_t>(port + 1));
    serverRtcp.SendOverlay(report, static_cast<uint16_t>(port + 1));
    const Bytes ownReflected = Rtcp(kAudioSend, 201);
    // An own SSRC coming back is accepted. As the last datagram from this socket it also marks
    // that the two refused reports sent before it have been handled.
    serverRtcp.SendOverlay(ownReflected, static_cast<uint16_t>(port + 1));
    ASSERT_TRUE(Recorder::Get().WaitFor(2));
    const std::vector<Delivered> packets = Recorder::Get().Packets();
    ASSERT_EQ(packets.size(), 2U);
    EXPECT_EQ(packets[0].type, RTC_MEDIA_AUDIO_RTCP);
    EXPECT_EQ(packets[0].bytes, report);
    EXPECT_EQ(packets[1].bytes, ownReflected);
    EXPECT_EQ(Counts(RTC_MEDIA_SOCKET_AUDIO).sourceMismatches[RTC_MEDIA_AUDIO_RTCP], 1U);
    EXPECT_EQ(Counts(RTC_MEDIA_SOCKET_AUDIO).receiveErrors[RTC_MEDIA_AUDIO_RTCP], 2U);
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_AUDIO);
}

// An update closes the old sockets and opens new ones under a running receive thread. The test
// sends without a break to see the pause, then checks that the same thread and the same remote
// address work on the new port without being set up again.
TEST_F(MediaSocketTest, LocalAddressUpdatePausesSendsAndTheThreadTakesTheNewSockets)
{
    Peer server;
    const uint16_t oldPort = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);
    const Bytes packet = Rtp(kAudioSend, 50);
    ASSERT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 50, 0), 50);
    ASSERT_EQ(server.Receive().size(), 54U);
    server.SendOverlay(Rtp(kTopNBegin, 40), oldPort);
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    // Clears the first delivery so that the later WaitFor(1) needs a packet from the new socket.
    Recorder::Get().Clear();
    ASSERT_EQ(Counts(RTC_MEDIA_SOCKET_MIXED).received[RTC_MEDIA_AUDIO_RTP], 1U);

    // launch::async forces a second thread. With a deferred launch the update would not begin
    // until get() is called, and wait_for would never report ready in the loop below.
    std::future<int32_t> update = std::async(std::launch::async, [] {
        return RtcMediaUpdateLocalAddr(kSession, "127.0.0.1", RTC_MEDIA_SOCKET_MODE_MIXED);
    });
    bool pausedSeen = false;
    while (update.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // A return of 0 means the send was held back by the update, as against -1 for an error and
        // 50 for a packet sent.
        if (RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 50, 0) == 0) {
            pausedSeen = true;
        }
    }
    ASSERT_EQ(update.get(), 0);
    EXPECT_TRUE(pausedSeen) << "a send during the update returns 0";
    const uint16_t newPort = RtcMediaGetLocalPort(kSession, RTC_MEDIA_SOCKET_MIXED);
    ASSERT_NE(newPort, 0);
    EXPECT_GE(newPort, oldPort);
    EXPECT_EQ(Counts(RTC_MEDIA_SOCKET_MIXED).received[RTC_MEDIA_AUDIO_RTP], 0U)
        << "the re-created pair counts from zero";

    // Drain what the sends before the pause delivered, then check that the
    // thread reads the new socket and sends leave again.
    while (!server.Receive(0).empty()) {
    }
    // Sent to the new port from the same server. It is delivered without a second
    // RtcMediaSetRemoteAddr, so the source check has kept its address through the update.
    server.SendOverlay(Rtp(kTopNBegin, 40), newPort);
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    EXPECT_EQ(Recorder::Get().Packets()[0].type, RTC_MEDIA_AUDIO_RTP);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 50, 0), 50);
    EXPECT_EQ(server.Receive().size(), 54U);
    // Here an unknown session is an error, unlike in RtcMediaStartRecvThread.
    EXPECT_EQ(RtcMediaUpdateLocalAddr(99, "127.0.0.1", RTC_MEDIA_SOCKET_MODE_MIXED), -1);
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
}

// Sends from the engine's send thread go on while the service thread
// updates the local address again and again: a send either waits for the
// update (0) or leaves on a socket that is open (its length); none meets a
// socket being closed, and ThreadSanitizer sees the close ordered after
// every send on the old descriptor.
TEST_F(MediaSocketTest, SendsBesideRepeatedUpdatesNeverMeetAClosingSocket)
{
    constexpr int kUpdates = 4;
    constexpr int32_t kLength = 50;
    Peer server;
    CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    const Bytes packet = Rtp(kAudioSend, kLength);
    std::atomic<bool> stop{false};
    // The three outcomes are sorted by return value: the full length, 0 for paused, anything else
    // for failed. They are atomic because the main thread reads sent while the sender is still
    // running.
    std::atomic<int> sent{0};
    std::atomic<int> paused{0};
    std::atomic<int> failed{0};
    std::thread sender([&] {
        while (!stop.load()) {
            const int32_t result = RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), kLength, 0);
            (result == kLength ? sent : result == 0 ? paused : failed).fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < kUpdates; ++i) {
        // EXPECT and not ASSERT, because returning here with the sender unjoined would destroy a
        // joinable std::thread, which terminates the process.
        EXPECT_EQ(RtcMediaUpdateLocalAddr(kSession, "127.0.0.1", RTC_MEDIA_SOCKET_MODE_MIXED), 0);
    }
    // Bounded: at most two seconds more of sending after the updates.
    const int before = sent.load();
    // Compares with the figure taken after the last update, as sends from before the updates would
    // satisfy a plain check for more than 0.
    for (int i = 0; i < 2000 && sent.load() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    sender.join();
    EXPECT_EQ(failed.load(), 0) << "a send met a closed socket";
    EXPECT_GT(paused.load(), 0) << "sends wait while the address is updated";
    EXPECT_GT(sent.load(), before) << "sends leave again after the updates";
}

TEST_F(MediaSocketTest, ProxyFlagChoosesThePrivateServerAddressForPairsSetAfterwards)
{
    Peer server;
    CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetNeedProxy(1);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "192.0.2.1", server.Port(), "127.0.0.1");
    // Cleared before the send on purpose. The flag is read when the remote address is set, so the
    // pair keeps the private address it chose then.
    RtcMediaSetNeedProxy(0);
    const Bytes packet = Rtp(kAudioSend, 30);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 30, 0), 30);
    EXPECT_EQ(server.Receive().size(), 34U) << "sent to the private address 127.0.0.1";
}

// The pieces are joined into one datagram of 20 + 8 = 28 bytes and arrive exactly as given.
// RtcMediaSocketSend would have put four more bytes in front.
TEST_F(MediaSocketTest, GatherSendLeavesAsOneDatagramWithoutOverlayHeader)
{
    Peer server;
    CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    const Bytes head = Rtp(kAudioSend, 20);
    const uint8_t tail[8] = {0xFF, 0x01, 0x00, 0x01, 0, 0, 0, 0};
    const RtcMediaBuffer pieces[2] = {{head.data(), 20}, {tail, 8}};
    EXPECT_EQ(RtcMediaSocketSendMultiBuffer(kSession, RTC_MEDIA_MIXED, pieces, 2, 0), 28);
    Bytes expected = head;
    expected.insert(expected.end(), tail, tail + 8);
    EXPECT_EQ(server.Receive(), expected);
    EXPECT_EQ(Counts(RTC_MEDIA_SOCKET_MIXED).sent[RTC_MEDIA_MIXED], 1U);
    // 7 lies beyond the last socket type, RTC_MEDIA_MIXED, and is refused.
    EXPECT_EQ(RtcMediaSocketSendMultiBuffer(kSession, 7, pieces, 2, 0), -1);
}

// The client's media through the loopback relay: a second client (A)
// exchanges media with the media sockets (B), which must see A's streams
// in B's receive ranges with the right socket types.
class RelayExchangeTest : public TransportTest {
protected:
    // The SRTP library is acquired before the relay starts and released after the relay has
    // stopped, so the relay runs entirely within that span.
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_EQ(RtcSrtpLibAcquire(), 0);
        std::string error;
        ASSERT_TRUE(relay_.Start(&error)) << error;
    }
    void TearDown() override
    {
        // Stopped here and not at the end of the test, so the thread also ends when an ASSERT
        // returns early, before the relay and the base fixture go away.
        RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
        relay_.Stop();
        RtcSrtpLibRelease();
        TransportTest::TearDown();
    }
    // Builds a client's ranges from their first SSRCs. The end is excluded: top-N at 6000 with
    // three entries ends at 6003, where audio receive may begin. Video send spans six SSRCs, so
    // 5010 reaches to 5015, the one the test maps to aux.
    static ClientConfig Config(uint32_t audioSend, uint32_t videoSend, uint32_t topN, uint32_t audioRecv,
                               uint32_t videoRecv)
    {
        ClientConfig c;
        c.room = "room";
        c.crypto = CryptoType::kNone;
        c.audioSend = SsrcRange{audioSend, audioSend + 1};
        c.videoSend = SsrcRange{videoSend, videoSend + 6};
        c.topN = SsrcRange{topN, topN + 3};
        c.audioReceive = SsrcRange{audioRecv, audioRecv + 17};
        c.videoReceive = SsrcRange{videoRecv, videoRecv + 51};
        return c;
    }
    media_relay::MediaRelay relay_;
};

TEST_F(RelayExchangeTest, MediaOfAnotherClientArrivesClassifiedInTheReceiveRanges)
{
    // The video range starts at kAuxRecv, so the range given to the relay takes in the aux SSRC as
    // well as the video ones.
    const std::optional<ClientId> b =
        relay_.AddClient(Config(kAudioSend, kVideoSendBegin, kTopNBegin, kAudioRecvBegin, kAuxRecv));
    const ClientConfig configA = Config(5000, 5010, 6000, 6003, 7000);
    const std::optional<ClientId> a = relay_.AddClient(configA);
    ASSERT_TRUE(a && b);
    relay_test::RelayClient clientA(configA, relay_.Port());

    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    ASSERT_NE(port, 0);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", relay_.Port(), "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);

    // B's heartbeat reaches the relay with the overlay header and returns.
    const Bytes heartbeat = Rtp(kAudioSend, 43, 0x60);
    // B speaks first so that the relay learns where to send B's media. The reflected heartbeat
    // carries B's own send SSRC and is still delivered, as audio RTP.
    ASSERT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, heartbeat.data(), 43, 0), 43);
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    EXPECT_EQ(relay_.Counters(*b)->received, 1U);
    EXPECT_EQ(relay_.Counters(*b)->heartbeatsReflected, 1U);
    EXPECT_EQ(Recorder::Get().Packets()[0].type, RTC_MEDIA_AUDIO_RTP);
    clientA.SendRtp(Rtp(5000, 31, 0x60), true);
    ASSERT_TRUE(clientA.Receive()) << "A's heartbeat reflected: A is latched";
    // Removes the reflected heartbeat, so that the indexes below line up with the sent table.
    Recorder::Get().Clear();

    // Video needs an explicit mapping from A's send SSRC to one of B's receive SSRCs. Audio has
    // none here, and its packets are expected in the top-N range.
    ASSERT_TRUE(relay_.MapVideo(*b, 5010, kVideoRecvBegin + 4));
    ASSERT_TRUE(relay_.MapVideo(*b, 5015, kAuxRecv));
    struct Sent {
        Bytes packet;
        bool rtcp;
        uint32_t type;
        uint32_t ssrc;
    };
    // What A sends, and the type and SSRC under which B should see it. The table order is also the
    // expected order of delivery, because packets are compared by index.
    const Sent sent[] = {
        {Rtp(5000, 80), false, RTC_MEDIA_AUDIO_RTP, kTopNBegin},
        {Rtcp(5000, 200), true, RTC_MEDIA_AUDIO_RTCP, kTopNBegin},
        {Rtp(5010, 300, 122), false, RTC_MEDIA_VIDEO_RTP, kVideoRecvBegin + 4},
        {Rtcp(5010, 200), true, RTC_MEDIA_VIDEO_RTCP, kVideoRecvBegin + 4},
        {Rtp(5015, 500, 122), false, RTC_MEDIA_AUX_RTP, kAuxRecv},
    };
    for (const Sent &s : sent) {
        if (s.rtcp) {
            clientA.SendRtcp(s.packet);
        } else {
            clientA.SendRtp(s.packet);
        }
    }
    ASSERT_TRUE(Recorder::Get().WaitFor(std::size(sent)));
    const std::vector<Delivered> packets = Recorder::Get().Packets();
    ASSERT_EQ(packets.size(), std::size(sent));
    for (size_t i = 0; i < std::size(sent); ++i) {
        EXPECT_EQ(packets[i].type, sent[i].type) << "packet " << i;
        EXPECT_EQ(SsrcOf(packets[i].bytes, sent[i].rtcp), sent[i].ssrc) << "packet " << i;
        // The relay replaces the SSRC but keeps the length, since both clients run without
        // encryption.
        EXPECT_EQ(packets[i].bytes.size(), sent[i].packet.size()) << "packet " << i;
    }
    uint64_t count = 0;
    EXPECT_EQ(RtcMediaGetStreamCountFromSsrc(kSession, kAuxRecv, &count, 0), 0U);
    EXPECT_EQ(count, 1U);

    // And B's audio reaches A in A's top-N range.
    const Bytes audio = Rtp(kAudioSend, 90);
    ASSERT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, audio.data(), 90, 0), 90);
    // Audio comes back out in A's own numbering: B's send SSRC has become 6000, the first of A's
    // top-N range.
    const std::optional<Bytes> atA = clientA.Receive();
    ASSERT_TRUE(atA);
    EXPECT_EQ(SsrcOf(*atA, false), 6000U);
}

// Media control's start-up starts the socket layer with its receive
// callback and the overlay.
TEST(MediaCtrlStartTest, InitStartsTheRealSocketLayer)
{
    // Declared first so that it outlives the calls below, from MediaCtrlInit to MediaCtrlUnInit.
    // There is no fixture here, so the socket layer runs because MediaCtrlInit started it.
    dodada_test::FakeMediaLayer media;
    ASSERT_EQ(MediaCtrlInit(0), 0U);
    Peer server;
    uint16_t port = FreeEvenPair();
    ASSERT_EQ(RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &port), 0);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    const Bytes packet = Rtp(kAudioSend, 24);
    EXPECT_EQ(RtcMediaSocketSend(kSession, RTC_MEDIA_AUDIO_RTP, packet.data(), 24, 0), 24);
    // 24 bytes sent and 28 received: the four extra bytes show that start-up has switched the
    // overlay on.
    EXPECT_EQ(server.Receive().size(), 28U);
    // The pair is closed first, then the session's slot is given back, and media control is shut
    // down last.
    RtcMediaCloseSocket(kSession, RTC_MEDIA_SOCKET_MIXED);
    RtcMediaCloseSocketSession(kSession);
    EXPECT_EQ(MediaCtrlUnInit(), 0U);
}

}  // namespace
}  // namespace transport_test
