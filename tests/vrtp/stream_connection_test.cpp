// A stream's and a connection's own logic without the network: the
// bandwidth split, the service-stream-id removal with and without CSRCs,
// SSRC routing with the single-stream fallback, adoption and strays,
// hostile send times through the receive path, the stream
// table's limit, a deleted stream's last packet, the key-request throttle, the pacing-off connection,
// RTCP handed out after the process step let go of the stream locks, a
// receiving stream's round trip from the DLRR answer to its RRTR, and
// the learned-model record path.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/rate/net_recv_state_for_rl.h"
#include "vrtp/stream/vrtp_connection_impl.h"
#include "vrtp_manual_clock.h"
#include "vrtp_test_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StreamSplit, Table)
{
    struct Case {
        uint32_t total, loss, rtt, red, smoothedBefore;
        uint32_t media, fec, arq;
    };
    const Case cases[] = {
        // ARQ 10 % = 100, rest 900, FEC 180, media 720.
        {1000, 10, 100, 25, 0, 720, 180, 100},
        // Smoothed RTT (200 + 200) / 2 = 200 and loss 35: (175 - 100) / 6 + 5 = 17 %.
        {1000, 35, 200, 0, 200, 830, 0, 170},
        // No FEC encoder (redundancy 0): all between media and ARQ.
        {800, 30, 50, 0, 0, 600, 0, 200},
        // Low RTT caps ARQ at 25 %; high RTT and little loss gives none;
        // above 50 % loss 30 %.
        {1000, 40, 100, 0, 0, 750, 0, 250},
        {1000, 20, 300, 0, 0, 1000, 0, 0},
        {1000, 60, 300, 0, 0, 700, 0, 300},
    };
    for (const Case &c : cases) {
        uint32_t smoothed = c.smoothedBefore;
        const vrtp::BandwidthSplit s = vrtp::StreamSplitBandwidth(c.total, c.loss, c.rtt, c.red, smoothed);
        EXPECT_EQ(s.media, c.media) << c.total << " " << c.loss << " " << c.rtt;
        EXPECT_EQ(s.fec, c.fec);
        EXPECT_EQ(s.arq, c.arq);
        EXPECT_EQ(s.media + s.fec + s.arq, c.total);
    }
}

// An RTP datagram with csrcs CSRCs and an extension holding a 2-byte
// element (id 3) before the service-stream-id element (id 5, 8 bytes) and
// its 3 padding bytes, then a payload.
Bytes DatagramWithStreamId(uint32_t csrcs, uint64_t id)
{
    Bytes d = {static_cast<uint8_t>(0x90 | csrcs), 96, 0, 7, 0, 0, 0, 9, 0, 0, 0x12, 0x34};
    for (uint32_t i = 0; i < csrcs; ++i) {
        d.insert(d.end(), {0xC0, 0, 0, static_cast<uint8_t>(i)});
    }
    // 16 bytes of elements: 3 (2 bytes) + 1 padding, 5 (1 + 8) + 3 padding.
    d.insert(d.end(), {0xBE, 0xDE, 0, 4});
    d.insert(d.end(), {0x31, 0xAA, 0xBB, 0});
    d.push_back(0x57);
    for (int i = 7; i >= 0; --i) {
        d.push_back(static_cast<uint8_t>(id >> (8 * i)));
    }
    d.insert(d.end(), {0, 0, 0});
    d.insert(d.end(), {0x65, 1, 2, 3, 4});
    return d;
}

