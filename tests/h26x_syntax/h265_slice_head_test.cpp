// The shared reading of the H.265 slice header before slice_qp_delta over a
// plain reader and a side that records its hooks, in the decoder's form and
// the RTP stack's: the fields of a P and a B slice as written, and where the
// forms part: what a refusal leaves in the header, how huge and unreadable
// values are logged, the checks of a selected short-term set, the fields
// only the decoder keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_slice_head.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265LongTermEntry;
using dodada::h26x::H265NalHeader;
using dodada::h26x::H265Pps;
using dodada::h26x::H265SliceHeader;
using dodada::h26x::H265SliceHeadForm;
using dodada::h26x::H265Sps;
using dodada_fixture::BitWriter;

using h265_syntax_test::Reader;

struct Side {
    H265Pps pps{};
    H265Sps sps{};
    int32_t poc = 40;
    int32_t total = 2;  // NumPocTotalCurr
    bool missingPps = false;
    std::vector<std::string> errors;
    std::vector<std::string> calls;
    std::vector<H265LongTermEntry> longTerm;

    template <class... Args>
    void Error(const char *format, Args... args)
    {
        errors.push_back(h265_syntax_test::FormatLine(format, args...));
    }
    void NewPicture() { calls.emplace_back("new picture"); }
    static bool PictureStarted() { return true; }
    static int32_t FirstSegmentTid() { return 0; }
    static uint32_t MaxPps() { return 64; }
    H265Pps *FindPps(uint32_t id)
    {
        calls.push_back("pps " + std::to_string(id));
        return missingPps ? nullptr : &pps;
    }
    H265Sps *FindSps(int32_t) { return &sps; }
    static int *FindVps(int32_t)
    {
        static int vps = 0;
        return &vps;
    }
    void Activate(const H265Pps *, const H265Sps *, const int *) { calls.emplace_back("activate"); }
    const H265Pps &Pps() const { return pps; }
    const H265Sps &Sps() const { return sps; }
    bool SegmentAddress(const H265SliceHeader &sh)
    {
        calls.push_back("address " + std::to_string(sh.slice_segment_address));
        return true;
    }
    void SliceType(int32_t type) { calls.push_back("type " + std::to_string(type)); }
    void StartPoc(bool idr, bool) { calls.emplace_back(idr ? "idr" : "poc"); }
    static bool PicOrderCnt(bool) { return true; }
    int32_t Poc() const { return poc; }
    bool ExplicitStRps()
    {
        calls.emplace_back("explicit set");
        return true;
    }
    void LongTermCounts(uint32_t fromSps, uint32_t pics)
    {
        calls.push_back("long-term " + std::to_string(fromSps) + "+" + std::to_string(pics));
    }
    void LongTermEntry(int32_t, const H265LongTermEntry &e) { longTerm.push_back(e); }
    bool SortRps()
    {
        calls.emplace_back("sort");
        return true;
    }
    void StartLists(bool) { calls.emplace_back("lists"); }
    bool NumPocTotalCurr(int32_t &n) const
    {
        n = total;
        return true;
    }
    bool BuildLists()
    {
        calls.emplace_back("build");
        return true;
    }
    bool Weights()
    {
        calls.emplace_back("weights");
        return true;
    }
};

constexpr H265SliceHeadForm kDecoder{.storeRefusedValues = true,
                                     .keepEveryField = true,
                                     .saturateLoggedUe = true,
                                     .extraBitsOneAtATime = true,
                                     .checkSelectedSet = false,
                                     .logSpsFlagWithoutSets = true,
                                     .clearL1BeforeOverride = true,
                                     .clearModificationFlags = false};
constexpr H265SliceHeadForm kRtp{.storeRefusedValues = false,
                                 .keepEveryField = false,
                                 .saturateLoggedUe = false,
                                 .extraBitsOneAtATime = false,
                                 .checkSelectedSet = true,
                                 .logSpsFlagWithoutSets = false,
                                 .clearL1BeforeOverride = false,
                                 .clearModificationFlags = true};

Side TestSide()
{
    Side side;
    side.pps.dependent_slice_segments_enabled_flag = 1;
    side.pps.lists_modification_present_flag = 1;
    side.pps.cabac_init_present_flag = 1;
    side.sps.PicWidthInCtbsY = 10;
    side.sps.PicHeightInCtbsY = 6;  // 60 CTBs: 6-bit addresses
    side.sps.log2_max_pic_order_cnt_lsb = 8;
    side.sps.sps_max_dec_pic_buffering[0] = 5;
    side.sps.num_short_term_ref_pic_sets = 3;
    side.sps.st_rps[0].valid = 1;
    side.sps.st_rps[1].valid = 1;
    side.sps.long_term_ref_pics_present_flag = 1;
    side.sps.num_long_term_ref_pics_sps = 2;
    side.sps.sps_temporal_mvp_enabled_flag = 1;
    side.sps.sample_adaptive_offset_enabled_flag = 1;
    return side;
}

