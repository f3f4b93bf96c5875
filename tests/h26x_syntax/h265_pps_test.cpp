// The shared PPS reading over a plain reader and a recording side: every
// field as written with all extensions, in the form that keeps every
// extension value and in the one that keeps only the flags and counts (the
// rest staying as cleared), the reading ending where the syntax does in both;
// explicit tile sizes read up to the one that fills the picture or all of
// them; and each refusal with its log line, in the order of the reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_pps.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265Pps;
using dodada::h26x::H265PpsForm;
using dodada::h26x::H265Sps;
using dodada_fixture::BitWriter;

using h265_syntax_test::Reader;

// Receives what the reading reports and answers its questions. The two refuse switches are set
// before a read, while the counters and lines are looked at after it.
struct Side {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // The reading writes the tile sizes straight into these arrays through ColumnWidths() and
    // RowHeights(). The largest count accepted in these tests is 21 columns; a case with more than
    // 32 needs larger arrays.
    int32_t widths[32] = {};
    int32_t heights[32] = {};
    bool refuseGrid = false;
    bool refuseChromaLists = false;
    int singleTile = 0;
    int tilesRead = 0;
    int scalingLists = 0;

    template <class... Args>
    void Error(const char *format, Args... args)
    {
        errors.push_back(h265_syntax_test::FormatLine(format, args...));
    }
    template <class... Args>
    void Warning(const char *format, Args... args)
    {
        warnings.push_back(h265_syntax_test::FormatLine(format, args...));
    }
    bool TileGrid(uint32_t, uint32_t) { return !refuseGrid; }
    int32_t *ColumnWidths() { return widths; }
    int32_t *RowHeights() { return heights; }
    void SingleTile() { ++singleTile; }
    void TilesRead() { ++tilesRead; }
    // Recorded in a short form of its own, so a test can compare the whole line. The remaining
    // size is multiplied in 64 bits before the cast: -2 CTBs of 32 samples are logged as -64.
    void TileSizeOverrun(bool columns, int32_t index, int64_t last, int32_t ctbSize)
    {
        errors.push_back(h265_syntax_test::FormatLine("overrun %d %d %d", columns ? 1 : 0, index, static_cast<int32_t>(last * ctbSize)));
    }
    // Counts the calls that announce a coded list and accepts them without reading any list data,
    // which matches WritePps writing none.
    bool ScalingList(bool present)
    {
        scalingLists += present ? 1 : 0;
        return true;
    }
    // Refuses only a flag that is set, so a test that wants this refusal must also write
    // chromaLists as true.
    bool ChromaQpOffsetLists(int32_t flag) { return !(refuseChromaLists && flag != 0); }
};

// Sets no tile count limit of its own, so the picture size is what bounds the grid. It stops
// reading tile sizes once the picture is full and lets a doubled deblocking offset wrap in the log
// line.
constexpr H265PpsForm kKeepAll{.keepExtensionFields = true,
                               .readRowsBeforeColumnCheck = false,
                               .tileCountLimit = UINT32_MAX,
                               .tileSizesStopWhenFull = true,
                               .uniformSpacingByDefault = true,
                               .saturateLoggedOffsets = false,
                               .unreadableMergeLevelAsMinus1 = false,
                               .maxRefLocOffsets = 64};
// Differs from kKeepAll in each member. Both forms must still take the same bits from a valid set,
// since a dropped value has to be read past to reach the next one.
constexpr H265PpsForm kKeepUsed{.keepExtensionFields = false,
                                .readRowsBeforeColumnCheck = true,
                                .tileCountLimit = 20,
                                .tileSizesStopWhenFull = false,
                                .uniformSpacingByDefault = false,
                                .saturateLoggedOffsets = true,
                                .unreadableMergeLevelAsMinus1 = true,
                                .maxRefLocOffsets = UINT32_MAX};

// 10 x 6 CTBs of 32 samples.
H265Sps TestSps()
{
    // Starts from zero, so a bound that depends on a member not set below is tested against 0.
    H265Sps sps{};
    sps.PicWidthInCtbsY = 10;
    sps.PicHeightInCtbsY = 6;
    sps.CtbLog2SizeY = 5;
    // Bounds diff_cu_qp_delta_depth: the default depth of 1 passes and the refusal table uses 3,
    // one above this value.
    sps.log2_diff_max_min_luma_coding_block_size = 2;
    sps.scaling_list_enabled_flag = 1;
    return sps;
}

