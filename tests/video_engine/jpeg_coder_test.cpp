// The JPEG glue against libjpeg-turbo's own TurboJPEG interface and djpeg as
// independent readers, with fixtures compressed at test time.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {
namespace {

using Bytes = std::vector<uint8_t>;

// A smooth colour picture, so that chroma differs between neighbours.
Bytes RgbPattern(int width, int height)
{
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Red rises along the row and green down the column, while blue climbs in steps of 7
            // and 13 and wraps at 256: in row 0, x = 36 gives 252 and x = 37 gives 3.
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }
    return rgb;
}

// Makes a fixture with TurboJPEG at quality 90. The subsampling, flags and pixel format select the
// kind of JPEG, including kinds the decoder has to refuse.
Bytes Compress(int width, int height, int subsampling, int flags, int pixelFormat = TJPF_RGB)
{
    const int channels = tjPixelSize[pixelFormat];
    Bytes pixels = RgbPattern(width, height);
    // A four-channel format such as CMYK cannot take the RGB pattern, whose rows would be too
    // short, so it gets counting bytes of the right size.
    if (channels == 4) {
        Bytes four(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < four.size(); ++i) {
            four[i] = static_cast<uint8_t>(i * 3);
        }
        pixels.swap(four);
    }
    tjhandle handle = tjInitCompress();
    // A null pointer with size 0 makes TurboJPEG allocate the output itself, which is why it is
    // given back with tjFree after the copy.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, subsampling,
                                   90, flags);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one.
    EXPECT_EQ(result, 0) << tjGetErrorStr2(handle);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// What libjpeg's compressor is asked for beyond TurboJPEG's choices.
struct LibjpegCoding {
    bool componentScans = false;  // one scan per component instead of one for all
    bool optimiseTables = false;  // Huffman tables made for the picture
    bool flat = false;            // a mid-grey picture instead of the pattern
};

// A 4:2:0 or 4:2:2 picture through libjpeg's own compressor.
Bytes CompressWithLibjpeg(int width, int height, int subsampling, LibjpegCoding coding)
{
    // Grey 128 becomes zero after JPEG's level shift, so the flat picture has no coefficients to
    // code and each block shrinks to its shortest form.
    Bytes rgb = coding.flat ? Bytes(static_cast<size_t>(width) * height * 3, 128) : RgbPattern(width, height);
    jpeg_compress_struct compress{};
    jpeg_error_mgr error{};
    // The standard error manager exits the process on a fatal error, so the calls below have no
    // results to check.
    compress.err = jpeg_std_error(&error);
    jpeg_create_compress(&compress);
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &jpeg, &size);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the coding parameters, so quality,
    // sampling and scans have to follow it.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 90, TRUE);
    compress.comp_info[0].h_samp_factor = 2;
    // The defaults leave both chroma components at 1 x 1, so luma at 2 x 2 gives 4:2:0 and at 2 x
    // 1 gives 4:2:2.
    compress.comp_info[0].v_samp_factor = (subsampling == TJSAMP_420) ? 2 : 1;
    compress.optimize_coding = coding.optimiseTables ? TRUE : FALSE;
    // Each scan codes one component with all 64 coefficients (0 to 63) at full precision, so the
    // file stays sequential and does not become progressive. The table is static because the
    // compressor keeps only a pointer to it.
    static const jpeg_scan_info kScans[3] = {
        {1, {0, 0, 0, 0}, 0, 63, 0, 0}, {1, {1, 0, 0, 0}, 0, 63, 0, 0}, {1, {2, 0, 0, 0}, 0, 63, 0, 0}};
    if (coding.componentScans) {
        compress.scan_info = kScans;
        compress.num_scans = 3;
    }
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row.
        JSAMPROW row = &rgb[static_cast<size_t>(compress.next_scanline) * width * 3];
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    // Valid only after jpeg_finish_compress, which flushes the data and stores the final pointer
    // and size. The memory destination allocates with malloc, hence free below.
    Bytes out(jpeg, jpeg + size);
    free(jpeg);
    return out;
}

