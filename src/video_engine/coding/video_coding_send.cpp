// The coding module's send side.
#include <algorithm>

#include "video_engine/coding/generic_encoder.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/coding/video_coding_impl.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Moves the id into the upper 16 bits of the trace id and leaves the lower 16 at zero: id 3 gives
// 0x30000. The shift is done on an unsigned value because shifting a negative signed number left
// was undefined before C++20. Bits of the id above the low 16 are lost.
int32_t TraceId(int32_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

// Tells ShapingDrop which send types may use the data-conference check when the caller does not
// restrict it to kVideoCodecH265Scc.
bool IsH265SendType(VideoCodecType type)
{
    return type == kVideoCodecH265Scc || type == kVideoCodecH265Hard || type == kVideoCodecH265Auto;
}

}  // namespace

// Has its own lock, separate from the send lock, because FrameTypeRequest changes the value
// without holding the send lock. The result is a snapshot and may be out of date as soon as the
// lock is released.
FrameType VideoCodingModuleImpl::NextFrameType() const
{
    CriticalSectionScope lock(_frameTypeCritSect);
    return _nextFrameType;
}

// Puts the sender back to having no codec. With _encoder null, raw frames are answered
// VCM_UNINITIALIZED until ConfigEncoder makes an encoder again. The transport callback is dropped
// too, so RegisterTransportCallback has to be called after this, not before. _encoderStarted keeps
// its value.
int32_t VideoCodingModuleImpl::InitializeSender()
{
    CriticalSectionScope lock(_sendCritSect);
    _codecDataBase->ResetSender();
    _encoder = nullptr;
    _encodedFrameCallback->SetTransportCallback(nullptr);
    _mediaOpt->SetEncodingData(kVideoCodecUnknown, 0, 0, 0, 0, 0, 0, 0);
    _mediaOpt->SetEnableMultiLayer(0);
    _mediaOpt->SetMultiLayerNum(0);
    _mediaOpt->Reset();
    return VCM_OK;
}

// Having no encoder counts as success, since there is nothing to reset.
int32_t VideoCodingModuleImpl::ResetEncoder()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        return VCM_OK;
    }
    // The order is send lock first, then encoder lock, as in RegisterExternalEncoder. Taking them
    // the other way round on another thread could deadlock.
    CriticalSectionScope encoderLock(_encoderCritSect);
    return _encoder->Reset();
}

// Stores the codec in the data base first and makes an encoder only when the session has started.
// Otherwise SetSessionStarting makes it later from the stored settings. A refused registration
// returns before _mediaOpt, _qmResolution or _sendCodecType change, so these keep matching the
// last accepted codec.
int32_t VideoCodingModuleImpl::RegisterSendCodec(const VideoCodec *settings, uint32_t numberOfCores,
                                                 uint32_t maxPayloadSize)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "RegisterSendCodec()");
    CriticalSectionScope lock(_sendCritSect);
    if (settings == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    const int32_t registered = _codecDataBase->RegisterSendCodec(settings, numberOfCores, maxPayloadSize);
    if (registered < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id),
                  "RegisterSendCodec failed. CodecType: %d numberOfCores: %d maxPayloadSize: %d ret: %d",
                  static_cast<int>(settings->codecType), static_cast<int>(numberOfCores),
                  static_cast<int>(maxPayloadSize), static_cast<int>(registered));
        return registered;
    }
    if (_encoderStarted != 0) {
        // ConfigEncoder may rewrite codecType when it falls back to software, so it works on a
        // copy and the caller's settings stay as they were. Its result is not passed on: VCM_OK
        // from this method means the codec is registered, and a missing encoder shows up in
        // AcceptFrame.
        VideoCodec copy = *settings;
        (void)ConfigEncoder(copy);
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "Encoder is not started,save params");
    }
    // Holds the type that was asked for, even if ConfigEncoder fell back to another one.
    // ShapingDrop and AddVideoFrame choose their branches by it.
    _sendCodecType = settings->codecType;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "bUsing360p: %u", static_cast<unsigned>(settings->bUsing360p));
    _mediaOpt->SetEncodingData(settings->codecType, settings->maxBitrate, settings->maxFramerate,
                               settings->startBitrate, settings->width, settings->height,
                               static_cast<uint32_t>(settings->effectPriority),
                               static_cast<uint32_t>(settings->bUsing360p));
    const H264Settings &h264 = settings->codecSpecific.H264;
    const uint32_t multiLayer = h264.temporalLayerMode != 0 ? 1 : 0;
    // The layer count is the low byte of reservedH264b and is used only when temporalLayerMode is
    // not zero. With mode 1 and 0x0103 the count is 3; with mode 0 it is 0 whatever the field
    // holds.
    const auto layers = static_cast<uint8_t>(multiLayer != 0 ? (static_cast<uint32_t>(h264.reservedH264b) & 0xFF) : 0);
    _mediaOpt->SetEnableMultiLayer(multiLayer);
    _mediaOpt->SetMultiLayerNum(layers);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
              "#slice_header# codectype %d  enableMultilayer %d  multilayer number %u",
              static_cast<int>(settings->codecType), static_cast<int>(multiLayer), static_cast<unsigned>(layers));
    _mediaOpt->SetMaxPayloadBytes(maxPayloadSize);
    _qmResolution.SetResolution(settings->width, settings->height);
    return VCM_OK;
}

