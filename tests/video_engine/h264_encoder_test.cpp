// The software H.264 encoder wrapper against a recording stand-in of the
// encoder library: the pool and queue, the oversize refusal, size changes,
// the rate, key-period and quality overrides with their refusals, the
// temporal-layer modes, re-initialisation with equal settings, the low-rate
// frame type, the long-term reference hand-over and encoders of two
// processes at one address.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "fake_h264_encoder_codec.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/frame_types.h"

namespace {

using vme_engine::H264Encoder;
using vme_engine::RawImage;
using vme_engine::VideoFrameType;
using vme_test::EncodedImageSink;
using vme_test::FakeH264EncoderCodec;

// Several tests expect these numbers back: 300 is the rate restored after a refusal, 800 the cap
// in SetRates, and 100 the key period that returns when an override is lifted.
vme_engine::VideoCodec Settings(uint16_t width = 176, uint16_t height = 144)
{
    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;
    s.width = width;
    s.height = height;
    s.startBitrate = 300;
    s.maxBitrate = 800;
    s.maxFramerate = 30;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.keyFrameInterval = 100;
    // Larger than the default picture, so tests can start at 640x360 or 1280x720 with the same
    // settings; TemporalLayerModesAndReferenceCounts expects 1280 in the codec's init record.
    s.codecSpecific.H264.usMaxWidth = 1280;
    s.codecSpecific.H264.usMaxHeight = 720;
    s.codecSpecific.H264.peakRatio = 1.5F;
    return s;
}

class H264EncoderTest : public ::testing::Test {
protected:
    void SetUp() override { encoder_.RegisterEncodeCompleteCallback(&sink_); }
    // Stops the encoder while everything it may touch still exists. pixels_ is declared after
    // encoder_, so on destruction it would go first.
    void TearDown() override { encoder_.Release(); }

    // An I420 picture of the size, filled with a value.
    RawImage Picture(uint32_t width, uint32_t height, uint32_t timeStamp)
    {
        // The fill value is the low byte of the time stamp, for example 9000 % 256 = 40. Growing
        // the outer vector moves the inner ones but leaves their storage in place, so the _buffer
        // pointers of earlier pictures stay valid.
        pixels_.emplace_back(static_cast<size_t>(width) * height * 3 / 2, static_cast<uint8_t>(timeStamp));
        RawImage image;
        image._width = width;
        image._height = height;
        image._timeStamp = timeStamp;
        image._buffer = pixels_.back().data();
        image._length = static_cast<uint32_t>(pixels_.back().size());
        image._size = image._length;
        return image;
    }
    int32_t EncodeOne(uint32_t width, uint32_t height, uint32_t timeStamp,
                      VideoFrameType type = vme_engine::kDeltaFrame)
    {
        RawImage image = Picture(width, height, timeStamp);
        // 0 does not prove that the frame will be encoded: a frame that finds no pool entry is
        // dropped and also answers 0. Tests that need the image must wait on the sink.
        return encoder_.Encode(image, nullptr, type, 0);
    }
    // Both pool entries free again (bounded wait).
    bool WaitIdle()
    {
        // At most 5000 waits of 1 ms, so a stuck encoder fails the test after some seconds instead
        // of hanging it.
        for (int i = 0; i < 5000; ++i) {
            if (encoder_.FreeEntries() == H264Encoder::kPoolEntries) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Encodes one frame and waits for its image.
    void EncodeAndWait(uint32_t width, uint32_t height, uint32_t timeStamp,
                       VideoFrameType type = vme_engine::kDeltaFrame)
    {
        // The sink keeps the images of the whole test, so the wait is for one more than it holds
        // now.
        const size_t before = sink_.Images().size();
        ASSERT_EQ(EncodeOne(width, height, timeStamp, type), 0);
        ASSERT_TRUE(sink_.WaitFor(before + 1)) << "inputs " << codec_.Inputs().size() << " free "
                                               << encoder_.FreeEntries() << " images " << sink_.Images().size();
        // An image in the sink is not taken as proof that its pool entry is back. Waiting for both
        // lets the next frame start with a full pool. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(WaitIdle());
    }

    FakeH264EncoderCodec codec_;
    EncodedImageSink sink_;
    // Runs on the fake's table, with no real encoding. codec_ and sink_ are declared earlier, so
    // they outlive it.
    H264Encoder encoder_{&FakeH264EncoderCodec::Api()};
    // Keeps the pixels of every picture alive until the test ends, as RawImage only points at
    // them.
    std::vector<std::vector<uint8_t>> pixels_;
};

TEST_F(H264EncoderTest, ThirdFrameWhileTwoWaitIsDroppedBeforeTheCodec)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    codec_.Hold(true);
    // The encoder thread takes this frame and stops inside the codec. Its pool entry stays taken
    // while it is there.
    ASSERT_EQ(EncodeOne(176, 144, 1), 0);
    ASSERT_TRUE(codec_.WaitHeld());  // the thread is inside the codec with frame 1
    ASSERT_EQ(EncodeOne(176, 144, 2), 0);
    // One entry is with the codec and one waits in the queue, which uses up the pool of two.
    EXPECT_EQ(encoder_.FreeEntries(), 0);
    EXPECT_EQ(EncodeOne(176, 144, 3), 0);  // no entry: dropped
    codec_.Hold(false);
    ASSERT_TRUE(sink_.WaitFor(2));
    ASSERT_TRUE(WaitIdle());
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].record._timeStamp, 1u);
    EXPECT_EQ(images[1].record._timeStamp, 2u);
    // Two inputs for three accepted calls: the dropped frame never reached the codec.
    EXPECT_EQ(codec_.Inputs().size(), 2u);
    // The first frame is an IDR because a key frame is due from the start.
    EXPECT_EQ(codec_.Inputs()[0].bForceIdr, 1u);
    EXPECT_EQ(images[0].record._frameType, vme_engine::kKeyFrame);
    EXPECT_EQ(codec_.Inputs()[1].bForceIdr, 0u);
    EXPECT_EQ(images[1].record._frameType, vme_engine::kAltRefFrame);  // nal_ref_idc set
    EXPECT_EQ(sink_.Notified(), 2);
}

