// The encoding half of an encoder channel.
#include "video_engine/channel/vie_encoder.h"

#include <string.h>

#include <chrono>
#include <new>
#include <thread>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/channel_thread.h"
#include "video_engine/channel/encoder_prea.h"
#include "video_engine/channel/netate_adapter.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Raw and codec types of the hook record of a frame entering the encoder,
// and the raw type of encoded data.
constexpr uint32_t kHookRawI420 = 0;
constexpr uint32_t kHookCodecRaw = 23;
constexpr uint32_t kHookRawEncoded = 99;
// Held by the settings object until SetEncoder works out the real limit from the contributing
// source count and replaces it.
constexpr uint32_t kInitialQmPayload = 1380;
constexpr int kLastFrameIntervalMs = 50;
constexpr uint32_t kLargestStoredFrame = 0x7FFFFFFFU - 16U;
// A render time at most this far (90 kHz ticks: one second) behind the last
// frame's is moved after it; further back it starts a new time line.
constexpr int32_t kLargestStampStepBack = 90000;

// Read once in the constructor of an encoder, so a change reaches encoders made afterwards and
// leaves existing ones with the module they have. It is atomic because the setter and a
// constructor may run on different threads.
std::atomic<EncoderProcessingFactory> g_processingFactory{nullptr};

}  // namespace

void SetEncoderProcessingFactoryForTest(EncoderProcessingFactory factory)
{
    g_processingFactory.store(factory);
}

uint32_t NetATEFrameTypeOf(uint32_t frameType)
{
    switch (frameType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            return frameType;
        default:
            return 0;
    }
}

// The first measure picks a band and the second a level within it. From 0.35 the level is at least
// 2, and from 0.75 it is 4 whatever the second measure says. The low band excludes its upper
// bounds and the middle band includes them: (0.2, 1.5) gives 3, while (0.5, 1.5) gives 2.
int32_t MotionLevelOf(double first, double second)
{
    if (first < 0.35) {
        if (second < 0.1) {
            return 0;
        }
        if (second < 0.5) {
            return 1;
        }
        if (second < 1.5) {
            return 2;
        }
        return second < 4.0 ? 3 : 4;
    }
    if (first < 0.75) {
        if (second <= 1.5) {
            return 2;
        }
        return second <= 4.0 ? 3 : 4;
    }
    return 4;
}

ViEEncoder::QMTestVideoSettingsCallback::QMTestVideoSettingsCallback(VideoProcessingModule *vpm,
                                                                     EncoderCodingModule *vcm,
                                                                     uint32_t numberOfCores,
                                                                     uint32_t maxPayloadLength)
    : vpm_(vpm), vcm_(vcm), numberOfCores_(numberOfCores), maxPayloadLength_(maxPayloadLength)
{
    (void)numberOfCores_;
    (void)reserved_;
}

// Passes the requested size through the coding module's resize step before it becomes the
// processing module's target. Answers -1 without both modules.
int32_t ViEEncoder::QMTestVideoSettingsCallback::SetVideoQMSettings(uint32_t frameRate, uint32_t width,
                                                                    uint32_t height)
{
    if (vpm_ == nullptr || vcm_ == nullptr) {
        return -1;
    }
    // Preset to the requested size, because the result of the resize call is ignored: if it leaves
    // the outputs alone, the request itself becomes the target.
    uint32_t outWidth = width;
    uint32_t outHeight = height;
    (void)vcm_->GetEncResizeResolution(width, height, 1, outWidth, outHeight);
    return vpm_->SetTargetResolution(outWidth, outHeight, frameRate);
}

ViEEncoder::ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores,
                       ProcessThread &moduleProcessThread, ViEChannel *channel)
    : engineId_(engineId),
      channelId_(channelId),
      traceId_(ViEId(engineId, channelId)),
      numberOfCores_(numberOfCores),
      moduleProcessThread_(moduleProcessThread),
      channel_(channel),
      dataLock_(CriticalSectionWrapper::CreateCriticalSection()),
      inputHookLock_(CriticalSectionWrapper::CreateCriticalSection()),
      hookLock_(CriticalSectionWrapper::CreateCriticalSection()),
      preALock_(CriticalSectionWrapper::CreateCriticalSection())
{
    vcm_ = EncoderCodingModule::Create(traceId_);
    // Loaded into a local so that the null test and the call below use the same pointer even if
    // the factory is changed in between.
    const EncoderProcessingFactory processing = g_processingFactory.load();
    vpm_ = processing != nullptr ? processing(traceId_) : VideoProcessingModule::Create(traceId_, 1);
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "(engineId: %d) 0x%p - Constructor", engineId_,
              static_cast<void *>(this));
    if (vcm_ != nullptr) {
        (void)vcm_->InitializeSender();
        // A failed registration is traced and construction goes on.
        if (moduleProcessThread_.RegisterModule(vcm_) != 0) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "%s: _moduleProcessThread.RegisterModule(&_vcm) failure",
                      __FUNCTION__);
        }
    }
    // Made after both modules, whose pointers it keeps. An allocation failure leaves null here,
    // which SetEncoder checks before it uses the object.
    qmSettings_ = new (std::nothrow) QMTestVideoSettingsCallback(vpm_, vcm_, numberOfCores_, kInitialQmPayload);
    if (vcm_ != nullptr) {
        (void)vcm_->RegisterTransportCallback(this);
        (void)vcm_->RegisterSendStatisticsCallback(this);
        (void)vcm_->RegisterQMSettingsCallback(qmSettings_);
    }
}

