// Pixel read-back from the headless GPU device (Mesa's llvmpipe): pictures
// loaded into a render target (or converted there from I420 by the device's
// shader) come back through the pack-buffer pipeline one call late and
// through the direct read at once, equal to glReadPixels into client memory
// and to libyuv's conversion of the same source; the texture function's
// parameters and the resampling base's default hooks. Without an EGL
// context every test here fails: the GPU path is what is tested.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include <libyuv/convert_argb.h>

#if defined(__SANITIZE_ADDRESS__)
#define GPU_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GPU_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef GPU_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "pixel_pattern.h"
#include "trace_capture.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/process/gpu/gl_pixel_buffer.h"
#include "video_engine/process/gpu/metal_resample.h"

using namespace vme_engine;

namespace {

using vme_test::Pattern;

// A render target of the size whose texels are the picture (RGBA rows of
// width x 4 bytes, the first row at y = 0).
class Picture {
public:
    Picture(uint32_t width, uint32_t height) : width_(width), height_(height)
    {
        EXPECT_EQ(target_.Create(width, height), 0);
    }
    void Load(const std::vector<uint8_t> &rgba)
    {
        GpuScope scope;
        ASSERT_TRUE(scope.Ok());
        ASSERT_EQ(rgba.size(), static_cast<size_t>(width_) * height_ * 4);
        glBindTexture(GL_TEXTURE_2D, target_.Texture().name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // glReadPixels of the whole target into client memory.
    std::vector<uint8_t> ReadClient() const
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
        GpuScope scope;
        glBindFramebuffer(GL_FRAMEBUFFER, target_.Framebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    uint32_t Framebuffer() const { return target_.Framebuffer(); }
    size_t Bytes() const { return static_cast<size_t>(width_) * height_ * 4; }

private:
    uint32_t width_;
    uint32_t height_;
    GpuRenderTarget target_;
};

std::vector<uint8_t> Bytes(const uint8_t *pixels, size_t count)
{
    return pixels == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(pixels, pixels + count);
}

GLint BufferParameter(uint32_t buffer, GLenum name)
{
    GpuScope scope;
    GLint value = -1;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glGetBufferParameteriv(GL_PIXEL_PACK_BUFFER, name, &value);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return value;
}

// llvmpipe's JIT keeps two small blocks from a program's first draw for the
// life of the process; draws run with the leak check off on this thread.
class GpuLeakCheckOff {
public:
    GpuLeakCheckOff() {}
    ~GpuLeakCheckOff() {}

private:
#ifdef GPU_TEST_LEAK_CHECK
    __lsan::ScopedDisabler unchecked_;
#endif
};

GLenum GlError()
{
    GpuScope scope;
    return glGetError();
}

class GpuReadBackTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
        ASSERT_NE(MetalDevice::Instance().GetCommandQueue(), nullptr) << "no OpenGL ES 3 context";
        GpuScope scope;
        ASSERT_TRUE(scope.Ok());
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

}  // namespace

// Frames loaded in sequence come back one call late and in order; a restart
// with 1 empties the pipeline once, with 0 it changes nothing. No pack
// buffer stays mapped after a call, and what a call returned stays intact
// while the GPU reads the next frame.
TEST_F(GpuReadBackTest, PipelineHandsEachFrameBackOneCallLate)
{
    constexpr uint32_t kW = 64;
    constexpr uint32_t kH = 48;
    Picture picture(kW, kH);
    GLPixelBuffer reader(kW, kH);
    ASSERT_NE(reader.PackBuffer(0), 0U);
    ASSERT_NE(reader.PackBuffer(1), 0U);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        frames.push_back(Pattern(picture.Bytes(), seed));
    }

    picture.Load(frames[0]);
    EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr) << "the first call has no earlier frame";
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        picture.Load(frames[i]);
        const uint8_t *previous = reader.readPixels(picture.Framebuffer());
        ASSERT_NE(previous, nullptr);
        EXPECT_TRUE(Bytes(previous, picture.Bytes()) == frames[i - 1]) << "not the previous call's frame";
        EXPECT_EQ(BufferParameter(reader.PackBuffer(0), GL_BUFFER_MAPPED), GL_FALSE);
        EXPECT_EQ(BufferParameter(reader.PackBuffer(1), GL_BUFFER_MAPPED), GL_FALSE);
        // The GPU's next write goes to the buffer just read from; the
        // returned copy does not change with it.
        picture.Load(frames[5]);
        {
            GpuScope scope;
            glFinish();
        }
        EXPECT_TRUE(Bytes(previous, picture.Bytes()) == frames[i - 1]);
        picture.Load(frames[i]);
    }
    reader.RestartReadPipeline(0);
    picture.Load(frames[4]);
    const uint8_t *afterZero = reader.readPixels(picture.Framebuffer());
    EXPECT_TRUE(Bytes(afterZero, picture.Bytes()) == frames[3]) << "a restart with 0 dropped a frame";