TEST_F(H264EncoderTest, ControlCallsWaitForTheFrameInTheCodec)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    codec_.Hold(true);
    ASSERT_EQ(EncodeOne(176, 144, 1), 0);
    ASSERT_TRUE(codec_.WaitHeld());
    // Taken before the second thread starts, so any control call that gets through while the frame
    // is held shows up as a larger count.
    const size_t controls = codec_.Controls().size();
    // 99 is a marker for a call that has not returned yet; the finished call replaces it with 0.
    std::atomic<int32_t> result{99};
    std::thread caller([&] {
        result = encoder_.SetRates(500, 25);
        (void)encoder_.SetKeyFramePeriod(40);
    });
    // Gives the other thread time to reach the wait. If it starts late, the two checks below still
    // hold, so a slow machine cannot make them fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // EXPECT and not ASSERT up to the join: an early return would destroy a thread that can still
    // be joined, which ends the program.
    EXPECT_EQ(codec_.Controls().size(), controls);  // still waiting for the frame
    EXPECT_EQ(result.load(), 99);
    // Has to come before the join. The caller waits for the held frame, so joining first would
    // block forever.
    codec_.Hold(false);
    caller.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(codec_.Overlaps(), 0);
    ASSERT_TRUE(sink_.WaitFor(1));
    // The last control record carries both changes: the key period call builds on the record that
    // SetRates left, so 500 is still in it.
    EXPECT_EQ(codec_.Controls().back().iKeyInterval, 40);
    EXPECT_EQ(codec_.Controls().back().iBitRate, 500);
}

