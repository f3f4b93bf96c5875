#include "h264/decoder/dec_macroblock.h"

#include <cstring>

#include "h264/decoder/dec_cabac_syntax.h"
#include "h264/decoder/dec_cavlc.h"
#include "h264/decoder/dec_deblock.h"
#include "h264/decoder/dec_mc.h"
#include "h264/decoder/dec_mv_pred.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/common/cavlc_tables.h"
#include "h264/common/predict.h"

namespace dodada::h264dec {

namespace {

namespace k = dodada::h264;

constexpr int S = 32;  // row distance of the reconstruction scratch (the kernels' layout)

// Raster position (x, y in 4x4 units) of luma4x4BlkIdx.
constexpr uint8_t kBlkX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr uint8_t kBlkY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

struct Neighbours {
    const mb_info *left;   // null when unavailable
    const mb_info *above;
    const mb_info *aboveLeft;
    const mb_info *aboveRight;
};

const mb_info *Available(const dec_obj *dec, int32_t addr, bool inPicture)
{
    if (!inPicture || addr < 0) {
        return nullptr;
    }
    const mb_info *mb = &dec->mbInfo[addr];
    return mb->sliceNum == dec->sliceNum ? mb : nullptr;
}

// The inverse of the encoder's coded_block_pattern mappings (Table 9-4):
// column 0 intra NxN, column 1 inter.
uint8_t CbpFromCode(uint32_t code, bool intra)
{
    struct Table {
        uint8_t cbp[2][48];
        Table()
        {
            for (int c = 0; c < 48; ++c) {
                cbp[0][k::INTRA4x4_CBP_TO_GOLOMB_TABLE[c]] = static_cast<uint8_t>(c);
                cbp[1][k::INTER_CBP_TO_GOLOMB_TABLE[c]] = static_cast<uint8_t>(c);
            }
        }
    };
    static const Table table;
    return table.cbp[intra ? 0 : 1][code];
}

// Partition geometry of P mb_type 0..4 and sub_mb_type 0..3 (Tables 7-13
// and 7-17): width and height in 4x4 blocks, and the count.
constexpr int32_t kPartW[5] = {4, 4, 2, 2, 2};
constexpr int32_t kPartH[5] = {4, 2, 4, 2, 2};
constexpr int32_t MBTYPE_PART_NUM_MAP[5] = {1, 2, 2, 4, 4};
constexpr int32_t kSubW[4] = {2, 2, 1, 1};
constexpr int32_t kSubH[4] = {2, 1, 2, 1};
constexpr int32_t SUBTYPE_PART_NUM_MAP[4] = {1, 2, 2, 4};

// Top-left 4x4 block of partition i of P mb_type 0..2.
void PartOrigin(uint32_t mbType, int32_t i, int32_t *bx, int32_t *by)
{
    *bx = mbType == 2 ? 2 * i : 0;
    *by = mbType == 1 ? 2 * i : 0;
}

// Top-left 4x4 block of sub-partition j of quadrant q with sub_mb_type t.
void SubPartOrigin(int32_t q, int32_t t, int32_t j, int32_t *bx, int32_t *by)
{
    *bx = 2 * (q % 2) + (kSubW[t] == 1 ? j % 2 : 0);
    *by = 2 * (q / 2) + (kSubH[t] == 1 ? (kSubW[t] == 1 ? j / 2 : j) : 0);
}

// nC of a luma (comp -1) or chroma 4x4 block at raster (bx, by).
int32_t CoeffContext(const mb_info *cur, const Neighbours &n, int comp, int bx, int by)
{
    const int size = comp < 0 ? 4 : 2;
    auto count = [comp](const mb_info *mb, int x, int y) -> int32_t {
        return comp < 0 ? mb->total_coeff[y * 4 + x] : mb->totalCoeffC[comp][y * 2 + x];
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

class MbDecoder {
public:
    MbDecoder(dec_obj *dec, int32_t addr, int32_t *qp)
        : dec_(dec),
          bs_(dec->bitstream),
          qp_(qp),
          mb_(&dec->mbInfo[addr]),
          mbX_(MbColumnOf(dec, addr)),
          mbY_(MbRowOf(dec, addr))
    {
        // Field by field from scalars: copying a just-stored Neighbours as a
        // whole reloads it in wider words than it was stored in, which
        // stalls on store forwarding.
        const int32_t w = dec->widthMbs;
        const bool top = addr >= w;
        const mb_info *left = Available(dec, addr - 1, mbX_ > 0);
        const mb_info *above = Available(dec, addr - w, top);
        const mb_info *aboveLeft = Available(dec, addr - w - 1, top && mbX_ > 0);
        const mb_info *aboveRight = Available(dec, addr - w + 1, top && mbX_ < w - 1);
        n_.left = left;
        n_.above = above;
        n_.aboveLeft = aboveLeft;
        n_.aboveRight = aboveRight;
        const int32_t x = mbX_;
        const int32_t y = mbY_;
        DpbPic *pic = dec->common->curPic;
        lumaStride_ = pic->stride;
        chromaStride_ = dec->chromaStride;
        picY_ = pic->planes[0] + 16 * y * lumaStride_ + 16 * x;
        picC_[0] = pic->planes[1] + 8 * y * chromaStride_ + 8 * x;
        picC_[1] = pic->planes[2] + 8 * y * chromaStride_ + 8 * x;
    }

    bool Run(uint32_t mbType)
    {
        FindIntraNeighbours();
        ResetRecord();
        std::memset(mb_->ref_idx, kRefIntra, sizeof(mb_->ref_idx));
        if (mbType == 25) {
            return cabac_ != nullptr ? PcmCabac() : decode_intra_pcm();
        }
        if (mbType > 25) {
            return false;
        }
        std::memset(&scratch_, 128, sizeof(scratch_));
        LoadEdges(scratch_.Y(), picY_, lumaStride_, 16, 8, ni_);
        LoadEdges(scratch_.C(0), picC_[0], chromaStride_, 8, 0, ni_);
        LoadEdges(scratch_.C(1), picC_[1], chromaStride_, 8, 0, ni_);
        bool transform8x8 = false;
        int32_t cbp = 0;
        int32_t i16Mode = 0;
        if (mbType == 0) {
            if (dec_->activePps->transform_8x8_mode_flag != 0) {
                transform8x8 = cabac_ != nullptr ? CabacDecodeDecision(cabac_, CabacTransform8x8Ctx(n_.left, n_.above)) != 0
                                                 : bs_u(bs_, 1) != 0;
            }
            mb_->mbType = transform8x8 ? kMbI8x8 : kMbI4x4;
            mb_->transform_size_8x8_flag = transform8x8 ? 1 : 0;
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
        const uint32_t chromaMode =
            cabac_ != nullptr
                ? static_cast<uint32_t>(
                      cabac_decode_intra_chroma_pred_mode(cabac_, CabacChromaPredModeInc(n_.left, n_.above)))
                : ue_v(bs_);
        if (chromaMode > 3) {
            return false;
        }
        mb_->intra_chroma_pred_mode = static_cast<uint8_t>(chromaMode);
        if (mbType == 0 && !ReadCbp(true, &cbp)) {
            return false;
        }
        mb_->cbp = static_cast<uint8_t>(cbp);
        if (cbp > 0 || mbType != 0) {
            if (!ReadQpDelta("cabac_decode_i_slice_mb : dqp exceeds range [-26,25]!\n")) {
                return false;
            }
        } else {
            dec_->cabacLastDqp = 0;
        }
        mb_->qp = *qp_;
        bool ok = true;
        if (mbType == 0) {
            ok = transform8x8 ? Luma8x8(cbp) : Luma4x4(cbp);
            dec_->mb_out_info[transform8x8 ? 1 : 0] += transform8x8 ? 4 : 16;
        } else {
            ok = Luma16x16(i16Mode, cbp);
            dec_->mb_out_info[2] += 1;
        }
        ok = ok && Chroma(static_cast<int32_t>(chromaMode), cbp >> 4);
        StoreAll();
        return ok;
    }

    // A P_Skip macroblock: the predicted vector, reference 0, no residual.
    bool RunSkip()
    {
        ResetRecord();
        mb_->mbType = kMbPSkip;
        mb_->qp = *qp_;
        std::memset(mb_->ref_idx, 0, sizeof(mb_->ref_idx));
        LoadSkipNeighbours();
        const Mv mv = PredictSkipMv(cache_, n_.left != nullptr, n_.above != nullptr);
        // Every block takes the one vector (the cache is not read again).
        for (int32_t i = 0; i < 16; ++i) {
            mb_->mv[i][0] = mv.x;
            mb_->mv[i][1] = mv.y;
        }
        dec_->mb_out_info[7] += 1;
        // With no residual the prediction goes straight to the picture,
        // unless (damaged lists) the reference is the picture itself.
        const int32_t ref = dec_->refList0Len > 0 ? 0 : -1;
        if (ref == 0 && dec_->refList0[0] != nullptr && dec_->refList0[0] != dec_->common->curPic) {
            return PredictPartition(0, 0, 4, 4, true);
        }
        if (!PredictPartition(0, 0, 4, 4)) {
            return false;
        }
        StoreAll();
        return true;
    }

    // One macroblock of a CABAC slice: mb_skip_flag (P slices) and mb_type,
    // then the macroblock.
    bool RunCabac(CabacEngine *e)
    {
        cabac_ = e;
        if (dec_->sliceType == 0) {
            if (CabacDecodeDecision(e, CabacSkipFlagCtx(n_.left, n_.above)) != 0) {
                dec_->cabacLastDqp = 0;
                return RunSkip();
            }
            const int32_t pType = CabacDecodePMbType(e);
            if (pType < 4) {
                return RunInter(static_cast<uint32_t>(pType));
            }
            return Run(static_cast<uint32_t>(decode_cabac_intra_mb_type(e, 17, 0)));
        }
        return Run(static_cast<uint32_t>(decode_cabac_intra_mb_type(e, 3, CabacIntraMbTypeInc(n_.left, n_.above))));
    }

    // A coded P macroblock of mb_type 0..4.
    bool RunInter(uint32_t mbType)
    {
        ResetRecord();
        mb_->mbType = kMbP16x16 + static_cast<int32_t>(mbType);
        mb_->qp = *qp_;
        LoadMvCache();
        int32_t subTypes[4] = {0, 0, 0, 0};
        if (cabac_ != nullptr) {
            if (!ReadMotionCabac(mbType, subTypes)) {
                DecLog(dec_, "cabac_decode_mb : cabac_get_p8x8_ref_mvd failed!\n");
                return false;
            }
        } else if (!ReadMotion(mbType, subTypes)) {
            return false;
        }
        constexpr uint32_t kCounts[5] = {1, 2, 2, 4, 4};
        dec_->mb_out_info[3 + (mbType < 3 ? mbType : 3)] += kCounts[mbType];
        int32_t cbp = 0;
        if (!ReadCbp(false, &cbp)) {
            return false;
        }
        mb_->cbp = static_cast<uint8_t>(cbp);
        // The 8x8 transform is signalled only when no quadrant is split
        // below 8x8 and there is luma residual.
        if ((cbp & 15) != 0 && dec_->activePps->transform_8x8_mode_flag != 0 && mb_->sub_part_flag == 0) {
            mb_->transform_size_8x8_flag =
                static_cast<uint8_t>(cabac_ != nullptr
                                         ? CabacDecodeDecision(cabac_, CabacTransform8x8Ctx(n_.left, n_.above))
                                         : static_cast<int32_t>(bs_u(bs_, 1)));
        }
        if (cbp != 0) {
            if (!ReadQpDelta("cabac_decode_mb : dqp exceeds range [-26,25]!\n")) {
                return false;
            }
        } else {
            dec_->cabacLastDqp = 0;
        }
        mb_->qp = *qp_;
        // Prediction first, into the scratch; the residual is added there.
        int32_t bx = 0;
        int32_t by = 0;
        if (mbType < 3) {
            for (int32_t i = 0; i < MBTYPE_PART_NUM_MAP[mbType]; ++i) {
                PartOrigin(mbType, i, &bx, &by);
                if (!PredictPartition(bx, by, kPartW[mbType], kPartH[mbType])) {
                    return false;
                }
            }
        } else {
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t t = subTypes[q];
                for (int32_t j = 0; j < SUBTYPE_PART_NUM_MAP[t]; ++j) {
                    SubPartOrigin(q, t, j, &bx, &by);
                    if (!PredictPartition(bx, by, kSubW[t], kSubH[t])) {
                        return false;
                    }
                }
            }
        }
        bool ok = true;
        if (mb_->transform_size_8x8_flag != 0) {
            const int32_t *scale = dec_->dequant[7] + *qp_ * 64;
            for (int blk = 0; blk < 4 && ok; ++blk) {
                if ((cbp >> blk & 1) != 0) {
                    ok = Residual8x8(2 * (blk % 2), 2 * (blk / 2), scale);
                }
            }
        } else {
            const int32_t *scale = dec_->dequant[3] + *qp_ * 16;
            for (int blk = 0; blk < 16 && ok; ++blk) {
                if ((cbp >> (blk / 4) & 1) != 0) {
                    ok = Residual4x4(kBlkX[blk], kBlkY[blk], 0, scale);
                }
            }
        }
        ok = ok && ChromaResidual(cbp >> 4, 4);
        if (ok) {
            StoreAll();
        }
        return ok;
    }

private:
    // The neighbours for intra prediction (samples and predicted modes), an
    // intra macroblock's only: with constrained intra prediction inter
    // macroblocks are not among them.
    void FindIntraNeighbours()
    {
        const bool constrained = dec_->sliceType != 2 && dec_->activePps->constrained_intra_pred_flag != 0;
        const auto intra = [constrained](const mb_info *mb) -> const mb_info * {
            return !constrained || (mb != nullptr && mb->mbType < kMbInter) ? mb : nullptr;
        };
        ni_.left = intra(n_.left);
        ni_.above = intra(n_.above);
        ni_.aboveLeft = intra(n_.aboveLeft);
        ni_.aboveRight = intra(n_.aboveRight);
    }

    void ResetRecord()
    {
        mb_->sliceNum = dec_->sliceNum;
        mb_->cbp = 0;
        mb_->filter_idc = static_cast<int8_t>(dec_->disable_deblocking_filter_idc);
        mb_->filter_offset_a = static_cast<int8_t>(2 * dec_->slice_alpha_c0_offset_div2);
        mb_->filter_offset_b = static_cast<int8_t>(2 * dec_->slice_beta_offset_div2);
        mb_->transform_size_8x8_flag = 0;
        mb_->sub_part_flag = 0;
        std::memset(mb_->total_coeff, 0, sizeof(mb_->total_coeff));
        std::memset(mb_->totalCoeffC, 0, sizeof(mb_->totalCoeffC));
        std::memset(mb_->intra_pred_mode, 2, sizeof(mb_->intra_pred_mode));
        std::memset(mb_->mv, 0, sizeof(mb_->mv));
        std::memset(mb_->mvd, 0, sizeof(mb_->mvd));
        mb_->intra_chroma_pred_mode = 0;
        mb_->dcCoded = 0;
    }

    // mb_qp_delta: QP_Y wraps within 0..51. rangeMessage is logged when a
    // CABAC value lies outside -26..25.
    // coded_block_pattern of an intra NxN or inter macroblock, in either
    // entropy mode; false for a CAVLC code outside the table.
    bool ReadCbp(bool intra, int32_t *cbp)
    {
        if (cabac_ != nullptr) {
            *cbp = CabacCbp();
            return true;
        }
        const uint32_t code = ue_v(bs_);
        if (code > 47) {
            return false;
        }
        *cbp = CbpFromCode(code, intra);
        return true;
    }

    bool ReadQpDelta(const char *rangeMessage)
    {
        int32_t delta = 0;
        if (cabac_ != nullptr) {
            delta = decode_cabac_mb_dqp(cabac_, dec_->cabacLastDqp != 0);
            if (delta < -26 || delta > 25) {
                DecLog(dec_, rangeMessage);
                return false;
            }
            dec_->cabacLastDqp = delta;
        } else {
            delta = se_v(bs_);
            if (delta < -26 || delta > 25) {
                return false;
            }
        }
        *qp_ = (*qp_ + delta + 52) % 52;
        return true;
    }

    void StoreAll()
    {
        StoreBlock(picY_, lumaStride_, scratch_.Y(), 16);
        StoreBlock(picC_[0], chromaStride_, scratch_.C(0), 8);
        StoreBlock(picC_[1], chromaStride_, scratch_.C(1), 8);
    }

    // The neighbours' reference indices and vectors around the macroblock;
    // its own blocks and the column right of it start unavailable.
    void LoadMvCache()
    {
        // A copy of a constant rather than a clear, which compiles to a
        // string store with a high start-up cost at this size.
        static const MvCache kEmpty = [] {
            MvCache c{};
            std::memset(c.ref_cache, kRefUnavailable, sizeof(c.ref_cache));
            return c;
        }();
        cache_ = kEmpty;
        auto put = [this](int32_t pos, const mb_info *mb, int32_t quadrant, int32_t block) {
            if (mb != nullptr) {
                cache_.ref_cache[pos] = mb->ref_idx[quadrant];
                cache_.mv_cache[pos][0] = mb->mv[block][0];
                cache_.mv_cache[pos][1] = mb->mv[block][1];
            }
        };
        put(0, n_.aboveLeft, 3, 15);
        put(kMvGridStride - 3, n_.aboveRight, 2, 12);
        for (int32_t i = 0; i < 4; ++i) {
            put(i + 1, n_.above, 2 + i / 2, 12 + i);
            put((i + 1) * kMvGridStride, n_.left, 1 + 2 * (i / 2), 4 * i + 3);
        }
    }

    // Only the neighbours a P_Skip vector is predicted from: A, B, C and D
    // of its one 16x16 partition, as LoadMvCache puts them; the skip
    // reads no other entry of the cache.
    void LoadSkipNeighbours()
    {
        auto put = [this](int32_t pos, const mb_info *mb, int32_t quadrant, int32_t block) {
            cache_.ref_cache[pos] = mb != nullptr ? mb->ref_idx[quadrant] : kRefUnavailable;
            cache_.mv_cache[pos][0] = mb != nullptr ? mb->mv[block][0] : int16_t{0};
            cache_.mv_cache[pos][1] = mb != nullptr ? mb->mv[block][1] : int16_t{0};
        };
        put(0, n_.aboveLeft, 3, 15);
        put(1, n_.above, 2, 12);
        put(kMvGridStride - 3, n_.aboveRight, 2, 12);
        put(kMvGridStride, n_.left, 1, 3);
    }

    void SaveMvs()
    {
        for (int32_t i = 0; i < 16; ++i) {
            const int32_t p = MvGridPos(i % 4, i / 4);
            mb_->mv[i][0] = cache_.mv_cache[p][0];
            mb_->mv[i][1] = cache_.mv_cache[p][1];
        }
    }

    bool ReadRef(int32_t *ref)
    {
        const int32_t maxIdx = dec_->sh.num_ref_idx_l0_active_minus1;
        *ref = maxIdx > 0 ? static_cast<int32_t>(te_v(bs_, static_cast<uint32_t>(maxIdx))) : 0;
        return *ref >= 0 && *ref < dec_->refList0Len && *ref <= maxIdx && dec_->refList0[*ref] != nullptr;
    }

    // One partition's mvd added to its predictor; the result fills its blocks.
    void ReadMvd(int32_t ref, int32_t bx, int32_t by, int32_t w, int32_t h, MvShape shape)
    {
        const int32_t dx = se_v(bs_);
        const int32_t dy = se_v(bs_);
        ApplyMvd(ref, bx, by, w, h, shape, dx, dy);
    }

    void ApplyMvd(int32_t ref, int32_t bx, int32_t by, int32_t w, int32_t h, MvShape shape, int32_t dx, int32_t dy)
    {
        const Mv mvp = get_mvp(cache_, ref, bx, by, w, shape);
        // Wrapped to 16 bits; added unsigned, since a damaged mvd may be
        // near the 32-bit limits.
        const auto wrap = [](int32_t p, int32_t d) {
            return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(p) + static_cast<uint32_t>(d)));
        };
        const Mv mv{wrap(mvp.x, dx), wrap(mvp.y, dy)};
        FillMvCache(&cache_, bx, by, w, h, static_cast<int8_t>(ref), mv);
    }

    // ref_idx_l0 and mvd_l0 of every partition (mb_pred and sub_mb_pred).
    bool ReadMotion(uint32_t mbType, int32_t *subTypes)
    {
        int32_t refs[4] = {0, 0, 0, 0};
        if (mbType < 3) {
            for (int32_t i = 0; i < MBTYPE_PART_NUM_MAP[mbType]; ++i) {
                if (!ReadRef(&refs[i])) {
                    return false;
                }
            }
            const MvShape shapes[3] = {MvShape::kNone, MvShape::k16x8, MvShape::k8x16};
            for (int32_t i = 0; i < MBTYPE_PART_NUM_MAP[mbType]; ++i) {
                int32_t bx = 0;
                int32_t by = 0;
                PartOrigin(mbType, i, &bx, &by);
                ReadMvd(refs[i], bx, by, kPartW[mbType], kPartH[mbType], shapes[mbType]);
            }
            for (int32_t q = 0; q < 4; ++q) {
                mb_->ref_idx[q] = static_cast<int8_t>(mbType == 0 ? refs[0] : refs[mbType == 1 ? q / 2 : q % 2]);
            }
        } else {
            for (int32_t q = 0; q < 4; ++q) {
                const uint32_t t = ue_v(bs_);
                if (t > 3) {
                    return false;
                }
                subTypes[q] = static_cast<int32_t>(t);
                if (t != 0) {
                    mb_->sub_part_flag = 1;
                }
            }
            for (int32_t q = 0; q < 4; ++q) {
                if (mbType == 3 && !ReadRef(&refs[q])) {
                    return false;
                }
                if (mbType == 4 && (dec_->refList0Len < 1 || dec_->refList0[0] == nullptr)) {
                    return false;
                }
                mb_->ref_idx[q] = static_cast<int8_t>(refs[q]);
            }
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t t = subTypes[q];
                for (int32_t j = 0; j < SUBTYPE_PART_NUM_MAP[t]; ++j) {
                    int32_t bx = 0;
                    int32_t by = 0;
                    SubPartOrigin(q, t, j, &bx, &by);
                    ReadMvd(refs[q], bx, by, kSubW[t], kSubH[t], MvShape::kNone);
                }
            }
        }
        SaveMvs();
        return true;
    }

