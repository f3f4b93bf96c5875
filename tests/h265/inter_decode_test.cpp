// Inter pictures decoded to samples: libx265 streams with P and B pictures
// over the settings that change motion prediction (reference counts, merge
// list sizes, partitions, temporal candidates, weighted prediction) and the
// loop filters over moving pictures, compared picture by picture with the
// MD5s of the ffmpeg program, which checks every picture against the
// encoder's own picture hash carried in the stream, and of libde265 (which
// must agree where it is not known to differ), in both thread types: in
// display order through IVL265D_DecodeFrame (chunks), and per access unit
// through IVL265D_DecodeAU, where each picture leaves after its own unit and
// is matched by its POC (and the threaded pictures leave in the order, with
// the POCs, of the single-threaded ones).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "de265_decode.h"
#include "decode_md5.h"
#include "decoder_host.h"
#include "frame_md5.h"
#include "scratch_dir.h"
#include "trace_headers.h"
#include "writer_pictures.h"

namespace {

using h265_test::DecoderHost;
namespace fx = dodada_fixture;

constexpr int kTimeoutMs = 120000;
constexpr int kFrames = 10;

struct Case {
    const char *name;
    std::string extra;  // x265 parameters after ":info=0"
    int refs = 1;
    int width = 176;
    int height = 144;
    std::string source = "testsrc2";
    std::string filter{};
    bool de265Agrees = true;
    int keyint = 100;  // above the frame count: one IDR, the POC is the display index
    // A slice header field (prefix before the index) that the trace must
    // show as 1 somewhere, e.g. that weights are coded.
    const char *tracedFlag = nullptr;
};

bool TracedFlagSet(const std::string &path, const std::string &prefix)
{
    for (const fx::TracedUnit &unit : fx::TraceHeaders(path, fx::VideoCodec::H265)) {
        for (const auto &[name, value] : unit) {
            if (name.rfind(prefix, 0) == 0 && value == 1) {
                return true;
            }
        }
    }
    return false;
}

// instanceBitDepth: the iBitDepth the decoder instances are made with (10
// allocates 2 bytes per sample; the 8-bit pictures decode alike). The
// streams are made, and decoded by the ffmpeg program, in one run each for
// all the cases.
void CheckInterStreams(const std::vector<Case> &cases, uint32_t instanceBitDepth = 8)
{
    dodada_scratch::ScratchDir dir("h265_inter");
    std::vector<fx::EncodeSettings> allSettings;
    std::vector<fx::FfmpegInput> ffmpegInputs;
    for (const Case &c : cases) {
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = kFrames;
        settings.keyint = c.keyint;
        settings.refs = c.refs;
        settings.source = c.source;
        settings.filter = c.filter;
        settings.x265Extra = ":info=0:hash=1" + c.extra;
        allSettings.push_back(settings);
        ffmpegInputs.push_back(
            {c.name, {"-err_detect", "crccheck", "-f", "hevc", "-i", dir.Path() + "/" + c.name + ".h265"}});
    }
    const std::vector<std::vector<uint8_t>> streams = fx::MakeStreams(dir.Path(), allSettings);
    const std::vector<std::vector<std::string>> ffmpegMd5 =
        fx::FfmpegFrameMd5s(dir.Path(), "ffmpeg", ffmpegInputs, kTimeoutMs);
    // An "Incorrect MD5" line would be ffmpeg's own mismatch with the
    // encoder, in any of the streams.
    const std::vector<uint8_t> err = fx::ReadFileBytes(dir.Path() + "/ffmpeg.err");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> &stream = streams[i];
        ASSERT_FALSE(stream.empty());
        const std::vector<std::string> &ffmpeg = ffmpegMd5[i];
        ASSERT_EQ(ffmpeg.size(), static_cast<size_t>(kFrames));
        ASSERT_TRUE(err.empty()) << std::string(err.begin(), err.end());
        if (c.tracedFlag != nullptr) {
            EXPECT_TRUE(TracedFlagSet(dir.Path() + "/" + c.name + ".h265", c.tracedFlag)) << c.tracedFlag;
        }
        const fx::De265Result de265 = fx::De265FrameMd5(stream);
        ASSERT_TRUE(de265.ok) << de265.error;
        if (c.de265Agrees) {
            ASSERT_EQ(de265.md5, ffmpeg);
        } else {
            ASSERT_NE(de265.md5, ffmpeg);  // when libde265 is fixed, the case goes back to both
        }
        // Per thread type: the access units' pictures (POC and MD5 in the
        // order they left).
        std::string left[2];
        for (uint32_t threads = 0; threads < 2; ++threads) {
            DecoderHost byAu;
            ASSERT_EQ(byAu.CreateFor(c.width, c.height, threads, instanceBitDepth), 0u);
            const std::vector<h265_test::PocMd5> pictures = h265_test::DecodeAccessUnitsWithPoc(byAu, stream);
            ASSERT_EQ(pictures.size(), ffmpeg.size()) << threads << "\n" << byAu.AllLogs();
            for (const h265_test::PocMd5 &p : pictures) {
                ASSERT_TRUE(p.poc >= 0 && p.poc < kFrames) << p.md5;
                EXPECT_EQ(p.md5, ffmpeg[static_cast<size_t>(p.poc)]) << threads << " POC " << p.poc;
                left[threads] += std::to_string(p.poc) + " " + p.md5 + "\n";
            }
            DecoderHost byChunks;
            ASSERT_EQ(byChunks.CreateFor(c.width, c.height, threads, instanceBitDepth), 0u);
            EXPECT_EQ(h265_test::DecodeByChunks(byChunks, stream), ffmpeg) << threads << "\n" << byChunks.AllLogs();
        }
        EXPECT_EQ(left[1], left[0]);
    }
}

