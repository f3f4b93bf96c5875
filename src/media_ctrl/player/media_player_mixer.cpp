// The player's audio mixer: the decoded frames queued for the capture and
// render sides, and the per-frame mixing work on the audio threads.
#include <stdlib.h>
#include <string.h>

#include "support/securec.h"
#include "media_ctrl/player/media_player_impl.h"
#include "media_ctrl/trace/media_trace_ops.h"
#include "support/rtc_log.h"

namespace {

// Direction values double as indexes into queues_, so the two constants must stay 0 and 1.
constexpr int32_t kCapture = 0;
constexpr int32_t kRender = 1;

// Releases with free() because frame buffers come from malloc. Clearing the pointer keeps a second
// call on the same record from freeing the block twice.
void FreeFrame(PlayerAudioFrame *frame)
{
    free(frame->frame.pBuffer);
    frame->frame.pBuffer = nullptr;
}

void ZeroData(MediaAudioFrame *frame)
{
    if (frame->pBuffer != nullptr && frame->uiDataLen > 0) {
        (void)memset(frame->pBuffer, 0, frame->uiDataLen);
    }
}

}  // namespace

void AdjustFrameVolume(MediaAudioFrame *frame, int32_t volume)
{
    // The data is taken as 16-bit samples whatever the channel count, so 320 bytes give 160
    // samples and an odd trailing byte is left alone.
    auto *samples = reinterpret_cast<int16_t *>(frame->pBuffer);
    uint32_t count = frame->uiDataLen / sizeof(int16_t);
    for (uint32_t i = 0; i < count; ++i) {
        // The product is formed in 32 bits before the division, which holds for volumes up to
        // 65535. At volume 200 a sample of 20000 gives 40000 and is clamped to 32767; at volume 50
        // a sample of -5 gives -2.
        int32_t scaled = static_cast<int32_t>(samples[i]) * volume / 100;
        if (scaled > INT16_MAX) {
            scaled = INT16_MAX;
        } else if (scaled < INT16_MIN) {
            scaled = INT16_MIN;
        }
        samples[i] = static_cast<int16_t>(scaled);
    }
}

VlRtcMediaPlayerAudioMixer::VlRtcMediaPlayerAudioMixer(VlRtcMediaPlayer *owner) : owner_(owner) {}

VlRtcMediaPlayerAudioMixer::~VlRtcMediaPlayerAudioMixer()
{
    EmptyQueues();
}

// Takes no lock itself: DropFrames and Reset call it with mutex_ held, and locking the
// non-recursive mutex again here would deadlock.
void VlRtcMediaPlayerAudioMixer::EmptyQueues()
{
    for (auto &queue : queues_) {
        for (auto &frame : queue) {
            FreeFrame(&frame);
        }
        queue.clear();
    }
}

// Makes a deep copy. The struct assignment first brings over the source's buffer pointer, which is
// then replaced by a new block, so both records own separate memory and must each be freed. The
// whole uiBufferLen is copied, not just the uiDataLen in use. If malloc fails, out holds a null
// buffer and there is nothing to free.
int32_t VlRtcMediaPlayerAudioMixer::AudioFrameCopy(PlayerAudioFrame *out, const PlayerAudioFrame *source)
{
    *out = *source;
    out->frame.pBuffer = static_cast<uint8_t *>(malloc(source->frame.uiBufferLen));
    if (out->frame.pBuffer == nullptr) {
        RTC_LOG_ERR("Failed to alloc audio frame buffer");
        return -1;
    }
    if (memcpy_s(out->frame.pBuffer, source->frame.uiBufferLen, source->frame.pBuffer, source->frame.uiBufferLen) !=
        0) {
        RTC_LOG_ERR("Failed to memcpy audio frame buffer");
    }
    return 0;
}

