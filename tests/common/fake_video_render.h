// Test double of a render module: one per window; its incoming streams keep
// a copy of every frame they get and expose the frame-to-render busy flag
// (set by the test) and the removal flag (set by the engine). Render-lost
// notices are raised by the test through LoseRender.
#ifndef DODADA_TESTS_COMMON_FAKE_VIDEO_RENDER_H
#define DODADA_TESTS_COMMON_FAKE_VIDEO_RENDER_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "video_engine/render/video_render.h"

namespace vme_test {

// Stands in for a render module so that a test can see what the engine asks of it. The engine
// feeds frames to the stream object AddIncomingRenderStream returns, and the test reaches that
// same object through Stream. A deleted or replaced stream moves from the live map into removed,
// so raw stream pointers stay valid until the fake itself is destroyed. Display, start and hook
// calls are logged in vectors, and nothing is drawn. The failure switch and the live count are
// process-wide, so they carry over from one test to the next.
struct RenderedFrame {
    uint32_t streamId;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> bytes;
};

class FakeRenderStream : public vme_engine::VideoRenderCallback {
public:
    // Copies Length() bytes out of the frame, so the record outlives the engine's buffer. The byte
    // count comes from the frame, not from width and height.
    int32_t RenderFrame(uint32_t streamId, vme_engine::VideoFrame &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back({streamId, frame.Width(), frame.Height(),
                          std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
        return 0;
    }
    int32_t RenderPixelBufferFrame(uint32_t, vme_engine::ViEPixelBufferFrame *) override
    {
        ++pixelBufferFrames;
        return 0;
    }
    int32_t RenderTextureFrame(uint32_t, vme_engine::ViETextureFrame *) override
    {
        ++textureFrames;
        return 0;
    }
    bool FrameToRenderBusy() override
    {
        // Counted before the answer is read, so a query answered "busy" counts too, and a test can
        // wait for this number to grow to know the engine has asked.
        ++busyQueries;
        return busy.load();
    }
    void SetRemoving(int32_t value) override { removing.store(value); }

    // Guards frames only; the counters and flags below are atomics. It is public because a test
    // reading frames while the engine still renders must hold it.
    std::mutex mutex;
    std::vector<RenderedFrame> frames;
    std::atomic<int> pixelBufferFrames{0};
    std::atomic<int> textureFrames{0};
    std::atomic<bool> busy{false};
    std::atomic<int32_t> removing{0};
    std::atomic<int> busyQueries{0};
};

class FakeVideoRender : public vme_engine::VideoRender {
public:
    explicit FakeVideoRender(void *window) : window_(window) { Live().fetch_add(1); }
    ~FakeVideoRender() override { Live().fetch_sub(1); }

    // Factory for SetVideoRenderFactory; FailNext makes the next one fail.
    static vme_engine::VideoRender *Create(int32_t, void *window, int32_t)
    {
        // The exchange reads and clears the switch in one step, so one setting fails one creation:
        // with true stored, the first call returns null and leaves false, and the next call builds
        // a module.
        if (FailNext().exchange(false)) {
            return nullptr;
        }
        // The caller owns the result; Live goes down again only when it is deleted.
        return new FakeVideoRender(window);
    }
    static std::atomic<bool> &FailNext()
    {
        // A function-local static gives one shared switch however many sources include this
        // header, with no separate definition needed.
        static std::atomic<bool> fail{false};
        return fail;
    }
    // Number of fakes now alive in the process. A test can compare it before and after to see that
    // modules are destroyed.
    static std::atomic<int> &Live()
    {
        static std::atomic<int> live{0};
        return live;
    }

    // Null for an id that was never added or is already deleted; streams in removed are not
    // searched. Using find keeps a mere query from inserting an empty slot.
    FakeRenderStream *Stream(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = streams_.find(id);
        return found != streams_.end() ? found->second.get() : nullptr;
    }
    // Runs the callback on the test's own thread and without holding mutex_, so the callback may
    // call back into the stream methods. Does nothing while no callback is registered.
    void LoseRender()
    {
        if (lost_ != nullptr) {
            lost_->NotifyRenderLost();
        }
    }
    // Streams removed so far (their objects stay for inspection).
    std::vector<std::unique_ptr<FakeRenderStream>> removed;
    int32_t lastLayer = -1;
    // What the module was handed, in call order.
    struct Displayed {
        // True for an entry from DisplayImage, false for one from DisplayYuvImage.
        bool argb;
        uint32_t streamId;
        // The caller's pointer, not a copy of the picture: good for comparing addresses, but
        // readable only while the caller's buffer lives.
        const uint8_t *picture;
        uint32_t width;
        uint32_t height;
    };
    std::vector<Displayed> displayed;
    // Returned by both display methods. The call is logged whatever this value is, so a refused
    // picture still shows in displayed.
    int32_t displayResult = 0;
    std::vector<uint32_t> started;
    std::vector<vme_engine::DataHook *> hooksRegistered;
    std::vector<vme_engine::DataHook *> hooksDeregistered;
    std::vector<std::pair<uint32_t, vme_engine::RenderRdrCallback *>> rdrRegistered;
    std::vector<std::pair<uint32_t, vme_engine::RenderRdrCallback *>> rdrDeregistered;

    void *Window() override { return window_; }
    vme_engine::VideoRenderCallback *AddIncomingRenderStream(uint32_t id, uint32_t, float, float, float, float) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The index operator makes an empty slot for a new id, so a filled one means the id is
        // being added again.
        auto &stream = streams_[id];
        if (stream) {
            // Keeps the replaced stream alive for whoever still holds its pointer. Adding id 7
            // twice leaves the first stream in removed[0] and the second in the map, with a stream
            // count of 1.
            removed.push_back(std::move(stream));
        }
        stream = std::make_unique<FakeRenderStream>();
        return stream.get();
    }
    int32_t DeleteIncomingRenderStream(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = streams_.find(id);
        if (found == streams_.end()) {
            return -1;
        }
        // Must come before the erase, which would otherwise destroy the stream and leave the
        // iterator invalid.
        removed.push_back(std::move(found->second));
        streams_.erase(found);
        return 0;
    }
    int32_t GetIncomingFrameRate(uint32_t *rate) override
    {
        *rate = 25;
        return 0;
    }
    int32_t GetIncomingRenderTime(uint64_t *time) override
    {
        *time = 0;
        return 0;
    }
    uint32_t GetNumIncomingRenderStreams() const override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<uint32_t>(streams_.size());
    }
    int32_t GetLastRenderedFrame(uint32_t, vme_engine::VideoFrame &) override { return 0; }
    int32_t StartRender(uint32_t id) override
    {
        started.push_back(id);
        return 0;
    }
    int32_t SetRenderMode(int32_t) override { return 0; }
    int32_t SetRenderSurface(void *, int32_t) override { return 0; }
    int32_t StopRender(uint32_t) override { return 0; }
    int32_t SetStartImage(uint32_t, const vme_engine::VideoFrame &) override { return 0; }
    int32_t DisplayImage(uint32_t id, const uint8_t *argb, uint32_t width, uint32_t height) override
    {
        displayed.push_back({true, id, argb, width, height});
        return displayResult;
    }
    int32_t DisplayYuvImage(uint32_t id, const uint8_t *i420, uint32_t width, uint32_t height) override
    {
        displayed.push_back({false, id, i420, width, height});
        return displayResult;
    }
    int32_t SetTimeoutImage(uint32_t, const vme_engine::VideoFrame &, uint32_t) override { return 0; }
    int32_t MirrorRenderStream(int32_t, bool, bool, bool) override { return 0; }
    int32_t GetRenderData(uint32_t, uint32_t *, uint32_t *, uint32_t *, uint32_t *, uint32_t *, uint32_t *) override
    {
        return 0;
    }
    int32_t SetRotation(uint32_t, int32_t) override { return 0; }
    // There is one slot: a later registration replaces the earlier one, and deregistering empties
    // it.
    int32_t RegisterRenderLost(vme_engine::RenderLost *callback) override
    {
        lost_ = callback;
        return 0;
    }
    int32_t DeregisterRenderLost() override
    {
        lost_ = nullptr;
        return 0;
    }
    void SetRenderer(vme_engine::ViEFrameCallback *renderer) override { renderer_ = renderer; }
    vme_engine::ViEFrameCallback *Renderer() override { return renderer_; }
    int32_t RegisterRenderHook(vme_engine::DataHook *hook, int32_t) override
    {
        hooksRegistered.push_back(hook);
        return 0;
    }
    int32_t DeregisterRenderHook(vme_engine::DataHook *hook) override
    {
        hooksDeregistered.push_back(hook);
        return 0;
    }
    int32_t SetRenderOutPreRecord(vme_engine::DataHook *) override { return 0; }
    int32_t GetCurFrameTS(uint32_t, uint32_t *) override { return 0; }
    int32_t SetDisplayMode(int32_t, int32_t) override { return 0; }
    int32_t SetNeedRemainFrame(int32_t, int32_t) override { return 0; }
    int32_t SetDevOrientation(int32_t, int32_t) override { return 0; }
    int32_t SetRegion(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetRegion(int32_t *, int32_t *, int32_t *) override { return 0; }
    int32_t SetRenderScaleRate(int32_t, float, float, float) override { return 0; }
    int32_t SetLayer(int32_t layer) override
    {
        lastLayer = layer;
        return 0;
    }
    int32_t RegisterRenderRdrCB(uint32_t id, vme_engine::RenderRdrCallback *callback) override
    {
        rdrRegistered.emplace_back(id, callback);
        return 0;
    }
    int32_t DeRegisterRenderRdrCB(uint32_t id, vme_engine::RenderRdrCallback *callback) override
    {
        rdrDeregistered.emplace_back(id, callback);
        return 0;
    }
    void GetRenderChrStatics(uint32_t, vme_engine::RenderChrStatistics *) override {}

private:
    void *window_;
    // Guards streams_, and removed while streams are added or deleted. Mutable so that the const
    // stream count can lock it.
    mutable std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<FakeRenderStream>> streams_;
    vme_engine::RenderLost *lost_ = nullptr;
    vme_engine::ViEFrameCallback *renderer_ = nullptr;
};

}  // namespace vme_test

#endif
