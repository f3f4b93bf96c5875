// Audio engine codec path and resampler against reference libraries, in
// the same run:
//  - Opus encode + decode of one 20 ms frame through the engine's codec
//    table (entry layer over libopus) against direct opus_encode /
//    opus_decode with the same settings (VOIP, complexity 1/5/10,
//    16/24/48 kHz);
//  - the engine's resampler (44.1 <-> 16 kHz, 48 <-> 16 kHz) against the
//    speexdsp resampler at quality 3 and 5, on the same speech input; the
//    SNR of both on a 1 kHz sine is printed after the timings.
// Prints ours/reference CPU-time ratios.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_engine/codec/opus_plugin.h"
#include "audio_engine/signal/resampler.h"
#include "common/speech_fixture.h"
#include "ratio_report.h"

namespace {

using Pcm = std::vector<int16_t>;

// Speech at the rate asked for (espeak-ng and sox); a tone when those are
// missing.
Pcm Speech(int rate)
{
    // A result shorter than one second, an empty one included, counts as missing, and the tone
    // takes its place.
    Pcm speech = dodada_test::MakeSpeech("Benchmarks measure the engine against the reference on the same speech.", rate);
    return speech.size() >= static_cast<size_t>(rate) ? speech : dodada_test::MakeSine(140, 8000, rate, 2 * rate);
}

// Runs step (PCM of one 20 ms frame, frame length) over the speech, frame
// after frame, once per benchmark iteration.
template <typename Step>
void RunFrames(benchmark::State &state, int rate, Step step)
{
    // Made before the loop, so producing the speech is not timed.
    const Pcm speech = Speech(rate);
    // 20 ms is a fiftieth of a second: 320 samples at 16 kHz, 960 at 48 kHz.
    const size_t frame = static_cast<size_t>(rate / 50);
    size_t pos = 0;
    for (auto _ : state) {
        // Starts over when less than a whole frame is left, so step always gets a full frame and a
        // shorter tail is never used. The codec is not reset here; its state carries on across the
        // jump.
        if (pos + frame > speech.size()) {
            pos = 0;
        }
        step(speech.data() + pos, frame);
        pos += frame;
    }
}

// These two tables are read with the same index and must stay in step: class 1 on the engine's
// side stands against libopus complexity 5 on the other. OpusArgs passes the index, not the
// complexity.
const int kComplexityClass[] = {0, 1, 2};
const int kOpusComplexity[] = {1, 5, 10};

void OpusOurs(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    const int cls = static_cast<int>(state.range(1));
    const VME_CODEC_OPS_STRU *ops = nullptr;
    VME_Codec_Opus_GetOps(&ops);
    VME_CODEC_INFO_STRU info{};
    info.sampleRate = static_cast<uint16_t>(rate);
    // The rate is filled in before the defaults are asked for, and the complexity after, so that
    // the defaults cannot overwrite the class under test.
    ops->getDefaults(&info);
    info.complexity = static_cast<uint32_t>(kComplexityClass[cls]);
    // The instance pointers start out null; encCreate and decCreate work on these structures, and
    // the later calls use the instance found in them. Both sides are initialised with the same
    // settings before the first frame.
    VME_CODEC_INST_STRU enc{nullptr, ops};
    VME_CODEC_INST_STRU dec{nullptr, ops};
    ops->encCreate(&enc);
    ops->decCreate(&dec);
    ops->encCtl(enc.instance, VME_CODEC_CTL_INIT, &info);
    ops->decCtl(dec.instance, VME_CODEC_CTL_INIT, &info);
    std::vector<unsigned char> packet(1500);
    // Room for 60 ms, three times the frame that is coded: 2880 samples at 48 kHz.
    Pcm out(static_cast<size_t>(3 * rate / 50));
    RunFrames(state, rate, [&](const int16_t *pcm, size_t frame) {
        VME_CODEC_ENCODE_STRU e{pcm, static_cast<int32_t>(frame), 0, 0, packet.data(), 0, 0};
        ops->encode(enc.instance, &e);
        // The byte count the encoder left in outputLength becomes the decoder's input length, so
        // the encode has to come first in each step.
        VME_CODEC_DECODE_STRU d{out.data(), 0, 0, 0, packet.data(), static_cast<uint32_t>(e.outputLength)};
        ops->decode(dec.instance, &d, 0);
        benchmark::DoNotOptimize(out.data());
    });
    ops->encDestroy(enc.instance);
    ops->decDestroy(dec.instance);
}

// The engine's table is asked here only for its default bit rate, so that both sides code at the
// same one. Encoding and decoding go straight to libopus.
void OpusRef(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    const int cls = static_cast<int>(state.range(1));
    VME_CODEC_INFO_STRU info{};
    const VME_CODEC_OPS_STRU *ops = nullptr;
    VME_Codec_Opus_GetOps(&ops);
    info.sampleRate = static_cast<uint16_t>(rate);
    ops->getDefaults(&info);
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder *dec = opus_decoder_create(rate, 1, &error);
    // The same settings the engine's table applies.
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(info.encBitRate));
    opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_AUTO));
    opus_encoder_ctl(enc, OPUS_SET_VBR(1));
    // With the constraint off, packet sizes may vary freely around the bit rate; the 1500-byte
    // buffer leaves ample room for 20 ms of speech.
    opus_encoder_ctl(enc, OPUS_SET_VBR_CONSTRAINT(0));
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(kOpusComplexity[cls]));
    opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(0));
    opus_encoder_ctl(enc, OPUS_SET_LSB_DEPTH(16));
    std::vector<unsigned char> packet(1500);
    Pcm out(static_cast<size_t>(3 * rate / 50));
    RunFrames(state, rate, [&](const int16_t *pcm, size_t frame) {
        const int n = opus_encode(enc, pcm, static_cast<int>(frame), packet.data(), 1500);
        // The encoder's byte count goes straight to the decoder. The frame size given here is the
        // capacity of the output, 60 ms, and not the length expected; the last argument asks for
        // normal decoding without FEC data.
        benchmark::DoNotOptimize(opus_decode(dec, packet.data(), n, out.data(), static_cast<int>(3 * frame), 0));
    });
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
}

