#include "media_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "overlay/qtn_api.h"
#include "overlay/qtn_fixture.h"
#include "relay_client.h"
#include "relay_control.h"
#include "relay_repeats.h"
#include "relay_rtp.h"
#include "support/rtc_srtp_lib.h"

namespace {

using media_relay::ClientConfig;
using media_relay::ClientId;
using media_relay::CryptoType;
using media_relay::MediaRelay;
using media_relay::SsrcRange;
using relay_test::Bytes;
using relay_test::Key;
using relay_test::RelayClient;
using relay_test::Rtcp;
using relay_test::Rtp;
using relay_test::SeqOf;
using relay_test::SsrcOf;

// Client n of a room: send SSRCs from 1000·n (audio 1000n..+1, video
// +10..+20), receive ranges from 100000·n.
ClientConfig Config(uint32_t n, const std::string &room = "room-1", CryptoType crypto = CryptoType::kSrtp)
{
    ClientConfig c;
    c.room = room;
    c.offerKey = Key(static_cast<uint8_t>(2 * n));
    c.serverKey = Key(static_cast<uint8_t>(2 * n + 1));
    c.crypto = crypto;
    c.audioSend = SsrcRange{1000 * n, 1000 * n + 1};
    c.videoSend = SsrcRange{1000 * n + 10, 1000 * n + 20};
    c.audioReceive = SsrcRange{100000 * n, 100000 * n + 3};
    c.topN = SsrcRange{100000 * n + 10, 100000 * n + 13};
    c.videoReceive = SsrcRange{100000 * n + 20, 100000 * n + 30};
    return c;
}

class MediaRelayTest : public qtn_test::QtnTest {
protected:
    void SetUp() override
    {
        QtnTest::SetUp();
        ASSERT_EQ(RtcSrtpLibAcquire(), 0);
        std::string error;
        ASSERT_TRUE(relay_.Start(&error)) << error;
    }
    void TearDown() override
    {
        relay_.Stop();
        clients_.clear();
        RtcSrtpLibRelease();
        QtnTest::TearDown();
    }

    // Adds the client to the relay and makes its peer; the first packet it
    // sends latches its address.
    RelayClient &Join(const ClientConfig &config, ClientId *id = nullptr)
    {
        const std::optional<ClientId> added = relay_.AddClient(config);
        EXPECT_TRUE(added);
        if (id != nullptr) {
            *id = added.value_or(0);
        }
        clients_.push_back(std::make_unique<RelayClient>(config, relay_.Port()));
        return *clients_.back();
    }

    // Every client announces itself with one heartbeat and gets it back, so
    // that the relay knows all addresses.
    void Latch(RelayClient &client, uint16_t seq = 1)
    {
        client.SendRtp(Rtp(client.Config().audioSend.begin, seq, 31, 0x60), true);
        auto back = client.Receive();
        ASSERT_TRUE(back) << "heartbeat not reflected";
        EXPECT_TRUE(client.Unprotect(&*back, false, true));
    }

    MediaRelay relay_;
    std::vector<std::unique_ptr<RelayClient>> clients_;
};

TEST_F(MediaRelayTest, RtpAndRtcpReachTheOtherTwoInTheirRangesUnderTheirKeys)
{
    RelayClient &a = Join(Config(1));
    RelayClient &b = Join(Config(2));
    RelayClient &c = Join(Config(3));
    Latch(a);
    Latch(b);
    Latch(c);

    const Bytes sent = Rtp(1000, 500, 160);
    a.SendRtp(sent);
    std::map<RelayClient *, uint32_t> mapped;
    for (RelayClient *receiver : {&b, &c}) {
        auto got = receiver->Receive();
        ASSERT_TRUE(got);
        ASSERT_TRUE(receiver->Unprotect(&*got, false)) << "must authenticate under the receiver's server key";
        const uint32_t ssrc = SsrcOf(*got, false);
        EXPECT_TRUE(receiver->Config().topN.Contains(ssrc)) << "audio goes to a free top-N SSRC: " << ssrc;
        EXPECT_EQ(Bytes(got->begin() + 12, got->end()), Bytes(sent.begin() + 12, sent.end()));
        mapped[receiver] = ssrc;
    }
    EXPECT_FALSE(a.Receive(100)) << "a sender does not hear itself";

    a.SendRtcp(Rtcp(1000));
    for (RelayClient *receiver : {&b, &c}) {
        auto got = receiver->Receive();
        ASSERT_TRUE(got);
        ASSERT_TRUE(receiver->Unprotect(&*got, true)) << "SRTCP must authenticate under the receiver's key";
        EXPECT_EQ(SsrcOf(*got, true), mapped[receiver]) << "RTCP maps the SSRC as RTP did";
        EXPECT_EQ(media_relay::ReadBe32(got->data() + 12), mapped[receiver]) << "SDES chunk mapped too";
    }
    const auto counters = relay_.Counters(1);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->forwarded, 4u);
}

