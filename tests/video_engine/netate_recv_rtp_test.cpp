// The receive context's RTP intake: header and extension parsing with the
// packet checked before anything is read, padding, SSRC changes with a
// buffered stream, store growth, stream-id changes, the payload-type map,
// key-frame request paths, and a send context's packets taken in.
#include <gtest/gtest.h>

#include "netate_context_fixture.h"
#include "netate_rtcp_bytes.h"

namespace vme_test {
namespace {

// The id goes into the upper four bits of an element's first byte and the length field into the
// lower four. With length field 10, a send-time element starts with 0x5A and a stream-id element
// with 0x6A.
constexpr uint8_t kSendTimeId = 5;
constexpr uint8_t kStreamIdId = 6;

// Each test starts at fake time 500000 with the traces cleared and the pair set to codec 1, NACK
// and red rate 0. Both extension ids are registered on the receive context here, so a test that
// sends elements must use the two constants above to have them recognised.
class RecvRtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearTraces();
        FakeNow() = 500000;
        pair.Configure(1, VME_V_PROTECT_NACK, 0);
        ASSERT_EQ(VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(pair.recv, 101, kSendTimeId), 0);
        ASSERT_EQ(VME_V_NetATE_SetRecvRTPExtHeadStreamID(pair.recv, 104, kStreamIdId), 0);
    }
    ContextPair pair;
};

