// Redundant audio (RFC 2198): the send history of the last ten packets, the
// building of redundant packets with their rebuilt header extension, the
// splitting of received ones, and the receive reorder buffer that puts
// primary and rebuilt packets back in order.
#include <algorithm>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/rtp/vme_rtp_internal.h"

namespace {

// Sending goes through RedPack, which picks earlier packets from the history, lets Build write
// them in front of the current one and then stores the current one for later calls. Receiving goes
// through RedSplit, which turns a redundant packet back into plain RTP packets and inserts them
// into the reorder buffer, from which ReorderOutput releases one per call. The link between the
// two receive steps is the redundancy depth that RedSplit measures and ReorderOutput uses as its
// waiting time. RedInit must run before either path, as it sets the levels and builds the list of
// free nodes.
constexpr uint32_t kHeader = 12;
// A block header has 14 bits for the timestamp offset, so 0x4000 is the first distance it can't
// express.
constexpr uint32_t kTsLimit = 0x4000;
// Upper bound on how long ReorderOutput holds a packet, however deep the redundancy is.
constexpr uint32_t kMaxWaitMs = 200;
// After this time the deepest redundancy seen becomes the depth that ReorderOutput waits for.
constexpr uint32_t kPeriodMs = 1001;
// Block headers a received packet may carry (its payload bounds them).
constexpr int32_t kMaxBlocks = NETATE_MAX_PACKET / 4;

// What a packet's own element extension says about it.
struct OwnExtension {
    uint8_t level = 0;
    uint8_t user[8] = {0};
    bool hasUser = false;
    uint8_t marker = 0;
    // Element-1 chunks, as offsets into the packet bytes.
    uint32_t seiOffset[4] = {0};
    uint8_t seiLength[4] = {0};
    int32_t seiCount = 0;
};

// Starts from the values in stSide and lets the elements in the packet's extension overrule them.
// An element is an id byte, a length byte and the value; a lone zero byte is padding.
OwnExtension ReadOwnExtension(const uint8_t *data, const VME_NETATE_RTP_INFO_STRU &info)
{
    OwnExtension own;
    own.level = static_cast<uint8_t>(info.stSide.ucAudioLevel & 0x7F);
    own.marker = info.stSide.ucDataTypeMarker;
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first: byte 0 takes the top eight bits with shift 56, byte 7 the
        // lowest with shift 0.
        own.user[i] = static_cast<uint8_t>(info.stSide.ullUserId >> (56 - 8 * i));
    }
    if (info.ucX == 0 || info.usExtWords == 0) {
        return own;
    }
    uint32_t at = info.uiExtOffset;
    // uiExtOffset already points past the four-byte extension head. For an info filled by ParseRtp
    // this end lies inside the packet.
    const uint32_t end = info.uiExtOffset + 4U * info.usExtWords;
    while (at < end) {
        const uint8_t id = data[at];
        if (id == 0) {
            ++at;
            continue;
        }
        // The first test makes sure a length byte exists and keeps the second subtraction from
        // wrapping. With 10 bytes left and a length of 9, 8 < 9 ends the walk, and what was read
        // so far stays.
        if (end - at < 2 || end - at - 2 < data[at + 1]) {
            break;
        }
        const uint8_t length = data[at + 1];
        const uint32_t value = at + 2;
        if (id == kVmeExtIdLevel && length >= 1) {
            // A level element may list several levels. WriteExtension puts the packet's own level
            // after those of the blocks, so the last byte is the one to take.
            own.level = static_cast<uint8_t>(data[value + length - 1] & 0x7F);
        } else if (id == kVmeExtIdUser && length == 8) {
            (void)VME_NETATE_mmcpy(own.user, sizeof(own.user), data + value, 8);
            own.hasUser = true;
        } else if (id == kVmeExtIdMarker && length == 1) {
            own.marker = data[value];
        } else if (id == kVmeExtIdSei && length > 0 && own.seiCount < 4) {
            own.seiOffset[own.seiCount] = value;
            own.seiLength[own.seiCount] = length;
            ++own.seiCount;
        }
        at = value + length;
    }
    return own;
}

