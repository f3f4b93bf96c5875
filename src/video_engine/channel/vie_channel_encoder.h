// What a channel uses of the encoder linked to it (RegisterSendEncoder): the
// three operations it offers the network adaptation engine on the encoder's
// behalf. The encoder implements it.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_ENCODER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_ENCODER_H

#include <stdint.h>

#include "video_engine/coding/video_codec.h"

namespace vme_engine {

class ViEChannelEncoder {
public:
    // The current send codec: 0 (the record left as it was while the coding
    // module has no encoder yet), or -1 on failure.
    virtual int32_t GetEncoder(VideoCodec &codec) = 0;
    virtual int32_t SendKeyFrame() = 0;
    // Applies a codec the network side asks for, with its packet rate.
    virtual int32_t SetEncoderCb(const VideoCodec &codec, uint32_t packetRate) = 0;
    virtual ~ViEChannelEncoder() = default;
};

// The encoder settings record the network side reads and writes.
struct NetATEEncoderSettings {
    uint32_t bitrate;  // kbit/s
    uint32_t frameRate;
    uint32_t height;
    uint32_t width;
};

}  // namespace vme_engine

#endif
