// The jitter buffer on the test clock with hand-made H.264 packets: packet
// placement and dropping, reinitialisation, NACK lists, the output policies,
// forced builds and the output interval rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jb_harness.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp_manual_clock.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::JitterBuffer;
using vrtp_test::ManualClock;
using vrtp_test::SynthPacket;
using vrtp_test::TestLog;
using vrtp_test::Unit;

constexpr uint32_t kTsStep = 3000;  // 30 frames per second

void *TestMalloc(uint32_t size)
{
    return std::malloc(size);
}
void TestFree(void *ptr)
{
    std::free(ptr);
}

class Jb {
public:
    explicit Jb(uint32_t policy, bool dataChannel = false)
    {
        pool.CreateStreamLock(0);
        jb = std::make_unique<JitterBuffer>(VrtpPacketId{7, 100});
        VrtpCodecParams codec{VRTP_CODEC_H264, 0, 500, 0};
        jb->SetCodecParams(codec);
        jb->EnableReferenceExt(1);
        VrtpJitterBufferParams params{policy, 0};
        jb->SetParams(params);
        jb->SetDataChannel(dataChannel);
        jb->RegisterJbEventCallback(&events);
        jb->RegisterDataOutputCallback(&output);
    }
    ~Jb() { jb.reset(); }

    int32_t Input(const SynthPacket &p)
    {
        vrtp::PacketWrapper *w = vrtp_test::MakeSynthPacket(pool, p, clock.Ms());
        const int32_t ret = jb->InputPacket(w);
        w->Release();
        return ret;
    }
    // A key frame (SPS at seq, IDR at seq + 1) or a one-packet frame
    // referencing refTs.
    int32_t Frame(uint16_t seq, uint32_t ts, bool key, uint32_t refTs = 0)
    {
        SynthPacket p;
        p.seq = seq;
        p.timestamp = ts;
        p.unit = key ? Unit::kSps : Unit::kSlice;
        p.marker = !key;
        p.refTs = refTs;
        p.tag = static_cast<uint8_t>(seq);
        const int32_t ret = Input(p);
        if (!key || ret != 0) {
            return ret;
        }
        p.seq = static_cast<uint16_t>(seq + 1);
        p.unit = Unit::kIdr;
        p.marker = true;
        return Input(p);
    }
    void Step(int64_t ms = 2)
    {
        clock.Advance(ms);
        jb->ProcessEvent();
    }
    // Pulls with a fresh buffer; the frame's bytes in out.
    int32_t Pull(VrtpFrameInfo &info, std::vector<uint8_t> *out = nullptr)
    {
        info = VrtpFrameInfo{};
        const int32_t ret = jb->GetFrame(info);
        if (ret == 1 && out != nullptr) {
            out->assign(info.data, info.data + info.length);
        }
        delete[] info.data;
        info.data = nullptr;
        return ret;
    }
    // The key frame 3000 (seq 1 and 2) in and pulled: output has started.
    bool FirstKeyFrameOut()
    {
        VrtpFrameInfo info{};
        if (Frame(1, 3000, true) != 0 || Pull(info) != 0) {  // the first look only starts the output clock
            return false;
        }
        clock.Advance(1);
        return Pull(info) == 1 && info.timestamp == 3000U;
    }
    std::vector<uint16_t> Lost(int32_t *result = nullptr)
    {
        std::vector<uint16_t> lost;
        const int32_t ret = jb->GetLostPacketSn(lost);
        if (result != nullptr) {
            *result = ret;
        }
        return lost;
    }

    ManualClock clock;
    vrtp::PacketPool pool;
    vrtp_test::RecordingJbEvents events;
    vrtp_test::RecordingStreamOutput output;
    std::unique_ptr<JitterBuffer> jb;
};

struct Stats {
    vrtp::StreamRecvPktStatistic pkt{};
    vrtp::StreamRecvFrameStatistic frame{};
};

struct JbCase {
    std::string name;
    std::function<void()> run;
};

class JitterBufferTest : public ::testing::TestWithParam<JbCase> {
protected:
    void SetUp() override
    {
        TestLog::Install(getenv("JB_DEBUG") != nullptr ? VRTP_LOG_DEBUG : VRTP_LOG_INFO);
        vrtp::ExtMemInit(&TestMalloc, &TestFree);
    }
    void TearDown() override
    {
        vrtp::ExtMemInit(nullptr, nullptr);
        TestLog::Install(VRTP_LOG_NONE);
    }
};

