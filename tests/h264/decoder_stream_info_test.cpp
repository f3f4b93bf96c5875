// The stateless stream-information calls: argument and length checks, start
// codes and unit types, the light parsers' acceptance of what the decoder
// refuses (other profiles, field coding, slice groups, weighted
// prediction), their refusals with formatted texts, and the fixed log handle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decoder_host.h"
#include "h264_header_writer.h"

namespace {

using dodada_fixture::PpsFields;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using h264_test::InfoLog;

// What one IVL264D_DecodeSpsPps call gave back: its return code, the filled record and the log
// lines it sent.
struct Result {
    uint32_t code;
    IVL264D_STREAM_INFO info;
    std::vector<std::string> logs;
};

// Runs the combined SPS and PPS call with the logging callback and checks the callback's handle on
// the way, so each test that goes through here covers it. The units come by value, so nothing done
// to them can reach the caller's vectors.
Result SpsPps(std::vector<uint8_t> sps, std::vector<uint8_t> pps)
{
    // Throws away lines that an earlier call left in the shared log. Without this the checks for
    // exactly one line, or for none, would count them too.
    InfoLog::Take();
    // Zeroed first, so a field the call never writes reads 0. The refused parameter sets that
    // expect a 0 x 0 picture depend on it.
    Result r{};
    r.code = IVL264D_DecodeSpsPps(sps.data(), static_cast<int32_t>(sps.size()), pps.data(),
                                  static_cast<int32_t>(pps.size()), &r.info, &InfoLog::Log);
    std::vector<void *> users;
    r.logs = InfoLog::Take(&users);
    // Each log line must carry the same fixed handle. A call that logs nothing has no entries
    // here, and the loop checks nothing.
    for (void *user : users) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(user), 0xAF001AB0u);
    }
    return r;
}

// The starting point of the cases: Baseline profile over the writer's defaults, which make 11 x 9
// macroblocks, or 176 x 144 samples.
SpsFields Sps()
{
    SpsFields sps;
    sps.profile_idc = 66;
    return sps;
}

TEST(DecoderStreamInfo, ArgumentsLengthsAndStartCodes)
{
    const std::vector<uint8_t> sps = WriteSps(Sps());
    const std::vector<uint8_t> pps = WritePps(PpsFields{});
    IVL264D_STREAM_INFO info{};
    // These four calls each pass one null pointer and keep the other arguments non-null, so the
    // code can come from that argument alone. The last one has no callback to log through and must
    // still return the code.
    EXPECT_EQ(IVL264D_DecodeSpsPps(nullptr, 10, pps.data(), 10, &info, &InfoLog::Log), 0xF0202000u);
    EXPECT_EQ(IVL264D_DecodeSpsPps(sps.data(), 10, nullptr, 10, &info, &InfoLog::Log), 0xF0202000u);
    EXPECT_EQ(IVL264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, nullptr, &InfoLog::Log), 0xF0202000u);
    EXPECT_EQ(IVL264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, &info, nullptr), 0xF0202000u);

    struct Case {
        const char *name;
        std::vector<uint8_t> sps;
        std::vector<uint8_t> pps;
        uint32_t code;
        const char *log;
    };
    // The SPS is spoilt at its third byte and the PPS at its fourth: with a four-byte start code
    // that gives 00 00 02 01 and 00 00 00 02. The NAL header behind it stays intact, so the
    // refusal is about the start code and not the unit type.
    std::vector<uint8_t> noStart = sps;
    noStart[2] = 2;
    std::vector<uint8_t> ppsNoStart = pps;
    ppsNoStart[3] = 2;
    // A unit of 5 bytes fails the length check, while the one of 6 passes it and fails in the
    // parser: after the header 0x67 it holds only the profile (0x42 is 66) and the constraint
    // byte, so level_idc has no bits left. A wrong unit type shares its code with the length error
    // of the same set, so only the log text tells the two apart.
    const Case cases[] = {
        {"sps of 5 bytes", {0, 0, 1, 0x67, 0x42}, pps, 0xF0204008u,
         "IVL264D_DecodeSpsPps : sps_len is 5, should be larger than 6!\n"},
        {"pps of 5 bytes", sps, {0, 0, 1, 0x68, 0xCE}, 0xF0204009u,
         "IVL264D_DecodeSpsPps : pps_len is 5, should be larger than 6!\n"},
        {"sps without start code", noStart, pps, 0xF020400Bu,
         "IVL264D_DecodeSpsPps : The start code of the sps nal is wrong!\n"},
        {"pps in the sps place", pps, pps, 0xF0204008u, "IVL264D_DecodeSpsPps : The nal type is not sps!\n"},
        {"pps without start code", sps, ppsNoStart, 0xF020400Bu,
         "IVL264D_DecodeSpsPps : The start code of the pps nal is wrong!\n"},
        {"sps in the pps place", sps, sps, 0xF0204009u, "IVL264D_DecodeSpsPps : The nal type is not pps!\n"},
        {"sps of 6 bytes cut short", {0, 0, 1, 0x67, 0x42, 0x00}, pps, 0xF020400Bu,
         "DecodeSPS : level_idc can't be decoded!\n"},
        {"sps cut before its last flag", std::vector<uint8_t>(sps.begin(), sps.end() - 1), pps, 0xF020400Bu, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = SpsPps(c.sps, c.pps);
        EXPECT_EQ(r.code, c.code);
        // A refusal logs exactly one line. The assertion also guards the logs[0] reads below.
        ASSERT_EQ(r.logs.size(), 1u);
        if (c.log != nullptr) {
            EXPECT_EQ(r.logs[0], c.log);
        } else {
            // Which syntax element loses its bits depends on how the written SPS falls on byte
            // borders, so only the common end of the message is compared.
            EXPECT_NE(r.logs[0].find("can't be decoded!"), std::string::npos) << r.logs[0];
        }
    }
}

