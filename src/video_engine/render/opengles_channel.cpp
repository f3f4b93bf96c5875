// The OpenGL ES render channel.
#include "video_engine/render/opengles_channel.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/render/render_main_queue.h"
#include "video_engine/render/render_surface.h"
#include "video_engine/render/render_view_kind.h"
#include "video_engine/render/x11_window_target.h"

namespace vme_engine {
namespace {

// The position stands left of the rotation and mirror matrices, which multiplies by their
// transposes: a positive angle therefore turns the picture clockwise. The mirror comes last, so it
// flips left and right as seen on the screen, after the turn.
constexpr char kVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec2 TexCoordIn;\n"
    "varying vec2 TexCoordOut;\n"
    "uniform mat4 aProjection;\n"
    "uniform mat4 aModelMirror;\n"
    "uniform mat4 aModelRotation;\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = aProjection * position * aModelRotation * aModelMirror;\n"
    "    TexCoordOut = TexCoordIn;\n"
    "}\n";

// Expects limited-range luma: byte 16 (0.0627) comes out at about 0 and byte 235 (0.9216) at about
// 1. Chroma is centred by subtracting 0.5.
constexpr char kFragmentShader[] =
    "precision mediump float;\n"
    "uniform sampler2D Ytex;\n"
    "uniform sampler2D Utex,Vtex;\n"
    "varying vec2 TexCoordOut;\n"
    "void main(void)\n"
    "{\n"
    "    float y,u,v,r,g,b;\n"
    "    y=texture2D(Ytex,TexCoordOut).r;\n"
    "    u=texture2D(Utex,TexCoordOut).r;\n"
    "    v=texture2D(Vtex,TexCoordOut).r;\n"
    "    y=1.1643*(y-0.0625);\n"
    "    u=u-0.5;\n"
    "    v=v-0.5;\n"
    "    r=y+1.5958*v;\n"
    "    g=y-0.39173*u-0.81290*v;\n"
    "    b=y+2.017*u;\n"
    "    gl_FragColor=vec4(r,g,b,1.0);\n"
    "}\n";

// One s,t pair per vertex in strip order: bottom left, bottom right, top left, top right. The
// picture's first row is at t = 0, so the top vertices get t = 0 and the picture stands upright.
constexpr float kTextureCoordinates[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// The value 1 rules out OpenGL ES 2; other values leave the normal choice.
std::atomic<int> g_forcedVersion{0};

// OpenGL ES 1 names (its header is not mixed with the ES 2 one here).
constexpr GLenum kEs1ModelView = 0x1700;
constexpr GLenum kEs1Projection = 0x1701;
constexpr GLenum kEs1VertexArray = 0x8074;
constexpr GLenum kEs1TextureCoordArray = 0x8078;
constexpr GLenum kEs1TextureEnv = 0x2300;
constexpr GLenum kEs1TextureEnvMode = 0x2200;
constexpr GLint kEs1Replace = 0x1E01;

// The fixed-function and framebuffer-object (OES) entry points of an ES 1
// context, looked up through EGL.
struct Es1Functions {
    void (*matrixMode)(GLenum) = nullptr;
    void (*loadIdentity)() = nullptr;
    void (*enableClientState)(GLenum) = nullptr;
    void (*vertexPointer)(GLint, GLenum, GLsizei, const void *) = nullptr;
    void (*texCoordPointer)(GLint, GLenum, GLsizei, const void *) = nullptr;
    void (*clientActiveTexture)(GLenum) = nullptr;
    void (*texEnvi)(GLenum, GLenum, GLint) = nullptr;
    void (*genFramebuffers)(GLsizei, GLuint *) = nullptr;
    void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
    void (*deleteFramebuffers)(GLsizei, const GLuint *) = nullptr;

    // The function type is deduced from the member passed in, so each looked-up address is cast to
    // the type declared above.
    template <typename F>
    static bool Load(F &function, const char *name)
    {
        function = reinterpret_cast<F>(eglGetProcAddress(name));
        return function != nullptr;
    }
    // Stops at the first name that cannot be found and leaves the later pointers null. The result
    // goes into es1Ready_, which Ready reports, so drawing does not start with an incomplete
    // table.
    bool LoadAll()
    {
        return Load(matrixMode, "glMatrixMode") && Load(loadIdentity, "glLoadIdentity") &&
               Load(enableClientState, "glEnableClientState") && Load(vertexPointer, "glVertexPointer") &&
               Load(texCoordPointer, "glTexCoordPointer") && Load(clientActiveTexture, "glClientActiveTexture") &&
               Load(texEnvi, "glTexEnvi") && Load(genFramebuffers, "glGenFramebuffersOES") &&
               Load(bindFramebuffer, "glBindFramebufferOES") &&
               Load(framebufferTexture2D, "glFramebufferTexture2DOES") &&
               Load(checkFramebufferStatus, "glCheckFramebufferStatusOES") &&
               Load(deleteFramebuffers, "glDeleteFramebuffersOES");
    }
};

// A missing wrapper or a failed query counts as not active, so nothing is drawn or presented when
// the state is not known.
bool ApplicationActive(SysInfoGetWrapper *sysInfo)
{
    uint8_t state = kAppActive;
    return sysInfo != nullptr && sysInfo->GetAppState(state) == 0 && state == kAppActive;
}

// Returns a shader that the caller must delete, or 0 after a failed compile, in which case it is
// already deleted.
GLuint CompileShader(GLenum type, const char *text)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Failed to create shader!\n");
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Read when a context is made, so it has to be set before the queued Setup runs; a context that
// exists keeps its version.
void SetOpenGlesContextVersionForTest(int version)
{
    g_forcedVersion.store(version);
}

// Maps the public mode to the one ApplyGeometry tests: 1 becomes 0 (fit with bars), 2 becomes 1
// (fill and crop), and the rest become 2 (stretch).
int32_t GlesInternalDisplayMode(int32_t mode)
{
    if (mode == 1) {
        return 0;
    }
    return mode == 2 ? 1 : 2;
}

// Everything the main-queue blocks touch. It outlives the channel until the
// last queued block lets it go; the channel's weak guard and the destroyed
// flag keep earlier blocks from drawing after the channel is gone.
class GlesChannelState {
public:
    explicit GlesChannelState(uint32_t streamId) : streamId(streamId), sysInfo(SysInfoGetWrapper::Create()) {}
    ~GlesChannelState() { delete sysInfo; }

    // Setup, DrawFrame and Destroy run in blocks on the main queue with the lock held. Their
    // helpers rely on that and take no lock of their own.
    void Setup();
    void DrawFrame();
    void Destroy();
    // Whether the channel draws into an application's window (else into
    // the view's off-screen surface).
    bool DrawsIntoWindow() const { return window != nullptr; }

    // Held for the whole of a block's work and by the channel's methods that change or read the
    // state, so a setter may wait for a draw to end.
    std::mutex lock;
    // Set by the channel's destructor under the lock; QueueBlock tests it before running any work.
    bool destroyed = false;
    const uint32_t streamId;
    VideoFrame frame;  // the latest picture handed over (video type 99 when fresh)
    // Drawing reads just the mode from here. The rectangle takes effect through vertices, which
    // set_image computes from it.
    GlesRegion region;
    // The picture size the textures were made for; 0 until a frame gets far enough to be drawn.
    uint32_t drawnWidth = 0;
    uint32_t drawnHeight = 0;
    // Owned by this object and deleted in its destructor.
    SysInfoGetWrapper *sysInfo;
    // InitWithView fills either this or the window, by the kind of view. Where a window exists,
    // Setup and DrawFrame use it and leave the surface alone.
    std::shared_ptr<RenderSurface> surface;
    std::unique_ptr<X11WindowTarget> window;  // the view's X11 window, when it names one
    bool windowGone = false;                  // the window went away: nothing more is drawn
    // Besides serving PresentCount, it tells Destroy whether a window ever showed a picture that
    // has to be blacked out.
    uint64_t presents = 0;
    uint8_t needRemainFrame = 0;
    // The quad as x,y,z per vertex, in the same strip order as the texture coordinates. The
    // default covers the whole viewport.
    float vertices[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    float textureCoordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    int32_t viewport[4] = {0, 0, 0, 0};

private:
    int32_t Id() const { return static_cast<int32_t>(streamId); }
    bool CreateContext(EGLConfig config, EGLContext share);
    bool SetupWindow();
    void DrawIntoWindow(int32_t rotation);
    void SetupDrawing();
    // Draws the frame into the framebuffer bound (viewport, matrices,
    // textures, the quad) and waits for it.
    void DrawPicture(int32_t rotation);
    bool MakeCurrent();
    void ReleaseCurrent();
    void LoadShaders();
    void TextureParameters();
    // Attaches the surface's drawable (made at the layer's size) as the
    // framebuffer's colour storage; the drawable is made by the caller
    // before the channel's context is current.
    void CreateFramebuffer(GpuRenderTarget *drawable);
    void AttachStorage(GpuRenderTarget *drawable);
    void ApplyGeometry(int32_t rotation);
    // Framebuffer calls of the context's API version.
    void BindFramebuffer(GLuint framebuffer);
    void AttachTexture(GLuint texture);
    GLenum FramebufferStatus();
    // Whether drawing can start: a linked program for ES 2, or the complete function table for ES
    // 1.
    bool Ready() const { return version_ == 2 ? program_ != 0 : es1Ready_; }
    void UploadTextures(bool create);
    void SetMatrices(int32_t rotation, bool mirror);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    // What the context is current on: a pbuffer of its own where the
    // device needs one, or the application's window.
    EGLSurface pbuffer_ = EGL_NO_SURFACE;
    GLuint program_ = 0;
    GLuint framebuffer_ = 0;
    // The generation of the drawable attached last. A different value means that the surface has
    // made a new drawable and the framebuffer must be pointed at it.
    uint64_t attachedGeneration_ = 0;
    // The size in pixels of what is drawn into: the drawable's texture or the window.
    int32_t backingWidth_ = 0;
    int32_t backingHeight_ = 0;
    // The view's size when last looked at, kept to notice a change. For a surface it is the frame
    // size before scaling, so it can differ from the backing size.
    uint32_t viewWidth_ = 0;
    uint32_t viewHeight_ = 0;
    // The texture set that the next upload fills.
    int32_t selector_ = 0;
    // Two sets of Y, U and V textures, used in turn so that an upload does not write into the set
    // drawn last.
    GLuint textures_[2][3] = {{0, 0, 0}, {0, 0, 0}};
    bool texturesNeeded_ = true;
    int version_ = 0;  // of the context: 2, or 1 when only ES 1 could be made
    Es1Functions es1_;
    bool es1Ready_ = false;

    friend class render_channel;
};

// Each success must be followed by ReleaseCurrent before the block ends. Without a surface of its
// own the context is made current with EGL_NO_SURFACE, which works where the driver supports
// surfaceless contexts.
bool GlesChannelState::MakeCurrent()
{
    if (context_ == EGL_NO_CONTEXT) {
        return false;
    }
    if (eglMakeCurrent(display_, pbuffer_, pbuffer_, context_) != EGL_TRUE) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "setCurrentContext context failed !");
        return false;
    }
    return true;
}

void GlesChannelState::ReleaseCurrent()
{
    (void)eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Makes the channel's context for config (OpenGL ES 2, else 1; the test
// seam can rule out ES 2), sharing textures with share.
bool GlesChannelState::CreateContext(EGLConfig config, EGLContext share)
{
    (void)eglBindAPI(EGL_OPENGL_ES_API);
    // Tries version 2, then 1, and stops at the first context made. version_ then names that
    // context's version, by which the later calls choose their entry points.
    for (int version = 2; version >= 1 && context_ == EGL_NO_CONTEXT; --version) {
        if (version == 2 && g_forcedVersion.load() == 1) {
            continue;
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
        context_ = eglCreateContext(display_, config, share, contextAttributes);
        version_ = version;
    }
    if (context_ == EGL_NO_CONTEXT) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "create context failed !");
        VME_TRACE(kTraceModule, kTraceError, Id(), "EGL error 0x%x", static_cast<unsigned>(eglGetError()));
        return false;
    }
    return true;
}

// The context of a window: on the window's own EGL display (no textures
// shared with the device's), current on the window's surface.
bool GlesChannelState::SetupWindow()
{
    std::string why;
    const int version = g_forcedVersion.load() == 1 ? 1 : 2;
    if (!window->Open(version, &why)) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "create context failed ! %s", why.c_str());
        // Marks the window as lost, so later frames return at the top of DrawIntoWindow.
        windowGone = true;
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    (void)window->Size(&width, &height);
    viewWidth_ = width;
    viewHeight_ = height;
    VME_TRACE(kTraceModule, kTraceInfo, Id(), "view size init!_viewWidth=%d, _viewHeight=%d", static_cast<int>(width),
              static_cast<int>(height));
    // These handles are borrowed from the window target, which is why Destroy closes the window
    // instead of destroying the surface itself.
    display_ = static_cast<EGLDisplay>(window->Display());
    pbuffer_ = static_cast<EGLSurface>(window->Surface());
    return CreateContext(static_cast<EGLConfig>(window->Config()), EGL_NO_CONTEXT);
}

// Builds the context, then the drawing state while the context is current, and releases it again.
// After any failure Ready stays false or no context exists, so frames are skipped.
void GlesChannelState::Setup()
{
    if (window != nullptr) {
        if (!SetupWindow() || !MakeCurrent()) {
            return;
        }
        SetupDrawing();
        ReleaseCurrent();
        return;
    }
    viewWidth_ = static_cast<uint32_t>(surface->FrameWidth());
    viewHeight_ = static_cast<uint32_t>(surface->FrameHeight());
    VME_TRACE(kTraceModule, kTraceInfo, Id(), "view size init!_viewWidth=%d, _viewHeight=%d",
              static_cast<int>(viewWidth_), static_cast<int>(viewHeight_));
    surface->SetContentsScale(surface->Scale());
    GpuDevice *device = MetalDevice::Instance().GetDevice();
    if (device == nullptr || device->context == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "create context failed !");
        return;
    }
    display_ = device->display;
    // The device's own config, so that the two contexts can share textures.
    EGLint configId = 0;
    (void)eglQueryContext(display_, static_cast<EGLContext>(device->context), EGL_CONFIG_ID, &configId);
    // Asking by id gives back exactly the config of the device's context.
    const EGLint configAttributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    (void)eglBindAPI(EGL_OPENGL_ES_API);
    if (eglChooseConfig(display_, configAttributes, &config, 1, &count) != EGL_TRUE || count <= 0) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "create context failed !");
        return;
    }
    if (!CreateContext(config, static_cast<EGLContext>(device->context))) {
        return;
    }
    if (device->surface != nullptr) {
        // Without surfaceless contexts each context needs a surface of its
        // own to be current on.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        // The pbuffer gets a config picked for pbuffer support. If none is found, pbuffer_ stays
        // empty and MakeCurrent decides whether the context can be used without one.
        const EGLint pbufferConfig[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
        EGLConfig surfaceConfig = nullptr;
        if (eglChooseConfig(display_, pbufferConfig, &surfaceConfig, 1, &count) == EGL_TRUE && count > 0) {
            pbuffer_ = eglCreatePbufferSurface(display_, surfaceConfig, surfaceAttributes);
        }
    }
    if (!MakeCurrent()) {
        return;
    }
    SetupDrawing();
    ReleaseCurrent();
}