// Tears down in order of use: first the repetition thread, which encodes from the stored frame
// through the coding module, then the pre-analysis, then the two modules, and last the settings
// object and the locks. The settings object outlives the coding module because that module was
// given a pointer to it.
ViEEncoder::~ViEEncoder()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "ViEEncoder Destructor 0x%p, engineId: %d",
              static_cast<void *>(this), engineId_);
    // Nothing the repetition thread uses is freed while it runs: wait as many
    // of the wrapper's waits as it takes.
    while (lastFrameThread_ != nullptr && !StopLastFrameThread()) {
    }
    lastFrameMode_.store(false);
    storedValid_.store(false, std::memory_order_release);
    EncoderPreADelete(motionHandle_);
    motionHandle_ = nullptr;
    if (vcm_ != nullptr) {
        (void)moduleProcessThread_.DeRegisterModule(vcm_);
        // Taken off the process thread before it is destroyed, so that thread does not hold a
        // module that is gone.
        EncoderCodingModule::Destroy(vcm_);
        vcm_ = nullptr;
    }
    if (vpm_ != nullptr) {
        VideoProcessingModule::Destroy(&vpm_);
    }
    delete dataLock_;
    delete qmSettings_;
    delete inputHookLock_;
    delete hookLock_;
    delete preALock_;
}

// Keeps the count that SetEncoder uses to shrink the packet payload. A count of 0 or less leaves
// the stored one alone, and a count above 15 stores 0: after 3, a frame with 0 keeps 3 and a frame
// with 16 resets it to 0.
void ViEEncoder::StoreCsrcCount(int numCSRCs)
{
    if (numCSRCs > 0) {
        numCsrcs_.store(numCSRCs <= static_cast<int>(kEncoderMaxCsrcs) ? static_cast<uint8_t>(numCSRCs) : 0);
    }
}

// Two frames rendered within the same millisecond (pictures an application
// pushes at once after a stall) would share an RTP timestamp, and a receiver
// takes the packets under one timestamp as one picture: the second picture
// is dropped and every picture predicted from it cannot be decoded until
// the next key frame. Such a frame, and one whose render time steps back a
// little, gets the previous timestamp plus one tick (compared across the
// 32-bit wrap).
uint32_t ViEEncoder::NextRtpTimeStamp(int64_t renderTimeMs)
{
    // The time is cut to 32 bits and multiplied unsigned, so the stamp wraps cleanly modulo 2^32
    // instead of overflowing. A render time of 1000 ms gives 90000.
    uint32_t stamp = static_cast<uint32_t>(90U * static_cast<uint32_t>(renderTimeMs));
    std::lock_guard<std::mutex> lock(stampLock_);
    // Read as signed, the difference stays right across the wrap: from 0xFFFFFFF0 to 0x00000010 it
    // is 32 ticks ahead, not a huge step back.
    const auto ahead = static_cast<int32_t>(stamp - lastStamp_);
    // With a last stamp of 90000, a second frame at 1000 ms gets 90001, and a frame at 1001 ms
    // still gets its natural 90090. The first frame skips the test, since there is nothing to
    // compare it with.
    if (haveLastStamp_ && ahead <= 0 && ahead > -kLargestStampStepBack) {
        stamp = lastStamp_ + 1;
    }
    haveLastStamp_ = true;
    lastStamp_ = stamp;
    return stamp;
}

// Calls a hook with a record; takes back a length that fits the buffer.
void ViEEncoder::CallHook(DataHook *hook, DataHookFrame &record, uint32_t &length)
{
    (void)hook->OutputHookData(record);
    // An oversized answer leaves the caller's length as it was, so the data goes on with its
    // earlier length instead of being read past the buffer.
    if (record.length <= record.bufferSize) {
        length = record.length;
    } else {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "hook length %u above buffer size %u ignored", record.length,
                  record.bufferSize);
    }
}

