// Scales I420 frames to the encoder's target size.
#include "video_engine/process/spatial_resampler.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include <libyuv/scale.h>

#include "support/securec.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/byte_lanes.h"
#include "video_engine/common/i420_scalers.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

namespace {

// Brings an I420 frame to the target size by one of four routes: a plain copy, fixed 1.5x and 2x
// enlargement steps, box scaling followed by halvings, or the resize library. PrepareTarget runs
// before any scaling; it settles the target's orientation and finishes the ordinary copy cases,
// and the routes then read the target from the object. The library route keeps its context, work
// memory and an aligned scratch buffer between frames, and reuses the context only while sizes and
// modes match. This state has no lock, so calls on one object must not overlap.
constexpr uint32_t kMaxWorkMemory = 2147483631U;

// Rounds up to a multiple of 8 and leaves exact multiples alone: 13 becomes 16, 16 stays 16.
uint32_t AlignUp8(uint32_t value)
{
    return (value + 7U) & ~7U;
}

// The chroma plane offset that the scaler accepts: kept when it is a
// multiple of 8, else the next multiple of 8.
uint32_t AlignedChromaOffset(uint32_t planeSize)
{
    return (planeSize % 8U) == 0 ? planeSize : (planeSize & ~7U) + 8U;
}

void ResizeTrace(int32_t level, const char *text)
{
    char line[2048];
    if (snprintf(line, sizeof(line), "%s", text != nullptr ? text : "") < 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "snprintf_s error");
        return;
    }
    if (level >= 0 && level <= 3) {
        VME_TRACE(kTraceModule, level, -1, "%s", line);
    }
}

// Grows a frame's buffer for an output of size bytes; 3 x w x h above
// limit or a failed allocation is refused.
bool GrowOutput(VideoFrame &frame, uint64_t size, uint64_t limitOfTriple, uint64_t triple)
{
    // The triple is computed in 64 bits by the callers, so the limit is tested before size is
    // narrowed to 32 bits for the allocation.
    if (size == 0 || triple > limitOfTriple || frame.VerifyAndAllocate(static_cast<uint32_t>(size)) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "outFrame.VerifyAndAllocate failed.");
        return false;
    }
    return true;
}

// The length is worked out in 32 bits, so callers must already have bounded 3 x width x height
// below 2^32, as the size checks before each allocation do.
void SetOutputSize(VideoFrame &frame, uint32_t width, uint32_t height)
{
    frame.SetWidth(width);
    frame.SetHeight(height);
    (void)frame.SetLength(width * height * 3 / 2);
}

// One 2 x 2 halving of a packed I420 picture into another buffer, with the
// averaging of the in-place halving.
void HalveI420Into(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    const uint32_t planeWidths[3] = {width, width / 2, width / 2};
    const uint32_t planeHeights[3] = {height, height / 2, height / 2};
    for (int plane = 0; plane < 3; ++plane) {
        const uint32_t w = planeWidths[plane];
        const uint32_t h = planeHeights[plane];
        for (uint32_t y = 0; y < h / 2; ++y) {
            // Each output row averages two source rows, so an odd last row or column is left out.
            const uint8_t *upper = source + 2 * static_cast<size_t>(y) * w;
            HalveRowPair(upper, upper + w, destination + static_cast<size_t>(y) * (w / 2), w / 2);
        }
        // The source moves on by a full plane and the destination by a quarter of it, which leaves
        // the result packed: from 640 x 480, the 320 x 240 luma is followed by U at 76800 and V at
        // 96000.
        source += static_cast<size_t>(w) * h;
        destination += static_cast<size_t>(w / 2) * (h / 2);
    }
}

void TakeTimes(const VideoFrame &inFrame, VideoFrame &outFrame)
{
    outFrame.SetTimeStamp(inFrame.TimeStamp());
    outFrame.SetRenderTimeMs(inFrame.RenderTimeMs());
}

}  // namespace

