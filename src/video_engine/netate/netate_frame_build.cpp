// Frame building: the RTP packets of one frame.
#include "video_engine/netate/netate_frame_build.h"

#include <stdio.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

namespace {

// Unpacks H.264 or H.265 RTP payloads into one contiguous frame in the caller's buffer. Each
// builder clears its result, wraps the buffer in a writer and passes a lambda to a shared walk,
// which follows the packet list while the timestamp stays the same. The walk handles what does not
// depend on the codec and hands over one media payload at a time; the lambda splits aggregates,
// rejoins fragments and adds start codes. The write position and the open-unit flag last for one
// build, while the parameter-set cache and the lost-sequence text belong to the caller and carry
// over between frames.
constexpr int32_t kTraceModule = 4;
const uint8_t kStartCode[4] = {0, 0, 0, 1};

// Bounded writes into the frame buffer; a refused copy is logged and the
// build goes on.
class FrameWriter {
public:
    FrameWriter(uint8_t *buffer, uint32_t size) : m_buffer(buffer), m_size(size) {}
    void Put(const uint8_t *data, uint32_t length)
    {
        if (length == 0) {
            return;
        }
        // The length grows only after a successful copy, so it never passes the size and this
        // unsigned subtraction cannot wrap. A refused piece leaves the position as it was, and a
        // later, shorter piece may still fit.
        if (memcpy_s(m_buffer + m_length, m_size - m_length, data, length) != 0) {
            NETATE_TRACE(kTraceModule, 1, 0, "memcpy_s error");
            return;
        }
        m_length += length;
    }
    // Takes the tail of the four-byte code: 4 gives 0 0 0 1, and 3 skips the first zero and gives
    // 0 0 1.
    void StartCode(uint32_t bytes) { Put(kStartCode + (4 - bytes), bytes); }
    uint32_t Length() const { return m_length; }
    const uint8_t *Data() const { return m_buffer; }

private:
    uint8_t *m_buffer;
    uint32_t m_size;
    uint32_t m_length = 0;
};

// Copies what the writer holds so far, from the start of the frame and not just the latest unit,
// cut at the cache size. The length is set last, so it changes only when the copy succeeded.
void KeepCache(NetATEParamSetCache *cache, const FrameWriter &writer)
{
    if (cache == nullptr) {
        return;
    }
    const uint32_t n = writer.Length() < kNetateParamCacheBytes ? writer.Length() : kNetateParamCacheBytes;
    if (memcpy_s(cache->data, sizeof(cache->data), writer.Data(), n) != 0) {
        NETATE_TRACE(kTraceModule, 1, 0, "memcpy_s error");
        return;
    }
    cache->length = static_cast<uint16_t>(n);
}

void NoteGap(char *text, uint16_t previous, uint16_t current, uint32_t timeStamp)
{
    NETATE_TRACE(kTraceModule, 2, 0, "build frame Lost seq %d - %d, ts %u", previous, current, timeStamp);
    // The missing range excludes both neighbours, and the casts keep it on the 16-bit circle:
    // previous 65534 and current 1 give 65535 to 0.
    NetATE_JbTextAppend(text, static_cast<uint16_t>(previous + 1), static_cast<uint16_t>(current - 1));
}

uint16_t SeqOf(const NetatePacketNode *p)
{
    // Bytes 2 and 3 of the RTP header hold the sequence number.
    return NetATE_Read16(p->data + 2);
}

bool Marker(const NetatePacketNode *p)
{
    return (p->data[1] & 0x80) != 0;
}

// The frame walk shared by both builders: gaps, orientation, the last
// packet; the codec writes each media payload.
template <typename WritePayload>
void WalkFrame(const NetATEBuildIn &in, NetATEBuildOut *out, bool noteText, WritePayload write)
{
    const uint32_t ts = in.first->uiTimeStamp;
    const NetatePacketNode *previous = nullptr;
    for (const NetatePacketNode *p = in.first; p != nullptr && p->uiTimeStamp == ts; p = p->pNext) {
        // FEC packets take part in this check because the previous packet is updated before they
        // are skipped; otherwise each one would look like a lost packet. With noteText false the
        // gap is still traced, but no text is appended.
        if (previous != nullptr && NetATE_SeqDiff(SeqOf(p), SeqOf(previous)) > 1) {
            NoteGap(noteText ? in.lostText : nullptr, SeqOf(previous), SeqOf(p), ts);
        }
        previous = p;
        out->last = p;
        if (p->bIsFec != 0) {
            continue;
        }
        if (Marker(p)) {
            GetCVOInfo(p, in.cvoId, &out->cvo);
        }
        // The strict comparison guarantees at least one payload byte, which the H.264 lambda
        // relies on when it reads payload[0] unchecked. Packets with an empty payload or a length
        // above the limit add no bytes, yet still count as the frame's last packet.
        if (p->uiPkLen > p->usHeaderLen && p->uiPkLen <= kNetatePacketSize) {
            write(p, p->data + p->usHeaderLen, p->uiPkLen - p->usHeaderLen);
        }
    }
}

// The H.265 layer id is six bits: the lowest bit of the first byte and the top five of the second.
// When all are set (63), they are cleared to layer 0 and the low three bits, the temporal id,
// stay: 0x43 0xF9 becomes 0x42 0x01.
void FixLayer63(uint8_t *header)
{
    if ((header[0] & 0x01) != 0 && header[1] >= 248) {
        header[0] &= 0xFE;
        header[1] &= 0x07;
    }
}

}  // namespace