// Makes the encoder for the given settings and then hands it the values that were stored while
// there was none. Both callers here, RegisterSendCodec and SetSessionStarting, already hold the
// send lock, so that lock must allow the same thread to enter again. The settings are taken by
// reference, and a fallback to software is visible in them afterwards.
int32_t VideoCodingModuleImpl::ConfigEncoder(VideoCodec &settings)
{
    // Runs at most twice: the fallback sets codecType to kVideoCodecH264, which no longer matches
    // the condition for another round.
    for (;;) {
        {
            // Held only while the pointer is replaced, because FrameTypeRequest uses _encoder
            // under this lock alone. It is released before the send lock is taken below, which
            // keeps the order of send lock before encoder lock.
            CriticalSectionScope lock(_encoderCritSect);
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "ConfigEncoder");
            _encoder = _codecDataBase->SetEncoder(&settings, _encodedFrameCallback.get());
        }
        if (_encoder != nullptr) {
            break;
        }
        // A hardware H.264 encoder that cannot be made is replaced by the
        // software one, unless the payload type is an external encoder's.
        if (settings.codecType == kVideoCodecH264Hard && !_codecDataBase->IsExternalPayloadType(settings.plType)) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                      "===hardware encoder create failed,now switch to create software encoder!");
            settings.codecType = kVideoCodecH264;
            continue;
        }
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Failed to initialize encoder");
        return VCM_CODEC_ERROR;
    }
    // Passes on the pair that SetChrEncoderParams stored while there was no encoder. That method
    // zeroes the applied pair, so a stored {3, 1} differs from {0, 0} and is sent, while a stored
    // {0, 0} is not.
    if (_encChrParamsRequested[0] != _encChrParamsApplied[0] || _encChrParamsRequested[1] != _encChrParamsApplied[1]) {
        (void)_encoder->SetChrParams(_encChrParamsRequested);
        _encChrParamsApplied[0] = _encChrParamsRequested[0];
        _encChrParamsApplied[1] = _encChrParamsRequested[1];
    }
    CriticalSectionScope lock(_sendCritSect);
    // The value goes only to encoders whose InternalSource() is 0, the same condition
    // SetComplexityControlQP uses. This call is what delivers a value set before the session
    // started.
    if (_encoder->InternalSource() == 0) {
        (void)_encoder->SetComplexityControlQP(_complexityControlQP);
    }
    return VCM_OK;
}

// Copies the current send codec into the caller's structure; the overload without arguments gives
// only its type. SetSendCodec calls this while holding the send lock, another place where that
// lock is entered twice by one thread.
int32_t VideoCodingModuleImpl::SendCodec(VideoCodec *settings) const
{
    CriticalSectionScope lock(_sendCritSect);
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "currentSendCodec == NULL");
        return VCM_PARAMETER_ERROR;
    }
    return _codecDataBase->SendCodec(settings);
}

VideoCodecType VideoCodingModuleImpl::SendCodec() const
{
    CriticalSectionScope lock(_sendCritSect);
    return _codecDataBase->SendCodec();
}

// One entry for both directions: a non-null encoder is registered for the payload type, and a null
// one removes whatever is registered for it.
int32_t VideoCodingModuleImpl::RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                                       uint32_t internalSource)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "payloadType: %d internalSource: %d",
              static_cast<int>(payloadType), static_cast<int>(internalSource));
    CriticalSectionScope lock(_sendCritSect);
    if (encoder != nullptr) {
        return _codecDataBase->RegisterExternalEncoder(encoder, payloadType, internalSource);
    }
    // Removal needs the encoder lock as well, because FrameTypeRequest may be calling into
    // _encoder without holding the send lock.
    CriticalSectionScope encoderLock(_encoderCritSect);
    bool wasSendCodec = false;
    const int32_t result = _codecDataBase->DeRegisterExternalEncoder(payloadType, wasSendCodec);
    // _encoder is cleared only when the data base reports that the send codec was affected.
    // Removing an external encoder for some other payload type leaves the running one in place.
    if (wasSendCodec) {
        _encoder = nullptr;
    }
    return result;
}

// Zero stands for having no encoder and is traced as an error. GetTargetBitrate reads the same
// value without that trace.
uint32_t VideoCodingModuleImpl::Bitrate() const
{
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "failed");
        return 0;
    }
    return _encoder->BitRate();
}

