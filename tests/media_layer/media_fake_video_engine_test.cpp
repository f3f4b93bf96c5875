// The fake video engine the media layer's video tests stand on: its handle
// and initialisation rules, scripted answers, camera and codec lists, and
// messages, hooks and packets delivered from a thread other than the
// caller's.
#include <gtest/gtest.h>

#include <thread>

#include "media_fake_video_engine.h"

namespace {

using media_test::FakeVideoEngine;

// The three globals carry what a callback saw back to the test body. They are plain variables
// written on the engine's thread and read on the test's, so a Fire call must not return before its
// callback has finished. Each callback overwrites them, so a test checks them before firing the
// next one.
std::thread::id g_seenThread;
int32_t g_seenType = 0;
uint64_t g_seenUser = 0;

void OnMessage(uint64_t user, int32_t type, const void *)
{
    g_seenUser = user;
    g_seenType = type;
    g_seenThread = std::this_thread::get_id();
}

void OnHook(uint64_t user, uint32_t kind, VME_V_HOOK_DATA *data)
{
    g_seenUser = user;
    g_seenType = static_cast<int32_t>(kind);
    g_seenThread = std::this_thread::get_id();
    // Written through the caller's pointer, so whoever fired the hook sees the new length: 9 goes
    // in, 3 comes out.
    data->uiLength = 3;
}

int32_t OnPacket(uint64_t user, int32_t kind, const void *, int32_t length, int32_t)
{
    g_seenUser = user;
    g_seenType = kind;
    g_seenThread = std::this_thread::get_id();
    // The packet length becomes the callback's answer, so a four-byte packet must yield 4.
    return length;
}

TEST(FakeVideoEngineTest, HandlesFollowTheEngineRules)
{
    FakeVideoEngine engine;
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_ENC_HANDLE encoder = nullptr;
    ASSERT_EQ(vme->VME_V_Encoder_Create(&encoder, 1, 0), 0U);
    EXPECT_EQ(vme->VME_V_Encoder_Create(nullptr, 1, 0), VME_V_ERR_INVALID_PARAM);
    // The variable still holds the live encoder here. The delete further down succeeds only if a
    // refused create leaves it untouched.
    EXPECT_EQ(vme->VME_V_Encoder_Create(&encoder, 1, 3), VME_V_ERR_INVALID_PARAM) << "types above 2";
    VME_V_DEC_HANDLE decoder = nullptr;
    ASSERT_EQ(vme->VME_V_Decoder_Create(&decoder, 1, 2), 0U);
    // The compiler accepts an encoder where a decoder is expected, so only the engine's run-time
    // check can tell them apart. The refusal must also leave the encoder alive for its own delete.
    EXPECT_EQ(vme->VME_V_Decoder_Delete(encoder), VME_V_ERR_INVALID_HANDLE) << "an encoder is no decoder";
    ASSERT_EQ(vme->VME_V_Encoder_Delete(encoder), 0U);
    EXPECT_EQ(vme->VME_V_Encoder_Delete(encoder), VME_V_ERR_INVALID_HANDLE) << "deleted";
    // Two creates succeeded and one handle was deleted, which leaves the decoder; refused creates
    // add nothing.
    EXPECT_EQ(engine.LiveHandles(), 1U);
    // Clearing the flag does not drop handles: the decoder's delete is refused now and succeeds
    // after the init below.
    engine.SetInited(false);
    EXPECT_EQ(vme->VME_V_Decoder_Delete(decoder), VME_V_ERR_NOT_INITED);
    VME_V_ENGINE_INIT_PARAMS init{};
    ASSERT_EQ(vme->VME_V_Engine_Init(&init), 0U);
    EXPECT_EQ(vme->VME_V_Decoder_Delete(decoder), 0U);
    // The same arguments succeeded earlier, so the error can only come from the script.
    engine.Script("VME_V_Decoder_Create", VME_V_ERR_NO_RESOURCE);
    EXPECT_EQ(vme->VME_V_Decoder_Create(&decoder, 1, 2), VME_V_ERR_NO_RESOURCE);
    uint32_t id = 0;
    EXPECT_EQ(vme->VME_V_Connection_Delete(7, 0), VME_V_ERR_INVALID_HANDLE);
    ASSERT_EQ(vme->VME_V_Connection_Create(&id, 1), 0U);
    EXPECT_EQ(vme->VME_V_Connection_Delete(id, 0), VME_V_ERR_INVALID_HANDLE) << "the type is part of the id";
    EXPECT_EQ(vme->VME_V_Connection_Delete(id, 1), 0U);
    // The log keeps call order and writes the arguments without the output pointer.
    EXPECT_EQ(engine.Calls().front(), "VME_V_Encoder_Create(1,0)");
}

TEST(FakeVideoEngineTest, ListsAndCallbacksComeFromTheEnginesThread)
{
    FakeVideoEngine engine;
    const MediaVmeVideoOps *vme = MediaVmeV();
    engine.SetCameras({{"front", "cam-0"}, {"back", "cam-1"}});
    VME_V_CODEC_INFO codec{};
    codec.eCodecType = VME_V_ENCODER_H264_SW;
    engine.SetCodecs({codec});
    uint32_t count = 0;
    ASSERT_EQ(vme->VME_V_Engine_GetCameraCount(&count), 0U);
    EXPECT_EQ(count, 2U);
    VME_V_CAMERA_INFO camera{};
    ASSERT_EQ(vme->VME_V_Engine_EnumCamera(1, &camera), 0U);
    EXPECT_STREQ(camera.szCameraName, "back");
    EXPECT_STREQ(camera.szCameraID, "cam-1");
    // Indexes start at 0, so with two cameras 2 is the first one out of range.
    EXPECT_EQ(vme->VME_V_Engine_EnumCamera(2, &camera), VME_V_ERR_INVALID_PARAM);
    ASSERT_EQ(vme->VME_V_Engine_GetCodecCount(&count), 0U);
    EXPECT_EQ(count, 1U);
    VME_V_CODEC_INFO read{};
    ASSERT_EQ(vme->VME_V_Engine_EnumCodec(0, &read), 0U);
    EXPECT_EQ(read.eCodecType, VME_V_ENCODER_H264_SW);

    // Taken on the test's own thread, as the value the callbacks' thread must differ from.
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_FALSE(engine.FireMessage(nullptr, 400, nullptr)) << "nothing registered";
    ASSERT_EQ(vme->VME_V_Engine_SetMsgCallback(11, 400, nullptr, &OnMessage), 0U);
    ASSERT_TRUE(engine.FireMessage(nullptr, 400, nullptr));
    EXPECT_EQ(g_seenUser, 11U);
    EXPECT_EQ(g_seenType, 400);
    EXPECT_NE(g_seenThread, self);

    VME_V_ENC_HANDLE encoder = nullptr;
    ASSERT_EQ(vme->VME_V_Encoder_Create(&encoder, 1, 0), 0U);
    EXPECT_EQ(vme->VME_V_DFX_SetHookCallback(reinterpret_cast<void *>(0x99), 1, 4, &OnHook),
              VME_V_ERR_INVALID_HANDLE);
    ASSERT_EQ(vme->VME_V_DFX_SetHookCallback(encoder, 12, 4, &OnHook), 0U);
    VME_V_HOOK_DATA data{};
    // Differs from the 3 that OnHook stores, so the change is visible.
    data.uiLength = 9;
    ASSERT_TRUE(engine.FireHook(encoder, 4, &data));
    EXPECT_EQ(data.uiLength, 3U) << "the callee may lower the length";
    EXPECT_EQ(g_seenUser, 12U);
    ASSERT_EQ(vme->VME_V_Encoder_SetPktCallBack(encoder, 13, &OnPacket), 0U);
    int32_t answer = 0;
    ASSERT_TRUE(engine.FirePacket(encoder, 1, {1, 2, 3, 4}, &answer));
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(g_seenType, 1);
    EXPECT_NE(g_seenThread, self);
    ASSERT_EQ(vme->VME_V_Encoder_Delete(encoder), 0U);
    // The callback was registered and worked above, so the false result shows that deleting the
    // encoder ends its delivery.
    EXPECT_FALSE(engine.FirePacket(encoder, 0, {1}, nullptr)) << "a deleted channel sends nothing";
}

}  // namespace
