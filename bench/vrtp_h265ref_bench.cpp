// Access units per second through the RTP stack's H.265 reference parser
// against libavcodec's hevc parser (av_parser_parse2, reached through the
// support runtime's table of libavcodec calls) on the same 640x360 x265
// stream (made at run time with ffmpeg), each fed the stream access unit by
// access unit, pass after pass, into one instance (every pass starts with
// the parameter sets and an IDR). Prints the ratio of our time to the
// parser's (goal: at most 1).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "support/rtc_av_library.h"
#include "vrtp/ref_parser/h265_ref.h"

namespace {

using dodada_fixture::VideoCodec;

const std::vector<std::vector<uint8_t>> &Units()
{
    static const std::vector<std::vector<uint8_t>> units = [] {
        dodada_scratch::ScratchDir dir("h265ref_bench");
        dodada_fixture::EncodeSettings settings{"bench640", VideoCodec::H265, 3, 1, false, 250, 640, 360, 120};
        const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), settings);
        return dodada_fixture::SplitAccessUnits(stream, VideoCodec::H265);
    }();
    return units;
}

void *Malloc(uint32_t, uint32_t size)
{
    return std::malloc(size);
}

void Free(uint32_t, void *block)
{
    std::free(block);
}

void Log(uint32_t, int32_t, const char *, ...) {}

void Ours(benchmark::State &state)
{
    const auto &units = Units();
    if (units.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    vrtp::tagIVL265DREF_INIT_PARAM init{};
    init.iMaxWidth = 4096;
    init.iMaxHeight = 2160;
    init.iMaxRefNum = 4;
    init.iMaxVPSNum = 16;
    init.iMaxSPSNum = 16;
    init.iMaxPPSNum = 16;
    init.iBitDepth = 8;
    init.eOutputOrder = vrtp::IH265D_DISPLAY_ORDER;
    init.MallocFxn = &Malloc;
    init.FreeFxn = &Free;
    init.LogFxn = &Log;
    vrtp::IVL265DRef_HANDLE handle = nullptr;
    if (vrtp::IVL265DRef_Create(&handle, &init) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    std::vector<uint8_t> buffer;
    int32_t failures = 0;
    for (auto _ : state) {
        vrtp::tagIVL265DRef_OUTARGS out{};
        for (const auto &au : units) {
            buffer.assign(au.begin(), au.end());  // parsed in place
            vrtp::tagIH265DECREF_INARGS in{buffer.data(), static_cast<uint32_t>(buffer.size()), 0, 0};
            failures += vrtp::IVL265DRef_DecodeAU(handle, &in, &out) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(out.iPoc);
    }
    (void)vrtp::IVL265DRef_Delete(handle);
    if (failures != 0) {
        state.SkipWithError("an access unit failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
}

void Reference(benchmark::State &state)
{
    const auto &units = Units();
    const RtcAvLibrary *av = RtcAvLibraryGet();
    if (units.empty() || av == nullptr) {
        state.SkipWithError("no stream or no libavcodec");
        return;
    }
    AVCodecParserContext *parser = av->av_parser_init(AV_CODEC_ID_HEVC);
    AVCodecContext *context = av->avcodec_alloc_context3(nullptr);
    for (auto _ : state) {
        int frames = 0;
        for (const auto &au : units) {
            uint8_t *out = nullptr;
            int outSize = 0;
            av->av_parser_parse2(parser, context, &out, &outSize, au.data(), static_cast<int>(au.size()),
                                 AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            frames += outSize > 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(frames);
    }
    av->av_parser_close(parser);
    av->avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
}

BENCHMARK(Ours)->Name("h265ref_units/ours");
BENCHMARK(Reference)->Name("h265ref_units/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
