// The two reference decoders the H.265 fixtures offer agree: libde265 in
// process (single-threaded, scalar) and the ffmpeg program's framemd5 output
// give the same per-frame MD5s for libx265 streams, B-frames and odd sizes
// included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "codec_fixture.h"
#include "de265_decode.h"
#include "frame_md5.h"
#include "scratch_dir.h"

namespace {

namespace fx = dodada_fixture;

TEST(H265ReferenceDecoders, De265AgreesWithTheFfmpegProgram)
{
    dodada_scratch::ScratchDir dir("h265_reference");
    struct Case {
        const char *name;
        int width, height;
        std::string extra;
    };
    const Case cases[] = {
        {"ipb", 176, 144, ":bframes=3:b-adapt=0:ref=3"},
        {"odd_wpp", 180, 100, ":wpp=1:ctu=32"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = 6;
        settings.x265Extra = ":info=0" + c.extra;
        const std::vector<uint8_t> stream = fx::MakeStream(dir.Path(), settings);
        ASSERT_FALSE(stream.empty());
        const fx::De265Result de265 = fx::De265FrameMd5(stream);
        ASSERT_TRUE(de265.ok) << de265.error;
        ASSERT_EQ(de265.md5.size(), 6u);
        const std::string md5Path = dir.Path() + "/" + c.name + ".framemd5";
        ASSERT_EQ(fx::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-f",
                                  "hevc", "-i", dir.Path() + "/" + c.name + ".h265", "-pix_fmt", "yuv420p", "-f",
                                  "framemd5", md5Path},
                                 60000),
                  0);
        EXPECT_EQ(de265.md5, fx::ReadFrameMd5File(md5Path));
    }
    // A stream cut in the middle of a picture is reported, not hidden.
    fx::EncodeSettings settings;
    settings.name = "cut";
    settings.codec = fx::VideoCodec::H265;
    settings.frames = 2;
    settings.x265Extra = ":info=0";
    std::vector<uint8_t> stream = fx::MakeStream(dir.Path(), settings);
    ASSERT_FALSE(stream.empty());
    stream.resize(stream.size() * 2 / 3);
    const fx::De265Result cut = fx::De265FrameMd5(stream);
    EXPECT_LT(cut.md5.size(), 2u);
}

}  // namespace
