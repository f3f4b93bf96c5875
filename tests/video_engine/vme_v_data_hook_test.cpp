// Data hooks over the recording fake core: argument and handle rules, the
// render device's flags, slot sharing of the capture render hooks, the
// record a hook receives for raw, native and encrypted frames (fed from the
// core's thread), the length a hook leaves, and the hooks the deletions
// remove.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "video_engine/api/vme_v_data_hook.h"
#include "vme_v_media_test_env.h"

namespace vme_test {
namespace {

struct Delivery {
    uint64_t userId;
    uint32_t kind;
    VME_V_HOOK_DATA data;
};

std::mutex g_mutex;
std::vector<Delivery> g_deliveries;
uint32_t g_leaveLength = 0;
bool g_changeLength = false;

void Hook(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_deliveries.push_back({userId, kind, *data});
    if (g_changeLength) {
        data->uiLength = g_leaveLength;
    }
}

class HookTest : public VmeVMediaTest {
protected:
    void SetUp() override
    {
        VmeVMediaTest::SetUp();
        std::lock_guard<std::mutex> guard(g_mutex);
        g_deliveries.clear();
        g_changeLength = false;
    }
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        return g_deliveries;
    }
    vme_engine::DataHook *Registered(const std::string &op, size_t index)
    {
        return reinterpret_cast<vme_engine::DataHook *>(static_cast<intptr_t>(LastArgs(op).at(index)));
    }
    // Feeds one frame to a hook from the core's thread; the length after.
    uint32_t Feed(vme_engine::DataHook *hook, vme_engine::DataHookFrame frame)
    {
        core_.RunOnCoreThread([&] { (void)hook->OutputHookData(frame); });
        return frame.length;
    }
};

TEST_F(HookTest, ArgumentsHandlesAndDeviceFlags)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    struct Case {
        int32_t kind;
        const char *line;
    };
    const Case refused[] = {{0, "Notify ePID(0) is not support!"},
                            {21, "Notify ePID(21) is invalid!"},
                            {-1, "Notify ePID(-1) is invalid!"}};
    for (const Case &c : refused) {
        EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_DFX_SetHookCallback(decoder, 1, c.kind, Hook));
        EXPECT_NE(std::string::npos, ApiLog().find(c.line)) << c.line;
    }
    // Kind 8 sets the render hook flag even on a handle it then refuses.
    int unknown = 0;
    vme_engine::MetalDevice::Instance().SetRenderHookFlag(0);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetHookCallback(&unknown, 1, 8, Hook));
    EXPECT_EQ(1U, vme_engine::MetalDevice::Instance().GetRenderHookFlag());
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetHookCallback(&unknown, 1, 8, nullptr));
    EXPECT_EQ(0U, vme_engine::MetalDevice::Instance().GetRenderHookFlag());
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetHookCallback(&unknown, 1, 1, Hook));
    EXPECT_EQ(1U, vme_engine::MetalDevice::Instance().GetHookFlag());
    vme_engine::MetalDevice::Instance().SetHookFlag(0);
    // A handle of another kind is refused by the kind's check.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetHookCallback(decoder, 1, 2, Hook));
    // Removing from an empty slot makes no engine call.
    const size_t from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_DFX_SetHookCallback(decoder, 1, 8, nullptr));
    EXPECT_EQ(from, core_.Calls().size());
    ExitCompletely();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_DFX_SetHookCallback(nullptr, 1, 1, Hook));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_DFX_SetHookCallback(decoder, 1, 1, Hook));
}