TEST_F(H264EncoderTest, PixelBufferFramesAreConvertedIntoThePool)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    std::vector<uint8_t> luma(176 * 144, 100);
    // One interleaved chroma plane: 72 rows of 88 Cb/Cr pairs, 176 bytes a row.
    std::vector<uint8_t> chroma(176 * 72);
    for (size_t i = 0; i < chroma.size(); i += 2) {
        chroma[i] = 30;       // Cb
        chroma[i + 1] = 200;  // Cr
    }
    // The test never deletes this buffer; the frame is marked as its owner by ownsPixelBuffer. It
    // must outlive the first encode, since its height is changed and it is used again further
    // down.
    auto *buffer = new vme_engine::CpuPixelBuffer();
    buffer->planes[0] = luma.data();
    buffer->planes[1] = chroma.data();
    buffer->strides[0] = 176;
    buffer->strides[1] = 176;
    buffer->width = 176;
    buffer->height = 144;
    vme_engine::PixelBufferFrame frame;
    frame.pixelBuffer = buffer;
    frame.ownsPixelBuffer = 1;
    frame.width = 176;
    frame.height = 144;
    frame.captureTime = 4500;
    frame.rotation = 90;
    // Holding the codec keeps the frame's pool entry in use, so the planes can be read below
    // before anything else is written there.
    codec_.Hold(true);
    VideoFrameType type = vme_engine::kDeltaFrame;
    ASSERT_EQ(encoder_.EncodePixelBuffer(frame, nullptr, type, 0), 0);
    ASSERT_TRUE(codec_.WaitHeld());
    // Copies the input record but not the pixels. pY, pU and pV still point into the pool entry,
    // so they are read before the hold is lifted.
    const IVL264E_INARGS in = codec_.Inputs()[0];
    EXPECT_EQ(in.pY[0], 100);
    EXPECT_EQ(in.pY[176 * 144 - 1], 100);
    // The interleaved plane was split: all Cb samples went to U (30) and all Cr samples to V
    // (200). Checking the last V sample, 88 * 72 - 1, shows that the split covers the whole plane.
    EXPECT_EQ(in.pU[0], 30);
    EXPECT_EQ(in.pV[88 * 72 - 1], 200);
    codec_.Hold(false);
    ASSERT_TRUE(sink_.WaitFor(1));
    EXPECT_EQ(sink_.Images()[0].record._rotation, 90u);
    // The capture time of the pixel buffer frame becomes the time stamp of the encoded image.
    EXPECT_EQ(sink_.Images()[0].record._timeStamp, 4500u);
    ASSERT_TRUE(WaitIdle());

    // A buffer smaller than the frame is refused and the entry returned.
    buffer->height = 100;
    EXPECT_EQ(encoder_.EncodePixelBuffer(frame, nullptr, type, 0), vme_engine::VCM_ERROR);
    // The refusal comes after an entry was taken, so it has to be given back. Losing it would
    // shrink the pool for every later frame.
    EXPECT_EQ(encoder_.FreeEntries(), 2);
    vme_engine::PixelBufferFrame empty;
    EXPECT_EQ(encoder_.EncodePixelBuffer(empty, nullptr, type, 0), vme_engine::VCM_PARAMETER_ERROR);
}

TEST_F(H264EncoderTest, OversizedFrameIsRefusedAndTheKeyRequestStaysPending)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    EncodeAndWait(176, 144, 1);
    EncodeAndWait(176, 144, 2);
    // Shows that no key frame is pending beforehand, so the IDR at the end can only come from the
    // refused requests.
    ASSERT_EQ(codec_.Inputs()[1].bForceIdr, 0u);

    // Longer than a pool entry, with a key-frame request.
    std::vector<uint8_t> big(H264Encoder::kPoolEntryBytes + 16, 7);
    RawImage image;
    // The dimensions stay ordinary, so only the length can cause this refusal.
    image._width = 176;
    image._height = 144;
    image._buffer = big.data();
    image._length = static_cast<uint32_t>(big.size());
    VideoFrameType type = vme_engine::kKeyFrame;
    EXPECT_EQ(encoder_.Encode(image, nullptr, type, 0), vme_engine::VCM_PARAMETER_ERROR);
    // A picture size beyond an entry, with a short length.
    RawImage huge = Picture(176, 144, 5);
    // The reverse case: the length stays at 38016 but the dimensions call for 4096 * 4096 * 3 / 2
    // = 25165824 bytes. Checking the length alone would let this frame through.
    huge._width = 4096;
    huge._height = 4096;
    EXPECT_EQ(encoder_.Encode(huge, nullptr, type, 0), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(encoder_.FreeEntries(), 2);
    EXPECT_EQ(codec_.Inputs().size(), 2u);

    // The next ordinary frame carries the pending key-frame request.
    EncodeAndWait(176, 144, 3);
    ASSERT_EQ(codec_.Inputs().size(), 3u);
    // EncodeAndWait asked for a delta frame here, so the forced IDR is the request carried over
    // from the refused frames.
    EXPECT_EQ(codec_.Inputs()[2].bForceIdr, 1u);
    EXPECT_EQ(sink_.Images().back().record._frameType, vme_engine::kKeyFrame);
}

