#include "h264/decoder/dec_mc.h"

#include <cstring>
#include <utility>

namespace dodada::h264dec {

namespace {

constexpr int32_t kLumaBorderSamples = 32;
constexpr int32_t kChromaBorderSamples = 16;

uint8_t Clip255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int32_t Tap6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

// Half-sample b of an N x N block (stride N).
template <int N>
void HalfH(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        const uint8_t *s = src + y * stride;
        for (int x = 0; x < N; ++x) {
            out[y * N + x] = Clip255((Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]) + 16) >> 5);
        }
    }
}

// Half-sample h.
template <int N>
void HalfV(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const uint8_t *s = src + y * stride + x;
            out[y * N + x] = Clip255(
                (Tap6(s[-2 * stride], s[-stride], s[0], s[stride], s[2 * stride], s[3 * stride]) + 16) >> 5);
        }
    }
}

// Centre half-sample j: the horizontal filter without rounding on N + 5
// rows, then the vertical filter on those values.
template <int N>
void HalfHV(uint8_t *out, const uint8_t *src, int32_t stride)
{
    int16_t tmp[(N + 5) * N];
    for (int y = 0; y < N + 5; ++y) {
        const uint8_t *s = src + (y - 2) * stride;
        for (int x = 0; x < N; ++x) {
            tmp[y * N + x] = static_cast<int16_t>(Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]));
        }
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int16_t *t = tmp + (y + 2) * N + x;
            out[y * N + x] = Clip255((Tap6(t[-2 * N], t[-N], t[0], t[N], t[2 * N], t[3 * N]) + 512) >> 10);
        }
    }
}

template <int N>
void Full(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        std::memcpy(out + y * N, src + y * stride, N);
    }
}

// The fifteen fractional positions (clause 8.4.2.2.1, Table 8-12 by
// composition): each is one block, or the rounding-up average of two blocks.
template <int N, int X, int Y>
void LumaMcFrac(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride)
{
    uint8_t a[N * N];
    uint8_t b[N * N];
    bool two = true;
    if constexpr (Y == 0) {  // a, b, c
        HalfH<N>(a, src, stride);
        if constexpr (X == 2) {
            two = false;
        } else {
            Full<N>(b, src + (X == 3 ? 1 : 0), stride);
        }
    } else if constexpr (X == 0) {  // d, h, n
        HalfV<N>(a, src, stride);
        if constexpr (Y == 2) {
            two = false;
        } else {
            Full<N>(b, src + (Y == 3 ? stride : 0), stride);
        }
    } else if constexpr (X == 2 && Y == 2) {  // j
        HalfHV<N>(a, src, stride);
        two = false;
    } else if constexpr (X == 2) {  // f, q
        HalfHV<N>(a, src, stride);
        HalfH<N>(b, src + (Y == 3 ? stride : 0), stride);
    } else if constexpr (Y == 2) {  // i, k
        HalfHV<N>(a, src, stride);
        HalfV<N>(b, src + (X == 3 ? 1 : 0), stride);
    } else {  // e, g, p, r
        HalfH<N>(a, src + (Y == 3 ? stride : 0), stride);
        HalfV<N>(b, src + (X == 3 ? 1 : 0), stride);
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int i = y * N + x;
            dst[y * dstStride + x] = two ? static_cast<uint8_t>((a[i] + b[i] + 1) >> 1) : a[i];
        }
    }
}

// The integer position is a plain copy straight to the output; the others
// go through the interpolation above.
template <int N, int X, int Y>
void LumaMc(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride)
{
    if constexpr (X == 0 && Y == 0) {
        for (int y = 0; y < N; ++y) {
            std::memcpy(dst + y * dstStride, src + y * stride, N);
        }
    } else {
        LumaMcFrac<N, X, Y>(dst, dstStride, src, stride);
    }
}