constexpr const char *kNoFilters = ":no-deblock=1:sao=0";

// P pictures only: one and several references, merge and coded vectors,
// without and with the loop filters.
TEST(H265InterDecode, PPictures)
{
    CheckInterStreams({
        {"p_ref1", std::string(kNoFilters) + ":bframes=0"},
        {"p_ref3", std::string(kNoFilters) + ":bframes=0", 3},
        {"p_ref1_filters", ":bframes=0"},
        {"p_ref4_filters", ":bframes=0", 4, 176, 144, "mandelbrot"},
    });
}

// B pictures with and without the pyramid, several references in both
// lists (combined bi-predictive merge candidates, the small-block rules).
TEST(H265InterDecode, BPictures)
{
    CheckInterStreams({
        {"b3_pyramid_ref3", std::string(kNoFilters) + ":bframes=3:b-pyramid=1:b-adapt=0", 3},
        {"b3_flat_ref2", std::string(kNoFilters) + ":bframes=3:b-pyramid=0:b-adapt=0", 2},
        {"b3_pyramid_filters", ":bframes=3:b-pyramid=1:b-adapt=0", 4, 176, 144, "mandelbrot"},
    });
}

// Motion tools: rectangular and asymmetric partitions, merge lists of one
// and five candidates, temporal candidates off, a parallel merge level
// (one list for the units of an 8x8 CU), wide searches with vectors past
// the picture edges.
TEST(H265InterDecode, MotionSettings)
{
    const std::string b = ":bframes=3:b-adapt=0";
    CheckInterStreams({
        {"rect_amp", std::string(kNoFilters) + b + ":rect=1:amp=1:rd=6", 2, 176, 144, "mandelbrot"},
        {"max_merge1", std::string(kNoFilters) + b + ":max-merge=1", 2},
        {"max_merge5", std::string(kNoFilters) + b + ":max-merge=5:rect=1", 3},
        {"tmvp_off", std::string(kNoFilters) + b + ":temporal-mvp=0", 2},
        {"tmvp_off_p", std::string(kNoFilters) + ":bframes=0:temporal-mvp=0", 3},
        {"wide_search", b + ":me=star:merange=200:subme=7", 2, 176, 144, "testsrc2", "scroll=h=0.05:v=0.03"},
    });
}

// Explicit weighted prediction over a fading source, in P and B pictures.
TEST(H265InterDecode, WeightedPrediction)
{
    const std::string fade = "fade=in:0:8";
    CheckInterStreams({
        {"weightp", ":bframes=0:weightp=1", 2, 176, 144, "testsrc2", fade, true, 100, "luma_weight_l0_flag"},
        {"weightp_ref4", std::string(kNoFilters) + ":bframes=0:weightp=1", 4, 176, 144, "mandelbrot", fade, true,
         100, "luma_weight_l0_flag"},
        {"weightb", ":bframes=3:b-adapt=0:weightp=1:weightb=1", 3, 176, 144, "testsrc2", fade, true, 100,
         "luma_weight_l1_flag"},
    });
}

