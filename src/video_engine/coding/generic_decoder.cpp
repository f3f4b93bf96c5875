// Between the coding module's receive side and the decoder wrappers.
#include "video_engine/coding/generic_decoder.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#include "support/securec.h"
#include "video_engine/coding/codecs/h264/h264_parse.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/coding/vcm_timing.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Passes encoded frames to a decoder wrapper and brings its pictures back to the receiver. Decode
// turns away frames whose references are missing, notes start and render time in a slot, and maps
// the timestamp to that slot in the callback object before it calls the wrapper. Decoded and
// DecodedPixelBuffer pop the slot, stop the decode timer and deliver the picture; a frame the
// wrapper fails on is popped by Decode. Where both callback locks are needed, _critSect is taken
// before _stopCritSect, and that order must be kept to avoid deadlock.
constexpr int64_t kLogIntervalMs = 1000;
// A picture with either side equal to this is left out of freeze timing: 96x160 is skipped,
// 160x120 is counted.
constexpr uint32_t kNoFreezeSize = 96;

int32_t TraceId(int32_t id)
{
    // The shift goes through unsigned, because shifting a negative int left is undefined before
    // C++20. Id 3 becomes 0x30000, with the low 16 bits zero.
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

bool IsH264DecodingType(VideoCodecType type)
{
    // The range test relies on the order of the enum: a type inserted between its two ends would
    // count as H.264 too.
    return (type >= kVideoCodecH264Dec && type <= kVideoCodecH264HardDec3) || type == kVideoCodecSvcDec;
}

// Takes a 3-byte or a 4-byte start code and sets headerAt to the NAL header behind it. The strict
// bounds demand that this header byte exists: 00 00 01 at position 0 needs a length of at least 4.
// On false, headerAt is left unset.
bool StartsWithStartCode(const uint8_t *data, uint32_t length, uint32_t position, uint32_t *headerAt)
{
    if (position + 3 < length && data[position] == 0 && data[position + 1] == 0 && data[position + 2] == 1) {
        *headerAt = position + 3;
        return true;
    }
    if (position + 4 < length && data[position] == 0 && data[position + 1] == 0 && data[position + 2] == 0 &&
        data[position + 3] == 1) {
        *headerAt = position + 4;
        return true;
    }
    return false;
}

}  // namespace

// One entry of the ring stays unused, because equal indexes mean empty. A map of capacity 4
// therefore holds three timestamps.
VCMTimestampMap::VCMTimestampMap(uint32_t capacity) : ring_(new Entry[capacity]()), capacity_(capacity) {}

VCMTimestampMap::~VCMTimestampMap()
{
    delete[] ring_;
}

int32_t VCMTimestampMap::Add(uint32_t timestamp, void *data)
{
    ring_[nextAdd_] = {timestamp, data};
    nextAdd_ = (nextAdd_ + 1) % capacity_;
    // The new entry is stored even when the ring is full; the oldest one is given up for it and -1
    // reports that. With capacity 4, a fourth Add without any Pop drops the first timestamp and
    // keeps the other three.
    if (nextAdd_ == nextPop_) {
        nextPop_ = (nextPop_ + 1) % capacity_;
        return -1;
    }
    return 0;
}

// Expects timestamps to have been added in rising order. Older entries are discarded on the way to
// the wanted one, and a newer one ends the search and stays. With 10, 20 and 30 in the map,
// Pop(20) drops 10 and returns the data of 20; a later Pop(10) meets 30 first and returns null.
void *VCMTimestampMap::Pop(uint32_t timestamp)
{
    while (nextPop_ != nextAdd_) {
        Entry &entry = ring_[nextPop_];
        if (entry.timestamp > timestamp) {
            return nullptr;
        }
        nextPop_ = (nextPop_ + 1) % capacity_;
        if (entry.timestamp == timestamp) {
            void *data = entry.data;
            entry.data = nullptr;
            return data;
        }
    }
    return nullptr;
}

void VCMTimestampMap::Reset()
{
    // Equal indexes alone make the map empty; the old entries are left in place and overwritten by
    // later Adds.
    nextAdd_ = 0;
    nextPop_ = 0;
}

VCMDecodedFrameCallback::VCMDecodedFrameCallback(VCMTiming *timing, int32_t id,
                                                 AsyncDecodedDataInfoCallback *asyncInfo)
    : _critSect(CriticalSectionWrapper::CreateCriticalSection()),
      _asyncInfoCallback(asyncInfo),
      _timing(timing),
      _timestampMap(kDecoderFrameInfoSlots),
      _id(id),
      _stopCritSect(CriticalSectionWrapper::CreateCriticalSection())
{
}

VCMDecodedFrameCallback::~VCMDecodedFrameCallback()
{
    delete _critSect;
    delete _stopCritSect;
}

void VCMDecodedFrameCallback::SetReceiveCallback(VCMReceiveCallback *callback)
{
    // The delivery methods hold this lock while they call the receiver. A call from another thread
    // therefore waits for a running delivery, and the old receiver is not called again after this
    // returns.
    CriticalSectionScope lock(_critSect);
    _receiveCallback = callback;
}

void VCMDecodedFrameCallback::SetThreadStopFlag(uint32_t flag)
{
    // Deliveries test the flag and call the receiver under this one lock, so no picture slips
    // through between the test and a stop set by another thread.
    CriticalSectionScope lock(_stopCritSect);
    _stopFlag = flag;
}

