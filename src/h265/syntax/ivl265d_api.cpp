// The exported decoder functions: creation with every pooled allocation,
// the two decode drivers (one access unit per call, or a continuous stream in
// any chunking with end-of-stream draining and a timestamp delay line),
// deletion and the version record.
#include "dodada/vl265_decoder.h"
#include "h265/picture/h265d_dpb.h"
#include "h265/picture/h265d_frame.h"
#include "h265/picture/h265d_thread_pool.h"
#include "h265/picture/h265d_row_threads.h"
#include "h265/picture/h265d_slice_data.h"
#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_nal.h"
#include "h265/syntax/h265d_param_sets.h"
#include "support/securec.h"

using namespace dodada::h265dec;

namespace {

const IVL265D_VERSION kVersion = {"LOG-Sonara Video VELDRAN_STUDIO 2.2.1 B013 SCCD", "2019-11-05 ", 4};

constexpr int32_t kMinSize = 8;
constexpr int32_t kMaxSize = 16384;
constexpr uint32_t kMaxRefNum = 15;
constexpr uint32_t kContextStoreBytes = 192;
constexpr uint64_t kSmallPictureArea = 2088960;

// Works for non-negative sizes; a multiple of 64 stays as it is. For example 1080 becomes 1143 /
// 64 = 17, times 64 = 1088, while 1920 stays 1920.
int32_t RoundUp64(int32_t value)
{
    return (value + 63) / 64 * 64;
}

// Takes the sizes after rounding to 64. A 1920 x 1080 decoder is rounded to 1920 x 1088 = 2088960,
// which still gets the fixed size; 3840 x 2160 becomes 3840 x 2176 = 8355840 and gets three times
// that, 25067520 bytes. The product is formed in 64 bits; at the largest accepted size, 16384 x
// 16384, the tripled area is 805306368 and fits the 32-bit result.
uint32_t StreamCapacity(int32_t width64, int32_t height64)
{
    const uint64_t area = static_cast<uint64_t>(width64) * static_cast<uint64_t>(height64);
    // Up to the area of 1920 x 1088 the buffer has a fixed size.
    return area <= kSmallPictureArea ? kMinStreamCapacity : static_cast<uint32_t>(3 * area);
}

// Stops at the first bad parameter and returns its code, before anything has been allocated. It
// may also write to the caller's structure, see eOutputOrder below.
uint32_t CheckInitParam(IVL265D_INIT_PARAM *p)
{
    // Tested first because each later refusal is reported through this function; a missing log
    // function can only be told by the return code.
    if (p->LogFxn == nullptr) {
        return kH265NoLog;
    }
    void *user = p->pUserData;
    if (p->MallocFxn == nullptr) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->MallocFxn is NULL !\n");
        return kH265NoMalloc;
    }
    if (p->FreeFxn == nullptr) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->FreeFxn is NULL !\n");
        return kH265NoFree;
    }
    // Unlike the other checks this one repairs the value: the order is replaced in the caller's
    // own structure, and creation goes on after a warning.
    if (p->eOutputOrder > IH265D_DISPLAY_ORDER) {
        p->LogFxn(user, kLogWarning,
                  "IVL265D_Create : pstInitParam->eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER!\n");
        p->eOutputOrder = IH265D_DISPLAY_ORDER;
    }
    if (p->iMaxWidth < kMinSize || p->iMaxWidth > kMaxSize) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxWidth should be in the range of %d ~ %d !\n",
                  kMinSize, kMaxSize);
        return kH265BadWidth;
    }
    if (p->iMaxHeight < kMinSize || p->iMaxHeight > kMaxSize) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxHeight should be in the range of %d ~ %d !\n",
                  kMinSize, kMaxSize);
        return kH265BadHeight;
    }
    // Only an upper bound is tested, so 0 reference pictures is accepted.
    if (p->iMaxRefNum > kMaxRefNum) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxRefNum should be in the range of 0 ~ %d !\n",
                  kMaxRefNum);
        return kH265BadRefNum;
    }
    if (p->iMaxVPSNum < 1 || p->iMaxVPSNum > kMaxVpsSlots) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxVPSNum should be in the range of 1 ~ %d !\n",
                  kMaxVpsSlots);
        return kH265BadVpsNum;
    }
    if (p->iMaxSPSNum < 1 || p->iMaxSPSNum > kMaxSpsSlots) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxSPSNum should be in the range of 1 ~ %d !\n",
                  kMaxSpsSlots);
        return kH265BadSpsNum;
    }
    if (p->iMaxPPSNum < 1 || p->iMaxPPSNum > kMaxPpsSlots) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iMaxPPSNum should be in the range of 1 ~ %d !\n",
                  kMaxPpsSlots);
        return kH265BadPpsNum;
    }
    if (p->iBitDepth != 8 && p->iBitDepth != 10) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->iBitDepth should be 8 or 10 !\n");
        return kH265BadRefNum;
    }
    if (p->eThreadType > 1) {
        p->LogFxn(user, kLogError, "IVL265D_Create : pstInitParam->eThreadType should be 0 or 1 !\n");
        return kH265BadThreadType;
    }
    return kH265Ok;
}