// The shaders and texture parameters (ES 2), or the fixed-function entry
// points (ES 1), of the context made current.
void GlesChannelState::SetupDrawing()
{
    if (version_ == 2) {
        VME_TRACE(kTraceModule, kTraceInfo, Id(), "Support OpenGLES2.0");
        LoadShaders();
        TextureParameters();
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, Id(), "Support OpenGLES1.0");
        es1Ready_ = es1_.LoadAll();
        if (!es1Ready_) {
            VME_TRACE(kTraceModule, kTraceError, Id(), "create context failed !");
        }
        // TextureParameters sets this for ES 2, but it is not called on this path.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
}

// For ES 1 the function table must have been loaded. Both versions use the same values for the
// framebuffer constants, so the ES 2 names serve for either.
void GlesChannelState::BindFramebuffer(GLuint framebuffer)
{
    if (version_ == 2) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        es1_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
}

// Texture 0 detaches what was attached, as Destroy does before it gives up the framebuffer.
void GlesChannelState::AttachTexture(GLuint texture)
{
    if (version_ == 2) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    } else {
        es1_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
}

GLenum GlesChannelState::FramebufferStatus()
{
    return version_ == 2 ? glCheckFramebufferStatus(GL_FRAMEBUFFER) : es1_.checkFramebufferStatus(GL_FRAMEBUFFER);
}