    // Motion-compensated prediction of the w x h (4x4 blocks) partition at
    // (bx, by) into the scratch, from its quadrant's reference picture.
    bool PredictPartition(int32_t bx, int32_t by, int32_t w, int32_t h, bool toPicture = false)
    {
        const int32_t ref = mb_->ref_idx[(by / 2) * 2 + bx / 2];
        if (ref < 0 || ref >= dec_->refList0Len || dec_->refList0[ref] == nullptr) {
            return false;
        }
        const DpbPic *refPic = dec_->refList0[ref];
        const int32_t px = 16 * mbX_ + 4 * bx;
        const int32_t py = 16 * mbY_ + 4 * by;
        const int32_t mvx = ClampMvComponent(mb_->mv[by * 4 + bx][0], px, dec_->width);
        const int32_t mvy = ClampMvComponent(mb_->mv[by * 4 + bx][1], py, dec_->height);
        const int32_t ls = lumaStride_;
        const uint8_t *srcY = refPic->planes[0] + (py + (mvy >> 2)) * ls + px + (mvx >> 2);
        if (bx == 0 && by == 0) {
            // The reference area of the next macroblocks with this vector:
            // four luma rows (a different four for each of four
            // macroblocks) and a chroma row of each plane, 64 samples on.
            // Addresses as integers: they may lie past the picture, which a
            // prefetch allows.
            const uintptr_t ahead = reinterpret_cast<uintptr_t>(srcY) + static_cast<uintptr_t>(4 * (mbX_ & 3) * ls + 64);
            for (int32_t i = 0; i < 4; ++i) {
                __builtin_prefetch(reinterpret_cast<const void *>(ahead + static_cast<uintptr_t>(i * ls)));
            }
            const intptr_t chromaAhead =
                (py / 2 + (mvy >> 3) + (mbX_ & 7)) * chromaStride_ + px / 2 + (mvx >> 3) + 64;
            for (int c = 1; c <= 2; ++c) {
                __builtin_prefetch(
                    reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(refPic->planes[c]) + chromaAhead));
            }
        }
        const int32_t dls = toPicture ? ls : S;
        uint8_t *dstY = (toPicture ? picY_ : scratch_.Y()) + 4 * by * dls + 4 * bx;
        const int32_t size = w == 4 && h == 4 ? 16 : (w >= 2 && h >= 2 ? 8 : 4);
        const LumaMcFxn luma = dec_->kernels.lumaMc[16 * (size == 16 ? 0 : (size == 8 ? 1 : 2)) + (mvx & 3) + 4 * (mvy & 3)];
        for (int32_t y = 0; y < 4 * h; y += size) {
            for (int32_t x = 0; x < 4 * w; x += size) {
                luma(dstY + y * dls + x, dls, srcY + y * ls + x, ls);
            }
        }
        const int32_t cs = chromaStride_;
        const int32_t dcs = toPicture ? cs : S;
        const ChromaMcFxn chroma = dec_->kernels.chromaMc[w == 4 ? 0 : (w == 2 ? 1 : 2)];
        for (int c = 0; c < 2; ++c) {
            const uint8_t *src = refPic->planes[1 + c] + (py / 2 + (mvy >> 3)) * cs + px / 2 + (mvx >> 3);
            uint8_t *dstC = (toPicture ? picC_[c] : scratch_.C(c)) + 2 * by * dcs + 2 * bx;
            chroma(dstC, dcs, src, cs, 2 * h, mvx & 7, mvy & 7);
        }
        return true;
    }

