// Video through a send and a receive connection over UDP on 127.0.0.1,
// joined by the impairment forwarder (tools/vrtp_loopback's library): seeded
// loss with bursts and jitter repaired by FEC and NACK, a capacity cap the
// receive side's estimate falls under, long-term-reference loss reports
// switching the sender's useLtrf, and the vrtp_loopback program itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "child_process.h"
#include "codec_fixture.h"
#include "common/program_scratch.h"
#include "hevc_idr_w_radl.h"
#include "loop_stream.h"
#include "scratch_dir.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp_loopback.h"

namespace {

using Bytes = std::vector<uint8_t>;

dodada_test::ProgramScratch<std::map<int, Bytes>> g_scratch("vrtp_conn_loop");

// 176x144 IPPP at 30 fps, two seconds, one key frame; made once per program.
const Bytes &Stream(VrtpCodecType codec)
{
    const int key = static_cast<int>(codec);
    auto found = g_scratch.Items()->find(key);
    if (found != g_scratch.Items()->end()) {
        return found->second;
    }
    const dodada_fixture::VideoCodec fixtureCodec =
        codec == VRTP_CODEC_H264 ? dodada_fixture::VideoCodec::H264 : dodada_fixture::VideoCodec::H265;
    Bytes stream = vrtp_test::MakeLoopStream(g_scratch.Path(), fixtureCodec,
                                             codec == VRTP_CODEC_H264 ? "cloop264" : "cloop265");
    return g_scratch.Items()->emplace(key, std::move(stream)).first->second;
}

// The fixture's access units, repeated: each repetition starts with its key
// frame, so the longer sequence decodes as well.
std::vector<Bytes> Frames(VrtpCodecType codec, int repeat = 1)
{
    const std::vector<Bytes> once = dodada_fixture::SplitAccessUnits(
        Stream(codec), codec == VRTP_CODEC_H264 ? dodada_fixture::VideoCodec::H264 : dodada_fixture::VideoCodec::H265);
    std::vector<Bytes> out;
    for (int i = 0; i < repeat; ++i) {
        out.insert(out.end(), once.begin(), once.end());
    }
    return out;
}

// The NAL units of an access unit that cross the link: H.264 access unit
// delimiters and SEI are never sent, H.265 SEI never enters a rebuilt frame.
std::vector<Bytes> Units(VrtpCodecType codec, const Bytes &bytes)
{
    std::vector<Bytes> out;
    for (const auto &span : dodada_fixture::SplitNalUnits(bytes.data(), bytes.size())) {
        const uint8_t header = bytes[span.offset];
        const uint32_t type = codec == VRTP_CODEC_H264 ? (header & 0x1FU) : ((header >> 1) & 0x3FU);
        const bool dropped = codec == VRTP_CODEC_H264 ? (type == 6 || type == 9) : (type == 39 || type == 40);
        if (!dropped) {
            out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(span.offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
    }
    return out;
}

// Frames whose NAL units differ from their source frame's.
uint32_t CorruptFrames(const vrtp_loopback::Settings &s, const vrtp_loopback::Result &r)
{
    uint32_t corrupt = 0;
    for (const vrtp_loopback::ReceivedFrame &f : r.frames) {
        const size_t index = vrtp_loopback::FrameIndex(f.timestamp, s.fps);
        if (index >= s.frames.size() || Units(s.codec, f.bytes) != Units(s.codec, s.frames[index])) {
            ++corrupt;
        }
    }
    return corrupt;
}

impairment::Settings LossyLink()
{
    impairment::Settings link;
    link.lossRate = 0.05;
    link.burstStartRate = 0.01;
    link.burstMeanLength = 3.0;
    link.jitterMs = 20;
    return link;
}

TEST(ConnectionLoopback, SeededLossWithBurstsAndJitterIsRepairedByFecAndNack)
{
    struct Case {
        const char *name;
        VrtpCodecType codec;
        VrtpFecType fecType;
        uint32_t redRate;
        uint32_t arq;
    };
    const Case cases[] = {
        {"h264 sec3+nack", VRTP_CODEC_H264, VRTP_FEC_SEC3, 30, 1},
        {"h265 rers+nack", VRTP_CODEC_H265, VRTP_FEC_RERS, 30, 1},
        {"h264 bare", VRTP_CODEC_H264, static_cast<VrtpFecType>(0), 0, 0},
    };
    std::map<std::string, uint32_t> delivered;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrtp_loopback::Settings s;
        s.codec = c.codec;
        s.frames = Frames(c.codec);
        s.fecType = c.fecType;
        s.redRate = c.redRate;
        s.enableArq = c.arq;
        s.toReceiver = LossyLink();
        s.seed = 21;
        const vrtp_loopback::Result r = vrtp_loopback::Run(s);
        ASSERT_TRUE(r.ok) << r.error;
        std::printf("%s: frames %zu of %zu, offered %llu, lost %llu+%llu, resent %u, recovered %u%%, nack sent %u\n",
                    c.name, r.frames.size(), s.frames.size(), static_cast<unsigned long long>(r.toReceiver.offered),
                    static_cast<unsigned long long>(r.toReceiver.lost),
                    static_cast<unsigned long long>(r.toReceiver.burstLost), r.retransmissions, r.peakRecoverPercent,
                    r.recv.nackSent);
        EXPECT_EQ(CorruptFrames(s, r), 0U);
        EXPECT_GT(r.toReceiver.lost + r.toReceiver.burstLost, 0U);
        delivered[c.name] = static_cast<uint32_t>(r.frames.size());
        if (c.arq != 0) {
            // Measured on a quiet machine: every frame (60 of 60) with either
            // code and NACK; the bound leaves room for a loaded one.
            EXPECT_GE(r.frames.size() * 10U, s.frames.size() * 9U);
            EXPECT_GT(r.peakRecoverPercent, 0U) << "no FEC recovery";
            EXPECT_GT(r.retransmissions, 0U);
            EXPECT_GT(r.send.nackResent, 0U);
            EXPECT_GT(r.recv.nackSent, 0U);
        } else {
            EXPECT_EQ(r.retransmissions, 0U);
        }
    }
    // The same seed without either repair: the first lost packet stops the
    // predicted frames until the next key frame (measured: fewer than half).
    EXPECT_LT(delivered["h264 bare"], delivered["h264 sec3+nack"]);
    EXPECT_LT(delivered["h264 bare"] * 2U, 60U);
}

// About one copy per lost packet: over 5 % loss with up to 30 ms of jitter
// each way (drawn per packet, so packets overtake each other), the receiver
// must not take a packet that is only late for a lost one, and the sender
// resends a packet at most once per round trip. Measured (same seeds): with
// NACK alone 4.5 to 4.8 copies per datagram the link lost before the
// receiver learnt how late reordered packets come, 1.3 to 1.6 after; with
// Sec3 FEC beside it 1.3 before, 0.06 to 0.11 after.
TEST(ConnectionLoopback, RetransmissionsStayNearOneCopyPerLostPacket)
{
    struct Case {
        const char *name;
        VrtpFecType fecType;
        uint32_t redRate;
        uint64_t seed;
    };
    const Case cases[] = {
        {"nack only", static_cast<VrtpFecType>(0), 0, 7},
        {"sec3+nack", VRTP_FEC_SEC3, 30, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrtp_loopback::Settings s;
        s.frames = Frames(VRTP_CODEC_H264, 3);
        s.fecType = c.fecType;
        s.redRate = c.redRate;
        s.seed = c.seed;
        s.toReceiver.lossRate = 0.05;
        s.toReceiver.jitterMs = 30;
        s.toSender.jitterMs = 30;
        // The send times of the estimation element, as in a call, tell a
        // late first transmission from a retransmission.
        s.bwe = true;
        const vrtp_loopback::Result r = vrtp_loopback::Run(s);
        ASSERT_TRUE(r.ok) << r.error;
        const auto lost = static_cast<double>(r.toReceiver.lost + r.toReceiver.burstLost);
        std::printf("%s: frames %zu of %zu, offered %llu, lost %.0f, resent %u (%.2f per lost), nack sent %u, "
                    "too soon %u\n",
                    c.name, r.frames.size(), s.frames.size(), static_cast<unsigned long long>(r.toReceiver.offered),
                    lost, r.retransmissions, lost > 0 ? r.retransmissions / lost : 0.0, r.recv.nackSent,
                    r.send.nackTooSoon);
        ASSERT_GT(lost, 10.0);
        EXPECT_EQ(CorruptFrames(s, r), 0U);
        EXPECT_GE(r.frames.size() * 10U, s.frames.size() * 9U);
        // With FEC beside it, NACK only asks for what the code did not
        // rebuild in time: 0.06 to 0.11 copies per lost packet on a quiet
        // machine, and none at all in a cold CI run on two cores of a
        // machine at a load of 30 to 40 (the receiver, learning later
        // arrivals, waited longer before asking and FEC rebuilt every
        // loss first; every frame arrived). Only NACK alone must resend.
        if (c.fecType == static_cast<VrtpFecType>(0)) {
            EXPECT_GT(r.retransmissions, 0U);
        }
        EXPECT_LE(static_cast<double>(r.retransmissions), 2.0 * lost);
    }
}

TEST(ConnectionLoopback, CapacityCapBringsTheEstimateBelowTheCap)
{
    vrtp_loopback::Settings s;
    s.frames = Frames(VRTP_CODEC_H264, 3);
    s.bwe = true;
    // Paced at 700 kbit/s (the fixture offers more) over a 400 kbit/s link.
    // The estimator's first cut takes it to the rate it received (about
    // 0.9 of the cap) or, when it judges before it measured that rate, to
    // half the old estimate; both lie under the cap.
    s.sendBandwidth = 700;
    s.toReceiver.bandwidthBps = 400000;
    s.toReceiver.queueLimitMs = 300;
    const vrtp_loopback::Result r = vrtp_loopback::Run(s);
    ASSERT_TRUE(r.ok) << r.error;
    std::printf("send %u kbit/s, queue dropped %llu, notices:", r.send.sendBitrate,
                static_cast<unsigned long long>(r.toReceiver.queueDropped));
    for (uint32_t n : r.bandwidthNotices) {
        std::printf(" %u", n);
    }
    std::printf("\n");
    // The sender offers more than the link carries.
    EXPECT_GT(r.toReceiver.queueDropped, 0U);
    ASSERT_FALSE(r.bandwidthNotices.empty());
    uint32_t lowest = r.bandwidthNotices.front();
    for (uint32_t n : r.bandwidthNotices) {
        lowest = std::min(lowest, n);
    }
    EXPECT_LT(lowest, 400U);
    EXPECT_EQ(r.recvConnection.estimatedBandwidth, r.bandwidthNotices.back());
}

TEST(ConnectionLoopback, LearnedModelRecordsComeBackAsTheSendersBandwidth)
{
    // The receive connection's estimator hands its records to the
    // application, which carries them to the send connection; holding a
    // model, that one answers each with a bandwidth within its range.
    vrtp_loopback::Settings s;
    s.frames = Frames(VRTP_CODEC_H264, 2);
    s.sendBandwidth = 1200;
    s.rlModel = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const vrtp_loopback::Result r = vrtp_loopback::Run(s);
    ASSERT_TRUE(r.ok) << r.error;
    std::printf("records %u, sender notices %zu\n", r.appRecords, r.senderBandwidthNotices.size());
    ASSERT_GT(r.appRecords, 0U);
    // One answer per record carried (an answer repeating the last value is
    // still given).
    EXPECT_EQ(r.senderBandwidthNotices.size(), r.appRecords);
    for (uint32_t bandwidth : r.senderBandwidthNotices) {
        EXPECT_GE(bandwidth, 50U);
        EXPECT_LE(bandwidth, 1200U);
    }
    // The receive connection itself notifies no bandwidth of its own.
    EXPECT_TRUE(r.bandwidthNotices.empty());
}

TEST(ConnectionLoopback, LongTermReferenceLossReportsSwitchUseLtrf)
{
    // Long loss runs on a link with a round trip above 140 ms: the
    // receiver's loss windows report them and the sender turns useLtrf on.
    vrtp_loopback::Settings s;
    s.frames = Frames(VRTP_CODEC_H264, 3);
    s.ltr = true;
    s.enableArq = 0;
    s.toReceiver.delayMs = 80;
    s.toReceiver.burstStartRate = 0.03;
    s.toReceiver.burstMeanLength = 14;
    s.toSender.delayMs = 80;
    s.seed = 5;
    const vrtp_loopback::Result r = vrtp_loopback::Run(s);
    ASSERT_TRUE(r.ok) << r.error;
    std::printf("ltr events %zu, rtt %u, burst lost %llu\n", r.ltrEvents.size(), r.send.rtt,
                static_cast<unsigned long long>(r.toReceiver.burstLost));
    ASSERT_FALSE(r.ltrEvents.empty());
    bool switchedOn = false;
    for (const VrtpLtrEvent &e : r.ltrEvents) {
        switchedOn = switchedOn || e.useLtrf == 1;
    }
    EXPECT_TRUE(switchedOn);
    EXPECT_GT(r.ltrEvents.front().rtt, 0U);

    // The same link without loss: reports come, useLtrf stays off.
    s.toReceiver.burstStartRate = 0;
    const vrtp_loopback::Result clean = vrtp_loopback::Run(s);
    ASSERT_TRUE(clean.ok) << clean.error;
    for (const VrtpLtrEvent &e : clean.ltrEvents) {
        EXPECT_EQ(e.useLtrf, 0);
    }
    // The receiver reports carry the link's round trip (80 ms each way).
    EXPECT_GE(clean.send.rtt, 155U);
    EXPECT_LT(clean.send.rtt, 160U + 300U);
}

TEST(ConnectionLoopback, ProgramCarriesAFileAndWritesWhatArrived)
{
    const std::string in = g_scratch.Path() + "/tool_in.h265";
    const std::string out = g_scratch.Path() + "/tool_out.h265";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(in, Stream(VRTP_CODEC_H265)));
    const std::string report = g_scratch.Path() + "/tool.out";
    ASSERT_EQ(dodada_fixture::RunBounded({VRTP_LOOPBACK_PROGRAM, "--in", in, "--out", out, "--jitter", "10", "--fec",
                                          "rers", "--seed", "3"},
                                         60000, report, g_scratch.Path() + "/tool.err"),
              0)
        << dodada_fixture::ReadFileBytes(g_scratch.Path() + "/tool.err").size();
    // Every frame arrived, in order, with its source's units.
    EXPECT_EQ(Units(VRTP_CODEC_H265, dodada_fixture::ReadFileBytes(out)), Units(VRTP_CODEC_H265, Stream(VRTP_CODEC_H265)));
    const Bytes text = dodada_fixture::ReadFileBytes(report);
    const std::string printed(text.begin(), text.end());
    EXPECT_NE(printed.find("frames sent 60, received 60"), std::string::npos) << printed;
    EXPECT_NE(printed.find("link to receiver: offered"), std::string::npos) << printed;

    // Bad options are refused with the usage text.
    EXPECT_EQ(dodada_fixture::RunBounded({VRTP_LOOPBACK_PROGRAM, "--in", in, "--out", out, "--loss", "101"}, 60000,
                                         "", g_scratch.Path() + "/bad.err"),
              2);
}

}  // namespace
