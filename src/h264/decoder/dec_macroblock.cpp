#include "h264/decoder/dec_macroblock.h"

#include <cstring>

#include "h264/decoder/dec_cavlc.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/encoder/cavlc_tables.h"
#include "h264/encoder/kernels/dct.h"
#include "h264/encoder/kernels/predict.h"

namespace dodada::h264dec {

namespace {

namespace k = dodada::h264;

constexpr int S = 32;  // row distance of the reconstruction scratch (the kernels' layout)

// Raster position (x, y in 4x4 units) of luma4x4BlkIdx.
constexpr uint8_t kBlkX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr uint8_t kBlkY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

struct Neighbours {
    const MbInfo *left;   // null when unavailable
    const MbInfo *above;
    const MbInfo *aboveLeft;
    const MbInfo *aboveRight;
};

const MbInfo *Available(const DecObj *dec, int32_t addr, bool inPicture)
{
    if (!inPicture || addr < 0) {
        return nullptr;
    }
    const MbInfo *mb = &dec->mbInfo[addr];
    return mb->sliceNum == dec->sliceNum ? mb : nullptr;
}

Neighbours FindNeighbours(const DecObj *dec, int32_t addr)
{
    const int32_t w = dec->widthMbs;
    const int32_t x = addr % w;
    const bool top = addr >= w;
    return {Available(dec, addr - 1, x > 0), Available(dec, addr - w, top), Available(dec, addr - w - 1, top && x > 0),
            Available(dec, addr - w + 1, top && x < w - 1)};
}

// The inverse of the encoder's coded_block_pattern mapping for intra NxN.
uint8_t IntraCbpFromCode(uint32_t code)
{
    struct Table {
        uint8_t cbp[48];
        Table()
        {
            for (int c = 0; c < 48; ++c) {
                cbp[k::INTRA4x4_CBP_TO_GOLOMB_TABLE[c]] = static_cast<uint8_t>(c);
            }
        }
    };
    static const Table table;
    return table.cbp[code];
}

// nC of a luma (comp -1) or chroma 4x4 block at raster (bx, by).
int32_t CoeffContext(const MbInfo *cur, const Neighbours &n, int comp, int bx, int by)
{
    const int size = comp < 0 ? 4 : 2;
    auto count = [comp](const MbInfo *mb, int x, int y) -> int32_t {
        return comp < 0 ? mb->totalCoeff[y * 4 + x] : mb->totalCoeffC[comp][y * 2 + x];
    };
    int32_t nA = -1;
    int32_t nB = -1;
    if (bx > 0) {
        nA = count(cur, bx - 1, by);
    } else if (n.left != nullptr) {
        nA = count(n.left, size - 1, by);
    }
    if (by > 0) {
        nB = count(cur, bx, by - 1);
    } else if (n.above != nullptr) {
        nB = count(n.above, bx, size - 1);
    }
    if (nA >= 0 && nB >= 0) {
        return (nA + nB + 1) >> 1;
    }
    if (nA >= 0) {
        return nA;
    }
    return nB >= 0 ? nB : 0;
}

int16_t Clip16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Scratch of one macroblock: rows S apart, the picture's neighbour samples
// around the block.
struct Scratch {
    uint8_t luma[S * 18];
    uint8_t chroma[2][S * 10];
    uint8_t *Y() { return luma + S + 8; }
    uint8_t *C(int c) { return chroma[c] + S + 8; }
};

void LoadEdges(uint8_t *dst, const uint8_t *pic, int32_t stride, int size, int extra, const Neighbours &n)
{
    if (n.above != nullptr) {
        std::memcpy(dst - S, pic - stride, static_cast<size_t>(size));
        if (extra > 0) {
            if (n.aboveRight != nullptr) {
                std::memcpy(dst - S + size, pic - stride + size, static_cast<size_t>(extra));
            } else {
                std::memset(dst - S + size, pic[-stride + size - 1], static_cast<size_t>(extra));
            }
        }
    }
    if (n.aboveLeft != nullptr) {
        dst[-S - 1] = pic[-stride - 1];
    }
    if (n.left != nullptr) {
        for (int y = 0; y < size; ++y) {
            dst[y * S - 1] = pic[y * stride - 1];
        }
    }
}

void StoreBlock(uint8_t *pic, int32_t stride, const uint8_t *src, int size)
{
    for (int y = 0; y < size; ++y) {
        std::memcpy(pic + y * stride, src + y * S, static_cast<size_t>(size));
    }
}

// Mode 0..3 of the 16x16 / chroma predictors to the kernel index with its
// DC fallbacks; -1 when the mode needs a missing neighbour.
int32_t DcVariant(bool left, bool top, int32_t dc, int32_t dcLeft, int32_t dcTop, int32_t dc128)
{
    if (left && top) {
        return dc;
    }
    if (left) {
        return dcLeft;
    }
    return top ? dcTop : dc128;
}

class MbDecoder {
public:
    MbDecoder(DecObj *dec, int32_t addr, int32_t *qp)
        : dec_(dec), bs_(dec->bitstream), qp_(qp), mb_(&dec->mbInfo[addr]), n_(FindNeighbours(dec, addr))
    {
        const int32_t x = addr % dec->widthMbs;
        const int32_t y = addr / dec->widthMbs;
        DpbPic *pic = dec->common->curPic;
        lumaStride_ = pic->stride;
        chromaStride_ = dec->chromaStride;
        picY_ = pic->planes[0] + 16 * y * lumaStride_ + 16 * x;
        picC_[0] = pic->planes[1] + 8 * y * chromaStride_ + 8 * x;
        picC_[1] = pic->planes[2] + 8 * y * chromaStride_ + 8 * x;
    }