// Replaces the program, with the context current. program_ is assigned after a successful link, so
// after a failure it stays 0.
void GlesChannelState::LoadShaders()
{
    VME_TRACE(kTraceModule, kTraceInfo, Id(), "loadShaders");
    if (program_ != 0) {
        glDeleteProgram(program_);
        program_ = 0;
    }
    const GLuint program = glCreateProgram();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    if (vertex == 0) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "Failed to compile vertex shader");
        glDeleteProgram(program);
        return;
    }
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (fragment == 0) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "Failed to compile fragment shader");
        glDeleteShader(vertex);
        glDeleteProgram(program);
        return;
    }
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at link time, so they are bound before glLinkProgram. DrawPicture
    // relies on 0 for the position and 1 for the texture coordinates.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "TexCoordIn");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A linked program keeps its own code, so the shader objects can go whether or not the link
    // succeeded.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (linked != GL_TRUE) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "Failed to link program: %d", static_cast<int>(program));
        glDeleteProgram(program);
        return;
    }
    program_ = program;
}

// The program must be in use, since glUniform calls act on the current program. At 90 degrees c is
// about 0 and s about 1, and the shader's row-vector product takes the right edge (1, 0) to the
// bottom (0, -1).
void GlesChannelState::SetMatrices(int32_t rotation, bool mirror)
{
    const float radians = static_cast<float>(rotation) * 3.14159f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float x = mirror ? -1.0f : 1.0f;
    // The z entry changes sign as well, without effect, since the quad's vertices all have z = 0.
    const float flip[16] = {x, 0, 0, 0, 0, 1, 0, 0, 0, 0, x, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program_, "aModelRotation"), 1, GL_FALSE, turn);
    glUniformMatrix4fv(glGetUniformLocation(program_, "aModelMirror"), 1, GL_FALSE, flip);
}

