// The device layer over a recording platform: stream reuse and rebuilds,
// external directions, start/stop counting, routes, volume, restarts and
// the default capabilities.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_engine/device/vme_auddev.h"
#include "vme_test_env.h"

namespace {

// The tests drive the VME_AudDev calls against a fake platform made of two function tables, one
// for the factory and one for its streams, and judge the layer largely by the platform calls it
// makes. The table functions find the running test's Platform through the static pointer current.
// Streams are numbered from 1 as they are created, so a recorded "start#2 1" names the stream and
// then the direction. Stream directions are bits: 1 is capture, 2 render and 3 both. The layer
// keeps its state outside the fixture, so SetUp installs the factory and TearDown shuts the layer
// down again.
struct FakeStream {
    // Must stay the first member: the layer holds pointers to base, and Platform::Of casts them
    // back to the whole stream.
    VME_AUDDEV_STREAM_STRU base;
    int id;
    VME_AUDDEV_STREAM_PARAM_STRU params;
};

// A platform that records every call as text ("create 1 1", "start#2 1").
struct Platform {
    std::vector<std::string> calls;
    // Streams stay here after their destroy call, which is just recorded. A late call on a
    // destroyed stream therefore shows up under its number, and numbers are not used twice.
    std::vector<std::unique_ptr<FakeStream>> streams;
    // What the factory's init returns; 0 is success.
    uint32_t initResult = 0;
    bool createFails = false;
    // The answer to a query for the route capability; any other capability gets the volume below.
    int32_t route = 4;
    int32_t volume = 7000;

    // The table entries are plain function pointers and cannot carry a Platform, so they reach it
    // from here. It is null outside a test.
    static Platform *current;

