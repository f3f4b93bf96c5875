// Frame reference tracking: the decision table over scripted POCs, the
// timestamp path, and whole x264/x265 streams through the real parsers on
// the receive side (frames lost and key frames recovering) and the send side.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codec_fixture.h"
#include "scratch_dir.h"
#include "vrtp/frame/frame_ref.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp_test_log.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using vrtp_test::TestLog;

// A tracker whose POCs come from a script keyed by timestamp.
struct ScriptedPoc {
    // Zero means success. With any other value the POCs are ignored and the caller's variables
    // stay as they were.
    int32_t ret;
    int32_t selfPoc;
    int32_t refPoc;
};

// Replaces only the parsing, so the decisions under test are those of the base class, and a
// scenario can use POC sequences that an encoder wouldn't produce on demand.
class ScriptedFrameRef : public vrtp::FrameRefBase {
public:
    std::map<uint32_t, ScriptedPoc> script;
    uint8_t AnalysisLayerId(const uint8_t *, uint32_t) override { return 0; }
    int32_t AnalysisPoc(const vrtp::RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc) override
    {
        // A timestamp without an entry makes at() throw, so a forgotten script line fails the test
        // instead of passing as POC 0.
        const ScriptedPoc &p = script.at(info.timestamp);
        if (p.ret == 0) {
            selfPoc = p.selfPoc;
            refPoc = p.refPoc;
        }
        return p.ret;
    }
};

struct Step {
    uint32_t ts;
    bool key;
    bool complete;
    // Selects the limit on the POC difference: values above 0 allow a wider one than 0 does.
    uint32_t nri;
    ScriptedPoc poc;
    bool expected;
};

// The six reference counters of vrtp::StreamRecvFrameStatistic.
struct RefCounters {
    // In each scenario this equals the sum of the five counters after it, so a refusal is expected
    // under exactly one cause.
    uint32_t refErrorTotal;
    uint32_t refInvalidPoc;
    uint32_t refLostKeyFrame;
    uint32_t refLargeDiff;
    uint32_t refMissing;
    uint32_t refAnalysisFailed;
};

struct Scenario {
    std::string name;
    std::vector<Step> steps;
    RefCounters counters;  // total, invalid, lost key, large diff, missing, failed
    std::string line;                         // logged exactly once when not empty
    // The step expected at the end, taken from the difference between a frame and its reference.
    // It is 0 where no such pair was ever read: after an invalid POC or a failed analysis.
    uint32_t pocStep;
};

constexpr ScriptedPoc kKey{0, 0, 0};

