// The four RTCP APP messages (name "VLGG") the network adaptation engines of
// two ends exchange.
#include "video_engine/netate/netate_app.h"

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

namespace {

constexpr uint8_t kAppName[4] = {0x56, 0x4C, 0x47, 0x47};  // "VLGG"

// NetAPP fields go low byte first, while the RTCP length and SSRC go through NetATE_Write16 and
// NetATE_Write32. The two pairs are not interchangeable, even within one packet.
void PutLe16(uint8_t *out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetLe16(const uint8_t *in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

}  // namespace

int32_t NetATE_ParseApp(const uint8_t *buffer, uint32_t length, NetATEAppMessage *message)
{
    if (buffer == nullptr || message == nullptr || length < kAppHeaderSize) {
        return NETATE_ERR_PACKET;
    }
    if ((buffer[0] >> 6) != 2 || buffer[1] != kRtcpAppType) {
        return NETATE_ERR_PACKET;
    }
    // The length field counts 32-bit words less one, so a field of 5 means (5 + 1) * 4 = 24 bytes.
    // The buffer may be longer, and packetLength tells the caller where the next packet begins.
    uint32_t packetLength = (NetATE_Read16(buffer + 2) + 1u) * 4u;
    // The lower bound also keeps dataLength below from wrapping under zero.
    if (packetLength < kAppHeaderSize || packetLength > length) {
        return NETATE_ERR_PACKET;
    }
    if (buffer[8] != kAppName[0] || buffer[9] != kAppName[1] || buffer[10] != kAppName[2] ||
        buffer[11] != kAppName[3]) {
        return NETATE_ERR_PACKET;
    }
    uint32_t dataLength = packetLength - kAppHeaderSize;
    // The last byte counts itself as padding, so 0 is invalid, and a count above dataLength would
    // reach into the header. A padded packet without data fails too: its last byte is the final
    // name byte, 71, which exceeds 0.
    if ((buffer[0] & 0x20) != 0) {
        uint32_t padding = buffer[packetLength - 1];
        if (padding == 0 || padding > dataLength) {
            return NETATE_ERR_PACKET;
        }
        dataLength -= padding;
    }
    // The message is filled only after every check has passed. Its data pointer refers into the
    // caller's buffer, so it must not outlive that buffer.
    message->subtype = buffer[0] & 0x1F;
    message->ssrc = NetATE_Read32(buffer + 4);
    message->data = buffer + kAppHeaderSize;
    message->dataLength = dataLength;
    message->packetLength = packetLength;
    return NETATE_OK;
}

uint32_t NetATE_BuildApp(uint8_t *out, uint32_t outSize, uint8_t subtype, uint32_t ssrc, const uint8_t *data,
                         uint32_t dataLength)
{
    // Capping dataLength first keeps the sum for total from wrapping before it is compared with
    // outSize. Null data is accepted when there is nothing to copy.
    if (out == nullptr || (data == nullptr && dataLength > 0) || dataLength > 0x3FFF0u) {
        return 0;
    }
    // The outer modulo turns a full 4 into 0. Eight data bytes need no padding; five need 3,
    // giving 12 + 5 + 3 = 20 bytes and a length field of 4.
    uint32_t padding = (4 - dataLength % 4) % 4;
    uint32_t total = kAppHeaderSize + dataLength + padding;
    if (total > outSize || total / 4 - 1 > 0xFFFF) {
        return 0;
    }
    out[0] = static_cast<uint8_t>(0x80 | (padding != 0 ? 0x20 : 0) | (subtype & 0x1F));
    out[1] = kRtcpAppType;
    NetATE_Write16(out + 2, static_cast<uint16_t>(total / 4 - 1));
    NetATE_Write32(out + 4, ssrc);
    (void)memcpy_s(out + 8, outSize - 8, kAppName, sizeof(kAppName));
    if (dataLength > 0) {
        (void)memcpy_s(out + kAppHeaderSize, outSize - kAppHeaderSize, data, dataLength);
    }
    // Three padding bytes come out as 0, 0, 3, the form NetATE_ParseApp takes off again.
    for (uint32_t i = 0; i < padding; ++i) {
        out[kAppHeaderSize + dataLength + i] = (i + 1 == padding) ? static_cast<uint8_t>(padding) : 0;
    }
    return total;
}

uint32_t NetATE_WriteNetAppData(const NetAppReport &report, bool shortForm, uint8_t out[kNetAppLongSize])
{
    // Only the first 8 bytes of out are written here, so the returned size, not the array size, is
    // the data length to send.
    if (shortForm) {
        const uint16_t fields[4] = {report.netState, report.lostRate, report.curRecvBR, report.maxRecvBR};
        for (int i = 0; i < 4; ++i) {
            PutLe16(out + 2 * i, fields[i]);
        }
        return kNetAppShortSize;
    }
    // stateType sits second in this form, which moves lostRate to offset 4 from offset 2 in the
    // short form. NetATE_ReadNetAppData relies on both orders.
    const uint16_t fields[8] = {report.netState,  report.stateType,        report.lostRate,  report.curRecvBR,
                                report.maxRecvBR, report.longTermLossRate, report.lostTimes, report.lostSize};
    for (int i = 0; i < 8; ++i) {
        PutLe16(out + 2 * i, fields[i]);
    }
    return kNetAppLongSize;
}

int32_t NetATE_ReadNetAppData(const uint8_t *data, uint32_t length, NetAppReport *report, bool *shortForm)
{
    if (data == nullptr || report == nullptr || shortForm == nullptr) {
        return NETATE_ERR_PACKET;
    }
    // Decoding into a zeroed local gives the short form its zero fields and leaves the caller's
    // report untouched when the length is wrong.
    NetAppReport read{};
    if (length == kNetAppLongSize) {
        read.netState = GetLe16(data);
        read.stateType = GetLe16(data + 2);
        read.lostRate = GetLe16(data + 4);
        read.curRecvBR = GetLe16(data + 6);
        read.maxRecvBR = GetLe16(data + 8);
        read.longTermLossRate = GetLe16(data + 10);
        read.lostTimes = GetLe16(data + 12);
        read.lostSize = GetLe16(data + 14);
        *shortForm = false;
    } else if (length == kNetAppShortSize) {
        read.netState = GetLe16(data);
        read.lostRate = GetLe16(data + 2);
        read.curRecvBR = GetLe16(data + 4);
        read.maxRecvBR = GetLe16(data + 6);
        *shortForm = true;
    } else {
        return NETATE_ERR_PACKET;
    }
    *report = read;
    return NETATE_OK;
}

void NetATE_WriteJitterAppData(const JitterAppReport &report, uint8_t out[kJitterAppSize])
{
    out[0] = 0;
    out[1] = report.level;
    NetATE_Write16(out + 2, report.jitter);
    NetATE_Write16(out + 4, report.value2);
    NetATE_Write16(out + 6, report.value3);
}

int32_t NetATE_ReadJitterAppData(const uint8_t *data, uint32_t length, JitterAppReport *report)
{
    // Longer data is accepted and its tail ignored, unlike NetAPP, where the exact length selects
    // the form.
    if (data == nullptr || report == nullptr || length < kJitterAppSize) {
        return NETATE_ERR_PACKET;
    }
    report->level = data[1];
    report->jitter = NetATE_Read16(data + 2);
    report->value2 = NetATE_Read16(data + 4);
    report->value3 = NetATE_Read16(data + 6);
    return NETATE_OK;
}

void NetATE_WriteExtendAppData(const JitterReportBlock &block, uint8_t out[kExtendAppSize])
{
    out[0] = 0;
    // The reader takes these two bytes as separate counts: a first value of 515 (0x0203) arrives
    // as count1 = 3 and count2 = 2. The loss counts after it wrap at 256, so 300 is sent as 44.
    PutLe16(out + 1, block.values[0]);
    out[3] = static_cast<uint8_t>(block.values[1] & 0xFF);
    out[4] = static_cast<uint8_t>(block.values[2] & 0xFF);
    out[5] = static_cast<uint8_t>(block.values[3] & 0xFF);
    NetATE_Write16(out + 6, block.receivedRate);
}

int32_t NetATE_ReadExtendAppData(const uint8_t *data, uint32_t length, ExtendAppReport *report)
{
    if (data == nullptr || report == nullptr || length < kExtendAppSize) {
        return NETATE_ERR_PACKET;
    }
    report->count1 = data[1];
    report->count2 = data[2];
    report->lostNum = data[3];
    report->lostNumIn2Frm = data[4];
    report->lostNumIn3Frm = data[5];
    report->remoteReceivedBitrate = NetATE_Read16(data + 6);
    return NETATE_OK;
}

}  // namespace vme_v_netate