// Bytes of a block's payload that travel with the layers in use.
void LayerCut(const VME_NETATE_SVC_INFO_STRU *svc, const VME_NETATE_RTP_INFO_STRU &info, uint32_t *skip,
              uint32_t *length)
{
    *skip = 0;
    *length = info.uiPayloadLength;
    // Without layer information, with zero layers or with three and more, the whole payload
    // travels.
    if (svc == nullptr || svc->iLayers == 0 || svc->iLayers >= 3) {
        return;
    }
    // The layers left out lie at the front of the payload. With sizes 40 and 60 and a payload of
    // 200, two layers skip 40 and send 160, while one layer skips 100 and sends 100.
    uint32_t cut = info.stSide.ausLayerSize[0];
    if (svc->iLayers == 1) {
        cut += info.stSide.ausLayerSize[1];
    }
    // Layer sizes larger than the payload would make the length below wrap around; limited like
    // this, the block becomes empty.
    cut = std::min(cut, info.uiPayloadLength);
    *skip = cut;
    *length = info.uiPayloadLength - cut;
}

// Length of the rebuilt extension (head included) for n redundant blocks.
uint32_t ExtensionLength(const VME_NETATE_SVC_INFO_STRU *svc, const OwnExtension &own, int32_t n)
{
    // The sums here must match WriteExtension byte for byte, because PlannedSize decides from them
    // whether a block fits. The 2 in each term is the id and length byte.
    uint32_t bytes = 2 + static_cast<uint32_t>(n) + 1;  // levels
    bytes += 2 + 8;                                      // user id
    if (svc != nullptr && svc->iLayers != 0) {
        // Two fixed bytes plus two bytes per packet, for n blocks and the primary, for each index
        // that is set. With n = 3 and both set this is 10 + 8 = 18.
        uint32_t element = svc->ucHighIndex == 0 ? 2U : 2U * static_cast<uint32_t>(n) + 4U;
        element += svc->ucMiddleIndex != 0 ? 2U * static_cast<uint32_t>(n) + 2U : 0U;
        bytes += 2 + element;
    }
    bytes += 2 + 2;  // sequence
    if (own.marker == 1 || own.marker == 2) {
        bytes += 2 + 1;
    }
    for (int32_t i = 0; i < own.seiCount; ++i) {
        bytes += 2U + own.seiLength[i];
    }
    // Rounds up to whole words and adds the four-byte head. Two blocks with no layers, marker or
    // chunks give 5 + 10 + 4 = 19, so 20 + 4 = 24.
    return 4 + ((bytes + 3U) & ~3U);
}

// Writes big-endian into a buffer it doesn't own. Past the capacity it stores nothing but goes on
// counting, so callers can write everything and ask Fits once at the end.
class Writer {
public:
    Writer(uint8_t *data, uint32_t capacity) : data_(data), capacity_(capacity) {}
    void Byte(uint8_t value)
    {
        if (used_ < capacity_) {
            data_[used_] = value;
        }
        ++used_;
    }
    void Be16(uint32_t value)
    {
        Byte(static_cast<uint8_t>(value >> 8));
        Byte(static_cast<uint8_t>(value));
    }
    void Be32(uint32_t value)
    {
        Be16(value >> 16);
        Be16(value & 0xFFFF);
    }
    void Bytes(const uint8_t *from, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            Byte(from[i]);
        }
    }
    uint32_t Used() const { return used_; }
    bool Fits() const { return used_ <= capacity_; }
    // Has no bounds check of its own, so Fits must hold before writing through it.
    uint8_t *At(uint32_t offset) { return data_ + offset; }

private:
    uint8_t *data_;
    uint32_t capacity_;
    uint32_t used_ = 0;
};

