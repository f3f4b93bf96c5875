// Pre-analysis block loop on synthetic pictures: a static scene, the first
// (intra-only) frame, the 352x288 normalisation of the motion, a 64x64
// picture's interior blocks, the long-term cost doubling and the flags.
#include "h264/encoder/pre_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dodada/vl264_encoder.h"
#include "encoder_host.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {
namespace {

// Smooth texture with some detail, moved by (dx, dy) luma pixels.
std::vector<uint8_t> Texture(int w, int h, int dx, int dy)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const double u = x - dx;
            const double v = y - dy;
            const double val = 128 + 50 * std::sin(u * 0.21) * std::cos(v * 0.17) + 25 * std::sin((u + 2 * v) * 0.09);
            p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(val));
        }
    }
    return p;
}

class PreAnalysis : public ::testing::Test {
protected:
    void Open(int w, int h)
    {
        w_ = w;
        h_ = h;
        IVL264E_INIT_PARAM init = host_.InitParam(w, h, 1);
        ASSERT_EQ(IVL264E_Create(&handle_, &init), 0U);
        IVL264E_CTRL_PARAM ctrl = h264_test::GoodCtrl(w, h);
        ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &ctrl), 0U);
        IVL264E_INARGS in{};
        IVL264E_OUTARGS out{};
        ASSERT_EQ(IVL264E_Encode(handle_, &in, &out), 0xF0104000U);  // applies the record
        ctx_ = static_cast<EncoderContext *>(handle_);
        VL264E_PreALayout(&s_, w, h, 16);
        const size_t bytes = VL264E_PreAPlaneBytes(&s_);
        planes_[0].assign(bytes, 0);
        planes_[1].assign(bytes, 0);
        const size_t origin = static_cast<size_t>(kLowresBorder) * s_.stride + kLowresBorder;
        s_.cur = planes_[0].data() + origin;
        s_.prev = planes_[1].data() + origin;
        const size_t blocks = static_cast<size_t>(s_.blocksX) * s_.blocksY;
        mvs_.assign(blocks * 2, 0);
        s_.mvs = reinterpret_cast<int16_t(*)[2]>(mvs_.data());
        costs_.assign(blocks, 0);
        s_.mbCost = costs_.data();
    }

    void TearDown() override
    {
        if (handle_ != nullptr) {
            IVL264E_Delete(handle_);
        }
    }

    void Analyse(const std::vector<uint8_t> &luma, bool intraOnly)
    {
        std::swap(s_.cur, s_.prev);
        GetLowreFrame(&ctx_->arch.kernels, luma.data(), w_, &s_);
        FrameCost(ctx_, &s_, intraOnly);
        VL264E_PreAHistory(&s_);
    }

    h264_test::EncoderHost host_;
    IVL264E_HANDLE handle_ = nullptr;
    EncoderContext *ctx_ = nullptr;
    PreAnalysisState s_{};
    std::vector<uint8_t> planes_[2];
    std::vector<int16_t> mvs_;
    std::vector<int32_t> costs_;
    int w_ = 0;
    int h_ = 0;
};

TEST_F(PreAnalysis, LowresPixelsAndBorder)
{
    Open(64, 64);
    std::vector<uint8_t> luma(64 * 64);
    for (size_t i = 0; i < luma.size(); i++) {
        luma[i] = static_cast<uint8_t>((i * 37) % 251);
    }
    std::swap(s_.cur, s_.prev);
    GetLowreFrame(&ctx_->arch.kernels, luma.data(), 64, &s_);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            const uint8_t *r0 = luma.data() + 2 * y * 64;
            const uint8_t *r1 = r0 + 64;
            const int left = (r0[2 * x] + r1[2 * x] + 1) >> 1;
            const int right = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
            ASSERT_EQ(s_.cur[y * s_.stride + x], (left + right + 1) >> 1) << x << "," << y;
        }
    }
    // Corners of the border repeat the corner pixels.
    EXPECT_EQ(s_.cur[-32 * s_.stride - 32], s_.cur[0]);
    EXPECT_EQ(s_.cur[(31 + 32) * s_.stride + 31 + 32], s_.cur[31 * s_.stride + 31]);
}

