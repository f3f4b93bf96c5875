// Tests of the message bus: registration through the message process,
// handler tables, asynchronous and synchronous sends, fragmentation and
// reassembly, the message process's life cycle and the queue monitor.
#include "support/kavo_msg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/bus_app.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The cast truncates toward zero, so 299.9 ms counts as 299. Tests that check a lower time bound
// therefore allow one millisecond less than the nominal wait.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The monitor starts the process's timer task; stop it when the program
// ends so no thread outlives the tests.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// --- What handlers saw ---------------------------------------------------

struct Seen {
    std::string app;
    std::string src;
    // Holds whatever tag the handler passed to Record: the MID of the slot for RecordMid and Echo,
    // or a fixed tag for RecordDefault and RecordReplaced.
    uint32_t mid;
    uint32_t flags;
    std::vector<uint8_t> body;
};

// Guards both g_seen and g_respResults, because handlers run on the test thread in some tests and
// on a server thread in others. It is not recursive, so a handler must release it before calling
// Record.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Seen> g_seen;
std::vector<uint32_t> g_respResults;

// The records are globals that outlive a test, so the fixture clears them in SetUp. A test that
// checks several deliveries in a loop clears them again between rounds, which keeps its expected
// count at one.
void ResetSeen()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seen.clear();
    g_respResults.clear();
}

// Returns a copy made under the lock, so a test can index and compare the records without holding
// the mutex while a server thread may still be adding to them.
std::vector<Seen> SeenNow()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_seen;
}

// Waits until at least count messages were recorded and returns false when the limit passes first.
// The predicate is checked before blocking, so a message recorded before the call is not missed.
bool WaitSeen(size_t count, std::chrono::milliseconds limit = 3000ms)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, limit, [&]() { return g_seen.size() >= count; });
}

void Record(void *msg, uint32_t tag)
{
    auto *recv = static_cast<KAVO_MSG_Recv *>(msg);
    // strnlen stops at the field width, so a name that filled its field without a terminator would
    // not be read past the end. The body is copied as well, which lets the test compare it after
    // the handler has returned.
    Seen seen{std::string(recv->dstApp, strnlen(recv->dstApp, KAVO_MSG_NAME_LEN)),
              std::string(recv->srcApp, strnlen(recv->srcApp, KAVO_MSG_NAME_LEN)), tag, recv->flags,
              std::vector<uint8_t>(KAVO_MSG_BODY(recv), KAVO_MSG_BODY(recv) + recv->totalLen)};
    // Taken after the copies are made, so the lock covers just the move into the list and the
    // wake-up of WaitSeen.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seen.push_back(std::move(seen));
    g_changed.notify_all();
}

// Handlers record the MID slot they were registered for, so a test can
// tell which handler a message reached.
uint32_t RecordMid(void *msg)
{
    Record(msg, static_cast<KAVO_MSG_Recv *>(msg)->dstMid);
    return 0;
}

// The two tags, 208 and 209, lie outside the MIDs the slot test uses (5, 7, 10 to 23 and 99), so a
// recorded value shows without doubt which handler ran.
constexpr uint32_t DEFAULT_TAG = 0xD0;
constexpr uint32_t REPLACED_TAG = 0xD1;

uint32_t RecordDefault(void *msg)
{
    Record(msg, DEFAULT_TAG);
    return 0;
}

uint32_t RecordReplaced(void *msg)
{
    Record(msg, REPLACED_TAG);
    return 0;
}

// Request body of the echo handler: the response length, then payload. The
// response repeats the request body and fills the rest with a pattern.
std::vector<uint8_t> MakeRequest(uint32_t respLen, const std::string &payload)
{
    // The length goes in by memcpy in the machine's own byte order, and Echo reads it back the
    // same way. MakeRequest(16, "question") gives 4 + 8 = 12 bytes.
    std::vector<uint8_t> body(sizeof(uint32_t) + payload.size());
    std::memcpy(body.data(), &respLen, sizeof(respLen));
    std::memcpy(body.data() + sizeof(respLen), payload.data(), payload.size());
    return body;
}

std::vector<uint8_t> ExpectedResponse(const std::vector<uint8_t> &request, uint32_t respLen)
{
    std::vector<uint8_t> resp(respLen);
    for (uint32_t i = 0; i < respLen; ++i) {
        // A 12-byte request with respLen 16 comes back as its 12 bytes followed by the pattern:
        // index 12 gives 12 * 31 + 7 = 379, which is 123 as a byte. A respLen shorter than the
        // request cuts the request off.
        resp[i] = i < request.size() ? request[i] : static_cast<uint8_t>(i * 31U + 7U);
    }
    return resp;
}

// Serves a request built by MakeRequest. The test computes the same answer with ExpectedResponse,
// so both sides must keep using that one function. A length of 0 asks for no response at all, and
// the request is recorded either way.
uint32_t Echo(void *msg)
{
    auto *recv = static_cast<KAVO_MSG_Recv *>(msg);
    std::vector<uint8_t> request(KAVO_MSG_BODY(recv), KAVO_MSG_BODY(recv) + recv->totalLen);
    uint32_t respLen = 0;
    // A body shorter than four bytes has no length to read; respLen then stays 0 and no response
    // is sent.
    if (request.size() >= sizeof(respLen)) {
        std::memcpy(&respLen, request.data(), sizeof(respLen));
    }
    if (respLen > 0) {
        std::vector<uint8_t> resp = ExpectedResponse(request, respLen);
        uint32_t ret = KAVO_MSG_SendResp(msg, resp.data(), respLen, 0);
        // The lock ends with this block, before Record is called below. Holding it any longer
        // would deadlock, since Record locks the same mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_respResults.push_back(ret);
    }
    Record(msg, recv->dstMid);
    return 0;
}

// Answers one request twice and keeps both results in call order, so the test can tell the
// accepted response from the refused one. sizeof(text) is 6 and includes the terminator, which
// lets the requester read the body as a C string.
uint32_t RespondTwice(void *msg)
{
    const char text[] = "reply";
    uint32_t first = KAVO_MSG_SendResp(msg, text, sizeof(text), 0);
    uint32_t second = KAVO_MSG_SendResp(msg, text, sizeof(text), 0);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_respResults.push_back(first);
    g_respResults.push_back(second);
    return 0;
}

std::vector<uint32_t> RespResults()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_respResults;
}

// Makes test bodies in which misplaced bytes show. The product alone repeats after 256 bytes; the
// XOR with i >> 8 changes it from block to block. With seed 0, byte 0 is 0 while byte 4096, the
// first of the second fragment, is 16, so swapped fragments do not compare equal.
std::vector<uint8_t> Pattern(uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> body(length);
    for (uint32_t i = 0; i < length; ++i) {
        body[i] = static_cast<uint8_t>((i * 131U + seed) ^ (i >> 8));
    }
    return body;
}

// Copies the response out; the message itself still belongs to the caller, who must pass it to
// KAVO_MSG_FreeMsg. resp must not be null, so tests check it first.
std::vector<uint8_t> ResponseBody(void *resp)
{
    auto *recv = static_cast<KAVO_MSG_Recv *>(resp);
    return std::vector<uint8_t>(KAVO_MSG_BODY(recv), KAVO_MSG_BODY(recv) + recv->totalLen);
}

// --- Helpers ----------------------------------------------------------------

int32_t QueueOf(const char *name)
{
    // The result is -1 both for a name without a context and for a context without an entry, so a
    // test cannot tell these two apart by this value.
    KAVO_MSG_AppContext *ctx = MSG_FindContext(name);
    return (ctx != nullptr && ctx->entry != nullptr) ? ctx->entry->queueId : -1;
}

