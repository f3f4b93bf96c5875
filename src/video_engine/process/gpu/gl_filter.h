// One full-screen drawing pass of the camera's GPU pre-processing: a shader
// program sampling up to three input textures, drawn into a framebuffer of
// its filter group. Configuration may come from any thread; everything that
// needs the GL context (building the program, setting uniforms) is queued as
// a task and run at the start of the filter's next draw on the GL thread.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vme_engine {

class GLProgram;
class GLFramebuffer;

enum GLFilterTaskType {
    FILTER_INIT_TASK = 0,
    SET_INT_TASK = 1,
    SET_FLOAT_TASK = 2,
    SET_FLOAT_VEC2_TASK = 3,
    SET_FLOAT_VEC3_TASK = 4,
    SET_FLOAT_VEC4_TASK = 5,
    SET_FLOAT_ARRAY_TASK = 6,
    SET_POINT_TASK = 7,
    SET_MATRIX3_TASK = 8,
    SET_MATRIX4_TASK = 9,
    SET_INIT_NV12_TASK = 10,
    SET_INIT_BEAUTY_TASK = 11,
    RELEASE_PROGRAM_TASK = 12,
};

// A uniform's value: for types 1 and 2 the value itself, for the others a
// count and values (owned for types 3 and 5, which take a new[] array over;
// borrowed for 4, 6, 8 and 9; the record's own point for 7).
struct GLFilterUniform {
    int location = -1;
    int count = 0;
    int intValue = 0;
    float floatValue = 0.0F;
    float *values = nullptr;
    float point[2] = {0.0F, 0.0F};
};

struct GLFilterTask {
    int type = FILTER_INIT_TASK;
    GLFilterUniform *uniform = nullptr;  // owned by the task
};

class GLFilter {
public:
    // The default shaders: the position and texture coordinate passed on,
    // the one input texture sampled.
    static const char kDefaultVertexShader[];
    static const char kDefaultFragmentShader[];

    GLFilter();
    GLFilter(const char *vertexSource, const char *fragmentSource);
    virtual ~GLFilter();
    GLFilter(const GLFilter &) = delete;
    GLFilter &operator=(const GLFilter &) = delete;

    // Stores the size; the first call queues the build and calls
    // onInitialized.
    void initWithSize(int width, int height);
    // The one-entry list of the drawn output texture; empty (nothing drawn)
    // with fewer inputs than sampler names.
    std::vector<uint32_t> render(const std::vector<uint32_t> &inputs, const GLFramebuffer &framebuffer);
    uint32_t draw(const std::vector<uint32_t> &inputs, const GLFramebuffer &framebuffer);
    // Queues the task (any thread); a null task is refused.
    void runOnDraw(GLFilterTask *task);
    // Runs and removes every queued task, oldest first (GL thread).
    void runPendingTask();

    void setInteger(int location, int value);
    void setFloat(int location, float value);
    void setFloatVec2(int location, float *values, int count);  // values: new[] array handed over
    void setFloatVec3(int location, const float *values, int count);
    void setFloatVec4(int location, float *values, int count);  // values: new[] array handed over
    void setFloatArray(int location, const float *values, int count);
    void setPoint(int location, const float point[2]);
    void setUniformMatrix3f(int location, const float *values, int count);
    void setUniformMatrix4f(int location, const float *values, int count);

    // 0, 90, 180 or 270 selects the matching texture coordinates; any other
    // value changes nothing.
    void setRotation(int degrees);
    int textureInputCount() const { return static_cast<int>(samplerNames_.size()); }
    bool isTaskQueueEmpty() const;
    size_t queuedTasks() const;
    void bindInputTexture(uint32_t texture, int index);
    void setVertexAttribArray(int location, const float *array);
    void unbindTexture();
    // Deletes the program (on the GL thread, where the group releases its
    // filters) and discards the queued tasks.
    void release();

    int width() const { return width_; }
    int height() const { return height_; }
    bool initialized() const { return initialized_; }
    const float *textureCoordinates() const { return textureCoordinates_; }
    const float *positions() const { return positions_; }
    uint32_t outputTexture() const { return outputTexture_; }
    uint32_t programName() const;
    // The filter's name in the group's log: empty for a plain filter.
    virtual const char *filterName() const { return ""; }

    // The constant vertex and texture-coordinate tables (x, y per vertex,
    // triangle-strip order).
    static const float kPositions[8];
    static const float kDefaultTextureCoordinates[8];
    static const float kRotation0[8];
    static const float kRotation90[8];
    static const float kRotation180[8];
    static const float kRotation270[8];

protected:
    virtual void onInitialized();
    virtual void init_task();
    void fliter_task();

    int width_ = 0;
    int height_ = 0;
    bool initialized_ = false;
    std::string vertexSource_;
    std::string fragmentSource_;
    const float *positions_ = kPositions;
    const float *textureCoordinates_ = kDefaultTextureCoordinates;
    GLProgram *program_ = nullptr;
    int positionLocation_ = -1;
    int textureCoordinateLocation_ = -1;
    std::vector<int> samplerLocations_;
    std::vector<std::string> samplerNames_;
    std::deque<GLFilterTask *> pendingTasks_;
    mutable std::mutex taskLock_;
    uint32_t outputTexture_ = 0;
    uint32_t textureTarget_;

private:
    void runTask(GLFilterTask *task);
    static void freeTask(GLFilterTask *task);
    void queueUniform(int type, GLFilterUniform *uniform);
};

}  // namespace vme_engine

#endif
