// Protection methods of the media optimisation.
#include "video_engine/coding/protection_methods.h"

#include <algorithm>
#include <cmath>

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Turns a record of loss, round-trip time, bit rate and frame rate into protection settings that
// the base class stores and hands out through its getters. PreparingForUpdateParameters runs
// first, because it may clear the low-bit-rate flag that the FEC method's UpdateParameters then
// tests. The FEC method clamps a per-frame size in kbit and reads its factors from tables, the
// NACK method judges the round-trip time, and the combined method builds its factors from table P.
// Members keep their values between calls, so an early return leaves earlier results visible.
constexpr uint32_t kDefaultMaxPayloadSize = 1440;
constexpr uint32_t kMultiframeMaxDelayMs = 250;
constexpr uint8_t kInitContiLoss = 4;
constexpr uint16_t kNackRttThresholdMs = 200;
constexpr uint32_t kNackFecMinRttMs = 19;

// Integer part of a / b as u16; a non-positive or non-finite quotient (frame
// rate 0 before the first measurement) gives 0, a huge one 65535.
uint16_t KbitsPerFrame(float bitRate, float frameRate)
{
    // Dividing in double and testing the rate first avoids a division by zero. For example, 300
    // kbit/s at 15 frames/s gives 20 kbit per frame.
    double q = (frameRate > 0.0f) ? static_cast<double>(bitRate) / frameRate : 0.0;
    // The negated comparison also catches NaN, for which a plain q <= 0.0 would be false and let
    // it reach the cast.
    if (!(q > 0.0)) {
        return 0;
    }
    return static_cast<uint16_t>(std::min(q, 65535.0));
}

}  // namespace

// Scales a loss share to the 255 range with a 10% margin. A loss of 0.1 gives 28.05 and so 28,
// while 0.5 gives 140.25 and is held at 128. A loss below about 0.0036 truncates to 0, which the
// FEC method treats as no loss.
uint8_t ProtectionLoss255(float lossPr)
{
    double v = static_cast<double>(lossPr) * 255.0 * 1.1;
    if (!(v > 0.0)) {
        return 0;
    }
    return static_cast<uint8_t>(std::min(v, 128.0));
}

// The starting state describes an unprotected stream: factors and packet counts are 0 and a group
// holds one frame. A getter called before the first update returns these values.
VCMProtectionMethod::VCMProtectionMethod(uint32_t type, int32_t id)
    : mediaPkt_(0),
      mediaNumNRD_(0),
      mediaNumKey_(0),
      multiFrmNum_(1),
      filterLoss_(0),
      contiLoss_(4),
      encoderSettingCallback_(nullptr),
      effectiveLoss_(0),
      factorKey_(0),
      factorD_(0),
      factorNRD_(0),
      residualLoss_(0.0f),
      keyScale_(2.0f),
      maxPayloadSize_(kDefaultMaxPayloadSize),
      qmRobustness_(std::make_unique<VCMQmRobustness>()),
      useUepKey_(0),
      useUepDelta_(1),
      bPeriodKeyFrame_(0),
      efficiency_(0.0f),
      cost_(0.0f),
      type_(type),
      id_(id)
{
}

// The base version ignores its arguments and still returns 1, so the result does not tell a caller
// whether factors were set. VCMFecMethod overrides it.
int32_t VCMProtectionMethod::SetIniteLossRate(uint32_t, uint32_t, uint32_t)
{
    return 1;
}

bool VCMProtectionMethod::SetMaxPayLoadSize(uint32_t bytes)
{
    if (bytes < 300 || bytes > 1500) {
        VME_TRACE(kTraceModule, kTraceError, id_,
                  "SetMaxPayLoadSize: input MTU value is too big or too small. maxPayLoadSize:%d",
                  static_cast<int>(bytes));
        return false;
    }
    maxPayloadSize_ = bytes;
    return true;
}

