/* The bridges between the media engine's C++ frame observers and the
 * application's Objective-C observers. Each holds its observer (retained)
 * and wraps every frame in a new frame object over the engine's bytes. */
#ifndef DODADA_SRC_OBJC_VL_MEDIA_ENGINE_BRIDGES_H
#define DODADA_SRC_OBJC_VL_MEDIA_ENGINE_BRIDGES_H

#import <Foundation/Foundation.h>

#include "dodada/rtc/ivrtc_media_engine.h"

class VLRtcVideoFrameObserver : public velora::rtc::IVRTCVideoFrameObserver {
public:
    explicit VLRtcVideoFrameObserver(id observer);
    ~VLRtcVideoFrameObserver() override;
    bool onVideoFrameCapture(const velora::rtc::VRTCExternalVideoFrame *frame) override;
    bool onVideoFrameRender(const char *userId, const velora::rtc::VRTCExternalVideoFrame *frame) override;
    bool requireCaptureVideoFrame() override;
    bool requireRenderVideoFrame() override;

private:
    id observer_;
};

class VLRtcAudioFrameObserver : public velora::rtc::IVRTCAudioFrameObserver {
public:
    explicit VLRtcAudioFrameObserver(id observer);
    ~VLRtcAudioFrameObserver() override;
    bool onAudioFramePlayback(const velora::rtc::VRTCExternalAudioFrame *frame) override;
    bool onAudioFrameMixed(const velora::rtc::VRTCExternalAudioFrame *frame) override;
    bool onAudioFrameRecord(const velora::rtc::VRTCExternalAudioFrame *frame) override;
    bool requireRecordAudioFrame() override;
    bool requirePlaybackAudioFrame() override;
    bool requireMixedAudioFrame() override;

private:
    bool audioFrame(SEL selector, const velora::rtc::VRTCExternalAudioFrame *frame);
    id observer_;
};

class VLRtcEncDecryptFrameObserver : public velora::rtc::IVRTCEncDecryptFrameObserver {
public:
    explicit VLRtcEncDecryptFrameObserver(id observer);
    ~VLRtcEncDecryptFrameObserver() override;
    void onMediaFrameEncrypt(int frameType, velora::rtc::VRTCFrameBuffer *frame) override;
    void onMediaFrameDecrypt(int frameType, velora::rtc::VRTCFrameBuffer *frame) override;

private:
    void mediaFrame(SEL selector, int frameType, velora::rtc::VRTCFrameBuffer *frame);
    id observer_;
};

/* The observer answers a BOOL selector without arguments (NO without it). */
bool VLAsk(id observer, SEL selector);

/* Frees every bridge VLRtcMediaEngine made. Call only once the engine is
 * released (no media thread can be inside a bridge): the engine facade's
 * destroy does. */
void VLRtcMediaEngineReleaseBridges();

#endif
