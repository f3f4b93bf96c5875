// The H.265 header readers: every field they give for x265 streams and for
// crafted units (sub-layers, conformance window, extra header bits, output
// flag, dependent and later slice segments) equals what ffmpeg's
// trace_headers prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "hevc_writer.h"
#include "scratch_dir.h"
#include "netate_trace_oracle.h"
#include "trace_headers.h"
#include "video_engine/netate/netate_bit_reader.h"
#include "video_engine/netate/netate_h265_headers.h"

namespace vme_v_netate {
namespace {

using vme_test::ExpectTracedField;
using dodada_fixture::TracedUnit;
using dodada_fixture::VideoCodec;

// The name labels failures, forms part of the file name handed to the tracer and decides whether
// the test demands later slice segments, so renaming a case can change what is checked.
struct StreamCase {
    std::string name;
    std::vector<uint8_t> stream;
};

// A slice segment header with one byte of slice data behind it (readers of
// whole units want some).
dodada_hevc::Unit WithData(dodada_hevc::Unit unit)
{
    // The unit is taken by value, so these two bytes go on a copy and the slice header bits before
    // them stay as the writer made them.
    unit.push_back(0xAB);
    unit.push_back(0x80);  // its stop bit
    return unit;
}

// Builds one small stream of eleven units: VPS, SPS and PPS, two segments of an IDR picture, then
// three segments for each of two trailing pictures. Parameter sets go first because the slice
// header syntax depends on them. Values are mostly non-zero, so a reader that skips a field or
// reads it at the wrong bit gives a visible mismatch.
std::vector<uint8_t> CraftedStream()
{
    using namespace dodada_hevc;
    Vps vps;
    // Three sub-layers, so the SPS carries two pairs of sub-layer present flags. The SPS below
    // repeats the count.
    vps.max_sub_layers_minus1 = 2;
    vps.temporal_id_nesting = 1;
    Sps sps;
    sps.max_sub_layers_minus1 = 2;
    sps.width = 200;
    sps.height = 120;
    sps.conformance_window = true;
    sps.conf_right = 4;
    sps.conf_bottom = 4;
    // Picture order count bits are 6 + 4 = 10, a width the slice header reader has to take from
    // the SPS.
    sps.log2_max_poc_lsb_minus4 = 6;
    sps.log2_diff_max_min_cb = 1;  // 16x16 CTBs: 13 x 8 of them
    sps.log2_diff_max_min_tb = 2;
    StRps rps;
    // A single reference set naming the previous picture: trailing picture 1 refers to count 0,
    // the IDR, and picture 2 to count 1. The trailing slices select this set from the SPS instead
    // of sending their own.
    rps.s0 = {-1};
    rps.used_s0 = {1};
    sps.st_rps = {rps};
    Pps pps;
    pps.pps_id = 2;
    // These three settings each add bits to the slice header: the dependent flag on later
    // segments, the output flag, and two extra bits ahead of the slice type. A reader that ignores
    // the PPS goes out of step there.
    pps.dependent_slice_segments = true;
    pps.output_flag_present = true;
    pps.num_extra_slice_header_bits = 2;
    std::vector<Unit> units = {WriteVps(vps), WriteSps(sps), WritePps(pps, sps)};
    Slice idr;
    idr.nal = {19, 0, 0};
    idr.pps_id = 2;
    idr.slice_type = 2;
    idr.no_output_of_prior_pics = true;
    idr.pic_output_flag = false;
    units.push_back(WithData(WriteSlice(idr, sps, pps)));
    Slice idrLater = idr;
    idrLater.first_slice = false;
    // Addresses count CTBs in raster order, so 52 = 4 * 13 is the start of the fifth row. With 104
    // CTBs the address field is 7 bits wide.
    idrLater.address = 52;
    units.push_back(WithData(WriteSlice(idrLater, sps, pps)));
    for (int n = 1; n <= 2; ++n) {
        Slice trail;
        trail.nal = {1, 0, n};
        trail.pps_id = 2;
        trail.slice_type = 2;
        trail.poc_lsb = n;
        trail.st_rps_sps_flag = true;
        units.push_back(WithData(WriteSlice(trail, sps, pps)));
        // Copied from the picture's first slice so that both name the same PPS and picture. Once
        // marked dependent, its header ends the slice fields after the address, and the rest is
        // inherited from the preceding slice.
        Slice dependent = trail;
        dependent.first_slice = false;
        dependent.dependent = true;
        dependent.address = 40;
        units.push_back(WithData(WriteSlice(dependent, sps, pps)));
        Slice later = trail;
        later.first_slice = false;
        // 103 is the last CTB of the 104, the largest address that this picture size allows.
        later.address = 103;
        later.slice_type = 2;
        units.push_back(WithData(WriteSlice(later, sps, pps)));
    }
    return Concat(units);
}

// Holds the input streams for the whole suite, so the encoder runs once for each encoded case and
// not once for each test.
class H265HeadersTest : public ::testing::Test {
protected:
    // The scratch directory must come first, since the encoder helper writes through its path. It
    // stays alive until teardown because the test also puts its oracle files there.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("netate_h265");
        auto make = [&](const std::string &name, int refs, int slices) {
            dodada_fixture::EncodeSettings s;
            s.name = name;
            s.codec = VideoCodec::H265;
            s.refs = refs;
            s.slices = slices;
            // Six frames with a key frame interval of 4 make the stream long enough to hold both
            // key frames and ordinary ones.
            s.keyint = 4;
            s.frames = 6;
            return StreamCase{name, dodada_fixture::MakeStream(s_dir->Path(), s)};
        };
        s_streams.push_back(make("x265", 1, 1));
        s_streams.push_back(make("x265_slices2", 3, 2));
        s_streams.push_back({"crafted", CraftedStream()});
    }
    static void TearDownTestSuite()
    {
        s_streams.clear();
        s_dir.reset();
    }
    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static std::vector<StreamCase> s_streams;
};

std::unique_ptr<dodada_scratch::ScratchDir> H265HeadersTest::s_dir;
std::vector<StreamCase> H265HeadersTest::s_streams;

void CompareSps(const H265SpsRecord &sps, const TracedUnit &t, const std::string &where)
{
    ExpectTracedField(t, "sps_video_parameter_set_id", sps.sps_video_parameter_set_id, where);
    ExpectTracedField(t, "sps_max_sub_layers_minus1", sps.sps_max_sub_layers_minus1, where);
    ExpectTracedField(t, "sps_temporal_id_nesting_flag", sps.sps_temporal_id_nesting_flag, where);
    const H265ProfileTierLevel &ptl = sps.ptl;
    ExpectTracedField(t, "general_profile_space", ptl.general_profile_space, where);
    ExpectTracedField(t, "general_tier_flag", ptl.general_tier_flag, where);
    ExpectTracedField(t, "general_profile_idc", ptl.general_profile_idc, where);
    // The compatibility flags are 32 separate one-bit fields, each traced under its own index, so
    // a shifted read shows up at the exact flag.
    for (int j = 0; j < 32; ++j) {
        ExpectTracedField(t, "general_profile_compatibility_flag[" + std::to_string(j) + "]",
                    ptl.general_profile_compatibility_flag[j], where);
    }
    ExpectTracedField(t, "general_progressive_source_flag", ptl.general_progressive_source_flag, where);
    ExpectTracedField(t, "general_interlaced_source_flag", ptl.general_interlaced_source_flag, where);
    ExpectTracedField(t, "general_non_packed_constraint_flag", ptl.general_non_packed_constraint_flag, where);
    ExpectTracedField(t, "general_frame_only_constraint_flag", ptl.general_frame_only_constraint_flag, where);
    ExpectTracedField(t, "general_level_idc", ptl.general_level_idc, where);
    // The highest sub-layer has no present flags of its own; it is covered by the general level.
    // Hence the bound is the minus1 value itself: 2 gives indexes 0 and 1, and a single-layer
    // stream skips the loop.
    for (uint32_t i = 0; i < sps.sps_max_sub_layers_minus1; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        ExpectTracedField(t, "sub_layer_profile_present_flag" + index, ptl.sub_layer_profile_present_flag[i], where);
        ExpectTracedField(t, "sub_layer_level_present_flag" + index, ptl.sub_layer_level_present_flag[i], where);
    }
    ExpectTracedField(t, "sps_seq_parameter_set_id", sps.sps_seq_parameter_set_id, where);
    ExpectTracedField(t, "chroma_format_idc", sps.chroma_format_idc, where);
    ExpectTracedField(t, "pic_width_in_luma_samples", sps.pic_width_in_luma_samples, where);
    ExpectTracedField(t, "pic_height_in_luma_samples", sps.pic_height_in_luma_samples, where);
    ExpectTracedField(t, "conformance_window_flag", sps.conformance_window_flag, where);
    // The four offsets are in the bitstream only when the flag is set, so without it the trace has
    // no fields to compare with.
    if (sps.conformance_window_flag != 0) {
        ExpectTracedField(t, "conf_win_left_offset", sps.conf_win_left_offset, where);
        ExpectTracedField(t, "conf_win_right_offset", sps.conf_win_right_offset, where);
        ExpectTracedField(t, "conf_win_top_offset", sps.conf_win_top_offset, where);
        ExpectTracedField(t, "conf_win_bottom_offset", sps.conf_win_bottom_offset, where);
    }
    // From here the record keeps finished values while the trace prints the coded ones, so the
    // offset is taken off again. For the crafted SPS, 10 order count bits become 6.
    ExpectTracedField(t, "bit_depth_luma_minus8", sps.bit_depth_luma - 8, where);
    ExpectTracedField(t, "bit_depth_chroma_minus8", sps.bit_depth_chroma - 8, where);
    ExpectTracedField(t, "log2_max_pic_order_cnt_lsb_minus4", sps.log2_max_pic_order_cnt_lsb - 4, where);
    ExpectTracedField(t, "log2_min_luma_coding_block_size_minus3", sps.log2_min_luma_coding_block_size - 3, where);
    // The record stores the CTB size instead of the coded difference. For 16x16 CTBs over 8x8
    // minimum blocks this is 4 - 3 = 1.
    ExpectTracedField(t, "log2_diff_max_min_luma_coding_block_size",
                sps.log2_ctb_size - sps.log2_min_luma_coding_block_size, where);
}

void ComparePps(const H265PpsRecord &pps, const TracedUnit &t, const std::string &where)
{
    ExpectTracedField(t, "pps_pic_parameter_set_id", pps.pps_pic_parameter_set_id, where);
    ExpectTracedField(t, "pps_seq_parameter_set_id", pps.pps_seq_parameter_set_id, where);
    ExpectTracedField(t, "dependent_slice_segments_enabled_flag", pps.dependent_slice_segments_enabled_flag, where);
    ExpectTracedField(t, "output_flag_present_flag", pps.output_flag_present_flag, where);
    ExpectTracedField(t, "num_extra_slice_header_bits", pps.num_extra_slice_header_bits, where);
}

// Follows the order and the conditions of the slice header syntax, because a field that is not
// coded is missing from the trace. The PPS must be the one the slice was read with, as it decides
// which fields exist.
void CompareSlice(const H265SliceHeaderRecord &h, uint32_t type, const H265PpsRecord &pps, const TracedUnit &t,
                  const std::string &where)
{
    ExpectTracedField(t, "first_slice_segment_in_pic_flag", h.first_slice_segment_in_pic_flag, where);
    // 16 to 23 is the range of random access picture types, the only ones that carry this flag.
    if (type >= 16 && type <= 23) {
        ExpectTracedField(t, "no_output_of_prior_pics_flag", h.no_output_of_prior_pics_flag, where);
    }
    ExpectTracedField(t, "slice_pic_parameter_set_id", h.slice_pic_parameter_set_id, where);
    if (h.first_slice_segment_in_pic_flag == 0) {
        if (pps.dependent_slice_segments_enabled_flag != 0) {
            ExpectTracedField(t, "dependent_slice_segment_flag", h.dependent_slice_segment_flag, where);
        }
        ExpectTracedField(t, "slice_segment_address", h.slice_segment_address, where);
    }
    // A dependent segment carries none of the fields below, so there is nothing left to compare.
    if (h.dependent_slice_segment_flag != 0) {
        return;
    }
    ExpectTracedField(t, "slice_type", h.slice_type, where);
    if (pps.output_flag_present_flag != 0) {
        ExpectTracedField(t, "pic_output_flag", h.pic_output_flag, where);
    } else {
        // When the PPS does not announce the flag it is not coded and the standard infers 1. The
        // trace has no such field, so the record is checked directly.
        EXPECT_EQ(h.pic_output_flag, 1u) << where;
    }
    // Types 19 and 20 are the IDR pictures, whose order count is zero by definition and not sent.
    if (type != 19 && type != 20) {
        ExpectTracedField(t, "slice_pic_order_cnt_lsb", h.slice_pic_order_cnt_lsb, where);
    }
}

TEST_F(H265HeadersTest, EveryFieldAgreesWithTraceHeaders)
{
    for (const StreamCase &c : s_streams) {
        ASSERT_FALSE(c.stream.empty()) << c.name;
        const std::string path = s_dir->Path() + "/oracle_" + c.name + ".h265";
        ASSERT_TRUE(dodada_fixture::WriteFileBytes(path, c.stream));
        // The same filter picks units here and in the trace, which keeps both lists in step by
        // index. It passes slices (0 to 21), SPS (33) and PPS (34); VPS, delimiters and SEI drop
        // out on both sides.
        auto wanted = [](int64_t type) { return (type >= 0 && type <= 21) || type == 33 || type == 34; };
        std::vector<dodada_fixture::NalSpan> spans;
        for (const auto &span : dodada_fixture::SplitNalUnits(c.stream.data(), c.stream.size())) {
            // The type is the six bits after the top bit of the first header byte: 0x42 >> 1 =
            // 0x21, which is 33, an SPS.
            if (wanted((c.stream[span.offset] >> 1) & 0x3F)) {
                spans.push_back(span);
            }
        }
        const std::vector<TracedUnit> traced =
            vme_test::TracedUnitsOfTypes(path, VideoCodec::H265, wanted, spans.size());
        ASSERT_EQ(traced.size(), spans.size()) << c.name;
        // Both records outlive the loop pass, since each slice is read with the latest SPS and PPS
        // before it.
        H265SpsRecord sps{};
        H265PpsRecord pps{};
        int slices = 0;
        int laterSegments = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const uint8_t *unit = c.stream.data() + spans[i].offset;
            const uint32_t type = (unit[0] >> 1) & 0x3F;
            // The readers get the unit without its two-byte NAL header, so the length drops by 2
            // as well. The slice reader therefore needs the type as a separate argument.
            const uint32_t length = static_cast<uint32_t>(spans[i].size - 2);
            const std::string where = c.name + " unit " + std::to_string(i) + " type " + std::to_string(type);
            ASSERT_EQ(dodada_fixture::TracedValue(traced[i], "nal_unit_type", -1), type) << where;
            if (type == 33) {
                // Cleared before each read so that a field the reader fails to set cannot match
                // through a value left by an earlier SPS.
                sps = H265SpsRecord{};
                ASSERT_EQ(NetATE_H265ReadSps(unit + 2, length, &sps), 0) << where;
                CompareSps(sps, traced[i], where);
            } else if (type == 34) {
                pps = H265PpsRecord{};
                ASSERT_EQ(NetATE_H265ReadPps(unit + 2, length, &pps), 0) << where;
                ComparePps(pps, traced[i], where);
            } else {
                H265SliceHeaderRecord header{};
                ASSERT_EQ(NetATE_H265ReadSliceHeader(unit + 2, length, type, &sps, &pps, &header), 0) << where;
                CompareSlice(header, type, pps, traced[i], where);
                ++slices;
                laterSegments += header.first_slice_segment_in_pic_flag == 0 ? 1 : 0;
            }
        }
        // Guards against a run that compares almost nothing. The crafted stream, for instance, has
        // 2 + 2 * 3 = 8 slices.
        EXPECT_GE(slices, 5) << c.name;
        // The plain x265 case is encoded with one slice per picture, so only the other two must
        // show segments beyond the first.
        if (c.name != "x265") {
            EXPECT_GT(laterSegments, 0) << c.name;
        }
    }
}

