// Between the coding module's send side and the codec wrappers.
#include "video_engine/coding/generic_encoder.h"

#include <vector>

#include "support/securec.h"
#include "video_engine/coding/media_optimization.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {
namespace {

// Written by configuration calls on any thread, read by every encode call.
std::atomic<uint32_t> g_frameIntervalThresholdMs{0};

// The id goes into the upper 16 bits of the trace id, so 3 becomes 196608. Shifting as unsigned
// keeps a negative id away from a signed left shift, and an id wider than 16 bits loses its upper
// part.
int32_t TraceId(int32_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

}  // namespace

uint32_t VCMEncodedResolutionClass(uint32_t encodedWidth, uint32_t encodedHeight)
{
    // The limits differ in kind: width is exclusive and height inclusive, so 360x480 passes on to
    // the next test while 360x481 gives 0. This test also comes first, so a 144 wide picture of
    // height 500 gets 0, not 2.
    if (encodedWidth > 360 || encodedHeight >= 481) {
        return 0;
    }
    return encodedWidth == 144 ? 2 : 1;
}

VCMEncodedFrameCallback::VCMEncodedFrameCallback(int32_t id) : _id(id) {}

// Walks the NAL table with a running byte offset, because the table holds lengths and no
// positions. A picture without an SEI unit returns 0 unchanged. After a cut the table no longer
// matches the buffer, so the loop must end there.
int32_t VCMEncodedFrameCallback::RemoveFirstSei(EncodedImage &image)
{
    const H264NalTable *table = nullptr;
    if (_nalSplitter.Parse(image._buffer, image._length, &table) != 0) {
        return -1;
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < table->nalCount; ++i) {
        const H264NalInfo &nal = table->nal[i];
        const uint32_t unitBytes = nal.startCodeLength + nal.payloadLength;
        if (nal.type != 6) {
            offset += unitBytes;
            continue;
        }
        // The tail behind the SEI unit moves up over it; an IDR slice right
        // behind it with a 3-byte start code gets a fourth zero byte.
        const bool widen = i + 1 < table->nalCount && table->nal[i + 1].type == 5 &&
                           table->nal[i + 1].startCodeLength == 3;
        // Traced with SPS 4+10, PPS 4+4, SEI 4+20 and IDR 3+100 bytes, 149 in all: offset is 22,
        // tailStart 46 and tailBytes 103. Widening adds one byte, so 104 bytes land at 22 and the
        // new length is 126.
        const uint32_t tailStart = offset + unitBytes;
        const uint32_t tailBytes = image._length - tailStart;
        const uint32_t extra = widen ? 1 : 0;
        // The copy through a second buffer is needed because source and target ranges can overlap,
        // which memcpy_s does not allow. The vector is zero-filled, so when extra is 1 its first
        // byte is already the added start-code zero.
        std::vector<uint8_t> tail(tailBytes + extra, 0);
        if (tailBytes > 0 &&
            memcpy_s(tail.data() + extra, tailBytes, image._buffer + tailStart, tailBytes) != 0) {
            return -1;
        }
        // The widened tail still fits in the old length: an SEI unit takes at least four bytes,
        // three of start code and one of payload, and only one byte is added. An SEI unit at the
        // very end leaves an empty tail, and the picture is just cut at offset.
        if (!tail.empty() && memcpy_s(image._buffer + offset, image._length - offset, tail.data(), tail.size()) != 0) {
            return -1;
        }
        image._length = offset + static_cast<uint32_t>(tail.size());
        break;
    }
    return 0;
}

// Passes one encoded picture on: check the channel, strip the SEI unit, send, then update the
// media optimisation. The order matters, since both the channel and the optimisation must see the
// length left after stripping. Negative results of SendData are handed back as they are.
int32_t VCMEncodedFrameCallback::Encoded(EncodedImage &image, const void *codecSpecificInfo,
                                         const void *fragmentation)
{
    (void)codecSpecificInfo;
    (void)fragmentation;
    const FrameType frameType = VideoFrameTypeToFrameType(image._frameType);
    if (_sendCallback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "VCM_UNINITIALIZED");
        return VCM_UNINITIALIZED;
    }
    const uint32_t resolutionClass = VCMEncodedResolutionClass(image._encodedWidth, image._encodedHeight);
    // The decision rests on the codec type carried by the picture, not on the one stored through
    // SetCodecType. A picture that cannot be split is not sent at all.
    if (image._codecType == static_cast<uint32_t>(kVideoCodecH264Hard) && RemoveFirstSei(image) != 0) {
        return VCM_ERROR;
    }
    int32_t dropNext = 0;
    const int32_t result = _sendCallback->SendData(
        frameType, _payloadType, image._timeStamp, image._encoderFlag, image._isMarkLtr, image._useLtrf,
        image._buffer, image._rotation, image._extFlag1, image._sendFlag, image._length, resolutionClass, nullptr,
        &dropNext, image._size, image._encodedWidth, image._encodedHeight);
    // A failed send returns before the byte count and the media optimisation are touched, so
    // neither counts a picture that did not go out.
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "SendData failed. Error: %d", result);
        return result;
    }
    // The channel can ask through dropNext for the next frame to be skipped. The request is only
    // passed to the media optimisation; the current picture has already been sent and is still
    // counted below.
    if (dropNext != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "bNeedDropFrame = %d", dropNext);
        if (_mediaOpt != nullptr) {
            _mediaOpt->SetDropNextFrame(true);
        }
    }
    _lastEncodedLength = image._length;
    if (_mediaOpt != nullptr) {
        _mediaOpt->OnEncodedFrame(image._length, frameType, image._markerFlag != 0 ? 7 : 6);
    }
    // Only an encoder with an internal source gets the drop decision as a return value, 1 for drop
    // and 0 for go on. Callers must therefore not treat every non-zero result as an error.
    if (_internalSource != 0 && _mediaOpt != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "Signal to encoder to drop next frame");
        return _mediaOpt->LeakAndCheckDrop() ? 1 : 0;
    }
    return VCM_OK;
}