// Tells the encoder whether to use the low-bit-rate settings. Rates below 96 and rates from 96 to
// 128 kbit/s keep the current flag, and a rate above 128 clears it, so the strategy does not flip
// around a single threshold. The call must precede UpdateParameters, which reads the same flag.
int32_t VCMProtectionMethod::PreparingForUpdateParameters(const LossProtParameters *parameters)
{
    double lossPercent = static_cast<double>(parameters->lossPr) * 100.0;
    double bitRate = parameters->bitRate;
    VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# input lossrat: %3.2f bitrate: %3.2fkbps _bPeriodKeyFrame %d",
              lossPercent, bitRate, static_cast<int>(bPeriodKeyFrame_));
    // Without a callback the method leaves before the flag can change, so even a high bit rate
    // does not clear it.
    if (encoderSettingCallback_ == nullptr) {
        return 0;
    }
    bool engage = false;
    if (parameters->bitRate < 96.0f) {
        // The condition guards the trace alone. The bound of 13 is reached at a loss of about
        // 4.6%, since 0.0464 x 280.5 is just over 13.
        if (static_cast<double>(parameters->lossPr) * 255.0 * 1.1 >= 13.0) {
            VME_TRACE(kTraceModule, kTraceInfo, id_,
                      "#fec# adapting lossrate to 0 because actual lossrat: %3.2f bitrate: %3.2fkbps", lossPercent,
                      bitRate);
        }
        engage = bPeriodKeyFrame_ != 0;
    } else if (parameters->bitRate > 128.0f) {
        // Clearing the flag leaves engage false, so the code below restores the normal encoder
        // settings in this same call.
        bPeriodKeyFrame_ = 0;
    } else if (bPeriodKeyFrame_ != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, id_,
                  "#fec# keep low bitrate strategy!because actual lossrat: %3.2f bitrate: %3.2fkbps", lossPercent,
                  bitRate);
        engage = true;
    }
    if (engage) {
        // Only the key-period result is kept and returned. The quality setter still runs when the
        // first call fails, and its own result is dropped.
        int32_t ret = encoderSettingCallback_->SetKeyFramePeriodAtLowBitrate(1);
        (void)encoderSettingCallback_->SetCodecHighQuality(1);
        if (ret != 0) {
            VME_TRACE(kTraceModule, kTraceWarning, id_, "#fec# setting encoder keyperiod failed,ret %d", ret);
        }
        VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# bitrate is low!!change key frame internal and coding quality!");
        return ret;
    }
    (void)encoderSettingCallback_->SetKeyFramePeriodAtLowBitrate(0);
    (void)encoderSettingCallback_->SetCodecHighQuality(0);
    VME_TRACE(kTraceModule, kTraceInfo, id_,
              "#fec# bitrate is enough!!croll back key frame internal and coding quality!");
    return 0;
}

VCMNackMethod::VCMNackMethod(int32_t id) : VCMProtectionMethod(kNACK, id), nackRttThreshold_(kNackRttThresholdMs) {}

// Estimates the cost of resending lost packets and reports whether NACK is usable at this
// round-trip time. When the time is too long the cost becomes 0 but efficiency_ keeps the
// estimate, so Cost() and Efficiency() differ in that case.
bool VCMNackMethod::UpdateParameters(const LossProtParameters *parameters)
{
    // The two threshold tests treat 200 ms differently: at exactly 200 the loss is already
    // reported as effective here, yet the method still returns true below.
    if (nackRttThreshold_ > static_cast<uint16_t>(parameters->rtt)) {
        effectiveLoss_ = 0;
    } else {
        effectiveLoss_ = static_cast<uint8_t>(std::clamp(parameters->lossPr * 255.0f, 0.0f, 255.0f));
    }
    // Resent traffic as a share of the total rate. A loss of 0.1 at 1000 kbit/s gives 100 / 1.1,
    // about 90.9 kbit/s.
    efficiency_ = parameters->lossPr * parameters->bitRate / (parameters->lossPr + 1.0f);
    VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# bitRate %f ,  parameters->lossPr %f ,_efficiency %f",
              static_cast<double>(parameters->bitRate), static_cast<double>(parameters->lossPr),
              static_cast<double>(efficiency_));
    cost_ = efficiency_;
    if (parameters->rtt > nackRttThreshold_) {
        cost_ = 0.0f;
        return false;
    }
    return true;
}

// Multi-frame groups of three are on from the start, so a table B look-up made before the first
// UpdateParameters reads kFecTableB3.
VCMFecMethod::VCMFecMethod(int32_t id)
    : VCMProtectionMethod(kFEC, id), fecType_(0), enableMultiframe_(1), maxMultiframeNum_(3)
{
}

