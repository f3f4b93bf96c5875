// The jitter buffer end to end: an x264 stream made at test time,
// packetised by our packetiser (with and without FEC), goes through
// Recv_PutPacket in order, reordered and duplicated, with lost packets and
// starting mid-GOP, and GetFrameSize/GetFrame hand back the source access
// units (or failed frames where the stream cannot be decoded). Crafted
// packets pin the buffer's rules: parameter-set timestamps, FEC groups,
// capacity and stall resets, the report block, pacing and the output mend.
// Time comes from a test tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "netate_jb_harness.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

// In order; pairs swapped with every fifth packet twice; a window of 5
// shuffled with a fixed seed and duplicates.
std::vector<size_t> Delivery(size_t count, int mode)
{
    std::vector<size_t> order;
    if (mode == 0) {
        for (size_t i = 0; i < count; ++i) {
            order.push_back(i);
        }
    } else if (mode == 1) {
        for (size_t i = 0; i < count; i += 2) {
            if (i + 1 < count) {
                order.push_back(i + 1);
            }
            order.push_back(i);
            if (i % 5 == 0) {
                order.push_back(i);
            }
        }
    } else {
        std::mt19937 rng(0xB0FF);
        for (size_t i = 0; i < count; i += 5) {
            std::vector<size_t> window;
            for (size_t j = i; j < std::min(count, i + 5); ++j) {
                window.push_back(j);
            }
            std::shuffle(window.begin(), window.end(), rng);
            order.insert(order.end(), window.begin(), window.end());
            order.push_back(window.front());
        }
    }
    return order;
}

TEST_F(JitterBuffer, StreamComesOutAsTheSourceAccessUnitsInOrderReorderedAndDuplicated)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Restart();
        Run(Delivery(src.packets.size(), mode), src, log2);
        ASSERT_EQ(frames.size(), src.frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
            EXPECT_EQ(IndexOf(frames[i].ts), i);
            EXPECT_EQ(frames[i].type, i % static_cast<size_t>(src.keyint) == 0 ? 3 : 6) << "frame " << i;
            EXPECT_EQ(frames[i].data, AnnexB4(SentUnits(src.units[i]))) << "frame " << i;
        }
        char text[kNetateJbTextBytes];
        EXPECT_EQ(jb->GetFailFrameInfo(text, sizeof(text)), 0U);
        EXPECT_STREQ(text, "");
        jb->GetRecvKeyFrameInfo(text, sizeof(text));
        EXPECT_EQ(std::count(text, text + strlen(text), ';'), 2) << text;  // the two key frames
        EXPECT_EQ(jb->PendingFrames(), 0U);
    }
}

TEST_F(JitterBuffer, H265StreamComesOutAsTheSourceUnitsWithItsOrientation)
{
    const StreamPackets &src = H265Packets();
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Restart();
        jb->SetParams(0, 12, kNetateCodecH265, 0, 0);
        jb->SetCVOID(3);
        Run(Delivery(src.packets.size(), mode), src, 0);
        ASSERT_EQ(frames.size(), src.frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
            EXPECT_EQ(IndexOf(frames[i].ts), i);
            EXPECT_EQ(frames[i].type, i % static_cast<size_t>(src.keyint) == 0 ? 3 : 6) << "frame " << i;
            EXPECT_EQ(frames[i].rotation, 90) << "frame " << i;
            // Start codes as the builder writes them: 3 bytes before a
            // fragmented IDR_W_RADL unit (x265 writes IDR_N_LP here), else 4.
            const std::vector<Bytes> units = SentUnitsH265(src.units[i]);
            EXPECT_TRUE(SplitUnits(frames[i].data) == units) << "frame " << i;
            size_t expected = 0;
            for (const Bytes &u : units) {
                expected += u.size() + (((u[0] >> 1) & 0x3F) == 19 ? 3 : 4);
            }
            EXPECT_EQ(frames[i].data.size(), expected) << "frame " << i;
        }
    }
    // The parameter values read from the stream go to the FEC receiver.
    VMEVideoNATEErrCorrect fec;
    jb->ExchangeH265Params(&fec);
    H265SpsRecord sps{};
    uint32_t maxFrameNum = 0;
    EXPECT_EQ(fec.GiveH265Sps(&sps, &maxFrameNum), 1);
    EXPECT_GE(maxFrameNum, 16U);
    EXPECT_EQ(maxFrameNum & (maxFrameNum - 1), 0U) << "a power of two";
    EXPECT_GT(sps.pic_width_in_luma_samples, 0U);
}

