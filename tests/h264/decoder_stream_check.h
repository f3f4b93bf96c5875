// Test helper for the own decoder on libx264 streams: a parameterised suite
// with one scratch directory for all its cases, and the unit-by-unit feeding
// of a stream that collects every returned picture cropped to I420.
#ifndef DODADA_TESTS_H264_DECODER_STREAM_CHECK_H
#define DODADA_TESTS_H264_DECODER_STREAM_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_kernels.h"
#include "scratch_dir.h"

namespace h264_test {

// The scratch directory lives from the suite's first case to its last.
template <typename Param>
class StreamSuite : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite() { dir_ = new dodada_scratch::ScratchDir("h264dec_streams"); }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Dir() { return dir_->Path(); }
    static inline dodada_scratch::ScratchDir *dir_ = nullptr;
};

// libx264 settings of a CAVLC stream without weighted prediction: x264Extra
// is appended to ":cabac=0:weightp=0".
inline dodada_fixture::EncodeSettings CavlcSettings(const std::string &name, const std::string &x264Extra, int refs,
                                                    int width, int height, int frames)
{
    dodada_fixture::EncodeSettings s;
    s.name = name;
    s.keyint = 30;
    s.frames = frames;
    s.refs = refs;
    s.width = width;
    s.height = height;
    s.x264Extra = ":cabac=0:weightp=0" + x264Extra;
    return s;
}

// Encodes the settings' lavfi clip with libx264 and decodes the stream with
// the ffmpeg program: all its pictures must come out.
inline ::testing::AssertionResult EncodeWithReference(const std::string &dir, const dodada_fixture::EncodeSettings &s,
                                                      std::vector<uint8_t> *stream,
                                                      dodada_fixture::DecodedFrames *expected)
{
    *stream = dodada_fixture::MakeStream(dir, s);
    if (stream->empty()) {
        return ::testing::AssertionFailure() << "libx264 made no stream for " << s.name;
    }
    *expected = dodada_fixture::DecodeWithFfmpeg(dir, *stream, s.width, s.height);
    if (!expected->ok || expected->frames != s.frames) {
        return ::testing::AssertionFailure() << "ffmpeg gave " << expected->frames << " pictures: " << expected->error;
    }
    return ::testing::AssertionSuccess();
}

// Feeds the stream's units one by one (each must succeed); appends every
// returned picture, which must have the stream's size, to *ours and calls
// onPicture(out, index) for it. Returns the count of pictures.
template <typename OnPicture>
int FeedStream(DecoderHost &host, const std::vector<uint8_t> &stream, int width, int height,
               std::vector<uint8_t> *ours, OnPicture onPicture)
{
    int pictures = 0;
    for (const dodada_fixture::NalSpan &nal : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        const std::vector<uint8_t> unit(stream.begin() + static_cast<std::ptrdiff_t>(nal.startCode),
                                        stream.begin() + static_cast<std::ptrdiff_t>(nal.offset + nal.size));
        const uint32_t code = host.Feed(unit);
        EXPECT_EQ(code, 0u) << "picture " << pictures << ": " << host.LastLog();
        if (code != 0u) {
            return pictures;
        }
        if (host.out.bPictureOut == 0) {
            continue;
        }
        const IVL264D_OUTARGS &o = host.out;
        if (o.iWidth != width || o.iHeight != height) {
            ADD_FAILURE() << "picture " << pictures << " is " << o.iWidth << "x" << o.iHeight;
            return pictures;
        }
        dodada_fixture::AppendCroppedI420(ours, o.apucPlane[0], o.iStride, o.apucPlane[1], o.apucPlane[2],
                                          o.iStride / 2, width, height, false);
        onPicture(o, pictures);
        ++pictures;
    }
    return pictures;
}

// Encodes the settings' clip with libx264 and decodes the stream twice, with
// the vector kernels and with the portable ones: every picture must equal
// the ffmpeg program's.
inline void ExpectReferencePicturesWithEitherKernelSet(const std::string &dir, const dodada_fixture::EncodeSettings &s)
{
    std::vector<uint8_t> stream;
    dodada_fixture::DecodedFrames expected;
    ASSERT_TRUE(EncodeWithReference(dir, s, &stream, &expected));
    for (int vector = 1; vector >= 0; --vector) {
        SCOPED_TRACE(vector != 0 ? "vector kernels" : "portable kernels");
        DecoderHost host;
        ASSERT_EQ(host.createCode, 0u);
        if (vector == 0) {
            dodada::h264dec::init_arch(&static_cast<dodada::h264dec::dec_obj *>(host.handle)->kernels, 0);
        }
        std::vector<uint8_t> ours;
        const int pictures = FeedStream(host, stream, s.width, s.height, &ours, [](const IVL264D_OUTARGS &, int) {});
        ASSERT_EQ(pictures, s.frames);
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, expected.i420, s.width, s.height), -1);
    }
}

}  // namespace h264_test

#endif