TEST_F(MediaRelayTest, AudioSourcesFillTopNThenAudioReceiveAndThenAreDropped)
{
    ClientConfig listenerConfig = Config(9);
    listenerConfig.topN = SsrcRange{900010, 900011};
    listenerConfig.audioReceive = SsrcRange{900000, 900001};
    ClientId listenerId = 0;
    RelayClient &listener = Join(listenerConfig, &listenerId);
    Latch(listener);
    std::vector<uint32_t> seen;
    for (uint32_t n = 1; n <= 3; ++n) {
        RelayClient &speaker = Join(Config(n));
        Latch(speaker);
        speaker.SendRtp(Rtp(1000 * n, 7, 20));
        auto got = listener.Receive(n == 3 ? 150 : 2000);
        if (n == 3) {
            EXPECT_FALSE(got) << "no free SSRC left for the third speaker";
            continue;
        }
        ASSERT_TRUE(got);
        ASSERT_TRUE(listener.Unprotect(&*got, false));
        seen.push_back(SsrcOf(*got, false));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{900010, 900000}));
    EXPECT_EQ(relay_.Counters(listenerId)->unmapped, 1u);
}

// A stream the receiver gets only through a mapping: video always, audio
// when the receiver subscribes to audio.
struct MappedCase {
    const char *name;
    bool audioBySubscription;
    uint32_t source;       // a's SSRC of the kind
    uint8_t payloadType;
    uint32_t outside;      // an SSRC of b outside the range of the kind
    uint32_t inside;       // one inside it
    bool (MediaRelay::*map)(ClientId, uint32_t, uint32_t);
    bool (MediaRelay::*unmap)(ClientId, uint32_t);
};

class MappedStream : public MediaRelayTest, public ::testing::WithParamInterface<MappedCase> {};

TEST_P(MappedStream, IsForwardedOnlyThroughAMapping)
{
    const MappedCase &c = GetParam();
    ClientId bId = 0;
    ClientConfig bConfig = Config(2);
    bConfig.audioBySubscription = c.audioBySubscription;
    RelayClient &a = Join(Config(1));
    RelayClient &b = Join(bConfig, &bId);
    Latch(a);
    Latch(b);
    a.SendRtp(Rtp(c.source, 1, 900, c.payloadType));
    EXPECT_FALSE(b.Receive(150));
    EXPECT_EQ(relay_.Counters(bId)->unmapped, 1u);

    EXPECT_FALSE((relay_.*c.map)(bId, c.source, c.outside)) << "outside the receive range of the kind";
    ASSERT_TRUE((relay_.*c.map)(bId, c.source, c.inside));
    EXPECT_FALSE((relay_.*c.map)(bId, c.source + 1, c.inside)) << "taken by another source";
    a.SendRtp(Rtp(c.source, 2, 900, c.payloadType));
    auto got = b.Receive();
    ASSERT_TRUE(got);
    ASSERT_TRUE(b.Unprotect(&*got, false));
    EXPECT_EQ(SsrcOf(*got, false), c.inside);

    ASSERT_TRUE((relay_.*c.unmap)(bId, c.source));
    a.SendRtp(Rtp(c.source, 3, 900, c.payloadType));
    EXPECT_FALSE(b.Receive(150));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MappedStream,
                         ::testing::Values(MappedCase{"Video", false, 1010, 122, 200010, 200021, &MediaRelay::MapVideo,
                                                      &MediaRelay::UnmapVideo},
                                           MappedCase{"SubscribedAudio", true, 1000, 111, 200010, 200001,
                                                      &MediaRelay::MapAudio, &MediaRelay::UnmapAudio}),
                         [](const auto &info) { return std::string(info.param.name); });

// A watcher's reports and feedback about a watched video name it by the
// SSRC the relay gave it toward the watcher; the publisher gets them with
// its own SSRC back (a report block, a NACK, a PLI, a FIR entry and a TMMBR
// entry, without which the publisher ignores the watcher's rate), also
// when it receives nothing of the watcher and the packet's sender SSRC is
// one it does not know (then replaced by the publisher's stream). Reports
// about streams of nobody else reach the others untouched.
TEST_F(MediaRelayTest, FeedbackAboutAWatchedVideoReachesItsPublisherUnderItsOwnSsrc)
{
    ClientId bId = 0;
    ClientConfig aConfig = Config(1);
    aConfig.audioBySubscription = true;  // A hears nothing of B: B's sender SSRC has no mapping toward A
    RelayClient &a = Join(aConfig);
    RelayClient &b = Join(Config(2), &bId);
    Latch(a);
    Latch(b);
    const uint32_t source = 1010;  // A's video
    const uint32_t given = 200021;  // its SSRC toward B
    ASSERT_TRUE(relay_.MapVideo(bId, source, given));

    // B's compound: a receiver report with one block about the watched
    // video, a generic NACK, a PLI, a FIR and a TMMBR, sent under B's video
    // SSRC.
    const uint32_t bSender = 2010;
    Bytes rtcp{0x81, 201, 0, 7, 0, 0, 0, 0};  // RR with one report block
    media_relay::WriteBe32(rtcp.data() + 4, bSender);
    Bytes block(24, 0);
    media_relay::WriteBe32(block.data(), given);
    rtcp.insert(rtcp.end(), block.begin(), block.end());
    const auto feedback = [&](uint8_t fmt, uint8_t type, size_t fciWords) {
        Bytes fb{static_cast<uint8_t>(0x80 | fmt), type, 0, static_cast<uint8_t>(2 + fciWords)};
        fb.resize(12 + 4 * fciWords, 0);
        media_relay::WriteBe32(fb.data() + 4, bSender);
        // FIR and TMMBR name their streams in their entries.
        const bool entries = (fmt == 4 && type == 206) || (fmt == 3 && type == 205);
        media_relay::WriteBe32(fb.data() + 8, entries ? 0 : given);
        if (entries) {
            media_relay::WriteBe32(fb.data() + 12, given);
            if (fmt == 3) {
                media_relay::WriteBe32(fb.data() + 16, 0x0C04B01C);  // exponent, mantissa, overhead
            }
        }
        rtcp.insert(rtcp.end(), fb.begin(), fb.end());
    };
    feedback(1, 205, 1);  // NACK
    feedback(1, 206, 0);  // PLI
    feedback(4, 206, 2);  // FIR with one entry
    feedback(3, 205, 2);  // TMMBR with one entry
    b.SendRtcp(rtcp);
    auto got = a.Receive();
    ASSERT_TRUE(got) << "feedback about A's own stream must reach A";
    ASSERT_TRUE(a.Unprotect(&*got, true));
    ASSERT_EQ(got->size(), rtcp.size());
    // A's client hears RTCP only from an SSRC of its own send or receive
    // ranges and takes it for video when that SSRC is a video one: B's
    // sender SSRC, which A does not receive, comes as A's video SSRC the
    // feedback is about, in every block of the compound.
    for (const size_t at : {4, 32 + 4, 48 + 4, 60 + 4, 80 + 4}) {
        EXPECT_EQ(media_relay::ReadBe32(got->data() + at), source) << "sender SSRC at " << at;
    }
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 8), source) << "report block";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 32 + 8), source) << "NACK media source";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 48 + 8), source) << "PLI media source";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 60 + 12), source) << "FIR entry";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 80 + 8), 0U) << "TMMBR media source";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 80 + 12), source) << "TMMBR entry";
    EXPECT_EQ(media_relay::ReadBe32(got->data() + 80 + 16), 0x0C04B01CU) << "TMMBR rate untouched";

    // A plain report of B about nothing A sends reaches A only when A has
    // B's stream, as before.
    b.SendRtcp(Rtcp(bSender));
    EXPECT_FALSE(a.Receive(150));
}

