// The GPU device over EGL and OpenGL ES 3.
#include "video_engine/common/metal_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>

#include <vector>

#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Builds, hands out and tears down one EGL display with its OpenGL ES context and the shader
// objects compiled in it. The getters run BuildOnce first, which makes the display, the context
// and the library in that order and stops at the first that fails. GL work enters through
// GpuScope, whose outermost scope on a thread binds the context and unbinds it at its end. Where
// the queue's lock and buildMutex_ are held together, the queue's lock is taken first. Release
// undoes the build, and the next getter starts it again.
constexpr int32_t kDeviceTraceId = 0x0FFFFFFA;

EGLDisplay SurfacelessDisplay()
{
    const char *extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr || std::string(extensions).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        return EGL_NO_DISPLAY;
    }
    // The entry point belongs to an extension, so it is looked up at run time. The extension
    // string is tested first because eglGetProcAddress may return a pointer for a function the
    // driver does not support.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Compiles one shader; 0 on failure with the compiler's log traced.
GLuint Compile(const GpuShaderSource &source)
{
    const GLenum type = source.stage == kGpuVertexStage
                            ? GL_VERTEX_SHADER
                            : (source.stage == kGpuComputeStage ? GL_COMPUTE_SHADER : GL_FRAGMENT_SHADER);
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    glShaderSource(shader, 1, &source.text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[512] = {0};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "shader %s: %s", source.name, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

std::mutex g_testSourcesMutex;
const GpuShaderSource *g_testSources = nullptr;
uint32_t g_testSourceCount = 0;

}  // namespace

void SetGpuShaderSourcesForTest(const GpuShaderSource *sources, uint32_t count)
{
    std::lock_guard<std::mutex> guard(g_testSourcesMutex);
    g_testSources = sources;
    g_testSourceCount = sources != nullptr ? count : 0;
}

bool GpuCommandQueue::Enter()
{
    mutex_.lock();
    // Only the outermost entry binds the context: with depth_ going 0, 1, 2 the second call skips
    // the bind and returns the first one's result. After Release the display is null, so current_
    // stays false. Each call needs its Leave whatever the result, because the lock was taken
    // above.
    if (depth_++ == 0 && device_.display != nullptr) {
        current_ = eglMakeCurrent(device_.display, device_.surface, device_.surface, device_.context) == EGL_TRUE;
    }
    return current_;
}

void GpuCommandQueue::Leave()
{
    // A nested Leave (2 to 1) keeps the context bound for the outer scope; the last one (1 to 0)
    // unbinds it, and only if Enter had bound it.
    if (--depth_ == 0 && current_) {
        // Let the next thread make the context its own, and free this
        // thread's EGL state (a thread may end without another scope).
        (void)eglMakeCurrent(device_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        (void)eglReleaseThread();
        current_ = false;
    }
    mutex_.unlock();
}

uint32_t GpuLibrary::Function(const std::string &name) const
{
    const auto found = functions_.find(name);
    return found == functions_.end() ? 0 : found->second.shader;
}

bool GpuLibrary::IsVertexFunction(const std::string &name) const
{
    const auto found = functions_.find(name);
    // An unknown name gives false here and in IsComputeFunction, so false from both does not prove
    // a fragment function.
    return found != functions_.end() && found->second.stage == kGpuVertexStage;
}

bool GpuLibrary::IsComputeFunction(const std::string &name) const
{
    const auto found = functions_.find(name);
    return found != functions_.end() && found->second.stage == kGpuComputeStage;
}

MetalDevice &MetalDevice::Instance()
{
    // Never destroyed (see the header); its GPU members go with Release.
    static MetalDevice *const device = new MetalDevice();
    return *device;
}

void MetalDevice::BuildOnce()
{
    {
        std::lock_guard<std::mutex> guard(buildMutex_);
        // Once built, a getter returns here without waiting for the queue's lock, which another
        // thread's scope may be holding.
        if (built_) {
            return;
        }
    }
    // The build enters the queue to compile the library, so the queue's
    // lock comes before buildMutex_: the order Release and a GpuScope that
    // asks for the library take them in.
    std::lock_guard<std::recursive_mutex> queueGuard(queueObject_.mutex_);
    std::lock_guard<std::mutex> guard(buildMutex_);
    // Tested again because another thread may have finished the build between the two locks.
    if (!built_) {
        // Set before the outcome is known: a failed build is not tried again until Release clears
        // the flag.
        built_ = true;
        Build();
    }
}

GpuDevice *MetalDevice::GetDevice()
{
    BuildOnce();
    return hasDevice_ ? &device_ : nullptr;
}

GpuCommandQueue *MetalDevice::GetCommandQueue()
{
    BuildOnce();
    return queue_;
}

GpuLibrary *MetalDevice::GetLibrary()
{
    BuildOnce();
    return library_;
}

void MetalDevice::Release()
{
    // The queue's lock first (the order a scope that asks for the library
    // takes them in): no GL work runs while the device goes.
    GpuCommandQueue *queue = nullptr;
    {
        // buildMutex_ is let go again before the queue's lock is taken; waiting for the queue
        // while holding it could deadlock with BuildOnce.
        std::lock_guard<std::mutex> guard(buildMutex_);
        queue = queue_;
    }
    if (queue != nullptr) {
        queue->mutex_.lock();
    }
    {
        std::lock_guard<std::mutex> guard(buildMutex_);
        if (built_ && device_.display != nullptr) {
            EGLDisplay display = device_.display;
            // Shader objects can be deleted only with their context current, hence the bind before
            // the loop and the unbind before the context is destroyed.
            if (library_ != nullptr && device_.context != nullptr &&
                eglMakeCurrent(display, device_.surface, device_.surface, device_.context) == EGL_TRUE) {
                for (const auto &entry : library_->functions_) {
                    glDeleteShader(entry.second.shader);
                }
                (void)eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (device_.context != nullptr) {
                (void)eglDestroyContext(display, device_.context);
            }
            if (device_.surface != nullptr) {
                (void)eglDestroySurface(display, device_.surface);
            }
            // Ends the driver's screen with its threads (the rasteriser's,
            // the shader cache's) once nothing else holds the display.
            (void)eglTerminate(display);
            (void)eglReleaseThread();
        }
        // Pointers got earlier from GetLibrary are dangling from here on, so callers must ask
        // again after a Release.
        delete library_;
        library_ = nullptr;
        device_ = GpuDevice{};
        hasDevice_ = false;
        built_ = false;
        if (queue != nullptr) {
            // The queue object stays (a scope may still hold it); it makes
            // no context current until the device is built again.
            queue->current_ = false;
        }
    }
    if (queue != nullptr) {
        queue->mutex_.unlock();
    }
}

bool MetalDevice::CaptureUsesGpuFlow()
{
    // The flags first: the device (the GL driver loaded, its context made,
    // the shaders compiled) is built only for a flow that can use it.
    return GetTuningValue() != 41 && GetHookFlag() == 0 && GetOptimalFlowEnable() == 1 && GetDevice() != nullptr;
}

bool MetalDevice::Built()
{
    std::lock_guard<std::mutex> guard(buildMutex_);
    return built_;
}

// The members made before a failure stay.
void MetalDevice::Build()
{
    if (!MakeDisplay()) {
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "Error: MTLCreateSystemDefaultDevice failed");
        return;
    }
    hasDevice_ = true;
    if (!MakeContext()) {
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "Error: newCommandQueue failed");
        return;
    }
    // Published before the library is built, because BuildLibrary enters the queue through this
    // pointer. It stays set if no library results, so GL work that needs no library remains
    // possible.
    queue_ = &queueObject_;
    BuildLibrary();
}

bool MetalDevice::MakeDisplay()
{
    EGLDisplay display = SurfacelessDisplay();
    EGLint major = 0;
    EGLint minor = 0;
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) == EGL_TRUE) {
        device_.display = display;
        return true;
    }
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) == EGL_TRUE) {
        device_.display = display;
        return true;
    }
    return false;
}