// Emits the elements in the order and sizes that ExtensionLength counts. The blocks come oldest
// first and the primary's own values follow them, in the level list as well as in the layer sizes.
void WriteExtension(Writer &w, const VME_NETATE_SVC_INFO_STRU *svc, const uint8_t *data,
                    const VME_NETATE_RTP_INFO_STRU &info, const OwnExtension &own,
                    const VME_NETATE_PKT_NODE_STRU *const *blocks, int32_t n)
{
    const uint32_t start = w.Used();
    w.Be16(info.usExtProfile);
    w.Be16(0);  // words, set below
    w.Byte(kVmeExtIdLevel);
    w.Byte(static_cast<uint8_t>(n + 1));
    for (int32_t k = 0; k < n; ++k) {
        w.Byte(static_cast<uint8_t>(blocks[k]->stInfo.stSide.ucAudioLevel & 0x7F));
    }
    w.Byte(own.level);
    w.Byte(kVmeExtIdUser);
    w.Byte(8);
    w.Bytes(own.user, 8);
    if (svc != nullptr && svc->iLayers != 0) {
        uint32_t element = svc->ucHighIndex == 0 ? 2U : 2U * static_cast<uint32_t>(n) + 4U;
        element += svc->ucMiddleIndex != 0 ? 2U * static_cast<uint32_t>(n) + 2U : 0U;
        w.Byte(kVmeExtIdSvc);
        w.Byte(static_cast<uint8_t>(element));
        w.Byte(static_cast<uint8_t>((svc->iLayers << 4) | (svc->ucHighIndex & 0x0F)));
        w.Byte(static_cast<uint8_t>((svc->ucMiddleIndex << 4) | (svc->ucFurther & 0x0F)));
        // The extra round with k equal to n is the primary, whose sizes come from info.
        for (int32_t k = 0; k <= n; ++k) {
            const VME_RTP_EXT_INFO_STRU &side = k < n ? blocks[k]->stInfo.stSide : info.stSide;
            if (svc->ucHighIndex != 0) {
                w.Be16(side.ausLayerSize[0]);
            }
            if (svc->ucMiddleIndex != 0) {
                w.Be16(side.ausLayerSize[1]);
            }
        }
    }
    w.Byte(kVmeExtIdSeq);
    w.Byte(2);
    w.Be16(info.usSeq);
    if (own.marker == 1 || own.marker == 2) {
        w.Byte(kVmeExtIdMarker);
        w.Byte(1);
        w.Byte(own.marker);
    }
    for (int32_t i = 0; i < own.seiCount; ++i) {
        w.Byte(kVmeExtIdSei);
        w.Byte(own.seiLength[i]);
        w.Bytes(data + own.seiOffset[i], own.seiLength[i]);
    }
    // The extension length is given in words, so the rest is filled with zero bytes, which
    // ReadOwnExtension skips as padding.
    while ((w.Used() - start) % 4 != 0) {
        w.Byte(0);
    }
    // The count leaves out the four-byte head: 24 bytes written give 5 words.
    const uint32_t words = (w.Used() - start - 4) / 4;
    // When the writer has run past its capacity, the count field itself may lie outside the
    // buffer.
    if (w.Fits()) {
        VmePutBe16(w.At(start + 2), words);
    }
}

// Replaces the bytes and the parsed info; the links and the stamp of the node stay as they are.
void CopyNode(VME_NETATE_PKT_NODE_STRU &node, const uint8_t *data, const VME_NETATE_RTP_INFO_STRU &info)
{
    (void)VME_NETATE_mmcpy(node.aucData, sizeof(node.aucData), data, info.uiLength);
    node.stInfo = info;
}

// Stores the packet at the newest end, reusing the oldest node when full.
void StoreHistory(VME_NETATE_RED_STRU &red, const uint8_t *data, const VME_NETATE_RTP_INFO_STRU &info)
{
    // aiHistoryOrder lists node indexes from oldest to newest, so the packets themselves never
    // move.
    int32_t node = 0;
    if (red.iHistoryCount == NETATE_HISTORY) {
        node = red.aiHistoryOrder[0];
        std::copy(red.aiHistoryOrder + 1, red.aiHistoryOrder + NETATE_HISTORY, red.aiHistoryOrder);
        --red.iHistoryCount;
    } else {
        // A node no entry uses.
        bool used[NETATE_HISTORY] = {false};
        // DropHistoryAt can leave gaps, so the count can't serve as a free index: after dropping
        // the first of order 0 to 9, node 9 is still in use and node 0 is free.
        for (int32_t i = 0; i < red.iHistoryCount; ++i) {
            used[red.aiHistoryOrder[i]] = true;
        }
        // Ends inside the array, since fewer than NETATE_HISTORY nodes are marked here.
        while (used[node]) {
            ++node;
        }
    }
    CopyNode(red.astHistory[node], data, info);
    red.aiHistoryOrder[red.iHistoryCount++] = node;
}