// Resamples the whole input in 10 ms frames.
Pcm ResampleOurs(int in, int out, const Pcm &input)
{
    VME_RESAMPLER_STATE st;
    // The state is set up anew on each call, so the set-up is part of the timing, as it is in
    // ResampleSpeex.
    VME_Resampler_Init(&st, in, out);
    const size_t fi = static_cast<size_t>(in / 100);
    const size_t fo = static_cast<size_t>(out / 100);
    // Integer division keeps whole 10 ms frames only. From 44.1 to 16 kHz a frame is 441 samples
    // in and 160 out: 1000 input samples give two frames, 320 output samples, and the last 118 are
    // left out.
    Pcm result(input.size() / fi * fo);
    for (size_t f = 0; f < input.size() / fi; ++f) {
        VME_Resampler_Process(&st, result.data() + f * fo, input.data() + f * fi, static_cast<int32_t>(fi));
    }
    return result;
}

Pcm ResampleSpeex(int in, int out, int quality, const Pcm &input)
{
    int error = 0;
    // Quality runs from 0 to 10; a higher value means a longer filter, with more work and a
    // cleaner result.
    SpeexResamplerState *st = speex_resampler_init(1, static_cast<spx_uint32_t>(in), static_cast<spx_uint32_t>(out),
                                                   quality, &error);
    const size_t fi = static_cast<size_t>(in / 100);
    const size_t fo = static_cast<size_t>(out / 100);
    Pcm result(input.size() / fi * fo);
    for (size_t f = 0; f < input.size() / fi; ++f) {
        // speexdsp reads both lengths as limits and overwrites them with the samples used and
        // written, so they must be set again for every frame.
        spx_uint32_t inLen = static_cast<spx_uint32_t>(fi);
        spx_uint32_t outLen = static_cast<spx_uint32_t>(fo);
        speex_resampler_process_int(st, 0, input.data() + f * fi, &inLen, result.data() + f * fo, &outLen);
    }
    speex_resampler_destroy(st);
    return result;
}

// The engine's resampler has no quality setting, so the third argument matters only to speexdsp.
// It is registered for both sides, which gives each speexdsp quality a run of the engine's
// resampler with the same arguments.
void ResampleBench(benchmark::State &state, bool ours)
{
    const int in = static_cast<int>(state.range(0));
    const int out = static_cast<int>(state.range(1));
    const int quality = static_cast<int>(state.range(2));
    const Pcm speech = Speech(in);
    for (auto _ : state) {
        Pcm r = ours ? ResampleOurs(in, out, speech) : ResampleSpeex(in, out, quality, speech);
        benchmark::DoNotOptimize(r.data());
    }
    // Counts input samples, so the reported rate is input samples per second whatever the output
    // rate is.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * speech.size()));
}

