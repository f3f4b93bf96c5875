// The shared H.264 parameter-set parse over a plain reader: the fields of
// written sets, where scaling-list values land, the two forms' handling of
// an unreadable picture order count offset, the VUI's HRD fields and bounds,
// and which refusal each bad field gives (and whether the set's id was known
// by then, which decides whether a user empties that id's slot).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h264_param_sets.h"
#include "h26x_syntax/h26x_bit_reader.h"
#include "h26x_syntax/h26x_exp_golomb.h"
#include "h26x_syntax/h26x_rbsp.h"

namespace {

using dodada::h26x::H264PsResult;
using dodada::h26x::H264Pps;
using dodada::h26x::H264Sps;
using dodada_fixture::BitWriter;
using dodada_fixture::PpsFields;
using dodada_fixture::SpsFields;

// A reader as the users' are: padded fixed-length reads, ue(v) of up to 32
// leading zeros (UINT32_MAX when unreadable or above), se(v) from it, and a
// strict 32-bit se(v).
class TestReader {
public:
    // The bytes are copied because callers pass temporaries such as the result of Rbsp(), and
    // m_bits keeps a pointer to them. It has to be set up from m_rbsp, not from the argument.
    explicit TestReader(const std::vector<uint8_t> &rbsp) : m_rbsp(rbsp), m_bits(m_rbsp.data(), static_cast<uint32_t>(m_rbsp.size())) {}

    // Past the end the missing bits read as zeros, so a cut set shows up through its ue(v) and
    // se(v) fields rather than through these.
    uint32_t U(uint32_t n) { return m_bits.ReadBitsPadded(n); }
    uint32_t Ue()
    {
        uint64_t code = 0;
        // A prefix of 32 zeros can give up to 8589934590, so the range needs its own check.
        // UINT32_MAX lies above the limits that the parse sets on its fields, and an unreadable
        // count is therefore refused as too large.
        if (!Code(code) || code > UINT32_MAX) {
            return UINT32_MAX;
        }
        return static_cast<uint32_t>(code);
    }
    // An unreadable code arrives as UINT32_MAX, an odd number that maps to 2147483648; the cast
    // turns this into INT32_MIN, which is outside the range of a bounded field.
    int32_t Se() { return static_cast<int32_t>(dodada::h26x::H26X_SignedCodeNum(Ue())); }
    bool Se32(int32_t &value)
    {
        uint64_t code = 0;
        // Cleared before the read, so that a caller which goes on after a failure holds 0. The
        // read-on form of the SPS parse shows this in its offsets.
        value = 0;
        if (!Code(code)) {
            return false;
        }
        const int64_t v = dodada::h26x::H26X_SignedCodeNum(code);
        // Code numbers of 32-zero prefixes map outside int32_t: 4294967295 would be 2147483648 and
        // is held at INT32_MAX, and 8589934590 would be -4294967295 and is held at INT32_MIN.
        value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
        return true;
    }
    // Tells whether anything but the trailing bits is left, which is how a PPS with the optional
    // tail is told from one without it. The position does not move.
    bool MoreRbspData() const
    {
        const uint32_t left = m_bits.BitsLeft();
        if (left == 0) {
            return false;
        }
        // The stop bit and its zeros take at most one byte, so with more than 8 bits left there
        // must be data before them.
        if (left > 8) {
            return true;
        }
        // The look ahead is done on a copy, since reading moves the position and this method is
        // const.
        dodada::h26x::H26xBitReader copy = m_bits;
        uint32_t rest = 0;
        (void)copy.ReadBits(left, rest);
        // Only a one followed by zeros counts as the end. With 5 bits left, 10000 equals 1 << 4
        // and gives false, while 10100 gives true.
        return rest != (1U << (left - 1));
    }

private:
    struct View {
        // A reference, so that the bits of a code are consumed from the TestReader itself and the
        // next field starts after them.
        dodada::h26x::H26xBitReader &bits;
        bool ReadBit(uint32_t &bit) { return bits.ReadBit(bit); }
        bool ReadBits(uint32_t n, uint32_t &value) { return bits.ReadBits(n, value); }
    };
    bool Code(uint64_t &code)
    {
        View view{m_bits};
        // Up to 32 leading zeros are accepted, a longer prefix stops early, and the suffix is read
        // in one part.
        return dodada::h26x::H26X_ReadCodeNum(view, dodada::h26x::H26xGolombForm{32, false, false}, code);
    }