TEST(H265BitReader, ZerosPastTheEndAndUeOfAnExhaustedReader)
{
    const uint8_t bits[] = {0x38, 0xFF};
    H265BitReader r(bits, 2, kRbspCopyMax);
    // 0x38 is 00111000: two leading zeros, then 111, which gives 7 - 1 = 6. That uses 5 bits; the
    // next two reads take the remaining 3 and the whole second byte, ending exactly at bit 16.
    EXPECT_EQ(r.ReadUe(), 6u);  // 00111
    EXPECT_EQ(r.ReadBits(3), 0u);
    EXPECT_EQ(r.ReadBits(8), 0xFFu);
    EXPECT_TRUE(r.Exhausted());
    // An exhausted reader yields the all-ones value for an Exp-Golomb code, unlike plain bit
    // reads, which yield zero.
    EXPECT_EQ(r.ReadUe(), 0xFFFFFFFFu);
    EXPECT_EQ(r.ReadBits(32), 0u);
    const uint8_t tail[] = {0xAB};
    H265BitReader t(tail, 1, kRbspCopyMax);
    EXPECT_EQ(t.ReadBits(12), 0xAB0u);  // the missing bits read as zeros
    H265BitReader skip(tail, 1, kRbspCopyMax);
    // Skipping 100 bits of an 8-bit input ends in the exhausted state, and reads after it still
    // give zero.
    skip.SkipBits(100);
    EXPECT_TRUE(skip.Exhausted());
    EXPECT_EQ(skip.ReadBit(), 0u);

    H265SpsRecord sps{};
    H265PpsRecord pps{};
    H265SliceHeaderRecord header{};
    // A null buffer gives -1 even with a non-zero length, whereas input that is merely too short
    // is no error.
    EXPECT_EQ(NetATE_H265ReadSps(nullptr, 4, &sps), -1);
    EXPECT_EQ(NetATE_H265ReadPps(nullptr, 4, &pps), -1);
    EXPECT_EQ(NetATE_H265ReadSliceHeader(nullptr, 4, 1, &sps, &pps, &header), -1);
    // Short input reads what is there without error.
    EXPECT_EQ(NetATE_H265ReadSps(tail, 1, &sps), 0);
}

}  // namespace
}  // namespace vme_v_netate
