// The H.264 header readers and the SPS writer. Every field the readers give
// for x264 streams (baseline, main, high, 1920x1088) and for crafted units
// (order count types 1 and 2, scaling lists, reordering, marking) equals what
// ffmpeg's trace_headers prints; a table of units outside what the engine
// takes is refused with its code; a rewritten SPS decodes cropped.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "child_process.h"
#include "h264_header_writer.h"
#include "scratch_dir.h"
#include "netate_trace_oracle.h"
#include "trace_headers.h"
#include "video_engine/netate/netate_bit_reader.h"
#include "video_engine/netate/netate_bit_writer.h"
#include "video_engine/netate/netate_h264_headers.h"

namespace vme_v_netate {
namespace {

using vme_test::ExpectTracedField;
using dodada_fixture::EncodeSettings;
using dodada_fixture::TracedUnit;
using dodada_fixture::VideoCodec;

void Append(std::vector<uint8_t> &stream, const std::vector<uint8_t> &unit)
{
    stream.insert(stream.end(), unit.begin(), unit.end());
}

struct Unit {
    int type;
    int nri;
    std::vector<uint8_t> payload;  // behind the header byte
};

std::vector<Unit> Units(const std::vector<uint8_t> &stream)
{
    std::vector<Unit> units;
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        const uint8_t header = stream[span.offset];
        units.push_back({header & 0x1F, (header >> 5) & 3,
                         std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(span.offset + 1),
                                              stream.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size))});
    }
    return units;
}

bool Wanted(int type)
{
    return type == 1 || type == 5 || type == 7 || type == 8;
}

struct StreamCase {
    std::string name;
    std::vector<uint8_t> stream;
};

class H264HeadersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("netate_h264");
        const std::string dir = s_dir->Path();
        auto make = [&](const std::string &name, int refs, int slices, int keyint, int width, int height, int frames,
                        const std::string &extra) {
            EncodeSettings s;
            s.name = name;
            s.refs = refs;
            s.slices = slices;
            s.keyint = keyint;
            s.width = width;
            s.height = height;
            s.frames = frames;
            s.x264Extra = ":weightp=0" + extra;
            return StreamCase{name, dodada_fixture::MakeStream(dir, s)};
        };
        s_streams.push_back(make("baseline", 1, 1, 30, 176, 144, 8, ":cabac=0:8x8dct=0"));
        s_streams.push_back(make("main", 3, 2, 30, 176, 144, 8, ":8x8dct=0"));
        s_streams.push_back(make("high", 3, 1, 4, 176, 144, 8, ""));
        s_streams.push_back(make("coded1088", 2, 1, 30, 1920, 1088, 2, ":cabac=0:8x8dct=0"));
        s_streams.push_back({"crafted", CraftedStream()});
    }
    static void TearDownTestSuite()
    {
        s_streams.clear();
        s_dir.reset();
    }

    // Order count type 1, a scaling list, reordering and marking commands.
    static std::vector<uint8_t> CraftedStream()
    {
        using namespace dodada_fixture;
        SpsFields sps;
        sps.profile_idc = 100;
        sps.scaling_matrix = true;
        sps.poc_type = 1;
        sps.offset_for_non_ref_pic = -3;
        sps.offset_for_top_to_bottom_field = 1;
        sps.offset_for_ref_frame = {2, -1, 5};
        sps.num_ref_frames = 4;
        sps.log2_max_frame_num_minus4 = 2;
        sps.crop = true;
        sps.crop_right = 3;
        sps.crop_bottom = 1;
        PpsFields pps;
        pps.num_ref_idx_l0_minus1 = 3;
        pps.bottom_field_poc_present = 1;
        pps.pic_init_qp_minus26 = -4;
        pps.chroma_qp_index_offset = 2;
        pps.high_tail = true;
        std::vector<uint8_t> stream;
        Append(stream, WriteSps(sps));
        Append(stream, WritePps(pps));
        SliceFields idr;
        idr.idr = true;
        idr.slice_type = 7;
        idr.idr_pic_id = 3;
        idr.long_term_reference = 1;
        Append(stream, WriteSlice(idr, sps, pps));
        for (int n = 1; n < 6; ++n) {
            SliceFields p;
            p.frame_num = n;
            p.delta_poc0 = n;
            p.delta_poc1 = -n;
            if (n == 1) {
                p.override_refs = true;
                p.num_ref_idx_l0_minus1 = 0;
                p.adaptive = true;
                p.mmcos = {{6, 0, 1}};
            } else if (n == 2) {
                p.reorder = true;
                p.reorder_cmds = {{0, 1}, {2, 1}, {1, 0}};
                p.adaptive = true;
                p.mmcos = {{3, 0, 2}, {1, 1, 0}, {4, 3, 0}, {2, 1, 0}};
            } else if (n == 3) {
                p.slice_type = 0;
                p.nal_ref_idc = 0;
            } else if (n == 4) {
                p.first_mb = 40;
                p.adaptive = true;
                p.mmcos = {{5, 0, 0}};
            }
            Append(stream, WriteSlice(p, sps, pps));
        }
        return stream;
    }

    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static std::vector<StreamCase> s_streams;
};

std::unique_ptr<dodada_scratch::ScratchDir> H264HeadersTest::s_dir;
std::vector<StreamCase> H264HeadersTest::s_streams;

