// Skin smoothing of NV12 frames on the GPU device (OpenGL ES 3.1 compute, or
// an OpenGL ES 3 render pass).
#include "video_engine/process/metal/metal_face_beauty.h"

#include <GLES3/gl31.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/process/gpu/ellipse_map_table.h"

namespace vme_engine {
namespace {

// Smooths NV12 frames in one of two ways chosen at set-up from the device model: a compute
// dispatch that writes new Y and UV images, or a quad drawn into a luma texture. InitFaceBeauty
// must run first, because it makes the skin map, parameter block, sampler and pipeline that both
// ways share. Process then makes size-dependent destinations when a frame's size differs from the
// last one and runs the chosen path. A missing resource is held as a zero name, which the run
// methods test, so a failed set-up step leaves frames unchanged.
std::atomic<const char *> g_modelForTest{nullptr};

// Texture units of the three inputs and the binding of the parameter block
// (the shaders' layout).
constexpr GLuint kInputUnits = 3;
constexpr GLuint kParameterBinding = 1;
// The parameter block: p0..p3 as a vec4 and p4 after it (std140), padded to
// the block's 32 bytes.
constexpr size_t kParameterBufferBytes = 8 * sizeof(float);

// The decimal number at text (digits only; 0 when there is none).
long NumberAt(const char *text)
{
    long value = 0;
    // The bound on value ends the loop after at most nine significant digits, so the result stays
    // below 1000000000 and cannot overflow a 32-bit long.
    while (*text >= '0' && *text <= '9' && value < 100000000L) {
        value = value * 10 + (*text - '0');
        ++text;
    }
    return value;
}

void TraceComputeFailure(const char *description)
{
    VME_TRACE(kTraceModule, kTraceError, -1, "create newComputePipelineState failed:%s", description);
}

}  // namespace

// The first matching family decides: a string that contains "iPhone" is never tested for "iPad".
// Strings with neither take the render path.
bool MetalFaceBeauty::UsesComputePath(const char *model)
{
    if (model == nullptr) {
        return false;
    }
    const char *phone = strstr(model, "iPhone");
    if (phone != nullptr) {
        // "iPhone10,3" gives 10 and takes the compute path; "iPhone7,2" gives 7 and does not. A
        // name with no digits after it gives 0, which also means no.
        return NumberAt(phone + strlen("iPhone")) > 7;
    }
    const char *pad = strstr(model, "iPad");
    if (pad != nullptr) {
        return NumberAt(pad + strlen("iPad")) > 4;
    }
    return false;
}

void MetalFaceBeauty::SetDeviceModelForTest(const char *model)
{
    // Only the pointer is stored, so the string must stay alive for as long as InitFaceBeauty may
    // read it. A running filter keeps its path until it is set up again.
    g_modelForTest.store(model);
}

MetalFaceBeauty::MetalFaceBeauty() : MetalBase(0, 0.0, 0.0)
{
    name_ = "MetalFaceBeauty";
    fragmentFunctionName_ = "faceBeautyRenderShader";
}

MetalFaceBeauty::~MetalFaceBeauty()
{
    ReleaseDestinations();
    // With none of these made there is nothing left to delete, so the GPU context is not entered.
    if (computePipeline_ == 0 && skinMap_.name == 0 && parameterBuffer_ == 0 && sampler_ == 0) {
        return;
    }
    GpuScope scope;
    if (scope.Ok()) {
        // The GL delete calls ignore the name 0, so a partly built filter needs no separate test
        // for each object.
        glDeleteProgram(computePipeline_);
        glDeleteTextures(1, &skinMap_.name);
        glDeleteBuffers(1, &parameterBuffer_);
        glDeleteSamplers(1, &sampler_);
    }
}

// The filter's work goes through the one-argument overload; this hook reports 0 and changes
// nothing.
int32_t MetalFaceBeauty::Process(PixelBufferFrame &frame, GpuRenderTarget &target)
{
    (void)frame;
    (void)target;
    return 0;
}

int32_t MetalFaceBeauty::InitFaceBeauty()
{
    uint8_t *ellipseBuff = new (std::nothrow) uint8_t[kSkinMapBytes];
    if (ellipseBuff == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]new ellipseBuff failed");
        return -1;
    }
    FillSkinMap(ellipseBuff);
    BuildSkinMap(ellipseBuff);
    // The bytes are needed only for the upload: glTexSubImage2D has copied them by the time
    // BuildSkinMap returns.
    delete[] ellipseBuff;
    BuildParameters();

