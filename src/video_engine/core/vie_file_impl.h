// The engine's file interface: still pictures in and out of the video path.
// Snapshots of a window's last rendered frame or of a capturer's next frame
// (raw I420 or JPEG), the image a capturer sends instead of camera frames,
// a renderer's time-out image, and JPEG decoding into I420.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_FILE_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_FILE_IMPL_H

#include <stdint.h>

#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

class VideoFrame;

constexpr int32_t kViEFileInvalidArgument = 12400;
constexpr int32_t kViEFileInvalidFile = 12401;
constexpr int32_t kViEFileSetCaptureImageError = 12402;
constexpr int32_t kViEFileSetRenderTimeoutError = 12403;
constexpr int32_t kViEFileInvalidCapture = 12404;
constexpr int32_t kViEFileSetStartImageError = 12405;

// A JPEG picture (data, size) decoded into frame. 0, or -1.
int32_t ConvertJPEGToVideoFrame(int32_t traceId, const ViEPicture &picture, VideoFrame &frame);
// An I420 picture copied into frame: width and height multiples of 8, data
// set and size covering width x height x 3 / 2 bytes. 0, or -1.
int32_t ConvertPictureToVideoFrame(int32_t traceId, const ViEPicture &picture, VideoFrame &frame);

class ViEFileImpl : public virtual ViESharedData, public ViEFile, public ViERefCount {
public:
    ViEFileImpl();
    ~ViEFileImpl() override;
    int32_t Release() override;
    // i420.size is the capacity of the caller's buffer on input.
    int32_t DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420) override;
    int32_t DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height) override;
    int32_t DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height) override;
    // picture.type chooses I420 or JPEG; on success picture.data is a malloc
    // block of picture.size bytes (a JPEG longer than the I420 picture gets
    // a block of its own length).
    int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture) override;
    int32_t GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture) override;
    int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture) override;
    // timeoutMs is clamped to 33..10000.
    int32_t SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs) override;

private:
    int32_t GetNextCapturedFrame(int32_t captureId, VideoFrame &frame);
    // The frame's I420 bytes (or their JPEG) into a new malloc block of
    // picture; -1 on failure (traced).
    int32_t FillPicture(const VideoFrame &frame, uint32_t type, ViEPicture &picture);
    // Draws through the window's renderer (read scope); no renderer: -1
    // without a last error; a refusal: 12405.
    template <typename Draw>
    int32_t Display(void *window, Draw draw);
};

}  // namespace vme_engine

#endif
