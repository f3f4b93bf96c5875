// Media control: g_mediaCfg, its defaults, the keyed access and the small
// setters.
#include "media_ctrl/config/media_ctrl_config.h"

#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_log_mask.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Holds the process-wide g_mediaCfg, gives it its start-up defaults and lets callers change it by
// id or through direct setters. MediaCtrlSetConfig treats the encoder, sub-stream and mute-path
// ids itself and sends the rest through WordField, the table MediaCtrlGetConfig also uses once
// IsReadable has let the id pass. Most setters only store, but the encoder id goes on to apply its
// table and the smoothness preference calls into another module. The media address is the
// exception to the shared state: it lives in the block of a room.
constexpr uint32_t kDefaultBandwidth = 4096000;
constexpr uint32_t kDefaultAudioBitRate = 64000;
constexpr uint32_t kDefaultAuxBitRate = 2048000;
constexpr uint16_t kDefaultMixedPort = 10010;
constexpr uint16_t kDefaultAudioPort = 10010;
constexpr uint16_t kDefaultVideoPort = 10020;
// Audio, video and aux ports are spaced 10 apart, from 10010 to 10030; the mixed port shares 10010
// with audio.
constexpr uint16_t kDefaultAuxPort = 10030;
constexpr uint8_t kOpusPayloadType = 112;
constexpr uint8_t kVideoPayloadType = 122;
constexpr uint32_t kDefaultSampleRate = 16000;
constexpr uint32_t kDefaultPacketTimeMs = 20;
constexpr uint32_t kDefaultSubStreamFps = 15;
constexpr uint32_t kDefaultMaxDecodeFps = 30;
constexpr uint32_t kDefaultVolumeScale = 10;
// Replaces the 64000 bit/s start-up rate once MediaCtrlSetAudioConfig has been called.
constexpr uint32_t kLevelAudioBitRate = 30000;

// Copies four bytes instead of dereferencing a uint32_t pointer, so the caller's value needs no
// particular alignment. The caller must supply at least four readable bytes.
uint32_t ReadWord(const void *value)
{
    uint32_t word = 0;
    (void)memcpy_s(&word, sizeof(word), value, sizeof(word));
    return word;
}

// Counterpart of ReadWord: writes exactly four bytes to out, again without an alignment
// requirement.
void WriteWord(void *out, uint32_t word)
{
    (void)memcpy_s(out, sizeof(word), &word, sizeof(word));
}

// The u32 field of an id that is stored as one word; null for the others.
uint32_t *WordField(uint32_t cfgId)
{
    // Returning the address lets one switch serve both reading and writing. A new one-word id
    // needs a case here, and one in IsReadable as well if it may be read back.
    switch (cfgId) {
        case MEDIA_CFG_LOCAL_VIEW_MIRROR: return &g_mediaCfg.localViewMirrorMode;
        case MEDIA_CFG_ENCODER_MIRROR: return &g_mediaCfg.encoderMirrorMode;
        case MEDIA_CFG_FRONT_CAMERA: return &g_mediaCfg.frontCamera;
        case MEDIA_CFG_DEFAULT_STREAMTYPE: return &g_mediaCfg.defaultStreamType;
        case MEDIA_CFG_DEFAULT_MUTE_LOCAL_VIDEO: return &g_mediaCfg.defaultMuteLocalVideo;
        case MEDIA_CFG_MUTE_IMAGE_FPS: return &g_mediaCfg.muteImageFps;
        case MEDIA_CFG_LOCAL_VIEW_DISPLAY_MODE: return &g_mediaCfg.localViewDisplayMode;
        case MEDIA_CFG_EXT_ENCRYPTION: return &g_mediaCfg.extEncryptionEnabled;
        case MEDIA_CFG_ENTRUCK_ENABLE: return &g_mediaCfg.entruckEnabled;
        case MEDIA_CFG_ENTRUCK_PERIOD: return &g_mediaCfg.entruckPeriod;
        default: return nullptr;
    }
}