// An RTP packet: header (CSRC count csrc), optional one-byte-header
// extension block (its elements, padded to words), payload.
Bytes Packet(uint16_t seq, uint32_t ssrc, const Bytes &elements, size_t payload, uint8_t csrc = 0)
{
    // The first byte holds RTP version 2 in its top two bits and the CSRC count in the low four.
    // The count is not masked, so it must stay at 15 or below; 16 would set the extension bit.
    // Payload type 96 is the one the fixture's receive parameters map to a codec.
    Bytes p = {static_cast<uint8_t>(0x80 | csrc), 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    NetATE_Write16(&p[2], seq);
    // A step of 9000 is 100 ms at 90 kHz, which gives each sequence number its own timestamp and
    // so its own frame. Sequence number 7 gets 63000, or 700 ms.
    NetATE_Write32(&p[4], 9000u * seq);
    NetATE_Write32(&p[8], ssrc);
    p.resize(12 + 4u * csrc, 0xCC);
    if (!elements.empty()) {
        p[0] |= 0x10;
        // The block length is declared in 32-bit words without its own four-byte header, so the
        // elements are rounded up: 23 bytes become 6 words, and the parser then reports 4 + 24 =
        // 28 bytes of extension.
        const size_t words = (elements.size() + 3) / 4;
        p.push_back(0xBE);
        p.push_back(0xDE);
        p.push_back(static_cast<uint8_t>(words >> 8));
        p.push_back(static_cast<uint8_t>(words));
        Bytes block = elements;
        // Zero bytes between or after elements are padding in the one-byte-header format, so the
        // filling does not read as another element.
        block.resize(words * 4, 0);
        p.insert(p.end(), block.begin(), block.end());
    }
    // With payload 0 the packet ends right after the header or the extension block, which the
    // intake has to refuse.
    if (payload > 0) {
        p.push_back(0x41);  // a non-reference H.264 slice
        for (size_t i = 1; i < payload; ++i) {
            // The filler runs from 0x20 to 0x79 and holds no zero byte, so no Annex B start code
            // can appear inside the payload.
            p.push_back(static_cast<uint8_t>(0x20 + i % 90));
        }
    }
    return p;
}

// A packet of a stream of 20 packets per frame (the jitter buffer holds a
// limited number of frames, not of packets).
Bytes FramedPacket(uint16_t seq, uint32_t ssrc, size_t payload)
{
    Bytes p = Packet(seq, ssrc, {}, payload);
    // Integer division gives packets 0 to 19 timestamp 0, 20 to 39 timestamp 9000 and so on. The
    // 501 packets of the store growth test thus make 26 frames instead of 501.
    NetATE_Write32(&p[4], 9000u * (seq / 20u));
    return p;
}

// The length field l stands for l + 1 data bytes, so the element takes l + 2 bytes with its
// header. The send time sits at offset 4 and the byte count at offset 8, with zeros between header
// and send time. The cut comes last, after both values are written into the full 12 bytes: l = 10
// keeps them whole, l = 9 drops the last byte of the count.
Bytes SendTimeElement(uint8_t id, uint8_t l, uint32_t sendTime, uint32_t bytes)
{
    Bytes e(12, 0);
    e[0] = static_cast<uint8_t>((id << 4) | l);
    NetATE_Write32(&e[4], sendTime);
    NetATE_Write32(&e[8], bytes);
    e.resize(l + 2u);
    return e;
}

// The eight bytes of the value follow the element header directly and three zero bytes fill up the
// 11 data bytes that length field 10 announces. The write at offset 1 is unaligned, unlike those
// of the send-time element.
Bytes StreamIdElement(uint8_t id, uint64_t value)
{
    Bytes e(12, 0);
    e[0] = static_cast<uint8_t>((id << 4) | 10);
    NetATE_Write64(&e[1], value);
    return e;
}

// Elements are put together without gaps, so a wrong length in one of them shifts where a parser
// looks for the next.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_F(RecvRtpTest, HeaderAndExtensionTable)
{
    // An extLength of -1 stands for a refused packet, and the other expected values of such a row
    // are not compared. In this table flag is 1 in the rows whose send time was read from an
    // element and 0 in the rest.
    struct Case {
        const char *what;
        Bytes packet;
        int32_t extLength;
        uint32_t sendTime;
        uint32_t bytesSent;
        uint64_t streamId;
        int32_t flag;
    };
    // Without a usable send-time element the header's send time falls back to the RTP timestamp in
    // milliseconds: 63000 / 90 = 700.
    const uint32_t tsTime = 9000u * 7 / 90;
    // Byte 12 is the first byte of the block's profile, so the marker 0xBEDE becomes 0x10DE. The
    // elements are then ignored, but the block's 16 bytes still count as extension, or the payload
    // would start in the wrong place.
    Bytes foreignProfile = Packet(7, 1, SendTimeElement(kSendTimeId, 10, 1234, 99), 10);
    foreignProfile[12] = 0x10;
    Bytes tooLong = Packet(7, 1, SendTimeElement(kSendTimeId, 10, 1234, 99), 0);
    tooLong[15] = 4;  // 16 bytes declared, 12 present
    // Fifteen CSRC entries need a header of 12 + 60 = 72 bytes. Cutting the packet to 20 keeps the
    // fixed header whole, so the refusal has to come from the CSRC check and not from the minimum
    // length.
    Bytes csrcPastEnd = Packet(7, 1, {}, 0, 15);
    csrcPastEnd.resize(20);
    // The element claims 11 data bytes in a block that has 3 left. The 40 payload bytes behind it
    // keep such a read inside the packet, so a check against the packet end alone would take
    // payload bytes for a send time; the walk must stop at the end of the block.
    Bytes lengthPastBlock = Packet(7, 1, {static_cast<uint8_t>((kSendTimeId << 4) | 10), 0, 0, 0}, 40);
    const Case cases[] = {
        {"plain", Packet(7, 1, {}, 20), 0, tsTime, 0, 0, 0},
        {"send time and stream id", Packet(7, 1, Join({SendTimeElement(kSendTimeId, 10, 1234, 99),
                                                      StreamIdElement(kStreamIdId, 0x0102030405060708ull)}), 20),
         28, 1234, 99, 0x0102030405060708ull, 1},
        {"other elements skipped", Packet(7, 1, Join({Bytes{0x32, 1, 0, 0}, SendTimeElement(kSendTimeId, 10, 55, 66)}), 20),
         20, 55, 66, 0, 1},
        {"send time shorter than 10 ends the walk", Packet(7, 1, Join({SendTimeElement(kSendTimeId, 9, 55, 66),
                                                                       StreamIdElement(kStreamIdId, 9)}), 20),
         28, tsTime, 0, 0, 0},
        {"element longer than the block ends the walk", lengthPastBlock, 8, tsTime, 0, 0, 0},
        {"foreign profile", foreignProfile, 16, tsTime, 0, 0, 0},
        {"extension after a CSRC", Packet(7, 1, SendTimeElement(kSendTimeId, 10, 77, 88), 20, 1), 16, 77, 88, 0, 1},
        {"declared extension past the end", tooLong, -1, 0, 0, 0, 0},
        {"CSRC list past the end", csrcPastEnd, -1, 0, 0, 0, 0},
        {"shorter than a header", Bytes(11, 0x80), -1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        NetATERecvHeader header{};
        uint32_t csrc = 0;
        int32_t flag = 0;
        const int32_t ext = NetATE_ParseRtpHeader(pair.recv, c.packet.data(), static_cast<uint32_t>(c.packet.size()),
                                                  &header, &csrc, &flag);
        EXPECT_EQ(ext, c.extLength) << c.what;
        // After a refusal the header's contents are not part of the contract, so nothing more is
        // compared.
        if (ext < 0) {
            continue;
        }
        EXPECT_EQ(header.sequence, 7) << c.what;
        EXPECT_EQ(header.ssrc, 1U) << c.what;
        EXPECT_EQ(header.sendTime, c.sendTime) << c.what;
        EXPECT_EQ(header.bytesSent, c.bytesSent) << c.what;
        EXPECT_EQ(header.streamId, c.streamId) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

// Each packet breaks one rule of the intake. A refusal has to come before any side effect, which
// is why the packet counter and the store are both checked to be still empty after the loop.
TEST_F(RecvRtpTest, BadPacketsAreRefusedWithTen)
{
    Bytes padded = Packet(1, 1, {}, 20);
    padded[0] |= 0x20;
    // The last byte of a padded RTP packet gives the padding length, itself included. Here 21
    // exceeds the 20 payload bytes, and subtracting it unchecked would reach into the header.
    padded.back() = 21;  // more padding than payload
    // With the 12-byte header this makes 1512 bytes, over the limit by the header alone.
    Bytes big = Packet(1, 1, {}, 1500);
    Bytes extOnly = Packet(1, 1, SendTimeElement(kSendTimeId, 10, 1, 1), 0);
    Bytes badExt = Packet(1, 1, SendTimeElement(kSendTimeId, 10, 1, 1), 4);
    badExt[15] = 200;
    const std::pair<const char *, Bytes> cases[] = {
        {"header only", Packet(1, 1, {}, 0)}, {"extension only", extOnly}, {"extension past the end", badExt},
        {"padding past the payload", padded}, {"above 1500 bytes", big},
    };
    for (const auto &c : cases) {
        // The traces are cleared for each packet, otherwise the message of the first refusal would
        // satisfy the check for the later ones.
        ClearTraces();
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, c.second.data(), static_cast<uint32_t>(c.second.size()), 1),
                  NETATE_ERR_PACKET)
            << c.first;
        EXPECT_TRUE(Traced("Recv_Err NULL Packet")) << c.first;
    }
    EXPECT_EQ(pair.recv->ullRecvPackets, 0U);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 0U);
}

TEST_F(RecvRtpTest, PaddingIsNotCountedAsPayload)
{
    // The packet has 12 + 30 = 42 bytes, of which the last 4 are declared padding. The remaining
    // 38 must show up alike in the byte counter, the trace and the length kept with the stored
    // packet.
    Bytes p = Packet(1, 1, {}, 30);
    p[0] |= 0x20;
    p.back() = 4;
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    EXPECT_EQ(pair.recv->ullRecvBytes, p.size() - 4);
    EXPECT_TRUE(Traced("uiNewPkLen:38,uiPkLen:42"));
    ASSERT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 1U);
    EXPECT_EQ(pair.recv->pStore->usedList.pFirst->uiPkLen, p.size() - 4);
}

