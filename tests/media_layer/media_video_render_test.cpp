// The render object and its registry over the recording fake engine, as one
// table of cases: a view held by another render taken over, mirror and
// rotate types as engine parameters, the start image (missing or refused by
// the platform) not stopping the render, a never-started render disabled
// without an engine call, a display change applied at once, and refused
// steps leaving neither an engine render nor a registry entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/video/media_video_render.h"

namespace {

using media_test::FakeVideoEngine;

// Just the addresses of these two ints are used, as two distinct view handles. The loop at the end
// of the test checks that g_viewA has left the registry after a case; a case that starts a render
// on g_viewB has to check that entry itself.
int g_viewA = 0;
int g_viewB = 0;

// The members are public because the cases reach them through a VideoRenderTest reference. The
// class TEST_F derives could not use protected non-static members through a reference to its base.
class VideoRenderTest : public ::testing::Test {
public:
    // Runs after the members are built, so engine_ exists before the capture is asked for. A
    // failed ASSERT here makes googletest skip the test body, and no case runs without a stream to
    // draw.
    void SetUp() override { ASSERT_EQ(MediaVmeV()->VME_V_Capture_Create(&capture_, nullptr, 0), 0U); }
    // Value initialisation clears the fields that have no argument here, such as the start image
    // and the device orientation. Cases that need those set them on the returned record.
    static VideoRenderInfo Info(void *view, uint8_t mirror = 0, uint8_t rotate = 0, uint8_t display = 0,
                                uint32_t mode = 0)
    {
        VideoRenderInfo info{};
        info.hRenderHandle = view;
        info.ucMirrorType = mirror;
        info.ucRotateType = rotate;
        info.ucDisplayType = display;
        info.uiRenderMode = mode;
        return info;
    }
    // Gives a zeroed record when no parameters were recorded, since back() on an empty vector is
    // undefined. An expected 0 can therefore also come from that fallback; a nonzero expectation
    // such as frame rate 20 shows that a record was there.
    VME_V_RENDER_PARAMS LastParams() const
    {
        const auto records = engine_.Records<VME_V_RENDER_PARAMS>("VME_V_Render_SetParams");
        return records.empty() ? VME_V_RENDER_PARAMS{} : records.back();
    }

