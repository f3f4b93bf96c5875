// The H.264 reference parser over crafted units: argument and NAL checks,
// parameter-set limits, POC types, frame_num continuity, list 0 with
// reordering, sliding window and MMCOs, the unreceived parameter-set checks,
// and the memory hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h264_ref_harness.h"
#include "vrtp/base/bit_stream.h"

namespace {

using dodada_fixture::MmcoCommand;
using dodada_fixture::PpsFields;
using dodada_fixture::ReorderCommand;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using vrtp_test::H264RefHarness;

SliceFields Idr()
{
    SliceFields s;
    s.idr = true;
    s.slice_type = 7;
    return s;
}

// pocLsb matters only under an SPS with POC type 0; the other types derive the POC from frame_num,
// so callers leave it at 0. The picture is a reference unless the caller clears nal_ref_idc.
SliceFields P(int frameNum, int pocLsb = 0)
{
    SliceFields s;
    s.frame_num = frameNum;
    s.poc_lsb = pocLsb;
    return s;
}

// Looks for the whole line at level 0, newline included, among the lines collected since the
// harness was made. An earlier identical line also counts, so a test that needs silence compares
// line counts instead.
bool Logged(const H264RefHarness &h, const std::string &text)
{
    for (const std::string &line : h.Lines()) {
        if (line == "0:" + text) {
            return true;
        }
    }
    return false;
}

// A parser that has seen the SPS and PPS.
class Crafted {
public:
    // Keeps copies of both sets because later slices must be written with the same field widths
    // and optional parts that the parser learned from them. EXPECT is used since ASSERT returns
    // from the function, which a constructor does not allow.
    Crafted(const SpsFields &sps = SpsFields(), const PpsFields &pps = PpsFields()) : m_sps(sps), m_pps(pps)
    {
        EXPECT_EQ(h.Create(), 0);
        EXPECT_EQ(h.Feed(WriteSps(m_sps)), 0);
        EXPECT_EQ(h.Feed(WritePps(m_pps)), 0);
    }
    // Writes the slice against the stored sets. A slice that names another PPS has to go through
    // h.Feed with that PPS instead.
    int32_t Slice(const SliceFields &s) { return h.Feed(WriteSlice(s, m_sps, m_pps)); }

    H264RefHarness h;

private:
    SpsFields m_sps;
    PpsFields m_pps;
};

// Checks the order in which arguments are examined: for Create the pointers come before the hooks,
// and for Decode the handle comes before the other two pointers.
TEST(H264RefApi, CreateDecodeDeleteArgumentChecks)
{
    vrtp::IVL264DRef_HANDLE handle = nullptr;
    EXPECT_EQ(vrtp::IVL264DRef_Create(nullptr, nullptr), vrtp::kH264RefNullArg);
    vrtp::tagIVL264DRef_INIT_PARAM init{};
    EXPECT_EQ(vrtp::IVL264DRef_Create(&handle, nullptr), vrtp::kH264RefNullArg);
    // The zeroed init has no log function, and that is what gets reported; the handle must remain
    // null after the failures.
    EXPECT_EQ(vrtp::IVL264DRef_Create(&handle, &init), vrtp::kH264RefNullLog);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(vrtp::IVL264DRef_Decode(nullptr, nullptr, nullptr), vrtp::kH264RefNullHandle);
    EXPECT_EQ(vrtp::IVL264DRef_Delete(nullptr), vrtp::kH264RefNullHandle);
    // A zeroed block has no instance marker, so Delete must refuse it rather than release it. It
    // is aligned to 16 bytes like a real instance.
    alignas(16) uint8_t notAnInstance[64] = {};
    EXPECT_EQ(vrtp::IVL264DRef_Delete(notAnInstance), vrtp::kH264RefBadMarker);

    H264RefHarness h;
    ASSERT_EQ(h.Create(), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.Handle()) % 16, 0u);
    // A start code and an SPS header byte (0x67 & 0x1f is 7). The bytes are never parsed, as each
    // direct Decode call below fails on a pointer first.
    uint8_t bytes[8] = {0, 0, 0, 1, 0x67, 0x42, 0, 0};
    vrtp::tagIVL264DRef_INARGS in{bytes, 8, 1};
    EXPECT_EQ(vrtp::IVL264DRef_Decode(h.Handle(), nullptr, &h.out), vrtp::kH264RefNullArg);
    EXPECT_TRUE(Logged(h, "IVL264DRef_Decode : pstInArgs is NULL !\n"));
    EXPECT_EQ(vrtp::IVL264DRef_Decode(h.Handle(), &in, nullptr), vrtp::kH264RefNullArg);
    EXPECT_TRUE(Logged(h, "IVL264DRef_Decode : pstOutArgs is NULL !\n"));
    // The size stays 8, so the null pointer is the only thing wrong with the input.
    in.pStream = nullptr;
    EXPECT_EQ(vrtp::IVL264DRef_Decode(h.Handle(), &in, &h.out), vrtp::kH264RefNullStream);
    // Four start code bytes and a header make 5, which is too few, while the 6-byte delimiter in
    // NalLocationAndDispatch is accepted.
    EXPECT_EQ(h.Feed({0, 0, 0, 1, 0x65}), vrtp::kH264RefStreamTooSmall);
    EXPECT_TRUE(Logged(h, "IVL264DRef_Decode : pstInArgs->iStreamSize is too small !\n"));
}