VPMSimpleSpatialResampler::VPMSimpleSpatialResampler()
    : _mode(kResamplerModeDefault),
      _targetWidth(0),
      _targetHeight(0),
      _configuredWidth(0),
      _configuredHeight(0),
      _maxWidth(0),
      _maxHeight(0),
      _minWidth(0),
      _minHeight(0),
      _resizeHandle(nullptr),
      _workMemory(nullptr),
      _workMemorySize(0),
      _scratch(nullptr),
      _scratchSize(0),
      _lastInWidth(0),
      _lastInHeight(0),
      _lastOutWidth(0),
      _lastOutHeight(0),
      _cachedResizeMode(1),
      _cachedMode(0),
      _upResample(nullptr),
      _upResampleTold(0),
      _codecType(1),
      _id(0),
      _processorCount(static_cast<int8_t>(GetProcessorCount()))
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "Get CPU num :%d", _processorCount);
}

VPMSimpleSpatialResampler::~VPMSimpleSpatialResampler()
{
    (void)ReleaseBuffers();
}

// The library context was created over _workMemory, so the handle has no use once that memory is
// freed and both are dropped together. No library call closes the handle.
void VPMSimpleSpatialResampler::FreeContext()
{
    _resizeHandle = nullptr;
    AlignedFree(_workMemory);
    _workMemory = nullptr;
    _workMemorySize = 0;
}

// May be called between frames as well as at destruction: with no handle left, the next
// GeneralResample allocates and builds its context again.
int32_t VPMSimpleSpatialResampler::ReleaseBuffers()
{
    FreeContext();
    AlignedFree(_scratch);
    _scratch = nullptr;
    _scratchSize = 0;
    return 0;
}

// Width and height are tracked separately, so the extremes need not be a size that was ever set:
// targets of 1280 x 720 and 720 x 1280 give a largest of 1280 x 1280 and a smallest of 720 x 720.
// A minimum of 0 means that none is recorded yet.
void VPMSimpleSpatialResampler::UpdateExtremes(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        return;  // no target (after Reset) is no size
    }
    if (width > _maxWidth) {
        _maxWidth = width;
    }
    if (height > _maxHeight) {
        _maxHeight = height;
    }
    if (_minWidth == 0 || width < _minWidth) {
        _minWidth = width;
    }
    if (_minHeight == 0 || height < _minHeight) {
        _minHeight = height;
    }
}

int32_t VPMSimpleSpatialResampler::SetTargetFrameSize(uint32_t width, uint32_t height)
{
    if (_mode == kResamplerModeCopy) {
        return 0;
    }
    if (width == 0 || height == 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Error. width:%u height:%u", width, height);
        return -3;
    }
    _targetWidth = width;
    _targetHeight = height;
    // The configured size stays as given here, while PrepareTarget may exchange the target's sides
    // to suit a frame.
    _configuredWidth = width;
    _configuredHeight = height;
    UpdateExtremes(width, height);
    return 0;
}

void VPMSimpleSpatialResampler::SetTargetCodecType(int32_t codecType)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "codecType:%d", codecType);
    _codecType = codecType;
}

// Clearing the last sizes keeps the next general scaling from matching the old context. The
// extremes, codec type and allocated buffers are kept.
void VPMSimpleSpatialResampler::Reset()
{
    _mode = kResamplerModeDefault;
    _targetWidth = 0;
    _targetHeight = 0;
    _lastInWidth = 0;
    _lastInHeight = 0;
    _lastOutWidth = 0;
    _lastOutHeight = 0;
}

uint32_t VPMSimpleSpatialResampler::TargetWidth(int32_t kind) const
{
    switch (kind) {
        case 0:
        case 1:
            return _targetWidth;
        case 2:
            return _minWidth;
        case 3:
            return _maxWidth;
        default:
            return 0;
    }
}

uint32_t VPMSimpleSpatialResampler::TargetHeight(int32_t kind) const
{
    switch (kind) {
        case 0:
        case 1:
            return _targetHeight;
        case 2:
            return _minHeight;
        case 3:
            return _maxHeight;
        default:
            return 0;
    }
}

