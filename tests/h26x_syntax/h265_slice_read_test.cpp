// The shared reading of the H.265 slice header's QP and loop-filter controls
// and its tail (entry points, extension, SliceQpY) over a plain reader, in
// the decoder's form and the RTP stack's: the fields as written, where the
// reading ends, which fields each form keeps, and each refusal with its log
// line and what it leaves in the header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_slice_read.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265Pps;
using dodada::h26x::H265SliceHeader;
using dodada::h26x::H265SliceTailForm;
using dodada::h26x::H265Sps;
using dodada_fixture::BitWriter;

using h265_syntax_test::Reader;

struct Side {
    std::vector<std::string> errors;
    template <class... Args>
    void Error(const char *format, Args... args)
    {
        errors.push_back(h265_syntax_test::FormatLine(format, args...));
    }
};

constexpr H265SliceTailForm kDecoder{.readActAndChromaListFields = false,
                                     .storeOffsetsBeforeCheck = true,
                                     .keepEntryPointFields = true,
                                     .saturateLoggedUe = true,
                                     .keepRefusedSliceQp = true};
constexpr H265SliceTailForm kRtp{.readActAndChromaListFields = true,
                                 .storeOffsetsBeforeCheck = false,
                                 .keepEntryPointFields = false,
                                 .saturateLoggedUe = false,
                                 .keepRefusedSliceQp = false};

H265Pps TestPps()
{
    H265Pps pps{};
    pps.pps_slice_chroma_qp_offsets_present_flag = 1;
    pps.deblocking_filter_override_enabled_flag = 1;
    pps.pps_loop_filter_across_slices_enabled_flag = 1;
    pps.tiles_enabled_flag = 1;
    pps.num_tile_columns = 3;
    pps.num_tile_rows = 2;
    pps.slice_segment_header_extension_present_flag = 1;
    pps.init_qp_minus26 = -2;
    return pps;
}

// The syntax from slice_qp_delta to the end of the header.
struct Fields {
    int32_t qpDelta = 3;
    int32_t cb = -4, cr = 5;
    bool act = false;  // the ACT offsets and the chroma QP offset flag are written
    int32_t beta = 2, tc = -3;
    uint32_t entries = 2;
    uint32_t lenMinus1 = 19;
    std::vector<uint32_t> offsets = {0x12345, 0xABCDE};
    uint32_t extension = 3;
};

std::vector<uint8_t> Write(const Fields &f)
{
    BitWriter w;
    w.Se(f.qpDelta);
    w.Se(f.cb);
    w.Se(f.cr);
    if (f.act) {
        w.Se(1);
        w.Se(-1);
        w.Se(2);
        w.U(1, 1);
    }
    w.U(1, 1);  // deblocking_filter_override_flag
    w.U(0, 1);  // slice_deblocking_filter_disabled_flag
    w.Se(f.beta);
    w.Se(f.tc);
    w.U(0, 1);  // slice_loop_filter_across_slices_enabled_flag
    w.Ue(f.entries);
    if (f.entries > 0) {
        w.Ue(f.lenMinus1);
        for (uint32_t v : f.offsets) {
            w.U(v, static_cast<int>(f.lenMinus1 + 1));
        }
    }
    w.Ue(f.extension);
    for (uint32_t i = 0; i < f.extension; ++i) {
        w.U(0xA5, 8);
    }
    w.U(0x7, 3);  // a marker after the header
    w.Trailing();
    return w.Bytes();
}

struct Result {
    bool ok;
    H265SliceHeader sh;
    Side side;
    uint32_t marker;
};

Result Read(const std::vector<uint8_t> &bytes, const H265SliceTailForm &form, const H265Pps &pps = TestPps())
{
    Result r{false, H265SliceHeader{}, Side{}, 0};
    r.sh.slice_beta_offset = 100;  // as if from the PPS, to see what a refusal leaves
    r.sh.slice_tc_offset = 100;
    r.sh.num_entry_point_offsets = 9;
    r.sh.SliceQpY = 33;
    Reader reader{dodada::h26x::H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()))};
    H265Sps sps{};
    sps.PicHeightInCtbsY = 4;
    r.ok = dodada::h26x::H265_ReadSliceQpAndFilters(reader, r.side, form, pps, r.sh) &&
           dodada::h26x::H265_ReadSliceTail(reader, r.side, form, pps, sps, r.sh);
    r.marker = reader.U(3);
    return r;
}

