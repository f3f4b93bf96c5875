// Capture objects over the recording fake core: type limits, parameters,
// start and stop, the encoder links, external frames (with the padded copy
// of short JPEG frames), deletion, camera enumeration, the image check,
// preview, snapshots, statistics and the calls of other platforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vme_v_media_test_env.h"

namespace vme_test {
namespace {

using CaptureTest = VmeVMediaTest;

// Covers how many captures of each type may exist at once and how ids are given out. One camera is
// the limit, so a second is refused while registry slots are still free; two externals are the
// limit, which shows only once the camera's slot is free again. The order of creates and deletes
// matters, because a full registry gives the same error as a type limit.
TEST_F(CaptureTest, TypeLimitsAndIds)
{
    VME_V_CAP_HANDLE camera = CreateCamera();
    VME_V_CAP_HANDLE handle = nullptr;
    const VME_V_CAMERA_INFO second = CameraInfo("back", "Back");
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Capture_Create(&handle, &second, 0));
    VME_V_CAP_HANDLE first = CreateExternal();
    // Deleting and creating again shows that a slot is reusable: the new object ends up with id
    // base + 1, although it is the third capture created here.
    EXPECT_EQ(0U, VME_V_Capture_Delete(first));
    first = CreateExternal();
    VME_V_CAP_HANDLE other = CreateExternal();
    // The registry is full now (three slots); delete one to see the type limit.
    EXPECT_EQ(0U, VME_V_Capture_Delete(camera));
    // Two externals exist and one slot is free at this point, so the refusal can only come from
    // the limit for externals.
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Capture_Create(&handle, nullptr, 0));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_Create(nullptr, nullptr, 0));
    EXPECT_EQ(kVmeVCaptureIdBase + 1, Cap(first)->uiCaptureId);
    EXPECT_EQ(kVmeVCaptureIdBase + 2, Cap(other)->uiCaptureId);
    EXPECT_EQ(static_cast<uint32_t>(VME_V_CAPTURE_EXTERNAL), Cap(other)->eCaptureType);
    EXPECT_EQ(kVmeVCaptureMagic, Cap(other)->uiCapMask);
    // A camera the engine cannot open: 12306 and 12311 become 0xFF000002.
    for (uint32_t engineError : {12306U, 12311U, 777U}) {
        // The camera was deleted above, so the create gets past the type limit and reaches the
        // engine. The three rounds share one free slot: if a failed create kept it, the next round
        // would answer VME_V_ERR_NO_RESOURCE instead of the engine's error.
        core_.Script("ViECapture::AllocateCaptureDevice", -1, engineError);
        // A non-null start value makes the check below meaningful: a failed create has to
        // overwrite the caller's handle with null, not just leave it alone.
        handle = reinterpret_cast<VME_V_CAP_HANDLE>(&engineError);
        const VME_V_CAMERA_INFO info = CameraInfo();
        // 777 stands for an error without a special mapping and comes back unchanged.
        EXPECT_EQ(engineError == 777U ? 777U : kVmeVCameraAllocateFailed, VME_V_Capture_Create(&handle, &info, 0));
        EXPECT_EQ(nullptr, handle);
    }
}

// Each refused row breaks one bound and keeps the other values valid. The accepted ranges shown
// are inclusive at the edges: width 90 to 1920, height up to 1200, frame rate 2 to 30.
TEST_F(CaptureTest, CameraParameterBoundsAndExternalSkipsThem)
{
    struct Case {
        uint32_t width, height, fps, expected;
    };
    const Case cases[] = {
        {1920, 1200, 30, 0},
        {1921, 480, 30, VME_V_ERR_INVALID_PARAM},
        {640, 1201, 30, VME_V_ERR_INVALID_PARAM},
        {90, 90, 2, 0},
        {89, 480, 30, VME_V_ERR_INVALID_PARAM},
        {640, 480, 1, VME_V_ERR_INVALID_PARAM},
        {640, 480, 31, VME_V_ERR_INVALID_PARAM},
    };
    VME_V_CAP_HANDLE camera = CreateCamera();
    VME_V_CAP_HANDLE external = CreateExternal();
    // Both captures get the same parameters in each round, so the call counts are taken again
    // between the two calls.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
        VME_V_CAPTURE_PARAMS params = CaptureParams(c.width, c.height, c.fps);
        const int before = core_.Count("ViECapture::SetCaptureParams");
        EXPECT_EQ(c.expected, VME_V_Capture_SetParams(camera, &params));
        // A refused set must leave the count as it was, which shows that the bounds are checked
        // before the engine is called.
        EXPECT_EQ(before + (c.expected == 0 ? 1 : 0), core_.Count("ViECapture::SetCaptureParams"));
        const int externalBefore = core_.Count("ViECapture::SetCaptureParams");
        EXPECT_EQ(0U, VME_V_Capture_SetParams(external, &params));
        // For an external capture the call succeeds even for the rows a camera refuses, and
        // SetCaptureParams is not called.
        EXPECT_EQ(externalBefore, core_.Count("ViECapture::SetCaptureParams"));
    }
    // Size and rate here are all above the camera maxima, so no hidden upper bound of that kind
    // applies to externals.
    VME_V_CAPTURE_PARAMS wide = CaptureParams(4000, 3000, 60);
    EXPECT_EQ(0U, VME_V_Capture_SetParams(external, &wide));
}

