// The coding module's send path at 640x360: frames through AddVideoFrame
// (drop checks, frame-type request, generic encoder, our software encoder
// wrapper, encoded-frame callback) to the send channel's SendData, against
// the software encoder wrapper called directly with the same frames in the
// same run. Both sides make their encoder, encode the frames one at a time
// (each waits for its encoded image) and release it; real time is compared
// (the wrapper encodes on its own thread). Goal: ratio <= 1.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/video_coding_module.h"
#include "video_engine/common/video_frame.h"

namespace {

constexpr int kFrames = 10;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// An I420 frame has a full-size luma plane and two quarter-size chroma planes, hence 3 / 2: 640 *
// 360 * 3 / 2 = 345600 bytes.
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3 / 2;

// Hands completion from whichever thread delivers the output to the thread that submits frames.
// The count only grows, so a caller waits for a running total, not for the next event.
class Counter {
public:
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    void WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so an image that arrived before this call is
        // not missed. After 60 seconds the wait ends whatever the count, and the caller is not
        // told which way it ended.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// End point of the module's side. It counts SendData calls, so the loop in Register relies on one
// call for each frame. The other callbacks return 0 and leave the drop argument untouched.
class CountingChannel : public vme_engine::VCMPacketizationCallback {
public:
    int32_t UpdateQmStatistics(uint32_t) override { return 0; }
    int32_t WhetherDropNextFrame(int32_t &) override { return 0; }
    int32_t DropFramebyBitRateDataConf(int64_t, int64_t) override { return 0; }
    int32_t SendData(vme_engine::FrameType, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *, uint16_t,
                     uint8_t, uint8_t, uint32_t, uint32_t, const void *, int32_t *, uint32_t, uint32_t,
                     uint32_t) override
    {
        counter.Add();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }
    Counter counter;
};

// Counterpart of CountingChannel for the direct side, counting one per Encoded call, so both sides
// pay the same lock and notify cost.
class CountingImages : public vme_engine::EncodedImageCallback {
public:
    int32_t Encoded(vme_engine::EncodedImage &, const void *, const void *) override
    {
        counter.Add();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }
    Counter counter;
};

// Both sides take their settings from here, so a change keeps the comparison like for like. Fields
// not set below stay zero from the value initialisation.
vme_engine::VideoCodec Settings()
{
    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;
    s.plType = 122;
    s.width = kWidth;
    s.height = kHeight;
    s.startBitrate = 800;
    s.maxBitrate = 800;
    s.minBitrate = 100;
    s.maxFramerate = 30;
    s.keyInterval = vme_engine::kNoPeriodicKeyFrame;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    s.codecSpecific.H264.usMaxWidth = kWidth;
    s.codecSpecific.H264.usMaxHeight = kHeight;
    return s;
}

// Both lambdas hold a reference to clip, not a copy, so it must outlive the benchmark runs.
void Register(const std::vector<uint8_t> &clip)
{
    dodada_bench::Pair(
        "send_640x360",
        [&clip] {
            // Declared ahead of the module and still alive at Destroy, so the registered pointer
            // stays valid for the module's whole life.
            CountingChannel channel;
            vme_engine::VideoCodingModule *module = vme_engine::VideoCodingModule::Create(1, 2);
            (void)module->RegisterTransportCallback(&channel);
            const vme_engine::VideoCodec s = Settings();
            (void)module->RegisterSendCodec(&s, 1, 1200);
            (void)module->SetSessionStarting(1);
            vme_engine::VideoFrame frame;
            (void)frame.VerifyAndAllocate(static_cast<uint32_t>(kFrameBytes));
            frame.SetWidth(kWidth);
            frame.SetHeight(kHeight);
            for (int i = 0; i < kFrames; ++i) {
                // Frame i starts at 345600 * i; the last, i = 9, ends at 3456000, exactly the size
                // main checks.
                frame.CopyBuffer(clip.data() + kFrameBytes * static_cast<size_t>(i), static_cast<uint32_t>(kFrameBytes));
                // Steps of 3000 at the configured 30 frames a second make 90000 ticks a second;
                // the ten frames run from 0 to 27000.
                frame.SetTimeStamp(3000u * static_cast<uint32_t>(i));
                (void)module->AddVideoFrame(frame, nullptr, nullptr);
                channel.counter.WaitFor(i + 1);
            }
            vme_engine::VideoCodingModule::Destroy(module);
        },
        [&clip] {
            // Locals are destroyed in reverse order, so the encoder goes before the callback
            // object it points to.
            CountingImages images;
            vme_engine::H264Encoder encoder;
            (void)encoder.RegisterEncodeCompleteCallback(&images);
            const vme_engine::VideoCodec s = Settings();
            (void)encoder.InitEncode(s, 1, 1200, 0);
            // The same copy the module's caller makes into its frame.
            std::vector<uint8_t> buffer(kFrameBytes);
            for (int i = 0; i < kFrames; ++i) {
                std::copy(clip.begin() + static_cast<std::ptrdiff_t>(kFrameBytes * static_cast<size_t>(i)),
                          clip.begin() + static_cast<std::ptrdiff_t>(kFrameBytes * static_cast<size_t>(i + 1)),
                          buffer.begin());
                vme_engine::RawImage image;
                image._width = kWidth;
                image._height = kHeight;
                image._timeStamp = 3000u * static_cast<uint32_t>(i);
                // The image only points at buffer, which the next iteration overwrites; the wait
                // at the end of the loop body keeps that from happening while the frame is being
                // encoded.
                image._buffer = buffer.data();
                image._length = static_cast<uint32_t>(kFrameBytes);
                image._size = image._length;
                vme_engine::VideoFrameType type = vme_engine::kDeltaFrame;
                (void)encoder.Encode(image, nullptr, type, 0);
                images.counter.WaitFor(i + 1);
            }
            (void)encoder.Release();
        });
}

}  // namespace

int main(int argc, char **argv)
{
    dodada_scratch::ScratchDir dir("coding_send_bench");
    // Static storage keeps the clip alive for the lambdas that refer to it.
    static const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kWidth, kHeight,
                                                                          kFrames);
    // Both loops index the clip without bounds checks, so a missing or short one must stop here.
    if (clip.size() != kFrameBytes * kFrames) {
        std::fprintf(stderr, "no clip (ffmpeg missing?)\n");
        return 1;
    }
    Register(clip);
    return dodada_bench::RunWithRatios(argc, argv, true);
}
