// The GPU device on headless EGL (Mesa's llvmpipe): the context, the shader
// library, render passes drawing textures read back against libyuv's CPU
// rotations and mirrors, the texture cache's reuse, and pixel-buffer frames
// round-tripped through their textures. Without an EGL context every test
// here fails: the GPU path is part of what is tested.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include "common/mesa_driver_pin.h"
#include "gpu_leak_check.h"
#include "pixel_pattern.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_base.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"

using namespace vme_engine;

namespace {

using vme_test::I420Size;
using vme_test::Pattern;

// The format value doubles as bytes per texel: a 32x24 RG8 texture gives 32 * 24 * 2 = 1536 bytes,
// and the RGBA targets give four per pixel. A failed read is recorded as a test failure, but the
// buffer is still returned, so the caller's comparison runs as well.
std::vector<uint8_t> ReadTexels(const GpuTexture &texture)
{
    std::vector<uint8_t> texels(static_cast<size_t>(texture.width) * texture.height * texture.format);
    EXPECT_EQ(GpuReadTexture(texture, texels.data(), static_cast<size_t>(texture.width) * texture.format,
                             texels.size()),
              0);
    return texels;
}

// The rows of a plane without their padding.
std::vector<uint8_t> PlaneRows(const CpuPixelBuffer &buffer, uint32_t plane, uint32_t rowBytes)
{
    std::vector<uint8_t> rows;
    for (uint32_t r = 0; r < buffer.planeHeights[plane]; ++r) {
        // Rows start a stride apart, which may be more than rowBytes, so they are copied one at a
        // time. The cast widens the row index before the multiplication.
        const uint8_t *row = buffer.planes[plane] + static_cast<size_t>(r) * buffer.strides[plane];
        rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
}

// Draws a frame's first texture (a luma plane) with the pass's rotation and
// mirror.
class LumaPass : public MetalBase {
public:
    LumaPass(int32_t rotation, double width, double height) : MetalBase(rotation, width, height) {}
    int32_t Prepare() override { return CreatePipelineState(); }
    int32_t Process(PixelBufferFrame &frame, GpuRenderTarget &target) override
    {
        // A frame without a first texture ends here with -1, before any coordinates are built.
        if (frame.textures == nullptr || frame.textures->At(0) == nullptr) {
            return -1;
        }
        // Coordinates are built at the first draw after a change, not in Prepare, so rotation and
        // mirror can be set up to that draw. The rotation's coordinates are loaded before
        // UpdateCoordinates adjusts them, and the two buffers are made last. A failure on the way
        // returns -1 with nothing drawn.
        if (TakeChanged()) {
            if (!LoadRotationCoordinates(rotation_)) {
                return -1;
            }
            UpdateCoordinates();
            if (CreateVertexCoordBuffer() != 0 || CreateTextureCoordBuffer() != 0) {
                return -1;
            }
        }
        const GpuTexture *luma = frame.textures->At(0);
        // DrawQuad takes an array of textures with its length; the address of the one pointer
        // serves as an array of one.
        return DrawQuad(&luma, 1, target);
    }
    void Reset() override {}
};

// Mesa's llvmpipe keeps two 56-byte blocks that its JIT-compiled code makes
// at a program's first draw and never frees (a plain EGL program drawing one
// quad shows the same). Draws are finished here with the leak check off on
// this thread; every other allocation of the tests stays checked.
int32_t DrawFinished(MetalBase &pass, PixelBufferFrame &frame, GpuRenderTarget &target)
{
    // Declared before the scope so that it is destroyed after it: letting the context go also
    // happens with the check off.
    vme_test::GpuLeakCheckOff unchecked;
    GpuScope scope;
    const int32_t result = pass.Process(frame, target);
    // Waits for the queued draw while the check is still off and the context is still current.
    // Without it the work, and the allocations it makes, could fall after this function returns.
    glFinish();
    return result;
}

class GpuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // device and library without checking them again. These calls also mean that the device is
        // already built when a body starts.
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
        ASSERT_NE(MetalDevice::Instance().GetCommandQueue(), nullptr) << "no OpenGL ES 3 context";
        ASSERT_NE(MetalDevice::Instance().GetLibrary(), nullptr) << "the built-in shaders did not compile";
    }
};

}  // namespace

