// The shared st_ref_pic_set() reading over a plain reader, in the decoder's
// form and the RTP stack's reference parser's: explicit and predicted sets
// as derived, where the two forms' limits part (counts equal to
// sps_max_dec_pic_buffering, the reference parser's 18 entries, a predicted
// set above the buffer), refusals with their lines, and what each form
// leaves in the set after a refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_st_rps.h"
#include "h26x_syntax/h26x_bit_reader.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265StRps;
using dodada::h26x::H265StRpsForm;
using dodada_fixture::BitWriter;

using Reader = h265_syntax_test::LogReader;

constexpr H265StRpsForm kDecoder{32, false};
constexpr H265StRpsForm kReference{18, true};

// An explicit set: negative then positive deltas (each minus 1) with the
// used flags all 1.
void WriteExplicit(BitWriter &w, const std::vector<uint32_t> &negative, const std::vector<uint32_t> &positive)
{
    w.Ue(negative.size());
    w.Ue(positive.size());
    for (uint32_t d : negative) {
        w.Ue(d);
        w.U(1, 1);
    }
    for (uint32_t d : positive) {
        w.Ue(d);
        w.U(1, 1);
    }
}

struct Case {
    const char *name;
    bool reference;         // the reference parser's form, else the decoder's
    uint32_t maxBuffering;  // sps_max_dec_pic_buffering
    bool predicted;         // set 1 predicted from set 0 (deltaRps -1, every entry used), else set 0 explicit
    std::vector<uint32_t> negative;  // explicit set (set 0 when predicted)
    std::vector<uint32_t> positive;
    bool accepted;
    const char *line;  // the refusal's line (part), or ""
    std::vector<int32_t> s0;  // the derived set when accepted
    std::vector<int32_t> s1;
};

const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"explicit_decoder", false, 5, false, {0, 1}, {2}, true, "", {-1, -3}, {3}},
        {"explicit_reference", true, 5, false, {0, 1}, {2}, true, "", {-1, -3}, {3}},
        {"negative_equal_to_buffer_decoder", false, 2, false, {0, 0}, {}, false, "num_negative_pics is 2", {}, {}},
        {"negative_equal_to_buffer_reference", true, 2, false, {0, 0}, {}, true, "", {-1, -2}, {}},
        {"both_equal_to_buffer_decoder", false, 2, false, {0}, {0}, false, "num_positive_pics is out of", {}, {}},
        {"both_equal_to_buffer_reference", true, 2, false, {0}, {0}, true, "", {-1}, {1}},
        {"nineteen_decoder", false, 20, false, std::vector<uint32_t>(19, 0), {}, true, "",
         {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19}, {}},
        {"nineteen_reference", true, 20, false, std::vector<uint32_t>(19, 0), {}, false, "num_negative_pics is 19", {},
         {}},
        {"delta_above_32767", false, 5, false, {32768}, {}, false, "delta_poc_s0_minus1 is 32768", {}, {}},
        {"predicted_decoder", false, 5, true, {0}, {}, true, "", {-1, -2}, {}},
        {"predicted_reference", true, 5, true, {0}, {}, true, "", {-1, -2}, {}},
        // Two pictures predicted: above a buffer of 2 less one for the
        // decoder; the reference parser bounds only its 18 entries.
        {"predicted_above_buffer_decoder", false, 2, true, {0}, {}, false, "num_positive_pics is out of", {}, {}},
        {"predicted_above_buffer_reference", true, 2, true, {0}, {}, true, "", {-1, -2}, {}},
    };
    return cases;
}

class StRps : public testing::TestWithParam<Case> {};