// Narrower than the set of writable ids: the mirror, camera, display-mode and default-mute ids can
// be set but not read by id. Each id listed here must be the mute path or have a case in
// WordField, because MediaCtrlGetConfig dereferences that result unchecked.
bool IsReadable(uint32_t cfgId)
{
    switch (cfgId) {
        case MEDIA_CFG_DEFAULT_STREAMTYPE:
        case MEDIA_CFG_MUTE_IMAGE_PATH:
        case MEDIA_CFG_MUTE_IMAGE_FPS:
        case MEDIA_CFG_EXT_ENCRYPTION:
        case MEDIA_CFG_ENTRUCK_ENABLE:
        case MEDIA_CFG_ENTRUCK_PERIOD: return true;
        default: return false;
    }
}

}  // namespace

extern "C" {

// Static storage makes this all zero at load, which is not the default state: localAudioEnabled,
// for one, is 0 until MediaCtrlConfigReset sets it to 1.
MediaCtrlConfig g_mediaCfg = {};
// Kept outside g_mediaCfg, so a configuration reset does not erase it.
char g_mediaCtrlAppId[MEDIA_CTRL_APP_ID_LEN] = {0};

// The zeroing has to come first, since it would wipe the defaults. Fields not assigned below stay
// zero, which leaves the frame callbacks null, the encoder table without valid rows and
// dual-stream mode off.
void MediaCtrlConfigReset(void)
{
    (void)memset_s(&g_mediaCfg, sizeof(g_mediaCfg), 0, sizeof(g_mediaCfg));
    g_mediaCfg.bandwidths = kDefaultBandwidth;
    g_mediaCfg.audioBitRate = kDefaultAudioBitRate;
    // Video starts with the whole bandwidth; multi-stream mode also writes these two fields
    // together with one value.
    g_mediaCfg.videoBitRate = kDefaultBandwidth;
    g_mediaCfg.auxBitRate = kDefaultAuxBitRate;
    g_mediaCfg.mixedBasePort = kDefaultMixedPort;
    g_mediaCfg.audioBasePort = kDefaultAudioPort;
    g_mediaCfg.videoBasePort = kDefaultVideoPort;
    g_mediaCfg.auxBasePort = kDefaultAuxPort;
    // Only the first entry of each codec table is filled, the others stay zero. Video and aux use
    // the same payload type.
    g_mediaCfg.audioCodecs[0] = {1, 0, kOpusPayloadType, 1, kDefaultSampleRate};
    g_mediaCfg.videoCodecs[0] = {1, 0, kVideoPayloadType};
    g_mediaCfg.auxCodecs[0] = {1, 0, kVideoPayloadType};
    g_mediaCfg.audioChannels = 1;
    g_mediaCfg.audioSampleRate = kDefaultSampleRate;
    g_mediaCfg.audioPacketTime = kDefaultPacketTimeMs;
    g_mediaCfg.secCap = 0;
    g_mediaCfg.localAudioEnabled = 1;
    g_mediaCfg.localVideoEnabled = 1;
    g_mediaCfg.subStreamEnc.frameRate = kDefaultSubStreamFps;
    g_mediaCfg.defaultMuteLocalVideo = 1;
    g_mediaCfg.maxDecodeFrameRate = kDefaultMaxDecodeFps;
    g_mediaCfg.recordingScale = kDefaultVolumeScale;
    g_mediaCfg.playbackScale = kDefaultVolumeScale;
    g_mediaCfg.localViewDisplayMode = 1;
    g_mediaCfg.networkTestUpBitrate = kDefaultBandwidth;
    g_mediaCfg.networkTestDownBitrate = kDefaultBandwidth;
    MEDIA_CTRL_CALL(MediaVideoResTableInit)();
    // The watermark is stored outside g_mediaCfg, so the zeroing above does not reach it and it
    // needs its own reset.
    MediaCtrlResetAuxWaterMark();
    MediaCtrlInitVideoPoorNetworkMode();
}

void MediaCtrlInitVideoPoorNetworkMode(void)
{
    // Both fields belong to g_mediaCfg, so this has to run after the zeroing in
    // MediaCtrlConfigReset, which calls it last.
    g_mediaCfg.videoPoorNetworkMode = 1;
    g_mediaCfg.pncType = 1;
    // The application id goes to the log only in masked form, through this zeroed scratch copy of
    // the same capacity.
    char masked[MEDIA_CTRL_APP_ID_LEN] = {0};
    RtcLogStringMasking(g_mediaCtrlAppId, masked, sizeof(masked));
    RTC_LOG_INF("MediaCtrlInitVideoPoorNetworkMode videoPoorNetworkMode init: [%d], appId: %s",
                static_cast<int>(g_mediaCfg.videoPoorNetworkMode), masked);
}

// No size is passed with value, so cfgId alone decides how many bytes are read; an id paired with
// a smaller object would be read past its end.
uint32_t MediaCtrlSetConfig(uint32_t cfgId, const void *value)
{
    if (value == nullptr) {
        RTC_LOG_ERR("invalid input param, cfgID:%u", cfgId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (cfgId == MEDIA_CFG_VIDEO_ENCODER) {
        return MediaCtrlSetVideoEncConfig(static_cast<const MediaVideoEncConfig *>(value));
    }
    if (cfgId == MEDIA_CFG_SUBSTREAM_ENCODER) {
        const int ret = memcpy_s(&g_mediaCfg.subStreamEnc, sizeof(g_mediaCfg.subStreamEnc), value,
                                 sizeof(MediaCtrlSubStreamEnc));
        if (ret != 0) {
            RTC_LOG_ERR("secure func memcpy_s failed, %d", ret);
        }
        return MEDIA_CTRL_OK;
    }
    if (cfgId == MEDIA_CFG_MUTE_IMAGE_PATH) {
        // Reads the full 256 bytes however short the text is, so the caller must pass a whole
        // buffer and not just a string.
        const int ret = memcpy_s(g_mediaCfg.muteImagePath, sizeof(g_mediaCfg.muteImagePath), value,
                                 MEDIA_CTRL_PATH_LEN);
        if (ret != 0) {
            RTC_LOG_ERR("secure func memcpy_s failed, %d", ret);
        }
        // The path is used as text: it always ends within the buffer.
        g_mediaCfg.muteImagePath[MEDIA_CTRL_PATH_LEN - 1] = '\0';
        return MEDIA_CTRL_OK;
    }
    uint32_t *field = WordField(cfgId);
    if (field == nullptr) {
        RTC_LOG_ERR("invalid cfgID:%d", static_cast<int>(cfgId));
        return MEDIA_CTRL_ERR_PARAM;
    }
    *field = ReadWord(value);
    // Word ids are only stored; unlike the encoder id, nothing is pushed to open sessions here.
    return MEDIA_CTRL_OK;
}

// The id is checked before the pointer, so an unreadable id is reported as such even when out is
// null. On either error out is left untouched.
uint32_t MediaCtrlGetConfig(uint32_t cfgId, void *out)
{
    if (!IsReadable(cfgId)) {
        RTC_LOG_ERR("invalid cfgID:%d", static_cast<int>(cfgId));
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (out == nullptr) {
        RTC_LOG_ERR("invalid input param, cfgID:%u", cfgId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The whole 256-byte buffer is copied, terminator included, so out must have room for all of
    // it.
    if (cfgId == MEDIA_CFG_MUTE_IMAGE_PATH) {
        (void)memcpy_s(out, MEDIA_CTRL_PATH_LEN, g_mediaCfg.muteImagePath, sizeof(g_mediaCfg.muteImagePath));
        return MEDIA_CTRL_OK;
    }
    // The dereference holds because IsReadable passed the id and the mute path, its only id
    // without a word field, has been handled.
    WriteWord(out, *WordField(cfgId));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetDefaultStreamType(void)
{
    // Only a stored 1 gives 2; any other value, including the 0 left by a reset, gives 3.
    return g_mediaCfg.defaultStreamType == 1 ? 2U : 3U;
}

// The address is kept per room block. An unknown room or a failed copy is only logged and the
// result is still 0, so callers cannot tell from it whether the address was stored. A null ip
// stores an empty text.
uint32_t MediaCtrlSetMediaIpAddr(const char *roomId, const char *ip)
{
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = MediaCtrlCbBlockFromRoomId(roomId, &block);
    if (ret != MEDIA_CTRL_OK || block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetCbBlock failed, %u", ret);
        return MEDIA_CTRL_OK;
    }
    const int copy = strcpy_s(block->localMediaIp, sizeof(block->localMediaIp), ip == nullptr ? "" : ip);
    if (copy != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copy);
    }
    return MEDIA_CTRL_OK;
}

// When the room has no block the result is 0 and buffer is not written, so callers should
// initialise it beforehand.
uint32_t MediaCtrlGetMediaIpAddr(const char *roomId, char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        RTC_LOG_ERR("invalid input param");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = MediaCtrlCbBlockFromRoomId(roomId, &block);
    if (ret != MEDIA_CTRL_OK || block == nullptr) {
        // No room yet: no media address to give, and no failure.
        RTC_LOG_INF("MediaCtrlCbGetCbBlock failed, %u", ret);
        return MEDIA_CTRL_OK;
    }
    // The size must cover the terminator too; an address that does not fit gives the general
    // error.
    if (strcpy_s(buffer, size, block->localMediaIp) != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

// The callback is kept only when enable is exactly 1; otherwise the old pointer is dropped, so no
// stale callback remains.
void MediaCtrlSetExtAudioFrameOutput(uint32_t enable, MediaCtrlFrameOutFunc callback)
{
    g_mediaCfg.extAudioFrameOutEnabled = enable;
    g_mediaCfg.audioFrameOutFun = enable == 1 ? callback : nullptr;
}

void MediaCtrlSetExtVideoFrameOutput(const MediaCtrlExtVideoOutSettings *settings, MediaCtrlFrameOutFunc localCallback,
                                     MediaCtrlFrameOutFunc remoteCallback)
{
    if (settings == nullptr) {
        RTC_LOG_ERR("invalid input param");
        return;
    }
    // Local and remote output are switched independently, and each call replaces both callbacks.
    // The local format is stored even if local output is off.
    g_mediaCfg.extLocalVideoFrameOutFun = settings->localEnable == 1 ? localCallback : nullptr;
    g_mediaCfg.remoteVideoFrameOutFun = settings->remoteEnable == 1 ? remoteCallback : nullptr;
    g_mediaCfg.localVideoOutFormat = settings->localFormat;
}

void MediaCtrlSetExtDataFrameOutput(uint32_t enable, MediaCtrlFrameOutFunc callback)
{
    // There is no separate enable flag for data frames: a non-null pointer is the only record that
    // output is on.
    g_mediaCfg.dataFrameOutFun = enable == 1 ? callback : nullptr;
}

void MediaCtrlSetExtAudioCapture(uint32_t enable, uint32_t sampleRate, uint32_t channels)
{
    // These sampleRate and channels fields are separate from audioSampleRate and audioChannels,
    // which MediaCtrlSetAudioConfig writes. They are overwritten even when capture is being turned
    // off.
    g_mediaCfg.isEnableExtAudioCapture = enable;
    g_mediaCfg.sampleRate = sampleRate;
    g_mediaCfg.channels = channels;
    RTC_LOG_INF("isEnableExtAudioCapture:%u, sampleRate:%u, channels:%u", enable, sampleRate, channels);
}

void MediaCtrlSetExtVideoCapture(uint32_t enable)
{
    g_mediaCfg.isEnableExtVideoCapture = enable;
    RTC_LOG_INF("isEnableExtVideoCapture:%u", enable);
}

void MediaCtrlSetExtDataCapture(uint32_t enable)
{
    g_mediaCfg.isEnableExtDataCapture = enable;
    RTC_LOG_INF("isEnableExtDataCapture:%u", enable);
}

void MediaCtrlSetAudioConfig(uint32_t level)
{
    RTC_LOG_INF("MediaCtrlSetAudioConfig level:%d ", static_cast<int>(level));
    g_mediaCfg.audioBitRate = kLevelAudioBitRate;
    g_mediaCfg.audioSampleRate = kDefaultSampleRate;
    g_mediaCfg.audioChannels = 1;
}

// An unchanged value returns before the aux call, so setting 0 right after a reset does nothing. A
// new value is stored before that call and stays stored if the call returns an error, which is
// passed to the caller.
uint32_t MediaCtrlSetPreferenceSmooth(const char *roomId, uint32_t prefer)
{
    if (g_mediaCfg.isPreferenceSmooth == prefer) {
        RTC_LOG_INF("MediaCtrlSetPreferenceSmooth not changed, [%u]", prefer);
        return MEDIA_CTRL_OK;
    }
    g_mediaCfg.isPreferenceSmooth = prefer;
    return MEDIA_CTRL_CALL(MediaCtrlSetAuxPerfenence)(roomId);
}

}  // extern "C"
