// A send and a receive context joined by an in-memory pipe (the impairment
// stage and delay queue on the fake clock): x264 and x265 streams made at
// test time go in as frames at one end and come out of the receive
// context's jitter buffer as frames at the other. Without loss every frame
// arrives whole; with seeded random loss and FEC every frame whose groups
// lost no more than they can rebuild arrives whole, and no frame handed out
// as complete differs from its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "impairment.h"
#include "netate_context_fixture.h"
#include "netate_divide_harness.h"
#include "netate_wire_units.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_test {
namespace {

constexpr uint32_t kFrameMs = 40;
constexpr size_t kFrames = 300;

const SourceStream &Source(uint32_t codec)
{
    static const SourceStream h264 =
        MakeSource(1, kFrames, 30, ":bitrate=800:vbv-maxrate=800:vbv-bufsize=800");
    static const SourceStream h265 = MakeSource(2, kFrames, 30, "");
    return codec == 1 ? h264 : h265;
}

std::vector<Bytes> WireUnits(uint32_t codec, size_t index)
{
    const SourceStream &src = Source(codec);
    return vme_test::WireUnits(codec, src.accessUnits[index], src.key[index]);
}

int32_t DecoderState(uint32_t codec)
{
    return WireDecoderState(codec, Source(codec).accessUnits[0]);
}

struct SentPacket {
    Bytes bytes;
    size_t frame;  // the source frame it was sent with
};

// The pipe: frames in every 40 ms of fake time, packets through the stage,
// frames pulled from the receive side as the decoding thread would.
class Pipe {
public:
    Pipe(uint32_t codec, uint32_t protect, uint8_t redRate, const impairment::Settings &settings, uint64_t seed)
        : m_codec(codec), m_decoderState(DecoderState(codec)), m_stage(settings, seed)
    {
        m_pair.Configure(codec, protect, redRate);
        if (redRate == 0) {
            m_pair.recv->m_bLRedRate = 0;
        }
        m_pair.send->fMeanLoss = static_cast<float>(redRate);
        m_pair.send->uiCurRtt = 100;
    }

    void Run()
    {
        const SourceStream &src = Source(m_codec);
        for (size_t i = 0; i < src.accessUnits.size(); ++i) {
            const Bytes &au = src.accessUnits[i];
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
            int32_t drop = -1;
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(m_pair.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0,
                                                 &drop),
                      0);
            Step(i);
        }
        for (int i = 0; i < 100; ++i) {
            Step(src.accessUnits.size());
        }
    }

    std::vector<SentPacket> sent;
    std::set<uint16_t> lost;
    std::vector<RecvFrame> frames;
    std::vector<int32_t> putResults;
    std::vector<std::pair<uint16_t, size_t>> delivered;  // sequence number and size, in arrival order
    ContextPair m_pair;

private:
    void Step(size_t frame)
    {
        FakeNow() += kFrameMs;
        const uint64_t nowUs = static_cast<uint64_t>(FakeNow().load()) * 1000;
        for (Bytes &packet : Drain(m_pair.send)) {
            const impairment::Decision d = m_stage.Offer(packet.size(), nowUs);
            sent.push_back({packet, frame});
            if (d.fate == impairment::Fate::kDeliver) {
                m_queue.Push(d.releaseUs, std::move(packet));
            } else {
                lost.insert(NetATE_Read16(&packet[2]));
            }
        }
        for (Bytes &packet : m_queue.PopDue(nowUs)) {
            delivered.push_back({NetATE_Read16(&packet[2]), packet.size()});
            putResults.push_back(VME_V_NetATE_Recv_PutRTP(m_pair.recv, packet.data(),
                                                          static_cast<uint32_t>(packet.size()), FakeNow().load()));
        }
        Pull();
    }

    void Pull()
    {
        PullRecvFrames(m_pair.recv, m_decoderState, 200, &frames);
    }

    uint32_t m_codec;
    int32_t m_decoderState;
    impairment::Stage m_stage;
    impairment::DelayQueue<Bytes> m_queue;
};

// Source index of an RTP timestamp (the send side keeps the frames' own).
size_t IndexOf(uint32_t ts)
{
    return ts / 3600;
}

class PipeTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ClearTraces();
        FakeNow() = 500000;
        ASSERT_EQ(Source(GetParam()).accessUnits.size(), kFrames);
    }
};

