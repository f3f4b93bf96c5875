// Resizing of I420 pictures and luma planes between arbitrary sizes through a
// handle built inside memory the caller provides.
#include "video_engine/common/resize_library.h"

#include <string.h>

#include <atomic>

#include <libyuv/scale.h>

#include "video_engine/common/resize_filter.h"

namespace vme_engine {

namespace {

// Scales I420 pictures, or luma alone, through a handle that lives wholly inside a caller's memory
// block. RESIZE_QuerryMem and RESIZE_Create resolve the same geometry and run the same layout
// routine, first to count bytes and then to place the record, filter tables and working planes.
// The zoom calls read that geometry, paint borders or offset into the source as the fitting mode
// asks, pass pictures through working planes where sizes or strides do not fit, and let libyuv do
// the scaling. The filter tables are reported by RESIZE_GetFilterSizes and ResizeHandleFilter.
// Query, create, then zoom is the required order.
constexpr uint32_t kMaxMethod = 6;
constexpr uint32_t kMaxVerticalTaps = 416;
constexpr uint32_t kLaneCount = 8;

// These values double as the public index of ResizeHandleFilter and the output order of
// RESIZE_GetFilterSizes, so reordering them changes what callers see.
enum FilterIndex { kLumaH = 0, kLumaV = 1, kChromaH = 2, kChromaV = 3, kFilterCount = 4 };

// Sizes after the fitting mode, the working (rounded) sizes and strides.
struct Geometry {
    uint32_t method;
    int32_t mode;
    // The plain sizes are those left after letterboxing or cropping, while the requested ones keep
    // what the caller passed. LetterboxOffsets and CropOffsets compare the two to find which
    // dimension was reduced and by how much.
    uint32_t sourceWidth, sourceHeight, sourceStride, requestedSourceHeight, requestedSourceWidth;
    uint32_t destinationWidth, destinationHeight, destinationStride;
    uint32_t requestedDestinationWidth, requestedDestinationHeight;
    uint32_t workSourceWidth, workSourceHeight, workSourceStride;
    uint32_t workDestinationWidth, workDestinationHeight, workDestinationStride;
    // When set, Layout reserves planes inside the handle and the zoom calls copy through them;
    // when clear, the caller's planes are read or written directly.
    bool sourceWorkingPlanes, destinationWorkingPlanes;
};

// Allocated and filled for method 6 only; for other methods the whole struct stays zero and both
// pointers stay null.
struct EdgeTables {
    int32_t parameters[3];  // 2, 4, 8
    double threshold;       // 5000.0
    int32_t halfSampleTaps[4];
    int32_t halfSampleShift;
    uint8_t *blockClass;  // one byte per 8 x 8 destination block
    int16_t *searchOffsets;
};

}  // namespace

// The record sits at the first 16-byte boundary of the caller's block, and its pointers lead to
// later parts of that same block. The block must therefore stay in place and allocated while the
// handle is in use; a byte copy of it would still point into the old one.
struct RESIZE_HandleRecord {
    uint32_t instance;
    // Layout clears this and RESIZE_Create sets it to 1 as its last step on the record, so a
    // half-built record is rejected by the calls that check it.
    uint32_t valid;
    Geometry g;
    ResizeFilter filters[kFilterCount];
    // Each vertical coefficient repeated kLaneCount times in a row. The entries for horizontal
    // filters are null, as are all four for method 1.
    int16_t *verticalCopies[kFilterCount];
    int16_t *rowBuffer;
    uint8_t *sourcePlanes[3];
    uint8_t *destinationPlanes[3];
    ResizeHorizontalKernel horizontalKernels[2];  // luma, chroma
    ResizeVerticalKernel verticalKernels[2];
    ResizeNearestKernel nearestKernel;
    EdgeTables edge;
};

namespace {

std::atomic<uint32_t> g_instanceCounter{0};
// One callback for the whole process, not one per handle: each RESIZE_Create that gets past its
// null checks replaces it, even if that call fails later.
std::atomic<RESIZE_TraceCallback> g_trace{nullptr};

// Rounds 1918 to 1920 and leaves 1920 alone. Values within 15 of the 32-bit maximum wrap to 0,
// which the lower bounds in WithinLimits then refuse.
uint32_t RoundUp16(uint32_t v)
{
    return (v + 15U) & ~15U;
}
uint32_t RoundUpEven(uint32_t v)
{
    return (v + 1U) & ~1U;
}

// Mode 1: shrinks the destination picture to the source aspect.
void ApplyLetterbox(Geometry &g)
{
    const uint64_t sw = g.sourceWidth;
    const uint64_t sh = g.sourceHeight;
    const uint64_t dw = g.destinationWidth;
    const uint64_t dh = g.destinationHeight;
    // Aspects are compared as width over height with 16 fraction bits, in 64-bit arithmetic so the
    // products cannot overflow. Ratios differing by less than that resolution can count as equal
    // and leave the destination as it is.
    const uint64_t sourceAspect = sw * 65536 / sh;
    const uint64_t destinationAspect = dw * 65536 / dh;
    if (sourceAspect == destinationAspect) {
        return;
    }
    if (destinationAspect < sourceAspect) {
        // Relatively taller: smallest v >= sh x dw / sw, v a multiple of 4.
        for (uint64_t v = (sh * dw + sw - 1) / sw; v < dh; ++v) {
            // A 1920 x 1080 source in a 640 x 480 destination starts at v = 360, which is
            // divisible by 4 and becomes the height. If no multiple of 4 lies below dh, the
            // destination keeps its full height and the picture is slightly stretched instead.
            if (v % 4 == 0 && v != 0) {
                g.destinationHeight = static_cast<uint32_t>(v);
                return;
            }
        }
    } else {
        for (uint64_t v = (sw * dh + sh - 1) / sh; v < dw; ++v) {
            // Here the leftover width, not the picture width, must be divisible by 4, so that
            // LetterboxOffsets can split it evenly for luma and for chroma. A 480 x 640 source in
            // 640 x 480 gives width 360, leaving 280.
            if ((dw - v) % 4 == 0 && v != 0) {
                g.destinationWidth = static_cast<uint32_t>(v);
                return;
            }
        }
    }
}

// Mode 2: cuts the source to the destination aspect.
void ApplyCrop(Geometry &g)
{
    const uint64_t sw = g.sourceWidth;
    const uint64_t sh = g.sourceHeight;
    const uint64_t dw = g.destinationWidth;
    const uint64_t dh = g.destinationHeight;
    if (sw * 65536 / sh == dw * 65536 / dh) {
        return;
    }
    if (dw * 65536 / dh < sw * 65536 / sh) {
        // Rounding down to a multiple of 16 makes the cut width already a working width. Cropping
        // 1920 x 1080 to a square gives 1080, then 1072. A result under 16 becomes 0, which
        // ResolveGeometry checks for after the fit.
        g.sourceWidth = static_cast<uint32_t>(sh * dw / dh) & ~15U;
    } else {
        // The height goes down to a multiple of 4, so it is even for the working size and its
        // chroma half is even too. Cropping 640 x 480 for 1280 x 720 keeps 360 rows.
        g.sourceHeight = static_cast<uint32_t>(dh * sw / dw) & ~3U;
    }
}

uint32_t WorkingStride(uint32_t stride, uint32_t workWidth, bool heightChanged)
{
    // A caller's stride is kept only if it is a multiple of 16 and no rows have to be added, since
    // otherwise a working plane is needed anyway. That plane is packed to the working width when
    // the stride is larger: stride 1930 with width 1920 gives 1920. The result is a multiple of 16
    // on every path.
    if ((stride % 16) == 0 && !heightChanged) {
        return stride;
    }
    return workWidth < stride ? workWidth : RoundUp16(stride);
}

bool WithinLimits(const Geometry &g)
{
    // Limits apply to the rounded working sizes, not to the sizes the caller passed. The smallest
    // source allowed, 32 x 16, leaves chroma planes of 16 x 8 for the filters.
    const bool sourceOk = g.workSourceWidth >= 32 && g.workSourceWidth <= 7680 && g.workSourceHeight >= 16 &&
                          g.workSourceHeight <= 7680 && g.workSourceStride >= g.workSourceWidth &&
                          (g.workSourceStride % 16) == 0;
    const bool destinationOk = g.workDestinationWidth >= 32 && g.workDestinationWidth <= 3840 &&
                               g.workDestinationHeight >= 16 && g.workDestinationHeight <= 2176 &&
                               g.workDestinationStride >= g.workDestinationWidth &&
                               (g.workDestinationStride % 16) == 0;
    // Method 6 is accepted only when both dimensions at least double.
    const bool edgeOk = g.method != 6 || (g.workDestinationWidth >= 2 * g.workSourceWidth &&
                                          g.workDestinationHeight >= 2 * g.workSourceHeight);
    return g.method <= kMaxMethod && sourceOk && destinationOk && edgeOk;
}

// 0 or 259.
int32_t ResolveGeometry(RESIZE_Method method, uint32_t sw, uint32_t sh, uint32_t sourceStride, uint32_t dw,
                        uint32_t dh, uint32_t destinationStride, RESIZE_Mode mode, Geometry &g)
{
    // Zero sizes must be refused before the fitting step, which divides by all four of them.
    if (method < 0 || static_cast<uint32_t>(method) > kMaxMethod || sw == 0 || sh == 0 || dw == 0 || dh == 0) {
        return RESIZE_ERR_LIMIT;
    }
    g = Geometry{};
    g.method = static_cast<uint32_t>(method);
    g.mode = mode;
    g.sourceWidth = sw;
    g.sourceHeight = sh;
    g.sourceStride = sourceStride;
    g.requestedSourceWidth = sw;
    g.requestedSourceHeight = sh;
    g.destinationWidth = dw;
    g.destinationHeight = dh;
    g.destinationStride = destinationStride;
    g.requestedDestinationWidth = dw;
    g.requestedDestinationHeight = dh;
    // Fitting runs before rounding so that aspects come from the real sizes. Any other mode value
    // leaves both pictures whole and stretches one onto the other.
    if (mode == RESIZE_MODE_LETTERBOX) {
        ApplyLetterbox(g);
    } else if (mode == RESIZE_MODE_CROP) {
        ApplyCrop(g);
    }
    if (g.sourceWidth == 0 || g.sourceHeight == 0) {
        return RESIZE_ERR_LIMIT;
    }
    // Widths become multiples of 16 and heights even, for example 1918 x 1079 becomes 1920 x 1080.
    // This makes the later halving for chroma exact, including the strides.
    g.workSourceWidth = RoundUp16(g.sourceWidth);
    g.workSourceHeight = RoundUpEven(g.sourceHeight);
    g.workDestinationWidth = RoundUp16(g.destinationWidth);
    g.workDestinationHeight = RoundUpEven(g.destinationHeight);
    g.workSourceStride = WorkingStride(sourceStride, g.workSourceWidth, g.workSourceHeight != g.sourceHeight);
    g.workDestinationStride =
        WorkingStride(destinationStride, g.workDestinationWidth, g.workDestinationHeight != g.destinationHeight);
    if (!WithinLimits(g)) {
        return RESIZE_ERR_LIMIT;
    }
    // The caller's planes are used directly only when they have the working
    // layout: the source also needs its full working width, so that short
    // rows are extended in the working plane and never in the caller's rows.
    g.sourceWorkingPlanes = !(sourceStride == g.workSourceStride && g.sourceHeight == g.workSourceHeight &&
                              g.sourceWidth == g.workSourceWidth && g.requestedSourceHeight == g.sourceHeight);
    // The destination likewise needs its full working width: scaled columns
    // beyond a narrower picture would land on a letterbox border.
    g.destinationWorkingPlanes = !(destinationStride == g.workDestinationStride &&
                                   g.destinationHeight == g.workDestinationHeight &&
                                   g.destinationWidth == g.workDestinationWidth);
    return RESIZE_OK;
}

void FilterKinds(uint32_t method, int32_t &luma, int32_t &chroma)
{
    switch (method) {
        case 1:
            luma = chroma = kResizeNearest;
            break;
        case 2:
            luma = chroma = kResizeBilinear;
            break;
        case 4:
        case 6:
            luma = chroma = kResizeCubic;
            break;
        case 5:
            luma = chroma = kResizeLanczos3;
            break;
        // Methods 0 and 3 spend the longer cubic filter on luma and use bilinear for chroma; the
        // other methods treat both alike.
        default:  // 0 and 3
            luma = kResizeCubic;
            chroma = kResizeBilinear;
            break;
    }
}

struct FilterShape {
    int32_t kind;
    int32_t sourceLength;
    int32_t destinationLength;
    bool horizontal;
};

void FilterShapes(const Geometry &g, FilterShape shapes[kFilterCount])
{
    int32_t luma = 0;
    int32_t chroma = 0;
    FilterKinds(g.method, luma, chroma);
    shapes[kLumaH] = {luma, static_cast<int32_t>(g.workSourceWidth), static_cast<int32_t>(g.workDestinationWidth),
                      true};
    shapes[kLumaV] = {luma, static_cast<int32_t>(g.workSourceHeight), static_cast<int32_t>(g.workDestinationHeight),
                      false};
    // Halving the working sizes loses nothing because they are even by now; halving the caller's
    // sizes could.
    shapes[kChromaH] = {chroma, static_cast<int32_t>(g.workSourceWidth / 2),
                        static_cast<int32_t>(g.workDestinationWidth / 2), true};
    shapes[kChromaV] = {chroma, static_cast<int32_t>(g.workSourceHeight / 2),
                        static_cast<int32_t>(g.workDestinationHeight / 2), false};
}

// Carves 16-byte aligned blocks out of the caller's memory; with a null base
// it only counts.
class Carver {
public:
    explicit Carver(uint8_t *base) : base_(base) {}
    template <typename T>
    T *Take(uint64_t count)
    {
        // Offsets are rounded, not addresses, so the blocks are aligned only if the base itself is
        // on a 16-byte boundary. In return, the counting pass with a null base yields exactly the
        // same offsets as the real pass.
        used_ = (used_ + 15U) & ~static_cast<uint64_t>(15U);
        T *p = base_ != nullptr ? reinterpret_cast<T *>(base_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return p;
    }
    uint64_t Used() const { return used_; }

private:
    uint8_t *base_;
    uint64_t used_ = 0;
};

// Lays the handle out in memory (or counts the bytes). base is 16-byte
// aligned.
RESIZE_HandleRecord *Layout(const Geometry &g, uint8_t *base, uint64_t &bytes, double *&scratch)
{
    // Every Take below must run in the same order and with the same counts in both passes, so
    // sizes may depend on the geometry but not on whether base is null. Otherwise RESIZE_QuerryMem
    // would report too little for what RESIZE_Create writes.
    Carver carver(base);
    RESIZE_HandleRecord *h = carver.Take<RESIZE_HandleRecord>(1);
    FilterShape shapes[kFilterCount];
    FilterShapes(g, shapes);
    int32_t maxSize = 1;
    ResizeFilter filters[kFilterCount] = {};
    int16_t *copies[kFilterCount] = {};
    for (int32_t i = 0; i < kFilterCount; ++i) {
        const int32_t size = ResizeFilterMaxSize(shapes[i].kind, shapes[i].sourceLength, shapes[i].destinationLength);
        const int32_t aligned = ResizeAlignedSize(size < 1 ? 1 : size);
        maxSize = size > maxSize ? size : maxSize;
        const uint64_t n = static_cast<uint64_t>(shapes[i].destinationLength);
        filters[i].start = carver.Take<int32_t>(n);
        filters[i].first = carver.Take<int32_t>(n);
        filters[i].last = carver.Take<int32_t>(n);
        // Reserved for the size before trimming, since the trimmed size is known only once
        // BuildResizeFilter has run. The finished table may be narrower, with its rows packed at
        // the smaller alignedSize.
        filters[i].coefficients = carver.Take<int16_t>(n * static_cast<uint64_t>(aligned));
        if (!shapes[i].horizontal && g.method != 1) {
            copies[i] = carver.Take<int16_t>(n * static_cast<uint64_t>(aligned) * kLaneCount);
        }
    }
    // One scratch area serves all four filters in turn, which is why it is sized for the largest
    // of them. Its contents mean nothing after RESIZE_Create returns.
    scratch = carver.Take<double>(static_cast<uint64_t>(ResizeFilterScratchSize(maxSize)));
    const uint32_t lumaVerticalMax =
        static_cast<uint32_t>(ResizeAlignedSize(ResizeFilterMaxSize(shapes[kLumaV].kind, shapes[kLumaV].sourceLength,
                                                                    shapes[kLumaV].destinationLength)));
    // Room for one 16-bit row of working destination width per vertical luma tap, counted before
    // trimming and rounded up by ResizeAlignedSize.
    int16_t *rowBuffer = carver.Take<int16_t>(static_cast<uint64_t>(g.workDestinationWidth) * lumaVerticalMax);
    uint8_t *sourcePlanes[3] = {};
    uint8_t *destinationPlanes[3] = {};
    if (g.sourceWorkingPlanes) {
        // A quarter of the luma size is exactly half the stride times half the height, because the
        // stride is a multiple of 16 and the height is even.
        const uint64_t luma = static_cast<uint64_t>(g.workSourceStride) * g.workSourceHeight;
        sourcePlanes[0] = carver.Take<uint8_t>(luma);
        sourcePlanes[1] = carver.Take<uint8_t>(luma / 4);
        sourcePlanes[2] = carver.Take<uint8_t>(luma / 4);
    }
    if (g.destinationWorkingPlanes) {
        const uint64_t luma = static_cast<uint64_t>(g.workDestinationStride) * g.workDestinationHeight;
        destinationPlanes[0] = carver.Take<uint8_t>(luma);
        destinationPlanes[1] = carver.Take<uint8_t>(luma / 4);
        destinationPlanes[2] = carver.Take<uint8_t>(luma / 4);
    }
    uint8_t *blockClass = nullptr;
    int16_t *searchOffsets = nullptr;
    if (g.method == 6) {
        // The extra column and row cover a partial block at the edge: 1920 x 1080 gives 241 x 136
        // entries. BuildEdgeTables clears the array with the same formula, so both must change
        // together.
        blockClass = carver.Take<uint8_t>(static_cast<uint64_t>(g.workDestinationWidth / 8 + 1) *
                                          (g.workDestinationHeight / 8 + 1));
        searchOffsets = carver.Take<int16_t>(2 * 8 * 8);
    }
    // The count itself assumes an aligned base. RESIZE_Create may skip up to 15 bytes to reach
    // one, and without this allowance the last block could run past the caller's memory.
    bytes = carver.Used() + 16;  // room to align the caller's start
    if (h != nullptr) {
        // The caller's memory may hold anything, so the record is cleared before the fields are
        // set. This also leaves valid at 0 until construction has succeeded.
        memset(h, 0, sizeof(*h));
        h->g = g;
        for (int32_t i = 0; i < kFilterCount; ++i) {
            h->filters[i] = filters[i];
            h->verticalCopies[i] = copies[i];
        }
        h->rowBuffer = rowBuffer;
        for (int32_t i = 0; i < 3; ++i) {
            h->sourcePlanes[i] = sourcePlanes[i];
            h->destinationPlanes[i] = destinationPlanes[i];
        }
        h->edge.blockClass = blockClass;
        h->edge.searchOffsets = searchOffsets;
    }
    return h;
}

void BuildEdgeTables(RESIZE_HandleRecord &h)
{
    EdgeTables &e = h.edge;
    e.parameters[0] = 2;
    e.parameters[1] = 4;
    e.parameters[2] = 8;
    e.threshold = 5000.0;
    // The second parameter picks the last of the five half-sample
    // interpolators: (-1, 5, 5, -1) / 8.
    static const int32_t kInterpolators[5][5] = {
        {-1, 9, 9, -1, 4}, {-5, 37, 37, -5, 6}, {-3, 19, 19, -3, 5}, {-7, 39, 39, -7, 6}, {-1, 5, 5, -1, 3}};
    // The second parameter is 4, so pick is 4, the last row. In each row the four taps add up to 1
    // shifted left by the fifth entry, here -1 + 5 + 5 - 1 = 8 = 1 << 3, which keeps flat areas
    // unchanged.
    const int32_t pick = e.parameters[1] >= 4 ? 4 : e.parameters[1];
    for (int32_t k = 0; k < 4; ++k) {
        e.halfSampleTaps[k] = kInterpolators[pick][k];
    }
    e.halfSampleShift = kInterpolators[pick][4];
    const Geometry &g = h.g;
    memset(e.blockClass, 0, static_cast<size_t>(g.workDestinationWidth / 8 + 1) * (g.workDestinationHeight / 8 + 1));
    // Search offsets of the training window: an 8 x 8 neighbourhood.
    for (int16_t y = 0; y < 8; ++y) {
        for (int16_t x = 0; x < 8; ++x) {
            // Stored as x, y pairs in row order, each running from -4 to 3: entries 0 and 1 hold
            // (-4, -4), entries 126 and 127 hold (3, 3).
            e.searchOffsets[2 * (y * 8 + x)] = static_cast<int16_t>(x - 4);
            e.searchOffsets[2 * (y * 8 + x) + 1] = static_cast<int16_t>(y - 4);
        }
    }
}

bool Aligned(const void *p, uintptr_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) % alignment) == 0;
}

// Copies width x height samples into a plane of workWidth x workHeight
// with stride workStride, extending each row by its last sample and the
// picture by its last row.
void CopyExtended(const uint8_t *source, uint32_t stride, uint32_t width, uint32_t height, uint8_t *plane,
                  uint32_t workStride, uint32_t workWidth, uint32_t workHeight)
{
    for (uint32_t y = 0; y < workHeight; ++y) {
        uint8_t *out = plane + static_cast<size_t>(y) * workStride;
        if (y < height) {
            memcpy(out, source + static_cast<size_t>(y) * stride, width);
            // Repeating the edge sample keeps the added columns from pulling foreign values into
            // the scaled border. It requires a width of at least 1 and no larger than workWidth.
            memset(out + width, out[width - 1], workWidth - width);
        } else {
            // The row is taken from the plane, not the source, because the plane's copy already
            // has its right side extended. Rows are filled top down, so it is ready by now.
            memcpy(out, plane + static_cast<size_t>(height - 1) * workStride, workWidth);
        }
    }
}

void CopyPlane(const uint8_t *source, uint32_t sourceStride, uint8_t *destination, uint32_t destinationStride,
               uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are copied one at a time because the strides may differ, and bytes between width
        // and stride stay untouched.
        memcpy(destination + static_cast<size_t>(y) * destinationStride,
               source + static_cast<size_t>(y) * sourceStride, width);
    }
}

