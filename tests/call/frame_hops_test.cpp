// The hop-by-hop split of a call's picture delay (frame_hops.h) on times
// files written here: each picture's capture time from its RTP timestamp
// (also across the timestamp's wrap), its first and last packet sent, its
// last packet in, the decoder's start and end and its showing; pictures of
// the first seconds and those missing a stage are left out.
#include "frame_hops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One note: what, index, ms on the monotonic clock (written in ns).
std::string Note(const char *what, uint64_t index, double ms)
{
    return std::string(what) + " " + std::to_string(index) + " " +
           std::to_string(static_cast<unsigned long long>(ms * 1e6)) + "\n";
}

// The RTP timestamp of a capture at ms (90 kHz, wrapped to 32 bits).
uint32_t Stamp(double ms)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ms * 90.0));
}

struct Picture {
    double captureMs;
    double firstSent, lastSent, lastIn, decode, decoded, shown;  // ms after the capture
};

void Write(const Picture &p, std::string &sender, std::string &receiver)
{
    const uint32_t ts = Stamp(p.captureMs);
    sender += Note("capture", 7, p.captureMs);  // the camera's own note, by picture number
    sender += Note("sent", ts, p.captureMs + p.firstSent);
    sender += Note("sent", ts, p.captureMs + (p.firstSent + p.lastSent) / 2);
    sender += Note("sent", ts, p.captureMs + p.lastSent);
    receiver += Note("arrived", ts, p.captureMs + p.lastIn - 5);
    receiver += Note("arrived", ts, p.captureMs + p.lastIn);
    receiver += Note("decode", ts, p.captureMs + p.decode);
    receiver += Note("decoded", ts, p.captureMs + p.decoded);
    receiver += Note("shown", ts, p.captureMs + p.shown);
    receiver += Note("render_1", 3, p.captureMs + p.shown);
}

TEST(FrameHops, SplitsEachPictureByItsStages)
{
    std::string sender;
    std::string receiver;
    // The first picture is inside the skipped seconds; the others are two
    // alike and one slower in every hop.
    Write({1000, 90, 95, 190, 200, 210, 215}, sender, receiver);
    Write({7000, 10, 30, 80, 150, 153, 154}, sender, receiver);
    Write({7066, 10, 30, 80, 150, 153, 154}, sender, receiver);
    Write({7133, 20, 70, 170, 300, 310, 312}, sender, receiver);
    // A picture the receiver never showed counts nowhere.
    const uint32_t lost = Stamp(7200);
    sender += Note("sent", lost, 7210);
    receiver += Note("arrived", lost, 7290);
    const video_call::FrameHops h = video_call::ParseFrameHops(sender, receiver, 5000);
    ASSERT_EQ(h.pictures, 3U);
    EXPECT_NEAR(h.toSend.p50Ms, 10, 0.1);
    EXPECT_NEAR(h.toSend.p95Ms, 20, 0.1);
    EXPECT_NEAR(h.pacer.p50Ms, 20, 0.1);
    EXPECT_NEAR(h.pacer.p95Ms, 50, 0.1);
    EXPECT_NEAR(h.link.p50Ms, 50, 0.1);
    EXPECT_NEAR(h.link.p95Ms, 100, 0.1);
    EXPECT_NEAR(h.buffer.p50Ms, 70, 0.1);
    EXPECT_NEAR(h.buffer.p95Ms, 130, 0.1);
    EXPECT_NEAR(h.decode.p50Ms, 3, 0.1);
    EXPECT_NEAR(h.decode.p95Ms, 10, 0.1);
    EXPECT_NEAR(h.render.p50Ms, 1, 0.1);
    EXPECT_NEAR(h.render.p95Ms, 2, 0.1);
    EXPECT_NEAR(h.total.p50Ms, 154, 0.1);
    EXPECT_NEAR(h.total.p95Ms, 312, 0.1);
    const std::string line = video_call::FormatFrameHops(h);
    EXPECT_NE(line.find("over 3 pictures"), std::string::npos) << line;
    EXPECT_NE(line.find("receive buffer 70/130"), std::string::npos) << line;
}

TEST(FrameHops, CaptureTimeSurvivesTheTimestampWrap)
{
    // 2^32 ticks of 90 kHz are about 13.25 hours: a machine up longer than
    // that stamps pictures with wrapped timestamps.
    const double wrapMs = 4294967296.0 / 90.0;
    std::string sender;
    std::string receiver;
    Write({wrapMs - 20000, 5, 10, 40, 60, 62, 63}, sender, receiver);
    Write({wrapMs - 3, 5, 10, 40, 60, 62, 63}, sender, receiver);  // sent after the wrap
    Write({wrapMs + 10000, 5, 10, 40, 60, 62, 63}, sender, receiver);
    const video_call::FrameHops h = video_call::ParseFrameHops(sender, receiver, 5000);
    ASSERT_EQ(h.pictures, 2U);
    EXPECT_NEAR(h.toSend.p95Ms, 5, 0.1);
    EXPECT_NEAR(h.total.p50Ms, 63, 0.1);
    EXPECT_NEAR(h.total.p95Ms, 63, 0.1);
}

TEST(FrameHops, MissingFilesGiveNoPictures)
{
    const video_call::FrameHops h = video_call::ReadFrameHops("/nonexistent/a.times", "/nonexistent/b.times", 0);
    EXPECT_EQ(h.pictures, 0U);
}

}  // namespace