TEST_P(JitterBufferTest, Behaves)
{
    GetParam().run();
    if (HasFailure() && getenv("JB_DEBUG") != nullptr) {
        for (const std::string &line : TestLog::Get().Lines()) {
            printf("%s\n", line.c_str());
        }
    }
}

std::vector<JbCase> Cases()
{
    return {
        {"same_sequence_replaces_stored_packet",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             SynthPacket p;
             p.seq = 9;
             p.timestamp = 3000;
             p.unit = Unit::kSps;
             p.marker = false;
             ASSERT_EQ(b.Input(p), 0);
             p.seq = 10;
             p.unit = Unit::kIdr;
             p.marker = true;
             p.tag = 1;
             ASSERT_EQ(b.Input(p), 0);
             p.tag = 99;
             ASSERT_EQ(b.Input(p), 0);
             EXPECT_EQ(b.jb->StoredPackets(), 2U);
             EXPECT_EQ(b.jb->StoredFrames(), 1U);
             VrtpFrameInfo info{};
             std::vector<uint8_t> bytes;
             EXPECT_EQ(b.Pull(info), 0);  // the first look only starts the output clock
             b.clock.Advance(1);
             ASSERT_EQ(b.Pull(info, &bytes), 1);
             ASSERT_GT(bytes.size(), 7U);
             EXPECT_EQ(bytes.back(), static_cast<uint8_t>(99 + 19));  // the second packet's bytes
             EXPECT_EQ(b.pool.AllocatedCount() - b.pool.FreeCount(), 2U);  // the first one went back
         }},
        {"too_old_packet_dropped_with_its_line",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_EQ(b.Frame(1, 3000, true), 0);
             VrtpFrameInfo info{};
             EXPECT_EQ(b.Pull(info), 0);
             b.clock.Advance(1);
             ASSERT_EQ(b.Pull(info), 1);
             EXPECT_EQ(info.timestamp, 3000U);
             EXPECT_EQ(info.frameType, 1U);
             const uint32_t before = b.jb->StoredPackets();
             SynthPacket p;
             p.seq = 2;
             p.timestamp = 3000;
             p.unit = Unit::kIdr;
             ASSERT_EQ(b.Input(p), 0);
             EXPECT_TRUE(TestLog::Get().Contains("Too old packet ts 3000, seq 2, lastOut 3000, 2"));
             EXPECT_EQ(b.jb->StoredPackets(), before);
             // Newer in sequence only is still taken.
             p.seq = 3;
             ASSERT_EQ(b.Input(p), 0);
             EXPECT_EQ(b.jb->StoredPackets(), before + 1);
         }},
        {"output_stuck_while_packets_arrive_restarts_after_three_seconds",
         [] {
             // Packets keep arriving but no frame can go out (here each
             // refers to a frame never seen; after an attack, a keyed packet
             // far ahead moved the output state past every real one): 3 s
             // after the last frame out the buffer starts afresh and asks
             // for a key frame once, and the next key frame goes out.
             Jb b(vrtp::JB_POLICY_PULL);
             VrtpFrameInfo info{};
             ASSERT_TRUE(b.FirstKeyFrameOut());
             uint16_t seq = 3;
             uint32_t ts = 6000;
             for (int i = 0; i < 29; ++i, ++seq, ts += kTsStep) {
                 ASSERT_EQ(b.Frame(seq, ts, false, 999), 0);
                 b.Step(100);
                 EXPECT_EQ(b.Pull(info), 0) << i;
             }
             EXPECT_EQ(b.events.keyRequests, 0U) << "2.9 s without a frame out";
             ASSERT_EQ(b.Frame(seq, ts, false, 999), 0);
             b.Step(100);
             EXPECT_EQ(b.events.keyRequests, 1U);
             EXPECT_EQ(TestLog::Get().Count("Reinit JB: no frame out for 30"), 1U);
             EXPECT_EQ(b.jb->StoredFrames(), 0U);
             ++seq;
             ts += kTsStep;
             ASSERT_EQ(b.Frame(seq, ts, true), 0);
             EXPECT_EQ(b.Pull(info), 0);
             b.clock.Advance(1);
             ASSERT_EQ(b.Pull(info), 1);
             EXPECT_EQ(info.timestamp, ts);
             b.Step(100);
             EXPECT_EQ(b.events.keyRequests, 1U) << "once";
         }},
        {"hundred_frames_reinit_once_with_one_key_request",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             for (uint16_t i = 0; i < 100; ++i) {
                 ASSERT_EQ(b.Frame(static_cast<uint16_t>(i * 2), 3000 + i * kTsStep, false, 1), 0);
             }
             EXPECT_EQ(b.jb->StoredFrames(), 100U);
             b.Step();
             EXPECT_EQ(b.jb->StoredFrames(), 0U);
             EXPECT_EQ(b.jb->StoredPackets(), 0U);
             EXPECT_EQ(b.events.keyRequests, 1U);
             EXPECT_EQ(TestLog::Get().Count("Reinit JB because of too many frames"), 1U);
             b.Step();
             EXPECT_EQ(b.events.keyRequests, 1U);
             EXPECT_EQ(b.pool.AllocatedCount(), b.pool.FreeCount());
         }},
        {"ninety_nine_frames_no_reinit",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             for (uint16_t i = 0; i < 99; ++i) {
                 ASSERT_EQ(b.Frame(i, 3000 + i * kTsStep, false, 1), 0);
             }
             b.Step();
             EXPECT_EQ(b.jb->StoredFrames(), 99U);
             EXPECT_EQ(b.events.keyRequests, 0U);
         }},
        {"nack_list_fills_gaps",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             for (uint16_t seq : {10, 11, 15}) {
                 ASSERT_EQ(b.Frame(seq, 3000 + seq * kTsStep, false, 1), 0);
             }
             int32_t ret = 1;
             EXPECT_EQ(b.Lost(&ret), (std::vector<uint16_t>{12, 13, 14}));
             EXPECT_EQ(ret, 0);
         }},
        {"nack_list_wraps",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_EQ(b.Frame(65534, 3000, false, 1), 0);
             ASSERT_EQ(b.Frame(1, 6000, false, 1), 0);
             EXPECT_EQ(b.Lost(), (std::vector<uint16_t>{65535, 0}));
         }},
        {"nack_list_starts_at_newest_key_frame",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_EQ(b.Frame(1, 3000, false, 1), 0);
             ASSERT_EQ(b.Frame(5, 6000, true), 0);
             ASSERT_EQ(b.Frame(9, 9000, false, 6000), 0);
             EXPECT_EQ(b.Lost(), (std::vector<uint16_t>{7, 8}));
         }},
        {"nack_list_asks_for_first_packets_after_last_built_frame",
         [] {
             // Fault fix: the walk back stops at the last built frame, so a
             // lost first packet of the next frame used to be left out.
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_TRUE(b.FirstKeyFrameOut());
             SynthPacket p;
             p.seq = 4;  // 3, the frame's first fragment, is lost
             p.timestamp = 6000;
             p.unit = Unit::kFuEnd;
             p.refTs = 3000;
             ASSERT_EQ(b.Input(p), 0);
             EXPECT_EQ(b.Lost(), (std::vector<uint16_t>{3}));
         }},
        {"nack_span_449_ok_450_refused",
         [] {
             for (const auto &[dataChannel, span, expected] :
                  std::vector<std::tuple<bool, uint16_t, int32_t>>{
                      {false, 449, 0}, {false, 450, -1}, {true, 999, 0}, {true, 1000, -1}}) {
                 Jb b(vrtp::JB_POLICY_PULL, dataChannel);
                 ASSERT_EQ(b.Frame(100, 3000, false, 1), 0);
                 ASSERT_EQ(b.Frame(static_cast<uint16_t>(100 + span), 6000, false, 1), 0);
                 int32_t ret = 5;
                 const std::vector<uint16_t> lost = b.Lost(&ret);
                 EXPECT_EQ(ret, expected) << "span " << span << " data channel " << dataChannel;
                 EXPECT_EQ(lost.size(), expected == 0 ? span - 1U : 0U);
             }
             EXPECT_TRUE(TestLog::Get().Contains("Too many packets 451, current 100"));
         }},
        {"nack_list_starts_at_key_frame_when_too_much_is_missing_before_it",
         [] {
             // A receiver that fell behind lost 500 packets in its socket;
             // the key frame it asked for came with a fragment lost. The
             // list asks for that fragment (the forced build skips to the
             // key frame) rather than giving up on the whole span, which
             // left the key frame incomplete and asked for another.
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_TRUE(b.FirstKeyFrameOut());
             ASSERT_EQ(b.Frame(3, 6000, false, 3000), 0);
             SynthPacket p;
             p.timestamp = 90000;
             p.seq = 504;
             p.unit = Unit::kSps;
             p.marker = false;
             ASSERT_EQ(b.Input(p), 0);
             p.seq = 505;
             p.unit = Unit::kFuStart;
             ASSERT_EQ(b.Input(p), 0);
             p.seq = 507;  // 506 lost
             p.unit = Unit::kFuEnd;
             p.marker = true;
             ASSERT_EQ(b.Input(p), 0);
             ASSERT_EQ(b.Frame(508, 93000, false, 90000), 0);
             int32_t ret = 5;
             EXPECT_EQ(b.Lost(&ret), (std::vector<uint16_t>{506}));
             EXPECT_EQ(ret, 0);
             // Without a key frame behind the gap the span is still refused.
             Jb bare(vrtp::JB_POLICY_PULL);
             ASSERT_TRUE(bare.FirstKeyFrameOut());
             ASSERT_EQ(bare.Frame(3, 6000, false, 3000), 0);
             ASSERT_EQ(bare.Frame(508, 93000, false, 6000), 0);
             EXPECT_TRUE(bare.Lost(&ret).empty());
             EXPECT_EQ(ret, -1);
         }},
        {"get_frame_by_policy",
         [] {
             Jb pull(vrtp::JB_POLICY_PULL);
             VrtpFrameInfo info{};
             EXPECT_EQ(pull.Pull(info), 0);
             Jb push(vrtp::JB_POLICY_FRAME_PUSH);
             EXPECT_EQ(push.Pull(info), -1);
             EXPECT_TRUE(TestLog::Get().Contains("Not supported, policy 0"));
         }},
        {"key_frame_behind_incomplete_frames_reached_by_forced_builds",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             VrtpFrameInfo info{};
             ASSERT_TRUE(b.FirstKeyFrameOut());
             // 6000 lost its middle packet; 9000 references it; 12000 is a
             // complete key frame.
             SynthPacket p;
             p.timestamp = 6000;
             p.refTs = 3000;
             p.unit = Unit::kFuStart;
             p.marker = false;
             p.seq = 3;
             ASSERT_EQ(b.Input(p), 0);
             p.unit = Unit::kFuEnd;
             p.marker = true;
             p.seq = 5;
             ASSERT_EQ(b.Input(p), 0);
             ASSERT_EQ(b.Frame(6, 9000, false, 6000), 0);
             ASSERT_EQ(b.Frame(7, 12000, true), 0);
             // 6000 may still get its packet: the key frame waits for it
             // until the output has starved 100 ms.
             b.clock.Advance(33);
             EXPECT_EQ(b.Pull(info), 0);
             b.clock.Advance(70);
             ASSERT_EQ(b.Pull(info), 1);
             EXPECT_EQ(info.timestamp, 12000U);
             EXPECT_EQ(info.frameType, 1U);
             Stats stats;
             b.jb->GetStreamRecvStatistics(stats.pkt, stats.frame);
             EXPECT_EQ(stats.frame.forcedKeyBuilds, 1U);
             EXPECT_EQ(stats.frame.failedBuilds, 2U);
             EXPECT_EQ(stats.frame.outFrames, 4U);  // the two incomplete ones were consumed
             EXPECT_EQ(b.Pull(info), 0);
         }},
        {"frames_before_a_key_frame_complete_by_retransmission_in_the_wait",
         [] {
             // A periodic key frame of a whole chain completes while the
             // frame before it waits for its retransmitted packet: the NACK
             // list still asks for it, and once it comes every frame goes
             // out (the key frame used to take their place at once).
             Jb b(vrtp::JB_POLICY_PULL);
             VrtpFrameInfo info{};
             ASSERT_TRUE(b.FirstKeyFrameOut());
             // 6000 (seq 3) lost; 9000 references it; 12000 is a key frame.
             ASSERT_EQ(b.Frame(4, 9000, false, 6000), 0);
             ASSERT_EQ(b.Frame(5, 12000, true), 0);
             EXPECT_EQ(b.Lost(), (std::vector<uint16_t>{3}));
             b.clock.Advance(50);
             EXPECT_EQ(b.Pull(info), 0);
             ASSERT_EQ(b.Frame(3, 6000, false, 3000), 0);  // the retransmission
             std::vector<uint32_t> out;
             for (int i = 0; i < 300 && out.size() < 3; ++i) {
                 b.clock.Advance(10);
                 if (b.Pull(info) == 1) {
                     out.push_back(info.timestamp);
                 }
             }
             EXPECT_EQ(out, (std::vector<uint32_t>{6000, 9000, 12000}));
             Stats stats;
             b.jb->GetStreamRecvStatistics(stats.pkt, stats.frame);
             EXPECT_EQ(stats.frame.forcedKeyBuilds, 0U);
             EXPECT_EQ(stats.frame.failedBuilds, 0U);
         }},
        {"key_frame_after_an_undecodable_frame_goes_out_at_once",
         [] {
             // The next frame is whole and follows the last built one in
             // sequence, but its reference never came (the chain is
             // broken): no retransmission mends that, so the key frame
             // goes out at once.
             Jb b(vrtp::JB_POLICY_PULL);
             VrtpFrameInfo info{};
             ASSERT_TRUE(b.FirstKeyFrameOut());
             ASSERT_EQ(b.Frame(3, 9000, false, 999), 0);
             ASSERT_EQ(b.Frame(4, 12000, true), 0);
             b.clock.Advance(1);
             ASSERT_EQ(b.Pull(info), 1);
             EXPECT_EQ(info.timestamp, 12000U);
             Stats stats;
             b.jb->GetStreamRecvStatistics(stats.pkt, stats.frame);
             EXPECT_EQ(stats.frame.forcedKeyBuilds, 1U);
         }},
        {"policy_1_renumbers_frame_packets",
         [] {
             Jb b(vrtp::JB_POLICY_FRAME_PACKETS);
             ASSERT_EQ(b.Frame(500, 3000, true), 0);
             ASSERT_EQ(b.Frame(502, 6000, false, 3000), 0);
             ASSERT_EQ(b.Frame(503, 9000, false, 6000), 0);
             for (int i = 0; i < 6; ++i) {
                 b.Step();
             }
             ASSERT_EQ(b.output.packets.size(), 4U);
             const uint32_t timestamps[] = {3000, 3000, 6000, 9000};
             for (size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(b.output.packets[i].seq, i + 1);
                 EXPECT_EQ(b.output.packets[i].timestamp, timestamps[i]);
             }
         }},
        {"policy_2_renumbers_contiguous_packets",
         [] {
             Jb b(vrtp::JB_POLICY_PACKETS);
             ASSERT_EQ(b.Frame(700, 3000, true), 0);
             ASSERT_EQ(b.Frame(702, 6000, false, 3000), 0);
             ASSERT_EQ(b.Frame(704, 12000, false, 9000), 0);
             b.Step();
             b.Step();
             ASSERT_EQ(b.output.packets.size(), 3U);  // 703 is missing: the run stops
             for (uint16_t i = 0; i < 3; ++i) {
                 EXPECT_EQ(b.output.packets[i].seq, i + 1);
             }
             ASSERT_EQ(b.Frame(703, 9000, false, 6000), 0);
             b.Step();
             ASSERT_EQ(b.output.packets.size(), 5U);
             EXPECT_EQ(b.output.packets[3].seq, 4);
             EXPECT_EQ(b.output.packets[4].seq, 5);
             EXPECT_EQ(b.output.packets[4].timestamp, 12000U);
         }},
        {"policy_2_resynchronises_on_complete_key_frame",
         [] {
             Jb b(vrtp::JB_POLICY_PACKETS);
             ASSERT_EQ(b.Frame(10, 3000, true), 0);
             b.Step();
             ASSERT_EQ(b.output.packets.size(), 2U);
             ASSERT_EQ(b.Frame(13, 9000, false, 6000), 0);  // 12 lost
             ASSERT_EQ(b.Frame(14, 12000, true), 0);
             b.Step();
             EXPECT_TRUE(TestLog::Get().Contains(" to 14."));
             ASSERT_EQ(b.output.packets.size(), 4U);
             EXPECT_EQ(b.output.packets[2].timestamp, 12000U);
             EXPECT_EQ(b.output.packets[2].seq, 3);
         }},
        {"policy_0_pushes_built_frames",
         [] {
             Jb b(vrtp::JB_POLICY_FRAME_PUSH);
             ASSERT_EQ(b.Frame(1, 3000, true), 0);
             b.clock.Advance(33);  // the frame rate is known from the second frame on
             ASSERT_EQ(b.Frame(3, 6000, false, 3000), 0);
             for (int i = 0; i < 40; ++i) {
                 b.Step();
             }
             ASSERT_EQ(b.output.frames.size(), 2U);
             EXPECT_EQ(b.output.frames[0].timestamp, 3000U);
             ASSERT_GT(b.output.frames[0].bytes.size(), 5U);
             EXPECT_EQ(b.output.frames[0].bytes[4], 0x67);  // start code, then the SPS
         }},
        {"statistics_count_frames_and_pauses",
         [] {
             Jb b(vrtp::JB_POLICY_PULL);
             ASSERT_EQ(b.Frame(1, 3000, true), 0);
             b.clock.Advance(250);
             ASSERT_EQ(b.Frame(3, 6000, false, 3000), 0);
             Stats stats;
             b.jb->GetStreamRecvStatistics(stats.pkt, stats.frame);
             EXPECT_EQ(stats.pkt.noPacketCount, 1U);
             EXPECT_EQ(stats.pkt.noPacketTotal, 250U);
             EXPECT_EQ(stats.pkt.storedPackets, 3U);
             EXPECT_EQ(stats.frame.recvFrames, 2U);
             EXPECT_EQ(stats.frame.recvFramesLayer0, 2U);
             EXPECT_EQ(stats.frame.storedFrames, 2U);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Jb, JitterBufferTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<JbCase> &info) { return info.param.name; });

