// A CPU model of the camera beauty chain's two shaders, in double
// precision: the skin-smoothing pass (luma blur, high pass, blends, skin
// weight from the chroma skin map) and the NV12 packing pass with its
// corner sampling. Textures are sampled as OpenGL ES samples them with
// linear filtering and clamp-to-edge wrapping, so the model's output is what
// the shaders compute up to the GPU's filtering precision.
#ifndef DODADA_TESTS_VIDEO_ENGINE_GL_BEAUTY_MODEL_H
#define DODADA_TESTS_VIDEO_ENGINE_GL_BEAUTY_MODEL_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vme_test {

// A texture of width x height texels of channels bytes.
struct ModelTexture {
    const uint8_t *texels;
    int width;
    int height;
    int channels;
};

// Linear filtering of one channel at (u, v), in 0..1.
inline double SampleLinear(const ModelTexture &t, int channel, double u, double v)
{
    const double x = u * t.width - 0.5;
    const double y = v * t.height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    auto texel = [&](double xi, double yi) {
        const int cx = std::clamp(static_cast<int>(xi), 0, t.width - 1);
        const int cy = std::clamp(static_cast<int>(yi), 0, t.height - 1);
        return t.texels[(static_cast<size_t>(cy) * t.width + cx) * t.channels + channel] / 255.0;
    };
    const double top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const double bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// An NV12 frame (Y, then interleaved Cb, Cr) whose luma and chroma come from
// functions of the position: luma(x, y) a byte, chroma(x, y) a pair.
template <typename LumaFn, typename ChromaFn>
std::vector<uint8_t> MakeNV12(int width, int height, LumaFn luma, ChromaFn chroma)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame[static_cast<size_t>(y) * width + x] = luma(x, y);
        }
    }
    uint8_t *uv = frame.data() + static_cast<size_t>(width) * height;
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const auto c = chroma(x, y);
            uv[(static_cast<size_t>(y) * (width / 2) + x) * 2] = c.first;
            uv[(static_cast<size_t>(y) * (width / 2) + x) * 2 + 1] = c.second;
        }
    }
    return frame;
}

// The noisy skin patch: 160x120 luma noise around 150 everywhere, chroma
// (113, 150) (skin) in the patch x 40..119, y 30..89 and (50, 150) (not
// skin) outside it.
constexpr int kPatchWidth = 160;
constexpr int kPatchHeight = 120;
inline std::vector<uint8_t> MakeNoisySkinPatchNV12()
{
    uint32_t state = 12345;
    std::vector<uint8_t> noise(static_cast<size_t>(kPatchWidth) * kPatchHeight);
    for (uint8_t &n : noise) {
        state = state * 1103515245U + 12345U;
        n = static_cast<uint8_t>(150 + static_cast<int>((state >> 16) % 25) - 12);
    }
    auto inPatch = [](int x, int y) { return x >= 40 && x < 120 && y >= 30 && y < 90; };
    return MakeNV12(
        kPatchWidth, kPatchHeight, [&](int x, int y) { return noise[static_cast<size_t>(y) * kPatchWidth + x]; },
        [&](int x, int y) {
            return inPatch(x * 2, y * 2) ? std::make_pair<uint8_t, uint8_t>(113, 150)
                                         : std::make_pair<uint8_t, uint8_t>(50, 150);
        });
}

inline double Variance(const std::vector<double> &values)
{
    double mean = 0;
    for (double v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    double sum = 0;
    for (double v : values) {
        sum += (v - mean) * (v - mean);
    }
    return sum / static_cast<double>(values.size());
}

// What a smoothing pass did to the noisy skin patch: the luma variance well
// inside the patch before and after, and the largest luma change well
// outside it (the margins keep the blur's reach out of both).
struct PatchSmoothing {
    double before = 0;
    double after = 0;
    int backgroundWorst = 0;
};
template <typename OutLumaFn>
PatchSmoothing MeasurePatchSmoothing(const std::vector<uint8_t> &nv12, OutLumaFn outLuma)
{
    std::vector<double> patchIn;
    std::vector<double> patchOut;
    PatchSmoothing m;
    for (int y = 0; y < kPatchHeight; ++y) {
        for (int x = 0; x < kPatchWidth; ++x) {
            const double in = nv12[static_cast<size_t>(y) * kPatchWidth + x];
            const double out = outLuma(x, y);
            if (x >= 48 && x < 112 && y >= 38 && y < 82) {
                patchIn.push_back(in);
                patchOut.push_back(out);
            } else if (x < 32 || x >= 128 || y < 22 || y >= 98) {
                m.backgroundWorst = std::max(m.backgroundWorst, static_cast<int>(std::fabs(out - in)));
            }
        }
    }
    m.before = Variance(patchIn);
    m.after = Variance(patchOut);
    return m;
}

// The largest difference of two byte planes of the same size (a size
// mismatch is a test failure).
inline int MaxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    }
    return worst;
}

