/*
 * Turns the activity detector's frame SNR into talk spurts and sends a notification once enough
 * loud frames have gathered within one spurt. VME_VoiceDetect_Feed does the counting on a given
 * record; VoiceDetect feeds it g_detector and decides on the report. Frames have an effect only
 * after VoiceDetectInit and then StartVoiceDetect; VoiceDetectInit zeroes the record, so it also
 * stops a running detector. StopVoiceDetect clears just the started flag, so noise levels and
 * spurt state stay for the next start.
 */
#include "audio_engine/signal/voice_detect.h"

#include <cstring>
#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"

namespace {

constexpr int32_t kLoudSnrQ7 = 800;  // 6.25 dB
constexpr int32_t kSpurtStartMs = 160;
constexpr int32_t kSpurtEndQuietMs = 160;

// The application's thread starts, stops and resets the detector while the
// capture processing feeds it: every use holds the lock (the notification
// goes out after it is released).
std::mutex g_detectorLock;
VME_VOICE_DETECT_STRU g_detector;

void CountFrame(VME_VOICE_DETECT_STRU &r)
{
    ++r.talkFrames;
    ++r.voiceFrameCount;
}

}  // namespace

int32_t VME_VoiceDetect_InitRecord(VME_VOICE_DETECT_STRU *record)
{
    if (record == nullptr) {
        return 1;
    }
    std::memset(record, 0, sizeof(*record));
    if (VME_Vad_Init(&record->vad) != 0) {
        return 4;
    }
    record->initialised = 1;
    return 0;
}

int32_t VME_VoiceDetect_Feed(VME_VOICE_DETECT_STRU *record, const int16_t *samples, int32_t count,
                             int32_t sampleRate)
{
    if (record == nullptr || samples == nullptr) {
        return 1;
    }
    if (sampleRate != 8000 && sampleRate != 16000) {
        return 2;
    }
    if (count >= 480) {
        return 3;
    }
    VME_VOICE_DETECT_STRU &r = *record;
    const int32_t ms = count * 1000 / sampleRate;
    r.warmUpMs += ms;
    r.reportMs += ms;
    if (r.warmUpMs >= kVmeVoiceDetectWarmUpMs) {
        r.warmedUp = 1;
    }
    // Runs during warm-up too, so that the noise levels have had a second to adapt before an SNR
    // is judged.
    VME_Vad_Analyse(&r.vad, &r.last, samples, count);
    if (r.warmedUp == 0) {
        return 0;
    }
    if (r.last.snrQ7 >= kLoudSnrQ7) {
        // Without pending quiet time each loud frame counts. After a pause, 160 ms of loud time is
        // needed first, and of those frames just the last one counts.
        if (r.talking != 0 && r.quietMs == 0) {
            CountFrame(r);
        } else {
            // Loud time adds up towards a spurt, also across quiet frames
            // outside a spurt.
            r.talkMs += ms;
            if (r.talkMs >= kSpurtStartMs) {
                r.talking = 1;
                r.talkMs = 0;
                r.quietMs = 0;
                CountFrame(r);
            }
        }
    } else if (r.talking != 0) {
        r.quietMs += ms;
        // Quiet time adds up over several pauses until 160 ms of loud time clears it. With 10 ms
        // frames, 16 quiet ones keep the spurt; the 17th ends it and drops its frame count.
        if (r.quietMs > kSpurtEndQuietMs) {
            r.talkFrames = 0;
            r.voiceFrameCount = 0;
            r.talkMs = 0;
            r.quietMs = 0;
            r.talking = 0;
        }
    }
    return 0;
}

int32_t VoiceDetectInit()
{
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "begin");
    std::lock_guard<std::mutex> guard(g_detectorLock);
    const int32_t ret = VME_VoiceDetect_InitRecord(&g_detector);
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "fail nRet:%d", 4);
        std::memset(&g_detector, 0, sizeof(g_detector));
        return 4;
    }
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "success");
    return 0;
}

void VoiceDetectUnInit()
{
    std::lock_guard<std::mutex> guard(g_detectorLock);
    if (g_detector.initialised != 0) {
        std::memset(&g_detector, 0, sizeof(g_detector));
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". VoiceDetectUnInit ");
    }
}

int32_t StartVoiceDetect()
{
    std::lock_guard<std::mutex> guard(g_detectorLock);
    if (g_detector.initialised == 0) {
        return 4;
    }
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". StartVoiceDetect begin g_bStart:%d", g_detector.started);
    if (g_detector.started == 0) {
        g_detector.started = 1;
        g_detector.voiceFrameCount = 0;
        // Starts with the gap already elapsed, so the first report waits only for the frame count.
        g_detector.reportMs = kVmeVoiceDetectReportGapMs;
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". StartVoiceDetect end g_bStart:%d", g_detector.started);
    }
    return 0;
}

int32_t StopVoiceDetect()
{
    std::lock_guard<std::mutex> guard(g_detectorLock);
    g_detector.started = 0;
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". StopVoiceDetect g_bStart:%d", g_detector.started);
    return 0;
}

void VoiceDetect(const int16_t *samples, int32_t count, int32_t sampleRate)
{
    std::unique_lock<std::mutex> guard(g_detectorLock);
    if (g_detector.initialised == 0 || g_detector.started == 0) {
        return;
    }
    if (VME_VoiceDetect_Feed(&g_detector, samples, count, sampleRate) != 0) {
        return;
    }
    // Loud frames inside the gap don't count. With 10 ms frames of unbroken talk, the 500th frame
    // after a report is the first to count and the 609th brings the next report, after about 6.1
    // s.
    if (g_detector.reportMs < kVmeVoiceDetectReportGapMs) {
        g_detector.voiceFrameCount = 0;
        return;
    }
    if (g_detector.voiceFrameCount >= kVmeVoiceDetectReportFrames) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". VoiceDetect voiceframecnt:%d", g_detector.voiceFrameCount);
        g_detector.voiceFrameCount = 0;
        g_detector.reportMs = 0;
        // std::mutex is not recursive: a handler run on this thread that called StopVoiceDetect
        // would block on a lock still held here.
        guard.unlock();
        int32_t talking = 1;
        VME_Notify_SendEvent(VME_VOICE_DETECT_NOTIFY, &talking);
    }
}

const VME_VOICE_DETECT_STRU *VoiceDetectRecord()
{
    return &g_detector;
}
