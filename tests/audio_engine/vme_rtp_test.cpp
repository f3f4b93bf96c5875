// Audio RTP packets: writing and parsing with every extension element,
// rejections, sequence tracking, jitter against an independent RFC 3550
// calculation, the source cap, CNAME, payload callbacks, user info and the
// data-type marker register.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/rtp/vme_rtp_session.h"

namespace {

// These live at namespace scope because the SEI callbacks are plain functions with no context
// pointer to carry test state. SetUp empties both buffers, so bytes from an earlier test can't
// satisfy a check.
std::vector<uint8_t> g_seiOut;
std::vector<uint8_t> g_seiIn;
uint64_t g_seiUser = 0;

int32_t SupplySei(uint8_t *buffer, uint32_t size, uint32_t *length)
{
    // A nonzero return is how the callback refuses: nothing is copied and *length is left unset,
    // so a caller may use neither after a refusal.
    if (g_seiOut.size() > size) {
        return 1;
    }
    memcpy(buffer, g_seiOut.data(), g_seiOut.size());
    *length = static_cast<uint32_t>(g_seiOut.size());
    return 0;
}

int32_t TakeSei(const uint8_t *buffer, uint32_t length, uint64_t userId)
{
    // assign replaces the previous contents, so checks see only the latest delivery. The bytes are
    // copied and no pointer into the caller's buffer is kept.
    g_seiIn.assign(buffer, buffer + length);
    g_seiUser = userId;
    return 0;
}

// XOR with a constant undoes itself, so one function serves as both the encipher and the decipher
// callback: 1 becomes 0x5B, and 0x5B becomes 1 again. The length never changes.
int32_t XorPayload(void *, const uint8_t *in, uint32_t length, uint8_t *out, uint32_t *outLength)
{
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = in[i] ^ 0x5A;
    }
    *outLength = length;
    return 0;
}

// Gives each test a sending and a receiving session in the same process. Nothing goes over a
// network: tests copy packet bytes from one session to the other, or build them by hand for the
// receiver.
class RtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SSRCs must differ, as the round trip proves that the receiver learned the sender's
        // value rather than its own. A failed ASSERT here also keeps the test body from running.
        ASSERT_EQ(GenerateCNAME(&sender_, 3, 0x11223344), 0U);
        ASSERT_EQ(GenerateCNAME(&receiver_, 4, 0x55667788), 0U);
        VME_Rtp_SetExtensionEnabled(sender_, 1);
        VME_Rtp_SetUserId(sender_, 0x0102030405060708ULL);
        g_seiOut.clear();
        g_seiIn.clear();
    }
    void TearDown() override
    {
        // The SEI callbacks are registered without a session, so they would outlive this test and
        // act on the next one's packets.
        VME_Rtp_SetSeiCallbacks(nullptr, nullptr);
        VME_Rtp_SessionDestroy(sender_);
        VME_Rtp_SessionDestroy(receiver_);
        // Must come after both sessions are destroyed, since it expects no live allocation at all.
        // Any block a test or session leaves behind fails the test that leaked it.
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }

    // A send packet with the given payload bytes.
    VME_PACKET_STRU Outgoing(const std::vector<uint8_t> &payload, uint32_t offset, bool advance = true)
    {
        VME_PACKET_STRU packet {};
        // Small payloads sit behind the header's room, large ones at the
        // start of the data area (packing copes with both).
        uint8_t *at = packet.aucData + (payload.size() <= 1000 ? 1000 : 0);
        memcpy(at, payload.data(), payload.size());
        packet.u.stRtp.pucPayload = at;
        packet.u.stRtp.uiPayloadLen = static_cast<uint32_t>(payload.size());
        packet.u.stRtp.ucPayloadType = 112;
        packet.u.stRtp.uiTsOffset = offset;
        // With advance false the packet reuses the last sequence number, as a repeat does.
        packet.u.stRtp.uiAdvanceSeq = advance ? 1 : 0;
        // Nonzero on purpose: a parser that skipped these elements would leave zeros, which the
        // round trip would notice.
        packet.u.stRtp.stExt.ucAudioLevel = 33;
        packet.u.stRtp.stExt.ucDataTypeMarker = 2;
        return packet;
    }

    VME_RTP_SESSION_STRU *sender_ = nullptr;
    VME_RTP_SESSION_STRU *receiver_ = nullptr;
};

