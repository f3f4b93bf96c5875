// What a channel uses of the encoder linked to it (RegisterSendEncoder): the
// three operations it offers the network adaptation engine on the encoder's
// behalf. The encoder implements it.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_ENCODER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_CHANNEL_ENCODER_H

#include <stdint.h>

#include "video_engine/common/video_codec.h"

namespace vme_engine {

class ViEChannelEncoder {
public:
    // The current send codec: 0 (the record left as it was while the coding
    // module has no encoder yet), or -1 on failure.
    virtual int32_t GetEncoder(VideoCodec &codec) = 0;
    virtual int32_t SendKeyFrame() = 0;
    // Applies a codec the network side asks for, with its packet rate.
    virtual int32_t SetEncoderCb(const VideoCodec &codec, uint32_t packetRate) = 0;
    // Used by the channel over the RTP stack. An encoder without rate
    // control of its own answers -1 (the rate stays) and keeps nothing.
    virtual int32_t SetBitrate(uint32_t bitrateKbit, uint32_t packetRate)
    {
        (void)bitrateKbit;
        (void)packetRate;
        return -1;
    }
    // The frame rate the last SetBitrate chose (0 when none did).
    virtual int32_t GetTargetFrameRate(int32_t &frameRate)
    {
        frameRate = 0;
        return -1;
    }
    virtual int32_t NotifyLtrEvent(uint32_t frameTs, uint32_t rtt, uint8_t useLtrf)
    {
        (void)frameTs;
        (void)rtt;
        (void)useLtrf;
        return 0;
    }
    // The frame rate the encoder now sends at (0 unknown).
    virtual int32_t GetEncoderFrameRate(uint32_t &frameRate)
    {
        frameRate = 0;
        return 0;
    }
    // The send width, height and frame rate the last SetBitrate chose (0
    // when none did).
    virtual void GetChosenSendSettings(uint32_t &width, uint32_t &height, uint32_t &frameRate)
    {
        width = 0;
        height = 0;
        frameRate = 0;
    }
    // The next drop decision answers answer (1 drop).
    virtual void SetNextDropAnswer(int32_t answer) { (void)answer; }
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
