// video_compare on frame-numbered testsrc2 clips made at run time: exact
// counts for dropped, repeated, reordered and damaged pictures, PSNR equal
// to ffmpeg's psnr filter on an x264 copy, refusal of unusable files, and
// the program's output.
#include "video_compare.h"

#include <libyuv/scale.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "call_figures.h"
#include "child_process.h"
#include "scratch_dir.h"

namespace dodada_video_compare {
namespace {

// A picture has 25344 luma bytes and two chroma planes of 6336, 38016 bytes in all. The tests
// below spell out some results of these numbers as text, such as 176x144 and 24 frames, and have
// to change with them.
constexpr uint32_t kWidth = 176;
constexpr uint32_t kHeight = 144;
constexpr uint32_t kRate = 15;
constexpr uint32_t kFrames = 24;
constexpr int kFfmpegTimeoutMs = 120000;

using Pictures = std::vector<std::vector<uint8_t>>;

// Shares one reference clip between the tests, since making it is slow work outside the process.
// The members are static because they are filled once for the whole suite; tests read them and
// change copies only.
class VideoCompare : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<dodada_scratch::ScratchDir>("video_compare");
        reference_ = dir_->Path() + "/reference.y4m";
        std::string error;
        made_ = MakeNumberedClip(dir_->Path(), reference_, kWidth, kHeight, kRate, kFrames, error);
        makeError_ = error;
        uint32_t w = 0;
        uint32_t h = 0;
        uint32_t n = 0;
        uint32_t d = 0;
        if (made_) {
            // The clip is read back and its size, rate and length are checked, because the tests
            // use picture n of this list as the one that carries number n.
            made_ = ReadY4m(reference_, w, h, n, d, pictures_, makeError_) && w == kWidth && h == kHeight &&
                    n == kRate && d == 1 && pictures_.size() == kFrames;
        }
    }
    // Releases the scratch directory when the suite ends instead of leaving it to the destruction
    // of static objects.
    static void TearDownTestSuite() { dir_.reset(); }

    // A fatal failure in SetUp keeps the test body from running, so without a reference clip the
    // tests fail with the reason and do not index an empty list.
    void SetUp() override { ASSERT_TRUE(made_) << makeError_; }

    static std::string Path(const std::string &name) { return dir_->Path() + "/" + name; }

    // Always writes at the size of the reference; clips of another size call WriteY4m directly.
    // EXPECT is used because the ASSERT macros need a function that returns void.
    static std::string Write(const std::string &name, const Pictures &pictures)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(WriteY4m(path, kWidth, kHeight, kRate, 1, pictures));
        return path;
    }

    static std::unique_ptr<dodada_scratch::ScratchDir> dir_;
    static std::string reference_;
    static bool made_;
    static std::string makeError_;
    static Pictures pictures_;
};

std::unique_ptr<dodada_scratch::ScratchDir> VideoCompare::dir_;
std::string VideoCompare::reference_;
bool VideoCompare::made_ = false;
std::string VideoCompare::makeError_;
Pictures VideoCompare::pictures_;

TEST_F(VideoCompare, IdenticalClipMatchesEveryPictureWithInfinitePsnr)
{
    CompareResult r;
    std::string error;
    ASSERT_TRUE(CompareY4mFiles(reference_, reference_, r, error)) << error;
    EXPECT_EQ(r.referenceFrames, kFrames);
    EXPECT_EQ(r.receivedFrames, kFrames);
    EXPECT_EQ(r.matched, kFrames);
    EXPECT_EQ(r.referenceUnreadable, 0U);
    // The counts are unsigned, so a sum of zero shows that all four are zero.
    EXPECT_EQ(r.missing + r.repeated + r.outOfOrder + r.unmatched, 0U);
    // Equal pictures have a squared error of zero, which makes the PSNR infinite. The mean and the
    // minimum have to carry that infinity through, and the summary prints it as inf.
    EXPECT_TRUE(std::isinf(r.meanPsnr.y) && std::isinf(r.meanPsnr.all) && std::isinf(r.minPsnr.all));
    EXPECT_DOUBLE_EQ(r.meanSsimY, 1.0);
    ASSERT_EQ(r.frames.size(), kFrames);
    for (uint32_t k = 0; k < kFrames; ++k) {
        EXPECT_TRUE(r.frames[k].codeRead);
        EXPECT_EQ(r.frames[k].number, k);
        EXPECT_EQ(r.frames[k].referenceIndex, static_cast<int64_t>(k));
    }
    EXPECT_NE(FormatSummary(r).find("psnr mean inf min inf\n"), std::string::npos) << FormatSummary(r);
}

