// The capture thread's delivery pipeline: deflicker and denoise, the capture
// hooks, frame-rate and pre-processing time, the fan-out and the first-frame
// notices.
#include <string.h>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_capturer.h"

namespace vme_engine {

namespace {

constexpr int64_t kPreProcessWindow = 500;
constexpr uint32_t kHookFormatI420 = 0;
constexpr uint32_t kHookFormatRgba = 15;
constexpr uint32_t kHookFormatBgra = 19;

}  // namespace

int32_t ViECapturer::DeliverI420Frame(VideoFrame &frame)
{
    const int64_t startMs = TickTime::MillisecondTimestamp();
    if (frame.captureTimeMs != 0) {
        _captureDelayMs.store(static_cast<int32_t>(startMs - frame.captureTimeMs));
        frame.captureTimeMs = startMs;
    }
    {
        CriticalSectionScope deliver(_deliverCs);
        DeflickerFrame(frame);
        if (_denoisingEnabled && _imageProcModule != nullptr) {
            _imageProcModule->Denoising(frame);
        }
        if (_capDataHook != nullptr) {
            DataHookFrame record = DataHookFrameOf(kHookFormatI420, kViECodecUnknownType, frame.Width(), frame.Height(),
                                                   frame.Buffer(), frame.Size(), frame.Length());
            _capDataHook->OutputHookData(record);
        }
        CaptureRenderHook(frame);
    }
    UpdateStatistics(startMs);
    DeliverFrame(frame);
    NotifyFirstCapturedFrame(frame.Width(), frame.Height());
    return 0;
}

void ViECapturer::DeflickerFrame(VideoFrame &frame)
{
    if (_deflickerFrameStats == nullptr || _imageProcModule == nullptr) {
        return;
    }
    if (VideoProcessingModule::GetFrameStats(*_deflickerFrameStats, frame) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "could not get frame stats for captured frame");
        return;
    }
    _imageProcModule->Deflickering(frame, *_deflickerFrameStats);
}

void ViECapturer::CaptureRenderHook(VideoFrame &frame)
{
    if (_capDataRenderHook == nullptr) {
        return;
    }
    if (_captureRenderFormat == kHookFormatI420) {
        DataHookFrame record = DataHookFrameOf(kHookFormatI420, kViECodecUnknownType, frame.Width(), frame.Height(),
                                               frame.Buffer(), frame.Size(), frame.Length());
        _capDataRenderHook->OutputHookData(record);
        return;
    }
    VideoType type = kUnknown;
    if (_captureRenderFormat == kHookFormatRgba) {
        type = kRGBA;
    } else if (_captureRenderFormat == kHookFormatBgra) {
        type = kBGRA;
    } else {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureRenderFormat:%u is invalid", _captureRenderFormat);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(frame.Width()) * frame.Height() * 4u;
    if (size == 0 || size > 0x7FFFFFEFu || frame.Buffer() == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureRenderFormat:%u is invalid", _captureRenderFormat);
        return;
    }
    auto *buffer = static_cast<uint8_t *>(AlignedMalloc(size));
    if (buffer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureRenderFormat:%u is invalid", _captureRenderFormat);
        return;
    }
    memset(buffer, 0, size);
    const int32_t length = ConvertFromI420(type, frame.Buffer(), frame.Width(), frame.Height(), buffer, 0, 0);
    if (length <= 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "ConvertFromI420(%d, %d, %d, %p) failed!", type, frame.Width(),
                  frame.Height(), static_cast<void *>(buffer));
    } else {
        DataHookFrame record =
            DataHookFrameOf(_captureRenderFormat, kViECodecUnknownType, frame.Width(), frame.Height(), buffer,
                            static_cast<uint32_t>(size), static_cast<uint32_t>(length));
        _capDataRenderHook->OutputHookData(record);
    }
    AlignedFree(buffer);
}

void ViECapturer::UpdateStatistics(int64_t startMs)
{
    const int64_t now = TickTime::MillisecondTimestamp();
    ++_fpsFrameCount;
    const int64_t elapsed = now - _fpsWindowStartMs;
    if (elapsed >= 1000) {
        _outputFps.store(static_cast<uint32_t>(_fpsFrameCount * 1000 / elapsed));
        _fpsFrameCount = 0;
        _fpsWindowStartMs = now;
    }
    const int64_t spent = now - startMs;
    if (spent > _windowMaxMs) {
        _windowMaxMs = spent;
    }
    if (spent > _preProcessMaxMs) {
        _preProcessMaxMs = static_cast<uint16_t>(spent);
    }
    _windowTotalMs += spent;
    _preProcessTotalMs += spent;
    ++_windowCount;
    ++_preProcessCount;
    _preProcessAvgMs = static_cast<uint16_t>(_preProcessTotalMs / _preProcessCount);
    if (_windowCount >= kPreProcessWindow) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "[PreProcess-Time]id(%d) avg time(%lld) max time(%lld)",
                  id_ & 0xffff, static_cast<long long>(_windowTotalMs / kPreProcessWindow),
                  static_cast<long long>(_windowMaxMs));
        _windowMaxMs = 0;
        _windowTotalMs = 0;
        _windowCount = 0;
    }
}

void ViECapturer::NotifyFirstCapturedFrame(uint32_t width, uint32_t height)
{
    CriticalSectionScope deliver(_deliverCs);
    if ((width != _lastNotifiedWidth || height != _lastNotifiedHeight) && _capFirFrame != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "NotifyCapFirFrame w x h = %d x %d", width, height);
        _capFirFrame->NotifyCapFirFrame();
        _lastNotifiedWidth = width;
        _lastNotifiedHeight = height;
    }
}

void ViECapturer::NotifyFirstCapturedPixelFrame(uint32_t width, uint32_t height)
{
    CriticalSectionScope deliver(_deliverCs);
    if ((width != _lastNotifiedWidth || height != _lastNotifiedHeight) && _capFirFrame != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "_capFirFrame->NotifyCapFirFrame! w x h = %d x %d", width,
                  height);
        _capFirFrame->NotifyCapFirFrame();
        _lastNotifiedWidth = width;
        _lastNotifiedHeight = height;
    }
}

}  // namespace vme_engine