// A publisher answers a NACK by sending the lost packet again whole, under
// its first sequence number (SRTP with repeats allowed): the relay must take
// the repeat, which its replay check has seen already, and forward it, also
// across a sequence number rollover; a repeat that does not authenticate is
// still dropped. The watcher here lost the first copies (never unprotected
// them), so the repeats are new to it.
TEST_F(MediaRelayTest, RetransmittedPacketsReachTheWatcher)
{
    ClientId aId = 0;
    ClientId bId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2), &bId);
    Latch(a);
    Latch(b);
    const uint32_t source = 1010;
    const uint32_t given = 200021;
    ASSERT_TRUE(relay_.MapVideo(bId, source, given));

    std::map<uint16_t, Bytes> sent;  // as protected on the wire
    for (const uint16_t seq : {65534, 65535, 0, 1, 2}) {
        sent[seq] = a.Protect(Rtp(source, seq, 300, 122), false);
        a.SendRaw(sent[seq]);
        auto got = b.Receive();
        ASSERT_TRUE(got) << seq;
        if (seq == 65534 || seq == 2) {
            ASSERT_TRUE(b.Unprotect(&*got, false)) << seq;  // the others are "lost" on the way to B
        }
    }
    // From before the rollover and after it.
    for (const uint16_t seq : {65535, 1, 0}) {
        a.SendRaw(sent[seq]);
        auto got = b.Receive();
        ASSERT_TRUE(got) << "the repeat of " << seq << " must be forwarded";
        ASSERT_TRUE(b.Unprotect(&*got, false)) << seq;
        EXPECT_EQ(SsrcOf(*got, false), given);
        const Bytes plain = Rtp(source, seq, 300, 122);
        EXPECT_EQ(Bytes(got->begin() + 12, got->end()), Bytes(plain.begin() + 12, plain.end())) << seq;
    }
    // The same packet once more (a second NACK): forwarded again, and the
    // watcher's own replay check drops it.
    a.SendRaw(sent[1]);
    auto again = b.Receive();
    ASSERT_TRUE(again);
    EXPECT_FALSE(b.Unprotect(&*again, false));
    Bytes forged = sent[0];
    forged[20] ^= 0x01;
    a.SendRaw(forged);
    EXPECT_FALSE(b.Receive(150)) << "a repeat that does not authenticate is dropped";
    const auto counters = relay_.Counters(aId);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->authFailures, 1U);
    EXPECT_EQ(counters->videoRtpPackets, 9U);
    EXPECT_EQ(counters->videoRepeats, 4U);
}