// The received clip is built from the reference's pictures in the given
// order; pictures at the damaged positions get a grey first code block.
struct Reordering {
    const char *name;
    std::vector<uint32_t> order;
    // Positions in the received clip, not picture numbers. The two differ once something has been
    // dropped or moved.
    std::vector<size_t> damaged;
    uint32_t matched;
    uint32_t missing;
    uint32_t repeated;
    uint32_t outOfOrder;
    uint32_t unmatched;
};

// Both ends of a range belong to it: {{0, 2}, {4, 5}} gives 0, 1, 2, 4, 5, and {2, 2} adds the
// single picture 2.
std::vector<uint32_t> Sequence(std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    std::vector<uint32_t> order;
    for (const auto &[first, last] : ranges) {
        for (uint32_t n = first; n <= last; ++n) {
            order.push_back(n);
        }
    }
    return order;
}

TEST_F(VideoCompare, CountsDroppedRepeatedReorderedAndDamagedPicturesExactly)
{
    // In the mixed case 23 pictures are received. Position 0 holds picture 0 and position 20 holds
    // picture 21; both are damaged, so with the dropped 11 and 12 four are missing. Picture 4
    // comes after 5, one out of order, and then once more, one repeated. That leaves 23 - 2 - 1 =
    // 20 matched. In late_run, pictures 5, 6 and 7 all come after 8, so three are out of order and
    // not just the one that jumped ahead.
    const std::vector<Reordering> cases = {
        {"dropped", Sequence({{0, 2}, {4, 9}, {12, 23}}), {}, 21, 3, 0, 0, 0},
        {"dropped_tail_and_head", Sequence({{2, 20}}), {}, 19, 5, 0, 0, 0},
        {"repeated", Sequence({{0, 2}, {2, 2}, {2, 23}, {23, 23}}), {}, 24, 0, 3, 0, 0},
        {"swapped_pair", Sequence({{0, 4}, {6, 6}, {5, 5}, {7, 23}}), {}, 24, 0, 0, 1, 0},
        {"late_run", Sequence({{0, 4}, {8, 8}, {5, 7}, {9, 23}}), {}, 24, 0, 0, 3, 0},
        // A repeat of an earlier picture is a repeat, not a reordering.
        {"old_picture_again", Sequence({{0, 9}, {3, 3}, {10, 23}}), {}, 24, 0, 1, 0, 0},
        {"damaged_code", Sequence({{0, 23}}), {7}, 23, 1, 0, 0, 1},
        {"mixed", Sequence({{0, 3}, {5, 5}, {4, 4}, {4, 4}, {6, 10}, {13, 23}}), {0, 20}, 20, 4, 1, 1, 2},
    };
    for (const Reordering &c : cases) {
        SCOPED_TRACE(c.name);
        Pictures received;
        for (uint32_t n : c.order) {
            received.push_back(pictures_[n]);
        }
        // Grey over the top left 16x16 luma pixels destroys the number while the rest of the
        // picture stays intact. It shows that a picture is identified by its code and not by its
        // likeness. The change is made in the received copy, so the shared pictures keep their
        // codes.
        for (size_t k : c.damaged) {
            for (uint32_t y = 0; y < 16; ++y) {
                for (uint32_t x = 0; x < 16; ++x) {
                    received[k][y * kWidth + x] = 128;
                }
            }
        }
        CompareResult r;
        std::string error;
        ASSERT_TRUE(CompareY4mFiles(reference_, Write(std::string(c.name) + ".y4m", received), r, error)) << error;
        EXPECT_EQ(r.receivedFrames, c.order.size());
        EXPECT_EQ(r.matched, c.matched);
        EXPECT_EQ(r.missing, c.missing);
        EXPECT_EQ(r.repeated, c.repeated);
        EXPECT_EQ(r.outOfOrder, c.outOfOrder);
        EXPECT_EQ(r.unmatched, c.unmatched);
        ASSERT_EQ(r.frames.size(), c.order.size());
        // Every readable picture is measured against the picture it shows.
        for (size_t k = 0; k < c.order.size(); ++k) {
            const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), k) != c.damaged.end();
            // An unmatched picture has the index -1. A repeated one still points to the picture it
            // shows, and its PSNR is infinite like that of the others.
            EXPECT_EQ(r.frames[k].referenceIndex, damaged ? -1 : static_cast<int64_t>(c.order[k])) << k;
            if (!damaged) {
                EXPECT_TRUE(std::isinf(r.frames[k].psnr.all)) << k;
            }
        }
    }
}

