// Render objects over the recording fake core: limits and views, render
// modes, parameters on a renderer and through the decoder (recorded and
// applied at binding), streams, start and stop, attributes, time-out and
// pushed images, snapshots, statistics, the calls of other platforms, and
// binding racing the deletion of the render object and of its stream.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "video_engine/common/jpeg_coder.h"
#include "vme_v_media_test_env.h"

namespace vme_test {
namespace {

using RenderTest = VmeVMediaTest;

VME_V_RENDER_PARAMS RenderParams(uint32_t mode, uint32_t rotation, uint32_t mirrorX, uint32_t mirrorY, uint32_t fps)
{
    return VME_V_RENDER_PARAMS{mode, rotation, mirrorX, mirrorY, fps};
}

TEST_F(RenderTest, LimitsViewsAndModes)
{
    struct Case {
        uint32_t mode;
        uint32_t engineType;
        bool renderer;
    };
    const Case cases[] = {{20, 40, true},  {21, 41, true},  {30, 34, true},    {31, 35, true},
                          {32, 32, false}, {33, 33, false}, {0, 0xF007, true}, {7, 0xF007, true}};
    int view = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const int before = core_.Count("ViERender::CreateRenderer");
        VME_V_RENDER_HANDLE handle = CreateRender(View(view++), c.mode);
        EXPECT_EQ(c.engineType, Rnd(handle)->uiEngineRenderType);
        EXPECT_EQ(c.renderer ? 1U : 0U, Rnd(handle)->bRendererCreated);
        EXPECT_EQ(before + (c.renderer ? 1 : 0), core_.Count("ViERender::CreateRenderer"));
        if (c.renderer) {
            EXPECT_EQ(static_cast<int64_t>(c.engineType), LastArgs("ViERender::CreateRenderer").at(1));
        }
    }
    VME_V_RENDER_HANDLE handle = nullptr;
    // A view with a renderer is refused; two decoder-drawn objects share one.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_Create(&handle, View(0), 20));
    EXPECT_EQ(0U, VME_V_Render_Create(&handle, View(5), 33));
    EXPECT_EQ(0U, VME_V_Render_Create(&handle, View(5), 33));
    while (view < 18 - 2) {
        CreateRender(View(view++), 33);
    }
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Render_Create(&handle, View(20), 20));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_Create(nullptr, View(20), 20));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_Create(&handle, nullptr, 20));
    // The exit deletes every render object and each renderer with it.
    EXPECT_EQ(6U, Fake().render.Renderers());
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_EQ(6, core_.Count("ViERender::DeleteRenderer"));
}

TEST_F(RenderTest, CreateFailureLeavesNothing)
{
    core_.Script("ViERender::CreateRenderer", -1, 12206);
    VME_V_RENDER_HANDLE handle = View(3);
    EXPECT_EQ(12206U, VME_V_Render_Create(&handle, View(0), 20));
    EXPECT_EQ(nullptr, handle);
    for (void *slot : VmeVEngine().renderSlots) {
        EXPECT_EQ(nullptr, slot);
    }
}

