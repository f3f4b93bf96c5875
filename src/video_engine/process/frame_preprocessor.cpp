// Brings every frame the encoder is about to code to the encoder's frame rate
// and size.
#include "video_engine/process/frame_preprocessor.h"

#include <new>

#include "support/securec.h"
#include "video_engine/common/video_capture_defines.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/i420_scalers.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/process/spatial_resampler.h"
#include "video_engine/process/video_decimator.h"

namespace vme_engine {

// Landscape sizes with the picture's real height, before it is rounded up for coding.
// FindCropSizeIndex compares the rounded height, and PreprocessFrame scales to the height given
// here.
const CropSize CropSizeTable[kCropSizeTableSize] = {
    {1920, 1080}, {1120, 630}, {960, 540}, {800, 450}, {640, 360},
    {480, 270},   {320, 180},  {160, 90},  {480, 360}, {160, 120},
};

namespace {

// The coded height of a table height: the next multiple of 16 above it.
uint32_t AlignCropHeight(uint32_t height)
{
    // 1080 becomes 1088 and 360 becomes 368. A height that is already a multiple of 16 would gain
    // another 16, but the table holds none.
    return (height + 16U) & ~15U;
}

// Copies rows x columns bytes of a plane into a wider and taller one and
// repeats the last copied column and row into the rest.
void CopyPlaneWithEdges(const uint8_t *source, uint32_t sourceStride, uint32_t columns, uint32_t rows,
                        uint8_t *destination, uint32_t destinationStride, uint32_t destinationRows,
                        uint32_t destinationSize)
{
    // The caller must ensure that columns and rows do not exceed the destination's.
    // destinationSize counts the bytes from destination to the end of the buffer, so each row's
    // limit shrinks by the rows before it.
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t *line = destination + static_cast<size_t>(y) * destinationStride;
        if (memcpy_s(line, destinationSize - static_cast<size_t>(y) * destinationStride, source + static_cast<size_t>(y) * sourceStride,
                     columns) != 0) {
            VME_TRACE(kTraceModule, kTraceWarning, -1, "memcpy_s error");
            continue;
        }
        if (columns > 0) {
            (void)memset_s(line + columns, destinationStride - columns, line[columns - 1], destinationStride - columns);
        }
    }
    // Copies the whole last row, including its repeated right edge, so the corner is filled too.
    // With no source rows there is nothing to repeat and the plane is left alone.
    for (uint32_t y = rows; y < destinationRows && rows > 0; ++y) {
        (void)memcpy_s(destination + static_cast<size_t>(y) * destinationStride, destinationStride,
                       destination + static_cast<size_t>(rows - 1) * destinationStride, destinationStride);
    }
}

}  // namespace

// Either orientation matches: 1920x1088 and 1088x1920 both give 0. The height must be the rounded
// one, so 1920x1080 gives -1 and is scaled directly.
int32_t FindCropSizeIndex(uint32_t width, uint32_t height)
{
    const uint32_t longSide = width >= height ? width : height;
    const uint32_t shortSide = width >= height ? height : width;
    for (int32_t i = 0; i < kCropSizeTableSize; ++i) {
        if (CropSizeTable[i].width == longSide && AlignCropHeight(CropSizeTable[i].height) == shortSide) {
            return i;
        }
    }
    return -1;
}

// The helper objects are allocated without exceptions and may be null, so the methods test them
// before use. FrameRateStep is the exception and leaves that test to its callers. The cached index
// of -1 agrees with the initial 0x0 target, which matches no table entry.
VPMFramePreprocessor::VPMFramePreprocessor()
    : _contentMetrics(new (std::nothrow) ContentMetrics()),
      _id(0),
      _unused1(0),
      _unused2(0),
      _maxFrameRate(0),
      _resampler(new (std::nothrow) VPMSimpleSpatialResampler()),
      _metalHolder(new (std::nothrow) MetalResampleHolder()),
      _decimator(new (std::nothrow) VPMVideoDecimator(4)),
      _codecType(1),
      _controlCallback(nullptr),
      _pendingFrameRate(0),
      _mirrorLeftRight(0),
      _resampleFlag(0),
      _rateLogTime(0),
      _inComeRate(0),
      _oldRate(0),
      _newRate(0),
      _lastInComeRate(0),
      _lastNewRate(0),
      _lastTargetFrameRate(0),
      _dropLogTime(0),
      _dropCount(0),
      _targetHeight(0),
      _targetWidth(0),
      _cachedHeight(0),
      _cachedWidth(0),
      _cachedIndex(-1),
      _enable16BitCrop(1)
{
}

