// The skin-smoothing pass.
#include "video_engine/process/gpu/gl_filter_face_beauty.h"

#include <GLES2/gl2.h>

#include "video_engine/common/gpu_face_beauty_glsl.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

// The smoothing shared with the device library's face-beauty functions
// (gpu_face_beauty_glsl.h) over the camera frame's luminance texture, its
// luminance-alpha chroma texture and the skin map; chroma passes through.
const char GLFilterFaceBeauty::kFragmentShader[] = R"(precision highp float;
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform sampler2D EllipseMap;
uniform highp vec2 singleStepOffset;
uniform highp vec4 params;
uniform highp float brightness;
highp float sampleLuma(highp vec2 coordinate)
{
    return texture2D(inputImageTexture, coordinate).r;
}
highp vec2 sampleChroma(highp vec2 coordinate)
{
    return texture2D(inputImageTexture1, coordinate).ra;
}
highp float sampleSkinMap(highp vec2 chroma)
{
    return texture2D(EllipseMap, chroma).r;
}
)" DODADA_FACE_BEAUTY_SMOOTHING_GLSL R"(
void main()
{
    highp float luma = faceBeautyLuma(textureCoordinate, singleStepOffset, params, brightness);
    gl_FragColor = vec4(luma, sampleChroma(textureCoordinate), 1.0);
}
)";

// Feeds the smoothing shader its three uniforms, params, brightness and singleStepOffset. The two
// sampler names appended here fix the input order: chroma second to last, skin map last. Levels
// live in members, and a setter both stores its level and queues the uniform, so init_task can
// send the stored levels again once the program exists and its uniform locations are known.
GLFilterFaceBeauty::GLFilterFaceBeauty() : GLFilter(kDefaultVertexShader, kFragmentShader)
{
    // Built in place: for a moved temporary, GCC 12 at -O3 reports its
    // inlined string copy as out of bounds (a false report).
    samplerNames_.emplace_back("inputImageTexture1");
    samplerNames_.emplace_back("EllipseMap");
}

// The base call comes first and the beauty task is queued after it. The queue runs oldest first,
// so the build queued by initWithSize is done before this task looks up uniforms.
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
    // Until these lookups the locations are -1, which GL ignores when a uniform is set. A level
    // chosen earlier therefore takes effect only through the calls below, which send it with the
    // real location.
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
    // The array is handed over with the task and must not be deleted or reused here.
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
    // Level 0.5 is neutral and gives 0; level 0 gives -0.3 and level 1 gives 0.3.
    setFloat(brightnessLocation_, (level - 0.5F) * 0.6F);
}

void GLFilterFaceBeauty::setTexelSize(float w, float h)
{
    float *values = new float[2];
    // Texture coordinates run from 0 to 1, so a width of 1280 gives a step of 0.0015625. Both
    // sizes must be above zero.
    values[0] = 2.0F / w;
    values[1] = 2.0F / h;
    setFloatVec2(singleStepOffsetLocation_, values, 2);
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterFaceBeauty::setTexelSize() w = %f, h = %f", static_cast<double>(w),
                     static_cast<double>(h));
}

}  // namespace vme_engine
