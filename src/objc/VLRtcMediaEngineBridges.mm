/* The three frame bridges of VLRtcMediaEngine: one frame object per call,
 * pointing at the engine's bytes. */
#import "objc/vl_media_engine_bridges.h"

#import "dodada/objc/VLRtcMediaEngine.h"
#import "objc/vl_connection_bridges.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_raise_guard.h"
#import "objc/vl_objc_stats_convert.h"

using namespace velora::rtc;

namespace {

/* Releases an object when the scope ends, also when an observer raised. */
class Released {
public:
    explicit Released(id object) : object_(object) {}
    ~Released() { [object_ release]; }
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;

private:
    id object_;
};

/* Sends one frame message inside a pool; false when the observer raised. */
template <typename Send>
bool SendFrame(const char *what, Send send)
{
    bool sent = true;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (VLObjcRaised([&] { sent = send(); })) {
        VL_OBJC_LOG(@"frame observer raised in %s; frame not handled", what);
        sent = false;
    }
    [pool release];
    return sent;
}

}  // namespace

bool VLAsk(id observer, SEL selector)
{
    if (observer == nil || ![observer respondsToSelector:selector]) {
        return false;
    }
    return SendFrame(sel_getName(selector), [&] {
        // Through void (*)(): the method's real type, not IMP's.
        auto generic = reinterpret_cast<void (*)()>([observer methodForSelector:selector]);
        BOOL (*ask)(id, SEL) = reinterpret_cast<BOOL (*)(id, SEL)>(generic);
        return ask(observer, selector) != NO;
    });
}

VLRtcVideoFrameObserver::VLRtcVideoFrameObserver(id observer) : observer_([observer retain]) {}

VLRtcVideoFrameObserver::~VLRtcVideoFrameObserver()
{
    [observer_ release];
}

bool VLRtcVideoFrameObserver::onVideoFrameCapture(const VRTCExternalVideoFrame *frame)
{
    if (observer_ == nil || frame == nullptr || ![observer_ respondsToSelector:@selector(onVideoFrameCapture:)]) {
        return false;
    }
    return SendFrame("onVideoFrameCapture:", [&] {
        VLRtcVideoFrame *object = VLNewVideoFrame(frame);
        Released guard(object);
        [observer_ onVideoFrameCapture:object];
        return true;
    });
}

bool VLRtcVideoFrameObserver::onVideoFrameRender(const char *userId, const VRTCExternalVideoFrame *frame)
{
    if (observer_ == nil || frame == nullptr ||
        ![observer_ respondsToSelector:@selector(onVideoFrameRender:videoFrame:)]) {
        return false;
    }
    return SendFrame("onVideoFrameRender:videoFrame:", [&] {
        VLRtcVideoFrame *object = VLNewVideoFrame(frame);
        Released guard(object);
        [observer_ onVideoFrameRender:VLStringFromUTF8(userId) videoFrame:object];
        return true;
    });
}

bool VLRtcVideoFrameObserver::requireCaptureVideoFrame()
{
    return VLAsk(observer_, @selector(requireCaptureVideoFrame));
}

bool VLRtcVideoFrameObserver::requireRenderVideoFrame()
{
    return VLAsk(observer_, @selector(requireRenderVideoFrame));
}

VLRtcAudioFrameObserver::VLRtcAudioFrameObserver(id observer) : observer_([observer retain]) {}

VLRtcAudioFrameObserver::~VLRtcAudioFrameObserver()
{
    [observer_ release];
}

bool VLRtcAudioFrameObserver::audioFrame(SEL selector, const VRTCExternalAudioFrame *frame)
{
    if (observer_ == nil || frame == nullptr || ![observer_ respondsToSelector:selector]) {
        return false;
    }
    return SendFrame(sel_getName(selector), [&] {
        VLRtcAudioFrame *object = [[VLRtcAudioFrame alloc] init];
        Released guard(object);
        [object setFrameType:static_cast<NSInteger>(frame->frameType)];
        [object setSamples:static_cast<NSUInteger>(static_cast<NSInteger>(frame->samples))];
        [object setSamplesPerSec:static_cast<NSUInteger>(static_cast<NSInteger>(frame->samplesPerSec))];
        [object setBytesPerSample:static_cast<NSUInteger>(static_cast<NSInteger>(frame->bytesPerSample))];
        [object setChannels:static_cast<NSUInteger>(static_cast<NSInteger>(frame->channels))];
        [object setDataBuf:frame->data];
        [object setDataLen:frame->dataLen];
        auto generic = reinterpret_cast<void (*)()>([observer_ methodForSelector:selector]);
        BOOL (*send)(id, SEL, id) = reinterpret_cast<BOOL (*)(id, SEL, id)>(generic);
        return send(observer_, selector, object) != NO;
    });
}

bool VLRtcAudioFrameObserver::onAudioFramePlayback(const VRTCExternalAudioFrame *frame)
{
    return audioFrame(@selector(onAudioFramePlayback:), frame);
}

bool VLRtcAudioFrameObserver::onAudioFrameMixed(const VRTCExternalAudioFrame *frame)
{
    return audioFrame(@selector(onAudioFrameMixed:), frame);
}

bool VLRtcAudioFrameObserver::onAudioFrameRecord(const VRTCExternalAudioFrame *frame)
{
    return audioFrame(@selector(onAudioFrameRecord:), frame);
}

bool VLRtcAudioFrameObserver::requireRecordAudioFrame()
{
    return VLAsk(observer_, @selector(requireRecordAudioFrame));
}

bool VLRtcAudioFrameObserver::requirePlaybackAudioFrame()
{
    return VLAsk(observer_, @selector(requirePlaybackAudioFrame));
}

bool VLRtcAudioFrameObserver::requireMixedAudioFrame()
{
    return VLAsk(observer_, @selector(requireMixedAudioFrame));
}

VLRtcEncDecryptFrameObserver::VLRtcEncDecryptFrameObserver(id observer) : observer_([observer retain]) {}

VLRtcEncDecryptFrameObserver::~VLRtcEncDecryptFrameObserver()
{
    [observer_ release];
}

void VLRtcEncDecryptFrameObserver::mediaFrame(SEL selector, int frameType, VRTCFrameBuffer *frame)
{
    if (observer_ == nil || frame == nullptr || ![observer_ respondsToSelector:selector]) {
        return;
    }
    (void)SendFrame(sel_getName(selector), [&] {
        VLRTCFrameBuffer *object = [VLRTCFrameBuffer new];
        Released guard(object);
        [object setFrameType:frameType];
        [object setBuffer:frame->buffer];
        [object setBufferSize:frame->size];
        [observer_ performSelector:selector withObject:object];
        return true;
    });
}

void VLRtcEncDecryptFrameObserver::onMediaFrameEncrypt(int frameType, VRTCFrameBuffer *frame)
{
    mediaFrame(@selector(onMediaFrameEncrypt:), frameType, frame);
}

void VLRtcEncDecryptFrameObserver::onMediaFrameDecrypt(int frameType, VRTCFrameBuffer *frame)
{
    mediaFrame(@selector(onMediaFrameDecrypt:), frameType, frame);
}
