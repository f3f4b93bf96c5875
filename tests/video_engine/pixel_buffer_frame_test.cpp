// Pixel buffers, pixel-buffer frames and the coordinate arithmetic of the
// base render pass, on the CPU: planes and strides, conversions against
// libyuv, buffer reuse, refusals, the texture array.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>

#include "pixel_pattern.h"
#include "trace_capture.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/metal_base.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"

using namespace vme_engine;

namespace {

using vme_test::I420Size;
using vme_test::Pattern;

// Each plane gets its own seed (seed + p), so swapped or mixed-up planes show in a comparison. The
// byte count covers whole strides, so row padding holds pattern bytes too, and a conversion that
// steps by width instead of stride reads wrong data.
void FillPlanes(CpuPixelBuffer &buffer, uint32_t seed)
{
    for (uint32_t p = 0; p < buffer.planeCount; ++p) {
        const std::vector<uint8_t> bytes = Pattern(CpuPixelBufferPlaneBytes(buffer, p), seed + p);
        memcpy(buffer.planes[p], bytes.data(), bytes.size());
    }
}

// MetalBase leaves these three overrides to its passes. Stubbing them gives an object that can be
// built without a GPU, which is enough to reach the coordinate and setter code.
class CoordinatePass : public MetalBase {
public:
    CoordinatePass() : MetalBase(0, 640, 480) {}
    int32_t Prepare() override { return 0; }
    int32_t Process(PixelBufferFrame &, GpuRenderTarget &) override { return 0; }
    void Reset() override {}
};

// Copies the eight floats, four corners of two values, so that gtest compares and prints them as a
// vector. The pointer must not be null, so unknown rotations are checked before they could get
// here.
std::vector<float> Coordinates(const float *c)
{
    return std::vector<float>(c, c + 8);
}

}  // namespace

