// The coding module's receive side.
#include <algorithm>
#include <new>

#include "support/securec.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/coding/video_coding_impl.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_times.h"
#include "video_engine/netate/netate_adapter_api.h"

namespace vme_engine {
namespace {

// The receive statistics window closes more than 1000999 us after it opened.
constexpr int64_t kStatisticsWindowUs = 1001000;

int32_t TraceId(int32_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

vme_v_netate::NetATERecvContext *RecvContext(void *context)
{
    return static_cast<vme_v_netate::NetATERecvContext *>(context);
}

}  // namespace

uint32_t VCMFrameTypeOfNetATECode(int32_t code)
{
    return code == 7 ? static_cast<uint32_t>(kAltRefFrame) : static_cast<uint32_t>(code - 3);
}

bool VideoCodingModuleImpl::NetAteActive() const
{
    return _netAteEnabled != 0 && _netAteRecvContext != nullptr &&
           vme_v_netate::VME_V_NetATE_RecvIsActive(RecvContext(_netAteRecvContext)) != 0;
}

void VideoCodingModuleImpl::FreePendingFrames()
{
    for (PendingFrame &pending : _pendingFrames) {
        delete pending.frame;
        delete[] pending.data;
    }
    _pendingFrames.clear();
}

int32_t VideoCodingModuleImpl::InitializeReceiver()
{
    CriticalSectionScope lock(_receiveCritSect);
    _codecDataBase->ResetReceiver();
    _timing->Reset();
    _decoder = nullptr;
    _decodedFrameCallback->SetReceiveCallback(nullptr);
    _frameTypeCallback = nullptr;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCodec(const VideoCodec *settings, int32_t numberOfCores,
                                                    uint32_t requireKeyFrame)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "receiveCodec: 0x%x numberOfCores: %d requireKeyFrame: %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(settings)), static_cast<int>(numberOfCores),
              static_cast<int>(requireKeyFrame));
    CriticalSectionScope lock(_receiveCritSect);
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "receiveCodec == NULL");
        return VCM_PARAMETER_ERROR;
    }
    _receiveCodecCopy = *settings;
    return _codecDataBase->RegisterReceiveCodec(settings, numberOfCores, requireKeyFrame);
}

int32_t VideoCodingModuleImpl::RegisterExternalDecoder(VideoDecoder *decoder, uint8_t payloadType,
                                                       uint32_t internalRenderTiming)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "externalDecoder: 0x%x payloadType: %d internalRenderTiming: %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(decoder)), static_cast<int>(payloadType),
              static_cast<int>(internalRenderTiming));
    CriticalSectionScope lock(_receiveCritSect);
    if (decoder != nullptr) {
        return _codecDataBase->RegisterExternalDecoder(decoder, payloadType, internalRenderTiming);
    }
    _decoder = nullptr;
    return _codecDataBase->DeRegisterExternalDecoder(payloadType);
}

int32_t VideoCodingModuleImpl::RegisterReceiveCallback(VCMReceiveCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "receiveCallback: 0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
    _decodedFrameCallback->SetReceiveCallback(callback);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetThreadStopFlag(uint32_t flag)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "bStopFlag: %d", static_cast<int>(flag));
    _decodedFrameCallback->SetThreadStopFlag(flag);
    return VCM_OK;
}

uint32_t VideoCodingModuleImpl::IsDecoding() const
{
    return _isDecoding;
}

int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VCMFrameTypeCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "RegisterFrameTypeCallback()");
    CriticalSectionScope lock(_receiveCritSect);
    _frameTypeCallback = callback;
    return VCM_OK;
}

void VideoCodingModuleImpl::ReceiveStatisticsWindow(int64_t nowUs)
{
    // The accumulators grow under the same lock (DecodeFrame), and the
    // process thread reads the window's results under it.
    CriticalSectionScope lock(_recordCritSect);
    if (nowUs - _statsWindowStartUs >= kStatisticsWindowUs) {
        _receiveBytesPerSecond = _bytesAccumulated;
        _receiveFrameRate = _framesAccumulated;
        _bytesAccumulated = 0;
        _framesAccumulated = 0;
        _statsWindowStartUs = nowUs;
    }
}