TEST_F(RecvRtpTest, SsrcChangeWithPacketsBuffered)
{
    // After this loop the highest sequence number is 1019, and the distances below are measured
    // from it: 1009 is 10 behind and 919 is 100 behind.
    for (uint16_t seq = 1000; seq < 1020; ++seq) {
        const Bytes p = Packet(seq, 0xAAAA, {}, 50);
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    }
    EXPECT_EQ(pair.recv->uiRemoteSsrc, 0xAAAAu);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 20U);
    // Ten behind the highest from another SSRC: a late packet, dropped.
    Bytes p = Packet(1009, 0xBBBB, {}, 50);
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), -1);
    EXPECT_TRUE(Traced("SSRC CHANGED, old packet should be drop"));
    EXPECT_EQ(pair.recv->uiRemoteSsrc, 0xAAAAu);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 20U);
    // A hundred behind: the new stream, the store starts again.
    p = Packet(919, 0xBBBB, {}, 50);
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    EXPECT_EQ(pair.recv->uiRemoteSsrc, 0xBBBBu);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 1U);
    EXPECT_EQ(pair.recv->bSsrcReset, 1);
    // With a re-synchronisation request even a close packet is taken.
    pair.recv->bResyncRequest = 1;
    // This is 4 behind the highest number of the new stream, 919, closer than the packet dropped
    // above. The request is used up by the change: it reads 0 afterwards.
    p = Packet(915, 0xCCCC, {}, 50);
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    EXPECT_EQ(pair.recv->uiRemoteSsrc, 0xCCCCu);
    EXPECT_EQ(pair.recv->bResyncRequest.load(), 0);
}