void CompareSps(const H264SpsRecord &sps, const TracedUnit &t, const std::string &where)
{
    ExpectTracedField(t, "profile_idc", sps.profile_idc, where);
    ExpectTracedField(t, "constraint_set0_flag", sps.constraint_set0_flag, where);
    ExpectTracedField(t, "constraint_set1_flag", sps.constraint_set1_flag, where);
    ExpectTracedField(t, "constraint_set2_flag", sps.constraint_set2_flag, where);
    ExpectTracedField(t, "level_idc", sps.level_idc, where);
    ExpectTracedField(t, "seq_parameter_set_id", sps.seq_parameter_set_id, where);
    if (sps.profile_idc == 100) {
        ExpectTracedField(t, "chroma_format_idc", sps.chroma_format_idc, where);
        ExpectTracedField(t, "bit_depth_luma_minus8", sps.bit_depth_luma_minus8, where);
        ExpectTracedField(t, "bit_depth_chroma_minus8", sps.bit_depth_chroma_minus8, where);
        ExpectTracedField(t, "qpprime_y_zero_transform_bypass_flag", sps.qpprime_y_zero_transform_bypass_flag, where);
        ExpectTracedField(t, "seq_scaling_matrix_present_flag", sps.seq_scaling_matrix_present_flag, where);
        if (sps.seq_scaling_matrix_present_flag != 0) {
            for (int i = 0; i < 8; ++i) {
                ExpectTracedField(t, "seq_scaling_list_present_flag[" + std::to_string(i) + "]",
                            sps.seq_scaling_list_present_flag[i], where);
            }
        }
    }
    ExpectTracedField(t, "log2_max_frame_num_minus4", sps.log2_max_frame_num_minus4, where);
    ExpectTracedField(t, "pic_order_cnt_type", sps.pic_order_cnt_type, where);
    if (sps.pic_order_cnt_type == 0) {
        ExpectTracedField(t, "log2_max_pic_order_cnt_lsb_minus4", sps.log2_max_pic_order_cnt_lsb_minus4, where);
    } else if (sps.pic_order_cnt_type == 1) {
        ExpectTracedField(t, "delta_pic_order_always_zero_flag", sps.delta_pic_order_always_zero_flag, where);
        ExpectTracedField(t, "offset_for_non_ref_pic", sps.offset_for_non_ref_pic, where);
        ExpectTracedField(t, "offset_for_top_to_bottom_field", sps.offset_for_top_to_bottom_field, where);
        ExpectTracedField(t, "num_ref_frames_in_pic_order_cnt_cycle", sps.num_ref_frames_in_pic_order_cnt_cycle, where);
        for (uint32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
            ExpectTracedField(t, "offset_for_ref_frame[" + std::to_string(i) + "]", sps.offset_for_ref_frame[i], where);
        }
    }
    ExpectTracedField(t, "max_num_ref_frames", sps.max_num_ref_frames, where);
    ExpectTracedField(t, "gaps_in_frame_num_allowed_flag", sps.gaps_in_frame_num_value_allowed_flag, where);
    ExpectTracedField(t, "pic_width_in_mbs_minus1", sps.pic_width_in_mbs_minus1, where);
    ExpectTracedField(t, "pic_height_in_map_units_minus1", sps.pic_height_in_map_units_minus1, where);
    ExpectTracedField(t, "frame_mbs_only_flag", sps.frame_mbs_only_flag, where);
    ExpectTracedField(t, "direct_8x8_inference_flag", sps.direct_8x8_inference_flag, where);
    ExpectTracedField(t, "frame_cropping_flag", sps.frame_cropping_flag, where);
    if (sps.frame_cropping_flag != 0) {
        ExpectTracedField(t, "frame_crop_left_offset", sps.frame_crop_left_offset, where);
        ExpectTracedField(t, "frame_crop_right_offset", sps.frame_crop_right_offset, where);
        ExpectTracedField(t, "frame_crop_top_offset", sps.frame_crop_top_offset, where);
        ExpectTracedField(t, "frame_crop_bottom_offset", sps.frame_crop_bottom_offset, where);
    }
    ExpectTracedField(t, "vui_parameters_present_flag", sps.vui_parameters_present_flag, where);
}

void ComparePps(const H264PpsRecord &pps, const TracedUnit &t, const std::string &where)
{
    ExpectTracedField(t, "pic_parameter_set_id", pps.pic_parameter_set_id, where);
    ExpectTracedField(t, "seq_parameter_set_id", pps.seq_parameter_set_id, where);
    ExpectTracedField(t, "entropy_coding_mode_flag", pps.entropy_coding_mode_flag, where);
    ExpectTracedField(t, "bottom_field_pic_order_in_frame_present_flag", pps.bottom_field_pic_order_in_frame_present_flag,
                where);
    ExpectTracedField(t, "num_slice_groups_minus1", pps.num_slice_groups_minus1, where);
    ExpectTracedField(t, "num_ref_idx_l0_default_active_minus1", pps.num_ref_idx_l0_default_active_minus1, where);
    ExpectTracedField(t, "num_ref_idx_l1_default_active_minus1", pps.num_ref_idx_l1_default_active_minus1, where);
    ExpectTracedField(t, "weighted_pred_flag", pps.weighted_pred_flag, where);
    ExpectTracedField(t, "weighted_bipred_idc", pps.weighted_bipred_idc, where);
    ExpectTracedField(t, "pic_init_qp_minus26", pps.pic_init_qp_minus26, where);
    ExpectTracedField(t, "pic_init_qs_minus26", pps.pic_init_qs_minus26, where);
    ExpectTracedField(t, "chroma_qp_index_offset", pps.chroma_qp_index_offset, where);
    ExpectTracedField(t, "deblocking_filter_control_present_flag", pps.deblocking_filter_control_present_flag, where);
    ExpectTracedField(t, "constrained_intra_pred_flag", pps.constrained_intra_pred_flag, where);
    ExpectTracedField(t, "redundant_pic_cnt_present_flag", pps.redundant_pic_cnt_present_flag, where);
}

