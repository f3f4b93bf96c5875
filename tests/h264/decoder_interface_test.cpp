// The own decoder's interface: creation checks, argument checks, locating
// the NAL unit in both modes, the waiting state and type filter, and every
// refusal of parameter sets, slice headers and prefix units, each with its
// code and exact log text. Inputs are crafted with the header writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cabac_slice_writer.h"
#include "decoder_host.h"
#include "h264_header_writer.h"

namespace {

using dodada_fixture::MmcoCommand;
using dodada_fixture::PpsFields;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WrapNal;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using h264_test::DecoderHost;

// The base most tests edit. Fields not set here keep the fixture defaults, and the tests rely on
// them: SlicesBeforeParameterSets reads 176x144 back from this set, which is 11x9 = 99
// macroblocks. The crop limits (88 and 72) and the first invalid first_mb (99) used further down
// follow from that size, so changing it means recomputing those cases.
SpsFields BaseSps()
{
    SpsFields sps;
    sps.profile_idc = 66;
    sps.num_ref_frames = 2;
    return sps;
}

SliceFields Idr()
{
    SliceFields s;
    s.idr = true;
    s.slice_type = 7;
    return s;
}

// The type stays at the fixture default. The caller has to pass the previous reference picture's
// frame_num plus one; a larger step counts as a lost frame and starts the waiting state tested in
// FrameNumberJumpAndReordering.
SliceFields P(int frameNum)
{
    SliceFields s;
    s.frame_num = frameNum;
    return s;
}

// A host that has taken the SPS and PPS.
void Prime(DecoderHost &host, const SpsFields &sps, const PpsFields &pps)
{
    // A failed ASSERT returns from this helper only, not from the test that called it, so the
    // caller goes on feeding slices and may report follow-up failures. Look at the first failure.
    ASSERT_EQ(host.Feed(WriteSps(sps)), 0u) << host.LastLog();
    ASSERT_EQ(host.Feed(WritePps(pps)), 0u) << host.LastLog();
}

// Each case takes parameters that would be accepted and spoils one of them, so the code returned
// can only belong to that edit. Intervals 14 and 15 pin both sides of the limit.
TEST(DecoderInterface, CreationChecks)
{
    struct Case {
        const char *name;
        std::function<void(IVL264D_INIT_PARAM &)> edit;
        uint32_t code;
        // The case without a log function expects a code but no text, as there is nothing to log
        // through.
        const char *log;  // null: nothing logged
    };
    const Case cases[] = {
        {"log", [](IVL264D_INIT_PARAM &p) { p.LogFxn = nullptr; }, 0xF0202003u, nullptr},
        {"malloc", [](IVL264D_INIT_PARAM &p) { p.MallocFxn = nullptr; }, 0xF0202001u,
         "IVL264D_Create : pstInitParam->MallocFxn is NULL !\n"},
        {"free", [](IVL264D_INIT_PARAM &p) { p.FreeFxn = nullptr; }, 0xF0202002u,
         "IVL264D_Create : pstInitParam->FreeFxn is NULL !\n"},
        {"interval 14", [](IVL264D_INIT_PARAM &p) { p.iRsolutionInterval = 14; }, 0xF0202004u,
         "IVL264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n"},
        {"interval 15", [](IVL264D_INIT_PARAM &p) { p.iRsolutionInterval = 15; }, 0u, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument leaves the creation call to the test, so the handle is still null
        // when IVL264D_Create runs.
        DecoderHost host(0, false);
        // A copy, so the edit does not change the parameters held by the host.
        IVL264D_INIT_PARAM params = host.Params();
        c.edit(params);
        EXPECT_EQ(IVL264D_Create(&host.handle, &params), c.code);
        if (c.log == nullptr) {
            EXPECT_TRUE(host.logs.empty());
        } else {
            ASSERT_EQ(host.logs.size(), 1u);
            EXPECT_EQ(host.logs[0], c.log);
            EXPECT_EQ(host.levels[0], 0);
        }
        // A refused creation must leave the handle null; FailedAllocationsAndDeletion relies on
        // the same rule to decide whether there is anything to delete.
        EXPECT_EQ(host.handle != nullptr, c.code == 0);
    }
    // A null handle pointer and null parameters share one code. Neither call gets far enough to
    // create an instance.
    DecoderHost host(0, false);
    EXPECT_EQ(IVL264D_Create(nullptr, &host.Params()), 0xF0202000u);
    EXPECT_EQ(IVL264D_Create(&host.handle, nullptr), 0xF0202000u);
}

TEST(DecoderInterface, HandleAndArgumentChecks)
{
    DecoderHost host;
    ASSERT_EQ(host.createCode, 0u);
    // A well-formed unit of type 9 behind a four-byte start code, so that in the calls below only
    // the handle or the argument under test is wrong.
    uint8_t bytes[8] = {0, 0, 0, 1, 9, 0xF0, 0, 0};
    IVL264D_INARGS in{bytes, 8, 1};
    IVL264D_OUTARGS out{};
    EXPECT_EQ(IVL264D_Decode(nullptr, &in, &out), 0xF0201000u);
    // Zero-filled memory stands for a pointer that is not null but was never created. It must be
    // told apart from a null handle: code ...1001 instead of ...1000. The size and alignment are
    // generous so that the decoder's look at the supposed instance stays inside the array.
    alignas(16) uint8_t notAnInstance[4096] = {};
    EXPECT_EQ(IVL264D_Decode(notAnInstance, &in, &out), 0xF0201001u);
    EXPECT_EQ(IVL264D_Delete(notAnInstance), 0xF0201001u);
    EXPECT_EQ(IVL264D_Delete(nullptr), 0xF0201000u);
    int32_t values[32];
    int32_t sei = 0;
    EXPECT_EQ(IVL264D_GetLongIndex(nullptr, values, &sei), 0xF0201000u);

    // From here the handle is valid, so the refusals of IVL264D_Decode also produce text. The
    // newest entry is compared because these calls add to the same host's log list one after
    // another.
    EXPECT_EQ(IVL264D_Decode(host.handle, nullptr, &out), 0xF0202000u);
    EXPECT_EQ(host.logs.back(), "IVL264D_Decode : pstInArgs is NULL !\n");
    EXPECT_EQ(IVL264D_Decode(host.handle, &in, nullptr), 0xF0202000u);
    EXPECT_EQ(host.logs.back(), "IVL264D_Decode : pstOutArgs is NULL !\n");
    IVL264D_INARGS noStream{nullptr, 8, 1};
    EXPECT_EQ(IVL264D_Decode(host.handle, &noStream, &out), 0xF0202005u);
    EXPECT_EQ(host.logs.back(), "IVL264D_Decode : pstInArgs->pStream is NULL !\n");
    EXPECT_EQ(IVL264D_GetLongIndex(host.handle, nullptr, &sei), 0xF0202000u);

    // A fresh instance: no long-term frame, no SEI value.
    EXPECT_EQ(IVL264D_GetLongIndex(host.handle, values, &sei), 0u);
    // All 32 entries must be written, with -1 for an unused one. Callers therefore have to supply
    // room for 32 values.
    for (int32_t v : values) {
        EXPECT_EQ(v, -1);
    }
    EXPECT_EQ(sei, 0);

    IVL264D_VERSION version{};
    EXPECT_EQ(IVL264D_GetVersion(&version), 0u);
    // Release date and compile version are pinned as literals, so a change to either in the
    // decoder has to be made here as well.
    EXPECT_STREQ(version.acReleaseTime, "2019.11.05");
    EXPECT_EQ(version.uiCompileVersion, 4u);
    EXPECT_EQ(IVL264D_GetVersion(nullptr), 0xF0202000u);
}

// Mode 1 takes the buffer as one unit that starts with a start code. Mode 0 searches a byte stream
// for a start code and needs the following one to know where the unit ends.
TEST(DecoderInterface, LocatingTheNalUnit)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int mode;
        uint32_t code;
        // How far the caller may advance. It is 0 when the same bytes should be offered again, as
        // for a stream unit whose end has not arrived, and the whole size when the buffer holds
        // nothing usable.
        int32_t bytesUsed;
        uint32_t nalType;  // 0xFFFF: not checked
    };
    // Counts traced: nine bytes with a four-byte code and three trailing zeros give 4 + 2 = 6
    // used. In stream mode one leading byte, the four-byte code and two unit bytes give 7, and the
    // zeros before the next start code are not counted. Behind a three-byte code in mode 1 a
    // trailing zero does count, so that case uses all 6 bytes. Sizes 5 and 6 pin the minimum size.
    const Case cases[] = {
        {"size 5", {0, 0, 1, 9, 0x10}, 1, 0xF0202006u, 0, 0xFFFF},
        {"size 6, three-byte code", {0, 0, 1, 9, 0x10, 0x00}, 1, 0u, 6, 9},
        {"00 00 02 in mode 1", {0, 0, 2, 9, 0x10, 0x00, 0x00}, 1, 0xF020400Au, 7, 0xFFFF},
        {"four-byte code, trailing zeros dropped", {0, 0, 0, 1, 9, 0x10, 0, 0, 0}, 1, 0u, 6, 9},
        {"end of sequence", {0, 0, 0, 1, 10, 0x80}, 1, 0u, 6, 10},
        {"stream mode, no closing start code", {0, 0, 0, 1, 9, 0x10, 0x80}, 0, 0xF020400Au, 0, 0xFFFF},
        {"stream mode, closed", {0, 0, 0, 1, 9, 0x10, 0, 0, 1, 9, 0x10}, 0, 0u, 6, 9},
        {"stream mode, leading bytes and zeros", {7, 0, 0, 0, 1, 9, 0x10, 0, 0, 0, 0, 1, 9}, 0, 0u, 7, 9},
        {"stream mode, no start code", {7, 7, 7, 7, 7, 7, 7}, 0, 0xF020400Au, 7, 0xFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHost host;
        // No case expects -5, so a result of 0 has to have been written and cannot be a leftover.
        host.out.iBytesUsed = -5;
        const uint32_t code = host.Feed(c.bytes, c.mode);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(host.out.iBytesUsed, c.bytesUsed);
        EXPECT_EQ(host.out.bPictureOut, 0);
        // The refused cases do not fix the reported type, as a unit may not have been found at
        // all.
        if (c.nalType != 0xFFFF) {
            EXPECT_EQ(host.out.uiNalType, c.nalType);
        }
        // The user pointer has to come back on refusals too, so this check is outside any
        // condition.
        EXPECT_EQ(host.out.pUserData, reinterpret_cast<uintptr_t>(&host));
    }
    // The table compares only code and byte count; this call adds the text for the size refusal.
    DecoderHost host;
    EXPECT_EQ(host.Feed({0, 0, 1, 9, 0x10}), 0xF0202006u);
    EXPECT_EQ(host.LastLog(), "IVL264D_Decode : pstInArgs->iStreamSize is too small !\n");
}

// One host runs through the whole test because the waiting state is carried from call to call. The
// order of the feeds is part of the test: moving one changes what the later ones should return.
TEST(DecoderInterface, WaitingStateAndTypeFilter)
{
    DecoderHost host;
    const SpsFields sps = BaseSps();
    const PpsFields pps;
    Prime(host, sps, pps);
    ASSERT_EQ(host.Feed(WriteSlice(Idr(), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    // Frame type 3 is reported for an IDR picture and 0 for a P picture.
    EXPECT_EQ(host.out.eFrameType, 3);

    // A refused type without reference: refused, no waiting.
    EXPECT_EQ(host.Feed(WrapNal(0, 20, {0x80, 0x80})), 0xF020400Au);
    EXPECT_TRUE(host.logs.empty());
    EXPECT_EQ(host.Feed(WriteSlice(P(1), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.out.eFrameType, 0);

    // Type 20 with nal_ref_idc 1: waiting until an IDR slice.
    EXPECT_EQ(host.Feed(WrapNal(1, 20, {0x80, 0x80})), 0xF020400Au);
    EXPECT_EQ(host.LastLog(), "IVL264D_Decode :ref nal type err,waiting for I slice!\n");
    EXPECT_EQ(host.out.uiNalType, 20u);
    // frame_num 2 follows the decoded P(1) without a gap, so the refusal comes from the waiting
    // state and not from a jump.
    EXPECT_EQ(host.Feed(WriteSlice(P(2), sps, pps)), 0xF020400Au);
    EXPECT_EQ(host.out.bPictureOut, 0);
    EXPECT_EQ(host.Feed(WrapNal(0, 6, {0x40, 0x80})), 0xF020400Au);  // SEI dropped too
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.out.eFrameType, 3);
    // The IDR slice restarted the numbering at 0, which makes 1 the next valid frame_num.
    EXPECT_EQ(host.Feed(WriteSlice(P(1), sps, pps)), 0u);

    // Ignored types.
    for (int type : {2, 3, 4, 9, 10, 11, 12}) {
        EXPECT_EQ(host.Feed(WrapNal(0, type, {0x10, 0x80})), 0u) << type;
        EXPECT_EQ(host.out.bPictureOut, 0);
    }
    // Refused types without reference.
    for (int type : {0, 13, 15, 21, 31}) {
        EXPECT_EQ(host.Feed(WrapNal(0, type, {0x10, 0x80})), 0xF020400Au) << type;
    }
}

// A gap in frame_num does not stop the slice that reveals it; it affects the slices after it.
// Every assertion therefore needs the next feed to show whether a wait was started.
TEST(DecoderInterface, FrameNumberJumpAndReordering)
{
    DecoderHost host;
    SpsFields sps = BaseSps();
    sps.num_ref_frames = 3;
    const PpsFields pps;
    Prime(host, sps, pps);
    ASSERT_EQ(host.Feed(WriteSlice(Idr(), sps, pps)), 0u);
    ASSERT_EQ(host.Feed(WriteSlice(P(1), sps, pps)), 0u);
    // frame_num 2 lost: 3 is still decoded, then everything waits.
    EXPECT_EQ(host.Feed(WriteSlice(P(3), sps, pps)), 0u);
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.Feed(WriteSlice(P(4), sps, pps)), 0xF020400Au);
    // A parameter set ends the wait.
    ASSERT_EQ(host.Feed(WritePps(pps)), 0u);
    // An accepted parameter set reports frame type 3, the same value as an IDR picture, so this
    // field alone does not tell that a picture came out.
    EXPECT_EQ(host.out.eFrameType, 3);
    EXPECT_EQ(host.Feed(WriteSlice(P(4), sps, pps)), 0u);

    // A jump bridged by reordering keeps decoding.
    SliceFields jump = P(6);
    jump.reorder = true;
    // Command 0 subtracts the coded value plus one from the current number: 6 - (1 + 1) = 4. That
    // is the last decoded picture, so the slice names a reference that exists instead of depending
    // on the lost one.
    jump.reorder_cmds = {{0, 1}};  // picNum 4
    EXPECT_EQ(host.Feed(WriteSlice(jump, sps, pps)), 0u) << host.LastLog();
    // Follows 6 directly and would be refused with the waiting code if the jump had started a
    // wait.
    EXPECT_EQ(host.Feed(WriteSlice(P(7), sps, pps)), 0u);
}

// Three refusals are kept apart: ...400C while no SPS has arrived, ...400D while there is an SPS
// but no PPS, and ...400B once both kinds have arrived but the ids in the slice lead to an empty
// slot.
TEST(DecoderInterface, SlicesBeforeParameterSets)
{
    const SpsFields sps = BaseSps();
    const PpsFields pps;
    DecoderHost host;
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), sps, pps)), 0xF020400Cu);
    ASSERT_EQ(host.Feed(WriteSps(sps)), 0u);
    EXPECT_EQ(host.out.eFrameType, 3);
    EXPECT_EQ(host.out.iWidth, 176);
    EXPECT_EQ(host.out.iHeight, 144);
    // Rows are 64 bytes longer than the picture is wide, 240 for 176. Code that reads the output
    // must step by the stride and not by the width.
    EXPECT_EQ(host.out.iStride, 176 + 64);
    EXPECT_EQ(host.out.uiRefFrameNum, 2u);
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), sps, pps)), 0xF020400Du);
    // A PPS naming a missing SPS is stored; its slices are refused.
    PpsFields orphan;
    orphan.pps_id = 3;
    orphan.sps_id = 4;
    ASSERT_EQ(host.Feed(WritePps(orphan)), 0u);
    SliceFields s = Idr();
    s.pps_id = 3;
    // The PPS with id 3 is found, and the failure comes one step later, at the SPS id 4 that it
    // names. The log text is what separates this from the next case, since both return the same
    // code.
    EXPECT_EQ(host.Feed(WriteSlice(s, sps, orphan)), 0xF020400Bu);
    EXPECT_EQ(host.LastLog(), "decode_slice_header : sps_list is null!\n");
    // No PPS with id 4 was fed; 4 was only used as an SPS id above. The lookup now fails at its
    // first step.
    s.pps_id = 4;
    EXPECT_EQ(host.Feed(WriteSlice(s, sps, pps)), 0xF020400Bu);
    EXPECT_EQ(host.LastLog(), "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n");
}