void GlesChannelState::TextureParameters()
{
    if (program_ == 0) {
        return;
    }
    // Chroma rows can have any length: a picture 318 wide has 159-byte rows, which the default
    // alignment of 4 would read as 160.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glUseProgram(program_);
    // Units 0, 1 and 2 match the order in which UploadTextures binds the Y, U and V planes.
    glUniform1i(glGetUniformLocation(program_, "Ytex"), 0);
    glUniform1i(glGetUniformLocation(program_, "Utex"), 1);
    glUniform1i(glGetUniformLocation(program_, "Vtex"), 2);
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program_, "aProjection"), 1, GL_FALSE, projection);
    SetMatrices(0, false);
}

void GlesChannelState::AttachStorage(GpuRenderTarget *drawable)
{
    BindFramebuffer(framebuffer_);
    // Recorded together with the attachment, so that DrawFrame can tell when the drawable has been
    // replaced.
    attachedGeneration_ = surface->DrawableGeneration();
    AttachTexture(drawable->Texture().name);
    backingWidth_ = static_cast<int32_t>(drawable->Texture().width);
    backingHeight_ = static_cast<int32_t>(drawable->Texture().height);
    const GLenum status = FramebufferStatus();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "Failed to make complete framebuffer object %x", status);
    }
}

void GlesChannelState::CreateFramebuffer(GpuRenderTarget *drawable)
{
    // The framebuffer object is made once. On later picture sizes this returns at once, and
    // DrawFrame calls AttachStorage itself when the drawable changes.
    if (context_ == EGL_NO_CONTEXT || framebuffer_ != 0) {
        return;
    }
    if (version_ == 2) {
        glGenFramebuffers(1, &framebuffer_);
    } else {
        es1_.genFramebuffers(1, &framebuffer_);
    }
    AttachStorage(drawable);
}