TEST_F(GpuTest, DeviceMakesItsContextCurrentForOneScopeAtATime)
{
    MetalDevice &device = MetalDevice::Instance();
    GpuLibrary *library = device.GetLibrary();
    EXPECT_NE(library->Function("oneInputVertex"), 0U);
    EXPECT_TRUE(library->IsVertexFunction("oneInputVertex"));
    EXPECT_NE(library->Function("passthroughFragment"), 0U);
    EXPECT_FALSE(library->IsVertexFunction("passthroughFragment"));
    // Zero is the answer for an unknown name, which is why the known functions are compared with 0
    // above.
    EXPECT_EQ(library->Function("noSuchFunction"), 0U);
    // Getting the device and looking up functions must leave no context current on this thread;
    // only a live GpuScope does that.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    {
        GpuScope scope;
        ASSERT_TRUE(scope.Ok());
        EXPECT_EQ(eglGetCurrentContext(), device.GetDevice()->context);
        const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        // rfind with start position 0 can match at index 0 alone, so this is a prefix test that
        // accepts any 3.x version.
        EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0U) << version;
        {
            // The inner scope ends while the outer one is alive. If its end released the context
            // outright, the check after this block would find none and later GL calls of the outer
            // scope would have no context.
            GpuScope nested;
            EXPECT_TRUE(nested.Ok());
        }
        EXPECT_EQ(eglGetCurrentContext(), device.GetDevice()->context) << "a nested scope let the context go";
    }
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // Threads take the context in turn.
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // Each thread writes just its own element, so results needs no lock, and it is read after
        // the joins. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&results, t] {
            int ok = 0;
            for (int i = 0; i < 20; ++i) {
                // The target is declared before the scope and so destroyed after it, with this
                // scope's hold on the context already gone. Its clean-up therefore runs outside
                // the scope, while other threads compete for the context.
                GpuRenderTarget target;
                GpuScope scope;
                // The conditional covers the whole && chain, so a round counts 1 when the scope,
                // the current context and the target all succeed. Twenty good rounds give the 20
                // expected from each of the four threads.
                ok += scope.Ok() && eglGetCurrentContext() != EGL_NO_CONTEXT && target.Create(4, 4) == 0 ? 1 : 0;
            }
            results[t] = ok;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results, std::vector<int>(4, 20));
}

TEST_F(GpuTest, FlagsDecideTheCaptureFlow)
{
    MetalDevice &device = MetalDevice::Instance();
    // These are the values of a device nobody has changed. The instance is shared by the whole
    // process, so the check holds only if tests that set flags put them back.
    EXPECT_EQ(device.GetTuningValue(), 40U);
    EXPECT_EQ(device.GetOptimalFlowEnable(), 1U);
    EXPECT_EQ(device.GetHookFlag(), 0U);
    EXPECT_EQ(device.GetRenderHookFlag(), 0U);
    struct Case {
        uint32_t tuning, optimal, hook, renderHook;
        bool gpuFlow;
    };
    // The setters keep the lowest bit of the three flags: optimal 2 reads back as 0 and rules the
    // GPU flow out, while hook 2 reads back as 0 and allows it. Tuning is kept whole, with 41
    // ruling the flow out and 40 and 42 allowing it. The render hook changes nothing in the
    // answer.
    const Case cases[] = {
        {40, 1, 0, 0, true}, {41, 1, 0, 0, false}, {42, 1, 0, 0, true}, {40, 0, 0, 0, false},
        {40, 2, 0, 0, false}, {40, 1, 1, 0, false}, {40, 1, 2, 0, true}, {40, 1, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tuning << " " << c.optimal << " " << c.hook << " " << c.renderHook);
        device.SetTuningValue(c.tuning);
        device.SetOptimalFlowEnable(c.optimal);
        device.SetHookFlag(c.hook);
        device.SetRenderHookFlag(c.renderHook);
        EXPECT_EQ(device.GetOptimalFlowEnable(), c.optimal & 1U);
        EXPECT_EQ(device.GetHookFlag(), c.hook & 1U);
        EXPECT_EQ(device.GetRenderHookFlag(), c.renderHook & 1U);
        EXPECT_EQ(device.CaptureUsesGpuFlow(), c.gpuFlow);
    }
    // Puts the defaults back for later tests on the same instance. The checks above are non-fatal,
    // so these lines run even after a mismatch.
    device.SetTuningValue(40);
    device.SetOptimalFlowEnable(1);
    device.SetHookFlag(0);
    device.SetRenderHookFlag(0);
}