TEST_F(RenderTest, ParamsOnARenderer)
{
    VME_V_RENDER_HANDLE handle = CreateRender(View(0));
    struct Case {
        VME_V_RENDER_PARAMS params;
        uint32_t expected;
    };
    const Case cases[] = {
        {RenderParams(3, 0, 0, 0, 15), VME_V_ERR_INVALID_PARAM},
        {RenderParams(1, 45, 0, 0, 15), VME_V_ERR_INVALID_PARAM},
        {RenderParams(1, 90, 0, 0, 0), VME_V_ERR_INVALID_PARAM},
        {RenderParams(1, 90, 0, 0, 31), VME_V_ERR_INVALID_PARAM},
        {RenderParams(6, 270, 1, 1, 30), 0},
    };
    for (const Case &c : cases) {
        const int before = core_.Count("ViERender::MirrorRenderStream");
        EXPECT_EQ(c.expected, VME_V_Render_SetParams(handle, &c.params));
        EXPECT_EQ(before + (c.expected == 0 ? 1 : 0), core_.Count("ViERender::MirrorRenderStream"));
    }
    EXPECT_EQ((std::vector<int64_t>{0, reinterpret_cast<intptr_t>(View(0)), 1, 0, 1}),
              LastArgs("ViERender::MirrorRenderStream"));
    EXPECT_EQ(4, LastArgs("ViERender::SetDisplayMode").at(2));
    VME_V_RENDER_PARAMS read;
    ASSERT_EQ(0U, VME_V_Render_GetParams(handle, &read));
    EXPECT_EQ(0U, read.bMirrorXAxis);
    EXPECT_EQ(1U, read.bMirrorYAxis);
    EXPECT_EQ(270U, read.eRotateAngle);
    EXPECT_EQ(6U, read.eDisplayMode);
    EXPECT_EQ(30U, read.uiFrameRate);
    // A failing step keeps what was applied before it.
    core_.Script("ViERender::SetRoation", -1, 0x91);
    const VME_V_RENDER_PARAMS next = RenderParams(2, 90, 0, 0, 10);
    EXPECT_EQ(0x91U, VME_V_Render_SetParams(handle, &next));
    ASSERT_EQ(0U, VME_V_Render_GetParams(handle, &read));
    EXPECT_EQ(2U, read.eDisplayMode);
    EXPECT_EQ(270U, read.eRotateAngle);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_SetParams(handle, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_GetParams(handle, nullptr));
}

TEST_F(RenderTest, DecoderDrawnParamsAreAppliedAtBindingOnlyWhileRequested)
{
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "state 2" : "state 1");
        VME_V_RENDER_HANDLE handle = CreateRender(View(complete ? 1 : 0), 33);
        if (!complete) {
            core_.Script("ViECodec::SetDisplayOrientation", -1, 0x17);
        }
        const VME_V_RENDER_PARAMS params = RenderParams(3, 180, 1, 1, 0);
        EXPECT_EQ(complete ? 0U : VME_V_ERR_INVALID_PARAM, VME_V_Render_SetParams(handle, &params));
        EXPECT_EQ(complete ? kVmeVRenderParamsApplied : kVmeVRenderParamsRequested, Rnd(handle)->uiParamsState);
        core_.ClearScript("ViECodec::SetDisplayOrientation");
        VME_V_DEC_HANDLE decoder = CreateDec();
        const size_t from = core_.Calls().size();
        ASSERT_EQ(0U, VME_V_Render_AddStream(handle, decoder));
        const std::vector<std::string> decoderCalls = {"ViECodec::setNativeWindow", "ViECodec::SetDisplayOrientation",
                                                       "ViECodec::setDisplayMode", "ViECodec::MirrorRenderStream"};
        EXPECT_EQ(complete ? std::vector<std::string>{"ViECodec::setNativeWindow"} : decoderCalls,
                  CallsSince(from, decoderCalls));
        if (!complete) {
            EXPECT_EQ((std::vector<int64_t>{DecChannel(decoder), 3}), LastArgs("ViECodec::setDisplayMode"));
            EXPECT_EQ((std::vector<int64_t>{DecChannel(decoder), 1, 1}), LastArgs("ViECodec::MirrorRenderStream"));
            EXPECT_EQ(180, LastArgs("ViECodec::SetDisplayOrientation").at(1));
        }
        EXPECT_EQ(decoder, Rnd(handle)->hStream);
        EXPECT_EQ(0, core_.Count("ViERender::AddRenderer"));
    }
}