TEST_F(RecvRtpTest, FullStoreGrowsByBlocks)
{
    // Nothing takes frames out, so every packet stays in the store. The 501 used and 999 free
    // entries add up to 1500 with a single grow block in place.
    for (uint16_t seq = 0; seq < 501; ++seq) {
        const Bytes p = FramedPacket(seq, 1, 30);
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0) << seq;
    }
    EXPECT_TRUE(Traced("Recv list Add"));
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 501U);
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(pair.recv->pStore), 999U);
    EXPECT_NE(pair.recv->apGrowBlocks[0], nullptr);
    EXPECT_EQ(pair.recv->apGrowBlocks[1], nullptr);
}

// Send times far apart (a forged element) must not overflow the rate
// estimator's delay and jitter sums (the library runs under UBSan).
TEST_F(RecvRtpTest, ForgedSendTimesAreTaken)
{
    // Taken modulo 2^32, the steps lie near both ends of the signed 32-bit range: from 100 to
    // 0x80000000 is 2147483548, and from there to 5 is -2147483643. Two such steps of like sign no
    // longer fit into 32 bits when added, while the arrival times advance by just 60 ms.
    const uint32_t times[] = {100, 0x80000000u, 5, 0x7FFFFFFFu, 0xFFFFFFF0u, 200};
    uint16_t seq = 1;
    for (const uint32_t t : times) {
        const Bytes p = Packet(seq++, 1, SendTimeElement(kSendTimeId, 10, t, 1000), 30);
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), FakeNow().load()), 0);
        FakeNow() += 60;
    }
    EXPECT_EQ(pair.recv->ullRecvPackets, 6U);
}

