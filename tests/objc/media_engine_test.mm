/* VLRtcMediaEngine and its frame bridges: frames reach the observer over
 * the engine's bytes (uncopied, changed in place), a missing selector is a
 * false answer, a raising observer loses only its frame, replaced audio
 * and encryption observers are released at once and video observers with
 * the engine; without an engine every method gives -1. */
#import "dodada/objc/VLRtcMediaEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#import "objc/vl_media_engine_bridges.h"
#import "objc_engine_fixture.h"
#import "objc_test_support.h"

using namespace velora::rtc;

/* Implements nothing the bridges send. */
@interface SilentObserver : VLCountedObject
@end
@implementation SilentObserver
@end

/* A video observer that wants captured frames and records them. */
@interface CaptureObserver : VLCountedObject <VLRtcVideoFrameDelegate> {
@public
    void *dataBuf;
    NSUInteger dataLen;
    bool dataNil;
}
@end
@implementation CaptureObserver
- (void)onVideoFrameCapture:(VLRtcVideoFrame *)f
{
    dataBuf = [f dataBuf];
    dataLen = [f dataLen];
    dataNil = [f data] == nil;
}
@end

/* Plays back frames only, answering YES, and raises on recorded ones. */
@interface PlaybackObserver : VLCountedObject <VLRtcAudioFrameDelegate> {
@public
    void *dataBuf;
    NSUInteger samples, channels, bytesPerSample;
    int frames;
}
@end
@implementation PlaybackObserver
- (BOOL)onAudioFramePlayback:(VLRtcAudioFrame *)f
{
    dataBuf = [f dataBuf];
    samples = [f samples];
    channels = [f channels];
    bytesPerSample = [f bytesPerSample];
    ++frames;
    return YES;
}
- (BOOL)onAudioFrameRecord:(VLRtcAudioFrame *)f
{
    [NSException raise:NSInternalInconsistencyException format:@"observer fault"];
    return YES;
}
- (BOOL)requirePlaybackAudioFrame
{
    return YES;
}
@end

/* Flips every byte in place and claims a different size. */
@interface FlippingCipher : VLCountedObject <VLRtcEncDecryptFrameDelegate> {
@public
    NSInteger frameType;
}
@end
@implementation FlippingCipher
- (void)onMediaFrameEncrypt:(VLRTCFrameBuffer *)frame
{
    frameType = [frame frameType];
    unsigned char *bytes = static_cast<unsigned char *>([frame buffer]);
    for (NSUInteger i = 0; i < [frame bufferSize]; ++i) {
        bytes[i] ^= 0xFF;
    }
    [frame setBufferSize:1];
}
@end

namespace {

VRTCExternalVideoFrame VideoFrame(std::vector<unsigned char> &pixels)
{
    VRTCExternalVideoFrame frame;
    frame.width = 16;
    frame.height = 16;
    frame.data = pixels.data();
    frame.dataLen = static_cast<uint32_t>(pixels.size());
    return frame;
}

VRTCExternalAudioFrame AudioFrame(std::vector<int16_t> &samples)
{
    VRTCExternalAudioFrame frame;
    frame.samples = 480;
    frame.samplesPerSec = 48000;
    frame.bytesPerSample = 2;
    frame.channels = 1;
    frame.data = samples.data();
    frame.dataLen = static_cast<uint32_t>(samples.size() * 2);
    return frame;
}

TEST(MediaBridges, MissingSelectorsAnswerFalse)
{
    SilentObserver *silent = [[SilentObserver alloc] initWithCounter:nullptr];
    std::vector<unsigned char> pixels(384, 1);
    std::vector<int16_t> samples(480, 2);
    VRTCExternalVideoFrame video = VideoFrame(pixels);
    VRTCExternalAudioFrame audio = AudioFrame(samples);
    VLRtcVideoFrameObserver v(silent);
    VLRtcAudioFrameObserver a(silent);
    EXPECT_FALSE(v.onVideoFrameCapture(&video));
    EXPECT_FALSE(v.onVideoFrameRender("u1", &video));
    EXPECT_FALSE(v.requireCaptureVideoFrame()) << "the interface's own default would be true";
    EXPECT_FALSE(v.requireRenderVideoFrame());
    EXPECT_FALSE(a.onAudioFramePlayback(&audio));
    EXPECT_FALSE(a.onAudioFrameMixed(&audio));
    EXPECT_FALSE(a.onAudioFrameRecord(&audio));
    EXPECT_FALSE(a.requireRecordAudioFrame());
    EXPECT_FALSE(a.requirePlaybackAudioFrame());
    EXPECT_FALSE(a.requireMixedAudioFrame());
    VLRtcVideoFrameObserver none(nil);
    EXPECT_FALSE(none.onVideoFrameCapture(&video));
    [silent release];
}

TEST(MediaBridges, VideoFramesPointAtTheEngineBytes)
{
    CaptureObserver *observer = [[CaptureObserver alloc] initWithCounter:nullptr];
    std::vector<unsigned char> pixels(384, 1);
    VRTCExternalVideoFrame video = VideoFrame(pixels);
    VLRtcVideoFrameObserver v(observer);
    EXPECT_TRUE(v.onVideoFrameCapture(&video));
    EXPECT_FALSE(v.requireCaptureVideoFrame()) << "frames wanted only by an observer that says so";
    EXPECT_EQ(observer->dataBuf, pixels.data());
    EXPECT_EQ(observer->dataLen, pixels.size());
    EXPECT_TRUE(observer->dataNil);
    [observer release];
}

TEST(MediaBridges, AudioFramesAnswerPerSelectorAndARaisingObserverLosesItsFrame)
{
    PlaybackObserver *observer = [[PlaybackObserver alloc] initWithCounter:nullptr];
    std::vector<int16_t> samples(480, 2);
    VRTCExternalAudioFrame audio = AudioFrame(samples);
    VLRtcAudioFrameObserver a(observer);
    EXPECT_TRUE(a.requirePlaybackAudioFrame());
    EXPECT_FALSE(a.requireMixedAudioFrame());
    EXPECT_TRUE(a.onAudioFramePlayback(&audio));
    EXPECT_FALSE(a.onAudioFrameMixed(&audio)) << "no mixed selector";
    EXPECT_FALSE(a.onAudioFrameRecord(&audio)) << "raised";
    EXPECT_TRUE(a.onAudioFramePlayback(&audio)) << "frames after the raise still arrive";
    EXPECT_EQ(observer->frames, 2);
    EXPECT_EQ(observer->dataBuf, samples.data());
    EXPECT_EQ(observer->samples, 480U);
    EXPECT_EQ(observer->channels, 1U);
    EXPECT_EQ(observer->bytesPerSample, 2U);
    [observer release];
}

TEST(MediaBridges, EncryptionWorksInPlaceAndKeepsTheEngineSize)
{
    FlippingCipher *cipher = [[FlippingCipher alloc] initWithCounter:nullptr];
    std::vector<uint8_t> bytes = {0x00, 0x0F, 0xF0};
    VRTCFrameBuffer frame;
    frame.buffer = bytes.data();
    frame.size = 3;
    frame.capacity = 19;
    VLRtcEncDecryptFrameObserver e(cipher);
    e.onMediaFrameEncrypt(1, &frame);
    e.onMediaFrameDecrypt(1, &frame);  // not implemented: untouched
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xF0, 0x0F}));
    EXPECT_EQ(frame.size, 3U);
    EXPECT_EQ(cipher->frameType, 1);
    [cipher release];
}