    dodada_test::TempDir dir_{"media_video_render"};
    FakeVideoEngine engine_;
    VME_V_CAP_HANDLE capture_ = nullptr;
};

// One row of the table. The body returns void because ASSERT macros need that; a failed ASSERT
// leaves just that body, and the loop goes on with the next case.
struct RenderCase {
    const char *name;
    std::function<void(VideoRenderTest &, FakeVideoEngine &, VME_V_CAP_HANDLE, const std::string &)> run;
};

// The cases share one fixture and thus one engine, so whatever a case leaves behind reaches the
// next one. A case that scripts a refusal sets the result back to 0, and renders are locals that
// end with their case.
TEST_F(VideoRenderTest, EdgeCases)
{
    const std::vector<RenderCase> cases = {
        {"a view held by another render is taken over",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             CRTCVideoRender first(VIDEO_RENDER_LOCAL);
             CRTCVideoRender second(VIDEO_RENDER_REMOTE);
             const VideoRenderInfo info = t.Info(&g_viewA);
             ASSERT_EQ(first.SetRenderInfo(&info), 0U);
             ASSERT_EQ(second.SetRenderInfo(&info), 0U);
             ASSERT_EQ(first.EnableRender(cap), 0U);
             // Kept in a local because the takeover below clears it in the render, and the old
             // handle is still needed to show that its registry entry is gone.
             VME_V_RENDER_HANDLE firstHandle = first.EngineHandle();
             EXPECT_EQ(CRTCVideoRender::FindByHandle(firstHandle), &first);
             ASSERT_EQ(second.EnableRender(cap), 0U);
             // Nothing was called on the first render in between: enabling the second on the same
             // view is what stopped it and dropped its handle.
             EXPECT_EQ(first.RenderStarted(), 0U);
             EXPECT_EQ(first.EngineHandle(), nullptr);
             EXPECT_EQ(CRTCVideoRender::FindByHandle(firstHandle), nullptr);
             EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewA), &second);
             // One live render, not two: the engine render of the first object was deleted and not
             // merely detached from the view.
             EXPECT_EQ(e.LiveRenders(), 1U);
             EXPECT_EQ(e.RenderView(second.EngineHandle()), &g_viewA);
             EXPECT_EQ(e.RenderStream(second.EngineHandle()), cap);
         }},
        {"mirror 1 draws unmirrored, mirror 2 around the Y axis",
         [](VideoRenderTest &t, FakeVideoEngine &, VME_V_CAP_HANDLE cap, const std::string &) {
             // The render is local to the loop body, so its destructor ends the engine render
             // before the next mirror type takes the same view.
             for (int mirror : {1, 2}) {
                 CRTCVideoRender render(VIDEO_RENDER_LOCAL);
                 const VideoRenderInfo info = t.Info(&g_viewA, static_cast<uint8_t>(mirror));
                 ASSERT_EQ(render.SetRenderInfo(&info), 0U);
                 ASSERT_EQ(render.EnableRender(cap), 0U);
                 EXPECT_EQ(t.LastParams().bMirrorXAxis, 0U);
                 // Type 1 gives 0 and type 2 gives 1 here, while the X axis flag stays 0 for both.
                 EXPECT_EQ(t.LastParams().bMirrorYAxis, mirror == 2 ? 1U : 0U);
                 EXPECT_EQ(t.LastParams().uiFrameRate, 20U);
             }
         }},
        {"rotate 3 is 270 degrees, rotate 7 is 0",
         [](VideoRenderTest &t, FakeVideoEngine &, VME_V_CAP_HANDLE cap, const std::string &) {
             // Type 3 is three quarter turns, 3 * 90 = 270. Type 7 has no angle and falls back to
             // 0 without making the start fail.
             for (int rotate : {3, 7}) {
                 CRTCVideoRender render(VIDEO_RENDER_LOCAL);
                 const VideoRenderInfo info = t.Info(&g_viewA, 0, static_cast<uint8_t>(rotate));
                 ASSERT_EQ(render.SetRenderInfo(&info), 0U);
                 ASSERT_EQ(render.EnableRender(cap), 0U);
                 EXPECT_EQ(t.LastParams().eRotateAngle, rotate == 3 ? 270U : 0U);
             }
         }},
        {"a missing start image and the platform's refusal do not stop the render",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &dir) {
             const std::string present = dir + "/start.jpg";
             FILE *f = std::fopen(present.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             // The content need not be an image: the case depends on whether the file exists, not
             // on whether it can be decoded.
             std::fputs("not really a picture", f);
             std::fclose(f);
             for (const std::string &path : {dir + "/missing.jpg", present}) {
                 CRTCVideoRender render(VIDEO_RENDER_LOCAL);
                 VideoRenderInfo info = t.Info(&g_viewA);
                 // string::copy writes no terminator. Info() zeroed the array and the last octet
                 // is left out of the copy, so the path stays terminated even if it has to be cut.
                 path.copy(info.acStartImage, sizeof(info.acStartImage) - 1);
                 ASSERT_EQ(render.SetRenderInfo(&info), 0U);
                 // Drops the calls of the previous path, so that the count below belongs to this
                 // start.
                 e.ClearCalls();
                 ASSERT_EQ(render.EnableRender(cap), 0U);
                 EXPECT_EQ(render.RenderStarted(), 1U);
                 // A missing file gives 0 calls, so it is noticed before the engine is asked. The
                 // existing file gives exactly one call, and the render counts as started in both
                 // passes.
                 EXPECT_EQ(e.Count("VME_V_Render_SetStartImage"), path == present ? 1U : 0U);
             }
         }},
        {"disabling a never-started render calls no engine function",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE, const std::string &) {
             CRTCVideoRender render(VIDEO_RENDER_REMOTE);
             const VideoRenderInfo info = t.Info(&g_viewB);
             ASSERT_EQ(render.SetRenderInfo(&info), 0U);
             // Clearing after SetRenderInfo limits the empty call list below to what DisableRender
             // does.
             e.ClearCalls();
             EXPECT_EQ(render.DisableRender(), 0U);
             EXPECT_TRUE(e.Calls().empty());
         }},
        {"a display change on a started render is applied at once",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             CRTCVideoRender render(VIDEO_RENDER_LOCAL);
             VideoRenderInfo info = t.Info(&g_viewA, 0, 0, 1, 21);
             ASSERT_EQ(render.SetRenderInfo(&info), 0U);
             ASSERT_EQ(render.EnableRender(cap), 0U);
             // The recorded name carries the argument, which shows that mode 21 reached the engine
             // unchanged. Mode 33 in the next case arrives as 0.
             EXPECT_EQ(e.Count("VME_V_Render_Create(21)"), 1U);
             e.ClearCalls();
             info.ucDisplayType = VIDEO_RENDER_DISPLAY_ORIENTED;
             // This 3 comes back as the second argument of the extended attribute call expected
             // below.
             info.ucDeviceOrientation = 3;
             EXPECT_EQ(render.SetRenderInfo(&info), 0U);
             EXPECT_EQ(t.LastParams().eDisplayMode, 6U);
             // The whole list is compared, so the order counts and a delete or create would fail:
             // the change goes to the running render and does not restart it.
             EXPECT_EQ(e.Calls(), (std::vector<std::string>{"VME_V_Render_SetParams",
                                                            "VME_V_Render_SetHighExtAttribute(101,3)"}));
             e.Script("VME_V_Render_SetHighExtAttribute", 0xF0000001U);
             // The refusal of the attribute call is what SetRenderInfo returns, so a caller learns
             // that the change was not fully applied.
             EXPECT_EQ(render.SetRenderInfo(&info), 0xF0000001U) << "the parameters' result";
             e.Script("VME_V_Render_SetHighExtAttribute", 0);
             VideoRenderInfo read{};
             ASSERT_EQ(render.GetRenderInfo(&read), 0U);
             // The test did not set this field to the value read here, so GetRenderInfo does not
             // simply hand back the caller's record.
             EXPECT_EQ(read.uiIdentifier, 0xFFFFFFFFU);
             EXPECT_EQ(read.ucDisplayType, 6U);
             EXPECT_EQ(read.uiRenderMode, 21U);
             // The record just read describes the running render, so no restart is asked for.
             // Changing nothing but the view below turns the answer to 1.
             EXPECT_EQ(render.ShouldRenderRestart(&read), 0U);
             read.hRenderHandle = &g_viewB;
             EXPECT_EQ(render.ShouldRenderRestart(&read), 1U);
         }},
        {"other render modes create the default render",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             CRTCVideoRender render(VIDEO_RENDER_LOCAL);
             const VideoRenderInfo info = t.Info(&g_viewA, 0, 0, 0, 33);
             ASSERT_EQ(render.SetRenderInfo(&info), 0U);
             ASSERT_EQ(render.EnableRender(cap), 0U);
             EXPECT_EQ(e.Count("VME_V_Render_Create(0)"), 1U);
         }},
        {"a refused start leaves the registry clean",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             CRTCVideoRender render(VIDEO_RENDER_LOCAL);
             const VideoRenderInfo info = t.Info(&g_viewA);
             ASSERT_EQ(render.SetRenderInfo(&info), 0U);
             e.Script("VME_V_Render_Start", 0xF0000009U);
             // A refused start passes the engine's own code through. The next case shows that a
             // refused stream or refused parameters are reported as MEDIA_ERR_INVALID instead.
             EXPECT_EQ(render.EnableRender(cap), 0xF0000009U);
             e.Script("VME_V_Render_Start", 0);
             EXPECT_EQ(render.RenderStarted(), 0U);
             EXPECT_EQ(render.EngineHandle(), nullptr);
             EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewA), nullptr);
             EXPECT_EQ(e.LiveRenders(), 0U);
             e.ClearCalls();
             // After the failed start the object behaves like one that was never started:
             // disabling it succeeds and must not touch the engine render that is already deleted.
             EXPECT_EQ(render.DisableRender(), 0U);
             EXPECT_TRUE(e.Calls().empty());
         }},
        {"a refused stream or parameters delete the engine render again",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             for (const char *step : {"VME_V_Render_AddStream", "VME_V_Render_SetParams"}) {
                 SCOPED_TRACE(step);
                 CRTCVideoRender render(VIDEO_RENDER_LOCAL);
                 const VideoRenderInfo info = t.Info(&g_viewA);
                 ASSERT_EQ(render.SetRenderInfo(&info), 0U);
                 e.Script(step, 0xF0000001U);
                 EXPECT_EQ(render.EnableRender(cap), MEDIA_ERR_INVALID);
                 // Set back inside the loop, or the refusal of the first step would still be
                 // active when the second one is tried.
                 e.Script(step, 0);
                 EXPECT_EQ(render.EngineHandle(), nullptr);
                 EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewA), nullptr);
                 EXPECT_EQ(e.LiveRenders(), 0U);
             }
             CRTCVideoRender render(VIDEO_RENDER_LOCAL);
             const VideoRenderInfo info = t.Info(&g_viewA);
             ASSERT_EQ(render.SetRenderInfo(&info), 0U);
             // Here the very first step fails, so there is no engine render to delete, and the
             // engine's code is returned as it is.
             e.Script("VME_V_Render_Create", 0xF0000007U);
             EXPECT_EQ(render.EnableRender(cap), 0xF0000007U);
             e.Script("VME_V_Render_Create", 0);
             EXPECT_EQ(render.EngineHandle(), nullptr);
         }},
        {"enabling a started render re-creates it and a destroyed render leaves no entry",
         [](VideoRenderTest &t, FakeVideoEngine &e, VME_V_CAP_HANDLE cap, const std::string &) {
             // Declared outside the inner block so that the handle can still be looked up after
             // the destructor has run.
             VME_V_RENDER_HANDLE handle = nullptr;
             {
                 CRTCVideoRender render(VIDEO_RENDER_LOCAL);
                 const VideoRenderInfo info = t.Info(&g_viewB);
                 ASSERT_EQ(render.SetRenderInfo(&info), 0U);
                 ASSERT_EQ(render.EnableRender(cap), 0U);
                 const VME_V_RENDER_HANDLE first = render.EngineHandle();
                 ASSERT_EQ(render.EnableRender(cap), 0U);
                 // The second enable must yield a different handle, and the checks after it show
                 // the old one unregistered and deleted, with one live render left.
                 EXPECT_NE(render.EngineHandle(), first);
                 EXPECT_EQ(CRTCVideoRender::FindByHandle(first), nullptr);
                 EXPECT_EQ(e.LiveRenders(), 1U);
                 handle = render.EngineHandle();
             }
             EXPECT_EQ(CRTCVideoRender::FindByHandle(handle), nullptr);
             EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewB), nullptr);
             EXPECT_EQ(e.LiveRenders(), 0U);
         }},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.run(*this, engine_, capture_, dir_.Path());
        // Checked after the case body has returned, when its render objects are destroyed. A leak
        // is reported under the name of the case that caused it.
        EXPECT_EQ(engine_.LiveRenders(), 0U) << "every render gone with its object";
        EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewA), nullptr);
        engine_.ClearCalls();
    }
}

}  // namespace
