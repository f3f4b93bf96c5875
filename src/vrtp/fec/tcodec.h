// Builds an erasure codec from a string map of parameters ("CodecType",
// "GaloisFieldExtensionDegree", "InfoPacketsPerFrame",
// "ParityPacketsPerFrame", "WindowSize", "BackwardSteps") and forwards to it.
#ifndef DODADA_VRTP_TCODEC_H
#define DODADA_VRTP_TCODEC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vrtp/fec/core_codec.h"

namespace vrtp {

using CodecParamMap = std::map<std::string, std::string>;

// 0 for a missing key or text that does not start with a number; else the
// decimal value of its leading digits (clamped to the int range).
int getIntFromMap(CodecParamMap map, const std::string &key);
// The stored text, or the empty text for a missing key.
std::string getStrFromMap(CodecParamMap map, const std::string &key);

class TCodec {
public:
    // ret = 0 on success; -1 when "CodecType" is not exactly "matrix_fr", a
    // parameter is 0 or out of range, or the codec cannot be set up.
    TCodec(const CodecParamMap &map, int &ret);
    ~TCodec();
    TCodec(const TCodec &) = delete;
    TCodec &operator=(const TCodec &) = delete;

    int32_t encode(TCircleVoidBuffer3D &ring, uint32_t len, uint32_t m);
    int32_t decode(TCircleVoidBuffer3D &ring, uint32_t len);
    // Forwards only when the target column is marked unknown; 0 otherwise.
    int32_t insertPacket(TCircleVoidBuffer3D &ring, const uint8_t *data, uint32_t back, uint32_t col, uint32_t len);
    bool canRecover(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t b);
    void reset(uint32_t w);
    void tickSect();

    const std::string &type() const { return m_type; }
    CoreCodec *codec() { return m_codec.get(); }

private:
    int createMatrixCodec(const CodecParamMap &map);

    std::string m_type;
    std::unique_ptr<CoreCodec> m_codec;
};

}  // namespace vrtp

#endif
