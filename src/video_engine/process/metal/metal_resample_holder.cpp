// The preprocessor's GPU resampler holder.
#include "video_engine/process/metal/metal_resample_holder.h"

#include <new>

#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/process/metal/metal_nv12_resample.h"

namespace vme_engine {

// Keeps one GPU resampler between frames and replaces it only when the output size changes by more
// than an exchange of width and height. ProcessPixelBuffer discards a resampler that no longer
// fits, makes one if none is held, then draws with it. The mirror flag is stored apart from the
// resampler, so it outlives each replacement.
void MetalResampleHolder::DestroyRef()
{
    delete resample_;
    resample_ = nullptr;
}

void MetalResampleHolder::SetMirror(int32_t enable)
{
    mirror_ = enable != 0 ? 1U : 0U;
    if (resample_ != nullptr) {
        resample_->SetFlipFlag(mirror_);
    }
}

int32_t MetalResampleHolder::ProcessPixelBuffer(PixelBufferFrame &in, PixelBufferFrame &out)
{
    const double w = out.width;
    const double h = out.height;
    if (w == 0 || h == 0) {
        return -1;
    }
    if (resample_ != nullptr) {
        const double ow = resample_->GetOutputWidth();
        const double oh = resample_->GetOutputHeight();
        if (!((ow == w && oh == h) || (ow == h && oh == w))) {
            DestroyRef();
        }
    }
    if (resample_ == nullptr) {
        if (in.imageType != kPixelBufferNV12) {
            return -1;
        }
        // The resampler is made in the frame's unrotated orientation: at rotation 90, an output of
        // 720 x 1280 makes a 1280 x 720 one.
        const bool upright = in.rotation == 0 || in.rotation == 180;
        auto *resample = new (std::nothrow) MetalNV12Resample(0, upright ? w : h, upright ? h : w);
        if (resample == nullptr) {
            return -1;
        }
        // A new resampler mirrors as the preprocessor does.
        resample->SetFlipFlag(mirror_);
        resample_ = resample;
    }
    auto *nv12 = dynamic_cast<MetalNV12Resample *>(resample_);
    return nv12 != nullptr ? nv12->Resample(in, out) : resample_->Resample(in);
}

}  // namespace vme_engine
