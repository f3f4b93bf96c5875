// The audio file decoder: opening, the decode thread and its decode steps,
// seeking and durations.
#include "media_ctrl/player/audio_decoder.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

// Decodes an audio file on its own thread into 10 ms mono 16-bit frames and hands them to one
// registered observer. After initialize has made the ring cache and the thread, start opens a file
// and clears the flags that keep the thread idle. Each step then takes a frame from the cache or,
// if that is short, pulls decoded audio, resamples it when needed and feeds a packet when the
// decoder asks for one. Control calls and decode steps share mutex_, so the input cannot be closed
// in the middle of a step.
constexpr int kFrameworkLogLevel = AV_LOG_ERROR;  // 16: errors only
constexpr size_t kMaxPathLen = 254;

std::atomic<AudioDecoderClock> g_clock {nullptr};

uint64_t NowMs()
{
    // Loaded once into a local, so a clock reset to null between the test and the call cannot be
    // called.
    AudioDecoderClock clock = g_clock.load();
    return clock != nullptr ? clock() : KAVO_GetTimeMs();
}

// The framework's own log lines (errors only) go to the process log.
void FfmpegLogCallback(void *, int level, const char *format, va_list args)
{
    // Higher levels are less severe in the framework, so anything above the limit is dropped.
    // Longer lines are cut to the buffer, while ret still holds their full length.
    if (level > kFrameworkLogLevel) {
        return;
    }
    char text[4096];
    int ret = vsnprintf(text, sizeof(text), format, args);
    RTC_LOG_DBG("%s ret = %d", text, ret);
}

}  // namespace

void AudioDecoderSetClock(AudioDecoderClock clock)
{
    g_clock.store(clock);
}

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder()
{
    // The order matters: the flag ends the loop, the wake-up cuts the idle wait short, and the
    // join makes sure the thread has left before the framework objects it uses are released.
    running_.store(0);
    Wake();
    if (threadStarted_) {
        (void)KAVO_PthreadJoin(thread_, nullptr);
        threadStarted_ = false;
    }
    // ops_ is null when no start ever took the framework; then there are no framework objects to
    // release.
    if (ops_ != nullptr) {
        CloseInput();
        ops_->freeFrame(&decoded_);
        ops_->resamplerFree(&resampler_);
        ops_->uninitChannelLayout(&target_.layout);
        ops_->uninitChannelLayout(&resamplerSource_.layout);
    }
}

// The media framework (and with it the codec libraries) is taken by the
// first start, not here: the default player is made at every service start,
// and most calls play no file.
int32_t AudioDecoder::initialize()
{
    // One second of mono 16-bit samples, as the framework counts them.
    constexpr int capacity = kAudioDecoderRate * static_cast<int>(sizeof(int16_t));
    constexpr int bytes = static_cast<int>(sizeof(int16_t));
    if (cache_.init(static_cast<uint32_t>(capacity), kAudioDecoderFrameSamples, static_cast<uint32_t>(bytes)) != 0) {
        RTC_LOG_ERR("failed to init decode cache");
        return -1;
    }
    // Mono in the native order: a plain value, nothing to release.
    AVChannelLayout mono {};
    mono.order = AV_CHANNEL_ORDER_NATIVE;
    mono.nb_channels = 1;
    mono.u.mask = AV_CH_LAYOUT_MONO;
    target_.format = AV_SAMPLE_FMT_S16;
    target_.layout = mono;
    target_.rate = kAudioDecoderRate;
    resamplerSource_ = target_;

    // Set before the thread is created, because ThreadLoop returns at once when it reads 0.
    running_.store(1);
    if (KAVO_PthreadCreate(&thread_, nullptr, ThreadEntry, this) != 0) {
        RTC_LOG_ERR("create decode thread fail !");
        return -1;
    }
    // Tells the destructor that there is a thread to join; it stays false when creation failed.
    threadStarted_ = true;
    // Named by its creator, so the name is there as soon as the thread is.
    (void)pthread_setname_np(thread_, "RtcAudioDecode");
    RTC_LOG_INF("create decode thread(%p) sucess,", reinterpret_cast<void *>(thread_));
    return 0;
}

