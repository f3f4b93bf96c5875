// Picture geometry of the H.265 decoder: the frame parameters of the active
// sequence, the per-picture work arrays, and the picture records of the
// decoded picture buffer. Every picture plane follows one layout: a luma
// plane of (W64 + 256) x (H64 + 160) samples with its origin 80 rows and 128
// samples in, then Cb and Cr of a quarter of that size with origins 40 rows
// and 64 samples in, in one 64-aligned block.
#ifndef DODADA_H265_PICTURE_H265D_FRAME_RECORDS_H
#define DODADA_H265_PICTURE_H265D_FRAME_RECORDS_H

#include <cstdint>

namespace dodada::h265dec {

constexpr int32_t kLumaBorderX = 128;
constexpr int32_t kLumaBorderY = 80;
constexpr int32_t kChromaBorderX = 64;
constexpr int32_t kChromaBorderY = 40;
constexpr int kMaxDpbPictures = 18;

struct H265D_FRAME_PARAM {
    int32_t bFirstSliceInPic;
    int32_t iFirstSliceTid;  // TemporalId of the picture's first slice segment
    int32_t iPicWidth;
    int32_t iPicWidthC;
    int32_t iPicHeight;
    int32_t iPicHeightC;
    int32_t iLumaStride;
    int32_t iChromaStride;
    int32_t iAlignedWidth;
    int32_t iAlignedWidthC;
    int32_t iPicWidthInCtbs;
    int32_t iPicHeightInCtbs;
    int32_t iPicSizeInCtbs;
    int32_t iPicWidthIn4x4;
    int32_t iPicHeightIn4x4;
    int32_t iPicWidthIn8x8;
    int32_t iPicHeightIn8x8;
    int32_t iPicWidthIn16x16;
    int32_t iPicWidthInMinCbs;
    int32_t iPicHeightInMinCbs;
    int32_t iPicWidthInMinTbs;
};

// One picture allocation of the layout above.
struct H265D_PLANES {
    uint8_t *apucBase[3];    // plane starts
    uint8_t *apucOrigin[3];  // sample (0, 0) of each plane, for the active stride
};

// SAO parameters of one CTB (filled by the coding-tree parser).
struct H265D_SAO_PARAM {
    int8_t type_idx[3];
    int8_t band_position[3];
    int8_t eo_class[3];
    int8_t offset_val[3][5];
};

struct H265D_WORK_ARRAYS {
    uint8_t *pstMvInfo;
    uint8_t *pucIntraModeMap;
    uint8_t *pucCbfMap;
    uint8_t *pucQpMap;
    int32_t *piMvIndexMap;
    int32_t *piRowMvNum;
    uint8_t *pucDbfMap0;
    uint8_t *pucDbfMap1;
    // Deblocking edges per 4x4 block: marked 1 while CTUs are decoded, the
    // boundary strength of the block's left (Ver) and top (Hor) edge after.
    uint8_t *pucEdgeVer;
    uint8_t *pucEdgeHor;
    uint8_t *pstDbfRowState;
    uint8_t *pLineY;
    uint8_t *pLineCb;
    uint8_t *pLineCr;
    uint16_t *pusCtbMap16;
    uint8_t *pucSkipMap;
    uint8_t *pucDepthMap;
    H265D_SAO_PARAM *pstSaoParam;
    int32_t *piCtbMap32;
    uint8_t *pucCtbMap8;
    // Per CTB: bit c set once the deblocked samples of component c are in
    // the SAO copy picture (just before that component's offsets are
    // applied; components without offsets keep them in the filter picture).
    uint8_t *pucSaoSaved;
    H265D_PLANES stSaoCopy;
};

// Motion of one inter prediction unit: vectors in quarter luma samples,
// the lists used, the frame-store index of each used list's reference
// picture and the reference indices. A list whose flag is 0 carries no
// meaning.
struct H265D_MV_INFO {
    int16_t mv[2][2];  // [list][x, y]
    uint8_t predFlag[2];
    int8_t refPicIdx[2];
    int8_t refIdx[2];
};

// Motion of a picture kept for the temporal candidates of later pictures:
// one record per 16x16 luma block (the motion of its top-left 4x4 block),
// with the order count and long-term state of each used reference as they
// were while the picture was decoded.
struct H265D_COL_MV {
    int16_t mv[2][2];
    int32_t poc[2];
    uint8_t predFlag[2];  // both 0: intra
    uint8_t longTerm[2];
};

// One list of pictures: the five reference picture set lists and the two
// reference picture lists of a slice.
constexpr int kMaxRpsListPics = 16;
struct H265D_RPS_ENTRY {
    int32_t iPoc;
    int32_t bLongTerm;
    uint8_t ucDpbIdx;
};
// Buffer index of the current picture in lists built before its entry is
// known (current-picture referencing).
constexpr uint8_t kCurrentPicPlaceholder = 18;
struct H265D_RPS_LIST {
    int32_t iNumPic;
    H265D_RPS_ENTRY astPic[kMaxRpsListPics];
};
enum H265D_RPS_KIND { ST_CURR_BEF = 0, ST_CURR_AFT = 1, ST_FOLL = 2, LT_CURR = 3, LT_FOLL = 4, RPS_LISTS = 5 };

constexpr uint32_t kMarkOutput = 1;
constexpr uint32_t kMarkReference = 2;
constexpr int kCuStatCount = 18;

// A decoded picture buffer entry: its planes and the state the picture
// buffer keeps for it. uiMarking 0 is a free entry.
struct H265D_DPB_PIC {
    int32_t bDecoded;
    // Its slice data was reconstructed into the planes. Until the slice
    // data road exists nothing sets it, and a picture leaves with its POC,
    // time stamp and sizes but without planes.
    int32_t bSamplesDecoded;
    uint64_t ullTimeStamp;
    int32_t iCropWidth;
    int32_t iCropHeight;
    int32_t iCvsIndex;
    int32_t iTemporalId;
    int32_t iLayerId;
    int32_t iPoc;
    uint32_t uiMarking;
    H265D_RPS_LIST astRps[RPS_LISTS];
    H265D_PLANES stPlanes;
    H265D_COL_MV *pstColMv;  // stays with the entry when planes are exchanged
    uint8_t *apucCropped[3];
    uint32_t iCodedBytes;
    int32_t aiErrorFlag[2];
    uint32_t auiCuStat[kCuStatCount];
    int32_t iPicType;  // smallest slice_type of its slices: 2 I, 1 P, 0 B
    uint8_t *pucUserData;  // 2048 bytes
    uint32_t uiUserDataLen;
    uint32_t uiAspectRatioIdc;
    uint32_t uiSarWidth;
    uint32_t uiSarHeight;
    uint32_t uiNumUnitsInTick;
    uint32_t uiTimeScale;
};

}  // namespace dodada::h265dec

#endif
