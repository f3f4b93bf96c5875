#include "h265/recon/h265d_sao.h"

#include "h265/kernels/h265d_border_copy.h"
#include "h265/kernels/h265d_sao_kernels.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kEdgeDx[4][2] = {{-1, 1}, {0, 0}, {-1, 1}, {1, -1}};
constexpr int32_t kEdgeDy[4][2] = {{0, 0}, {-1, 1}, {-1, 1}, {-1, 1}};

struct SaoContext {
    H265D_DECODER *dec;
    const H265D_SPS *sps;
    const H265D_PPS *pps;
    bool pcmProtect;

    // A neighbouring CTB whose samples edge offset may not read: another
    // slice whose later one (in decoding order) forbids filtering across
    // its boundary, or another tile while filtering across tiles is off.
    bool Blocked(int32_t cur, int32_t other) const
    {
        if (cur == other) {
            return false;
        }
        const H265D_WORK_ARRAYS &w = dec->stWork;
        if (w.piCtbMap32[cur] != w.piCtbMap32[other]) {
            const int32_t later = pps->CtbAddrRsToTs[cur] > pps->CtbAddrRsToTs[other] ? cur : other;
            if (w.pucCtbMap8[later] == 0) {
                return true;
            }
        }
        return pps->tiles_enabled_flag != 0 && pps->loop_filter_across_tiles_enabled_flag == 0 &&
               pps->TileId[pps->CtbAddrRsToTs[cur]] != pps->TileId[pps->CtbAddrRsToTs[other]];
    }
    bool Protected(int32_t lumaX, int32_t lumaY) const
    {
        const uint8_t v = dec->stWork.pucDbfMap0[(lumaY >> 3) * dec->stFrame.iPicWidthIn8x8 + (lumaX >> 3)];
        return v > 1 || (pcmProtect && (v & 1) != 0);
    }
};

void SaoCtb(const SaoContext &s, const H265D_PLANES &planes, int32_t rs, int32_t c)
{
    const H265D_SAO_PARAM &sao = s.dec->stWork.pstSaoParam[rs];
    const int32_t type = sao.type_idx[c];
    if (type == 0) {
        return;
    }
    const H265D_FRAME_PARAM &f = s.dec->stFrame;
    const int32_t shift = c == 0 ? 0 : 1;
    const int32_t ctbLog2 = s.sps->CtbLog2SizeY;
    const int32_t widthInCtbs = s.sps->PicWidthInCtbsY;
    const int32_t ctbSize = (1 << ctbLog2) >> shift;
    const int32_t picW = (c == 0 ? f.iPicWidth : f.iPicWidthC);
    const int32_t picH = (c == 0 ? f.iPicHeight : f.iPicHeightC);
    const int32_t x0 = (rs % widthInCtbs) * ctbSize;
    const int32_t y0 = (rs / widthInCtbs) * ctbSize;
    const int32_t x1 = x0 + ctbSize < picW ? x0 + ctbSize : picW;
    const int32_t y1 = y0 + ctbSize < picH ? y0 + ctbSize : picH;
    const intptr_t stride = c == 0 ? f.iLumaStride : f.iChromaStride;
    const uint8_t *src = s.dec->stWork.stSaoCopy.apucOrigin[c];
    uint8_t *dst = planes.apucOrigin[c];
    const int8_t *offsets = sao.offset_val[c];
    const bool protect = s.pcmProtect || s.pps->transquant_bypass_enabled_flag != 0;
    const int32_t eoClass = sao.eo_class[c];
    const intptr_t before = kEdgeDy[eoClass][0] * stride + kEdgeDx[eoClass][0];
    const intptr_t after = kEdgeDy[eoClass][1] * stride + kEdgeDx[eoClass][1];
    const H265D_KERNEL_FXN &k = s.dec->stKernel;
    if (!protect && type == 1) {
        k.pfnSaoBand(dst + y0 * stride + x0, static_cast<int32_t>(stride), src + y0 * stride + x0,
                     static_cast<int32_t>(stride), x1 - x0, y1 - y0, sao.band_position[c], offsets);
        return;
    }
    // One sample with every rule: protection, picture borders and blocked
    // neighbouring CTBs.
    auto one = [&](int32_t x, int32_t y) {
        if (protect && s.Protected(x << shift, y << shift)) {
            return;
        }
        const uint8_t *at = src + y * stride + x;
        const uint8_t sample = *at;
        if (type == 1) {
            dst[y * stride + x] = SaoBandSample(sample, sao.band_position[c], offsets);
            return;
        }
        if (x > x0 && x + 1 < x1 && y > y0 && y + 1 < y1) {
            // Both neighbours inside the CTB.
            dst[y * stride + x] = SaoEdgeSample(sample, at[before], at[after], offsets);
            return;
        }
        uint8_t n[2] = {0, 0};
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t nx = x + kEdgeDx[eoClass][i];
            const int32_t ny = y + kEdgeDy[eoClass][i];
            if (nx < 0 || ny < 0 || nx >= picW || ny >= picH) {
                return;
            }
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) {
                const int32_t other = ((ny << shift) >> ctbLog2) * widthInCtbs + ((nx << shift) >> ctbLog2);
                if (s.Blocked(rs, other)) {
                    return;
                }
            }
            n[i] = src[ny * stride + nx];
        }
        dst[y * stride + x] = SaoEdgeSample(sample, n[0], n[1], offsets);
    };
    if (protect || x1 - x0 < 3 || y1 - y0 < 3) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                one(x, y);
            }
        }
        return;
    }
    // The inside of the CTB through the block routine, its outer ring
    // sample by sample.
    k.pfnSaoEdge(dst + (y0 + 1) * stride + x0 + 1, static_cast<int32_t>(stride), src + (y0 + 1) * stride + x0 + 1,
                 static_cast<int32_t>(stride), x1 - x0 - 2, y1 - y0 - 2, before, after, offsets);
    for (int32_t x = x0; x < x1; ++x) {
        one(x, y0);
        one(x, y1 - 1);
    }
    for (int32_t y = y0 + 1; y + 1 < y1; ++y) {
        one(x0, y);
        one(x1 - 1, y);
    }
}

}  // namespace

