// A short-lived frame sink that takes the next raw frame a capturer
// delivers and hands it to a waiting API thread.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURE_SNAPSHOT_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURE_SNAPSHOT_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "video_engine/common/video_frame.h"
#include "video_engine/common/vie_frame_callback.h"

namespace vme_engine {

// How long a capture snapshot waits for a frame.
constexpr uint32_t kCaptureSnapshotWaitMs = 5000;
// Test seam: the wait of the snapshots taken afterwards (0 restores the
// constant).
void SetCaptureSnapshotWaitForTest(uint32_t waitMs);
uint32_t CaptureSnapshotWaitMs();

class ViECaptureSnapshot : public ViEFrameCallback {
public:
    ViECaptureSnapshot() = default;
    ~ViECaptureSnapshot() override;

    // Waits up to waitMs for the next delivered frame and moves it into
    // frame; false on time-out.
    bool WaitForFrame(VideoFrame &frame, uint32_t waitMs);

    void DeliverFrame(int id, VideoFrame &frame, VideoFrame &spareFrame, int numCSRCs, const uint32_t *csrcs,
                      int *motionLevel) override;
    void DeliverTextureFrame(int, ViETextureFrame *, int, const uint32_t *, int *) override {}
    void DeliverPixelBufferFrame(int, ViEPixelBufferFrame *, int, const uint32_t *, int *) override {}
    void DeliverCodedFrame(int, ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override
    {
        param = 0;
        return 0;
    }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int) override {}

private:
    std::mutex lock_;
    std::condition_variable filled_;
    std::unique_ptr<VideoFrame> pending_;
    bool arrived_ = false;
};

}  // namespace vme_engine

#endif
