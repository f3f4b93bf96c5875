// The GPU face beauty of NV12 pixel-buffer frames on the headless GPU device
// (Mesa's llvmpipe, OpenGL ES 3.2 with GL_NV_image_formats): the path the
// device model picks, the parameters and the skin map, both passes' luma
// against the CPU model of the GL camera chain's beauty shader
// (gl_beauty_model.h), the compute pass's chroma and pixel buffer, the
// destinations following the frame size, frames left untouched without a
// pipeline, and the processing module switching the filter on and off.
// Without an EGL context (or, for the compute path, without the extension)
// every test here fails.
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/mesa_driver_pin.h"
#include "gl_beauty_model.h"
#include "gpu_leak_check.h"
#include "trace_capture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/process/face_beauty_wrapper.h"
#include "video_engine/process/gpu/ellipse_map_table.h"
#include "video_engine/process/metal/metal_face_beauty.h"
#include "video_engine/process/video_processing_module.h"
#include "video_engine/process/video_processing_module_impl.h"

using namespace vme_engine;
using vme_test::GpuLeakCheckOff;
using vme_test::MakeNV12;
using vme_test::MaxDifference;

namespace {

constexpr const char *kComputeModel = "iPhone10,3";
constexpr const char *kRenderModel = "iPhone7,2";

std::vector<uint8_t> SkinMapBytes()
{
    std::vector<uint8_t> map(kSkinMapBytes);
    FillSkinMap(map.data());
    return map;
}

// NV12 bytes as I420 (the pixel-buffer frame is filled from I420).
std::vector<uint8_t> ToI420(const std::vector<uint8_t> &nv12, int w, int h)
{
    std::vector<uint8_t> i420(nv12.size());
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t quarter = luma / 4;
    std::copy(nv12.begin(), nv12.begin() + static_cast<std::ptrdiff_t>(luma), i420.begin());
    for (size_t i = 0; i < quarter; ++i) {
        i420[luma + i] = nv12[luma + 2 * i];
        i420[luma + quarter + i] = nv12[luma + 2 * i + 1];
    }
    return i420;
}

std::vector<uint8_t> ReadTexture(const GpuTexture &texture)
{
    const size_t row = static_cast<size_t>(texture.width) * texture.format;
    std::vector<uint8_t> texels(row * texture.height);
    EXPECT_EQ(GpuReadTexture(texture, texels.data(), row, texels.size()), 0);
    return texels;
}

// A plane of a CPU pixel buffer without its row padding.
std::vector<uint8_t> PlaneBytes(const CpuPixelBuffer &buffer, uint32_t plane, uint32_t bytesPerPixel)
{
    std::vector<uint8_t> bytes;
    for (uint32_t r = 0; r < buffer.planeHeights[plane]; ++r) {
        const uint8_t *from = buffer.planes[plane] + static_cast<size_t>(r) * buffer.strides[plane];
        bytes.insert(bytes.end(), from, from + static_cast<size_t>(buffer.planeWidths[plane]) * bytesPerPixel);
    }
    return bytes;
}

// The luma channel of the model's RGBA output.
std::vector<uint8_t> ModelLuma(const std::vector<uint8_t> &nv12, int w, int h)
{
    const std::vector<uint8_t> rgba = vme_test::ModelBeauty(nv12, w, h, SkinMapBytes());
    std::vector<uint8_t> luma(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < luma.size(); ++i) {
        luma[i] = rgba[i * 4];
    }
    return luma;
}

auto LumaRamp = [](int x, int y) { return static_cast<uint8_t>(30 + (x * 7 + y * 3) % 200); };

class FaceBeautyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
        ASSERT_NE(MetalDevice::Instance().GetLibrary(), nullptr) << "no OpenGL ES context or shader library";
    }
    void TearDown() override { MetalFaceBeauty::SetDeviceModelForTest(nullptr); }

    // The compute path needs its function in the device's library.
    static void ExpectComputeFunction()
    {
        ASSERT_TRUE(MetalDevice::Instance().GetLibrary()->IsComputeFunction("faceBeautyComputeShader"))
            << "the compute shader did not compile: the device needs OpenGL ES 3.1 and GL_NV_image_formats";
    }

    // An NV12 pixel-buffer frame with its two plane textures.
    static void MakeFrame(PixelBufferFrame &frame, const std::vector<uint8_t> &nv12, int w, int h)
    {
        const std::vector<uint8_t> i420 = ToI420(nv12, w, h);
        ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(i420.data(), i420.size(), 0, w, h, kPixelBufferNV12), 0);
        ASSERT_NE(frame.textures, nullptr);
        ASSERT_EQ(frame.textures->GetCount(), 2);
    }

    static void Init(MetalFaceBeauty &beauty, const char *model)
    {
        MetalFaceBeauty::SetDeviceModelForTest(model);
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(beauty.InitFaceBeauty(), 0);
    }

    static void Run(MetalFaceBeauty &beauty, PixelBufferFrame &frame)
    {
        GpuLeakCheckOff unchecked;
        beauty.Process(frame);
    }

    // A frame the filter leaves as it came: textures, pixel buffer, luma.
    static void ExpectUntouched(MetalFaceBeauty &beauty, const std::vector<uint8_t> &nv12, int w, int h)
    {
        PixelBufferFrame frame;
        MakeFrame(frame, nv12, w, h);
        GpuTexture *luma = frame.textures->At(0);
        GpuTexture *chroma = frame.textures->At(1);
        CpuPixelBuffer *buffer = frame.pixelBuffer;
        Run(beauty, frame);
        EXPECT_EQ(frame.textures->At(0), luma);
        EXPECT_EQ(frame.textures->At(1), chroma);
        EXPECT_EQ(frame.pixelBuffer, buffer);
        EXPECT_TRUE(ReadTexture(*luma) == std::vector<uint8_t>(nv12.begin(), nv12.begin() + w * h));
    }
};

}  // namespace