// libjpeg-turbo's own planar decode: planes at their native sampling.
struct Planes {
    // Indexed by component: 0 is luma, 1 is U and 2 is V. Sizes are those of TurboJPEG's planes,
    // which are padded to whole chroma samples: a 4:2:0 picture 99 wide has a luma plane 100 wide
    // and chroma planes 50 wide.
    int width[3];
    int height[3];
    Bytes plane[3];
};

// Supplies the expected samples for most tests here. It decodes without colour conversion or
// chroma upsampling, so the planes can be compared sample by sample with what the coder under test
// reads or writes.
Planes ReferencePlanes(const Bytes &jpeg)
{
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace), 0);
    Planes planes;
    unsigned char *targets[3];
    for (int c = 0; c < 3; ++c) {
        planes.width[c] = tjPlaneWidth(c, width, subsampling);
        planes.height[c] = tjPlaneHeight(c, height, subsampling);
        planes.plane[c].resize(static_cast<size_t>(planes.width[c]) * planes.height[c]);
        targets[c] = planes.plane[c].data();
    }
    // Null strides mean that rows are packed at the plane's own width, which matches the sizes
    // allocated above.
    EXPECT_EQ(tjDecompressToYUVPlanes(handle, jpeg.data(), jpeg.size(), targets, width, nullptr, height, 0), 0)
        << tjGetErrorStr2(handle);
    tjDestroy(handle);
    return planes;
}

// Decodes through the glue; the output buffer is released by the caller.
int32_t Decode(const Bytes &jpeg, RawImage &output)
{
    EncodedImage input;
    // The field takes a pointer to non-const bytes, while the fixtures are const and shared
    // between checks.
    input._buffer = const_cast<uint8_t *>(jpeg.data());
    input._size = static_cast<uint32_t>(jpeg.size());
    input._length = input._size;
    // An arbitrary mark that the decoder has to carry over to the output picture.
    input._timeStamp = 9000;
    JpegDecoder decoder;
    return decoder.Decode(input, output);
}

// Owns a decoded picture for one scope. ASSERT leaves a test early, so the release sits in the
// destructor, and it frees whichever buffer the decoder left in the image, not the one that went
// in. A buffer placed here by hand therefore has to come from AlignedMalloc.
struct AlignedImage {
    RawImage image;
    ~AlignedImage() { AlignedFree(image._buffer); }
};

// ---------------------------------------------------------------- encoder

// Encodes an I420 picture (copied into a buffer of its own size) and returns
// the JPEG bytes, or empty when the encoder failed.
Bytes EncodeI420(const Bytes &i420, uint32_t width, uint32_t height)
{
    // The encoder writes the JPEG over the picture it reads, so it works on a copy and the
    // caller's picture survives.
    Bytes buffer = i420;
    RawImage image;
    image._buffer = buffer.data();
    image._width = width;
    image._height = height;
    image._length = static_cast<uint32_t>(buffer.size());
    // _size has two meanings: going in it is the room in the buffer, and after a successful Encode
    // it is the length of the JPEG.
    image._size = static_cast<uint32_t>(buffer.size());
    JpegEncoder encoder;
    if (encoder.Encode(image) != 0) {
        return {};
    }
    return Bytes(buffer.begin(), buffer.begin() + image._size);
}