// Source and rotation are corrected in different ways. An unknown source (5) becomes 0 in the
// caller's struct and in the stored copy. An unknown rotation (45) is sent to the engine as 0, yet
// GetParams still returns 45. Valid values, 270 and 1, pass through unchanged. Camera and external
// behave alike.
TEST_F(CaptureTest, SourceAndRotationAreNormalisedAsSpecified)
{
    for (VME_V_CAP_HANDLE handle : {CreateCamera(), CreateExternal()}) {
        VME_V_CAPTURE_PARAMS params = CaptureParams();
        // Nothing has been set yet, so there is nothing to read: GetParams depends on an earlier
        // successful SetParams.
        EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Capture_GetParams(handle, &params));
        params.eCaptureSource = 5;
        params.eRotationType = 45;
        EXPECT_EQ(0U, VME_V_Capture_SetParams(handle, &params));
        // The caller's own struct is changed by the call, which is why SetParams takes a non-const
        // pointer here.
        EXPECT_EQ(0U, params.eCaptureSource);
        EXPECT_EQ((std::vector<int64_t>{Cap(handle)->uiCaptureId, 0}), LastArgs("ViECapture::SetRotateCapturedFrames"));
        VME_V_CAPTURE_PARAMS read;
        ASSERT_EQ(0U, VME_V_Capture_GetParams(handle, &read));
        EXPECT_EQ(0U, read.eCaptureSource);
        EXPECT_EQ(45U, read.eRotationType);
        params.eRotationType = 270;
        params.eCaptureSource = 1;
        EXPECT_EQ(0U, VME_V_Capture_SetParams(handle, &params));
        EXPECT_EQ(270, LastArgs("ViECapture::SetRotateCapturedFrames").at(1));
        ASSERT_EQ(0U, VME_V_Capture_GetParams(handle, &read));
        EXPECT_EQ(1U, read.eCaptureSource);
    }
}

// Walks one camera through its states and checks that bStarted follows the engine's answer: it
// changes only when the engine's start or stop succeeded, so a failed step can be repeated.
TEST_F(CaptureTest, StartAndStop)
{
    VME_V_CAP_HANDLE camera = CreateCamera();
    // A camera needs parameters before it can start; the external at the end of this test does
    // not.
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Capture_Start(camera));
    VME_V_CAPTURE_PARAMS params = CaptureParams();
    ASSERT_EQ(0U, VME_V_Capture_SetParams(camera, &params));
    core_.Script("ViECapture::StartCapture", -1, 0x77);
    EXPECT_EQ(0x77U, VME_V_Capture_Start(camera));
    // The failed start left the flag at 0, so the next start calls the engine again instead of
    // being taken for a repeat.
    EXPECT_EQ(0U, Cap(camera)->bStarted);
    core_.ClearScript("ViECapture::StartCapture");
    // A failing capability query after a good start still counts as started.
    core_.Script("ViECapture::CurrentDeviceCfgCap", -1, 0x78);
    EXPECT_EQ(0x78U, VME_V_Capture_Start(camera));
    EXPECT_EQ(1U, Cap(camera)->bStarted);
    core_.ClearScript("ViECapture::CurrentDeviceCfgCap");
    EXPECT_EQ(0U, VME_V_Capture_Start(camera));
    // The single query is the failing one from the previous start. The start that failed in the
    // engine never got as far as the query, and the repeated start on a running capture returns 0
    // without asking again.
    EXPECT_EQ(1, core_.Count("ViECapture::CurrentDeviceCfgCap"));
    core_.Script("ViECapture::StopCapture", -1, 0x79);
    EXPECT_EQ(0x79U, VME_V_Capture_Stop(camera));
    // After a failed stop the capture still counts as running, so the retry below reaches the
    // engine.
    EXPECT_EQ(1U, Cap(camera)->bStarted);
    core_.ClearScript("ViECapture::StopCapture");
    EXPECT_EQ(0U, VME_V_Capture_Stop(camera));
    // Stopping a stopped capture is no error.
    EXPECT_EQ(0U, VME_V_Capture_Stop(camera));
    EXPECT_EQ(0U, Cap(camera)->bStarted);
    // An external capture starts without parameters and asks no capability.
    VME_V_CAP_HANDLE external = CreateExternal();
    const int queries = core_.Count("ViECapture::CurrentDeviceCfgCap");
    EXPECT_EQ(0U, VME_V_Capture_Start(external));
    EXPECT_EQ(queries, core_.Count("ViECapture::CurrentDeviceCfgCap"));
}