// Needs non-zero backing and picture sizes, which the callers check or take from an existing
// drawable. It fits or crops by comparing the output's ratio A with the ratio B of the picture as
// shown.
void GlesChannelState::ApplyGeometry(int32_t rotation)
{
    const int32_t W = backingWidth_;
    const int32_t H = backingHeight_;
    const auto A = static_cast<float>(W) / static_cast<float>(H);
    const auto w = static_cast<float>(frame.Width());
    const auto h = static_cast<float>(frame.Height());
    const bool turned = rotation == 90 || rotation == 270;
    // After a quarter turn the sides change places, so 1280x720 counts as 0.5625 instead of 1.78.
    const float B = turned ? h / w : w / h;
    int32_t port[4] = {0, 0, W, H};
    // Starts from the full picture on each draw, since a crop for an earlier frame or mode may
    // still be in the coordinates.
    std::copy(kTextureCoordinates, kTextureCoordinates + 8, textureCoordinates);
    if (region.mode == 0) {
        // An output of 640x640 and a 1280x720 picture give A = 1 and B = 1.78: the height becomes
        // 360 and the bars above and below 140 each.
        if (A < B) {
            const auto height = static_cast<int32_t>(static_cast<float>(W) / B);
            port[1] = (H - height) / 2;
            port[3] = height;
        } else {
            const auto width = static_cast<int32_t>(B * static_cast<float>(H));
            port[0] = (W - width) / 2;
            port[2] = width;
        }
    } else if (region.mode == 1) {
        float g = 0;
        int axis = 0;  // 0: s, 1: t
        // g is the share cut from each end of one texture axis. A turned 720x1280 picture in a
        // 640x640 output has B = 1.78 and is cut along t: (1280 - 720) / 2 / 1280 = 0.21875.
        if (A < B && turned) {
            g = (static_cast<float>(static_cast<int32_t>(h / A)) - w) / 2 / h;
            axis = 1;
        } else if (A < B) {
            // The unturned wide case cuts the sides: 1280x720 in 640x640 keeps 720 columns, so g
            // is again 0.21875, this time along s.
            g = (w - static_cast<float>(static_cast<int32_t>(h * A))) / 2 / w;
        } else if (turned) {
            g = (static_cast<float>(static_cast<int32_t>(A * w)) - h) / 2 / w;
        } else {
            g = (h - static_cast<float>(static_cast<int32_t>(w / A))) / 2 / h;
            axis = 1;
        }
        // Each coordinate on the axis is exactly 0 or 1 after the reset above, so it moves inwards
        // by g: with 0.21875 the range becomes 0.21875 to 0.78125.
        for (int i = axis; i < 8; i += 2) {
            textureCoordinates[i] = textureCoordinates[i] == 0.0f ? g : 1.0f - g;
        }
    }
    std::copy(port, port + 4, viewport);
    glViewport(port[0], port[1], port[2], port[3]);
}

// On creation both sets get storage and the same picture, so that later frames can use
// glTexSubImage2D on either. DrawFrame has already checked that the buffer holds all three planes.
void GlesChannelState::UploadTextures(bool create)
{
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    const uint32_t cw = (w + 1) / 2;
    const uint32_t ch = (h + 1) / 2;
    const uint8_t *planes[3] = {frame.Buffer(), frame.Buffer() + static_cast<size_t>(w) * h,
                                frame.Buffer() + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
    const uint32_t sizes[3][2] = {{w, h}, {cw, ch}, {cw, ch}};
    if (create) {
        // The names lie next to each other in the 2x3 array, so one call covers all six. Names
        // that are still 0 are ignored by glDeleteTextures, which makes the first creation work
        // too.
        glDeleteTextures(6, &textures_[0][0]);
        glGenTextures(6, &textures_[0][0]);
    }
    // After creation the first set is drawn and the second is next.
    const int32_t set = create ? 0 : selector_;
    // After creation set 0 is drawn and selector_ is 1; the next frame fills set 1 and puts
    // selector_ back to 0, and so on in turn.
    selector_ = set == 0 ? 1 : 0;
    const int32_t sets = create ? 2 : 1;
    for (int32_t s = 0; s < sets; ++s) {
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, textures_[set + s][i]);
            if (create) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                // A luminance texture repeats the byte in red, green and blue. The ES 2 shader
                // reads the red one, and ES 1 shows it directly as grey.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, static_cast<GLsizei>(sizes[i][0]),
                             static_cast<GLsizei>(sizes[i][1]), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
            } else {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(sizes[i][0]),
                                static_cast<GLsizei>(sizes[i][1]), GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
            }
        }
    }
    // Draw from the set just filled (the first one after creation).
    for (int i = 0; i < 3; ++i) {
        // After creation the loop above leaves the second set bound. Without this step the picture
        // would be drawn from it, and the next upload would write into the set just drawn.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, textures_[set][i]);
    }
}

// Expects the context current, Ready true, the target framebuffer bound and the backing size set.
// The surface and window paths share it and differ in what they bind before and present after.
void GlesChannelState::DrawPicture(int32_t rotation)
{
    if (version_ == 2) {
        glUseProgram(program_);
    }
    ApplyGeometry(rotation);
    glClearColor(0, 0, 0, 0);
    // The clear covers the whole backing store, the viewport only limits
    // the drawing.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    if (version_ == 2) {
        SetMatrices(rotation, frame.sideValue2 == 1);
        // With no buffer bound, the attribute pointers below are plain memory addresses. They are
        // read when glDrawArrays runs, so the arrays must live until then; they are members of
        // this state.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
        glEnableVertexAttribArray(1);
    } else {
        // Fixed function with identity matrices: the luma texture alone
        // replaces the colour, so the picture shows in grey, unturned.
        es1_.matrixMode(kEs1Projection);
        es1_.loadIdentity();
        es1_.matrixMode(kEs1ModelView);
        es1_.loadIdentity();
        es1_.enableClientState(kEs1VertexArray);
        es1_.vertexPointer(3, GL_FLOAT, 0, vertices);
        es1_.clientActiveTexture(GL_TEXTURE0);
        es1_.enableClientState(kEs1TextureCoordArray);
        es1_.texCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
    }
    UploadTextures(texturesNeeded_);
    texturesNeeded_ = false;
    if (version_ == 1) {
        // UploadTextures leaves unit 2 active, while the luma plane that ES 1 shows is on unit 0.
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        es1_.texEnvi(kEs1TextureEnv, kEs1TextureEnvMode, kEs1Replace);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Waits until the picture is complete, because the caller presents it next and may then
    // release the drawable's lock.
    glFinish();
}

