// Writing an outgoing audio RTP packet: payload encryption, sequence and
// timestamp, header, the extension block (profile 0x1000, two-byte
// elements) with SEI chunks, and the own source's figures.
#include "audio_engine/log/vme_log.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "support/securec.h"

namespace {

// Builds an outgoing audio packet inside the packet's own data area. The payload is first copied
// aside and encrypted; then, under the session's lock, the own source supplies sequence number and
// timestamp, the extension is written behind the space left for the fixed header, and header and
// payload follow. The extension must come before the payload because its size decides where the
// payload starts. Sequence and timestamp state lives in the own source between calls, and
// ucFirstSend selects whether the packet opens the stream or continues it.
constexpr uint32_t kHeaderBytes = 12;
// An element's length is a single byte, so 255 is the most one element can carry.
constexpr uint32_t kSeiChunk = 255;
constexpr uint32_t kSeiChunks = 2;

// Writes elements into a bounded block.
class ExtensionWriter {
public:
    ExtensionWriter(uint8_t *data, uint32_t capacity) : data_(data), capacity_(capacity) {}

    bool Element(uint8_t id, const uint8_t *value, uint32_t length)
    {
        // Two bytes are needed for id and length besides the value. The check comes before any
        // write, so an element that does not fit leaves the block and used_ as they were.
        if (length > 255 || used_ + 2 + length > capacity_) {
            return false;
        }
        data_[used_++] = id;
        data_[used_++] = static_cast<uint8_t>(length);
        if (length > 0 && memcpy_s(data_ + used_, capacity_ - used_, value, length) != 0) {
            return false;
        }
        used_ += length;
        return true;
    }
    // Pads with zero bytes to a whole number of words; the byte count.
    uint32_t Finish()
    {
        // Zero works as padding because the parser skips an id of 0 as a lone byte without a
        // length.
        while (used_ % 4 != 0 && used_ < capacity_) {
            data_[used_++] = 0;
        }
        return used_;
    }

private:
    uint8_t *data_;
    uint32_t capacity_;
    uint32_t used_ = 0;
};

// The value grows with the layers: 2 bytes of descriptors for one layer, 4 with the middle size
// for two, and 6 with the high size first for three or more. The receiver can tell the forms apart
// by the element's length.
bool WriteSvc(ExtensionWriter &writer, const VME_RTP_SVC_DESC_STRU &svc, uint16_t highSize, uint16_t middleSize)
{
    uint8_t value[6] = {0};
    value[0] = static_cast<uint8_t>((svc.ucLayers << 4) | (svc.aucDesc[0] & 0x0F));
    value[1] = static_cast<uint8_t>((svc.aucDesc[1] << 4) | (svc.aucDesc[2] & 0x0F));
    uint32_t length = 2;
    if (svc.ucLayers >= 3) {
        VmePutBe16(value + 2, highSize);
        VmePutBe16(value + 4, middleSize);
        length = 6;
    } else if (svc.ucLayers == 2) {
        VmePutBe16(value + 2, middleSize);
        length = 4;
    }
    return writer.Element(kVmeExtIdSvc, value, length);
}

// SEI data the application hands over, in at most two chunks.
bool WriteSei(ExtensionWriter &writer)
{
    VME_SeiSendCallback send = g_vmeRtpCallbacks.seiSend.load();
    if (send == nullptr) {
        return true;
    }
    uint8_t buffer[VME_RTP_SEI_MAX + 1] = {0};
    uint32_t length = 0;
    if (send(buffer, sizeof(buffer), &length) != 0) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "sei send pro fail");
        // A failing callback costs the packet its SEI data and nothing else. False is kept for a
        // block that has run out of room, which makes the whole packing fail.
        return true;
    }
    length = length > VME_RTP_SEI_MAX ? VME_RTP_SEI_MAX : length;
    uint32_t sent = 0;
    for (uint32_t chunk = 0; chunk < kSeiChunks && sent < length; ++chunk) {
        // With 300 bytes the first chunk takes 255 and the second 45. Data beyond 510 bytes is
        // left out and logged below. The parser joins the chunks again in their order.
        uint32_t part = length - sent > kSeiChunk ? kSeiChunk : length - sent;
        if (!writer.Element(kVmeExtIdSei, buffer + sent, part)) {
            return false;
        }
        sent += part;
    }
    if (sent < length) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "fail valid count %d leftLen %u, len %u", static_cast<int>(kSeiChunks),
                length - sent, length);
    }
    return true;
}