int32_t VCMDecodedFrameCallback::Map(uint32_t timestamp, VCMFrameInformation *information)
{
    CriticalSectionScope lock(_critSect);
    // Only the pointer is stored. The slot stays the property of the decoder that passes it, and
    // must live until it is popped or pushed out.
    return _timestampMap.Add(timestamp, information);
}

int32_t VCMDecodedFrameCallback::Pop(uint32_t timestamp)
{
    CriticalSectionScope lock(_critSect);
    if (_timestampMap.Pop(timestamp) != nullptr) {
        return 0;
    }
    ++_popFailCount;
    const int64_t now = VcmNowMs();
    // At most one line is traced per interval, and its count covers the failures since the line
    // before. Resetting the count only here keeps the silent failures in the next line.
    if (now - _lastPopFailLogMs > kLogIntervalMs) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "Pop failed. timestamp: 0x%x, continus times:%d",
                  timestamp, static_cast<int>(_popFailCount));
        _lastPopFailLogMs = now;
        _popFailCount = 0;
    }
    return -1;
}

void VCMDecodedFrameCallback::ResetDisplayFrameCount()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "_frameCount:%d", static_cast<int>(_displayFrameCount));
    _displayFrameCount = 0;
}

int32_t VCMDecodedFrameCallback::Decoded(RawImage &image)
{
    // Called before the lock is taken, and also for a picture whose timestamp turns out not to be
    // mapped.
    if (_asyncInfoCallback != nullptr) {
        _asyncInfoCallback->UpdateDecodedInfo(image._width, image._height, image._timeStamp);
    }
    CriticalSectionScope lock(_critSect);
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(_id), "Decoded[%u]", image._timeStamp);
    // Popping takes the entry off the map only. The times in the slot stay readable until Decode
    // comes round to that slot again, kDecoderFrameInfoSlots mapped frames later.
    auto *information = static_cast<VCMFrameInformation *>(_timestampMap.Pop(image._timeStamp));
    if (information == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "frameInfo == NULL");
        return VCM_ERROR;
    }
    const int64_t now = VcmNowMs();
    const int32_t timerResult =
        _timing != nullptr ? _timing->StopDecodeTimer(image._timeStamp, information->decodeStartTimeMs, now) : 0;
    bool suppressed = false;
    // Without a receiver the timer has still been stopped and the entry popped, and the picture
    // stays with the decoder.
    if (_receiveCallback != nullptr) {
        CriticalSectionScope stopLock(_stopCritSect);
        if (_stopFlag != 0) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "decode thread stop run! don't need display this frame!");
            suppressed = true;
        } else {
            // The picture's buffer goes to the receiver; the decoder gets the
            // previous picture's buffer back for its next picture.
            _frame.Swap(image._buffer, image._length, image._size);
            _frame.SetWidth(image._width);
            _frame.SetHeight(image._height);
            _frame.SetTimeStamp(image._timeStamp);
            _frame.orientation = image._rotation;
            _frame.captureTimeMs = image._captureTimeMs;
            _frame.SetRenderTimeMs(information->renderTimeMs);
            _receiveCallback->FrameToRender(_frame);
            ++_displayFrameCount;
        }
    }
    // A timer failure does not hold the picture back; it has been delivered by now and only the
    // result tells of the failure. For a picture suppressed by the stop flag the failure is not
    // reported.
    if (timerResult < 0 && !suppressed) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "StopDecodeTimer failed. error: %d", timerResult);
        return timerResult;
    }
    return VCM_OK;
}

// A texture goes straight to the receiver: the timestamp map, the decode timer and the display
// count are not touched, and the result is VCM_OK whether or not it was delivered.
int32_t VCMDecodedFrameCallback::DecodedTexture(const TextureFrame &frame)
{
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(_id), "Decoded[%u]", frame.timeStamp);
    CriticalSectionScope lock(_critSect);
    CriticalSectionScope stopLock(_stopCritSect);
    if (_receiveCallback != nullptr && _stopFlag == 0) {
        _receiveCallback->FrameToRender(frame);
    }
    return VCM_OK;
}

int32_t VCMDecodedFrameCallback::DecodedSizeChanged(uint32_t width, uint32_t height)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "DecodedSizeChanged, [%u * %u]", width, height);
    CriticalSectionScope lock(_critSect);
    CriticalSectionScope stopLock(_stopCritSect);
    if (_receiveCallback != nullptr && _stopFlag == 0) {
        _receiveCallback->DecodedFrameSizeChanged(0, width, height);
    }
    return VCM_OK;
}

int32_t VCMDecodedFrameCallback::DecodedPixelBuffer(const PixelBufferFrame &frame)
{
    // The low 32 bits of the capture time serve as the map key, so they must equal the timestamp
    // under which Decode mapped the frame.
    const uint32_t timestamp = static_cast<uint32_t>(frame.captureTime);
    if (_asyncInfoCallback != nullptr) {
        _asyncInfoCallback->UpdateDecodedInfo(frame.width, frame.height, timestamp);
    }
    CriticalSectionScope lock(_critSect);
    auto *information = static_cast<VCMFrameInformation *>(_timestampMap.Pop(timestamp));
    if (information == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "frameInfo == NULL");
        return VCM_ERROR;
    }
    const int32_t timerResult =
        _timing != nullptr ? _timing->StopDecodeTimer(timestamp, information->decodeStartTimeMs, VcmNowMs()) : 0;
    bool suppressed = false;
    if (_receiveCallback != nullptr) {
        CriticalSectionScope stopLock(_stopCritSect);
        if (_stopFlag != 0) {
            suppressed = true;
        } else {
            // The frame is passed on as it is, without the buffer exchange that Decoded makes.
            _receiveCallback->PixelBufferFrameToRender(frame);
            ++_displayFrameCount;
        }
    }
    if (timerResult < 0 && !suppressed) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "StopDecodeTimer failed. error: %d", timerResult);
        return timerResult;
    }
    return VCM_OK;
}

