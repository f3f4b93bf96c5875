// Send-side bookkeeping of the coding module.
#include "video_engine/coding/media_optimization.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Measures what goes into and comes out of a video encoder and feeds those measurements to the
// helpers that act on them. OnIncomingFrame stamps input frames, from which the frame rate is
// computed; OnEncodedFrame records each output size, then passes it to the frame dropper, the
// loss-protection logic and the quality-mode object. SetEncodingData gives the same helpers their
// target rates and picture size. Helpers are allocated without exceptions, so the methods test
// them for null before use. The sent-frame history, its statistics and the frame counts are
// guarded by sentMutex_, while the incoming-rate state is not.
constexpr uint32_t kDefaultMaxPayloadSize = 1440;
// Value that LastFrameMarker reports until a frame has been encoded after construction or Reset.
constexpr uint32_t kNoMarker = 23;
// A frame exactly 2000 ms old still counts towards the incoming rate.
constexpr int64_t kFrameRateWindowMs = 2000;
// One second long, so the bits summed over the window are already bits per second.
constexpr int64_t kBitRateWindowMs = 1000;

// The id is used only for the trace; the constructor arguments follow it, which is why some
// callers pass the id twice. Returns null when the allocation fails, and the caller has to cope
// with that.
template <typename T, typename... Args>
std::unique_ptr<T> MakeOwned(int32_t id, Args... args)
{
    std::unique_ptr<T> p(new (std::nothrow) T(args...));
    if (p == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id, "new error");
    }
    return p;
}

// Frame types other than these two are handled as delta frames by OnEncodedFrame.
bool IsKeyFrame(uint32_t frameType)
{
    return frameType == 3 || frameType == 5;
}

}  // namespace

VCMMediaOptimization::VCMMediaOptimization(int32_t id)
    : id_(id),
      effectPriority_(0),
      maxBitRate_(0),
      codecType_(kVideoCodecUnknown),
      codecWidth_(0),
      codecHeight_(0),
      userFrameRate_(0.0f),
      frameDropper_(MakeOwned<VCMFrameDropper>(id, id)),
      lossProtLogic_(MakeOwned<VCMLossProtLogic>(id, id)),
      maxPayloadSize_(kDefaultMaxPayloadSize),
      targetBitRate_(100),
      incomingFrameRate_(0.0f),
      minIncomingFrameRate_(-1.0f),
      maxIncomingFrameRate_(-1.0f),
      avgIncomingFrameRate_(-1.0f),
      incomingFrameRateSum_(0),
      incomingFrameRateSamples_(0),
      incomingFrameTimes_{},
      qmUpdateEnabled_(1),
      protectionCallback_(nullptr),
      qmSettingsCallback_(nullptr),
      encodedFrameHistory_{},
      sentBitRate_(0.0f),
      minSentBitRate_(0.0f),
      maxSentBitRate_(0.0f),
      avgSentBitRate_(0.0f),
      sentBitRateSum_(0),
      sentBitRateSamples_(0),
      keyFramesEncoded_(0),
      deltaFramesEncoded_(0),
      frameRateStats_(MakeOwned<VCMFrameRateStats>(id)),
      qmResolution_(MakeOwned<VCMQmResolution>(id)),
      lastSetEncodingDataTimeMs_(0),
      enableProtectionType_(0),
      enableARSCtrlBitRate_(1),
      auxValue_(0),
      useRawFrameRate_(0),
      encoderSettingCallback_(nullptr),
      fecType_(0),
      enableMultiFrameSEC_(1),
      ucTxFps_(0.0f),
      usTxBrRaw_(0.0f),
      statsStartTimeMs_(VcmNowMs()),
      dropNextFrame_(0),
      lastFrameMarker_(kNoMarker)
{
    // The value-initialised zeros are replaced because -1 is the empty mark: the sent-rate scan
    // stops at a size of -1, and a size of 0 would pass for a stored frame.
    std::fill(std::begin(incomingFrameTimes_), std::end(incomingFrameTimes_), -1);
    std::fill(std::begin(encodedFrameHistory_), std::end(encodedFrameHistory_), VCMEncodedFrameSample{-1, 0});
}

// The methods are freed here, in the destructor body, while the other members still exist.
VCMMediaOptimization::~VCMMediaOptimization()
{
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->ClearMethods();
    }
}

