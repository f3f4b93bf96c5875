// The sink side of the engine's frame flow: encoders, renderers and snapshot
// sinks implement ViEFrameCallback and register with a frame provider.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_FRAME_CALLBACK_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_FRAME_CALLBACK_H

#include <stdint.h>

#include "video_engine/common/video_frame.h"

namespace vme_engine {

// Frame records of the other three frame kinds. They belong to the
// producers (capturer, decoder channel); providers pass the pointers on
// without reading them.
struct ViETextureFrame;
struct ViEPixelBufferFrame;
struct ViECodedFrame;

class ViEFrameCallback {
public:
    // A raw I420 frame. spareFrame is the provider's spare frame, which the
    // sink may fill and work on; motionLevel is -1 until a sink of this
    // delivery writes the frame's motion level (0 to 4) into it.
    virtual void DeliverFrame(int id, VideoFrame &frame, VideoFrame &spareFrame, int numCSRCs,
                              const uint32_t *csrcs, int *motionLevel) = 0;
    virtual void DeliverTextureFrame(int id, ViETextureFrame *frame, int numCSRCs, const uint32_t *csrcs,
                                     int *motionLevel) = 0;
    virtual void DeliverPixelBufferFrame(int id, ViEPixelBufferFrame *frame, int numCSRCs,
                                         const uint32_t *csrcs, int *motionLevel) = 0;
    virtual void DeliverCodedFrame(int id, ViECodedFrame *frame, int numCSRCs, const uint32_t *csrcs) = 0;
    // Called once right after a successful registration, with delay 0.
    virtual void OnProviderDelay(int id, int delay) = 0;
    virtual int GetCallbackParam(int &param) = 0;
    // 0 when the sink has a preference.
    virtual int GetPreferedFrameSettings(int &width, int &height, int &frameRate) = 0;
    // The provider is being destroyed while this sink is still registered.
    virtual void OnProviderDeleted(int id) = 0;
    virtual ~ViEFrameCallback() = default;
};

}  // namespace vme_engine

#endif
