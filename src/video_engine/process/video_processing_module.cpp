// The CPU video processing module.
#include "video_engine/process/video_processing_module_impl.h"

#include <stddef.h>

#include <new>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"
#include "video_engine/process/deflickering.h"
#include "video_engine/process/denoising.h"
#include "video_engine/process/face_beauty_wrapper.h"
#include "video_engine/process/frame_preprocessor.h"

namespace vme_engine {

// Serves two kinds of calls: static helpers that measure or check a picture without any module,
// and an instance that passes calls on, mostly under one lock, to objects it owns.
// SetProcessParams creates and deletes the deflickering and denoising filters, so Deflickering and
// Denoising return -2 until their bit has been switched on. The preprocessor is made during
// construction or not at all. Without it, calls with a status return -2, the getters give 30, 0 or
// null, and the plain setters do nothing. A module from Create is given back through Destroy.
VideoProcessingModule *VideoProcessingModule::Create(int32_t id, int32_t withPreprocessor)
{
    VME_TRACE(kTraceModule, kTraceInfo, id, "VideoProcessingModule::Create()");
    return new (std::nothrow) VideoProcessingModuleImpl(id, withPreprocessor);
}

// Takes the address of the caller's pointer so that it can be nulled after the delete. A second
// call with the same variable then returns at the first check, but other copies of the pointer are
// left dangling.
void VideoProcessingModule::Destroy(VideoProcessingModule **module)
{
    if (module == nullptr || *module == nullptr) {
        return;
    }
    // The id is read through the module, so this trace has to come before the delete.
    VME_TRACE(kTraceModule, kTraceInfo, (*module)->Id(), "VideoProcessingModule::destroy()");
    delete *module;
    *module = nullptr;
}

// Builds a histogram, sum and mean of the luma plane from a regular grid of samples. Rows are
// taken to be packed, width bytes apart, with luma at the start of the buffer. On the -3 paths
// stats is left as the caller passed it.
int32_t VideoProcessingModule::GetFrameStats(FrameStats &stats, const VideoFrame &frame)
{
    const uint8_t *luma = frame.Buffer();
    if (luma == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Null frame pointer");
        return -3;
    }
    const uint32_t width = frame.Width();
    const uint32_t height = frame.Height();
    if (width == 0 || height == 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Invalid frame size");
        return -3;
    }
    ::vme_engine::ClearFrameStats(stats);
    // Widened before the multiplication, because the product of two 32-bit sides can exceed 32
    // bits.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    uint8_t exponent = 0;
    // Larger pictures are sampled more thinly to bound the work. A 640x480 picture has 307200
    // pixels and gets exponent 3, 352x288 has 101376 and gets 2, 176x144 has 25344 and gets 1, and
    // anything smaller is read pixel by pixel.
    if (pixels >= 307200) {
        exponent = 3;
    } else if (pixels >= 101376) {
        exponent = 2;
    } else if (pixels >= 25344) {
        exponent = 1;
    }
    // The stats carry the exponent, not the step: a stored 3 means that one pixel in 8 is read
    // along each side.
    stats.subSamplWidth = exponent;
    stats.subSamplHeight = exponent;
    const uint32_t step = 1U << exponent;
    for (uint32_t row = 0; row < height; row += step) {
        const uint8_t *line = luma + static_cast<size_t>(row) * width;
        for (uint32_t x = 0; x < width; x += step) {
            ++stats.hist[line[x]];
            stats.sum += line[x];
        }
    }
    // Each sample stands for step * step pixels, so 640x480 with step 8 gives 307200 / 64 = 4800.
    // The smallest accepted picture, 1x1, still gives 1, so ValidFrameStats holds after a
    // successful call.
    stats.numPixels = static_cast<uint32_t>(pixels / (step * step));
    // With a single sample the sum already is the mean. The test also keeps a zero count out of
    // the division.
    stats.mean = stats.numPixels > 1 ? stats.sum / stats.numPixels : stats.sum;
    return 0;
}

// The qualified name in the body selects the free function of the namespace. Unqualified, the call
// would resolve to this member and recurse without end.
void VideoProcessingModule::ClearFrameStats(FrameStats &stats)
{
    ::vme_engine::ClearFrameStats(stats);
}

// The instance overload hands its frame's buffer and size to this one, so both report bad input
// alike. The code here is -1, where GetFrameStats uses -3 for the same conditions.
int32_t VideoProcessingModule::ColorEnhancement(uint8_t *frame, uint32_t width, uint32_t height)
{
    if (frame == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Null frame pointer");
        return -1;
    }
    if (width == 0 || height == 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Invalid frame size");
        return -1;
    }
    return 0;
}

// The parameter is only tested for null. Nothing is loaded or kept, so UnloadAlgoCommonResources
// has nothing to release.
int32_t VideoProcessingModule::LoadAlgoCommonResources(const void *initParams)
{
    if (initParams == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pstAlgoInitParams is nullptr.");
        return -3;
    }
    return 0;
}

// The lock is created in the initializer list because Init, called from the body, already takes
// it. Both filters and the face beauty wrapper start out null and are made on demand.
VideoProcessingModuleImpl::VideoProcessingModuleImpl(int32_t id, int32_t withPreprocessor)
    : _id(id),
      _initResult(0),
      _mutex(CriticalSectionWrapper::CreateCriticalSection()),
      _deflickering(nullptr),
      _denoising(nullptr),
      _faceBeauty(nullptr),
      _preprocessor(nullptr)
{
    // A failed preprocessor allocation does not stop construction. The module stays usable for
    // filtering, and the preprocessing calls answer as if the flag had been 0.
    _initResult = Init(withPreprocessor);
    VME_TRACE(kTraceModule, kTraceInfo, _id, "constructor");
}

// Returns 1 for success and 0 for failure, the reverse of the 0 or negative codes used by the
// other methods. Not asking for a preprocessor counts as success.
int32_t VideoProcessingModuleImpl::Init(int32_t withPreprocessor)
{
    if (withPreprocessor == 0) {
        return 1;
    }
    CriticalSectionScope lock(_mutex);
    _preprocessor = new (std::nothrow) VPMFramePreprocessor();
    if (_preprocessor == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "failed to create VPMFramePreprocessor!!!");
        return 0;
    }
    _preprocessor->SetId(static_cast<uint32_t>(_id));
    return 1;
}