// The position must be below iHistoryCount. The node becomes free simply by no longer being
// listed.
void DropHistoryAt(VME_NETATE_RED_STRU &red, int32_t position)
{
    std::copy(red.aiHistoryOrder + position + 1, red.aiHistoryOrder + red.iHistoryCount,
              red.aiHistoryOrder + position);
    --red.iHistoryCount;
}

// Writes the redundant packet of data with the given blocks (oldest
// first) into out; its length, or 0 when it would pass the packet limit.
uint32_t Build(const VME_NETATE_CTX_STRU &ctx, const uint8_t *data, const VME_NETATE_RTP_INFO_STRU &info,
               const OwnExtension &own, const VME_NETATE_PKT_NODE_STRU *const *blocks, int32_t n, uint8_t *out)
{
    const VME_NETATE_RED_STRU &red = ctx.stRed;
    const VME_NETATE_SVC_INFO_STRU *svc = ctx.stCtrl.pstSvc;
    Writer w(out, NETATE_MAX_PACKET);
    const uint32_t fixed = kHeader + 4U * info.ucCC;
    w.Bytes(data, fixed);
    // Keeps the marker bit and replaces the payload type; the original type moves into the
    // one-byte header of the primary.
    out[1] = static_cast<uint8_t>((data[1] & 0x80) | (red.ucRedPt & 0x7F));
    // A packet that came without an extension goes out without one.
    if (info.ucX != 0) {
        WriteExtension(w, svc, data, info, own, blocks, n);
    }
    for (int32_t k = 0; k < n; ++k) {
        const VME_NETATE_RTP_INFO_STRU &b = blocks[k]->stInfo;
        uint32_t skip = 0;
        uint32_t length = 0;
        LayerCut(svc, b, &skip, &length);
        // Unsigned subtraction stays right when the timestamp wraps. RedPack has dropped blocks of
        // 0x4000 and more, so the mask cuts nothing off for its blocks.
        const uint32_t offset = (info.uiTimestamp - b.uiTimestamp) & 0x3FFF;
        // The top bit says another header follows, then come 7 bits of type, 14 of offset and 10
        // of length. Type 100, offset 960 and length 80 give 0xE40F0050.
        w.Be32(0x80000000U | (static_cast<uint32_t>(b.ucPT & 0x7F) << 24) | (offset << 10) | (length & 0x3FF));
    }
    // The clear top bit ends the header list. No length is needed, as the primary takes all bytes
    // after the blocks.
    w.Byte(static_cast<uint8_t>(info.ucPT & 0x7F));
    // The data must follow in the order of the headers, because the receiver finds a block by
    // adding up the lengths before it.
    for (int32_t k = 0; k < n; ++k) {
        const VME_NETATE_RTP_INFO_STRU &b = blocks[k]->stInfo;
        uint32_t skip = 0;
        uint32_t length = 0;
        LayerCut(svc, b, &skip, &length);
        w.Bytes(blocks[k]->aucData + b.uiPayloadOffset + skip, length);
    }
    uint32_t skip = 0;
    uint32_t length = 0;
    LayerCut(svc, info, &skip, &length);
    w.Bytes(data + info.uiPayloadOffset + skip, length);
    return w.Fits() ? w.Used() : 0;
}

// Size the packet would have with n blocks whose data make blockBytes.
uint32_t PlannedSize(const VME_NETATE_CTX_STRU &ctx, const VME_NETATE_RTP_INFO_STRU &info, const OwnExtension &own,
                     int32_t n, uint32_t blockBytes)
{
    uint32_t skip = 0;
    uint32_t primary = 0;
    LayerCut(ctx.stCtrl.pstSvc, info, &skip, &primary);
    uint32_t size = kHeader + 4U * info.ucCC + (info.ucX != 0 ? ExtensionLength(ctx.stCtrl.pstSvc, own, n) : 0);
    // The 1 is the primary's header. Without extension or CSRC, two blocks of 100 bytes together
    // and a primary of 80 make 12 + 8 + 1 + 100 + 80 = 201.
    return size + 4U * static_cast<uint32_t>(n) + 1 + blockBytes + primary;
}

bool InHistory(const VME_NETATE_REORDER_STRU &r, uint16_t seq)
{
    // Unused entries hold -1, which no 16-bit sequence number equals.
    for (int32_t value : r.aiSeqHistory) {
        if (value == seq) {
            return true;
        }
    }
    return false;
}

