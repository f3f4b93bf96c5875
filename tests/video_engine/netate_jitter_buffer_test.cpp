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
#include <map>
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

// SEC3 and SEC5 groups losing packets by a pattern applied to every group:
// within the FEC count the buffer reports each group recoverable, the FEC
// receiver recovers into its queue and every frame comes out as the source
// units; beyond it the frames that lost packets go out failed, never built
// from wrong data.
TEST_F(JitterBuffer, FecRecoveryThroughTheBuffer)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    struct Pattern {
        const char *name;
        bool recoverable;
        // Positions in a group of K media and M FEC packets (media first).
        std::vector<uint32_t> (*drop)(uint32_t K, uint32_t M);
    } patterns[] = {
        {"first media", true, [](uint32_t, uint32_t) { return std::vector<uint32_t>{0}; }},
        {"last media", true, [](uint32_t K, uint32_t) { return std::vector<uint32_t>{K - 1}; }},
        {"more media than FEC packets", false,
         [](uint32_t K, uint32_t M) {
             std::vector<uint32_t> out;
             for (uint32_t i = 0; i < M + 1 && i < K; ++i) {
                 out.push_back(i);
             }
             return out;
         }},
    };
    for (uint32_t scheme : {30U, 32U}) {
        VME_V_NETATE_FEC_PARAMS_STRU params{};
        params.eProtectionType = scheme;
        params.eCodecType = 1;
        params.ucKeyFrameFecRate = 30;
        params.ucNonKeyFrameFecRate = 30;
        std::vector<size_t> frameOf;
        const std::vector<Bytes> sent = PacketiseWithFec(src.units, src.keyint, true, params, 3600, &frameOf);
        const std::map<uint16_t, FecGroup> groups = FecGroupsOf(sent, params);
        ASSERT_FALSE(groups.empty());
        for (const Pattern &pattern : patterns) {
            SCOPED_TRACE(std::string(scheme == 32 ? "SEC5 " : "SEC3 ") + pattern.name);
            Restart();
            jb->SetParams(0, scheme, kNetateCodecH264, 0, 0);
            std::set<uint16_t> lost;
            std::set<size_t> damaged;  // frames that lost media beyond recovery
            for (const auto &entry : groups) {
                const FecGroup &g = entry.second;
                const uint32_t m = static_cast<uint16_t>(g.last - g.first) + 1u - g.K;
                for (uint32_t pos : pattern.drop(g.K, m)) {
                    lost.insert(static_cast<uint16_t>(g.first + pos));
                }
            }
            for (size_t i = 0; i < sent.size(); ++i) {
                if (lost.count(NetATE_Read16(&sent[i][2])) != 0) {
                    damaged.insert(frameOf[i]);
                }
            }
            const std::set<uint16_t> parsed = RunWithFec(sent, frameOf, src.frames, lost, params, log2);
            if (pattern.recoverable) {
                EXPECT_EQ(parsed.size(), groups.size()) << "every group reported recoverable";
                ASSERT_EQ(frames.size(), src.frames);
            } else {
                EXPECT_FALSE(damaged.empty());
            }
            size_t ok = 0;
            for (const OutFrame &f : frames) {
                if (f.ok == 0) {
                    continue;
                }
                ++ok;
                const size_t i = IndexOf(f.ts);
                ASSERT_LT(i, src.frames);
                EXPECT_EQ(f.data, AnnexB4(SentUnits(src.units[i]))) << "frame " << i;
                EXPECT_TRUE(pattern.recoverable || damaged.count(i) == 0) << "frame " << i << " built from a loss";
            }
            if (pattern.recoverable) {
                EXPECT_EQ(ok, src.frames);
            } else {
                EXPECT_LT(ok, src.frames);
                EXPECT_FALSE(frames.empty());
            }
        }
    }
}

}  // namespace
}  // namespace vme_test
