// The stream manager's raw-audio callbacks and the engine data hooks that
// feed them (see media_audio_stream_mgr.h): the before-encode and
// after-encode hooks on the up channel, the before-decode hook on each down
// channel.
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_vme_ops.h"
#include "support/securec.h"

// Holds the raw-audio callbacks of the application and passes them the frames the engine hands out
// at three points: before encoding, after encoding and before decoding. The setters store the
// callbacks in atomics; HookFor then sets or takes off the engine hook of a channel. One static
// function is registered for all three points, with the manager as user data, and it picks the
// callback by point on every frame. A replaced callback therefore takes effect with the next
// frame, without a new registration.
void CRTCAudioStreamMgr::RTCAudioSetAllStreamCallBack(MediaFrameCallback callback)
{
    // RTCAudioCloseStream clears this callback, while the three data callbacks outlive a close and
    // serve the next streams.
    m_pfnAllStream.store(callback);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "all stream callback=%p", reinterpret_cast<void *>(callback));
}

void CRTCAudioStreamMgr::RTCAudioSetDataCallBack(MediaFrameCallback beforeEncode, MediaFrameCallback afterEncode,
                                                 MediaFrameCallback beforeDecode)
{
    // Storing sets no engine hook: channels get theirs at the next stream update. A down stream
    // already open is hooked when an open request lists its SSRC again.
    m_pfnBeforeEncode.store(beforeEncode);
    m_pfnAfterEncode.store(afterEncode);
    m_pfnBeforeDecode.store(beforeDecode);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "before encode callback=%p, after encode callback=%p, before decode callback=%p",
               reinterpret_cast<void *>(beforeEncode), reinterpret_cast<void *>(afterEncode),
               reinterpret_cast<void *>(beforeDecode));
}

void CRTCAudioStreamMgr::RTCAudioUpdateBeforeEncodeCallBack(MediaFrameCallback beforeEncode)
{
    // Stored ahead of the hook, so the first hooked frame already finds the callback. Without an
    // up stream the value waits for RTCAudioUpdateUpStream.
    m_pfnBeforeEncode.store(beforeEncode);
    const uint32_t up = m_uiUpSsrc.load();
    CRTCAudioStream *stream = Find(up);
    if (stream == nullptr) {
        return;
    }
    const int32_t channel = stream->Channel();
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "stream exist, UpStreamSsrc(0x%x) channelId %d", up, channel);
    HookFor(channel, AUDIO_HOOK_BEFORE_ENCODE, beforeEncode, true);
    stream->Release();
}

void CRTCAudioStreamMgr::RTCAudioSetDataHookCallback(int32_t channel, int32_t point)
{
    // The manager goes along as user data and comes back as pUser, the static callback's only way
    // to its manager.
    const int32_t ret = MediaVme()->VME_AudioDataHook_Register(
        channel, point, reinterpret_cast<void *>(&CRTCAudioStreamMgr::RTCAudioDataHookCallBack), this, 0);
    VMEApiCallError(ret, "VME_AudioDataHook_Register");
}

void CRTCAudioStreamMgr::RTCAudioReSetDataHookCallback(int32_t channel, int32_t point)
{
    const int32_t ret = MediaVme()->VME_AudioDataHook_UnRegister(channel, point, nullptr, this);
    VMEApiCallError(ret, "VME_AudioDataHook_UnRegister");
}

// With a null callback, unset decides: true takes the hook off, false leaves the channel as it is.
void CRTCAudioStreamMgr::HookFor(int32_t channel, int32_t point, MediaFrameCallback callback, bool unset)
{
    if (channel < 0) {
        return;  // no engine channel to hook
    }
    if (callback != nullptr) {
        RTCAudioSetDataHookCallback(channel, point);
    } else if (unset) {
        RTCAudioReSetDataHookCallback(channel, point);
    }
}

int32_t CRTCAudioStreamMgr::RTCAudioDataHookCallBack(VME_HOOK_DATA_STRU *data)
{
    if (data == nullptr || data->pData == nullptr || data->pUser == nullptr) {
        return 0;
    }
    auto *mgr = static_cast<CRTCAudioStreamMgr *>(data->pUser);
    MediaFrameCallback callback = nullptr;
    switch (data->iPoint) {
        case AUDIO_HOOK_AFTER_ENCODE:
            callback = mgr->m_pfnAfterEncode.load();
            break;
        case AUDIO_HOOK_BEFORE_DECODE:
            callback = mgr->m_pfnBeforeDecode.load();
            break;
        case AUDIO_HOOK_BEFORE_ENCODE:
            callback = mgr->m_pfnBeforeEncode.load();
            break;
        default:
            break;
    }
    if (callback == nullptr) {
        return 0;
    }
    MediaRawFrame frame;
    const int zeroed = memset_s(&frame, sizeof(frame), 0, sizeof(frame));
    if (zeroed != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "memset_s stMediaFrame error=%d", zeroed);
        return 0;
    }
    frame.enMediaType = 0;
    MediaAudioFrame &audio = frame.param.stAudioFrame;
    audio.eFrameType = 0;
    audio.iSamples = data->iSamples;
    audio.iSamplesPerSec = data->iSampleRate;
    // The frame points into the engine's own buffer without a copy, so the callback edits the
    // samples in place.
    audio.pBuffer = static_cast<uint8_t *>(data->pData);
    audio.uiDataLen = static_cast<uint32_t>(data->iLength);
    audio.uiBufferLen = static_cast<uint32_t>(data->iValue);
    // The engine's hooks carry 16-bit samples; its flag word tells stereo
    // PCM apart, which is still 2 bytes a sample.
    audio.iBytesPerSample = 2;
    audio.iChannels = 1;
    if (data->iPoint == AUDIO_HOOK_BEFORE_ENCODE) {
        AudioRecordingFrameParam recording{};
        RTCAudioGetRecordingFrameParam(&recording);
        if (recording.bValid != 0) {
            audio.iChannels = recording.iChannels;
        }
    }
    callback(mgr->m_uiHookSessionId.load(), &frame);
    // The callback may change the length too: if it sets uiDataLen from 640 to 320, the engine
    // gets 320 back.
    data->iLength = static_cast<int32_t>(audio.uiDataLen);
    return 0;
}