// Changes the caller's variable in place and traces only when the value moved. Type 2 returns
// untouched because its rates do not depend on size, and an unknown type is traced and left as it
// was.
void VCMFecMethod::CheckFramesize(uint32_t fecType, uint16_t &frameSize)
{
    uint16_t size = frameSize;
    switch (fecType) {
        case 2:
            return;
        case 1:
            size = std::clamp<uint16_t>(size, 3, 198);
            break;
        case 0:
            size = std::clamp<uint16_t>(size, 1, kFecAFrameSizeMax);
            break;
        default:
            VME_TRACE(kTraceModule, kTraceError, id_, "#fec# wrong fectype %u", fecType);
            return;
    }
    if (size != frameSize) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# init framesize %u changed to %u",
                  static_cast<unsigned>(frameSize), static_cast<unsigned>(size));
        frameSize = size;
    }
}

// Maps the inputs to one cell of a static table, clamping each index first so that no input reads
// outside it. The result points into the table and is not to be freed.
const FecTriple *VCMFecMethod::Entry(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss)
{
    int l = std::min<int>(loss, kFecLossMax);
    if (fecType == 0) {
        int c = std::clamp<int>(contiLoss, kFecAContiLossMin, kFecAContiLossMin + kFecAContiLossCount - 1);
        int fs = std::clamp<int>(frameSize, 1, kFecAFrameSizeMax);
        return &kFecTableA[c - kFecAContiLossMin][fs - 1][l];
    }
    if (fecType == 1) {
        int c = std::clamp<int>(contiLoss, kFecBContiLossMin, kFecBContiLossMin + kFecBContiLossCount - 1);
        int fs = std::clamp<int>(frameSize, 3, 198);
        // Rounds to the nearest multiple of three, counted from 0. A size of 20 gives 6.67 - 1 +
        // 0.5 = 6.17, so bucket 6, which is centred on 21. The limits 3 and 198 give buckets 0 and
        // 65.
        int bucket = static_cast<int>(fs / 3.0f - 1.0f + 0.5f);
        const FecTriple(*table)[kFecBContiLossCount][kFecBLossColumns] = kFecTableB1;
        // The group length picks the table only while multi-frame mode is on. Otherwise
        // kFecTableB1 is read and maxMultiframeNum_ is ignored, whatever an earlier update left
        // there.
        if (enableMultiframe_ != 0) {
            if (maxMultiframeNum_ == 2) {
                table = kFecTableB2;
            } else if (maxMultiframeNum_ == 3) {
                table = kFecTableB3;
            } else {
                VME_TRACE(kTraceModule, kTraceError, id_, "#fec# wrong _maxMultiframeNum %u",
                          static_cast<unsigned>(maxMultiframeNum_));
                return nullptr;
            }
        }
        // Table B has one column for three loss steps, so losses 24, 25 and 26 share column 8
        // where kFecLossMax allows them.
        return &table[bucket][c - kFecBContiLossMin][l / 3];
    }
    VME_TRACE(kTraceModule, kTraceError, id_, "#fec# wrong fectype %u", fecType);
    return nullptr;
}

uint8_t VCMFecMethod::GetTargetPacketNum(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss)
{
    // Type 2 uses fixed steps instead of a table: no group below loss 2, ten media packets for 2
    // to 8, seven above. GetProtectionFactor must keep the same steps, so that 10 pairs with 102
    // (40% of 255) and 7 with 255 (100%).
    if (fecType == 2) {
        return loss < 2 ? 0 : (loss <= 8 ? 10 : 7);
    }
    const FecTriple *e = Entry(fecType, contiLoss, frameSize, loss);
    return e != nullptr ? e->media : 0;
}

uint8_t VCMFecMethod::GetProtectionFactor(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss)
{
    if (fecType == 2) {
        return loss < 2 ? 0 : (loss <= 8 ? 102 : 255);
    }
    const FecTriple *e = Entry(fecType, contiLoss, frameSize, loss);
    return e != nullptr ? e->factor : 0;
}

