// Records of the H.265 reference-structure parser shared by its files.
#ifndef DODADA_VRTP_H265_REF_INTERNAL_H
#define DODADA_VRTP_H265_REF_INTERNAL_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_slice_header.h"
#include "vrtp/base/bit_stream.h"
#include "vrtp/ref_parser/h265_ref.h"

namespace vrtp::h265ref {

constexpr uint32_t kH265RefMarker = 0x11335577U;
constexpr uint32_t kH265Align = 64;
constexpr int kH265MemEntries = 512;
constexpr int kH265MaxVps = 16;
constexpr int kH265MaxSps = 16;
constexpr int kH265MaxPps = 64;
constexpr int kH265MaxSlots = 18;     // iMaxRefNum + 2 at most 17, plus the scratch record
constexpr int kH265ListSize = 15;     // entries of an RPS list and of reference lists 0 and 1
constexpr int kH265MaxMissing = 18;   // POCs of RPS pictures not found
constexpr int kH265RpsPics = 18;      // short-term RPS entries taken per direction
constexpr int kH265MaxStRps = dodada::h26x::kH265MaxStRps;  // SPS candidates (plus the slice's own)
constexpr int kH265MaxLtSps = dodada::h26x::kH265MaxLtSps;
constexpr int kH265MaxLt = 33;        // long-term entries of a slice
constexpr int kH265SubLayers = dodada::h26x::kH265MaxSubLayers;
constexpr int kH265UserData = 2048;
constexpr int kH265MaxTiles = 1024;   // column widths / row heights kept
constexpr int kH265PocHistory = 999;
constexpr uint32_t kH265UeFail = 0xffffffffU;
constexpr int32_t kH265SeFail = 0x7fffffff;
constexpr uint32_t kPicOutput = 1;     // needed for output
constexpr uint32_t kPicReference = 2;  // used for reference

// NAL unit types used by name.
constexpr int32_t kNalTrailN = 0;
constexpr int32_t kNalRaslN = 8;
constexpr int32_t kNalRaslR = 9;
constexpr int32_t kNalBlaWLp = 16;
constexpr int32_t kNalIdrWRadl = 19;
constexpr int32_t kNalIdrNLp = 20;
constexpr int32_t kNalCra = 21;
constexpr int32_t kNalIrapEnd = 23;
constexpr int32_t kNalVps = 32;
constexpr int32_t kNalSps = 33;
constexpr int32_t kNalPps = 34;
constexpr int32_t kNalEos = 36;
constexpr int32_t kNalEob = 37;
constexpr int32_t kNalSeiPrefix = 39;
constexpr int32_t kNalSeiSuffix = 40;
constexpr int32_t kSliceB = 0;
constexpr int32_t kSliceP = 1;
constexpr int32_t kSliceI = 2;

// The parameter-set records and the NAL unit header are the ones the H.265
// decoder reads into as well; this parser fills the fields it reads.
using tagPTL = dodada::h26x::H265Ptl;
using tagHRD = dodada::h26x::H265Hrd;
using tagVPS = dodada::h26x::H265Vps;
using tagShortTermRPS = dodada::h26x::H265StRps;
using tagVUI = dodada::h26x::H265Vui;
using tagSPS = dodada::h26x::H265Sps;
using tagPPS = dodada::h26x::H265Pps;
using tagNAL_UNIT_HEADER = dodada::h26x::H265NalHeader;

struct tagLongTermRPS {
    int32_t num_long_term_sps;
    int32_t num_long_term_pics;
    int32_t PocLt[kH265MaxLt];  // full POC with delta_poc_msb_present_flag, else the LSB
    int32_t delta_poc_msb_present_flag[kH265MaxLt];
    int32_t UsedByCurrPicLt[kH265MaxLt];
};

struct tagSEI_DATA {
    uint8_t userData[kH265UserData];
    int32_t userDataLength;
    uint16_t display_primaries_x[3];
    uint16_t display_primaries_y[3];
    uint16_t white_point_x;
    uint16_t white_point_y;
    uint32_t max_display_mastering_luminance;
    uint32_t min_display_mastering_luminance;
    uint16_t max_content_light_level;
    uint16_t max_pic_average_light_level;
};

struct tagREFLIST {
    int32_t count;
    int32_t poc[kH265ListSize];
    int32_t longTerm[kH265ListSize];
    uint8_t dpbIndex[kH265ListSize + 1];
};

enum { kStCurrBefore = 0, kStCurrAfter = 1, kStFoll = 2, kLtCurr = 3, kLtFoll = 4, kRpsLists = 5 };

struct tagPICTURE {
    int32_t state;  // 1: holds a parsed picture
    uint64_t uiTimeStamp;
    int32_t width;   // cropped
    int32_t height;
    int32_t cvsCount;
    int32_t temporalId;
    int32_t layerId;
    int32_t poc;
    uint32_t flags;  // kPicOutput | kPicReference; both clear: free
    tagREFLIST rps[kRpsLists];
    tagSEI_DATA *sei;  // the instance's SEI block as it was when the picture started (copied)
    int32_t seiLength;
    int32_t seiPresent;  // the copy holds SEI data
    uint32_t vclBytes;
    int32_t lowestSliceType;
};

struct tagREF_ENTRY {
    int32_t poc;
    int32_t dpbIndex;
    int32_t longTerm;
};

struct tagREF_PIC_LIST {
    int32_t size;
    tagREF_ENTRY entry[kH265ListSize + 1];
};

struct tagFRAME {
    int32_t lumaWidth;
    int32_t lumaHeight;
    int32_t chromaWidth;
    int32_t chromaHeight;
    int32_t alignedWidth;  // rounded up to the CTB
    int32_t alignedHeight;
    int32_t ctbCount;
    int32_t units4x4;
    int32_t units8x8;
    int32_t units16x16;
    int32_t minCbCount;
};

struct tagPRED_WEIGHT {
    int32_t luma_log2_weight_denom;
    int32_t ChromaLog2WeightDenom;
    int32_t LumaWeight[2][kH265ListSize];
    int32_t LumaOffset[2][kH265ListSize];
    int32_t ChromaWeight[2][kH265ListSize][2];
    int32_t ChromaOffset[2][kH265ListSize][2];
};

// The header record is the H.265 decoder's as well; this parser leaves the
// long-term entries as coded, the weights and the entry-point fields cleared
// (its long-term pictures are VL265DECODER::lt, its weights tagPRED_WEIGHT).
using tagSLICE_HEADER = dodada::h26x::H265SliceHeader;

struct tagMEM_MANAGE {
    uint32_t uiChannel;
    uint32_t ok;  // cleared by the first failed allocation
    int32_t blockCount;
    void *blocks[kH265MemEntries];
    IVL265DRef_MallocFxn MallocFxn;
    IVL265DRef_FreeFxn FreeFxn;
};

struct VL265DECODER {
    uint32_t uiChannel;
    uint32_t align;
    int32_t iCurPoc;
    uint64_t uiTimeStamp;
    uint32_t eThreadType;
    uint32_t eOutputOrder;
    int32_t iMaxWidth;  // rounded up to 64
    int32_t iMaxHeight;
    uint32_t iMaxRefNum;
    int32_t iMaxVPSNum;
    int32_t iMaxSPSNum;
    int32_t iMaxPPSNum;
    uint32_t iBitDepth;
    int32_t afterEos;
    int32_t NoRaslOutputFlag;
    int32_t HighestTid;
    int32_t cvsCount;
    int32_t prevPicNalType;
    int32_t prevPocTid0;
    int32_t havePrevPic;   // a picture was stored
    int32_t prevPicTid;
    int32_t prevPicPoc;
    int32_t pocHistory[kH265PocHistory];
    int32_t pocHistoryCount;
    uint32_t marker;
    BitStream bs;
    uint32_t vclBytes;
    tagNAL_UNIT_HEADER nal;
    tagVPS *activeVps;
    tagSPS *activeSps;
    tagPPS *activePps;
    int32_t picStarted;
    int32_t firstSegmentTid;
    tagFRAME frame;
    tagPICTURE *curPic;
    int32_t missingRef;
    int32_t found;
    int32_t noCurrRef;
    int32_t missingPoc[kH265MaxMissing];
    int32_t missingCount;
    int32_t independentHeader;
    int32_t sliceAddress;
    int32_t sliceType;
    tagREF_PIC_LIST refList[2];
    tagSLICE_HEADER sh;
    tagLongTermRPS lt;  // of the current slice segment
    tagPRED_WEIGHT pw;
    tagREFLIST rps[kRpsLists];  // of the current segment
    int32_t slotCount;          // iMaxRefNum + 2
    tagPICTURE pics[kH265MaxSlots];
    tagVPS *vps[kH265MaxVps];
    tagSPS *sps[kH265MaxSps];
    tagPPS *pps[kH265MaxPps];
    tagSEI_DATA *sei;       // pending for the next stored picture
    int32_t seiPending;     // something was kept in it
    tagSEI_DATA *picSei;    // one per picture slot
    int32_t *columnWidth;   // tiles of the last parsed PPS, in CTBs
    int32_t *rowHeight;
    tagMEM_MANAGE mem;
    IVL265DRef_MallocFxn MallocFxn;
    IVL265DRef_FreeFxn FreeFxn;
    IVL265DRef_LogFxn LogFxn;
};

// A 64-bit value held to the 32-bit range (for printed and derived values
// of out-of-range fields).
inline int32_t H265Clamp(int64_t value)
{
    return value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value));
}

