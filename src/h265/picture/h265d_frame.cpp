/*
 * Allocates the decoder's pictures and work arrays from the instance's memory pool and fits them
 * to the active sequence. InitDPB and InitFrame size everything from the instance maximum and
 * return nothing: a failed allocation shows in stMm.status. SetFrameParam then derives the
 * sequence's dimensions and strides and moves the plane origins to match, which has to precede any
 * access to samples through those origins. Reconstruction writes to the planes chosen by
 * ReconPlanes, and the border functions widen finished rows using the geometry held in stFrame.
 */
#include "h265/picture/h265d_frame.h"

#include "h265/kernels/h265d_border_copy.h"
#include "h265/syntax/h265d_memory.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Integer division drops the remainder, so adding multiple - 1 first rounds up: 1256 with multiple
// 64 gives 1319 / 64 = 20, hence 1280. Expects a non-negative value and a positive multiple.
int32_t RoundUp(int32_t value, int32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Bytes per sample of the allocations: an instance made for 10-bit samples
// gets twice the room. The sequence parameter set accepts 8-bit samples
// only, so every picture is decoded in 1-byte samples and every offset into
// a plane counts 1-byte samples, whatever the instance was made for.
uint32_t SampleBytes(const H265D_DECODER *dec)
{
    return dec->iBitDepth == 8 ? 1 : 2;
}

// The added 256 columns and 160 rows are the luma borders of both sides, 2 * 128 and 2 * 80.
uint32_t LumaPlaneSamples(const H265D_DECODER *dec)
{
    return static_cast<uint32_t>(dec->iMaxWidth + 256) * static_cast<uint32_t>(dec->iMaxHeight + 160);
}

// Takes the size in 64 bits so that one too large for the 32-bit allocator is refused instead of
// being cut to a small block. The refusal is recorded in the pool's status, since the callers here
// don't stop at a null result.
void *Pool(H265D_DECODER *dec, uint64_t size)
{
    if (size > UINT32_MAX) {
        dec->stMm.status = 0;
        return nullptr;
    }
    return VL265D_MmMalloc(&dec->stMm, static_cast<uint32_t>(size), dec->uiAlign);
}

// Splits one block into the three planes. On failure the bases keep their former value, which is
// null for the SAO copy because InitFrame has cleared it.
void AllocPicture(H265D_DECODER *dec, H265D_PLANES *planes)
{
    auto *block = static_cast<uint8_t *>(Pool(dec, PictureBytes(dec)));
    if (block == nullptr) {
        return;
    }
    const uint32_t lumaBytes = LumaPlaneSamples(dec) * SampleBytes(dec);
    planes->apucBase[0] = block;
    planes->apucBase[1] = block + lumaBytes;
    planes->apucBase[2] = block + lumaBytes + lumaBytes / 4;
    // Provisional origins for the widest stride; SetFrameParam replaces them once the sequence is
    // known.
    SetPlaneOrigins(planes, dec->iMaxWidth + 256);
}

}  // namespace

uint32_t PictureBytes(const H265D_DECODER *dec)
{
    // The factor 3 / 2 is the luma plane plus two chroma planes of a quarter each. For a maximum
    // of 1920x1088 in 1-byte samples, 2176 * 1248 = 2715648 luma bytes become 4073472, already a
    // multiple of 64.
    const uint64_t bytes = static_cast<uint64_t>(LumaPlaneSamples(dec)) * SampleBytes(dec) * 3 / 2;
    return static_cast<uint32_t>((bytes + 63) / 64 * 64);
}

void SetPlaneOrigins(H265D_PLANES *planes, int32_t lumaStride)
{
    // A picture without an allocation has no origins to place.
    if (planes->apucBase[0] == nullptr) {
        return;
    }
    // Has to equal the iChromaStride that SetFrameParam derives, or chroma rows would be addressed
    // from a shifted origin; the two agree for chroma of half the luma width.
    const intptr_t chromaStride = lumaStride / 2;
    // With a stride of 2176, luma sample (0, 0) lies 80 * 2176 + 128 = 174208 bytes into the
    // plane, and the chroma ones 40 * 1088 + 64 = 43584.
    planes->apucOrigin[0] = planes->apucBase[0] + kLumaBorderY * lumaStride + kLumaBorderX;
    planes->apucOrigin[1] = planes->apucBase[1] + kChromaBorderY * chromaStride + kChromaBorderX;
    planes->apucOrigin[2] = planes->apucBase[2] + kChromaBorderY * chromaStride + kChromaBorderX;
}

void InitDPB(H265D_DECODER *dec)
{
    // The last of these entries is the spare one whose planes ReconPlanes hands out: an iMaxRefNum
    // of 4 gives 7 entries, with index 6 as the spare.
    dec->iDpbSize = static_cast<int32_t>(dec->iMaxRefNum) + 3;
    // Both divisions truncate, so the motion records cover the whole picture only if the maximum
    // dimensions are multiples of 16.
    const uint64_t blocks16 = static_cast<uint64_t>(dec->iMaxWidth / 16) * static_cast<uint64_t>(dec->iMaxHeight / 16);
    for (int32_t i = 0; i < dec->iDpbSize; ++i) {
        AllocPicture(dec, &dec->astDpb[i].stPlanes);
        dec->astDpb[i].pstColMv = static_cast<H265D_COL_MV *>(Pool(dec, blocks16 * sizeof(H265D_COL_MV)));
    }
}