// Runs the in-place removal of emulation prevention bytes on its own. A 3 is dropped when exactly
// two zeros stand before it, and the zero count starts again after a dropped byte.
TEST(H264RefApi, EmulationPreventionRemoval)
{
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // In the fifth case the first 3 goes, the next one stays because only one zero precedes it,
    // the third goes after two new zeros, and the last stays because it directly follows a dropped
    // byte: nine bytes become seven.
    const std::vector<Case> cases = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{9, 9, 9, 9, 0, 0, 3, 0, 0, 3, 2}, {9, 9, 9, 9, 0, 0, 0, 0, 2}},
        {{0, 0, 0, 3, 5}, {0, 0, 0, 3, 5}},  // only exactly two zeros escape
        {{7, 0, 0, 3}, {7, 0, 0}},
        {{0, 0, 3, 0, 3, 0, 0, 3, 3}, {0, 0, 0, 3, 0, 0, 3}},
        {{0x80, 0x40, 0, 3, 0, 0}, {0x80, 0x40, 0, 3, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = c.in;
        int32_t length = static_cast<int32_t>(bytes.size());
        // The length goes in as the input size and comes back as the shortened one.
        vrtp::EbspToRbsp(bytes.data(), length);
        // Bytes past the new length are leftovers of the in-place move and must not take part in
        // the comparison.
        bytes.resize(static_cast<size_t>(length));
        EXPECT_EQ(bytes, c.out);
    }
}

struct NalCase {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t singleNal;
    int32_t code;
    // The expected iNalType: 99 when the parser left the field alone, -1 when a start code was
    // found with no unit behind it, otherwise the type from the header byte.
    int32_t nalType;
};

// Covers both ways of finding a unit. With singleNal 1 the input is one unit beginning at its
// start code; with 0 the parser searches the buffer and needs a second start code to mark the end.
TEST(H264RefApi, NalLocationAndDispatch)
{
    // Header 0x70 has type 16 (0x70 & 0x1f) and a nal_ref_idc of 3, which makes an unhandled type
    // an error, while the SEI with nal_ref_idc 0 passes. In the buffer with two start codes the
    // leading 7 is skipped and type 9 is reported, not the 5 of the second unit.
    const std::vector<NalCase> cases = {
        {"four zero bytes", {0, 0, 0, 0, 1, 0x09, 0x10}, 1, vrtp::kH264RefNalError, 99},
        {"no leading zeros", {1, 0, 0, 1, 0x09, 0x10}, 1, vrtp::kH264RefNalError, 99},
        {"only zeros after start code", {0, 0, 0, 1, 0, 0, 0}, 1, vrtp::kH264RefNalError, -1},
        {"delimiter, 4-byte code", {0, 0, 0, 1, 0x09, 0x10}, 1, 0, 9},
        {"SEI, 3-byte code", {0, 0, 1, 0x06, 0x05, 0x01, 0x80}, 1, 0, 6},
        {"reserved type with ref idc", {0, 0, 1, 0x70, 0x05, 0x01}, 1, vrtp::kH264RefNalError, 16},
        {"buffer without second start code", {0, 0, 1, 0x09, 0x10, 0x80, 0x00}, 0, vrtp::kH264RefNalError, 99},
        {"buffer between two start codes", {7, 0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x65}, 0, 0, 9},
        {"buffer with empty unit", {0, 0, 1, 0, 0, 0, 1, 0x09}, 0, vrtp::kH264RefNalError, -1},
    };
    for (const NalCase &c : cases) {
        H264RefHarness h;
        ASSERT_EQ(h.Create(), 0);
        // Seeds the field with a value no 5-bit NAL type can take, so an untouched field can be
        // told from a written one.
        h.out.iNalType = 99;
        EXPECT_EQ(h.Feed(c.bytes, c.singleNal), c.code) << c.name;
        EXPECT_EQ(h.out.iNalType, c.nalType) << c.name;
    }
    H264RefHarness h;
    ASSERT_EQ(h.Create(), 0);
    // Repeats the reserved type from the table because the loop above does not look at log lines.
    EXPECT_EQ(h.Feed({0, 0, 1, 0x70, 0x05, 0x01}), vrtp::kH264RefNalError);
    EXPECT_TRUE(Logged(h, "IVL264DRef_Decode :ref nal type err,waiting for I slice!\n"));
}

struct SpsCase {
    const char *name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*edit)(SpsFields &);
    int32_t code;
    // Null marks a set that must be accepted without any log line.
    const char *log;
};

