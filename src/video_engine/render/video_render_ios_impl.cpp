// The platform renderer of one window.
#include "video_engine/render/video_render_ios_impl.h"

#include <atomic>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/trace.h"
#include "video_engine/render/metal_channel.h"
#include "video_engine/render/opengles_channel.h"
#include "video_engine/render/render_view_kind.h"
#include "video_engine/render/y4m_render_channel.h"

namespace vme_engine {
namespace {

// Null means the real device is asked. Atomic, because a test may set it while another thread is
// choosing a channel.
std::atomic<bool (*)()> g_deviceProbe{nullptr};

bool HasGpuDevice()
{
    // Loaded once into a local, so that a store of null between the test and the call cannot lead
    // to a call through null.
    bool (*probe)() = g_deviceProbe.load();
    if (probe != nullptr) {
        return probe();
    }
    return MetalDevice::Instance().GetDevice() != nullptr;
}

}  // namespace

void SetRenderDeviceProbeForTest(bool (*hasDevice)())
{
    g_deviceProbe.store(hasDevice);
}

VideoRenderIPhoneImpl::VideoRenderIPhoneImpl(int32_t id, uint32_t renderType, void *window, int32_t fullScreen)
    : id_(id),
      lock_(CriticalSectionWrapper::CreateCriticalSection()),
      fullScreen_(fullScreen),
      window_(window),
      renderType_(renderType)
{
    MetalDevice::Instance().SetTuningValue(renderType);
}

VideoRenderIPhoneImpl::~VideoRenderIPhoneImpl()
{
    // No lock is taken here, so no other thread may still be inside a method of this object.
    // Pointers handed out by AddIncomingRenderStream() and Channel() end with this delete. The
    // lock goes last.
    delete channel_;
    channel_ = nullptr;
    delete lock_;
}

int32_t VideoRenderIPhoneImpl::Init()
{
    CriticalSectionScope scope(lock_);
    return 0;
}

// Only records the window. A channel that already exists stays bound to the view it was set up
// with; the new window is read by the next SetupRenderChannel(). The answer is -1 on every call,
// though the window has been stored.
int32_t VideoRenderIPhoneImpl::ChangeWindow(void *window)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "window:0x%p", window);
    window_ = window;
    return -1;
}

// Picks the kind of channel, then binds it to the window; the caller holds lock_. The first test
// that fits wins: the y4m choice, the kind of view, the render type, then the platform. On a known
// view that is not an X11 window, type 41 gives OpenGL ES at once, while type 40 gives the Metal
// channel only from major version 8 with a device, else OpenGL ES.
VideoRenderChannel *VideoRenderIPhoneImpl::SetupRenderChannel(uint32_t streamId)
{
    VideoRenderChannel *channel = nullptr;
    const RenderViewKind view = ReadRenderView(window_, nullptr);
    // Tested before the view, so a y4m channel is made even when the kind of the view is not
    // known.
    if (Y4mRenderSelected()) {
        channel = new Y4mRenderChannel(streamId);
        VME_TRACE(kTraceModule, kTraceInfo, id_, "render with y4m file");
    } else if (view == RenderViewKind::kUnknown) {
        VME_TRACE(kTraceModule, kTraceError, id_, "view of a kind not known, window:0x%p", window_);
        return nullptr;
    } else if (view == RenderViewKind::kX11Window) {
        // A window is drawn into by OpenGL ES through an EGL window surface.
        channel = new render_channel(streamId);
        VME_TRACE(kTraceModule, kTraceInfo, id_, "render with opengl into an X11 window");
    } else if (renderType_ == kRenderTypeOpenGles) {
        channel = new render_channel(streamId);
        VME_TRACE(kTraceModule, kTraceInfo, id_, "render with opengl");
    } else if (PlatformMajorVersion() >= 8 && HasGpuDevice()) {
        channel = new MetalRenderChannel(streamId);
        VME_TRACE(kTraceModule, kTraceInfo, id_, "render with metal");
    } else {
        VME_TRACE(kTraceModule, kTraceError, id_, "Error, the device not support metal! Transfer to OpenGL");
        channel = new render_channel(streamId);
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "SetupRenderChannel mode:%d", static_cast<int>(renderType_));
    // Until this succeeds nobody else holds the channel, so it is deleted here and the caller sees
    // only null.
    if (channel->InitWithView(window_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "render channel has no view");
        delete channel;
        return nullptr;
    }
    return channel;
}