// Clears the work array pointers before filling them, without releasing what they pointed to.
void InitFrame(H265D_DECODER *dec)
{
    (void)memset_s(&dec->stFrame, sizeof(dec->stFrame), 0, sizeof(dec->stFrame));
    (void)memset_s(&dec->stWork, sizeof(dec->stWork), 0, sizeof(dec->stWork));
    dec->pstCurPic = nullptr;
    dec->bRefMissing = 0;
    const uint64_t area = static_cast<uint64_t>(dec->iMaxWidth) * static_cast<uint64_t>(dec->iMaxHeight);
    const uint64_t blocks4 = area / 16;
    // A 16x16 block is the smallest CTB of H.265, so arrays with one element per such block, or
    // one per 16 luma rows, are large enough for every CTB size. A 1920x1088 maximum gives 8160
    // blocks and 68 rows.
    const uint64_t blocks16 = area / 256;
    const uint64_t rows = static_cast<uint64_t>(dec->iMaxHeight) / 16;
    const uint64_t sample = SampleBytes(dec);
    H265D_WORK_ARRAYS &w = dec->stWork;
    // One byte per luma sample amounts to 16 bytes for each 4x4 block.
    w.pstMvInfo = static_cast<uint8_t *>(Pool(dec, area));
    w.pucIntraModeMap = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucCbfMap = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucQpMap = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.piMvIndexMap = static_cast<int32_t *>(Pool(dec, blocks4 * 4));
    w.piRowMvNum = static_cast<int32_t *>(Pool(dec, rows * 4));
    w.pucDbfMap0 = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucDbfMap1 = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucEdgeVer = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucEdgeHor = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pstDbfRowState = static_cast<uint8_t *>(Pool(dec, rows * 32));
    w.pLineY = static_cast<uint8_t *>(Pool(dec, rows * static_cast<uint64_t>(dec->iMaxWidth + 257) * sample));
    const uint64_t chromaLine = rows * static_cast<uint64_t>((dec->iMaxWidth + 256) / 2 + 1) * sample;
    w.pLineCb = static_cast<uint8_t *>(Pool(dec, chromaLine));
    w.pLineCr = static_cast<uint8_t *>(Pool(dec, chromaLine));
    w.pusCtbMap16 = static_cast<uint16_t *>(Pool(dec, blocks16 * 2));
    w.pucSkipMap = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pucDepthMap = static_cast<uint8_t *>(Pool(dec, blocks4));
    w.pstSaoParam = static_cast<H265D_SAO_PARAM *>(Pool(dec, blocks16 * sizeof(H265D_SAO_PARAM)));
    w.piCtbMap32 = static_cast<int32_t *>(Pool(dec, blocks16 * 4));
    w.pucCtbMap8 = static_cast<uint8_t *>(Pool(dec, blocks16));
    w.pucSaoSaved = static_cast<uint8_t *>(Pool(dec, blocks16));
    // The picture-sized SAO copy is requested only while the pool still reports success; otherwise
    // its bases stay null and SetPlaneOrigins passes over it.
    if (dec->stMm.status == 1) {
        AllocPicture(dec, &w.stSaoCopy);
    }
}