void NetATE_JbTextAppend(char *text, uint16_t first, uint16_t last)
{
    if (text == nullptr) {
        return;
    }
    char entry[32];
    if (first == last) {
        (void)snprintf(entry, sizeof(entry), "%u;", static_cast<unsigned>(first));
    } else {
        (void)snprintf(entry, sizeof(entry), "%u-%u;", static_cast<unsigned>(first), static_cast<unsigned>(last));
    }
    // The bounded scan yields 512 for a text with no terminator, and then nothing is appended.
    const size_t used = strnlen(text, kNetateJbTextBytes);
    const size_t add = strlen(entry);
    // An entry goes in whole or not at all. With 507 bytes used, "123;" makes 511 and fits with
    // its terminator; with 508 used it is dropped.
    if (used + add < kNetateJbTextBytes &&
        memcpy_s(text + used, kNetateJbTextBytes - used, entry, add + 1) != 0) {
        NETATE_TRACE(kTraceModule, 1, 0, "strcpy_s failed");
    }
}

void GetCVOInfo(const NetatePacketNode *packet, uint8_t cvoId, NetATECvo *cvo)
{
    if (packet == nullptr || cvo == nullptr || cvoId < 1 || cvoId > 15 || (packet->data[0] & 0x10) == 0) {
        return;
    }
    // The extension follows the 12 fixed header bytes and four bytes per CSRC, so two CSRCs put it
    // at offset 20.
    const uint32_t csrc = 4u * (packet->data[0] & 0x0F);
    const uint32_t ext = 12 + csrc;
    if (ext + 4 > packet->uiPkLen || packet->data[ext] != 0xBE || packet->data[ext + 1] != 0xDE) {
        return;
    }
    const uint32_t remain = (NetATE_Read16(packet->data + ext + 2) & 0x3FFF) * 4u;
    if (remain >= 1485) {
        NETATE_TRACE(kTraceModule, 1, 0, "Error remainLen(%u)", remain);
        return;
    }
    uint32_t at = ext + 4;
    // The elements end at the declared extension length or at the packet's end, whichever comes
    // first, so a declared length beyond the packet cannot carry the loop past the received bytes.
    const uint32_t end = ext + 4 + remain < packet->uiPkLen ? ext + 4 + remain : packet->uiPkLen;
    while (at < end) {
        const uint8_t head = packet->data[at];
        if (head == 0) {  // padding
            ++at;
            continue;
        }
        // The high four bits are the id and the low four the data length minus one: 0x30 is id 3
        // with one data byte. Id 15 ends the scan, as does an element that would run past the end.
        const uint32_t id = head >> 4;
        const uint32_t length = (head & 0x0F) + 1u;
        if (id == 15 || at + 1 + length > end) {
            break;
        }
        if (id == cvoId) {
            // For example 0x0D, binary 1101, gives camera 1, flip 1 and rotation 90.
            const uint8_t data = packet->data[at + 1];
            cvo->camera = (data >> 3) & 1;
            cvo->flip = (data >> 2) & 1;
            cvo->rotation = static_cast<uint16_t>((data & 0x03) * 90);
        }
        at += 1 + length;
    }
}