struct LayerCase {
    const char *name;
    uint8_t layers;
};

// Uses WithParamInterface rather than TestWithParam because RtpTest already derives from
// ::testing::Test, and a second Test base would make the class ambiguous.
class RtpRoundTrip : public RtpTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(RtpRoundTrip, EveryElementSurvivesPackAndParse)
{
    // 500 bytes is the most that gets through, and it forces a split, since an element's length
    // byte stops at 255. The pattern repeats every 256 bytes, not every 255, so swapped or
    // misplaced chunks show up: byte 0 is 0, while byte 255, the first of the second chunk, is
    // 249.
    g_seiOut.resize(500);
    for (size_t i = 0; i < g_seiOut.size(); ++i) {
        g_seiOut[i] = static_cast<uint8_t>(i * 7);
    }
    VME_Rtp_SetSeiCallbacks(SupplySei, TakeSei);
    std::vector<uint8_t> payload(120);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i);
    }
    VME_PACKET_STRU packet = Outgoing(payload, 0);
    VME_RTP_SVC_DESC_STRU svc {GetParam().layers, {1, 2, 3}};
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &packet, &svc, 300, 200), 0U);
    // Packing assigns the number, so it's read back here. It must later turn up twice, in the RTP
    // header and in the extension's copy.
    const uint16_t sentSeq = packet.u.stRtp.usSeq;
    EXPECT_EQ(packet.uiLength % 4, 0U);

    // Only the wire bytes and their length cross over. The other fields start at zero, so whatever
    // the checks find there was recovered by the parser.
    VME_PACKET_STRU received {};
    memcpy(received.aucData, packet.aucData, packet.uiLength);
    received.uiLength = packet.uiLength;
    ASSERT_EQ(ParseRtpUpdateSource(receiver_, &received, 1000), 0U);
    const VME_RTP_FIELDS_STRU &rtp = received.u.stRtp;
    EXPECT_EQ(rtp.uiSsrc, 0x11223344U);
    EXPECT_EQ(rtp.ucPayloadType, 112);
    EXPECT_EQ(rtp.usSeq, sentSeq);
    EXPECT_EQ(rtp.usExtProfile, VME_RTP_EXT_PROFILE);
    EXPECT_EQ(rtp.stExt.ucAudioLevel, 33);
    EXPECT_EQ(rtp.stExt.ullUserId, 0x0102030405060708ULL);
    EXPECT_EQ(rtp.stExt.usSeqCopy, sentSeq);
    EXPECT_EQ(rtp.stExt.ucDataTypeMarker, 2);
    ASSERT_EQ(rtp.uiPayloadLen, payload.size());
    EXPECT_EQ(memcmp(rtp.pucPayload, payload.data(), payload.size()), 0);
    EXPECT_EQ(g_seiIn, g_seiOut);  // 255 + 245 bytes in two elements
    // The id handed to the callback is the sender's, taken from the same packet's extension; the
    // receiver never had one set.
    EXPECT_EQ(g_seiUser, 0x0102030405060708ULL);
    EXPECT_EQ(receiver_->uiRemoteSsrc, 0x11223344U);
    // The layer element: count and descriptors, then the sizes it carries.
    const uint8_t *ext = rtp.pucExtData;
    size_t at = 0;
    // An element is an id byte, a length byte and then that many data bytes, so the next one
    // starts 2 + length further on. A full SEI chunk, for example, is stepped over with 257.
    while (ext[at] != 18) {
        at += 2 + ext[at + 1];
    }
    // The layer count shares its byte with the first descriptor: two layers give 0x21. The other
    // two descriptors are packed the same way into 0x23, however many layers are in use.
    EXPECT_EQ(ext[at + 2], (GetParam().layers << 4) | 1);
    EXPECT_EQ(ext[at + 3], (2 << 4) | 3);
    // Two descriptor bytes are always there, and each layer after the first adds a two-byte size:
    // 2, 4 or 6 data bytes.
    EXPECT_EQ(ext[at + 1], GetParam().layers == 1 ? 2 : GetParam().layers == 2 ? 4 : 6);
}

