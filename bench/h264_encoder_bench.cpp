// Speed of the own H.264 encoder against libx264 and the openh264 encoder,
// measured in the same run: 150 frames of lavfi content at 640x360 and
// 1280x720, one thread, the same target rate for every encoder. Each call
// encodes the whole clip from a fresh encoder; the two sides are timed by
// the process's CPU time in rounds A B B A (paired_ratio.h), so that a
// drift of the machine's speed falls on both, and scripts/bench-codecs
// prints each side's instructions per frame beside its time.
//
// Pairs (ratio = own time / reference time), <profile> baseline (CAVLC),
// main (CABAC) or high (CABAC and the 8x8 transform, as the engine encodes
// the camera), both sides in the same profile:
//   <size>_<profile>_x264noasm  libx264 veryfast/zerolatency, no B frames,
//                               assembly off (cpu flags 0)       goal <= 1.0
//   <size>_baseline_openh264    openh264 encoder, bit-rate mode  goal <= 1.0
//   <size>_<profile>_x264asm    libx264 with its assembly        goal <= 2.0
//     (the own encoder's vector forms are SSE2, with AVX2 forms of the SAD,
//     half-pel interpolation, four-block quantiser, 4x4 transforms of 8x8
//     and 16x16 areas and deblocking picked at run time; x264
//     picks AVX2 forms of far more kernels)
//   1280x720_threads4_vs_1      own four threads against own one thread,
//                               by wall-clock time, for information
// Before the timings, the bit rate and PSNR (decoded by libopenh264 against
// the source) of each encode are printed, and then the own encoder's bits
// and PSNR at fixed QPs (the rate control held to one QP), which compare
// its analysis choices without the rate control's response to them (not
// when counting instructions, where they would take most of the run).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <wels/codec_api.h>

#include "codec_fixture.h"
#include "dodada/vl264_encoder.h"
#include "h264_x264_reference.h"
#include "openh264_decode.h"
#include "paired_ratio.h"
#include "reusing_allocator.h"
#include "scratch_dir.h"

