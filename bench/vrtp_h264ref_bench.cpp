// NAL units per second through the RTP stack's H.264 reference parser
// against libavcodec's h264 parser (av_parser_parse2) on the same 640x360
// x264 stream (made at run time with ffmpeg), each fed the stream unit by
// unit, pass after pass, into one instance (every pass starts with the
// parameter sets and an IDR). Prints the ratio of our time to the parser's
// (goal: at most 1).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "vrtp/ref_parser/h264_ref.h"

namespace {

using dodada_fixture::VideoCodec;

// Encodes the stream on the first call and keeps the split units for both benchmarks, so neither
// measures the encoder.
const std::vector<std::vector<uint8_t>> &Units()
{
    static const std::vector<std::vector<uint8_t>> units = [] {
        dodada_scratch::ScratchDir dir("h264ref_bench");
        dodada_fixture::EncodeSettings settings{"bench640", VideoCodec::H264, 3, 1, false, 60, 640, 360, 120,
                                                ":weightp=0:scenecut=0"};
        const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), settings);
        std::vector<std::vector<uint8_t>> out;
        for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
            // The slice begins at the start code instead of the unit's first byte, because both
            // parsers are fed Annex B data. With a start code at 0, offset 4 and size 20, it
            // covers bytes 0 to 23.
            out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(span.startCode),
                             stream.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
        return out;
    }();
    return units;
}

// Malloc and Free must remain a matching pair, as the parser releases through one what it got from
// the other.
void *Malloc(uint64_t, uint32_t size)
{
    return std::malloc(size);
}

void Free(uint64_t, void *block)
{
    std::free(block);
}

// Discards messages, so that no formatting or output enters the timing.
void Log(uint64_t, int32_t, const char *, ...) {}

void Ours(benchmark::State &state)
{
    const auto &units = Units();
    if (units.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    // Kept outside the loop so that assign can reuse its capacity. The copy gives the parser fresh
    // bytes in every pass and counts towards our time.
    std::vector<uint8_t> buffer;
    vrtp::tagIVL264DRef_INIT_PARAM init{0xC0FFEE, &Malloc, &Free, &Log};
    vrtp::IVL264DRef_HANDLE handle = nullptr;
    if (vrtp::IVL264DRef_Create(&handle, &init) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    // Adds up over all passes, so a single failed unit marks the whole run as an error.
    int32_t failures = 0;
    for (auto _ : state) {
        vrtp::tagIVL264DRef_OUTARGS out{};
        for (const auto &unit : units) {
            buffer.assign(unit.begin(), unit.end());  // parsed in place
            vrtp::tagIVL264DRef_INARGS in{buffer.data(), static_cast<int32_t>(buffer.size()), 1};
            failures += vrtp::IVL264DRef_Decode(handle, &in, &out) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(out.iPoc);
    }
    (void)vrtp::IVL264DRef_Delete(handle);
    if (failures != 0) {
        state.SkipWithError("a unit failed");
    }
    // One item is one NAL unit, so the reported rate is units per second on both sides.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
}

void Reference(benchmark::State &state)
{
    const auto &units = Units();
    if (units.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(nullptr);
    for (auto _ : state) {
        int frames = 0;
        for (const auto &unit : units) {
            // Points at data owned by the parser or at the input, so it is not freed here.
            uint8_t *out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser, context, &out, &outSize, unit.data(), static_cast<int>(unit.size()),
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // A unit often yields no output, because the parser has to see the start of the next
            // access unit before it can finish the current one.
            frames += outSize > 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(frames);
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
}

BENCHMARK(Ours)->Name("h264ref_units/ours");
BENCHMARK(Reference)->Name("h264ref_units/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
