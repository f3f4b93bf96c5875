// Memory of the H.265 reference parser: the aligned instance block and the
// table of blocks taken at creation, all through the caller's hooks.
#include "support/securec.h"
#include "support/aligned_block.h"
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp::h265ref {

void *VL265D_MallocHandle(IVL265DRef_MallocFxn mallocFxn, uint32_t channel, uint32_t size, uint32_t align)
{
    return dodada::AlignedBlockAlloc(mallocFxn, channel, size, align);
}

void VL265D_FreeHandle(IVL265DRef_FreeFxn freeFxn, uint32_t channel, void *handle)
{
    dodada::AlignedBlockFree(freeFxn, channel, handle);
}

// The channel and hooks are copied from dec, so they must be set there before this call.
void VL265D_InitMM(VL265DECODER *dec)
{
    tagMEM_MANAGE &mm = dec->mem;
    (void)memset_s(&mm, sizeof(mm), 0, sizeof(mm));
    mm.uiChannel = dec->uiChannel;
    mm.ok = 1;
    mm.MallocFxn = dec->MallocFxn;
    mm.FreeFxn = dec->FreeFxn;
}

void *VL265D_MmMalloc(tagMEM_MANAGE &mm, uint32_t size, uint32_t align)
{
    // The size test keeps size + align from wrapping around 32 bits.
    if (mm.ok == 0 || mm.blockCount >= kH265MemEntries || align == 0 || size > UINT32_MAX - align) {
        mm.ok = 0;
        return nullptr;
    }
    auto *raw = static_cast<uint8_t *>(mm.MallocFxn(mm.uiChannel, size + align));
    if (raw == nullptr) {
        mm.ok = 0;  // every later request fails at once
        return nullptr;
    }
    (void)memset_s(raw, size + align, 0, size + align);
    // The table keeps the pointer as the hook returned it, since FreeFxn needs that one and not
    // the aligned address.
    mm.blocks[mm.blockCount++] = raw;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // For align 64 and a start 48 past a boundary this adds 16; the outer remainder makes it 0
    // when already aligned. The align extra bytes cover the shift.
    return raw + (align - start % align) % align;
}

void VL265D_DestroyMM(tagMEM_MANAGE &mm)
{
    for (int32_t i = 0; i < mm.blockCount; ++i) {
        if (mm.blocks[i] != nullptr) {
            mm.FreeFxn(mm.uiChannel, mm.blocks[i]);
            mm.blocks[i] = nullptr;
        }
    }
    // A second call then frees nothing.
    mm.blockCount = 0;
}

}  // namespace vrtp::h265ref