void FillPlane(uint8_t *plane, uint32_t stride, uint32_t width, uint32_t height, uint8_t value)
{
    for (uint32_t y = 0; y < height; ++y) {
        memset(plane + static_cast<size_t>(y) * stride, value, width);
    }
}

}  // namespace

int32_t RESIZE_QuerryMem(RESIZE_Method method, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceStride,
                         uint32_t destinationWidth, uint32_t destinationHeight, uint32_t destinationStride,
                         uint32_t *size, RESIZE_Mode mode)
{
    if (size == nullptr) {
        return RESIZE_ERR_NO_MEMORY;
    }
    Geometry g{};
    const int32_t result = ResolveGeometry(method, sourceWidth, sourceHeight, sourceStride, destinationWidth,
                                           destinationHeight, destinationStride, mode, g);
    if (result != RESIZE_OK) {
        return result;
    }
    // The null base makes Layout count only: it returns null and writes to no memory.
    uint64_t bytes = 0;
    double *scratch = nullptr;
    (void)Layout(g, nullptr, bytes, scratch);
    // The total is kept in 64 bits so that an oversized layout is refused here instead of being
    // reported as a small wrapped number. On any failure the caller's size is left unwritten.
    if (bytes > UINT32_MAX) {
        return RESIZE_ERR_LIMIT;
    }
    *size = static_cast<uint32_t>(bytes);
    return RESIZE_OK;
}

