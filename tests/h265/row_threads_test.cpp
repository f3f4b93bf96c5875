// Decoding on the worker pool (eThreadType 1) gives what decoding on one
// thread gives: for libx265 streams with several CTB rows (wavefronts on
// and off, several slices, 16x16 CTBs, B pictures with both loop filters),
// pictures of one and of two CTB rows and one three CTBs wide, every
// picture in the same order with the same POC and MD5, through both decode
// calls, and the same borders around the pictures; for streams damaged
// inside a picture, the same return code, error report and pictures call
// by call (a refused picture is not output, the next IDR picture comes out
// with the error reported); a fault in a row run (a refused CTU or slice
// segment header) stops the run below it at its wait; a picture whose slice
// segments stop early is not output, as on one thread; the fallbacks to one
// thread or one worker hold for the instance. The settings of the intra and
// inter tables whose streams there are too narrow for the threads decode
// the same at a width the threads take, and so do the streams those tables
// rewrite or write themselves. Instances are created, used and deleted in a
// loop (the pool threads join at deletion, also right after a refused
// picture). Writer-made pictures over tiles, slices,
// dependent slice segments and wavefronts, with both loop filters, decode
// the same with and without the pool (the comparison with the reference
// decoders is intra_decode_test's).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "decode_md5.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_decoder.h"
#include "plane_md5.h"
#include "scaling_list_file.h"
#include "scratch_dir.h"
#include "sps_rewrite.h"
#include "writer_pictures.h"

namespace {

using h265_test::DecoderHost;
namespace fx = dodada_fixture;
namespace hw = dodada_hevc;

constexpr int kFrames = 8;

struct StreamCase {
    const char *name;
    int width;
    int height;
    std::string extra;  // x265 parameters after ":info=0"
    std::string source = "testsrc2";
    std::string filter{};
    int keyint = 100;
    std::string profile{};          // asked of libx265
    uint32_t instanceBitDepth = 8;  // iBitDepth of the decoder instances
};

fx::EncodeSettings Settings(const StreamCase &c)
{
    fx::EncodeSettings settings;
    settings.name = c.name;
    settings.codec = fx::VideoCodec::H265;
    settings.width = c.width;
    settings.height = c.height;
    settings.frames = kFrames;
    settings.keyint = c.keyint;
    settings.refs = 2;
    settings.source = c.source;
    settings.filter = c.filter;
    settings.x265Extra = ":info=0" + c.extra;
    settings.profile = c.profile;
    return settings;
}

std::vector<uint8_t> MakeStream(const dodada_scratch::ScratchDir &dir, const StreamCase &c)
{
    return fx::MakeStream(dir.Path(), Settings(c));
}

// The streams of a table of cases from one ffmpeg run: a run spends most of
// its time loading ffmpeg's libraries, and the tables hold dozens of cases.
template <size_t N>
std::vector<std::vector<uint8_t>> MakeStreams(const dodada_scratch::ScratchDir &dir, const StreamCase (&cases)[N])
{
    std::vector<fx::EncodeSettings> settings;
    for (const StreamCase &c : cases) {
        settings.push_back(Settings(c));
    }
    return fx::MakeStreams(dir.Path(), settings);
}

// Decodes the stream through both decode calls (access units, then chunks),
// each on an instance of its own with the given thread type (and sample
// depth); the chunks' pictures as "<POC> <MD5>"; *workers, when given,
// takes the access-unit instance's worker count afterwards (0 when the
// fallbacks left the threads out).
void DecodeBothWays(const std::vector<uint8_t> &stream, int width, int height, uint32_t threads,
                    std::vector<h265_test::PocMd5> &byAu, std::vector<std::string> &byChunks,
                    int32_t *workers = nullptr, uint32_t bitDepth = 8)
{
    DecoderHost hosts[2];
    for (DecoderHost &host : hosts) {
        ASSERT_EQ(host.CreateFor(width, height, threads, bitDepth), 0u);
    }
    byAu = h265_test::DecodeAccessUnitsWithPoc(hosts[0], stream);
    byChunks.clear();
    for (const h265_test::PocMd5 &p : h265_test::DecodeByChunksWithPoc(hosts[1], stream)) {
        byChunks.push_back(std::to_string(p.poc) + " " + p.md5);
    }
    if (workers != nullptr) {
        *workers = hosts[0].Dec()->iRowWorkers;
    }
}

std::string Listing(const std::vector<h265_test::PocMd5> &pictures)
{
    std::string all;
    for (const h265_test::PocMd5 &p : pictures) {
        all += std::to_string(p.poc) + " " + p.md5 + "\n";
    }
    return all;
}

// Decodes the stream through both calls on one thread and on the pool,
// whose access-unit instance must have kept both workers (so a fallback to
// one thread cannot pass unseen); the pool's pictures must equal the
// single-threaded ones (order, POC, MD5), of which there are `pictures`.
// *single, when given, takes the single-threaded access-unit pictures.
void ExpectOnThePoolAsOnOneThread(const std::vector<uint8_t> &stream, int width, int height, size_t pictures,
                                  uint32_t bitDepth = 8, std::vector<h265_test::PocMd5> *single = nullptr)
{
    std::vector<h265_test::PocMd5> byAu[2];
    std::vector<std::string> byChunks[2];
    int32_t workers = 0;
    ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, width, height, 0, byAu[0], byChunks[0], nullptr, bitDepth));
    ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, width, height, 1, byAu[1], byChunks[1], &workers, bitDepth));
    EXPECT_EQ(workers, 2);
    ASSERT_EQ(byAu[0].size(), pictures) << Listing(byAu[0]);
    EXPECT_EQ(Listing(byAu[1]), Listing(byAu[0]));
    ASSERT_EQ(byChunks[0].size(), pictures);
    EXPECT_EQ(byChunks[1], byChunks[0]);
    if (single != nullptr) {
        *single = byAu[0];
    }
}

