/*
 * Puts payload symbols and their lengths through two separate matrix codecs, behind opaque encoder
 * and decoder handles. Encoding loads a group into the current ring section, computes its parity
 * and advances the ring itself. Decoding fills the current section with symbols and erasure flags
 * and runs the codec; popping then hands out solved sections in order, and a separate tick opens
 * the next one, so the decoder's cycle is decode, pop, tick. The coding length follows payload
 * groups alone. Coding calls are refused until a set-params call has succeeded.
 */
#include "vrtp/fec/rers_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "vrtp/fec/circle_buffer_3d.h"
#include "vrtp/base/int2str.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/fec/tcodec.h"

namespace vrtp {

namespace {

// Ring, codec and redSN must advance together, since all three count sections back from the
// current one.
struct CodedRing {
    std::unique_ptr<TCodec> codec;
    TCircleVoidBuffer3D ring;
    RersRedSN redSN[kRersSections] = {};  // index = sections back
    // How many sections back the oldest unpopped section lies; -1 when everything has been popped.
    // Pop adds 1 for the section opened since its last call.
    int pending = -1;

    // Turns a distance back into a ring index. Adding n first keeps the unsigned subtraction from
    // wrapping: with n = 9, current 2 and back 5 the result is (2 + 9 - 5) % 9 = 6.
    uint32_t Section(uint32_t back) const
    {
        const uint32_t n = ring.columns();
        return (ring.current() + n - back % n) % n;
    }
    void Tick()
    {
        ring.tickCol();
        codec->tickSect();
        // Runs from the oldest entry down, so each record is copied before it is overwritten; the
        // record 8 back drops out.
        for (uint32_t i = kRersSections - 1; i > 0; --i) {
            redSN[i] = redSN[i - 1];
        }
        redSN[0] = RersRedSN{};
    }
    void Reinit(uint8_t window)
    {
        pending = -1;
        codec->reset(window);
        ring.clear();
        std::memset(redSN, 0, sizeof(redSN));
    }
};

// Both cores: a payload ring and a length ring with their codecs.
struct RersCore {
    CodedRing data;
    CodedRing len;
    uint32_t history[kRersLengthHistory] = {};
    uint32_t codingLength = 0;
    bool ready = false;