TEST_F(RenderTest, StreamsStartAndStop)
{
    VME_V_RENDER_HANDLE handle = CreateRender(View(0));
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_ENC_HANDLE encoder = Create();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_AddStream(handle, encoder));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_AddStream(handle, nullptr));
    // Parameters recorded before the binding reach the renderer with it.
    const VME_V_RENDER_PARAMS params = RenderParams(1, 90, 0, 1, 15);
    ASSERT_EQ(0U, VME_V_Render_SetParams(handle, &params));
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Render_AddStream(handle, decoder));
    EXPECT_EQ((std::vector<std::string>{"ViERender::AddRenderer", "ViERender::MirrorRenderStream",
                                        "ViERender::SetDisplayMode", "ViERender::SetRoation"}),
              CallsSince(from, {"ViERender::AddRenderer", "ViERender::MirrorRenderStream", "ViERender::SetDisplayMode",
                                "ViERender::SetRoation", "ViEFile::SetRenderTimeoutImage"}));
    EXPECT_EQ(DecChannel(decoder), LastArgs("ViERender::AddRenderer").at(0));
    EXPECT_EQ(static_cast<uint32_t>(DecChannel(decoder)), Rnd(handle)->uiStreamId);
    VME_V_DEC_HANDLE second = CreateDec();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_AddStream(handle, second));

    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Render_Stop(nullptr));
    EXPECT_EQ(0U, VME_V_Render_Stop(handle));
    EXPECT_EQ(0U, VME_V_Render_Start(handle));
    EXPECT_EQ(0U, VME_V_Render_Start(handle));
    EXPECT_EQ(1, core_.Count("ViERender::StartRender"));
    EXPECT_EQ(static_cast<int64_t>(Rnd(handle)->uiRenderId), LastArgs("ViERender::StartRender").at(0));
    EXPECT_EQ(kVmeVRenderIdBase, Rnd(handle)->uiRenderId);
    core_.Script("ViERender::StopRender", -1, 0x21);
    EXPECT_EQ(0x21U, VME_V_Render_Stop(handle));
    EXPECT_EQ(1U, Rnd(handle)->bStarted);
    core_.ClearScript("ViERender::StopRender");
    // Deleting the decoder stops and unbinds every render object showing it.
    VME_V_RENDER_HANDLE other = CreateRender(View(1), 33);
    ASSERT_EQ(0U, VME_V_Render_AddStream(other, decoder));
    EXPECT_EQ(0U, VME_V_Decoder_Delete(decoder));
    EXPECT_EQ(nullptr, Rnd(handle)->hStream);
    EXPECT_EQ(0U, Rnd(handle)->bStarted);
    EXPECT_EQ(nullptr, Rnd(other)->hStream);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_RemoveStream(nullptr));
    EXPECT_EQ(0U, VME_V_Render_AddStream(handle, second));
    core_.Script("ViERender::RemoveRenderer", -1, 0x22);
    EXPECT_EQ(0x22U, VME_V_Render_RemoveStream(handle));
    EXPECT_EQ(second, Rnd(handle)->hStream);
    // A render object whose stream cannot be removed stays registered.
    EXPECT_EQ(0x22U, VME_V_Render_Delete(handle));
    EXPECT_EQ(0U, FindRenderbDeletedInVideoEngine(handle));
    core_.ClearScript("ViERender::RemoveRenderer");
    EXPECT_EQ(0U, VME_V_Render_Delete(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_Delete(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_Delete(nullptr));
}

TEST_F(RenderTest, RendererMadeAtBindingForDeferredModeAndNamedCamera)
{
    // Mode 32 makes its renderer when a capture is bound.
    VME_V_RENDER_HANDLE deferred = CreateRender(View(0), 32);
    VME_V_CAP_HANDLE camera = CreateCamera(CameraInfo("stb", kVmeVRenderAtBindCamera));
    ASSERT_EQ(0U, VME_V_Render_AddStream(deferred, camera));
    EXPECT_EQ(1U, Rnd(deferred)->bRendererCreated);
    EXPECT_EQ((std::vector<int64_t>{reinterpret_cast<intptr_t>(View(0)), 32}), LastArgs("ViERender::CreateRenderer"));
    EXPECT_EQ(static_cast<int64_t>(Cap(camera)->uiCaptureId), LastArgs("ViERender::AddRenderer").at(0));
    // A decoder-drawn object gets one too when the capture is the named camera.
    VME_V_RENDER_HANDLE drawn = CreateRender(View(1), 33);
    ASSERT_EQ(0U, VME_V_Render_AddStream(drawn, camera));
    EXPECT_EQ(1U, Rnd(drawn)->bRendererCreated);
    EXPECT_EQ(33, LastArgs("ViERender::CreateRenderer").at(1));
    // A renderer that cannot be made costs the render object.
    VME_V_RENDER_HANDLE lost = CreateRender(View(2), 32);
    VME_V_CAP_HANDLE external = CreateExternal();
    core_.Script("ViERender::CreateRenderer", -1, 12207);
    EXPECT_EQ(12207U, VME_V_Render_AddStream(lost, external));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindRenderbDeletedInVideoEngine(lost));
}