// A second of packets with every tenth lost: rates, loss and the status
// query; with RTCP off the render loss reads 0.
TEST_F(RecvRtpTest, StatisticsOncePerSecond)
{
    const uint32_t start = FakeNow().load();
    // The window start is pinned to the test's own clock, so that start + 999 falls just inside
    // the first window and start + 1000 closes it.
    pair.recv->uiStatWindowStart = start;
    uint32_t bytes = 0;
    for (uint16_t seq = 1; seq <= 200; ++seq) {
        // One packet every 5 ms puts sequence number 200 exactly at the end of the second. Leaving
        // out every tenth gives 180 packets of 112 bytes, or 20160 bytes, which reads as 161
        // kbit/s.
        FakeNow() = start + seq * 5u;
        if (seq % 10 == 0) {
            continue;
        }
        const Bytes p = FramedPacket(seq, 1, 100);
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), FakeNow().load()),
                  0);
        bytes += static_cast<uint32_t>(p.size());
    }
    // The result is 0 whether or not a window was closed, so the unchanged packet rate is what
    // shows that nothing was computed yet.
    EXPECT_EQ(NetATE_RecvUpdateStatistics(pair.recv, start + 999), 0);
    EXPECT_EQ(pair.recv->packetRate.cur, 0) << "not a second yet";
    ASSERT_EQ(NetATE_RecvUpdateStatistics(pair.recv, start + 1000), 0);
    EXPECT_EQ(pair.recv->packetRate.cur, 180);
    EXPECT_EQ(pair.recv->recvBitrate.cur, static_cast<int32_t>(bytes * 8 / 1000));
    // Losing 20 of 200 is 10 percent, but packet 200 is itself missing, so up to the last arrival
    // it is 19 of 199, about 9.5. The range from 9 to 11 leaves room for that and for rounding.
    EXPECT_GE(pair.recv->zeroLostRate.cur, 9);
    EXPECT_LE(pair.recv->zeroLostRate.cur, 11);
    EXPECT_EQ(pair.recv->renderLostRate, pair.recv->zeroLostRate.cur);
    EXPECT_TRUE(Traced("[OPS]renderLostRate:"));

    NetATERecvNetStatus status{};
    ASSERT_EQ(VME_V_NetATE_GetRecvNetStatus(pair.recv, 0, &status), 0);
    EXPECT_EQ(VME_V_NetATE_GetRecvNetStatus(nullptr, 0, &status), 1);
    EXPECT_EQ(status.packetRate, 180U);
    EXPECT_EQ(status.codecType, 1U);
    EXPECT_EQ(status.lossRate, static_cast<uint32_t>(pair.recv->renderLostRate));
    // The second argument selects what the bitrate field reports; 3 gives the configured maximum
    // instead of a measured rate, and 4 is refused with 2.
    ASSERT_EQ(NetATE_GetRecvNetStatus(pair.recv, 3, &status), 0);
    EXPECT_EQ(status.bitrate, 4000U) << "the maximum set with the parameters";
    EXPECT_EQ(NetATE_GetRecvNetStatus(pair.recv, 4, &status), 2);

    // RTCP is switched on the send context, and the receive context paired with it follows. The
    // second window keeps the same loss pattern: the measured loss stays near 10 percent while the
    // render loss drops to 0.
    ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 0), 0);
    for (uint16_t seq = 201; seq <= 400; ++seq) {
        FakeNow() = start + seq * 5u;
        if (seq % 10 == 0) {
            continue;
        }
        pair.recv->bResyncRequest = 0;
        const Bytes p = FramedPacket(seq, 1, 100);
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), FakeNow().load()),
                  0);
    }
    ASSERT_EQ(NetATE_RecvUpdateStatistics(pair.recv, start + 2000), 0);
    EXPECT_GE(pair.recv->zeroLostRate.cur, 9);
    EXPECT_EQ(pair.recv->renderLostRate, 0);
}

struct StreamIdSeen {
    int calls = 0;
    int32_t event = 0;
    uint64_t id = 0;
};

// The owner pointer given at registration comes back as the first argument, which lets a plain
// function record into the test's local object. The id arrives by pointer and is copied out during
// the call.
void OnStreamId(void *owner, uint32_t, int32_t event, uint64_t *id)
{
    StreamIdSeen *seen = static_cast<StreamIdSeen *>(owner);
    seen->calls++;
    seen->event = event;
    seen->id = *id;
}