bool AudioDecoder::TakeFramework()
{
    // On failure ops_ stays null, so the next start tries again. Once taken, the framework is kept
    // for later files.
    ops_ = MediaFrameworkGet();
    if (ops_ == nullptr) {
        RTC_LOG_ERR("failed to get vlffpeg");
        return false;
    }
    ops_->setLogLevel(kFrameworkLogLevel);
    ops_->setLogCallback(FfmpegLogCallback);
    return true;
}

void *AudioDecoder::ThreadEntry(void *arg)
{
    static_cast<AudioDecoder *>(arg)->ThreadLoop();
    return nullptr;
}

// True while there is nothing to decode: no file is open, the user paused, or the end of the file
// was reached. The flags are atomic, so the thread can test them before it takes mutex_.
bool AudioDecoder::Interrupted() const
{
    return stopped_.load() != 0 || paused_.load() != 0 || sleeping_.load() != 0;
}

// Ownership of the sample buffer passes to the observer with the call; without an observer the
// buffer is freed here, otherwise it would leak.
void AudioDecoder::DeliverFrame(PlayerAudioFrame *frame)
{
    IAudioFrameObserver *observer = observer_.load();
    if (observer != nullptr) {
        observer->onAudioFrame(frame);
    } else {
        free(frame->frame.pBuffer);
    }
}

void AudioDecoder::ThreadLoop()
{
    RTC_LOG_INF("audio decode thread");
    while (running_.load() != 0) {
        while (running_.load() != 0 && !Interrupted()) {
            // Held for one step only, so control calls get in between frames. The observer is
            // called with the lock held, so it must not call start, stop, pause, resume, wakeup,
            // seek or getDuration from its callback: mutex_ is not recursive and the thread would
            // block itself.
            std::lock_guard<std::mutex> lock(mutex_);
            // Tested again under the lock, because stop may have closed the input since the test
            // in the loop condition, and DecodeFrame would then work on a null codec context.
            if (Interrupted()) {
                RTC_LOG_INF("decode interrupt, stop %d pause %d sleeping %d", stopped_.load(), paused_.load(),
                            sleeping_.load());
                break;
            }
            IAudioFrameObserver *observer = observer_.load();
            if (observer != nullptr && !observer->wantsAudioFrames()) {
                break;  // the consumer is far enough ahead; idle a while
            }
            PlayerAudioFrame frame {};
            int32_t ret = DecodeFrame(&frame);
            if (ret == 0) {
                DeliverFrame(&frame);
            } else if (ret == AVERROR_EOF) {
                // The observer gets an empty frame marked as the end, then the thread sleeps until
                // wakeup or a new start clears the flag. Without the flag the loop would go on
                // asking a finished decoder.
                RTC_LOG_INF("audio decoder end");
                PlayerAudioFrame end {};
                end.endOfStream = 1;
                DeliverFrame(&end);
                sleeping_.store(1);
            } else if (ret == AVERROR(EAGAIN)) {
                // The decoder has no output until it gets input: feed one packet and let the next
                // round ask again.
                FeedPacket();
            } else if (ret != kAudioDecoderNeedMore) {
                RTC_LOG_ERR("failed to decode audio frame, ret %d", ret);
            }
        }
        IdleWait();
    }
}

// The idle thread looks again every 10 ms, or at once when a change may
// have given it work (a start, resume, wake-up or seek).
void AudioDecoder::IdleWait()
{
    std::unique_lock<std::mutex> lock(idleMutex_);
    (void)idle_.wait_for(lock, std::chrono::milliseconds(10), [this] { return woken_; });
    // Cleared after a timeout as well as after a wake-up. A Wake that arrives while the thread is
    // decoding is not lost: the flag stays set and the next wait returns at once.
    woken_ = false;
}

void AudioDecoder::Wake()
{
    // The flag changes under the mutex the waiter holds while testing it, so a wake-up cannot slip
    // in between its test and its sleep.
    std::lock_guard<std::mutex> lock(idleMutex_);
    woken_ = true;
    idle_.notify_one();
}