// Reset works through the helper objects, so it has to run before they are deleted.
VPMFramePreprocessor::~VPMFramePreprocessor()
{
    Reset();
    delete _resampler;
    delete _metalHolder;
    delete _decimator;
    delete _contentMetrics;
}

void VPMFramePreprocessor::SetUpResampleCallback(ViEUpResample *callback)
{
    if (_resampler != nullptr) {
        _resampler->SetUpResampleCallback(callback);
    }
}

// A frame rate set while no callback was registered is kept and handed to the callback that
// registers. Passing null first sends rate 0 to the callback being removed, then forgets the kept
// rate.
int32_t VPMFramePreprocessor::RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback)
{
    const int32_t id = static_cast<int32_t>(_id & 0xFFFF);
    if (callback != nullptr) {
        if (_pendingFrameRate != 0) {
            callback->CVS_SetFrameRate(id, _pendingFrameRate);
        }
    } else {
        if (_controlCallback != nullptr) {
            _controlCallback->CVS_SetFrameRate(id, 0);
        }
        _pendingFrameRate = 0;
    }
    _controlCallback = callback;
    return 0;
}

// The flag serves two paths: PreprocessFrame mirrors the I420 picture itself, while pixel buffers
// leave it to the holder, which therefore needs to be told.
void VPMFramePreprocessor::EnableMirrorLeftRight(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int>(_id), "EnableMirrorLeftRight enable:%d", enable);
    _mirrorLeftRight = enable;
    if (_metalHolder != nullptr) {
        _metalHolder->SetMirror(enable);
    }
}

// While non-zero, PreprocessFrame and PreprocessTextureFrame hand the input on before the frame
// rate step, so nothing is dropped, counted or resized. The pixel-buffer path does not read it.
void VPMFramePreprocessor::SetResampleFlag(int32_t flag)
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int>(_id), "set resample flag %d", flag);
    _resampleFlag = flag;
}

// Clears the helpers' running state only. The target size, the flags, the callback and the log
// counters of this class stay as they are.
void VPMFramePreprocessor::Reset()
{
    _unused1 = 0;
    _unused2 = 0;
    if (_decimator != nullptr) {
        _decimator->Reset();
    }
    if (_contentMetrics != nullptr) {
        *_contentMetrics = ContentMetrics();
    }
    if (_resampler != nullptr) {
        _resampler->Reset();
    }
}

// Returns -3 for a zero argument, -1 when a helper is missing, otherwise the first helper error.
// The target is stored only after the resampler has accepted it. If the decimator then refuses the
// rate, the new size stays in force and the callback has already been told.
int32_t VPMFramePreprocessor::SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate)
{
    if (width == 0 || height == 0 || frameRate == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id),
                  "Invaild argument. width:%u height:%u frameRate:%u", width, height, frameRate);
        return -3;
    }
    if (_resampler == nullptr || _decimator == nullptr) {
        return -1;
    }
    const int32_t result = _resampler->SetTargetFrameSize(width, height);
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id),
                  "SetTargetResolution failed!width:%u height:%u frameRate:%u", width, height, frameRate);
        return result;
    }
    _targetWidth = width;
    _targetHeight = height;
    const int32_t id = static_cast<int32_t>(_id & 0xFFFF);
    if (_controlCallback != nullptr) {
        _controlCallback->CVS_SetResolution(id, width, height);
        _controlCallback->CVS_SetFrameRate(id, frameRate);
    } else {
        // Only the rate is kept for a later callback, not the size.
        _pendingFrameRate = frameRate;
    }
    const int32_t rateResult = _decimator->SetTargetFrameRate(frameRate);
    if (rateResult < 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "SetTargetFrameRate frameRate:%u failed!",
                  frameRate);
        return rateResult;
    }
    return 0;
}