// A second slice segment of a TRAIL_R picture, as written.
struct Fields {
    uint32_t ppsId = 3;
    uint32_t address = 17;
    uint32_t sliceType = 1;  // P
    uint32_t pocLsb = 40;
    uint32_t stIdx = 1;      // 2 bits for 3 sets
    uint32_t ltSps = 1;      // an SPS entry (index 1) and a coded one
    uint32_t ltPics = 1;
    uint32_t l0Minus1 = 1, l1Minus1 = 0;
    uint32_t entry = 1;      // list_entry_l0/l1 (1 bit for 2 pictures)
    uint32_t colIdx = 1;
    uint32_t fiveMinus = 2;
};

std::vector<uint8_t> Write(const Fields &f)
{
    BitWriter w;
    w.U(0, 1);  // first_slice_segment_in_pic_flag
    w.Ue(f.ppsId);
    w.U(0, 1);  // dependent_slice_segment_flag
    w.U(f.address, 6);
    w.Ue(f.sliceType);
    w.U(f.pocLsb, 8);
    w.U(1, 1);  // short_term_ref_pic_set_sps_flag
    w.U(f.stIdx, 2);
    w.Ue(f.ltSps);
    w.Ue(f.ltPics);
    for (uint32_t i = 0; i < f.ltSps; ++i) {
        w.U(1, 1);  // lt_idx_sps
        w.U(0, 1);  // no MSB
    }
    for (uint32_t i = 0; i < f.ltPics; ++i) {
        w.U(7, 8);  // poc_lsb_lt
        w.U(1, 1);  // used
        w.U(1, 1);  // MSB present
        w.Ue(2);
    }
    w.U(1, 1);     // slice_temporal_mvp_enabled_flag
    w.U(0b10, 2);  // SAO luma, chroma
    w.U(1, 1);     // num_ref_idx_active_override_flag
    w.Ue(f.l0Minus1);
    const bool b = f.sliceType == 0;
    if (b) {
        w.Ue(f.l1Minus1);
    }
    w.U(1, 1);  // ref_pic_list_modification_flag_l0
    for (uint32_t i = 0; i <= f.l0Minus1 && i < 15; ++i) {
        w.U(f.entry, 1);
    }
    if (b) {
        w.U(0, 1);  // no l1 modification
        w.U(1, 1);  // mvd_l1_zero_flag
    }
    w.U(1, 1);  // cabac_init_flag
    if (b) {
        w.U(1, 1);  // collocated_from_l0_flag
    }
    w.Ue(f.colIdx);
    w.Ue(f.fiveMinus);
    w.U(0x5, 3);  // a marker after the fields
    w.Trailing();
    return w.Bytes();
}

struct Result {
    bool ok;
    H265SliceHeader sh;
    Side side;
    uint32_t marker;
};

// The header starts with values the refusals below may leave.
Result Read(const std::vector<uint8_t> &bytes, const H265SliceHeadForm &form, Side side = TestSide())
{
    Result r{false, H265SliceHeader{}, side, 0};
    r.sh.slice_pic_parameter_set_id = 9;
    r.sh.slice_type = 9;
    r.sh.slice_segment_address = 9;
    r.sh.short_term_ref_pic_set_idx = 9;
    r.sh.num_ref_idx_l0_active = 4;  // as if from the PPS
    r.sh.num_ref_idx_l1_active = 4;
    r.sh.collocated_ref_idx = 9;
    r.sh.ref_pic_list_modification_flag_l0 = 9;
    Reader reader{dodada::h26x::H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()))};
    const H265NalHeader nal{0, 1, 0, 0};
    r.ok = dodada::h26x::H265_ReadSliceAddress(reader, r.side, form, nal, r.sh) &&
           dodada::h26x::H265_ReadSliceFields(reader, r.side, form, nal, r.sh);
    r.marker = reader.U(3);
    return r;
}