VCMGenericDecoder::VCMGenericDecoder(VideoDecoder *decoder, int32_t id, uint32_t isExternal)
    : _id(id), _decoder(decoder), _isExternal(isExternal)
{
    const int64_t now = VcmNowMs();
    _fpsWindowStartMs = static_cast<uint32_t>(now);
    _lastFpsUpdateMs = static_cast<uint32_t>(now);
    _firstDecodeMs = static_cast<uint32_t>(now);
    // The one-second stamp interval starts at construction, so the first frame with a non-zero
    // _reservedValue is decoded at least 1000 ms later.
    _lastDecodeStampMs = now;
}

// Resets more than counters: with _keyFrameDecoded and _referenceOk at 0, no frame but a key frame
// reaches the wrapper until a key frame has been accepted again. The freeze totals, the cached
// parameter sets and the SPS values are kept.
void VCMGenericDecoder::ClearStatistics()
{
    _keyFrameDecoded = 0;
    _referenceOk = 0;
    _firstFpsSample = 1;
    _firstDecode = 1;
    _framesDecoded = 0;
    _framesInWindow = 0;
    _decodeErrors = 0;
    _keyFramesReceived = 0;
    _currentFps = 0;
    _minFps = 0;
    _maxFps = 0;
    _deltaBytes = 0;
    _deltaFrames = 0;
    _keyFrames = 0;
    _keyBytes = 0;
    _bytesDecoded = 0;
    _errorFrameList[0] = '\0';
    _freezeList[0] = '\0';
    const uint32_t now = static_cast<uint32_t>(VcmNowMs());
    _fpsWindowStartMs = now;
    _lastFpsUpdateMs = now;
    _firstDecodeMs = now;
}

int32_t VCMGenericDecoder::InitDecode(const VideoCodec &settings, int32_t numberOfCores, uint32_t requireKeyFrame)
{
    _requireKeyFrame = requireKeyFrame;
    _codecType = settings.codecType;
    ClearStatistics();
    _bCountFreezeInfo = 1;
    // The freeze totals start afresh only here; Reset and Release leave them readable.
    _freeze = VCMFreezeStatistics{};
    if (_decoder == nullptr) {
        return VCM_ERROR;
    }
    return _decoder->InitDecode(settings, numberOfCores);
}

int32_t VCMGenericDecoder::RegisterDecodeCompleteCallback(VCMDecodedFrameCallback *callback)
{
    // Decode maps timestamps in this object and the wrapper delivers pictures to it, so both must
    // hold the same one, or Decoded would find no entry for its picture.
    _callback = callback;
    return _decoder != nullptr ? _decoder->RegisterDecodeCompleteCallback(callback) : VCM_ERROR;
}

int32_t VCMGenericDecoder::Reset()
{
    ClearStatistics();
    _bCountFreezeInfo = 1;
    return _decoder != nullptr ? _decoder->Reset() : VCM_ERROR;
}

int32_t VCMGenericDecoder::Release()
{
    ClearStatistics();
    // With counting off, FreezeTick only moves its time mark and NextFreezeTickMs answers -1, so
    // the idle time after a release is not counted as a freeze.
    _bCountFreezeInfo = 0;
    return _decoder != nullptr ? _decoder->Release() : VCM_ERROR;
}

uint32_t VCMGenericDecoder::IsAsynchronous() const
{
    return (_codecType == kVideoCodecH264HardDec2 || _codecType == kVideoCodecH265HardDec2) ? 1 : 0;
}

int32_t VCMGenericDecoder::SetChrDecoderParams(const uint32_t *freezeThresholdMs)
{
    if (freezeThresholdMs == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "NULL ==pstChrDecParams");
        // The refusal is a positive 1 and not one of the negative result codes, so a caller has to
        // test for non-zero.
        return 1;
    }
    _freezeThresholdMs = *freezeThresholdMs;
    return VCM_OK;
}

void VCMGenericDecoder::SetCaculateFreezeTimeFlag(uint32_t flag)
{
    _bCountFreezeInfo = flag;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "[OPS]id(%x) SetCountFreezeInfoFlag %d",
              static_cast<unsigned>(_id), static_cast<int>(flag));
}

int32_t VCMGenericDecoder::GetVideoProfile(uint16_t &profile) const
{
    // The value comes from the last key frame whose SPS CanBeDecoded could parse, and it survives
    // ClearStatistics.
    profile = _videoProfile;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "GetVideoProfile _videoProfile:%d",
              static_cast<int>(_videoProfile));
    return VCM_OK;
}

int32_t VCMGenericDecoder::FrameRate(uint32_t type, float &fps) const
{
    switch (type) {
        case 0:
            fps = _currentFps;
            return VCM_OK;
        case 1: {
            // Unsigned subtraction gives the right span even when the 32-bit millisecond count
            // wraps between the two times.
            const uint32_t elapsed = static_cast<uint32_t>(VcmNowMs()) - _firstDecodeMs;
            // The product is widened to 64 bits, since 32 bits would overflow after about 4.29
            // million frames. The division is a whole-number one: 299 frames in 10000 ms give 29,
            // not 29.9.
            fps = elapsed == 0 ? 0.0F
                               : static_cast<float>(static_cast<uint64_t>(_framesDecoded) * 1000u / elapsed);
            return VCM_OK;
        }
        case 2:
            fps = _minFps;
            return VCM_OK;
        case 3:
            fps = _maxFps;
            return VCM_OK;
        default:
            return VCM_PARAMETER_ERROR;
    }
}

