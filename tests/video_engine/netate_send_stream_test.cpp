// A send context fed with x264 and x265 streams made at test time: the
// packets the sending loop takes parse back as RTP and depacketise to the
// source units, FEC groups recover a lost packet each through the receive
// side's FEC object, and traffic shaping holds the sent rate near the target
// over ten seconds of a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "netate_context_fixture.h"
#include "netate_divide_harness.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_test {
namespace {

const SourceStream &Source(uint32_t codec)
{
    static const SourceStream h264 = MakeSource(1, 30, 15, ":bitrate=1000:vbv-maxrate=1000:vbv-bufsize=1000");
    static const SourceStream h265 = MakeSource(2, 30, 15, "");
    return codec == 1 ? h264 : h265;
}

uint32_t UnitType(uint32_t codec, const Bytes &unit)
{
    return codec == 1 ? (unit[0] & 0x1Fu) : ((unit[0] >> 1) & 0x3Fu);
}

// The units that must reach the wire: H.264 without SEI and delimiters and
// with picture parameter sets only in key frames; H.265 as it is.
std::vector<Bytes> ExpectedUnits(uint32_t codec)
{
    const SourceStream &src = Source(codec);
    std::vector<Bytes> out;
    for (size_t i = 0; i < src.accessUnits.size(); ++i) {
        for (const Bytes &u : SplitUnits(src.accessUnits[i])) {
            const uint32_t type = UnitType(codec, u);
            const bool dropped = codec == 1 && (type == 6 || type == 9 || (type == 8 && !src.key[i]));
            if (!dropped) {
                out.push_back(u);
            }
        }
    }
    return out;
}

// Puts every frame of the source and takes what the sending loop hands out.
std::vector<Bytes> SendAll(ContextPair &pair, uint32_t codec)
{
    const SourceStream &src = Source(codec);
    std::vector<Bytes> sent;
    for (size_t i = 0; i < src.accessUnits.size(); ++i) {
        const Bytes &au = src.accessUnits[i];
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
        int32_t drop = -1;
        EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop),
                  0);
        EXPECT_EQ(drop, 0);
        FakeNow() += 40;
        for (Bytes &packet : Drain(pair.send)) {
            sent.push_back(std::move(packet));
        }
    }
    return sent;
}

class SendStreamTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SendStreamTest, PacketsParseBackToTheSourceUnits)
{
    const uint32_t codec = GetParam();
    ASSERT_EQ(Source(codec).accessUnits.size(), 30U);
    ContextPair pair;
    pair.Configure(codec, VME_V_PROTECT_NACK, 0);
    // No base-layer protection either (it starts at 50 until the first
    // RTCP): media packets only.
    pair.recv->m_bLRedRate = 0;
    const std::vector<Bytes> sent = SendAll(pair, codec);
    ASSERT_FALSE(sent.empty());

    Depacketiser depacketiser(codec == 1);
    RtpView first;
    ASSERT_TRUE(ParseRtp(sent[0], &first));
    uint32_t markers = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        RtpView v;
        ASSERT_TRUE(ParseRtp(sent[i], &v)) << "packet " << i;
        EXPECT_LE(sent[i].size(), kNetatePacketSize);
        EXPECT_EQ(v.ssrc, pair.send->uiSsrc);
        EXPECT_EQ(v.payloadType, 96);
        EXPECT_EQ(v.seq, static_cast<uint16_t>(first.seq + i)) << "packet " << i;
        EXPECT_EQ(v.timeStamp % 3600, 0U);
        markers += v.marker ? 1 : 0;
        depacketiser.Add(sent[i]);
    }
    EXPECT_EQ(markers, 30U);
    const std::vector<Bytes> expected = ExpectedUnits(codec);
    EXPECT_TRUE(depacketiser.Units() == expected) << depacketiser.Units().size() << " units of " << expected.size();
    // Everything sent stays in the store for retransmission.
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pair.send->pStore), sent.size());
}

INSTANTIATE_TEST_SUITE_P(Codecs, SendStreamTest, ::testing::Values(1U, 2U),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == 1 ? "H264" : "H265");
                         });

struct FecGroup {
    uint16_t firstSeq;
    uint16_t lastSeq;
    uint32_t K;
    uint32_t P;
};

class SendFecTest : public ::testing::TestWithParam<uint32_t> {};