INSTANTIATE_TEST_SUITE_P(Layers, RtpRoundTrip,
                         ::testing::Values(LayerCase {"OneLayer", 1}, LayerCase {"TwoLayers", 2},
                                           LayerCase {"ThreeLayers", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpTest, SeiBeyondTwoChunksIsCutAndTheParserKeepsAtMost500)
{
    g_seiOut.assign(501, 0xAB);  // more than the callback's buffer can hold
    VME_Rtp_SetSeiCallbacks(SupplySei, TakeSei);
    VME_PACKET_STRU packet = Outgoing({1, 2, 3}, 0);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &packet, nullptr, 0, 0), 0U);
    EXPECT_TRUE(g_seiIn.empty());  // the callback refused: no SEI sent

    // A hand-made block of three chunks (255 + 245 + 10): the third is dropped.
    VME_PACKET_STRU crafted {};
    uint8_t *d = crafted.aucData;
    // 0x90 is RTP version 2 with the extension bit set. Without that bit the block below would be
    // taken as payload.
    d[0] = 0x90;
    d[1] = 112;
    // The profile comes first, then two bytes held for the length, which is known only once the
    // elements are in.
    std::vector<uint8_t> ext = {0x10, 0x00, 0, 0};
    for (uint32_t length : {255U, 245U, 10U}) {
        ext.push_back(1);
        ext.push_back(static_cast<uint8_t>(length));
        ext.insert(ext.end(), length, 0xCD);
    }
    while (ext.size() % 4 != 0) {
        ext.push_back(0);
    }
    // The length counts 32-bit words after the 4-byte block header, high byte first. Here the
    // block is 4 + 257 + 247 + 12 = 520 bytes, which needs no padding and gives 129 words.
    ext[3] = static_cast<uint8_t>((ext.size() - 4) / 4);
    ext[2] = static_cast<uint8_t>(((ext.size() - 4) / 4) >> 8);
    memcpy(d + 12, ext.data(), ext.size());
    // 12 header bytes, the block, and 4 zero bytes as payload.
    crafted.uiLength = static_cast<uint32_t>(12 + ext.size() + 4);
    ASSERT_EQ(ParseRtpUpdateSource(receiver_, &crafted, 0), 0U);
    EXPECT_EQ(g_seiIn.size(), 500U);
}

