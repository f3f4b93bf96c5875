// External frame encryption: media control's encrypt-after-encoder and
// decrypt-before-decoder hooks hand every encoded frame to the
// application's callbacks with its buffer size.
//
// An encrypting room never lets a frame leave in clear: enabling needs both
// callbacks, the hooks stay registered whatever the server's video
// transport mode, and a frame that the encrypt hook cannot pass through the
// callback (no callback, no room for the 16-byte IV, a returned length above
// the buffer) leaves with length 0, which the media layer drops.
#include <atomic>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

enum : uint32_t { kAudio = 0, kVideo = 1, kData = 2, kKinds = 3 };
constexpr uint64_t kLogEvery = 500;
constexpr uint32_t kIvRoom = 16;
constexpr uint32_t kAudioCapsCallbacksMask = 128;
constexpr uint32_t kVideoCapsVideoCallbacksMask = 4;
constexpr uint32_t kVideoCapsDataCallbacksMask = 8;

std::atomic<RtcFrameCryptCallback> g_encrypt{nullptr};
std::atomic<RtcFrameCryptCallback> g_decrypt{nullptr};
std::atomic<MediaFrameCallback> g_encryptHook{nullptr};
std::atomic<MediaFrameCallback> g_decryptHook{nullptr};
std::atomic<uint64_t> g_encryptCount[kKinds];
std::atomic<uint64_t> g_decryptCount[kKinds];

const char *const kName[kKinds] = {"audio", "video", "data"};

// Where the payload of a frame lies.
struct Payload {
    uint8_t **data;
    uint32_t *length;
    uint32_t capacity;
};

bool PayloadOf(MediaRawFrame *frame, Payload *out)
{
    if (frame->enMediaType == kAudio) {
        MediaAudioFrame &a = frame->param.stAudioFrame;
        *out = {&a.pBuffer, &a.uiDataLen, a.uiBufferLen};
        return true;
    }
    if (frame->enMediaType == kVideo || frame->enMediaType == kData) {
        MediaVideoFrame &v = frame->param.stVideoFrame;
        *out = {&v.pcData, &v.uiDataLen, v.uiBufferLen};
        return true;
    }
    return false;
}

void Drop(const char *why, uint32_t kind, const Payload &p)
{
    RTC_LOG_ERR("%s frame dropped: %s (datalen:%u, bufferSize:%u)", kName[kind], why, *p.length, p.capacity);
    *p.length = 0;
}

uint32_t CryptHook(MediaSessionId sessionId, MediaRawFrame *frame, bool encrypt)
{
    if (frame == nullptr) {
        RTC_LOG_ERR("mediaFrame is null!");
        return 1;
    }
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! session id:%u", sessionId);
        return 1;
    }
    Payload p{};
    if (!PayloadOf(frame, &p)) {
        return 0;
    }
    const uint32_t kind = frame->enMediaType;
    const uint64_t count = (encrypt ? g_encryptCount : g_decryptCount)[kind].fetch_add(1, std::memory_order_relaxed) + 1;
    const bool log = count % kLogEvery == 1;
    const char *dir = encrypt ? "encrypt" : "decrypt";
    const char *countName = encrypt ? "EncryptCount" : "DecryptCount";
    if (log) {
        RTC_LOG_INF("%s %s datalen:%d, bufferSize:%d, %s%s:%llu", kName[kind], dir, static_cast<int>(*p.length),
                    static_cast<int>(p.capacity), kName[kind], countName, static_cast<unsigned long long>(count));
    }
    RtcFrameCryptCallback callback = (encrypt ? g_encrypt : g_decrypt).load(std::memory_order_acquire);
    if (callback == nullptr) {
        if (encrypt && __atomic_load_n(&g_mediaCfg.extEncryptionEnabled, __ATOMIC_RELAXED) != 0) {
            Drop("no encrypt callback", kind, p);
        }
        return 0;
    }
    if (*p.length > p.capacity || (encrypt && p.capacity - *p.length < kIvRoom)) {
        Drop("no room", kind, p);
        return 0;
    }
    MediaCtrlCryptFrame record{*p.data, *p.length, p.capacity};
    callback(block->roomHandle, kind, &record);
    if (record.length > p.capacity) {
        Drop("length above the buffer", kind, p);
        return 0;
    }
    *p.length = record.length;
    if (log && !(encrypt && kind == kData)) {
        const char *after = !encrypt && kind == kVideo ? "" : "after ";
        RTC_LOG_INF("%s%s %s datalen:%d, bufferSize:%d, %s%s:%llu", after, kName[kind], dir, static_cast<int>(*p.length),
                    static_cast<int>(p.capacity), kName[kind], countName, static_cast<unsigned long long>(count));
    }
    return 0;
}