// Changes a default SPS that is otherwise valid, so the code and log line can be traced to the
// edited fields. A new limit needs a case on its refused side and, where possible, one at the last
// accepted value.
TEST(H264RefParameterSets, SpsChecks)
{
    // Several limits are tested from both sides: 100 by 91 macroblocks is 9100 and refused, while
    // 100 by 90 is 9000 and accepted; a POC cycle of 256 offsets is refused and one of 255
    // accepted. Crop offsets count two luma samples each, so 50 and 39 would remove 178 columns.
    const std::vector<SpsCase> cases = {
        {"profile 88", [](SpsFields &s) { s.profile_idc = 88; }, vrtp::kH264RefProfile,
         "decode_sps : profile_idc is not 66/77/100!\n"},
        {"level 52", [](SpsFields &s) { s.level_idc = 52; }, vrtp::kH264RefLevel, "decode_sps : level_idc exceeds 51!\n"},
        {"level 14", [](SpsFields &s) { s.level_idc = 14; }, vrtp::kH264RefSpsError,
         "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n"},
        {"sps id 32", [](SpsFields &s) { s.sps_id = 32; }, vrtp::kH264RefSpsError, "decode_sps : sps_id exceeds 31!\n"},
        // A code longer than the reader takes must not come out negative.
        {"sps id of 33 leading zeros", [](SpsFields &s) { s.sps_id = int64_t{1} << 33; }, vrtp::kH264RefSpsError,
         "decode_sps : sps_id exceeds 31!\n"},
        {"4:2:2", [](SpsFields &s) { s.chroma_format_idc = 2; }, vrtp::kH264RefSpsError,
         "decode_sps : chroma_format_idc is not 1!\n"},
        {"10-bit luma", [](SpsFields &s) { s.bit_depth_luma_minus8 = 2; }, vrtp::kH264RefSpsError,
         "decode_sps : bit_depth_luma_minus8 is not 0!\n"},
        {"transform bypass", [](SpsFields &s) { s.qpprime_bypass = 1; }, vrtp::kH264RefSpsError,
         "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n"},
        {"log2 frame num 17", [](SpsFields &s) { s.log2_max_frame_num_minus4 = 13; }, vrtp::kH264RefSpsError,
         "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n"},
        {"poc type 3", [](SpsFields &s) { s.poc_type = 3; }, vrtp::kH264RefSpsError,
         "decode_sps : pic_order_cnt_type exceeds 2!\n"},
        {"poc lsb 17 bits", [](SpsFields &s) { s.poc_type = 0; s.log2_max_poc_lsb_minus4 = 13; },
         vrtp::kH264RefSpsError, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n"},
        {"poc type 1 empty cycle", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.clear(); },
         vrtp::kH264RefSyntax, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n"},
        {"poc type 1 cycle 256", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.assign(256, 1); },
         vrtp::kH264RefSpsError, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n"},
        {"17 reference frames", [](SpsFields &s) { s.num_ref_frames = 17; }, vrtp::kH264RefTooManyRefs,
         "decode_sps : num_ref_frames exceeds 16!\n"},
        {"one macroblock wide", [](SpsFields &s) { s.width_mbs_minus1 = 0; }, vrtp::kH264RefPicSize,
         "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n"},
        {"one macroblock high", [](SpsFields &s) { s.height_map_units_minus1 = 0; }, vrtp::kH264RefPicSize,
         "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n"},
        {"9100 macroblocks", [](SpsFields &s) { s.width_mbs_minus1 = 99; s.height_map_units_minus1 = 90; },
         vrtp::kH264RefPicSize,
         "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n"},
        {"field coding", [](SpsFields &s) { s.frame_mbs_only = 0; }, vrtp::kH264RefField,
         "decode_sps : frame_mbs_only_flag indicates field!\n"},
        {"crop too wide", [](SpsFields &s) { s.crop = true; s.crop_left = 50; s.crop_right = 39; },
         vrtp::kH264RefSpsError, "decode_sps : crop offsets exceeds limits!\n"},
        {"9000 macroblocks", [](SpsFields &s) { s.width_mbs_minus1 = 99; s.height_map_units_minus1 = 89; }, 0,
         nullptr},
        {"baseline, scaling lists, crop", [](SpsFields &s) { s.profile_idc = 66; s.crop = true; s.crop_bottom = 4; },
         0, nullptr},
        {"scaling matrix", [](SpsFields &s) { s.scaling_matrix = true; }, 0, nullptr},
        {"poc type 1, 255 offsets", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.assign(255, -70000); },
         0, nullptr},
    };
    for (const SpsCase &c : cases) {
        SpsFields sps;
        c.edit(sps);
        // A new parser for each case keeps a set accepted earlier from influencing the next
        // result.
        H264RefHarness h;
        ASSERT_EQ(h.Create(), 0);
        EXPECT_EQ(h.Feed(WriteSps(sps)), c.code) << c.name;
        // The type is reported even when the set itself is refused.
        EXPECT_EQ(h.out.iNalType, 7) << c.name;
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(h, c.log)) << c.name;
        } else {
            EXPECT_TRUE(h.Lines().empty()) << c.name;
            // An accepted SPS also sets iFrameType, to the same value 3 that an IDR picture gives.
            EXPECT_EQ(h.out.iFrameType, 3);
            // A macroblock is 16 luma samples and a 4:2:0 crop unit is 2, so a crop_bottom of 4
            // takes 8 rows off. The crop fields are counted even when crop is off, which relies on
            // their being zero then.
            EXPECT_EQ(h.out.iWidth, 16 * (sps.width_mbs_minus1 + 1) - 2 * (sps.crop_left + sps.crop_right));
            EXPECT_EQ(h.out.iHeight, 16 * (sps.height_map_units_minus1 + 1) - 2 * (sps.crop_top + sps.crop_bottom));
        }
    }
}

struct PpsCase {
    const char *name;
    void (*edit)(PpsFields &);
    int32_t code;
    // Null marks a set that must be accepted silently, as in SpsCase.
    const char *log;
};