// Takes one raw frame through the gate and the pause, stamps it, pre-processes it, shows it to the
// input hooks, reports its motion level and hands it to the coding module, or to the repetition
// store in last-frame mode. The spare frame and the source list are not used, only the source
// count.
void ViEEncoder::DeliverFrame(int, VideoFrame &frame, VideoFrame &, int numCSRCs, const uint32_t *,
                              int *motionLevel)
{
    // Closed by JudgeNeedToDeliverFrameToEncode while the target rate is 0. A frame stopped here
    // is not counted in frameCount_.
    if (needToEncode_.load() != 1) {
        return;
    }
    {
        CriticalSectionScope scope(dataLock_);
        if (paused_) {
            return;
        }
        // Counted before pre-processing, so a frame the processing module drops later is included.
        // The lock keeps the counter consistent with FrameCount, which reads it from other
        // threads.
        ++frameCount_;
    }
    StoreCsrcCount(numCSRCs);
    if (vpm_ == nullptr || vcm_ == nullptr) {
        return;
    }

    VideoCodec codec{};
    {
        // Copied so that dataLock_ is not held over the pre-processing and encoding below;
        // SendData, Pause and SetEncoder take the same lock.
        CriticalSectionScope scope(dataLock_);
        codec = codec_;
    }
    // A working record over the provider's buffer (no copy of the image).
    VideoFrame working;
    working.SetBuffer(frame.Buffer());
    working.SetSize(frame.Size());
    (void)working.SetLength(frame.Length());
    working.SetWidth(frame.Width());
    working.SetHeight(frame.Height());
    working.SetRenderTimeMs(frame.RenderTimeMs());
    working.orientation = frame.orientation;
    working.sideValue1 = frame.sideValue1;
    working.sideValue2 = frame.sideValue2;
    working.rotationOrFlag = frame.rotationOrFlag;
    working.videoType = frame.videoType;
    working.captureTimeMs = frame.captureTimeMs;
    // Taken before pre-processing, so a frame that is dropped there still uses up its stamp and
    // the next one is placed after it.
    const uint32_t timeStamp = NextRtpTimeStamp(frame.RenderTimeMs());
    working.SetTimeStamp(timeStamp);
    // The codec size is turned to match the frame's orientation: for a 1280x720 codec, a 720x1280
    // frame gets the target 720x1280. A square frame counts as portrait, so its target is the
    // smaller side wide and the larger side high.
    const uint32_t larger = codec.width > codec.height ? codec.width : codec.height;
    const uint32_t smaller = codec.width > codec.height ? codec.height : codec.width;
    const bool landscape = frame.Width() > frame.Height();
    working.targetWidth = landscape ? larger : smaller;
    working.targetHeight = landscape ? smaller : larger;

    VideoFrame *processed = nullptr;
    // Both readings are cut to whole milliseconds before they are subtracted, so a run from 1999
    // to 2001 microseconds counts as 1 ms.
    const int64_t startMs = ChannelNowUs() / 1000;
    const int32_t result = vpm_->PreprocessFrame(&working, &processed, resizeMode_.load());
    const int64_t elapsed = ChannelNowUs() / 1000 - startMs;
    const uint16_t elapsed16 = static_cast<uint16_t>(elapsed);
    if (elapsed16 > maxPreprocessMs_) {
        maxPreprocessMs_ = elapsed16;
    }
    preprocessTotalMs_ += static_cast<uint64_t>(elapsed);
    ++preprocessCount_;
    // A running mean over the encoder's whole life, rounded down: 10 ms over 4 frames gives 2. The
    // count was raised just above, so the divisor is not 0.
    avgPreprocessMs_ = static_cast<uint16_t>(preprocessTotalMs_ / preprocessCount_);

    // The working record never owns the provider's buffer.
    auto release = [&working] {
        // Each return below this point calls release first, because working still points at the
        // provider's memory. The processed frame is not used after the call, as it may be a view
        // of the same buffer.
        working.SetBuffer(nullptr);
        working.SetSize(0);
        (void)working.SetLength(0);
    };
    // 1 is the processing module's answer for a frame it chose to drop, so it is traced as
    // information and kept apart from the error case below.
    if (result == 1) {
        VME_TRACE(kTraceFrameRate, kTraceInfo, traceId_, "id(%d) drop", channelId_);
        release();
        return;
    }
    if (elapsed >= 11) {
        VME_TRACE(kTraceFrameRate, kTraceInfo, traceId_, "[encPro_time]id(%d) difftime(%lld) ts(%lu)", channelId_,
                  static_cast<long long>(elapsed),
                  static_cast<unsigned long>(processed != nullptr ? processed->TimeStamp() : timeStamp));
    }
    if (result != 0 || processed == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error preprocessing id(%d) frame %u, ret  [%d]", channelId_,
                  timeStamp, result);
        release();
        return;
    }
    {
        // Held while the hooks run, so a setter that replaces one waits for the call to end before
        // it returns.
        CriticalSectionScope scope(inputHookLock_);
        if (inputHook_ != nullptr) {
            DataHookFrame record{kHookRawI420, kHookCodecRaw, processed->Width(), processed->Height(),
                                 processed->Buffer(), processed->Size(), processed->Length(), 0, 0};
            (void)inputHook_->OutputHookData(record);
            // The length is settled first because the size test below compares against it. A
            // length above the buffer size is ignored and the old one stays.
            if (record.length <= processed->Size()) {
                (void)processed->SetLength(record.length);
            }
            // A size is taken back only when its I420 picture fits the length.
            const uint64_t need = static_cast<uint64_t>(record.width) * record.height * 3 / 2;
            // A 640x480 picture needs 460800 bytes. The width is widened to 64 bits first, so an
            // area such as 65536 by 65536 is not cut to 0 and let through.
            if (need <= processed->Length()) {
                processed->SetWidth(record.width);
                processed->SetHeight(record.height);
            } else {
                VME_TRACE(kTraceModule, kTraceWarning, traceId_,
                          "input hook size %ux%u does not fit length %u, size kept", record.width, record.height,
                          processed->Length());
            }
        }
        if (inputPreRecord_ != nullptr) {
            // Built anew from the processed frame, so the pre-record sees what the hook changed.
            // Nothing is read back from this record, so a length or size written into it has no
            // effect.
            DataHookFrame record{kHookRawI420, kHookCodecRaw, processed->Width(), processed->Height(),
                                 processed->Buffer(), processed->Size(), processed->Length(), 0, 0};
            (void)inputPreRecord_->OutputHookData(record);
        }
    }

    const ContentMetrics *metrics = vpm_->GetContentMetrics();
    processed->orientation = frame.orientation;
    if (motionLevel != nullptr && motionDetect_.load() != 0) {
        // One level per delivery: the first encoder computes it, later
        // encoders of the same provider reuse it.
        if (*motionLevel == -1) {
            *motionLevel = MotionAnalyze(*processed);
        }
        (void)NetATE().UpdateQmStatistics(SendContext(), static_cast<uint32_t>(*motionLevel));
    }
    // A capture time of 0 means the provider gave none, and the last measured delay is then kept.
    // Otherwise the frame goes on with the current time in place of its capture time, so later
    // delays count from this point.
    if (frame.captureTimeMs != 0) {
        const int64_t now = ChannelNowMs();
        captureToEncodeMs_ = static_cast<int32_t>(now - frame.captureTimeMs);
        processed->captureTimeMs = now;
    } else {
        processed->captureTimeMs = 0;
    }
    if (!lastFrameMode_.load()) {
        // Without an encoder (VCM_UNINITIALIZED) the coding module has
        // traced why: before the session starts that is no error.
        const int32_t added = vcm_->AddVideoFrame(*processed, metrics);
        if (added != 0 && added != VCM_UNINITIALIZED) {
            VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error encoding frame %u", timeStamp);
        }
    } else if (!storedValid_.load(std::memory_order_acquire)) {
        StoreLastFrame(*processed, metrics);
    }
    release();
}

