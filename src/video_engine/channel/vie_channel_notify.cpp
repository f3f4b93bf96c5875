// The channel's notification objects.
#include "video_engine/channel/vie_channel_notify.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

DecoderIDRRequestImpl::DecoderIDRRequestImpl(int32_t traceId)
    : traceId_(traceId), crit_(CriticalSectionWrapper::CreateCriticalSection())
{
}

void DecoderIDRRequestImpl::SetObserver(ViEDecoderIDRRequest *observer)
{
    CriticalSectionScope scope(crit_.get());
    observer_ = observer;
}

void DecoderIDRRequestImpl::DecoderIDRRequest()
{
    CriticalSectionScope scope(crit_.get());
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "_pIDRRequest:0x%p", static_cast<void *>(observer_));
    if (observer_ != nullptr) {
        observer_->DecoderIDRRequest();
    }
}

IDRRequestReceiveImpl::IDRRequestReceiveImpl(int32_t traceId)
    : traceId_(traceId), crit_(CriticalSectionWrapper::CreateCriticalSection())
{
}

void IDRRequestReceiveImpl::SetIDRRequestRec(ViEIDRRequestReceive *observer)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "IDRRequestReceive:0x%p", static_cast<void *>(observer));
    CriticalSectionScope scope(crit_.get());
    observer_ = observer;
}

int32_t IDRRequestReceiveImpl::IDRRequestReceive()
{
    CriticalSectionScope scope(crit_.get());
    VME_TRACE(kTraceModule, kTraceDebug, traceId_, "_pIDRRequestReceive:0x%p", static_cast<void *>(observer_));
    if (observer_ != nullptr) {
        observer_->IDRRequestReceive();
    }
    return 0;
}

JBIsFullImpl::JBIsFullImpl(int32_t traceId) : traceId_(traceId), crit_(CriticalSectionWrapper::CreateCriticalSection())
{
}

void JBIsFullImpl::SetJBIsFull(ViEJitterBufferIsFull *observer)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetJBIsFull");
    CriticalSectionScope scope(crit_.get());
    observer_ = observer;
}

int32_t JBIsFullImpl::JBIsFull(int32_t value)
{
    CriticalSectionScope scope(crit_.get());
    VME_TRACE(kTraceModule, kTraceDebug, traceId_, "_pJitterBufferReinit:0x%p", static_cast<void *>(observer_));
    if (observer_ != nullptr) {
        observer_->JitterBufferIsFull(value);
    }
    return 0;
}

}  // namespace vme_engine