// A link is kept on both sides, as the encoder's hCapHandle and as an entry in the capture's
// ahEncHandle with uiConnectedCount. The test follows both through a full table, a deleted
// encoder, an encoder owned by another capture and a failing disconnect.
TEST_F(CaptureTest, EncoderLinks)
{
    VME_V_CAP_HANDLE capture = CreateCamera();
    VME_V_CAP_HANDLE external = CreateExternal();
    std::vector<VME_V_ENC_HANDLE> encoders;
    // Six links fill the capture's table.
    for (int index = 0; index < 6; ++index) {
        encoders.push_back(Create());
        EXPECT_EQ(0U, VME_V_Capture_Connect(capture, encoders.back()));
        EXPECT_EQ(capture, Record(encoders.back())->hCapHandle);
    }
    EXPECT_EQ(6U, Cap(capture)->uiConnectedCount);
    VME_V_ENC_HANDLE rtcpOnly = Create(VME_V_DATATYPE_ONLY_RTCP);
    // An encoder that carries only RTCP is refused as an invalid handle, even though the external
    // capture has free entries.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_Connect(external, rtcpOnly));
    // A seventh encoder: no slot left (a deleted encoder frees one).
    EXPECT_EQ(0U, VME_V_Encoder_Delete(encoders[5]));
    EXPECT_EQ(5U, Cap(capture)->uiConnectedCount);
    // Deleting an encoder also clears its entry in the capture, so no pointer to the deleted
    // object stays in the table.
    EXPECT_EQ(nullptr, Cap(capture)->ahEncHandle[5]);
    encoders.pop_back();
    VME_V_ENC_HANDLE sixth = Create(VME_V_DATATYPE_ONLY_RTP);
    EXPECT_EQ(0U, VME_V_Capture_Connect(capture, sixth));
    VME_V_ENC_HANDLE seventh = Create(VME_V_DATATYPE_ONLY_RTCP);
    // The type is changed directly in the record so that the RTCP-only check lets this encoder
    // through and the full table is what refuses it.
    Record(seventh)->enChannelDataType = VME_V_DATATYPE_ONLY_RTP;
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Capture_Connect(capture, seventh));
    // An encoder linked to another capture: the engine link is made, the
    // answer is 0 and the encoder is not listed.
    const int connects = core_.Count("ViECapture::ConnectCaptureDevice");
    EXPECT_EQ(0U, VME_V_Capture_Connect(external, encoders[0]));
    EXPECT_EQ(connects + 1, core_.Count("ViECapture::ConnectCaptureDevice"));
    EXPECT_EQ(0U, Cap(external)->uiConnectedCount);
    // The encoder still belongs to its first capture, which is why disconnecting it from the
    // external one fails on the next line.
    EXPECT_EQ(capture, Record(encoders[0])->hCapHandle);
    EXPECT_EQ(kVmeVCaptureNotConnected, VME_V_Capture_Disconnect(external, encoders[0]));
    core_.Script("ViECapture::DisconnectCaptureDevice", -1, 0x55);
    EXPECT_EQ(0x55U, VME_V_Capture_Disconnect(capture, encoders[0]));
    // When the engine refuses to disconnect, both sides keep the link. The count stays at 6, and
    // the same call works once the engine agrees.
    EXPECT_EQ(6U, Cap(capture)->uiConnectedCount);
    core_.ClearScript("ViECapture::DisconnectCaptureDevice");
    EXPECT_EQ(0U, VME_V_Capture_Disconnect(capture, encoders[0]));
    EXPECT_EQ(nullptr, Record(encoders[0])->hCapHandle);
    EXPECT_EQ(5U, Cap(capture)->uiConnectedCount);
}

