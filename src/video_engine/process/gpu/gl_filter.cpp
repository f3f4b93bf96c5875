// The pre-processing filter pass and its deferred GL tasks.
#include "video_engine/process/gpu/gl_filter.h"

#include <GLES2/gl2.h>

#include "video_engine/process/gpu/gl_framebuffer.h"
#include "video_engine/process/gpu/gl_program.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

// Draws one textured quad into a framebuffer with a shader program, and defers all program and
// uniform work to the thread that draws. The setters and initWithSize only append tasks to a
// locked queue; draw empties that queue in order before it issues its own GL calls, so the program
// is built at the first draw after initWithSize. Each pass returns the framebuffer's texture,
// which can serve as input to another pass. release deletes the program and drops queued tasks,
// after which initWithSize has to be called again.
const char GLFilter::kDefaultVertexShader[] =
    "attribute vec4 position;attribute vec4 inputTextureCoordinate;varying vec2 textureCoordinate;void "
    "main(){gl_Position = position;textureCoordinate = inputTextureCoordinate.xy;}";
const char GLFilter::kDefaultFragmentShader[] =
    "varying highp vec2 textureCoordinate;uniform sampler2D inputImageTexture;void main(){gl_FragColor = "
    "texture2D(inputImageTexture, textureCoordinate);}";

// Four x, y pairs in triangle strip order: bottom left, bottom right, top left, top right. The
// texture coordinate tables below follow the same corner order.
const float GLFilter::kPositions[8] = {-1.0F, -1.0F, 1.0F, -1.0F, -1.0F, 1.0F, 1.0F, 1.0F};
const float GLFilter::kDefaultTextureCoordinates[8] = {0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F};
// Not the same as the default coordinates: the bottom left corner samples (0, 1) instead of (0,
// 0), so v is flipped. The other rotation tables turn this flipped layout, e.g. at 180 the bottom
// left corner samples (1, 0), which is what the top right samples here.
const float GLFilter::kRotation0[8] = {0.0F, 1.0F, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F, 0.0F};
const float GLFilter::kRotation90[8] = {1.0F, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};
const float GLFilter::kRotation180[8] = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 0.0F, 1.0F};
const float GLFilter::kRotation270[8] = {0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 0.0F, 1.0F, 1.0F};

GLFilter::GLFilter() : GLFilter(kDefaultVertexShader, kDefaultFragmentShader) {}

// Null sources become empty strings, as a std::string must not be built from null. There are three
// sampler locations, so a fourth sampler name would get no location looked up and no unit
// assigned.
GLFilter::GLFilter(const char *vertexSource, const char *fragmentSource)
    : vertexSource_(vertexSource != nullptr ? vertexSource : ""),
      fragmentSource_(fragmentSource != nullptr ? fragmentSource : ""),
      samplerLocations_(3, 0),
      samplerNames_{"inputImageTexture"},
      textureTarget_(GL_TEXTURE_2D)
{
}

GLFilter::~GLFilter()
{
    // The program's GL objects are deleted by release on the GL thread; a
    // filter destroyed without it only frees its memory here.
    delete program_;
    program_ = nullptr;
    for (GLFilterTask *task : pendingTasks_) {
        freeTask(task);
    }
    pendingTasks_.clear();
}

// 0 until a draw has run the init task, and again after release.
uint32_t GLFilter::programName() const
{
    return program_ != nullptr ? program_->program() : 0;
}

// The size is taken on every call, but the init task is queued once until release. A call with
// 1280x720 and then one with 640x480 queue one task, and the next draw uses a 640x480 viewport.
void GLFilter::initWithSize(int width, int height)
{
    width_ = width;
    height_ = height;
    if (initialized_) {
        return;
    }
    runOnDraw(new GLFilterTask{FILTER_INIT_TASK, nullptr});
    // On a first call the program does not exist yet at this point, as its build has only been
    // queued; uniform locations cannot be looked up here.
    onInitialized();
    initialized_ = true;
}