TEST_F(RtpTest, SequenceAndTimestampOfSentPackets)
{
    VME_PACKET_STRU first = Outgoing({1}, 0);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &first, nullptr, 0, 0), 0U);
    // Starting below 16384 leaves at least 49,152 further packets before the 16-bit number wraps.
    EXPECT_LT(first.u.stRtp.usSeq, 16384);
    // The session picks its own starting timestamp and adds the caller's offset to it. This
    // packet's offset is 0, so it reveals that start for the checks that follow.
    const uint32_t base = first.u.stRtp.uiTimeStamp;
    VME_PACKET_STRU second = Outgoing({1}, 960);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &second, nullptr, 0, 0), 0U);
    EXPECT_EQ(second.u.stRtp.usSeq, static_cast<uint16_t>(first.u.stRtp.usSeq + 1));
    EXPECT_EQ(second.u.stRtp.uiTimeStamp, base + 960);
    // A repeat keeps the sequence number, yet its timestamp still moves on and it still counts as
    // a sent packet, hence three packets below with only two sequence numbers.
    VME_PACKET_STRU repeat = Outgoing({1}, 1920, false);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &repeat, nullptr, 0, 0), 0U);
    EXPECT_EQ(repeat.u.stRtp.usSeq, second.u.stRtp.usSeq);
    EXPECT_EQ(sender_->uiLastSentTs, base + 1920);
    EXPECT_EQ(sender_->pstOwn->uiPackets, 3U);
    EXPECT_EQ(sender_->pstOwn->ucWeSent, 1);

    VME_Rtp_SetExtensionEnabled(sender_, 0);
    VME_PACKET_STRU plain = Outgoing({9, 9}, 0);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &plain, nullptr, 0, 0), 0U);
    // With the extension off only the 12-byte header and the 2 payload bytes remain, and the first
    // byte is the bare version with no flags.
    EXPECT_EQ(plain.uiLength, 14U);
    EXPECT_EQ(plain.aucData[0], 0x80);
    // 1990 bytes plus the 12-byte header make 2002, so packing must refuse it. The parser's own
    // limit is close by: it rejects 2001.
    std::vector<uint8_t> huge(1990, 1);
    VME_PACKET_STRU tooBig = Outgoing(huge, 0);
    EXPECT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &tooBig, nullptr, 0, 0), VME_RTP_NOT_DONE);
}

