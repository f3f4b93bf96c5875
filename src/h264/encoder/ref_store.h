// The reference stores of the encoder: the short-term store (a sliding
// window over the decoded frames) and, when the instance has long-term
// buffers, the long-term reference mode (marking a frame long-term, using an
// acknowledged long-term frame, deferring requests that arrive on frames of
// a higher temporal layer).
#ifndef DODADA_H264_ENCODER_REF_STORE_H
#define DODADA_H264_ENCODER_REF_STORE_H

#include <cstdint>

#include "h264/encoder/mb_state.h"

namespace dodada::h264 {

constexpr int kMaxRefIds = 32;

// One decoded picture. The planes are sized and filled by the frame
// pipeline; the store functions move whole records.
struct FrameBuffer {
    int32_t pictureId;   // POC of the frame held, -1 when free
    int32_t frameNum;
    int32_t frameType;   // 0 P, 3 IDR
    int32_t marking;     // 0 none, 1 short-term, 2 or 3 long-term
    int32_t longTermIdx; // -1 none
    uint8_t *lumaPlanes[4];  // full-pel and the three half-pel planes
    uint8_t *chromaPlane;    // interleaved Cb/Cr
    uint8_t *lowres;         // the pre-analysis's half-resolution luma (allocation start)
    MbPictureArrays mbArrays;
    int32_t refIds[kMaxRefIds];
    int32_t refCount;
};

struct RefStores {
    FrameBuffer *shortTerm;  // shortCount buffers
    int32_t shortCount;      // iShortTermRefFrmCnt + 1
    FrameBuffer *longTerm;   // longCount buffers
    int32_t longCount;       // iLongTermRefFrmCnt
};

// Per-instance long-term reference state (copied into every slice context).
struct LtrState {
    int32_t useFlag;
    int32_t useIdx;  // a picture id on input, a long-term position after CheckLTRParam
    int32_t markFlag;
    int32_t deferredUseFlag;
    int32_t deferredUseId;
    int32_t deferredMarkFlag;
    int32_t slotCounter;
    int32_t activeRefs;
};

// Facts of the frame being encoded that the store decisions need.
struct RefFrameFacts {
    int32_t poc;
    int32_t isRef;
    int32_t nalRefIdc;
    int32_t layers;  // temporal layer count of the control record
    int32_t smallP;  // small-P count of the control record
};

void VL264E_RefListReset(FrameBuffer *store, int32_t count);
// Short-term mode: the decoded-frame buffer for this POC; *available counts
// the references below it. A non-reference frame's buffer is freed at once.
FrameBuffer *VL264E_RefListGetBuf(FrameBuffer *store, int32_t poc, int32_t isRef, int32_t count, int32_t *available);

// Long-term mode.
void CheckLTRParam(LtrState *ltr, const RefStores *stores, const RefFrameFacts *facts);
FrameBuffer *VL264E_LTRF_GetDecFrm(LtrState *ltr, const RefStores *stores, int32_t poc);
FrameBuffer *VL264E_LTRF_GetRefList(LtrState *ltr, const RefStores *stores, int32_t nalRefIdc, int32_t baseOfThree);
void VL264E_LTRF_SaveDecFrm(LtrState *ltr, const RefStores *stores, FrameBuffer *decFrame, int32_t isRef);
// The position of the latest long-term frame (slot counter - 1, or the last
// position when the counter is 0).
int32_t LtrLatestPosition(const LtrState *ltr, const RefStores *stores);
// Whether a frame with POC refPoc may serve the current frame as "adjacent".
bool LtrIsAdjacent(int32_t currentPoc, int32_t refPoc, int32_t layers, int32_t smallP);

// Helpers the encoder does not call.
void ReorderList(FrameBuffer *store, int32_t count);
int32_t FindPopedFrame(const FrameBuffer *store, int32_t count);
int32_t VL264E_LTRFModeGetLTRFIdx(const FrameBuffer *store, int32_t count, const int32_t confirmed[kMaxRefIds]);
FrameBuffer *VL264E_LTRFModeRefListGetBuf(FrameBuffer *store, int32_t count, int32_t poc,
                                          const int32_t confirmed[kMaxRefIds]);

}  // namespace dodada::h264

#endif