// A call whose receiver rendered the first half of the clip at its size and
// the second half smaller (as a sender does on a narrow link): the smaller
// pictures are matched by their numbers too, so they count as delivered
// with their delays, while the PSNR and SSIM stay those of the pictures at
// the clip's size.
TEST_F(VideoCompare, APictureRenderedSmallerCountsForDelayAndDeliveryNotForPsnr)
{
    // Three quarters of the clip's size in both directions, so the shape is kept and the number
    // blocks shrink from 16 to 12 pixels.
    constexpr uint32_t kSmallWidth = 132;
    constexpr uint32_t kSmallHeight = 108;
    const size_t luma = static_cast<size_t>(kWidth) * kHeight;
    const size_t chroma = luma / 4;
    const size_t smallLuma = static_cast<size_t>(kSmallWidth) * kSmallHeight;
    const size_t smallChroma = smallLuma / 4;
    const Pictures full(pictures_.begin(), pictures_.begin() + kFrames / 2);
    Pictures small;
    for (uint32_t n = kFrames / 2; n < kFrames; ++n) {
        const std::vector<uint8_t> &in = pictures_[n];
        std::vector<uint8_t> out(smallLuma + 2 * smallChroma);
        ASSERT_EQ(libyuv::I420Scale(in.data(), kWidth, in.data() + luma, kWidth / 2, in.data() + luma + chroma,
                                    kWidth / 2, kWidth, kHeight, out.data(), kSmallWidth, out.data() + smallLuma,
                                    kSmallWidth / 2, out.data() + smallLuma + smallChroma, kSmallWidth / 2,
                                    kSmallWidth, kSmallHeight, libyuv::kFilterBox),
                  0);
        small.push_back(std::move(out));
    }
    const std::string fullPath = Write("call_full.y4m", full);
    const std::string smallPath = Path("call_small.y4m");
    ASSERT_TRUE(WriteY4m(smallPath, kSmallWidth, kSmallHeight, kRate, 1, small));
    // Picture n captured at n x 66 ms and rendered 100 ms later (50 ms more
    // for the smaller ones).
    std::ofstream sender(Path("call_sender.times"));
    std::ofstream receiver(Path("call_receiver.times"));
    // The times in these files are in nanoseconds, and this is one millisecond. Picture 12 is
    // captured at 1792 ms and rendered at 1942 ms, a delay of 150.
    constexpr uint64_t kMs = 1000000;
    for (uint64_t n = 0; n < kFrames; ++n) {
        sender << "capture " << n << " " << (1000 + n * 66) * kMs << "\n";
        // The render index runs on over both received clips: 0 to 11 are the full-size pictures
        // and 12 to 23 the smaller ones, in the order in which the paths are given to CompareCall.
        receiver << "render " << n << " " << (1000 + n * 66 + (n < kFrames / 2 ? 100 : 150)) * kMs << "\n";
    }
    // Closing writes out what the streams still buffer; CompareCall opens the files by name and
    // would otherwise find them incomplete.
    sender.close();
    receiver.close();
    CallFigures f;
    std::string error;
    ASSERT_TRUE(CompareCall(reference_, {fullPath, smallPath}, Path("call_sender.times"),
                            Path("call_receiver.times"), 0, f, error))
        << error;
    EXPECT_EQ(f.rendered, kFrames);
    // The twelve smaller pictures are counted apart, yet they are matched and included in the
    // delivered ones.
    EXPECT_EQ(f.otherSize, kFrames / 2);
    EXPECT_EQ(f.unmatched, 0U);
    EXPECT_EQ(f.delivered, kFrames);
    ASSERT_EQ(f.delaysMs.size(), kFrames);
    EXPECT_NEAR(f.delaysMs.front(), 100.0, 0.01);
    EXPECT_NEAR(f.delaysMs.back(), 150.0, 0.01);
    // Half of the 24 delays are 150 ms, so the 95th percentile lies among them.
    EXPECT_NEAR(f.delayP95Ms, 150.0, 0.01);
    // Identical pictures at the clip's size: the capped PSNR, SSIM 1.
    EXPECT_DOUBLE_EQ(f.meanPsnr, kPsnrCap);
    EXPECT_DOUBLE_EQ(f.meanSsimY, 1.0);
    EXPECT_FALSE(std::ifstream(smallPath + ".clip-size.y4m").good()) << "no scaled copy is left beside it";

    // Only smaller pictures: delays and delivery, no PSNR.
    std::ofstream smallReceiver(Path("call_small_receiver.times"));
    for (uint64_t i = 0; i < kFrames / 2; ++i) {
        // The render index starts at 0 again while the pictures shown are 12 to 23. A delay of 150
        // ms comes out only if the capture time is looked up by the number read from the picture:
        // taken by index, the first one would be 1942 - 1000 = 942 ms.
        smallReceiver << "render " << i << " " << (1000 + (i + kFrames / 2) * 66 + 150) * kMs << "\n";
    }
    smallReceiver.close();
    ASSERT_TRUE(CompareCall(reference_, {smallPath}, Path("call_sender.times"), Path("call_small_receiver.times"), 0,
                            f, error))
        << error;
    // The same result object is used again, so the figures of the first call have to be replaced
    // and not added to.
    EXPECT_EQ(f.delivered, kFrames / 2);
    EXPECT_NEAR(f.delayMedianMs, 150.0, 0.01);
    // With no picture at the clip's size there is nothing to average, and the mean is reported as
    // 0 instead of a division by zero.
    EXPECT_EQ(f.meanPsnr, 0.0);
}