    // One residual block of category cat (at most 16 coefficients) in
    // compact form: the result n is the coefficient count (-1 on a syntax
    // error), positions[0..n) their scanning positions and levels[0..n)
    // their levels; comp -1 luma, 0 Cb, 1 Cr; (bx, by) the 4x4 block in its
    // component.
    int32_t ReadBlock(int32_t cat, int comp, int bx, int by, int32_t maxCoeff, int32_t *levels, uint8_t *positions)
    {
        if (cabac_ == nullptr) {
            const int32_t nC = cat == kCatChromaDc ? -1 : CoeffContext(mb_, n_, comp, bx, by);
            return residual_block_cavlc(bs_, nC, maxCoeff, levels, positions);
        }
        return CabacDecodeCodedBlock(cabac_, cat, CodedFlagInc(cat, comp, bx, by), levels, positions);
    }

    // ctxIdxInc of coded_block_flag: a missing neighbour counts as coded for
    // an intra macroblock and as not coded for an inter one; an I_PCM
    // neighbour counts as coded (its counts are 16).
    int32_t CodedFlagInc(int32_t cat, int comp, int bx, int by) const
    {
        const int32_t missing = mb_->mbType < kMbInter ? 1 : 0;
        auto dcFlag = [&](const mb_info *mb) -> int32_t {
            if (mb == nullptr) {
                return missing;
            }
            if (mb->mbType == kMbIPcm) {
                return 1;
            }
            return (mb->dcCoded >> (comp < 0 ? 0 : 1 + comp)) & 1;
        };
        if (cat == kCatLumaDc || cat == kCatChromaDc) {
            return dcFlag(n_.left) + 2 * dcFlag(n_.above);
        }
        const int size = comp < 0 ? 4 : 2;
        auto count = [comp](const mb_info *mb, int x, int y) -> int32_t {
            return comp < 0 ? mb->total_coeff[y * 4 + x] : mb->totalCoeffC[comp][y * 2 + x];
        };
        int32_t a = missing;
        int32_t b = missing;
        if (bx > 0) {
            a = count(mb_, bx - 1, by) != 0 ? 1 : 0;
        } else if (n_.left != nullptr) {
            a = count(n_.left, size - 1, by) != 0 ? 1 : 0;
        }
        if (by > 0) {
            b = count(mb_, bx, by - 1) != 0 ? 1 : 0;
        } else if (n_.above != nullptr) {
            b = count(n_.above, bx, size - 1) != 0 ? 1 : 0;
        }
        return a + 2 * b;
    }