TEST(StreamServiceStreamId, StripAfterCsrcList)
{
    for (uint32_t csrcs : {0U, 2U}) {
        Bytes d = DatagramWithStreamId(csrcs, 0x0102030405060708ULL);
        vrtp::RtpReceiver receiver;
        VrtpRtpParams p{};
        p.enableServiceStreamId = 1;
        p.serviceStreamId = 5;
        receiver.SetRtpParams(p);
        vrtp::RTPHeader header;
        vrtp::ResetRtpHeader(header);
        ASSERT_EQ(receiver.ParseRtpHeader(d.data(), static_cast<uint32_t>(d.size()), header), 0) << csrcs;
        ASSERT_EQ(header.serviceStreamId, 0x0102030405060708ULL);
        uint32_t length = static_cast<uint32_t>(d.size());
        ASSERT_EQ(vrtp::StreamStripServiceStreamId(d.data(), length, header), 0);
        ASSERT_EQ(length, d.size() - 12);
        d.resize(length);
        // What is left: the header, the CSRCs, a one-word extension with the
        // first element, the payload untouched.
        Bytes expected = DatagramWithStreamId(csrcs, 0);
        const size_t ext = 12 + 4 * csrcs;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(ext + 8),
                       expected.begin() + static_cast<std::ptrdiff_t>(ext + 20));
        expected[ext + 3] = 1;
        EXPECT_EQ(d, expected) << csrcs;
        vrtp::RTPHeader again;
        vrtp::ResetRtpHeader(again);
        ASSERT_EQ(receiver.ParseRtpHeader(d.data(), length, again), 0);
        EXPECT_EQ(again.hasServiceStreamId, 0U);
        EXPECT_EQ(again.payloadLength, 5U);
    }
}

Bytes RtpDatagram(uint32_t ssrc, uint16_t seq)
{
    Bytes d = {0x80, 0xE0, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0x03, 0xE8, 0, 0, 0, 0};
    vrtp::AssignUWord32ToBuffer(d.data() + 8, ssrc);
    d.insert(d.end(), {0x65, 0x88, 0x84, 0x00, 0x10});  // a one-packet IDR slice
    return d;
}

