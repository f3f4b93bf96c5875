// End to end over real sockets on 127.0.0.1: the signalling adapter logs in
// to the loopback signalling server, receives NOTIFY_CONFIG, joins, keeps the
// link alive with PINGs, receives every notification kind, answers a watch
// notification, leaves with EXIT_ROOM and BYE and logs out. The test thread
// plays the service main thread: transport events and timer expiries are
// queued by the callbacks and handled here, and every record reaches a
// recording room-service callback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_tree.h"
#include "main_msg.h"
#include "signal_server.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_sig_parse.h"
#include "support/kavo_mem.h"

namespace {

using signal_server::Scenario;
using signal_server::SignalServer;
using sig_test::MainMsg;

// One room-service call. The bytes hold the record alone; the tree and body an answer points to
// are kept as text in rootText and content.
struct RoomCall {
    uint32_t category = 0;
    uint32_t kind = 0;
    std::vector<unsigned char> data;
    std::string rootText;
    std::string content;

    template <typename Record>
    const Record &As() const
    {
        return *reinterpret_cast<const Record *>(data.data());
    }
};

// Work is split between threads: the network and timer callbacks only queue a MainMsg under lock_,
// and PumpUntil takes the messages out and delivers them on the test thread. Delivery leads into
// the adapter and from there to RoomService, which appends to calls_. That vector has no lock, so
// RoomService must run on the test thread and tests must read calls_ there too.
class SignallingEndToEnd : public ::testing::Test {
public:
    // The adapter takes plain functions without a context argument, so the static callbacks reach
    // the running test through this pointer.
    static SignallingEndToEnd *current;

protected:
    void SetUp() override
    {
        current = this;
        server_ = std::make_unique<SignalServer>(SignalServer::Options{});
    }

    void TearDown() override
    {
        // Stays false when StartAll stopped before RtcAdapterInit succeeded, and then there is no
        // adapter to shut down.
        if (adapterUp_) {
            (void)RtcAdapterUnInit();
        }
        RtcAdapterRegisterServiceMsgNotiy(nullptr);
        RtcAdapterRegisterTimerMsgNotify(nullptr);
        RtcAdapterRegisterNetWorkMsgNotify(nullptr);
        RtcAdapterSetHooks(nullptr);
        server_->Stop();
        // Messages that no test pumped are discarded instead of delivered, because the adapter
        // they are meant for is already down. current is cleared after this, since a callback that
        // still posts would go through it.
        std::lock_guard<std::mutex> g(lock_);
        for (const MainMsg &m : queue_) {
            m.Discard();
        }
        current = nullptr;
    }

    // The order matters: the scenario is in place before the server accepts a link, the hooks
    // before RtcAdapterInit, and the callbacks before any login can produce an event.
    void StartAll(const Scenario &scenario)
    {
        server_->SetScenario(scenario);
        ASSERT_TRUE(server_->Start());
        RtcAdapterHooks hooks;
        std::memset(&hooks, 0, sizeof(hooks));
        // The statistics service is not part of this test; the connection's
        // join-quality timeline (kept in the connection) is the real one.
        hooks.taviGenerate32 = [](char *buf, uint32_t size) -> uint32_t {
            // 0xabc is printed as 29 zeros followed by abc. snprintf returns 32, the length
            // without the terminator, so buf has to hold 33 bytes. The join check on a
            // 32-character trace id matches this width.
            return std::snprintf(buf, size, "%032x", 0xabcU) == 32 ? 0U : 1U;
        };
        hooks.taviGenerate16 = [](char *buf, uint32_t size) -> uint32_t {
            return std::snprintf(buf, size, "%016x", 0x16U) == 16 ? 0U : 1U;
        };
        hooks.taviTraceSendSignal = [](uint32_t, const RtcServiceEventParam *) -> uint32_t { return 0; };
        hooks.trackSignalRequest = [](const char *, const char *, uint32_t, uint64_t, const char *,
                                      uint32_t) -> uint32_t { return 0; };
        hooks.trackSignalResponse = [](const char *, const char *, uint32_t, uint64_t, const char *, uint32_t,
                                       uint32_t) -> uint32_t { return 0; };
        hooks.trackWatch = [](uint32_t, const char *, uint32_t, const char *) -> uint32_t { return 0; };
        RtcAdapterSetHooks(&hooks);
        ASSERT_EQ(RtcAdapterInit(), 0U);
        adapterUp_ = true;
        RtcAdapterRegisterServiceMsgNotiy(RoomService);
        RtcAdapterRegisterTimerMsgNotify(PostTimer);
        RtcAdapterRegisterNetWorkMsgNotify(PostNetWork);
    }