uint8_t VCMFecMethod::GetResidulPktLoss(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss)
{
    if (fecType == 2) {
        return 0;
    }
    // In the multi-frame B tables the third field holds the frames per group, not a residual loss,
    // so a constant 1 is returned in its place.
    if (fecType == 1 && enableMultiframe_ != 0) {
        return 1;
    }
    const FecTriple *e = Entry(fecType, contiLoss, frameSize, loss);
    return e != nullptr ? e->third : 0;
}

// Reads the third field as a frame count, which is valid only for the multi-frame B tables. The
// other modes protect one frame at a time and return 1.
uint8_t VCMFecMethod::GetMultiFrameNum(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss)
{
    if (fecType != 1 || enableMultiframe_ == 0) {
        return 1;
    }
    const FecTriple *e = Entry(fecType, contiLoss, frameSize, loss);
    return e != nullptr ? e->third : 0;
}

// Recomputes the FEC settings in a fixed order: group length, clamped frame size, delta factors,
// non-reference factors, key factors and then the overhead estimate. The order matters because the
// look-ups read enableMultiframe_ and maxMultiframeNum_ as members, and the key step changes the
// first of them.
bool VCMFecMethod::UpdateParameters(const LossProtParameters *parameters)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# UpdateParameters fecMethod type %d enableMultiframe %d enableMulRef %d!",
              static_cast<int>(parameters->fecType), static_cast<int>(parameters->enableMultiframe),
              static_cast<int>(parameters->enableMulRef));
    contiLoss_ = parameters->maxLost1;
    fecType_ = parameters->fecType;
    enableMultiframe_ = parameters->enableMultiframe;

    if (enableMultiframe_ != 0) {
        // Counts the frames that fit in 250 ms, rounded. At 30 frames/s this is 8, limited to 3;
        // at 8 it is 2.5, so 2; at 5 it is 1.75, so 1. Groups of three therefore need at least 10
        // frames/s and groups of two at least 6.
        double n = static_cast<double>(parameters->frameRate) * kMultiframeMaxDelayMs / 1000.0 + 0.5;
        uint32_t frames = (n > 0.0) ? static_cast<uint32_t>(std::min(n, 255.0)) : 0;
        maxMultiframeNum_ = static_cast<uint8_t>(frames < 3 ? frames : 3);
        // A group of one frame is no multi-frame group, so the mode is switched off and contiLoss_
        // keeps maxLost1. Entry would reject a count of 1 while the mode is on.
        if (maxMultiframeNum_ <= 1) {
            enableMultiframe_ = 0;
            maxMultiframeNum_ = 1;
        } else if (maxMultiframeNum_ == 2) {
            contiLoss_ = parameters->maxLost2;
        } else {
            contiLoss_ = parameters->maxLost3;
        }
        VME_TRACE(kTraceModule, kTraceInfo, id_,
                  "#fec# choosemultiframe num!maxdelay %u framerate %2.0f maxMulFrmNum %d enalbe %d maxlostNum %d",
                  kMultiframeMaxDelayMs, static_cast<double>(parameters->frameRate),
                  static_cast<int>(maxMultiframeNum_), static_cast<int>(enableMultiframe_),
                  static_cast<int>(contiLoss_));
    }

    double rawLoss = static_cast<double>(parameters->lossPr) * 255.0 * 1.1;
    uint8_t loss255 = ProtectionLoss255(parameters->lossPr);
    // The uncapped value serves the trace only. It reports a loss that ProtectionLoss255 has cut
    // to 128.
    if (rawLoss >= 129.0) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "VCMFecMethod::UpdateParameters ~~~bps: %f fps:%f lossrate:%f lossrate %d ~~~",
                  static_cast<double>(parameters->bitRate), static_cast<double>(parameters->frameRate),
                  static_cast<double>(parameters->lossPr), static_cast<int>(rawLoss));
    }
    filterLoss_ = loss255;

    uint16_t frameSize = KbitsPerFrame(parameters->bitRate, parameters->frameRate);
    CheckFramesize(fecType_, frameSize);

    // Under the low-bit-rate strategy no FEC is sent, so the factors and packet counts are 0 and
    // the whole filtered loss is reported as residual.
    if (bPeriodKeyFrame_ != 0) {
        factorKey_ = factorD_ = factorNRD_ = 0;
        mediaPkt_ = mediaNumNRD_ = mediaNumKey_ = 0;
        multiFrmNum_ = 1;
        residualLoss_ = filterLoss_;
    } else {
        mediaPkt_ = GetTargetPacketNum(fecType_, contiLoss_, frameSize, loss255);
        factorD_ = GetProtectionFactor(fecType_, contiLoss_, frameSize, loss255);
        residualLoss_ = GetResidulPktLoss(fecType_, contiLoss_, frameSize, loss255);
        multiFrmNum_ = GetMultiFrameNum(fecType_, contiLoss_, frameSize, loss255);

        if (parameters->enableMulRef != 0) {
            // Protection of non-reference frames grows with the loss: none below 13, the table
            // entry for loss 0 from 13 to 25, and the delta frame's values from 26. Below 8
            // frames/s the delta values apply at any loss, because that test comes first.
            if (parameters->frameRate < 8.0f || loss255 >= 26) {
                factorNRD_ = factorD_;
                mediaNumNRD_ = mediaPkt_;
            } else if (loss255 < 13) {
                factorNRD_ = 0;
                mediaNumNRD_ = 0;
            } else {
                factorNRD_ = GetProtectionFactor(fecType_, contiLoss_, frameSize, 0);
                mediaNumNRD_ = GetTargetPacketNum(fecType_, contiLoss_, frameSize, 0);
            }
        } else {
            factorNRD_ = 0;
            mediaNumNRD_ = 0;
        }
        // Multi-frame groups in table B give non-reference frames the delta values, replacing the
        // choice above even when enableMulRef is 0.
        if (enableMultiframe_ != 0 && fecType_ == 1) {
            factorNRD_ = factorD_;
            mediaNumNRD_ = mediaPkt_;
        }

        // Key frames are looked up as single frames, so the mode goes off and contiLoss_ returns
        // to maxLost1. This must follow the delta look-ups and the test above, which need the mode
        // as it was. Afterwards EnableMultiframe() gives 0 and ContiLossNum() gives maxLost1,
        // while multiFrmNum_ keeps the delta group's length.
        enableMultiframe_ = 0;
        contiLoss_ = parameters->maxLost1;
        // A key frame is taken as 2.5 times the clamped delta size, so 20 becomes 50. The product
        // can leave the table range again, as 100 becomes 250 and is cut to 198 in table B, hence
        // the second check.
        uint16_t keySize = static_cast<uint16_t>(std::min(frameSize * 2.5, 65535.0));
        CheckFramesize(fecType_, keySize);
        factorKey_ = GetProtectionFactor(fecType_, contiLoss_, keySize, loss255);
        mediaNumKey_ = GetTargetPacketNum(fecType_, contiLoss_, keySize, loss255);
    }
    // With no measured loss the factors are cleared whatever the tables hold in column 0. The
    // packet counts are left as looked up.
    if (loss255 == 0) {
        factorKey_ = factorD_ = factorNRD_ = 0;
    }

    float d = factorD_ / 255.0f;
    float n = factorNRD_ / 255.0f;
    float r = parameters->lenRatio;
    // Estimates the FEC share of the bit rate, with lenRatio weighting delta against non-reference
    // frames. For r = 1, d = 0.2 and n = 0 at 1000 kbit/s, the share is 0.2 / 2.2, about 90.9
    // kbit/s. Without multiple references it is 0.2 / 1.2, about 166.7. The key factor plays no
    // part.
    if (parameters->enableMulRef != 0) {
        float denominator = r + r * d + 1.0f + n;
        efficiency_ = denominator > 0.0f ? parameters->bitRate * (r * d + n) / denominator : 0.0f;
    } else {
        efficiency_ = parameters->bitRate * d / (d + 1.0f);
    }
    cost_ = efficiency_;

    VME_TRACE(kTraceModule, kTraceInfo, id_,
              "#fec# input paras: enableLayer %d kbps: %4.2f fps:%2.2f los:%2.2f framesize:%d flter_loss:%d "
              "contilos:%d lenRatio:%2.2f fecType %d _maxMultiframeNum %d",
              static_cast<int>(parameters->enableMulRef), static_cast<double>(parameters->bitRate),
              static_cast<double>(parameters->frameRate), static_cast<double>(parameters->lossPr),
              static_cast<int>(frameSize), static_cast<int>(filterLoss_), static_cast<int>(contiLoss_),
              static_cast<double>(r), static_cast<int>(fecType_), static_cast<int>(maxMultiframeNum_));
    VME_TRACE(kTraceModule, kTraceInfo, id_,
              "#fec# calc results:factorD:%d media_Pkt:%d factorNRD:%u mediaNumNRD:%u mediaNumKey %d multiFrmNum:%d "
              "_efficiency:%3.2f",
              static_cast<int>(factorD_), static_cast<int>(mediaPkt_), static_cast<unsigned>(factorNRD_),
              static_cast<unsigned>(mediaNumNRD_), static_cast<int>(mediaNumKey_), static_cast<int>(multiFrmNum_),
              static_cast<double>(efficiency_));
    return true;
}