int32_t VCMMediaOptimization::Reset()
{
    int64_t now = VcmNowMs();
    std::fill(std::begin(incomingFrameTimes_), std::end(incomingFrameTimes_), -1);
    // With the times just cleared this sets incomingFrameRate_ to 0, the value handed to the
    // loss-protection logic further down. The clearing must come first, or the old rate would be
    // passed on.
    ComputeIncomingFrameRate(now, false);
    if (frameDropper_ != nullptr) {
        frameDropper_->Reset();
    }
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->Reset();
    }
    if (frameDropper_ != nullptr) {
        frameDropper_->SetRates(0.0f, 0.0f);
    }
    if (frameRateStats_ != nullptr) {
        frameRateStats_->Reset();
    }
    if (qmResolution_ != nullptr) {
        qmResolution_->Reset();
    }
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->SetFrameRate(incomingFrameRate_);
        lossProtLogic_->Reset();
    }
    targetBitRate_ = 0;
    VME_TRACE(kTraceModule, kTraceDebug, id_, "---ARS---mediaOpt reset!----");
    codecWidth_ = 0;
    codecHeight_ = 0;
    userFrameRate_ = 0.0f;
    // Taken only for the sent-frame state that follows; the helpers above are reset without it.
    std::lock_guard<std::mutex> lock(sentMutex_);
    keyFramesEncoded_ = 0;
    deltaFramesEncoded_ = 0;
    lastFrameMarker_ = kNoMarker;
    std::fill(std::begin(encodedFrameHistory_), std::end(encodedFrameHistory_), VCMEncodedFrameSample{-1, 0});
    sentBitRate_ = 0.0f;
    minSentBitRate_ = 0.0f;
    maxSentBitRate_ = 0.0f;
    avgSentBitRate_ = 0.0f;
    sentBitRateSum_ = 0;
    sentBitRateSamples_ = 0;
    statsStartTimeMs_ = now;
    return 0;
}

// Stores the new encoder settings and spreads them to the helpers. The bit rate is in kbit/s, as
// the loss-protection logic takes it. Without a quality-mode object the call still succeeds, since
// the rest has already been applied.
int32_t VCMMediaOptimization::SetEncodingData(uint32_t codecType, uint32_t maxBitRate, uint32_t frameRate,
                                              uint32_t bitRate, uint16_t width, uint16_t height,
                                              uint32_t effectPriority, uint32_t bUsing360p)
{
    lastSetEncodingDataTimeMs_ = VcmNowMs();
    if (frameRateStats_ != nullptr) {
        frameRateStats_->Reset();
        frameRateStats_->SetFrameRate(frameRate);
    }
    // Must run before the members below are overwritten, because it compares old with new. A
    // change of bit rate or frame rate alone keeps the dropper's state and only gives it new
    // rates.
    if ((width != codecWidth_ || height != codecHeight_ || codecType != codecType_) && frameDropper_ != nullptr) {
        frameDropper_->Reset();
    }
    effectPriority_ = effectPriority;
    maxBitRate_ = maxBitRate;
    codecType_ = codecType;
    targetBitRate_ = bitRate;
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->SetBitRate(static_cast<float>(bitRate));
        lossProtLogic_->SetFrameRate(static_cast<float>(frameRate));
        lossProtLogic_->SetCodecSize(width, height);
    }
    if (frameDropper_ != nullptr) {
        frameDropper_->SetRates(static_cast<float>(bitRate), static_cast<float>(frameRate));
    }
    userFrameRate_ = static_cast<float>(frameRate);
    codecWidth_ = width;
    codecHeight_ = height;
    VME_TRACE(kTraceModule, kTraceInfo, id_,
              "#fec# _targetBitRate %d, _userFrameRate %f, _codecWidth %d, _codecHeight %d, bUsing360p %d",
              static_cast<int>(targetBitRate_), static_cast<double>(userFrameRate_), static_cast<int>(codecWidth_),
              static_cast<int>(codecHeight_), static_cast<int>(bUsing360p));
    if (qmResolution_ == nullptr) {
        return VCM_OK;
    }
    return qmResolution_->Initialize(width, height, effectPriority, bUsing360p, static_cast<float>(targetBitRate_),
                                     userFrameRate_);
}

void VCMMediaOptimization::SetEnableMultiLayer(uint32_t flag)
{
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->SetEnableMultiLayer(flag);
    }
}

void VCMMediaOptimization::SetMultiLayerNum(uint8_t num)
{
    if (lossProtLogic_ != nullptr) {
        lossProtLogic_->SetMultiLayerNum(num);
    }
}

