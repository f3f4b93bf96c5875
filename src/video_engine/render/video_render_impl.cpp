// The render module of one window.
#include "video_engine/render/video_render_impl.h"

#include <algorithm>

#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Runs the streams of one window: each entry of streams_ pairs an IncomingVideoStream with the
// platform renderer that was current when it was added. Frames enter at the stream and go on to
// the renderer's channel, set as the stream's render callback. ChangeWindow puts a new renderer in
// place and keeps the old one in retired_ until no entry names it. Find and ReleaseRetired expect
// lock_ to be held by their caller. CreatePlatformVideoRender constructs the module, calls Init
// and gives the module out only if that worked.
constexpr const char *kTag = "Dfx_1_Bs_Rnd ";

}  // namespace

// A constructor cannot return an error, so the renderer is only made here; Init, called
// separately, reports whether it can be used.
ModuleVideoRenderImpl::ModuleVideoRenderImpl(int32_t id, void *window, uint32_t renderType)
    : id_(id),
      lock_(CriticalSectionWrapper::CreateCriticalSection()),
      window_(window),
      renderType_(renderType),
      renderer_(new VideoRenderIPhoneImpl(id, renderType, window, 0))
{
}

// Takes no lock, so no other thread may be inside the module by now. The order matters: streams
// before the renderers whose channels they hold, and lock_ after the rest.
ModuleVideoRenderImpl::~ModuleVideoRenderImpl()
{
    // Owned since SetRenderer; a caller that deletes its renderer itself must set null first, or
    // it would be deleted twice.
    delete engineRenderer_;
    engineRenderer_ = nullptr;
    // Streams go first: each holds a channel of one of the renderers.
    for (auto &entry : streams_) {
        delete entry.second.stream;
    }
    streams_.clear();
    for (VideoRenderIPhoneImpl *retired : retired_) {
        delete retired;
    }
    retired_.clear();
    delete renderer_;
    renderer_ = nullptr;
    delete lock_;
}

int32_t ModuleVideoRenderImpl::Id()
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Id");
    return id_;
}

int32_t ModuleVideoRenderImpl::Init()
{
    if (renderer_ == nullptr || renderer_->Init() == -1) {
        return -1;
    }
    return 0;
}

// Streams already added keep the old renderer, as their entries point to it; only streams added
// later use the new one. If no stream needs the old one, ReleaseRetired deletes it at once.
int32_t ModuleVideoRenderImpl::ChangeWindow(void *window)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "ChangeWindow");
    if (renderer_ != nullptr) {
        retired_.push_back(renderer_);
    }
    renderer_ = new VideoRenderIPhoneImpl(id_, renderType_, window, 0);
    ReleaseRetired();
    return renderer_->ChangeWindow(window);
}

// Deletes the replaced renderers that no stream entry names any more. Call it with lock_ held and
// after streams_ has been changed: an entry not yet erased would still count as using its
// renderer.
void ModuleVideoRenderImpl::ReleaseRetired()
{
    for (auto it = retired_.begin(); it != retired_.end();) {
        const bool serving = std::any_of(streams_.begin(), streams_.end(),
                                         [&](const auto &entry) { return entry.second.renderer == *it; });
        if (serving) {
            ++it;
        } else {
            delete *it;
            it = retired_.erase(it);
        }
    }
}

// Returns the stream, not the channel, as the sink for the caller's frames. The module keeps
// ownership: the pointer is good until DeleteIncomingRenderStream or the destructor. Null means no
// renderer, an id in use or no channel.
VideoRenderCallback *ModuleVideoRenderImpl::AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left,
                                                                   float top, float right, float bottom)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "stream: %u", streamId);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s No renderer", kTag);
        return nullptr;
    }
    // An id in use is refused, not replaced; overwriting the entry would lose the pointer through
    // which the earlier stream is deleted.
    if (streams_.count(streamId) != 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s stream already exists", kTag);
        return nullptr;
    }
    auto *stream = new IncomingVideoStream(id_, streamId, streamOption_);
    // The platform renderer has one channel: the one an earlier stream of
    // it draws into is about to be deleted, so that stream lets go of it
    // first (its frames are dropped from now on).
    for (auto &entry : streams_) {
        if (entry.second.renderer == renderer_ && entry.second.stream->RenderCallback() != nullptr) {
            entry.second.stream->DetachFromChannel();
        }
    }
    VideoRenderChannel *channel = renderer_->AddIncomingRenderStream(streamId, zOrder, left, top, right, bottom);
    if (channel == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Can't create incoming stream in renderer");
        delete stream;
        return nullptr;
    }
    (void)stream->SetRenderCallback(channel);
    // renderer_ is stored with the stream because ChangeWindow may replace it; later start, stop
    // and delete calls must reach the renderer that made the channel.
    streams_[streamId] = {stream, renderer_};
    return stream;
}