TEST(H265RowThreads, PicturesEqualSingleThreadedDecoding)
{
    dodada_scratch::ScratchDir dir("h265_row_threads");
    const StreamCase cases[] = {
        {"wpp_ctu16", 176, 144, ":ctu=16:wpp=1:bframes=0"},
        {"nowpp_ctu16", 176, 144, ":ctu=16:wpp=0:bframes=0"},
        {"wpp_b3_ctu32", 208, 176, ":ctu=32:wpp=1:bframes=3:b-adapt=0"},
        {"slices3_b2_ctu16", 176, 144, ":ctu=16:wpp=1:slices=3:bframes=2:b-adapt=0"},
        {"slices4_wpp_ctu16", 176, 144, ":ctu=16:wpp=1:slices=4:bframes=0"},
        {"no_filters_ctu16", 176, 144, ":ctu=16:wpp=1:bframes=0:deblock=0:sao=0"},
        {"one_row", 320, 64, ":ctu=64:wpp=1:bframes=0"},
        {"two_rows_b3", 320, 128, ":ctu=64:wpp=1:bframes=3:b-adapt=0"},
        {"two_rows_nowpp", 320, 100, ":ctu=64:wpp=0:bframes=0"},
        {"three_wide", 96, 160, ":ctu=32:wpp=1:bframes=0"},
        {"two_wide", 64, 144, ":ctu=32:wpp=0:bframes=0"},
        {"odd_size_ctu32", 180, 100, ":ctu=32:wpp=0:bframes=3:b-adapt=0"},
    };
    const std::vector<std::vector<uint8_t>> streams = MakeStreams(dir, cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const StreamCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> &stream = streams[i];
        ASSERT_FALSE(stream.empty());
        std::vector<h265_test::PocMd5> byAu[2];
        std::vector<std::string> byChunks[2];
        for (uint32_t threads = 0; threads < 2; ++threads) {
            ASSERT_NO_FATAL_FAILURE(
                DecodeBothWays(stream, c.width, c.height, threads, byAu[threads], byChunks[threads]));
        }
        ASSERT_EQ(byAu[0].size(), static_cast<size_t>(kFrames)) << Listing(byAu[0]);
        EXPECT_EQ(Listing(byAu[1]), Listing(byAu[0]));
        ASSERT_EQ(byChunks[0].size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(byChunks[1], byChunks[0]);
    }
}

// The settings of the intra and inter decoding tables (intra_decode_test,
// inter_decode_test) whose streams there are three CTBs wide (176x144 and
// 180x100 in the encoder's 64x64 CTBs, the writer's 176 and 184 samples in
// 64x64 CTBs), so that eThreadType 1 decodes them on one thread for good:
// here at 304x144 (five CTBs, the last 48 wide, and a last CTB row 16 high)
// or 320 samples wide, where the row threads take them (custom scaling
// lists from a file of the encoder's format among them). Each is decoded on
// the pool (checked) to the pictures of one thread, which the tables
// compare with the reference decoders.
TEST(H265RowThreads, SettingsOfTheDecodeTablesEqualSingleThreadedDecoding)
{
    dodada_scratch::ScratchDir dir("h265_row_threads_tables");
    const std::string scaling = dir.Path() + "/scaling.txt";
    ASSERT_TRUE(h265_test::WriteScalingListFile(scaling));
    const std::string b = ":bframes=3:b-adapt=0";
    const std::string fade = "fade=in:0:8";
    const StreamCase cases[] = {
        // Intra table (intra pictures only), then its loop filter cases.
        {"min_cu8", 304, 144, ":min-cu-size=8", "testsrc2", "", 1},
        {"max_tu4", 304, 144, ":max-tu-size=4", "testsrc2", "", 1},
        {"max_tu8_depth4", 304, 144, ":max-tu-size=8:tu-intra-depth=4", "testsrc2", "", 1},
        {"tu_depth4_rd6", 304, 144, ":tu-intra-depth=4:rd=6", "testsrc2", "", 1},
        {"tskip", 304, 144, ":tskip=1:rd=6", "mandelbrot", "", 1},
        {"signhide_off", 304, 144, ":signhide=0", "testsrc2", "", 1},
        {"qp0", 304, 144, ":qp=0", "mandelbrot", "", 1},
        {"strong_smoothing_off", 304, 144, ":strong-intra-smoothing=0", "testsrc2", "", 1},
        {"scaling_default", 304, 144, ":scaling-list=default", "testsrc2", "", 1},
        {"scaling_custom", 304, 144, ":scaling-list=" + scaling + ":qp=20", "mandelbrot", "", 1},
        {"scaling_custom_qp51", 304, 144, ":scaling-list=" + scaling + ":qp=51", "testsrc2", "", 1},
        {"lossless", 304, 144, ":lossless=1"},
        {"cu_lossless", 304, 144, ":cu-lossless=1:rd=6:qp=40", "mandelbrot"},
        {"qp51", 304, 144, ":qp=51"},
        {"chroma_offsets", 304, 144, ":cbqpoffs=6:crqpoffs=-6:qp=40"},
        {"aq_qg8", 304, 144, ":aq-mode=2:qg-size=8:qp=38"},
        {"deblock_offsets", 304, 144, ":deblock=6,-6:qp=40"},
        {"deblock_only", 304, 144, ":sao=0:qp=40"},
        {"sao_only", 304, 144, ":no-deblock=1:qp=40", "mandelbrot"},
        {"sao_non_deblock", 304, 144, ":sao-non-deblock=1:qp=36"},
        {"constrained_intra", 304, 144, b + ":constrained-intra=1"},
        // Inter table.
        {"b3_pyramid_ref3", 304, 144, ":bframes=3:b-pyramid=1:b-adapt=0:ref=3", "mandelbrot"},
        {"rect_amp", 304, 144, b + ":rect=1:amp=1:rd=6", "mandelbrot"},
        {"max_merge1", 304, 144, b + ":max-merge=1"},
        {"max_merge5", 304, 144, b + ":max-merge=5:rect=1:ref=3"},
        {"tmvp_off", 304, 144, b + ":temporal-mvp=0"},
        {"wide_search", 304, 144, b + ":me=star:merange=200:subme=7", "testsrc2", "scroll=h=0.05:v=0.03"},
        {"weightp", 304, 144, ":bframes=0:weightp=1", "testsrc2", fade},
        {"weightb", 304, 144, b + ":weightp=1:weightb=1:ref=3", "testsrc2", fade},
        {"temporal_layers", 304, 144, ":bframes=3:b-pyramid=1:temporal-layers=1"},
        {"open_gop", 304, 144, ":bframes=3:b-pyramid=1:b-adapt=0:open-gop=1", "testsrc2", "", 4},
        // The range extension's intra profile; instances made for 10-bit
        // samples.
        {"main_intra_profile", 304, 144, ":tskip=1:no-deblock=1:sao=0", "testsrc2", "", 1, "main-intra"},
        {"main_intra_profile_filters", 304, 144, "", "mandelbrot", "", 1, "main-intra"},
        {"ten_bit_instance_b3", 304, 144, ":bframes=3:b-pyramid=1:b-adapt=0:ref=3", "mandelbrot", "", 100, "", 10},
        {"ten_bit_instance_weightb", 304, 144, b + ":weightp=1:weightb=1", "testsrc2", fade, 100, "", 10},
    };
    const std::vector<std::vector<uint8_t>> streams = MakeStreams(dir, cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const StreamCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> &stream = streams[i];
        ASSERT_FALSE(stream.empty());
        ExpectOnThePoolAsOnOneThread(stream, c.width, c.height, kFrames, c.instanceBitDepth);
    }
    // The writer cases of the intra table in 64x64 CTBs, there 176 or 184
    // samples wide, here 320 (five CTBs).
    auto bandSao = [](hw::Slice &sl, size_t) {
        sl.sao_luma = sl.sao_chroma = true;
        sl.sao_type = 1;
        sl.sao_band_position = 30;
        sl.sao_offsets[0] = 7;
        sl.sao_offsets[1] = 2;
        sl.sao_offsets[2] = 5;
        sl.sao_offsets[3] = 7;
    };
    const struct {
        h265_test::WriterCase writer;
        std::function<void(hw::Slice &, size_t)> sliceSet;
    } writerCases[] = {
        {{"pcm16_ctb64", [](hw::Sps &s, hw::Pps &) { s.width = 320; }, {-1}, {}}, nullptr},
        {{"pcm_depths_5_7_edges_intra",
          [](hw::Sps &s, hw::Pps &) {
              s.width = 320;
              s.height = 104;
              s.pcm_log2_min_minus3 = 1;
              s.pcm_log2_diff = 0;
              s.pcm_bit_depth_luma_minus1 = 4;
              s.pcm_bit_depth_chroma_minus1 = 6;
          },
          {-1},
          {}},
         nullptr},
        {{"sao_band_wrap",
          [](hw::Sps &s, hw::Pps &) {
              s.width = 320;
              s.sao = true;
          },
          {-1},
          {}},
         bandSao},
    };
    for (const auto &c : writerCases) {
        SCOPED_TRACE(c.writer.name);
        ExpectOnThePoolAsOnOneThread(h265_test::WriterStream(c.writer, c.sliceSet), 320, 144, 3);
    }
}

// The streams of the decode tables that are not made from settings alone,
// there three CTBs wide, here five: libx265 intra pictures with the range
// extension's intra_smoothing_disabled_flag written into their sequence
// parameter sets (checked to change every picture), and the writer's
// skipped pictures over long-term references.
TEST(H265RowThreads, RewrittenAndWriterStreamsOfTheDecodeTablesEqualSingleThreadedDecoding)
{
    dodada_scratch::ScratchDir dir("h265_row_threads_rewritten");
    {
        SCOPED_TRACE("intra_smoothing_disabled");
        const StreamCase c{"smoothing_on", 304, 144, ":no-deblock=1:sao=0:qp=22", "mandelbrot", "", 1};
        const std::vector<uint8_t> original = MakeStream(dir, c);
        ASSERT_FALSE(original.empty());
        const std::vector<uint8_t> rewritten = h265_test::WithIntraSmoothingDisabled(original);
        ASSERT_FALSE(rewritten.empty());
        std::vector<h265_test::PocMd5> smoothed;
        std::vector<h265_test::PocMd5> unsmoothed;
        ASSERT_NO_FATAL_FAILURE(ExpectOnThePoolAsOnOneThread(original, c.width, c.height, kFrames, 8, &smoothed));
        ASSERT_NO_FATAL_FAILURE(ExpectOnThePoolAsOnOneThread(rewritten, c.width, c.height, kFrames, 8, &unsmoothed));
        for (size_t i = 0; i < unsmoothed.size(); ++i) {
            EXPECT_NE(unsmoothed[i].md5, smoothed[i].md5) << "picture " << i << ": the flag changes nothing here";
        }
    }
    {
        SCOPED_TRACE("long_term_skip");
        ExpectOnThePoolAsOnOneThread(h265_test::LongTermSkipStream(320), 320, 144, 5);
    }
}

TEST(H265RowThreads, WriterTilesSlicesAndWavefrontsEqualSingleThreadedDecoding)
{
    // Both loop filters on, SAO edge offset on every CTB with the class
    // changing from CTB to CTB.
    auto filters = [](hw::Sps &s, hw::Pps &p) {
        s.sao = true;
        p.deblocking_disabled = false;
        p.deblocking_override_enabled = true;
        p.loop_filter_across_slices = true;
    };
    auto edgeSao = [](hw::Slice &sl, size_t) { h265_test::EdgeSao(sl); };
    // 256x160 in 32x32 CTBs (8x5).
    auto tiles = [&](hw::Sps &s, hw::Pps &p, int64_t columnsMinus1, int64_t rowsMinus1) {
        filters(s, p);
        s.width = 256;
        s.height = 160;
        s.log2_diff_max_min_cb = 2;
        p.tiles = true;
        p.tile_columns_minus1 = columnsMinus1;
        p.tile_rows_minus1 = rowsMinus1;
    };
    const h265_test::WriterCase cases[] = {
        {"tiles_one_row_slice_per_tile", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 3, 0); }, {10, 10, 10, -1},
         {false, false, false}},
        {"tiles_one_row_slices_inside_tiles",
         [&](hw::Sps &s, hw::Pps &p) {
             tiles(s, p, 1, 0);
             p.dependent_slice_segments = true;
         },
         {6, 9, 5, 3, 11, -1},
         {true, false, false, true, false}},
        // As many slice segments as tile columns, but not one per tile:
        // the first ends inside the first tile.
        {"tiles_one_row_segment_count_of_the_tiles", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 1, 0); }, {15, -1},
         {false}},
        {"tiles_2x2_one_slice", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 1, 1); }, {-1}, {}},
        // Several tile rows and several slices: decoded on one thread.
        {"tiles_2x2_slices", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 1, 1); }, {8, 8, -1}, {false, false}},
        {"dependent_segments",
         [&](hw::Sps &s, hw::Pps &p) {
             filters(s, p);
             s.log2_diff_max_min_cb = 2;
             p.dependent_slice_segments = true;
         },
         {5, 7, 10, -1},
         {true, false, true}},
        {"wavefronts_dependent",
         [&](hw::Sps &s, hw::Pps &p) {
             filters(s, p);
             s.log2_diff_max_min_cb = 2;
             p.wpp = true;
             p.dependent_slice_segments = true;
         },
         {8, 7, -1},
         {true, true}},
        {"wavefronts_one_ctb_wide",
         [&](hw::Sps &s, hw::Pps &p) {
             filters(s, p);
             s.width = 32;
             s.height = 96;
             s.log2_diff_max_min_cb = 2;
             p.wpp = true;
         },
         {-1},
         {}},
    };
    for (const h265_test::WriterCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = h265_test::WriterStream(c, edgeSao);
        std::vector<h265_test::PocMd5> byAu[2];
        std::vector<std::string> byChunks[2];
        for (uint32_t threads = 0; threads < 2; ++threads) {
            ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, 256, 160, threads, byAu[threads], byChunks[threads]));
        }
        ASSERT_EQ(byAu[0].size(), 3u) << Listing(byAu[0]);
        EXPECT_EQ(Listing(byAu[1]), Listing(byAu[0]));
        ASSERT_EQ(byChunks[0].size(), 3u);
        EXPECT_EQ(byChunks[1], byChunks[0]);
    }
}

