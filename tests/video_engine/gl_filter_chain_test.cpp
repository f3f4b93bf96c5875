// The camera beauty chain's passes on the headless GPU device (Mesa's
// llvmpipe), drawn on the test thread with the device's context: the filter
// pass and its deferred tasks, the filter group with its framebuffer cache
// and skin map, and the skin-smoothing and NV12 packing shaders read back
// and compared with a CPU model of both (gl_beauty_model.h). Without an EGL
// context every test here fails: the GPU path is what is tested.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gl_beauty_model.h"
#include "gpu_leak_check.h"
#include "pixel_pattern.h"
#include "trace_capture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/process/gpu/ellipse_map_table.h"
#include "video_engine/process/gpu/gl_filter.h"
#include "video_engine/process/gpu/gl_filter_face_beauty.h"
#include "video_engine/process/gpu/gl_filter_group.h"
#include "video_engine/process/gpu/gl_filter_rgba2nv12.h"
#include "video_engine/process/gpu/gl_framebuffer.h"
#include "video_engine/process/gpu/gl_program.h"

using namespace vme_engine;
using vme_test::GpuLeakCheckOff;
using vme_test::MakeNV12;
using vme_test::MaxDifference;

namespace {

// Lines with the text as the trace's writer delivered them (an error line
// is delivered at once as well, so each line is counted once here).
size_t Queued(const vme_test::TraceCapture &trace, const std::string &text)
{
    size_t count = 0;
    for (const auto &line : trace.Matching(text)) {
        count += line.queued == 1 ? 1 : 0;
    }
    return count;
}

// Every GL call of a test runs with the device's context current.
class GlChainTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
        ASSERT_NE(MetalDevice::Instance().GetCommandQueue(), nullptr) << "no OpenGL ES context";
        ASSERT_TRUE(scope_.Ok());
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    GpuScope scope_;
};

std::vector<uint8_t> ReadFramebuffer(uint32_t framebuffer, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

// What the group's end callback saw: the framebuffers it was handed and the
// last one's pixels.
struct EndCapture {
    int calls = 0;
    std::vector<uint32_t> framebuffers;
    std::vector<uint8_t> pixels;
    static void Callback(void *user, uint32_t framebuffer, int width, int height)
    {
        auto *self = static_cast<EndCapture *>(user);
        ++self->calls;
        self->framebuffers.push_back(framebuffer);
        self->pixels = ReadFramebuffer(framebuffer, width, height);
    }
};

// The first 3/8 of the rows of an RGBA read-back: one NV12 frame.
std::vector<uint8_t> PackedNV12(const std::vector<uint8_t> &rgba, int width, int height)
{
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    return std::vector<uint8_t>(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(bytes));
}

std::vector<uint8_t> SkinMap()
{
    std::vector<uint8_t> map(kSkinMapBytes);
    FillSkinMap(map.data());
    return map;
}

// A filter of one colour: its uniforms added to the sampled input.
constexpr char kUniformFragment[] =
    "precision highp float;varying highp vec2 textureCoordinate;uniform sampler2D inputImageTexture;"
    "uniform float level;uniform vec4 four;uniform vec3 three;"
    "void main(){gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * 0.0 + vec4(level) + four + "
    "vec4(three, 0.0);}";

// A black RGBA texture as the filters' input.
uint32_t BlackTexture(int width, int height)
{
    std::vector<uint8_t> black(static_cast<size_t>(width) * height * 4, 0);
    return uploadTexture(black.data(), width, height, GL_RGBA, kNoTexture);
}

}  // namespace