// The renderer keeps ownership of the channel it returns: the pointer is good until the next add,
// a delete or the destructor. zOrder is only traced. After a failed setup channel_ is null, and
// start and stop then do nothing.
VideoRenderChannel *VideoRenderIPhoneImpl::AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left,
                                                                  float top, float right, float bottom)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "streamId:0x%x zOrder:%f left:%f top:%f right:%f bottom:%f ", streamId,
              static_cast<double>(zOrder), static_cast<double>(left), static_cast<double>(top),
              static_cast<double>(right), static_cast<double>(bottom));
    // The old channel goes before the new one is made, so that two never hold the same view at
    // once; EGL refuses a second window surface on one native window. The next line overwrites the
    // pointer even when setup fails, so no deleted channel stays in channel_.
    delete channel_;
    channel_ = SetupRenderChannel(streamId);
    // A new channel knows nothing of earlier calls, so it gets the remembered display mode here: 2
    // unless SetDisplayMode() has stored another.
    if (channel_ != nullptr) {
        (void)channel_->set_image(streamId, displayMode_, left, top, right, bottom);
    }
    return channel_;
}

// The id is only traced: whichever is given, the one current channel goes. With no channel the
// delete does nothing and the answer is still 0.
int32_t VideoRenderIPhoneImpl::DeleteIncomingRenderStream(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "streamId:0x%x", streamId);
    delete channel_;
    channel_ = nullptr;
    return 0;
}

// Answers 0 with or without a channel, and drops what the channel's start answers, so a caller
// cannot tell from the result whether drawing began.
int32_t VideoRenderIPhoneImpl::StartRender()
{
    CriticalSectionScope scope(lock_);
    if (channel_ != nullptr) {
        (void)channel_->start();
    }
    return 0;
}

int32_t VideoRenderIPhoneImpl::StopRender()
{
    // Called by the module under its lock, which also guards the channel's
    // replacement.
    if (channel_ != nullptr) {
        (void)channel_->stop();
    }
    return 0;
}

int32_t VideoRenderIPhoneImpl::SetRenderMode(int32_t /*mode*/)
{
    return 0;
}

int32_t VideoRenderIPhoneImpl::SetRenderSurface(void * /*surface*/, int32_t /*value*/)
{
    return 0;
}

// The 0 is a fixed answer, not a measured rate.
uint32_t VideoRenderIPhoneImpl::RenderFrameRate(uint32_t streamId)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Not implement, StreamId: 0x%x", streamId);
    return 0;
}

int32_t VideoRenderIPhoneImpl::RegisterRenderLost()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Not implement");
    return 0;
}

int32_t VideoRenderIPhoneImpl::DeregisterRenderLost()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Not implement");
    return 0;
}

int32_t VideoRenderIPhoneImpl::RegisterRenderHook()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Not implement, window");
    return 0;
}

int32_t VideoRenderIPhoneImpl::DeregisterRenderHook()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Not implement, window");
    return 0;
}

int32_t VideoRenderIPhoneImpl::SetRenderOutPreRecord()
{
    return 0;
}

int32_t VideoRenderIPhoneImpl::SetDisplayMode(int32_t mode)
{
    CriticalSectionScope scope(lock_);
    // Stored before the channel is looked at, so a mode set ahead of the first stream is not lost:
    // AddIncomingRenderStream() hands it to the channel it makes.
    displayMode_ = mode;
    if (channel_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");
        return 0;
    }
    return channel_->SetDisplayMode(mode);
}

// Unlike the display mode, the flag is not remembered. A call without a channel answers 0 and
// leaves nothing behind, and a channel made later has to be told again.
int32_t VideoRenderIPhoneImpl::SetNeedRemainFrame(int32_t flag)
{
    CriticalSectionScope scope(lock_);
    if (channel_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");
        return 0;
    }
    return channel_->SetNeedRemainFrame(flag);
}

int32_t VideoRenderIPhoneImpl::SetRegion()
{
    return 0;
}

int32_t VideoRenderIPhoneImpl::GetRegion()
{
    return 0;
}

// Does nothing, and answers -1 where the region calls above answer 0.
int32_t VideoRenderIPhoneImpl::SetLayer()
{
    return -1;
}

int32_t VideoRenderIPhoneImpl::PerferedVideoType()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "PerferedVideoType");
    return 0;
}

int32_t VideoRenderIPhoneImpl::FullScreen()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "FullScreen");
    return 0;
}

VideoRenderChannel *VideoRenderIPhoneImpl::Channel()
{
    // The lock covers reading the pointer, not its use afterwards: another thread can replace or
    // delete the channel once this returns.
    CriticalSectionScope scope(lock_);
    return channel_;
}

void *VideoRenderIPhoneImpl::Window()
{
    CriticalSectionScope scope(lock_);
    return window_;
}

}  // namespace vme_engine