// Slice segments that start and end inside CTB rows, each with slice state
// that reconstruction reads: in the P pictures, slices alternate between
// skipped CUs (weighted prediction with each slice's own weights, taken
// over by its dependent segments) and PCM CUs, and each slice has its own
// deblocking switch and offsets and SAO, so the edges between skipped and
// PCM CUs are filtered by some slices and kept by others. The row threads
// parse the next row, and with it the next slice segment headers, while
// the row above is still reconstructed with the slice state of its own
// CTUs. The pictures equal single-threaded decoding's.
TEST(H265RowThreads, SliceStateOfEachCtuWhileTheNextRowMovesOn)
{
    auto common = [](hw::Sps &s, hw::Pps &p) {
        s.width = 256;
        s.height = 160;  // 8 x 5 CTBs of 32x32
        s.log2_diff_max_min_cb = 2;
        s.sao = true;
        p.weighted_pred = true;
        p.deblocking_disabled = false;
        p.deblocking_override_enabled = true;
        p.loop_filter_across_slices = true;
        p.dependent_slice_segments = true;
    };
    // Every value comes from the segment's slice: a dependent segment takes
    // its independent one's header.
    auto perSegment = [](const h265_test::WriterCase &c, hw::Slice &sl, size_t k) {
        size_t owner = k;
        while (owner > 0 && c.dependent[owner - 1]) {
            --owner;
        }
        const auto i = static_cast<int64_t>(owner);
        sl.deblocking_override = true;
        sl.deblocking_disabled = owner % 3 == 1;
        sl.beta_offset_div2 = i % 5 - 2;
        sl.tc_offset_div2 = 2 - i % 4;
        if (owner % 2 == 0) {
            h265_test::EdgeSao(sl);
        }
        if (sl.slice_type == 2) {
            return;
        }
        sl.skip_cus = owner % 2 == 0;
        sl.pcm_cus = !sl.skip_cus;
        sl.luma_log2_weight_denom = 5;
        hw::Weight w;
        w.luma_flag = 1;
        w.delta_luma_weight = 9 * i - 12;
        w.luma_offset = 11 * i - 20;
        w.chroma_flag = 1;
        w.delta_chroma_weight[0] = 3 * i - 5;
        w.delta_chroma_weight[1] = 4 - 2 * i;
        w.delta_chroma_offset[0] = 7 * i - 9;
        w.delta_chroma_offset[1] = 6 - 5 * i;
        sl.weights_l0 = {w};
    };
    const h265_test::WriterCase cases[] = {
        {"slices_and_dependent_segments", common, {5, 7, 3, 9, 6, -1}, {true, false, true, false, true}},
        // Under wavefronts a segment that starts inside a row ends in it.
        {"wavefronts",
         [&](hw::Sps &s, hw::Pps &p) {
             common(s, p);
             p.wpp = true;
         },
         {8, 8, 4, 4, 8, -1},
         {true, false, true, false, true}},
        {"one_tile_row_slices_inside_tiles",
         [&](hw::Sps &s, hw::Pps &p) {
             common(s, p);
             p.tiles = true;
             p.tile_columns_minus1 = 1;
         },
         {6, 9, 5, 3, 11, -1},
         {true, false, false, true, false}},
    };
    for (const h265_test::WriterCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream =
            h265_test::WriterStream(c, [&](hw::Slice &sl, size_t k) { perSegment(c, sl, k); });
        std::vector<h265_test::PocMd5> byAu[2];
        std::vector<std::string> byChunks[2];
        for (uint32_t threads = 0; threads < 2; ++threads) {
            ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, 256, 160, threads, byAu[threads], byChunks[threads]));
        }
        ASSERT_EQ(byAu[0].size(), 3u) << Listing(byAu[0]);
        // Each slice's weights show: the P pictures differ.
        EXPECT_NE(byAu[0][1].md5, byAu[0][0].md5);
        EXPECT_NE(byAu[0][2].md5, byAu[0][1].md5);
        EXPECT_EQ(Listing(byAu[1]), Listing(byAu[0]));
        ASSERT_EQ(byChunks[0].size(), 3u);
        EXPECT_EQ(byChunks[1], byChunks[0]);
    }
}