// A size given twice queues the build once; a filter sampling three inputs
// given two draws nothing and leaves its tasks queued; rotation tables are
// picked for the four right angles only.
TEST_F(GlChainTest, FilterSizeTasksInputsAndRotation)
{
    GLFilter plain;
    EXPECT_EQ(plain.textureInputCount(), 1);
    plain.initWithSize(32, 16);
    EXPECT_TRUE(plain.initialized());
    EXPECT_EQ(plain.queuedTasks(), 1U) << "the build";
    plain.initWithSize(64, 48);
    EXPECT_EQ(plain.queuedTasks(), 1U) << "a second size queued something";
    EXPECT_EQ(plain.width(), 64);
    EXPECT_EQ(plain.height(), 48);

    GLFilterFaceBeauty beauty;
    EXPECT_EQ(beauty.textureInputCount(), 3);
    beauty.initWithSize(64, 48);
    EXPECT_EQ(beauty.queuedTasks(), 2U) << "the build and the beauty's own set-up";
    GLFramebuffer framebuffer(64, 48);
    const uint32_t input = BlackTexture(64, 48);
    EXPECT_TRUE(beauty.render({input, input}, framebuffer).empty());
    EXPECT_EQ(beauty.queuedTasks(), 2U) << "two inputs for three samplers still drew";
    EXPECT_EQ(beauty.programName(), 0U);

    EXPECT_EQ(plain.textureCoordinates(), GLFilter::kDefaultTextureCoordinates);
    plain.setRotation(45);
    EXPECT_EQ(plain.textureCoordinates(), GLFilter::kDefaultTextureCoordinates);
    plain.setRotation(0);
    EXPECT_EQ(plain.textureCoordinates(), GLFilter::kRotation0);
    EXPECT_EQ(plain.textureCoordinates()[1], 1.0F) << "rotation 0 turns the picture upside down";
    plain.setRotation(270);
    EXPECT_EQ(plain.textureCoordinates(), GLFilter::kRotation270);

    plain.runOnDraw(nullptr);
    EXPECT_EQ(plain.queuedTasks(), 1U);
    GLuint name = input;
    glDeleteTextures(1, &name);
    framebuffer.DeleteFramebuffer();
}