// What the writer puts in the set; the defaults code a set with tiles
// (explicit sizes), deblocking and all four extension flags.
struct Fields {
    uint32_t l0 = 3, l1 = 2;
    int32_t initQp = -4;
    int32_t cb = 5, cr = -6;
    uint32_t depth = 1;
    bool tiles = true, wpp = false;
    // The writer doesn't compare these counts with the size lists below. A case that changes a
    // count must change the lists too, unless the reading refuses the count before it reaches the
    // sizes.
    uint32_t columnsMinus1 = 2, rowsMinus1 = 1;
    bool uniform = false;
    // One entry fewer than there are columns, as the last width is not coded but is what remains:
    // widths 2 and 3 leave 5 of the 10 CTBs. Likewise a height of 4 leaves 2 of 6.
    std::vector<uint32_t> widthsMinus1 = {1, 2};
    std::vector<uint32_t> heightsMinus1 = {3};
    // Coded in units of two: the reading stores and logs twice these values, here -6 and 8.
    int32_t beta = -3, tc = 4;
    bool scaling = true;
    uint32_t mergeMinus2 = 2;
    bool headerExtension = true;
    bool extensions = true;
    bool chromaLists = false;
    uint32_t refLocOffsets = 2;
    uint32_t paletteCount = 3;
    bool monochromePalette = false;
    // A value other than 0 makes the writer add extension data bits, and the reading then runs to
    // the end of the data. Tests that compare the end position set it to 0.
    uint32_t extension4bits = 5;
};

