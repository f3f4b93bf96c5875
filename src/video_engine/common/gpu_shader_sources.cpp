// The engine's built-in GLSL ES 3 shaders. The vertex stage turns y over so
// that the first row of a render target's memory (the first row read back)
// is the top of the picture, where texture row 0 is drawn at rotation 0.
#include "video_engine/common/metal_device.h"

namespace vme_engine {
namespace {

constexpr char kOneInputVertex[] = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 inputTextureCoordinate;
out highp vec2 textureCoordinate;
void main()
{
    gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
    textureCoordinate = inputTextureCoordinate;
}
)";

constexpr char kPassthroughFragment[] = R"(#version 300 es
precision highp float;
in highp vec2 textureCoordinate;
uniform sampler2D inputTexture;
out vec4 fragColor;
void main()
{
    fragColor = texture(inputTexture, textureCoordinate);
}
)";

const GpuShaderSource kSources[] = {
    {"oneInputVertex", true, kOneInputVertex},
    {"passthroughFragment", false, kPassthroughFragment},
};

}  // namespace

const GpuShaderSource *GpuShaderSources(uint32_t *count)
{
    *count = static_cast<uint32_t>(sizeof(kSources) / sizeof(kSources[0]));
    return kSources;
}

}  // namespace vme_engine
