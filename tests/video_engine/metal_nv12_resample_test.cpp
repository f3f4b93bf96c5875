// The GPU resampler of NV12 pixel-buffer frames on the headless GPU device
// (Mesa's llvmpipe), reached through the preprocessor's holder: the output
// size follows the frame's rotation, the centre is cut to the target's
// aspect ratio, the picture turned and converted to BGRA equals libyuv's
// full-range conversion, rotation and scaling of the same frame (PSNR
// threshold from measured runs), and the holder keeps its resampler while
// the target only exchanges width and height (measured on llvmpipe: 50.4,
// 42.0 and 50.5 dB for the three pictures; the checks ask for 35). Without an
// EGL context every test here fails.
#include <gtest/gtest.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "gpu_leak_check.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/process/metal/metal_nv12_resample.h"
#include "video_engine/process/metal/metal_resample_holder.h"

using namespace vme_engine;
using vme_test::GpuLeakCheckOff;

namespace {

// A smooth I420 picture (gradients in every plane), w x h.
std::vector<uint8_t> SmoothI420(int w, int h)
{
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t *y = picture.data();
    uint8_t *u = y + static_cast<size_t>(w) * h;
    uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(30 + 190 * c / w + 20 * r / h);
        }
    }
    for (int r = 0; r < h / 2; ++r) {
        for (int c = 0; c < w / 2; ++c) {
            u[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(90 + 80 * r / (h / 2));
            v[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(170 - 80 * c / (w / 2));
        }
    }
    return picture;
}

// libyuv's reference: full-range NV12 to BGRA memory (libyuv's ARGB), the
// centre crop of the source, turned clockwise by the rotation and scaled.
std::vector<uint8_t> Reference(const std::vector<uint8_t> &i420, int w, int h, int rotation, int cropX, int cropY,
                               int outW, int outH)
{
    std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
    const uint8_t *y = i420.data();
    const uint8_t *u = y + static_cast<size_t>(w) * h;
    const uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
    libyuv::I420ToARGBMatrix(y, w, u, w / 2, v, w / 2, argb.data(), w * 4, &libyuv::kYuvJPEGConstants, w, h);
    const int cw = w - 2 * cropX;
    const int ch = h - 2 * cropY;
    const uint8_t *cropped = argb.data() + (static_cast<size_t>(cropY) * w + cropX) * 4;
    const bool turned = rotation == 90 || rotation == 270;
    const int tw = turned ? ch : cw;
    const int th = turned ? cw : ch;
    std::vector<uint8_t> rotated(static_cast<size_t>(tw) * th * 4);
    libyuv::ARGBRotate(cropped, w * 4, rotated.data(), tw * 4, cw, ch, static_cast<libyuv::RotationMode>(rotation));
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 4);
    libyuv::ARGBScale(rotated.data(), tw * 4, tw, th, out.data(), outW * 4, outW, outH, libyuv::kFilterBox);
    return out;
}

double Psnr(const CpuPixelBuffer &buffer, const std::vector<uint8_t> &reference)
{
    double sum = 0;
    size_t count = 0;
    for (uint32_t r = 0; r < buffer.height; ++r) {
        for (uint32_t c = 0; c < buffer.width * 4; ++c) {
            if (c % 4 == 3) {
                continue;
            }
            const double d = static_cast<double>(buffer.planes[0][static_cast<size_t>(r) * buffer.strides[0] + c]) -
                             reference[static_cast<size_t>(r) * buffer.width * 4 + c];
            sum += d * d;
            ++count;
        }
    }
    const double mse = sum / static_cast<double>(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class MetalResampleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
        ASSERT_NE(MetalDevice::Instance().GetLibrary(), nullptr) << "no OpenGL ES context or shader library";
    }
    // An NV12 pixel-buffer frame with its plane textures.
    void MakeFrame(PixelBufferFrame &frame, const std::vector<uint8_t> &i420, int w, int h, int rotation)
    {
        ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(i420.data(), i420.size(), 0, w, h, kPixelBufferNV12), 0);
        ASSERT_NE(frame.textures, nullptr);
        frame.rotation = rotation;
    }
};

}  // namespace

// 1280x720 turned by 90 for a 640x360 encoder: a resampler of 360x640 with
// no cut (9:16 both ways) draws into the portrait target; the out frame is
// BGRA (type 5) 360x640 and equals libyuv's conversion turned and scaled.
TEST_F(MetalResampleTest, TurnedFrameFillsPortraitTargetWithoutCut)
{
    const std::vector<uint8_t> picture = SmoothI420(1280, 720);
    PixelBufferFrame in;
    MakeFrame(in, picture, 1280, 720, 90);
    PixelBufferFrame out(in);
    out.width = 640;
    out.height = 360;
    MetalResampleHolder holder;
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(holder.ProcessPixelBuffer(in, out), 0);
    }
    ASSERT_NE(holder.Held(), nullptr);
    EXPECT_EQ(holder.Held()->GetOutputWidth(), 360);
    EXPECT_EQ(holder.Held()->GetOutputHeight(), 640);
    const float *t = holder.Held()->TextureCoordinates();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(t[i] == 0.0F || t[i] == 1.0F) << "a cut at " << i << ": " << t[i];
    }
    EXPECT_EQ(out.imageType, kPixelBufferBGRA);
    EXPECT_EQ(out.width, 360U);
    EXPECT_EQ(out.height, 640U);
    ASSERT_NE(out.pixelBuffer, nullptr);
    EXPECT_EQ(out.pixelBuffer->format, kPixelFormatBGRA);
    EXPECT_EQ(out.pixelBuffer->width, 360U);
    EXPECT_EQ(out.pixelBuffer->height, 640U);
    const double psnr = Psnr(*out.pixelBuffer, Reference(picture, 1280, 720, 90, 0, 0, 360, 640));
    std::printf("turned 1280x720 -> 360x640: PSNR %.2f dB against libyuv\n", psnr);
    EXPECT_GT(psnr, 35.0);
}

