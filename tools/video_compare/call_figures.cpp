// A call's video figures from the rendered clip and both sides' times.
#include "call_figures.h"

#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "video_compare.h"

namespace dodada_video_compare {

namespace {

// Takes the value at the rounded position between the first and the last, without interpolating:
// four values at 0.5 give 0.5 * 3 + 0.5 = 2, the third. video_call::Percentile ranks differently:
// for 15 values at 0.95 it takes index 14, this one 13. The vector is a copy, so the caller's
// order survives the sort.
double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The pictures of a clip of another size, each scaled to the clip's size.
bool ScaledToClipSize(uint32_t width, uint32_t height, uint32_t clipWidth, uint32_t clipHeight,
                      const std::vector<std::vector<uint8_t>> &pictures, std::vector<std::vector<uint8_t>> &scaled)
{
    // I420 keeps a full luma plane, then two chroma planes at half size, rounded up so that an odd
    // side keeps its last column or row: 161 wide gives 81. A 640x360 picture takes 230400 + 2 *
    // 57600 = 345600 bytes.
    const uint32_t halfWidth = (width + 1) / 2;
    const uint32_t halfHeight = (height + 1) / 2;
    const uint32_t clipHalfWidth = (clipWidth + 1) / 2;
    const uint32_t clipHalfHeight = (clipHeight + 1) / 2;
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>(halfWidth) * halfHeight;
    const size_t clipLuma = static_cast<size_t>(clipWidth) * clipHeight;
    const size_t clipChroma = static_cast<size_t>(clipHalfWidth) * clipHalfHeight;
    scaled.clear();
    scaled.reserve(pictures.size());
    for (const std::vector<uint8_t> &picture : pictures) {
        std::vector<uint8_t> out(clipLuma + 2 * clipChroma);
        // The length is tested first, so the scaler never reads past a short picture. One failure
        // ends the whole function, with scaled holding only the pictures done so far; the caller
        // must not use it then.
        if (picture.size() < luma + 2 * chroma ||
            libyuv::I420Scale(picture.data(), static_cast<int>(width), picture.data() + luma,
                              static_cast<int>(halfWidth), picture.data() + luma + chroma,
                              static_cast<int>(halfWidth), static_cast<int>(width), static_cast<int>(height),
                              out.data(), static_cast<int>(clipWidth), out.data() + clipLuma,
                              static_cast<int>(clipHalfWidth), out.data() + clipLuma + clipChroma,
                              static_cast<int>(clipHalfWidth), static_cast<int>(clipWidth),
                              static_cast<int>(clipHeight), libyuv::kFilterBilinear) != 0) {
            return false;
        }
        scaled.push_back(std::move(out));
    }
    return true;
}

}  // namespace

// Reads lines of the form "NAME INDEX NANOSECONDS" into a vector addressed by index, so their
// order does not matter and a repeated index keeps its last time. Lines with another name are
// skipped, which lets one file hold several series. Fails when not one line fits.
bool ReadVideoTimes(const std::string &path, const std::string &what, std::vector<uint64_t> &ns, std::string &error)
{
    ns.clear();
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    bool any = false;
    // An index far beyond the pictures of any call is a damaged line.
    constexpr uint64_t kMaxIndex = 1U << 20;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        uint64_t index = 0;
        uint64_t time = 0;
        if (!(fields >> name >> index >> time) || name != what || index >= kMaxIndex) {
            continue;
        }
        // Indices that are passed over keep 0, which CompareCall takes as "no time": a first line
        // with index 5 makes six entries, five of them 0.
        if (ns.size() <= index) {
            ns.resize(index + 1, 0);
        }
        ns[index] = time;
        any = true;
    }
    if (!any) {
        error = path + ": no \"" + what + "\" times";
        return false;
    }
    return true;
}

// "render_7_0.y4m" gives "render_7", the name of that stream's lines in the receiver's times;
// other names, or no files, give plain "render". Only the first path is looked at, so the paths
// must belong to one stream.
std::string RenderTimesName(const std::vector<std::string> &renderedPaths)
{
    if (!renderedPaths.empty()) {
        const std::string name = std::filesystem::path(renderedPaths.front()).filename().string();
        unsigned stream = 0;
        unsigned index = 0;
        char tail[8] = {0};
        if (std::sscanf(name.c_str(), "render_%u_%u.%4s", &stream, &index, tail) == 3 && std::string(tail) == "y4m") {
            return "render_" + std::to_string(stream);
        }
    }
    return "render";
}

