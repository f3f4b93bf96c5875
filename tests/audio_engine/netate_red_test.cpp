// Redundant audio on the send side, its splitting and the reorder buffer
// on the receive side.
#include <gtest/gtest.h>

#include <vector>

#include "audio_engine/rtp/vme_rtp_session.h"
#include "netate_fixture.h"

namespace netate_test {
namespace {

// One packet's step in RTP timestamp ticks: 320 is 20 ms at 16000 Hz, the frame NetateTest sets in
// the codec record. Block offsets in these tests are therefore multiples of 320, apart from the
// one that jumps the timestamp.
constexpr uint32_t kTsStep = 320;

// Fixed redundancy with the adaptation off.
void FixedLevel(VME_HANDLE adapter, int32_t level)
{
    // Zeroing the whole set leaves entry 0 at 0, which keeps the adaptation off, so the level in
    // entry 6 stays where the test puts it instead of following loss reports.
    VME_NETATE_PARAMS_STRU params{};
    params.aiParam[6] = level;
    // A failed ASSERT leaves just this helper; the calling test runs on with the level unset.
    ASSERT_EQ(VME_AdaptNetATE_SetParams(adapter, &params), 0U);
}

// One four-byte block header, unpacked. The offset counts timestamp ticks back from the packet's
// own timestamp and has 14 bits (at most 16383); the length is in bytes and has 10 bits (at most
// 1023).
struct Block {
    uint8_t pt;
    uint32_t offset;
    uint32_t length;
};

// The block headers of a redundant packet and the primary's payload type.
std::vector<Block> Blocks(const VME_PACKET_STRU &p, uint32_t header, uint8_t *primaryPt)
{
    std::vector<Block> blocks;
    uint32_t at = header;
    // A set top bit means a four-byte block header; the first byte with it clear is the primary's
    // one-byte header and ends the walk. The packet must hold such a byte, and the header argument
    // must point at the payload: 12 for packets without an extension.
    while ((p.aucData[at] & 0x80) != 0) {
        const uint32_t w = Be32(p.aucData + at);
        // For example 0xEF0A0028 gives payload type 111, offset 640 and length 40; the top bit is
        // masked off the type.
        blocks.push_back({static_cast<uint8_t>((w >> 24) & 0x7F), (w >> 10) & 0x3FFF, w & 0x3FF});
        at += 4;
    }
    *primaryPt = p.aucData[at];
    return blocks;
}

using RedPackTest = NetateTest;

TEST_F(RedPackTest, LevelTwoSendsTenPacketsUnchangedThenTwoBlocks)
{
    Adapter a;
    FixedLevel(a.Get(), 2);
    for (uint16_t seq = 0; seq < 10; ++seq) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep});
        // Pack rewrites the packet in place, so the comparison needs a copy taken beforehand.
        const VME_PACKET_STRU before = p;
        ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
        EXPECT_EQ(p.uiLength, before.uiLength) << "packet " << seq;
        EXPECT_EQ(std::memcmp(p.aucData, before.aucData, p.uiLength), 0) << "packet " << seq;
    }
    VME_PACKET_STRU p = Rtp({10, 10 * kTsStep});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    EXPECT_EQ(p.aucData[1] & 0x7F, 127) << "the RED payload type";
    EXPECT_EQ(SeqOf(p), 10);
    uint8_t primary = 0;
    // The history now holds packets 0 to 9, and level 2 takes the newest two, 8 and 9.
    const std::vector<Block> blocks = Blocks(p, 12, &primary);
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(primary, 111);
    EXPECT_EQ(blocks[0].offset, 2 * kTsStep) << "oldest block first";
    EXPECT_EQ(blocks[1].offset, kTsStep);
    EXPECT_EQ(blocks[0].pt, 111);
    EXPECT_EQ(blocks[0].length, 40U);
    // 12 header bytes, two block headers of 4, the primary's 1 and three payloads of 40 make 141.
    EXPECT_EQ(p.uiLength, 12U + 2 * 4 + 1 + 3 * 40);
    // Block data follow the primary's header byte, oldest first.
    EXPECT_EQ(p.aucData[12 + 9], static_cast<uint8_t>(8));
    // Data begin at 12 + 9 = 21, and each payload's first byte is its sequence number. Packet 9
    // thus starts at 61 and the primary at 101.
    EXPECT_EQ(p.aucData[12 + 9 + 40], static_cast<uint8_t>(9));
    EXPECT_EQ(p.aucData[12 + 9 + 80], static_cast<uint8_t>(10));
}

