// External media: the one record of switches and callbacks, and the reads
// of its switches on any thread.
#include "control_base/rtc_ext_media_state.h"

#include "control_base/rtc_ext_media_record.h"
#include "dodada/rtc_error.h"
#include "support/rtc_log.h"

namespace {

// Each field is atomic by itself but the record as a whole is not: a reader that loads two fields
// can see one from before a change and the other from after it.
RtcExtMediaState g_state;

}  // namespace

RtcExtMediaState &RtcExtMediaGetState()
{
    return g_state;
}

void RtcExtMediaResetState()
{
    // The words are cleared through this list because a struct of atomics cannot be assigned as a
    // whole, so a new uint32_t field has to be added here or it keeps its value across a reset.
    // inited comes first, so RtcExtMediaSetTextureSupport starts refusing before the rest is
    // cleared.
    for (std::atomic<uint32_t> *word :
         {&g_state.inited, &g_state.remoteAudioOutEnable, &g_state.localVideoOutEnable,
          &g_state.remoteVideoOutEnable, &g_state.remoteDataOutEnable, &g_state.videoOutFormat,
          &g_state.videoOutFormat2, &g_state.extAudioSourceEnable, &g_state.extVideoSourceEnable,
          &g_state.extDataSourceEnable, &g_state.textureSupport, &g_state.extAudioSampleRate,
          &g_state.extAudioChannels, &g_state.videoUseTexture, &g_state.dataUseTexture,
          &g_state.pushedVideoFrames}) {
        RtcExtMediaStore(*word, 0);
    }
    g_state.audioOutCallback.store(nullptr);
    g_state.videoOutCallback.store(nullptr);
    g_state.dataOutCallback.store(nullptr);
}

extern "C" {

uint32_t RtcExtMediaSetTextureSupport(uint32_t support)
{
    // The flag is refused until inited is non-zero; after that the value is stored as given, not
    // reduced to 0 or 1.
    if (RtcExtMediaLoad(g_state.inited) == 0) {
        RTC_LOG_ERR("ext media is uninit");
        return RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL;
    }
    RTC_LOG_INF("tex2d RtcExtMediaSetTextureSupport support:%u", support);
    RtcExtMediaStore(g_state.textureSupport, support);
    return 0;
}

uint32_t RtcExtMediaGetTextureSupport(void)
{
    return RtcExtMediaLoad(g_state.textureSupport);
}

uint32_t RtcExtMediaVideoExternalUseTexture(void)
{
    return RtcExtMediaLoad(g_state.videoUseTexture);
}

uint32_t RtcExtMediaDataExternalUseTexture(void)
{
    return RtcExtMediaLoad(g_state.dataUseTexture);
}

uint32_t RtcExtMediaIsExtAudioSourceEnable(void)
{
    return RtcExtMediaLoad(g_state.extAudioSourceEnable);
}

uint32_t RtcExtMediaIsExtVideoSourceEnable(void)
{
    return RtcExtMediaLoad(g_state.extVideoSourceEnable);
}

uint32_t RtcExtMediaIsExtDataSourceEnable(void)
{
    return RtcExtMediaLoad(g_state.extDataSourceEnable);
}

uint32_t RtcExtMediaIsRemoteAudioOutEnable(void)
{
    return RtcExtMediaLoad(g_state.remoteAudioOutEnable);
}

uint32_t RtcExtMediaIsRemoteVideoOutEnable(void)
{
    return RtcExtMediaLoad(g_state.remoteVideoOutEnable);
}

uint32_t RtcExtMediaIsRemoteDataOutEnable(void)
{
    return RtcExtMediaLoad(g_state.remoteDataOutEnable);
}

// Computed on each call from the present source settings: at 48000 Hz and 2 channels, 48000 / 100
// = 480 samples, times 2 bytes, times 2 channels, gives 1920 bytes. The integer division comes
// first, so a rate that is not a multiple of 100 is rounded down.
uint32_t RtcExtMediaGetAudioFrameLen(void)
{
    if (RtcExtMediaLoad(g_state.extAudioSourceEnable) == 0) {
        return 0;
    }
    // 10 ms of 16-bit samples in every channel.
    return RtcExtMediaLoad(g_state.extAudioSampleRate) / 100U * 2U * RtcExtMediaLoad(g_state.extAudioChannels);
}

}  // extern "C"
