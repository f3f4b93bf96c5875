// Media control: the local audio and video switches of a room, kept in the
// media configuration so that a room joined later follows them, and the
// video up streams started or stopped with the local video.
#include "media_ctrl/media_ctrl_cb.h"
#include "media_ctrl/media_ctrl_config.h"
#include "media_ctrl/media_ctrl_local_cap.h"
#include "media_ctrl/media_ctrl_local_view.h"
#include "media_ctrl/media_ctrl_result.h"
#include "media_ctrl/media_ctrl_up_stream.h"
#include "support/rtc_log.h"

namespace {

// Answers reads of the two local switches and turns local capture and the video up stream on or
// off for one room. The calls that change something look up the block id from the room id and pass
// it to procedures elsewhere, whose result goes back to the caller. Both switches live in the
// shared g_mediaCfg. The audio one is written here, at once for an empty room id and otherwise
// after its procedure succeeded, while the video one is only read here.
constexpr uint32_t kVideo = 1;

// The room's block id, or MEDIA_CTRL_CB_ID_NONE, which the procedures
// report as a missing block.
MediaCtrlCbId BlockIdOf(const char *roomId)
{
    // The result decides, not the output: when the lookup fails, the value in id is ignored and
    // the none id is returned.
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_CB_ID_NONE;
    }
    return id;
}

uint32_t ReadSwitch(const uint32_t &value, uint32_t *enabled)
{
    if (enabled == nullptr) {
        RTC_LOG_ERR("enabled is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    *enabled = value;
    return MEDIA_CTRL_OK;
}

// The camera on or off for the room's block (a room without one is
// reported as a missing block); forMeeting switches between camera and
// picture instead.
uint32_t EnableVideo(const char *roomId, uint32_t enable, bool forMeeting)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // There is no branch for an empty room id as in the audio switch: it is looked up like any
    // other id, and nothing is stored in g_mediaCfg here.
    const MediaCtrlCbId id = BlockIdOf(roomId);
    const uint32_t ret = forMeeting ? MediaCtrlEnableLocalVideoProcForMeeting(id, enable, 1)
                                    : MediaCtrlEnableLocalVideoProc(id, enable);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR(forMeeting ? "MediaCtrlEnableLocalVideoForMeeting result false: %u"
                               : "MediaCtrlEnableLocalVideoProc result false: %u",
                    ret);
    }
    return ret;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetLocalAudioEnabled(uint32_t *enabled)
{
    return ReadSwitch(g_mediaCfg.localAudioEnabled, enabled);
}

uint32_t MediaCtrlGetLocalVideoEnabled(uint32_t *enabled)
{
    return ReadSwitch(g_mediaCfg.localVideoEnabled, enabled);
}

uint32_t MediaCtrlEnableLocalAudio(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalAudio enabled:%u", enable);
    // With external audio capture on, the call succeeds without touching the room or the stored
    // switch. This test comes before the null check, so even a null roomId returns MEDIA_CTRL_OK
    // here.
    if (g_mediaCfg.isEnableExtAudioCapture != 0) {
        RTC_LOG_INF("MediaCtrlEnableLocalAudio EnableExtAudioFrameIn");
        return MEDIA_CTRL_OK;
    }
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (roomId[0] == '\0') {
        RTC_LOG_INF("MediaCtrlEnableLocalAudio roomId is empty, save enable flag to localAudioEnabled.");
        g_mediaCfg.localAudioEnabled = enable;
        return MEDIA_CTRL_OK;
    }
    const uint32_t ret = MediaCtrlEnableLocalAudioProc(BlockIdOf(roomId), enable);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlEnableLocalAudioProc failed! ret:%u", ret);
        return ret;
    }
    // Stored only after the procedure succeeded, so a failed call leaves the earlier switch value
    // for later readers.
    g_mediaCfg.localAudioEnabled = enable;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableLocalVideo(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalVideo enabled:%u", enable);
    return EnableVideo(roomId, enable, false);
}

uint32_t MediaCtrlEnableLocalVideoForMeeting(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalVideoForMeeting enabled:%u", enable);
    return EnableVideo(roomId, enable, true);
}

// An unknown room ends here with MEDIA_CTRL_ERR_NO_ROOM, unlike the enable calls, which pass the
// none id on to their procedure.
uint32_t MediaCtrlStartVideoUpStream(const char *roomId, uint32_t start)
{
    RTC_LOG_INF("MediaCtrlStartVideoUpStream start:%u", start);
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    // The direction test comes before the start value is looked at, so a stop is refused as well
    // when sending video is not supported.
    if (MediaCtrlIsSupportSendOrRecvStream(id, kVideo, 1) == 0) {
        RTC_LOG_ERR("MediaCtrlStartVideoUpStream not support send stream!");
        return MEDIA_CTRL_ERR_DIRECTION;
    }
    // Only the exact value 1 starts the stream; 0, but also 2, goes on to the stop below.
    if (start == 1) {
        const uint32_t ret = MediaCtrlStartUpStream(id, nullptr, kVideo);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStartUpStream failed! ret:%u", ret);
        }
        return ret;
    }
    const uint32_t ret = MediaCtrlStopUpStream(id, kVideo);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStopUpStream failed! ret:%u", ret);
    }
    return ret;
}

}  // extern "C"