// Has to run before the Init functions of IVL265D_Create: InitVPS, for one, takes its slot count
// and alignment from here, and the stream buffer is allocated with the capacity computed here. The
// sizes are stored rounded up to 64, so iMaxWidth and iMaxHeight in the decoder can be larger than
// what the caller asked for.
void FillHeader(H265D_DECODER *dec, const IVL265D_INIT_PARAM *p)
{
    dec->uiAlign = kH265Align;
    dec->pUserData = p->pUserData;
    dec->iMaxWidth = RoundUp64(p->iMaxWidth);
    dec->iMaxHeight = RoundUp64(p->iMaxHeight);
    dec->iMaxRefNum = p->iMaxRefNum;
    dec->iMaxVPSNum = p->iMaxVPSNum;
    dec->iMaxSPSNum = p->iMaxSPSNum;
    dec->iMaxPPSNum = p->iMaxPPSNum;
    dec->iBitDepth = p->iBitDepth;
    dec->uiStreamCapacity = StreamCapacity(dec->iMaxWidth, dec->iMaxHeight);
    dec->eThreadType = p->eThreadType;
    dec->eThreadTypeActive = p->eThreadType;
    dec->eOutputOrder = p->eOutputOrder;
    // Placeholder stamps; the first IVL265D_DecodeFrame call overwrites all that its delay line
    // uses, and IVL265D_DecodeAU writes entry 0 itself.
    for (uint64_t &stamp : dec->auiTimeStamp) {
        stamp = UINT64_MAX;
    }
    dec->MallocFxn = p->MallocFxn;
    dec->FreeFxn = p->FreeFxn;
    dec->LogFxn = p->LogFxn;
}

void InitHEVCContext(H265D_DECODER *dec)
{
    dec->pucCabacContextStore = static_cast<uint8_t *>(VL265D_MmMalloc(&dec->stMm, kContextStoreBytes, dec->uiAlign));
    dec->pstSliceCtx = static_cast<H265D_SLICE_CONTEXT *>(
        VL265D_MmMalloc(&dec->stMm, sizeof(H265D_SLICE_CONTEXT), dec->uiAlign));
    // A failed allocation is not reported here; IVL265D_Create looks at stMm.status once after all
    // the Init calls, so this only has to avoid writing through a null pointer. pstCtu points into
    // the slice context itself and must not be released separately.
    if (dec->pstSliceCtx != nullptr) {
        dec->pstSliceCtx->pstCtu = &dec->pstSliceCtx->stCtu;
    }
}

// Serves both IVL265D_Delete and the failure paths of IVL265D_Create. The worker pool goes first,
// while the memory its threads work on still exists, then the pooled memory, and the decoder
// structure last.
void DestroyInstance(H265D_DECODER *dec)
{
    // Copied out of the decoder before the memory manager is torn down, since the last call still
    // needs them to release the structure that holds them.
    IVL265D_FreeFxn freeFxn = dec->stMm.FreeFxn;
    void *user = dec->stMm.pUserData;
    ThreadPoolDelete(dec->pstThreadPool);
    dec->pstThreadPool = nullptr;
    VL265D_DestroyMM(dec);
    VL265D_FreeHandle(freeFxn, user, dec);
}

// The marker is written as the last step of a successful IVL265D_Create, so a decoder that is only
// partly set up does not pass.
uint32_t CheckHandle(IVL265D_HANDLE handle)
{
    if (handle == nullptr) {
        return kH265NullArg;
    }
    return static_cast<H265D_DECODER *>(handle)->uiMarker == kH265LiveMarker ? kH265Ok : kH265BadHandle;
}

