// The fan-out point of the engine's frame flow. Capturers and decoder
// channels derive from it; every delivery reaches each registered sink once,
// in ascending order of the sinks' addresses, under the provider lock.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_FRAME_PROVIDER_BASE_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_FRAME_PROVIDER_BASE_H

#include <stdint.h>

#include <map>
#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/common/vie_frame_callback.h"

namespace vme_engine {

class ViEFrameProviderBase {
public:
    ViEFrameProviderBase(int id, int engineId);
    virtual ~ViEFrameProviderBase();
    ViEFrameProviderBase(const ViEFrameProviderBase &) = delete;
    ViEFrameProviderBase &operator=(const ViEFrameProviderBase &) = delete;

    // 0; -1 for a null or an already registered callback.
    virtual int RegisterFrameCallback(int observerId, ViEFrameCallback *callback);
    // 0; -1 for a null or an unknown callback. Once it returned, the sink
    // receives no further frame.
    virtual int DeregisterFrameCallback(const ViEFrameCallback *callback);
    virtual bool IsFrameCallbackRegistered(const ViEFrameCallback *callback);
    // Told after every successful registration or removal, with no lock of
    // the base held.
    virtual int FrameCallbackChanged() = 0;

    void DeliverFrame(VideoFrame &frame, int numCSRCs = 0, const uint32_t *csrcs = nullptr);
    void DeliverTextureFrame(ViETextureFrame *frame, int numCSRCs = 0, const uint32_t *csrcs = nullptr);
    void DeliverPixelBufferFrame(ViEPixelBufferFrame *frame, int numCSRCs = 0, const uint32_t *csrcs = nullptr);
    void DeliverCodedFrame(ViECodedFrame *frame, int numCSRCs = 0, const uint32_t *csrcs = nullptr);

    // The largest GetCallbackParam answer of the sinks (0 with none).
    void GetMaxCallbackParam(int &param);
    // Per-field maxima of the sinks that have a preference; 0.
    int GetPreferedFrameSettings(int &width, int &height, int &frameRate);
    int Id() const { return id_; }
    int NumberOfFrameCallbacks();

protected:
    int TraceId() const;

    const int id_;
    const int engineId_;
    // Keyed by the sink's address as a signed 64-bit number: walks go in
    // ascending address order.
    std::map<int64_t, std::pair<ViEFrameCallback *, int>> callbacks_;
    std::unique_ptr<CriticalSectionWrapper> providerCrit_;
    std::unique_ptr<CriticalSectionWrapper> callbacksCrit_;
    std::unique_ptr<VideoFrame> spareFrame_;
};

}  // namespace vme_engine

#endif