#define H265REF_LOG(dec, level, ...) (dec)->LogFxn((dec)->uiChannel, (level), __VA_ARGS__)

// Memory (h265_ref_mem.cpp).
void *VL265D_MallocHandle(IVL265DRef_MallocFxn mallocFxn, uint32_t channel, uint32_t size, uint32_t align);
void VL265D_FreeHandle(IVL265DRef_FreeFxn freeFxn, uint32_t channel, void *handle);
void VL265D_InitMM(VL265DECODER *dec);
void *VL265D_MmMalloc(tagMEM_MANAGE &mm, uint32_t size, uint32_t align);
void VL265D_DestroyMM(tagMEM_MANAGE &mm);

// Bit reading (h265_ref_bits.cpp).
uint32_t H265D_u(BitStream &bs, int32_t n);  // 0..32 bits, zeros past the end
uint32_t H265Dec_ue_v(BitStream &bs);         // kH265UeFail when the data runs out
int32_t H265D_se_v(BitStream &bs);            // kH265SeFail when the data runs out
void bs_skip_n_bits(BitStream &bs, uint32_t n);
void bs_byte_align(BitStream &bs);
uint32_t bs_bits_left(const BitStream &bs);
bool more_rbsp_data_265(const BitStream &bs);
int32_t log2_tab2(uint32_t n);  // Ceil(Log2(n)), 0 for n <= 1

