// The encoder context: one per slice context. The first context is the
// handle; further contexts (two to four threads) are byte copies of it made
// at creation, which share what the first context allocated before the copy
// and own what is allocated for them afterwards. The context is plain data
// (zeroed and copied byte for byte).
#ifndef DODADA_H264_ENCODER_ENCODER_CONTEXT_H
#define DODADA_H264_ENCODER_ENCODER_CONTEXT_H

#include <cstdint>

#include "dodada/vl264_encoder.h"
#include "h264/encoder/bit_writer.h"
#include "h264/encoder/cabac_coder.h"
#include "h264/encoder/inter_block.h"
#include "h264/encoder/kernels/kernel_table.h"
#include "h264/encoder/mb_state.h"
#include "h264/encoder/memory_manager.h"
#include "h264/encoder/param_sets.h"
#include "h264/encoder/pre_analysis_state.h"
#include "h264/encoder/quant_tables.h"
#include "h264/encoder/rate_control.h"
#include "h264/encoder/ref_store.h"
#include "h264/encoder/thread_pool.h"

namespace dodada::h264 {

constexpr int kMaxSliceContexts = 4;
constexpr int kMaxMacroblocks = 22000;
constexpr int kMaxPendingUnits = 2048;  // slices and prefix units of one context and frame

// The coding parameters derived from the last applied control record.
struct CodingParams {
    uint32_t quality;
    int32_t width;
    int32_t height;
    int32_t stride;
    uint32_t rcType;
    float frameRate;
    int32_t keyInterval;
    int32_t sliceBytes;  // 0x7FFFFFFF when the record has no limit
    uint32_t profile;
    uint32_t skipMode;
    uint32_t fastEncode;
    uint32_t adaptQpMax;
    uint32_t fmeThresh;
    uint32_t enhanceRegion;
    uint32_t cabac;
    uint32_t dct8x8;
    int32_t mir;         // -1 when off
    int32_t mirCounter;
    float peakRatio;
    int32_t ppDiffRatioMode;
    uint32_t desktopShare;
    uint32_t minQp;
    uint32_t maxQp;
    int64_t bitRate;     // bit/s
    int64_t maxBitRate;  // bit/s
    int32_t level;
    int32_t fmo;         // always 0
    float skipThresh;    // always 3.0
    uint32_t hierarchical;
    uint32_t svcExtension;
    uint32_t layerNum;
    uint32_t smallPNum;
    int32_t temporalChanged;  // the next frame starts a new temporal pattern
};

// The NAL writer of one slice context.
struct NalWriter {
    uint8_t *raw;
    uint8_t *out;
    uint32_t bufferSize;  // of each buffer
    BitWriter bw;
    int32_t nalType;
    int32_t nalRefIdc;
    IVL264E_NAL last;
    uint32_t lostUnits;  // NAL units withheld because bits were lost
};

// What the slice header and the NAL framing need of the frame and slice
// being written (the frame pipeline fills the rest of a frame's state).
struct FrameState {
    int32_t frameType;  // 0 P, 3 IDR
    uint64_t frameCounter;
    uint64_t idrFrameCounter;
    int64_t framesSinceIdr;  // -1: the next frame is the first of a sequence
    int32_t poc;
    int32_t frameNum;
    int32_t refFrameNum;  // frame_num of the last reference frame
    int32_t idrPicId;
    int32_t isRef;
    int32_t nalRefIdc;
    int32_t temporalId;
    int32_t threeLayerBase;
    int32_t patternStartPoc;
    int32_t marking;
    int32_t activeRefs;
    FrameBuffer *decFrame;
    FrameBuffer *refList;
    // The pictures of the reference indexes of the frame's P slices.
    FrameBuffer *refs[kMaxSearchRefs];
    int32_t refCount;
    int32_t frameQp;
    // The pre-analysis flags of the frame (set before the slices start, so
    // every slice context reads its own copy): motion, an intra share above
    // 0.85, prediction from a long-term reference.
    int32_t preaMotion;
    int32_t preaHighIntra;
    int32_t preaLongTermRef;
    int64_t frameBits;
    int32_t sliceNum;
    int32_t sliceType;  // 2 I, 0 P
    int32_t sliceQp;
    int32_t firstMb;
    int32_t firstMbX;
    int32_t firstMbY;
    int32_t skipRun;
    int32_t lastMbWritten;  // the picture's last macroblock is in the slice
    int32_t mbWidth;
    int32_t mbHeight;
    int32_t log2MaxFrameNum;
};

// One quality level's settings.
struct AnalysisPreset {
    int32_t diamondIterations;
    int32_t halfPelIterations;
    int32_t quarterPelIterations;
    int32_t partitionSearch;
    int32_t intra4x4I;
    int32_t intra8x8I;
    int32_t intra4x4P;
    int32_t intra8x8P;
    int32_t vectorRange;
};

// The frame geometry of the current control record.
struct FrameGeometry {
    int32_t padCopy;       // width, height or stride not a multiple of 16
    int32_t width;         // working luma width (a multiple of 16 when padding)
    int32_t height;
    int32_t inputStride;   // luma rows of the input in use
    int32_t chromaWidth;
    int32_t chromaStride;  // chroma rows of the input in use
    int32_t refStride;     // reconstructed planes (luma and interleaved chroma)
    int32_t lumaPlaneRows;
    int32_t chromaPlaneRows;
};

// Input copies and the input planes in use for the frame.
struct FrameInput {
    uint8_t *copyY;
    uint8_t *copyU;
    uint8_t *copyV;
    const uint8_t *y;
    const uint8_t *u;
    const uint8_t *v;
    int32_t lumaStride;    // rows of the planes in use
    int32_t chromaStride;
};

struct EncoderContext;

struct EncoderContext {
    void *pUserData;
    IVL264E_MallocFxn MallocFxn;
    IVL264E_FreeFxn FreeFxn;
    IVL264E_LogFxn LogFxn;
    IVL264E_StreamFxn StreamFxn;
    KernelArchState arch;  // kernel table, processor flags, alignment
    uint32_t stateWord;