TEST_P(PipeTest, EveryFrameArrivesWholeWithoutLoss)
{
    const uint32_t codec = GetParam();
    Pipe pipe(codec, VME_V_PROTECT_NACK, 0, impairment::Settings{}, 1);
    pipe.Run();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pipe.lost.empty());
    for (int32_t r : pipe.putResults) {
        EXPECT_EQ(r, 0);
    }
    ASSERT_EQ(pipe.frames.size(), kFrames);
    const SourceStream &src = Source(codec);
    for (size_t i = 0; i < pipe.frames.size(); ++i) {
        const RecvFrame &f = pipe.frames[i];
        EXPECT_EQ(f.complete, 1) << "frame " << i;
        EXPECT_EQ(IndexOf(f.ts), i);
        EXPECT_EQ(f.type == 3, src.key[i]) << "frame " << i;
        EXPECT_TRUE(SplitUnits(f.data) == WireUnits(codec, i)) << "frame " << i;
    }
    // Only the packets of the last frames handed out stay (kept for late
    // duplicates); everything else went back to the pool.
    size_t lastFramesPackets = 0;
    for (const SentPacket &s : pipe.sent) {
        lastFramesPackets += s.frame + 3 >= kFrames ? 1 : 0;
    }
    EXPECT_LE(VME_NetATE_PacketPool_UsedCount(pipe.m_pair.recv->pStore), lastFramesPackets);
    EXPECT_EQ(pipe.m_pair.recv->ullFramesOut, kFrames);
    const auto keys = static_cast<uint64_t>(std::count(src.key.begin(), src.key.end(), true));
    EXPECT_EQ(pipe.m_pair.recv->ullKeyFramesOut, keys);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PipeTest, ::testing::Values(1U, 2U),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == 1 ? "H264" : "H265");
                         });

struct Group {
    uint16_t first;
    uint16_t last;
    uint32_t K;
};

struct LossCase {
    uint32_t codec;
    uint32_t protect;
    double lossRate;
    bool beyondFec;  // the seed loses more than some group can rebuild
};

size_t Count(const char *text, char c)
{
    return static_cast<size_t>(std::count(text, text + strlen(text), c));
}

// The detailed receive statistics against what crossed the pipe: packets
// and bytes taken in, the first sequence number, frames and key frames
// handed out, frames handed out failed (with the lost numbers of H.264
// ones), key frames with their text; a second query finds the texts cleared and the counters kept.
void CheckChrStatus(uint32_t codec, Pipe &pipe)
{
    NetATERecvContext *recv = pipe.m_pair.recv;
    uint64_t bytes = 0;
    for (const auto &d : pipe.delivered) {
        bytes += d.second;
    }
    size_t failed = 0;
    size_t keys = 0;
    for (const RecvFrame &f : pipe.frames) {
        failed += f.complete == 0 ? 1 : 0;
        keys += f.type == 3 && f.complete != 0 ? 1 : 0;
    }
    const char nackText[] = "100-103;200;";
    snprintf(recv->szNackLog, sizeof(recv->szNackLog), "%s", nackText);

    NetATERecvNetChrStatus first{};
    snprintf(first.packetList, sizeof(first.packetList), "prepared");
    ASSERT_EQ(VME_V_NetATE_GetRecvNetChrStatus(recv, &first), 0);
    EXPECT_EQ(first.packetsReceived, pipe.delivered.size());
    EXPECT_EQ(first.bytesReceived, bytes);
    EXPECT_EQ(first.firstSeq, pipe.delivered.front().first);
    EXPECT_EQ(first.framesOut, pipe.frames.size());
    EXPECT_EQ(first.keyFramesOut, std::count_if(pipe.frames.begin(), pipe.frames.end(),
                                                [](const RecvFrame &f) { return f.type == 3; }));
    EXPECT_GT(first.fecBytes, 0U);
    EXPECT_LT(first.fecBytes, first.bytesReceived);
    EXPECT_LE(first.fecRecoverMin, first.fecRecoverMax);
    EXPECT_EQ(first.failedFrameCount, failed);
    // H.264 frames built with gaps note the lost numbers; H.265 frames none.
    EXPECT_EQ(codec == 1 && failed != 0, first.failedFrames[0] != '\0') << first.failedFrames;
    EXPECT_EQ(Count(first.keyFrames, ';'), keys) << first.keyFrames;
    EXPECT_STREQ(first.nackLog, nackText);
    EXPECT_STREQ(first.packetList, "prepared");
    EXPECT_EQ(first.payloadTypeMismatches, 0U);

    NetATERecvNetChrStatus second{};
    ASSERT_EQ(VME_V_NetATE_GetRecvNetChrStatus(recv, &second), 0);
    EXPECT_STREQ(second.nackLog, "");
    EXPECT_STREQ(second.failedFrames, "");
    EXPECT_STREQ(second.keyFrames, "");
    EXPECT_STREQ(second.timedOutPackets, "");
    EXPECT_EQ(second.packetsReceived, first.packetsReceived);
    EXPECT_EQ(second.framesOut, first.framesOut);
    EXPECT_EQ(second.failedFrameCount, first.failedFrameCount);
}