int32_t NetATE_BuildH264Frame(const NetATEBuildIn &in, NetATEBuildOut *out)
{
    if (in.first == nullptr || in.buffer == nullptr || out == nullptr) {
        return -1;
    }
    *out = NetATEBuildOut{};
    out->cvo.rotation = kNetateCvoNone;
    FrameWriter writer(in.buffer, in.size);
    // The cached sets must precede the first slice, so they are written before the walk. They are
    // skipped when they would fill the whole buffer or when the frame starts with a FEC packet.
    if (in.isKey != 0 && in.cache != nullptr && in.cache->length > 0 && in.cache->length < in.size &&
        in.first->bIsFec == 0) {
        writer.Put(in.cache->data, in.cache->length);
    }
    const uint8_t *firstPayload = in.first->data + in.first->usHeaderLen;
    // In an aggregate (type 24) byte 0 is its own header and bytes 1 and 2 the first unit's size,
    // so byte 3 is that unit's header; type 7 there is an SPS. The length test comes first because
    // it guards that read.
    const bool firstIsSetAggregate = in.first->uiPkLen > in.first->usHeaderLen + 3u &&
                                     (firstPayload[0] & 0x1F) == 24 && (firstPayload[3] & 0x1F) == 7;
    // Inside a fragmented unit whose first fragment was written: the other
    // fragments of a unit whose first fragment never came (a watcher that
    // starts mid-frame, a start lost) carry no start code and no unit
    // header, and are left out rather than glued to the unit before them
    // or written at the frame's head, where the decoder finds no unit.
    bool inUnit = false;
    // A return inside the lambda drops the rest of this packet only; the walk goes on to the next
    // one.
    WalkFrame(in, out, true, [&](const NetatePacketNode *p, const uint8_t *payload, uint32_t n) {
        const uint8_t type = payload[0] & 0x1F;
        if (type != 28) {
            inUnit = false;
        }
        if (type == 24) {
            // Each unit is a two-byte size followed by its bytes. With n = 10 and sizes 3 and 2,
            // the units start at offsets 3 and 8, and the loop ends at offset 10.
            uint32_t off = 1;
            while (off + 2 <= n) {
                const uint32_t size = NetATE_Read16(payload + off);
                off += 2;
                if (off + size > n) {  // a unit must lie inside the packet
                    NETATE_TRACE(kTraceModule, 1, 0, "build frame abnormal %d, offset:%d", size, off);
                    break;
                }
                writer.StartCode(4);
                writer.Put(payload + off, size);
                off += size;
            }
            if (p == in.first && firstIsSetAggregate) {
                KeepCache(in.cache, writer);
            }
        } else if (type == 28) {
            if (n < 2) {
                return;
            }
            if ((payload[1] & 0x80) != 0) {
                // The unit header is split over two bytes: the top three bits come from the first
                // and the type from the second. 0x7C and 0x85 give 0x65.
                const uint8_t header = static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F));
                writer.StartCode(4);
                writer.Put(&header, 1);
                inUnit = true;
            }
            if (!inUnit) {
                return;
            }
            writer.Put(payload + 2, n - 2);
            // The end bit is tested after the payload is written, since the last fragment carries
            // data too.
            if ((payload[1] & 0x40) != 0) {
                inUnit = false;
            }
        } else if (type != 30) {
            writer.StartCode(4);
            writer.Put(payload, n);
            // A PPS normally follows its SPS, so copying at this point takes in both.
            if (in.onlyParamSet != 0 && type == 8) {
                KeepCache(in.cache, writer);
            }
        }
    });
    out->length = writer.Length();
    return 0;
}

int32_t NetATE_BuildH265Frame(const NetATEBuildIn &in, NetATEBuildOut *out)
{
    if (in.first == nullptr || in.buffer == nullptr || out == nullptr) {
        return -1;
    }
    *out = NetATEBuildOut{};
    out->cvo.rotation = kNetateCvoNone;
    FrameWriter writer(in.buffer, in.size);
    // As for H.264: fragments of a unit whose first fragment never came
    // are left out.
    bool inUnit = false;
    // Unlike the H.264 builder, this one never reads the cache, the key flag or onlyParamSet, and
    // gaps do not reach the lost-sequence text.
    WalkFrame(in, out, false, [&](const NetatePacketNode *, const uint8_t *payload, uint32_t n) {
        if (n < 2) {
            return;
        }
        const uint8_t type = (payload[0] >> 1) & 0x3F;
        if (type != 49) {
            inUnit = false;
        }
        if (type == 48) {
            uint32_t off = 2;
            while (off + 2 <= n && off < 1497) {
                const uint32_t size = NetATE_Read16(payload + off);
                off += 2;
                // A unit shorter than its two-byte header is refused too; otherwise size - 2 below
                // would wrap to a huge length.
                if (size < 2 || off + size > n) {
                    NETATE_TRACE(kTraceModule, 1, 0, "build frame abnormal %d, offset:%d", size, off);
                    break;
                }
                uint8_t header[2] = {payload[off], payload[off + 1]};
                FixLayer63(header);
                writer.StartCode(4);
                writer.Put(header, 2);
                writer.Put(payload + off + 2, size - 2);
                off += size;
            }
        } else if (type == 49) {
            if (n < 3) {
                return;
            }
            if ((payload[2] & 0x80) != 0) {
                const uint8_t fragment = payload[2] & 0x3F;
                // The type bits are replaced by the fragment's type, while the top bit and the
                // layer bit stay. 0x62 0x01 with fragment byte 0x93 gives type 19 and header 0x26
                // 0x01, behind a three-byte start code.
                uint8_t header[2] = {static_cast<uint8_t>((payload[0] & 0x81) | (fragment << 1)), payload[1]};
                FixLayer63(header);
                writer.StartCode(fragment == 19 ? 3 : 4);
                writer.Put(header, 2);
                inUnit = true;
            }
            if (!inUnit) {
                return;
            }
            writer.Put(payload + 3, n - 3);
            if ((payload[2] & 0x40) != 0) {
                inUnit = false;
            }
        } else {
            uint8_t header[2] = {payload[0], payload[1]};
            FixLayer63(header);
            writer.StartCode(4);
            writer.Put(header, 2);
            writer.Put(payload + 2, n - 2);
        }
    });
    // Counts accepted bytes only; the result is 0 even when some copies were refused.
    out->length = writer.Length();
    return 0;
}

}  // namespace vme_v_netate