// The model identifier picks the path: compute above iPhone 7 and iPad 4,
// render otherwise (and on this machine's own identifier unless set).
TEST_F(FaceBeautyTest, DeviceModelPicksThePath)
{
    const struct {
        const char *model;
        bool compute;
    } cases[] = {
        {"iPhone7,2", false}, {"iPhone10,3", true}, {"iPad5,1", true},  {"iPad4,7", false},  {"iPhone8,1", true},
        {"iPhone12,1", true}, {"iPad11,6", true},   {"iPhone", false},  {"iPhone,1", false}, {"x86_64", false},
        {"", false},          {nullptr, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MetalFaceBeauty::UsesComputePath(c.model), c.compute) << (c.model != nullptr ? c.model : "null");
    }
    vme_test::TraceCapture trace;
    MetalFaceBeauty compute;
    Init(compute, "iPad5,1");
    EXPECT_TRUE(compute.IsComputePath());
    EXPECT_TRUE(trace.WaitForText("Metal FaceBeauty pipline: computePipline(1), renderPipline(0) "));
    MetalFaceBeauty render;
    Init(render, kRenderModel);
    EXPECT_FALSE(render.IsComputePath());
    EXPECT_TRUE(render.HasPipeline());
    EXPECT_FALSE(render.HasComputePipeline());
    EXPECT_TRUE(trace.WaitForText("Metal FaceBeauty pipline: computePipline(0), renderPipline(1) "));
}