TEST(CpuPixelBufferTest, CreatesPlanesWithAlignedStrides)
{
    // Strides are in bytes, and entries beyond the format's plane count stay 0 and are not
    // compared.
    struct Case {
        uint32_t width, height, format, planes;
        uint32_t strides[3];
        uint32_t heights[3];
    };
    // The expected strides are row bytes rounded up to a multiple of 64: 100 becomes 128, a
    // 50-byte chroma row becomes 64, and 33 BGRA pixels take 132 bytes and become 192. Odd sides
    // round chroma up, so 99x51 has 50 chroma samples in a row and 26 chroma rows.
    const Case cases[] = {
        {640, 480, kPixelFormatNV12Full, 2, {640, 640, 0}, {480, 240, 0}},
        {100, 50, kPixelFormatNV12Video, 2, {128, 128, 0}, {50, 25, 0}},
        {100, 50, kPixelFormatI420, 3, {128, 64, 64}, {50, 25, 25}},
        {99, 51, kPixelFormatI420, 3, {128, 64, 64}, {51, 26, 26}},
        {33, 2, kPixelFormatBGRA, 1, {192, 0, 0}, {2, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        CpuPixelBuffer *buffer = nullptr;
        // An ASSERT, because everything below dereferences the buffer.
        ASSERT_EQ(CpuPixelBufferCreate(c.width, c.height, c.format, &buffer), 0);
        EXPECT_EQ(buffer->planeCount, c.planes);
        for (uint32_t p = 0; p < c.planes; ++p) {
            EXPECT_EQ(buffer->strides[p], c.strides[p]);
            EXPECT_EQ(buffer->planeHeights[p], c.heights[p]);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->planes[p]) % 16, 0U) << "plane " << p;
            if (p > 0) {  // planes follow each other without overlap
                EXPECT_EQ(buffer->planes[p], buffer->planes[p - 1] + CpuPixelBufferPlaneBytes(*buffer, p - 1));
            }
        }
        // Asking for the plane just past the last one gives 0 bytes instead of reading a stride
        // that does not belong to the format.
        EXPECT_EQ(CpuPixelBufferPlaneBytes(*buffer, c.planes), 0U);
        // Locks nest by count: two locks take two unlocks, and a third unlock is refused with -1
        // instead of wrapping the unsigned count.
        EXPECT_EQ(CpuPixelBufferLock(buffer), 0);
        EXPECT_EQ(CpuPixelBufferLock(buffer), 0);
        EXPECT_EQ(buffer->lockCount, 2U);
        EXPECT_EQ(CpuPixelBufferUnlock(buffer), 0);
        EXPECT_EQ(CpuPixelBufferUnlock(buffer), 0);
        EXPECT_EQ(CpuPixelBufferUnlock(buffer), -1);
        CpuPixelBufferRelease(buffer);
    }
    // Starts as null so that the check after the three refusals proves that a failed create leaves
    // the caller's pointer as it was.
    CpuPixelBuffer *buffer = nullptr;
    EXPECT_EQ(CpuPixelBufferCreate(0, 10, kPixelFormatI420, &buffer), -1);
    EXPECT_EQ(CpuPixelBufferCreate(kPixelBufferMaxSide + 1, 10, kPixelFormatI420, &buffer), -1);
    EXPECT_EQ(CpuPixelBufferCreate(16, 16, PixelFormatCode('x', 'x', 'x', 'x'), &buffer), -1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(CpuPixelBufferCreate(16, 16, kPixelFormatI420, nullptr), -1);
    EXPECT_EQ(CpuPixelBufferLock(nullptr), -1);
}

// Each pixel format, at a width whose rows are padded and one whose rows are
// not, against libyuv reading the same planes.
TEST(PixelBufferFrameTest, ConvertsPixelBuffersIntoI420LikeLibyuv)
{
    const uint32_t formats[] = {kPixelFormatBGRA, kPixelFormatI420, kPixelFormatNV12Video, kPixelFormatNV12Full};
    // A 64-pixel row fills its luma or BGRA stride exactly, while widths 100 and 18 leave padding.
    // All sides are even, which the plane offsets below and the conversion itself depend on.
    const uint32_t sizes[][2] = {{64, 48}, {100, 50}, {18, 6}};
    for (uint32_t format : formats) {
        for (const auto &size : sizes) {
            const uint32_t w = size[0];
            const uint32_t h = size[1];
            SCOPED_TRACE(testing::Message() << w << "x" << h << " format " << format);
            CpuPixelBuffer *buffer = nullptr;
            ASSERT_EQ(CpuPixelBufferCreate(w, h, format, &buffer), 0);
            FillPlanes(*buffer, w + format);
            // Preset to another value than the output buffer's 0x5A, so a byte that neither side
            // writes still makes the comparison fail.
            std::vector<uint8_t> expected(I420Size(w, h), 0xEE);
            uint8_t *y = expected.data();
            // The planes lie tightly packed. For 100x50, Y takes 5000 bytes, U starts at 5000, V
            // at 6250, and the picture ends at 7500.
            uint8_t *u = y + w * h;
            uint8_t *v = u + w * h / 4;
            const int iw = static_cast<int>(w);
            const int ih = static_cast<int>(h);
            // libyuv takes int strides. Reading a uint32_t through its signed counterpart is
            // allowed, and these small values are the same in both.
            const int *s = reinterpret_cast<const int *>(buffer->strides);
            // libyuv names ARGB by its little-endian word, so the bytes in memory run B, G, R, A
            // and match this format.
            if (format == kPixelFormatBGRA) {
                ASSERT_EQ(libyuv::ARGBToI420(buffer->planes[0], s[0], y, iw, u, iw / 2, v, iw / 2, iw, ih), 0);
            } else if (format == kPixelFormatI420) {
                ASSERT_EQ(libyuv::I420Copy(buffer->planes[0], s[0], buffer->planes[1], s[1], buffer->planes[2], s[2],
                                           y, iw, u, iw / 2, v, iw / 2, iw, ih),
                          0);
            } else {
                ASSERT_EQ(libyuv::NV12ToI420(buffer->planes[0], s[0], buffer->planes[1], s[1], y, iw, u, iw / 2, v,
                                             iw / 2, iw, ih),
                          0);
            }
            PixelBufferFrame frame;
            frame.pixelBuffer = buffer;
            // Hands the buffer over to the frame, which is why the test has no release call of its
            // own for it.
            frame.ownsPixelBuffer = 1;
            // One byte more than the picture acts as a guard. The size passed to the conversion
            // leaves it out, so it must still hold 0x5A afterwards.
            std::vector<uint8_t> out(I420Size(w, h) + 1, 0x5A);
            EXPECT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(out.data(), I420Size(w, h), 0), 0);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), expected);
            EXPECT_EQ(out.back(), 0x5A) << "wrote past the frame";
            // The conversion has to undo whatever lock it takes, or the count would grow with the
            // frames.
            EXPECT_EQ(buffer->lockCount, 0U) << "left locked";
            // A short destination and a set flag write nothing.
            std::vector<uint8_t> untouched(I420Size(w, h), 0x33);
            EXPECT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(untouched.data(), I420Size(w, h) - 1, 0), -1);
            // A nonzero last argument returns 0 without converting, so a result of 0 alone does
            // not prove that the destination was filled.
            EXPECT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(untouched.data(), untouched.size(), 1), 0);
            EXPECT_EQ(untouched, std::vector<uint8_t>(I420Size(w, h), 0x33));
        }
    }
}

