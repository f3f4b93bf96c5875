// The coding module's frame type beside the codecs' VideoFrameType, the
// fixed tables between them, and the coding layer's result codes.
#include "video_engine/coding/frame_types.h"

namespace vme_engine {

FrameType VideoFrameTypeToFrameType(uint32_t videoFrameType)
{
    switch (videoFrameType) {
    case kKeyFrame:
        return kVideoFrameKey;
    case kDeltaFrame:
        return kVideoFrameDelta;
    case kGoldenFrame:
        return kVideoFrameGolden;
    case kAltRefFrame:
        return kVideoFrameAltRef;
    case kLowRateFrame:
        return kVideoFrameLowRate;
    default:
        return kFrameEmpty;
    }
}

VideoFrameType FrameTypeToVideoFrameType(uint32_t frameType)
{
    switch (frameType) {
    case kVideoFrameKey:
        return kKeyFrame;
    case kVideoFrameDelta:
        return kDeltaFrame;
    case kVideoFrameGolden:
        return kGoldenFrame;
    case kVideoFrameAltRef:
        return kAltRefFrame;
    default:
        return kSkipFrame;
    }
}

}  // namespace vme_engine