    // Declared before m_bits on purpose: members are initialized in this order, and m_bits takes
    // its pointer and size from this vector.
    std::vector<uint8_t> m_rbsp;
    dodada::h26x::H26xBitReader m_bits;
};

// The RBSP of a written unit: start code and NAL header off, emulation
// prevention removed.
std::vector<uint8_t> Rbsp(const std::vector<uint8_t> &unit)
{
    // Removing emulation prevention bytes only shortens the data, so the size of the unit is
    // enough room; the resize below cuts it to what was written.
    std::vector<uint8_t> out(unit.size());
    // The five bytes skipped are a four-byte start code and the one-byte NAL header.
    const int32_t n = dodada::h26x::H26X_RbspCopy(unit.data() + 5, static_cast<int32_t>(unit.size()) - 5, out.data(),
                                                  dodada::h26x::H26xEpbRule::kExactlyTwoZeros);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The two forms differ when an offset of picture order count type 1 cannot be read: kStop returns
// a refusal there and kReadOn carries on with the next field.
constexpr dodada::h26x::H264SpsForm kStop{true};
constexpr dodada::h26x::H264SpsForm kReadOn{false};

H264PsResult ParseSps(const std::vector<uint8_t> &rbsp, H264Sps &sps, dodada::h26x::H264SpsForm form = kStop)
{
    TestReader reader(rbsp);
    return dodada::h26x::H264_ReadSps(reader, form, sps);
}

TEST(H264ParamSets, SequenceFieldsOfAWrittenSet)
{
    // Most fields get values that differ from each other, so that one stored in its neighbour's
    // place shows up in the checks.
    SpsFields f;
    f.profile_idc = 100;
    f.constraint_flags = 0xA0;  // constraint_set0 and constraint_set2
    f.level_idc = 31;
    f.sps_id = 7;
    f.scaling_matrix = true;
    f.log2_max_frame_num_minus4 = 5;
    f.poc_type = 1;
    f.delta_pic_order_always_zero = 1;
    f.offset_for_non_ref_pic = -3;
    f.offset_for_top_to_bottom_field = 4;
    // The three entries cover both signs and a value too large for 16 bits; the vector's length
    // also becomes the coded cycle length.
    f.offset_for_ref_frame = {2, -1, 70000};
    f.num_ref_frames = 4;
    f.width_mbs_minus1 = 79;
    f.height_map_units_minus1 = 44;
    f.direct_8x8 = 1;
    f.crop = true;
    f.crop_left = 1;
    f.crop_right = 2;
    f.crop_top = 3;
    f.crop_bottom = 4;
    f.vui = 1;
    H264Sps sps;
    ASSERT_EQ(ParseSps(Rbsp(dodada_fixture::WriteSps(f)), sps), H264PsResult::kOk);
    EXPECT_EQ(sps.profile_idc, 100);
    EXPECT_EQ(sps.constraint_set0_flag, 1);
    EXPECT_EQ(sps.constraint_set1_flag, 0);
    EXPECT_EQ(sps.constraint_set2_flag, 1);
    EXPECT_EQ(sps.level_idc, 31);
    EXPECT_EQ(sps.seq_parameter_set_id, 7);
    EXPECT_EQ(sps.chroma_format_idc, 1);
    EXPECT_EQ(sps.seq_scaling_matrix_present_flag, 1);
    EXPECT_EQ(sps.scaling.present[0], 1);
    EXPECT_EQ(sps.scaling.present[1], 0);
    EXPECT_EQ(sps.scaling.list4x4[0][5], 16);  // 8 + 8, then flat
    EXPECT_EQ(sps.log2_max_frame_num_minus4, 5);
    EXPECT_EQ(sps.pic_order_cnt_type, 1);
    EXPECT_EQ(sps.delta_pic_order_always_zero_flag, 1);
    EXPECT_EQ(sps.offset_for_non_ref_pic, -3);
    EXPECT_EQ(sps.offset_for_top_to_bottom_field, 4);
    // An assertion that ends the test, because the entries checked next mean nothing if the cycle
    // length is wrong.
    ASSERT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 3);
    EXPECT_EQ(sps.offset_for_ref_frame[0], 2);
    EXPECT_EQ(sps.offset_for_ref_frame[1], -1);
    EXPECT_EQ(sps.offset_for_ref_frame[2], 70000);
    EXPECT_EQ(sps.num_ref_frames, 4);
    EXPECT_EQ(sps.gaps_in_frame_num_value_allowed_flag, 0);
    EXPECT_EQ(sps.pic_width_in_mbs_minus1, 79);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1, 44);
    EXPECT_EQ(sps.frame_mbs_only_flag, 1);
    EXPECT_EQ(sps.direct_8x8_inference_flag, 1);
    EXPECT_EQ(sps.frame_cropping_flag, 1);
    // The width is (79 + 1) * 16 = 1280. With 4:2:0 frames a crop unit is two luma samples, so
    // left 1 and right 2 remove 6. The height is (44 + 1) * 16 = 720, and 3 + 4 units remove 14.
    EXPECT_EQ(dodada::h26x::H264_SpsCroppedWidth(sps), 1280 - 6);
    EXPECT_EQ(dodada::h26x::H264_SpsCroppedHeight(sps), 720 - 14);
    // H264_ReadSps ends with this flag; the VUI behind it is left to a separate call of
    // H264_ReadVui on the same reader.
    EXPECT_EQ(sps.vui_parameters_present_flag, 1);
    // Nothing of the VUI is read by H264_ReadSps.
    EXPECT_EQ(sps.pic_struct_present_flag, 0);
}