// A unit between two slice segments of a picture (here a suffix SEI before
// every third segment) ends the row threads' run there; the picture goes on
// from that CTU in a new run after the unit is decoded, to the same
// pictures as without the units and as on one thread.
TEST(H265RowThreads, UnitsBetweenSliceSegmentsEndTheRunThere)
{
    const h265_test::WriterCase c{"units_between_segments",
                                  [](hw::Sps &s, hw::Pps &p) {
                                      s.width = 256;
                                      s.height = 160;
                                      s.log2_diff_max_min_cb = 2;
                                      s.sao = true;
                                      p.deblocking_disabled = false;
                                      p.dependent_slice_segments = true;
                                  },
                                  {5, 7, 3, 9, 6, -1},
                                  {true, false, true, false, true}};
    auto edgeSao = [](hw::Slice &sl, size_t) { h265_test::EdgeSao(sl); };
    const std::vector<uint8_t> plain = h265_test::WriterStream(c, edgeSao);
    // user_data_unregistered: a UUID and one byte.
    const hw::Unit sei = hw::WriteSei(5, std::vector<uint8_t>(17, 0x5A), 40);
    std::vector<uint8_t> stream;
    int segments = 0;
    for (const fx::NalSpan &nal : fx::SplitNalUnits(plain.data(), plain.size())) {
        const int type = (plain[nal.offset] >> 1) & 0x3F;
        const bool firstInPicture = (plain[nal.offset + 2] & 0x80) != 0;
        if (type < 32 && !firstInPicture && ++segments % 3 == 0) {
            stream.insert(stream.end(), sei.begin(), sei.end());
        }
        const auto begin = plain.begin() + static_cast<std::ptrdiff_t>(nal.startCode);
        stream.insert(stream.end(), begin, begin + static_cast<std::ptrdiff_t>(nal.offset - nal.startCode + nal.size));
    }
    ASSERT_GT(segments, 3);
    std::vector<h265_test::PocMd5> byAu[3];
    std::vector<std::string> byChunks[3];
    ASSERT_NO_FATAL_FAILURE(DecodeBothWays(plain, 256, 160, 0, byAu[2], byChunks[2]));
    for (uint32_t threads = 0; threads < 2; ++threads) {
        ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, 256, 160, threads, byAu[threads], byChunks[threads]));
    }
    ASSERT_EQ(byAu[2].size(), 3u) << Listing(byAu[2]);
    EXPECT_EQ(Listing(byAu[0]), Listing(byAu[2]));
    EXPECT_EQ(Listing(byAu[1]), Listing(byAu[2]));
    EXPECT_EQ(byChunks[0], byChunks[2]);
    EXPECT_EQ(byChunks[1], byChunks[2]);
}