TEST_P(StRps, ReadsInItsForm)
{
    const Case &c = GetParam();
    const H265StRpsForm form = c.reference ? kReference : kDecoder;
    BitWriter w;
    WriteExplicit(w, c.negative, c.positive);
    if (c.predicted) {
        w.U(1, 1);  // inter_ref_pic_set_prediction_flag
        w.U(1, 1);  // delta_rps_sign
        w.Ue(0);    // abs_delta_rps_minus1
        for (size_t j = 0; j <= c.negative.size() + c.positive.size(); ++j) {
            w.U(1, 1);  // used_by_curr_pic_flag
        }
    }
    w.Trailing();
    Reader reader{{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))}, {}};
    std::vector<H265StRps> sets(3);
    const int32_t numSets = c.predicted ? 2 : 1;
    bool ok = dodada::h26x::H265_ReadStRps(reader, sets.data(), 0, numSets, c.maxBuffering, form);
    if (c.predicted) {
        ASSERT_TRUE(ok) << reader.lines.front();
        ok = dodada::h26x::H265_ReadStRps(reader, sets.data(), 1, numSets, c.maxBuffering, form);
    }
    const H265StRps &set = sets[c.predicted ? 1 : 0];
    ASSERT_EQ(ok, c.accepted);
    EXPECT_EQ(set.valid, c.accepted ? 1 : 0);
    if (!c.accepted) {
        ASSERT_EQ(reader.lines.size(), 1U);
        EXPECT_NE(reader.lines[0].find(c.line), std::string::npos) << reader.lines[0];
        EXPECT_EQ(reader.lines[0].rfind("E:", 0), 0U);
        if (c.reference) {
            // The reference parser's set is cleared after a refusal.
            EXPECT_EQ(set.NumNegativePics, 0);
            EXPECT_EQ(set.DeltaPocS0[0], 0);
        }
        return;
    }
    EXPECT_TRUE(reader.lines.empty());
    ASSERT_EQ(set.NumNegativePics, static_cast<int32_t>(c.s0.size()));
    ASSERT_EQ(set.NumPositivePics, static_cast<int32_t>(c.s1.size()));
    for (size_t i = 0; i < c.s0.size(); ++i) {
        EXPECT_EQ(set.DeltaPocS0[i], c.s0[i]) << i;
        EXPECT_EQ(set.UsedByCurrPicS0[i], 1) << i;
    }
    for (size_t i = 0; i < c.s1.size(); ++i) {
        EXPECT_EQ(set.DeltaPocS1[i], c.s1[i]) << i;
        EXPECT_EQ(set.UsedByCurrPicS1[i], 1) << i;
    }
    // Only the decoder's form sets NumDeltaPocs.
    EXPECT_EQ(set.NumDeltaPocs, c.reference ? 0 : static_cast<int32_t>(c.s0.size() + c.s1.size()));
}

INSTANTIATE_TEST_SUITE_P(Forms, StRps, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A predicted set naming an earlier set that was refused.
TEST(StRpsCandidate, RefusedWhenTheReferenceIsNotValid)
{
    for (const H265StRpsForm form : {kDecoder, kReference}) {
        BitWriter w;
        w.U(1, 1);  // inter_ref_pic_set_prediction_flag
        w.U(0, 1);  // delta_rps_sign
        w.Ue(0);    // abs_delta_rps_minus1
        w.Trailing();
        Reader reader{{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))}, {}};
        std::vector<H265StRps> sets(2);
        EXPECT_FALSE(dodada::h26x::H265_ReadStRps(reader, sets.data(), 1, 2, 5, form));
        ASSERT_EQ(reader.lines.size(), 1U);
        EXPECT_NE(reader.lines[0].find("the 0-th candidate short-term RPS is not valid"), std::string::npos);
    }
}

// A slice header's own set (index = the SPS's count) with delta_idx_minus1
// naming no set.
TEST(StRpsCandidate, SliceDeltaIndexBeyondTheSets)
{
    for (const H265StRpsForm form : {kDecoder, kReference}) {
        BitWriter w;
        w.U(1, 1);  // inter_ref_pic_set_prediction_flag
        w.Ue(2);    // delta_idx_minus1 with two SPS sets
        w.Trailing();
        Reader reader{{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))}, {}};
        std::vector<H265StRps> sets(3);
        EXPECT_FALSE(dodada::h26x::H265_ReadStRps(reader, sets.data(), 2, 2, 5, form));
        ASSERT_EQ(reader.lines.size(), 1U);
        EXPECT_NE(reader.lines[0].find("delta_idx_minus1 is 2,it should be less than 2"), std::string::npos);
    }
}

}  // namespace