// Returns 0 with a frame whose buffer now belongs to out, kAudioDecoderNeedMore when the cache is
// short, or an out-of-memory error.
int32_t AudioDecoder::CacheFrameGet(PlayerAudioFrame *out)
{
    if (cache_.samples() < static_cast<uint32_t>(kAudioDecoderFrameSamples)) {
        return kAudioDecoderNeedMore;
    }
    uint32_t bytes = cache_.frameBytes();
    auto *buffer = static_cast<uint8_t *>(malloc(bytes * 2U));
    if (buffer == nullptr) {
        RTC_LOG_ERR("failed to alloc frame buffer");
        return AVERROR(ENOMEM);
    }
    if (cache_.get(buffer) != 0) {
        RTC_LOG_ERR("failed to get cache");
        free(buffer);
        return kAudioDecoderNeedMore;
    }
    out->frame = TenMsMonoFrame(buffer, bytes * 2U);
    out->endOfStream = 0;
    return 0;
}

int32_t AudioDecoder::DecodeFrame(PlayerAudioFrame *out)
{
    // The cache is drained before the decoder is asked, since one decoded frame can hold several
    // output frames. After 25 ms of audio, for example, this call and the next each return 10 ms,
    // and 5 ms wait for more input.
    int32_t ret = CacheFrameGet(out);
    if (ret != kAudioDecoderNeedMore) {
        return ret;
    }
    // Allocated on first use and kept for the decoder's lifetime; only its contents are released
    // after each frame.
    if (decoded_ == nullptr && (decoded_ = ops_->allocFrame()) == nullptr) {
        RTC_LOG_ERR("failed to alloc AVFrame");
        return AVERROR(ENOMEM);
    }
    int r = ops_->receiveFrame(codecContext_, decoded_);
    if (r == AVERROR_EOF) {
        // A drained decoder accepts no more packets until it is flushed; this makes it usable
        // again after a seek back.
        ops_->flushDecoder(codecContext_);
        ret = AVERROR_EOF;
    } else if (r == AVERROR(EAGAIN)) {
        ret = AVERROR(EAGAIN);
    } else if (r < 0) {
        RTC_LOG_ERR("failed to avcodec_receive_frame, ret %d", r);
        ret = r;
    } else {
        ret = FrameGet(decoded_, out);
        ops_->unrefFrame(decoded_);
    }
    return ret;
}

// The layout comparison gives 0 for equal layouts; a difference and a failed comparison both count
// as another format.
bool AudioDecoder::SameFormat(const SampleFormat &a, const SampleFormat &b) const
{
    return a.format == b.format && a.rate == b.rate && ops_->compareChannelLayout(&a.layout, &b.layout) == 0;
}

int32_t AudioDecoder::ResamplerCreate(const SampleFormat &source)
{
    // The old resampler goes first, and the failure paths below free the new one too, so a failed
    // attempt leaves none behind and FrameGet tries again with the next frame that needs it.
    ops_->resamplerFree(&resampler_);
    if (ops_->resamplerAlloc(&resampler_, &target_.layout, target_.format, target_.rate, &source.layout,
                             source.format, source.rate) < 0 ||
        resampler_ == nullptr) {
        RTC_LOG_ERR("failed to alloc swr context");
        ops_->resamplerFree(&resampler_);
        return -1;
    }
    if (ops_->resamplerInit(resampler_) < 0) {
        RTC_LOG_ERR("failed to swr_init");
        ops_->resamplerFree(&resampler_);
        return -1;
    }
    // Recorded only after a successful init, since FrameGet compares later frames with it to
    // decide whether the resampler still fits. The old layout is released before the copy because
    // a layout can own memory.
    resamplerSource_.format = source.format;
    resamplerSource_.rate = source.rate;
    ops_->uninitChannelLayout(&resamplerSource_.layout);
    (void)ops_->copyChannelLayout(&resamplerSource_.layout, &source.layout);
    RTC_LOG_INF("init swr context, target format %d channelLayout %llu sampleRate %d src format %d channelLayout "
                "%llu sampleRate %d",
                static_cast<int>(target_.format), static_cast<unsigned long long>(target_.layout.u.mask),
                target_.rate, static_cast<int>(source.format),
                static_cast<unsigned long long>(source.layout.u.mask), source.rate);
    return 0;
}

