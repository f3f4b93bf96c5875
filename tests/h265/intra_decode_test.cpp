// Intra pictures decoded to samples: libx265 intra-only streams without loop
// filters over the coding settings that change the coding tree, the
// transforms and the intra prediction, decoded through both decode calls
// (access units, and the stream call in chunks, each in both thread types) and
// compared picture by picture with the MD5s of the ffmpeg program and of
// libde265 (which must agree with each other); writer-made pictures with
// current-picture referencing on against the same pictures without it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "de265_decode.h"
#include "decode_md5.h"
#include "decoder_host.h"
#include "frame_md5.h"
#include "hevc_slice_data.h"
#include "hevc_writer.h"
#include "plane_md5.h"
#include "scaling_list_file.h"
#include "scratch_dir.h"
#include "sps_rewrite.h"
#include "trace_headers.h"
#include "writer_pictures.h"

namespace {

using h265_test::DecodeByAccessUnits;
using h265_test::DecodeByChunks;
using h265_test::DecoderHost;
using h265_test::WithIntraSmoothingDisabled;
using h265_test::WriteScalingListFile;
namespace fx = dodada_fixture;
namespace hw = dodada_hevc;

constexpr int kTimeoutMs = 120000;

struct Case {
    const char *name;
    int width;
    int height;
    std::string extra;  // x265 parameters
    std::string source = "testsrc2";
    std::string profile{};  // asked of libx265; when set, the stream must carry general_profile_idc 4
};

// "{dir}" in a case's parameters stands for the scratch folder, which holds
// scaling.txt. The loop filters are off unless the caller gives other
// parameters for them. The streams are made, and decoded by the ffmpeg
// program, in one run each for all the cases.
void CheckIntraStreams(const std::vector<Case> &cases, const std::string &filters = ":no-deblock=1:sao=0")
{
    dodada_scratch::ScratchDir dir("h265_intra");
    ASSERT_TRUE(WriteScalingListFile(dir.Path() + "/scaling.txt"));
    std::vector<fx::EncodeSettings> allSettings;
    std::vector<fx::FfmpegInput> ffmpegInputs;
    for (const Case &c : cases) {
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = 3;
        settings.keyint = 1;
        settings.source = c.source;
        settings.profile = c.profile;
        std::string extra = c.extra;
        const size_t at = extra.find("{dir}");
        if (at != std::string::npos) {
            extra.replace(at, 5, dir.Path());
        }
        settings.x265Extra = ":info=0" + filters + extra;
        allSettings.push_back(settings);
        ffmpegInputs.push_back({c.name, {"-f", "hevc", "-i", dir.Path() + "/" + c.name + ".h265"}});
    }
    const std::vector<std::vector<uint8_t>> streams = fx::MakeStreams(dir.Path(), allSettings);
    const std::vector<std::vector<std::string>> ffmpegMd5 =
        fx::FfmpegFrameMd5s(dir.Path(), "ffmpeg", ffmpegInputs, kTimeoutMs);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const fx::EncodeSettings &settings = allSettings[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> &stream = streams[i];
        ASSERT_FALSE(stream.empty());
        if (!c.profile.empty()) {
            bool rangeExtensionProfile = false;
            for (const fx::TracedUnit &unit : fx::TraceHeaders(dir.Path() + "/" + c.name + ".h265", settings.codec)) {
                for (const auto &[name, value] : unit) {
                    rangeExtensionProfile = rangeExtensionProfile || (name == "general_profile_idc" && value == 4);
                }
            }
            ASSERT_TRUE(rangeExtensionProfile);
        }
        const std::vector<std::string> &ffmpeg = ffmpegMd5[i];
        ASSERT_EQ(ffmpeg.size(), 3u);
        const fx::De265Result de265 = fx::De265FrameMd5(stream);
        ASSERT_TRUE(de265.ok) << de265.error;
        ASSERT_EQ(de265.md5, ffmpeg);
        for (uint32_t threads = 0; threads < 2; ++threads) {
            DecoderHost byAu;
            ASSERT_EQ(byAu.CreateFor(c.width, c.height, threads), 0u);
            EXPECT_EQ(DecodeByAccessUnits(byAu, stream), ffmpeg) << threads << "\n" << byAu.AllLogs();
        }
        for (uint32_t threads = 0; threads < 2; ++threads) {
            DecoderHost byChunks;
            ASSERT_EQ(byChunks.CreateFor(c.width, c.height, threads), 0u);
            EXPECT_EQ(DecodeByChunks(byChunks, stream), ffmpeg) << threads << "\n" << byChunks.AllLogs();
        }
    }
}

// CTB and CU sizes, partial CTBs at the right and bottom edges (180x100).
TEST(H265IntraDecode, CodingTreeSizes)
{
    CheckIntraStreams({
        {"ctu64", 176, 144, ":ctu=64:min-cu-size=8"},
        {"ctu32_min16", 176, 144, ":ctu=32:min-cu-size=16"},
        {"ctu16", 176, 144, ":ctu=16:min-cu-size=8"},
        {"odd_size", 180, 100, ":ctu=32"},
        {"odd_size_ctu64", 180, 100, ":ctu=64:rd=6", "mandelbrot"},
    });
}

// Transform tree depth and sizes, transform skip, sign hiding, lossless
// coding of the whole picture or of single CUs, the default scaling lists.
TEST(H265IntraDecode, TransformSettings)
{
    CheckIntraStreams({
        {"max_tu4", 176, 144, ":max-tu-size=4"},
        {"max_tu8_depth4", 176, 144, ":max-tu-size=8:tu-intra-depth=4"},
        {"max_tu16_depth2", 176, 144, ":max-tu-size=16:tu-intra-depth=2"},
        {"tu_depth4_ctu64", 176, 144, ":ctu=64:tu-intra-depth=4:rd=6"},
        {"tskip", 176, 144, ":tskip=1:rd=6", "mandelbrot"},
        {"signhide_off", 176, 144, ":signhide=0"},
        {"lossless", 176, 144, ":lossless=1"},
        {"cu_lossless", 176, 144, ":cu-lossless=1:rd=6"},
        {"scaling_default", 176, 144, ":scaling-list=default"},
        {"scaling_default_ctu16", 176, 144, ":scaling-list=default:ctu=16:qp=4"},
        {"scaling_custom", 176, 144, ":scaling-list={dir}/scaling.txt:qp=20", "mandelbrot"},
        {"scaling_custom_qp51", 176, 144, ":scaling-list={dir}/scaling.txt:qp=51"},
    });
}

// QPs: the extremes (coefficients that saturate at QP 0), chroma offsets,
// per-CU deltas of adaptive quantisation in 16x16 groups.
TEST(H265IntraDecode, QuantisationSettings)
{
    CheckIntraStreams({
        {"qp0", 176, 144, ":qp=0", "mandelbrot"},
        {"qp51", 176, 144, ":qp=51"},
        {"chroma_offsets", 176, 144, ":cbqpoffs=3:crqpoffs=-4"},
        {"aq_qg16", 176, 144, ":aq-mode=1:qg-size=16:ctu=32"},
        {"aq_qg8_ctu64", 180, 100, ":aq-mode=2:qg-size=8:ctu=64"},
    });
}

// Several slices and wavefront rows (neighbours across slice boundaries are
// unavailable; each row restarts the arithmetic decoder), strong smoothing
// off, constrained intra prediction.
TEST(H265IntraDecode, SlicesWavefrontsAndPrediction)
{
    CheckIntraStreams({
        {"slices3", 176, 144, ":slices=3:ctu=16"},
        {"wpp", 176, 144, ":wpp=1:ctu=32"},
        {"wpp_slices", 180, 100, ":wpp=1:slices=3:ctu=16"},
        {"no_wpp", 176, 144, ":wpp=0"},
        {"strong_smoothing_off", 176, 144, ":strong-intra-smoothing=0"},
        {"constrained_intra", 176, 144, ":constrained-intra=1"},
    });
}

// Streams of the range extension's 8-bit 4:2:0 intra profile (general
// profile 4): libx265 sets none of the extension's coding tools, so they
// decode as their tools say, with and without the loop filters.
TEST(H265IntraDecode, RangeExtensionProfile)
{
    CheckIntraStreams({{"main_intra_profile", 176, 144, ":tskip=1", "testsrc2", "main-intra"}});
    CheckIntraStreams({{"main_intra_profile_filters", 180, 100, "", "mandelbrot", "main-intra"}}, "");
}

// intra_smoothing_disabled_flag of the range extension turns the luma
// reference filter off: a libx265 intra stream (made with it on) whose
// sequence parameter set is rewritten to disable it decodes equal to
// ffmpeg's pictures of the rewritten stream, which differ from the
// original's.
TEST(H265IntraDecode, IntraSmoothingDisabledByTheRangeExtension)
{
    dodada_scratch::ScratchDir dir("h265_intra_smoothing");
    fx::EncodeSettings settings;
    settings.name = "smoothing_on";
    settings.codec = fx::VideoCodec::H265;
    settings.frames = 3;
    settings.keyint = 1;
    settings.source = "mandelbrot";
    settings.x265Extra = ":info=0:no-deblock=1:sao=0:qp=22";
    const std::vector<uint8_t> original = fx::MakeStream(dir.Path(), settings);
    ASSERT_FALSE(original.empty());
    const std::vector<uint8_t> rewritten = WithIntraSmoothingDisabled(original);
    ASSERT_FALSE(rewritten.empty());
    const std::string path = dir.Path() + "/smoothing_off.h265";
    ASSERT_TRUE(fx::WriteFileBytes(path, rewritten));
    bool flagSeen = false;
    for (const fx::TracedUnit &unit : fx::TraceHeaders(path, settings.codec)) {
        const auto it = unit.find("intra_smoothing_disabled_flag");
        flagSeen = flagSeen || (it != unit.end() && it->second == 1);
    }
    ASSERT_TRUE(flagSeen);
    const std::vector<std::string> before =
        fx::FfmpegFrameMd5(dir.Path(), "smoothing_on", {"-f", "hevc", "-i", dir.Path() + "/smoothing_on.h265"},
                           kTimeoutMs);
    const std::vector<std::string> after =
        fx::FfmpegFrameMd5(dir.Path(), "smoothing_off", {"-f", "hevc", "-i", path}, kTimeoutMs);
    ASSERT_EQ(after.size(), 3u);
    ASSERT_EQ(before.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_NE(after[i], before[i]) << "picture " << i << ": the flag changes nothing here";
    }
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost byAu;
        byAu.params.eThreadType = threads;
        ASSERT_EQ(byAu.Create(), 0u);
        EXPECT_EQ(DecodeByAccessUnits(byAu, rewritten), after) << threads << "\n" << byAu.AllLogs();
    }
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost byChunks;
        byChunks.params.eThreadType = threads;
        ASSERT_EQ(byChunks.Create(), 0u);
        EXPECT_EQ(DecodeByChunks(byChunks, rewritten), after) << threads << "\n" << byChunks.AllLogs();
    }
}