    bool Run(uint32_t mbType)
    {
        mb_->sliceNum = dec_->sliceNum;
        std::memset(mb_->totalCoeff, 0, sizeof(mb_->totalCoeff));
        std::memset(mb_->totalCoeffC, 0, sizeof(mb_->totalCoeffC));
        std::memset(mb_->intraModes, 2, sizeof(mb_->intraModes));
        if (mbType == 25) {
            return Pcm();
        }
        if (mbType > 25) {
            return false;
        }
        std::memset(&scratch_, 128, sizeof(scratch_));
        LoadEdges(scratch_.Y(), picY_, lumaStride_, 16, 8, n_);
        LoadEdges(scratch_.C(0), picC_[0], chromaStride_, 8, 0, n_);
        LoadEdges(scratch_.C(1), picC_[1], chromaStride_, 8, 0, n_);
        bool transform8x8 = false;
        int32_t cbp = 0;
        int32_t i16Mode = 0;
        if (mbType == 0) {
            if (dec_->activePps->transform_8x8_mode_flag != 0) {
                transform8x8 = bs_u(bs_, 1) != 0;
            }
            mb_->mbType = transform8x8 ? kMbI8x8 : kMbI4x4;
            if (!ReadNxNModes(transform8x8)) {
                return false;
            }
        } else {
            mb_->mbType = kMbI16x16;
            i16Mode = static_cast<int32_t>((mbType - 1) % 4);
            cbp = static_cast<int32_t>(((mbType - 1) / 4) % 3) << 4;
            if (mbType >= 13) {
                cbp |= 15;
            }
        }
        const uint32_t chromaMode = ue_v(bs_);
        if (chromaMode > 3) {
            return false;
        }
        if (mbType == 0) {
            const uint32_t code = ue_v(bs_);
            if (code > 47) {
                return false;
            }
            cbp = IntraCbpFromCode(code);
        }
        if (cbp > 0 || mbType != 0) {
            const int32_t delta = se_v(bs_);
            if (delta < -26 || delta > 25) {
                return false;
            }
            *qp_ = (*qp_ + delta + 52) % 52;
        }
        mb_->qp = *qp_;
        bool ok = true;
        if (mbType == 0) {
            ok = transform8x8 ? Luma8x8(cbp) : Luma4x4(cbp);
            dec_->mbOutInfo[transform8x8 ? 1 : 0] += transform8x8 ? 4 : 16;
        } else {
            ok = Luma16x16(i16Mode, cbp);
            dec_->mbOutInfo[2] += 1;
        }
        ok = ok && Chroma(static_cast<int32_t>(chromaMode), cbp >> 4);
        StoreBlock(picY_, lumaStride_, scratch_.Y(), 16);
        StoreBlock(picC_[0], chromaStride_, scratch_.C(0), 8);
        StoreBlock(picC_[1], chromaStride_, scratch_.C(1), 8);
        return ok;
    }

private:
    bool Pcm()
    {
        mb_->mbType = kMbIPcm;
        mb_->qp = *qp_;
        std::memset(mb_->totalCoeff, 16, sizeof(mb_->totalCoeff));
        std::memset(mb_->totalCoeffC, 16, sizeof(mb_->totalCoeffC));
        bs_byte_align(bs_);
        const int32_t bitsLeft = 8 * bs_->rbspEnd - bs_->consumed;
        if (bitsLeft < 384 * 8) {
            dec_->errorFlag = 1;  // samples cut short by the end of the data
        }
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                picY_[y * lumaStride_ + x] = static_cast<uint8_t>(bs_u(bs_, 8));
            }
        }
        for (int c = 0; c < 2; ++c) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    picC_[c][y * chromaStride_ + x] = static_cast<uint8_t>(bs_u(bs_, 8));
                }
            }
        }
        return true;
    }

    int32_t PredictedMode(int bx, int by) const
    {
        const MbInfo *a = bx > 0 ? mb_ : n_.left;
        const MbInfo *b = by > 0 ? mb_ : n_.above;
        if (a == nullptr || b == nullptr) {
            return 2;
        }
        const int32_t modeA = a->intraModes[by * 4 + (bx > 0 ? bx - 1 : 3)];
        const int32_t modeB = b->intraModes[(by > 0 ? by - 1 : 3) * 4 + bx];
        return modeA < modeB ? modeA : modeB;
    }

    bool ReadNxNModes(bool transform8x8)
    {
        const int count = transform8x8 ? 4 : 16;
        for (int i = 0; i < count; ++i) {
            const int bx = transform8x8 ? 2 * (i % 2) : kBlkX[i];
            const int by = transform8x8 ? 2 * (i / 2) : kBlkY[i];
            const int32_t predicted = PredictedMode(bx, by);
            int32_t mode = predicted;
            if (bs_u(bs_, 1) == 0) {
                const int32_t rem = static_cast<int32_t>(bs_u(bs_, 3));
                mode = rem < predicted ? rem : rem + 1;
            }
            mb_->intraModes[by * 4 + bx] = static_cast<int8_t>(mode);
            if (transform8x8) {
                mb_->intraModes[by * 4 + bx + 1] = static_cast<int8_t>(mode);
                mb_->intraModes[(by + 1) * 4 + bx] = static_cast<int8_t>(mode);
                mb_->intraModes[(by + 1) * 4 + bx + 1] = static_cast<int8_t>(mode);
            }
        }
        return true;
    }

    // Availability of the 4x4 (size 1) or 8x8 (size 2) block's neighbours.
    bool LeftOf(int bx) const { return bx > 0 || n_.left != nullptr; }
    bool AboveOf(int by) const { return by > 0 || n_.above != nullptr; }
    bool AboveLeftOf(int bx, int by) const
    {
        if (bx > 0 && by > 0) {
            return true;
        }
        if (bx > 0) {
            return n_.above != nullptr;
        }
        if (by > 0) {
            return n_.left != nullptr;
        }
        return n_.aboveLeft != nullptr;
    }
    bool AboveRightOf(int bx, int by, int size) const
    {
        const int rx = bx + size;
        if (by == 0) {
            return rx < 4 ? n_.above != nullptr : n_.aboveRight != nullptr;
        }
        if (rx >= 4) {
            return false;
        }
        // Decoded already when its index precedes this block's in the scan.
        auto index = [](int x, int y) { return (y / 2) * 8 + (x / 2) * 4 + (y % 2) * 2 + (x % 2); };
        return index(rx, by - 1) < index(bx, by);
    }

    void Flag() { dec_->errorFlag = 1; }

    int32_t Choose4x4Kernel(int32_t mode, bool l, bool t, bool tl)
    {
        bool ok = true;
        switch (mode) {
        case 0:
        case 3:
        case 7:
            ok = t;
            break;
        case 1:
        case 8:
            ok = l;
            break;
        case 2:
            return DcVariant(l, t, 2, 9, 10, 11);
        default:
            ok = l && t && tl;
            break;
        }
        if (!ok) {
            Flag();
            return 11;
        }
        return mode;
    }

    void Residual4x4(int32_t *levels, int start, int16_t *coef, const int32_t *scale)
    {
        for (int i = start; i < 16; ++i) {
            const int pos = kZigzag4x4ColumnMajor[i];
            coef[pos] = Clip16((int64_t{levels[i - start]} * scale[pos] + 32) >> 6);
        }
    }

    bool Luma4x4(int32_t cbp)
    {
        const int32_t *scale = dec_->dequant[0] + *qp_ * 16;
        for (int blk = 0; blk < 16; ++blk) {
            const int bx = kBlkX[blk];
            const int by = kBlkY[blk];
            uint8_t *dst = scratch_.Y() + 4 * by * S + 4 * bx;
            const bool l = LeftOf(bx);
            const bool t = AboveOf(by);
            const int32_t kernel = Choose4x4Kernel(mb_->intraModes[by * 4 + bx], l, t, AboveLeftOf(bx, by));
            uint8_t saved[4];
            std::memcpy(saved, dst - S + 4, 4);
            if (t && !AboveRightOf(bx, by, 1)) {
                std::memset(dst - S + 4, dst[-S + 3], 4);
            }
            k::kPredict4x4C[kernel](dst);
            std::memcpy(dst - S + 4, saved, 4);
            if ((cbp >> (blk / 4) & 1) == 0) {
                continue;
            }
            int32_t levels[16];
            const int32_t total = ReadResidualBlockCavlc(bs_, CoeffContext(mb_, n_, -1, bx, by), 16, levels);
            if (total < 0) {
                return false;
            }
            mb_->totalCoeff[by * 4 + bx] = static_cast<uint8_t>(total);
            if (total > 0) {
                int16_t coef[16] = {};
                Residual4x4(levels, 0, coef, scale);
                k::VL264E_AddIDct4x4K4(dst, coef);
            }
        }
        return true;
    }

    bool Luma8x8(int32_t cbp)
    {
        const int32_t *scale = dec_->dequant[6] + *qp_ * 64;
        for (int blk = 0; blk < 4; ++blk) {
            const int bx = 2 * (blk % 2);
            const int by = 2 * (blk / 2);
            uint8_t *dst = scratch_.Y() + 4 * by * S + 4 * bx;
            const bool l = LeftOf(bx);
            const bool t = AboveOf(by);
            const bool tl = AboveLeftOf(bx, by);
            const bool tr = t && AboveRightOf(bx, by, 2);
            int32_t kernel = Choose4x4Kernel(mb_->intraModes[by * 4 + bx], l, t, tl);
            uint8_t edge[33] = {};
            const int neighbours = (tl ? k::kNeighbourTopLeft : 0) | (tr ? k::kNeighbourTopRight : 0);
            const int filters = (l ? k::kFilterLeft : 0) | (t ? k::kFilterTop | k::kFilterTopRight : 0);
            k::predict_8x8_filter_c(dst, edge, neighbours, filters);
            k::kPredict8x8C[kernel](dst, edge);
            if ((cbp >> blk & 1) == 0) {
                continue;
            }
            int32_t scan[64] = {};
            for (int sub = 0; sub < 4; ++sub) {
                int32_t levels[16];
                const int sx = bx + sub % 2;
                const int sy = by + sub / 2;
                const int32_t total = ReadResidualBlockCavlc(bs_, CoeffContext(mb_, n_, -1, sx, sy), 16, levels);
                if (total < 0) {
                    return false;
                }
                mb_->totalCoeff[sy * 4 + sx] = static_cast<uint8_t>(total);
                for (int i = 0; i < 16; ++i) {
                    scan[4 * i + sub] = levels[i];
                }
            }
            int16_t coef[64] = {};
            for (int i = 0; i < 64; ++i) {
                const int pos = kZigzag8x8ColumnMajor[i];
                coef[pos] = Clip16((int64_t{scan[i]} * scale[pos] + 32) >> 6);
            }
            k::VL264E_AddIDct8x8K8(dst, coef);
        }
        return true;
    }

    bool Luma16x16(int32_t mode, int32_t cbp)
    {
        const bool l = n_.left != nullptr;
        const bool t = n_.above != nullptr;
        int32_t kernel = mode;
        if (mode == 2) {
            kernel = DcVariant(l, t, 2, 4, 5, 6);
        } else if ((mode == 0 && !t) || (mode == 1 && !l) || (mode == 3 && !(l && t && n_.aboveLeft != nullptr))) {
            Flag();
            kernel = 6;
        }
        k::kPredict16x16C[kernel](scratch_.Y());
        const int32_t *scale = dec_->dequant[0] + *qp_ * 16;
        int32_t levels[16];
        const int32_t dcTotal = ReadResidualBlockCavlc(bs_, CoeffContext(mb_, n_, -1, 0, 0), 16, levels);
        if (dcTotal < 0) {
            return false;
        }
        int16_t dc[16] = {};
        for (int i = 0; i < 16; ++i) {
            dc[kZigzag4x4ColumnMajor[i]] = Clip16(levels[i]);
        }
        k::VL264E_IDct4x4Dc(dc);  // now row-major by block position
        for (int blk = 0; blk < 16; ++blk) {
            const int bx = kBlkX[blk];
            const int by = kBlkY[blk];
            int16_t coef[16] = {};
            if ((cbp & 15) != 0) {
                const int32_t total = ReadResidualBlockCavlc(bs_, CoeffContext(mb_, n_, -1, bx, by), 15, levels);
                if (total < 0) {
                    return false;
                }
                mb_->totalCoeff[by * 4 + bx] = static_cast<uint8_t>(total);
                Residual4x4(levels, 1, coef, scale);
            }
            coef[0] = Clip16((int64_t{dc[by * 4 + bx]} * scale[0] + 128) >> 8);
            k::VL264E_AddIDct4x4K4(scratch_.Y() + 4 * by * S + 4 * bx, coef);
        }
        return true;
    }

    bool Chroma(int32_t mode, int32_t cbpChroma)
    {
        const bool l = n_.left != nullptr;
        const bool t = n_.above != nullptr;
        int32_t kernel = mode;
        if (mode == 0) {
            kernel = DcVariant(l, t, 0, 4, 5, 6);
        } else if ((mode == 1 && !l) || (mode == 2 && !t) || (mode == 3 && !(l && t && n_.aboveLeft != nullptr))) {
            Flag();
            kernel = 6;
        }
        for (int c = 0; c < 2; ++c) {
            k::kPredictChromaC[kernel](scratch_.C(c));
        }
        if (cbpChroma == 0) {
            return true;
        }
        const int32_t offsets[2] = {dec_->activePps->chroma_qp_index_offset,
                                    dec_->activePps->second_chroma_qp_index_offset};
        int32_t dc[2][4];
        for (int c = 0; c < 2; ++c) {
            int32_t levels[4];
            if (ReadResidualBlockCavlc(bs_, -1, 4, levels) < 0) {
                return false;
            }
            const int32_t *scale = dec_->dequant[1 + c] + ChromaQp(*qp_, offsets[c]) * 16;
            const int32_t f[4] = {levels[0] + levels[1] + levels[2] + levels[3],
                                  levels[0] - levels[1] + levels[2] - levels[3],
                                  levels[0] + levels[1] - levels[2] - levels[3],
                                  levels[0] - levels[1] - levels[2] + levels[3]};
            for (int i = 0; i < 4; ++i) {
                dc[c][i] = static_cast<int32_t>((int64_t{f[i]} * scale[0]) >> 7);
            }
        }
        for (int c = 0; c < 2; ++c) {
            const int32_t *scale = dec_->dequant[1 + c] + ChromaQp(*qp_, offsets[c]) * 16;
            for (int blk = 0; blk < 4; ++blk) {
                const int bx = blk % 2;
                const int by = blk / 2;
                int16_t coef[16] = {};
                if (cbpChroma == 2) {
                    int32_t levels[16];
                    const int32_t total = ReadResidualBlockCavlc(bs_, CoeffContext(mb_, n_, c, bx, by), 15, levels);
                    if (total < 0) {
                        return false;
                    }
                    mb_->totalCoeffC[c][blk] = static_cast<uint8_t>(total);
                    Residual4x4(levels, 1, coef, scale);
                }
                coef[0] = Clip16(dc[c][blk]);
                k::VL264E_AddIDct4x4K4(scratch_.C(c) + 4 * by * S + 4 * bx, coef);
            }
        }
        return true;
    }

    DecObj *dec_;
    DecBitstream *bs_;
    int32_t *qp_;
    MbInfo *mb_;
    Neighbours n_;
    int32_t lumaStride_ = 0;
    int32_t chromaStride_ = 0;
    uint8_t *picY_ = nullptr;
    uint8_t *picC_[2] = {};
    Scratch scratch_{};
};

}  // namespace

bool DecodeIntraMacroblock(DecObj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp)
{
    MbDecoder mb(dec, mbAddr, qp);
    return mb.Run(mbType);
}

}  // namespace dodada::h264dec
