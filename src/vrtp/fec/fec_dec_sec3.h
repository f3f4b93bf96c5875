// Sec3 receiving side: recognises the scheme's FEC packets, removes their
// emulation prevention, and rebuilds a group's lost media packets (payload,
// length, marker bit, sequence number and timestamp).
#ifndef DODADA_VRTP_FEC_DEC_SEC3_H
#define DODADA_VRTP_FEC_DEC_SEC3_H

#include <vector>

#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/fec/sec3_rs.h"

namespace vrtp {

class FecDecSec3 : public FecDecBase {
public:
    explicit FecDecSec3(uint32_t streamIndex);

    int32_t Process(FecPacketList &received, FecPacketList &recovered, FecInfo *info) override;
    int32_t UpdateFecInfo(void *data, uint32_t *length, RtpPacket &packet, FecInfo *info) override;
    bool CanRecover(uint32_t, uint32_t) override { return false; }

private:
    int32_t Sec3UnPack(RtpPacket *const *slots, uint32_t count, const FecInfo &info, FecPacketList &recovered);

    std::vector<uint8_t> m_scratch;  // 52 packets of 1500 bytes
};

}  // namespace vrtp

#endif