// An attack on B (SetAttack) starts at B's first video and sends B every
// kind of hostile packet under B's video SSRC: far-off sequence numbers,
// random payloads a few numbers ahead, forged RTCP, and heartbeats under
// B's own SSRC with far-off numbers; some authenticate under B's keys, the
// others carry forged tags. What A sends, and B's own heartbeat, still
// reach B.
TEST_F(MediaRelayTest, AnAttackSendsEveryKindOfHostilePacketUnderTheWatchersSsrc)
{
    ClientId bId = 0;
    RelayClient &a = Join(Config(1));
    RelayClient &b = Join(Config(2), &bId);
    Latch(a);
    Latch(b);
    const uint32_t given = 200021;
    ASSERT_TRUE(relay_.MapVideo(bId, 1010, given));
    media_relay::AttackSettings attack;
    attack.startMs = 0;
    attack.durationMs = 200;
    attack.perSecond = 2000;
    attack.seed = 5;
    ASSERT_TRUE(relay_.SetAttack(bId, attack));
    EXPECT_FALSE(relay_.SetAttack(99, attack)) << "no such client";
    const uint32_t own = b.Config().audioSend.begin;
    b.SendRtp(Rtp(own, 2, 31, 0x60), true);
    auto reflected = b.Receive();
    ASSERT_TRUE(reflected);
    EXPECT_TRUE(b.Unprotect(&*reflected, false, true));
    a.SendRtp(Rtp(1010, 100, 300, 122));

    std::map<std::string, unsigned> seen;
    unsigned real = 0;
    for (std::optional<Bytes> got; (got = b.Receive(300));) {
        const bool rtcp = (*got)[1] >= 200 && (*got)[1] <= 206;
        const bool heartbeat = (*got)[1] == 0x60;
        EXPECT_EQ(SsrcOf(*got, rtcp), heartbeat ? own : given) << "under an SSRC B knows";
        const uint16_t ahead = static_cast<uint16_t>(SeqOf(*got) - (heartbeat ? 2 : 100));
        const std::string kind = rtcp        ? "rtcp"
                                 : ahead == 0 ? "real"
                                 : heartbeat  ? "heartbeat"
                                 : ahead <= 8 ? "near"
                                              : "far";
        if (kind == "real" && b.Unprotect(&*got, false)) {
            ++real;
            continue;
        }
        EXPECT_TRUE(kind != "far" || (ahead >= 1000 && ahead <= 64535)) << ahead;
        ++seen[kind];
        ++seen[b.Unprotect(&*got, rtcp, heartbeat) ? "keyed" : "refused"];
    }
    EXPECT_EQ(real, 1U) << "A's own packet arrives whole";
    for (const char *kind : {"far", "near", "rtcp", "heartbeat", "keyed", "refused"}) {
        EXPECT_GT(seen[kind], 0U) << kind;
    }
    const auto counters = relay_.Counters(bId);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->attackDatagrams, 400U) << "2000 a second for 200 ms";
    EXPECT_EQ(seen["keyed"] + seen["refused"], counters->attackDatagrams) << "each one reached B";
    EXPECT_LE(counters->attackFirstUs, counters->attackLastUs);
}

// The relay counts a publisher's video repeats (its retransmissions) by
// their sequence numbers, the same on a protected leg and in the clear: a
// repeat from before and after a rollover and one sent twice count, a new
// packet after them does not, nor does a repeated audio packet; the window
// reaches back, and a number older than it is taken as new.
class RepeatCount : public MediaRelayTest, public ::testing::WithParamInterface<CryptoType> {};

TEST_P(RepeatCount, RepeatsAreCountedOnEveryLeg)
{
    ClientId aId = 0;
    ClientId bId = 0;
    RelayClient &a = Join(Config(1, "room-1", GetParam()), &aId);
    RelayClient &b = Join(Config(2, "room-1", GetParam()), &bId);
    Latch(a);
    Latch(b);
    const uint32_t source = 1010;
    ASSERT_TRUE(relay_.MapVideo(bId, source, 200021));
    std::map<uint16_t, Bytes> sent;
    const auto send = [&](uint16_t seq) {
        if (sent.count(seq) == 0) {
            sent[seq] = a.Protect(Rtp(source, seq, 300, 122), false);
        }
        a.SendRaw(sent[seq]);
        ASSERT_TRUE(b.Receive()) << seq;
    };
    for (const uint16_t seq : {65534, 65535, 0, 1, 2, 65535, 1, 1, 3}) {
        send(seq);
    }
    // A repeat of an audio packet is not video.
    a.SendRaw(a.Protect(Rtp(1000, 7, 31, 0x60), false));
    const auto counters = relay_.Counters(aId);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->videoRtpPackets, 9U);
    EXPECT_EQ(counters->videoRepeats, 3U);
}

INSTANTIATE_TEST_SUITE_P(Legs, RepeatCount, ::testing::Values(CryptoType::kSrtp, CryptoType::kNone),
                         [](const auto &info) { return info.param == CryptoType::kSrtp ? "Srtp" : "Clear"; });

TEST(RepeatWindow, TellsRepeatsWithinTheWindowAcrossTheRollover)
{
    media_relay::RepeatWindow w;
    EXPECT_FALSE(w.Note(10));
    EXPECT_FALSE(w.Note(5));   // older than the first, new
    EXPECT_TRUE(w.Note(5));
    EXPECT_TRUE(w.Note(10));
    EXPECT_FALSE(w.Note(12));
    EXPECT_FALSE(w.Note(11));  // a gap filled late
    EXPECT_TRUE(w.Note(11));
    // Across the rollover.
    media_relay::RepeatWindow r;
    EXPECT_FALSE(r.Note(65530));
    EXPECT_FALSE(r.Note(3));
    EXPECT_TRUE(r.Note(65530));
    EXPECT_FALSE(r.Note(65535));
    EXPECT_TRUE(r.Note(3));
    // A jump ahead forgets what the window no longer holds: the slot of an
    // old number is free for the new one it now stands for.
    media_relay::RepeatWindow j;
    EXPECT_FALSE(j.Note(100));
    EXPECT_FALSE(j.Note(static_cast<uint16_t>(100 + media_relay::RepeatWindow::kWindow)));
    EXPECT_FALSE(j.Note(static_cast<uint16_t>(100 + 2 * media_relay::RepeatWindow::kWindow)));
    EXPECT_FALSE(j.Note(static_cast<uint16_t>(101 + media_relay::RepeatWindow::kWindow)));
    EXPECT_TRUE(j.Note(static_cast<uint16_t>(101 + media_relay::RepeatWindow::kWindow)));
    // Older than the window: taken as new.
    EXPECT_FALSE(j.Note(100));
}

