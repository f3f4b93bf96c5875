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
        // In place: SaoCtu kept only the CTB's outer samples in the copy.
        k.pfnSaoBand(dst + y0 * stride + x0, static_cast<int32_t>(stride), dst + y0 * stride + x0,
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
            // A neighbour outside the picture or across a blocked boundary
            // leaves the sample deblocked (written back, in case the block
            // routine offset it).
            if (nx < 0 || ny < 0 || nx >= picW || ny >= picH) {
                dst[y * stride + x] = sample;
                return;
            }
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) {
                const int32_t other = ((ny << shift) >> ctbLog2) * widthInCtbs + ((nx << shift) >> ctbLog2);
                if (s.Blocked(rs, other)) {
                    dst[y * stride + x] = sample;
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
    // The block routine over every sample whose two neighbours may be
    // read: the inside of the CTB and each side along which the CTB across
    // exists and is not blocked (a side the class does not read across is
    // open too). The other sides' samples go one by one, and so do the four
    // corners, whose diagonal neighbours lie in a third CTB: one() reads
    // the copy and writes the filter picture, so redoing a sample the block
    // routine wrote is harmless.
    const int32_t ctbX = rs % widthInCtbs;
    const int32_t ctbY = rs / widthInCtbs;
    auto open = [&](int32_t dx, int32_t dy) {
        const int32_t nx = ctbX + dx;
        const int32_t ny = ctbY + dy;
        return nx >= 0 && ny >= 0 && nx < widthInCtbs && ny < s.sps->PicHeightInCtbsY &&
               !s.Blocked(rs, ny * widthInCtbs + nx);
    };
    const bool leftOpen = eoClass == 1 || open(-1, 0);
    const bool rightOpen = eoClass == 1 || open(1, 0);
    const bool topOpen = eoClass == 0 || open(0, -1);
    const bool bottomOpen = eoClass == 0 || open(0, 1);
    const int32_t xa = leftOpen ? x0 : x0 + 1;
    const int32_t xb = rightOpen ? x1 : x1 - 1;
    const int32_t ya = topOpen ? y0 : y0 + 1;
    const int32_t yb = bottomOpen ? y1 : y1 - 1;
    k.pfnSaoEdge(dst + ya * stride + xa, static_cast<int32_t>(stride), src + ya * stride + xa,
                 static_cast<int32_t>(stride), xb - xa, yb - ya, before, after, offsets);
    for (int32_t x = x0; x < x1; ++x) {
        if (!topOpen) {
            one(x, y0);
        }
        if (!bottomOpen) {
            one(x, y1 - 1);
        }
    }
    for (int32_t y = y0; y < y1; ++y) {
        if (!leftOpen) {
            one(x0, y);
        }
        if (!rightOpen) {
            one(x1 - 1, y);
        }
    }
    one(x0, y0);
    one(x1 - 1, y0);
    one(x0, y1 - 1);
    one(x1 - 1, y1 - 1);
}

}  // namespace

void SaoCtu(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t ctbX, int32_t ctbY)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    if (sps->sample_adaptive_offset_enabled_flag == 0) {
        return;
    }
    const int32_t widthInCtbs = sps->PicWidthInCtbsY;
    const int32_t heightInCtbs = sps->PicHeightInCtbsY;
    const int32_t rs = ctbY * widthInCtbs + ctbX;
    H265D_WORK_ARRAYS &w = dec->stWork;
    const H265D_SAO_PARAM &sao = w.pstSaoParam[rs];
    if (sao.type_idx[0] == 0 && sao.type_idx[1] == 0 && sao.type_idx[2] == 0) {
        // Its samples stay deblocked in the filter picture, where its
        // neighbours' edge offsets find them (likewise per component).
        return;
    }
    const H265D_FRAME_PARAM &f = dec->stFrame;
    const H265D_PLANES &copy = w.stSaoCopy;
    const int32_t ctbLog2 = sps->CtbLog2SizeY;
    const bool protect = (sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0) ||
                         dec->pstCurPPS->transquant_bypass_enabled_flag != 0;
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t type = sao.type_idx[c];
        if (type == 0) {
            continue;
        }
        const int32_t shift = c == 0 ? 0 : 1;
        const int32_t size = (1 << ctbLog2) >> shift;
        const int32_t picW = c == 0 ? f.iPicWidth : f.iPicWidthC;
        const int32_t picH = c == 0 ? f.iPicHeight : f.iPicHeightC;
        const int32_t stride = c == 0 ? f.iLumaStride : f.iChromaStride;
        const int32_t x0 = ctbX * size;
        const int32_t y0 = ctbY * size;
        const int32_t x1 = x0 + size < picW ? x0 + size : picW;
        const int32_t y1 = y0 + size < picH ? y0 + size : picH;
        auto save = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
            const intptr_t at = static_cast<intptr_t>(ya) * stride + xa;
            dec->stKernel.pfnCopyA(planes.apucOrigin[c] + at, copy.apucOrigin[c] + at, xb - xa, yb - ya, stride);
        };
        if (type == 1 && !protect) {
            // Band offset reads each sample alone and runs in place
            // (SaoCtb); the neighbours' edge offsets read only the CTB's
            // outermost rows and columns, which are all that is kept.
            save(x0, y0, x1, y0 + 1);
            save(x0, y1 - 1, x1, y1);
            // The two columns sample by sample: a copy call per one-sample
            // row would cost as much as copying the whole CTB.
            const uint8_t *from = planes.apucOrigin[c];
            uint8_t *to = copy.apucOrigin[c];
            for (int32_t y = y0 + 1; y < y1 - 1; ++y) {
                const intptr_t row = static_cast<intptr_t>(y) * stride;
                to[row + x0] = from[row + x0];
                to[row + x1 - 1] = from[row + x1 - 1];
            }
            continue;
        }
        // The CTB's own deblocked samples.
        save(x0, y0, x1, y1);
        if (type == 2) {
            // The ring around it that edge offset reads, from neighbours
            // whose offsets are not applied yet (the others saved theirs).
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = ctbX + dx;
                    const int32_t ny = ctbY + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= widthInCtbs || ny >= heightInCtbs ||
                        (w.pucSaoSaved[ny * widthInCtbs + nx] & (1 << c)) != 0) {
                        continue;
                    }
                    const int32_t xa = dx < 0 ? x0 - 1 : (dx == 0 ? x0 : x1);
                    const int32_t xb = dx < 0 ? x0 : (dx == 0 ? x1 : x1 + 1);
                    const int32_t ya = dy < 0 ? y0 - 1 : (dy == 0 ? y0 : y1);
                    const int32_t yb = dy < 0 ? y0 : (dy == 0 ? y1 : y1 + 1);
                    if (xb <= picW && yb <= picH) {
                        save(xa, ya, xb, yb);
                    }
                }
            }
        }
    }
    w.pucSaoSaved[rs] = static_cast<uint8_t>((sao.type_idx[0] != 0 ? 1 : 0) | (sao.type_idx[1] != 0 ? 2 : 0) |
                                             (sao.type_idx[2] != 0 ? 4 : 0));
    const SaoContext s{dec, sps, dec->pstCurPPS, sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0};
    for (int32_t c = 0; c < 3; ++c) {
        SaoCtb(s, planes, rs, c);
    }
}

}  // namespace dodada::h265dec