TEST_F(RedPackTest, ModeOneMakesEveryPacketRedundantFormatEvenWithoutBlocks)
{
    Adapter a;
    ASSERT_EQ(VME_AdaptNetATE_SetREDMode(a.Get(), 1), 0U);
    // This is the first packet of the adapter, so there is no history to draw blocks from, yet the
    // format still changes and costs one byte.
    VME_PACKET_STRU p = Rtp({0, 0});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    EXPECT_EQ(p.aucData[1] & 0x7F, 127);
    EXPECT_EQ(p.aucData[12], 111) << "primary header byte only";
    EXPECT_EQ(p.uiLength, 12U + 1 + 40);
}

TEST_F(RedPackTest, CandidateTooFarBehindIsDroppedAndNeverSent)
{
    Adapter a;
    FixedLevel(a.Get(), 2);
    for (uint16_t seq = 0; seq < 10; ++seq) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    }
    // Packet 8 lies 0x4000 behind, packet 9 just less.
    const uint32_t ts10 = 8 * kTsStep + 0x4000;
    // The timestamp is 2560 + 16384 = 18944. An offset of 16384 no longer fits the 14-bit field,
    // so packet 8 cannot be described.
    VME_PACKET_STRU p = Rtp({10, ts10});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    uint8_t primary = 0;
    std::vector<Block> blocks = Blocks(p, 12, &primary);
    ASSERT_EQ(blocks.size(), 1U);
    // 18944 - 2880 = 16064, which still fits.
    EXPECT_EQ(blocks[0].offset, ts10 - 9 * kTsStep);
    // The history holds ten again (8 left, 10 came); 9 is now too far
    // behind as well, so only 10 travels with 11.
    p = Rtp({11, ts10 + 0x4000 - 1});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    blocks = Blocks(p, 12, &primary);
    ASSERT_EQ(blocks.size(), 1U);
    // 16383 is the largest offset 14 bits can hold, so this checks the accepting side of the
    // limit.
    EXPECT_EQ(blocks[0].offset, 0x4000U - 1);
}

TEST_F(RedPackTest, PacketLimitKeepsTheNewestBlocksThatFit)
{
    Adapter a;
    FixedLevel(a.Get(), 3);
    for (uint16_t seq = 0; seq < 10; ++seq) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep, 111, 0x11223344, 700});
        ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
    }
    for (uint16_t seq = 10; seq < 13; ++seq) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep, 111, 0x11223344, 700});
        ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
        EXPECT_LE(p.uiLength, 2000U);
        uint8_t primary = 0;
        const std::vector<Block> blocks = Blocks(p, 12, &primary);
        // Two blocks would need 12 + 8 + 1 + 2100 = 2121 bytes; one needs 12 + 4 + 1 + 1400 =
        // 1417.
        ASSERT_EQ(blocks.size(), 1U) << "two blocks of 700 and a primary of 700 pass 2000 bytes";
        EXPECT_EQ(blocks[0].offset, kTsStep) << "the packet right before the primary, packet " << seq;
        // With one block its data start 5 bytes into the payload: 4 for its header and 1 for the
        // primary's.
        EXPECT_EQ(p.aucData[12 + 5], static_cast<uint8_t>(seq - 1)) << "its data";
    }
}

TEST_F(RedPackTest, RebuiltExtensionParsesWithTheEngineParser)
{
    Adapter a;
    FixedLevel(a.Get(), 2);
    for (uint16_t seq = 0; seq < 11; ++seq) {
        // The level is the sequence number plus 20, so packets 8, 9 and 10 can be recognised by
        // 28, 29 and 30.
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep, 111, 0x11223344, 40, true, static_cast<uint8_t>(seq + 20)});
        ASSERT_EQ(VME_AdaptNetATE_Pack(a.Get(), &p), 0U);
        if (seq < 10) {
            continue;
        }
        ASSERT_EQ(VME_Rtp_ParseHeader(&p, nullptr, nullptr), 0U);
        const VME_RTP_FIELDS_STRU &rtp = p.u.stRtp;
        EXPECT_EQ(rtp.ucPayloadType, 127);
        EXPECT_EQ(rtp.usExtProfile, 0x1000);
        // The sequence copy belongs to the primary, not to a block.
        EXPECT_EQ(rtp.stExt.usSeqCopy, 10);
        EXPECT_EQ(rtp.stExt.ullUserId, 0x0102030405060708ULL);
        // Levels of the two blocks and the primary, oldest first.
        const uint8_t *ext = rtp.pucExtData;
        EXPECT_EQ(ext[0], 16);
        // The element's length byte has grown from the 1 that Rtp wrote to 3, one level for each
        // payload.
        EXPECT_EQ(ext[1], 3);
        EXPECT_EQ(ext[2], 28);
        EXPECT_EQ(ext[3], 29);
        EXPECT_EQ(ext[4], 30);
        EXPECT_EQ(rtp.uiPayloadLen, 2U * 4 + 1 + 3 * 40);
        EXPECT_EQ(rtp.pucPayload[0] & 0x80, 0x80) << "the payload begins with a block header";
    }
}