// A uniform set from another thread while nothing draws changes nothing
// until the next draw, which applies it; a vec4 array handed over is freed
// by the task (the leak check sees it otherwise), a vec3 array stays the
// caller's (freeing it would be a wrong free).
TEST_F(GlChainTest, UniformTasksApplyAtNextDrawAndOwnTheirArrays)
{
    constexpr int kW = 8;
    constexpr int kH = 8;
    GLFilter filter(GLFilter::kDefaultVertexShader, kUniformFragment);
    filter.initWithSize(kW, kH);
    GLFramebuffer framebuffer(kW, kH);
    const uint32_t input = BlackTexture(kW, kH);
    {
        GpuLeakCheckOff unchecked;
        ASSERT_EQ(filter.render({input}, framebuffer).size(), 1U);
    }
    ASSERT_NE(filter.programName(), 0U);
    const GLint level = glGetUniformLocation(filter.programName(), "level");
    const GLint four = glGetUniformLocation(filter.programName(), "four");
    const GLint three = glGetUniformLocation(filter.programName(), "three");
    ASSERT_GE(level, 0);
    EXPECT_EQ(ReadFramebuffer(framebuffer.framebuffer(), kW, kH)[0], 0);

    std::thread other([&] { filter.setFloat(level, 0.25F); });
    other.join();
    EXPECT_EQ(ReadFramebuffer(framebuffer.framebuffer(), kW, kH)[0], 0) << "applied before a draw";
    {
        GpuLeakCheckOff unchecked;
        filter.draw({input}, framebuffer);
    }
    EXPECT_EQ(ReadFramebuffer(framebuffer.framebuffer(), kW, kH)[0], 64);

    float *handedOver = new float[4]{0.25F, 0.0F, 0.0F, 0.0F};
    const std::vector<float> borrowed = {0.0F, 0.5F, 0.0F};
    std::thread setter([&] {
        filter.setFloatVec4(four, handedOver, 4);
        filter.setFloatVec3(three, borrowed.data(), 3);
    });
    setter.join();
    {
        GpuLeakCheckOff unchecked;
        filter.draw({input}, framebuffer);
    }
    const std::vector<uint8_t> pixels = ReadFramebuffer(framebuffer.framebuffer(), kW, kH);
    EXPECT_EQ(pixels[0], 128) << "level 0.25 + vec4 0.25";
    EXPECT_EQ(pixels[1], 191) << "level 0.25 + vec3 0.5";
    EXPECT_TRUE(filter.isTaskQueueEmpty());
    EXPECT_EQ(borrowed[1], 0.5F);

    filter.release();
    EXPECT_EQ(filter.programName(), 0U);
    EXPECT_FALSE(filter.initialized());
    GLuint name = input;
    glDeleteTextures(1, &name);
    framebuffer.DeleteFramebuffer();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A vertex source that does not compile leaves the program 0, with the
// compiler's message and the vertex failure traced; a fragment that does
// not compile keeps the vertex shader.
TEST_F(GlChainTest, ProgramOfBadSourceStaysZero)
{
    vme_test::TraceCapture trace;
    {
        GpuLeakCheckOff unchecked;
        GLProgram bad("this is not a shader", GLFilter::kDefaultFragmentShader);
        EXPECT_EQ(bad.program(), 0U);
        EXPECT_EQ(bad.vertexShader(), 0U);
        GLProgram badFragment(GLFilter::kDefaultVertexShader, "void main(){ nonsense }");
        EXPECT_EQ(badFragment.program(), 0U);
        EXPECT_NE(badFragment.vertexShader(), 0U);
        GLProgram good(GLFilter::kDefaultVertexShader, GLFilter::kDefaultFragmentShader);
        EXPECT_NE(good.program(), 0U);
        EXPECT_EQ(good.vertexShader(), 0U) << "shaders are deleted after a link";
    }
    EXPECT_TRUE(trace.Flush());
    EXPECT_EQ(Queued(trace, "[GLProcess]load shader failed: "), 2U);
    EXPECT_EQ(Queued(trace, "[GLProcess]load vertex shader failed. vertexShader = 0"), 1U);
    EXPECT_EQ(Queued(trace, "[GLProcess]load fragment shader failed. fragmentShader = 0"), 1U);
}

// The first NV12 frame makes the three input textures and the skin map, the
// second makes none; with two filters the cache settles at two framebuffers
// whether or not an end callback is set, and the callback gets the second
// filter's framebuffer each time. Release deletes every GL object.
TEST_F(GlChainTest, GroupMakesTexturesOnceAndRecyclesTwoFramebuffers)
{
    constexpr int kW = 64;
    constexpr int kH = 48;
    GLFilterFaceBeauty beauty;
    GLFilterRGBA2NV12 pack;
    GLFilterGroup group(GLFilterGroup::kModeNV12, kW, kH);
    group.addFilter(&beauty);
    group.addFilter(&pack);
    EXPECT_EQ(beauty.width(), kW);
    EXPECT_EQ(pack.height(), kH);
    const std::vector<uint8_t> frame = vme_test::Pattern(static_cast<size_t>(kW) * kH * 3 / 2, 3);
    ASSERT_EQ(group.ellipseBuff(), nullptr);
    {
        GpuLeakCheckOff unchecked;
        group.process(frame.data(), kW, kH);
    }
    const uint32_t textures[3] = {group.inputTexture(0), group.inputTexture(1), group.inputTexture(2)};
    for (uint32_t texture : textures) {
        EXPECT_NE(texture, kNoTexture);
        EXPECT_TRUE(glIsTexture(texture));
    }
    ASSERT_NE(group.ellipseBuff(), nullptr);
    const uint8_t *map = group.ellipseBuff();
    EXPECT_EQ(group.cache()->createdCount(), 2U);
    EXPECT_EQ(group.cache()->freeCount(kW, kH), 2U) << "a framebuffer was not returned without a callback";

    EndCapture end;
    group.setProcessEndCallback(&end, &EndCapture::Callback);
    {
        GpuLeakCheckOff unchecked;
        for (int i = 0; i < 3; ++i) {
            group.process(frame.data(), kW, kH);
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group.inputTexture(i), textures[i]) << "a texture made again";
    }
    EXPECT_EQ(group.ellipseBuff(), map);
    EXPECT_EQ(group.cache()->createdCount(), 2U);
    EXPECT_EQ(group.cache()->freeCount(kW, kH), 2U);
    ASSERT_EQ(end.calls, 3);
    EXPECT_EQ(end.framebuffers[0], end.framebuffers[1]);
    EXPECT_EQ(end.framebuffers[1], end.framebuffers[2]);

    // A frame of another size would run past the textures: ignored.
    const std::vector<uint8_t> larger(static_cast<size_t>(kW) * 2 * kH * 3 / 2, 0);
    group.process(larger.data(), kW * 2, kH);
    EXPECT_EQ(end.calls, 3);

    group.setProcessEndCallback(nullptr, nullptr);
    group.release();
    EXPECT_EQ(group.cache(), nullptr);
    EXPECT_EQ(group.filterCount(), 0U);
    for (uint32_t texture : textures) {
        EXPECT_FALSE(glIsTexture(texture)) << "an input texture outlived the release";
    }
    EXPECT_EQ(beauty.programName(), 0U);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Two fetches of one size make two framebuffers; returned in order, the one
// returned first comes back first. A group in mode 2 ignores frames.
TEST_F(GlChainTest, CacheOrderAndUnknownMode)
{
    GLFrameBufferCache cache;
    GLFramebuffer *first = cache.fetchFramebuffer(16, 8);
    GLFramebuffer *second = cache.fetchFramebuffer(16, 8);
    EXPECT_NE(first, second);
    EXPECT_NE(first->framebuffer(), second->framebuffer());
    EXPECT_EQ(cache.createdCount(), 2U);
    cache.returnFramebuffer(first);
    cache.returnFramebuffer(second);
    EXPECT_EQ(cache.fetchFramebuffer(16, 8), first);
    EXPECT_EQ(cache.fetchFramebuffer(16, 8), second);
    EXPECT_EQ(cache.createdCount(), 2U);
    cache.returnFramebuffer(second);
    cache.returnFramebuffer(first);
    EXPECT_EQ(cache.fetchFramebuffer(16, 8), second);
    cache.returnFramebuffer(second);
    GLFramebuffer *other = cache.fetchFramebuffer(8, 16);
    EXPECT_EQ(cache.createdCount(), 3U) << "sizes are kept apart";
    cache.returnFramebuffer(other);
    const uint32_t name = first->framebuffer();
    cache.deleteAll();
    EXPECT_FALSE(glIsFramebuffer(name));
    EXPECT_EQ(cache.freeCount(16, 8), 0U);

    GLFilter filter;
    GLFilterGroup group(2, 16, 8);
    group.addFilter(&filter);
    EndCapture end;
    group.setProcessEndCallback(&end, &EndCapture::Callback);
    const std::vector<uint8_t> frame(16 * 8 * 4, 7);
    group.process(frame.data(), 16, 8);
    EXPECT_EQ(end.calls, 0);
    EXPECT_EQ(group.inputTexture(0), kNoTexture);
    EXPECT_EQ(group.cache()->createdCount(), 0U);
}

// The skin map: the entries the beauty depends on, every row's non-zero
// extent, 255 span and maximum, and the three rows given entry by entry.
TEST(SkinMapTest, EntriesRowsAndTellingRows)
{
    const std::vector<uint8_t> map = SkinMap();
    auto at = [&](int cb, int cr) { return static_cast<int>(map[static_cast<size_t>(cr) * 256 + cb]); };
    EXPECT_EQ(at(113, 150), 255);
    EXPECT_EQ(at(83, 150), 21);
    EXPECT_EQ(at(50, 150), 0);
    EXPECT_EQ(at(113, 100), 0);

    struct Row {
        int cr, first, last, fullFirst, fullLast, largest;
    };
    // Non-zero columns, columns at 255 (0, -1: none) and the largest value.
    const Row rows[] = {
    {126, 92, 119, 0, -1, 23}, {127, 89, 123, 0, -1, 46}, {128, 87, 125, 0, -1, 70}, {129, 86, 127, 0, -1, 93},
    {130, 85, 129, 0, -1, 116}, {131, 85, 130, 0, -1, 139}, {132, 84, 131, 0, -1, 162}, {133, 84, 132, 0, -1, 185},
    {134, 84, 133, 0, -1, 209}, {135, 83, 135, 0, -1, 232}, {136, 83, 136, 102, 109, 255}, {137, 83, 136, 99, 113, 255},
    {138, 83, 137, 97, 115, 255}, {139, 83, 138, 96, 117, 255}, {140, 83, 138, 95, 119, 255}, {141, 83, 139, 95, 120, 255},
    {142, 83, 139, 94, 121, 255}, {143, 83, 140, 94, 122, 255}, {144, 83, 141, 94, 123, 255}, {145, 83, 141, 93, 125, 255},
    {146, 83, 141, 93, 126, 255}, {147, 83, 142, 93, 126, 255}, {148, 83, 142, 93, 127, 255}, {149, 83, 142, 93, 128, 255},
    {150, 83, 142, 94, 128, 255}, {151, 83, 143, 94, 129, 255}, {152, 83, 143, 94, 129, 255}, {153, 83, 143, 94, 130, 255},
    {154, 83, 143, 95, 131, 255}, {155, 83, 143, 95, 131, 255}, {156, 83, 143, 95, 131, 255}, {157, 83, 143, 96, 132, 255},
    {158, 83, 143, 96, 132, 255}, {159, 83, 143, 97, 132, 255}, {160, 84, 143, 98, 132, 255}, {161, 84, 143, 98, 133, 255},
    {162, 84, 143, 99, 133, 255}, {163, 84, 143, 100, 133, 255}, {164, 85, 143, 101, 133, 255}, {165, 85, 143, 101, 133, 255},
    {166, 85, 143, 102, 132, 255}, {167, 86, 143, 104, 132, 255}, {168, 86, 143, 105, 132, 255}, {169, 87, 143, 106, 131, 255},
    {170, 88, 143, 107, 131, 255}, {171, 88, 143, 109, 130, 255}, {172, 89, 143, 111, 129, 255}, {173, 90, 143, 114, 127, 255},
    {174, 91, 143, 117, 125, 255}, {175, 91, 143, 0, -1, 232}, {176, 92, 142, 0, -1, 209}, {177, 94, 142, 0, -1, 185},
    {178, 95, 142, 0, -1, 162}, {179, 96, 142, 0, -1, 139}, {180, 97, 141, 0, -1, 116}, {181, 99, 140, 0, -1, 93},
    {182, 101, 139, 0, -1, 70}, {183, 104, 137, 0, -1, 46}, {184, 107, 135, 0, -1, 23},
    };
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 59U);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cr);
        std::vector<int> nonZero;
        std::vector<int> full;
        int largest = 0;
        for (int cb = 0; cb < 256; ++cb) {
            const int value = at(cb, row.cr);
            if (value != 0) {
                nonZero.push_back(cb);
            }
            if (value == 255) {
                full.push_back(cb);
            }
            largest = std::max(largest, value);
        }
        ASSERT_FALSE(nonZero.empty());
        EXPECT_EQ(nonZero.front(), row.first);
        EXPECT_EQ(nonZero.back(), row.last);
        EXPECT_EQ(static_cast<int>(nonZero.size()), row.last - row.first + 1) << "a gap inside the row";
        if (row.fullLast < row.fullFirst) {
            EXPECT_TRUE(full.empty());
        } else {
            ASSERT_FALSE(full.empty());
            EXPECT_EQ(full.front(), row.fullFirst);
            EXPECT_EQ(full.back(), row.fullLast);
        }
        EXPECT_EQ(largest, row.largest);
    }
    for (int cr = 0; cr < 256; ++cr) {
        if (cr < 126 || cr > 184) {
            for (int cb = 0; cb < 256; ++cb) {
                ASSERT_EQ(at(cb, cr), 0) << cb << "," << cr;
            }
        }
    }
    const std::vector<int> row126 = {0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  4,  6,  8,  11, 13, 15,
                                     17, 19, 21, 23, 23, 23, 23, 23, 23, 23, 23, 21, 19, 17, 15, 13,
                                     11, 8,  6,  4,  2,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    std::vector<int> row150 = {21, 44, 67, 91, 114, 137, 160, 183, 207, 230, 253};
    row150.insert(row150.end(), 35, 255);
    const std::vector<int> tail150 = {253, 247, 238, 223, 200, 177, 154, 131, 107, 84, 61, 40, 23, 8, 0};
    row150.insert(row150.end(), tail150.begin(), tail150.end());
    std::vector<int> row184(24, 0);
    const std::vector<int> mid184 = {2,  4,  6,  8,  11, 13, 15, 17, 19, 21, 23, 23, 23, 23, 23,
                                     23, 23, 23, 23, 21, 19, 17, 15, 13, 11, 8,  6,  4,  2};
    row184.insert(row184.end(), mid184.begin(), mid184.end());
    row184.insert(row184.end(), 8, 0);
    const std::pair<int, const std::vector<int> *> telling[] = {{126, &row126}, {150, &row150}, {184, &row184}};
    for (const auto &entry : telling) {
        ASSERT_EQ(entry.second->size(), 61U);
        for (int i = 0; i < 61; ++i) {
            EXPECT_EQ(at(83 + i, entry.first), (*entry.second)[static_cast<size_t>(i)]) << entry.first << "," << 83 + i;
        }
    }
}