// Per access unit: the POC and the MD5 of the whole planes of the picture
// that left, borders included (128 luma samples left and right of the
// picture's rows and 80 rows above and below it, half of that in chroma),
// which inter prediction of later pictures reads.
std::vector<std::string> PlanesWithBordersByAccessUnits(uint32_t threads, const std::vector<uint8_t> &stream,
                                                        int width, int height)
{
    DecoderHost host;
    std::vector<std::string> pictures;
    if (host.CreateFor(width, height, threads) != 0) {
        pictures.push_back("create failed");
        return pictures;
    }
    for (const std::vector<uint8_t> &au : fx::SplitAccessUnits(stream, fx::VideoCodec::H265)) {
        const uint32_t result = host.DecodeAU(au);
        if (result != 0) {
            pictures.push_back("error " + std::to_string(result));
            return pictures;
        }
        if (host.out.eDecodeStatus != 0 || host.out.apucPlane[0] == nullptr) {
            continue;
        }
        // The extension starts at the coded size, beyond the cropped one.
        const dodada::h265dec::H265D_FRAME_PARAM &f = host.Dec()->stFrame;
        const IVL265D_OUTARGS &out = host.out;
        const int strides[3] = {static_cast<int>(out.uiYStride), static_cast<int>(out.uiUVStride),
                                static_cast<int>(out.uiUVStride)};
        const uint8_t *planes[3] = {out.apucPlane[0] - 80 * strides[0] - 128,
                                    out.apucPlane[1] - 40 * strides[1] - 64,
                                    out.apucPlane[2] - 40 * strides[2] - 64};
        pictures.push_back(std::to_string(out.iPoc) + " " +
                           dodada_fixture::PlanesMd5(planes, strides, f.iPicWidth + 256, f.iPicHeight + 160));
    }
    return pictures;
}