// A flat picture loses almost nothing to quantisation, so the decoded planes must match it within
// 1. That makes swapped planes, wrong sampling or a wrong size easy to tell from coding loss.
TEST(JpegEncoderTest, GreyPictureRoundTripsThroughIndependentReaders)
{
    const uint32_t width = 640;
    const uint32_t height = 480;
    Bytes i420(width * height * 3 / 2, 128);
    memset(i420.data(), 90, width * height);
    const Bytes jpeg = EncodeI420(i420, width, height);
    ASSERT_GT(jpeg.size(), 4u);
    ASSERT_LT(jpeg.size(), i420.size());
    // FF D8 is the start-of-image marker that opens every JPEG.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    const Planes planes = ReferencePlanes(jpeg);
    ASSERT_EQ(planes.width[0], 640);
    ASSERT_EQ(planes.height[0], 480);
    // Chroma of half the width and half the height shows that the file is coded as 4:2:0.
    ASSERT_EQ(planes.width[1], 320);
    ASSERT_EQ(planes.height[1], 240);
    for (uint8_t sample : planes.plane[0]) {
        ASSERT_NEAR(sample, 90, 1);
    }
    for (int c = 1; c < 3; ++c) {
        for (uint8_t sample : planes.plane[c]) {
            ASSERT_NEAR(sample, 128, 1);
        }
    }

    // djpeg reads it as a 640x480 colour picture.
    char path[] = "/tmp/jpeg_coder_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
    close(fd);
    // Standard error joins the output, so a complaint from djpeg appears in the failed comparison
    // below instead of getting lost.
    const std::string command = std::string("djpeg -pnm ") + path + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char head[32] = {};
    // Exactly the length of the expected PNM header: 3 bytes for the type, 8 for the size line and
    // 4 for the maximum value.
    const size_t got = fread(head, 1, 15, pipe);
    // pclose waits for djpeg to end, so the file is removed only when nothing reads it any more.
    pclose(pipe);
    unlink(path);
    EXPECT_EQ(std::string(head, got), "P6\n640 480\n255\n");
}