// With FEC each group loses its first media packet; the receive side's FEC
// object rebuilds every one byte for byte.
TEST_P(SendFecTest, EveryGroupRecoversALostPacket)
{
    const uint32_t protect = GetParam();
    ContextPair pair;
    pair.Configure(1, protect, 30);
    pair.send->fMeanLoss = 30.0f;
    pair.send->uiCurRtt = 100;
    const std::vector<Bytes> sent = SendAll(pair, 1);
    ASSERT_FALSE(sent.empty());

    VME_V_NETATE_FEC_PARAMS_STRU params{};
    params.eProtectionType = protect;
    params.eCodecType = 1;
    VMEVideoNATEErrCorrect probe;
    ASSERT_EQ(probe.SetParams(&params), 0);
    std::map<uint16_t, FecGroup> groups;
    std::set<uint16_t> fecSeqs;
    for (Bytes packet : sent) {
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        if (probe.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info) == 1) {
            groups[info.fecFirstSN] = {info.fecFirstSN, info.fecLastSN, info.K, info.P};
            fecSeqs.insert(NetATE_Read16(&packet[2]));
        }
    }
    // SEC3 closes a group per frame; SEC5 codes may span frames.
    ASSERT_GE(groups.size(), protect == VME_V_PROTECT_SEC5_NACK ? 5U : 30U);
    std::set<uint16_t> dropped;
    for (const auto &g : groups) {
        dropped.insert(g.first);
    }

    DivideHarness receive(1500);
    VMEVideoNATEErrCorrect receiver;
    ASSERT_EQ(receiver.SetParams(&params), 0);
    std::map<uint16_t, Bytes> media;
    for (Bytes packet : sent) {
        const uint16_t seq = NetATE_Read16(&packet[2]);
        if (fecSeqs.count(seq) == 0) {
            media[seq] = packet;
        }
        if (dropped.count(seq) != 0) {
            continue;
        }
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        const int32_t isFec =
            receiver.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info);
        ASSERT_EQ(receiver.InputPacket(receive.pool, packet.data(), length, 0, isFec), 0);
    }
    for (const auto &g : groups) {
        int32_t frames = 0;
        if (protect == VME_V_PROTECT_SEC5_NACK) {
            (void)receiver.SEC5Parse(receive.pool, g.second.firstSeq, g.second.lastSeq, g.second.K, g.second.P,
                                     &frames);
        } else {
            (void)receiver.SEC3Parse(receive.pool, g.second.firstSeq, g.second.lastSeq, g.second.K, g.second.P,
                                     &frames);
        }
    }
    size_t present = 0;
    for (NetatePacketNode *node = receive.pool->pUsedList->pFirst; node != nullptr; node = node->pNext) {
        if (node->bIsFec != 0) {
            continue;
        }
        const uint16_t seq = NetATE_Read16(node->data + 2);
        ASSERT_EQ(media.count(seq), 1U);
        EXPECT_EQ(Bytes(node->data, node->data + node->uiPkLen), media[seq]) << "packet " << seq;
        present++;
    }
    EXPECT_EQ(present, media.size());
    NetatePacketNode *used = nullptr;
    while (VME_NetATE_PacketPool_TakeUsed(receive.pool, &used) == 0) {
        (void)VME_NetATE_PacketPool_Release(used);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SendFecTest,
                         ::testing::Values(static_cast<uint32_t>(VME_V_PROTECT_FEC_NACK),
                                           static_cast<uint32_t>(VME_V_PROTECT_SEC5_NACK)),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == VME_V_PROTECT_SEC5_NACK ? "SEC5" : "SEC3");
                         });

// The encoder's thread puts frames, the sending thread takes packets and a
// receive thread asks for retransmissions, all at once: every packet goes
// out once in sequence order, resent ones among them, and nothing breaks.
TEST(SendThreadsTest, FrameIntakeSendingAndNackIntakeRunTogether)
{
    const SourceStream &src = Source(1);
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_FEC_NACK, 30);
    std::atomic<bool> framesDone{false};
    std::atomic<bool> sendingDone{false};
    std::atomic<int32_t> lastSent{-1};
    std::vector<Bytes> sent;
    // The first number is read before the encoder's thread can take it.
    const uint16_t first = pair.send->divide.GetSequenceNumber();
    std::thread encoder([&] {
        for (size_t i = 0; i < src.accessUnits.size(); ++i) {
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
            EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                                 static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0, nullptr),
                      0);
            std::this_thread::yield();
        }
        framesDone = true;
    });
    std::thread sender([&] {
        uint8_t buffer[kNetatePacketSize];
        int idle = 0;
        while (idle < 2000) {
            uint32_t length = 0;
            EXPECT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
            if (length == 0) {
                idle = framesDone ? idle + 1 : 0;
                std::this_thread::yield();
                continue;
            }
            sent.emplace_back(buffer, buffer + length);
            lastSent = NetATE_Read16(buffer + 2);
        }
        sendingDone = true;
    });
    // Requests for packets already sent (as a receiver makes them).
    for (uint16_t n = 0; !sendingDone && n < 2000; ++n) {
        const int32_t last = lastSent.load();
        if (last >= 0 && static_cast<uint16_t>(last - first) >= 8) {
            NetATE_SendPushNack(pair.send, static_cast<uint16_t>(last - n % 8), static_cast<uint16_t>(last), 100);
        }
        std::this_thread::yield();
    }
    encoder.join();
    sender.join();

    std::set<uint16_t> seen;
    uint16_t highest = first;
    size_t resent = 0;
    for (const Bytes &packet : sent) {
        const uint16_t seq = NetATE_Read16(&packet[2]);
        if (seen.insert(seq).second) {
            EXPECT_EQ(seq, seen.size() == 1 ? first : static_cast<uint16_t>(highest + 1));
            highest = seq;
        } else {
            resent++;
        }
    }
    EXPECT_EQ(seen.size(), VME_NetATE_PacketPool_UsedCount(pair.send->pStore));
    EXPECT_EQ(resent, pair.send->ullResentPackets);
}