using RedSplitTest = NetateTest;

TEST_F(RedSplitTest, LostPrimaryIsRebuiltFromTheNextPacket)
{
    Adapter sender;
    Adapter receiver;
    FixedLevel(sender.Get(), 2);
    std::vector<VME_PACKET_STRU> sent;
    for (uint16_t seq = 0; seq < 14; ++seq) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Pack(sender.Get(), &p), 0U);
        sent.push_back(p);
    }
    for (uint16_t seq = 0; seq < 14; ++seq) {
        if (seq == 11) {
            continue;  // lost
        }
        // Rtp stamped the packet when it was built; the receiver should see its arrival time.
        sent[seq].uiTime = g_now;
        ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &sent[seq]), 0U);
    }
    // Moves the clock far ahead so that no reorder wait can hold a packet back from the drain.
    g_now += 1000;
    const std::vector<VME_PACKET_STRU> out = receiver.Drain();
    // Packet 11 comes in twice, as a block of 12 and of 13, and 8, 9, 10 and 12 come both plain or
    // primary and as a block. A count of 14 shows that the extra copies are dropped.
    ASSERT_EQ(out.size(), 14U) << "every packet once, the lost one rebuilt";
    for (uint16_t seq = 0; seq < 14; ++seq) {
        EXPECT_EQ(SeqOf(out[seq]), seq);
        EXPECT_EQ(out[seq].aucData[1], 111) << "plain again";
        // A rebuilt packet's timestamp is the carrier's less the offset: 3840 - 320 = 3520 for
        // packet 11 out of packet 12.
        EXPECT_EQ(Be32(out[seq].aucData + 4), seq * kTsStep);
        EXPECT_EQ(out[seq].uiLength, 12U + 40);
        EXPECT_EQ(out[seq].aucData[12], static_cast<uint8_t>(seq)) << "its own payload";
    }
}

TEST_F(RedSplitTest, MalformedRedundantPacketsAreRefused)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> payload;
    };
    // In the second case the header bytes 0x00, 0x04, 0x28 mean offset 1 and length 40, but just
    // two data bytes follow. The last case has a complete block header and then no byte for the
    // primary's header.
    const Case cases[] = {
        {"header cut short", {0x80 | 111, 0x00, 0x04}},
        {"blocks longer than the packet", {0x80 | 111, 0x00, 0x04, 0x28, 111, 1, 2}},
        {"no primary data", {111}},
        {"only block headers", {0x80 | 111, 0x00, 0x04, 0x00}},
    };
    for (const Case &c : cases) {
        Adapter receiver;
        VME_PACKET_STRU p = Rtp({5, 0, 127, 1, 0});
        std::memcpy(p.aucData + 12, c.payload.data(), c.payload.size());
        // Rtp was asked for an empty payload and set the length to 12, so it must be raised to
        // cover the bytes copied in.
        p.uiLength = 12 + static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0x5502U) << c.name;
        // A refused packet must leave nothing behind in the reorder buffer, not even a part that
        // could be read.
        EXPECT_TRUE(receiver.Drain().empty()) << c.name;
    }
}

using ReorderTest = NetateTest;

TEST_F(ReorderTest, DuplicatesOfRecentOutputAreDropped)
{
    Adapter receiver;
    VME_PACKET_STRU p = Rtp({5, 0});
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    ASSERT_EQ(receiver.Drain().size(), 1U);
    // Parse answers 0 for a duplicate as well; the drop shows only in the empty drain.
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    EXPECT_TRUE(receiver.Drain().empty()) << "output within the last 33";
    // Two copies waiting at once leave as one.
    VME_PACKET_STRU q = Rtp({6, kTsStep});
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &q), 0U);
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &q), 0U);
    EXPECT_EQ(receiver.Drain().size(), 1U);
}

TEST_F(ReorderTest, DepthZeroOutputsAtOnceInSequenceOrder)
{
    Adapter receiver;
    // No redundant packet has come in, so the depth is 0. All three are stored before the first
    // drain, which lets the buffer sort them.
    for (uint16_t seq : {3, 1, 2}) {
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    }
    const std::vector<VME_PACKET_STRU> out = receiver.Drain();
    ASSERT_EQ(out.size(), 3U);
    EXPECT_EQ(SeqOf(out[0]), 1);
    EXPECT_EQ(SeqOf(out[2]), 3);
}