// Copies the picture and its metrics, because the repetition thread uses them after the provider
// has its buffer back. An early return leaves storedValid_ false, so the next delivered frame is
// tried instead.
void ViEEncoder::StoreLastFrame(const VideoFrame &frame, const ContentMetrics *metrics)
{
    if (frame.Length() > kLargestStoredFrame) {
        return;
    }
    // The buffer grows when it is too small and is otherwise reused from an earlier repetition.
    if (storedFrame_.Size() < frame.Length() && storedFrame_.VerifyAndAllocate(frame.Length()) != 0) {
        return;
    }
    // An empty frame may have a null buffer, which memcpy must not be given even for 0 bytes.
    if (frame.Length() != 0) {
        memcpy(storedFrame_.Buffer(), frame.Buffer(), frame.Length());
    }
    (void)storedFrame_.SetLength(frame.Length());
    storedFrame_.SetTimeStamp(frame.TimeStamp());
    storedFrame_.SetWidth(frame.Width());
    storedFrame_.SetHeight(frame.Height());
    storedFrame_.SetRenderTimeMs(frame.RenderTimeMs());
    storedFrame_.orientation = frame.orientation;
    storedFrame_.sideValue1 = frame.sideValue1;
    storedFrame_.sideValue2 = frame.sideValue2;
    storedFrame_.rotationOrFlag = frame.rotationOrFlag;
    storedFrame_.videoType = frame.videoType;
    storedFrame_.targetWidth = frame.targetWidth;
    storedFrame_.targetHeight = frame.targetHeight;
    storedFrame_.captureTimeMs = frame.captureTimeMs;
    storedMetrics_ = metrics != nullptr ? *metrics : ContentMetrics{};
    // Set last, with release order: the repetition thread loads it with acquire order, so once it
    // sees true it also sees the fields written above.
    storedValid_.store(true, std::memory_order_release);
}

// Measures the frame with the pre-analysis handle if there is one and falls back to the coding
// module's figures. A handle is first made by SetEncoder; this method just replaces it when the
// frame size changes.
int32_t ViEEncoder::MotionAnalyze(const VideoFrame &frame)
{
    double first = 0.0;
    double second = 0.0;
    bool analysed = false;
    {
        CriticalSectionScope scope(preALock_);
        if (motionHandle_ != nullptr) {
            if (frame.Width() != preAWidth_ || frame.Height() != preAHeight_) {
                EncoderPreADelete(motionHandle_);
                VME_TRACE(kTraceModule, kTraceInfo, traceId_, "prea_width %d, prea_height %d Width %d,Height %d ",
                          preAWidth_, preAHeight_, frame.Width(), frame.Height());
                preAWidth_ = frame.Width();
                preAHeight_ = frame.Height();
                uint32_t result = 0;
                // If this fails the handle stays null, and later frames use the coding module's
                // measures until SetEncoder makes a new one.
                motionHandle_ = EncoderPreACreate(traceId_, preAWidth_, preAHeight_, result);
            }
            const uint64_t need = static_cast<uint64_t>(frame.Width()) * frame.Height() * 3 / 2;
            // The analysis is given a size and no length, so a buffer too short for an I420
            // picture of that size is kept away from it.
            if (motionHandle_ != nullptr && need <= frame.Length()) {
                analysed = EncoderPreAAnalyse(motionHandle_, frame.Buffer(), frame.Width(), frame.Height(), first,
                                              second) == 0;
            }
        }
    }
    // With neither a pre-analysis nor a coding module both measures stay 0.0, which is level 0.
    if (!analysed && vcm_ != nullptr) {
        (void)vcm_->GetMotionMeasures(first, second);
    }
    return MotionLevelOf(first, second);
}