int32_t AudioDecoder::FrameGet(AVFrame *frame, PlayerAudioFrame *out)
{
    SampleFormat source;
    source.format = static_cast<AVSampleFormat>(frame->format);
    source.rate = frame->sample_rate;
    // A frame may carry only a channel count, or not even that. The default layout for the count
    // is used then, with the codec context's count as the fallback.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0) {
        ops_->defaultChannelLayout(&source.layout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                                     : codecContext_->ch_layout.nb_channels);
    } else {
        (void)ops_->copyChannelLayout(&source.layout, &frame->ch_layout);
    }
    int32_t ret = 0;
    if (SameFormat(source, target_)) {
        // Already in the target format, so the bytes go to the cache unchanged. The alignment of 1
        // gives the size without padding, which would otherwise be heard as samples.
        int size = ops_->samplesBufferSize(nullptr, 1, frame->nb_samples, codecContext_->sample_fmt, 1);
        if (size < 1 || cache_.add(frame->data[0], static_cast<uint32_t>(size)) != 0) {
            RTC_LOG_ERR("failed to add frame to cache, size %d", size);
            ret = -1;
        }
    } else if (source.rate <= 0) {
        // A rate of zero must be caught here, because the capacity below is divided by it.
        RTC_LOG_ERR("failed to swr_convert, samples %d", frame->nb_samples);
        ret = -1;
    } else {
        if ((resampler_ == nullptr || !SameFormat(source, resamplerSource_)) && ResamplerCreate(source) != 0) {
            ret = -1;
        }
        // The product is formed in 64 bits so that it cannot overflow an int, and the doubling
        // leaves room for samples the resampler held back. With 1024 samples at 44100 and a target
        // rate of 16000, 371 doubles to 742 samples, or 1484 bytes.
        int capacity = static_cast<int>(static_cast<int64_t>(frame->nb_samples) * target_.rate / source.rate) * 2;
        int bytes = ret == 0 ? ops_->samplesBufferSize(nullptr, 1, capacity, target_.format, 1) : 0;
        if (ret == 0 && bytes <= 0) {
            RTC_LOG_ERR("failed to alloc frame buffer");
            ret = -1;
        }
        // The buffer only grows and is reused for later frames. A failure above skips the
        // remaining steps instead of returning, so that the layout is released at the end on each
        // path.
        if (ret == 0 && converted_.size() < static_cast<size_t>(bytes)) {
            converted_.resize(static_cast<size_t>(bytes));
        }
        if (ret == 0) {
            uint8_t *buffer = converted_.data();
            int got = ops_->resamplerConvert(resampler_, &buffer, capacity,
                                             const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
            if (got <= 0) {
                RTC_LOG_ERR("failed to swr_convert, samples %d", frame->nb_samples);
                ret = -1;
            } else {
                // The target is mono, so samples times bytes per sample is the whole size: 371
                // samples of 2 bytes make 742.
                uint32_t size = static_cast<uint32_t>(got) * static_cast<uint32_t>(ops_->bytesPerSample(target_.format));
                if (cache_.add(buffer, size) != 0) {
                    RTC_LOG_ERR("failed to add frame to cache, size %u", size);
                    ret = -1;
                }
            }
        }
    }
    ops_->uninitChannelLayout(&source.layout);
    // The new samples may still be too few for one frame; the caller then gets
    // kAudioDecoderNeedMore and the thread goes round again.
    return ret == 0 ? CacheFrameGet(out) : ret;
}

void AudioDecoder::DropPendingPacket()
{
    if (pendingPacket_ != nullptr) {
        ops_->freePacket(&pendingPacket_);
    }
}

