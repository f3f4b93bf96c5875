// Sequence and picture parameter sets of the encoder: the records with the
// values this encoder always uses, and their writers (H.264 clause 7.3.2).
#ifndef DODADA_H264_ENCODER_PARAM_SETS_H
#define DODADA_H264_ENCODER_PARAM_SETS_H

#include <cstdint>

#include "h264/encoder/bit_writer.h"

namespace dodada::h264 {

struct SpsRecord {
    int32_t profileIdc;
    int32_t constraintSet0;
    int32_t constraintSet1;
    int32_t constraintSet2;
    int32_t constraintSet3;
    int32_t levelIdc;
    int32_t spsId;
    int32_t chromaFormatIdc;  // written for profile 100 only
    int32_t log2MaxFrameNumMinus4;
    int32_t pocType;
    int32_t log2MaxPocLsbMinus4;
    int32_t maxNumRefFrames;
    int32_t gapsInFrameNumAllowed;
    int32_t widthInMbsMinus1;
    int32_t heightInMapUnitsMinus1;
    int32_t frameMbsOnly;
    int32_t direct8x8Inference;
    int32_t frameCropping;
    int32_t cropLeft;
    int32_t cropRight;
    int32_t cropTop;
    int32_t cropBottom;
    int32_t vuiPresent;
    int32_t bitstreamRestriction;
    int32_t mvOverPicBoundaries;
    int32_t log2MaxMvLengthHorizontal;
    int32_t log2MaxMvLengthVertical;
    int32_t maxNumReorderFrames;
    int32_t maxDecFrameBuffering;
};

struct PpsRecord {
    int32_t ppsId;
    int32_t spsId;
    int32_t entropyCodingMode;
    int32_t numRefIdxL0DefaultMinus1;
    int32_t picInitQpMinus26;
    int32_t chromaQpIndexOffset;
    int32_t deblockingFilterControlPresent;
    int32_t transform8x8Mode;
    int32_t secondChromaQpIndexOffset;
    int32_t scalingListType;  // 0 flat (the encoder's), 1 the default lists
};

// What the parameter sets are derived from.
struct ParamSetInputs {
    int32_t profile;
    int32_t level;
    int32_t width;
    int32_t height;
    int32_t shortTermCount;
    int32_t longTermCount;
    int32_t keyInterval;
    int32_t hierarchical;
    int32_t svcExtension;
    int32_t cabac;
    int32_t dct8x8;
};

void VL264E_GenerateSPS(SpsRecord *sps, const ParamSetInputs *in);
void VL264E_GeneratePPS(PpsRecord *pps, const ParamSetInputs *in);
void VL264E_WriteSPS(BitWriter *bw, const SpsRecord *sps);
void VL264E_WritePPS(BitWriter *bw, const PpsRecord *pps);

}  // namespace dodada::h264

#endif