    // Call it after StartAll, because the port comes from the running server. Fields not set below
    // stay zero or empty through the memset.
    RtcAdaptLoginInfo Login() const
    {
        RtcAdaptLoginInfo login;
        std::memset(&login, 0, sizeof(login));
        login.port = static_cast<uint32_t>(server_->Port());
        std::strcpy(login.domain, "127.0.0.1");
        std::strcpy(login.path, "/signal?appid=app-1");
        std::strcpy(login.appId, "app-1");
        std::strcpy(login.roomId, "room-e2e");
        std::strcpy(login.userId, "user-e2e");
        std::strcpy(login.traceId, "trace-login");
        std::strcpy(login.authorization, "token-e2e");
        login.role = "anchor";
        login.ctime = 1700000000000ULL;
        login.bJoining = 1;
        return login;
    }

    static RtcServiceEventParam Head(uint32_t kind, const std::string &requestId)
    {
        RtcServiceEventParam head;
        std::memset(&head, 0, sizeof(head));
        head.kind = kind;
        std::strcpy(head.roomId, "room-e2e");
        std::strcpy(head.userId, "user-e2e");
        std::strcpy(head.traceId, "trace-e2e");
        std::strcpy(head.requestId, requestId.c_str());
        std::strcpy(head.version, "v3");
        return head;
    }

    // Handles queued messages on this ("main") thread until pred holds or
    // timeoutMs has passed.
    bool PumpUntil(const std::function<bool()> &pred, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Checked before each message, not after the whole queue, so a test can wait for Count
            // to equal n; messages that follow stay queued for the next call.
            if (pred()) {
                return true;
            }
            MainMsg m;
            {
                // The inner block releases lock_ before Deliver. Delivery can make the adapter
                // post again, and Post takes the same non-recursive mutex, so holding it would
                // deadlock.
                std::unique_lock<std::mutex> g(lock_);
                if (!wake_.wait_until(g, deadline, [this] { return !queue_.empty(); })) {
                    return pred();
                }
                m = std::move(queue_.front());
                queue_.pop_front();
            }
            m.Deliver();
        }
    }

    size_t Count(uint32_t category, uint32_t kind) const
    {
        size_t n = 0;
        for (const RoomCall &call : calls_) {
            n += (call.category == category && call.kind == kind) ? 1 : 0;
        }
        return n;
    }

    // Returns a pointer into calls_, valid only until the next call is recorded, since push_back
    // may move the elements. Use it, and references taken through it, before pumping again. Null
    // means no such call was recorded, so callers first wait for one or test the result.
    const RoomCall *Last(uint32_t category, uint32_t kind) const
    {
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
            if (it->category == category && it->kind == kind) {
                return &*it;
            }
        }
        return nullptr;
    }

    std::vector<signal_server::FrameRecord> FramesOf(const std::string &type) const
    {
        std::vector<signal_server::FrameRecord> out;
        for (const auto &frame : server_->Frames()) {
            if (frame.type == type) {
                out.push_back(frame);
            }
        }
        return out;
    }

    std::unique_ptr<SignalServer> server_;
    std::vector<RoomCall> calls_;
    uint32_t linkId_ = 0;
    bool answerWatch_ = true;