// Writes the set in syntax order and counts the bits on the way. The count leaves out the trailing
// bits, so it is the position where a full reading has to stop.
std::vector<uint8_t> WritePps(const Fields &f, uint32_t *bitsWritten = nullptr)
{
    BitWriter w;
    uint32_t bits = 0;
    const auto u = [&](uint32_t v, int n) {
        w.U(v, n);
        bits += static_cast<uint32_t>(n);
    };
    const auto ue = [&](uint64_t v) {
        w.Ue(v);
        int32_t len = 0;
        // Finds the prefix length, the largest len with 2^len <= v + 1. For v = 3, v + 1 is 4, len
        // becomes 2 and the code takes 2 * 2 + 1 = 5 bits.
        while ((v + 1) >> (len + 1) != 0) {
            ++len;
        }
        bits += static_cast<uint32_t>(2 * len + 1);
    };
    // Maps a signed value to its code number: positive v to 2v - 1, the others to -2v. So 5
    // becomes 9, -4 becomes 8 and 0 stays 0.
    const auto se = [&](int64_t v) { ue(v > 0 ? 2 * static_cast<uint64_t>(v) - 1 : 2 * static_cast<uint64_t>(-v)); };
    u(1, 1);  // dependent_slice_segments_enabled_flag
    u(1, 1);  // output_flag_present_flag
    u(5, 3);  // num_extra_slice_header_bits
    u(0, 1);  // sign_data_hiding_enabled_flag
    u(1, 1);  // cabac_init_present_flag
    ue(f.l0);
    ue(f.l1);
    se(f.initQp);
    u(1, 1);  // constrained_intra_pred_flag
    u(1, 1);  // transform_skip_enabled_flag
    u(1, 1);  // cu_qp_delta_enabled_flag
    ue(f.depth);
    se(f.cb);
    se(f.cr);
    u(1, 1);  // pps_slice_chroma_qp_offsets_present_flag
    u(1, 1);  // weighted_pred_flag
    u(0, 1);  // weighted_bipred_flag
    u(1, 1);  // transquant_bypass_enabled_flag
    u(f.tiles ? 1 : 0, 1);
    u(f.wpp ? 1 : 0, 1);
    if (f.tiles) {
        ue(f.columnsMinus1);
        ue(f.rowsMinus1);
        u(f.uniform ? 1 : 0, 1);
        // Sizes are coded only without uniform spacing. The lists are written as they stand, which
        // lets a test code widths that add up to more than the picture.
        if (!f.uniform) {
            for (uint32_t v : f.widthsMinus1) {
                ue(v);
            }
            for (uint32_t v : f.heightsMinus1) {
                ue(v);
            }
        }
        u(0, 1);  // loop_filter_across_tiles_enabled_flag
    }
    u(1, 1);  // pps_loop_filter_across_slices_enabled_flag
    u(1, 1);  // deblocking_filter_control_present_flag
    u(1, 1);  // deblocking_filter_override_enabled_flag
    u(0, 1);  // pps_deblocking_filter_disabled_flag
    se(f.beta);
    se(f.tc);
    u(f.scaling ? 1 : 0, 1);
    u(1, 1);  // lists_modification_present_flag
    ue(f.mergeMinus2);
    u(f.headerExtension ? 1 : 0, 1);
    u(f.extensions ? 1 : 0, 1);
    if (f.extensions) {
        u(0xD, 4);  // range, multilayer, not 3D, screen content
        u(f.extension4bits, 4);
        // Part of the syntax only because transform_skip_enabled_flag was written as 1 above;
        // clearing that flag would mean dropping this code too.
        ue(2);      // log2_max_transform_skip_block_size_minus2
        u(1, 1);    // cross_component_prediction_enabled_flag
        // No list entries follow when the flag is set, so chromaLists fits only a read that the
        // Side refuses at this point.
        u(f.chromaLists ? 1 : 0, 1);
        ue(1);      // log2_sao_offset_scale_luma
        ue(3);      // log2_sao_offset_scale_chroma
        u(1, 1);    // poc_reset_info_present_flag
        u(1, 1);    // pps_infer_scaling_list_flag
        // Coded because the infer flag before it is 1.
        u(37, 6);   // pps_scaling_list_ref_layer_id
        ue(f.refLocOffsets);
        for (uint32_t i = 0; i < f.refLocOffsets; ++i) {
            // The values depend on i so that entries can be told apart. The second entry has layer
            // 11, offsets -1 to 2 and phases 2 to 5.
            u(10 + i, 6);  // ref_loc_offset_layer_id
            u(1, 1);
            for (int k = 0; k < 4; ++k) {
                se(k - 2 + static_cast<int>(i));
            }
            // ref_region_offset_present_flag is 0, so no region offsets are written between it and
            // the resample phase flag.
            u(0, 1);
            u(1, 1);
            for (int k = 0; k < 4; ++k) {
                ue(static_cast<uint32_t>(k + 1 + i));
            }
        }
        u(1, 1);  // colour_mapping_enabled_flag
        u(1, 1);  // pps_curr_pic_ref_enabled_flag
        u(1, 1);  // residual_adaptive_colour_transform_enabled_flag
        u(1, 1);  // pps_slice_act_qp_offsets_present_flag
        se(-2);
        se(3);
        se(-1);
        u(1, 1);  // pps_palette_predictor_initializers_present_flag
        ue(f.paletteCount);
        // A count of 0 has no further syntax, and a count above 128 is refused as soon as it is
        // read, so neither needs the entries.
        if (f.paletteCount > 0 && f.paletteCount <= 128) {
            u(f.monochromePalette ? 1 : 0, 1);
            ue(1);  // luma_bit_depth_entry_minus8
            if (!f.monochromePalette) {
                ue(2);  // chroma_bit_depth_entry_minus8
            }
            // A monochrome palette codes one component instead of three and also leaves out the
            // chroma bit depth above.
            for (uint32_t c = 0; c < (f.monochromePalette ? 1u : 3u); ++c) {
                for (uint32_t i = 0; i < f.paletteCount; ++i) {
                    // Each component starts 40 higher, so an exchange of component and index would
                    // show: component 2, entry 1 is 2 * 40 + 1 = 81.
                    u((40 * c + i) & 255, 8);
                }
            }
        }
        if (f.extension4bits != 0) {
            u(0x2B, 7);  // pps_extension_data_flag
        }
    }
    if (bitsWritten != nullptr) {
        *bitsWritten = bits;
    }
    w.Trailing();
    return w.Bytes();
}

struct Result {
    bool ok;
    H265Pps pps;
    Side side;
    uint32_t position;
};

// The Side comes in by value and goes out in the result, so a read never adds to the lines of an
// earlier one. A test passes a prepared Side when it wants a refusal.
Result Read(const std::vector<uint8_t> &bytes, const H265PpsForm &form, Side side = Side{})
{
    // The set starts cleared, which is what lets a test see that a form left a value unstored.
    Result r{false, H265Pps{}, side, 0};
    Reader reader{dodada::h26x::H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()))};
    r.ok = dodada::h26x::H265_ReadPps(reader, r.side, form, r.pps, TestSps());
    // Taken after refusals as well, so tests can compare how far each form read before it gave up.
    r.position = reader.bits.Position();
    return r;
}