// One edit to a fresh BaseSps. The test branches on log alone, so a null log must go with code 0
// and a refusal must have its text.
struct SpsCase {
    const char *name;
    std::function<void(SpsFields &)> edit;
    uint32_t code;
    const char *log;  // null: accepted
};

// The chroma format, bit depth and bypass cases also set profile 100, because only the high
// profile syntax carries those fields; under profile 66 they would not be in the set at all. Level
// 14 lies below the maximum but is not a defined level, so it fails a different check, with
// another code, than level 52.
TEST(DecoderInterface, SequenceParameterSetLimits)
{
    // Limits with numbers: cropping counts in units of two luma samples, so 176 wide allows 88 in
    // total. 44 + 45 = 89 is refused, and so is 73 against 144 / 2 = 72, while exactly 88 and 72
    // pass although nothing of the picture remains. 120x75 = 9000 macroblocks pass and 121x75 =
    // 9075 do not. The minus1 fields hold one less than the size, so 0 means a single column or
    // row.
    const SpsCase cases[] = {
        {"profile 88", [](SpsFields &s) { s.profile_idc = 88; }, 0xF0204001u,
         "decode_sps : profile_idc is not 66/77/100!\n"},
        {"profile 110", [](SpsFields &s) { s.profile_idc = 110; }, 0xF0204001u,
         "decode_sps : profile_idc is not 66/77/100!\n"},
        {"profile 77 with constraint flags", [](SpsFields &s) { s.profile_idc = 77; s.constraint_flags = 0xE0; }, 0u,
         nullptr},
        {"level 14", [](SpsFields &s) { s.level_idc = 14; }, 0xF0204008u,
         "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n"},
        {"level 52", [](SpsFields &s) { s.level_idc = 52; }, 0xF0204002u, "decode_sps : level_idc exceeds 51!\n"},
        {"level 9", [](SpsFields &s) { s.level_idc = 9; }, 0u, nullptr},
        {"sps id 32", [](SpsFields &s) { s.sps_id = 32; }, 0xF0204008u, "decode_sps : sps_id exceeds 31!\n"},
        {"4:2:2", [](SpsFields &s) { s.profile_idc = 100; s.chroma_format_idc = 2; }, 0xF0204008u,
         "decode_sps : chroma_format_idc is not 1!\n"},
        {"10-bit luma", [](SpsFields &s) { s.profile_idc = 100; s.bit_depth_luma_minus8 = 2; }, 0xF0204008u,
         "decode_sps : bit_depth_luma_minus8 is not 0!\n"},
        {"10-bit chroma", [](SpsFields &s) { s.profile_idc = 100; s.bit_depth_chroma_minus8 = 2; }, 0xF0204008u,
         "decode_sps : bit_depth_chroma_minus8 is not 0!\n"},
        {"bypass", [](SpsFields &s) { s.profile_idc = 100; s.qpprime_bypass = 1; }, 0xF0204008u,
         "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n"},
        {"high with scaling matrix", [](SpsFields &s) { s.profile_idc = 100; s.scaling_matrix = true; }, 0u, nullptr},
        {"log2 frame num 13", [](SpsFields &s) { s.log2_max_frame_num_minus4 = 13; }, 0xF0204008u,
         "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n"},
        {"poc type 3", [](SpsFields &s) { s.poc_type = 3; }, 0xF0204008u,
         "decode_sps : pic_order_cnt_type exceeds 2!\n"},
        {"poc lsb 13", [](SpsFields &s) { s.poc_type = 0; s.log2_max_poc_lsb_minus4 = 13; }, 0xF0204008u,
         "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n"},
        {"poc cycle 0", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.clear(); }, 0xF020400Bu,
         "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n"},
        {"poc cycle 256", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.assign(256, 1); }, 0xF0204008u,
         "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n"},
        {"17 references", [](SpsFields &s) { s.num_ref_frames = 17; }, 0xF0204005u,
         "decode_sps : num_ref_frames exceeds 16!\n"},
        {"gaps allowed", [](SpsFields &s) { s.gaps_allowed = 1; }, 0u, nullptr},
        {"16x16", [](SpsFields &s) { s.width_mbs_minus1 = 0; s.height_map_units_minus1 = 0; }, 0xF0204003u,
         "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n"},
        {"one row", [](SpsFields &s) { s.height_map_units_minus1 = 0; }, 0xF0204003u,
         "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n"},
        {"121x75", [](SpsFields &s) { s.width_mbs_minus1 = 120; s.height_map_units_minus1 = 74; }, 0xF0204003u,
         "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n"},
        {"120x75", [](SpsFields &s) { s.width_mbs_minus1 = 119; s.height_map_units_minus1 = 74; }, 0u, nullptr},
        {"field coding", [](SpsFields &s) { s.frame_mbs_only = 0; }, 0xF0204006u,
         "decode_sps : frame_mbs_only_flag indicates field!\n"},
        {"crop horizontal", [](SpsFields &s) { s.crop = true; s.crop_left = 44; s.crop_right = 45; }, 0xF0204008u,
         "decode_sps : crop offsets exceeds limits!\n"},
        {"crop vertical", [](SpsFields &s) { s.crop = true; s.crop_bottom = 73; }, 0xF0204008u,
         "decode_sps : crop offsets exceeds limits!\n"},
        {"crop everything", [](SpsFields &s) { s.crop = true; s.crop_left = 88; s.crop_top = 72; }, 0u, nullptr},
    };
    for (const SpsCase &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields sps = BaseSps();
        c.edit(sps);
        // A new host per case keeps a set accepted or refused earlier from affecting the slice
        // check below.
        DecoderHost host;
        EXPECT_EQ(host.Feed(WriteSps(sps)), c.code);
        if (c.log != nullptr) {
            ASSERT_EQ(host.logs.size(), 1u);
            EXPECT_EQ(host.logs[0], c.log);
            // A refused set leaves nothing behind: slices still see no SPS
            // (or, for an id read before the refusal, an empty slot).
            ASSERT_EQ(host.Feed(WritePps(PpsFields{})), 0u);
            const uint32_t slice = host.Feed(WriteSlice(Idr(), BaseSps(), PpsFields{}));
            EXPECT_TRUE(slice == 0xF020400Cu || slice == 0xF020400Bu) << std::hex << slice;
        } else {
            EXPECT_TRUE(host.logs.empty()) << host.LastLog();
            EXPECT_EQ(host.out.uiProfileIdc, static_cast<uint32_t>(sps.profile_idc));
        }
    }
}

