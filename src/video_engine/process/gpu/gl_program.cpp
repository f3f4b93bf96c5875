// Shader compilation and linking of the pre-processing filters.
#include "video_engine/process/gpu/gl_program.h"

#include <GLES2/gl2.h>

#include <stddef.h>

#include <vector>

#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

// Builds a GL program from two GLSL source strings and frees the GL objects that are left when the
// wrapper goes. The constructor compiles the vertex shader, then the fragment shader, and stops at
// the first that fails, before a program exists. link() zeroes the shader names it deletes, so a
// name that is not 0 is one the destructor still has to delete.
GLProgram::GLProgram(const char *vertexSource, const char *fragmentSource)
{
    vertexShader_ = loadShader(vertexSource, GL_VERTEX_SHADER);
    if (vertexShader_ == 0) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]load vertex shader failed. vertexShader = 0");
        return;
    }
    fragmentShader_ = loadShader(fragmentSource, GL_FRAGMENT_SHADER);
    if (fragmentShader_ == 0) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]load fragment shader failed. fragmentShader = 0");
        return;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertexShader_);
    glAttachShader(program_, fragmentShader_);
    (void)link();
}

GLProgram::~GLProgram()
{
    if (vertexShader_ != 0) {
        glDeleteShader(vertexShader_);
    }
    if (fragmentShader_ != 0) {
        glDeleteShader(fragmentShader_);
    }
    if (program_ != 0) {
        glDeleteProgram(program_);
    }
}

uint32_t GLProgram::loadShader(const char *source, uint32_t type)
{
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    // The null length array tells GL that the source ends at its NUL.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != 0) {
        return shader;
    }
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length >= 1) {
        // The reported length already counts the closing NUL; the extra zeroed byte keeps the text
        // terminated in any case.
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]load shader failed: %s", log.data());
    }
    // The failed shader is not kept: nothing would ever delete it.
    glDeleteShader(shader);
    return 0;
}

bool GLProgram::link()
{
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked <= 0) {
        char log[1024] = {0};
        glGetProgramInfoLog(program_, sizeof(log) - 1, nullptr, log);
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]Linking program Failed: %s", log);
        return false;
    }
    // The shaders are still attached, so GL only marks them and frees them with the program.
    // Zeroing the names keeps the destructor from deleting them a second time.
    glDeleteShader(vertexShader_);
    glDeleteShader(fragmentShader_);
    vertexShader_ = 0;
    fragmentShader_ = 0;
    return true;
}

}  // namespace vme_engine
