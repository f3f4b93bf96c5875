/* External media: the process-wide record of switches and callbacks.
 * Written on the service main thread, read by application threads pushing
 * frames and by media-layer threads handing frames out, so every field is
 * an atomic. The record and its read-only switches live here
 * (rtc_ext_media_state.cpp), below media control, which reads them; the
 * media features set them (media_feature/rtc_ext_media.h). */
#ifndef DODADA_CONTROL_BASE_RTC_EXT_MEDIA_RECORD_H
#define DODADA_CONTROL_BASE_RTC_EXT_MEDIA_RECORD_H

#include <atomic>
#include <cstdint>

#include "dodada/rtc_api_records.h"

/* The application's output callback: room id, user id (both empty for
 * audio), 1 for a remote frame, the frame. Its result is handed back to the
 * media layer. */
using RtcExtMediaFrameOutFunc = uint32_t (*)(const char *roomId, const char *userId, uint32_t isRemote,
                                             RtcExtMediaFrame *frame);

// Readers on application and media threads never take a lock.
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the switches are lock-free words");

struct RtcExtMediaState {
    std::atomic<uint32_t> inited{0};
    std::atomic<uint32_t> remoteAudioOutEnable{0};
    std::atomic<uint32_t> localVideoOutEnable{0};
    std::atomic<uint32_t> remoteVideoOutEnable{0};
    std::atomic<uint32_t> remoteDataOutEnable{0};
    std::atomic<uint32_t> videoOutFormat{0};
    std::atomic<uint32_t> videoOutFormat2{0};
    std::atomic<RtcExtMediaFrameOutFunc> audioOutCallback{nullptr};
    std::atomic<RtcExtMediaFrameOutFunc> videoOutCallback{nullptr};
    std::atomic<RtcExtMediaFrameOutFunc> dataOutCallback{nullptr};
    std::atomic<uint32_t> extAudioSourceEnable{0};
    std::atomic<uint32_t> extVideoSourceEnable{0};
    std::atomic<uint32_t> extDataSourceEnable{0};
    std::atomic<uint32_t> textureSupport{0};
    std::atomic<uint32_t> extAudioSampleRate{0};
    std::atomic<uint32_t> extAudioChannels{0};
    std::atomic<uint32_t> videoUseTexture{0};  /* external video source format is texture */
    std::atomic<uint32_t> dataUseTexture{0};   /* screen-share source format is texture */
    std::atomic<uint32_t> pushedVideoFrames{0};
};

/* The one record of the process. */
RtcExtMediaState &RtcExtMediaGetState();
/* Sets every field to 0 (initialisation and shutdown). */
void RtcExtMediaResetState();

/* A switch as its readers on other threads see it: acquire loads, release
 * stores. */
inline uint32_t RtcExtMediaLoad(const std::atomic<uint32_t> &word)
{
    return word.load(std::memory_order_acquire);
}

inline void RtcExtMediaStore(std::atomic<uint32_t> &word, uint32_t value)
{
    word.store(value, std::memory_order_release);
}

#endif
