// Intra pictures decoded to samples: libx265 intra-only streams without loop
// filters over the coding settings that change the coding tree, the
// transforms and the intra prediction, decoded through both decode calls
// and compared picture by picture with the MD5s of the ffmpeg program and of
// libde265 (which must agree with each other).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "de265_decode.h"
#include "decoder_host.h"
#include "frame_md5.h"
#include "plane_md5.h"
#include "scratch_dir.h"

namespace {

using h265_test::DecoderHost;
namespace fx = dodada_fixture;

constexpr int kTimeoutMs = 120000;

std::string OutputMd5(const IVL265D_OUTARGS &out)
{
    if (out.apucPlane[0] == nullptr) {
        return "no planes";
    }
    const uint8_t *planes[3] = {out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]};
    const int strides[3] = {static_cast<int>(out.uiYStride), static_cast<int>(out.uiUVStride),
                            static_cast<int>(out.uiUVStride)};
    return fx::PlanesMd5(planes, strides, static_cast<int>(out.uiDecWidth), static_cast<int>(out.uiDecHeight));
}

// One access unit per IVL265D_DecodeAU call, then the drain.
std::vector<std::string> DecodeByAccessUnits(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    std::vector<std::string> md5;
    for (const std::vector<uint8_t> &au : fx::SplitAccessUnits(stream, fx::VideoCodec::H265)) {
        const uint32_t result = host.DecodeAU(au);
        if (result != 0) {
            md5.push_back("error " + std::to_string(result));
            return md5;
        }
        if (host.out.eDecodeStatus == 0) {
            md5.push_back(OutputMd5(host.out));
        }
    }
    for (int guard = 0; guard < 64; ++guard) {
        if (host.DecodeFrame(nullptr, 0, 1) != 0 || host.out.eDecodeStatus != 0) {
            break;
        }
        md5.push_back(OutputMd5(host.out));
    }
    return md5;
}

// The stream in chunks of 4000 bytes through IVL265D_DecodeFrame.
std::vector<std::string> DecodeByChunks(DecoderHost &host, const std::vector<uint8_t> &stream)
{
    std::vector<std::string> md5;
    constexpr size_t kChunk = 4000;
    for (size_t start = 0; start < stream.size(); start += kChunk) {
        const size_t size = std::min(kChunk, stream.size() - start);
        size_t pos = 0;
        for (int guard = 0; pos < size && guard < 64; ++guard) {
            const uint32_t result = host.DecodeFrame(stream.data() + start + pos, size - pos);
            if (result == 1) {
                break;
            }
            if (result != 0) {
                md5.push_back("error " + std::to_string(result));
                return md5;
            }
            md5.push_back(OutputMd5(host.out));
            pos += static_cast<size_t>(host.out.iBytesUsed);
        }
    }
    for (int guard = 0; guard < 64; ++guard) {
        if (host.DecodeFrame(nullptr, 0, 1) != 0 || host.out.eDecodeStatus != 0) {
            break;
        }
        md5.push_back(OutputMd5(host.out));
    }
    return md5;
}

struct Case {
    const char *name;
    int width;
    int height;
    std::string extra;  // x265 parameters
    std::string source = "testsrc2";
};

void CheckIntraStreams(const std::vector<Case> &cases)
{
    dodada_scratch::ScratchDir dir("h265_intra");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::EncodeSettings settings;
        settings.name = c.name;
        settings.codec = fx::VideoCodec::H265;
        settings.width = c.width;
        settings.height = c.height;
        settings.frames = 3;
        settings.keyint = 1;
        settings.source = c.source;
        settings.x265Extra = ":info=0:no-deblock=1:sao=0" + c.extra;
        const std::vector<uint8_t> stream = fx::MakeStream(dir.Path(), settings);
        ASSERT_FALSE(stream.empty());
        const std::vector<std::string> ffmpeg =
            fx::FfmpegFrameMd5(dir.Path(), c.name, {"-f", "hevc", "-i", dir.Path() + "/" + c.name + ".h265"},
                               kTimeoutMs);
        ASSERT_EQ(ffmpeg.size(), 3u);
        const fx::De265Result de265 = fx::De265FrameMd5(stream);
        ASSERT_TRUE(de265.ok) << de265.error;
        ASSERT_EQ(de265.md5, ffmpeg);
        DecoderHost byAu;
        byAu.params.iMaxWidth = c.width;
        byAu.params.iMaxHeight = c.height;
        ASSERT_EQ(byAu.Create(), 0u);
        EXPECT_EQ(DecodeByAccessUnits(byAu, stream), ffmpeg) << byAu.AllLogs();
        DecoderHost byChunks;
        byChunks.params.iMaxWidth = c.width;
        byChunks.params.iMaxHeight = c.height;
        ASSERT_EQ(byChunks.Create(), 0u);
        EXPECT_EQ(DecodeByChunks(byChunks, stream), ffmpeg) << byChunks.AllLogs();
    }
}

TEST(H265IntraDecode, CodingTreeSizes)
{
    CheckIntraStreams({
        {"ctu64", 176, 144, ":ctu=64:min-cu-size=8"},
        {"ctu32_min16", 176, 144, ":ctu=32:min-cu-size=16"},
        {"ctu16", 176, 144, ":ctu=16:min-cu-size=8"},
        {"odd_size", 180, 100, ":ctu=32"},
    });
}

}  // namespace
