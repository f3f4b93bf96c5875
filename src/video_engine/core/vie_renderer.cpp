// The frame sink that shows one frame provider in one window.
#include "video_engine/core/vie_renderer.h"

#include <string.h>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/core/vie_render_manager.h"

namespace vme_engine {

namespace {

constexpr const char *kRenderTag = "Dfx_1_Bs_Rnd ";

// Grows frame's buffer to size keeping its content; false when it cannot.
bool GrowKeeping(VideoFrame &frame, uint32_t size)
{
    if (frame.Size() >= size) {
        return true;
    }
    auto *buffer = static_cast<uint8_t *>(AlignedMalloc(size));
    if (buffer == nullptr) {
        return false;
    }
    if (frame.Buffer() != nullptr && frame.Length() != 0) {
        memcpy(buffer, frame.Buffer(), frame.Length());
    }
    AlignedFree(frame.Buffer());
    frame.SetBuffer(buffer);
    frame.SetSize(size);
    return true;
}

}  // namespace

ViERenderer::ViERenderer(int32_t engineId, VideoRender &renderModule, ViERenderManager &manager)
    : _engineId(engineId), _renderModule(renderModule), _manager(manager)
{
}

ViERenderer::~ViERenderer()
{
    RemoveRenderStream();
}

bool ViERenderer::Decimate()
{
    std::lock_guard<std::mutex> guard(_decimatorLock);
    _decimator.UpdateIncomingFrameRate();
    return _decimator.DropFrame() != 0;
}

void ViERenderer::DeliverFrame(int /*id*/, VideoFrame &frame, VideoFrame &spareFrame, int /*numCSRCs*/,
                               const uint32_t * /*csrcs*/, int * /*motionLevel*/)
{
    if (Decimate()) {
        VME_TRACE(kTraceModule, kTraceDebug, ViEId(_engineId, static_cast<int32_t>(_renderId)), "Render Drop");
        return;
    }
    if (frame.Buffer() != nullptr && frame.Length() <= 0x7FFFFFEFu && GrowKeeping(spareFrame, frame.Length())) {
        memcpy(spareFrame.Buffer(), frame.Buffer(), frame.Length());
        spareFrame.SetLength(frame.Length());
        spareFrame.SetTimeStamp(frame.TimeStamp());
        spareFrame.SetWidth(frame.Width());
        spareFrame.SetHeight(frame.Height());
        spareFrame.SetRenderTimeMs(frame.RenderTimeMs());
        spareFrame.orientation = frame.orientation;
        spareFrame.sideValue2 = frame.sideValue2;
        spareFrame.videoType = frame.videoType;
        spareFrame.targetWidth = frame.targetWidth;
        spareFrame.targetHeight = frame.targetHeight;
        spareFrame.captureTimeMs = frame.captureTimeMs;
    }
    {
        std::lock_guard<std::mutex> guard(_hookLock);
        CallHook(_renderDataHook, spareFrame, true);
        CallHook(_renderInputDataHook, spareFrame, true);
        CallHook(_renderInPreRecord, spareFrame, false);
    }
    std::lock_guard<std::mutex> guard(_streamLock);
    if (_ptrRenderCallback != nullptr) {
        _ptrRenderCallback->RenderFrame(_renderId, spareFrame);
    }
}

void ViERenderer::CallHook(DataHook *hook, VideoFrame &spareFrame, bool takeBack)
{
    if (hook == nullptr) {
        return;
    }
    DataHookFrame record = DataHookFrameOf(kViERawI420, kViECodecUnknownType, spareFrame.Width(), spareFrame.Height(),
                                           spareFrame.Buffer(), spareFrame.Size(), spareFrame.Length());
    hook->OutputHookData(record);
    if (!takeBack) {
        return;
    }
    if (record.length <= spareFrame.Size()) {
        spareFrame.SetLength(record.length);
    }
    // A size is taken back only when its I420 picture fits the length: the
    // render stream reads width x height x 3/2 bytes.
    const uint64_t picture = static_cast<uint64_t>(record.width) * record.height * 3 / 2;
    if (picture <= spareFrame.Length()) {
        spareFrame.SetWidth(record.width);
        spareFrame.SetHeight(record.height);
    } else {
        VME_TRACE(kTraceModule, kTraceWarning, ViEId(_engineId, static_cast<int32_t>(_renderId)),
                  "hook size %ux%u above length %u ignored", record.width, record.height, spareFrame.Length());
    }
}

void ViERenderer::DeliverTextureFrame(int /*id*/, ViETextureFrame *frame, int, const uint32_t *, int *)
{
    std::lock_guard<std::mutex> guard(_streamLock);
    if (_ptrRenderCallback != nullptr) {
        _ptrRenderCallback->RenderTextureFrame(_renderId, frame);
    }
}

void ViERenderer::DeliverPixelBufferFrame(int /*id*/, ViEPixelBufferFrame *frame, int, const uint32_t *, int *)
{
    if (Decimate()) {
        VME_TRACE(kTraceModule, kTraceDebug, ViEId(_engineId, static_cast<int32_t>(_renderId)), "Drop(cr)");
        return;
    }
    std::lock_guard<std::mutex> guard(_streamLock);
    if (_ptrRenderCallback != nullptr) {
        _ptrRenderCallback->RenderPixelBufferFrame(_renderId, frame);
    }
}

void ViERenderer::OnProviderDeleted(int /*id*/)
{
    _manager.RemoveRenderStreamById(_renderId, this);
}

int32_t ViERenderer::RegisterRenderDataHook(DataHook *hook)
{
    std::lock_guard<std::mutex> guard(_hookLock);
    _renderDataHook = hook;
    return 0;
}

int32_t ViERenderer::RegisterRenderDataHook(RenderCallback *callback)
{
    std::lock_guard<std::mutex> guard(_hookLock);
    _renderCallbackHook.target = callback;
    _renderDataHook = callback != nullptr ? &_renderCallbackHook : nullptr;
    return 0;
}

int32_t ViERenderer::RenderCallbackHook::OutputHookData(DataHookFrame &frame)
{
    vme_engine::RenderFrame record{frame.rawType, frame.width, frame.height, frame.data, frame.length};
    return target != nullptr ? target->OutputRenderCallback(record) : 0;
}

int32_t ViERenderer::RegisterRenderInputDataHook(DataHook *hook)
{
    std::lock_guard<std::mutex> guard(_hookLock);
    _renderInputDataHook = hook;
    return 0;
}

int32_t ViERenderer::SetRenderInPreRecord(DataHook *recorder)
{
    std::lock_guard<std::mutex> guard(_hookLock);
    _renderInPreRecord = recorder;
    return 0;
}

int32_t ViERenderer::GetCurFrameTS(uint32_t *timeStamp)
{
    _renderModule.GetCurFrameTS(_renderId, timeStamp);
    return 0;
}

int32_t ViERenderer::RegisterRenderRdrInfoCB(uint32_t renderId, RenderRdrCallback *callback)
{
    std::lock_guard<std::mutex> guard(_rdrLock);
    if (_renderModule.RegisterRenderRdrCB(renderId, callback) == 0) {
        _rdrCallbacks[renderId] = callback;
    }
    return 0;
}

int32_t ViERenderer::DeRegisterRenderRdrInfoCB()
{
    std::lock_guard<std::mutex> guard(_rdrLock);
    const uint32_t renderId = _renderId;
    RenderRdrCallback *callback = nullptr;
    auto found = _rdrCallbacks.find(renderId);
    if (found != _rdrCallbacks.end()) {
        callback = found->second;
        _rdrCallbacks.erase(found);
    }
    _renderModule.DeRegisterRenderRdrCB(renderId, callback);
    return 0;
}

int32_t ViERenderer::SetTargetFrameRate(uint32_t frameRate)
{
    if (frameRate != 0) {
        std::lock_guard<std::mutex> guard(_decimatorLock);
        _decimator.SetTargetFrameRate(frameRate);
    }
    return 0;
}

int32_t ViERenderer::Init(uint32_t zOrder, float left, float top, float right, float bottom)
{
    VideoRenderCallback *stream = _renderModule.AddIncomingRenderStream(_renderId, zOrder, left, top, right, bottom);
    std::lock_guard<std::mutex> guard(_streamLock);
    _ptrRenderCallback = stream;
    if (stream == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, ViEId(_engineId, static_cast<int32_t>(_renderId)),
                  "%s _ptrRenderCallback == NULL, StreamId:0x%x ", kRenderTag, _renderId);
        return -1;
    }
    return 0;
}