// A lost packet breaks the reference chain: the frame goes out failed, and
// so does every delta frame after it until the next key frame; a stream
// that starts mid-GOP waits for the key frame the same way.
TEST_F(JitterBuffer, LossAndMidGopStartFailFramesUntilTheNextKeyFrame)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    // The P frame with the most packets in the first GOP loses its second.
    size_t victim = 1;
    auto packetsOf = [&](size_t f) { return std::count(src.frame.begin(), src.frame.end(), f); };
    for (size_t f = 1; f < 8; ++f) {
        if (packetsOf(f) > packetsOf(victim)) {
            victim = f;
        }
    }
    ASSERT_GE(packetsOf(victim), 2) << "the fixture's P frames are single packets";
    size_t firstOfVictim = 0;
    while (src.frame[firstOfVictim] != victim) {
        ++firstOfVictim;
    }
    const size_t dropped = firstOfVictim + 1;

    struct Case {
        const char *name;
        size_t firstFrame;  // frames before it are not sent
        size_t lost;        // packet index, or SIZE_MAX
        size_t failedFrom;
    } cases[] = {
        {"lost packet", 0, dropped, victim},
        {"mid-GOP start", 3, SIZE_MAX, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::vector<size_t> order;
        for (size_t i = 0; i < src.packets.size(); ++i) {
            if (src.frame[i] >= c.firstFrame && i != c.lost) {
                order.push_back(i);
            }
        }
        Run(order, src, log2);
        ASSERT_EQ(frames.size(), src.frames - c.firstFrame);
        uint32_t failed = 0;
        for (const OutFrame &f : frames) {
            const size_t i = IndexOf(f.ts);
            if (i >= c.failedFrom && i < 10) {
                EXPECT_EQ(f.ok, 0) << "frame " << i;
                ++failed;
            } else {
                EXPECT_EQ(f.ok, 1) << "frame " << i;
                EXPECT_EQ(f.data, AnnexB4(SentUnits(src.units[i]))) << "frame " << i;
            }
        }
        char text[kNetateJbTextBytes];
        EXPECT_EQ(jb->GetFailFrameInfo(text, sizeof(text)), failed);
        // The lost packet ends its frame: only gaps inside a frame are noted.
        EXPECT_STREQ(text, "");
    }
}