int32_t VCMEncodedFrameCallback::FrameEncodedNotify(uint32_t value)
{
    return _sendCallback != nullptr ? _sendCallback->FrameEncodedNotify(value) : VCM_UNINITIALIZED;
}

int32_t VCMEncodedFrameCallback::EncodeFinishedNotify()
{
    return _sendCallback != nullptr ? _sendCallback->EncodeFinishedNotify() : VCM_UNINITIALIZED;
}

VCMGenericEncoder::VCMGenericEncoder(VideoEncoder *encoder, int32_t id, uint32_t internalSource)
    : _id(id), _encoder(encoder), _internalSource(internalSource)
{
}

uint32_t VCMGenericEncoder::FrameIntervalThresholdMs()
{
    return g_frameIntervalThresholdMs.load();
}

// Stores the settings and restarts the counters before looking at the encoder, so this state
// changes even when VCM_ERROR comes back for a null encoder. The frame gap count, the encode times
// and the key-frame total carry on across calls.
int32_t VCMGenericEncoder::InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                                      uint32_t spare)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    _bitRate = settings.startBitrate;
    _frameRate = settings.maxFramerate;
    _codecType = settings.codecType;
    _framesSinceInit = 0;
    _framesSinceReset = 0;
    _keyFramesSinceReset = 0;
    // The codec type reaches the callback here if one is already registered, and through
    // RegisterEncodeCallback otherwise, so either call may come first.
    if (_encodedFrameCallback != nullptr) {
        _encodedFrameCallback->SetCodecType(static_cast<uint32_t>(_codecType));
    }
    const uint32_t seconds = settings.keyInterval;
    const uint32_t ms = seconds * 1000u;  // wraps as the 32-bit product does
    // Five seconds give 5000 ms. The comparison replaces a product that wrapped below its input:
    // 4294968 seconds would wrap to 704, so 4294968 is taken instead. An interval of 0 stays 0,
    // which makes the test in BeginEncode hold for every frame as long as the clock does not run
    // backwards.
    uint32_t interval = ms > seconds ? ms : seconds;
    if (interval > kNoPeriodicKeyFrame) {
        interval = kNoPeriodicKeyFrame;
    }
    _keyFrameIntervalMs = interval;
    // The key-frame interval starts counting at initialisation, while the zero call time makes
    // BeginEncode skip the gap test once, so the pause around a new setup is not counted as a
    // frame gap.
    _lastKeyFrameMs = VcmNowMs();
    _lastEncodeCallMs = 0;
    _rateLimits[0] = settings.maxBitrate;
    _rateLimits[1] = settings.minBitrate;
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    return _encoder->InitEncode(settings, numberOfCores, maxPayloadSize, spare);
}