KAVO_MsgQueueStat QueueStat(const char *name)
{
    // Zeroed first because the result of the control call is not checked: if the call leaves the
    // structure alone, the caller reads zeros and not stray memory.
    KAVO_MsgQueueStat stat{};
    (void)KAVO_MsgCtl(QueueOf(name), KAVO_IPC_STAT, &stat);
    return stat;
}

// An application registered on the test thread for the scope.
class Registration {
public:
    // Keeps the pointer and not a copy of the name, so the string must outlive the object; the
    // tests pass literals. The constructor does not fail the test itself, because refused
    // registrations are tested with it too: callers check result().
    explicit Registration(const char *name, uint32_t quota = 0x20000, uint32_t count = 128) : name_(name)
    {
        result_ = KAVO_MSG_Init(name, quota, count);
    }
    // Runs when the test body's scope ends, also after a failed ASSERT returned early. That is
    // before the fixture's TearDown, so the message process is still running when the name is
    // given back.
    ~Registration()
    {
        // A refused registration must not be undone. In the name test "msg" is refused because the
        // message process already holds it, and deregistering it here would act on a name this
        // object never obtained.
        if (result_ == KAVO_MSG_OK) {
            (void)KAVO_MSG_UnInit(name_);
        }
    }
    // A copy would deregister the same name a second time, which with nested registrations would
    // take away one that someone else still counts on.
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    uint32_t result() const { return result_; }

private:
    const char *name_;
    uint32_t result_;
};

using dodada_test::BusAppThread;

// Log hook records.
std::mutex g_logMutex;
// Collects texts from the whole test, guarded by g_logMutex because the hook can be called from
// the message process's thread as well as from the test's.
std::vector<std::string> g_logTexts;

void RecordLog(uint32_t, uint32_t, const char *, uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logTexts.emplace_back(text);
}

// Looks for a piece of a text, so a test does not depend on the full wording. Everything logged
// since SetUp is searched, so a match proves the text was logged at some time in this test, not by
// the latest call.
bool Logged(const std::string &piece)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string &text : g_logTexts) {
        if (text.find(piece) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs the message process on its own thread for each test.
class BusTest : public ::testing::Test {
protected:
    // A registration waits this long for the message process to take it:
    // long enough for a loaded machine under a thread checker. The test of
    // the time-out itself sets a short one.
    static constexpr uint32_t REGISTER_WAIT_MS = 10000;
    // Used where the registration is meant to fail; with the normal wait that test would take 10
    // seconds.
    static constexpr uint32_t SHORT_REGISTER_WAIT_MS = 300;

    // Clears the records and installs the hook and the timing before the thread starts, so that
    // the message process runs with them from its first step and a test sees no texts left by the
    // previous one.
    void SetUp() override
    {
        ResetSeen();
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logTexts.clear();
        }
        KAVO_MSG_SetLogHook(RecordLog);
        KAVO_MSG_Timing timing{REGISTER_WAIT_MS, 1};
        KAVO_MSG_SetTiming(&timing);
        // KAVO_MSGP_Run returns after KAVO_MSGP_Stop, so it needs a thread of its own. runResult_
        // is written on that thread and must not be read before the join in TearDown.
        msgp_ = std::thread([this]() { runResult_ = KAVO_MSGP_Run(); });
        auto start = Clock::now();
        // Registrations made before the process is up fail with KAVO_MSG_ERR_SHM_ATTACH, so the
        // test body may not start earlier. The wait is bounded to about 3 seconds so that a
        // process that never starts fails the test and does not hang it.
        while (KAVO_MSGP_IsRunning() == 0 && MsSince(start) < 3000) {
            std::this_thread::sleep_for(1ms);
        }
        // A fatal failure here makes GoogleTest skip the test body but still call TearDown, so the
        // thread is joined in that case too.
        ASSERT_EQ(KAVO_MSGP_IsRunning(), 1U);
    }

    void TearDown() override
    {
        // Stop has to come before the join, since the thread does not end by itself.
        EXPECT_EQ(KAVO_MSGP_Stop(), KAVO_MSG_OK);
        msgp_.join();
        // Safe to read now because the join orders the thread's write before this line. The
        // starting value 0xFFFFFFFF makes a result that was never written fail the comparison.
        EXPECT_EQ(runResult_, KAVO_MSG_OK);
        KAVO_MSG_SetTiming(nullptr);
        KAVO_MSG_SetLogHook(nullptr);
        // The time hooks are global. Clearing them here covers a test that ends before its own
        // reset, so a fake clock does not leak into the next test.
        KAVO_TimeResetTestHooks();
    }

    std::thread msgp_;
    uint32_t runResult_ = 0xFFFFFFFFU;
};

// --- Message process -----------------------------------------------------------

TEST(MsgpTest, LifecycleAndRefusalsWithoutMessageProcess)
{
    // A plain TEST without the fixture, because it needs the state before a message process
    // exists. It relies on earlier tests having stopped theirs in TearDown.
    EXPECT_EQ(KAVO_MSGP_IsRunning(), 0U);
    EXPECT_EQ(KAVO_MSGP_Stop(), KAVO_MSG_ERR_SHM_ATTACH);
    EXPECT_EQ(KAVO_MSG_Init("early", 1024, 8), KAVO_MSG_ERR_SHM_ATTACH);

    // Starts out as a value that is not a success, so the check after the join fails if Run never
    // stored its result.
    uint32_t runResult = 0xFFFFFFFFU;
    std::thread msgp([&]() { runResult = KAVO_MSGP_Run(); });
    auto start = Clock::now();
    while (KAVO_MSGP_IsRunning() == 0 && MsSince(start) < 3000) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(KAVO_MSGP_IsRunning(), 1U);
    // Called on the test thread, so the refusal must come back at once; an accepted call would
    // block here until someone stopped the process.
    EXPECT_EQ(KAVO_MSGP_Run(), KAVO_MSG_ERR_MSGP_EXISTS) << "one message process at a time";
    // The refused second call must not have torn down the process that is already running.
    EXPECT_EQ(KAVO_MSGP_IsRunning(), 1U);
    {
        // The inner scope deregisters the application before the process is stopped below.
        Registration app("during");
        EXPECT_EQ(app.result(), KAVO_MSG_OK);
    }
    EXPECT_EQ(KAVO_MSGP_Stop(), KAVO_MSG_OK);
    msgp.join();
    EXPECT_EQ(runResult, KAVO_MSG_OK);
    // After the stop the library must be back where the test began: not running, with both a
    // registration and a second stop refused as at the start.
    EXPECT_EQ(KAVO_MSGP_IsRunning(), 0U);
    EXPECT_EQ(KAVO_MSG_Init("after", 1024, 8), KAVO_MSG_ERR_SHM_ATTACH);
    EXPECT_EQ(KAVO_MSGP_Stop(), KAVO_MSG_ERR_SHM_ATTACH);
}

// --- Registration --------------------------------------------------------------

struct NameCase {
    // Becomes part of the test's name through the generator lambda, so it must be unique in its
    // suite and hold nothing but letters, digits or underscores.
    const char *label;
    const char *name;
    uint32_t expected;
};

class BusNameTest : public BusTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(BusNameTest, InitChecksTheName)
{
    // Registration takes any name, also a null one, and undoes itself only after success, so
    // accepted and refused names go through the same two lines.
    Registration app(GetParam().name);
    EXPECT_EQ(app.result(), GetParam().expected);
}

// The length limit lies between the first two cases: 11 characters pass and 12 are refused. "msg"
// is a valid name that is already taken, so it fails with a different code than a malformed one.
INSTANTIATE_TEST_SUITE_P(Names, BusNameTest,
                         ::testing::Values(NameCase{"ElevenCharacters", "abcdefghijk", KAVO_MSG_OK},
                                           NameCase{"TwelveCharacters", "abcdefghijkl", KAVO_MSG_ERR_INVALID},
                                           NameCase{"Empty", "", KAVO_MSG_ERR_INVALID},
                                           NameCase{"Null", nullptr, KAVO_MSG_ERR_NULL_PTR},
                                           NameCase{"MessageProcessName", "msg", KAVO_MSG_ERR_APP_EXISTS}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(BusTest, ExistingNameIsReportedThroughTheLogHook)
{
    // The return code and the log text are two separate reports of the same refusal, and both are
    // checked.
    EXPECT_EQ(KAVO_MSG_Init("msg", 1024, 8), KAVO_MSG_ERR_APP_EXISTS);
    EXPECT_TRUE(Logged("appname is existed"));
}

TEST_F(BusTest, NestedRegistrationNeedsAsManyUnInits)
{
    Registration sender("sender");
    ASSERT_EQ(sender.result(), KAVO_MSG_OK);
    const char byte = 1;
    // Registrations of one name are counted: two calls to Init need two to UnInit. The first
    // UnInit leaves the name reachable, the second removes it, and a third finds nothing and
    // returns KAVO_MSG_ERR_NO_APP.
    ASSERT_EQ(KAVO_MSG_Init("twice", 4096, 8), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_Init("twice", 4096, 8), KAVO_MSG_OK);
    EXPECT_EQ(KAVO_MSG_UnInit("twice"), KAVO_MSG_OK);
    EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "sender", 0, "twice", 0, 2), KAVO_MSG_OK) << "still registered";
    EXPECT_EQ(KAVO_MSG_UnInit("twice"), KAVO_MSG_OK);
    // The same send that worked one line earlier now finds no destination, which shows that the
    // last UnInit also took the name out of the routing and not just out of this process's list.
    EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "sender", 0, "twice", 0, 2), KAVO_MSG_ERR_NO_DEST);
    EXPECT_EQ(KAVO_MSG_UnInit("twice"), KAVO_MSG_ERR_NO_APP);
    EXPECT_EQ(KAVO_MSG_UnInit("never"), KAVO_MSG_ERR_NO_APP);
    EXPECT_EQ(KAVO_MSG_UnInit(nullptr), KAVO_MSG_ERR_NULL_PTR);
}

