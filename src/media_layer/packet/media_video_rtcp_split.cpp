// The split of a received compound RTCP packet (see media_video_rtcp_split.h).
#include "media_layer/packet/media_video_rtcp_split.h"

#include "media_layer/common/media_log.h"
#include "media_layer/packet/media_video_rtcp_parse.h"
#include "support/securec.h"

namespace {

// Appends data when the packet stays within 1500 bytes.
bool Append(rtcpSRData &packet, const uint8_t *data, uint32_t len)
{
    // The sum is made in 32 bits, so the 16-bit length cannot wrap before the test. With 1480
    // bytes in the packet, 20 more give 1500 and fit; 21 are refused and the packet stays as it
    // was.
    if (static_cast<uint32_t>(packet.usLen) + len > RTCP_SINGLE_MAX_LEN) {
        return false;
    }
    if (len > 0 && memcpy_s(packet.aucData + packet.usLen, sizeof(packet.aucData) - packet.usLen, data, len) != 0) {
        return false;
    }
    packet.usLen = static_cast<uint16_t>(packet.usLen + len);
    return true;
}

// Copies just the used bytes. Whatever an earlier, longer packet left behind usLen stays in the
// target, so readers must go by usLen.
void CopyPacket(rtcpSRData &to, const rtcpSRData &from)
{
    to.uiSsrc = from.uiSsrc;
    to.usLen = from.usLen;
    (void)memcpy_s(to.aucData, sizeof(to.aucData), from.aucData, from.usLen);
}

// Puts each entry of a feedback table on the last packet of its SSRC, or on
// a new packet made from the head while the output has room.
void PlaceEntries(rtcpBlockData *work, uint32_t table, uint32_t outputRoom)
{
    const uint32_t entries = work->auiCount[table];
    for (uint32_t e = 0; e < entries; ++e) {
        const RtcpSingleBlock &entry = work->astTable[table][e];
        // A reference, not a copy: a packet added for one entry is seen by the search for the
        // next, so two entries of a new SSRC share one packet.
        uint32_t &n = work->uiPacketCount;
        uint32_t match = 0;
        // The search starts at 1 because packet 0 is the head and stands for no stream, which also
        // lets match 0 mean "none". It runs on after a hit, so the last packet of the SSRC wins.
        for (uint32_t i = 1; i < n; ++i) {
            if (work->astPacket[i].uiSsrc == entry.uiSsrc) {
                match = i;
            }
        }
        // An entry too long for its packet is dropped here; no second packet is begun for the same
        // SSRC.
        if (match != 0) {
            (void)Append(work->astPacket[match], entry.aucData, entry.usLen);
            continue;
        }
        const rtcpSRData &head = work->astPacket[0];
        // Without a head (n is 0) there is nothing to build on. Packet 0 is not output, so a
        // packet at index n is output number n: with room for 2, n = 2 is still made and n = 3 is
        // not. Testing the length before the copy avoids a packet that holds the head but not its
        // entry.
        if (n == 0 || n >= RTCP_ASSEMBLED_PACKETS || n > outputRoom ||
            static_cast<uint32_t>(head.usLen) + entry.usLen > RTCP_SINGLE_MAX_LEN) {
            continue;
        }
        CopyPacket(work->astPacket[n], head);
        work->astPacket[n].uiSsrc = entry.uiSsrc;
        (void)Append(work->astPacket[n], entry.aucData, entry.usLen);
        ++n;
    }
}

}  // namespace

// Sorts the one mixed TMMB table into the two lists by ucFmt, keeping the order of arrival within
// each. The table can hold 30 entries, so of 28 TMMBR entries the last 3 are dropped.
void BuildFbTmmbrInfo(const rtcpBlockData *work, FbTmmbrInfo *tmmbr)
{
    uint32_t requests = 0;
    uint32_t notes = 0;
    for (uint32_t e = 0; e < work->auiCount[RTCP_TABLE_TMMB]; ++e) {
        const RtcpSingleBlock &entry = work->astTable[RTCP_TABLE_TMMB][e];
        if (entry.ucFmt == RTCP_FMT_TMMBR && requests < RTCP_TMMB_ENTRIES) {
            tmmbr->astTmmbr[requests++] = FbTmmbrEntry{entry.uiSsrc, entry.uiValue};
        } else if (entry.ucFmt == RTCP_FMT_TMMBN && notes < RTCP_TMMB_ENTRIES) {
            tmmbr->astTmmbn[notes++] = FbTmmbrEntry{entry.uiSsrc, entry.uiValue};
        }
    }
    // A kind that did not occur leaves its count unwritten, which is why the caller has to clear
    // the structure first: an old count would otherwise pass for new entries.
    if (requests != 0) {
        tmmbr->rtcpTMMBRNum = static_cast<uint8_t>(requests);
    }
    if (notes != 0) {
        tmmbr->rtcpTMMBNNum = static_cast<uint8_t>(notes);
    }
}