// A flag that rules the GPU flow out answers without building the device
// (loading the GL driver and compiling the shaders costs a capture's first
// frame a good part of a second of CPU); with the flags allowing it the
// answer builds the device.
TEST_F(GpuTest, CaptureFlowAnswerBuildsTheDeviceOnlyWhenTheFlagsAllowIt)
{
    MetalDevice &device = MetalDevice::Instance();
    struct Case {
        uint32_t tuning, optimal, hook;
    };
    // Each row has exactly one value that rules the flow out, the others being the defaults, so
    // each is shown to be enough by itself.
    const Case ruledOut[] = {{41, 1, 0}, {40, 0, 0}, {40, 1, 1}};
    for (const Case &c : ruledOut) {
        SCOPED_TRACE(testing::Message() << c.tuning << " " << c.optimal << " " << c.hook);
        // SetUp has already built the device, so Built() would be true whatever the answer did.
        // Releasing it first makes the check below tell whether CaptureUsesGpuFlow built it.
        device.Release();
        device.SetTuningValue(c.tuning);
        device.SetOptimalFlowEnable(c.optimal);
        device.SetHookFlag(c.hook);
        EXPECT_FALSE(device.CaptureUsesGpuFlow());
        EXPECT_FALSE(device.Built());
    }
    device.SetTuningValue(40);
    device.SetOptimalFlowEnable(1);
    device.SetHookFlag(0);
    // The last round of the loop left the device released, so it is this call that has to build
    // it.
    EXPECT_TRUE(device.CaptureUsesGpuFlow());
    EXPECT_TRUE(device.Built());
    EXPECT_NE(device.GetDevice(), nullptr);
}

// A 64x48 luma plane drawn 1:1 with nearest sampling equals libyuv's
// rotation, mirror or transposition of the plane, texel for texel.
TEST_F(GpuTest, PassDrawsTheRotatedOrMirroredPictureLikeLibyuv)
{
    constexpr int kW = 64;
    constexpr int kH = 48;
    // The luma plane comes first in I420, so picture.data() also serves as libyuv's source plane:
    // 64 * 48 = 3072 bytes, with a stride of 64.
    const std::vector<uint8_t> picture = Pattern(I420Size(kW, kH), 11);
    PixelBufferFrame frame;
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0, kW, kH, kPixelBufferI420),
              0);
    ASSERT_NE(frame.textures, nullptr);
    enum Reference { kRotate, kMirror, kTranspose };
    struct Case {
        int32_t rotation, sourceRotation;
        uint32_t mirror;
        Reference reference;
        libyuv::RotationMode mode;
    };
    // Mirroring a clockwise quarter turn left to right gives the transposition: source pixel (x,
    // y) goes to (47 - y, x) and then to (y, x). The mode column matters only to the kRotate rows.
    const Case cases[] = {
        {0, 0, 0, kRotate, libyuv::kRotate0},    {90, 0, 0, kRotate, libyuv::kRotate90},
        {180, 0, 0, kRotate, libyuv::kRotate180}, {270, 0, 0, kRotate, libyuv::kRotate270},
        {0, 0, 1, kMirror, libyuv::kRotate0},     {90, 90, 1, kTranspose, libyuv::kRotate0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " mirror " << c.mirror);
        // A quarter turn swaps the sides, making the output 48x64. libyuv still takes the source's
        // 64x48 and gets the new width as the destination stride.
        const bool turned = c.rotation == 90 || c.rotation == 270;
        const int outW = turned ? kH : kW;
        const int outH = turned ? kW : kH;
        std::vector<uint8_t> expected(static_cast<size_t>(outW) * outH);
        if (c.reference == kRotate) {
            ASSERT_EQ(libyuv::RotatePlane(picture.data(), kW, expected.data(), outW, kW, kH, c.mode), 0);
        } else if (c.reference == kMirror) {
            libyuv::MirrorPlane(picture.data(), kW, expected.data(), outW, kW, kH);
        } else {
            libyuv::TransposePlane(picture.data(), kW, expected.data(), outW, kW, kH);
        }
        LumaPass pass(c.rotation, outW, outH);
        // Rotations and mirror are set before the first draw, which is when LumaPass turns them
        // into coordinates.
        pass.SetRotations(c.rotation, c.sourceRotation);
        pass.SetFlipFlag(c.mirror);
        ASSERT_EQ(pass.Prepare(), 0);
        EXPECT_TRUE(pass.HasPipeline());
        GpuRenderTarget target;
        ASSERT_EQ(target.Create(static_cast<uint32_t>(outW), static_cast<uint32_t>(outH)), 0);
        ASSERT_EQ(DrawFinished(pass, frame, target), 0);
        // The labels are checked after the draw because Process, not Prepare, creates the two
        // buffers.
        EXPECT_EQ(pass.VertexBufferLabel(), "vertex coor buffer");
        EXPECT_EQ(pass.TextureBufferLabel(), "texture coor buffer");
        const std::vector<uint8_t> rgba = ReadTexels(target.Texture());
        std::vector<uint8_t> red(expected.size());
        bool otherChannels = true;
        for (size_t i = 0; i < red.size(); ++i) {
            red[i] = rgba[i * 4];
            // Sampling a one-channel texture gives green and blue 0 and alpha 1, so a passthrough
            // draw leaves 0, 0, 255 beside the red. The results are gathered into one flag to
            // avoid a failure message per pixel.
            otherChannels = otherChannels && rgba[i * 4 + 1] == 0 && rgba[i * 4 + 2] == 0 && rgba[i * 4 + 3] == 255;
        }
        EXPECT_EQ(red, expected);
        EXPECT_TRUE(otherChannels);
    }
}

