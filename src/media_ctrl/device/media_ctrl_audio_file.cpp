// Audio files played by the media layer's own file player.
#include "media_ctrl/device/media_ctrl_audio_file.h"

#include <string.h>

#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

// Stands for whatever non-zero code the media layer gives; the code itself appears only in the
// log.
constexpr uint32_t kFileRefused = 1;
constexpr uint32_t kFileNameTooLong = 3;

// Shared by stop, pause and resume, which differ only in the operation. The index must be one that
// MediaCtrlStartAudioFile gave out. done is a format string with a single %d for that index.
uint32_t FileOperation(int32_t playIndex, uint32_t operType, const char *done)
{
    MediaAudioFilePlayParam param {};
    param.iPlayIndex = playIndex;
    param.operType = operType;
    uint32_t ret = MEDIA_AudioFilePlay_Caller(&param);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_AudioFilePlay fail, playIndex:%d, ret:%u", playIndex, ret);
        return kFileRefused;
    }
    RTC_LOG_INF(done, playIndex);
    return 0;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlStartAudioFile(const char *fileName, uint32_t playMode, uint32_t cycle, int32_t *playIndex)
{
    MediaAudioFilePlayParam param {};
    param.playType = playMode != 0 ? 1U : 0U;
    param.iPlayIndex = 0;
    param.operType = MEDIA_FILE_PLAY_START;
    param.iLoop = static_cast<int32_t>(cycle);
    param.iMixWithMic = 0;
    param.fVolumeScaling = 1.0F;
    // The length must stay below the buffer size because the terminator is copied too: a name of
    // 255 characters takes 256 bytes. The check comes before the media call, so a rejected name
    // starts nothing.
    if (fileName == nullptr || strlen(fileName) >= sizeof(param.fileName)) {
        RTC_LOG_ERR("fileName copy fail");
        return kFileNameTooLong;
    }
    (void)memcpy(param.fileName, fileName, strlen(fileName) + 1);
    RTC_LOG_INF("playMode:%u, cycle:%u", playMode, cycle);
    // The record carries the answer as well: iPlayIndex goes in as 0 and is read back after
    // success.
    uint32_t ret = MEDIA_AudioFilePlay_Caller(&param);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_AudioFilePlay fail, ret:%u", ret);
        return kFileRefused;
    }
    // A caller may pass null, but then the index is only logged, and stop, pause and resume need
    // it.
    if (playIndex != nullptr) {
        *playIndex = param.iPlayIndex;
    }
    RTC_LOG_INF("playIndex:%d", param.iPlayIndex);
    return 0;
}

uint32_t MediaCtrlStopAudioFile(int32_t playIndex)
{
    return FileOperation(playIndex, MEDIA_FILE_PLAY_STOP, "StopAudioFile success, playIndex:%d");
}

uint32_t MediaCtrlPauseAudioFile(int32_t playIndex)
{
    return FileOperation(playIndex, MEDIA_FILE_PLAY_PAUSE, "PauseAudioFile success, playIndex:%d");
}

uint32_t MediaCtrlResumeAudioFile(int32_t playIndex)
{
    return FileOperation(playIndex, MEDIA_FILE_PLAY_RESUME, "ResumeAudioFile success, playIndex:%d");
}

}  // extern "C"
