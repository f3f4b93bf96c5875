/*
 * Turns text parameters into a working matrix codec and puts a null check in front of the calls it
 * forwards. The constructor reads the type, and only a match runs the setup, which stores m_codec
 * as its last step. After a failed setup the object still exists, but its coding calls return an
 * error or false, and reset and tickSect do nothing, so ret has to be read.
 */
#include "vrtp/fec/tcodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "vrtp/fec/matrix_fr_codec.h"

namespace vrtp {

int getIntFromMap(CodecParamMap map, const std::string &key)
{
    const auto it = map.find(key);
    if (it == map.end()) {
        return 0;
    }
    errno = 0;
    // strtol saturates at the limits of long, so oversized text still reaches the clamps: where
    // long has 64 bits, "3000000000" becomes INT_MAX. "12abc" gives 12.
    const long value = std::strtol(it->second.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string getStrFromMap(CodecParamMap map, const std::string &key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

TCodec::TCodec(const CodecParamMap &map, int &ret)
{
    m_type = getStrFromMap(map, "CodecType");
    ret = m_type == "matrix_fr" ? createMatrixCodec(map) : -1;
}

TCodec::~TCodec()
{
    if (m_codec) {
        m_codec->delCauchyRs();
    }
}

int TCodec::createMatrixCodec(const CodecParamMap &map)
{
    const int degree = getIntFromMap(map, "GaloisFieldExtensionDegree");
    const int k0 = getIntFromMap(map, "InfoPacketsPerFrame");
    const int r = getIntFromMap(map, "ParityPacketsPerFrame");
    const int ws = getIntFromMap(map, "WindowSize");
    const int bs = getIntFromMap(map, "BackwardSteps");
    // A missing key also reads as 0, so this rejects absent parameters. BackwardSteps is left out
    // because 0 is accepted for it.
    if (degree == 0 || k0 == 0 || r == 0 || ws == 0) {
        return -1;
    }
    // Negative values have no meaning as counts.
    if (degree < 0 || k0 < 0 || r < 0 || ws < 0 || bs < 0) {
        return -1;
    }
    MatrixFRCodecInitParms parms;
    parms.GaloisFieldDegree = static_cast<uint32_t>(degree);
    parms.InfoPacketsPerFrame = static_cast<uint32_t>(k0);
    parms.ParityPacketsPerFrame = static_cast<uint32_t>(r);
    parms.WindowSize = static_cast<uint32_t>(ws);
    parms.BackwardSteps = static_cast<uint32_t>(bs);
    auto codec = std::make_unique<MatrixFRCodec>();
    // The two setup calls report in opposite ways: init returns 0 on failure, initCauchyRs returns
    // 0 on success.
    if (codec->init(parms) == 0) {
        return -1;
    }
    if (codec->initCauchyRs(8) != 0) {
        return -1;
    }
    m_codec = std::move(codec);
    return 0;
}

int32_t TCodec::encode(TCircleVoidBuffer3D &ring, uint32_t len, uint32_t m)
{
    return m_codec ? m_codec->encode(ring, len, m) : -1;
}

int32_t TCodec::decode(TCircleVoidBuffer3D &ring, uint32_t len)
{
    return m_codec ? m_codec->decode(ring, len) : kCodecDecodeBadArgument;
}

int32_t TCodec::insertPacket(TCircleVoidBuffer3D &ring, const uint8_t *data, uint32_t back, uint32_t col,
                             uint32_t len)
{
    if (!m_codec || ring.columns() == 0 || col >= ring.rows()) {
        return -1;
    }
    // Steps back columns from the current one, with wraparound: with 8 columns, current 2 and back
    // 5, (2 + 8 - 5) % 8 = 5. Reducing back first keeps the unsigned subtraction from wrapping.
    if (ring.flag((ring.current() + ring.columns() - back % ring.columns()) % ring.columns(), col) == 0) {
        return 0;
    }
    return m_codec->insertPacket(ring, data, back, col, len);
}

bool TCodec::canRecover(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t b)
{
    return m_codec ? m_codec->canRecover(ring, a, b) : false;
}

void TCodec::reset(uint32_t w)
{
    if (m_codec) {
        m_codec->reset(w);
    }
}

void TCodec::tickSect()
{
    if (m_codec) {
        m_codec->tickSect();
    }
}

}  // namespace vrtp