TEST(H265SliceReadTest, FieldsAsWrittenInBothForms)
{
    for (const bool act : {false, true}) {
        Fields f;
        f.act = act;
        H265Pps pps = TestPps();
        pps.pps_slice_act_qp_offsets_present_flag = act ? 1 : 0;
        pps.chroma_qp_offset_list_enabled_flag = act ? 1 : 0;
        for (const H265SliceTailForm &form : {kDecoder, kRtp}) {
            if (act && !form.readActAndChromaListFields) {
                continue;
            }
            const Result r = Read(Write(f), form, pps);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.marker, 7u);
            EXPECT_EQ(r.sh.slice_qp_delta, 3);
            EXPECT_EQ(r.sh.slice_cb_qp_offset, -4);
            EXPECT_EQ(r.sh.slice_cr_qp_offset, 5);
            EXPECT_EQ(r.sh.deblocking_filter_override_flag, 1);
            EXPECT_EQ(r.sh.slice_beta_offset, 4);
            EXPECT_EQ(r.sh.slice_tc_offset, -6);
            EXPECT_EQ(r.sh.slice_loop_filter_across_slices_enabled_flag, 0);
            EXPECT_EQ(r.sh.num_entry_point_offsets, 2);
            EXPECT_EQ(r.sh.offset_len, form.keepEntryPointFields ? 20 : 0);
            EXPECT_EQ(r.sh.entry_point_offset, form.keepEntryPointFields ? 0xABCDEu : 0u);
            EXPECT_EQ(r.sh.SliceQpY, 27);
            EXPECT_TRUE(r.side.errors.empty());
        }
    }
}

TEST(H265SliceReadTest, EntryPointsWithoutTilesOrWavefronts)
{
    H265Pps pps = TestPps();
    pps.tiles_enabled_flag = 0;
    BitWriter w;
    w.Se(0);
    w.Se(0);
    w.Se(0);
    w.U(0, 1);  // no override
    w.U(1, 1);  // across slices
    w.Ue(0);    // extension length
    w.U(0x7, 3);
    w.Trailing();
    for (const H265SliceTailForm &form : {kDecoder, kRtp}) {
        const Result r = Read(w.Bytes(), form, pps);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.marker, 7u);
        // The decoder clears the count; the RTP stack leaves it as it was.
        EXPECT_EQ(r.sh.num_entry_point_offsets, form.keepEntryPointFields ? 0 : 9);
        EXPECT_EQ(r.sh.slice_beta_offset, 100);
        EXPECT_EQ(r.sh.slice_loop_filter_across_slices_enabled_flag, 1);
    }
}

struct RefusalCase {
    const char *name;
    void (*change)(Fields &);
    const char *decoderLine;
    const char *rtpLine;
};

const RefusalCase kRefusals[] = {
    {"cb", [](Fields &f) { f.cb = 13; }, "slice_cb_qp_offset is 13,", "slice_cb_qp_offset is 13,"},
    {"cr", [](Fields &f) { f.cr = -13; }, "slice_cr_qp_offset is -13,", "slice_cr_qp_offset is -13,"},
    {"beta", [](Fields &f) { f.beta = 7; }, "slice_beta_offset is 14,", "slice_beta_offset is 14,"},
    {"tc", [](Fields &f) { f.tc = -7; }, "slice_tc_offset is -14,", "slice_tc_offset is -14,"},
    {"tile entries", [](Fields &f) { f.entries = 6; }, "it is bigger than pstCurPPS->num_tile_columns",
     "it is bigger than pstCurPPS->num_tile_columns"},
    {"offset length", [](Fields &f) { f.lenMinus1 = 32; f.offsets = {}; }, "offset_len is 33,", "offset_len is 33,"},
    {"extension", [](Fields &f) { f.extension = 257; }, "slice_segment_header_extension_length is 257,",
     "slice_segment_header_extension_length is 257,"},
    // 26 - 2 + 100 = 124; 130 is -126 as an 8-bit value.
    {"slice qp high", [](Fields &f) { f.qpDelta = 100; }, "slice_qp is 124,", "slice_qp is 124,"},
    {"slice qp wrapped", [](Fields &f) { f.qpDelta = 130; }, "slice_qp is -102,", "slice_qp is -102,"},
    // 24 + 127 = 151: the decoder logs its 8-bit value.
    {"slice qp past 127", [](Fields &f) { f.qpDelta = 127; }, "slice_qp is -105,", "slice_qp is 151,"},
};