int32_t RESIZE_Create(RESIZE_Handle *handle, void *unused, RESIZE_Method method, uint32_t sourceWidth,
                      uint32_t sourceHeight, uint32_t sourceStride, uint32_t destinationWidth,
                      uint32_t destinationHeight, uint32_t destinationStride, void *memory, uint32_t memorySize,
                      RESIZE_TraceCallback trace, RESIZE_Mode mode)
{
    (void)unused;
    if (handle == nullptr) {
        return RESIZE_ERR_NULL_HANDLE;
    }
    if (memory == nullptr) {
        return RESIZE_ERR_NO_MEMORY;
    }
    g_trace.store(trace);
    uint32_t needed = 0;
    // The required size is worked out again rather than trusting the caller, whose memory may have
    // been sized for other dimensions. Every failure of the query is reported as the limit error.
    if (RESIZE_QuerryMem(method, sourceWidth, sourceHeight, sourceStride, destinationWidth, destinationHeight,
                         destinationStride, &needed, mode) != RESIZE_OK) {
        return RESIZE_ERR_LIMIT;
    }
    if (memorySize < needed) {
        return RESIZE_ERR_MEMORY_SIZE;
    }
    Geometry g{};
    if (ResolveGeometry(method, sourceWidth, sourceHeight, sourceStride, destinationWidth, destinationHeight,
                        destinationStride, mode, g) != RESIZE_OK) {
        return RESIZE_ERR_LIMIT;
    }
    auto *base = static_cast<uint8_t *>(memory);
    // Moves to the next multiple of 16: an address ending in 4 advances by 12. The outer remainder
    // turns the 16 for an already aligned address into 0.
    base += (16U - reinterpret_cast<uintptr_t>(base) % 16U) % 16U;
    uint64_t bytes = 0;
    double *scratch = nullptr;
    RESIZE_HandleRecord *h = Layout(g, base, bytes, scratch);
    FilterShape shapes[kFilterCount];
    FilterShapes(g, shapes);
    for (int32_t i = 0; i < kFilterCount; ++i) {
        // This also sets the trimmed size and alignedSize, which the tap limit, the lane copies
        // and the kernel choice below depend on. A failure returns before the caller's handle is
        // written, leaving the record marked not valid.
        if (!BuildResizeFilter(h->filters[i], shapes[i].kind, shapes[i].sourceLength, shapes[i].destinationLength,
                               shapes[i].horizontal, scratch)) {
            return RESIZE_ERR_FILTER;
        }
        if (!shapes[i].horizontal && h->filters[i].size > static_cast<int32_t>(kMaxVerticalTaps)) {
            return RESIZE_ERR_FILTER;
        }
    }
    // Method 1 is excluded because Layout reserves no space for its copies.
    if (g.method != 1) {
        for (int32_t i : {kLumaV, kChromaV}) {
            const ResizeFilter &f = h->filters[i];
            const size_t count = static_cast<size_t>(f.destinationLength) * f.alignedSize;
            for (size_t k = 0; k < count; ++k) {
                for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
                    // Coefficient k fills entries 8k to 8k + 7, so an eight-lane load yields the
                    // same weight for eight neighbouring columns. The index follows the trimmed
                    // alignedSize, not the reserved one.
                    h->verticalCopies[i][k * kLaneCount + lane] = f.coefficients[k];
                }
            }
        }
    }
    if (g.method == 6) {
        BuildEdgeTables(*h);
    }
    // The choice depends on the tap counts left after trimming, so luma and chroma can end up with
    // different kernels.
    h->horizontalKernels[0] = ChooseHorizontalKernel(h->filters[kLumaH].size);
    h->horizontalKernels[1] = ChooseHorizontalKernel(h->filters[kChromaH].size);
    h->verticalKernels[0] = ChooseVerticalKernel(h->filters[kLumaV].size);
    h->verticalKernels[1] = ChooseVerticalKernel(h->filters[kChromaV].size);
    h->nearestKernel = NearestKernel();
    // The atomic increment gives handles created on different threads distinct numbers, starting
    // from 0.
    h->instance = g_instanceCounter.fetch_add(1);
    h->valid = 1;
    *handle = h;
    return RESIZE_OK;
}