TEST_F(PreAnalysis, FirstFrameIntraOnlyThenStaticScene)
{
    Open(176, 144);
    const auto pic = Texture(176, 144, 0, 0);
    s_.motion = 0.75;  // kept by an intra-only frame
    Analyse(pic, true);
    EXPECT_EQ(s_.intraShare, 1.0);
    EXPECT_EQ(s_.motion, 0.75);
    EXPECT_GT(s_.cost, 1);
    Analyse(pic, false);
    EXPECT_EQ(s_.motion, 0.0);
    EXPECT_LE(s_.intraShare, 0.05);
    for (size_t i = 0; i < mvs_.size(); i++) {
        EXPECT_EQ(mvs_[i], 0);
    }
}

TEST_F(PreAnalysis, MotionNormalisedTo352x288)
{
    // A shift of 4 luma pixels is 2 lowres pixels, 8 quarter pels per block:
    // 2.0 at 352x288, twice that at a quarter of the area.
    const struct {
        int w;
        int h;
        double expected;
    } cases[] = {{352, 288, 2.0}, {176, 144, 4.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w);
        Open(c.w, c.h);
        Analyse(Texture(c.w, c.h, 0, 0), true);
        Analyse(Texture(c.w, c.h, 4, 0), false);
        EXPECT_NEAR(s_.motion, c.expected, 0.25 * c.expected);
        EXPECT_LE(s_.intraShare, 0.2);
        IVL264E_Delete(handle_);
        handle_ = nullptr;
    }
}

TEST_F(PreAnalysis, SmallPictureHasTwoByTwoInteriorBlocks)
{
    Open(64, 64);
    EXPECT_EQ(s_.blocksX, 4);
    EXPECT_EQ(s_.blocksY, 4);
    Analyse(Texture(64, 64, 0, 0), true);
    EXPECT_EQ(s_.intraShare, 1.0);
    // The frame cost is the intra cost of the four interior blocks.
    int64_t interior = 0;
    for (int i = 1; i < 3; i++) {
        for (int j = 1; j < 3; j++) {
            interior += costs_[static_cast<size_t>(i * 4 + j)];
        }
    }
    EXPECT_EQ(s_.cost, interior);
}

TEST_F(PreAnalysis, LongTermReferenceDoublesTheCost)
{
    Open(176, 144);
    const auto a = Texture(176, 144, 0, 0);
    const auto b = Texture(176, 144, 3, 1);
    Analyse(a, true);
    Analyse(b, false);
    const int64_t normal = s_.cost;
    // Same pair again, now as if predicting from a long-term reference.
    std::fill(mvs_.begin(), mvs_.end(), 0);
    Analyse(a, false);
    std::fill(mvs_.begin(), mvs_.end(), 0);
    s_.longTermRef = 1;
    Analyse(b, false);
    EXPECT_EQ(s_.cost, 2 * normal);
}

TEST_F(PreAnalysis, MotionAndHighIntraFlags)
{
    Open(176, 144);
    Analyse(Texture(176, 144, 0, 0), true);  // intra share 1.0
    EXPECT_EQ(s_.highIntra, 1);
    EXPECT_EQ(s_.motionFlag, 0);
    for (int i = 0; i < 3; i++) {
        Analyse(Texture(176, 144, 0, 0), true);
    }
    // Four intra-only frames: the share sum of the last four is 4 > 3.
    EXPECT_EQ(s_.motionFlag, 1);
    Analyse(Texture(176, 144, 0, 0), false);
    EXPECT_EQ(s_.highIntra, 0);
    EXPECT_EQ(s_.motionFlag, 0);  // 3 + ~0 is not above 3
}

}  // namespace
}  // namespace dodada::h264
