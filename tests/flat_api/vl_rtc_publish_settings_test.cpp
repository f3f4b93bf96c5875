// Tests of the publish-stream, proxy and statistics-interval functions: the
// publish configuration each publish message carries, the proxy settings
// kept whole or not at all (and never torn by a concurrent reader), media
// control told whether the media use the proxy, the password kept out of
// the log and the trace, and the posted messages and traces.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "flat_api/rtc_api_mixing_proxy_hooks.h"
#include "flat_api_fixture.h"
#include "service/rtc_service_lifecycle.h"
#include "signalling/rtc_sig_msg.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Posted;
using flat_api_test::Recorder;

// Initializing this constant is what calls StopTimerTaskAtExit() before main.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Builds the URL record from a list. urlCount takes the full size of the list while the copy stops
// at RTC_PUBLISH_MAX_URLS. strcpy does not check lengths, so each text must be shorter than its
// field.
RtcPublishStreamUrls Urls(std::vector<std::string> urls)
{
    RtcPublishStreamUrls u{};
    u.urlCount = static_cast<uint32_t>(urls.size());
    for (size_t i = 0; i < urls.size() && i < RTC_PUBLISH_MAX_URLS; ++i) {
        std::strcpy(u.urls[i], urls[i].c_str());
    }
    return u;
}

// Builds a layout with non-zero settings, so that a field lost on the way to the message shows up
// as 0. userCount takes the number asked for, even above the maximum, while the loop fills no more
// entries than the array holds.
RtcTransCodingConfig Layout(uint32_t users)
{
    RtcTransCodingConfig t{};
    t.width = 1280;
    t.height = 720;
    t.videoBitrate = 1500;
    t.videoFramerate = 25;
    t.videoGop = 2;
    t.audioSampleRate = 48000;
    t.audioBitrate = 64;
    t.audioChannels = 2;
    t.tmplate = 3;
    t.userCount = users;
    for (uint32_t i = 0; i < users && i < RTC_TRANSCODING_MAX_USERS; ++i) {
        std::snprintf(t.users[i].userId, sizeof(t.users[i].userId), "user-%u", i);
        t.users[i].main = 1;
        // Alternates 0 and 1 between users, so entries that were mixed up or copied twice do not
        // match.
        t.users[i].slides = i % 2;
        t.users[i].desktop = 0;
        t.users[i].audio = 1;
    }
    return t;
}