// Covers the checks a frame passes before it reaches the engine: format, size, the presence of
// data, and the type and state of the capture.
TEST_F(CaptureTest, ExternalInputChecks)
{
    VME_V_CAP_HANDLE external = StartedExternal();
    std::vector<uint8_t> pixels(640 * 480 * 3 / 2, 7);
    struct Case {
        uint32_t format, width, height;
        uint32_t expected;
    };
    // The lower size limit is an area, not a side length: 45 x 180 is 8100 pixels and passes,
    // while 89 x 91 is 8099 and fails although both sides are longer than 45. At the top, 7680 x
    // 4800 passes and one more column fails.
    const Case cases[] = {
        {100, 45, 180, 0},
        {100, 89, 91, VME_V_ERR_INVALID_PARAM},
        {100, 7680, 4800, 0},
        {100, 7681, 4800, VME_V_ERR_INVALID_PARAM},
        {104, 640, 480, VME_V_ERR_INVALID_PARAM},
        {105, 640, 480, VME_V_ERR_INVALID_PARAM},
        {203, 640, 480, VME_V_ERR_INVALID_PARAM},
        {99, 640, 480, VME_V_ERR_INVALID_PARAM},
        {402, 640, 480, VME_V_ERR_INVALID_PARAM},
        {401, 640, 480, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        // Each frame claims 100 bytes, even the 7680 x 4800 one, so the accepted rows also show
        // that the length is not compared with the size here.
        const VME_V_FRAME frame = Frame(c.format, c.width, c.height, pixels.data(), 100);
        EXPECT_EQ(c.expected, VME_V_Capture_InputData(external, &frame));
    }
    // The three refused types inside the range end their text in a blank.
    EXPECT_NE(std::string::npos,
              ReadWholeFile(folder_.File("vme_v_log_error.txt")).find("input rawType(104) is invalid! \n"));
    EXPECT_NE(std::string::npos,
              ReadWholeFile(folder_.File("vme_v_log_error.txt")).find("input rawType(402) is invalid!\n"));
    // An external reference of length 1 and no buffer.
    int reference = 0;
    VME_V_FRAME frame = Frame(100, 640, 480, nullptr, 0);
    // No buffer and no external data is refused; adding the external data below is what makes the
    // null buffer acceptable.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_InputData(external, &frame));
    frame.pExtData = &reference;
    frame.iExtDataLen = 1;
    frame.uiExtDataParam = 9;
    EXPECT_EQ(0U, VME_V_Capture_InputData(external, &frame));
    const FakeCaptureState state = Fake().capture.State();
    ASSERT_FALSE(state.frames.empty());
    // The engine gets the caller's own pointer, not a copy of what it points to, so the referenced
    // object has to outlive the engine's use of it.
    EXPECT_EQ(static_cast<void *>(&reference), state.frames.back().info.extData);
    EXPECT_EQ(1, state.frames.back().info.extDataLength);
    EXPECT_EQ(9U, state.frames.back().info.extParam);
    EXPECT_EQ(0U, state.frames.back().info.bufferLength);
    EXPECT_EQ(vme_engine::kViECodecUnknownType, state.frames.back().info.codecType);
    // Camera and unstarted captures refuse frames.
    const VME_V_FRAME good = Frame(100, 640, 480, pixels.data(), 640 * 480 * 3 / 2);
    // Type is checked before state: a started camera is still an invalid handle for this call,
    // while an external that was not started gets its own error.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_InputData(StartedCamera(), &good));
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Capture_InputData(CreateExternal(), &good));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_InputData(nullptr, &good));
    // The address of an int is not null but is no capture, so it must be refused like a null
    // handle.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_InputData(&reference, &good));
    core_.Script("ViECapture::IncomingFrame", -1, 0x66);
    EXPECT_EQ(0x66U, VME_V_Capture_InputData(external, &good));
}

// The engine reads w x h x 3 / 2 bytes of a JPEG frame: a short caller
// buffer reaches it as a zero-padded copy (under ASan a read past the
// caller's 20 KB would fail the test), raw frames stay uncopied.
TEST_F(CaptureTest, ShortJpegFrameReachesTheEngineAsAPaddedCopy)
{
    // The sizes make the gap obvious: the engine reads 640 x 480 x 3 / 2 = 460800 bytes, the
    // caller supplies 20 x 1024 = 20480.
    VME_V_CAP_HANDLE external = StartedExternal();
    std::vector<uint8_t> jpeg(20 * 1024, 0xAB);
    const VME_V_FRAME frame = Frame(VME_V_IMAGE_JPEG, 640, 480, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    ASSERT_EQ(0U, VME_V_Capture_InputData(external, &frame));
    // The same frame goes in twice so that the addresses of the two copies can be compared below.
    ASSERT_EQ(0U, VME_V_Capture_InputData(external, &frame));
    std::vector<uint8_t> raw(640 * 480 * 3 / 2, 1);
    const VME_V_FRAME i420 = Frame(100, 640, 480, raw.data(), static_cast<uint32_t>(raw.size()));
    ASSERT_EQ(0U, VME_V_Capture_InputData(external, &i420));
    const std::vector<FakeCall> calls = core_.Calls();
    std::vector<int64_t> dataArgs;
    for (const FakeCall &call : calls) {
        if (call.name == "ViECapture::IncomingFrame") {
            // Argument 1 of the recorded call is the data address, which tells a copy from the
            // caller's buffer.
            dataArgs.push_back(call.args.at(1));
        }
    }
    ASSERT_EQ(3U, dataArgs.size());
    EXPECT_NE(reinterpret_cast<intptr_t>(jpeg.data()), dataArgs[0]);
    // Both short frames arrive at the same address, so the copy lives in a buffer that is used
    // again. A copy is therefore valid only until the next short frame overwrites it.
    EXPECT_EQ(dataArgs[0], dataArgs[1]);
    EXPECT_EQ(reinterpret_cast<intptr_t>(raw.data()), dataArgs[2]);
    const FakeCaptureState state = Fake().capture.State();
    ASSERT_EQ(3U, state.frames.size());
    const FakeCaptureState::Frame &first = state.frames[0];
    // The engine is told the padded length, not the caller's 20480.
    EXPECT_EQ(460800U, first.info.bufferLength);
    EXPECT_EQ(vme_engine::kViERawMjpeg, first.info.rawType);
    ASSERT_EQ(460800U, first.bytes.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), first.bytes.begin()));
    // The remaining 460800 - 20480 = 440320 bytes have to be zero.
    EXPECT_EQ(std::vector<uint8_t>(460800 - jpeg.size(), 0), std::vector<uint8_t>(first.bytes.begin() + 20 * 1024,
                                                                                   first.bytes.end()));
    EXPECT_EQ(raw.size(), state.frames[2].info.bufferLength);
}