    // Sets codingLength to the largest symbol of this group and the four before it. After a
    // 1200-byte group, four groups of 300 still code at 1200 and the fifth drops to 300. Unused
    // history entries are 0 and never win.
    void PushLength(uint32_t symbolLen)
    {
        codingLength = symbolLen;
        for (uint32_t i = kRersLengthHistory - 1; i > 0; --i) {
            history[i] = history[i - 1];
            codingLength = std::max(codingLength, history[i]);
        }
        history[0] = symbolLen;
    }
};

struct VmeRersEncoder : RersCore {};
struct VmeRersDecoder : RersCore {};

void LogInitFail(bool encoder, bool isLen, int retC, int retB)
{
    if (encoder) {
        if (isLen) {
            VRTP_TRACE(VRTP_LOG_ERROR, "Sec7Enc dataLen init fail,ret_c:%d,ret_b:%d", retC, retB);
        } else {
            VRTP_TRACE(VRTP_LOG_ERROR, "Sec7Enc data init fail,ret_c:%d,ret_b:%d", retC, retB);
        }
    } else if (isLen) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Sec7Dec dataLen init fail,ret_c:%d,ret_b:%d", retC, retB);
    } else {
        VRTP_TRACE(VRTP_LOG_ERROR, "Sec7Dec data init fail,ret_c:%d,ret_b:%d", retC, retB);
    }
}

// Unpacks the four parameter bytes and builds both rings with the same code. The default
// 0x18180805 gives ws = 5, deepest = 8 and 24 columns of each kind, hence bs = 8 - 5 + 1 = 4 and 5
// + 4 = 9 sections.
int32_t InitCore(RersCore &core, RersBaseParams params, bool encoder)
{
    const uint32_t ws = params.value & 0xFF;
    const uint32_t deepest = (params.value >> 8) & 0xFF;
    const uint32_t parity = (params.value >> 16) & 0xFF;
    const uint32_t info = (params.value >> 24) & 0xFF;
    // The test on deepest keeps the unsigned bs below from wrapping. The column counts must match
    // because the buffers and column offsets here are built on kRersColumns.
    if (ws == 0 || deepest + 1 < ws || parity != kRersColumns || info != kRersColumns) {
        LogInitFail(encoder, false, -1, -1);
        return -1;
    }
    const uint32_t bs = deepest - ws + 1;
    // Built in place: GCC 12 at -O3 reports assigning a literal to a map
    // entry as an overlapping copy.
    const CodecParamMap map{{"GaloisFieldExtensionDegree", "8"},
                            {"InfoPacketsPerFrame", int2str(static_cast<int>(info))},
                            {"ParityPacketsPerFrame", int2str(static_cast<int>(parity))},
                            {"WindowSize", int2str(static_cast<int>(ws))},
                            {"BackwardSteps", int2str(static_cast<int>(bs))},
                            {"CodecType", "matrix_fr"}};
    // The sum equals deepest + 1, so only deepest = 8 passes; redSN and the limit on pending are
    // sized for that depth.
    const uint32_t sections = ws + bs;
    if (sections != kRersSections) {
        LogInitFail(encoder, false, -1, -1);
        return -1;
    }
    CodedRing *rings[2] = {&core.data, &core.len};
    const uint32_t sizes[2] = {kRersSymbolSize, kRersLenSymbolSize};
    for (int i = 0; i < 2; ++i) {
        int retC = -1;
        uint32_t retB = 0;
        rings[i]->codec = std::make_unique<TCodec>(map, retC);
        // Each section has 48 cells: media in columns 0 to 23, parity from column 24 on.
        rings[i]->ring.init(sections, 2 * kRersColumns, sizes[i], retB);
        if (retC != 0 || retB != 0) {
            LogInitFail(encoder, i == 1, retC, static_cast<int>(retB));
            rings[i]->codec.reset();
            return -1;
        }
        rings[i]->pending = -1;
    }
    // Set only after both rings and both codecs have been built.
    core.ready = true;
    return 0;
}

// Handles one group for one of the two codes. Payload and length rings advance separately, so a
// group needs one call per mode to keep them in step.
int32_t Encode(VmeRersEncoder &enc, const RersEcParams &params, const RersBlockCxt *cxt, uint8_t **out)
{
    if (params.k == 0 || params.m == 0 || params.symbolLen == 0) {
        return -1;
    }
    if (params.k + params.m > 256 || params.k > kRersColumns || params.m > kRersColumns) {
        return -2;
    }
    if (cxt == nullptr || out == nullptr || !enc.ready) {
        return -3;
    }
    const bool isLen = params.mode == 1;
    CodedRing &r = isLen ? enc.len : enc.data;
    uint32_t coding = 0;
    if (isLen) {
        coding = kRersLenSymbolSize;
    } else {
        if (params.symbolLen > kRersSymbolSize) {
            return -1;
        }
        // Comes after the size check, so a refused group leaves the length history unchanged.
        enc.PushLength(params.symbolLen);
        coding = enc.codingLength;
    }
    const uint32_t sect = r.ring.current();
    for (uint32_t i = 0; i < params.k; ++i) {
        // Bounded by the symbol length and the cell as well as the block's own length, so an
        // oversized entry is cut rather than written past its cell.
        const uint32_t n = std::min({cxt[i].length, static_cast<uint32_t>(params.symbolLen), r.ring.cellSize()});
        if (n != 0 && cxt[i].data != nullptr) {
            std::memcpy(r.ring.cell(sect, i), cxt[i].data, n);
        }
    }
    // The encoder has all its media, so the section's count of erased media is 0.
    r.ring.columnWordA(sect) = 0;
    r.ring.columnWordB(sect) = params.m;
    const int32_t ret = r.codec->encode(r.ring, coding, params.m);
    // Each out buffer needs room for coding bytes, which may exceed this group's symbolLen while a
    // longer group is still in the history.
    for (uint32_t i = 0; i < params.m; ++i) {
        std::memcpy(out[i], r.ring.cell(sect, kRersColumns + i), coding);
    }
    // The section is closed even when encode reported an error, so every group that gets this far
    // uses up one section.
    r.ring.tickCol();
    r.codec->tickSect();
    return ret == 0 ? 0 : -1;
}

// Loads one received group into the current section and lets the codec solve what it can. It does
// not advance the ring; that is left to the tick, so that Pop can still see this section as 0
// back.
int32_t Decode(VmeRersDecoder &dec, const RersEcParams &params, const RersBlockCxt *cxt, const int *marks,
               RersRedSN redSN)
{
    if (params.k + params.m > 256 || params.k > kRersColumns || params.m > kRersColumns) {
        return -2;
    }
    if (cxt == nullptr || marks == nullptr || !dec.ready) {
        return -3;
    }
    const bool isLen = params.mode == 1;
    CodedRing &r = isLen ? dec.len : dec.data;
    uint32_t coding = kRersLenSymbolSize;
    if (!isLen) {
        if (params.symbolLen > kRersSymbolSize) {
            return -1;
        }
        dec.PushLength(params.symbolLen);
        coding = dec.codingLength;
    }
    r.redSN[0] = redSN;
    const uint32_t sect = r.ring.current();
    uint32_t erasedMedia = 0;
    for (uint32_t col = 0; col < 2 * kRersColumns; ++col) {
        const bool media = col < kRersColumns;
        // cxt and marks are indexed by ring column, so parity starts at 24 even for a small k.
        // With k = 10 and m = 4, columns 0 to 9 and 24 to 27 are read, 10 to 23 count as known and
        // 28 to 47 as erased.
        const bool used = media ? col < params.k : col - kRersColumns < params.m;
        if (used && marks[col] != -1) {
            const uint32_t n = std::min({cxt[col].length, coding, r.ring.cellSize()});
            if (n != 0 && cxt[col].data != nullptr) {
                std::memcpy(r.ring.cell(sect, col), cxt[col].data, n);
            }
            r.ring.flag(sect, col) = 0;
        } else if (media && !used) {
            r.ring.flag(sect, col) = 0;  // columns past k are known zeros
        } else {
            r.ring.flag(sect, col) = 1;
            erasedMedia += media ? 1 : 0;
        }
    }
    // Pop releases a section only when this word is 0, so a group with no media missing can leave
    // at once.
    r.ring.columnWordA(sect) = erasedMedia;
    // The full parity width is declared whatever m is; the columns past m were flagged as erased
    // above.
    r.ring.columnWordB(sect) = kRersColumns;
    return r.codec->decode(r.ring, coding);
}

// Copies out solved sections from the oldest pending one towards the current one. It expects one
// call per ring between ticks, because pending grows by one per call. blocks, and redSN if given,
// need room for nine entries.
uint16_t Pop(RersCore &core, bool isLen, RersBlock *blocks, int depth, bool &canRecover, RersRedSN *redSN)
{
    if (depth < 8 || blocks == nullptr) {
        return 0;
    }
    CodedRing &r = isLen ? core.len : core.data;
    // Whole cells: an older section may hold longer symbols than the
    // current coding length, and cells are zero past their symbols.
    const uint32_t coding = r.ring.cellSize();
    if (r.pending < 8) {
        ++r.pending;
    }
    uint16_t count = 0;
    for (int back = r.pending; back >= 0; --back) {
        const uint32_t sect = r.Section(static_cast<uint32_t>(back));
        // Stops at the first section with media missing, even if newer ones are complete, so
        // groups leave in order. With pending = 2 and only the current section unsolved, two are
        // popped and pending becomes 0; after the tick the next call starts at that same section,
        // now 1 back.
        if (r.ring.columnWordA(sect) != 0) {
            break;
        }
        for (uint32_t col = 0; col < kRersColumns; ++col) {
            // Length cells are shorter than a block row, so the rest of the row is cleared.
            if (coding < kRersSymbolSize) {
                std::memset(blocks[count][col] + coding, 0, kRersSymbolSize - coding);
            }
            std::memcpy(blocks[count][col], r.ring.cell(sect, col), coding);
        }
        if (redSN != nullptr) {
            redSN[count] = r.redSN[back];
        }
        ++count;
    }
    // The oldest section is about to be reused by the next tick. pending stays at 8, so the next
    // call starts with the section after it. The flag is never set to true here; the caller must
    // initialise it.
    if (count == 0 && r.pending == 8) {
        canRecover = false;
    }
    r.pending -= count;
    if (!isLen) {
        VRTP_TRACE(VRTP_LOG_DEBUG, "SEC7Parse::!!! totalnum %d canRecover:%d", count, canRecover ? 1 : 0);
    }
    return count;
}

void Reinit(RersCore &core, uint8_t window)
{
    // Before set-params there are no codecs to reset.
    if (!core.ready) {
        return;
    }
    core.data.Reinit(window);
    core.len.Reinit(window);
    std::memset(core.history, 0, sizeof(core.history));
    core.codingLength = 0;
}

}  // namespace