// Refusals give -1 and leave the destination alone. One destination serves all the calls, so the
// final comparison catches a write by whichever of them made it.
TEST(PixelBufferFrameTest, RefusesWhatItCannotConvertIntoI420)
{
    std::vector<uint8_t> out(I420Size(16, 16), 0x33);
    PixelBufferFrame empty;
    EXPECT_EQ(empty.convertPixelBufferRefToRawTypeBuffer(out.data(), out.size(), 0), -1);
    // An odd width is fine for the buffer itself but not for the conversion. The destination holds
    // 384 bytes and 15x16 would need 360, so the refusal comes from the odd side and not from lack
    // of room.
    CpuPixelBuffer *odd = nullptr;
    ASSERT_EQ(CpuPixelBufferCreate(15, 16, kPixelFormatI420, &odd), 0);
    PixelBufferFrame oddFrame;
    oddFrame.pixelBuffer = odd;
    oddFrame.ownsPixelBuffer = 1;
    EXPECT_EQ(oddFrame.convertPixelBufferRefToRawTypeBuffer(out.data(), out.size(), 0), -1);
    EXPECT_EQ(oddFrame.convertPixelBufferRefToRawTypeBuffer(nullptr, out.size(), 0), -1);
    // A format it does not read converts nothing and is not an error.
    CpuPixelBuffer other;
    // This buffer lives on the stack and has no planes set up, so its frame is not marked as
    // owner. Its size fits the destination, which leaves the format as the one reason for
    // converting nothing.
    other.width = 16;
    other.height = 16;
    other.format = PixelFormatCode('2', 'v', 'u', 'y');
    PixelBufferFrame otherFrame;
    otherFrame.pixelBuffer = &other;
    EXPECT_EQ(otherFrame.convertPixelBufferRefToRawTypeBuffer(out.data(), out.size(), 0), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(I420Size(16, 16), 0x33));
}