// The handle is checked first because the other refusals log through the decoder. A stream pointer
// is demanded for a flush call (eDecodeMode 1) as well, although Flush does not read from it.
// Modes 0 and 1 are the only ones accepted.
uint32_t CheckDecodeArgs(IVL265D_HANDLE handle, const IVL265D_INARGS *in, const IVL265D_OUTARGS *out)
{
    const uint32_t checked = CheckHandle(handle);
    if (checked != kH265Ok) {
        return checked;
    }
    auto *dec = static_cast<H265D_DECODER *>(handle);
    if (in == nullptr) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : pstInArgs is NULL !\n");
        return kH265NullArg;
    }
    if (in->pStream == nullptr) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : pstInArgs->pStream is NULL !\n");
        return kH265NullArg;
    }
    if (out == nullptr) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : pstOutArgs is NULL !\n");
        return kH265NullArg;
    }
    if (in->eDecodeMode >= 2) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : DecodeMode input is error !\n");
        return kH265NullArg;
    }
    return kH265Ok;
}

// Moves the bytes from offset on to the front of the stream buffer.
void KeepFrom(H265D_DECODER *dec, uint32_t offset)
{
    // offset must not exceed uiStreamFill, or the unsigned difference wraps. With 100 bytes in the
    // buffer and offset 40, 60 bytes move to the front and the fill becomes 60; with offset 100
    // nothing is copied and the buffer is empty. Source and target may overlap, hence memmove.
    const uint32_t left = dec->uiStreamFill - offset;
    if (left > 0 && offset > 0) {
        (void)memmove_s(dec->pucStream, dec->uiStreamCapacity, dec->pucStream + offset, left);
    }
    dec->uiStreamFill = left;
}

// Entry 0 is the delayed stamp, entries 1 to 3 are the delay line, moved one step per call and not
// per picture. Stamps 10, 20, 30, 40, 50 on five successive calls give 10, 10, 10, 20, 30 in entry
// 0 with eThreadType 0, a delay of two calls, and 10, 10, 10, 10, 20 with eThreadType 1, a delay
// of three.
void AdvanceTimeStamps(H265D_DECODER *dec, const IVL265D_INARGS *in)
{
    uint64_t *t = dec->auiTimeStamp;
    if (dec->bTimeStampPrimed == 0) {
        // The first stamp fills the whole line, so the calls made before the delay has run through
        // see that stamp and not the initial UINT64_MAX.
        t[0] = t[1] = t[2] = t[3] = in->uiTimeStamp;
        dec->bTimeStampPrimed = 1;
    } else {
        t[0] = dec->eThreadType == 0 ? t[2] : t[3];
    }
    // The shifts run from the old end to the new one; in the reverse order the newest stamp would
    // overwrite all the entries.
    t[3] = t[2];
    // A flush call brings no new stamp, so entries 1 and 2 stay and only entries 0 and 3 are
    // refreshed.
    if (in->eDecodeMode == 0) {
        t[2] = t[1];
        t[1] = in->uiTimeStamp;
    }
}

