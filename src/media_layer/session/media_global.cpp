// Set-up, tear-down and log settings of the media layer.
#include "media_layer/session/media_global.h"

#include <cstring>
#include <mutex>

#include "media_layer/session/media_audio_member.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "support/rtc_srtp_lib.h"
#include "support/securec.h"

namespace {

// Starts the media layer's parts in a fixed order (audio, video engine, video SRTP, heartbeat
// SRTP, messages) and unwinds the earlier ones when a later one fails. A flag per part records
// what is running, and the tear-down helpers act only on set flags. The log settings take a
// separate path: SetMediaLogParams opens the log and stores the audio and video values, which the
// next set-up reads, so it has to run before SetMediaGlobalConfigs to have an effect there. The
// flags have no lock, so set-up and tear-down must not overlap.
constexpr char kLogFileName[] = "rtc_media.log";
constexpr size_t kLogFileBuffer = 258;

// Log settings kept by the last MEDIA_SetMediaLog for the next MEDIA_Init.
struct KeptLogSettings {
    char directory[MEDIA_LOG_PATH_LEN] = {};
    int32_t audioLevel = 0;
    int32_t audioSize = 0;
    int32_t audioTraceMode = 0;
    int32_t videoLevel = 0;
    int32_t videoSize = 0;
};

// Guards g_kept only; hold it just for the copy, never across a call into the audio or video side.
std::mutex g_keptLock;
KeptLogSettings g_kept;

// What the last successful set-up started, so that the tear-down (or an
// unwinding set-up) undoes exactly that.
bool g_audioStarted = false;
bool g_heartbeatSrtp = false;
bool g_videoSrtp = false;
bool g_videoLoaded = false;

// Heartbeat SRTP needs the SRTP library for the whole life of the media
// layer; the library's one switch counts its users.
int32_t HeartBeatSrtpInit()
{
    const int32_t ret = RtcSrtpLibAcquire();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "Leave, HeartBeatSrtpInit failed, iRet=%d", ret);
        return ret;
    }
    g_heartbeatSrtp = true;
    return 0;
}

void HeartBeatSrtpUninit()
{
    // The flag pairs each release with one acquire; a second release would take away another
    // user's hold on the counted library.
    if (g_heartbeatSrtp) {
        (void)RtcSrtpLibRelease();
        g_heartbeatSrtp = false;
    }
}

void VideoSrtpUninit()
{
    if (g_videoSrtp) {
        (void)VME_SvcSrtpUninit();
        g_videoSrtp = false;
    }
}

void UnloadVideo()
{
    if (g_videoLoaded) {
        const uint32_t ret = UninitVideo();
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unload video failed, ret=%d", static_cast<int32_t>(ret));
        }
        // Cleared even when the unload failed, unlike in UninitMediaService, which keeps the flag
        // and returns the error.
        g_videoLoaded = false;
    }
}

void UnloadAudio()
{
    if (g_audioStarted) {
        (void)MediaAudio()->Unload();
        g_audioStarted = false;
    }
}

// Loads the video engine and starts per-SSRC video SRTP; a failure undoes
// the video steps. While the loading of the built-in engine is switched
// off (media_video_engine.h) it is skipped; the net-adapt mode still
// decides the sessions' RTP-stack connections.
int32_t SetUpVideo(const MediaInitParam *param)
{
    if (VideoEngineLoadingEnabled() == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "video engine loading switched off: skipped");
        MediaVideoSetNetAdaptMode(param->bRtpStackMode == 1 ? 1U : 0U);
    } else {
        // This local copy must outlive the LoadVideo call, because video.pcLogPath points into it.
        const MediaKeptVideoLog kept = MediaGetKeptVideoLog();
        VideoInitParam video{};
        video.pcLogPath = kept.directory;
        video.uiLogLevel = static_cast<uint32_t>(kept.level);
        video.uiLogSize = static_cast<uint32_t>(kept.size);
        video.uiNetAdaptMode = param->bRtpStackMode;
        const uint32_t loaded = LoadVideo(&video);
        if (loaded != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Leave, load video failed, iRet=%d", static_cast<int32_t>(loaded));
            MediaVideoSetNetAdaptMode(0);
            return static_cast<int32_t>(loaded);
        }
        g_videoLoaded = true;
    }
    // Runs even when engine loading was skipped; on failure UnloadVideo then does nothing, as
    // g_videoLoaded was not set.
    const int32_t ret = VME_SvcSrtpInit();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Leave, VME_SvcSrtpInit failed, iRet=%d", ret);
        UnloadVideo();
        MediaVideoSetNetAdaptMode(0);
        return ret;
    }
    g_videoSrtp = true;
    return 0;
}

}  // namespace

