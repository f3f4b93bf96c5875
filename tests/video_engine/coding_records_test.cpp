// The coding layer's shared records: frame-type tables, the owned encoded
// frame, and the default behaviour of the codec and callback interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/coding/vcm_encoded_frame.h"
#include "video_engine/coding/vcm_notify_callbacks.h"
#include "video_engine/coding/video_codec_interface.h"
#include "trace_capture.h"

namespace vme_engine {
namespace {

TEST(FrameTypes, ConversionTablesBothWays)
{
    // Values 0 to 3 move up by three, 5 becomes 8, and everything else, skip included, becomes 0.
    // The rows 6 and 0xFFFFFFFF check that a value past the table falls back to 0 rather than
    // indexing beyond the end.
    const struct {
        uint32_t video;
        uint32_t frame;
    } toFrame[] = {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 0}, {5, 8}, {6, 0}, {0xFFFFFFFF, 0}};
    for (const auto &row : toFrame) {
        EXPECT_EQ(VideoFrameTypeToFrameType(row.video), row.frame) << row.video;
    }
    // Only 3 to 6 have a way back. Unknown values, and 8 as well, turn into 4, a skipped frame.
    const struct {
        uint32_t frame;
        uint32_t video;
    } toVideo[] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {0, 4}, {8, 4}, {1, 4}, {7, 4}, {1000, 4}};
    for (const auto &row : toVideo) {
        EXPECT_EQ(FrameTypeToVideoFrameType(row.frame), row.video) << row.frame;
    }
    // A low-rate frame survives one way only: it reaches an encoder as a skip.
    EXPECT_EQ(FrameTypeToVideoFrameType(VideoFrameTypeToFrameType(kLowRateFrame)), kSkipFrame);
}

TEST(VCMEncodedFrame, DefaultsAndConstructionFromAnImageWithoutBuffer)
{
    // A default frame has type 1, not the key frame's 0, and a render time of -1, so an untouched
    // frame is not mistaken for a key frame or for one due at time 0.
    VCMEncodedFrame frame;
    EXPECT_EQ(frame._renderTimeMs, -1);
    EXPECT_EQ(frame._codec, 23u);
    EXPECT_EQ(frame._payloadType, 0);
    EXPECT_EQ(frame._missingFrame, 0u);
    EXPECT_EQ(frame._frameType, 1u);
    EXPECT_EQ(frame._codecType, 23u);
    EXPECT_EQ(frame._buffer, nullptr);

    // Metadata is taken over even when there are no bytes to copy, but size and length both stay 0
    // so that they never describe a missing buffer.
    EncodedImage image;
    image._length = 100;  // a length without a buffer gives no buffer
    image._timeStamp = 9000;
    image._frameType = kKeyFrame;
    VCMEncodedFrame fromImage(image);
    EXPECT_EQ(fromImage._buffer, nullptr);
    EXPECT_EQ(fromImage._size, 0u);
    EXPECT_EQ(fromImage._length, 0u);
    EXPECT_EQ(fromImage._timeStamp, 9000u);
    EXPECT_EQ(fromImage._frameType, 0u);
    EXPECT_EQ(fromImage._renderTimeMs, -1);
}

TEST(VCMEncodedFrame, ConstructionAndCopyTakeTheirOwnBuffers)
{
    // No byte is zero, so a new buffer that was merely cleared could not pass the comparisons
    // below.
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    EncodedImage image;
    image._buffer = bytes.data();
    image._length = 40;
    image._size = 64;
    image._encodedWidth = 176;
    VCMEncodedFrame frame(image);
    ASSERT_NE(frame._buffer, nullptr);
    EXPECT_NE(frame._buffer, bytes.data());
    // The new buffer is sized by the 40 bytes in use, not by the source's capacity of 64.
    EXPECT_EQ(frame._size, 40u);
    EXPECT_EQ(frame._length, 0u);  // the creator sets it
    EXPECT_EQ(std::memcmp(frame._buffer, bytes.data(), 40), 0);
    EXPECT_EQ(frame._encodedWidth, 176u);

    // Construction from an image leaves the length at 0, so it is set here as a creator would.
    // Choosing 30, below the size of 40, lets the copy show that it carries the two values
    // separately.
    frame._length = 30;
    frame._renderTimeMs = 1234;
    frame._payloadType = 96;
    frame._codec = kVideoCodecH264;
    VCMEncodedFrame copy(frame);
    ASSERT_NE(copy._buffer, nullptr);
    // Two frames sharing one buffer would both free it, so the copy needs its own.
    EXPECT_NE(copy._buffer, frame._buffer);
    EXPECT_EQ(copy._size, 40u);
    EXPECT_EQ(copy._length, 30u);
    // Only the 30 bytes that count as content are compared; the rest of the copy's buffer is not
    // checked.
    EXPECT_EQ(std::memcmp(copy._buffer, bytes.data(), 30), 0);
    EXPECT_EQ(copy._renderTimeMs, 1234);
    EXPECT_EQ(copy._payloadType, 96);
    EXPECT_EQ(copy._codec, static_cast<uint32_t>(kVideoCodecH264));
    EXPECT_EQ(copy._codecSpecificInfo, nullptr);
}

