// State and operations the software H.264 and H.265 decoder wrappers share.
#include "video_engine/coding/codecs/software_decoder_base.h"

#include <new>

#include "video_engine/coding/codecs/codec_wrapper_support.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {
// Keeps the state a software decoder needs around each codec call. FinishInit stores the settings
// and opens the gate that BeginDecode checks. For each frame, BeginDecode settles rotation and
// damage, FillPicture copies them into the picture's record, and EndDecode moves the damage to the
// last state and clears it, so the three depend on that order. Reset runs InitDecode again from
// the stored settings.
constexpr uint16_t kNoRotation = 0xFFFF;
}  // namespace

SoftwareDecoderBase::SoftwareDecoderBase(const char *className, const char *codecName,
                                         uint32_t (*destroy)(void *handle))
    : _className(className), _codecName(codecName), _destroyCodec(destroy)
{
}

// The handle is cleared only when the destroy function returns 0. After a refusal the call can be
// repeated, and after a success a second call returns 0 at once.
uint32_t SoftwareDecoderBase::DeleteCodec()
{
    if (_decoderHandle == nullptr) {
        return 0;
    }
    const uint32_t result = _destroyCodec(_decoderHandle);
    if (result == 0) {
        _decoderHandle = nullptr;
    }
    return result;
}

void SoftwareDecoderBase::TraceVersionText(const char *codecVersion, const char *releaseTime,
                                           uint32_t compileVersion)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d", codecVersion,
              releaseTime, static_cast<int>(compileVersion));
}

SoftwareDecoderBase::~SoftwareDecoderBase()
{
    // Release sets both pointers to null, so a wrapper released before its destruction does not
    // free them twice.
    AlignedFree(_decodedImage._buffer);
    delete _codecSettings;
}

int32_t SoftwareDecoderBase::FinishInit(const VideoCodec &settings, int32_t numberOfCores, const char *createdText)
{
    _codecSettings = new (std::nothrow) VideoCodec(settings);
    if (_codecSettings == nullptr) {
        return VCM_MEMORY;
    }
    _numberOfCores = numberOfCores;
    _inited = true;
    _damageState = 0;
    _lastDamageState = 0;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "%s", createdText);
    return VCM_OK;
}

int32_t SoftwareDecoderBase::BeginDecode(const EncodedImage &image, int64_t renderTimeMs, uint16_t &rotation)
{
    if (!_inited) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_inited == 0 in %s::Decode!!", _className);
        return VCM_UNINITIALIZED;
    }
    if (image._buffer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "inputImage._buffer == NULL in %s::Decode!!", _className);
        return VCM_PARAMETER_ERROR;
    }
    if (_decodeCompleteCallback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_decodeCompleteCallback == NULL in %s::Decode!!", _className);
        return VCM_UNINITIALIZED;
    }
    if (image._length == 0) {
        // A render time of 1 only silences the trace; the empty image is still refused.
        if (renderTimeMs != 1) {
            VME_TRACE(kTraceModule, kTraceError, -1, "inputImage._length <= 0 in %s::Decode!timeStamp:0x%x",
                      _className, image._timeStamp);
        }
        return VCM_PARAMETER_ERROR;
    }
    if (image._completeFrame == 0) {
        VME_TRACE(kTraceModule, kTraceWarning, -1,
                  "inputImage._completeFrame == false!!_buffer:%p, _length:%d, timeStamp:0x%x",
                  static_cast<void *>(image._buffer), static_cast<int>(image._length), image._timeStamp);
        // An incomplete frame is still decoded. The 2 travels with the picture through
        // FillPicture.
        _damageState = 2;
    }
    rotation = image._rotation;
    // 0xFFFF means that the image states no rotation, so the last stated one holds: 90 followed by
    // 0xFFFF gives 90 again.
    if (rotation == kNoRotation) {
        rotation = _lastRotation;
    } else {
        _lastRotation = rotation;
    }
    // Damage lasts until a key frame. If an incomplete frame ends with 2, the next complete delta
    // frame starts at 0 but is raised to 2 here, while a complete key frame stays at 0.
    if (image._frameType != kKeyFrame && _lastDamageState > 1) {
        _damageState = _lastDamageState;
    }
    return VCM_OK;
}

void SoftwareDecoderBase::FillPicture(const EncodedImage &image, uint32_t width, uint32_t height, uint16_t rotation,
                                      DecoderOutputInfo &info)
{
    _decodedImage._timeStamp = image._timeStamp;
    _decodedImage._damageState = _damageState;
    _decodedImage._width = width;
    _decodedImage._height = height;
    // I420 takes 12 bits a pixel: 1280x720 gives 1382400 bytes.
    _decodedImage._length = width * height * 3 / 2;
    _decodedImage._rotation = rotation;
    // The picture's record keeps the decoded size; only the display size is swapped.
    const bool swap = RotationSwapsSize(rotation);
    info.displayWidth = swap ? height : width;
    info.displayHeight = swap ? width : height;
    info.pictureBytes = _decodedImage._length;
}

void SoftwareDecoderBase::EndDecode()
{
    _lastDamageState = _damageState;
    _damageState = 0;
}

int32_t SoftwareDecoderBase::RegisterDecodeCompleteCallback(DecodedImageCallback *callback)
{
    _decodeCompleteCallback = callback;
    return VCM_OK;
}

int32_t SoftwareDecoderBase::Release()
{
    AlignedFree(_decodedImage._buffer);
    _decodedImage._buffer = nullptr;
    _decodedImage._size = 0;
    _decodedImage._length = 0;
    const uint32_t deleted = DeleteCodec();
    // A refused delete returns with _inited and the settings kept, so Release can be called again.
    // The picture is already freed and its pointer null by then.
    if (deleted != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "%s_Delete Failed! Return Code:0x%x", _codecName, deleted);
        return VCM_MEMORY;
    }
    delete _codecSettings;
    _codecSettings = nullptr;
    _inited = false;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "Release decoder Successful!");
    return VCM_OK;
}

int32_t SoftwareDecoderBase::Reset()
{
    if (!_inited || _codecSettings == nullptr) {
        return VCM_UNINITIALIZED;
    }
    _damageState = 0;
    _lastDamageState = 0;
    // The local copy stays valid even if InitDecode frees or replaces _codecSettings on its way.
    const VideoCodec settings = *_codecSettings;
    return InitDecode(settings, _numberOfCores);
}

int32_t SoftwareDecoderBase::GetStatistics(DecoderStatistics &statistics)
{
    statistics.maxDecodeMs = _stats.maxAvgMs;
    statistics.minDecodeMs = _stats.minAvgMs;
    statistics.avgDecodeMs = _stats.avgMs;
    statistics.windowAvgDecodeMs = _stats.windowAvgMs;
    statistics.framesDecoded = _stats.slowCount;
    return VCM_OK;
}

int32_t SoftwareDecoderBase::SetDecodeTimeThreshold(const uint32_t *threshold)
{
    if (threshold != nullptr) {
        _slowThresholdMs = *threshold;
    }
    return VCM_OK;
}

RawImage *SoftwareDecoderBase::GetDecodedImage()
{
    return &_decodedImage;
}

}  // namespace vme_engine
