// The FEC packet formats and their edge cases: Sec3's emulation prevention,
// counters, odd FEC counts and multi-frame timestamps; RERS's sequence
// layout, counter wrap and its index check; packets that are not FEC of the
// scheme; FEC packets whose fields claim more than the code has (they stay
// out of the decoder); and the grouping without redundancy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fec_harness.h"
#include "vrtp/fec/fec_dec_sec3.h"
#include "vrtp/fec/fec_enc_rers.h"
#include "vrtp/fec/fec_enc_sec3.h"
#include "vrtp/fec/sec3_rs.h"
#include "vrtp_test_log.h"

namespace {

using vrtp_test::Bytes;
using vrtp_test::FecReceiver;
using vrtp_test::FecSender;

Bytes Datagram(uint16_t seq, uint32_t ts, bool marker, const Bytes &payload)
{
    Bytes b = {0x80, static_cast<uint8_t>(96 | (marker ? 0x80 : 0)), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
               static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x01, 0x02, 0x03, 0x04};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Media datagrams coded by Sec3Pack directly; the FEC datagrams follow the
// media with the last media packet's timestamp, as the stream sends them.
struct Sec3Group {
    std::vector<Bytes> media;
    std::vector<Bytes> fec;
};

Sec3Group PackSec3(vrtp::FecEncSec3 &enc, const std::vector<Bytes> &media, uint32_t want)
{
    std::vector<std::unique_ptr<vrtp::RtpPacket>> storage;
    std::vector<vrtp::RtpPacket *> mediaPackets;
    for (const Bytes &b : media) {
        auto p = std::make_unique<vrtp::RtpPacket>();
        vrtp::ResetRtpPacket(*p);
        std::memset(p->data, 0, sizeof(p->data));
        std::memcpy(p->data, b.data(), b.size());
        p->length = static_cast<uint32_t>(b.size());
        p->payloadLength = p->length - 12;
        p->marker = (b[1] & 0x80) != 0 ? 1 : 0;
        mediaPackets.push_back(p.get());
        storage.push_back(std::move(p));
    }
    std::vector<vrtp::RtpPacket *> fecPackets;
    for (uint32_t i = 0; i < want; ++i) {
        auto p = std::make_unique<vrtp::RtpPacket>();
        vrtp::ResetRtpPacket(*p);
        fecPackets.push_back(p.get());
        storage.push_back(std::move(p));
    }
    const int32_t built = enc.Sec3Pack(mediaPackets, 12, fecPackets, want);
    Sec3Group g;
    g.media = media;
    const Bytes &last = media.back();
    for (int32_t i = 0; i < built; ++i) {
        Bytes b = Datagram(static_cast<uint16_t>(vrtp_test::SeqOf(last) + 1 + i), vrtp_test::TsOf(last), false, {});
        b.insert(b.end(), fecPackets[i]->data + 12, fecPackets[i]->data + fecPackets[i]->length);
        g.fec.push_back(b);
    }
    return g;
}

Bytes RandomPayload(std::mt19937 &gen, size_t n)
{
    Bytes b(n);
    b[0] = 0x41;
    for (size_t i = 1; i < n; ++i) {
        b[i] = static_cast<uint8_t>(1 + gen() % 255);
    }
    return b;
}

// Offers the packets not in lost, then runs Process for the group of the
// first FEC packet offered.
struct Outcome {
    int32_t ret = -100;
    std::vector<Bytes> rebuilt;
    vrtp::FecInfo info{};
};

Outcome Recover(VrtpCodecType codec, VrtpFecType type, const std::vector<Bytes> &packets,
                const std::vector<size_t> &lost)
{
    FecReceiver receiver(codec, type, vrtp_test::FecRtpParams(0));
    Outcome out;
    bool have = false;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (std::find(lost.begin(), lost.end(), i) != lost.end()) {
            continue;
        }
        vrtp::FecInfo info{};
        EXPECT_EQ(receiver.Offer(packets[i], info), 0);
        if (info.valid == 1 && !have) {
            out.info = info;
            have = true;
        }
    }
    if (have) {
        out.ret = receiver.Process(out.info, &out.rebuilt);
    }
    return out;
}

class FecFormatTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_INFO); }
};

