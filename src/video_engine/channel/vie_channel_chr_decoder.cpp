// The decoder's quality-log (CHR) record and thresholds of a channel: the
// channel's own frame rate and delays, the rest from its coding module.
#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// The delays are differences of two clocks' readings; one that came out
// negative (a render time ahead of now) reads as no delay rather than as a
// huge unsigned figure.
uint32_t DelayField(int64_t ms)
{
    if (ms <= 0) {
        return 0;
    }
    return ms > INT32_MAX ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(ms);
}

}  // namespace

int32_t ViEChannel::GetChrDecoderStatistics(ChrDecoderStatistics &record)
{
    {
        CriticalSectionScope scope(callbackCrit_.get());
        record.beforePostprocessFramesRate = decodedFrameRate_;
        record.afterPostprocessFramesRate = decodedFrameRate_;
        record.decDelay = DelayField(decodeToRenderDelayMs_);
    }
    {
        CriticalSectionScope scope(deliverCrit_.get());
        record.postProcessDelay = DelayField(deliveryDelayMs_);
    }
    if (vcm_ != nullptr) {
        (void)vcm_->GetDecoderChrStatistics(record);
    }
    return 0;
}

int32_t ViEChannel::SetChrDecoderParams(const uint32_t *params)
{
    if (params == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "NULL == pstChrDecParams");
        return -1;
    }
    if (vcm_ != nullptr) {
        (void)vcm_->SetChrDecoderParams(params);
    }
    return 0;
}

}  // namespace vme_engine
