// The erasure codecs over a ring of sections (TCircleVoidBuffer3D): one
// section per packet group, media columns then parity columns; a cell flag of
// 1 marks an unknown symbol, columnWordA counts a section's unknown media
// columns and columnWordB its parity columns.
#ifndef DODADA_VRTP_CORE_CODEC_H
#define DODADA_VRTP_CORE_CODEC_H

#include <cstdint>

#include "vrtp/fec/circle_buffer_3d.h"

namespace vrtp {

struct MatrixFRCodecInitParms {
    uint32_t InfoPacketsPerFrame = 0;    // k0: media columns per section
    uint32_t ParityPacketsPerFrame = 0;  // r: parity columns per section
    uint32_t WindowSize = 0;             // sections a parity combines
    uint32_t BackwardSteps = 0;          // extra window positions decode tries
    uint32_t GaloisFieldDegree = 8;
    uint32_t InitSect = 0;
};

// Results of decode.
enum : int32_t {
    kCodecDecodeDone = 0,
    kCodecDecodeTooFewEquations = 1,
    kCodecDecodeSingular = 2,
    kCodecDecodeBadArgument = 3,  // symbol longer than a cell, ring too small
};

class CoreCodec {
public:
    virtual ~CoreCodec() = default;
    // 1 on success, 0 on failure.
    virtual int32_t init(const MatrixFRCodecInitParms &parms) = 0;
    // Computes parity columns k0 .. k0+m-1 of the current section; 0 or -1.
    virtual int32_t encode(TCircleVoidBuffer3D &ring, uint32_t len, uint32_t m) = 0;
    virtual int32_t decode(TCircleVoidBuffer3D &ring, uint32_t len) = 0;
    // 0 or -1 (bad column, section or length).
    virtual int32_t insertPacket(TCircleVoidBuffer3D &ring, const uint8_t *data, uint32_t back, uint32_t col,
                                 uint32_t len) = 0;
    virtual bool canRecover(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t b) = 0;
    virtual void tickSect() = 0;
    virtual void reset(uint32_t w) = 0;
    virtual int32_t initCauchyRs(int m) = 0;
    virtual void delCauchyRs() = 0;
};

}  // namespace vrtp

#endif
