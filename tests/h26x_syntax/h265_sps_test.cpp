// The shared SPS readings where the decoder's form and the RTP stack's
// reference parser's part: the format (a zero or huge picture size refused
// or kept as 0, the bit depths kept before their checks or once accepted,
// refused values logged wrapped or as -1, the sub-sampling set) and the
// extensions (the extension flags, the inter-view flag and the palette
// sizes and initializers kept or not, the decoder's own bound on the
// initializer count); each case with the line both forms log and what each
// leaves in the set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h265_syntax_test_reader.h"
#include "h26x_syntax/h265_sps.h"
#include "h26x_syntax/h265_sps_extensions.h"

namespace {

using dodada::h26x::H265Sps;
using dodada::h26x::H265SpsForm;
using dodada_fixture::BitWriter;

using Reader = h265_syntax_test::LogReader;

// Passing this form selects the decoder's behaviour: picture sizes are refused, bit depths stored
// ahead of their checks and the sub-sampling shifts filled in. The nested forms are left
// value-initialised.
constexpr H265SpsForm kDecoder{.scaling = {},
                               .pcm = {},
                               .stRps = {},
                               .vui = {},
                               .inferredNesting = 0,
                               .refusedAsMinus1 = false,
                               .refuseSizes = true,
                               .depthsBeforeChecks = true,
                               .subSampling = true,
                               .extensions = {true, false, true}};
// Each switch set here is the opposite of the one in kDecoder, so a case where both outcomes agree
// shows behaviour that does not depend on these switches.
constexpr H265SpsForm kReference{.scaling = {},
                                 .pcm = {},
                                 .stRps = {},
                                 .vui = {},
                                 .inferredNesting = 1,
                                 .refusedAsMinus1 = true,
                                 .refuseSizes = false,
                                 .depthsBeforeChecks = false,
                                 .subSampling = false,
                                 .extensions = {false, true, false}};

// The line a form logs ("" when the part is accepted) and what it keeps.
struct FormatOutcome {
    // The whole text is compared, with the level prefix and the newline. Whether the reading
    // should succeed is taken from this being empty, so a refusal must have its line here.
    std::string line;
    // Also checked after a refusal. The set starts zeroed, so 0 means either that nothing was
    // stored or that a 0 was kept, as for the reference form's huge width.
    int32_t width;
    int32_t bitDepthY;
    int32_t bitDepthC;
};

// The defaults make an SPS that both forms accept (256x128, 4:2:0, 8-bit), so a case names only
// what it changes. Designated initialisers must follow the declaration order, which fixes where a
// new field has to be named in the cases.
struct FormatCase {
    const char *name;
    uint32_t chroma = 1;
    uint64_t width = 256;
    uint64_t height = 128;
    // Either empty, which writes a 0 flag, or all four offsets. They count chroma samples, two
    // luma samples each in 4:2:0: 128 on the left takes all 256 columns, 60 + 70 takes 260, and 64
    // at the bottom takes all 128 rows, so each of these is refused.
    std::vector<uint32_t> window = {};  // left, right, top, bottom when present
    // The depth is this plus 8. With 65 the decoder logs and keeps 73, while the reference form
    // logs -1 and keeps nothing; with 1, both log 9.
    uint64_t lumaMinus8 = 0;
    // The sum with 8 is taken in 32 bits: 0xFFFFFFFE + 8 wraps to 6, which the decoder logs and
    // keeps. The reference form logs -1, and leaves the luma depth at 0 too although that one was
    // valid.
    uint64_t chromaMinus8 = 0;
    // The stream stops after the width, so the next ue(v) is unreadable and comes back as
    // 0xFFFFFFFF, or -1 as a signed value. The decoder refuses that as the height; the reference
    // form passes over it and only stops at the luma depth.
    bool endAfterWidth = false;
    FormatOutcome decoder;
    FormatOutcome reference;
};

const std::string kLumaLine = "E:IVL265D_Decode : The value of bit_depth_luma is %d, should be equal to 8!\n";

// Formats through the same helper as the log reader, so expected and logged lines cannot differ in
// how they are printed. The "E:" must already be in the format, because only the reader's Log()
// adds a level.
std::string Line(const std::string &format, int32_t value)
{
    return h265_syntax_test::FormatLine(format.c_str(), value);
}

TEST(H265SpsFormat, EachFormKeepsAndLogsAsItsUserDid)
{
    // The value is printed as a signed 32-bit number, so a width of 0x80000000 shows as INT32_MIN.
    const std::string width0 =
        "E:IVL265D_Decode : The value of pic_width_in_luma_samples is %d, should be bigger than 0 !\n";
    const std::string leftRight =
        "E:IVL265D_Decode : The value of conf_win_left_offset or conf_win_right_offset is error!\n";
    const std::string chromaDepth = "E:IVL265D_Decode : The value of bit_depth_chroma is %d, should be equal to 8!\n";
    // Outcomes list the line, the width, then the luma and chroma depths. They also pin the order
    // of the steps: a refused height leaves the decoder's width at 0, so the width is stored only
    // after both sizes pass, and a refused luma depth still leaves the decoder's chroma depth at
    // 8, so both are read before either is checked. With the huge width kept as 0, the reference
    // form refuses even a window of zero offsets, as 0 is not below 0.
    const FormatCase cases[] = {
        {.name = "accepted", .decoder = {"", 256, 8, 8}, .reference = {"", 256, 8, 8}},
        {.name = "4:2:2",
         .chroma = 2,
         .decoder = {"E:IVL265D_Decode : The value of chroma_format_idc is 2, should be equal to 1!\n", 0, 0, 0},
         .reference = {"E:IVL265D_Decode : The value of chroma_format_idc is 2, should be equal to 1!\n", 0, 0, 0}},
        {.name = "zero width", .width = 0, .decoder = {Line(width0, 0), 0, 0, 0}, .reference = {"", 0, 8, 8}},
        {.name = "height 0",
         .height = 0,
         .decoder = {"E:IVL265D_Decode : The value of pic_height_in_luma_samples is 0, should be bigger than 0 \n", 0,
                     0, 0},
         .reference = {"", 256, 8, 8}},
        {.name = "width above INT32_MAX",
         .width = 0x80000000U,
         .decoder = {Line(width0, INT32_MIN), 0, 0, 0},
         .reference = {"", 0, 8, 8}},
        {.name = "huge width with a window",
         .width = 0x80000000U,
         .window = {0, 0, 0, 0},
         .decoder = {Line(width0, INT32_MIN), 0, 0, 0},
         .reference = {leftRight, 0, 0, 0}},
        {.name = "window one offset",
         .window = {128, 0, 0, 0},
         .decoder = {leftRight, 256, 0, 0},
         .reference = {leftRight, 256, 0, 0}},
        {.name = "window pair",
         .window = {60, 70, 0, 0},
         .decoder = {"E:IVL265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is error!\n", 256,
                     0, 0},
         .reference = {"E:IVL265D_Decode : The value of conf_win_left_offset and conf_win_right_offset is error!\n",
                       256, 0, 0}},
        {.name = "window top",
         .window = {0, 0, 0, 64},
         .decoder = {"E:IVL265D_Decode : The value of conf_win_top_offset or conf_win_bottom_offset is error!\n", 256,
                     0, 0},
         .reference = {"E:IVL265D_Decode : The value of conf_win_top_offset or conf_win_bottom_offset is error!\n", 256,
                       0, 0}},
        {.name = "9-bit luma",
         .lumaMinus8 = 1,
         .decoder = {Line(kLumaLine, 9), 256, 9, 8},
         .reference = {Line(kLumaLine, 9), 256, 0, 0}},
        {.name = "luma above 64",
         .lumaMinus8 = 65,
         .decoder = {Line(kLumaLine, 73), 256, 73, 8},
         .reference = {Line(kLumaLine, -1), 256, 0, 0}},
        {.name = "chroma wrapping",
         .chromaMinus8 = 0xFFFFFFFEU,
         .decoder = {Line(chromaDepth, 6), 256, 8, 6},
         .reference = {Line(chromaDepth, -1), 256, 0, 0}},
        {.name = "ends after the width",
         .endAfterWidth = true,
         .decoder = {"E:IVL265D_Decode : The value of pic_height_in_luma_samples is -1, should be bigger than 0 \n", 0,
                     0, 0},
         .reference = {Line(kLumaLine, -1), 256, 0, 0}},
    };
    for (const FormatCase &c : cases) {
        BitWriter w;
        w.Ue(c.chroma);
        w.Ue(c.width);
        if (!c.endAfterWidth) {
            w.Ue(c.height);
            w.U(c.window.empty() ? 0 : 1, 1);
            for (uint32_t offset : c.window) {
                w.Ue(offset);
            }
            w.Ue(c.lumaMinus8);
            w.Ue(c.chromaMinus8);
            w.U(1, 1);
        }
        // Both forms read the same written bits, each with a new reader and a new set, so nothing
        // carries over from one to the other.
        for (bool decoder : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (decoder ? " (decoder)" : " (reference)"));
            const FormatOutcome &want = decoder ? c.decoder : c.reference;
            Reader reader{{dodada::h26x::H26xBitReader(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()))}, {}};
            // Zeroed so that a field the reading never stored can be told from one it did.
            H265Sps sps{};
            const bool accepted = dodada::h26x::H265_ReadSpsFormat(reader, sps, decoder ? kDecoder : kReference);
            EXPECT_EQ(accepted, want.line.empty());
            // Comparing the whole list also fails on a second line or an unexpected warning.
            EXPECT_EQ(reader.lines,
                      want.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{want.line});
            EXPECT_EQ(sps.pic_width_in_luma_samples, want.width);
            EXPECT_EQ(sps.BitDepthY, want.bitDepthY);
            EXPECT_EQ(sps.BitDepthC, want.bitDepthC);
            // A shift of 1 halves the chroma planes for 4:2:0. It is expected only from the
            // decoder's form, and only once the whole part is accepted.
            EXPECT_EQ(sps.log2_sub_width[1], accepted && decoder ? 1 : 0);
            EXPECT_EQ(sps.log2_sub_height[2], accepted && decoder ? 1 : 0);
            if (accepted && !c.window.empty()) {
                EXPECT_EQ(sps.conf_win_left_offset, static_cast<int32_t>(c.window[0]));
                EXPECT_EQ(sps.conf_win_bottom_offset, static_cast<int32_t>(c.window[3]));
            }
        }
    }
}

