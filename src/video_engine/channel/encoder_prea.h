// The H.264 pre-analysis an encoder uses for its motion levels when it
// encodes on hardware: an instance for one picture size, made with the
// engine's aligned allocator and a log adapter onto the video trace.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_PREA_H
#define DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_PREA_H

#include <stdint.h>

namespace vme_engine {

// Null when the instance cannot be made (odd or too small sizes included).
void *EncoderPreACreate(int32_t traceId, uint32_t width, uint32_t height, uint32_t &result);
void EncoderPreADelete(void *handle);
// Analyses one I420 picture of the creation size; 0 and the two measures.
uint32_t EncoderPreAAnalyse(void *handle, uint8_t *i420, uint32_t width, uint32_t height, double &first,
                            double &second);

// Whether the device encodes H.264 on hardware (the hardware encoder probe;
// tests replace it). Process-wide.
bool EncoderHasHardH264();
void SetEncoderHardH264ProbeForTest(int (*probe)());

}  // namespace vme_engine

#endif