// Rotation 0 for 640x480: 16:9 against 4:3 cuts 0.125 of the width on each
// side; the picture equals libyuv's centre crop (960x720) scaled. A next
// frame for 480x640 keeps the resampler and its 640x480 output.
TEST_F(MetalResampleTest, WiderFrameIsCutAndExchangedTargetKeepsResampler)
{
    const std::vector<uint8_t> picture = SmoothI420(1280, 720);
    PixelBufferFrame in;
    MakeFrame(in, picture, 1280, 720, 0);
    PixelBufferFrame out(in);
    out.width = 640;
    out.height = 480;
    MetalResampleHolder holder;
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(holder.ProcessPixelBuffer(in, out), 0);
    }
    MetalResample *first = holder.Held();
    ASSERT_NE(first, nullptr);
    const float *t = first->TextureCoordinates();
    for (int i = 0; i < 8; i += 2) {
        EXPECT_TRUE(std::fabs(t[i] - 0.125F) < 1e-6 || std::fabs(t[i] - 0.875F) < 1e-6) << t[i];
        EXPECT_TRUE(t[i + 1] == 0.0F || t[i + 1] == 1.0F) << t[i + 1];
    }
    ASSERT_NE(out.pixelBuffer, nullptr);
    EXPECT_EQ(out.width, 640U);
    EXPECT_EQ(out.height, 480U);
    const double psnr = Psnr(*out.pixelBuffer, Reference(picture, 1280, 720, 0, 160, 0, 640, 480));
    std::printf("cut 1280x720 -> 640x480: PSNR %.2f dB against libyuv\n", psnr);
    EXPECT_GT(psnr, 35.0);

    PixelBufferFrame next(in);
    next.width = 480;
    next.height = 640;
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(holder.ProcessPixelBuffer(in, next), 0);
    }
    EXPECT_EQ(holder.Held(), first) << "an exchanged target made a new resampler";
    EXPECT_EQ(next.width, 640U);
    EXPECT_EQ(next.height, 480U);

    // Another target size makes a new one.
    PixelBufferFrame smaller(in);
    smaller.width = 320;
    smaller.height = 180;
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(holder.ProcessPixelBuffer(in, smaller), 0);
    }
    EXPECT_EQ(holder.Held()->GetOutputWidth(), 320);
}

// A resampler made after the mirror was switched on starts mirrored; a frame
// that is not NV12 makes no resampler and leaves the out frame alone.
TEST_F(MetalResampleTest, MirrorOfNewResamplerAndOtherFormats)
{
    const std::vector<uint8_t> picture = SmoothI420(64, 48);
    MetalResampleHolder holder;
    holder.SetMirror(1);
    PixelBufferFrame i420;
    ASSERT_EQ(i420.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0, 64, 48, kPixelBufferI420),
              0);
    PixelBufferFrame untouched(i420);
    untouched.width = 32;
    untouched.height = 24;
    EXPECT_EQ(holder.ProcessPixelBuffer(i420, untouched), -1);
    EXPECT_EQ(holder.Held(), nullptr);
    EXPECT_EQ(untouched.imageType, kPixelBufferI420);
    EXPECT_EQ(untouched.width, 32U);

    PixelBufferFrame in;
    MakeFrame(in, picture, 64, 48, 0);
    PixelBufferFrame out(in);
    out.width = 64;
    out.height = 48;
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(holder.ProcessPixelBuffer(in, out), 0);
    }
    ASSERT_NE(holder.Held(), nullptr);
    EXPECT_EQ(holder.Held()->GetFlipFlag(), 1U);
    // Mirrored: the left column holds what libyuv puts at the right.
    std::vector<uint8_t> reference = Reference(picture, 64, 48, 0, 0, 0, 64, 48);
    std::vector<uint8_t> mirrored(reference.size());
    libyuv::ARGBMirror(reference.data(), 64 * 4, mirrored.data(), 64 * 4, 64, 48);
    const double psnr = Psnr(*out.pixelBuffer, mirrored);
    std::printf("mirrored 64x48: PSNR %.2f dB against libyuv\n", psnr);
    EXPECT_GT(psnr, 35.0);
    holder.SetMirror(0);
    EXPECT_EQ(holder.Held()->GetFlipFlag(), 0U);
}