// A frame is accepted when it is complete, its reference is listed as decodable and the POC
// difference is within the limit. The limit is 4 * step for nri above 0 and min(2 * step, 4) for
// nri 0. With step 2 these are 8 and 4: with nri 1 a difference of 8 passes and 10 fails, and with
// nri 0 a difference of 4 passes and 6 fails.
std::vector<Scenario> Scenarios()
{
    // Refusals are tied to timestamps. Asking again about a refused frame doesn't count it twice,
    // but POC 2 coming back under timestamp 9 after timestamp 1 had it means that a key frame was
    // missed. Incomplete frames, and frames whose reference is listed but not decodable yet, are
    // refused without being counted, as they may still become decodable later.
    return {
        {"chain_0_2_4",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {0, 2, 0}, true}, {2, false, true, 0, {0, 4, 2}, true}},
         {0, 0, 0, 0, 0, 0},
         "",
         2},
        {"incomplete_key_blocks_chain",
         {{0, true, false, 0, kKey, false}, {1, false, true, 0, {0, 2, 0}, false}},
         {0, 0, 0, 0, 0, 0},
         "",
         2},
        {"reference_never_seen_counted_once",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {0, 4, 2}, false}, {1, false, true, 0, {0, 4, 2}, false}},
         {1, 0, 0, 0, 1, 0},
         "refed not exist, refPoc 2, ts 1, selfPoc 4",
         2},
        {"large_difference_with_step_2",
         {{0, true, true, 0, kKey, true},
          {1, false, true, 0, {0, 2, 0}, true},
          {2, false, true, 1, {0, 10, 2}, true},    // 8 = 4 * step, layer above 0
          {3, false, true, 1, {0, 20, 10}, false},  // 10 > 8
          {4, false, true, 0, {0, 14, 10}, true}},  // 4, not above min(4, 4)
         {1, 0, 0, 1, 0, 0},
         "Large diff, self 20, refed 10, ts 3, nri 1 diff 2",
         2},
        {"layer_zero_limited_to_min_of_twice_step_and_4",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {0, 2, 0}, true}, {2, false, true, 0, {0, 8, 2}, false}},
         {1, 0, 0, 1, 0, 0},
         "Large diff, self 8, refed 2, ts 2, nri 0 diff 2",
         2},
        {"poc_restart_unseen_is_lost_key",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {0, 2, 0}, true}, {9, false, true, 0, {0, 2, 0}, false}},
         {1, 0, 1, 0, 0, 0},
         "There may be lost key frame, ts 9",
         2},
        {"negative_poc_is_invalid",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {0, -1, 0}, false}, {1, false, true, 0, {0, -1, 0}, false}},
         {1, 1, 0, 0, 0, 0},
         "invalid poc: selfPoc -1, refedPoc 0, ts 1",
         0},
        {"parser_error_is_analysis_failed",
         {{0, true, true, 0, kKey, true}, {1, false, true, 0, {static_cast<int32_t>(0xf020400f), 0, 0}, false}},
         {1, 0, 0, 0, 0, 1},
         "analysis failed, ret 0xf020400f, ts 1",
         0},
        {"key_failure_is_refused_and_not_counted",
         {{0, true, true, 0, {static_cast<int32_t>(0xf0204008), 0, 0}, false}},
         {0, 0, 0, 0, 0, 0},
         "key analysis failed, ret 0xf0204008, ts 0",
         0},
        {"incomplete_then_complete",
         {{0, true, true, 0, kKey, true},
          {1, false, false, 0, {0, 2, 0}, false},
          {2, false, true, 0, {0, 4, 2}, false},  // its reference is not decodable yet
          {1, false, false, 0, {0, 2, 0}, false},
          {1, false, true, 0, {0, 2, 0}, true},
          {2, false, true, 0, {0, 4, 2}, true},
          {2, false, true, 0, {0, 4, 2}, true}},
         {0, 0, 0, 0, 0, 0},
         "",
         2},
        {"key_frame_restarts_list_and_errors",
         {{0, true, true, 0, kKey, true},
          {1, false, true, 0, {0, 4, 2}, false},
          {2, true, true, 0, kKey, true},
          {3, false, true, 0, {0, 2, 0}, true}},
         {1, 0, 0, 0, 1, 0},
         "refed not exist, refPoc 2, ts 1, selfPoc 4",
         2},
    };
}

class FrameRefScenarioTest : public ::testing::TestWithParam<Scenario> {
protected:
    // Debug level, because the expected lines aren't all errors. Switching the log off in TearDown
    // holds even if the test body stops early.
    void SetUp() override { TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }
};

TEST_P(FrameRefScenarioTest, DecisionsCountersAndLines)
{
    const Scenario &s = GetParam();
    ScriptedFrameRef ref;
    // The whole script is loaded before the first step. Steps that repeat a timestamp share one
    // entry and the last one wins, so they have to carry the same POCs.
    for (const Step &step : s.steps) {
        ref.script[step.ts] = step.poc;
    }
    size_t i = 0;
    for (const Step &step : s.steps) {
        // The overrides never look at these bytes, so one small slice serves for key frames and P
        // frames alike.
        const uint8_t bytes[] = {0, 0, 0, 1, 0x41, 0x9a};
        const vrtp::RefFrameInfo info{bytes, sizeof(bytes), step.ts, 0, step.complete, step.key, step.nri};
        EXPECT_EQ(ref.RefedFrameExist(info), step.expected) << "step " << i;
        ++i;
    }
    vrtp::StreamRecvFrameStatistic stat{};
    ref.GetStreamRefFrameStatisitc(stat);
    // Compares all six counters at once, so an error counted under the wrong cause fails even when
    // the total is right.
    EXPECT_EQ(std::tie(stat.refErrorTotal, stat.refInvalidPoc, stat.refLostKeyFrame, stat.refLargeDiff, stat.refMissing,
                       stat.refAnalysisFailed),
              std::tie(s.counters.refErrorTotal, s.counters.refInvalidPoc, s.counters.refLostKeyFrame,
                       s.counters.refLargeDiff, s.counters.refMissing, s.counters.refAnalysisFailed));
    if (!s.line.empty()) {
        // Exactly one match, though some scenarios ask about the refused frame twice: the line is
        // bound to the counting and not to the call.
        EXPECT_EQ(TestLog::Get().Count(s.line), 1U) << s.line;
    }
    EXPECT_EQ(ref.PocStep(), s.pocStep);

    // Reset zeroes the counters and keeps the step.
    ref.Reset();
    // The same struct is filled again while it still holds the scenario's totals, so zeros here
    // also show that the call overwrites and doesn't add.
    ref.GetStreamRefFrameStatisitc(stat);
    EXPECT_EQ(stat.refErrorTotal + stat.refMissing + stat.refLargeDiff, 0U);
    EXPECT_EQ(ref.PocStep(), s.pocStep);
    EXPECT_TRUE(ref.PocList().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, FrameRefScenarioTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });

