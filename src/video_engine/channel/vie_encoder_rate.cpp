// The encoder's rate control on the RTP-stack path: a target rate from the
// stream goes through the resolution-level selector (size, frame rate and a
// rate capped at the level's maximum) to the coding module, which is told
// the rate frames really arrive at (the processing module's decimator measures it) when the source is slower, climbing to a
// higher target at a bounded pace (held for a second at a step to a larger
// picture; a rise of the estimate itself is
// followed whole); the level table, the codec family and the
// long-term-reference events.
#include <string.h>

#include <algorithm>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

uint32_t CodedFrameRateOf(uint32_t chosen, uint32_t incoming)
{
    if (incoming == 0 || static_cast<uint64_t>(incoming) * 10 > static_cast<uint64_t>(chosen) * 9) {
        return chosen;
    }
    return incoming;
}

int32_t ViEEncoder::SetBitrate(uint32_t bitrateKbit, uint32_t packetRate)
{
    uint32_t rate = bitrateKbit;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    bool levels = false;
    {
        std::lock_guard<std::mutex> guard(selectorLock_);
        levels = scopeSet_;
        selector_.SetBitrate(rate, width, height, frameRate, 0);
    }
    if (!levels) {
        // The selector chooses nothing without a level table: the rate alone
        // changes, at the size and frame rate of the current codec.
        const VideoCodec current = CurrentCodec();
        width = current.width;
        height = current.height;
        frameRate = current.maxFramerate;
    }
    const int64_t nowMs = ChannelNowMs();
    bool larger = false;
    {
        std::lock_guard<std::mutex> guard(selectorLock_);
        const uint64_t before = static_cast<uint64_t>(chosenWidth_) * chosenHeight_;
        larger = before != 0 && static_cast<uint64_t>(width) * height > before;
    }
    if (larger) {
        ramp_.HoldForLargerPicture(nowMs);
    }
    // The level chose from the whole estimate; the encoder climbs to it at
    // a bounded pace.
    rate = ramp_.Apply(rate, bitrateKbit, nowMs);
    VideoCodec codec{};
    codec.sendBitrate = rate;
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    codec.maxFramerate = static_cast<uint8_t>(std::min<uint32_t>(frameRate, 255U));
    // The level's frame rate stays the target the source and the frame-rate
    // decimation work to; the coder plans its frames' bits from the rate
    // frames really come at.
    const uint32_t coded = CodedFrameRateOf(frameRate, vpm_ != nullptr ? vpm_->GetIncomingFrameRate() : 0);
    codec.codedFramerate = static_cast<uint8_t>(std::min<uint32_t>(coded, 255U));
    {
        std::lock_guard<std::mutex> guard(selectorLock_);
        chosenWidth_ = codec.width;
        chosenHeight_ = codec.height;
        targetFrameRate_ = frameRate;
    }
    JudgeNeedToDeliverFrameToEncode(rate);
    VME_TRACE(kTraceModule, kTraceInfo, traceId_,
              "output sendBitrate:%d height:%d width:%d maxFramerate:%d _needToEncode:%d", static_cast<int>(rate),
              static_cast<int>(codec.height), static_cast<int>(codec.width), static_cast<int>(codec.maxFramerate),
              static_cast<int>(needToEncode_.load()));
    static_assert(sizeof(codec.plName) > 4, "payload name holds H264");
    memcpy(codec.plName, "H264", 5);
    return SetEncoderCb(codec, packetRate);
}

int32_t ViEEncoder::GetTargetFrameRate(int32_t &frameRate)
{
    std::lock_guard<std::mutex> guard(selectorLock_);
    frameRate = static_cast<int32_t>(targetFrameRate_);
    return 0;
}

void ViEEncoder::GetChosenSendSettings(uint32_t &width, uint32_t &height, uint32_t &frameRate)
{
    std::lock_guard<std::mutex> guard(selectorLock_);
    width = chosenWidth_;
    height = chosenHeight_;
    frameRate = targetFrameRate_;
}

int32_t ViEEncoder::NotifyLtrEvent(uint32_t frameTs, uint32_t rtt, uint8_t useLtrf)
{
    uint16_t markInterval = ltrMarkInterval_.load();
    if (vcm_ != nullptr) {
        (void)vcm_->SetLtrfInfo(frameTs, rtt, useLtrf, markInterval);
    }
    ltrMarkInterval_.store(markInterval);
    ltrUseLtrf_.store(useLtrf);
    return 0;
}

int32_t ViEEncoder::SetScope(const ViEEncoderScope &scope)
{
    VME_TRACE(kTraceModule, kTraceDebug, traceId_, "SetScope width:%u height:%u", scope.width, scope.height);
    ResolutionLevelScope levels{};
    levels.listSize = std::min(scope.rowCount, kResolutionLevelMax);
    uint32_t *columns[kEncoderScopeColumns] = {levels.widthList,    levels.heigthList, levels.minFrameRate,
                                               levels.maxFrameRate, levels.minBitRate, levels.maxBitRate};
    for (uint32_t row = 0; row < levels.listSize; ++row) {
        const uint32_t *values = scope.rows[row];
        VME_TRACE(kTraceModule, kTraceDebug, traceId_, "%d streamBitrate: %d %d %d %d %d %d", static_cast<int>(row),
                  static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                  static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]));
        for (uint32_t column = 0; column < kEncoderScopeColumns; ++column) {
            columns[column][row] = values[column];
        }
    }
    std::lock_guard<std::mutex> guard(selectorLock_);
    selector_.SetScope(levels, scope.width, scope.height);
    scopeSet_ = levels.listSize != 0;
    ramp_.Reset();
    return 0;
}

void ViEEncoder::InitSendCodecState(uint32_t h265)
{
    std::lock_guard<std::mutex> guard(selectorLock_);
    selector_.SetSendCodecMode(h265);
}

}  // namespace vme_engine
