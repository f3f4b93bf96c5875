// The face-beauty wrapper.
#include "video_engine/process/face_beauty_wrapper.h"

#include <new>

#include "video_engine/process/metal/metal_face_beauty.h"

namespace vme_engine {

// The caller owns the result and deletes it. Deleting the half-built wrapper is fine, because its
// filter pointer is still null.
MetalFaceBeautyWrapper *MetalFaceBeautyWrapper::Create()
{
    auto *wrapper = new (std::nothrow) MetalFaceBeautyWrapper();
    if (wrapper == nullptr) {
        return nullptr;
    }
    wrapper->faceBeauty_ = new (std::nothrow) MetalFaceBeauty();
    if (wrapper->faceBeauty_ == nullptr) {
        delete wrapper;
        return nullptr;
    }
    return wrapper;
}

MetalFaceBeautyWrapper::~MetalFaceBeautyWrapper()
{
    delete faceBeauty_;
    faceBeauty_ = nullptr;
}

// This and the calls below use the filter without a null check. They can, since the constructor is
// private and Create hands out a wrapper only once its filter exists.
int32_t MetalFaceBeautyWrapper::InitFaceBeauty()
{
    return faceBeauty_->InitFaceBeauty();
}

void MetalFaceBeautyWrapper::Process(PixelBufferFrame &frame)
{
    faceBeauty_->Process(frame);
}

void MetalFaceBeautyWrapper::SetBeautyLevel1(float level)
{
    faceBeauty_->SetBeautyLevel1(level);
}

void MetalFaceBeautyWrapper::SetBeautyLevel2(float level)
{
    faceBeauty_->SetBeautyLevel2(level);
}

void MetalFaceBeautyWrapper::SetBeautyLevel3(float level)
{
    faceBeauty_->SetBeautyLevel3(level);
}

}  // namespace vme_engine