TEST_F(FecFormatTest, Sec3EscapesStartCodesAndRestoresThem)
{
    // One media byte c^-1 behind two zeros makes the parity 00 00 01.
    uint8_t logs[13];
    ASSERT_TRUE(vrtp::Sec3Rs::GeneratorRow(2, logs));
    uint8_t state[2] = {};
    vrtp::Sec3Rs::EncodeByte(logs, 2, 1, state);
    const uint8_t inverse = vrtp::Sec3Rs::Field().div(1, state[0]);
    vrtp::FecEncSec3 enc(0, VrtpPacketId{1, 1});
    enc.SetCodecType(VRTP_CODEC_H264);
    const Sec3Group g = PackSec3(enc, {Datagram(100, 9000, true, {0x00, 0x00, inverse})}, 1);
    ASSERT_EQ(g.fec.size(), 1u);
    // 06 AC size(10) | 00 00 03 01 | ...
    const Bytes payload = vrtp_test::PayloadOf(g.fec[0]);
    ASSERT_GE(payload.size(), 7u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 7), (Bytes{0x06, 0xAC, 10, 0x00, 0x00, 0x03, 0x01}));
    // Un-escaped on arrival; the media packet comes back from it.
    FecReceiver receiver(VRTP_CODEC_H264, VRTP_FEC_SEC3, vrtp_test::FecRtpParams(0));
    vrtp::FecInfo info{};
    ASSERT_EQ(receiver.Offer(g.fec[0], info), 0);
    EXPECT_EQ(info.isFec, 1u);
    EXPECT_EQ(info.firstSeq, 100);
    EXPECT_EQ(info.lastSeq, 101);
    EXPECT_EQ(info.parityNum, 2u);
    std::vector<Bytes> rebuilt;
    ASSERT_EQ(receiver.Process(info, &rebuilt), 0);
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0], g.media[0]);
}

TEST_F(FecFormatTest, Sec3OddCountCountersAndCompleteGroups)
{
    std::mt19937 gen(5);
    vrtp::FecEncSec3 enc(0, VrtpPacketId{1, 1});
    enc.SetCodecType(VRTP_CODEC_H265);
    std::vector<uint32_t> counters;
    for (uint32_t group = 0; group < 17; ++group) {
        std::vector<Bytes> media;
        for (uint16_t i = 0; i < 5; ++i) {
            media.push_back(Datagram(static_cast<uint16_t>(65530 + group * 8 + i), 3000 * group, i == 4,
                                     RandomPayload(gen, 50 + gen() % 900)));
        }
        const Sec3Group g = PackSec3(enc, media, 3);
        ASSERT_EQ(g.fec.size(), 3u);  // three sent from a four-symbol code
        std::vector<Bytes> all = g.media;
        all.insert(all.end(), g.fec.begin(), g.fec.end());
        // Three media lost (the sequence numbers wrap inside the group).
        Outcome out = Recover(VRTP_CODEC_H265, VRTP_FEC_SEC3, all, {0, 2, 4});
        EXPECT_EQ(out.info.fecNum, 3u);
        EXPECT_EQ(out.info.parityNum, 4u);
        counters.push_back(out.info.groupNo);
        ASSERT_EQ(out.ret, 0);
        ASSERT_EQ(out.rebuilt.size(), 3u);
        EXPECT_EQ(out.rebuilt[0], media[0]);
        EXPECT_EQ(out.rebuilt[1], media[2]);
        EXPECT_EQ(out.rebuilt[2], media[4]);
        // Four lost of the eight sent: beyond the code.
        EXPECT_EQ(Recover(VRTP_CODEC_H265, VRTP_FEC_SEC3, all, {0, 1, 2, 3}).ret, -1);
        // Every media packet there: nothing to do.
        Outcome complete = Recover(VRTP_CODEC_H265, VRTP_FEC_SEC3, all, {6});
        EXPECT_EQ(complete.ret, 0);
        EXPECT_TRUE(complete.rebuilt.empty());
    }
    EXPECT_EQ(counters[15], 15u);
    EXPECT_EQ(counters[16], 0u);
}

