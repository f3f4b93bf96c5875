// The records of one decoder instance: parameter-set tables, slice header, the
// state shared by the syntax layer, the picture buffer and the decoder object
// that holds or points to all of them.
#ifndef DODADA_H264_DECODER_DEC_CONTEXT_H
#define DODADA_H264_DECODER_DEC_CONTEXT_H

#include <cstdint>

#include "dodada/vl264_decoder.h"
#include "h264/decoder/dec_bitstream.h"
#include "h264/decoder/dec_cabac_engine.h"
#include "h264/decoder/dec_kernels.h"
#include "h264/decoder/dec_memory.h"
#include "h26x_syntax/h264_param_sets.h"
#include "h26x_syntax/h264_slice_commands.h"

namespace dodada::h264dec {

constexpr int kMaxSps = 32;
constexpr int kMaxPps = 256;
constexpr int kMaxDpbFrames = 17;
constexpr int kMaxMbs = 9000;
constexpr int kMaxReorderCmds = dodada::h26x::kH264MaxReorderCmds;
constexpr int kMaxMmcoCmds = dodada::h26x::kH264MaxMmcoCmds;

// The parameter-set records, shared with the RTP stack's reference parser
// (as is the slice header's record).
using SeqParamSet = dodada::h26x::H264Sps;
using PicParamSet = dodada::h26x::H264Pps;

// The slice header: slice_type as read, stopped at 9.
using SliceHeader = dodada::h26x::H264SliceHeader;

// What the output record reports of a sequence parameter set: profile,
// level, reference count, the size less the crop offsets and the stride.
struct SeqOutputFields {
    int32_t profileIdc;
    int32_t levelIdc;
    int32_t numRefFrames;
    int32_t width;
    int32_t height;
    int32_t stride;
};

// One frame of the picture buffer.
struct DpbPic {
    uint8_t *base;
    int32_t refMarking;   // 3 used for reference, 0 not
    int32_t longMarking;  // 3 long-term reference
    int32_t state;        // bit 0 output done, bit 1 released from reference use
    uint8_t *planes[3];
    int32_t isReference;
    int32_t isLongTerm;
    int32_t picNum;
    int32_t longTermPicNum;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t frameNum;
    int32_t frameNumWrap;
    int32_t longTermFrameIdx;
    int32_t poc;
    // The set the picture was decoded with, as its output reports it: the
    // set's slot may be refilled or emptied before the picture is handed out.
    SeqOutputFields sequence;
};

constexpr int32_t kStateOutput = 1;
constexpr int32_t kStateReleased = 2;
constexpr int32_t kStateFree = 3;

struct Dpb {
    uint8_t *block;
    uint64_t size;
    uint64_t used;
    int32_t numFrames;  // num_ref_frames + 1
    DpbPic *pics[kMaxDpbFrames];
};

// Per-macroblock record; the macroblock layer fills it.
struct mb_info {
    int32_t sliceNum;  // the instance's running slice number; neighbours must share it
    int32_t mbType;    // kMb* below
    int32_t qp;        // QP_Y (0 for I_PCM, as deblocking reads it)
    uint8_t total_coeff[16];     // luma 4x4 blocks in raster order
    uint8_t totalCoeffC[2][4];   // Cb and Cr 4x4 blocks in raster order
    int8_t intra_pred_mode[16];  // intra 4x4 prediction modes in raster order (2 where none)
    int8_t ref_idx[4];           // ref_idx_l0 of the four 8x8 quadrants; -1 for intra macroblocks
    int16_t mv[16][2];           // mvL0 of the 4x4 blocks in raster order (quarter samples); 0 for intra
    uint8_t transform_size_8x8_flag;
    uint8_t sub_part_flag;       // P_8x8 with a quadrant split below 8x8
    uint8_t cbp;                 // coded_block_pattern (63 for I_PCM)
    // CABAC context selection: intra_chroma_pred_mode (0 for inter and
    // I_PCM macroblocks), the coded_block_flag of the DC blocks (bit 0 luma,
    // 1 Cb, 2 Cr) and mvd_l0 of the 4x4 blocks in raster order (0 for intra
    // and P_Skip macroblocks).
    uint8_t intra_chroma_pred_mode;
    uint8_t dcCoded;
    int16_t mvd[16][2];
    // The slice's deblocking settings: disable_deblocking_filter_idc,
    // FilterOffsetA and FilterOffsetB.
    int8_t filter_idc;
    int8_t filter_offset_a;
    int8_t filter_offset_b;
    // What deblocking reads besides the above, written once the macroblock
    // is decoded: the chroma QPs (Cb, Cr), the non-zero flags of the luma
    // 4x4 blocks in raster order (with the 8x8 transform, each 8x8 block's
    // flag in its four bits) and the same mask with rows and columns swapped
    // (bit 4x + y for block (x, y): a vertical edge's segments in one
    // nibble), the picture each quadrant references (null for intra) and
    // whether the left (bit 0) and upper (bit 1) neighbours are in the same
    // slice.
    uint8_t qpC[2];
    uint16_t codedMask;
    uint16_t codedMaskT;
    const DpbPic *refPic[4];
    uint8_t avail_flags;
};

constexpr int32_t kMbI4x4 = 0;
constexpr int32_t kMbI8x8 = 1;
constexpr int32_t kMbI16x16 = 2;
constexpr int32_t kMbIPcm = 3;
// Inter modes: P mb_type 0..4 in order, then P_Skip. Every mode from
// kMbInter on is inter.
constexpr int32_t kMbInter = 4;
constexpr int32_t kMbP16x16 = 4;
constexpr int32_t kMbP16x8 = 5;
constexpr int32_t kMbP8x16 = 6;
constexpr int32_t kMbP8x8 = 7;
constexpr int32_t kMbP8x8Ref0 = 8;
constexpr int32_t kMbPSkip = 9;

// Prefix NAL unit fields (scalable coding, base layer only).
struct SvcPrefix {
    int32_t svc_extension_flag;
    int32_t idr_flag;
    int32_t priority_id;
    int32_t no_inter_layer_pred_flag;
    int32_t dependency_id;
    int32_t quality_id;
    int32_t temporal_id;
    int32_t use_ref_base_pic_flag;
    int32_t discardable_flag;
    int32_t output_flag;
    int32_t reserved_three_2bits;
    int32_t store_ref_base_pic_flag;
    int32_t additional_prefix_nal_unit_extension_flag;
};

// State shared by the syntax layer.
struct DecCommon {
    int32_t forbidden_bit;
    int32_t nal_ref_idc;
    int32_t nal_unit_type;
    int32_t prev_nal_unit_type;
    int32_t spsReceived;
    int32_t ppsReceived;
    int32_t maxFrameNum;
    int32_t maxPicOrderCntLsb;
    int32_t frame_num;
    int32_t prev_ref_frame_num;
    int32_t prevFrameNum;
    int32_t maxLongTermFrameIdx;  // -1: no long-term frame indices
    // Picture order count state.
    int32_t picOrderCnt;
    int32_t topFieldOrderCnt;
    int32_t bottomFieldOrderCnt;
    int32_t prevPicOrderCntMsb;
    int32_t prevPicOrderCntLsb;
    int32_t picOrderCntMsb;
    int32_t prevFrameNumOffset;
    int32_t frameNumOffset;
    int32_t absFrameNum;
    int32_t picOrderCntCycleCnt;
    int32_t frameNumInPicOrderCntCycle;
    int32_t expectedDeltaPerPicOrderCntCycle;
    int32_t expectedPicOrderCnt;
    Dpb *dpb;
    DpbPic *curPic;
    int32_t newPicture;
    int32_t flush;
    uint32_t seiValue;
    uint8_t *sliceMap;  // 8 bytes per macroblock
    SvcPrefix prefix;
};

struct dec_obj {
    void *pUserData;
    uint32_t marker;
    IVL264D_LogFxn LogFxn;
    DecBitstream *bitstream;
    DecCommon *common;
    SeqParamSet *spsList[kMaxSps];
    PicParamSet *ppsList[kMaxPps];
    DecMemManager mm;
    // Frame geometry.
    int32_t widthMbs;
    // ceil(2^32 / widthMbs): MbRowOf's multiplier.
    uint64_t widthMbsReciprocal;
    int32_t heightMbs;
    int32_t picSizeInMbs;
    int32_t width;
    int32_t height;
    int32_t chromaWidth;
    int32_t chromaHeight;
    int32_t lumaStride;
    int32_t chromaStride;
    int32_t mbRows;
    int32_t geometryRefFrames;  // num_ref_frames the buffer was built for
    mb_info *mbInfo;
    // Reference list 0 (list 1 stays empty: B slices are refused).
    DpbPic *refList0[33];
    int32_t refList0Len;
    int32_t refList1Len;
    uint32_t *mb_out_info;  // the 8 statistics counters
    SliceHeader sh;
    int32_t sliceType;  // 0 P, 2 I
    int32_t cabac_init_idc;
    int32_t slice_qp_delta;
    int32_t sliceQp;
    int32_t qpCb;
    int32_t qpCr;
    int32_t disable_deblocking_filter_idc;
    int32_t slice_alpha_c0_offset_div2;
    int32_t slice_beta_offset_div2;
    SeqParamSet *activeSps;
    PicParamSet *activePps;
    int32_t sliceCount;       // slices decoded in the current picture
    int32_t expectedMbIndex;  // next macroblock the slice data must start at (-1: any)
    int32_t lastMbIndex;
    int32_t weightLists4x4[6][16];
    int32_t weightLists8x8[2][64];
    int32_t levelScale4x4[6][52][16];
    int32_t levelScale8x8[2][52][64];
    const int32_t *dequant[8];  // row 0 of each list; the current QP's row is dequant[i] + qp x size
    int32_t flatDequant;        // the level-scale tables hold the flat lists' values (nothing changed them since)
    H264D_KERNEL_TABLE kernels;  // filled at creation, read-only afterwards
    IVL264D_OUTARGS streamInfo;  // template of the output record
    int32_t errorFlag;
    int32_t waiting;
    int32_t sliceNum;  // running number of the slice being decoded
    int32_t pictureOpen;  // the current picture was started and not completed
    int32_t pictureFailed;  // a slice of the current picture failed: its later slices are refused
    CabacEngine cabac;      // the arithmetic decoder of the current CABAC slice
    int32_t cabacLastDqp;   // mb_qp_delta of the previous macroblock of the slice (0 when absent)
};

// Every message of an instance: level 0, no arguments.
void DecLog(const dec_obj *dec, const char *text);

// The row of macroblock addr (0 <= addr < kMaxMbs) by a multiplication
// instead of a division, which would stall every macroblock: with
// m = ceil(2^32 / w) = (2^32 + e) / w, e < w, addr * m / 2^32 exceeds
// addr / w by addr * e / (w * 2^32), and addr * e below 2^32 keeps that
// under 1 / w, within the step to the next row.
static_assert(kMaxMbs <= (1 << 16));
inline int32_t MbRowOf(const dec_obj *dec, int32_t addr)
{
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(addr)) * dec->widthMbsReciprocal) >> 32);
}

inline int32_t MbColumnOf(const dec_obj *dec, int32_t addr)
{
    return addr - MbRowOf(dec, addr) * dec->widthMbs;
}

}  // namespace dodada::h264dec

#endif