bool CompareCall(const std::string &referencePath, const std::vector<std::string> &renderedPaths,
                 const std::string &senderTimesPath, const std::string &receiverTimesPath, uint32_t tailMs,
                 CallFigures &f, std::string &error)
{
    // Cleared first, so a failed comparison leaves no figures of an earlier one behind.
    f = CallFigures();
    std::vector<uint64_t> capture;
    std::vector<uint64_t> render;
    if (!ReadVideoTimes(senderTimesPath, "capture", capture, error) ||
        !ReadVideoTimes(receiverTimesPath, RenderTimesName(renderedPaths), render, error)) {
        return false;
    }
    uint32_t refWidth = 0;
    uint32_t refHeight = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    std::vector<std::vector<uint8_t>> reference;
    if (!ReadY4m(referencePath, refWidth, refHeight, rateNumerator, rateDenominator, reference, error)) {
        return false;
    }
    const uint64_t clipLength = reference.size();
    // Counts up to the highest index logged, gaps included.
    f.captured = static_cast<uint32_t>(capture.size());

    // Every rendered picture in the order written: its clip picture (the
    // reference index) or -1, and its PSNR and SSIM when matched.
    struct Rendered {
        int64_t clipIndex = -1;
        bool otherSize = false;
        double psnr = 0;
        double ssim = 0;
    };
    std::vector<Rendered> pictures;
    // The order of the files matters: the pictures are numbered on from one file to the next, and
    // that number picks the render time further down.
    for (const std::string &path : renderedPaths) {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<std::vector<uint8_t>> read;
        if (!ReadY4m(path, width, height, rateNumerator, rateDenominator, read, error)) {
            return false;
        }
        // A picture of another size is scaled to the clip's size, so that
        // its number is read and its delay counts; its PSNR and SSIM would
        // measure the scaling too and are left out.
        const bool otherSize = width != refWidth || height != refHeight;
        if (otherSize) {
            std::vector<std::vector<uint8_t>> scaled;
            if (!ScaledToClipSize(width, height, refWidth, refHeight, read, scaled)) {
                error = path + ": a picture could not be scaled to the clip's size";
                return false;
            }
            read = std::move(scaled);
        }
        CompareResult result;
        if (!ComparePictures(reference, refWidth, refHeight, read, refWidth, refHeight, referencePath, path, result,
                             error)) {
            return false;
        }
        for (const FrameResult &frame : result.frames) {
            Rendered r;
            r.clipIndex = frame.referenceIndex;
            r.otherSize = otherSize;
            // Capped because identical pictures have no finite PSNR, and one of them would make
            // the mean infinite.
            r.psnr = std::min(frame.psnr.all, kPsnrCap);
            r.ssim = frame.ssimY;
            pictures.push_back(r);
        }
    }
    f.rendered = static_cast<uint32_t>(pictures.size());
    // An empty clip must stop here: the matching loop steps by clipLength and would never advance
    // with 0.
    if (pictures.empty() || capture.empty() || clipLength == 0) {
        error = "nothing was rendered or captured";
        return false;
    }
    // Picture i is paired with render time i, so surplus times do no harm but missing ones would
    // be read past the end.
    if (render.size() < pictures.size()) {
        error = receiverTimesPath + ": " + std::to_string(render.size()) + " render times for " +
                std::to_string(pictures.size()) + " pictures";
        return false;
    }

    // Matching to captures, in render order.
    std::vector<bool> shown(capture.size(), false);
    double psnrSum = 0;
    double ssimSum = 0;
    uint32_t measured = 0;  // matched at the clip's size: the PSNR and SSIM
    uint32_t matched = 0;
    f.minPsnr = std::numeric_limits<double>::infinity();
    int64_t firstShown = -1;
    std::vector<std::pair<uint64_t, uint64_t>> firstShowings;  // (capture, render time)
    f.pictures.resize(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Rendered &p = pictures[i];
        f.pictures[i].renderNs = render[i];
        f.pictures[i].clipSize = !p.otherSize;
        f.otherSize += p.otherSize ? 1 : 0;
        if (p.clipIndex < 0) {
            ++f.unmatched;
            continue;
        }
        // The latest capture of this clip picture at or before the render.
        int64_t match = -1;
        // Captures go on counting when the clip starts over, so picture 10 of a 300-picture clip
        // is capture 10, 310, 610 and so on. The last one not later than the render wins: shown
        // between captures 310 and 610, it is 310. This holds while the delay is shorter than one
        // pass of the clip.
        for (uint64_t k = static_cast<uint64_t>(p.clipIndex); k < capture.size(); k += clipLength) {
            if (capture[k] != 0 && capture[k] <= render[i]) {
                match = static_cast<int64_t>(k);
            }
        }
        if (match < 0) {
            ++f.unmatched;  // shown before it was captured: not this call's picture
            continue;
        }
        ++matched;
        if (!p.otherSize) {
            psnrSum += p.psnr;
            ssimSum += p.ssim;
            f.minPsnr = std::min(f.minPsnr, p.psnr);
            ++measured;
        }
        // Only the first showing gives a delay, since a picture shown again would add its time on
        // screen. Repeats have already counted towards the PSNR and SSIM above.
        if (shown[static_cast<size_t>(match)]) {
            ++f.repeated;
            continue;
        }
        shown[static_cast<size_t>(match)] = true;
        // The match is never later than the render, so the unsigned difference cannot wrap. Both
        // times must come from one clock; 150000000 ns give 150 ms.
        f.delaysMs.push_back(static_cast<double>(render[i] - capture[static_cast<size_t>(match)]) / 1e6);
        f.pictures[i].delayMs = f.delaysMs.back();
        f.delayAtMs.push_back(capture[0] != 0 ? static_cast<double>(render[i] - capture[0]) / 1e6 : 0);
        firstShowings.emplace_back(static_cast<uint64_t>(match), render[i]);
        if (firstShown < 0 || match < firstShown) {
            firstShown = match;
        }
    }
    if (matched == 0 || firstShown < 0) {
        error = "no rendered picture shows a captured one";
        return false;
    }
    // When every matched picture had another size, measured is 0 and the quality figures become 0,
    // also in place of the infinity minPsnr started from; the delays still count.
    f.meanPsnr = measured != 0 ? psnrSum / measured : 0;
    f.meanSsimY = measured != 0 ? ssimSum / measured : 0;
    f.minPsnr = measured != 0 ? f.minPsnr : 0;
    f.delayMedianMs = Percentile(f.delaysMs, 0.5);
    f.delayP95Ms = Percentile(f.delaysMs, 0.95);
    f.firstRenderMs = capture[0] != 0 ? static_cast<double>(render[0] - capture[0]) / 1e6 : 0;

    // The window: from the first capture shown to the last one at least
    // tailMs before the sender's last capture or the receiver's last
    // render, whichever came first.
    const uint64_t lastCapture = std::min(*std::max_element(capture.begin(), capture.end()),
                                          *std::max_element(render.begin(), render.end()));
    const uint64_t tailNs = static_cast<uint64_t>(tailMs) * 1000000ULL;
    // Captures before the first one shown are not held against the call. With a tail of 1000 ms
    // and lastCapture at 10.0 s, a capture at 9.0 s still counts and one at 9.1 s does not.
    for (size_t k = static_cast<size_t>(firstShown); k < capture.size(); ++k) {
        if (capture[k] == 0 || capture[k] + tailNs > lastCapture) {
            continue;
        }
        ++f.windowFrames;
        f.delivered += shown[k] ? 1 : 0;
        if (!shown[k]) {
            f.missing.push_back(static_cast<uint32_t>(k));
        }
    }
    f.deliveredPercent = f.windowFrames == 0 ? 0 : 100.0 * f.delivered / f.windowFrames;
    // A freeze is the time between two first showings in a row, so repeats of the old picture do
    // not end it: new pictures at 2.0 s and 2.4 s make 400 ms. Gaps that end with a capture from
    // the tail are left out, as in the window.
    for (size_t j = 1; j < firstShowings.size(); ++j) {
        if (capture[firstShowings[j].first] + tailNs <= lastCapture) {
            f.longestFreezeMs = std::max(
                f.longestFreezeMs, static_cast<double>(firstShowings[j].second - firstShowings[j - 1].second) / 1e6);
        }
    }
    return true;
}