// Deleting a running capture undoes everything attached to it, and the order counts: stop the
// capture, stop and remove its renderer, unlink both encoders, and release the device last, when
// nothing uses it any more.
TEST_F(CaptureTest, DeleteReleasesPreviewRenderAndEncoders)
{
    VME_V_CAP_HANDLE capture = StartedCamera();
    VME_V_ENC_HANDLE first = Create();
    VME_V_ENC_HANDLE second = Create();
    ASSERT_EQ(0U, VME_V_Capture_Connect(capture, first));
    ASSERT_EQ(0U, VME_V_Capture_Connect(capture, second));
    VME_V_RENDER_HANDLE preview = CreateRender(View(0));
    VME_V_RENDER_HANDLE other = CreateRender(View(1));
    ASSERT_EQ(0U, VME_V_Render_AddStream(preview, capture));
    ASSERT_EQ(0U, VME_V_Render_AddStream(other, capture));
    ASSERT_EQ(0U, VME_V_Render_Start(preview));
    // Remembers the length of the call log, so that only calls made by the delete are compared.
    const size_t from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_Capture_Delete(capture));
    EXPECT_EQ((std::vector<std::string>{"ViECapture::StopCapture", "ViERender::StopRender",
                                        "ViERender::RemoveRenderer", "ViECapture::DisconnectCaptureDevice",
                                        "ViECapture::DisconnectCaptureDevice", "ViECapture::ReleaseCaptureDevice"}),
              CallsSince(from, {"ViECapture::StopCapture", "ViERender::StopRender", "ViERender::RemoveRenderer",
                                "ViECapture::DisconnectCaptureDevice", "ViECapture::ReleaseCaptureDevice"}));
    // Only the first render object showing it is released; both stay valid.
    EXPECT_EQ(0U, FindRenderbDeletedInVideoEngine(preview));
    EXPECT_EQ(nullptr, Rnd(preview)->hStream);
    EXPECT_EQ(0U, Rnd(preview)->bStarted);
    EXPECT_EQ(capture, Rnd(other)->hStream);
    // The encoders survive the delete, but their back pointers are cleared so that they do not
    // refer to the deleted capture.
    EXPECT_EQ(nullptr, Record(first)->hCapHandle);
    EXPECT_EQ(nullptr, Record(second)->hCapHandle);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_Start(capture));
    // A failing release is the result, and the object is gone anyway.
    VME_V_CAP_HANDLE external = CreateExternal();
    core_.Script("ViECapture::ReleaseCaptureDevice", -1, 0x44);
    EXPECT_EQ(0x44U, VME_V_Capture_Delete(external));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, FindCapbDeletedInVideoEngine(external));
}

TEST_F(CaptureTest, ProcessParamsSwapTheFlagsAndResolveTheFolder)
{
    VME_V_CAP_HANDLE capture = CreateCamera();
    VME_V_CAPTURE_PROCESS_PARAMS params;
    // Clearing the struct also ends the folder string: strncpy below copies at most size - 1
    // characters, so the last byte stays zero.
    memset(&params, 0, sizeof(params));
    params.bContrastEnhancement = 1;
    params.eBackgroundMode = 2;
    // The path goes through the parent folder, so it exists but is not in its plain form.
    strncpy(params.szBRImgDirectory, (folder_.Path() + "/../").c_str(), sizeof(params.szBRImgDirectory) - 1);
    EXPECT_EQ(0U, VME_V_Capture_SetProcessParams(capture, &params));
    strncpy(params.szBRImgDirectory, "/no/such/folder", sizeof(params.szBRImgDirectory) - 1);
    EXPECT_EQ(VME_V_ERR_PATH, VME_V_Capture_SetProcessParams(capture, &params));
    // Only the first call reached the engine; the missing folder was refused before it.
    EXPECT_EQ(1, core_.Count("ViECapture::SetCaptureProcessParams"));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_SetProcessParams(capture, nullptr));
}