class LossPipeTest : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        ClearTraces();
        FakeNow() = 500000;
    }
};

// Seeded loss with red rate 50: the frames whose every lost media packet
// sits in a group that lost no more packets than it has FEC packets (and
// whose reference chain back to the key frame is whole) come out complete;
// a frame that lost more never does; nothing handed out as complete differs
// from its source.
TEST_P(LossPipeTest, SeededLossIsRecoveredByFec)
{
    const uint32_t codec = GetParam().codec;
    const uint32_t protect = GetParam().protect;
    impairment::Settings settings;
    settings.lossRate = GetParam().lossRate;
    Pipe pipe(codec, protect, 50, settings, 20261214);
    pipe.Run();
    ASSERT_FALSE(HasFatalFailure());

    VME_V_NETATE_FEC_PARAMS_STRU params{};
    params.eProtectionType = protect;
    params.eCodecType = codec;
    VMEVideoNATEErrCorrect probe;
    ASSERT_EQ(probe.SetParams(&params), 0);
    std::map<uint16_t, Group> groups;
    std::set<uint16_t> fecSeqs;
    std::map<uint16_t, size_t> frameOfSeq;
    for (const SentPacket &s : pipe.sent) {
        Bytes packet = s.bytes;
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        const uint16_t seq = NetATE_Read16(&packet[2]);
        if (probe.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info) == 1) {
            groups[info.fecFirstSN] = {info.fecFirstSN, info.fecLastSN, info.K};
            fecSeqs.insert(seq);
        } else {
            frameOfSeq[seq] = IndexOf(NetATE_Read32(&packet[4]));
        }
    }
    ASSERT_FALSE(groups.empty());

    // Which frames lost a media packet, and which of those losses no group
    // can rebuild.
    std::set<size_t> damaged;
    std::set<size_t> unrecoverable;
    size_t lostMedia = 0;
    for (uint16_t seq : pipe.lost) {
        if (fecSeqs.count(seq) != 0) {
            continue;
        }
        ++lostMedia;
        const size_t frame = frameOfSeq.at(seq);
        damaged.insert(frame);
        bool rebuilt = false;
        for (const auto &entry : groups) {
            const Group &g = entry.second;
            if (static_cast<uint16_t>(seq - g.first) > static_cast<uint16_t>(g.last - g.first)) {
                continue;
            }
            uint32_t groupLost = 0;
            for (uint16_t s = g.first;; ++s) {
                groupLost += pipe.lost.count(s) != 0 ? 1 : 0;
                if (s == g.last) {
                    break;
                }
            }
            rebuilt = groupLost <= static_cast<uint32_t>(static_cast<uint16_t>(g.last - g.first) + 1u - g.K);
        }
        if (!rebuilt) {
            unrecoverable.insert(frame);
        }
    }
    ASSERT_GT(lostMedia, 0U) << "the seed loses media packets";
    ASSERT_GT(damaged.size(), unrecoverable.size()) << "some losses are rebuilt";

    const SourceStream &src = Source(codec);
    std::set<size_t> expectedWhole;
    bool chain = false;
    for (size_t i = 0; i < kFrames; ++i) {
        chain = (src.key[i] || chain) && unrecoverable.count(i) == 0;
        if (chain) {
            expectedWhole.insert(i);
        }
    }
    std::set<size_t> whole;
    for (const RecvFrame &f : pipe.frames) {
        const size_t i = IndexOf(f.ts);
        ASSERT_LT(i, kFrames);
        if (f.complete == 0) {
            continue;
        }
        EXPECT_TRUE(SplitUnits(f.data) == WireUnits(codec, i)) << "frame " << i << " handed out corrupted";
        whole.insert(i);
    }
    for (size_t i : expectedWhole) {
        EXPECT_EQ(whole.count(i), 1U) << "frame " << i << (damaged.count(i) != 0 ? " (rebuilt by FEC)" : "");
    }
    for (size_t i : unrecoverable) {
        EXPECT_EQ(whole.count(i), 0U) << "frame " << i << " lost beyond its FEC";
    }
    EXPECT_EQ(!unrecoverable.empty(), GetParam().beyondFec);
    const NetATERecvContext *recv = pipe.m_pair.recv;
    EXPECT_GT(recv->uiFecRecoverCount, 0U);
    EXPECT_GT(recv->ullFecBytes, 0U);
    CheckChrStatus(codec, pipe);
}