// Coding tree and slice settings with both loop filters: CTBs of 16 and 64,
// partial CTBs (180x100), slices under wavefronts, lossless pictures and
// CUs, constrained intra prediction, deblocking offsets and deblocking off,
// SAO off, temporal layers, an open GOP and one 640x360 stream.
TEST(H265InterDecode, CodingSettingsWithLoopFilters)
{
    const std::string b = ":bframes=3:b-adapt=0";
    CheckInterStreams({
        {"ctu16", b + ":ctu=16", 2},
        {"ctu64", b + ":ctu=64:qp=36", 2, 176, 144, "mandelbrot"},
        {"odd_size", b + ":ctu=32", 2, 180, 100},
        {"odd_size_ctu64", ":bframes=0:ctu=64", 3, 180, 100, "mandelbrot"},
        // libde265 differs from the encoder's picture hash on one B picture.
        {"wpp_slices", b + ":wpp=1:slices=3:ctu=16", 2, 176, 144, "testsrc2", "", false},
        {"lossless", b + ":lossless=1", 2},
        {"cu_lossless", b + ":cu-lossless=1:rd=6:qp=40", 2, 176, 144, "mandelbrot"},
        {"constrained_intra", b + ":constrained-intra=1", 2},
        {"deblock_offsets", b + ":deblock=6,-6:qp=40", 2},
        {"deblock_off", b + ":no-deblock=1", 2},
        {"sao_off", b + ":sao=0:qp=42", 2},
        {"temporal_layers", ":bframes=3:b-pyramid=1:temporal-layers=1", 2},
        // CRA pictures every 4 with leading pictures that refer across them.
        {"open_gop", ":bframes=3:b-pyramid=1:b-adapt=0:open-gop=1", 2, 176, 144, "testsrc2", "", true, 4},
        {"large_640x360", b + ":ctu=64", 3, 640, 360},
    });
}

// An instance made for 10-bit samples (iBitDepth 10: 2 bytes per sample in
// its allocations) decodes 8-bit streams to the same pictures: intra, P and
// B pictures with both loop filters, weighted prediction, a cropped picture
// size and wavefronts, in both thread types.
TEST(H265InterDecode, InstanceMadeForTenBitSamples)
{
    const std::string b = ":bframes=3:b-adapt=0";
    CheckInterStreams(
        {
            {"ten_bit_instance_b3", ":bframes=3:b-pyramid=1:b-adapt=0", 3, 176, 144, "mandelbrot"},
            {"ten_bit_instance_weightb", b + ":weightp=1:weightb=1", 2, 176, 144, "testsrc2", "fade=in:0:8", true,
             100, "luma_weight_l1_flag"},
            {"ten_bit_instance_odd_size", b + ":ctu=32", 2, 180, 100},
            {"ten_bit_instance_wpp", b + ":wpp=1:ctu=16", 2, 176, 144, "mandelbrot"},
        },
        10);
}

// Writer-made skipped pictures over long-term references
// (h265_test::LongTermSkipStream): an IDR and a P picture of PCM CUs, then
// skipped pictures from the long-term IDR picture, with and without list
// modification, and a B picture averaging the P and the long-term picture.
TEST(H265InterDecode, WriterSkipPicturesOverLongTermReferences)
{
    dodada_scratch::ScratchDir dir("h265_writer_skip");
    const std::vector<uint8_t> stream = h265_test::LongTermSkipStream();
    const std::string path = dir.Path() + "/skip_long_term.h265";
    ASSERT_TRUE(fx::WriteFileBytes(path, stream));
    const std::vector<std::string> ffmpeg =
        fx::FfmpegFrameMd5(dir.Path(), "skip_long_term", {"-f", "hevc", "-i", path}, kTimeoutMs);
    const std::vector<uint8_t> err = fx::ReadFileBytes(dir.Path() + "/skip_long_term.err");
    ASSERT_EQ(ffmpeg.size(), 5u) << std::string(err.begin(), err.end());
    EXPECT_TRUE(err.empty()) << std::string(err.begin(), err.end());
    const fx::De265Result de265 = fx::De265FrameMd5(stream);
    ASSERT_TRUE(de265.ok) << de265.error;
    ASSERT_EQ(de265.md5, ffmpeg);
    // The skipped pictures copy the long-term one; the B picture differs
    // from both of its references.
    EXPECT_EQ(ffmpeg[2], ffmpeg[0]);
    EXPECT_EQ(ffmpeg[3], ffmpeg[0]);
    EXPECT_NE(ffmpeg[0], ffmpeg[1]);
    EXPECT_NE(ffmpeg[4], ffmpeg[0]);
    EXPECT_NE(ffmpeg[4], ffmpeg[1]);
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost host;
        host.params.eThreadType = threads;
        ASSERT_EQ(host.Create(), 0u);
        EXPECT_EQ(h265_test::DecodeByAccessUnits(host, stream), ffmpeg) << threads << "\n" << host.AllLogs();
    }
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost byChunks;
        byChunks.params.eThreadType = threads;
        ASSERT_EQ(byChunks.Create(), 0u);
        EXPECT_EQ(h265_test::DecodeByChunks(byChunks, stream), ffmpeg) << threads << "\n" << byChunks.AllLogs();
    }
}

}  // namespace