void *RersEncoderCreate()
{
    // Returns null when allocation fails. The handle carries no type, so it must go only to the
    // encoder functions, whose casts cannot detect a decoder handle.
    return new (std::nothrow) VmeRersEncoder();
}

int32_t RersEncoderSetParams(void *handle, RersBaseParams params)
{
    if (handle == nullptr) {
        return -1;
    }
    return InitCore(*static_cast<VmeRersEncoder *>(handle), params, true);
}

int32_t RersEncoderDelete(void *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    delete static_cast<VmeRersEncoder *>(handle);
    return 0;
}

int32_t RersEncode(void *handle, const RersEcParams &params, const RersBlockCxt *cxt, uint8_t **out)
{
    if (handle == nullptr) {
        return -1;
    }
    return Encode(*static_cast<VmeRersEncoder *>(handle), params, cxt, out);
}

int32_t RersEncoderReset(void *handle, uint8_t window)
{
    if (handle == nullptr) {
        return -1;
    }
    Reinit(*static_cast<VmeRersEncoder *>(handle), window);
    return 0;
}

uint32_t RersEncoderCodingLength(void *handle)
{
    return handle == nullptr ? 0 : static_cast<VmeRersEncoder *>(handle)->codingLength;
}

void *RersDecoderCreate()
{
    return new (std::nothrow) VmeRersDecoder();
}