void VideoCodingModuleImpl::WaitForFrame(void *context, uint16_t maxWaitMs)
{
    int64_t waitMs = maxWaitMs;
    {
        CriticalSectionScope lock(_recordCritSect);
        const int64_t untilWindowUs = _statsWindowStartUs + kStatisticsWindowUs - TickTime::MicrosecondTimestamp();
        if (untilWindowUs > 0) {
            waitMs = std::min(waitMs, (untilWindowUs + 999) / 1000);
        }
    }
    if (_decoder != nullptr && _decodedWidth != 96 && _decodedHeight != 96) {
        const int64_t next = _decoder->NextFreezeTickMs();
        const int64_t untilTickMs = next - VcmNowMs();
        if (next >= 0 && untilTickMs > 0) {
            waitMs = std::min(waitMs, untilTickMs);
        }
    }
    (void)vme_v_netate::VME_V_NetATE_Recv_WaitForFrame(RecvContext(context), static_cast<uint32_t>(waitMs));
}

void VideoCodingModuleImpl::WakeDecoder()
{
    if (NetAteActive()) {
        (void)vme_v_netate::VME_V_NetATE_Recv_Wake(RecvContext(_netAteRecvContext));
    }
}

int32_t VideoCodingModuleImpl::Decode(uint16_t maxWaitMs)
{
    const int64_t nowUs = TickTime::MicrosecondTimestamp();
    ReceiveStatisticsWindow(nowUs);
    if (_decoder != nullptr && _decodedWidth != 96 && _decodedHeight != 96) {
        _decoder->FreezeTick();
    }
    if (!NetAteActive()) {
        return VCM_PARAMETER_ERROR;
    }
    vme_v_netate::NetATERecvContext *context = RecvContext(_netAteRecvContext);
    if (_lastGoodDecodeUs == 0) {
        _statsWindowStartUs = nowUs;
        _lastGoodDecodeUs = nowUs;
    }
    uint32_t size = 0;
    uint8_t catchUp = 0;
    (void)vme_v_netate::VME_V_NetATE_Recv_GetFrameSize(context, &size, static_cast<int32_t>(_lastLog2MaxFrameNum),
                                                       &catchUp);
    bool tookComplete = false;
    if (size != 0) {
        auto *data = new (std::nothrow) uint8_t[size + 4]();
        if (data == nullptr) {
            return VCM_MEMORY;
        }
        uint32_t length = size + 4;
        int32_t complete = 0;
        int32_t frameCode = 0;
        int32_t needKey = 0;
        int32_t needKeyAfterReset = 0;
        uint8_t payloadType = 0;
        uint32_t timeStamp = 0;
        uint16_t rotation = 0;
        int32_t temporal = 0;
        (void)vme_v_netate::VME_V_NetATE_Recv_GetFrame(context, data, &length, &complete, &frameCode, &needKey,
                                                       &needKeyAfterReset, &payloadType, &timeStamp, &rotation,
                                                       &temporal, static_cast<uint16_t>(_id));
        VideoTimesNote("decode", timeStamp);
        if (needKey != 0) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "DecoderIDRRequest");
            if (_decoderIdrRequest != nullptr) {
                (void)_decoderIdrRequest->RequestIDR();
            }
        }
        if (complete == 1) {
            EncodedImage image;
            image._timeStamp = timeStamp;
            image._frameType = VCMFrameTypeOfNetATECode(frameCode);
            image._buffer = data;
            image._length = length;
            image._size = length;
            image._completeFrame = 1;
            auto *frame = new (std::nothrow) VCMFrameBuffer(image);
            if (frame != nullptr) {
                frame->_renderTimeMs = nowUs / 1000;
                frame->_length = length;
                frame->_payloadType = payloadType;
                frame->_rotation = rotation;
                frame->_extValue = static_cast<uint32_t>(temporal);
            }
            _pendingFrames.push_back({nowUs / 1000, frame, data});
            tookComplete = true;
        } else {
            delete[] data;
        }
    }
    int32_t result = VCM_ERROR;
    if (!_pendingFrames.empty()) {
        PendingFrame pending = _pendingFrames.front();
        _pendingFrames.pop_front();
        if (pending.frame == nullptr) {
            result = VCM_NO_FRAME_TIMEOUT;
        } else {
            result = DecodeFrame(*pending.frame, catchUp, 1);
            if (result < 0 && _decoderIdrRequest != nullptr) {
                (void)_decoderIdrRequest->RequestIDR();
            }
            if (result == VCM_NETATE_FIR) {
                (void)vme_v_netate::VME_V_NetATE_Recv_ForceFir(context, 1);
            }
            if (_decoder != nullptr) {
                _lastLog2MaxFrameNum = _decoder->Log2MaxFrameNum();
            }
        }
        delete pending.frame;
        delete[] pending.data;
    }
    if (size == 0) {
        WaitForFrame(context, maxWaitMs);
    }
    const int64_t afterUs = TickTime::MicrosecondTimestamp();
    if (afterUs - _lastGoodDecodeUs > static_cast<int64_t>(_noFrameTimeoutMs) * 1000 && !tookComplete) {
        return VCM_NO_FRAME_TIMEOUT;
    }
    if (result != 0) {
        return VCM_OK;
    }
    _lastGoodDecodeUs = afterUs;
    return _receiveFrameRate > 2 ? VCM_DECODED_FRAME_RATE : VCM_OK;
}