// Keeps the times newest first, with the current frame at index 0, which is the order
// ComputeIncomingFrameRate relies on.
float VCMMediaOptimization::OnIncomingFrame()
{
    int64_t now = VcmNowMs();
    if (incomingFrameTimes_[0] != 0) {
        // Source and destination overlap with the destination to the right, so the copy has to run
        // from the back. The oldest time falls off the end.
        std::move_backward(incomingFrameTimes_, incomingFrameTimes_ + kIncomingFrameTimesSize - 1,
                           incomingFrameTimes_ + kIncomingFrameTimesSize);
    }
    incomingFrameTimes_[0] = now;
    ucTxFps_ += 1.0f;
    ComputeIncomingFrameRate(now, false);
    return incomingFrameRate_;
}

// Divides the number of frame intervals in the window by the time they span. With frames at 1000,
// 1040, 1080 and 1120 ms and now = 1120, n is 3 and the rate is 3 * 1000 / 120 = 25. Since the
// span runs to now, the rate sinks when input stops, and it is 0 once fewer than two frames lie in
// the window.
void VCMMediaOptimization::ComputeIncomingFrameRate(int64_t nowMs, bool updateStats)
{
    int n = 0;
    // Starts at 1 because index 0 is the newest frame: n older times stand for n intervals.
    for (int i = 1; i < kIncomingFrameTimesSize - 1; ++i) {
        int64_t t = incomingFrameTimes_[i];
        // Times only get older from here on, so the first empty or expired entry ends the scan.
        if (t <= 0 || nowMs - t > kFrameRateWindowMs) {
            break;
        }
        ++n;
    }
    float rate = 0.0f;
    if (n > 0) {
        int64_t t = incomingFrameTimes_[n];
        // Avoids a division by zero when the counted frames carry the same millisecond as now.
        rate = (nowMs == t) ? 1.0f : static_cast<float>(n) * 1000.0f / static_cast<float>(nowMs - t);
    }
    incomingFrameRate_ = rate;
    if (!updateStats) {
        return;
    }
    // A rate of 0 is kept out of the minimum, so a pause in the input does not pin it there; -1
    // means no value yet.
    if (rate != 0.0f && (rate < minIncomingFrameRate_ || minIncomingFrameRate_ == -1.0f)) {
        minIncomingFrameRate_ = rate;
    }
    if (rate > maxIncomingFrameRate_ || maxIncomingFrameRate_ == -1.0f) {
        maxIncomingFrameRate_ = rate;
    }
    incomingFrameRateSum_ += static_cast<int64_t>(rate);
    // Samples are not counted until a rate of at least 1 has been seen, so idle time before the
    // first frames does not lower the average. The sum takes whole numbers, so 25.7 adds 25.
    if (incomingFrameRateSum_ != 0) {
        incomingFrameRateSamples_ += 1;
        avgIncomingFrameRate_ = static_cast<float>(incomingFrameRateSum_ / incomingFrameRateSamples_);
    }
}

void VCMMediaOptimization::UpdateSentBitrate(int64_t sizeBytes, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    UpdateSentBitrateLocked(sizeBytes, nowMs);
}