int32_t ViEEncoder::StartDeliverLastFrame()
{
    if (lastFrameThread_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "ViEDeliverLastFrameThread already started");
        return 0;
    }
    // Set before the thread exists, so that its first step already finds the mode on. If the
    // thread cannot be started the mode is taken back, or live frames would stay out of the
    // encoder with nothing repeating in their place.
    lastFrameMode_.store(true);
    lastFrameThread_ =
        StartChannelThread(RepeatDeliverLastFrameThread, this, 1, "ViEDeliverLastFrameThread", traceId_,
                           "deliver last frame thread create failed!!!", "deliver last frame thread start failed!!!");
    if (lastFrameThread_ == nullptr) {
        lastFrameMode_.store(false);
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "_vieDeliverLastFrameThread:0x%p started",
              static_cast<void *>(lastFrameThread_));
    return 0;
}

bool ViEEncoder::RepeatDeliverLastFrameThread(void *object)
{
    return static_cast<ViEEncoder *>(object)->RepeatDeliverLastFrameProcess();
}

// One step of the repetition thread. All paths answer true, also when there is nothing to encode
// yet, so the thread ends through StopLastFrameThread and not through a result here.
bool ViEEncoder::RepeatDeliverLastFrameProcess()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kLastFrameIntervalMs));
    if (!lastFrameMode_.load() || !storedValid_.load(std::memory_order_acquire)) {
        return true;
    }
    // Each repeat is moved on by 1 ms and so by 90 ticks, which keeps repeats of one picture from
    // sharing a timestamp: a picture stored at 1000 ms is encoded as 1001 with stamp 90090, then
    // 1002 with 90180.
    const int64_t renderTime = storedFrame_.RenderTimeMs() + 1;
    storedFrame_.SetRenderTimeMs(renderTime);
    storedFrame_.SetTimeStamp(static_cast<uint32_t>(90U * static_cast<uint32_t>(renderTime)));
    if (vcm_ == nullptr || vcm_->AddVideoFrame(storedFrame_, &storedMetrics_) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error encoding frame %u", static_cast<uint32_t>(renderTime));
    } else {
        VME_TRACE(kTraceFrameRate, kTraceInfo, traceId_, "renderTimeStamp:%ld", static_cast<long>(renderTime));
    }
    return true;
}

// Needs a non-null lastFrameThread_, which both callers check. The wrapper is deleted only after
// Stop succeeds, since a thread that is still running needs it.
bool ViEEncoder::StopLastFrameThread()
{
    VME_TRACE(kTraceModule, kTraceError, traceId_, "_vieDeliverLastFrameThread:0x%p stop",
              static_cast<void *>(lastFrameThread_));
    lastFrameThread_->SetNotAlive();
    if (!lastFrameThread_->Stop()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "fail to stop ViEDeliverLastFrameThread, leaking");
        return false;
    }
    delete lastFrameThread_;
    lastFrameThread_ = nullptr;
    VME_TRACE(kTraceModule, kTraceError, traceId_, "success to stop ViEDeliverLastFrameThread");
    return true;
}

void ViEEncoder::StopEncoding()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "StopEncoding");
    // Without the mode the thread encodes nothing more once its current
    // step ends; a thread that did not stop is kept and waited for again by
    // the destructor.
    lastFrameMode_.store(false);
    if (lastFrameThread_ != nullptr) {
        (void)StopLastFrameThread();
    }
    // Cleared so that the next StartDeliverLastFrame stores a fresh picture instead of repeating
    // the old one.
    storedValid_.store(false, std::memory_order_release);
    if (vcm_ != nullptr) {
        (void)vcm_->StopEncoding();
    }
}

int ViEEncoder::GetCallbackParam(int &param)
{
    // The settings object's second value, which stays 0.
    param = 0;
    return 0;
}

// Answers with the size and frame rate of the coding module's send codec. On -1 the three outputs
// are left untouched.
int ViEEncoder::GetPreferedFrameSettings(int &width, int &height, int &frameRate)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "%s", "");
    VideoCodec codec{};
    if (vcm_ == nullptr || vcm_->SendCodec(codec) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not get VCM send codec");
        return -1;
    }
    width = codec.width;
    height = codec.height;
    frameRate = codec.maxFramerate;
    return 0;
}

int32_t ViEEncoder::UpdateQmStatistics(uint32_t motion)
{
    return NetATE().UpdateQmStatistics(SendContext(), motion);
}

void *ViEEncoder::SendContext()
{
    CriticalSectionScope scope(hookLock_);
    return sendNetATE_;
}