// The per-picture figures of ffmpeg's psnr filter's stats file, by picture.
std::map<std::string, double> StatsLine(const std::string &line)
{
    std::map<std::string, double> values;
    std::istringstream in(line);
    std::string field;
    // Fields are separated by blanks and split at their first colon, so "n:1 psnr_y:34.75" gives n
    // = 1 and psnr_y = 34.75. Fields without a colon are passed over, and strtod also reads the
    // inf that stands for equal pictures.
    while (in >> field) {
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
            values[field.substr(0, colon)] = std::strtod(field.c_str() + colon + 1, nullptr);
        }
    }
    return values;
}

TEST_F(VideoCompare, X264CopyMatchesInOrderWithFfmpegsPsnr)
{
    const std::string stream = Path("crf32.h264");
    const std::string decoded = Path("crf32.y4m");
    const std::string stats = Path("psnr.log");
    // One thread keeps the encoder's result from depending on the number of processors. The
    // decoded copy then goes through the same Y4M reader as the reference.
    ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                          reference_, "-c:v", "libx264", "-preset", "veryfast", "-crf", "32",
                                          "-threads", "1", "-f", "h264", stream},
                                         kFfmpegTimeoutMs),
              0);
    ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                          stream, "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", decoded},
                                         kFfmpegTimeoutMs),
              0);
    // The psnr filter's first input is the distorted one.
    ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", decoded,
                                          "-i", reference_, "-lavfi", "psnr=stats_file=" + stats, "-f", "null", "-"},
                                         kFfmpegTimeoutMs),
              0);

    CompareResult r;
    std::string error;
    ASSERT_TRUE(CompareY4mFiles(reference_, decoded, r, error)) << error;
    EXPECT_EQ(r.matched, kFrames);
    // Lossy coding at this strength must leave the numbers in the pictures readable; otherwise the
    // pictures could not be paired with the lines of the stats file by position.
    EXPECT_EQ(r.missing + r.repeated + r.outOfOrder + r.unmatched, 0U);

    std::ifstream in(stats);
    std::string line;
    size_t k = 0;
    // The second condition keeps k inside the results if the file has more lines than there are
    // pictures. A missing or short file ends the loop early and is caught by the count after it.
    while (std::getline(in, line) && k < r.frames.size()) {
        const std::map<std::string, double> ffmpeg = StatsLine(line);
        // Checked first because at() throws on a missing key, which would end the test without
        // showing the line.
        ASSERT_EQ(ffmpeg.count("psnr_y"), 1U) << line;
        const FrameResult &f = r.frames[k];
        EXPECT_EQ(f.referenceIndex, static_cast<int64_t>(k));
        EXPECT_NEAR(f.psnr.y, ffmpeg.at("psnr_y"), 0.01) << k;
        EXPECT_NEAR(f.psnr.u, ffmpeg.at("psnr_u"), 0.01) << k;
        EXPECT_NEAR(f.psnr.v, ffmpeg.at("psnr_v"), 0.01) << k;
        EXPECT_NEAR(f.psnr.all, ffmpeg.at("psnr_avg"), 0.01) << k;
        ++k;
    }
    EXPECT_EQ(k, kFrames);
    // Measured with x264 veryfast at CRF 32 on this clip: mean Y PSNR 34.75
    // dB (minimum 33.91) and SSIM 0.959; the ranges leave about 4 dB and 0.04
    // for other x264 builds.
    EXPECT_GT(r.meanPsnr.y, 31.0);
    // The upper bounds matter too: comparing the reference with itself by mistake would give an
    // infinite PSNR and an SSIM of 1, and lower bounds alone would accept that.
    EXPECT_LT(r.meanPsnr.y, 39.0);
    EXPECT_LE(r.minPsnr.y, r.meanPsnr.y);
    EXPECT_GT(r.meanSsimY, 0.92);
    EXPECT_LT(r.meanSsimY, 0.995);
    std::printf("x264 crf 32: psnr_y mean %.3f min %.3f, ssim_y %.5f\n", r.meanPsnr.y, r.minPsnr.y, r.meanSsimY);
}