// Same scheme as the SPS checks, one edited PPS per new parser.
TEST(H264RefParameterSets, PpsChecks)
{
    // The QP fields are offsets from 26: 26 + 26 is 52, one above the range, and 26 - 27 is -1,
    // one below it. Slice groups have two separate messages, one for a value the syntax forbids
    // and one for a legal but unsupported count. The last case names an SPS that was never sent
    // and still passes, since that link is checked only when a slice uses it.
    const std::vector<PpsCase> cases = {
        {"pps id 256", [](PpsFields &p) { p.pps_id = 256; }, vrtp::kH264RefPpsError, "decode_pps : pps_id exceeds 255!\n"},
        {"sps id 32", [](PpsFields &p) { p.sps_id = 32; }, vrtp::kH264RefPpsError, "decode_pps : sps_id exceeds 31!\n"},
        {"two slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 1; }, vrtp::kH264RefPpsError,
         "decode_pps : num_slice_groups_minus1 is not 0!\n"},
        {"nine slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 8; }, vrtp::kH264RefPpsError,
         "decode_pps : num_slice_groups_minus1 exceeds 7!\n"},
        {"33 l0 refs", [](PpsFields &p) { p.num_ref_idx_l0_minus1 = 32; }, vrtp::kH264RefPpsError,
         "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n"},
        {"33 l1 refs", [](PpsFields &p) { p.num_ref_idx_l1_minus1 = 32; }, vrtp::kH264RefPpsError,
         "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n"},
        {"weighted prediction", [](PpsFields &p) { p.weighted_pred = 1; }, vrtp::kH264RefWeighted,
         "decode_pps : weighted_pred_flag is not 0!\n"},
        {"weighted bi-prediction", [](PpsFields &p) { p.weighted_bipred = 2; }, vrtp::kH264RefWeighted,
         "decode_pps : weighted_bipred_idc is not 0!\n"},
        {"qp 52", [](PpsFields &p) { p.pic_init_qp_minus26 = 26; }, vrtp::kH264RefPpsError,
         "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
        {"qs -1", [](PpsFields &p) { p.pic_init_qs_minus26 = -27; }, vrtp::kH264RefPpsError,
         "decode_pps : pic_init_qs_minus26 exceeds range!\n"},
        {"chroma offset 13", [](PpsFields &p) { p.chroma_qp_index_offset = 13; }, vrtp::kH264RefPpsError,
         "decode_pps : chroma_qp_index_offset exceeds range!\n"},
        {"high tail", [](PpsFields &p) { p.high_tail = true; p.second_chroma_qp_index_offset = -3; }, 0, nullptr},
        {"no sps yet", [](PpsFields &p) { p.sps_id = 7; p.pps_id = 200; }, 0, nullptr},
    };
    for (const PpsCase &c : cases) {
        PpsFields pps;
        c.edit(pps);
        H264RefHarness h;
        ASSERT_EQ(h.Create(), 0);
        EXPECT_EQ(h.Feed(WritePps(pps)), c.code) << c.name;
        EXPECT_EQ(h.out.iNalType, 8) << c.name;
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(h, c.log)) << c.name;
        } else {
            EXPECT_TRUE(h.Lines().empty()) << c.name;
        }
    }
}

// Feeds the same IDR slice with the parameter sets arriving in different orders, to show which
// missing set is reported.
TEST(H264RefParameterSets, SlicesNeedBothParameterSetsParsed)
{
    SpsFields sps;
    PpsFields pps;
    H264RefHarness h;
    ASSERT_EQ(h.Create(), 0);
    // With neither set present the SPS is the one reported, and iNalType is filled in although the
    // slice fails.
    EXPECT_EQ(h.Feed(WriteSlice(Idr(), sps, pps)), vrtp::kH264RefNoSps);
    EXPECT_EQ(h.out.iNalType, 5);
    // A PPS may come before its SPS.
    EXPECT_EQ(h.Feed(WritePps(pps)), 0);
    // The PPS has arrived, yet the slice still fails for want of its SPS; it passes only once both
    // are there.
    EXPECT_EQ(h.Feed(WriteSlice(Idr(), sps, pps)), vrtp::kH264RefNoSps);
    EXPECT_EQ(h.Feed(WriteSps(sps)), 0);
    EXPECT_EQ(h.Feed(WriteSlice(Idr(), sps, pps)), 0);

    // A second parser is needed for the opposite gap, as the first one now has both sets.
    H264RefHarness noPps;
    ASSERT_EQ(noPps.Create(), 0);
    EXPECT_EQ(noPps.Feed(WriteSps(sps)), 0);
    EXPECT_EQ(noPps.Feed(WriteSlice(Idr(), sps, pps)), vrtp::kH264RefNoPps);
}

// Guards against using an empty table entry as if it were a parsed set, which would produce a POC
// from zeroed fields instead of an error.
TEST(H264RefParameterSets, SliceNamingAnUnparsedSetFailsInsteadOfUsingAZeroedRecord)
{
    // SPS 0 uses POC type 0; the PPS 1 the slice names was never received,
    // and PPS 2 names SPS 5, which was never received either.
    SpsFields sps;
    // Type 0 makes the POC come straight from poc_lsb, so 8 and 12 below can be recognised as the
    // values written.
    sps.poc_type = 0;
    Crafted c(sps);
    SliceFields idr = Idr();
    idr.poc_lsb = 8;
    ASSERT_EQ(c.Slice(idr), 0);
    EXPECT_EQ(c.h.out.iPoc, 8);

    PpsFields pps1;
    pps1.pps_id = 1;
    SliceFields p = P(1, 12);
    p.pps_id = 1;
    // Fed directly rather than through Crafted::Slice, since the slice must be written for pps1
    // and not for the stored PPS.
    EXPECT_EQ(c.h.Feed(WriteSlice(p, sps, pps1)), vrtp::kH264RefNoPps);
    EXPECT_TRUE(Logged(c.h, "IVL264DRef_Decode : pps_id exceeds 255 or pps_list is null!\n"));

    PpsFields pps2;
    pps2.pps_id = 2;
    pps2.sps_id = 5;
    // Accepted although SPS 5 is unknown; the error appears only with the slice that uses this
    // PPS.
    EXPECT_EQ(c.h.Feed(WritePps(pps2)), 0);
    p.pps_id = 2;
    EXPECT_EQ(c.h.Feed(WriteSlice(p, sps, pps2)), vrtp::kH264RefNoSps);
    EXPECT_TRUE(Logged(c.h, "IVL264DRef_Decode : sps_id exceeds 31 or sps_list is null!\n"));

    // The stream goes on with the sets it has.
    p.pps_id = 0;
    // frame_num 1 is still the next expected value, and the IDR is still the reference, because
    // the two refused slices changed no picture state.
    EXPECT_EQ(c.Slice(p), 0);
    EXPECT_EQ(c.h.out.iPoc, 12);
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({8}));
}