namespace {

// Runs an NV12 frame through a beauty and a packing filter of a new group
// and returns the packing framebuffer's pixels (rows from y = 0) and, when
// asked, the beauty pass's own output (a group with the beauty alone).
std::vector<uint8_t> RunChain(const std::vector<uint8_t> &nv12, int width, int height, bool beautyOnly = false)
{
    GLFilterFaceBeauty beauty;
    GLFilterRGBA2NV12 pack;
    GLFilterGroup group(GLFilterGroup::kModeNV12, width, height);
    group.addFilter(&beauty);
    if (!beautyOnly) {
        group.addFilter(&pack);
    }
    EndCapture end;
    group.setProcessEndCallback(&end, &EndCapture::Callback);
    {
        GpuLeakCheckOff unchecked;
        group.process(nv12.data(), width, height);
    }
    EXPECT_EQ(end.calls, 1);
    return end.pixels;
}

// Packs an RGBA image with the packing filter alone (a group in RGBA mode).
std::vector<uint8_t> RunPack(const std::vector<uint8_t> &rgba, int width, int height)
{
    GLFilterRGBA2NV12 pack;
    GLFilterGroup group(GLFilterGroup::kModeRGBA, width, height);
    group.addFilter(&pack);
    EndCapture end;
    group.setProcessEndCallback(&end, &EndCapture::Callback);
    {
        GpuLeakCheckOff unchecked;
        group.process(rgba.data(), width, height);
    }
    EXPECT_EQ(end.calls, 1);
    return end.pixels;
}

}  // namespace