// Into the application's window: its framebuffer at the window's size now,
// then the present. A window that went away ends the drawing.
void GlesChannelState::DrawIntoWindow(int32_t rotation)
{
    if (windowGone) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A failed size query is taken as the window being gone, and this state stays set for the
    // channel's life.
    if (!window->Size(&width, &height)) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "presentRenderbuffer failed!");
        windowGone = true;
        return;
    }
    // A window without area skips just this frame; a later one can draw again. ReleaseCurrent
    // covers the case where the context was made current but is not ready.
    if (width == 0 || height == 0 || !MakeCurrent() || !Ready()) {
        ReleaseCurrent();
        return;
    }
    // A new picture size needs new textures. The shaders are reloaded from the second size on, as
    // Setup has already loaded them for the first.
    if (frame.Width() != drawnWidth || frame.Height() != drawnHeight) {
        if (drawnWidth != 0 && version_ == 2) {
            VME_TRACE(kTraceModule, kTraceInfo, Id(), "view size init!_viewWidth=%d, _viewHeight=%d",
                      static_cast<int>(viewWidth_), static_cast<int>(viewHeight_));
            LoadShaders();
            TextureParameters();
        }
        drawnWidth = frame.Width();
        drawnHeight = frame.Height();
        texturesNeeded_ = true;
    }
    if (width != viewWidth_ || height != viewHeight_) {
        VME_TRACE(kTraceModule, kTraceWarning, Id(), "view size changed!_viewWidth=%d, _viewHeight=%d, newWidth=%f, newHeight=%f",
                  static_cast<int>(viewWidth_), static_cast<int>(viewHeight_), static_cast<double>(width),
                  static_cast<double>(height));
        viewWidth_ = width;
        viewHeight_ = height;
    }
    backingWidth_ = static_cast<int32_t>(width);
    backingHeight_ = static_cast<int32_t>(height);
    // Framebuffer 0 is the window's own surface, so a resized window needs no storage attached
    // here.
    BindFramebuffer(0);
    DrawPicture(rotation);
    // Asked again after the drawing, because the application may have gone to the background since
    // DrawFrame's first check.
    if (ApplicationActive(sysInfo)) {
        if (window->Present()) {
            ++presents;
        } else {
            VME_TRACE(kTraceModule, kTraceError, Id(), "presentRenderbuffer failed!");
            windowGone = true;
        }
    }
    ReleaseCurrent();
}

// Draws whatever frame is stored at the moment. If two frames arrive before the first block runs,
// both blocks draw the newer one.
void GlesChannelState::DrawFrame()
{
    if (!ApplicationActive(sysInfo)) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "Skip draw when app is in background.");
        return;
    }
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    // The bytes an I420 picture needs, in 64 bits: 640x480 takes 307200 + 2 * 76800 = 460800. A
    // shorter buffer is refused, since the upload would read past its end.
    const uint64_t picture = static_cast<uint64_t>(w) * h + 2ULL * ((w + 1) / 2) * ((h + 1) / 2);
    if (w == 0 || h == 0 || frame.Buffer() == nullptr || picture > frame.Length()) {
        return;
    }
    // An orientation of 0xFFFF is drawn unturned.
    const int32_t rotation = frame.orientation == 0xFFFF ? 0 : frame.orientation;
    VME_TRACE(kTraceModule, kTraceDebug, Id(), "frame_width:%d frame_height:%d disp_type:%d, view:0x%x, orientation:%d",
              static_cast<int>(w), static_cast<int>(h), region.mode,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(surface.get())), rotation);
    if (window != nullptr) {
        DrawIntoWindow(rotation);
        return;
    }
    // Held until the method returns, so the drawable cannot be used by another holder of the lock
    // while it is half drawn.
    std::lock_guard<std::mutex> drawableGuard(surface->DrawableLock());
    GpuRenderTarget *drawable = surface->NextDrawable();
    if (drawable == nullptr || !MakeCurrent() || !Ready()) {
        ReleaseCurrent();
        return;
    }
    if (w != drawnWidth || h != drawnHeight) {
        if (drawnWidth != 0) {
            VME_TRACE(kTraceModule, kTraceInfo, Id(), "view size init!_viewWidth=%d, _viewHeight=%d",
                      static_cast<int>(viewWidth_), static_cast<int>(viewHeight_));
            // Normally a no-op by now; it matters if the framebuffer could not be made earlier.
            CreateFramebuffer(drawable);
            if (version_ == 2) {
                LoadShaders();
                TextureParameters();
            }
        } else {
            CreateFramebuffer(drawable);
        }
        drawnWidth = w;
        drawnHeight = h;
        texturesNeeded_ = true;
    }
    const auto frameWidth = static_cast<uint32_t>(surface->FrameWidth());
    const auto frameHeight = static_cast<uint32_t>(surface->FrameHeight());
    // A resized view or a replaced drawable means that the framebuffer still points at the old
    // texture, so it is attached anew and the backing size is read again.
    if (frameWidth != viewWidth_ || frameHeight != viewHeight_ ||
        surface->DrawableGeneration() != attachedGeneration_) {
        AttachStorage(drawable);
        VME_TRACE(kTraceModule, kTraceWarning, Id(), "view size changed!_viewWidth=%d, _viewHeight=%d, newWidth=%f, newHeight=%f",
                  static_cast<int>(viewWidth_), static_cast<int>(viewHeight_), static_cast<double>(frameWidth),
                  static_cast<double>(frameHeight));
        viewWidth_ = frameWidth;
        viewHeight_ = frameHeight;
    }
    BindFramebuffer(framebuffer_);
    DrawPicture(rotation);
    if (ApplicationActive(sysInfo)) {
        surface->SetPresented(true);
        ++presents;
    }
    BindFramebuffer(0);
    ReleaseCurrent();
}