// The limit is stored even when there is no decimator to take it and -1 is returned.
int32_t VPMFramePreprocessor::SetMaxFrameRate(uint32_t maxFrameRate)
{
    if (maxFrameRate == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "maxFrameRate == 0");
        return -3;
    }
    _maxFrameRate = maxFrameRate;
    return _decimator != nullptr ? _decimator->SetMaxFrameRate(maxFrameRate) : -1;
}

void VPMFramePreprocessor::SetEnable16BitCrop(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int>(_id), "iEnable16BitCrop:%d", enable);
    // Only the low byte counts, so 256 would switch the crop off just as 0 does.
    _enable16BitCrop = static_cast<uint8_t>(enable & 0xFF);
}

void VPMFramePreprocessor::SetTargetCodecType(int32_t codecType)
{
    _codecType = codecType;
    if (_resampler != nullptr) {
        _resampler->SetTargetCodecType(codecType);
    }
}

void VPMFramePreprocessor::SetImageScaleType(int32_t mode)
{
    if (_resampler != nullptr) {
        _resampler->SetImageScaleType(mode);
    }
}

void VPMFramePreprocessor::EnableTemporalDecimation(int32_t enable)
{
    if (_decimator != nullptr) {
        _decimator->EnableTemporalDecimation(enable);
    }
}

uint32_t VPMFramePreprocessor::GetDecimatedFrameRate()
{
    // Without a decimator a nominal 30 is reported, not an error.
    return _decimator != nullptr ? _decimator->GetDecimatedFrameRate() : 30;
}

uint32_t VPMFramePreprocessor::GetIncomingFrameRate()
{
    return _decimator != nullptr ? _decimator->GetIncomingFrameRate() : 0;
}

uint32_t VPMFramePreprocessor::GetTargetFrameRate()
{
    return _decimator != nullptr ? _decimator->GetTargetFrameRate() : 30;
}

// Returns 1 when the frame is to be dropped and 0 when it goes on. It runs once per offered frame,
// counts it for the log and leaves the decision to the decimator, which must exist. The frame type
// affects only the wording of the log.
int32_t VPMFramePreprocessor::FrameRateStep(bool textureFrame)
{
    const int64_t now = TickTime::MillisecondTimestamp();
    if (_rateLogTime == 0) {
        _rateLogTime = now;
    }
    const uint32_t target = _decimator->GetTargetFrameRate();
    // Logs at most about once per second, and only if a rate moved by more than one frame or the
    // target changed. The counters restart either way, so each window stands for itself.
    if (now - _rateLogTime > 1000) {
        // Subtracts the smaller from the larger, because an unsigned difference the other way
        // round would wrap to a huge value.
        const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 1; };
        if (!(near(_inComeRate, _lastInComeRate) && near(_newRate, _lastNewRate) && target == _lastTargetFrameRate)) {
            VME_TRACE(kTraceFrameRate, kTraceWarning, static_cast<int>(_id),
                      "_inComeRate:%2d, _oldRate:%2d, _newRate:%2d, TargetFrameRate:%2d, _lastInComeRate:%2d, "
                      "_lastNewRate:%2d, _lastTargetFrameRate:%2d",
                      _inComeRate, _oldRate, _newRate, target, _lastInComeRate, _lastNewRate, _lastTargetFrameRate);
        }
        _rateLogTime = now;
        _lastTargetFrameRate = target;
        _lastInComeRate = _inComeRate;
        _lastNewRate = _newRate;
        _inComeRate = 0;
        _oldRate = 0;
        _newRate = 0;
    }
    // Runs for dropped frames as well, before the drop decision is asked for.
    _decimator->UpdateIncomingFrameRate();
    ++_inComeRate;
    if (_decimator->DropFrameNew() != 0) {
        ++_dropCount;
        if (_dropLogTime == 0) {
            _dropLogTime = now;
        }
        // Checked only when a frame is dropped, so with rare drops the count can cover much longer
        // than the five seconds the text names.
        if (now - _dropLogTime >= 5001) {
            if (textureFrame) {
                VME_TRACE(kTraceFrameRate, kTraceInfo, static_cast<int>(_id),
                          "New Drop frame due to frame rate : %u in 5s", _dropCount);
            } else {
                VME_TRACE(kTraceFrameRate, kTraceInfo, static_cast<int>(_id),
                          "id(%d) Drop frame due to frame rate : %u in 5s", static_cast<int>(_id & 0xFFFF), _dropCount);
            }
            _dropLogTime = now;
            _dropCount = 0;
        }
        return 1;
    }
    ++_newRate;
    return 0;
}