TEST_F(GpuTest, PipelineOfAMissingFunctionIsNotBuilt)
{
    class MissingPass : public LumaPass {
    public:
        // The name is replaced in the constructor because Prepare looks the function up when it
        // builds the pipeline.
        MissingPass() : LumaPass(0, 4, 4) { fragmentFunctionName_ = "noSuchFragment"; }
    };
    MissingPass pass;
    EXPECT_EQ(pass.Prepare(), -1);
    EXPECT_FALSE(pass.HasPipeline());
    PixelBufferFrame frame;
    const std::vector<uint8_t> picture = Pattern(I420Size(4, 4), 2);
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0, 4, 4, kPixelBufferNV12),
              0);
    GpuRenderTarget target;
    ASSERT_EQ(target.Create(4, 4), 0);
    // Even with a converted frame and a created target, the draw has to report -1 when Prepare
    // failed.
    EXPECT_EQ(DrawFinished(pass, frame, target), -1);
}

TEST_F(GpuTest, TextureCacheHandsReleasedTexturesOutAgain)
{
    CpuPixelBuffer *a = nullptr;
    CpuPixelBuffer *b = nullptr;
    ASSERT_EQ(CpuPixelBufferCreate(64, 48, kPixelFormatNV12Full, &a), 0);
    ASSERT_EQ(CpuPixelBufferCreate(64, 48, kPixelFormatNV12Full, &b), 0);
    for (CpuPixelBuffer *buffer : {a, b}) {
        for (uint32_t p = 0; p < 2; ++p) {
            // Seeds 0 and 1 fill a's planes, 9 and 10 fill b's, so a texture showing the wrong
            // buffer or plane does not match.
            const std::vector<uint8_t> bytes = Pattern(CpuPixelBufferPlaneBytes(*buffer, p), p + (buffer == a ? 0 : 9));
            memcpy(buffer->planes[p], bytes.data(), bytes.size());
        }
    }
    GpuTextureCache *cache = GpuTextureCache::Create();
    ASSERT_NE(cache, nullptr);
    GpuTexture *first = nullptr;
    ASSERT_EQ(cache->CreateTextureFromImage(*a, 0, kGpuTextureR8, 64, 48, &first), 0);
    // The name is copied now because first must not be read once it has been released.
    const uint32_t name = first->name;
    EXPECT_EQ(ReadTexels(*first), PlaneRows(*a, 0, 64));
    GpuTexture *chroma = nullptr;
    // NV12 chroma is half the size each way with two bytes per texel, so 32x24 texels cover rows
    // of 64 bytes.
    ASSERT_EQ(cache->CreateTextureFromImage(*a, 1, kGpuTextureRG8, 32, 24, &chroma), 0);
    EXPECT_EQ(ReadTexels(*chroma), PlaneRows(*a, 1, 64));
    EXPECT_EQ(cache->TextureCount(), 2U);

    cache->ReleaseTexture(first);
    GpuTexture *again = nullptr;
    // Reuse has two halves: the same GL name comes back and the count stays at 2, yet the texels
    // must be b's, so the new plane has to be uploaded into the old texture.
    ASSERT_EQ(cache->CreateTextureFromImage(*b, 0, kGpuTextureR8, 64, 48, &again), 0);
    EXPECT_EQ(again->name, name) << "a released texture of the size was not reused";
    EXPECT_EQ(cache->TextureCount(), 2U);
    EXPECT_EQ(ReadTexels(*again), PlaneRows(*b, 0, 64));
    // One in use is not handed out twice; another size gets its own.
    GpuTexture *second = nullptr;
    ASSERT_EQ(cache->CreateTextureFromImage(*a, 0, kGpuTextureR8, 64, 48, &second), 0);
    EXPECT_NE(second->name, name);
    GpuTexture *smaller = nullptr;
    // A texture may be smaller than its plane: it takes the top left 32x16, stepping by the
    // plane's full stride. With the chroma, the reused texture and second, that makes four.
    ASSERT_EQ(cache->CreateTextureFromImage(*a, 0, kGpuTextureR8, 32, 16, &smaller), 0);
    EXPECT_EQ(cache->TextureCount(), 4U);
    EXPECT_EQ(ReadTexels(*smaller), [&] {
        std::vector<uint8_t> rows;
        for (uint32_t r = 0; r < 16; ++r) {
            rows.insert(rows.end(), a->planes[0] + r * a->strides[0], a->planes[0] + r * a->strides[0] + 32);
        }
        return rows;
    }());
    // A changed plane shows after a refresh.
    memset(b->planes[0], 77, CpuPixelBufferPlaneBytes(*b, 0));
    // Refresh is given no buffer, so the texture has to remember that it was made from b, and b
    // must still be alive here.
    ASSERT_EQ(cache->Refresh(*again), 0);
    EXPECT_EQ(ReadTexels(*again), std::vector<uint8_t>(64 * 48, 77));
    // Planes too small or missing.
    GpuTexture *refused = nullptr;
    // One column too many, one row too many, one chroma column too many (33 against 32), a third
    // plane that NV12 does not have, and a format that is neither R8 nor RG8. Each returns -1 and
    // leaves the output pointer null.
    EXPECT_EQ(cache->CreateTextureFromImage(*a, 0, kGpuTextureR8, 65, 48, &refused), -1);
    EXPECT_EQ(cache->CreateTextureFromImage(*a, 0, kGpuTextureR8, 64, 49, &refused), -1);
    EXPECT_EQ(cache->CreateTextureFromImage(*a, 1, kGpuTextureRG8, 33, 24, &refused), -1);
    EXPECT_EQ(cache->CreateTextureFromImage(*a, 2, kGpuTextureR8, 8, 8, &refused), -1);
    EXPECT_EQ(cache->CreateTextureFromImage(*a, 0, 3, 8, 8, &refused), -1);
    EXPECT_EQ(refused, nullptr);

    for (GpuTexture *texture : {again, second, smaller}) {
        cache->ReleaseTexture(texture);
    }
    // Releasing alone keeps textures for reuse; Flush is what drops the unused ones, taking the
    // count from 4 to 1.
    cache->Flush();
    EXPECT_EQ(cache->TextureCount(), 1U) << "only the chroma texture is still in use";
    // The cache goes before the pixel buffers its textures were made from, and chroma must not be
    // used after this.
    delete cache;
    CpuPixelBufferRelease(a);
    CpuPixelBufferRelease(b);
}