// The row threads extend the left and right borders of each CTB row as soon
// as the row is final, and the picture end only the last row and the rows
// above and below: the whole planes, borders included, equal those of
// single-threaded decoding, which extends every border at the picture end.
// Pictures of one, two and several CTB rows, partial CTBs at the right and
// bottom, and tiles, with both loop filters.
TEST(H265RowThreads, BordersEqualSingleThreadedDecoding)
{
    dodada_scratch::ScratchDir dir("h265_row_threads_borders");
    const StreamCase cases[] = {
        {"borders_odd_size", 180, 100, ":ctu=32:wpp=1:bframes=0"},
        {"borders_ctu16_b2", 176, 144, ":ctu=16:wpp=0:bframes=2:b-adapt=0"},
        {"borders_one_row", 320, 64, ":ctu=64:wpp=1:bframes=0"},
        {"borders_two_rows", 320, 100, ":ctu=64:wpp=0:bframes=0"},
    };
    const std::vector<std::vector<uint8_t>> streams = MakeStreams(dir, cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const StreamCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> &stream = streams[i];
        ASSERT_FALSE(stream.empty());
        const std::vector<std::string> single = PlanesWithBordersByAccessUnits(0, stream, c.width, c.height);
        EXPECT_EQ(single.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(PlanesWithBordersByAccessUnits(1, stream, c.width, c.height), single);
    }
    auto tiles = [](hw::Sps &s, hw::Pps &p, int64_t columnsMinus1, int64_t rowsMinus1) {
        s.width = 256;
        s.height = 144;  // 8 x 5 CTBs of 32x32, the last row partial
        s.log2_diff_max_min_cb = 2;
        s.sao = true;
        p.deblocking_disabled = false;
        p.tiles = true;
        p.tile_columns_minus1 = columnsMinus1;
        p.tile_rows_minus1 = rowsMinus1;
    };
    const h265_test::WriterCase writerCases[] = {
        {"borders_tiles_one_row", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 3, 0); }, {10, 10, 10, -1},
         {false, false, false}},
        {"borders_tiles_2x2", [&](hw::Sps &s, hw::Pps &p) { tiles(s, p, 1, 1); }, {-1}, {}},
    };
    for (const h265_test::WriterCase &c : writerCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream =
            h265_test::WriterStream(c, [](hw::Slice &sl, size_t) { h265_test::EdgeSao(sl); });
        const std::vector<std::string> single = PlanesWithBordersByAccessUnits(0, stream, 256, 144);
        EXPECT_EQ(single.size(), 3u);
        EXPECT_EQ(PlanesWithBordersByAccessUnits(1, stream, 256, 144), single);
    }
}

// Result of one access unit: code, error report, and the picture if any.
std::vector<std::string> DecodeDamaged(uint32_t threads, const std::vector<std::vector<uint8_t>> &units, int width,
                                       int height)
{
    DecoderHost host;
    std::vector<std::string> calls;
    if (host.CreateFor(width, height, threads) != 0) {
        calls.push_back("create failed");
        return calls;
    }
    for (const std::vector<uint8_t> &au : units) {
        const uint32_t result = host.DecodeAU(au);
        std::string line = std::to_string(result) + " error " + std::to_string(host.out.bDecodeError);
        if (result == 0 && host.out.eDecodeStatus == 0) {
            line += " POC " + std::to_string(host.out.iPoc) + " " + h265_test::OutputMd5(host.out);
        }
        calls.push_back(line);
    }
    return calls;
}

TEST(H265RowThreads, DamagedPicturesGiveTheSameResultsAsSingleThreadedDecoding)
{
    dodada_scratch::ScratchDir dir("h265_row_threads_damaged");
    const StreamCase c{"damaged", 176, 144, ":ctu=16:wpp=1:bframes=0:keyint=4"};
    const std::vector<uint8_t> stream = MakeStream(dir, c);
    ASSERT_FALSE(stream.empty());
    const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(stream, fx::VideoCodec::H265);
    ASSERT_EQ(units.size(), static_cast<size_t>(kFrames));
    const std::vector<std::string> clean = DecodeDamaged(1, units, c.width, c.height);
    ASSERT_EQ(clean.size(), units.size());
    const std::string sliceDataRefused = std::to_string(0xF0404006u) + " ";  // slice data refused
    int failedCalls = 0;
    int refusedPictures = 0;
    // Damage inside the slice data of the second picture (a P picture) at
    // several depths: somewhere in its middle CTB rows.
    for (int percent : {30, 45, 60, 75}) {
        for (uint8_t pattern : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
            SCOPED_TRACE(std::to_string(percent) + "% pattern " + std::to_string(pattern));
            std::vector<std::vector<uint8_t>> damaged = units;
            std::vector<uint8_t> &au = damaged[1];
            const size_t at = au.size() * static_cast<size_t>(percent) / 100;
            for (size_t k = at; k < at + 6 && k < au.size(); ++k) {
                au[k] = pattern;
            }
            const std::vector<std::string> single = DecodeDamaged(0, damaged, c.width, c.height);
            const std::vector<std::string> threaded = DecodeDamaged(1, damaged, c.width, c.height);
            EXPECT_EQ(threaded, single);
            for (const std::string &line : single) {
                failedCalls += line.rfind("0 ", 0) == 0 ? 0 : 1;
            }
            // A picture whose slice data is refused is not output; the
            // next IDR picture (the fifth) comes out as without the damage
            // and reports the error, and so do the pictures after it.
            if (threaded.size() == clean.size() && threaded[1].rfind(sliceDataRefused, 0) == 0) {
                ++refusedPictures;
                EXPECT_EQ(threaded[1], sliceDataRefused + "error 0");
                std::string idr = clean[4];
                idr.replace(0, std::string("0 error 0").size(), "0 error 1");
                EXPECT_EQ(threaded[4], idr);
                for (size_t i = 5; i < clean.size(); ++i) {
                    EXPECT_EQ(threaded[i], clean[i]);
                }
            }
        }
    }
    // Some of the damage must have stopped a picture, some a CTU parse, or
    // the error paths went untested.
    EXPECT_GT(failedCalls, 0);
    EXPECT_GT(refusedPictures, 0);
}