TEST(FrameRefTimestampTest, ConfirmsFromCompleteReferencesOnly)
{
    TestLog::Install(VRTP_LOG_DEBUG);
    // The script stays empty and the frames carry no data: this path decides from timestamps
    // alone, and any call to AnalysisPoc would throw.
    ScriptedFrameRef ref;
    struct TsStep {
        uint32_t ts;
        uint32_t refTs;
        bool key;
        bool complete;
        bool expected;
    };
    // A frame is confirmed if it is complete and is either a key frame or refers to one confirmed
    // since the last key frame. Refusal spreads: 500 is refused, so 800, which refers to it, is
    // too. Frame 1000 refers to 700, which had been confirmed, but key frame 900 cleared the list.
    const TsStep steps[] = {
        {100, 0, false, true, false},    // nothing known yet
        {200, 0, true, false, false},    // incomplete key frame
        {300, 0, true, true, true},      // key frame
        {400, 300, false, true, true},   // refers to the key frame
        {500, 450, false, true, false},  // 450 never complete
        {600, 400, false, false, false}, // itself incomplete
        {700, 400, false, true, true},
        {800, 500, false, true, false},  // 500 was refused
        {900, 0, true, true, true},      // new key frame forgets the rest
        {1000, 700, false, true, false},
    };
    for (const TsStep &s : steps) {
        const vrtp::RefFrameInfo info{nullptr, 0, s.ts, s.refTs, s.complete, s.key, 0};
        EXPECT_EQ(ref.RefedFrameComplete(info), s.expected) << "ts " << s.ts;
    }
    // Frames refused for an incomplete reference are what loss gives: the
    // first is an information line, the next (500, then 800) are paced out.
    EXPECT_EQ(TestLog::Get().Count("Info "), TestLog::Get().Lines().size());
    EXPECT_EQ(TestLog::Get().Count("The ref(0) of frame(100) is not complete."), 1U);
    // The shorter text also matches the line checked just above, so a count of 1 shows that the
    // later refusals wrote nothing.
    EXPECT_EQ(TestLog::Get().Count("is not complete."), 1U);
    EXPECT_EQ(TestLog::Get().Count("New key frame 900"), 1U);
    TestLog::Install(VRTP_LOG_NONE);
}

// A lossy stream refuses frame after frame for a lost reference: each kind
// of refusal is logged at information level, the 1st, 51st and 101st of
// 120, while the counters count all.
TEST(FrameRefLossLines, ArePacedInformation)
{
    TestLog::Install(VRTP_LOG_DEBUG);
    ScriptedFrameRef ref;
    ref.script[0] = ScriptedPoc{0, 0, 0};
    // The stream needs an accepted key frame first, so that each refusal below comes from the
    // analysis error and not from a missing start.
    ASSERT_TRUE(ref.RefedFrameExist(vrtp::RefFrameInfo{nullptr, 0, 0, 0, true, true, 0}));
    // Drops what the key frame logged, leaving only the lines of the refusals to be counted.
    TestLog::Get().Clear();
    // Each round uses a new timestamp, because the same one asked again would be counted only
    // once.
    for (uint32_t ts = 1; ts <= 120; ++ts) {
        ref.script[ts] = ScriptedPoc{static_cast<int32_t>(0xf020400f), 0, 0};
        EXPECT_FALSE(ref.RefedFrameExist(vrtp::RefFrameInfo{nullptr, 0, ts, 0, true, false, 0}));
    }
    vrtp::StreamRecvFrameStatistic stat{};
    ref.GetStreamRefFrameStatisitc(stat);
    EXPECT_EQ(stat.refAnalysisFailed, 120U);
    EXPECT_EQ(TestLog::Get().Count("analysis failed, ret 0xf020400f"), 3U);
    EXPECT_EQ(TestLog::Get().Count("Info "), TestLog::Get().Lines().size()) << "information lines only";
    // The match is by substring, so a search for ts 1 would also find ts 101. The texts for 51 and
    // 101 each fit a single line out of the 120.
    EXPECT_EQ(TestLog::Get().Count("0xf020400f, ts 51"), 1U);
    EXPECT_EQ(TestLog::Get().Count("0xf020400f, ts 101"), 1U);
    TestLog::Install(VRTP_LOG_NONE);
}

