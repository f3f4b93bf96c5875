// RERS sending side: the parity packets of each group combine the media of
// that group and of the groups before it (sliding window), coded over the
// payloads (with a 5-byte index/marker/timestamp tail) and their lengths.
#ifndef DODADA_VRTP_FEC_ENC_RERS_H
#define DODADA_VRTP_FEC_ENC_RERS_H

#include <vector>

#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/fec/rers_codec.h"

namespace vrtp {

constexpr uint8_t kRersSchemeH264 = 175;
constexpr uint8_t kRersSchemeH265 = 176;
constexpr uint32_t kRersProtectBytes = 5;
constexpr uint32_t kRersResetDepth = 3;
constexpr uint32_t kRersCounterModulo = 4095;

struct RersPackInfo {
    uint32_t k;
    uint32_t m;
    uint32_t headerLength;
    GroupInfo group;
    uint32_t resetDepth;
};

class FecEncRers : public FecEncBase {
public:
    FecEncRers(uint32_t streamIndex, const VrtpPacketId &packetId);
    ~FecEncRers() override;

    void InputFrame(FecPacketList &group, GroupInfo info) override;
    // Fills the FEC packets behind info.headerLength; 0 or -1.
    int32_t RersPack(const std::vector<RtpPacket *> &media, const std::vector<RtpPacket *> &fecPackets,
                     RersPackInfo &info);
    uint16_t GroupCounter() const { return m_groupCounter; }
    void SetGroupCounterForTest(uint16_t value) { m_groupCounter = value; }

private:
    void BuildRersHeader(const std::vector<RtpPacket *> &fecPackets, const RersPackInfo &info, uint32_t parityLen);

    void *m_handle = nullptr;
    uint32_t m_frameQueue[kRersLengthHistory] = {};
    uint8_t m_prevMediaNum = 0;
    uint8_t m_prevFecNum = 0;
    uint16_t m_groupCounter = 0;
    uint32_t m_baseTs = 0;
    std::vector<uint8_t> m_symbols;  // media payloads with their tails
    std::vector<uint8_t> m_parity;   // m payload parities
    uint8_t m_lengthParity[kRersColumns][4] = {};
    uint8_t m_scratch[2000] = {};
};

}  // namespace vrtp

#endif
