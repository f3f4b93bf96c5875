// The coding module's implementation.
#include "video_engine/coding/video_coding_impl.h"

#include <new>

#include "video_engine/coding/generic_encoder.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Creates and destroys the coding module, passes the static codec queries on to the codec database
// and does the module's periodic work. A caller waits for the time TimeUntilNextProcess gives and
// then calls Process, which serves whichever of two timers is due, one for statistics and one for
// the send rates. The channel type given at construction picks the branch. Encoder state is read
// under _sendCritSect, the decoder under _receiveCritSect and the decoding thread's rates under
// _recordCritSect.
int32_t TraceId(int32_t id)
{
    // The shift is done unsigned because shifting a negative value left is undefined before C++20.
    // The upper 16 bits of id drop out: (1 << 16) + 3 becomes 0x00030000, so only the channel part
    // remains.
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

}  // namespace

VideoCodingModule *VideoCodingModule::Create(int32_t id, uint32_t channelType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(id), "VideoCodingModule::Create()");
    // Null says that the module itself could not be allocated; a part that failed is logged by the
    // constructor and still gives an object.
    return new (std::nothrow) VideoCodingModuleImpl(id, channelType);
}

void VideoCodingModule::Destroy(VideoCodingModule *module)
{
    if (module == nullptr) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "VideoCodingModule::Destroy()");
    delete module;
}

int32_t VideoCodingModule::Codec(uint32_t listId, VideoCodec *codec)
{
    if (codec == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "codec == NULL");
        return VCM_PARAMETER_ERROR;
    }
    return VCMCodecDatabase::Codec(listId, codec);
}

int32_t VideoCodingModule::Codec(VideoCodecType codecType, VideoCodec *codec)
{
    if (codec == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "codec == NULL");
        return VCM_PARAMETER_ERROR;
    }
    return VCMCodecDatabase::Codec(codecType, codec);
}

uint32_t VideoCodingModule::IsSupportHardCodec(int32_t kind)
{
    const uint32_t supported = VCMCodecDatabase::IsSupportHardCodec(kind);
    VME_TRACE(kTraceModule, kTraceInfo, -1, "kind %d supported %u", static_cast<int>(kind), supported);
    return supported;
}

VideoCodingModuleImpl::VideoCodingModuleImpl(int32_t id, uint32_t channelType)
    : _preRecordFiles(new (std::nothrow) PreRecordFiles(id)),
      _id(id),
      _sendCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _encoderCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _frameTypeCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _encodedFrameCallback(new (std::nothrow) VCMEncodedFrameCallback(id)),
      _mediaOpt(new (std::nothrow) VCMMediaOptimization(id)),
      _codecDataBase(new (std::nothrow) VCMCodecDatabase(id)),
      _statsTimer{1000, VcmNowMs()},
      _rateTimer{1500, VcmNowMs()},
      _channelType(channelType),
      _inputRateWindowStartUs(TickTime::MicrosecondTimestamp()),
      _receiveCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _timing(new (std::nothrow) VCMTiming(id, 1)),
      _frameBuffer(new (std::nothrow) VCMFrameBuffer()),
      _recordCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _windowCritSect(CriticalSectionWrapper::CreateCriticalSection()),
      _lastActiveMs(VcmNowMs())
{
    // Each part needs the one before: _dualTiming is built on _timing and each callback on its
    // timing, so a failed allocation leaves whatever depends on it null.
    if (_timing != nullptr) {
        _dualTiming.reset(new (std::nothrow) VCMTiming(id, 2, _timing.get()));
        _decodedFrameCallback.reset(new (std::nothrow) VCMDecodedFrameCallback(_timing.get(), id, this));
    }
    if (_dualTiming != nullptr) {
        _dualDecodedFrameCallback.reset(new (std::nothrow) VCMDecodedFrameCallback(_dualTiming.get(), id));
    }
    // _timing needs no test of its own, since _decodedFrameCallback is null whenever _timing is.
    if (_preRecordFiles == nullptr || _encodedFrameCallback == nullptr || _mediaOpt == nullptr ||
        _codecDataBase == nullptr || _decodedFrameCallback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "new error");
    }
}

VideoCodingModuleImpl::~VideoCodingModuleImpl()
{
    _preRecordFiles.reset();
    FreePendingFrames();
    delete _recordImage;
    _recordImage = nullptr;
    // The database owns the encoder and decoder; they go (and an encoder's
    // thread ends) before the callbacks and locks they may still use.
    _codecDataBase.reset();
    _encoder = nullptr;
    _decoder = nullptr;
    _decodeFrameChangedCallback.reset();
    _ptChangedCallback.reset();
    _freezeCallback.reset();
    // The smart pointers not reset above are destroyed after this body, so their destructors must
    // not enter any of these locks.
    delete _sendCritSect;
    delete _encoderCritSect;
    delete _frameTypeCritSect;
    delete _receiveCritSect;
    delete _recordCritSect;
    delete _windowCritSect;
}