// Asks the send context first and then lets an answer left by SetNextDropAnswer override it. The
// exchange puts back -1, so that answer serves one call: after SetNextDropAnswer(1) this call
// gives 1 and the next one gives the context's own advice. The result is the context's either way.
int32_t ViEEncoder::WhetherDropNextFrame(int32_t &dropNext)
{
    const int32_t result = NetATE().WhetherDropNextFrame(SendContext(), dropNext);
    const int32_t pending = pendingDropAnswer_.exchange(-1);
    if (pending != -1) {
        dropNext = pending;
    }
    return result;
}

int32_t ViEEncoder::DropFramebyBitRateDataConf(int64_t nowMs, int64_t intervalMs)
{
    return NetATE().DropFramebyBitRateDataConf(SendContext(), nowMs, intervalMs);
}

// Receives one encoded frame from the coding module, shows it to the output hooks and passes it to
// the owning channel and then to the network adaptation context. A null channel or context is
// skipped, and with both missing the answer is 0.
int32_t ViEEncoder::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t encoderFlag,
                             uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation,
                             uint8_t extFlag1, uint8_t sendFlag, uint32_t payloadLength, uint32_t resolutionClass,
                             const void *fragmentation, int32_t *dropNext, uint32_t imageSize, uint32_t encodedWidth,
                             uint32_t encodedHeight)
{
    {
        CriticalSectionScope scope(dataLock_);
        if (paused_) {
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "Paused, don't send this packet");
            // Answers 0, so for the coding module a frame dropped by the pause looks like one that
            // was sent.
            return 0;
        }
    }
    // The codec the hooks are told of is read before the hook lock: the
    // coding module asks this encoder for drop advice (under the hook lock)
    // while it holds its send lock, which reading the codec takes.
    VideoCodec codec{};
    bool hooked = false;
    {
        CriticalSectionScope scope(hookLock_);
        hooked = outputHook_ != nullptr || outputPreRecord_ != nullptr;
    }
    if (hooked) {
        (void)GetEncoder(codec);
    }
    // The owning channel and its send context are used under the hook lock,
    // so DetachChannel returns once no frame is inside them.
    CriticalSectionScope scope(hookLock_);
    void *context = nullptr;
    bool contextLocked = false;
    {
        context = sendNetATE_;
        contextLocked = sendNetATELock_ != nullptr;
        if (outputHook_ != nullptr || outputPreRecord_ != nullptr) {
            // The buffer size is the room a hook may grow the data into. With an image size of
            // 5000 and a payload of 3000 it may answer up to 5000; with an image size of 0 it
            // cannot go above the payload length.
            DataHookFrame record{kHookRawEncoded, static_cast<uint32_t>(codec.codecType), codec.width, codec.height,
                                 const_cast<uint8_t *>(payload), imageSize != 0 ? imageSize : payloadLength,
                                 payloadLength, 0, 0};
            if (outputHook_ != nullptr) {
                CallHook(outputHook_, record, payloadLength);
            }
            if (outputPreRecord_ != nullptr) {
                // Set again because the hook may have left a length that CallHook refused; the
                // pre-record must see the length that is really sent.
                record.length = payloadLength;
                CallHook(outputPreRecord_, record, payloadLength);
            }
        }
    }
    int32_t result = 0;
    if (channel_ != nullptr) {
        result = channel_->SendData(frameType, payloadType, timeStamp, encoderFlag, isMarkLtr, useLtrf, payload,
                                    rotation, extFlag1, sendFlag, payloadLength, resolutionClass, fragmentation,
                                    dropNext, imageSize, encodedWidth, encodedHeight);
    }
    // The context is used when its lock handle is also set and it reports itself active. The
    // handle is just tested for null here, not entered.
    if (context != nullptr && contextLocked && NetATE().SendIsActive(context) == 1) {
        (void)NetATE().SetSendFrameMark(context, 0);
        const NetATEFrameInfo info{NetATEFrameTypeOf(frameType), timeStamp, encodedWidth, encodedHeight,
                                   rotation, extFlag1, sendFlag};
        // Replaces the channel's result, so with an active context the coding module gets the
        // context's answer. Both calls are given the same dropNext pointer, and this one comes
        // last.
        result = NetATE().Send_PutFrame(context, payload, payloadLength, info, encoderFlag, dropNext);
    }
    return result;
}

bool ViEEncoder::HasSendCodec()
{
    VideoCodec current{};
    return vcm_ != nullptr && vcm_->SendCodec(current) == 0;
}

int32_t ViEEncoder::GetEncoder(VideoCodec &codec)
{
    if (vcm_ == nullptr) {
        return -1;
    }
    // Read into a local so that the caller's codec changes on success alone. Before a send codec
    // exists the answer is still 0 with codec untouched, and HasSendCodec tells the two cases
    // apart.
    VideoCodec current{};
    const int32_t result = vcm_->SendCodec(current);
    if (result == 0) {
        codec = current;
        return 0;
    }
    if (result == VCM_UNINITIALIZED) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "encoder has not created!");
        return 0;
    }
    VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not get VCM send codec");
    return -1;
}

int32_t ViEEncoder::SendKeyFrame()
{
    VME_TRACE(kTraceRateControl, kTraceInfo, traceId_, "SendKeyFrame()");
    return vcm_ == nullptr ? -1 : vcm_->FrameTypeRequest(kVideoFrameKey);
}