TEST_F(RenderTest, ExtendedAttributes)
{
    VME_V_RENDER_HANDLE renderer = CreateRender(View(0));
    VME_V_RENDER_HANDLE drawn = CreateRender(View(1), 33);
    uint32_t value = 256;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_SetHighExtAttribute(renderer, 102, &value));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_SetHighExtAttribute(renderer, 101, nullptr));
    EXPECT_EQ(0U, VME_V_Render_SetHighExtAttribute(renderer, 101, &value));
    EXPECT_EQ(0, LastArgs("ViERender::SetDevOrientation").at(2));
    value = 90;
    EXPECT_EQ(0U, VME_V_Render_SetHighExtAttribute(renderer, 101, &value));
    EXPECT_EQ(1, LastArgs("ViERender::SetDevOrientation").at(2));
    EXPECT_EQ(0U, VME_V_Render_SetHighExtAttribute(drawn, 101, &value));
    EXPECT_EQ(1, LastArgs("ViECodec::SetDevOrientation").at(1));
    EXPECT_EQ(0U, VME_V_Render_SetHighExtAttribute(drawn, 100, &value));
    EXPECT_EQ(1, LastArgs("ViERender::SetNeedRemainFrame").at(2));
    core_.Script("ViECodec::SetDevOrientation", -1, 0x33);
    EXPECT_EQ(0x33U, VME_V_Render_SetHighExtAttribute(drawn, 101, &value));
}

TEST_F(RenderTest, TimeOutImages)
{
    VME_V_RENDER_HANDLE handle = CreateRender(View(0));
    std::vector<uint8_t> i420(92 * 90 * 3 / 2, 0x61);
    VME_V_FRAME image = Frame(100, 92, 90, i420.data(), static_cast<uint32_t>(i420.size()));
    ASSERT_EQ(0U, VME_V_Render_SetTimeOutImage(handle, 3000, &image));
    EXPECT_NE(i420.data(), Rnd(handle)->stTimeOutImage.pcData);
    // A wrong length keeps the previous image.
    image.uiDataLen -= 1;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_SetTimeOutImage(handle, 10, &image));
    EXPECT_EQ(3000U, Rnd(handle)->uiTimeOut);
    EXPECT_EQ(92U * 90 * 3 / 2, Rnd(handle)->stTimeOutImage.uiDataLen);
    ASSERT_EQ(0U, VME_V_Render_Start(handle));
    image.uiDataLen += 1;
    EXPECT_EQ(VME_V_ERR_STARTED, VME_V_Render_SetTimeOutImage(handle, 10, &image));
    ASSERT_EQ(0U, VME_V_Render_Stop(handle));
    // A JPEG image is kept decoded, as I420 of the decoded size.
    std::vector<uint8_t> picture(160 * 120 * 3 / 2, 0x80);
    vme_engine::RawImage raw{};
    raw._buffer = picture.data();
    raw._length = static_cast<uint32_t>(picture.size());
    raw._size = static_cast<uint32_t>(picture.size());
    raw._width = 160;
    raw._height = 120;
    vme_engine::JpegEncoder encoder;
    ASSERT_EQ(0, encoder.Encode(raw));
    VME_V_FRAME jpeg = Frame(300, 160, 120, raw._buffer, raw._size);
    ASSERT_EQ(0U, VME_V_Render_SetTimeOutImage(handle, 500, &jpeg));
    EXPECT_EQ(VME_V_IMAGE_I420, Rnd(handle)->stTimeOutImage.eFormat);
    EXPECT_EQ(160U * 120 * 3 / 2, Rnd(handle)->stTimeOutImage.uiDataLen);
    EXPECT_EQ(160U, Rnd(handle)->stTimeOutImage.uiWidth);
    // It reaches the engine at the next binding.
    ASSERT_EQ(0U, VME_V_Render_AddStream(handle, CreateDec()));
    const FakePicture kept = Fake().file.TimeoutImage();
    EXPECT_EQ(160U, kept.width);
    EXPECT_EQ(vme_engine::kViERawI420, kept.type);
    ASSERT_EQ(160U * 120 * 3 / 2, kept.bytes.size());
    EXPECT_NEAR(0x80, kept.bytes[0], 3);
    EXPECT_EQ(500, LastArgs("ViEFile::SetRenderTimeoutImage").at(2));
}