// Must be paired with EndEncode, which needs the returned start time. It can raise a requested
// delta frame to a key frame but never lowers a key request.
int64_t VCMGenericEncoder::BeginEncode(FrameType &frameType, VideoFrameType &videoType)
{
    const int64_t now = VcmNowMs();
    if (_lastEncodeCallMs == 0) {
        _lastEncodeCallMs = now;
    } else {
        // The gap is measured between the starts of two calls and must exceed the threshold; an
        // equal gap does not count. With the initial threshold of 0, two calls one millisecond
        // apart already count.
        if (now - _lastEncodeCallMs > static_cast<int64_t>(g_frameIntervalThresholdMs.load())) {
            ++_frameGapCount;
        }
        _lastEncodeCallMs = now;
    }
    // With an interval of 2000 and the last key frame at 10000, a call at 12000 is forced to a key
    // frame. The time of the last key frame is not moved here but in EndEncode.
    if (now - _lastKeyFrameMs >= static_cast<int64_t>(_keyFrameIntervalMs)) {
        frameType = kVideoFrameKey;
    }
    videoType = FrameTypeToVideoFrameType(frameType);
    return now;
}

// Runs after the encoder call whatever its result, so failed calls and calls without an encoder
// also enter the times and frame counts.
void VCMGenericEncoder::EndEncode(int64_t startMs, VideoFrameType videoType)
{
    const uint32_t duration = static_cast<uint32_t>(VcmNowMs() - startMs);
    ++_encodeCalls;
    _lastEncodeMs = duration;
    _totalEncodeMs += duration;
    if (duration > _maxEncodeMs) {
        _maxEncodeMs = duration;
    }
    // The minimum starts at 100000 in the class, so the first shorter call replaces it.
    if (duration < _minEncodeMs) {
        _minEncodeMs = duration;
    }
    // The call count was raised above, so the divisor is not zero until the counter wraps. The
    // division drops the fraction: calls of 10 and 15 ms give an average of 12.
    _avgEncodeMs = _totalEncodeMs / _encodeCalls;
    ++_framesSinceInit;
    ++_framesSinceReset;
    if (videoType == kKeyFrame) {
        // Using the start time makes the interval run from start to start, so a slow encode does
        // not push the next forced key frame back.
        _lastKeyFrameMs = startMs;
        ++_keyFramesTotal;
        ++_keyFramesSinceReset;
    }
}

int32_t VCMGenericEncoder::Encode(const VideoFrame &frame, const void *codecSpecificInfo, FrameType &frameType,
                                  uint32_t skip)
{
    RawImage image;
    image._buffer = frame.Buffer();
    image._length = frame.Length();
    image._size = frame.Size();
    image._width = frame.Width();
    image._height = frame.Height();
    image._timeStamp = frame.TimeStamp();
    image._rotation = frame.orientation;
    image._extFlag1 = frame.sideValue1;
    image._extFlag2 = frame.sideValue2;
    image._extValue = static_cast<uint32_t>(frame.rotationOrFlag);
    // A target size of 0 means no scaling is asked for, and each dimension falls back on its own
    // to the frame's size.
    image._encodeWidth = frame.targetWidth != 0 ? frame.targetWidth : frame.Width();
    image._encodeHeight = frame.targetHeight != 0 ? frame.targetHeight : frame.Height();
    image._encodeTimeMs = VcmNowMs();
    VideoFrameType videoType = kDeltaFrame;
    const int64_t start = BeginEncode(frameType, videoType);
    // A capture time of 0 means none was given, and the last measured delay then stays. Otherwise
    // the delay is taken first, and the image carries the start of this call as its capture time.
    if (frame.captureTimeMs != 0) {
        _captureToEncodeMs = static_cast<uint32_t>(start - frame.captureTimeMs);
        image._captureTimeMs = start;
    }
    const int32_t result =
        _encoder != nullptr ? _encoder->Encode(image, codecSpecificInfo, videoType, skip) : VCM_ERROR;
    EndEncode(start, videoType);
    return result;
}