int32_t VideoCodingModuleImpl::Decode(uint32_t framePresent, const EncodedImage &image, uint32_t &firRequest)
{
    firRequest = 0;
    const int64_t nowUs = TickTime::MicrosecondTimestamp();
    ReceiveStatisticsWindow(nowUs);
    if (_decoder != nullptr) {
        _decoder->FreezeTick();
    }
    if (_lastGoodDecodeUs == 0) {
        _statsWindowStartUs = nowUs;
        _lastGoodDecodeUs = nowUs;
    }
    int32_t result = VCM_ERROR;
    if (framePresent != 0) {
        VCMFrameBuffer frame(image);
        frame._renderTimeMs = nowUs / 1000;
        frame._length = image._length;
        frame._payloadType = image._payloadType;
        frame._rotation = image._rotation;
        result = DecodeFrame(frame, 0, 0);
        if (result < 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "decode err");
            if (_decoderIdrRequest != nullptr) {
                (void)_decoderIdrRequest->RequestIDR();
            }
            if (result == VCM_NETATE_FIR) {
                firRequest = 1;
            }
        }
        if (_decoder != nullptr) {
            _lastLog2MaxFrameNum = _decoder->Log2MaxFrameNum();
        }
    } else {
        SleepMS(2);
        if (TickTime::MicrosecondTimestamp() - _lastGoodDecodeUs > static_cast<int64_t>(_noFrameTimeoutMs) * 1000) {
            return VCM_NO_FRAME_TIMEOUT;
        }
    }
    if (result != 0) {
        return VCM_OK;
    }
    _lastGoodDecodeUs = TickTime::MicrosecondTimestamp();
    return _receiveFrameRate > 2 ? VCM_DECODED_FRAME_RATE : VCM_OK;
}

void VideoCodingModuleImpl::ApplyDisplaySettings()
{
    VideoDecoder *codec = _decoder->Decoder();
    if (codec == nullptr) {
        return;
    }
    {
        CriticalSectionScope lock(_windowCritSect);
        if (_nativeWindow != nullptr) {
            (void)codec->SetNativeWindow(_nativeWindow, _cropType);
        }
    }
    if (_displayParam1 != 0xFFFFFFFF) {
        (void)codec->SetDisplayParam1(static_cast<int32_t>(_displayParam1));
        _displayParam1 = 0xFFFFFFFF;
    }
    if (_displayParam2 != 0) {
        (void)codec->SetDisplayParam2(static_cast<int32_t>(_displayParam2));
        _displayParam2 = 0;
    }
    if (_displayParam3[0] != 0 || _displayParam3[1] != 0) {
        (void)codec->SetDisplayParam3(static_cast<int32_t>(_displayParam3[0]), static_cast<int32_t>(_displayParam3[1]),
                                      0.0F, 0.0F, 0.0F);
        _displayParam3[0] = 0;
        _displayParam3[1] = 0;
    }
}