// Defaults: levels 0, -0.47 and 0.5 give (1, 1, -0.041, -0.041, 0) in the
// GPU buffer as well; the same value again rebuilds nothing, a new one
// rebuilds the buffer; a level that is not a number is ignored. The skin
// map on the GPU is the GL chain's map byte for byte.
TEST_F(FaceBeautyTest, ParametersAndSkinMap)
{
    MetalFaceBeauty beauty;
    EXPECT_EQ(beauty.GetOutputWidth(), 0);
    EXPECT_EQ(beauty.Level1(), 0.0F);
    EXPECT_EQ(beauty.Level2(), -0.47F);
    EXPECT_EQ(beauty.Level3(), 0.5F);
    EXPECT_EQ(beauty.ParameterBuildCount(), 0U);
    Init(beauty, kRenderModel);
    EXPECT_EQ(beauty.ParameterBuildCount(), 1U);
    auto expectParameters = [&](const float (&expected)[5]) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(beauty.Parameters()[i], expected[i], 1e-6) << i;
        }
        ASSERT_NE(beauty.ParameterBuffer(), 0U);
        GpuScope scope;
        ASSERT_TRUE(scope.Ok());
        glBindBuffer(GL_UNIFORM_BUFFER, beauty.ParameterBuffer());
        const auto *mapped =
            static_cast<const float *>(glMapBufferRange(GL_UNIFORM_BUFFER, 0, 5 * sizeof(float), GL_MAP_READ_BIT));
        ASSERT_NE(mapped, nullptr);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(mapped[i], expected[i], 1e-6) << "GPU buffer " << i;
        }
        glUnmapBuffer(GL_UNIFORM_BUFFER);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    };
    expectParameters({1.0F, 1.0F, -0.041F, -0.041F, 0.0F});

    beauty.SetBeautyLevel1(0.0F);
    beauty.SetBeautyLevel2(-0.47F);
    beauty.SetBeautyLevel3(0.5F);
    beauty.SetBeautyLevel1(std::numeric_limits<float>::quiet_NaN());
    beauty.SetBeautyLevel3(std::numeric_limits<float>::infinity());
    EXPECT_EQ(beauty.ParameterBuildCount(), 1U);
    beauty.SetBeautyLevel1(0.5F);
    EXPECT_EQ(beauty.ParameterBuildCount(), 2U);
    beauty.SetBeautyLevel2(0.3F);
    beauty.SetBeautyLevel3(1.0F);
    EXPECT_EQ(beauty.ParameterBuildCount(), 4U);
    expectParameters({0.7F, 0.85F, 0.19F, 0.19F, 0.3F});

    EXPECT_EQ(beauty.SkinMap().width, 256U);
    EXPECT_EQ(beauty.SkinMap().height, 256U);
    EXPECT_TRUE(ReadTexture(beauty.SkinMap()) == SkinMapBytes()) << "the skin map differs from the GL chain's";
}