TEST(FrameRefStartCodeTest, OffsetsOfEveryStartCode)
{
    // leading is the length of a start code at offset 0, or -1 if there is none. all lists the
    // offsets that the scan finds, each at the first zero of its code.
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t leading;
        std::vector<uint32_t> all;
    };
    // The scan reports an offset only while it is below size - 4. In the first case, of 10 bytes,
    // offset 5 is below 6 and is found; in the last, also of 10 bytes, the code at offset 6 is
    // not. FindNalStartOffset has no such margin and recognises a code that fills the whole
    // buffer.
    const Case cases[] = {
        {{0, 0, 0, 1, 0x67, 0, 0, 1, 0x68, 0xaa}, 4, {0, 5}},
        {{0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x41, 0x9a}, 3, {0, 5}},
        {{0, 0, 1}, 3, {}},                    // too short for the scan
        {{0, 0, 0, 1}, 4, {}},                 // start code in the last four bytes
        {{0x11, 0, 0, 1, 0x41, 0x9a, 0x1}, -1, {1}},
        {{0, 0}, -1, {}},
        {{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68}, 4, {0}},  // the last one sits in the final four bytes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vrtp::FrameRefBase::FindNalStartOffset(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
                  c.leading);
        EXPECT_EQ(vrtp::FindAllNalStartCodes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.all);
    }
    // A null pointer is refused even when the length claims data.
    EXPECT_EQ(vrtp::FrameRefBase::FindNalStartOffset(nullptr, 8), -1);
}

TEST(FrameRefCreateTest, TrackersByCodecAndEncryption)
{
    TestLog::Install(VRTP_LOG_DEBUG);
    EXPECT_NE(dynamic_cast<vrtp::AvcFrameRef *>(vrtp::FrameRefBase::Create(false, VRTP_CODEC_H264).get()), nullptr);
    EXPECT_NE(dynamic_cast<vrtp::HevcFrameRef *>(vrtp::FrameRefBase::Create(false, VRTP_CODEC_H265).get()), nullptr);
    // A value that is neither codec gives a null tracker, so callers have to check the result
    // before using it.
    EXPECT_EQ(vrtp::FrameRefBase::Create(false, static_cast<VrtpCodecType>(3)), nullptr);
    // Encryption takes precedence over the codec: with H.264 given, the tracker is still the
    // encrypted one and not an AvcFrameRef.
    std::unique_ptr<vrtp::FrameRefBase> e2ee = vrtp::FrameRefBase::Create(true, VRTP_CODEC_H264);
    ASSERT_NE(dynamic_cast<vrtp::EncryptFrameRef *>(e2ee.get()), nullptr);
    EXPECT_TRUE(TestLog::Get().Contains("enableE2EE: 1, type: 1"));

    const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    const vrtp::RefFrameInfo info{bytes, sizeof(bytes), 1, 0, true, true, 0};
    // Even a complete key frame is refused here, as the POC path needs readable slice headers.
    // Encrypted frames have to be judged by the timestamp path instead.
    EXPECT_FALSE(e2ee->RefedFrameExist(info));
    EXPECT_EQ(e2ee->AnalysisLayerId(bytes, sizeof(bytes)), 0);
    // One line for each of the two calls above, so neither refusal is silent.
    EXPECT_EQ(TestLog::Get().Count("It's not supported for encrypted data."), 2U);
    TestLog::Install(VRTP_LOG_NONE);
}

// ---- Whole streams through the real parsers ----