TEST_F(H264EncoderTest, SizeChangeGivesAnIdrAtTheNewSizeWithWidthAndHeightInPlace)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(640, 360), 1, 1200, 0), 0);
    EncodeAndWait(640, 360, 1);
    EncodeAndWait(640, 360, 2);
    // There is no InitEncode in between: the size of the frame itself makes the encoder switch.
    EncodeAndWait(320, 180, 3);
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].record._frameType, vme_engine::kAltRefFrame);
    EXPECT_EQ(images[2].record._frameType, vme_engine::kKeyFrame);
    EXPECT_EQ(images[0].record._encodedWidth, 640u);
    EXPECT_EQ(images[0].record._encodedHeight, 360u);
    EXPECT_EQ(images[2].record._encodedWidth, 320u);
    EXPECT_EQ(images[2].record._encodedHeight, 180u);
    const auto inputs = codec_.Inputs();
    EXPECT_EQ(inputs[2].bForceIdr, 1u);
    // The planes of the new size follow each other in the entry.
    EXPECT_EQ(inputs[2].pU - inputs[2].pY, 320 * 180);
    // U starts after 320 * 180 = 57600 luma bytes and takes a quarter of that, 14400, so V starts
    // at 72000. Offsets left from 640x360 would fail here.
    EXPECT_EQ(inputs[2].pV - inputs[2].pY, 320 * 180 * 5 / 4);
    EXPECT_EQ(encoder_.ControlRecord().iImgWidth, 320);
    EXPECT_EQ(encoder_.ControlRecord().iImgStride, 320);
    // A requested key frame and a caller-side request both force an IDR.
    EncodeAndWait(320, 180, 4, vme_engine::kKeyFrame);
    EXPECT_EQ(codec_.Inputs()[3].bForceIdr, 1u);
    // The second route to an IDR: the request comes from the sink, while the frame itself is
    // passed as a delta frame.
    sink_.keyRequest = 1;
    EncodeAndWait(320, 180, 5);
    EXPECT_EQ(codec_.Inputs()[4].bForceIdr, 1u);
}

TEST_F(H264EncoderTest, SetRatesCasesAndRefusalRestores)
{
    H264Encoder idle(&FakeH264EncoderCodec::Api());
    EXPECT_EQ(idle.SetRates(500, 30), vme_engine::VCM_UNINITIALIZED);
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    struct Case {
        uint32_t bitrate;
        uint32_t frameRate;
        int32_t result;
        int32_t bitRate;
        float fps;
    };
    // The rows run in order on one encoder and each starts from the state the last one left. The
    // two refused rows therefore expect 500 and 30.0 from the first row, not the initial 300.
    const Case cases[] = {
        {500, 0xFFFFFFFF, 0, 500, 30.0F},  // only the bit rate
        {500, 61, -4, 500, 30.0F},
        {500, 0, -4, 500, 30.0F},
        {1000, 30, 0, 800, 30.0F},         // capped at the maximum
        {200, 15, 0, 200, 15.0F},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encoder_.SetRates(c.bitrate, c.frameRate), c.result) << c.bitrate << "/" << c.frameRate;
        EXPECT_EQ(encoder_.ControlRecord().iBitRate, c.bitRate);
        EXPECT_EQ(encoder_.ControlRecord().iMaxBitRate, 800);
        EXPECT_EQ(encoder_.ControlRecord().fFrameRate, c.fps);
        // For a refused row the last record is still that of an earlier accepted call, so this
        // holds there too.
        EXPECT_EQ(codec_.Controls().back().iBitRate, c.bitRate);
    }
    // From here on the fake answers control calls with this error code, until it is set back.
    codec_.controlResult = 0xF0103001;
    EXPECT_EQ(encoder_.SetRates(600, 20), vme_engine::VCM_ERROR);
    // Back to 200 and 15.0, the last accepted pair in the table, and not to the initial settings.
    EXPECT_EQ(encoder_.ControlRecord().iBitRate, 200);
    EXPECT_EQ(encoder_.ControlRecord().fFrameRate, 15.0F);
    EXPECT_EQ(codec_.Controls().back().iBitRate, 600);  // what the codec refused
}

TEST_F(H264EncoderTest, ThreeLayerRatioModeFollowsBitsPerFrame)
{
    struct Case {
        uint16_t width;
        uint16_t height;
        uint32_t kbit;
        int32_t mode;
    };
    // The compared figure is the rate divided by the 30 frames per second passed to SetRates: 900
    // / 30 = 30. The limits are exclusive, so exactly 29 or 65 stays in mode 3.
    const Case cases[] = {
        {640, 360, 900, 2},   // 30 bits per frame > 29
        {640, 360, 870, 3},   // 29: not above
        {1280, 720, 2280, 1}, // 76 > 75
        {1280, 720, 2100, 2}, // 70 > 65
        {1280, 720, 1950, 3}, // 65
        {176, 144, 9000, 3},  // a size outside the table keeps the mode
    };
    for (const Case &c : cases) {
        vme_engine::VideoCodec s = Settings(c.width, c.height);
        s.maxBitrate = 0;  // below the start: both become the start rate
        s.startBitrate = 100;
        s.encoderMode = 2;
        s.codecSpecific.H264.temporalLayerMode = 3;
        ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
        // Every row starts from mode 3, so the rows that expect 3 show that SetRates left it
        // alone.
        ASSERT_EQ(encoder_.ControlRecord().i3PpDiffRatioMode, 3);
        // The maximum is only 100 after the start, yet the modes below follow the rate asked for:
        // 900 / 30 gives 30, where 100 / 30 would be about 3.
        ASSERT_EQ(encoder_.ControlRecord().iMaxBitRate, 100);
        codec_.controlResult = 0;
        EXPECT_EQ(encoder_.SetRates(c.kbit, 30), 0);
        EXPECT_EQ(encoder_.ControlRecord().i3PpDiffRatioMode, c.mode) << c.width << " " << c.kbit;
    }
    // A refusal restores the rates but keeps the new ratio mode.
    codec_.controlResult = 0xF0103001;
    vme_engine::VideoCodec s = Settings(640, 360);
    // InitEncode sends control settings as well and fails when the codec refuses them, so the
    // refusal is switched on only after it.
    codec_.controlResult = 0;
    s.encoderMode = 2;
    s.codecSpecific.H264.temporalLayerMode = 3;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    codec_.controlResult = 0xF0103001;
    EXPECT_EQ(encoder_.SetRates(900, 30), vme_engine::VCM_ERROR);
    // 900 / 30 = 30 is above 29, so the mode moved to 2 and stayed there although the codec
    // refused the call.
    EXPECT_EQ(encoder_.ControlRecord().i3PpDiffRatioMode, 2);
    EXPECT_EQ(encoder_.ControlRecord().iBitRate, 300);
}

