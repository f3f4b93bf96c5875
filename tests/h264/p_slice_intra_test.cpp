// Intra macroblocks in the own encoder's P slices: the intra refresh forces
// one macroblock in every period to intra in each P frame, and at quality
// level 0 the 4x4 candidate is tried in P slices only in a mostly intra
// frame. Streams are made from lavfi clips; every frame must still decode
// in libavcodec and openh264 to the encoder's reconstruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/frame_buffers.h"
#include "h264_encode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kMbs = (kW / 16) * (kH / 16);
constexpr int kFrames = 8;

// What the encoder decided for one frame.
struct FrameRecord {
    std::vector<int32_t> types;  // per macroblock, as stored for the loop filter
    int32_t highIntra = 0;       // the frame's pre-analysis found it mostly intra
};

class PSliceIntra : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scratch_ = new dodada_scratch::ScratchDir("h264pintra"); }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }

    // Encodes an IPPP stream of the clip and records each frame's types.
    static EncodeResult Encode(const std::vector<uint8_t> &clip, uint32_t quality, int32_t refreshPeriod,
                               std::vector<FrameRecord> *records)
    {
        EncodeOptions o;
        o.width = kW;
        o.height = kH;
        o.ctrl = h264_tool::DefaultCtrl(kW, kH, 66, 30);
        o.ctrl.eQuality = quality;
        o.ctrl.iKeyInterval = 0;
        o.ctrl.bCabac = 0;
        o.ctrl.iMIR = refreshPeriod;
        o.afterFrame = [records](int, IVL264E_HANDLE handle, const IVL264E_OUTARGS &) {
            const auto *ctx = static_cast<const dodada::h264::EncoderContext *>(handle);
            FrameRecord r;
            r.types.assign(ctx->frame.decFrame->mbArrays.type, ctx->frame.decFrame->mbArrays.type + kMbs);
            r.highIntra = ctx->frame.preaHighIntra;
            records->push_back(r);
        };
        return h264_tool::EncodeClip(clip, o);
    }

    static bool IsIntra(int32_t type) { return type == dodada::h264::kMbI4x4 || type == dodada::h264::kMbI16x16; }

    static inline dodada_scratch::ScratchDir *scratch_ = nullptr;
};

TEST_F(PSliceIntra, RefreshForcesOneMacroblockInEveryPeriodToIntra)
{
    // A still picture: its P frames need little intra of their own.
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch_->Path(), "smptebars", kW, kH, kFrames);
    ASSERT_EQ(clip.size(), static_cast<size_t>(kW) * kH * 3 / 2 * kFrames);
    constexpr int32_t kPeriod = 10;
    for (const int32_t period : {0, kPeriod}) {
        SCOPED_TRACE(period);
        std::vector<FrameRecord> records;
        const EncodeResult r = Encode(clip, 1, period, &records);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
        ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
        h264_test::ExpectDecodersGiveTheReconstruction(scratch_->Path(), r.stream, r.recon, kW, kH, kFrames);
        // The frame's refresh counter advances by one per frame from 0
        // after the IDR frame: P frame f refreshes the addresses f - 1
        // modulo the period. Without the refresh the P frames' own intra
        // choices do not cover those addresses.
        int covered = 0;
        for (int f = 1; f < kFrames; f++) {
            const FrameRecord &rec = records[static_cast<size_t>(f)];
            bool all = true;
            for (int m = (f - 1) % kPeriod; m < kMbs; m += kPeriod) {
                all = all && IsIntra(rec.types[static_cast<size_t>(m)]);
            }
            covered += all ? 1 : 0;
        }
        if (period == kPeriod) {
            EXPECT_EQ(covered, kFrames - 1);
        } else {
            EXPECT_LT(covered, kFrames - 1);
        }
    }
}

TEST_F(PSliceIntra, QualityZeroTriesIntra4x4InPSlicesOnlyInMostlyIntraFrames)
{
    // Moving content with a cut at frame 4: intra pays in the P frames.
    const std::vector<uint8_t> clip = dodada_fixture::MakeFilteredI420Clip(
        scratch_->Path(), "cut", "gradients=seed=7:nb_colors=4:speed=0.05",
        "drawgrid=w=44:h=30:t=3:c=white@1,rotate=a='if(lt(n,4),0.4,1.2)':fillcolor=black", kW, kH, kFrames);
    ASSERT_EQ(clip.size(), static_cast<size_t>(kW) * kH * 3 / 2 * kFrames);
    for (const uint32_t quality : {0U, 1U}) {
        SCOPED_TRACE(quality);
        std::vector<FrameRecord> records;
        const EncodeResult r = Encode(clip, quality, 0, &records);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
        ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
        h264_test::ExpectDecodersGiveTheReconstruction(scratch_->Path(), r.stream, r.recon, kW, kH, kFrames);
        int inP = 0;
        for (int f = 1; f < kFrames; f++) {
            const FrameRecord &rec = records[static_cast<size_t>(f)];
            int i4x4 = 0;
            for (int32_t t : rec.types) {
                i4x4 += t == dodada::h264::kMbI4x4 ? 1 : 0;
            }
            if (quality == 0 && rec.highIntra == 0) {
                EXPECT_EQ(i4x4, 0) << "frame " << f;
            }
            inP += i4x4;
        }
        // Level 1 tries the 4x4 candidate in these P frames and uses it.
        if (quality == 1) {
            EXPECT_GT(inP, 0);
        }
    }
}

}  // namespace