VideoProcessingModuleImpl::~VideoProcessingModuleImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "destructor");
    // Entered and left by hand because the lock itself is deleted at the end: a scope object would
    // leave it in its own destructor, after the delete. Waiting here lets a locked call in
    // progress finish, but no new call may begin once destruction has started.
    _mutex->Enter();
    delete _faceBeauty;
    _faceBeauty = nullptr;
    delete _deflickering;
    _deflickering = nullptr;
    delete _denoising;
    _denoising = nullptr;
    delete _preprocessor;
    _preprocessor = nullptr;
    _mutex->Leave();
    delete _mutex;
}

int32_t VideoProcessingModuleImpl::Id() const
{
    CriticalSectionScope lock(_mutex);
    return _id;
}

// Resets the objects that exist and neither creates nor removes any. The face beauty wrapper is
// not touched.
void VideoProcessingModuleImpl::Reset()
{
    CriticalSectionScope lock(_mutex);
    if (_deflickering != nullptr) {
        _deflickering->Reset();
    }
    if (_denoising != nullptr) {
        _denoising->Reset();
    }
    if (_preprocessor != nullptr) {
        _preprocessor->Reset();
    }
}

// Without a denoiser both outputs keep the caller's values, so they should be initialized before
// the call.
void VideoProcessingModuleImpl::GetDenoiseStats(uint32_t &first, uint32_t &second)
{
    CriticalSectionScope lock(_mutex);
    if (_denoising != nullptr) {
        _denoising->GetStats(first, second);
    }
}