int32_t VCMGenericEncoder::EncodePixelBuffer(PixelBufferFrame &frame, const void *codecSpecificInfo,
                                             FrameType &frameType, uint32_t skip)
{
    VideoFrameType videoType = kDeltaFrame;
    const int64_t start = BeginEncode(frameType, videoType);
    if (frame.captureTime != 0) {
        _captureToEncodeMs = static_cast<uint32_t>(start - frame.captureTime);
        // The caller's frame is changed here, so the delay must be computed before this line; a
        // second pass of the same frame would measure from this start time.
        frame.captureTime = start;
    }
    const int32_t result =
        _encoder != nullptr ? _encoder->EncodePixelBuffer(frame, codecSpecificInfo, videoType, skip) : VCM_ERROR;
    EndEncode(start, videoType);
    return result;
}

int32_t VCMGenericEncoder::EncodeTexture(const TextureFrame &frame, const void *codecSpecificInfo,
                                         FrameType &frameType, uint32_t skip)
{
    VideoFrameType videoType = kDeltaFrame;
    const int64_t start = BeginEncode(frameType, videoType);
    const int32_t result =
        _encoder != nullptr ? _encoder->EncodeTexture(frame, codecSpecificInfo, videoType, skip) : VCM_ERROR;
    EndEncode(start, videoType);
    return result;
}

int32_t VCMGenericEncoder::EncodeCoded(const CodedFrame &frame, const void *codecSpecificInfo, FrameType &frameType)
{
    VideoFrameType videoType = kDeltaFrame;
    const int64_t start = BeginEncode(frameType, videoType);
    const int32_t result =
        _encoder != nullptr ? _encoder->EncodeCoded(frame, codecSpecificInfo, videoType) : VCM_ERROR;
    EndEncode(start, videoType);
    // A key request is used up by this call: the caller's frameType returns to delta, so reusing
    // the variable does not ask for another key frame. The other frame paths leave the type as
    // BeginEncode set it.
    if (videoType == kKeyFrame) {
        frameType = kVideoFrameDelta;
    }
    return result;
}

// Sends an empty image straight to the encoder. It bypasses BeginEncode and EndEncode, so neither
// the counters nor the key-frame interval notice the request.
int32_t VCMGenericEncoder::RequestFrame(FrameType frameType)
{
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    RawImage empty;
    VideoFrameType videoType = FrameTypeToVideoFrameType(frameType);
    return _encoder->Encode(empty, nullptr, videoType, 0);
}

// Forgets the callback and the rates, so both must be set again before further use. The encoder
// pointer is kept and not deleted, as this class does not own it; the codec type and key-frame
// interval also stay.
int32_t VCMGenericEncoder::Release()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    _framesSinceInit = 0;
    _framesSinceReset = 0;
    _keyFramesSinceReset = 0;
    _encodedFrameCallback = nullptr;
    _bitRate = 0;
    _frameRate = 0;
    return _encoder != nullptr ? _encoder->Release() : VCM_ERROR;
}

int32_t VCMGenericEncoder::Reset()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    _framesSinceInit = 0;
    _framesSinceReset = 0;
    _keyFramesSinceReset = 0;
    _encodedFrameCallback = nullptr;
    _bitRate = 0;
    _frameRate = 0;
    // The local state is cleared even when there is no encoder and VCM_ERROR is returned.
    return _encoder != nullptr ? _encoder->Reset() : VCM_ERROR;
}

int32_t VCMGenericEncoder::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "newBitRate: %d frameRate: %d", static_cast<int>(bitrateKbit),
              static_cast<int>(frameRate));
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    const int32_t result = _encoder->SetRates(bitrateKbit, frameRate);
    // Only negative results are failures; they leave the stored rates at their last accepted
    // values. Positive results are turned into VCM_OK.
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "SetRates failed. error: %d", result);
        return result;
    }
    _bitRate = bitrateKbit;
    _frameRate = frameRate;
    // Kept apart from _bitRate because Release and Reset clear that one; GetStatistics reports
    // this value, which stays 0 until a first successful call.
    _lastSetRate = bitrateKbit;
    return VCM_OK;
}

// A null callback is allowed and is forwarded to the encoder as well. The callback is stored even
// when the encoder is null, although VCM_ERROR is returned then.
int32_t VCMGenericEncoder::RegisterEncodeCallback(VCMEncodedFrameCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    _encodedFrameCallback = callback;
    if (callback != nullptr) {
        callback->SetCodecType(static_cast<uint32_t>(_codecType));
        callback->SetInternalSource(_internalSource);
    }
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    return _encoder->RegisterEncodeCompleteCallback(callback);
}