void VCMGenericDecoder::UpdateFrameRate()
{
    const uint32_t now = static_cast<uint32_t>(VcmNowMs());
    const uint32_t elapsed = now - _fpsWindowStartMs;
    // Calls within the first second of a window change nothing, so the method may be called as
    // often as wanted; the rate is worked out from the time that really passed.
    if (elapsed < 1000) {
        return;
    }
    // Reading and clearing in one atomic step means that a frame counted by Decode at the same
    // moment falls into this window or the next, and is not lost.
    const uint32_t frames = _framesInWindow.exchange(0);
    // Adding 0.2 before the fraction is cut off lifts a rate that falls just short of a whole
    // number: 30 frames in 1005 ms are 29.85 and give 30, while 30 frames in 1050 ms are 28.57 and
    // give 28.
    const float fps = static_cast<float>(static_cast<uint32_t>(frames * 1000.0 / elapsed + 0.2));
    _currentFps = fps;
    if (_firstFpsSample != 0) {
        _minFps = fps;
        _maxFps = fps;
        _firstFpsSample = 0;
    } else {
        // A minimum of 0 is replaced by the next window's rate, so an idle second does not hold it
        // down: windows of 30, 0 and 25 leave a minimum of 25.
        if (_minFps == 0 || fps < _minFps) {
            _minFps = fps;
        }
        if (fps > _maxFps) {
            _maxFps = fps;
        }
    }
    _fpsWindowStartMs = now;
    _lastFpsUpdateMs = now;
}

// Sorts a gap between pictures into one of three classes and adds to its count and total time.
// Gaps up to 200 ms are not counted, 201 to 600 are little, 601 up to the threshold are middle,
// and anything above is long. The threshold is at least 1000, so a setting of 500 still makes 700
// ms a middle freeze, and 1001 ms is the shortest long one.
void VCMGenericDecoder::UpdateFreezeTimeStatInfo(int64_t intervalMs)
{
    const int64_t threshold = _freezeThresholdMs > 1000 ? _freezeThresholdMs : 1000;
    const uint64_t interval = static_cast<uint64_t>(intervalMs);
    if (intervalMs > threshold) {
        ++_freeze.longCount;
        _freeze.longTimeMs += interval;
    } else if (intervalMs >= 601) {
        ++_freeze.middleCount;
        _freeze.middleTimeMs += interval;
    } else if (intervalMs >= 201) {
        ++_freeze.littleCount;
        _freeze.littleTimeMs += interval;
    } else {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
              "[Dec_status]: id(%x)  diftime %lld, _uiLittleFreezeCnt %lld, _uiMiddleFreezeCnt %lld, "
              "_uiLongFreezeCnt %lld, _uiLittleFreezeTime %lld, _uiMiddleFreezeTime %lld, _uiLongFreezeTime %lld, "
              "_LastDecodeTime %lld, _bCountFreezeInfo %d, caculateFlag %d",
              static_cast<unsigned>(_id), static_cast<long long>(intervalMs),
              static_cast<long long>(_freeze.littleCount), static_cast<long long>(_freeze.middleCount),
              static_cast<long long>(_freeze.longCount), static_cast<long long>(_freeze.littleTimeMs),
              static_cast<long long>(_freeze.middleTimeMs), static_cast<long long>(_freeze.longTimeMs),
              static_cast<long long>(_LastDecodeTime), static_cast<int>(_bCountFreezeInfo), 1);
}

VCMFreezeStatistics VCMGenericDecoder::FreezeStatistics() const
{
    return _freeze;
}

// Counts a stall while no picture arrives. Each tick measures from the last mark and then moves
// the mark, so a stall is added in slices: after a picture at 5000 ms, ticks at 6000 and 7000 add
// 1000 ms each, and a picture at 7100 finds only 100 ms left, which is not counted.
void VCMGenericDecoder::FreezeTick()
{
    const int64_t now = VcmNowMs();
    if (_bCountFreezeInfo == 0) {
        // The mark follows the clock while counting is off, so the first tick after switching on
        // does not take the whole pause for a freeze.
        _LastDecodeTime = now;
        return;
    }
    if (now - _lastFreezeTickMs < 1000) {
        return;
    }
    _lastFreezeTickMs = now;
    if (_LastDecodeTime != 0) {
        UpdateFreezeTimeStatInfo(now - _LastDecodeTime);
        _freezeTickCount = 0;
    } else if (++_freezeTickCount >= 4) {
        UpdateFreezeTimeStatInfo(0);
    }
    _LastDecodeTime = now;
}

int64_t VCMGenericDecoder::NextFreezeTickMs() const
{
    // Uses the same 1000 ms as the check in FreezeTick, so a call made at this time is not turned
    // away.
    return _bCountFreezeInfo == 0 ? -1 : _lastFreezeTickMs + 1000;
}

void VCMGenericDecoder::AppendToList(char *list, const char *item)
{
    const size_t used = strnlen(list, kDecoderTextListSize);
    const size_t add = strnlen(item, kDecoderTextListSize);
    // An item goes in whole or not at all. The strict comparison leaves room for the terminator,
    // and a full list drops later items instead of ending in a cut one.
    if (used + add < kDecoderTextListSize) {
        (void)strcat_s(list, kDecoderTextListSize, item);
    }
}