// The three threads of a stream at once: packets in, process steps with
// NACK lists and statistics, and GetFrame. Every frame pulled is whole and
// in order; the buffer is consistent once the input stops.
TEST(JbThreads, InputProcessAndPullRunTogether)
{
    TestLog::Install(VRTP_LOG_NONE);
    Jb b(vrtp::JB_POLICY_PULL);
    constexpr uint32_t kFrames = 150;
    std::atomic<bool> inputDone{false};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> pulledCount{0};
    std::vector<uint32_t> pulled;
    uint32_t badFrames = 0;
    std::thread input([&] {
        for (uint32_t i = 0; i < kFrames; ++i) {
            const uint16_t seq = static_cast<uint16_t>(2 * i);
            const uint32_t ts = 3000 + i * kTsStep;
            if (i % 60 == 0) {
                (void)b.Frame(seq, ts, true);
            } else {
                (void)b.Frame(seq, ts, false, ts - kTsStep);
            }
            b.clock.Advance(33);
            // Give the decoding side a moment to keep up (bounded: a loaded
            // machine only makes the run shorter, never the test wait).
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            while (pulledCount + 8 < i && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
        }
        inputDone = true;
    });
    std::thread process([&] {
        while (!stop) {
            b.jb->ProcessEvent();
            std::vector<uint16_t> lost;
            (void)b.jb->GetLostPacketSn(lost);
            (void)b.jb->GetMarkLtrf();
            vrtp::StreamRecvPktStatistic pkt{};
            vrtp::StreamRecvFrameStatistic frame{};
            b.jb->GetStreamRecvStatistics(pkt, frame);
            std::this_thread::yield();
        }
    });
    std::thread decode([&] {
        while (!stop) {
            VrtpFrameInfo info{};
            std::vector<uint8_t> bytes;
            if (b.Pull(info, &bytes) == 1) {
                pulled.push_back(info.timestamp);
                ++pulledCount;
                const uint8_t first = bytes.size() > 4 ? bytes[4] : 0;
                badFrames += (first == 0x41 || first == 0x67) ? 0 : 1;
            }
            std::this_thread::yield();
        }
    });
    input.join();
    // Let the pacing drain what is left (bounded: about 3 s of test time).
    for (int i = 0; i < 3000 && pulled.size() < kFrames; ++i) {
        b.clock.Advance(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    stop = true;
    process.join();
    decode.join();
    EXPECT_EQ(badFrames, 0U);
    EXPECT_GE(pulled.size(), 10U);  // how many depends on the machine's load
    EXPECT_LT(b.jb->StoredFrames(), JitterBuffer::kMaxFrames);
    for (size_t i = 1; i < pulled.size(); ++i) {
        EXPECT_GT(pulled[i], pulled[i - 1]);
    }
    EXPECT_TRUE(inputDone);
}

// The output interval rules: P = 3 at 100 ms and 30 fps; the lower rule
// paces while at most P complete frames wait, the higher rule takes over
// above, quick mode once well above.
struct PaceRow {
    uint32_t okNum;
    uint8_t lastOkQuick;
    bool higher;
    int32_t interval;
    uint32_t quick;
};

TEST(JbPace, IntervalRulesAround30FpsAnd100ms)
{
    const std::vector<PaceRow> rows = {
        {0, 0, false, 37, 0},   // fewer than P ready: 1000 / max(fr - 5, 0.9 fr)
        {1, 0, false, 37, 0},
        {3, 0, false, 33, 0},   // P ready: the source's spacing (gap 33 ms)
        {4, 0, true, 30, 0},    // above P: not below 1000 / min(fr + 3, 1.2 fr)
        {10, 0, true, 28, 1},   // well above: 1000 / min(fr + 5, 1.25 fr), quick
        {10, 1, true, 26, 0},   // right after a quick output: 1000 / min(fr + 8, 1.5 fr)
    };
    for (const PaceRow &row : rows) {
        vrtp::JbPaceInput in{};
        in.frameRate = 30;
        in.okNum = row.okNum;
        in.jitter = 100;
        in.maxJitter = 2000;
        in.lastOkQuick = row.lastOkQuick;
        in.outputStarted = 1;
        in.lastOutTs = 90000;
        in.timestamp = 93000;
        const vrtp::JbPaceResult r = vrtp::JbOutputInterval(in);
        EXPECT_EQ(r.protect, 3U);
        EXPECT_EQ(r.higherRule, row.higher) << "okNum " << row.okNum;
        EXPECT_EQ(r.interval, row.interval) << "okNum " << row.okNum;
        EXPECT_EQ(r.quick, row.quick) << "okNum " << row.okNum;
    }
}

// More than a second of frames beyond P waiting (the receiver fell behind)
// releases them without pacing; at a second or less the rules above pace
// them, and a data channel or an unknown rate never counts as behind.
TEST(JbPace, FarBehindFromASecondBeyondTheProtectedFrames)
{
    struct Row {
        uint32_t frameRate;
        uint32_t okNum;
        uint8_t dataChannel;
        bool farBehind;
    };
    const std::vector<Row> rows = {
        {30, 33, 0, false},  // P = 3: 30 beyond it, a second's worth
        {30, 34, 0, true},
        {30, 150, 0, true},
        {15, 16, 0, false},  // P = 1: 15 beyond
        {15, 17, 0, true},
        {30, 150, 1, false},
        {0, 150, 0, false},
    };
    for (const Row &row : rows) {
        vrtp::JbPaceInput in{};
        in.frameRate = row.frameRate;
        in.tenSecRate = row.frameRate;
        in.okNum = row.okNum;
        in.jitter = 100;
        in.maxJitter = 2000;
        in.dataChannel = row.dataChannel;
        in.outputStarted = 1;
        EXPECT_EQ(vrtp::JbOutputInterval(in).farBehind, row.farBehind)
            << row.frameRate << " fps, okNum " << row.okNum << ", data channel " << int{row.dataChannel};
    }
}

TEST(JbPace, SlowAndUnknownRates)
{
    vrtp::JbPaceInput in{};
    in.maxJitter = 2000;
    in.jitter = 0;
    in.okNum = 0;
    EXPECT_EQ(vrtp::JbOutputInterval(in).interval, 1000);  // rate unknown, nothing ready
    in.okNum = 6;
    EXPECT_EQ(vrtp::JbOutputInterval(in).interval, 1000 / 6);
    in.frameRate = 5;
    in.jitter = 1000;  // P = 5
    in.okNum = 2;
    in.outputStarted = 1;
    in.lastOutTs = 0;
    in.timestamp = 18000;  // 200 ms later
    // R = max(min(200, 333), 200) = 200 > 150, replaced by 1000 / (2 + 5).
    EXPECT_EQ(vrtp::JbOutputInterval(in).interval, 1000 / 7);
    in.dataChannel = 1;
    in.frameRate = 30;
    in.okNum = 20;
    in.jitter = 100;
    EXPECT_EQ(vrtp::JbOutputInterval(in).quick, 0U);  // never quick on a data channel
}

}  // namespace
