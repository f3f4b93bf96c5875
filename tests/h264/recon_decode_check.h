// Test helper for the own encoder's streams: libavcodec (through the ffmpeg
// program) and openh264 must each decode every picture of a stream equal to
// the encoder's reconstruction.
#ifndef DODADA_TESTS_H264_RECON_DECODE_CHECK_H
#define DODADA_TESTS_H264_RECON_DECODE_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "openh264_decode.h"

namespace h264_test {

// The same with the ffmpeg program's decoding of the stream made before
// (DecodeManyWithFfmpeg: a table's streams in one run).
inline void ExpectDecodersGiveTheReconstruction(const dodada_fixture::DecodedFrames &av,
                                                const std::vector<uint8_t> &stream, const std::vector<uint8_t> &recon,
                                                int width, int height, int frames)
{
    EXPECT_TRUE(av.ok) << av.error;
    EXPECT_EQ(av.frames, frames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, recon, width, height), -1);
    const dodada_fixture::DecodedFrames oh = dodada_fixture::DecodeWithOpenh264(stream, width, height);
    EXPECT_TRUE(oh.ok) << oh.error;
    EXPECT_EQ(oh.frames, frames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(oh.i420, recon, width, height), -1);
}

inline void ExpectDecodersGiveTheReconstruction(const std::string &dir, const std::vector<uint8_t> &stream,
                                                const std::vector<uint8_t> &recon, int width, int height, int frames)
{
    ExpectDecodersGiveTheReconstruction(dodada_fixture::DecodeWithFfmpeg(dir, stream, width, height), stream, recon,
                                        width, height, frames);
}

}  // namespace h264_test

#endif
