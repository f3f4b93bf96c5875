// Per-frame cost of the Objective-C frame bridges (a new frame object over
// the engine's bytes, respondsToSelector:, the message, a pool) against one
// memcpy of a 640x360 I420 frame, the least a bridge that copied the
// pixels would cost. The direct C++ observer call is printed beside them:
// the part of the cost that is not the bridge's.
#import <Foundation/Foundation.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ratio_report.h"
#import "dodada/objc/VLRtcConnection.h"
#import "dodada/objc/VLRtcMediaEngine.h"
#import "objc/vl_connection_bridges.h"
#import "objc/vl_media_engine_bridges.h"

using namespace velora::rtc;

/* The Objective-C runtime's own tables live for the whole process (read
 * only by LeakSanitizer in the sanitizer build). */
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libobjc.so\n";
}

@interface BenchObserver : NSObject <VLRtcVideoFrameDelegate, VLRtcAudioFrameDelegate,
                                     VLRtcConnectionVideoFrameDelegate> {
@public
    unsigned long sum;
}
@end

@implementation BenchObserver
- (void)onVideoFrameRender:(NSString *)userId videoFrame:(VLRtcVideoFrame *)f
{
    sum += static_cast<const unsigned char *>([f dataBuf])[0];
}
- (void)connection:(VLRtcConnection *)c onVideoFrameRender:(NSString *)userId videoFrame:(VLRtcVideoFrame *)f
{
    sum += static_cast<const unsigned char *>([f dataBuf])[0];
}
- (BOOL)onAudioFramePlayback:(VLRtcAudioFrame *)f
{
    sum += static_cast<const unsigned char *>([f dataBuf])[0];
    return YES;
}
@end

namespace {

constexpr size_t kWidth = 640;
constexpr size_t kHeight = 360;
constexpr size_t kI420 = kWidth * kHeight * 3 / 2;

/* The observer an application would write in C++: the same work without a bridge. */
class DirectObserver : public IVRTCVideoFrameObserver {
public:
    bool onVideoFrameCapture(const VRTCExternalVideoFrame *) override { return false; }
    bool onVideoFrameRender(const char *, const VRTCExternalVideoFrame *frame) override
    {
        sum += static_cast<const unsigned char *>(frame->data)[0];
        return true;
    }
    unsigned long sum = 0;
};

struct Frames {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kI420, 0x40);
    std::vector<unsigned char> copy = std::vector<unsigned char>(kI420);
    std::vector<int16_t> samples = std::vector<int16_t>(480, 7);
    VRTCExternalVideoFrame video;
    VRTCExternalAudioFrame audio;
    Frames()
    {
        video.width = kWidth;
        video.height = kHeight;
        video.data = pixels.data();
        video.dataLen = static_cast<uint32_t>(kI420);
        audio.samples = 480;
        audio.samplesPerSec = 48000;
        audio.bytesPerSample = 2;
        audio.channels = 1;
        audio.data = samples.data();
        audio.dataLen = 960;
    }
};

void Memcpy(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        std::memcpy(f.copy.data(), f.pixels.data(), kI420);
        benchmark::DoNotOptimize(f.copy.data());
        benchmark::ClobberMemory();
    }
}

void VideoBridge(benchmark::State &state)
{
    Frames f;
    BenchObserver *observer = [[BenchObserver alloc] init];
    VLRtcVideoFrameObserver bridge(observer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.onVideoFrameRender("user-1", &f.video));
    }
    [observer release];
}

void ConnectionVideoBridge(benchmark::State &state)
{
    Frames f;
    BenchObserver *observer = [[BenchObserver alloc] init];
    VlRtcConnectionVideoFrameObserver bridge(observer, nil);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.onVideoFrameRender(nullptr, "user-1", &f.video));
    }
    [observer release];
}

void AudioBridge(benchmark::State &state)
{
    Frames f;
    BenchObserver *observer = [[BenchObserver alloc] init];
    VLRtcAudioFrameObserver bridge(observer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.onAudioFramePlayback(&f.audio));
    }
    [observer release];
}

void DirectCall(benchmark::State &state)
{
    Frames f;
    DirectObserver observer;
    IVRTCVideoFrameObserver *base = &observer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(base->onVideoFrameRender("user-1", &f.video));
    }
}

}  // namespace

BENCHMARK(VideoBridge)->Name("video_bridge_vs_i420_memcpy/ours");
BENCHMARK(Memcpy)->Name("video_bridge_vs_i420_memcpy/ref");
BENCHMARK(ConnectionVideoBridge)->Name("connection_video_bridge_vs_i420_memcpy/ours");
BENCHMARK(Memcpy)->Name("connection_video_bridge_vs_i420_memcpy/ref");
BENCHMARK(AudioBridge)->Name("audio_bridge_vs_i420_memcpy/ours");
BENCHMARK(Memcpy)->Name("audio_bridge_vs_i420_memcpy/ref");
BENCHMARK(DirectCall)->Name("direct_cxx_observer_vs_i420_memcpy/ours");
BENCHMARK(Memcpy)->Name("direct_cxx_observer_vs_i420_memcpy/ref");

int main(int argc, char **argv)
{
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    const int result = dodada_bench::RunWithRatios(argc, argv);
    [pool release];
    return result;
}