// Recomputes the current rate and, depending on sizeBytes, also records a frame (positive) or
// advances the statistics (-2). The caller must hold sentMutex_. The history fills from the last
// index down to 0, so lower indexes hold newer frames, and this order also holds after it is full.
void VCMMediaOptimization::UpdateSentBitrateLocked(int64_t sizeBytes, int64_t nowMs)
{
    int stop = -1;  // first empty entry met from the end, or -1
    int64_t sum = 0;
    bool inWindow = false;
    for (int i = kEncodedFrameHistorySize - 1; i >= 0; --i) {
        const VCMEncodedFrameSample &s = encodedFrameHistory_[i];
        // Entries below an empty one are empty too, so the scan can stop; this index is also the
        // slot for the next frame.
        if (s.sizeBytes == -1) {
            stop = i;
            break;
        }
        if (nowMs - s.timeMs < kBitRateWindowMs) {
            sum += s.sizeBytes;
            inWindow = true;
        }
    }
    if (sizeBytes > 0) {
        if (stop >= 0) {
            encodedFrameHistory_[stop] = {sizeBytes, nowMs};
        } else {
            // The history is full: shifting right drops the oldest frame at the end and frees
            // index 0 for the newest.
            std::move_backward(encodedFrameHistory_, encodedFrameHistory_ + kEncodedFrameHistorySize - 1,
                               encodedFrameHistory_ + kEncodedFrameHistorySize);
            encodedFrameHistory_[0] = {sizeBytes, nowMs};
        }
    }
    int64_t added = sizeBytes > 0 ? sizeBytes : 0;
    // The new frame was stored after the scan, so its size is added here. Two stored frames of
    // 5000 bytes in the window and a new one of 2500 give 8 * 12500 = 100000 bit/s.
    sentBitRate_ = inWindow ? 8.0f * static_cast<float>(sum + added) : 8.0f * static_cast<float>(added);
    if (sizeBytes != -2) {
        return;
    }
    // The statistics begin at the first tick with a non-zero rate, which seeds minimum, maximum
    // and average alike. Starting at 0 would hold the minimum at 0 for good. The start time moves
    // to this tick, so the reported period excludes the idle lead-in.
    if (sentBitRateSamples_ == 0) {
        if (sentBitRate_ != 0.0f) {
            sentBitRateSamples_ = 1;
            minSentBitRate_ = maxSentBitRate_ = avgSentBitRate_ = sentBitRate_;
            sentBitRateSum_ = static_cast<int64_t>(sentBitRate_);
            statsStartTimeMs_ = nowMs;
        }
        return;
    }
    sentBitRateSamples_ += 1;
    minSentBitRate_ = std::min(minSentBitRate_, sentBitRate_);
    maxSentBitRate_ = std::max(maxSentBitRate_, sentBitRate_);
    sentBitRateSum_ += static_cast<int64_t>(sentBitRate_);
    // Integer division, so the average loses its fraction of a bit per second.
    avgSentBitRate_ = static_cast<float>(sentBitRateSum_ / sentBitRateSamples_);
}

// Records the size first, then updates the helpers, then the counters. UpdateSentBitrate takes
// sentMutex_ and releases it before returning; the lock further down depends on that, because
// std::mutex cannot be locked twice by one thread.
int32_t VCMMediaOptimization::OnEncodedFrame(int64_t lengthBytes, uint32_t frameType, uint32_t marker)
{
    UpdateSentBitrate(lengthBytes, VcmNowMs());
    // An empty result has refreshed the rate, but it must not count as a frame or reach the
    // helpers.
    if (lengthBytes < 1) {
        return 0;
    }
    const bool key = IsKeyFrame(frameType);
    // Clamped so that a larger length does not wrap to a small number in 32 bits.
    uint32_t bytes = static_cast<uint32_t>(std::min<int64_t>(lengthBytes, UINT32_MAX));
    if (frameDropper_ != nullptr) {
        frameDropper_->Fill(bytes, !key);
    }
    // Guards the division below. The ratio is a fractional packet count: 2160 bytes at a payload
    // of 1440 give 1.5. A payload size of 0 also skips the quality-mode update.
    if (maxPayloadSize_ > 0) {
        float ratio = static_cast<float>(lengthBytes) / static_cast<float>(maxPayloadSize_);
        if (lossProtLogic_ != nullptr) {
            // Key and delta frames feed separate averages, so a large key frame does not distort
            // the packet count of delta frames.
            if (key) {
                lossProtLogic_->UpdatePacketsPerKeyFrame(ratio);
            } else {
                lossProtLogic_->UpdatePacketsPerFrame(ratio);
            }
        }
        if (qmUpdateEnabled_ != 0 && qmResolution_ != nullptr) {
            qmResolution_->UpdateEncodedSize(bytes, frameType);
        }
    }
    if (key && lossProtLogic_ != nullptr) {
        lossProtLogic_->SetKeyFrameSize(static_cast<float>(lengthBytes));
    }
    std::lock_guard<std::mutex> lock(sentMutex_);
    if (key) {
        keyFramesEncoded_ += 1;
    } else {
        deltaFramesEncoded_ += 1;
    }
    usTxBrRaw_ += static_cast<float>(lengthBytes);
    lastFrameMarker_ = marker;
    return 0;
}

// The leak for this step uses the freshly measured input rate and comes before the drop decision,
// which therefore sees it. Without a dropper no frame is dropped.
bool VCMMediaOptimization::LeakAndCheckDrop()
{
    if (frameDropper_ == nullptr) {
        return false;
    }
    frameDropper_->Leak(InputFrameRate());
    return frameDropper_->DropFrame();
}