// Puts the node at the head of the free list, which is linked through iNext. It must already be
// out of the reorder list, since both links are overwritten.
void ReleaseNode(VME_NETATE_REORDER_STRU &r, int32_t node)
{
    r.astNodes[node].iNext = r.iFree;
    r.astNodes[node].iPrev = -1;
    r.iFree = node;
}

}  // namespace

uint32_t VME_NetATE_ParseRtp(const uint8_t *data, uint32_t length, uint32_t arrival, VME_NETATE_RTP_INFO_STRU *info)
{
    // The lower bound makes the fixed header readable, and the upper one lets the packet fit the
    // buffers of NETATE_MAX_PACKET bytes.
    if (data == nullptr || info == nullptr || length < kHeader || length > NETATE_MAX_PACKET) {
        return NETATE_PARSE;
    }
    // Works on a local, so the caller's info is unchanged on failure. stSide stays zero, because
    // the extension elements are not read here.
    VME_NETATE_RTP_INFO_STRU r{};
    r.uiLength = length;
    r.ucV = static_cast<uint8_t>(data[0] >> 6);
    r.ucP = static_cast<uint8_t>((data[0] >> 5) & 1);
    r.ucX = static_cast<uint8_t>((data[0] >> 4) & 1);
    r.ucCC = static_cast<uint8_t>(data[0] & 0x0F);
    r.ucM = static_cast<uint8_t>(data[1] >> 7);
    r.ucPT = static_cast<uint8_t>(data[1] & 0x7F);
    r.usSeq = static_cast<uint16_t>(VmeBe16(data + 2));
    r.uiTimestamp = VmeBe32(data + 4);
    r.uiSsrc = VmeBe32(data + 8);
    r.uiArrival = arrival;
    if (r.ucV != 2) {
        return NETATE_PARSE;
    }
    // With two CSRC entries and three extension words the extension head is at 20, its data at 24
    // and the payload at 36.
    uint32_t header = kHeader + 4U * r.ucCC;
    if (r.ucX != 0) {
        if (length < header + 4) {
            return NETATE_PARSE;
        }
        r.usExtProfile = static_cast<uint16_t>(VmeBe16(data + header));
        r.usExtWords = static_cast<uint16_t>(VmeBe16(data + header + 2));
        r.uiExtOffset = header + 4;
        header += 4 + 4U * r.usExtWords;
    }
    // A header that reaches exactly to the end passes and gives an empty payload.
    if (length < header) {
        return NETATE_PARSE;
    }
    r.uiPayloadOffset = header;
    r.uiPayloadLength = length - header;
    *info = r;
    return NETATE_OK;
}

void VME_NetATE_RedInit(VME_NETATE_RED_STRU *red, int32_t channel)
{
    red->iLevel = 0;
    red->iHighestLevel = 0;
    red->iMode = 0;
    red->ucRedPt = NETATE_DEFAULT_RED_PT;
    red->iChannel = channel;
    red->iHistoryCount = 0;
    VME_NETATE_REORDER_STRU &r = red->stReorder;
    r.iDepthNow = 0;
    r.iDepthPrev = 0;
    r.iPacketTime = 60;
    // Lets the first redundant packet set the depth at once. ReorderReset touches neither this nor
    // the depths and packet time, so they are set here.
    r.iFirstRed = 1;
    VME_NetATE_ReorderReset(&r);
}