    const char *model = g_modelForTest.load();
    // This choice must come before SetupTexture and the pipeline creation, as it decides which
    // kind of each is made.
    computePath_ = UsesComputePath(model != nullptr ? model : GetDeviceModelString()) ? 1 : 0;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "Metal FaceBeauty pipline: computePipline(%d), renderPipline(%d) ",
              computePath_, computePath_ == 0 ? 1 : 0);
    // A second set-up starts the destinations over for the next frame.
    ReleaseDestinations();
    // A zero size makes the next frame's size count as changed, so Process makes destinations that
    // suit the path just chosen.
    SetOutputSize(0, 0);
    if (computePath_ != 0) {
        CreateComputePipeline();
    } else {
        CreateRenderPipeline();
    }
    GpuScope scope;
    // The sampler does not depend on the path or the size, so one is kept across repeated set-ups.
    if (scope.Ok() && sampler_ == 0) {
        glGenSamplers(1, &sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return 0;
}

void MetalFaceBeauty::BuildSkinMap(const uint8_t *bytes)
{
    GpuScope scope;
    if (!scope.Ok()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]skin map buffer not made: no GPU device");
        return;
    }
    // The old map goes first and the member is reset, so a failure further down leaves name 0 and
    // both passes decline to run.
    glDeleteTextures(1, &skinMap_.name);
    skinMap_ = GpuTexture();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, 256, 256);
    // The map's rows are tightly packed. Unpack state is shared by the whole context, so a row
    // length left by other code would skew the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RED, GL_UNSIGNED_BYTE, bytes);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]skin map buffer not made");
        return;
    }
    // The name is published only once the GL calls have raised no error, so a nonzero name stands
    // for a filled texture.
    skinMap_.name = name;
    skinMap_.format = kGpuTextureR8;
    skinMap_.width = 256;
    skinMap_.height = 256;
    skinMap_.label = "ellipseBuff";
}

// Recomputes the five values and replaces the uniform buffer. Without a GPU scope the CPU copy and
// the build count still change, while the buffer stays as it was.
void MetalFaceBeauty::BuildParameters()
{
    // Raising level 1 lowers the first two values: level 0 gives 1.0 and 1.0, level 1 gives 0.4
    // and 0.7.
    parameters_[0] = 1.0F - 0.6F * level1_;
    parameters_[1] = 1.0F - 0.3F * level1_;
    // The starting level of -0.47 gives 0.3 * -0.47 + 0.1 = -0.041, which the next value repeats.
    parameters_[2] = 0.3F * level2_ + 0.1F;
    parameters_[3] = parameters_[2];
    // The third and fourth values are equal by construction; both follow level 2.
    parameters_[4] = 0.6F * (level3_ - 0.5F);
    // Level 3 is centred on 0.5: the starting level gives 0, and 1.0 gives 0.3.
    ++parameterBuilds_;
    GpuScope scope;
    if (!scope.Ok()) {
        return;
    }
    // Eight floats are uploaded though five are set; the last three stay 0 as padding, so the
    // buffer covers the full std140 block.
    float block[kParameterBufferBytes / sizeof(float)] = {0};
    std::copy(parameters_, parameters_ + kParameterCount, block);
    glDeleteBuffers(1, &parameterBuffer_);
    parameterBuffer_ = 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, kParameterBufferBytes, block, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &buffer);
        return;
    }
    parameterBuffer_ = buffer;
}

void MetalFaceBeauty::SetBeautyLevel1(float level)
{
    // NaN compares unequal to everything, so without the finite test it would be stored and then
    // force a rebuild on every call. The other two setters keep the same rule.
    if (std::isfinite(level) && level != level1_) {
        level1_ = level;
        BuildParameters();
    }
}

void MetalFaceBeauty::SetBeautyLevel2(float level)
{
    if (std::isfinite(level) && level != level2_) {
        level2_ = level;
        BuildParameters();
    }
}

void MetalFaceBeauty::SetBeautyLevel3(float level)
{
    if (std::isfinite(level) && level != level3_) {
        level3_ = level;
        BuildParameters();
    }
}

