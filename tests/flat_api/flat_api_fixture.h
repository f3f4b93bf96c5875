// Test support of the flat interface's tests: recording fakes of the
// neighbours the flat functions call (the trace hand-over to statistics,
// statistics switches, log upload, external-media state), decoding of the
// service messages the functions post, and a few record builders.
#ifndef DODADA_TESTS_FLAT_API_FLAT_API_FIXTURE_H
#define DODADA_TESTS_FLAT_API_FLAT_API_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_bus.h"
#include "control_base/rtc_log_mask.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_hooks.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"

namespace flat_api_test {

// One record handed to statistics.
struct TraceRecord {
    std::string traceId;
    std::string name;      // API name, or the notify's name for a notify trace
    std::string callback;  // callback name of a notify trace
    bool hasParams = false;
    std::string params;
    bool hasResult = false;
    std::string result;
    uint64_t startMs = 0;
    uint64_t endMs = 0;
};

struct NeighbourCall {
    std::string what;
    std::vector<std::string> texts;
    uint32_t value = 0;
};

// The recording fakes; one set per process, installed by Neighbours.
class Recorder {
public:
    static Recorder &Get()
    {
        static Recorder recorder;
        return recorder;
    }

    std::vector<TraceRecord> ApiTraces()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return apiTraces_;
    }
    std::vector<TraceRecord> NotifyTraces()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifyTraces_;
    }
    std::vector<NeighbourCall> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // The API traces of one function, in call order.
    std::vector<TraceRecord> TracesOf(const std::string &api)
    {
        std::vector<TraceRecord> out;
        for (const TraceRecord &t : ApiTraces()) {
            if (t.name == "API^C#" + api + "^APP^SDK") {
                out.push_back(t);
            }
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        apiTraces_.clear();
        notifyTraces_.clear();
        calls_.clear();
    }

    uint32_t statsFilePathResult = 0;
    uint32_t logUploadStartResult = 0;
    uint32_t logUploadStaticResult = 0;
    uint32_t remoteVideoOut = 0;

    static uint32_t TrackCApiCall(const char *traceId, const char *apiName, char *params, uint64_t startMs,
                                  uint64_t endMs, char *result)
    {
        TraceRecord t;
        t.traceId = traceId;
        t.name = apiName;
        t.hasParams = params != nullptr;
        t.params = params != nullptr ? params : "";
        t.hasResult = result != nullptr;
        t.result = result != nullptr ? result : "";
        t.startMs = startMs;
        t.endMs = endMs;
        KAVO_FREE(params);
        KAVO_FREE(result);
        std::lock_guard<std::mutex> lock(Get().mutex_);
        Get().apiTraces_.push_back(t);
        return 0;
    }
    static uint32_t TrackOnNotify(const char *traceId, const char *callbackName, const char *callbackType,
                                  char *params, uint64_t startMs, uint64_t endMs)
    {
        TraceRecord t;
        t.traceId = traceId;
        t.callback = callbackName;
        t.name = callbackType;
        t.hasParams = params != nullptr;
        t.params = params != nullptr ? params : "";
        t.startMs = startMs;
        t.endMs = endMs;
        KAVO_FREE(params);
        std::lock_guard<std::mutex> lock(Get().mutex_);
        Get().notifyTraces_.push_back(t);
        return 0;
    }
    static uint32_t StatsSetEnable(uint32_t enable)
    {
        Get().Record({"statsSetEnable", {}, enable});
        return enable;
    }
    static uint32_t StatsSetFilePath(const char *path, uint32_t isDefault)
    {
        Get().Record({"statsSetFilePath", {path != nullptr ? path : "<null>"}, isDefault});
        return Get().statsFilePathResult;
    }
    static uint32_t LogUploadStart(uint32_t flag, const char *text)
    {
        Get().Record({"logUploadStart", {text != nullptr ? text : "<null>"}, flag});
        return Get().logUploadStartResult;
    }
    static uint32_t LogUploadStatic(const char *a, const char *b, const char *c, const char *d)
    {
        Get().Record({"logUploadStatic", {a, b, c, d}, 0});
        return Get().logUploadStaticResult;
    }
    static uint32_t RemoteVideoOut(void) { return Get().remoteVideoOut; }

private:
    void Record(const NeighbourCall &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }

    std::mutex mutex_;
    std::vector<TraceRecord> apiTraces_;
    std::vector<TraceRecord> notifyTraces_;
    std::vector<NeighbourCall> calls_;
};