// Takes the packet header cost out of the stream's bit rate before the coding module gets it. At
// 500 kbit/s and 100 packets a second with 96 header bits, the cost is 96 * 100 / 1000 = 9, which
// leaves 491.
int32_t ViEEncoder::SetEncoderCb(const VideoCodec &codec, uint32_t packetRate)
{
    VME_TRACE(kTraceRateControl, kTraceInfo, traceId_, "CodecType: %d, width: %u, height: %u, bitRate: %u, FPS: %u",
              static_cast<int>(codec.codecType), codec.width, codec.height, codec.sendBitrate,
              static_cast<unsigned>(codec.maxFramerate));
    const uint32_t headerBits = rtpExtHeader_.load() != 0 ? 224U : 96U;
    // In send mode 2 no header cost is taken off.
    const uint32_t packets = sendMode_.load() == 2 ? 0U : packetRate;
    uint32_t overhead = headerBits * packets / 1000U;
    // The cost is held to a fifth of the rate, so the subtraction below cannot go under 0. At 20
    // kbit/s, 100 packets with 224 header bits would cost 22; the cap makes it 4 and leaves 16.
    const uint32_t cap = codec.sendBitrate * 20U / 100U;
    if (overhead > cap) {
        overhead = cap;
    }
    VideoCodec adjusted = codec;
    const uint32_t target = codec.sendBitrate - overhead;
    adjusted.sendBitrate = target <= kEncoderMinTargetKbit ? kEncoderMinTargetKbit : target;
    return vcm_ == nullptr ? -1 : vcm_->SetSendCodec(adjusted);
}

// Sets up the processing module, then the coding module, then the processing target again for the
// size the coding module settles on. A failure returns at once and leaves the steps before it in
// force, but codec_ keeps its old value.
int32_t ViEEncoder::SetEncoder(const VideoCodec &codec, bool processingOnly)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "CodecType: %d, width: %u, height: %u, FPS: %u",
              static_cast<int>(codec.codecType), codec.width, codec.height,
              static_cast<unsigned>(codec.maxFramerate));
    if (vpm_ == nullptr || vcm_ == nullptr) {
        return -1;
    }
    if (vpm_->SetTargetResolution(codec.width, codec.height, codec.maxFramerate) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not set VPM target dimensions");
        return -1;
    }
    vpm_->EnableMirrorLeftRight(codec.bMirrorY);
    vpm_->SetResampleFlag(codec.bExternalResample);
    (void)vcm_->SetExternalStreamCtrl(codec.bExternalStreamCtrl);
    // Stops before the coding module's codec, the pre-analysis and codec_ are touched.
    if (processingOnly) {
        return 0;
    }
    // StoreCsrcCount keeps the count at 15 or less, so the result lies between 1880 and 1940 and
    // cannot wrap.
    const uint32_t maxPayload = kEncoderMaxPayload - 4U * numCsrcs_.load();
    if (qmSettings_ != nullptr) {
        qmSettings_->SetMaxPayloadLength(maxPayload);
    }
    if (vcm_->RegisterSendCodec(codec, numberOfCores_, maxPayload) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not register send codec");
        return -1;
    }
    // The coding module may encode at another size than the codec names, and the processing module
    // has to deliver that size. This replaces the target set at the top.
    uint32_t outWidth = codec.width;
    uint32_t outHeight = codec.height;
    if (vcm_->GetEncResizeResolution(codec.width, codec.height, 1, outWidth, outHeight) != 0 ||
        vpm_->SetTargetResolution(outWidth, outHeight, codec.maxFramerate) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_,
                  "Could not set VPM target dimensions. width: %d height: %d maxFramerate: %d", codec.width,
                  codec.height, codec.maxFramerate);
        return -1;
    }
    if (codec.codecType == 2 && EncoderHasHardH264()) {
        // MotionAnalyze uses the handle on the delivery thread, so it is swapped together with its
        // size under the lock.
        CriticalSectionScope preA(preALock_);
        EncoderPreADelete(motionHandle_);
        uint32_t result = 0;
        motionHandle_ = EncoderPreACreate(traceId_, outWidth, outHeight, result);
        preAWidth_ = outWidth;
        preAHeight_ = outHeight;
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "_motionhandle %p,ret %u", motionHandle_, result);
    }
    vpm_->SetTargetCodecType(static_cast<int32_t>(codec.codecType));
    // Stored as the last step, so DeliverFrame takes its target size from a codec that both
    // modules accepted.
    CriticalSectionScope scope(dataLock_);
    codec_ = codec;
    return 0;
}

// Opens or closes the frame gate for a new target rate. Only a step from 0 to a non-zero rate asks
// for a key frame: the rates 0, 300, 400 make one request, at 300.
void ViEEncoder::JudgeNeedToDeliverFrameToEncode(uint32_t bitrateKbit)
{
    if (bitrateKbit != 0 && needToEncode_.load() == 0) {
        // Requested before the gate opens below, so the request is already made when the first
        // frame is let through.
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "Recover deliver frame to encode channelId(%d)", channelId_);
        (void)SendKeyFrame();
    }
    needToEncode_.store(bitrateKbit != 0 ? 1 : 0);
}