void CompareSlice(const H264SliceHeaderRecord &h, const H264SpsRecord &sps, const H264PpsRecord &pps, int type,
                  int nri, const TracedUnit &t, const std::string &where)
{
    ExpectTracedField(t, "first_mb_in_slice", h.first_mb_in_slice, where);
    auto tracedType = t.find("slice_type");
    ASSERT_NE(tracedType, t.end()) << where;
    EXPECT_EQ(tracedType->second % 5, h.slice_type) << where;
    ExpectTracedField(t, "pic_parameter_set_id", h.pic_parameter_set_id, where);
    ExpectTracedField(t, "frame_num", h.frame_num, where);
    if (type == 5) {
        ExpectTracedField(t, "idr_pic_id", h.idr_pic_id, where);
    }
    if (sps.pic_order_cnt_type == 0) {
        ExpectTracedField(t, "pic_order_cnt_lsb", h.pic_order_cnt_lsb, where);
        if (pps.bottom_field_pic_order_in_frame_present_flag != 0) {
            ExpectTracedField(t, "delta_pic_order_cnt_bottom", h.delta_pic_order_cnt_bottom, where);
        }
    } else if (sps.pic_order_cnt_type == 1 && sps.delta_pic_order_always_zero_flag == 0) {
        ExpectTracedField(t, "delta_pic_order_cnt[0]", h.delta_pic_order_cnt[0], where);
        if (pps.bottom_field_pic_order_in_frame_present_flag != 0) {
            ExpectTracedField(t, "delta_pic_order_cnt[1]", h.delta_pic_order_cnt[1], where);
        }
    }
    if (h.slice_type == 0) {
        ExpectTracedField(t, "num_ref_idx_active_override_flag", h.num_ref_idx_active_override_flag, where);
        if (h.num_ref_idx_active_override_flag != 0) {
            ExpectTracedField(t, "num_ref_idx_l0_active_minus1", h.num_ref_idx_l0_active_minus1, where);
        }
        ExpectTracedField(t, "ref_pic_list_modification_flag_l0", h.ref_pic_list_modification_flag_l0, where);
    }
    // Repeated names keep their first value in the trace: so do these.
    std::map<std::string, int64_t> first;
    if (h.slice_type == 0) {
        for (uint32_t i = 0; i < h.reorderCount; ++i) {
            first.emplace("modification_of_pic_nums_idc", h.reorder[i].modification_of_pic_nums_idc);
            if (h.reorder[i].modification_of_pic_nums_idc == 2) {
                first.emplace("long_term_pic_num", h.reorder[i].long_term_pic_num);
            } else {
                first.emplace("abs_diff_pic_num_minus1", h.reorder[i].abs_diff_pic_num_minus1);
            }
        }
    }
    if (nri != 0 && type == 5) {
        ExpectTracedField(t, "no_output_of_prior_pics_flag", h.no_output_of_prior_pics_flag, where);
        ExpectTracedField(t, "long_term_reference_flag", h.long_term_reference_flag, where);
    } else if (nri != 0) {
        ExpectTracedField(t, "adaptive_ref_pic_marking_mode_flag", h.adaptive_ref_pic_marking_mode_flag, where);
        for (uint32_t i = 0; i < h.mmcoCount; ++i) {
            const H264MmcoOp &op = h.mmco[i];
            const uint32_t operation = op.memory_management_control_operation;
            first.emplace("memory_management_control_operation", operation);
            if (operation == 1 || operation == 3) {
                first.emplace("difference_of_pic_nums_minus1", op.difference_of_pic_nums_minus1);
            }
            if (operation == 2) {
                first.emplace("long_term_pic_num", op.long_term_pic_num);
            }
            if (operation == 3 || operation == 6) {
                first.emplace("long_term_frame_idx", op.long_term_frame_idx);
            }
            if (operation == 4) {
                first.emplace("max_long_term_frame_idx_plus1", op.max_long_term_frame_idx_plus1);
            }
        }
    }
    for (const auto &entry : first) {
        ExpectTracedField(t, entry.first, entry.second, where);
    }
}