// RR without blocks followed by a PLI for mediaSsrc: 20 bytes.
Bytes RrPli(uint32_t sender, uint32_t mediaSsrc)
{
    Bytes d = {0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 206, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    vrtp::AssignUWord32ToBuffer(d.data() + 4, sender);
    vrtp::AssignUWord32ToBuffer(d.data() + 12, sender);
    vrtp::AssignUWord32ToBuffer(d.data() + 16, mediaSsrc);
    return d;
}

int32_t Input(VrtpConnection &c, Bytes d, bool rtcp, VrtpStream *stream = nullptr)
{
    VrtpPacketInfo info{d.data(), static_cast<uint32_t>(d.size()), static_cast<uint32_t>(d.size()), rtcp ? 1U : 0U,
                        0, 0};
    return c.InputPacket(stream, info);
}

class CountingStreamEvents : public StreamNotifyCallback {
public:
    void NotifyIdrRequest(VrtpPacketId &) override { ++idr; }
    void NotifyLtrEvent(VrtpPacketId &, VrtpLtrEvent &) override {}
    void NotifyReserved(VrtpPacketId &) override {}
    void NotifyBitrate(VrtpPacketId &, uint32_t, uint32_t, uint32_t) override {}
    void NotifyServiceStreamIdChanged(uint64_t &) override {}
    uint32_t idr = 0;
};

// A receive connection with one H.264 stream whose jitter buffer hands
// frames out (policy 3).
struct LoneStream {
    explicit LoneStream(uint32_t configuredSsrc, uint8_t bweId = 0)
        : connection(VrtpConnection::Create(1, VRTP_DIRECTION_RECV)),
          stream(static_cast<vrtp::VrtpStreamImpl *>(connection->CreateStream(5)))
    {
        VrtpCodecParams codec{VRTP_CODEC_H264, 0, 500, 0};
        stream->SetCodecParams(codec);
        VrtpJitterBufferParams jb{3, 0};
        stream->SetJitterBufferParams(jb);
        if (bweId != 0) {
            VrtpRtpParams rtp{};
            rtp.pt = 96;
            rtp.enableBwe = 1;
            rtp.bweId = bweId;
            stream->SetRtpParams(rtp);
        }
        if (configuredSsrc != 0) {
            VrtpSsrc configured{configuredSsrc, configuredSsrc};
            stream->SetReceiveSsrc(configured);
        }
    }
    std::unique_ptr<VrtpConnection> connection;
    vrtp::VrtpStreamImpl *stream;
};

TEST(Connection, SingleStreamFallbackAndAdoption)
{
    vrtp_test::ManualClock clock;
    LoneStream lone(0xAAAA);
    VrtpConnection &c = *lone.connection;
    vrtp::VrtpStreamImpl *stream = lone.stream;
    auto &impl = static_cast<vrtp::VrtpConnectionImpl &>(c);
    // A lone stream takes its SSRC.
    ASSERT_EQ(Input(c, RtpDatagram(0xAAAA, 1), false), 0);
    EXPECT_EQ(stream->ReinitCount(), 0U);
    // A stray packet of another SSRC while 0xAAAA is heard never reaches
    // the stream (whose buffer it would empty) nor becomes its SSRC.
    clock.Advance(vrtp::VrtpConnectionImpl::kSsrcHoldMs - 1);
    Input(c, RtpDatagram(0xBBBB, 2), false);
    EXPECT_EQ(impl.StrayDropped(), 1U);
    EXPECT_EQ(stream->ReinitCount(), 0U);
    EXPECT_EQ(stream->GetReceiveSsrc().rtpSsrc, 0xAAAAU);
    ASSERT_EQ(Input(c, RtpDatagram(0xAAAA, 2), false), 0);
    EXPECT_EQ(stream->ReinitCount(), 0U);
    // Once 0xAAAA has been silent for the hold time, a new SSRC is the
    // source's and the stream adopts it.
    clock.Advance(vrtp::VrtpConnectionImpl::kSsrcHoldMs);
    ASSERT_EQ(Input(c, RtpDatagram(0xBBBB, 3), false), 0);
    EXPECT_EQ(stream->ReinitCount(), 1U);
    EXPECT_EQ(stream->GetReceiveSsrc().rtpSsrc, 0xBBBBU);
    EXPECT_EQ(stream->GetReceiveSsrc().rtcpSsrc, 0xBBBBU);
    // Later packets of the new SSRC route by map and reinitialise nothing;
    // the old SSRC, still in the map, is now the stray.
    ASSERT_EQ(Input(c, RtpDatagram(0xBBBB, 4), false), 0);
    Input(c, RtpDatagram(0xAAAA, 3), false);
    ASSERT_EQ(Input(c, RtpDatagram(0xBBBB, 5), false), 0);
    EXPECT_EQ(stream->ReinitCount(), 1U);
    EXPECT_EQ(stream->GetReceiveSsrc().rtpSsrc, 0xBBBBU);
    EXPECT_EQ(impl.StrayDropped(), 2U);
    // A 12-byte datagram is refused and not counted.
    Bytes shortOne(12, 0x80);
    EXPECT_EQ(Input(c, shortOne, false), -1);
    VrtpConnectionRecvStatistic stat{};
    c.GetRecvStatistics(stat);
    EXPECT_EQ(stat.totalPacketNum, 7U);
    EXPECT_EQ(stat.streamCount, 1U);

    // A configured SSRC that was never heard gives way to the first packet
    // at once, as does a stream without one.
    for (uint32_t configured : {0xCCCCU, 0U}) {
        SCOPED_TRACE(configured);
        LoneStream fresh(configured);
        ASSERT_EQ(Input(*fresh.connection, RtpDatagram(0xDDDD, 1), false), 0);
        EXPECT_EQ(fresh.stream->GetReceiveSsrc().rtpSsrc, 0xDDDDU);
        EXPECT_EQ(fresh.stream->ReinitCount(), 0U);
    }
}

// An H.264 datagram of ssrc carrying the bandwidth-estimation element (id
// 3) with the given send time and byte counter.
Bytes BweDatagram(uint32_t ssrc, uint16_t seq, uint32_t sendMs, uint32_t counter)
{
    Bytes d = {0x90, 96, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 0, 0, 0, 0, 0};
    vrtp::AssignUWord32ToBuffer(d.data() + 4, sendMs * 90);
    vrtp::AssignUWord32ToBuffer(d.data() + 8, ssrc);
    d.insert(d.end(), {0xBE, 0xDE, 0, 3, 3 << 4 | 10, 0x01, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)});
    d.resize(d.size() + 8);
    vrtp::AssignUWord32ToBuffer(d.data() + 20, sendMs);
    vrtp::AssignUWord32ToBuffer(d.data() + 24, counter);
    d.insert(d.end(), {0x65, 0x88, 0x84, 0x00, 0x10});  // a one-packet IDR slice
    return d;
}