// I420 memory into a created pixel buffer of each type: every plane holds
// the picture in its rows, padding holds 0 (luma) or 128 (chroma), and the
// buffer reads back into the same I420.
TEST(PixelBufferFrameTest, FillsCreatedPixelBuffersPlaneByPlane)
{
    const int32_t types[] = {kPixelBufferI420, kPixelBufferNV12};
    // At 640x480 the luma and chroma rows fill their strides, so the padding loops run zero times.
    // At 100x50 luma has 28 padding bytes a row, I420 chroma 14 and NV12 chroma 28.
    const uint32_t sizes[][2] = {{640, 480}, {100, 50}};
    for (int32_t type : types) {
        for (const auto &size : sizes) {
            const uint32_t w = size[0];
            const uint32_t h = size[1];
            SCOPED_TRACE(testing::Message() << w << "x" << h << " type " << type);
            const std::vector<uint8_t> picture = Pattern(I420Size(w, h), w * 7 + static_cast<uint32_t>(type));
            PixelBufferFrame frame;
            // The 0 after the size is the source type, I420. The ASSERT guards the buffer access
            // that follows.
            ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0,
                                                                 static_cast<int32_t>(w), static_cast<int32_t>(h),
                                                                 type),
                      0);
            ASSERT_NE(frame.pixelBuffer, nullptr);
            const CpuPixelBuffer &b = *frame.pixelBuffer;
            // After a conversion the frame shows the buffer it made itself, so both ways of
            // reaching it must give the same address.
            EXPECT_EQ(frame.pixelBuffer, frame.CreatedPixelBuffer());
            EXPECT_EQ(frame.imageType, type);
            EXPECT_EQ(frame.width, w);
            EXPECT_EQ(frame.height, h);
            EXPECT_EQ(b.format, type == kPixelBufferNV12 ? kPixelFormatNV12Full : kPixelFormatI420);
            EXPECT_EQ(b.lockCount, 0U);
            const uint8_t *srcU = picture.data() + w * h;
            const uint8_t *srcV = srcU + w * h / 4;
            for (uint32_t r = 0; r < h; ++r) {
                ASSERT_EQ(memcmp(b.planes[0] + r * b.strides[0], picture.data() + r * w, w), 0) << "Y row " << r;
                for (uint32_t x = w; x < b.strides[0]; ++x) {
                    ASSERT_EQ(b.planes[0][r * b.strides[0] + x], 0) << "Y padding row " << r;
                }
            }
            for (uint32_t r = 0; r < h / 2; ++r) {
                for (uint32_t x = 0; x < w / 2; ++x) {
                    const uint8_t u = srcU[r * (w / 2) + x];
                    const uint8_t v = srcV[r * (w / 2) + x];
                    // NV12 puts both chroma samples into plane 1, U at byte 2x and V right after
                    // it. In a 100-pixel row the last pair, x = 49, sits at bytes 98 and 99, and
                    // padding starts at 100.
                    if (type == kPixelBufferNV12) {
                        ASSERT_EQ(b.planes[1][r * b.strides[1] + 2 * x], u) << r << "," << x;
                        ASSERT_EQ(b.planes[1][r * b.strides[1] + 2 * x + 1], v) << r << "," << x;
                    } else {
                        ASSERT_EQ(b.planes[1][r * b.strides[1] + x], u) << r << "," << x;
                        ASSERT_EQ(b.planes[2][r * b.strides[2] + x], v) << r << "," << x;
                    }
                }
                // Bytes of picture in a row of plane 1: two per pair for NV12, one per sample for
                // I420.
                const uint32_t used = type == kPixelBufferNV12 ? w : w / 2;
                for (uint32_t x = used; x < b.strides[1]; ++x) {
                    ASSERT_EQ(b.planes[1][r * b.strides[1] + x], 128) << "chroma padding row " << r;
                }
            }
            if (type == kPixelBufferNV12) {  // libyuv packs the same planes
                std::vector<uint8_t> luma(CpuPixelBufferPlaneBytes(b, 0));
                std::vector<uint8_t> chroma(CpuPixelBufferPlaneBytes(b, 1));
                const int iw = static_cast<int>(w);
                ASSERT_EQ(libyuv::I420ToNV12(picture.data(), iw, srcU, iw / 2, srcV, iw / 2, luma.data(),
                                             static_cast<int>(b.strides[0]), chroma.data(),
                                             static_cast<int>(b.strides[1]), iw, static_cast<int>(h)),
                          0);
                for (uint32_t r = 0; r < h / 2; ++r) {
                    // Compares w bytes and not the whole stride, because the frame pads with 128
                    // while this vector starts out as zeros.
                    ASSERT_EQ(memcmp(b.planes[1] + r * b.strides[1], chroma.data() + r * b.strides[1], w), 0)
                        << "chroma row " << r;
                }
            }
            // The trip back loses nothing, since both layouts keep the same 4:2:0 samples and
            // differ in how chroma is arranged and padded.
            std::vector<uint8_t> back(picture.size());
            EXPECT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(back.data(), back.size(), 0), 0);
            EXPECT_EQ(back, picture);
        }
    }
}