// Follows one buffer through allocation, requests that need no growth, a growing request and the
// final release. The pointer is compared as well as the size, because a needless reallocation
// would leave the size looking right.
TEST(VCMEncodedFrame, VerifyAndAllocateKeepsContentAndResetFreesIt)
{
    VCMEncodedFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(16), VCM_OK);
    EXPECT_EQ(frame._size, 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        frame._buffer[i] = static_cast<uint8_t>(0xA0 + i);
    }
    // 4 bytes past the asked size may be touched (the spare tail).
    frame._buffer[19] = 0x55;
    // Kept for comparison only. The pointer must not be used after the request for 100 bytes,
    // which may move the buffer.
    uint8_t *before = frame._buffer;
    EXPECT_EQ(frame.VerifyAndAllocate(8), VCM_OK);  // smaller: kept
    EXPECT_EQ(frame._buffer, before);
    EXPECT_EQ(frame._size, 16u);
    EXPECT_EQ(frame.VerifyAndAllocate(16), VCM_OK);  // equal: kept
    EXPECT_EQ(frame._buffer, before);

    ASSERT_EQ(frame.VerifyAndAllocate(100), VCM_OK);
    EXPECT_EQ(frame._size, 100u);
    // The first 16 bytes have to survive the growth although the test has not set a length, so the
    // amount carried over cannot depend on the caller having done so.
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(frame._buffer[i], 0xA0 + i);
    }
    frame._buffer[103] = 0x77;  // inside the 4 spare bytes (ASan checks)

    // Each field gets a value other than its default, so the checks after Reset cannot pass on
    // values that were there all along.
    frame._length = 50;
    frame._timeStamp = 7;
    frame._frameType = kKeyFrame;
    frame._encodedWidth = 640;
    frame._completeFrame = 1;
    frame._missingFrame = 1;
    frame._renderTimeMs = 5;
    frame._codec = kVideoCodecH265Dec;
    frame.Reset();
    EXPECT_EQ(frame._buffer, nullptr);
    EXPECT_EQ(frame._size, 0u);
    EXPECT_EQ(frame._length, 0u);
    EXPECT_EQ(frame._timeStamp, 0u);
    // Reset returns to the constructor's defaults, which are not all zero: the type goes back to
    // 1, the codec to 23 and the render time to -1.
    EXPECT_EQ(frame._frameType, 1u);
    EXPECT_EQ(frame._encodedWidth, 0u);
    EXPECT_EQ(frame._completeFrame, 0u);
    EXPECT_EQ(frame._missingFrame, 0u);
    EXPECT_EQ(frame._renderTimeMs, -1);
    EXPECT_EQ(frame._codec, 23u);
}

// A codec that only implements what the interface leaves abstract.
class BareEncoder : public VideoEncoder {
public:
    int32_t InitEncode(const VideoCodec &, int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t Encode(const RawImage &, const void *, VideoFrameType &, uint32_t) override { return 0; }
    int32_t EncodePixelBuffer(const PixelBufferFrame &, const void *, VideoFrameType &, uint32_t) override
    {
        return 0;
    }
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *) override { return 0; }
    int32_t GetStatistics(VideoEncoderStatistics &) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    int32_t SetRates(uint32_t, uint32_t) override { return 0; }
};

// The decoder counterpart: it overrides just what is abstract, so the remaining calls in the test
// reach the interface's own defaults.
class BareDecoder : public VideoDecoder {
public:
    int32_t InitDecode(const VideoCodec &, int32_t) override { return 0; }
    int32_t Decode(const EncodedImage &, DecoderOutputInfo &, uint32_t, const void *, int64_t, uint32_t) override
    {
        return 0;
    }
    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    RawImage *GetDecodedImage() override { return nullptr; }
};