// Sends from an application while it registers and deregisters again and
// again on another thread: each send finds the source registered or not,
// and never reads the record its last deregistration frees (the sanitizers
// stop the program on such a read).
TEST_F(BusTest, SendsFromASourceThatComesAndGoesMeanwhile)
{
    Registration dest("dest");
    ASSERT_EQ(dest.result(), KAVO_MSG_OK);
    // Both counters are atomic because the sender thread and the test thread use them at the same
    // time without a lock.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sends{0};
    std::thread sender([&]() {
        const char byte = 1;
        while (!stop.load()) {
            (void)KAVO_MSG_AsynSend(&byte, 1, "leaving", 0, "dest", 0, 2);
            // Counted after the send has returned, so a value above 0 means at least one send was
            // completed. The result of the send is ignored, since success and refusal are both
            // right while the source comes and goes.
            sends.fetch_add(1);
        }
    });
    // The rounds start once the sender is sending (bounded: 10 s), so that
    // they overlap its sends on a loaded machine too, where the 40 rounds
    // could be over before the thread first ran. A failed step ends the
    // loop but not the test: the sender thread is joined either way.
    for (int wait = 0; wait < 10000 && sends.load() == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read before the rounds begin. A count taken after them could not show that the sender was
    // already running when they started.
    const uint32_t before = sends.load();
    for (int i = 0; i < 40; ++i) {
        const uint32_t init = KAVO_MSG_Init("leaving", 4096, 8);
        EXPECT_EQ(init, KAVO_MSG_OK) << "round " << i;
        if (init != KAVO_MSG_OK) {
            break;
        }
        const uint32_t uninit = KAVO_MSG_UnInit("leaving");
        EXPECT_EQ(uninit, KAVO_MSG_OK) << "round " << i;
        if (uninit != KAVO_MSG_OK) {
            break;
        }
    }
    // Must precede the join: the sender's loop has no other end, so joining first would wait
    // forever.
    stop.store(true);
    sender.join();
    EXPECT_GT(before, 0u) << "the sender never ran";
}

TEST_F(BusTest, SixteenthRegistrationTimesOutAfterItsPollingTime)
{
    // Registration can be neither copied nor moved, so the vector holds pointers. It also lets the
    // test give back one entry later by popping the last element.
    std::vector<std::unique_ptr<Registration>> apps;
    for (int i = 0; i < 15; ++i) {
        // Static storage, and above all literals, because Registration keeps the pointer and uses
        // it again in its destructor.
        static const char *names[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7",
                                      "a8", "a9", "a10", "a11", "a12", "a13", "a14"};
        apps.push_back(std::make_unique<Registration>(names[i], 1024, 8));
        ASSERT_EQ(apps.back()->result(), KAVO_MSG_OK) << names[i];
    }
    // Shortened after the fifteen registrations that must succeed, so those still had the long
    // wait and a slow machine does not fail them.
    KAVO_MSG_Timing timing{SHORT_REGISTER_WAIT_MS, 1};
    KAVO_MSG_SetTiming(&timing);
    auto start = Clock::now();
    // With no idle entry the call keeps trying until the wait is over and then reports the missing
    // queue, so both log texts below belong to this one call.
    EXPECT_EQ(KAVO_MSG_Init("a15", 1024, 8), KAVO_MSG_ERR_QUEUE_CREATE);
    // The bus counts whole milliseconds of its own clock.
    EXPECT_GE(MsSince(start), static_cast<int64_t>(SHORT_REGISTER_WAIT_MS) - 1);
    EXPECT_TRUE(Logged("no idle block"));
    EXPECT_TRUE(Logged("time is out,fail to creat queue"));
    EXPECT_EQ(KAVO_MSG_UnInit("a15"), KAVO_MSG_ERR_NO_APP) << "no record is left for a failed registration";

    // Destroys the Registration of "a14", which frees one entry. The next registration must fit
    // into it within the short wait, which is still in force.
    apps.pop_back();
    Registration last("a15", 1024, 8);
    EXPECT_EQ(last.result(), KAVO_MSG_OK) << "a freed entry is taken again";
}

TEST_F(BusTest, ApplicationWithoutQueueRefusesMessagesAtTheQueue)
{
    Registration sender("sender");
    // A quota and count of 0 ask for a registration without a queue; it succeeds all the same.
    Registration noQueue("noqueue", 0, 0);
    ASSERT_EQ(sender.result(), KAVO_MSG_OK);
    ASSERT_EQ(noQueue.result(), KAVO_MSG_OK);
    EXPECT_EQ(QueueOf("noqueue"), -1);
    const char byte = 1;
    // The name is known, so the route is found and the send fails one step later, at the queue. An
    // unknown name would give KAVO_MSG_ERR_NO_DEST.
    EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "sender", 0, "noqueue", 0, 2), KAVO_MSG_ERR_QUEUE_SEND);
}

// A destination whose queue is deleted after the route named it (its stop
// deletes the queue) has left: no destination, not a refusing queue.
TEST_F(BusTest, ADestinationWhoseQueueWasDeletedIsNoDestination)
{
    Registration sender("sender");
    Registration gone("gone");
    ASSERT_EQ(sender.result(), KAVO_MSG_OK);
    ASSERT_EQ(gone.result(), KAVO_MSG_OK);
    // Deletes the queue directly and leaves the registration in place, which gives the state of an
    // application whose queue vanished between the routing and the send.
    ASSERT_EQ(KAVO_MsgCtl(QueueOf("gone"), KAVO_IPC_RMID, nullptr), 0);
    const char byte = 1;
    EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "sender", 0, "gone", 0, 2), KAVO_MSG_ERR_NO_DEST);
}