// A user leaves and joins again, several times, while another stays: each
// time the newcomer's sequence numbers start somewhere else, and the staying
// client gets its audio on the same receive SSRC as before. Starting points
// below the last one forwarded on that SSRC would fail a replay check that
// survived the mapping change.
class Rejoin : public MediaRelayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Rejoin, TheStayingClientHearsTheNewcomerEveryTime)
{
    const bool bySubscription = GetParam();
    ClientConfig stayConfig = Config(1);
    stayConfig.audioBySubscription = bySubscription;
    stayConfig.topN = bySubscription ? SsrcRange{} : SsrcRange{100010, 100011};
    ClientId stayId = 0;
    RelayClient &stay = Join(stayConfig, &stayId);
    Latch(stay);
    const uint32_t receiveSsrc = bySubscription ? 100000 : 100010;
    const uint16_t starts[] = {60000, 40000, 20000, 50000, 30000, 10000};
    uint64_t forwarded = 0;
    for (const uint16_t start : starts) {
        SCOPED_TRACE(start);
        const std::optional<ClientId> newcomerId = relay_.AddClient(Config(2));
        ASSERT_TRUE(newcomerId);
        RelayClient newcomer(Config(2), relay_.Port());
        Latch(newcomer, static_cast<uint16_t>(start + 1000));
        if (bySubscription) {
            ASSERT_TRUE(relay_.MapAudio(stayId, 2000, receiveSsrc));
        }
        stay.NewReceiveSession();
        for (uint16_t i = 0; i < 3; ++i) {
            newcomer.SendRtp(Rtp(2000, static_cast<uint16_t>(start + i), 40));
            auto got = stay.Receive();
            ASSERT_TRUE(got) << "packet " << i << " not forwarded";
            ASSERT_TRUE(stay.Unprotect(&*got, false));
            EXPECT_EQ(SsrcOf(*got, false), receiveSsrc) << "the receive SSRC is reused";
        }
        newcomer.SendRtcp(Rtcp(2000));
        auto report = stay.Receive();
        ASSERT_TRUE(report);
        EXPECT_TRUE(stay.Unprotect(&*report, true)) << "SRTCP of the new stream authenticates";
        forwarded += 4;
        EXPECT_EQ(relay_.Counters(*newcomerId)->forwarded, 4u);
        EXPECT_EQ(relay_.Counters(stayId)->protectFailures, 0u);
        ASSERT_TRUE(relay_.RemoveClient(*newcomerId));
    }
    EXPECT_EQ(relay_.Counters(stayId)->delivered, forwarded + 1) << "and its one heartbeat";
}

INSTANTIATE_TEST_SUITE_P(Audio, Rejoin, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Subscribed" : "TopN"); });

TEST_F(MediaRelayTest, UnknownSsrcsBadTagsAndForeignAddressesAreDroppedAndCounted)
{
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    Latch(a);
    Latch(b);

    a.SendRtp(Rtp(777777, 1, 20));
    Bytes tampered = a.Protect(Rtp(1000, 2, 20), false);
    tampered.back() ^= 0x01;
    a.SendRaw(tampered);
    // A well-protected packet with a's SSRC from another socket.
    RelayClient impostor(Config(1), relay_.Port());
    impostor.SendRtp(Rtp(1000, 3, 20));
    ASSERT_TRUE(qtn_test::WaitFor([&] {
        const auto counters = relay_.Counters(aId);
        return relay_.Totals().unknownSsrc == 1 && counters->authFailures == 1 && counters->wrongAddress == 1;
    }));
    EXPECT_FALSE(b.Receive(100)) << "nothing of the three may be forwarded";

    a.SendRtp(Rtp(1000, 4, 20));
    auto got = b.Receive();
    ASSERT_TRUE(got) << "the real sender still gets through";
    EXPECT_TRUE(b.Unprotect(&*got, false));
}

TEST_F(MediaRelayTest, HeartbeatsReturnOnTheirOwnSessions)
{
    RelayClient &a = Join(Config(1));
    RelayClient &b = Join(Config(2));
    Latch(a, 1);
    Latch(b, 1);
    // Media far ahead in sequence numbers: a heartbeat sharing the media
    // session would be refused as a replay.
    for (uint16_t seq = 5000; seq < 5005; ++seq) {
        a.SendRtp(Rtp(1000, seq, 20));
        ASSERT_TRUE(b.Receive());
    }
    a.SendRtp(Rtp(1000, 2, 31, 0x60), true);
    auto back = a.Receive();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[1], 0x60);
    EXPECT_TRUE(a.Unprotect(&*back, false, true));
    EXPECT_EQ(SsrcOf(*back, false), 1000u);
    EXPECT_FALSE(b.Receive(100)) << "heartbeats are not forwarded";
    EXPECT_EQ(relay_.Counters(1)->heartbeatsReflected, 2u);
}

TEST_F(MediaRelayTest, RoomsAreApartAndRemovedClientsStopCounting)
{
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    RelayClient &other = Join(Config(3, "room-2"));
    Latch(a);
    Latch(b);
    Latch(other);
    a.SendRtp(Rtp(1000, 1, 20));
    ASSERT_TRUE(b.Receive());
    EXPECT_FALSE(other.Receive(100)) << "another room hears nothing";

    ASSERT_TRUE(relay_.RemoveClient(aId));
    EXPECT_FALSE(relay_.RemoveClient(aId));
    a.SendRtp(Rtp(1000, 2, 20));
    EXPECT_FALSE(b.Receive(100));
    EXPECT_TRUE(qtn_test::WaitFor([&] { return relay_.Totals().unknownSsrc == 1; }));
}