// Send times are the sender's: steps of about 2^31 ms, which the stack
// reads as far ahead or far behind, go through the stream's statistics and
// the connection's estimator, with their periods closing, without an
// overflow, and the delay spread the stream reports stays within its
// limit.
TEST(Connection, HostileSendTimesThroughTheReceivePath)
{
    struct Case {
        const char *name;
        uint32_t step;
    };
    for (const Case &c : {Case{"2^31 - 1 ahead", 0x7FFFFFFFU}, Case{"2^31", 0x80000000U},
                          Case{"2^31 - 1 behind", 0x80000001U}}) {
        SCOPED_TRACE(c.name);
        vrtp_test::ManualClock clock;
        LoneStream lone(0x5555, 3);
        VrtpBweParams bwe{800, 100, 3000, 0, 3};
        lone.connection->SetBweParams(bwe);
        uint32_t send = 1000;
        for (uint16_t seq = 1; seq <= 300; ++seq) {
            ASSERT_EQ(Input(*lone.connection, BweDatagram(0x5555, seq, send, 1000U * seq), false), 0) << seq;
            send += seq % 2 == 1 ? c.step : 10;
            clock.Advance(10);
            lone.connection->ProcessInternalEvent(nullptr, 0);
        }
        VrtpReceiveStatistic stat{};
        ASSERT_EQ(lone.stream->GetReceiveStatistics(stat), 0);
        EXPECT_EQ(stat.totalPacketNum, 300U);
        EXPECT_LE(stat.jitter, 2U << 24);
        VrtpConnectionRecvStatistic connection{};
        lone.connection->GetRecvStatistics(connection);
        EXPECT_EQ(connection.totalPacketNum, 300U);
    }
}

// A receiving stream's reports go under the SSRC of our sent stream (here
// 0x1111; the stream's own is the peer's, 0x5555), as the media layer sets
// a watched stream's: the peer's receiver report block about 0x1111 echoes
// our sent stream's SR 600 ms before, held 500 ms, so the receive
// statistics carry a round trip of 100 ms. Before, a receiving stream
// measured none (its own sender sends no SR) and they carried 0.
TEST(StreamReceiveRtt, ThePeersBlockAboutOurSentStreamGivesTheReceiveStatisticsTheirRoundTrip)
{
    vrtp_test::ManualClock clock;
    LoneStream lone(0x5555);
    VrtpSsrc local{0x5555, 0x1111};
    ASSERT_EQ(lone.stream->SetSendSsrc(local), 0);
    ASSERT_EQ(Input(*lone.connection, RtpDatagram(0x5555, 1), false), 0);
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    vrtp::CurrentNTP(seconds, fraction);
    const uint32_t lsr = (seconds << 16) | (fraction >> 16);
    clock.Advance(600);
    Bytes rr = {0x81, 201, 0, 7};
    for (uint32_t word : {0x2222U, 0x1111U, 0x33000009U, 70000U, 450U, lsr, 0x8000U}) {
        const size_t at = rr.size();
        rr.resize(at + 4);
        vrtp::AssignUWord32ToBuffer(rr.data() + at, word);
    }
    ASSERT_EQ(Input(*lone.connection, rr, true, lone.stream), 0);
    VrtpReceiveStatistic stat{};
    ASSERT_EQ(lone.stream->GetReceiveStatistics(stat), 0);
    EXPECT_NEAR(stat.rtt, 100, 1);
}