TEST(H264ParamSets, PictureFieldsOfAWrittenSet)
{
    // Several values sit on the edge of what is accepted: SPS id 31, 32 list 1 references (coded
    // 31), a QP of 0 (-26), a QS of 51 (25) and a chroma offset of -12. One step further is
    // refused in the test of bad picture fields.
    PpsFields f;
    f.pps_id = 200;
    f.sps_id = 31;
    f.cabac = 1;
    f.bottom_field_poc_present = 1;
    f.num_ref_idx_l0_minus1 = 3;
    f.num_ref_idx_l1_minus1 = 31;
    f.pic_init_qp_minus26 = -26;
    f.pic_init_qs_minus26 = 25;
    f.chroma_qp_index_offset = -12;
    f.deblocking_control = 1;
    f.constrained_intra = 1;
    f.redundant_pic_cnt_present = 1;
    H264Pps pps;
    {
        // A reader holds one unit, so each parse gets its own; the block ends this one and lets
        // the name be used again below.
        TestReader reader(Rbsp(dodada_fixture::WritePps(f)));
        ASSERT_EQ(dodada::h26x::H264_ReadPps(reader, pps), H264PsResult::kOk);
    }
    EXPECT_EQ(pps.pic_parameter_set_id, 200);
    EXPECT_EQ(pps.seq_parameter_set_id, 31);
    EXPECT_EQ(pps.entropy_coding_mode_flag, 1);
    EXPECT_EQ(pps.bottom_field_pic_order_in_frame_present_flag, 1);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active_minus1, 3);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active_minus1, 31);
    EXPECT_EQ(pps.pic_init_qp_minus26, -26);
    EXPECT_EQ(pps.pic_init_qs_minus26, 25);
    EXPECT_EQ(pps.chroma_qp_index_offset, -12);
    EXPECT_EQ(pps.deblocking_filter_control_present_flag, 1);
    EXPECT_EQ(pps.constrained_intra_pred_flag, 1);
    EXPECT_EQ(pps.redundant_pic_cnt_present_flag, 1);
    // Without the tail: no 8x8 transform, the second offset is the first.
    EXPECT_EQ(pps.transform_8x8_mode_flag, 0);
    EXPECT_EQ(pps.second_chroma_qp_index_offset, -12);

    // With the tail; its offset is not bounded here (the decoder bounds it).
    f.high_tail = true;
    f.transform_8x8 = 1;
    f.second_chroma_qp_index_offset = 13;
    TestReader reader(Rbsp(dodada_fixture::WritePps(f)));
    // The same pps is filled a second time, so the second offset copied from the first in the
    // parse above has to be replaced by the coded 13.
    ASSERT_EQ(dodada::h26x::H264_ReadPps(reader, pps), H264PsResult::kOk);
    EXPECT_EQ(pps.transform_8x8_mode_flag, 1);
    EXPECT_EQ(pps.pic_scaling_matrix_present_flag, 0);
    EXPECT_EQ(pps.second_chroma_qp_index_offset, 13);
}