inline uint8_t ToUnorm8(double value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

struct BeautyParams {
    double params[4] = {1.0, 1.0, -0.041, -0.041};
    double brightness = 0.0;
};

// The beauty pass over an NV12 frame: RGBA (Y', Cb, Cr, 255), width x height.
inline std::vector<uint8_t> ModelBeauty(const std::vector<uint8_t> &nv12, int width, int height,
                                        const std::vector<uint8_t> &skinMap, const BeautyParams &p = BeautyParams())
{
    const ModelTexture luma{nv12.data(), width, height, 1};
    const ModelTexture chroma{nv12.data() + static_cast<size_t>(width) * height, width / 2, height / 2, 2};
    const ModelTexture map{skinMap.data(), 256, 256, 1};
    const double stepX = 2.0 / width;
    const double stepY = 2.0 / height;
    static const int kBlur[8][3] = {{-4, -4, 2}, {-4, 4, 2}, {4, -4, 2}, {4, 4, 2},
                                    {-2, 2, 3},  {2, 2, 3},  {-2, -2, 3}, {2, -2, 3}};
    static const int kSkin[25][2] = {{0, 0},   {-1, 1},  {0, 1},   {1, 1},   {-1, 0},  {1, 0},  {-1, -1},
                                     {0, -1},  {1, -1},  {-2, 2},  {-1, 2},  {0, 2},   {1, 2},  {2, 2},
                                     {-2, -2}, {-1, -2}, {0, -2},  {1, -2},  {2, -2},  {2, -1}, {-2, -1},
                                     {2, 1},   {-2, 1},  {2, 0},   {-2, 0}};
    auto hardLight = [](double c) { return c <= 0.5 ? c * c * 2.0 : 1.0 - (1.0 - c) * (1.0 - c) * 2.0; };
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            const double c = SampleLinear(luma, 0, u, v);
            double sum = c * 9.0;
            for (const auto &tap : kBlur) {
                sum += SampleLinear(luma, 0, u + stepX * tap[0], v + stepY * tap[1]) * tap[2];
            }
            const double blur = sum / 29.0;
            double highPass = c - blur + 0.5;
            for (int i = 0; i < 5; ++i) {
                highPass = hardLight(highPass);
            }
            const double alpha = std::pow(c, p.params[0]);
            double smooth = c + (c - highPass) * alpha * 0.1;
            smooth = std::clamp(std::pow(smooth, p.params[1]), 0.0, 1.0);
            const double lvse = 1.0 - (1.0 - smooth) * (1.0 - c);
            const double bianliang = std::max(smooth, c);
            const double rouguang = 2.0 * c * smooth + c * c - 2.0 * c * c * smooth;
            double r = c + (lvse - c) * alpha;
            r = r + (bianliang - r) * alpha;
            r = r + (rouguang - r) * p.params[2];
            r = r + p.brightness;
            double skin = 0.0;
            for (const auto &tap : kSkin) {
                const double su = u + tap[0] / 1920.0;
                const double sv = v + tap[1] / 1080.0;
                skin += SampleLinear(map, 0, SampleLinear(chroma, 0, su, sv), SampleLinear(chroma, 1, su, sv));
            }
            skin /= 25.0;
            r = c + (r - c) * skin;
            uint8_t *o = &out[(static_cast<size_t>(y) * width + x) * 4];
            o[0] = ToUnorm8(r);
            o[1] = ToUnorm8(SampleLinear(chroma, 0, u, v));
            o[2] = ToUnorm8(SampleLinear(chroma, 1, u, v));
            o[3] = 255;
        }
    }
    return out;
}

// The packing pass over a (Y, Cb, Cr) RGBA image: the RGBA framebuffer it
// leaves (rows from texture coordinate y = 0), rows past 3/8 at clear.
inline std::vector<uint8_t> ModelPack(const std::vector<uint8_t> &rgba, int width, int height,
                                      uint8_t clear = 0)
{
    const ModelTexture in{rgba.data(), width, height, 4};
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, clear);
    const double w = width;
    const double h = height;
    for (int j = 0; j < height; ++j) {
        const double v = (j + 0.5) / h;
        if (v > 0.375) {
            break;
        }
        for (int i = 0; i < width; ++i) {
            const double n = static_cast<double>(j) * w + i;
            uint8_t *o = &out[(static_cast<size_t>(j) * width + i) * 4];
            if (v <= 0.25) {
                const double offset = n * 4.0 + 1.0;
                const double yx = std::floor(std::fmod(offset, w));
                const double yy = std::floor(offset / w);
                for (int k = 0; k < 4; ++k) {
                    o[k] = ToUnorm8(SampleLinear(in, 0, (yx + k) / w, yy / h));
                }
            } else {
                const double offset = (n - w * h / 4.0) * 2.0 + 1.0;
                const double ux = std::floor(std::fmod(offset, w / 2.0)) * 2.0;
                const double uy = std::floor(offset / (w / 2.0)) * 2.0 - 1.0;
                o[0] = ToUnorm8(SampleLinear(in, 1, ux / w, uy / h));
                o[1] = ToUnorm8(SampleLinear(in, 2, ux / w, uy / h));
                o[2] = ToUnorm8(SampleLinear(in, 1, (ux + 2.0) / w, uy / h));
                o[3] = ToUnorm8(SampleLinear(in, 2, (ux + 2.0) / w, uy / h));
            }
        }
    }
    return out;
}

}  // namespace vme_test

#endif