// The defaults fall into two groups. Requests that need real support, such as texture input or a
// quality change, answer -1 so that the caller learns they had no effect; optional hooks answer 0
// and may be called on any codec.
TEST(CodecInterfaces, DefaultBehaviour)
{
    BareEncoder encoder;
    VideoFrameType type = kDeltaFrame;
    EXPECT_EQ(encoder.EncodeTexture(TextureFrame{}, nullptr, type, 0), -1);
    EXPECT_EQ(encoder.EncodeCoded(CodedFrame{}, nullptr, type), -1);
    EXPECT_EQ(encoder.SetComplexityControlQP(20), -1);
    EXPECT_EQ(encoder.SetKeyFramePeriod(30), -1);
    EXPECT_EQ(encoder.SetCodecQuality(kRestoreConfigured), -1);
    EXPECT_EQ(encoder.RegisterControlVideoSourceCB(nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(encoder.DeRegisterControlVideoSourceCB(), 0);
    EXPECT_EQ(encoder.SetEncodeTimeThreshold(nullptr), 0);
    EXPECT_EQ(encoder.IsVideoScene(), 1);
    // The outputs start at distinct non-zero values, which shows that the default leaves the
    // caller's variables untouched instead of clearing them.
    uint64_t first = 11;
    uint64_t second = 22;
    encoder.GetFrameCost(first, second);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 22u);
    uint16_t interval = 9;
    encoder.SetLtrfInfo(1, 2, 1, interval);
    EXPECT_EQ(interval, 9);

    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(encoder.GetResizeResolution(1280, 720, 2, w, h), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 360u);
    // The divisor applies to both sides with integer division: 1280 / 3 is cut to 426 and 720 / 3
    // is 240.
    EXPECT_EQ(encoder.GetResizeResolution(1280, 720, 3, w, h), 0);
    EXPECT_EQ(w, 426u);
    EXPECT_EQ(h, 240u);
    w = h = 7;
    // A divisor of 0 is refused before anything is written, so the width keeps its 7.
    EXPECT_EQ(encoder.GetResizeResolution(1280, 720, 0, w, h), VCM_PARAMETER_ERROR);
    EXPECT_EQ(w, 7u);

    BareDecoder decoder;
    DecoderStatistics statistics;
    EXPECT_EQ(decoder.GetStatistics(statistics), 0);
    EXPECT_EQ(decoder.SetDecodeTimeThreshold(nullptr), 0);
    EXPECT_EQ(decoder.SetNativeWindow(nullptr, 0), 0);
    EXPECT_EQ(decoder.SetDisplayParam1(1), 0);
    EXPECT_EQ(decoder.SetDisplayParam2(1), 0);
    EXPECT_EQ(decoder.SetDisplayParam3(1, 2, 1.0f, 0.0f, 0.0f), 0);
}

// The header byte follows a start code of three or four bytes, and its bits 5 and 6 hold
// nal_ref_idc: 0x65 >> 5 & 3 is 3, while 0x06 gives 0. The result is only 1 or 0, not the field's
// value. The input needs at least one byte behind the start code, so four bytes are enough for the
// short form but not for the long one.
TEST(CodecInterfaces, IsReferenceNalReadsTheHeaderBehindEitherStartCode)
{
    BareEncoder encoder;
    const struct {
        std::vector<uint8_t> bytes;
        int32_t expected;
    } cases[] = {
        {{0, 0, 0, 1, 0x65}, 1},  // IDR, nal_ref_idc 3
        {{0, 0, 1, 0x41, 0}, 1},  // slice, nal_ref_idc 2
        {{0, 0, 0, 1, 0x01}, 0},  // slice, nal_ref_idc 0
        {{0, 0, 1, 0x21}, 1},     // nal_ref_idc 1
        {{0, 0, 1, 0x06}, 0},     // SEI
        {{0, 0, 0, 1}, 0},        // no header behind a 4-byte start code
        {{1, 0, 1, 0x65}, 0},     // no start code
        {{0, 0, 1}, 0},           // short
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encoder.IsReferenceNal(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected);
    }
    // The length claims five bytes, so the null pointer has to be caught by itself and not through
    // the length check.
    EXPECT_EQ(encoder.IsReferenceNal(nullptr, 5), 0);
}

// One object stands in for all four observers and writes to a single list, which makes the order
// across the callbacks visible. The number in front tells them apart: 1 freeze, 2 decode size, 3
// decode frame, 4 payload type.
class RecordingObserver : public ViEDecoderFreezeObserver,
                          public ViEDecodeSizeObserver,
                          public ViEDecodeFrameObserver,
                          public ViEDecoderPtObserver {
public:
    void OnDecoderFreeze(uint32_t ms) override { calls.push_back({1, ms, 0}); }
    void OnDecodeSizeChanged(uint32_t w, uint32_t h) override { calls.push_back({2, w, h}); }
    void OnDecodeFrameChanged(uint32_t w, uint32_t h) override { calls.push_back({3, w, h}); }
    void OnDecoderPTChanged(uint32_t codec, uint8_t pt) override { calls.push_back({4, codec, pt}); }
    // The freeze callback has only one value to report and stores 0 in b.
    struct Call {
        int which;
        uint32_t a;
        uint32_t b;
    };
    std::vector<Call> calls;
};

TEST(NotifyCallbacks, ForwardToTheObserverAndToleranceWithoutOne)
{
    RecordingObserver observer;
    VCMDecoderFreezeCallback freeze(&observer);
    VCMDecodeSizeChangedCallback size(&observer);
    VCMDecodeFrameChangedCallback frame(&observer);
    VCMDecoderPTChangedCallback pt(&observer);
    DecoderFreezeCallback &freezeBase = freeze;
    // Calling through the base reference checks that the override is reached by virtual dispatch.
    freezeBase.notifyDecoderFreeze(601);
    size.notifyDecodeSizeChanged(640, 360);
    frame.notifyDecodeFrameChanged(320, 180);
    pt.notifyDecoderPTChanged(kVideoCodecH265Dec, 98);
    // The count must be right before the entries are indexed; with fewer calls the lines below
    // would read past the end of the vector.
    ASSERT_EQ(observer.calls.size(), 4u);
    EXPECT_EQ(observer.calls[0].which, 1);
    EXPECT_EQ(observer.calls[0].a, 601u);
    EXPECT_EQ(observer.calls[1].a, 640u);
    EXPECT_EQ(observer.calls[1].b, 360u);
    EXPECT_EQ(observer.calls[2].which, 3);
    EXPECT_EQ(observer.calls[2].b, 180u);
    // 16 is the numeric value of kVideoCodecH265Dec, passed on unchanged next to payload type 98.
    EXPECT_EQ(observer.calls[3].a, 16u);
    EXPECT_EQ(observer.calls[3].b, 98u);

    // Without an observer each only writes its trace line.
    vme_test::TraceCapture capture;
    // The capture already exists at this point, so none of the four lines can be missed. Each
    // temporary holds a null observer and must get through its call without using it.
    VCMDecoderFreezeCallback(nullptr).notifyDecoderFreeze(1);
    VCMDecodeSizeChangedCallback(nullptr).notifyDecodeSizeChanged(1, 1);
    VCMDecodeFrameChangedCallback(nullptr).notifyDecodeFrameChanged(1, 1);
    VCMDecoderPTChangedCallback(nullptr).notifyDecoderPTChanged(1, 1);
    for (const char *text : {"_ViEDecoderFreezeCallback is NULL", "_ViEDecoderCallback is NULL",
                             "_ViEDecoderFrameCallback is NULL", "_ViEDecoderPtCallback is NULL"}) {
        // Waits for a matching line instead of looking once, and searches for a part of the text
        // so that any prefix on the trace line does not matter.
        EXPECT_TRUE(capture.WaitFor([&](const vme_test::CapturedLine &line) {
            return line.text.find(text) != std::string::npos;
        })) << text;
    }
}

// Overriding one FrameToRender hides the base class's other overloads of that name. The using
// declaration brings them back; without it the call with a TextureFrame in the test below would
// not compile.
class OnlyVideoFrames : public VCMReceiveCallback {
public:
    int32_t FrameToRender(VideoFrame &) override { return 0; }
    using VCMReceiveCallback::FrameToRender;
};

// A receiver that handles only plain video frames must refuse the other two kinds with -1, so the
// sender can tell that the frame was not taken.
TEST(ReceiveCallback, DefaultsRefuseTextureAndPixelBufferFrames)
{
    OnlyVideoFrames receiver;
    EXPECT_EQ(receiver.FrameToRender(TextureFrame{}), -1);
    EXPECT_EQ(receiver.PixelBufferFrameToRender(PixelBufferFrame{}), -1);
    // The size notification has a default as well, so a receiver can ignore it; there is no result
    // to check, only that the call returns.
    receiver.DecodedFrameSizeChanged(0, 640, 360);
}

}  // namespace
}  // namespace vme_engine