// A stream of equal pictures must not allocate per picture, yet each conversion has to replace the
// earlier contents.
TEST(PixelBufferFrameTest, ReusesItsPixelBufferWhileSizeAndTypeStay)
{
    const std::vector<uint8_t> first = Pattern(I420Size(640, 480), 1);
    const std::vector<uint8_t> second = Pattern(I420Size(640, 480), 2);
    PixelBufferFrame frame;
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(first.data(), first.size(), 0, 640, 480, kPixelBufferNV12),
              0);
    const CpuPixelBuffer *made = frame.CreatedPixelBuffer();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->format, kPixelFormatNV12Full);
    // Kept besides the buffer's address, so that new plane memory inside the same object would be
    // noticed too.
    const uint8_t *luma = made->planes[0];
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(second.data(), second.size(), 0, 640, 480, kPixelBufferNV12),
              0);
    EXPECT_EQ(frame.CreatedPixelBuffer(), made);
    EXPECT_EQ(frame.CreatedPixelBuffer()->planes[0], luma);
    // Reading back the second picture shows that reuse leaves nothing of the first one behind.
    std::vector<uint8_t> back(second.size());
    ASSERT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(back.data(), back.size(), 0), 0);
    EXPECT_EQ(back, second);
    // Another type or size makes a new buffer.
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(second.data(), second.size(), 0, 640, 480, kPixelBufferI420),
              0);
    EXPECT_EQ(frame.CreatedPixelBuffer()->format, kPixelFormatI420);
    // The source may be larger than the picture needs: 320x240 takes 115200 of the 460800 bytes
    // given. The type stays the same here, so the size alone forces the new buffer.
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(second.data(), second.size(), 0, 320, 240, kPixelBufferI420),
              0);
    EXPECT_EQ(frame.CreatedPixelBuffer()->width, 320U);
}

TEST(PixelBufferFrameTest, RefusedInputsTraceAndChangeNothing)
{
    vme_test::TraceCapture capture(4);
    const std::vector<uint8_t> picture = Pattern(I420Size(64, 48), 3);
    // Holds exactly the bytes of a picture two pixels wider than the limit. The data-size check
    // therefore passes, and the failure has to come from creating the buffer.
    const std::vector<uint8_t> wide = Pattern(I420Size(kPixelBufferMaxSide + 2, 2), 5);
    PixelBufferFrame frame;
    // The last member is a piece of the trace line that the refusal must write.
    struct Case {
        const uint8_t *data;
        size_t size;
        int32_t source, width, height, destination;
        const char *line;
    };
    // The rows break different conditions one after another. Source 0 with destination 11 passes
    // the type check, as the last row shows by reaching buffer creation. 64x48 needs 4608 bytes,
    // so 4607 is refused as short.
    const Case cases[] = {
        {nullptr, picture.size(), 0, 64, 48, 11, "normalBuffer is nullptr"},
        {picture.data(), picture.size(), 11, 64, 48, 11,
         "current only support i420 to other pixel buffer, sourceImageType = 11, destImageType = 11"},
        {picture.data(), picture.size(), 0, 64, 48, 5,
         "current only support i420 to other pixel buffer, sourceImageType = 0, destImageType = 5"},
        {picture.data(), picture.size(), 0, 0, 48, 11, "param is wrong ,width = 0, height = 48"},
        {picture.data(), picture.size(), 0, 64, -2, 11, "param is wrong ,width = 64, height = -2"},
        {picture.data(), picture.size() - 1, 0, 64, 48, 11, "short for 64x48"},
        {wide.data(), wide.size(), 0, kPixelBufferMaxSide + 2, 2, 11, "CVPixelBufferCreate failed, result = -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Without this a line traced by an earlier case could satisfy the search.
        capture.Clear();
        // A null picture goes in with size 0, so the null check must come before the check for
        // short data, or its own line would not appear.
        EXPECT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(c.data, c.data == nullptr ? 0 : c.size, c.source,
                                                             c.width, c.height, c.destination),
                  -1);
        ASSERT_TRUE(capture.Flush());
        EXPECT_FALSE(capture.Matching(c.line).empty());
        // One frame goes through all cases, so it must still have no buffer after each refusal.
        EXPECT_EQ(frame.pixelBuffer, nullptr);
    }
}