// Rewrites the packet in place, so data needs room for NETATE_MAX_PACKET bytes. On failure the
// packet and its length stay as they were.
uint32_t VME_NetATE_RedPack(VME_NETATE_CTX_STRU *ctx, uint8_t *data, uint32_t *length,
                            const VME_NETATE_RTP_INFO_STRU *info)
{
    VME_NETATE_RED_STRU &red = ctx->stRed;
    const int32_t level = std::clamp(red.iLevel, 0, NETATE_MAX_LEVEL);
    // Packets sent in this state don't enter the history. Old entries left from before are sorted
    // out by their timestamps once redundancy is on again.
    if (level == 0 && red.iMode == 0) {
        return NETATE_OK;
    }
    const OwnExtension own = ReadOwnExtension(data, *info);
    const VME_NETATE_PKT_NODE_STRU *blocks[NETATE_MAX_LEVEL] = {nullptr};
    int32_t n = 0;
    // Mode 1 wraps the packet even when no block is available, so the receiver may see a redundant
    // packet with just a primary.
    bool build = red.iMode == 1;
    // Blocks are added once the history is full; until then packets are just collected. A drop
    // below makes it short again, and it has to refill first.
    if (level >= 1 && red.iHistoryCount == NETATE_HISTORY) {
        build = true;
        // Candidates too far behind leave the history for good.
        const int32_t first = NETATE_HISTORY - level;
        int32_t candidates = level;
        // Runs from the newest down, because a drop shifts just the positions above it, which are
        // done already. Level 3 visits 9, 8 and 7.
        for (int32_t i = red.iHistoryCount - 1; i >= first && i >= 0; --i) {
            const VME_NETATE_PKT_NODE_STRU &c = red.astHistory[red.aiHistoryOrder[i]];
            // The difference is unsigned, so a candidate with a later timestamp gives a huge value
            // and is dropped too.
            if (info->uiTimestamp - c.stInfo.uiTimestamp >= kTsLimit) {
                DropHistoryAt(red, i);
                --candidates;
            }
        }
        // The newest candidates that fit, so that the blocks stay the
        // packets right before the primary (the receiver numbers them so).
        uint32_t blockBytes = 0;
        for (int32_t k = 0; k < candidates; ++k) {
            const VME_NETATE_PKT_NODE_STRU &c = red.astHistory[red.aiHistoryOrder[red.iHistoryCount - 1 - k]];
            uint32_t skip = 0;
            uint32_t bytes = 0;
            LayerCut(ctx->stCtrl.pstSvc, c.stInfo, &skip, &bytes);
            // A length above 1023 doesn't fit the ten-bit field. The size is planned with the
            // tried block included, hence n + 1.
            if (bytes > 0x3FF || PlannedSize(*ctx, *info, own, n + 1, blockBytes + bytes) > NETATE_MAX_PACKET) {
                break;
            }
            blockBytes += bytes;
            ++n;
        }
        // Turns the choice, made newest first, into the oldest-first order that Build writes and
        // RedSplit numbers by.
        for (int32_t k = 0; k < n; ++k) {
            blocks[k] = &red.astHistory[red.aiHistoryOrder[red.iHistoryCount - n + k]];
        }
    }
    uint8_t out[NETATE_MAX_PACKET];
    // Must come before StoreHistory, which rewrites a history node while blocks points into those
    // nodes.
    const uint32_t size = build ? Build(*ctx, data, *info, own, blocks, n, out) : 0;
    // The history keeps the packet as it came.
    StoreHistory(red, data, *info);
    if (!build) {
        return NETATE_OK;
    }
    if (size == 0) {
        return NETATE_FAIL;
    }
    (void)VME_NETATE_mmcpy(data, NETATE_MAX_PACKET, out, size);
    *length = size;
    return NETATE_OK;
}