// Searches the table again only when the target differs from the one last looked up. A result of
// -1 is cached like any other.
int32_t VPMFramePreprocessor::CachedCropIndex()
{
    if (_targetWidth != _cachedWidth || _targetHeight != _cachedHeight) {
        _cachedIndex = FindCropSizeIndex(_targetWidth, _targetHeight);
        _cachedWidth = _targetWidth;
        _cachedHeight = _targetHeight;
    }
    return _cachedIndex;
}

// Pads the picture in _intermediateFrame to the coded size in _resampledFrame without scaling it
// again. Returns -1, with no picture copied, when the buffer cannot be had or the picture is
// larger than the target.
int32_t VPMFramePreprocessor::CopyIntoCropLayout(uint32_t targetWidth, uint32_t targetHeight)
{
    // Computed in 64 bits so that the size check sees the true product. For 1920x1088 triple is
    // 6266880 and needed is 3133456. At the limit needed is 2147483631, which still fits the
    // 32-bit cast below.
    const uint64_t triple = 3ULL * targetWidth * targetHeight;
    const uint64_t needed = triple / 2 + 16;
    if (triple > 4294967231ULL ||
        VerifyAndAllocate(_resampledFrame, _resampledFrame.Size(), static_cast<uint32_t>(needed)) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, static_cast<int>(_id), "VerifyAndAllocate() failed!size=%d",
                  static_cast<int>(needed));
        return -1;
    }
    // The copy limits below are taken from Size(), so it has to cover the needed bytes.
    if (_resampledFrame.Size() < needed) {
        _resampledFrame.SetSize(static_cast<uint32_t>(needed));
    }
    const uint32_t iw = _intermediateFrame.Width();
    const uint32_t ih = _intermediateFrame.Height();
    // The output's long side lies along the intermediate image's long side,
    // so it always fits the W x H x 3 / 2 bytes of the target.
    const uint32_t longSide = targetWidth >= targetHeight ? targetWidth : targetHeight;
    const uint32_t shortSide = targetWidth >= targetHeight ? targetHeight : targetWidth;
    // For a target of 1920x1088, an intermediate picture of 1080x1920 gives an output of
    // 1088x1920.
    const uint32_t outWidth = iw < ih ? shortSide : longSide;
    const uint32_t outHeight = iw < ih ? longSide : shortSide;
    if (iw > outWidth || ih > outHeight) {
        // Only a copying resampler leaves a picture larger than the target.
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "picture %ux%u larger than the target %ux%u", iw,
                  ih, outWidth, outHeight);
        return -1;
    }
    const uint32_t lumaSize = outWidth * outHeight;
    const uint8_t *source = _intermediateFrame.Buffer();
    uint8_t *destination = _resampledFrame.Buffer();
    const uint32_t capacity = _resampledFrame.Size();
    // The three planes lie one after another without padding, each chroma plane a quarter of the
    // luma size. Going from 1920x1080 to 1920x1088, the chroma planes are read at 2073600 and
    // 2592000 and written at 2088960 and 2611200. Luma rows 1080 to 1087 repeat row 1079.
    CopyPlaneWithEdges(source, iw, iw, ih, destination, outWidth, outHeight, capacity);
    CopyPlaneWithEdges(source + iw * ih, iw / 2, iw / 2, ih / 2, destination + lumaSize, outWidth / 2,
                       outHeight / 2, capacity - lumaSize);
    CopyPlaneWithEdges(source + iw * ih + iw * ih / 4, iw / 2, iw / 2, ih / 2, destination + lumaSize + lumaSize / 4,
                       outWidth / 2, outHeight / 2, capacity - lumaSize - lumaSize / 4);
    _resampledFrame.SetWidth(outWidth);
    _resampledFrame.SetHeight(outHeight);
    (void)_resampledFrame.SetLength(lumaSize * 3 / 2);
    _resampledFrame.SetTimeStamp(_intermediateFrame.TimeStamp());
    _resampledFrame.SetRenderTimeMs(_intermediateFrame.RenderTimeMs());
    return 0;
}