TEST_F(BusTest, HandlerSlotsKeepSlotZeroForTheDefaultHandler)
{
    Registration app("slots");
    Registration sender("sender");
    ASSERT_EQ(app.result(), KAVO_MSG_OK);
    ASSERT_EQ(sender.result(), KAVO_MSG_OK);
    const char byte = 1;
    // Sends one byte and dispatches it at once on the test thread, returning the result of the
    // dispatch. NOWAIT keeps a message that did not arrive from blocking the test.
    auto deliver = [&](uint32_t mid) {
        EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "sender", 0, "slots", mid, 2), KAVO_MSG_OK);
        return KAVO_MSG_GetAndDispatchByName("slots", KAVO_MSG_RECV_NOWAIT);
    };

    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("slots", 5, RecordMid), KAVO_MSG_OK);
    // The message is used up although no handler took it: the later dispatches do not meet it
    // again, and it is missing from the four records checked at the end.
    EXPECT_EQ(deliver(7), KAVO_MSG_ERR_NO_HANDLER) << "MID 5 did not take slot 0";
    // MIDs 10 to 23 are 14 handlers; together with MID 5 they fill the 15 slots from 1 to 15, so
    // the next new MID must be refused.
    for (uint32_t mid = 10; mid < 24; ++mid) {
        ASSERT_EQ(KAVO_MSG_RegisterMIDByName("slots", mid, RecordMid), KAVO_MSG_OK) << mid;
    }
    EXPECT_EQ(KAVO_MSG_RegisterMIDByName("slots", 99, RecordMid), KAVO_MSG_ERR_HANDLER_FULL)
        << "slots 1 to 15 are full; slot 0 is only for MID 0";
    EXPECT_TRUE(Logged("fail to find idle block"));
    // Works although slots 1 to 15 are full, because slot 0 is kept for MID 0. From here on MID 7,
    // which failed above, reaches the default handler.
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("slots", 0, RecordDefault), KAVO_MSG_OK);
    EXPECT_EQ(deliver(7), KAVO_MSG_OK);
    // MID 5 already has a slot, so its handler is exchanged there and a full table does not
    // matter.
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("slots", 5, RecordReplaced), KAVO_MSG_OK) << "replacing needs no slot";
    EXPECT_EQ(deliver(5), KAVO_MSG_OK);
    EXPECT_EQ(deliver(23), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_UnRegMIDByName("slots", 5), KAVO_MSG_OK);
    EXPECT_EQ(deliver(5), KAVO_MSG_OK);

    // Four deliveries reached a handler: 7 to the default, 5 to the replacement, 23 to its own,
    // and 5 again to the default after its handler was removed.
    std::vector<Seen> seen = SeenNow();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0].mid, DEFAULT_TAG);
    EXPECT_EQ(seen[1].mid, REPLACED_TAG);
    EXPECT_EQ(seen[2].mid, 23U);
    EXPECT_EQ(seen[3].mid, DEFAULT_TAG) << "an unregistered MID falls back to slot 0";
}

TEST_F(BusTest, HandlerRegistrationChecks)
{
    Registration app("checks");
    ASSERT_EQ(app.result(), KAVO_MSG_OK);
    EXPECT_EQ(KAVO_MSG_RegisterMIDByName(nullptr, 1, RecordMid), KAVO_MSG_ERR_NULL_PTR);
    EXPECT_EQ(KAVO_MSG_RegisterMIDByName("nobody", 1, RecordMid), KAVO_MSG_ERR_NO_APP);
    EXPECT_EQ(KAVO_MSG_RegisterMIDByName("checks", 1, nullptr), KAVO_MSG_ERR_NULL_PTR);
    // 0x10000 is one more than a 16-bit value can hold; registering and unregistering both refuse
    // it as invalid before looking for a slot.
    EXPECT_EQ(KAVO_MSG_RegisterMIDByName("checks", 0x10000, RecordMid), KAVO_MSG_ERR_INVALID);
    EXPECT_EQ(KAVO_MSG_UnRegMIDByName("checks", 1234), KAVO_MSG_ERR_MID_NOT_FOUND);
    EXPECT_EQ(KAVO_MSG_UnRegMIDByName("checks", 0x10000), KAVO_MSG_ERR_INVALID);
    // A null name gives a different code here than in KAVO_MSG_RegisterMIDByName, which returns
    // KAVO_MSG_ERR_NULL_PTR for it.
    EXPECT_EQ(KAVO_MSG_UnRegMIDByName(nullptr, 1), KAVO_MSG_ERR_NOT_REGISTERED);
    EXPECT_EQ(KAVO_MSG_UnRegMIDByName("nobody", 1), KAVO_MSG_ERR_NO_APP);
}

// --- Asynchronous sends ------------------------------------------------------------

struct SendCase {
    const char *label;
    // Passes a null body while the length stays valid, so the null check is tested apart from the
    // length check.
    bool nullBody;
    uint32_t length;
    const char *dst;
    uint32_t srcMid;
    uint32_t mode;
    uint32_t expected;
};

class BusSendCheckTest : public BusTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(BusSendCheckTest, AsynSendChecksItsArguments)
{
    // Both ends exist in each case, so a refusal comes from the one argument that differs from the
    // "Valid" case and not from a missing application.
    Registration src("src");
    Registration dst("dst");
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    ASSERT_EQ(dst.result(), KAVO_MSG_OK);
    const SendCase &c = GetParam();
    // Seven letters and the terminator make exactly the 8 bytes that most cases give as length.
    const char body[8] = "payload";
    EXPECT_EQ(KAVO_MSG_AsynSend(c.nullBody ? nullptr : body, c.length, "src", c.srcMid, c.dst, 1, c.mode),
              c.expected);
}

