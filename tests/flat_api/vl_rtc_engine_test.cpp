// Tests of the engine, connection and log functions that work without a
// running service: version and device id, the initialisation checks,
// connections and their look-ups, log settings, statistics switch, log
// upload and the tracking and network information posts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "flat_api_fixture.h"
#include "service/rtc_log_service.h"
#include "service/rtc_service_lifecycle.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Masked;
using flat_api_test::NeighbourCall;
using flat_api_test::Posted;
using flat_api_test::Recorder;

// Exercises the calls that can be answered without a started service, and compares their return
// codes, log lines, traces and posted messages. Connection and tracking tests go through the bus
// harness, while engine and log tests need just the recorded neighbours, whose results a test can
// preset to force a failure. The recorder, the log settings and the release counters are global,
// so tests clear them or the fixtures reset them. The order of calls inside a test matters, since
// later checks count what earlier calls recorded.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Text and function must match exactly and on the same record. A plain search for the text would
// also accept the line when another function had written it.
bool Logged(const dodada_test::LogCapture &log, const std::string &text, const std::string &func)
{
    for (const auto &r : log.Records()) {
        if (r.text == text && r.func == func) {
            return true;
        }
    }
    return false;
}

// ---- Engine ----

TEST(EngineTest, VersionAndDeviceIdAreNotTraced)
{
    flat_api_test::Neighbours neighbours;
    EXPECT_STREQ(VL_RTC_GetVersion(), "2.0.1.300");
    EXPECT_STREQ(VL_RTC_GetDeviceId(), "") << "no device id before initialisation";
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty());
}

// Walks through the checks in the order they take effect: no configuration, a configuration
// without an application id, then malformed ids. All are refused with 90000005, so the log and the
// trace are what tells them apart.
TEST(EngineTest, InitRefusesConfigurationsBeforeStarting)
{
    flat_api_test::Neighbours neighbours;
    EXPECT_EQ(VL_RTC_InitWithConfig(nullptr, nullptr), 90000005U);
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty()) << "a missing configuration is not traced";

    // Value-initialisation leaves the application id null, which is the case checked first and
    // appears as "void" in the trace.
    RtcInitConfig config{};
    config.domain = "example-domain";
    config.areaCode = 86;
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_InitWithConfig(&config, nullptr), 90000005U);
    // A null id gives a different log text from the malformed ids below, which are reported as
    // "appId is error".
    EXPECT_TRUE(Logged(log, "Invalid param", "VL_RTC_Init_Real"));
    auto traces = Recorder::Get().TracesOf("VL_RTC_InitWithConfig");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params,
              R"({"config->domain":"example-domain","config->appId":"void","config->areaCode":86,"notifyFun":0})");
    EXPECT_EQ(traces[0].result, "90000005");

    // A named string, because the list below keeps just a pointer to its characters.
    const std::string tooLong(129, 'a');
    // Covers an empty id, a blank, a double quote and a text of 129 characters.
    for (const char *appId : {"", "app id", "app\"id", tooLong.c_str()}) {
        // Without this, the line logged for the previous id would satisfy the check for the next
        // one.
        log.Clear();
        config.appId = appId;
        EXPECT_EQ(VL_RTC_InitWithConfig(&config, nullptr), 90000005U) << appId;
        EXPECT_TRUE(Logged(log, "appId is error", "VL_RTC_Init_Real")) << appId;
    }
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE) << "nothing was started";
}

// ---- Connections ----

std::atomic<int> g_released{0};
// A plain pointer, guarded by the order of access: it is written before the counter rises and read
// after the counter has been checked.
void *g_releasedData = nullptr;
void CountRelease(void *infoData)
{
    // The pointer has to be stored first. A reader that sees the atomic counter raised then also
    // sees the pointer that belongs to it.
    g_releasedData = infoData;
    ++g_released;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters are globals and outlive the fixture, so a release counted in one test would
        // otherwise show up in the next.
        g_released = 0;
        g_releasedData = nullptr;
    }
    ApiHarness harness_;
};