namespace {

// Where the destination picture starts inside the requested destination
// (letterbox), in samples of the luma and the chroma planes.
void LetterboxOffsets(const Geometry &g, size_t &lumaOffset, size_t &chromaOffset)
{
    lumaOffset = 0;
    chromaOffset = 0;
    // ApplyLetterbox reduces at most one dimension, so one branch is enough. A destination that
    // was not reduced gets offsets of 0.
    if (g.destinationHeight < g.requestedDestinationHeight) {
        const uint32_t difference = g.requestedDestinationHeight - g.destinationHeight;
        // The picture must start on an even luma row so that chroma starts on a whole row. With 90
        // spare rows, 44 go above and 46 below, and chroma starts at row 22.
        const uint32_t rows = (difference % 4) == 0 ? difference / 2 : (difference - 2) / 2;
        lumaOffset = static_cast<size_t>(rows) * g.destinationStride;
        chromaOffset = static_cast<size_t>(rows / 2) * (g.destinationStride / 2);
    } else if (g.destinationWidth < g.requestedDestinationWidth) {
        const uint32_t difference = g.requestedDestinationWidth - g.destinationWidth;
        // ApplyLetterbox leaves a multiple of 4 here, so 280 spare columns give a left border of
        // 140 in luma and 70 in chroma.
        lumaOffset = difference / 2;
        chromaOffset = difference / 4;
    }
}

// Where the cut source starts inside the caller's source (crop).
void CropOffsets(const Geometry &g, size_t &lumaOffset, size_t &chromaOffset)
{
    lumaOffset = 0;
    chromaOffset = 0;
    if (g.sourceWidth < g.requestedSourceWidth) {
        const uint32_t cut = g.sourceStride > g.sourceWidth ? g.sourceStride - g.sourceWidth : 0;
        // The move is a multiple of 8, so half of it is a whole chroma offset. With a stride of
        // 1920 and 1072 columns kept, the cut of 848 gives 424 for luma and 212 for chroma.
        const uint32_t move = 16 * ((cut + 15) / 16) / 2;
        lumaOffset = move;
        chromaOffset = move / 2;
    } else if (g.sourceHeight < g.requestedSourceHeight) {
        const uint32_t rows = (g.requestedSourceHeight - g.sourceHeight) / 2;
        // An odd row count is lowered by one so that luma and chroma start at the same picture
        // line. Keeping 360 of 486 rows gives 63, so luma starts at row 62 and chroma at row 31.
        const uint32_t lumaRows = (rows % 2) != 0 ? rows - 1 : rows;
        lumaOffset = static_cast<size_t>(lumaRows) * g.sourceStride;
        chromaOffset = static_cast<size_t>(rows / 2) * (g.sourceStride / 2);
    }
}

}  // namespace