// The mode cases show that the accepted values have a gap: 0 and 2 pass while 1 is refused, and 5
// lies above the range. Modes 3 and 4 are used in the test of the receive order.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BusSendCheckTest,
    ::testing::Values(SendCase{"Valid", false, 8, "dst", 0, 2, KAVO_MSG_OK},
                      SendCase{"ZeroLength", false, 0, "dst", 0, 2, KAVO_MSG_ERR_INVALID},
                      SendCase{"NullBody", true, 8, "dst", 0, 2, KAVO_MSG_ERR_NULL_PTR},
                      SendCase{"LongDestination", false, 8, "abcdefghijkl", 0, 2, KAVO_MSG_ERR_INVALID},
                      SendCase{"UnknownDestination", false, 8, "nobody", 0, 2, KAVO_MSG_ERR_NO_DEST},
                      SendCase{"SourceMidTooLarge", false, 8, "dst", 0x10000, 2, KAVO_MSG_ERR_INVALID},
                      SendCase{"ModeOne", false, 8, "dst", 0, 1, KAVO_MSG_ERR_INVALID},
                      SendCase{"ModeFive", false, 8, "dst", 0, 5, KAVO_MSG_ERR_INVALID},
                      SendCase{"ModeZero", false, 8, "dst", 0, 0, KAVO_MSG_OK}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(BusTest, UnknownSourceIsSentAsTheEarliestRegistration)
{
    const char byte = 1;
    // "msg" exists as a destination, so the error can only concern the source: there is no
    // registration that could stand in for "ghost".
    EXPECT_EQ(KAVO_MSG_AsynSend(&byte, 1, "ghost", 0, "msg", 0, 2), KAVO_MSG_ERR_NO_APP)
        << "no application registered by this process";
    // The order of these two lines matters, since the earliest registration lends its name to an
    // unknown source. Swapping them would change the expected name below.
    Registration first("first");
    Registration second("second");
    ASSERT_EQ(first.result(), KAVO_MSG_OK);
    ASSERT_EQ(second.result(), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("second", 0, RecordMid), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_AsynSend(&byte, 1, "ghost", 0, "second", 0, 2), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_GetAndDispatchByName("second", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_OK);
    std::vector<Seen> seen = SeenNow();
    ASSERT_EQ(seen.size(), 1U);
    // The receiver sees the name of the registration that stood in, not the unknown name the
    // sender gave.
    EXPECT_EQ(seen[0].src, "first");
}

struct FragmentCase {
    uint32_t length;
    uint32_t fragments;
    // The body length plus 56 for each fragment. For 10240 bytes that is 3 fragments and 10240 + 3
    // * 56 = 10408; for 20000 bytes it is 5 fragments and 20280.
    uint32_t queueBytes;
};

class BusFragmentTest : public BusTest, public ::testing::WithParamInterface<FragmentCase> {};

// A body travels as fragments of at most 4096 bytes, each costing its bytes
// plus 56 of the destination's quota, and reaches the handler whole.
TEST_P(BusFragmentTest, BodyIsCutAndPutTogether)
{
    Registration src("src");
    Registration dst("dst");
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    ASSERT_EQ(dst.result(), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("dst", 3, RecordMid), KAVO_MSG_OK);
    const FragmentCase &c = GetParam();
    std::vector<uint8_t> body = Pattern(c.length, c.length);
    ASSERT_EQ(KAVO_MSG_AsynSend(body.data(), c.length, "src", 0, "dst", 3, 2), KAVO_MSG_OK);
    // Read before the dispatch, while the fragments are still in the queue; afterwards the count
    // would be 0.
    KAVO_MsgQueueStat stat = QueueStat("dst");
    EXPECT_EQ(stat.msgCount, c.fragments);
    EXPECT_EQ(stat.byteCount, c.queueBytes);

    // One call takes all the fragments and runs the handler once, so the caller need not loop over
    // the parts of a message.
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_OK);
    std::vector<Seen> seen = SeenNow();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].body.size(), c.length);
    EXPECT_TRUE(seen[0].body == body) << "body differs";
    EXPECT_EQ(seen[0].app, "dst");
    EXPECT_EQ(seen[0].src, "src");
    EXPECT_EQ(QueueStat("dst").msgCount, 0U);
}

// The sizes lie around the edges: one byte, one below a full fragment, exactly one, exactly two,
// and two bodies with a partly filled last fragment. 4096 must stay one fragment, and 8192 must
// not produce an empty third one.
INSTANTIATE_TEST_SUITE_P(Sizes, BusFragmentTest,
                         ::testing::Values(FragmentCase{1, 1, 57}, FragmentCase{4095, 1, 4151},
                                           FragmentCase{4096, 1, 4152}, FragmentCase{8192, 2, 8304},
                                           FragmentCase{10240, 3, 10408}, FragmentCase{20000, 5, 20280}),
                         [](const auto &info) { return "Bytes" + std::to_string(info.param.length); });

// Applications whose names begin alike are told apart by the whole name:
// the destination's queue, the receiver's context and the reassembly of a
// long body each compare names, and neither name of a pair may stand for
// the other (whichever was registered first).
TEST_F(BusTest, NamesThatBeginAlikeReachTheirOwnApplication)
{
    Registration src("src");
    Registration shorter("pre");
    Registration longer("prefix");
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    ASSERT_EQ(shorter.result(), KAVO_MSG_OK);
    ASSERT_EQ(longer.result(), KAVO_MSG_OK);
    // Both use MID 0 but record different tags, so the tag alone tells whose handler table was
    // used.
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("pre", 0, RecordDefault), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("prefix", 0, RecordReplaced), KAVO_MSG_OK);
    struct Case {
        const char *dst;
        uint32_t tag;
        uint32_t length;
    };
    // 10 bytes travel in one fragment and 10240 in three, so the name comparison is tested both
    // without and with reassembly.
    const Case cases[] = {{"pre", DEFAULT_TAG, 10}, {"prefix", REPLACED_TAG, 10},
                          {"pre", DEFAULT_TAG, 10240}, {"prefix", REPLACED_TAG, 10240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dst) + " " + std::to_string(c.length));
        ResetSeen();
        // Seeded with the tag, so the bodies for the two applications differ and a mix-up shows in
        // the content as well.
        const std::vector<uint8_t> body = Pattern(c.length, c.tag);
        ASSERT_EQ(KAVO_MSG_AsynSend(body.data(), c.length, "src", 0, c.dst, 0, 2), KAVO_MSG_OK);
        // Rounds up: (10240 + 4095) / 4096 is 3 and (10 + 4095) / 4096 is 1. Reading the queue of
        // the named destination also shows that the message was not put into the other one's.
        EXPECT_EQ(QueueStat(c.dst).msgCount, (c.length + KAVO_MSG_FRAGMENT_SIZE - 1) / KAVO_MSG_FRAGMENT_SIZE);
        ASSERT_EQ(KAVO_MSG_GetAndDispatchByName(c.dst, KAVO_MSG_RECV_NOWAIT), KAVO_MSG_OK);
        const std::vector<Seen> seen = SeenNow();
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].mid, c.tag) << "the other application's handler ran";
        EXPECT_EQ(seen[0].app, c.dst);
        EXPECT_EQ(seen[0].src, "src");
        EXPECT_TRUE(seen[0].body == body) << "body differs";
    }
}

TEST_F(BusTest, FullQueueRefusesWithSendErrorAndKeepsWhatFitted)
{
    Registration src("src");
    Registration small("small", 8000, 16);
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    ASSERT_EQ(small.result(), KAVO_MSG_OK);
    EXPECT_EQ(QueueStat("small").byteQuota, 8000U);
    std::vector<uint8_t> body = Pattern(4000, 1);
    // Each message costs 4000 + 56 = 4056 bytes. The first fits into 8000; the second would need
    // 8112 in all and is refused.
    EXPECT_EQ(KAVO_MSG_AsynSend(body.data(), 4000, "src", 0, "small", 0, 2), KAVO_MSG_OK);
    EXPECT_EQ(KAVO_MSG_AsynSend(body.data(), 4000, "src", 0, "small", 0, 2), KAVO_MSG_ERR_QUEUE_SEND);

    Registration cut("cut", 5000, 16);
    ASSERT_EQ(cut.result(), KAVO_MSG_OK);
    std::vector<uint8_t> big = Pattern(10240, 2);
    // Of three fragments the first costs 4152 and fits into 5000; the second would bring the total
    // to 8304. The send fails there and does not take back what is already queued.
    EXPECT_EQ(KAVO_MSG_AsynSend(big.data(), 10240, "src", 0, "cut", 0, 2), KAVO_MSG_ERR_QUEUE_SEND);
    KAVO_MsgQueueStat stat = QueueStat("cut");
    EXPECT_EQ(stat.msgCount, 1U) << "the first fragment stays queued";
    EXPECT_EQ(stat.byteCount, 4152U);
}

