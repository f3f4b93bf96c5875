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

// Full-range YUV from a luma texture and an interleaved chroma texture; the
// colour matrix (three columns) comes from the renderer.
constexpr char kYuvConversionFullRangeFragment[] = R"(#version 300 es
precision highp float;
in highp vec2 textureCoordinate;
uniform sampler2D inputTexture;
uniform sampler2D inputTexture2;
uniform mat3 colorConversionMatrix;
out vec4 fragColor;
void main()
{
    vec3 yuv;
    yuv.x = texture(inputTexture, textureCoordinate).r;
    yuv.yz = texture(inputTexture2, textureCoordinate).rg - vec2(0.5, 0.5);
    fragColor = vec4(clamp(colorConversionMatrix * yuv, 0.0, 1.0), 1.0);
}
)";

// BT.601 video range (luma 16..235, chroma 16..240) from Y, U and V
// textures.
constexpr char kYuvI420ConversionFragment[] = R"(#version 300 es
precision highp float;
in highp vec2 textureCoordinate;
uniform sampler2D inputTexture;
uniform sampler2D inputTexture2;
uniform sampler2D inputTexture3;
out vec4 fragColor;
void main()
{
    float y = 1.164383 * (texture(inputTexture, textureCoordinate).r - 0.0627451);
    float u = texture(inputTexture2, textureCoordinate).r - 0.5019608;
    float v = texture(inputTexture3, textureCoordinate).r - 0.5019608;
    vec3 rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

const GpuShaderSource kSources[] = {
    {"oneInputVertex", true, kOneInputVertex},
    {"passthroughFragment", false, kPassthroughFragment},
    {"yuvConversionFullRangeFragment", false, kYuvConversionFullRangeFragment},
    {"yuvI420ConversionFragment", false, kYuvI420ConversionFragment},
};

}  // namespace

const GpuShaderSource *GpuShaderSources(uint32_t *count)
{
    *count = static_cast<uint32_t>(sizeof(kSources) / sizeof(kSources[0]));
    return kSources;
}

}  // namespace vme_engine