TEST(H265PpsTest, FieldsAsWrittenInBothForms)
{
    Fields f;
    // Without extension data the reading should stop right before the trailing bits, so its
    // position can be compared with the written count.
    f.extension4bits = 0;
    uint32_t bits = 0;
    const std::vector<uint8_t> bytes = WritePps(f, &bits);
    for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
        const bool keep = form.keepExtensionFields;
        SCOPED_TRACE(keep);
        const Result r = Read(bytes, form);
        ASSERT_TRUE(r.ok);
        // Also holds for the form that drops extension values: it has to read past them bit by
        // bit, and a skipped field would show here as a shorter position.
        EXPECT_EQ(r.position, bits);
        const H265Pps &p = r.pps;
        EXPECT_EQ(p.dependent_slice_segments_enabled_flag, 1);
        EXPECT_EQ(p.output_flag_present_flag, 1);
        EXPECT_EQ(p.num_extra_slice_header_bits, 5);
        EXPECT_EQ(p.sign_data_hiding_enabled_flag, 0);
        EXPECT_EQ(p.cabac_init_present_flag, 1);
        EXPECT_EQ(p.num_ref_idx_l0_default_active_minus1, 3);
        EXPECT_EQ(p.num_ref_idx_l1_default_active_minus1, 2);
        EXPECT_EQ(p.init_qp_minus26, -4);
        EXPECT_EQ(p.transform_skip_enabled_flag, 1);
        EXPECT_EQ(p.diff_cu_qp_delta_depth, 1);
        EXPECT_EQ(p.pps_cb_qp_offset, 5);
        EXPECT_EQ(p.pps_cr_qp_offset, -6);
        EXPECT_EQ(p.weighted_pred_flag, 1);
        EXPECT_EQ(p.weighted_bipred_flag, 0);
        EXPECT_EQ(p.transquant_bypass_enabled_flag, 1);
        EXPECT_EQ(p.num_tile_columns, 3);
        EXPECT_EQ(p.num_tile_rows, 2);
        EXPECT_EQ(p.uniform_spacing_flag, 0);
        EXPECT_EQ(p.loop_filter_across_tiles_enabled_flag, 0);
        EXPECT_EQ(r.side.widths[0], 2);
        EXPECT_EQ(r.side.widths[1], 3);
        // Not coded: 10 - 2 - 3 CTBs.
        EXPECT_EQ(r.side.widths[2], 5);
        EXPECT_EQ(r.side.heights[0], 4);
        EXPECT_EQ(r.side.heights[1], 2);
        // SingleTile() is expected once even though this set has tiles.
        EXPECT_EQ(r.side.singleTile, 1);
        EXPECT_EQ(r.side.tilesRead, 1);
        EXPECT_EQ(r.side.scalingLists, 1);
        EXPECT_EQ(p.pps_beta_offset, -6);
        EXPECT_EQ(p.pps_tc_offset, 8);
        EXPECT_EQ(p.Log2ParMrgLevel, 4);
        EXPECT_EQ(p.slice_segment_header_extension_present_flag, 1);
        EXPECT_EQ(p.pps_range_extension_flag, 1);
        EXPECT_EQ(p.pps_multilayer_extension_flag, 1);
        EXPECT_EQ(p.pps_3d_extension_flag, 0);
        EXPECT_EQ(p.pps_scc_extension_flag, 1);
        EXPECT_EQ(p.log2_max_transform_skip_block_size_minus2, 2u);
        EXPECT_EQ(p.cross_component_prediction_enabled_flag, 1);
        EXPECT_EQ(p.log2_sao_offset_scale_luma, 1u);
        EXPECT_EQ(p.log2_sao_offset_scale_chroma, 3u);
        EXPECT_EQ(p.poc_reset_info_present_flag, 1);
        EXPECT_EQ(p.colour_mapping_enabled_flag, 1);
        EXPECT_EQ(p.pps_curr_pic_ref_enabled_flag, 1);
        EXPECT_EQ(p.residual_adaptive_colour_transform_enabled_flag, 1);
        EXPECT_EQ(p.pps_slice_act_qp_offsets_present_flag, 1);
        EXPECT_EQ(p.pps_num_palette_predictor_initializers, 3u);
        // Kept only in the form that keeps every value; cleared otherwise.
        EXPECT_EQ(p.pps_infer_scaling_list_flag, keep ? 1 : 0);
        EXPECT_EQ(p.pps_scaling_list_ref_layer_id, keep ? 37 : 0);
        EXPECT_EQ(p.num_ref_loc_offsets, keep ? 2u : 0u);
        // The set has room for the values of one reference location, and the later entry
        // overwrites the earlier one. These checks therefore see entry 1: layer 10 + 1, last
        // offset 3 - 2 + 1 = 2 and first phase 0 + 1 + 1 = 2.
        EXPECT_EQ(p.ref_loc_offset_layer_id, keep ? 11 : 0);
        EXPECT_EQ(p.scaled_ref_layer_offset_present_flag, keep ? 1 : 0);
        EXPECT_EQ(p.scaled_ref_layer_offsets[3], keep ? 2 : 0);
        EXPECT_EQ(p.ref_region_offset_present_flag, 0);
        EXPECT_EQ(p.resample_phase_set_present_flag, keep ? 1 : 0);
        EXPECT_EQ(p.resample_phases[0], keep ? 2u : 0u);
        EXPECT_EQ(p.pps_act_y_qp_offset_plus5, keep ? -2 : 0);
        EXPECT_EQ(p.pps_act_cb_qp_offset_plus5, keep ? 3 : 0);
        EXPECT_EQ(p.pps_act_cr_qp_offset_plus3, keep ? -1 : 0);
        EXPECT_EQ(p.pps_palette_predictor_initializers_present_flag, keep ? 1 : 0);
        EXPECT_EQ(p.luma_bit_depth_entry_minus8, keep ? 1u : 0u);
        EXPECT_EQ(p.chroma_bit_depth_entry_minus8, keep ? 2u : 0u);
        EXPECT_EQ(p.palette_predictor_initializers[2][1], keep ? 81 : 0);
        // The tile-width warnings (2, 3 and 5 CTBs of 32 are under 256; the
        // row heights of 128 and 64 are not under 64) and the header-extension
        // warning.
        ASSERT_EQ(r.side.warnings.size(), 4u);
        EXPECT_NE(r.side.warnings[0].find("column_width[0] of tile is 64,"), std::string::npos);
        EXPECT_NE(r.side.warnings[1].find("column_width[1] of tile is 96,"), std::string::npos);
        EXPECT_NE(r.side.warnings[2].find("column_width[2] of tile is 160,"), std::string::npos);
        EXPECT_NE(r.side.warnings[3].find("slice_segment_header_extension_present_flag is 1"), std::string::npos);
        EXPECT_TRUE(r.side.errors.empty());
    }
}