private:
    static uint32_t PostNetWork(uint32_t msgType, uint32_t linkId, uint32_t kind, const void *data, uint32_t len)
    {
        current->Post(MainMsg::NetWork(msgType, linkId, kind, data, len));
        return 0;
    }

    // Timer expiries share the queue with network events, so both are handled one at a time in the
    // order they were posted.
    static uint32_t PostTimer(uint32_t value, uint32_t linkId, uint32_t kind)
    {
        current->Post(MainMsg::Timer(value, linkId, kind));
        return 0;
    }

    void Post(MainMsg m)
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.push_back(std::move(m));
        wake_.notify_one();
    }

    // The room service: records every call; answers a watch notification
    // with the SSRCs it asked for, as the subscription service does.
    static uint32_t RoomService(uint32_t category, uint32_t linkId, uint32_t kind, const void *data, uint32_t len)
    {
        RoomCall call;
        call.category = category;
        call.kind = kind;
        if (data != nullptr && len != 0) {
            const auto *bytes = static_cast<const unsigned char *>(data);
            call.data.assign(bytes, bytes + len);
        }
        if (category == RTC_ADAPT_CATEGORY_RECV && kind == RTC_SIGNAL_RESPONSE) {
            const auto *rsp = static_cast<const RtcAdaptResponseParam *>(data);
            if (rsp->root != nullptr) {
                call.rootText = dodada_test::PrintJson(rsp->root).value_or("");
            }
            call.content = (rsp->contentData != nullptr) ? rsp->contentData : "";
        }
        current->calls_.push_back(call);
        if (category == RTC_ADAPT_CATEGORY_RECV && kind == RTC_SIGNAL_WATCH_STREAM_NOTIFY && current->answerWatch_) {
            const auto *watch = static_cast<const RtcAdaptWatchParam *>(data);
            // The explicit array calls keep both members JSON arrays even with no video SSRC or a
            // single audio one. For videos 3000000001 and 7 with audio 4000000000, videoSsrcIds
            // gets two entries and audioSsrcIds one.
            nlohmann::json content = {{"videoSsrcIds", nlohmann::json::array()},
                                      {"audioSsrcIds", nlohmann::json::array({watch->audioSsrcId})}};
            for (uint32_t i = 0; i < watch->videoSsrcNum; ++i) {
                content["videoSsrcIds"].push_back(watch->videoSsrcIds[i]);
            }
            const std::string text = content.dump();
            RtcAdaptResponseParam reply;
            std::memset(&reply, 0, sizeof(reply));
            // The reply reuses the notification's request id, which the test later looks for in
            // the frame the server recorded; room, user and trace are the test's own.
            reply.head = Head(RTC_SIGNAL_WATCH_STREAM_NOTIFY, watch->head.requestId);
            reply.contentType = RTC_ADAPT_CONTENT_SSRCS;
            // contentData points into text, which therefore has to live until RtcAdapterResponse
            // returns. The length excludes the terminator.
            reply.contentData = const_cast<char *>(text.c_str());
            reply.contentLen = static_cast<uint32_t>(text.size());
            // EXPECT is used because ASSERT needs a function returning void.
            EXPECT_EQ(RtcAdapterResponse(linkId, &reply), 0U);
        }
        return 0;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<MainMsg> queue_;
    bool adapterUp_ = false;
};

SignallingEndToEnd *SignallingEndToEnd::current = nullptr;

constexpr int kWaitMs = 5000;