// Deblocking and sample adaptive offset on (the encoder's defaults) over the
// settings that change what they read: block sizes and partial CTBs, the
// slice offsets of beta and tC, each filter alone, QPs and chroma offsets
// that choose the thresholds, CUs coded lossless (neither filter may touch
// them), slices and wavefront rows.
TEST(H265IntraDecode, LoopFilters)
{
    CheckIntraStreams(
        {
            {"filters_ctu64", 176, 144, ":ctu=64:min-cu-size=8"},
            {"filters_ctu16", 176, 144, ":ctu=16:qp=37"},
            {"filters_odd_size", 180, 100, ":ctu=32:qp=40", "mandelbrot"},
            {"filters_odd_size_ctu64", 180, 100, ":ctu=64:qp=45"},
            {"deblock_offsets_up", 176, 144, ":deblock=6,6:qp=34"},
            {"deblock_offsets_down", 176, 144, ":deblock=-6,-4:qp=45"},
            {"deblock_only", 176, 144, ":sao=0:qp=40"},
            {"sao_only", 176, 144, ":no-deblock=1:qp=40", "mandelbrot"},
            {"sao_non_deblock", 176, 144, ":sao-non-deblock=1:qp=36"},
            {"qp51", 176, 144, ":qp=51"},
            {"chroma_offsets", 176, 144, ":cbqpoffs=6:crqpoffs=-6:qp=40"},
            {"aq_qg8", 180, 100, ":aq-mode=2:qg-size=8:ctu=32:qp=38"},
            {"max_tu4", 176, 144, ":max-tu-size=4:qp=40"},
            {"lossless", 176, 144, ":lossless=1"},
            {"cu_lossless", 176, 144, ":cu-lossless=1:rd=6:qp=42", "mandelbrot"},
            {"slices3", 176, 144, ":slices=3:ctu=16:qp=40"},
            {"wpp_slices", 180, 100, ":wpp=1:slices=3:ctu=16:qp=40"},
            {"filters_640x360", 640, 360, ":ctu=64:qp=36"},
            {"filters_640x360_ctu16", 640, 360, ":ctu=16:qp=44:deblock=-2,3", "mandelbrot"},
        },
        "");
}

}  // namespace