// Base of the publish and statistics tests. A test passes its call to PostedConfig, which checks
// result, message id and size and gives back the posted record for the test's own checks.
class PublishTest : public ::testing::Test {
protected:
    // Runs the call; the one publish configuration it posted under msgId.
    RTCRtmpConfig PostedConfig(const std::function<uint32_t()> &call, uint32_t msgId)
    {
        // Preset to a failure value, so a result that was never written cannot pass as 0.
        uint32_t result = 1;
        const std::vector<Posted> posts = harness_.PostsOf(call, &result);
        EXPECT_EQ(result, 0U);
        RTCRtmpConfig config{};
        // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void. The
        // if below takes over the job of guarding the index.
        EXPECT_EQ(posts.size(), 1U);
        if (posts.size() == 1) {
            EXPECT_EQ(posts[0].head.msgId, msgId);
            // Publish messages carry no room handle, as the publish calls do not take one.
            EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE);
            EXPECT_EQ(posts[0].payload.size(), sizeof(RTCRtmpConfig));
            // Copies at most the payload's size. A short payload fails the size check above and
            // leaves the rest of the record zero, and nothing is read past its end.
            std::memcpy(&config, posts[0].payload.data(), std::min(sizeof(config), posts[0].payload.size()));
        }
        return config;
    }

    // Compares the posted layout with the one passed in. The names differ between the two records:
    // main, slides and desktop arrive as mainVideo, auxVideo and desktopVideo, and the counts and
    // flags change from unsigned to signed.
    static void ExpectLayout(const RTCRtmpConfig &c, const RtcTransCodingConfig &t)
    {
        EXPECT_EQ(c.width, t.width);
        EXPECT_EQ(c.height, t.height);
        EXPECT_EQ(c.videoBitrate, t.videoBitrate);
        EXPECT_EQ(c.videoFramerate, t.videoFramerate);
        EXPECT_EQ(c.videoGop, t.videoGop);
        EXPECT_EQ(c.audioSampleRate, t.audioSampleRate);
        EXPECT_EQ(c.audioBitrate, t.audioBitrate);
        EXPECT_EQ(c.audioChannels, t.audioChannels);
        EXPECT_EQ(c.tmplate, t.tmplate);
        // Ends this helper before the loop if the counts differ. The calling test carries on,
        // because ASSERT leaves only the function it stands in.
        ASSERT_EQ(c.userCount, static_cast<int32_t>(t.userCount));
        for (uint32_t i = 0; i < t.userCount; ++i) {
            EXPECT_STREQ(c.users[i].userId, t.users[i].userId);
            EXPECT_EQ(c.users[i].mainVideo, static_cast<int32_t>(t.users[i].main));
            EXPECT_EQ(c.users[i].auxVideo, static_cast<int32_t>(t.users[i].slides));
            EXPECT_EQ(c.users[i].desktopVideo, static_cast<int32_t>(t.users[i].desktop));
            EXPECT_EQ(c.users[i].audio, static_cast<int32_t>(t.users[i].audio));
        }
    }

    // True when every byte of [from, to) of the record is zero.
    static bool ZeroBetween(const RTCRtmpConfig &c, size_t from, size_t to)
    {
        // Looks at raw bytes so that a whole stretch of members, with any padding between them, is
        // checked at once. An empty range gives true.
        const auto *bytes = reinterpret_cast<const uint8_t *>(&c);
        for (size_t i = from; i < to; ++i) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    }

    ApiHarness harness_;
};

TEST_F(PublishTest, StartCarriesTaskUrlsAndLayoutWithoutTrace)
{
    const RtcPublishStreamUrls urls = Urls({"rtmp://a.example/live/1", "rtmp://b.example/live/2"});
    const RtcTransCodingConfig layout = Layout(3);
    // Drops traces from setup or earlier tests, so the check for an empty list at the end speaks
    // only of this call.
    Recorder::Get().Clear();
    const RTCRtmpConfig c = PostedConfig(
        [&] { return VL_RTC_StartPublishStream("task-1", &urls, &layout); }, RTC_SERVICE_MSG_START_PUBLISH_STREAM);
    EXPECT_STREQ(c.taskId, "task-1");
    ASSERT_EQ(c.urlCount, 2);
    EXPECT_STREQ(c.urls[0], "rtmp://a.example/live/1");
    EXPECT_STREQ(c.urls[1], "rtmp://b.example/live/2");
    // From the first unused URL slot up to width: with two URLs given, slots from index 2 on must
    // be zero and carry no leftover bytes into the message.
    EXPECT_TRUE(ZeroBetween(c, offsetof(RTCRtmpConfig, urls[2]), offsetof(RTCRtmpConfig, width)));
    ExpectLayout(c, layout);
    // The same for the user entries after the third, up to the end of the record.
    EXPECT_TRUE(ZeroBetween(c, offsetof(RTCRtmpConfig, users[3]), sizeof(c)));
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty()) << "the publish calls are not traced";
}

TEST_F(PublishTest, UpdateCarriesNoUrls)
{
    // 50 users is the largest accepted number; the refused cases use 51.
    const RtcTransCodingConfig layout = Layout(50);
    const RTCRtmpConfig c = PostedConfig([&] { return VL_RTC_UpdateTransCoding("task-2", &layout); },
                                         RTC_SERVICE_MSG_UPDATE_TRANSCODING);
    EXPECT_STREQ(c.taskId, "task-2");
    // The update has no URL argument, so both the count and the URL slots must stay zero.
    EXPECT_TRUE(ZeroBetween(c, offsetof(RTCRtmpConfig, urlCount), offsetof(RTCRtmpConfig, width)));
    ExpectLayout(c, layout);
}