TEST(H264ParamSets, ScalingListValuesLandInColumnMajorOrder)
{
    // Deltas giving 1, 2, .. 16 in scan order.
    BitWriter w;
    // Each entry is coded as a difference from the one before, and the first from 8: -7 gives 1,
    // and each +1 after it gives the next value.
    w.Se(1 - 8);
    for (int j = 1; j < 16; ++j) {
        w.Se(1);
    }
    w.Trailing();
    TestReader reader(w.Bytes());
    uint8_t list[16] = {};
    // Neither 0 nor 1, so that the checks show the call storing the flag in both cases.
    uint8_t useDefault = 9;
    dodada::h26x::H264_ReadScalingList(reader, list, 16, useDefault);
    EXPECT_EQ(useDefault, 0);
    for (int j = 0; j < 16; ++j) {
        // The table turns a scan position into an index of 4 * column + row, while the values
        // themselves run in scan order.
        EXPECT_EQ(list[dodada::h26x::kH264Zigzag4x4ColumnMajor[j]], j + 1) << j;
    }
    // Scan position 1 is row 0, column 1 (entry 4); position 2 row 1, column 0 (entry 1).
    EXPECT_EQ(list[4], 2);
    EXPECT_EQ(list[1], 3);

    // A first value of 0 asks for the default list: the rest keeps 8.
    BitWriter d;
    // 8 - 8 = 0 ends the coding of the list, so no further delta is written. The array still holds
    // 1 to 16 from the parse above, which shows that all 16 entries are set to 8.
    d.Se(-8);
    d.Trailing();
    TestReader defaults(d.Bytes());
    dodada::h26x::H264_ReadScalingList(defaults, list, 16, useDefault);
    EXPECT_EQ(useDefault, 1);
    for (uint8_t v : list) {
        EXPECT_EQ(v, 8);
    }

    // Deltas outside -128..127 wrap modulo 256.
    BitWriter m;
    m.Se(-300);  // 8 - 300 = -292 = 220 (mod 256)
    // Only two deltas are written for 64 entries. The stop bit reads as a third delta of 0, and
    // the unreadable ones after it come out as INT32_MIN from Se or 0 from Se32. Both are 0 modulo
    // 256, so 220 holds up to the last scan position.
    m.Se(0);
    m.Trailing();
    TestReader wrapped(m.Bytes());
    uint8_t list8[64] = {};
    dodada::h26x::H264_ReadScalingList(wrapped, list8, 64, useDefault);
    EXPECT_EQ(list8[0], 220);
    EXPECT_EQ(list8[dodada::h26x::kH264Zigzag8x8ColumnMajor[63]], 220);
}

// A baseline SPS cut off just after its picture order count type 1 and the
// delta flag: the offsets cannot be read.
std::vector<uint8_t> SpsCutInsideThePocOffsets()
{
    BitWriter w;
    // Profile 66 has no chroma format, bit depth or scaling fields, so log2_max_frame_num_minus4
    // follows the id directly.
    w.U(66, 8);
    w.U(0, 8);
    w.U(30, 8);
    w.Ue(0);  // sps id
    w.Ue(0);  // log2_max_frame_num_minus4
    w.Ue(1);  // pic_order_cnt_type
    w.U(0, 1);  // delta_pic_order_always_zero_flag
    // No trailing bits are written: the stop bit would read as a complete se(v) code of 0, and the
    // first offset would no longer be unreadable. The fields take 30 bits, which leaves two filler
    // bits in the fourth byte.
    return w.Bytes();
}