    static FakeStream *Of(VME_AUDDEV_STREAM_STRU *s) { return reinterpret_cast<FakeStream *>(s); }
    void Rec(const std::string &call) { calls.push_back(call); }
    // Counts exact matches and ignores the order; tests that care about order compare the whole
    // list.
    int Count(const std::string &call) const
    {
        int n = 0;
        for (const std::string &c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
};
Platform *Platform::current = nullptr;

// The entries are matched to the operations by position, so their order must follow the table
// type. The delay entry answers its kind times 100, which tells a capture query from a render one.
const VME_AUDDEV_STREAM_OPS kStreamOps = {
    [](VME_AUDDEV_STREAM_STRU *) -> uint32_t { return 0; },
    [](VME_AUDDEV_STREAM_STRU *) -> uint32_t { return 0; },
    [](VME_AUDDEV_STREAM_STRU *, int32_t *out, int32_t kind) -> uint32_t {
        *out = kind * 100;
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s, VME_AUDDEV_STREAM_PARAM_STRU *out) -> uint32_t {
        *out = Platform::Of(s)->params;
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s, uint32_t cap, int32_t *out) -> uint32_t {
        Platform::current->Rec("get_cap#" + std::to_string(Platform::Of(s)->id) + " " + std::to_string(cap));
        *out = cap == VME_AUDDEV_CAP_ROUTE ? Platform::current->route : Platform::current->volume;
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s, uint32_t cap, const int32_t *in) -> uint32_t {
        Platform::current->Rec("set_cap#" + std::to_string(Platform::Of(s)->id) + " " + std::to_string(cap) + " " +
                               std::to_string(*in));
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s, int32_t dir) -> uint32_t {
        Platform::current->Rec("start#" + std::to_string(Platform::Of(s)->id) + " " + std::to_string(dir));
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s, int32_t dir) -> uint32_t {
        Platform::current->Rec("stop#" + std::to_string(Platform::Of(s)->id) + " " + std::to_string(dir));
        return 0;
    },
    [](VME_AUDDEV_STREAM_STRU *s) { Platform::current->Rec("destroy#" + std::to_string(Platform::Of(s)->id)); },
};

const VME_AUDDEV_FACTORY_OPS kFactoryOps = {
    [](VME_AUDDEV_FACTORY_STRU *) {
        Platform::current->Rec("init");
        return Platform::current->initResult;
    },
    [] { Platform::current->Rec("factory_destroy"); },
    []() -> uint32_t { return 1; },
    [](VME_AUDDEV_INFO_STRU *) -> uint32_t { return 0; },
    [](uint32_t *rate) -> uint32_t {
        *rate = 44100;
        return 0;
    },
    [](uint32_t *channels) -> uint32_t {
        *channels = 1;
        return 0;
    },
    [](const VME_AUDDEV_STREAM_PARAM_STRU *param) -> VME_AUDDEV_STREAM_STRU * {
        Platform &p = *Platform::current;
        // Recorded before createFails is looked at, so a refused creation leaves its line too.
        p.Rec("create " + std::to_string(param->iCaptureOn) + " " + std::to_string(param->iRenderOn));
        if (p.createFails) {
            return nullptr;
        }
        auto stream = std::make_unique<FakeStream>();
        stream->base.ops = &kStreamOps;
        // Read before the push: the first stream finds an empty vector and becomes 1.
        stream->id = static_cast<int>(p.streams.size()) + 1;
        // The stream later reports this copy as its parameters, and a test may change it to make
        // the stream claim other directions.
        stream->params = *param;
        p.streams.push_back(std::move(stream));
        // The stream was moved into the vector, so the address is taken there. It stays valid as
        // the vector grows, because each element is a separate heap object.
        return &p.streams.back()->base;
    },
    nullptr,
};

VME_AUDDEV_FACTORY_STRU g_fakeFactory = {&kFactoryOps, 1, -1};

class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the factory is installed, since the factory's functions use it without a
        // check.
        Platform::current = &platform_;
        VME_AudDev_SetPlatformFactory(&g_fakeFactory);
    }
    void TearDown() override
    {
        // Shutdown may still destroy a stream and the factory, and both calls record through
        // current, so the pointer is cleared last.
        VME_AudDev_Shutdown();
        VME_AudDev_ResetPlatformFactory();
        Platform::current = nullptr;
    }
    static VME_AUDDEV_STREAM_PARAM_STRU Caps(int32_t dir)
    {
        // Returned by value: the layer hands out a pointer to its own record, which a later call
        // for another direction changes.
        return *VME_AudDev_SetDefaultCaps(1, dir);
    }
    // Initialised for both directions with a stream for dir.
    void Ready(int32_t dir)
    {
        ASSERT_EQ(VME_AudDev_System_Init(3), 0U);
        VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(dir);
        ASSERT_EQ(VME_AudDev_CreateStream(dir, &caps), 0U);
        // Drops the init and create lines, so a test sees just what it causes itself. The stream
        // made here is number 1, and a rebuilt one will be number 2.
        platform_.calls.clear();
    }