namespace {

// Reads and clears in one go: the list is emptied whether or not the copy succeeds, so a text is
// handed out at most once. A null or too small out gives VCM_PARAMETER_ERROR.
int32_t TakeList(char *list, char *out, uint32_t size, int32_t id)
{
    int32_t result = VCM_OK;
    if (out == nullptr || strcpy_s(out, size, list) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(id), "strcpy_s failed");
        result = VCM_PARAMETER_ERROR;
    }
    if (memset_s(list, kDecoderTextListSize, 0, kDecoderTextListSize) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(id), "memset_s failed");
    }
    return result;
}

}  // namespace

int32_t VCMGenericDecoder::GetDecErrorFrameList(char *out, uint32_t size)
{
    return TakeList(_errorFrameList, out, size, _id);
}

int32_t VCMGenericDecoder::GetFreezeList(char *out, uint32_t size)
{
    return TakeList(_freezeList, out, size, _id);
}

int32_t VCMGenericDecoder::GetStatistics(DecoderStatistics &statistics)
{
    // Without a decoder the result is still VCM_OK and the caller's record keeps the values it
    // came with.
    if (_decoder != nullptr) {
        _decoder->GetStatistics(statistics);
    }
    return VCM_OK;
}

int32_t VCMGenericDecoder::SetDecodeTimeThreshold(const uint32_t *threshold)
{
    if (_decoder != nullptr) {
        _decoder->SetDecodeTimeThreshold(threshold);
    }
    return VCM_OK;
}

RawImage *VCMGenericDecoder::GetDecodedImage()
{
    return _decoder != nullptr ? _decoder->GetDecodedImage() : nullptr;
}

// Judges by the H.264 frame_num whether the frame's reference was accepted before, and keeps the
// SPS values and IDR state up to date on the way. A delta frame must repeat the number of the last
// reference, and an alt-ref frame must carry the next one and then becomes the reference itself.
// With reference 4, alt-ref 5 passes, delta 5 passes after it, and alt-ref 7 is refused because 6
// is missing. Types other than key, delta and alt-ref match no case and give false.
bool VCMGenericDecoder::CanBeDecoded(const VCMEncodedFrame &frame)
{
    const uint32_t length = frame._length;
    if (length == 0 || frame._buffer == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                  "#slice_header# framelength is zero,judge frame length failed!!");
        return false;
    }
    // The parsers work on a copy: the frame stays as it came.
    std::vector<uint8_t> data(frame._buffer, frame._buffer + length);
    const FrameType type = VideoFrameTypeToFrameType(frame._frameType);
    int32_t position = 0;
    if (type == kVideoFrameKey) {
        int32_t width = 0;
        int32_t height = 0;
        int32_t profile = 0;
        int32_t level = 0;
        int32_t log2 = 0;
        if (_Dec_ParseSpsInfo(data.data(), static_cast<int32_t>(length), &width, &height, &profile, &level, &log2,
                              &position) != 0) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "#slice_header# parse SPS header failed!!");
            return false;
        }
        // A parsed size of 0 leaves the size from an earlier SPS in force.
        if (log2 > 0) {
            _spsValid = 1;
            _log2MaxFrameNum = static_cast<uint32_t>(log2);
        }
        _videoProfile = static_cast<uint16_t>(profile);
        uint32_t headerAt = 0;
        if (position >= 0 && StartsWithStartCode(data.data(), length, static_cast<uint32_t>(position), &headerAt)) {
            // The low five bits of an H.264 NAL header are the unit type, and 5 is an IDR slice:
            // 0x65 & 0x1F is 5. An IDR picture restarts frame_num, so both remembered numbers go
            // back to 0.
            _isIdr = (data[headerAt] & 0x1F) == 5 ? 1 : 0;
            if (_isIdr != 0) {
                _lastFrameNum = 0;
                _lastRefFrameNum = 0;
            }
        }
    }
    if (position < 0 || static_cast<uint32_t>(position) >= length) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                  "#slice_header# frame length parse failed!!framelength %u spsppslength %u", length,
                  static_cast<unsigned>(position));
        // A key frame that ends right after its parameter sets has no slice to judge, so it is let
        // through.
        if (static_cast<uint32_t>(position) == length) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "#slice_header# just have sps/pps:%d", 1);
            return true;
        }
        return false;
    }
    // The width of the frame_num field is given by the SPS, so without one the slice header cannot
    // be read.
    if (_spsValid == 0) {
        ++_noSpsCount;
        const int64_t now = VcmNowMs();
        if (now - _lastNoSpsLogMs > kLogIntervalMs && IsH264DecodingType(_codecType)) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "%s %s %s no sps/pps can not be deocde, continus times:%d",
                      "Dfx_1_Bs_Dec", "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt", static_cast<int>(_noSpsCount));
            _lastNoSpsLogMs = now;
            _noSpsCount = 0;
        }
        return false;
    }
    uint32_t firstMb = 0xFFFFFFFF;
    uint32_t frameNum = 0;
    // The size is passed less 4, the form in which an SPS codes it (log2_max_frame_num_minus4): a
    // stored 8 goes in as 4.
    const int32_t parsed = _DecodeSliceHeader(data.data() + position, static_cast<int32_t>(length) - position,
                                              static_cast<int32_t>(_log2MaxFrameNum) - 4,
                                              static_cast<int32_t>(_isIdr), &firstMb, &frameNum);
    if (parsed != 0) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "#slice_header# parse slice header failed!!");
    }
    bool decodable = false;
    const uint32_t previousRef = _lastRefFrameNum;
    // A first macroblock of 0 shows that the data starts with the picture's first slice. H.264
    // gives frame_num at least 4 bits, so a size of 3 or less means that no usable value is known.
    if (parsed == 0 && firstMb == 0 && _log2MaxFrameNum > 3) {
        // frame_num wraps at this maximum: with a size of 4 it is 15, and an alt-ref frame
        // numbered 0 follows reference 15. A size of 32 or more is handled apart, because shifting
        // a 32-bit value that far is undefined.
        const uint32_t maxFrameNum = _log2MaxFrameNum >= 32 ? 0xFFFFFFFF : (1u << _log2MaxFrameNum) - 1;
        if (type == kVideoFrameAltRef &&
            (frameNum == _lastRefFrameNum + 1 || (frameNum == 0 && _lastRefFrameNum == maxFrameNum))) {
            decodable = true;
        } else if (type == kVideoFrameDelta && frameNum == _lastRefFrameNum) {
            decodable = true;
        } else if (type == kVideoFrameKey) {
            decodable = true;
        }
    }
    if (decodable) {
        _lastFrameNum = frameNum;
        // Delta frames leave the reference number alone, so a lost delta frame does not make the
        // frames after it undecodable.
        if (type == kVideoFrameAltRef) {
            _lastRefFrameNum = frameNum;
        }
    } else if (type != kVideoFrameDelta) {
        _isIdr = 0;
    }
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(_id),
              "#slice_header# checkCanBeDecode iRet %d TimeStamp %u frametype %u firstMbslice %d frameNum %d "
              "tempLastFm %d LastFm %d MaxFrameNum %d bDecoded %d",
              parsed, frame._timeStamp, static_cast<unsigned>(type), static_cast<int>(firstMb),
              static_cast<int>(frameNum), static_cast<int>(previousRef), static_cast<int>(_lastFrameNum),
              static_cast<int>(_log2MaxFrameNum), decodable ? 1 : 0);
    return decodable;
}