std::string FormatCallFigures(const CallFigures &f)
{
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "video frames captured %u rendered %u window %u delivered %u (%.1f %%) repeated %u unmatched %u "
                  "other_size %u\n"
                  "video longest_freeze %.0f ms\n"
                  "video psnr mean %.3f min %.3f ssim_y mean %.5f\n"
                  "video delay median %.1f ms p95 %.1f ms first_render %.1f ms\n",
                  f.captured, f.rendered, f.windowFrames, f.delivered, f.deliveredPercent, f.repeated, f.unmatched,
                  f.otherSize, f.longestFreezeMs, f.meanPsnr, f.minPsnr, f.meanSsimY, f.delayMedianMs, f.delayP95Ms,
                  f.firstRenderMs);
    std::string out = text;
    if (!f.missing.empty()) {
        out += "video missing captures";
        // At most 20 indices are listed, followed by "..." when there are more. They go into the
        // string, not the fixed buffer, so the list cannot be cut short by its size.
        for (size_t i = 0; i < f.missing.size() && i < 20; ++i) {
            // Appended in two steps: " " + to_string(...) draws a false
            // -Wrestrict from GCC 12 at -O3.
            out += ' ';
            out += std::to_string(f.missing[i]);
        }
        out += f.missing.size() > 20 ? " ...\n" : "\n";
    }
    return out;
}

}  // namespace dodada_video_compare