// A picture whose width or height is not a multiple of 16 encodes exactly as
// the same picture with its last column and row repeated out to 16.
TEST(JpegEncoderTest, PartialBandsRepeatTheLastRowsAndColumns)
{
    const struct {
        uint32_t width;
        // The cases cover a partial height alone (40 pads to 48), a partial width alone (100 pads
        // to 112) and both at once. A height of 18 leaves only 2 rows in its last band.
        uint32_t height;
    } cases[] = {{64, 40}, {100, 48}, {100, 50}, {72, 18}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const uint32_t w16 = (c.width + 15) / 16 * 16;
        const uint32_t h16 = (c.height + 15) / 16 * 16;
        // Neighbours differ by 3 across and by 5 down, so repeating the wrong column or row
        // changes the samples.
        auto sample = [](uint32_t plane, uint32_t x, uint32_t y) {
            return static_cast<uint8_t>(plane * 60 + x * 3 + y * 5);
        };
        // Builds the I420 picture w x h, taking sample(min(x, lastX), ...).
        auto build = [&](uint32_t w, uint32_t h) {
            Bytes out;
            const uint32_t sizes[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
            // Last real column and row of each plane. For 100 x 50 the chroma limits are 49 and
            // 24, so in the 112 x 64 picture chroma columns 50 to 55 repeat column 49. At the
            // picture's own size the limits are never exceeded and nothing is repeated.
            const uint32_t last[3][2] = {{c.width - 1, c.height - 1},
                                         {c.width / 2 - 1, (c.height - 1) / 2},
                                         {c.width / 2 - 1, (c.height - 1) / 2}};
            for (uint32_t p = 0; p < 3; ++p) {
                for (uint32_t y = 0; y < sizes[p][1]; ++y) {
                    for (uint32_t x = 0; x < sizes[p][0]; ++x) {
                        out.push_back(sample(p, std::min(x, last[p][0]), std::min(y, last[p][1])));
                    }
                }
            }
            return out;
        };
        const Bytes small = EncodeI420(build(c.width, c.height), c.width, c.height);
        const Bytes padded = EncodeI420(build(w16, h16), w16, h16);
        ASSERT_FALSE(small.empty());
        ASSERT_FALSE(padded.empty());
        const Planes a = ReferencePlanes(small);
        const Planes b = ReferencePlanes(padded);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < a.height[p]; ++y) {
                for (int x = 0; x < a.width[p]; ++x) {
                    // Exact equality is fair, since a block across the edge is quantised as a
                    // whole and any other filling would change its visible samples too. Each side
                    // is indexed with its own stride, because the padded planes are wider.
                    ASSERT_EQ(a.plane[p][static_cast<size_t>(y) * a.width[p] + x],
                              b.plane[p][static_cast<size_t>(y) * b.width[p] + x])
                        << "plane " << p << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(JpegEncoderTest, RefusesBadInputAndKeepsTheFileName)
{
    Bytes buffer(64 * 64 * 3 / 2, 100);
    const struct {
        bool nullBuffer;
        uint32_t width;
        uint32_t height;
        uint32_t size;
    } cases[] = {
        {true, 64, 64, 6144}, {false, 0, 64, 6144}, {false, 64, 0, 6144},
        {false, 64, 64, 0},   {false, 64, 64, 6143},  // smaller than the picture
    };
    for (const auto &c : cases) {
        RawImage image;
        image._buffer = c.nullBuffer ? nullptr : buffer.data();
        image._width = c.width;
        image._height = c.height;
        image._size = c.size;
        JpegEncoder encoder;
        EXPECT_EQ(encoder.Encode(image), -1);
        // A refusal leaves _size alone, so the caller still knows how much room the buffer has.
        EXPECT_EQ(image._size, c.size);
    }
    // A noise picture at libjpeg's default quality does not fit its own size.
    Bytes noise(16 * 16 * 3 / 2);
    // A linear congruential generator with a fixed seed gives the same noise on every run. Bits 16
    // to 23 are taken because the low bits of such a generator repeat after short periods.
    unsigned seed = 7;
    for (uint8_t &b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    EXPECT_TRUE(EncodeI420(noise, 16, 16).empty());

    JpegEncoder encoder;
    EXPECT_STREQ(encoder.FileName(), "Snapshot.jpg");
    EXPECT_EQ(encoder.SetFileName(nullptr), -4);
    const std::string longName(300, 'a');
    EXPECT_EQ(encoder.SetFileName(longName.c_str()), 0);
    // A name that is too long is accepted and cut to its first 256 characters, not refused.
    EXPECT_EQ(std::string(encoder.FileName()), std::string(256, 'a'));
}

// ---------------------------------------------------------------- decoder

TEST(JpegDecoderTest, DecodesSupportedSamplingsIntoI420)
{
    // The formulas below read chroma rows in pairs for 4:2:2, and columns too for 4:4:4. New 4:2:2
    // cases therefore need an even height and 4:4:4 cases an even width and height, or the
    // reference would be read past its end. An odd width is covered with 4:2:0.
    const struct {
        int width;
        int height;
        int subsampling;
        bool componentScans;  // libjpeg's compressor, one scan per component
    } cases[] = {
        {99, 50, TJSAMP_420, false}, {64, 64, TJSAMP_420, false}, {64, 64, TJSAMP_422, false},
        {50, 30, TJSAMP_422, false}, {64, 48, TJSAMP_444, false}, {22, 18, TJSAMP_444, false},
        {640, 480, TJSAMP_420, false}, {99, 50, TJSAMP_420, true}, {50, 30, TJSAMP_422, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " sampling " +
                     std::to_string(c.subsampling) + (c.componentScans ? " in component scans" : ""));
        const Bytes jpeg = c.componentScans
                               ? CompressWithLibjpeg(c.width, c.height, c.subsampling, {.componentScans = true})
                               : Compress(c.width, c.height, c.subsampling, 0);
        const Planes reference = ReferencePlanes(jpeg);
        AlignedImage out;
        ASSERT_EQ(Decode(jpeg, out.image), 0);
        // I420 chroma needs even sides, so odd ones are rounded up: 99 x 50 decodes as 100 x 50.
        const uint32_t w = (c.width + 1) & ~1u;
        const uint32_t h = (c.height + 1) & ~1u;
        ASSERT_EQ(out.image._width, w);
        ASSERT_EQ(out.image._height, h);
        ASSERT_EQ(out.image._length, w * h * 3 / 2);
        ASSERT_GE(out.image._size, out.image._length);
        EXPECT_EQ(out.image._timeStamp, 9000u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(out.image._buffer) % 16, 0u);
        const uint8_t *y = out.image._buffer;
        // Runs over the coded width and height only; the column or row added by rounding up is not
        // compared.
        for (int row = 0; row < c.height; ++row) {
            for (int x = 0; x < c.width; ++x) {
                ASSERT_EQ(y[static_cast<size_t>(row) * w + x], reference.plane[0][row * reference.width[0] + x]);
            }
        }
        for (int p = 1; p < 3; ++p) {
            // U starts right after the w * h luma bytes, and V a further quarter of that on.
            const uint8_t *chroma = out.image._buffer + w * h + (p - 1) * (w / 2) * (h / 2);
            const Bytes &ref = reference.plane[p];
            const int stride = reference.width[p];
            for (uint32_t row = 0; row < h / 2; ++row) {
                for (uint32_t x = 0; x < w / 2; ++x) {
                    int expected = 0;
                    if (c.subsampling == TJSAMP_420) {
                        expected = ref[row * stride + x];
                    } else if (c.subsampling == TJSAMP_422) {
                        // 4:2:2 chroma has full height, so two rows merge into one, with halves
                        // rounded up: 10 and 13 give (10 + 13 + 1) >> 1 = 12.
                        expected = (ref[2 * row * stride + x] + ref[(2 * row + 1) * stride + x] + 1) >> 1;
                    } else {
                        // 4:4:4 chroma shrinks both ways, rounded to nearest: 10, 11, 11, 11 give
                        // (43 + 2) >> 2 = 11, where plain truncation would give 10.
                        expected = (ref[2 * row * stride + 2 * x] + ref[2 * row * stride + 2 * x + 1] +
                                    ref[(2 * row + 1) * stride + 2 * x] + ref[(2 * row + 1) * stride + 2 * x + 1] + 2) >>
                                   2;
                    }
                    ASSERT_EQ(chroma[row * (w / 2) + x], expected) << "plane " << p << " at " << x << "," << row;
                }
            }
        }
    }
}

// Keeps two kinds of failure apart: kJpegUnsupported for a well-formed JPEG of a kind the decoder
// does not take, and -1 for data that is broken or missing.
TEST(JpegDecoderTest, ReportsUnsupportedAndBrokenPictures)
{
    const Bytes good = Compress(64, 48, TJSAMP_420, 0);
    // Its headers are whole and only coded data is missing. libjpeg by itself would warn and fill
    // in the rest; here the decode has to fail.
    const Bytes truncatedHalf(good.begin(), good.begin() + good.size() / 2);
    // Twenty bytes hold the start marker and the JFIF segment, so the data ends before any table
    // or frame header.
    const Bytes truncatedHeader(good.begin(), good.begin() + 20);
    const Bytes garbage(500, 0x5A);
    const struct {
        const char *name;
        Bytes jpeg;
        int32_t result;
    } cases[] = {
        {"progressive", Compress(64, 48, TJSAMP_420, TJFLAG_PROGRESSIVE), kJpegUnsupported},
        {"cmyk", Compress(32, 32, TJSAMP_444, 0, TJPF_CMYK), kJpegUnsupported},
        {"4:4:0", Compress(64, 48, TJSAMP_440, 0), kJpegUnsupported},
        {"4:1:1", Compress(64, 48, TJSAMP_411, 0), kJpegUnsupported},
        {"grey", Compress(64, 48, TJSAMP_GRAY, 0), kJpegUnsupported},
        {"truncated data", truncatedHalf, -1},
        {"truncated header", truncatedHeader, -1},
        {"not a jpeg", garbage, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AlignedImage out;
        EXPECT_EQ(Decode(c.jpeg, out.image), c.result);
    }
    RawImage out;
    // A default-constructed input, with no data given to it, has to be refused as well.
    EncodedImage empty;
    JpegDecoder decoder;
    EXPECT_EQ(decoder.Decode(empty, out), -1);
}

// Markers the decoder does not read are skipped through the memory source;
// one that claims more bytes than remain ends the decode with -1.
TEST(JpegDecoderTest, SkipsUnknownMarkers)
{
    const Bytes plain = Compress(48, 32, TJSAMP_420, 0);
    auto withSegment = [&](uint16_t length, size_t payload) {
        // The first two bytes are the start-of-image marker, and the extra segment goes directly
        // behind it.
        Bytes jpeg(plain.begin(), plain.begin() + 2);
        const uint8_t head[] = {0xFF, 0xE9, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        jpeg.insert(jpeg.end(), head, head + 4);
        jpeg.insert(jpeg.end(), payload, 0x33);
        // A segment's length field counts its own two bytes, so 300 bytes of payload need 302.
        // When the claim exceeds what is there, as 5000 does with 100, the rest of the picture is
        // left off and the skip runs out of data.
        if (payload + 2 >= length) {
            jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
        }
        return jpeg;
    };
    AlignedImage reference;
    ASSERT_EQ(Decode(plain, reference.image), 0);
    AlignedImage skipped;
    ASSERT_EQ(Decode(withSegment(302, 300), skipped.image), 0);
    ASSERT_EQ(skipped.image._length, reference.image._length);
    // Identical output shows that the skip ended exactly at the next marker.
    EXPECT_EQ(memcmp(skipped.image._buffer, reference.image._buffer, reference.image._length), 0);
    AlignedImage cut;
    EXPECT_EQ(Decode(withSegment(5000, 100), cut.image), -1);
}

// Offset of the frame header's height in a baseline JPEG (width follows).
size_t FrameHeaderSizeOffset(const Bytes &jpeg)
{
    // The bound keeps the four size bytes, i + 5 to i + 8, inside the data.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Behind the marker come two bytes of length and one of sample precision, then the
            // height and the width, two bytes each with the high byte first.
            return i + 5;
        }
    }
    // Zero cannot be mistaken for a match, because a real offset is at least 5.
    return 0;
}

// Counts calls to CountingAllocate; each check sets it back to zero before installing the hook.
int g_allocations = 0;
void *CountingAllocate(size_t size)
{
    ++g_allocations;
    return malloc(size);
}

// Header sizes of 65535 would overflow 32-bit arithmetic; they are refused
// before anything is allocated.
// Declares the picture's height and width in its frame header as the four
// bytes given and checks that decoding refuses it before allocating.
void ExpectRefusedBeforeAllocating(Bytes jpeg, const uint8_t (&heightWidth)[4])
{
    const size_t size = FrameHeaderSizeOffset(jpeg);
    // This ASSERT comes before the allocator is replaced, so leaving early cannot keep the
    // counting hook in place for later tests.
    ASSERT_NE(size, 0u);
    memcpy(&jpeg[size], heightWidth, sizeof(heightWidth));
    g_allocations = 0;
    // CountingAllocate takes its memory from malloc, so free has to be installed as its partner.
    SetAlignedAllocatorForTest(CountingAllocate, free);
    AlignedImage out;
    EXPECT_EQ(Decode(jpeg, out.image), -1);
    SetAlignedAllocatorForTest(nullptr, nullptr);
    EXPECT_EQ(g_allocations, 0);
    EXPECT_EQ(out.image._buffer, nullptr);
}

TEST(JpegDecoderTest, RefusesPicturesBeyondTheAllocatorBeforeAllocating)
{
    // Rounded up to even, the sides are 65536 and their product is exactly 2^32, which is 0 in 32
    // bits. A size check done in that width would pass.
    const uint8_t largest[] = {0xFF, 0xFF, 0xFF, 0xFF};  // height and width 65535
    ExpectRefusedBeforeAllocating(Compress(64, 48, TJSAMP_420, 0), largest);
}

// Huffman-coded blocks take two bits at least: a picture whose header
// declares more blocks than its bytes can code (libjpeg would fill the rest
// with zeros, through a whole-picture buffer when the picture has several
// scans) is refused before anything is allocated, while the flattest
// picture a compressor can make, two bits a block, still decodes.
TEST(JpegDecoderTest, RefusesMoreBlocksThanTheDataCanCode)
{
    const struct {
        const char *name;
        Bytes jpeg;
    } declaredLarge[] = {
        {"one scan", Compress(64, 48, TJSAMP_420, 0)},
        {"a scan per component", CompressWithLibjpeg(64, 48, TJSAMP_422, {.componentScans = true})},
    };
    // An I420 picture of this size takes 402653184 bytes, which still fits in 32 bits, so the
    // overflow check alone would let it through. In 4:2:0 it has 6291456 blocks and needs at least
    // 1572864 bytes of data at two bits each, far more than a 64 x 48 fixture has.
    const uint8_t large[] = {0x40, 0x00, 0x40, 0x00};  // 16384 x 16384
    for (const auto &c : declaredLarge) {
        SCOPED_TRACE(c.name);
        ExpectRefusedBeforeAllocating(c.jpeg, large);
    }

    for (bool componentScans : {false, true}) {
        SCOPED_TRACE(componentScans ? "a scan per component" : "one scan");
        const Bytes flat = CompressWithLibjpeg(
            1024, 1024, TJSAMP_420, {.componentScans = componentScans, .optimiseTables = true, .flat = true});
        // 128 x 128 luma blocks and two chroma planes of 64 x 64: more than
        // three blocks a byte, so the bound of four is what lets it through.
        const size_t blocks = 128 * 128 + 2 * 64 * 64;
        // Guards the fixture: 24576 blocks at two bits make 6144 bytes, and with headers the file
        // has to stay below 8192. A larger file would no longer test a limit near four blocks a
        // byte.
        ASSERT_GT(blocks, 3 * flat.size());
        const Planes reference = ReferencePlanes(flat);
        AlignedImage out;
        ASSERT_EQ(Decode(flat, out.image), 0);
        ASSERT_EQ(out.image._length, 1024u * 1024 * 3 / 2);
        EXPECT_EQ(memcmp(out.image._buffer, reference.plane[0].data(), 1024 * 1024), 0);
        EXPECT_EQ(memcmp(out.image._buffer + 1024 * 1024, reference.plane[1].data(), 512 * 512), 0);
        EXPECT_EQ(memcmp(out.image._buffer + 1024 * 1024 + 512 * 512, reference.plane[2].data(), 512 * 512), 0);
    }
}

// The caller may hand in a buffer, with _size as its capacity. The capacities lie around the 4608
// bytes needed: roomy, exact, one byte short and far too small.
TEST(JpegDecoderTest, ReusesALargeEnoughBufferAndReplacesAShortOne)
{
    const Bytes jpeg = Compress(64, 48, TJSAMP_420, 0);
    const uint32_t decoded = 64 * 48 * 3 / 2;
    for (uint32_t capacity : {decoded + 100, decoded, decoded - 1, 16u}) {
        SCOPED_TRACE(capacity);
        AlignedImage out;
        // Comes from AlignedMalloc because the decoder may release it, and AlignedImage releases
        // whatever is there at the end.
        uint8_t *given = static_cast<uint8_t *>(AlignedMalloc(capacity));
        out.image._buffer = given;
        out.image._size = capacity;
        ASSERT_EQ(Decode(jpeg, out.image), 0);
        ASSERT_NE(out.image._buffer, nullptr);
        EXPECT_EQ(out.image._length, decoded);
        if (capacity >= decoded) {
            EXPECT_EQ(out.image._buffer, given);
            // A reused buffer keeps its full capacity in _size, and only _length tells how much of
            // it is picture.
            EXPECT_EQ(out.image._size, capacity);
        } else {
            // The address is not compared here, since a new allocation may land where the old one
            // was. The new capacity is exactly the picture.
            EXPECT_EQ(out.image._size, decoded);
        }
        // The picture is whole either way.
        const Planes reference = ReferencePlanes(jpeg);
        EXPECT_EQ(memcmp(out.image._buffer, reference.plane[0].data(), 64 * 48), 0);
        // V starts at 64 * 48 + 32 * 24 = 3840, so comparing the last plane shows that the picture
        // reaches the end of its buffer.
        EXPECT_EQ(memcmp(out.image._buffer + 64 * 48 + 32 * 24, reference.plane[2].data(), 32 * 24), 0);
    }
}

TEST(JpegDecoderTest, DecodesIntoAFrame)
{
    const Bytes jpeg = Compress(99, 50, TJSAMP_420, 0);
    VideoFrame frame;
    // Starts with room for 10 bytes, so the decode has to grow the frame to 7500.
    ASSERT_EQ(frame.VerifyAndAllocate(10), 0);
    ASSERT_EQ(DecodeJpegIntoFrame(jpeg.data(), jpeg.size(), frame), 0);
    EXPECT_EQ(frame.Width(), 100u);
    EXPECT_EQ(frame.Height(), 50u);
    EXPECT_EQ(frame.Length(), 7500u);
    EXPECT_EQ(frame.Size(), 7500u);
    const Planes reference = ReferencePlanes(jpeg);
    // U starts after 100 * 50 = 5000 luma bytes; the rounded-up width counts here, not the coded
    // 99.
    EXPECT_EQ(memcmp(frame.Buffer() + 5000, reference.plane[1].data(), 50 * 25), 0);

    // An unsupported picture leaves an empty frame and says so.
    const Bytes progressive = Compress(64, 48, TJSAMP_420, TJFLAG_PROGRESSIVE);
    // The frame still holds the picture decoded above, so the checks below show that a failure
    // clears old contents as well.
    EXPECT_EQ(DecodeJpegIntoFrame(progressive.data(), progressive.size(), frame), kJpegUnsupported);
    EXPECT_EQ(frame.Buffer(), nullptr);
    EXPECT_EQ(frame.Width(), 0u);
    EXPECT_EQ(frame.Height(), 0u);
    EXPECT_EQ(frame.Length(), 0u);
    EXPECT_EQ(DecodeJpegIntoFrame(jpeg.data(), 10, frame), -1);
}

TEST(JpegDecoderTest, MjpegConversionFillsOnlyAMatchingSlot)
{
    const uint32_t width = 320;
    const uint32_t height = 240;
    const size_t slot = width * height * 3 / 2;
    // The slot is declared as 320 x 240. The first JPEG has that size, while the second is a valid
    // 160 x 120 picture that has to be refused because its size differs.
    for (int jpegWidth : {320, 160}) {
        SCOPED_TRACE(jpegWidth);
        const Bytes jpeg = Compress(jpegWidth, jpegWidth * 3 / 4, TJSAMP_422, 0);
        ASSERT_LE(jpeg.size(), slot);
        // The conversion is told only the picture's width and height, not the JPEG's length, so
        // the source has to fill a whole I420 slot and the decoder has to cope with the zeros
        // behind the JPEG.
        Bytes source(slot, 0);
        memcpy(source.data(), jpeg.data(), jpeg.size());
        // The filler makes bytes that the conversion leaves unwritten show up in the comparison
        // with a direct decode.
        Bytes destination(slot, 0xEE);
        const int32_t result = ConvertToI420(kMJPEG, source.data(), width, height, destination.data(), 0, 0, 0);
        if (jpegWidth == 320) {
            ASSERT_EQ(result, static_cast<int32_t>(slot));
            AlignedImage direct;
            ASSERT_EQ(Decode(jpeg, direct.image), 0);
            EXPECT_EQ(memcmp(destination.data(), direct.image._buffer, slot), 0);
        } else {
            EXPECT_EQ(result, -1);
        }
    }
}

}  // namespace
}  // namespace vme_engine