struct StreamCase {
    std::string name;
    VideoCodec codec;
    // With 1, each P frame refers to the frame just before it; with 3, the reference may be an
    // older one.
    int refs;
    // Longest distance between key frames. It has to stay well below the 24 frames of a stream, or
    // the recovery tests would find no second key frame.
    int keyint;
};

// Looks at all units, because parameter sets or an SEI may stand in front of the slice. Type 5
// marks an IDR in H.264, types 19 and 20 in H.265.
bool IsKeyUnit(VideoCodec codec, const std::vector<uint8_t> &au)
{
    for (const uint32_t start : vrtp::FindAllNalStartCodes(au.data(), static_cast<uint32_t>(au.size()))) {
        // The reported offset is that of the first zero. If the third byte is 1 the code is three
        // bytes long, otherwise four: a code at offset 5 puts the header at 8 or 9. The scan
        // leaves out codes in the last four bytes, so the header index stays inside the unit.
        const uint32_t header = start + (au[start + 2] == 1 ? 3 : 4);
        if (codec == VideoCodec::H264 ? (au[header] & 0x1f) == 5 : ((au[header] >> 1) & 0x3f) == 19 ||
                                                                        ((au[header] >> 1) & 0x3f) == 20) {
            return true;
        }
    }
    return false;
}

class FrameRefStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override
    {
        const StreamCase &c = GetParam();
        EncodeSettings s{c.name, c.codec, c.refs, 1, false, c.keyint, 176, 144, 24, ":weightp=0",
                         // The send side reads the first 1500 bytes of a frame: x265's
                         // informational SEI alone would fill them.
                         ":info=0"};
        const std::vector<uint8_t> stream = dodada_fixture::MakeStream(m_dir.Path(), s);
        ASSERT_FALSE(stream.empty());
        m_frames = dodada_fixture::SplitAccessUnits(stream, c.codec);
        ASSERT_EQ(m_frames.size(), 24U);
        for (const auto &au : m_frames) {
            // Filled in step with m_frames, so one index serves both vectors.
            m_key.push_back(IsKeyUnit(c.codec, au));
        }
        // The tests take frame 0 as the start of the chain; without a key frame there every
        // expectation would shift.
        ASSERT_TRUE(m_key[0]);
    }
    // x264 counts POCs in steps of 2, x265 in steps of 1.
    uint32_t PocStep() const { return GetParam().codec == VideoCodec::H264 ? 2U : 1U; }
    VrtpCodecType Codec() const { return GetParam().codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265; }
    // The result points into m_frames and is valid only as long as the fixture leaves them alone.
    // Frames are presented as complete, with nri 0, the stricter of the two difference limits.
    vrtp::RefFrameInfo Info(size_t i) const
    {
        return vrtp::RefFrameInfo{m_frames[i].data(), static_cast<uint32_t>(m_frames[i].size()),
                                  static_cast<uint32_t>(3000 * (i + 1)), 0, true, m_key[i], 0};
    }

    dodada_scratch::ScratchDir m_dir{"frameref"};
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<bool> m_key;
};

TEST_P(FrameRefStreamTest, EveryFrameOfAnIntactStreamIsDecodable)
{
    std::unique_ptr<vrtp::FrameRefBase> ref = vrtp::FrameRefBase::Create(false, Codec());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        EXPECT_TRUE(ref->RefedFrameExist(Info(i))) << "frame " << i;
        if (m_key[i]) {
            // A key frame restarts the list, so it must be the only entry, with POC 0 and already
            // decodable for the frames that follow.
            ASSERT_EQ(ref->PocList().size(), 1U);
            EXPECT_EQ(ref->PocList().front().selfPoc, 0);
            EXPECT_TRUE(ref->PocList().front().decodable);
        }
    }
    EXPECT_EQ(ref->PocStep(), PocStep());
    vrtp::StreamRecvFrameStatistic stat{};
    ref->GetStreamRefFrameStatisitc(stat);
    EXPECT_EQ(stat.refErrorTotal, 0U);
}

