// Decodability of complete frames after what went out: the H.264
// frame_num chain with its long-gap rule and the numbering of
// non-reference frames, the H.265 prediction patterns and
// the circular frame-number distance.
#include <gtest/gtest.h>

#include "video_engine/netate/netate_frame_continuity.h"

namespace {

using namespace vme_v_netate;

TEST(NetateContinuity, CircularFrameDistance)
{
    struct Case {
        uint32_t a, b, m;
        int32_t d;
    } cases[] = {
        {2, 65534, 65536, 4},  {65534, 2, 65536, -4}, {2, 65534, 0, 4},  // 0: no SPS, wrap at 65536
        {5, 3, 256, 2},        {3, 5, 256, -2},       {1, 250, 256, 7}, {250, 1, 256, -7},
        {204, 0, 256, 204},    {205, 0, 256, -51},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NetATE_CircFrameDiff(c.a, c.b, c.m), c.d) << c.a << " " << c.b << " " << c.m;
    }
}

class H264Continuity : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetATE_ContinuityReset(&state);
        state.log2MaxFrameNum = 4;  // mask 15
        state.lastOutSeqNum = 100;
        state.lastFrameNum = 5;
        state.lastOutTimeStamp = 90000;
    }

    NetATEFrameSpan Frame(int32_t type, uint16_t first, uint32_t count, int32_t frameNum, uint32_t ts) const
    {
        NetATEFrameSpan f = {};
        f.frameType = type;
        f.hasSliceInfo = 1;
        f.firstSeq = first;
        f.span = static_cast<uint16_t>(count - 1);
        f.count = count;
        f.frameNum = frameNum;
        f.timeStamp = ts;
        return f;
    }

    NetATEContinuityState state;
};

TEST_F(H264Continuity, SuccessorAcrossASkippedFrame)
{
    struct Case {
        const char *what;
        uint16_t first;
        int32_t frameNum;
        uint32_t ts;
        int32_t expected;
    } cases[] = {
        {"next frame, no gap", 101, 6, 93000, 1},
        {"successor after a skipped frame's packets", 110, 6, 96000, 1},
        {"distance of mask + 1 = 16, long after", 116, 6, 90000 + 45090, 1},
        {"distance 17, 45089 ticks", 117, 6, 90000 + 45089, 1},
        {"distance 17, 45090 ticks", 117, 6, 90000 + 45090, 0},
        {"not a successor, continuous sequence", 101, 8, 93000, 1},
        {"not a successor, sequence gap", 105, 8, 93000, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(6, c.first, 3, c.frameNum, c.ts), 0), c.expected)
            << c.what;
    }
    // Wrap: frame_num 0 follows the mask, also through the step.
    state.lastFrameNum = 15;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(6, 130, 2, 0, 93000), 0), 1);
    state.lastFrameNum = 13;
    NetATEFrameSpan stepped = Frame(6, 130, 2, 0, 93000);
    stepped.step = 2;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, stepped, 0), 1);
    stepped.step = 0;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, stepped, 0), 0);
}

TEST_F(H264Continuity, KeyNonReferenceAndMissingFacts)
{
    // A key frame with slice facts is always decodable.
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(3, 500, 4, 0, 93000), 0), 1);
    // Missing packets or no slice facts: the stand-alone verdict.
    NetATEFrameSpan holed = Frame(6, 101, 3, 6, 93000);
    holed.span = 5;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, holed, 0), 0);
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, holed, 1), 1);
    NetATEFrameSpan noFacts = Frame(6, 101, 3, -1, 93000);
    noFacts.hasSliceInfo = 0;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, noFacts, 0), 1);  // contiguous, frame numbers known to decoder
    noFacts.firstSeq = 103;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, noFacts, 0), 0);
    // Without the decoder's frame-number size only key frames pass.
    state.log2MaxFrameNum = 0;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(6, 101, 3, 6, 93000), 0), 0);
    noFacts.firstSeq = 101;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, noFacts, 0), 0);
}

