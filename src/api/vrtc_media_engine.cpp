#include "api/vrtc_media_engine.h"

#include <mutex>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_engine_guard.h"
#include "api/vrtc_engine_impl.h"
#include "api/vrtc_frame_crypt.h"
#include "api/vrtc_frames.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"

using namespace velora::rtc;

namespace {

constexpr int32_t kProcessVideo = 1;
constexpr int32_t kProcessAudio = 0;

RtcRoomHandle EngineHandle()
{
    const VRTCEngineUse use;
    return use ? use.engine()->getHandle() : RTC_ROOM_HANDLE_NONE;
}

uint32_t ProcessEnable(int32_t type, bool pre, bool post, bool reserved)
{
    RtcMediaProcessEnableParam param{};
    param.type = type;
    param.preEnable = pre ? 1U : 0U;
    param.postEnable = post ? 1U : 0U;
    param.reserved = reserved ? 1U : 0U;
    return VL_RTC_SetMediaProcessEnable(EngineHandle(), &param);
}

}  // namespace

bool VRTCVideoObserver::onVideoFrameCapture(const VRTCExternalVideoFrame *frame)
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (IVRTCVideoFrameObserver *observer : observers_) {
        if (observer->requireCaptureVideoFrame()) {
            (void)observer->onVideoFrameCapture(frame);
        }
    }
    return true;
}

bool VRTCVideoObserver::onVideoFrameRender(const char *userId, const VRTCExternalVideoFrame *frame)
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (IVRTCVideoFrameObserver *observer : observers_) {
        if (observer->requireRenderVideoFrame()) {
            (void)observer->onVideoFrameRender(userId, frame);
        }
    }
    return true;
}

void VRTCVideoObserver::add(IVRTCVideoFrameObserver *observer)
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    observers_.insert(observer);
}