// The callback is kept in _encodedFrameCallback, the object ConfigEncoder hands to each encoder it
// asks for. It can therefore be registered before an encoder exists. InitializeSender sets it back
// to null.
int32_t VideoCodingModuleImpl::RegisterTransportCallback(VCMPacketizationCallback *callback)
{
    CriticalSectionScope lock(_sendCritSect);
    _encodedFrameCallback->SetMediaOpt(_mediaOpt.get());
    _encodedFrameCallback->SetTransportCallback(callback);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback)
{
    CriticalSectionScope lock(_sendCritSect);
    _sendStatsCallback = callback;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterVideoQMCallback(VCMQMSettingsCallback *callback)
{
    CriticalSectionScope lock(_sendCritSect);
    _qmSettingsCallback = callback;
    _mediaOpt->SetQMSettingsCallback(callback);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterProtectionCallback(VCMProtectionCallback *callback)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->RegisterProtectionCallback(callback);
    // The module offers itself for encoder settings only while a protection callback is
    // registered; passing null detaches both together.
    _mediaOpt->SetEncoderSettingCallback(callback != nullptr ? static_cast<VCMEncoderSettingCallback *>(this)
                                                             : nullptr);
    return VCM_OK;
}

// Translates the caller's numbers into those of _mediaOpt: 32 becomes 1 and 31 becomes 2, and both
// also switch FEC on. Type 1 becomes 0 and leaves the FEC switch as it is. Other values change
// nothing and still return VCM_OK.
int32_t VideoCodingModuleImpl::SetFecType(uint32_t type)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "fecType: %d", static_cast<int>(type));
    CriticalSectionScope lock(_sendCritSect);
    if (type == 32 || type == 31) {
        _mediaOpt->SetFecType(type == 32 ? 1 : 2);
        _mediaOpt->EnableFecProtection(true);
    } else if (type == 1) {
        _mediaOpt->SetFecType(0);
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableMultiFrameSEC(uint32_t flag)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "EnableMultiFrameSEC: %d", static_cast<int>(flag));
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableMultiFrameSEC(flag);
    return VCM_OK;
}

// Each case takes the send lock for itself, so case 0 runs its two nested calls without holding it
// in between. A number without a case, such as 3, is a parameter error.
int32_t VideoCodingModuleImpl::SetVideoProtection(int32_t protection, bool enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "videoProtection: %d  enable: %d", static_cast<int>(protection),
              enable ? 1 : 0);
    switch (protection) {
        // Mode 0 stands for modes 1 and 2 together; the result returned is that of mode 2.
        case 0:
            (void)SetVideoProtection(1, enable);
            return SetVideoProtection(2, enable);
        case 1: {
            CriticalSectionScope lock(_sendCritSect);
            _mediaOpt->EnableNackProtection(enable);
            return VCM_OK;
        }
        // Accepted without changing any state, which lets mode 0 and direct callers get VCM_OK.
        case 2:
            return VCM_OK;
        case 4: {
            CriticalSectionScope lock(_sendCritSect);
            _mediaOpt->EnableFecProtection(enable);
            return VCM_OK;
        }
        case 5: {
            CriticalSectionScope lock(_sendCritSect);
            _mediaOpt->EnableNackFecProtection(enable);
            return VCM_OK;
        }
        default:
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "failed.");
            return VCM_PARAMETER_ERROR;
    }
}

// The factors are traced as parts of 255, so 51 means one fifth. The result of _mediaOpt is
// returned unchanged.
int32_t VideoCodingModuleImpl::SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd)
{
    CriticalSectionScope lock(_sendCritSect);
    const int32_t result = _mediaOpt->SetInitFecFactor(key, delta, nrd);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
              "set init fec factor!iRet %d key %u(/255) delta %u(/255) NRD %u(/255)", static_cast<int>(result),
              static_cast<unsigned>(key), static_cast<unsigned>(delta), static_cast<unsigned>(nrd));
    return result;
}

int32_t VideoCodingModuleImpl::SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate)
{
    CriticalSectionScope lock(_sendCritSect);
    return _mediaOpt->ApplyInitLossRate(loss, second, rate);
}

// Finds the send channel through the encoder, so there is none before an encoder exists or before
// a transport callback is registered. It takes no lock: ShapingDrop calls it with the send lock
// already held by the frame entry.
VCMPacketizationCallback *VideoCodingModuleImpl::SendChannelCallback() const
{
    if (_encoder == nullptr || _encoder->EncodedFrameCallback() == nullptr) {
        return nullptr;
    }
    return _encoder->EncodedFrameCallback()->TransportCallback();
}