TEST_F(BusTest, LowerModeIsTakenFirst)
{
    Registration src("src");
    Registration dst("dst");
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    ASSERT_EQ(dst.result(), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("dst", 0, RecordDefault), KAVO_MSG_OK);
    // Sent out of order, each with its mode as the body. The receiver must then see 0, 2, 3, 4, so
    // neither the order of sending nor its reverse would pass.
    for (uint32_t mode : {3U, 2U, 0U, 4U}) {
        uint8_t tag = static_cast<uint8_t>(mode);
        ASSERT_EQ(KAVO_MSG_AsynSend(&tag, 1, "src", 0, "dst", 0, mode), KAVO_MSG_OK);
    }
    // Runs until a dispatch returns something other than success, which for a drained queue is
    // KAVO_MSG_ERR_NO_MSG.
    while (KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT) == KAVO_MSG_OK) {
    }
    std::vector<Seen> seen = SeenNow();
    ASSERT_EQ(seen.size(), 4U);
    std::vector<uint8_t> order;
    for (const Seen &s : seen) {
        order.push_back(s.body[0]);
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{0, 2, 3, 4}));
}

TEST_F(BusTest, ModeZeroWakesBlockedReceiver)
{
    Registration src("src");
    ASSERT_EQ(src.result(), KAVO_MSG_OK);
    BusAppThread receiver("rcv", {{0, RecordMid}});
    ASSERT_EQ(receiver.StartResult(), KAVO_MSG_OK);
    // The receiver is blocked on its empty queue before the message goes.
    const auto deadline = Clock::now() + 5s;
    // Without this wait the message could be queued before the receiver blocks, and the test would
    // pass without any wake-up taking place. The deadline ends the test if the receiver never gets
    // there.
    while (QueueStat("rcv").waitingReceivers == 0) {
        ASSERT_LT(Clock::now(), deadline);
        std::this_thread::yield();
    }
    const char byte = 0x5A;
    auto start = Clock::now();
    ASSERT_EQ(KAVO_MSG_AsynSend(&byte, 1, "src", 0, "rcv", 0, 0), KAVO_MSG_OK);
    EXPECT_TRUE(WaitSeen(1, 2000ms)) << "a mode-0 message must wake the receiver";
    // Stricter than the wait above, so a receiver that notices the message late, and not because
    // it was woken, fails here.
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(BusTest, GetAndDispatchChecks)
{
    Registration app("empty");
    ASSERT_EQ(app.result(), KAVO_MSG_OK);
    // With NOWAIT an empty queue is an immediate result of its own, distinct from an unknown
    // application.
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("empty", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_NO_MSG);
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("nobody", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_NO_APP);
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName(nullptr, KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_NULL_PTR);
    EXPECT_EQ(KAVO_MSG_FreeMsg(nullptr), KAVO_MSG_ERR_NULL_PTR);
    EXPECT_EQ(KAVO_MSG_SendResp(nullptr, "x", 1, 0), KAVO_MSG_ERR_NULL_PTR);
}

// --- Synchronous sends -------------------------------------------------------------

class BusSyncSizeTest : public BusTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BusSyncSizeTest, ResponseReturnsWhole)
{
    // The requester needs a registration with a queue of its own, because the response and the
    // acknowledgement come back through it.
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    BusAppThread server("main", {{1, Echo}});
    ASSERT_EQ(server.StartResult(), KAVO_MSG_OK);
    const uint32_t respLen = GetParam();
    // The request is 12 bytes: the wanted length and "question". The smallest response size of 16
    // therefore still contains some of the fill pattern.
    std::vector<uint8_t> request = MakeRequest(respLen, "question");
    void *resp = nullptr;
    ASSERT_EQ(KAVO_MSG_SynSend(request.data(), static_cast<uint32_t>(request.size()), "nty", 0, "main", 1, 2000,
                               &resp),
              KAVO_MSG_OK);
    ASSERT_NE(resp, nullptr);
    auto *recv = static_cast<KAVO_MSG_Recv *>(resp);
    EXPECT_EQ(recv->totalLen, respLen);
    EXPECT_EQ(std::string(recv->srcApp), "main");
    EXPECT_TRUE(ResponseBody(resp) == ExpectedResponse(request, respLen));
    // The response is handed over to the caller, who frees it exactly once.
    EXPECT_EQ(KAVO_MSG_FreeMsg(resp), KAVO_MSG_OK);
    EXPECT_EQ(QueueStat("nty").msgCount, 0U) << "acknowledgement and response were taken";
}

// 4096 bytes fill one fragment exactly, 8192 fill two, and 10000 need a third with 1808 bytes, so
// the reply is tested with and without reassembly.
INSTANTIATE_TEST_SUITE_P(Sizes, BusSyncSizeTest, ::testing::Values(16U, 4096U, 8192U, 10000U),
                         [](const auto &info) { return "Bytes" + std::to_string(info.param); });