int32_t RersDecoderSetParams(void *handle, RersBaseParams params)
{
    if (handle == nullptr) {
        return -1;
    }
    return InitCore(*static_cast<VmeRersDecoder *>(handle), params, false);
}

int32_t RersDecoderDelete(void *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    delete static_cast<VmeRersDecoder *>(handle);
    return 0;
}

int32_t RersDecoderReset(void *handle, uint8_t window)
{
    if (handle == nullptr) {
        return -1;
    }
    Reinit(*static_cast<VmeRersDecoder *>(handle), window);
    return 0;
}

int32_t RersDecode(void *handle, const RersEcParams &params, const RersBlockCxt *cxt, const int *marks, uint8_t,
                   uint8_t, RersRedSN redSN)
{
    if (handle == nullptr) {
        return -1;
    }
    return Decode(*static_cast<VmeRersDecoder *>(handle), params, cxt, marks, redSN);
}

int32_t RersDecoderPopDatatoBlock(void *handle, uint8_t isLen, RersBlock *blocks, int depth, bool &canRecover,
                                  uint16_t &count, RersRedSN *redSN)
{
    // Cleared first so that the early returns also report zero sections.
    count = 0;
    if (handle == nullptr) {
        return 0;
    }
    VmeRersDecoder &dec = *static_cast<VmeRersDecoder *>(handle);
    if (!dec.ready) {
        return 0;
    }
    count = Pop(dec, isLen != 0, blocks, depth, canRecover, redSN);
    return count;
}

int32_t RersDecoderTick(void *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    VmeRersDecoder &dec = *static_cast<VmeRersDecoder *>(handle);
    if (dec.ready) {
        // Both rings move together, so pop both before ticking; otherwise the section just decoded
        // would already be 1 back when Pop looks for it at 0.
        dec.data.Tick();
        dec.len.Tick();
    }
    return 0;
}

bool RersDecoderCanRecover(void *handle, uint32_t a, uint32_t b)
{
    if (handle == nullptr) {
        return false;
    }
    VmeRersDecoder &dec = *static_cast<VmeRersDecoder *>(handle);
    // Only the payload ring is asked.
    return dec.ready && dec.data.codec->canRecover(dec.data.ring, a, b);
}

int32_t RersDecoderInsetPacket(void *handle, uint8_t isLen, const void *data, uint8_t back, uint8_t column,
                               uint16_t length)
{
    if (handle == nullptr || data == nullptr) {
        return -1;
    }
    VmeRersDecoder &dec = *static_cast<VmeRersDecoder *>(handle);
    // Limits the late packet to sections still in the ring, 0 to 8 back, and to columns 0 to 47.
    if (!dec.ready || back >= kRersSections || column >= 2 * kRersColumns) {
        return -1;
    }
    CodedRing &r = isLen != 0 ? dec.len : dec.data;
    if (length > r.ring.cellSize()) {
        return -1;
    }
    return r.codec->insertPacket(r.ring, static_cast<const uint8_t *>(data), back, column, length);
}

}  // namespace vrtp
