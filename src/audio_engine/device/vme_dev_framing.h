/* Cuts what a device delivers into the engine's 10 ms frames and serves
 * device-sized render requests from 10 ms frames: the carry buffers of the
 * capture and render callbacks. Neither allocates after Init. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_FRAMING_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_FRAMING_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

/* Hands one frame to the engine (push) or fills one from it (pull): 0 on
 * success. */
typedef uint32_t (*VME_DevFrameFn)(void *user, VME_AUDIO_FRAME_STRU *frame);

class CDevFraming {
public:
    CDevFraming() = default;
    ~CDevFraming();
    CDevFraming(const CDevFraming &) = delete;
    CDevFraming &operator=(const CDevFraming &) = delete;

    /* frameSamples samples per frame (all channels); false when the
     * buffer cannot be allocated. */
    bool Init(uint32_t frameSamples, int32_t rate, int32_t channels);
    /* Carry emptied, position back to 0. */
    void Reset();
    uint32_t Carried() const { return carried_; }
    uint32_t Position() const { return position_; }

    /* Capture: appends samples; every completed frame is pushed, the
     * remainder carried. A failed push drops the rest of the samples. */
    void Capture(const int16_t *samples, uint32_t count, VME_DevFrameFn push, void *user);
    /* Render: fills count samples, pulling frames as needed and keeping
     * the rest of the last one; -1 when a pull fails. */
    int32_t Render(int16_t *out, uint32_t count, VME_DevFrameFn pull, void *user);

private:
    uint32_t Exchange(int16_t *data, VME_DevFrameFn fn, void *user);

    int16_t *carry_ = nullptr;
    uint32_t frame_ = 0;
    uint32_t carried_ = 0;
    uint32_t position_ = 0;
    int32_t rate_ = 0;
    int32_t channels_ = 1;
};

#endif