TEST(H264ParamSets, UnreadablePocOffsetStopsOnlyTheStoppingForm)
{
    H264Sps sps;
    EXPECT_EQ(ParseSps(SpsCutInsideThePocOffsets(), sps, kStop), H264PsResult::kPocOffsetUnreadable);
    // The id was read before the offsets, so a user can still empty the slot of the broken set.
    EXPECT_TRUE(dodada::h26x::H264_PsIdKnown(H264PsResult::kPocOffsetUnreadable));
    // Reading on, the offsets are 0 and the cycle length (unreadable too)
    // comes out too large.
    EXPECT_EQ(ParseSps(SpsCutInsideThePocOffsets(), sps, kReadOn), H264PsResult::kPocCycleAbove255);
    // These zeros come from Se32, which clears its value before it fails. Se would have given
    // INT32_MIN.
    EXPECT_EQ(sps.offset_for_non_ref_pic, 0);
    EXPECT_EQ(sps.offset_for_top_to_bottom_field, 0);
}

struct VuiCase {
    const char *name;
    // The coded value, one less than the number of CPBs.
    int cpbCnt;
    int reorderFrames;  // -1: no bitstream restriction
    H264PsResult result;
};

TEST(H264ParamSets, VuiHrdFieldsAndBounds)
{
    // The rows lie on both sides of each limit: a coded CPB count of 32 passes and 33 is refused,
    // 16 reorder frames pass and 17 are refused.
    const VuiCase cases[] = {
        {"one cpb", 0, -1, H264PsResult::kOk},
        {"33 cpbs", 32, 16, H264PsResult::kOk},
        {"34 cpbs", 33, -1, H264PsResult::kCpbCount},
        {"17 reorder frames", 1, 17, H264PsResult::kNumReorderFrames},
    };
    for (const VuiCase &c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.U(1, 1);  // aspect_ratio_info_present_flag
        // 255 is Extended_SAR, which makes the sample aspect ratio follow as two 16-bit numbers,
        // here 4:3.
        w.U(255, 8);
        w.U(4, 16);
        w.U(3, 16);
        w.U(0, 1);  // overscan
        w.U(1, 1);  // video_signal_type_present_flag
        // The video format, the full range flag and the flag for a colour description, which is
        // set, so three bytes of colour codes follow.
        w.U(5, 3);
        w.U(0, 1);
        w.U(1, 1);
        w.U(0x010101, 24);
        w.U(0, 1);  // chroma_loc
        w.U(1, 1);  // timing_info_present_flag
        // The tick is 1001 / 60000 of a second and a frame lasts two ticks: 60000 / 2002 is about
        // 29.97 frames per second.
        w.U(1001, 32);
        w.U(60000, 32);
        w.U(1, 1);
        w.U(1, 1);  // nal_hrd_parameters_present_flag
        w.Ue(static_cast<uint64_t>(c.cpbCnt));
        // A refused count ends the parse at once, so nothing needs to be written after it.
        if (c.cpbCnt <= 32) {
            w.U(2, 4);
            w.U(3, 4);
            // Runs up to and including cpbCnt, since the coded count is one less than the number
            // of entries. Each entry has a bit rate, a size and a constant bit rate flag.
            for (int i = 0; i <= c.cpbCnt; ++i) {
                w.Ue(1000);
                w.Ue(2000);
                w.U(1, 1);
            }
            // Four lengths in a row with different values, so that a swap between them would be
            // seen in the checks.
            w.U(23, 5);  // initial_cpb_removal_delay_length_minus1
            w.U(22, 5);
            w.U(21, 5);
            w.U(20, 5);
            w.U(0, 1);  // vcl_hrd_parameters_present_flag
            // This flag is in the stream only because one of the two HRD flags above is set;
            // without an HRD, pic_struct_present_flag would follow directly.
            w.U(0, 1);  // low_delay_hrd_flag
            w.U(1, 1);  // pic_struct_present_flag
            w.U(c.reorderFrames >= 0 ? 1 : 0, 1);
            if (c.reorderFrames >= 0) {
                // The restriction's fields come in a fixed order: the motion vector flag, two size
                // limits, two vector lengths, then the reorder count that is under test and the
                // buffering count.
                w.U(1, 1);
                w.Ue(2);
                w.Ue(1);
                w.Ue(16);
                w.Ue(16);
                w.Ue(static_cast<uint64_t>(c.reorderFrames));
                w.Ue(4);
            }
        }
        w.Trailing();
        TestReader reader(w.Bytes());
        // Set to zeros, as no SPS parse comes first here: the reader starts right at the VUI.
        H264Sps sps{};
        EXPECT_EQ(dodada::h26x::H264_ReadVui(reader, sps), c.result);
        EXPECT_EQ(sps.nal_hrd_parameters_present_flag, 1);
        // The two sides must differ, which says that the text is empty exactly for kOk: for kOk
        // they are true and false, and for a refusal false and true.
        EXPECT_NE(std::string(dodada::h26x::H264_PsResultText(c.result)).empty(), c.result != H264PsResult::kOk);
        // The refusal comes before the rest of the HRD is read, so the fields checked below were
        // never filled. With 17 reorder frames the parse gets past them first, and they are
        // checked.
        if (c.result == H264PsResult::kCpbCount) {
            continue;
        }
        EXPECT_EQ(sps.nal_hrd.cpb_cnt_minus1, c.cpbCnt);
        EXPECT_EQ(sps.nal_hrd.cpb_removal_delay_length_minus1, 22);
        EXPECT_EQ(sps.nal_hrd.dpb_output_delay_length_minus1, 21);
        EXPECT_EQ(sps.nal_hrd.time_offset_length, 20);
        EXPECT_EQ(sps.vcl_hrd_parameters_present_flag, 0);
        EXPECT_EQ(sps.pic_struct_present_flag, 1);
    }
}

