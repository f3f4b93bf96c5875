// The engine sub-interfaces whose operations this build does not carry
// yet: file.
// Each is obtained and released like the others (its reference count takes
// part in VideoEngine::Delete), and every operation refuses: it traces the
// operation, records its interface's failure code and answers -1 (null or 0
// where the result is a pointer or a count).
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_PENDING_IMPLS_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_PENDING_IMPLS_H

#include <stdint.h>

#include "video_engine/core/vie_interfaces.h"
#include "video_engine/core/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

class ViEFileImpl : public virtual ViESharedData, public ViEFile, public ViERefCount {
public:
    ViEFileImpl();
    ~ViEFileImpl() override;
    int32_t Release() override;
    int32_t DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420) override;
    int32_t DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height) override;
    int32_t DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height) override;
    int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture) override;
    int32_t GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture) override;
    int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture) override;
    int32_t SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs) override;
};

}  // namespace vme_engine

#endif
