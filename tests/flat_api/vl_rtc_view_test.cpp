// Tests of the view functions: each function's checks, result, posted
// message (id, values, payload), trace; the reference held on a local view
// while its request travels (given back when the post fails); and the
// refusal of handles that are not live before anything else is looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "flat_media_fixture.h"
#include "support/media_view_ref.h"

namespace {

using flat_api_test::Masked;
using flat_api_test::Recorder;
using flat_media_test::Bytes;
using flat_media_test::MediaHarness;
using flat_media_test::MediaRecorder;
using flat_media_test::Post;
using flat_media_test::Reply;
using flat_media_test::ReplyOf;
using flat_media_test::Replying;
using flat_media_test::Row;
using flat_media_test::WithTerminator;

// The call is made while this file's globals are initialized, before any test starts. The unnamed
// namespace keeps the variable private to this file, so other test files can define one of the
// same name.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Differs from the codes the view functions give by themselves here (0, 90000004 and 90000005), so
// a row expecting 777 shows that the service's reply code was passed on.
constexpr uint32_t kReply = 777;

// Makes a view pointer out of a plain number. The tests only compare, count and print such
// pointers and must not read through them, since there is no object behind them.
void *ViewAt(uintptr_t address)
{
    return reinterpret_cast<void *>(address);
}

RtcRemoteViewInfo Remote(uintptr_t view, uint32_t streamType, const char *userId)
{
    // Zeroing matters twice: it leaves disableAdjustRes at 0, which RemoteTrace relies on, and it
    // puts the terminator into the last byte of userId, which the copy below does not touch.
    RtcRemoteViewInfo v{};
    v.view = ViewAt(view);
    v.streamType = streamType;
    // Copies at most one byte less than the array holds. For a shorter id strncpy fills up the
    // rest with zeros, so the record compares equal byte for byte with the posted payload.
    std::strncpy(v.userId, userId, sizeof(v.userId) - 1);
    return v;
}

// Builds the viewInfo part of the trace for a record made by Remote with the same arguments. The
// view is printed in decimal, so 0x10 appears as 16, and the user id appears masked.
std::string RemoteTrace(uintptr_t view, uint32_t streamType, const char *userId)
{
    return "{\"view\":" + std::to_string(view) + ",\"streamType\":" + std::to_string(streamType) +
           ",\"userId\":\"" + Masked(userId) + "\",\"disableAdjustRes\":0}";
}

// The trace and the log show this view in decimal: 0x99 is 153.
const RtcLocalViewInfo kLocal{ViewAt(0x99), 3};
// Streams 4 and 5 mark the upper limit of VL_RTC_StartRemoteStreamView: 4 is posted, while 5 is
// refused with streamType[5] is error.
const RtcRemoteViewInfo kStream4 = Remote(0x10, 4, "u1");
const RtcRemoteViewInfo kStream5 = Remote(0x10, 5, "u1");
// A null view with a valid user and stream. It is refused with view is NULL, unless remoteVideoOut
// is set; then the record is posted with its null view.
const RtcRemoteViewInfo kNoView = Remote(0, 1, "u1");
// The space makes the user id invalid while view and stream are fine, so a refusal has to come
// from the id. The dead handle cases use it too, where the id must not be reached.
const RtcRemoteViewInfo kBadUser = Remote(0x10, 1, "u 1");
// The auxiliary start function does not check the stream type: 9 is posted as it is, although the
// main stream function already refuses 5.
const RtcRemoteViewInfo kAuxStream9 = Remote(0x20, 9, "u2");
// For auxiliary streams a null view passes when remoteDataOut is set. Setting remoteVideoOut does
// not help, which StartAuxViewNoView pins down.
const RtcRemoteViewInfo kAuxNoView = Remote(0, 0, "u2");
// 0x77 is 119, the renderRet value in the result traces of the query rows.
void *const kFound = ViewAt(0x77);
// Receives the view in the query rows. It is global because the lambdas capture nothing and run
// long after the table is built; whether the value is stored properly is checked in
// RemoteViewQueryTest.
void *g_render = nullptr;

std::string Pointer(void *p)
{
    // Copies the bytes of the pointer itself, not of what it points to. The query's reply carries
    // the view in this form, so its payload is sizeof(void *) bytes long.
    return std::string(reinterpret_cast<const char *>(&p), sizeof(p));
}

// The record that VL_RTC_SetupLocalView is expected to build from a bare view: mode 0, with the
// first message value 1. VL_RTC_SetupLocalViewEx posts the caller's record with the value 0
// instead.
RtcLocalViewInfo LocalOf(void *view, uint32_t mode)
{
    RtcLocalViewInfo v{};
    v.view = view;
    v.viewMode = mode;
    return v;
}

// Gives a setup step for a row, to be run before the row's call.
auto RemoteVideoOut(uint32_t on)
{
    // Captures by value, because the parameter is gone by the time the step runs.
    return [on](MediaHarness &, RtcRoomHandle) { Recorder::Get().remoteVideoOut = on; };
}

// The text {H} stands for the connection handle, and the true after a payload marks posts of
// functions that take a handle. Mirror values are reduced to 0 or 1 in the message (7 and -3 both
// become 1) while the trace keeps the caller's number; orientation -1 is posted as 0xFFFFFFFF. The
// query accepts a null user and posts a lone zero byte, where the other functions tested with one
// refuse it. With remoteVideoOut set, the main display mode function returns 0 before it looks at
// the user id, but its sub stream counterpart still posts.
const std::vector<Row> kRows = {
    {"SetupLocalView", "VL_RTC_SetupLocalView", [](RtcRoomHandle) { return VL_RTC_SetupLocalView(ViewAt(0x1234)); }, 0,
     {{RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, 1, 0, 0, Bytes(LocalOf(ViewAt(0x1234), 0))}}, R"({"view":4660})",
     "VL_RTC_SetupLocalView interface called, view[4660]"},
    {"SetupLocalViewNull", "VL_RTC_SetupLocalView", [](RtcRoomHandle) { return VL_RTC_SetupLocalView(nullptr); }, 0,
     {{RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, 1, 0, 0, Bytes(LocalOf(nullptr, 0))}}, R"({"view":0})"},
    {"SetupLocalViewEx", "VL_RTC_SetupLocalViewEx", [](RtcRoomHandle) { return VL_RTC_SetupLocalViewEx(&kLocal); }, 0,
     {{RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, 0, 0, 0, Bytes(kLocal)}}, R"({"viewInfo":{"view":153,"viewMode":3}})",
     "VL_RTC_SetupLocalViewEx interface called, view[153]"},
    {"SetupLocalViewExNull", "VL_RTC_SetupLocalViewEx", [](RtcRoomHandle) { return VL_RTC_SetupLocalViewEx(nullptr); },
     90000005, {}, R"({"viewInfo":"null"})", "Invalid param, viewInfo NULL"},
    {"SetupRemoteView", "VL_RTC_SetupRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupRemoteView(h, "u1", ViewAt(0x55)); }, kReply,
     {{RTC_SERVICE_MSG_SETUP_REMOTE_VIEW, 0, 0, 0, Bytes(Remote(0x55, 0, "u1")), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"view\":85}",
     "VL_RTC_SetupRemoteView interface called, handle[{H}], view[0x55]", {}, Replying(kReply)},
    {"SetupRemoteViewBadUser", "VL_RTC_SetupRemoteView",
     [](RtcRoomHandle h) { return VL_RTC_SetupRemoteView(h, nullptr, ViewAt(0x55)); }, 90000005, {},
     R"({"handle":{H},"userId":"void","view":85})", "userId is error"},
    {"GetRemoteView", "VL_RTC_GetRemoteViewFromUserId",
     [](RtcRoomHandle h) { return VL_RTC_GetRemoteViewFromUserId(h, "u1", 1, &g_render); }, 0,
     {{RTC_SERVICE_MSG_GET_REMOTE_VIEW_INDEX, 1, 0, 0, WithTerminator("u1"), true}}, "",
     "VL_RTC_GetRemoteVIewFromUserId interface called", {}, Replying(0, Pointer(kFound)),
     R"({"ret":0,"renderRet":119})"},
    {"GetRemoteViewNullUser", "VL_RTC_GetRemoteViewFromUserId",
     [](RtcRoomHandle h) { return VL_RTC_GetRemoteViewFromUserId(h, nullptr, 0, &g_render); }, 0,
     {{RTC_SERVICE_MSG_GET_REMOTE_VIEW_INDEX, 0, 0, 0, std::string(1, '\0'), true}}, "", "", {},
     Replying(0, Pointer(kFound)), R"({"ret":0,"renderRet":119})"},
    {"GetRemoteViewNullRender", "VL_RTC_GetRemoteViewFromUserId",
     [](RtcRoomHandle h) { return VL_RTC_GetRemoteViewFromUserId(h, "u1", 0, nullptr); }, kReply,
     {{RTC_SERVICE_MSG_GET_REMOTE_VIEW_INDEX, 0, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"isAux\":0,\"render\":0}", "", {}, Replying(kReply),
     R"({"ret":777,"renderRet":0})"},
    {"StartRemoteStreamView4", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kStream4); }, kReply,
     {{RTC_SERVICE_MSG_START_REMOTE_STREAM_VIEW, 0, 0, 0, Bytes(kStream4), true}},
     "{\"handle\":{H},\"viewInfo\":" + RemoteTrace(0x10, 4, "u1") + "}",
     "VL_RTC_StartRemoteStreamView interface called", {}, Replying(kReply)},
    {"StartRemoteStreamView5", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kStream5); }, 90000005, {}, "",
     "streamType[5] is error"},
    {"StartRemoteStreamViewNoView", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kNoView); }, 90000005, {}, "", "view is NULL"},
    {"StartRemoteStreamViewNoViewExtOut", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kNoView); }, 0,
     {{RTC_SERVICE_MSG_START_REMOTE_STREAM_VIEW, 0, 0, 0, Bytes(kNoView), true}}, "", "", {}, RemoteVideoOut(1)},
    {"StartRemoteStreamViewNull", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, nullptr); }, 90000005, {},
     R"({"handle":{H},"viewInfo":"null"})", "Invalid param, viewInfo NULL"},
    {"StartRemoteStreamViewBadUser", "VL_RTC_StartRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kBadUser); }, 90000005, {}, "",
     "userId is error"},
    {"StopRemoteStreamView", "VL_RTC_StopRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StopRemoteStreamView(h, "u1"); }, kReply,
     {{RTC_SERVICE_MSG_STOP_REMOTE_STREAM_VIEW, 0, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\"}", "VL_RTC_StopRemoteStreamView interface called", {},
     Replying(kReply)},
    {"StopRemoteStreamViewBadUser", "VL_RTC_StopRemoteStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StopRemoteStreamView(h, "u/1"); }, 90000005, {}, "",
     "Invalid userId, Ret:90000005"},
    {"SetRemoteViewRotation", "VL_RTC_SetRemoteViewRotation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewRotation(h, "u1", 270); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIEW_ROTATION, 270, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"rotation\":270}",
     "VL_RTC_SetRemoteViewRotation interface called"},
    {"SetRemoteViewRotationBadUser", "VL_RTC_SetRemoteViewRotation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewRotation(h, "", 90); }, 90000005, {}, "",
     "Invalid userId, Ret:90000005"},
    {"SetRemoteViewDisplayMode", "VL_RTC_SetRemoteViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewDisplayMode(h, "u1", 2); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIEW_DISPLAYMODE, 2, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"displayMode\":2}",
     "VL_RTC_SetRemoteViewDisplayMode interface called"},
    {"SetRemoteViewDisplayModeExtOut", "VL_RTC_SetRemoteViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewDisplayMode(h, nullptr, 2); }, 0, {}, "",
     "VL_RTC_SetRemoteViewDisplayMode interface called, RemoteVideo Out enable, return.", {}, RemoteVideoOut(1)},
    {"SetRemoteViewDisplayModeBadUser", "VL_RTC_SetRemoteViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewDisplayMode(h, nullptr, 2); }, 90000005, {}, "",
     "Invalid userId, Ret:90000005"},
    {"SetRemoteViewMirror7", "VL_RTC_SetRemoteViewMirrorMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewMirrorMode(h, "u1", 7); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIEW_MIRRORMODE, 1, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"enable\":7}",
     "VL_RTC_SetRemoteViewMirrorMode interface called"},
    {"SetRemoteViewMirror0", "VL_RTC_SetRemoteViewMirrorMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewMirrorMode(h, "u1", 0); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIEW_MIRRORMODE, 0, 0, 0, WithTerminator("u1"), true}}},
    {"SetRemoteViewOrientation", "VL_RTC_SetRemoteViewOrientation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewOrientation(h, "u1", -1); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_VIEW_ORIENTATION, 0xFFFFFFFFU, 0, 0, WithTerminator("u1"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u1") + "\",\"orientation\":-1}",
     "VL_RTC_SetRemoteViewOrientation interface called"},
    {"StartAuxViewAnyStreamType", "VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, &kAuxStream9); }, kReply,
     {{RTC_SERVICE_MSG_START_REMOTE_SUB_STREAM_VIEW, 0, 0, 0, Bytes(kAuxStream9), true}},
     "{\"handle\":{H},\"viewInfo\":" + RemoteTrace(0x20, 9, "u2") + "}",
     "VL_RTC_StartRemoteAuxiliaryStreamView interface called", {}, Replying(kReply)},
    {"StartAuxViewNoView", "VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, &kAuxNoView); }, 90000005, {}, "",
     "view is NULL", {}, RemoteVideoOut(1)},
    {"StartAuxViewNoViewDataOut", "VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, &kAuxNoView); }, 0,
     {{RTC_SERVICE_MSG_START_REMOTE_SUB_STREAM_VIEW, 0, 0, 0, Bytes(kAuxNoView), true}}, "", "", {},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().remoteDataOut = 1; }},
    {"StartAuxViewBadUser", "VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, &kBadUser); }, 90000005, {}, "",
     "userI is error"},
    {"StartAuxViewNull", "VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, nullptr); }, 90000005, {}, "",
     "Invalid param, viewInfo NULL"},
    {"StopAuxView", "VL_RTC_StopRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StopRemoteAuxiliaryStreamView(h, "u2"); }, kReply,
     {{RTC_SERVICE_MSG_STOP_REMOTE_SUB_STREAM_VIEW, 0, 0, 0, WithTerminator("u2"), true}}, "",
     "VL_RTC_StopRemoteAuxiliaryStreamView interface called", {}, Replying(kReply)},
    {"StopAuxViewBadUser", "VL_RTC_StopRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StopRemoteAuxiliaryStreamView(h, nullptr); }, 90000005, {}, "",
     "Invalid userId"},
    {"SetAuxViewRotation", "VL_RTC_SetRemoteAuxiliaryStreamViewRotation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAuxiliaryStreamViewRotation(h, "u2", 90); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ROTATION, 90, 0, 0, WithTerminator("u2"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u2") + "\",\"rotation\":90}",
     "VL_RTC_SetRemoteAuxiliaryStreamViewRotation interface called"},
    {"SetAuxViewDisplayModeNoShortcut", "VL_RTC_SetRemoteSubStreamViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteSubStreamViewDisplayMode(h, "u2", 1); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_DISPLAYMODE, 1, 0, 0, WithTerminator("u2"), true}}, "",
     "VL_RTC_SetRemoteSubStreamViewDisplayMode interface called", {}, RemoteVideoOut(1)},
    {"SetAuxViewMirror", "VL_RTC_SetRemoteSubStreamViewMirrorMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteSubStreamViewMirrorMode(h, "u2", -3); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_MIRRORMODE, 1, 0, 0, WithTerminator("u2"), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked("u2") + "\",\"enable\":-3}",
     "VL_RTC_SetRemoteSubStreamViewMirrorMode interface called"},
    {"SetAuxViewMirrorBadUser", "VL_RTC_SetRemoteSubStreamViewMirrorMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteSubStreamViewMirrorMode(h, "u 2", 1); }, 90000005, {}, "",
     "Invalid userId"},
    {"SetAuxViewOrientation", "VL_RTC_SetRemoteAuxiliaryStreamViewOrientation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(h, "u2", 2); }, 0,
     {{RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ORIENTATION, 2, 0, 0, WithTerminator("u2"), true}}, "",
     "VL_RTC_SetRemoteAuxiliaryStreamViewOrientation interface called"},
};