// A copy borrows the pixel buffer: it carries the picture's description but neither the created
// buffer nor the ownership. It is therefore usable only as long as the original keeps that buffer.
TEST(PixelBufferFrameTest, CopiesDescribeTheSameBufferAndOwnNothing)
{
    const std::vector<uint8_t> picture = Pattern(I420Size(32, 16), 4);
    PixelBufferFrame frame;
    ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(picture.data(), picture.size(), 0, 32, 16, kPixelBufferNV12),
              0);
    int marker = 0;
    frame.captureTime = 1234;
    frame.rotation = 90;
    // Set to a nonzero value on purpose, since a copy starts again at 0 while it takes over the
    // ordinary rotation.
    frame.encodeRotation = 180;
    frame.extra = &marker;
    {
        // The inner scope destroys the copy before the original is read again below, which would
        // expose a release of the shared buffer.
        PixelBufferFrame copy(frame);
        EXPECT_EQ(copy.pixelBuffer, frame.pixelBuffer);
        EXPECT_EQ(copy.imageType, kPixelBufferNV12);
        EXPECT_EQ(copy.width, 32U);
        EXPECT_EQ(copy.height, 16U);
        EXPECT_EQ(copy.captureTime, 1234);
        EXPECT_EQ(copy.rotation, 90);
        EXPECT_EQ(copy.encodeRotation, 0);
        EXPECT_EQ(copy.extra, &marker);
        EXPECT_EQ(copy.textures, nullptr);
        // The copy sees the buffer through pixelBuffer but does not count it as one it created.
        EXPECT_EQ(copy.CreatedPixelBuffer(), nullptr);
        EXPECT_EQ(copy.ownsPixelBuffer, 0);
    }
    // The copy's end released nothing of the original.
    std::vector<uint8_t> back(picture.size());
    EXPECT_EQ(frame.convertPixelBufferRefToRawTypeBuffer(back.data(), back.size(), 0), 0);
    EXPECT_EQ(back, picture);
}

// The results depend on the image type and the flag, and none of these calls writes to the
// destination, which the last line checks.
TEST(PixelBufferFrameTest, RawBufferFromOtherTypesAndFlags)
{
    std::vector<uint8_t> out(I420Size(16, 16), 0x33);
    PixelBufferFrame frame;
    EXPECT_EQ(frame.ConvertToRawBuffer(nullptr, out.size(), 0), -1);
    frame.imageType = kPixelBufferBGRA;
    EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), out.size(), 0), -1);
    // The same BGRA frame that was just refused gives 0 once the flag is set, so the flag wins
    // over the type.
    EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), out.size(), 1), 0);
    frame.imageType = kPixelBufferI420;
    // For an I420 frame a result of 0 comes without any bytes written, so the caller cannot take
    // it as a filled buffer.
    EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), out.size(), 0), 0);
    frame.imageType = kPixelBufferNV12;
    // The flag is tested for being nonzero, not for being 1. The frame has neither a size nor
    // textures here, so nothing else explains the 0.
    EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), out.size(), 2), 0);
    // NV12 without textures.
    frame.width = 16;
    frame.height = 16;
    EXPECT_EQ(frame.ConvertToRawBuffer(out.data(), out.size(), 0), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(I420Size(16, 16), 0x33));
}