TEST_F(RecvRtpTest, StreamIdChangesAreReported)
{
    StreamIdSeen seen;
    ASSERT_EQ(VME_V_NetATE_RecvStreamIdChangeCallback(pair.recv, &seen, nullptr, 3, OnStreamId), 0);
    const Bytes first = Packet(1, 1, StreamIdElement(kStreamIdId, 42), 20);
    const Bytes same = Packet(2, 1, StreamIdElement(kStreamIdId, 42), 20);
    const Bytes other = Packet(3, 1, StreamIdElement(kStreamIdId, 43), 20);
    for (const Bytes *p : {&first, &same, &other}) {
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p->data(), static_cast<uint32_t>(p->size()), 1), 0);
    }
    // The ids 42, 42 and 43 make two calls: the first id seen counts as a change, its repetition
    // does not.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.event, 411);
    EXPECT_EQ(seen.id, 43U);
    EXPECT_EQ(pair.recv->_streamId, 43U);
}

TEST_F(RecvRtpTest, PayloadTypeMap)
{
    EXPECT_EQ(VME_V_NetATE_GetCodecTypeFromPT(pair.recv, 96), 1);
    EXPECT_EQ(VME_V_NetATE_GetCodecTypeFromPT(pair.recv, 97), -1);
    EXPECT_TRUE(Traced("not find payloadType:97"));
    // Setting the parameters again with the same payload type replaces its codec, here 1 by 2. The
    // null record further down is refused with 1 and leaves the context active.
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(2, VME_V_PROTECT_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    EXPECT_EQ(VME_V_NetATE_GetCodecTypeFromPT(pair.recv, 96), 2);
    EXPECT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, nullptr), 1);
    EXPECT_EQ(VME_V_NetATE_GetCodecTypeFromPT(nullptr, 96), -1);
    EXPECT_EQ(VME_V_NetATE_RecvIsActive(pair.recv), 1);
}

TEST_F(RecvRtpTest, LossPercentOfAFraction)
{
    // The expected values are n * 100 / 255 rounded up, so that the smallest loss does not read as
    // none: 1 gives 0.39 and becomes 1, 128 gives 50.2 and becomes 51, 26 gives 10.2 and becomes
    // 11.
    const std::pair<uint8_t, int32_t> cases[] = {{255, 100}, {1, 1}, {0, 0}, {128, 51}, {26, 11}};
    for (const auto &c : cases) {
        EXPECT_EQ(NetATE_LossPercent(c.first), c.second) << static_cast<int>(c.first);
    }
}

TEST_F(RecvRtpTest, KeyFrameRequestsReachTheSendContext)
{
    // The request is a flag in the paired send context. It is cleared before each step that checks
    // it, because a value left over from an earlier step would look like a new request.
    pair.send->bNeedFir = 0;
    EXPECT_EQ(VME_V_NetATE_Recv_ForceFir(pair.recv, 0), 0);
    EXPECT_EQ(pair.send->bNeedFir.load(), 0);
    EXPECT_EQ(VME_V_NetATE_Recv_ForceFir(pair.recv, 1), 0);
    EXPECT_EQ(pair.send->bNeedFir.load(), 1);
    EXPECT_TRUE(Traced("Recv_GetFrame needFir 1"));
    // A reset before any packet asks for nothing; after one it asks for a
    // key frame and empties the store.
    pair.send->bNeedFir = 0;
    EXPECT_EQ(VME_V_NetATE_RecvReset(pair.recv), 0);
    EXPECT_EQ(pair.send->bNeedFir.load(), 0);
    const Bytes p = Packet(5, 1, {}, 20);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    EXPECT_EQ(VME_V_NetATE_RecvReset(pair.recv), 0);
    EXPECT_EQ(pair.send->bNeedFir.load(), 1);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), 0U);
}