TEST(H265PpsTest, DefaultsWithoutTilesOrExtensions)
{
    Fields f;
    f.tiles = false;
    f.extensions = false;
    f.scaling = false;
    for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
        const Result r = Read(WritePps(f), form);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pps.num_tile_columns, 1);
        EXPECT_EQ(r.pps.num_tile_rows, 1);
        EXPECT_EQ(r.pps.uniform_spacing_flag, form.uniformSpacingByDefault ? 1 : 0);
        // The flag isn't coded without tiles and has to come out as 1; the set with tiles writes
        // 0, so the two tests cover both sources of the value.
        EXPECT_EQ(r.pps.loop_filter_across_tiles_enabled_flag, 1);
        EXPECT_EQ(r.pps.pps_extension_present_flag, 0);
        // The call comes without tiles too, so a Side can rely on it for each set read
        // successfully here.
        EXPECT_EQ(r.side.tilesRead, 1);
        EXPECT_EQ(r.side.scalingLists, 0);
    }
}

TEST(H265PpsTest, ExtensionDataAndLongCountsEndAtTheData)
{
    Fields f;
    f.extension4bits = 5;
    const std::vector<uint8_t> bytes = WritePps(f);
    for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
        const Result r = Read(bytes, form);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pps.pps_extension_4bits, form.keepExtensionFields ? 5 : 0);
        // Extension data has no length of its own, so the reading takes what is left, including
        // the trailing bits, and ends at the last bit of the buffer.
        EXPECT_EQ(r.position, bytes.size() * 8);
    }
    // A reference-location count far beyond the data: the keep-all form stops
    // at 64 entries, the other at the end of the data; both succeed.
    f.extension4bits = 0;
    f.refLocOffsets = 100000;
    std::vector<uint8_t> cut = WritePps(f);
    // 200 bytes are 1600 bits and an entry takes at least 17, so fewer than 100 of the announced
    // 100000 entries are there. Running out of data in the extension must not refuse the set.
    cut.resize(cut.size() > 200 ? 200 : cut.size());
    for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
        const Result r = Read(cut, form);
        EXPECT_TRUE(r.ok);
    }
}

