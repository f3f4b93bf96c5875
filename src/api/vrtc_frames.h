/* The interface's frame records built from the service's frames. */
#ifndef DODADA_API_VRTC_FRAMES_H
#define DODADA_API_VRTC_FRAMES_H

#include <cstdint>

#include "dodada/rtc/vrtc_types.h"

/* An audio frame; its length is computed from its shape, not taken from
 * the service. */
inline velora::rtc::VRTCExternalAudioFrame VRTCAudioFrame(uint32_t frameType, uint32_t samples,
                                                          uint32_t samplesPerSec, uint32_t bytesPerSample,
                                                          uint32_t channels, void *data)
{
    velora::rtc::VRTCExternalAudioFrame out{};
    out.frameType = frameType;
    out.samples = static_cast<int32_t>(samples);
    out.samplesPerSec = static_cast<int32_t>(samplesPerSec);
    out.bytesPerSample = static_cast<int32_t>(bytesPerSample);
    out.channels = static_cast<int32_t>(channels);
    out.data = data;
    out.dataLen = samples * bytesPerSample * channels;
    return out;
}

inline velora::rtc::VRTCExternalVideoFrame VRTCVideoFrame(uint32_t format, uint32_t width, uint32_t height,
                                                          void *data, uint32_t dataLen)
{
    velora::rtc::VRTCExternalVideoFrame out{};
    out.format = format;
    out.width = width;
    out.height = height;
    out.data = data;
    out.dataLen = dataLen;
    return out;
}

#endif