// Both passes against the model of the GL chain's beauty shader: a flat
// non-skin frame comes back within 1 of itself; textured frames with and
// without skin chroma and a skin edge match the model within 3 (measured on
// llvmpipe: at most 2 on both paths). The render pass replaces entry 0
// alone; the compute pass both entries and the pixel buffer, whose planes
// hold its output, the chroma copied unchanged.
TEST_F(FaceBeautyTest, BothPathsMatchTheGlChain)
{
    struct Case {
        const char *name;
        int width, height;
        std::vector<uint8_t> frame;
    };
    std::vector<Case> cases;
    cases.push_back({"flat non-skin", 64, 48,
                     MakeNV12(64, 48, [](int, int) { return static_cast<uint8_t>(140); },
                              [](int, int) { return std::make_pair<uint8_t, uint8_t>(50, 150); })});
    cases.push_back({"textured non-skin", 64, 48,
                     MakeNV12(64, 48, LumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(50, 150); })});
    cases.push_back({"textured skin", 96, 64,
                     MakeNV12(96, 64, LumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(113, 150); })});
    cases.push_back({"skin edge across the frame", 128, 96, MakeNV12(128, 96, LumaRamp, [](int x, int y) {
                         return std::make_pair(static_cast<uint8_t>(60 + x * 2), static_cast<uint8_t>(120 + y));
                     })});
    for (const char *model : {kComputeModel, kRenderModel}) {
        const bool compute = model == kComputeModel;
        if (compute) {
            ExpectComputeFunction();
        }
        MetalFaceBeauty beauty;
        Init(beauty, model);
        ASSERT_EQ(beauty.IsComputePath(), compute);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(compute ? "compute: " : "render: ") + c.name);
            PixelBufferFrame frame;
            MakeFrame(frame, c.frame, c.width, c.height);
            GpuTexture *chroma = frame.textures->At(1);
            CpuPixelBuffer *ownBuffer = frame.pixelBuffer;
            Run(beauty, frame);
            ASSERT_EQ(frame.textures->At(0), &beauty.DestinationY());
            EXPECT_STREQ(beauty.DestinationY().label, "m_destTextureY");
            EXPECT_EQ(beauty.DestinationY().width, static_cast<uint32_t>(c.width));
            EXPECT_EQ(beauty.DestinationY().height, static_cast<uint32_t>(c.height));
            const std::vector<uint8_t> luma = ReadTexture(*frame.textures->At(0));
            const int worst = MaxDifference(luma, ModelLuma(c.frame, c.width, c.height));
            std::printf("%s %s: largest difference from the model %d\n", compute ? "compute" : "render", c.name,
                        worst);
            EXPECT_LE(worst, 3);
            const std::vector<uint8_t> inLuma(c.frame.begin(), c.frame.begin() + c.width * c.height);
            const std::vector<uint8_t> inChroma(c.frame.begin() + c.width * c.height, c.frame.end());
            if (std::string(c.name) == "flat non-skin") {
                EXPECT_LE(MaxDifference(luma, inLuma), 1);
            }
            if (!compute) {
                EXPECT_EQ(frame.textures->At(1), chroma) << "the render pass replaced the chroma";
                EXPECT_EQ(frame.pixelBuffer, ownBuffer) << "the render pass replaced the pixel buffer";
                continue;
            }
            ASSERT_EQ(frame.textures->At(1), &beauty.DestinationUV());
            EXPECT_STREQ(beauty.DestinationUV().label, "m_destTextureUV");
            EXPECT_TRUE(ReadTexture(beauty.DestinationUV()) == inChroma) << "chroma changed";
            ASSERT_EQ(frame.pixelBuffer, beauty.DestinationPixelBuffer());
            EXPECT_EQ(frame.ownsPixelBuffer, 0);
            EXPECT_EQ(frame.pixelBuffer->format, kPixelFormatNV12Full);
            EXPECT_TRUE(PlaneBytes(*frame.pixelBuffer, 0, 1) == luma) << "pixel buffer luma differs";
            EXPECT_TRUE(PlaneBytes(*frame.pixelBuffer, 1, 2) == inChroma) << "pixel buffer chroma differs";
        }
    }
}

// A noisy skin-coloured patch (Cb 113, Cr 150) on a background of the same
// noise with non-skin chroma (Cb 50): both passes leave the background's
// luma within 1 and cut the patch's luma variance well down (measured on
// llvmpipe: 52.3 to 22.5, a ratio of 0.43, as the GL chain; the check asks
// for below 0.6), within 3 of the model everywhere.
TEST_F(FaceBeautyTest, NoisySkinPatchIsSmoothedOnBothPaths)
{
    constexpr int kW = vme_test::kPatchWidth;
    constexpr int kH = vme_test::kPatchHeight;
    const std::vector<uint8_t> nv12 = vme_test::MakeNoisySkinPatchNV12();
    const std::vector<uint8_t> model = ModelLuma(nv12, kW, kH);
    for (const char *path : {kComputeModel, kRenderModel}) {
        SCOPED_TRACE(path);
        if (path == kComputeModel) {
            ExpectComputeFunction();
        }
        MetalFaceBeauty beauty;
        Init(beauty, path);
        PixelBufferFrame frame;
        MakeFrame(frame, nv12, kW, kH);
        Run(beauty, frame);
        ASSERT_EQ(frame.textures->At(0), &beauty.DestinationY());
        const std::vector<uint8_t> luma = ReadTexture(beauty.DestinationY());
        const vme_test::PatchSmoothing m = vme_test::MeasurePatchSmoothing(
            nv12, [&](int x, int y) { return static_cast<double>(luma[static_cast<size_t>(y) * kW + x]); });
        EXPECT_LE(m.backgroundWorst, 1) << "non-skin luma changed";
        const double before = m.before;
        const double after = m.after;
        std::printf("%s: skin patch luma variance %.2f before, %.2f after (ratio %.3f)\n", path, before, after,
                    after / before);
        EXPECT_LT(after, before * 0.6);
        EXPECT_LE(MaxDifference(luma, model), 3);
    }
}

