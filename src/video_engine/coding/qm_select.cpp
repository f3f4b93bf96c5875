// Quality-mode objects of the coding layer.
#include "video_engine/coding/qm_select.h"

#include <algorithm>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/resolution_class.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Classifies picture sizes and holds the state of the adaptive-resolution and robustness objects.
// A width and height become a type from 0 to 8, which selects a row here and gives a bit-rate
// ratio from the picture's size relative to that row's reference. VCMQmResolution must pass
// Initialize before its budget figures mean anything; UpdateEncodedSize then tracks a virtual
// buffer in kbit for each encoded frame. VCMQmRobustness records its last inputs and passes
// factors through unchanged.
constexpr VCMQmImageTypeInfo kImageTypes[kQmImageTypeCount] = {
    {19200, 210, 80},     {76800, 420, 100},    {168960, 630, 150},
    {307200, 810, 200},   {405504, 1200, 200},  {691200, 2100, 360},
    {921600, 2400, 420},  {1382400, 3000, 520}, {2073600, 3600, 620},
};

// Upper pixel-count bounds of types 0..7; larger sizes are type 8.
constexpr uint32_t kImageTypeBounds[kQmImageTypeCount - 1] = {57600,  137088, 240000,  356352,
                                                               548352, 806400, 1152000, 1920000};

// Shared by the constructor and ResetContentLevels, so a reset returns the levels to their
// starting value.
constexpr uint32_t kDefaultContentLevel = 2;

}  // namespace

// An index past the table gives the last row, so 9 or 255 reads type 8. The reference is to static
// data and stays valid.
const VCMQmImageTypeInfo &QmImageTypeInfo(uint8_t imageType)
{
    return kImageTypes[std::min<uint8_t>(imageType, kQmImageTypeCount - 1)];
}

VCMQmMethod::VCMQmMethod()
    : contentMetrics_{},
      nativeWidth_(0),
      nativeHeight_(0),
      width_(0),
      height_(0),
      maxBitrateRatio_(1.0f),
      aspectRatio_(0.0f),
      imageType_(0),
      maxRateForCurrentSTmax_(1),
      userMaxFrameRate_(0),
      userMinFrameRate_(0),
      effectPriority_(0),
      motion_{0.0f, kDefaultContentLevel},
      spatial_{0.0f, kDefaultContentLevel},
      third_{0.0f, kDefaultContentLevel},
      initialized_(false)
{
}

// Resets the levels only; the float kept beside each level is unchanged.
void VCMQmMethod::ResetContentLevels()
{
    motion_.level = kDefaultContentLevel;
    spatial_.level = kDefaultContentLevel;
    third_.level = kDefaultContentLevel;
}

// Works on the pixel count, not the shape. For example 640 x 480 is 307200, between the bounds
// 240000 and 356352, so type 3.
uint8_t VCMQmMethod::GetImageType(uint32_t width, uint32_t height)
{
    uint8_t type = static_cast<uint8_t>(ResolutionPixelClass(width, height, kImageTypeBounds, kQmImageTypeCount - 1));
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS--- native width %u height %u imagetype %u", width, height,
              static_cast<unsigned>(type));
    return type;
}

// Stores the ratio but only returns the type, leaving imageType_ to the caller. For example 640 x
// 360 is type 2 with x = 230400 / 168960, about 1.36, which ResolutionRateScale turns into the
// stored ratio.
uint8_t VCMQmMethod::UpdateBitrateRation(uint32_t width, uint32_t height)
{
    uint8_t type = GetImageType(width, height);
    double x = static_cast<double>(width) * height / kImageTypes[type].referencePixels;
    maxBitrateRatio_ = static_cast<float>(ResolutionRateScale(x));
    VME_TRACE(kTraceResolution, kTraceInfo, -1,
              "---ARS--- native width %u height %u imagetype %u resolution ratio %3.2f _MaxBitrateRatio change to "
              "%3.2f",
              width, height, static_cast<unsigned>(type), x,
              static_cast<double>(maxBitrateRatio_));
    return type;
}