    // coded_block_pattern: four luma bins by 8x8 block, then the chroma
    // part (truncated unary, 0..2).
    int32_t CabacCbp()
    {
        // Luma bit of 8x8 block (x, y) of a neighbour: a missing or I_PCM
        // macroblock counts as set, P_Skip as clear (cbp 0).
        auto lumaBit = [](const mb_info *mb, int q) -> int32_t {
            if (mb == nullptr || mb->mbType == kMbIPcm) {
                return 1;
            }
            return (mb->cbp >> q) & 1;
        };
        int32_t cbp = 0;
        for (int q = 0; q < 4; ++q) {
            const int x = q % 2;
            const int y = q / 2;
            const int32_t a = x > 0 ? (cbp >> (q - 1)) & 1 : lumaBit(n_.left, q + 1);
            const int32_t b = y > 0 ? (cbp >> (q - 2)) & 1 : lumaBit(n_.above, q + 2);
            const int32_t inc = (a == 0 ? 1 : 0) + 2 * (b == 0 ? 1 : 0);
            cbp |= CabacDecodeDecision(cabac_, 73 + inc) << q;
        }
        auto chroma = [](const mb_info *mb) -> int32_t {
            if (mb == nullptr) {
                return 0;
            }
            return mb->mbType == kMbIPcm ? 2 : (mb->cbp >> 4) & 3;
        };
        const int32_t ca = chroma(n_.left);
        const int32_t cb = chroma(n_.above);
        if (CabacDecodeDecision(cabac_, 77 + (ca != 0 ? 1 : 0) + 2 * (cb != 0 ? 1 : 0)) != 0) {
            const int32_t two = CabacDecodeDecision(cabac_, 81 + (ca == 2 ? 1 : 0) + 2 * (cb == 2 ? 1 : 0));
            cbp |= (1 + two) << 4;
        }
        return cbp;
    }