void GLFilter::onInitialized()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter::onInitialized()");
}

void GLFilter::init_task() {}

// Needs a current GL context. Attributes the linked program lacks get location -1, which the
// checks here and in draw skip. The program is left in use so that uniform tasks queued behind
// this one reach it.
void GLFilter::fliter_task()
{
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter::fliter_task() %s", vertexSource_.c_str());
    delete program_;
    program_ = new GLProgram(vertexSource_.c_str(), fragmentSource_.c_str());
    const GLuint program = program_->program();
    if (program != 0) {
        positionLocation_ = glGetAttribLocation(program, "position");
        textureCoordinateLocation_ = glGetAttribLocation(program, "inputTextureCoordinate");
        for (size_t i = 0; i < samplerNames_.size() && i < samplerLocations_.size(); ++i) {
            samplerLocations_[i] = glGetUniformLocation(program, samplerNames_[i].c_str());
        }
        glUseProgram(program);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (positionLocation_ >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(positionLocation_));
    }
    if (textureCoordinateLocation_ >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinateLocation_));
    }
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter::fliter_task() initialized success: %d",
                     static_cast<int>(glGetError()));
}

// Takes ownership of the task: it is freed after it has run, or unrun by release or the
// destructor. Callable from any thread, since it makes no GL call.
void GLFilter::runOnDraw(GLFilterTask *task)
{
    if (task == nullptr) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]runOnDraw::new_task is null");
        return;
    }
    std::lock_guard<std::mutex> guard(taskLock_);
    pendingTasks_.push_back(task);
}

// A task leaves the queue only after it has run, so true means that the last one has finished, not
// merely started. queuedTasks likewise counts the task in progress.
bool GLFilter::isTaskQueueEmpty() const
{
    std::lock_guard<std::mutex> guard(taskLock_);
    return pendingTasks_.empty();
}

size_t GLFilter::queuedTasks() const
{
    std::lock_guard<std::mutex> guard(taskLock_);
    return pendingTasks_.size();
}

void GLFilter::freeTask(GLFilterTask *task)
{
    if (task == nullptr) {
        return;
    }
    // Only these two types own their value array, so setFloatVec2 and setFloatVec4 must be given
    // memory from new[]. The vec3, float array and matrix types borrow theirs, and deleting it
    // here would free the caller's memory.
    if (task->uniform != nullptr && (task->type == SET_FLOAT_VEC2_TASK || task->type == SET_FLOAT_VEC4_TASK)) {
        delete[] task->uniform->values;
    }
    delete task->uniform;
    delete task;
}

void GLFilter::runTask(GLFilterTask *task)
{
    // Null for tasks without a value, such as the init task; their cases must not touch u.
    const GLFilterUniform *u = task->uniform;
    switch (task->type) {
        case FILTER_INIT_TASK:
            if (filterName()[0] != '\0') {
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter::runPendingTask() GLFilter%s", filterName());
            }
            fliter_task();
            break;
        case SET_INT_TASK:
            glUniform1i(u->location, u->intValue);
            break;
        case SET_FLOAT_TASK:
            glUniform1f(u->location, u->floatValue);
            break;
        case SET_FLOAT_VEC2_TASK:
            // The vector and matrix cases upload a single value whatever count says; only the
            // float array case below uses count, so there a count of 9 uploads nine floats.
            glUniform2fv(u->location, 1, u->values);
            break;
        case SET_FLOAT_VEC3_TASK:
            glUniform3fv(u->location, 1, u->values);
            break;
        case SET_FLOAT_VEC4_TASK:
            glUniform4fv(u->location, 1, u->values);
            break;
        case SET_FLOAT_ARRAY_TASK:
            glUniform1fv(u->location, u->count, u->values);
            break;
        case SET_POINT_TASK:
            glUniform2fv(u->location, 1, u->point);
            break;
        case SET_MATRIX3_TASK:
            // GL_FALSE means the values are read in column-major order; OpenGL ES 2.0 accepts no
            // other setting.
            glUniformMatrix3fv(u->location, 1, GL_FALSE, u->values);
            break;
        case SET_MATRIX4_TASK:
            glUniformMatrix4fv(u->location, 1, GL_FALSE, u->values);
            break;
        case SET_INIT_NV12_TASK:
            GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter:: case = SET_INIT_NV12_TASK");
            init_task();
            break;
        case SET_INIT_BEAUTY_TASK:
            GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilter:: case = SET_INIT_BEAUTY_TASK");
            init_task();
            break;
        case RELEASE_PROGRAM_TASK:
            delete program_;
            program_ = nullptr;
            break;
        default:
            break;
    }
}

