// The fan-out point of the engine's frame flow.
#include "video_engine/common/vie_frame_provider_base.h"

#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Passes each frame from a producer to the registered sinks and merges the sinks' answers to
// queries. Registration and removal change the map under both locks, provider lock first, so
// holding either one is enough to walk it. Deliveries hold the provider lock and the two
// preference queries hold the callbacks lock, so a query need not wait for a slow delivery. The
// derived class hears of a change through FrameCallbackChanged after both locks are released.
int64_t KeyOf(const ViEFrameCallback *callback)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(callback));
}

}  // namespace

ViEFrameProviderBase::ViEFrameProviderBase(int id, int engineId)
    : id_(id),
      engineId_(engineId),
      providerCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      callbacksCrit_(CriticalSectionWrapper::CreateCriticalSection())
{
}

ViEFrameProviderBase::~ViEFrameProviderBase()
{
    if (!callbacks_.empty()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "FramCallbacks still exist when Provider deleted %d",
                  static_cast<int>(callbacks_.size()));
    }
    // Sinks are told while their entries are still in the map, so OnProviderDeleted must not
    // deregister: that would erase the entry under this loop, and the derived FrameCallbackChanged
    // no longer exists at this point.
    for (auto &entry : callbacks_) {
        entry.second.first->OnProviderDeleted(id_);
    }
    callbacks_.clear();
}

int ViEFrameProviderBase::TraceId() const
{
    return ViEId(engineId_, id_);
}

int ViEFrameProviderBase::RegisterFrameCallback(int observerId, ViEFrameCallback *callback)
{
    if (callback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), " No argument");
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(0x%p)", static_cast<void *>(callback));
    {
        // Taking the provider lock first makes a registration wait for a delivery in progress;
        // DeregisterFrameCallback uses the same order, so the two cannot deadlock against each
        // other.
        CriticalSectionScope provider(providerCrit_.get());
        CriticalSectionScope callbacks(callbacksCrit_.get());
        // The address alone decides: registering a sink again with another observerId fails and
        // leaves the first entry as it was.
        if (callbacks_.count(KeyOf(callback)) != 0) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "0x%p already registered",
                      static_cast<void *>(callback));
            return -1;
        }
        callbacks_.emplace(KeyOf(callback), std::make_pair(callback, observerId));
    }
    // Runs with the locks released and the entry already in the map, so a delivery on another
    // thread may reach the sink before this call does.
    callback->OnProviderDelay(id_, 0);
    FrameCallbackChanged();
    return 0;
}

int ViEFrameProviderBase::DeregisterFrameCallback(const ViEFrameCallback *callback)
{
    if (callback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), " No argument");
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(0x%p)", static_cast<const void *>(callback));
    bool found = false;
    {
        // Waiting here for a running delivery is what lets the caller destroy the sink after the
        // return. A sink must not remove itself from inside a delivery, whose loop still stands on
        // its entry.
        CriticalSectionScope provider(providerCrit_.get());
        CriticalSectionScope callbacks(callbacksCrit_.get());
        found = callbacks_.erase(KeyOf(callback)) != 0;
        if (found) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "0x%p deregistered", static_cast<const void *>(callback));
        } else {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "0x%p not found", static_cast<const void *>(callback));
        }
    }
    if (!found) {
        return -1;
    }
    FrameCallbackChanged();
    return 0;
}

bool ViEFrameProviderBase::IsFrameCallbackRegistered(const ViEFrameCallback *callback)
{
    if (callback == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "No argument");
        return false;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(0x%p)", static_cast<const void *>(callback));
    if (callbacks_.count(KeyOf(callback)) != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "0x%p is registered", static_cast<const void *>(callback));
        return true;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), " 0x%p not registered", static_cast<const void *>(callback));
    return false;
}

void ViEFrameProviderBase::DeliverFrame(VideoFrame &frame, int numCSRCs, const uint32_t *csrcs)
{
    // One variable serves the whole delivery: a level written by one sink is seen by the sinks
    // after it, and the next frame starts at -1 again.
    int motionLevel = -1;
    CriticalSectionScope provider(providerCrit_.get());
    // Created at the first raw frame and then kept, so providers that never deliver one do not pay
    // for it; sinks find in it whatever an earlier sink or frame left.
    if (!spareFrame_) {
        spareFrame_ = std::make_unique<VideoFrame>();
        spareFrame_->videoType = kVideoFrameTypeUnset;
    }
    for (auto &entry : callbacks_) {
        entry.second.first->DeliverFrame(id_, frame, *spareFrame_, numCSRCs, csrcs, &motionLevel);
    }
}

void ViEFrameProviderBase::DeliverTextureFrame(ViETextureFrame *frame, int numCSRCs, const uint32_t *csrcs)
{
    int motionLevel = -1;
    CriticalSectionScope provider(providerCrit_.get());
    for (auto &entry : callbacks_) {
        entry.second.first->DeliverTextureFrame(id_, frame, numCSRCs, csrcs, &motionLevel);
    }
}

void ViEFrameProviderBase::DeliverPixelBufferFrame(ViEPixelBufferFrame *frame, int numCSRCs,
                                                   const uint32_t *csrcs)
{
    int motionLevel = -1;
    CriticalSectionScope provider(providerCrit_.get());
    for (auto &entry : callbacks_) {
        entry.second.first->DeliverPixelBufferFrame(id_, frame, numCSRCs, csrcs, &motionLevel);
    }
}

void ViEFrameProviderBase::DeliverCodedFrame(ViECodedFrame *frame, int numCSRCs, const uint32_t *csrcs)
{
    CriticalSectionScope provider(providerCrit_.get());
    for (auto &entry : callbacks_) {
        entry.second.first->DeliverCodedFrame(id_, frame, numCSRCs, csrcs);
    }
}

void ViEFrameProviderBase::GetMaxCallbackParam(int &param)
{
    param = 0;
    CriticalSectionScope callbacks(callbacksCrit_.get());
    for (auto &entry : callbacks_) {
        // Starting from 0 makes a sink that writes nothing harmless, as its return code is not
        // looked at; negative answers lose against the initial 0 too.
        int answer = 0;
        entry.second.first->GetCallbackParam(answer);
        if (answer > param) {
            param = answer;
        }
    }
}

int ViEFrameProviderBase::GetPreferedFrameSettings(int &width, int &height, int &frameRate)
{
    int maxWidth = 0;
    int maxHeight = 0;
    int maxFrameRate = 0;
    {
        CriticalSectionScope callbacks(callbacksCrit_.get());
        for (auto &entry : callbacks_) {
            int w = 0;
            int h = 0;
            int fps = 0;
            if (entry.second.first->GetPreferedFrameSettings(w, h, fps) != 0) {
                continue;
            }
            // Each field is maximised on its own: 1280 x 720 at 15 and 640 x 960 at 30 give 1280 x
            // 960 at 30, which neither sink asked for.
            maxWidth = w > maxWidth ? w : maxWidth;
            maxHeight = h > maxHeight ? h : maxHeight;
            maxFrameRate = fps > maxFrameRate ? fps : maxFrameRate;
        }
    }
    // Without any preference the three outputs are 0 while the result is still 0, so callers have
    // to test the values.
    width = maxWidth;
    height = maxHeight;
    frameRate = maxFrameRate;
    return 0;
}

int ViEFrameProviderBase::NumberOfFrameCallbacks()
{
    CriticalSectionScope provider(providerCrit_.get());
    return static_cast<int>(callbacks_.size());
}

}  // namespace vme_engine