// One session from start to end in which each answer adds one RTC_SIGNAL_RESPONSE record: the join
// makes 1, the three PINGs 2 to 4, EXIT_ROOM and BYE 5 and 6. The waits compare against these
// totals, so an added request shifts all the later ones.
TEST_F(SignallingEndToEnd, LoginJoinPingLeaveLogout)
{
    Scenario scenario;
    // Mixes quoted numbers ("3", "120") with a plain one (7); the checks on cfg expect integers
    // from both.
    scenario.notifyConfigMembers =
        R"("appConfigs":{"controlPingPeriod":"3","mediaHeartInterval":7},"globalConfigs":{"mediaAudioPktCnt":"120"})";
    signal_server::Answer join;
    join.body = R"({"users":[{"userId":"user-bob","userUid":11,"appData":{"nickname":"Bob"}}],"roomMode":2})";
    scenario.answers["JOIN_ROOM"] = join;
    signal_server::Answer exit;
    exit.resultMessage = "bye";
    // With an empty body the answer is expected to report RTC_ADAPT_CONTENT_NONE, while its
    // message still arrives in errorInfo.
    exit.body = "";
    scenario.answers["EXIT_ROOM"] = exit;
    StartAll(scenario);

    // Login: the link comes up and NOTIFY_CONFIG completes it.
    RtcAdaptLoginInfo login = Login();
    ASSERT_EQ(RtcAdapterLogin(&login, &linkId_), 0U);
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_NOTIFY_CONFIG) == 1; }, kWaitMs));
    const auto &cfg = Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_NOTIFY_CONFIG)->As<RtcAdaptNotifyConfigParam>();
    EXPECT_STREQ(cfg.head.traceId, "server-trace");
    EXPECT_EQ(cfg.controlPingPeriod, 3);
    EXPECT_EQ(cfg.mediaHeartInterval, 7);
    EXPECT_EQ(cfg.mediaAudioPktCnt, 120);
    EXPECT_EQ(cfg.controlHoldTimeout, 35);
    EXPECT_EQ(cfg.connFlag, RTC_ADAPT_CONN_FLAG_NEW);
    EXPECT_STREQ(cfg.localAddr, "127.0.0.1");
    const auto handshakes = server_->Handshakes();
    ASSERT_EQ(handshakes.size(), 1U);
    EXPECT_EQ(handshakes[0].Get("userid"), "user-e2e");

    // JOIN_ROOM and its answer, whose tree the room service reads.
    RtcAdaptJoinParam joinParam;
    std::memset(&joinParam, 0, sizeof(joinParam));
    joinParam.head = Head(RTC_SIGNAL_JOIN_ROOM, "trace-e2e11111");
    std::strcpy(joinParam.nickname, "Eve");
    joinParam.sdp = const_cast<char *>(R"({"codecs":[{"pt":96}]})");
    joinParam.upStreams = const_cast<char *>(R"({"videoStreams":[]})");
    joinParam.sfuType = 1;
    ASSERT_EQ(RtcAdapterJoin(linkId_, &joinParam), 0U);
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE) == 1; }, kWaitMs));
    const RoomCall *joined = Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE);
    EXPECT_STREQ(joined->As<RtcAdaptResponseParam>().head.requestId, "trace-e2e11111");
    EXPECT_EQ(joined->As<RtcAdaptResponseParam>().result, 0);
    EXPECT_NE(joined->rootText.find(R"("roomMode":2)"), std::string::npos);
    const auto joinFrames = FramesOf("JOIN_ROOM");
    ASSERT_EQ(joinFrames.size(), 1U);
    const auto sentJoin = nlohmann::json::parse(joinFrames[0].text);
    EXPECT_EQ(sentJoin["sdp"]["sfuType"], 1);
    EXPECT_EQ(sentJoin["appData"]["nickname"], "Eve");
    EXPECT_EQ(sentJoin["x-tavi-trace-id"].get<std::string>().size(), 32U);

    // Every notification kind the server pushes reaches the room service.
    using signal_server::AudioStream;
    using signal_server::VideoStream;
    VideoStream camera;
    // Above 2147483647, the largest signed 32-bit value, but within the unsigned range. The watch
    // notification carries the same number, and its check would show a signed conversion on the
    // way.
    camera.ssrc = 3000000001U;
    camera.createDate = 1700000000000LL;
    AudioStream music;
    music.ssrc = 4000000000U;
    music.bgMusic = true;
    // Two users, one with the role audience, give the userCount of 2 and anyAudience of 1 checked
    // below.
    server_->Push(0, signal_server::NotifyStatus("n-1", {{"JOIN_ROOM_SUC", "anchor", "user-bob", 11, "Bob"},
                                                         {"EXIT_ROOM", "audience", "user-amy", 12, std::nullopt}}));
    const char *streamKinds[] = {"PUSH_STREAM_NOTIFY", "CHANGE_STREAM_STATUS_NOTIFY", "DISCONNECT_NOTIFY",
                                 "RECONNECT_NOTIFY", "STOP_PUSH_STREAM_NOTIFY"};
    for (const char *kind : streamKinds) {
        server_->Push(0, signal_server::StreamNotify(kind, "n-2", "user-bob", {camera}, {music}));
    }
    server_->Push(0, signal_server::WatchStreamNotify("n-watch", {3000000001U, 7}, {4000000000U}));
    server_->Push(0, signal_server::AppDataNotify("n-4", "user-bob", "Bobby"));
    server_->Push(0, signal_server::PublishStatusNotify("n-5", "task-1", {{"rtmp://a/b", 1, 0}}));
    server_->Push(0, signal_server::UploadLogNotify("n-6", "cmd-9"));
    // Pushed last: one link keeps its order and the queue is first in, first out, so once
    // ROOM_CAPACITY is counted the earlier notifications have been handled too.
    server_->Push(0, signal_server::RoomCapacity("n-7", true));
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_ROOM_CAPACITY) == 1; }, kWaitMs));

    const auto &status = Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_NOTIFY_STATUS)->As<RtcAdaptNotifyStatusParam>();
    EXPECT_EQ(status.userCount, 2U);
    EXPECT_EQ(status.anyAudience, 1U);
    // Walks the enum values between the two ends, so it relies on each of them being a stream kind
    // pushed above. A value without a record makes Last return null and stops the test with the
    // kind printed.
    for (uint32_t kind = RTC_SIGNAL_DISCONNECT_NOTIFY; kind <= RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY; ++kind) {
        const RoomCall *call = Last(RTC_ADAPT_CATEGORY_RECV, kind);
        ASSERT_NE(call, nullptr) << kind;
        const auto &streams = call->As<RtcAdaptStreamNotifyParam>();
        EXPECT_STREQ(streams.head.userId, "user-bob");
        EXPECT_EQ(streams.videoStreamNum, 1);
        EXPECT_EQ(streams.audioStreamNum, 1);
    }
    const auto &watch = Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_WATCH_STREAM_NOTIFY)->As<RtcAdaptWatchParam>();
    EXPECT_EQ(watch.videoSsrcNum, 2U);
    EXPECT_EQ(watch.videoSsrcIds[0], 3000000001U);
    EXPECT_EQ(watch.audioSsrcId, 4000000000U);
    EXPECT_STREQ(Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_APP_DATA_NOTIFY)->As<RtcAdaptAppDataParam>().nickname,
                 "Bobby");
    EXPECT_EQ(Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_PUBLISH_STATUS_NOTIFY)->As<RtcAdaptRtmpStateParam>().urlCount,
              1);
    EXPECT_STREQ(
        Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_UPLOAD_LOG_NOTIFY)->As<RtcAdaptLogUploadNotifyParam>().commandId,
        "cmd-9");
    EXPECT_EQ(Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_ROOM_CAPACITY)->As<RtcAdaptRoomCapacityParam>().ltrFrame, 1U);

    // The watch notification was answered with its request id and SSRCs.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return FramesOf("WATCH_STREAM_NOTIFY").size() == 1; }, kWaitMs));
    const auto reply = nlohmann::json::parse(FramesOf("WATCH_STREAM_NOTIFY")[0].text);
    EXPECT_EQ(reply["requestId"], "n-watch");
    EXPECT_EQ(reply["videoSsrcIds"], nlohmann::json::array({3000000001U, 7}));
    EXPECT_EQ(reply["audioSsrcIds"], nlohmann::json::array({4000000000U}));
    EXPECT_FALSE(reply.contains("resultCode"));

    // PING loop: every PING is answered and matched.
    for (int i = 0; i < 3; ++i) {
        // The ids run on from the join: they end in 11112, 11113 and 11114 for i = 0, 1 and 2, so
        // no two requests share one.
        RtcServiceEventParam ping = Head(RTC_SIGNAL_PING, "trace-e2e1111" + std::to_string(2 + i));
        ASSERT_EQ(RtcAdapterUpdate(linkId_, &ping), 0U);
        const size_t want = 2 + static_cast<size_t>(i);
        ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE) == want; }, kWaitMs));
        const RoomCall *pong = Last(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE);
        EXPECT_STREQ(pong->As<RtcAdaptResponseParam>().head.requestId, ping.requestId);
        EXPECT_EQ(pong->As<RtcAdaptResponseParam>().contentType, RTC_ADAPT_CONTENT_BODY);
    }
    EXPECT_EQ(FramesOf("PING").size(), 3U);

    // Leaving: EXIT_ROOM, then BYE, both answered.
    RtcServiceEventParam exitHead = Head(RTC_SIGNAL_EXIT_ROOM, "trace-e2e11115");
    RtcServiceEventParam byeHead = Head(RTC_SIGNAL_BYE, "trace-e2e11116");
    // Both are sent without waiting in between, so the server has to receive and answer them in
    // this order for the checks that follow.
    ASSERT_EQ(RtcAdapterExitRoom(linkId_, &exitHead), 0U);
    ASSERT_EQ(RtcAdapterBye(linkId_, &byeHead), 0U);
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE) == 6; }, kWaitMs));
    // Second from the end is the EXIT_ROOM answer only while the two answers are the last records;
    // a notification pushed in this phase would shift it.
    const RoomCall *exitAnswer = &calls_[calls_.size() - 2];
    EXPECT_STREQ(exitAnswer->As<RtcAdaptResponseParam>().head.requestId, "trace-e2e11115");
    EXPECT_STREQ(exitAnswer->As<RtcAdaptResponseParam>().errorInfo.errorMsg, "bye");
    EXPECT_EQ(exitAnswer->As<RtcAdaptResponseParam>().contentType, RTC_ADAPT_CONTENT_NONE);
    const auto frames = server_->Frames();
    // Guards the indexes below, where size() - 2 on an unsigned value would wrap for fewer than
    // two frames.
    ASSERT_GE(frames.size(), 2U);
    EXPECT_EQ(frames[frames.size() - 2].type, "EXIT_ROOM");
    EXPECT_EQ(frames[frames.size() - 1].type, "BYE");

    // Nothing timed out on the way; the server's KICK_ROOM still arrives.
    server_->Push(0, signal_server::KickRoom("n-8"));
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_KICK_ROOM) == 1; }, kWaitMs));
    // Covers the whole session so far and runs before the logout, so nothing the closing link may
    // report counts here.
    for (const RoomCall &call : calls_) {
        EXPECT_NE(call.category, RTC_ADAPT_CATEGORY_TIMEOUT) << call.kind;
        EXPECT_NE(call.category, RTC_ADAPT_CATEGORY_LINK) << call.kind;
    }

    // Logout closes the link.
    EXPECT_EQ(RtcAdapterLoginOut(linkId_, 1), 0U);
    EXPECT_TRUE(SignalServer::WaitFor([&] { return server_->Disconnected() == 1; }, kWaitMs));
}