TEST_F(H264EncoderTest, KeyPeriodAndQualityOverridesRestore)
{
    H264Encoder idle(&FakeH264EncoderCodec::Api());
    EXPECT_EQ(idle.SetKeyFramePeriod(50), vme_engine::VCM_UNINITIALIZED);
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    // Refused before anything is stored: the override that follows still starts from the period of
    // 100.
    EXPECT_EQ(encoder_.SetKeyFramePeriod(301), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(encoder_.SetKeyFramePeriod(50), 0);
    EXPECT_EQ(encoder_.ControlRecord().iKeyInterval, 50);
    EXPECT_EQ(codec_.Controls().back().iKeyInterval, 50);
    // A second override on top of the first. It makes the restore below meaningful, which must
    // return to 100 and not to 50.
    EXPECT_EQ(encoder_.SetKeyFramePeriod(60), 0);
    const size_t controls = codec_.Controls().size();
    EXPECT_EQ(encoder_.SetKeyFramePeriod(60), 0);  // unchanged: no codec call
    EXPECT_EQ(codec_.Controls().size(), controls);
    EXPECT_EQ(encoder_.SetKeyFramePeriod(0xFFFF), 0);  // the period before the first override
    EXPECT_EQ(encoder_.ControlRecord().iKeyInterval, 100);
    codec_.controlResult = 0xF0103001;
    // The codec refuses, so the record keeps the period it had before the call.
    EXPECT_EQ(encoder_.SetKeyFramePeriod(20), vme_engine::VCM_ERROR);
    EXPECT_EQ(encoder_.ControlRecord().iKeyInterval, 100);
    codec_.controlResult = 0;

    EXPECT_EQ(encoder_.SetCodecQuality(5), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(encoder_.SetCodecQuality(2), 0);
    EXPECT_EQ(encoder_.ControlRecord().eQuality, 2u);
    codec_.controlResult = 0xF0103001;
    EXPECT_EQ(encoder_.SetCodecQuality(1), vme_engine::VCM_ERROR);
    EXPECT_EQ(encoder_.ControlRecord().eQuality, 2u);
    codec_.controlResult = 0;
    // 0xFFFF lifts the override, as it does for the key period: the quality returns to 0, the
    // value before the first override, not to the 2 set in between.
    EXPECT_EQ(encoder_.SetCodecQuality(0xFFFF), 0);
    EXPECT_EQ(encoder_.ControlRecord().eQuality, 0u);
}

TEST_F(H264EncoderTest, TemporalLayerModesAndReferenceCounts)
{
    struct Case {
        int32_t mode;
        uint32_t hierarchical;
        uint32_t layers;
        uint32_t smallP;
        int32_t ratio;
        int32_t shortTerm;
    };
    // Columns follow the struct: mode, hierarchical flag, layers, small P frames, ratio mode,
    // short-term references. Mode 4 gives the same record as mode 0, and only mode 3 needs a
    // second short-term reference.
    const Case cases[] = {{0, 0, 0, 0, 0, 1}, {1, 1, 2, 1, 0, 1}, {2, 1, 2, 2, 0, 1}, {3, 1, 3, 1, 3, 2},
                          {4, 0, 0, 0, 0, 1}};
    for (const Case &c : cases) {
        vme_engine::VideoCodec s = Settings();
        s.codecSpecific.H264.temporalLayerMode = c.mode;
        // Long-term references are switched on in one row only, so the same loop checks both
        // answers below: 14 with them and 0 without.
        s.enableLtrf = c.mode == 2 ? 1 : 0;
        ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
        const IVL264E_CTRL_PARAM &ctrl = encoder_.ControlRecord();
        EXPECT_EQ(ctrl.iHierarchical_flag, c.hierarchical) << c.mode;
        EXPECT_EQ(ctrl.temporallayer_num, c.layers) << c.mode;
        EXPECT_EQ(ctrl.iSmallPFrame_num, c.smallP) << c.mode;
        EXPECT_EQ(ctrl.i3PpDiffRatioMode, c.ratio) << c.mode;
        const IVL264E_INIT_PARAM init = codec_.Init();
        EXPECT_EQ(init.iShortTermRefFrmCnt, c.shortTerm);
        EXPECT_EQ(init.iLongTermRefFrmCnt, c.mode == 2 ? 14 : 0);
        EXPECT_EQ(init.iLongTermRefFrmInterval, c.mode == 2 ? 14 : 0);
        EXPECT_EQ(init.iThreadNum, 1);
        EXPECT_EQ(init.iMaxWidth, 1280);
        EXPECT_EQ(init.iRefNum, 1);
    }
}

TEST_F(H264EncoderTest, EqualSettingsKeepCodecAndThreadOthersRecreate)
{
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    // Kept to show that equal settings leave the very same codec instance in place, beyond what
    // the counts say.
    const IVL264E_HANDLE handle = encoder_.CodecHandle();
    EncodeAndWait(176, 144, 1);
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    EXPECT_EQ(codec_.Creates(), 1);
    EXPECT_EQ(codec_.Deletes(), 0);
    EXPECT_EQ(encoder_.CodecHandle(), handle);
    EncodeAndWait(176, 144, 2);  // the same thread still encodes
    // No IDR is forced after the repeated InitEncode, so the stream goes on as if it had not been
    // called.
    EXPECT_EQ(codec_.Inputs()[1].bForceIdr, 0u);

    vme_engine::VideoCodec other = Settings();
    // One changed field is enough to delete the codec and create another.
    other.codecSpecific.H264.keyFrameInterval = 50;
    ASSERT_EQ(encoder_.InitEncode(other, 1, 1200, 0), 0);
    EXPECT_EQ(codec_.Creates(), 2);
    EXPECT_EQ(codec_.Deletes(), 1);
    EncodeAndWait(176, 144, 3);
    EXPECT_EQ(sink_.Images().size(), 3u);

    // Release, then Init again: a new codec and a running thread.
    EXPECT_EQ(encoder_.Release(), 0);
    // After Release the encoder refuses frames until the next InitEncode.
    EXPECT_EQ(EncodeOne(176, 144, 4), vme_engine::VCM_UNINITIALIZED);
    ASSERT_EQ(encoder_.InitEncode(other, 1, 1200, 0), 0);
    EXPECT_EQ(codec_.Creates(), 3);
    EncodeAndWait(176, 144, 5);
    EXPECT_EQ(sink_.Images().back().record._timeStamp, 5u);
    // Reset keeps the thread and makes a new codec instance.
    EXPECT_EQ(encoder_.Reset(), 0);
    // One create more than the three so far; encoding then goes on without a new InitEncode.
    EXPECT_EQ(codec_.Creates(), 4);
    EncodeAndWait(176, 144, 6);
}

// Two processes, each with an encoder at the same address (allocators that
// place objects alike in every process, as the sanitizers' do, make this
// common when test programs run side by side): each encoder's thread wakes
// for its own frames only, so every frame of both comes out.
TEST_F(H264EncoderTest, EncodersOfTwoProcessesAtOneAddressEachEncodeEveryFrame)
{
    constexpr uint32_t kFramesEach = 40;
    // The parent's encoder is built; no thread runs yet, so the fork is safe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // From here the child works on its own copies of codec_, sink_ and pixels_, so its frames
    // never show up in the parent's sink.
    if (child == 0) {
        // The child's copy of encoder_ is left as it is (its resources are
        // the parent's); a second encoder is built in its place.
        auto *twin = ::new (static_cast<void *>(&encoder_)) H264Encoder(&FakeH264EncoderCodec::Api());
        (void)twin->RegisterEncodeCompleteCallback(&sink_);
        // The exit status tells the parent what went wrong: 2 for a failed start, 3 for a refused
        // or lost frame, 0 for success.
        int status = twin->InitEncode(Settings(), 1, 1200, 0) == 0 ? 0 : 2;
        for (uint32_t i = 1; status == 0 && i <= kFramesEach; ++i) {
            RawImage image = Picture(176, 144, 1000 + i);
            VideoFrameType type = vme_engine::kDeltaFrame;
            // Frames go one at a time. WaitFor(i) expects the i-th image, so a single missed
            // wake-up shows at the frame it concerns.
            if (twin->Encode(image, nullptr, type, 0) != 0 || !sink_.WaitFor(i)) {
                status = 3;
            }
        }
        // _exit ends the child without running destructors, exit handlers or the rest of the test
        // program, which would otherwise run a second time in this process.
        _exit(status);
    }
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    for (uint32_t i = 1; i <= kFramesEach; ++i) {
        ASSERT_EQ(EncodeOne(176, 144, i), 0);
        EXPECT_TRUE(sink_.WaitFor(i)) << "frame " << i << " was not encoded";
        // A lost frame leaves the loop but not the test, so waitpid below still collects the
        // child.
        if (HasFailure()) {
            break;
        }
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked first because WEXITSTATUS has a meaning only for a process that exited normally and
    // was not ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process's encoder lost a frame";
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), kFramesEach);
    for (uint32_t i = 0; i < kFramesEach; ++i) {
        // Time stamps 1 to 40 in order: nothing lost, repeated or swapped.
        EXPECT_EQ(images[i].record._timeStamp, i + 1);
    }
}

TEST_F(H264EncoderTest, ArgumentChecksAndFixedAnswers)
{
    struct Bad {
        uint8_t fps;
        uint16_t width;
        int32_t cores;
    };
    // Each row breaks one rule and keeps the others valid: frame rate 0, frame rate 61, width 0
    // and no cores.
    for (const Bad &b : {Bad{0, 176, 1}, Bad{61, 176, 1}, Bad{30, 0, 1}, Bad{30, 176, 0}}) {
        vme_engine::VideoCodec s = Settings();
        s.maxFramerate = b.fps;
        s.width = b.width;
        EXPECT_EQ(encoder_.InitEncode(s, b.cores, 1200, 0), vme_engine::VCM_PARAMETER_ERROR);
    }
    // The failed starts above left the encoder uninitialised, so a valid picture is refused here.
    EXPECT_EQ(EncodeOne(176, 144, 1), vme_engine::VCM_UNINITIALIZED);
    EXPECT_EQ(encoder_.Reset(), vme_engine::VCM_UNINITIALIZED);
    codec_.controlResult = 0xF0103001;
    // The arguments are valid this time; the codec's refusal alone makes the start fail. The
    // successful start just after shows that the encoder can still be used.
    EXPECT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), vme_engine::VCM_ERROR);
    codec_.controlResult = 0;
    ASSERT_EQ(encoder_.InitEncode(Settings(), 1, 1200, 0), 0);
    RawImage none = Picture(176, 144, 1);
    none._buffer = nullptr;
    VideoFrameType type = vme_engine::kDeltaFrame;
    EXPECT_EQ(encoder_.Encode(none, nullptr, type, 0), vme_engine::VCM_PARAMETER_ERROR);
    H264Encoder noCallback;  // the own library: the call stops before it
    ASSERT_EQ(noCallback.InitEncode(Settings(), 1, 1200, 0), 0);
    RawImage image = Picture(176, 144, 1);
    EXPECT_EQ(noCallback.Encode(image, nullptr, type, 0), vme_engine::VCM_UNINITIALIZED);
    noCallback.Release();

    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(encoder_.GetResizeResolution(640, 360, 0, w, h), vme_engine::VCM_PARAMETER_ERROR);
    // The argument that was refused as 0 divides both sides: 640 / 2 = 320 and 360 / 2 = 180.
    EXPECT_EQ(encoder_.GetResizeResolution(640, 360, 2, w, h), 0);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 180u);
    EXPECT_EQ(encoder_.IsVideoScene(), 1);
    // The version text has 22 characters including the line feed, so 23 bytes with the terminator
    // just fit and 22 are refused.
    char text[23];
    EXPECT_EQ(H264Encoder::Version(text, sizeof(text) - 1), vme_engine::VCM_PARAMETER_ERROR);
    EXPECT_EQ(H264Encoder::Version(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "VL/H264 version 1.0.0\n");
    // Bits 5 and 6 of the header byte are nal_ref_idc: 0x41 gives 2, a reference, and 0x01 gives
    // 0. The two arrays also cover both start code lengths, four and three bytes.
    const uint8_t ref[] = {0, 0, 0, 1, 0x41};
    const uint8_t nonRef[] = {0, 0, 1, 0x01};
    EXPECT_EQ(encoder_.IsReferenceNal(ref, sizeof(ref)), 1);
    EXPECT_EQ(encoder_.IsReferenceNal(nonRef, sizeof(nonRef)), 0);

    // The frame costs of the last frame travel as the bits of two doubles.
    EncodeAndWait(176, 144, 2);
    uint64_t first = 0;
    uint64_t second = 0;
    encoder_.GetFrameCost(first, second);
    double a = 0;
    double b = 0;
    // Copying the bytes reads the doubles back without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&a, &first, sizeof(a));
    std::memcpy(&b, &second, sizeof(b));
    // 0.25 and 2.5 have exact binary forms, so an exact comparison is right.
    EXPECT_EQ(a, 0.25);
    EXPECT_EQ(b, 2.5);
    vme_engine::VideoEncoderStatistics stats{};
    EXPECT_EQ(encoder_.GetStatistics(stats), 0);
    EXPECT_GE(stats.framesEncoded, 1u);
    EXPECT_GE(stats.keyFrames, 1u);
    EXPECT_EQ(stats.maxBitrate, 800u);
    EXPECT_EQ(stats.currentBitrate, 300u);
}