TEST(H265SliceHeadTest, PAndBSlicesAsWrittenInBothForms)
{
    for (const uint32_t type : {1u, 0u}) {
        Fields f;
        f.sliceType = type;
        for (const H265SliceHeadForm &form : {kDecoder, kRtp}) {
            SCOPED_TRACE(type);
            const Result r = Read(Write(f), form);
            ASSERT_TRUE(r.ok) << (r.side.errors.empty() ? "" : r.side.errors[0]);
            EXPECT_TRUE(r.side.errors.empty());
            EXPECT_EQ(r.marker, 5u);
            const H265SliceHeader &sh = r.sh;
            EXPECT_EQ(sh.slice_pic_parameter_set_id, 3);
            EXPECT_EQ(sh.slice_segment_address, 17);
            EXPECT_EQ(sh.slice_type, static_cast<int32_t>(type));
            EXPECT_EQ(sh.slice_pic_order_cnt_lsb, 40);
            EXPECT_EQ(sh.short_term_ref_pic_set_idx, 1);
            EXPECT_EQ(sh.pstStRps, &r.side.sps.st_rps[1]);
            EXPECT_EQ(sh.slice_temporal_mvp_enabled_flag, 1);
            EXPECT_EQ(sh.slice_sao_luma_flag, 1);
            EXPECT_EQ(sh.slice_sao_chroma_flag, 0);
            EXPECT_EQ(sh.num_ref_idx_l0_active, 2);
            EXPECT_EQ(sh.num_ref_idx_l1_active, type == 0 ? 1 : 0);
            EXPECT_EQ(sh.ref_pic_list_modification_flag_l0, 1);
            EXPECT_EQ(sh.ref_pic_list_modification_flag_l1, 0);
            EXPECT_EQ(sh.list_entry_l0[0], 1);
            EXPECT_EQ(sh.list_entry_l0[1], 1);
            EXPECT_EQ(sh.mvd_l1_zero_flag, type == 0 ? 1 : 0);
            EXPECT_EQ(sh.cabac_init_flag, 1);
            EXPECT_EQ(sh.collocated_from_l0_flag, 1);
            EXPECT_EQ(sh.collocated_ref_idx, 1);
            EXPECT_EQ(sh.MaxNumMergeCand, 3);
            // The fields only the decoder keeps in the header.
            EXPECT_EQ(sh.num_ref_idx_active_override_flag, form.keepEveryField ? 1 : 0);
            EXPECT_EQ(sh.num_long_term_sps, form.keepEveryField ? 1 : 0);
            EXPECT_EQ(sh.num_long_term_pics, form.keepEveryField ? 1 : 0);
            // Both sides get the long-term entries as read.
            ASSERT_EQ(r.side.longTerm.size(), 2u);
            EXPECT_TRUE(r.side.longTerm[0].fromSps);
            EXPECT_EQ(r.side.longTerm[0].ltIdxSps, 1u);
            EXPECT_EQ(r.side.longTerm[0].msbPresent, 0u);
            EXPECT_FALSE(r.side.longTerm[1].fromSps);
            EXPECT_EQ(r.side.longTerm[1].pocLsbLt, 7u);
            EXPECT_EQ(r.side.longTerm[1].usedByCurrPicLt, 1u);
            EXPECT_EQ(r.side.longTerm[1].msbCycle, 2u);
            const std::vector<std::string> calls = {"pps 3", "activate", "address 17", "type " + std::to_string(type),
                                                    "poc", "long-term 1+1", "sort", "lists", "build"};
            EXPECT_EQ(r.side.calls, calls);
        }
    }
}

struct RefusalCase {
    const char *name;
    void (*change)(Fields &, Side &);
    const char *decoderLine;  // every refusal is logged, in both forms
    const char *rtpLine;
};