// Decides whether the current frame is dropped before encoding. The channel's traffic shaping is
// asked first. After that comes either the data-conference check or the drop flag of _mediaOpt,
// never both for one frame. The entries call it under the send lock. withId changes only the trace
// text.
bool VideoCodingModuleImpl::ShapingDrop(const char *operation, bool capDataConfInterval, bool onlySccDataConf,
                                        bool withId)
{
    (void)operation;
    bool drop = false;
    VCMPacketizationCallback *channel = SendChannelCallback();
    if (channel != nullptr) {
        // Starts at zero so that the frame is kept if the channel does not write an answer.
        int32_t dropNext = 0;
        (void)channel->WhetherDropNextFrame(dropNext);
        if (dropNext != 0) {
            drop = true;
            // Counts only drops by traffic shaping. Drops by the other two checks do not appear in
            // the shapingDrops of GetEncoderStatistics.
            ++_shapingDrops;
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), " netATE:Drop frame due to TrafficShaping");
        }
    }
    const bool dataConfType = onlySccDataConf ? _sendCodecType == kVideoCodecH265Scc : IsH265SendType(_sendCodecType);
    // When this branch is taken, the drop flag of _mediaOpt is neither read nor cleared and stays
    // pending.
    if (dataConfType && _dataConfMode == 1) {
        const int64_t now = VcmNowMs();
        // The interval is the time since the last drop in this branch, with 500 ms assumed before
        // the first one. With a last drop at 10000 and now at 13000 it is 3000, which the cap
        // lowers to 1000.
        int64_t interval = _lastDataConfDropMs == 0 ? 500 : now - _lastDataConfDropMs;
        if (capDataConfInterval && interval > 1000) {
            interval = 1000;
        }
        if (channel != nullptr && channel->DropFramebyBitRateDataConf(now, interval) != 0) {
            drop = true;
        }
        // drop may already be true from traffic shaping. Such a drop also restarts the interval,
        // so the next frame measures from it.
        if (drop) {
            _lastDataConfDropMs = now;
            if (withId) {
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "id(%d) netATE:Drop frame DataConf",
                          static_cast<int>(_id));
            } else {
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "netATE:Drop frame DataConf");
            }
        }
    } else if (_mediaOpt->DropNextFrame()) {
        drop = true;
        // The flag is good for one frame. Left set, it would drop every following frame on this
        // path as well.
        _mediaOpt->SetDropNextFrame(false);
        if (withId) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "id(%d) netATE:Drop frame due to bitrate",
                      static_cast<int>(_id));
        } else {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "netATE:Drop frame due to bitrate");
        }
    }
    return drop;
}

// The first steps of every raw frame entry, under the send lock: an
// encoder must exist and the frame is counted; an empty frame type takes
// nothing. False when the entry ends here with *result.
// A frame before the session starts finds no encoder by design (the
// capture is connected when the stream is prepared, the encoder made at the
// start): it is not encoded, and that is no error. A started session
// without an encoder is one (its encoder could not be made).
bool VideoCodingModuleImpl::AcceptFrame(int32_t *result)
{
    if (_encoder == nullptr) {
        if (_encoderStarted == 0) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "frame before the encoder started: not encoded");
        } else {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Not initaialized");
        }
        *result = VCM_UNINITIALIZED;
        return false;
    }
    // Counted before the empty-type check and before any drop, so framesOffered includes frames
    // that are never encoded. Frames that arrive without an encoder are not counted.
    ++_framesOffered;
    if (NextFrameType() == kFrameEmpty) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "_nextFrameType == kFrameEmpty");
        *result = VCM_OK;
        return false;
    }
    return true;
}

// The input frame rate over windows of a second.
void VideoCodingModuleImpl::CountInputFrame()
{
    ++_inputRateCount;
    const int64_t nowUs = TickTime::MicrosecondTimestamp();
    // The window closes on the first frame at least 1000000 us after its start, so it is usually a
    // little longer than a second. The count is therefore scaled by the real length: 31 frames in
    // 1033 ms give 31000 / 1033 = 30.
    if (nowUs - _inputRateWindowStartUs > 999999) {
        const int64_t elapsedMs = (nowUs - _inputRateWindowStartUs) / 1000;
        _inputFrameRate = elapsedMs == 0 ? 0 : static_cast<uint32_t>(_inputRateCount * 1000 / elapsedMs);
        _inputRateCount = 0;
        _inputRateWindowStartUs = nowUs;
    }
}

// Encodes with the requested frame type, which then becomes delta; a failed
// encode puts the request back, so the next frame carries it.
int32_t VideoCodingModuleImpl::EncodeWithRequestedType(const std::function<int32_t(FrameType)> &encode)
{
    _mediaOpt->EnableQmUpdate();
    FrameType requested;
    {
        // Reading the request and resetting it to delta happen under one lock, which is released
        // before encoding. A request that FrameTypeRequest stores while a successful encode is
        // running is thus kept for the next frame.
        CriticalSectionScope typeLock(_frameTypeCritSect);
        requested = _nextFrameType;
        _nextFrameType = kVideoFrameDelta;
    }
    const int32_t result = encode(requested);
    // Only negative results are failures. Zero and positive ones are both returned as VCM_OK.
    if (result < 0) {
        {
            CriticalSectionScope typeLock(_frameTypeCritSect);
            _nextFrameType = requested;
        }
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Encode error: %d", static_cast<int>(result));
        return result;
    }
    return VCM_OK;
}

