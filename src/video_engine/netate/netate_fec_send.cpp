// Send side of the FEC object: the FEC packets of a group of media packets
// in the send queue.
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

// The first packet of a group of count packets ending at last; null when
// the queue breaks off before.
NetatePacketNode *GroupStart(NetatePacketNode *last, uint32_t count)
{
    NetatePacketNode *node = last;
    for (uint32_t i = 1; i < count && node != nullptr; ++i) {
        node = node->pPrev;
    }
    return node;
}

// Takes the queue's last slot off and releases it.
void DropLastUsed(VME_NetATE_PacketPool *pool)
{
    NetatePacketNode *node = pool->pUsedList->pLast;
    if (node == nullptr) {
        return;
    }
    pool->pUsedList->pLast = node->pPrev;
    if (node->pPrev != nullptr) {
        node->pPrev->pNext = nullptr;
    } else {
        pool->pUsedList->pFirst = nullptr;
    }
    --pool->pUsedList->uiCount;
    node->pPrev = nullptr;
    VME_NetATE_PacketPool_Release(node);
}

// Takes count free slots, marked FEC and appended to the send queue (their
// bytes are all written when the group is framed); on a shortage the ones
// taken go back and false is returned.
bool TakeFecSlots(VME_NetATE_PacketPool *pool, uint32_t count, uint16_t nri, NetatePacketNode **first)
{
    *first = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        NetatePacketNode *slot = nullptr;
        if (VME_NetATE_PacketPool_GetEmptyPack(pool, &slot) != 0) {
            for (uint32_t j = 0; j < i; ++j) {
                DropLastUsed(pool);
            }
            *first = nullptr;
            return false;
        }
        slot->uiPkLen = 0;
        slot->bIsFec = 1;
        slot->usNri = nri;
        (void)VME_NetATE_PacketPool_PutUsed(pool, slot);
        if (*first == nullptr) {
            *first = slot;
        }
    }
    return true;
}

}  // namespace

int32_t VMEVideoNATEErrCorrect::SEC3Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M)
{
    if (pool == nullptr || last == nullptr) {
        return NETATE_FEC_NO_INPUT;
    }
    if (K > kSec3MaxMedia) {
        return NETATE_ERR_FEC_PARAM;
    }
    if (K == 0 || M == 0) {
        return NETATE_OK;
    }
    uint32_t sent = M < K ? M : K;
    sent = sent < kSec3MaxParity ? sent : kSec3MaxParity;
    const uint32_t parityCount = (sent + 1) & ~1u;
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC3Pack uiPktNum %d,uiFecNum %d,headsn %d", K, sent,
                 NetATE_Read16(last->data + 2));
    NetatePacketNode *start = GroupStart(last, K);
    if (start == nullptr) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "NULL POINTER..");
        return NETATE_FEC_BROKEN_QUEUE;
    }
    NetatePacketNode *first = nullptr;
    if (!TakeFecSlots(pool, parityCount, last->usNri, &first)) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SEC3Pack GetEmptyPack err inum %d", parityCount);
        return NETATE_FEC_NO_SLOT;
    }
    const uint8_t *units[kSec3MaxMedia];
    uint32_t lengths[kSec3MaxMedia];
    uint8_t lengthUnits[kSec3MaxMedia][2];
    uint8_t markerUnits[kSec3MaxMedia];
    const uint8_t *lengthPtrs[kSec3MaxMedia];
    const uint8_t *markerPtrs[kSec3MaxMedia];
    uint32_t two[kSec3MaxMedia];
    uint32_t one[kSec3MaxMedia];
    uint32_t width = 0;
    NetatePacketNode *node = start;
    for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
        const uint32_t header = NetATE_FecRtpHeaderLength(node->data, node->uiPkLen);
        const uint32_t payload = header == 0 ? 0 : node->uiPkLen - header;
        if (node == last && payload > 0) {
            if (_stParams.eCodecType == 2 && payload >= 2) {
                // nuh_layer_id 63 marks the group's last packet; the frame
                // builder sets it back to 0.
                node->data[header] |= 0x01;
                node->data[header + 1] |= 0xF8;
            } else {
                _ucLastNri = static_cast<uint8_t>((node->data[header] >> 5) & 0x03);
            }
        }
        units[k] = node->data + header;
        lengths[k] = payload;
        width = payload > width ? payload : width;
        lengthUnits[k][0] = static_cast<uint8_t>(payload >> 8);
        lengthUnits[k][1] = static_cast<uint8_t>(payload);
        markerUnits[k] = static_cast<uint8_t>((node->data[1] >> 7) & 1);
        lengthPtrs[k] = lengthUnits[k];
        markerPtrs[k] = &markerUnits[k];
        two[k] = 2;
        one[k] = 1;
    }
    if (_stParams.eCodecType == 2) {
        _ucLastNri = 0;
    }
    _ucLastMarker = markerUnits[K - 1];
    uint8_t *lengthParity[kSec3MaxParity];
    uint8_t *markerParity[kSec3MaxParity];
    for (uint32_t c = 0; c < parityCount; ++c) {
        lengthParity[c] = _aucLenParity[c];
        markerParity[c] = &_aucMarkParity[c];
    }
    // The parity goes straight to its place in the FEC packets; packets too
    // small for it go out empty, and it is not computed.
    if (FecPacketHolds(width)) {
        const uint32_t at = FecParityOffset(width);
        uint8_t *parity[kSec3MaxParity];
        node = first;
        for (uint32_t c = 0; c < parityCount; ++c, node = node->pNext) {
            parity[c] = node->data + at;
        }
        (void)NetATE_Sec3Encode(units, lengths, K, parityCount, width, parity);
    }
    (void)NetATE_Sec3Encode(lengthPtrs, two, K, parityCount, 2, lengthParity);
    (void)NetATE_Sec3Encode(markerPtrs, one, K, parityCount, 1, markerParity);
    BuildRSPacket(parityCount, sent, K, width, first);
    if (sent < parityCount) {
        DropLastUsed(pool);
    }
    return NETATE_OK;
}