TEST_F(MediaRelayTest, AddClientRefusesOverlapsAndBadSettings)
{
    ASSERT_TRUE(relay_.AddClient(Config(1)));
    std::string error;
    ClientConfig overlap = Config(2);
    overlap.videoSend = SsrcRange{1015, 1030};
    EXPECT_FALSE(relay_.AddClient(overlap, &error));
    EXPECT_NE(error.find("overlaps"), std::string::npos);
    ClientConfig noSend = Config(3);
    noSend.audioSend = {};
    noSend.videoSend = {};
    EXPECT_FALSE(relay_.AddClient(noSend));
    ClientConfig badCrypto = Config(4);
    badCrypto.crypto = static_cast<CryptoType>(0);
    EXPECT_FALSE(relay_.AddClient(badCrypto));
    ClientConfig badVersion = Config(5);
    badVersion.overlayVersion = 2;
    EXPECT_FALSE(relay_.AddClient(badVersion));
}

// Media RTP is counted with its payload (past the header extension) and,
// for payload type 127 (redundant audio), the redundant blocks it carries;
// heartbeats are not media.
TEST_F(MediaRelayTest, MediaRtpIsCountedWithItsPayloadAndRedundantBlocks)
{
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    Latch(a);
    Latch(b);
    a.SendRtp(Rtp(1000, 10, 40));
    Bytes red = Rtp(1000, 11, 30, 127);
    red[12] = 0xEF;  // two block headers (F set), then the primary's (F clear)
    red[16] = 0xEF;
    red[20] = 0x6F;
    a.SendRtp(red);
    Bytes extended = Rtp(1000, 12, 24);
    extended[0] |= 0x10;  // an extension of one word: 8 bytes of the 24 are not payload
    extended[12] = 0x10;
    extended[13] = 0x00;
    extended[14] = 0x00;
    extended[15] = 0x01;
    a.SendRtp(extended);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(b.Receive()) << i;
    }
    const auto counters = relay_.Counters(aId);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->rtpPackets, 3u);
    EXPECT_EQ(counters->rtpPayloadBytes, 40u + 30u + 16u);
    EXPECT_EQ(counters->rtpPayloadType127, 1u);
    EXPECT_EQ(counters->redundantBlocksMax, 2u);
}

TEST_F(MediaRelayTest, ClientsWithoutSrtpExchangeClearMedia)
{
    RelayClient &a = Join(Config(1, "room-1", CryptoType::kNone));
    RelayClient &b = Join(Config(2, "room-1", CryptoType::kNone));
    Latch(a);
    Latch(b);
    const Bytes sent = Rtp(1000, 9, 40);
    a.SendRtp(sent);
    auto got = b.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), sent.size());
    EXPECT_EQ(Bytes(got->begin() + 12, got->end()), Bytes(sent.begin() + 12, sent.end()));
}

TEST_F(MediaRelayTest, Version0ClientGetsVersion0HeadersAndIsAnsweredInKind)
{
    ClientConfig v0 = Config(2);
    v0.overlayVersion = 0;
    RelayClient &a = Join(Config(1));
    RelayClient &b = Join(v0);
    Latch(a);
    // b's first datagram from the relay is a version-0 one: its overlay
    // library then answers the relay in version 0, which the relay reads.
    Latch(b);
    b.SendRtp(Rtp(2000, 1, 20));
    auto got = a.Receive();
    ASSERT_TRUE(got);
    EXPECT_TRUE(a.Unprotect(&*got, false));
    a.SendRtp(Rtp(1000, 1, 20));
    // Raw look at b's datagrams: the media one has a 32-byte version-0
    // header (measurement answers are skipped).
    Bytes wire;
    do {
        wire = b.Socket().Receive();
        ASSERT_GE(wire.size(), 4u);
    } while ((wire[3] & 0x06) != 0);
    EXPECT_EQ(wire[0] & 0x0F, 0);
    EXPECT_EQ(wire.size(), 32u + 32u + 10u);
}

TEST_F(MediaRelayTest, MeasurementRequestsAreAnsweredIgnoredOrStopped)
{
    RelayClient &a = Join(Config(1));
    uint32_t ip = 0, rtt = 0;
    a.SendRtp(Rtp(1000, 1, 20));
    // The overlay library's thread sends the request; its receive path
    // consumes the answer.
    ASSERT_TRUE(qtn_test::WaitFor([&] {
        a.Receive(10);
        return qtn_get_rtt_to_sfu(&ip, &rtt) == 0;
    }));
    EXPECT_EQ(ip, INADDR_LOOPBACK);
    EXPECT_GE(relay_.Totals().measurementsAnswered, 1u);

    // A new destination restarts measuring; this relay answers with stop.
    MediaRelay second;
    ASSERT_TRUE(second.Start());
    second.SetMeasurementAnswer(media_relay::MeasurementAnswer::kStop);
    RelayClient toSecond(Config(1), second.Port());
    toSecond.SendRaw(Rtp(1000, 2, 20));
    ASSERT_TRUE(qtn_test::WaitFor([&] {
        toSecond.Receive(10);
        return qtn_get_rtt_to_sfu(&ip, &rtt) == -1 && errno == ESHUTDOWN;
    }));

    MediaRelay silent;
    ASSERT_TRUE(silent.Start());
    silent.SetMeasurementAnswer(media_relay::MeasurementAnswer::kIgnore);
    RelayClient toSilent(Config(1), silent.Port());
    toSilent.SendRaw(Rtp(1000, 3, 20));
    ASSERT_TRUE(qtn_test::WaitFor([&] { return silent.Totals().measurementsIgnored >= 1; }));
    EXPECT_EQ(qtn_get_rtt_to_sfu(&ip, &rtt), -1);
    EXPECT_EQ(errno, EINPROGRESS);
}