// Covers the two lists the engine offers, cameras and the capabilities of one camera, with the
// results for indexes past the end, bad counts and empty ids.
TEST_F(CaptureTest, CameraEnumeration)
{
    vme_engine::CaptureCapability hd{};
    hd.width = 1280;
    hd.height = 720;
    hd.maxFPS = 30;
    hd.rawType = 11;
    Fake().capture.Update([&](FakeCaptureState &state) {
        state.cameras = {{"Front", "front{id-1}", {hd}, 90}, {"Back", "back-2", {}, 270}};
    });
    uint32_t count = 0;
    EXPECT_EQ(0U, VME_V_Engine_GetCameraCount(&count));
    EXPECT_EQ(2U, count);
    // 100 cameras is the largest accepted count. For 101 and -1 the call returns the count itself
    // as its result, -1 becoming 0xFFFFFFFF, and still writes it to the caller's variable.
    for (int32_t engineCount : {100, 101, -1}) {
        core_.Script("ViECapture::NumberOfCaptureDevices", engineCount);
        const uint32_t expected = engineCount == 100 ? 0U : static_cast<uint32_t>(engineCount);
        EXPECT_EQ(expected, VME_V_Engine_GetCameraCount(&count));
        EXPECT_EQ(static_cast<uint32_t>(engineCount), count);
    }
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetCameraCount(nullptr));

    VME_V_CAMERA_INFO camera;
    ASSERT_EQ(0U, VME_V_Engine_EnumCamera(0, &camera));
    EXPECT_STREQ("Front", camera.szCameraName);
    EXPECT_STREQ("front{id-1}", camera.szCameraID);
    EXPECT_EQ(12300U, VME_V_Engine_EnumCamera(5, &camera));
    // The failed call clears the struct, so the id read just before does not remain.
    EXPECT_STREQ("", camera.szCameraID);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_EnumCamera(0, nullptr));

    // The failed call above emptied the struct, and the capability calls need a filled camera id.
    ASSERT_EQ(0U, VME_V_Engine_EnumCamera(0, &camera));
    int32_t capabilities = -5;
    EXPECT_EQ(0U, VME_V_Engine_GetCapabilityCount(&camera, &capabilities));
    EXPECT_EQ(1, capabilities);
    VME_V_CAMERA_INFO empty = CameraInfo("", "x");
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetCapabilityCount(&empty, &capabilities));
    core_.Script("ViECapture::NumberOfCapabilities", -3);
    EXPECT_EQ(static_cast<uint32_t>(-3), VME_V_Engine_GetCapabilityCount(&camera, &capabilities));
    // Unlike the camera count, a negative capability count is returned as the result but written
    // out as 0.
    EXPECT_EQ(0, capabilities);

    VME_V_CAPABILITY capability{};
    ASSERT_EQ(0U, VME_V_Engine_EnumCapability(&camera, 0, &capability));
    EXPECT_EQ(1280U, capability.uiWidth);
    EXPECT_EQ(720U, capability.uiHeight);
    EXPECT_EQ(30U, capability.uiCapFps);
    // The engine's raw type 11 appears as format 104 in the interface.
    EXPECT_EQ(104U, capability.eCapFormat);
    const int asked = core_.Count("ViECapture::GetCaptureCapability");
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_EnumCapability(&empty, 0, &capability));
    // An empty camera id is refused before the engine is asked.
    EXPECT_EQ(asked, core_.Count("ViECapture::GetCaptureCapability"));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_EnumCapability(&camera, 3, &capability));
    // The index past the end leaves no engine error behind for a later call to pick up.
    EXPECT_EQ(0U, core_.TakeLastError());

    uint32_t orientation = 0;
    EXPECT_EQ(0U, VME_V_Engine_GetOrientation(&camera, &orientation));
    EXPECT_EQ(90U, orientation);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Engine_GetOrientation(nullptr, nullptr));
    EXPECT_NE(std::string::npos, ApiLog().find("piOrientation is NULL!"));
}

TEST_F(CaptureTest, CameraIdsAreLoggedMaskedAndTooLongOnesAsEmpty)
{
    const std::string longId(300, 'Z');
    Fake().capture.Update(
        [&](FakeCaptureState &state) { state.cameras = {{"Front", "front{secret}", {}, 0}, {"Long", longId, {}, 0}}; });
    VME_V_CAMERA_INFO camera;
    ASSERT_EQ(0U, VME_V_Engine_EnumCamera(0, &camera));
    ASSERT_EQ(0U, VME_V_Engine_EnumCamera(1, &camera));
    // The 300-character id is too long only for the log; creating the capture works.
    VME_V_CAP_HANDLE handle = CreateCamera(CameraInfo(longId));
    ASSERT_NE(nullptr, handle);
    const std::string log = ApiLog();
    EXPECT_NE(std::string::npos, log.find("front{****}"));
    EXPECT_EQ(std::string::npos, log.find("secret"));
    EXPECT_EQ(std::string::npos, log.find("ZZZZ"));
    // The long id is printed as blanks in both log entries, not cut short, so no part of it shows.
    EXPECT_EQ(2U, CountOf(log, std::string("szCameraID") + std::string(27, ' ') + "\r\n"));
}

