/* The media engine, the fan-out video observer, the watermark observer and
 * the engine's process-wide objects (media engine, device managers, video
 * observer), created on first use and destroyed by the engine's release. */
#ifndef DODADA_API_VRTC_MEDIA_ENGINE_H
#define DODADA_API_VRTC_MEDIA_ENGINE_H

#include <atomic>
#include <cstdint>
#include <set>
#include <shared_mutex>

#include "dodada/rtc/ivrtc_device_manager.h"
#include "dodada/rtc/ivrtc_media_engine.h"
#include "dodada/rtc_frame_crypt.h"
#include "dodada/rtc_raw_data_frame.h"
#include "dodada/rtc_room_handle.h"

/* Raw frame kinds of the raw-data callback. */
enum VRTCRawFrameKind : uint32_t {
    kVRTCRawCapturedVideo = 0,
    kVRTCRawRenderedVideo = 1,
    kVRTCRawPlaybackAudio = 2,
    kVRTCRawMixedAudio = 3,
    kVRTCRawRecordedAudio = 4,
};

/* The raw-data callback the media engine registers with the service (media
 * threads), in the form media control calls it: the room handle, the user,
 * the frame kind and the frame record of dodada/rtc_raw_data_frame.h. */
uint32_t VRTCRawDataCallback(uint32_t roomHandle, const char *userId, uint32_t kind, MediaCtrlRawDataFrame *frame);
/* The frame callbacks of encryption mode 2 (media threads). */
void VRTCEncryptFrameBridge(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params);
void VRTCDecryptFrameBridge(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params);

/* Every registered video observer: each frame goes to those that want it,
 * in pointer order. Registration and frames may run at the same time. */
class VRTCVideoObserver : public velora::rtc::IVRTCVideoFrameObserver {
public:
    bool onVideoFrameCapture(const velora::rtc::VRTCExternalVideoFrame *frame) override;
    bool onVideoFrameRender(const char *userId, const velora::rtc::VRTCExternalVideoFrame *frame) override;
    bool requireCaptureVideoFrame() override { return captureWanted_.load(); }
    bool requireRenderVideoFrame() override { return renderWanted_.load(); }
    void setRequireCaptureVideoFrame(bool wanted) { captureWanted_.store(wanted); }
    void setRequireRenderVideoFrame(bool wanted) { renderWanted_.store(wanted); }
    void add(velora::rtc::IVRTCVideoFrameObserver *observer);

private:
    std::atomic<bool> captureWanted_{false};
    std::atomic<bool> renderWanted_{false};
    std::shared_mutex mutex_;
    std::set<velora::rtc::IVRTCVideoFrameObserver *> observers_;
};

/* Inert: the watermark is not drawn on this platform. */
class VRTCWaterMarkVideoFrameObserver : public velora::rtc::IVRTCVideoFrameObserver {
public:
    bool onVideoFrameCapture(const velora::rtc::VRTCExternalVideoFrame *) override { return enabled_; }
    bool onVideoFrameRender(const char *, const velora::rtc::VRTCExternalVideoFrame *) override { return true; }
    bool requireCaptureVideoFrame() override { return enabled_; }
    bool requireRenderVideoFrame() override { return false; }

private:
    bool enabled_ = false;
};

class IVRTCMediaEngineImpl : public velora::rtc::IVRTCMediaEngine {
public:
    uint32_t setVideoFrameObserver(velora::rtc::IVRTCVideoFrameObserver *observer) override;
    uint32_t setAudioFrameObserver(velora::rtc::IVRTCAudioFrameObserver *observer) override;
    uint32_t setReservedObserver(void *observer) override;
    uint32_t setConnectionVideoFrameObserver(velora::rtc::IVRTCConnection *connection,
                                             velora::rtc::IVRTCConnectionVideoFrameObserver *observer) override;
    uint32_t setEncDecryptFrameObserver(velora::rtc::IVRTCEncDecryptFrameObserver *observer) override;

    /* Frame deliveries (media threads). */
    void deliverVideo(RtcRoomHandle handle, const char *userId, uint32_t kind,
                      const velora::rtc::VRTCExternalVideoFrame &frame, bool defaultRoom);
    void deliverAudio(uint32_t kind, const velora::rtc::VRTCExternalAudioFrame &frame);
    void cryptFrame(bool encrypt, uint32_t mediaKind, RtcFrameCryptParams *params);

private:
    std::atomic<VRTCVideoObserver *> mVideoObserver{nullptr};
    std::shared_mutex audioMutex_;
    velora::rtc::IVRTCAudioFrameObserver *mAudioObserver = nullptr;
    void *mReservedObserver = nullptr;
    std::shared_mutex cryptMutex_;
    velora::rtc::IVRTCEncDecryptFrameObserver *mEncDecryptObserver = nullptr;
};

/* The process-wide objects. The getters create on first use. */
IVRTCMediaEngineImpl *VRTCMediaEngine();
IVRTCMediaEngineImpl *VRTCMediaEngineIfAny();
velora::rtc::IVRTCAudioDeviceManager *VRTCAudioDeviceManagerObject();
velora::rtc::IVRTCVideoDeviceManager *VRTCVideoDeviceManagerObject();
VRTCVideoObserver *VRTCVideoObserverObject();
VRTCVideoObserver *VRTCVideoObserverIfAny();
/* Destroys them: audio device manager, video device manager, media engine,
 * then the video observer. */
void VRTCDestroyEngineObjects();

#endif