TEST(H265PpsTest, ExplicitTileSizesThatFillThePicture)
{
    Fields f;
    f.columnsMinus1 = 3;
    f.widthsMinus1 = {4, 5, 0};  // 5 + 6 leaves nothing of 10 for the last two
    f.rowsMinus1 = 1;
    f.heightsMinus1 = {0};
    uint32_t bits = 0;
    const std::vector<uint8_t> bytes = WritePps(f, &bits);
    const Result stop = Read(bytes, kKeepAll);
    ASSERT_FALSE(stop.ok);
    ASSERT_EQ(stop.side.errors.size(), 1u);
    // Widths 5 and 6 already reach past 10, so this form stops there. The line names column index
    // 3, the last one, with a remaining size of 0.
    EXPECT_EQ(stop.side.errors[0], "overrun 1 3 0");
    const Result all = Read(bytes, kKeepUsed);
    ASSERT_FALSE(all.ok);
    ASSERT_EQ(all.side.errors.size(), 1u);
    // Here the third width of 1 counts too: 10 - 5 - 6 - 1 = -2 CTBs, times 32 samples.
    EXPECT_EQ(all.side.errors[0], "overrun 1 3 -64");
    // The stopping form has not read the third width.
    EXPECT_LT(stop.position, all.position);
}

// One change to an otherwise valid set, so the refusal can come only from the changed field. The
// change is a plain function pointer, which means its lambda can't capture anything.
struct RefusalCase {
    const char *name;
    void (*change)(Fields &);
    const char *text;  // the start of the log line
};

// The lines show the derived value rather than the coded one: columnsMinus1 10 is logged as 11,
// beta 7 as 14 and mergeMinus2 4 as 6, which is above the CTB size of 2^5. The single tile case
// empties the size lists, since a grid of 1 x 1 codes no sizes.
const RefusalCase kRefusals[] = {
    {"l0", [](Fields &f) { f.l0 = 15; }, "IVL265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is 15"},
    {"l1", [](Fields &f) { f.l1 = 15; }, "IVL265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is 15"},
    {"init qp", [](Fields &f) { f.initQp = 26; }, "IVL265D_Decode : the value of init_qp_minus26 is 26"},
    {"depth", [](Fields &f) { f.depth = 3; }, "IVL265D_Decode : the value of diff_cu_qp_delta_depth is 3"},
    {"cb", [](Fields &f) { f.cb = -13; }, "IVL265D_Decode : the value of pps_cb_qp_offset is -13"},
    {"cr", [](Fields &f) { f.cr = 13; }, "IVL265D_Decode : the value of pps_cr_qp_offset is 13"},
    {"tiles and wpp", [](Fields &f) { f.wpp = true; }, "IVL265D_Decode : tile and wpp can not be both open"},
    {"columns", [](Fields &f) { f.columnsMinus1 = 10; }, "IVL265D_Decode : the value of num_tile_columns is 11"},
    {"rows", [](Fields &f) { f.rowsMinus1 = 6; }, "IVL265D_Decode : the value of num_tile_rows is 7"},
    {"one tile", [](Fields &f) { f.columnsMinus1 = 0; f.rowsMinus1 = 0; f.widthsMinus1 = {}; f.heightsMinus1 = {}; },
     "IVL265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1"},
    {"beta", [](Fields &f) { f.beta = 7; }, "IVL265D_Decode : the value of pps_beta_offset is 14"},
    {"tc", [](Fields &f) { f.tc = -7; }, "IVL265D_Decode : the value of pps_tc_offset is -14"},
    {"merge", [](Fields &f) { f.mergeMinus2 = 4; }, "IVL265D_Decode : the value of log2_parallel_merge_level is 6"},
    {"palette", [](Fields &f) { f.paletteCount = 129; },
     "IVL265D_Decode : the value of pps_num_palette_predictor_initializer is 129"},
};