int32_t VPMSimpleSpatialResampler::ResampleFrame(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode)
{
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    if (_codecType == kCodecTypeHardwareH265) {
        const uint32_t pw = inFrame.targetWidth;
        const uint32_t ph = inFrame.targetHeight;
        // The frame carries a target of its own here. When its aspect is within 0.1 of the
        // picture's, the frame is passed on unscaled: 1920 x 1080 with a target of 1280 x 720 is
        // copied, while a 640 x 480 target (1.33 against 1.78) goes on to the scaling below. The
        // size recorded is that target, not the size of the copy, and a failed copy also falls
        // through.
        if (pw != 0 && ph != 0 && ih != 0 &&
            fabsf(static_cast<float>(pw) / static_cast<float>(ph) - static_cast<float>(iw) / static_cast<float>(ih)) <=
                0.1f) {
            RecordOutput(pw, ph);
            if (outFrame.CopyFrame(inFrame) == 0) {
                return 0;
            }
        }
    }
    const int32_t prepared = PrepareTarget(inFrame, outFrame, resizeMode);
    if (prepared != kContinue) {
        return prepared;
    }
    // Read only after PrepareTarget, which may have exchanged the two sides for this frame.
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    if (tw > iw || th > ih) {
        const float targetAspect = static_cast<float>(tw) / static_cast<float>(th);
        const float inAspect = ih != 0 ? static_cast<float>(iw) / static_cast<float>(ih) : 0.0f;
        // Only an enlargement of practically equal aspect uses the fixed steps, since their centre
        // crop would otherwise cut away picture. 640 x 360 to 1280 x 720 qualifies; 854 x 480 to
        // 1280 x 720 (1.7792 against 1.7778) does not.
        if (fabsf(targetAspect - inAspect) < 0.000001f) {
            TakeTimes(inFrame, outFrame);
            const uint64_t triple = 3ULL * tw * th;
            if (!GrowOutput(outFrame, triple / 2, 4294967263ULL, triple)) {
                return -3;
            }
            VME_TRACE(kTraceModule, kTraceInfo, _id, "input: width(%u) height(%u) output: width(%u) height(%u)", iw,
                      ih, tw, th);
            if (UpsampleFrame(inFrame, outFrame) == 0) {
                RecordOutput(tw, th);
                return 0;
            }
            // The fixed steps cannot reach the target: the general scaler
            // does, so that success always means a tw x th frame.
            return GeneralResample(inFrame, outFrame, resizeMode, false);
        }
    }
    // Resize mode 2 takes the cheap path when one side already matches, such as 640 x 368 to 640 x
    // 360. The cheap resampler mode takes it for whatever gets this far.
    if ((resizeMode == 2 && (iw == tw || ih == th)) || _mode == kResamplerModeCheap) {
        return CheapResample(inFrame, outFrame);
    }
    return GeneralResample(inFrame, outFrame, resizeMode, false);
}

int32_t VPMSimpleSpatialResampler::PrepareTarget(const VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode)
{
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    // For this codec type each frame starts again from the configured size, which undoes an
    // exchange made for an earlier frame. For the others an exchange stays until a frame of the
    // other orientation turns it back.
    if (_codecType == kCodecTypeHardwareH264) {
        _targetWidth = _configuredWidth;
        _targetHeight = _configuredHeight;
    }
    // A square input counts as landscape and a square target as portrait. A 480 x 480 frame
    // therefore turns a 360 x 640 target into 640 x 360, while exchanging the sides of a square
    // target changes nothing.
    const bool inLandscape = iw >= ih;
    const bool targetLandscape = _targetWidth > _targetHeight;
    if (inLandscape != targetLandscape) {
        // Modes 4 and 5 keep the target as it stands, so a 720 x 1280 frame is scaled to a 1280 x
        // 720 target; in the other modes that target becomes 720 x 1280.
        if (resizeMode != 4 && resizeMode != 5) {
            const uint32_t swap = _targetWidth;
            _targetWidth = _targetHeight;
            _targetHeight = swap;
        }
        UpdateExtremes(_targetWidth, _targetHeight);
    }
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    // Copy mode is handled before the zero check because it needs no target: SetTargetFrameSize
    // stores nothing in this mode.
    if (_mode == kResamplerModeCopy) {
        RecordOutput(iw, ih);
        return outFrame.CopyFrame(inFrame);
    }
    // Later steps divide by the target height, so a zero target must end here.
    if (tw == 0 || th == 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Error. width:%u height:%u", tw, th);
        return -3;
    }
    if (tw == iw && th == ih) {
        RecordOutput(tw, th);
        return outFrame.CopyFrame(inFrame) == 0 ? 0 : -1;
    }
    // The notice is given at most once per object: neither Reset nor a new callback clears
    // _upResampleTold.
    if ((tw > iw || th > ih) && _upResample != nullptr && _upResampleTold == 0) {
        _upResample->UpResample();
        _upResampleTold = 1;
    }
    return kContinue;
}

