// Media control: settings of a room's media that the room session reads or
// changes while joined: the negotiated media server address, the default
// image shown instead of the camera, the reference-frame capability of the
// up streams and the answer to the service's up-stream change request.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "support/rtc_log.h"
#include "support/securec.h"

extern "C" {

// Resolves a room id to its control block and then reads or changes that room's media settings.
// The image path and frame rate go through the shared configuration first, so they outlive a call
// for an unknown room, and are then applied to the room. The up-stream answer is decoded into
// capabilities and an audio stream id, which are handed on separately. Unknown rooms give an error
// code or are logged, and the address buffer passed in must hold MEDIA_CTRL_MEDIA_ADDR_LEN bytes.
uint32_t MediaCtrlGetMediaAddr(const char *roomId, char *addr)
{
    if (roomId == nullptr || addr == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    const char *sfu = block->negotiated.sfuIp;
    // The length is bounded to one less than the buffer, which leaves room for the terminator; a
    // longer address is cut, not refused.
    if (strncpy_s(addr, MEDIA_CTRL_MEDIA_ADDR_LEN, sfu, strnlen(sfu, MEDIA_CTRL_MEDIA_ADDR_LEN - 1)) != 0) {
        RTC_LOG_ERR("mediaAddr copy fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetImage(const char *roomId, const char *imagePath, uint32_t frameRate)
{
    // The settings are stored even when the room is not known yet: the
    // join applies them later.
    if (imagePath != nullptr) {
        char path[MEDIA_CTRL_PATH_LEN] = {0};
        (void)strncpy_s(path, sizeof(path), imagePath, strnlen(imagePath, sizeof(path) - 1));
        (void)MediaCtrlSetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, path);
    }
    // A rate of 0, like a null path, means no change, so a caller can update one of the two
    // settings alone.
    if (frameRate != 0) {
        (void)MediaCtrlSetConfig(MEDIA_CFG_MUTE_IMAGE_FPS, &frameRate);
    }
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Both values are read back from the configuration, because this call may have supplied only
    // one of them while the room needs the pair.
    char path[MEDIA_CTRL_PATH_LEN] = {0};
    uint32_t ret = MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, path);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetConfig image failed! ret:%u", ret);
        return ret;
    }
    uint32_t fps = 0;
    ret = MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_FPS, &fps);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetConfig fps failed! ret:%u", ret);
        return ret;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetImage get cb Id fail");
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    return MediaCtrlSetImageProc(id, path, fps);
}

uint32_t MediaCtrlEnableImage(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("Call MediaCtrlEnableImage, enabled:%u", enable);
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbGetId(roomId, &id);
    // The lookup result is not tested above, so the outcome for an unknown room is whatever this
    // call returns.
    const uint32_t ret = MediaCtrlEnableImageProc(id, enable);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlEnableImage result false");
    }
    return ret;
}

void MediaCtrlSetLtrfCapacity(MediaCtrlUpStreamCaps *caps, uint32_t ltrFrame)
{
    if (caps == nullptr) {
        return;
    }
    // The same value goes into all entries of the array, with no test of which ones are in use.
    for (MediaCtrlUpStreamCap &entry : caps->entries) {
        entry.referenceFrame = ltrFrame;
    }
}

void MediaCtrlAppSetRsp(const char *roomId, const char *text)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("roomId not exist! roomId:%s", roomId == nullptr ? "" : roomId);
        return;
    }
    MediaCtrlUpStreamCaps caps{};
    uint64_t audioStreamUid = 0;
    // Capabilities are applied only after a successful decode, so a malformed answer leaves the
    // present ones in place.
    if (MediaCtrlDecodeAppsetRspJson(&caps, &audioStreamUid, text) == MEDIA_CTRL_OK) {
        MediaCtrlSetUpStreamCaps(id, &caps, 0);
    }
    // Tested apart from the decode result; 0 means that no audio stream id was obtained.
    if (audioStreamUid != 0) {
        MediaCtrlSetLocalAudioStreamUid(id, audioStreamUid);
    }
}

}  // extern "C"