// The sequence numbers b hears of 200 packets from a, with b's downward
// impairment seeded as given.
std::set<uint16_t> HeardThroughLoss(uint64_t seed)
{
    MediaRelay relay;
    EXPECT_TRUE(relay.Start());
    const ClientId aId = relay.AddClient(Config(1)).value_or(0);
    const ClientId bId = relay.AddClient(Config(2)).value_or(0);
    RelayClient a(Config(1), relay.Port());
    RelayClient b(Config(2), relay.Port());
    for (RelayClient *client : {&a, &b}) {
        client->SendRtp(Rtp(client->Config().audioSend.begin, 1, 31, 0x60), true);
        EXPECT_TRUE(client->Receive());
    }
    impairment::Settings loss;
    loss.lossRate = 0.3;
    EXPECT_TRUE(relay.SetImpairment(bId, media_relay::Direction::kDown, loss, seed));
    for (uint16_t seq = 100; seq < 300; ++seq) {
        a.SendRtp(Rtp(1000, seq, 20));
    }
    EXPECT_TRUE(qtn_test::WaitFor([&] { return relay.Counters(aId)->received == 201; }));
    std::set<uint16_t> heard;
    while (auto got = b.Receive(100)) {
        EXPECT_TRUE(b.Unprotect(&*got, false));
        heard.insert(SeqOf(*got));
    }
    const auto counters = relay.Counters(bId);
    EXPECT_EQ(counters->delivered - 1, heard.size()) << "every delivered packet arrives (the heartbeat aside)";
    EXPECT_EQ(heard.size() + counters->impairedDown, 200u);
    return heard;
}

TEST_F(MediaRelayTest, OneSeedGivesOneLossPatternThroughTheRelay)
{
    const std::set<uint16_t> first = HeardThroughLoss(77);
    const std::set<uint16_t> again = HeardThroughLoss(77);
    const std::set<uint16_t> other = HeardThroughLoss(78);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // 30 % of 200: standard deviation 6.5 packets; 25 is nearly four.
    EXPECT_NEAR(static_cast<double>(first.size()), 140.0, 25.0);
}

std::atomic<uint64_t> g_relayNowUs{5000000};
uint64_t RelayTestClock()
{
    return g_relayNowUs.load();
}

TEST_F(MediaRelayTest, DelayedPacketsWaitForTheClock)
{
    relay_.SetClock(&RelayTestClock);
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    Latch(a);
    Latch(b);
    impairment::Settings delay;
    delay.delayMs = 500;
    ASSERT_TRUE(relay_.SetImpairment(aId, media_relay::Direction::kUp, delay, 1));
    a.SendRtp(Rtp(1000, 10, 20));
    ASSERT_TRUE(qtn_test::WaitFor([&] { return relay_.Counters(aId)->received == 2; }));
    EXPECT_FALSE(b.Receive(100)) << "released before its time";
    g_relayNowUs += 499000;
    relay_.Poke();
    EXPECT_FALSE(b.Receive(100)) << "released a millisecond early";
    g_relayNowUs += 1000;
    relay_.Poke();
    auto got = b.Receive();
    ASSERT_TRUE(got);
    EXPECT_TRUE(b.Unprotect(&*got, false));
    relay_.SetClock(nullptr);
}

// A burst released at once leaves the relay in batched, segmented sends:
// each receiver still gets every packet whole, alone and in order, through
// runs of one length, a shorter packet, a longer one and a single one.
TEST_F(MediaRelayTest, ABurstReachesEachReceiverWholeAndInOrder)
{
    relay_.SetClock(&RelayTestClock);
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    RelayClient &c = Join(Config(3));
    Latch(a);
    Latch(b);
    Latch(c);
    impairment::Settings delay;
    delay.delayMs = 10;
    ASSERT_TRUE(relay_.SetImpairment(aId, media_relay::Direction::kUp, delay, 1));
    std::vector<size_t> payloads(12, 1100);
    payloads.push_back(700);
    payloads.insert(payloads.end(), 5, 1100);
    payloads.insert(payloads.end(), 2, 1300);
    payloads.push_back(200);
    payloads.insert(payloads.end(), 25, 900);
    std::vector<Bytes> sent;
    for (size_t i = 0; i < payloads.size(); ++i) {
        sent.push_back(Rtp(1000, static_cast<uint16_t>(100 + i), payloads[i]));
        a.SendRtp(sent.back());
    }
    const uint64_t expected = 1 + payloads.size();  // and the heartbeat
    ASSERT_TRUE(qtn_test::WaitFor([&] { return relay_.Counters(aId)->received == expected; }));
    g_relayNowUs += 10000;
    relay_.Poke();
    for (RelayClient *receiver : {&b, &c}) {
        for (const Bytes &packet : sent) {
            auto got = receiver->Receive();
            ASSERT_TRUE(got) << "packet " << SeqOf(packet) << " missing";
            ASSERT_TRUE(receiver->Unprotect(&*got, false));
            EXPECT_EQ(SeqOf(*got), SeqOf(packet)) << "out of order";
            EXPECT_EQ(Bytes(got->begin() + 12, got->end()), Bytes(packet.begin() + 12, packet.end()));
        }
        EXPECT_FALSE(receiver->Receive(100)) << "more datagrams than packets sent";
    }
    EXPECT_EQ(relay_.Counters(aId)->forwarded, 2 * payloads.size());
    relay_.SetClock(nullptr);
}

