// High-profile CAVLC streams of the own encoder with the 8x8 transform:
// lavfi pictures with sharp diagonal edges over smooth gradients, where
// intra 8x8 prediction pays. libavcodec (the ffmpeg program), libopenh264 and
// the own decoder must each give every frame equal to the encoder's
// reconstruction, and the own decoder's per-picture macroblock statistics
// (parsed from the stream) must show intra 8x8 macroblocks and agree with
// the types the encoder stored for the loop filter.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "decoder_stream_check.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/frame_buffers.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

// A seeded gradient under a grid turned off the axes: long diagonal edges
// between smooth areas. The turn changes at frame 4 (a cut for P frames).
constexpr const char *kGradients = "gradients=seed=7:nb_colors=4:speed=0.05";
constexpr const char *kGrid =
    "drawgrid=w=44:h=30:t=3:c=white@1,rotate=a='if(lt(n,4),0.4,1.2)':fillcolor=black";

struct Case {
    const char *name;
    const char *source;
    const char *filter;
    int width;
    int height;
    uint32_t qp;
    uint32_t quality;
    int threads;
    int keyInterval;  // 1: every frame IDR, 0: IPPP
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

const Case kCases[] = {
    {"intra_qp10", kGradients, kGrid, 176, 144, 10, 1, 1, 1},
    {"intra_qp26_threads4", kGradients, kGrid, 320, 240, 26, 1, 4, 1},
    {"intra_qp40_quality2", kGradients, kGrid, 176, 144, 40, 2, 1, 1},
    {"intra_qp26_testsrc2_quality0", "testsrc2", "", 176, 144, 26, 0, 1, 1},
    {"ippp_qp26", kGradients, kGrid, 176, 144, 26, 1, 1, 0},
    {"ippp_qp34_threads4", kGradients, kGrid, 320, 240, 34, 2, 4, 0},
    // Quality level 0 tries intra 8x8 in I slices only.
    {"ippp_qp26_quality0", kGradients, kGrid, 176, 144, 26, 0, 1, 0},
};

constexpr int kFrames = 8;

// Macroblock counts of one picture: I_NxN with the 4x4 and with the 8x8
// transform, and I_16x16.
struct IntraCounts {
    uint32_t i4x4 = 0;
    uint32_t i8x8 = 0;
    uint32_t i16x16 = 0;
    bool operator==(const IntraCounts &o) const
    {
        return i4x4 == o.i4x4 && i8x8 == o.i8x8 && i16x16 == o.i16x16;
    }
    friend std::ostream &operator<<(std::ostream &os, const IntraCounts &c)
    {
        return os << "{4x4 " << c.i4x4 << ", 8x8 " << c.i8x8 << ", 16x16 " << c.i16x16 << "}";
    }
};

// The types the encoder stored for the loop filter of the frame just coded.
IntraCounts EncoderCounts(IVL264E_HANDLE handle)
{
    const auto *ctx = static_cast<const dodada::h264::EncoderContext *>(handle);
    const dodada::h264::MbPictureArrays &a = ctx->frame.decFrame->mbArrays;
    IntraCounts c;
    for (int32_t m = 0; m < ctx->frame.mbWidth * ctx->frame.mbHeight; m++) {
        if (a.type[m] == dodada::h264::kMbI4x4) {
            (a.transform8x8[m] != 0 ? c.i8x8 : c.i4x4)++;
        } else if (a.type[m] == dodada::h264::kMbI16x16) {
            c.i16x16++;
        }
    }
    return c;
}

class Intra8x8Streams : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { scratch_ = new dodada_scratch::ScratchDir("h264intra8x8"); }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }
    static inline dodada_scratch::ScratchDir *scratch_ = nullptr;
};

TEST_P(Intra8x8Streams, DecodersGiveTheReconstructionWithIntra8x8Macroblocks)
{
    const Case &c = GetParam();
    const std::vector<uint8_t> clip = dodada_fixture::MakeFilteredI420Clip(
        scratch_->Path(), c.name, c.source, c.filter, c.width, c.height, kFrames);
    ASSERT_EQ(clip.size(), static_cast<size_t>(c.width) * c.height * 3 / 2 * kFrames);
    EncodeOptions o;
    o.width = c.width;
    o.height = c.height;
    o.threads = c.threads;
    o.ctrl = h264_tool::DefaultCtrl(c.width, c.height, 100, c.qp);
    o.ctrl.eQuality = c.quality;
    o.ctrl.iKeyInterval = c.keyInterval;
    o.ctrl.bCabac = 0;
    ASSERT_EQ(o.ctrl.bDct8x8, 1U);
    std::vector<IntraCounts> stored;
    o.afterFrame = [&stored](int, IVL264E_HANDLE handle, const IVL264E_OUTARGS &) {
        stored.push_back(EncoderCounts(handle));
    };
    const EncodeResult r = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(r.createCode, 0U);
    ASSERT_EQ(r.controlCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    ASSERT_EQ(stored.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; f++) {
        EXPECT_EQ(r.frameTypes[static_cast<size_t>(f)], (c.keyInterval == 1 || f == 0) ? 3 : 0) << "frame " << f;
    }

    h264_test::ExpectDecodersGiveTheReconstruction(scratch_->Path(), r.stream, r.recon, c.width, c.height, kFrames);

    h264_test::DecoderHost host;
    ASSERT_EQ(host.createCode, 0U);
    std::vector<uint8_t> ours;
    std::vector<IntraCounts> parsed;
    const int pictures =
        h264_test::FeedStream(host, r.stream, c.width, c.height, &ours, [&parsed](const IVL264D_OUTARGS &out, int) {
            IntraCounts p;
            // The decoder counts intra NxN blocks: 16 per 4x4 and 4 per 8x8
            // macroblock.
            EXPECT_EQ(out.auiMbStat[0] % 16, 0U);
            EXPECT_EQ(out.auiMbStat[1] % 4, 0U);
            p.i4x4 = out.auiMbStat[0] / 16;
            p.i8x8 = out.auiMbStat[1] / 4;
            p.i16x16 = out.auiMbStat[2];
            parsed.push_back(p);
        });
    ASSERT_EQ(pictures, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, r.recon, c.width, c.height), -1);

    // Every IDR picture holds intra 8x8 macroblocks; so does some P picture
    // of an IPPP stream (the cut at frame 4 at least) unless the quality
    // level keeps intra 8x8 out of P slices.
    uint32_t inP = 0;
    for (int f = 0; f < kFrames; f++) {
        const IntraCounts &p = parsed[static_cast<size_t>(f)];
        EXPECT_EQ(p, stored[static_cast<size_t>(f)]) << "frame " << f;
        if (r.frameTypes[static_cast<size_t>(f)] == 3) {
            EXPECT_GT(p.i8x8, 0U) << "frame " << f;
        } else {
            inP += p.i8x8;
        }
    }
    if (c.keyInterval == 0 && c.quality == 0) {
        EXPECT_EQ(inP, 0U);
    } else if (c.keyInterval == 0) {
        EXPECT_GT(inP, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(HighProfile, Intra8x8Streams, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