// Each case edits a fresh valid SPS, so one change decides whether it is accepted and what picture
// size comes out.
TEST(DecoderStreamInfo, SequenceParameterSets)
{
    struct Case {
        const char *name;
        std::function<void(SpsFields &)> edit;
        uint32_t code;
        const char *log;  // null: accepted
        // The size is compared for refused sets as well: 0 x 0 means that the refusal came before
        // the size was written.
        int width;
        int height;
    };
    // Crop offsets count in units that depend on the chroma format and field coding. In 4:2:0
    // frames a unit is 2 x 2 samples, so crop_right 2 gives 176 - 4 = 172. In 4:2:2 it is 2 wide
    // and 1 high (172 x 142), in 4:4:4 one sample (164 x 138). With field coding 9 map units make
    // 9 * 32 = 288 lines and a vertical unit is 4, so crop_bottom 2 gives 280. The oversized crop
    // gives 176 - 2 * (50 + 50) = -24.
    const Case cases[] = {
        {"baseline", [](SpsFields &) {}, 0u, nullptr, 176, 144},
        {"profile 110 (High 10)", [](SpsFields &s) { s.profile_idc = 110; s.bit_depth_luma_minus8 = 2; }, 0u, nullptr, 176, 144},
        {"profile 88", [](SpsFields &s) { s.profile_idc = 88; }, 0u, nullptr, 176, 144},
        {"field coding: frame height", [](SpsFields &s) { s.frame_mbs_only = 0; }, 0u, nullptr, 176, 288},
        {"field coding with crop", [](SpsFields &s) { s.frame_mbs_only = 0; s.crop = true; s.crop_bottom = 2; }, 0u, nullptr, 176, 280},
        {"4:4:4 crop in samples", [](SpsFields &s) { s.profile_idc = 244; s.chroma_format_idc = 3; s.crop = true; s.crop_right = 12; s.crop_bottom = 6; }, 0u, nullptr, 164, 138},
        {"4:2:2 crop", [](SpsFields &s) { s.profile_idc = 122; s.chroma_format_idc = 2; s.crop = true; s.crop_right = 2; s.crop_bottom = 2; }, 0u, nullptr, 172, 142},
        {"high with scaling lists", [](SpsFields &s) { s.profile_idc = 100; s.scaling_matrix = true; s.crop = true; s.crop_right = 2; }, 0u, nullptr, 172, 144},
        {"level 52", [](SpsFields &s) { s.level_idc = 52; }, 0xF020400Bu, "DecodeSPS : level_idc is 52, exceeds 51!\n", 0, 0},
        {"level 14", [](SpsFields &s) { s.level_idc = 14; }, 0xF020400Bu,
         "DecodeSPS : level_idc is 14, the value in the h.264 white paper anex. a!\n", 0, 0},
        {"sps id 40", [](SpsFields &s) { s.sps_id = 40; }, 0xF020400Bu, "DecodeSPS : sps_id 40 ,exceeds 31!\n", 0, 0},
        {"log2 frame num 13", [](SpsFields &s) { s.log2_max_frame_num_minus4 = 13; }, 0xF020400Bu,
         "DecodeSPS : log2_max_frame_num_minus4 is 13,exceeds 12!\n", 0, 0},
        {"poc lsb 13", [](SpsFields &s) { s.poc_type = 0; s.log2_max_poc_lsb_minus4 = 13; }, 0xF020400Bu,
         "DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 is 13,exceeds 12!\n", 0, 0},
        {"poc cycle 256", [](SpsFields &s) { s.poc_type = 1; s.offset_for_ref_frame.assign(256, 1); }, 0xF020400Bu,
         "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is 256,exceeds 255!\n", 0, 0},
        {"17 references", [](SpsFields &s) { s.num_ref_frames = 17; }, 0xF020400Bu,
         "DecodeSPS : num_ref_frames is 17, exceeds 16!\n", 0, 0},
        {"width 9001", [](SpsFields &s) { s.width_mbs_minus1 = 9001; }, 0xF020400Bu,
         "DecodeSPS : pic_width_in_mbs_minus1 exceeds the range!\n", 0, 0},
        {"height 9001", [](SpsFields &s) { s.height_map_units_minus1 = 9001; }, 0xF020400Bu,
         "DecodeSPS : pic_height_in_map_units_minus1 exceeds the range!\n", 0, 0},
        {"crop too large: sizes still written", [](SpsFields &s) { s.crop = true; s.crop_left = 50; s.crop_right = 50; },
         0xF020400Bu, "decode_sps : crop offsets exceeds limits!\n", -24, 144},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields sps = Sps();
        c.edit(sps);
        // The PPS is the default one in all cases, so a refusal here comes from the SPS.
        const Result r = SpsPps(WriteSps(sps), WritePps(PpsFields{}));
        EXPECT_EQ(r.code, c.code);
        if (c.log == nullptr) {
            // The streamed logs[0] is evaluated only when the check fails, and then the vector has
            // an entry.
            EXPECT_TRUE(r.logs.empty()) << r.logs[0];
            EXPECT_EQ(r.info.iProfileIdc, sps.profile_idc);
            EXPECT_EQ(r.info.iLevelIdc, sps.level_idc);
            EXPECT_EQ(r.info.iRefFrameNum, sps.num_ref_frames);
            EXPECT_EQ(r.info.iWidthInMbs, sps.width_mbs_minus1 + 1);
            EXPECT_EQ(r.info.iHeightInMapUnits, sps.height_map_units_minus1 + 1);
            EXPECT_EQ(r.info.iScalingMatrixPresent, sps.scaling_matrix ? 1 : 0);
        } else {
            ASSERT_EQ(r.logs.size(), 1u);
            EXPECT_EQ(r.logs[0], c.log);
        }
        // Outside the branch on purpose: the crop case must return its error and still leave -24 x
        // 144 in the record.
        EXPECT_EQ(r.info.iWidth, c.width);
        EXPECT_EQ(r.info.iHeight, c.height);
    }
}