TEST_F(FecFormatTest, Sec3LostSecondFrameTakesTimestampPlus900)
{
    std::mt19937 gen(9);
    vrtp::FecEncSec3 enc(0, VrtpPacketId{1, 1});
    enc.SetCodecType(VRTP_CODEC_H264);
    std::vector<Bytes> media;
    for (uint16_t i = 0; i < 6; ++i) {
        const bool second = i >= 3;
        media.push_back(Datagram(static_cast<uint16_t>(500 + i), second ? 93000 : 90000, i == 2 || i == 5,
                                 RandomPayload(gen, 200)));
    }
    const Sec3Group g = PackSec3(enc, media, 4);
    std::vector<Bytes> all = g.media;
    all.insert(all.end(), g.fec.begin(), g.fec.end());
    Outcome out = Recover(VRTP_CODEC_H264, VRTP_FEC_SEC3, all, {3, 4, 5});
    ASSERT_EQ(out.ret, 0);
    ASSERT_EQ(out.rebuilt.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vrtp_test::PayloadOf(out.rebuilt[i]), vrtp_test::PayloadOf(media[3 + i]));
        EXPECT_EQ(vrtp_test::TsOf(out.rebuilt[i]), 90900u);
        EXPECT_EQ(vrtp_test::MarkerOf(out.rebuilt[i]), i == 2);
    }
    // The first frame lost instead: 900 before the known second one.
    out = Recover(VRTP_CODEC_H264, VRTP_FEC_SEC3, all, {0, 1, 2});
    ASSERT_EQ(out.ret, 0);
    ASSERT_EQ(out.rebuilt.size(), 3u);
    EXPECT_EQ(vrtp_test::TsOf(out.rebuilt[0]), 92100u);
}

// Annex B frames made of crafted units.
Bytes AnnexB(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

Bytes Unit(uint8_t header, size_t size, std::mt19937 &gen)
{
    Bytes u(size);
    u[0] = header;
    for (size_t i = 1; i < size; ++i) {
        u[i] = static_cast<uint8_t>(1 + gen() % 255);
    }
    return u;
}

std::vector<const vrtp_test::FecSentPacket *> Fec(const FecSender &sender)
{
    std::vector<const vrtp_test::FecSentPacket *> out;
    for (const auto &p : sender.Sent()) {
        if (p.isFec) {
            out.push_back(&p);
        }
    }
    return out;
}

TEST_F(FecFormatTest, RersGroupLayoutAndCounterWrap)
{
    std::mt19937 gen(21);
    FecSender sender(VRTP_CODEC_H264, VRTP_FEC_RERS, 90, vrtp_test::FecRtpParams(1000));
    auto &enc = static_cast<vrtp::FecEncRers &>(sender.Encoder());
    enc.SetGroupCounterForTest(4093);
    // 24 packets of 1300 bytes: one group with ceil(0.9 * 24) = 22 FEC.
    Bytes frame = AnnexB({Unit(0x41, 24 * 1300, gen)});
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.length = static_cast<uint32_t>(frame.size());
    info.timestamp = 3000;
    ASSERT_EQ(sender.InputFrame(info), 0);
    ASSERT_EQ(sender.Sent().size(), 46u);
    for (size_t i = 0; i < 46; ++i) {
        EXPECT_EQ(vrtp_test::SeqOf(sender.Sent()[i].bytes), 1001 + i);
        EXPECT_EQ(sender.Sent()[i].isFec, i >= 24);
    }
    FecReceiver receiver(VRTP_CODEC_H264, VRTP_FEC_RERS, vrtp_test::FecRtpParams(0));
    std::vector<uint32_t> counters;
    for (const auto *p : Fec(sender)) {
        vrtp::FecInfo fi{};
        ASSERT_EQ(receiver.Offer(p->bytes, fi), 0);
        EXPECT_EQ(fi.firstSeq, 1001);
        EXPECT_EQ(fi.lastSeq, 1046);
        EXPECT_EQ(fi.mediaNum, 24u);
        EXPECT_EQ(fi.fecNum, 22u);
        counters.push_back(fi.groupNo);
    }
    EXPECT_EQ(counters.front(), 4094u);
    // Two more frames: the counter runs 4094, 0, 1.
    for (uint32_t f = 1; f <= 2; ++f) {
        frame = AnnexB({Unit(0x41, 4000, gen)});
        info.data = frame.data();
        info.length = static_cast<uint32_t>(frame.size());
        info.timestamp = 3000 + 3000 * f;
        ASSERT_EQ(sender.InputFrame(info), 0);
        vrtp::FecInfo fi{};
        ASSERT_EQ(receiver.Offer(Fec(sender).back()->bytes, fi), 0);
        EXPECT_EQ(fi.groupNo, f - 1);
        // The previous frame's group size is the next frame's least packet
        // count: the small frames are cut into 24 packets too.
        EXPECT_EQ(fi.prevMediaNum, 24);
    }
}

// A key frame in one RERS group; with its first packet lost and one byte of
// the first FEC packet's parity changed, the rebuilt packet's index byte
// changes: one above 23 fails the round and nothing is given back.
TEST_F(FecFormatTest, RersIndexAbove23FailsTheRound)
{
    std::mt19937 gen(4);
    FecSender sender(VRTP_CODEC_H264, VRTP_FEC_RERS, 50, vrtp_test::FecRtpParams(7));
    Bytes frame = AnnexB({Unit(0x67, 20, gen), Unit(0x68, 6, gen), Unit(0x65, 3000, gen)});
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.length = static_cast<uint32_t>(frame.size());
    info.timestamp = 9000;
    ASSERT_EQ(sender.InputFrame(info), 0);
    std::vector<Bytes> all;
    for (const auto &p : sender.Sent()) {
        all.push_back(p.bytes);
    }
    const size_t k = all.size() - Fec(sender).size();
    Outcome clean = Recover(VRTP_CODEC_H264, VRTP_FEC_RERS, all, {0});
    ASSERT_EQ(clean.ret, 0);
    EXPECT_EQ(clean.info.resetFlag, 3);
    ASSERT_FALSE(clean.rebuilt.empty());
    EXPECT_EQ(clean.rebuilt[0], all[0]);
    // The tail byte of the lost packet's symbol sits right after its
    // payload in the parity.
    const Bytes lostPayload = vrtp_test::PayloadOf(all[0]);
    const Bytes fecPayload = vrtp_test::PayloadOf(all[k]);
    size_t sizeBytes = 1;
    while (fecPayload[2 + sizeBytes - 1] == 0xFF) {
        ++sizeBytes;
    }
    // NAL header, scheme byte, size bytes.
    const size_t parityStart = all[k].size() - fecPayload.size() + 2 + sizeBytes;
    bool failed = false;
    for (uint32_t delta = 1; delta < 256 && !failed; ++delta) {
        std::vector<Bytes> tampered = all;
        tampered[k][parityStart + lostPayload.size()] ^= static_cast<uint8_t>(delta);
        vrtp_test::TestLog::Get().Clear();
        Outcome out = Recover(VRTP_CODEC_H264, VRTP_FEC_RERS, tampered, {0});
        if (out.ret == -1) {
            failed = true;
            EXPECT_TRUE(out.rebuilt.empty());
            EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("Error Recover failure"));
        }
    }
    EXPECT_TRUE(failed);
}