uint32_t VME_NetATE_RedSplit(VME_NETATE_CTX_STRU *ctx, const uint8_t *data, const VME_NETATE_RTP_INFO_STRU *info)
{
    VME_NETATE_RED_STRU &red = ctx->stRed;
    VME_NETATE_REORDER_STRU &r = red.stReorder;
    const uint32_t now = ctx->pfnTime();
    // A plain packet goes straight into the reorder buffer, so both kinds come out in one
    // sequence.
    if (info->ucPT != red.ucRedPt) {
        VME_NetATE_ReorderInsert(&r, data, info->uiLength, 0, info->uiArrival, now);
        return NETATE_OK;
    }
    const uint8_t *payload = data + info->uiPayloadOffset;
    const uint32_t size = info->uiPayloadLength;
    struct Block {
        uint8_t pt;
        uint16_t offset;
        uint16_t length;
    };
    Block blocks[kMaxBlocks];
    int32_t d = 0;
    uint32_t pos = 0;
    uint32_t total = 0;
    // Reads every header before anything is inserted, so a malformed packet leaves the reorder
    // buffer unchanged.
    while (pos < size && (payload[pos] & 0x80) != 0) {
        // The header must be complete and the array must still have room for it.
        if (size - pos < 4 || d == kMaxBlocks) {
            return NETATE_PARSE;
        }
        const uint32_t word = VmeBe32(payload + pos);
        blocks[d].pt = static_cast<uint8_t>((word >> 24) & 0x7F);
        blocks[d].offset = static_cast<uint16_t>((word >> 10) & 0x3FFF);
        blocks[d].length = static_cast<uint16_t>(word & 0x3FF);
        total += blocks[d].length;
        ++d;
        pos += 4;
    }
    // Asks for at least one byte of primary data: two blocks of 50 and 60 bytes need 110 + 8 + 1 =
    // 119, so size must be 120 or more. This also catches a list without a primary header, before
    // payload[pos] is read.
    if (total + 4U * static_cast<uint32_t>(d) + 1 >= size) {
        return NETATE_PARSE;
    }
    const uint8_t primaryPt = static_cast<uint8_t>(payload[pos] & 0x7F);
    uint32_t at = pos + 1;
    uint8_t out[NETATE_MAX_PACKET];
    // Covers CSRC list and extension as well, so the rebuilt packets carry the primary's and their
    // payload starts at the same offset.
    const uint32_t header = info->uiPayloadOffset;
    (void)VME_NETATE_mmcpy(out, sizeof(out), data, header);
    for (int32_t k = 0; k < d; ++k) {
        out[1] = static_cast<uint8_t>((data[1] & 0x80) | blocks[k].pt);
        // The blocks are taken as the d packets right before the primary: sequence 100 with three
        // blocks gives 97, 98 and 99. The cast handles the wrap, so sequence 1 gives 65534 first.
        VmePutBe16(out + 2, static_cast<uint16_t>(info->usSeq - d + k));
        VmePutBe32(out + 4, info->uiTimestamp - blocks[k].offset);
        (void)VME_NETATE_mmcpy(out + header, sizeof(out) - header, payload + at, blocks[k].length);
        at += blocks[k].length;
        // d - k is how many packets the block lies behind the primary; the insert dates it back by
        // that much.
        VME_NetATE_ReorderInsert(&r, out, header + blocks[k].length, d - k, info->uiArrival, now);
    }
    out[1] = static_cast<uint8_t>((data[1] & 0x80) | primaryPt);
    VmePutBe16(out + 2, info->usSeq);
    VmePutBe32(out + 4, info->uiTimestamp);
    (void)VME_NETATE_mmcpy(out + header, sizeof(out) - header, payload + at, size - at);
    VME_NetATE_ReorderInsert(&r, out, header + (size - at), 0, info->uiArrival, now);
    // Keeps the largest block count of the running period.
    r.iDepthNow = std::max(r.iDepthNow, d);
    if (r.iFirstRed != 0) {
        r.iFirstRed = 0;
        r.iDepthPrev = d;
    }
    return NETATE_OK;
}

void VME_NetATE_ReorderReset(VME_NETATE_REORDER_STRU *reorder)
{
    VME_NETATE_REORDER_STRU &r = *reorder;
    r.uiPeriodStart = 0;
    // Makes the next ReorderOutput call start a new period.
    r.iFirstCall = -1;
    r.iNewest = -1;
    r.iOldest = -1;
    r.iCount = 0;
    r.iHighest = 0;
    std::fill(std::begin(r.aiSeqHistory), std::end(r.aiSeqHistory), -1);
    r.iSeqHistoryIndex = 0;
    r.iFree = -1;
    // Releasing from the last node down leaves node 0 at the head of the free list.
    for (int32_t i = NETATE_REORDER_NODES - 1; i >= 0; --i) {
        ReleaseNode(r, i);
    }
}

// Drops a packet without notice when it doesn't parse, was already output or finds no free node.
void VME_NetATE_ReorderInsert(VME_NETATE_REORDER_STRU *reorder, const uint8_t *data, uint32_t length, int32_t index,
                              uint32_t arrival, uint32_t now)
{
    VME_NETATE_REORDER_STRU &r = *reorder;
    VME_NETATE_RTP_INFO_STRU info{};
    if (VME_NetATE_ParseRtp(data, length, arrival, &info) != NETATE_OK || InHistory(r, info.usSeq) ||
        r.iFree < 0) {
        return;
    }
    const int32_t node = r.iFree;
    VME_NETATE_PKT_NODE_STRU &n = r.astNodes[node];
    // The free list must move on before the node is linked, because both lists use iNext.
    r.iFree = n.iNext;
    CopyNode(n, data, info);
    // Dates a block to about when its own packet would have come, so it waits no longer than
    // needed: at 1000 with a packet time of 60, index 2 gives 880.
    n.uiStamp = now - static_cast<uint32_t>(index * std::max(r.iPacketTime, 0));
    // A node the list doesn't take goes back to the free list, or it would be lost for good.
    if (!NetateLinkNewestFirst(r.astNodes, r.iNewest, r.iOldest, node,
                               [](const VME_NETATE_PKT_NODE_STRU &p) { return p.stInfo.usSeq; })) {
        ReleaseNode(r, node);
        return;
    }
    ++r.iCount;
}