int32_t ModuleVideoRenderImpl::DeleteIncomingRenderStream(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "stream: %u", streamId);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");
        return -1;
    }
    auto found = streams_.find(streamId);
    if (found == streams_.end()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "stream doesn't exist");
        return -1;
    }
    Entry entry = found->second;
    // Only the stream that holds its renderer's channel takes it down; a
    // detached stream leaves the later stream's channel alone.
    const bool holdsChannel =
        entry.stream->RenderCallback() != nullptr && entry.stream->RenderCallback() == entry.renderer->Channel();
    (void)entry.stream->SetRenderCallback(nullptr);
    // holdsChannel had to be worked out before the callback was set to null. With streams 1 and 2
    // added in turn on one renderer, 1 was detached, so deleting 1 leaves the channel to 2. Its
    // null test matters when callback and channel are both null, as they would compare equal.
    if (holdsChannel) {
        (void)entry.renderer->DeleteIncomingRenderStream(streamId);
    }
    delete entry.stream;
    streams_.erase(found);
    ReleaseRetired();
    return 0;
}

// Call it with lock_ held, and use the pointer only while it stays held:
// DeleteIncomingRenderStream takes the same lock before it deletes a stream. A miss is traced as a
// warning and gives null.
IncomingVideoStream *ModuleVideoRenderImpl::Find(uint32_t streamId, const char *missingTrace)
{
    auto found = streams_.find(streamId);
    if (found == streams_.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "%s", missingTrace);
        return nullptr;
    }
    return found->second.stream;
}

int32_t ModuleVideoRenderImpl::AddExternalRenderCallback(uint32_t streamId, VideoRenderCallback *callback)
{
    CriticalSectionScope scope(lock_);
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    return stream == nullptr ? -1 : stream->SetExternalCallback(callback);
}

uint32_t ModuleVideoRenderImpl::IncomingFrameRate(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    return stream == nullptr ? 0 : stream->IncomingRate();
}

uint32_t ModuleVideoRenderImpl::IncomingRenderTime(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    return stream == nullptr ? 0 : static_cast<uint32_t>(stream->RenderTimeUs());
}

// Has no stream id to go by, so it answers for the first entry of streams_ only. With a null
// pointer or no streams it returns -1 and writes nothing.
int32_t ModuleVideoRenderImpl::GetIncomingFrameRate(uint32_t *frameRate)
{
    CriticalSectionScope scope(lock_);
    if (frameRate == nullptr || streams_.empty()) {
        return -1;
    }
    *frameRate = streams_.begin()->second.stream->IncomingRate();
    return 0;
}

// Also the first entry only. The division drops the remainder: 12999 microseconds give 12.
int32_t ModuleVideoRenderImpl::GetIncomingRenderTime(uint64_t *renderTimeMs)
{
    CriticalSectionScope scope(lock_);
    if (renderTimeMs == nullptr || streams_.empty()) {
        return -1;
    }
    *renderTimeMs = static_cast<uint64_t>(streams_.begin()->second.stream->RenderTimeUs()) / 1000;
    return 0;
}

// Counts entries, so a stream detached from its channel still counts until it is deleted.
uint32_t ModuleVideoRenderImpl::GetNumIncomingRenderStreams() const
{
    CriticalSectionScope scope(lock_);
    return static_cast<uint32_t>(streams_.size());
}

int32_t ModuleVideoRenderImpl::HasIncomingRenderStream(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    return streams_.count(streamId) != 0 ? 1 : 0;
}

// 0 is also the answer for an unknown stream, and frame is then untouched, so 0 alone does not
// show that a picture was delivered.
int32_t ModuleVideoRenderImpl::GetLastRenderedFrame(uint32_t streamId, VideoFrame &frame)
{
    CriticalSectionScope scope(lock_);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");
        return -1;
    }
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    return stream == nullptr ? 0 : stream->GetLastRenderedFrame(frame);
}