// A fault in a row run of a picture stops that run's job, and the job of
// every run below stops at its parse wait instead of parsing on, whichever
// worker's parse context met the fault: in the first P picture the second
// slice segment, whose header the worker parsing that row reads, claims to
// start two CTUs after the end of the first one, or has a header that is
// refused (a slice QP of 66), inside the first CTB row, which the first
// worker parses, or inside the second, which the second worker parses. The
// picture is refused with the code of one thread, the faulty run's job and
// those of all the rows below it (of five) count as stopped, and decoding
// goes on as on one thread (the next P picture, which refers to the refused
// one, is refused as well). An instance deleted right after the refused
// picture joins its threads and gives back every block.
TEST(H265RowThreads, AFaultInARowRunStopsTheRunBelowAtItsWait)
{
    auto sets = [](hw::Sps &s, hw::Pps &) { s.log2_diff_max_min_cb = 2; };  // 32x32 CTBs, 6x5 at 176x144
    auto gap = [](hw::Slice &sl) {
        sl.address += 2;
        sl.slice_address = sl.address;
    };
    auto refusedQp = [](hw::Slice &sl) { sl.slice_qp_delta = 40; };
    const struct {
        h265_test::WriterCase writer;
        std::function<void(hw::Slice &)> fault;
        uint32_t code;
        int32_t jobsStopped;
    } cases[] = {
        {{"gap in the first row", sets, {4, 12, -1}, {false, false}}, gap, 0xF0404006u, 5},
        {{"gap in the second row", sets, {8, 12, -1}, {false, false}}, gap, 0xF0404006u, 4},
        {{"header refused in the first row", sets, {4, 12, -1}, {false, false}}, refusedQp, 0xF0404005u, 5},
        {{"header refused in the second row", sets, {8, 12, -1}, {false, false}}, refusedQp, 0xF0404005u, 4},
    };
    for (const auto &[c, fault, code, jobsStopped] : cases) {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        const std::vector<uint8_t> stream = h265_test::WriterStream(c, [&](hw::Slice &sl, size_t k) {
            if (calls++ / 3 == 1 && k == 1) {
                fault(sl);
            }
        });
        const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(stream, fx::VideoCodec::H265);
        ASSERT_EQ(units.size(), 3u);
        DecoderHost hosts[3];
        for (uint32_t threads = 0; threads < 3; ++threads) {
            hosts[threads].params.eThreadType = threads == 0 ? 0 : 1;
            ASSERT_EQ(hosts[threads].Create(), 0u);
        }
        for (size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(i);
            const uint32_t single = hosts[0].DecodeAU(units[i]);
            EXPECT_EQ(hosts[1].DecodeAU(units[i]), single);
            EXPECT_EQ(hosts[1].out.eDecodeStatus, hosts[0].out.eDecodeStatus);
            EXPECT_EQ(hosts[1].out.bDecodeError, hosts[0].out.bDecodeError);
            if (i == 1) {
                EXPECT_EQ(single, code) << hosts[0].AllLogs();
                EXPECT_NE(hosts[1].out.eDecodeStatus, 0u);
                EXPECT_EQ(hosts[1].Dec()->iRowJobsStopped, jobsStopped);
            } else if (i == 0) {
                EXPECT_EQ(single, 0u);
                EXPECT_EQ(hosts[1].Dec()->iRowJobsStopped, 0);
            }
        }
        EXPECT_EQ(hosts[2].DecodeAU(units[0]), 0u);
        EXPECT_EQ(hosts[2].DecodeAU(units[1]), code);
        EXPECT_EQ(hosts[2].Dec()->iRowJobsStopped, jobsStopped);
        EXPECT_EQ(hosts[2].Delete(), 0u);
        EXPECT_TRUE(hosts[2].live.empty());
    }
}

// A picture whose slice segments stop before its end (here the first P
// picture keeps only its first segment, which ends inside the first CTB
// row, so its access unit holds one slice segment) is not output and the
// call succeeds, as on one thread; no row job counts as stopped (the rows
// below have nothing to parse), and the pictures after it come out as on
// one thread.
TEST(H265RowThreads, APictureWhoseSegmentsStopEarlyIsNotOutputAsOnOneThread)
{
    const h265_test::WriterCase c{"segments stop early", [](hw::Sps &s, hw::Pps &) { s.log2_diff_max_min_cb = 2; },
                                  {4, 12, -1}, {false, false}};
    const std::vector<uint8_t> whole = h265_test::WriterStream(c);
    // Units: three parameter sets, then three slice segments per picture;
    // the first P picture's second and third are left out.
    std::vector<uint8_t> stream;
    const std::vector<fx::NalSpan> nals = fx::SplitNalUnits(whole.data(), whole.size());
    ASSERT_EQ(nals.size(), 12u);
    for (size_t i = 0; i < nals.size(); ++i) {
        if (i == 7 || i == 8) {
            continue;
        }
        const auto begin = whole.begin() + static_cast<std::ptrdiff_t>(nals[i].startCode);
        stream.insert(stream.end(), begin,
                      begin + static_cast<std::ptrdiff_t>(nals[i].offset - nals[i].startCode + nals[i].size));
    }
    const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(stream, fx::VideoCodec::H265);
    ASSERT_EQ(units.size(), 3u);
    const std::vector<std::string> single = DecodeDamaged(0, units, 176, 144);
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[1].rfind("0 error 0", 0), 0u) << single[1];
    EXPECT_EQ(single[1].find("POC"), std::string::npos) << single[1];
    EXPECT_EQ(DecodeDamaged(1, units, 176, 144), single);
    DecoderHost host;
    ASSERT_EQ(host.CreateFor(176, 144, 1), 0u);
    EXPECT_EQ(host.DecodeAU(units[0]), 0u);
    EXPECT_EQ(host.DecodeAU(units[1]), 0u);
    EXPECT_NE(host.out.eDecodeStatus, 0u);
    EXPECT_EQ(host.Dec()->iRowWorkers, 2);
    EXPECT_EQ(host.Dec()->iRowJobsStopped, 0);
}

