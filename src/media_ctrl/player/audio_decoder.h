/* The audio file decoder of a media player: turns an audio file into 10 ms
 * frames of 16 kHz mono signed 16-bit PCM on its own thread
 * ("RtcAudioDecode") and hands them to the registered observer (the
 * player's mixer), followed by one end-of-file record at the end of the
 * file, after which it idles until woken.
 *
 * Results: 0 success, -1 failure. Open failure reasons written by start:
 * 1 the file could not be opened, 12 no stream information, 10 no audio
 * stream, 2 no decoder for the codec, 7 no decoder context, 3 the decoder
 * could not be configured or opened, 6 a file is already open. */
#ifndef DODADA_MEDIA_CTRL_AUDIO_DECODER_H
#define DODADA_MEDIA_CTRL_AUDIO_DECODER_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "media_ctrl/player/audio_decode_cache.h"
#include "media_ctrl/player/player_audio_frame.h"
#include "platform/media_framework.h"

enum AudioDecoderOpenReason : int32_t {
    AUDIO_DECODER_REASON_OPEN = 1,
    AUDIO_DECODER_REASON_NO_DECODER = 2,
    AUDIO_DECODER_REASON_DECODER_OPEN = 3,
    AUDIO_DECODER_REASON_RUNNING = 6,
    AUDIO_DECODER_REASON_NO_CONTEXT = 7,
    AUDIO_DECODER_REASON_NO_AUDIO = 10,
    AUDIO_DECODER_REASON_STREAM_INFO = 12,
};

/* The output: 16000 Hz, 1 channel, 160 samples (320 bytes) per frame. */
constexpr int32_t kAudioDecoderRate = 16000;
constexpr int32_t kAudioDecoderFrameSamples = kAudioDecoderRate / 100;
/* Decode step result when fewer than one frame is cached. */
constexpr int32_t kAudioDecoderNeedMore = -96;
/* Accepted seeks closer together than this are refused unless forced. */
constexpr uint64_t kAudioDecoderSeekIntervalMs = 1000;

/* The clock of the seek spacing (wall-clock ms); tests install their own,
 * null restores the real one. */
typedef uint64_t (*AudioDecoderClock)(void);
void AudioDecoderSetClock(AudioDecoderClock clock);

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Sets up the cache and starts the decode thread; the media framework
    // is taken by the first start (which fails with
    // AUDIO_DECODER_REASON_OPEN without one).
    int32_t initialize();
    int32_t start(const char *path, int64_t startPosMs, int32_t *reason);
    int32_t stop();
    int32_t pause();
    int32_t resume();
    int32_t wakeup();
    int32_t seek(int64_t positionMs, int32_t force);
    int32_t getDuration(uint64_t *durationMs);
    int32_t setAudioFrameObserver(IAudioFrameObserver *observer);
    int32_t unregisterAudioFrameObserver();

    /* Whether a resampler has been built (a file whose decoded format is
     * the output format needs none). */
    bool hasResampler() const { return resampler_ != nullptr; }
    bool isAdts() const { return adts_ != 0; }

private:
    struct SampleFormat {
        AVSampleFormat format = AV_SAMPLE_FMT_S16;
        AVChannelLayout layout {};
        int rate = 0;
    };

    // Takes the media framework and sets its log; false without one.
    bool TakeFramework();
    static void *ThreadEntry(void *arg);
    void ThreadLoop();
    bool Interrupted() const;
    int32_t DecodeFrame(PlayerAudioFrame *out);
    int32_t CacheFrameGet(PlayerAudioFrame *out);
    int32_t FrameGet(AVFrame *frame, PlayerAudioFrame *out);
    int32_t ResamplerCreate(const SampleFormat &source);
    bool SameFormat(const SampleFormat &a, const SampleFormat &b) const;
    void FeedPacket();
    void DropPendingPacket();
    void CloseInput();
    int32_t OpenFile(const char *path, int64_t startPosMs, int32_t *reason);
    int32_t ReadAdtsHeader(int64_t *durationField);
    int32_t AdtsFrameLength(int64_t offset);
    void SetStreamTimeBase(AVStream *stream, int index, int num, int den);
    void DeliverFrame(PlayerAudioFrame *frame);
    void IdleWait();
    void Wake();

    const MediaFrameworkOps *ops_ = nullptr;
    std::mutex mutex_;
    std::mutex idleMutex_;
    std::condition_variable idle_;
    bool woken_ = false;
    AudioDecodeCache cache_;
    std::atomic<IAudioFrameObserver *> observer_ {nullptr};
    char path_[255] = {};
    pthread_t thread_ {};
    bool threadStarted_ = false;
    std::atomic<int32_t> paused_ {0};
    std::atomic<int32_t> sleeping_ {0};
    std::atomic<int32_t> stopped_ {1};
    std::atomic<int32_t> running_ {1};
    uint64_t startTime_ = 0;
    uint64_t lastSeekTime_ = 0;
    AVPacket *pendingPacket_ = nullptr;
    AVFrame *decoded_ = nullptr;          // reused by every decode step
    std::vector<uint8_t> converted_;      // resampler output, reused
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codecContext_ = nullptr;
    AVCodecParameters *codecParameters_ = nullptr;
    const AVCodec *codec_ = nullptr;
    SwrContext *resampler_ = nullptr;
    SampleFormat target_;
    SampleFormat resamplerSource_;
    int streamIndex_ = -1;
    int32_t adts_ = 0;
};

#endif
