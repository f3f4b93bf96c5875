// Test helper for the own encoder's streams: libavcodec (through the ffmpeg
// program) and openh264 must each decode every picture of a stream equal to
// the encoder's reconstruction.
#ifndef DODADA_TESTS_H264_RECON_DECODE_CHECK_H
#define DODADA_TESTS_H264_RECON_DECODE_CHECK_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "h264_encode.h"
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

// One row of a table of streams encoded before its case runs (in the
// suite's set-up), and the ffmpeg program's decoding of its stream.
struct EncodedRow {
    int width = 0;
    int height = 0;
    bool encoded = false;  // false when its clip could not be made
    h264_tool::EncodeResult r;
    dodada_fixture::DecodedFrames av;
};

// Decodes the streams of the encoded rows in one ffmpeg run into their av.
inline void DecodeRows(const std::string &dir, const std::vector<EncodedRow *> &rows)
{
    std::vector<dodada_fixture::StreamToDecode> streams;
    std::vector<EncodedRow *> encoded;
    for (EncodedRow *row : rows) {
        if (row->encoded) {
            streams.push_back({&row->r.stream, row->width, row->height});
            encoded.push_back(row);
        }
    }
    const std::vector<dodada_fixture::DecodedFrames> av = dodada_fixture::DecodeManyWithFfmpeg(dir, streams);
    for (size_t i = 0; i < encoded.size(); ++i) {
        encoded[i]->av = av[i];
    }
}

// Which rows of the table the running suite's cases will check (a filter
// or a shard may leave some out): a case's name ends in "/" and its row's
// name. Rows left out need not be encoded.
template <typename Case, size_t N>
std::vector<bool> RowsToRun(const Case (&table)[N])
{
    std::vector<bool> run(N, false);
    const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int t = 0; suite != nullptr && t < suite->total_test_count(); ++t) {
        const ::testing::TestInfo *info = suite->GetTestInfo(t);
        const std::string name = info->name();
        const size_t slash = name.rfind('/');
        for (size_t i = 0; info->should_run() && slash != std::string::npos && i < N; ++i) {
            run[i] = run[i] || name.substr(slash + 1) == table[i].name;
        }
    }
    return run;
}

// The place of a case in its table, by its name (the names are distinct);
// N when it is not there.
template <typename Case, size_t N>
size_t RowIndex(const Case (&table)[N], const Case &c)
{
    for (size_t i = 0; i < N; ++i) {
        if (std::string(table[i].name) == c.name) {
            return i;
        }
    }
    return N;
}

}  // namespace h264_test

#endif