int32_t VideoCodingModuleImpl::DecodeFrame(VCMFrameBuffer &frame, uint32_t dropAfterDecoding,
                                           uint32_t checkDecodability)
{
    const bool renderTiming = _codecDataBase->RenderTiming();
    {
        // The process thread asks the decoder for its frame rate under the
        // lock, and the receiver's set-up changes the codec data base under
        // it.
        CriticalSectionScope lock(_receiveCritSect);
        _decoder =
            _codecDataBase->SetDecoder(frame._payloadType, _decodedFrameCallback.get(), _ptChangedCallback.get());
    }
    if (_decoder != nullptr && (_chrDecParamsRequested[0] != _chrDecParamsApplied[0] ||
                                _chrDecParamsRequested[1] != _chrDecParamsApplied[1])) {
        (void)_decoder->SetChrDecoderParams(&_chrDecParamsRequested[0]);
        if (_decoder->CodecType() == kVideoCodecH264Dec) {
            (void)_decoder->SetDecodeTimeThreshold(&_chrDecParamsRequested[1]);
        }
        _chrDecParamsApplied[0] = _chrDecParamsRequested[0];
        _chrDecParamsApplied[1] = _chrDecParamsRequested[1];
    }
    _isDecoding = 1;
    if (renderTiming != _renderTiming) {
        _renderTiming = renderTiming;
        if (_timing->Extrapolator() != nullptr) {
            _timing->Extrapolator()->Reset(VcmNowMs());
        }
    }
    if (_decodingDataHook != nullptr && frame._length != 0) {
        VCMHookFrameRecord record{};
        record.first = static_cast<uint32_t>(ReceiveCodec());
        record.data = frame._buffer;
        record.size = frame._size;
        record.length = frame._length;
        _decodingDataHook->OnFrame(record);
        frame._length = record.length <= frame._size ? record.length : frame._size;
    }
    if (_decoderInputHook != nullptr && frame._length != 0) {
        VCMHookFrameRecord record{};
        record.first = 99;
        record.second = kVideoCodecUnknown;
        record.data = frame._buffer;
        record.size = frame._size;
        record.length = frame._length;
        _decoderInputHook->OnFrame(record);
    }
    {
        CriticalSectionScope lock(_recordCritSect);
        if (_recordMode == 1 && _recordBuffer != nullptr) {
            while (_recordBuffer->state == kRecordReading) {
                SleepMS(5);
            }
            _recordBuffer->state = kRecordCapturing;
            if (_recordRawImage == 0) {
                if (_recordWaitKeyFrame != 0 && frame._frameType != kKeyFrame) {
                    (void)RequestKeyFrame();
                    _recordBuffer->state = kRecordIdle;
                    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id),
                              "Wait for keyfram, just give up this frame data!");
                } else {
                    _recordWaitKeyFrame = 0;
                    _recordBuffer->codec = _receiveCodecCopy;
                    if (_recordBuffer->data == nullptr ||
                        memcpy_s(_recordBuffer->data, _recordBuffer->dataLength, frame._buffer, frame._length) != 0) {
                        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s failed");
                    } else {
                        _recordBuffer->dataLength = frame._length;
                    }
                    _recordBuffer->frameType = VideoFrameTypeToFrameType(frame._frameType);
                    _recordBuffer->timeStamp = frame._timeStamp;
                }
            }
        }
    }
    if (_decoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "decoder has not created for some reason!");
        _isDecoding = 0;
        CriticalSectionScope lock(_recordCritSect);
        if (_recordMode == 1 && _recordBuffer != nullptr) {
            _recordBuffer->state = kRecordIdle;
            (void)ReleaseDecodedRawImage();
        }
        return VCM_NO_DECODER;
    }
    ApplyDisplaySettings();
    DecoderOutputInfo info{};
    int32_t result = _decoder->Decode(frame, info, dropAfterDecoding, checkDecodability);
    const int64_t now = VcmNowMs();
    if (_LastVcmDecodeTime != 0) {
        const auto gap = static_cast<uint32_t>(now - _LastVcmDecodeTime);
        if (gap > 200) {
            if (_freezeCallback != nullptr) {
                _freezeCallback->notifyDecoderFreeze(gap);
            }
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "Dec_Freeze: diftime %4d, _LastVcmDecodeTime %lld",
                      static_cast<int>(gap), static_cast<long long>(_LastVcmDecodeTime));
        }
    }
    _LastVcmDecodeTime = now;
    _isDecoding = 0;
    if (result < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "[Dec Err]id(%d) %s %s Dec framets(%lu) err!ret:%d ",
                  static_cast<int>(_id), "Dfx_1_Bs_Dec", "Dfx_1_NotSmth_Net",
                  static_cast<unsigned long>(frame._timeStamp), static_cast<int>(result));
        {
            CriticalSectionScope lock(_recordCritSect);
            if (_recordMode == 1 && _recordBuffer != nullptr) {
                _recordBuffer->state = kRecordIdle;
                (void)ReleaseDecodedRawImage();
            }
        }
        if (result == VCM_DECODE_SKIPPED) {
            return VCM_OK;
        }
        if (NetAteActive()) {
            return VCM_NETATE_FIR;
        }
        (void)RequestKeyFrame();
        return result;
    }
    if (result == 0) {
        CriticalSectionScope lock(_recordCritSect);
        _bytesAccumulated += frame._length;
        _framesAccumulated += 1;
        if (_recordMode == 1 && _recordBuffer != nullptr) {
            if (GetDecodedRawImage() != 0) {
                VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Get decode rawImage failed for recorder");
                (void)ReleaseDecodedRawImage();
            } else if (_recordBuffer->state == kRecordCapturing) {
                if (_recordRawImage != 0) {
                    _recordBuffer->codec = _receiveCodecCopy;
                    if (_recordBuffer->data == nullptr ||
                        memcpy_s(_recordBuffer->data, _recordBuffer->dataLength, _recordImage->_buffer,
                                 _recordImage->_length) != 0) {
                        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "memcpy_s error !");
                    } else {
                        _recordBuffer->dataLength = _recordImage->_length;
                    }
                    _recordBuffer->timeStamp = _recordImage->_timeStamp;
                }
                _recordBuffer->width = static_cast<uint16_t>(_recordImage->_width);
                _recordBuffer->height = static_cast<uint16_t>(_recordImage->_height);
                _recordBuffer->state = kRecordFilled;
            }
            (void)ReleaseDecodedRawImage();
        }
        return VCM_OK;
    }
    if (result == 2) {
        CriticalSectionScope lock(_recordCritSect);
        if (_recordMode == 1 && _recordBuffer != nullptr) {
            _recordBuffer->state = kRecordIdle;
            (void)ReleaseDecodedRawImage();
        }
        return VCM_OK;
    }
    return result;
}