int32_t VMEVideoNATEErrCorrect::SEC5Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M)
{
    if (pool == nullptr || last == nullptr) {
        return NETATE_FEC_NO_INPUT;
    }
    if (K > 256 || M > 256 || K + M > 256) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "uiPktNum(%d) or uiFecNum (%d) is invalid.", K, M);
        return NETATE_ERR_PACK_PARAM;
    }
    if (K == 0 || M == 0) {
        return NETATE_OK;
    }
    NetatePacketNode *start = GroupStart(last, K);
    if (start == nullptr) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "NULL POINTER..");
        return NETATE_FEC_BROKEN_QUEUE;
    }
    uint32_t width = 0;
    NetatePacketNode *node = start;
    for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
        width = node->uiPkLen > width ? node->uiPkLen : width;
    }
    if (width == 0) {
        return NETATE_OK;
    }
    NetatePacketNode *first = nullptr;
    if (!TakeFecSlots(pool, M, last->usNri, &first)) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SEC5Pack GetEmptyPack err inum %d", M);
        return NETATE_FEC_NO_SLOT;
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC5Pack uiPktNum %d,uiFecNum %d,headsn %d,uiMaxLen %d", K, M,
                 NetATE_Read16(last->data + 2), width);
    // Each block is its packet zero-padded to the longest, with the packet's
    // length behind it (least significant byte first). The code works byte
    // column by byte column, so one coding gives the parity and, in its
    // last two columns, the length parity. FEC packets too small for the
    // parity go out empty, and nothing is coded for them (such a group's
    // longest packet may leave no room for the length either).
    const bool holds = FecPacketHolds(width);
    const uint32_t blockBytes = NetATE_Sec5BlockBytes(width);
    bool coded;
    if (holds) {
        NetATECm256Block blocks[256];
        node = start;
        for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
            if (node->uiPkLen < width) {
                memset(node->data + node->uiPkLen, 0, width - node->uiPkLen);
            }
            node->data[width] = static_cast<uint8_t>(node->uiPkLen);
            node->data[width + 1] = static_cast<uint8_t>(node->uiPkLen >> 8);
            memset(node->data + width + kSec5LengthBytes, 0, blockBytes - width - kSec5LengthBytes);
            blocks[k].block = node->data;
            blocks[k].index = static_cast<unsigned char>(k);
        }
        _sec5Parity.resize(static_cast<size_t>(M) * blockBytes);
        coded = NetATE_Cm256Encode(K, M, blockBytes, blocks, _sec5Parity.data()) == 0;
        // The media slots are left zero past the packet.
        node = start;
        for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
            node->data[width] = 0;
            node->data[width + 1] = 0;
        }
    } else {
        coded = NetATE_Cm256Init();
    }
    if (!coded) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "uiPktNum(%d) or uiFecNum (%d) is invalid.", K, M);
        for (uint32_t c = 0; c < M; ++c) {
            DropLastUsed(pool);
        }
        return NETATE_ERR_PACK_PARAM;
    }
    if (holds) {
        // The library writes the recovery blocks end to end: each parity is
        // copied once, to its place in its FEC packet.
        const uint32_t at = FecParityOffset(width);
        node = first;
        for (uint32_t c = 0; c < M; ++c, node = node->pNext) {
            const uint8_t *recovery = _sec5Parity.data() + static_cast<size_t>(c) * blockBytes;
            memcpy(node->data + at, recovery, width);
            _aucLenParity[c][0] = recovery[width + 1];
            _aucLenParity[c][1] = recovery[width];
        }
    }
    BuildRSPacket(M, M, K, width, first);
    return NETATE_OK;
}