// A receiving stream that sends the peer nothing (its reports go under
// 0x1111, which the peer never received an SR from): each report step also
// sends an XR with a receiver reference time, and the peer's answer, a
// DLRR sub-block echoing it 600 ms later with 500 ms held, gives the
// receive statistics a round trip of 100 ms. Without the answer they have
// none (0).
TEST(StreamReceiveRtt, ThePeersDlrrAnswerGivesAWatchOnlyStreamItsRoundTrip)
{
    vrtp_test::ManualClock clock;
    LoneStream lone(0x5555);
    VrtpSsrc local{0x5555, 0x1111};
    ASSERT_EQ(lone.stream->SetSendSsrc(local), 0);
    struct Out : ConnectionOutputCallback {
        int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
        {
            if (info.isRtcp != 0) {
                rtcp.emplace_back(info.data, info.data + info.length);
            }
            return 0;
        }
        int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
        std::vector<Bytes> rtcp;
    } out;
    lone.connection->RegisterPacketOutputCallback(&out);
    ASSERT_EQ(Input(*lone.connection, RtpDatagram(0x5555, 1), false), 0);
    clock.Advance(1100);
    lone.connection->ProcessInternalEvent(nullptr, 0);
    // The compound's XR: 0x80 207, length 4, 0x1111, block 4 of length 2,
    // then the NTP time.
    uint32_t lrr = 0;
    for (const Bytes &compound : out.rtcp) {
        for (size_t at = 0; at + 20 <= compound.size(); at += 4) {
            if (compound[at] == 0x80 && compound[at + 1] == 207 && compound[at + 3] == 4 &&
                vrtp::BufferToUWord32(compound.data() + at + 4) == 0x1111U && compound[at + 8] == 4) {
                lrr = (vrtp::BufferToUWord32(compound.data() + at + 12) << 16) |
                      (vrtp::BufferToUWord32(compound.data() + at + 16) >> 16);
            }
        }
    }
    ASSERT_NE(lrr, 0U) << out.rtcp.size() << " compounds, none with a receiver reference time";
    VrtpReceiveStatistic stat{};
    ASSERT_EQ(lone.stream->GetReceiveStatistics(stat), 0);
    EXPECT_EQ(stat.rtt, 0U);
    clock.Advance(600);
    Bytes answer = {0x80, 200, 0, 6};
    for (uint32_t word : {0x5555U, 1U, 2U, 3U, 4U, 5U, 0x80CF0005U, 0x5555U, 0x05000003U, 0x7777U, lrr, 0x8000U}) {
        const size_t at = answer.size();
        answer.resize(at + 4);
        vrtp::AssignUWord32ToBuffer(answer.data() + at, word);
    }
    ASSERT_EQ(Input(*lone.connection, answer, true, lone.stream), 0);
    ASSERT_EQ(lone.stream->GetReceiveStatistics(stat), 0);
    EXPECT_NEAR(stat.rtt, 100, 1);
}

TEST(Connection, TwoStreamsRouteOnlyMappedSsrcs)
{
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    VrtpStream *a = c->CreateStream(1);
    VrtpStream *b = c->CreateStream(2);
    VrtpSsrc sa{0x1000, 0x1000};
    VrtpSsrc sb{0x2000, 0x2000};
    a->SetSendSsrc(sa);
    b->SetSendSsrc(sb);
    VrtpSsrc ra{0xA000, 0xA000};
    a->SetReceiveSsrc(ra);
    CountingStreamEvents eventsA;
    CountingStreamEvents eventsB;
    StreamEventEnabled on{1, 0, 0, 0, 0};
    a->RegisterEventCallback(on, &eventsA);
    b->RegisterEventCallback(on, &eventsB);
    vrtp_test::ManualClock clock;
    EXPECT_EQ(Input(*c, RrPli(0xA000, 0x1000), true), 0);
    EXPECT_EQ(eventsA.idr, 1U);
    EXPECT_EQ(eventsB.idr, 0U);
    // Unknown sender SSRC with two streams: dropped.
    EXPECT_EQ(Input(*c, RrPli(0xC000, 0x2000), true), -1);
    EXPECT_EQ(eventsB.idr, 0U);
    // A second request 150 ms later is throttled; one 210 ms after the
    // first is told.
    clock.Advance(150);
    EXPECT_EQ(Input(*c, RrPli(0xA000, 0x1000), true), 0);
    EXPECT_EQ(eventsA.idr, 1U);
    clock.Advance(60);
    EXPECT_EQ(Input(*c, RrPli(0xA000, 0x1000), true), 0);
    EXPECT_EQ(eventsA.idr, 2U);
    // RTP reaching a send stream: refused, no crash.
    EXPECT_EQ(Input(*c, RtpDatagram(0xA000, 1), false), -1);
    // Deleted streams route nothing and a second delete fails.
    EXPECT_EQ(c->DeleteStream(a), 0);
    EXPECT_EQ(c->DeleteStream(a), -1);
    EXPECT_EQ(c->DeleteStream(b), 0);
    EXPECT_EQ(Input(*c, RrPli(0xA000, 0x1000), true), -1);
}

