// Parsing an incoming audio RTP packet without ever reading past it, and
// the per-source reception figures (RFC 3550 A.1 sequence tracking with
// MAX_DROPOUT 3000 and MAX_MISORDER 100, interarrival jitter).
#include <cmath>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "support/securec.h"

namespace {

// Turns received bytes into RTP fields and reception figures. The header parser checks each length
// against the packet before reading, collects SEI chunks into the caller's buffer and leaves the
// payload pointing into the packet. The update entry then passes the SEI data to the application,
// updates the session and source records under the lock, and decrypts the payload in place last. A
// packet that fails to parse changes none of those records.
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kMinPacket = 12;
constexpr uint32_t kMaxPayload = 1988;
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kLateLimit = 65536 - 100;
constexpr uint32_t kWindowMs = 5000;

// Elements of a 0x1000 block in [at, end); false when one runs past it.
bool ParseElements(VME_RTP_FIELDS_STRU &rtp, const uint8_t *at, const uint8_t *end, uint8_t *sei,
                   uint32_t *seiLength)
{
    while (at < end) {
        uint8_t id = at[0];
        // A zero id is one byte without a length, so the walk moves on by one.
        if (id == 0) {  // padding
            at++;
            continue;
        }
        // The first test must come first: with a single byte left, at[1] would lie past the end
        // and the remaining size would be negative.
        if (end - at < 2 || static_cast<uint32_t>(end - at - 2) < at[1]) {
            return false;
        }
        uint32_t length = at[1];
        const uint8_t *value = at + 2;
        if (id == 16 && length >= 1) {
            // A redundant packet lists its blocks' levels, the primary's
            // last; a level left unread would read as the loudest (0).
            rtp.stExt.ucAudioLevel = static_cast<uint8_t>(value[length - 1] & 0x7F);
        } else if (id == 17 && length == 8) {
            rtp.stExt.ullUserId = (static_cast<uint64_t>(VmeBe32(value)) << 32) | VmeBe32(value + 4);
        } else if (id == 19 && length == 2) {
            rtp.stExt.usSeqCopy = static_cast<uint16_t>(VmeBe16(value));
        } else if (id == 20 && length == 1) {
            rtp.stExt.ucDataTypeMarker = value[0];
        } else if (id == 1 && sei != nullptr && seiLength != nullptr) {
            // Chunks are appended in arrival order. One that would exceed the limit is dropped and
            // logged, and parsing goes on with the next element.
            if (*seiLength + length <= VME_RTP_SEI_MAX) {
                (void)memcpy_s(sei + *seiLength, VME_RTP_SEI_MAX + 1 - *seiLength, value, length);
                *seiLength += length;
            } else {
                VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "RTP parse sei fail seivalidLen %u ucExtLen %u", *seiLength,
                        length);
            }
        }
        // Unknown ids, and known ones with an unexpected length, are stepped over by their length,
        // so new elements do not break the parse.
        at = value + length;
    }
    return true;
}

// RFC 3550 A.1: true when the packet counts.
bool UpdateSequence(VME_RTP_SOURCE_STRU &source, uint32_t seq)
{
    // Forward distance modulo 65536: from 65534 to 2 it is 4, not a large step back.
    uint32_t udelta = (seq - source.uiMaxSeq) & 0xFFFF;
    if (udelta < kMaxDropout) {
        // A small forward distance to a lower number means that the 16-bit counter wrapped, so one
        // full cycle is added.
        if (seq < source.uiMaxSeq) {
            source.uiCycles += 65536;
        }
        source.uiMaxSeq = seq;
        return true;
    }
    // With a maximum of 100, number 98 gives 65534, which is above the limit of 65436. The packet
    // counts as received but the maximum stays.
    if (udelta > kLateLimit) {
        return true;  // late or duplicate
    }
    if (seq == source.uiBadSeq) {
        // Two sequential packets after a jump: the sender restarted.
        source.uiBaseSeq = seq;
        source.uiMaxSeq = seq;
        // No 16-bit number can equal 65537, so the next jump has to be confirmed afresh.
        source.uiBadSeq = 65537;
        // The expected count is derived from base, maximum and cycles, so the received counts and
        // both prior values must restart together with the new base.
        source.uiCycles = 0;
        source.uiReceived = 0;
        source.uiRecvOctets = 0;
        source.uiExpectedPrior = 0;
        source.uiReceivedPrior = 0;
        return true;
    }
    // Remembers the number that would confirm the jump. After a maximum of 100, packet 5000 is
    // refused and 5001 is awaited; if it comes, the source restarts there.
    source.uiBadSeq = (seq + 1) & 0xFFFF;
    return false;
}