    reader.RestartReadPipeline(1);
    picture.Load(frames[0]);
    EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr) << "a restart with 1 left the pipeline full";
    picture.Load(frames[1]);
    EXPECT_TRUE(Bytes(reader.readPixels(picture.Framebuffer()), picture.Bytes()) == frames[0])
        << "after a restart the frame read by the empty call comes next";
    EXPECT_EQ(GlError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The stride is width x 4 rounded up to 128 bytes and each pack buffer holds
// stride x height bytes; whatever the width (1, multiples of 32 or not) and
// height (odd ones), both reads return the tightly packed rows that
// glReadPixels puts into client memory.
TEST_F(GpuReadBackTest, SizesGiveStrideAndBuffersAndExactRows)
{
    struct Case {
        int width, height;
        size_t stride;
    };
    const Case cases[] = {
        {33, 5, 256}, {32, 4, 128}, {1, 3, 128}, {1, 1, 128}, {31, 7, 128}, {64, 9, 256}, {65, 17, 384}, {100, 1, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        GLPixelBuffer reader(c.width, c.height);
        EXPECT_EQ(reader.RowStride(), c.stride);
        EXPECT_EQ(reader.PackBufferSize(), c.stride * static_cast<size_t>(c.height));
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(reader.PackBuffer(i), 0U);
            EXPECT_EQ(BufferParameter(reader.PackBuffer(i), GL_BUFFER_SIZE),
                      static_cast<GLint>(c.stride * static_cast<size_t>(c.height)));
            EXPECT_EQ(BufferParameter(reader.PackBuffer(i), GL_BUFFER_USAGE), GL_DYNAMIC_READ);
        }
        Picture picture(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height));
        const std::vector<uint8_t> first = Pattern(picture.Bytes(), static_cast<uint32_t>(c.width * 100 + c.height));
        const std::vector<uint8_t> second = Pattern(picture.Bytes(), 7);
        picture.Load(first);
        EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr);
        const std::vector<uint8_t> client = picture.ReadClient();
        EXPECT_TRUE(client == first);
        picture.Load(second);
        EXPECT_TRUE(Bytes(reader.readPixels(picture.Framebuffer()), picture.Bytes()) == client);
        EXPECT_TRUE(Bytes(reader.readPixelsDirect(picture.Framebuffer()), picture.Bytes()) == second);
    }
    EXPECT_EQ(GlError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The direct read makes its buffer once and hands the same one back, each
// time holding the frame of that call.
TEST_F(GpuReadBackTest, DirectReadKeepsOneBufferAndReadsTheCurrentFrame)
{
    constexpr uint32_t kW = 40;
    constexpr uint32_t kH = 30;
    Picture picture(kW, kH);
    GLPixelBuffer reader(kW, kH);
    const uint8_t *buffer = nullptr;
    for (uint32_t seed = 20; seed < 24; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> frame = Pattern(picture.Bytes(), seed);
        picture.Load(frame);
        const uint8_t *pixels = reader.readPixelsDirect(picture.Framebuffer());
        ASSERT_NE(pixels, nullptr);
        if (buffer == nullptr) {
            buffer = pixels;
        }
        EXPECT_EQ(pixels, buffer) << "a new buffer for a later call";
        EXPECT_TRUE(Bytes(pixels, picture.Bytes()) == frame);
        EXPECT_TRUE(Bytes(pixels, picture.Bytes()) == picture.ReadClient());
    }
    // The direct read leaves the default framebuffer bound.
    GpuScope scope;
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// An I420 picture converted to RGBA on the GPU by the device's BT.601
// shader and read back both ways, against libyuv's I420ToABGR (RGBA bytes
// in memory) of the same planes. The shader computes in floating point and
// libyuv in fixed point with 6-bit coefficients, so the two differ by
// rounding: measured on llvmpipe, at most 3 steps and 56 dB PSNR; asserted
// with one step and 6 dB of margin.
TEST_F(GpuReadBackTest, ReadBackOfTheGpuConversionMatchesLibyuv)
{
    constexpr int kW = 48;
    constexpr int kH = 32;
    const std::vector<uint8_t> i420 = Pattern(vme_test::I420Size(kW, kH), 31);
    const uint8_t *y = i420.data();
    const uint8_t *u = y + kW * kH;
    const uint8_t *v = u + (kW / 2) * (kH / 2);
    std::vector<uint8_t> reference(static_cast<size_t>(kW) * kH * 4);
    ASSERT_EQ(libyuv::I420ToABGR(y, kW, u, kW / 2, v, kW / 2, reference.data(), kW * 4, kW, kH), 0);

    // The conversion pass: one textured quad with the I420 planes on units
    // 0 to 2.
    class Convert : public MetalResample {
    public:
        Convert() : MetalResample(0, kW, kH) { fragmentFunctionName_ = "yuvI420ConversionFragment"; }
        int32_t Draw(const GpuTexture *const *planes, GpuRenderTarget &target)
        {
            if (CreatePipelineState() != 0 || CreateVertexCoordBuffer() != 0 || CreateTextureCoordBuffer() != 0) {
                return -1;
            }
            return DrawQuad(planes, 3, target);
        }
    };
    std::unique_ptr<GpuTextureCache> cache(GpuTextureCache::Create());
    ASSERT_NE(cache, nullptr);
    CpuPixelBuffer source;
    source.planeCount = 3;
    source.width = kW;
    source.height = kH;
    source.format = kPixelFormatI420;
    const uint8_t *planeData[3] = {y, u, v};
    for (uint32_t p = 0; p < 3; ++p) {
        source.planes[p] = const_cast<uint8_t *>(planeData[p]);
        source.strides[p] = p == 0 ? kW : kW / 2;
        source.planeWidths[p] = source.strides[p];
        source.planeHeights[p] = p == 0 ? kH : kH / 2;
    }
    GpuTexture *textures[3] = {nullptr, nullptr, nullptr};
    for (uint32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(cache->CreateTextureFromImage(source, p, kGpuTextureR8, source.planeWidths[p],
                                                source.planeHeights[p], &textures[p]),
                  0);
    }
    GpuRenderTarget target;
    ASSERT_EQ(target.Create(kW, kH), 0);
    GLPixelBuffer reader(kW, kH);
    {
        GpuLeakCheckOff unchecked;
        Convert pass;
        GpuScope scope;
        ASSERT_EQ(pass.Draw(textures, target), 0);
        glFinish();
    }
    EXPECT_EQ(reader.readPixels(target.Framebuffer()), nullptr);
    const std::vector<uint8_t> viaPack = Bytes(reader.readPixels(target.Framebuffer()), reference.size());
    const std::vector<uint8_t> direct = Bytes(reader.readPixelsDirect(target.Framebuffer()), reference.size());
    ASSERT_EQ(viaPack.size(), reference.size());
    EXPECT_TRUE(viaPack == direct);
    // The device's vertex stage turns y over, so the first row read back is
    // the picture's first row.
    int largest = 0;
    double squares = 0;
    size_t count = 0;
    const size_t row = static_cast<size_t>(kW) * 4;
    for (int r = 0; r < kH; ++r) {
        for (size_t x = 0; x < row; ++x) {
            const int got = direct[static_cast<size_t>(r) * row + x];
            const int want = reference[static_cast<size_t>(r) * row + x];
            largest = std::max(largest, std::abs(got - want));
            squares += static_cast<double>(got - want) * (got - want);
            ++count;
        }
    }
    const double psnr = squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(count)));
    RecordProperty("largest_difference", largest);
    std::printf("largest difference %d, PSNR %.2f dB\n", largest, psnr);
    EXPECT_LE(largest, 4) << "PSNR " << psnr;
    EXPECT_GE(psnr, 50.0);
    for (GpuTexture *texture : textures) {
        cache->ReleaseTexture(texture);
    }
    cache->Flush();
}