// Returns 0 with *outFrame set, 1 for a dropped frame, or an error; in the last two cases
// *outFrame is not written. The output is either the input itself or this object's
// _resampledFrame, which the next processed frame overwrites, so the caller must finish with it
// first.
int32_t VPMFramePreprocessor::PreprocessFrame(VideoFrame *inFrame, VideoFrame **outFrame, int32_t resizeMode)
{
    if (inFrame == nullptr || inFrame->Height() == 0 || inFrame->Width() == 0 || outFrame == nullptr) {
        return -3;
    }
    if (_resampleFlag != 0) {
        *outFrame = inFrame;
        return 0;
    }
    if (_resampler == nullptr || _decimator == nullptr) {
        return -1;
    }
    if (FrameRateStep(false) != 0) {
        return 1;
    }
    const int32_t index = CachedCropIndex();
    int32_t result = 0;
    // A target outside the table is scaled in one step, using the size SetTargetResolution gave to
    // the resampler.
    if (index < 0) {
        result = _resampler->ResampleFrame(*inFrame, _resampledFrame, resizeMode);
    } else {
        const CropSize &entry = CropSizeTable[index];
        const uint32_t w = _targetWidth;
        const uint32_t h = _targetHeight;
        // Scales to the real picture height first, so that rounding does not stretch the image: a
        // 640x368 target is scaled to 640x360 and then gains 8 repeated rows. A portrait 368x640
        // target uses 360x640 and gains 8 columns. This replaces the resampler's own target size
        // on every frame.
        result = w >= h ? _resampler->SetTargetFrameSize(entry.width, entry.height)
                        : _resampler->SetTargetFrameSize(entry.height, entry.width);
        result += _resampler->ResampleFrame(*inFrame, _intermediateFrame, resizeMode);
        if (_enable16BitCrop != 0) {
            if (result == 0 && CopyIntoCropLayout(w, h) != 0) {
                return -1;
            }
        } else {
            // With the crop off, a second scaling brings the intermediate picture to the target
            // instead of padding it.
            result += _resampler->SetTargetFrameSize(w >= h ? w : h, w >= h ? h : w);
            result += _resampler->ResampleFrame(_intermediateFrame, _resampledFrame, 1);
        }
    }
    if (result != 0) {
        return result;
    }
    // Mirroring comes last, on the finished picture. If it fails, the unmirrored picture is still
    // delivered and the call succeeds.
    if (_mirrorLeftRight != 0) {
        (void)I420FrameMirrorProcess(_resampledFrame);
    }
    *outFrame = &_resampledFrame;
    return 0;
}