int32_t VideoCodingModuleImpl::RequestKeyFrame()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "_pDecoderIdrRequest:0x%x _frameTypeCallback:0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(_decoderIdrRequest)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(_frameTypeCallback)));
    if (_decoderIdrRequest != nullptr) {
        (void)_decoderIdrRequest->RequestIDR();
    }
    if (_frameTypeCallback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "%s %s %s No frame type request callback registered!",
                  "Dfx_1_Bs_Enc", "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt");
        return 1;
    }
    const int32_t result = _frameTypeCallback->FrameTypeRequest(kVideoFrameKey);
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id),
                  "%s %s Failed to request key frame in VideoCodingModuleImpl::RequestKeyFrame!", "Dfx_1_Bs_Enc",
                  "Dfx_1_NotSmth_Dec");
    }
    return result;
}

int32_t VideoCodingModuleImpl::DecodeFrameRate(uint32_t type, float &fps)
{
    CriticalSectionScope lock(_receiveCritSect);
    fps = 0;
    return _decoder != nullptr ? _decoder->FrameRate(type, fps) : VCM_OK;
}

int32_t VideoCodingModuleImpl::ResetDecoder()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "ResetDecoder()");
    CriticalSectionScope lock(_receiveCritSect);
    _decodedWidth = 0;
    _decodedHeight = 0;
    if (_decoder == nullptr) {
        return VCM_OK;
    }
    _timing->Reset();
    return _decoder->Reset();
}