TEST_F(GpuReadBackTest, TextureFunctionMakesAClampedLinearTexture)
{
    const uint32_t name = CreateGpuTexture2D();
    ASSERT_NE(name, 0U);
    GpuScope scope;
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, name);
    const std::pair<GLenum, GLint> expected[] = {
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    };
    for (const auto &[parameter, value] : expected) {
        GLint got = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &got);
        EXPECT_EQ(got, value) << std::hex << parameter;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "the texture was left bound";
    GLuint texture = name;
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The resampling base answers 0 from its hooks and makes no output frame;
// destroying it deletes the GL objects its MetalBase made.
TEST_F(GpuReadBackTest, ResampleBaseDefaultsAndReleasesItsGlObjects)
{
    class Exposed : public MetalResample {
    public:
        Exposed() : MetalResample(90, 320, 240) {}
        uint32_t VertexBuffer() const { return vertexBuffer_; }
        uint32_t TextureBuffer() const { return textureBuffer_; }
        uint32_t Pipeline() const { return pipeline_; }
    };
    uint32_t vertexBuffer = 0;
    uint32_t textureBuffer = 0;
    uint32_t pipeline = 0;
    {
        GpuLeakCheckOff unchecked;
        auto pass = std::make_unique<Exposed>();
        EXPECT_EQ(pass->GetRotation(), 90);
        EXPECT_EQ(pass->GetOutputWidth(), 320.0);
        EXPECT_EQ(pass->GetOutputHeight(), 240.0);
        EXPECT_EQ(pass->OutputFrame(), nullptr);
        PixelBufferFrame frame;
        GpuRenderTarget target;
        MetalBase &base = *pass;
        EXPECT_EQ(base.Prepare(), 0);
        EXPECT_EQ(base.Process(frame, target), 0);
        base.Reset();
        EXPECT_EQ(pass->Resample(frame), 0);
        EXPECT_EQ(pass->OutputFrame(), nullptr) << "a default hook made an output frame";
        EXPECT_FALSE(pass->HasPipeline()) << "the default set-up built a pipeline";

        ASSERT_EQ(pass->CreateVertexCoordBuffer(), 0);
        ASSERT_EQ(pass->CreateTextureCoordBuffer(), 0);
        ASSERT_EQ(pass->CreatePipelineState(), 0);
        vertexBuffer = pass->VertexBuffer();
        textureBuffer = pass->TextureBuffer();
        pipeline = pass->Pipeline();
        GpuScope scope;
        ASSERT_EQ(glIsBuffer(vertexBuffer), GL_TRUE);
        ASSERT_EQ(glIsBuffer(textureBuffer), GL_TRUE);
        ASSERT_EQ(glIsProgram(pipeline), GL_TRUE);
    }
    GpuScope scope;
    EXPECT_EQ(glIsBuffer(vertexBuffer), GL_FALSE);
    EXPECT_EQ(glIsBuffer(textureBuffer), GL_FALSE);
    EXPECT_EQ(glIsProgram(pipeline), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both reads write their trace lines (module 7, warning) in order, under
// the reads' function names.
TEST_F(GpuReadBackTest, ReadsTraceTheirSteps)
{
    Picture picture(8, 8);
    picture.Load(Pattern(picture.Bytes(), 3));
    GLPixelBuffer reader(8, 8);
    vme_test::TraceCapture capture(4);
    ASSERT_NE(reader.readPixelsDirect(picture.Framebuffer()), nullptr);
    EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr);
    ASSERT_NE(reader.readPixels(picture.Framebuffer()), nullptr);
    const std::vector<std::string> expected = {
        "readPixelsDirect [GLProcess]readPixels enter", "readPixelsDirect [GLProcess]glReadPixels before",
        "readPixelsDirect [GLProcess]glReadPixels done", "readPixelsDirect [GLProcess]readPixels leave",
        "readPixels [GLProcess]readPixels enter",        "readPixels [GLProcess]readPixels before",
        "readPixels [GLProcess]readPixels done",         "readPixels [GLProcess]readPixels enter",
        "readPixels [GLProcess]readPixels before",       "readPixels [GLProcess]readPixels done",
        "readPixels [GLProcess]readPixels leave",
    };
    ASSERT_TRUE(capture.Flush());
    const std::vector<vme_test::CapturedLine> lines = capture.Matching("[GLProcess]");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_EQ(lines[i].kind, 7);
        EXPECT_EQ(lines[i].level, 1);
        const size_t space = expected[i].find(' ');
        EXPECT_NE(lines[i].text.find(expected[i].substr(0, space)), std::string::npos);
        EXPECT_NE(lines[i].text.find(expected[i].substr(space + 1) + "\n"), std::string::npos);
    }
}

// A reader of no area reads nothing; a size without pack buffers leaves the
// pipeline returning null.
TEST_F(GpuReadBackTest, EmptySizesReadNothing)
{
    Picture picture(4, 4);
    for (const auto &[w, h] : {std::pair<int, int>{0, 4}, {4, 0}, {-1, 4}, {0, 0}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        GLPixelBuffer reader(w, h);
        EXPECT_EQ(reader.PackBuffer(0), 0U);
        EXPECT_EQ(reader.readPixelsDirect(picture.Framebuffer()), nullptr);
        EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr);
        EXPECT_EQ(reader.readPixels(picture.Framebuffer()), nullptr);
    }
    EXPECT_EQ(GlError(), static_cast<GLenum>(GL_NO_ERROR));
}