TEST_P(FrameRefStreamTest, ALostFrameHoldsItsDependantsUntilTheNextKeyFrame)
{
    TestLog::Install(VRTP_LOG_ERROR);
    std::unique_ptr<vrtp::FrameRefBase> ref = vrtp::FrameRefBase::Create(false, Codec());
    // Lies between the first key frame and the next, with intact frames on both sides of the gap.
    const size_t lost = 3;
    bool keySeen = false;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (i == lost) {
            continue;
        }
        // Updated before the expectation is formed, since the key frame that ends the gap must
        // itself be accepted.
        keySeen = keySeen || (i > lost && m_key[i]);
        const bool expected = i < lost || keySeen;
        EXPECT_EQ(ref->RefedFrameExist(Info(i)), expected) << "frame " << i;
        if (i == lost + 1) {
            // Asked again: still refused, counted once.
            EXPECT_FALSE(ref->RefedFrameExist(Info(i)));
        }
    }
    // Guards against a stream with no second key frame, on which the loop would pass without
    // testing any recovery.
    ASSERT_TRUE(keySeen);
    vrtp::StreamRecvFrameStatistic stat{};
    ref->GetStreamRefFrameStatisitc(stat);
    // Only a lower bound: a frame whose reference is missing from the list is counted, but one
    // whose reference is listed and not decodable is refused without being counted, so the total
    // depends on the references the encoder chose.
    EXPECT_GE(stat.refErrorTotal, 1U);
    TestLog::Install(VRTP_LOG_NONE);
}

TEST_P(FrameRefStreamTest, SendSideAnalysisFollowsTheStream)
{
    TestLog::Install(VRTP_LOG_ERROR);
    std::unique_ptr<VrtpFrameAnalysis> analysis(VrtpFrameAnalysis::Create(Codec()));
    // Timestamps of the frames sent since the last key frame, by POC. It is cleared at each key
    // frame because POCs start again at 0 there and old entries would give wrong matches.
    std::map<int32_t, uint32_t> tsOfPoc;
    int32_t expectedPoc = 0;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        std::vector<uint8_t> copy = m_frames[i];
        VrtpFrameInfo frame{};
        frame.data = copy.data();
        frame.length = static_cast<uint32_t>(copy.size());
        frame.timestamp = static_cast<uint32_t>(3000 * (i + 1));
        frame.frameType = m_key[i] ? 1 : 3;
        // Preset values instead of zeros keep a POC that the analysis leaves unwritten from
        // passing as the 0 of a key frame.
        VrtpFrameAnalysisResult result{-1, -1, 0, 9};
        ASSERT_EQ(analysis->Analysis(frame, result), 0) << "frame " << i << " " << ::testing::PrintToString(TestLog::Get().Lines());
        if (m_key[i]) {
            tsOfPoc.clear();
            expectedPoc = 0;
            EXPECT_EQ(result.refTs, frame.timestamp);
        } else {
            // The reference has to be a frame already sent since the last key frame. This must
            // stop the test before the lookup below, where operator[] would insert a timestamp of
            // 0 for an unknown POC.
            ASSERT_EQ(tsOfPoc.count(result.refPoc), 1U) << "frame " << i;
            EXPECT_EQ(result.refTs, tsOfPoc[result.refPoc]);
            if (GetParam().refs == 1) {
                EXPECT_EQ(result.refTs, frame.timestamp - 3000);
                EXPECT_EQ(result.selfPoc - result.refPoc, static_cast<int32_t>(PocStep()));
            }
        }
        EXPECT_EQ(result.selfPoc, expectedPoc) << "frame " << i;
        // The frame begins with a start code, and its third byte tells whether the code is three
        // or four bytes long, which is where the unit header lies.
        const uint32_t header = frame.data[2] == 1 ? 3 : 4;
        EXPECT_EQ(result.layerId, Codec() == VRTP_CODEC_H264
                                      ? vrtp::H264Info::AnalysisLayerId(frame.data, frame.length, header)
                                      : vrtp::H265Info::AnalysisLayerId(frame.data, frame.length, header));
        // Entered only after the checks, so a P frame that named itself as its reference would not
        // be found.
        tsOfPoc[result.selfPoc] = frame.timestamp;
        expectedPoc += static_cast<int32_t>(PocStep());
    }
    // Each captured error line becomes a failure of its own, so an analysis that returns 0 but
    // logs an error doesn't pass.
    for (const std::string &line : TestLog::Get().Lines()) ADD_FAILURE() << line;
    TestLog::Install(VRTP_LOG_NONE);
}