// The frame's textures hold its planes, are reused (with the new picture)
// while the size stays and follow a new size.
TEST_F(GpuTest, FrameTexturesFollowTheirPixelBuffer)
{
    struct Case {
        int32_t type;
        uint32_t width, height;
    };
    // One frame runs through all rows in order: a repeat, a new size, a new type at the same size,
    // another repeat, then a larger size. Rows two and five are the ones that must reuse their
    // textures.
    const Case cases[] = {{kPixelBufferNV12, 64, 48}, {kPixelBufferNV12, 64, 48}, {kPixelBufferNV12, 32, 16},
                          {kPixelBufferI420, 32, 16}, {kPixelBufferI420, 32, 16}, {kPixelBufferI420, 100, 50}};
    PixelBufferFrame frame;
    std::vector<uint32_t> previous;
    int32_t previousType = -1;
    uint32_t previousWidth = 0;
    uint32_t seed = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.type);
        // The seed grows for each row, so a reused texture still holding the last picture would
        // fail the comparison.
        const std::vector<uint8_t> picture = Pattern(I420Size(c.width, c.height), ++seed);
        ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0,
                                                             static_cast<int32_t>(c.width),
                                                             static_cast<int32_t>(c.height), c.type),
                  0);
        ASSERT_NE(frame.textures, nullptr);
        const CpuPixelBuffer &buffer = *frame.pixelBuffer;
        const int32_t planes = c.type == kPixelBufferNV12 ? 2 : 3;
        EXPECT_EQ(frame.textures->GetCapacity(), planes);
        ASSERT_EQ(frame.textures->GetCount(), planes);
        std::vector<uint32_t> names;
        for (int32_t p = 0; p < planes; ++p) {
            const GpuTexture &texture = *frame.textures->At(p);
            names.push_back(texture.name);
            const bool chroma = p > 0;
            EXPECT_EQ(texture.width, chroma ? c.width / 2 : c.width);
            EXPECT_EQ(texture.height, chroma ? c.height / 2 : c.height);
            EXPECT_EQ(texture.format, chroma && planes == 2 ? kGpuTextureRG8 : kGpuTextureR8);
            // Width times format is the row's length in bytes: for 32x16, NV12 chroma has 16 * 2 =
            // 32 and an I420 chroma plane 16 * 1 = 16.
            EXPECT_EQ(ReadTexels(texture), PlaneRows(buffer, static_cast<uint32_t>(p), texture.width * texture.format))
                << "plane " << p;
        }
        // Comparing widths is enough because no two neighbouring rows differ in height alone. The
        // starting type of -1 matches no row, so the first one is skipped.
        if (previousType == c.type && previousWidth == c.width) {
            EXPECT_EQ(names, previous) << "the textures were made again for the same size";
        }
        previous = names;
        previousType = c.type;
        previousWidth = c.width;
    }
}