// The extension block after the header; its byte count, 0 on overflow.
uint32_t WriteExtension(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, const VME_RTP_SVC_DESC_STRU *svc,
                        uint16_t highSize, uint16_t middleSize, uint8_t *block, uint32_t capacity)
{
    const VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    // The first four bytes are left for the profile and the word count, which is known only after
    // the elements are written and padded.
    ExtensionWriter writer(block + 4, capacity - 4);
    uint8_t level = static_cast<uint8_t>(rtp.stExt.ucAudioLevel & 0x7F);
    uint8_t user[8];
    for (int i = 0; i < 8; ++i) {
        // Puts the most significant byte first: i = 0 shifts by 56 and i = 7 by 0.
        user[i] = static_cast<uint8_t>(session->ullUserId >> (56 - 8 * i));
    }
    uint8_t seq[2];
    VmePutBe16(seq, rtp.usSeq);
    uint8_t marker = rtp.stExt.ucDataTypeMarker;
    // The chain stops at the first element that does not fit. The marker element is written just
    // for the values 1 and 2; any other value counts as success without it.
    bool ok = writer.Element(kVmeExtIdLevel, &level, 1) && writer.Element(kVmeExtIdUser, user, sizeof(user)) &&
              (svc == nullptr || WriteSvc(writer, *svc, highSize, middleSize)) && writer.Element(kVmeExtIdSeq, seq, 2) &&
              ((marker != 1 && marker != 2) || writer.Element(kVmeExtIdMarker, &marker, 1)) && WriteSei(writer);
    if (!ok) {
        return 0;
    }
    uint32_t bytes = writer.Finish();
    VmePutBe16(block, VME_RTP_EXT_PROFILE);
    VmePutBe16(block + 2, bytes / 4);
    // The word count leaves out the four-byte block header, while the returned size includes it.
    // Level (3 bytes), user (10) and sequence (4) make 17, padded to 20: 5 words are written and
    // 24 is returned.
    return bytes + 4;
}

}  // namespace