TEST_F(CaptureTest, ImageCheckTable)
{
    // Large enough for the lengths in the table below.
    std::vector<uint8_t> pixels(4000 * 3002 * 2, 3);
    struct Case {
        uint32_t format, width, height, length;
        bool withData;
        uint32_t expected;
        const char *text;
    };
    // The lengths are chosen so that one thing is wrong per row. 92 x 90 x 3 / 2 is 12420, so
    // 12419 is one byte short; 90 x 90 has its right length of 12150 but a width that is no
    // multiple of 4. The 1924 and 1202 rows also carry matching lengths. Format 300 accepts 4000 x
    // 3000 with only 5000 bytes, so its length is not derived from the size.
    const Case cases[] = {
        {100, 92, 90, 12420, true, 0, nullptr},
        {100, 90, 90, 12150, true, VME_V_ERR_INVALID_PARAM, "Not with align 4 or 2!"},
        {100, 92, 90, 12419, true, VME_V_ERR_INVALID_PARAM, "is not equal imageSize"},
        {100, 92, 90, 12420, false, VME_V_ERR_INVALID_PARAM, "pstFrame->pcData is NULL!"},
        {100, 1924, 100, 1924 * 150, true, VME_V_ERR_INVALID_PARAM, "imageWidth(1924) is invalid!Range"},
        {100, 92, 1202, 92 * 1803, true, VME_V_ERR_INVALID_PARAM, "imageHeight(1202) is invalid!Range"},
        {300, 4000, 3000, 5000, true, 0, nullptr},
        {300, 4000, 3001, 5000, true, VME_V_ERR_INVALID_PARAM, "Not with align 4 or 2!"},
        {200, 92, 90, 100, true, VME_V_ERR_INVALID_PARAM, "just support VME_V_IMAGE_I420 or VME_V_IMAGE_JPEG!"},
    };
    // The check is called directly and not through an interface function, so the test holds the
    // engine mutex itself. std::mutex is not recursive: nothing called below may lock it again.
    std::unique_lock<std::mutex> lock(VmeVEngineMutex());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.length);
        const VME_V_FRAME frame = Frame(c.format, c.width, c.height, c.withData ? pixels.data() : nullptr, c.length);
        EXPECT_EQ(c.expected, VideoCapture_CheckImageParams(&frame));
        if (c.text != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(c.text));
        }
    }
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VideoCapture_CheckImageParams(nullptr));
}

// Follows a camera from preview setup through start to the start image. The preview mode can be
// set only before the start, the state can be read only after it, and an external capture is
// refused by the preview, state and start image calls.
TEST_F(CaptureTest, PreviewStateAndStartImage)
{
    VME_V_CAP_HANDLE camera = CreateCamera();
    VME_V_CAP_HANDLE external = CreateExternal();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_SetVideoPreview(camera, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_SetVideoPreview(external, View(0)));
    EXPECT_EQ(0U, VME_V_Capture_SetVideoPreview(camera, View(0)));
    // Mode 3 is out of range, and mode 2 is passed to the engine as it is.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_SetPreviewDisplayMode(camera, 3));
    EXPECT_EQ(0U, VME_V_Capture_SetPreviewDisplayMode(camera, 2));
    EXPECT_EQ(2, LastArgs("ViECapture::SetCapturePreviewDisplayMode").at(1));

    VME_V_CAPTURE_STATE state;
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Capture_GetState(camera, &state));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_GetState(external, &state));
    VME_V_CAPTURE_PARAMS params = CaptureParams(640, 360, 25);
    ASSERT_EQ(0U, VME_V_Capture_SetParams(camera, &params));
    vme_engine::CaptureCapability current{};
    current.width = 1280;
    current.height = 720;
    current.maxFPS = 30;
    current.rawType = 2;
    // Set before the start, because starting a camera queries the current capability.
    Fake().capture.Update([&](FakeCaptureState &fake) { fake.current = current; });
    ASSERT_EQ(0U, VME_V_Capture_Start(camera));
    EXPECT_EQ(VME_V_ERR_STARTED, VME_V_Capture_SetPreviewDisplayMode(camera, 1));
    ASSERT_EQ(0U, VME_V_Capture_GetState(camera, &state));
    // The two halves have different sources: the uiCap size and rate are those given to SetParams
    // (640 x 360 at 25), the uiOut ones come from the engine (1280 x 720 at 30). Format 102 is the
    // engine's raw type 2.
    EXPECT_EQ((std::vector<uint32_t>{640, 360, 25, 102, 1280, 720, 30}),
              (std::vector<uint32_t>{state.uiCapWidth, state.uiCapHeight, state.uiCapFrameRate, state.eCapFormat,
                                     state.uiOutWidth, state.uiOutHeight, state.uiOutFrameRate}));

    std::vector<uint8_t> image(92 * 90 * 3 / 2, 5);
    const VME_V_FRAME still = Frame(100, 92, 90, image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_SetStartImage(external, &still));
    EXPECT_EQ(0U, VME_V_Capture_SetStartImage(camera, &still));
    const FakePicture kept = Fake().file.DeviceImage();
    EXPECT_EQ(92U, kept.width);
    EXPECT_EQ(image, kept.bytes);
    EXPECT_EQ(vme_engine::kViERawI420, kept.type);
}

