// The codecs this engine offers: a list of codec-database ids chosen by the
// software codec switches and the hardware probe, and the conversion of a
// database entry into the API's codec record.
#include <string.h>

#include <initializer_list>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;

namespace {

constexpr int32_t kHardCodecSupported = 0x100;

void AddIds(VmeVEngineBlock &engine, uint32_t &count, std::initializer_list<uint32_t> ids)
{
    for (const uint32_t id : ids) {
        if (count < kVmeVMaxCodecs) {
            engine.codecListIds[count++] = id;
        }
    }
}

// Rebuilds the list into counter; the caller holds the engine mutex.
void BuildCodecList(uint32_t &counter)
{
    VmeVEngineBlock &engine = VmeVEngine();
    const VmeVSoftwareCodecs codecs = VmeVSoftwareCodecSwitches();
    counter = 0;
    if (codecs.h264Encoder != 0) {
        AddIds(engine, counter, {0, 5});
    }
    if (codecs.h264Decoder != 0) {
        AddIds(engine, counter, {8, 13});
    }
    if (codecs.h265Encoder != 0) {
        AddIds(engine, counter, {23});
    }
    if (codecs.h265Decoder != 0) {
        AddIds(engine, counter, {24});
    }
    if ((engine.vieCodec->IsSupportHardCodec(0) & kHardCodecSupported) != 0) {
        AddIds(engine, counter, {27, 28});
    }
    if ((engine.vieCodec->IsSupportHardCodec(1) & kHardCodecSupported) != 0) {
        AddIds(engine, counter, {29});
    }
    engine.codecCount = counter;
}

uint32_t ConvertCodec(const vme_engine::VideoCodec &codec, VME_V_CODEC_INFO &info)
{
    uint32_t apiType = 0;
    const uint32_t status = VME_Video_CodecTypeConversionFrom(codec.codecType, &apiType);
    info.eCodecType = static_cast<VME_V_CODEC_TYPE>(apiType);
    info.uiMaxWidth = codec.width;
    info.uiMaxHeight = codec.height;
    info.uiMaxFps = codec.maxFramerate;
    info.uiMaxInstanceNum = static_cast<uint32_t>(codec.extSetting4);
    info.uiHierarchicalLayer = static_cast<uint32_t>(codec.layerNum);
    info.uiExtParam = 0;
    info.ulExtValue = 0;
    switch (apiType) {
        case 1000: case 1001: case 1020: case 2000: case 2001: case 2002: case 2003: case 2020:
            info.uiMaxWidth = codec.codecSpecific.H264.usMaxWidth;
            info.uiMaxHeight = codec.codecSpecific.H264.usMaxHeight;
            break;
        case 1030: case 1031: case 1032: case 2030: case 2031: case 2032:
            info.uiMaxWidth = codec.codecSpecific.H265.usMaxWidth;
            info.uiMaxHeight = codec.codecSpecific.H265.usMaxHeight;
            break;
        default:
            return VME_V_ERR_INVALID_PARAM;
    }
    return status;
}

}  // namespace

uint32_t GetCodecFromInnerEngine(uint32_t index, VME_V_CODEC_INFO *info)
{
    VmeVEngineBlock &engine = VmeVEngine();
    if (engine.codecCount == 0) {
        uint32_t counter = 0;
        BuildCodecList(counter);
        if (counter == 0) {
            VME_V_API_ERROR("uiCodecNum(%d)!", 0);
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    if (index >= engine.codecCount) {
        VME_V_API_ERROR("Codec index(%u) >= total codec num(%u)!", index, engine.codecCount);
        return VME_V_ERR_INVALID_PARAM;
    }
    vme_engine::VideoCodec codec;
    memset(&codec, 0, sizeof(codec));
    if (engine.vieCodec->GetCodec(static_cast<uint8_t>(engine.codecListIds[index]), codec) != 0) {
        const uint32_t error = engine.vieBase->LastError();
        VME_V_API_ERROR("GetCodec(uiCodecIndex[%d]) failed!", static_cast<int>(index));
        return error;
    }
    const uint32_t converted = ConvertCodec(codec, *info);
    if (converted != 0) {
        VME_V_API_ERROR("Convert internal codec capabilty to interface failed!");
    }
    return converted;
}

uint32_t VME_V_Engine_GetCodecCount(uint32_t *puiCount)
{
    if (VmeVCheckInited() != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t entered = VmeVEnterWithArgument(lock, "VME_V_Engine_GetCodecCount", puiCount, "puiCount is NULL!");
    if (entered != 0) {
        return entered;
    }
    BuildCodecList(*puiCount);
    lock.unlock();
    vme_engine::TraceOut(1, "%-37s%d", "*puiCount", static_cast<int>(*puiCount));
    TraceFxnOut("VME_V_Engine_GetCodecCount");
    return 0;
}

uint32_t VME_V_Engine_EnumCodec(uint32_t uiIndex, VME_V_CODEC_INFO *pstCodec)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered = VmeVEnterWithArgument(lock, "VME_V_Engine_EnumCodec", pstCodec, "pstCodec is NULL!");
    if (entered != 0) {
        return entered;
    }
    vme_engine::TraceIn(1, "%-37s%d\r\n                %-37s%p", "uiIndex", static_cast<int>(uiIndex), "pstCodec",
                        static_cast<void *>(pstCodec));
    const uint32_t result = GetCodecFromInnerEngine(uiIndex, pstCodec);
    lock.unlock();
    if (result != 0) {
        VME_V_API_ERROR("GetCodecFromInnerEngine fail!");
        return result;
    }
    vme_engine::TraceOut(1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d",
                         "eCodecType", static_cast<int>(pstCodec->eCodecType), "uiMaxFps",
                         static_cast<int>(pstCodec->uiMaxFps), "uiMaxHeight", static_cast<int>(pstCodec->uiMaxHeight),
                         "uiMaxWidth", static_cast<int>(pstCodec->uiMaxWidth));
    TraceFxnOut("VME_V_Engine_EnumCodec");
    return 0;
}