struct SliceCase {
    const char *name;
    void (*edit)(SliceFields &);
    int32_t code;
    // Null means that the slice fails without adding a log line.
    const char *log;
};

// Damages the third picture of a stream in different ways and then sends the intact picture. The
// second half matters as much as the error code: a header refused late must not have advanced
// frame_num, the POC or the reference list.
TEST(H264RefSliceHeader, HeaderChecks)
{
    // The default SPS holds one reference frame, which is why two active references, or two
    // reordering commands, are too many. Reordering command 3 ends the list, so it may not be the
    // first one. In the last case frame_num 1 repeats the previous picture, and under POC type 2
    // that yields POC 2 a second time.
    const std::vector<SliceCase> cases = {
        {"second slice", [](SliceFields &s) { s.first_mb = 5; }, vrtp::kH264RefNotFirstSlice,
         "decode_slice_header : not first slice!\n"},
        {"B slice", [](SliceFields &s) { s.slice_type = 6; }, vrtp::kH264RefSyntax,
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"pps id 256", [](SliceFields &s) { s.pps_id = 256; }, vrtp::kH264RefSyntax,
         "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n"},
        {"two refs of one", [](SliceFields &s) { s.override_refs = true; s.num_ref_idx_l0_minus1 = 1; },
         vrtp::kH264RefSyntax, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"reordering opened by 3", [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{3, 0}}; s.close_reorder = false; },
         vrtp::kH264RefSyntax, "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering idc 4", [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{4, 0}}; },
         vrtp::kH264RefSyntax, "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering diff 16", [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{0, 16}}; },
         vrtp::kH264RefSyntax, "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering too long", [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{0, 0}, {1, 0}}; },
         vrtp::kH264RefSyntax, "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"MMCO 7", [](SliceFields &s) { s.adaptive = true; s.mmcos = {{7}}; }, vrtp::kH264RefSyntax,
         "decode_slice_header : dec_ref_pic_marking failed!\n"},
        {"qp 52", [](SliceFields &s) { s.slice_qp_delta = 26; }, vrtp::kH264RefSyntax,
         "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
        {"deblocking idc 3", [](SliceFields &s) { s.disable_deblocking = 3; }, vrtp::kH264RefSyntax,
         "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n"},
        {"alpha 7", [](SliceFields &s) { s.alpha_div2 = 7; }, vrtp::kH264RefSyntax,
         "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n"},
        {"beta -7", [](SliceFields &s) { s.beta_div2 = -7; }, vrtp::kH264RefSyntax,
         "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n"},
        {"repeated POC", [](SliceFields &s) { s.frame_num = 1; }, vrtp::kH264RefRepeatedPoc, nullptr},
    };
    for (const SliceCase &c : cases) {
        Crafted crafted;
        ASSERT_EQ(crafted.Slice(Idr()), 0);
        ASSERT_EQ(crafted.Slice(P(1)), 0);
        // Fixes the starting point that the repeated POC case and the final reference check depend
        // on.
        ASSERT_EQ(crafted.h.out.iPoc, 2);
        // Taken before the bad slice, so that the silent case can be recognised by an unchanged
        // count.
        const size_t lines = crafted.h.Lines().size();
        SliceFields s = P(2);
        c.edit(s);
        EXPECT_EQ(crafted.Slice(s), c.code) << c.name;
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(crafted.h, c.log)) << c.name;
        } else {
            EXPECT_EQ(crafted.h.Lines().size(), lines) << c.name;
        }
        // The failed slice left the picture state as it was: the next
        // picture refers to frame 1.
        ASSERT_EQ(crafted.Slice(P(2)), 0) << c.name;
        // Frame 2 gives POC 4 and refers to frame 1 at POC 2, exactly as if the bad slice had
        // never been sent.
        EXPECT_EQ(crafted.h.out.iPoc, 4) << c.name;
        EXPECT_EQ(crafted.h.RefPocs(), std::vector<int32_t>({2})) << c.name;
    }
}

