// The audio file player: states, events, volumes and the decoder calls.
#include <new>

#include "media_ctrl/player/media_player_impl.h"
#include "support/rtc_log.h"

// Turns player calls into state changes, decoder calls and events. A call first claims its state
// through SwitchState or SetState, which serialise changes with mutex_, then drives the decoder,
// and reports an event once the decoder has accepted. Init has to succeed before anything plays,
// and StartAudioMixing creates the mixer that receives the decoded frames. Volumes and mixing
// flags are atomics, so they can change during playback without the lock.
VlRtcMediaPlayer::VlRtcMediaPlayer(int32_t id) : id_(id) {}

VlRtcMediaPlayer::~VlRtcMediaPlayer()
{
    RTC_LOG_INF("destroy media player %d", id_);
    // The decode thread feeds the mixer: it ends before the mixer goes.
    delete decoder_;
    decoder_ = nullptr;
    // Deleting null is harmless, so a player that never started mixing needs no special case.
    delete mixer_.exchange(nullptr);
}

// Repeated calls keep the existing decoder. A failure leaves decoder_ null, which makes
// SwitchState and SetState refuse every change, and a later Init may try again.
int32_t VlRtcMediaPlayer::Init()
{
    if (decoder_ != nullptr) {
        return 0;
    }
    decoder_ = new (std::nothrow) AudioDecoder();
    if (decoder_ == nullptr || decoder_->initialize() != 0) {
        RTC_LOG_ERR("Failed to init audio decoder");
        delete decoder_;
        decoder_ = nullptr;
        return -1;
    }
    return 0;
}

// The check before the lock is only a quick way out; the one under the lock decides. If two
// threads pause together, both may see PLAY, but the second finds PAUSE under the lock and gets
// -1.
int32_t VlRtcMediaPlayer::SwitchState(int32_t expected, int32_t next)
{
    if (decoder_ == nullptr || state_.load() != expected) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() != expected) {
        return -1;
    }
    state_.store(next);
    return 0;
}

// Unlike SwitchState this accepts any current state except next itself, which is how Stop works
// from both PLAY and PAUSE and fails when already stopped.
int32_t VlRtcMediaPlayer::SetState(int32_t next)
{
    if (decoder_ == nullptr || state_.load() == next) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() == next) {
        return -1;
    }
    state_.store(next);
    return 0;
}

// The caller must already have moved the state to PLAY. On failure the state returns to STOP
// before the event goes out, so a handler sees a stopped player and a new Open can claim it.
int32_t VlRtcMediaPlayer::OpenFile(const char *path, int32_t startPos)
{
    int32_t reason = 0;
    int32_t ret = decoder_->start(path, startPos, &reason);
    if (ret != 0) {
        (void)SetState(MEDIA_PLAYER_STOP);
        RTC_LOG_ERR("Failed to open , return %d", ret);
        MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_OPEN_FAILED, reason, 0);
        return ret;
    }
    uint64_t duration = 0;
    (void)decoder_->getDuration(&duration);
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_OPENED, 0, duration);
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_PLAYING, 0, 0);
    return 0;
}

// Stop's result is ignored because -1 is normal for an idle player; the switch from STOP below is
// the real test.
int32_t VlRtcMediaPlayer::Open(const char *path)
{
    RTC_LOG_INF("enter");
    (void)Stop();
    if (SwitchState(MEDIA_PLAYER_STOP, MEDIA_PLAYER_PLAY) != 0) {
        RTC_LOG_ERR("switch state to MEDIA_PLAYER_PLAY failed");
        return -1;
    }
    // Set before the decoder starts, so that the flag is in place when the first frame is decoded.
    probeOnly_.store(1);
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_OPENING, 0, 0);
    return OpenFile(path, 0);
}

// Volumes set while the player is stopped carry over into this playback, since Stop then returns
// before its reset; volumes from a playback that Stop ends here go back to 100.
int32_t VlRtcMediaPlayer::Open(const char *path, int32_t publish, int32_t replace, int32_t cycles, int32_t startPos)
{
    (void)Stop();
    if (SwitchState(MEDIA_PLAYER_STOP, MEDIA_PLAYER_PLAY) != 0) {
        RTC_LOG_ERR("switch state to MEDIA_PLAYER_PLAY failed");
        return -1;
    }
    m_publish.store(publish);
    m_replace.store(replace);
    cyclesLeft_.store(cycles);
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_OPENING, 0, 0);
    return OpenFile(path, startPos);
}

// The state changes before the decoder is stopped, so of two racing calls only one reaches the
// decoder.
int32_t VlRtcMediaPlayer::Stop()
{
    if (SetState(MEDIA_PLAYER_STOP) != 0) {
        // Not playing: leaving a room stops the player whether it played.
        RTC_LOG_WARN("switch state to MEDIA_PLAYER_STOP failed");
        return -1;
    }
    int32_t ret = decoder_->stop();
    if (ret != 0) {
        RTC_LOG_ERR("Failed to stop player, return %d", ret);
        return ret;
    }
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_STOPPED, 0, 0);
    m_playoutVolume.store(100);
    m_publishVolume.store(100);
    return 0;
}

int32_t VlRtcMediaPlayer::Pause()
{
    if (SwitchState(MEDIA_PLAYER_PLAY, MEDIA_PLAYER_PAUSE) != 0) {
        RTC_LOG_ERR("switch state to MEDIA_PLAYER_PAUSE failed");
        return -1;
    }
    int32_t ret = decoder_->pause();
    if (ret != 0) {
        RTC_LOG_ERR("Failed to pause player, return %d", ret);
        return ret;
    }
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_PAUSED, 0, 0);
    return 0;
}