// Leaves bFirstSliceInPic and iFirstSliceTid of the frame untouched. The origins of the decoder's
// pictures change along with frame, so frame has to be the geometry they are used with afterwards.
uint32_t SetFrameParam(H265D_DECODER *dec, H265D_FRAME_PARAM *frame)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    // Checked before anything is written: a refused sequence leaves the
    // geometry of the pictures the decoder was made for, which its maps and
    // planes are sized for.
    if (sps->pic_width_in_luma_samples > dec->iMaxWidth) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : PicWidthInSamplesY is %d, should be less than or equal to %d!\n",
                  sps->pic_width_in_luma_samples, dec->iMaxWidth);
        return kH265BadWidth;
    }
    if (sps->pic_height_in_luma_samples > dec->iMaxHeight) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : PicHeightInSamplesY is %d, should be less than or equal to %d!\n",
                  sps->pic_height_in_luma_samples, dec->iMaxHeight);
        return kH265BadHeight;
    }
    const int32_t ctb = 1 << sps->CtbLog2SizeY;
    const int32_t minCb = 1 << sps->MinCbLog2SizeY;
    frame->iPicWidth = sps->pic_width_in_luma_samples;
    frame->iPicWidthC = frame->iPicWidth >> sps->log2_sub_width[1];
    frame->iPicHeight = sps->pic_height_in_luma_samples;
    frame->iPicHeightC = frame->iPicHeight >> sps->log2_sub_height[1];
    // Room for both side borders, rounded up to whole CTBs: a width of 1000 with 64-sample CTBs
    // gives 1256, then 1280.
    frame->iLumaStride = RoundUp(frame->iPicWidth + 256, ctb);
    frame->iChromaStride = frame->iLumaStride >> sps->log2_sub_width[1];
    frame->iAlignedWidth = RoundUp(frame->iPicWidth, ctb);
    frame->iAlignedWidthC = frame->iAlignedWidth >> sps->log2_sub_width[1];
    frame->iPicWidthInCtbs = sps->PicWidthInCtbsY;
    frame->iPicHeightInCtbs = sps->PicHeightInCtbsY;
    frame->iPicSizeInCtbs = sps->PicWidthInCtbsY * sps->PicHeightInCtbsY;
    // Block counts round up so that a partial block at the right or bottom edge is counted: a
    // width of 1000 is 250 blocks of 4, 125 of 8 and 63 of 16.
    frame->iPicWidthIn4x4 = (frame->iPicWidth + 3) >> 2;
    frame->iPicHeightIn4x4 = (frame->iPicHeight + 3) >> 2;
    frame->iPicWidthIn8x8 = (frame->iPicWidth + 7) >> 3;
    frame->iPicHeightIn8x8 = (frame->iPicHeight + 7) >> 3;
    frame->iPicWidthIn16x16 = (frame->iPicWidth + 15) >> 4;
    frame->iPicWidthInMinCbs = (frame->iPicWidth + minCb - 1) / minCb;
    frame->iPicHeightInMinCbs = (frame->iPicHeight + minCb - 1) / minCb;
    // This count truncates, and is exact because H.265 requires the width to be a multiple of the
    // smallest coding block, which is larger than the smallest transform block.
    frame->iPicWidthInMinTbs = frame->iPicWidth >> sps->Log2MinTrafoSize;
    // The sequence decides the stride and so where the plane origins lie.
    for (int32_t i = 0; i < dec->iDpbSize; ++i) {
        SetPlaneOrigins(&dec->astDpb[i].stPlanes, frame->iLumaStride);
    }
    // The copy shares the stride of the buffer entries, so one offset from the origin means the
    // same sample in either picture.
    SetPlaneOrigins(&dec->stWork.stSaoCopy, frame->iLumaStride);
    return kH265Ok;
}

// Needs the final samples of the whole picture. If rowsExtended is set while some row still lacks
// its side borders, those stay unwritten, and a first or last row would carry them into the
// corners above or below.
void ExtendFrame(H265D_DECODER *dec, H265D_PLANES *planes, bool rowsExtended)
{
    const H265D_FRAME_PARAM &f = dec->stFrame;
    // The routine of the sequence's sample depth (always 8 bits: see
    // SampleBytes).
    const bool wide = dec->pstCurSPS->BitDepthY != 8;
    const BorderFxn border = wide ? dec->stKernel.pfnBorderWide : dec->stKernel.pfnBorder;
    // Inter prediction reads the left and right borders of every row: the
    // row threads extend each CTB row once it is final (rowsExtended), one
    // thread leaves them all to this pass. Then the first and last rows,
    // borders included, are copied above and below.
    constexpr uint32_t kWholePicture = 0;
    constexpr uint32_t kTopAndBottom = 1;
    const uint32_t pass = rowsExtended ? kTopAndBottom : kWholePicture;
    border(pass, planes->apucOrigin[0], f.iPicWidth, f.iPicHeight, f.iLumaStride, kLumaBorderX, kLumaBorderY);
    for (int c = 1; c < 3; ++c) {
        border(pass, planes->apucOrigin[c], f.iPicWidth / 2, f.iPicHeight / 2, f.iChromaStride, kChromaBorderX,
               kChromaBorderY);
    }
}

// Touches only the given rows, so calls for separate row ranges don't write the same samples.
// firstRow and rows should be even, because the chroma range is found by halving: rows 1024 to
// 1079 (rows 56) map to chroma rows 512 to 539.
void ExtendFrameLeftRight(H265D_DECODER *dec, H265D_PLANES *planes, int32_t rows, int32_t firstRow)
{
    const H265D_FRAME_PARAM &f = dec->stFrame;
    auto *extend = dec->pstCurSPS->BitDepthY != 8 ? ExtendRowsLeftRight_10 : ExtendRowsLeftRight;
    extend(planes->apucOrigin[0], firstRow, f.iPicWidth, rows, f.iLumaStride, kLumaBorderX);
    for (int c = 1; c < 3; ++c) {
        extend(planes->apucOrigin[c], firstRow / 2, f.iPicWidth / 2, rows / 2, f.iChromaStride, kChromaBorderX);
    }
}

bool ReconInPlace(const H265D_DECODER *dec)
{
    return dec->pstCurPPS->pps_curr_pic_ref_enabled_flag == 0;
}

// The reference is to the entry's own plane record, so it shows other planes if that record is
// changed later. pstCurPic has to be set when the picture refers to itself; the other case doesn't
// read it.
const H265D_PLANES &ReconPlanes(const H265D_DECODER *dec)
{
    return ReconInPlace(dec) ? dec->astDpb[dec->iDpbSize - 1].stPlanes : dec->pstCurPic->stPlanes;
}

}  // namespace dodada::h265dec