namespace {

// Writer-made pictures (writer_pictures.h): the ffmpeg program and libde265
// decode the same stream.
using h265_test::WriterCase;
using h265_test::WriterStream;

// Which reference decoders a writer stream is compared with: both (which
// must agree), or the one that follows the standard where the other does
// not (libde265 on SAO next to tile and blocked slice boundaries, the
// ffmpeg program on SAO around PCM samples kept from the loop filters).
enum class Reference { Both, Ffmpeg, De265 };

struct WriterCheck {
    std::string name;
    std::vector<uint8_t> stream;
    Reference reference = Reference::Both;
};

// The streams against the reference decoders (the ffmpeg program decoding
// all of them in one run), through both decode calls.
void CheckWriterStreams(const dodada_scratch::ScratchDir &dir, const std::vector<WriterCheck> &checks)
{
    std::vector<fx::FfmpegInput> inputs;
    for (const WriterCheck &check : checks) {
        const std::string path = dir.Path() + "/" + check.name + ".h265";
        ASSERT_TRUE(fx::WriteFileBytes(path, check.stream));
        inputs.push_back({check.name, {"-f", "hevc", "-i", path}});
    }
    const std::vector<std::vector<std::string>> ffmpegMd5 =
        fx::FfmpegFrameMd5s(dir.Path(), "ffmpeg", inputs, kTimeoutMs);
    const std::vector<uint8_t> err = fx::ReadFileBytes(dir.Path() + "/ffmpeg.err");
    EXPECT_TRUE(err.empty()) << std::string(err.begin(), err.end());
    for (size_t i = 0; i < checks.size(); ++i) {
        const WriterCheck &check = checks[i];
        SCOPED_TRACE(check.name);
        // A failed assertion ends this stream's checks, not the others'.
        [&] {
            std::vector<std::string> expected = ffmpegMd5[i];
            ASSERT_EQ(expected.size(), 3u) << std::string(err.begin(), err.end());
            const fx::De265Result de265 = fx::De265FrameMd5(check.stream);
            ASSERT_TRUE(de265.ok) << de265.error;
            if (check.reference == Reference::Both) {
                ASSERT_EQ(de265.md5, expected);
            } else if (check.reference == Reference::De265) {
                expected = de265.md5;
            }
            const std::vector<std::string> &ffmpeg = expected;
            for (uint32_t threads = 0; threads < 2; ++threads) {
                DecoderHost host;
                ASSERT_EQ(host.CreateFor(256, 160, threads), 0u);
                EXPECT_EQ(DecodeByAccessUnits(host, check.stream), ffmpeg) << threads << "\n" << host.AllLogs();
            }
            for (uint32_t threads = 0; threads < 2; ++threads) {
                DecoderHost byChunks;
                ASSERT_EQ(byChunks.CreateFor(256, 160, threads), 0u);
                EXPECT_EQ(DecodeByChunks(byChunks, check.stream), ffmpeg) << threads << "\n" << byChunks.AllLogs();
            }
        }();
    }
}

TEST(H265IntraDecode, WriterPcmPicturesWithTilesSlicesAndWavefronts)
{
    dodada_scratch::ScratchDir dir("h265_writer_pictures");
    const WriterCase cases[] = {
        {"pcm16_ctb64", [](hw::Sps &, hw::Pps &) {}, {-1}, {}},
        {"pcm8_to_32_ctb32_odd",
         [](hw::Sps &s, hw::Pps &) {
             s.width = 184;
             s.height = 104;
             s.log2_diff_max_min_cb = 2;
             s.pcm_log2_diff = 2;
         },
         {-1}, {}},
        {"pcm_depths_5_7_edges_intra",
         [](hw::Sps &s, hw::Pps &) {
             s.width = 184;
             s.height = 104;
             s.pcm_log2_min_minus3 = 1;
             s.pcm_log2_diff = 0;
             s.pcm_bit_depth_luma_minus1 = 4;
             s.pcm_bit_depth_chroma_minus1 = 6;
         },
         {-1}, {}},
        {"uniform_tiles_2x2",
         [](hw::Sps &s, hw::Pps &p) {
             s.width = 256;
             s.height = 160;
             s.log2_diff_max_min_cb = 2;
             p.tiles = true;
             p.tile_columns_minus1 = 1;
             p.tile_rows_minus1 = 1;
         },
         {-1}, {}},
        {"explicit_tiles_3x2_slices",
         [](hw::Sps &s, hw::Pps &p) {
             s.width = 200;
             s.height = 104;
             s.log2_diff_max_min_cb = 1;
             s.log2_diff_max_min_tb = 2;
             p.tiles = true;
             p.uniform_spacing = false;
             p.tile_columns_minus1 = 2;
             p.tile_rows_minus1 = 1;
             p.column_width_minus1 = {2, 6};
             p.row_height_minus1 = {2};
         },
         {9, 21, -1}, {false, false}},  // tile 0, tile 1, the other four
        {"dependent_segments",
         [](hw::Sps &s, hw::Pps &p) {
             s.log2_diff_max_min_cb = 2;
             p.dependent_slice_segments = true;
         },
         {5, 7, 10, -1}, {true, false, true}},
        {"wavefronts_dependent",
         [](hw::Sps &s, hw::Pps &p) {
             s.log2_diff_max_min_cb = 2;
             p.wpp = true;
             p.dependent_slice_segments = true;
         },
         {8, 7, -1}, {true, true}},
        {"wavefronts_one_ctb_wide",
         [](hw::Sps &s, hw::Pps &p) {
             s.width = 32;
             s.height = 96;
             s.log2_diff_max_min_cb = 2;
             p.wpp = true;
         },
         {-1}, {}},
    };
    std::vector<WriterCheck> checks;
    for (const WriterCase &c : cases) {
        checks.push_back({c.name, WriterStream(c)});
    }
    CheckWriterStreams(dir, checks);
}

}  // namespace

