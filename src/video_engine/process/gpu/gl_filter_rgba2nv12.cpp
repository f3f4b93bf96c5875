// The NV12 packing pass.
#include "video_engine/process/gpu/gl_filter_rgba2nv12.h"

#include <GLES2/gl2.h>

#include "video_engine/process/gpu/gl_program.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

const char GLFilterRGBA2NV12::kVertexShader[] =
    "attribute vec4 position;attribute vec4 inputTextureCoordinate;varying vec2 textureCoordinate;\n"
    "void main(){gl_Position = position;textureCoordinate = vec2(inputTextureCoordinate.x,  "
    "inputTextureCoordinate.y);}";

// Output pixel n (row by row from texture coordinate y = 0) carries four
// bytes: in the first quarter of the rows four consecutive Y samples, in the
// next eighth two Cb, Cr pairs. Positions are normalised by the size without
// a half-texel offset, so each sample falls on the corner between texels.
// Rows past 3/8 are discarded and keep the framebuffer's cleared value.
const char GLFilterRGBA2NV12::kFragmentShader[] = R"(precision highp float;
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform float uWidth;
uniform float uHeight;
vec4 calculateY(float x, float y, float dx)
{
    return vec4(texture2D(inputImageTexture, vec2(x, y)).r,
                texture2D(inputImageTexture, vec2(x + 1.0 * dx, y)).r,
                texture2D(inputImageTexture, vec2(x + 2.0 * dx, y)).r,
                texture2D(inputImageTexture, vec2(x + 3.0 * dx, y)).r);
}
vec4 calculateUV(float x, float y, float dx)
{
    vec4 first = texture2D(inputImageTexture, vec2(x, y));
    vec4 second = texture2D(inputImageTexture, vec2(x + 2.0 * dx, y));
    return vec4(first.g, first.b, second.g, second.b);
}
void main()
{
    if (textureCoordinate.y > 0.375) {
        discard;
    }
    float y4xSum = uWidth * uHeight / 4.0;
    float yuv4xOffset = floor(textureCoordinate.y * uHeight) * uWidth + floor(textureCoordinate.x * uWidth);
    if (textureCoordinate.y<=0.25) {
        float yOffset = yuv4xOffset * 4.0 + 1.0;
        float yX = floor(mod(yOffset, uWidth));
        float yY = floor(yOffset / uWidth);
        gl_FragColor = calculateY(yX / uWidth, yY / uHeight, 1.0 / uWidth);
    } else {
        float uvOffset;
        uvOffset = (yuv4xOffset - y4xSum) * 2.0 + 1.0;
        float uvX = floor(mod(uvOffset, uWidth / 2.0)) * 2.0;
        float uvY = floor(uvOffset / (uWidth / 2.0)) * 2.0;
        uvY = uvY - 1.0;
        gl_FragColor = calculateUV(uvX / uWidth, uvY / uHeight, 1.0 / uWidth);
    }
}
)";

GLFilterRGBA2NV12::GLFilterRGBA2NV12() : GLFilter(kVertexShader, kFragmentShader) {}

void GLFilterRGBA2NV12::onInitialized()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterRGBA2NV12::onInitialized()");
    GLFilter::onInitialized();
    runOnDraw(new GLFilterTask{SET_INIT_NV12_TASK, nullptr});
}

void GLFilterRGBA2NV12::init_task()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterRGBA2NV12::init_task()");
    const GLuint program = programName();
    widthLocation_ = glGetUniformLocation(program, "uWidth");
    heightLocation_ = glGetUniformLocation(program, "uHeight");
    setFloat(widthLocation_, static_cast<float>(width_));
    setFloat(heightLocation_, static_cast<float>(height_));
}

}  // namespace vme_engine