TEST_F(H264HeadersTest, EveryFieldAgreesWithTraceHeaders)
{
    for (const StreamCase &c : s_streams) {
        ASSERT_FALSE(c.stream.empty()) << c.name;
        const std::string path = s_dir->Path() + "/oracle_" + c.name + ".h264";
        ASSERT_TRUE(dodada_fixture::WriteFileBytes(path, c.stream));
        std::vector<Unit> units;
        for (Unit &unit : Units(c.stream)) {
            if (Wanted(unit.type)) {
                units.push_back(std::move(unit));
            }
        }
        const std::vector<TracedUnit> traced = vme_test::TracedUnitsOfTypes(
            path, VideoCodec::H264, [](int64_t type) { return Wanted(static_cast<int>(type)); }, units.size());
        ASSERT_EQ(traced.size(), units.size()) << c.name;

        H264SpsRecord sps{};
        H264PpsRecord pps{};
        int slices = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const Unit &u = units[i];
            const std::string where = c.name + " unit " + std::to_string(i) + " type " + std::to_string(u.type);
            const uint32_t length = static_cast<uint32_t>(u.payload.size());
            ASSERT_EQ(dodada_fixture::TracedValue(traced[i], "nal_unit_type", -1), u.type) << where;
            if (u.type == 7) {
                sps = H264SpsRecord{};
                ASSERT_EQ(NetATE_H264ReadSps(u.payload.data(), length, &sps), 0u) << where;
                CompareSps(sps, traced[i], where);
            } else if (u.type == 8) {
                pps = H264PpsRecord{};
                ASSERT_EQ(NetATE_H264ReadPps(u.payload.data(), length, &sps, &pps), 0u) << where;
                ComparePps(pps, traced[i], where);
            } else {
                H264SliceHeaderRecord header{};
                ASSERT_EQ(NetATE_H264ReadSliceHeader(u.payload.data(), length, &sps, &pps, static_cast<uint32_t>(u.type),
                                                     static_cast<uint32_t>(u.nri), &header),
                          0u)
                    << where;
                CompareSlice(header, sps, pps, u.type, u.nri, traced[i], where);
                ++slices;
            }
        }
        EXPECT_GE(slices, 2) << c.name;
    }
}

TEST_F(H264HeadersTest, ProfileIdcSetsTheExpectedStreamKind)
{
    const std::map<std::string, uint32_t> profiles = {
        {"baseline", 66}, {"main", 77}, {"high", 100}, {"coded1088", 66}};
    for (const StreamCase &c : s_streams) {
        auto expected = profiles.find(c.name);
        if (expected == profiles.end()) {
            continue;
        }
        for (const Unit &u : Units(c.stream)) {
            if (u.type == 7) {
                H264SpsRecord sps{};
                ASSERT_EQ(NetATE_H264ReadSps(u.payload.data(), static_cast<uint32_t>(u.payload.size()), &sps), 0u);
                EXPECT_EQ(sps.profile_idc, expected->second) << c.name;
                break;
            }
        }
    }
}

// The trace keeps only the first of repeated names: the whole lists of the
// crafted slices are checked against what was written.
TEST_F(H264HeadersTest, CraftedReorderingAndMarkingListsReadInFull)
{
    const std::vector<uint8_t> stream = CraftedStream();
    H264SpsRecord sps{};
    H264PpsRecord pps{};
    std::vector<H264SliceHeaderRecord> headers;
    for (const Unit &u : Units(stream)) {
        const uint32_t length = static_cast<uint32_t>(u.payload.size());
        if (u.type == 7) {
            ASSERT_EQ(NetATE_H264ReadSps(u.payload.data(), length, &sps), 0u);
        } else if (u.type == 8) {
            ASSERT_EQ(NetATE_H264ReadPps(u.payload.data(), length, &sps, &pps), 0u);
        } else {
            headers.emplace_back();
            ASSERT_EQ(NetATE_H264ReadSliceHeader(u.payload.data(), length, &sps, &pps, static_cast<uint32_t>(u.type),
                                                 static_cast<uint32_t>(u.nri), &headers.back()),
                      0u);
        }
    }
    ASSERT_EQ(headers.size(), 6u);
    EXPECT_EQ(headers[0].idr_pic_id, 3u);
    EXPECT_EQ(headers[0].long_term_reference_flag, 1u);
    EXPECT_EQ(headers[1].mmcoCount, 1u);
    EXPECT_EQ(headers[1].mmco[0].memory_management_control_operation, 6u);
    EXPECT_EQ(headers[1].mmco[0].long_term_frame_idx, 1u);
    const H264SliceHeaderRecord &h = headers[2];
    ASSERT_EQ(h.reorderCount, 3u);
    EXPECT_EQ(h.reorder[0].modification_of_pic_nums_idc, 0u);
    EXPECT_EQ(h.reorder[0].abs_diff_pic_num_minus1, 1u);
    EXPECT_EQ(h.reorder[1].modification_of_pic_nums_idc, 2u);
    EXPECT_EQ(h.reorder[1].long_term_pic_num, 1u);
    EXPECT_EQ(h.reorder[2].modification_of_pic_nums_idc, 1u);
    EXPECT_EQ(h.reorder[2].abs_diff_pic_num_minus1, 0u);
    ASSERT_EQ(h.mmcoCount, 4u);
    EXPECT_EQ(h.mmco[0].memory_management_control_operation, 3u);
    EXPECT_EQ(h.mmco[0].difference_of_pic_nums_minus1, 0u);
    EXPECT_EQ(h.mmco[0].long_term_frame_idx, 2u);
    EXPECT_EQ(h.mmco[1].memory_management_control_operation, 1u);
    EXPECT_EQ(h.mmco[1].difference_of_pic_nums_minus1, 1u);
    EXPECT_EQ(h.mmco[2].memory_management_control_operation, 4u);
    EXPECT_EQ(h.mmco[2].max_long_term_frame_idx_plus1, 3u);
    EXPECT_EQ(h.mmco[3].memory_management_control_operation, 2u);
    EXPECT_EQ(h.mmco[3].long_term_pic_num, 1u);
    EXPECT_EQ(headers[3].adaptive_ref_pic_marking_mode_flag, 0u);  // nal_ref_idc 0: no marking read
    EXPECT_EQ(headers[4].first_mb_in_slice, 40u);
    EXPECT_EQ(headers[4].delta_pic_order_cnt[0], 4);
    EXPECT_EQ(headers[4].delta_pic_order_cnt[1], -4);
}