// The beauty filter's uniforms after its set-up at 640x480: the default
// levels give params (1, 1, -0.041, -0.041) and brightness 0, the blur step
// is two texels; the packing filter gets the size.
TEST_F(GlChainTest, BeautyAndPackingUniformsAt640x480)
{
    GLFilterFaceBeauty beauty;
    GLFilterRGBA2NV12 pack;
    beauty.initWithSize(640, 480);
    pack.initWithSize(640, 480);
    {
        GpuLeakCheckOff unchecked;
        beauty.runPendingTask();
        pack.runPendingTask();
    }
    ASSERT_NE(beauty.programName(), 0U);
    ASSERT_NE(pack.programName(), 0U);
    ASSERT_GE(beauty.paramsLocation(), 0);
    ASSERT_GE(beauty.brightnessLocation(), 0);
    ASSERT_GE(beauty.singleStepOffsetLocation(), 0);
    float params[4] = {0, 0, 0, 0};
    float brightness = -1;
    float step[2] = {0, 0};
    glGetUniformfv(beauty.programName(), beauty.paramsLocation(), params);
    glGetUniformfv(beauty.programName(), beauty.brightnessLocation(), &brightness);
    glGetUniformfv(beauty.programName(), beauty.singleStepOffsetLocation(), step);
    EXPECT_FLOAT_EQ(params[0], 1.0F);
    EXPECT_FLOAT_EQ(params[1], 1.0F);
    EXPECT_NEAR(params[2], -0.041F, 1e-6);
    EXPECT_NEAR(params[3], -0.041F, 1e-6);
    EXPECT_FLOAT_EQ(brightness, 0.0F);
    EXPECT_FLOAT_EQ(step[0], 0.003125F);
    EXPECT_NEAR(step[1], 0.0041666667F, 1e-7);
    float size[2] = {0, 0};
    glGetUniformfv(pack.programName(), pack.widthLocation(), &size[0]);
    glGetUniformfv(pack.programName(), pack.heightLocation(), &size[1]);
    EXPECT_EQ(size[0], 640.0F);
    EXPECT_EQ(size[1], 480.0F);

    // Levels set later apply at the next draw.
    beauty.setSmoothLevel(0.5F);
    beauty.setBrightness(1.0F);
    {
        GpuLeakCheckOff unchecked;
        beauty.runPendingTask();
    }
    glGetUniformfv(beauty.programName(), beauty.paramsLocation(), params);
    glGetUniformfv(beauty.programName(), beauty.brightnessLocation(), &brightness);
    EXPECT_FLOAT_EQ(params[0], 0.7F);
    EXPECT_FLOAT_EQ(params[1], 0.85F);
    EXPECT_FLOAT_EQ(brightness, 0.3F);
    beauty.release();
    pack.release();
}