TEST_F(PublishTest, StopCarriesOnlyTheTask)
{
    const RTCRtmpConfig c =
        PostedConfig([] { return VL_RTC_StopPublishStream("task-3"); }, RTC_SERVICE_MSG_STOP_PUBLISH_STREAM);
    EXPECT_STREQ(c.taskId, "task-3");
    // The size of taskId serves as the offset of what follows it: nothing but the task name may be
    // set in a stop message.
    EXPECT_TRUE(ZeroBetween(c, sizeof(c.taskId), sizeof(c)));
}

TEST_F(PublishTest, OverlongTaskIdIsDroppedAndTheRecordStillPosted)
{
    // 64 characters leave no room for the terminator in the task field. The call still returns 0,
    // which PostedConfig checks, and the record goes out with an empty task name, not a shortened
    // one.
    const std::string taskId(64, 't');
    dodada_test::LogCapture log;
    const RTCRtmpConfig c = PostedConfig([&] { return VL_RTC_StopPublishStream(taskId.c_str()); },
                                         RTC_SERVICE_MSG_STOP_PUBLISH_STREAM);
    EXPECT_TRUE(log.Contains("Failed to copy the task ID"));
    EXPECT_EQ(strnlen(c.taskId, sizeof(c.taskId)), 0U);
}

// The caller's fixed-size fields may be full to the last byte. Such a field must not be read
// beyond its end, and its copy arrives empty while its neighbours are kept.
TEST_F(PublishTest, UnterminatedFieldsAreCutAtTheirField)
{
    // The empty second text makes urlCount 2, so the slot overwritten on the next line counts as
    // used.
    RtcPublishStreamUrls urls = Urls({"rtmp://ok/1", ""});
    std::memset(urls.urls[1], 'u', sizeof(urls.urls[1]));  // no terminator
    RtcTransCodingConfig layout = Layout(1);
    std::memset(layout.users[0].userId, 'i', sizeof(layout.users[0].userId));  // no terminator
    dodada_test::LogCapture log;
    const RTCRtmpConfig c = PostedConfig([&] { return VL_RTC_StartPublishStream("task", &urls, &layout); },
                                         RTC_SERVICE_MSG_START_PUBLISH_STREAM);
    // The valid URL before the bad one is still copied.
    EXPECT_STREQ(c.urls[0], "rtmp://ok/1");
    EXPECT_EQ(strnlen(c.urls[1], sizeof(c.urls[1])), 0U);
    EXPECT_EQ(strnlen(c.users[0].userId, sizeof(c.users[0].userId)), 0U);
    EXPECT_EQ(c.users[0].mainVideo, 1) << "the flags are still copied";
    EXPECT_TRUE(log.Contains("Failed to copy the userId ID"));
}

// One refused call: the name for the test report and the call with its arguments already bound.
struct RefusedCase {
    const char *name;
    std::function<uint32_t()> call;
};

// These records live at namespace scope, so the case lambdas can use them without capturing
// anything.
const RtcPublishStreamUrls kUrls = Urls({"rtmp://x/1"});
// Only the count is raised to 6 while a single URL is filled in, so it is the count that gets the
// record refused. The lambda is called at once, which lets the constant be const although it takes
// two steps to build.
const RtcPublishStreamUrls kSixUrls = [] {
    RtcPublishStreamUrls u = Urls({"rtmp://x/1"});
    u.urlCount = 6;
    return u;
}();
const RtcTransCodingConfig kLayout = Layout(1);
// One more than the 50 users accepted in the update test. Just the first entry is filled, because
// the call is to be refused by the number alone.
const RtcTransCodingConfig k51Users = [] {
    RtcTransCodingConfig t = Layout(1);
    t.userCount = 51;
    return t;
}();

// PublishTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PublishRefusedTest : public PublishTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PublishRefusedTest, NothingPosted)
{
    // Starts at 0 here, the success value, so the error code below must come from the call.
    uint32_t result = 0;
    EXPECT_TRUE(harness_.PostsOf(GetParam().call, &result).empty());
    EXPECT_EQ(result, 90000005U);
}