// Single-threaded end of stream: the units still in the buffer (a picture
// that left early keeps several there) are decoded one by one; a picture
// boundary lets one waiting picture out and keeps the rest for the next
// flush call.
uint32_t FlushUnits(H265D_DECODER *dec, IVL265D_OUTARGS *out)
{
    while (dec->uiStreamFill > 0) {
        const auto fill = static_cast<int32_t>(dec->uiStreamFill);
        int32_t offset = 0;
        int32_t codeLength = 0;
        // No start code, or a start code with nothing behind it: there is no unit left, and the
        // remaining bytes are dropped so that the loop ends and waiting pictures can be let out.
        if (FindNalStart(dec->pucStream, fill, &offset, &codeLength) == nullptr || offset + codeLength == fill) {
            dec->uiStreamFill = 0;
            break;
        }
        const int32_t start = offset + codeLength;
        int32_t nextOffset = 0;
        int32_t nextLength = 0;
        const bool more = FindNalStart(dec->pucStream + start, fill - start, &nextOffset, &nextLength) != nullptr;
        // The last unit has no following start code to end it, so it runs to the end of the
        // buffer. This is what sets the flush apart from DrainBuffer, which leaves such a unit
        // waiting for more data.
        const int32_t length = more ? nextOffset : fill - start;
        uint32_t result = length > 0 ? DecodeNalUnit(dec, dec->pucStream + start, length, codeLength) : kH265Ok;
        // A boundary result means that the unit has to be handed in again once the picture before
        // it has been dealt with.
        if (result == kH265Boundary) {
            // When a picture goes out, the function returns without KeepFrom: the unit is still at
            // the front of the buffer, and the next flush call starts with it again.
            if (DisplayPic(dec, out, 1) != 0) {
                out->eDecodeStatus = 0;
                return kH265Ok;
            }
            // No picture was let out, so the same unit is decoded now. A second boundary result is
            // not treated as an error; the unit then counts as consumed.
            result = DecodeNalUnit(dec, dec->pucStream + start, length, codeLength);
        }
        if (result != kH265Ok && result != kH265Boundary) {
            dec->uiStreamFill = 0;
            return result;
        }
        if (more) {
            // Drops the finished unit and puts the next start code at offset 0, which is where the
            // next pass begins its search.
            KeepFrom(dec, static_cast<uint32_t>(start + nextOffset));
        } else {
            dec->uiStreamFill = 0;
        }
    }
    // With the buffer empty, each further flush call lets out one waiting picture with status 0,
    // until status 2 says that none is left.
    out->eDecodeStatus = DisplayPic(dec, out, 1) != 0 ? 0 : 2;
    return kH265Ok;
}

uint32_t DrainBuffer(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag);

// The caller repeats the flush call as long as eDecodeStatus comes back 0. With eThreadType 0 all
// the work is in FlushUnits; otherwise DrainBuffer first takes the units that are closed by a
// following start code, and the last unit is handled here.
uint32_t Flush(H265D_DECODER *dec, IVL265D_OUTARGS *out)
{
    out->eDecodeStatus = 3;
    if (dec->eThreadType == 0) {
        return FlushUnits(dec, out);
    }
    // Complete units still in the buffer (a picture that left early keeps
    // several there) go in one by one; only the last one is the flush's.
    if (dec->uiStreamFill > 0) {
        const uint32_t drained = DrainBuffer(dec, out, 1);
        // Anything but a boundary is either a picture already placed in out or an error; both end
        // this call, and the rest of the buffer waits for the next one.
        if (drained != kH265Boundary) {
            return drained;
        }
    }
    if (dec->uiStreamFill > 0) {
        int32_t offset = 0;
        int32_t codeLength = 0;
        const bool found =
            FindNalStart(dec->pucStream, static_cast<int32_t>(dec->uiStreamFill), &offset, &codeLength) != nullptr;
        if (!found || static_cast<uint32_t>(offset + codeLength) == dec->uiStreamFill) {
            // Nothing after the last start code: no unit to decode.
            dec->uiStreamFill = 0;
            if (dec->eThreadType == 1) {
                // The collected units still make up a picture.
                const uint32_t result = DecodeCollectedUnits(dec);
                if (result != kH265Ok) {
                    return result;
                }
            }
        } else {
            if (dec->eThreadType == 1) {
                // Set before the last unit is handed in, because the collection state has to tell
                // DecodeNalUnit that no further unit will come to close the picture.
                dec->stCollect.state = kCollectFlush;
            }
            const uint32_t start = static_cast<uint32_t>(offset + codeLength);
            const uint32_t result = DecodeNalUnit(dec, dec->pucStream + start,
                                                  static_cast<int32_t>(dec->uiStreamFill - start), codeLength);
            // On a boundary the unit was not taken, so it stays in the buffer for the next flush
            // call; in the other cases it is used up, errors included.
            if (result != kH265Boundary) {
                dec->uiStreamFill = 0;
            }
            if (result != kH265Ok && result != kH265Boundary) {
                return result;
            }
        }
    }
    out->eDecodeStatus = DisplayPic(dec, out, 1) != 0 ? 0 : 2;
    return kH265Ok;
}