// I420 into an NV12 texture frame and back out through the textures, as
// libyuv turns the same NV12 picture.
TEST_F(GpuTest, TextureFramesReadBackIntoRotatedI420)
{
    const uint32_t sizes[][2] = {{64, 48}, {640, 480}};
    for (const auto &size : sizes) {
        const uint32_t w = size[0];
        const uint32_t h = size[1];
        const int iw = static_cast<int>(w);
        const int ih = static_cast<int>(h);
        const std::vector<uint8_t> picture = Pattern(I420Size(w, h), w);
        std::vector<uint8_t> nv12(I420Size(w, h));
        // U starts at w * h and V a quarter of that later, at w * h * 5 / 4: 3072 and 3840 for
        // 64x48. This NV12 copy is only the reference; the frame below makes its own from the same
        // I420.
        ASSERT_EQ(libyuv::I420ToNV12(picture.data(), iw, picture.data() + w * h, iw / 2, picture.data() + w * h * 5 / 4,
                                     iw / 2, nv12.data(), iw, nv12.data() + w * h, iw, iw, ih),
                  0);
        PixelBufferFrame frame;
        ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0, iw, ih,
                                                             kPixelBufferNV12),
                  0);
        struct Case {
            int32_t rotation;
            libyuv::RotationMode mode;
        };
        // The last row shows that 45, which is no quarter turn, is handled as 270. That is why the
        // libyuv mode is listed apart from the frame's rotation.
        for (const Case &c : {Case{0, libyuv::kRotate0}, Case{90, libyuv::kRotate90}, Case{180, libyuv::kRotate180},
                              Case{270, libyuv::kRotate270}, Case{45, libyuv::kRotate270}}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " rotation " << c.rotation);
            const bool turned = c.mode == libyuv::kRotate90 || c.mode == libyuv::kRotate270;
            const int outW = turned ? ih : iw;
            std::vector<uint8_t> expected(I420Size(w, h));
            ASSERT_EQ(libyuv::NV12ToI420Rotate(nv12.data(), iw, nv12.data() + w * h, iw, expected.data(), outW,
                                               expected.data() + w * h, outW / 2, expected.data() + w * h * 5 / 4,
                                               outW / 2, iw, ih, c.mode),
                      0);
            // The rotation is applied on reading back, so one frame serves all the cases without
            // being filled again.
            frame.rotation = c.rotation;
            // The extra byte at the end is a guard: a write past the stated size would change
            // 0x5A.
            std::vector<uint8_t> out(I420Size(w, h) + 1, 0x5A);
            EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), I420Size(w, h), 0), static_cast<int32_t>(I420Size(w, h)));
            EXPECT_EQ(out.back(), 0x5A);
            // Dropping the guard makes the sizes equal for the comparison. The buffer then has
            // exactly the needed length, 4608 bytes for 64x48, and claiming one byte less must be
            // refused with -1.
            out.pop_back();
            EXPECT_EQ(out, expected);
            EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), I420Size(w, h) - 1, 0), -1);
        }
    }
}