// Enabling creates the filter only if it is absent, so a repeated enable keeps the object and
// whatever state it has gathered. Disabling deletes it, and the next enable starts with a new one.
int32_t VideoProcessingModuleImpl::ToggleDeflickering(uint32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "modify deflickering params, bEnable=%d", static_cast<int>(enable));
    if (enable != 0) {
        if (_deflickering == nullptr) {
            _deflickering = new (std::nothrow) VPMDeflickering();
            if (_deflickering == nullptr) {
                Trace::Add(__FILE__, __LINE__, "CheckIsValid", kTraceModule, kTraceError, _id,
                           "failed to create member at LINE(%d)!!!", __LINE__);
                return -2;
            }
        }
        return 0;
    }
    delete _deflickering;
    _deflickering = nullptr;
    return 0;
}

int32_t VideoProcessingModuleImpl::ToggleDenoising(uint32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "modify denoising params, bEnable=%d", static_cast<int>(enable));
    if (enable != 0) {
        if (_denoising == nullptr) {
            _denoising = new (std::nothrow) VPMDenoising();
            if (_denoising == nullptr) {
                Trace::Add(__FILE__, __LINE__, "CheckIsValid", kTraceModule, kTraceError, _id,
                           "failed to create member at LINE(%d)!!!", __LINE__);
                return -2;
            }
        }
        // Runs on every enable, also for a denoiser that already existed, whereas a repeated
        // enable of deflickering changes nothing.
        _denoising->Init();
        return 0;
    }
    delete _denoising;
    _denoising = nullptr;
    return 0;
}

// Reads only the fields whose mask bit is set, so a caller can change one setting and leave the
// rest of the struct unfilled. A mask of 0x30 has bits 4 and 5 and therefore switches deflickering
// and denoising. Colour enhancement and background mode are only traced here.
int32_t VideoProcessingModuleImpl::SetProcessParams(const VPMProcessParams &params)
{
    CriticalSectionScope lock(_mutex);
    if ((params.mask & kVpmColorEnhancementBit) != 0) {
        Trace::Add(__FILE__, __LINE__, "ToggleColorEnhancement", kTraceModule, kTraceInfo, _id,
                   "modify color enhancement params, bEnable=%d", static_cast<int>(params.colorEnhancement));
    }
    // The codes are combined with OR so that a failure in one toggle does not keep the other from
    // being applied. The -2 of either one reaches the caller as -3.
    int32_t result = 0;
    if ((params.mask & kVpmDeflickeringBit) != 0) {
        result |= ToggleDeflickering(params.deflickering);
    }
    if ((params.mask & kVpmDenoisingBit) != 0) {
        result |= ToggleDenoising(params.denoising);
    }
    if ((params.mask & kVpmBackgroundBit) != 0) {
        TraceReport("LOG_BACK_GROUND", "mode = %d", static_cast<int>(params.backgroundMode));
    }
    return result != 0 ? -3 : 0;
}

int32_t VideoProcessingModuleImpl::ColorEnhancement(VideoFrame &frame)
{
    CriticalSectionScope lock(_mutex);
    return VideoProcessingModule::ColorEnhancement(frame.Buffer(), frame.Width(), frame.Height());
}

// The lock is held for the whole filter run, so a SetProcessParams call on another thread cannot
// delete the filter in mid-frame. A result of -2 from the check means the filter is off; otherwise
// the filter's own result is returned.
int32_t VideoProcessingModuleImpl::Deflickering(VideoFrame &frame, FrameStats &stats)
{
    CriticalSectionScope lock(_mutex);
    if (_deflickering == nullptr) {
        return -2;
    }
    return _deflickering->ProcessFrame(frame.Buffer(), frame.Width(), frame.Height(), frame.TimeStamp(), stats);
}

int32_t VideoProcessingModuleImpl::Denoising(VideoFrame &frame)
{
    CriticalSectionScope lock(_mutex);
    if (_denoising == nullptr) {
        return -2;
    }
    return _denoising->ProcessFrame(frame);
}