// The server answers 1200 ms late, so the request times out first and its answer finds nothing
// waiting. Dropping leaves no record, so the test proves arrival by the growth of the received
// byte count and then checks that no room-service call came from it.
TEST_F(SignallingEndToEnd, LateAnswerToATimedOutStopPublishIsDropped)
{
    Scenario scenario;
    scenario.answerDelayMs = 1200;  // past the first request-check tick
    StartAll(scenario);
    RtcAdaptLoginInfo login = Login();
    ASSERT_EQ(RtcAdapterLogin(&login, &linkId_), 0U);
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_NOTIFY_CONFIG) == 1; }, kWaitMs));
    uint64_t sentBytes = 0;
    uint64_t configBytes = 0;
    // The baseline is taken after NOTIFY_CONFIG and before the request, so growth beyond
    // configBytes means something was received since.
    ASSERT_EQ(RtcConnGetSignalStatsBytes(linkId_, &sentBytes, &configBytes), 0U);

    auto *config = static_cast<RTCRtmpConfig *>(KAVO_MALLOC_ZERO(sizeof(RTCRtmpConfig)));
    std::strcpy(config->taskId, "task-stop");
    RtcServiceEventParam head = Head(RTC_SIGNAL_STOP_PUBLISH, "trace-e2e22222");
    ASSERT_EQ(RtcAdapterStopRtmp(linkId_, &head, config), 0U);
    // Released as soon as the call returns, so the request must not need config after that.
    KAVO_FREE(config);
    ASSERT_TRUE(PumpUntil([&] { return Count(RTC_ADAPT_CATEGORY_TIMEOUT, RTC_SIGNAL_STOP_PUBLISH) == 1; }, kWaitMs));
    // For this timeout the data is the request id as text, not a record, so As does not apply.
    // Reading it as a string relies on a terminator among the copied bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(
                  Last(RTC_ADAPT_CATEGORY_TIMEOUT, RTC_SIGNAL_STOP_PUBLISH)->data.data())),
              "trace-e2e22222");
    // The answer comes later and reaches the room service not at all.
    EXPECT_EQ(FramesOf("STOP_PUBLISH").size(), 1U);
    // Without this wait the zero counts below would hold even if the answer were still on its way.
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint64_t received = 0;
            return RtcConnGetSignalStatsBytes(linkId_, &sentBytes, &received) == 0 && received > configBytes;
        },
        kWaitMs));
    // Both forms are checked: the answer must appear neither under its own kind nor as a general
    // response.
    EXPECT_EQ(Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_STOP_PUBLISH), 0U);
    EXPECT_EQ(Count(RTC_ADAPT_CATEGORY_RECV, RTC_SIGNAL_RESPONSE), 0U);
    EXPECT_EQ(RtcAdapterLoginOut(linkId_, 0), 0U);
}

}  // namespace