struct PaletteOutcome {
    std::string line;
    uint32_t maxSize;
    uint32_t delta;
    // Stays 0 when the count is refused, when there are no initializers, and in the reference form
    // even when they are accepted.
    uint32_t initializersMinus1;
};

struct PaletteCase {
    const char *name;
    uint32_t maxSize;
    // Added to maxSize this gives PaletteMaxPredictorSize, the limit on the initializer count: 32
    // + 32 allows 64, so 65 are refused, and 63 + 66 = 129 is itself above 128.
    uint32_t delta;
    uint32_t initializers;  // 0: none
    PaletteOutcome decoder;
    PaletteOutcome reference;
};

// sps_extension_present_flag with the multilayer (inter-view flag 1) and
// screen-content extensions: palette mode with the case's sizes, the
// initializers (entry i of component c is 3 i + c), then
// motion_vector_resolution_control_idc 2 and the boundary filter flag.
std::vector<uint8_t> WriteExtensions(const PaletteCase &c)
{
    BitWriter w;
    w.U(1, 1);  // sps_extension_present_flag
    w.U(0, 1);  // range
    w.U(1, 1);  // multilayer
    w.U(0, 1);  // 3D
    w.U(1, 1);  // screen content
    w.U(0, 4);  // sps_extension_4bits
    // The extension bodies follow in the order of their flags, so this bit has to come before the
    // screen-content fields.
    w.U(1, 1);  // inter_view_mv_vert_constraint_flag
    w.U(1, 1);  // sps_curr_pic_ref_enabled_flag
    w.U(1, 1);  // palette_mode_enabled_flag
    w.Ue(c.maxSize);
    w.Ue(c.delta);
    w.U(c.initializers != 0 ? 1 : 0, 1);
    if (c.initializers != 0) {
        w.Ue(c.initializers - 1);
        // All entries of one component are written before the next component starts, 8 bits each.
        for (uint32_t comp = 0; comp < 3; ++comp) {
            for (uint32_t i = 0; i < c.initializers; ++i) {
                // The mask matters in the case of 129 initializers, where 3 i + c passes 255 from
                // entry 85 on.
                w.U((3 * i + comp) & 255, 8);
            }
        }
    }
    w.U(2, 2);
    w.U(1, 1);
    w.U(1, 1);
    return w.Bytes();
}

