// The reference stores (see ref_store.h).
#include "h264/encoder/ref_store.h"

#include <utility>

namespace dodada::h264 {
namespace {

// Only the bookkeeping is cleared. The plane pointers stay in the record, so a freed buffer can
// take the next picture without new memory.
void Free(FrameBuffer *buffer)
{
    buffer->pictureId = -1;
    buffer->marking = 0;
    buffer->longTermIdx = -1;
}

// Highest picture id first, free buffers (-1) last; whole records move.
void SortDescending(FrameBuffer *store, int32_t count)
{
    // Insertion sort with a strict comparison, so equal ids keep their order: 4, -1, 8 becomes 8,
    // 4, -1. A pointer into the store names a position, not a picture, and may refer to another
    // frame after this.
    for (int32_t i = 1; i < count; i++) {
        for (int32_t j = i; j > 0 && store[j - 1].pictureId < store[j].pictureId; j--) {
            std::swap(store[j - 1], store[j]);
        }
    }
}

bool IsLongTerm(const FrameBuffer &buffer)
{
    return buffer.marking == 2 || buffer.marking == 3;
}

}  // namespace

void VL264E_RefListReset(FrameBuffer *store, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        Free(&store[i]);
    }
}

FrameBuffer *VL264E_RefListGetBuf(FrameBuffer *store, int32_t poc, int32_t isRef, int32_t count, int32_t *available)
{
    *available = 0;
    if (count <= 0) {
        return nullptr;
    }
    // With no free buffer the last entry is replaced; the descending order left by the previous
    // call makes that the lowest id. With 8, 6, 4 and poc 10, the 4 is overwritten, the sort gives
    // 10, 8, 6, and *available becomes 2.
    int32_t chosen = count - 1;
    for (int32_t i = 0; i < count; i++) {
        if (store[i].pictureId == -1) {
            chosen = i;
            break;
        }
    }
    store[chosen].pictureId = poc;
    SortDescending(store, count);
    // The sort may have moved the record just claimed, so it is looked up again by id instead of
    // through chosen.
    FrameBuffer *decFrame = nullptr;
    for (int32_t i = 0; i < count; i++) {
        if (store[i].pictureId != -1 && store[i].pictureId < poc) {
            (*available)++;
        } else if (store[i].pictureId == poc && decFrame == nullptr) {
            decFrame = &store[i];
        }
    }
    // Cleared only after the search, so the returned pointer still reaches the planes; the slot
    // counts as free from the next call on.
    if (decFrame != nullptr && isRef == 0) {
        // Written this frame, but never a reference.
        decFrame->pictureId = -1;
    }
    return decFrame;
}

// Exact distances, not ranges: 2 always fits, 4 needs smallP 1 or 2, 6 needs smallP 2, and 8 needs
// three layers. For current 20 and reference 12 only the layer count decides.
bool LtrIsAdjacent(int32_t currentPoc, int32_t refPoc, int32_t layers, int32_t smallP)
{
    return currentPoc == refPoc + 2 || ((smallP == 1 || smallP == 2) && currentPoc == refPoc + 4) ||
           (smallP == 2 && currentPoc == refPoc + 6) || (layers == 3 && currentPoc == refPoc + 8);
}

int32_t LtrLatestPosition(const LtrState *ltr, const RefStores *stores)
{
    // slotCounter names the slot written next, so the latest frame lies one behind it, wrapping to
    // the end. An empty long-term store gives no usable index, hence the check in AdjacentLatest.
    return ltr->slotCounter == 0 ? stores->longCount - 1 : ltr->slotCounter - 1;
}