// Runs once, in the block queued by the channel's destructor. It blacks out the target where
// wanted, then frees the GL objects, the context and the surface, in that order.
void GlesChannelState::Destroy()
{
    if (!ApplicationActive(sysInfo)) {
        VME_TRACE(kTraceModule, kTraceError, Id(), "App is in background,presentRenderbuffer failed! ");
    } else if (needRemainFrame == 0 && window != nullptr && !windowGone && presents > 0) {
        // The window is left black, as a layer is.
        uint32_t width = 0;
        uint32_t height = 0;
        // Size and context are both asked for again, as the window may have gone since the last
        // frame.
        if (window->Size(&width, &height) && MakeCurrent()) {
            BindFramebuffer(0);
            glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            VME_TRACE(kTraceModule, kTraceInfo, Id(), version_ == 2 ? "Support OpenGLES2." : "Support OpenGLES1.");
            (void)window->Present();
        }
    } else if (needRemainFrame == 0 && framebuffer_ != 0 && surface) {
        std::lock_guard<std::mutex> drawableGuard(surface->DrawableLock());
        if (MakeCurrent()) {
            BindFramebuffer(framebuffer_);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            VME_TRACE(kTraceModule, kTraceInfo, Id(), version_ == 2 ? "Support OpenGLES2." : "Support OpenGLES1.");
            glFinish();
            surface->SetPresented(true);
            // The texture belongs to the surface's drawable, so it is detached before this
            // channel's framebuffer is deleted.
            AttachTexture(0);
            BindFramebuffer(0);
        }
    }
    // Deleting GL objects needs a current context. On the surface path the textures and the
    // program are shared with the device's context, so destroying this context alone would not
    // free them.
    if (MakeCurrent()) {
        if (program_ != 0) {
            glDeleteProgram(program_);
        }
        glDeleteTextures(6, &textures_[0][0]);
        if (version_ == 2) {
            glDeleteFramebuffers(1, &framebuffer_);
        } else if (es1Ready_) {
            es1_.deleteFramebuffers(1, &framebuffer_);
        }
        ReleaseCurrent();
    }
    // The context was released above; EGL puts off destroying one that is still current.
    if (context_ != EGL_NO_CONTEXT) {
        (void)eglDestroyContext(display_, context_);
        context_ = EGL_NO_CONTEXT;
    }
    if (window != nullptr) {
        // The window's surface and display are the target's.
        pbuffer_ = EGL_NO_SURFACE;
        (void)eglReleaseThread();
        window->Close();
        return;
    }
    if (pbuffer_ != EGL_NO_SURFACE) {
        (void)eglDestroySurface(display_, pbuffer_);
        pbuffer_ = EGL_NO_SURFACE;
    }
    (void)eglReleaseThread();
}

render_channel::render_channel(uint32_t streamId)
    : streamId_(streamId), guard_(std::make_shared<int>(0)), state_(std::make_shared<GlesChannelState>(streamId))
{
}

// Returns without waiting for the GL teardown, which happens on the main queue where the context
// is used. The queued block holds the state, so it outlives the channel.
render_channel::~render_channel()
{
    const int32_t id = static_cast<int32_t>(streamId_);
    VME_TRACE(kTraceModule, kTraceInfo, id, "~render_channel");
    {
        // Waits for a block in progress. After this, Setup and DrawFrame blocks still in the queue
        // return without doing anything.
        std::lock_guard<std::mutex> guard(state_->lock);
        VME_TRACE(kTraceModule, kTraceInfo, id, "enter destroy.");
        state_->destroyed = true;
    }
    RenderMainQueue::Instance().Async([guard = std::move(guard_), state = state_]() mutable {
        // Expires the weak guards of any blocks that run later, so they leave before taking the
        // lock.
        guard.reset();
        std::lock_guard<std::mutex> lock(state->lock);
        state->Destroy();
    });
    VME_TRACE(kTraceModule, kTraceInfo, id, "Destory context: %p, view: %p", static_cast<void *>(state_.get()),
              static_cast<void *>(state_->surface.get()));
}

namespace {

// Queues a block that runs only while the channel lives and is not being
// destroyed.
void QueueBlock(const std::shared_ptr<int> &guard, const std::shared_ptr<GlesChannelState> &state,
                void (GlesChannelState::*work)())
{
    // Held weakly so that the block does not keep the guard alive. The state is held strongly,
    // because its lock and destroyed flag must be readable even after the channel is gone.
    std::weak_ptr<int> weakGuard = guard;
    RenderMainQueue::Instance().Async([weakGuard, state, work] {
        if (weakGuard.expired()) {
            VME_TRACE(kTraceModule, kTraceInfo, -1, "The _blockRenderObj is destroyed, skip draw frame.");
            return;
        }
        std::lock_guard<std::mutex> lock(state->lock);
        if (state->destroyed) {
            VME_TRACE(kTraceModule, kTraceInfo, -1, "The render_channel is destroyed, skip draw frame.");
            return;
        }
        (state.get()->*work)();
    });
}

}  // namespace