TEST(H265SliceReadTest, RefusalsInBothForms)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        Fields f;
        c.change(f);
        const std::vector<uint8_t> bytes = Write(f);
        const Result dec = Read(bytes, kDecoder);
        const Result rtp = Read(bytes, kRtp);
        ASSERT_FALSE(dec.ok);
        ASSERT_FALSE(rtp.ok);
        ASSERT_EQ(dec.side.errors.size(), 1u);
        ASSERT_EQ(rtp.side.errors.size(), 1u);
        EXPECT_NE(dec.side.errors[0].find(c.decoderLine), std::string::npos) << dec.side.errors[0];
        EXPECT_NE(rtp.side.errors[0].find(c.rtpLine), std::string::npos) << rtp.side.errors[0];
    }
}

TEST(H265SliceReadTest, WhatRefusalsLeaveAndHowTheyLog)
{
    // A refused beta offset: the decoder keeps it doubled, the RTP stack
    // keeps the PPS's value.
    Fields beta;
    beta.beta = 9;
    EXPECT_EQ(Read(Write(beta), kDecoder).sh.slice_beta_offset, 18);
    EXPECT_EQ(Read(Write(beta), kRtp).sh.slice_beta_offset, 100);
    // A refused entry count is stored by the decoder only.
    Fields entries;
    entries.entries = 6;
    EXPECT_EQ(Read(Write(entries), kDecoder).sh.num_entry_point_offsets, 6);
    EXPECT_EQ(Read(Write(entries), kRtp).sh.num_entry_point_offsets, 9);
    // A refused slice QP is stored (as its 8-bit value) by the decoder only.
    Fields qp;
    qp.qpDelta = 100;
    EXPECT_EQ(Read(Write(qp), kDecoder).sh.SliceQpY, 124);
    EXPECT_EQ(Read(Write(qp), kRtp).sh.SliceQpY, 33);
    // A huge offset length: saturated, or as a signed value plus 1.
    Fields len;
    len.lenMinus1 = 0xFFFFFFFEU;
    len.offsets = {};
    EXPECT_NE(Read(Write(len), kDecoder).side.errors[0].find("offset_len is 2147483647,"), std::string::npos);
    EXPECT_NE(Read(Write(len), kRtp).side.errors[0].find("offset_len is -1,"), std::string::npos);
}

TEST(H265SliceReadTest, EntryPointsPastTheData)
{
    // More entries than the data holds: the decoder reads them all (zeros),
    // the RTP stack stops at the end; both accept the count.
    H265Pps pps = TestPps();
    pps.tiles_enabled_flag = 0;
    pps.entropy_coding_sync_enabled_flag = 1;
    pps.slice_segment_header_extension_present_flag = 0;
    BitWriter w;
    w.Se(0);
    w.Se(0);
    w.Se(0);
    w.U(0, 1);
    w.U(0, 1);
    w.Ue(3);   // num_entry_point_offsets (the height is 4 CTBs)
    w.Ue(31);  // 32-bit offsets
    w.U(0xDEADBEEF, 32);
    w.Trailing();
    const Result dec = Read(w.Bytes(), kDecoder, pps);
    const Result rtp = Read(w.Bytes(), kRtp, pps);
    ASSERT_TRUE(dec.ok);
    ASSERT_TRUE(rtp.ok);
    EXPECT_EQ(dec.sh.num_entry_point_offsets, 3);
    EXPECT_EQ(rtp.sh.num_entry_point_offsets, 3);
    EXPECT_EQ(dec.sh.entry_point_offset, 0u);  // the last one, past the data
}

}  // namespace