uint32_t IVRTCMediaEngineImpl::setVideoFrameObserver(IVRTCVideoFrameObserver *observer)
{
    VRTCVideoObserver *fanOut = VRTCVideoObserverObject();
    if (fanOut == nullptr) {
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    if (observer != nullptr) {
        if (observer->requireCaptureVideoFrame()) {
            fanOut->setRequireCaptureVideoFrame(true);
        }
        if (observer->requireRenderVideoFrame()) {
            fanOut->setRequireRenderVideoFrame(true);
        }
    }
    mVideoObserver.store(fanOut);
    const uint32_t ret =
        ProcessEnable(kProcessVideo, fanOut->requireCaptureVideoFrame(), fanOut->requireRenderVideoFrame(), false);
    if (ret != 0) {
        RTC_LOG_ERR("VL_RTC_SetMediaProcessEnable fail");
        return ret;
    }
    if (observer != nullptr) {
        fanOut->add(observer);
    }
    return 0;
}

uint32_t IVRTCMediaEngineImpl::setAudioFrameObserver(IVRTCAudioFrameObserver *observer)
{
    {
        // Once the new observer is in, no frame is still inside the old one.
        std::unique_lock<std::shared_mutex> lock(audioMutex_);
        mAudioObserver = observer;
    }
    const bool record = observer != nullptr && observer->requireRecordAudioFrame();
    const bool playback = observer != nullptr && observer->requirePlaybackAudioFrame();
    const bool mixed = observer != nullptr && observer->requireMixedAudioFrame();
    return ProcessEnable(kProcessAudio, record, playback, mixed);
}

uint32_t IVRTCMediaEngineImpl::setReservedObserver(void *observer)
{
    mReservedObserver = observer;
    return 0;
}

uint32_t IVRTCMediaEngineImpl::setConnectionVideoFrameObserver(IVRTCConnection *connection,
                                                               IVRTCConnectionVideoFrameObserver *observer)
{
    auto *impl = dynamic_cast<IVRTCConnectionImpl *>(connection);
    return impl == nullptr ? 0U : impl->setVideoFrameObserver(observer);
}

uint32_t IVRTCMediaEngineImpl::setEncDecryptFrameObserver(IVRTCEncDecryptFrameObserver *observer)
{
    {
        std::unique_lock<std::shared_mutex> lock(cryptMutex_);
        mEncDecryptObserver = observer;
    }
    setEncDecryptFrameCallbacks(&VRTCEncryptFrameBridge, &VRTCDecryptFrameBridge);
    return 0;
}

void IVRTCMediaEngineImpl::deliverVideo(RtcRoomHandle handle, const char *userId, uint32_t kind,
                                        const VRTCExternalVideoFrame &frame, bool defaultRoom)
{
    VRTCVideoObserver *fanOut = mVideoObserver.load();
    if (kind == kVRTCRawCapturedVideo) {
        if (fanOut != nullptr && fanOut->requireCaptureVideoFrame()) {
            (void)fanOut->onVideoFrameCapture(&frame);
        }
        return;
    }
    if (defaultRoom) {
        if (fanOut != nullptr) {
            (void)fanOut->onVideoFrameRender(userId, &frame);
        }
        return;
    }
    // Another connection's room: only that connection's observer, with the
    // room's handle held so the connection cannot go during the call.
    if (RtcRoomHandleRef(handle) != 0) {
        return;
    }
    auto *connection = static_cast<IVRTCConnectionImpl *>(VL_RTC_GetConnectionInfoData(handle));
    IVRTCConnectionVideoFrameObserver *observer = connection != nullptr ? connection->getVideoFrameObserver() : nullptr;
    if (observer != nullptr) {
        (void)observer->onVideoFrameRender(connection, userId, &frame);
    }
    (void)RtcRoomHandleUnref(handle);
}

void IVRTCMediaEngineImpl::deliverAudio(uint32_t kind, const VRTCExternalAudioFrame &frame)
{
    std::shared_lock<std::shared_mutex> lock(audioMutex_);
    if (mAudioObserver == nullptr) {
        return;
    }
    if (kind == kVRTCRawPlaybackAudio) {
        (void)mAudioObserver->onAudioFramePlayback(&frame);
    } else if (kind == kVRTCRawMixedAudio) {
        (void)mAudioObserver->onAudioFrameMixed(&frame);
    } else {
        (void)mAudioObserver->onAudioFrameRecord(&frame);
    }
}

void IVRTCMediaEngineImpl::cryptFrame(bool encrypt, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    std::shared_lock<std::shared_mutex> lock(cryptMutex_);
    if (mEncDecryptObserver == nullptr || params == nullptr) {
        return;
    }
    VRTCFrameBuffer buffer;
    buffer.buffer = params->pSamples;
    buffer.size = params->length;
    buffer.capacity = params->capacity;
    const int frameType = mediaKind == 0 ? 0 : 1;
    if (encrypt) {
        mEncDecryptObserver->onMediaFrameEncrypt(frameType, &buffer);
    } else {
        mEncDecryptObserver->onMediaFrameDecrypt(frameType, &buffer);
    }
    if (buffer.size > params->capacity) {
        // The observer claims more bytes than the buffer holds: the frame
        // cannot be trusted and is dropped.
        RTC_LOG_ERR("frame of %u bytes exceeds its buffer of %u, dropped", buffer.size, params->capacity);
        params->length = 0;
        return;
    }
    params->length = buffer.size;
}

uint32_t VRTCRawDataCallback(uint32_t roomHandle, const char *userId, uint32_t kind, MediaCtrlRawDataFrame *frame)
{
    const VRTCEngineUse use;
    if (!use || frame == nullptr || kind > kVRTCRawRecordedAudio) {
        return 0;
    }
    auto *media = static_cast<IVRTCMediaEngineImpl *>(use.engine()->getMediaEngine());
    if (media == nullptr) {
        return 0;
    }
    const auto handle = static_cast<RtcRoomHandle>(roomHandle);
    if (kind == kVRTCRawCapturedVideo || kind == kVRTCRawRenderedVideo) {
        // The record names no SSRC: the frame's ssrc stays 0.
        const MediaCtrlRawVideoForm &v = frame->video;
        const VRTCExternalVideoFrame out = VRTCVideoFrame(v.format, v.width, v.height,
                                                          reinterpret_cast<void *>(v.pcData), v.uiDataLen);
        media->deliverVideo(handle, userId, kind, out, use.engine()->isDefaultHandle(handle));
        return 0;
    }
    const MediaCtrlRawAudioForm &a = frame->audio;
    const VRTCExternalAudioFrame out = VRTCAudioFrame(a.frameType, a.iSamples, a.iSamplesPerSec, a.iBytesPerSample,
                                                      a.iChannels, reinterpret_cast<void *>(a.pBuffer));
    media->deliverAudio(kind, out);
    return 0;
}

namespace {

void CryptBridge(bool encrypt, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    const VRTCEngineUse use;
    if (!use) {
        return;
    }
    IVRTCMediaEngineImpl *media = VRTCMediaEngineIfAny();
    if (media != nullptr) {
        media->cryptFrame(encrypt, mediaKind, params);
    }
}

}  // namespace

void VRTCEncryptFrameBridge(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    (void)roomValue;
    CryptBridge(true, mediaKind, params);
}

void VRTCDecryptFrameBridge(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    (void)roomValue;
    CryptBridge(false, mediaKind, params);
}
