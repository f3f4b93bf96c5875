// The observers the engine installs: trace lines into the log files, trace
// reports and key-log lines as messages 700 and 701, bandwidth changes as
// message 620 from the core's own thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_engine/api/vme_v_trace_observers.h"
#include "vme_v_test_env.h"

namespace {

// Checks that the engine's observers turn trace reports, key-log lines and bandwidth changes into
// messages for a registered callback, and that trace lines reach the log files. Collect is that
// callback: it copies each message into a shared list, and the tests read the list through the
// fixture. Each test starts the engine in SetUp with a fresh log folder and shuts it down in
// TearDown. Messages arrive only after SetCallback has been called.
struct Message {
    uint64_t user;
    int32_t type;
    uint64_t first;
    std::string text;
    std::thread::id thread;
};

// Guards g_messages, because Collect can run on the core's thread while the test thread reads.
std::mutex g_lock;
std::vector<Message> g_messages;

void Collect(uint64_t user, int32_t type, const void *data)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (type == VME_V_MSG_BITRATE_REPORT) {
        const auto *report = static_cast<const VmeVBitrateReport *>(data);
        // Bitrate reports have two numbers and no text, so info is stored as its decimal string:
        // 77 is later compared as "77".
        g_messages.push_back({user, type, report->bitrate, std::to_string(report->info), std::this_thread::get_id()});
        return;
    }
    const auto *record = static_cast<const VmeVReportRecord *>(data);
    // Building the string copies the text during the callback, so the list doesn't depend on how
    // long the engine keeps its buffer.
    g_messages.push_back({user, type, record->first, reinterpret_cast<const char *>(record->second),
                          std::this_thread::get_id()});
}

class VmeVTraceObserversTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord(folder_.Path());
        ASSERT_EQ(0U, VME_V_Engine_Init(&record));
    }
    void TearDown() override
    {
        vme_test::ExitCompletely();
    }
    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_messages;
    }

    // Declared before core_ and so destroyed after it: the log folder outlasts the fake core.
    vme_test::TempFolder folder_;
    vme_test::FakeVideoCore core_;
};

TEST_F(VmeVTraceObserversTest, ReportsAndKeyLogLinesReachTheMessageCallback)
{
    VmeVEngineBlock &engine = VmeVEngine();
    vme_engine::TraceReport("tag", "report %d", 7);
    EXPECT_TRUE(Messages().empty()) << "no callback registered yet";
    engine.traceReportCallback->SetCallback(Collect);
    engine.traceKeyLogCallback->SetCallback(Collect);
    vme_engine::TraceReport("tag", "report %d", 8);
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceWarning | vme_engine::kTraceKeyLogFlag, 0, "key line");
    const std::vector<Message> messages = Messages();
    // Other key-log lines may arrive as well, so at least two messages are asked for and the key
    // line is searched for rather than expected at a fixed index.
    ASSERT_GE(messages.size(), 2U);
    EXPECT_EQ(VME_V_MSG_LOG_REPORT, messages[0].type);
    EXPECT_EQ(0U, messages[0].user);
    EXPECT_STREQ("tag", reinterpret_cast<const char *>(messages[0].first));
    EXPECT_NE(std::string::npos, messages[0].text.find("report 8"));
    bool keyLine = false;
    for (const Message &message : messages) {
        keyLine = keyLine || (message.type == VME_V_MSG_KEY_LOG_REPORT && message.first == 1 &&
                              message.text.find("key line") != std::string::npos);
    }
    EXPECT_TRUE(keyLine);
}

TEST_F(VmeVTraceObserversTest, BandwidthChangesFromTheCoreThreadBecomeMessage620)
{
    vme_test::FakeVideoEngine *engine = core_.Engine();
    ASSERT_NE(nullptr, engine);
    ASSERT_EQ(VmeVEngine().bweChangedCallback, engine->bweCallback) << "registered at init";
    // Without a callback the change is dropped, not kept for later: the 900 sent here is missing
    // from the single message found below.
    core_.RunOnCoreThread([engine] { engine->bweCallback->OnBWEChanged(900, 1); });
    EXPECT_TRUE(Messages().empty());
    VmeVEngine().bweChangedCallback->SetCallback(Collect, 42);
    core_.RunOnCoreThread([engine] { engine->bweCallback->OnBWEChanged(1500, 77); });
    const std::vector<Message> messages = Messages();
    ASSERT_EQ(1U, messages.size());
    EXPECT_EQ(42U, messages[0].user);
    EXPECT_EQ(VME_V_MSG_BITRATE_REPORT, messages[0].type);
    EXPECT_EQ(1500U, messages[0].first);
    EXPECT_EQ("77", messages[0].text);
    // The callback ran on the core's own thread, with no hand-over in between, so a real callback
    // has to be ready for that.
    EXPECT_EQ(core_.CoreThreadId(), messages[0].thread);
}

TEST_F(VmeVTraceObserversTest, ApiLinesAreWrittenAtOnceAndQueuedLinesByTheWriter)
{
    VME_V_API_INFO("an api line");
    // Read straight after the call with no waiting, since API lines don't go through the queue.
    EXPECT_NE(std::string::npos, vme_test::ReadWholeFile(folder_.File("vme_v_log_api.txt")).find("an api line"));
    VME_TRACE(vme_engine::kTraceStatus, vme_engine::kTraceInfo, 0, "a status line");
    std::string trace;
    // Polls for up to 500 times 10 ms, about five seconds, because a separate thread writes this
    // line.
    for (int tries = 0; tries < 500 && trace.find("a status line") == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        trace = vme_test::ReadWholeFile(folder_.File("vme_v_log_trace.txt"));
    }
    EXPECT_NE(std::string::npos, trace.find("a status line")) << "written by the trace's writer thread";
}

}  // namespace