// A stream above the target rate, shaped: over ten seconds the bytes sent
// stay within 10 % of the current bitrate.
TEST(SendShapingTest, SentRateStaysNearTheTarget)
{
    const SourceStream &src = Source(1);
    ContextPair pair;
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, VME_V_PROTECT_NACK, 96);
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
    p.bDateTrafficShaping = 1;
    p.curbw = 500;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    ASSERT_EQ(pair.send->_iCurBitrate.load(), 500);

    uint64_t bytes = 0;
    uint8_t buffer[kNetatePacketSize];
    const uint32_t start = FakeNow().load();
    uint32_t frame = 0;
    for (uint32_t ms = 0; ms < 10000; ++ms) {
        if (ms % 40 == 0) {
            const size_t i = frame % src.accessUnits.size();
            const Bytes &au = src.accessUnits[i];
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], frame);
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0,
                                                 nullptr),
                      0);
            frame++;
        }
        for (int call = 0; call < 50; ++call) {
            uint32_t length = 0;
            ASSERT_EQ(VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length), 0);
            if (length == 0) {
                break;
            }
            bytes += length;
        }
        FakeNow() = start + ms + 1;
    }
    const double kbit = static_cast<double>(bytes) * 8.0 / 10000.0;
    EXPECT_GT(kbit, 450.0);
    EXPECT_LT(kbit, 550.0);
    // The input was well above the target: a backlog is left.
    EXPECT_GT(pair.send->divide.GetQueuedBytes(), 100000);
}

// With the header extension on, each packet handed out carries the send
// time and the bytes sent so far: at byte 20, or 24 behind an orientation
// element.
TEST(SendStampTest, SendTimeAndBytesAreWrittenIntoTheExtension)
{
    for (const bool cvo : {false, true}) {
        SCOPED_TRACE(cvo ? "with orientation" : "plain");
        ContextPair pair;
        pair.Configure(1, VME_V_PROTECT_NACK, 0);
        ASSERT_EQ(VME_V_NetATE_SetRtpExtHeader(pair.send, 1), 0);
        ASSERT_EQ(VME_V_NetATE_SetRTPExtHeadSendTimeID(pair.send, 101, 5), 0);
        if (cvo) {
            ASSERT_EQ(VME_V_NetATE_EnableCVO(pair.send, 1, 3), 0);
        }
        const SourceStream &src = Source(1);
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(true, 0);
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[0].data(),
                                             static_cast<uint32_t>(src.accessUnits[0].size()), &info, 0, nullptr),
                  0);
        FakeNow() += 3;
        const std::vector<Bytes> sent = Drain(pair.send);
        ASSERT_GT(sent.size(), 1U);
        uint32_t total = 0;
        for (const Bytes &packet : sent) {
            total += static_cast<uint32_t>(packet.size());
            const bool orientation = cvo && (packet[16] >> 4) == 3;
            const size_t at = orientation ? 24 : 20;
            ASSERT_EQ(packet[0] & 0x10, 0x10);
            EXPECT_EQ(packet[at - 4] >> 4, 5);  // the send-time element's id
            EXPECT_EQ(NetATE_Read32(&packet[at]), FakeNow().load());
            EXPECT_EQ(NetATE_Read32(&packet[at + 4]), total);
        }
        // Only the key frame's marker packet carries the orientation.
        size_t withOrientation = 0;
        for (const Bytes &packet : sent) {
            if ((packet[16] >> 4) == 3) {
                withOrientation++;
                EXPECT_EQ(packet[1] & 0x80, 0x80);
            }
        }
        EXPECT_EQ(withOrientation, cvo ? 1U : 0U);
    }
}

}  // namespace
}  // namespace vme_test