// Makes sure that a key frame carries its parameter sets. A frame with both an SPS and a PPS
// refreshes the cache and stays as it is. A frame that lacks either gets both cached sets put in
// front: with a 20-byte SPS and an 8-byte PPS, a frame of 1000 bytes becomes 1028. When nothing is
// cached yet, the frame passes unchanged with VCM_OK.
int32_t VCMGenericDecoder::CacheParameterSets(VCMEncodedFrame &frame)
{
    const uint8_t *sps = nullptr;
    const uint8_t *pps = nullptr;
    int32_t spsLength = 0;
    int32_t ppsLength = 0;
    (void)_Dec_ParseSpsPps(frame._buffer, static_cast<int32_t>(frame._length), &sps, &spsLength, &pps, &ppsLength);
    const bool haveSps = sps != nullptr && spsLength > 0;
    const bool havePps = pps != nullptr && ppsLength > 0;
    if (haveSps && havePps) {
        // Both lengths are checked before either copy, so an oversized set leaves the earlier pair
        // whole and matching.
        if (static_cast<uint32_t>(spsLength) > kParameterSetCacheSize ||
            static_cast<uint32_t>(ppsLength) > kParameterSetCacheSize) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "sps pps error _spsLen %d _ppsLen %d",
                      static_cast<int>(spsLength), static_cast<int>(ppsLength));
            return VCM_MEMORY;
        }
        VME_TRACE(kTraceModule, kTraceDebug, TraceId(_id),
                  "_spsLen %d _ppsLen %d pucSpsBufTmp %p  pucPpsBufTmp %p ucspsLenTmp %d ucppsLenTmp %d ",
                  static_cast<int>(_spsLen), static_cast<int>(_ppsLen), static_cast<const void *>(sps),
                  static_cast<const void *>(pps), static_cast<int>(spsLength), static_cast<int>(ppsLength));
        (void)memcpy_s(_spsBuf, sizeof(_spsBuf), sps, static_cast<size_t>(spsLength));
        (void)memcpy_s(_ppsBuf, sizeof(_ppsBuf), pps, static_cast<size_t>(ppsLength));
        _spsLen = static_cast<uint32_t>(spsLength);
        _ppsLen = static_cast<uint32_t>(ppsLength);
        return VCM_OK;
    }
    if (_spsLen == 0 || _ppsLen == 0) {
        return VCM_OK;
    }
    // Cached SPS, cached PPS, then the frame's own bytes.
    const uint32_t own = frame._length;
    const uint32_t total = _spsLen + _ppsLen + own;
    // The new content is put together apart from the frame, so its own bytes are kept whatever
    // VerifyAndAllocate does with the old buffer.
    std::vector<uint8_t> rebuilt(total);
    if (memcpy_s(rebuilt.data(), total, _spsBuf, _spsLen) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s _spsBuf buffer error");
        return VCM_CODEC_ERROR;
    }
    if (memcpy_s(rebuilt.data() + _spsLen, total - _spsLen, _ppsBuf, _ppsLen) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s _ppsBuf buffer error");
        return VCM_CODEC_ERROR;
    }
    if (own > 0 && memcpy_s(rebuilt.data() + _spsLen + _ppsLen, own, frame._buffer, own) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s frame buffer error");
        return VCM_CODEC_ERROR;
    }
    if (frame.VerifyAndAllocate(total) != VCM_OK) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "VerifyAndAllocate failed");
        return VCM_CODEC_ERROR;
    }
    if (memcpy_s(frame._buffer, frame._size, rebuilt.data(), total) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s frame buffer size error!");
        return VCM_CODEC_ERROR;
    }
    // Set last, so the length grows only once all bytes are in place.
    frame._length = total;
    return VCM_OK;
}