TEST(H264BitReader, ExpGolombAndBounds)
{
    // 00111 ...: ue = 6 (code 00111), se of the same code = -3.
    const uint8_t bits[] = {0x38, 0x00};
    H264BitReader ue(bits, 2, kRbspCopyMax);
    uint32_t value = 0;
    ASSERT_EQ(ue.ReadUe(&value), 0u);
    EXPECT_EQ(value, 6u);
    H264BitReader se(bits, 2, kRbspCopyMax);
    int32_t signedValue = 0;
    ASSERT_EQ(se.ReadSe(&signedValue), 0u);
    EXPECT_EQ(signedValue, -3);
    const struct {
        uint8_t byte;
        int32_t se;
    } table[] = {{0x80, 0}, {0x40, 1}, {0x60, -1}, {0x20, 2}, {0x28, -2}, {0x30, 3}};
    for (const auto &row : table) {
        const uint8_t b[1] = {row.byte};
        H264BitReader r(b, 1, kRbspCopyMax);
        ASSERT_EQ(r.ReadSe(&signedValue), 0u);
        EXPECT_EQ(signedValue, row.se) << int(row.byte);
    }
    // 32-bit reads across the cache and past the end.
    const uint8_t wide[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    H264BitReader r(wide, 5, kRbspCopyMax);
    ASSERT_EQ(r.ReadBits(4, &value), 0u);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(r.ReadBits(32, &value), 0u);
    EXPECT_EQ(value, 0x23456789u);
    EXPECT_EQ(r.ReadBits(5, &value), NETATE_BS_READ);
    ASSERT_EQ(r.ReadBits(4, &value), 0u);
    EXPECT_EQ(value, 0xAu);
    EXPECT_EQ(r.ReadBit(&value), NETATE_BS_READ);
    EXPECT_EQ(r.ReadBits(33, &value), NETATE_BS_READ);
    // 32 leading zeros and an empty reader.
    const uint8_t zeros[6] = {0, 0, 0, 0, 0x80, 0};
    H264BitReader z(zeros, 6, kRbspCopyMax);
    EXPECT_EQ(z.ReadUe(&value), NETATE_BS_READ);
    // Emulation prevention is dropped from the copy: 00 00 03 01 reads 00 00 01.
    const uint8_t escaped[] = {0x00, 0x00, 0x03, 0x01};
    H264BitReader e(escaped, 4, kRbspCopyMax);
    ASSERT_EQ(e.ReadBits(24, &value), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(e.BitsLeft(), 0u);
}

struct RejectCase {
    std::string name;
    int which;  // 7 SPS, 8 PPS, else slice
    dodada_fixture::SpsFields sps;
    dodada_fixture::PpsFields pps;
    dodada_fixture::SliceFields slice;
    uint32_t code;
};

std::vector<RejectCase> RejectCases()
{
    using namespace dodada_fixture;
    std::vector<RejectCase> cases;
    auto add = [&](const std::string &name, int which, uint32_t code, auto edit) {
        RejectCase c{name, which, SpsFields{}, PpsFields{}, SliceFields{}, code};
        c.sps.profile_idc = 66;
        c.slice.slice_type = 5;
        c.slice.frame_num = 1;
        edit(c);
        cases.push_back(c);
    };
    add("profile 88", 7, NETATE_BS_BAD_PROFILE, [](RejectCase &c) { c.sps.profile_idc = 88; });
    add("level 52", 7, NETATE_BS_BAD_LEVEL, [](RejectCase &c) { c.sps.level_idc = 52; });
    add("sps id 32", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) { c.sps.sps_id = 32; });
    add("4:2:2", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) {
        c.sps.profile_idc = 100;
        c.sps.chroma_format_idc = 2;
    });
    add("10 bits", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) {
        c.sps.profile_idc = 100;
        c.sps.bit_depth_luma_minus8 = 2;
    });
    add("frame num bits", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) { c.sps.log2_max_frame_num_minus4 = 13; });
    add("order count type 3", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) { c.sps.poc_type = 3; });
    add("order count cycle 0", 7, NETATE_BS_READ, [](RejectCase &c) {
        c.sps.poc_type = 1;
        c.sps.offset_for_ref_frame.clear();
    });
    add("17 references", 7, NETATE_BS_BAD_REF_FRAMES, [](RejectCase &c) { c.sps.num_ref_frames = 17; });
    add("over 9000 macroblocks", 7, NETATE_BS_BAD_SIZE, [](RejectCase &c) {
        c.sps.width_mbs_minus1 = 119;
        c.sps.height_map_units_minus1 = 79;
    });
    add("one macroblock wide", 7, NETATE_BS_BAD_SIZE, [](RejectCase &c) { c.sps.width_mbs_minus1 = 0; });
    add("field coding", 7, NETATE_BS_NOT_FRAME_ONLY, [](RejectCase &c) { c.sps.frame_mbs_only = 0; });
    add("crop 8", 7, NETATE_BS_BAD_SPS, [](RejectCase &c) {
        c.sps.crop = true;
        c.sps.crop_bottom = 8;
    });
    add("slice groups", 8, NETATE_BS_BAD_PPS, [](RejectCase &c) { c.pps.num_slice_groups_minus1 = 1; });
    add("pps id 256", 8, NETATE_BS_BAD_PPS, [](RejectCase &c) { c.pps.pps_id = 256; });
    add("weighted prediction", 8, NETATE_BS_WEIGHTED, [](RejectCase &c) { c.pps.weighted_pred = 1; });
    add("weighted bi-prediction", 8, NETATE_BS_WEIGHTED, [](RejectCase &c) { c.pps.weighted_bipred = 1; });
    add("32 default references", 8, NETATE_BS_WEIGHTED, [](RejectCase &c) { c.pps.num_ref_idx_l0_minus1 = 32; });
    add("qp offset 26", 8, NETATE_BS_BAD_PPS, [](RejectCase &c) { c.pps.pic_init_qp_minus26 = 26; });
    add("chroma offset -13", 8, NETATE_BS_BAD_PPS, [](RejectCase &c) { c.pps.chroma_qp_index_offset = -13; });
    add("a B slice", 1, NETATE_BS_READ, [](RejectCase &c) { c.slice.slice_type = 6; });
    add("an SI slice", 1, NETATE_BS_READ, [](RejectCase &c) { c.slice.slice_type = 9; });
    add("IDR with frame_num 1", 5, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.idr = true;
        c.slice.slice_type = 7;
    });
    add("redundant picture", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.pps.redundant_pic_cnt_present = 1;
        c.slice.redundant_pic_cnt = 1;
    });
    add("more active references than frames", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.override_refs = true;
        c.slice.num_ref_idx_l0_minus1 = 1;
    });
    add("modification idc 4", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.reorder = true;
        c.slice.reorder_cmds = {{4, 0}};
    });
    add("difference past MaxFrameNum", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.reorder = true;
        c.slice.reorder_cmds = {{0, 16}};
    });
    add("marking operation 7", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.adaptive = true;
        c.slice.mmcos = {{7, 0, 0}};
    });
    add("64 marking operations", 1, NETATE_BS_READ, [](RejectCase &c) {
        c.slice.adaptive = true;
        c.slice.mmcos.assign(64, MmcoCommand{5, 0, 0});
    });
    return cases;
}