// Mirrors into _mirrorFrame and then swaps the two frames, which saves copying the result back. On
// an error the frame is left as it was.
int32_t VPMFramePreprocessor::I420FrameMirrorProcess(VideoFrame &frame)
{
    const uint32_t size = frame.Size();
    if (size == 0 || size > 2147483631U || _mirrorFrame.VerifyAndAllocate(size) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, static_cast<int>(_id), "VerifyAndAllocate() failed!size=%d",
                  static_cast<int>(size));
        return -1;
    }
    const int32_t result = MirrorI420LeftRight(frame.Buffer(), _mirrorFrame.Buffer(), static_cast<int>(frame.Width()),
                                               static_cast<int>(frame.Height()));
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "inFrame=%p, outFrame=%p, width=%d, height=%d",
                  static_cast<void *>(frame.Buffer()), static_cast<void *>(_mirrorFrame.Buffer()),
                  static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        return result;
    }
    // The new picture needs the old one's size, times and target fields before the swap, since the
    // mirror function receives only the pixels.
    _mirrorFrame.SetWidth(frame.Width());
    _mirrorFrame.SetHeight(frame.Height());
    _mirrorFrame.SetTimeStamp(frame.TimeStamp());
    _mirrorFrame.SetRenderTimeMs(frame.RenderTimeMs());
    _mirrorFrame.targetWidth = frame.targetWidth;
    _mirrorFrame.targetHeight = frame.targetHeight;
    (void)_mirrorFrame.SetLength(frame.Length());
    frame.SwapFrame(_mirrorFrame);
    return 0;
}

// Returns 0, 1 for a dropped frame, -3 for bad arguments or -1 without a decimator. The caller
// must fill outFrame beforehand, because it may come back without having been resampled.
int32_t VPMFramePreprocessor::PreprocessPixelBufferFrame(PixelBufferFrame *inFrame, PixelBufferFrame *outFrame)
{
    if (inFrame == nullptr || outFrame == nullptr || inFrame->height == 0 || inFrame->width == 0) {
        return -3;
    }
    if (_decimator == nullptr) {
        return -1;
    }
    if (FrameRateStep(false) != 0) {
        return 1;
    }
    _cachedWidth = _targetWidth;
    _cachedHeight = _targetHeight;
    // What the holder reports does not change the answer: a frame it cannot
    // resample passes as the caller prepared it.
    if (_metalHolder != nullptr) {
        (void)_metalHolder->ProcessPixelBuffer(*inFrame, *outFrame);
    }
    return 0;
}

// Touches no pixels: the output describes the same texture, and only its width and height may
// change. It shares the drop decision and its counters with the other two paths.
int32_t VPMFramePreprocessor::PreprocessTextureFrame(const VideoTextureFrame *inFrame, VideoTextureFrame *outFrame)
{
    if (inFrame == nullptr || outFrame == nullptr || inFrame->texture == nullptr || inFrame->textureIndex < 0) {
        return -3;
    }
    if (_resampleFlag != 0) {
        *outFrame = *inFrame;
        return 0;
    }
    if (_decimator == nullptr) {
        return -1;
    }
    if (FrameRateStep(true) != 0) {
        return 1;
    }
    (void)CachedCropIndex();
    *outFrame = *inFrame;
    // 64-bit values keep the products below from overflowing.
    const uint64_t W = _targetWidth;
    const uint64_t H = _targetHeight;
    const uint64_t w = outFrame->width;
    const uint64_t h = outFrame->height;
    // Compares the aspect ratios by cross products, which avoids rounding. For a 640x360 target, a
    // 1280x720 texture gives 460800 on both sides and becomes 640x360. A 720x1280 one matches only
    // the turned test and becomes 360x640. With neither match the texture keeps its own size.
    if (H * w == W * h) {
        outFrame->width = static_cast<uint32_t>(W);
        outFrame->height = static_cast<uint32_t>(H);
    } else if (W * w == H * h) {
        outFrame->width = static_cast<uint32_t>(H);
        outFrame->height = static_cast<uint32_t>(W);
    }
    return 0;
}

}  // namespace vme_engine