TEST_F(CaptureTest, SnapshotsAndStatistics)
{
    // The 0xEE fill shows afterwards which bytes a snapshot has written.
    std::vector<uint8_t> buffer(100, 0xEE);
    // On input uiDataLen is the room in the buffer, and on success it becomes the picture's size.
    // Width and height start at 0 because the call fills them in.
    VME_V_FRAME frame = Frame(VME_V_IMAGE_I420, 0, 0, buffer.data(), 100);
    VME_V_CAP_HANDLE external = StartedExternal();
    EXPECT_EQ(kVmeVCaptureNoSnapshot, VME_V_Capture_GetSnapshot(external, &frame));
    VME_V_CAP_HANDLE camera = StartedCamera();
    // No picture yet: 0 and the frame untouched.
    EXPECT_EQ(0U, VME_V_Capture_GetSnapshot(camera, &frame));
    EXPECT_EQ(100U, frame.uiDataLen);
    // One byte more than the buffer holds: the call has to fail without writing any part of the
    // picture or changing the length.
    FakePicture picture{16, 4, 0, std::vector<uint8_t>(101, 0x42)};
    Fake().file.SetSnapshot(picture);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_GetSnapshot(camera, &frame));
    EXPECT_EQ(100U, frame.uiDataLen);
    EXPECT_EQ(0xEE, buffer[0]);
    // 96 bytes is 16 x 4 x 3 / 2 and fits into the 100.
    picture.bytes.resize(96);
    Fake().file.SetSnapshot(picture);
    frame.eFormat = VME_V_IMAGE_JPEG;
    EXPECT_EQ(0U, VME_V_Capture_GetSnapshot(camera, &frame));
    EXPECT_EQ(static_cast<int64_t>(Cap(camera)->uiCaptureId), LastArgs("ViEFile::GetCaptureDeviceSnapshot").at(0));
    EXPECT_EQ(96U, frame.uiDataLen);
    EXPECT_EQ(16U, frame.uiWidth);
    EXPECT_EQ(0x42, buffer[95]);
    // Exactly 96 bytes were copied, so the byte after them still has its fill value.
    EXPECT_EQ(0xEE, buffer[96]);
    frame.eFormat = 200;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Capture_GetSnapshot(camera, &frame));

    vme_engine::ChrCapStatistics engine{};
    // More than 32 bits can hold (4294967295), so a narrowing on the way to the caller would show.
    engine.outCapFrames = 5000000000ULL;
    engine.capOvertimeCount = 3;
    engine.capValue1 = 11;
    engine.capValue3 = 13;
    engine.capToPreProcessDelay = 21;
    Fake().capture.Update([&](FakeCaptureState &fake) { fake.statistics = engine; });
    VME_V_CAP_CHR_STATISTICS statistics;
    // The 0xFF fill keeps a field that was never written from passing as a zero.
    memset(&statistics, 0xFF, sizeof(statistics));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_GetChrStatistics(external, &statistics));
    ASSERT_EQ(0U, VME_V_Capture_GetChrStatistics(camera, &statistics));
    EXPECT_EQ(5000000000ULL, statistics.uiOutCapFrames);
    EXPECT_EQ(11U, statistics.usCapValue1);
    EXPECT_EQ(13U, statistics.uiCapValue3);
    EXPECT_EQ(21U, statistics.uiCapToPreProcessDelay);
    EXPECT_EQ(640U, statistics.uiCapWidth);
    core_.Script("ViECapture::GetChrCapStatistics", -1, 0x31);
    EXPECT_EQ(0x31U, VME_V_Capture_GetChrStatistics(camera, &statistics));
    // On an engine error the struct is cleared, so the values of the previous good call are not
    // left for the caller to mistake for new ones.
    EXPECT_EQ(0U, statistics.uiOutCapFrames);
    EXPECT_EQ(0U, statistics.usCapValue1);
    VME_V_CAP_CHR_PARAMS chr{500};
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Capture_SetChrParams(external, &chr));
    EXPECT_EQ(0U, VME_V_Capture_SetChrParams(camera, &chr));
}

// The per-second status of the per-frame calls: one line once more than a
// second has passed, with the calls counted since the last one; times come
// from the monotonic clock (here: given), so a time of day set back cannot
// silence it.
TEST(FrameStatus, OneLineAfterMoreThanASecond)
{
    struct Step {
        int64_t nowMs;
        bool due;
        uint32_t count;
    };
    // The first call only opens the interval; otherwise 5000 against a zeroed status would already
    // be due. At 6000 exactly 1000 ms have passed, which is not enough; 6001 is due and counts 4
    // calls, itself included. The next interval runs from 6001, so 7001 is not due and 7002
    // reports 3. After the long gap, 90000 gives one line with a count of 1, with nothing made up
    // for the silent seconds.
    const Step steps[] = {{5000, false, 0}, {5500, false, 0}, {6000, false, 0}, {6001, true, 4},
                          {6002, false, 0}, {7001, false, 0}, {7002, true, 3},  {90000, true, 1}};
    VmeVFrameStatus status{};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.nowMs);
        uint32_t count = 0;
        EXPECT_EQ(step.due, VmeVFrameStatusDue(status, step.nowMs, &count));
        EXPECT_EQ(step.count, count);
    }
}

// Uses plain TEST without the media fixture, so no engine is set up for it. The unsupported calls
// give their fixed answer ahead of any check of state or arguments.
TEST(CaptureUnsupported, AnswerNotSupportedEvenBeforeInit)
{
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Capture_FixLayout(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Capture_SetWindowsDesktopGdi(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Capture_SetDeinterleave(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Engine_QueryCameraCapability(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Capture_ShowSettingsDialogBox(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Capture_OpenFlashLight(nullptr, 1));
    // The contrast: a supported call checks for initialisation first, before it looks at the null
    // handle.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Capture_Start(nullptr));
}

}  // namespace
}  // namespace vme_test