// Recomputes rather than returning the stored rate, so that the result falls when no new frames
// arrive. Rounds to the nearest whole number: 24.6 gives 25.
uint32_t VCMMediaOptimization::InputFrameRate()
{
    ComputeIncomingFrameRate(VcmNowMs(), false);
    return static_cast<uint32_t>(incomingFrameRate_ + 0.5f);
}

float VCMMediaOptimization::SentBitRateKbps(uint32_t type, int64_t &periodMs)
{
    int64_t now = VcmNowMs();
    std::lock_guard<std::mutex> lock(sentMutex_);
    switch (type) {
        case 0:
            // The locked variant is needed since the mutex is already held. -1 drops expired
            // frames from the sum without recording a frame or touching the statistics.
            UpdateSentBitrateLocked(-1, now);
            periodMs = 1000;
            return sentBitRate_ / 1000.0f;
        case 1:
            periodMs = now - statsStartTimeMs_;
            return avgSentBitRate_ / 1000.0f;
        case 2:
            periodMs = now - statsStartTimeMs_;
            return minSentBitRate_ / 1000.0f;
        case 3:
            periodMs = now - statsStartTimeMs_;
            return maxSentBitRate_ / 1000.0f;
        // periodMs is left as the caller set it.
        default:
            return 0.0f;
    }
}

int32_t VCMMediaOptimization::EncodedFrameCounts(uint32_t &key, uint32_t &delta) const
{
    // Both counts are read under one lock, so they belong to the same moment.
    std::lock_guard<std::mutex> lock(sentMutex_);
    key = keyFramesEncoded_;
    delta = deltaFramesEncoded_;
    return 0;
}

int32_t VCMMediaOptimization::LastFrameMarker(uint32_t &marker) const
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    marker = lastFrameMarker_;
    return 0;
}

// Gives 0 by 0 after Reset until SetEncodingData is called again.
void VCMMediaOptimization::GetCodecSize(uint16_t &width, uint16_t &height) const
{
    width = codecWidth_;
    height = codecHeight_;
}

// Turns the accumulated frame and byte counters into rates over the caller's interval. On an
// interval of 0, fps and kbps are left unchanged.
int32_t VCMMediaOptimization::GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps)
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    if (intervalMs == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_,
                  "senderTimeInterval == 0, could not get the session info, _ucTxFps %d _usTxBrRaw %d",
                  static_cast<int>(ucTxFps_), static_cast<int>(usTxBrRaw_));
        return -1;
    }
    // Bits per millisecond equal kbit/s, so the byte count needs no factor of 1000: 50 frames and
    // 250000 bytes over 2000 ms give 25 fps and 1000 kbit/s.
    double f = static_cast<double>(ucTxFps_) * 1000.0 / intervalMs;
    double k = static_cast<double>(usTxBrRaw_) * 8.0 / intervalMs;
    // Fractions are cut off. Because of the step through uint64_t, a result too large for the
    // narrow type wraps, so 300 fps would read as 44.
    fps = static_cast<uint8_t>(static_cast<uint64_t>(f));
    kbps = static_cast<uint16_t>(static_cast<uint64_t>(k));
    VME_TRACE(kTraceModule, kTraceInfo, id_, "_ucTxFps %f _usTxBrRaw %f senderTimeInterval:%d ucTxFps:%d usTxBrRaw:%d",
              static_cast<double>(ucTxFps_), static_cast<double>(usTxBrRaw_), static_cast<int>(intervalMs),
              static_cast<int>(fps), static_cast<int>(kbps));
    return 0;
}

int32_t VCMMediaOptimization::RegisterProtectionCallback(VCMProtectionCallback *cb)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# RegisterProtectionCallback!");
    protectionCallback_ = cb;
    return 0;
}

// The callback is handed to the method selected at the time of the call, so the order relative to
// enabling a method matters.
int32_t VCMMediaOptimization::SetEncoderSettingCallback(VCMEncoderSettingCallback *cb)
{
    encoderSettingCallback_ = cb;
    if (lossProtLogic_ != nullptr && lossProtLogic_->SelectedMethod() != nullptr) {
        lossProtLogic_->SelectedMethod()->SetEncoderSettingCallback(cb);
    }
    return 0;
}

