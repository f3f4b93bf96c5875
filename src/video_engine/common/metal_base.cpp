// The base render pass over OpenGL ES 3.
#include "video_engine/common/metal_base.h"

#include <GLES3/gl3.h>

#include "support/securec.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Draws up to three textures as one rectangle into a render target through a linked shader
// program. Positions and texture coordinates live in two arrays that are adjusted for rotation,
// mirroring and insets, then copied into GPU buffers; a later change to an array shows only after
// its buffer is created again. CreatePipelineState links the program, and DrawQuad refuses to draw
// until the program and both buffers exist. The rotation, mirror and display-mode setters raise
// changed_ when a value differs, and TakeChanged reads and clears it.
constexpr float kDefaultVertices[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};

// The pairs follow the vertex order above: top left, top right, bottom left, bottom right. In the
// 90 table the top left corner samples (0, 1) and the top right (0, 0), so the picture's v axis
// runs across the quad.
constexpr float kRotation0[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kRotation90[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
constexpr float kRotation180[8] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kRotation270[8] = {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char *kSamplerNames[3] = {"inputTexture", "inputTexture2", "inputTexture3"};

}  // namespace

MetalBase::MetalBase(int32_t rotation, double width, double height)
    : rotation_(rotation), sourceRotation_(rotation), outputWidth_(width), outputHeight_(height)
{
    (void)memcpy_s(vertexCoordinates_, sizeof(vertexCoordinates_), kDefaultVertices, sizeof(kDefaultVertices));
    (void)memcpy_s(textureCoordinates_, sizeof(textureCoordinates_), kRotation0, sizeof(kRotation0));
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = width;
    viewport_[3] = height;
    changed_.store(true);
}

MetalBase::~MetalBase()
{
    // A pass that made no GPU objects has nothing to free and needs no GpuScope.
    if (vertexBuffer_ == 0 && textureBuffer_ == 0 && pipeline_ == 0) {
        return;
    }
    GpuScope scope;
    if (scope.Ok()) {
        // GL ignores the name 0 in these deletes, so a partly set up pass needs no separate
        // checks.
        glDeleteBuffers(1, &vertexBuffer_);
        glDeleteBuffers(1, &textureBuffer_);
        glDeleteProgram(pipeline_);
    }
}

void MetalBase::SetFlipFlag(uint32_t mirror)
{
    // Only bit 0 counts: 3 sets the mirror, 2 clears it.
    if ((mirror & 1U) != mirror_) {
        mirror_ = mirror & 1U;
        changed_.store(true);
    }
}

void MetalBase::SetRotations(int32_t rotation, int32_t sourceRotation)
{
    if (rotation != rotation_ || sourceRotation != sourceRotation_) {
        rotation_ = rotation;
        sourceRotation_ = sourceRotation;
        changed_.store(true);
    }
}

void MetalBase::SetDisplayMode(int32_t mode)
{
    if (mode != displayMode_) {
        displayMode_ = mode;
        changed_.store(true);
    }
}

void MetalBase::SetOutputSize(double width, double height)
{
    // The size reaches the next DrawQuad through viewport_; the coordinates do not depend on it,
    // and changed_ stays as it was.
    outputWidth_ = width;
    outputHeight_ = height;
    viewport_[2] = width;
    viewport_[3] = height;
}

const float *MetalBase::GetRotationCoordinates(int32_t degrees)
{
    switch (degrees) {
        case 0:
            return kRotation0;
        case 90:
            return kRotation90;
        case 180:
            return kRotation180;
        case 270:
            return kRotation270;
        default:
            return nullptr;
    }
}

bool MetalBase::LoadRotationCoordinates(int32_t degrees)
{
    const float *table = GetRotationCoordinates(degrees);
    if (table == nullptr) {
        return false;
    }
    (void)memcpy_s(textureCoordinates_, sizeof(textureCoordinates_), table, sizeof(textureCoordinates_));
    return true;
}

void MetalBase::UpdateCoordinates()
{
    if (mirror_ == 0) {
        return;
    }
    // The picture's horizontal axis is v when the source lies turned.
    const int first = (sourceRotation_ == 90 || sourceRotation_ == 270) ? 1 : 0;
    // Flipping twice restores the old values, so this should run once after a rotation table is
    // loaded. With source rotation 0, the top corners (0, 0) and (1, 0) become (1, 0) and (0, 0);
    // with the 90 table, (0, 1) and (0, 0) become (0, 0) and (0, 1). Either way left and right
    // change places.
    for (int i = first; i < 8; i += 2) {
        textureCoordinates_[i] = 1.0f - textureCoordinates_[i];
    }
}

void MetalBase::SetTextureCoordinates(uint32_t axis, float value)
{
    for (int i = 0; i < 8; ++i) {
        const bool onAxis = (i % 2 == 0) ? (axis & kAxisU) != 0 : (axis & kAxisV) != 0;
        if (onAxis) {
            // Meant for coordinates still at exactly 0 or 1: a value of 0.1 turns them into 0.1
            // and 0.9, trimming both edges alike. A second call would take 0.1 for the far edge.
            textureCoordinates_[i] = textureCoordinates_[i] == 0.0f ? value : 1.0f - value;
        }
    }
}

void MetalBase::InsetVertexCoordinates(uint32_t axis, float value)
{
    for (int i = 0; i < 8; ++i) {
        const bool onAxis = (i % 2 == 0) ? (axis & kAxisU) != 0 : (axis & kAxisV) != 0;
        if (onAxis) {
            // A value of 0.25 moves -1 to -0.75 and 1 to 0.75, which leaves an even margin; this
            // too expects untouched corners.
            vertexCoordinates_[i] = vertexCoordinates_[i] == -1.0f ? value - 1.0f : 1.0f - value;
        }
    }
}

int32_t MetalBase::MakeBuffer(uint32_t &buffer, const float *coordinates, std::string &label, const char *text)
{
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    glDeleteBuffers(1, &buffer);
    buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), coordinates, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        // On failure the name goes back to 0, which is how DrawQuad recognises a missing buffer.
        glDeleteBuffers(1, &buffer);
        buffer = 0;
        return -1;
    }
    label = text;
    return 0;
}

