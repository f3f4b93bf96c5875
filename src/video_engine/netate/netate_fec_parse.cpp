// Receive side of the FEC object: recovery of the lost packets of a group
// from the packets in the receive queue (the caller holds the pool lock).
#include <string.h>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_fec_cm256.h"
#include "video_engine/netate/netate_sec3_rs.h"

namespace vme_v_netate {

namespace {

constexpr int kTraceModule = 4;
constexpr int kTraceError = 0;
constexpr int kTraceInfo = 2;
constexpr uint32_t kFrameTicks = 900;  // one frame at 100 fps of a 90 kHz clock
constexpr uint32_t kMaxGroup = 256;

struct GroupView {
    NetatePacketNode *pos[kMaxGroup];
    NetatePacketNode *before;  // the packet just before the group
    uint32_t present;
};

// Only pos[0..count) is filled and read.
void CollectGroup(VME_NetATE_PacketPool *pool, uint16_t first, uint32_t count, GroupView *view)
{
    memset(view->pos, 0, sizeof(view->pos[0]) * count);
    view->before = nullptr;
    view->present = 0;
    for (NetatePacketNode *node = pool->pUsedList->pFirst; node != nullptr; node = node->pNext) {
        const int32_t d = NetATE_SeqDiff(NetATE_Read16(node->data + 2), first);
        if (d >= 0 && static_cast<uint32_t>(d) < count) {
            if (view->pos[d] == nullptr) {
                view->pos[d] = node;
                ++view->present;
            }
        } else if (d == -1) {
            view->before = node;
        }
    }
}

uint32_t Marker(const NetatePacketNode *node)
{
    return (node->data[1] >> 7) & 1;
}

}  // namespace

int32_t VMEVideoNATEErrCorrect::SEC3Parse(VME_NetATE_PacketPool *pool, uint16_t firstSN, uint16_t lastSN, uint32_t K,
                                          uint32_t P, int32_t *newFrames)
{
    if (newFrames != nullptr) {
        *newFrames = 0;
    }
    if (pool == nullptr) {
        return NETATE_FEC_PARSE_INVALID;
    }
    const int32_t span = NetATE_SeqDiff(lastSN, firstSN);
    const uint32_t n = span < 0 ? 0 : static_cast<uint32_t>(span) + 1;
    if (n == 0 || n > kSec3MaxSymbols || K == 0 || K >= n || n - K > kSec3MaxParity) {
        return NETATE_FEC_PARSE_INVALID;
    }
    const uint32_t m = n - K;
    if (NetATE_Sec3Generator(P) == nullptr || P < m || K + P > kSec3MaxSymbols) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "sdwChkNum:%d, sdwLst:%d..", P, m);
        return NETATE_FEC_PARSE_INVALID;
    }
    if (pool->pUsedList->uiCount == 0) {
        return NETATE_FEC_PARSE_NOTHING;
    }
    GroupView view;
    CollectGroup(pool, firstSN, n, &view);
    if (view.present == n || n - view.present > m) {
        return NETATE_OK;
    }
    const NetatePacketNode *reference = nullptr;
    bool mediaMissing = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (reference == nullptr && view.pos[i] != nullptr) {
            reference = view.pos[i];
        }
        mediaMissing = mediaMissing || (i < K && view.pos[i] == nullptr);
    }
    uint8_t header[12];
    memcpy(header, reference->data, sizeof(header));
    if (!mediaMissing) {
        for (uint32_t c = 0; c < m; ++c) {
            if (view.pos[K + c] == nullptr) {
                (void)InsertFiller(pool, header, static_cast<uint16_t>(firstSN + K + c), 13);
            }
        }
        return NETATE_OK;
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "sec3parse firstsn %d,lastsn %d", firstSN, lastSN);

    const uint32_t total = K + P;
    uint8_t *rows[kSec3MaxSymbols];
    uint8_t lengthRows[kSec3MaxSymbols][2] = {};
    uint8_t markerRows[kSec3MaxSymbols] = {};
    uint8_t *lengthPtrs[kSec3MaxSymbols];
    uint8_t *markerPtrs[kSec3MaxSymbols];
    uint8_t erased[kSec3MaxSymbols] = {};
    uint8_t *area = _pSec3Area.get();
    for (uint32_t i = 0; i < total; ++i) {
        rows[i] = area + static_cast<size_t>(i) * kNetatePacketSize;
        lengthPtrs[i] = lengthRows[i];
        markerPtrs[i] = &markerRows[i];
        erased[i] = (i >= n || view.pos[i] == nullptr) ? 1 : 0;
    }
    // The FEC packets fix the parity length; they must all describe this group.
    uint32_t width = 0;
    bool haveWidth = false;
    uint32_t lastMarkerFlag = 0;
    for (uint32_t c = 0; c < m; ++c) {
        const NetatePacketNode *node = view.pos[K + c];
        if (node == nullptr) {
            continue;
        }
        NetATEFecSei sei{};
        const uint32_t hdr = NetATE_FecRtpHeaderLength(node->data, node->uiPkLen);
        if (hdr == 0 || NetATE_FecReadSei(node->data, node->uiPkLen, hdr, NalHeaderSize(), &sei) != 0 ||
            sei.K != K || ((sei.word >> 8) & 0x0F) != m || ((sei.word >> 12) & 0x0F) != P ||
            ((sei.word >> 16) & 0xFF) != c || (haveWidth && sei.parityLength != width)) {
            NETATE_TRACE(kTraceModule, kTraceError, 0, "sdwDataNum:%d,sdwDataLen:%d..", c, sei.parityLength);
            return NETATE_FEC_PARSE_INVALID;
        }
        width = sei.parityLength;
        haveWidth = true;
        memcpy(rows[K + c], node->data + sei.parityOffset, width);
        lengthRows[K + c][0] = sei.lengthParity[0];
        lengthRows[K + c][1] = sei.lengthParity[1];
        markerRows[K + c] = static_cast<uint8_t>(sei.word & 0xFF);
        lastMarkerFlag = (sei.word >> 25) & 1;
    }
    for (uint32_t i = 0; i < K; ++i) {
        NetatePacketNode *node = view.pos[i];
        if (node == nullptr) {
            continue;
        }
        const uint32_t hdr = NetATE_FecRtpHeaderLength(node->data, node->uiPkLen);
        const uint32_t payload = hdr == 0 ? 0 : node->uiPkLen - hdr;
        if (hdr == 0 || payload > width) {
            return NETATE_FEC_PARSE_INVALID;
        }
        memcpy(rows[i], node->data + hdr, payload);
        memset(rows[i] + payload, 0, width - payload);
        lengthRows[i][0] = static_cast<uint8_t>(payload >> 8);
        lengthRows[i][1] = static_cast<uint8_t>(payload);
        markerRows[i] = static_cast<uint8_t>(Marker(node));
        // The jitter buffer clears the marker of parameter-set packets; the
        // trailer keeps it (set in the queue once the group decodes).
        if (i == K - 1 && lastMarkerFlag != 0) {
            markerRows[i] = 1;
        }
    }
    uint8_t *scratch = area + static_cast<size_t>(kSec3MaxSymbols) * kNetatePacketSize;
    if (NetATE_Sec3DecodeErasures(lengthPtrs, K, P, 2, erased, scratch) != 0 ||
        NetATE_Sec3DecodeErasures(markerPtrs, K, P, 1, erased, scratch) != 0) {
        return NETATE_FEC_PARSE_INVALID;
    }
    // With spare parity the lengths and markers must form a codeword again:
    // packets of another group or a damaged one are not built from.
    uint8_t checkLength[kSec3MaxParity][2];
    uint8_t checkMarker[kSec3MaxParity];
    uint8_t *checkLengthPtrs[kSec3MaxParity];
    uint8_t *checkMarkerPtrs[kSec3MaxParity];
    uint32_t two[kSec3MaxMedia];
    uint32_t one[kSec3MaxMedia];
    for (uint32_t c = 0; c < P; ++c) {
        checkLengthPtrs[c] = checkLength[c];
        checkMarkerPtrs[c] = &checkMarker[c];
    }
    for (uint32_t i = 0; i < K; ++i) {
        two[i] = 2;
        one[i] = 1;
    }
    (void)NetATE_Sec3Encode(lengthPtrs, two, K, P, 2, checkLengthPtrs);
    (void)NetATE_Sec3Encode(markerPtrs, one, K, P, 1, checkMarkerPtrs);
    for (uint32_t c = 0; c < P; ++c) {
        if (memcmp(checkLength[c], lengthRows[K + c], 2) != 0 || checkMarker[c] != markerRows[K + c]) {
            return NETATE_FEC_PARSE_INVALID;
        }
    }
    for (uint32_t i = 0; i < K; ++i) {
        const uint32_t length = (static_cast<uint32_t>(lengthRows[i][0]) << 8) | lengthRows[i][1];
        if (view.pos[i] == nullptr && (length > width || markerRows[i] > 1 || length + 12 > kNetatePacketSize)) {
            return NETATE_FEC_PARSE_INVALID;
        }
    }
    if (NetATE_Sec3DecodeErasures(rows, K, P, width, erased, scratch) != 0) {
        return NETATE_FEC_PARSE_INVALID;
    }

    // Frames of the group: a marker ends one. A frame takes the timestamp of
    // its received packets; a wholly lost one its neighbour's +- one frame per
    // frame between them.
    uint32_t frameOf[kSec3MaxMedia];
    uint32_t frames = 0;
    for (uint32_t i = 0; i < K; ++i) {
        frameOf[i] = frames;
        if (markerRows[i] != 0 && i + 1 < K) {
            ++frames;
        }
    }
    ++frames;
    uint32_t frameTs[kSec3MaxMedia];
    bool known[kSec3MaxMedia] = {};
    for (uint32_t i = 0; i < K; ++i) {
        if (view.pos[i] != nullptr && !known[frameOf[i]]) {
            frameTs[frameOf[i]] = NetATE_Read32(view.pos[i]->data + 4);
            known[frameOf[i]] = true;
        }
    }
    if (!known[0] && view.before != nullptr && Marker(view.before) == 0) {
        frameTs[0] = NetATE_Read32(view.before->data + 4);  // the frame began before the group
        known[0] = true;
    }
    int32_t appeared = 0;
    bool anyKnown = false;
    for (uint32_t f = 0; f < frames; ++f) {
        anyKnown = anyKnown || known[f];
    }
    if (!anyKnown) {
        // Only FEC packets arrived: they carry the last media packet's timestamp.
        frameTs[frames - 1] = NetATE_Read32(reference->data + 4);
        known[frames - 1] = true;
        ++appeared;
    }
    uint32_t resolvedTs[kSec3MaxMedia];
    for (uint32_t f = 0; f < frames; ++f) {
        if (known[f]) {
            resolvedTs[f] = frameTs[f];
            continue;
        }
        uint32_t back = 1;
        while (back <= f && !known[f - back]) {
            ++back;
        }
        if (back <= f) {
            resolvedTs[f] = frameTs[f - back] + kFrameTicks * back;
        } else {
            uint32_t ahead = 1;
            while (!known[f + ahead]) {
                ++ahead;
            }
            resolvedTs[f] = frameTs[f + ahead] - kFrameTicks * ahead;
        }
        ++appeared;
    }
    if (newFrames != nullptr) {
        *newFrames = appeared;
    }

    if (view.pos[K - 1] != nullptr && markerRows[K - 1] != 0) {
        view.pos[K - 1]->data[1] |= 0x80;
    }
    const uint32_t now = NetATE_GetTick();
    uint8_t packet[kNetatePacketSize];
    for (uint32_t i = 0; i < K; ++i) {
        if (view.pos[i] != nullptr) {
            continue;
        }
        const uint32_t length = (static_cast<uint32_t>(lengthRows[i][0]) << 8) | lengthRows[i][1];
        memcpy(packet, header, 12);
        packet[0] = 0x80;
        packet[1] = static_cast<uint8_t>((packet[1] & 0x7F) | (markerRows[i] << 7));
        NetATE_Write16(packet + 2, static_cast<uint16_t>(firstSN + i));
        NetATE_Write32(packet + 4, resolvedTs[frameOf[i]]);
        memcpy(packet + _usRebuildHeaderLen, rows[i], length);
        (void)InputPacket(pool, packet, _usRebuildHeaderLen + length, now, 0);
    }
    for (uint32_t c = 0; c < m; ++c) {
        if (view.pos[K + c] == nullptr) {
            (void)InsertFiller(pool, header, static_cast<uint16_t>(firstSN + K + c), 13);
        }
    }
    return NETATE_OK;
}

