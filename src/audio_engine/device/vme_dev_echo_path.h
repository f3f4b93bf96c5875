/* A synthetic acoustic echo path for the WAV device: what the device
 * renders comes back into what it captures after a delay, shaped by a
 * short room response (seeded decaying noise whose first tap is the
 * level). Capture and render run in the device's one I/O thread, one
 * buffer each per pass, capture first; the path keeps the rendered samples
 * in a ring and adds their echo to the next captured buffers. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_ECHO_PATH_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_ECHO_PATH_H

#include <stdint.h>

#include <vector>

class CDevEchoPath {
public:
    /* delayMs 0 leaves the path off; level 0..1 is the response's gain. */
    CDevEchoPath(int32_t rate, int32_t delayMs, float level);

    bool On() const { return delay_ > 0; }
    /* Adds the echo of what was rendered delay earlier to count captured
     * samples, saturating. While nothing is rendered between two captures
     * the path carries nothing. */
    void AddEcho(int16_t *captured, uint32_t count);
    /* Keeps count rendered samples for the echo. */
    void Rendered(const int16_t *samples, uint32_t count);

    /* The room response (tests). */
    const std::vector<float> &Response() const { return response_; }

private:
    float At(uint64_t position) const;

    uint32_t delay_ = 0;
    std::vector<float> response_;
    std::vector<float> ring_;
    uint64_t rendered_ = 0;        // render samples kept so far
    uint64_t renderedAtCapture_ = 0;  // rendered_ at the previous capture
};

#endif