void ViERenderer::RemoveRenderStream()
{
    std::lock_guard<std::mutex> guard(_streamLock);
    if (_ptrRenderCallback != nullptr) {
        _renderModule.DeleteIncomingRenderStream(_renderId);
        _ptrRenderCallback = nullptr;
    }
}

VideoRenderCallback *ViERenderer::RenderStream()
{
    std::lock_guard<std::mutex> guard(_streamLock);
    return _ptrRenderCallback;
}

int32_t ViERenderer::StartRender()
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x", _renderId);
    return _renderModule.StartRender(_renderId);
}

int32_t ViERenderer::StopRender()
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x", _renderId);
    return _renderModule.StopRender(_renderId);
}

int32_t ViERenderer::SetTimeoutImage(const VideoFrame &image, uint32_t timeoutMs)
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x timeoutValue:%d", _renderId, timeoutMs);
    return _renderModule.SetTimeoutImage(_renderId, image, timeoutMs);
}

int32_t ViERenderer::SetRenderStartImage(const VideoFrame &image)
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x", _renderId);
    return _renderModule.SetStartImage(_renderId, image);
}

int32_t ViERenderer::DisplayImage(const uint8_t *argb, uint32_t width, uint32_t height)
{
    return _renderModule.DisplayImage(_renderId, argb, width, height);
}