// Returns 0 once the frame is stored and a draw is queued, whether or not the draw later succeeds.
// InitWithView must have come first, since DrawFrame needs a surface or a window.
int32_t render_channel::RenderFrame(uint32_t /*streamId*/, VideoFrame &frame)
{
    if (started_.load() == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "Render not start, StreamID:0x%x",
                  streamId_);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->region.width = frame.Width();
        state_->region.height = frame.Height();
        // The picture is handed over through SwapFrame, so the caller should not count on what
        // frame holds afterwards.
        state_->frame.SwapFrame(frame);
    }
    QueueBlock(guard_, state_, &GlesChannelState::DrawFrame);
    return 0;
}

// Takes effect with the next frame drawn; the picture on show is not redrawn.
int32_t render_channel::SetDisplayMode(int32_t mode)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->region.mode = GlesInternalDisplayMode(mode);
    return 0;
}

// The edges are fractions of the view measured from its top left corner. They change the quad
// itself, while the mode works through the viewport or the texture coordinates.
int32_t render_channel::set_image(uint32_t streamId, int32_t mode, float left, float top, float right, float bottom)
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_),
              "StreamID:0x%x start_x:%f start_y:%f stop_x:%f stop_y:%f ", streamId, static_cast<double>(left),
              static_cast<double>(top), static_cast<double>(right), static_cast<double>(bottom));
    std::lock_guard<std::mutex> guard(state_->lock);
    GlesRegion &region = state_->region;
    region.mode = GlesInternalDisplayMode(mode);
    region.left = left;
    region.top = top;
    region.right = right;
    region.bottom = bottom;
    // Converts to GL coordinates, where y grows upwards. Left 0, top 0, right 0.5 and bottom 0.5
    // give x from -1 to 0 and y from 0 to 1, the top left quarter.
    const float vertices[12] = {2 * left - 1, 1 - 2 * bottom, 0, 2 * right - 1, 1 - 2 * bottom, 0,
                                2 * left - 1, 1 - 2 * top,    0, 2 * right - 1, 1 - 2 * top,    0};
    std::copy(vertices, vertices + 12, state_->vertices);
    // Tests the public mode, where 1 is the fit with bars. The surface is null when drawing into a
    // window or before InitWithView.
    if (mode == 1 && state_->surface) {
        state_->surface->SetBackgroundColour(0x000000FFU);
    }
    return 0;
}

// Only classifies the view and records the target; the context is made later by the queued Setup.
// A result of 0 therefore does not mean that drawing is possible, which ContextReady tells.
int32_t render_channel::InitWithView(void *view)
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render init,ptr_view=%p!", view);
    X11ViewInfo x11;
    const RenderViewKind kind = ReadRenderView(view, &x11);
    if (kind == RenderViewKind::kNone) {
        return -1;
    }
    if (kind == RenderViewKind::kUnknown) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "view of a kind not known, ptr_view=%p",
                  view);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (kind == RenderViewKind::kX11Window) {
            VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render into X11 window 0x%x",
                      x11.window);
            state_->window = std::make_unique<X11WindowTarget>(x11);
        } else {
            state_->surface = RenderSurface::ForView(view);
        }
    }
    QueueBlock(guard_, state_, &GlesChannelState::Setup);
    return 0;
}

int32_t render_channel::start()
{
    started_.store(1);
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render start");
    return 0;
}

// Refuses new frames from now on. Draws already queued still run, since DrawFrame does not look at
// this flag.
int32_t render_channel::stop()
{
    started_.store(0);
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render stop");
    return 0;
}

// Read when the channel is destroyed: a non-zero value leaves the last picture on show instead of
// black. The flag is cut to 8 bits, so 256 would count as 0.
int32_t render_channel::SetNeedRemainFrame(int32_t flag)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->needRemainFrame = static_cast<uint8_t>(flag);
    return 0;
}

GlesRegion render_channel::Region()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->region;
}

// Gives x, y, width and height in pixels as passed to glViewport for the latest draw, or four
// zeros before the first.
void render_channel::LastViewport(int32_t viewport[4])
{
    std::lock_guard<std::mutex> guard(state_->lock);
    std::copy(state_->viewport, state_->viewport + 4, viewport);
}

void render_channel::LastTextureCoordinates(float coordinates[8])
{
    std::lock_guard<std::mutex> guard(state_->lock);
    std::copy(state_->textureCoordinates, state_->textureCoordinates + 8, coordinates);
}

// False until the queued Setup has run, so a call right after InitWithView may still see false.
bool render_channel::ContextReady()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->context_ != EGL_NO_CONTEXT && state_->Ready();
}

// Counts pictures shown, not frames handed in: skipped frames and failed window presents are left
// out, and so is the final black.
uint64_t render_channel::PresentCount()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->presents;
}

bool render_channel::DrawsIntoWindow()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->DrawsIntoWindow();
}

}  // namespace vme_engine