    // Reference index of the quadrant holding 4x4 block (x, y), which may lie
    // in the left (x -1) or upper (y -1) macroblock; -1 when none.
    int32_t RefAt(const int32_t *quadRefs, int x, int y) const
    {
        if (x < 0) {
            return n_.left != nullptr ? n_.left->ref_idx[(y / 2) * 2 + 1] : -1;
        }
        if (y < 0) {
            return n_.above != nullptr ? n_.above->ref_idx[2 + x / 2] : -1;
        }
        return quadRefs[(y / 2) * 2 + x / 2];
    }

    // Absolute mvd component of 4x4 block (x, y) (neighbours included).
    int32_t AbsMvdAt(const int16_t (*mvd)[2], int x, int y, int comp) const
    {
        int32_t v = 0;
        if (x < 0) {
            v = n_.left != nullptr ? n_.left->mvd[y * 4 + 3][comp] : 0;
        } else if (y < 0) {
            v = n_.above != nullptr ? n_.above->mvd[12 + x][comp] : 0;
        } else {
            v = mvd[y * 4 + x][comp];
        }
        return v < 0 ? -v : v;
    }

    bool CabacRef(const int32_t *quadRefs, int bx, int by, int32_t *ref)
    {
        const int32_t maxIdx = dec_->sh.num_ref_idx_l0_active_minus1;
        if (maxIdx <= 0) {
            *ref = 0;
            return true;
        }
        const int32_t inc = (RefAt(quadRefs, bx - 1, by) > 0 ? 1 : 0) + 2 * (RefAt(quadRefs, bx, by - 1) > 0 ? 1 : 0);
        *ref = cabac_decode_ref_idx(cabac_, inc);
        return *ref <= maxIdx && *ref < dec_->refList0Len && dec_->refList0[*ref] != nullptr;
    }

    void CabacMvd(int32_t ref, int bx, int by, int w, int h, MvShape shape, int16_t (*mvd)[2])
    {
        const int32_t sumX = AbsMvdAt(mvd, bx - 1, by, 0) + AbsMvdAt(mvd, bx, by - 1, 0);
        const int32_t sumY = AbsMvdAt(mvd, bx - 1, by, 1) + AbsMvdAt(mvd, bx, by - 1, 1);
        const int32_t dx = cabac_decode_mvd(cabac_, 40, sumX);
        const int32_t dy = cabac_decode_mvd(cabac_, 47, sumY);
        for (int y = by; y < by + h; ++y) {
            for (int x = bx; x < bx + w; ++x) {
                mvd[y * 4 + x][0] = static_cast<int16_t>(dx);
                mvd[y * 4 + x][1] = static_cast<int16_t>(dy);
            }
        }
        ApplyMvd(ref, bx, by, w, h, shape, dx, dy);
    }

