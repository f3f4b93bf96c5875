// The H.264 pre-analysis an encoder uses for its motion levels when it encodes
// on hardware.
#include "video_engine/channel/encoder_prea.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "dodada/vl264_prea.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/hardware_encoder_probe.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Connects an encoder to the H.264 pre-analysis library and tells whether the device can encode
// H.264 on hardware. A caller creates a handle for one picture size, analyses pictures with it and
// finally deletes it. Three callbacks give the library the engine's aligned memory and its trace.
// The only state shared here is this probe pointer; while it is null, the device itself is asked.
std::atomic<int (*)()> g_hardProbe{nullptr};

void *PreAMalloc(void *, int32_t size)
{
    // The size is signed, so it is tested before the cast: -1 as size_t would become an enormous
    // request.
    return size <= 0 ? nullptr : AlignedMalloc(static_cast<size_t>(size));
}

void PreAFree(void *, void *block)
{
    AlignedFree(block);
}

void PreALog(void *userData, int32_t level, const char *format, ...)
{
    char text[kTraceMaxLineLength];
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    const int traceLevel = level <= 0 ? kTraceError : level == 1 ? kTraceWarning : kTraceInfo;
    // The finished text is passed as an argument to "%s", so percent signs in it are not
    // interpreted again.
    VME_TRACE(kTraceModule, traceLevel, static_cast<int32_t>(reinterpret_cast<intptr_t>(userData)), "%s", text);
}

}  // namespace

void *EncoderPreACreate(int32_t traceId, uint32_t width, uint32_t height, uint32_t &result)
{
    IVL264PreA_INIT_PARAM params{};
    // The pointer carries the trace id itself, not an address; PreALog casts it back, so no
    // storage has to outlive this call.
    params.pUserData = reinterpret_cast<void *>(static_cast<intptr_t>(traceId));
    params.iMaxWidth = static_cast<int32_t>(width);
    params.iMaxHeight = static_cast<int32_t>(height);
    params.MallocFxn = PreAMalloc;
    params.FreeFxn = PreAFree;
    params.LogFxn = PreALog;
    IVL264PreA_HANDLE handle = nullptr;
    result = IVL264PreA_Create(&handle, &params);
    return result == 0 ? handle : nullptr;
}

void EncoderPreADelete(void *handle)
{
    if (handle != nullptr) {
        (void)IVL264PreA_Delete(handle);
    }
}

uint32_t EncoderPreAAnalyse(void *handle, uint8_t *i420, uint32_t width, uint32_t height, double &first,
                            double &second)
{
    const size_t luma = static_cast<size_t>(width) * height;
    IVL264PreA_INARGS in{};
    in.pY = i420;
    in.pU = i420 + luma;
    // In I420 each chroma plane is a quarter of the luma plane. For 640x360, luma is 230400 bytes,
    // so U starts at 230400 and V at 288000.
    in.pV = i420 + luma * 5 / 4;
    in.isIdr = 0;
    double out[2] = {0.0, 0.0};
    const uint32_t result = IVL264_PreAnalyse(handle, &in, out);
    // Written on failure too, as 0.0 unless the library stored something.
    first = out[0];
    second = out[1];
    return result;
}

bool EncoderHasHardH264()
{
    int (*probe)() = g_hardProbe.load();
    if (probe != nullptr) {
        return probe() != 0;
    }
    uint32_t layers = 0;
    return (IsSupportHardEncoder(kHardEncoderH264, layers) & kHardEncoderSupported) != 0;
}

void SetEncoderHardH264ProbeForTest(int (*probe)())
{
    g_hardProbe.store(probe);
}

}  // namespace vme_engine
