// A sliding-window systematic erasure code: the parity of a section combines
// the media of that section and of the WS - 1 before it with Cauchy-matrix
// coefficients; the decoder solves the unknown media of a window of sections
// by Gauss-Jordan inversion.
#ifndef DODADA_VRTP_MATRIX_FR_CODEC_H
#define DODADA_VRTP_MATRIX_FR_CODEC_H

#include <cstdint>
#include <memory>
#include <vector>

#include "vrtp/fec/cauchy_rs.h"
#include "vrtp/fec/core_codec.h"

namespace vrtp {

class MatrixFRCodec : public CoreCodec {
public:
    // The Cauchy sets are X = {0..119}, Y = {120..239}: a generator of more
    // than 120 rows or columns is refused.
    static constexpr uint32_t kCauchyHalf = 120;

    MatrixFRCodec() = default;
    ~MatrixFRCodec() override = default;
    MatrixFRCodec(const MatrixFRCodec &) = delete;
    MatrixFRCodec &operator=(const MatrixFRCodec &) = delete;

    int32_t init(const MatrixFRCodecInitParms &parms) override;
    int32_t encode(TCircleVoidBuffer3D &ring, uint32_t len, uint32_t m) override;
    int32_t decode(TCircleVoidBuffer3D &ring, uint32_t len) override;
    int32_t insertPacket(TCircleVoidBuffer3D &ring, const uint8_t *data, uint32_t back, uint32_t col,
                         uint32_t len) override;
    bool canRecover(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t b) override;
    void tickSect() override;
    void reset(uint32_t w) override;
    int32_t initCauchyRs(int m) override;
    void delCauchyRs() override;

    uint8_t generator(uint32_t row, uint32_t col) const { return m_g[row * m_gCols + col]; }
    uint32_t curSect() const { return m_curSect; }
    uint32_t windowSize() const { return m_ws; }

private:
    static uint32_t Section(const TCircleVoidBuffer3D &ring, uint32_t back);
    bool UsableRing(const TCircleVoidBuffer3D &ring, uint32_t len) const;
    void updateThisParity(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t col, uint32_t len);
    void updateParity(TCircleVoidBuffer3D &ring, uint32_t len);
    void updateParities(TCircleVoidBuffer3D &ring, uint32_t back, uint32_t col, uint32_t len);
    void composeMatr(TCircleVoidBuffer3D &ring, uint32_t i, uint32_t &e, uint32_t &u);
    bool writeMatrRow(TCircleVoidBuffer3D &ring, uint32_t i, uint32_t j, uint32_t l, uint32_t row, uint32_t u);
    bool invMatr(uint32_t n);
    void updateBufEraseStatus(TCircleVoidBuffer3D &ring);
    uint32_t ParityCount(TCircleVoidBuffer3D &ring, uint32_t sect) const;
    uint8_t &Work(uint32_t row, uint32_t col) { return m_w[row * m_wCols + col]; }

    std::vector<uint8_t> m_g;
    uint32_t m_gRows = 0;
    uint32_t m_gCols = 0;
    uint32_t m_k0 = 0;
    uint32_t m_rmax = 0;
    uint32_t m_n = 0;
    uint32_t m_ws0 = 0;
    uint32_t m_ws = 0;
    uint32_t m_bs = 0;
    uint32_t m_curSect = 0;
    uint32_t m_initSect = 0;
    std::vector<uint8_t> m_w;
    uint32_t m_wRows = 0;
    uint32_t m_wCols = 0;
    std::vector<uint32_t> m_unknownPos;
    std::vector<uint32_t> m_nuc;
    std::vector<uint32_t> m_npar;
    std::unique_ptr<CauchyRS> m_rs;
};

}  // namespace vrtp

#endif