TEST_F(FecFormatTest, OtherPayloadsAreNotFec)
{
    struct Case {
        VrtpCodecType codec;
        VrtpFecType type;
        Bytes payload;
    };
    const Case cases[] = {
        {VRTP_CODEC_H264, VRTP_FEC_SEC3, {0x06, 0xAB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {VRTP_CODEC_H264, VRTP_FEC_SEC3, {0x06, 0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // RERS byte
        {VRTP_CODEC_H265, VRTP_FEC_SEC3, {0x4E, 0x00, 0xAC, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // H.264 byte
        {VRTP_CODEC_H264, VRTP_FEC_RERS, {0x06, 0xAE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {VRTP_CODEC_H265, VRTP_FEC_RERS, {0x4E, 0x00, 0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {VRTP_CODEC_H264, VRTP_FEC_RERS, {0x65, 0xAF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case &c : cases) {
        FecReceiver receiver(c.codec, c.type, vrtp_test::FecRtpParams(0));
        vrtp::FecInfo info{};
        EXPECT_EQ(receiver.Offer(Datagram(1, 2, false, c.payload), info), 0);
        EXPECT_EQ(info.isFec, 0u);
    }
}

// FEC packets whose k, m or index are more than the code's columns, or
// whose fields run past the payload, are FEC (kept out of frames) but not
// valid: UpdateFecInfo gives -1 and the decoder never sees the group.
TEST_F(FecFormatTest, FieldsBeyondTheCodeStayOutOfTheDecoder)
{
    std::mt19937 gen(8);
    FecSender rers(VRTP_CODEC_H264, VRTP_FEC_RERS, 50, vrtp_test::FecRtpParams(7));
    Bytes frame = AnnexB({Unit(0x41, 3000, gen)});
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.length = static_cast<uint32_t>(frame.size());
    ASSERT_EQ(rers.InputFrame(info), 0);
    const Bytes good = Fec(rers).front()->bytes;
    const size_t n = good.size();
    struct Edit {
        size_t offset;
        uint8_t value;
    };
    // k (length - 2), m (info byte 2), index (info byte 3).
    for (const Edit e : {Edit{n - 2, 25}, Edit{n - 2, 0}, Edit{n - 12 + 2, 25}, Edit{n - 12 + 3, 2}}) {
        Bytes bad = good;
        bad[e.offset] = e.value;
        FecReceiver receiver(VRTP_CODEC_H264, VRTP_FEC_RERS, vrtp_test::FecRtpParams(0));
        vrtp::FecInfo fi{};
        EXPECT_EQ(receiver.Offer(bad, fi), -1) << e.offset;
        EXPECT_EQ(fi.isFec, 1u);
        EXPECT_EQ(fi.valid, 0u);
    }
    // A Process call with such a record does nothing.
    FecReceiver receiver(VRTP_CODEC_H264, VRTP_FEC_RERS, vrtp_test::FecRtpParams(0));
    vrtp::FecInfo forged{};
    forged.mediaNum = 40;
    forged.fecNum = 2;
    EXPECT_EQ(receiver.Process(forged), -1);
    // Truncated units of both schemes.
    for (const auto &[type, payload] : std::vector<std::pair<VrtpFecType, Bytes>>{
             {VRTP_FEC_RERS, {0x06, 0xAF, 0x05, 1, 2}},
             {VRTP_FEC_SEC3, {0x06, 0xAC, 0x01}},
             {VRTP_FEC_SEC3, {0x06, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}) {
        FecReceiver r(VRTP_CODEC_H264, type, vrtp_test::FecRtpParams(0));
        vrtp::FecInfo fi{};
        EXPECT_EQ(r.Offer(Datagram(3, 4, false, payload), fi), -1);
        EXPECT_EQ(fi.valid, 0u);
    }
    // Sec3: an index not below m.
    vrtp::FecEncSec3 enc(0, VrtpPacketId{1, 1});
    enc.SetCodecType(VRTP_CODEC_H264);
    const Sec3Group g = PackSec3(enc, {Datagram(10, 0, true, RandomPayload(gen, 100))}, 1);
    Bytes bad = g.fec[0];
    bad[bad.size() - 8 + 2] = 1;
    FecReceiver sec3(VRTP_CODEC_H264, VRTP_FEC_SEC3, vrtp_test::FecRtpParams(0));
    vrtp::FecInfo fi{};
    EXPECT_EQ(sec3.Offer(bad, fi), -1);
    EXPECT_EQ(fi.isFec, 1u);
    EXPECT_EQ(fi.valid, 0u);
}

// A Sec3 unit whose escaped form does not fit behind the RTP header is not
// sent, nor are the group's later FEC packets (their sequence numbers would
// put them in the wrong slots).
TEST_F(FecFormatTest, Sec3UnitThatDoesNotFitIsNotSent)
{
    vrtp::FecEncSec3 enc(0, VrtpPacketId{1, 1});
    enc.SetCodecType(VRTP_CODEC_H264);
    // Zero payloads make zero parity: 1400 zeros escape to about 1866 bytes.
    Bytes zeros(1400, 0);
    zeros[0] = 0x41;
    const Sec3Group g = PackSec3(enc, {Datagram(1, 0, false, zeros), Datagram(2, 0, true, zeros)}, 2);
    EXPECT_TRUE(g.fec.empty());
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("does not fit"));
    // The counter still moves on.
    EXPECT_EQ(enc.GroupCounter(), 1);
}

TEST_F(FecFormatTest, NoRedundancyKeepsNothing)
{
    std::mt19937 gen(2);
    for (VrtpFecType type : {VRTP_FEC_SEC3, VRTP_FEC_RERS}) {
        FecSender sender(VRTP_CODEC_H264, type, 0, vrtp_test::FecRtpParams(7));
        Bytes frame = AnnexB({Unit(0x41, 5000, gen)});
        VrtpFrameInfo info{};
        info.data = frame.data();
        info.length = static_cast<uint32_t>(frame.size());
        ASSERT_EQ(sender.InputFrame(info), 0);
        EXPECT_TRUE(Fec(sender).empty());
        EXPECT_EQ(sender.Encoder().GroupPktCount(), 0u);
        EXPECT_EQ(sender.Pool().FreeCount(), sender.Pool().AllocatedCount());
    }
    // A multi-frame mode other than 0 or 1 builds nothing and keeps nothing.
    FecSender sender(VRTP_CODEC_H264, VRTP_FEC_SEC3, 50, vrtp_test::FecRtpParams(7), 2);
    for (uint32_t f = 0; f < 30; ++f) {
        Bytes frame = AnnexB({Unit(0x41, 3000, gen)});
        VrtpFrameInfo info{};
        info.data = frame.data();
        info.length = static_cast<uint32_t>(frame.size());
        info.height = 720;
        ASSERT_EQ(sender.InputFrame(info), 0);
        EXPECT_EQ(sender.Encoder().GroupPktCount(), 0u);
    }
    EXPECT_TRUE(Fec(sender).empty());
    EXPECT_EQ(sender.Pool().FreeCount(), sender.Pool().AllocatedCount());
}

}  // namespace