// Installs the recording fakes for the object's lifetime.
class Neighbours {
public:
    Neighbours()
    {
        Recorder &r = Recorder::Get();
        r.Clear();
        r.statsFilePathResult = 0;
        r.logUploadStartResult = 0;
        r.logUploadStaticResult = 0;
        r.remoteVideoOut = 0;
        const RtcApiHooks hooks = {&Recorder::TrackCApiCall,   &Recorder::TrackOnNotify,   &Recorder::StatsSetEnable,
                                   &Recorder::StatsSetFilePath, &Recorder::LogUploadStart, &Recorder::LogUploadStatic,
                                   &Recorder::RemoteVideoOut};
        RtcApiSetHooks(&hooks);
    }
    ~Neighbours() { RtcApiSetHooks(nullptr); }
    Neighbours(const Neighbours &) = delete;
    Neighbours &operator=(const Neighbours &) = delete;
};

// A posted service message, decoded.
struct Posted {
    RtcServiceMsgHead head{};
    std::string payload;
};

inline Posted Decode(const dodada_test::BusMessage &msg)
{
    Posted p;
    std::memcpy(&p.head, msg.body.data(), std::min(sizeof(p.head), msg.body.size()));
    if (msg.body.size() >= RTC_SERVICE_MSG_HEAD_LEN + p.head.payloadLen) {
        p.payload.assign(reinterpret_cast<const char *>(msg.body.data()) + RTC_SERVICE_MSG_HEAD_LEN,
                         p.head.payloadLen);
    }
    return p;
}

inline std::vector<Posted> PostedTo(const dodada_test::ServiceBus &bus, const std::string &app = "RtcMain")
{
    std::vector<Posted> out;
    for (const dodada_test::BusMessage &m : bus.Messages(app)) {
        out.push_back(Decode(m));
    }
    return out;
}

// The service bus with the room-handle table and the recording fakes: a
// flat function runs against the bus's "RtcMain", whose handler answers
// every synchronous request with replyResult.
class ApiHarness {
public:
    ApiHarness()
    {
        EXPECT_EQ(RtcRoomHandleInit(), 0U);
        EXPECT_TRUE(bus_.Started());
        bus_.SetMainHandler([this](void *recv) {
            if ((static_cast<KAVO_MSG_Recv *>(recv)->flags & KAVO_MSG_FLAG_SYNC) != 0) {
                RtcServiceMsgSendResp(recv, 0, replyResult, 0, 0, 0, nullptr, 0, RTC_SERVICE_MSG_SEND_MODE);
            }
        });
    }
    ~ApiHarness()
    {
        bus_.SetMainHandler(nullptr);
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
    ApiHarness(const ApiHarness &) = delete;
    ApiHarness &operator=(const ApiHarness &) = delete;

    // Runs call and returns its result with the messages it posted to the
    // main thread, in order: a marker posted after the call is waited for,
    // so whatever comes before it was posted by the call.
    template <typename Call>
    std::vector<Posted> PostsOf(Call &&call, uint32_t *result)
    {
        const size_t before = bus_.Messages("RtcMain").size();
        *result = call();
        EXPECT_EQ(RtcServiceMsgAsynSend(kMarker, 0, 0, 0, nullptr, 0), 0U);
        std::vector<Posted> posts;
        bool marked = false;
        for (size_t seen = before; !marked && bus_.WaitMessages("RtcMain", seen + 1);) {
            const std::vector<Posted> all = PostedTo(bus_);
            for (; seen < all.size() && !marked; ++seen) {
                marked = all[seen].head.msgId == kMarker;
                if (!marked) {
                    posts.push_back(all[seen]);
                }
            }
        }
        EXPECT_TRUE(marked);
        return posts;
    }

    // A new connection, bound to roomId unless it is empty.
    RtcRoomHandle Connection(const std::string &roomId)
    {
        const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
        EXPECT_NE(handle, RTC_ROOM_HANDLE_NONE);
        if (!roomId.empty()) {
            EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, roomId.c_str()), 0U);
        }
        return handle;
    }

    dodada_test::ServiceBus &Bus() { return bus_; }

    // From now on the main thread answers the synchronous requests with
    // result and payload (none when empty).
    void AnswerWith(uint32_t result, std::string payload)
    {
        bus_.SetMainHandler([result, payload](void *recv) {
            if ((static_cast<KAVO_MSG_Recv *>(recv)->flags & KAVO_MSG_FLAG_SYNC) != 0) {
                RtcServiceMsgSendResp(recv, 0, result, 0, 0, 0, payload.empty() ? nullptr : payload.data(),
                                      static_cast<uint32_t>(payload.size()), RTC_SERVICE_MSG_SEND_MODE);
            }
        });
    }

    uint32_t replyResult = 0;
    static constexpr uint32_t kMarker = RTC_SERVICE_MSG_END;