// Eight connections can be live at once. The ninth request gets the empty handle, and the
// connections that already exist must stay usable.
TEST_F(ConnectionTest, EightConnectionsThenNone)
{
    int data = 0;
    std::vector<RtcRoomHandle> handles;
    for (int i = 0; i < 8; ++i) {
        handles.push_back(VL_RTC_CreateConnection(&data, &CountRelease));
        EXPECT_NE(handles.back(), RTC_ROOM_HANDLE_NONE);
    }
    // Drops the eight successful creations, so the single trace left is that of the refused one.
    Recorder::Get().Clear();
    EXPECT_EQ(VL_RTC_CreateConnection(&data, &CountRelease), RTC_ROOM_HANDLE_NONE);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_CreateConnection");
    ASSERT_EQ(traces.size(), 1U);
    // The empty handle is traced as -1, and the data and callback pointers as decimal integers.
    EXPECT_EQ(traces[0].result, "-1");
    EXPECT_EQ(traces[0].params, "{\"infoData\":" + std::to_string(reinterpret_cast<intptr_t>(&data)) +
                                    ",\"releaseInfoData\":" +
                                    std::to_string(reinterpret_cast<intptr_t>(&CountRelease)) + "}");
    // Looks up a connection made before the refusal, to show that the failed creation did not
    // disturb it.
    EXPECT_EQ(VL_RTC_GetConnectionInfoData(handles[3]), &data);
}

// With no room joined, destroying needs no message to the service: the release callback has run
// once by the time the call returns, and the handle is dead.
TEST_F(ConnectionTest, IdleConnectionIsReleasedAtOnce)
{
    int data = 0;
    const RtcRoomHandle handle = VL_RTC_CreateConnection(&data, &CountRelease);
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t unused = 0;
    // The helper expects a call that returns a code. Destroying returns nothing, so the lambda
    // supplies a 0 that is not checked.
    const auto posts = harness_.PostsOf(
        [&] {
            VL_RTC_DestroyConnection(handle);
            return 0U;
        },
        &unused);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(g_released.load(), 1);
    EXPECT_EQ(g_releasedData, &data);
    EXPECT_TRUE(log.Contains("VL_RTC_DestroyConnection interface called, handle: [" + std::to_string(handle) + "]"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_DestroyConnection");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, "{\"handle\":" + std::to_string(handle) + "}");
    // A function without a return value is traced with the quoted word, not with an empty result.
    EXPECT_EQ(traces[0].result, "\"void\"");
    EXPECT_EQ(VL_RTC_GetConnectionInfoData(handle), nullptr);
}

TEST_F(ConnectionTest, BindRoomId)
{
    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
    // 64 characters is the longest id accepted; the 65 tried below are refused.
    const std::string id64(64, 'r');
    Recorder::Get().Clear();
    EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, id64.c_str()), 0U);
    auto traces = Recorder::Get().TracesOf("VL_RTC_ConnectionBindRoomId");
    ASSERT_EQ(traces.size(), 1U);
    // The room id appears masked in the trace, so the expected text has to pass through the same
    // masking.
    EXPECT_EQ(traces[0].params, "{\"handle\":" + std::to_string(handle) + ",\"roomId\":\"" + Masked(id64) + "\"}");

    const std::string id65(65, 'r');
    // One id that is too long, one with a character that is not allowed, and an empty one. The
    // handle is live, so the id alone causes the refusal.
    for (const char *bad : {id65.c_str(), "room.1", ""}) {
        dodada_test::LogCapture log;
        EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, bad), 90000005U) << bad;
        EXPECT_TRUE(Logged(log, "roomId is error", "VL_RTC_ConnectionBindRoomId_Real")) << bad;
    }
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, nullptr), 90000005U);
    // A null id is refused with the same code but takes another path: the format check and its log
    // line are not reached.
    EXPECT_FALSE(log.Contains("roomId is error"));

    // A connection that is not live cannot be bound.
    VL_RTC_DestroyConnection(handle);
    // The id itself is well formed, which leaves the dead handle as the reason for the refusal.
    EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, "room-2"), 90000005U);
}