void MetalFaceBeauty::CreateComputePipeline()
{
    GpuLibrary *library = MetalDevice::Instance().GetLibrary();
    GpuScope scope;
    if (library == nullptr || !scope.Ok()) {
        TraceComputeFailure("no shader library");
        return;
    }
    const GLuint shader = library->Function(computeFunctionName_);
    // Both tests are needed: the name may be absent from the library, or belong to a function of
    // another stage.
    if (shader == 0 || !library->IsComputeFunction(computeFunctionName_)) {
        char description[256] = {0};
        (void)snprintf(description, sizeof(description),
                       "no compute function %s in the library (it needs OpenGL ES 3.1 and GL_NV_image_formats)",
                       computeFunctionName_.c_str());
        TraceComputeFailure(description);
        return;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[512] = {0};
        // The array is zeroed and one byte is held back, so the text stays terminated even when
        // the log is cut short.
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        TraceComputeFailure(log);
        glDeleteProgram(program);
        return;
    }
    // The shader is detached but not deleted, since it was handed out by the library and not
    // created here.
    glDetachShader(program, shader);
    // The previous program is dropped only after the new one has linked, so a failed rebuild keeps
    // the earlier pipeline.
    glDeleteProgram(computePipeline_);
    computePipeline_ = program;
}

void MetalFaceBeauty::CreateRenderPipeline()
{
    (void)LoadRotationCoordinates(0);
    (void)CreateVertexCoordBuffer();
    (void)CreateTextureCoordBuffer();
    if (CreatePipelineState() != 0) {
        return;
    }
    GpuScope scope;
    if (scope.Ok()) {
        // The block binding is stored in the program, so setting it once here serves every later
        // draw. The index is invalid when the linked program has no active block of this name.
        const GLuint block = glGetUniformBlockIndex(pipeline_, "FaceBeautyParams");
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(pipeline_, block, kParameterBinding);
        }
    }
}

// Also clears the buffer pointer, which RunCompute tests before it writes. A frame that still
// points at this buffer must not be used after this call.
void MetalFaceBeauty::ReleaseDestinations()
{
    destinationY_.Release();
    destinationUV_.Release();
    CpuPixelBufferRelease(destinationBuffer_);
    destinationBuffer_ = nullptr;
}

void MetalFaceBeauty::SetupTexture()
{
    if (outputWidth_ <= 0 || outputHeight_ <= 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]invalid m_outputSize, SetupTexture failed");
        return;
    }
    ReleaseDestinations();
    const auto width = static_cast<uint32_t>(outputWidth_);
    const auto height = static_cast<uint32_t>(outputHeight_);
    // The render path replaces luma only, so it needs neither a chroma texture nor a pixel buffer.
    if (computePath_ == 0) {
        if (destinationY_.Create(width, height, kGpuTextureR8) != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]m_destTextureY not made");
            return;
        }
        destinationY_.Texture().label = "m_destTextureY";
        return;
    }
    {
        // Tests that the GPU can be entered before any memory is allocated; the braces close the
        // scope again before the creation calls.
        GpuScope scope;
        if (!scope.Ok()) {
            VME_TRACE(kTraceModule, kTraceError, -1, "CVMetalTextureCacheCreate failed: %d", -1);
            return;
        }
    }
    const int32_t created = CpuPixelBufferCreate(width, height, kPixelFormatNV12Full, &destinationBuffer_);
    if (created != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "CVPixelBufferCreate failed: %d", created);
        destinationBuffer_ = nullptr;
        return;
    }
    const CpuPixelBuffer &buffer = *destinationBuffer_;
    // The sizes come from the buffer's planes, not from the frame, so each texture matches the
    // plane it is later read back into.
    if (destinationY_.Create(buffer.planeWidths[0], buffer.planeHeights[0], kGpuTextureR8) != 0 ||
        destinationUV_.Create(buffer.planeWidths[1], buffer.planeHeights[1], kGpuTextureRG8) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "[MetalFaceBeauty]destination textures not made");
        // The compute path needs all three destinations, so a partial set is given back.
        ReleaseDestinations();
        return;
    }
    destinationY_.Texture().label = "m_destTextureY";
    destinationUV_.Texture().label = "m_destTextureUV";
}

