// Inter pictures decoded to samples: libx265 streams with P and B pictures
// over the settings that change motion prediction (reference counts, merge
// list sizes, partitions, temporal candidates, weighted prediction) and the
// loop filters over moving pictures, compared picture by picture with the
// MD5s of the ffmpeg program and of libde265 (which must agree): in display
// order through IVL265D_DecodeFrame (chunks), and per access unit through
// IVL265D_DecodeAU (in both thread types), where each picture leaves after
// its own unit and is matched by its POC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "de265_decode.h"
#include "decode_md5.h"
#include "decoder_host.h"
#include "frame_md5.h"
#include "scratch_dir.h"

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
};

void CheckInterStreams(const std::vector<Case> &cases)
{
    dodada_scratch::ScratchDir dir("h265_inter");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = kFrames;
        settings.keyint = 100;  // one coded video sequence: the POC is the display index
        settings.refs = c.refs;
        settings.source = c.source;
        settings.filter = c.filter;
        settings.x265Extra = ":info=0" + c.extra;
        const std::vector<uint8_t> stream = fx::MakeStream(dir.Path(), settings);
        ASSERT_FALSE(stream.empty());
        const std::vector<std::string> ffmpeg =
            fx::FfmpegFrameMd5(dir.Path(), c.name, {"-f", "hevc", "-i", dir.Path() + "/" + c.name + ".h265"},
                               kTimeoutMs);
        ASSERT_EQ(ffmpeg.size(), static_cast<size_t>(kFrames));
        const fx::De265Result de265 = fx::De265FrameMd5(stream);
        ASSERT_TRUE(de265.ok) << de265.error;
        ASSERT_EQ(de265.md5, ffmpeg);
        for (uint32_t threads = 0; threads < 2; ++threads) {
            DecoderHost byAu;
            byAu.params.iMaxWidth = c.width;
            byAu.params.iMaxHeight = c.height;
            byAu.params.eThreadType = threads;
            ASSERT_EQ(byAu.Create(), 0u);
            const std::vector<h265_test::PocMd5> pictures = h265_test::DecodeAccessUnitsWithPoc(byAu, stream);
            ASSERT_EQ(pictures.size(), ffmpeg.size()) << threads << "\n" << byAu.AllLogs();
            for (const h265_test::PocMd5 &p : pictures) {
                ASSERT_TRUE(p.poc >= 0 && p.poc < kFrames) << p.md5;
                EXPECT_EQ(p.md5, ffmpeg[static_cast<size_t>(p.poc)]) << threads << " POC " << p.poc;
            }
        }
        DecoderHost byChunks;
        byChunks.params.iMaxWidth = c.width;
        byChunks.params.iMaxHeight = c.height;
        ASSERT_EQ(byChunks.Create(), 0u);
        EXPECT_EQ(h265_test::DecodeByChunks(byChunks, stream), ffmpeg) << byChunks.AllLogs();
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

}  // namespace