// Starts the stream before its renderer and gives up at the first -1. An id that was never added
// is an error here, unlike in the lenient operations below.
int32_t ModuleVideoRenderImpl::StartRender(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "(%u)", streamId);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s _ptrRenderer == NULL", kTag);
        return -1;
    }
    auto found = streams_.find(streamId);
    if (found == streams_.end()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s Could find render stream %d", __FUNCTION__,
                  static_cast<int>(streamId));
        return -1;
    }
    if (found->second.stream->Start() == -1) {
        VME_TRACE(kTraceModule, kTraceError, id_, " %s Could not start stream %d", __FUNCTION__,
                  static_cast<int>(streamId));
        return -1;
    }
    // The entry's own renderer, which after ChangeWindow can be a retired one, not renderer_.
    if (found->second.renderer->StartRender() == -1) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s Could not start renderer", __FUNCTION__);
        return -1;
    }
    return 0;
}

int32_t ModuleVideoRenderImpl::StopRender(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s (%d): No renderer", __FUNCTION__, static_cast<int>(streamId));
        return -1;
    }
    auto found = streams_.find(streamId);
    if (found == streams_.end()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s Could find render stream %d", __FUNCTION__,
                  static_cast<int>(streamId));
        return -1;
    }
    if (found->second.stream->Stop() == -1) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s Could not Stop stream %d", __FUNCTION__,
                  static_cast<int>(streamId));
        return -1;
    }
    if (found->second.renderer->StopRender() == -1) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s Could not stop renderer, StreamId: 0x%x", __FUNCTION__,
                  streamId);
        return -1;
    }
    return 0;
}

int32_t ModuleVideoRenderImpl::SetRenderMode(int32_t mode)
{
    if (renderer_ == nullptr || renderer_->SetRenderMode(mode) == -1) {
        return -1;
    }
    return 0;
}

int32_t ModuleVideoRenderImpl::SetRenderSurface(void *surface, int32_t value)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "SetRenderSurface...");
    if (renderer_ == nullptr || renderer_->SetRenderSurface(surface, value) == -1) {
        return -1;
    }
    return 0;
}

int32_t ModuleVideoRenderImpl::ResetRender()
{
    CriticalSectionScope scope(lock_);
    for (auto &entry : streams_) {
        (void)entry.second.stream->ResetRender();
    }
    return 0;
}

uint32_t ModuleVideoRenderImpl::RenderFrameRate(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "streamId: %u", streamId);
    return renderer_ == nullptr ? 0 : renderer_->RenderFrameRate(streamId);
}

// The stream operations that answer -1 without a platform renderer and for
// an unknown stream.
#define RENDER_STREAM_OP_STRICT(call)                                                 \
    CriticalSectionScope scope(lock_);                                                \
    if (renderer_ == nullptr) {                                                       \
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");                     \
        return -1;                                                                    \
    }                                                                                 \
    IncomingVideoStream *stream = Find(static_cast<uint32_t>(streamId), "stream doesn't exist"); \
    return stream == nullptr ? -1 : stream->call

// Those that answer 0 for an unknown stream.
#define RENDER_STREAM_OP_LENIENT(noRenderer, call)                                    \
    CriticalSectionScope scope(lock_);                                                \
    if (renderer_ == nullptr) {                                                       \
        VME_TRACE(kTraceModule, kTraceError, id_, noRenderer);                        \
        return -1;                                                                    \
    }                                                                                 \
    IncomingVideoStream *stream = Find(static_cast<uint32_t>(streamId), "stream doesn't exist"); \
    return stream == nullptr ? 0 : stream->call

int32_t ModuleVideoRenderImpl::SetStartImage(uint32_t streamId, const VideoFrame &image)
{
    // The macro is the whole body: it locks, looks up the parameter by the name streamId and
    // returns, so that name must stay and nothing can follow it. The lock is held until the
    // stream's call has returned.
    RENDER_STREAM_OP_STRICT(SetStartImage(image));
}

int32_t ModuleVideoRenderImpl::SetTimeoutImage(uint32_t streamId, const VideoFrame &image, uint32_t timeoutMs)
{
    RENDER_STREAM_OP_STRICT(SetTimeoutImage(image, timeoutMs));
}

int32_t ModuleVideoRenderImpl::DisplayImage(uint32_t streamId, const uint8_t *argb, uint32_t width, uint32_t height)
{
    RENDER_STREAM_OP_STRICT(StreamDisplayImage(argb, width, height));
}

int32_t ModuleVideoRenderImpl::DisplayYuvImage(uint32_t streamId, const uint8_t *i420, uint32_t width,
                                               uint32_t height)
{
    RENDER_STREAM_OP_STRICT(StreamDisplayYuvImage(i420, width, height));
}

int32_t ModuleVideoRenderImpl::RegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "streamId:%d", static_cast<int>(streamId));
    RENDER_STREAM_OP_STRICT(RegisterRenderRdrInfo(streamId, callback));
}