// What a client offers its uplink is counted per second from its first
// video packet before the upward impairment: a capped uplink shows what the
// sender sent, though the cap drops most of it.
TEST_F(MediaRelayTest, UplinkIsCountedPerSecondBeforeItsCap)
{
    relay_.SetClock(&RelayTestClock);
    ClientId aId = 0;
    RelayClient &a = Join(Config(1), &aId);
    RelayClient &b = Join(Config(2));
    Latch(a);
    Latch(b);
    impairment::Settings cap;
    cap.bandwidthBps = 80000;  // a 1022-byte packet takes 102 ms; the queue holds 200 ms
    ASSERT_TRUE(relay_.SetImpairment(aId, media_relay::Direction::kUp, cap, 1));
    a.SendRtp(Rtp(1000, 1, 100));  // audio before the first video: not counted
    constexpr size_t kVideoPacket = 12 + 1000 + 10;  // header, payload, SRTP tag
    for (uint16_t seq = 1; seq <= 10; ++seq) {
        a.SendRtp(Rtp(1010, seq, 1000));
    }
    ASSERT_TRUE(qtn_test::WaitFor([&] { return relay_.Counters(aId)->received == 12; }));
    g_relayNowUs += 1000000;
    a.SendRtp(Rtp(1010, 11, 1000));
    a.SendRtcp(Rtcp(1000));
    ASSERT_TRUE(qtn_test::WaitFor([&] { return relay_.Counters(aId)->received == 14; }));
    const media_relay::ClientCounters c = *relay_.Counters(aId);
    ASSERT_EQ(c.upBytesPerSecond.size(), 2U);
    ASSERT_EQ(c.upVideoBytesPerSecond.size(), 2U);
    EXPECT_EQ(c.upBytesPerSecond[0], 10 * kVideoPacket);
    EXPECT_EQ(c.upVideoBytesPerSecond[0], 10 * kVideoPacket);
    EXPECT_EQ(c.upVideoBytesPerSecond[1], kVideoPacket);
    EXPECT_GT(c.upBytesPerSecond[1], kVideoPacket) << "the report counts in the uplink, not in its video";
    EXPECT_GE(c.impairedUp, 8U) << "the cap dropped what its queue could not hold";
    relay_.SetClock(nullptr);
}

struct ControlCase {
    const char *name;
    const char *line;
    const char *answer;  // the answer starts with this
};

void PrintTo(const ControlCase &c, std::ostream *os)
{
    *os << c.name;
}

class ControlLines : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlLines, Answer)
{
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    {
        MediaRelay relay;
        const std::string key(60, 'a');
        ASSERT_EQ(media_relay::ApplyControlLine(relay, "add room=r crypto=1 offer=" + key + " server=" + key +
                                                           " audio_send=10-11 video_send=20-30 video_recv=500-510"),
                  "ok 1");
        const std::string answer = media_relay::ApplyControlLine(relay, GetParam().line);
        EXPECT_EQ(answer.rfind(GetParam().answer, 0), 0u) << answer;
    }
    RtcSrtpLibRelease();
}

const std::string kKey(60, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlLines,
    ::testing::Values(
        ControlCase{"AddSecondClient", "add room=r crypto=2 audio_send=40-41 topn=1-3 version=0", "ok 2"},
        ControlCase{"AddOverlapping", "add room=r crypto=2 audio_send=25-26", "error send range overlaps"},
        ControlCase{"AddShortKey", "add room=r offer=abcd audio_send=40-41", "error bad value for offer"},
        ControlCase{"AddBadRange", "add room=r crypto=2 audio_send=41", "error bad value for audio_send"},
        ControlCase{"AddUnknownOption", "add room=r colour=blue", "error unknown option colour"},
        ControlCase{"AddCryptoThree", "add room=r crypto=3 audio_send=40-41", "error bad value for crypto"},
        ControlCase{"MapInRange", "map 1 7 505", "ok"},
        ControlCase{"MapOutOfRange", "map 1 7 600", "error"},
        ControlCase{"ImpairDown", "impair 1 down seed=4 loss=0.1 delay=20 rate=1000000", "ok"},
        ControlCase{"ImpairBadRate", "impair 1 up loss=1.5", "error no such client or settings out of range"},
        ControlCase{"ImpairSideways", "impair 1 sideways loss=0.1", "error direction must be up or down"},
        ControlCase{"MeasureStop", "measure stop", "ok"},
        ControlCase{"MeasureLoudly", "measure loudly", "error"},
        ControlCase{"Counters", "counters 1", "ok received=0 auth_failures=0"},
        ControlCase{"CountersOfNobody", "counters 9", "error no such client"},
        ControlCase{"Remove", "remove 1", "ok"},
        ControlCase{"RemoveWithoutId", "remove", "error"},
        ControlCase{"Empty", "   ", "error empty command"}),
    [](const ::testing::TestParamInfo<ControlCase> &info) { return info.param.name; });

}  // namespace