// Decodes every complete NAL unit in the stream buffer. Returns 0 with a
// picture in out (eDecodeStatus 0), an error, or kH265Boundary when the
// buffer was processed without a picture (the caller continues).
uint32_t DrainBuffer(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag)
{
    uint8_t *buffer = dec->pucStream;
    // The local copy stays valid through the loop because the buffer is only compacted by KeepFrom
    // right before a return. Moving bytes inside the loop would make pos, next and fill wrong.
    const auto fill = static_cast<int32_t>(dec->uiStreamFill);
    int32_t pos = 0;
    int32_t codeLength = 0;
    if (FindNalStart(buffer, fill, &pos, &codeLength) == nullptr) {
        // Without a start code the bytes are kept as long as there is room. Once the buffer is
        // full, all but the last 3 bytes are given up, so that new input fits and a start code cut
        // by the chunk border, such as 00 00 followed by 01, is still found.
        if (dec->uiStreamFill == dec->uiStreamCapacity) {
            KeepFrom(dec, dec->uiStreamFill - 3);  // a start code may be split across chunks
        }
        return kH265Boundary;
    }
    // A unit counts as complete only when the start code after it is present. With start codes of
    // 4 bytes at 0, 50 and 90 and a fill of 120, the units at 4 to 49 and 54 to 89 are decoded,
    // and the 30 bytes from 90 on move to the front to wait for more.
    for (;;) {
        const int32_t start = pos + codeLength;
        int32_t nextOffset = 0;
        int32_t nextLength = 0;
        if (FindNalStart(buffer + start, fill - start, &nextOffset, &nextLength) == nullptr) {
            break;
        }
        const int32_t next = start + nextOffset;
        // Two start codes in direct succession enclose no bytes; such an empty unit is passed
        // over.
        if (nextOffset > 0) {
            uint32_t result = DecodeNalUnit(dec, buffer + start, nextOffset, codeLength);
            if (result == kH265Boundary) {
                if (DisplayPic(dec, out, outputFlag) != 0) {
                    // Keeps from the start code of the unit that met the boundary, not from the
                    // one after it: this unit has not been decoded yet and must come first in the
                    // next call.
                    KeepFrom(dec, static_cast<uint32_t>(pos));
                    out->eDecodeStatus = 0;
                    return kH265Ok;
                }
                result = DecodeNalUnit(dec, buffer + start, nextOffset, codeLength);
            }
            if (result != kH265Ok && result != kH265Boundary) {
                // After an error the failing unit is dropped and the buffer begins at the next
                // start code, so that a later call goes on with the following unit and does not
                // meet the same one again.
                KeepFrom(dec, static_cast<uint32_t>(next));
                return result;
            }
        }
        pos = next;
        codeLength = nextLength;
    }
    if (pos == 0 && dec->uiStreamFill == dec->uiStreamCapacity) {
        KeepFrom(dec, dec->uiStreamFill - 3);  // the unit fills the whole buffer: lost
    } else {
        // Keeps the last, still open unit together with its start code, which the next search
        // needs to find it.
        KeepFrom(dec, static_cast<uint32_t>(pos));
    }
    return kH265Boundary;
}

}  // namespace

extern "C" {

// The handle is written only on success; on failure *phDecoder keeps its old value and what was
// allocated has been released. pstInitParam may come back with a changed eOutputOrder.
uint32_t IVL265D_Create(IVL265D_HANDLE *phDecoder, IVL265D_INIT_PARAM *pstInitParam)
{
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        return kH265NullArg;
    }
    const uint32_t checked = CheckInitParam(pstInitParam);
    if (checked != kH265Ok) {
        return checked;
    }
    auto *dec = static_cast<H265D_DECODER *>(
        VL265D_MallocHandle(pstInitParam->MallocFxn, pstInitParam->pUserData, sizeof(H265D_DECODER), 16));
    if (dec == nullptr) {
        pstInitParam->LogFxn(pstInitParam->pUserData, kLogError, "IVL265D_Create : p_dec_obj malloc failed!\n");
        return kH265MallocFail;
    }
    FillKernelTable(&dec->stKernel);
    FillHeader(dec, pstInitParam);
    VL265D_InitMM(dec);
    InitVPS(dec);
    InitSPS(dec);
    InitPPS(dec);
    InitSEI(dec);
    InitDPB(dec);
    InitDpbEntries(dec);
    InitFrame(dec);
    InitHEVCContext(dec);
    dec->pucStream = static_cast<uint8_t *>(VL265D_MmMalloc(&dec->stMm, dec->uiStreamCapacity, dec->uiAlign));
    // One test covers the pooled allocations made above, since the memory manager records a
    // failure in its status. It must come before the first use of those buffers for decoding.
    if (dec->stMm.status == 0) {
        H265D_LOG(dec, kLogError, "IVL265D_Create : malloc failed!\n");
        DestroyInstance(dec);
        return kH265MallocFail;
    }
    dec->uiStreamFill = 0;
    dec->uiCodedBytes = 0;
    dec->bErrorFlag = 0;
    dec->bErrorRecorded = 0;
    dec->bNextPicStartsCvs = 1;
    dec->bNoRaslOutputFlag = 1;
    dec->iCvsCount = 0;
    dec->bBoundaryToggle = dec->eThreadType == 0 ? 1 : 0;
    if (dec->eThreadType == 1) {
        // The parallel mode collects access units and decodes their
        // pictures on the two threads of its worker pool.
        InitCollection(dec);
        // The collection buffers are allocated after the test above, so the status is tested
        // again, and the threads are started only when the memory is there.
        if (dec->stMm.status != 0) {
            dec->pstThreadPool = CreateLcuRowThreadInFrameThreads(dec);
        }
        if (dec->stMm.status == 0 || dec->pstThreadPool == nullptr) {
            H265D_LOG(dec, kLogError, "IVL265D_Create : the worker thread could not be started!\n");
            DestroyInstance(dec);
            return kH265ThreadsFail;
        }
    }
    // Last step, because CheckHandle accepts the decoder from here on.
    dec->uiMarker = kH265LiveMarker;
    *phDecoder = dec;
    return kH265Ok;
}