const RefusalCase kRefusals[] = {
    {"pps id", [](Fields &f, Side &) { f.ppsId = 64; }, "slice_pic_parameter_set_id is 64,",
     "slice_pic_parameter_set_id is 64,"},
    {"missing pps", [](Fields &, Side &s) { s.missingPps = true; }, "The ID of PPS that current SliceHeader refered is 3,",
     "The ID of PPS that current SliceHeader refered is 3,"},
    {"address", [](Fields &f, Side &) { f.address = 60; }, "slice_segment_address is 60,",
     "slice_segment_address is 60,"},
    {"slice type", [](Fields &f, Side &) { f.sliceType = 3; }, "slice_type is 3,", "slice_type is 3,"},
    {"huge slice type", [](Fields &f, Side &) { f.sliceType = 0xFFFFFFFEU; }, "slice_type is 2147483647,",
     "slice_type is -2,"},
    {"no sets in the SPS",
     [](Fields &, Side &s) {
         s.sps.num_short_term_ref_pic_sets = 0;
     },
     "colour_plane_id is 1,", "colour_plane_id is 0,"},
    {"set index beyond the sets", [](Fields &f, Side &) { f.stIdx = 3; }, "short_term_ref_pic_set_idx is 3,",
     "short_term_ref_pic_set_idx is 3,"},
    {"long-term count", [](Fields &f, Side &) { f.ltPics = 5; }, "num_long_term_pics is 5,",
     "num_long_term_pics is 5,"},
    {"long-term sum", [](Fields &f, Side &) { f.ltSps = 2; f.ltPics = 3; }, "uiNumLtRps is 5,", "uiNumLtRps is 5,"},
    {"active count", [](Fields &f, Side &) { f.l0Minus1 = 15; }, "num_ref_idx_l0_active is 16,",
     "num_ref_idx_l0_active is 16,"},
    {"no pictures to refer to", [](Fields &, Side &s) { s.total = 0; }, "NumPocTotalCurr is 0,",
     "NumPocTotalCurr is 0,"},
    {"collocated index", [](Fields &f, Side &) { f.colIdx = 15; }, "collocated_ref_idx is 15,",
     "collocated_ref_idx is 15,"},
    {"merge candidates", [](Fields &f, Side &) { f.fiveMinus = 5; }, "max_num_merge_cand is 0,",
     "max_num_merge_cand is 0,"},
    // 5 - 2^31 + 1 when saturated; 5 - 0xFFFFFFFE wrapped is 7.
    {"huge merge count", [](Fields &f, Side &) { f.fiveMinus = 0xFFFFFFFEU; }, "max_num_merge_cand is -2147483642,",
     "max_num_merge_cand is 7,"},
};

TEST(H265SliceHeadTest, RefusalsInBothForms)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        Fields f;
        Side side = TestSide();
        c.change(f, side);
        const std::vector<uint8_t> bytes = Write(f);
        for (const H265SliceHeadForm &form : {kDecoder, kRtp}) {
            const Result r = Read(bytes, form, side);
            ASSERT_FALSE(r.ok);
            const char *line = form.storeRefusedValues ? c.decoderLine : c.rtpLine;
            ASSERT_EQ(r.side.errors.size(), 1u);
            EXPECT_NE(r.side.errors[0].find(line), std::string::npos) << r.side.errors[0];
        }
    }
}

TEST(H265SliceHeadTest, WhatRefusalsLeaveInTheHeader)
{
    struct Case {
        const char *name;
        void (*change)(Fields &);
        int32_t H265SliceHeader::*field;
        int32_t decoder;  // the value as read, stored before the check
        int32_t rtp;      // as it was
    };
    const Case cases[] = {
        {"pps id", [](Fields &f) { f.ppsId = 70; }, &H265SliceHeader::slice_pic_parameter_set_id, 70, 9},
        {"address", [](Fields &f) { f.address = 63; }, &H265SliceHeader::slice_segment_address, 63, 0},
        {"slice type", [](Fields &f) { f.sliceType = 3; }, &H265SliceHeader::slice_type, 3, 9},
        {"set index", [](Fields &f) { f.stIdx = 3; }, &H265SliceHeader::short_term_ref_pic_set_idx, 3, 9},
        {"active count", [](Fields &f) { f.l0Minus1 = 20; }, &H265SliceHeader::num_ref_idx_l0_active, 21, 4},
        // The decoder clears the l1 count of a P slice before the override.
        {"l1 of a refused P slice", [](Fields &f) { f.l0Minus1 = 20; }, &H265SliceHeader::num_ref_idx_l1_active, 0,
         4},
        {"collocated index", [](Fields &f) { f.colIdx = 15; }, &H265SliceHeader::collocated_ref_idx, 15, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        c.change(f);
        const std::vector<uint8_t> bytes = Write(f);
        const Result dec = Read(bytes, kDecoder);
        const Result rtp = Read(bytes, kRtp);
        ASSERT_FALSE(dec.ok);
        ASSERT_FALSE(rtp.ok);
        EXPECT_EQ(dec.sh.*c.field, c.decoder);
        EXPECT_EQ(rtp.sh.*c.field, c.rtp);
    }
}

TEST(H265SliceHeadTest, SelectedSetThatIsNotValid)
{
    // Set 2 of the SPS was never read: the RTP stack refuses it, the decoder
    // takes it.
    Fields f;
    f.stIdx = 2;
    const Result dec = Read(Write(f), kDecoder);
    const Result rtp = Read(Write(f), kRtp);
    EXPECT_TRUE(dec.ok);
    EXPECT_EQ(dec.sh.pstStRps, &dec.side.sps.st_rps[2]);
    ASSERT_FALSE(rtp.ok);
    ASSERT_EQ(rtp.side.errors.size(), 1u);
    EXPECT_NE(rtp.side.errors[0].find("short_term_ref_pic_set_idx is 2,"), std::string::npos);
}

}  // namespace