bool MetalDevice::MakeContext()
{
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    // The surface type is spelled out as 0, since EGL would otherwise ask for a config with window
    // support.
    const EGLint anyConfigAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    bool pbuffer = eglChooseConfig(device_.display, configAttributes, &config, 1, &count) == EGL_TRUE && count > 0;
    if (!pbuffer && (eglChooseConfig(device_.display, anyConfigAttributes, &config, 1, &count) != EGL_TRUE ||
                     count == 0)) {
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(device_.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        return false;
    }
    // Stored at once, so that Release destroys the context even when a later step here fails.
    device_.context = context;
    const char *extensions = eglQueryString(device_.display, EGL_EXTENSIONS);
    const bool surfaceless =
        extensions != nullptr && std::string(extensions).find("EGL_KHR_surfaceless_context") != std::string::npos;
    if (!surfaceless) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = pbuffer ? eglCreatePbufferSurface(device_.display, config, surfaceAttributes)
                                     : EGL_NO_SURFACE;
        // With neither surfaceless contexts nor a pbuffer there is nothing to make the context
        // current with, so the build stops.
        if (surface == EGL_NO_SURFACE) {
            return false;
        }
        device_.surface = surface;
    }
    // A trial bind: it shows now whether the context is usable, and is undone at once so that
    // Enter can bind it on whichever thread comes first.
    if (eglMakeCurrent(device_.display, device_.surface, device_.surface, device_.context) != EGL_TRUE) {
        return false;
    }
    (void)eglMakeCurrent(device_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return true;
}

void MetalDevice::BuildLibrary()
{
    uint32_t count = 0;
    const GpuShaderSource *sources = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_testSourcesMutex);
        sources = g_testSources;
        count = g_testSourceCount;
    }
    if (sources == nullptr) {
        sources = GpuShaderSources(&count);
    }
    if (sources == nullptr || count == 0) {
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "Error: metallib not found");
        return;
    }
    // The lock is held even when Enter fails, so Leave is called on this path too. BuildOnce
    // already holds the same recursive lock, so Enter does not block here although buildMutex_ is
    // held.
    if (!queue_->Enter()) {
        queue_->Leave();
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "Error: newLibraryWithFile failed");
        return;
    }
    GpuLibrary *library = new GpuLibrary;
    bool built = true;
    // A vertex or fragment shader that fails ends the loop and drops the whole library, while a
    // failed compute shader is passed over. With a vertex, a compute and a fragment source of
    // which only the compute one fails, the library holds the other two.
    for (uint32_t i = 0; i < count && built; ++i) {
        const GLuint shader = Compile(sources[i]);
        if (shader != 0) {
            library->functions_[sources[i].name] = {shader, sources[i].stage};
        } else if (sources[i].stage == kGpuComputeStage) {
            // Traced by Compile; the passes that need it find no function.
            while (glGetError() != GL_NO_ERROR) {
            }
            VME_TRACE(kTraceModule, kTraceWarning, kDeviceTraceId, "compute function %s left out of the library",
                      sources[i].name);
        } else {
            built = false;
        }
    }
    if (!built) {
        for (const auto &entry : library->functions_) {
            glDeleteShader(entry.second.shader);
        }
        delete library;
        library = nullptr;
        VME_TRACE(kTraceModule, kTraceError, kDeviceTraceId, "Error: newLibraryWithFile failed");
    }
    queue_->Leave();
    library_ = library;
}

namespace {
// Per thread and false at first, so that marking one thread leaves the scopes of the others on the
// queue.
thread_local bool g_threadOwnsContext = false;
}  // namespace

void SetGpuThreadOwnsContext(bool owns)
{
    g_threadOwnsContext = owns;
}

bool GpuThreadOwnsContext()
{
    return g_threadOwnsContext;
}

GpuScope::GpuScope()
{
    // queue_ stays null on this path, so the destructor leaves nothing, even if the mark changes
    // during the scope's life.
    if (g_threadOwnsContext) {
        ok_ = eglGetCurrentContext() != EGL_NO_CONTEXT;
        return;
    }
    queue_ = MetalDevice::Instance().GetCommandQueue();
    if (queue_ != nullptr) {
        ok_ = queue_->Enter();
    }
}

GpuScope::~GpuScope()
{
    // Tests queue_ and not ok_: after a failed Enter the lock is still held and has to be given
    // back.
    if (queue_ != nullptr) {
        queue_->Leave();
    }
}

}  // namespace vme_engine