private:
    Neighbours neighbours_;
    dodada_test::ServiceBus bus_;
};

// The masked form of an id or a name, as logs and traces write it.
inline std::string Masked(const std::string &text)
{
    std::string out(text.size() + 1, '\0');
    RtcLogStringMasking(text.c_str(), out.data(), static_cast<uint32_t>(out.size()));
    return out.c_str();
}

inline void CopyText(char *dest, size_t size, const std::string &text)
{
    ASSERT_LT(text.size(), size);
    std::memcpy(dest, text.c_str(), text.size() + 1);
}

// A join record that passes every check for the room.
inline RtcJoinRoomInfo ValidJoin(const std::string &roomId, const std::string &userId = "user-1")
{
    RtcJoinRoomInfo info{};
    CopyText(info.roomId, sizeof(info.roomId), roomId);
    CopyText(info.userInfo.userId, sizeof(info.userInfo.userId), userId);
    CopyText(info.userInfo.userName, sizeof(info.userInfo.userName), "Alice");
    CopyText(info.userInfo.authorization, sizeof(info.userInfo.authorization), "secret-token");
    CopyText(info.userInfo.optionInfo, sizeof(info.userInfo.optionInfo), "corp");
    info.userInfo.ctime = 1700000000123ULL;
    info.userInfo.role = 0;
    info.mediaType = 2;
    return info;
}

// The bytes of a record, as a payload carries it.
template <typename T>
std::string Bytes(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof(record));
}

// A text with its terminator, as a payload carries it.
inline std::string WithTerminator(const std::string &text)
{
    return text + std::string(1, '\0');
}

// text with every "{H}" replaced by the handle's number.
inline std::string WithHandle(std::string text, RtcRoomHandle handle)
{
    const std::string h = std::to_string(handle);
    for (size_t at = text.find("{H}"); at != std::string::npos; at = text.find("{H}", at)) {
        text.replace(at, 3, h);
    }
    return text;
}

// Runs call (one row of a function table) and checks what the row expects:
// row.result; the posts in order (row.posts[i].msgId, v1, v2 where the
// row's posts have one and 0 otherwise, payload; posted with handle, third
// value 0); one trace of row.api with the result code, row.params when not
// empty, and a start not after its end; and row.log among the log lines
// of a flat function when not empty. "{H}" in row.params and row.log stands for handle.
template <typename Row>
void CheckRowCall(ApiHarness &harness, const Row &row, const std::function<uint32_t()> &call,
                  RtcRoomHandle handle = RTC_ROOM_HANDLE_NONE)
{
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const std::vector<Posted> posts = harness.PostsOf(call, &result);

    EXPECT_EQ(result, row.result);
    ASSERT_EQ(posts.size(), row.posts.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        const auto &want = row.posts[i];
        EXPECT_EQ(posts[i].head.msgId, want.msgId);
        EXPECT_EQ(posts[i].head.handle, handle);
        EXPECT_EQ(posts[i].head.param1, want.v1);
        if constexpr (requires { want.v2; }) {
            EXPECT_EQ(posts[i].head.param2, want.v2);
        } else {
            EXPECT_EQ(posts[i].head.param2, 0U);
        }
        EXPECT_EQ(posts[i].head.param3, 0U);
        EXPECT_EQ(posts[i].payload, want.payload);
    }
    const auto traces = Recorder::Get().TracesOf(row.api);
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].result, std::to_string(static_cast<int32_t>(row.result)));
    if (!row.params.empty()) {
        EXPECT_EQ(traces[0].params, WithHandle(row.params, handle));
    }
    EXPECT_LE(traces[0].startMs, traces[0].endMs);
    if (!row.log.empty()) {
        // Logged under a flat function (its body included) or one of the
        // shared validity checks that log their own line, never under a
        // private helper's name.
        const std::string text = WithHandle(row.log, handle);
        bool found = false;
        for (const dodada_test::LogRecord &r : log.Records()) {
            const bool named = r.func.rfind("VL_RTC_", 0) == 0 || r.func.rfind("JudgeValid", 0) == 0;
            found = found || (named && r.text.find(text) != std::string::npos);
        }
        EXPECT_TRUE(found) << row.log << " under a VL_RTC_ function";
    }
}

}  // namespace flat_api_test

#endif