TEST_F(HookTest, EveryKindRegistersAndRemovesInTheEngine)
{
    VME_V_CAP_HANDLE capture = CreateCamera();
    VME_V_ENC_HANDLE encoder = Create();
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_RENDER_HANDLE render = CreateRender(View(2));
    struct Case {
        int32_t kind;
        void *handle;
        const char *registration;
        const char *removal;
    };
    const Case cases[] = {
        {1, capture, "ViECapture::RegisterCapDataHook", "ViECapture::DeregisterCapDataHook"},
        {2, encoder, "ViECodec::RegisterEncInputDataHook", "ViECodec::DeregisterEncInputDataHook"},
        {3, encoder, "ViECodec::RegisterEncOutputDataHook", "ViECodec::DeregisterEncOutputDataHook"},
        {4, encoder, "ViECodec::RegisterEncryptAfterEncoderDataHook",
         "ViECodec::DeregisterEncryptAfterEncoderDataHook"},
        {5, encoder, "ViENetwork::RegisterSendDataHook", "ViENetwork::DeregisterSendDataHook"},
        {6, decoder, "ViENetwork::RegisterRecvDataHook", "ViENetwork::DeregisterRecvDataHook"},
        {7, decoder, "ViECodec::RegisterDecodingDataHook", "ViECodec::DeregisterDecodingDataHook"},
        {8, decoder, "ViECodec::RegisterDecodedDataHook", "ViECodec::DeregisterDecodedDataHook"},
        {9, decoder, "ViECodec::RegisterDecodedRGBDataHook", "ViECodec::DeregisterDecodedRGBDataHook"},
        {10, decoder, "ViECodec::RegisterDecodedYUY2DataHook", "ViECodec::DeregisterDecodedYUY2DataHook"},
        {11, decoder, "ViECodec::RegisterDecodedGLESTextureHook", "ViECodec::DeregisterDecodedGLESTextureHook"},
        {12, decoder, "ViECodec::RegisterDecryptBeforeDecoderDataHook",
         "ViECodec::DeregisterDecryptBeforeDecoderDataHook"},
        {13, render, "ViERender::RegisterRenderInputDataHook", "ViERender::RegisterRenderInputDataHook"},
        {14, render, "ViERender::RegisterRenderHook", "ViERender::DeregisterRenderHook"},
        {15, capture, "ViECapture::RegisterCapDataRenderHook", "ViECapture::DeregisterCapDataRenderHook"},
        {16, capture, "ViECapture::RegisterCapDataRenderHook", "ViECapture::DeregisterCapDataRenderHook"},
        {17, decoder, "ViECodec::RegisterDecodedDataI420Hook", "ViECodec::DeregisterDecodedDataI420Hook"},
        {18, decoder, "ViECodec::RegisterDecodedDataRgbaHook", "ViECodec::DeregisterDecodedDataRgbaHook"},
        {19, capture, "ViECapture::RegisterCapDataRenderHook", "ViECapture::DeregisterCapDataRenderHook"},
        {20, decoder, "ViECodec::RegisterDecodedDataBgraHook", "ViECodec::DeregisterDecodedDataBgraHook"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const int registered = core_.Count(c.registration);
        ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(c.handle, 4, c.kind, Hook));
        EXPECT_EQ(registered + 1, core_.Count(c.registration));
        const int removed = core_.Count(c.removal);
        ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(c.handle, 4, c.kind, nullptr));
        EXPECT_EQ(removed + 1, core_.Count(c.removal));
    }
    // A refused registration answers the last error; a refused removal is
    // traced and answers 0.
    core_.Script("ViECodec::RegisterDecodedDataHook", -1, 0x31);
    EXPECT_EQ(0x31U, VME_V_DFX_SetHookCallback(decoder, 4, 8, Hook));
    core_.Script("ViECodec::DeregisterDecodedDataHook", -1, 0x32);
    EXPECT_EQ(0U, VME_V_DFX_SetHookCallback(decoder, 4, 8, nullptr));
    EXPECT_NE(nullptr, Dec(decoder)->apDataHooks[1]);
    EXPECT_NE(std::string::npos, ApiLog().find("Deregister decoder output data hook callback failed!"));
    core_.ClearScript("ViECodec::RegisterDecodedDataHook");
    core_.ClearScript("ViECodec::DeregisterDecodedDataHook");
    // The decoder's delete removes the left-over hook (leak checker watches).
    const int removed = core_.Count("ViECodec::DeregisterDecodedDataHook");
    EXPECT_EQ(0U, VME_V_Decoder_Delete(decoder));
    EXPECT_EQ(removed + 1, core_.Count("ViECodec::DeregisterDecodedDataHook"));
}

TEST_F(HookTest, CaptureRenderSlotIsShared)
{
    VME_V_CAP_HANDLE capture = CreateCamera();
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 30, 15, Hook));
    vme_engine::DataHook *hook = Registered("ViECapture::RegisterCapDataRenderHook", 1);
    EXPECT_EQ(0, LastArgs("ViECapture::RegisterCapDataRenderHook")[2]);
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 31, 19, Hook));
    EXPECT_EQ(FakeArg(hook), LastArgs("ViECapture::RegisterCapDataRenderHook")[1]);
    EXPECT_EQ(19, LastArgs("ViECapture::RegisterCapDataRenderHook")[2]);
    uint8_t pixels[16] = {};
    (void)Feed(hook, {19, 23, 2, 2, pixels, 16, 16, 0, 0});
    std::vector<Delivery> got = Deliveries();
    ASSERT_EQ(1U, got.size());
    EXPECT_EQ(15U, got[0].kind);
    EXPECT_EQ(31U, got[0].userId);
    EXPECT_EQ(207U, got[0].data.eFormat);
    // Removing through any of the three removes the one render hook.
    const int removed = core_.Count("ViECapture::DeregisterCapDataRenderHook");
    EXPECT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 31, 16, nullptr));
    EXPECT_EQ(removed + 1, core_.Count("ViECapture::DeregisterCapDataRenderHook"));
    EXPECT_EQ(nullptr, Cap(capture)->pRenderHook);
}