TEST_F(VideoCompare, RefusesUnusableFilesWithTheReason)
{
    auto writeText = [](const std::string &name, const std::string &text) {
        const std::string path = Path(name);
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    // One whole picture followed by the start of a second with 100 of its 38016 bytes. The first
    // one is read, hence "after picture 1" in the expected reason.
    std::string truncated = Y4mHeader(kWidth, kHeight, kRate, 1) + "FRAME\n" +
                            std::string(grey.begin(), grey.end()) + "FRAME\n" + std::string(100, '\x10');
    const std::vector<uint8_t> small(static_cast<size_t>(96) * 32 * 3 / 2, 16);
    const std::string smallPath = Path("small.y4m");
    // Used as both reference and received clip, so that the sizes agree and the refusal can only
    // come from the pictures being too small.
    ASSERT_TRUE(WriteY4m(smallPath, 96, 32, kRate, 1, {small}));
    const std::string widePath = Path("wide.y4m");
    ASSERT_TRUE(WriteY4m(widePath, kWidth + 16, kHeight, kRate, 1,
                         {std::vector<uint8_t>(static_cast<size_t>(kWidth + 16) * kHeight * 3 / 2, 128)}));

    struct Bad {
        const char *name;
        std::string reference;
        std::string received;
        std::string reason;
    };
    // Each reason begins with the file at fault, which in colour_444 is the reference. That clip
    // has 176 * 144 * 3 = 76032 bytes of picture data, the full amount for 4:4:4, so it is refused
    // for its colour format and not for its length.
    const std::vector<Bad> cases = {
        {"absent", reference_, Path("absent.y4m"), "absent.y4m: not a readable Y4M clip"},
        {"not_y4m", reference_, writeText("text.y4m", "hello\n"), "text.y4m: not a readable Y4M clip"},
        {"colour_444", writeText("c444.y4m", "YUV4MPEG2 W176 H144 F15:1 C444\nFRAME\n" + std::string(76032, 'x')),
         reference_, "c444.y4m: not a readable Y4M clip"},
        {"header_only", reference_, writeText("empty.y4m", Y4mHeader(kWidth, kHeight, kRate, 1)),
         "empty.y4m: not a readable Y4M clip"},
        {"truncated", reference_, writeText("truncated.y4m", truncated),
         "truncated.y4m: damaged or truncated picture after picture 1"},
        {"other_size", reference_, widePath, "wide.y4m: pictures of 192x144, the reference's are 176x144"},
        {"too_small", smallPath, smallPath, "small.y4m: pictures of 96x32 are too small"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.name);
        CompareResult r;
        std::string error;
        EXPECT_FALSE(CompareY4mFiles(c.reference, c.received, r, error));
        // The reason is searched for within the message, because the message may carry the scratch
        // directory in front of the file name.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    // Pictures without any code are compared, all unmatched.
    CompareResult r;
    std::string error;
    // A readable clip in which no number is found is a valid result and not an error: both
    // pictures are unmatched, and all 24 of the reference are missing.
    ASSERT_TRUE(CompareY4mFiles(reference_, Write("grey.y4m", {grey, grey}), r, error)) << error;
    EXPECT_EQ(r.unmatched, 2U);
    EXPECT_EQ(r.missing, kFrames);
    EXPECT_EQ(r.matched, 0U);
}

// Gives an empty string for a file that cannot be opened, so the searches in the test below then
// fail with an empty text.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(VideoCompare, ProgramPrintsTheSummaryAndTheCsv)
{
    // Pictures 0 to 9 and then 9 again: 11 received, 10 matched, 1 repeated and 24 - 10 = 14
    // missing.
    Pictures received(pictures_.begin(), pictures_.begin() + 10);
    received.push_back(pictures_[9]);
    const std::string receivedPath = Write("program.y4m", received);
    const std::string out = Path("program.out");
    const std::string csv = Path("program.csv");
    ASSERT_EQ(dodada_fixture::RunBounded({VIDEO_COMPARE_PROGRAM, reference_, receivedPath, "--csv", csv},
                                         kFfmpegTimeoutMs, out),
              0);
    const std::string summary = ReadAll(out);
    EXPECT_NE(summary.find("frames reference 24 received 11\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("matched 10 missing 14 repeated 1 out_of_order 0 unmatched 0"), std::string::npos)
        << summary;
    const std::string lines = ReadAll(csv);
    // A heading and one line for each of the 11 received pictures.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 12);
    // The newline in front ties the text to the start of a row. It is the row at position 10,
    // which shows picture 9 again: the 1 marks the repeat, the 0 after it says that it is not out
    // of order, and the PSNR and SSIM are those of an equal picture.
    EXPECT_NE(lines.find("\n10,9,9,1,0,inf,inf,inf,inf,1.00000\n"), std::string::npos) << lines;

    // The exit code tells the two failures apart: 1 for a clip that cannot be compared, 2 for a
    // command line without the received clip.
    EXPECT_EQ(dodada_fixture::RunBounded({VIDEO_COMPARE_PROGRAM, reference_, Path("absent.y4m")}, kFfmpegTimeoutMs),
              1);
    EXPECT_EQ(dodada_fixture::RunBounded({VIDEO_COMPARE_PROGRAM, reference_}, kFfmpegTimeoutMs), 2);
}

}  // namespace
}  // namespace dodada_video_compare