TEST_F(BusTest, SynchronousSendsFromSeveralThreadsEachGetTheirOwnReply)
{
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    BusAppThread server("main", {{1, Echo}});
    ASSERT_EQ(server.StartResult(), KAVO_MSG_OK);
    constexpr int kThreads = 8;
    constexpr int kRequests = 40;
    // The threads count their results and leave the checks to the test thread after the join,
    // where the totals are final.
    std::atomic<int> good{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it, and may end, while the threads are
        // still running.
        threads.emplace_back([&, t]() {
            for (int k = 0; k < kRequests; ++k) {
                // Every fifth reply is long enough to be fragmented.
                uint32_t respLen = (k % 5 == 0) ? 6000U : 48U;
                // The payload, such as "t3-17", is unique to a thread and request. The echo
                // repeats it, so a reply handed to the wrong thread does not compare equal even
                // when the lengths agree.
                std::vector<uint8_t> request = MakeRequest(
                    respLen, std::string("t").append(std::to_string(t)).append("-").append(std::to_string(k)));
                void *resp = nullptr;
                uint32_t ret = KAVO_MSG_SynSend(request.data(), static_cast<uint32_t>(request.size()), "nty", 0,
                                                "main", 1, 3000, &resp);
                if (ret == KAVO_MSG_OK && resp != nullptr && ResponseBody(resp) == ExpectedResponse(request, respLen)) {
                    good++;
                } else {
                    bad++;
                }
                // Frees the response whether or not it was the expected one, so a failed
                // comparison does not also show up as a leak.
                if (resp != nullptr) {
                    (void)KAVO_MSG_FreeMsg(resp);
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad.load(), 0);
    // 8 threads with 40 requests make 320. Checking the good ones too shows that no thread left
    // its loop early.
    EXPECT_EQ(good.load(), kThreads * kRequests);
}

TEST_F(BusTest, SyncTimeoutThenLateReplyIsDroppedByTheNextRequest)
{
    Registration nty("nty");
    Registration idle("idle");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    ASSERT_EQ(idle.result(), KAVO_MSG_OK);
    // The handler is registered, but nobody dispatches for "idle" yet, so the request stays in its
    // queue until the sender gives up.
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("idle", 1, Echo), KAVO_MSG_OK);

    std::vector<uint8_t> first = MakeRequest(32, "first");
    // A value that is neither null nor a real message, so the null check below proves that the
    // call itself cleared the pointer on failure.
    void *resp = reinterpret_cast<void *>(0x1);
    auto start = Clock::now();
    EXPECT_EQ(KAVO_MSG_SynSend(first.data(), static_cast<uint32_t>(first.size()), "nty", 0, "idle", 1, 150, &resp),
              KAVO_MSG_ERR_SYNC_TIMEOUT);
    EXPECT_GE(MsSince(start), 149);
    EXPECT_EQ(resp, nullptr);
    EXPECT_TRUE(Logged("blocked recv timeout"));

    // The abandoned request is served late: its response and acknowledgement
    // land in the requester's queue.
    ASSERT_EQ(KAVO_MSG_GetAndDispatchByName("idle", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_OK);
    // The late answer does not vanish: both of its messages wait in the queue of "nty", ahead of
    // anything the next request will bring.
    EXPECT_EQ(QueueStat("nty").msgCount, 2U);

    // Blocks until the second request arrives, so it does not matter whether this thread or the
    // send below runs first.
    std::thread server([]() { (void)KAVO_MSG_GetAndDispatchByName("idle", 0); });
    std::vector<uint8_t> second = MakeRequest(32, "second");
    uint32_t ret = KAVO_MSG_SynSend(second.data(), static_cast<uint32_t>(second.size()), "nty", 0, "idle", 1, 2000,
                                    &resp);
    // Joined before the checks: an ASSERT that returned with the thread still joinable would end
    // the whole program.
    server.join();
    ASSERT_EQ(ret, KAVO_MSG_OK);
    ASSERT_NE(resp, nullptr);
    EXPECT_TRUE(ResponseBody(resp) == ExpectedResponse(second, 32)) << "the stale reply was not taken";
    (void)KAVO_MSG_FreeMsg(resp);
    // Empty means the two stale messages were removed along with the two that belong to the second
    // request.
    EXPECT_EQ(QueueStat("nty").msgCount, 0U);
}

TEST_F(BusTest, HandlerWithoutResponseGivesSuccessAndNoResponse)
{
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    BusAppThread server("main", {{1, Echo}});
    ASSERT_EQ(server.StartResult(), KAVO_MSG_OK);
    std::vector<uint8_t> request = MakeRequest(0, "no answer");
    // Set to something other than null, so the check below shows that a success without a response
    // also clears the pointer.
    void *resp = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(KAVO_MSG_SynSend(request.data(), static_cast<uint32_t>(request.size()), "nty", 0, "main", 1, 2000, &resp),
              KAVO_MSG_OK);
    EXPECT_EQ(resp, nullptr);
    // No WaitSeen is needed: the send returned after the acknowledgement, and by then the handler
    // had finished and recorded the message.
    ASSERT_EQ(SeenNow().size(), 1U);
    EXPECT_EQ(SeenNow()[0].flags & KAVO_MSG_FLAG_SYNC, KAVO_MSG_FLAG_SYNC);
}

TEST_F(BusTest, SecondResponseToOneRequestIsRefused)
{
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    BusAppThread server("main", {{1, RespondTwice}});
    ASSERT_EQ(server.StartResult(), KAVO_MSG_OK);
    const char body[] = "ask";
    void *resp = nullptr;
    ASSERT_EQ(KAVO_MSG_SynSend(body, sizeof(body), "nty", 0, "main", 1, 2000, &resp), KAVO_MSG_OK);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(KAVO_MSG_BODY(resp))), "reply");
    (void)KAVO_MSG_FreeMsg(resp);
    // The first response is accepted and the second refused inside the handler. The requester gets
    // the first one and does not notice the attempt.
    EXPECT_EQ(RespResults(), (std::vector<uint32_t>{KAVO_MSG_OK, KAVO_MSG_ERR_RESP_SENT}));
}

TEST_F(BusTest, DispatchFailureComesBackThroughTheAcknowledgement)
{
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    // An application with an empty handler table: the request is delivered, but no handler fits
    // its MID.
    BusAppThread server("bare", {});
    ASSERT_EQ(server.StartResult(), KAVO_MSG_OK);
    const char body[] = "ask";
    void *resp = nullptr;
    // The failure happened on the receiving side, and its code reaches the sender in the
    // acknowledgement with KAVO_MSG_ERR_BASE set. The call returns it without waiting for the
    // time-out.
    EXPECT_EQ(KAVO_MSG_SynSend(body, sizeof(body), "nty", 0, "bare", 1, 2000, &resp),
              KAVO_MSG_ERR_BASE | KAVO_MSG_ERR_NO_HANDLER);
    EXPECT_EQ(resp, nullptr);
}

TEST_F(BusTest, SynchronousSendToItselfRunsOnTheCallingThread)
{
    Registration self("self");
    ASSERT_EQ(self.result(), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("self", 2, Echo), KAVO_MSG_OK);
    std::vector<uint8_t> request = MakeRequest(5000, "me");
    void *resp = nullptr;
    // No other thread serves "self", so the call can only succeed if the calling thread runs the
    // handler itself. The response of 5000 bytes takes two fragments, which shows that this path
    // carries long bodies too.
    ASSERT_EQ(KAVO_MSG_SynSend(request.data(), static_cast<uint32_t>(request.size()), "self", 0, "self", 2, 100,
                               &resp),
              KAVO_MSG_OK);
    ASSERT_NE(resp, nullptr);
    EXPECT_TRUE(ResponseBody(resp) == ExpectedResponse(request, 5000));
    (void)KAVO_MSG_FreeMsg(resp);
    EXPECT_EQ(QueueStat("self").msgCount, 0U);
}

TEST_F(BusTest, SynchronousSendChecks)
{
    const char body[] = "x";
    void *resp = nullptr;
    EXPECT_EQ(KAVO_MSG_SynSend(body, 1, "nobody", 0, "msg", 0, 10, &resp), KAVO_MSG_ERR_NO_APP);
    // Both the body and the source are wrong here, and the null body is the one reported, so it is
    // checked first.
    EXPECT_EQ(KAVO_MSG_SynSend(nullptr, 1, "nobody", 0, "msg", 0, 10, &resp), KAVO_MSG_ERR_NULL_PTR);
    Registration nty("nty");
    ASSERT_EQ(nty.result(), KAVO_MSG_OK);
    // The source exists now, so the check goes on to the destination. This failure is also logged
    // under the name of the synchronous call.
    EXPECT_EQ(KAVO_MSG_SynSend(body, 1, "nty", 0, "nobody", 0, 10, &resp), KAVO_MSG_ERR_NO_DEST);
    EXPECT_TRUE(Logged("KAVO_MSG_SynSend: MSG_send fail"));
}

// --- Reassembly ----------------------------------------------------------------

std::atomic<uint32_t> g_fakeUpMs{1000};

// Stands in for the up-time clock, so a test can let a minute pass without waiting. The value is
// atomic because the hook is global and another thread may call it while the test moves the time
// on.
uint32_t FakeUpMs()
{
    return g_fakeUpMs.load();
}

// Queues one fragment of a message straight into an application's queue.
void QueueFragment(const char *dst, uint32_t seq, uint32_t total, uint32_t position, uint32_t thread, uint32_t mid)
{
    // Has room for a full fragment and starts as zeros, so header fields not set below are 0.
    std::vector<uint8_t> buffer(sizeof(KAVO_MSG_Head) + KAVO_MSG_FRAGMENT_SIZE);
    auto *head = reinterpret_cast<KAVO_MSG_Head *>(buffer.data());
    head->queueType = 2;
    head->seq = seq;
    head->position = position;
    // Whole fragments still to come, counted from this position: for a total of 10240 it is 2 at
    // position 0 and 1 at 4096, because 6144 / 4096 rounds down.
    head->countdown = (total - position) / KAVO_MSG_FRAGMENT_SIZE;
    // "src" need not be registered: the fragment bypasses the send functions and their checks.
    // strcpy relies on both names being shorter than their fields.
    std::strcpy(head->srcApp, "src");
    std::strcpy(head->dstApp, dst);
    head->srcThread = thread;
    head->dstMid = mid;
    head->totalLen = total;
    uint32_t piece = std::min(total - position, KAVO_MSG_FRAGMENT_SIZE);
    // Builds the whole body from the sequence number and cuts this piece out of it, so the
    // fragments of one message fit together and the test can compare the result with
    // Pattern(total, seq).
    std::vector<uint8_t> body = Pattern(total, seq);
    std::memcpy(buffer.data() + sizeof(KAVO_MSG_Head), body.data() + position, piece);
    // The length leaves out the leading type field, as System V message queues do. A failed ASSERT
    // returns from this helper only; the calling test goes on.
    ASSERT_EQ(KAVO_MsgSnd(QueueOf(dst), buffer.data(), piece + KAVO_MSG_HEAD_AFTER_TYPE, 0), 0);
}

struct ExpiryCase {
    uint32_t idleMs;
    uint32_t expected;
};

class BusReassemblyTest : public BusTest, public ::testing::WithParamInterface<ExpiryCase> {};

// A partial message unused for more than 60 s is dropped when a later
// fragment of its pair walks over it; its continuation then no longer fits.
TEST_P(BusReassemblyTest, IdlePartialMessageExpires)
{
    Registration dst("dst");
    ASSERT_EQ(dst.result(), KAVO_MSG_OK);
    // Registered for MID 0 as the default handler, so it also takes the MIDs 1 and 2 that the
    // fragments carry.
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("dst", 0, RecordMid), KAVO_MSG_OK);
    // Set before the hook is installed, so the first reading of the fake clock is already the
    // intended one.
    g_fakeUpMs.store(5000);
    KAVO_TimeSetTestHooks(nullptr, FakeUpMs);

    QueueFragment("dst", 900, 8192, 0, 7, 1);
    // Half a message has arrived; it is stored, and the caller is told there is no message yet.
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_NO_MSG);
    g_fakeUpMs.fetch_add(GetParam().idleMs);
    // The other MID matters: with the same one this fragment would replace the stored message,
    // whatever its age. Here it just makes the receiver look at it.
    QueueFragment("dst", 901, 8192, 0, 7, 2); // same pair, other MID
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_NO_MSG);
    QueueFragment("dst", 900, 8192, 4096, 7, 1);
    // The second half completes the message if the first is still stored. If that has expired, the
    // half has nothing to continue and is reported as out of order.
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), GetParam().expected);
    KAVO_TimeResetTestHooks();

    std::vector<Seen> seen = SeenNow();
    if (GetParam().expected == KAVO_MSG_OK) {
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].mid, 1U);
        EXPECT_TRUE(seen[0].body == Pattern(8192, 900));
    } else {
        EXPECT_TRUE(seen.empty());
    }
}