TEST(PlatformObjectArrayTest, HoldsAtMostItsCapacity)
{
    // One more object than the largest capacity, so every case has at least one append that must
    // be dropped.
    GpuTexture objects[4];
    struct Case {
        int32_t asked, capacity;
    };
    // A request outside 0 to 3 gives a capacity of 3, whether too large (5) or negative (-1). Zero
    // is kept as zero and makes an array that holds nothing.
    for (const Case &c : {Case{5, 3}, Case{-1, 3}, Case{0, 0}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.asked);
        PlatformObjectArray array(c.asked);
        EXPECT_EQ(array.GetCapacity(), c.capacity);
        for (GpuTexture &object : objects) {
            array.Append(&object);
        }
        // Appends beyond the capacity are dropped silently, and the count stops at the capacity.
        EXPECT_EQ(array.GetCount(), c.capacity);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(array.At(i), i < c.capacity ? &objects[i] : nullptr) << i;
        }
        EXPECT_EQ(array.At(-1), nullptr);
    }
    PlatformObjectArray two(5);
    two.Append(&objects[0]);
    two.Append(&objects[1]);
    EXPECT_EQ(two.At(2), nullptr);
    // Set stores below the capacity; At still shows only the counted ones.
    two.Set(&objects[3], 1);
    // Capacity is 3 and the count is 2. Index 1 is replaced, index 2 is stored but stays hidden
    // because it is not counted, and index 3 lies beyond the capacity and is ignored.
    two.Set(&objects[2], 2);
    two.Set(&objects[2], 3);
    EXPECT_EQ(two.At(1), &objects[3]);
    EXPECT_EQ(two.At(2), nullptr);
    // Append writes at the index equal to the count, here 2, so it overwrites the object that Set
    // had stored there and makes the slot visible.
    two.Append(&objects[0]);
    EXPECT_EQ(two.At(2), &objects[0]);
}