// Separate from the suite of the encoder tests so that each has its own table and test names.
class ViewRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(ViewRowTest, ChecksPostsAndTraces)
{
    flat_media_test::RunRow(GetParam());
}

// The generator turns the row's name into the end of the test name, as in
// Rows/ViewRowTest.ChecksPostsAndTraces/SetupLocalView, so a new row needs a name not yet used in
// this table.
INSTANTIATE_TEST_SUITE_P(Rows, ViewRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST(RemoteViewQueryTest, FoundViewIsStoredAndAFailedQueryLeavesRenderAlone)
{
    MediaHarness harness;
    // The query needs a live connection; with a dead handle it would be refused before the reply
    // came into play.
    const RtcRoomHandle handle = harness.Api().Connection("room-1");
    // Code 0 with the pointer's bytes as payload: the function has to turn them back into a view
    // and store it in render.
    harness.SetReply(ReplyOf(0, Pointer(kFound)));
    void *render = nullptr;
    EXPECT_EQ(VL_RTC_GetRemoteViewFromUserId(handle, "u1", 0, &render), 0U);
    EXPECT_EQ(render, kFound);

    // A failure code without payload. The code has to come back unchanged, as 3.
    harness.SetReply(ReplyOf(3));
    // A marker that is neither null nor kFound, so that clearing render or storing the earlier
    // view again would both be noticed.
    render = ViewAt(0x1);
    EXPECT_EQ(VL_RTC_GetRemoteViewFromUserId(handle, "u1", 0, &render), 3U);
    EXPECT_EQ(render, ViewAt(0x1));
}

// A posted local view keeps one reference, which travels with the request;
// a view whose post fails is given back.
TEST(LocalViewReferenceTest, HeldWhilePostedAndGivenBackOnFailure)
{
    // These addresses differ from those in kRows. The counts are kept per view outside this test,
    // so a view used elsewhere might not start at zero.
    void *const view = ViewAt(0xABC0);
    const RtcLocalViewInfo ex{ViewAt(0xABD0), 1};
    {
        // Lives only in this block: the service has to be gone before the second half, where the
        // posts must fail.
        MediaHarness harness;
        uint32_t result = 1;
        harness.PostsOf([&] { return VL_RTC_SetupLocalView(view); }, &result);
        EXPECT_EQ(result, 0U);
        // The call has already returned, so the count of 1 is the reference left to travel with
        // the request.
        EXPECT_EQ(MediaCallObjectiveCRefCount(view), 1U);
        harness.PostsOf([&] { return VL_RTC_SetupLocalViewEx(&ex); }, &result);
        EXPECT_EQ(result, 0U);
        // The view inside the record is what gets counted, not the address of the record, which
        // belongs to the caller.
        EXPECT_EQ(MediaCallObjectiveCRefCount(ex.view), 1U);
    }
    // The references travelled with the requests; the receiver gives them
    // back.
    MediaCallObjectiveCRelease(view);
    // The test plays the receiver's part here. Without these two releases the counts would still
    // be 1 and the zero checks after the failed posts would not hold.
    MediaCallObjectiveCRelease(ex.view);
    EXPECT_EQ(MediaCallObjectiveCRefCount(view), 0U);

    // No service: the posts fail and nothing stays held.
    flat_api_test::Neighbours neighbours;
    // 90000004 instead of the 90000005 used for bad arguments: the view is accepted, but the
    // message cannot be delivered.
    EXPECT_EQ(VL_RTC_SetupLocalView(view), 90000004U);
    EXPECT_EQ(VL_RTC_SetupLocalViewEx(&ex), 90000004U);
    // Zero means that a reference taken for the request was returned when the post failed.
    EXPECT_EQ(MediaCallObjectiveCRefCount(view), 0U);
    EXPECT_EQ(MediaCallObjectiveCRefCount(ex.view), 0U);
    // A null view is a valid argument, which SetupLocalViewNull posts, so the result is again the
    // failed delivery and not a refusal. Null itself is not counted.
    EXPECT_EQ(VL_RTC_SetupLocalView(nullptr), 90000004U);
    EXPECT_EQ(MediaCallObjectiveCRefCount(nullptr), 0U);
}

TEST(ViewReferenceTest, CountsPerViewAndIgnoresUnheldReleases)
{
    void *const a = ViewAt(0x5000);
    void *const b = ViewAt(0x6000);
    // Two references on a and one on b show that repeated retains add up and that the views are
    // counted apart.
    MediaCallObjectiveCRetain(a);
    MediaCallObjectiveCRetain(a);
    MediaCallObjectiveCRetain(b);
    EXPECT_EQ(MediaCallObjectiveCRefCount(a), 2U);
    EXPECT_EQ(MediaCallObjectiveCRefCount(b), 1U);
    MediaCallObjectiveCRelease(a);
    EXPECT_EQ(MediaCallObjectiveCRefCount(a), 1U);
    MediaCallObjectiveCRelease(a);
    // The third release of a, after two retains. The count has to stay at 0 instead of going below
    // it or wrapping around.
    MediaCallObjectiveCRelease(a);
    EXPECT_EQ(MediaCallObjectiveCRefCount(a), 0U);
    // One retain and one release bring b to zero, so the extra release of a took nothing from it.
    MediaCallObjectiveCRelease(b);
    EXPECT_EQ(MediaCallObjectiveCRefCount(b), 0U);
    // Retaining null leaves no count behind, which fits a local view being set to null without a
    // matching release.
    MediaCallObjectiveCRetain(nullptr);
    EXPECT_EQ(MediaCallObjectiveCRefCount(nullptr), 0U);
}

// Every remote-view function refuses a handle that is not live before it
// looks at the user id, and posts nothing.
struct DeadHandleCase {
    // The exported name. It serves in failure messages, in the test name, and with _Real added as
    // the function expected in the log.
    const char *api;
    // Receives the handle under test; the other arguments are fixed in the table.
    std::function<uint32_t(RtcRoomHandle)> call;
};

// The user ids are null or, where a record is needed, the invalid one of kBadUser. A function that
// checked the id first would log about userId, and the test would catch it. The query is the
// exception, as it accepts a null user, so there the handle is the only ground for refusal. A new
// function taking a handle and a user id belongs in this table too.
const std::vector<DeadHandleCase> kDeadHandleCases = {
    {"VL_RTC_SetupRemoteView", [](RtcRoomHandle h) { return VL_RTC_SetupRemoteView(h, nullptr, nullptr); }},
    {"VL_RTC_GetRemoteViewFromUserId",
     [](RtcRoomHandle h) { return VL_RTC_GetRemoteViewFromUserId(h, nullptr, 0, nullptr); }},
    {"VL_RTC_StartRemoteStreamView", [](RtcRoomHandle h) { return VL_RTC_StartRemoteStreamView(h, &kBadUser); }},
    {"VL_RTC_StopRemoteStreamView", [](RtcRoomHandle h) { return VL_RTC_StopRemoteStreamView(h, nullptr); }},
    {"VL_RTC_SetRemoteViewRotation", [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewRotation(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewDisplayMode(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteViewMirrorMode", [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewMirrorMode(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteViewOrientation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteViewOrientation(h, nullptr, 0); }},
    {"VL_RTC_StartRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StartRemoteAuxiliaryStreamView(h, &kBadUser); }},
    {"VL_RTC_StopRemoteAuxiliaryStreamView",
     [](RtcRoomHandle h) { return VL_RTC_StopRemoteAuxiliaryStreamView(h, nullptr); }},
    {"VL_RTC_SetRemoteAuxiliaryStreamViewRotation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAuxiliaryStreamViewRotation(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteSubStreamViewDisplayMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteSubStreamViewDisplayMode(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteSubStreamViewMirrorMode",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteSubStreamViewMirrorMode(h, nullptr, 0); }},
    {"VL_RTC_SetRemoteAuxiliaryStreamViewOrientation",
     [](RtcRoomHandle h) { return VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(h, nullptr, 0); }},
};

// Has its own parameter type because these cases share one expectation and need no columns for
// posts, traces or results.
class ViewDeadHandleTest : public ::testing::TestWithParam<DeadHandleCase> {};

TEST_P(ViewDeadHandleTest, RefusedBeforeTheUserId)
{
    const DeadHandleCase &c = GetParam();
    MediaHarness harness;
    // With this set, a live handle would let VL_RTC_SetRemoteViewDisplayMode return 0 early. The
    // handle check has to come even before that shortcut.
    Recorder::Get().remoteVideoOut = 1;
    const RtcRoomHandle released = harness.Api().Connection("");
    // Turns a handle that was once valid into a dead one, which a plain range check could not tell
    // from a live handle.
    VL_RTC_DestroyConnection(released);
    // Tries a destroyed handle, zero and a negative one. The braced list needs a single element
    // type, so this loop relies on RtcRoomHandle being int.
    for (RtcRoomHandle handle : {released, 0, -1}) {
        // A new capture for each handle, so that a line logged for an earlier one cannot satisfy
        // the checks of this round.
        dodada_test::LogCapture log;
        // Starts at 0, the success code, so the refusal has to be written by the call.
        uint32_t result = 0;
        EXPECT_TRUE(harness.PostsOf([&] { return c.call(handle); }, &result).empty()) << c.api;
        EXPECT_EQ(result, 90000005U) << c.api << " " << handle;
        bool logged = false;
        for (const auto &r : log.Records()) {
            // One matching record is enough, but text, level and function must agree in that same
            // record. For the first case the function is VL_RTC_SetupRemoteView_Real.
            logged |= r.text == "handle invalid" && r.level == 0 && r.func == std::string(c.api) + "_Real";
        }
        EXPECT_TRUE(logged) << c.api;
        // No mention of the user id may appear, which shows that the check stopped at the handle.
        EXPECT_FALSE(log.Contains("userId")) << c.api;
        // This is part of the line that the display mode shortcut logs, so its absence shows that
        // the shortcut was not reached.
        EXPECT_FALSE(log.Contains("RemoteVideo Out enable")) << c.api;
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, ViewDeadHandleTest, ::testing::ValuesIn(kDeadHandleCases),
                         [](const ::testing::TestParamInfo<DeadHandleCase> &info) {
                             // Cuts off the seven characters of VL_RTC_, so the first case is
                             // named SetupRemoteView. A name without that prefix would lose its
                             // own first letters.
                             return std::string(info.param.api).substr(7);
                         });

}  // namespace
