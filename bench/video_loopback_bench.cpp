// CPU cost of the one-process video loopback (Y4M camera, capture, own
// H.264 encoder, network adaptation, SRTP, engine UDP transport over
// 127.0.0.1, decoding, delivery, render copy into the Y4M sink) against
// encoding and decoding the same pictures with the own H.264 encoder and
// decoder called directly, measured in the same run: 640x360 at 30 fps,
// 300 pictures, mode 0, no loss. Ratio = loopback CPU time (getrusage,
// every thread of the process, from the engine's initialisation to its
// stop: the tool's reading of the clip and comparison of the pictures are
// not the loop's) / direct CPU time; goal <= 1.3. The
// capture-to-render delay (median, 95th percentile) is printed as a figure
// to watch.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dodada/vl264_decoder.h"
#include "dodada/vl264_encoder.h"
#include "scratch_dir.h"
#include "video_compare.h"
#include "video_loopback.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 30;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kKbps = 800;

double CpuSeconds()
{
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void *EncMalloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}
void *DecMalloc(void *, uint32_t size)
{
    return std::malloc(size);
}
void Free(void *, void *block)
{
    std::free(block);
}
void Log(void *, int32_t, const char *, ...) {}
void CollectNal(void *user, int32_t, const IVL264E_NAL *nal)
{
    static_cast<std::vector<std::vector<uint8_t>> *>(user)->emplace_back(nal->pData, nal->pData + nal->iSize);
}

// Encodes every picture and decodes every NAL unit the encoder gave, one
// thread each, as the engine's encoder and decoder are set up. False when
// a call fails.
bool EncodeAndDecode(const std::vector<std::vector<uint8_t>> &pictures, uint32_t *decoded)
{
    std::vector<std::vector<uint8_t>> units;
    IVL264E_INIT_PARAM init{};
    init.pUserData = &units;
    init.iMaxWidth = kWidth;
    init.iMaxHeight = kHeight;
    init.iRefNum = 1;
    init.MallocFxn = EncMalloc;
    init.FreeFxn = Free;
    init.LogFxn = Log;
    init.StreamFxn = CollectNal;
    init.iThreadNum = 1;
    init.iShortTermRefFrmCnt = 1;
    IVL264E_HANDLE encoder = nullptr;
    const uint32_t created = IVL264E_Create(&encoder, &init);
    if (created != 0) {
        std::fprintf(stderr, "IVL264E_Create 0x%x\n", created);
        return false;
    }
    IVL264E_CTRL_PARAM c{};
    c.eQuality = 1;
    c.eProfile = 66;  // baseline, the engine's profile for its own encoder
    c.iImgWidth = kWidth;
    c.iImgHeight = kHeight;
    c.iImgStride = kWidth;
    c.iBitRate = kKbps;
    c.iMaxBitRate = kKbps * 3 / 2;
    c.fFrameRate = static_cast<float>(kFps);
    c.iKeyInterval = 0;
    c.bCabac = 0;
    c.eRcType = 1;
    c.fPeakRatio = 2.0F;
    c.fSkipThresh = 3.0F;
    IVL264D_INIT_PARAM params{};
    params.iRsolutionInterval = 30;
    params.MallocFxn = DecMalloc;
    params.FreeFxn = Free;
    params.LogFxn = Log;
    IVL264D_HANDLE decoder = nullptr;
    const uint32_t controlled = IVL264E_Control(encoder, IVL264E_CTRL_SET, &c);
    const uint32_t decoderMade = controlled == 0 ? IVL264D_Create(&decoder, &params) : 0;
    if (controlled != 0 || decoderMade != 0) {
        std::fprintf(stderr, "IVL264E_Control 0x%x, IVL264D_Create 0x%x\n", controlled, decoderMade);
        (void)IVL264E_Delete(encoder);
        return false;
    }
    const size_t luma = static_cast<size_t>(kWidth) * kHeight;
    bool ok = true;
    for (const std::vector<uint8_t> &picture : pictures) {
        auto *y = const_cast<uint8_t *>(picture.data());
        IVL264E_INARGS in{};
        in.pY = y;
        in.pU = y + luma;
        in.pV = y + luma + luma / 4;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        IVL264E_OUTARGS out{};
        units.clear();
        const uint32_t encodeCode = IVL264E_Encode(encoder, &in, &out);
        if (encodeCode != 0 && ok) {
            std::fprintf(stderr, "IVL264E_Encode 0x%x\n", encodeCode);
        }
        ok = encodeCode == 0 && ok;
        for (std::vector<uint8_t> &unit : units) {
            IVL264D_INARGS din{unit.data(), static_cast<int32_t>(unit.size()), 1};
            IVL264D_OUTARGS dout{};
            const uint32_t decodeCode = IVL264D_Decode(decoder, &din, &dout);
            if (decodeCode != 0 && ok) {
                std::fprintf(stderr, "IVL264D_Decode 0x%x (unit of %zu bytes)\n", decodeCode, unit.size());
            }
            ok = decodeCode == 0 && ok;
            *decoded += dout.bPictureOut != 0 ? 1 : 0;
        }
    }
    (void)IVL264D_Delete(decoder);
    (void)IVL264E_Delete(encoder);
    return ok;
}

}  // namespace

int main()
{
    dodada_scratch::ScratchDir dir("video_loopback_bench");
    const std::string clip = dir.Path() + "/clip.y4m";
    std::string error;
    if (!dodada_video_compare::MakeNumberedClip(dir.Path(), clip, kWidth, kHeight, kFps, kFrames, error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t num = 0;
    uint32_t den = 0;
    std::vector<std::vector<uint8_t>> pictures;
    if (!dodada_video_compare::ReadY4m(clip, width, height, num, den, pictures, error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }

    video_loopback::Options options;
    options.in = clip;
    options.out = dir.Path() + "/out.y4m";
    options.bitrateKbps = kKbps;
    options.tailMs = 1000;
    // The loop's own CPU time: from the engine's initialisation to its stop,
    // without the tool reading the clip and comparing the pictures.
    const video_loopback::Report report = video_loopback::Run(options);
    const double loopCpu = report.runCpuSeconds;
    if (!report.ok) {
        std::fprintf(stderr, "loopback: %s\n", report.error.c_str());
        return 1;
    }

    uint32_t decoded = 0;
    const double directStart = CpuSeconds();
    const bool direct = EncodeAndDecode(pictures, &decoded);
    const double directCpu = CpuSeconds() - directStart;
    if (!direct) {
        std::fprintf(stderr, "direct encode and decode failed\n");
        return 1;
    }

    std::printf("%s", video_loopback::FormatReport(report).c_str());
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("\n%ux%u at %u fps, %u pictures, %u kbit/s; load average %.2f %.2f %.2f\n", kWidth, kHeight, kFps,
                kFrames, kKbps, load[0], load[1], load[2]);
    std::printf("%-40s %10s %10s %8s\n", "case", "ours", "reference", "ratio");
    std::printf("%-40s %9.3fs %9.3fs %8.2f  (goal <= 1.3; reference decoded %u pictures)\n",
                "loopback_cpu/ours_vs_direct_codec", loopCpu, directCpu, directCpu > 0 ? loopCpu / directCpu : 0.0,
                decoded);
    std::printf("capture-to-render delay: median %.1f ms, 95th percentile %.1f ms (%zu pictures)\n",
                report.delayMedianMs, report.delayP95Ms, report.delaysMs.size());
    return 0;
}
