// The coding module's frame type beside the codecs' VideoFrameType
// (video_images.h), the fixed tables between them, and the coding layer's
// result codes.
#ifndef DODADA_VIDEO_ENGINE_CODING_FRAME_TYPES_H
#define DODADA_VIDEO_ENGINE_CODING_FRAME_TYPES_H

#include <stdint.h>

#include "video_engine/common/video_images.h"

namespace vme_engine {

// Frame type of the coding module and the channels (packetisation, key-frame
// requests, media optimisation).
enum FrameType : uint32_t {
    kFrameEmpty = 0,  // nothing to send; as a request: do not encode
    kVideoFrameKey = 3,
    kVideoFrameDelta = 4,
    kVideoFrameGolden = 5,
    kVideoFrameAltRef = 6,
    kVideoFrameLowRate = 8,
};

// 0->3, 1->4, 2->5, 3->6, 4->0, 5->8; anything else kFrameEmpty.
FrameType VideoFrameTypeToFrameType(uint32_t videoFrameType);
// 3->0, 4->1, 5->2, 6->3; anything else (0, 8, unknown) kSkipFrame, so a
// low-rate request reaches the encoder as a skip request.
VideoFrameType FrameTypeToVideoFrameType(uint32_t frameType);

// Result codes of the coding layer; the codec interfaces use the same
// numbers where they apply.
enum VcmResult : int32_t {
    VCM_OK = 0,
    VCM_ERROR = -1,
    VCM_MEMORY = -3,
    VCM_PARAMETER_ERROR = -4,
    VCM_CODEC_ERROR = -6,
    VCM_UNINITIALIZED = -7,
    VCM_NO_DECODER = -8,
    VCM_DECODE_SKIPPED = -12,
    VCM_NO_FRAME_TIMEOUT = -13,
    VCM_DECODED_FRAME_RATE = -14,
    VCM_DECODER_FATAL = -15,
    VCM_NETATE_FIR = -404,
};

}  // namespace vme_engine

#endif