// Checks that an IDR demands frame_num 0 and that it empties the reference store, by counting how
// many references the following P pictures find.
TEST(H264RefSliceHeader, IdrRules)
{
    Crafted c;
    SliceFields idr = Idr();
    idr.frame_num = 3;
    EXPECT_EQ(c.Slice(idr), vrtp::kH264RefSyntax);
    EXPECT_TRUE(Logged(c.h, "decode_slice_header : frame_num must be 0 when idr slice!\n"));

    // An IDR after P pictures drops them: the next P sees only the IDR.
    SpsFields sps;
    // Three references are allowed, and the PPS asks for three, so a picture that wrongly survived
    // the second IDR would show up in the list.
    sps.num_ref_frames = 3;
    PpsFields pps;
    pps.num_ref_idx_l0_minus1 = 2;
    Crafted d(sps, pps);
    ASSERT_EQ(d.Slice(Idr()), 0);
    ASSERT_EQ(d.Slice(P(1)), 0);
    ASSERT_EQ(d.Slice(P(2)), 0);
    // The most recent picture comes first. Only two entries appear although three are active,
    // because no more pictures have been decoded.
    EXPECT_EQ(d.h.RefPocs(), std::vector<int32_t>({2, 0}));
    ASSERT_EQ(d.Slice(Idr()), 0);
    EXPECT_EQ(d.h.out.iPoc, 0);
    EXPECT_EQ(d.h.out.iFrameType, 3);
    EXPECT_EQ(d.h.out.iRefNum, 0);
    ASSERT_EQ(d.Slice(P(1)), 0);
    EXPECT_EQ(d.h.out.iPoc, 2);
    // Frames 1 and 2 from before the IDR would appear here too if it had not dropped them.
    EXPECT_EQ(d.h.RefPocs(), std::vector<int32_t>({0}));
    ASSERT_EQ(d.Slice(P(2)), 0);
    EXPECT_EQ(d.h.RefPocs(), std::vector<int32_t>({2, 0}));
}

// A jump in frame_num normally means that a reference was lost. The one exception is a jump of 2
// whose reordering command points to a picture that is really there.
TEST(H264RefFrameNum, GapsFailUnlessInTheToleratedPattern)
{
    Crafted c;
    ASSERT_EQ(c.Slice(Idr()), 0);
    ASSERT_EQ(c.Slice(P(1)), 0);
    EXPECT_EQ(c.Slice(P(3)), vrtp::kH264RefMissingRef);
    // The parsed frame_num is reported even though the slice is refused.
    EXPECT_EQ(c.h.out.iFrameNum, 3);

    // The same jump with reordering to the picture two back is accepted.
    SpsFields sps;
    sps.num_ref_frames = 2;
    Crafted d(sps);
    ASSERT_EQ(d.Slice(Idr()), 0);
    ASSERT_EQ(d.Slice(P(1)), 0);
    SliceFields jump = P(3);
    jump.reorder = true;
    // Command 0 subtracts its value plus one from the current number: 3 - (1 + 1) is 1, the P
    // picture that was received, so the lost frame 2 is not needed.
    jump.reorder_cmds = {{0, 1}};
    ASSERT_EQ(d.Slice(jump), 0);
    EXPECT_EQ(d.h.out.iPoc, 6);
    // One active entry is in use, and reordering has put frame 1 with POC 2 into it.
    EXPECT_EQ(d.h.RefPocs(), std::vector<int32_t>({2}));

    // A jump of 3 is never tolerated.
    Crafted e(sps);
    ASSERT_EQ(e.Slice(Idr()), 0);
    SliceFields far = P(3);
    far.reorder = true;
    // The same command again names picture 1, but after the jump from 0 to 3 no such picture
    // exists.
    far.reorder_cmds = {{0, 1}};
    EXPECT_EQ(e.Slice(far), vrtp::kH264RefMissingRef);

    // Non-reference pictures that repeat the last reference frame_num: once
    // decided, a non-reference picture with another frame_num is a loss.
    SpsFields zero;
    // POC type 0 is needed here, since a non-reference picture that repeats frame_num takes its
    // distinct POC from poc_lsb.
    zero.poc_type = 0;
    Crafted f(zero);
    ASSERT_EQ(f.Slice(Idr()), 0);
    SliceFields nonRef = P(1, 2);
    nonRef.nal_ref_idc = 0;
    // Overrides the 1 given above, so the picture shares frame_num 0 with the IDR.
    nonRef.frame_num = 0;
    ASSERT_EQ(f.Slice(nonRef), 0);
    ASSERT_EQ(f.Slice(P(1, 4)), 0);
    SliceFields skipped = P(2, 6);
    skipped.nal_ref_idc = 0;
    // In PocTypes a non-reference picture one above the last reference is accepted. Here the
    // earlier picture has already shown the repeating pattern, so 2 after reference 1 is treated
    // as a loss.
    EXPECT_EQ(f.Slice(skipped), vrtp::kH264RefMissingRef);
}