TEST_F(ConnectionTest, LookUps)
{
    int data = 0;
    const RtcRoomHandle handle = VL_RTC_CreateConnection(&data, nullptr);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle, "room-7"), 0U);
    // A live connection without a room id. It is the one that a search for the empty id could
    // wrongly match.
    const RtcRoomHandle unbound = VL_RTC_CreateConnection(nullptr, nullptr);
    Recorder::Get().Clear();

    EXPECT_EQ(VL_RTC_GetConnectionHandle("room-7"), handle);
    EXPECT_EQ(VL_RTC_GetConnectionHandle("room-8"), RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(VL_RTC_GetConnectionHandle(""), RTC_ROOM_HANDLE_NONE) << "unbound connections are not found";
    {
        dodada_test::LogCapture log;
        EXPECT_EQ(VL_RTC_GetConnectionHandle(nullptr), RTC_ROOM_HANDLE_NONE);
        EXPECT_TRUE(log.Contains("VL_RTC_GetConnectionHandle interface called, roomId is null."));
    }

    // Room for the longest id, 64 characters, and its terminator.
    char roomId[65] = "untouched";
    EXPECT_EQ(VL_RTC_GetConnectionRoomId(handle, roomId, sizeof(roomId)), 0U);
    EXPECT_STREQ(roomId, "room-7");
    EXPECT_EQ(VL_RTC_GetConnectionRoomId(unbound, roomId, sizeof(roomId)), 0U);
    // The buffer still held "room-7" from the call before, so an empty text proves that the
    // unbound connection overwrote it.
    EXPECT_STREQ(roomId, "");
    EXPECT_EQ(VL_RTC_GetConnectionRoomId(handle, nullptr, 65), 90000005U);
    // "room-7" needs 7 bytes with its terminator and cannot fit into 4. The call reports 0 all the
    // same, so its result does not tell a caller whether the id was copied.
    char small[4] = "abc";
    EXPECT_EQ(VL_RTC_GetConnectionRoomId(handle, small, sizeof(small)), 0U) << "a failed copy still returns 0";
    EXPECT_EQ(VL_RTC_GetConnectionInfoData(handle), &data);

    VL_RTC_DestroyConnection(handle);
    std::strcpy(roomId, "kept");
    // A dead handle gives 1 here, not the 90000005 of a null buffer, and the caller's text stays
    // as it was.
    EXPECT_EQ(VL_RTC_GetConnectionRoomId(handle, roomId, sizeof(roomId)), 1U);
    EXPECT_STREQ(roomId, "kept");
    EXPECT_EQ(VL_RTC_GetConnectionInfoData(handle), nullptr);
    // Destroying a connection also ends its binding, so the room id no longer leads to the old
    // handle.
    EXPECT_EQ(VL_RTC_GetConnectionHandle("room-7"), RTC_ROOM_HANDLE_NONE);

    // Look-ups are not traced.
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_GetConnectionHandle").empty());
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_GetConnectionRoomId").empty());
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_GetConnectionInfoData").empty());
}

TEST_F(ConnectionTest, DeactivateClearsTheActiveFlag)
{
    const RtcRoomHandle handle = harness_.Connection("room-3");
    EXPECT_EQ(VL_RTC_DeactivateConnection(handle), 0U);
    // The context belongs to the handle table, so it is read while the table is locked.
    RtcRoomHandleLock();
    // A check that lets the test go on is needed here: one that returned at once would leave the
    // lock held.
    EXPECT_EQ(RtcRoomHandleGetCtx(handle)->active, 0U);
    RtcRoomHandleUnlock();
    EXPECT_EQ(VL_RTC_DeactivateConnection(RTC_ROOM_HANDLE_NONE), 0U) << "a handle that is not live is ignored";
}

// ---- Logs, statistics and upload ----

class LogSettingsTest : public ::testing::Test {
protected:
    // Log settings are kept for the whole process. Resetting before and after shields these tests
    // from earlier settings and later tests from these.
    void SetUp() override { RtcLogStateReset(); }
    void TearDown() override { RtcLogStateReset(); }
    flat_api_test::Neighbours neighbours_;
};