int32_t VPMSimpleSpatialResampler::ResampleFrameGray(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode)
{
    const int32_t prepared = PrepareTarget(inFrame, outFrame, resizeMode);
    if (prepared != kContinue) {
        return prepared;
    }
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    if ((resizeMode == 2 && (iw == tw || ih == th)) || _mode == kResamplerModeCheap) {
        // Taken when both sides grow by the same whole factor, such as 160 x 90 to 640 x 360 (4
        // and 4). 160 x 90 to 640 x 180 (4 and 2) goes to CheapResample instead.
        if (tw > iw && (tw % iw) == 0 && (th % ih) == 0 && tw / iw == th / ih &&
            (tw / iw == 2 || tw / iw == 4 || tw / iw == 8)) {
            // Equals 1.5 x (tw + 8) x (th + 8), which leaves room for 8 more columns and rows than
            // the target: 357696 bytes for 640 x 360, whose picture takes 345600.
            const uint64_t size = static_cast<uint64_t>(th + 8) * (3ULL * tw + 24) / 2;
            if (size > 0x7FFFFFEFULL || outFrame.VerifyAndAllocate(static_cast<uint32_t>(size)) != 0) {
                VME_TRACE(kTraceModule, kTraceError, _id, "outFrame.VerifyAndAllocate failed.");
                return -3;
            }
            TakeTimes(inFrame, outFrame);
            const int32_t result = UpsampleFrame(inFrame, outFrame);
            if (result == 0) {
                RecordOutput(tw, th);
            }
            return result;
        }
        return CheapResample(inFrame, outFrame);
    }
    return GeneralResample(inFrame, outFrame, resizeMode, true);
}

// Works in place: the input is copied into outFrame, and each step enlarges the picture inside
// that buffer. The caller must have grown the buffer for the target beforehand.
int32_t VPMSimpleSpatialResampler::UpsampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame)
{
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    if (outFrame.CopyFrame(inFrame) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "could not copy frame inFrame to outFrame ");
        return -1;
    }
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    const float rw = static_cast<float>(tw) / static_cast<float>(iw);
    const float rh = static_cast<float>(th) / static_cast<float>(ih);
    if (rw <= 1.0f && rh <= 1.0f) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Invaild ratio.ratioWidth:%f ratioHeight:%f",
                  static_cast<double>(rw), static_cast<double>(rh));
        return -1;
    }
    // Steps: 1 = 1.5x, 2 = 2x.
    int steps[2] = {0, 0};
    // Picks the smallest of 1.5, 2, 2.25, 3 and 4 that covers both ratios, so that little is
    // cropped. 640 x 360 to 1600 x 900 has ratio 2.5 and takes 2x then 1.5x, giving 1920 x 1080 to
    // crop. Above 4 no step is chosen and the size check below returns -1, on which ResampleFrame
    // turns to the general scaler.
    if (rw <= 1.5f && rh <= 1.5f) {
        steps[0] = 1;
    } else if (rw <= 2.0f && rh <= 2.0f) {
        steps[0] = 2;
    } else if (rw <= 2.25f && rh <= 2.25f) {
        steps[0] = 1;
        steps[1] = 1;
    } else if (rw <= 3.0f && rh <= 3.0f) {
        steps[0] = 2;
        steps[1] = 1;
    } else if (rw <= 4.0f && rh <= 4.0f) {
        steps[0] = 2;
        steps[1] = 2;
    }
    uint32_t width = iw;
    uint32_t height = ih;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    for (int step : steps) {
        if (step == 0) {
            break;
        }
        uint32_t newWidth = 0;
        uint32_t newHeight = 0;
        const int32_t result = step == 2
                                   ? ScaleI420Double(width, height, outFrame, outFrame.Size(), newWidth, newHeight)
                                   : ScaleI420ThreeHalves(width, height, outFrame, outFrame.Size(), newWidth, newHeight);
        if (result < 0) {
            break;
        }
        const uint32_t bytes = CalcBufferSize(kI420, newWidth, newHeight);
        if (bytes > outFrame.Size()) {
            outFrame.SetSize(bytes);
        }
        // The next step starts from the size just produced, and the scaled size stays at the last
        // step that succeeded.
        width = scaledWidth = newWidth;
        height = scaledHeight = newHeight;
    }
    // Catches both the case with no step and a step that stopped early: 640 x 360 to 1600 x 900
    // that ends after the 2x step is only 1280 x 720, too small to crop from.
    if (scaledWidth == 0 || scaledHeight == 0 || scaledWidth < tw || scaledHeight < th) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Invaild scale. scaledWidth:%u scaledHeight:%u", scaledWidth,
                  scaledHeight);
        return -1;
    }
    if ((scaledWidth > tw || scaledHeight > th) &&
        CropI420Centre(outFrame.Buffer(), scaledWidth, scaledHeight, tw, th) < 0) {
        return -1;
    }
    SetOutputSize(outFrame, tw, th);
    return 0;
}