int32_t MetalBase::CreateVertexCoordBuffer()
{
    return MakeBuffer(vertexBuffer_, vertexCoordinates_, vertexBufferLabel_, "vertex coor buffer");
}

int32_t MetalBase::CreateTextureCoordBuffer()
{
    return MakeBuffer(textureBuffer_, textureCoordinates_, textureBufferLabel_, "texture coor buffer");
}

int32_t MetalBase::CreatePipelineState()
{
    GpuLibrary *library = MetalDevice::Instance().GetLibrary();
    GpuScope scope;
    if (library == nullptr || !scope.Ok()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "create newRenderPipelineStateWithDescriptor failed:%s",
                  "no shader library");
        return -1;
    }
    const GLuint vertex = library->Function(vertexFunctionName_);
    const GLuint fragment = library->Function(fragmentFunctionName_);
    // Both names must resolve, and each to its own kind: a vertex function in the fragment slot is
    // refused before any program is created.
    if (vertex == 0 || fragment == 0 || !library->IsVertexFunction(vertexFunctionName_) ||
        library->IsVertexFunction(fragmentFunctionName_)) {
        VME_TRACE(kTraceModule, kTraceError, -1, "create newRenderPipelineStateWithDescriptor failed:%s",
                  "missing function");
        return -1;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[512] = {0};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        VME_TRACE(kTraceModule, kTraceError, -1, "create newRenderPipelineStateWithDescriptor failed:%s", log);
        glDeleteProgram(program);
        return -1;
    }
    // The linked program no longer needs the shader objects, and detaching leaves them to the
    // library for other pipelines.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    // The old program is dropped only after the new one has linked, so a failed call leaves the
    // earlier pipeline usable.
    glDeleteProgram(pipeline_);
    pipeline_ = program;
    return 0;
}

int32_t MetalBase::DrawQuad(const GpuTexture *const *textures, int32_t count, const GpuRenderTarget &target)
{
    if (count < 0 || count > 3 || (count > 0 && textures == nullptr)) {
        return -1;
    }
    GpuScope scope;
    if (!scope.Ok() || pipeline_ == 0 || vertexBuffer_ == 0 || textureBuffer_ == 0 || target.Framebuffer() == 0) {
        return -1;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    // The casts cut off fractions: a width of 359.5 gives a viewport 359 wide.
    glViewport(static_cast<GLint>(viewport_[0]), static_cast<GLint>(viewport_[1]),
               static_cast<GLsizei>(viewport_[2]), static_cast<GLsizei>(viewport_[3]));
    glUseProgram(pipeline_);
    // glVertexAttribPointer records the buffer bound at that moment, so each bind must come before
    // its pointer call. The vertex function has to take positions at location 0 and texture
    // coordinates at location 1.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, textureBuffer_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, textures[i]->name);
        const GLint location = glGetUniformLocation(pipeline_, kSamplerNames[i]);
        // The location is -1 when the program has no active sampler of that name; the texture is
        // then bound but not sampled.
        if (location >= 0) {
            glUniform1i(location, i);
        }
    }
    // Four vertices as a strip form two triangles that share the diagonal from top right to bottom
    // left.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The bindings are undone so that later GL work in this context does not inherit them.
    for (int32_t i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

}  // namespace vme_engine