void SaoPicture(H265D_DECODER *dec, const H265D_PLANES &planes)
{
    const int32_t rows = dec->pstCurSPS->PicHeightInCtbsY;
    for (int32_t stage = 0; stage < kSaoStages; ++stage) {
        SaoRows(dec, planes, stage, 0, rows);
    }
}

void SaoRows(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t stage, int32_t firstRow, int32_t endRow)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    if (sps->sample_adaptive_offset_enabled_flag == 0 || firstRow >= endRow) {
        return;
    }
    const H265D_FRAME_PARAM &f = dec->stFrame;
    if (stage == 0) {
        // The deblocked samples of these CTB rows into the copy picture.
        const int32_t ctb = 1 << sps->CtbLog2SizeY;
        const int32_t y0 = firstRow * ctb;
        const int32_t y1 = endRow * ctb < f.iPicHeight ? endRow * ctb : f.iPicHeight;
        const H265D_PLANES &copy = dec->stWork.stSaoCopy;
        const intptr_t luma = static_cast<intptr_t>(y0) * f.iLumaStride;
        dec->stKernel.pfnCopyA(planes.apucOrigin[0] + luma, copy.apucOrigin[0] + luma, f.iPicWidth, y1 - y0,
                               f.iLumaStride);
        const int32_t c0 = y0 / 2;
        const int32_t c1 = endRow * ctb / 2 < f.iPicHeightC ? endRow * ctb / 2 : f.iPicHeightC;
        const intptr_t chroma = static_cast<intptr_t>(c0) * f.iChromaStride;
        for (int32_t c = 1; c < 3; ++c) {
            dec->stKernel.pfnCopyA(planes.apucOrigin[c] + chroma, copy.apucOrigin[c] + chroma, f.iPicWidthC,
                                   c1 - c0, f.iChromaStride);
        }
        return;
    }
    const SaoContext s{dec, sps, dec->pstCurPPS, sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0};
    const int32_t width = sps->PicWidthInCtbsY;
    for (int32_t rs = firstRow * width; rs < endRow * width; ++rs) {
        for (int32_t c = 0; c < 3; ++c) {
            SaoCtb(s, planes, rs, c);
        }
    }
}

}  // namespace dodada::h265dec
