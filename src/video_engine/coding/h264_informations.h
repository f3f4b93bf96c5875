// Splits one H.264 access unit (Annex B) into its NAL units: start-code and
// payload lengths, the header fields, the SVC extension fields of types 14
// and 20 and the layer boundaries they give.
#ifndef DODADA_VIDEO_ENGINE_CODING_H264_INFORMATIONS_H
#define DODADA_VIDEO_ENGINE_CODING_H264_INFORMATIONS_H

#include <stdint.h>

namespace vme_engine {

constexpr int kH264InfoMaxNals = 128;
constexpr int kH264InfoMaxLayers = 16;

struct H264NalInfo {
    uint8_t startCodeLength;  // leading zero bytes included
    uint32_t payloadLength;
    uint8_t nalRefIdc;  // the header's bits 5 and 6 (0x60 for IDR, SPS, PPS)
    uint8_t type;
    uint8_t idrFlag;
    uint8_t priorityId;
    uint8_t noInterLayerPredFlag;
    uint8_t dependencyId;
    uint8_t qualityId;
    uint8_t temporalId;
    uint8_t useRefBasePicFlag;
    uint8_t discardableFlag;
    uint8_t outputFlag;
    uint8_t layerStart;
    uint8_t layerEnd;
};

struct H264NalTable {
    H264NalInfo nal[kH264InfoMaxNals];
    uint32_t layerSize[kH264InfoMaxLayers];  // cumulative bytes
    uint32_t nalCount;
    uint32_t layerCount;
};

class H264Informations {
public:
    virtual ~H264Informations() = default;
    virtual void Reset();
    // 0 and the table, or -1 (tables cleared) when the unit does not split.
    virtual int32_t Parse(const uint8_t *data, uint32_t length, const H264NalTable **table);

private:
    H264NalTable table_{};
};

}  // namespace vme_engine

#endif