    // sub_mb_type, ref_idx_l0 and mvd_l0 of every partition with CABAC.
    bool ReadMotionCabac(uint32_t mbType, int32_t *subTypes)
    {
        int32_t refs[4] = {-1, -1, -1, -1};
        int16_t mvd[16][2] = {};
        if (mbType < 3) {
            static const char *const kFirst[3] = {"cabac_get_p16x16_ref_mvd : ref_idx error!\n",
                                                  "cabac_get_p16x8_ref_mvd : first part ref_idx error!\n",
                                                  "cabac_get_p8x16_ref_mvd : first part ref_idx error!\n"};
            static const char *const kSecond[3] = {"", "cabac_get_p16x8_ref_mvd : second part ref_idx error!\n",
                                                   "cabac_get_p8x16_ref_mvd : second part ref_idx error!\n"};
            for (int32_t i = 0; i < MBTYPE_PART_NUM_MAP[mbType]; ++i) {
                int32_t bx = 0;
                int32_t by = 0;
                PartOrigin(mbType, i, &bx, &by);
                int32_t ref = 0;
                if (!CabacRef(refs, bx, by, &ref)) {
                    DecLog(dec_, i == 0 ? kFirst[mbType] : kSecond[mbType]);
                    return false;
                }
                for (int32_t q = 0; q < 4; ++q) {
                    const bool covered = mbType == 0 || (mbType == 1 ? q / 2 == i : q % 2 == i);
                    if (covered) {
                        refs[q] = ref;
                    }
                }
            }
            const MvShape shapes[3] = {MvShape::kNone, MvShape::k16x8, MvShape::k8x16};
            for (int32_t i = 0; i < MBTYPE_PART_NUM_MAP[mbType]; ++i) {
                int32_t bx = 0;
                int32_t by = 0;
                PartOrigin(mbType, i, &bx, &by);
                CabacMvd(refs[(by / 2) * 2 + bx / 2], bx, by, kPartW[mbType], kPartH[mbType], shapes[mbType], mvd);
            }
        } else {
            for (int32_t q = 0; q < 4; ++q) {
                subTypes[q] = CabacDecodeSubMbType(cabac_);
                if (subTypes[q] != 0) {
                    mb_->sub_part_flag = 1;
                }
            }
            bool refsOk = true;
            for (int32_t q = 0; q < 4; ++q) {
                int32_t ref = 0;
                refsOk = CabacRef(refs, 2 * (q % 2), 2 * (q / 2), &ref) && refsOk;
                refs[q] = ref;
            }
            if (!refsOk) {
                DecLog(dec_, "cabac_get_p8x8_ref_mvd : ref_idx error!\n");
                return false;
            }
            // Blocks of quadrants not yet decoded are not available to the
            // vector prediction of earlier ones.
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t t = subTypes[q];
                for (int32_t j = 0; j < SUBTYPE_PART_NUM_MAP[t]; ++j) {
                    int32_t bx = 0;
                    int32_t by = 0;
                    SubPartOrigin(q, t, j, &bx, &by);
                    CabacMvd(refs[q], bx, by, kSubW[t], kSubH[t], MvShape::kNone, mvd);
                }
            }
        }
        for (int32_t q = 0; q < 4; ++q) {
            mb_->ref_idx[q] = static_cast<int8_t>(refs[q]);
        }
        std::memcpy(mb_->mvd, mvd, sizeof(mb_->mvd));
        SaveMvs();
        return true;
    }

    // I_PCM in a CABAC slice: the samples start at the byte boundary after
    // the bits the arithmetic decoder has consumed (the mb_type terminate
    // bin leaves it exactly after the encoder's flush); the engine restarts
    // on the byte after them.
    bool PcmCabac()
    {
        CabacEngine *e = cabac_;
        mb_->mbType = kMbIPcm;
        mb_->cbp = 63;
        mb_->qp = 0;
        std::memset(mb_->total_coeff, 16, sizeof(mb_->total_coeff));
        std::memset(mb_->totalCoeffC, 16, sizeof(mb_->totalCoeffC));
        dec_->cabacLastDqp = 0;
        const int64_t consumedBits = 8 * static_cast<int64_t>(e->next - e->start) - e->bitsHeld;
        const uint8_t *src = e->start + (consumedBits + 7) / 8;
        if (e->overrun != 0 || e->end - src < 384) {
            DecLog(dec_, "cabac_decode_i_slice_mb : pcm samples exceed the slice data!\n");
            return false;
        }
        for (int y = 0; y < 16; ++y) {
            std::memcpy(picY_ + y * lumaStride_, src + 16 * y, 16);
        }
        for (int c = 0; c < 2; ++c) {
            for (int y = 0; y < 8; ++y) {
                std::memcpy(picC_[c] + y * chromaStride_, src + 256 + 64 * c + 8 * y, 8);
            }
        }
        const uint8_t *end = e->end;
        CabacStartEngine(e, src + 384, end);
        return true;
    }

    bool decode_intra_pcm()
    {
        mb_->mbType = kMbIPcm;
        mb_->cbp = 63;
        // Filtering treats I_PCM samples as QP 0; the next macroblock still
        // predicts its QP from the one before (*qp_ stays).
        mb_->qp = 0;
        std::memset(mb_->total_coeff, 16, sizeof(mb_->total_coeff));
        std::memset(mb_->totalCoeffC, 16, sizeof(mb_->totalCoeffC));
        bs_byte_align(bs_);
        const int32_t bitsLeft = 8 * bs_->rbspEnd - bs_consumed(bs_);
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
        const mb_info *a = bx > 0 ? mb_ : ni_.left;
        const mb_info *b = by > 0 ? mb_ : ni_.above;
        if (a == nullptr || b == nullptr) {
            return 2;
        }
        const int32_t modeA = a->intra_pred_mode[by * 4 + (bx > 0 ? bx - 1 : 3)];
        const int32_t modeB = b->intra_pred_mode[(by > 0 ? by - 1 : 3) * 4 + bx];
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
            if (cabac_ != nullptr) {
                mode = cabac_decode_intra_pred_mode(cabac_, predicted);
            } else if (bs_u(bs_, 1) == 0) {
                const int32_t rem = static_cast<int32_t>(bs_u(bs_, 3));
                mode = rem < predicted ? rem : rem + 1;
            }
            mb_->intra_pred_mode[by * 4 + bx] = static_cast<int8_t>(mode);
            if (transform8x8) {
                mb_->intra_pred_mode[by * 4 + bx + 1] = static_cast<int8_t>(mode);
                mb_->intra_pred_mode[(by + 1) * 4 + bx] = static_cast<int8_t>(mode);
                mb_->intra_pred_mode[(by + 1) * 4 + bx + 1] = static_cast<int8_t>(mode);
            }
        }
        return true;
    }

    // Availability of the 4x4 (size 1) or 8x8 (size 2) block's neighbours.
    bool LeftOf(int bx) const { return bx > 0 || ni_.left != nullptr; }
    bool AboveOf(int by) const { return by > 0 || ni_.above != nullptr; }
    bool AboveLeftOf(int bx, int by) const
    {
        if (bx > 0 && by > 0) {
            return true;
        }
        if (bx > 0) {
            return ni_.above != nullptr;
        }
        if (by > 0) {
            return ni_.left != nullptr;
        }
        return ni_.aboveLeft != nullptr;
    }
    bool AboveRightOf(int bx, int by, int size) const
    {
        const int rx = bx + size;
        if (by == 0) {
            return rx < 4 ? ni_.above != nullptr : ni_.aboveRight != nullptr;
        }
        if (rx >= 4) {
            return false;
        }
        // Decoded already when its index precedes this block's in the scan.
        auto index = [](int x, int y) { return (y / 2) * 8 + (x / 2) * 4 + (y % 2) * 2 + (x % 2); };
        return index(rx, by - 1) < index(bx, by);
    }

    void Flag() { dec_->errorFlag = 1; }

    // The Intra_4x4 / Intra_8x8 mode, or -1 when it needs a missing
    // neighbour (the error flag is set).
    int32_t ChooseNxNMode(int32_t mode, bool l, bool t, bool tl)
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
            return 2;
        default:
            ok = l && t && tl;
            break;
        }
        if (!ok) {
            Flag();
            return -1;
        }
        return mode;
    }

    // Dequantises the count compact levels (at scan positions minus start)
    // into the zeroed block coef; the others stay 0.
    void PlaceLevels(const int32_t *levels, const uint8_t *positions, int32_t count, int start, int16_t *coef,
                     const int32_t *scale)
    {
        for (int32_t k = 0; k < count; ++k) {
            const int pos = AC_ZIGZAG_SCAN_4x4[positions[k] + start];
            coef[pos] = Clip16((int64_t{levels[k]} * scale[pos] + 32) >> 6);
        }
    }

    // One luma 4x4 residual block at (bx, by): its levels, dequantised with
    // scale, added to the prediction in the scratch. start 1 reads an AC
    // block of 15 coefficients whose DC is dc.
    bool Residual4x4(int bx, int by, int start, const int32_t *scale, int16_t dc = 0)
    {
        int32_t levels[16];
        uint8_t positions[16];
        const int32_t total =
            ReadBlock(start == 0 ? kCatLuma4x4 : kCatLumaAc, -1, bx, by, 16 - start, levels, positions);
        if (total < 0) {
            return false;
        }
        mb_->total_coeff[by * 4 + bx] = static_cast<uint8_t>(total);
        if (total == 0 && dc != 0) {
            dec_->kernels.idctDcAdd[0](scratch_.Y() + 4 * by * S + 4 * bx, dc);
        } else if (total > 0) {
            int16_t coef[16] = {};
            PlaceLevels(levels, positions, total, start, coef, scale);
            coef[0] = start == 0 ? coef[0] : dc;
            dec_->kernels.idct4x4Add(scratch_.Y() + 4 * by * S + 4 * bx, coef);
        }
        return true;
    }

    // One luma 8x8 residual block at (bx, by): four interleaved CAVLC blocks.
    bool Residual8x8(int bx, int by, const int32_t *scale)
    {
        int32_t levels[64];     // compact: the level of each scan position below
        uint8_t positions[64];  // scan positions of the non-zero levels
        int32_t count = 0;
        if (cabac_ != nullptr) {
            // One block of 64 (no coded_block_flag); its count goes to all
            // four 4x4 entries, as neighbours read them.
            count = cabac_residual_block(cabac_, kCatLuma8x8, levels, positions);
            const uint8_t total = static_cast<uint8_t>(count);
            for (int sub = 0; sub < 4; ++sub) {
                mb_->total_coeff[(by + sub / 2) * 4 + bx + sub % 2] = total;
            }
        }
        for (int sub = 0; sub < 4 && cabac_ == nullptr; ++sub) {
            const int sx = bx + sub % 2;
            const int sy = by + sub / 2;
            const int32_t total = residual_block_cavlc(bs_, CoeffContext(mb_, n_, -1, sx, sy), 16,
                                                                levels + count, positions + count);
            if (total < 0) {
                return false;
            }
            mb_->total_coeff[sy * 4 + sx] = static_cast<uint8_t>(total);
            for (int32_t k = count; k < count + total; ++k) {
                positions[k] = static_cast<uint8_t>(4 * positions[k] + sub);  // interleaved into the 8x8 scan
            }
            count += total;
        }
        int16_t coef[64] = {};
        for (int32_t k = 0; k < count; ++k) {
            const int pos = AC_ZIGZAG_SCAN_8x8[positions[k]];
            coef[pos] = Clip16((int64_t{levels[k]} * scale[pos] + 32) >> 6);
        }
        if (count == 1 && AC_ZIGZAG_SCAN_8x8[positions[0]] == 0) {  // the DC alone: a flat add
            dec_->kernels.idctDcAdd[1](scratch_.Y() + 4 * by * S + 4 * bx, coef[0]);
        } else if (count > 0) {  // an empty block adds nothing
            dec_->kernels.idct8x8Add(scratch_.Y() + 4 * by * S + 4 * bx, coef);
        }
        return true;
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
            const int32_t mode = ChooseNxNMode(mb_->intra_pred_mode[by * 4 + bx], l, t, AboveLeftOf(bx, by));
            const bool tr = t && AboveRightOf(bx, by, 1);
            uint8_t saved[4];
            std::memcpy(saved, dst - S + 4, 4);
            if (t && !tr) {
                std::memset(dst - S + 4, dst[-S + 3], 4);
            }
            // A mode without its neighbours falls back to the DC slot with
            // none available (128).
            const int32_t avail = mode < 0 ? 0 : ((l ? kAvailLeft : 0) | (t ? kAvailTop : 0) | (tr ? kAvailTopRight : 0));
            dec_->kernels.pred4x4[mode < 0 ? 2 : mode](dst, avail);
            std::memcpy(dst - S + 4, saved, 4);
            if ((cbp >> (blk / 4) & 1) != 0 && !Residual4x4(bx, by, 0, scale)) {
                return false;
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
            const int32_t mode = ChooseNxNMode(mb_->intra_pred_mode[by * 4 + bx], l, t, tl);
            const int32_t kernel = mode < 0 ? DcSlot8x8(false, false) : (mode == 2 ? DcSlot8x8(l, t) : mode);
            uint8_t edge[33] = {};
            const int neighbours = (tl ? k::kNeighbourTopLeft : 0) | (tr ? k::kNeighbourTopRight : 0);
            const int filters = (l ? k::kFilterLeft : 0) | (t ? k::kFilterTop | k::kFilterTopRight : 0);
            dec_->kernels.pred8x8Filter(dst, edge, neighbours, filters);
            dec_->kernels.pred8x8[kernel](dst, edge);
            if ((cbp >> blk & 1) != 0 && !Residual8x8(bx, by, scale)) {
                return false;
            }
        }
        return true;
    }

    bool Luma16x16(int32_t mode, int32_t cbp)
    {
        const bool l = ni_.left != nullptr;
        const bool t = ni_.above != nullptr;
        int32_t kernel = mode;
        if (mode == 2) {
            kernel = DcSlot16x16(l, t);
        } else if ((mode == 0 && !t) || (mode == 1 && !l) || (mode == 3 && !(l && t && ni_.aboveLeft != nullptr))) {
            Flag();
            kernel = 7;
        }
        dec_->kernels.pred16x16[kernel](scratch_.Y());
        const int32_t *scale = dec_->dequant[0] + *qp_ * 16;
        int32_t levels[16];
        uint8_t positions[16];
        const int32_t dcTotal = ReadBlock(kCatLumaDc, -1, 0, 0, 16, levels, positions);
        if (dcTotal < 0) {
            return false;
        }
        if (dcTotal > 0) {
            mb_->dcCoded |= 1;
        }
        int16_t dc[16] = {};
        for (int32_t k = 0; k < dcTotal; ++k) {
            dc[LUMA_DC_ZIGZAG_SCAN[positions[k]]] = Clip16(levels[k]);
        }
        dec_->kernels.lumaDcDequantIdct(dc, scale[0]);  // now row-major by block position
        for (int blk = 0; blk < 16; ++blk) {
            const int bx = kBlkX[blk];
            const int by = kBlkY[blk];
            const int16_t dcValue = dc[by * 4 + bx];
            if ((cbp & 15) != 0) {
                if (!Residual4x4(bx, by, 1, scale, dcValue)) {
                    return false;
                }
            } else if (dcValue != 0) {
                dec_->kernels.idctDcAdd[0](scratch_.Y() + 4 * by * S + 4 * bx, dcValue);
            }
        }
        return true;
    }

    bool Chroma(int32_t mode, int32_t cbpChroma)
    {
        const bool l = ni_.left != nullptr;
        const bool t = ni_.above != nullptr;
        int32_t kernel = mode;
        if (mode == 0) {
            kernel = DcSlot16x16(l, t);
        } else if ((mode == 1 && !l) || (mode == 2 && !t) || (mode == 3 && !(l && t && ni_.aboveLeft != nullptr))) {
            Flag();
            kernel = 7;
        }
        for (int c = 0; c < 2; ++c) {
            dec_->kernels.predChroma[kernel](scratch_.C(c));
        }
        return ChromaResidual(cbpChroma, 1);
    }

    // The chroma residual added to the prediction in the scratch; list is
    // the dequantisation list of Cb (1 intra, 4 inter), Cr follows it.
    bool ChromaResidual(int32_t cbpChroma, int32_t list)
    {
        if (cbpChroma == 0) {
            return true;
        }
        const int32_t offsets[2] = {dec_->activePps->chroma_qp_index_offset,
                                    dec_->activePps->second_chroma_qp_index_offset};
        int32_t dc[2][4];
        const int32_t *scales[2];
        for (int c = 0; c < 2; ++c) {
            int32_t levels[4];
            uint8_t positions[4];
            const int32_t total = ReadBlock(kCatChromaDc, c, 0, 0, 4, levels, positions);
            if (total < 0) {
                return false;
            }
            if (total > 0) {
                mb_->dcCoded |= static_cast<uint8_t>(2 << c);
            }
            scales[c] = dec_->dequant[list + c] + ChromaQp(*qp_, offsets[c]) * 16;
            for (int i = 0; i < 4; ++i) {
                dc[c][i] = 0;
            }
            for (int32_t k = 0; k < total; ++k) {
                dc[c][positions[k]] = levels[k];
            }
            dec_->kernels.chromaDcDequantIdct(dc[c], scales[c][0]);
        }
        for (int c = 0; c < 2; ++c) {
            for (int blk = 0; blk < 4; ++blk) {
                const int bx = blk % 2;
                const int by = blk / 2;
                uint8_t *dst = scratch_.C(c) + 4 * by * S + 4 * bx;
                const int16_t dcValue = Clip16(dc[c][blk]);
                if (cbpChroma == 2) {
                    int32_t levels[16];
                    uint8_t positions[16];
                    const int32_t total = ReadBlock(kCatChromaAc, c, bx, by, 15, levels, positions);
                    if (total < 0) {
                        return false;
                    }
                    mb_->totalCoeffC[c][blk] = static_cast<uint8_t>(total);
                    if (total > 0) {
                        int16_t coef[16] = {};
                        PlaceLevels(levels, positions, total, 1, coef, scales[c]);
                        coef[0] = dcValue;
                        dec_->kernels.idct4x4Add(dst, coef);
                        continue;
                    }
                }
                if (dcValue != 0) {
                    dec_->kernels.idctDcAdd[0](dst, dcValue);
                }
            }
        }
        return true;
    }

    dec_obj *dec_;
    DecBitstream *bs_;
    CabacEngine *cabac_ = nullptr;  // null in CAVLC slices
    int32_t *qp_;
    mb_info *mb_;
    Neighbours n_;   // macroblocks of the slice
    Neighbours ni_;  // those usable for intra prediction (set by Run alone)
    int32_t mbX_;
    int32_t mbY_;
    int32_t lumaStride_ = 0;
    int32_t chromaStride_ = 0;
    uint8_t *picY_ = nullptr;
    uint8_t *picC_[2] = {};
    // Not cleared here: every path writes the parts it reads (intra
    // macroblocks fill the scratch first, inter ones predict every sample
    // and load the vector cache).
    Scratch scratch_;
    MvCache cache_;
};