// Path of a raw frame: acceptance, rate counting, recording of the size, drop checks, then
// encoding. The send lock is held all the way, so the encoder cannot be replaced by
// RegisterSendCodec or SetSessionStarting in the middle of a frame.
int32_t VideoCodingModuleImpl::AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics,
                                             const void *codecSpecificInfo)
{
    (void)metrics;
    CriticalSectionScope lock(_sendCritSect);
    int32_t early = VCM_OK;
    if (!AcceptFrame(&early)) {
        return early;
    }
    CountInputFrame();
    (void)_mediaOpt->OnIncomingFrame();
    // Hardware H.265 records the target size when both of its sides are given. A 1920x1080 frame
    // with a 1280x720 target is reported as 1280x720 by GetEncodedSize. With one side zero the
    // frame's own size is used.
    if (_sendCodecType == kVideoCodecH265Hard && frame.targetWidth != 0 && frame.targetHeight != 0) {
        _encodedWidth = frame.targetWidth;
        _encodedHeight = frame.targetHeight;
    } else {
        _encodedWidth = frame.Width();
        _encodedHeight = frame.Height();
    }
    // When the switch is set, ShapingDrop is not called at all, so a pending drop flag in
    // _mediaOpt also stays as it is.
    if (_netAteDropDisabled == 0 && ShapingDrop("AddVideoFrame", true, false, true)) {
        // A dropped frame is answered like an encoded one. The requested frame type has not been
        // taken yet, so a pending key frame request moves on to the next frame.
        return VCM_OK;
    }
    return EncodeWithRequestedType([&](FrameType requested) {
        VME_TRACE(kTraceModule, kTraceDebug, TraceId(_id), "[enc_frame]id(%d) ts(%lu) orientation(%d)",
                  static_cast<int>(_id), static_cast<unsigned long>(frame.TimeStamp()),
                  static_cast<int>(frame.orientation));
        return _encoder->Encode(frame, codecSpecificInfo, requested, 0);
    });
}

// Shares acceptance and encoding with AddVideoFrame but does not feed the input frame rate, so
// inputFrameRate in the statistics does not reflect these frames.
int32_t VideoCodingModuleImpl::AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics,
                                                        const void *codecSpecificInfo)
{
    (void)metrics;
    CriticalSectionScope lock(_sendCritSect);
    int32_t early = VCM_OK;
    if (!AcceptFrame(&early)) {
        return early;
    }
    (void)_mediaOpt->OnIncomingFrame();
    _encodedWidth = frame.width;
    _encodedHeight = frame.height;
    // The network adaptation is asked whatever the drop switch says; only
    // screen content uses the data-conference check, without a cap.
    if (ShapingDrop("AddPixelBufferVideoFrame", false, true, true)) {
        return VCM_OK;
    }
    return EncodeWithRequestedType([&](FrameType requested) {
        return _encoder->EncodePixelBuffer(frame, codecSpecificInfo, requested, 0);
    });
}

// Same path and same drop switch as AddVideoFrame, except that the recorded size is simply that of
// the texture. The lambda captures by reference, which works because EncodeWithRequestedType calls
// it before returning.
int32_t VideoCodingModuleImpl::AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics,
                                                    const void *codecSpecificInfo)
{
    (void)metrics;
    CriticalSectionScope lock(_sendCritSect);
    int32_t early = VCM_OK;
    if (!AcceptFrame(&early)) {
        return early;
    }
    CountInputFrame();
    (void)_mediaOpt->OnIncomingFrame();
    _encodedWidth = frame.width;
    _encodedHeight = frame.height;
    if (_netAteDropDisabled == 0 && ShapingDrop("AddVideoTextureFrame", true, false, false)) {
        return VCM_OK;
    }
    return EncodeWithRequestedType([&](FrameType requested) {
        return _encoder->EncodeTexture(frame, codecSpecificInfo, requested, 0);
    });
}

int32_t VideoCodingModuleImpl::AddVideoCodedFrame(const CodedFrame &frame, const void *codecSpecificInfo)
{
    (void)_mediaOpt->OnIncomingFrame();
    _encodedWidth = frame.width;
    _encodedHeight = frame.height;
    // Without an encoder a coded frame is skipped and answered VCM_OK, whereas the raw entries
    // answer VCM_UNINITIALIZED.
    if (_encoder == nullptr) {
        return VCM_OK;
    }
    const int32_t result = _encoder->EncodeCoded(frame, codecSpecificInfo, _nextFrameType);
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Encode error: %d", static_cast<int>(result));
        return result;
    }
    return VCM_OK;
}

// Stores the type for the next raw frame and, for an encoder with an internal source, also asks
// the encoder directly. It takes the encoder lock and not the send lock, so a request does not
// have to wait for a frame that is being encoded under the send lock.
int32_t VideoCodingModuleImpl::FrameTypeRequest(FrameType frameType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "frameType:%d", static_cast<int>(frameType));
    CriticalSectionScope lock(_encoderCritSect);
    {
        CriticalSectionScope typeLock(_frameTypeCritSect);
        // Stored before the encoder is asked, so a failed RequestFrame leaves the request pending.
        // The method returns VCM_OK in either case.
        _nextFrameType = frameType;
    }
    if (_encoder != nullptr && _encoder->InternalSource() != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "Enter InternalSource ...");
        if (_encoder->RequestFrame(frameType) < 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id),
                      "RequestFrame fail in FrameTypeRequest!, _nextFrameType:%d ", static_cast<int>(frameType));
        } else {
            // The encoder has accepted the request itself. Leaving the type stored would ask for
            // the same frame a second time.
            CriticalSectionScope typeLock(_frameTypeCritSect);
            _nextFrameType = kVideoFrameDelta;
        }
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SentFrameCount(uint32_t &key, uint32_t &delta) const
{
    CriticalSectionScope lock(_sendCritSect);
    return _mediaOpt->EncodedFrameCounts(key, delta);
}

