// Fixture pieces of the video channel tests: the fakes installed for the
// channel code, a process thread, a recording frame sink, and channels made
// with their network adaptation contexts handed over before Init.
#ifndef DODADA_TESTS_VIDEO_ENGINE_CHANNEL_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_CHANNEL_FIXTURE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "common/fake_video_coding.h"
#include "common/fake_video_netate.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/vie_id.h"

namespace vme_test {

// A recording sink of decoded frames; it can hold the delivery thread.
class RecordingSink : public vme_engine::ViEFrameCallback {
public:
    struct Frame {
        uint32_t width;
        uint32_t height;
        Bytes data;
    };
    void DeliverFrame(int, vme_engine::VideoFrame &frame, vme_engine::VideoFrame &, int, const uint32_t *,
                      int *) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set and announced before the wait, so that WaitInside can see a delivery that hold_ is
        // about to stop.
        inside_ = true;
        changed_.notify_all();
        // Waiting gives mutex_ up, so Hold, WaitInside and Frames can run while the delivery
        // thread is stopped here. The wait has no time limit: a test that called Hold(true) must
        // call Hold(false) before it joins or destroys whatever runs the delivery.
        changed_.wait(lock, [&] { return !hold_; });
        frames_.push_back({frame.Width(), frame.Height(), Bytes(frame.Buffer(), frame.Buffer() + frame.Length())});
        inside_ = false;
        changed_.notify_all();
    }
    void DeliverTextureFrame(int, vme_engine::ViETextureFrame *frame, int, const uint32_t *, int *) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        textures_.push_back(frame->record);
        changed_.notify_all();
    }
    // Pixel-buffer pictures are recorded by their buffer, size and capture
    // time.
    struct PixelPicture {
        // Just the address is recorded, which takes no reference on the buffer, so compare it
        // rather than read through it.
        const vme_engine::CpuPixelBuffer *pixelBuffer;
        uint32_t width;
        uint32_t height;
        int64_t captureTime;
    };
    void DeliverPixelBufferFrame(int, vme_engine::ViEPixelBufferFrame *frame, int, const uint32_t *, int *) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pixels_.push_back({frame->frame->pixelBuffer, frame->frame->width, frame->frame->height,
                           frame->frame->captureTime});
    }
    void DeliverCodedFrame(int, vme_engine::ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &) override { return -1; }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int) override { deleted_.store(true); }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        hold_ = hold;
        changed_.notify_all();
    }
    // Meant to follow Hold(true). Without a hold, DeliverFrame sets and clears inside_ in one
    // stretch under mutex_, and a waiter would not see it. False means that the time ran out.
    bool WaitInside(int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return inside_; });
    }
    // Counts the frames since the sink was made, as nothing empties frames_. After two frames,
    // waiting for one more means asking for 3.
    bool WaitFrames(size_t count, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return frames_.size() >= count; });
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }
    std::vector<vme_engine::VideoCaptureTextureRecord> Textures()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return textures_;
    }
    bool WaitTextures(size_t count, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return textures_.size() >= count; });
    }
    std::vector<PixelPicture> Pixels()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return pixels_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
    std::vector<vme_engine::VideoCaptureTextureRecord> textures_;
    std::vector<PixelPicture> pixels_;
    bool hold_ = false;
    bool inside_ = false;
    std::atomic<bool> deleted_{false};
};

// An I420 picture whose bytes depend on its index.
inline Bytes TestPicture(uint32_t width, uint32_t height, uint32_t index)
{
    // Three halves of a byte per pixel: 4 by 2 gives 12 bytes, 8 of luma and 2 for each chroma
    // plane. The cast comes first so that the product is formed in size_t.
    Bytes picture(static_cast<size_t>(width) * height * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) {
        // i * 7 alone repeats every 256 bytes, and i >> 9 shifts the pattern every 512. With index
        // 1, byte 0 is 31 and byte 512 is 3584 + 31 + 1, which is 32 after the cast. Neighbouring
        // indices differ in every byte.
        picture[i] = static_cast<uint8_t>(i * 7 + index * 31 + (i >> 9));
    }
    return picture;
}

// The fakes installed for the channel code, and a process thread.
class ChannelEnvironment {
public:
    ChannelEnvironment()
    {
        // The adapter set here is a member of this object, so keep one environment at a time: the
        // destructor of one would take the fakes away from another.
        vme_engine::SetNetATEAdapter(&netate);
        FakeCodingRegistry::netate = &netate;
        vme_engine::SetChannelCodingFactory(FakeCodingRegistry::Create);
        processThread = vme_engine::CreateProcessThread();
    }
    ~ChannelEnvironment()
    {
        // The thread goes first, while the fakes are still installed. Destroy the channels before
        // the environment, as they were built on this thread and on lock.
        vme_engine::DestroyProcessThread(processThread);
        vme_engine::SetChannelCodingFactory(nullptr);
        FakeCodingRegistry::netate = nullptr;
        vme_engine::SetNetATEAdapter(nullptr);
    }
    // A channel with its context handed over and Init run (null on failure).
    std::unique_ptr<vme_engine::ViEChannel> MakeChannel(int32_t id, int32_t channelType, FakeNetATEContext *context,
                                                        int32_t dataType = 0)
    {
        auto channel = std::make_unique<vme_engine::ViEChannel>(id, 1, 1, *processThread, channelType, dataType);
        if (context != nullptr) {
            if (channelType == 0) {
                channel->SetSendNetATE(context, lock.get());
            } else {
                channel->SetRecvNetATE(context, lock.get());
            }
        }
        // On failure the channel is destroyed on return, so a test gets either null or a channel
        // that has been initialised.
        if (channel->Init() != 0) {
            return nullptr;
        }
        return channel;
    }
    FakeCodingModule *Module(int32_t id) { return FakeCodingRegistry::Find(vme_engine::ViEId(1, id)); }

    FakeNetATE netate;
    std::unique_ptr<vme_engine::CriticalSectionWrapper> lock{
        vme_engine::CriticalSectionWrapper::CreateCriticalSection()};
    vme_engine::ProcessThread *processThread = nullptr;
};

}  // namespace vme_test

#endif
