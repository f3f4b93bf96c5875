// Mouth-to-ear delay of a click train through the whole engine (WAV device,
// channel A with Opus 16 kHz and SRTP, channel B's jitter buffer and
// playout, WAV device) in real time without loss, against a libopus-alone
// pipe measured in the same run: 20 ms packets and a fixed 40 ms playout
// buffer. Both delays are found by cross-correlation of output against
// input; the ratio is ours over the reference.
#include <opus/opus.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio_align.h"
#include "common/temp_dir.h"
#include "engine_loopback.h"
#include "speech_fixture.h"

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kOpusRate = 16000;
constexpr int kPacketSamples = kOpusRate / 50;
constexpr int kBufferMs = 40;
constexpr double kSeconds = 4.0;

// Clicks of 2 ms every 250 ms, the spacing varied so no period aliases.
std::vector<int16_t> ClickTrain(int rate)
{
    std::vector<int16_t> x(static_cast<size_t>(kSeconds * rate), 0);
    size_t at = static_cast<size_t>(rate / 5);
    for (int k = 0; at + static_cast<size_t>(rate / 500) < x.size(); ++k) {
        for (int i = 0; i < rate / 500; ++i) {
            x[at + static_cast<size_t>(i)] = static_cast<int16_t>((i % 2 == 0 ? 1 : -1) * 20000);
        }
        at += static_cast<size_t>(rate / 4 + (k % 3) * rate / 50);
    }
    return x;
}

double LagMs(const std::vector<int16_t> &in, const std::vector<int16_t> &out, int rate)
{
    const std::vector<float> a = audio_align::BandLimit(in, rate, 7000.0);
    const std::vector<float> b = audio_align::BandLimit(out, rate, 7000.0);
    return 1000.0 * audio_align::GlobalLag(a, b, rate) / rate;
}

// libopus alone: each 20 ms packet is decoded when it is complete and
// played after the fixed buffer.
double ReferenceDelayMs()
{
    const std::vector<int16_t> in = ClickTrain(kOpusRate);
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder *decoder = opus_decoder_create(kOpusRate, 1, &error);
    (void)opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
    const size_t shift = static_cast<size_t>(kPacketSamples + kBufferMs * kOpusRate / 1000);
    std::vector<int16_t> out(in.size() + shift, 0);
    unsigned char packet[1500];
    int16_t pcm[kPacketSamples];
    for (size_t at = 0; at + kPacketSamples <= in.size(); at += kPacketSamples) {
        const int bytes = opus_encode(encoder, &in[at], kPacketSamples, packet, sizeof(packet));
        const int samples = opus_decode(decoder, packet, bytes, pcm, kPacketSamples, 0);
        for (int i = 0; i < samples; ++i) {
            out[at + shift + static_cast<size_t>(i)] = pcm[i];
        }
    }
    opus_encoder_destroy(encoder);
    opus_decoder_destroy(decoder);
    return LagMs(in, out, kOpusRate);
}

double EngineDelayMs(std::string *error)
{
    dodada_test::TempDir dir("loopback_bench");
    const std::vector<int16_t> in = ClickTrain(kDeviceRate);
    engine_loopback::Options options;
    options.in = dir.Join("clicks.wav");
    options.out = dir.Join("out.wav");
    if (!dodada_fixture::WriteWavMono16(options.in, in, kDeviceRate)) {
        *error = "cannot write the click train";
        return -1.0;
    }
    const engine_loopback::Report report = engine_loopback::Run(options);
    if (!report.ok) {
        *error = report.error;
        return -1.0;
    }
    return LagMs(in, dodada_fixture::ReadWavMono16(options.out), kDeviceRate);
}

}  // namespace

int main()
{
    std::string error;
    const double ours = EngineDelayMs(&error);
    if (ours < 0) {
        std::fprintf(stderr, "engine loopback failed: %s\n", error.c_str());
        return 1;
    }
    const double reference = ReferenceDelayMs();
    std::printf("\n%-48s %12s %12s %8s\n", "case", "ours", "reference", "ratio");
    std::printf("%-48s %12.1f %12.1f %8.3f\n", "mouth_to_ear_delay_ms (goal ratio <= 1.5)", ours, reference,
                reference > 0 ? ours / reference : 0.0);
    return 0;
}