// Sets the three factors from a configured loss in whole percent, using the same scale as
// ProtectionLoss255: 10% gives 28. Packet counts, contiLoss_ and the estimates stay as they are.
// For table B the table still depends on the multi-frame members: kFecTableB3 after construction,
// kFecTableB1 after an update that ran the key-frame step.
int32_t VCMFecMethod::SetIniteLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent)
{
    double raw = lossPercent * 2.55 * 1.1;
    uint8_t loss255 = static_cast<uint8_t>(std::min(raw, 128.0));
    if (raw >= 129.0) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "VCMFecMethod::SetIniteLossRate, lossrate %d", static_cast<int>(raw));
    }
    uint32_t fecType = (fecMode == 1) ? 0 : (fecMode == 31 ? 2 : 1);
    uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(frameSize, 65535));
    CheckFramesize(fecType, size);
    factorD_ = factorNRD_ = GetProtectionFactor(fecType, kInitContiLoss, size, loss255);
    uint16_t keySize = static_cast<uint16_t>(std::min(size * 2.5, 65535.0));
    CheckFramesize(fecType, keySize);
    factorKey_ = GetProtectionFactor(fecType, kInitContiLoss, keySize, loss255);
    if (loss255 == 0) {
        factorKey_ = factorD_ = factorNRD_ = 0;
    }
    return 1;
}

