// Loss-protection logic of the media optimisation.
#include "video_engine/coding/loss_prot_logic.h"

#include <atomic>

#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

constexpr float kFilterAlpha = 0.9999f;
constexpr uint32_t kDecayHoldSteps = 20;

// Steps in a row in which the latest loss stayed below the decaying one,
// counted over every coding module of the process (the decay starts after
// kDecayHoldSteps of them). Atomic so that modules updating at the same
// time do not tear it; the rule is the same as with a plain integer.
std::atomic<uint32_t> g_decayCounter{0};

}  // namespace

void VCMLossProtLogicResetDecayCounterForTest()
{
    g_decayCounter.store(0);
}

// The times start at 0 and are set to the current time by Reset, so the first sample is not
// measured from the clock's origin.
VCMLossProtLogic::VCMLossProtLogic(int32_t id)
    : selectedMethod_(nullptr),
      params_{},
      lastParamUpdateMs_(0),
      rtt_(0),
      fLastlossPr_(0.0f),
      lossPr_(0.0f),
      bitRate_(0.0f),
      frameRate_(0.0f),
      keyFrameSize_(0.0f),
      initFecFactorKey_(0),
      initFecFactorDelta_(0),
      initFecFactorNRD_(0),
      lastLossUpdateMs_(0),
      lastPacketsUpdateMs_(0),
      lastKeyPacketsUpdateMs_(0),
      lossFilter_(kFilterAlpha),
      lossHistory_{},
      maxLossThisSecond_(0),
      packetsPerFrameFilter_(kFilterAlpha),
      packetsPerKeyFrameFilter_(kFilterAlpha),
      unusedParam_(0.0f),
      fecType_(0),
      enableMultiframe_(0),
      codecWidth_(0),
      codecHeight_(0),
      maxLost1_(3),
      maxLost2_(3),
      maxLost3_(3),
      enableMulRef_(0),
      layerNum_(0),
      lenRatio_(1.0f)
{
    (void)id;  // the module id names nothing here
    Reset();
}

VCMLossProtLogic::~VCMLossProtLogic()
{
    ClearMethods();
}

// Also destroys the protection methods, so they must be added again before UpdateMethod can select
// one. The held loss and the process-wide decay counter are not touched.
void VCMLossProtLogic::Reset()
{
    int64_t now = VcmNowMs();
    lastLossUpdateMs_ = now;
    lastPacketsUpdateMs_ = now;
    lastKeyPacketsUpdateMs_ = now;
    lossFilter_.Reset(kFilterAlpha);
    packetsPerFrameFilter_.Reset(kFilterAlpha);
    initFecFactorKey_ = 0;
    initFecFactorDelta_ = 0;
    for (VCMLossProbabilitySample &s : lossHistory_) {
        s = {0, -1};
    }
    maxLossThisSecond_ = 0;
    ClearMethods();
}

void VCMLossProtLogic::ClearMethods()
{
    methods_.clear();
    // selectedMethod_ only points into methods_ and owns nothing, so it must be cleared together
    // with the list or it would dangle.
    selectedMethod_ = nullptr;
}

// Takes ownership in every case: a method refused because its type is already present is destroyed
// on return. This keeps one method per type, which FindMethod and RemoveMethod rely on by stopping
// at the first match.
bool VCMLossProtLogic::AddMethod(std::unique_ptr<VCMProtectionMethod> method)
{
    if (method == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "newMethod == NULL");
        return false;
    }
    if (FindMethod(method->Type()) != nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "Methodtype is the same as before. newMethodtype:%d",
                  static_cast<int>(method->Type()));
        return false;
    }
    methods_.push_back(std::move(method));
    return true;
}

VCMProtectionMethod *VCMLossProtLogic::FindMethod(uint32_t type) const
{
    for (const auto &m : methods_) {
        if (m->Type() == type) {
            return m.get();
        }
    }
    return nullptr;
}

bool VCMLossProtLogic::RemoveMethod(uint32_t type)
{
    for (auto it = methods_.begin(); it != methods_.end(); ++it) {
        if ((*it)->Type() == type) {
            // Must come before the erase, which destroys the method the selection may point to.
            if (selectedMethod_ != nullptr && selectedMethod_->Type() == type) {
                selectedMethod_ = nullptr;
            }
            methods_.erase(it);
            return true;
        }
    }
    return false;
}