namespace {

// Writer-made PCM pictures with the loop filters on: PCM samples filtered or
// kept (pcm_loop_filter_disabled_flag), beta and tC offsets of the PPS and of
// a slice, a slice with deblocking disabled, tile boundaries filtered or not,
// a slice that forbids filtering across its upper and left boundary; SAO
// band offset wrapping past band 31 and edge offset of every class at the
// same slice, tile and PCM cases.
TEST(H265IntraDecode, WriterPicturesWithLoopFilters)
{
    dodada_scratch::ScratchDir dir("h265_writer_loop_filters");
    auto deblocking = [](hw::Pps &p) {
        p.deblocking_disabled = false;
        p.deblocking_override_enabled = true;
        p.loop_filter_across_slices = true;
    };
    auto tiles = [](hw::Sps &s, hw::Pps &p) {
        s.width = 200;
        s.height = 104;
        s.log2_diff_max_min_cb = 1;
        s.log2_diff_max_min_tb = 2;
        p.tiles = true;
        p.uniform_spacing = false;
        p.tile_columns_minus1 = 2;
        p.tile_rows_minus1 = 1;
        p.column_width_minus1 = {2, 6};
        p.row_height_minus1 = {2};
    };
    struct DeblockCase {
        WriterCase writer;
        std::function<void(hw::Slice &, size_t)> sliceSet;
        Reference reference = Reference::Both;
    };
    const DeblockCase cases[] = {
        {{"pcm_filtered",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.log2_diff_max_min_cb = 2;
              s.pcm_log2_diff = 2;
          },
          {-1},
          {}},
         nullptr},
        {{"pcm_kept",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.log2_diff_max_min_cb = 2;
              s.pcm_log2_diff = 2;
              s.pcm_loop_filter_disabled = true;
          },
          {-1},
          {}},
         nullptr},
        {{"pps_offsets",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.log2_diff_max_min_cb = 2;
              p.beta_offset_div2 = 6;
              p.tc_offset_div2 = 6;
          },
          {-1},
          {}},
         nullptr},
        {{"slice_offsets_and_disabled",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.log2_diff_max_min_cb = 2;
          },
          {5, 7, -1},
          {false, false}},
         [](hw::Slice &sl, size_t k) {
             sl.deblocking_override = k > 0;
             sl.deblocking_disabled = k == 1;
             sl.beta_offset_div2 = k == 2 ? -3 : 0;
             sl.tc_offset_div2 = k == 2 ? 5 : 0;
         }},
        {{"slice_blocks_filtering_across",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.log2_diff_max_min_cb = 2;
          },
          {5, 7, -1},
          {false, false}},
         [](hw::Slice &sl, size_t k) { sl.loop_filter_across_slices = k != 1; }},
        {{"tiles_filtered_across",
          [&](hw::Sps &s, hw::Pps &p) {
              tiles(s, p);
              deblocking(p);
          },
          {9, 21, -1},
          {false, false}},
         nullptr},
        {{"tiles_not_filtered_across",
          [&](hw::Sps &s, hw::Pps &p) {
              tiles(s, p);
              deblocking(p);
              p.loop_filter_across_tiles = false;
          },
          {9, 21, -1},
          {false, false}},
         nullptr},
    };
    // 256x160 in 32x32 CTBs (8x5) with uniform tile columns in one tile
    // row, deblocking and SAO on.
    auto oneRowOfTiles = [&](hw::Sps &s, hw::Pps &p, int64_t columnsMinus1) {
        s.width = 256;
        s.height = 160;
        s.log2_diff_max_min_cb = 2;
        s.sao = true;
        p.tiles = true;
        p.tile_columns_minus1 = columnsMinus1;
        p.tile_rows_minus1 = 0;
        deblocking(p);
    };
    // SAO on every CTB: edge offset with the class changing from CTB to CTB,
    // or band offset from band 30 (wrapping to bands 0 and 1).
    const auto edgeSao = h265_test::EdgeSao;
    const DeblockCase saoCases[] = {
        {{"sao_band_wrap", [](hw::Sps &s, hw::Pps &) { s.sao = true; }, {-1}, {}},
         [](hw::Slice &sl, size_t) {
             sl.sao_luma = sl.sao_chroma = true;
             sl.sao_type = 1;
             sl.sao_band_position = 30;
             sl.sao_offsets[0] = 7;
             sl.sao_offsets[1] = 2;
             sl.sao_offsets[2] = 5;
             sl.sao_offsets[3] = 7;
         }},
        {{"sao_edge_deblocked",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.sao = true;
              s.log2_diff_max_min_cb = 2;
          },
          {-1},
          {}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); }},
        {{"sao_edge_pcm_kept",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.sao = true;
              s.log2_diff_max_min_cb = 2;
              s.pcm_log2_diff = 2;
              s.pcm_loop_filter_disabled = true;
          },
          {-1},
          {}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); },
         Reference::De265},
        {{"sao_edge_slices_blocked",
          [&](hw::Sps &s, hw::Pps &p) {
              deblocking(p);
              s.sao = true;
              s.log2_diff_max_min_cb = 2;
          },
          {5, 7, -1},
          {false, false}},
         [&](hw::Slice &sl, size_t) {
             edgeSao(sl);
             sl.loop_filter_across_slices = false;
         },
         Reference::Ffmpeg},
        {{"sao_edge_tiles_not_filtered_across",
          [&](hw::Sps &s, hw::Pps &p) {
              tiles(s, p);
              s.sao = true;
              p.loop_filter_across_tiles = false;
          },
          {9, 21, -1},
          {false, false}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); },
         Reference::Ffmpeg},
        {{"sao_edge_tiles_filtered_across",
          [&](hw::Sps &s, hw::Pps &p) {
              tiles(s, p);
              s.sao = true;
          },
          {9, 21, -1},
          {false, false}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); },
         Reference::Ffmpeg},
        // Tiles whose row runs go to the two threads of the parallel mode:
        // one tile row with a slice per tile, slices and dependent slice
        // segments starting and ending inside tiles and rows, and 2x2 tiles
        // in one slice, all with both loop filters across the tiles.
        {{"tiles_one_row_slice_per_tile",
          [&](hw::Sps &s, hw::Pps &p) {
              oneRowOfTiles(s, p, 3);
          },
          {10, 10, 10, -1},
          {false, false, false}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); },
         Reference::Ffmpeg},
        {{"tiles_one_row_slices_inside_tiles",
          [&](hw::Sps &s, hw::Pps &p) {
              oneRowOfTiles(s, p, 1);
              p.dependent_slice_segments = true;
          },
          {6, 9, 5, 3, 11, -1},
          {true, false, false, true, false}},  // no slice across the tile boundary
         [&](hw::Slice &sl, size_t k) {
             edgeSao(sl);
             sl.sao_type = k % 2 == 0 ? 2 : 1;
         },
         Reference::Ffmpeg},
        {{"tiles_2x2_one_slice",
          [&](hw::Sps &s, hw::Pps &p) {
              oneRowOfTiles(s, p, 1);
              p.tile_rows_minus1 = 1;
          },
          {-1},
          {}},
         [&](hw::Slice &sl, size_t) { edgeSao(sl); },
         Reference::Ffmpeg},
    };
    std::vector<WriterCheck> checks;
    for (const DeblockCase &c : saoCases) {
        checks.push_back({c.writer.name, WriterStream(c.writer, c.sliceSet), c.reference});
    }
    for (const DeblockCase &c : cases) {
        checks.push_back({c.writer.name, WriterStream(c.writer, c.sliceSet)});
    }
    CheckWriterStreams(dir, checks);
}

}  // namespace