int32_t RESIZE_Zoom(RESIZE_Handle handle, const uint8_t *sourceY, const uint8_t *sourceU, const uint8_t *sourceV,
                    uint8_t *destinationY, uint8_t *destinationU, uint8_t *destinationV, RESIZE_Mode mode)
{
    (void)mode;
    // The fitting mode fixed by RESIZE_Create is the one that applies; the argument of this call
    // is ignored. A handle's working planes are overwritten on each call that needs them, so two
    // threads must not zoom through one handle at the same time.
    if (handle == nullptr) {
        return RESIZE_ERR_NULL_HANDLE;
    }
    if (handle->valid != 1) {
        return RESIZE_ERR_INVALID_HANDLE;
    }
    if (sourceY == nullptr || sourceU == nullptr || sourceV == nullptr || destinationY == nullptr ||
        destinationU == nullptr || destinationV == nullptr) {
        return RESIZE_ERR_NULL_PLANE;
    }
    // Checked on the pointers as passed in, before any letterbox or crop offset is added. Chroma
    // needs only 8 bytes, half the luma alignment, as its strides are half as long.
    if (!Aligned(sourceY, 16) || !Aligned(destinationY, 16) || !Aligned(sourceU, 8) || !Aligned(sourceV, 8) ||
        !Aligned(destinationU, 8) || !Aligned(destinationV, 8)) {
        return RESIZE_ERR_ALIGNMENT;
    }
    const Geometry &g = handle->g;
    if (g.destinationWorkingPlanes && handle->destinationPlanes[0] == nullptr) {
        return RESIZE_ERR_NULL_PLANE;
    }
    uint8_t *dst[3] = {destinationY, destinationU, destinationV};
    if (g.mode == RESIZE_MODE_LETTERBOX && (g.destinationWidth < g.requestedDestinationWidth ||
                                            g.destinationHeight < g.requestedDestinationHeight)) {
        // Luma 16 with chroma 128 is black in limited-range video. The whole requested area is
        // painted first and the picture is then written over its middle, so this has to come
        // before the scaling.
        FillPlane(dst[0], g.destinationStride, g.requestedDestinationWidth, g.requestedDestinationHeight, 16);
        FillPlane(dst[1], g.destinationStride / 2, g.requestedDestinationWidth / 2, g.requestedDestinationHeight / 2,
                  128);
        FillPlane(dst[2], g.destinationStride / 2, g.requestedDestinationWidth / 2, g.requestedDestinationHeight / 2,
                  128);
        size_t luma = 0;
        size_t chroma = 0;
        LetterboxOffsets(g, luma, chroma);
        // From here on the pointers mark the picture's own corner, so the later steps need not
        // know about the borders.
        dst[0] += luma;
        dst[1] += chroma;
        dst[2] += chroma;
    }
    const uint8_t *src[3] = {sourceY, sourceU, sourceV};
    if (g.mode == RESIZE_MODE_CROP) {
        size_t luma = 0;
        size_t chroma = 0;
        CropOffsets(g, luma, chroma);
        src[0] += luma;
        src[1] += chroma;
        src[2] += chroma;
    }
    // Working source: the caller's planes only when they already have the
    // working layout; otherwise copies extended in the working planes.
    const uint8_t *workSource[3] = {src[0], src[1], src[2]};
    if (g.sourceWorkingPlanes) {
        // The offsets of a crop are already in src, so only the kept part is copied. Chroma uses
        // half of every size and stride, which matches the quarter-size planes from Layout.
        CopyExtended(src[0], g.sourceStride, g.sourceWidth, g.sourceHeight, handle->sourcePlanes[0],
                     g.workSourceStride, g.workSourceWidth, g.workSourceHeight);
        for (int32_t i = 1; i < 3; ++i) {
            CopyExtended(src[i], g.sourceStride / 2, g.sourceWidth / 2, g.sourceHeight / 2, handle->sourcePlanes[i],
                         g.workSourceStride / 2, g.workSourceWidth / 2, g.workSourceHeight / 2);
        }
        for (int32_t i = 0; i < 3; ++i) {
            workSource[i] = handle->sourcePlanes[i];
        }
    }
    uint8_t *workDestination[3] = {dst[0], dst[1], dst[2]};
    if (g.destinationWorkingPlanes) {
        for (int32_t i = 0; i < 3; ++i) {
            workDestination[i] = handle->destinationPlanes[i];
        }
    }
    const uint32_t ss = g.workSourceStride;
    const uint32_t ds = g.workDestinationStride;
    // Equal working sizes need no filtering, so the samples pass through unchanged. The comparison
    // uses working sizes, so 1918 to 1920 columns is also a plain copy, with the last sample
    // repeated.
    if (g.workSourceWidth == g.workDestinationWidth && g.workSourceHeight == g.workDestinationHeight) {
        CopyPlane(workSource[0], ss, workDestination[0], ds, g.workSourceWidth, g.workSourceHeight);
        for (int32_t i = 1; i < 3; ++i) {
            CopyPlane(workSource[i], ss / 2, workDestination[i], ds / 2, g.workSourceWidth / 2,
                      g.workSourceHeight / 2);
        }
    } else {
        (void)libyuv::I420Scale(workSource[0], static_cast<int>(ss), workSource[1], static_cast<int>(ss / 2),
                                workSource[2], static_cast<int>(ss / 2), static_cast<int>(g.workSourceWidth),
                                static_cast<int>(g.workSourceHeight), workDestination[0], static_cast<int>(ds),
                                workDestination[1], static_cast<int>(ds / 2), workDestination[2],
                                static_cast<int>(ds / 2), static_cast<int>(g.workDestinationWidth),
                                static_cast<int>(g.workDestinationHeight), libyuv::kFilterBox);
    }
    if (g.destinationWorkingPlanes) {
        // Only the real picture size is copied out. The columns and rows added by rounding stay
        // behind in the working planes, so they cannot overwrite a border or the caller's bytes
        // beyond the picture.
        CopyPlane(workDestination[0], ds, dst[0], g.destinationStride, g.destinationWidth, g.destinationHeight);
        for (int32_t i = 1; i < 3; ++i) {
            CopyPlane(workDestination[i], ds / 2, dst[i], g.destinationStride / 2, g.destinationWidth / 2,
                      g.destinationHeight / 2);
        }
    }
    return RESIZE_OK;
}