// Takes over the frame's buffer on every path: it is queued, or freed when the player only probes
// or the copy fails. The original goes to the capture queue and the copy to the render queue,
// because each side later scales its samples in place with its own volume.
void VlRtcMediaPlayerAudioMixer::onAudioFrame(PlayerAudioFrame *frame)
{
    if (owner_->ProbeOnly()) {
        if (frame->endOfStream == 0) {
            FreeFrame(frame);
        }
        return;
    }
    if (frame->endOfStream != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The mark waits behind the data already queued, so the rest of the file is played before
        // the end is handled. Queuing it for the render side alone makes each run through the file
        // count once against the cycles.
        queues_[kRender].push_back(*frame);
        return;
    }
    PlayerAudioFrame copy {};
    // The copy is made before the lock is taken, so the audio threads don't wait on the
    // allocation. On failure neither queue gets the frame, which keeps the two sides in step.
    if (AudioFrameCopy(&copy, frame) != 0) {
        FreeFrame(frame);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!formatKnown_.load()) {
        sampleRate_.store(frame->frame.iSamplesPerSec);
        bytesPerSample_.store(frame->frame.iBytesPerSample);
        channels_.store(frame->frame.iChannels);
        samples_.store(frame->frame.iSamples);
        // Stored after the four format fields, so a thread that sees true also sees the complete
        // format.
        formatKnown_.store(true);
    }
    queues_[kCapture].push_back(*frame);
    ++prePush_;
    queues_[kRender].push_back(copy);
    ++postPush_;
    // Once set, ready_ holds until Reset. A queue that later runs low does not make mixing wait
    // for another 20 frames.
    if (!ready_.load() && queues_[kCapture].size() >= kReadyThreshold) {
        ready_.store(true);
    }
}

bool VlRtcMediaPlayerAudioMixer::wantsAudioFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // One short queue is enough to keep decoding, so kPaceFrames does not cap the other one: with
    // 100 capture frames and 40 render frames the decoder goes on and both grow.
    return queues_[kCapture].size() < kPaceFrames || queues_[kRender].size() < kPaceFrames;
}

size_t VlRtcMediaPlayerAudioMixer::Queued(int32_t direction)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queues_[direction == kCapture ? kCapture : kRender].size();
}

// On success the caller owns the buffer of out and must free it; on an empty queue out is left
// unchanged.
bool VlRtcMediaPlayerAudioMixer::FetchAudioFrame(int32_t direction, PlayerAudioFrame *out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto &queue = queues_[direction == kCapture ? kCapture : kRender];
    if (queue.empty()) {
        RTC_LOG_DBG("direction %d PrePush(%llu) PrePop(%llu) PostPush(%llu) PostPop(%llu)", direction,
                    static_cast<unsigned long long>(prePush_), static_cast<unsigned long long>(prePop_),
                    static_cast<unsigned long long>(postPush_), static_cast<unsigned long long>(postPop_));
        return false;
    }
    *out = queue.front();
    queue.pop_front();
    ++(direction == kCapture ? prePop_ : postPop_);
    return true;
}

// Discards the queued audio but keeps the format, the ready flag, the position and the counters,
// unlike Reset, after which the next frame may bring a new format.
void VlRtcMediaPlayerAudioMixer::DropFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    RTC_LOG_INF("enter");
    EmptyQueues();
}

void VlRtcMediaPlayerAudioMixer::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    formatKnown_.store(false);
    ready_.store(false);
    position_.store(0);
    RTC_LOG_INF("enter");
    EmptyQueues();
    prePush_ = 0;
    postPush_ = 0;
    prePop_ = 0;
    postPop_ = 0;
}

bool VlRtcMediaPlayerAudioMixer::CheckFormat(const MediaAudioFrame *frame) const
{
    return frame->iSamplesPerSec == sampleRate_.load() && frame->iBytesPerSample == bytesPerSample_.load() &&
           frame->iChannels == channels_.load() && frame->iSamples == samples_.load();
}

void VlRtcMediaPlayerAudioMixer::UpdatePosition(const MediaAudioFrame *frame)
{
    if (frame->iSamplesPerSec == 0) {
        return;
    }
    // Adds the frame's length in milliseconds: 160 samples at 16000 Hz give 160 * 1000 / 16000 =
    // 10.
    position_.fetch_add(static_cast<uint64_t>(frame->iSamples) * 1000 / static_cast<uint64_t>(frame->iSamplesPerSec));
}