// Each case has one bad argument and is otherwise valid, so a refusal points to the check of that
// argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishRefusedTest,
    ::testing::Values(
        RefusedCase{"StartNullTask", [] { return VL_RTC_StartPublishStream(nullptr, &kUrls, &kLayout); }},
        RefusedCase{"StartNullUrls", [] { return VL_RTC_StartPublishStream("t", nullptr, &kLayout); }},
        RefusedCase{"StartNullLayout", [] { return VL_RTC_StartPublishStream("t", &kUrls, nullptr); }},
        RefusedCase{"StartSixUrls", [] { return VL_RTC_StartPublishStream("t", &kSixUrls, &kLayout); }},
        RefusedCase{"Start51Users", [] { return VL_RTC_StartPublishStream("t", &kUrls, &k51Users); }},
        RefusedCase{"UpdateNullTask", [] { return VL_RTC_UpdateTransCoding(nullptr, &kLayout); }},
        RefusedCase{"UpdateNullLayout", [] { return VL_RTC_UpdateTransCoding("t", nullptr); }},
        RefusedCase{"Update51Users", [] { return VL_RTC_UpdateTransCoding("t", &k51Users); }},
        RefusedCase{"StopNullTask", [] { return VL_RTC_StopPublishStream(nullptr); }}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// ---- Network proxy ----

struct ProxyFake {
    // Static because the hook is a plain function pointer and has no object to write to. The list
    // outlives a single test, which is why SetUp clears it.
    static inline std::vector<uint32_t> calls;
    static void SetNeedProxy(uint32_t enable) { calls.push_back(enable); }
};

// Builds a proxy record. The texts are copied without a terminator of their own: a shorter text
// ends at the zeros of the initialized record, while one that fills the field is left
// unterminated, which the refusal cases need.
RtcNetProxyConfig Proxy(uint32_t type, const std::string &addr, uint32_t port, const std::string &name,
                        const std::string &pwd)
{
    RtcNetProxyConfig p{};
    p.type = type;
    std::memcpy(p.addr, addr.data(), std::min(addr.size(), sizeof(p.addr)));
    p.port = port;
    std::memcpy(p.name, name.data(), std::min(name.size(), sizeof(p.name)));
    std::memcpy(p.pwd, pwd.data(), std::min(pwd.size(), sizeof(p.pwd)));
    return p;
}

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call list and the stored proxy settings are shared by the process, so each test
        // starts with both empty.
        ProxyFake::calls.clear();
        hooks_.setNeedProxy = &ProxyFake::SetNeedProxy;
        RtcApiSetMixingProxyHooks(&hooks_);
        const RtcNetProxyConfig empty{};
        RtcServiceStoreNetProxyConfig(&empty);
    }
    void TearDown() override
    {
        // Takes the hooks out before the fixture, which owns hooks_, is destroyed.
        RtcApiSetMixingProxyHooks(nullptr);
        const RtcNetProxyConfig empty{};
        RtcServiceStoreNetProxyConfig(&empty);
    }

    // Reads the stored settings through the service's copy function, so tests compare what a
    // reader would get.
    static RtcNetProxyConfig Kept()
    {
        RtcNetProxyConfig kept{};
        RtcServiceCopyNetProxyConfig(&kept);
        return kept;
    }

    flat_api_test::Neighbours neighbours_;
    RtcApiMixingProxyHooks hooks_{};
};

// Switched on or off, the record is kept whole and media control is told
// whether the media sockets use the proxy; the password shows neither in
// the log nor in the call's trace (which has the record's address only).
class ProxyStoredTest : public ProxyTest, public ::testing::WithParamInterface<uint32_t> {};