// The two cases lie one millisecond apart on either side of the limit: idle for exactly 60000 ms
// is kept, 60001 ms is dropped.
INSTANTIATE_TEST_SUITE_P(Idle, BusReassemblyTest,
                         ::testing::Values(ExpiryCase{60000, KAVO_MSG_OK},
                                           ExpiryCase{60001, KAVO_MSG_ERR_FRAGMENT_ORDER}),
                         [](const auto &info) { return "Ms" + std::to_string(info.param.idleMs); });

TEST_F(BusTest, NewSequenceNumberReplacesAnUnfinishedMessage)
{
    Registration dst("dst");
    ASSERT_EQ(dst.result(), KAVO_MSG_OK);
    ASSERT_EQ(KAVO_MSG_RegisterMIDByName("dst", 0, RecordMid), KAVO_MSG_OK);
    // Four fragments from the same thread and MID: the start of 50, all of 51, then the
    // continuation of 50. The start of 51 must push out the unfinished 50.
    QueueFragment("dst", 50, 10240, 0, 9, 4);
    QueueFragment("dst", 51, 8192, 0, 9, 4);
    QueueFragment("dst", 51, 8192, 4096, 9, 4);
    QueueFragment("dst", 50, 10240, 4096, 9, 4);
    // This one call reads three fragments: it stores the start of 50, replaces it with 51, and
    // completes 51 with its second half.
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_OK);
    EXPECT_EQ(KAVO_MSG_GetAndDispatchByName("dst", KAVO_MSG_RECV_NOWAIT), KAVO_MSG_ERR_FRAGMENT_ORDER)
        << "the continuation of the replaced message";
    std::vector<Seen> seen = SeenNow();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(seen[0].body == Pattern(8192, 51));
}

// --- Monitor -------------------------------------------------------------------------

std::mutex g_blockedMutex;
// Pairs of queue name and message count in the order of the reports, guarded by g_blockedMutex
// because the monitor's timer task may report from its own thread.
std::vector<std::pair<std::string, uint32_t>> g_blocked;

void RecordBlocked(int32_t, const char *name, const KAVO_MsgQueueStat *stat)
{
    std::lock_guard<std::mutex> lock(g_blockedMutex);
    g_blocked.emplace_back(name, stat->msgCount);
}

// Returns the reports and empties the list in one step under the lock, so the next call sees just
// what was added since.
std::vector<std::pair<std::string, uint32_t>> TakeBlocked()
{
    std::lock_guard<std::mutex> lock(g_blockedMutex);
    return std::exchange(g_blocked, {});
}

TEST_F(BusTest, MonitorReportsQueuesThatKeepGrowing)
{
    EXPECT_EQ(msg_MonitorMsgQInit(), 1U) << "the running message process has its monitor";
    // A period of 10000 ms is raised to 15000, while 60000 is taken as it is.
    EXPECT_EQ(msg_MonitorPeriodMs(10000), 15000U);
    EXPECT_EQ(msg_MonitorPeriodMs(60000), 60000U);
    ASSERT_EQ(KAVO_MSGP_SetBlockedQueueFunc(RecordBlocked), KAVO_MSG_OK);
    (void)TakeBlocked();
    {
        Registration app("mon");
        ASSERT_EQ(app.result(), KAVO_MSG_OK);
        ASSERT_EQ(KAVO_MSG_RegisterMIDByName("mon", 0, RecordMid), KAVO_MSG_OK);
        // The check is called directly, so the test does not have to wait for the timer. An empty
        // queue gives no report.
        msg_MonitorCheck();
        EXPECT_TRUE(TakeBlocked().empty());

        const char byte = 1;
        // An asynchronous send to itself stays queued until someone dispatches it, so the test
        // controls the length of the queue.
        ASSERT_EQ(KAVO_MSG_AsynSend(&byte, 1, "mon", 0, "mon", 0, 2), KAVO_MSG_OK);
        ASSERT_EQ(KAVO_MSG_AsynSend(&byte, 1, "mon", 0, "mon", 0, 2), KAVO_MSG_OK);
        msg_MonitorCheck();
        // Nothing changed between the two checks, yet the second one reports too: a queue that has
        // not been emptied stays blocked. That makes two reports, each with a count of 2.
        msg_MonitorCheck();
        auto blocked = TakeBlocked();
        ASSERT_EQ(blocked.size(), 2U) << "still blocked at the second check";
        EXPECT_EQ(blocked[0], std::make_pair(std::string("mon"), 2U));

        // Empties the queue, after which the monitor must fall silent.
        while (KAVO_MSG_GetAndDispatchByName("mon", KAVO_MSG_RECV_NOWAIT) == KAVO_MSG_OK) {
        }
        msg_MonitorCheck();
        EXPECT_TRUE(TakeBlocked().empty());
        // Leaves a message behind on purpose when the scope ends, so the silence below comes from
        // the deregistration and not from an empty queue.
        ASSERT_EQ(KAVO_MSG_AsynSend(&byte, 1, "mon", 0, "mon", 0, 2), KAVO_MSG_OK);
    }
    msg_MonitorCheck();
    EXPECT_TRUE(TakeBlocked().empty()) << "a deregistered queue is no longer watched";
    // The function is a global setting, so it is removed before the test ends; later tests then
    // run without it.
    ASSERT_EQ(KAVO_MSGP_SetBlockedQueueFunc(nullptr), KAVO_MSG_OK);
}

}  // namespace