// Takes one complete access unit straight from the caller's memory, without the stream buffer.
// Each exit after bAuMode is set has to clear it again, as it stays in the decoder between calls.
uint32_t IVL265D_DecodeAU(IVL265D_HANDLE hDecoder, IVL265D_INARGS *pstInArgs, IVL265D_OUTARGS *pstOutArgs)
{
    if (pstInArgs == nullptr) {
        return kH265NullArg;
    }
    // Overwrites the mode in the caller's structure before the arguments are checked, so whatever
    // value was there is accepted. The null test above has to precede this write.
    pstInArgs->eDecodeMode = 0;
    const uint32_t checked = CheckDecodeArgs(hDecoder, pstInArgs, pstOutArgs);
    if (checked != kH265Ok) {
        return checked;
    }
    auto *dec = static_cast<H265D_DECODER *>(hDecoder);
    pstOutArgs->pUserData = dec->pUserData;
    dec->bPicDecodedInAu = 0;
    dec->bAuMode = 1;
    dec->bLastNal = 0;
    pstOutArgs->eDecodeStatus = 2;
    // Written directly: input and picture belong to the same call, so the delay line of
    // IVL265D_DecodeFrame is not used.
    dec->auiTimeStamp[0] = pstInArgs->uiTimeStamp;
    uint8_t *stream = pstInArgs->pStream;
    // The start code search works with signed 32-bit sizes, so a larger stream is cut to INT32_MAX
    // bytes.
    const auto size = static_cast<int32_t>(pstInArgs->iStreamSize > INT32_MAX ? INT32_MAX : pstInArgs->iStreamSize);
    int32_t pos = 0;
    int32_t codeLength = 0;
    if (FindNalStart(stream, size, &pos, &codeLength) == nullptr) {
        dec->bAuMode = 0;
        return kH265NullArg;
    }
    bool pictureSeen = false;
    while (dec->bLastNal == 0) {
        const int32_t start = pos + codeLength;
        int32_t nextOffset = 0;
        int32_t nextLength = 0;
        int32_t length = size - start;
        if (FindNalStart(stream + start, size - start, &nextOffset, &nextLength) != nullptr) {
            length = nextOffset;
        } else {
            // Set before the unit is decoded, so it both ends the loop after this pass and is
            // already visible in the decoder while the last unit is processed.
            dec->bLastNal = 1;
        }
        // Delimiters (3 bytes) and end of sequence (2 bytes) are whole units.
        if (length < 2) {
            if (dec->eThreadType == 1) {
                DropCollectedUnits(dec);
            }
            dec->bAuMode = 0;
            return kH265NullArg;
        }
        dec->bBoundaryToggle = 1;
        const uint32_t result = DecodeNalUnit(dec, stream + start, length, codeLength);
        if (result != kH265Ok) {
            if (dec->eThreadType == 1) {
                DropCollectedUnits(dec);  // the next access unit starts empty
            }
            dec->bAuMode = 0;
            return result;
        }
        // The NAL unit type sits in bits 1 to 6 of the first header byte, and types below 32 carry
        // slice data. 0x26 gives 19, an IDR slice, and counts as a picture; 0x40 gives 32, a VPS,
        // and does not. An access unit with parameter sets alone therefore asks for no picture and
        // logs no warning.
        if (((stream[start] >> 1) & 0x3F) < 32 || dec->bPicDecodedInAu != 0) {
            pictureSeen = true;
        }
        pos = start + nextOffset;
        codeLength = nextLength;
    }
    if (pictureSeen && DisplayPic(dec, pstOutArgs, 1) == 0) {
        H265D_LOG(dec, kLogWarning,
                  "IVL265D_Decode : The NAL type is NAL_RASL,which is not display and not used as reference pictures "
                  "!\n");
    }
    dec->bAuMode = 0;
    // The missing reference is reported after DisplayPic has run, so this code does not mean that
    // no picture was put out.
    return dec->bRefMissing != 0 ? kH265RefMissing : kH265Ok;
}