// Bytes past the first 1500 are never read: a broken parameter set placed
// there fails a tracker given the whole frame, not the analysis.
TEST_P(FrameRefStreamTest, SendSideAnalysisReadsTheFirst1500Bytes)
{
    if (Codec() != VRTP_CODEC_H264) {
        GTEST_SKIP() << "the broken unit is an H.264 parameter set";
    }
    // The key frame must be longer than the limit, so that the first 1500 bytes are all real
    // stream and the broken unit lies just past them.
    ASSERT_GT(m_frames[0].size(), 1500U);
    std::vector<uint8_t> frame(m_frames[0].begin(), m_frames[0].begin() + 1500);
    const uint8_t badSps[] = {0, 0, 0, 1, 0x67, 88, 0, 0x1e, 0xab, 0x40, 0x5a, 0x1e};
    frame.insert(frame.end(), std::begin(badSps), std::end(badSps));
    // Padding puts the broken unit well before the end, since the scan skips start codes in the
    // last four bytes. The fill byte isn't zero, so it adds no start codes.
    frame.resize(3000, 0x5a);

    TestLog::Install(VRTP_LOG_ERROR);
    std::unique_ptr<VrtpFrameAnalysis> analysis(VrtpFrameAnalysis::Create(VRTP_CODEC_H264));
    VrtpFrameInfo info{};
    info.data = frame.data();
    info.length = static_cast<uint32_t>(frame.size());
    info.timestamp = 90000;
    info.frameType = 1;
    VrtpFrameAnalysisResult result{-1, -1, 0, 0};
    EXPECT_EQ(analysis->Analysis(info, result), 0);
    EXPECT_EQ(result.selfPoc, 0);
    EXPECT_EQ(result.refTs, 90000U);

    // The counter-check: a tracker given all 3000 bytes fails on the same data. This shows that
    // the unit really is broken and that the analysis passed only because it stopped reading
    // before it.
    std::unique_ptr<vrtp::FrameRefBase> whole = vrtp::FrameRefBase::Create(false, VRTP_CODEC_H264);
    const vrtp::RefFrameInfo all{frame.data(), static_cast<uint32_t>(frame.size()), 90000, 0, true, true, 0};
    EXPECT_EQ(whole->FrameRefAnalysis(all, result), -1);
    EXPECT_TRUE(TestLog::Get().Contains("analysis failed, ret 0xf0204001, ts 90000"));
    TestLog::Install(VRTP_LOG_NONE);
}

// One and three references for each codec, with a key frame at least every 10 of the 24 frames.
INSTANTIATE_TEST_SUITE_P(Streams, FrameRefStreamTest,
                         ::testing::Values(StreamCase{"avc_ref1", VideoCodec::H264, 1, 10},
                                           StreamCase{"avc_ref3", VideoCodec::H264, 3, 10},
                                           StreamCase{"hevc_ref1", VideoCodec::H265, 1, 10},
                                           StreamCase{"hevc_ref3", VideoCodec::H265, 3, 10}),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.name; });

TEST(FrameAnalysisTest, RefusesEmptyFramesAndUnknownCodecs)
{
    TestLog::Install(VRTP_LOG_ERROR);
    uint8_t bytes[] = {0, 0, 0, 1, 0x41, 0x9a, 0x00};
    VrtpFrameInfo frame{};
    frame.data = bytes;
    frame.length = sizeof(bytes);
    VrtpFrameAnalysisResult result{};
    // Unlike FrameRefBase::Create, this returns an object even for an unknown codec, and the error
    // comes from each Analysis call.
    std::unique_ptr<VrtpFrameAnalysis> other(VrtpFrameAnalysis::Create(static_cast<VrtpCodecType>(3)));
    EXPECT_EQ(other->Analysis(frame, result), -1);
    EXPECT_TRUE(TestLog::Get().Contains("m_frameRef is null"));
    std::unique_ptr<VrtpFrameAnalysis> avc(VrtpFrameAnalysis::Create(VRTP_CODEC_H264));
    // The data pointer stays valid, so it is the zero length alone that gets the frame refused.
    frame.length = 0;
    EXPECT_EQ(avc->Analysis(frame, result), -1);
    EXPECT_TRUE(TestLog::Get().Contains("frameInfo.length 0"));
    TestLog::Install(VRTP_LOG_NONE);
}

}  // namespace