// One valid setting must reach both the statistics and the log; after that, refusals and the
// switching off are tried on the same structure.
TEST_F(LogSettingsTest, SetLogParam)
{
    RtcLogParam param{};
    param.level = 2;
    std::strcpy(param.path, "/tmp/dodada-logs");
    EXPECT_EQ(VL_RTC_SetLogParam(1, &param), 0U);
    char dir[RTC_LOG_PATH_DIR_LEN] = {0};
    ASSERT_EQ(RtcLogGetLogPathDir(dir, sizeof(dir)), 0U);
    // The log stores its directory with a closing slash, while the statistics receive the path
    // exactly as the caller gave it.
    EXPECT_STREQ(dir, "/tmp/dodada-logs/");
    auto calls = Recorder::Get().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].what, "statsSetFilePath");
    EXPECT_EQ(calls[0].texts[0], "/tmp/dodada-logs");
    // 0 marks a path chosen by the caller; the default path below is passed on with 1.
    EXPECT_EQ(calls[0].value, 0U);
    auto traces = Recorder::Get().TracesOf("VL_RTC_SetLogParam");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, R"({"enable":1,"logInfo":{"level":2,"path":"/tmp/dodada-logs"}})");

    Recorder::Get().Clear();
    EXPECT_EQ(VL_RTC_SetLogParam(1, nullptr), 90000005U);
    // The path is still the valid one, so the level is what causes this refusal.
    param.level = 4;
    EXPECT_EQ(VL_RTC_SetLogParam(1, &param), 90000005U);
    // Fills the field to its last byte and leaves no terminator, so the length check must stay
    // within the field. The level is changed from 4 again, so that it is not the reason for the
    // refusal.
    std::memset(param.path, 'p', sizeof(param.path));
    param.level = 1;
    EXPECT_EQ(VL_RTC_SetLogParam(1, &param), 90000005U) << "a path filling its field is too long";
    // Switching the log off needs no settings, so a null pointer is accepted here although it is
    // refused when switching on.
    EXPECT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
    EXPECT_EQ(RtcLogGetLogState()->enable, 0U);
    traces = Recorder::Get().TracesOf("VL_RTC_SetLogParam");
    // Three refusals and the switching off: refused calls are traced as well.
    ASSERT_EQ(traces.size(), 4U);
    EXPECT_EQ(traces[0].params, R"({"enable":1,"logInfo":"null"})");
}

TEST_F(LogSettingsTest, SetDefaultLogPath)
{
    EXPECT_EQ(VL_RTC_SetDefaultLogPath(nullptr), 90000005U);
    // Makes the statistics refuse the path. The caller gets 90000001, and the log must keep its
    // own path, which requires the statistics to be asked first.
    Recorder::Get().statsFilePathResult = 1;
    EXPECT_EQ(VL_RTC_SetDefaultLogPath("/tmp/default"), 90000001U);
    char dir[RTC_LOG_PATH_DIR_LEN] = {0};
    (void)RtcLogGetLogPathDir(dir, sizeof(dir));
    EXPECT_STRNE(dir, "/tmp/default/") << "the log's path is not set when the statistics path failed";
    Recorder::Get().statsFilePathResult = 0;
    EXPECT_EQ(VL_RTC_SetDefaultLogPath("/tmp/default"), 0U);
    ASSERT_EQ(RtcLogGetLogPathDir(dir, sizeof(dir)), 0U);
    EXPECT_STREQ(dir, "/tmp/default/");
    const auto calls = Recorder::Get().Calls();
    // Three calls were made, but the null path was refused before it reached the statistics.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1].value, 1U) << "a default path";
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetDefaultLogPath");
    ASSERT_EQ(traces.size(), 3U);
    EXPECT_EQ(traces[0].params, R"({"filePath":"void"})");
    EXPECT_EQ(traces[2].params, R"({"filePath":"/tmp/default"})");
}

// The switch is handed to the statistics directly, so it takes effect and returns 0 even though no
// service is running.
TEST_F(LogSettingsTest, EnableRtcStatsWhileTheServiceIsDown)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_EnableRtcStats(1), 0U);
    const auto calls = Recorder::Get().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].what, "statsSetEnable");
    EXPECT_EQ(calls[0].value, 1U);
    EXPECT_TRUE(log.Contains("VL_RTC_EnableRtcStats interface called"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_EnableRtcStats");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, R"({"enable":1})");
}

TEST_F(LogSettingsTest, LogUploads)
{
    // A nonzero preset shows that the upload's own result is returned and traced unchanged, rather
    // than replaced by a general error.
    Recorder::Get().logUploadStartResult = 1;
    EXPECT_EQ(VL_RTC_LogUpload(), 1U);
    auto calls = Recorder::Get().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].what, "logUploadStart");
    EXPECT_EQ(calls[0].value, 0U);
    EXPECT_EQ(calls[0].texts[0], "");
    auto traces = Recorder::Get().TracesOf("VL_RTC_LogUpload");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_FALSE(traces[0].hasParams) << "no argument object";
    EXPECT_EQ(traces[0].result, "1");

    Recorder::Get().Clear();
    Recorder::Get().logUploadStaticResult = 90000012;
    EXPECT_EQ(VL_RTC_LogUploadStatic("/tmp/logs", "a", "b", "c"), 90000012U);
    // One null among the four texts is enough for a refusal, and it happens before the upload is
    // started: a single recorded call remains.
    EXPECT_EQ(VL_RTC_LogUploadStatic("/tmp/logs", "a", nullptr, "c"), 90000005U);
    calls = Recorder::Get().Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].texts, (std::vector<std::string>{"/tmp/logs", "a", "b", "c"}));
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty()) << "the static upload is not traced";
}