// Accepts the stream in chunks of any size. Returns after at most one picture, so the caller has
// to look at iBytesUsed and pass the rest of its chunk again.
uint32_t IVL265D_DecodeFrame(IVL265D_HANDLE hDecoder, IVL265D_INARGS *pstInArgs, IVL265D_OUTARGS *pstOutArgs)
{
    const uint32_t checked = CheckDecodeArgs(hDecoder, pstInArgs, pstOutArgs);
    if (checked != kH265Ok) {
        return checked;
    }
    auto *dec = static_cast<H265D_DECODER *>(hDecoder);
    pstOutArgs->pUserData = dec->pUserData;
    AdvanceTimeStamps(dec, pstInArgs);
    if (pstInArgs->eDecodeMode == 1) {
        return Flush(dec, pstOutArgs);
    }
    pstOutArgs->eDecodeStatus = 3;
    pstOutArgs->iBytesUsed = 0;
    // In decode order a picture may leave as soon as a boundary is reached; in display order
    // DisplayPic is called with 0, and only the flush passes 1.
    const int32_t outputFlag = dec->eOutputOrder == IH265D_DECODE_ORDER ? 1 : 0;
    const uint8_t *input = pstInArgs->pStream;
    uint32_t remaining = pstInArgs->iStreamSize;
    if (remaining == 0) {
        return kH265NullArg;
    }
    while (remaining > 0) {
        // A chunk larger than the free space is taken in several rounds, with DrainBuffer making
        // room between them.
        const uint32_t room = dec->uiStreamCapacity - dec->uiStreamFill;
        const uint32_t count = remaining < room ? remaining : room;
        if (count == 0 || memcpy_s(dec->pucStream + dec->uiStreamFill, count, input, count) != 0) {
            return kH265NullArg;
        }
        dec->uiStreamFill += count;
        // Counts bytes copied into the stream buffer, not bytes decoded. With a chunk of 5000
        // bytes, room for 2000 and a picture found in the first round, it is 2000: the caller
        // resumes at byte 2000, and what was copied beyond the picture stays in the buffer.
        pstOutArgs->iBytesUsed += static_cast<int32_t>(count);
        input += count;
        remaining -= count;
        const uint32_t result = DrainBuffer(dec, pstOutArgs, outputFlag);
        if (result != kH265Boundary) {
            return result;
        }
    }
    // The whole chunk has been taken without a picture or an error; status 1 and return value 1
    // both ask for the next chunk.
    pstOutArgs->eDecodeStatus = 1;
    return 1;
}

// The handle must not be used after this call, and no other call may be running on it. Pictures
// still waiting for output are discarded, so flush first to get them.
uint32_t IVL265D_Delete(IVL265D_HANDLE hDecoder)
{
    const uint32_t checked = CheckHandle(hDecoder);
    if (checked != kH265Ok) {
        return checked;
    }
    DestroyInstance(static_cast<H265D_DECODER *>(hDecoder));
    return kH265Ok;
}

// Needs no decoder. The result is that of memcpy_s, 0 on success.
uint32_t IVL265D_GetVersion(IVL265D_VERSION *pstVersion)
{
    if (pstVersion == nullptr) {
        return kH265NullArg;
    }
    return static_cast<uint32_t>(memcpy_s(pstVersion, sizeof(*pstVersion), &kVersion, sizeof(kVersion)));
}

}  // extern "C"