// A send context's packets with the send-time element, FEC included, are
// all taken by a receive context; the send times read back are the send
// context's clock.
TEST_F(RecvRtpTest, SendContextPacketsAreTakenIn)
{
    // The packets cross from the send context of a second pair into the fixture's receive context.
    // The two are not configured together, so protection, payload type and element id have to be
    // matched by hand below.
    ContextPair peer;
    peer.Configure(1, VME_V_PROTECT_FEC_NACK, 50);
    ASSERT_EQ(VME_V_NetATE_SetRtpExtHeader(peer.send, 1), 0);
    ASSERT_EQ(VME_V_NetATE_SetRTPExtHeadSendTimeID(peer.send, 101, kSendTimeId), 0);
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, VME_V_PROTECT_FEC_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    const SourceStream src = MakeSource(1, 5, 5, "");
    size_t taken = 0;
    for (size_t i = 0; i < src.accessUnits.size(); ++i) {
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(peer.send, src.accessUnits[i].data(),
                                             static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0, nullptr),
                  0);
        // The clock moves before the packets are drained and then stands still until they are
        // parsed, which is what makes the send time in the element equal to the current fake time.
        FakeNow() += 40;
        for (const Bytes &packet : Drain(peer.send)) {
            NetATERecvHeader header{};
            uint32_t csrc = 0;
            int32_t flag = 0;
            ASSERT_EQ(NetATE_ParseRtpHeader(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()), &header,
                                            &csrc, &flag),
                      16);  // the 12-byte send-time element
            EXPECT_EQ(flag, 1);
            EXPECT_EQ(header.sendTime, FakeNow().load());
            EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               FakeNow().load()),
                      0);
            taken++;
        }
    }
    EXPECT_EQ(pair.recv->ullRecvPackets, taken);
    EXPECT_GT(pair.recv->ullFecBytes, 0U);
    EXPECT_EQ(pair.recv->uiRemoteSsrc, peer.send->uiSsrc);
    // No frame is taken out during the test, so media and FEC packets alike are still in the
    // store.
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.recv->pStore), taken);
}

// Report blocks about the own stream in RR datagrams answering the send
// context's SR, through the receive context's RTCP receiver: a block is
// kept for the receive information only when its extended highest sequence
// number is more than 49 above the last kept one.
TEST_F(RecvRtpTest, ReportBlocksKeptForTheReceiveInformation)
{
    constexpr uint32_t kOwn = 0x0A0B0C0D;
    constexpr uint32_t kPeer = 0x01020304;
    // The report blocks built below name this SSRC as the stream they are about.
    pair.recv->rtcpReceiver.SetOwnSsrc(kOwn);
    // The clock is fixed before the SR goes out, so that the test can work out the same NTP time
    // for the reports to refer to.
    FakeNow() = 60250;
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    ASSERT_EQ(pair.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagSr, 0, nullptr, 200, 0, 0, nullptr), 0);
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NetATE_NtpFromTick(60250, &seconds, &fraction);
    // A report block refers to an SR by the middle 32 bits of its 64-bit NTP time: the low 16 bits
    // of the seconds and the high 16 of the fraction.
    const uint32_t lsr = seconds << 16 | fraction >> 16;

    // Counted from 0, 30 is too close and 100 is kept. From 100, 149 is 49 above and skipped,
    // while 150 is 50 above and kept. The 0 lies below 150 and must not pass as a large step
    // through unsigned wrap-around; 120 is below as well, and 1000 is kept.
    const struct {
        uint32_t highest;
        uint8_t fraction;
        uint32_t jitter;
        bool kept;
    } cases[] = {{30, 10, 100, false},    {100, 20, 200, true},    {149, 30, 300, false}, {150, 51, 400, true},
                 {0, 60, 500, false},     {120, 70, 600, false},   {1000, 255, 600000, true}};
    // It changes just when a block is kept, so a skipped block is checked against the values of
    // the last kept one, and the very first against zeros.
    NetATERecvInfo expected{};
    for (const auto &c : cases) {
        // Every block refers to the one SR sent before the loop, so the round-trip time grows by
        // 80 ms per case, reaching 560 ms at the seventh.
        FakeNow() += 80;
        netate_bytes::Bytes block;
        netate_bytes::Put32(block, kOwn);
        // The fraction lost takes the top byte of this word and the cumulative loss, here 7, the
        // lower 24 bits.
        netate_bytes::Put32(block, static_cast<uint32_t>(c.fraction) << 24 | 7);
        netate_bytes::Put32(block, c.highest);
        netate_bytes::Put32(block, c.jitter);
        netate_bytes::Put32(block, lsr);
        // A delay of 0 since the last SR means that the whole time since the SR counts as round
        // trip.
        netate_bytes::Put32(block, 0);
        const netate_bytes::Bytes rr = netate_bytes::Rr(kPeer, 1, block);
        NetATERtcpParser parser(rr.data(), static_cast<uint32_t>(rr.size()), 1);
        NetATERtcpInfo info{};
        ASSERT_EQ(pair.recv->rtcpReceiver.HandleRtcpDatagram(&info, &parser), 0);
        ASSERT_EQ(info.reportPresent, 1);
        ClearTraces();
        NetATE_RecvKeepReportBlock(pair.recv, info);
        if (c.kept) {
            // The percentage is rounded down here, unlike that of NetATE_LossPercent: 20 gives 7
            // and 51 gives 20.
            expected = {7, c.highest, c.jitter, info.rtt, info.lastRtt, info.delayVariation, c.fraction,
                        static_cast<uint8_t>(c.fraction * 100 / 255)};
        }
        NetATERecvInfo got{};
        ASSERT_EQ(VME_V_NetATE_GetRecvInfo(pair.recv, &got), 0);
        EXPECT_EQ(got.extendedHighestSeq, expected.extendedHighestSeq) << c.highest;
        EXPECT_EQ(got.cumulativeLost, expected.cumulativeLost) << c.highest;
        EXPECT_EQ(got.jitter, expected.jitter) << c.highest;
        EXPECT_EQ(got.rtt, expected.rtt) << c.highest;
        EXPECT_EQ(got.fractionLost, expected.fractionLost) << c.highest;
        EXPECT_EQ(got.lossPercent, expected.lossPercent) << c.highest;
        // A jitter of 600000 is reported by a trace, yet its block is still kept. The traces were
        // cleared just before, so the message belongs to this block.
        EXPECT_EQ(Traced("[ERR] jitter(600000)"), c.jitter > 500000) << c.highest;
    }
    NetATERecvInfo got{};
    ASSERT_EQ(VME_V_NetATE_GetRecvInfo(pair.recv, &got), 0);
    EXPECT_EQ(got.rtt, 80U * 7) << "the SR was answered 7 x 80 ms later";
    EXPECT_EQ(got.lossPercent, 100);
    EXPECT_EQ(VME_V_NetATE_GetRecvInfo(nullptr, &got), 1);
    EXPECT_EQ(VME_V_NetATE_GetRecvInfo(pair.recv, nullptr), 1);
}