// A new frame size rebuilds the destinations (and on the compute path the
// pixel buffer and the dispatch: groups of 16 x 8 threads, as many as cover
// the frame, the last ones partly outside it); the same size keeps them.
TEST_F(FaceBeautyTest, FrameSizeChangeRebuildsDestinations)
{
    ExpectComputeFunction();
    MetalFaceBeauty compute;
    Init(compute, kComputeModel);
    const struct {
        int width, height;
        uint64_t groupsX, groupsY;
        bool sameSize;
    } sizes[] = {{64, 48, 4, 6, false}, {100, 50, 7, 7, false}, {100, 50, 7, 7, true}, {640, 480, 40, 60, false}};
    const CpuPixelBuffer *previous = nullptr;
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const std::vector<uint8_t> nv12 = MakeNV12(s.width, s.height, LumaRamp, [](int x, int) {
            return std::make_pair(static_cast<uint8_t>(100 + x % 30), static_cast<uint8_t>(150));
        });
        PixelBufferFrame frame;
        MakeFrame(frame, nv12, s.width, s.height);
        Run(compute, frame);
        EXPECT_EQ(compute.GetOutputWidth(), s.width);
        EXPECT_EQ(compute.GetOutputHeight(), s.height);
        EXPECT_EQ(compute.ThreadsPerThreadgroup()[0], 16U);
        EXPECT_EQ(compute.ThreadsPerThreadgroup()[1], 8U);
        EXPECT_EQ(compute.ThreadsPerThreadgroup()[2], 1U);
        EXPECT_EQ(compute.ThreadgroupsPerGrid()[0], s.groupsX);
        EXPECT_EQ(compute.ThreadgroupsPerGrid()[1], s.groupsY);
        EXPECT_EQ(compute.ThreadgroupsPerGrid()[2], 1U);
        ASSERT_NE(compute.DestinationPixelBuffer(), nullptr);
        EXPECT_EQ(compute.DestinationPixelBuffer()->width, static_cast<uint32_t>(s.width));
        EXPECT_EQ(compute.DestinationPixelBuffer()->height, static_cast<uint32_t>(s.height));
        EXPECT_EQ(compute.DestinationUV().width, static_cast<uint32_t>(s.width / 2));
        EXPECT_EQ(compute.DestinationUV().height, static_cast<uint32_t>(s.height / 2));
        if (s.sameSize) {
            EXPECT_EQ(compute.DestinationPixelBuffer(), previous) << "the same size rebuilt the pixel buffer";
        }
        ASSERT_EQ(frame.textures->At(0), &compute.DestinationY());
        // Every pixel was written, the partly covered groups included.
        if (s.width <= 128) {
            EXPECT_LE(MaxDifference(ReadTexture(compute.DestinationY()), ModelLuma(nv12, s.width, s.height)), 3);
        }
        previous = compute.DestinationPixelBuffer();
    }

    MetalFaceBeauty render;
    Init(render, kRenderModel);
    for (const auto &s : sizes) {
        const std::vector<uint8_t> nv12 = MakeNV12(s.width, s.height, LumaRamp, [](int, int) {
            return std::make_pair<uint8_t, uint8_t>(113, 150);
        });
        PixelBufferFrame frame;
        MakeFrame(frame, nv12, s.width, s.height);
        Run(render, frame);
        EXPECT_EQ(render.DestinationY().width, static_cast<uint32_t>(s.width));
        EXPECT_EQ(render.DestinationY().height, static_cast<uint32_t>(s.height));
        EXPECT_EQ(render.DestinationPixelBuffer(), nullptr);
        ASSERT_EQ(frame.textures->At(0), &render.DestinationY());
    }
}