// Turns a share f into f / (1 - f). For example 51 (20%) becomes 63.75 + 0.5, so 64 (25%). An
// input of 127 gives 253, and from 128 to 254 the result is held at 255.
uint8_t NackFecConvertFactor(uint8_t x)
{
    // Tested first because 255 would make the divisor below zero.
    if (x == 255) {
        return 0;
    }
    double v = x * 255.0 / (255.0 - x) + 0.5;
    return static_cast<uint8_t>(std::min(v, 255.0));
}

VCMNackFecMethod::VCMNackFecMethod(int32_t id) : VCMProtectionMethod(kNackFec, id) {}

// Combines resending with FEC: picks a delta factor, raises it for small frames, derives a key
// factor at least as strong, then weighs the remaining loss by round-trip time. The factors are
// computed in locals and converted only at the end.
bool VCMNackFecMethod::UpdateParameters(const LossProtParameters *parameters)
{
    // Up to and including 19 ms the loss counts as fully recovered by resending. Factors and the
    // efficiency estimate stay from the previous call.
    if (parameters->rtt <= kNackFecMinRttMs) {
        effectiveLoss_ = 0;
        cost_ = efficiency_;
        return true;
    }
    // The FEC share of NACK with FEC: delta factor from table P boosted for
    // small frames, key factor from the key-to-delta packet ratio.
    uint8_t deltaFactor = 0;
    uint8_t keyFactor = 0;
    uint8_t tempEffectiveLoss = 0;
    double rawLoss = static_cast<double>(parameters->lossPr) * 255.0;
    // Unlike the FEC method this adds no 10% margin, and NaN or negative loss becomes 0. Zero loss
    // skips the block below, leaving both factors 0.
    int loss255 = rawLoss > 0.0 ? static_cast<int>(std::min(rawLoss, 255.0)) : 0;
    float residual = loss255 / 255.0f;
    if (loss255 != 0) {
        int bitsPerFrame = KbitsPerFrame(parameters->bitRate, parameters->frameRate);
        // Estimates packets per frame from the default payload size, not maxPayloadSize_. With 40
        // kbit per frame, 40000 / 11520 + 0.5 = 3.97, so 3, and the next line makes it 4.
        int packets = static_cast<int>(bitsPerFrame * 1000.0 / (kDefaultMaxPayloadSize * 8.0) + 0.5);
        packets = static_cast<uint8_t>(packets + 1);
        float boost = packets > 6 ? 1.5f : (packets > 4 ? 0.75f : 0.5f);
        // Table rows cover 5 kbit each: 10 to 14 use row 1, 40 uses row 7 and 245 to 249 use row
        // 48, with the ends held at 0 and 49.
        int row = bitsPerFrame < 10 ? 0 : (bitsPerFrame > 249 ? 49 : (bitsPerFrame - 5) / 5);
        int column = std::min(loss255, kFecLossMax);
        int d = kFecTableP[row][column];
        if (packets >= 2) {
            float offset = packets <= 4 ? 127.5f : (packets <= 6 ? 63.75f : 0.0f);
            // Fewer packets get a larger fixed part and a smaller table part. With 4 packets and a
            // table value of 60 the result is 31.875 + 30, so 61. The floor of 51 and the cap of
            // 128 apply only from two packets up; a one-packet frame keeps the plain table value.
            d = std::max(51, static_cast<int>(offset / packets + boost * d));
            d = std::min(d, 128);
        }
        d = qmRobustness_->AdjustFecFactor(static_cast<uint8_t>(d), static_cast<float>(parameters->rtt),
                                           parameters->lossPr, parameters->bitRate);
        int keyPackets = static_cast<int>(parameters->packetsPerFrameKey + 0.5f);
        int deltaPackets = static_cast<int>(parameters->packetsPerFrame + 0.5f);
        // The ratio is at least 2 and falls back to 2 when the delta count rounds to 0, which also
        // avoids a division by zero. Counts of 12 and 3 give 4, so 40 kbit per frame becomes 160
        // and row 32.
        int ratio = deltaPackets != 0 ? std::max(2, keyPackets / deltaPackets) : 2;
        int keyValue = ratio * bitsPerFrame;
        int keyRow = keyValue == 0 ? 0 : (keyValue >= 245 ? 49 : (keyValue - 5) / 5 + 1);
        // The key factor is the largest of its table value, twice the delta factor up to 128, and
        // the loss column itself, so a low table entry cannot leave key frames weaker than delta
        // frames.
        int k = std::max({static_cast<int>(kFecTableP[keyRow][column]), std::min(2 * d, 128), column});
        deltaFactor = static_cast<uint8_t>(d);
        keyFactor = static_cast<uint8_t>(std::min(k, 128));
        // Any counted loss is raised to at least 6 before the round-trip weighting.
        tempEffectiveLoss = static_cast<uint8_t>(std::max(loss255, 6));
    }
    bool uep = qmRobustness_->SetUepProtection(deltaFactor, parameters->lossPr, false, parameters->bitRate);
    useUepKey_ = uep ? 1 : 0;
    useUepDelta_ = uep ? 1 : 0;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "EffectivePacketLoss avgfecCov %f resi %f",
              static_cast<double>(deltaFactor) / 255.0, static_cast<double>(residual));

    // The bound keeps the look-up inside kFecTableW. Its entries are fixed-point with 4096 as 1.0,
    // so an entry of 2048 would halve a loss of 26 to 13.
    if (parameters->rtt < kFecWEntries) {
        float w = kFecTableW[parameters->rtt] / 4096.0f;
        effectiveLoss_ = static_cast<uint8_t>(w * tempEffectiveLoss);
        efficiency_ = residual * parameters->bitRate / (residual + 1.0f);
    } else {
        efficiency_ = factorD_ / 255.0f * parameters->bitRate;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "#fec# bitRate %f ,_efficiency %f , rtt %d",
              static_cast<double>(parameters->bitRate), static_cast<double>(efficiency_),
              static_cast<int>(parameters->rtt));
    cost_ = efficiency_;
    // Stored after the estimate, because the branch for long round-trip times reads factorD_ from
    // the previous call.
    factorKey_ = NackFecConvertFactor(keyFactor);
    factorD_ = NackFecConvertFactor(deltaFactor);
    return true;
}

}  // namespace vme_engine