// The fallbacks that a picture's first slice segment applies hold for the
// rest of the instance's life, whatever the pictures after it (each part of
// a case is a writer stream of its own, starting with its parameter sets
// and an IDR picture): a picture at most three CTBs wide (the writer's
// 176x144 in 64x64 CTBs) or with tiles in two tile rows and several slice
// segments leaves the threads out for good; a picture of one CTB row
// leaves one worker, which then takes every CTB row of the larger pictures
// (and tiles) after it, one at a time. The worker count is checked after
// each part; every picture, through both decode calls, equals
// single-threaded decoding; the instance is deleted with every block given
// back.
TEST(H265RowThreads, FallbacksHoldForTheLifeOfTheInstance)
{
    auto ctb32 = [](hw::Sps &s, hw::Pps &p, int64_t width, int64_t height) {
        s.width = width;
        s.height = height;
        s.log2_diff_max_min_cb = 2;
        s.sao = true;
        p.deblocking_disabled = false;
    };
    const h265_test::WriterCase wide{"8x5", [&](hw::Sps &s, hw::Pps &p) { ctb32(s, p, 256, 160); }, {-1}, {}};
    const h265_test::WriterCase wideSlices{
        "8x5 slices", [&](hw::Sps &s, hw::Pps &p) { ctb32(s, p, 256, 160); }, {11, 13, -1}, {false, false}};
    const h265_test::WriterCase narrow{"3x3 in 64x64",
                                       [](hw::Sps &s, hw::Pps &p) {
                                           s.sao = true;
                                           p.deblocking_disabled = false;
                                       },
                                       {-1},
                                       {}};
    const h265_test::WriterCase oneRow{"8x1", [&](hw::Sps &s, hw::Pps &p) { ctb32(s, p, 256, 32); }, {-1}, {}};
    const auto tiles2x2 = [&](hw::Sps &s, hw::Pps &p) {
        ctb32(s, p, 256, 160);
        p.tiles = true;
        p.tile_columns_minus1 = 1;
        p.tile_rows_minus1 = 1;
    };
    const h265_test::WriterCase tileRowsSlices{"2x2 tiles, slices", tiles2x2, {8, 8, -1}, {false, false}};
    const h265_test::WriterCase tileRows{"2x2 tiles, one slice", tiles2x2, {-1}, {}};
    const struct {
        const char *name;
        std::vector<const h265_test::WriterCase *> parts;
        std::vector<int32_t> workers;  // after each part
    } cases[] = {
        {"wide, narrow, wide", {&wide, &narrow, &wide}, {2, 0, 0}},
        {"one row, wide", {&oneRow, &wide, &wideSlices}, {1, 1, 1}},
        {"tile rows with slices, wide", {&tileRowsSlices, &wide}, {0, 0}},
        {"wide, one row, wide", {&wideSlices, &oneRow, &wide}, {2, 1, 1}},
        {"one row, tiles", {&oneRow, &tileRows}, {1, 1}},
    };
    auto edgeSao = [](hw::Slice &sl, size_t) { h265_test::EdgeSao(sl); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream;
        std::vector<std::vector<std::vector<uint8_t>>> partUnits;
        for (const h265_test::WriterCase *part : c.parts) {
            const std::vector<uint8_t> bytes = h265_test::WriterStream(*part, edgeSao);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            partUnits.push_back(fx::SplitAccessUnits(bytes, fx::VideoCodec::H265));
        }
        const size_t pictures = 3 * c.parts.size();
        std::vector<h265_test::PocMd5> byAu[2];
        std::vector<std::string> byChunks[2];
        for (uint32_t threads = 0; threads < 2; ++threads) {
            ASSERT_NO_FATAL_FAILURE(DecodeBothWays(stream, 256, 160, threads, byAu[threads], byChunks[threads]));
        }
        ASSERT_EQ(byAu[0].size(), pictures) << Listing(byAu[0]);
        EXPECT_EQ(Listing(byAu[1]), Listing(byAu[0]));
        ASSERT_EQ(byChunks[0].size(), pictures);
        EXPECT_EQ(byChunks[1], byChunks[0]);
        // The worker count part by part, access unit by access unit.
        DecoderHost host;
        ASSERT_EQ(host.CreateFor(256, 160, 1), 0u);
        for (size_t k = 0; k < partUnits.size(); ++k) {
            SCOPED_TRACE(c.parts[k]->name);
            for (const std::vector<uint8_t> &au : partUnits[k]) {
                EXPECT_EQ(host.DecodeAU(au), 0u) << host.AllLogs();
            }
            EXPECT_EQ(host.Dec()->iRowWorkers, c.workers[k]);
        }
        EXPECT_EQ(host.Delete(), 0u);
        EXPECT_TRUE(host.live.empty());
    }
}

TEST(H265RowThreads, InstancesCreatedUsedAndDeletedInALoop)
{
    dodada_scratch::ScratchDir dir("h265_row_threads_loop");
    const std::vector<uint8_t> stream = MakeStream(dir, {"loop", 176, 144, ":ctu=16:wpp=1:bframes=0"});
    ASSERT_FALSE(stream.empty());
    const std::vector<std::vector<uint8_t>> units = fx::SplitAccessUnits(stream, fx::VideoCodec::H265);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        DecoderHost host;
        host.params.eThreadType = 1;
        ASSERT_EQ(host.Create(), 0u);
        // Some rounds delete an instance that never decoded, others one
        // that stopped in the middle of the stream.
        for (int i = 0; i < round % 3 * 3 && i < static_cast<int>(units.size()); ++i) {
            EXPECT_EQ(host.DecodeAU(units[static_cast<size_t>(i)]), 0u);
        }
        EXPECT_EQ(host.Delete(), 0u);
        EXPECT_TRUE(host.live.empty());
    }
}

}  // namespace