// At 640x480 the packing filter writes rows 0 to 179 and leaves 180 to 479
// at the cleared value; rows 0-119 hold luma and 120-179 chroma, each byte
// the linear sample the shader takes at a texel corner (the CPU model), and
// on a flat image exactly the input values.
TEST_F(GlChainTest, PackingLayoutAt640x480)
{
    constexpr int kW = 640;
    constexpr int kH = 480;
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t *p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<uint8_t>(16 + (x * 3 + y * 5) % 220);
            p[1] = static_cast<uint8_t>(40 + (x + y * 2) % 170);
            p[2] = static_cast<uint8_t>(200 - (x * 2 + y) % 150);
            p[3] = 255;
        }
    }
    const std::vector<uint8_t> packed = RunPack(rgba, kW, kH);
    const std::vector<uint8_t> model = vme_test::ModelPack(rgba, kW, kH);
    ASSERT_EQ(packed.size(), model.size());
    const size_t row = static_cast<size_t>(kW) * 4;
    const std::vector<uint8_t> lumaRows(packed.begin(), packed.begin() + 120 * row);
    const std::vector<uint8_t> chromaRows(packed.begin() + 120 * row, packed.begin() + 180 * row);
    const std::vector<uint8_t> rest(packed.begin() + 180 * row, packed.end());
    EXPECT_LE(MaxDifference(lumaRows, std::vector<uint8_t>(model.begin(), model.begin() + 120 * row)), 1);
    EXPECT_LE(MaxDifference(chromaRows, std::vector<uint8_t>(model.begin() + 120 * row, model.begin() + 180 * row)), 1);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; })) << "rows past 179 written";

    std::vector<uint8_t> flat(rgba.size());
    for (size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 90;
        flat[i + 1] = 60;
        flat[i + 2] = 170;
        flat[i + 3] = 255;
    }
    const std::vector<uint8_t> nv12 = PackedNV12(RunPack(flat, kW, kH), kW, kH);
    for (size_t i = 0; i < nv12.size(); ++i) {
        const uint8_t expected = i < static_cast<size_t>(kW) * kH ? 90 : (i % 2 == 0 ? 60 : 170);
        ASSERT_EQ(nv12[i], expected) << i;
    }
}