uint32_t VME_NetATE_ReorderOutput(VME_NETATE_REORDER_STRU *reorder, uint32_t now, uint8_t *data, uint32_t *length,
                                  uint32_t *arrival)
{
    VME_NETATE_REORDER_STRU &r = *reorder;
    if (r.iFirstCall == -1) {
        r.iFirstCall = 0;
        r.uiPeriodStart = now;
    } else if (now - r.uiPeriodStart >= kPeriodMs) {
        // A period without redundant packets leaves depth 0, and the next one then no longer
        // waits.
        r.uiPeriodStart = now;
        r.iDepthPrev = r.iDepthNow;
        r.iDepthNow = 0;
    }
    if (r.iOldest < 0) {
        return NETATE_NOTHING;
    }
    const int32_t depth = r.iDepthPrev;
    // Depth 2 at 60 ms waits 120 ms; depth 4 would need 240 and is held to 200.
    const uint32_t wait = std::min(static_cast<uint32_t>(std::max(r.iPacketTime, 0) * depth), kMaxWaitMs);
    VME_NETATE_PKT_NODE_STRU &t = r.astNodes[r.iOldest];
    const int32_t newer = NetateSeqDiff(r.astNodes[r.iNewest].stInfo.usSeq, t.stInfo.usSeq);
    // Waits for what redundancy may still bring, unless the packets that
    // could carry it have all arrived. A packet right after the last one
    // output has nothing missing before it: whatever comes later is a
    // duplicate, so holding it would only delay it.
    const int32_t last = r.aiSeqHistory[(r.iSeqHistoryIndex + NETATE_SEQ_HISTORY - 1) % NETATE_SEQ_HISTORY];
    const bool follows = last >= 0 && NetateSeqDiff(t.stInfo.usSeq, static_cast<uint16_t>(last)) == 1;
    // With depth 2, oldest packet 10 goes out when 12 has arrived, when its wait is over or when 9
    // was the last one output.
    if (!follows && now - t.uiStamp < wait && newer < depth) {
        return NETATE_NOTHING;
    }
    --r.iCount;
    r.iHighest = std::max(r.iHighest, r.iCount);
    // Remembers the number so that a later copy of this packet is refused at insertion.
    r.aiSeqHistory[r.iSeqHistoryIndex] = t.stInfo.usSeq;
    r.iSeqHistoryIndex = (r.iSeqHistoryIndex + 1) % NETATE_SEQ_HISTORY;
    (void)VME_NETATE_mmcpy(data, NETATE_MAX_PACKET, t.aucData, t.stInfo.uiLength);
    *length = t.stInfo.uiLength;
    *arrival = t.stInfo.uiArrival;
    const int32_t node = r.iOldest;
    // iPrev leads to the next newer packet. It must be read before ReleaseNode overwrites it.
    r.iOldest = t.iPrev;
    if (r.iOldest >= 0) {
        r.astNodes[r.iOldest].iNext = -1;
    } else {
        // The list is empty now, so both ends must say so.
        r.iNewest = -1;
    }
    ReleaseNode(r, node);
    return NETATE_OK;
}

// A count of zero succeeds without looking at the pointers. Failures are logged and returned to
// the caller.
int32_t VME_NETATE_mmcpy(void *dest, size_t destMax, const void *src, size_t count)
{
    if (count == 0) {
        return 0;
    }
    const int32_t ret = VME_memcpy(dest, destMax, src, count);
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR,
                "!!--error VME_NetATE_String.c-VME_mmcy(errorNo = %d, dest = %p, destMax = %d, src = %p, count = %d)",
                static_cast<int>(ret), dest, static_cast<int>(destMax), src, static_cast<int>(count));
    }
    return ret;
}