    vme_test::LogFolder log_;
    Platform platform_;
};

TEST_F(DeviceLayer, FullDuplexStreamServesACaptureRequestUnchanged)
{
    Ready(3);
    VME_AUDDEV_STREAM_STRU *before = VME_AudDev_CaptureStream();
    VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(1);
    // The open stream has both direction bits, which cover the 1 asked for here, so the platform
    // is not called.
    EXPECT_EQ(VME_AudDev_CreateStream(1, &caps), 0U);
    EXPECT_EQ(VME_AudDev_CaptureStream(), before);
    EXPECT_TRUE(platform_.calls.empty());
    EXPECT_EQ(VME_AudDev_CreateStream(3, nullptr), 0U);  // null record with a stream: nothing to do
}

TEST_F(DeviceLayer, BothDirectionsOnACaptureOnlyStreamRebuildIt)
{
    Ready(1);
    VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(3);
    ASSERT_EQ(VME_AudDev_CreateStream(3, &caps), 0U);
    // The old stream goes before the new one is made, and the new one then serves both directions.
    EXPECT_EQ(platform_.calls, (std::vector<std::string> {"destroy#1", "create 1 1"}));
    EXPECT_EQ(VME_AudDev_CaptureStream(), VME_AudDev_RenderStream());
}

TEST_F(DeviceLayer, RebuildingASharedStreamLeavesNoDirectionOnTheDestroyedOne)
{
    Ready(3);
    // A render-only stream in both records, then capture asks for more.
    VME_AUDDEV_STREAM_PARAM_STRU renderOnly = Caps(2);
    // Stream 1 was made for both directions and is held for both; from here on it reports render
    // only, so the request below cannot be met by it.
    platform_.streams.front()->params = renderOnly;
    VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(3);
    ASSERT_EQ(VME_AudDev_CreateStream(1, &caps), 0U);
    EXPECT_EQ(VME_AudDev_RenderStream(), VME_AudDev_CaptureStream());
    platform_.calls.clear();
    ASSERT_EQ(VME_AudDev_StartOutputStream(), 0U);
    // A start on number 1 would mean that render still pointed at the destroyed stream.
    EXPECT_EQ(platform_.calls, (std::vector<std::string> {"start#2 2"}));
}

TEST_F(DeviceLayer, StreamCreationFailures)
{
    VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(3);
    // SetUp has installed the factory, but the layer takes it up in System_Init, so creation is
    // refused until then.
    EXPECT_EQ(VME_AudDev_CreateStream(3, &caps), VME_AUDDEV_ERR_PARAM) << "no factory yet";
    ASSERT_EQ(VME_AudDev_System_Init(3), 0U);
    platform_.createFails = true;
    EXPECT_EQ(VME_AudDev_CreateStream(3, &caps), VME_AUDDEV_ERR_CREATE);
    // createFails is still set, so this code shows that the direction is checked before the
    // platform is asked.
    EXPECT_EQ(VME_AudDev_CreateStream(4, &caps), VME_AUDDEV_ERR_PARAM);
    EXPECT_EQ(VME_AudDev_StartCapture(), VME_AUDDEV_ERR_NO_STREAM);
}

TEST_F(DeviceLayer, NoPlatformFactory)
{
    VME_AudDev_SetPlatformFactory(nullptr);
    EXPECT_EQ(VME_AudDev_System_Init(3), VME_AUDDEV_ERR_NO_FACTORY);
    uint32_t rate = 0;
    EXPECT_EQ(VME_AudDev_GetCaptureFreq(&rate), VME_AUDDEV_ERR_NO_FACTORY);
}

TEST_F(DeviceLayer, StartingTwiceStartsThePlatformOnce)
{
    Ready(3);
    EXPECT_EQ(VME_AudDev_StartOutputStream(), 0U);
    EXPECT_EQ(VME_AudDev_StartOutputStream(), 0U);
    EXPECT_EQ(VME_AudDev_StartCapture(), 0U);
    EXPECT_EQ(VME_AudDev_StartCapture(), 0U);
    // The second start of a direction finds it running and returns success without a platform
    // call.
    EXPECT_EQ(platform_.calls, (std::vector<std::string> {"start#1 2", "start#1 1"}));
    EXPECT_EQ(VME_AudDev_IsRenderRunning(), 1);
    EXPECT_EQ(VME_AudDev_StopOutputStream(), 0U);
    EXPECT_EQ(VME_AudDev_StopOutputStream(), 0U);
    EXPECT_EQ(platform_.Count("stop#1 2"), 1);
    EXPECT_EQ(VME_AudDev_IsRenderRunning(), 0);
}

TEST_F(DeviceLayer, ExternalDirectionsOnlyToggleTheirFlags)
{
    Ready(3);
    VME_AudDev_SetExternal(1);
    EXPECT_EQ(VME_AudDev_StartCapture(), 0U);
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 1);
    EXPECT_EQ(VME_AudDev_StopCapture(), 0U);
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 0);
    // Even with a built-in stream open, an external direction is started and stopped without
    // touching it.
    EXPECT_TRUE(platform_.calls.empty());
}

