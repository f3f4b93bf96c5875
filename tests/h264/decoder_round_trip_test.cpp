// The own encoder's streams (loop filter on) through the own decoder at
// 640x360, in CAVLC and in CABAC: long-term references marked and used, three
// temporal layers with prefix units, four slices, the high profile with the
// 8x8 transform. Every picture must equal the encoder's reconstruction and
// libavcodec's decoding.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "decoder_stream_check.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_kernels.h"
#include "h264_encode.h"
#include "scratch_dir.h"

namespace {

using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

// 360 is not a multiple of 16, so the pictures are coded 368 lines high and cropped. The frame
// count must stay above 6, because the long-term setup acts on frames 2 and 6.
constexpr int kW = 640;
constexpr int kH = 360;
constexpr int kFrames = 8;

// The setup function changes the defaults that the test body has already filled in. The map is
// passed along so that a setup can record what the encoder reports for a frame; setups without
// long-term references leave it empty.
struct RoundTripCase {
    const char *name;
    void (*setup)(EncodeOptions *o, std::map<int, int> *reported);
    // GoogleTest finds this function by argument-dependent lookup and prints the case name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }
};

void LongTerm(EncodeOptions *o, std::map<int, int> *reported)
{
    o->longTermRefs = 2;
    o->longTermInterval = 2;
    // Both hooks capture the map's pointer, not the map, so the map must outlive the encoding; it
    // is a local of the test body.
    o->beforeFrame = [reported](int frame, IVL264E_INARGS *in) {
        // Written for each frame, so the mark requested for frame 2 is cleared again at frame 3.
        in->bCurFrmMarkLTR = frame == 2 ? 1U : 0U;
        if (frame == 6) {
            in->bRefBaseLTRF = 1;
            // The index comes from what afterFrame stored for frame 2. If nothing was reported, -1
            // is passed, and the test body's check on frame 2 then fails.
            in->iLTRFIdxArray[0] = reported->count(2) != 0 ? (*reported)[2] : -1;
        }
    };
    o->afterFrame = [reported](int frame, IVL264E_HANDLE, const IVL264E_OUTARGS &out) {
        if (out.bIsMarkLTR != 0) {
            (*reported)[frame] = out.iLongTermIdx;
        }
    };
}

void TemporalLayers(EncodeOptions *o, std::map<int, int> *)
{
    o->shortTermRefs = 2;
    o->ctrl.svc_extension_flag = 1;
    o->ctrl.temporallayer_num = 3;
    o->ctrl.iSmallPFrame_num = 1;
}

void FourSlices(EncodeOptions *o, std::map<int, int> *)
{
    // The test body reads this value back to decide the expected slice count: 4 * 8 = 32 instead
    // of 8.
    o->threads = 4;
}

void High8x8(EncodeOptions *o, std::map<int, int> *)
{
    // 100 is the high profile, which the 8x8 transform requires.
    o->ctrl.eProfile = 100;
    o->ctrl.bDct8x8 = 1;
}

// CABAC slices: the main profile, or the high one with the 8x8 transform.
void CabacMain(EncodeOptions *o, std::map<int, int> *)
{
    // The baseline profile set by default has no CABAC, so the profile must be raised to 77
    // together with the flag.
    o->ctrl.eProfile = 77;
    o->ctrl.bCabac = 1;
}

void CabacMainFourSlices(EncodeOptions *o, std::map<int, int> *reported)
{
    CabacMain(o, reported);
    FourSlices(o, reported);
}

void CabacHigh8x8LongTerm(EncodeOptions *o, std::map<int, int> *reported)
{
    // CABAC is switched on directly here because calling CabacMain after High8x8 would set the
    // profile back to 77, which does not allow the 8x8 transform.
    High8x8(o, reported);
    o->ctrl.bCabac = 1;
    LongTerm(o, reported);
}

void CabacTemporalLayers(EncodeOptions *o, std::map<int, int> *reported)
{
    CabacMain(o, reported);
    TemporalLayers(o, reported);
}

class DecoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    // The source clip is made once and shared by all cases, which only read it. The scratch
    // directory has to exist first, since the clip is produced inside it.
    static void SetUpTestSuite()
    {
        scratch_ = new dodada_scratch::ScratchDir("h264dec_roundtrip");
        clip_ = new std::vector<uint8_t>(dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", kW, kH, kFrames));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        clip_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }
    static inline dodada_scratch::ScratchDir *scratch_ = nullptr;
    static inline std::vector<uint8_t> *clip_ = nullptr;
};

TEST_P(DecoderRoundTrip, PicturesEqualReconstructionAndReferenceDecoder)
{
    // Stops the case if the clip is short or empty: 640 * 360 * 3 / 2 * 8 = 2764800 bytes are
    // needed.
    ASSERT_EQ(clip_->size(), static_cast<size_t>(kW) * kH * 3 / 2 * kFrames);
    EncodeOptions o;
    o.width = kW;
    o.height = kH;
    o.ctrl = h264_tool::DefaultCtrl(kW, kH, 66, 30);
    o.ctrl.iKeyInterval = 0;
    o.ctrl.bCabac = 0;
    std::map<int, int> reported;
    // Runs after the defaults, so the values a case sets replace them; in the other order they
    // would be lost.
    GetParam().setup(&o, &reported);
    const EncodeResult r = h264_tool::EncodeClip(*clip_, o);
    ASSERT_EQ(r.createCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(r.controlCode, 0U) << (r.errors.empty() ? "" : r.errors.front());
    // Comparing whole vectors checks both that eight frames were coded and that each returned 0.
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    const std::string name = GetParam().name;
    int slices = 0;
    int prefixes = 0;
    for (const h264_tool::UnitRecord &u : r.units) {
        // Types 1 and 5 are slices of non-IDR and IDR pictures; type 14 is the prefix unit.
        slices += (u.type == 1 || u.type == 5) ? 1 : 0;
        prefixes += u.type == 14 ? 1 : 0;
    }
    EXPECT_EQ(slices, (o.threads == 4 ? 4 : 1) * kFrames);
    // The case name steers this check and the next one. A new temporal-layer or long-term case
    // must contain the same words in its name, or it is held to the wrong prefix count or skips
    // the marking check.
    EXPECT_EQ(prefixes, name.find("temporal_layers") != std::string::npos ? kFrames : 0);
    if (name.find("long_term") != std::string::npos) {
        ASSERT_EQ(reported.count(2), 1U);  // frame 2 marked, then requested by frame 6
    }
    const dodada_fixture::DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(scratch_->Path(), r.stream, kW, kH);
    ASSERT_TRUE(av.ok) << av.error;
    ASSERT_EQ(av.frames, kFrames);
    // The encoder's reconstruction is compared with libavcodec first, which tells an encoder
    // mismatch apart from a fault in the decoder under test.
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, r.recon, kW, kH), -1);
    // The first pass keeps the kernels chosen when the decoder was created, the second swaps in
    // the portable ones. Each pass uses a new host, so no pictures or parameter sets carry over.
    for (int vector = 1; vector >= 0; --vector) {
        SCOPED_TRACE(vector != 0 ? "vector kernels" : "portable kernels");
        h264_test::DecoderHost host;
        ASSERT_EQ(host.createCode, 0u);
        if (vector == 0) {
            // The kernel table has to be replaced before the first unit is fed, so that the whole
            // stream is decoded with the portable versions.
            dodada::h264dec::init_arch(&static_cast<dodada::h264dec::dec_obj *>(host.handle)->kernels, 0);
        }
        std::vector<uint8_t> ours;
        const int pictures = h264_test::FeedStream(host, r.stream, kW, kH, &ours, [](const IVL264D_OUTARGS &, int) {});
        ASSERT_EQ(pictures, kFrames);
        const dodada::h264dec::PicParamSet *pps = static_cast<dodada::h264dec::dec_obj *>(host.handle)->activePps;
        ASSERT_NE(pps, nullptr);
        // Confirms that the stream really used the entropy coding the case asked for; matching
        // pictures alone would not show it.
        EXPECT_EQ(pps->entropy_coding_mode_flag, o.ctrl.bCabac != 0 ? 1 : 0);
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, r.recon, kW, kH), -1);
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, av.i420, kW, kH), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(OwnEncoder, DecoderRoundTrip,
                         ::testing::Values(RoundTripCase{"long_term", &LongTerm},
                                           RoundTripCase{"temporal_layers", &TemporalLayers},
                                           RoundTripCase{"four_slices", &FourSlices},
                                           RoundTripCase{"high_8x8", &High8x8},
                                           RoundTripCase{"cabac_main_four_slices", &CabacMainFourSlices},
                                           RoundTripCase{"cabac_high_8x8_long_term", &CabacHigh8x8LongTerm},
                                           RoundTripCase{"cabac_temporal_layers", &CabacTemporalLayers}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

}  // namespace