// Parameter sets and SEI (h265_ref_ps.cpp, h265_ref_sps.cpp, h265_ref_sei.cpp).
int32_t DecodeVPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log);
int32_t DecodeSPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log);
int32_t DecodePPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log);
void DecodeSEI(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log);
int32_t DecodePTL(BitStream &bs, tagPTL &ptl, int32_t profilePresent, int32_t maxNumSubLayersMinus1, uint32_t channel,
                  IVL265DRef_LogFxn log);
void DecodeScalingListData(BitStream &bs);

// Slice segment header, RPS and POC (h265_ref_slice.cpp, h265_ref_rps.cpp).
int32_t DecodeShortTermRPS(VL265DECODER *dec, BitStream &bs, tagSPS &sps, int32_t idx);
int32_t DecodeMultSliceHeader(VL265DECODER *dec);
void ComputePicOrderCnt(VL265DECODER *dec);

// Picture buffer (h265_ref_dpb.cpp).
// -1 (logged) when the set names more pictures than the lists hold.
int32_t SortRpsList(VL265DECODER *dec);
int32_t SetRefList(VL265DECODER *dec);
void RefreshDPB(VL265DECODER *dec);
int32_t DisplayPic(VL265DECODER *dec, tagIVL265DRef_OUTARGS *out);
int32_t SetFrameParam(VL265DECODER *dec);

}  // namespace vrtp::h265ref

#endif