TEST_F(RenderTest, PushedImagesSnapshotsCallbackAndStatistics)
{
    VME_V_RENDER_HANDLE handle = CreateRender(View(0));
    std::vector<uint8_t> pixels(64 * 64 * 4, 9);
    VME_V_FRAME frame = Frame(300, 64, 64, pixels.data(), static_cast<uint32_t>(pixels.size()));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_DisplayImage(handle, &frame));
    frame.eFormat = 200;
    core_.Script("ViEFile::DisplayImage", -1, 5);
    EXPECT_EQ(0U, VME_V_Render_DisplayImage(handle, &frame));
    frame.eFormat = 100;
    EXPECT_EQ(0U, VME_V_Render_DisplayImage(handle, &frame));
    EXPECT_EQ(reinterpret_cast<intptr_t>(pixels.data()), LastArgs("ViEFile::DisplayYuvImage").at(1));
    // The engine reads the whole picture: a buffer short of it, or an empty
    // picture, is refused before the engine is asked.
    const struct {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        uint32_t length;
    } refused[] = {{200, 64, 64, 64 * 64 * 4 - 1}, {100, 64, 64, 64 * 64 * 3 / 2 - 1}, {100, 63, 63, 63 * 63 + 2 * 32 * 32 - 1},
                   {100, 0, 64, 100}, {200, 64, 0, 100}, {200, 0x10000, 0x10000, 0xFFFFFFFFU}};
    const int pushed = core_.Count("ViEFile::DisplayImage") + core_.Count("ViEFile::DisplayYuvImage");
    for (const auto &c : refused) {
        VME_V_FRAME shortFrame = Frame(c.format, c.width, c.height, pixels.data(), c.length);
        EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_DisplayImage(handle, &shortFrame)) << c.width << " " << c.length;
    }
    EXPECT_EQ(pushed, core_.Count("ViEFile::DisplayImage") + core_.Count("ViEFile::DisplayYuvImage"));

    std::vector<uint8_t> buffer(100, 0xEE);
    VME_V_FRAME snapshot = Frame(100, 1, 1, buffer.data(), 100);
    EXPECT_EQ(0U, VME_V_Render_GetSnapshot(handle, &snapshot));
    EXPECT_EQ(1U, snapshot.uiWidth);
    EXPECT_EQ(0, core_.Count("ViEFile::GetRenderSnapshot"));
    ASSERT_EQ(0U, VME_V_Render_Start(handle));
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Render_GetSnapshot(handle, &snapshot));
    EXPECT_EQ(0U, snapshot.uiWidth);
    EXPECT_EQ(0U, snapshot.uiDataLen);
    snapshot.uiDataLen = 100;
    Fake().file.SetSnapshot(FakePicture{8, 8, 0, std::vector<uint8_t>(101, 1)});
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_GetSnapshot(handle, &snapshot));
    EXPECT_EQ(100U, snapshot.uiDataLen);
    EXPECT_EQ(0xEE, buffer[0]);
    Fake().file.SetSnapshot(FakePicture{8, 8, 0, std::vector<uint8_t>(96, 1)});
    EXPECT_EQ(0U, VME_V_Render_GetSnapshot(handle, &snapshot));
    EXPECT_EQ(96U, snapshot.uiDataLen);
    EXPECT_EQ(1, buffer[95]);
    EXPECT_EQ(0xEE, buffer[96]);
    snapshot.eFormat = 200;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Render_GetSnapshot(handle, &snapshot));

    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Render_SetFrameCallBack(handle, 7, nullptr));

    vme_engine::RenderChrStatistics engine{};
    engine.renderedFrames = 1234;
    Fake().render.SetStatistics(engine);
    core_.Script("ViERender::GetIncomingFrameRate", 25);
    VME_V_RENDER_STATISTICS statistics;
    memset(&statistics, 0xAB, sizeof(statistics));
    ASSERT_EQ(0U, VME_V_Render_GetRenderStatistics(handle, &statistics));
    EXPECT_EQ(25U, statistics.uiIncomingFrameRate);
    EXPECT_EQ(1234U, statistics.stRenderChrStatics.renderedFrames);
    VME_V_RENDER_HANDLE drawn = CreateRender(View(1), 33);
    memset(&statistics, 0xAB, sizeof(statistics));
    ASSERT_EQ(0U, VME_V_Render_GetRenderStatistics(drawn, &statistics));
    EXPECT_EQ(0xABABABABU, statistics.uiIncomingFrameRate);
}

