// The two-process audio call (two demo processes through the loopback
// signalling server and its media relay, audio only with SRTP), measured
// twice against references taken in the same run:
// - CPU time of each client process per second of call (from the system
//   when the process is reaped) against libopus encoding and decoding the
//   same speech at the call's settings (16 kHz, 20 ms packets, 30 kbit/s,
//   complexity 1), per second of speech;
// - the mouth-to-ear delay of the call on loopback without impairment
//   against the engine alone carrying the same speech from one channel to
//   another (tools/engine_loopback). Goal: the call's delay under 100 ms.
#include <opus/opus.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_align.h"
#include "audio_call.h"
#include "engine_loopback.h"
#include "speech_fixture.h"
#include "wav_compare.h"

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kOpusRate = 16000;
constexpr int kPacketSamples = kOpusRate / 50;
constexpr int kBitRate = 30000;
constexpr int kComplexity = 1;
constexpr int kLeadSamples = 2 * kDeviceRate;  // the receiver joins during the lead
const char *const kText =
    "The quick brown fox jumps over the lazy dog, then runs home before the rain. "
    "A stitch in time saves nine, and every cloud has a silver lining.";

double CpuSeconds()
{
    struct timespec t {};
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds of libopus per second of speech: every 20 ms packet encoded
// and decoded, repeated until a second of CPU time has passed.
double OpusCpuPerSecond(const std::vector<int16_t> &speech)
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder *decoder = opus_decoder_create(kOpusRate, 1, &error);
    if (encoder == nullptr || decoder == nullptr) {
        return -1.0;
    }
    (void)opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kBitRate));
    (void)opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kComplexity));
    unsigned char packet[1500];
    int16_t pcm[kPacketSamples];
    double audioSeconds = 0.0;
    long long decoded = 0;
    const double begin = CpuSeconds();
    while (CpuSeconds() - begin < 1.0) {
        for (size_t at = 0; at + kPacketSamples <= speech.size(); at += kPacketSamples) {
            const int bytes = opus_encode(encoder, &speech[at], kPacketSamples, packet, sizeof(packet));
            if (bytes > 0) {
                decoded += opus_decode(decoder, packet, bytes, pcm, kPacketSamples, 0);
            }
        }
        audioSeconds += static_cast<double>(speech.size()) / kOpusRate;
    }
    const double used = CpuSeconds() - begin;
    opus_encoder_destroy(encoder);
    opus_decoder_destroy(decoder);
    return decoded > 0 ? used / audioSeconds : -1.0;
}

double EngineAloneDelayMs(const std::string &dir, const std::string &in, std::string *error)
{
    engine_loopback::Options options;
    options.in = in;
    options.out = dir + "/engine_out.wav";
    const engine_loopback::Report report = engine_loopback::Run(options);
    if (!report.ok) {
        *error = report.error;
        return -1.0;
    }
    const audio_align::SpeechAlignment alignment = audio_align::AlignSpeech(
        dodada_fixture::ReadWavMono16(in), dodada_fixture::ReadWavMono16(options.out), kDeviceRate);
    return alignment.delayMs;
}

void PrintRow(const char *name, double ours, double reference)
{
    std::printf("%-52s %12.4f %12.4f %8.3f\n", name, ours, reference, reference > 0 ? ours / reference : 0.0);
}

}  // namespace

int main()
{
    char pattern[] = "/tmp/dodada-call-bench.XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string dir = made;
    std::vector<int16_t> speech = dodada_fixture::MakeSpeech(dir, kText, kDeviceRate);
    const std::vector<int16_t> speech16k = dodada_fixture::MakeSpeech(dir, kText, kOpusRate);
    int status = 1;
    if (speech.empty() || speech16k.empty()) {
        std::fprintf(stderr, "espeak-ng and sox could not make the speech\n");
    } else {
        speech.insert(speech.begin(), kLeadSamples, 0);
        speech.insert(speech.end(), kDeviceRate / 2, 0);
        const std::string in = dir + "/speech.wav";
        (void)dodada_fixture::WriteWavMono16(in, speech, kDeviceRate);

        audio_call::Options options;
        options.server = BENCH_SIGNAL_SERVER;
        options.demo = BENCH_DEMO;
        options.work = dir;
        options.speech = in;
        options.rate = kDeviceRate;
        options.stayMs = static_cast<uint32_t>(speech.size() * 1000 / kDeviceRate) + 1500;
        const audio_call::Result call = audio_call::Run(options);
        const wav_compare::Comparison c = wav_compare::Compare(in, call.outWav, call.a.times, call.b.times);
        std::string error;
        const double engineDelay = EngineAloneDelayMs(dir, in, &error);
        const double opusCpu = OpusCpuPerSecond(speech16k);
        if (!call.ok || call.a.exitStatus != 0 || call.b.exitStatus != 0 || !c.ok || !c.haveDelay) {
            std::fprintf(stderr, "the call failed: %s %s\n%s\n%s\n", call.error.c_str(), c.error.c_str(),
                         call.a.output.c_str(), call.b.output.c_str());
        } else if (engineDelay < 0 || opusCpu <= 0) {
            std::fprintf(stderr, "a reference failed: %s\n", error.c_str());
        } else {
            const double seconds = options.stayMs / 1000.0;
            std::printf("call of %.1f s: correlation %.3f\n", seconds, c.correlation);
            std::printf("\n%-52s %12s %12s %8s\n", "case", "ours", "reference", "ratio");
            PrintRow("sender_cpu_s_per_s (vs libopus encode+decode)", call.a.cpuSeconds / seconds, opusCpu);
            PrintRow("receiver_cpu_s_per_s (vs libopus encode+decode)", call.b.cpuSeconds / seconds, opusCpu);
            PrintRow("mouth_to_ear_delay_ms (vs engine alone; goal < 100 ms)", c.delayMs, engineDelay);
            status = 0;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