uint32_t VME_RtpRtcp_PackRtpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet,
                                   const VME_RTP_SVC_DESC_STRU *svc, uint16_t highSize, uint16_t middleSize)
{
    if (session == nullptr || packet == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    if (rtp.uiPayloadLen > VME_PACKET_DATA_SIZE || (rtp.uiPayloadLen > 0 && rtp.pucPayload == nullptr)) {
        return VME_RTP_NOT_DONE;
    }
    // The payload may sit anywhere, the data area included: keep a copy.
    uint8_t payload[VME_PACKET_DATA_SIZE];
    // Writing the header and extension could overwrite a payload that lies in the data area, hence
    // the copy before anything is written there.
    uint32_t payloadLength = rtp.uiPayloadLen;
    if (payloadLength > 0 && memmove_s(payload, sizeof(payload), rtp.pucPayload, payloadLength) != 0) {
        return VME_RTP_NOT_DONE;
    }
    void *context = nullptr;
    // Encryption runs before the session's lock is taken, so a slow callback does not hold up the
    // other threads. The SEI callback, by contrast, is called from within the lock.
    VME_PayloadEncryptCallback encrypt = VME_Srtp_EncryptCallback(&context);
    if (encrypt != nullptr) {
        uint8_t out[VME_PACKET_DATA_SIZE] = {0};
        uint32_t outLength = 0;
        if (encrypt(context, payload, payloadLength, out, &outLength) == 0 &&
            outLength <= sizeof(out)) {
            (void)memcpy_s(payload, sizeof(payload), out, outLength);
            payloadLength = outLength;
        }
    }
    // The sending source's record is read by the RTCP control and the
    // statistics on other threads.
    VmeLockGuard guard(session->hLock);
    VME_RTP_SOURCE_STRU *own = session->pstOwn;
    uint32_t seq = own->uiMaxSeq;
    uint32_t ts = own->uiInitTs;
    // The opening packet uses the stored number and initial timestamp as they are and ignores
    // uiAdvanceSeq and uiTsOffset.
    if (own->ucFirstSend != 0) {
        own->ucFirstSend = 0;
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_INFO, "Channel [%d], First RTP Packet Prepare to Send", session->iChannel);
    } else {
        // Without uiAdvanceSeq the packet repeats the last number. After 65535 the next number is
        // 0.
        seq = rtp.uiAdvanceSeq != 0 ? own->uiMaxSeq + 1 : own->uiMaxSeq;
        seq = seq > 65535 ? 0 : seq;
        // The offset counts from the stream's initial timestamp, not from the previous packet.
        ts = own->uiInitTs + rtp.uiTsOffset;
    }
    rtp.ucVersion = 2;
    rtp.ucPadding = 0;
    rtp.ucCsrcCount = 0;
    rtp.ucExtension = session->ucExtEnabled != 0 ? 1 : 0;
    rtp.usSeq = static_cast<uint16_t>(seq);
    rtp.uiTimeStamp = ts;
    rtp.uiSsrc = own->uiSsrc;
    rtp.stExt.ullUserId = session->ullUserId;

    uint8_t *data = packet->aucData;
    uint32_t offset = kHeaderBytes;
    if (rtp.ucExtension != 0) {
        uint32_t extension = WriteExtension(session, packet, svc, highSize, middleSize, data + offset,
                                            VME_PACKET_DATA_SIZE - offset);
        if (extension == 0) {
            return VME_RTP_NOT_DONE;
        }
        rtp.usExtProfile = VME_RTP_EXT_PROFILE;
        rtp.usExtWords = static_cast<uint16_t>((extension - 4) / 4);
        rtp.pucExtData = data + offset + 4;
        offset += extension;
    }
    if (offset + payloadLength > VME_PACKET_DATA_SIZE) {
        return VME_RTP_NOT_DONE;
    }
    // Version 2 gives 0x80, or 0x90 with an extension. In the next byte a marker of 1 and payload
    // type 96 give 0xE0.
    data[0] = static_cast<uint8_t>(0x80 | (rtp.ucExtension << 4));
    data[1] = static_cast<uint8_t>(((rtp.ucMarker & 1) << 7) | (rtp.ucPayloadType & 0x7F));
    VmePutBe16(data + 2, seq);
    VmePutBe32(data + 4, ts);
    VmePutBe32(data + 8, own->uiSsrc);
    if (payloadLength > 0) {
        (void)memcpy_s(data + offset, VME_PACKET_DATA_SIZE - offset, payload, payloadLength);
    }
    // The caller's payload pointer is replaced: from here on the fields describe the bytes as they
    // will be sent, after any encryption.
    rtp.pucPayload = data + offset;
    rtp.uiPayloadLen = payloadLength;
    packet->uiLength = offset + payloadLength;
    packet->uiPacketType = VME_PACKET_TYPE_RTP;

    // The timestamp, number and counts are stored after the last failing return, so a packet that
    // could not be built is not counted. The reset of the send state continues from uiLastSentTs
    // and uiMaxSeq.
    session->uiLastSentTs = ts;
    own->uiMaxSeq = seq;
    own->uiPackets++;
    own->uiOctets += payloadLength;
    own->uiLastSend = VME_OS_GetTickCount();
    own->ucSender = 1;
    own->ucWeSent = 1;
    session->uiSenders = 1;
    return VME_RTP_OK;
}