INSTANTIATE_TEST_SUITE_P(Cases, LossPipeTest,
                         ::testing::Values(LossCase{1, VME_V_PROTECT_FEC, 0.05, true},
                                           LossCase{1, VME_V_PROTECT_SEC5_NACK, 0.05, false},
                                           LossCase{2, VME_V_PROTECT_FEC, 0.05, false},
                                           LossCase{2, VME_V_PROTECT_SEC5_NACK, 0.05, false},
                                           LossCase{1, VME_V_PROTECT_FEC, 0.2, true},
                                           LossCase{1, VME_V_PROTECT_SEC5_NACK, 0.2, false},
                                           LossCase{2, VME_V_PROTECT_FEC, 0.2, true}),
                         [](const ::testing::TestParamInfo<LossCase> &info) {
                             return std::string(info.param.codec == 1 ? "H264_" : "H265_") +
                                    (info.param.protect == VME_V_PROTECT_SEC5_NACK ? "SEC5_" : "SEC3_") +
                                    std::to_string(static_cast<int>(info.param.lossRate * 100)) + "pct";
                         });

class CountingNotifier : public NetATEJBIsFull {
public:
    void JBIsFull(int32_t value) override { values.push_back(value); }
    std::vector<int32_t> values;
};

// The receive adapter's jitter-buffer entries: the fixed delay range, the
// full-buffer notifier reaching the buffer, the long-wait STG value, and
// the null checks of taking a frame.
TEST(RecvFrameAdapterTest, JitterBufferSettingsAndChecks)
{
    ClearTraces();
    FakeNow() = 500000;
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    NetATERecvContext *recv = pair.recv;

    const struct {
        int32_t dynamic;
        uint32_t delay;
        int32_t result;
        uint32_t kept;
    } delays[] = {{0, 0, 2, 0}, {0, 1001, 2, 0}, {0, 1, 0, 1}, {0, 1000, 0, 1000}, {1, 5000, 0, 1000}};
    for (const auto &c : delays) {
        EXPECT_EQ(VME_V_NetATE_SetJitterDelay(recv, c.dynamic, c.delay), c.result) << c.dynamic << "/" << c.delay;
        EXPECT_EQ(recv->jb.JitterDelay(), c.kept) << c.dynamic << "/" << c.delay;
    }
    EXPECT_EQ(VME_V_NetATE_SetJitterDelay(nullptr, 1, 0), 1);
    EXPECT_EQ(VME_V_NetATE_SetJBParam(nullptr, 0, 0), 1);

    uint8_t buffer[64];
    uint32_t length = sizeof(buffer);
    uint8_t payloadType = 0;
    EXPECT_EQ(VME_V_NetATE_Recv_GetFrame(recv, nullptr, &length, nullptr, nullptr, nullptr, nullptr, &payloadType,
                                         nullptr, nullptr, nullptr, 1),
              1);
    EXPECT_EQ(VME_V_NetATE_Recv_GetFrame(recv, buffer, nullptr, nullptr, nullptr, nullptr, nullptr, &payloadType,
                                         nullptr, nullptr, nullptr, 1),
              1);
    EXPECT_EQ(VME_V_NetATE_Recv_GetFrame(recv, buffer, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 1),
              1);
    // Nothing listed: nothing written, still 0.
    EXPECT_EQ(VME_V_NetATE_Recv_GetFrame(recv, buffer, &length, nullptr, nullptr, nullptr, nullptr, &payloadType,
                                         nullptr, nullptr, nullptr, 1),
              0);
    EXPECT_EQ(length, 0U);

    // A buffer fed past its frame capacity before the decoder asks again is
    // reset at the next ask: the registered notifier hears of it.
    CountingNotifier notifier;
    EXPECT_EQ(VME_V_NetATE_RegisterJBIsFull(recv, &notifier), 0);
    EXPECT_TRUE(Traced("RegisterJBReinit"));
    for (uint16_t i = 1; i <= 70; ++i) {
        Bytes p = {0x80, 0x80 | 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
        NetATE_Write16(&p[2], i);
        NetATE_Write32(&p[4], 3600u * i);
        p.push_back(0x41);
        p.resize(60, 0x5A);
        FakeNow() += kFrameMs;
        (void)VME_V_NetATE_Recv_PutRTP(recv, p.data(), static_cast<uint32_t>(p.size()), FakeNow().load());
    }
    EXPECT_TRUE(notifier.values.empty());
    uint32_t size = 0;
    uint8_t catchUp = 0;
    EXPECT_EQ(VME_V_NetATE_Recv_GetFrameSize(recv, &size, 0, &catchUp), 0);
    EXPECT_EQ(notifier.values, std::vector<int32_t>{1});
    EXPECT_EQ(VME_V_NetATE_RegisterJBIsFull(recv, nullptr), 0);

    EXPECT_EQ(recv->jb.Frames().capacity, 60U);
    EXPECT_EQ(VME_V_NetATE_SetSTGParam(recv, 500), 0);
    EXPECT_EQ(recv->jb.Frames().capacity, 300U);
    EXPECT_EQ(recv->bStg, 1);
}

}  // namespace
}  // namespace vme_test