int32_t VlRtcMediaPlayer::DoAudioMixing(int32_t direction, MediaAudioFrame *frame)
{
    // Loaded once, so the checks and all later steps work on the same mixer.
    VlRtcMediaPlayerAudioMixer *mixer = mixer_.load();
    if (!mixingStarted_.load() || mixer == nullptr || !mixer->FormatKnown() || !mixer->Ready() ||
        state_.load() != MEDIA_PLAYER_PLAY) {
        return 0;
    }
    // Nothing is resampled here, so the hook's frame must match the file's rate, sample size,
    // channels and samples per frame exactly.
    if (!mixer->CheckFormat(frame)) {
        RTC_LOG_ERR("invalid input audio frame, sampleRate %d, channels %d, samples %d, sample bytes %d",
                    frame->iSamplesPerSec, frame->iChannels, frame->iSamples, frame->iBytesPerSample);
        return -1;
    }
    PlayerAudioFrame fetched {};
    if (!mixer->FetchAudioFrame(direction, &fetched)) {
        RTC_LOG_DBG("failed to fetch audio frame");
        if (direction == kCapture && m_replace.load() == 1) {
            ZeroData(frame);  // the microphone stays silent while the file's audio is missing
        }
        return -1;
    }
    if (fetched.endOfStream != 0) {
        // fetch_sub returns the old value, so the test looks at the new one. A counter of 3 goes
        // to 2 and 1, restarting the file each time, and stops at 0; a counter of 0 goes to -1 and
        // the file keeps repeating.
        if (cyclesLeft_.fetch_sub(1) - 1 == 0) {
            if (Stop() != 0) {
                RTC_LOG_ERR("Failed to stop play media");
            }
            mixer->Reset();
            MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_FINISHED, 0, 0);
        } else {
            (void)SetAudioPosition(0, 1);
        }
        return 0;
    }
    if (direction == kRender) {
        int32_t volume = m_playoutVolume.load();
        if (volume != 100) {
            AdjustFrameVolume(&fetched.frame, volume);
        }
        // Only the render side moves the position, since counting both sides would make it run at
        // double speed. An event is raised when a whole second is crossed: from 990 to 1000 the
        // quotient goes from 0 to 1.
        uint64_t before = mixer->Position();
        mixer->UpdatePosition(&fetched.frame);
        uint64_t after = mixer->Position();
        if (after / 1000 > before / 1000) {
            MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_POSITION, 0, after);
        }
    } else {
        int32_t volume = m_publishVolume.load();
        if (volume != 100) {
            AdjustFrameVolume(&fetched.frame, volume);
        }
        // The frame is fetched even when it is not published, so the capture queue drains along
        // with the render queue instead of growing.
        if (m_publish.load() == 0) {
            FreeFrame(&fetched);
            return 0;
        }
        if (m_replace.load() == 1) {
            uint32_t count = fetched.frame.uiDataLen < frame->uiDataLen ? fetched.frame.uiDataLen : frame->uiDataLen;
            if (frame->pBuffer == nullptr ||
                memcpy_s(frame->pBuffer, frame->uiDataLen, fetched.frame.pBuffer, count) != 0) {
                RTC_LOG_ERR("failed to memcpy pBuffer");
            }
            FreeFrame(&fetched);
            return 0;
        }
    }
    int32_t ret = 0;
    if (frame->uiDataLen != 0 && MediaCtrlGetMediaOps()->MEDIA_AudioMix(&fetched.frame, frame) != 0) {
        RTC_LOG_ERR("failed to call MEDIA_AudioMix");
        ret = -1;
    }
    FreeFrame(&fetched);
    return ret;
}

int32_t VlRtcMediaPlayer::FillMuteData(int32_t direction, MediaAudioFrame *frame)
{
    // Covers the paused state, in which DoAudioMixing returns early and would let the microphone
    // through although the file replaces it.
    if (state_.load() == MEDIA_PLAYER_PAUSE && direction == kCapture && m_replace.load() == 1) {
        ZeroData(frame);
    }
    return 0;
}
