// Shared jitter-buffer record and timestamp arithmetic.
#include "audio_engine/jb/vme_jb_configure.h"

#include "audio_engine/log/vme_log.h"

namespace {

constexpr uint32_t kWrapLowLimit = 16000;
// 21845 below the Opus wrap, so only a forward step of at most 21845 samples across it counts as a
// wrap.
constexpr int64_t kWrapJump = -1431633921LL;
constexpr int32_t kInitialFrameLength = 80;
constexpr uint16_t kInitialTsmLevel = 10;

}  // namespace

// State starts as running, so the first VME_JB_PM_TakeNext does not enter its waiting branch.
void VME_JB_Configure_Reset(VME_JB_CONFIGURE_STRU *config, uint32_t sampleRate)
{
    if (config == nullptr) {
        return;
    }
    *config = VME_JB_CONFIGURE_STRU{0, 0, VME_JB_STATE_RUNNING, kInitialFrameLength, kInitialTsmLevel, sampleRate};
}

int32_t TimestampDif(uint32_t big, uint32_t small)
{
    int64_t wide = static_cast<int64_t>(big) - static_cast<int64_t>(small);
    // With big 100 and small 1431655700, wide is -1431655600 and the result is 166. Other pairs
    // use the 32-bit difference, which also carries over 2^32.
    if (big < kWrapLowLimit && wide <= kWrapJump) {
        int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(wide + VME_JB_OPUS_TS_WRAP));
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                "enOpusMode equal to 1 and timeStamp overturn. ulBigTs(%u) ulSmallTs(%u) DifTs(%d)", big, small,
                wrapped);
        return wrapped;
    }
    return static_cast<int32_t>(big - small);
}

int32_t VME_JB_TsNewer(uint32_t a, uint32_t b)
{
    int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    if (d >= 1 && d <= 0x80000000LL) {
        // A large a against a b just past the Opus wrap is the older one: a 1431655700, b 100
        // gives 0.
        return b >= kWrapLowLimit || a < 1431633921U ? 1 : 0;
    }
    if (d < -0x80000000LL) {
        return 1;
    }
    // Across the Opus wrap: a small new timestamp after one near the wrap.
    return a < kWrapLowLimit && d <= kWrapJump ? 1 : 0;
}

int32_t VME_JB_SeqDiff(uint16_t a, uint16_t b)
{
    // The casts carry over the 16-bit wrap: 2 after 65535 gives 3.
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

int32_t VME_JB_SamplesOfMs(const VME_JB_CONFIGURE_STRU *config, int32_t ms)
{
    return config == nullptr ? 0 : static_cast<int32_t>(config->ulSampleRate / 1000U) * ms;
}

int32_t VME_JB_MsOfSamples(const VME_JB_CONFIGURE_STRU *config, int32_t samples)
{
    // A rate below 1000 would make the divisor zero.
    if (config == nullptr || config->ulSampleRate < 1000) {
        return 0;
    }
    return samples / static_cast<int32_t>(config->ulSampleRate / 1000U);
}