TEST(H264HeaderReaders, RefuseWhatTheEngineDoesNotTake)
{
    for (const RejectCase &c : RejectCases()) {
        using namespace dodada_fixture;
        std::vector<uint8_t> unit;
        if (c.which == 7) {
            unit = WriteSps(c.sps);
        } else if (c.which == 8) {
            unit = WritePps(c.pps);
        } else {
            SliceFields slice = c.slice;
            slice.mb_count = 0;  // the header only
            unit = WriteSlice(slice, c.sps, c.pps);
        }
        // Behind the 4-byte start code and the header byte.
        std::vector<uint8_t> payload(unit.begin() + 5, unit.end());
        const uint32_t length = static_cast<uint32_t>(payload.size());
        uint32_t code = 0;
        if (c.which == 7) {
            H264SpsRecord sps{};
            code = NetATE_H264ReadSps(payload.data(), length, &sps);
        } else {
            std::vector<uint8_t> spsUnit = WriteSps(c.sps);
            H264SpsRecord sps{};
            ASSERT_EQ(NetATE_H264ReadSps(spsUnit.data() + 5, static_cast<uint32_t>(spsUnit.size() - 5), &sps), 0u)
                << c.name;
            if (c.which == 8) {
                H264PpsRecord pps{};
                code = NetATE_H264ReadPps(payload.data(), length, &sps, &pps);
            } else {
                std::vector<uint8_t> ppsUnit = WritePps(c.pps);
                H264PpsRecord pps{};
                ASSERT_EQ(NetATE_H264ReadPps(ppsUnit.data() + 5, static_cast<uint32_t>(ppsUnit.size() - 5), &sps,
                                             &pps),
                          0u)
                    << c.name;
                // Padded so that the length check does not decide.
                payload.resize(std::max<size_t>(payload.size(), 8), 0);
                H264SliceHeaderRecord header{};
                code = NetATE_H264ReadSliceHeader(payload.data(), static_cast<uint32_t>(payload.size()), &sps, &pps,
                                                  c.slice.idr ? 5 : 1, 3, &header);
            }
        }
        EXPECT_EQ(code, c.code) << c.name;
    }

    // Null, short and cut input.
    H264SpsRecord sps{};
    H264PpsRecord pps{};
    H264SliceHeaderRecord header{};
    const uint8_t some[8] = {0x9A, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(NetATE_H264ReadSps(nullptr, 10, &sps), NETATE_BS_NULL_INPUT);
    EXPECT_EQ(NetATE_H264ReadPps(some, 8, nullptr, &pps), NETATE_BS_BAD_PPS);
    EXPECT_EQ(NetATE_H264ReadSliceHeader(nullptr, 8, &sps, &pps, 1, 2, &header), NETATE_BS_NULL_INPUT);
    EXPECT_EQ(NetATE_H264ReadSliceHeader(some, 4, &sps, &pps, 1, 2, &header), NETATE_BS_SHORT);
    // A record a refused SPS left behind may hold any bit counts: refused,
    // never used as a shift.
    H264SpsRecord leftOver{};
    leftOver.log2_max_frame_num_minus4 = 40;
    EXPECT_EQ(NetATE_H264ReadSliceHeader(some, 8, &leftOver, &pps, 1, 2, &header), NETATE_BS_READ);
    leftOver.log2_max_frame_num_minus4 = 0;
    leftOver.log2_max_pic_order_cnt_lsb_minus4 = 0xFFFFFFFF;
    EXPECT_EQ(NetATE_H264ReadSliceHeader(some, 8, &leftOver, &pps, 1, 2, &header), NETATE_BS_READ);
    std::vector<uint8_t> full = dodada_fixture::WriteSps(dodada_fixture::SpsFields{});
    for (size_t cut = 5; cut + 1 < full.size(); ++cut) {
        H264SpsRecord partial{};
        EXPECT_NE(NetATE_H264ReadSps(full.data() + 5, static_cast<uint32_t>(cut - 5), &partial), 0u) << cut;
    }
}

struct FrameHashes {
    std::string dimensions;           // "1920x1080"
    std::vector<std::string> hashes;  // one MD5 per picture
};

// The ffmpeg program decodes the stream (libavcodec, errors fatal) through
// the video filter given and writes a hash per picture (framemd5).
FrameHashes DecodeHashes(const std::string &path, const std::string &filter)
{
    const std::string out = path + ".md5";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-xerror", "-f", "h264",
                                     "-i", path};
    if (!filter.empty()) {
        argv.insert(argv.end(), {"-vf", filter});
    }
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", "-f", "framemd5", "-y", out});
    FrameHashes result;
    if (dodada_fixture::RunBounded(argv, 60000) != 0) {
        return result;
    }
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = "#dimensions 0: ";
        if (line.rfind(tag, 0) == 0) {
            result.dimensions = line.substr(tag.size());
        } else if (!line.empty() && line[0] != '#') {
            result.hashes.push_back(line.substr(line.rfind(',') + 1));
        }
    }
    return result;
}