void AudioDecoder::FeedPacket()
{
    // A packet the decoder refused earlier goes first, since reading a new one before it would
    // lose audio or change the order.
    AVPacket *packet = pendingPacket_;
    pendingPacket_ = nullptr;
    if (packet == nullptr) {
        packet = ops_->allocPacket();
        if (packet == nullptr) {
            RTC_LOG_ERR("failed to alloc audio packet");
            return;
        }
        // Packets of other streams, such as cover art, are skipped. A read failure of whatever
        // kind counts as the end of the file and leaves packet null.
        for (;;) {
            if (ops_->readPacket(format_, packet) < 0) {
                ops_->freePacket(&packet);
                break;
            }
            if (packet->stream_index == streamIndex_) {
                break;
            }
            ops_->unrefPacket(packet);
        }
    }
    int ret = ops_->sendPacket(codecContext_, packet);  // null drains towards the end of file
    if (packet != nullptr) {
        // The decoder is full until its output is read, so the packet is kept for the next call.
        // After any other result it is freed here, because sending does not take ownership.
        if (ret == AVERROR(EAGAIN)) {
            pendingPacket_ = packet;
        } else {
            ops_->freePacket(&packet);
        }
    }
}

// Also used on a half-opened input, so each object is tested before it is released.
// codecParameters_ points into the input's stream and codec_ is not owned, so both are only
// cleared.
void AudioDecoder::CloseInput()
{
    DropPendingPacket();
    if (format_ != nullptr) {
        ops_->closeInput(&format_);
    }
    if (codecContext_ != nullptr) {
        ops_->freeDecoderContext(&codecContext_);
    }
    codecParameters_ = nullptr;
    codec_ = nullptr;
}

// Fills the members step by step and returns at the first failure without cleaning up; start calls
// CloseInput then.
int32_t AudioDecoder::OpenFile(const char *path, int64_t startPosMs, int32_t *reason)
{
    if (path == nullptr || strlen(path) > kMaxPathLen) {
        RTC_LOG_ERR("failed to avformat_open_input, ret %d", AVERROR(EINVAL));
        *reason = AUDIO_DECODER_REASON_OPEN;
        return -1;
    }
    (void)snprintf(path_, sizeof(path_), "%s", path);
    int ret = ops_->openInput(&format_, path_);
    if (ret < 0) {
        RTC_LOG_ERR("failed to avformat_open_input, ret %d", ret);
        *reason = AUDIO_DECODER_REASON_OPEN;
        return -1;
    }
    ret = ops_->findStreamInfo(format_, nullptr);
    if (ret < 0) {
        RTC_LOG_ERR("failed to avformat_find_stream_info, ret %d", ret);
        *reason = AUDIO_DECODER_REASON_STREAM_INFO;
        return -1;
    }
    // Takes the first audio stream. streamIndex_ must be -1 on entry, which stop and a failed
    // start see to; an index left from an earlier file would hide that this one has no audio.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex_ = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex_ < 0) {
        RTC_LOG_ERR("failed to find audio stream");
        *reason = AUDIO_DECODER_REASON_NO_AUDIO;
        return -1;
    }
    AVStream *stream = format_->streams[streamIndex_];
    codecParameters_ = stream->codecpar;
    codec_ = ops_->findDecoder(codecParameters_->codec_id);
    if (codec_ == nullptr) {
        RTC_LOG_ERR("failed to find codec");
        *reason = AUDIO_DECODER_REASON_NO_DECODER;
        return -1;
    }
    codecContext_ = ops_->allocDecoderContext(codec_);
    if (codecContext_ == nullptr) {
        RTC_LOG_ERR("failed to avcodec_alloc_context3");
        *reason = AUDIO_DECODER_REASON_NO_CONTEXT;
        return -1;
    }
    ret = ops_->parametersToContext(codecContext_, codecParameters_);
    if (ret < 0) {
        RTC_LOG_ERR("failed to avcodec_parameters_to_context, ret %d", ret);
        *reason = AUDIO_DECODER_REASON_DECODER_OPEN;
        return -1;
    }
    ret = ops_->openDecoder(codecContext_, codec_, nullptr);
    if (ret < 0) {
        RTC_LOG_ERR("failed to avcodec_open2, ret %d", ret);
        *reason = AUDIO_DECODER_REASON_DECODER_OPEN;
        return -1;
    }

    unsigned char sync[2] = {0, 0};
    int got = ops_->byteSeek(format_->pb, 0, SEEK_SET) < 0 ? 0 : ops_->byteRead(format_->pb, sync, 2);
    // Looks for an ADTS header: twelve set sync bits and two zero layer bits, with the version and
    // protection bits masked out. FF F1 matches, as F1 & F6 is F0; the MP3 start FF FB does not,
    // as FB & F6 is F2.
    if (got == 2 && sync[0] == 0xFF && (sync[1] & 0xF6) == 0xF0) {
        adts_ = 1;
        // The same choice of field as in getDuration, which takes the value as seconds for ADTS
        // files.
        int64_t *durationField = stream->duration != AV_NOPTS_VALUE ? &stream->duration : &format_->duration;
        (void)ReadAdtsHeader(durationField);
    } else {
        // Reading the two bytes moved the file position, so this path seeks back to the start.
        adts_ = 0;
        (void)ops_->seek(format_, -1, 0, AVSEEK_FLAG_ANY);
    }

    if (startPosMs > 0) {
        double timeBase = av_q2d(stream->time_base);
        // Converts milliseconds to the stream's own units: 1500 ms with a time base of 1/44100
        // gives 66150.
        auto ts = static_cast<int64_t>(static_cast<double>(startPosMs) / timeBase / 1000.0);
        if (timeBase <= 0.0 || ops_->seek(format_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            RTC_LOG_ERR("failed to set audio decoder position to %lld", static_cast<long long>(startPosMs));
            return -1;
        }
    }
    return 0;
}