// ---- Tracking and network information ----

TEST(TrackingTest, Posts)
{
    ApiHarness harness;
    // Value-initialised, because the whole structure is compared byte by byte and the fields not
    // set here must be empty in the trace.
    RtcBasicTrackInfo basic{};
    std::strcpy(basic.accessNet, "wifi");
    std::strcpy(basic.clientType, "native");
    // 16 characters are the most that fit beside the terminator in the 17-byte field; 17 are
    // refused. A short name is filled up with zeros, so "4g" is followed by 15 of them.
    const std::string network16(16, 'n');
    const std::string network17(17, 'n');
    struct Case {
        std::function<uint32_t()> call;
        uint32_t result;
        // Signed, unlike the id in a posted message, so that -1 can stand for a call that must
        // post nothing.
        int32_t msgId;
        uint32_t v1;
        std::string payload;
        std::string log;
    };
    std::string network16Payload = network16 + std::string(1, '\0');
    const std::vector<Case> cases = {
        {[&] { return VL_RTC_SetBasicTrackInfo(&basic); }, 0, RTC_SERVICE_MSG_SET_BASIC_TRACK_INFO, 0,
         std::string(reinterpret_cast<const char *>(&basic), sizeof(basic)),
         "VL_RTC_SetBasicTrackInfo interface called"},
        {[&] { return VL_RTC_SetBasicTrackInfo(nullptr); }, 90000005, -1, 0, "", "invalid param, basicInfo is null!"},
        {[&] { return VL_RTC_TrackNetworkChanged(network16.c_str()); }, 0, RTC_SERVICE_MSG_TRACK_NETWORK_CHANGED, 0,
         network16Payload, "VL_RTC_TrackNetworkChanged interface called"},
        {[&] { return VL_RTC_TrackNetworkChanged("4g"); }, 0, RTC_SERVICE_MSG_TRACK_NETWORK_CHANGED, 0,
         std::string("4g") + std::string(15, '\0'), ""},
        {[&] { return VL_RTC_TrackNetworkChanged(network17.c_str()); }, 90000005, -1, 0, "",
         "network length is too large!"},
        {[&] { return VL_RTC_TrackNetworkChanged(nullptr); }, 90000005, -1, 0, "", "network is null!"},
        {[&] { return VL_RTC_NetworkChanged(-3); }, 0, RTC_SERVICE_MSG_NETWORK_CHANGED, 0xFFFFFFFDU, "",
         "VL_RTC_NetworkChanged interface called, currentStatus:-3"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // A new capture per row, so a line logged by an earlier row cannot satisfy a later one.
        dodada_test::LogCapture log;
        uint32_t result = 1;
        const auto posts = harness.PostsOf(c.call, &result);
        EXPECT_EQ(result, c.result) << i;
        if (c.msgId < 0) {
            EXPECT_TRUE(posts.empty()) << i;
        } else {
            ASSERT_EQ(posts.size(), 1U) << i;
            EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(c.msgId)) << i;
            EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE) << i;
            // A signed status travels as its unsigned pattern: -3 arrives as 0xFFFFFFFD.
            EXPECT_EQ(posts[0].head.param1, c.v1) << i;
            EXPECT_EQ(posts[0].payload, c.payload) << i;
        }
        // An empty text means that the row makes no claim about the log.
        if (!c.log.empty()) {
            EXPECT_TRUE(log.Contains(c.log)) << i;
        }
    }
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetBasicTrackInfo");
    ASSERT_EQ(traces.size(), 2U);
    // The client type was set to "native" above but does not appear here: it is sent in the
    // payload and left out of the trace.
    EXPECT_EQ(traces[0].params, R"({"basicInfo":{"accessNet":"wifi","carrier":"","platform":"","useragent":""}})");
    EXPECT_EQ(traces[1].params, R"({"basicInfo":"null"})");
    EXPECT_EQ(Recorder::Get().TracesOf("VL_RTC_NetworkChanged")[0].params, R"({"currentStatus":-3})");
}

}  // namespace