// A non-reference frame carries the number of the last reference frame + 1
// (modulo MaxFrameNum, here 16), shared by a run of non-reference frames;
// one that does not follow the last output frame so (a reference frame in
// between was lost) is not decodable once something went out.
TEST_F(H264Continuity, NonReferenceFrameNumbering)
{
    struct Case {
        const char *what;
        int32_t lastType;
        int32_t lastNum;
        int32_t frameNum;
        uint16_t first;
        uint32_t ts;
        int32_t expected;
    } cases[] = {
        {"after a reference frame: its number + 1", 6, 5, 6, 101, 93000, 1},
        {"after a reference frame: its own number", 6, 5, 5, 101, 93000, 0},
        {"after a key frame", 3, 0, 1, 101, 93000, 1},
        {"after a long-term reference frame", 7, 5, 6, 101, 93000, 1},
        {"after a non-reference frame: the same number", 4, 6, 6, 101, 93000, 1},
        {"after a non-reference frame: a reference frame lost", 4, 6, 7, 104, 96000, 0},
        {"reference frame 6 lost", 6, 5, 7, 104, 96000, 0},
        {"two reference frames lost", 6, 5, 8, 107, 99000, 0},
        {"wrap: after reference frame 15 comes 0", 6, 15, 0, 101, 93000, 1},
        {"wrap: after reference frame 15, 15", 6, 15, 15, 101, 93000, 0},
        {"wrap: after non-reference frame 0, 0", 4, 0, 0, 101, 93000, 1},
        {"last type unknown: the same number", 0, 5, 5, 101, 93000, 1},
        {"last type unknown: the next number", 0, 5, 6, 101, 93000, 1},
        {"last type unknown: two ahead", 0, 5, 7, 101, 93000, 0},
        {"unknown frame number", 6, 5, -1, 101, 93000, 0},
        // Following in number: the sequence distance from the last output
        // (at most 2 x mask + 2 = 32) or the timestamp decides.
        {"distance 20, long after", 6, 5, 6, 120, 90000 + 50000, 1},
        {"distance 40, long after", 6, 5, 6, 140, 90000 + 50000, 0},
        {"distance 40, soon after", 6, 5, 6, 140, 90000 + 1000, 1},
    };
    for (const Case &c : cases) {
        state.lastFrameType = c.lastType;
        state.lastFrameNum = c.lastNum;
        EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(4, c.first, 2, c.frameNum, c.ts), 0), c.expected)
            << c.what;
    }
    // Nothing went out yet: any numbered non-reference frame near the
    // start of the sequence space passes.
    NetATE_ContinuityReset(&state);
    state.log2MaxFrameNum = 4;
    state.lastOutTimeStamp = 90000;
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(4, 10, 2, 9, 93000), 0), 1);
    EXPECT_EQ(IsH264ContinueAndCompleteFrame(state, Frame(4, 40, 2, 9, 90000 + 50000), 0), 0);
}

TEST(H265Continuity, PredictionPatterns)
{
    NetATEContinuityState state;
    NetATE_ContinuityReset(&state);
    state.lastOutSeqNum = 10;
    state.h265MaxFrameNum = 256;
    struct Case {
        int32_t mode;
        int32_t lastType;
        int32_t keyFailed;
        int32_t type;
        int32_t lastNum;
        int32_t num;
        uint16_t first;  // 11 continues the sequence
        int32_t expected;
    } cases[] = {
        {0, 6, 0, 6, 255, 0, 20, 1},   // wraps at MaxFrameNum
        {0, 6, 0, 6, 4, 6, 20, 0},     // skipped one, sequence broken
        {0, 6, 0, 6, 4, 6, 11, 1},     // skipped one, sequence continuous
        {1, 6, 0, 4, 4, 5, 20, 1},     {1, 4, 0, 4, 4, 5, 20, 0},  {1, 6, 0, 6, 4, 6, 20, 1},
        {1, 6, 0, 6, 4, 7, 20, 0},     {2, 3, 0, 6, 4, 7, 20, 1},  {2, 4, 0, 6, 4, 7, 20, 0},
        {2, 6, 0, 4, 4, 6, 20, 1},     {2, 4, 0, 4, 4, 5, 20, 1},  {2, 4, 0, 4, 4, 6, 20, 0},
        {2, 6, 1, 6, 4, 5, 11, 0},     // after a failed key frame
        {2, 6, 0, 6, -1, 5, 11, 0},    // unknown last frame number
        {3, 6, 0, 6, 4, 5, 11, 0},     // unknown mode
        {2, 6, 1, 3, 4, 0, 20, 1},     // key frames always pass
    };
    for (const Case &c : cases) {
        state.h265Mode = c.mode;
        state.lastFrameType = c.lastType;
        state.keyFrameFailed = c.keyFailed;
        state.lastFrameNum = c.lastNum;
        NetATEFrameSpan f = {};
        f.frameType = c.type;
        f.hasSliceInfo = 1;
        f.firstSeq = c.first;
        f.span = 1;
        f.count = 2;
        f.frameNum = c.num;
        EXPECT_EQ(IsH265ContinueAndCompleteFrame(state, f), c.expected)
            << "mode " << c.mode << " last " << c.lastType << "/" << c.lastNum << " frame " << c.type << "/"
            << c.num;
    }
    // Not contiguous: never; no slice facts: the sequence decides.
    NetATEFrameSpan f = {};
    f.frameType = 3;
    f.hasSliceInfo = 1;
    f.firstSeq = 11;
    f.span = 3;
    f.count = 2;
    EXPECT_EQ(IsH265ContinueAndCompleteFrame(state, f), 0);
    f.span = 1;
    f.hasSliceInfo = 0;
    f.frameType = 6;
    EXPECT_EQ(IsH265ContinueAndCompleteFrame(state, f), 1);
    f.firstSeq = 12;
    EXPECT_EQ(IsH265ContinueAndCompleteFrame(state, f), 0);
}

}  // namespace
