// The process-wide GPU device: on this platform an OpenGL ES 3 context over
// a headless EGL display (Mesa's surfaceless platform, or a 1x1 pbuffer on
// the default display), a queue that serialises its use, and a library of
// GLSL ES shaders compiled from sources built into the engine. The flags
// beside it decide whether capture takes its GPU flow.
#ifndef DODADA_VIDEO_ENGINE_COMMON_METAL_DEVICE_H
#define DODADA_VIDEO_ENGINE_COMMON_METAL_DEVICE_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace vme_engine {

// The EGL display, its context and (without the surfaceless platform) the
// pbuffer the context is made current with.
struct GpuDevice {
    void *display = nullptr;
    void *context = nullptr;
    void *surface = nullptr;
};

// Work on the device is serialised here: a GpuScope holds the lock and keeps
// the context current on its thread while it lives.
class GpuCommandQueue {
public:
    explicit GpuCommandQueue(GpuDevice &device) : device_(device) {}
    // The context is current on the calling thread afterwards; false when it
    // could not be made current (the lock is held either way).
    bool Enter();
    void Leave();

private:
    friend class MetalDevice;  // Release holds the lock while the device goes
    GpuDevice &device_;
    std::recursive_mutex mutex_;
    int depth_ = 0;
    bool current_ = false;
};

// The stage a shader function runs in.
enum GpuShaderStage : uint32_t {
    kGpuVertexStage = 0,
    kGpuFragmentStage = 1,
    // OpenGL ES 3.1 compute shaders. A compute function that does not
    // compile on the device (an older context, or an extension it requires
    // missing) is left out of the library, which is built without it.
    kGpuComputeStage = 2,
};

// Compiled shader objects by function name.
class GpuLibrary {
public:
    // The GL shader object of a function; 0 when the library has none.
    uint32_t Function(const std::string &name) const;
    // Whether the function is a vertex shader (false: fragment or compute).
    bool IsVertexFunction(const std::string &name) const;
    bool IsComputeFunction(const std::string &name) const;

private:
    friend class MetalDevice;
    struct Entry {
        uint32_t shader;
        GpuShaderStage stage;
    };
    std::map<std::string, Entry> functions_;
};

// One built-in shader source: its function name, stage and GLSL ES text.
struct GpuShaderSource {
    const char *name;
    GpuShaderStage stage;
    const char *text;
};
// The built-in sources; *count is set to their number.
const GpuShaderSource *GpuShaderSources(uint32_t *count);
// Tests: the sources the next library is built from instead of the
// built-in ones (null: the built-in ones again); it takes effect when the
// device is built next (after Release). The sources must outlive that.
void SetGpuShaderSourcesForTest(const GpuShaderSource *sources, uint32_t count);

class MetalDevice {
public:
    // The singleton object lives until the process ends. Its GPU members
    // are made the first time one is asked for (thread-safe), so that the
    // flags cost no context, and last until Release.
    static MetalDevice &Instance();

    GpuDevice *GetDevice();
    GpuCommandQueue *GetCommandQueue();
    GpuLibrary *GetLibrary();
    // Destroys the context and the library and terminates the display, so
    // that the driver ends its threads; the next Get* builds them again.
    // The engine calls it at its exit, when its capture, render and
    // processing threads have ended (the queue object itself stays). The
    // flags are kept.
    void Release();

    void SetTuningValue(uint32_t value) { tuningValue_.store(value); }
    uint32_t GetTuningValue() const { return tuningValue_.load(); }
    void SetOptimalFlowEnable(uint32_t flag) { optimalFlow_.store(static_cast<uint8_t>(flag & 1U)); }
    uint32_t GetOptimalFlowEnable() const { return optimalFlow_.load(); }
    void SetHookFlag(uint32_t flag) { hook_.store(static_cast<uint8_t>(flag & 1U)); }
    uint32_t GetHookFlag() const { return hook_.load(); }
    void SetRenderHookFlag(uint32_t flag) { renderHook_.store(static_cast<uint8_t>(flag & 1U)); }
    uint32_t GetRenderHookFlag() const { return renderHook_.load(); }

    // Capture takes its GPU flow only with a device, a tuning value other
    // than 41, no capture hook and the optimal flow on; the device is built
    // for the answer only when the flags allow the flow.
    bool CaptureUsesGpuFlow();
    // Whether the GPU members were made (or tried) since the start or the
    // last Release.
    bool Built();

    MetalDevice(const MetalDevice &) = delete;
    MetalDevice &operator=(const MetalDevice &) = delete;

private:
    MetalDevice() = default;
    ~MetalDevice() = delete;
    void BuildOnce();
    void Build();
    bool MakeDisplay();
    bool MakeContext();
    void BuildLibrary();

    std::mutex buildMutex_;
    bool built_ = false;  // under buildMutex_
    GpuDevice device_;
    bool hasDevice_ = false;
    // The queue object exists from the start (its lock orders the build);
    // queue_ points at it once a context was made.
    GpuCommandQueue queueObject_{device_};
    GpuCommandQueue *queue_ = nullptr;
    GpuLibrary *library_ = nullptr;
    std::atomic<uint32_t> tuningValue_{40};
    std::atomic<uint8_t> optimalFlow_{1};
    std::atomic<uint8_t> hook_{0};
    std::atomic<uint8_t> renderHook_{0};
};

// Marks the calling thread as one that keeps a GL context of its own
// current (a processing thread with its own context). While it is marked,
// a GpuScope on the thread neither takes the device's queue nor changes the
// current context, so that the GPU helpers (read-back, textures) work on the
// thread's own objects; Ok() then tells whether a context is current.
void SetGpuThreadOwnsContext(bool owns);
bool GpuThreadOwnsContext();

// Holds the device's queue with its context current on this thread (nested
// scopes on one thread are allowed). Ok() is false when there is no device
// or the context could not be made current; no GL call may be made then.
class GpuScope {
public:
    GpuScope();
    ~GpuScope();
    bool Ok() const { return ok_; }
    GpuScope(const GpuScope &) = delete;
    GpuScope &operator=(const GpuScope &) = delete;

private:
    GpuCommandQueue *queue_ = nullptr;
    bool ok_ = false;
};

}  // namespace vme_engine

#endif
