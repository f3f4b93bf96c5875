// Sec3 sending side: each group of media packets gets up to 12 FEC packets
// of a systematic Reed-Solomon code over the payloads, their lengths and
// their marker bits.
#ifndef DODADA_VRTP_FEC_ENC_SEC3_H
#define DODADA_VRTP_FEC_ENC_SEC3_H

#include <vector>

#include "vrtp/fec/fec_enc_base.h"

namespace vrtp {

constexpr uint8_t kSec3SchemeH264 = 172;
constexpr uint8_t kSec3SchemeH265 = 173;

class FecEncSec3 : public FecEncBase {
public:
    static constexpr uint32_t kMaxGroup = 40;

    FecEncSec3(uint32_t streamIndex, const VrtpPacketId &packetId);

    void InputFrame(FecPacketList &group, GroupInfo info) override;

    // Fills the FEC packets' payloads behind headerLength bytes and sets
    // their lengths; returns the FEC packets built (the first ones of
    // fecPackets), or -1 for a group it cannot code.
    int32_t Sec3Pack(const std::vector<RtpPacket *> &media, uint32_t headerLength,
                     const std::vector<RtpPacket *> &fecPackets, uint32_t want);
    uint8_t GroupCounter() const { return m_groupCounter; }

private:
    void BuildFecPacket(FecPacketList &group);

    uint8_t m_groupCounter = 0;
    std::vector<uint8_t> m_parity;   // p regions of L bytes
    std::vector<uint8_t> m_symbols;  // payloads that do not fit their buffer padded
    uint8_t m_scratch[2000] = {};
};

}  // namespace vrtp

#endif