// A lastFrameRate_ of 0 marks that no Initialize has succeeded yet. The three limits in the body
// belong to the base class, so they are assigned there and cannot go in the initialiser list.
VCMQmResolution::VCMQmResolution()
    : targetBitRate_(0.0f),
      userFrameRate_(0.0f),
      lastFrameRate_(0.0f),
      perFrameBudget_(0.0f),
      bufferLevel_(0.0f),
      targetPerFrame_(0.0f),
      sumTargetRate_(0.0f),
      sumRateMismatch_(0.0f),
      sumRateMismatchSign_(0.0f),
      rateCount_(0),
      encodedBytes_(0),
      frameCnt_(0),
      lowBufferCount_(0),
      enableFrameSize_(0),
      enableFrameRate_(0),
      enableComplement_(0),
      decision_{1, 1, 1, {0, 0}},
      lastFrameRateSet_(0)
{
    maxRateForCurrentSTmax_ = 400;
    userMaxFrameRate_ = 30;
    userMinFrameRate_ = 1;
}

// Clears the running sums and counts but not bufferLevel_ or the budgets, which Initialize sets
// itself.
void VCMQmResolution::ClearAccumulators()
{
    sumTargetRate_ = 0.0f;
    sumRateMismatch_ = 0.0f;
    sumRateMismatchSign_ = 0.0f;
    rateCount_ = 0;
    encodedBytes_ = 0;
    frameCnt_ = 0;
    lowBufferCount_ = 0;
}

// Keeps the configuration and the initialised state, so encoding can go on without a new
// Initialize.
void VCMQmResolution::Reset()
{
    if (initialized_) {
        ClearAccumulators();
    }
    ResetContentLevels();
}

int32_t VCMQmResolution::Initialize(uint32_t width, uint32_t height, uint32_t effectPriority, uint32_t bUsing360p,
                                    float bitRate, float frameRate)
{
    // The limits are inclusive: 1 to 30 frames/s, width 96 to 4096 and height 96 to 2048. The
    // check comes before any write, so a rejected call leaves the previous setup in force.
    if (frameRate > 30.0f || frameRate < 1.0f || width < 96 || width > 4096 || height < 96 || height > 2048) {
        VME_TRACE(kTraceResolution, kTraceWarning, -1,
                  "---ARS--- paras error width:%d height:%d userFrameRate:%f _FirstIn %d", static_cast<int>(width),
                  static_cast<int>(height), static_cast<double>(frameRate), initialized_ ? 0 : 1);
        return VCM_PARAMETER_ERROR;
    }
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS--- enter bitRate:%f width:%u height:%u userFrameRate:%f bUsing360p:%u!",
              static_cast<double>(bitRate), width, height, static_cast<double>(frameRate), bUsing360p);
    targetBitRate_ = bitRate;
    userFrameRate_ = frameRate;
    // The fraction is dropped, so 29.97 is stored as 29 here while userFrameRate_ keeps the full
    // value.
    decision_.frameRate = static_cast<uint16_t>(frameRate);
    lastFrameRateSet_ = static_cast<uint16_t>(frameRate);
    nativeWidth_ = width;
    nativeHeight_ = height;
    effectPriority_ = effectPriority;
    aspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
    imageType_ = GetImageType(width, height);
    if (bUsing360p == 1) {
        decision_.using360p[0] = 1;
        decision_.using360p[1] = 1;
    }
    // Called for the ratio it stores. The returned type is the one already saved in imageType_.
    UpdateBitrateRation(nativeWidth_, nativeHeight_);
    width_ = nativeWidth_;
    height_ = nativeHeight_;

    // The buffer starts half full, at half a second of data: 500 kbit/s gives 250 kbit.
    bufferLevel_ = 0.5f * bitRate;
    targetPerFrame_ = bitRate / frameRate;
    // The first successful call takes the plain budget, so 500 kbit/s at 25 frames/s gives 20
    // kbit. Later calls average the budgets at the new rate and at lastFrameRate_: with 10 after
    // 25 this is (50 + 20) / 2 = 35. The test also keeps a zero rate out of the division.
    if (lastFrameRate_ < 1.0f) {
        perFrameBudget_ = targetPerFrame_;
        lastFrameRate_ = frameRate;
    } else {
        perFrameBudget_ = 0.5f * (bitRate / frameRate + bitRate / lastFrameRate_);
    }
    initialized_ = true;
    ClearAccumulators();
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS-codec user set-----,bitRate:%f,width:%d,height:%d,userFrameRate%f",
              static_cast<double>(bitRate), static_cast<int>(width), static_cast<int>(height),
              static_cast<double>(frameRate));
    return VCM_OK;
}