int32_t AudioDecoder::start(const char *path, int64_t startPosMs, int32_t *reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t unused = 0;
    int32_t *why = reason != nullptr ? reason : &unused;
    if (ops_ == nullptr && !TakeFramework()) {
        *why = AUDIO_DECODER_REASON_OPEN;
        return -1;
    }
    // A second start does not replace the running file; stop has to come first.
    if (stopped_.load() == 0) {
        RTC_LOG_ERR("audio decoder is running, can't be opened");
        *why = AUDIO_DECODER_REASON_RUNNING;
        return -1;
    }
    if (OpenFile(path, startPosMs, why) != 0) {
        // Puts back the state the next start relies on. stopped_ is still set, so the thread stays
        // idle.
        CloseInput();
        streamIndex_ = -1;
        adts_ = 0;
        path_[0] = '\0';
        return -1;
    }
    cache_.clear();
    startTime_ = NowMs();
    // Zero lets the first seek after a start pass the interval check on a clock that is already
    // past the interval.
    lastSeekTime_ = 0;
    paused_.store(0);
    sleeping_.store(0);
    stopped_.store(0);
    RTC_LOG_INF("audio decocder is started");
    Wake();
    return 0;
}

// Closes the file but leaves the thread idling for the next start; only the destructor ends it.
// Taking the lock waits for a decode step in progress. Stopping twice is a success.
int32_t AudioDecoder::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_.load() != 0) {
        RTC_LOG_INF("audio decoder has already been stopped");
        return 0;
    }
    cache_.clear();
    CloseInput();
    streamIndex_ = -1;
    stopped_.store(1);
    adts_ = 0;
    RTC_LOG_INF("audio decoder is stopped");
    return 0;
}

int32_t AudioDecoder::pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_.load() != 0) {
        RTC_LOG_ERR("audio decoder is stopped, can't pause");
        return -1;
    }
    if (paused_.load() != 0) {
        RTC_LOG_INF("audio decoder has already been paused");
        return 0;
    }
    // The file, the decoder and the cached samples stay as they are, so resume goes on where the
    // sound broke off.
    paused_.store(1);
    RTC_LOG_INF("audio decoder is paused");
    return 0;
}

int32_t AudioDecoder::resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_.load() != 0) {
        RTC_LOG_ERR("audio decoder is stopped, can't resume");
        return -1;
    }
    if (paused_.load() != 0) {
        paused_.store(0);
        RTC_LOG_INF("audio decoder is resumed");
        Wake();
        return 0;
    }
    // Unlike a repeated pause, a resume without a pause is an error.
    RTC_LOG_ERR("audio decoder is not paused, can't resume");
    return -1;
}