// Runs with the switch at 0 and at 1. The record must be stored in both cases; the switch decides
// only what media control is told.
TEST_P(ProxyStoredTest, RecordIsKeptAndMediaControlIsTold)
{
    const uint32_t enable = GetParam();
    const RtcNetProxyConfig proxy = Proxy(2, "10.0.0.1", 3128, "alice", "s3cret");
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_SetNetProxy(enable, &proxy), 0U);
    const RtcNetProxyConfig kept = Kept();
    EXPECT_EQ(kept.type, 2U);
    EXPECT_STREQ(kept.addr, "10.0.0.1");
    EXPECT_EQ(kept.port, 3128U);
    EXPECT_STREQ(kept.name, "alice");
    EXPECT_STREQ(kept.pwd, "s3cret");
    // Compares the whole list: media control is told exactly once, with the value passed in.
    EXPECT_EQ(ProxyFake::calls, std::vector<uint32_t>{enable});
    EXPECT_TRUE(log.Contains("VL_RTC_SetNetProxy_Real interface called, enable:" + std::to_string(enable)));
    EXPECT_FALSE(log.Contains("s3cret"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetNetProxy");
    ASSERT_EQ(traces.size(), 1U);
    // The record appears in the trace as its address in decimal, so none of its texts can be
    // there.
    EXPECT_EQ(traces[0].params, "{\"enable\":" + std::to_string(enable) + ",\"proxyConfig\":" +
                                    std::to_string(reinterpret_cast<uintptr_t>(&proxy)) + "}");
    EXPECT_EQ(traces[0].params.find("s3cret"), std::string::npos);
    EXPECT_EQ(traces[0].result, "0");
}

// Gives the two values readable names in the test report instead of an index.
INSTANTIATE_TEST_SUITE_P(Switch, ProxyStoredTest, ::testing::Values(0U, 1U),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param != 0 ? "On" : "Off");
                         });

TEST_F(ProxyTest, FullLengthTextsAreKept)
{
    // The longest accepted text: 64 characters and a terminator fill the field, while 65
    // characters are refused in the cases further down.
    const std::string text64(64, 'x');
    const RtcNetProxyConfig proxy = Proxy(1, text64, 1, text64, text64);
    EXPECT_EQ(VL_RTC_SetNetProxy(0, &proxy), 0U);
    EXPECT_EQ(std::string(Kept().pwd), text64);
    EXPECT_EQ(ProxyFake::calls, std::vector<uint32_t>{0});
}