TEST_F(DeviceLayer, RouteRequestsGoToTheBuiltInStream)
{
    Ready(3);
    VME_AudDev_SetExternal(1);  // external capture, built-in render
    EXPECT_EQ(VME_AudDev_SetAudioRoute(1), 0U);
    // The text holds the stream, the capability number and the value, here route 1 passed on
    // unchanged.
    EXPECT_EQ(platform_.calls, (std::vector<std::string> {"set_cap#1 8192 1"}));
    uint32_t route = 0;
    EXPECT_EQ(VME_AudDev_GetAudioRoute(&route), 0U);
    EXPECT_EQ(route, 4U);
    VME_AudDev_SetExternal(0);  // both external
    EXPECT_EQ(VME_AudDev_SetAudioRoute(1), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(VME_AudDev_SetAudioDefaultRoute(1), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(VME_AudDev_GetAudioRoute(&route), VME_AUDDEV_ERR_NO_STREAM);
    // Starts at a value other than 0, so the write made on refusal can be seen. The route query
    // differs: on refusal it leaves the caller's value alone.
    uint16_t level = 99;
    EXPECT_EQ(VME_AudDev_GetSpeakerVolume(&level), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(level, 0) << "no stream writes 0";
}

// The media layer asks for the route in its capability report, before the
// render stream is made: refused as before, and the line is info, since a
// working call meets it at each start.
TEST_F(DeviceLayer, RouteAskedBeforeARenderStreamIsRefusedOnAnInfoLine)
{
    // The log is started afresh and pointed at this test's folder, so the slot read below holds
    // this test's lines.
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
    // Init alone makes no stream, which is the state the route query is to meet.
    ASSERT_EQ(VME_AudDev_System_Init(3), 0U);
    uint32_t route = 7;
    EXPECT_EQ(VME_AudDev_GetAudioRoute(&route), VME_AUDDEV_ERR_NO_STREAM);
    EXPECT_EQ(route, 7U) << "the caller's value stays";
    VME_Log_CloseAll();
    const std::string device = log_.Slot("VME_Audev");
    EXPECT_EQ(vme_test::LevelOfLine(device, "VME_AudDev_GetAudioRoute pstStrm is null"),
              static_cast<int>(VME_LOG_INFO))
        << device;
}

TEST_F(DeviceLayer, VolumeAndDelaysReachTheRenderAndCaptureStreams)
{
    Ready(3);
    EXPECT_EQ(VME_AudDev_SetSpeakerVolume(200), 0U);
    uint16_t level = 0;
    EXPECT_EQ(VME_AudDev_GetSpeakerVolume(&level), 0U);
    // The fake answers its fixed 7000 whatever was set, so this value must have come from the
    // platform and not from a remembered 200.
    EXPECT_EQ(level, 7000);
    int32_t delay = 0;
    EXPECT_EQ(VME_AudDev_GetCaptureDelay(&delay), 0U);
    // The fake returns kind times 100: capture asks with kind 1 and gets 100, render with kind 2
    // and gets 200.
    EXPECT_EQ(delay, 100);
    EXPECT_EQ(VME_AudDev_GetRenderDelay(&delay), 0U);
    EXPECT_EQ(delay, 200);
    EXPECT_EQ(platform_.calls.front(), "set_cap#1 16 200");
}

TEST_F(DeviceLayer, RestartOfAnExternalRenderDoesNothing)
{
    Ready(3);
    VME_AudDev_SetExternal(0);
    EXPECT_EQ(VME_AudDev_RestartDevice(2), 0U);
    EXPECT_TRUE(platform_.calls.empty());
}

TEST_F(DeviceLayer, RestartWithBothBuiltInRebuildsAndStartsBothDirections)
{
    Ready(3);
    ASSERT_EQ(VME_AudDev_StartCapture(), 0U);
    ASSERT_EQ(VME_AudDev_StartOutputStream(), 0U);
    platform_.calls.clear();
    EXPECT_EQ(VME_AudDev_RestartDevice(2), 0U);
    // The shared stream is stopped once per direction but destroyed once. The factory is torn down
    // and initialised again before stream 2 is made, and both directions then run on that stream.
    EXPECT_EQ(platform_.calls,
              (std::vector<std::string> {"stop#1 1", "stop#1 2", "destroy#1", "factory_destroy", "init", "create 1 1",
                                         "start#2 1", "start#2 2"}));
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 1);
    EXPECT_EQ(VME_AudDev_IsRenderRunning(), 1);
}

TEST_F(DeviceLayer, RestartOfCaptureWithExternalRender)
{
    Ready(3);
    VME_AudDev_SetExternal(0);
    // Both directions are external and stopped at this point. That is why no stop is recorded, yet
    // capture is started on the new built-in stream.
    EXPECT_EQ(VME_AudDev_RestartDevice(3), 0U);
    EXPECT_EQ(platform_.calls,
              (std::vector<std::string> {"destroy#1", "factory_destroy", "init", "create 1 1", "start#2 1"}));
    EXPECT_EQ(VME_AudDev_IsExternalRender(), 1) << "render stays with the application";
}

TEST_F(DeviceLayer, FailedRestartLeavesTheDirectionStopped)
{
    Ready(3);
    ASSERT_EQ(VME_AudDev_StartCapture(), 0U);
    // Set after Ready, so the first init succeeds and the one inside the restart fails.
    platform_.initResult = VME_AUDDEV_ERR_NO_FACTORY;
    EXPECT_EQ(VME_AudDev_RestartDevice(1), VME_AUDDEV_ERR_NO_FACTORY);
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 0);
    // The old stream was destroyed before the failing init, so there is nothing left to start.
    EXPECT_EQ(VME_AudDev_StartCapture(), VME_AUDDEV_ERR_NO_STREAM);
}

TEST_F(DeviceLayer, DestroyedStreamIsNotRunningAnyMore)
{
    Ready(3);
    ASSERT_EQ(VME_AudDev_StartCapture(), 0U);
    VME_AudDev_DestroyStream();
    EXPECT_EQ(VME_AudDev_IsCaptureRunning(), 0);
    VME_AUDDEV_STREAM_PARAM_STRU caps = Caps(3);
    ASSERT_EQ(VME_AudDev_CreateStream(3, &caps), 0U);
    // Had the destroy left capture marked as running, this start would be taken for a repeat and
    // would not reach stream 2.
    ASSERT_EQ(VME_AudDev_StartCapture(), 0U);
    EXPECT_EQ(platform_.Count("start#2 1"), 1) << "the new stream is started";
}

TEST_F(DeviceLayer, ShutdownDestroysTheSharedStreamAndFactoryOnce)
{
    Ready(3);
    // TearDown calls Shutdown once more, so a second call with nothing open has to be harmless.
    VME_AudDev_Shutdown();
    EXPECT_EQ(platform_.calls, (std::vector<std::string> {"destroy#1", "factory_destroy"}));
    EXPECT_EQ(VME_AudDev_CaptureStream(), nullptr);
    EXPECT_EQ(VME_AudDev_RenderStream(), nullptr);
}

struct CapsCase {
    std::string name;
    int32_t direction;
    int32_t captureOn;
    int32_t renderOn;
    // Capture adds 0x80000 and render 0x100000 to a common 0x4000, so both together give 0x184000.
    uint32_t flags;
};

class DefaultCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(DefaultCaps, WordsAndFlags)
{
    const CapsCase &c = GetParam();
    // Setting both words to 1 first lets a 0 prove that the word was cleared, and lets direction 4
    // show that it leaves them as they were.
    VME_AudDev_SetDefaultCaps(1, 3);  // words (1, 1) before
    VME_AUDDEV_STREAM_PARAM_STRU *caps = VME_AudDev_SetDefaultCaps(0, c.direction);
    EXPECT_EQ(caps->iCaptureOn, c.captureOn);
    EXPECT_EQ(caps->iRenderOn, c.renderOn);
    EXPECT_EQ(caps->uiFlags, c.flags);
    EXPECT_EQ(caps->ucVoiceProcessing, 0);
}

INSTANTIATE_TEST_SUITE_P(DeviceLayer, DefaultCaps,
                         ::testing::Values(CapsCase {"Capture", 1, 1, 0, 0x84000}, CapsCase {"Render", 2, 0, 1, 0x104000},
                                           CapsCase {"Both", 3, 1, 1, 0x184000},
                                           CapsCase {"OtherKeepsWords", 4, 1, 1, 0x4000}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
