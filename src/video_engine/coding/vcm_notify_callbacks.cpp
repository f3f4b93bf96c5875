// Notifications of the receive path.
#include "video_engine/coding/vcm_notify_callbacks.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

// Passes receive-side events on to the observer given to each adapter, synchronously on the
// calling thread. The pointer is tested on every call, since the constructors accept null. Without
// an observer the event is lost after one error trace: it is not queued, and the void return tells
// the caller nothing.
void VCMDecoderFreezeCallback::notifyDecoderFreeze(uint32_t freezeMs)
{
    if (_observer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_ViEDecoderFreezeCallback is NULL");
        return;
    }
    _observer->OnDecoderFreeze(freezeMs);
}

void VCMDecodeSizeChangedCallback::notifyDecodeSizeChanged(uint32_t width, uint32_t height)
{
    if (_observer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_ViEDecoderCallback is NULL");
        return;
    }
    _observer->OnDecodeSizeChanged(width, height);
}

void VCMDecodeFrameChangedCallback::notifyDecodeFrameChanged(uint32_t width, uint32_t height)
{
    if (_observer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_ViEDecoderFrameCallback is NULL");
        return;
    }
    _observer->OnDecodeFrameChanged(width, height);
}

void VCMDecoderPTChangedCallback::notifyDecoderPTChanged(uint32_t codecType, uint8_t payloadType)
{
    if (_observer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_ViEDecoderPtCallback is NULL");
        return;
    }
    _observer->OnDecoderPTChanged(codecType, payloadType);
}

}  // namespace vme_engine