// Setters of two different whole records race readers: every copy a reader
// takes is one of the records (or the empty one from before), never a mix.
TEST_F(ProxyTest, ConcurrentReadersNeverSeeATornRecord)
{
    // Each field of the two records has its own letter or number, so a copy with parts of both
    // equals neither of them.
    const RtcNetProxyConfig first = Proxy(1, std::string(64, 'a'), 1111, std::string(64, 'b'), std::string(64, 'c'));
    const RtcNetProxyConfig second = Proxy(2, std::string(64, 'x'), 2222, std::string(64, 'y'), std::string(64, 'z'));
    const RtcNetProxyConfig empty{};
    hooks_.setNeedProxy = [](uint32_t) {};  // the recording fake is not for several threads
    constexpr int kRounds = 3000;
    // Tells the readers when to stop: each writer takes one off after its last round, and the
    // readers loop until it is 0.
    std::atomic<int> writersLeft{2};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // Each round stores the same whole record again, so with two writers the stored value keeps
    // switching between the two.
    auto writer = [&](const RtcNetProxyConfig &record) {
        for (int i = 0; i < kRounds; ++i) {
            (void)VL_RTC_SetNetProxy(0, &record);
        }
        writersLeft.fetch_sub(1);
    };
    auto reader = [&] {
        while (writersLeft.load() > 0) {
            RtcNetProxyConfig seen{};
            RtcServiceCopyNetProxyConfig(&seen);
            // The empty record is allowed too, since a reader may run before the first write. The
            // comparison covers the whole record in one go.
            if (std::memcmp(&seen, &first, sizeof(seen)) != 0 && std::memcmp(&seen, &second, sizeof(seen)) != 0 &&
                std::memcmp(&seen, &empty, sizeof(seen)) != 0) {
                torn.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    // std::cref is needed because std::thread copies its arguments; with it both writers use the
    // records above. The lambdas refer to locals of this test, so the threads must be joined
    // before it returns.
    threads.emplace_back(writer, std::cref(first));
    threads.emplace_back(writer, std::cref(second));
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    // Without at least one read the check for torn records would pass while proving nothing.
    EXPECT_GT(reads.load(), 0);
}

// One refused record, held by value, with the log line that names the field at fault. The result
// code is the same for each field, so only that line shows which check refused it.
struct ProxyRefusal {
    const char *name;
    uint32_t enable;
    RtcNetProxyConfig proxy;
    std::string log;
};

// A text of 65 characters (no room for its terminator) is refused with
// 90000005, switched on or off, and nothing changes: an address that came
// before a refused user name is not kept either, so the settings are never
// left half old and half new.
class ProxyRefusedTest : public ProxyTest, public ::testing::WithParamInterface<ProxyRefusal> {};

TEST_P(ProxyRefusedTest, RefusedRecordChangesNothing)
{
    // A known record is stored first, so that "nothing changed" can be told from "everything was
    // cleared".
    const RtcNetProxyConfig before = Proxy(1, "old.proxy", 8080, "old-user", "old-pwd");
    ASSERT_EQ(VL_RTC_SetNetProxy(0, &before), 0U);
    // Drops the call made while storing the first record; the list must still be empty after the
    // refusal.
    ProxyFake::calls.clear();
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_SetNetProxy(GetParam().enable, &GetParam().proxy), 90000005U);
    EXPECT_TRUE(log.Contains(GetParam().log)) << GetParam().log;
    const RtcNetProxyConfig kept = Kept();
    // Compares the whole record, so a single new field, such as the address "new" in the cases
    // with a long name or password, would be noticed.
    EXPECT_EQ(std::memcmp(&kept, &before, sizeof(before)), 0) << "all or nothing";
    EXPECT_TRUE(ProxyFake::calls.empty());
}

// One character more than the longest accepted text.
const std::string k65(65, 'y');

// In each case just one text is too long. The long password case matters most for the
// all-or-nothing rule, because the address and the name before it are valid.
INSTANTIATE_TEST_SUITE_P(Cases, ProxyRefusedTest,
                         ::testing::Values(
                             ProxyRefusal{"LongAddr", 1, Proxy(2, k65, 1, "n", "p"), "addr strcpy_s fail"},
                             ProxyRefusal{"LongName", 0, Proxy(2, "new", 1, k65, "p"), "name strcpy_s fail"},
                             ProxyRefusal{"LongNameSwitchedOn", 1, Proxy(2, "new", 1, k65, "p"), "name strcpy_s fail"},
                             ProxyRefusal{"LongPwd", 1, Proxy(2, "new", 1, "n", k65), "pwd strcpy_s fail"}),
                         [](const ::testing::TestParamInfo<ProxyRefusal> &info) {
                             return std::string(info.param.name);
                         });

// A missing record is refused before media control hears of it, even with the switch on.
TEST_F(ProxyTest, NullRecordIsRefused)
{
    EXPECT_EQ(VL_RTC_SetNetProxy(1, nullptr), 90000005U);
    EXPECT_TRUE(ProxyFake::calls.empty());
}

// ---- Statistics interval ----

TEST_F(PublishTest, StatsIntervalIsPosted)
{
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 1;
    // 2000 is expected to arrive unchanged in the message's first value, with no payload behind
    // it.
    const std::vector<Posted> posts = harness_.PostsOf([] { return VL_RTC_SetStatsInterval(2000); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, (uint32_t)RTC_SERVICE_MSG_SET_STATS_INTERVAL);
    EXPECT_EQ(posts[0].head.param1, 2000U);
    EXPECT_TRUE(posts[0].payload.empty());
    EXPECT_TRUE(log.Contains("VL_RTC_SetStatsInterval_Real interface called, interval:2000"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetStatsInterval");
    // Guards the index below; unlike the publish calls, this one is traced.
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, R"({"interval":2000})");
}

}  // namespace