int32_t VMEVideoNATEErrCorrect::SEC5Parse(VME_NetATE_PacketPool *pool, uint16_t firstSN, uint16_t lastSN, uint32_t K,
                                          uint32_t unused, int32_t *frameSetChanged)
{
    (void)unused;
    if (frameSetChanged != nullptr) {
        *frameSetChanged = 0;
    }
    if (pool == nullptr) {
        return 1;
    }
    const int32_t span = NetATE_SeqDiff(lastSN, firstSN);
    const uint32_t n = span < 0 ? 0 : static_cast<uint32_t>(span) + 1;
    // K and M come from the peer: a code beyond 256 blocks is not decoded.
    if (n == 0 || n > kMaxGroup || K == 0 || K >= n) {
        return 1;
    }
    const uint32_t m = n - K;
    GroupView view;
    CollectGroup(pool, firstSN, n, &view);
    uint32_t fecCount = 0;
    uint32_t mediaCount = 0;
    const NetatePacketNode *firstMedia = nullptr;
    bool oneTimestamp = true;
    for (uint32_t i = 0; i < n; ++i) {
        const NetatePacketNode *node = view.pos[i];
        if (node == nullptr) {
            continue;
        }
        if (i >= K) {
            ++fecCount;
        } else {
            if (firstMedia == nullptr) {
                firstMedia = node;
            } else if (NetATE_Read32(node->data + 4) != NetATE_Read32(firstMedia->data + 4)) {
                oneTimestamp = false;
            }
            ++mediaCount;
        }
    }
    if (view.present == n || fecCount == 0 || view.present < K) {
        return 1;
    }
    const uint32_t missing = K - mediaCount;
    const uint8_t *tailHeader = view.pos[K - 1] != nullptr ? view.pos[K - 1]->data : nullptr;
    uint8_t recoveredTail[12];
    if (missing > 0) {
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "sec5,%d %d,dif %d", firstSN, lastSN, missing);
        if (missing > kFecSec5RecoverRows) {
            return 1;
        }
        // All FEC packets give one parity length of at most a packet.
        NetATEFecSei seis[kMaxGroup];
        uint32_t width = 0;
        bool haveWidth = false;
        for (uint32_t c = 0; c < m; ++c) {
            const NetatePacketNode *node = view.pos[K + c];
            if (node == nullptr) {
                continue;
            }
            const uint32_t hdr = NetATE_FecRtpHeaderLength(node->data, node->uiPkLen);
            NetATEFecSei &sei = seis[c];
            if (hdr == 0 || NetATE_FecReadSei(node->data, node->uiPkLen, hdr, NalHeaderSize(), &sei) != 0 ||
                sei.K != K || ((sei.word >> 8) & 0xFF) != m || ((sei.word >> 16) & 0xFF) != c ||
                sei.parityLength + kSec5LengthBytes > kNetatePacketSize || sei.parityLength < 12 ||
                (haveWidth && sei.parityLength != width)) {
                return 1;
            }
            width = sei.parityLength;
            haveWidth = true;
        }
        // Blocks as the sender coded them: each packet zero-padded to the
        // parity length with its length behind it (the parity's trailer
        // holds that column pair of an FEC packet's block), then zeros up to
        // the block size. A lost packet's block is a free slot that takes a
        // parity and is decoded in place and queued as it stands: the
        // recovered packet is not copied again. Without a free slot the
        // block is a row of the recovery area (the packet is then refused
        // for want of a slot, as any packet is). The FEC packets stay in the
        // queue as received.
        NetATECm256Block blocks[kMaxGroup];
        NetatePacketNode *slots[kMaxGroup];
        const uint32_t blockBytes = NetATE_Sec5BlockBytes(width);
        const uint32_t padding = blockBytes - width - kSec5LengthBytes;
        uint8_t *area = _pSec5Area.get();
        uint32_t nextFec = 0;
        uint32_t used = 0;
        for (uint32_t i = 0; i < K; ++i) {
            if (view.pos[i] != nullptr && view.pos[i]->uiPkLen > width) {
                return 1;
            }
        }
        for (uint32_t i = 0; i < K; ++i) {
            NetatePacketNode *node = view.pos[i];
            uint8_t *block;
            slots[i] = nullptr;
            if (node != nullptr) {
                block = node->data;
                if (node->uiPkLen < width) {
                    memset(block + node->uiPkLen, 0, width - node->uiPkLen);
                }
                block[width] = static_cast<uint8_t>(node->uiPkLen);
                block[width + 1] = static_cast<uint8_t>(node->uiPkLen >> 8);
                blocks[i].index = static_cast<unsigned char>(i);
            } else {
                while (view.pos[K + nextFec] == nullptr) {
                    ++nextFec;
                }
                const NetatePacketNode *fec = view.pos[K + nextFec];
                if (VME_NetATE_PacketPool_GetEmptyPack(pool, &slots[i]) == 0) {
                    block = slots[i]->data;
                } else {
                    slots[i] = nullptr;
                    block = area + static_cast<size_t>(used) * kNetatePacketSize;
                    ++used;
                }
                memcpy(block, fec->data + seis[nextFec].parityOffset, width);
                block[width] = seis[nextFec].lengthParity[1];
                block[width + 1] = seis[nextFec].lengthParity[0];
                blocks[i].index = static_cast<unsigned char>(K + nextFec);
                ++nextFec;
            }
            memset(block + width + kSec5LengthBytes, 0, padding);
            blocks[i].block = block;
        }
        const int32_t decoded = NetATE_Cm256Decode(K, m, blockBytes, blocks);
        // The received packets' slots are left zero past the packet.
        for (uint32_t i = 0; i < K; ++i) {
            if (view.pos[i] != nullptr) {
                view.pos[i]->data[width] = 0;
                view.pos[i]->data[width + 1] = 0;
            }
        }
        // Each recovered block must be the RTP packet of its position.
        bool valid = decoded == 0;
        uint32_t lengths[kMaxGroup];  // of the lost positions
        for (uint32_t i = 0; i < K && valid; ++i) {
            if (view.pos[i] != nullptr) {
                continue;
            }
            const uint8_t *block = static_cast<const uint8_t *>(blocks[i].block);
            const uint32_t index = blocks[i].index;
            const uint32_t length = static_cast<uint32_t>(block[width]) | (static_cast<uint32_t>(block[width + 1]) << 8);
            valid = length >= 12 && length <= width && (block[0] >> 6) == 2 && index < K &&
                    NetATE_Read16(block + 2) == static_cast<uint16_t>(firstSN + index);
            lengths[i] = length;
        }
        if (!valid) {
            for (uint32_t i = 0; i < K; ++i) {
                if (slots[i] != nullptr) {
                    VME_NetATE_PacketPool_Release(slots[i]);
                }
            }
            return 1;
        }
        // A recovered packet goes in front of the group's next queued packet.
        NetatePacketNode *nextQueued[kMaxGroup];
        NetatePacketNode *following = nullptr;
        for (uint32_t j = n; j-- > 0;) {
            nextQueued[j] = following;
            if (view.pos[j] != nullptr) {
                following = view.pos[j];
            }
        }
        const uint32_t now = NetATE_GetTick();
        const uint32_t firstTs = firstMedia != nullptr ? NetATE_Read32(firstMedia->data + 4) : 0;
        for (uint32_t i = 0; i < K; ++i) {
            if (view.pos[i] != nullptr) {
                continue;
            }
            const uint8_t *block = static_cast<const uint8_t *>(blocks[i].block);
            const uint32_t index = blocks[i].index;
            if (frameSetChanged != nullptr && firstMedia != nullptr && oneTimestamp &&
                NetATE_Read32(block + 4) != firstTs) {
                *frameSetChanged = 1;
            }
            // No packet of this number was queued, so a stored one is new;
            // a lost group tail that is stored gives the fillers' header.
            if (index == K - 1) {
                memcpy(recoveredTail, block, sizeof(recoveredTail));
            }
            int32_t stored;
            if (slots[i] != nullptr) {
                // Zero past the packet, as a copy into a free slot leaves it.
                memset(slots[i]->data + lengths[i], 0, blockBytes - lengths[i]);
                stored = StoreSlot(pool, slots[i], lengths[i], now, 0, nextQueued[index]);
            } else {
                stored = InputPacket(pool, block, lengths[i], now, 0);
            }
            if (stored == NETATE_OK && index == K - 1) {
                tailHeader = recoveredTail;
            }
        }
    }
    if (tailHeader == nullptr) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "pdataTail is NULL");
        return NETATE_OK;
    }
    uint8_t header[12];
    memcpy(header, tailHeader, sizeof(header));
    for (uint32_t c = 0; c < m; ++c) {
        if (view.pos[K + c] == nullptr) {
            (void)InsertFiller(pool, header, static_cast<uint16_t>(firstSN + K + c), 12);
        }
    }
    return NETATE_OK;
}

}  // namespace vme_v_netate