int32_t ModuleVideoRenderImpl::DeRegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback * /*callback*/)
{
    RENDER_STREAM_OP_STRICT(DeregisterRenderRdrInfo());
}

int32_t ModuleVideoRenderImpl::MirrorRenderStream(int32_t streamId, bool enable, bool xAxis, bool yAxis)
{
    // streamId is signed here and the macro casts it to uint32_t for the lookup, so -1 would look
    // for stream 4294967295. An unknown stream gives 0.
    RENDER_STREAM_OP_LENIENT("No renderer", MirrorRenderStream(enable ? 1 : 0, xAxis, yAxis));
}

// Written out because the stream's SetRotation returns void, which the macros cannot pass on as a
// result. 0 therefore says only that there was a renderer.
int32_t ModuleVideoRenderImpl::SetRotation(uint32_t streamId, int32_t rotation)
{
    CriticalSectionScope scope(lock_);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "No renderer");
        return -1;
    }
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    if (stream != nullptr) {
        stream->SetRotation(rotation);
    }
    return 0;
}

int32_t ModuleVideoRenderImpl::GetCurFrameTS(uint32_t streamId, uint32_t *timeStamp)
{
    // For an unknown stream this returns 0 and leaves timeStamp unwritten, so callers should set
    // it beforehand.
    RENDER_STREAM_OP_LENIENT("No renderer", GetCurFrameTS(timeStamp));
}

// The first argument is the stream id and the second the mode, also for calls through VideoRender,
// which names them mode and value.
int32_t ModuleVideoRenderImpl::SetDisplayMode(int32_t streamId, int32_t mode)
{
    RENDER_STREAM_OP_LENIENT(" No renderer", SetStreamDisplayMode(mode));
}

int32_t ModuleVideoRenderImpl::SetDevOrientation(int32_t streamId, int32_t orientation)
{
    RENDER_STREAM_OP_LENIENT(" No renderer", SetDevOrientation(orientation));
}

int32_t ModuleVideoRenderImpl::GetRenderData(uint32_t streamId, uint32_t * /*width*/, uint32_t * /*height*/,
                                             uint32_t * /*frameRate*/, uint32_t * /*delayMs*/,
                                             uint32_t * /*renderedFrames*/, uint32_t * /*droppedFrames*/)
{
    CriticalSectionScope scope(lock_);
    if (renderer_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s: No renderer", __FUNCTION__);
        return -1;
    }
    auto found = streams_.find(streamId);
    if (found == streams_.end()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "%s: stream doesn't exist", __FUNCTION__);
        return 0;
    }
    return found->second.stream->GetRenderData();
}

// Hands the stream's own record type through; the overload below translates it for VideoRender
// callers. An unknown stream or null pointer leaves the caller's record as it was, with no error
// returned.
void ModuleVideoRenderImpl::GetRenderChrStatics(uint32_t streamId, VideoRenderChrStatics *statistics)
{
    CriticalSectionScope scope(lock_);
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    if (stream != nullptr && statistics != nullptr) {
        stream->GetRenderChrStatics(*statistics);
    }
}

void ModuleVideoRenderImpl::GetRenderChrStatics(uint32_t streamId, RenderChrStatistics *statistics)
{
    CriticalSectionScope scope(lock_);
    IncomingVideoStream *stream = Find(streamId, "stream doesn't exist");
    if (stream == nullptr || statistics == nullptr) {
        return;
    }
    // The two fields come from different places: the rate from IncomingRate, the count from the
    // frames figure. Both are read under one hold of lock_, so the stream cannot be deleted in
    // between.
    VideoRenderChrStatics figures;
    stream->GetRenderChrStatics(figures);
    statistics->renderFrameRate = stream->IncomingRate();
    statistics->renderedFrames = figures.frames;
}

int32_t ModuleVideoRenderImpl::RegisterRenderLost(RenderLost * /*callback*/)
{
    CriticalSectionScope scope(lock_);
    return renderer_ == nullptr ? -1 : renderer_->RegisterRenderLost();
}

int32_t ModuleVideoRenderImpl::DeregisterRenderLost()
{
    CriticalSectionScope scope(lock_);
    return renderer_ == nullptr ? -1 : renderer_->DeregisterRenderLost();
}