// A delta frame predicted from a long-term reference is typed 7 (a key
// frame keeps 3) and, complete, ends the wait for a key frame.
TEST_F(JitterBuffer, LongTermPredictedFramesAreType7AndEndTheWaitForAKeyFrame)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    struct Case {
        const char *name;
        size_t firstFrame;
        std::set<size_t> marked;
        std::vector<int32_t> types;  // from firstFrame on, through frame 9
        std::vector<int32_t> ok;
    } cases[] = {
        {"marks on a key and a delta frame", 0, {0, 2}, {3, 6, 7, 6, 6, 6, 6, 6, 6, 6}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"mid-GOP start", 3, {5}, {6, 6, 7, 6, 6, 6, 6}, {0, 0, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ltrFrames = c.marked;
        std::vector<size_t> order;
        for (size_t i = 0; i < src.packets.size(); ++i) {
            if (src.frame[i] >= c.firstFrame) {
                order.push_back(i);
            }
        }
        Run(order, src, log2);
        ASSERT_EQ(frames.size(), src.frames - c.firstFrame);
        for (size_t k = 0; k < c.types.size(); ++k) {
            EXPECT_EQ(frames[k].type, c.types[k]) << "frame " << c.firstFrame + k;
            EXPECT_EQ(frames[k].ok, c.ok[k]) << "frame " << c.firstFrame + k;
            if (c.ok[k] != 0) {
                EXPECT_EQ(frames[k].data, AnnexB4(SentUnits(src.units[c.firstFrame + k])));
            }
        }
    }
    ltrFrames.clear();
}

TEST_F(JitterBuffer, FecRecoveryThroughTheBuffer)
{
    // The stream packetised with SEC3 groups; the first media packet of
    // every group is lost and recovered from the group's FEC packets when
    // the buffer reports the group recoverable.
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    DivideHarness h(400, 0x5EED0FEC, 65500);
    VMEVideoNATEErrCorrect sender;
    VME_V_NETATE_FEC_PARAMS_STRU params{};
    params.eProtectionType = 30;
    params.eCodecType = 1;
    params.ucKeyFrameFecRate = 30;
    params.ucNonKeyFrameFecRate = 30;
    ASSERT_EQ(sender.SetParams(&params), 0);
    h.divide.SetFecEncoder(&sender);
    h.divide.SetPayloadType(96);
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 1000000, 25, 0x5EED0FEC, 0};
    ASSERT_EQ(h.divide.SetH264Params(&codec, 1100, 1, 0, 0, 30, 0), 0);
    std::vector<Bytes> sent;
    std::vector<size_t> frameOf;
    for (size_t i = 0; i < src.units.size(); ++i) {
        const int32_t type = i % static_cast<size_t>(src.keyint) == 0 ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        p.iRedRate = 30;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        info.timeStamp = static_cast<uint32_t>(3600 + i * 3600);
        info.width = 320;
        info.height = 240;
        ASSERT_EQ(h.divide.InputH264Frame(h.pool, src.units[i].data(), static_cast<uint32_t>(src.units[i].size()), &p,
                                          &info, 1, nullptr),
                  0);
        for (Bytes &packet : h.Take()) {
            sent.push_back(std::move(packet));
            frameOf.push_back(i);
        }
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(h.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
        h.cursor = nullptr;
    }
    h.divide.SetFecEncoder(nullptr);

    // The groups' first media packets.
    VMEVideoNATEErrCorrect receiver;
    ASSERT_EQ(receiver.SetParams(&params), 0);
    std::set<uint16_t> lost;
    for (Bytes packet : sent) {
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        if (receiver.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info) ==
            1) {
            lost.insert(info.fecFirstSN);
        }
    }
    ASSERT_GE(lost.size(), src.frames);

    std::set<uint16_t> parsed;
    uint32_t recoverable = 0;
    size_t at = 0;
    for (size_t frame = 0; frame < src.frames; ++frame) {
        g_now += 40;
        for (; at < sent.size() && frameOf[at] == frame; ++at) {
            Bytes packet = sent[at];
            if (lost.count(NetATE_Read16(&packet[2])) != 0) {
                continue;
            }
            uint32_t length = static_cast<uint32_t>(packet.size());
            const uint32_t header = NetATE_FecRtpHeaderLength(packet.data(), length);
            NetATEFecInfo info{};
            const int32_t isFec = receiver.IsFecPacket(packet.data(), &length, header, &info);
            NetATEJbFecInfo fec = NetATE_JbFecInfoFrom(info);
            fec.bIsFec = isFec;
            packet.resize(length);
            ASSERT_EQ(Put(packet, &fec), 0);
            if (fec.canrecover != 0 && isFec != 0 && parsed.insert(fec.fecFirstSN).second) {
                ++recoverable;
                int32_t appeared = 0;
                VME_NetATE_PacketPool_Lock(pool);
                (void)receiver.SEC3Parse(pool, fec.fecFirstSN, fec.fecLastSN, fec.K, fec.P, &appeared);
                VME_NetATE_PacketPool_Unlock(pool);
                jb->AddRecoverFrame(appeared);
            }
        }
        Drain(log2);
    }
    for (int i = 0; i < 40; ++i) {
        g_now += 40;
        Drain(log2);
    }
    EXPECT_EQ(recoverable, lost.size());
    ASSERT_EQ(frames.size(), src.frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
        EXPECT_EQ(frames[i].data, AnnexB4(SentUnits(src.units[i]))) << "frame " << i;
    }
    EXPECT_GT(jb->MulFrameNum(), 0U);
}

}  // namespace
}  // namespace vme_test