void GLFilter::runPendingTask()
{
    // glUniform calls act on the program in use, so it is selected before any task runs. An init
    // task in the queue switches to the new program itself.
    if (program_ != nullptr && program_->program() != 0) {
        glUseProgram(program_->program());
    }
    for (;;) {
        GLFilterTask *task = nullptr;
        {
            std::lock_guard<std::mutex> guard(taskLock_);
            if (pendingTasks_.empty()) {
                return;
            }
            // The task stays at the front while it runs without the lock, so it may itself call
            // runOnDraw, and the loop then picks up the addition. Other threads only append, which
            // keeps the front unchanged until pop_front; release must therefore stay on the
            // drawing thread.
            task = pendingTasks_.front();
        }
        // Uniform tasks queued with a value of a missing uniform (location
        // -1) are ignored by GL itself.
        runTask(task);
        {
            std::lock_guard<std::mutex> guard(taskLock_);
            pendingTasks_.pop_front();
        }
        freeTask(task);
    }
}

std::vector<uint32_t> GLFilter::render(const std::vector<uint32_t> &inputs, const GLFramebuffer &framebuffer)
{
    // With too few inputs, e.g. one texture for two samplers, nothing is drawn and the queued
    // tasks stay queued. Surplus inputs are ignored by draw.
    if (inputs.size() < samplerNames_.size()) {
        return {};
    }
    return {draw(inputs, framebuffer)};
}

uint32_t GLFilter::draw(const std::vector<uint32_t> &inputs, const GLFramebuffer &framebuffer)
{
    // Comes first because a queued init task creates the program and the attribute locations used
    // below.
    runPendingTask();
    glUseProgram(program_ != nullptr ? program_->program() : 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.framebuffer());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, width_, height_);
    // The attributes are set up again on each draw, as they are disabled at its end. GL reads
    // these client arrays at glDrawArrays, so they must stay valid until then.
    setVertexAttribArray(positionLocation_, positions_);
    setVertexAttribArray(textureCoordinateLocation_, textureCoordinates_);
    for (size_t i = 0; i < samplerNames_.size() && i < inputs.size(); ++i) {
        bindInputTexture(inputs[i], static_cast<int>(i));
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (positionLocation_ >= 0) {
        glDisableVertexAttribArray(static_cast<GLuint>(positionLocation_));
    }
    if (textureCoordinateLocation_ >= 0) {
        glDisableVertexAttribArray(static_cast<GLuint>(textureCoordinateLocation_));
    }
    glBindTexture(textureTarget_, 0);
    // Unbound before the texture is handed on, because sampling a texture attached to the
    // framebuffer being drawn to gives undefined results.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFlush();
    outputTexture_ = framebuffer.texture();
    return outputTexture_;
}

void GLFilter::bindInputTexture(uint32_t texture, int index)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(index));
    glBindTexture(textureTarget_, texture);
    if (index >= 0 && static_cast<size_t>(index) < samplerLocations_.size()) {
        // A sampler uniform takes the unit number, not the texture name: input 1 is bound to
        // GL_TEXTURE1 and its sampler is set to 1. The filter's program must already be in use.
        glUniform1i(samplerLocations_[static_cast<size_t>(index)], index);
    }
}

