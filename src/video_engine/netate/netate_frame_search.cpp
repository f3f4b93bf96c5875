// Searches ahead in the receive queue for a recovery point.
#include "video_engine/netate/netate_frame_search.h"

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_jb_input.h"

namespace vme_v_netate {

namespace {

// Walks the receive queue as a linked list, from a given start node, to tell whether a whole
// recovery frame is already waiting behind the current position. FindKeyFrame and FindRefFrame
// share the small packet helpers and the AlreadyOut filter. They differ in the proof of
// completeness: one follows unbroken sequence numbers, the other compares a packet count with a
// number span. Neither changes the queue, and both reset the caller's count before searching.
constexpr int32_t kTraceModule = 4;

uint16_t SeqOf(const NetatePacketNode *p)
{
    return NetATE_Read16(p->data + 2);
}

bool Marker(const NetatePacketNode *p)
{
    return (p->data[1] & 0x80) != 0;
}

int32_t KindOf(const NetatePacketNode *p, int32_t codec)
{
    return codec == kNetateCodecH265 ? NetATE_H265PacketKind(p->data, p->usHeaderLen, p->uiPkLen)
                                     : NetATE_H264PacketKind(p->data, p->usHeaderLen, p->uiPkLen);
}

bool AlreadyOut(const NetATESearchStart &start, const NetatePacketNode *p)
{
    // A packet with the same timestamp as the last output frame also counts as out, so its late
    // packets cannot start a search hit.
    return start.hasLastOut != 0 && NetATE_TsDiff(p->uiTimeStamp, start.lastOutTimeStamp) <= 0;
}

}  // namespace

int32_t FindKeyFrame(const NetATESearchStart &start, uint32_t *count)
{
    *count = 0;
    bool counted = false;
    uint32_t countedTs = 0;
    const NetatePacketNode *p = start.first;
    while (p != nullptr) {
        if (AlreadyOut(start, p)) {
            p = p->pNext;
            continue;
        }
        const int32_t kind = KindOf(p, start.codec);
        const bool keyMaterial = kind == 1 || kind == 2 || kind == 3 || kind == 7 || kind == 9;
        // Packets of one frame share a timestamp, so an SPS, PPS and IDR sent separately under one
        // timestamp raise the count by one.
        if (keyMaterial && (!counted || countedTs != p->uiTimeStamp)) {
            counted = true;
            countedTs = p->uiTimeStamp;
            ++*count;
            NETATE_TRACE(kTraceModule, 2, 0, "find key frame sn %d ts %u,pkttype %d,keyframenum %d", SeqOf(p),
                         p->uiTimeStamp, kind, *count);
        }
        // Kinds 2 and 3 are counted above but cannot begin the walk, since a frame without its
        // leading parameter sets is no place to start decoding.
        if (kind != 1 && kind != 7 && kind != 9) {
            p = p->pNext;
            continue;
        }
        // Completeness walk over the key frame's timestamp.
        const NetatePacketNode *r = p;
        while (true) {
            if (Marker(r)) {
                NETATE_TRACE(kTraceModule, 2, 0, "find key frame is ok ts %u", p->uiTimeStamp);
                return 1;
            }
            const NetatePacketNode *next = r->pNext;
            // The cast keeps the comparison right across the wrap: after 65535 the expected number
            // is 0, not 65536.
            if (next == nullptr || SeqOf(next) != static_cast<uint16_t>(SeqOf(r) + 1)) {
                break;
            }
            // The numbers are unbroken and a new timestamp begins, so the frame ended at r even
            // though no marker was seen.
            if (next->uiTimeStamp != p->uiTimeStamp) {
                NETATE_TRACE(kTraceModule, 2, 0, "find key frame is ok ts %u", p->uiTimeStamp);
                return 1;
            }
            r = next;
        }
        // Resumes behind the last packet reached; the packets passed share p's timestamp, which is
        // already counted.
        p = r->pNext;
    }
    return 0;
}

int32_t FindRefFrame(const NetATESearchStart &start, uint32_t *count)
{
    *count = 0;
    bool haveTs = false;
    uint32_t ts = 0;
    uint16_t firstSeq = 0;
    uint32_t before = 0;
    bool counted = false;
    uint32_t countedTs = 0;
    const NetatePacketNode *p = start.first;
    while (p != nullptr) {
        const int32_t kind = AlreadyOut(start, p) ? -1 : KindOf(p, start.codec);
        if (kind == -1 || kind == 1 || kind == 2 || kind == 3 || kind == 9) {
            p = p->pNext;
            continue;
        }
        if (!haveTs || p->uiTimeStamp != ts) {
            haveTs = true;
            ts = p->uiTimeStamp;
            firstSeq = SeqOf(p);
            before = 0;
        }
        if (p->bLtrMark == 0) {
            // Unmarked packets ahead of the first marked one belong to the same frame and must
            // enter the completeness sum below.
            ++before;
            p = p->pNext;
            continue;
        }
        if (!counted || countedTs != ts) {
            counted = true;
            countedTs = ts;
            ++*count;
        }
        // Every number from the timestamp's first packet to the marker.
        const NetatePacketNode *r = p;
        uint32_t present = before + 1;
        while (true) {
            // With firstSeq 65534 and the marker at 0, the span is 3 after the cast, so three
            // packets must be present; fewer means a hole.
            if (Marker(r) && static_cast<uint16_t>(SeqOf(r) - firstSeq + 1) == present) {
                NETATE_TRACE(kTraceModule, 2, 0, "find Ref frame is ok ts %u", ts);
                return 1;
            }
            r = r->pNext;
            if (r == nullptr) {
                // The queue ended inside this frame, so there is no later frame left to try.
                return 0;
            }
            if (r->uiTimeStamp != ts) {
                break;
            }
            ++present;
        }
        p = r;
    }
    return 0;
}

}  // namespace vme_v_netate