    EncoderContext *sliceContexts[kMaxSliceContexts];
    ThreadPool *threadPool;
    int32_t contextNumber;
    int32_t firstRow;
    int32_t lastRow;
    SliceProgress progress;

    int32_t maxWidth;
    int32_t maxHeight;
    int32_t maxWidthAligned;
    int32_t maxHeightAligned;
    int32_t refNum;
    int32_t threadNum;
    int32_t shortTermCount;
    int32_t longTermCount;
    int32_t longTermInterval;

    CodingParams params;
    IVL264E_CTRL_PARAM queuedCtrl;
    int32_t ctrlQueued;

    FrameState frame;
    RefStores stores;
    LtrState ltr;
    NalWriter nal;
    // The slice data coder of CABAC slices; it writes into the NAL raw
    // buffer behind the slice header.
    CabacCoder cabac;
    SpsRecord sps;
    PpsRecord pps;
    QuantTables quant;
    FrameGeometry geo;
    FrameInput input;
    MbState mb;
    InterState inter;
    AnalysisPreset analysis;
    // The macroblock analysis the slice loop runs (VL264E_AnalyseMB; tests
    // may wrap it to force a decision).
    void (*analyseMb)(EncoderContext *ctx);
    int32_t sliceCountLimit;
    int32_t reencoded;        // the frame was re-encoded for screen content
    int32_t deblockIdc;       // disable_deblocking_filter_idc
    int32_t deblockAlphaDiv2;
    int32_t deblockBetaDiv2;
    // While the frame's slices are coded, framed units are kept one after
    // the other in the output buffer and handed to StreamFxn when the
    // context's slices are final (a re-encode drops them unseen).
    int32_t holdUnits;
    uint32_t pendingBytes;
    int32_t pendingCount;
    IVL264E_NAL pendingNal[kMaxPendingUnits];

    // Rate control (the first context's copy is the master, copied to the
    // others at each frame start) and the pre-analysis of the frame.
    RateControl rc;
    RcSettings rcSettings;
    PreAnalysisState prea;
    uint8_t *preaPlanes[2];  // pre-analysis interface: two lowres planes that swap each frame

    MemoryManager mm;
};

// Level-0..3 message through the context's LogFxn.
#define VL264E_LOG(ctx, level, ...)                                      \
    do {                                                                 \
        if ((ctx)->LogFxn != nullptr) {                                  \
            (ctx)->LogFxn((ctx)->pUserData, (level), __VA_ARGS__);       \
        }                                                                \
    } while (0)

}  // namespace dodada::h264

#endif