// The whole chain against the CPU model of both shaders: a flat non-skin
// frame comes back unchanged (within 1); textured frames, with and without
// skin-coloured chroma, match the model within the tolerance the GPU's
// texture filtering leaves (measured on llvmpipe: 0, 1, 1 and 2 levels for
// the four cases; the check allows 3).
TEST_F(GlChainTest, ChainMatchesCpuModel)
{
    const std::vector<uint8_t> map = SkinMap();
    struct Case {
        const char *name;
        int width, height;
        std::vector<uint8_t> frame;
    };
    auto lumaRamp = [](int x, int y) { return static_cast<uint8_t>(30 + (x * 7 + y * 3) % 200); };
    std::vector<Case> cases;
    cases.push_back({"flat non-skin", 64, 48,
                     MakeNV12(64, 48, [](int, int) { return static_cast<uint8_t>(140); },
                              [](int, int) { return std::make_pair<uint8_t, uint8_t>(50, 150); })});
    cases.push_back({"textured non-skin", 64, 48,
                     MakeNV12(64, 48, lumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(50, 150); })});
    cases.push_back({"textured skin", 96, 64,
                     MakeNV12(96, 64, lumaRamp, [](int, int) { return std::make_pair<uint8_t, uint8_t>(113, 150); })});
    cases.push_back({"skin edge across the frame", 128, 96, MakeNV12(128, 96, lumaRamp, [](int x, int y) {
                         return std::make_pair(static_cast<uint8_t>(60 + x * 2), static_cast<uint8_t>(120 + y));
                     })});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> gpu = PackedNV12(RunChain(c.frame, c.width, c.height), c.width, c.height);
        const std::vector<uint8_t> model = PackedNV12(
            vme_test::ModelPack(vme_test::ModelBeauty(c.frame, c.width, c.height, map), c.width, c.height), c.width,
            c.height);
        const int worst = MaxDifference(gpu, model);
        EXPECT_LE(worst, 3);
        if (std::string(c.name) == "flat non-skin") {
            EXPECT_LE(MaxDifference(gpu, c.frame), 1);
        }
        std::printf("%s: largest difference from the model %d\n", c.name, worst);
    }
}