void UpdateJitter(VME_RTP_SOURCE_STRU &source, uint32_t ts, uint32_t now, uint32_t clockRate)
{
    int32_t arrival = static_cast<int32_t>(now - source.uiLastArrival);
    int32_t tsDelta = static_cast<int32_t>(ts - source.uiLastTs);
    // Skipped when the clock reads earlier than at the last packet. The last values are still
    // stored below, so the next packet is measured against this one.
    if (arrival >= 0 && std::abs(static_cast<int64_t>(tsDelta)) < 0x7FFFFFFF) {
        // Both terms are milliseconds. Packets 25 ms apart whose timestamps differ by 320 at 16000
        // Hz give 25 - 20 = 5; a jitter of 8 then becomes (15 * 8 + 5) / 16 = 7.8.
        float d = static_cast<float>(arrival) - static_cast<float>(tsDelta) / (static_cast<float>(clockRate) / 1000.0F);
        float magnitude = std::fabs(d);
        source.fJitter = (15.0F * source.fJitter + magnitude) / 16.0F;
        // Once 5000 ms have passed, the window maximum starts over from this packet's value, not
        // from zero.
        if (now - source.uiWindowStart >= kWindowMs) {
            source.uiWindowStart = now;
            source.fJitterWindowMax = magnitude;
        } else if (magnitude > source.fJitterWindowMax) {
            source.fJitterWindowMax = magnitude;
        }
        uint32_t gap = static_cast<uint32_t>(arrival);
        source.uiGapSinceReport = gap > source.uiGapSinceReport ? gap : source.uiGapSinceReport;
        source.uiGapMax = gap > source.uiGapMax ? gap : source.uiGapMax;
    }
    source.uiLastTs = ts;
    source.uiLastArrival = now;
}

void Decrypt(VME_RTP_FIELDS_STRU &rtp)
{
    void *context = nullptr;
    VME_PayloadDecryptCallback decrypt = VME_Srtp_DecryptCallback(&context);
    // Without a decrypt callback the payload stays as it arrived.
    if (decrypt == nullptr) {
        return;
    }
    uint8_t out[VME_PACKET_DATA_SIZE] = {0};
    uint32_t outLength = 0;
    if (decrypt(context, rtp.pucPayload, rtp.uiPayloadLen, out, &outLength) == 0 &&
        outLength <= rtp.uiPayloadLen) {
        // In place: the plain payload is never longer than the cipher text.
        (void)memcpy_s(rtp.pucPayload, rtp.uiPayloadLen, out, outLength);
        rtp.uiPayloadLen = outLength;
    }
}

}  // namespace

uint32_t VME_Rtp_ParseHeader(VME_PACKET_STRU *packet, uint8_t *sei, uint32_t *seiLength)
{
    if (packet == nullptr) {
        return VME_RTP_NULL;
    }
    const uint32_t total = packet->uiLength;
    const uint8_t *data = packet->aucData;
    // The length is tested before the first byte is looked at, and the minimum covers every fixed
    // header read below.
    if (total < kMinPacket || total > VME_PACKET_DATA_SIZE || (data[0] >> 6) != 2) {
        return VME_RTP_MALFORMED;
    }
    VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    // Clearing first keeps values of an earlier use of the packet from showing through where this
    // one carries no extension.
    rtp = VME_RTP_FIELDS_STRU{};
    rtp.ucVersion = 2;
    rtp.ucPadding = (data[0] >> 5) & 1;
    rtp.ucExtension = (data[0] >> 4) & 1;
    rtp.ucCsrcCount = data[0] & 0x0F;
    rtp.ucMarker = data[1] >> 7;
    rtp.ucPayloadType = data[1] & 0x7F;
    rtp.usSeq = static_cast<uint16_t>(VmeBe16(data + 2));
    rtp.uiTimeStamp = VmeBe32(data + 4);
    rtp.uiSsrc = VmeBe32(data + 8);
    uint32_t offset = kHeaderBytes + 4U * rtp.ucCsrcCount;
    if (offset > total) {
        return VME_RTP_MALFORMED;
    }
    for (uint32_t i = 0; i < rtp.ucCsrcCount; ++i) {
        rtp.auiCsrc[i] = VmeBe32(data + kHeaderBytes + 4 * i);
    }
    if (rtp.ucExtension != 0) {
        if (offset + 4 > total) {
            return VME_RTP_MALFORMED;
        }
        rtp.usExtProfile = static_cast<uint16_t>(VmeBe16(data + offset));
        rtp.usExtWords = static_cast<uint16_t>(VmeBe16(data + offset + 2));
        // The word count leaves out the block's own four bytes: at offset 12 with 5 words the end
        // is 12 + 4 + 20 = 36.
        uint32_t end = offset + 4 + 4U * rtp.usExtWords;
        if (end > total) {
            return VME_RTP_MALFORMED;
        }
        rtp.pucExtData = packet->aucData + offset + 4;
        // A block of another profile is skipped as a whole, but its position and word count remain
        // available in the fields.
        if (rtp.usExtProfile == VME_RTP_EXT_PROFILE &&
            !ParseElements(rtp, data + offset + 4, data + end, sei, seiLength)) {
            return VME_RTP_MALFORMED;
        }
        offset = end;
    }
    // The last byte of a padded packet gives the number of padding bytes, itself included.
    uint32_t pad = rtp.ucPadding != 0 ? data[total - 1] : 0;
    // Equality is refused too, so a packet without payload is malformed: a total of 40 with offset
    // 36 and 4 bytes of padding fails. Testing this first keeps the subtraction from wrapping.
    if (offset + pad >= total || total - offset - pad > kMaxPayload) {
        return VME_RTP_MALFORMED;
    }
    // The pointer refers to the packet's own storage, so it is good only as long as the packet is,
    // and decryption can write through it.
    rtp.pucPayload = packet->aucData + offset;
    rtp.uiPayloadLen = total - offset - pad;
    packet->uiPacketType = VME_PACKET_TYPE_RTP;
    return VME_RTP_OK;
}