// Starts the packet list afresh. The packets of an earlier report table are overwritten, so they
// must have been copied to the output before this runs for the next table.
void VME_CopyPacketData(rtcpBlockData *work, uint32_t table)
{
    const uint32_t entries = work->auiCount[table];
    work->uiPacketCount = 0;
    for (uint32_t e = 0; e < entries && e < RTCP_ASSEMBLED_PACKETS; ++e) {
        const RtcpSingleBlock &entry = work->astTable[table][e];
        rtcpSRData &packet = work->astPacket[e];
        packet.uiSsrc = entry.uiSsrc;
        packet.usLen = entry.usLen;
        (void)memcpy_s(packet.aucData, sizeof(packet.aucData), entry.aucData, entry.usLen);
        ++work->uiPacketCount;
    }
}

void VME_HandleFeedbackPacket(rtcpBlockData *work, uint32_t outputRoom)
{
    PlaceEntries(work, RTCP_TABLE_NACK, outputRoom);
}

void VME_HandlePsfbPacket(rtcpBlockData *work, uint32_t outputRoom)
{
    PlaceEntries(work, RTCP_TABLE_PSFB, outputRoom);
}

void VME_HandleArqPacket(rtcpBlockData *work, uint32_t outputRoom)
{
    PlaceEntries(work, RTCP_TABLE_ARQ, outputRoom);
}

// The order of the steps matters: shared blocks first, feedback next, output last. Feedback
// packets are cloned from packet 0, so the head must already carry SDES, BYE and XR by then. A
// block that does not fit is left out of that packet alone, and a shorter one after it may still
// go in.
void VME_HandleSrRrPacket(rtcpBlockData *work, const RtcpSingleBlock *sdes, bool hasSdes,
                          const RtcpSingleBlock *bye, bool hasBye, const RtcpSingleBlock *xr, bool feedback,
                          rtcpSRData *output, uint32_t *outCount, uint32_t capacity)
{
    const uint32_t n = work->uiPacketCount;
    for (uint32_t i = 0; i < n; ++i) {
        if (hasSdes) {
            (void)Append(work->astPacket[i], sdes->aucData, sdes->usLen);
        }
        if (hasBye) {
            (void)Append(work->astPacket[i], bye->aucData, bye->usLen);
        }
        if (xr != nullptr && xr->usLen != 0) {
            (void)Append(work->astPacket[i], xr->aucData, xr->usLen);
        }
    }
    // Measured once, before anything is output, so for the second report table it is what the
    // first one left. A full output gives 0, which stops PlaceEntries from making packets.
    const uint32_t room = *outCount < capacity ? capacity - *outCount : 0;
    if (feedback) {
        VME_HandleFeedbackPacket(work, room);
        VME_HandlePsfbPacket(work, room);
        VME_HandleArqPacket(work, room);
    }
    // Packet 0 is skipped, so a report without report blocks yields output just when feedback made
    // a packet. An empty RR with a NACK gives one packet: the 8-byte head, the shared blocks and
    // the NACK.
    for (uint32_t i = 1; i < work->uiPacketCount && *outCount < capacity; ++i) {
        CopyPacket(output[*outCount], work->astPacket[i]);
        ++*outCount;
    }
}