// Follows a rising loss at once and a falling one slowly, then copies the members into params_,
// which UpdateMethod hands to the methods.
void VCMLossProtLogic::UpdateCurrentParameter()
{
    int64_t now = VcmNowMs();
    if (lastParamUpdateMs_ == 0) {
        lastParamUpdateMs_ = now;
    }
    int64_t elapsed = now - lastParamUpdateMs_;
    // Every call makes at least one step, and longer pauses make one per full second: 2500 ms
    // gives 2 steps. The remaining 500 ms are dropped, since the update time moves to now.
    int64_t steps = elapsed < 1000 ? 1 : elapsed / 1000;
    lastParamUpdateMs_ = now;
    for (int64_t i = 0; i < steps; ++i) {
        if (lossPr_ < fLastlossPr_) {
            // fetch_add returns the old count, so the first 20 lower steps hold the value and the
            // 21st is the first to decay.
            if (g_decayCounter.fetch_add(1) >= kDecayHoldSteps) {
                // Each step keeps 95 percent of the held loss: 0.10 with no current loss becomes
                // 0.095. Without the cut at 0.01 the value would approach zero for a long time
                // instead of reaching it.
                float decayed = lossPr_ * 5.0f / 100.0f + fLastlossPr_ * 95.0f / 100.0f;
                fLastlossPr_ = (decayed <= 0.01f && lossPr_ == 0.0f) ? 0.0f : decayed;
            }
        } else {
            // An equal loss also lands here, so a steady value restarts the hold period, for all
            // modules sharing the counter.
            g_decayCounter.store(0);
            fLastlossPr_ = lossPr_;
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "_fLastlossPr %f _lossPr %f", static_cast<double>(fLastlossPr_),
              static_cast<double>(lossPr_));
    params_.rtt = rtt_;
    // The methods get twice the held loss, so 0.05 is passed as 0.10.
    params_.lossPr = 2.0f * fLastlossPr_;
    params_.bitRate = bitRate_;
    params_.packetsPerFrame = packetsPerFrameFilter_.Value();
    params_.packetsPerFrameKey = packetsPerKeyFrameFilter_.Value();
    params_.frameRate = frameRate_;
    params_.keyFrameSize = keyFrameSize_;
    params_.fecRateDelta = initFecFactorDelta_;
    params_.fecRateKey = initFecFactorKey_;
    params_.unused = unusedParam_;
    params_.fecType = fecType_;
    params_.enableMultiframe = enableMultiframe_;
    params_.codecWidth = codecWidth_;
    params_.codecHeight = codecHeight_;
    params_.maxLost1 = maxLost1_;
    params_.maxLost2 = maxLost2_;
    params_.maxLost3 = maxLost3_;
    params_.enableMulRef = enableMulRef_;
    params_.layerNum = layerNum_;
    params_.lenRatio = lenRatio_;
}

bool VCMLossProtLogic::UpdateMethod()
{
    UpdateCurrentParameter();
    for (const auto &m : methods_) {
        // The last method of these types in adding order wins. If none is present, the earlier
        // selection stays.
        if (m->Type() <= kNackFec) {
            selectedMethod_ = m.get();
        }
        VME_TRACE(kTraceModule, kTraceInfo, -1, "#fec# UpdateMethod select method: %d  kNACK(0),kFEC(1),kNackFec(2)",
                  static_cast<int>(m->Type()));
        (void)m->PreparingForUpdateParameters(&params_);
        (void)m->UpdateParameters(&params_);
    }
    // Unless FEC was selected, the method added last takes over, whatever its type. The result is
    // true even with no methods.
    if (selectedMethod_ != nullptr && selectedMethod_->Type() != kFEC && !methods_.empty()) {
        selectedMethod_ = methods_.back().get();
    }
    return true;
}

void VCMLossProtLogic::SetIniteLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent, bool skip)
{
    if (skip) {
        return;
    }
    for (const auto &m : methods_) {
        if (m->Type() <= kNackFec) {
            selectedMethod_ = m.get();
        }
        VME_TRACE(kTraceModule, kTraceInfo, -1, "#fec# UpdateMethod select method: %d  kNACK(0),kFEC(1),kNackFec(2)",
                  static_cast<int>(m->Type()));
        (void)m->SetIniteLossRate(fecMode, frameSize, lossPercent);
        // Turns percent into a fraction, 5 into 0.05, and seeds the held loss from which
        // UpdateCurrentParameter goes on. It sits in the loop, so with no methods the held loss
        // stays as it was.
        fLastlossPr_ = static_cast<float>(lossPercent) / 100.0f;
        VME_TRACE(kTraceModule, kTraceInfo, -1, "_fLastlossPr %f", static_cast<double>(fLastlossPr_));
    }
}

void VCMLossProtLogic::UpdatePacketsPerFrame(float packets)
{
    int64_t now = VcmNowMs();
    // The filter gets the milliseconds since the previous sample along with the new value, so the
    // time must be stored only after this call.
    packetsPerFrameFilter_.Apply(static_cast<float>(now - lastPacketsUpdateMs_), packets);
    lastPacketsUpdateMs_ = now;
}

void VCMLossProtLogic::UpdatePacketsPerKeyFrame(float packets)
{
    int64_t now = VcmNowMs();
    // Key frames have their own filter and time, so the elapsed time spans two key-frame samples
    // and is not shortened by the other frames between them.
    packetsPerKeyFrameFilter_.Apply(static_cast<float>(now - lastKeyPacketsUpdateMs_), packets);
    lastKeyPacketsUpdateMs_ = now;
}

}  // namespace vme_engine