// Scales with the box filter to k times the target, then halves down to the target. 1000 x 600 to
// 320 x 180 gives k = 2: box scaling to 640 x 360, then one halving. An enlargement, or a
// reduction by less than 2 on either side, leaves k at 1 and the box scaling goes straight to the
// target.
int32_t VPMSimpleSpatialResampler::CheapResample(const VideoFrame &inFrame, VideoFrame &outFrame)
{
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    RecordOutput(tw, th);
    TakeTimes(inFrame, outFrame);
    uint32_t k = 1;
    // Tried from the largest down, and both sides must allow the factor, so the box stage never
    // enlarges when k is above 1.
    for (uint32_t candidate : {8U, 4U, 2U}) {
        if (iw >= candidate * tw && ih >= candidate * th) {
            k = candidate;
            break;
        }
    }
    uint32_t width = k * tw;
    uint32_t height = k * th;
    // The buffer must hold the k-fold picture, not just the target, because the halvings run
    // inside it: 345600 bytes for 640 x 360 on the way to a 320 x 180 result of 86400.
    const uint64_t size = static_cast<uint64_t>(width) * height * 3 / 2;
    if (size == 0 || size > 0x7FFFFFEFULL || outFrame.VerifyAndAllocate(static_cast<uint32_t>(size)) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "outFrame.VerifyAndAllocate failed.");
        return -3;
    }
    const uint8_t *src = inFrame.Buffer();
    uint8_t *dst = outFrame.Buffer();
    // For example 1280 x 720 to 320 x 180: k is 4 and the box stage would be 1280 x 720 again, so
    // the input is halved straight to 640 x 360 and the loop below does the second halving.
    if (k > 1 && iw == width && ih == height) {
        // The box resampling would be a copy: the first halving reads the
        // input directly.
        HalveI420Into(src, iw, ih, dst);
        width /= 2;
        height /= 2;
    } else if (libyuv::I420Scale(src, static_cast<int>(iw), src + I420UOffset(iw, ih), static_cast<int>(iw / 2),
                          src + I420VOffset(iw, ih), static_cast<int>(iw / 2), static_cast<int>(iw),
                          static_cast<int>(ih), dst, static_cast<int>(width), dst + I420UOffset(width, height),
                          static_cast<int>(width / 2), dst + I420VOffset(width, height), static_cast<int>(width / 2),
                          static_cast<int>(width), static_cast<int>(height), libyuv::kFilterBox) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "RESIZE_Zoom Error. _resizeHandle:0x%x ret =%d", 0U, -1);
        return -3;
    }
    // The size is a power of two times the target, so repeated halving lands exactly on it; with k
    // = 1 the loop does not run.
    while (width / 2 >= tw && height / 2 >= th && width >= 2 * tw && height >= 2 * th) {
        if (HalveI420Frame(width, height, dst) < 0) {
            break;
        }
        width /= 2;
        height /= 2;
    }
    SetOutputSize(outFrame, width, height);
    return 0;
}

