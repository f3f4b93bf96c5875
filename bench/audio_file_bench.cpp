// Audio file playing: decoding and resampling a 60 s 48 kHz stereo WAV to
// 10 ms frames of 16 kHz mono through the player's file decoder, against a
// direct loop over the same FFmpeg libraries; and one mixing pass of the
// audio hooks with 1, 4 and 16 players, against a plain saturating add of
// the same frames. Times are wall-clock (the decoder works on its own
// thread), measured per iteration.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media_ctrl/player/audio_decoder.h"
#include "media_ctrl/player/media_player_impl.h"
#include "ratio_report.h"
#include "support/rtc_av_library.h"

namespace {

using Clock = std::chrono::steady_clock;

// Paths set by MakeFiles before any benchmark runs, read by the benchmarks, and used again by
// RemoveFiles.
std::string g_dir;
std::string g_stereo;
std::string g_mono;

// True only when both files were made; the second ffmpeg run is skipped if the first fails. The
// paths are set before ffmpeg starts, so RemoveFiles can clean up after a partial failure.
bool MakeFiles()
{
    char pattern[] = "/tmp/audio-file-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return false;
    }
    g_dir = pattern;
    g_stereo = g_dir + "/music-48k-stereo.wav";
    g_mono = g_dir + "/tone-16k-mono.wav";
    const std::string quiet = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    return std::system((quiet + "-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=60\" -af volume=0.5 "
                                "-ac 2 -c:a pcm_s16le '" + g_stereo + "'").c_str()) == 0 &&
           std::system((quiet + "-f lavfi -i \"sine=frequency=300:sample_rate=16000:duration=2\" -c:a pcm_s16le '" +
                        g_mono + "'").c_str()) == 0;
}

// The files go first, because rmdir removes only an empty directory. Results are ignored, since
// after a failed MakeFiles some of these may not exist.
void RemoveFiles()
{
    (void)unlink(g_stereo.c_str());
    (void)unlink(g_mono.c_str());
    (void)rmdir(g_dir.c_str());
}

