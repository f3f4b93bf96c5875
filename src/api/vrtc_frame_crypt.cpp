#include "api/vrtc_frame_crypt.h"

#include <atomic>

#include "media_transport/media_frame_crypt.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kAudio = 0;
constexpr uint32_t kVideo = 1;
constexpr uint32_t kAuxVideo = 2;
// Audio frames shorter than this pass unchanged.
constexpr uint32_t kMinAudioFrame = 4;

const VRTCFrameCipherOps kDefaultOps = {&SetEncryptSec,          &AudioSetEncryptSec, &VideoFrameEncryptFrame,
                                        &VideoFrameDecryptFrame, &AudioFrameEncrypt,  &AudioFrameDecrypt};
std::atomic<const VRTCFrameCipherOps *> g_ops{&kDefaultOps};
VRTCFrameCipherOps g_installed{};

std::atomic<RtcFrameCryptCallback> g_appEncrypt{nullptr};
std::atomic<RtcFrameCryptCallback> g_appDecrypt{nullptr};

// Drops a frame that must not leave as it is.
void Drop(RtcFrameCryptParams *params)
{
    params->length = 0;
}

// Encryption needs room for the IV (escaping may need more, which the
// cipher checks): a frame without it is dropped rather than written past
// its buffer or sent in clear.
bool HasRoom(const char *name, const RtcFrameCryptParams *params)
{
    if (params->capacity < params->length || params->capacity - params->length < kVRTCFrameCryptGrowth) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, name, __FILE__, static_cast<uint32_t>(__LINE__),
                           "frame of %u bytes has no room for the IV (capacity %u), dropped", params->length,
                           params->capacity);
        return false;
    }
    return true;
}

// Runs one cipher step on a frame. Encryption needs room for the IV and
// drops a frame it cannot encrypt (a video frame that cannot be split into
// units included); decryption leaves the length of a frame it cannot
// decrypt as it was.
void Apply(const char *name, bool encrypt, int32_t (*step)(uint8_t *, uint32_t *, uint32_t), const char *failText,
           RtcFrameCryptParams *params)
{
    if (encrypt && !HasRoom(name, params)) {
        Drop(params);
        return;
    }
    const uint32_t before = params->length;
    const int32_t ret = step(params->pSamples, &params->length, params->capacity);
    if (ret == 0) {
        return;
    }
    RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, name, __FILE__, static_cast<uint32_t>(__LINE__), "%s: %d", failText,
                       ret);
    if (encrypt) {
        Drop(params);
    } else {
        params->length = before;
    }
}

void Transform(const char *name, bool encrypt, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    const VRTCFrameCipherOps &ops = VRTCGetFrameCipherOps();
    if (mediaKind == kVideo || mediaKind == kAuxVideo) {
        if (params != nullptr && params->pSamples != nullptr) {
            Apply(name, encrypt, encrypt ? ops.videoEncrypt : ops.videoDecrypt, "h264Parse.GetInfo failed", params);
        }
        return;
    }
    if (mediaKind != kAudio) {
        return;
    }
    if (params == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, name, __FILE__, static_cast<uint32_t>(__LINE__),
                           "%s pstParams is nullptr", name);
        return;
    }
    if (params->pSamples == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, name, __FILE__, static_cast<uint32_t>(__LINE__),
                           "%s pstParams->pSamples is nullptr", name);
        return;
    }
    if (params->length >= kMinAudioFrame) {
        Apply(name, encrypt, encrypt ? ops.audioEncrypt : ops.audioDecrypt, "audio frame transform failed", params);
    }
}

}  // namespace

const VRTCFrameCipherOps &VRTCGetFrameCipherOps()
{
    return *g_ops.load(std::memory_order_acquire);
}

void VRTCSetFrameCipherOps(const VRTCFrameCipherOps *ops)
{
    if (ops == nullptr) {
        g_ops.store(&kDefaultOps, std::memory_order_release);
        return;
    }
    g_installed = *ops;
    g_ops.store(&g_installed, std::memory_order_release);
}

void EncryptFrameCallback(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    (void)roomValue;
    Transform("EncryptFrameCallback", true, mediaKind, params);
}

void DecryptFrameCallback(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params)
{
    (void)roomValue;
    Transform("DecryptFrameCallback", false, mediaKind, params);
}

void setEncDecryptFrameCallbacks(RtcFrameCryptCallback encrypt, RtcFrameCryptCallback decrypt)
{
    g_appEncrypt.store(encrypt);
    g_appDecrypt.store(decrypt);
}

void getEncDecryptFrameCallbacks(RtcFrameCryptCallback *encrypt, RtcFrameCryptCallback *decrypt)
{
    *encrypt = g_appEncrypt.load();
    *decrypt = g_appDecrypt.load();
}