uint32_t SetAudioCaps(MediaAudioCaps *caps)
{
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

void LogHooks(const char *member, uint32_t memberMask, uint32_t mask, MediaFrameCallback encrypt,
              MediaFrameCallback decrypt)
{
    RTC_LOG_INF("%s.uiParamMask:%d, mask:%d, encryptCallback :%p, decryptCallback: %p", member,
                static_cast<int>(memberMask), static_cast<int>(mask), reinterpret_cast<void *>(encrypt),
                reinterpret_cast<void *>(decrypt));
}

// The video (stVideoCalbacks) or data (stDataCallbacks) hooks of a session;
// both members carry the encrypt and decrypt slots under mask bits 2 and 4.
uint32_t SetVideoOrDataHooks(MediaCtrlCbBlock *block, bool data, MediaFrameCallback encrypt,
                             MediaFrameCallback decrypt)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    const uint32_t slots = VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK | VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK;
    if (data) {
        caps.uiParamMask = kVideoCapsDataCallbacksMask;
        caps.stDataCallbacks.uiParamMask = slots;
        caps.stDataCallbacks.pfnEncryptAfterEncode = encrypt;
        caps.stDataCallbacks.pfnDecryptBeforeDecode = decrypt;
    } else {
        caps.uiParamMask = kVideoCapsVideoCallbacksMask;
        caps.stVideoCalbacks.uiParamMask = slots;
        caps.stVideoCalbacks.pfnEncryptAfterEncode = encrypt;
        caps.stVideoCalbacks.pfnDecryptBeforeDecode = decrypt;
    }
    LogHooks(data ? "stDataCallbacks" : "stVideoCalbacks", slots, caps.uiParamMask, encrypt, decrypt);
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set video caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

void RegisterAll(MediaCtrlCbBlock *block, MediaFrameCallback encrypt, MediaFrameCallback decrypt)
{
    (void)MediaCtrlSetMediaAudioEncryptDecryptProc(block, encrypt, decrypt);
    (void)MediaCtrlSetMediaVideoEncryptDecryptProc(block, encrypt, decrypt);
    (void)MediaCtrlSetMediaDataEncryptDecryptProc(block, encrypt, decrypt);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetExtEncryptionConfigProc(MediaCtrlCbBlock *block, uint32_t enable, void *encryptCallback,
                                             void *decryptCallback)
{
    RTC_LOG_INF("enable:%u, mediaCtrlCbBlock:%p, encryptCallback:%p, decryptCallback:%p", enable,
                static_cast<void *>(block), encryptCallback, decryptCallback);
    if (enable != 0 && (encryptCallback == nullptr || decryptCallback == nullptr)) {
        RTC_LOG_ERR("external encryption needs both callbacks");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    __atomic_store_n(&g_mediaCfg.extEncryptionEnabled, enable, __ATOMIC_RELAXED);
    g_encrypt.store(reinterpret_cast<RtcFrameCryptCallback>(encryptCallback), std::memory_order_release);
    g_decrypt.store(reinterpret_cast<RtcFrameCryptCallback>(decryptCallback), std::memory_order_release);
    g_encryptHook.store(enable != 0 ? &MediaCtrlMediaEncryptFrameOutputHook : nullptr);
    g_decryptHook.store(enable != 0 ? &MediaCtrlMediaDecryptFrameOutputHook : nullptr);
    if (block != nullptr) {
        RegisterAll(block, g_encryptHook.load(), g_decryptHook.load());
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetMediaAudioEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                  MediaFrameCallback decrypt)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaAudioCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = kAudioCapsCallbacksMask;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_AFTER_ENCODE_MASK | MEDIA_AUDIO_CBK_BEFORE_DECODE_MASK;
    caps.stAudioCallbacks.pfnAfterEncode = encrypt;
    caps.stAudioCallbacks.pfnBeforeDecode = decrypt;
    LogHooks("stAudioCallbacks", caps.stAudioCallbacks.uiParamMask, caps.uiParamMask, encrypt, decrypt);
    return SetAudioCaps(&caps);
}

uint32_t MediaCtrlSetMediaVideoEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                  MediaFrameCallback decrypt)
{
    return SetVideoOrDataHooks(block, false, encrypt, decrypt);
}

uint32_t MediaCtrlSetMediaDataEncryptDecryptProc(MediaCtrlCbBlock *block, MediaFrameCallback encrypt,
                                                 MediaFrameCallback decrypt)
{
    return SetVideoOrDataHooks(block, true, encrypt, decrypt);
}

void MediaCtrlApplyExtEncryption(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return;
    }
    MediaFrameCallback encrypt = g_encryptHook.load();
    MediaFrameCallback decrypt = g_decryptHook.load();
    RTC_LOG_INF("isEnableExtEncrypt :%d, extEncryptionFrameOutFun: %p, extDecryptionFrameOutFun:%p, "
                "videoPoorNetworkMode:%d",
                static_cast<int>(g_mediaCfg.extEncryptionEnabled), reinterpret_cast<void *>(encrypt),
                reinterpret_cast<void *>(decrypt), static_cast<int>(g_mediaCfg.videoPoorNetworkMode));
    // Registered in every video transport mode while encryption is on.
    const bool on = g_mediaCfg.extEncryptionEnabled != 0 && encrypt != nullptr && decrypt != nullptr;
    RegisterAll(block, on ? encrypt : nullptr, on ? decrypt : nullptr);
}

uint32_t MediaCtrlIsExtEncryptEnable(void)
{
    return g_mediaCfg.extEncryptionEnabled;
}

uint32_t MediaCtrlMediaEncryptFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame)
{
    return CryptHook(sessionId, frame, true);
}

uint32_t MediaCtrlMediaDecryptFrameOutputCallback(MediaSessionId sessionId, MediaRawFrame *frame)
{
    return CryptHook(sessionId, frame, false);
}

void MediaCtrlMediaEncryptFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame)
{
    (void)CryptHook(sessionId, frame, true);
}

void MediaCtrlMediaDecryptFrameOutputHook(MediaSessionId sessionId, MediaRawFrame *frame)
{
    (void)CryptHook(sessionId, frame, false);
}

}  // extern "C"
