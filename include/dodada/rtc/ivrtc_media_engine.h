/* The media engine: where an application registers observers of raw video
 * and audio frames and of encoded frames to encrypt and decrypt. Obtained
 * from IVRTCEngine::getMediaEngine; it lives until IVRTCEngine::release.
 *
 * Threads: observer operations run on the media threads that carry the
 * frames, concurrently with each other and with the notify thread. Frame
 * bytes are valid during the call only. Once a set operation returns, no
 * frame is still being delivered to the observer it replaced (so the
 * application may destroy it); an observer must not call the set
 * operations from inside an observer call. Video observers registered with
 * setVideoFrameObserver stay registered until release and must outlive it. */
#ifndef DODADA_RTC_IVRTC_MEDIA_ENGINE_H
#define DODADA_RTC_IVRTC_MEDIA_ENGINE_H

#include <cstdint>

#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc/vrtc_types.h"

namespace velora {
namespace rtc {

/* An encoded frame handed to the encrypt/decrypt observer: the observer
 * transforms buffer in place and leaves the new size in size, never more
 * than capacity (a larger size drops the frame). */
struct VRTCFrameBuffer {
    uint8_t *buffer = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
};
static_assert(sizeof(VRTCFrameBuffer) == 16, "VRTCFrameBuffer is 16 bytes");

class IVRTCVideoFrameObserver {
public:
    virtual ~IVRTCVideoFrameObserver() {}
    /* A captured local frame; the answer is not used. */
    virtual bool onVideoFrameCapture(const VRTCExternalVideoFrame *frame) = 0;
    /* A remote frame about to be rendered. */
    virtual bool onVideoFrameRender(const char *userId, const VRTCExternalVideoFrame *frame) = 0;
    virtual bool requireCaptureVideoFrame() { return true; }
    virtual bool requireRenderVideoFrame() { return true; }
};

class IVRTCAudioFrameObserver {
public:
    virtual ~IVRTCAudioFrameObserver() {}
    virtual bool onAudioFramePlayback(const VRTCExternalAudioFrame *frame) = 0;
    virtual bool onAudioFrameMixed(const VRTCExternalAudioFrame *frame) = 0;
    virtual bool onAudioFrameRecord(const VRTCExternalAudioFrame *frame) = 0;
    virtual bool requireRecordAudioFrame() = 0;
    virtual bool requirePlaybackAudioFrame() = 0;
    virtual bool requireMixedAudioFrame() = 0;
};

/* frameType: 0 audio, 1 video. */
class IVRTCEncDecryptFrameObserver {
public:
    virtual ~IVRTCEncDecryptFrameObserver() {}
    virtual void onMediaFrameEncrypt(int frameType, VRTCFrameBuffer *frame) = 0;
    virtual void onMediaFrameDecrypt(int frameType, VRTCFrameBuffer *frame) = 0;
};

/* Remote frames of one connection's room. */
class IVRTCConnectionVideoFrameObserver {
public:
    virtual ~IVRTCConnectionVideoFrameObserver() {}
    virtual bool onVideoFrameRender(IVRTCConnection *connection, const char *userId,
                                    const VRTCExternalVideoFrame *frame) = 0;
};

class IVRTCMediaEngine {
public:
    virtual ~IVRTCMediaEngine() {}
    /* Adds a video observer (there is no removal); its require answers at
     * registration switch capture and render output on. */
    virtual uint32_t setVideoFrameObserver(IVRTCVideoFrameObserver *observer) = 0;
    /* Replaces the audio observer; null stops audio frames. */
    virtual uint32_t setAudioFrameObserver(IVRTCAudioFrameObserver *observer) = 0;
    virtual uint32_t setReservedObserver(void *observer) = 0;
    /* The observer of one connection's remote frames; null stops them. */
    virtual uint32_t setConnectionVideoFrameObserver(IVRTCConnection *connection,
                                                     IVRTCConnectionVideoFrameObserver *observer) = 0;
    /* The observer that encrypts and decrypts frames in encryption mode 2. */
    virtual uint32_t setEncDecryptFrameObserver(IVRTCEncDecryptFrameObserver *observer) = 0;
};

}  // namespace rtc
}  // namespace velora

#endif