// Takes the three ways of deriving a POC in turn, each with its own parser, and compares them with
// values worked out by hand.
TEST(H264RefPoc, PocTypes)
{
    // Type 2: non-reference pictures get odd POCs; frame_num wraps at 16.
    Crafted two;
    ASSERT_EQ(two.Slice(Idr()), 0);
    ASSERT_EQ(two.Slice(P(1)), 0);
    SliceFields nonRef = P(2);
    nonRef.nal_ref_idc = 0;
    ASSERT_EQ(two.Slice(nonRef), 0);
    // A reference picture gets twice its frame number and a non-reference picture one less: 2 * 2
    // - 1 is 3.
    EXPECT_EQ(two.h.out.iPoc, 3);
    EXPECT_EQ(two.h.RefPocs(), std::vector<int32_t>({2}));
    // The same frame_num is correct again, because the non-reference picture did not move the
    // count on. It did not enter the reference list either, so POC 2 is still the entry found.
    ASSERT_EQ(two.Slice(P(2)), 0);
    EXPECT_EQ(two.h.out.iPoc, 4);
    EXPECT_EQ(two.h.RefPocs(), std::vector<int32_t>({2}));
    // Runs past the wrap: picture 17 carries frame_num 1, but 16 is added for the wrap, giving POC
    // 34 and a reference at 32.
    for (int n = 3; n < 20; ++n) {
        ASSERT_EQ(two.Slice(P(n % 16)), 0) << n;
        EXPECT_EQ(two.h.out.iPoc, 2 * n);
        EXPECT_EQ(two.h.out.iFrameNum, n % 16);
        EXPECT_EQ(two.h.RefPocs(), std::vector<int32_t>({2 * n - 2}));
    }

    // Type 0 with 16 lsb values: the MSB follows the wrap.
    SpsFields sps0;
    sps0.poc_type = 0;
    // Four bits of lsb give 16 values, so a change of half that range, 8, decides whether a wrap
    // took place.
    sps0.log2_max_poc_lsb_minus4 = 0;
    Crafted zero(sps0);
    ASSERT_EQ(zero.Slice(Idr()), 0);
    const int lsbs[] = {4, 8, 12, 0, 4, 10, 14, 2, 13};
    // From lsb 12 to 0 is a fall of 12, so the upper part rises by 16 and the POC is 16. The fall
    // from 14 to 2 raises it to 32, giving 34. From 2 to 13 is a rise of 11, more than half, so
    // the upper part drops back to 16 and the POC is 29.
    const int pocs[] = {4, 8, 12, 16, 20, 26, 30, 34, 29};  // the last steps back across the wrap
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(zero.Slice(P(i + 1, lsbs[i])), 0) << i;
        EXPECT_EQ(zero.h.out.iPoc, pocs[i]) << i;
        EXPECT_EQ(zero.h.RefPocs(), std::vector<int32_t>({i == 0 ? 0 : pocs[i - 1]})) << i;
    }

    // Type 1: expected POCs from the cycle of offsets, deltas added, a
    // negative delta refused.
    SpsFields sps1;
    sps1.poc_type = 1;
    // One full cycle adds 2 + 4 = 6, so frame 1 is expected at 2 and frame 2 at 6.
    sps1.offset_for_ref_frame = {2, 4};
    sps1.offset_for_non_ref_pic = -1;
    Crafted one(sps1);
    ASSERT_EQ(one.Slice(Idr()), 0);
    EXPECT_EQ(one.h.out.iPoc, 0);
    ASSERT_EQ(one.Slice(P(1)), 0);
    EXPECT_EQ(one.h.out.iPoc, 2);
    SliceFields withDelta = P(2);
    withDelta.delta_poc0 = 1;
    ASSERT_EQ(one.Slice(withDelta), 0);
    // The expected 6 plus the delta of 1 from the slice.
    EXPECT_EQ(one.h.out.iPoc, 7);
    SliceFields nonRef1 = P(3);
    nonRef1.nal_ref_idc = 0;
    ASSERT_EQ(one.Slice(nonRef1), 0);
    EXPECT_EQ(one.h.out.iPoc, 5);  // absFrameNum 2: 2 + 4, offset -1
    // frame_num 3 is still valid after the non-reference picture, so only the delta can cause the
    // refusal.
    SliceFields negative = P(3);
    negative.delta_poc0 = -2;
    EXPECT_EQ(one.Slice(negative), vrtp::kH264RefSyntax);
    EXPECT_TRUE(Logged(one.h, "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n"));
}

// Sends more pictures than the store can hold, without any marking commands, and checks that the
// oldest one leaves each time.
TEST(H264RefMarking, SlidingWindowKeepsNumRefFrames)
{
    for (int refs : {1, 3}) {
        SpsFields sps;
        sps.num_ref_frames = refs;
        PpsFields pps;
        pps.num_ref_idx_l0_minus1 = refs - 1;
        Crafted c(sps, pps);
        ASSERT_EQ(c.Slice(Idr()), 0);
        // Ends at 11, below the wrap at 16, so n can serve directly as frame_num.
        for (int n = 1; n < 12; ++n) {
            ASSERT_EQ(c.Slice(P(n)), 0) << n;
            std::vector<int32_t> expected;
            // With three references, picture 5 expects frames 4, 3 and 2, that is POCs 8, 6 and 4.
            // The test on zero shortens the list while fewer pictures have been decoded.
            for (int k = n - 1; k >= 0 && k >= n - refs; --k) {
                expected.push_back(2 * k);
            }
            EXPECT_EQ(c.h.RefPocs(), expected) << "refs " << refs << " picture " << n;
        }
    }
}

// Finds the limit on marking commands in one slice: 62 are accepted and 63 refused.
TEST(H264RefMarking, MmcoListLength)
{
    for (int count : {62, 63}) {
        Crafted c;
        ASSERT_EQ(c.Slice(Idr()), 0);
        SliceFields s = P(1);
        s.adaptive = true;
        // No long-term picture exists here, so repeating MMCO 4 releases nothing and only the
        // length of the list differs between the two runs.
        s.mmcos.assign(static_cast<size_t>(count), MmcoCommand{4, 1, 0});
        EXPECT_EQ(c.Slice(s), count == 62 ? 0 : vrtp::kH264RefSyntax) << count;
    }
}

