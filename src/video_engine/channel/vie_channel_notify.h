// The channel's notification objects: each forwards one notification from
// the coding module or the network adaptation receive context to the
// application's observer, under its own lock (so a replaced observer is no
// longer called once the setter returned).
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_NOTIFY_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_NOTIFY_H

#include <stdint.h>

#include <memory>

#include "video_engine/channel/netate_adapter.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

class DecoderIDRRequestImpl : public ViEDecoderIDRRequest {
public:
    explicit DecoderIDRRequestImpl(int32_t traceId);
    void SetObserver(ViEDecoderIDRRequest *observer);
    void DecoderIDRRequest() override;

private:
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> crit_;
    ViEDecoderIDRRequest *observer_ = nullptr;
};

class IDRRequestReceiveImpl : public NetATEIDRReqReceive {
public:
    explicit IDRRequestReceiveImpl(int32_t traceId);
    void SetIDRRequestRec(ViEIDRRequestReceive *observer);
    int32_t IDRRequestReceive() override;

private:
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> crit_;
    ViEIDRRequestReceive *observer_ = nullptr;
};

class JBIsFullImpl : public NetATEJBIsFull {
public:
    explicit JBIsFullImpl(int32_t traceId);
    void SetJBIsFull(ViEJitterBufferIsFull *observer);
    int32_t JBIsFull(int32_t value) override;

private:
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> crit_;
    ViEJitterBufferIsFull *observer_ = nullptr;
};

}  // namespace vme_engine

#endif