// The array must hold two values. The first takes effect for the whole process even without an
// encoder; the second is forwarded for the listed codecs only, and the result is VCM_OK either
// way.
int32_t VCMGenericEncoder::SetChrParams(const uint32_t params[2])
{
    g_frameIntervalThresholdMs.store(params[0]);
    if (_encoder != nullptr && (_codecType == kVideoCodecH264 || _codecType == kVideoCodecH265Scc ||
                                _codecType == kVideoCodecH265Hard || _codecType == kVideoCodecH265Auto)) {
        _encoder->SetEncodeTimeThreshold(&params[1]);
    }
    return VCM_OK;
}

// Concerns the encoder alone: the interval that BeginEncode checks comes from InitEncode and is
// not changed here.
int32_t VCMGenericEncoder::SetKeyFramePeriod(uint32_t period)
{
    return _encoder != nullptr ? _encoder->SetKeyFramePeriod(period) : VCM_OK;
}

int32_t VCMGenericEncoder::SetCodecQuality(uint32_t quality)
{
    return _encoder != nullptr ? _encoder->SetCodecQuality(quality) : VCM_OK;
}

int32_t VCMGenericEncoder::GetResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                               uint32_t &outHeight)
{
    // With zero steps the outputs still get the input size along with the error. With a null
    // encoder they are not written, so callers must check the result before using them.
    if (times == 0) {
        outWidth = width;
        outHeight = height;
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "#fec# resize time is zero!!!!");
        return VCM_ERROR;
    }
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    return _encoder->GetResizeResolution(width, height, times, outWidth, outHeight);
}

// Without an encoder both outputs keep what the caller put in, so they should be initialised
// first. The same holds for markInterval in SetLtrfInfo.
void VCMGenericEncoder::GetFrameCost(uint64_t &first, uint64_t &second)
{
    if (_encoder != nullptr) {
        _encoder->GetFrameCost(first, second);
    }
}

int32_t VCMGenericEncoder::SetComplexityControlQP(uint32_t value)
{
    return _encoder != nullptr ? _encoder->SetComplexityControlQP(value) : VCM_ERROR;
}

void VCMGenericEncoder::SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf,
                                    uint16_t &markInterval)
{
    if (_encoder != nullptr) {
        _encoder->SetLtrfInfo(markedTimeStamp, rttMs, useLtrf, markInterval);
    }
}

void VCMGenericEncoder::RegisterControlVideoSourceCB(void *callback)
{
    if (_encoder != nullptr) {
        _encoder->RegisterControlVideoSourceCB(callback, 0, 0, 0, 0, 0, 0);
    }
}

void VCMGenericEncoder::DeRegisterControlVideoSourceCB()
{
    if (_encoder != nullptr) {
        _encoder->DeRegisterControlVideoSourceCB();
    }
}

int32_t VCMGenericEncoder::IsVideoScene()
{
    return _encoder != nullptr ? _encoder->IsVideoScene() : 1;
}

int32_t VCMGenericEncoder::GetStatistics(VideoEncoderStatistics &statistics)
{
    // For these two H.264 types the encoder fills in the statistics itself; for other codecs they
    // come from the counters kept here, with the encode times reported as 0.
    if (_codecType != kVideoCodecH264 && _codecType != kVideoCodecH264Hard) {
        statistics.currentBitrate = _lastSetRate;
        statistics.maxBitrate = _rateLimits[0];
        statistics.framesEncoded = _framesSinceReset;
        statistics.maxEncodeMs = 0;
        statistics.minEncodeMs = 0;
        statistics.avgEncodeMs = 0;
        statistics.windowAvgEncodeMs = 0;
        statistics.keyFrames = _keyFramesTotal;
    } else if (_encoder != nullptr) {
        _encoder->GetStatistics(statistics);
    }
    // Written last for both branches, so these two values replace whatever the encoder stored in
    // the same fields.
    statistics.frameGaps = _frameGapCount;
    statistics.captureToEncodeMs = _captureToEncodeMs;
    return VCM_OK;
}

}  // namespace vme_engine
