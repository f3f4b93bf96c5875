#include "h265/recon/h265d_sao.h"

#include "h265/kernels/h265d_border_copy.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kEdgeDx[4][2] = {{-1, 1}, {0, 0}, {-1, 1}, {1, -1}};
constexpr int32_t kEdgeDy[4][2] = {{0, 0}, {-1, 1}, {-1, 1}, {-1, 1}};

int32_t Sign(int32_t v)
{
    return (v > 0 ? 1 : 0) - (v < 0 ? 1 : 0);
}

uint8_t Pixel(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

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
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (protect && s.Protected(x << shift, y << shift)) {
                continue;
            }
            const uint8_t *at = src + y * stride + x;
            const uint8_t sample = *at;
            if (type == 1) {
                dst[y * stride + x] = SaoBandSample(sample, sao.band_position[c], offsets);
                continue;
            }
            if (x > x0 && x + 1 < x1 && y > y0 && y + 1 < y1) {
                // Both neighbours inside the CTB.
                dst[y * stride + x] = SaoEdgeSample(sample, at[before], at[after], offsets);
                continue;
            }
            uint8_t n[2] = {0, 0};
            bool keep = false;
            for (int32_t k = 0; k < 2 && !keep; ++k) {
                const int32_t nx = x + kEdgeDx[eoClass][k];
                const int32_t ny = y + kEdgeDy[eoClass][k];
                if (nx < 0 || ny < 0 || nx >= picW || ny >= picH) {
                    keep = true;
                    break;
                }
                if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) {
                    const int32_t other = ((ny << shift) >> ctbLog2) * widthInCtbs + ((nx << shift) >> ctbLog2);
                    keep = s.Blocked(rs, other);
                }
                n[k] = src[ny * stride + nx];
            }
            if (!keep) {
                dst[y * stride + x] = SaoEdgeSample(sample, n[0], n[1], offsets);
            }
        }
    }
}

}  // namespace

uint8_t SaoBandSample(uint8_t sample, int32_t bandPosition, const int8_t offsets[5])
{
    const int32_t k = ((sample >> 3) - bandPosition) & 31;
    return k < 4 ? Pixel(sample + offsets[k + 1]) : sample;
}

uint8_t SaoEdgeSample(uint8_t sample, uint8_t n0, uint8_t n1, const int8_t offsets[5])
{
    static constexpr int32_t kRemap[5] = {1, 2, 0, 3, 4};
    const int32_t edgeIdx = kRemap[2 + Sign(sample - n0) + Sign(sample - n1)];
    return Pixel(sample + offsets[edgeIdx]);
}

void SaoPicture(H265D_DECODER *dec, const H265D_PLANES &planes)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    if (sps->sample_adaptive_offset_enabled_flag == 0) {
        return;
    }
    const H265D_FRAME_PARAM &f = dec->stFrame;
    const H265D_PLANES &copy = dec->stWork.stSaoCopy;
    MemCopy2d2d(planes.apucOrigin[0], copy.apucOrigin[0], f.iPicWidth, f.iPicHeight, f.iLumaStride);
    for (int32_t c = 1; c < 3; ++c) {
        MemCopy2d2d(planes.apucOrigin[c], copy.apucOrigin[c], f.iPicWidthC, f.iPicHeightC, f.iChromaStride);
    }
    const SaoContext s{dec, sps, dec->pstCurPPS, sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0};
    const int32_t total = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    for (int32_t rs = 0; rs < total; ++rs) {
        for (int32_t c = 0; c < 3; ++c) {
            SaoCtb(s, planes, rs, c);
        }
    }
}

}  // namespace dodada::h265dec