int32_t ViERenderer::DisplayYuvImage(const uint8_t *i420, uint32_t width, uint32_t height)
{
    return _renderModule.DisplayYuvImage(_renderId, i420, width, height);
}

int32_t ViERenderer::EnableMirroring(int32_t renderId, bool enable, bool xAxis, bool yAxis)
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x enable:%d mirrorXAxis:%d mirrorYAxis:%d",
              renderId, enable ? 1 : 0, xAxis ? 1 : 0, yAxis ? 1 : 0);
    return _renderModule.MirrorRenderStream(renderId, enable, xAxis, yAxis);
}

int32_t ViERenderer::SetRotation(int32_t renderId, int32_t rotation)
{
    VME_TRACE(kTraceModule, kTraceInfo, ViEId(_engineId), "StreamId:0x%x roation:%d", renderId, rotation);
    return _renderModule.SetRotation(static_cast<uint32_t>(renderId), rotation);
}

int32_t ViERenderer::GetRenderData(int32_t renderId, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                                   uint32_t *delayMs, uint32_t *renderedFrames, uint32_t *droppedFrames)
{
    return _renderModule.GetRenderData(static_cast<uint32_t>(renderId), width, height, frameRate, delayMs,
                                       renderedFrames, droppedFrames);
}

int32_t ViERenderer::GetLastRenderedFrame(VideoFrame &frame)
{
    return _renderModule.GetLastRenderedFrame(_renderId, frame);
}

int32_t ViERenderer::SetRenderMode(int32_t mode)
{
    return _renderModule.SetRenderMode(mode);
}

int32_t ViERenderer::SetRenderSurface(void *surface, int32_t value)
{
    return _renderModule.SetRenderSurface(surface, value);
}

}  // namespace vme_engine
