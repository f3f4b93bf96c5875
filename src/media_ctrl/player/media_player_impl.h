/* The audio file player and its mixer (the classes behind media_player.h). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_PLAYER_IMPL_H
#define DODADA_MEDIA_CTRL_MEDIA_PLAYER_IMPL_H

#include <stdint.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "media_ctrl/player/audio_decoder.h"
#include "media_ctrl/player/media_player.h"
#include "media_ctrl/player/player_audio_frame.h"

class VlRtcMediaPlayer;

/* Queues each decoded frame twice, for the capture side (0) and the render
 * side (1); the render side also gets the end-of-file marks. */
class VlRtcMediaPlayerAudioMixer : public IAudioFrameObserver {
public:
    static constexpr uint32_t kReadyThreshold = 20;
    /* The decoder idles while both queues hold this many frames (1 s). */
    static constexpr size_t kPaceFrames = 100;

    explicit VlRtcMediaPlayerAudioMixer(VlRtcMediaPlayer *owner);
    ~VlRtcMediaPlayerAudioMixer() override;

    void onAudioFrame(PlayerAudioFrame *frame) override;
    bool wantsAudioFrames() override;

    bool FetchAudioFrame(int32_t direction, PlayerAudioFrame *out);
    static int32_t AudioFrameCopy(PlayerAudioFrame *out, const PlayerAudioFrame *source);
    void DropFrames();
    void Reset();
    bool CheckFormat(const MediaAudioFrame *frame) const;
    void UpdatePosition(const MediaAudioFrame *frame);
    uint64_t Position() const { return position_.load(); }
    void SetPosition(uint64_t position) { position_.store(position); }
    bool FormatKnown() const { return formatKnown_.load(); }
    bool Ready() const { return ready_.load(); }
    size_t Queued(int32_t direction);

private:
    void EmptyQueues();

    VlRtcMediaPlayer *owner_;
    std::atomic<bool> formatKnown_ {false};  // the first frame fixed the format
    std::atomic<bool> ready_ {false};
    std::atomic<int32_t> sampleRate_ {0};
    std::atomic<int32_t> bytesPerSample_ {0};
    std::atomic<int32_t> channels_ {0};
    std::atomic<int32_t> samples_ {0};
    std::atomic<uint64_t> position_ {0};
    std::mutex mutex_;
    uint64_t prePush_ = 0;
    uint64_t postPush_ = 0;
    uint64_t prePop_ = 0;
    uint64_t postPop_ = 0;
    std::deque<PlayerAudioFrame> queues_[2];
};

class VlRtcMediaPlayer {
public:
    explicit VlRtcMediaPlayer(int32_t id);
    virtual ~VlRtcMediaPlayer();
    VlRtcMediaPlayer(const VlRtcMediaPlayer &) = delete;
    VlRtcMediaPlayer &operator=(const VlRtcMediaPlayer &) = delete;

    int32_t Init();
    int32_t Open(const char *path);
    int32_t Open(const char *path, int32_t publish, int32_t replace, int32_t cycles, int32_t startPos);
    int32_t Stop();
    int32_t Pause();
    int32_t Resume();
    int32_t PlayMixingMyself(int32_t value);
    int32_t MixingWithMicrophone(int32_t value);
    int32_t AdjustAudioVolume(int32_t volume);
    int32_t AdjustAudioPlayoutVolume(int32_t volume);
    int32_t AdjustAudioPublishVolume(int32_t volume);
    int32_t GetAudioVolume(int32_t *volume) const;
    int32_t GetAudioPlayoutVolume(int32_t *volume) const;
    int32_t GetAudioPublishVolume(int32_t *volume) const;
    int32_t GetAudioDuration(uint64_t *duration);
    int32_t GetAudioCurrentPosition(uint64_t *position) const;
    int32_t SetAudioPosition(uint64_t position, int32_t loop);
    int32_t StartAudioMixing();
    int32_t GetCurrentState() const { return state_.load(); }
    void AddRef();
    void Release();
    void MediaPlayerStateChanged(int32_t state, int32_t reason, uint64_t value);
    int32_t DoAudioMixing(int32_t direction, MediaAudioFrame *frame);
    int32_t FillMuteData(int32_t direction, MediaAudioFrame *frame);

    void SetEventHandler(MediaPlayerEventHandler handler) { handler_.store(handler); }
    MediaPlayerEventHandler EventHandler() const { return handler_.load(); }
    int32_t Id() const { return id_; }
    bool ProbeOnly() const { return probeOnly_.load() != 0; }
    AudioDecoder *Decoder() { return decoder_; }
    VlRtcMediaPlayerAudioMixer *Mixer() { return mixer_.load(); }

private:
    int32_t SwitchState(int32_t expected, int32_t next);
    int32_t SetState(int32_t next);
    int32_t OpenFile(const char *path, int32_t startPos);

    AudioDecoder *decoder_ = nullptr;
    std::atomic<MediaPlayerEventHandler> handler_ {nullptr};
    std::atomic<VlRtcMediaPlayerAudioMixer *> mixer_ {nullptr};
    std::atomic<bool> mixingStarted_ {false};
    std::atomic<int32_t> state_ {MEDIA_PLAYER_STOP};
    std::mutex mutex_;
    int32_t id_;
    int32_t refCount_ = 1;
    std::atomic<int32_t> probeOnly_ {0};
    std::atomic<int32_t> m_playoutVolume {100};
    std::atomic<int32_t> m_publishVolume {100};
    std::atomic<int32_t> m_publish {0};
    std::atomic<int32_t> m_replace {0};
    std::atomic<int32_t> cyclesLeft_ {0};
};

/* The player of id with a reference taken (Release when done), or null. */
VlRtcMediaPlayer *MediaPlayerFind(int32_t id);

/* Hands an event to the player's handler now, or, inside a mixing pass,
 * after the pass has let go of the registry. */
void MediaPlayerDeliverEvent(VlRtcMediaPlayer *player, const MediaPlayerEvent &event);

/* Scales every 16-bit sample of the frame's data by volume percent,
 * truncating toward zero and clamping to the 16-bit range. */
void AdjustFrameVolume(MediaAudioFrame *frame, int32_t volume);

#endif
