/*
 * Scores a received Y4M clip against its reference and turns the outcome into text.
 * CompareY4mFiles loads both clips whole into memory and hands them to ComparePictures, which
 * pairs pictures by the number drawn into them rather than by position, so lost, held or reordered
 * pictures do not shift the pairing. Each pair is measured by PicturePsnr and PlaneSsim, and the
 * totals and per-picture rows gather in one CompareResult, which FormatSummary and FormatCsv only
 * read. Pictures are packed I420 throughout: luma, then U and V with a quarter as many samples
 * each, without row padding.
 */
#include "video_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>

#include "video_engine/capture/camera_frame_source.h"
#include "video_engine/common/frame_number_code.h"

namespace dodada_video_compare {

namespace {

// Widening before the multiplication keeps the product out of 32-bit arithmetic. A 1280x720
// picture takes 921600 luma and 460800 chroma bytes, 1382400 in all.
size_t PictureBytes(uint32_t width, uint32_t height)
{
    return static_cast<size_t>(width) * height * 3 / 2;
}

// Also hands back the raw squared sum, so that PicturePsnr can pool planes of different sizes
// without averaging averages. Zero samples give 0, which PsnrFromMse turns into infinity.
double MeanSquaredError(const uint8_t *a, const uint8_t *b, size_t samples, uint64_t &sum)
{
    sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
        sum += static_cast<uint64_t>(d * d);
    }
    return samples == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(samples);
}

// PSNR in dB for a peak of 255: an error of 1 gives about 48.13, an error of 65025 gives 0.
// Identical planes have no finite value and yield infinity, which callers must cap before summing.
double PsnrFromMse(double mse)
{
    if (mse <= 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

FramePsnr PicturePsnr(const uint8_t *a, const uint8_t *b, uint32_t width, uint32_t height)
{
    const size_t lumaSamples = static_cast<size_t>(width) * height;
    const size_t chromaSamples = lumaSamples / 4;
    uint64_t sumY = 0;
    uint64_t sumU = 0;
    uint64_t sumV = 0;
    FramePsnr psnr;
    psnr.y = PsnrFromMse(MeanSquaredError(a, b, lumaSamples, sumY));
    psnr.u = PsnrFromMse(MeanSquaredError(a + lumaSamples, b + lumaSamples, chromaSamples, sumU));
    psnr.v = PsnrFromMse(MeanSquaredError(a + lumaSamples + chromaSamples, b + lumaSamples + chromaSamples,
                                          chromaSamples, sumV));
    // Weights each sample equally, so luma counts for two thirds. For 16x16 pictures with a luma
    // sum of 384 and exact chroma, y has an error of 384/256 = 1.5 and all has 384/384 = 1, about
    // 48.13 dB.
    psnr.all = PsnrFromMse(static_cast<double>(sumY + sumU + sumV) /
                           static_cast<double>(lumaSamples + 2 * chromaSamples));
    return psnr;
}

// The number may be used only when this returns true.
bool ReadNumber(const std::vector<uint8_t> &picture, uint32_t width, uint32_t height, uint32_t &number)
{
    return vme_engine::ReadFrameNumber(picture.data(), width, width, height, &number) == 0;
}

std::string Fixed(double value, int decimals)
{
    // Infinity is spelled out here because printf may write it as "inf" or "infinity", depending
    // on the C library.
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

}  // namespace

double PlanePsnr(const uint8_t *a, const uint8_t *b, size_t samples)
{
    uint64_t sum = 0;
    return PsnrFromMse(MeanSquaredError(a, b, samples, sum));
}

// Mean structural similarity over square windows of 8x8 samples placed every 4 samples, so
// neighbouring windows overlap by half. A plane 16 wide has windows at x = 0, 4 and 8. Identical
// planes score 1. Both planes must be packed, with rows exactly width apart.
double PlaneSsim(const uint8_t *a, const uint8_t *b, uint32_t width, uint32_t height)
{
    // These keep the quotient defined for flat or black windows, where the means and variances are
    // 0 and the division would otherwise be 0/0.
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
    constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
    // Planes smaller than 8 on a side shrink the window to their shorter side, so at least one
    // window always fits and the final division never sees zero windows.
    const uint32_t window = std::min<uint32_t>(8, std::min(width, height));
    if (window == 0) {
        return 1.0;
    }
    double total = 0;
    uint64_t windows = 0;
    for (uint32_t y = 0; y + window <= height; y += 4) {
        for (uint32_t x = 0; x + window <= width; x += 4) {
            // Integer sums stay exact; variances and covariance are derived from them afterwards
            // as the mean of products minus the product of means.
            int64_t sa = 0;
            int64_t sb = 0;
            int64_t saa = 0;
            int64_t sbb = 0;
            int64_t sab = 0;
            for (uint32_t j = 0; j < window; ++j) {
                const uint8_t *ra = a + static_cast<size_t>(y + j) * width + x;
                const uint8_t *rb = b + static_cast<size_t>(y + j) * width + x;
                for (uint32_t i = 0; i < window; ++i) {
                    sa += ra[i];
                    sb += rb[i];
                    saa += ra[i] * ra[i];
                    sbb += rb[i] * rb[i];
                    sab += ra[i] * rb[i];
                }
            }
            const double n = static_cast<double>(window) * window;
            const double ma = static_cast<double>(sa) / n;
            const double mb = static_cast<double>(sb) / n;
            const double va = static_cast<double>(saa) / n - ma * ma;
            const double vb = static_cast<double>(sbb) / n - mb * mb;
            const double cov = static_cast<double>(sab) / n - ma * mb;
            total += ((2 * ma * mb + kC1) * (2 * cov + kC2)) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
            ++windows;
        }
    }
    return total / static_cast<double>(windows);
}

std::string Y4mHeader(uint32_t width, uint32_t height, uint32_t rateNumerator, uint32_t rateDenominator)
{
    // The rate goes in as a fraction, so 25 and 1 give "F25:1". The fixed tags declare progressive
    // pictures, square pixels and 8-bit 4:2:0.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(rateNumerator) + ":" + std::to_string(rateDenominator) + " Ip A1:1 C420jpeg\n";
}

bool WriteY4m(const std::string &path, uint32_t width, uint32_t height, uint32_t rateNumerator,
              uint32_t rateDenominator, const std::vector<std::vector<uint8_t>> &pictures)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const std::string header = Y4mHeader(width, height, rateNumerator, rateDenominator);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (const std::vector<uint8_t> &picture : pictures) {
        // Once ok is false nothing more is written. A picture of the wrong size fails here before
        // its frame marker goes out.
        ok = ok && picture.size() == PictureBytes(width, height) && std::fwrite("FRAME\n", 1, 6, file) == 6 &&
             std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
    }
    // fclose comes first so that the file is closed even after a failed write; its own result
    // counts because buffered data may fail to reach the disk only then. A failure leaves the
    // partial file in place.
    return std::fclose(file) == 0 && ok;
}

// Replaces whatever pictures held. When a later picture is damaged, the call fails but the ones
// read before it stay in pictures; when opening fails, the size and rate are left untouched.
bool ReadY4m(const std::string &path, uint32_t &width, uint32_t &height, uint32_t &rateNumerator,
             uint32_t &rateDenominator, std::vector<std::vector<uint8_t>> &pictures, std::string &error)
{
    pictures.clear();
    vme_engine::Y4mFileReader reader;
    if (reader.Open(path) != 0) {
        error = path + ": not a readable Y4M clip of 8-bit 4:2:0 pictures of an even size holding a picture";
        return false;
    }
    width = reader.Info().width;
    height = reader.Info().height;
    rateNumerator = reader.Info().rateNumerator;
    rateDenominator = reader.Info().rateDenominator;
    const size_t bytes = PictureBytes(width, height);
    for (;;) {
        std::vector<uint8_t> picture(bytes);
        const int32_t read = reader.ReadNextFrame(picture.data(), picture.size());
        // The reader returns 0 for a picture and 1 at the end of the clip; other values are
        // errors. A clip without pictures therefore succeeds with an empty list.
        if (read == 1) {
            return true;
        }
        if (read != 0) {
            error = path + ": damaged or truncated picture after picture " + std::to_string(pictures.size());
            return false;
        }
        pictures.push_back(std::move(picture));
    }
}

// Both lists must hold whole pictures of the stated sizes, since the measuring reads them by width
// and height alone. The paths serve only the error messages. Returning true means the comparison
// ran, even if no picture matched.
bool ComparePictures(const std::vector<std::vector<uint8_t>> &reference, uint32_t width, uint32_t height,
                     const std::vector<std::vector<uint8_t>> &received, uint32_t receivedWidth,
                     uint32_t receivedHeight, const std::string &referencePath, const std::string &receivedPath,
                     CompareResult &result, std::string &error)
{
    result = CompareResult();
    if (width != receivedWidth || height != receivedHeight) {
        error = receivedPath + ": pictures of " + std::to_string(receivedWidth) + "x" +
                std::to_string(receivedHeight) + ", the reference's are " + std::to_string(width) + "x" +
                std::to_string(height);
        return false;
    }
    if (vme_engine::FrameNumberCodeHeight(width, height) == 0) {
        error = referencePath + ": pictures of " + std::to_string(width) + "x" + std::to_string(height) +
                " are too small for the frame-number code";
        return false;
    }
    // With more pictures than distinct numbers, a number would repeat and no longer point to one
    // reference picture.
    if (reference.size() > vme_engine::kFrameNumberModulo) {
        error = referencePath + ": more pictures than frame numbers (" +
                std::to_string(vme_engine::kFrameNumberModulo) + ")";
        return false;
    }
    result.width = width;
    result.height = height;
    result.referenceFrames = static_cast<uint32_t>(reference.size());
    result.receivedFrames = static_cast<uint32_t>(received.size());

    std::map<uint32_t, size_t> referenceByNumber;
    for (size_t i = 0; i < reference.size(); ++i) {
        uint32_t number = 0;
        if (!ReadNumber(reference[i], width, height, number)) {
            ++result.referenceUnreadable;
            continue;
        }
        // emplace keeps the first picture with a given number. A later reference picture with the
        // same number can never be matched, so it ends up counted as missing, as do the unreadable
        // ones.
        referenceByNumber.emplace(number, i);
    }

    std::vector<bool> shown(reference.size(), false);
    int64_t highestShown = -1;
    double sumY = 0;
    double sumU = 0;
    double sumV = 0;
    double sumAll = 0;
    double sumSsim = 0;
    bool allIdentical = true;
    uint32_t measured = 0;
    // Starting from infinity lets the first measured picture set each minimum.
    result.minPsnr = FramePsnr{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (size_t k = 0; k < received.size(); ++k) {
        FrameResult frame;
        frame.receivedIndex = static_cast<uint32_t>(k);
        frame.codeRead = ReadNumber(received[k], width, height, frame.number);
        // A failed read skips the lookup, so a leftover number cannot match by chance. Unmatched
        // pictures still get a row but add nothing to the quality figures.
        const auto found = frame.codeRead ? referenceByNumber.find(frame.number) : referenceByNumber.end();
        if (found == referenceByNumber.end()) {
            ++result.unmatched;
            result.frames.push_back(frame);
            continue;
        }
        const size_t index = found->second;
        frame.referenceIndex = static_cast<int64_t>(index);
        if (shown[index]) {
            frame.repeat = true;
            ++result.repeated;
        } else {
            shown[index] = true;
            ++result.matched;
            // Only first showings are tested for order. For reference indices received as 0, 2, 1,
            // 2 the 1 is out of order because 2 was already shown, and the second 2 is a repeat.
            if (static_cast<int64_t>(index) < highestShown) {
                frame.outOfOrder = true;
                ++result.outOfOrder;
            }
            highestShown = std::max(highestShown, static_cast<int64_t>(index));
        }
        frame.psnr = PicturePsnr(reference[index].data(), received[k].data(), width, height);
        frame.ssimY = PlaneSsim(reference[index].data(), received[k].data(), width, height);
        // One infinite value would make the whole sum infinite. With a cap of 100, an identical
        // picture and one at 40 dB average 70. The minimums below take the uncapped values.
        const auto capped = [](double value) { return std::min(value, kPsnrCap); };
        sumY += capped(frame.psnr.y);
        sumU += capped(frame.psnr.u);
        sumV += capped(frame.psnr.v);
        sumAll += capped(frame.psnr.all);
        sumSsim += frame.ssimY;
        allIdentical = allIdentical && std::isinf(frame.psnr.all);
        result.minPsnr.y = std::min(result.minPsnr.y, frame.psnr.y);
        result.minPsnr.u = std::min(result.minPsnr.u, frame.psnr.u);
        result.minPsnr.v = std::min(result.minPsnr.v, frame.psnr.v);
        result.minPsnr.all = std::min(result.minPsnr.all, frame.psnr.all);
        ++measured;
        result.frames.push_back(frame);
    }
    for (size_t i = 0; i < reference.size(); ++i) {
        if (!shown[i]) {
            ++result.missing;
        }
    }
    // With nothing measured, the infinite starting minimums are replaced by the defaults, and the
    // means keep theirs.
    if (measured == 0) {
        result.minPsnr = FramePsnr();
    } else if (allIdentical) {
        // Without this case a perfect clip would report the cap as its mean. If just one plane is
        // identical throughout, the last branch applies: that plane's mean is the cap while its
        // minimum stays infinite.
        const double inf = std::numeric_limits<double>::infinity();
        result.meanPsnr = FramePsnr{inf, inf, inf, inf};
        result.meanSsimY = sumSsim / measured;
    } else {
        result.meanPsnr = FramePsnr{sumY / measured, sumU / measured, sumV / measured, sumAll / measured};
        result.meanSsimY = sumSsim / measured;
    }
    return true;
}

bool CompareY4mFiles(const std::string &referencePath, const std::string &receivedPath, CompareResult &result,
                     std::string &error)
{
    result = CompareResult();
    std::vector<std::vector<uint8_t>> reference;
    std::vector<std::vector<uint8_t>> received;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t receivedWidth = 0;
    uint32_t receivedHeight = 0;
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    // The second read overwrites the first clip's rate, which is harmless because rates play no
    // part in the comparison.
    if (!ReadY4m(referencePath, width, height, numerator, denominator, reference, error) ||
        !ReadY4m(receivedPath, receivedWidth, receivedHeight, numerator, denominator, received, error)) {
        return false;
    }
    return ComparePictures(reference, width, height, received, receivedWidth, receivedHeight, referencePath,
                           receivedPath, result, error);
}

std::string FormatSummary(const CompareResult &r)
{
    std::ostringstream out;
    out << "size " << r.width << "x" << r.height << "\n";
    out << "frames reference " << r.referenceFrames << " received " << r.receivedFrames << "\n";
    out << "matched " << r.matched << " missing " << r.missing << " repeated " << r.repeated << " out_of_order "
        << r.outOfOrder << " unmatched " << r.unmatched << " reference_unreadable " << r.referenceUnreadable
        << "\n";
    out << "psnr_y mean " << Fixed(r.meanPsnr.y, 3) << " min " << Fixed(r.minPsnr.y, 3) << "\n";
    out << "psnr_u mean " << Fixed(r.meanPsnr.u, 3) << " min " << Fixed(r.minPsnr.u, 3) << "\n";
    out << "psnr_v mean " << Fixed(r.meanPsnr.v, 3) << " min " << Fixed(r.minPsnr.v, 3) << "\n";
    out << "psnr mean " << Fixed(r.meanPsnr.all, 3) << " min " << Fixed(r.minPsnr.all, 3) << "\n";
    out << "ssim_y mean " << Fixed(r.meanSsimY, 5) << "\n";
    return out.str();
}

// Rows follow the order of reception, one per received picture, unmatched ones included.
std::string FormatCsv(const CompareResult &r)
{
    std::ostringstream out;
    out << "received_index,frame_number,reference_index,repeat,out_of_order,psnr_y,psnr_u,psnr_v,psnr,ssim_y\n";
    for (const FrameResult &f : r.frames) {
        out << f.receivedIndex << "," << (f.codeRead ? std::to_string(f.number) : "") << ",";
        // Seven commas plus the two already written keep the ten columns of the header, with all
        // those after the frame number empty.
        if (f.referenceIndex < 0) {
            out << ",,,,,,,\n";
            continue;
        }
        out << f.referenceIndex << "," << (f.repeat ? 1 : 0) << "," << (f.outOfOrder ? 1 : 0) << ","
            << Fixed(f.psnr.y, 3) << "," << Fixed(f.psnr.u, 3) << "," << Fixed(f.psnr.v, 3) << ","
            << Fixed(f.psnr.all, 3) << "," << Fixed(f.ssimY, 5) << "\n";
    }
    return out.str();
}

}  // namespace dodada_video_compare