// Angles are matched exactly and not normalised: -90 is not taken as 270, nor 360 as 0. Callers
// must be ready for null.
TEST(MetalBaseTest, RotationTablesAndUnknownRotations)
{
    EXPECT_EQ(MetalBase::GetRotationCoordinates(45), nullptr);
    EXPECT_EQ(MetalBase::GetRotationCoordinates(-90), nullptr);
    EXPECT_EQ(MetalBase::GetRotationCoordinates(360), nullptr);
    // The pairs are (u, v) for the top left, top right, bottom left and bottom right corner, the
    // same order as the vertex coordinates.
    EXPECT_EQ(Coordinates(MetalBase::GetRotationCoordinates(0)), std::vector<float>({0, 0, 1, 0, 0, 1, 1, 1}));
    // The top left corner samples (0, 1), the bottom left of the picture, so the picture appears
    // turned clockwise.
    EXPECT_EQ(Coordinates(MetalBase::GetRotationCoordinates(90)), std::vector<float>({0, 1, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(Coordinates(MetalBase::GetRotationCoordinates(180)), std::vector<float>({1, 1, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Coordinates(MetalBase::GetRotationCoordinates(270)), std::vector<float>({1, 0, 1, 1, 0, 0, 0, 1}));
}

// For source rotations 0 and 180 the mirror swaps u between 0 and 1, for 90 and 270 it swaps v. In
// a source turned by a quarter, the horizontal direction on screen runs along v.
TEST(MetalBaseTest, MirrorFlipsTheAxisOfTheSourceRotation)
{
    struct Case {
        int32_t sourceRotation;
        std::vector<float> mirrored;
    };
    const Case cases[] = {
        {0, {1, 0, 0, 0, 1, 1, 0, 1}},
        {90, {0, 1, 1, 1, 0, 0, 1, 0}},
        {180, {1, 0, 0, 0, 1, 1, 0, 1}},
        {270, {0, 1, 1, 1, 0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sourceRotation);
        // A new pass for each case, so no mirrored coordinates carry over from the one before.
        CoordinatePass pass;
        pass.SetRotations(0, c.sourceRotation);
        pass.UpdateCoordinates();  // no mirror: unchanged
        EXPECT_EQ(Coordinates(pass.TextureCoordinates()), std::vector<float>({0, 0, 1, 0, 0, 1, 1, 1}));
        pass.SetFlipFlag(3);  // bit 0 only
        EXPECT_EQ(pass.GetFlipFlag(), 1U);
        // The test recalculates after setting the flag, because UpdateCoordinates is the step that
        // applies it to the coordinates.
        pass.UpdateCoordinates();
        EXPECT_EQ(Coordinates(pass.TextureCoordinates()), c.mirrored);
    }
}

// An inset moves both ends of one axis towards the middle and leaves the other axis alone. The
// comparison is exact: 1 - 0.1f rounds to 0.9f, and the other values are binary fractions.
TEST(MetalBaseTest, InsetsTextureAndVertexCoordinatesOnOneAxis)
{
    CoordinatePass u;
    u.SetTextureCoordinates(MetalBase::kAxisU, 0.1f);
    EXPECT_EQ(Coordinates(u.TextureCoordinates()), std::vector<float>({0.1f, 0, 0.9f, 0, 0.1f, 1, 0.9f, 1}));
    CoordinatePass v;
    v.SetTextureCoordinates(MetalBase::kAxisV, 0.25f);
    EXPECT_EQ(Coordinates(v.TextureCoordinates()), std::vector<float>({0, 0.25f, 1, 0.25f, 0, 0.75f, 1, 0.75f}));
    CoordinatePass vertex;
    EXPECT_EQ(Coordinates(vertex.VertexCoordinates()), std::vector<float>({-1, 1, 1, 1, -1, -1, 1, -1}));
    // Vertex coordinates run from -1 to 1, so an inset of 0.25 gives -0.75 and 0.75.
    vertex.InsetVertexCoordinates(MetalBase::kAxisU, 0.25f);
    EXPECT_EQ(Coordinates(vertex.VertexCoordinates()), std::vector<float>({-0.75f, 1, 0.75f, 1, -0.75f, -1, 0.75f, -1}));
    // A second inset on the other axis keeps the first, so the quad ends up smaller in both
    // directions.
    vertex.InsetVertexCoordinates(MetalBase::kAxisV, 0.5f);
    EXPECT_EQ(Coordinates(vertex.VertexCoordinates()),
              std::vector<float>({-0.75f, 0.5f, 0.75f, 0.5f, -0.75f, -0.5f, 0.75f, -0.5f}));
}

// TakeChanged returns the flag and clears it, so each TRUE below belongs to the setter just before
// it.
TEST(MetalBaseTest, SettersRaiseChangedOnlyOnAChange)
{
    CoordinatePass pass;
    EXPECT_TRUE(pass.TakeChanged());  // the constructor's
    EXPECT_FALSE(pass.IsChanged());
    EXPECT_EQ(pass.GetRotation(), 0);
    EXPECT_EQ(pass.GetSourceRotation(), 0);
    EXPECT_EQ(pass.GetDisplayMode(), 2);
    // These repeat the values the pass already has and must not raise the flag. The output size
    // does change, from 640x480 to 320x240, and is stored without raising it.
    pass.SetFlipFlag(0);
    pass.SetRotations(0, 0);
    pass.SetDisplayMode(2);
    pass.SetOutputSize(320, 240);
    EXPECT_FALSE(pass.IsChanged());
    EXPECT_EQ(pass.GetOutputWidth(), 320);
    EXPECT_EQ(pass.GetOutputHeight(), 240);
    pass.SetFlipFlag(1);
    EXPECT_TRUE(pass.TakeChanged());
    // Changes the source rotation alone, and the next call the rotation alone. Either one is
    // enough to raise the flag.
    pass.SetRotations(0, 90);
    EXPECT_TRUE(pass.TakeChanged());
    pass.SetRotations(180, 90);
    EXPECT_TRUE(pass.TakeChanged());
    EXPECT_EQ(pass.GetRotation(), 180);
    pass.SetDisplayMode(1);
    EXPECT_TRUE(pass.TakeChanged());
    pass.SetDisplayMode(1);
    EXPECT_FALSE(pass.IsChanged());
}
