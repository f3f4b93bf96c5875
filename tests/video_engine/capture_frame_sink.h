// Test helper: a frame sink that keeps a copy of every raw frame a provider
// delivers (bytes, size, buffer address), counts the other frame kinds,
// answers a preferred size, can block inside a delivery until released, and
// waits (bounded) for a number of frames.
#ifndef DODADA_TESTS_VIDEO_ENGINE_CAPTURE_FRAME_SINK_H
#define DODADA_TESTS_VIDEO_ENGINE_CAPTURE_FRAME_SINK_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "video_engine/common/vie_frame_callback.h"

namespace vme_test {

// Deliveries and test calls meet here on one mutex and one condition variable. A raw frame is
// copied and announced under the lock, so a test waiting for a total wakes and can then read a
// snapshot. To hold a provider inside a delivery, call Block() before the frame arrives, poll
// Inside(), then call Unblock(); the held frame is already stored and counted by then.
struct SunkFrame {
    uint32_t width;
    uint32_t height;
    // Kept to compare addresses between frames; read the pixels from bytes, since this memory is
    // not owned here.
    const uint8_t *buffer;
    std::vector<uint8_t> bytes;
};

class CaptureFrameSink : public vme_engine::ViEFrameCallback {
public:
    void DeliverFrame(int, vme_engine::VideoFrame &frame, vme_engine::VideoFrame &, int, const uint32_t *,
                      int *) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            frames_.push_back({frame.Width(), frame.Height(), frame.Buffer(),
                               std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
            changed_.notify_all();
        }
        if (block_.load()) {
            inside_.store(true);
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting releases mutex_, so Frames() and WaitFrames() still work while a delivery is
            // held. Other deliveries also notify changed_, hence the predicate.
            changed_.wait(lock, [&] { return !block_.load(); });
            inside_.store(false);
        }
    }
    void DeliverTextureFrame(int, vme_engine::ViETextureFrame *, int, const uint32_t *, int *) override
    {
        textures_.fetch_add(1);
        // Taking the lock after the count goes up means a waiter has either seen the new count or
        // is already asleep and gets the notification.
        std::lock_guard<std::mutex> guard(mutex_);
        changed_.notify_all();
    }
    void DeliverPixelBufferFrame(int, vme_engine::ViEPixelBufferFrame *, int, const uint32_t *, int *) override
    {
        pixelBuffers_.fetch_add(1);
    }
    void DeliverCodedFrame(int, vme_engine::ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override
    {
        param = 0;
        return 0;
    }
    int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override
    {
        // Width alone decides: 0 reports no preference and leaves the outputs untouched.
        if (preferWidth == 0) {
            return -1;
        }
        width = preferWidth;
        height = preferHeight;
        frameRate = preferFrameRate;
        return 0;
    }
    void OnProviderDeleted(int) override {}

    // Counts from construction, not from the call: with 3 frames stored, WaitFrames(5) waits for
    // two more. Returns false on timeout.
    bool WaitFrames(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
    }
    bool WaitTextures(int count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return textures_.load() >= count; });
    }
    std::vector<SunkFrame> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }
    int Textures() const { return textures_.load(); }
    void Block() { block_.store(true); }
    void Unblock()
    {
        // Without the lock, the notification could fall between the predicate check and the sleep
        // in DeliverFrame, leaving that delivery stuck.
        std::lock_guard<std::mutex> guard(mutex_);
        block_.store(false);
        changed_.notify_all();
    }
    bool Inside() const { return inside_.load(); }

    int preferWidth = 0;
    int preferHeight = 0;
    int preferFrameRate = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SunkFrame> frames_;
    std::atomic<int> textures_{0};
    std::atomic<int> pixelBuffers_{0};
    std::atomic<bool> block_{false};
    std::atomic<bool> inside_{false};
};

}  // namespace vme_test

#endif