TEST(H265PpsTest, RefusalsInBothForms)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        Fields f;
        c.change(f);
        for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
            const Result r = Read(WritePps(f), form);
            EXPECT_FALSE(r.ok);
            ASSERT_FALSE(r.side.errors.empty());
            // The search starts and ends at position 0, so the line has to begin with the text.
            // The last line is used because the refusal ends the reading.
            EXPECT_EQ(r.side.errors.back().rfind(c.text, 0), 0u) << r.side.errors.back();
        }
    }
}

TEST(H265PpsTest, FormDifferencesInRefusals)
{
    // A tile count at the form's limit; the rows are read first in one form.
    Fields f;
    // 21 columns are too many for the 10 CTBs of TestSps(), so both forms refuse. The one that
    // reads the row count first has gone further by then.
    f.columnsMinus1 = 20;
    const std::vector<uint8_t> bytes = WritePps(f);
    const Result one = Read(bytes, kKeepAll);
    const Result both = Read(bytes, kKeepUsed);
    EXPECT_FALSE(one.ok);
    EXPECT_FALSE(both.ok);
    EXPECT_LT(one.position, both.position);
    // Under the picture's width but at the form's limit.
    H265Sps wide = TestSps();
    wide.PicWidthInCtbsY = 40;
    // Twenty widths of one CTB leave 20 of the 40 for the last column, so the sizes themselves are
    // valid and the count limit alone decides.
    f.widthsMinus1.assign(20, 0);
    const std::vector<uint8_t> wideBytes = WritePps(f);
    for (const H265PpsForm &form : {kKeepAll, kKeepUsed}) {
        // Read() always uses TestSps(), so the wider picture needs its own reader, Side and set.
        Reader reader{dodada::h26x::H26xBitReader(wideBytes.data(), static_cast<uint32_t>(wideBytes.size()))};
        Side side;
        H265Pps pps{};
        EXPECT_EQ(dodada::h26x::H265_ReadPps(reader, side, form, pps, wide), form.tileCountLimit > 20);
    }
    // A huge deblocking offset: wrapped or saturated in the line.
    Fields big;
    // Doubled, 2^30 becomes 2^31, one more than an int32_t holds: it wraps to -2147483648 or
    // saturates to 2147483647.
    big.beta = 1 << 30;
    EXPECT_NE(Read(WritePps(big), kKeepAll).side.errors.back().find("is -2147483648,"), std::string::npos);
    EXPECT_NE(Read(WritePps(big), kKeepUsed).side.errors.back().find("is 2147483647,"), std::string::npos);
    // The side's own refusals.
    Side grid;
    grid.refuseGrid = true;
    EXPECT_FALSE(Read(WritePps(Fields{}), kKeepAll, grid).ok);
    Fields lists;
    lists.chromaLists = true;
    Side chroma;
    chroma.refuseChromaLists = true;
    EXPECT_FALSE(Read(WritePps(lists), kKeepAll, chroma).ok);
    // A merge level cut off: -1 or the value read plus 2 in the line.
    Fields merge;
    merge.tiles = false;
    merge.extensions = false;
    merge.headerExtension = false;
    uint32_t bits = 0;
    std::vector<uint8_t> cut = WritePps(merge, &bits);
    // The data ends where log2_parallel_merge_level_minus2 (011), the header
    // extension flag and the extension flag would start.
    const uint32_t start = bits - 5;
    cut.resize((start + 7) / 8);
    if (start % 8 != 0) {
        // The last kept byte may still hold the first bits of the merge level code, so they are
        // cleared. With start % 8 = 3 the mask is 0xE0, which keeps the three bits before it. What
        // follows is zeros up to the end, a prefix without its closing 1.
        cut.back() = static_cast<uint8_t>(cut.back() & (0xFF << (8 - start % 8)));
    }
    const Result m1 = Read(cut, kKeepUsed);
    const Result m2 = Read(cut, kKeepAll);
    ASSERT_FALSE(m1.ok);
    ASSERT_FALSE(m2.ok);
    EXPECT_NE(m1.side.errors.back().find("log2_parallel_merge_level is -1,"), std::string::npos)
        << m1.side.errors.back();
    // The 1 is an unreadable value of -1 with the 2 added; the other form logs the -1 itself.
    EXPECT_NE(m2.side.errors.back().find("log2_parallel_merge_level is 1,"), std::string::npos)
        << m2.side.errors.back();
}

}  // namespace