struct SpsRefusal {
    const char *name;
    // Applied to a set of default fields with id 5; it changes just what is needed to reach the
    // refusal in question.
    std::function<void(SpsFields &)> change;
    H264PsResult result;
};

TEST(H264ParamSets, EachBadSequenceFieldGivesItsRefusal)
{
    // The minus4 and minus8 fields hide the real numbers: 13 means 13 + 4 = 17 bits, and a bit
    // depth field of 2 means 10 bits. The crop row removes 40 + 49 = 89 units, which is 178 luma
    // samples.
    const SpsRefusal cases[] = {
        {"profile 88", [](SpsFields &s) { s.profile_idc = 88; }, H264PsResult::kProfile},
        {"level 52", [](SpsFields &s) { s.level_idc = 52; }, H264PsResult::kLevelAbove51},
        {"level 14", [](SpsFields &s) { s.level_idc = 14; }, H264PsResult::kLevelNotInAnnexA},
        {"sps id 32", [](SpsFields &s) { s.sps_id = 32; }, H264PsResult::kSpsId},
        {"4:2:2", [](SpsFields &s) { s.chroma_format_idc = 2; }, H264PsResult::kChromaFormat},
        {"10-bit luma", [](SpsFields &s) { s.bit_depth_luma_minus8 = 2; }, H264PsResult::kBitDepthLuma},
        {"10-bit chroma", [](SpsFields &s) { s.bit_depth_chroma_minus8 = 2; }, H264PsResult::kBitDepthChroma},
        {"transform bypass", [](SpsFields &s) { s.qpprime_bypass = 1; }, H264PsResult::kTransformBypass},
        {"log2 frame num 17", [](SpsFields &s) { s.log2_max_frame_num_minus4 = 13; }, H264PsResult::kLog2MaxFrameNum},
        {"poc type 3", [](SpsFields &s) { s.poc_type = 3; }, H264PsResult::kPocType},
        {"log2 poc lsb 17", [](SpsFields &s) { s.poc_type = 0; s.log2_max_poc_lsb_minus4 = 13; },
         H264PsResult::kLog2MaxPocLsb},
        {"empty poc cycle", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.clear(); },
         H264PsResult::kPocCycleZero},
        {"poc cycle of 256", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.assign(256, 1); },
         H264PsResult::kPocCycleAbove255},
        {"17 reference frames", [](SpsFields &s) { s.num_ref_frames = 17; }, H264PsResult::kRefFrames},
        {"one macroblock wide", [](SpsFields &s) { s.width_mbs_minus1 = 0; }, H264PsResult::kWidth},
        {"one macroblock high", [](SpsFields &s) { s.height_map_units_minus1 = 0; }, H264PsResult::kHeight},
        {"9001 macroblocks", [](SpsFields &s) { s.width_mbs_minus1 = 9000; s.height_map_units_minus1 = 1; },
         H264PsResult::kPictureSize},
        {"field coding", [](SpsFields &s) { s.frame_mbs_only = 0; }, H264PsResult::kFieldCoding},
        {"crop past the width", [](SpsFields &s) { s.crop = true; s.crop_left = 40; s.crop_right = 49; },
         H264PsResult::kCropOffsets},
    };
    for (const SpsRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields f;
        // Set before the change is applied, so that the row with the bad id can replace it.
        f.sps_id = 5;
        c.change(f);
        H264Sps sps;
        const H264PsResult result = ParseSps(Rbsp(dodada_fixture::WriteSps(f)), sps);
        EXPECT_EQ(result, c.result);
        // The comparison rests on the order of the enumerators: the refusals up to and including
        // kSpsId come before a usable id, the later ones after it. A new refusal has to be placed
        // in H264PsResult by that rule.
        const bool idKnown = c.result > H264PsResult::kSpsId;
        EXPECT_EQ(dodada::h26x::H264_PsIdKnown(result), idKnown);
        if (idKnown) {
            // The id must be stored even though the set is refused, because the user needs it to
            // find the slot to empty.
            EXPECT_EQ(sps.seq_parameter_set_id, 5);
        }
        EXPECT_FALSE(std::string(dodada::h26x::H264_PsResultText(result)).empty());
    }
}

