// RERS receiving side: recognises the scheme's FEC packets, feeds each
// judged group to the sliding-window decoder and rebuilds the media packets
// of every section it solves (payload, length, marker bit, sequence number
// and timestamp), with placeholders for the sections' FEC packets.
#ifndef DODADA_VRTP_FEC_DEC_RERS_H
#define DODADA_VRTP_FEC_DEC_RERS_H

#include <memory>
#include <vector>

#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/fec/rers_codec.h"

namespace vrtp {

class FecDecRers : public FecDecBase {
public:
    explicit FecDecRers(uint32_t streamIndex);
    ~FecDecRers() override;

    int32_t Process(FecPacketList &received, FecPacketList &recovered, FecInfo *info) override;
    int32_t UpdateFecInfo(void *data, uint32_t *length, RtpPacket &packet, FecInfo *info) override;
    bool CanRecover(uint32_t a, uint32_t b) override;

private:
    int32_t RersUnPack(RtpPacket *const *slots, GroupInfo group, FecInfo &info, FecPacketList &recovered);
    int32_t Output(const RtpPacket &reference, uint32_t headerLength, RtpPacket *const *slots, uint16_t sections,
                   FecInfo &info, uint32_t frameTs, FecPacketList &recovered);
    void Restart();

    void *m_handle = nullptr;
    std::vector<uint8_t> m_symbols;  // the group's present symbols with their tails
    std::unique_ptr<RersBlock[]> m_dataBlocks;
    std::unique_ptr<RersBlock[]> m_lenBlocks;
    RersRedSN m_sectionSN[kRersSections] = {};  // of the sections popped last
    uint8_t m_noOutputCount = 0;
    uint32_t m_baseTs = 0;
    uint8_t m_resetDepth = 0;
};

}  // namespace vrtp

#endif