void GLFilter::setVertexAttribArray(int location, const float *array)
{
    if (location < 0 || array == nullptr) {
        return;
    }
    // Two floats per vertex with stride 0, meaning tightly packed, so the vertices lie 8 bytes
    // apart.
    glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, array);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
}

// Affects only the texture unit that is active at the time of the call.
void GLFilter::unbindTexture()
{
    glBindTexture(textureTarget_, 0);
}

// Switches the table that the next draw reads. Angles other than these four, such as 360 or -90,
// leave the current table in place.
void GLFilter::setRotation(int degrees)
{
    switch (degrees) {
        case 0:
            textureCoordinates_ = kRotation0;
            break;
        case 90:
            textureCoordinates_ = kRotation90;
            break;
        case 180:
            textureCoordinates_ = kRotation180;
            break;
        case 270:
            textureCoordinates_ = kRotation270;
            break;
        default:
            break;
    }
}

void GLFilter::release()
{
    // Lets the next initWithSize queue a new init task. Uniforms have to be set again after that,
    // since their queued tasks are dropped here and a new program starts with its own values.
    initialized_ = false;
    // Deleted here, on the GL thread where the group releases its filters,
    // rather than by a queued task that the discard below would drop.
    delete program_;
    program_ = nullptr;
    std::deque<GLFilterTask *> discarded;
    {
        std::lock_guard<std::mutex> guard(taskLock_);
        // Swapping the queue out keeps the lock short; the tasks are then freed without holding up
        // threads that call runOnDraw.
        discarded.swap(pendingTasks_);
    }
    for (GLFilterTask *task : discarded) {
        freeTask(task);
    }
}

void GLFilter::queueUniform(int type, GLFilterUniform *uniform)
{
    runOnDraw(new GLFilterTask{type, uniform});
}

void GLFilter::setInteger(int location, int value)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->intValue = value;
    queueUniform(SET_INT_TASK, u);
}

void GLFilter::setFloat(int location, float value)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->floatValue = value;
    queueUniform(SET_FLOAT_TASK, u);
}

// Hands the array over to the task, which deletes it with delete[], so the caller must not free or
// reuse it.
void GLFilter::setFloatVec2(int location, float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = values;
    queueUniform(SET_FLOAT_VEC2_TASK, u);
}

// Keeps the caller's pointer, which must stay valid until the task has run or been dropped. The
// const_cast only fits the shared field; the values are neither written nor freed.
void GLFilter::setFloatVec3(int location, const float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = const_cast<float *>(values);
    queueUniform(SET_FLOAT_VEC3_TASK, u);
}

void GLFilter::setFloatVec4(int location, float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = values;
    queueUniform(SET_FLOAT_VEC4_TASK, u);
}

// Borrows the array as setFloatVec3 does; all count floats are read when the task runs, so later
// changes to them would be uploaded.
void GLFilter::setFloatArray(int location, const float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = const_cast<float *>(values);
    queueUniform(SET_FLOAT_ARRAY_TASK, u);
}

void GLFilter::setPoint(int location, const float point[2])
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = 2;
    // The two floats are copied into the task, so the caller's array may go out of scope at once.
    u->point[0] = point[0];
    u->point[1] = point[1];
    queueUniform(SET_POINT_TASK, u);
}

// Borrows nine floats until the task runs; setUniformMatrix4f does the same with sixteen.
void GLFilter::setUniformMatrix3f(int location, const float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = const_cast<float *>(values);
    queueUniform(SET_MATRIX3_TASK, u);
}

void GLFilter::setUniformMatrix4f(int location, const float *values, int count)
{
    auto *u = new GLFilterUniform;
    u->location = location;
    u->count = count;
    u->values = const_cast<float *>(values);
    queueUniform(SET_MATRIX4_TASK, u);
}

}  // namespace vme_engine