// Follows a few pictures through short-term and long-term marking. Marking commands take effect
// after their own slice's list has been built, so their result is visible from the next picture
// on.
TEST(H264RefMarking, LongTermPicturesFollowShortTermInList)
{
    SpsFields sps;
    sps.num_ref_frames = 3;
    PpsFields pps;
    // Three active entries, so that RefPocs shows the whole store and not just its front.
    pps.num_ref_idx_l0_minus1 = 2;
    Crafted c(sps, pps);
    ASSERT_EQ(c.Slice(Idr()), 0);
    SliceFields p1 = P(1);  // becomes long-term index 1 (MMCO 6)
    p1.adaptive = true;
    p1.mmcos = {{6, 0, 1}};
    ASSERT_EQ(c.Slice(p1), 0);
    SliceFields p2 = P(2);  // turns the IDR (PicNum 0) into long-term index 0 (MMCO 3)
    p2.adaptive = true;
    // The picture is named by distance: 2 - (1 + 1) is 0, the IDR, which receives long-term index
    // 0.
    p2.mmcos = {{3, 1, 0}};
    ASSERT_EQ(c.Slice(p2), 0);
    // P2's own list: the short-term IDR, then long-term P1.
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({0, 2}));
    ASSERT_EQ(c.Slice(P(3)), 0);
    // Short-term P2, then long-term index 0 (the IDR), index 1 (P1).
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({4, 0, 2}));

    // Reordering a long-term picture to the front (idc 2).
    SliceFields p4 = P(4);
    p4.reorder = true;
    // Command 2 names a long-term picture by its number, here 1, which is P1 with POC 2.
    p4.reorder_cmds = {{2, 1}};
    ASSERT_EQ(c.Slice(p4), 0);
    // P1 moves to the front and the others keep their order behind it. P2 is gone: when P3 was
    // stored, the sliding window dropped the oldest short-term picture and left the long-term ones
    // alone.
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({2, 6, 0}));

    // MMCO 2 releases long-term index 1; MMCO 1 releases P3 (PicNum 3).
    SliceFields p5 = P(5);
    p5.adaptive = true;
    p5.mmcos = {{2, 1, 0}, {1, 1, 0}};
    ASSERT_EQ(c.Slice(p5), 0);
    ASSERT_EQ(c.Slice(P(6)), 0);
    // P5 and P4 come first as short-term pictures, newest first, followed by the IDR, which is
    // still long-term. P1 no longer appears.
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({10, 8, 0}));

    // Reordering to a picture that is no longer a reference fails.
    SliceFields p7 = P(7);
    p7.reorder = true;
    // Long-term number 1 was released by P5, so the command has nothing to find and the whole
    // slice is refused.
    p7.reorder_cmds = {{2, 1}};
    EXPECT_EQ(c.Slice(p7), vrtp::kH264RefSyntax);
}

// MMCO 5 drops the stored references and makes the picture that carries it count as frame 0 for
// those that follow.
TEST(H264RefMarking, Mmco5StartsNumberingAgain)
{
    SpsFields sps;
    sps.num_ref_frames = 2;
    Crafted c(sps);
    ASSERT_EQ(c.Slice(Idr()), 0);
    ASSERT_EQ(c.Slice(P(1)), 0);
    SliceFields p2 = P(2);
    p2.adaptive = true;
    p2.mmcos = {{5}};
    ASSERT_EQ(c.Slice(p2), 0);
    // The picture still reports the POC it was decoded with, 2 * 2; the reset applies only to what
    // comes after it.
    EXPECT_EQ(c.h.out.iPoc, 4);
    // After the reset frame_num 1 follows and the list holds only that
    // picture, now with POC 0.
    ASSERT_EQ(c.Slice(P(1)), 0);
    // Twice frame_num 1, counted from the reset. Without it, a 1 after frame 2 would not continue
    // the numbering.
    EXPECT_EQ(c.h.out.iPoc, 2);
    EXPECT_EQ(c.h.RefPocs(), std::vector<int32_t>({0}));
}

// First counts the allocations of a successful run, then repeats the run once per allocation with
// that one failing. The units are chosen so that two pictures are stored, which reaches the
// allocations made during decoding as well as those made by Create.
TEST(H264RefHooks, AllocationFailuresLeaveNothingAllocated)
{
    const SpsFields sps;
    const PpsFields pps;
    const std::vector<std::vector<uint8_t>> units = {WriteSps(sps), WritePps(pps), WriteSlice(Idr(), sps, pps),
                                                     WriteSlice(P(1), sps, pps)};
    int total = 0;
    {
        H264RefHarness h;
        ASSERT_EQ(h.Create(), 0);
        for (const auto &unit : units) {
            ASSERT_EQ(h.Feed(unit), 0);
        }
        EXPECT_LE(h.Live(), 18u);
        // Read before Delete; this number sets how often the failure loop runs.
        total = h.Allocations();
        EXPECT_EQ(h.Delete(), 0);
        EXPECT_EQ(h.Live(), 0u);
    }
    // If the parser begins to allocate differently, this stops the test, because the split at 2 in
    // the loop below depends on the order given here.
    ASSERT_EQ(total, 4);  // instance, buffer table, two slots
    for (int failAt = 1; failAt <= total; ++failAt) {
        H264RefHarness h(failAt);
        int32_t code = h.Create();
        // Stops at the first failure, whether from Create or from a unit, so that code still holds
        // it afterwards.
        for (size_t i = 0; code == 0 && i < units.size(); ++i) {
            code = h.Feed(units[i]);
        }
        EXPECT_EQ(code, vrtp::kH264RefNoMemory) << failAt;
        // The first two allocations belong to Create, which must hand back what it already
        // obtained and leave the handle null.
        if (failAt <= 2) {
            EXPECT_EQ(h.Live(), 0u) << failAt;
            EXPECT_EQ(h.Handle(), nullptr);
        } else {
            // The instance stays usable; later allocations fail at once.
            EXPECT_EQ(h.Feed(units[2]), vrtp::kH264RefNoMemory);
            // After a failed slot allocation the instance still exists, so releasing it and its
            // table is left to Delete.
            EXPECT_EQ(h.Delete(), 0);
            EXPECT_EQ(h.Live(), 0u) << failAt;
        }
    }
}

}  // namespace
