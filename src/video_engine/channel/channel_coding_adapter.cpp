// The receive channel's coding module over the real VideoCodingModule.
#include "video_engine/channel/channel_coding_adapter.h"

#include <new>

#include "support/securec.h"
#include "video_engine/channel/encoder_coding_adapter.h"
#include "video_engine/channel/netate_context_adapter.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/video_times.h"
#include "video_engine/common/vie_records.h"

namespace vme_engine {

namespace {

// Decoded pictures to the channel's FrameToRender.
class ReceiveBridge : public VCMReceiveCallback {
public:
    // With no target set, the picture is dropped and 0 is returned, so the module sees an
    // unregistered receiver as success and not as a failed render.
    int32_t FrameToRender(VideoFrame &frame) override
    {
        // The pointer is read once into a local, so the null check and the call use the same value
        // even if Set runs on another thread in between. The other bridges follow the same
        // pattern.
        ChannelReceiveCallback *target = target_.load(std::memory_order_acquire);
        return target != nullptr ? target->FrameToRender(frame) : 0;
    }
    // The release store pairs with the acquire load in the callback, so a thread that sees the new
    // pointer also sees the object behind it fully built. Set does not wait for a callback already
    // running on the old target, so that object must outlive such a call.
    void Set(ChannelReceiveCallback *target) { target_.store(target, std::memory_order_release); }

private:
    std::atomic<ChannelReceiveCallback *> target_{nullptr};
};

// The module's key-frame request (frame type 3) to the channel.
class FrameTypeBridge : public VCMFrameTypeCallback {
public:
    // Unlike the picture bridge, this one answers -1 when no target is set, so the module can tell
    // that the request reached nobody.
    int32_t FrameTypeRequest(FrameType frameType) override
    {
        ChannelFrameTypeCallback *target = target_.load(std::memory_order_acquire);
        return target != nullptr ? target->FrameTypeRequest(static_cast<int32_t>(frameType)) : -1;
    }
    void Set(ChannelFrameTypeCallback *target) { target_.store(target, std::memory_order_release); }

private:
    std::atomic<ChannelFrameTypeCallback *> target_{nullptr};
};

// The module's observer reports only a size. The bridge adds the channel number it was built with,
// so one target can serve several channels and tell them apart.
class FrameChangeBridge : public ViEDecodeFrameObserver {
public:
    explicit FrameChangeBridge(int32_t channel) : channel_(channel) {}
    void OnDecodeFrameChanged(uint32_t width, uint32_t height) override
    {
        ChannelDecoderFrameChange *target = target_.load(std::memory_order_acquire);
        if (target != nullptr) {
            target->DecoderFrameChange(channel_, width, height);
        }
    }
    void Set(ChannelDecoderFrameChange *target) { target_.store(target, std::memory_order_release); }

private:
    const int32_t channel_;
    std::atomic<ChannelDecoderFrameChange *> target_{nullptr};
};

// Adds the channel number to the module's freeze report, which carries only the duration.
class FreezeBridge : public ViEDecoderFreezeObserver {
public:
    explicit FreezeBridge(int32_t channel) : channel_(channel) {}
    void OnDecoderFreeze(uint32_t freezeMs) override
    {
        ViEDecoderFreeze *target = target_.load(std::memory_order_acquire);
        if (target != nullptr) {
            target->DecoderFreeze(channel_, freezeMs);
        }
    }
    void Set(ViEDecoderFreeze *target) { target_.store(target, std::memory_order_release); }

private:
    const int32_t channel_;
    std::atomic<ViEDecoderFreeze *> target_{nullptr};
};

// Adds the channel number and also turns the arguments round: the module passes codec type then
// payload type, while the channel's observer takes payload type then codec type. Both are
// integers, so a mix-up would compile without an error.
class PtChangeBridge : public ViEDecoderPtObserver {
public:
    explicit PtChangeBridge(int32_t channel) : channel_(channel) {}
    void OnDecoderPTChanged(uint32_t codecType, uint8_t payloadType) override
    {
        ViEDecoderPTChange *target = target_.load(std::memory_order_acquire);
        if (target != nullptr) {
            target->DecoderPtChange(channel_, payloadType, static_cast<int32_t>(codecType));
        }
    }
    void Set(ViEDecoderPTChange *target) { target_.store(target, std::memory_order_release); }

private:
    const int32_t channel_;
    std::atomic<ViEDecoderPTChange *> target_{nullptr};
};

// The answer to the module is 0 with or without an observer, so the module cannot learn from it
// whether the request was delivered.
class IdrRequestBridge : public VideoDecoderIDRRequest {
public:
    int32_t RequestIDR() override
    {
        ViEDecoderIDRRequest *target = target_.load(std::memory_order_acquire);
        if (target != nullptr) {
            target->DecoderIDRRequest();
        }
        return 0;
    }
    void Set(ViEDecoderIDRRequest *target) { target_.store(target, std::memory_order_release); }

private:
    std::atomic<ViEDecoderIDRRequest *> target_{nullptr};
};

// The decoding-data hook sees the frame about to be decoded and may rewrite
// it in place; the module keeps the length it leaves (within the buffer).
class DecodingHookBridge : public VCMFrameHook {
public:
    void OnFrame(VCMHookFrameRecord &record) override
    {
        ChannelDecodingHook *target = target_.load(std::memory_order_acquire);
        if (target == nullptr) {
            return;
        }
        // The hook works on a local record that shares the data pointer. Bytes rewritten in place
        // therefore reach the module directly, while of the record's fields only the length is
        // copied back; a changed data pointer or size is ignored.
        ChannelCodedFrame frame{record.first, record.data, record.size, record.length};
        target->OnCodedFrame(frame);
        record.length = frame.length;
    }
    void Set(ChannelDecodingHook *target) { target_.store(target, std::memory_order_release); }

private:
    std::atomic<ChannelDecodingHook *> target_{nullptr};
};

// Frames entering the decoder to the decoder-input pre-record writer.
class PreRecordBridge : public VCMFrameHook {
public:
    void OnFrame(VCMHookFrameRecord &record) override
    {
        DataHook *target = target_.load(std::memory_order_acquire);
        if (target == nullptr) {
            return;
        }
        // The writer gets a temporary record and nothing is copied back from it. Its result is
        // dropped too, so a failed write does not stop the frame from being decoded.
        DataHookFrame frame{record.first, record.second, 0, 0, record.data, record.size, record.length, 0, 0};
        (void)target->OutputHookData(frame);
    }
    void Set(DataHook *target) { target_.store(target, std::memory_order_release); }

private:
    std::atomic<DataHook *> target_{nullptr};
};

// The pause in milliseconds that Decode makes when the module refuses for lack of an active
// receive context.
constexpr int kInactiveWaitMs = 2;

}  // namespace

// Holds one bridge for each callback the module can be given. The module keeps working with the
// addresses of these members, so the block must stay where it is until the module is destroyed.
struct ChannelCodingAdapter::Bridges {
    explicit Bridges(int32_t channel) : frameChange(channel), freeze(channel), ptChange(channel) {}
    ReceiveBridge receive;
    FrameTypeBridge frameType;
    FrameChangeBridge frameChange;
    FreezeBridge freeze;
    PtChangeBridge ptChange;
    IdrRequestBridge idrRequest;
    DecodingHookBridge decodingHook;
    PreRecordBridge preRecord;
};

// The constructor cannot report a failed allocation of the bridges, so that is checked here.
// Deleting an adapter without bridges also destroys its module, through the destructor. Callers
// therefore never get an adapter whose module_ or bridges_ is null, and the other methods use both
// unchecked.
ChannelCodingModule *ChannelCodingAdapter::Create(int32_t id, int32_t kind)
{
    VideoCodingModule *module = VideoCodingModule::Create(id, static_cast<uint32_t>(kind));
    if (module == nullptr) {
        return nullptr;
    }
    auto *adapter = new (std::nothrow) ChannelCodingAdapter(id, module);
    if (adapter == nullptr || adapter->bridges_ == nullptr) {
        delete adapter;
        return nullptr;
    }
    return adapter;
}

// Takes ownership of the module. The bridges report only the low 16 bits of the id as the channel
// number: id 0x00020005 gives channel 5. The non-throwing new leaves bridges_ null on failure,
// which Create tests.
ChannelCodingAdapter::ChannelCodingAdapter(int32_t id, VideoCodingModule *module)
    : module_(module), bridges_(new (std::nothrow) Bridges(id & 0xFFFF))
{
}

// The body runs before the members are destroyed, so bridges_ is still alive while the module
// shuts down and may make its last callbacks.
ChannelCodingAdapter::~ChannelCodingAdapter()
{
    // The module goes first: nothing calls a bridge after it.
    VideoCodingModule::Destroy(module_);
    module_ = nullptr;
}

int64_t ChannelCodingAdapter::TimeUntilNextProcess()
{
    return module_->TimeUntilNextProcess();
}

int32_t ChannelCodingAdapter::Process()
{
    return module_->Process();
}

int32_t ChannelCodingAdapter::InitializeReceiver()
{
    return module_->InitializeReceiver();
}

// The bridge gets its target before the module gets the bridge, so the first callback already
// finds it. When clearing, the target goes first, and a callback arriving before the module lets
// go finds null and does nothing. The module is given null and not an empty bridge, so it knows
// that no receiver is registered. The other registration methods keep this order.
int32_t ChannelCodingAdapter::RegisterReceiveCallback(ChannelReceiveCallback *callback)
{
    bridges_->receive.Set(callback);
    return module_->RegisterReceiveCallback(callback != nullptr ? &bridges_->receive : nullptr);
}

int32_t ChannelCodingAdapter::RegisterFrameTypeCallback(ChannelFrameTypeCallback *callback)
{
    bridges_->frameType.Set(callback);
    return module_->RegisterFrameTypeCallback(callback != nullptr ? &bridges_->frameType : nullptr);
}

int32_t ChannelCodingAdapter::SetRenderDelay(uint32_t ms)
{
    return module_->SetRenderDelay(ms);
}

// Here the module has a separate call for removal, so null is turned into that call and not passed
// on as a pointer.
int32_t ChannelCodingAdapter::RegisterDecodeFrameChangedCallback(ChannelDecoderFrameChange *callback)
{
    bridges_->frameChange.Set(callback);
    if (callback == nullptr) {
        return module_->DeRegisterDecodeFrameChangedCallback();
    }
    return module_->RegisterDecodeFrameChangedCallback(&bridges_->frameChange);
}

int32_t ChannelCodingAdapter::RegisterReceiveCodec(const VideoCodec &codec, int32_t numberOfCores,
                                                   bool requireKeyFrame)
{
    return module_->RegisterReceiveCodec(&codec, numberOfCores, requireKeyFrame ? 1U : 0U);
}

// The second argument tells the module whether the context is active, so a null context switches
// frame input off.
int32_t ChannelCodingAdapter::SetNetATERecv(void *context, CriticalSectionWrapper *lock)
{
    // The receive context guards its frame output itself; the module takes
    // frames without the channel's lock.
    (void)lock;
    return module_->SetNetATERecvContext(context, context != nullptr ? 1U : 0U);
}

int32_t ChannelCodingAdapter::Decode(uint32_t maxWaitMs)
{
    // The module takes a 16-bit wait, so longer waits are capped at 65535 ms. A plain cast would
    // wrap: 70000 would become 4464.
    const uint16_t wait = static_cast<uint16_t>(maxWaitMs > 0xFFFF ? 0xFFFF : maxWaitMs);
    const int32_t result = module_->Decode(wait);
    // Without an active receive context the module answers at once; the
    // decoding thread calls again right away, so it waits here as it would
    // for a missing frame instead of spinning.
    if (result == VCM_PARAMETER_ERROR && maxWaitMs != 0) {
        SleepMS(kInactiveWaitMs);
    }
    return result;
}

// Decodes a frame supplied by the caller, bypassing the receive context. The image points at the
// caller's buffer without copying it, so the buffer must stay valid for the whole call.
int32_t ChannelCodingAdapter::DecodeFrame(const ChannelEncodedFrame &frame)
{
    EncodedImage image;
    image._timeStamp = frame.timeStamp;
    image._frameType = static_cast<uint32_t>(frame.frameType);
    image._buffer = frame.buffer;
    image._length = frame.length;
    image._size = frame.size;
    image._completeFrame = frame.completeFrame;
    image._rotation = frame.rotation;
    image._extFlag1 = frame.sideValue1;
    image._sendFlag = frame.sideValue2;
    image._payloadType = frame.payloadType;
    image._codecType = frame.codec;
    uint32_t firRequest = 0;
    VideoTimesNote("decode", frame.timeStamp);
    // A null buffer or a zero length still goes to the module, with 0 as the first argument to
    // mark that there is no data.
    const int32_t result = module_->Decode(frame.buffer != nullptr && frame.length != 0 ? 1U : 0U, image, firRequest);
    // The flag is only ever set here, never cleared, so a later frame that decodes without a
    // request does not wipe out one the channel has not yet collected.
    if (firRequest != 0) {
        keyFrameNeeded_.store(true);
    }
    return result;
}

// Reads and clears the flag in one atomic step, so a request raised by another thread at the same
// moment is either returned now or kept for the next call. Several requests between two calls give
// a single true. Only DecodeFrame sets the flag; Decode does not.
bool ChannelCodingAdapter::KeyFrameNeeded()
{
    return keyFrameNeeded_.exchange(false);
}

bool ChannelCodingAdapter::DecodeInProgress()
{
    return module_->IsDecoding() != 0;
}

void ChannelCodingAdapter::SetThreadStopFlag(bool stop)
{
    (void)module_->SetThreadStopFlag(stop ? 1U : 0U);
}

void ChannelCodingAdapter::WakeDecoder()
{
    module_->WakeDecoder();
}

int32_t ChannelCodingAdapter::ResetDecoder()
{
    return module_->ResetDecoder();
}

int32_t ChannelCodingAdapter::ForceIdrRequest()
{
    return module_->ForceIdrRequest();
}

int32_t ChannelCodingAdapter::DecodedFrameRate(int32_t kind, uint32_t &rate)
{
    float fps = 0.0F;
    const int32_t result = module_->DecodeFrameRate(static_cast<uint32_t>(kind), fps);
    rate = fps > 0.0F ? static_cast<uint32_t>(fps + 0.5F) : 0U;
    return result;
}

int32_t ChannelCodingAdapter::LastDecodedSize(uint32_t &width, uint32_t &height)
{
    return module_->GetDecodedSize(width, height);
}

// The profile is written whatever the result, and is 0 if the module leaves the value untouched,
// so check the result before using it.
int32_t ChannelCodingAdapter::VideoProfile(int32_t &profile)
{
    uint16_t value = 0;
    const int32_t result = module_->GetVideoProfile(value);
    profile = value;
    return result;
}

int32_t ChannelCodingAdapter::SetVideoProtection(int32_t method, bool enable)
{
    return module_->SetVideoProtection(method, enable);
}

int32_t ChannelCodingAdapter::RegisterDecodingHook(ChannelDecodingHook *hook)
{
    bridges_->decodingHook.Set(hook);
    if (hook == nullptr) {
        return module_->DeRegisterDecodingDataHook();
    }
    return module_->RegisterDecodingDataHook(&bridges_->decodingHook);
}

// The module has one call for setting and removing this hook, so null is passed straight through,
// unlike in RegisterDecodingHook.
int32_t ChannelCodingAdapter::SetDecInPreRecord(DataHook *writer)
{
    bridges_->preRecord.Set(writer);
    return module_->RegisterDecoderInputHook(writer != nullptr ? &bridges_->preRecord : nullptr);
}

int32_t ChannelCodingAdapter::RegisterDecoderFreeze(ViEDecoderFreeze *observer)
{
    bridges_->freeze.Set(observer);
    if (observer == nullptr) {
        return module_->DeRegisterDecoderFreezeCallback();
    }
    return module_->RegisterDecoderFreezeCallback(&bridges_->freeze);
}

int32_t ChannelCodingAdapter::RegisterDecoderPtChange(ViEDecoderPTChange *observer)
{
    bridges_->ptChange.Set(observer);
    if (observer == nullptr) {
        return module_->DeRegisterDecoderPTChangedCallback();
    }
    return module_->RegisterDecoderPTChangedCallback(&bridges_->ptChange);
}

int32_t ChannelCodingAdapter::RegisterDecoderIDRRequest(ViEDecoderIDRRequest *observer)
{
    bridges_->idrRequest.Set(observer);
    if (observer == nullptr) {
        return module_->DeRegisterDecoderIDRRequest();
    }
    return module_->RegisterDecoderIDRRequest(&bridges_->idrRequest);
}

int32_t ChannelCodingAdapter::SetCaculateFreezeTimeFlag(int32_t flag)
{
    return module_->SetCaculateFreezeTimeFlag(static_cast<uint32_t>(flag));
}

// The module's decoder record, field by field into the quality-log record:
// its four decode-time values are the decode delays, its stall count the
// no-data count, its fifth decode-time value the over-time count, and its
// error and freeze lists the two texts.
int32_t ChannelCodingAdapter::GetDecoderChrStatistics(ChrDecoderStatistics &record)
{
    // Starts zeroed because the copy below runs whatever the result is: after a failure, the
    // fields the module did not fill read as 0 and not as garbage. The two texts are cut to
    // kChrTextSize - 1 characters, which leaves room for the terminator.
    VCMDecoderStatisticsRecord statistics{};
    const int32_t result = module_->GetDecoderStatistics(statistics);
    // The order of the array is maximum, minimum, mean, current. The index is the only link
    // between the two records, so a change on either side must be matched here.
    record.maxDecodeDelay = statistics.decodeTimes[0];
    record.minDecodeDelay = statistics.decodeTimes[1];
    record.meanDecodeDelay = statistics.decodeTimes[2];
    record.currentDecodeDelay = statistics.decodeTimes[3];
    record.decErrorCnt = statistics.decodeErrors;
    record.noDecDataCnt = statistics.stallCount;
    record.decFrameCounts = statistics.framesDecoded;
    record.decBytesOut = statistics.bytesDecoded;
    record.littleFreezeCnt = statistics.littleFreezeCount;
    record.middleFreezeCnt = statistics.middleFreezeCount;
    record.longFreezeCnt = statistics.longFreezeCount;
    record.littleFreezeTime = statistics.littleFreezeTimeMs;
    record.middleFreezeTime = statistics.middleFreezeTimeMs;
    record.longFreezeTime = statistics.longFreezeTimeMs;
    record.decDelayOverTimeCnt = statistics.decodeTime5;
    // The module's delta figures are everything that is not a key frame, and the sizes are byte
    // totals, not averages.
    record.decNonKeyFrameSize = statistics.deltaBytes;
    record.decNonKeyFrameCnt = statistics.deltaFrames;
    record.decKeyFrameCnt = statistics.keyFrames;
    record.decKeyFrameSize = statistics.keyBytes;
    (void)strncpy_s(record.texts[0], kChrTextSize, statistics.errorList, kChrTextSize - 1);
    (void)strncpy_s(record.texts[1], kChrTextSize, statistics.freezeList, kChrTextSize - 1);
    return result;
}

int32_t ChannelCodingAdapter::SetChrDecoderParams(const uint32_t params[2])
{
    return module_->SetChrDecoderParams(params);
}

// Recorder modes: 1 recording (raw pictures not recorded), 2 paused, 3 off.
int32_t ChannelCodingAdapter::SetRecordState(int32_t state)
{
    switch (state) {
        case 1:
            return module_->StartRecord(0);
        case 2:
            return module_->PauseRecord();
        case 3:
            return module_->StopRecord();
        // Any other state, such as 0 or 4, is refused without touching the recorder, so a
        // recording in progress carries on.
        default:
            return VCM_PARAMETER_ERROR;
    }
}

// The module's display slots are numbered, not named: orientation is slot 1, mode slot 2, and
// mirroring slot 3 with both axes in one call. The values are passed on without a range check, and
// a negative one arrives as a large unsigned number.
int32_t ChannelCodingAdapter::SetDisplayOrientation(int32_t value)
{
    return module_->SetDisplayParam1(static_cast<uint32_t>(value));
}

int32_t ChannelCodingAdapter::SetDisplayMode(int32_t value)
{
    return module_->SetDisplayParam2(static_cast<uint32_t>(value));
}

int32_t ChannelCodingAdapter::SetMirror(int32_t xAxis, int32_t yAxis)
{
    return module_->SetDisplayParam3(static_cast<uint32_t>(xAxis), static_cast<uint32_t>(yAxis));
}

int32_t ChannelCodingAdapter::StoreNativeWindow(void *window, int32_t type)
{
    return module_->storeNativeWindow(window, type);
}

int32_t ChannelCodingAdapter::SetCodecDatabaseParam(void *user)
{
    return module_->SetCodecDatabaseParam(user);
}

// Replaces whatever factories are installed, a test's included, and leaves the network adaptation
// contexts alone. InstallEngineAdaptersIfUnset is the variant that respects earlier installations.
void InstallCodingModuleAdapters()
{
    SetChannelCodingFactory(ChannelCodingAdapter::Create);
    SetEncoderCodingFactory(EncoderCodingAdapter::Create);
}

// Each of the three slots is decided on its own, so a test may fake one and still get the real
// adapters for the others. Calling this again is harmless: the channel factory is set by
// compare-and-exchange against null, and the static contexts object is built only once, even when
// threads race here.
void InstallEngineAdaptersIfUnset()
{
    (void)SetChannelCodingFactoryIfUnset(ChannelCodingAdapter::Create);
    (void)SetEncoderCodingFactoryIfUnset(EncoderCodingAdapter::Create);
    // One process-wide adapter: channels reach it until they are deleted, so
    // it lives as long as the process.
    static NetATEContextAdapter contexts;
    (void)SetNetATEAdapterIfUnset(&contexts);
}

}  // namespace vme_engine
