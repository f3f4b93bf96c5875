// Test double of an encoder's processing module: passes each raw frame
// through (or answers a scripted result, 1 being a dropped frame), records
// the target size each frame carried in, the targets, mirror, resample and
// codec-type settings it is given, and can move a test clock on while it
// "pre-processes".
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_ENCODER_PROCESSING_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_ENCODER_PROCESSING_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "video_engine/process/video_processing_module.h"

namespace vme_test {

// A test clock for the channel code, in microseconds.
struct EncoderTestClock {
    // Starts at 1,000 seconds, is shared by the whole process and is not reset here, so tests
    // should compare differences rather than absolute times.
    static inline std::atomic<int64_t> nowUs{1'000'000'000};
    static int64_t Now() { return nowUs.load(); }
};

// Modules made by Create enter a static list, through which a test reaches the instance the engine
// built. Two locks are in play: the static mutex guards that list, and lock_ guards the records of
// one module.
class FakeEncoderProcessing : public vme_engine::VideoProcessingModule {
public:
    struct Target {
        uint32_t width;
        uint32_t height;
        uint32_t frameRate;
    };
    static inline std::mutex mutex;
    static inline std::vector<FakeEncoderProcessing *> modules;
    static vme_engine::VideoProcessingModule *Create(int32_t id)
    {
        auto *module = new FakeEncoderProcessing(id);
        std::lock_guard<std::mutex> guard(mutex);
        modules.push_back(module);
        return module;
    }
    // Gives the earliest module still alive with this id, or null. The pointer is borrowed: it
    // dangles once the module's owner deletes it.
    static FakeEncoderProcessing *Find(int32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (FakeEncoderProcessing *module : modules) {
            if (module->id_ == id) {
                return module;
            }
        }
        return nullptr;
    }

    explicit FakeEncoderProcessing(int32_t id) : id_(id) {}
    ~FakeEncoderProcessing() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Does nothing for a module constructed directly, since only Create adds to the list.
        std::erase(modules, this);
    }
    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t Id() const override { return id_; }
    void Reset() override {}
    void GetDenoiseStats(uint32_t &first, uint32_t &second) override { first = second = 0; }
    int32_t SetProcessParams(const vme_engine::VPMProcessParams &) override { return 0; }
    int32_t ColorEnhancement(vme_engine::VideoFrame &) override { return 0; }
    int32_t Deflickering(vme_engine::VideoFrame &, vme_engine::FrameStats &) override { return 0; }
    int32_t Denoising(vme_engine::VideoFrame &) override { return 0; }
    int32_t FaceBeauty(vme_engine::PixelBufferFrame &, int32_t) override { return 0; }
    int32_t BackgroundProcess(vme_engine::VideoFrame &) override { return 0; }
    int32_t Reserved() override { return 0; }
    void EnableTemporalDecimation(int32_t) override {}
    int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        targets.push_back({width, height, frameRate});
        // The target is stored before the comparison, so the size is the number of this call: with
        // failTargetAt 2, the second call fails. The failing target stays in the list, and 0
        // matches no call because the size is at least 1 here.
        return targets.size() == failTargetAt ? -1 : 0;
    }
    void SetEnable16BitCrop(int32_t enable) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        crop16 = enable;
    }
    void SetTargetCodecType(int32_t codecType) override { lastCodecType = codecType; }
    int32_t SetMaxFrameRate(uint32_t) override { return 0; }
    uint32_t GetDecimatedFrameRate() override { return 0; }
    uint32_t GetIncomingFrameRate() override { return incomingRate.load(); }
    std::atomic<uint32_t> incomingRate{0};  // what GetIncomingFrameRate answers
    uint32_t GetTargetFrameRate() override { return 0; }
    void SetImageScaleType(int32_t mode) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        scaleType = mode;
    }
    // Hands back the input frame itself, not a copy, and does so whatever the scripted result is,
    // so a caller has to look at the result to notice a drop.
    int32_t PreprocessFrame(vme_engine::VideoFrame *inFrame, vme_engine::VideoFrame **outFrame,
                            int32_t resizeMode) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        lastResizeMode = resizeMode;
        frameTargets.push_back({inFrame->targetWidth, inFrame->targetHeight, inFrame->TimeStamp()});
        // Makes the frame appear to cost time: with takesUs at 5000, a caller reading the test
        // clock before and after this call sees at least 5 ms pass without any real waiting.
        EncoderTestClock::nowUs.fetch_add(takesUs);
        *outFrame = inFrame;
        return NextResult();
    }
    int32_t PreprocessPixelBufferFrame(vme_engine::PixelBufferFrame *inFrame, vme_engine::PixelBufferFrame *) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the address is kept. It serves to check which frame arrived; reading through it
        // needs the frame to be still alive.
        pixelFramesIn.push_back(inFrame);
        return NextResult();
    }
    vme_engine::ContentMetrics *GetContentMetrics() override { return nullptr; }
    // A texture frame comes out at the last target size.
    int32_t PreprocessTextureFrame(const vme_engine::VideoTextureFrame *inFrame,
                                   vme_engine::VideoTextureFrame *outFrame) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        texturesIn.push_back(*inFrame);
        const int32_t result = NextResult();
        // On a drop, a failure or when no target was set yet, the caller's output frame keeps its
        // old content. Otherwise it is a copy of the input with only the size replaced: a 1280x720
        // texture after a 640x360 target comes out as 640x360.
        if (result == 0 && !targets.empty()) {
            *outFrame = *inFrame;
            outFrame->width = targets.back().width;
            outFrame->height = targets.back().height;
        }
        return result;
    }
    void SetUpResampleCallback(vme_engine::ViEUpResample *) override {}
    int32_t RegisterControlVideoSourceCB(vme_engine::ControlVideoSourceCallback *) override { return 0; }
    void EnableMirrorLeftRight(int32_t enable) override { mirror = enable; }
    void SetResampleFlag(int32_t flag) override { resample = flag; }

    std::vector<vme_engine::VideoTextureFrame> texturesIn;
    std::vector<const vme_engine::PixelBufferFrame *> pixelFramesIn;
    // frameTargets: target width, height and RTP timestamp of each frame in.
    std::vector<Target> frameTargets;
    std::vector<Target> targets;
    size_t failTargetAt = 0;  // 1-based SetTargetResolution call that fails
    // One queue for raw, pixel-buffer and texture frames together, used up in call order. With {0,
    // 1}, the first frame passes, the second reports a drop and later ones pass again.
    std::vector<int32_t> results;
    int64_t takesUs = 0;
    // The -1 here and in the settings below means not set yet, so a test can tell an untouched
    // setting from one set to 0.
    int32_t mirror = -1;
    int32_t resample = -1;
    int32_t lastCodecType = -1;
    int32_t scaleType = -1;
    int32_t crop16 = -1;
    int32_t lastResizeMode = -1;

    // Runs f under lock_, for reading or scripting the public fields while the engine is working.
    // The plain auto return type yields a value, not a reference into the guarded data. f must not
    // call a method that takes lock_ again, or it deadlocks.
    template <typename F>
    auto With(F &&f)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return f();
    }

private:
    // The next scripted result (0 when none is left), under lock_.
    int32_t NextResult()
    {
        int32_t result = 0;
        if (!results.empty()) {
            result = results.front();
            results.erase(results.begin());
        }
        return result;
    }

    const int32_t id_;
    std::mutex lock_;
};

}  // namespace vme_test

#endif
