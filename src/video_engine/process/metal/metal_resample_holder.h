// The frame preprocessor's holder of its GPU resampler: made for the first
// NV12 pixel-buffer frame and kept while the encoder's size stays (or only
// exchanges width and height).
#ifndef DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_RESAMPLE_HOLDER_H
#define DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_RESAMPLE_HOLDER_H

#include <stdint.h>

namespace vme_engine {

class MetalResample;
class PixelBufferFrame;

class MetalResampleHolder {
public:
    MetalResampleHolder() { ClearRef(); }
    ~MetalResampleHolder() { DestroyRef(); }
    MetalResampleHolder(const MetalResampleHolder &) = delete;
    MetalResampleHolder &operator=(const MetalResampleHolder &) = delete;

    void ClearRef() { resample_ = nullptr; }
    void DestroyRef();
    // Sets the held resampler's mirror; a resampler made later starts with
    // the last value given here.
    void SetMirror(int32_t enable);
    // Resamples in into out (out's width and height are the target). 0, or
    // -1 when nothing was drawn (no NV12 frame, no resampler).
    int32_t ProcessPixelBuffer(PixelBufferFrame &in, PixelBufferFrame &out);

    MetalResample *Held() const { return resample_; }

private:
    MetalResample *resample_ = nullptr;
    uint32_t mirror_ = 0;
};

}  // namespace vme_engine

#endif