TEST_F(H264HeadersTest, RewrittenSpsDecodesCroppedWithTheSamePictures)
{
    const StreamCase *coded = nullptr;
    for (const StreamCase &c : s_streams) {
        if (c.name == "coded1088") {
            coded = &c;
        }
    }
    ASSERT_NE(coded, nullptr);
    ASSERT_FALSE(coded->stream.empty());
    // Replace every SPS by the rewritten one (bottom crop of 8 pixels).
    std::vector<uint8_t> rewritten;
    int rewrites = 0;
    uint32_t refs = 0;
    const std::vector<uint8_t> &stream = coded->stream;
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        const uint8_t *unit = stream.data() + span.offset;
        rewritten.insert(rewritten.end(), stream.begin() + static_cast<std::ptrdiff_t>(span.startCode),
                         stream.begin() + static_cast<std::ptrdiff_t>(span.offset));
        if ((unit[0] & 0x1F) != 7) {
            rewritten.insert(rewritten.end(), unit, unit + span.size);
            continue;
        }
        H264SpsRecord sps{};
        ASSERT_EQ(NetATE_H264ReadSps(unit + 1, static_cast<uint32_t>(span.size - 1), &sps), 0u);
        ASSERT_EQ(sps.pic_height_in_map_units_minus1, 67u);
        ASSERT_EQ(sps.frame_cropping_flag, 0u);
        refs = sps.max_num_ref_frames;
        sps.frame_cropping_flag = 1;
        sps.frame_crop_bottom_offset = 8;  // pixels
        uint8_t out[200] = {};
        const uint32_t n = NetATE_H264WriteSps(&sps, out, sizeof(out));
        ASSERT_GT(n, 0u);
        EXPECT_EQ(sps.vui_parameters_present_flag, 1u);
        rewritten.push_back(unit[0]);
        rewritten.insert(rewritten.end(), out, out + n);
        H264SpsRecord back{};
        ASSERT_EQ(NetATE_H264ReadSps(out, n, &back), 0u);
        EXPECT_EQ(back.frame_crop_bottom_offset, 4u);  // in 2-pixel units
        EXPECT_EQ(back.frame_crop_left_offset, 0u);
        EXPECT_EQ(back.vui_parameters_present_flag, 1u);
        ++rewrites;
    }
    ASSERT_GE(rewrites, 1);
    ASSERT_EQ(refs, 2u);

    // ffmpeg reads the VUI and the crop.
    const std::string path = s_dir->Path() + "/rewritten.h264";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(path, rewritten));
    bool sawSps = false;
    for (const TracedUnit &unit : dodada_fixture::TraceHeaders(path, VideoCodec::H264)) {
        if (dodada_fixture::TracedValue(unit, "nal_unit_type", 0) == 7) {
            sawSps = true;
            ExpectTracedField(unit, "frame_crop_bottom_offset", 4, "rewritten");
            ExpectTracedField(unit, "bitstream_restriction_flag", 1, "rewritten");
            ExpectTracedField(unit, "max_num_reorder_frames", 0, "rewritten");
            ExpectTracedField(unit, "max_dec_frame_buffering", refs + 1, "rewritten");
            ExpectTracedField(unit, "log2_max_mv_length_horizontal", 16, "rewritten");
        }
    }
    EXPECT_TRUE(sawSps);

    // Decoded: 1920x1080 pictures equal to the original ones cut to their
    // top 1080 rows.
    const std::string originalPath = s_dir->Path() + "/coded1088.h264";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(originalPath, stream));
    const FrameHashes original = DecodeHashes(originalPath, "crop=1920:1080:0:0");
    const FrameHashes cropped = DecodeHashes(path, "");
    EXPECT_EQ(original.dimensions, "1920x1080");
    EXPECT_EQ(cropped.dimensions, "1920x1080");
    ASSERT_EQ(original.hashes.size(), 2u);
    EXPECT_EQ(cropped.hashes, original.hashes);
}