// Scales through the resize library in four stages: get a context that fits, grow the output,
// scale, then close the alignment gaps between the planes. Only a successful run reaches
// FinishGeneral, which records what the context was built for.
int32_t VPMSimpleSpatialResampler::GeneralResample(const VideoFrame &inFrame, VideoFrame &outFrame,
                                                   int32_t resizeMode, bool lumaOnly)
{
    const uint32_t iw = inFrame.Width();
    const uint32_t ih = inFrame.Height();
    const uint32_t tw = _targetWidth;
    const uint32_t th = _targetHeight;
    TakeTimes(inFrame, outFrame);
    // Modes 4 and 5 use the filters of modes 1 and 2; they differ from those in PrepareTarget,
    // where they keep the target's orientation.
    const RESIZE_Mode filter = resizeMode > 3 ? resizeMode - 3 : resizeMode;
    // A context is built for fixed sizes and a fixed filter, so a change in either size or either
    // mode calls for a new one.
    const bool reuse = _resizeHandle != nullptr && _lastInWidth == iw && _lastInHeight == ih && _lastOutWidth == tw &&
                       _lastOutHeight == th && _cachedMode == _mode && _cachedResizeMode == resizeMode;
    if (!reuse) {
        // The memory query and the creation below must be given the same method, sizes and filter,
        // because the query's answer sizes the memory that the context is built in.
        const RESIZE_Method method = _processorCount < 2 ? 2 : 4;
        uint32_t memorySize = 0;
        if (RESIZE_QuerryMem(method, iw, ih, iw, tw, th, tw, &memorySize, filter) != RESIZE_OK) {
            VME_TRACE(kTraceModule, kTraceError, _id, "RESIZE_QuerryMem failed!");
            return -3;
        }
        if (memorySize == 0 || memorySize > kMaxWorkMemory) {
            VME_TRACE(kTraceModule, kTraceError, _id, "Malloc memory for resize frame failed!");
            return -3;
        }
        // The work memory only grows, so a smaller context reuses the block it finds. If the
        // allocation fails, handle, pointer and size are all clear and the next frame tries again.
        if (memorySize > _workMemorySize) {
            FreeContext();
            _workMemory = static_cast<uint8_t *>(AlignedMalloc(memorySize));
            if (_workMemory == nullptr) {
                VME_TRACE(kTraceModule, kTraceError, _id, "Malloc memory for resize frame failed!");
                return -3;
            }
            _workMemorySize = memorySize;
        }
        // The new context is written over the memory of the old one, so the old handle must not be
        // used from here on.
        _resizeHandle = nullptr;
        if (RESIZE_Create(&_resizeHandle, nullptr, method, iw, ih, iw, tw, th, tw, _workMemory, _workMemorySize,
                          ResizeTrace, filter) != RESIZE_OK) {
            _resizeHandle = nullptr;
            VME_TRACE(kTraceModule, kTraceError, _id, "RESIZE_Create failed!");
            return -3;
        }
        // Until this scaling succeeds the context matches no cached sizes.
        _lastInWidth = 0;
    }
    const uint64_t triple = 3ULL * tw * th;
    // The 16 extra bytes cover the alignment gaps, at most 7 before U and 7 before V. At the limit
    // the size comes to 2147483631, which still fits in 32 bits.
    if (!GrowOutput(outFrame, triple / 2 + 16, 4294967231ULL, triple)) {
        return -3;
    }

    if (lumaOnly) {
        const int32_t result = RESIZE_ZoomGray(_resizeHandle, inFrame.Buffer(), outFrame.Buffer(), filter);
        if (result != RESIZE_OK) {
            VME_TRACE(kTraceModule, kTraceError, _id, "RESIZE_Zoom Error. _resizeHandle:0x%x",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(_resizeHandle)));
            return -3;
        }
        // The length counts the chroma planes: they are neutral grey rather
        // than whatever the buffer held.
        const uint32_t luma = tw * th;
        (void)memset_s(outFrame.Buffer() + luma, outFrame.Size() - luma, 128, luma / 2);
        return FinishGeneral(inFrame, outFrame, resizeMode);
    }
    // The scaler wants chroma planes at 8-byte boundaries. A source whose
    // planes are not is scaled from an aligned scratch copy: the caller's
    // frame is only read.
    const uint32_t inLuma = iw * ih;
    const uint32_t inChroma = inLuma / 4;
    const uint8_t *sourceY = inFrame.Buffer();
    const uint8_t *sourceU = sourceY + inLuma;
    const uint8_t *sourceV = sourceU + inChroma;
    // Alignment is judged from the plane sizes: a 322 x 182 source has 58604 luma bytes, 4 past a
    // multiple of 8, so its U plane would start off the boundary.
    if ((inLuma % 8U) != 0 || (inChroma % 8U) != 0) {
        const uint32_t uOffset = AlignUp8(inLuma);
        const uint32_t vOffset = uOffset + AlignedChromaOffset(inChroma);
        const uint32_t needed = vOffset + inChroma;
        // The scratch buffer is kept between frames and only grows. After a failed allocation its
        // size is 0, so the next frame that needs it asks again.
        if (needed > _scratchSize) {
            AlignedFree(_scratch);
            _scratch = static_cast<uint8_t *>(AlignedMalloc(needed));
            _scratchSize = _scratch != nullptr ? needed : 0;
        }
        if (_scratch == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, _id, "Malloc memory for resize frame failed!");
            return -3;
        }
        (void)memcpy_s(_scratch, _scratchSize, sourceY, inLuma);
        (void)memcpy_s(_scratch + uOffset, _scratchSize - uOffset, sourceU, inChroma);
        (void)memcpy_s(_scratch + vOffset, _scratchSize - vOffset, sourceV, inChroma);
        sourceY = _scratch;
        sourceU = _scratch + uOffset;
        sourceV = _scratch + vOffset;
    }
    const uint32_t outLuma = tw * th;
    const uint32_t outChroma = outLuma / 4;
    uint8_t *destinationY = outFrame.Buffer();
    // For a 322 x 182 output the luma takes 58604 bytes and each chroma plane 14651, so U is
    // written at 58608 and V at 73264, while packed they belong at 58604 and 73255.
    uint8_t *destinationU = destinationY + AlignUp8(outLuma);
    uint8_t *destinationV = destinationU + AlignedChromaOffset(outChroma);
    const int32_t result =
        RESIZE_Zoom(_resizeHandle, sourceY, sourceU, sourceV, destinationY, destinationU, destinationV, filter);
    if (result != RESIZE_OK) {
        VME_TRACE(kTraceModule, kTraceError, _id, "RESIZE_Zoom Error. _resizeHandle:0x%x ret =%d",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(_resizeHandle)), result);
        return -3;
    }
    // Packed I420 again: U at w x h, V behind it.
    const uint32_t capacity = outFrame.Size();
    // U must move before V. In the 322 x 182 case the packed V starts at 73255, but U as scaled
    // reaches up to 73259, so moving V first would overwrite the last 4 bytes of U. Source and
    // destination overlap, hence memmove_s.
    if (destinationU != destinationY + outLuma &&
        memmove_s(destinationY + outLuma, capacity - outLuma, destinationU, outChroma) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "memmove_s Error");
    }
    if (destinationV != destinationY + outLuma + outChroma &&
        memmove_s(destinationY + outLuma + outChroma, capacity - outLuma - outChroma, destinationV, outChroma) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "memmove_s Error");
    }
    return FinishGeneral(inFrame, outFrame, resizeMode);
}

// Common end of the colour and grey scalings. The sizes and modes stored here are the ones that
// the reuse test in GeneralResample compares, so they must be set only once a scaling has
// succeeded with the current context.
int32_t VPMSimpleSpatialResampler::FinishGeneral(const VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode)
{
    SetOutputSize(outFrame, _targetWidth, _targetHeight);
    _lastInWidth = inFrame.Width();
    _lastInHeight = inFrame.Height();
    RecordOutput(_targetWidth, _targetHeight);
    _cachedMode = _mode;
    _cachedResizeMode = resizeMode;
    return 0;
}

}  // namespace vme_engine