namespace {

// The session's and the sending source's records from one received header,
// under the session's lock: the send path, the RTCP control and the
// statistics read them from other threads.
void UpdateSession(VME_RTP_SESSION_STRU *session, const VME_RTP_FIELDS_STRU &rtp, uint32_t now)
{
    VmeLockGuard guard(session->hLock);
    session->uiRemoteSsrc = rtp.uiSsrc;
    session->ullUserId = rtp.stExt.ullUserId;
    session->usLastRecvSeq = rtp.usSeq;
    session->uiLastRecvTs = rtp.uiTimeStamp;
    // The session's totals also include packets that the sequence check below refuses, so they can
    // exceed the source's counts.
    session->uiRecvPackets++;
    session->uiRecvOctets += rtp.uiPayloadLen;

    VME_RTP_SOURCE_STRU *source = CreateSource(session, rtp.uiSsrc, now);
    if (source != nullptr) {
        // The first packet sets every reference to itself. The sequence distance is then 0 and the
        // packet is accepted, and the jitter starts from zero differences.
        if (source->ucFirstRecv != 0) {
            source->ucFirstRecv = 0;
            source->uiBaseSeq = rtp.usSeq;
            source->uiMaxSeq = rtp.usSeq;
            source->uiInitTs = rtp.uiTimeStamp;
            source->uiMaxSeqTs = rtp.uiTimeStamp;
            source->uiLastTs = rtp.uiTimeStamp;
            source->uiLastArrival = now;
            source->uiFirstArrival = now;
            source->uiWindowStart = now;
            source->fJitterWindowMax = 0;
            VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_INFO, "Channel [%d], First RTP Packet Arrived", session->iChannel);
        }
        // Must be read before UpdateSequence, which may move the maximum.
        uint32_t before = source->uiMaxSeq;
        if (UpdateSequence(*source, rtp.usSeq)) {
            // A late packet leaves the maximum alone and must not replace its timestamp. The zero
            // count covers the first packet, whose number already is the maximum.
            if (source->uiMaxSeq != before || source->uiReceived == 0) {
                source->uiMaxSeqTs = rtp.uiTimeStamp;
            }
            for (uint32_t i = 0; i < rtp.ucCsrcCount; ++i) {
                (void)CreateSource(session, rtp.auiCsrc[i], now);
            }
            // The flag makes each source count once among the senders.
            if (source->ucSender == 0) {
                source->ucSender = 1;
                session->uiSenders++;
            }
            UpdateJitter(*source, rtp.uiTimeStamp, now, session->uiRecvClockRate);
            source->uiReceived++;
            source->uiRecvOctets += rtp.uiPayloadLen;
        }
    }
}

}  // namespace

uint32_t ParseRtpUpdateSource(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now)
{
    if (session == nullptr || packet == nullptr) {
        return VME_RTP_NULL;
    }
    // One byte more than the parser will fill, so the zeroed buffer keeps a zero behind the data.
    uint8_t sei[VME_RTP_SEI_MAX + 1] = {0};
    uint32_t seiLength = 0;
    uint32_t ret = VME_Rtp_ParseHeader(packet, sei, &seiLength);
    if (ret != VME_RTP_OK) {
        return ret;
    }
    VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
    VME_SeiRecvCallback seiRecv = g_vmeRtpCallbacks.seiRecv.load();
    // Called before the session's lock is taken here. A failing callback is logged and the packet
    // is still processed.
    if (seiLength > 0 && seiRecv != nullptr && seiRecv(sei, seiLength, rtp.stExt.ullUserId) != 0) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "g_pSeiRecvCallback fail");
    }
    UpdateSession(session, rtp, now);
    // Decryption comes after the update, so the octet counts reflect the payload as it was
    // carried, as the sending side counts it after encryption.
    Decrypt(rtp);
    return VME_RTP_OK;
}

