// The skin-smoothing pass.
#include "video_engine/process/gpu/gl_filter_face_beauty.h"

#include <GLES2/gl2.h>

#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

// Luma only: a blur of 29 weights on the diagonals (two texels a step), a
// high pass sharpened by five hard-light passes, a smoothed value blended
// by screen, lighten and soft light, then mixed back with the original by
// the skin weight: the skin map looked up with the chroma of the pixel and
// its 24 neighbours (a fixed 1920 x 1080 texel step). Chroma passes through.
const char GLFilterFaceBeauty::kFragmentShader[] = R"(precision highp float;
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform sampler2D EllipseMap;
uniform highp vec2 singleStepOffset;
uniform highp vec4 params;
uniform highp float brightness;
highp vec2 blurCoordinates[24];
float mWidth = 1920.0;
float mHeight = 1080.0;
highp float hardLight(highp float color)
{
    if (color <= 0.5) {
        color = color * color * 2.0;
    } else {
        color = 1.0 - ((1.0 - color) * (1.0 - color) * 2.0);
    }
    return color;
}
highp float skinWeight(highp vec2 coordinate)
{
    highp vec2 chroma = texture2D(inputImageTexture1, coordinate).ra;
    return texture2D(EllipseMap, chroma).r;
}
highp float BlurSkinCenter()
{
    highp float sampleColor = skinWeight(textureCoordinate);
    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, 1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 0.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 0.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, -1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, -1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, -1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, 2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, 2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, 2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, -2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-1.0 / mWidth, -2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(0.0 / mWidth, -2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(1.0 / mWidth, -2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, -2.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, -1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, -1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 1.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(2.0 / mWidth, 0.0 / mHeight));
    sampleColor += skinWeight(textureCoordinate + vec2(-2.0 / mWidth, 0.0 / mHeight));
    sampleColor = sampleColor / 25.0;
    return sampleColor;
}
void main()
{
    highp float centralColor = texture2D(inputImageTexture, textureCoordinate).r;
    blurCoordinates[0] = textureCoordinate + singleStepOffset * vec2(-4.0, -4.0);
    blurCoordinates[1] = textureCoordinate + singleStepOffset * vec2(-4.0, 4.0);
    blurCoordinates[2] = textureCoordinate + singleStepOffset * vec2(4.0, -4.0);
    blurCoordinates[3] = textureCoordinate + singleStepOffset * vec2(4.0, 4.0);
    blurCoordinates[4] = textureCoordinate + singleStepOffset * vec2(-2.0, 2.0);
    blurCoordinates[5] = textureCoordinate + singleStepOffset * vec2(2.0, 2.0);
    blurCoordinates[6] = textureCoordinate + singleStepOffset * vec2(-2.0, -2.0);
    blurCoordinates[7] = textureCoordinate + singleStepOffset * vec2(2.0, -2.0);
    highp float sampleColor = centralColor * 9.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[0]).r * 2.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[1]).r * 2.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[2]).r * 2.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[3]).r * 2.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[4]).r * 3.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[5]).r * 3.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[6]).r * 3.0;
    sampleColor += texture2D(inputImageTexture, blurCoordinates[7]).r * 3.0;
    sampleColor = sampleColor / 29.0;
    highp float highPass = centralColor - sampleColor + 0.5;
    for (int i = 0; i < 5; i++) {
        highPass = hardLight(highPass);
    }
    highp float alpha = pow(centralColor, params.r);
    highp float smoothColor = centralColor + (centralColor-highPass)*alpha*0.1;
    smoothColor = clamp(pow(smoothColor, params.g), 0.0, 1.0);
    highp float lvse = 1.0 - (1.0 - smoothColor) * (1.0 - centralColor);
    highp float bianliang = max(smoothColor, centralColor);
    highp float rouguang = 2.0 * centralColor * smoothColor + centralColor * centralColor - 2.0 * centralColor * centralColor * smoothColor;
    gl_FragColor.r = mix(centralColor, lvse, alpha);
    gl_FragColor.r = mix(gl_FragColor.r, bianliang, alpha);
    gl_FragColor.r = mix(gl_FragColor.r, rouguang, params.b);
    gl_FragColor.r = gl_FragColor.r + brightness;
    highp float skin = BlurSkinCenter();
    gl_FragColor.r = mix(centralColor, gl_FragColor.r, skin);
    gl_FragColor = vec4(gl_FragColor.r,texture2D(inputImageTexture1, textureCoordinate).ra,1.0);
}
)";

GLFilterFaceBeauty::GLFilterFaceBeauty() : GLFilter(kDefaultVertexShader, kFragmentShader)
{
    samplerNames_.push_back("inputImageTexture1");
    samplerNames_.push_back("EllipseMap");
}

void GLFilterFaceBeauty::onInitialized()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterFaceBeauty::onInitialized()");
    GLFilter::onInitialized();
    runOnDraw(new GLFilterTask{SET_INIT_BEAUTY_TASK, nullptr});
}

void GLFilterFaceBeauty::init_task()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterFaceBeauty::init_task()");
    const GLuint program = programName();
    paramsLocation_ = glGetUniformLocation(program, "params");
    brightnessLocation_ = glGetUniformLocation(program, "brightness");
    singleStepOffsetLocation_ = glGetUniformLocation(program, "singleStepOffset");
    setParams(smoothLevel_, softLightLevel_);
    setFloat(brightnessLocation_, (brightnessLevel_ - 0.5F) * 0.6F);
    setTexelSize(static_cast<float>(width_), static_cast<float>(height_));
}

void GLFilterFaceBeauty::setParams(float a, float b)
{
    float *values = new float[4];
    values[0] = 1.0F - 0.6F * a;
    values[1] = 1.0F - 0.3F * a;
    values[2] = 0.1F + 0.3F * b;
    values[3] = 0.1F + 0.3F * b;
    setFloatVec4(paramsLocation_, values, 4);
}

void GLFilterFaceBeauty::setSmoothLevel(float level)
{
    smoothLevel_ = level;
    setParams(level, softLightLevel_);
}

void GLFilterFaceBeauty::setBrightness(float level)
{
    brightnessLevel_ = level;
    setFloat(brightnessLocation_, (level - 0.5F) * 0.6F);
}

void GLFilterFaceBeauty::setTexelSize(float w, float h)
{
    float *values = new float[2];
    values[0] = 2.0F / w;
    values[1] = 2.0F / h;
    setFloatVec2(singleStepOffsetLocation_, values, 2);
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterFaceBeauty::setTexelSize() w = %f, h = %f", static_cast<double>(w),
                     static_cast<double>(h));
}

}  // namespace vme_engine