namespace {

constexpr int kFrames = 150;
constexpr float kFps = 30.0F;
// The profiles both sides encode, by name and profile_idc.
constexpr std::array<std::pair<const char *, uint32_t>, 3> kProfiles{
    {{"baseline", 66}, {"main", 77}, {"high", 100}}};

struct Clip {
    int width;
    int height;
    int kbps;
    std::vector<uint8_t> i420;
    size_t FrameBytes() const { return static_cast<size_t>(width) * height * 3 / 2; }
    const uint8_t *Frame(int f) const { return i420.data() + FrameBytes() * static_cast<size_t>(f); }
};

// ---- own encoder --------------------------------------------------------

void *OwnMalloc(void *, int32_t size)
{
    return size < 0 ? nullptr : dodada_bench::CodecAllocator().Allocate(static_cast<size_t>(size));
}
void OwnFree(void *, void *block)
{
    dodada_bench::CodecAllocator().Free(block);
}
void OwnLog(void *, int32_t, const char *, ...) {}
void OwnStream(void *user, int32_t, const IVL264E_NAL *nal)
{
    auto *out = static_cast<std::vector<uint8_t> *>(user);
    out->insert(out->end(), nal->pData, nal->pData + nal->iSize);
}

// qp >= 0 holds every frame and row at that QP.
std::vector<uint8_t> EncodeOwn(const Clip &clip, uint32_t profile, int threads, int qp = -1)
{
    std::vector<uint8_t> stream;
    IVL264E_INIT_PARAM init{};
    init.pUserData = &stream;
    init.iMaxWidth = clip.width;
    init.iMaxHeight = clip.height;
    init.iRefNum = 1;
    init.MallocFxn = OwnMalloc;
    init.FreeFxn = OwnFree;
    init.LogFxn = OwnLog;
    init.StreamFxn = OwnStream;
    init.iThreadNum = threads;
    init.iShortTermRefFrmCnt = 1;
    IVL264E_HANDLE handle = nullptr;
    if (IVL264E_Create(&handle, &init) != 0) {
        std::fprintf(stderr, "own encoder: create failed\n");
        std::exit(1);
    }
    IVL264E_CTRL_PARAM c{};
    c.eQuality = 1;
    c.iImgWidth = clip.width;
    c.iImgHeight = clip.height;
    c.iImgStride = clip.width;
    c.iBitRate = clip.kbps;
    c.iMaxBitRate = clip.kbps * 3 / 2;
    c.fFrameRate = kFps;
    c.iKeyInterval = 0;
    c.eProfile = profile;
    // As the engine sets them for the camera: CABAC above baseline, the 8x8
    // transform in the high profile, and the constant-rate type (0; type 1,
    // the variable rate that follows the pre-analysis's motion toward the
    // peak, is the data channel's and an override's).
    c.bCabac = profile == 66 ? 0U : 1U;
    c.bDct8x8 = profile == 100 ? 1U : 0U;
    c.eRcType = 0;
    c.fPeakRatio = 2.0F;
    c.fSkipThresh = 3.0F;
    if (qp >= 0) {
        c.iMinQP = static_cast<uint32_t>(qp);
        c.iMaxQP = static_cast<uint32_t>(qp);
    }
    if (IVL264E_Control(handle, IVL264E_CTRL_SET, &c) != 0) {
        std::fprintf(stderr, "own encoder: control failed\n");
        std::exit(1);
    }
    const size_t luma = static_cast<size_t>(clip.width) * clip.height;
    for (int f = 0; f < kFrames; f++) {
        auto *y = const_cast<uint8_t *>(clip.Frame(f));
        IVL264E_INARGS in{};
        in.pY = y;
        in.pU = y + luma;
        in.pV = y + luma + luma / 4;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        IVL264E_OUTARGS out{};
        (void)IVL264E_Encode(handle, &in, &out);
    }
    (void)IVL264E_Delete(handle);
    return stream;
}

// ---- openh264 -----------------------------------------------------------

std::vector<uint8_t> EncodeOpenh264(const Clip &clip)
{
    ISVCEncoder *enc = nullptr;
    if (WelsCreateSVCEncoder(&enc) != 0 || enc == nullptr) {
        std::fprintf(stderr, "openh264: create failed\n");
        std::exit(1);
    }
    SEncParamExt p;
    enc->GetDefaultParams(&p);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = clip.width;
    p.iPicHeight = clip.height;
    p.iTargetBitrate = clip.kbps * 1000;
    p.iMaxBitrate = clip.kbps * 1500;
    p.iRCMode = RC_BITRATE_MODE;
    p.fMaxFrameRate = kFps;
    p.iMultipleThreadIdc = 1;
    p.iSpatialLayerNum = 1;
    p.iTemporalLayerNum = 1;
    p.uiIntraPeriod = 0;
    p.bEnableFrameSkip = false;
    p.sSpatialLayers[0].iVideoWidth = clip.width;
    p.sSpatialLayers[0].iVideoHeight = clip.height;
    p.sSpatialLayers[0].fFrameRate = kFps;
    p.sSpatialLayers[0].iSpatialBitrate = clip.kbps * 1000;
    p.sSpatialLayers[0].iMaxSpatialBitrate = clip.kbps * 1500;
    p.sSpatialLayers[0].uiProfileIdc = PRO_BASELINE;
    p.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    if (enc->InitializeExt(&p) != 0) {
        std::fprintf(stderr, "openh264: initialise failed\n");
        std::exit(1);
    }
    int logLevel = WELS_LOG_QUIET;
    enc->SetOption(ENCODER_OPTION_TRACE_LEVEL, &logLevel);
    std::vector<uint8_t> stream;
    const size_t luma = static_cast<size_t>(clip.width) * clip.height;
    for (int f = 0; f < kFrames; f++) {
        auto *y = const_cast<uint8_t *>(clip.Frame(f));
        SSourcePicture pic{};
        pic.iColorFormat = videoFormatI420;
        pic.iPicWidth = clip.width;
        pic.iPicHeight = clip.height;
        pic.iStride[0] = clip.width;
        pic.iStride[1] = clip.width / 2;
        pic.iStride[2] = clip.width / 2;
        pic.pData[0] = y;
        pic.pData[1] = y + luma;
        pic.pData[2] = y + luma + luma / 4;
        pic.uiTimeStamp = static_cast<long long>(f * 1000 / static_cast<int>(kFps));
        SFrameBSInfo info{};
        if (enc->EncodeFrame(&pic, &info) != cmResultSuccess || info.eFrameType == videoFrameTypeSkip) {
            continue;
        }
        for (int l = 0; l < info.iLayerNum; l++) {
            const SLayerBSInfo &layer = info.sLayerInfo[l];
            int bytes = 0;
            for (int n = 0; n < layer.iNalCount; n++) {
                bytes += layer.pNalLengthInByte[n];
            }
            stream.insert(stream.end(), layer.pBsBuf, layer.pBsBuf + bytes);
        }
    }
    enc->Uninitialize();
    WelsDestroySVCEncoder(enc);
    return stream;
}

// ---- quality report ------------------------------------------------------

double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    const size_t n = std::min(a.size(), b.size());
    double sse = 0;
    for (size_t i = 0; i < n; i++) {
        const double d = static_cast<double>(a[i]) - b[i];
        sse += d * d;
    }
    if (n == 0) {
        return 0.0;
    }
    return sse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sse);
}