namespace {

// A picture that may refer to itself (current-picture referencing on) is
// reconstructed into its own planes and copied CTB by CTB to the planes the
// loop filters run on; any other picture is reconstructed straight into
// those. With no block referring to the current picture, the two give the
// same deblocked and offset pictures, on one thread and on two.
TEST(H265IntraDecode, CurrentPictureReferencingDecodesAsWithout)
{
    auto filters = [](hw::Sps &s, hw::Pps &p) {
        p.deblocking_disabled = false;
        p.deblocking_override_enabled = true;
        p.loop_filter_across_slices = true;
        s.sao = true;
        s.log2_diff_max_min_cb = 2;
    };
    const h265_test::WriterCase plain{"plain", filters, {5, -1}, {false}};
    const h265_test::WriterCase referencing{"referencing",
                                            [&](hw::Sps &s, hw::Pps &p) {
                                                filters(s, p);
                                                s.extension = true;
                                                s.scc = true;
                                                s.curr_pic_ref = true;
                                                p.scc = true;
                                                p.curr_pic_ref = true;
                                            },
                                            {5, -1},
                                            {false}};
    const auto edgeSao = [](hw::Slice &sl, size_t) { h265_test::EdgeSao(sl); };
    const std::vector<uint8_t> plainStream = h265_test::WriterStream(plain, edgeSao);
    const std::vector<uint8_t> referencingStream = h265_test::WriterStream(referencing, edgeSao);
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost without;
        ASSERT_EQ(without.CreateFor(256, 160, threads), 0u);
        const std::vector<std::string> want = DecodeByAccessUnits(without, plainStream);
        ASSERT_EQ(want.size(), 3u) << without.AllLogs();
        DecoderHost with;
        ASSERT_EQ(with.CreateFor(256, 160, threads), 0u);
        EXPECT_EQ(DecodeByAccessUnits(with, referencingStream), want) << threads << "\n" << with.AllLogs();
    }
}

}  // namespace