void VCMQmResolution::UpdateEncodedSize(uint32_t sizeBytes, uint32_t /*frameType*/)
{
    encodedBytes_ += sizeBytes;
    frameCnt_ += 1;
    // Each frame adds its budget and removes its real size in kbit. With a budget of 20, a
    // 3000-byte frame takes 24 and lowers the level from 250 to 246. The level has no limits and
    // can go negative.
    bufferLevel_ += perFrameBudget_ - static_cast<float>(sizeBytes) * 8.0f / 1000.0f;
    // Counts frames that leave the buffer at or below 6% of one second's target, which is 30 kbit
    // at 500 kbit/s.
    if (0.06f * targetBitRate_ >= bufferLevel_) {
        lowBufferCount_ += 1;
    }
}

void VCMQmResolution::EnableARSCtrlFrameSize(uint32_t flag)
{
    enableFrameSize_ = flag;
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS----EnableARSCtrlFrameSize:%d", static_cast<int>(flag));
}

void VCMQmResolution::EnableARSCtrlFrameRate(uint32_t flag)
{
    enableFrameRate_ = flag;
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS----EnableARSCtrlFrameRate:%d", static_cast<int>(flag));
}

void VCMQmResolution::EnableComplementVideoARS(uint32_t flag)
{
    enableComplement_ = flag;
    VME_TRACE(kTraceResolution, kTraceInfo, -1, "---ARS----EnableARSCtrComplementVideolFrameRate:%d",
              static_cast<int>(flag));
}

void VCMQmResolution::SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate)
{
    // The range is ignored without a trace unless frame-rate control is on and 1 <= minRate <=
    // maxRate, so EnableARSCtrlFrameRate must come first. Equal limits are accepted.
    if (enableFrameRate_ != 0 && minRate >= 1 && minRate <= maxRate) {
        userMaxFrameRate_ = maxRate;
        userMinFrameRate_ = minRate;
    }
}

// The 0 returned before Initialize is also the valid smallest type, so a caller cannot tell the
// two apart from the result.
uint8_t VCMQmResolution::GetInitialImageType()
{
    if (!initialized_) {
        VME_TRACE(kTraceResolution, kTraceError, -1, "#ARS# ars is not initialized!!");
        return 0;
    }
    return imageType_;
}

VCMQmRobustness::VCMQmRobustness() : prevRtt_(0.0f), prevLossPr_(0.0f), prevBitRate_(0.0f), prevCodeRateDelta_(0) {}

// Clears the remembered loss and round-trip time but keeps the last bit rate and code rate.
void VCMQmRobustness::Reset()
{
    ResetContentLevels();
    prevLossPr_ = 0.0f;
    prevRtt_ = 0.0f;
}

// Returns the factor unchanged and only remembers the inputs, so the limits applied by
// VCMNackFecMethod before the call still hold after it.
uint8_t VCMQmRobustness::AdjustFecFactor(uint8_t codeRateDelta, float rtt, float lossPr, float bitRate)
{
    prevRtt_ = rtt;
    prevLossPr_ = lossPr;
    prevBitRate_ = bitRate;
    prevCodeRateDelta_ = codeRateDelta;
    return codeRateDelta;
}

// The constant true means that VCMNackFecMethod sets both of its UEP flags whenever it gets past
// its short round-trip return.
bool VCMQmRobustness::SetUepProtection(uint8_t /*codeRateDelta*/, float /*lossPr*/, bool /*frameType*/,
                                       float /*bitRate*/)
{
    return true;
}

}  // namespace vme_engine