// Takes the decoder's frames and signals the end of the file.
class EndWaiter : public IAudioFrameObserver {
public:
    // Runs on the decoder's thread. A normal frame hands over its buffer, which must be released
    // with free() here; the end frame only sets the flag, and its buffer is not touched.
    void onAudioFrame(PlayerAudioFrame *frame) override
    {
        if (frame->endOfStream == 0) {
            benchmark::DoNotOptimize(frame->frame.pBuffer[0]);
            free(frame->frame.pBuffer);
            // Counted without the lock. The benchmark reads it after WaitEnd, and the mutex taken
            // there and in the end branch puts these writes before that read.
            ++frames_;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    void WaitEnd()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before sleeping, so an end that came before this call is not
        // missed, and a spurious wake-up does not end the wait.
        changed_.wait(lock, [this] { return ended_; });
        // Cleared for the next file; otherwise the next iteration would return at once on the old
        // end.
        ended_ = false;
    }
    size_t frames_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

void DecodeOurs(benchmark::State &state)
{
    // Declared before the decoder and so destroyed after it, which keeps the observer alive as
    // long as the decoder may call it.
    EndWaiter sink;
    AudioDecoder decoder;
    if (decoder.initialize() != 0 || decoder.setAudioFrameObserver(&sink) != 0) {
        state.SkipWithError("decoder");
        return;
    }
    for (auto _ : state) {
        // Time runs from just before start() until the end frame arrives, and stop() falls outside
        // it. The work happens on another thread, so the CPU time of this one would miss it.
        const auto begin = Clock::now();
        int32_t reason = 0;
        if (decoder.start(g_stereo.c_str(), 0, &reason) != 0) {
            state.SkipWithError("start");
            return;
        }
        sink.WaitEnd();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        (void)decoder.stop();
    }
    // Average frames per pass over the file. 60 s in 10 ms frames is about 6000, which can be
    // checked against the reference's counter.
    state.counters["frames"] = static_cast<double>(sink.frames_) / static_cast<double>(state.iterations());
}

// The same job written directly on the libraries: open, decode, resample
// to 16 kHz mono and cut 10 ms frames.
size_t DecodeDirect(const char *path, std::vector<int16_t> &frame)
{
    // Returns the number of 10 ms frames produced, or 0 when the file cannot be opened or read.
    // The caller's frame buffer must hold at least 160 samples.
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return 0;
    }
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    SwrContext *swr = nullptr;
    AVChannelLayout mono = RtcAvMonoLayout();
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &context->ch_layout, context->sample_fmt,
                        context->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *decoded = av_frame_alloc();
    // Resampled samples that do not yet fill a frame wait here for the next decoded block.
    std::vector<int16_t> pending;
    size_t frames = 0;
    auto take = [&] {
        size_t used = 0;
        // A frame is 160 samples, 320 bytes. With 341 samples pending, two frames are taken and 21
        // samples stay. used never exceeds the size, so the unsigned subtraction cannot wrap.
        while (pending.size() - used >= 160) {
            std::memcpy(frame.data(), pending.data() + used, 320);
            benchmark::DoNotOptimize(frame.data());
            used += 160;
            ++frames;
        }
        // Erased once after all frames are taken, so the remainder is moved a single time and not
        // once per frame.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) == 0) {
            // One packet may give several frames or none, so the decoder is drained before the
            // next packet is sent.
            while (avcodec_receive_frame(context, decoded) == 0) {
                // Output space for this block plus 32 spare samples for what the resampler still
                // holds from earlier ones: 1024 samples at 48 kHz give 341 + 32 = 373.
                const int room = decoded->nb_samples * 16000 / decoded->sample_rate + 32;
                const size_t at = pending.size();
                pending.resize(at + static_cast<size_t>(room));
                auto *out = reinterpret_cast<uint8_t *>(pending.data() + at);
                const int got = swr_convert(swr, &out, room, const_cast<const uint8_t **>(decoded->extended_data),
                                            decoded->nb_samples);
                // Cuts the space back to what was written. swr_convert returns a negative value on
                // error, and then nothing is kept from this block.
                pending.resize(at + static_cast<size_t>(got > 0 ? got : 0));
                take();
            }
        }
        // Needed for every packet read, those of other streams included; otherwise their data
        // would stay allocated.
        av_packet_unref(packet);
    }
    av_frame_free(&decoded);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

void DecodeRef(benchmark::State &state)
{
    std::vector<int16_t> frame(160);
    size_t frames = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        frames = DecodeDirect(g_stereo.c_str(), frame);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    // Count of the last pass only, as each pass decodes the same file.
    state.counters["frames"] = static_cast<double>(frames);
}

// ---- Mixing passes ----

// Passes timed together (1 s of audio); a fixed number of batches keeps
// the untimed feeding of the queues bounded.
constexpr int kBatch = 100;

// The buffer comes from malloc because the receiver of a decoded frame takes it over, as EndWaiter
// shows. The samples form a ramp starting at value: 99 gives 99 to 258.
PlayerAudioFrame DecodedFrame(int16_t value)
{
    PlayerAudioFrame f {};
    f.frame = TenMsMonoFrame(static_cast<uint8_t *>(malloc(640)), 640);
    auto *samples = reinterpret_cast<int16_t *>(f.frame.pBuffer);
    for (int i = 0; i < 160; ++i) {
        samples[i] = static_cast<int16_t>(value + i);
    }
    return f;
}

// Borrows the vector's memory without copying. The vector must outlive the frame and must not be
// resized meanwhile; it needs 160 samples, 320 bytes.
MediaAudioFrame CallFrame(std::vector<int16_t> &samples)
{
    return TenMsMonoFrame(reinterpret_cast<uint8_t *>(samples.data()), 320);
}

// n playing players whose decoders are held still; the bench feeds them.
std::vector<VlRtcMediaPlayer *> HeldPlayers(int n)
{
    // Stops at the first player that cannot be started and returns those made so far, so the
    // caller has to compare the size with n.
    std::vector<VlRtcMediaPlayer *> players;
    for (int id = 1; id <= n; ++id) {
        if (MediaPlayerOpen(id) != 0 || MediaPlayerStartAudioMixing(id) != 0 ||
            MediaPlayerStartAudioPlaying(id, g_mono.c_str(), 1, 0, 0, 0) != 0) {
            break;
        }
        VlRtcMediaPlayer *player = MediaPlayerFind(id);
        (void)player->Decoder()->pause();
        // The pause comes before the reset, since a decoder still running could hand the mixer
        // more of its own frames afterwards.
        player->Mixer()->Reset();
        players.push_back(player);
    }
    return players;
}

void MixOurs(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<VlRtcMediaPlayer *> players = HeldPlayers(n);
    if (static_cast<int>(players.size()) != n) {
        state.SkipWithError("players");
        return;
    }
    std::vector<int16_t> samples(160, 100);
    MediaAudioFrame call = CallFrame(samples);
    for (VlRtcMediaPlayer *p : players) {  // past the ready threshold
        for (int i = 0; i < 20; ++i) {
            PlayerAudioFrame f = DecodedFrame(static_cast<int16_t>(i));
            p->Mixer()->onAudioFrame(&f);
        }
    }
    for (auto _ : state) {
        // Untimed feeding: each player gets one frame for each pass of the batch, so 16 players
        // get 1600 frames before the clock starts.
        for (VlRtcMediaPlayer *p : players) {
            for (int i = 0; i < kBatch; ++i) {
                PlayerAudioFrame f = DecodedFrame(static_cast<int16_t>(i));
                p->Mixer()->onAudioFrame(&f);
            }
        }
        const auto begin = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            (void)MediaPlayerAudioMixing(1, &call);
        }
        // Divided by the batch size, so the reported time is that of one mixing pass over all
        // players, as in MixRef.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count() / kBatch);
        // A separate buffer, so that draining the capture side does not change the call frame used
        // by the timed passes.
        std::vector<int16_t> sent(160, 0);
        MediaAudioFrame captured = CallFrame(sent);
        for (int i = 0; i < kBatch; ++i) {  // the capture side takes its copies too (untimed)
            (void)MediaPlayerAudioMixing(0, &captured);
        }
    }
    for (VlRtcMediaPlayer *p : players) {
        p->Release();
    }
    MediaPlayerCloseAll();
}

