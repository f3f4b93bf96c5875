// The send chain on the test clock: x264 frames made at test time are cut
// by the divider, built by the RTP sender, paced at a set bandwidth, kept by
// the retransmission store, and a later NACK list brings the same packets
// back as retransmissions ahead of waiting media.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codec_fixture.h"
#include "scratch_dir.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_send_chain.h"
#include "vrtp_test_clock.h"
#include "vrtp_test_log.h"

namespace {

using vrtp_test::ManualClock;
using vrtp_test::RecordingOutput;
using vrtp_test::SentPacket;
using vrtp_test::SendChain;
using vrtp_test::TestLog;

constexpr uint32_t kStreamId = SendChain::kStreamId;
constexpr uint32_t kBandwidth = 200;  // kbit/s: the frames need about 2.4 s

uint16_t SeqOf(const std::vector<uint8_t> &bytes)
{
    return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
}

TEST(SendChainTest, PacedStampedAndResentOnNack)
{
    TestLog::Install(VRTP_LOG_WARNING);
    dodada_scratch::ScratchDir dir("vrtp_send_chain");
    dodada_fixture::EncodeSettings settings;
    settings.name = "chain";
    settings.keyint = 10;
    settings.frames = 30;
    settings.width = 352;
    settings.height = 288;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), settings);
    ASSERT_FALSE(stream.empty());
    std::vector<std::vector<uint8_t>> frames =
        dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H264);
    ASSERT_EQ(frames.size(), 30U);

    ManualClock clock;
    RecordingOutput output(clock);
    VrtpRtpParams params{};
    params.pt = 96;
    params.enableCvo = 1;
    params.cvoId = 3;
    params.enableBwe = 1;
    params.bweId = 2;
    params.initSeq = 65500;  // the sequence numbers wrap during the run
    auto chain = std::make_unique<SendChain>(params, 1100, kBandwidth, true);
    chain->pacer.RegisterPacketOutputCallback(&output);

    // The first 29 frames at 30 frames per second, the process step every
    // millisecond, then until the queue is empty.
    for (size_t f = 0; f + 1 < frames.size(); ++f) {
        ASSERT_EQ(chain->InputFrame(frames[f], static_cast<uint32_t>(f * 3000)), 0);
        for (int ms = 0; ms < 33; ++ms) {
            chain->pacer.SendPacketProcess();
            clock.Advance(1);
        }
    }
    for (int ms = 0; ms < 20000 && output.sent.size() < chain->built.size(); ++ms) {
        chain->pacer.SendPacketProcess();
        clock.Advance(1);
    }
    ASSERT_EQ(output.sent.size(), chain->built.size());

    // Every packet left once, in order, with the send-time fields stamped:
    // element sequence 1, 2, ... and the running byte count.
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(params);
    uint64_t bytes = 0;
    for (size_t i = 0; i < output.sent.size(); ++i) {
        std::vector<uint8_t> copy = output.sent[i].bytes;
        vrtp::RTPHeader header{};
        vrtp::ResetRtpHeader(header);
        ASSERT_EQ(receiver.ParseRtpHeader(copy.data(), static_cast<uint32_t>(copy.size()), header), 0);
        bytes += copy.size();
        EXPECT_EQ(header.sequenceNumber, static_cast<uint16_t>(65501 + i));
        EXPECT_EQ(header.bweSeq, static_cast<uint16_t>(i + 1));
        EXPECT_EQ(header.bweCounter, static_cast<uint32_t>(bytes));
        EXPECT_EQ(header.bweSendTimeMs, static_cast<uint32_t>(output.sent[i].ms));
        EXPECT_EQ(output.sent[i].isRetrans, 0U);
        EXPECT_EQ(output.sent[i].id.streamId, kStreamId);
    }
    // Paced: no second carries more than the bandwidth allows, within two
    // packets (the budget counts whole 10 ms windows, so a window that began
    // just over a second ago is no longer counted while the packet in it is
    // still inside a sliding second), and the run took about as long as the
    // bytes need.
    for (size_t first = 0; first < output.sent.size(); ++first) {
        uint64_t window = 0;
        for (size_t i = first; i < output.sent.size() && output.sent[i].ms < output.sent[first].ms + 1000; ++i) {
            window += output.sent[i].bytes.size();
        }
        EXPECT_LE(window, kBandwidth * 1000 / 8 + 2 * 1150) << first;
    }
    const int64_t span = output.sent.back().ms - output.sent.front().ms;
    // (Unpaced, the 29 frames would leave within about 950 ms.)
    EXPECT_GE(span, static_cast<int64_t>((bytes - 3 * 1150) * 8 / kBandwidth));

    // The last frame waits in the queue while a NACK for three packets of
    // the latest group of pictures arrives: those go first, byte for byte
    // as before apart from the send-time fields.
    const size_t media = output.sent.size();
    const uint16_t last = SeqOf(output.sent.back().bytes);
    const std::vector<uint16_t> lost = {static_cast<uint16_t>(last - 5), static_cast<uint16_t>(last - 3),
                                        static_cast<uint16_t>(last - 1)};
    clock.Advance(200);
    ASSERT_EQ(chain->InputFrame(frames.back(), 29 * 3000), 0);
    const size_t lastFrame = chain->built.size() - media;
    ASSERT_EQ(chain->nack.ResendArqPacket(lost.data(), static_cast<uint32_t>(lost.size()), 0.0F, false, 0), 0);
    for (int ms = 0; ms < 2000 && output.sent.size() < media + lost.size() + lastFrame; ++ms) {
        chain->pacer.SendPacketProcess();
        clock.Advance(1);
    }
    ASSERT_EQ(output.sent.size(), media + lost.size() + lastFrame);
    for (size_t i = 0; i < lost.size(); ++i) {
        const SentPacket &resent = output.sent[media + i];
        EXPECT_EQ(resent.isRetrans, 1U);
        ASSERT_EQ(SeqOf(resent.bytes), lost[i]);
        const std::vector<uint8_t> &original = chain->built[lost[i]];
        ASSERT_EQ(resent.bytes.size(), original.size());
        // The element's send-time fields were stamped again; the rest is
        // the packet as built.
        const uint32_t element = 16 + (resent.bytes[16] >> 4 == 3 ? 4 : 0);
        for (size_t b = 0; b < original.size(); ++b) {
            if (b >= element + 2 && b < element + 12) {
                continue;
            }
            ASSERT_EQ(resent.bytes[b], original[b]) << "byte " << b << " of " << lost[i];
        }
    }
    EXPECT_EQ(output.sent[media + lost.size()].isRetrans, 0U);
    VrtpSendStatistic stat{};
    chain->nack.GetStreamNackStatistic(stat);
    EXPECT_EQ(stat.nackResent, 3U);
    vrtp::StreamSendPktStatistic packets{};
    vrtp::StreamSendFrameStatistic frameStat{};
    ASSERT_EQ(chain->pacer.GetStreamSendStatistics(0, packets, frameStat), 0);
    EXPECT_EQ(packets.outArq, 3U);
    EXPECT_EQ(packets.outMedia, static_cast<uint32_t>(chain->built.size()));
    EXPECT_EQ(frameStat.framesSent, 30U);
    EXPECT_EQ(frameStat.framesLayer23 + frameStat.framesLayer1 + frameStat.framesLayer0, 30U);

    chain.reset();
    TestLog::Install(VRTP_LOG_NONE);
}

}  // namespace
