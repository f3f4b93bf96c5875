#include "audio_engine/signal/mos.h"

#include <algorithm>
#include <cmath>

#include "audio_engine/signal/basic_ops.h"

namespace {

constexpr uint8_t kIe[kVmeMosCodecs] = {2,  23, 20, 44, 28, 16, 12, 20, 15, 10, 19, 28, 10, 25, 20, 10, 21, 6,  24,
                                        6,  10, 21, 28, 31, 43, 36, 27, 26, 24, 23, 22, 21, 21, 27, 25, 22, 20, 18,
                                        17, 13, 10, 21, 26, 18, 38, 33, 23, 19, 15, 9,  9,  7,  4,  39, 19, 19};

constexpr int32_t kLossSteps = 21;  // 0..20 %
using BplRow = uint16_t[kLossSteps];
constexpr BplRow kBplId10 = {4922, 4475, 4793, 5059, 4956, 5370, 5658, 5828, 6055, 6153, 6449,
                             6751, 7069, 7253, 7290, 7332, 7488, 7656, 7840, 7918, 7951};
constexpr BplRow kBplId0 = {1255, 1460, 2044, 2866, 3580, 3905, 4154, 4439, 4874, 5158, 5527,
                            5846, 6166, 6550, 6860, 7136, 7247, 7324, 7518, 7611, 7815};
constexpr BplRow kBplId19 = {256, 435, 568, 655, 716, 768, 796, 829, 824, 842, 842,
                             824, 814, 788, 762, 737, 696, 640, 619, 568, 522};
constexpr BplRow kBplFragile = {256, 256, 256, 256, 256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Rows not listed for a codec take the row of id 10, the one the engine
// rates with.
const uint16_t *BplFor(int32_t codec)
{
    if (codec == 0) {
        return kBplId0;
    }
    if (codec == 19) {
        return kBplId19;
    }
    if (codec == 7 || (codec >= 14 && codec <= 18)) {
        return kBplFragile;
    }
    return kBplId10;
}

bool Wideband(int32_t codec)
{
    return (codec >= 19 && codec <= 32) || (codec >= 44 && codec <= 53);
}

struct Run {
    int32_t r;
    int32_t rNoDelay;
    int32_t mos;
    int32_t mosNoDelay;
    int32_t idd;
    int32_t ieEff;
};

int32_t MosFromR10(int32_t r10, bool wideband)
{
    const int64_t r = wideband ? (static_cast<int64_t>(r10) * 25206) >> 15 : r10;
    const int32_t linear = vme_ops::mult(static_cast<int16_t>(10 * r), 11470);
    const int64_t cubic = (r * (r - 600) * (1000 - r) * 7 * 2147) >> 31;
    return static_cast<int32_t>(1000 + linear + cubic);
}

// G.107 delay impairment; exact arithmetic is within the unit the fixed-point
// model allows.
double DelayImpairment(int32_t ta)
{
    if (ta <= 100) {
        return 0.0;
    }
    const double x = std::log2(ta / 100.0);
    const double idd = 25.0 * (std::pow(1.0 + std::pow(x, 6), 1.0 / 6) -
                               3.0 * std::pow(1.0 + std::pow(x / 3.0, 6), 1.0 / 6) + 2.0);
    return std::max(0.0, idd);
}

Run RateOnce(const VME_MOS_PARAMS &p, int32_t lossPercent, int32_t burstQ7)
{
    const int32_t codec = p.codecId;
    const bool wide = Wideband(codec);
    const int64_t roQ15 = wide ? 129LL << 15 : std::llround(93.2 * 32768.0);
    const int32_t cap10 = wide ? 1300 : 1000;
    const int32_t ie = kIe[codec];
    const int32_t bpl = BplFor(codec)[std::min(lossPercent, kLossSteps - 1)];

    // Ie,eff = Ie + (95 - Ie) x P / (P / BurstR + Bpl).
    const int32_t num = burstQ7 * lossPercent;
    const int32_t den = bpl * burstQ7 / 256 + 128 * lossPercent;
    int32_t fractionQ15 = 0;
    if (num >= den && num > 0) {
        fractionQ15 = 32767;  // the loss term is capped at all of (95 - Ie)
    } else if (num > 0) {
        fractionQ15 = vme_ops::div_s(static_cast<int16_t>(num), static_cast<int16_t>(den));
    }
    const int64_t ieEffQ15 = static_cast<int64_t>(95 - ie) * fractionQ15 + (static_cast<int64_t>(ie) << 15);
    const int64_t iddQ15 = std::llround(DelayImpairment(std::min<int32_t>(p.Ta, 500)) * 32768.0);

    const auto tenths = [&](int64_t rQ15) {
        return static_cast<int32_t>(std::clamp<int64_t>((rQ15 * 10) / 32768, 0, cap10));
    };
    const int32_t r10 = tenths(roQ15 - iddQ15 - ieEffQ15);
    const int32_t r10NoDelay = tenths(roQ15 - ieEffQ15);
    Run run{r10 / 10, r10NoDelay / 10, MosFromR10(r10, wide), MosFromR10(r10NoDelay, wide),
            static_cast<int32_t>(iddQ15 >> 15), static_cast<int32_t>(ieEffQ15 >> 15)};
    if (p.mosOffsets != nullptr) {
        const int32_t offset = p.mosOffsets[std::min(lossPercent, 4)];
        run.mos += offset;
        run.mosNoDelay += offset;
    }
    run.mos = std::clamp(run.mos, 1000, 4500);
    run.mosNoDelay = std::clamp(run.mosNoDelay, 1000, 4500);
    return run;
}

// Not-set markers become defaults; out-of-range values become defaults and
// give their error (the last one checked wins).
uint32_t Validate(VME_MOS_PARAMS &p)
{
    uint32_t error = VME_MOS_OK;
    const auto check16 = [&](uint16_t &field, uint16_t low, uint16_t high, uint16_t fallback, uint32_t code) {
        if (field == kVmeMosUnset16) {
            field = fallback;
        } else if (field < low || field > high) {
            field = fallback;
            error = code;
        }
    };
    const auto check8 = [&](uint8_t &field, uint8_t low, uint8_t high, uint8_t fallback, uint32_t code) {
        if (field == kVmeMosUnset8) {
            field = fallback;
        } else if (field < low || field > high) {
            field = fallback;
            error = code;
        }
    };
    check16(p.T, 0, 500, 0, VME_MOS_ERR_DELAY);
    check16(p.Tr, 0, 1000, 0, VME_MOS_ERR_ROUND_TRIP);
    p.Ta = p.Ta == kVmeMosUnset16 ? 0 : std::min<uint16_t>(p.Ta, 500);
    check16(p.word2, 0, 50, 0, VME_MOS_ERR_WORD);
    if (p.word1 == kVmeMosUnset16) {
        p.word1 = 0;
    }
    check8(p.codecId, 0, kVmeMosCodecs - 1, 0, VME_MOS_ERR_CODEC);
    check8(p.A, 0, 20, 0, VME_MOS_ERR_ADVANTAGE);
    check8(p.qdu, 1, 14, 1, VME_MOS_ERR_QDU);
    check8(p.burstR, 128, 255, 128, VME_MOS_ERR_BURST);
    return error;
}

void Mark(VME_MOS_TRACE **trace, VME_MOS_TRACE &local, int32_t value, bool absolute)
{
    if (trace == nullptr) {
        return;
    }
    VME_MOS_TRACE *pair = *trace != nullptr ? *trace : &local;
    pair->step = absolute ? value : pair->base + value;
}

}  // namespace

uint32_t VME_Mos_Init(VME_MOS_CONTEXT *context, const uint8_t *flags)
{
    if (context == nullptr) {
        return VME_MOS_ERR_NULL_CONTEXT;
    }
    *context = VME_MOS_CONTEXT{};
    context->guardStart = context->guardMiddle = context->guardEnd = kVmeMosGuard;
    context->fullParameters = flags != nullptr ? flags[0] : 0;
    context->secondFlag = flags != nullptr ? flags[1] : 0;
    return VME_MOS_OK;
}

uint32_t VME_Mos_Rate(VME_MOS_CONTEXT *context, VME_MOS_PARAMS *params, VME_MOS_RESULT *result,
                      VME_MOS_TRACE **trace)
{
    if (context == nullptr) {
        return VME_MOS_ERR_NULL_CONTEXT;
    }
    if (params == nullptr) {
        return VME_MOS_ERR_NULL_PARAMS;
    }
    if (result == nullptr) {
        return VME_MOS_ERR_NULL_RESULT;
    }
    if (params->mosOffsets != nullptr) {
        for (int i = 0; i < 5; ++i) {
            if (params->mosOffsets[i] < -1000 || params->mosOffsets[i] > 1000) {
                params->mosOffsets[i] = 0;
                return VME_MOS_ERR_ADVANTAGE;
            }
        }
    }
    const uint16_t loss = params->Ppl == kVmeMosUnset16 ? 0 : params->Ppl;
    if (loss > 10000) {
        return VME_MOS_ERR_LOSS;
    }
    VME_MOS_TRACE local{0, 0};
    const uint32_t error = Validate(*params);
    Mark(trace, local, 4, false);
    const int32_t codec = params->codecId;
    const int32_t burst = Wideband(codec) ? 128 : params->burstR;
    params->Ie = kIe[codec];

    Run out;
    if (loss == 10000) {
        out = RateOnce(*params, 100, burst);
        params->Bpl = BplFor(codec)[kLossSteps - 1];
    } else {
        const int32_t whole = loss / 100;
        const Run a = RateOnce(*params, whole, burst);
        const Run b = RateOnce(*params, whole + 1, burst);
        const int32_t f = (loss % 100) * 328;
        const auto blend = [f](int32_t x, int32_t y) { return x - (((x - y) * f) >> 15); };
        out = Run{blend(a.r, b.r), blend(a.rNoDelay, b.rNoDelay), blend(a.mos, b.mos),
                  blend(a.mosNoDelay, b.mosNoDelay), blend(a.idd, b.idd), blend(a.ieEff, b.ieEff)};
        params->Bpl = BplFor(codec)[std::min(whole, kLossSteps - 1)];
    }
    const int32_t cap = Wideband(codec) ? 130 : 100;
    result->R = static_cast<uint8_t>(std::clamp(out.r, 0, cap));
    result->RNoDelay = static_cast<uint8_t>(std::clamp(out.rNoDelay, 0, cap));
    result->mos = static_cast<uint16_t>(std::clamp(out.mos, 1000, 4500));
    result->mosNoDelay = static_cast<uint16_t>(std::clamp(out.mosNoDelay, 1000, 4500));
    context->lastIdd = static_cast<uint8_t>(std::clamp(out.idd, 0, 255));
    context->lastIeEff = static_cast<uint8_t>(std::clamp(out.ieEff, 0, 255));
    Mark(trace, local, 5, false);
    Mark(trace, local, -1, true);
    return error;
}