TEST(H265SpsExtensions, EachFormKeepsAndRefusesAsItsUserDid)
{
    const std::string countLine =
        "E:IVL265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 + 1 is "
        "%d,should not be larger than PaletteMaxPredictorSize %d !\n";
    // The decoder keeps each palette size even when it is the one refused, while the reference
    // form stores the sizes only once all their checks pass. That is why its sizes are 0 in the
    // size refusals but present when only the initializer count is refused. For 129 initializers
    // the decoder stops at its own bound and logs the coded 128; the reference form goes on to the
    // comparison with the predictor size and logs 129 against 128.
    const PaletteCase cases[] = {
        {"accepted without initializers", 32, 32, 0, {"", 32, 32, 0}, {"", 32, 32, 0}},
        {"initializers read or passed over", 32, 32, 3, {"", 32, 32, 2}, {"", 32, 32, 0}},
        {"palette_max_size 64",
         64,
         0,
         0,
         {"E:IVL265D_Decode : the value of palette_max_size is 64,should not be bigger than 63 !\n", 64, 0, 0},
         {"E:IVL265D_Decode : the value of palette_max_size is 64,should not be bigger than 63 !\n", 0, 0, 0}},
        {"delta 129",
         32,
         129,
         0,
         {"E:IVL265D_Decode : the value of delta_palette_max_predictor_size is 129,should not be bigger than 128 !\n",
          32, 129, 0},
         {"E:IVL265D_Decode : the value of delta_palette_max_predictor_size is 129,should not be bigger than 128 !\n",
          0, 0, 0}},
        {"predictor size 129",
         63,
         66,
         0,
         {"E:IVL265D_Decode : the value of PaletteMaxPredictorSize is 129,should not be bigger than 128 !\n", 63, 66,
          0},
         {"E:IVL265D_Decode : the value of PaletteMaxPredictorSize is 129,should not be bigger than 128 !\n", 0, 0, 0}},
        {"129 initializers",
         63,
         65,
         129,
         {"E:IVL265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 is 128,should not be bigger "
          "than 128 !\n",
          63, 65, 0},
         {h265_syntax_test::FormatLine(countLine.c_str(), 129, 128), 63, 65, 0}},
        {"more initializers than the predictor",
         32,
         32,
         65,
         {h265_syntax_test::FormatLine(countLine.c_str(), 65, 64), 32, 32, 0},
         {h265_syntax_test::FormatLine(countLine.c_str(), 65, 64), 32, 32, 0}},
    };
    for (const PaletteCase &c : cases) {
        const std::vector<uint8_t> bytes = WriteExtensions(c);
        for (bool decoder : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (decoder ? " (decoder)" : " (reference)"));
            const PaletteOutcome &want = decoder ? c.decoder : c.reference;
            Reader reader{{dodada::h26x::H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()))}, {}};
            H265Sps sps{};
            // The extensions are read here without the format part that would set this. In the
            // H.265 syntax 0 means monochrome, with one component of initializers instead of the
            // three written.
            sps.chroma_format_idc = 1;
            const bool accepted =
                dodada::h26x::H265_ReadSpsExtensions(reader, sps, (decoder ? kDecoder : kReference).extensions);
            EXPECT_EQ(accepted, want.line.empty());
            EXPECT_EQ(reader.lines,
                      want.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{want.line});
            EXPECT_EQ(sps.palette_max_size, want.maxSize);
            EXPECT_EQ(sps.delta_palette_max_predictor_size, want.delta);
            EXPECT_EQ(sps.sps_num_palette_predictor_initializers_minus1, want.initializersMinus1);
            // Expected in the refused cases too, since the extension flags come before any palette
            // field.
            EXPECT_EQ(sps.sps_multilayer_extension_flag, 1);
            // The reference form does not keep this flag but still reads the extension behind it,
            // as its palette sizes show.
            EXPECT_EQ(sps.sps_scc_extension_flag, decoder ? 1 : 0);
            // The decoder drops the value but must still consume the bit, or each later field
            // would be read one bit off.
            EXPECT_EQ(sps.inter_view_mv_vert_constraint_flag, decoder ? 0 : 1);
            if (accepted) {
                // Both end where the syntax does.
                EXPECT_EQ(sps.motion_vector_resolution_control_idc, 2);
                EXPECT_EQ(sps.intra_boundary_filtering_disabled_flag, 1);
                EXPECT_EQ(sps.sps_palette_predictor_initializers_present_flag, decoder && c.initializers != 0 ? 1 : 0);
                // Entry 2 of component 2 is 3 * 2 + 2 = 8. The reference form passes over the 3 *
                // 3 * 8 = 72 bits and leaves the table at 0, yet must reach the same fields after
                // them.
                EXPECT_EQ(sps.palette_predictor_initializers[2][2], decoder && c.initializers == 3 ? 8 : 0);
            }
        }
    }
}

}  // namespace