void MixRef(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    // One vector for each player and pass, stored player after player: player 3, pass 7 is entry
    // 307. Its samples are the same ramp that DecodedFrame makes for that pass.
    std::vector<std::vector<int16_t>> files(static_cast<size_t>(n) * kBatch, std::vector<int16_t>(160));
    for (size_t f = 0; f < files.size(); ++f) {
        for (int i = 0; i < 160; ++i) {
            files[f][static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<int>(f % kBatch) + i);
        }
    }
    std::vector<int16_t> call(160, 100);
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int pass = 0; pass < kBatch; ++pass) {
            for (int p = 0; p < n; ++p) {
                const std::vector<int16_t> &file = files[static_cast<size_t>(p * kBatch + pass)];
                for (int i = 0; i < 160; ++i) {
                    // Added in int, so that the limit can be applied before narrowing: 32700 + 200
                    // gives 32900 and is stored as 32767, where a 16-bit sum would wrap to a
                    // negative value.
                    const int sum = call[static_cast<size_t>(i)] + file[static_cast<size_t>(i)];
                    call[static_cast<size_t>(i)] =
                        static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : (sum < INT16_MIN ? INT16_MIN : sum));
                }
            }
            benchmark::DoNotOptimize(call.data());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count() / kBatch);
    }
}

}  // namespace

// UseManualTime makes the library use the values given to SetIterationTime; without it the untimed
// parts would count too.
BENCHMARK(DecodeOurs)->Name("decode60s/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeRef)->Name("decode60s/ref")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One iteration is a batch of 100 passes, so 300 iterations make 30,000 passes for each player
// count.
BENCHMARK(MixOurs)->Name("mixpass/ours")->Arg(1)->Arg(4)->Arg(16)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MixRef)->Name("mixpass/ref")->Arg(1)->Arg(4)->Arg(16)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Cleans up here as well, because the directory or the first file may exist even though the
    // second failed.
    if (!MakeFiles()) {
        std::fprintf(stderr, "ffmpeg could not make the audio files\n");
        RemoveFiles();
        return 1;
    }
    const int ret = dodada_bench::RunWithRatios(argc, argv, true);
    RemoveFiles();
    return ret;
}