// Passes ownership to the module, whose destructor deletes the pointer set last. A pointer being
// replaced is not deleted here, so the caller must take it from Renderer() first if it still needs
// deleting.
void ModuleVideoRenderImpl::SetRenderer(ViEFrameCallback *renderer)
{
    engineRenderer_ = renderer;
}

ViEFrameCallback *ModuleVideoRenderImpl::Renderer()
{
    return engineRenderer_;
}

int32_t ModuleVideoRenderImpl::RegisterRenderHook(DataHook * /*hook*/, int32_t /*value*/)
{
    CriticalSectionScope scope(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "RegisterRenderHook");
    return renderer_ != nullptr ? 0 : -1;
}

int32_t ModuleVideoRenderImpl::DeregisterRenderHook(DataHook * /*hook*/)
{
    CriticalSectionScope scope(lock_);
    return renderer_ != nullptr ? 0 : -1;
}

int32_t ModuleVideoRenderImpl::SetRenderOutPreRecord(DataHook * /*recorder*/)
{
    CriticalSectionScope scope(lock_);
    return renderer_ == nullptr ? -1 : renderer_->SetRenderOutPreRecord();
}

// The first argument is not used, so the flag goes to the current renderer as a whole. VideoRender
// names the two arguments flag and value; the second is the one taken as the flag here.
int32_t ModuleVideoRenderImpl::SetNeedRemainFrame(int32_t /*streamId*/, int32_t flag)
{
    CriticalSectionScope scope(lock_);
    return renderer_ == nullptr ? -1 : renderer_->SetNeedRemainFrame(flag);
}

int32_t ModuleVideoRenderImpl::SetRegion(int32_t /*left*/, int32_t /*top*/, int32_t /*right*/, int32_t /*bottom*/)
{
    return renderer_ == nullptr ? -1 : renderer_->SetRegion();
}

int32_t ModuleVideoRenderImpl::GetRegion(int32_t * /*first*/, int32_t * /*second*/, int32_t * /*third*/)
{
    return renderer_ == nullptr ? -1 : renderer_->GetRegion();
}

int32_t ModuleVideoRenderImpl::SetRenderScaleRate(int32_t /*value*/, float /*first*/, float /*second*/,
                                                  float /*third*/)
{
    VME_TRACE(kTraceModule, kTraceError, id_, "not Android platform, could not call this function");
    return -1;
}

int32_t ModuleVideoRenderImpl::SetLayer(int32_t /*layer*/)
{
    return renderer_ == nullptr ? -1 : renderer_->SetLayer();
}

// A fixed answer on this platform: the caller gets -1 and a trace, and no state changes.
int32_t ModuleVideoRenderImpl::GetAndroidRenderObjectByIndex()
{
    VME_TRACE(kTraceModule, kTraceError, id_, "not Android platform, could not call this function");
    return -1;
}

int32_t ModuleVideoRenderImpl::DeleteAndroidRenderObjectIndex()
{
    VME_TRACE(kTraceModule, kTraceError, id_, "not Android platform, could not call this function");
    return -1;
}

// The module still owns the renderer. Do not keep the pointer across ChangeWindow, which deletes
// it at once when no stream uses it.
VideoRenderIPhoneImpl *ModuleVideoRenderImpl::PlatformRenderer()
{
    CriticalSectionScope scope(lock_);
    return renderer_;
}

// Does its own lookup instead of using Find, so a miss gives null without a trace. The stream can
// be deleted once the lock is released, so callers must not race DeleteIncomingRenderStream.
IncomingVideoStream *ModuleVideoRenderImpl::Stream(uint32_t streamId)
{
    CriticalSectionScope scope(lock_);
    auto found = streams_.find(streamId);
    return found == streams_.end() ? nullptr : found->second.stream;
}

VideoRender *CreatePlatformVideoRender(int32_t id, void *window, int32_t renderType)
{
    // The handle is cut to its low 32 bits for the trace: 0x7F0012345678 is shown as 12345678, so
    // two windows can look alike in a log.
    VME_TRACE(kTraceModule, kTraceInfo, id, "CreateVideoRender( window: %x), type:%d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), renderType);
    auto *module = new ModuleVideoRenderImpl(id, window, static_cast<uint32_t>(renderType));
    if (module->Init() != 0) {
        VME_TRACE(kTraceModule, kTraceError, id, "VideoRender init failed!");
        delete module;
        return nullptr;
    }
    return module;
}

// Each module deletes its own streams and renderers, so there is nothing shared to release here.
int32_t ReleaseRenderObjects()
{
    return 0;
}

}  // namespace vme_engine