void Report(const Clip &clip, const std::string &name, const std::vector<uint8_t> &stream)
{
    const double kbps = static_cast<double>(stream.size()) * 8 / (kFrames / kFps) / 1000;
    const dodada_fixture::DecodedFrames d = dodada_fixture::DecodeWithOpenh264(stream, clip.width, clip.height);
    std::printf("%4dx%-4d %-22s %8.1f kbit/s (target %d)  PSNR %6.2f dB  %s\n", clip.width, clip.height,
                name.c_str(), kbps, clip.kbps, Psnr(clip.i420, d.i420), d.ok ? "" : d.error.c_str());
}

void ReportAtQp(const Clip &clip, const std::string &name, int qp, const std::vector<uint8_t> &stream)
{
    const dodada_fixture::DecodedFrames d = dodada_fixture::DecodeWithOpenh264(stream, clip.width, clip.height);
    std::printf("%4dx%-4d %-22s QP %2d  %9zu bits  PSNR %6.2f dB  %s\n", clip.width, clip.height, name.c_str(), qp,
                stream.size() * 8, Psnr(clip.i420, d.i420), d.ok ? "" : d.error.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    dodada_scratch::ScratchDir scratch("h264encbench");
    static std::vector<Clip> clips;
    clips.push_back({640, 360, 800, {}});
    clips.push_back({1280, 720, 2000, {}});
    for (Clip &clip : clips) {
        clip.i420 = dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", clip.width, clip.height, kFrames);
        if (clip.i420.size() != clip.FrameBytes() * kFrames) {
            std::fprintf(stderr, "could not make the %dx%d clip with ffmpeg\n", clip.width, clip.height);
            return 1;
        }
    }
    // Counting instructions (under callgrind, some fifty times slower) is
    // about the timed cases alone.
    bool counting = false;
    for (int i = 1; i < argc; ++i) {
        counting = counting || std::strncmp(argv[i], "--instructions", 14) == 0;
    }
    const std::vector<Clip> none;
    const std::vector<Clip> &reported = counting ? none : clips;
    for (const Clip &clip : reported) {
        for (const auto &[profile, idc] : kProfiles) {
            Report(clip, std::string("own ") + profile, EncodeOwn(clip, idc, 1));
        }
        for (const bool assembly : {false, true}) {
            for (const auto &[profile, idc] : kProfiles) {
                Report(clip, std::string("x264 ") + profile + (assembly ? " asm" : " no asm"),
                       dodada_bench::EncodeX264(clip.i420.data(), clip.width, clip.height, clip.kbps, kFrames, kFps,
                                                profile, assembly));
            }
        }
        Report(clip, "openh264 baseline", EncodeOpenh264(clip));
    }
    for (const Clip &clip : reported) {
        for (const int qp : {24, 30, 36}) {
            ReportAtQp(clip, "own baseline", qp, EncodeOwn(clip, 66, 1, qp));
        }
    }
    std::fflush(stdout);

    for (const Clip &clip : clips) {
        const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
        const Clip *c = &clip;
        for (const auto &[profile, idc] : kProfiles) {
            const char *prof = profile;
            const uint32_t id = idc;
            for (const bool assembly : {false, true}) {
                dodada_bench::PairedProcessCpu(
                    size + "_" + prof + (assembly ? "_x264asm" : "_x264noasm"),
                    [c, id] { benchmark::DoNotOptimize(EncodeOwn(*c, id, 1)); },
                    [c, prof, assembly] {
                        benchmark::DoNotOptimize(dodada_bench::EncodeX264(c->i420.data(), c->width, c->height,
                                                                          c->kbps, kFrames, kFps, prof, assembly));
                    },
                    kFrames, size + "_" + prof);
            }
        }
        dodada_bench::PairedProcessCpu(
            size + "_baseline_openh264", [c] { benchmark::DoNotOptimize(EncodeOwn(*c, 66, 1)); },
            [c] { benchmark::DoNotOptimize(EncodeOpenh264(*c)); }, kFrames, size + "_baseline");
        if (clip.width == 1280) {
            // Wall-clock time: the point is what the four threads save.
            auto wall = [c](int threads) {
                return [c, threads](int calls) {
                    const auto start = std::chrono::steady_clock::now();
                    for (int i = 0; i < calls; ++i) {
                        benchmark::DoNotOptimize(EncodeOwn(*c, 66, threads));
                    }
                    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                };
            };
            dodada_bench::PairedSelfTimed(size + "_threads4_vs_1", wall(4), wall(1), kFrames);
        }
    }
    // Each call codes the whole clip, a second or so at 1280x720.
    dodada_bench::PairedDefaults() = {9, 31};
    return dodada_bench::RunPaired(argc, argv, "frame");
}