int32_t VideoCodingModuleImpl::GetEncoderStatistics(VideoEncoderStatistics &statistics)
{
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        // Without an encoder only these two fields are written; the rest of the structure keeps
        // what the caller put there.
        statistics.framesEncoded = 0;
        statistics.keyFrames = 0;
        return VCM_OK;
    }
    (void)_encoder->GetStatistics(statistics);
    // Written after GetStatistics, so the module's own counts replace anything the encoder put
    // into these fields.
    statistics.framesOffered = _framesOffered;
    statistics.shapingDrops = _shapingDrops;
    statistics.inputFrameRate = _inputFrameRate;
    // If the encoder reports no complete size, the size recorded by the latest frame entry is used
    // for both sides.
    if (statistics.width == 0 || statistics.height == 0) {
        statistics.width = _encodedWidth;
        statistics.height = _encodedHeight;
    }
    return VCM_OK;
}

// Reads two values through params, which must not be null. With an encoder they go straight to it
// and are not stored; without one they wait for ConfigEncoder.
int32_t VideoCodingModuleImpl::SetChrEncoderParams(const uint32_t params[2])
{
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder != nullptr) {
        return _encoder->SetChrParams(params);
    }
    _encChrParamsRequested[0] = params[0];
    _encChrParamsRequested[1] = params[1];
    // Zeroing the applied pair makes any stored pair other than {0, 0} count as new when
    // ConfigEncoder compares them.
    _encChrParamsApplied[0] = 0;
    _encChrParamsApplied[1] = 0;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetRateCtrlValue(uint32_t value)
{
    _rateCtrlValue = value;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetRawFrameRateFlag(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _rawFrameRateFlag = flag;
    _mediaOpt->SetRawFrameRateFlag(static_cast<uint8_t>(flag));
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableProtectionType(uint32_t value)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableProtectionType(value);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetAuxValue(uint32_t value)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->SetAuxValue(value);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->SetUserFrameRateRange(maxRate, minRate);
    return VCM_OK;
}

// Builds the whole scope before taking the lock, so _qmResolution receives a complete list. All
// four arrays must be given, even for a count of 0, and each must hold at least as many entries as
// are read.
int32_t VideoCodingModuleImpl::SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                                        const uint32_t *minFrameRates, const uint32_t *maxFrameRates)
{
    if (widths == nullptr || heights == nullptr || minFrameRates == nullptr || maxFrameRates == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    VCMQmScope scope{};
    // Entries beyond kResolutionLevelMax are ignored without an error, which keeps the copy inside
    // the fixed arrays of the scope.
    const uint32_t used = std::min<uint32_t>(count, kResolutionLevelMax);
    for (uint32_t i = 0; i < used; ++i) {
        // Values are narrowed to 16 bits without a check: 1920 stays 1920, but 70000 would become
        // 4464.
        scope.widthList[i] = static_cast<uint16_t>(widths[i]);
        scope.heigthList[i] = static_cast<uint16_t>(heights[i]);
        scope.minFrameRate[i] = static_cast<uint16_t>(minFrameRates[i]);
        scope.maxFrameRate[i] = static_cast<uint16_t>(maxFrameRates[i]);
    }
    scope.listSize = static_cast<uint16_t>(used);
    CriticalSectionScope lock(_sendCritSect);
    _qmResolution.SetScope(scope);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameSize(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableARSCtrlFrameSize(flag);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameRate(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableARSCtrlFrameRate(flag);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlBitRate(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableARSCtrlBitRate(flag);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableComplementVideoARS(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _mediaOpt->EnableComplementVideoARS(flag);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs)
{
    CriticalSectionScope lock(_sendCritSect);
    frames = _framesEncodedLastSecond;
    // Adding a half before the cast rounds to the nearest whole number: 256.6 becomes 257 and
    // 256.4 becomes 256. The frame count above does not depend on type or period.
    kbps = static_cast<uint32_t>(_mediaOpt->SentBitRateKbps(type, periodMs) + 0.5F);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetEncodedSize(uint32_t &width, uint32_t &height)
{
    CriticalSectionScope lock(_sendCritSect);
    width = _encodedWidth;
    height = _encodedHeight;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::LastFrameMarker(uint32_t &marker)
{
    CriticalSectionScope lock(_sendCritSect);
    return _mediaOpt->LastFrameMarker(marker);
}

int32_t VideoCodingModuleImpl::GetEncodeTime(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs, uint32_t &lastMs)
{
    CriticalSectionScope lock(_sendCritSect);
    // Cleared first so that the caller reads zeros, not old values, when there is no encoder.
    maxMs = minMs = avgMs = lastMs = 0;
    if (_encoder != nullptr) {
        _encoder->EncodeTimes(maxMs, minMs, avgMs, lastMs);
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetTargetBitrate(uint32_t &kbps)
{
    CriticalSectionScope lock(_sendCritSect);
    kbps = _encoder != nullptr ? _encoder->BitRate() : 0;
    return VCM_OK;
}

// Gives the size after a resize step, from the encoder if it can tell and otherwise by plain
// division. The outputs are filled on every path, so a caller may use them even when the result is
// an error.
int32_t VideoCodingModuleImpl::GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times,
                                                      uint32_t &outWidth, uint32_t &outHeight)
{
    outWidth = 0;
    outHeight = 0;
    // Must come before the divisions below, which would otherwise divide by zero. The size is
    // passed through unchanged.
    if (times == 0) {
        outWidth = width;
        outHeight = height;
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                  "#fec# resizeTimes is 0!!!set taget resolution to initial width %u height %u",
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        return VCM_ERROR;
    }
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        // Both sides are divided, with fractions cut off: 1280x720 with times 2 gives 640x360, and
        // with times 3 it gives 426x240. The result is still VCM_ERROR, which marks the size as an
        // estimate.
        outWidth = width / times;
        outHeight = height / times;
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                  "#fec# encoder is NUll!!!set taget resolution to width %u height %u",
                  static_cast<unsigned>(outWidth), static_cast<unsigned>(outHeight));
        return VCM_ERROR;
    }
    const int32_t result = _encoder->GetResizeResolution(width, height, times & 0xFF, outWidth, outHeight);
    if (result >= 0) {
        return result;
    }
    // Replaces whatever the failed call may have left in the outputs with the same plain division,
    // and keeps the encoder's error code as the result.
    outWidth = width / times;
    outHeight = height / times;
    VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
              "#fec# GetEncResizeResolution failed!set taget resolution to width %u height %u",
              static_cast<unsigned>(outWidth), static_cast<unsigned>(outHeight));
    return result;
}

int32_t VideoCodingModuleImpl::GetEncoderAnalysisData(uint64_t &first, uint64_t &second)
{
    CriticalSectionScope lock(_sendCritSect);
    // Without an encoder the outputs are left untouched and the result is still VCM_OK, so callers
    // should set them beforehand.
    if (_encoder != nullptr) {
        _encoder->GetFrameCost(first, second);
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps)
{
    CriticalSectionScope lock(_sendCritSect);
    const int32_t result = _mediaOpt->GetEncodingFpsAndRate(intervalMs, fps, kbps);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "senderTimeInterval %u ucTxFps %d, usTxBrRaw %d",
              static_cast<unsigned>(intervalMs), static_cast<int>(fps), static_cast<int>(kbps));
    return result;
}

// Records the session state and, on a start, makes the encoder from the codec that
// RegisterSendCodec stored earlier. Module instances with a channel type other than 2 are refused
// before any state changes.
int32_t VideoCodingModuleImpl::SetSessionStarting(uint32_t starting)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "isStarting:%d _channelType:%d", static_cast<int>(starting),
              static_cast<int>(_channelType));
    if (_channelType != 2) {
        return VCM_ERROR;
    }
    CriticalSectionScope lock(_sendCritSect);
    // Set before the encoder is made and kept even if that fails. AcceptFrame then reports the
    // missing encoder as an error, and a later RegisterSendCodec tries again.
    _encoderStarted = starting;
    if (starting == 0) {
        return VCM_OK;
    }
    // A copy, because ConfigEncoder may change codecType in it and the stored codec should keep
    // the type that was registered.
    VideoCodec settings = *_codecDataBase->GetSendCodec();
    // Without a size no encoder can be made yet, and that is no error. Since the session now
    // counts as started, the next RegisterSendCodec makes it.
    if (settings.width == 0 || settings.height == 0) {
        return VCM_OK;
    }
    const int32_t result = ConfigEncoder(settings);
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "ConfigEncoder failed");
    }
    return result;
}

// Changes rate, frame rate and size on an encoder that already exists, then stores them in the
// data base. The other codec fields come from the current send codec, not from the caller.
int32_t VideoCodingModuleImpl::SetSendCodec(const VideoCodec *settings)
{
    if (settings == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    CriticalSectionScope lock(_sendCritSect);
    VideoCodec wanted = *settings;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "sendSendCodec height: %u, width: %u, FPS: %u",
              static_cast<unsigned>(wanted.height), static_cast<unsigned>(wanted.width),
              static_cast<unsigned>(wanted.reservedSetting));
    if (_encoder != nullptr && _encoder->IsVideoScene() == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "scene is not video");
        // Replaces the wanted rate in both directions: 15 and 60 both become 30 for a scene that
        // is not video.
        wanted.maxFramerate = 30;
    }
    // Without a quality-mode settings callback (the send channel registers
    // one when it is made) that step is left out.
    if (_qmSettingsCallback != nullptr) {
        (void)_qmSettingsCallback->SetVideoQMSettings(wanted.maxFramerate, wanted.width, wanted.height);
    }
    // Starts from the codec in use, so only the four fields assigned below differ when it is
    // registered again.
    VideoCodec copy{};
    (void)SendCodec(&copy);
    copy.width = wanted.width;
    copy.height = wanted.height;
    copy.maxFramerate = wanted.maxFramerate;
    copy.startBitrate = wanted.sendBitrate;
    // Checked only here, so the quality-mode callback has already been told of the new values when
    // this error is returned.
    if (_encoder == nullptr) {
        return VCM_ERROR;
    }
    // Uses the lower of the two rates, where a coded rate of 0 means not given. With a maximum of
    // 30, a coded rate of 15 gives 15, while 0 or 60 gives 30.
    const uint8_t codedRate = wanted.codedFramerate != 0 && wanted.codedFramerate < wanted.maxFramerate
                                  ? wanted.codedFramerate
                                  : wanted.maxFramerate;
    // Comes before the data base is updated, so rates the encoder refuses do not end up in the
    // stored codec.
    const int32_t result = _encoder->SetRates(wanted.sendBitrate, codedRate);
    if (result < 0) {
        return result;
    }
    (void)_codecDataBase->RegisterSendCodec(&copy, 2, 1024);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetComplexityControlQP(uint32_t value)
{
    // Kept even when it cannot be applied now; ConfigEncoder passes it to the next encoder it
    // makes.
    _complexityControlQP = value;
    if (_encoderStarted == 0) {
        return VCM_OK;
    }
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder != nullptr && _encoder->InternalSource() == 0) {
        return _encoder->SetComplexityControlQP(value);
    }
    return VCM_OK;
}