TEST(Connection, SixtyFifthStreamIsRefused)
{
    vrtp_test::TestLog::Install(VRTP_LOG_ERROR);
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(1, VRTP_DIRECTION_RECV));
    std::vector<VrtpStream *> streams;
    for (uint32_t i = 0; i < VRTP_MAX_STREAMS; ++i) {
        streams.push_back(c->CreateStream(i));
        ASSERT_NE(streams.back(), nullptr) << i;
    }
    EXPECT_EQ(c->CreateStream(64), nullptr);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("can not find valid id in range [0, 127]"));
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    // A freed slot is used again.
    ASSERT_EQ(c->DeleteStream(streams[10]), 0);
    EXPECT_NE(c->CreateStream(99), nullptr);
    VrtpConnectionRecvStatistic stat{};
    c->GetRecvStatistics(stat);
    EXPECT_EQ(stat.maxPacketBuffers, 5000U * 64U);
}

// A packet the pacer took out just before its stream was deleted still
// reaches the retransmission store's hook: it is not kept, and that is an
// ordinary race of a closing stream, not an error. An index outside the
// table stays an error.
TEST(Connection, PacketOfADeletedStreamIsNotKeptForRetransmission)
{
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(2, VRTP_DIRECTION_SEND));
    auto &impl = static_cast<vrtp::VrtpConnectionImpl &>(*c);
    VrtpStream *stream = c->CreateStream(5);
    ASSERT_NE(stream, nullptr);
    const uint32_t index = static_cast<vrtp::VrtpStreamImpl *>(stream)->StreamIndex();
    ASSERT_EQ(c->DeleteStream(stream), 0);
    vrtp::PacketPool pool;
    pool.CreateStreamLock(0);
    for (uint32_t streamIndex : {index, static_cast<uint32_t>(VRTP_MAX_STREAMS)}) {
        SCOPED_TRACE(streamIndex);
        vrtp_test::TestLog::Install(VRTP_LOG_ERROR);
        vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(0);
        ASSERT_NE(wrapper, nullptr);
        wrapper->AddRef();
        vrtp::ResetRtpPacket(*wrapper->m_buffer);
        wrapper->m_buffer->streamIndex = streamIndex;
        EXPECT_EQ(impl.EnqueueNackPacket(wrapper), -1);
        wrapper->Release();
        EXPECT_EQ(vrtp_test::TestLog::Get().Lines().empty(), streamIndex == index);
    }
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
}

TEST(Connection, UnpacedConnectionDropsMediaButSendsRtcp)
{
    VrtpConnectionEnabled enabled{0, 0, 0};
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(1, enabled));
    auto *impl = static_cast<vrtp::VrtpConnectionImpl *>(c.get());
    VrtpStreamEnabled parts{};
    parts.enableDivide = 1;
    parts.enableRtpBuild = 1;
    parts.enableRtcpBuild = 1;
    VrtpStream *s = c->CreateStream(3, parts);
    ASSERT_NE(s, nullptr);
    VrtpCodecParams codec{VRTP_CODEC_H264, 0, 500, 0};
    s->SetCodecParams(codec);
    struct Out : ConnectionOutputCallback {
        int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
        {
            (info.isRtcp != 0 ? rtcp : rtp)++;
            return 0;
        }
        int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
        uint32_t rtp = 0;
        uint32_t rtcp = 0;
    } out;
    c->RegisterPacketOutputCallback(&out);
    Bytes frame = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x10, 0x20};
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.bufSize = static_cast<uint32_t>(frame.size());
    info.length = info.bufSize;
    info.timestamp = 3000;
    EXPECT_EQ(s->InputFrame(info), 0);
    EXPECT_EQ(impl->UnpacedDropped(), 1U);
    s->SendFir();
    c->ProcessInternalEvent(nullptr, 0);
    EXPECT_EQ(out.rtp, 0U);
    EXPECT_EQ(out.rtcp, 1U);
    // Without the parsing parts the stream refuses a datagram.
    EXPECT_EQ(Input(*c, RtpDatagram(1, 1), false), -1);
}