// Counts a refusal and returns true when the last line is at least a second old. The caller then
// logs _failCount and sets it to 0. All refusal reasons in Decode share the one count and time, so
// a line's number may include refusals of another kind.
bool VCMGenericDecoder::RateLimitedLog(int64_t now)
{
    ++_failCount;
    if (now - _lastIdrLogMs >= kLogIntervalMs) {
        _lastIdrLogMs = now;
        return true;
    }
    return false;
}

// Takes back the map entry of a frame that will give no picture. Decode also comes here before it
// has mapped the frame, so the outcome of the Pop is ignored and the result is the same either
// way.
int32_t VCMGenericDecoder::RefuseAndPop(const VCMEncodedFrame &frame)
{
    if (_callback != nullptr) {
        _callback->Pop(frame._timeStamp);
    }
    return VCM_CODEC_ERROR;
}

// Works in three stages: checks that may turn the frame away, mapping and the wrapper's call, then
// statistics for a success. A damaged or undecodable delta frame may be ignored with VCM_OK, so a
// result of 0 does not prove that a picture came out. Refused frames give VCM_CODEC_ERROR, or
// VCM_MEMORY when a parameter set is too big for the cache; otherwise the wrapper's result is
// returned. The frame may come back longer than it went in.
int32_t VCMGenericDecoder::Decode(VCMEncodedFrame &frame, DecoderOutputInfo &info, uint32_t dropAfterDecoding,
                                  uint32_t checkDecodability)
{
    const FrameType type = VideoFrameTypeToFrameType(frame._frameType);
    const bool key = type == kVideoFrameKey;
    const bool keyOrGolden = key || type == kVideoFrameGolden;
    // Taken before CacheParameterSets can lengthen the frame, so _bytesDecoded counts the bytes
    // that arrived and not the inserted parameter sets.
    const uint32_t arrivedLength = frame._length;
    const int64_t now = VcmNowMs();
    if (key) {
        ++_keyFramesReceived;
    }
    // Applies only until the first key or golden frame has been decoded. With _requireKeyFrame at
    // 0 this check is skipped, but the test of _referenceOk below still holds back other frames.
    if (_requireKeyFrame != 0 && _keyFrameDecoded == 0 && !keyOrGolden) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "still waiting for IDR!!Failed!");
        return VCM_CODEC_ERROR;
    }
    const bool cachingType = _codecType == kVideoCodecH264Dec || _codecType == kVideoCodecH264HardDec ||
                             _codecType == kVideoCodecH264HardDec2 || _codecType == kVideoCodecH264HardDec3 ||
                             _codecType == kVideoCodecH265Dec;
    const bool h265Hard = _codecType == kVideoCodecH265HardDec2 || _codecType == kVideoCodecH265HardDec;
    // Two policies follow. The types named above may lose a delta frame without consequence, while
    // the remaining types refuse any incomplete frame and any non-key frame that comes after a
    // gap.
    if (cachingType || h265Hard) {
        if (cachingType && key && frame._length > 0) {
            const int32_t cached = CacheParameterSets(frame);
            if (cached != VCM_OK) {
                return cached == VCM_MEMORY ? VCM_MEMORY : VCM_CODEC_ERROR;
            }
        }
        if (frame._completeFrame == 0) {
            // Later frames do not build on a delta frame, so it is dropped without an error and
            // _referenceOk stays as it was.
            if (type == kVideoFrameDelta) {
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "delta frame lost some packets! ignore it!!");
                return VCM_OK;
            }
            // A damaged frame of another type breaks the chain: from here on, no non-key frame
            // gets to the wrapper until a key frame is accepted.
            _referenceOk = 0;
            if (RateLimitedLog(now)) {
                VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                          "%s Current frame lost some packets, request IDR, continus times:%d!", "Dfx_1_NotSmth_Net",
                          static_cast<int>(_failCount));
                _failCount = 0;
            }
            return VCM_CODEC_ERROR;
        }
        // The order of the conditions matters: CanBeDecoded runs first and updates the SPS values
        // and profile even for the H.265 types and for an _extValue of 1, where its verdict is
        // then ignored.
        if (checkDecodability != 0 && !CanBeDecoded(frame) && _codecType != kVideoCodecH265HardDec2 &&
            _codecType != kVideoCodecH265Dec && _codecType != kVideoCodecH265HardDec && frame._extValue != 1) {
            if (type == kVideoFrameDelta) {
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "delta frame can not be decoded! ignore it!!");
                return VCM_OK;
            }
            _referenceOk = 0;
            if (RateLimitedLog(now)) {
                VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                          "%s %s %s Current reference frame can not be decoded, request IDR, continus times:%d!",
                          "Dfx_1_Bs_Dec", "Dfx_1_NotSmth_Dec", "", static_cast<int>(_failCount));
                _failCount = 0;
            }
            return VCM_CODEC_ERROR;
        }
        if (key) {
            _referenceOk = 1;
        }
    } else {
        (void)CanBeDecoded(frame);
        if (key && frame._length > 0) {
            const int32_t cached = CacheParameterSets(frame);
            if (cached != VCM_OK) {
                return cached == VCM_MEMORY ? VCM_MEMORY : VCM_CODEC_ERROR;
            }
        }
        // A key frame needs no earlier picture and is taken even after a gap, as long as it is
        // complete. The verdict of CanBeDecoded is not used for these types; the call above only
        // keeps the SPS values and profile current.
        if (frame._completeFrame != 0 && (frame._missingFrame == 0 || key)) {
            if (key) {
                _referenceOk = 1;
            }
        } else {
            _referenceOk = 0;
            if (RateLimitedLog(now)) {
                VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                          "%s %s %s Current frame lost some packets or frame not continus, request IDR, continus "
                          "times:%d!",
                          "Dfx_1_Bs_Dec", "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt", static_cast<int>(_failCount));
                _failCount = 0;
            }
            return RefuseAndPop(frame);
        }
    }
    // Only a key frame sets _referenceOk, so a golden frame that passed the first check above can
    // still be refused here.
    if (frame._frameType != kKeyFrame && _referenceOk == 0) {
        if (RateLimitedLog(now)) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                      "%s %s %s IDR frame has not comed, request IDR, continus times:%d!", "Dfx_1_Bs_Dec",
                      "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt", static_cast<int>(_failCount));
            _failCount = 0;
        }
        return RefuseAndPop(frame);
    }
    // The slots are used in a ring as large as the map, which holds one entry fewer. With one
    // decoder feeding the callback, a slot's old entry has therefore left the map before the slot
    // is written again.
    VCMFrameInformation &slot = _frameInfos[_nextFrameInfoIdx];
    slot.decodeStartTimeMs = now;
    slot.renderTimeMs = frame._renderTimeMs;
    // This has to come before the wrapper's Decode, because a wrapper may deliver the picture from
    // inside that call and Decoded would then find no entry.
    if (_callback != nullptr) {
        _callback->Map(frame._timeStamp, &slot);
    }
    _nextFrameInfoIdx = (_nextFrameInfoIdx + 1) % kDecoderFrameInfoSlots;
    if (frame._missingFrame == 1) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "there are missing Frame! ");
    }
    // About once a second a frame carries the current time. The others must be set to 0, or a
    // reused frame object would keep the stamp of an earlier use.
    if (now - _lastDecodeStampMs >= 1000) {
        _lastDecodeStampMs = now;
        frame._reservedValue = now;
    } else {
        frame._reservedValue = 0;
    }
    if (_decoder == nullptr) {
        return RefuseAndPop(frame);
    }
    const int32_t result = _decoder->Decode(frame, info, frame._missingFrame, frame._codecSpecificInfo,
                                            frame._renderTimeMs, dropAfterDecoding);
    const int64_t after = VcmNowMs();
    if (after - now > 35) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "[Dec_status]id(%x) difftime(%lld) ts(%lu) ret(%d)",
                  static_cast<unsigned>(_id), static_cast<long long>(after - now),
                  static_cast<unsigned long>(frame._timeStamp), result);
    }
    if (result < 0) {
        // Takes the entry back, since a failed frame is not expected to deliver a picture that
        // would pop it.
        if (_callback != nullptr) {
            _callback->Pop(frame._timeStamp);
        }
        // As with lost packets, a failed delta frame harms no later frame, while a failure of any
        // other type makes the decoder wait for a key frame.
        if (frame._frameType != kDeltaFrame) {
            _referenceOk = 0;
        }
        ++_decodeErrors;
        // The longest text, 4294967295 and a semicolon, takes 11 characters and the terminator.
        char item[16];
        if (snprintf(item, sizeof(item), "%u;", frame._timeStamp) > 0) {
            AppendToList(_errorFrameList, item);
        }
        // The restart also clears the statistics and both text lists, with the item just added.
        // The caller gets the fatal code and not the result of Reset.
        if (result == VCM_DECODER_FATAL) {
            Reset();
        }
        return result;
    }
    if (_bCountFreezeInfo != 0 && info.displayWidth != kNoFreezeSize && info.displayHeight != kNoFreezeSize) {
        if (_LastDecodeTime != 0) {
            const int64_t interval = after - _LastDecodeTime;
            UpdateFreezeTimeStatInfo(interval);
            // The list takes the same gaps as the freeze classes. Frames 9000 and 12600 decoded
            // 350 ms apart add 9000-12600:350; here and one little freeze there.
            if (interval > 200) {
                char item[48];
                if (snprintf(item, sizeof(item), "%u-%u:%u;", _lastDecodedTimeStamp, frame._timeStamp,
                             static_cast<unsigned>(interval)) > 0) {
                    AppendToList(_freezeList, item);
                }
            }
        }
        _LastDecodeTime = after;
        _lastDecodedTimeStamp = frame._timeStamp;
    } else {
        // Zero means that there is no starting point: the next counted picture sets the mark but
        // measures no gap across the uncounted ones.
        _LastDecodeTime = 0;
    }
    // The average rate runs from the first decoded frame, so the wait before it does not lower the
    // figure.
    if (_firstDecode != 0) {
        _firstDecode = 0;
        _firstDecodeMs = static_cast<uint32_t>(after);
    }
    ++_framesDecoded;
    if (key) {
        ++_keyFrames;
        _keyBytes += frame._size;
    } else {
        _deltaBytes += frame._size;
        ++_deltaFrames;
    }
    ++_framesInWindow;
    _bytesDecoded += arrivedLength;
    // Sticky until a reset: the wait for the first key frame ends once.
    _keyFrameDecoded = (_keyFrameDecoded != 0 || keyOrGolden) ? 1 : 0;
    return result;
}

}  // namespace vme_engine