uint32_t NetATE_Sec5BlockBytes(uint32_t width)
{
    const uint32_t exact = width + kSec5LengthBytes;
    const uint32_t padded = (exact + 15) & ~15u;
    return padded <= kNetatePacketSize ? padded : exact;
}

uint32_t VMEVideoNATEErrCorrect::FecParityOffset(uint32_t width) const
{
    // FEC header, NAL header, payload type, then the size (parity and
    // trailer less the stop byte) as 0xFF bytes and a last byte below 255.
    return _usFecHeaderLen + NalHeaderSize() + 1 + (width + 7) / 255 + 1;
}

bool VMEVideoNATEErrCorrect::FecPacketHolds(uint32_t width) const
{
    return FecParityOffset(width) + width + kFecTrailerSize <= kNetatePacketSize;
}

void VMEVideoNATEErrCorrect::BuildRSPacket(uint32_t P, uint32_t M, uint32_t K, uint32_t width,
                                           NetatePacketNode *first)
{
    const bool sec5 = IsSec5();
    const bool escape = !sec5 && _stParams.eProtectionType != 13;
    const uint32_t header = _usFecHeaderLen;
    const bool holds = FecPacketHolds(width);
    const uint32_t parityAt = FecParityOffset(width);
    NetatePacketNode *node = first;
    for (uint32_t c = 0; c < M && node != nullptr; ++c, node = node->pNext) {
        if (!holds) {
            node->uiPkLen = 0;
            continue;
        }
        uint8_t *data = node->data;
        memset(data, 0, header);
        uint32_t at = header;
        if (_stParams.eCodecType == 2) {
            data[at++] = 0x4E;
            data[at++] = 0x00;
            data[at++] = kFecSeiTypeH265;
        } else {
            data[at++] = 0x06;
            data[at++] = kFecSeiTypeH264;
        }
        uint32_t rest = width + 7;
        while (rest >= 255) {
            data[at++] = 0xFF;
            rest -= 255;
        }
        data[at++] = static_cast<uint8_t>(rest);
        at = parityAt + width;  // the parity is in place
        uint32_t word = 0;
        if (sec5) {
            word = (M & 0xFF) << 8;
        } else {
            word = _aucMarkParity[c] | ((M & 0x0F) << 8) | ((P & 0x0F) << 12) |
                   (static_cast<uint32_t>(_ucLastMarker) << 25) | (static_cast<uint32_t>(_ucLastNri & 3) << 26);
        }
        word |= (c & 0xFF) << 16;
        word |= (c + 1 == M ? 1u : 0u) << 24;
        word |= static_cast<uint32_t>(_ucGroupCount & 0x0F) << 28;
        for (int i = 0; i < 4; ++i) {
            data[at++] = static_cast<uint8_t>(word >> (8 * i));
        }
        data[at++] = _aucLenParity[c][0];
        data[at++] = _aucLenParity[c][1];
        data[at++] = static_cast<uint8_t>(K);
        data[at++] = 0x80;
        if (escape) {
            const uint32_t body = at - header;
            const uint32_t escaped = NetATE_FecEscape(data + header, body, _aucEscaped, sizeof(_aucEscaped));
            if (escaped != body) {
                if (header >= 1 && header <= 12) {
                    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC3.0 Packet insert 0x03!");
                }
                if (escaped == 0 || header + escaped > kNetatePacketSize) {
                    node->uiPkLen = 0;
                    continue;
                }
                memcpy(data + header, _aucEscaped, escaped);
                at = header + escaped;
            }
        }
        node->uiPkLen = at;
        data[1] &= 0x7F;
        _ullFecBytes += at;
        _ullFecPackets++;
    }
    _ucGroupCount = static_cast<uint8_t>((_ucGroupCount + 1) & 0x0F);
}

}  // namespace vme_v_netate