// A noisy skin-coloured patch (Cb 113, Cr 150) on a background of the same
// noise with non-skin chroma (Cb 50): the beauty pass alone changes the
// background's luma nowhere (within 1) and smooths the patch: the patch's
// luma variance falls well below its value before (measured on llvmpipe:
// 52.3 to 22.5, a ratio of 0.43; the check asks for below 0.6).
TEST_F(GlChainTest, NoisySkinPatchIsSmoothedAndBackgroundKept)
{
    constexpr int kW = vme_test::kPatchWidth;
    constexpr int kH = vme_test::kPatchHeight;
    const std::vector<uint8_t> frame = vme_test::MakeNoisySkinPatchNV12();
    const std::vector<uint8_t> rgba = RunChain(frame, kW, kH, true);
    const vme_test::PatchSmoothing m = vme_test::MeasurePatchSmoothing(
        frame, [&](int x, int y) { return static_cast<double>(rgba[(static_cast<size_t>(y) * kW + x) * 4]); });
    EXPECT_LE(m.backgroundWorst, 1) << "non-skin luma changed";
    const double before = m.before;
    const double after = m.after;
    std::printf("skin patch luma variance %.2f before, %.2f after (ratio %.3f)\n", before, after, after / before);
    EXPECT_LT(after, before * 0.6);

    const std::vector<uint8_t> model = vme_test::ModelBeauty(frame, kW, kH, SkinMap());
    EXPECT_LE(MaxDifference(rgba, model), 3);
}