TEST(H264SpsWriter, InsertsEmulationPreventionAndReadsBack)
{
    // Order count offsets of -2^28 are coded with 29 leading zeros: runs that
    // hold a byte-aligned 00 00 0x.
    H264SpsRecord record{};
    record.profile_idc = 100;
    record.constraint_set1_flag = 1;
    record.level_idc = 31;
    record.seq_parameter_set_id = 3;
    record.chroma_format_idc = 1;
    record.log2_max_frame_num_minus4 = 4;
    record.pic_order_cnt_type = 1;
    record.offset_for_non_ref_pic = -(1 << 28);
    record.offset_for_top_to_bottom_field = 1 << 28;
    record.num_ref_frames_in_pic_order_cnt_cycle = 2;
    record.offset_for_ref_frame[0] = -(1 << 28);
    record.offset_for_ref_frame[1] = 7;
    record.max_num_ref_frames = 4;
    record.pic_width_in_mbs_minus1 = 39;
    record.pic_height_in_map_units_minus1 = 22;
    record.frame_mbs_only_flag = 1;
    record.direct_8x8_inference_flag = 1;
    record.frame_cropping_flag = 1;
    record.frame_crop_right_offset = 6;
    record.frame_crop_bottom_offset = 14;
    uint8_t out[300] = {};
    H264SpsRecord written = record;
    const uint32_t n = NetATE_H264WriteSps(&written, out, sizeof(out));
    ASSERT_GT(n, 0u);
    // No start-code emulation is left in the unit...
    for (uint32_t i = 0; i + 2 < n; ++i) {
        EXPECT_FALSE(out[i] == 0 && out[i + 1] == 0 && out[i + 2] <= 3 &&
                     !(out[i + 2] == 3 && (i + 3 >= n || out[i + 3] <= 3)))
            << "at " << i;
    }
    // ...although its RBSP holds some: escapes were needed.
    uint8_t rbsp[300] = {};
    const uint32_t rbspLength = NetATE_CopyRbsp(out, n, kRbspCopyMax, rbsp);
    EXPECT_LT(rbspLength, n);
    bool emulation = false;
    for (uint32_t i = 0; i + 2 < rbspLength; ++i) {
        emulation = emulation || (rbsp[i] == 0 && rbsp[i + 1] == 0 && rbsp[i + 2] <= 3);
    }
    EXPECT_TRUE(emulation);

    H264SpsRecord back{};
    ASSERT_EQ(NetATE_H264ReadSps(out, n, &back), 0u);
    H264SpsRecord expected = record;
    expected.frame_crop_right_offset = 3;
    expected.frame_crop_bottom_offset = 7;
    expected.vui_parameters_present_flag = 1;
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
    EXPECT_EQ(back.offset_for_non_ref_pic, -(1 << 28));
    EXPECT_EQ(back.offset_for_ref_frame[1], 7);

    // Too small an output gives 0.
    uint8_t small[8];
    H264SpsRecord again = record;
    EXPECT_EQ(NetATE_H264WriteSps(&again, small, sizeof(small)), 0u);
}

TEST(H264BitWriter, ExpGolombCodesAndTheEndMargin)
{
    uint8_t buffer[12] = {};
    H264BitWriter writer(buffer, buffer + sizeof(buffer));
    writer.WriteUe(0);   // 1
    writer.WriteUe(6);   // 00111
    writer.WriteSe(-3);  // 00111
    writer.WriteTrailingBits();
    EXPECT_EQ(writer.BytesWritten(), 2u);
    EXPECT_EQ(buffer[0], 0x9C);  // 1 00111 00
    EXPECT_EQ(buffer[1], 0xF0);  // 111 1 0000
    // Writes that would come within 4 bytes of the end are dropped.
    writer.WriteBits(0xFFFFFFFF, 32);
    writer.WriteBits(0xFF, 8);
    writer.WriteBits(0xFF, 8);
    EXPECT_FALSE(writer.Overflowed());
    writer.WriteBits(1, 1);
    EXPECT_TRUE(writer.Overflowed());
    EXPECT_EQ(writer.BytesWritten(), 8u);
    EXPECT_EQ(buffer[8], 0);
}

}  // namespace
}  // namespace vme_v_netate