void MetalFaceBeauty::ComputeDispatchSizes()
{
    // Zeros mark the sizes as unusable. RunCompute refuses to dispatch on them, so each early
    // return below disables the pass.
    std::fill(threadsPerThreadgroup_, threadsPerThreadgroup_ + 3, 0);
    std::fill(threadgroupsPerGrid_, threadgroupsPerGrid_ + 3, 0);
    GpuScope scope;
    if (!scope.Ok() || computePipeline_ == 0 || outputWidth_ <= 0 || outputHeight_ <= 0) {
        return;
    }
    // The program's work group is fixed by its shader: its width is the
    // execution width, all its invocations (within the device's limit)
    // the most threads a group runs.
    GLint group[3] = {0, 0, 0};
    glGetProgramiv(computePipeline_, GL_COMPUTE_WORK_GROUP_SIZE, group);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &limit);
    if (group[0] <= 0 || group[1] <= 0 || group[2] <= 0 || limit <= 0) {
        return;
    }
    const uint64_t w = static_cast<uint64_t>(group[0]);
    // For a 16 by 16 by 1 group and a limit of at least 256, m is 256 and rows is 16, which
    // matches the group's height. A limit of 128 would give 8 rows and be refused.
    const uint64_t m =
        std::min(static_cast<uint64_t>(group[0]) * static_cast<uint64_t>(group[1]) * static_cast<uint64_t>(group[2]),
                 static_cast<uint64_t>(limit));
    const uint64_t rows = m / w;
    if (rows == 0 || rows != static_cast<uint64_t>(group[1]) || group[2] != 1) {
        // Groups of another shape than the program's would leave pixels out.
        return;
    }
    const auto width = static_cast<uint64_t>(outputWidth_);
    const auto height = static_cast<uint64_t>(outputHeight_);
    threadsPerThreadgroup_[0] = w;
    threadsPerThreadgroup_[1] = rows;
    threadsPerThreadgroup_[2] = 1;
    // Rounding up covers the edge pixels: 1080 rows in groups of 16 give (1080 + 15) / 16 = 68
    // groups, where plain division would give 67 and leave 8 rows unwritten.
    threadgroupsPerGrid_[0] = (width + w - 1) / w;
    threadgroupsPerGrid_[1] = (height + rows - 1) / rows;
    threadgroupsPerGrid_[2] = 1;
}

void MetalFaceBeauty::Process(PixelBufferFrame &frame)
{
    const PlatformObjectArray *textures = frame.textures;
    // The run methods use texture entries 0 and 1 without testing them again, so these checks are
    // their precondition.
    if (frame.imageType != kPixelBufferNV12 || textures == nullptr || textures->GetCount() < 2 ||
        textures->At(0) == nullptr || textures->At(1) == nullptr) {
        return;
    }
    // Without its pipeline the pass cannot run: the frame goes on as it
    // came (the failure was traced when the pipeline was made).
    if ((computePath_ != 0 && computePipeline_ == 0) || (computePath_ == 0 && pipeline_ == 0)) {
        return;
    }
    if (outputWidth_ != frame.width || outputHeight_ != frame.height) {
        // The order matters: SetupTexture and ComputeDispatchSizes both read the output size
        // stored here.
        SetOutputSize(frame.width, frame.height);
        SetupTexture();
        if (computePath_ != 0) {
            ComputeDispatchSizes();
        }
    }
    if (computePath_ != 0) {
        (void)RunCompute(frame);
    } else {
        (void)RunRender(frame);
    }
}

