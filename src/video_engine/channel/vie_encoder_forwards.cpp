// The encoder's operations that hand a switch or setting on to its coding
// module (ARS, protection, CHR limits, encoding information, FEC, QP
// control, session start and reset).
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

uint32_t Flag(int32_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

int32_t ViEEncoder::EnableARS(int32_t enable)
{
    arsEnabled_.store(enable);
    return vcm_ == nullptr ? -1 : vcm_->SetRateCtrlValue(Flag(enable));
}

int32_t ViEEncoder::EnableEmptyFrame(int32_t enable)
{
    return vcm_ == nullptr ? -1 : vcm_->SetRawFrameRateFlag(Flag(enable));
}

int32_t ViEEncoder::EnableProtectionType(int32_t enable)
{
    return vcm_ == nullptr ? -1 : vcm_->EnableProtectionType(Flag(enable));
}

int32_t ViEEncoder::EnableARSCtrlSize(int32_t enable)
{
    return vcm_ == nullptr ? -1 : vcm_->EnableARSCtrlFrameSize(Flag(enable));
}

int32_t ViEEncoder::EnableARSCtrlFps(int32_t enable)
{
    return vcm_ == nullptr ? -1 : vcm_->EnableARSCtrlFrameRate(Flag(enable));
}

int32_t ViEEncoder::EnableARSCtrlFec(int32_t enable)
{
    return vcm_ == nullptr ? -1 : vcm_->SetAuxValue(Flag(enable));
}

int32_t ViEEncoder::EnableComplementVideoARS(int32_t enable)
{
    complementArs_.store(enable);
    return vcm_ == nullptr ? -1 : vcm_->EnableComplementVideoARS(Flag(enable));
}

int32_t ViEEncoder::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate)
{
    return vcm_ == nullptr ? -1 : vcm_->SetUserFrameRateRange(maxFrameRate, minFrameRate);
}

int32_t ViEEncoder::SetARSFramesizeRange(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                                         const uint32_t *minFrameRates, const uint32_t *maxFrameRates)
{
    return vcm_ == nullptr ? -1 : vcm_->SetScope(count, widths, heights, minFrameRates, maxFrameRates);
}

int32_t ViEEncoder::SetChrEncoderParams(int32_t, const uint32_t *params)
{
    if (params == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "NULL == pstChrEncParams");
        return -1;
    }
    if (vcm_ != nullptr) {
        (void)vcm_->SetChrEncoderParams(params);
    }
    return 0;
}

int32_t ViEEncoder::GetCurEncInfo(uint32_t kind, uint32_t &width, uint32_t &height, uint32_t &frames, uint32_t &kbps,
                                  int64_t &periodMs)
{
    if (vcm_ != nullptr) {
        (void)vcm_->GetEncodedSize(width, height);
        (void)vcm_->GetSendRateInfo(kind, frames, kbps, periodMs);
    }
    return 0;
}

int32_t ViEEncoder::SendStatistics(uint32_t bitrate, uint32_t frameRate)
{
    (void)bitrate;
    encodedFrameRate_.store(frameRate);
    return 0;
}

// The connection asks for this while it holds its own lock, from the
// stack's thread. Asking the coding module would take its send lock under
// the connection's, the reverse of the order the encoding thread takes them
// in (coding module, encoder, channel, stream, connection), so the figure
// the module last reported is answered instead: the same count the module
// would give.
int32_t ViEEncoder::GetEncoderFrameRate(uint32_t &frameRate)
{
    frameRate = encodedFrameRate_.load();
    return 0;
}

int32_t ViEEncoder::GetCurEncInfo(uint32_t &lastFrameMarker)
{
    return vcm_ == nullptr ? -1 : vcm_->LastFrameMarker(lastFrameMarker);
}

int32_t ViEEncoder::SetFecType(uint32_t type)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "fecType %d", static_cast<int>(type));
    if (vcm_ != nullptr) {
        (void)vcm_->SetFecType(type);
    }
    return 0;
}

int32_t ViEEncoder::EnableMultiFrameSEC(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "EnableMultiFrameSEC %d", enable);
    if (vcm_ != nullptr) {
        (void)vcm_->EnableMultiFrameSEC(enable != 0 ? 1U : 0U);
    }
    return 0;
}

int32_t ViEEncoder::SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate)
{
    return vcm_ == nullptr ? -1 : vcm_->SetFECLossRate(loss, second, rate);
}

int32_t ViEEncoder::EnableH264ComplexityControlQP(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "bControlQP: %d", enable);
    if (vcm_ == nullptr || vcm_->SetComplexityControlQP(Flag(enable)) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not get codec");
        return -1;
    }
    return 0;
}

int32_t ViEEncoder::ResetEncoder()
{
    return vcm_ == nullptr ? -1 : vcm_->ResetEncoder();
}

void ViEEncoder::SetVcmSendFlag(uint32_t flag)
{
    if (vcm_ != nullptr) {
        (void)vcm_->SetDataConfMode(flag);
    }
}

int32_t ViEEncoder::SetSessionStarting(uint32_t starting)
{
    return vcm_ == nullptr ? -1 : vcm_->SetSessionStarting(starting);
}

}  // namespace vme_engine