// Returns 0 or the failing step's own code. The caller passes a non-null param; a part disabled in
// it is skipped, while heartbeat SRTP and the message set-up always run.
int32_t SetMediaGlobalConfigs(const MediaInitParam *param)
{
    if (param->bEnableAudio != 0) {
        MediaAudioGlobalInitParam audio{};
        CheckSafeFuncRet("CMedia::SetMediaGlobalConfigs szDeviceName", "strncpy_s",
                         strncpy_s(audio.szDeviceName, sizeof(audio.szDeviceName), param->szDeviceName,
                                   strnlen(param->szDeviceName, MEDIA_DEVICE_SCHEME_MAX_CHARS)),
                         MEDIA_MODULE_AUDIO);
        {
            // The inner block releases the lock before GlobalInit, so the audio set-up does not
            // run under it.
            std::lock_guard<std::mutex> lock(g_keptLock);
            audio.iAudioLogLevel = g_kept.audioLevel;
            audio.iAudioLogSize = g_kept.audioSize;
            audio.iAudioTraceMode = g_kept.audioTraceMode;
            CheckSafeFuncRet("CMedia::SetMediaGlobalConfigs acLogPath", "strcpy_s",
                             strcpy_s(audio.acLogPath, sizeof(audio.acLogPath), g_kept.directory),
                             MEDIA_MODULE_AUDIO);
        }
        const uint32_t ret = MediaAudio()->GlobalInit(&audio);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "Leave, audio global init failed, iRet=%u", ret);
            return static_cast<int32_t>(ret);
        }
        g_audioStarted = true;
        MediaAudio()->SetEventCallback(&MediaAudioEventNotify);
    }
    if (param->bEnableVideo == 0) {
        // Clears a mode left by an earlier set-up that had video.
        MediaVideoSetNetAdaptMode(0);
    } else {
        const int32_t ret = SetUpVideo(param);
        if (ret != 0) {
            UnloadAudio();
            return ret;
        }
    }
    const int32_t ret = HeartBeatSrtpInit();
    if (ret != 0) {
        // Undoes the steps in reverse order; the flags make the calls harmless for parts that were
        // not started.
        VideoSrtpUninit();
        UnloadVideo();
        MediaVideoSetNetAdaptMode(0);
        UnloadAudio();
        return ret;
    }
    (void)CMediaMsg::Init();
    return 0;
}

int32_t UninitMediaService(void)
{
    // Message handling ends before the parts it may use are torn down. If that fails, nothing else
    // is touched and all flags stay as they were.
    const int32_t ret = CMediaMsg::Finish();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "finish media thread failed, ret=%d", ret);
        return ret;
    }
    VideoSrtpUninit();
    HeartBeatSrtpUninit();
    // Not done through UnloadVideo, because the connections have to go first and a failed unload
    // is returned to the caller.
    if (g_videoLoaded) {
        // The sessions' RTP-stack connections go before the engine. A
        // session kept past this must not keep their ids: the next engine
        // numbers its connections from 0 again, and deleting the session
        // would delete another session's connections.
        (void)MediaManager().DeleteAllMediaVrtpConnection();
        const uint32_t unloaded = UninitVideo();
        if (unloaded != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "unload video failed, ret=%d", static_cast<int32_t>(unloaded));
            return static_cast<int32_t>(unloaded);
        }
        g_videoLoaded = false;
    }
    MediaVideoSetNetAdaptMode(0);
    UnloadAudio();
    // The log closes last, so that the steps above can still report their failures.
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "UninitMediaService done.");
    (void)MediaLogExit();
    return 0;
}

int32_t SetMediaLogParams(const MediaFullLogParam *param)
{
    if (param->bMediaLogSwitch == 0) {
        return 0;  // nothing opened, nothing kept
    }
    int32_t level = param->SonaraLogLevel;
    // Only 0 to 3 are accepted: 3 stays 3, while 7 or -1 becomes 0. The audio and video levels are
    // stored further down without such a check.
    if (level < 0 || level > 3) {
        level = 0;
    }
    const int32_t sizeKb = static_cast<int32_t>(param->uSonaraLogSize * 1024U);
    char directory[MEDIA_LOG_PATH_LEN] = {};
    const size_t pathLen = strnlen(param->acLogPath, sizeof(param->acLogPath));
    // Keeps two bytes free, one for the slash that may be added and one for the terminator.
    if (pathLen >= sizeof(directory) - 1 ||
        strncpy_s(directory, sizeof(directory), param->acLogPath, pathLen) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "log path of %zu characters does not fit", pathLen);
        return -1;
    }
    // "/tmp/a" has length 6, so the slash goes to index 6 and the zeroed buffer ends the string at
    // 7. An empty path stays empty, which makes the log file name relative instead of placing it
    // in the root.
    if (pathLen > 0 && directory[pathLen - 1] != '/') {
        directory[pathLen] = '/';
    }
    char file[kLogFileBuffer] = {};
    // The file name takes 13 characters, so a directory of more than 244, slash included, fails
    // here, before the log is opened or any setting stored.
    if (strcpy_s(file, sizeof(file), directory) != 0 || strcat_s(file, sizeof(file), kLogFileName) != 0) {
        return -1;
    }
    // An open log only changes its level; its file and size stay. The new directory is still
    // stored below for the audio and video sides.
    if (MediaLogIsOpen()) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "Change log param");
        MediaLogSetLevel(level);
    } else if (MediaLogInit(level, sizeKb, file) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "CMedia::SetMediaLogParams, call LogOne_Open Failed!");
        return -1;
    } else {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "RTC Media, built at %s,%s", __DATE__, __TIME__);
    }
    // Reached only after every check passed, so a failed call leaves the previous settings whole.
    // One lock over all the fields keeps readers from seeing a mix of two calls.
    std::lock_guard<std::mutex> lock(g_keptLock);
    (void)strcpy_s(g_kept.directory, sizeof(g_kept.directory), directory);
    g_kept.audioLevel = param->iAudioLogLevel;
    g_kept.audioSize = param->iAudioLogSize;
    g_kept.audioTraceMode = param->iAudioTraceMode;
    g_kept.videoLevel = param->iVideoLogLevel;
    g_kept.videoSize = param->iVideoLogSize;
    return 0;
}

// Returns a copy, so the caller needs no lock. Before the first successful SetMediaLogParams the
// directory is empty and the numbers are 0.
MediaKeptVideoLog MediaGetKeptVideoLog(void)
{
    MediaKeptVideoLog kept{};
    std::lock_guard<std::mutex> lock(g_keptLock);
    (void)strcpy_s(kept.directory, sizeof(kept.directory), g_kept.directory);
    kept.level = g_kept.videoLevel;
    kept.size = g_kept.videoSize;
    return kept;
}