// The output callback calls the application's send function, which may
// wait for another thread that works on the connection's streams (a stream
// created or closed, a stream's parameters set, each taking the stream
// locks exclusively). RTCP built in the process step must therefore leave
// once the step let go of those locks: another thread gets them while the
// callback runs. Bounded wait: with the locks still held, the other thread
// finishes only after the callback returned.
TEST(Connection, RtcpLeavesTheProcessStepOutsideTheStreamLocks)
{
    std::unique_ptr<VrtpConnection> c(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    VrtpStream *s = c->CreateStream(3);
    ASSERT_NE(s, nullptr);
    VrtpCodecParams codec{VRTP_CODEC_H264, 0, 500, 0};
    s->SetCodecParams(codec);
    struct Out : ConnectionOutputCallback {
        int32_t SendPacket(VrtpPacketId &id, VrtpPacketInfo &info) override
        {
            if (info.isRtcp == 0) {
                return 0;
            }
            ++rtcp;
            streamId = id.streamId;
            if (other.valid()) {
                return 0;
            }
            other = std::async(std::launch::async, [this] {
                VrtpStream *created = connection->CreateStream(4);
                VrtpRtpParams rtp{};
                rtp.pt = 96;
                (void)stream->SetRtpParams(rtp);
                return created != nullptr && connection->DeleteStream(created) == 0;
            });
            // Taken only after the step returned: it may wait for the step.
            outsideLocks = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            return 0;
        }
        int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
        VrtpConnection *connection = nullptr;
        VrtpStream *stream = nullptr;
        uint32_t rtcp = 0;
        uint32_t streamId = 0;
        std::future<bool> other;
        bool outsideLocks = false;
    } out;
    out.connection = c.get();
    out.stream = s;
    c->RegisterPacketOutputCallback(&out);
    s->SendFir();
    c->ProcessInternalEvent(nullptr, 0);
    EXPECT_EQ(out.rtcp, 1U);
    EXPECT_EQ(out.streamId, 3U);
    ASSERT_TRUE(out.other.valid());
    EXPECT_TRUE(out.outsideLocks) << "another thread waited for the stream locks while the RTCP was sent";
    EXPECT_TRUE(out.other.get());
    c->RegisterPacketOutputCallback(nullptr);
}

TEST(Connection, LearnedModelRecordCrossesBackAsBandwidth)
{
    struct Notify : ConnectionNotifyCallback {
        void NotifyBandwidth(uint32_t, uint32_t bandwidth) override { bandwidths.push_back(bandwidth); }
        void NotifyAppData(uint32_t, vrtp::NetRecvStateForRl *state, uint32_t length) override
        {
            const auto *bytes = reinterpret_cast<const uint8_t *>(state);
            record.assign(bytes, bytes + length);
        }
        void NotifyPacingStatus(uint32_t, VrtpPacingStatus *) override {}
        void NotifyStreamCacheCleared(uint32_t, VrtpStreamCacheCleared *) override {}
        std::vector<uint32_t> bandwidths;
        Bytes record;
    } notify;
    ConnectionEventEnabled on{1, 1, 0};
    std::unique_ptr<VrtpConnection> recv(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
    std::unique_ptr<VrtpConnection> send(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    recv->RegisterEventCallback(on, &notify);
    send->RegisterEventCallback(on, &notify);
    uint8_t ten[10] = {};
    EXPECT_EQ(recv->InputBweRlData(ten, 10), -1);  // no inference on a receive connection
    EXPECT_EQ(send->InputBweRlData(ten, 9), -1);
    auto *impl = static_cast<vrtp::VrtpConnectionImpl *>(recv.get());
    vrtp::NetRecvStateForRl state{};
    impl->OnRlBweParamPrepared(state);
    ASSERT_EQ(notify.record.size(), 10U);
    VrtpBweParams bwe{600, 100, 2000, 2, 0};
    send->SetBweParams(bwe);
    uint8_t model[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(send->SetRlModel(model, sizeof(model)), 0);
    ASSERT_EQ(send->InputBweRlData(notify.record.data(), 10), 0);
    ASSERT_EQ(notify.bandwidths.size(), 1U);
    EXPECT_GE(notify.bandwidths[0], 100U);
    EXPECT_LE(notify.bandwidths[0], 2000U);
}

}  // namespace