// A minimal valid packet: header only and a 4-byte payload.
VME_PACKET_STRU Minimal(uint16_t seq, uint32_t ts, uint32_t ssrc = 0xAABBCCDD)
{
    VME_PACKET_STRU packet {};
    uint8_t *d = packet.aucData;
    d[0] = 0x80;
    d[1] = 112;
    d[2] = static_cast<uint8_t>(seq >> 8);
    d[3] = static_cast<uint8_t>(seq);
    // Timestamp and SSRC go out high byte first, as RTP requires: 0xAABBCCDD puts 0xAA in d[8] and
    // 0xDD in d[11].
    for (int i = 0; i < 4; ++i) {
        d[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        d[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    // 12 header bytes plus 4 payload bytes left at zero. The reject cases count on this size: byte
    // 15 is the packet's last, where RTP keeps the padding count.
    packet.uiLength = 16;
    return packet;
}

// One way to spoil a packet that is otherwise valid, so a refusal can be put down to that damage
// alone. The plain function pointer accepts only lambdas without captures.
struct RejectCase {
    const char *name;
    void (*damage)(VME_PACKET_STRU &packet);
};

class RtpReject : public RtpTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RtpReject, MalformedPacketIsRefusedAndChangesNoSource)
{
    VME_PACKET_STRU packet = Minimal(10, 1000);
    GetParam().damage(packet);
    // Taken before parsing because a new session may already count members; what matters is that a
    // refused packet adds none.
    const uint32_t members = receiver_->uiMembers;
    EXPECT_EQ(ParseRtpUpdateSource(receiver_, &packet, 0), VME_RTP_MALFORMED);
    EXPECT_EQ(receiver_->uiMembers, members);
    EXPECT_EQ(receiver_->uiRecvPackets, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RtpReject,
    ::testing::Values(
        RejectCase {"ElevenBytes", [](VME_PACKET_STRU &p) { p.uiLength = 11; }},
        RejectCase {"TwoThousandOneBytes", [](VME_PACKET_STRU &p) { p.uiLength = 2001; }},
        RejectCase {"VersionOne", [](VME_PACKET_STRU &p) { p.aucData[0] = 0x40; }},
        RejectCase {"PaddingPastPayload",
                    [](VME_PACKET_STRU &p) {
                        // Sets the padding bit; the last byte then claims 9 padding bytes where
                        // only 4 follow the header.
                        p.aucData[0] |= 0x20;
                        p.aucData[15] = 9;
                    }},
        RejectCase {"CsrcListPastPacket", [](VME_PACKET_STRU &p) { p.aucData[0] |= 0x0F; }},
        RejectCase {"ExtensionLengthPastPacket",
                    [](VME_PACKET_STRU &p) {
                        // Sets the extension bit and turns the payload into a block header
                        // announcing 5 words, 20 bytes, though the packet ends right there.
                        p.aucData[0] |= 0x10;
                        p.aucData[12] = 0x10;
                        p.aucData[15] = 5;
                    }},
        RejectCase {"ElementPastItsBlock",
                    [](VME_PACKET_STRU &p) {
                        p.aucData[0] |= 0x10;
                        // The block itself fits, with one word of contents, but element 17 claims
                        // 8 data bytes when 2 are left. The bytes after the block are real packet
                        // data, so only a check against the block's end catches this.
                        const uint8_t block[] = {0x10, 0x00, 0x00, 0x01, 17, 8, 0, 0};
                        memcpy(p.aucData + 12, block, sizeof(block));
                        p.uiLength = 24;
                    }},
        RejectCase {"HeaderOnlyWithFullPadding",
                    [](VME_PACKET_STRU &p) {
                        // The padding count equals the 4 bytes available, leaving an empty
                        // payload. It marks the boundary: padding that fits exactly is refused
                        // too.
                        p.aucData[0] |= 0x20;
                        p.aucData[15] = 4;
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpTest, ForeignProfileAndUnknownElementsAreSkipped)
{
    VME_PACKET_STRU packet = Minimal(10, 1000);
    packet.aucData[0] |= 0x10;
    // A different profile, one word long. Read as this engine's elements, 0x10 0x55 would be
    // element 16 with 85 data bytes and fail the parse, so success shows the block was skipped by
    // its length alone.
    const uint8_t foreign[] = {0xBE, 0xDE, 0x00, 0x01, 0x10, 0x55, 0x00, 0x00};
    memcpy(packet.aucData + 12, foreign, sizeof(foreign));
    packet.uiLength = 12 + sizeof(foreign) + 4;
    ASSERT_EQ(ParseRtpUpdateSource(receiver_, &packet, 0), 0U);
    EXPECT_EQ(packet.u.stRtp.stExt.ucAudioLevel, 0);
    EXPECT_EQ(packet.u.stRtp.uiPayloadLen, 4U);

    VME_PACKET_STRU mixed = Minimal(11, 1160);
    mixed.aucData[0] |= 0x10;
    // Three words: unknown element 7 takes 5 bytes, element 19 takes 4, and 3 zero bytes pad the
    // rest. Element 19 is found only if the unknown one is stepped over by its own length.
    const uint8_t block[] = {0x10, 0x00, 0x00, 0x03, 7, 3, 0xEE, 0xEE, 0xEE, 19, 2, 0x12, 0x34, 0, 0, 0};
    memcpy(mixed.aucData + 12, block, sizeof(block));
    mixed.uiLength = 12 + sizeof(block) + 4;
    ASSERT_EQ(ParseRtpUpdateSource(receiver_, &mixed, 20), 0U);
    EXPECT_EQ(mixed.u.stRtp.stExt.usSeqCopy, 0x1234);
}

// A redundant packet's level element lists the level of each redundant
// block, oldest first, then the primary's: the packet's level is the
// primary's, whatever the number of blocks.
TEST_F(RtpTest, TheLevelOfARedundantPacketIsThePrimarysLevel)
{
    struct LevelCase {
        std::vector<uint8_t> element;  // data bytes of element 16
        uint8_t level;
    };
    // The third case sets the top bit of the last byte: 0x80 | 45 is 173, and only the low seven
    // bits, 45, are the level. Earlier entries differ from the last, so picking the wrong one
    // fails.
    const LevelCase cases[] = {{{41}, 41}, {{120, 45}, 45}, {{20, 127, 0x80 | 45}, 45}, {{127, 127, 127, 3}, 3}};
    uint16_t seq = 20;
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.element.size());
        VME_PACKET_STRU packet = Minimal(seq, 1000U + 160U * seq);
        ++seq;
        packet.aucData[0] |= 0x10;
        std::vector<uint8_t> block = {0x10, 0x00, 0x00, 0x00, 16, static_cast<uint8_t>(c.element.size())};
        block.insert(block.end(), c.element.begin(), c.element.end());
        while (block.size() % 4 != 0) {
            block.push_back(0);
        }
        // One less than the total, because the block's own 4-byte header isn't counted. One level
        // byte gives 7 bytes, padded to 8, so 1 word; four give 10, padded to 12, so 2 words.
        block[3] = static_cast<uint8_t>(block.size() / 4 - 1);
        memcpy(packet.aucData + 12, block.data(), block.size());
        packet.uiLength = static_cast<uint32_t>(12 + block.size() + 4);
        ASSERT_EQ(ParseRtpUpdateSource(receiver_, &packet, 0), 0U);
        EXPECT_EQ(packet.u.stRtp.stExt.ucAudioLevel, c.level);
    }
}

// Sequence numbers in arrival order and the source's expected state after the last one. cycles
// grows by 65536 per wrap instead of by one, so cycles + highest is the extended sequence number.
struct SequenceCase {
    const char *name;
    std::vector<uint16_t> seqs;
    uint32_t cycles;
    uint32_t received;
    uint32_t highest;
    uint32_t base;
};

class RtpSequence : public RtpTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RtpSequence, TrackingFollowsTheSequenceRules)
{
    const SequenceCase &c = GetParam();
    uint32_t now = 0;
    for (uint16_t seq : c.seqs) {
        VME_PACKET_STRU packet = Minimal(seq, 160U * seq);
        ASSERT_EQ(ParseRtpUpdateSource(receiver_, &packet, now += 20), 0U);
    }
    VME_RTP_SOURCE_STRU *source = LookupSource(receiver_, 0xAABBCCDD);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->uiCycles, c.cycles);
    EXPECT_EQ(source->uiReceived, c.received);
    EXPECT_EQ(source->uiMaxSeq, c.highest);
    EXPECT_EQ(source->uiBaseSeq, c.base);
}

// In the wrap case the extended highest is 65536 + 1 = 65537, and 65537 - 65534 + 1 = 4 matches
// the packets received. A number slightly behind is counted without moving the highest. A big jump
// is held back until its direct successor arrives; then counting restarts there, so 6001 becomes
// both base and highest with one packet received.
INSTANTIATE_TEST_SUITE_P(
    Rules, RtpSequence,
    ::testing::Values(SequenceCase {"WrapCountsACycle", {65534, 65535, 0, 1}, 65536, 4, 1, 65534},
                      SequenceCase {"FiftyBehindIsLate", {1000, 1001, 951}, 0, 3, 1001, 1000},
                      SequenceCase {"TwoHundredBehindIsNotCounted", {1000, 1001, 801}, 0, 2, 1001, 1000},
                      SequenceCase {"JumpThenNextRestarts", {1000, 6000, 6001}, 0, 1, 6001, 6001},
                      SequenceCase {"JumpAloneIsNotCounted", {1000, 6000}, 0, 1, 1000, 1000},
                      SequenceCase {"DuplicateIsCounted", {5, 6, 6}, 0, 3, 6, 5}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtpTest, JitterMatchesAnIndependentCalculationOnASeededTrace)
{
    VME_Rtp_SetRecvClockRate(receiver_, 48000);
    // The fixed seed makes a run repeatable, but the standard leaves the distribution's algorithm
    // to the library. The checks therefore use bounds and a reference computed alongside, not
    // recorded numbers.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delay(0, 40);
    double reference = 0.0;
    double lastArrival = 0.0;
    double lastSend = 0.0;
    uint32_t arrival = 0;
    for (uint32_t i = 0; i < 500; ++i) {
        uint32_t ts = 123456 + 960U * i;
        uint32_t at = 1000 + 20U * i + static_cast<uint32_t>(delay(random));
        // Delays of up to 40 ms on a 20 ms spacing could put a packet ahead of its predecessor, so
        // arrival is held from going backwards: delays of 40 and then 5 give 1040 and 1040, not
        // 1025.
        arrival = at > arrival ? at : arrival;
        VME_PACKET_STRU packet = Minimal(static_cast<uint16_t>(100 + i), ts);
        ASSERT_EQ(ParseRtpUpdateSource(receiver_, &packet, arrival), 0U);
        // RFC 3550 6.4.1 with times in ms: J += (|D| - J) / 16.
        double sendMs = (ts - 123456.0) / 48.0;
        // The first packet has no predecessor to compare with, so it only sets the starting point.
        // If the second arrives at the same moment, D is 0 - 20 = -20 and the jitter becomes 20 /
        // 16 = 1.25.
        if (i > 0) {
            double d = (arrival - lastArrival) - (sendMs - lastSend);
            reference += (std::fabs(d) - reference) / 16.0;
        }
        lastArrival = arrival;
        lastSend = sendMs;
    }
    VME_RTP_SOURCE_STRU *source = LookupSource(receiver_, 0xAABBCCDD);
    ASSERT_NE(source, nullptr);
    // Makes sure the trace really jitters; otherwise two values near zero would agree and prove
    // nothing.
    EXPECT_GT(reference, 3.0);
    EXPECT_NEAR(source->fJitter, reference, 0.01);
    // Arrivals advance by at least 9940 ms over 499 gaps. If every gap were 19 ms or less the sum
    // would reach only 9481, so some gap is at least 20 whatever the random delays are.
    EXPECT_GE(source->uiGapMax, 20U);
}

TEST_F(RtpTest, SsrcsNamedByPeersStopAtTheSourceCap)
{
    for (uint32_t i = 0; i < 20; ++i) {
        VME_PACKET_STRU packet = Minimal(static_cast<uint16_t>(i), 160 * i);
        packet.aucData[0] = 0x8F;  // 15 CSRCs
        for (uint32_t k = 0; k < 15; ++k) {
            // No value repeats: 20 packets of 15 make 300 different sources. Packets beyond the
            // cap must still parse, only without adding members.
            uint32_t csrc = 0x10000 + i * 15 + k;
            for (int b = 0; b < 4; ++b) {
                packet.aucData[12 + 4 * k + b] = static_cast<uint8_t>(csrc >> (24 - 8 * b));
            }
        }
        packet.uiLength = 12 + 60 + 4;
        ASSERT_EQ(ParseRtpUpdateSource(receiver_, &packet, 20 * i), 0U);
    }
    EXPECT_EQ(receiver_->uiMembers, static_cast<uint32_t>(VME_RTP_MAX_SOURCES));
    // The peer that actually sends must keep its entry even when the names it lists fill the
    // table.
    EXPECT_NE(LookupSource(receiver_, 0xAABBCCDD), nullptr);
}

TEST_F(RtpTest, CnameIsARandomProcessIdentifier)
{
    const std::string cname = VME_Rtp_ProcessCname();
    EXPECT_EQ(cname.size(), 32U);
    EXPECT_EQ(cname.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Both sessions carry the same string, so the name belongs to the process and not to a
    // session.
    EXPECT_EQ(std::string(sender_->pstOwn->aszSdes[0]), cname);
    EXPECT_EQ(std::string(receiver_->pstOwn->aszSdes[0]), cname);
    // The zeroed array and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char host[256] = {0};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(cname.find(host), std::string::npos);
    EXPECT_EQ(cname.find('@'), std::string::npos);
}

TEST_F(RtpTest, PayloadCallbacksEncipherOnSendAndDecipherOnReceipt)
{
    // Registered through the engine interface, which needs the engine.
    ASSERT_EQ(VME_Init(nullptr), 0);
    // The sessions already exist from SetUp, so this also shows that packing and parsing look the
    // callbacks up when they run, not when a session is created.
    ASSERT_EQ(VME_RegDateEncrypt(nullptr, XorPayload), 0);
    ASSERT_EQ(VME_RegDateDecrypt(nullptr, XorPayload), 0);
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
    VME_PACKET_STRU packet = Outgoing(payload, 0);
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &packet, nullptr, 0, 0), 0U);
    EXPECT_EQ(packet.u.stRtp.pucPayload[0], 1 ^ 0x5A);
    VME_PACKET_STRU received {};
    memcpy(received.aucData, packet.aucData, packet.uiLength);
    received.uiLength = packet.uiLength;
    ASSERT_EQ(ParseRtpUpdateSource(receiver_, &received, 0), 0U);
    ASSERT_EQ(received.u.stRtp.uiPayloadLen, payload.size());
    EXPECT_EQ(memcmp(received.u.stRtp.pucPayload, payload.data(), payload.size()), 0);
    // The callbacks are shared by the whole process; left in place they would alter the payloads
    // of later tests.
    ASSERT_EQ(VME_Terminate(), 0);  // the shutdown clears both callbacks
    void *user = nullptr;
    EXPECT_EQ(VME_Srtp_EncryptCallback(&user), nullptr);
}

TEST(RtpUserInfo, VolumeWeighsTheMatchingSamples)
{
    VME_USER_INFO_WINDOW_STRU window {};
    EXPECT_EQ(VME_RTP_UserVolume(&window, 7), 0U);  // nobody: level 127
    VME_RTP_StoreUserInfo(&window, 7, 0);
    EXPECT_EQ(VME_RTP_UserVolume(&window, 7), 100U);
    VME_RTP_StoreUserInfo(&window, 8, 90);
    // User 8's sample in between must not enter user 7's average. The expected volumes fall by 5
    // for every 3 levels: level 0 gives 100, 6 gives 90, 15 gives 75, and 90 is held at 0.
    VME_RTP_StoreUserInfo(&window, 7, 30);
    // Samples 0 and 30: weights 2 and 2 over 4 -> level 15 -> 75.
    EXPECT_EQ(VME_RTP_UserVolume(&window, 7), 75U);
    EXPECT_EQ(VME_RTP_UserVolume(&window, 8), 0U);
    for (int i = 0; i < 12; ++i) {
        VME_RTP_StoreUserInfo(&window, 9, 6);
    }
    // The window keeps the newest 10 samples. With the 3 stored earlier, 15 went in and the oldest
    // 5 fell out, among them all those of users 7 and 8.
    EXPECT_EQ(window.ucCount, 10);
    EXPECT_EQ(VME_RTP_UserVolume(&window, 7), 0U);  // pushed out
    EXPECT_EQ(VME_RTP_UserVolume(&window, 9), 90U);
    VME_RTP_ResetUserInfo(&window);
    EXPECT_EQ(VME_RTP_UserVolume(&window, 9), 0U);
}

TEST(RtpMarker, TwoIsHeldForAHundredQueriesAndOneIsReadOnce)
{
    VME_Rtp_MarkerSet(5, 2);
    VME_Rtp_MarkerSet(6, 2);  // ignored while the hold runs
    int twos = 0;
    // Queries themselves use up the hold, not time, so running past 100 shows that it ends: the
    // last 50 must not return 2.
    for (int i = 0; i < 150; ++i) {
        twos += VME_Rtp_MarkerQuery(5) == 2 ? 1 : 0;
    }
    EXPECT_EQ(twos, 100);
    EXPECT_EQ(VME_Rtp_MarkerQuery(6), 0);
    // Accepted now because the loop above has used up the hold. Unlike 2, a 1 is cleared by the
    // query that reads it.
    VME_Rtp_MarkerSet(6, 1);
    EXPECT_EQ(VME_Rtp_MarkerQuery(6), 1);
    EXPECT_EQ(VME_Rtp_MarkerQuery(6), 0);
    EXPECT_EQ(VME_Rtp_MarkerQuery(99), 0);
}

}  // namespace