template <int W>
void ChromaMc(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride, int32_t height, int32_t fx,
              int32_t fy)
{
    const int32_t w00 = (8 - fx) * (8 - fy);
    const int32_t w10 = fx * (8 - fy);
    const int32_t w01 = (8 - fx) * fy;
    const int32_t w11 = fx * fy;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + y * stride;
        for (int x = 0; x < W; ++x) {
            const int32_t v = w00 * s[x] + w10 * s[x + 1] + w01 * s[x + stride] + w11 * s[x + stride + 1];
            dst[y * dstStride + x] = static_cast<uint8_t>((v + 32) >> 6);
        }
    }
}

template <int N, std::size_t... I>
constexpr void FillSize(LumaMcFxn *table, std::index_sequence<I...>)
{
    ((table[I] = &LumaMc<N, static_cast<int>(I % 4), static_cast<int>(I / 4)>), ...);
}

struct LumaTable {
    LumaMcFxn fn[48]{};
    constexpr LumaTable()
    {
        FillSize<16>(fn, std::make_index_sequence<16>{});
        FillSize<8>(fn + 16, std::make_index_sequence<16>{});
        FillSize<4>(fn + 32, std::make_index_sequence<16>{});
    }
};

constexpr LumaTable kTable{};

void ExtendPlane(uint8_t *plane, int32_t width, int32_t height, int32_t stride, int32_t border)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = plane + y * stride;
        std::memset(row - border, row[0], static_cast<size_t>(border));
        std::memset(row + width, row[width - 1], static_cast<size_t>(border));
    }
    const size_t rowBytes = static_cast<size_t>(width + 2 * border);
    const uint8_t *top = plane - border;
    const uint8_t *bottom = plane + (height - 1) * stride - border;
    for (int32_t y = 1; y <= border; ++y) {
        std::memcpy(plane - y * stride - border, top, rowBytes);
        std::memcpy(plane + (height - 1 + y) * stride - border, bottom, rowBytes);
    }
}

}  // namespace

const LumaMcFxn kLumaMc[48] = {
    kTable.fn[0],  kTable.fn[1],  kTable.fn[2],  kTable.fn[3],  kTable.fn[4],  kTable.fn[5],  kTable.fn[6],
    kTable.fn[7],  kTable.fn[8],  kTable.fn[9],  kTable.fn[10], kTable.fn[11], kTable.fn[12], kTable.fn[13],
    kTable.fn[14], kTable.fn[15], kTable.fn[16], kTable.fn[17], kTable.fn[18], kTable.fn[19], kTable.fn[20],
    kTable.fn[21], kTable.fn[22], kTable.fn[23], kTable.fn[24], kTable.fn[25], kTable.fn[26], kTable.fn[27],
    kTable.fn[28], kTable.fn[29], kTable.fn[30], kTable.fn[31], kTable.fn[32], kTable.fn[33], kTable.fn[34],
    kTable.fn[35], kTable.fn[36], kTable.fn[37], kTable.fn[38], kTable.fn[39], kTable.fn[40], kTable.fn[41],
    kTable.fn[42], kTable.fn[43], kTable.fn[44], kTable.fn[45], kTable.fn[46], kTable.fn[47],
};

const ChromaMcFxn kChromaMc[3] = {&ChromaMc<8>, &ChromaMc<4>, &ChromaMc<2>};

int32_t ClampMvComponent(int32_t mv, int32_t pos, int32_t size)
{
    const int32_t at = pos + (mv >> 2);
    if (at < -24) {
        return 4 * (-24 - pos);
    }
    if (at > size + 8) {
        return 4 * (size + 8 - pos);
    }
    return mv;
}

void ExtendPictureBorders(uint8_t *const planes[3], int32_t width, int32_t height, int32_t lumaStride,
                          int32_t chromaStride)
{
    ExtendPlane(planes[0], width, height, lumaStride, kLumaBorderSamples);
    ExtendPlane(planes[1], width / 2, height / 2, chromaStride, kChromaBorderSamples);
    ExtendPlane(planes[2], width / 2, height / 2, chromaStride, kChromaBorderSamples);
}

}  // namespace dodada::h264dec
