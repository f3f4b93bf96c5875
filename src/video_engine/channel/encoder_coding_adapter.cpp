// The encoder's coding module over the real VideoCodingModule (a send module,
// channel type 2).
#include "video_engine/channel/encoder_coding_adapter.h"

#include <string.h>

#include <new>

namespace vme_engine {

namespace {

// Makes a send-side VideoCodingModule, wraps it in an adapter and forwards the encoder's calls to
// it. Most methods hand arguments and result straight through; the others correct a result,
// convert argument types or fill in parameters that the encoder interface lacks. Create makes
// module and adapter as a pair, and the destructor ends the module with its adapter. Methods use
// module_ without a null check, which holds because Create never builds an adapter around a null
// module. Nothing here takes a lock, so concurrent calls reach the module as they come.
constexpr uint32_t kSendModule = 2;

}  // namespace

EncoderCodingModule *EncoderCodingAdapter::Create(int32_t id)
{
    VideoCodingModule *module = VideoCodingModule::Create(id, kSendModule);
    if (module == nullptr) {
        return nullptr;
    }
    // The nothrow form yields null instead of an exception, which keeps control here so that the
    // module can be given back.
    auto *adapter = new (std::nothrow) EncoderCodingAdapter(module);
    if (adapter == nullptr) {
        // No adapter has taken ownership yet, so without this call the module would leak.
        VideoCodingModule::Destroy(module);
    }
    // Also null when the allocation failed, so the caller sees the same answer whichever of the
    // two steps went wrong.
    return adapter;
}

EncoderCodingAdapter::~EncoderCodingAdapter()
{
    // EncoderCodingModule::Destroy gets here by deleting through the base class. The module came
    // from VideoCodingModule::Create, so it goes back through the matching Destroy and not through
    // a plain delete.
    VideoCodingModule::Destroy(module_);
}

int64_t EncoderCodingAdapter::TimeUntilNextProcess()
{
    // The waiting time and the work in Process come from the same module, so a caller that polls
    // the adapter follows the module's own schedule.
    return module_->TimeUntilNextProcess();
}

int32_t EncoderCodingAdapter::Process()
{
    return module_->Process();
}

int32_t EncoderCodingAdapter::InitializeSender()
{
    return module_->InitializeSender();
}

int32_t EncoderCodingAdapter::RegisterTransportCallback(VCMPacketizationCallback *callback)
{
    return module_->RegisterTransportCallback(callback);
}

int32_t EncoderCodingAdapter::RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback)
{
    return module_->RegisterSendStatisticsCallback(callback);
}

int32_t EncoderCodingAdapter::RegisterQMSettingsCallback(VCMQMSettingsCallback *callback)
{
    // The module has this registration under another name, RegisterVideoQMCallback; the callback
    // type is the same.
    return module_->RegisterVideoQMCallback(callback);
}

int32_t EncoderCodingAdapter::SendCodec(VideoCodec &codec)
{
    // The module takes the codec by pointer. Since it is made from a reference here and in the two
    // codec setters below, it is never null.
    return module_->SendCodec(&codec);
}

int32_t EncoderCodingAdapter::RegisterSendCodec(const VideoCodec &codec, uint32_t numberOfCores,
                                                uint32_t maxPayloadLength)
{
    return module_->RegisterSendCodec(&codec, numberOfCores, maxPayloadLength);
}

int32_t EncoderCodingAdapter::SetSendCodec(const VideoCodec &codec)
{
    return module_->SetSendCodec(&codec);
}

// Until the session start makes an encoder the module answers -1 with the
// plain division as the size. The engine sets the send codec before the
// start and the encoder takes any answer but 0 as a failed set-up, so a size
// the module gave counts as the answer; times 0 stays a failure.
int32_t EncoderCodingAdapter::GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times,
                                                     uint32_t &outWidth, uint32_t &outHeight)
{
    const int32_t result = module_->GetEncResizeResolution(width, height, times, outWidth, outHeight);
    // For example, result -1 with times 2 and 640x360 in the outputs becomes 0, while the same
    // result with times 0, or with either side 0, goes back as -1. Results of 0 and above skip
    // this test and are returned unchanged.
    if (result < 0 && times != 0 && outWidth != 0 && outHeight != 0) {
        return 0;
    }
    return result;
}

// The module has no operation of its own for it: the switch travels in the
// send codec record (bExternalStreamCtrl) registered next.
int32_t EncoderCodingAdapter::SetExternalStreamCtrl(int32_t enable)
{
    (void)enable;
    // Success is reported without any call to the module, and the value of enable is not kept in
    // the adapter.
    return 0;
}

int32_t EncoderCodingAdapter::AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics)
{
    // The module's last parameter has no counterpart in the encoder interface, so null is passed;
    // the other frame kinds below do the same.
    return module_->AddVideoFrame(frame, metrics, nullptr);
}

// The software encoder hands its two motion measures over as the bits of
// two doubles; without an encoder the values given stay.
int32_t EncoderCodingAdapter::GetMotionMeasures(double &first, double &second)
{
    // The copies below move sizeof(double) bytes into and out of 64-bit words, so a platform with
    // another double size must fail to compile.
    static_assert(sizeof(double) == sizeof(uint64_t), "motion measures travel as 64-bit words");
    uint64_t words[2];
    // The caller's values are loaded first, so words the module leaves alone come back unchanged.
    // memcpy keeps the bit pattern where a cast would convert the number: 1.0 travels as
    // 0x3FF0000000000000 in IEEE 754, not as the integer 1.
    memcpy(&words[0], &first, sizeof(double));
    memcpy(&words[1], &second, sizeof(double));
    const int32_t result = module_->GetEncoderAnalysisData(words[0], words[1]);
    // Copied back whatever the result is, so the caller must look at the result to tell new
    // measures from its own old values.
    memcpy(&first, &words[0], sizeof(double));
    memcpy(&second, &words[1], sizeof(double));
    return result;
}