// Only the value 1 has an effect in ShapingDrop, and only for the send types that its caller
// allows.
int32_t VideoCodingModuleImpl::SetDataConfMode(uint32_t value)
{
    CriticalSectionScope lock(_sendCritSect);
    _dataConfMode = value;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::ReleaseEncoder()
{
    CriticalSectionScope lock(_sendCritSect);
    _codecDataBase->ReleaseEncoder();
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterControlVideoSourceCB(void *callback, uint32_t, uint32_t, uint32_t, uint32_t,
                                                            uint32_t, uint32_t)
{
    CriticalSectionScope lock(_sendCritSect);
    _controlVideoSourceCB = callback;
    // An encoder that exists now gets the callback at once. Without one, the pointer is only
    // stored in the module.
    if (_encoder != nullptr) {
        _encoder->RegisterControlVideoSourceCB(callback);
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeRegisterControlVideoSourceCB(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                              uint32_t, uint32_t)
{
    CriticalSectionScope lock(_sendCritSect);
    _controlVideoSourceCB = nullptr;
    if (_encoder != nullptr) {
        _encoder->DeRegisterControlVideoSourceCB();
    }
    return VCM_OK;
}

// A nonzero flag turns off all drop checks in AddVideoFrame and AddVideoTextureFrame.
// AddPixelBufferVideoFrame does not look at it.
int32_t VideoCodingModuleImpl::SetNetATEFrameDropDisabled(uint32_t flag)
{
    CriticalSectionScope lock(_sendCritSect);
    _netAteDropDisabled = flag;
    return VCM_OK;
}

// Without an encoder the three encoder settings answer VCM_UNINITIALIZED.
int32_t VideoCodingModuleImpl::SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf,
                                           uint16_t &markInterval)
{
    CriticalSectionScope lock(_sendCritSect);
    // markInterval is not written on this path, so the caller must look at the result before using
    // it.
    if (_encoder == nullptr) {
        return VCM_UNINITIALIZED;
    }
    _encoder->SetLtrfInfo(markedTimeStamp, rttMs, useLtrf, markInterval);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetKeyFramePeriodAtLowBitrate(uint32_t enable)
{
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        return VCM_UNINITIALIZED;
    }
    // Switching off passes kRestoreConfigured in place of a period, so the module does not have to
    // remember the earlier one.
    const uint32_t period = enable != 0 ? 5 : kRestoreConfigured;
    const int32_t result = _encoder->SetKeyFramePeriod(period);
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "#fec# SetKeyFramePeriod failed! period %u Error: %d",
                  static_cast<unsigned>(period), static_cast<int>(result));
    }
    return result;
}

int32_t VideoCodingModuleImpl::SetCodecHighQuality(uint32_t high)
{
    CriticalSectionScope lock(_sendCritSect);
    if (_encoder == nullptr) {
        return VCM_UNINITIALIZED;
    }
    // Works like the key frame period: a fixed value when switched on, and kRestoreConfigured when
    // switched off.
    const uint32_t quality = high != 0 ? 2 : kRestoreConfigured;
    const int32_t result = _encoder->SetCodecQuality(quality);
    if (result < 0) {
        // The two branches differ only in the trace text; the encoder's error is returned in both.
        if (high != 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "#fec# SetCodecHighQuality failed! quality %u Error:%d",
                      static_cast<unsigned>(quality), static_cast<int>(result));
        } else {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "#fec# SetCodecHighQuality failed! period %u Error:%d",
                      static_cast<unsigned>(quality), static_cast<int>(result));
        }
    }
    return result;
}

}  // namespace vme_engine