// The detailed statistics only for an active context, and the null checks.
TEST_F(RecvRtpTest, DetailedStatisticsNeedAnActiveContext)
{
    NetATERecvNetChrStatus status{};
    // The preset value makes a write by a refused query visible.
    status.packetsReceived = 77;
    EXPECT_EQ(VME_V_NetATE_GetRecvNetChrStatus(nullptr, &status), 1);
    EXPECT_EQ(VME_V_NetATE_GetRecvNetChrStatus(pair.recv, nullptr), 1);
    // Codec type 3 is accepted by the call with result 0 but leaves the context inactive; setting
    // codec type 1 again further down makes it active without a new context.
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(3, VME_V_PROTECT_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    EXPECT_EQ(VME_V_NetATE_RecvIsActive(pair.recv), 0);
    EXPECT_EQ(VME_V_NetATE_GetRecvNetChrStatus(pair.recv, &status), 2);
    EXPECT_EQ(status.packetsReceived, 77U) << "an inactive context leaves the record alone";
    r = RecvParams(1, VME_V_PROTECT_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    const Bytes p = Packet(5, 1, {}, 20);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, p.data(), static_cast<uint32_t>(p.size()), 1), 0);
    ASSERT_EQ(VME_V_NetATE_GetRecvNetChrStatus(pair.recv, &status), 0);
    EXPECT_EQ(status.packetsReceived, 1U);
    EXPECT_EQ(status.firstSeq, 5);
    // The byte count covers the whole packet of 32 bytes, header included.
    EXPECT_EQ(status.bytesReceived, p.size());
}

}  // namespace
}  // namespace vme_test