// Walks the blocks once, filling the per-type tables and the three shared records, then assembles
// per report table. An SR with reports on streams A and B, an SDES and a NACK for B make three
// packets in the work area: the head, A and B. Two are output: A with SR and SDES, B with SR, SDES
// and NACK.
uint32_t VME_ParseRtcpToSingleStreamForZD84(const uint8_t *packet, uint32_t length, rtcpSRData *output,
                                            uint32_t *outCount, uint32_t capacity, FbTmmbrInfo *tmmbr,
                                            rtcpBlockData *work)
{
    if (work == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "rtcpBlockData is NULL");
        return 1;
    }
    if (packet == nullptr || output == nullptr || outCount == nullptr || tmmbr == nullptr) {
        return 1;
    }
    // The work area is kept between calls, so the counts must be cleared; old entry bytes stay but
    // lie beyond the counts.
    for (uint32_t &count : work->auiCount) {
        count = 0;
    }
    work->uiPacketCount = 0;
    work->uiArqSkipped = 0;
    *outCount = 0;
    RtcpSingleBlock sdes{};
    RtcpSingleBlock bye{};
    RtcpSingleBlock xr{};
    uint32_t sdesCount = 0;
    bool hasBye = false;

    const uint8_t *block = packet;
    uint32_t remaining = length;
    while (remaining > 0) {
        uint8_t type = 0;
        if (CheckPacketHeader(block, remaining, &type) == 0) {
            break;
        }
        uint32_t blockLen = 0;
        uint32_t ret = 0;
        uint32_t *counts = work->auiCount;
        switch (type) {
            case RTCP_TYPE_SR:
                ret = VME_ParseSRPacket(block, &blockLen, work->astTable[RTCP_TABLE_SR], &counts[RTCP_TABLE_SR],
                                        RTCP_TABLE_ENTRIES, remaining);
                break;
            case RTCP_TYPE_RR:
                ret = VME_ParseRRPacket(block, &blockLen, work->astTable[RTCP_TABLE_RR], &counts[RTCP_TABLE_RR],
                                        RTCP_TABLE_ENTRIES, remaining);
                break;
            case RTCP_TYPE_SDES:
                ret = VME_ParseSDESPacket(block, &blockLen, &sdes, &sdesCount, 1, remaining);
                break;
            case RTCP_TYPE_BYE:
                ret = VME_ParseBYEPacket(block, &blockLen, remaining);
                // Several BYE blocks are joined back to back in one record. One that would take
                // the record past 1500 bytes is left out, and the walk still steps over it.
                if (ret == 0 && static_cast<uint32_t>(bye.usLen) + blockLen <= RTCP_SINGLE_MAX_LEN) {
                    (void)memcpy_s(bye.aucData + bye.usLen, sizeof(bye.aucData) - bye.usLen, block, blockLen);
                    bye.usLen = static_cast<uint16_t>(bye.usLen + blockLen);
                    bye.ucType = RTCP_TYPE_BYE;
                    hasBye = true;
                }
                break;
            case RTCP_TYPE_RTPFB:
                ret = VME_ParseRTPFBPacket(block, &blockLen, work->astTable[RTCP_TABLE_NACK],
                                           &counts[RTCP_TABLE_NACK], work->astTable[RTCP_TABLE_TMMB],
                                           &counts[RTCP_TABLE_TMMB], RTCP_TABLE_ENTRIES, remaining);
                break;
            case RTCP_TYPE_PSFB:
                ret = VME_ParsePSFBPacket(block, &blockLen, work->astTable[RTCP_TABLE_PSFB],
                                          &counts[RTCP_TABLE_PSFB], RTCP_TABLE_ENTRIES, remaining);
                break;
            case RTCP_TYPE_ARQ: {
                if ((block[0] & 0x80) != 0) {
                    // An extended report, not an ARQ block: its sender's
                    // time and the answers to it go with every packet.
                    ret = VME_ParseXRPacket(block, &blockLen, &xr, remaining);
                    break;
                }
                // Only the first ARQ block is taken; later ones are stepped
                // over by their length and counted.
                const uint32_t before = counts[RTCP_TABLE_ARQ];
                ret = VME_ParseARQPacket(block, &blockLen, work->astTable[RTCP_TABLE_ARQ], &counts[RTCP_TABLE_ARQ],
                                         RTCP_ARQ_PER_PACKET, remaining);
                if (ret == 0 && blockLen != 0 && counts[RTCP_TABLE_ARQ] == before) {
                    ++work->uiArqSkipped;
                }
                break;
            }
            default:  // APP and types this split does not know: stepped over
                ret = VME_ParseAPPPacket(block, &blockLen, remaining);
                break;
        }
        if (ret != 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "1 == ret !");
            break;
        }
        // A zero length would keep the walk on the same block forever. Returning here leaves
        // *outCount at 0 and *tmmbr untouched, even if earlier blocks were good.
        if (blockLen == 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_ParseARQPacket RecvPacketLen : %u", remaining);
            return 1;
        }
        // The subtraction cannot wrap: a parser fails a block that announces more than the
        // remaining bytes, and the walk has ended by then.
        block += blockLen;
        remaining -= blockLen;
    }

    BuildFbTmmbrInfo(work, tmmbr);
    // Feedback goes to the first table that has entries; placing it again for the RR after an SR
    // would send it twice. With neither SR nor RR there is no head, so NACK, PSFB and ARQ entries
    // yield nothing, while TMMB entries were already handed over.
    bool feedback = true;
    for (const uint32_t table : {static_cast<uint32_t>(RTCP_TABLE_SR), static_cast<uint32_t>(RTCP_TABLE_RR)}) {
        if (work->auiCount[table] == 0) {
            continue;
        }
        VME_CopyPacketData(work, table);
        VME_HandleSrRrPacket(work, &sdes, sdesCount != 0, &bye, hasBye, &xr, feedback, output, outCount, capacity);
        feedback = false;
    }
    return 0;
}
