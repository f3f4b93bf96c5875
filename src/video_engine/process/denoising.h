// The denoiser of the processing module: present, but it leaves frames as
// they are and holds no memory; its two statistics stay 0.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_DENOISING_H
#define DODADA_VIDEO_ENGINE_PROCESS_DENOISING_H

#include <stdint.h>

#include "video_engine/common/video_frame.h"

namespace vme_engine {

class VPMDenoising {
public:
    VPMDenoising()
    {
        Reset();
    }
    virtual ~VPMDenoising() = default;

    void Init() {}
    void Reset()
    {
        _denoiseFrameCount = 0;
        _denoisedPixels = 0;
    }
    int32_t ProcessFrame(VideoFrame &frame)
    {
        (void)frame;
        return 0;
    }
    virtual void GetStats(uint32_t &first, uint32_t &second) const
    {
        first = _denoiseFrameCount;
        second = _denoisedPixels;
    }

private:
    uint32_t _denoiseFrameCount = 0;
    uint32_t _denoisedPixels = 0;
};

}  // namespace vme_engine

#endif