struct PpsRefusal {
    const char *name;
    std::function<void(PpsFields &)> change;
    H264PsResult result;
};

TEST(H264ParamSets, EachBadPictureFieldGivesItsRefusal)
{
    // Nine slice groups (coded 8) and two (coded 1) give different refusals: the first is outside
    // the coded range, the second is within it but still not accepted. The QP rows are offsets
    // from 26: 26 + 26 = 52 and -27 + 26 = -1.
    const PpsRefusal cases[] = {
        {"pps id 256", [](PpsFields &p) { p.pps_id = 256; }, H264PsResult::kPpsId},
        {"sps id 32", [](PpsFields &p) { p.sps_id = 32; }, H264PsResult::kPpsSpsId},
        {"nine slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 8; }, H264PsResult::kSliceGroupsAbove7},
        {"two slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 1; }, H264PsResult::kSliceGroups},
        {"33 l0 refs", [](PpsFields &p) { p.num_ref_idx_l0_minus1 = 32; }, H264PsResult::kRefIdxL0},
        {"33 l1 refs", [](PpsFields &p) { p.num_ref_idx_l1_minus1 = 32; }, H264PsResult::kRefIdxL1},
        {"weighted prediction", [](PpsFields &p) { p.weighted_pred = 1; }, H264PsResult::kWeightedPred},
        {"weighted bi-prediction", [](PpsFields &p) { p.weighted_bipred = 1; }, H264PsResult::kWeightedBipred},
        {"qp 52", [](PpsFields &p) { p.pic_init_qp_minus26 = 26; }, H264PsResult::kPicInitQp},
        {"qs -1", [](PpsFields &p) { p.pic_init_qs_minus26 = -27; }, H264PsResult::kPicInitQs},
        {"chroma offset -13", [](PpsFields &p) { p.chroma_qp_index_offset = -13; }, H264PsResult::kChromaQpOffset},
    };
    for (const PpsRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        PpsFields f;
        f.pps_id = 9;
        c.change(f);
        TestReader reader(Rbsp(dodada_fixture::WritePps(f)));
        H264Pps pps;
        const H264PsResult result = dodada::h26x::H264_ReadPps(reader, pps);
        EXPECT_EQ(result, c.result);
        // The limit here is kPpsSpsId, not kPpsId: a PPS that names a bad SPS id counts as having
        // no known id, although its own id, 9, comes earlier in the unit. The order of the
        // enumerators matters here too.
        const bool idKnown = c.result > H264PsResult::kPpsSpsId;
        EXPECT_EQ(dodada::h26x::H264_PsIdKnown(result), idKnown);
        if (idKnown) {
            EXPECT_EQ(pps.pic_parameter_set_id, 9);
        }
        EXPECT_FALSE(std::string(dodada::h26x::H264_PsResultText(result)).empty());
    }
}

}  // namespace