int32_t VideoCodingModuleImpl::SetRenderDelay(uint32_t ms)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "SetRenderDelay(%u)", static_cast<unsigned>(ms));
    _timing->SetRenderDelay(ms);
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetDecoderStatistics(VCMDecoderStatisticsRecord &statistics)
{
    CriticalSectionScope lock(_receiveCritSect);
    if (_decoder == nullptr) {
        statistics.framesDecoded = 0;
        statistics.decodeErrors = 0;
        statistics.bytesDecoded = 0;
        statistics.deltaBytes = 0;
        statistics.deltaFrames = 0;
        statistics.keyFrames = 0;
        statistics.keyBytes = 0;
        statistics.stallCount = _stallCount;
        return VCM_OK;
    }
    statistics.framesDecoded = _decoder->FramesDecoded();
    statistics.decodeErrors = _decoder->DecodeErrors();
    statistics.bytesDecoded = _decoder->BytesDecoded();
    _decoder->FrameCounts(statistics.deltaBytes, statistics.deltaFrames, statistics.keyFrames, statistics.keyBytes);
    const VCMFreezeStatistics freeze = _decoder->FreezeStatistics();
    statistics.littleFreezeCount = freeze.littleCount;
    statistics.middleFreezeCount = freeze.middleCount;
    statistics.longFreezeCount = freeze.longCount;
    statistics.littleFreezeTimeMs = freeze.littleTimeMs;
    statistics.middleFreezeTimeMs = freeze.middleTimeMs;
    statistics.longFreezeTimeMs = freeze.longTimeMs;
    (void)_decoder->GetDecErrorFrameList(statistics.errorList, sizeof(statistics.errorList));
    (void)_decoder->GetFreezeList(statistics.freezeList, sizeof(statistics.freezeList));
    if (_decoder->CodecType() == kVideoCodecH264Dec) {
        DecoderStatistics times;
        (void)_decoder->GetStatistics(times);
        statistics.decodeTimes[0] = times.maxDecodeMs;
        statistics.decodeTimes[1] = times.minDecodeMs;
        statistics.decodeTimes[2] = times.avgDecodeMs;
        statistics.decodeTimes[3] = times.windowAvgDecodeMs;
        statistics.decodeTime5 = times.framesDecoded;
    }
    statistics.stallCount = _stallCount;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetChrDecoderParams(const uint32_t params[2])
{
    _chrDecParamsRequested[0] = params[0];
    _chrDecParamsRequested[1] = params[1];
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecodingDataHook(VCMFrameHook *hook)
{
    _decodingDataHook = hook;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeRegisterDecodingDataHook()
{
    _decodingDataHook = nullptr;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderInputHook(VCMFrameHook *hook)
{
    _decoderInputHook = hook;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetRecordBuffer(VCMRecordBuffer *record)
{
    CriticalSectionScope lock(_recordCritSect);
    _recordBuffer = record;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::StartRecord(uint32_t recordRawImage)
{
    CriticalSectionScope lock(_recordCritSect);
    _recordMode = 1;
    _recordRawImage = recordRawImage;
    _recordWaitKeyFrame = 1;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::PauseRecord()
{
    CriticalSectionScope lock(_recordCritSect);
    _recordMode = 2;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::StopRecord()
{
    CriticalSectionScope lock(_recordCritSect);
    _recordMode = 3;
    _recordWaitKeyFrame = 0;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetDecodedRawImage()
{
    RawImage *picture = _decoder != nullptr ? _decoder->GetDecodedImage() : nullptr;
    if (picture == nullptr) {
        return VCM_ERROR;
    }
    delete _recordImage;
    _recordImage = new (std::nothrow) RawImage(*picture);
    if (_recordImage == nullptr) {
        return VCM_MEMORY;
    }
    _recordImage->_length = picture->_width * picture->_height * 3 / 2;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::ReleaseDecodedRawImage()
{
    delete _recordImage;
    _recordImage = nullptr;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderIDRRequest(VideoDecoderIDRRequest *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "&DecIdrRequest:0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
    CriticalSectionScope lock(_receiveCritSect);
    _decoderIdrRequest = callback;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeRegisterDecoderIDRRequest()
{
    CriticalSectionScope lock(_receiveCritSect);
    _decoderIdrRequest = nullptr;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::ForceIdrRequest()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    CriticalSectionScope lock(_receiveCritSect);
    if (RequestKeyFrame() != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "ForceIdrRequest failed");
        return VCM_ERROR;
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::storeNativeWindow(void *window, int32_t cropType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "_pWindow %p  crop type %d", window, static_cast<int>(cropType));
    CriticalSectionScope lock(_windowCritSect);
    _nativeWindow = window;
    _cropType = cropType;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetDisplayParam1(uint32_t value)
{
    if (_decoder != nullptr && _decoder->Decoder() != nullptr) {
        return _decoder->Decoder()->SetDisplayParam1(static_cast<int32_t>(value));
    }
    _displayParam1 = value;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetDisplayParam2(uint32_t value)
{
    if (_decoder != nullptr && _decoder->Decoder() != nullptr) {
        return _decoder->Decoder()->SetDisplayParam2(static_cast<int32_t>(value));
    }
    _displayParam2 = value;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetDisplayParam3(uint32_t value1, uint32_t value2)
{
    if (_decoder != nullptr && _decoder->Decoder() != nullptr) {
        return _decoder->Decoder()->SetDisplayParam3(static_cast<int32_t>(value1), static_cast<int32_t>(value2), 0.0F,
                                                     0.0F, 0.0F);
    }
    _displayParam3[0] = value1;
    _displayParam3[1] = value2;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetNetATERecvContext(void *context, uint32_t enabled)
{
    _netAteRecvContext = context;
    _netAteEnabled = enabled;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetVideoProfile(uint16_t &profile)
{
    CriticalSectionScope lock(_receiveCritSect);
    if (_decoder == nullptr) {
        profile = _videoProfile;
        return VCM_ERROR;
    }
    (void)_decoder->GetVideoProfile(_videoProfile);
    profile = _videoProfile;
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetDecodedSize(uint32_t &width, uint32_t &height)
{
    CriticalSectionScope lock(_receiveCritSect);
    if (_decoder != nullptr) {
        width = _decodedWidth;
        height = _decodedHeight;
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetCaculateFreezeTimeFlag(uint32_t flag)
{
    CriticalSectionScope lock(_receiveCritSect);
    if (_decoder != nullptr) {
        _decoder->SetCaculateFreezeTimeFlag(flag);
    }
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecodeFrameChangedCallback(ViEDecodeFrameObserver *observer)
{
    _decodeFrameChangedCallback.reset(new (std::nothrow) VCMDecodeFrameChangedCallback(observer));
    return _decodeFrameChangedCallback != nullptr ? VCM_OK : VCM_MEMORY;
}

int32_t VideoCodingModuleImpl::DeRegisterDecodeFrameChangedCallback()
{
    _decodeFrameChangedCallback.reset();
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderFreezeCallback(ViEDecoderFreezeObserver *observer)
{
    _freezeCallback.reset(new (std::nothrow) VCMDecoderFreezeCallback(observer));
    return _freezeCallback != nullptr ? VCM_OK : VCM_MEMORY;
}

int32_t VideoCodingModuleImpl::DeRegisterDecoderFreezeCallback()
{
    _freezeCallback.reset();
    return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterDecoderPTChangedCallback(ViEDecoderPtObserver *observer)
{
    _ptChangedCallback.reset(new (std::nothrow) VCMDecoderPTChangedCallback(observer));
    return _ptChangedCallback != nullptr ? VCM_OK : VCM_MEMORY;
}

int32_t VideoCodingModuleImpl::DeRegisterDecoderPTChangedCallback()
{
    _ptChangedCallback.reset();
    return VCM_OK;
}

VideoCodecType VideoCodingModuleImpl::ReceiveCodec() const
{
    CriticalSectionScope lock(_receiveCritSect);
    return _decoder != nullptr ? _decoder->CodecType() : kVideoCodecUnknown;
}

int32_t VideoCodingModuleImpl::UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t timeStamp)
{
    if (width == 0 || height == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "[Dec Err]w: %d, h: %d ts: %d decodeAsyn: %d, _VCMCallback: %p",
                  static_cast<int>(width), static_cast<int>(height), static_cast<int>(timeStamp), 0,
                  static_cast<void *>(_decodedFrameCallback.get()));
    } else {
        const VideoCodecType type = _decoder != nullptr ? _decoder->CodecType() : kVideoCodecUnknown;
        if (type != kVideoCodecH264HardDec2 && type != kVideoCodecH265HardDec2 &&
            _decodeFrameChangedCallback != nullptr) {
            _decodeFrameChangedCallback->notifyDecodeFrameChanged(width, height);
        }
        _decodedWidth = width;
        _decodedHeight = height;
    }
    _lastDecodedWidth = width;
    _lastDecodedHeight = height;
    return VCM_OK;
}

}  // namespace vme_engine