// Valid only from PAUSE: while playing or stopped it returns -1 without touching the decoder.
int32_t VlRtcMediaPlayer::Resume()
{
    if (SwitchState(MEDIA_PLAYER_PAUSE, MEDIA_PLAYER_PLAY) != 0) {
        RTC_LOG_ERR("switch state to MEDIA_PLAYER_PLAY failed");
        return -1;
    }
    int32_t ret = decoder_->resume();
    if (ret != 0) {
        RTC_LOG_ERR("Failed to resume player, return %d", ret);
        return ret;
    }
    MediaPlayerStateChanged(MEDIA_PLAYER_EVENT_PLAYING, 0, 0);
    return 0;
}

// Accepted in any state, but the next Open that takes a publish argument overwrites the value.
int32_t VlRtcMediaPlayer::PlayMixingMyself(int32_t value)
{
    m_publish.store(value);
    RTC_LOG_INF("PlayMixingMyself m_publish %d", value);
    return 0;
}

int32_t VlRtcMediaPlayer::MixingWithMicrophone(int32_t value)
{
    m_replace.store(value);
    RTC_LOG_INF("MixingWithMicrophone m_replace %d", value);
    return 0;
}

// These are two separate stores, so a concurrent reader may briefly see the new playout volume
// beside the old publish volume.
int32_t VlRtcMediaPlayer::AdjustAudioVolume(int32_t volume)
{
    m_playoutVolume.store(volume);
    m_publishVolume.store(volume);
    RTC_LOG_INF("AdjustAudioVolume m_playoutVolume:%d, m_publishVolume:%d", volume, volume);
    return 0;
}

int32_t VlRtcMediaPlayer::AdjustAudioPlayoutVolume(int32_t volume)
{
    m_playoutVolume.store(volume);
    RTC_LOG_INF("AdjustAudioPlayoutVolume m_playoutVolume:%d", volume);
    return 0;
}

int32_t VlRtcMediaPlayer::AdjustAudioPublishVolume(int32_t volume)
{
    m_publishVolume.store(volume);
    RTC_LOG_INF("AdjustAudioPublishVolume m_publishVolume:%d", volume);
    return 0;
}

// Reports the playout side only: after AdjustAudioVolume(80) and AdjustAudioPublishVolume(30) it
// gives 80.
int32_t VlRtcMediaPlayer::GetAudioVolume(int32_t *volume) const
{
    return GetAudioPlayoutVolume(volume);
}

int32_t VlRtcMediaPlayer::GetAudioPlayoutVolume(int32_t *volume) const
{
    *volume = m_playoutVolume.load();
    return 0;
}

int32_t VlRtcMediaPlayer::GetAudioPublishVolume(int32_t *volume) const
{
    *volume = m_publishVolume.load();
    return 0;
}

int32_t VlRtcMediaPlayer::GetAudioDuration(uint64_t *duration)
{
    int32_t ret = decoder_->getDuration(duration);
    if (ret != 0) {
        RTC_LOG_ERR("Failed to get audio duration, return %d", ret);
    }
    return ret;
}

// The position comes from the mixer, not the decoder, so there is none until StartAudioMixing has
// run; position is then left unwritten.
int32_t VlRtcMediaPlayer::GetAudioCurrentPosition(uint64_t *position) const
{
    const VlRtcMediaPlayerAudioMixer *mixer = mixer_.load();
    if (mixer == nullptr) {
        return -1;
    }
    *position = mixer->Position();
    return 0;
}

// loop is passed as the decoder's force argument: nonzero lifts the minimum spacing of 1000 ms
// between seeks. A refused seek returns before the mixer is touched, so its frames and position
// stay valid.
int32_t VlRtcMediaPlayer::SetAudioPosition(uint64_t position, int32_t loop)
{
    VlRtcMediaPlayerAudioMixer *mixer = mixer_.load();
    if (mixer == nullptr) {
        return -1;
    }
    int32_t ret = decoder_->seek(static_cast<int64_t>(position), loop);
    if (ret != 0) {
        RTC_LOG_ERR("Failed to set audio position %lld, return %d", static_cast<long long>(position), ret);
        return ret;
    }
    // Frames from before the seek must go, or they would be heard at the new position. The wakeup
    // comes last because a decoder that reached the end of the file idles until woken.
    mixer->DropFrames();
    mixer->SetPosition(position);
    (void)decoder_->wakeup();
    return 0;
}

int32_t VlRtcMediaPlayer::StartAudioMixing()
{
    VlRtcMediaPlayerAudioMixer *mixer = mixer_.load();
    if (mixer != nullptr) {
        mixer->Reset();
        return 0;
    }
    mixer = new (std::nothrow) VlRtcMediaPlayerAudioMixer(this);
    if (mixer == nullptr) {
        return -1;
    }
    // The pointer is published before the decoder gets its observer, so once frames arrive the
    // position calls can already find the mixer.
    mixer_.store(mixer);
    (void)decoder_->setAudioFrameObserver(mixer);
    mixingStarted_.store(true);
    return 0;
}

void VlRtcMediaPlayer::AddRef()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++refCount_;
}

// The caller must not touch the player afterwards, as the last reference deletes it.
void VlRtcMediaPlayer::Release()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = --refCount_ == 0;
    }
    // The delete waits until the lock's scope has closed, because mutex_ is a member and must not
    // be destroyed while held.
    if (last) {
        delete this;
    }
}

// Call this without mutex_ held: a handler may call back into the player, and the mutex is not
// recursive.
void VlRtcMediaPlayer::MediaPlayerStateChanged(int32_t state, int32_t reason, uint64_t value)
{
    RTC_LOG_INF("media player state change to state %d reason %d", state, reason);
    MediaPlayerEvent event {id_, state, reason, value};
    MediaPlayerDeliverEvent(this, event);
}