// Follows the same path as RESIZE_Zoom for the luma plane alone, using the same handle, so one
// handle can serve both calls. The mode fixed at creation applies here too, and a change to
// fitting or plane handling in one function is needed in the other.
int32_t RESIZE_ZoomGray(RESIZE_Handle handle, const uint8_t *sourceY, uint8_t *destinationY, RESIZE_Mode mode)
{
    (void)mode;
    if (handle == nullptr) {
        return RESIZE_ERR_NULL_HANDLE;
    }
    if (handle->valid != 1) {
        return RESIZE_ERR_INVALID_HANDLE;
    }
    if (sourceY == nullptr || destinationY == nullptr) {
        return RESIZE_ERR_NULL_PLANE;
    }
    if (!Aligned(sourceY, 16) || !Aligned(destinationY, 16)) {
        return RESIZE_ERR_ALIGNMENT;
    }
    const Geometry &g = handle->g;
    if (g.destinationWorkingPlanes && handle->destinationPlanes[0] == nullptr) {
        return RESIZE_ERR_NULL_PLANE;
    }
    uint8_t *dst = destinationY;
    if (g.mode == RESIZE_MODE_LETTERBOX && (g.destinationWidth < g.requestedDestinationWidth ||
                                            g.destinationHeight < g.requestedDestinationHeight)) {
        FillPlane(dst, g.destinationStride, g.requestedDestinationWidth, g.requestedDestinationHeight, 16);
        // The chroma offset is computed because the helper returns both, but only luma is moved.
        size_t luma = 0;
        size_t chroma = 0;
        LetterboxOffsets(g, luma, chroma);
        dst += luma;
    }
    const uint8_t *src = sourceY;
    if (g.mode == RESIZE_MODE_CROP) {
        size_t luma = 0;
        size_t chroma = 0;
        CropOffsets(g, luma, chroma);
        src += luma;
    }
    const uint8_t *workSource = src;
    if (g.sourceWorkingPlanes) {
        CopyExtended(src, g.sourceStride, g.sourceWidth, g.sourceHeight, handle->sourcePlanes[0], g.workSourceStride,
                     g.workSourceWidth, g.workSourceHeight);
        workSource = handle->sourcePlanes[0];
    }
    // Working planes are chosen by geometry alone, so a handle that needs them reserves chroma
    // planes as well, even if it is used only for luma.
    uint8_t *workDestination = g.destinationWorkingPlanes ? handle->destinationPlanes[0] : dst;
    if (g.workSourceWidth == g.workDestinationWidth && g.workSourceHeight == g.workDestinationHeight) {
        CopyPlane(workSource, g.workSourceStride, workDestination, g.workDestinationStride, g.workSourceWidth,
                  g.workSourceHeight);
    } else {
        libyuv::ScalePlane(workSource, static_cast<int>(g.workSourceStride), static_cast<int>(g.workSourceWidth),
                           static_cast<int>(g.workSourceHeight), workDestination,
                           static_cast<int>(g.workDestinationStride), static_cast<int>(g.workDestinationWidth),
                           static_cast<int>(g.workDestinationHeight), libyuv::kFilterBox);
    }
    if (g.destinationWorkingPlanes) {
        // Trims the rounded-up result back to the real picture, as in RESIZE_Zoom.
        CopyPlane(workDestination, g.workDestinationStride, dst, g.destinationStride, g.destinationWidth,
                  g.destinationHeight);
    }
    return RESIZE_OK;
}

int32_t RESIZE_GetFilterSizes(RESIZE_Handle handle, int32_t sizes[4])
{
    // A null sizes array is reported with the same error code as a null handle.
    if (handle == nullptr || sizes == nullptr) {
        return RESIZE_ERR_NULL_HANDLE;
    }
    if (handle->valid != 1) {
        return RESIZE_ERR_INVALID_HANDLE;
    }
    for (int32_t i = 0; i < kFilterCount; ++i) {
        // These are the tap counts after trimming, without the padding of the table rows; method 1
        // gives 1 for all four.
        sizes[i] = handle->filters[i].size;
    }
    return RESIZE_OK;
}

const ResizeFilter *ResizeHandleFilter(RESIZE_Handle handle, int32_t index)
{
    // The pointer returned below leads into the caller's memory block, so it is valid only as long
    // as that block is, and it must not be freed.
    if (handle == nullptr || handle->valid != 1 || index < 0 || index >= kFilterCount) {
        return nullptr;
    }
    return &handle->filters[index];
}

}  // namespace vme_engine