namespace {

// The latest long-term frame when it is adjacent to the current frame.
int32_t AdjacentLatest(const LtrState *ltr, const RefStores *stores, const RefFrameFacts *facts)
{
    if (stores->longCount <= 0) {
        return -1;
    }
    const int32_t latest = LtrLatestPosition(ltr, stores);
    const FrameBuffer &frame = stores->longTerm[latest];
    if (frame.pictureId != -1 && LtrIsAdjacent(facts->poc, frame.pictureId, facts->layers, facts->smallP)) {
        return latest;
    }
    return -1;
}

// Turns useIdx from a picture id into a position: with ids 40 and 56 held, a request for 56 leaves
// 1. It must run once per request, since a position would be mistaken for an id.
void FindRequested(LtrState *ltr, const RefStores *stores, const RefFrameFacts *facts)
{
    for (int32_t i = 0; i < stores->longCount; i++) {
        if (stores->longTerm[i].pictureId != -1 && stores->longTerm[i].pictureId == ltr->useIdx) {
            ltr->useIdx = i;
            ltr->useFlag = 1;
            return;
        }
    }
    // The requested picture is no longer held. Either the adjacent latest frame stands in, or the
    // flag is cleared and VL264E_LTRF_GetRefList falls back to the short-term store.
    const int32_t latest = AdjacentLatest(ltr, stores, facts);
    ltr->useFlag = latest >= 0 ? 1 : 0;
    ltr->useIdx = latest;
}

void UseAdjacentIfAny(LtrState *ltr, const RefStores *stores, const RefFrameFacts *facts)
{
    const int32_t latest = AdjacentLatest(ltr, stores, facts);
    if (latest >= 0) {
        ltr->useFlag = 1;
        ltr->useIdx = latest;
    }
}

}  // namespace

void CheckLTRParam(LtrState *ltr, const RefStores *stores, const RefFrameFacts *facts)
{
    if (ltr->useIdx == -1) {
        ltr->useFlag = 0;
    }
    bool request = ltr->useFlag != 0;
    if (facts->layers == 2 || facts->layers == 3) {
        // Marks and requests take effect only on base frames: nalRefIdc 2 with three layers, any
        // reference frame with two.
        const bool base = facts->layers == 3 ? facts->nalRefIdc == 2 : facts->isRef != 0;
        if (ltr->deferredMarkFlag != 0 && base) {
            ltr->markFlag = 1;
            ltr->deferredMarkFlag = 0;
        } else if (ltr->markFlag != 0 && !base) {
            ltr->deferredMarkFlag = 1;
            ltr->markFlag = 0;
        }
        // A request arriving on a base frame supersedes one still waiting.
        if (ltr->useFlag != 0 && base) {
            ltr->deferredUseFlag = 0;
            request = true;
        } else if (ltr->deferredUseFlag != 0 && base) {
            ltr->useFlag = 1;
            // The deferred value is still a picture id, so FindRequested can resolve it below.
            ltr->useIdx = ltr->deferredUseId;
            ltr->deferredUseFlag = 0;
            request = true;
        } else if (ltr->useFlag != 0) {
            // A later request off the base replaces the waiting one. Clearing useFlag here does
            // not rule out long-term prediction, as UseAdjacentIfAny may set it again.
            ltr->deferredUseFlag = 1;
            ltr->deferredUseId = ltr->useIdx;
            ltr->useFlag = 0;
            ltr->useIdx = -1;
            request = false;
        } else {
            request = false;
        }
    }
    if (request) {
        FindRequested(ltr, stores, facts);
    } else {
        UseAdjacentIfAny(ltr, stores, facts);
    }
}

FrameBuffer *VL264E_LTRF_GetDecFrm(LtrState *ltr, const RefStores *stores, int32_t poc)
{
    // The last short-term buffer is the working slot. Sorting and saving cover only the entries
    // before it, so the store needs at least one buffer.
    FrameBuffer *decFrame = &stores->shortTerm[stores->shortCount - 1];
    decFrame->pictureId = poc;
    decFrame->longTermIdx = ltr->slotCounter;
    return decFrame;
}

FrameBuffer *VL264E_LTRF_GetRefList(LtrState *ltr, const RefStores *stores, int32_t nalRefIdc, int32_t threeLayers)
{
    ltr->activeRefs = 1;
    // useIdx must already be a position, so CheckLTRParam has to run first.
    if (ltr->useFlag != 0 && stores->longCount > 0) {
        return &stores->longTerm[ltr->useIdx % stores->longCount];
    }
    // The last short-term buffer holds the frame being encoded.
    SortDescending(stores->shortTerm, stores->shortCount - 1);
    int32_t start = 0;
    // Index 0 is the highest id. The size checks keep start off the working slot: index 1 needs
    // three buffers, index 3 needs five.
    if (threeLayers != 0 && nalRefIdc == 2 && stores->shortCount >= 3) {
        start = 1;
    } else if (threeLayers != 0 && nalRefIdc == 3 && stores->shortCount > 4) {
        start = 3;
    }
    return &stores->shortTerm[start];
}

