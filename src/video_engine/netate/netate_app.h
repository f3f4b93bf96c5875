// The four RTCP APP messages (name "VLGG") the network adaptation engines of
// two ends exchange: the net-state report (NetAPP), the jitter report
// (JitterAPP), the extended loss report (ExtendAPP) and retransmitted RTP
// packets (NACK data). Builders write a whole APP packet; readers check the
// framing and decode the data.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_APP_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_APP_H

#include <stdint.h>

namespace vme_v_netate {

constexpr uint8_t kNetAppSubtype = 15;
constexpr uint8_t kJitterAppSubtype = 10;
constexpr uint8_t kExtendAppSubtype = 20;
constexpr uint8_t kNackDataSubtype = 23;
constexpr uint8_t kRtcpAppType = 204;
constexpr uint32_t kAppHeaderSize = 12;  // header word, SSRC, name
constexpr uint32_t kNetAppLongSize = 16;
constexpr uint32_t kNetAppShortSize = 8;  // for a peer of protocol version 2
constexpr uint32_t kJitterAppSize = 8;
constexpr uint32_t kExtendAppSize = 8;

// One APP packet found in a buffer.
struct NetATEAppMessage {
    uint8_t subtype;
    uint32_t ssrc;
    const uint8_t *data;  // behind the name
    uint32_t dataLength;  // without padding
    uint32_t packetLength;  // the whole packet, as its length field says
};

// Reads the APP packet at the start of buffer: version 2, type 204, a length
// inside the buffer, the name "VLGG" and valid padding. 0, or
// NETATE_ERR_PACKET.
int32_t NetATE_ParseApp(const uint8_t *buffer, uint32_t length, NetATEAppMessage *message);

// Writes an APP packet of the subtype with the data behind the name. Data
// that does not fill whole 32-bit words is padded the RTCP way (padding bit,
// count in the last byte). Bytes written, or 0 when out is too small.
uint32_t NetATE_BuildApp(uint8_t *out, uint32_t outSize, uint8_t subtype, uint32_t ssrc, const uint8_t *data,
                         uint32_t dataLength);

// NetAPP fields; the short form carries netState, lostRate, curRecvBR and
// maxRecvBR only (the others read as 0).
struct NetAppReport {
    uint16_t netState;
    uint16_t stateType;
    uint16_t lostRate;
    uint16_t curRecvBR;  // kbit/s
    uint16_t maxRecvBR;  // kbit/s
    uint16_t longTermLossRate;
    uint16_t lostTimes;
    uint16_t lostSize;
};

// Data of a NetAPP, fields little-endian. Bytes written (8 or 16).
uint32_t NetATE_WriteNetAppData(const NetAppReport &report, bool shortForm, uint8_t out[kNetAppLongSize]);
// Told apart by length alone: 16 gives the long form, 8 the short one
// (*shortForm set); any other length NETATE_ERR_PACKET.
int32_t NetATE_ReadNetAppData(const uint8_t *data, uint32_t length, NetAppReport *report, bool *shortForm);

struct JitterAppReport {
    uint8_t level;
    uint16_t jitter;
    uint16_t value2;
    uint16_t value3;
};

void NetATE_WriteJitterAppData(const JitterAppReport &report, uint8_t out[kJitterAppSize]);
int32_t NetATE_ReadJitterAppData(const uint8_t *data, uint32_t length, JitterAppReport *report);

// The jitter buffer's jitter report block.
struct JitterReportBlock {
    uint16_t values[4];  // first (0 from this sender), lostNum, lostNumIn2Frm, lostNumIn3Frm
    uint16_t receivedRate;  // kbit/s
};

struct ExtendAppReport {
    uint8_t count1;  // byte 1
    uint8_t count2;  // byte 2
    uint8_t lostNum;
    uint8_t lostNumIn2Frm;
    uint8_t lostNumIn3Frm;
    uint16_t remoteReceivedBitrate;  // kbit/s
};

// The block's first value goes little-endian into bytes 1-2; the loss counts
// keep their low bytes.
void NetATE_WriteExtendAppData(const JitterReportBlock &block, uint8_t out[kExtendAppSize]);
int32_t NetATE_ReadExtendAppData(const uint8_t *data, uint32_t length, ExtendAppReport *report);

}  // namespace vme_v_netate

#endif