// Adds or removes one protection method and recalculates only if the list changed. Enabling a type
// already present, or disabling an absent one, does nothing. As the last method added becomes the
// selected one, the order of enabling decides which factors are reported.
void VCMMediaOptimization::EnableMethod(uint32_t type, bool enable)
{
    if (lossProtLogic_ == nullptr) {
        return;
    }
    if (enable) {
        std::unique_ptr<VCMProtectionMethod> method;
        if (type == kNACK) {
            method.reset(new (std::nothrow) VCMNackMethod(id_));
        } else if (type == kFEC) {
            method.reset(new (std::nothrow) VCMFecMethod(id_));
        } else {
            method.reset(new (std::nothrow) VCMNackFecMethod(id_));
        }
        // Also covers a failed allocation, since AddMethod returns false for null.
        if (!lossProtLogic_->AddMethod(std::move(method))) {
            return;
        }
    } else if (!lossProtLogic_->RemoveMethod(type)) {
        return;
    }
    lossProtLogic_->UpdateMethod();
}

void VCMMediaOptimization::EnableNackProtection(bool enable)
{
    EnableMethod(kNACK, enable);
}

void VCMMediaOptimization::EnableFecProtection(bool enable)
{
    EnableMethod(kFEC, enable);
}

void VCMMediaOptimization::EnableNackFecProtection(bool enable)
{
    EnableMethod(kNackFec, enable);
}

// Sets the configured loss first and then reads the selected method, so the callback gets factors
// from after the change. With no method selected or no callback registered, the loss is still set
// and 0 is returned. The last callback argument is true when the selected method uses NACK, alone
// or with FEC.
int32_t VCMMediaOptimization::ApplyInitLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent)
{
    if (lossProtLogic_ == nullptr) {
        return 0;
    }
    lossProtLogic_->SetIniteLossRate(fecMode, frameSize, lossPercent, false);
    VCMProtectionMethod *selected = lossProtLogic_->SelectedMethod();
    if (selected != nullptr && protectionCallback_ != nullptr) {
        (void)protectionCallback_->ProtectionRequest(selected->FactorD(), selected->FactorNRD(), selected->FactorKey(),
                                                     selected->Type() == kNACK || selected->Type() == kNackFec);
    }
    return 0;
}

// Only stores the three factors in the loss-protection logic; it neither recalculates the methods
// nor notifies the protection callback.
int32_t VCMMediaOptimization::SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd)
{
    if (lossProtLogic_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_lossProtLogic is NULL");
        return -1;
    }
    lossProtLogic_->SetInitFecFactors(key, delta, nrd);
    return 0;
}

void VCMMediaOptimization::EnableARSCtrlFrameSize(uint32_t enable)
{
    VME_TRACE(kTraceModule, kTraceDebug, id_, "---ARS-currently,size-changed not allowed! 2012-3-24");
    if (qmResolution_ != nullptr) {
        qmResolution_->EnableARSCtrlFrameSize(enable);
    }
}

void VCMMediaOptimization::EnableARSCtrlFrameRate(uint32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "---ARS--- EnableARSCtrlFrameRate %d!", static_cast<int>(enable));
    if (qmResolution_ != nullptr) {
        qmResolution_->EnableARSCtrlFrameRate(enable);
    }
}

void VCMMediaOptimization::EnableARSCtrlBitRate(uint32_t enable)
{
    enableARSCtrlBitRate_ = enable;
    VME_TRACE(kTraceModule, kTraceDebug, id_, "---ARS---EnableARSCtrlBitRate:%d", static_cast<int>(enable));
}

void VCMMediaOptimization::EnableComplementVideoARS(uint32_t enable)
{
    if (qmResolution_ != nullptr) {
        qmResolution_->EnableComplementVideoARS(enable);
    }
}

void VCMMediaOptimization::SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate)
{
    if (qmResolution_ != nullptr) {
        qmResolution_->SetUserFrameRateRange(maxRate, minRate);
    }
}

void VCMMediaOptimization::EnableProtectionType(uint32_t type)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "_enableProtectionType %d", static_cast<int>(type));
    enableProtectionType_ = type;
}

// Registering a callback also switches on the size updates that OnEncodedFrame sends to the
// quality-mode object, and null switches them off. EnableQmUpdate can turn them on again without a
// callback.
void VCMMediaOptimization::SetQMSettingsCallback(VCMQMSettingsCallback *cb)
{
    qmSettingsCallback_ = cb;
    qmUpdateEnabled_ = cb != nullptr ? 1 : 0;
}

}  // namespace vme_engine