int32_t AudioDecoder::wakeup()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_.load() != 0) {
        RTC_LOG_INF("audio decoder has already been stopped");
        return 0;
    }
    if (sleeping_.load() != 0) {
        // Only ends the sleep after the end of the file and does not move the position. To play
        // again, seek back first, which works while sleeping; otherwise the thread soon reaches
        // the end once more.
        sleeping_.store(0);
        RTC_LOG_INF("audio decoder is wakeup");
        Wake();
        return 0;
    }
    RTC_LOG_ERR("audio decoder is not sleeping, can't wakeup");
    return -1;
}

int32_t AudioDecoder::seek(int64_t positionMs, int32_t force)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_.load() != 0) {
        RTC_LOG_ERR("audio decoder has already been stopped");
        return -1;
    }
    uint64_t now = NowMs();
    // A non-zero force skips the interval check.
    if (force == 0 && now - lastSeekTime_ < kAudioDecoderSeekIntervalMs) {
        RTC_LOG_ERR("seek too frequently");
        return -1;
    }
    // With stream -1 the position is in microseconds, and the integer division drops part seconds:
    // 2750 ms becomes 2000000.
    int64_t ts = (positionMs / 1000) * 1000000;
    RTC_LOG_INF("audio decoder seek ts:%lld", static_cast<long long>(ts));
    RTC_LOG_INF("audio decoder seek streamNum:%d", static_cast<int>(format_->nb_streams));
    int flags = format_->nb_streams < 2 ? AVSEEK_FLAG_ANY : (AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME);
    int ret = ops_->seek(format_, -1, ts, flags);
    if (ret < 0) {
        RTC_LOG_ERR("failed to set audio decoder position to %lld, ret %d", static_cast<long long>(ts), ret);
        return -1;
    }
    // Nothing decoded before the seek is handed on after it.
    DropPendingPacket();
    // Done only after the seek succeeded, so a failed one leaves playback undisturbed. The flush
    // drops what the decoder itself still holds.
    cache_.clear();
    ops_->flushDecoder(codecContext_);
    lastSeekTime_ = now;
    RTC_LOG_INF("set audio decoder position to %lld", static_cast<long long>(ts));
    return 0;
}

int32_t AudioDecoder::getDuration(uint64_t *durationMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (durationMs == nullptr) {
        return -1;
    }
    if (stopped_.load() != 0) {
        RTC_LOG_ERR("audio decoder has already been stopped");
        *durationMs = 0;
        return -1;
    }
    RTC_LOG_INF("audio decoder getDuration m_aacFormat :%d", adts_);
    const AVStream *stream = format_->streams[streamIndex_];
    double duration = 0.0;
    // The unit depends on the source: seconds for ADTS, the stream's time base, or microseconds
    // for the container. A stream value of 441000 at 1/44100 gives 10000 ms. Negative values,
    // which include an unknown duration, end up as 0.
    if (adts_ != 0) {
        int64_t seconds = stream->duration != AV_NOPTS_VALUE ? stream->duration : format_->duration;
        duration = static_cast<double>(seconds) * 1000.0;
    } else if (stream->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(stream->duration) * 1000.0 * av_q2d(stream->time_base);
    } else {
        duration = static_cast<double>(format_->duration) * 1000.0 / 1000000.0;
    }
    *durationMs = duration > 0.0 ? static_cast<uint64_t>(duration) : 0;
    RTC_LOG_INF("audio decoder getDuration duration :%d", static_cast<int>(*durationMs));
    return 0;
}

int32_t AudioDecoder::setAudioFrameObserver(IAudioFrameObserver *observer)
{
    IAudioFrameObserver *none = nullptr;
    // Succeeds only while no observer is set, so a second one cannot displace the first; it has to
    // be unregistered before.
    if (!observer_.compare_exchange_strong(none, observer)) {
        RTC_LOG_ERR("audio frame observer has already been registered");
        return -1;
    }
    return 0;
}

int32_t AudioDecoder::unregisterAudioFrameObserver()
{
    // Does not take mutex_, so a decode step that has already loaded the pointer may still call
    // the observer after this returns; it must stay alive until that step is over.
    if (observer_.exchange(nullptr) == nullptr) {
        RTC_LOG_ERR("audio frame observer has not been registered");
        return -1;
    }
    return 0;
}
