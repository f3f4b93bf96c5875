// The engine's built-in GLSL ES 3 shaders. The vertex stage turns y over so
// that the first row of a render target's memory (the first row read back)
// is the top of the picture, where texture row 0 is drawn at rotation 0.
#include "video_engine/common/gpu_face_beauty_glsl.h"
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

// The face beauty's parameters (binding 1): params p0..p3 and the
// brightness p4, five floats in a row.
#define DODADA_FACE_BEAUTY_PARAMS_BLOCK "FaceBeautyParams { highp vec4 params; highp float brightness; };\n"

// Face beauty drawn into a single-channel luma target: the frame's Y
// texture, its interleaved chroma texture and the skin map, sampled with
// linear filtering; the blur step is two texels of the Y texture.
constexpr char kFaceBeautyRenderShader[] = R"(#version 300 es
precision highp float;
in highp vec2 textureCoordinate;
uniform sampler2D inputTexture;
uniform sampler2D inputTexture2;
uniform sampler2D inputTexture3;
layout(std140) uniform )" DODADA_FACE_BEAUTY_PARAMS_BLOCK R"(out vec4 fragColor;
highp float sampleLuma(highp vec2 coordinate)
{
    return texture(inputTexture, coordinate).r;
}
highp vec2 sampleChroma(highp vec2 coordinate)
{
    return texture(inputTexture2, coordinate).rg;
}
highp float sampleSkinMap(highp vec2 chroma)
{
    return texture(inputTexture3, chroma).r;
}
)" DODADA_FACE_BEAUTY_SMOOTHING_GLSL R"(
void main()
{
    highp vec2 step = vec2(2.0) / vec2(textureSize(inputTexture, 0));
    fragColor = vec4(faceBeautyLuma(textureCoordinate, step, params, brightness), 0.0, 0.0, 1.0);
}
)";

// Face beauty as an OpenGL ES 3.1 compute pass writing a whole NV12 frame:
// one invocation a luma pixel writes the smoothed Y, and those at even
// coordinates copy the chroma pair of their 2 x 2 block. Single- and
// two-channel 8-bit images need GL_NV_image_formats.
constexpr char kFaceBeautyComputeShader[] = R"(#version 310 es
#extension GL_NV_image_formats : require
precision highp float;
precision highp int;
precision highp image2D;
layout(local_size_x = 16, local_size_y = 8, local_size_z = 1) in;
layout(binding = 0) uniform highp sampler2D lumaTexture;
layout(binding = 1) uniform highp sampler2D chromaTexture;
layout(binding = 2) uniform highp sampler2D skinMapTexture;
layout(r8, binding = 0) writeonly uniform highp image2D destinationY;
layout(rg8, binding = 1) writeonly uniform highp image2D destinationUV;
layout(std140, binding = 1) uniform )" DODADA_FACE_BEAUTY_PARAMS_BLOCK R"(highp float sampleLuma(highp vec2 coordinate)
{
    return textureLod(lumaTexture, coordinate, 0.0).r;
}
highp vec2 sampleChroma(highp vec2 coordinate)
{
    return textureLod(chromaTexture, coordinate, 0.0).rg;
}
highp float sampleSkinMap(highp vec2 chroma)
{
    return textureLod(skinMapTexture, chroma, 0.0).r;
}
)" DODADA_FACE_BEAUTY_SMOOTHING_GLSL R"(
void main()
{
    ivec2 size = imageSize(destinationY);
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= size.x || pixel.y >= size.y) {
        return;
    }
    highp vec2 coordinate = (vec2(pixel) + 0.5) / vec2(size);
    highp vec2 step = vec2(2.0) / vec2(textureSize(lumaTexture, 0));
    highp float luma = faceBeautyLuma(coordinate, step, params, brightness);
    imageStore(destinationY, pixel, vec4(luma, 0.0, 0.0, 1.0));
    ivec2 pair = pixel / 2;
    ivec2 chromaSize = imageSize(destinationUV);
    if (pixel == pair * 2 && pair.x < chromaSize.x && pair.y < chromaSize.y) {
        imageStore(destinationUV, pair, vec4(texelFetch(chromaTexture, pair, 0).rg, 0.0, 1.0));
    }
}
)";

const GpuShaderSource kSources[] = {
    {"oneInputVertex", kGpuVertexStage, kOneInputVertex},
    {"passthroughFragment", kGpuFragmentStage, kPassthroughFragment},
    {"yuvConversionFullRangeFragment", kGpuFragmentStage, kYuvConversionFullRangeFragment},
    {"yuvI420ConversionFragment", kGpuFragmentStage, kYuvI420ConversionFragment},
    {"faceBeautyRenderShader", kGpuFragmentStage, kFaceBeautyRenderShader},
    {"faceBeautyComputeShader", kGpuComputeStage, kFaceBeautyComputeShader},
};

}  // namespace

const GpuShaderSource *GpuShaderSources(uint32_t *count)
{
    *count = static_cast<uint32_t>(sizeof(kSources) / sizeof(kSources[0]));
    return kSources;
}

}  // namespace vme_engine
