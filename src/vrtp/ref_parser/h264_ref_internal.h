// Records of the H.264 reference-structure parser shared by its files.
#ifndef DODADA_VRTP_H264_REF_INTERNAL_H
#define DODADA_VRTP_H264_REF_INTERNAL_H

#include <cstdint>

#include "h26x_syntax/h264_param_sets.h"
#include "h26x_syntax/h264_slice_commands.h"
#include "vrtp/base/bit_stream.h"
#include "vrtp/ref_parser/h264_ref.h"

namespace vrtp {

constexpr uint32_t kH264RefMarker = 0x11335577U;
constexpr int kH264RefMaxSps = 32;
constexpr int kH264RefMaxPps = 256;
constexpr int kH264RefMaxSlots = 17;
constexpr int kH264RefMemEntries = 512;
constexpr int kH264RefListSize = 33;
constexpr int kH264RefMaxReorder = dodada::h26x::kH264MaxReorderCmds;
constexpr int kH264RefMaxMmco = dodada::h26x::kH264MaxMmcoCmds;
constexpr int32_t kH264RefMaxMbs = 9000;
constexpr uint32_t kSlotOutput = 1;    // taken by the output step
constexpr uint32_t kSlotReleased = 2;  // released from reference
constexpr uint32_t kSlotFree = kSlotOutput | kSlotReleased;
constexpr uint32_t kStateUsed = 3;

// The parameter-set records, shared with the H.264 decoder.
using tagSPS = dodada::h26x::H264Sps;
using tagPPS = dodada::h26x::H264Pps;

// The part of a picture slot that reference lists point to.
struct tag_PICTRUE_DATA {
    int32_t IsReference;
    int32_t IsLongTerm;
    int32_t RefPoc;
    int32_t PicNum;
    int32_t LongTermPicNum;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t FrameNum;
    int32_t FrameNumWrap;
    int32_t LongTermFrameIdx;
    int32_t Poc;
};

struct tagPIC_SLOT {
    uint32_t RefState;       // kStateUsed: used for reference as a frame
    uint32_t LongTermState;  // kStateUsed: long-term reference
    uint32_t Flags;          // kSlotOutput | kSlotReleased
    tag_PICTRUE_DATA pic;
};

struct tagDBP_BUFFER {
    uint32_t slotCount;
    tagPIC_SLOT *slots[kH264RefMaxSlots];
};

struct tagVL264E_MEM_MANAGE {
    uint64_t uiChannel;
    uint32_t ok;
    int32_t blockCount;
    void *blocks[kH264RefMemEntries];
    IVL264DRef_MallocFxn MallocFxn;
    IVL264DRef_FreeFxn FreeFxn;
};

struct tagCOMMON_OBJ {
    int32_t spsReceived;
    int32_t ppsReceived;
    int32_t forbidden_zero_bit;
    int32_t nal_ref_idc;
    int32_t nonRefRepeatsFrameNum;
    int32_t patternDecided;
    int32_t nal_unit_type;
    tagDBP_BUFFER *dpb;
    tag_PICTRUE_DATA *currPic;
    tagPIC_SLOT *currSlot;
    int32_t newPicture;
    int32_t anyPictureStarted;
    uint32_t MaxFrameNum;
    uint32_t MaxPicOrderCntLsb;
    int32_t PrevRefFrameNum;
    int32_t CurrPicNum;
    int32_t MaxLongTermFrameIdx;
    int32_t flushPending;
};

struct tagPOC_STATE {
    int32_t prevPoc;  // POC of the previous picture
    int32_t Poc;
    int32_t BottomFieldOrderCnt;
    int32_t TopFieldOrderCnt;
    int32_t prevPicOrderCntMsb;
    int32_t prevPicOrderCntLsb;
    int32_t PicOrderCntMsb;
    int32_t prevFrameNumOffset;
    int32_t FrameNumOffset;
    int32_t prevFrameNum;
    int32_t absFrameNum;
    int32_t picOrderCntCycleCnt;
    int32_t frameNumInPicOrderCntCycle;
    int32_t ExpectedDeltaPerPicOrderCntCycle;
    int32_t expectedPicOrderCnt;
};

// The slice header's command records, shared with the H.264 decoder (as is
// the header's record, below).
using tagREORDER_CMD = dodada::h26x::H264ReorderCmd;
using tagMMCO = dodada::h26x::H264Mmco;

// The shared record (slice_type as read) and what the parser adds to it.
struct tagSLICE_HEADER : dodada::h26x::H264SliceHeader {
    int32_t sliceKind;  // slice_type % 5: 0 = P, 2 = I
    int32_t picturesSinceSps;
    int32_t cabac_init_idc;
    int32_t slice_qp_delta;
    int32_t SliceQP;
    int32_t disable_deblocking_filter_idc;
    int32_t slice_alpha_c0_offset_div2;
    int32_t slice_beta_offset_div2;
};

struct tag_DECODER_OBJECT {
    uint64_t uiChannel;
    uint32_t marker;
    IVL264DRef_LogFxn LogFxn;
    BitStream bs;
    tagCOMMON_OBJ com;
    tagPOC_STATE poc;
    tagSPS sps[kH264RefMaxSps];
    tagPPS pps[kH264RefMaxPps];
    // 1 for a set parsed in full under that id; a refused set empties its
    // slot (record and flag).
    int32_t spsParsed[kH264RefMaxSps];
    int32_t ppsParsed[kH264RefMaxPps];
    tagVL264E_MEM_MANAGE mem;
    int32_t width;  // pixels
    int32_t height;
    int32_t PicWidthInMbs;
    int32_t PicHeightInMapUnits;
    int32_t PicSizeInMbs;
    int32_t numRefFrames;  // what the buffer was built for
    tag_PICTRUE_DATA *list0[kH264RefListSize];
    tag_PICTRUE_DATA *list1[kH264RefListSize];
    int32_t list0Size;
    int32_t list1Size;
    tagSLICE_HEADER sh;
    tagSPS *activeSps;
    tagPPS *activePps;
    tagIVL264DRef_OUTARGS psOut;  // size of the last SPS, frame type 3
};

#define H264REF_LOG(obj, text) (obj)->LogFxn((obj)->uiChannel, 0, text)

// Logs the text at level 0 and returns the code.
inline int32_t H264RefFail(tag_DECODER_OBJECT *obj, const char *text, int32_t code)
{
    H264REF_LOG(obj, text);
    return code;
}

// Memory (h264_ref_mem.cpp).
void *VL264D_align_malloc(IVL264DRef_MallocFxn mallocFxn, uint64_t channel, uint32_t size, uint32_t align);
void VL264D_align_free(IVL264DRef_FreeFxn freeFxn, uint64_t channel, void *block);
void init_mm(tagVL264E_MEM_MANAGE &mm, uint64_t channel, IVL264DRef_MallocFxn mallocFxn, IVL264DRef_FreeFxn freeFxn);
void *mm_malloc(tagVL264E_MEM_MANAGE &mm, uint32_t size, uint32_t align);
void mm_free(tagVL264E_MEM_MANAGE &mm, void *block);
void mm_destroy(tagVL264E_MEM_MANAGE &mm);

// Bit reading (h264_ref_bits.cpp). ue_v gives 0..65535.
int32_t ue_v(BitStream &bs);
int32_t se_v(BitStream &bs);
int32_t u_v(BitStream &bs, int32_t n);
// Exp-Golomb with up to 32 leading zeros; false past that or past the end.
bool get_eg_bit_string_32bit(BitStream &bs, uint32_t &codeNum);
bool se_v32bit(BitStream &bs, int32_t &value);
bool more_rbsp_data(const BitStream &bs);

// The reader as the shared syntax of h26x_syntax (parameter sets, slice
// header commands) reads it: reads past the end give zero bits, ue(v) stops
// at 65535.
struct RefSyntaxReader {
    BitStream &bs;
    uint32_t U(uint32_t n) { return static_cast<uint32_t>(u_v(bs, static_cast<int32_t>(n))); }
    uint32_t Ue() { return static_cast<uint32_t>(ue_v(bs)); }
    int32_t Se() { return se_v(bs); }
    bool Se32(int32_t &value) { return se_v32bit(bs, value); }
    bool MoreRbspData() { return more_rbsp_data(bs); }
};

// Parameter sets (h264_ref_ps.cpp).
int32_t decode_sps_nal(tag_DECODER_OBJECT *obj);
int32_t decode_pps_nal(tag_DECODER_OBJECT *obj);

// Slice header and POC (h264_ref_slice.cpp).
int32_t decode_slice_header(tag_DECODER_OBJECT *obj);
void decode_poc(tag_DECODER_OBJECT *obj);

// Picture buffer (h264_ref_dpb.cpp).
int32_t configure_sequence(tag_DECODER_OBJECT *obj);
int32_t decode_slice_nal(tag_DECODER_OBJECT *obj);
int32_t get_decode_output(tag_DECODER_OBJECT *obj);

}  // namespace vrtp

#endif
