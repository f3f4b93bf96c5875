// The own H.264 encoder and decoder called directly, without the engine:
// the reference the video benchmarks measure the engine's roads against.
// Every picture is encoded and every NAL unit the encoder gave is decoded
// at once, in one thread: baseline, CAVLC, one reference, one thread, and
// the encoder's control settings of DirectCodecSettings. The CPU time of
// the encoder calls and that of the decoder calls are kept apart.
#ifndef DODADA_BENCH_H264_DIRECT_CODEC_H
#define DODADA_BENCH_H264_DIRECT_CODEC_H

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "dodada/vl264_decoder.h"
#include "dodada/vl264_encoder.h"

namespace dodada_bench {

struct DirectCodecRun {
    bool ok = false;
    uint32_t encoded = 0;  // pictures given to the encoder
    uint32_t decoded = 0;  // pictures the decoder gave out
    uint64_t bytes = 0;    // NAL units' bytes
    double encodeCpuSeconds = 0;
    double decodeCpuSeconds = 0;
    double CpuSeconds() const { return encodeCpuSeconds + decodeCpuSeconds; }
};

// The encoder's control settings that change what and how it codes. A
// benchmark that measures an engine's road sets them to those the engine's
// encoder runs with, so both sides code the same pictures with the same
// tools.
struct DirectCodecSettings {
    uint32_t quality = 1;        // eQuality: the analysis effort, 0..2
    uint32_t rcType = 1;         // eRcType
    int32_t keyInterval = 0;     // pictures between key frames; 0: only the first
    int32_t sliceBytes = 0;      // bound on a slice's size; 0: one slice a picture
    float skipThreshold = 3.0F;  // fSkipThresh
    int32_t fmeThreshold = 0;    // iFmeThresh
};

namespace direct_codec_detail {

inline double ThreadCpuSeconds()
{
    timespec t{};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
inline void *EncMalloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}
inline void *DecMalloc(void *, uint32_t size)
{
    return std::malloc(size);
}
inline void Free(void *, void *block)
{
    std::free(block);
}
inline void Log(void *, int32_t, const char *, ...) {}
inline void CollectNal(void *user, int32_t, const IVL264E_NAL *nal)
{
    static_cast<std::vector<std::vector<uint8_t>> *>(user)->emplace_back(nal->pData, nal->pData + nal->iSize);
}

}  // namespace direct_codec_detail

// Encodes count pictures, picture i being pictures[(first + i) %
// pictures.size()] (I420, width x height, packed), at kbps and fps, and
// decodes them; ok is false when a call fails. With paced, picture i is
// encoded no earlier than i / fps seconds after the first, as a camera hands
// them in, and the thread sleeps in between (the sleeps are not in the CPU
// times): the same calls on the same pictures at the pace of a live stream.
inline DirectCodecRun EncodeAndDecodeDirect(const std::vector<std::vector<uint8_t>> &pictures, uint32_t count,
                                            uint32_t width, uint32_t height, uint32_t fps, uint32_t kbps,
                                            uint32_t first = 0, const DirectCodecSettings &settings = {},
                                            bool paced = false)
{
    using namespace direct_codec_detail;
    DirectCodecRun run;
    std::vector<std::vector<uint8_t>> units;
    IVL264E_INIT_PARAM init{};
    init.pUserData = &units;
    init.iMaxWidth = static_cast<int32_t>(width);
    init.iMaxHeight = static_cast<int32_t>(height);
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
        return run;
    }
    IVL264E_CTRL_PARAM c{};
    c.eQuality = settings.quality;
    c.eProfile = 66;  // baseline, the engine's profile for its own encoder
    c.iImgWidth = static_cast<int32_t>(width);
    c.iImgHeight = static_cast<int32_t>(height);
    c.iImgStride = static_cast<int32_t>(width);
    c.iBitRate = static_cast<int32_t>(kbps);
    c.iMaxBitRate = static_cast<int32_t>(kbps * 3 / 2);
    c.fFrameRate = static_cast<float>(fps);
    c.iKeyInterval = settings.keyInterval;
    c.iSliceBytes = settings.sliceBytes;
    c.bCabac = 0;
    c.eRcType = settings.rcType;
    c.fPeakRatio = 2.0F;
    c.fSkipThresh = settings.skipThreshold;
    c.iFmeThresh = settings.fmeThreshold;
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
        return run;
    }
    const size_t luma = static_cast<size_t>(width) * height;
    bool ok = !pictures.empty();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; ok && i < count; ++i) {
        if (paced && fps > 0) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000ULL * i / fps));
        }
        auto *y = const_cast<uint8_t *>(pictures[(static_cast<size_t>(first) + i) % pictures.size()].data());
        IVL264E_INARGS in{};
        in.pY = y;
        in.pU = y + luma;
        in.pV = y + luma + luma / 4;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        IVL264E_OUTARGS out{};
        units.clear();
        const double encodeStart = ThreadCpuSeconds();
        const uint32_t encodeCode = IVL264E_Encode(encoder, &in, &out);
        run.encodeCpuSeconds += ThreadCpuSeconds() - encodeStart;
        if (encodeCode != 0) {
            std::fprintf(stderr, "IVL264E_Encode 0x%x\n", encodeCode);
            ok = false;
        }
        ++run.encoded;
        for (std::vector<uint8_t> &unit : units) {
            run.bytes += unit.size();
            IVL264D_INARGS din{unit.data(), static_cast<int32_t>(unit.size()), 1};
            IVL264D_OUTARGS dout{};
            const double decodeStart = ThreadCpuSeconds();
            const uint32_t decodeCode = IVL264D_Decode(decoder, &din, &dout);
            run.decodeCpuSeconds += ThreadCpuSeconds() - decodeStart;
            if (decodeCode != 0 && ok) {
                std::fprintf(stderr, "IVL264D_Decode 0x%x (unit of %zu bytes)\n", decodeCode, unit.size());
            }
            ok = decodeCode == 0 && ok;
            run.decoded += dout.bPictureOut != 0 ? 1 : 0;
        }
    }
    (void)IVL264D_Delete(decoder);
    (void)IVL264E_Delete(encoder);
    run.ok = ok;
    return run;
}

}  // namespace dodada_bench

#endif
