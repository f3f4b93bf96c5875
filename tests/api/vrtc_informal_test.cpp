// The informal extension (references, notifies 45, 67 and 68) and the
// screen-share target's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/vrtc_informal.h"
#include "api_fixture.h"

namespace {

using namespace api_test;
using flat_api_test::Recorder;

// Covers the informal object's lifetime, the routing of its notifies and the checks on a
// screen-share target. Notifies are fed in through RtcNotifyEntry, as the service would do, and
// the handlers' logs show who got them. Target rows are judged by the return code and by the flat
// layer's trace: a refused target leaves none, an accepted one exactly one.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Writes each event as text, such as load(3), so that one comparison covers kind, value and order.
class InformalEvents : public IVRTCInformalEventHandler {
public:
    CallLog log;
    void onLoadSuperResolutionResult(int32_t infoCode) override { log.Add(Call("load", infoCode)); }
    void onUnloadSuperResolutionResult(int32_t infoCode) override { log.Add(Call("unload", infoCode)); }
    void onRecvMediaPacketCount(uint64_t total) override { log.Add(Call("packets", total)); }
};

using Informal = EngineTest;

TEST_F(Informal, OneObjectWithAReferencePerCaller)
{
    IVRTCEngine *engine = Engine();
    IVRTCInformal *first = nullptr;
    IVRTCInformal *second = nullptr;
    // Starts as a non-null pointer that is never followed, so finding null afterwards proves that
    // the engine wrote it.
    IVRTCInformal *other = reinterpret_cast<IVRTCInformal *>(&handler_);
    EXPECT_EQ(engine->getInformal(1, &first), 0U);
    EXPECT_EQ(engine->getInformal(1, &second), 0U);
    EXPECT_EQ(engine->getInformal(2, &other), 0U);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(other, nullptr) << "type 2 gives nothing";
    EXPECT_EQ(engine->getInformal(1, nullptr), 90000005U);
    // Each caller gives its reference back; the engine's own goes with
    // release, which frees the object (leak-checked at exit).
    first->release();
    second->release();
    // Both callers' references are gone, yet the call is answered, because the engine still holds
    // its own. The null path makes it return a refusal. After the engine's release the pointer
    // must not be used.
    EXPECT_EQ(first->loadVideoSuperResolutionModel(nullptr, 1, 1), 90000005U) << "still alive";
    engine->release();
}

TEST_F(Informal, NotifiesReachItsHandler)
{
    // The handler is held by pointer, so it has to live until the engine is released at the end of
    // the test.
    InformalEvents events;
    IVRTCEngine *engine = Engine();
    // Without an informal object notify 45 goes on to the connection, 67 is
    // dropped.
    const uint64_t total = 12345;
    (void)RtcNotifyEntry(RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT, 3, RTC_ROOM_HANDLE_NONE, nullptr);

    IVRTCInformal *informal = nullptr;
    ASSERT_EQ(engine->getInformal(1, &informal), 0U);
    (void)RtcNotifyEntry(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, 0, DefaultHandle(), const_cast<uint64_t *>(&total));
    EXPECT_TRUE(events.log.Calls().empty()) << "no handler yet: dropped";
    ASSERT_EQ(informal->setEventHandler(&events), 0U);
    (void)RtcNotifyEntry(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, 0, DefaultHandle(), const_cast<uint64_t *>(&total));
    (void)RtcNotifyEntry(RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT, 3, RTC_ROOM_HANDLE_NONE, nullptr);
    (void)RtcNotifyEntry(RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT, 4, RTC_ROOM_HANDLE_NONE, nullptr);
    // There is one packets entry although the notify was sent twice: the one that came before the
    // handler was set is not delivered later.
    EXPECT_EQ(events.log.Calls(), (std::vector<std::string>{"packets(12345)", "load(3)", "unload(4)"}));
    EXPECT_TRUE(handler_.log.Calls().empty());
    informal->release();
    engine->release();
}

// width and height are turned into the right and bottom edges by the test; result is the expected
// return code.
struct TargetRow {
    const char *name;
    uint32_t type;
    const char *sourceName;
    bool excludeMouse;
    int32_t width;
    int32_t height;
    uint32_t result;
};

// The size rows vary one side and keep the other at 200, so the refusal has a single cause. 96 and
// 92 pass where 95 and 91 do not, and 4097 is too wide. 0 by 0 is exempt from the minimum.
const TargetRow kTargets[] = {
    {"95 pixels wide is refused", 0, "screen", false, 95, 200, 90000005},
    {"96 pixels wide is accepted", 0, "screen", false, 96, 200, 0},
    {"4097 pixels wide is refused", 0, "screen", false, 4097, 200, 90000005},
    {"91 rows high is refused", 0, "screen", false, 200, 91, 90000005},
    {"92 rows high is accepted", 0, "screen", false, 200, 92, 0},
    {"an empty rectangle is the whole source", 0, "screen", true, 0, 0, 0},
    {"type 0 needs a name", 0, "", false, 0, 0, 90000005},
    {"type 1 may come without a name", 1, "", false, 0, 0, 0},
};

class ScreenShareTarget : public EngineTest, public ::testing::WithParamInterface<TargetRow> {};

TEST_P(ScreenShareTarget, ChecksTheSourceAndRectangle)
{
    const TargetRow &row = GetParam();
    IVRTCEngine *engine = Engine();
    VRTCScreenShareSourceInfo source;
    source.sourceId = 0x1234;
    source.type = row.type;
    std::strcpy(source.sourceName, row.sourceName);
    VRTCScreenCaptureOption option;
    option.excludeMouse = row.excludeMouse;
    option.left = 10;
    option.top = 20;
    // The corner is not at zero, so an edge cannot be mistaken for a size: 96 pixels wide gives a
    // right edge of 106 in the trace.
    option.right = 10 + row.width;
    option.bottom = 20 + row.height;
    dodada_test::LogCapture log;
    EXPECT_EQ(engine->setScreenShareTarget(&source, &option), row.result);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SelectScreenShareTarget");
    if (row.result != 0) {
        EXPECT_TRUE(traces.empty()) << "nothing posted";
        return;
    }
    ASSERT_EQ(traces.size(), 1U);
    // The option excludes the mouse while the flat layer captures it, so the flag is inverted:
    // excludeMouse true must appear as 0.
    const std::string mouse = std::string("\"m_bCaptureMouse\":") + (row.excludeMouse ? "0" : "1");
    EXPECT_NE(traces[0].params.find(mouse), std::string::npos) << traces[0].params;
    EXPECT_NE(traces[0].params.find("\"right\":" + std::to_string(10 + row.width)), std::string::npos)
        << traces[0].params;
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenShareTarget, ::testing::ValuesIn(kTargets), RowNamer());

TEST_F(EngineTest, ScreenShareTargetNeedsBothRecords)
{
    IVRTCEngine *engine = Engine();
    VRTCScreenShareSourceInfo source;
    EXPECT_EQ(engine->setScreenShareTarget(&source, nullptr), 90000005U);
    EXPECT_EQ(engine->setScreenShareTarget(nullptr, nullptr), 90000005U);
    EXPECT_EQ(engine->getScreenShareSourceList(), nullptr) << "sources are not enumerated";
}

// The list is built directly, without an engine, and is empty. Index 3 is out of range and gives a
// zeroed entry rather than a failure. The list is a local object, so release must leave it usable
// for the count that follows.
TEST(ScreenShareSourceList, AnUnknownIndexGivesAnEmptyEntry)
{
    VRTCScreenShareSourceList list;
    EXPECT_EQ(list.getSourceCount(), 0);
    const VRTCScreenShareSourceInfo info = list.getSourceInfo(3);
    EXPECT_EQ(info.sourceId, 0U);
    EXPECT_STREQ(info.sourceName, "");
    list.release();
    EXPECT_EQ(list.getSourceCount(), 0);
}

}  // namespace