// A decoded macroblock's record is completed for the deblocking filter.
bool Recorded(dec_obj *dec, int32_t mbAddr, bool ok)
{
    if (ok) {
        DeblockRecordMb(dec, mbAddr);
    }
    return ok;
}

}  // namespace

bool decode_intra_mb_cavlc(dec_obj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp)
{
    MbDecoder mb(dec, mbAddr, qp);
    return Recorded(dec, mbAddr, mb.Run(mbType));
}

bool DecodeInterMacroblock(dec_obj *dec, int32_t mbAddr, uint32_t mbType, int32_t *qp)
{
    if (mbType > 4) {
        return false;
    }
    MbDecoder mb(dec, mbAddr, qp);
    return Recorded(dec, mbAddr, mb.RunInter(mbType));
}

bool cabac_decode_mb(dec_obj *dec, int32_t mbAddr, int32_t *qp)
{
    MbDecoder mb(dec, mbAddr, qp);
    return Recorded(dec, mbAddr, mb.RunCabac(&dec->cabac));
}

bool mc_skip(dec_obj *dec, int32_t mbAddr, int32_t *qp)
{
    MbDecoder mb(dec, mbAddr, qp);
    return Recorded(dec, mbAddr, mb.RunSkip());
}

}  // namespace dodada::h264dec