class MediaEngineTest : public ObjcEngineTest {
protected:
    VLRtcMediaEngine *media_ = [[VLRtcMediaEngine alloc] init];
    ~MediaEngineTest() override { [media_ release]; }
};

TEST_F(MediaEngineTest, ReplacedAudioAndCipherObserversAreReleasedAtOnce)
{
    std::atomic<int> deallocs{0};
    PlaybackObserver *first = [[PlaybackObserver alloc] initWithCounter:&deallocs];
    PlaybackObserver *second = [[PlaybackObserver alloc] initWithCounter:&deallocs];
    EXPECT_EQ([media_ setAudioFrameObserver:first], 0);
    EXPECT_EQ([media_ setAudioFrameObserver:second], 0);
    [first release];
    [second release];
    EXPECT_EQ(deallocs.load(), 1) << "the first is no longer called";
    EXPECT_EQ([media_ setAudioFrameObserver:nil], 0);
    EXPECT_EQ(deallocs.load(), 2);

    FlippingCipher *cipher = [[FlippingCipher alloc] initWithCounter:&deallocs];
    EXPECT_EQ([media_ setEncDecryptFrameObserver:cipher], 0);
    [cipher release];
    EXPECT_EQ([media_ setEncDecryptFrameObserver:nil], 0);
    EXPECT_EQ(deallocs.load(), 3);
}

TEST_F(MediaEngineTest, VideoObserversAreReleasedWithTheEngine)
{
    std::atomic<int> deallocs{0};
    for (int i = 0; i < 2; ++i) {
        CaptureObserver *observer = [[CaptureObserver alloc] initWithCounter:&deallocs];
        EXPECT_EQ([media_ setVideoFrameObserver:observer], 0);
        [observer release];
    }
    EXPECT_EQ([media_ setVideoFrameObserver:nil], 0);
    EXPECT_EQ(deallocs.load(), 0) << "video observers stay registered until the engine goes";
    PlaybackObserver *audio = [[PlaybackObserver alloc] initWithCounter:&deallocs];
    EXPECT_EQ([media_ setAudioFrameObserver:audio], 0);
    [audio release];
    ReleaseEngine();
    EXPECT_EQ(deallocs.load(), 3);
}

TEST(MediaEngineWithoutEngine, EveryMethodGivesMinusOne)
{
    ASSERT_EQ(getVRtcEngine(), nullptr);
    std::atomic<int> deallocs{0};
    VLRtcMediaEngine *media = [[VLRtcMediaEngine alloc] init];
    SilentObserver *observer = [[SilentObserver alloc] initWithCounter:&deallocs];
    EXPECT_EQ([media setVideoFrameObserver:(id)observer], -1);
    EXPECT_EQ([media setAudioFrameObserver:(id)observer], -1);
    EXPECT_EQ([media setEncDecryptFrameObserver:(id)observer], -1);
    [observer release];
    EXPECT_EQ(deallocs.load(), 1) << "no bridge kept it";
    [media release];
}

}  // namespace