TEST_F(HookTest, RecordsOfRawNativeAndEncryptedFrames)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(decoder, 40, 17, Hook));
    vme_engine::DataHook *i420 = Registered("ViECodec::RegisterDecodedDataI420Hook", 1);
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(decoder, 41, 11, Hook));
    vme_engine::DataHook *native = Registered("ViECodec::RegisterDecodedGLESTextureHook", 1);
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(decoder, 42, 12, Hook));
    vme_engine::DataHook *decrypt = Registered("ViECodec::RegisterDecryptBeforeDecoderDataHook", 1);

    std::vector<uint8_t> picture(4 * 2 * 3 / 2, 0x40);
    EXPECT_EQ(12U, Feed(i420, {0, 23, 4, 2, picture.data(), 12, 12, 0, 0}));
    EXPECT_EQ(0U, Feed(native, {17, 23, 640, 360, picture.data(), 0, 12, 0xABCDEF, 77}));
    uint8_t packet[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(8U, Feed(decrypt, {99, 1, 0, 0, packet, 8, 8, 0, 0}));
    const std::vector<Delivery> got = Deliveries();
    ASSERT_EQ(3U, got.size());
    EXPECT_EQ(17U, got[0].kind);
    EXPECT_EQ(40U, got[0].userId);
    EXPECT_EQ(100U, got[0].data.eFormat);
    EXPECT_EQ(4U, got[0].data.uiWidth);
    EXPECT_EQ(2U, got[0].data.uiHeight);
    EXPECT_EQ(picture.data(), got[0].data.pcData);
    EXPECT_EQ(12U, got[0].data.uiLength);
    EXPECT_EQ(0U, got[0].data.ulNativeHandle);
    EXPECT_EQ(11U, got[1].kind);
    EXPECT_EQ(400U, got[1].data.eFormat);
    EXPECT_EQ(640U, got[1].data.uiWidth);
    EXPECT_EQ(nullptr, got[1].data.pcData);
    EXPECT_EQ(0U, got[1].data.uiLength);
    EXPECT_EQ(0U, got[1].data.uiBufferSize);
    EXPECT_EQ(0xABCDEFU, got[1].data.ulNativeHandle);
    EXPECT_EQ(77U, got[1].data.uiNativeValue);
    EXPECT_EQ(12U, got[2].kind);
    EXPECT_EQ(999U, got[2].data.eFormat);
}

TEST_F(HookTest, LengthLeftByAnEncryptionHook)
{
    VME_V_ENC_HANDLE encoder = Create();
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(encoder, 50, 4, Hook));
    vme_engine::DataHook *encrypt = Registered("ViECodec::RegisterEncryptAfterEncoderDataHook", 1);
    uint8_t frame[64] = {};
    struct Case {
        uint32_t length;
        uint32_t bufferSize;
        uint32_t left;
        uint32_t expected;
    };
    const Case cases[] = {
        {40, 64, 30, 30},  // shrunk
        {40, 64, 56, 56},  // grown within the buffer
        {40, 64, 64, 64},  // up to the buffer's end
        {40, 40, 40, 40},  // unchanged, no room given
        {40, 64, 65, 0},   // past the buffer: the frame is dropped
        {40, 0, 41, 0},    // past the length with no buffer size
    };
    g_changeLength = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        g_leaveLength = c.left;
        EXPECT_EQ(c.expected, Feed(encrypt, {99, 1, 0, 0, frame, c.bufferSize, c.length, 0, 0}));
    }
    EXPECT_EQ(0U, VME_V_Encoder_Delete(encoder));
}

TEST_F(HookTest, CaptureDeleteRemovesOutputAndInputHooks)
{
    VME_V_CAP_HANDLE capture = CreateExternal();
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 60, 1, Hook));
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 60, 19, Hook));
    // The output hook's removal is refused: the input removal then finds the
    // slot filled and takes it out through the input-hook call.
    core_.Script("ViECapture::DeregisterCapDataHook", -1, 0x41);
    size_t from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_Capture_Delete(capture));
    EXPECT_EQ((std::vector<std::string>{"ViECapture::DeregisterCapDataHook", "ViECapture::SetCapInputDataHook",
                                        "ViECapture::DeregisterCapDataRenderHook"}),
              CallsSince(from, {"ViECapture::DeregisterCapDataHook", "ViECapture::SetCapInputDataHook",
                                "ViECapture::DeregisterCapDataRenderHook"}));
    const std::vector<int64_t> args = LastArgs("ViECapture::SetCapInputDataHook");
    EXPECT_EQ(0, args[1]);
    EXPECT_EQ(1, args[2]);
    core_.ClearScript("ViECapture::DeregisterCapDataHook");
    // Accepted: the input removal finds nothing left.
    capture = CreateCamera();
    ASSERT_EQ(0U, VME_V_DFX_SetHookCallback(capture, 60, 1, Hook));
    from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_Capture_Delete(capture));
    EXPECT_EQ((std::vector<std::string>{"ViECapture::DeregisterCapDataHook"}),
              CallsSince(from, {"ViECapture::DeregisterCapDataHook", "ViECapture::SetCapInputDataHook"}));
}

}  // namespace
}  // namespace vme_test