int32_t ViEEncoder::UpdateProtectionMethod()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "UpdateProtectionMethod");
    return 0;
}

// Acts at both ends: DeliverFrame drops raw frames, and SendData drops encoded ones that were
// already on their way. It is separate from the rate gate, and a frame needs both open.
void ViEEncoder::Pause()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "Pause");
    CriticalSectionScope scope(dataLock_);
    paused_ = true;
}

void ViEEncoder::Restart()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "Restart");
    CriticalSectionScope scope(dataLock_);
    paused_ = false;
}

int32_t ViEEncoder::SetImageScaleType(int32_t type)
{
    if (vpm_ != nullptr) {
        vpm_->SetImageScaleType(type);
    }
    return 0;
}

int32_t ViEEncoder::SetUpResampleCallback(ViEUpResample *callback)
{
    if (vpm_ != nullptr) {
        vpm_->SetUpResampleCallback(callback);
    }
    return 0;
}

int32_t ViEEncoder::EnableMirrorLeftRight(int32_t enable)
{
    if (vpm_ != nullptr) {
        vpm_->EnableMirrorLeftRight(enable);
    }
    return 0;
}

int32_t ViEEncoder::SetResizeMode(int32_t mode)
{
    resizeMode_.store(mode);
    return 0;
}

int32_t ViEEncoder::ScaleInputImage(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "(enable %d)", enable);
    // Only 1 selects scale type 2; any other value, negative ones included, selects 0.
    return SetImageScaleType(enable == 1 ? 2 : 0);
}

int32_t ViEEncoder::SetCaptureState(int32_t state)
{
    if (state < -1 || state > 1) {
        return -1;
    }
    captureState_.store(state);
    return 0;
}

int32_t ViEEncoder::GetCaptureState(int32_t &state)
{
    state = captureState_.load();
    return 0;
}

// The processing module gets the callback first and its answer is ignored. Without a coding module
// the result is -1 although the processing module already has the callback.
int32_t ViEEncoder::RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback)
{
    if (vpm_ != nullptr) {
        (void)vpm_->RegisterControlVideoSourceCB(callback);
    }
    if (vcm_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "_vcm is NULL");
        return -1;
    }
    return vcm_->RegisterControlVideoSourceCB(callback);
}

void ViEEncoder::SetEnable16BitCrop(int32_t enable)
{
    if (vpm_ != nullptr) {
        vpm_->SetEnable16BitCrop(enable);
    }
    void *context = nullptr;
    bool locked = false;
    {
        CriticalSectionScope scope(hookLock_);
        context = sendNetATE_;
        locked = sendNetATELock_ != nullptr;
    }
    if (context != nullptr && locked && NetATE().SendIsActive(context) == 1) {
        (void)NetATE().SetDivideParam(context, enable);
    }
}

uint64_t ViEEncoder::FrameCount()
{
    CriticalSectionScope scope(dataLock_);
    return frameCount_;
}

// The size is filled in even when the answer is false: it is that of the last pre-analysis tried,
// or 0 by 0 before the first.
bool ViEEncoder::HasPreAnalysis(uint32_t &width, uint32_t &height)
{
    CriticalSectionScope scope(preALock_);
    width = preAWidth_;
    height = preAHeight_;
    return motionHandle_ != nullptr;
}

VideoCodec ViEEncoder::CurrentCodec()
{
    CriticalSectionScope scope(dataLock_);
    return codec_;
}

// Clears the channel, the context and its lock handle in one step. A later SendData still calls
// the output hooks but has nowhere to send, and answers 0.
void ViEEncoder::DetachChannel()
{
    CriticalSectionScope scope(hookLock_);
    channel_ = nullptr;
    sendNetATE_ = nullptr;
    sendNetATELock_ = nullptr;
}

void ViEEncoder::SetSendNetATE(void *context, CriticalSectionWrapper *lock)
{
    // Both are set under one lock, so SendData cannot pair a new context with an old lock handle.
    CriticalSectionScope scope(hookLock_);
    sendNetATE_ = context;
    sendNetATELock_ = lock;
}

int32_t ViEEncoder::RegisterCodingModuleUser(void *user)
{
    return vcm_ != nullptr ? vcm_->SetCodecDatabaseParam(user) : -1;
}

void ViEEncoder::RegisterEncInputDataHook(DataHook *hook)
{
    // The input side has its own lock, so changing an input hook does not wait for an encoded
    // frame that is being sent.
    CriticalSectionScope scope(inputHookLock_);
    inputHook_ = hook;
}

void ViEEncoder::SetEncInPreRecord(DataHook *record)
{
    CriticalSectionScope scope(inputHookLock_);
    inputPreRecord_ = record;
}

int32_t ViEEncoder::RegisterEncOutputDataHook(DataHook *hook)
{
    // SendData holds this lock through the hooks and the sending after them, so the call may wait
    // for a whole frame to be handed over.
    CriticalSectionScope scope(hookLock_);
    outputHook_ = hook;
    return 0;
}

void ViEEncoder::SetEncOutPreRecord(DataHook *record)
{
    CriticalSectionScope scope(hookLock_);
    outputPreRecord_ = record;
}

}  // namespace vme_engine