namespace {

// Filters whose library function does not exist: no pipeline is built.
class NoComputeFunction : public MetalFaceBeauty {
public:
    NoComputeFunction() { computeFunctionName_ = "noSuchComputeFunction"; }
};
class NoRenderFunction : public MetalFaceBeauty {
public:
    NoRenderFunction() { fragmentFunctionName_ = "noSuchFragmentFunction"; }
};

}  // namespace

// Without its pipeline a filter traces the failure at set-up, still
// answers 0, and leaves every frame as it came; so does a working filter
// for frames it cannot take (I420, no textures).
TEST_F(FaceBeautyTest, FramesPassUntouchedWithoutPipeline)
{
    vme_test::TraceCapture trace;
    const std::vector<uint8_t> nv12 =
        MakeNV12(64, 48, LumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(113, 150); });
    NoComputeFunction compute;
    Init(compute, kComputeModel);
    EXPECT_FALSE(compute.HasComputePipeline());
    EXPECT_TRUE(trace.WaitForText("create newComputePipelineState failed:"));
    ExpectUntouched(compute, nv12, 64, 48);

    NoRenderFunction render;
    Init(render, kRenderModel);
    EXPECT_FALSE(render.HasPipeline());
    EXPECT_TRUE(trace.WaitForText("create newRenderPipelineStateWithDescriptor failed:"));
    ExpectUntouched(render, nv12, 64, 48);

    MetalFaceBeauty working;
    Init(working, kRenderModel);
    const std::vector<uint8_t> i420 = ToI420(nv12, 64, 48);
    PixelBufferFrame planar;
    ASSERT_EQ(planar.ConvertNormalBuffer2PixelBufferFrame(i420.data(), i420.size(), 0, 64, 48, kPixelBufferI420), 0);
    GpuTexture *planarY = planar.textures->At(0);
    Run(working, planar);
    EXPECT_EQ(planar.textures->At(0), planarY);
    PixelBufferFrame bare;
    bare.width = 64;
    bare.height = 48;
    Run(working, bare);
    EXPECT_EQ(bare.textures, nullptr);
    EXPECT_EQ(working.GetOutputWidth(), 0) << "a frame that was not processed set the size";
}

// A context that cannot compile the compute function (here its text asks
// for an extension no driver has, as a context without GL_NV_image_formats
// would fail on the real one) gets a library without it; the compute path
// then traces its pipeline failure and leaves frames untouched, while the
// render path still smooths.
TEST_F(FaceBeautyTest, ComputePathWithoutItsExtensionLeavesFramesUntouched)
{
    uint32_t count = 0;
    const GpuShaderSource *builtIn = GpuShaderSources(&count);
    std::vector<GpuShaderSource> sources(builtIn, builtIn + count);
    std::string text;
    for (GpuShaderSource &source : sources) {
        if (std::string(source.name) == "faceBeautyComputeShader") {
            text = source.text;
            const size_t at = text.find("GL_NV_image_formats");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, strlen("GL_NV_image_formats"), "GL_DODADA_absent_image_formats");
            source.text = text.c_str();
        }
    }
    ASSERT_FALSE(text.empty());
    vme_test::TraceCapture trace;
    // The device is built again from these sources, and again from the
    // built-in ones after the test (every GL object here is gone by then).
    struct Restore {
        ~Restore()
        {
            MetalDevice::Instance().Release();
            SetGpuShaderSourcesForTest(nullptr, 0);
        }
    } restore;
    MetalDevice::Instance().Release();
    SetGpuShaderSourcesForTest(sources.data(), count);
    GpuLibrary *library = MetalDevice::Instance().GetLibrary();
    ASSERT_NE(library, nullptr) << "a compute function that does not compile failed the library";
    EXPECT_FALSE(library->IsComputeFunction("faceBeautyComputeShader"));
    EXPECT_NE(library->Function("faceBeautyRenderShader"), 0U);
    EXPECT_TRUE(trace.WaitForText("compute function faceBeautyComputeShader left out of the library"));

    const std::vector<uint8_t> nv12 =
        MakeNV12(64, 48, LumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(113, 150); });
    MetalFaceBeauty compute;
    Init(compute, kComputeModel);
    EXPECT_TRUE(compute.IsComputePath());
    EXPECT_FALSE(compute.HasComputePipeline());
    EXPECT_TRUE(trace.WaitForText("create newComputePipelineState failed:no compute function faceBeautyComputeShader"));
    ExpectUntouched(compute, nv12, 64, 48);

    MetalFaceBeauty render;
    Init(render, kRenderModel);
    PixelBufferFrame frame;
    MakeFrame(frame, nv12, 64, 48);
    Run(render, frame);
    ASSERT_EQ(frame.textures->At(0), &render.DestinationY());
    EXPECT_LE(MaxDifference(ReadTexture(render.DestinationY()), ModelLuma(nv12, 64, 48)), 3);
}

