// Media control: the echo test, a private media session without a room
// whose one audio stream sends on SSRC 100 and plays the stream received on
// SSRC 100.
#include <atomic>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

// Runs at most one audio loopback session at a time and records it in g_echoTestMediaSessionID.
// Starting creates a session, opens its audio stream and then adds the stream to be played,
// undoing the earlier steps if a later one fails. The id is published only after all three
// succeed, and stopping closes the stream, deletes the session and then clears the id. Starting
// twice or stopping when idle is harmless and returns 0.
constexpr int64_t kNoEchoTest = -1;
constexpr uint32_t kEchoSsrc = 100;
constexpr uint32_t kEchoBandwidth = 64000;
constexpr uint32_t kEchoPayloadType = 112;
// In kHz, unlike the configuration's sample rates: 16 here matches its 16000.
constexpr uint32_t kEchoSampleRateKhz = 16;
constexpr uint64_t kEchoUserNo = 65535;

// The echo test's media session; -1 while none runs.
std::atomic<int64_t> g_echoTestMediaSessionID{kNoEchoTest};

// Closes the audio stream, waits (bounded) until it is closed and deletes
// the session.
void CloseAndDelete(MediaSessionId session)
{
    (void)MEDIA_CloseStream_Caller(session, MEDIA_STREAM_AUDIO);
    // A wait that does not succeed only skips the log line; the session is deleted either way.
    if (MediaCtrlWaitStreamClosed(session, MEDIA_STREAM_AUDIO) == 0) {
        RTC_LOG_INF("MediaCtrlCloseStream close audio stream OK");
    }
    (void)MEDIA_DeleteSession_Caller(session);
}

}  // namespace

extern "C" {

// The unnamed argument has no effect. Each failure returns the media error and leaves the stored
// id at -1, so a later start can try again.
uint32_t MediaCtrlStartEchoTest(int32_t)
{
    const int64_t running = g_echoTestMediaSessionID.load();
    if (running != kNoEchoTest) {
        RTC_LOG_WARN("g_echoTestMediaSessionID not null, session id: %d", static_cast<int>(running));
        return MEDIA_CTRL_OK;
    }
    MediaSessionId session = 0;
    if (MEDIA_CreateSession_Caller(&session) != 0) {
        RTC_LOG_ERR("call MEDIA_CreateSession fail");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    chan.bEncrypted = 0;
    chan.uiBandwidth = kEchoBandwidth;
    chan.pfnSendPktCb = nullptr;
    MediaAudioChanParam &audio = chan.chan.stAudioChanParam;
    audio.enProtocolType = MEDIA_AUDIO_CODEC_OPUS;
    audio.ulPayloadType = kEchoPayloadType;
    // Taken from the shared configuration, so it is 20 after MediaCtrlConfigReset and 0 if that
    // has not run.
    audio.ulPacketTime = g_mediaCfg.audioPacketTime;
    audio.ulSampleRate = kEchoSampleRateKhz;
    audio.ulChannelNum = 1;
    // Start and end are equal, so the range holds the single SSRC 100. The stream added below
    // names the same number, which is what ties the played audio to the sent audio.
    audio.stSvcSendSsrcRange.uiSendSsrcStart = kEchoSsrc;
    audio.stSvcSendSsrcRange.uiSendSsrcEnd = kEchoSsrc;
    // If opening fails there is no stream to close, so the session is deleted directly instead of
    // through CloseAndDelete.
    if (MEDIA_OpenStream_Caller(session, &chan) != 0) {
        RTC_LOG_ERR("call MEDIA_OpenStream fail");
        (void)MEDIA_DeleteSession_Caller(session);
        return MEDIA_CTRL_ERR_MEDIA;
    }
    MediaAudioStreamParam stream{};
    stream.uiStreamNum = 1;
    stream.uiUserNo = kEchoUserNo;
    stream.bNeedCallBack = 0;
    stream.stAudioStream.uiSsrc = kEchoSsrc;
    stream.stAudioStream.gain = 0;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &stream};
    // From here on the stream is open, so a failure has to close it before the session is deleted.
    if (MEDIA_UpdateStream_Caller(session, &update) != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
        CloseAndDelete(session);
        return MEDIA_CTRL_ERR_MEDIA;
    }
    g_echoTestMediaSessionID.store(session);
    RTC_LOG_INF("MediaCtrlStartEchoTest OK, mediaSessionID: %d", static_cast<int>(session));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopEchoTest(void)
{
    // The id is cleared only at the end, so MediaCtrlIsEchoTestRunning still answers 1 while the
    // close is being waited for.
    const int64_t running = g_echoTestMediaSessionID.load();
    if (running == kNoEchoTest) {
        RTC_LOG_INF("g_echoTestMediaSessionID null");
        return MEDIA_CTRL_OK;
    }
    const auto session = static_cast<MediaSessionId>(running);
    CloseAndDelete(session);
    RTC_LOG_INF("MediaCtrlStopEchoTest OK, mediaSessionID: %d", static_cast<int>(session));
    g_echoTestMediaSessionID.store(kNoEchoTest);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlIsEchoTestRunning(void)
{
    // The comparison is with -1, so a session whose id is 0 would count as running.
    return g_echoTestMediaSessionID.load() != kNoEchoTest ? 1U : 0U;
}

}  // extern "C"