// The same scheme for the PPS: a valid SPS goes in front, and one edited field decides the result.
TEST(DecoderStreamInfo, PictureParameterSets)
{
    struct Case {
        const char *name;
        std::function<void(PpsFields &)> edit;
        uint32_t code;
        const char *log;
        // Expected apart from the writer's field, because a PPS that ends before the high tail has
        // no such flag and must read as 0.
        int transform8x8;
    };
    // Several refusals sit one step past the legal range: 8 for num_slice_groups_minus1 (0..7), 32
    // for the list 0 count (0..31), 26 for pic_init_qs_minus26 (-26..25) and 13 for the chroma
    // offset (-12..12).
    const Case cases[] = {
        {"ends after redundant_pic_cnt_present_flag", [](PpsFields &) {}, 0u, nullptr, 0},
        {"high tail", [](PpsFields &p) { p.high_tail = true; p.transform_8x8 = 1; p.cabac = 1; }, 0u, nullptr, 1},
        {"weighted prediction accepted", [](PpsFields &p) { p.weighted_pred = 1; p.weighted_bipred = 2; }, 0u, nullptr, 0},
        {"slice groups accepted", [](PpsFields &p) { p.num_slice_groups_minus1 = 2; }, 0u, nullptr, 0},
        {"eight slice groups", [](PpsFields &p) { p.num_slice_groups_minus1 = 8; }, 0xF020400Bu,
         "DecodePPS : num_slice_groups_minus1 is 8, exceeds 7!\n", 0},
        {"pps id 300", [](PpsFields &p) { p.pps_id = 300; }, 0xF020400Bu, "DecodePPS : pps_id is 300, exceeds 255!\n", 0},
        {"sps id 33", [](PpsFields &p) { p.sps_id = 33; }, 0xF020400Bu, "DecodePPS : sps_id is 33, exceeds 31!\n", 0},
        {"l0 32", [](PpsFields &p) { p.num_ref_idx_l0_minus1 = 32; }, 0xF020400Bu,
         "DecodePPS : num_ref_idx_l0_active_minus1 exceeds 31!\n", 0},
        {"qs 26", [](PpsFields &p) { p.pic_init_qs_minus26 = 26; }, 0xF020400Bu,
         "DecodePPS : pic_init_qp_minus26 exceeds range!\n", 0},
        {"chroma offset 13", [](PpsFields &p) { p.chroma_qp_index_offset = 13; }, 0xF020400Bu,
         "DecodePPS : chroma_qp_index_offset exceeds range!\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PpsFields pps;
        c.edit(pps);
        const Result r = SpsPps(WriteSps(Sps()), WritePps(pps));
        EXPECT_EQ(r.code, c.code);
        if (c.log == nullptr) {
            EXPECT_TRUE(r.logs.empty()) << r.logs[0];
            EXPECT_EQ(r.info.iEntropyCodingMode, pps.cabac);
            EXPECT_EQ(r.info.iTransform8x8Mode, c.transform8x8);
        } else {
            ASSERT_EQ(r.logs.size(), 1u);
            EXPECT_EQ(r.logs[0], c.log);
        }
        EXPECT_EQ(r.info.iWidth, 176);  // the SPS part was written first
    }
}

TEST(DecoderStreamInfo, SliceHeaders)
{
    SpsFields sps = Sps();
    // Makes frame_num 12 + 4 = 16 bits wide. The slice call gets no SPS, only this number as an
    // argument, so the cases must pass the same 12 or the fields after frame_num would be read
    // from the wrong bits.
    sps.log2_max_frame_num_minus4 = 12;
    const PpsFields pps;
    struct Case {
        const char *name;
        std::vector<uint8_t> unit;
        int log2;
        uint32_t code;
        const char *log;
    };
    SliceFields idrI;
    idrI.idr = true;
    idrI.slice_type = 7;
    idrI.first_mb = 37;
    idrI.frame_num = 0;
    SliceFields p;
    p.slice_type = 0;
    p.frame_num = 4095;
    p.first_mb = 3;
    SliceFields b = p;
    b.slice_type = 6;
    SliceFields pps256 = p;
    pps256.pps_id = 256;
    std::vector<uint8_t> slice = WriteSlice(p, sps, pps);
    std::vector<uint8_t> noStart = slice;
    noStart[3] = 2;
    // In the cut unit 0x88 0x80 the bits read 1 (first_mb 0), 0001000 (slice_type 7) and 1 (pps_id
    // 0). That leaves 7 bits where frame_num needs 16. The log2 value 13 is refused although the
    // unit itself is the valid P slice.
    const Case cases[] = {
        {"IDR with slice_type 7", WriteSlice(idrI, sps, pps), 12, 0u, nullptr},
        {"P, frame_num 4095", slice, 12, 0u, nullptr},
        {"slice_type 6 (B)", WriteSlice(b, sps, pps), 12, 0xF020400Bu,
         "DecodeSliceHeader : slice type should be I or P slice!\n"},
        {"log2 13", slice, 13, 0xF020400Eu, "IVL264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n"},
        {"4 bytes", {0, 0, 1, 0x41}, 12, 0xF020400Eu,
         "IVL264D_DecodeSliceHeader : nal_len is 4, should be larger than 4!\n"},
        {"no start code", noStart, 12, 0xF020400Bu,
         "IVL264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n"},
        {"not a slice", WriteSps(sps), 12, 0xF020400Eu, "VL264D_DecodeSliceNal : The nal type isn't slice nale!\n"},
        {"frame_num cut off", {0, 0, 1, 0x41, 0x88, 0x80}, 12, 0xF020400Bu,
         "DecodeSliceHeader : frame_num can't be decoded!\n"},
        {"pps id 256", WriteSlice(pps256, sps, pps), 12, 0xF020400Bu,
         "DecodeSliceHeader : pps_id is 256 ,exceeds 255!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoLog::Take();
        IVL264D_SLICE_INFO info{};
        std::vector<uint8_t> unit = c.unit;
        const uint32_t code =
            IVL264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()), c.log2, &info, &InfoLog::Log);
        EXPECT_EQ(code, c.code);
        const std::vector<std::string> logs = InfoLog::Take();
        if (c.log == nullptr) {
            EXPECT_TRUE(logs.empty());
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0], c.log);
        }
    }
    // The loop compares only codes and log lines. This extra call on the P slice checks the values
    // that are read, among them a frame_num wider than 8 bits.
    IVL264D_SLICE_INFO info{};
    std::vector<uint8_t> unit = WriteSlice(p, sps, pps);
    ASSERT_EQ(IVL264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()), 12, &info, &InfoLog::Log), 0u);
    EXPECT_EQ(info.uiFirstMbInSlice, 3u);
    EXPECT_EQ(info.uiFrameNum, 4095u);
    EXPECT_EQ(IVL264D_DecodeSliceHeader(nullptr, 10, 12, &info, &InfoLog::Log), 0xF0202000u);
    EXPECT_EQ(IVL264D_DecodeSliceHeader(unit.data(), 10, 12, nullptr, &InfoLog::Log), 0xF0202000u);
}

}  // namespace
