// Media control: the room-level operations of the remote-user and
// media-state handling that media control already holds the data for (the
// local audio stream uid, the top-N count, the local audio mute, stopping
// all remote audio).
#include "media_ctrl/media_ctrl_user_media.h"

#include "media_ctrl/media_ctrl_down_audio.h"
#include "media_ctrl/media_ctrl_join.h"
#include "media_ctrl/media_ctrl_result.h"
#include "media_ctrl/media_ctrl_up_stream.h"
#include "support/rtc_log.h"

namespace {

MediaCtrlCbBlock *Block(const char *roomId, MediaCtrlCbId *id)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbId local = 0;
    if (MediaCtrlRoomBlock(roomId, id != nullptr ? id : &local, &block) != MEDIA_CTRL_OK) {
        return nullptr;
    }
    return block;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlCheckAudioStreamUid(const char *roomId, uint64_t streamUid)
{
    const MediaCtrlCbBlock *block = Block(roomId, nullptr);
    return (block != nullptr && streamUid != 0 && block->localAudioStreamUid == streamUid) ? 1U : 0U;
}

uint32_t MediaCtrlGetTopNVoice(const char *roomId, uint32_t *count)
{
    const MediaCtrlCbBlock *block = Block(roomId, nullptr);
    if (block == nullptr || count == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    *count = block->topNVoice;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlMuteLocalAudioStream(const char *roomId, uint32_t mute)
{
    MediaCtrlCbId id = 0;
    if (Block(roomId, &id) == nullptr) {
        RTC_LOG_ERR("MediaCtrlMuteLocalAudioStream: no block for the room");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlMuteLocalAudioStreamProc(id, mute);
}

uint32_t MediaCtrlStopAllRemoteAudio(const char *roomId)
{
    MediaCtrlCbId id = 0;
    if (Block(roomId, &id) == nullptr) {
        RTC_LOG_ERR("MediaCtrlStopAllRemoteAudio: no block for the room");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlStopAllRemoteAudioProc(id);
}

}  // extern "C"