TEST_F(ReorderTest, DepthThreeAtSixtyMillisecondsWaitsAfterAGapUpToTheLimitOrThreeNewer)
{
    Adapter sender;
    Adapter receiver;
    VME_AdaptNetATE_SetPacketTime(receiver.Get(), 60);
    FixedLevel(sender.Get(), 3);
    VME_PACKET_STRU red{};
    for (uint16_t seq = 0; seq < 11; ++seq) {
        red = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Pack(sender.Get(), &red), 0U);
    }
    // Of the sender's packets the receiver gets just number 10; its three blocks bring 7, 8 and 9,
    // hence four packets out. It also teaches the receiver a depth of 3.
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &red), 0U);
    g_now += 200;
    ASSERT_EQ(receiver.Drain().size(), 4U);
    int32_t depth = 0;
    ASSERT_EQ(VME_AdaptNetATE_GetRecvRedDepth(receiver.Get(), &depth), 0U);
    EXPECT_EQ(depth, 3);

    // 11 is missing: 12 waits for what redundancy may still bring of it.
    VME_PACKET_STRU p = Rtp({12, 12 * kTsStep});
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    // The wait is depth times packet time, 180 ms. Stopping at 179 and then adding 1 pins the
    // limit to the millisecond.
    g_now += 179;
    EXPECT_TRUE(receiver.Drain().empty()) << "3 x 60 ms not yet over";
    g_now += 1;
    std::vector<VME_PACKET_STRU> out = receiver.Drain();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(SeqOf(out[0]), 12);

    // 14 follows a gap too; it leaves once three newer have come, and the
    // packets after it follow at once.
    for (uint16_t seq = 14; seq < 17; ++seq) {
        // The clock stands still from here on, so only the count of newer packets can release 14,
        // not the time limit.
        p = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    }
    EXPECT_TRUE(receiver.Drain().empty()) << "14 has only two newer";
    p = Rtp({17, 17 * kTsStep});
    ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &p), 0U);
    out = receiver.Drain();
    ASSERT_EQ(out.size(), 4U);
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(SeqOf(out[i]), 14 + i);
    }
}

// Redundancy that starts in the middle of a stream must not hold back
// packets that arrive in order: a packet right after the last one output
// leaves at once, so the jitter buffer sees no sudden extra delay. A lost
// packet is still rebuilt from the next one and leaves in its place.
TEST_F(ReorderTest, InOrderPacketsLeaveAtOnceWhenRedundancyStarts)
{
    Adapter sender;
    Adapter receiver;
    VME_AdaptNetATE_SetPacketTime(receiver.Get(), 20);
    std::vector<VME_PACKET_STRU> sent;
    for (uint16_t seq = 0; seq < 30; ++seq) {
        if (seq == 5) {
            // Packets 5 to 14 fill the history of ten, which makes 15 the first one sent with a
            // block.
            FixedLevel(sender.Get(), 1);
        }
        VME_PACKET_STRU p = Rtp({seq, seq * kTsStep});
        ASSERT_EQ(VME_AdaptNetATE_Pack(sender.Get(), &p), 0U);
        sent.push_back(p);
    }
    // The send history fills over ten packets once the level has risen.
    ASSERT_EQ(sent[14].aucData[1], 111) << "plain before the history is full";
    ASSERT_EQ(sent[15].aucData[1], 127) << "redundant from then on";
    for (uint16_t seq = 0; seq < 30; ++seq) {
        if (seq == 20) {
            continue;  // lost: 21 carries it
        }
        g_now += 20;
        sent[seq].uiTime = g_now;
        ASSERT_EQ(VME_AdaptNetATE_Parse(receiver.Get(), &sent[seq]), 0U);
        // Draining after each arrival exposes any hold-back: a delayed packet would give an empty
        // result here. From 15 on each packet also brings a copy of the one before, which must not
        // come out again.
        const std::vector<VME_PACKET_STRU> out = receiver.Drain();
        const std::vector<uint16_t> expected =
            seq == 21 ? std::vector<uint16_t> {20, 21} : std::vector<uint16_t> {seq};
        ASSERT_EQ(out.size(), expected.size()) << "on the arrival of " << seq;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(SeqOf(out[i]), expected[i]) << "on the arrival of " << seq;
            EXPECT_EQ(out[i].aucData[1], 111) << "plain again";
            EXPECT_EQ(out[i].aucData[12], static_cast<uint8_t>(expected[i])) << "its own payload";
        }
    }
}

}  // namespace
}  // namespace netate_test
