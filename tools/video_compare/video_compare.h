// Compares a received Y4M clip (I420) with the reference clip it was made
// from. Every received picture is matched to a reference picture by the
// frame number drawn into both (video_engine/common/frame_number_code.h), so
// dropped, repeated and reordered pictures are found whatever the codec did
// to the rest of the picture. Per matched picture: PSNR of Y, U, V and of all
// samples together, and SSIM of Y.
//
// Counting (each received picture falls in exactly one of the first three):
// - matched: received pictures that show a reference picture for the first
//   time;
// - repeated: received pictures that show a reference picture again;
// - unmatched: received pictures whose code is unreadable or names no
//   reference picture;
// - missing: reference pictures never received;
// - outOfOrder: first showings whose number is below one shown before.
// PSNR is +infinity for identical planes. The means are arithmetic means over
// the matched and repeated pictures with each picture's value capped at
// kPsnrCap, and +infinity when every one of them is identical. Reference
// clips are numbered from 0 and hold at most 65536 pictures (the code's
// range); a reference number read twice keeps its first picture.
#ifndef DODADA_TOOLS_VIDEO_COMPARE_H
#define DODADA_TOOLS_VIDEO_COMPARE_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_video_compare {

constexpr double kPsnrCap = 100.0;

struct FramePsnr {
    double y = 0;
    double u = 0;
    double v = 0;
    double all = 0;  // from the mean squared error over every sample of the picture
};

struct FrameResult {
    uint32_t receivedIndex = 0;
    bool codeRead = false;
    uint32_t number = 0;       // the code read (when codeRead)
    int64_t referenceIndex = -1;  // -1: unmatched
    bool repeat = false;
    bool outOfOrder = false;
    FramePsnr psnr;
    double ssimY = 0;
};

struct CompareResult {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t referenceFrames = 0;
    uint32_t referenceUnreadable = 0;  // reference pictures without a readable code
    uint32_t receivedFrames = 0;
    uint32_t matched = 0;
    uint32_t repeated = 0;
    uint32_t unmatched = 0;
    uint32_t missing = 0;
    uint32_t outOfOrder = 0;
    FramePsnr meanPsnr;
    FramePsnr minPsnr;
    double meanSsimY = 0;
    std::vector<FrameResult> frames;  // one per received picture, in file order
};

// False with a message naming the file and the fault when either file cannot
// be read as an I420 Y4M clip, holds a damaged or truncated picture, or the
// two picture sizes differ.
bool CompareY4mFiles(const std::string &referencePath, const std::string &receivedPath, CompareResult &result,
                     std::string &error);
// The same over pictures already read (I420, each picture whole); the
// paths only name them in the messages.
bool ComparePictures(const std::vector<std::vector<uint8_t>> &reference, uint32_t width, uint32_t height,
                     const std::vector<std::vector<uint8_t>> &received, uint32_t receivedWidth,
                     uint32_t receivedHeight, const std::string &referencePath, const std::string &receivedPath,
                     CompareResult &result, std::string &error);

// The summary lines the program prints (described in main.cpp).
std::string FormatSummary(const CompareResult &result);
// One CSV line per received picture behind a header line.
std::string FormatCsv(const CompareResult &result);

// PSNR of one plane pair; +infinity for identical planes.
double PlanePsnr(const uint8_t *a, const uint8_t *b, size_t samples);
// SSIM of two luma planes (8x8 windows every 4 pixels, the usual constants).
double PlaneSsim(const uint8_t *a, const uint8_t *b, uint32_t width, uint32_t height);

// Y4M writing for fixtures and transformed copies: a header for I420
// pictures ("C420jpeg") and "FRAME" before each picture.
std::string Y4mHeader(uint32_t width, uint32_t height, uint32_t rateNumerator, uint32_t rateDenominator);
bool WriteY4m(const std::string &path, uint32_t width, uint32_t height, uint32_t rateNumerator,
              uint32_t rateDenominator, const std::vector<std::vector<uint8_t>> &pictures);
// Every picture of a Y4M clip; false with a message as CompareY4mFiles.
bool ReadY4m(const std::string &path, uint32_t &width, uint32_t &height, uint32_t &rateNumerator,
             uint32_t &rateDenominator, std::vector<std::vector<uint8_t>> &pictures, std::string &error);

// The frame-numbered fixture: ffmpeg's lavfi testsrc2 at the given size, rate
// and length, picture n carrying the number n, written to path as Y4M. False
// with a message when ffmpeg fails or the picture cannot hold the code.
bool MakeNumberedClip(const std::string &scratchDir, const std::string &path, uint32_t width, uint32_t height,
                      uint32_t rate, uint32_t frames, std::string &error);

}  // namespace dodada_video_compare

#endif