TEST_F(H264EncoderTest, LowRateModeGivesTypeFive)
{
    vme_engine::VideoCodec s = Settings();
    // The low-rate type needs this mode together with the very low rate and the single frame per
    // second set below.
    s.encoderMode = 1;
    s.startBitrate = 10;
    s.maxBitrate = 10;
    s.maxFramerate = 1;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    EncodeAndWait(176, 144, 1);
    EncodeAndWait(176, 144, 2);
    for (const auto &image : sink_.Images()) {
        // This includes the first image: its type is the low-rate one, although a first frame is
        // otherwise reported as a key frame.
        EXPECT_EQ(image.record._frameType, vme_engine::kLowRateFrame);
    }
    // Another frame rate leaves the ordinary types.
    ASSERT_EQ(encoder_.SetRates(10, 2), 0);
    EncodeAndWait(176, 144, 3);
    // Only the frame rate moved from 1 to 2; mode and bit rate are as before.
    EXPECT_EQ(sink_.Images().back().record._frameType, vme_engine::kAltRefFrame);
}

TEST_F(H264EncoderTest, LongTermReferencesMarkTheFirstFrameAsKey)
{
    vme_engine::VideoCodec s = Settings();
    s.enableLtrf = 1;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    EncodeAndWait(176, 144, 9000);
    const auto inputs = codec_.Inputs();
    EXPECT_EQ(inputs[0].bForceIdr, 1u);
    EXPECT_EQ(inputs[0].bCurFrmMarkLTR, 1u);
    // Nothing has been acknowledged yet, so there is no long-term reference to predict from and
    // the index is -1.
    EXPECT_EQ(inputs[0].iLTRFIdxArray[0], -1);
    const auto images = sink_.Images();
    EXPECT_EQ(images[0].record._isMarkLtr, 1u);
    EXPECT_EQ(encoder_.Ltr().Poc(0), 0);
    // The acknowledgement names a frame by its time stamp, so the one stored here has to match the
    // 9000 passed to SetLtrfInfo.
    EXPECT_EQ(encoder_.Ltr().FrameTs(0), 9000u);
    // The receiver acknowledges it: it becomes the reference in use.
    uint16_t interval = 0;
    encoder_.SetLtrfInfo(9000, 100, 1, interval);
    EXPECT_EQ(encoder_.Ltr().CurrentRefPoc(), 0);
    EXPECT_EQ(encoder_.Ltr().AckState(0), 1);
    EncodeAndWait(176, 144, 12000);
    const auto after = codec_.Inputs();
    // Without the acknowledgement this frame could not build on a long-term reference. The
    // sequence is: mark, acknowledge, then use, with index 0 naming the marked first frame.
    EXPECT_EQ(after[1].bRefBaseLTRF, 1u);
    EXPECT_EQ(after[1].iLTRFIdxArray[0], 0);
    EXPECT_EQ(sink_.Images()[1].record._useLtrf, 1u);

    // Without long-term references every index is -1 and nothing is marked.
    vme_engine::VideoCodec plain = Settings();
    // These settings differ in enableLtrf, so they start the codec anew and the marks of the first
    // part must not carry over.
    ASSERT_EQ(encoder_.InitEncode(plain, 1, 1200, 0), 0);
    EncodeAndWait(176, 144, 15000);
    const auto last = codec_.Inputs().back();
    EXPECT_EQ(last.bCurFrmMarkLTR, 0u);
    for (int32_t index : last.iLTRFIdxArray) {
        EXPECT_EQ(index, -1);
    }
    EXPECT_EQ(sink_.Images().back().record._isMarkLtr, 0u);
}

}  // namespace