void VL264E_LTRF_SaveDecFrm(LtrState *ltr, const RefStores *stores, FrameBuffer *decFrame, int32_t isRef)
{
    // The picture stays in the working slot, which the next VL264E_LTRF_GetDecFrm claims again.
    if (isRef == 0) {
        return;
    }
    if (ltr->markFlag != 0 && stores->longCount > 0) {
        const int32_t position = ltr->slotCounter % stores->longCount;
        decFrame->longTermIdx = position;
        // Swapping hands the displaced record's planes to the working slot, so no buffer is lost
        // or shared. Afterwards decFrame points at the displaced record. With two slots and
        // slotCounter 1, the frame lands in 1 and the counter wraps to 0.
        std::swap(*decFrame, stores->longTerm[position]);
        ltr->slotCounter = (ltr->slotCounter + 1) % stores->longCount;
        return;
    }
    // The default victim is the last entry before the working slot, which holds the lowest id once
    // VL264E_LTRF_GetRefList has sorted them. With a single buffer it is -1 and the frame stays
    // put.
    int32_t target = stores->shortCount - 2;
    for (int32_t i = 0; i < stores->shortCount - 1; i++) {
        if (stores->shortTerm[i].pictureId == -1) {
            target = i;
            break;
        }
    }
    if (target >= 0 && &stores->shortTerm[target] != decFrame) {
        std::swap(*decFrame, stores->shortTerm[target]);
    }
}

void ReorderList(FrameBuffer *store, int32_t count)
{
    SortDescending(store, count);
}

namespace {

// Position of the lowest id among the occupied entries that pass accept, the first one on a tie,
// or -1.
int32_t LowestWith(const FrameBuffer *store, int32_t count, bool (*accept)(const FrameBuffer &))
{
    int32_t found = -1;
    for (int32_t i = 0; i < count; i++) {
        if (store[i].pictureId != -1 && accept(store[i]) &&
            (found < 0 || store[i].pictureId < store[found].pictureId)) {
            found = i;
        }
    }
    return found;
}

}  // namespace

int32_t FindPopedFrame(const FrameBuffer *store, int32_t count)
{
    const int32_t shortTerm = LowestWith(store, count, [](const FrameBuffer &b) {
        return !IsLongTerm(b) && b.pictureId < 65536;
    });
    // The picture in store[0] is exempt from this pass. If it is the lowest short-term one, the
    // search moves on to marking 2, then 3.
    if (shortTerm >= 0 && store[shortTerm].pictureId != store[0].pictureId) {
        return shortTerm;
    }
    const int32_t two = LowestWith(store, count, [](const FrameBuffer &b) { return b.marking == 2; });
    if (two >= 0) {
        return two;
    }
    return LowestWith(store, count, [](const FrameBuffer &b) { return b.marking == 3; });
}

int32_t VL264E_LTRFModeGetLTRFIdx(const FrameBuffer *store, int32_t count, const int32_t confirmed[kMaxRefIds])
{
    int32_t found = -1;
    for (int32_t i = 0; i < count; i++) {
        if (!IsLongTerm(store[i]) || store[i].pictureId == -1) {
            continue;
        }
        for (int32_t k = 0; k < kMaxRefIds; k++) {
            if (confirmed[k] != -1 && confirmed[k] == store[i].pictureId) {
                // Among confirmed frames the highest longTermIdx wins; on a tie the earlier
                // position stays.
                if (found < 0 || store[i].longTermIdx > store[found].longTermIdx) {
                    found = i;
                }
                break;
            }
        }
    }
    return found;
}

FrameBuffer *VL264E_LTRFModeRefListGetBuf(FrameBuffer *store, int32_t count, int32_t poc,
                                          const int32_t confirmed[kMaxRefIds])
{
    if (count <= 0) {
        return nullptr;
    }
    const int32_t keep = VL264E_LTRFModeGetLTRFIdx(store, count, confirmed);
    // The kept frame moves to the front, so the loop below can demote the other long-term frames
    // by starting at 1. Once demoted, they become candidates for the first pass of FindPopedFrame.
    if (keep > 0) {
        std::swap(store[0], store[keep]);
    }
    for (int32_t i = keep >= 0 ? 1 : 0; i < count; i++) {
        if (IsLongTerm(store[i])) {
            store[i].marking = 1;
            store[i].longTermIdx = -1;
        }
    }
    int32_t chosen = -1;
    for (int32_t i = 0; i < count; i++) {
        if (store[i].pictureId == -1) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        chosen = FindPopedFrame(store, count);
    }
    if (chosen < 0) {
        chosen = count - 1;
    }
    store[chosen].pictureId = poc;
    return &store[chosen];
}

}  // namespace dodada::h264