int64_t VideoCodingModuleImpl::TimeUntilNextProcess()
{
    const int64_t now = VcmNowMs();
    const int64_t stats = _statsTimer.Remaining(now);
    const int64_t rate = _rateTimer.Remaining(now);
    // The nearer deadline wins: 700 ms and 200 ms left give 200. Zero means that Process has work
    // now.
    return stats < rate ? stats : rate;
}

int32_t VideoCodingModuleImpl::Process()
{
    const int64_t now = VcmNowMs();
    if (_statsTimer.Remaining(now) == 0) {
        // Restarting from now, not from the missed deadline, avoids a burst after a delay: a run
        // due at 1000 and made at 1300 is next due at 2300.
        _statsTimer.lastMs = now;
        if (_channelType == 2) {
            ProcessSendStatistics();
        } else if (_channelType == 1) {
            ProcessReceiveStatistics(now);
        }
    }
    if (_rateTimer.Remaining(now) == 0) {
        _rateTimer.lastMs = now;
        if (_channelType == 2) {
            CriticalSectionScope lock(_sendCritSect);
            if (_encoder != nullptr && _mediaOpt != nullptr) {
                _mediaOpt->UpdateSentBitrate(-2, now);
                _mediaOpt->ComputeIncomingFrameRate(now, true);
            }
        }
    }
    // Not tied to a timer, so on a receive channel it runs at every call. The lock keeps the
    // decoder pointer steady during the update, and a zero size means that no decoded size is
    // known yet.
    if (_channelType == 1) {
        CriticalSectionScope lock(_receiveCritSect);
        if (_decoder != nullptr && _decodedWidth != 0 && _decodedHeight != 0) {
            _decoder->UpdateFrameRate();
        }
    }
    return 0;
}

void VideoCodingModuleImpl::ProcessSendStatistics()
{
    CriticalSectionScope lock(_sendCritSect);
    if (_mediaOpt == nullptr) {
        return;
    }
    uint16_t codecWidth = 0;
    uint16_t codecHeight = 0;
    _mediaOpt->GetCodecSize(codecWidth, codecHeight);
    int64_t period = 0;
    const float kbps = _mediaOpt->SentBitRateKbps(0, period);
    uint32_t key = 0;
    uint32_t delta = 0;
    _mediaOpt->EncodedFrameCounts(key, delta);
    const uint32_t total = key + delta;
    // Frames since the previous run: totals of 120 and then 145 give 25. Unsigned subtraction
    // stays right when the total wraps.
    _framesEncodedLastSecond = total - _lastEncodedFrameTotal;
    _lastEncodedFrameTotal = total;
    const auto rounded = static_cast<uint32_t>(kbps + 0.5F);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
              "[Enc_Status]id(%x) codecType(%d) codecW(%d) codecH(%d) W(%d) H(%d) EncbitRate(%d) EncframeRate(%d) "
              "EncodeKeyFrames(%d) EncodedNonKeyFrames(%d)",
              static_cast<unsigned>(_id), static_cast<int>(_sendCodecType), static_cast<int>(codecWidth),
              static_cast<int>(codecHeight), static_cast<int>(_encodedWidth), static_cast<int>(_encodedHeight),
              static_cast<int>(rounded), static_cast<int>(_framesEncodedLastSecond), static_cast<int>(key),
              static_cast<int>(delta));
    // The callback runs with _sendCritSect held, so it must not wait for a thread that needs this
    // lock.
    if (_sendStatsCallback != nullptr) {
        _sendStatsCallback->SendStatistics(rounded, _framesEncodedLastSecond);
    }
}

void VideoCodingModuleImpl::ProcessReceiveStatistics(int64_t nowMs)
{
    uint32_t bitRate = 0;
    uint32_t frameRate = 0;
    {
        // Written by the decoding thread's statistics window.
        CriticalSectionScope lock(_recordCritSect);
        // Bytes to bits, so this figure is in bit/s while the send side reports kbit/s.
        bitRate = _receiveBytesPerSecond * 8;
        frameRate = _receiveFrameRate;
    }
    if (_lastDecodedWidth != 0 && _lastDecodedHeight != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
                  "[Dec_Status]id(%x) codecType(%2d) W(%4d) H(%4d) bitRate(%7d) frameRate(%2d)",
                  static_cast<unsigned>(_id), static_cast<int>(ReceiveCodec()), static_cast<int>(_lastDecodedWidth),
                  static_cast<int>(_lastDecodedHeight), static_cast<int>(bitRate), static_cast<int>(frameRate));
    }
    // Activity needs a known size and a rate above zero. Otherwise more than 150 ms since the last
    // activity counts one stall and restarts the clock: last active at 5000 and run at 6000 gives
    // 1000, so one stall.
    if ((_lastDecodedWidth != 0 || _lastDecodedHeight != 0) && (bitRate != 0 || frameRate != 0)) {
        _lastActiveMs = nowMs;
    } else if (nowMs - _lastActiveMs > 150) {
        ++_stallCount;
        _lastActiveMs = nowMs;
    }
}

}  // namespace vme_engine