// Creates the wrapper on the first enabled call, reuses it afterwards and deletes it when enable
// is 0. No module lock is taken, so calls must not overlap each other or the destructor.
int32_t VideoProcessingModuleImpl::FaceBeauty(PixelBufferFrame &frame, int32_t enable)
{
    if (enable == 0) {
        delete _faceBeauty;
        _faceBeauty = nullptr;
        return 0;
    }
    if (_faceBeauty != nullptr) {
        _faceBeauty->Process(frame);
        return 0;
    }
    _faceBeauty = MetalFaceBeautyWrapper::Create();
    if (_faceBeauty == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "failed to create facebeauty process instance!");
        return -2;
    }
    if (_faceBeauty->InitFaceBeauty() != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "failed to init facebeauty process instance!");
        // A wrapper that failed to initialize is not kept. Otherwise the next call would find it
        // present and process frames with it; this way the next call tries again from the start.
        delete _faceBeauty;
        _faceBeauty = nullptr;
        return -2;
    }
    // The frame that caused the creation is processed too, so it does not go on untreated.
    _faceBeauty->Process(frame);
    return 0;
}

void VideoProcessingModuleImpl::EnableTemporalDecimation(int32_t enable)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->EnableTemporalDecimation(enable);
    }
}

int32_t VideoProcessingModuleImpl::SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->SetTargetResolution(width, height, frameRate) : -2;
}

void VideoProcessingModuleImpl::SetEnable16BitCrop(int32_t enable)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->SetEnable16BitCrop(enable);
    }
}

void VideoProcessingModuleImpl::SetTargetCodecType(int32_t codecType)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->SetTargetCodecType(codecType);
    }
}

int32_t VideoProcessingModuleImpl::SetMaxFrameRate(uint32_t maxFrameRate)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->SetMaxFrameRate(maxFrameRate) : -2;
}

// The fallback of 30 equals the target rate that the decimator's Reset sets.
uint32_t VideoProcessingModuleImpl::GetDecimatedFrameRate()
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->GetDecimatedFrameRate() : 30;
}

uint32_t VideoProcessingModuleImpl::GetIncomingFrameRate()
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->GetIncomingFrameRate() : 0;
}

uint32_t VideoProcessingModuleImpl::GetTargetFrameRate()
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->GetTargetFrameRate() : 30;
}

void VideoProcessingModuleImpl::SetImageScaleType(int32_t mode)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->SetImageScaleType(mode);
    }
}

int32_t VideoProcessingModuleImpl::PreprocessFrame(VideoFrame *inFrame, VideoFrame **outFrame, int32_t resizeMode)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->PreprocessFrame(inFrame, outFrame, resizeMode) : -2;
}

int32_t VideoProcessingModuleImpl::PreprocessPixelBufferFrame(PixelBufferFrame *inFrame, PixelBufferFrame *outFrame)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->PreprocessPixelBufferFrame(inFrame, outFrame) : -2;
}

// The lock covers only fetching the pointer, not later reads through it. Callers must also expect
// null.
ContentMetrics *VideoProcessingModuleImpl::GetContentMetrics()
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->GetContentMetrics() : nullptr;
}

int32_t VideoProcessingModuleImpl::PreprocessTextureFrame(const VideoTextureFrame *inFrame,
                                                          VideoTextureFrame *outFrame)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->PreprocessTextureFrame(inFrame, outFrame) : -2;
}

void VideoProcessingModuleImpl::SetUpResampleCallback(ViEUpResample *callback)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->SetUpResampleCallback(callback);
    }
}

// Returns -2 when there is no preprocessor to take the callback, while SetUpResampleCallback drops
// its callback without telling the caller.
int32_t VideoProcessingModuleImpl::RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback)
{
    CriticalSectionScope lock(_mutex);
    return _preprocessor != nullptr ? _preprocessor->RegisterControlVideoSourceCB(callback) : -2;
}

void VideoProcessingModuleImpl::EnableMirrorLeftRight(int32_t enable)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->EnableMirrorLeftRight(enable);
    }
}

void VideoProcessingModuleImpl::SetResampleFlag(int32_t flag)
{
    CriticalSectionScope lock(_mutex);
    if (_preprocessor != nullptr) {
        _preprocessor->SetResampleFlag(flag);
    }
}

}  // namespace vme_engine