void ResampleOursBench(benchmark::State &state) { ResampleBench(state, true); }
void ResampleRefBench(benchmark::State &state) { ResampleBench(state, false); }

void PrintResamplerSnr()
{
    std::printf("\n%-24s %10s %14s %14s\n", "sine 1 kHz SNR (dB)", "ours", "speexdsp q3", "speexdsp q5");
    const int pairs[][2] = {{44100, 16000}, {16000, 44100}, {48000, 16000}, {16000, 48000}};
    for (const auto &p : pairs) {
        Pcm sine(static_cast<size_t>(p[0]));
        for (size_t i = 0; i < sine.size(); ++i) {
            // One second of a sine at about half of full scale, which leaves headroom for filter
            // overshoot before 16-bit samples clip.
            sine[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / p[0])));
        }
        const std::string label = std::to_string(p[0]) + " -> " + std::to_string(p[1]);
        const auto snr = [&](const Pcm &out) {
            return dodada_test::SineFitSnrDb(out, 1000, p[1], static_cast<size_t>(p[1] / 20));
        };
        std::printf("%-24s %10.1f %14.1f %14.1f\n", label.c_str(), snr(ResampleOurs(p[0], p[1], sine)),
                    snr(ResampleSpeex(p[0], p[1], 3, sine)), snr(ResampleSpeex(p[0], p[1], 5, sine)));
    }
}

// Speech SNR against speexdsp at its best quality (10), after aligning the
// two by cross-correlation (the filters' delays differ).
void PrintSpeechSnr()
{
    std::printf("\n%-24s %10s %14s %14s\n", "speech SNR vs q10 (dB)", "ours", "speexdsp q3", "speexdsp q5");
    const int pairs[][2] = {{44100, 16000}, {16000, 44100}, {48000, 16000}, {16000, 48000}};
    for (const auto &p : pairs) {
        const Pcm speech = Speech(p[0]);
        // Quality 10 serves as the yardstick, so the table shows distance from that result and not
        // from the original speech.
        const Pcm best = ResampleSpeex(p[0], p[1], 10, speech);
        const auto snr = [&](const Pcm &out) {
            // The shift is searched in both orders, up to 10 ms (160 samples at 16 kHz), because
            // either output may be the later one. The larger shift wins: with lag 0 and back 12,
            // the first 12 samples of best are dropped before comparing.
            const int lag = dodada_test::BestLag(best, out, p[1] / 100);
            const int back = dodada_test::BestLag(out, best, p[1] / 100);
            if (back > lag) {
                return dodada_test::SnrDb(Pcm(best.begin() + back, best.end()), out);
            }
            return dodada_test::SnrDb(best, Pcm(out.begin() + lag, out.end()));
        };
        const std::string label = std::to_string(p[0]) + " -> " + std::to_string(p[1]);
        std::printf("%-24s %10.1f %14.1f %14.1f\n", label.c_str(), snr(ResampleOurs(p[0], p[1], speech)),
                    snr(ResampleSpeex(p[0], p[1], 3, speech)), snr(ResampleSpeex(p[0], p[1], 5, speech)));
    }
}

// Nine cases for each side. The second argument is an index into the complexity tables above.
void OpusArgs(benchmark::internal::Benchmark *b)
{
    for (int rate : {16000, 24000, 48000}) {
        for (int cls : {0, 1, 2}) {
            b->Args({rate, cls});
        }
    }
}

// Eight cases for each side: four rate pairs, each at quality 3 and 5.
void ResampleArgs(benchmark::internal::Benchmark *b)
{
    for (const auto &p : {std::pair{44100, 16000}, std::pair{16000, 44100}, std::pair{48000, 16000},
                          std::pair{16000, 48000}}) {
        for (int q : {3, 5}) {
            b->Args({p.first, p.second, q});
        }
    }
}

}  // namespace

BENCHMARK(OpusOurs)->Name("Opus20ms/ours")->Apply(OpusArgs);
BENCHMARK(OpusRef)->Name("Opus20ms/ref")->Apply(OpusArgs);
BENCHMARK(ResampleOursBench)->Name("Resample/ours")->Apply(ResampleArgs);
BENCHMARK(ResampleRefBench)->Name("Resample/ref")->Apply(ResampleArgs);

int main(int argc, char **argv)
{
    // The exit code comes from the timing run alone; the two SNR tables are printed for
    // information and do not change it.
    const int result = dodada_bench::RunWithRatios(argc, argv);
    PrintResamplerSnr();
    PrintSpeechSnr();
    return result;
}
