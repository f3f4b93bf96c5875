// One linked pair of GLSL ES shaders of a pre-processing filter. Used on the
// GL thread only, with its context current.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_PROGRAM_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_PROGRAM_H

#include <stdint.h>

namespace vme_engine {

class GLProgram {
public:
    // Compiles both shaders and links them. A shader that does not compile
    // leaves the program 0; a program that fails to link stays as it is.
    GLProgram(const char *vertexSource, const char *fragmentSource);
    ~GLProgram();
    GLProgram(const GLProgram &) = delete;
    GLProgram &operator=(const GLProgram &) = delete;

    // The shader name, or 0 with the compiler's log traced.
    static uint32_t loadShader(const char *source, uint32_t type);
    // Links the program; on success the shader objects are deleted.
    bool link();

    uint32_t program() const { return program_; }
    uint32_t vertexShader() const { return vertexShader_; }
    uint32_t fragmentShader() const { return fragmentShader_; }

private:
    uint32_t program_ = 0;
    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
};

}  // namespace vme_engine

#endif