// The processing module: the first frame with beauty on creates the
// wrapper and smooths the frame through it, the next ones reuse it, the
// level setters reach the filter, the first frame with beauty off deletes
// it and passes untouched.
TEST_F(FaceBeautyTest, ProcessingModuleSwitchesBeautyOnAndOff)
{
    ExpectComputeFunction();
    MetalFaceBeauty::SetDeviceModelForTest(kComputeModel);
    VideoProcessingModule *base = VideoProcessingModule::Create(7, 0);
    ASSERT_NE(base, nullptr);
    auto *module = static_cast<VideoProcessingModuleImpl *>(base);
    EXPECT_EQ(module->FaceBeautyWrapper(), nullptr);
    const std::vector<uint8_t> nv12 =
        MakeNV12(96, 64, LumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(113, 150); });
    const std::vector<uint8_t> model = ModelLuma(nv12, 96, 64);

    PixelBufferFrame first;
    MakeFrame(first, nv12, 96, 64);
    {
        GpuLeakCheckOff unchecked;
        EXPECT_EQ(module->FaceBeauty(first, 1), 0);
    }
    MetalFaceBeautyWrapper *wrapper = module->FaceBeautyWrapper();
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(wrapper->Filter(), nullptr);
    EXPECT_TRUE(wrapper->Filter()->IsComputePath());
    ASSERT_EQ(first.textures->At(0), &wrapper->Filter()->DestinationY());
    EXPECT_LE(MaxDifference(ReadTexture(*first.textures->At(0)), model), 3);

    wrapper->SetBeautyLevel1(0.25F);
    wrapper->SetBeautyLevel2(0.5F);
    wrapper->SetBeautyLevel3(0.75F);
    EXPECT_EQ(wrapper->Filter()->Level1(), 0.25F);
    EXPECT_EQ(wrapper->Filter()->Level2(), 0.5F);
    EXPECT_EQ(wrapper->Filter()->Level3(), 0.75F);
    wrapper->SetBeautyLevel1(0.0F);
    wrapper->SetBeautyLevel2(-0.47F);
    wrapper->SetBeautyLevel3(0.5F);

    PixelBufferFrame second;
    MakeFrame(second, nv12, 96, 64);
    {
        GpuLeakCheckOff unchecked;
        EXPECT_EQ(module->FaceBeauty(second, 1), 0);
    }
    EXPECT_EQ(module->FaceBeautyWrapper(), wrapper);
    EXPECT_EQ(second.textures->At(0), &wrapper->Filter()->DestinationY());
    EXPECT_LE(MaxDifference(ReadTexture(*second.textures->At(0)), model), 3);

    PixelBufferFrame third;
    MakeFrame(third, nv12, 96, 64);
    GpuTexture *luma = third.textures->At(0);
    CpuPixelBuffer *buffer = third.pixelBuffer;
    EXPECT_EQ(module->FaceBeauty(third, 0), 0);
    EXPECT_EQ(module->FaceBeautyWrapper(), nullptr);
    EXPECT_EQ(third.textures->At(0), luma);
    EXPECT_EQ(third.pixelBuffer, buffer);
    VideoProcessingModule::Destroy(&base);
}