// A refused SPS does not leave the previous set with its id in force. Slices are refused until a
// good one arrives, so they are not decoded with parameters the stream has tried to replace.
TEST(DecoderInterface, RefusedSetWithKnownIdEmptiesItsSlot)
{
    DecoderHost host;
    const SpsFields good = BaseSps();
    const PpsFields pps;
    Prime(host, good, pps);
    SpsFields bad = good;
    // The reference count comes after the id in the syntax, so the decoder already knows which
    // slot is concerned when it refuses the set.
    bad.num_ref_frames = 17;
    EXPECT_EQ(host.Feed(WriteSps(bad)), 0xF0204005u);
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), good, pps)), 0xF020400Bu);
    EXPECT_EQ(host.LastLog(), "decode_slice_header : sps_list is null!\n");
    // Only the SPS is sent again. The PPS fed by Prime survived and finds the new set through its
    // id.
    ASSERT_EQ(host.Feed(WriteSps(good)), 0u);
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), good, pps)), 0u);
    EXPECT_EQ(host.out.bPictureOut, 1);
}

// Weighted prediction has a code of its own, ...4007; the other refusals here share ...4009 and
// differ only in their text.
TEST(DecoderInterface, PictureParameterSetLimits)
{
    struct Case {
        const char *name;
        std::function<void(PpsFields &)> edit;
        uint32_t code;
        const char *log;
    };
    // pic_init_qp_minus26 may run from -26 to 25, giving a QP of 0 to 51; -27 and 26 would give -1
    // and 52. Chroma offsets end at 12 either way, so -13 and 13 fail and -12 passes. The second
    // offset is only present with high_tail. One extra slice group is a legal value that is not
    // supported, while 8 is outside the syntax range, hence the two texts.
    const Case cases[] = {
        {"pps id 256", [](PpsFields &p) { p.pps_id = 256; }, 0xF0204009u, "decode_pps : pps_id exceeds 255!\n"},
        {"sps id 32", [](PpsFields &p) { p.sps_id = 32; }, 0xF0204009u, "decode_pps : sps_id exceeds 31!\n"},
        {"slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 1; }, 0xF0204009u,
         "decode_pps : num_slice_groups_minus1 is not 0!\n"},
        {"eight slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 8; }, 0xF0204009u,
         "decode_pps : num_slice_groups_minus1 exceeds 7!\n"},
        {"l0 32", [](PpsFields &p) { p.num_ref_idx_l0_minus1 = 32; }, 0xF0204009u,
         "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n"},
        {"l1 32", [](PpsFields &p) { p.num_ref_idx_l1_minus1 = 32; }, 0xF0204009u,
         "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n"},
        {"weighted prediction", [](PpsFields &p) { p.weighted_pred = 1; }, 0xF0204007u,
         "decode_pps : weighted_pred_flag is not 0!\n"},
        {"weighted bi-prediction", [](PpsFields &p) { p.weighted_bipred = 2; }, 0xF0204007u,
         "decode_pps : weighted_bipred_idc is not 0!\n"},
        {"qp -27", [](PpsFields &p) { p.pic_init_qp_minus26 = -27; }, 0xF0204009u,
         "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
        {"qp 26", [](PpsFields &p) { p.pic_init_qp_minus26 = 26; }, 0xF0204009u,
         "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
        {"qs 26", [](PpsFields &p) { p.pic_init_qs_minus26 = 26; }, 0xF0204009u,
         "decode_pps : pic_init_qs_minus26 exceeds range!\n"},
        {"chroma offset -13", [](PpsFields &p) { p.chroma_qp_index_offset = -13; }, 0xF0204009u,
         "decode_pps : chroma_qp_index_offset exceeds range!\n"},
        {"second chroma offset 13", [](PpsFields &p) { p.high_tail = true; p.second_chroma_qp_index_offset = 13; },
         0xF0204009u, "decode_pps : chroma_qp_index_offset2 exceeds range!\n"},
        {"high tail", [](PpsFields &p) { p.high_tail = true; p.second_chroma_qp_index_offset = -12; }, 0u, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PpsFields pps;
        c.edit(pps);
        DecoderHost host;
        ASSERT_EQ(host.Feed(WriteSps(BaseSps())), 0u);
        EXPECT_EQ(host.Feed(WritePps(pps)), c.code);
        if (c.log != nullptr) {
            ASSERT_EQ(host.logs.size(), 1u);
            EXPECT_EQ(host.logs[0], c.log);
        } else {
            EXPECT_TRUE(host.logs.empty());
            EXPECT_EQ(host.out.eFrameType, 3);
        }
    }
    // A refused set with a known id is dropped from the table.
    DecoderHost host;
    ASSERT_EQ(host.Feed(WriteSps(BaseSps())), 0u);
    PpsFields groups;
    groups.num_slice_groups_minus1 = 1;
    EXPECT_EQ(host.Feed(WritePps(groups)), 0xF0204009u);
    // Without an accepted PPS the slice below would get ...400D, as in SlicesBeforeParameterSets,
    // and would say nothing about the slot that the refused set emptied.
    ASSERT_EQ(host.Feed(WritePps(PpsFields{1})), 0u);  // a set with another id, so the flag is set
    EXPECT_EQ(host.Feed(WriteSlice(Idr(), BaseSps(), PpsFields{})), 0xF020400Bu);
    EXPECT_EQ(host.LastLog(), "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n");
}

TEST(DecoderInterface, SliceHeaderRefusals)
{
    struct Case {
        const char *name;
        // The edit gets the parameter sets as well because some slice header fields exist only if
        // a set announces them: redundant_pic_cnt needs its PPS flag, and the picture order deltas
        // depend on the SPS type.
        std::function<void(SpsFields &, PpsFields &, SliceFields &)> edit;
        const char *log;  // null: accepted
    };
    // The slice QP is 26 plus slice_qp_delta here: 26 gives 52, -27 gives -1, and 25 gives the
    // highest valid 51. The picture has 99 macroblocks, numbered 0 to 98, so first_mb 99 is the
    // first one outside. An l0 default of 16 passes the PPS limit of 31 and is refused only when a
    // slice uses it. With deblocking idc 1 the offsets are absent from the header, so the bad
    // alpha value does not matter.
    const Case cases[] = {
        {"slice type 1 (B)", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_type = 1; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"slice type 3 (SP)", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_type = 3; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"slice type 6 (B)", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_type = 6; },
         "decode_slice_header : slice_type is not i or p slice!\n"},
        {"slice type 2 (I)", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_type = 2; }, nullptr},
        {"IDR frame_num 3", [](SpsFields &, PpsFields &, SliceFields &s) { s.frame_num = 3; },
         "decode_slice_header : frame_num must be 0 when idr slice!\n"},
        {"QP 52", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_qp_delta = 26; },
         "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
        {"QP -1", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_qp_delta = -27; },
         "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
        {"QP 51", [](SpsFields &, PpsFields &, SliceFields &s) { s.slice_qp_delta = 25; }, nullptr},
        {"redundant slice", [](SpsFields &, PpsFields &p, SliceFields &s) { p.redundant_pic_cnt_present = 1; s.redundant_pic_cnt = 1; },
         "decode_slice_header : don't support redundant slice!\n"},
        {"deblocking idc 3", [](SpsFields &, PpsFields &, SliceFields &s) { s.disable_deblocking = 3; },
         "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n"},
        {"alpha 7", [](SpsFields &, PpsFields &, SliceFields &s) { s.alpha_div2 = 7; },
         "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n"},
        {"beta -7", [](SpsFields &, PpsFields &, SliceFields &s) { s.beta_div2 = -7; },
         "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n"},
        {"deblocking off, offsets not read", [](SpsFields &, PpsFields &, SliceFields &s) { s.disable_deblocking = 1; s.alpha_div2 = 9; }, nullptr},
        {"first mb beyond the picture", [](SpsFields &, PpsFields &, SliceFields &s) { s.first_mb = 99; },
         "decode_slice_header : first_mb_in_slice exceeds pic_mb_count!\n"},
        {"I slice with l0 default 16", [](SpsFields &, PpsFields &p, SliceFields &) { p.num_ref_idx_l0_minus1 = 16; },
         "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n"},
        {"poc type 1, negative delta", [](SpsFields &sp, PpsFields &, SliceFields &s) { sp.poc_type = 1; s.delta_poc0 = -1; },
         "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n"},
        {"poc type 0, negative bottom delta", [](SpsFields &sp, PpsFields &p, SliceFields &s) { sp.poc_type = 0; p.bottom_field_poc_present = 1; s.delta_poc_bottom = -1; }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields sps = BaseSps();
        PpsFields pps;
        // Starting from an IDR slice means that the accepted cases need no earlier reference
        // picture.
        SliceFields slice = Idr();
        c.edit(sps, pps, slice);
        DecoderHost host;
        Prime(host, sps, pps);
        // The slice must be written with the same edited sets that Prime fed. They determine which
        // header fields are present and how long they are, so a mismatch would make the decoder
        // misread the header and fail for another reason.
        const uint32_t code = host.Feed(WriteSlice(slice, sps, pps));
        if (c.log == nullptr) {
            EXPECT_EQ(code, 0u) << host.LastLog();
            EXPECT_EQ(host.out.bPictureOut, 1);
        } else {
            EXPECT_EQ(code, 0xF020400Bu);
            ASSERT_EQ(host.logs.size(), 1u);
            EXPECT_EQ(host.logs[0], c.log);
            EXPECT_EQ(host.out.bPictureOut, 0);
        }
    }
}

// These checks need a P slice, so each case first decodes an IDR picture as its reference and then
// feeds one edited P slice.
TEST(DecoderInterface, PSliceReferenceCountAndCommands)
{
    struct Case {
        const char *name;
        int numRefFrames;
        std::function<void(SliceFields &)> edit;
        const char *log;
    };
    // num_ref_idx_l0_minus1 = 2 asks for three references: refused with two frames (2 > 1),
    // accepted with three, although only the IDR picture has been decoded. The marking commands
    // are counted with their closing one, so 63 in the list make 64 and fail, while 62 make 63 and
    // pass.
    const Case cases[] = {
        {"l0 3 with 2 frames", 2, [](SliceFields &s) { s.override_refs = true; s.num_ref_idx_l0_minus1 = 2; },
         "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"l0 3 with 3 frames", 3, [](SliceFields &s) { s.override_refs = true; s.num_ref_idx_l0_minus1 = 2; },
         nullptr},
        {"reordering idc 4", 2, [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{4, 0}}; },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"empty reordering", 2, [](SliceFields &s) { s.reorder = true; }, "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering not closed", 2,
         [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{0, 0}, {0, 0}, {0, 0}}; s.close_reorder = false; },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"reordering difference too large", 2, [](SliceFields &s) { s.reorder = true; s.reorder_cmds = {{0, 16}}; },
         "decode_slice_header : ref_pic_list_reordering failed!\n"},
        {"operation 7", 2, [](SliceFields &s) { s.adaptive = true; s.mmcos = {{7}}; },
         "decode_slice_header : dec_ref_pic_marking failed!\n"},
        {"64 operations", 2, [](SliceFields &s) { s.adaptive = true; s.mmcos.assign(63, MmcoCommand{4, 1}); },
         "decode_slice_header : dec_ref_pic_marking failed!\n"},
        {"62 operations", 2, [](SliceFields &s) { s.adaptive = true; s.mmcos.assign(62, MmcoCommand{4, 1}); }, nullptr},
        {"cabac init 3", 2, [](SliceFields &s) { s.cabac_init_idc = 3; }, "decode_slice_header : cabac_init_idc exceeds 2!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields sps = BaseSps();
        sps.num_ref_frames = c.numRefFrames;
        PpsFields pps;
        // cabac_init_idc is only in the header of a P slice when the PPS selects CABAC; without
        // this the last case could not be expressed.
        pps.cabac = 1;
        DecoderHost host;
        Prime(host, sps, pps);
        // Whole pictures of real CABAC data: I_PCM, then P_Skip.
        const int widthMbs = sps.width_mbs_minus1 + 1;
        const int mbs = widthMbs * (sps.height_map_units_minus1 + 1);
        SliceFields idr = Idr();
        // The first argument selects I_PCM or P_Skip macroblocks, and the data covers the picture
        // from macroblock 0 to the end, so an accepted slice has real content to decode and not
        // just a valid header.
        idr.cabac_data = h264_test::PcmOrSkipSliceData(true, 0, 26, widthMbs, 0, mbs);
        ASSERT_EQ(host.Feed(WriteSlice(idr, sps, pps)), 0u) << host.LastLog();
        SliceFields slice = P(1);
        c.edit(slice);
        // Must come after the edit, because the coded data depends on cabac_init_idc. The refused
        // value 3 has no context table, so the remainder turns it into 0 for the data, while the
        // header still carries 3.
        slice.cabac_data = h264_test::PcmOrSkipSliceData(false, slice.cabac_init_idc % 3, 26, widthMbs, 0, mbs);
        const uint32_t code = host.Feed(WriteSlice(slice, sps, pps));
        if (c.log == nullptr) {
            EXPECT_EQ(code, 0u) << host.LastLog();
        } else {
            EXPECT_EQ(code, 0xF020400Bu);
            ASSERT_FALSE(host.logs.empty());
            // Only the first text is compared, so further messages after the refusal are allowed.
            EXPECT_EQ(host.logs[0], c.log);
        }
    }
}

// No parameter sets are fed: a unit of type 14 is judged by its own header alone.
TEST(DecoderInterface, PrefixUnits)
{
    struct Case {
        const char *name;
        int nalRefIdc;
        std::vector<uint8_t> rbsp;
        uint32_t code;
        const char *log;
        // Taken from idr_flag: 3 when set, 0 when clear. -1 means not checked.
        int frameType;
    };
    // Bytes: svc_extension_flag idr_flag priority_id | no_inter_layer_pred
    // dependency_id quality_id | temporal_id use_ref_base discardable output
    // reserved | prefix_nal_unit_svc().
    const Case cases[] = {
        {"idr base layer", 3, {0xC0, 0x80, 0x07, 0x20}, 0u, nullptr, 3},
        {"non-idr base layer", 0, {0x80, 0x80, 0x27, 0x80}, 0u, nullptr, 0},
        {"dependency_id 1", 3, {0xC0, 0x90, 0x07, 0x20}, 0xF020400Au,
         "Decode_svc_prefix_header_extension : dependency_id is not 0!\n", -1},
        {"quality_id 1", 3, {0xC0, 0x81, 0x07, 0x20}, 0xF020400Au,
         "Decode_svc_prefix_header_extension : quality_id is not 0!\n", -1},
        {"inter-layer prediction", 3, {0xC0, 0x00, 0x07, 0x20}, 0xF020400Au,
         "Decode_svc_prefix_header_extension : no_inter_layer_pred_flag is 0!\n", -1},
        {"reference base picture", 3, {0xC0, 0x80, 0x17, 0x20}, 0xF020400Au,
         "Decode_svc_prefix_header_extension : use_ref_base_pic_flag is not 0!\n", -1},
        {"no svc extension", 3, {0x40, 0x80, 0x07, 0x20}, 0xF020400Au,
         "decode_svc_nal_headers : svc_extension_flag is not 1!\n", -1},
        {"store_ref_base_pic_flag 1 only logs", 3, {0xC0, 0x80, 0x07, 0xC0}, 0u,
         "Decode_svc_prefix_nalunit_rbsp : store_ref_base_pic_flag is 1!\n", 3},
        {"too short", 3, {0xC0, 0x80}, 0xF0202006u, "IVL264D_Decode : pstInArgs->iStreamSize is too small !\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHost host;
        std::vector<uint8_t> unit = WrapNal(c.nalRefIdc, 14, c.rbsp);
        if (unit.size() < 6) {
            unit.push_back(0);  // still at least 6 bytes; the four-byte code drops the zero
        }
        EXPECT_EQ(host.Feed(unit), c.code);
        if (c.log == nullptr) {
            EXPECT_TRUE(host.logs.empty()) << host.LastLog();
        } else {
            ASSERT_EQ(host.logs.size(), 1u);
            EXPECT_EQ(host.logs[0], c.log);
        }
        if (c.frameType >= 0) {
            EXPECT_EQ(host.out.eFrameType, c.frameType);
        }
        // A unit too short for its header extension gets the same code and text as an undersized
        // buffer, and likewise reports nothing consumed.
        if (c.code == 0xF0202006u) {
            EXPECT_EQ(host.out.iBytesUsed, 0);
        }
    }
}

// The last SEI value is kept in the instance and handed out by the long-term index query. A later
// SEI replaces it, and no parameter set is needed first.
TEST(DecoderInterface, SeiValueReturnedByLongIndexQuery)
{
    DecoderHost host;
    EXPECT_EQ(host.Feed(WrapNal(0, 6, {0x60, 0x80})), 0u);  // bits 011: ue 2
    int32_t values[32];
    // Starts at -1, so the expected values can only come from the query.
    int32_t sei = -1;
    EXPECT_EQ(IVL264D_GetLongIndex(host.handle, values, &sei), 0u);
    EXPECT_EQ(sei, 2);
    // An Exp-Golomb code with n leading zeros has the value 2^n - 1 plus the n bits after the 1.
    // Five zeros and 01000 give 31 + 8 = 39; in the first unit one zero and a 1 give 1 + 1 = 2.
    EXPECT_EQ(host.Feed(WrapNal(0, 6, {0x05, 0x10, 0x80})), 0u);  // 00000 1 01000: ue 39
    EXPECT_EQ(IVL264D_GetLongIndex(host.handle, values, &sei), 0u);
    EXPECT_EQ(sei, 39);
}

// A first run without failures counts the allocator calls. The same sequence is then repeated once
// per call with that call failing, so each allocation in it is hit exactly once.
TEST(DecoderInterface, FailedAllocationsAndDeletion)
{
    // Count the allocations of creation and of a first picture.
    uint32_t total = 0;
    {
        DecoderHost host;
        const SpsFields sps = BaseSps();
        Prime(host, sps, PpsFields{});
        ASSERT_EQ(host.Feed(WriteSlice(Idr(), sps, PpsFields{})), 0u);
        // Read after the first picture, so allocations made only when decoding starts are
        // included.
        total = host.calls;
        EXPECT_EQ(host.Delete(), 0u);
        EXPECT_TRUE(host.live.empty());
        EXPECT_EQ(host.badFrees, 0);
    }
    // Keeps the loop from passing with next to nothing to try if the count should ever come out
    // wrong.
    ASSERT_GT(total, 5u);
    for (uint32_t n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        DecoderHost host(n);
        uint32_t code = host.createCode;
        const SpsFields sps = BaseSps();
        // Each step runs only if the one before succeeded, so code keeps the result of the step in
        // which the allocation failed. All of them have to report the same out-of-memory code.
        if (code == 0) {
            code = host.Feed(WriteSps(sps));
        }
        if (code == 0) {
            code = host.Feed(WritePps(PpsFields{}));
        }
        if (code == 0) {
            code = host.Feed(WriteSlice(Idr(), sps, PpsFields{}));
        }
        EXPECT_EQ(code, 0xF0201002u);
        // The handle is null if creation itself failed. There is nothing to delete then, but the
        // check of live below still applies: creation has to free what it had obtained before the
        // failure.
        if (host.handle != nullptr) {
            // Later allocations fail too, without asking the allocator again.
            const uint32_t calls = host.calls;
            SpsFields other = sps;
            // An id not used so far, so storing the set would need a new slot and cannot succeed
            // by reusing memory already held.
            other.sps_id = 5;
            EXPECT_EQ(host.Feed(WriteSps(other)), 0xF0201002u);
            EXPECT_EQ(host.calls, calls);
            // Deletion has to work on an instance that has run out of memory, including one whose
            // first picture was only partly set up.
            EXPECT_EQ(host.Delete(), 0u);
        }
        EXPECT_TRUE(host.live.empty());
        EXPECT_EQ(host.badFrees, 0);
    }
}

}  // namespace