// The frame is modified only after the dispatch and both read-backs have succeeded, so a false
// result leaves it as it came.
bool MetalFaceBeauty::RunCompute(PixelBufferFrame &frame)
{
    GpuTexture &y = destinationY_.Texture();
    GpuTexture &uv = destinationUV_.Texture();
    if (destinationBuffer_ == nullptr || y.name == 0 || uv.name == 0 || skinMap_.name == 0 ||
        parameterBuffer_ == 0 || sampler_ == 0 || threadgroupsPerGrid_[0] == 0 || threadgroupsPerGrid_[1] == 0) {
        return false;
    }
    GLint maxGroups[2] = {0, 0};
    {
        GpuScope scope;
        if (!scope.Ok()) {
            return false;
        }
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &maxGroups[0]);
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 1, &maxGroups[1]);
        // A dispatch beyond the device's group count is a GL error and would write nothing, so it
        // is refused beforehand.
        if (threadgroupsPerGrid_[0] > static_cast<uint64_t>(maxGroups[0]) ||
            threadgroupsPerGrid_[1] > static_cast<uint64_t>(maxGroups[1])) {
            return false;
        }
        const GLuint inputs[kInputUnits] = {frame.textures->At(0)->name, frame.textures->At(1)->name, skinMap_.name};
        glUseProgram(computePipeline_);
        for (GLuint unit = 0; unit < kInputUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, inputs[unit]);
            // A bound sampler object overrides the texture's own filter and wrap settings, so the
            // frame's planes are read linearly and clamped whatever they were set to.
            glBindSampler(unit, sampler_);
        }
        glBindImageTexture(0, y.name, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R8);
        glBindImageTexture(1, uv.name, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RG8);
        glBindBufferBase(GL_UNIFORM_BUFFER, kParameterBinding, parameterBuffer_);
        glDispatchCompute(static_cast<GLuint>(threadgroupsPerGrid_[0]), static_cast<GLuint>(threadgroupsPerGrid_[1]),
                          static_cast<GLuint>(threadgroupsPerGrid_[2]));
        // Image writes are not ordered with later reads by themselves. These bits make them
        // visible to sampling, framebuffer access and texture updates that follow.
        glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
        glBindBufferBase(GL_UNIFORM_BUFFER, kParameterBinding, 0);
        glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R8);
        glBindImageTexture(1, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RG8);
        // Samplers stay bound to their units across programs, so leaving them would change how
        // later passes read their textures.
        for (GLuint unit = 0; unit < kInputUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindSampler(unit, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glFinish();
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
    }
    // The pixel buffer is CPU memory here: the pass's planes are read back
    // into it, so that the buffer and the textures the frame hands on agree.
    CpuPixelBuffer &buffer = *destinationBuffer_;
    for (uint32_t plane = 0; plane < 2; ++plane) {
        const GpuTexture &texture = plane == 0 ? y : uv;
        const size_t capacity = CpuPixelBufferPlaneBytes(buffer, plane);
        // The strides are the buffer's own, so padded rows are kept, and the plane's byte count
        // bounds the write.
        if (GpuReadTexture(texture, buffer.planes[plane], buffer.strides[plane], capacity) != 0) {
            return false;
        }
    }
    // A pixel buffer the frame owned is replaced, not lost.
    if ((frame.ownsPixelBuffer & 1U) != 0 && frame.pixelBuffer != nullptr && frame.pixelBuffer != &buffer &&
        frame.pixelBuffer != frame.CreatedPixelBuffer()) {
        // Bit 0 marks ownership. The filter's own buffer is excluded, so a frame that comes round
        // again does not release the destination; the frame's created buffer is left alone as
        // well.
        CpuPixelBufferRelease(frame.pixelBuffer);
    }
    frame.pixelBuffer = &buffer;
    // Cleared because the filter keeps ownership. The pointer holds until the destinations are
    // released: at a size change, a new set-up or destruction.
    frame.ownsPixelBuffer = 0;
    frame.textures->Set(&y, 0);
    frame.textures->Set(&uv, 1);
    return true;
}

bool MetalFaceBeauty::RunRender(PixelBufferFrame &frame)
{
    if (destinationY_.Framebuffer() == 0 || skinMap_.name == 0 || parameterBuffer_ == 0 || sampler_ == 0) {
        return false;
    }
    const GpuTexture *inputs[kInputUnits] = {frame.textures->At(0), frame.textures->At(1), &skinMap_};
    GpuScope scope;
    if (!scope.Ok()) {
        return false;
    }
    // The target is cleared to black first, so nothing of the previous frame remains where the
    // quad might not draw.
    glBindFramebuffer(GL_FRAMEBUFFER, destinationY_.Framebuffer());
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint unit = 0; unit < kInputUnits; ++unit) {
        // DrawQuad is given textures but no samplers, so the samplers and the parameter block are
        // bound around the call.
        glBindSampler(unit, sampler_);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, kParameterBinding, parameterBuffer_);
    const int32_t drawn = DrawQuad(inputs, static_cast<int32_t>(kInputUnits), destinationY_);
    glBindBufferBase(GL_UNIFORM_BUFFER, kParameterBinding, 0);
    for (GLuint unit = 0; unit < kInputUnits; ++unit) {
        glBindSampler(unit, 0);
    }
    glFinish();
    // The result is tested only after the bindings are undone, so a failed draw leaves no state
    // behind either.
    if (drawn != 0) {
        return false;
    }
    // Only the luma entry changes; entry 1 and the frame's pixel buffer stay the caller's, so that
    // buffer still holds the unsmoothed picture.
    frame.textures->Set(&destinationY_.Texture(), 0);
    return true;
}

}  // namespace vme_engine