TEST(RenderUnsupported, AnswerNotSupportedEvenBeforeInit)
{
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_UseIndex(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_SetSurface(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_SetMode(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_SetRegion(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_GetRegion(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_FixLayout(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_SetStartImage(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Render_SetScaleRate(nullptr, 2.0F));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Render_Start(nullptr));
}

// Binding holds the engine mutex for its whole work: other threads deleting
// the render object or its stream meanwhile never leave it using freed
// records (ASan reports such a use).
TEST_F(RenderTest, AddStreamRacingDeletes)
{
    constexpr int kRounds = 600;
    VME_V_RENDER_HANDLE render = nullptr;
    VME_V_DEC_HANDLE decoder = nullptr;
    // Three threads kept for all rounds: each waits for the round to open,
    // does its call and reports it done.
    std::atomic<int> round{-1};
    std::atomic<int> done{0};
    auto worker = [&](int which) {
        for (int mine = 0; mine < kRounds; ++mine) {
            while (round.load() < mine) {
                std::this_thread::yield();
            }
            if (which == 0) {
                (void)VME_V_Render_AddStream(render, decoder);
            } else if (which == 1) {
                (void)VME_V_Render_Delete(render);
            } else {
                (void)VME_V_Decoder_Delete(decoder);
            }
            ++done;
        }
    };
    std::thread binder(worker, 0);
    std::thread renderDeleter(worker, 1);
    std::thread streamDeleter(worker, 2);
    for (int index = 0; index < kRounds; ++index) {
        render = CreateRender(View(0), index % 2 == 0 ? 20 : 33);
        decoder = CreateDec();
        round.store(index);
        while (done.load() < 3 * (index + 1)) {
            std::this_thread::yield();
        }
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindRenderbDeletedInVideoEngine(render));
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindDecbDeletedInVideoEngine(decoder));
    }
    binder.join();
    renderDeleter.join();
    streamDeleter.join();
    EXPECT_EQ(0U, Fake().render.Renderers());
}

}  // namespace
}  // namespace vme_test