int32_t EncoderCodingAdapter::StopEncoding()
{
    // Stopping is done by releasing the module's encoder; the adapter and the module themselves
    // stay usable as objects until Destroy.
    return module_->ReleaseEncoder();
}

int32_t EncoderCodingAdapter::FrameTypeRequest(FrameType frameType)
{
    return module_->FrameTypeRequest(frameType);
}

int32_t EncoderCodingAdapter::SetCodecDatabaseParam(void *user)
{
    // The pointer is only handed on; the adapter neither keeps nor frees it.
    return module_->SetCodecDatabaseParam(user);
}

// From here down to SetSessionStarting, each method replaces a base-class default that answers -1,
// so the caller gets the module's own result instead.
int32_t EncoderCodingAdapter::SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf,
                                          uint16_t &markInterval)
{
    return module_->SetLtrfInfo(markedTimeStamp, rttMs, useLtrf, markInterval);
}

int32_t EncoderCodingAdapter::GetEncodedSize(uint32_t &width, uint32_t &height)
{
    return module_->GetEncodedSize(width, height);
}

int32_t EncoderCodingAdapter::GetTargetBitrate(uint32_t &kbps)
{
    return module_->GetTargetBitrate(kbps);
}

int32_t EncoderCodingAdapter::GetEncoderStatistics(VideoEncoderStatistics &statistics)
{
    return module_->GetEncoderStatistics(statistics);
}

int32_t EncoderCodingAdapter::GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps)
{
    // The output types limit what can be reported: at most 255 for fps and 65535 for kbps.
    return module_->GetEncodingFpsAndRate(intervalMs, fps, kbps);
}

int32_t EncoderCodingAdapter::ResetEncoder()
{
    return module_->ResetEncoder();
}

int32_t EncoderCodingAdapter::SetFecType(uint32_t type)
{
    return module_->SetFecType(type);
}

int32_t EncoderCodingAdapter::EnableMultiFrameSEC(uint32_t flag)
{
    return module_->EnableMultiFrameSEC(flag);
}

int32_t EncoderCodingAdapter::SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate)
{
    return module_->SetFECLossRate(loss, second, rate);
}

int32_t EncoderCodingAdapter::SetChrEncoderParams(const uint32_t params[2])
{
    // An array parameter is really a pointer, so the compiler does not enforce the size of two;
    // the caller has to supply both words.
    return module_->SetChrEncoderParams(params);
}

int32_t EncoderCodingAdapter::SetRateCtrlValue(uint32_t value)
{
    return module_->SetRateCtrlValue(value);
}

int32_t EncoderCodingAdapter::SetRawFrameRateFlag(uint32_t flag)
{
    return module_->SetRawFrameRateFlag(flag);
}

int32_t EncoderCodingAdapter::EnableProtectionType(uint32_t value)
{
    return module_->EnableProtectionType(value);
}

int32_t EncoderCodingAdapter::SetAuxValue(uint32_t value)
{
    return module_->SetAuxValue(value);
}

int32_t EncoderCodingAdapter::SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate)
{
    return module_->SetUserFrameRateRange(maxRate, minRate);
}

int32_t EncoderCodingAdapter::SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                                       const uint32_t *minFrameRates, const uint32_t *maxFrameRates)
{
    // One count accompanies all four arrays; the pointers are handed on without a copy or a check
    // against it.
    return module_->SetScope(count, widths, heights, minFrameRates, maxFrameRates);
}

int32_t EncoderCodingAdapter::EnableARSCtrlFrameSize(uint32_t flag)
{
    return module_->EnableARSCtrlFrameSize(flag);
}

int32_t EncoderCodingAdapter::EnableARSCtrlFrameRate(uint32_t flag)
{
    return module_->EnableARSCtrlFrameRate(flag);
}

int32_t EncoderCodingAdapter::EnableComplementVideoARS(uint32_t flag)
{
    return module_->EnableComplementVideoARS(flag);
}

int32_t EncoderCodingAdapter::GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs)
{
    return module_->GetSendRateInfo(type, frames, kbps, periodMs);
}

int32_t EncoderCodingAdapter::LastFrameMarker(uint32_t &marker)
{
    return module_->LastFrameMarker(marker);
}

int32_t EncoderCodingAdapter::SetComplexityControlQP(uint32_t value)
{
    return module_->SetComplexityControlQP(value);
}

int32_t EncoderCodingAdapter::SetDataConfMode(uint32_t value)
{
    return module_->SetDataConfMode(value);
}

int32_t EncoderCodingAdapter::SetSessionStarting(uint32_t starting)
{
    return module_->SetSessionStarting(starting);
}

// The module passes the six words on to the encoder with the callback; the
// encoder's operation has none to give.
int32_t EncoderCodingAdapter::RegisterControlVideoSourceCB(void *callback)
{
    return module_->RegisterControlVideoSourceCB(callback, 0, 0, 0, 0, 0, 0);
}

int32_t EncoderCodingAdapter::AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics)
{
    return module_->AddPixelBufferVideoFrame(frame, metrics, nullptr);
}

int32_t EncoderCodingAdapter::AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics)
{
    return module_->AddVideoTextureFrame(frame, metrics, nullptr);
}

int32_t EncoderCodingAdapter::AddVideoCodedFrame(const CodedFrame &frame)
{
    // Coded frames carry no content metrics in this interface, so the null fills the module's
    // second parameter here, not its third.
    return module_->AddVideoCodedFrame(frame, nullptr);
}

}  // namespace vme_engine
