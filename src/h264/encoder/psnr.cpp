// CalculateMBPSNRFunc: picture quality of a reconstruction against its
// source, for hosts and tools (the encoder does not call it).
#include <cmath>
#include <cstddef>

#include "dodada/vl264_encoder.h"
#include "h264/encoder/kernels/pixel.h"

namespace {

// Measures how far picture A is from picture B as a PSNR in decibels for each plane and for all
// three together. The exported function sums squared differences per plane, and the helper turns a
// sum and its sample count into a figure against the 8-bit peak (255 * 255 = 65025), so a mean
// error of 6.5025 gives 40. No samples or no measurable error gives 100, which also keeps zero out
// of the logarithm.
double Psnr(double ssd, double samples)
{
    if (samples <= 0.0) {
        return 100.0;
    }
    const double mse = ssd / samples;
    if (mse <= 1e-10) {
        return 100.0;
    }
    return -10.0 * std::log10(mse / 65025.0);
}

}  // namespace

extern "C" void CalculateMBPSNRFunc(const uint8_t *pucPicA, const uint8_t *pucPicB, int32_t iWidth, int32_t iHeight,
                                    int32_t iStrideA, double *pdPsnrY, double *pdPsnrU, double *pdPsnrV,
                                    double *pdPsnrAll)
{
    // Empty input leaves the counts at 0, so each requested output becomes 100.
    const bool empty = pucPicA == nullptr || pucPicB == nullptr || iWidth <= 0 || iHeight <= 0;
    double ssd[3] = {0.0, 0.0, 0.0};
    double samples[3] = {0.0, 0.0, 0.0};
    if (!empty) {
        const int32_t cw = iWidth / 2;
        const int32_t ch = iHeight / 2;
        // Planes lie back to back as Y, U, V. A uses iStrideA and half of it for chroma, while B
        // is packed with no padding.
        const uint8_t *aU = pucPicA + static_cast<std::ptrdiff_t>(iStrideA) * iHeight;
        const uint8_t *aV = aU + static_cast<std::ptrdiff_t>(iStrideA / 2) * ch;
        const uint8_t *bU = pucPicB + static_cast<std::ptrdiff_t>(iWidth) * iHeight;
        const uint8_t *bV = bU + static_cast<std::ptrdiff_t>(cw) * ch;
        ssd[0] = static_cast<double>(dodada::h264::PixelSSD(pucPicA, iStrideA, pucPicB, iWidth, iWidth, iHeight));
        ssd[1] = static_cast<double>(dodada::h264::PixelSSD(aU, iStrideA / 2, bU, cw, cw, ch));
        ssd[2] = static_cast<double>(dodada::h264::PixelSSD(aV, iStrideA / 2, bV, cw, cw, ch));
        samples[0] = static_cast<double>(iWidth) * iHeight;
        samples[1] = static_cast<double>(cw) * ch;
        samples[2] = samples[1];
    }
    // The last figure pools errors and samples, so luma weighs four times as much as one chroma
    // plane.
    const double psnr[4] = {Psnr(ssd[0], samples[0]), Psnr(ssd[1], samples[1]), Psnr(ssd[2], samples[2]),
                            Psnr(ssd[0] + ssd[1] + ssd[2], samples[0] + samples[1] + samples[2])};
    double *outs[4] = {pdPsnrY, pdPsnrU, pdPsnrV, pdPsnrAll};
    for (int i = 0; i < 4; i++) {
        if (outs[i] != nullptr) {
            *outs[i] = psnr[i];
        }
    }
}
